// The writer of script-data payloads in the FLV layout: an AMF0 string
// naming the handler ("onMetaData", ...) and an ECMA array of named
// values. With AMF3 data messages the payload starts with one zero byte and
// byte arrays can be written (as AMF3 values behind the switch marker).
// Integers are big-endian.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tuvo {

class ScriptDataWriter {
public:
    explicit ScriptDataWriter(bool amf3) : amf3_(amf3) {}

    bool amf3() const { return amf3_; }

    // (0 with AMF3), the handler name, an ECMA array marker and count 0.
    void beginPayload(const std::string& handler);
    // The array's end; the payload is handed over and the writer is empty.
    std::vector<uint8_t> endPayload();

    // A member name (no marker).
    void key(const std::string& name);
    void number(double value);
    // Marker 2 with a 16-bit length, or 12 (long string) from 65536 bytes.
    void string(const std::string& text);
    void beginObject();
    void beginEcmaArray(uint32_t count);
    // The empty name and the end marker of an object or ECMA array.
    void endObject();
    void beginStrictArray(uint32_t count);
    // AMF3 only: the switch marker, an AMF3 byte array and its bytes.
    void byteArray(const uint8_t* bytes, size_t length);

    // Shorthands for a named member.
    void member(const std::string& name, double value) {
        key(name);
        number(value);
    }
    void member(const std::string& name, const std::string& text) {
        key(name);
        string(text);
    }

private:
    void put(uint8_t b) { bytes_.push_back(b); }
    void put16(uint32_t v);
    void put32(uint32_t v);
    void putText(const std::string& text);
    // The AMF3 variable-length 29-bit integer (a single 0 beyond its range).
    void putAmf3Integer(uint32_t v);

    bool amf3_;
    std::vector<uint8_t> bytes_;
};

// Texts taken from a media file: a text starting with the byte-order mark
// FE FF is big-endian UTF-16 and FF FE little-endian UTF-16 (up to the
// first zero unit), converted to UTF-8 with surrogate pairs joined and
// lone surrogates replaced; FF FF starts an empty text; any other text is
// kept as it is, up to its first zero byte.
std::string mediaTextToUtf8(const uint8_t* bytes, size_t length);
inline std::string mediaTextToUtf8(const std::string& text) {
    return mediaTextToUtf8(reinterpret_cast<const uint8_t*>(text.data()), text.size());
}
// A four-character code as text: its bytes as Latin-1 characters.
std::string fourCcText(uint32_t code);
// A packed ISO 639-2/T language as three letters (a 0 letter is a blank).
std::string languageText(uint16_t language);

}  // namespace tuvo
