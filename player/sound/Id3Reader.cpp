/*
 * Extracts song details from the ID3 tags of an MP3 held in memory. parseId3Header validates a tag
 * at the start and gives its size; the Id3Reader constructor uses it to set the range of the
 * frames, and next() is then called until it returns false, a true result yielding one text, link
 * or comment frame as UTF-8. Its reads go through readByte, which moves position_ and drops the
 * zeros of unsynchronisation. readId3v1 stands apart and reads the fixed 128-byte block at the
 * end.
 */
#include "player/sound/Id3Reader.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>

namespace tuvo {

namespace {

// Seven bits a byte, the top bit ignored: 00 00 02 01 is 2 x 128 + 1 = 257.
uint32_t synchsafe(const uint8_t* b) {
    return uint32_t(b[0] & 0x7f) << 21 | uint32_t(b[1] & 0x7f) << 14 | uint32_t(b[2] & 0x7f) << 7 | (b[3] & 0x7f);
}

void appendUtf8(std::string& out, uint32_t c) {
    // One to six bytes, as the code point needs.
    if (c < 0x80) {
        out += char(c);
        return;
    }
    int n = c < 0x800 ? 2 : c < 0x10000 ? 3 : c < 0x200000 ? 4 : c < 0x4000000 ? 5 : 6;
    static const uint8_t kLead[7] = {0, 0, 0xc0, 0xe0, 0xf0, 0xf8, 0xfc};
    char bytes[6];
    // Fills from the last byte back, six bits each: 0xe9 gives 0xa9, then the 3 left over makes
    // the lead 0xc3.
    for (int i = n - 1; i > 0; --i) {
        bytes[i] = char(0x80 | (c & 0x3f));
        c >>= 6;
    }
    bytes[0] = char(kLead[n] | c);
    out.append(bytes, size_t(n));
}

}  // namespace

// Returns -1 for no usable tag, 0 while fewer bytes than the whole tag are present, else the size
// with the 10-byte header. out is written only in the last case.
int32_t parseId3Header(const uint8_t* d, int32_t n, Id3Header* out) {
    if (!d || n < 10 || std::memcmp(d, "ID3", 3) != 0)
        return -1;
    int32_t major = d[3];
    if (major < 2 || major > 4)
        return -1;
    uint8_t flags = d[5];
    if (flags & ~(0x80 | 0x40 | 0x10))
        return -1;
    if ((d[6] | d[7] | d[8] | d[9]) & 0x80)
        return -1;
    int32_t size = int32_t(synchsafe(d + 6)) + 10;
    if (n < size)
        return 0;
    if (out) {
        out->tagSize = size;
        out->major = major;
        out->unsynchronised = flags & 0x80;
        out->extendedHeaderBytes = 0;
        if ((flags & 0x40) && major >= 3 && n >= 14) {
            if (major == 4) {
                out->extendedHeaderBytes = int32_t(synchsafe(d + 10));
            } else {
                // Read through unsynchronisation when it applies.
                uint8_t b[4];
                int32_t at = 10, k = 0;
                uint8_t last = 0;
                while (k < 4 && at < n) {
                    uint8_t v = d[at++];
                    if (out->unsynchronised && last == 0xff && v == 0) {
                        last = v;
                        continue;
                    }
                    last = v;
                    b[k++] = v;
                }
                // A version 3 size leaves out its own four bytes, a version 4 size includes them:
                // a stored 6 means 10 here and 6 above.
                out->extendedHeaderBytes = 4 + int32_t(uint32_t(b[0]) << 24 | uint32_t(b[1]) << 16 |
                                                       uint32_t(b[2]) << 8 | b[3]);
            }
        }
    }
    return size;
}

Id3Reader::Id3Reader(const uint8_t* data, int32_t length) : data_(data), length_(length) {
    if (parseId3Header(data, length, &header_) > 0) {
        end_ = header_.tagSize;
        position_ = 10 + header_.extendedHeaderBytes;
        // An extended header whose size reads as negative or reaches past the tag sets end_ to -1,
        // and next() then returns false at once.
        if (position_ > end_ || position_ < 10)
            end_ = -1;
    }
}

// last_ outlives the call, so a 0xff ending one field and the zero starting the next are still
// matched. A dropped zero becomes last_ itself, so ff 00 00 gives ff 00.
bool Id3Reader::readByte(bool unsync, uint8_t& out) {
    while (position_ < end_) {
        uint8_t v = data_[position_++];
        bool drop = unsync && last_ == 0xff && v == 0;
        last_ = v;
        if (!drop) {
            out = v;
            return true;
        }
    }
    return false;
}

// n counts bytes after the dropping, so position_ may move further than n. False means the tag
// ended first, with out partly filled.
bool Id3Reader::readBytes(int32_t n, bool unsync, std::vector<uint8_t>& out) {
    out.clear();
    out.reserve(size_t(n));
    for (int32_t i = 0; i < n; ++i) {
        uint8_t b;
        if (!readByte(unsync, b))
            return false;
        out.push_back(b);
    }
    return true;
}

bool Id3Reader::readNumber(int32_t bytes, NumberBits bits, bool unsync, uint32_t& out) {
    uint32_t v = 0;
    for (int32_t i = 0; i < bytes; ++i) {
        uint8_t b;
        if (!readByte(unsync, b))
            return false;
        v = bits == NumberBits::SevenPerByte ? (v << 7) | (b & 0x7f) : (v << 8) | b;
    }
    out = v;
    return true;
}

// Encoding 0 is Latin-1, 1 UTF-16 with a byte order mark, 2 big-endian UTF-16, 3 UTF-8. Text stops
// at its first terminator; used gets the bytes up to and including it, or n without one.
std::string id3TextToUtf8(const uint8_t* b, size_t n, int encoding, size_t* used) {
    std::string out;
    size_t i = 0;
    if (encoding == 0 || encoding == 3) {
        for (; i < n && b[i] != 0; ++i) {
            if (encoding == 0)
                appendUtf8(out, b[i]);
            else
                out += char(b[i]);
        }
        if (used)
            *used = i < n ? i + 1 : i;
        return out;
    }
    bool little = false;
    // Without a mark, encoding 1 is read as big-endian.
    if (n - i >= 2 && encoding == 1) {
        if (b[0] == 0xff && b[1] == 0xfe) {
            little = true;
            i = 2;
        } else if (b[0] == 0xfe && b[1] == 0xff) {
            i = 2;
        }
    }
    uint32_t high = 0;  // a waiting high surrogate
    bool ended = false;
    for (; i + 1 < n; i += 2) {
        uint32_t u = little ? uint32_t(b[i]) | uint32_t(b[i + 1]) << 8 : uint32_t(b[i]) << 8 | b[i + 1];
        if (u == 0) {
            i += 2;
            ended = true;
            break;
        }
        // The units d83d and de00 give 0x10000 + (0x3d << 10) + 0x200 = 0x1f600.
        if (high) {
            // A high surrogate followed by anything but a low one: both go.
            if (u >= 0xdc00 && u <= 0xdfff)
                appendUtf8(out, 0x10000 + ((high - 0xd800) << 10) + (u - 0xdc00));
            high = 0;
            continue;
        }
        if (u >= 0xd800 && u <= 0xdbff)
            high = u;
        else
            appendUtf8(out, u);
    }
    if (used)
        *used = ended ? i : n;
    return out;
}

// Frames of no use are passed over by the loop; false ends the walk and leaves id and text
// unchanged. Tags below version 3 yield nothing.
bool Id3Reader::next(std::string& id, std::string& text) {
    int32_t major = header_.major;
    while (end_ > 0 && major >= 3 && position_ + 10 <= end_) {
        bool tagUnsync = header_.unsynchronised;
        std::vector<uint8_t> idBytes;
        if (!readBytes(4, tagUnsync, idBytes))
            return false;
        if (!idBytes[0] && !idBytes[1] && !idBytes[2] && !idBytes[3])
            return false;  // padding
        // A version 4 size has seven bits a byte, so no zero needs dropping from it; a version 3
        // size can hold one.
        uint32_t size = 0;
        if (!readNumber(4, major == 4 ? NumberBits::SevenPerByte : NumberBits::EightPerByte, major == 3 && tagUnsync,
                        size))
            return false;
        uint8_t status = 0, format = 0;
        if (!readByte(tagUnsync, status) || !readByte(tagUnsync, format))
            return false;
        int64_t bodySize = size;
        // Checked in 64 bits before reading, so a size cannot ask for more than the tag holds.
        if (bodySize < 0 || position_ + bodySize > end_)
            return false;
        bool decodable = true;
        bool compressed = false;
        bool frameUnsync = tagUnsync;
        uint32_t decodedLength = 0;
        uint8_t skipped;
        // The extra fields that the flags announce lie between the frame header and the body and
        // count in its size, so each is read in stored order and taken off bodySize.
        if (major == 4) {
            frameUnsync = tagUnsync || (format & 0x02);
            if (format & 0x40) {
                readByte(frameUnsync, skipped);
                bodySize -= 1;
            }
            // An encrypted frame is passed over; its method byte is still read to keep the place.
            if (format & 0x04) {
                readByte(frameUnsync, skipped);
                bodySize -= 1;
                decodable = false;
            }
            if ((status & ~0x70) || (format & ~0x4f))
                decodable = false;
            compressed = format & 0x08;
            if (format & 0x01) {
                if (!readNumber(4, NumberBits::SevenPerByte, frameUnsync, decodedLength))
                    return false;
                bodySize -= 4;
            }
        } else {
            if (format & 0x80) {
                if (!readNumber(4, NumberBits::EightPerByte, frameUnsync, decodedLength))
                    return false;
                bodySize -= 4;
                compressed = true;
            }
            if (format & 0x40) {
                readByte(frameUnsync, skipped);
                bodySize -= 1;
                decodable = false;
            }
            if ((status & ~0xe0) || (format & ~0xe0))
                decodable = false;
            if (format & 0x20) {
                readByte(frameUnsync, skipped);
                bodySize -= 1;
            }
        }
        std::string frameId(idBytes.begin(), idBytes.end());
        bool isText = frameId[0] == 'T', isUrl = frameId[0] == 'W', isComment = frameId == "COMM";
        // A decoded length out of proportion to the frame would be an
        // allocation a tag of a few bytes asks for.
        bool tooLarge = compressed && (decodedLength > uint32_t(kMaxDecodedFrame) ||
                                       int64_t(decodedLength) > int64_t(kMaxInflation) * std::max<int64_t>(bodySize, 1));
        if (bodySize <= 0 || !decodable || tooLarge || !(isText || isUrl || isComment)) {
            // Skipped by its stored size from here on.
            std::vector<uint8_t> rest;
            if (bodySize > 0 && !readBytes(int32_t(bodySize), frameUnsync, rest))
                return false;
            continue;
        }
        std::vector<uint8_t> body;
        if (!readBytes(int32_t(bodySize), frameUnsync, body))
            return false;
        if (compressed) {
            std::vector<uint8_t> inflated(decodedLength);
            uLongf outLength = decodedLength;
            if (uncompress(inflated.data(), &outLength, body.data(), uLong(body.size())) != Z_OK ||
                outLength != decodedLength)
                return false;  // a failed inflation ends the parse
            body.swap(inflated);
        }
        const uint8_t* b = body.data();
        size_t n = body.size();
        // Plain link frames carry no encoding byte; their whole body is Latin-1.
        if (isUrl && frameId != "WXXX") {
            id = frameId;
            text = id3TextToUtf8(b, n, 0);
            return true;
        }
        // An unknown encoding drops this frame only.
        if (n < 1 || b[0] > 3)
            continue;
        int encoding = b[0];
        b += 1;
        n -= 1;
        if (isComment) {
            if (n < 3)
                continue;
            b += 3;  // the language
            n -= 3;
        }
        if (isComment || frameId == "TXXX" || frameId == "WXXX") {
            size_t used = 0;
            id3TextToUtf8(b, n, encoding, &used);  // the description
            // used includes the terminator, so b now points at the value itself.
            b += used;
            n -= used;
            // The link in WXXX is Latin-1 whatever encoding its description has.
            if (frameId == "WXXX")
                encoding = 0;
        }
        id = frameId;
        text = id3TextToUtf8(b, n, encoding);
        return true;
    }
    return false;
}

std::string trimId3v1Text(const uint8_t* field, size_t length) {
    size_t n = 0;
    while (n < length && field[n] != 0)
        ++n;
    // Padding is stripped only after the cut at the first zero, so blanks before that zero go too.
    while (n > 0 && (field[n - 1] == ' ' || field[n - 1] == '\t' || field[n - 1] == '\r' || field[n - 1] == '\n'))
        --n;
    return std::string(reinterpret_cast<const char*>(field), n);
}

bool readId3v1(const uint8_t* d, int32_t length, Id3v1Tag& out) {
    if (!d || length < 128)
        return false;
    const uint8_t* t = d + length - 128;
    if (std::memcmp(t, "TAG", 3) != 0)
        return false;
    out.songName = trimId3v1Text(t + 3, 30);
    out.artist = trimId3v1Text(t + 33, 30);
    out.album = trimId3v1Text(t + 63, 30);
    out.year = trimId3v1Text(t + 93, 4);
    // ID3v1.1: a zero at 125 makes 126 the track number.
    bool hasTrack = t[125] == 0;
    // A track takes two of the comment's 30 bytes, leaving 97 to 124. A short comment padded with
    // zeros also passes the test and gives track "0".
    out.comment = trimId3v1Text(t + 97, hasTrack ? 28 : 30);
    out.track = hasTrack ? std::to_string(t[126]) : std::string();
    out.genre = std::to_string(t[127]);
    return true;
}

}  // namespace tuvo
