// Movies written by moviec, read back with the player's reader; compressed
// forms, digests, pictures, sounds and fonts checked against python, ffmpeg
// and FreeType.

#include <ft2build.h>
#include FT_FREETYPE_H

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>

#include "player/movie/swf/SwfTags.h"
#include "player/movie/swf/tests/PythonOracle.h"
#include "player/movie/swf/tests/MovieTestSupport.h"
#include "tools/tests/TestData.h"

namespace tuvo {
namespace {

using test::compileDescription;
using test::findTag;
using test::RecordReader;
using test::TagRecord;
using test::walkTags;

std::vector<int> codesOf(const std::vector<TagRecord>& tags) {
    // Keeps the order of the records, so that one comparison checks both which records exist and
    // where they stand.
    std::vector<int> out;
    for (const TagRecord& t : tags)
        out.push_back(t.code);
    return out;
}

// A scratch folder for fixture files, removed at the end of the test.
struct ScratchFolder {
    std::string path;
    ScratchFolder() {
        // A writable array, since mkdtemp replaces the X's in place.
        char name[] = "/tmp/tuvo_moviec_XXXXXX";
        path = mkdtemp(name);
    }
    // The destructor also runs when a failed ASSERT leaves the test early, so no folder stays
    // behind.
    ~ScratchFolder() { std::system(("rm -rf " + path).c_str()); }
    std::string file(const std::string& name) const { return path + "/" + name; }
};

TEST(MoviecRoundTrip, HeaderAndFirstRecords) {
    std::vector<uint8_t> swf = compileDescription(
        "movie width=550 height=400 rate=24.5 version=10 background=#336699\n"
        "frame\n"
        "frame\n");
    ASSERT_FALSE(swf.empty());
    EXPECT_EQ(std::string(swf.begin(), swf.begin() + 3), "FWS");
    test::MovieHeader h = test::readMovieHeader(swf);
    EXPECT_EQ(h.version, 10);
    // The length field counts the whole file, its own eight header bytes included.
    EXPECT_EQ(h.fileLength, swf.size());
    // Sizes are in twips, 20 to a pixel: 550 * 20 = 11000 and 400 * 20 = 8000. The rectangle lists
    // both x values before the y values.
    EXPECT_EQ(h.frame, (SRECT{0, 11000, 0, 8000}));
    // The rate is 8.8 fixed point: 24.5 * 256 = 6272 = 0x1880.
    EXPECT_EQ(h.rate, 0x1880u);
    EXPECT_EQ(h.frameCount, 2u);
    std::vector<TagRecord> tags = walkTags(swf, h.firstTag);
    // The scene record is there although the description names no scene, and each frame without
    // content is a bare ShowFrame.
    EXPECT_EQ(codesOf(tags), (std::vector<int>{kTagFileAttributes, kTagSetBackgroundColor,
                                               kTagDefineSceneAndFrameLabelData, kTagShowFrame, kTagShowFrame,
                                               kTagEnd}));
    RecordReader attributes(swf, tags[0]);
    EXPECT_EQ(attributes.reader.readU32(), kAttributeActionScript3);
    RecordReader background(swf, tags[1]);
    // The record stores no alpha, and the reader supplies 0xff.
    EXPECT_EQ(background.reader.readColor(Alpha::Without), 0xff336699u);
    // The End record must close the file exactly, with no bytes after it.
    EXPECT_EQ(tags.back().bodyStart + tags.back().length, static_cast<int32_t>(swf.size()));
}

TEST(MoviecRoundTrip, ShapeRecordsAndBounds) {
    std::vector<uint8_t> swf = compileDescription(
        "movie version=8\n"
        "shape Box\n"
        "  fill red solid #ff0000\n"
        "  line thin width=1 color=#000000\n"
        "  path fill=red line=thin \"M 0 0 L 100 0 L 100 50 Q 50 80 0 50 Z\"\n"
        "end\n");
    std::vector<TagRecord> tags = walkTags(swf, test::readMovieHeader(swf).firstTag);
    const TagRecord* shape = findTag(tags, kTagDefineShape);
    ASSERT_NE(shape, nullptr);
    RecordReader rr(swf, *shape);
    SwfReader& r = rr.reader;
    // Character ids are given out from 1.
    EXPECT_EQ(r.readU16(), 1u);
    SRECT bounds;
    r.readRect(bounds);
    // The curve reaches y = 65 (its extremum); the line adds half its width.
    EXPECT_EQ(bounds, (SRECT{-10, 2010, -10, 1310}));
    EXPECT_EQ(r.readU8(), 1u);   // one fill
    EXPECT_EQ(r.readU8(), 0u);   // solid
    EXPECT_EQ(r.readColor(Alpha::Without), 0xffff0000u);
    EXPECT_EQ(r.readU8(), 1u);   // one line
    // A width of one pixel is 20 twips.
    EXPECT_EQ(r.readU16(), 20u);
    EXPECT_EQ(r.readColor(Alpha::Without), 0xff000000u);
    // The style counts and colors are whole bytes; from here on the shape is a stream of bits.
    r.initBits();
    // Index 0 means no style, so a single style needs the values 0 and 1, which fit in one bit.
    int fillBits = static_cast<int>(r.getBits(4)), lineBits = static_cast<int>(r.getBits(4));
    EXPECT_EQ(fillBits, 1);
    EXPECT_EQ(lineBits, 1);
    // Walk the records, following the pen.
    std::vector<std::pair<int32_t, int32_t>> points;
    // The pen position is kept here because edges store only differences from it.
    int32_t x = 0, y = 0;
    int curves = 0;
    while (!r.error) {
        if (!r.getBit()) {
            // The bits are 1 for a move, 2 and 4 for the two fill sides, and 8 for the line. All
            // zero ends the shape. The bit for new styles is not handled, as this shape has one
            // set.
            uint32_t flags = r.getBits(5);
            if (flags == 0)
                break;
            if (flags & 1) {
                int n = static_cast<int>(r.getBits(5));
                // A move sets the pen from the shape's origin, so the values are assigned, not
                // added.
                x = r.getSignedBits(n);
                y = r.getSignedBits(n);
                points.push_back({x, y});
            }
            if (flags & 2) {
                EXPECT_EQ(r.getBits(fillBits), 1u);
            }
            // The value is not checked, but its bits must be consumed or the fields after it would
            // be read from the wrong place.
            if (flags & 4)
                r.getBits(fillBits);
            if (flags & 8) {
                EXPECT_EQ(r.getBits(lineBits), 1u);
            }
            continue;
        }
        bool straight = r.getBit();
        // The width of the deltas is stored less two, so a field of 0 means 2 bits.
        int n = static_cast<int>(r.getBits(4)) + 2;
        if (straight) {
            // A set bit means that both deltas follow. Otherwise one more bit selects a vertical
            // or a horizontal edge, which stores a single delta.
            if (r.getBit()) {
                x += r.getSignedBits(n);
                y += r.getSignedBits(n);
            } else if (r.getBit()) {
                y += r.getSignedBits(n);
            } else {
                x += r.getSignedBits(n);
            }
        } else {
            // The control point is relative to the pen: 2000 - 1000 = 1000 and 1000 + 600 = 1600,
            // the 50,80 of the path in twips.
            x += r.getSignedBits(n);
            y += r.getSignedBits(n);
            EXPECT_EQ(x, 1000);
            EXPECT_EQ(y, 1600);
            // The end point is relative to the control point, not to the curve's start, so x and y
            // simply go on from there.
            x += r.getSignedBits(n);
            y += r.getSignedBits(n);
            ++curves;
        }
        points.push_back({x, y});
    }
    EXPECT_FALSE(r.error);
    EXPECT_EQ(curves, 1);
    // The control point is not listed. The last pair is the edge that Z draws back to the start.
    EXPECT_EQ(points, (std::vector<std::pair<int32_t, int32_t>>{{0, 0}, {2000, 0}, {2000, 1000}, {0, 1000}, {0, 0}}));
}

TEST(MoviecRoundTrip, PlacementFields) {
    std::vector<uint8_t> swf = compileDescription(
        "movie version=10\n"
        "shape Dot\n"
        "  fill f solid #00ff00\n"
        "  path fill=f \"M 0 0 H 10 V 10 H 0 Z\"\n"
        "end\n"
        "place Dot depth=3 name=dot x=10 y=20 scale=2 alpha=0.5 blend=multiply filter=blur(x=4,y=2,quality=3) "
        "filter=glow(color=#ff000080,strength=1.5,inner)\n"
        "move depth=3 ratio=100\n"
        "remove depth=3\n");
    std::vector<TagRecord> tags = walkTags(swf, test::readMovieHeader(swf).firstTag);
    // The filters and the blend mode need PlaceObject3; the plain move further down is a
    // PlaceObject2.
    const TagRecord* place = findTag(tags, kTagPlaceObject3);
    ASSERT_NE(place, nullptr);
    RecordReader rr(swf, *place);
    SwfReader& r = rr.reader;
    uint32_t flags = r.readU8();
    // PlaceObject3 has a second flag byte, and the reader's constants expect it in bits 8 to 15.
    // The fields below follow in the format's fixed order, so each read depends on the one before.
    flags |= r.readU8() << 8;
    EXPECT_EQ(flags, kPlaceHasCharacter | kPlaceHasMatrix | kPlaceHasColorTransform | kPlaceHasName |
                         kPlaceHasFilterList | kPlaceHasBlendMode);
    // The depth comes first, then the character id.
    EXPECT_EQ(r.readU16(), 3u);
    EXPECT_EQ(r.readU16(), 1u);
    SMATRIX m;
    r.readMatrixInTag(m);
    // Scale is 16.16 fixed point, so 2 is 0x20000, while the translation is in twips: 10 and 20
    // pixels are 200 and 400.
    SMATRIX expected = {0x20000, 0, 0, 0x20000, 200, 400, kMatrixFixed};
    EXPECT_EQ(test::matrixWords(m), test::matrixWords(expected));
    SCXFORM cx;
    r.readColorTransformInTag(cx, Alpha::With);
    EXPECT_EQ(cx.flags, SCXFORM::kMultipliers);
    // Alpha 0.5 is 128 in 8.8; the color multipliers are written as 256, which changes nothing.
    EXPECT_EQ(cx.alphaMultiplier, 128);
    EXPECT_EQ(cx.redMultiplier, 256);
    EXPECT_STREQ(r.readString(), "dot");
    EXPECT_EQ(r.readU8(), 2u);  // two filters
    EXPECT_EQ(r.readU8(), 1u);  // blur
    // The blur sizes are 16.16 fixed point.
    EXPECT_EQ(r.readU32(), 4u << 16);
    EXPECT_EQ(r.readU32(), 2u << 16);
    // The pass count sits in the upper five bits, so quality 3 reads as 24.
    EXPECT_EQ(r.readU8(), 3u << 3);
    EXPECT_EQ(r.readU8(), 2u);  // glow
    // The description gives the color as RGBA and the reader returns ARGB, so 80 moves from the
    // end to the front.
    EXPECT_EQ(r.readColor(Alpha::With), 0x80ff0000u);
    // These are the glow's two blur sizes of four bytes each, which the description leaves at
    // their defaults.
    r.skipBytes(8);
    EXPECT_EQ(r.readU16(), 0x180u);  // strength 1.5 in 8.8
    // 0x80 is the inner flag, 0x20 composites the source, and the low five bits hold the pass
    // count, 1 when no quality is given.
    EXPECT_EQ(r.readU8(), 0x80u | 0x20u | 1u);
    EXPECT_EQ(r.readU8(), 3u);  // multiply
    // Ending exactly at the record's end shows that no field was left unread.
    EXPECT_EQ(r.position, place->bodyStart + place->length);
    EXPECT_FALSE(r.error);

    const TagRecord* move = findTag(tags, kTagPlaceObject2);
    ASSERT_NE(move, nullptr);
    RecordReader mr(swf, *move);
    // A move has no character flag: it changes what already stands at the depth, and sends just
    // the field that was given.
    EXPECT_EQ(mr.reader.readU8(), kPlaceMove | kPlaceHasRatio);
    EXPECT_EQ(mr.reader.readU16(), 3u);
    EXPECT_EQ(mr.reader.readU16(), 100u);
    const TagRecord* remove = findTag(tags, kTagRemoveObject2);
    ASSERT_NE(remove, nullptr);
    // The body is the two-byte depth and nothing else.
    EXPECT_EQ(remove->length, 2);
}

TEST(MoviecRoundTrip, SpritesLabelsAndScenes) {
    std::vector<uint8_t> swf = compileDescription(
        "movie version=10\n"
        "shape S\n  fill f solid #000000\n  path fill=f \"M 0 0 H 1 V 1 Z\"\nend\n"
        "sprite Walk\n"
        "  frame label=left\n"
        "    place S depth=1\n"
        "  frame label=right count=3\n"
        "    move depth=1 x=5\n"
        "end\n"
        "frame label=intro scene=Opening\n"
        "  place Walk depth=1\n"
        "frame count=2\n"
        "frame label=outro scene=Closing\n");
    test::MovieHeader h = test::readMovieHeader(swf);
    // 1 + 2 + 1 frames; those of the sprite are not counted.
    EXPECT_EQ(h.frameCount, 4u);
    std::vector<TagRecord> tags = walkTags(swf, h.firstTag);
    const TagRecord* sprite = findTag(tags, kTagDefineSprite);
    ASSERT_NE(sprite, nullptr);
    RecordReader sr(swf, *sprite);
    // The shape took id 1, and ids follow the order of the definitions.
    EXPECT_EQ(sr.reader.readU16(), 2u);
    // One frame plus a frame with count=3 makes 4.
    EXPECT_EQ(sr.reader.readU16(), 4u);
    // The sprite holds a record stream of its own after its id and frame count. The end is passed
    // so that the walk cannot run on into the main timeline.
    std::vector<TagRecord> inner = walkTags(swf, sr.reader.position, sprite->bodyStart + sprite->length);
    // The move stands in the first of the three repeated frames; the other two are bare
    // ShowFrames.
    EXPECT_EQ(codesOf(inner), (std::vector<int>{kTagFrameLabel, kTagPlaceObject2, kTagShowFrame, kTagFrameLabel,
                                                kTagPlaceObject2, kTagShowFrame, kTagShowFrame, kTagShowFrame,
                                                kTagEnd}));
    const TagRecord* scenes = findTag(tags, kTagDefineSceneAndFrameLabelData);
    ASSERT_NE(scenes, nullptr);
    RecordReader scr(swf, *scenes);
    SwfReader& r = scr.reader;
    // Two scenes with their first frames come first, counted from zero: Opening at 0 and Closing
    // at 1 + 2 = 3.
    EXPECT_EQ(r.readEncodedU32(), 2u);
    EXPECT_EQ(r.readEncodedU32(), 0u);
    EXPECT_STREQ(r.readString(), "Opening");
    EXPECT_EQ(r.readEncodedU32(), 3u);
    EXPECT_STREQ(r.readString(), "Closing");
    // The labels follow in the same form, a count and then a frame number with each name.
    EXPECT_EQ(r.readEncodedU32(), 2u);
    EXPECT_EQ(r.readEncodedU32(), 0u);
    EXPECT_STREQ(r.readString(), "intro");
    EXPECT_EQ(r.readEncodedU32(), 3u);
    EXPECT_STREQ(r.readString(), "outro");
    EXPECT_FALSE(r.error);
    // The main timeline has FrameLabel records too.
    EXPECT_NE(findTag(tags, kTagFrameLabel, 1), nullptr);
}

TEST(MoviecRoundTrip, ScriptReferenceAndSymbolClasses) {
    ScratchFolder scratch;
    std::string abcPath = scratch.file("app.abc");
    {
        // The stream has a block of its own so that it is closed, and its bytes are in the file,
        // before the compiler reads it.
        std::ofstream out(abcPath, std::ios::binary);
        out << "not really ABC, but any bytes have a digest";
    }
    moviec::CompileOptions options;
    options.abcPath = abcPath;
    std::vector<uint8_t> swf = compileDescription(
        "movie version=10 class=Main\n"
        "sprite Ball class=game.Ball base=zarvel.display.MovieClip\n  frame\nend\n"
        "frame\n"
        "frame\n",
        options);
    std::vector<TagRecord> tags = walkTags(swf, test::readMovieHeader(swf).firstTag);
    // The script and the class names come after the sprite they refer to and before the first
    // ShowFrame.
    EXPECT_EQ(codesOf(tags), (std::vector<int>{kTagFileAttributes, kTagDefineSceneAndFrameLabelData,
                                               kTagDefineSprite, kTagDoAbc, kTagSymbolClass, kTagShowFrame,
                                               kTagShowFrame, kTagEnd}));
    const TagRecord* abc = findTag(tags, kTagDoAbc);
    RecordReader ar(swf, *abc);
    EXPECT_EQ(ar.reader.readU32(), 0u);  // not lazy
    EXPECT_STREQ(ar.reader.readString(), "");
    // What remains after the flags and the empty name is a reference to the script, not the script
    // itself: four zero bytes and the 20 bytes of a SHA-1 digest.
    std::vector<uint8_t> body(swf.begin() + ar.reader.position, swf.begin() + abc->bodyStart + abc->length);
    ASSERT_EQ(body.size(), 24u);
    bool ok = false;
    std::vector<uint8_t> digest = test::runPython(
        "import sys, hashlib\nsys.stdout.buffer.write(hashlib.sha1(open('" + abcPath + "', 'rb').read()).digest())\n",
        {}, &ok);
    ASSERT_TRUE(ok);
    std::vector<uint8_t> expected(4, 0);
    expected.insert(expected.end(), digest.begin(), digest.end());
    EXPECT_EQ(body, expected);
    const TagRecord* symbols = findTag(tags, kTagSymbolClass);
    RecordReader sr(swf, *symbols);
    EXPECT_EQ(sr.reader.readU16(), 2u);
    // Id 0 stands for the main timeline, so the movie's own class is bound there; the sprite
    // follows with its id 1.
    EXPECT_EQ(sr.reader.readU16(), 0u);
    EXPECT_STREQ(sr.reader.readString(), "Main");
    EXPECT_EQ(sr.reader.readU16(), 1u);
    EXPECT_STREQ(sr.reader.readString(), "game.Ball");
}

// The movie compiled three ways: the compressed bodies, decompressed by
// python's zlib and lzma modules and by xz, equal the uncompressed body.
TEST(MoviecRoundTrip, CompressedMoviesDecompressWithIndependentTools) {
    std::string description =
        "movie version=13\n"
        "shape Big\n  fill f solid #123456\n"
        "  path fill=f \"M 0 0 L 300 0 L 300 300 L 0 300 Z M 10 10 L 290 10 L 290 290 Z\"\nend\n"
        "place Big depth=1\n";
    // Forty moves with changing positions and angles add many similar but unequal records to the
    // body.
    for (int i = 0; i < 40; ++i)
        description += "frame\n  move depth=1 x=" + std::to_string(i) + " rotate=" + std::to_string(i * 3) + "\n";
    moviec::CompileOptions plainOptions;
    std::vector<uint8_t> plain = compileDescription(description, plainOptions);
    // The first eight bytes stay uncompressed in all forms, so the comparison starts after them.
    std::vector<uint8_t> plainBody(plain.begin() + 8, plain.end());
    moviec::CompileOptions zlibOptions;
    zlibOptions.compression = "zlib";
    std::vector<uint8_t> cws = compileDescription(description, zlibOptions);
    EXPECT_EQ(std::string(cws.begin(), cws.begin() + 3), "CWS");
    // Version and length are the same as in the plain movie, because the length field gives the
    // uncompressed size. The signature alone differs.
    EXPECT_TRUE(std::equal(cws.begin() + 3, cws.begin() + 8, plain.begin() + 3));
    bool ok = false;
    std::vector<uint8_t> inflated = test::runPython(
        "import sys, zlib\nd = sys.stdin.buffer.read()\nsys.stdout.buffer.write(zlib.decompress(d[8:]))\n", cws, &ok);
    ASSERT_TRUE(ok);
    EXPECT_EQ(inflated, plainBody);

    moviec::CompileOptions lzmaOptions;
    lzmaOptions.compression = "lzma";
    std::vector<uint8_t> zws = compileDescription(description, lzmaOptions);
    EXPECT_EQ(std::string(zws.begin(), zws.begin() + 3), "ZWS");
    // The body as a .lzma file: the property bytes, the uncompressed size
    // (the file length less the 8 header bytes) and the raw stream.
    std::string toAlone =
        "import sys, struct\nd = sys.stdin.buffer.read()\n"
        "n = struct.unpack('<I', d[4:8])[0] - 8\ncompressed = struct.unpack('<I', d[8:12])[0]\n"
        "assert len(d) == 17 + compressed\n"
        "sys.stdout.buffer.write(d[12:17] + struct.pack('<Q', n) + d[17:])\n";
    // The script also asserts that the file is 17 + compressed bytes long: 8 of header, 4 for the
    // compressed length and 5 of properties.
    std::vector<uint8_t> alone = test::runPython(toAlone, zws, &ok);
    ASSERT_TRUE(ok);
    std::vector<uint8_t> viaPython = test::runPython(
        "import sys, lzma\nsys.stdout.buffer.write(lzma.decompress(sys.stdin.buffer.read(), format=lzma.FORMAT_ALONE))\n",
        alone, &ok);
    ASSERT_TRUE(ok);
    EXPECT_EQ(viaPython, plainBody);
    std::vector<uint8_t> viaXz;
    // A second decoder reads the same bytes, so the result does not rest on python's module alone.
    ASSERT_EQ(test::runCommand("xz --format=lzma -dc", alone, viaXz), 0);
    EXPECT_EQ(viaXz, plainBody);
}

TEST(MoviecRoundTrip, PngBecomesPremultipliedArgb) {
    ScratchFolder scratch;
    std::string png = scratch.file("p.png");
    std::vector<uint8_t> none;
    // Alpha is 0 in the top left corner and grows along both axes, so premultiplication is tried
    // on a transparent pixel and on many partly covered ones.
    ASSERT_EQ(test::runCommand("ffmpeg -v error -f lavfi -i 'testsrc=size=7x5:rate=1,format=rgba,"
                               "geq=r=r(X\\,Y):g=g(X\\,Y):b=b(X\\,Y):a=40*X+5*Y' -frames:v 1 -y " + png,
                               {}, none),
              0);
    std::vector<uint8_t> rgba;
    ASSERT_EQ(test::runCommand("ffmpeg -v error -i " + png + " -f rawvideo -pix_fmt rgba -", {}, rgba), 0);
    // The size is checked before the loop below uses this buffer as the reference for 35 pixels.
    ASSERT_EQ(rgba.size(), 7u * 5 * 4);
    std::vector<uint8_t> swf = compileDescription("movie version=10\nbitmap Pic file=" + png + "\n");
    std::vector<TagRecord> tags = walkTags(swf, test::readMovieHeader(swf).firstTag);
    const TagRecord* bits = findTag(tags, kTagDefineBitsLossless2);
    ASSERT_NE(bits, nullptr);
    EXPECT_TRUE(bits->longHeader);
    RecordReader rr(swf, *bits);
    EXPECT_EQ(rr.reader.readU16(), 1u);
    // Format 5 holds 32 bits for each pixel.
    EXPECT_EQ(rr.reader.readU8(), 5u);
    EXPECT_EQ(rr.reader.readU16(), 7u);
    EXPECT_EQ(rr.reader.readU16(), 5u);
    std::vector<uint8_t> packed(swf.begin() + rr.reader.position, swf.begin() + bits->bodyStart + bits->length);
    bool ok = false;
    std::vector<uint8_t> argb = test::runPython(
        "import sys, zlib\nsys.stdout.buffer.write(zlib.decompress(sys.stdin.buffer.read()))\n", packed, &ok);
    ASSERT_TRUE(ok);
    // Rows of four-byte pixels need no padding, so both buffers hold 7 * 5 * 4 = 140 bytes.
    ASSERT_EQ(argb.size(), rgba.size());
    for (size_t i = 0; i < rgba.size(); i += 4) {
        uint32_t a = rgba[i + 3];
        // The record puts alpha first, while the reference has it last; the colors are therefore
        // one byte further on in argb than in rgba.
        EXPECT_EQ(argb[i], a);
        for (int k = 0; k < 3; ++k)
            EXPECT_NEAR(argb[i + 1 + static_cast<size_t>(k)], rgba[i + static_cast<size_t>(k)] * a / 255.0, 0.5);
    }
}

TEST(MoviecRoundTrip, SoundsAndStreamBlocks) {
    ScratchFolder scratch;
    std::string mp3 = scratch.file("tone.mp3"), wav = scratch.file("tone.wav");
    std::vector<uint8_t> out;
    // Without the Xing header no frame is spent on information, so the packets counted below are
    // all sound.
    ASSERT_EQ(test::runCommand("ffmpeg -v error -f lavfi -i sine=frequency=440:duration=1:sample_rate=22050 -ac 1 "
                               "-write_xing 0 -y " + mp3,
                               {}, out),
              0);
    ASSERT_EQ(test::runCommand("ffmpeg -v error -f lavfi -i sine=frequency=440:duration=0.5:sample_rate=11025 -ac 2 "
                               "-c:a pcm_s16le -y " + wav,
                               {}, out),
              0);
    std::vector<uint8_t> packets;
    ASSERT_EQ(test::runCommand("ffprobe -v error -count_packets -select_streams a -show_entries stream=nb_read_packets "
                               "-of csv=p=0 " + mp3,
                               {}, packets),
              0);
    // ffprobe counts the MP3 frames independently of the compiler's own parsing.
    uint32_t frames = static_cast<uint32_t>(std::stoul(std::string(packets.begin(), packets.end())));
    std::vector<uint8_t> swf = compileDescription("movie version=10 rate=10\n"
                                                  "sound Tone file=" + mp3 + "\n"
                                                  "sound Pcm file=" + wav + "\n"
                                                  "frame\n  stream Tone\n  sound Pcm loops=2\n"
                                                  "frame\nframe\n");
    std::vector<TagRecord> tags = walkTags(swf, test::readMovieHeader(swf).firstTag);
    bool ok = false;
    const TagRecord* tone = findTag(tags, kTagDefineSound, 0);
    const TagRecord* pcm = findTag(tags, kTagDefineSound, 1);
    ASSERT_TRUE(tone && pcm);
    RecordReader tr(swf, *tone);
    EXPECT_EQ(tr.reader.readU16(), 1u);
    // From the top the bits are 0010 for the format, 10 for the rate, 1 for 16-bit and 0 for mono.
    EXPECT_EQ(tr.reader.readU8(), 0x2Au);  // MP3, 22 kHz, 16-bit, mono
    EXPECT_EQ(tr.reader.readU32(), frames * 576);  // MPEG-2 layer III frames hold 576 samples
    RecordReader pr(swf, *pcm);
    EXPECT_EQ(pr.reader.readU16(), 2u);
    // Here they are 0011, 01, 1 and 1.
    EXPECT_EQ(pr.reader.readU8(), 0x37u);  // uncompressed little-endian, 11 kHz, 16-bit, stereo
    std::vector<uint8_t> wavFrames = test::runPython(
        "import wave\nprint(wave.open('" + wav + "').getnframes(), end='')\n", {}, &ok);
    // The count is in sample frames, so a left and right pair counts once.
    EXPECT_EQ(pr.reader.readU32(), std::stoul(std::string(wavFrames.begin(), wavFrames.end())));
    // Stream blocks: one per frame while the sound lasts, each with the long
    // header; 2205 samples a frame at 10 frames per second.
    const TagRecord* head = findTag(tags, kTagSoundStreamHead2);
    ASSERT_NE(head, nullptr);
    RecordReader hr(swf, *head);
    // The first byte describes playback and leaves the format bits zero; the second describes the
    // stream and equals the sound's own byte.
    EXPECT_EQ(hr.reader.readU8(), 0x0Au);
    EXPECT_EQ(hr.reader.readU8(), 0x2Au);
    // 22050 samples per second over 10 frames per second.
    EXPECT_EQ(hr.reader.readU16(), 2205u);
    int blocks = 0;
    uint32_t samples = 0;
    for (const TagRecord& t : tags) {
        if (t.code != kTagSoundStreamBlock)
            continue;
        EXPECT_TRUE(t.longHeader);
        RecordReader br(swf, t);
        // An MP3 block starts with the number of samples it carries.
        samples += br.reader.readU16();
        ++blocks;
    }
    // The sound lasts ten frames at this rate, but the movie has three, so the timeline ends the
    // stream.
    EXPECT_EQ(blocks, 3);
    EXPECT_GE(samples, 3u * 2205);
    // Blocks carry whole MP3 frames, so the total may run ahead by less than one. Three movie
    // frames need 6615 samples, and 12 * 576 = 6912 is the first multiple that covers them.
    EXPECT_LT(samples, 3u * 2205 + 576);
    const TagRecord* start = findTag(tags, kTagStartSound);
    RecordReader sr(swf, *start);
    // The event sound refers to the second definition, the WAV file.
    EXPECT_EQ(sr.reader.readU16(), 2u);
    SoundInfo info;
    sr.reader.readSoundInfo(&info);
    EXPECT_EQ(info.loopCount, 2);
    EXPECT_FALSE(sr.reader.error);
}

TEST(MoviecRoundTrip, FontGlyphsAndAdvancesMatchFreeType) {
    const char* kFont = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
    std::vector<uint8_t> swf = compileDescription(std::string("movie version=10\n") + "font Sans file=" + kFont +
                                                  " name=\"DejaVu Sans\"\n"
                                                  "text Hello\n  run font=Sans size=20 color=#000000 x=0 y=20 \"Hi Ho\"\nend\n");
    std::vector<TagRecord> tags = walkTags(swf, test::readMovieHeader(swf).firstTag);
    const TagRecord* font = findTag(tags, kTagDefineFont3);
    ASSERT_NE(font, nullptr);
    RecordReader fr(swf, *font);
    SwfReader& r = fr.reader;
    EXPECT_EQ(r.readU16(), 1u);
    uint32_t flags = r.readU8();
    EXPECT_EQ(flags & 0x84, 0x84u);  // layout, wide codes
    // The language byte is not checked, but must be read to reach the name.
    r.readU8();
    uint32_t nameLength = r.readU8();
    // The name has a length in front, so the string is built from that length and not up to a zero
    // byte.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(swf.data() + r.position), nameLength), "DejaVu Sans");
    r.skipBytes(static_cast<int32_t>(nameLength));
    uint32_t glyphs = r.readU16();
    // The text has five characters but four different ones, and the font carries just those,
    // sorted by code.
    EXPECT_EQ(glyphs, 4u);  // ' ', 'H', 'i', 'o'
    // The glyph offsets and the offset of the code table are both counted from this position.
    int32_t table = r.position;
    EXPECT_EQ(r.checkGlyphOffsets(glyphs, flags), 1);
    bool wide = flags & 0x08;
    // The code table's offset follows the glyph offsets. With four glyphs it stands 8 bytes in, or
    // 16 when the offsets are wide.
    r.position = table + static_cast<int32_t>(glyphs * (wide ? 4 : 2));
    uint32_t codeTable = wide ? r.readU32() : r.readU16();
    // This jumps over the glyph outlines, which checkGlyphOffsets covers above.
    r.position = table + static_cast<int32_t>(codeTable);
    std::vector<uint32_t> codes;
    for (uint32_t i = 0; i < glyphs; ++i)
        codes.push_back(r.readU16());
    EXPECT_EQ(codes, (std::vector<uint32_t>{' ', 'H', 'i', 'o'}));
    // These three values are not compared, but the advances start right behind them.
    r.readU16();  // ascent
    r.readU16();  // descent
    r.readS16();  // leading
    FT_Library library;
    ASSERT_EQ(FT_Init_FreeType(&library), 0);
    FT_Face face;
    ASSERT_EQ(FT_New_Face(library, kFont, 0, &face), 0);
    // At 1024 pixels to the em, FreeType measures on the same grid that the font's units are based
    // on.
    FT_Set_Pixel_Sizes(face, 0, 1024);
    for (uint32_t code : codes) {
        int32_t advance = r.readS16();
        // Hinting would fit the glyphs to whole pixels, so it is turned off for the comparison.
        ASSERT_EQ(FT_Load_Char(face, code, FT_LOAD_NO_HINTING), 0);
        // linearHoriAdvance is 16.16 pixels, and DefineFont3 uses 20 units for each of the 1024
        // steps. Half an em is 512 pixels, so 10240 is expected.
        double expected = face->glyph->linearHoriAdvance / 65536.0 * 20;
        EXPECT_NEAR(advance, expected, 1.0) << "U+" << code;
    }
    // The face must go first, since it belongs to the library.
    FT_Done_Face(face);
    FT_Done_FreeType(library);
    EXPECT_FALSE(r.error);
    // The static text uses the glyphs by index: H, i, space, H, o.
    const TagRecord* text = findTag(tags, kTagDefineText);
    ASSERT_NE(text, nullptr);
    RecordReader tr(swf, *text);
    SwfReader& t = tr.reader;
    // The id, the bounds and the matrix are read only to reach the fields behind them; the last
    // two have variable sizes.
    t.readU16();
    SRECT bounds;
    t.readRect(bounds);
    SMATRIX m;
    t.readMatrix(m);
    // These widths apply to the glyph entries below and are stored once for the whole text.
    int glyphBits = static_cast<int>(t.readU8()), advanceBits = static_cast<int>(t.readU8());
    // 0x80 marks a style record, and the low four bits say that font, color, y and x are all
    // present.
    EXPECT_EQ(t.readU8(), 0x8Fu);
    EXPECT_EQ(t.readU16(), 1u);
    t.readColor(Alpha::Without);
    EXPECT_EQ(t.readS16(), 0);
    // The baseline y=20 and the size 20 both become 400 twips.
    EXPECT_EQ(t.readS16(), 400);
    EXPECT_EQ(t.readU16(), 400u);
    EXPECT_EQ(t.readU8(), 5u);
    // The glyph entries are packed bits that start on a byte boundary after the count.
    t.initBits();
    std::vector<uint32_t> indexes;
    for (int i = 0; i < 5; ++i) {
        indexes.push_back(t.getBits(glyphBits));
        // The advance lies between two indexes and has to be consumed, though its value is not
        // compared.
        t.getSignedBits(advanceBits);
    }
    // The indexes refer to the sorted codes above: space 0, H 1, i 2 and o 3.
    EXPECT_EQ(indexes, (std::vector<uint32_t>{1, 2, 0, 1, 3}));
}

}  // namespace
}  // namespace tuvo

namespace tuvo {
namespace {

// add_movie compiled the movie against the script block's ABC at build time.
TEST(MoviecRoundTrip, AddMovieRefersToItsScriptBlock) {
    std::ifstream in(tuvo::test::testDataPath("TUVO_MOVIE_TEST_HELLO_SWF"), std::ios::binary);
    // The parentheses around the first argument keep the line from being parsed as a function
    // declaration.
    std::vector<uint8_t> swf((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // A movie that could not be opened would give an empty vector, so the test stops here before
    // reading a header from it.
    ASSERT_FALSE(swf.empty());
    std::vector<TagRecord> tags = walkTags(swf, test::readMovieHeader(swf).firstTag);
    const TagRecord* abc = findTag(tags, kTagDoAbc);
    ASSERT_NE(abc, nullptr);
    bool ok = false;
    std::vector<uint8_t> digest = test::runPython(
        "import sys, hashlib\nsys.stdout.buffer.write(hashlib.sha1(open('" + tuvo::test::testDataPath("TUVO_MOVIE_TEST_HELLO_ABC") +
            "', 'rb').read()).digest())\n",
        {}, &ok);
    ASSERT_TRUE(ok);
    // The reference starts with four zero bytes, as in the test with the scratch file.
    std::vector<uint8_t> expected(4, 0);
    expected.insert(expected.end(), digest.begin(), digest.end());
    // The 24 bytes are taken from the record's end, so the flags and a name of any length before
    // them need not be read.
    std::vector<uint8_t> body(swf.begin() + abc->bodyStart + abc->length - 24, swf.begin() + abc->bodyStart + abc->length);
    EXPECT_EQ(body, expected);
}

}  // namespace
}  // namespace tuvo
