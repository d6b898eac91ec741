/*
 * Turns loaded bytes into a newly allocated UTF-8 string, or null when a conversion fails. A
 * byte-order mark is looked for first and outranks the caller's choice for unmarked text. Unmarked
 * bytes are copied unchanged unless the system code page applies. In that case URL-encoded
 * variables are cut at their separators and go piece by piece through unescaping, conversion and
 * escaping, while other text is converted whole.
 */
#include "player/moviemodel/LoadedText.h"

#include <string>

#include "player/base/CStringHelpers.h"
#include "player/base/PlatformText.h"
#include "player/base/UrlEncodedVariables.h"
#include "vm/gc/HeapInstance.h"

namespace tuvo {

namespace {

bool keptAsIs(unsigned char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_' ||
           c == '.' || c == '*';
}

// One name or value of URL-encoded text: its escapes decoded, the bytes
// converted from the system code page, and escaped again.
bool convertPiece(const char* text, size_t length, std::string& out) {
    std::string raw;
    for (const char* p = text; p < text + length;)
        p = decodeUrlChar(p, text + length, raw);
    char* utf8 = convertToUtf8(reinterpret_cast<const uint8_t*>(raw.data()), raw.size(), kCodePageSystem);
    if (!utf8)
        return false;
    static const char kHex[] = "0123456789ABCDEF";
    for (const char* p = utf8; *p; ++p) {
        auto c = static_cast<unsigned char>(*p);
        if (keptAsIs(c)) {
            out.push_back(static_cast<char>(c));
        } else {
            out.push_back('%');
            // High digit first: a space (0x20) becomes %20, and the UTF-8 bytes C3 A9 become
            // %C3%A9.
            out.push_back(kHex[c >> 4]);
            out.push_back(kHex[c & 15]);
        }
    }
    systemFree(utf8);
    return true;
}

// Cutting at '&' and '=' before decoding keeps an escaped %26 inside a value as data: it is
// decoded with its piece and written as %26 again.
char* variablesFromCodePage(const char* text, size_t length) {
    std::string out;
    size_t start = 0;
    // Running on to i == length ends the last piece, which has no separator after it: for "a=b"
    // the pieces end at i = 1 and i = 3.
    for (size_t i = 0; i <= length; ++i) {
        if (i < length && text[i] != '&' && text[i] != '=')
            continue;
        if (!convertPiece(text + start, i - start, out))
            return nullptr;
        if (i < length)
            out.push_back(text[i]);
        start = i + 1;
    }
    return copyBytesToCString(out.data(), out.size());
}

}  // namespace

bool hasByteOrderMark(const uint8_t* data, size_t length) {
    if (!data)
        return false;
    return (length >= 2 && ((data[0] == 0xFF && data[1] == 0xFE) || (data[0] == 0xFE && data[1] == 0xFF))) ||
           (length >= 3 && data[0] == 0xEF && data[1] == 0xBB && data[2] == 0xBF);
}

char* loadedBytesAsText(const uint8_t* data, size_t length, LoadedTextUse use, UnmarkedText unmarked) {
    static const uint8_t kEmpty[1] = {0};
    if (!data)
        data = kEmpty, length = 0;
    if (length >= 2 && ((data[0] == 0xFF && data[1] == 0xFE) || (data[0] == 0xFE && data[1] == 0xFF))) {
        int32_t order = data[0] == 0xFF ? kCodePageUtf16LE : kCodePageUtf16BE;
        // A 7-byte input has (7 - 2) / 2 = 2 units, so 4 bytes are converted; a mark alone gives
        // an empty string without a conversion.
        size_t units = (length - 2) / 2;
        if (units == 0)
            return copyCString("");
        return convertToUtf8(data + 2, units * 2, order);
    }
    if (length >= 3 && data[0] == 0xEF && data[1] == 0xBB && data[2] == 0xBF)
        return copyBytesToCString(reinterpret_cast<const char*>(data + 3), length - 3);
    if (unmarked == UnmarkedText::SystemCodePage) {
        if (use == LoadedTextUse::Variables)
            return variablesFromCodePage(reinterpret_cast<const char*>(data), length);
        return convertToUtf8(data, length, kCodePageSystem);
    }
    return copyBytesToCString(reinterpret_cast<const char*>(data), length);
}

}  // namespace tuvo
