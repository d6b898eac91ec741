/*
 * Builds script-data payloads by appending to one byte vector, and turns text, codes and languages
 * from media files into strings. A payload runs from beginPayload, which opens the outer ECMA
 * array, through key and value calls, to endPayload, which closes that array and moves the bytes
 * out. Nothing checks nesting: each key needs one value after it, and the caller closes each
 * object or ECMA array it begins with endObject. The text functions at the end keep no state.
 */
#include "player/media/ScriptDataWriter.h"

#include <algorithm>
#include <cstring>

namespace tuvo {

namespace {

// The AMF0 markers of script data (the network layer's Amf0Format.h names
// them all; the media floor lies below it) and AMF3's byte-array marker.
enum ScriptDataMarker : uint8_t {
    kScriptNumber = 0,
    kScriptString = 2,
    kScriptObject = 3,
    kScriptEcmaArray = 8,
    kScriptObjectEnd = 9,
    kScriptStrictArray = 10,
    kScriptLongString = 12,
    kScriptSwitchToAmf3 = 17,
};
constexpr uint8_t kAmf3ByteArray = 0x0c;

// Appends one code point in one to four UTF-8 bytes, so 0xe9 becomes c3 a9. Surrogates are not
// filtered here; mediaTextToUtf8 replaces them first.
void appendUtf8(std::string& out, uint32_t c) {
    if (c < 0x80) {
        out.push_back(char(c));
    } else if (c < 0x800) {
        out.push_back(char(0xc0 | c >> 6));
        out.push_back(char(0x80 | (c & 0x3f)));
    } else if (c < 0x10000) {
        out.push_back(char(0xe0 | c >> 12));
        out.push_back(char(0x80 | (c >> 6 & 0x3f)));
        out.push_back(char(0x80 | (c & 0x3f)));
    } else {
        out.push_back(char(0xf0 | c >> 18));
        out.push_back(char(0x80 | (c >> 12 & 0x3f)));
        out.push_back(char(0x80 | (c >> 6 & 0x3f)));
        out.push_back(char(0x80 | (c & 0x3f)));
    }
}

}  // namespace

void ScriptDataWriter::put16(uint32_t v) {
    put(uint8_t(v >> 8));
    put(uint8_t(v));
}

void ScriptDataWriter::put32(uint32_t v) {
    put16(v >> 16);
    put16(v & 0xffff);
}

void ScriptDataWriter::putText(const std::string& text) { bytes_.insert(bytes_.end(), text.begin(), text.end()); }

// The array count stays 0 because the number of members is not known yet; endObject's marker ends
// the array instead.
void ScriptDataWriter::beginPayload(const std::string& handler) {
    bytes_.clear();
    bytes_.reserve(2048);
    if (amf3_)
        put(0);
    string(handler);
    beginEcmaArray(0);
}

std::vector<uint8_t> ScriptDataWriter::endPayload() {
    endObject();
    return std::move(bytes_);
}

// The length field has 16 bits, so a longer name is cut to its first 65535 bytes to keep length
// and bytes in step.
void ScriptDataWriter::key(const std::string& name) {
    size_t n = std::min<size_t>(name.size(), 0xffff);
    put16(uint32_t(n));
    bytes_.insert(bytes_.end(), name.begin(), name.begin() + std::ptrdiff_t(n));
}

void ScriptDataWriter::number(double value) {
    put(kScriptNumber);
    // Copying the bits and shifting them out gives big-endian output on any host: 1.0 is written
    // as 3f f0 and six zero bytes.
    uint64_t bits;
    std::memcpy(&bits, &value, 8);
    put32(uint32_t(bits >> 32));
    put32(uint32_t(bits));
}

void ScriptDataWriter::string(const std::string& text) {
    if (text.size() >= 0x10000) {
        put(kScriptLongString);
        put32(uint32_t(std::min<size_t>(text.size(), UINT32_MAX)));
    } else {
        put(kScriptString);
        put16(uint32_t(text.size()));
    }
    putText(text);
}

void ScriptDataWriter::beginObject() { put(kScriptObject); }

void ScriptDataWriter::beginEcmaArray(uint32_t count) {
    put(kScriptEcmaArray);
    put32(count);
}

void ScriptDataWriter::endObject() {
    put16(0);
    put(kScriptObjectEnd);
}

// A strict array has no end marker, so count must equal the number of values written after it.
void ScriptDataWriter::beginStrictArray(uint32_t count) {
    put(kScriptStrictArray);
    put32(count);
}

void ScriptDataWriter::putAmf3Integer(uint32_t v) {
    if (v < 0x80) {
        put(uint8_t(v));
    } else if (v < 0x4000) {
        put(uint8_t(0x80 | v >> 7));
        put(uint8_t(v & 0x7f));
    } else if (v < 0x200000) {
        put(uint8_t(0x80 | v >> 14));
        put(uint8_t(0x80 | (v >> 7 & 0x7f)));
        put(uint8_t(v & 0x7f));
    } else if (v < 0x40000000) {
        // The fourth byte carries eight bits and no continuation flag, hence shifts of 22, 15 and
        // 8: 0x200000 becomes 80 c0 80 00.
        put(uint8_t(0x80 | v >> 22));
        put(uint8_t(0x80 | (v >> 15 & 0x7f)));
        put(uint8_t(0x80 | (v >> 8 & 0x7f)));
        put(uint8_t(v));
    } else {
        put(0);
    }
}

void ScriptDataWriter::byteArray(const uint8_t* bytes, size_t length) {
    put(kScriptSwitchToAmf3);
    put(kAmf3ByteArray);
    // The low bit 1 marks an inline value rather than a reference, so length 3 is written as 7.
    putAmf3Integer(uint32_t(std::min<size_t>(length, 0x1fffffff)) * 2 + 1);
    bytes_.insert(bytes_.end(), bytes, bytes + length);
}

std::string mediaTextToUtf8(const uint8_t* bytes, size_t length) {
    std::string out;
    if (length >= 2 && bytes[0] == 0xff && bytes[1] == 0xff)
        return out;
    bool big = length >= 2 && bytes[0] == 0xfe && bytes[1] == 0xff;
    bool little = length >= 2 && bytes[0] == 0xff && bytes[1] == 0xfe;
    if (!big && !little) {
        out.assign(reinterpret_cast<const char*>(bytes), strnlen(reinterpret_cast<const char*>(bytes), length));
        return out;
    }
    auto unit = [&](size_t i) -> uint32_t {
        return big ? uint32_t(bytes[i]) << 8 | bytes[i + 1] : uint32_t(bytes[i + 1]) << 8 | bytes[i];
    };
    for (size_t i = 2; i + 1 < length; i += 2) {
        uint32_t c = unit(i);
        if (c == 0)
            break;
        // A high surrogate joins only with a low one right after it: d83d de00 gives 0x1f600.
        // Otherwise it becomes fffd and the next unit is decoded by itself.
        if (c >= 0xd800 && c < 0xdc00 && i + 3 < length) {
            uint32_t low = unit(i + 2);
            if (low >= 0xdc00 && low < 0xe000) {
                appendUtf8(out, 0x10000 + ((c - 0xd800) << 10) + (low - 0xdc00));
                i += 2;
                continue;
            }
        }
        appendUtf8(out, c >= 0xd800 && c < 0xe000 ? 0xfffd : c);
    }
    return out;
}

std::string fourCcText(uint32_t code) {
    std::string out;
    // Bytes from 0x80 take two UTF-8 bytes, so the text can exceed four bytes.
    for (int shift = 24; shift >= 0; shift -= 8)
        appendUtf8(out, (code >> shift) & 0xff);
    return out;
}

std::string languageText(uint16_t language) {
    std::string out;
    // Three five-bit letters, highest first, with 1 as 'a': 0x15c7 holds 5, 14, 7 and gives "eng".
    for (int shift = 10; shift >= 0; shift -= 5) {
        uint32_t c = ((language >> shift) & 0x1f) + 0x60;
        out.push_back(c == 0x60 ? ' ' : char(c));
    }
    return out;
}

}  // namespace tuvo
