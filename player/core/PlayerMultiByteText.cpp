// Text in a named character set for the data readers and writers
// (readMultiByte, writeMultiByte of ByteArray, sockets, streams and files):
// the platform's converters turn the bytes into UTF-16 and back. A name the
// platform does not know is code page 0, the system's own, which is UTF-8
// here.
#include <cstring>
#include <vector>

#include "player/base/PlatformText.h"
#include "player/base/ZarvelString.h"
#include "player/core/PlayerTopScope.h"
#include "vm/builtins/DataReader.h"
#include "vm/core/String.h"
#include "vm/core/VMCore.h"
#include "vm/exec/ExecCore.h"
#include "vm/gc/HeapInstance.h"

namespace tuvo {

namespace {

bool isUtf16Page(uint32_t codePage) { return codePage == kCodePageUtf16LE || codePage == kCodePageUtf16BE; }

// The converter's page: 0 is the system's.
int32_t converterPage(uint32_t codePage) { return codePage == 0 ? kCodePageSystem : int32_t(codePage); }

}  // namespace

uint32_t PlayerTopScope::codePageOfCharset(String* charSet) {
    if (!charSet)
        return 0;
    int32_t page = codePageOfCharsetName(ZarvelString::fromRazString(charSet).c_str());
    return page < 0 ? 0 : uint32_t(page);
}

String* PlayerTopScope::readMultiByte(uint32_t codePage, uint32_t length, DataReader* reader) {
    // The text ends at its first NUL (a NUL unit in UTF-16), as a C string
    // of the length read would.
    bool wide = isUtf16Page(codePage);
    uint32_t n = wide ? length & ~1u : length;
    std::vector<uint8_t> bytes(size_t(n) + 2, 0);
    if (n > 0)
        reader->read(bytes.data(), n);
    size_t used = 0;
    if (wide) {
        while (used + 1 < n && (bytes[used] | bytes[used + 1]) != 0)
            used += 2;
    } else {
        const void* nul = std::memchr(bytes.data(), 0, n);
        used = nul ? size_t(static_cast<const uint8_t*>(nul) - bytes.data()) : n;
    }
    ExecCore* vm = core();
    if (used == 0)
        return vm->emptyString();
    size_t units = 0;
    char16_t* text = convertCodePageToUtf16(bytes.data(), used, converterPage(codePage), &units);
    if (!text)
        return vm->emptyString();
    String* made = vm->newStringUTF16(text, int32_t(units));
    systemFree(text);
    return made;
}

void PlayerTopScope::writeMultiByte(uint32_t codePage, String* s, DataWriter* writer) {
    if (!s)
        return;
    std::vector<char16_t> units(size_t(s->length()));
    for (int32_t i = 0; i < s->length(); ++i)
        units[size_t(i)] = char16_t(s->charAt(i));
    size_t length = 0;
    uint8_t* bytes =
        units.empty() ? nullptr : convertUtf16ToCodePage(units.data(), units.size(), converterPage(codePage), &length);
    if (!bytes) {
        // What cannot be converted goes out as the UTF-16 units themselves.
        if (!units.empty())
            writer->write(units.data(), uint32_t(units.size() * 2));
        return;
    }
    // The converter's count: twice the units for UTF-16, the text up to its
    // NUL for the others.
    size_t count = isUtf16Page(codePage) ? units.size() * 2 : std::strlen(reinterpret_cast<const char*>(bytes));
    if (count > 0)
        writer->write(bytes, uint32_t(count));
    systemFree(bytes);
}

}  // namespace tuvo
