/*
 * Converts text between UTF-16 units, engine strings, UTF-8 and legacy 8-bit or double-byte text.
 * Utf16Buffer owns a malloc block with a zero after its last unit, and each filling method
 * releases the old block first. The two legacy functions instead return a bare block that the
 * caller must free.
 */
#include "player/text/Utf16Buffer.h"

#include <cstdlib>
#include <cstring>

#include "player/base/LegacyNumberFormat.h"
#include "vm/core/String.h"
#include "vm/core/UtfConversions.h"
#include "vm/core/VMCore.h"
#include "vm/gc/HeapInstance.h"

namespace tuvo {

namespace {

// Units plus a terminator, refusing sizes whose bytes do not fit 32 bits.
char16_t* allocateUnits(int64_t count) {
    // The largest count let through is 1073741822, which with its terminator takes 2147483646
    // bytes.
    if (count < 0 || count > (int64_t(INT32_MAX) - 2) / 2)
        abortOnTooLargeAllocation();
    return static_cast<char16_t*>(std::malloc(size_t(count + 1) * sizeof(char16_t)));
}

}  // namespace

void Utf16Buffer::release() {
    std::free(units);
    units = nullptr;
    length = 0;
}

// The old block is freed before the copy, so from must not point into this buffer. A count of zero
// or less leaves units null.
void Utf16Buffer::assign(const char16_t* from, int64_t count) {
    release();
    if (count <= 0)
        return;
    units = allocateUnits(count);
    if (!units)
        abortOnTooLargeAllocation();
    std::memcpy(units, from, size_t(count) * sizeof(char16_t));
    units[count] = 0;
    length = count;
}

void Utf16Buffer::fromString(const String* string) {
    release();
    int32_t n = string ? string->length() : 0;
    // A null or empty string still gets a block holding just the terminator, so units is not null
    // here, unlike after an empty assign.
    units = allocateUnits(n);
    if (!units)
        abortOnTooLargeAllocation();
    for (int32_t i = 0; i < n; ++i)
        units[i] = char16_t(string->charAt(i));
    units[n] = 0;
    length = n;
}

void Utf16Buffer::fromUtf8(const uint8_t* bytes, size_t byteLength) {
    release();
    // The first pass only measures; the second, with the same lenient decoding, fills a block of
    // exactly that size.
    int64_t needed = utf8ToUtf16(bytes, byteLength, nullptr, 0, TextDecoding::Lenient);
    if (needed <= 0)
        return;
    units = allocateUnits(needed);
    if (!units)
        abortOnTooLargeAllocation();
    utf8ToUtf16(bytes, byteLength, units, size_t(needed), TextDecoding::Lenient);
    units[needed] = 0;
    length = needed;
}

String* utf16BufferToString(const Utf16Buffer& buffer, VMCore* core) {
    static const char16_t kEmpty[1] = {0};
    if (buffer.length > INT32_MAX)
        abortOnTooLargeAllocation();
    // A released buffer has null units, so an empty array stands in for it.
    return core->newStringUTF16(buffer.units ? buffer.units : kEmpty, int32_t(buffer.length));
}

// Packs bytes into units without converting them to Unicode: a lead byte 0x82 followed by 0xA0
// becomes the unit 0x82A0. Returns null when memory runs out.
char16_t* legacyBytesToUtf16(const uint8_t* text, int64_t start, int64_t count) {
    if (count < 0 || (count & (int64_t(1) << 30)) != 0 || count >= (int64_t(1) << 31))
        abortOnTooLargeAllocation();
    char16_t* out = allocateUnits(count);
    if (!out)
        return nullptr;
    const uint8_t* p = text + start;
    int64_t written = 0;
    for (int64_t i = 0; i < count; ++i) {
        uint8_t byte = p[i];
        if (isDoubleByteLeadByte(byte)) {
            // A lead byte with nothing after it is dropped, so p[i + 1] stays within the count.
            if (i + 1 >= count)
                break;
            out[written++] = char16_t((byte << 8) | p[i + 1]);
            ++i;
        } else {
            out[written++] = byte;
        }
    }
    out[written] = 0;
    return out;
}

// The reverse packing: 0x41 gives one byte, 0x82A0 gives 0x82 then 0xA0.
uint8_t* utf16ToLegacyBytes(const char16_t* units, int64_t start, int64_t count) {
    // Counts from 2^30 up are refused, so 2 * count + 1 is at most 2147483647.
    if (count < 0 || (count & (int64_t(1) << 30)) != 0 || count >= (int64_t(1) << 31))
        abortOnTooLargeAllocation();
    // Sized for the worst case of two bytes a unit, plus the terminator.
    auto* out = static_cast<uint8_t*>(std::malloc(size_t(2 * count + 1)));
    if (!out)
        return nullptr;
    size_t written = 0;
    for (int64_t i = 0; i < count; ++i) {
        char16_t unit = units[start + i];
        if (unit < 256) {
            out[written++] = uint8_t(unit);
        } else {
            out[written++] = uint8_t(unit >> 8);
            out[written++] = uint8_t(unit & 0xFF);
        }
    }
    out[written] = 0;
    return out;
}

}  // namespace tuvo
