// The ID3 reader on tags made here frame by frame: sizes, versions, the
// text encodings with their byte-order marks and surrogates, comments,
// URL frames, unsynchronisation, compressed frames (and the sizes a tag may
// not make us allocate), and ID3v1.1.
#include <gtest/gtest.h>

#include <zlib.h>

#include <string>
#include <utility>
#include <vector>

#include "player/sound/Id3Reader.h"

namespace tuvo {
namespace {

using Bytes = std::vector<uint8_t>;
using Frames = std::vector<std::pair<std::string, std::string>>;

Bytes bytesOf(const std::string& s) { return Bytes(s.begin(), s.end()); }

void put32(Bytes& b, uint32_t v, bool synchsafe) {
    for (int i = 3; i >= 0; --i)
        b.push_back(synchsafe ? uint8_t((v >> (7 * i)) & 0x7f) : uint8_t(v >> (8 * i)));
}

Bytes frame(const std::string& id, const Bytes& body, int major, uint8_t status = 0, uint8_t format = 0) {
    Bytes f = bytesOf(id);
    put32(f, uint32_t(body.size()), major == 4);
    f.push_back(status);
    f.push_back(format);
    f.insert(f.end(), body.begin(), body.end());
    return f;
}

Bytes tag(int major, const std::vector<Bytes>& frames, uint8_t flags = 0) {
    Bytes body;
    for (const Bytes& f : frames)
        body.insert(body.end(), f.begin(), f.end());
    body.insert(body.end(), 16, 0);  // padding
    Bytes t = {'I', 'D', '3', uint8_t(major), 0, flags};
    put32(t, uint32_t(body.size()), true);
    t.insert(t.end(), body.begin(), body.end());
    return t;
}

Frames readAll(const Bytes& data) {
    Id3Reader r(data.data(), int32_t(data.size()));
    Frames out;
    std::string id, text;
    for (int i = 0; i < 100 && r.next(id, text); ++i)
        out.push_back({id, text});
    return out;
}

Bytes latin1(const std::string& s) {
    Bytes b = {0};
    b.insert(b.end(), s.begin(), s.end());
    return b;
}

TEST(Id3Reader, TheHeaderSaysTheTagSize) {
    struct Case {
        Bytes head;
        int32_t length;  // of the data given
        int32_t size;
    };
    const Case cases[] = {
        // Version 4, synchsafe 0x00 0x00 0x02 0x01: 257 bytes and the header.
        {{'I', 'D', '3', 4, 0, 0, 0, 0, 2, 1}, 300, 267},
        {{'I', 'D', '3', 4, 0, 0, 0, 0, 2, 1}, 200, 0},  // more is needed
        {{'I', 'D', '3', 5, 0, 0, 0, 0, 0, 1}, 300, -1},  // no such version
        {{'I', 'D', '3', 3, 0, 0x20, 0, 0, 0, 1}, 300, -1},  // an unknown flag
        {{'I', 'D', '3', 3, 0, 0, 0x80, 0, 0, 1}, 300, -1},  // not synchsafe
        {{'T', 'A', 'G', 3, 0, 0, 0, 0, 0, 1}, 300, -1},
    };
    for (const Case& c : cases) {
        Bytes d = c.head;
        d.resize(size_t(c.length), 0);
        EXPECT_EQ(parseId3Header(d.data(), c.length), c.size);
    }
}

TEST(Id3Reader, TextFramesInEveryEncoding) {
    // "Grün 𝄞": u with diaeresis and a character beyond the basic plane.
    Bytes be = {2, 0, 'G', 0, 'r', 0, 0xfc, 0, 'n', 0, ' ', 0xd8, 0x34, 0xdd, 0x1e};
    Bytes leBom = {1, 0xff, 0xfe, 'G', 0, 'r', 0, 0xfc, 0, 'n', 0, ' ', 0, 0x34, 0xd8, 0x1e, 0xdd, 0, 0};
    Bytes beBom = {1, 0xfe, 0xff, 0, 'G', 0, 'r', 0, 0xfc, 0, 'n', 0, ' ', 0xd8, 0x34, 0xdd, 0x1e};
    Bytes utf8 = {3, 'G', 'r', 0xc3, 0xbc, 'n', ' ', 0xf0, 0x9d, 0x84, 0x9e};
    Bytes lone = {1, 0xff, 0xfe, 'a', 0, 0x00, 0xdc, 'b', 0, 0x00, 0xd8, 'c', 0};  // low alone, high then c
    for (int major : {3, 4}) {
        Frames f = readAll(tag(major, {frame("TIT2", be, major), frame("TPE1", leBom, major),
                                       frame("TALB", beBom, major), frame("TCON", utf8, major),
                                       frame("TRCK", latin1("7"), major), frame("TYER", lone, major)}));
        EXPECT_EQ(f, (Frames{{"TIT2", "Grün 𝄞"},
                             {"TPE1", "Grün 𝄞"},
                             {"TALB", "Grün 𝄞"},
                             {"TCON", "Grün 𝄞"},
                             {"TRCK", "7"},
                             {"TYER", "a\xed\xb0\x80" "b"}}))
            << major;
    }
}

TEST(Id3Reader, CommentsUrlsAndUserFrames) {
    Bytes first = {0, 'e', 'n', 'g', 'd', 'e', 's', 'c', 0, 'o', 'n', 'e'};
    Bytes second = {1, 'd', 'e', 'u', 0xff, 0xfe, 'd', 0, 0, 0, 0xff, 0xfe, 't', 0, 'w', 0, 'o', 0};
    Bytes userUrl = {1, 0xff, 0xfe, 'l', 0, 0, 0, 'h', 't', 't', 'p', ':', '/', '/', 'x'};
    Bytes userText = {0, 'k', 'e', 'y', 0, 'v', 'a', 'l', 'u', 'e'};
    Frames f = readAll(tag(3, {frame("COMM", first, 3), frame("COMM", second, 3), frame("WOAR", bytesOf("http://a/b"), 3),
                               frame("WXXX", userUrl, 3), frame("TXXX", userText, 3),
                               frame("APIC", bytesOf("picture"), 3), frame("TIT2", {5, 'x'}, 3)}));
    // A picture and an unknown encoding are skipped.
    EXPECT_EQ(f, (Frames{{"COMM", "one"}, {"COMM", "two"}, {"WOAR", "http://a/b"}, {"WXXX", "http://x"},
                         {"TXXX", "value"}}));
}

TEST(Id3Reader, UnsynchronisedAndCompressedFrames) {
    // Tag-wide unsynchronisation: a 0x00 after each 0xFF is dropped.
    Bytes body = {0, 'a', 0xff, 0x00, 'b'};
    Frames unsynced = readAll(tag(3, {frame("TIT2", body, 3)}, 0x80));
    ASSERT_EQ(unsynced.size(), 1u);
    EXPECT_EQ(unsynced[0].second, "a\xc3\xbf" "b");  // U+00FF in UTF-8
    // A compressed frame (version 3): its decoded length, then zlib data.
    Bytes text = latin1(std::string(500, 'z'));
    uLongf packedLength = compressBound(uLong(text.size()));
    Bytes packed(packedLength);
    compress(packed.data(), &packedLength, text.data(), uLong(text.size()));
    packed.resize(packedLength);
    Bytes compressed;
    put32(compressed, uint32_t(text.size()), false);
    compressed.insert(compressed.end(), packed.begin(), packed.end());
    Frames f = readAll(tag(3, {frame("TIT2", compressed, 3, 0, 0x80), frame("TPE1", latin1("after"), 3)}));
    EXPECT_EQ(f, (Frames{{"TIT2", std::string(500, 'z')}, {"TPE1", "after"}}));
    // A decoded length far beyond what the frame could hold is skipped
    // without allocating it.
    Bytes bomb;
    put32(bomb, 700000000, false);
    bomb.insert(bomb.end(), packed.begin(), packed.end());
    f = readAll(tag(3, {frame("TIT2", bomb, 3, 0, 0x80), frame("TPE1", latin1("after"), 3)}));
    EXPECT_EQ(f, (Frames{{"TPE1", "after"}}));
}

TEST(Id3Reader, VersionTwoTagsHaveNoFramesRead) {
    Bytes t = tag(2, {bytesOf("TT2\0\0\x05\0title")});
    EXPECT_GT(parseId3Header(t.data(), int32_t(t.size())), 0);
    EXPECT_TRUE(readAll(t).empty());
}

TEST(Id3Reader, IdOneAndOnePointOne) {
    Bytes data(300, 0x55);
    Bytes v1(128, 0);
    std::string fields = "TAG";
    auto put = [&](size_t at, const std::string& s) { std::copy(s.begin(), s.end(), v1.begin() + long(at)); };
    put(0, "TAG");
    put(3, "Title  \t");
    put(33, "Artist");
    put(63, "Album");
    put(93, "1999");
    put(97, "Comment of twenty-eight chars");
    v1[125] = 0;
    v1[126] = 7;
    v1[127] = 17;
    data.insert(data.end(), v1.begin(), v1.end());
    Id3v1Tag t;
    ASSERT_TRUE(readId3v1(data.data(), int32_t(data.size()), t));
    EXPECT_EQ(t.songName, "Title");
    EXPECT_EQ(t.artist, "Artist");
    EXPECT_EQ(t.year, "1999");
    EXPECT_EQ(t.comment, "Comment of twenty-eight char");
    EXPECT_EQ(t.track, "7");
    EXPECT_EQ(t.genre, "17");
    EXPECT_FALSE(readId3v1(data.data(), 127, t));
}

}  // namespace
}  // namespace tuvo
