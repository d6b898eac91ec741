// ID3 tags of MP3 data: the ID3v2 tag at the start (its header, and its
// text frames as UTF-8, through unsynchronisation, extended headers,
// compressed frames and the four text encodings) and the ID3v1 tag of the
// last 128 bytes. Malformed tags never fail: a bad header is no tag, a
// frame that does not fit ends the frames.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tuvo {

struct Id3Header {
    int32_t tagSize = 0;  // the header's 10 bytes and the tag's body
    int32_t major = 0;    // 2, 3 or 4
    bool unsynchronised = false;
    int32_t extendedHeaderBytes = 0;
};

// The size of the ID3v2 tag at the start of the data (10 + its size), 0 when
// the data is shorter than that (more is needed), -1 when there is no usable
// tag.
int32_t parseId3Header(const uint8_t* data, int32_t length, Id3Header* header = nullptr);

// The text frames of an ID3v2 tag (versions 3 and 4; a version 2 tag has
// none that are read).
class Id3Reader {
public:
    // A decompressed frame may be at most this long, and at most this many
    // times its compressed size.
    static constexpr int32_t kMaxDecodedFrame = 1 << 20;
    static constexpr int32_t kMaxInflation = 1032;

    Id3Reader(const uint8_t* data, int32_t length);
    // The next decodable text frame (T..., COMM, W..., TXXX, WXXX): its id
    // and its text (for COMM, TXXX and WXXX the value after the
    // description); false at the end.
    bool next(std::string& id, std::string& text);
    int32_t majorVersion() const { return header_.major; }

private:
    bool readByte(bool unsync, uint8_t& out);
    bool readBytes(int32_t n, bool unsync, std::vector<uint8_t>& out);
    // How a number's bytes carry its bits: seven a byte (a synchsafe
    // integer) or all eight.
    enum class NumberBits { SevenPerByte, EightPerByte };
    bool readNumber(int32_t bytes, NumberBits bits, bool unsync, uint32_t& out);

    const uint8_t* data_;
    int32_t length_;
    int32_t end_ = -1;  // the tag's end
    int32_t position_ = 0;
    Id3Header header_;
    uint8_t last_ = 0;  // the byte read before, for unsynchronisation
};

// Converts one string of a frame body from its encoding (0 ISO-8859-1, 1
// UTF-16 with a byte-order mark, 2 UTF-16 big-endian, 3 UTF-8) to UTF-8; it
// ends at its terminator (one or two zero bytes) or at the end. `used`
// receives the bytes read, the terminator included.
std::string id3TextToUtf8(const uint8_t* bytes, size_t length, int encoding, size_t* used = nullptr);

struct Id3v1Tag {
    std::string songName, artist, album, year, comment, track, genre;
};
// The ID3v1 tag ("TAG" 128 bytes before the end); false without one.
bool readId3v1(const uint8_t* data, int32_t length, Id3v1Tag& out);
// A field of an ID3v1 tag without its trailing blanks, tabs, carriage
// returns and line feeds (and what follows its first zero byte).
std::string trimId3v1Text(const uint8_t* field, size_t length);

}  // namespace tuvo
