// A movie's bytes arriving in pieces: plain, zlib and LZMA bodies give the
// same uncompressed movie however they are cut; bad headers, lengths beyond
// the cap and text that only looks compressed are refused.

#include "player/movie/swf/MovieByteLoader.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

#include "player/movie/swf/RefCountedBuffer.h"
#include "player/movie/swf/tests/PythonOracle.h"
#include "player/movie/swf/tests/MovieTestSupport.h"

namespace tuvo {
namespace {

// Holds a loader together with the block it fills. The destructor gives back the reference, so a
// test that stops at a failed ASSERT releases it as well.
struct LoadedMovie {
    MovieByteLoader loader;
    RefCountedBuffer* block = nullptr;
    explicit LoadedMovie(int64_t cap = MovieByteLoader::kDefaultMaxDeclaredLength) : loader(cap) {}
    ~LoadedMovie() { RefCountedBuffer::release(block); }
    // The count comes from present(), not from the block's length, because the block can be
    // committed further than the bytes that have arrived.
    std::vector<uint8_t> bytes() const {
        return block ? std::vector<uint8_t>(block->data, block->data + loader.present()) : std::vector<uint8_t>();
    }
};

// Feeds `movie` in pieces of the sizes `pieceSize` gives.
template <class PieceSize>
int16_t feed(LoadedMovie& m, const std::vector<uint8_t>& movie, PieceSize pieceSize) {
    // The status of the last call is returned. That is enough to see an earlier failure, because a
    // failed loader keeps its status. An empty movie makes no call and gives kLoadNormal.
    int16_t status = kLoadNormal;
    for (size_t at = 0; at < movie.size();) {
        // pieceSize must return a size_t, since std::min needs two equal types, and at least 1, or
        // the loop would not advance.
        size_t n = std::min(movie.size() - at, pieceSize());
        status = m.loader.addBytes(movie.data() + at, static_cast<int64_t>(n), m.block);
        at += n;
    }
    return status;
}

std::string sampleDescription() {
    // Version 13 is the lowest at which the loader takes an LZMA body, and the same text is
    // compiled in that form too.
    std::string d =
        "movie version=13 rate=12\n"
        "shape Box\n  fill f solid #336699\n  path fill=f \"M 0 0 H 80 V 80 H 0 Z\"\nend\n"
        "place Box depth=1\n";
    for (int i = 0; i < 60; ++i)
        d += "frame\n  move depth=1 x=" + std::to_string(i) + " y=" + std::to_string(i * 2) + "\n";
    return d;
}

TEST(MovieByteLoader, AnyCuttingGivesTheSameMovie) {
    std::string description = sampleDescription();
    std::vector<uint8_t> plain = test::compileDescription(description);
    moviec::CompileOptions zlib;
    zlib.compression = "zlib";
    moviec::CompileOptions lzma;
    lzma.compression = "lzma";
    std::vector<uint8_t> forms[] = {plain, test::compileDescription(description, zlib),
                                    test::compileDescription(description, lzma)};
    for (const std::vector<uint8_t>& movie : forms) {
        SCOPED_TRACE(static_cast<char>(movie[0]));
        // Seeding with the signature byte gives each form its own cuts, the same ones on every
        // run.
        std::mt19937 random(movie[0]);
        for (int cutting = 0; cutting < 3; ++cutting) {
            LoadedMovie m;
            // The three cuttings are single bytes, random pieces of 1 to 300 bytes, and the whole
            // movie in one call. Single bytes split the header and any multi-byte field at each
            // possible place.
            int16_t status = feed(m, movie, [&]() -> size_t {
                return cutting == 0 ? 1 : cutting == 1 ? 1 + random() % 300 : movie.size();
            });
            EXPECT_EQ(status, kLoadNormal);
            EXPECT_TRUE(m.loader.complete());
            // The header declares the uncompressed length in all three forms, so the capacity is
            // the plain size even when fewer bytes are sent.
            EXPECT_EQ(m.loader.capacity(), static_cast<int64_t>(plain.size()));
            // The comparison includes the first eight bytes, so the block must start with the
            // uncompressed signature even when the input began with C or Z.
            EXPECT_EQ(m.bytes(), plain);
            EXPECT_EQ(m.loader.version(), 13);
        }
    }
}

TEST(MovieByteLoader, HeadersAndLengths) {
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        int64_t cap;
        int16_t status;
    };
    // Builds the eight header bytes alone, with the length in little-endian order.
    auto header = [](char kind, uint8_t version, uint32_t length) {
        return std::vector<uint8_t>{static_cast<uint8_t>(kind), 'W', 'S', version,
                                    static_cast<uint8_t>(length), static_cast<uint8_t>(length >> 8),
                                    static_cast<uint8_t>(length >> 16), static_cast<uint8_t>(length >> 24)};
    };
    // Each refusal has to come from the header, as no body is sent. A length of 7 is less than the
    // header itself, and 0x80000010 would be negative as a signed 32-bit number. The cap is
    // inclusive: 1000 passes under a cap of 1000.
    const Case cases[] = {
        {"version 0", header('F', 0, 100), 1 << 20, kLoadInvalidHeader},
        {"declared length 7", header('F', 10, 7), 1 << 20, kLoadInvalidHeader},
        {"declared length with the top bit", header('F', 10, 0x80000010u), 1 << 20, kLoadInvalidHeader},
        {"not a movie", {'F', 'X', 'S', 10, 100, 0, 0, 0}, 1 << 20, kLoadInvalidHeader},
        {"lower case", {'f', 'W', 'S', 10, 100, 0, 0, 0}, 1 << 20, kLoadInvalidHeader},
        {"above the cap", header('F', 10, 2000), 1000, kLoadOutOfMemory},
        {"at the cap", header('F', 10, 1000), 1000, kLoadNormal},
        {"LZMA before version 13", header('Z', 12, 100), 1 << 20, kLoadDecompressionFailed},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LoadedMovie m(c.cap);
        EXPECT_EQ(m.loader.addBytes(c.bytes.data(), static_cast<int64_t>(c.bytes.size()), m.block), c.status);
        // Nothing more is taken once the status is set.
        uint8_t more[4] = {1, 2, 3, 4};
        // The movie at the cap simply continues with kLoadNormal; the others must repeat their
        // first status.
        EXPECT_EQ(m.loader.addBytes(more, 4, m.block), c.status);
    }
}

TEST(MovieByteLoader, HeaderInTwoPiecesAndDataBeyondTheLength) {
    std::vector<uint8_t> movie = test::compileDescription("movie version=10\nframe\n");
    LoadedMovie m;
    // Two bytes do not reach the length field, so there is no size to make a block from yet.
    EXPECT_EQ(m.loader.addBytes(movie.data(), 2, m.block), kLoadNormal);
    EXPECT_FALSE(m.loader.headerComplete());
    EXPECT_EQ(m.block, nullptr);
    std::vector<uint8_t> rest(movie.begin() + 2, movie.end());
    rest.insert(rest.end(), 50, 0xEE);  // beyond the declared length
    // The surplus is dropped without an error, and the movie still counts as complete.
    EXPECT_EQ(m.loader.addBytes(rest.data(), static_cast<int64_t>(rest.size()), m.block), kLoadNormal);
    EXPECT_EQ(m.bytes(), movie);
    EXPECT_TRUE(m.loader.complete());
}

TEST(MovieByteLoader, TheDeclaredLengthIsNotTrusted) {
    // 200 MiB declared, a few bytes sent: only what arrives is committed,
    // and what has not arrived reads as zero.
    std::vector<uint8_t> bytes = {'F', 'W', 'S', 10, 0, 0, 0x80, 0x0C, 1, 2, 3};
    LoadedMovie m;
    ASSERT_EQ(m.loader.addBytes(bytes.data(), static_cast<int64_t>(bytes.size()), m.block), kLoadNormal);
    EXPECT_EQ(m.loader.capacity(), 0x0C800000);
    EXPECT_LE(m.block->length, MovieByteLoader::kFirstCommit);
    EXPECT_EQ(m.block->data[10], 3);
    EXPECT_EQ(m.block->data[11], 0);
    EXPECT_EQ(m.block->data[m.block->length - 1], 0);
    // A reader over the block stops at what is committed.
    SwfReader r;
    // The reader starts two bytes before the committed end, so a four-byte read has to run over
    // it.
    r.initShared(m.block, m.block->length - 2, -1);
    r.readU32();
    EXPECT_TRUE(r.error);
    // More bytes commit more, at the same address.
    const uint8_t* before = m.block->data;
    std::vector<uint8_t> more(200000, 7);
    m.loader.addBytes(more.data(), static_cast<int64_t>(more.size()), m.block);
    // Growth must not move the data, or pointers taken earlier, such as this one, would dangle.
    EXPECT_EQ(m.block->data, before);
    // 11 bytes came first and 200000 follow, so 200011 are needed and the last one sits at index
    // 200010.
    EXPECT_GE(m.block->length, 200011);
    EXPECT_EQ(m.block->data[200010], 7);
}

TEST(MovieByteLoader, InPlaceNeverReadsPastTheCallersBytes) {
    std::vector<uint8_t> movie = test::compileDescription("movie version=10\nframe\nframe\n");
    // Three bytes are held back, so the declared length is larger than the caller's buffer.
    std::vector<uint8_t> cut(movie.begin(), movie.end() - 3);
    // The block will point into `cut`, which must outlive it; declared later, `m` is destroyed
    // first.
    LoadedMovie m;
    EXPECT_EQ(m.loader.addBytes(cut.data(), static_cast<int64_t>(cut.size()), m.block, DataCopy::InPlace),
              kLoadNormal);
    EXPECT_EQ(m.block->data, cut.data());
    // The length is what was given, not what the header declares, so a reader stops at the end of
    // the vector.
    EXPECT_EQ(m.block->length, static_cast<int32_t>(cut.size()));
    EXPECT_EQ(m.loader.present(), static_cast<int64_t>(cut.size()));
}

TEST(MovieByteLoader, CompressedDataLargerThanDeclaredFails) {
    std::vector<uint8_t> movie = test::compileDescription(sampleDescription());
    bool ok = false;
    // The body compressed by python, under a header that declares 100
    // bytes less than it inflates to.
    std::vector<uint8_t> body(movie.begin() + 8, movie.end());
    std::vector<uint8_t> packed =
        test::runPython("import sys, zlib\nsys.stdout.buffer.write(zlib.compress(sys.stdin.buffer.read()))\n", body, &ok);
    ASSERT_TRUE(ok);
    // The stream itself is valid; it fails only because its output does not fit the declared
    // length.
    uint32_t declared = static_cast<uint32_t>(movie.size()) - 100;
    std::vector<uint8_t> cws = {'C', 'W', 'S', 10, static_cast<uint8_t>(declared), static_cast<uint8_t>(declared >> 8),
                                static_cast<uint8_t>(declared >> 16), static_cast<uint8_t>(declared >> 24)};
    cws.insert(cws.end(), packed.begin(), packed.end());
    LoadedMovie m;
    // With pieces of 64 bytes the overflow can show before the last call, and the failure must
    // still be the status at the end.
    EXPECT_EQ(feed(m, cws, [] { return size_t{64}; }), kLoadDecompressionFailed);
}

// A zlib stream that is also valid UTF-8 text: a stored block of LEN 0x4020
// (the bytes 20 40 DF BF read as "  @" and a two-byte sequence) of letters.
std::vector<uint8_t> textLikeMovie() {
    std::vector<uint8_t> body(0x4020, 'a');
    // 78 01 is the zlib header and the next 01 marks a final stored block. LEN 0x4020 follows in
    // little-endian order, then its complement 0xBFDF, as deflate requires.
    std::vector<uint8_t> stream = {0x78, 0x01, 0x01, 0x20, 0x40, 0xDF, 0xBF};
    stream.insert(stream.end(), body.begin(), body.end());
    // This is the Adler-32 checksum of the uncompressed bytes, which closes a zlib stream.
    uint32_t a = 1, b = 0;
    for (uint8_t c : body) {
        a = (a + c) % 65521;
        b = (b + a) % 65521;
    }
    uint32_t adler = b << 16 | a;
    // zlib stores the checksum with the high byte first, unlike the little-endian lengths around
    // it.
    for (int i = 3; i >= 0; --i)
        stream.push_back(static_cast<uint8_t>(adler >> (8 * i)));
    // 8 + 0x4020 = 0x4028 fits in two bytes, so the upper two length bytes are zero.
    uint32_t declared = 8 + 0x4020;
    std::vector<uint8_t> cws = {'C', 'W', 'S', 10, static_cast<uint8_t>(declared), static_cast<uint8_t>(declared >> 8), 0, 0};
    cws.insert(cws.end(), stream.begin(), stream.end());
    return cws;
}

TEST(MovieByteLoader, CompressedTextLookalikeIsRefusedUnlessServedAsMovie) {
    std::vector<uint8_t> cws = textLikeMovie();
    // python's zlib agrees that the body is a valid zlib stream.
    bool ok = false;
    std::vector<uint8_t> inflated = test::runPython(
        "import sys, zlib\nsys.stdout.buffer.write(zlib.decompress(sys.stdin.buffer.read()[8:]))\n", cws, &ok);
    ASSERT_TRUE(ok);
    EXPECT_EQ(inflated.size(), 0x4020u);
    for (bool served : {false, true}) {
        LoadedMovie m;
        m.loader.setServedAsMovie(served);
        feed(m, cws, [] { return size_t{1000}; });
        // The finding is a flag beside the load status: the movie is complete in both runs, and
        // the caller has to ask for the flag.
        EXPECT_EQ(m.loader.textLookalikeFound(), !served);
        EXPECT_FALSE(m.loader.textCheckActive());
        EXPECT_TRUE(m.loader.complete());
    }
    // A real compressed movie drops the test at its first byte that is not
    // UTF-8.
    moviec::CompileOptions zlib;
    zlib.compression = "zlib";
    std::vector<uint8_t> movie = test::compileDescription(sampleDescription(), zlib);
    LoadedMovie m;
    feed(m, movie, [] { return size_t{100}; });
    EXPECT_FALSE(m.loader.textLookalikeFound());
    EXPECT_FALSE(m.loader.textCheckActive());
}

}  // namespace
}  // namespace tuvo
