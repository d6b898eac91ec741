#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "player/movie/swf/ByteRing.h"
#include "player/movie/swf/ContentSignatures.h"
#include "player/movie/swf/MovieDecompressor.h"
#include "player/movie/swf/SwfWriter.h"
#include "player/movie/swf/tests/PythonOracle.h"

namespace tuvo {
namespace {

std::vector<uint8_t> written(const SwfWriter& w) { return std::vector<uint8_t>(w.buffer, w.buffer + w.length); }

TEST(SwfWriter, BitsAreWrittenMostSignificantFirst) {
    SwfWriter w;
    w.putBits(0b101, 3);
    w.putBits(0b11110, 5);
    w.putBits(1, 1);
    w.flushBits();
    w.putU16(0x1234);
    w.putU32(0xA1B2C3D4);
    EXPECT_EQ(written(w), (std::vector<uint8_t>{0xBE, 0x80, 0x34, 0x12, 0xD4, 0xC3, 0xB2, 0xA1}));
}

TEST(SwfWriter, TagHeaders) {
    SwfWriter w;
    w.beginTag(1, TagHeader::Short);
    w.endTag();
    w.beginTag(9, TagHeader::Short);
    w.putColor(0xFF102030, Alpha::Without);
    w.endTag();
    w.beginTag(69, TagHeader::Long);
    w.putU32(8);
    w.endTag();
    EXPECT_EQ(written(w), (std::vector<uint8_t>{0x40, 0x00, 0x43, 0x02, 0x10, 0x20, 0x30, 0x7F, 0x11, 0x04, 0x00,
                                                0x00, 0x00, 0x08, 0x00, 0x00, 0x00}));
    // A short header whose body outgrows it becomes a long one, the body
    // unchanged; 62 bytes still fit the short form.
    for (int32_t n : {62, 63, 300}) {
        SwfWriter big;
        big.beginTag(56, TagHeader::Short);
        for (int32_t i = 0; i < n; ++i)
            big.putU8(static_cast<uint32_t>(i));
        big.endTag();
        std::vector<uint8_t> bytes = written(big);
        SwfReader r;
        r.init(bytes.data(), 0, static_cast<int32_t>(bytes.size()));
        int32_t length = 0;
        EXPECT_EQ(r.readTagHeader(static_cast<int32_t>(bytes.size()), &length), 56) << n;
        EXPECT_EQ(length, n);
        EXPECT_EQ(r.position, n < 63 ? 2 : 6);
        EXPECT_EQ(bytes.back(), static_cast<uint8_t>(n - 1));
    }
}

TEST(SwfWriter, GrowthDoublesThenStepsBy64K) {
    SwfWriter w;
    w.putU8(0);
    EXPECT_EQ(w.capacity, 256);
    std::vector<uint8_t> chunk(256, 7);
    w.putBytes(chunk.data(), 256);
    EXPECT_EQ(w.capacity, 512);
    while (w.capacity <= 65536)
        w.putBytes(chunk.data(), 256);
    EXPECT_EQ(w.capacity, 131072);
    std::vector<uint8_t> big(300000, 1);
    w.putBytes(big.data(), static_cast<int32_t>(big.size()));
    // Doubling is not enough and neither is one step: the length plus 1024.
    EXPECT_EQ(w.capacity, w.length + 1024);
}

TEST(SwfWriter, RectsUseAtLeastFifteenBits) {
    SwfWriter w;
    w.putRect({0, 2000, 0, 1000});
    // 01111, then four 15-bit fields.
    EXPECT_EQ(written(w), (std::vector<uint8_t>{0x78, 0x00, 0x00, 0xFA, 0x00, 0x00, 0x01, 0xF4, 0x00}));
    SwfWriter big;
    big.putRect({-100000, 100000, 0, 1});
    EXPECT_EQ(big.buffer[0] >> 3, 18);  // 17 significant bits and the sign
}

TEST(SwfWriter, StraightEdgesSplitLongDeltas) {
    SwfWriter w;
    w.putStraightEdge(-40, EdgeAxis::Horizontal);
    w.flushBits();
    // 1 1 0101 (b - 1 = 5) 0 0 then -40 in 7 bits.
    EXPECT_EQ(written(w), (std::vector<uint8_t>{0xD4, 0xB0}));
    SwfWriter longEdge;
    longEdge.putStraightEdge(0x10000, EdgeAxis::Vertical);
    longEdge.flushBits();
    // Two steps of 0x7fff (each 8 + 16 bits) and the rest 2 (8 + 3 bits).
    EXPECT_EQ(longEdge.length, (24 + 24 + 11 + 5) / 8);
}

TEST(SwfWriter, EncodedU32) {
    SwfWriter w;
    w.putEncodedU32(0);
    w.putEncodedU32(128);
    w.putEncodedU32(0xFFFFFFFF);
    EXPECT_EQ(written(w), (std::vector<uint8_t>{0x00, 0x80, 0x01, 0xFF, 0xFF, 0xFF, 0xFF, 0x0F}));
}

TEST(ByteRing, WritesReadsAndWrapsAround) {
    ByteRing ring;
    std::vector<uint8_t> a(6000, 1);
    std::vector<uint8_t> b(4000, 2);
    EXPECT_EQ(ring.write(a.data(), 6000), 6000);
    // Exactly the free space is refused: a write must leave one byte free.
    EXPECT_EQ(ring.write(b.data(), 4000), 0);
    std::vector<uint8_t> out(10000);
    EXPECT_EQ(ring.read(out.data(), 5000, RingRead::Consume), 5000);
    EXPECT_EQ(ring.write(b.data(), 4000), 4000);  // wraps past the end
    EXPECT_EQ(ring.size, 5000);
    EXPECT_EQ(ring.peek(999, out.data(), 3), 3);
    EXPECT_EQ(out[0], 1);
    EXPECT_EQ(out[1], 2);
    EXPECT_EQ(ring.peek(5000, out.data(), 1), 0);
    EXPECT_EQ(ring.read(out.data(), 10000, RingRead::Peek), 5000);
    EXPECT_EQ(ring.size, 5000);
    EXPECT_EQ(out[4999], 2);
}

// Feeds `compressed` in pieces of the sizes `pieceSize` returns into a buffer
// of `room` bytes that grows from `start` bytes as output arrives (doubling,
// up to `room`); the bytes produced, or what was produced before a step
// failed.
template <class PieceSize>
std::vector<uint8_t> decompressInPieces(DecompressMethod method, const std::vector<uint8_t>& compressed, int64_t room,
                                        PieceSize pieceSize, bool* failed, int64_t start = 0) {
    MovieDecompressor d(method, room);
    int64_t allocated = start > 0 ? std::min(start, room) : room;
    std::vector<uint8_t> out(static_cast<size_t>(allocated));
    int64_t present = 0;
    *failed = false;
    for (size_t at = 0; at < compressed.size();) {
        size_t n = std::min(compressed.size() - at, pieceSize());
        size_t used = 0;
        while (true) {
            int64_t produced = 0, consumed = 0;
            DecompressResult r = d.step(compressed.data() + at + used, static_cast<int64_t>(n - used),
                                        out.data() + present, allocated - present,
                                        allocated < room ? OutputRoom::CanGrow : OutputRoom::Final, produced, consumed);
            present += produced;
            used += static_cast<size_t>(consumed);
            if (r == DecompressResult::Failed) {
                *failed = true;
                out.resize(static_cast<size_t>(present));
                return out;
            }
            if (r == DecompressResult::Done)
                break;
            allocated = std::min(room, allocated * 2);
            out.resize(static_cast<size_t>(allocated));
        }
        at += n;
    }
    out.resize(static_cast<size_t>(present));
    return out;
}

std::vector<uint8_t> sampleBody(size_t n) {
    std::vector<uint8_t> body(n);
    std::mt19937 random(5);
    for (size_t i = 0; i < n; ++i)
        body[i] = static_cast<uint8_t>(i % 7 == 0 ? random() : i / 13);
    return body;
}

TEST(MovieDecompressor, ZlibFromPythonInAnyPieces) {
    std::vector<uint8_t> body = sampleBody(70000);
    bool ok = false;
    std::vector<uint8_t> compressed =
        test::runPython("import sys, zlib\nsys.stdout.buffer.write(zlib.compress(sys.stdin.buffer.read(), 9))\n",
                        body, &ok);
    ASSERT_TRUE(ok);
    bool failed = false;
    EXPECT_EQ(decompressInPieces(DecompressMethod::Zlib, compressed, 70000, [] { return size_t{1}; }, &failed), body);
    EXPECT_FALSE(failed);
    std::mt19937 random(9);
    EXPECT_EQ(decompressInPieces(DecompressMethod::Zlib, compressed, 70000,
                                 [&] { return size_t{1} + random() % 3000; }, &failed),
              body);
    EXPECT_FALSE(failed);
    // A declared length too small for the data: a later step fails.
    decompressInPieces(DecompressMethod::Zlib, compressed, 60000, [] { return size_t{512}; }, &failed);
    EXPECT_TRUE(failed);
    // A buffer that grows as output arrives gives the same bytes.
    EXPECT_EQ(decompressInPieces(DecompressMethod::Zlib, compressed, 70000, [] { return size_t{777}; }, &failed, 1000),
              body);
    EXPECT_FALSE(failed);
    // Trailing bytes after the stream's end are ignored.
    std::vector<uint8_t> extra = compressed;
    extra.insert(extra.end(), 100, 0x55);
    EXPECT_EQ(decompressInPieces(DecompressMethod::Zlib, extra, 70000, [] { return size_t{4096}; }, &failed), body);
    EXPECT_FALSE(failed);
}

// The body of a "ZWS" movie after its 8-byte header: the compressed length,
// the five property bytes and a raw LZMA1 stream with its end mark, made by
// python's lzma module.
std::vector<uint8_t> lzmaBody(const std::vector<uint8_t>& body, bool* ok) {
    return test::runPython(
        "import sys, lzma, struct\n"
        "data = sys.stdin.buffer.read()\n"
        "f = {'id': lzma.FILTER_LZMA1, 'dict_size': 1 << 16, 'lc': 3, 'lp': 0, 'pb': 2}\n"
        "raw = lzma.compress(data, format=lzma.FORMAT_RAW, filters=[f])\n"
        "props = bytes([(2 * 5 + 0) * 9 + 3]) + struct.pack('<I', 1 << 16)\n"
        "sys.stdout.buffer.write(struct.pack('<I', len(raw)) + props + raw)\n",
        body, ok);
}

TEST(MovieDecompressor, LzmaFromPythonInAnyPieces) {
    std::vector<uint8_t> body = sampleBody(50000);
    bool ok = false;
    std::vector<uint8_t> compressed = lzmaBody(body, &ok);
    ASSERT_TRUE(ok);
    bool failed = false;
    EXPECT_EQ(decompressInPieces(DecompressMethod::Lzma, compressed, 50000, [] { return size_t{1}; }, &failed), body);
    EXPECT_FALSE(failed);
    std::mt19937 random(3);
    EXPECT_EQ(decompressInPieces(DecompressMethod::Lzma, compressed, 50000, [&] { return size_t{1} + random() % 700; },
                                 &failed),
              body);
    EXPECT_FALSE(failed);
    // The nine header bytes in two pieces, then the rest.
    int calls = 0;
    EXPECT_EQ(decompressInPieces(DecompressMethod::Lzma, compressed, 50000,
                                 [&] { return ++calls == 1 ? size_t{5} : size_t{100000}; }, &failed),
              body);
    EXPECT_FALSE(failed);
    // Growing from a small buffer.
    EXPECT_EQ(decompressInPieces(DecompressMethod::Lzma, compressed, 50000, [] { return size_t{3001}; }, &failed, 512),
              body);
    EXPECT_FALSE(failed);
    // Output room smaller than the data: the step fails.
    decompressInPieces(DecompressMethod::Lzma, compressed, 40000, [] { return size_t{100000}; }, &failed);
    EXPECT_TRUE(failed);
    // A stream cut before its end mark never ends: once all of the
    // announced compressed bytes are consumed, a further step fails.
    std::vector<uint8_t> corrupt = compressed;
    for (size_t i = 40; i < corrupt.size(); i += 37)
        corrupt[i] ^= 0x5A;
    decompressInPieces(DecompressMethod::Lzma, corrupt, 50000, [] { return size_t{997}; }, &failed);
    EXPECT_TRUE(failed);
}

TEST(MovieDecompressor, LzmaRoomFilledExactlyThenEndMark) {
    // The output room ends exactly where the data ends: the end mark left in
    // the input is read into scratch and the step succeeds.
    std::vector<uint8_t> body = sampleBody(3000);
    bool ok = false;
    std::vector<uint8_t> compressed = lzmaBody(body, &ok);
    ASSERT_TRUE(ok);
    bool failed = false;
    EXPECT_EQ(decompressInPieces(DecompressMethod::Lzma, compressed, 3000, [] { return size_t{1 << 20}; }, &failed),
              body);
    EXPECT_FALSE(failed);
}

// Files of each kind made by real tools, and what the tests must say.
struct SignatureCase {
    const char* name;
    std::string command;  // writes the file to standard output
    bool (*test)(const uint8_t*, int64_t);
};

TEST(ContentSignatures, RealFilesAreRecognised) {
    const char* kTone = "ffmpeg -v error -f lavfi -i sine=frequency=440:duration=0.3 ";
    const char* kPicture = "ffmpeg -v error -f lavfi -i testsrc=size=32x16:rate=1 -frames:v 1 ";
    const SignatureCase cases[] = {
        {"png", std::string(kPicture) + "-f image2pipe -vcodec png -", isPngSignature},
        {"gif", std::string(kPicture) + "-f gif -", isGifSignature},
        {"jpeg", std::string(kPicture) + "-f image2pipe -vcodec mjpeg -", isJpegSignature},
        {"mp3", std::string(kTone) + "-f mp3 -", looksLikeMp3},
        {"swf text", "printf 'FWS\\011'", isSwfSignature},
        {"cws lower case", "printf 'cws\\012'", isSwfSignature},
        {"ktf", "printf 'KTF'", isKtfSignature},
    };
    bool (*all[])(const uint8_t*, int64_t) = {isPngSignature, isGifSignature, isJpegSignature, isJpegXrSignature,
                                              isKtfSignature, isSwfSignature};
    for (const SignatureCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<uint8_t> file;
        ASSERT_EQ(test::runCommand(c.command, {}, file), 0);
        ASSERT_FALSE(file.empty());
        EXPECT_TRUE(c.test(file.data(), static_cast<int64_t>(file.size())));
        int matches = 0;
        for (auto t : all)
            matches += t(file.data(), static_cast<int64_t>(file.size()));
        EXPECT_EQ(matches, c.test == looksLikeMp3 ? 0 : 1);
    }
}

TEST(ContentSignatures, JpegXrFromTheReferenceEncoder) {
    // JxrEncApp writes a file from a BMP that ffmpeg makes.
    std::vector<uint8_t> out;
    int status = test::runCommand(
        "d=$(mktemp -d) && ffmpeg -v error -f lavfi -i testsrc=size=16x16:rate=1 -frames:v 1 -pix_fmt bgr24 "
        "$d/a.bmp && JxrEncApp -i $d/a.bmp -o $d/a.jxr >/dev/null 2>&1 && cat $d/a.jxr; r=$?; rm -rf $d; exit $r",
        {}, out);
    ASSERT_EQ(status, 0);
    EXPECT_TRUE(isJpegXrSignature(out.data(), static_cast<int64_t>(out.size())));
}

TEST(ContentSignatures, LengthsAndMp3Edges) {
    const uint8_t ktf[] = {'K', 'T', 'F'};
    EXPECT_TRUE(isKtfSignature(ktf, 3));
    EXPECT_FALSE(isKtfSignature(ktf, 2));
    const uint8_t jxr[] = {0x49, 0x49, 0xBC, 0x01};
    EXPECT_TRUE(isJpegXrSignature(jxr, 4));
    const uint8_t xml[] = {'<', '?', 'x'};
    EXPECT_TRUE(isXmlDeclarationStart(xml, 3));
    EXPECT_FALSE(isXmlDeclarationStart(xml, 2));
    // One MPEG-1 layer III frame (128 kbit/s, 44.1 kHz: 417 bytes) that ends
    // exactly at the end of the data, after two bytes of junk.
    std::vector<uint8_t> frame(2 + 417, 0);
    frame[0] = 0x12;
    frame[2] = 0xFF;
    frame[3] = 0xFB;
    frame[4] = 0x90;
    frame[5] = 0x64;
    EXPECT_TRUE(looksLikeMp3(frame.data(), static_cast<int64_t>(frame.size())));
    EXPECT_EQ(firstMp3Frame(frame.data(), static_cast<int64_t>(frame.size())), 2);
    frame.push_back(0);
    EXPECT_FALSE(looksLikeMp3(frame.data(), static_cast<int64_t>(frame.size())));
    const uint8_t riff[] = {'R', 'I', 'F', 'F', 0xFF, 0xFB, 0x90, 0x64};
    EXPECT_FALSE(looksLikeMp3(riff, sizeof riff));
}

}  // namespace
}  // namespace tuvo
