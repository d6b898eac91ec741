// The platform's text services on Linux: code pages through ICU's
// converters (ucnv_*), with the table from character-set names to the
// code-page numbers the player uses. The system code page is UTF-8.
#include <cstring>

#include <unicode/ucnv.h>

#include "player/base/CStringHelpers.h"
#include "player/base/PlatformText.h"
#include "vm/gc/HeapInstance.h"

namespace tuvo {

namespace {

// Character-set names (compared without ASCII case) to code pages, and the
// ICU converter of each code page.
struct Charset {
    const char* name;
    int32_t codePage;
    const char* converter;
};

// Both lookups take the first match. Names may share a code page, and such rows must name the same
// converter, because converterOf sees only the first: gb2312 and gbk both give 936, which opens
// GBK.
const Charset kCharsets[] = {
    {"utf-8", 65001, "UTF-8"},
    {"utf8", 65001, "UTF-8"},
    {"unicode-1-1-utf-8", 65001, "UTF-8"},
    {"unicode", 1200, "UTF-16LE"},
    {"utf-16", 1200, "UTF-16LE"},
    {"utf-16le", 1200, "UTF-16LE"},
    {"unicodefffe", 1201, "UTF-16BE"},
    {"utf-16be", 1201, "UTF-16BE"},
    {"us-ascii", 20127, "US-ASCII"},
    {"ascii", 20127, "US-ASCII"},
    {"iso-8859-1", 28591, "ISO-8859-1"},
    {"latin1", 28591, "ISO-8859-1"},
    {"iso-8859-2", 28592, "ISO-8859-2"},
    {"iso-8859-3", 28593, "ISO-8859-3"},
    {"iso-8859-4", 28594, "ISO-8859-4"},
    {"iso-8859-5", 28595, "ISO-8859-5"},
    {"iso-8859-6", 28596, "ISO-8859-6"},
    {"iso-8859-7", 28597, "ISO-8859-7"},
    {"iso-8859-8", 28598, "ISO-8859-8"},
    {"iso-8859-9", 28599, "ISO-8859-9"},
    {"iso-8859-15", 28605, "ISO-8859-15"},
    {"windows-1250", 1250, "windows-1250"},
    {"windows-1251", 1251, "windows-1251"},
    {"windows-1252", 1252, "windows-1252"},
    {"windows-1253", 1253, "windows-1253"},
    {"windows-1254", 1254, "windows-1254"},
    {"windows-1255", 1255, "windows-1255"},
    {"windows-1256", 1256, "windows-1256"},
    {"windows-1257", 1257, "windows-1257"},
    {"windows-1258", 1258, "windows-1258"},
    {"shift_jis", 932, "ibm-943_P15A-2003"},
    {"shift-jis", 932, "ibm-943_P15A-2003"},
    {"x-sjis", 932, "ibm-943_P15A-2003"},
    {"iso-2022-jp", 50220, "ISO_2022,locale=ja,version=0"},
    {"euc-jp", 51932, "EUC-JP"},
    {"gb2312", 936, "GBK"},
    {"gbk", 936, "GBK"},
    {"gb18030", 54936, "GB18030"},
    {"big5", 950, "windows-950"},
    {"euc-kr", 51949, "EUC-KR"},
    {"ks_c_5601-1987", 949, "windows-949"},
    {"koi8-r", 20866, "KOI8-R"},
    {"koi8-u", 21866, "KOI8-U"},
    {"macintosh", 10000, "macintosh"},
    {"ibm437", 437, "ibm-437"},
    {"ibm850", 850, "ibm-850"},
    {"ibm866", 866, "ibm-866"},
    {"windows-874", 874, "windows-874"},
};

const char* converterOf(int32_t codePage) {
    if (codePage == kCodePageSystem)
        return "UTF-8";
    for (const Charset& c : kCharsets)
        if (c.codePage == codePage)
            return c.converter;
    return nullptr;
}

}  // namespace

int32_t systemTextEncoding() { return 0; }

int32_t codePageOfCharsetName(const char* name) {
    if (!name)
        return -1;
    for (const Charset& c : kCharsets)
        if (equalsNoCaseAscii(name, c.name))
            return c.codePage;
    return -1;
}

// Measures first, then converts into a buffer of that size plus a terminating zero. The caller
// owns the result and frees it with systemFree. Null means an unknown code page, too much input or
// an ICU error, and unitsOut is then left alone. Malformed bytes are no error: ICU's default
// callback substitutes them.
char16_t* convertCodePageToUtf16(const uint8_t* bytes, size_t length, int32_t codePage, size_t* unitsOut) {
    const char* name = converterOf(codePage);
    // ICU takes lengths as int32_t and reads -1 as zero-terminated, so the bound keeps the casts
    // below positive.
    if (!name || length > 0x3FFFFFFFu)
        return nullptr;
    UErrorCode status = U_ZERO_ERROR;
    UConverter* conv = ucnv_open(name, &status);
    if (U_FAILURE(status))
        return nullptr;
    // Given no room, ICU returns the needed length with U_BUFFER_OVERFLOW_ERROR, the expected
    // outcome here. Empty input needs 0 units and brings no failure, so it passes the check too.
    int32_t needed = ucnv_toUChars(conv, nullptr, 0, reinterpret_cast<const char*>(bytes), int32_t(length), &status);
    if (status != U_BUFFER_OVERFLOW_ERROR && U_FAILURE(status)) {
        ucnv_close(conv);
        return nullptr;
    }
    // ICU functions do nothing when status already holds a failure, so the overflow is cleared
    // before the second call.
    status = U_ZERO_ERROR;
    size_t capacity = size_t(needed) + 1;
    auto* out = static_cast<char16_t*>(systemMalloc(checkedSizeMultiply(capacity, sizeof(char16_t))));
    int32_t n = ucnv_toUChars(conv, reinterpret_cast<UChar*>(out), int32_t(capacity),
                              reinterpret_cast<const char*>(bytes), int32_t(length), &status);
    ucnv_close(conv);
    if (U_FAILURE(status)) {
        systemFree(out);
        return nullptr;
    }
    out[n] = 0;
    if (unitsOut)
        *unitsOut = size_t(n);
    return out;
}

// The reverse of convertCodePageToUtf16, with the same two passes and ownership. The smaller limit
// leaves room for units that grow: at 3 bytes each in UTF-8, 0x0FFFFFFF units make 805306365
// bytes, which still fits an int32_t.
uint8_t* convertUtf16ToCodePage(const char16_t* units, size_t count, int32_t codePage, size_t* lengthOut) {
    const char* name = converterOf(codePage);
    if (!name || count > 0x0FFFFFFFu)
        return nullptr;
    UErrorCode status = U_ZERO_ERROR;
    UConverter* conv = ucnv_open(name, &status);
    if (U_FAILURE(status))
        return nullptr;
    int32_t needed = ucnv_fromUChars(conv, nullptr, 0, reinterpret_cast<const UChar*>(units), int32_t(count), &status);
    if (status != U_BUFFER_OVERFLOW_ERROR && U_FAILURE(status)) {
        ucnv_close(conv);
        return nullptr;
    }
    status = U_ZERO_ERROR;
    // Two spare bytes let UTF-16 output end in a whole zero unit: the letter A in code page 1200
    // needs 2 bytes, and the 4 allocated hold 41 00 00 00.
    auto* out = static_cast<uint8_t*>(systemMalloc(size_t(needed) + 2));
    int32_t n = ucnv_fromUChars(conv, reinterpret_cast<char*>(out), needed + 2,
                                reinterpret_cast<const UChar*>(units), int32_t(count), &status);
    ucnv_close(conv);
    if (U_FAILURE(status)) {
        systemFree(out);
        return nullptr;
    }
    out[n] = 0;
    out[n + 1] = 0;
    if (lengthOut)
        *lengthOut = size_t(n);
    return out;
}

char* convertToUtf8(const uint8_t* bytes, size_t length, int32_t encoding) {
    if (!bytes)
        return nullptr;
    // These encodings skip ICU; the others go through UTF-16, whose buffer is freed below whether
    // or not the second conversion succeeds.
    if (encoding == kCodePageUtf8 || encoding == kCodePageSystem)
        return copyBytesToCString(reinterpret_cast<const char*>(bytes), length);
    size_t units = 0;
    char16_t* wide = convertCodePageToUtf16(bytes, length, encoding, &units);
    if (!wide)
        return nullptr;
    size_t n = 0;
    uint8_t* utf8 = convertUtf16ToCodePage(wide, units, kCodePageUtf8, &n);
    systemFree(wide);
    return reinterpret_cast<char*>(utf8);
}

char* convertUtf8ToNative(const char* text) { return copyCString(text); }

// Writes 1 to 4 bytes without a terminating zero and returns the count, so out needs room for 4.
// U+00E9 gives C3 A9, U+20AC gives E2 82 AC and U+1F600 gives F0 9F 98 80.
int32_t codePointToUtf8(uint32_t c, uint8_t* out) {
    if (c < 0x80) {
        out[0] = uint8_t(c);
        return 1;
    }
    if (c < 0x800) {
        out[0] = uint8_t(0xC0 | (c >> 6));
        out[1] = uint8_t(0x80 | (c & 0x3F));
        return 2;
    }
    if (c < 0x10000) {
        out[0] = uint8_t(0xE0 | (c >> 12));
        out[1] = uint8_t(0x80 | ((c >> 6) & 0x3F));
        out[2] = uint8_t(0x80 | (c & 0x3F));
        return 3;
    }
    if (c > 0x10FFFF)
        c = 0xFFFD;  // beyond Unicode: the replacement character
    // Only a value replaced just above arrives here as 0xFFFD; the call takes the three-byte
    // branch, writes EF BF BD and goes no deeper.
    if (c == 0xFFFD)
        return codePointToUtf8(c, out);
    out[0] = uint8_t(0xF0 | (c >> 18));
    out[1] = uint8_t(0x80 | ((c >> 12) & 0x3F));
    out[2] = uint8_t(0x80 | ((c >> 6) & 0x3F));
    out[3] = uint8_t(0x80 | (c & 0x3F));
    return 4;
}

// Judges the lead byte alone; 0 means that it cannot begin a sequence. F4 is the last lead that
// can stay within 0x10FFFF.
int32_t utf8SequenceLength(uint8_t lead) {
    if (lead < 0x80)
        return 1;
    // 80 to BF are continuation bytes, and C0 and C1 could only begin overlong forms of values
    // below 0x80.
    if (lead < 0xC2)
        return 0;
    if (lead < 0xE0)
        return 2;
    if (lead < 0xF0)
        return 3;
    if (lead < 0xF5)
        return 4;
    return 0;
}

// Counts code units, so a surrogate pair counts as 2; null gives 0.
size_t utf16TextLength(const char16_t* text) {
    size_t n = 0;
    if (text)
        while (text[n])
            ++n;
    return n;
}

}  // namespace tuvo
