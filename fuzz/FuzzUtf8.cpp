// UTF-8 decoding and encoding over arbitrary bytes. Besides memory safety,
// the invariants the string layer relies on are checked: counting and
// writing give the same number, the scan agrees with the decoder, a buffer
// one unit short is refused, and a strict decoding encodes back to the same
// bytes.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "fuzz/FuzzCheck.h"
#include "vm/core/UtfConversions.h"

using namespace tuvo;

namespace {

using tuvo::fuzz::check;

void decode(const uint8_t* bytes, size_t size, TextDecoding decoding) {
    bool strict = decoding == TextDecoding::Strict;
    int64_t needed = utf8ToUtf16(bytes, size, nullptr, 0, decoding);
    Utf8Scan scan;
    bool scanned = scanUtf8(bytes, size, decoding, &scan);
    if (needed < 0) {
        check(strict && !scanned);
        return;
    }
    check(scanned);
    check(scan.units() == uint64_t(needed));

    std::unique_ptr<char16_t[]> units(new char16_t[size_t(needed) + 1]);
    check(utf8ToUtf16(bytes, size, units.get(), size_t(needed), decoding) == needed);
    if (needed > 0)
        check(utf8ToUtf16(bytes, size, units.get(), size_t(needed) - 1, decoding) == -1);

    int64_t outBytes = utf16ToUtf8(units.get(), size_t(needed), nullptr, 0);
    check(outBytes >= 0);
    std::unique_ptr<uint8_t[]> back(new uint8_t[size_t(outBytes) + 1]);
    check(utf16ToUtf8(units.get(), size_t(needed), back.get(), size_t(outBytes)) == outBytes);
    if (strict) {
        // Well-formed input survives the round trip unchanged.
        check(size_t(outBytes) == size && (size == 0 || std::memcmp(back.get(), bytes, size) == 0));
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<uint8_t> bytes(data, data + size);  // exact size: overreads are caught
    decode(bytes.data(), bytes.size(), TextDecoding::Strict);
    decode(bytes.data(), bytes.size(), TextDecoding::Lenient);

    // The single-sequence decoders at every position, never reading past
    // what they are given.
    for (size_t i = 0; i < bytes.size(); ++i) {
        uint32_t cp = 0;
        size_t available = bytes.size() - i;
        int n = decodeUtf8ForUtf16(&bytes[i], available, TextDecoding::Strict, &cp);
        check(n >= 0 && size_t(n) <= available && n <= 4);
        n = decodeUtf8ForUtf16(&bytes[i], available, TextDecoding::Lenient, &cp);
        check(n >= 0 && size_t(n) <= available && n <= 4);
        for (Utf8LongForms longForms : {Utf8LongForms::Refuse, Utf8LongForms::Allow}) {
            n = decodeUtf8Sequence(&bytes[i], available, &cp, longForms);
            check(n >= 0 && size_t(n) <= available && n <= 6);
            if (n > 0 && cp < 0x80000000u) {
                uint8_t out[6];
                int written = encodeUtf8(cp, out);
                check(written > 0 && written <= 6);
            }
        }
    }

    // The same bytes as UTF-16 units (lone surrogates included) to UTF-8.
    std::vector<char16_t> units(size / 2);
    for (size_t i = 0; i < units.size(); ++i)
        units[i] = char16_t(data[2 * i] | (data[2 * i + 1] << 8));
    int64_t n = utf16ToUtf8(units.data(), units.size(), nullptr, 0);
    check(n >= 0);
    std::vector<uint8_t> out(static_cast<size_t>(n));
    check(utf16ToUtf8(units.data(), units.size(), out.data(), out.size()) == n);
    // Encoded output is always well-formed.
    check(utf8ToUtf16(out.data(), out.size(), nullptr, 0, TextDecoding::Strict) >= 0);
    return 0;
}
