#include "player/image/jpegxr/JxrBitWriter.h"
#include "player/image/jpegxr/JxrCodec.h"
#include "player/image/jpegxr/JxrContainer.h"
#include "player/image/jpegxr/tests/JxrOracle.h"
#include "tools/tests/TestData.h"

#include <gtest/gtest.h>

#include <malloc.h>

#include <random>

namespace tuvo {
namespace {

using jxrtest::Image;

TEST(JxrCodec, ContextInErrorIgnoresEverything)
{
    JxrCodec* codec = JxrCodec::create();
    codec->setTileColumnCount(0);
    EXPECT_EQ(codec->errorCode(), kJxrUnsupported);
    codec->setTileColumnCount(2);
    EXPECT_EQ(codec->tileColumnCount(), 0u);
    EXPECT_EQ(codec->width(), 0u);
    const uint8_t data[4] = {1, 2, 3, 4};
    EXPECT_EQ(codec->decode(data, 4, 0), kJxrUnsupported);
    JxrCodec::destroy(codec);
}

TEST(JxrCodec, SettersRefuseValuesOutsideTheStandard)
{
    struct Case {
        const char* what;
        void (*set)(JxrCodec*);
    } cases[] = {
        {"4097 tile columns", [](JxrCodec* c) { c->setTileColumnCount(4097); }},
        {"overlap mode 3", [](JxrCodec* c) { c->setOverlapMode(3); }},
        {"bands present 4", [](JxrCodec* c) { c->setBandsPresent(4); }},
        {"bit depth 5", [](JxrCodec* c) { c->setOutputBitDepth(5); }},
        {"bit depth 12", [](JxrCodec* c) { c->setOutputBitDepth(12); }},
        {"trim 16", [](JxrCodec* c) { c->setTrimFlexBits(16); }},
        {"frequency mode 2", [](JxrCodec* c) { c->setFrequencyMode(2); }},
        {"external format 9", [](JxrCodec* c) { c->setExternalColorFormat(9); }},
    };
    for (const Case& c : cases) {
        JxrCodec* codec = JxrCodec::create();
        c.set(codec);
        EXPECT_EQ(codec->errorCode(), kJxrUnsupported) << c.what;
        JxrCodec::destroy(codec);
    }
    JxrCodec* codec = JxrCodec::create();
    codec->setTileColumnCount(2);
    EXPECT_TRUE(codec->isTiled());
    codec->setOverlapMode(2);
    codec->setBandsPresent(3);
    EXPECT_EQ(codec->errorCode(), 0);
    JxrCodec::destroy(codec);
}

TEST(JxrCodec, EncodingContextSizesAndTiles)
{
    JxrMargins margins = {};
    JxrCodec* codec = JxrCodec::createForEncoding(100, 50, &margins);
    ASSERT_NE(codec, nullptr);
    EXPECT_EQ(codec->codedWidth(), 112u);
    EXPECT_EQ(codec->codedHeight(), 64u);
    EXPECT_EQ(margins.top, 0);
    EXPECT_EQ(margins.left, 0);
    EXPECT_EQ(margins.bottom, 14);
    EXPECT_EQ(margins.right, 12);
    JxrCodec::destroy(codec);

    JxrMargins bad = {1, 3, 0, 0, 0};
    EXPECT_EQ(JxrCodec::createForEncoding(100, 50, &bad), nullptr);
    EXPECT_EQ(JxrCodec::createForEncoding(0, 50, &margins), nullptr);

    JxrMargins none = {};
    codec = JxrCodec::createForEncoding(160, 16, &none);
    codec->setTileColumnCount(3);
    uint32_t widths[6] = {};
    codec->setTileColumnWidths(widths);
    EXPECT_EQ(widths[0], 3u);
    EXPECT_EQ(widths[1], 3u);
    EXPECT_EQ(widths[2], 4u);
    EXPECT_EQ(widths[3], 0u);
    EXPECT_EQ(widths[4], 3u);
    EXPECT_EQ(widths[5], 6u);
    EXPECT_EQ(codec->tileColumnWidth(3), 4u);
    EXPECT_EQ(codec->tileColumnWidth(4), 0u);
    JxrCodec::destroy(codec);
}

TEST(JxrCodec, ProfileAndLevelChecks)
{
    JxrMargins none = {};
    JxrCodec* codec = JxrCodec::createForEncoding(64, 64, &none);
    codec->setInternalColorFormat(4, 4);
    codec->setProfile(44);
    EXPECT_EQ(codec->checkProfile(JxrDeclaredMatch::Exact), kJxrUnsupported);
    JxrCodec::destroy(codec);

    codec = JxrCodec::createForEncoding(64, 64, &none);
    codec->setInternalColorFormat(3, 3);
    codec->setExternalColorFormat(7);
    codec->setOutputBitDepth(1);
    codec->setProfile(70);
    EXPECT_EQ(codec->checkProfile(JxrDeclaredMatch::Nearest), 0);
    codec->setLevel(5);
    EXPECT_EQ(codec->checkLevel(JxrDeclaredMatch::Nearest), 0);
    codec->setLevel(3);
    EXPECT_EQ(codec->checkLevel(JxrDeclaredMatch::Nearest), kJxrUnsupported);
    JxrCodec::destroy(codec);

    // Level 4 allows at most 1024 pixels a side.
    codec = JxrCodec::createForEncoding(1040, 16, &none);
    codec->setInternalColorFormat(0, 1);
    codec->setOutputBitDepth(1);
    codec->setLevel(5);
    EXPECT_EQ(codec->checkLevel(JxrDeclaredMatch::Nearest), kJxrUnsupported);
    JxrCodec::destroy(codec);
}

// White noise: every band busy.
Image grayNoise(uint32_t width, uint32_t height, uint32_t seed)
{
    Image image = jxrtest::blankImage(width, height, 1, 255);
    std::mt19937 random(seed);
    for (uint32_t& v : image.samples)
        v = random() % 256;
    return image;
}

// The codestream inside a file our encoder wrote (its offset is fixed).
std::vector<uint8_t> codestreamOf(const std::vector<uint8_t>& file)
{
    return std::vector<uint8_t>(file.begin() + 90, file.end() - (file.size() % 2 ? 1 : 2));
}

int32_t decodeCodestream(const std::vector<uint8_t>& data, size_t length)
{
    JxrCodec* codec = JxrCodec::create();
    int32_t result = codec->decode(data.data(), static_cast<int32_t>(length), 0);
    EXPECT_EQ(result, codec->errorCode());
    JxrCodec::destroy(codec);
    return result;
}

TEST(JxrCodec, TruncatedCodestreamsAreErrors)
{
    for (bool frequency : {false, true}) {
        std::vector<uint8_t> file;
        jxrtest::EncodeOptions options;
        options.frequency = frequency;
        options.tileColumns = frequency ? 2 : 1;
        ASSERT_EQ(jxrtest::encodeWithCodec(grayNoise(40, 24, 5), options, file), 0);
        std::vector<uint8_t> codestream = codestreamOf(file);
        // The shortest length that decodes is the codestream itself (at most
        // the container's padding byte is spare); every shorter cut is refused.
        ASSERT_EQ(decodeCodestream(codestream, codestream.size()), 0);
        size_t whole = codestream.size();
        while (whole > 1 && decodeCodestream(codestream, whole - 1) == 0)
            whole--;
        ASSERT_GE(whole + 1, codestream.size());
        for (size_t length = 1; length < whole; length++) {
            int32_t result = decodeCodestream(codestream, length);
            EXPECT_TRUE(result == kJxrTruncated || result == kJxrRangeError || result == kJxrUnsupported ||
                        result == kJxrBadSignature)
                << "cut at " << length << " of " << whole << ": " << result;
        }
    }
}

TEST(JxrCodec, CorruptedCodestreamsReportTheirError)
{
    std::vector<uint8_t> file;
    jxrtest::EncodeOptions options;
    ASSERT_EQ(jxrtest::encodeWithCodec(grayNoise(48, 32, 9), options, file), 0);
    std::vector<uint8_t> codestream = codestreamOf(file);
    // Damage past the signature: the format has no checksums, so many
    // damaged streams still decode (to other pixels); the rest end with a
    // syntax, truncation or unsupported-value error, never anything else.
    std::mt19937 random(11);
    int refused = 0;
    for (int round = 0; round < 300; round++) {
        std::vector<uint8_t> damaged = codestream;
        for (int k = 0; k < 3; k++)
            damaged[8 + random() % (damaged.size() - 8)] ^= static_cast<uint8_t>(1 + random() % 255);
        int32_t r = decodeCodestream(damaged, damaged.size());
        EXPECT_TRUE(r == 0 || r == kJxrRangeError || r == kJxrTruncated || r == kJxrUnsupported) << r;
        refused += r != 0;
    }
    EXPECT_GT(refused, 100);
}

TEST(JxrCodec, HeaderValuesOutsideTheStandardAreRefused)
{
    std::vector<uint8_t> file;
    ASSERT_EQ(jxrtest::encodeWithCodec(grayNoise(16, 16, 1), {}, file), 0);
    std::vector<uint8_t> good = codestreamOf(file);
    ASSERT_EQ(decodeCodestream(good, good.size()), 0);
    struct Case {
        const char* what;
        size_t byte;
        uint8_t mask, value;
        int32_t error;
    } cases[] = {
        {"overlap mode 3", 9, 0x03, 0x03, kJxrUnsupported},
        {"bit depth 5", 11, 0x0F, 0x05, kJxrUnsupported},
        {"bit depth 13", 11, 0x0F, 0x0D, kJxrUnsupported},
        {"bands present 4", 16, 0x0F, 0x04, kJxrUnsupported},
        {"internal format 5", 16, 0xE0, 0xA0, kJxrUnsupported},
        {"signature", 0, 0xFF, 'X', kJxrBadSignature},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> bad = good;
        bad[c.byte] = static_cast<uint8_t>((bad[c.byte] & ~c.mask) | c.value);
        EXPECT_EQ(decodeCodestream(bad, bad.size()), c.error) << c.what;
    }
}

TEST(JxrCodec, QuantiserIndexBeyondTheDeclaredSetsIsRefused)
{
    JxrBitWriter w;
    for (char ch : std::string("WMPHOTO"))
        w.putByte(static_cast<uint8_t>(ch));
    w.putByte(0);
    w.putByte(0x11); // reserved, no hard tiling
    w.putByte(0x00); // no tiling, spatial order, no index table, no overlap
    w.putByte(0x80); // short header
    w.putByte(0x01); // luminance, 8 bits
    w.putBits(15, 16);
    w.putBits(15, 16);
    w.putBits(0, 3);  // luminance only
    w.putBit(0);      // unscaled
    w.putBits(0, 4);  // all bands
    w.putBit(1);      // DC uniform
    w.putBits(0, 8);
    w.putBits(0, 2);  // lowpass per tile
    w.putBit(0);
    w.putBit(1);      // highpass uniform
    w.putBits(0, 8);
    w.flushByte();
    w.putByte(0xFF); // no profile information
    w.putByte(0);
    w.putByte(0);
    w.putByte(1);
    w.putByte(0);
    w.putBit(0);      // lowpass quantisers are not the DC ones
    w.putBits(1, 4);  // two sets
    w.putBits(4, 8);
    w.putBits(8, 8);
    w.putBits(3, 2);  // index "11": the third set of two
    for (int i = 0; i < 8; i++)
        w.putByte(0);
    w.flushByte();
    std::vector<uint8_t> data(w.stream().data(), w.stream().data() + w.stream().length());
    EXPECT_EQ(decodeCodestream(data, data.size()), kJxrUnsupported);
}

// A 16 x 16 luminance codestream of `columns` x `rows` tiles, all but the
// first of no macroblocks, uniform quantisers, with or without an index
// table, followed by `tail` bytes of tile data.
std::vector<uint8_t> manyTiles(uint32_t columns, uint32_t rows, bool indexTable, uint32_t firstSize, size_t tail)
{
    JxrBitWriter w;
    for (char ch : std::string("WMPHOTO"))
        w.putByte(static_cast<uint8_t>(ch));
    w.putByte(0);
    w.putByte(0x11);                      // reserved, no hard tiling, tiled
    w.putByte(0x80 | (indexTable ? 0x04 : 0)); // spatial order, no overlap
    w.putByte(0x80);                      // short header
    w.putByte(0x01);                      // luminance, 8 bits
    w.putBits(15, 16);
    w.putBits(15, 16);
    w.putBits(columns - 1, 12);
    w.putBits(rows - 1, 12);
    for (uint32_t i = 0; i + 2 < columns + rows; i++)
        w.putBits(i == 0 || i == columns - 1 ? firstSize : 0, 8);
    w.putBits(0, 3); // luminance only
    w.putBit(0);     // unscaled
    w.putBits(0, 4); // all bands
    w.putBit(1);     // DC uniform
    w.putBits(0, 8);
    w.putBits(1, 2); // lowpass uniform
    w.putBits(0, 8);
    w.putBits(1, 2); // highpass uniform
    w.putBits(0, 8);
    w.flushByte();
    if (indexTable) {
        w.putByte(0);
        w.putByte(1);
    }
    for (size_t i = 0; i < tail; i++)
        w.putByte(0xFE);
    w.flushByte();
    return std::vector<uint8_t>(w.stream().data(), w.stream().data() + w.stream().length());
}

TEST(JxrCodec, DeclaredTileCountsAllocateNoMoreThanTheDataHolds)
{
    // 1.8 million tiles declared in 8 KB: refused as truncated before an
    // index table or tile records of that count exist.
    for (bool indexTable : {true, false}) {
        std::vector<uint8_t> data = manyTiles(1300, 1400, indexTable, 1, 4096);
        struct mallinfo2 before = mallinfo2();
        JxrCodec* codec = JxrCodec::create();
        EXPECT_EQ(codec->decode(data.data(), static_cast<int32_t>(data.size()), 0), kJxrTruncated) << indexTable;
        // Measured while the codec still owns what it allocated.
        struct mallinfo2 after = mallinfo2();
        EXPECT_LT(after.hblkhd + after.uordblks, before.hblkhd + before.uordblks + (size_t(4) << 20)) << indexTable;
        JxrCodec::destroy(codec);
    }
}

TEST(JxrCodec, FirstTileOfNoMacroblocksIsRefused)
{
    // A first declared size of 0 is no request for an even split.
    std::vector<uint8_t> data = manyTiles(3, 2, true, 0, 64);
    JxrCodec* codec = JxrCodec::create();
    EXPECT_EQ(codec->decode(data.data(), static_cast<int32_t>(data.size()), 1), kJxrUnsupported);
    JxrCodec::destroy(codec);
}

TEST(JxrCodec, HostLimitIsCheckedBeforeAllocation)
{
    std::vector<uint8_t> file;
    ASSERT_EQ(jxrtest::encodeWithCodec(grayNoise(64, 64, 2), {}, file), 0);
    std::vector<uint8_t> codestream = codestreamOf(file);
    JxrCodec* codec = JxrCodec::create();
    codec->setPixelLimit(64 * 63);
    EXPECT_EQ(codec->decode(codestream.data(), static_cast<int32_t>(codestream.size()), 0), kJxrUnsupported);
    JxrCodec::destroy(codec);
    // The header alone still tells the size.
    codec = JxrCodec::create();
    codec->setPixelLimit(16);
    EXPECT_EQ(codec->decode(codestream.data(), static_cast<int32_t>(codestream.size()), 1), 0);
    EXPECT_EQ(codec->width(), 64u);
    EXPECT_FALSE(codec->isTiled());
    JxrCodec::destroy(codec);
}

struct RowCollector {
    int channels = 1; // the samples per pixel the blocks must hold
    std::vector<int32_t> rows;
    std::vector<int32_t> samples;
    int32_t result = 0;
};

void collectRows(JxrCodec* codec, int32_t column, int32_t row, int32_t* block)
{
    auto* c = static_cast<RowCollector*>(codec->hostData());
    if (column == 0)
        c->rows.push_back(row);
    int samples = codec->samplesPerPixel();
    EXPECT_EQ(samples, c->channels);
    c->samples.insert(c->samples.end(), block, block + 256 * samples);
}

RowCollector decodeRows(const std::vector<uint8_t>& codestream, int32_t selectedRow, int channels = 1,
                        size_t length = 0)
{
    RowCollector collector;
    collector.channels = channels;
    JxrCodec* codec = JxrCodec::create();
    codec->setHostData(&collector);
    codec->setOutputCallback(collectRows);
    codec->selectTile(selectedRow);
    collector.result = codec->decode(codestream.data(), static_cast<int32_t>(length ? length : codestream.size()), 0);
    if (!length) {
        EXPECT_EQ(collector.result, 0);
    }
    JxrCodec::destroy(codec);
    return collector;
}

// The codestream without its index table (and its flag); our encoder writes
// one for every tiled image: after the headers its start code, the first
// entry 0 as one byte, then the others.
std::vector<uint8_t> withoutIndexTable(const std::vector<uint8_t>& codestream, uint32_t tiles)
{
    size_t table = 21;
    while (table + 2 < codestream.size() &&
           !(codestream[table] == 0 && codestream[table + 1] == 1 && codestream[table + 2] == 0xFE))
        table++;
    EXPECT_LT(table, 40u);
    EXPECT_EQ(codestream[9] & 0x04, 0x04);
    size_t end = table + 2;
    for (uint32_t i = 0; i < tiles && end < codestream.size(); i++) {
        uint8_t first = codestream[end];
        end += first <= 250 ? 2 : first == 251 ? 5 : first == 252 ? 9 : 1;
    }
    std::vector<uint8_t> plain = codestream;
    plain[9] &= static_cast<uint8_t>(~0x04);
    plain.erase(plain.begin() + static_cast<long>(table), plain.begin() + static_cast<long>(end));
    return plain;
}

TEST(JxrCodec, DamagedIndexTablesReportTheirError)
{
    for (bool frequency : {false, true}) {
        std::vector<uint8_t> file;
        jxrtest::EncodeOptions options;
        options.frequency = frequency;
        options.tileRows = 2;
        ASSERT_EQ(jxrtest::encodeWithCodec(grayNoise(32, 32, 5), options, file), 0);
        std::vector<uint8_t> codestream = codestreamOf(file);
        ASSERT_EQ(decodeCodestream(codestream, codestream.size()), 0);
        // The table's start code 0x00 0x01 (our first entry is 0xFE).
        size_t table = 21;
        while (table + 2 < codestream.size() &&
               !(codestream[table] == 0 && codestream[table + 1] == 1 && codestream[table + 2] == 0xFE))
            table++;
        std::vector<uint8_t> damaged = codestream;
        damaged[table + 1] = 2;
        EXPECT_EQ(decodeCodestream(damaged, damaged.size()), kJxrRangeError) << "frequency " << frequency;
        // The frequency order finds its band packets only through the table.
        std::vector<uint8_t> plain = withoutIndexTable(codestream, frequency ? 8 : 2);
        EXPECT_EQ(decodeCodestream(plain, plain.size()), frequency ? kJxrRangeError : 0);
    }
}

TEST(JxrCodec, SelectedTileRowDeliversOnlyItsRows)
{
    for (bool frequency : {false, true}) {
        std::vector<uint8_t> file;
        jxrtest::EncodeOptions options;
        options.frequency = frequency;
        options.tileRows = 3;
        ASSERT_EQ(jxrtest::encodeWithCodec(grayNoise(32, 48, 4), options, file), 0);
        std::vector<uint8_t> codestream = codestreamOf(file);
        RowCollector all = decodeRows(codestream, -1);
        RowCollector second = decodeRows(codestream, 1);
        ASSERT_EQ(all.rows, (std::vector<int32_t>{0, 1, 2}));
        ASSERT_EQ(second.rows, std::vector<int32_t>{1});
        EXPECT_TRUE(std::equal(second.samples.begin(), second.samples.end(), all.samples.begin() + 2 * 256));
    }
}

TEST(JxrCodec, SelectedTileRowWithoutIndexTableReadsTheRowsBefore)
{
    // Tile rows in spatial order without an index table: the bytes of the
    // rows before the selected one must be read, not taken as its own.
    std::vector<uint8_t> file;
    jxrtest::EncodeOptions options;
    options.tileRows = 3;
    ASSERT_EQ(jxrtest::encodeWithCodec(grayNoise(16, 48, 6), options, file), 0);
    std::vector<uint8_t> codestream = codestreamOf(file);
    std::vector<uint8_t> plain = withoutIndexTable(codestream, 3);
    RowCollector all = decodeRows(codestream, -1);
    RowCollector third = decodeRows(plain, 2);
    ASSERT_EQ(third.rows, std::vector<int32_t>{2});
    EXPECT_TRUE(std::equal(third.samples.begin(), third.samples.end(), all.samples.begin() + 2 * 256));
}

TEST(JxrCodec, SelectedTileRowFiltersLikeTheWholeImage)
{
    // Soft tiles: the overlap filters and the chroma upsampling cross the
    // seams between tile rows. A selected tile row's pixels are those of
    // the whole image, with and without an index table, whichever row.
    struct Case {
        int internalFormat, channels, overlap, tileColumns;
    };
    for (Case c : {Case{0, 1, 1, 1}, Case{0, 1, 2, 2}, Case{1, 3, 2, 1}, Case{1, 3, 0, 2}, Case{1, 3, 1, 2},
                   Case{2, 3, 1, 1}, Case{3, 3, 2, 2}}) {
        jxrtest::EncodeOptions options;
        options.internalFormat = c.internalFormat;
        options.overlap = c.overlap;
        options.quantizer = 6;
        options.tileColumns = c.tileColumns;
        options.tileRows = 3;
        options.hardTiling = false;
        std::vector<uint8_t> file;
        // Six macroblock rows: tile rows of 2, 2 and 2.
        ASSERT_EQ(jxrtest::encodeWithCodec(jxrtest::photoImage(64, 96, c.channels, 255, 4), options, file), 0);
        std::vector<uint8_t> codestream = codestreamOf(file);
        RowCollector all = decodeRows(codestream, -1, c.channels);
        ASSERT_EQ(all.rows.size(), 6u);
        size_t rowSize = 4 * 256 * static_cast<size_t>(c.channels);
        for (bool indexTable : {true, false}) {
            std::vector<uint8_t> stream = indexTable ? codestream : withoutIndexTable(codestream, 3 * c.tileColumns);
            for (int32_t tileRow = 0; tileRow < 3; tileRow++) {
                SCOPED_TRACE(testing::Message() << "format " << c.internalFormat << " overlap " << c.overlap
                                                << " columns " << c.tileColumns << " index table " << indexTable
                                                << " tile row " << tileRow);
                RowCollector one = decodeRows(stream, tileRow, c.channels);
                ASSERT_EQ(one.rows, (std::vector<int32_t>{2 * tileRow, 2 * tileRow + 1}));
                ASSERT_EQ(one.samples.size(), 2 * rowSize);
                EXPECT_TRUE(std::equal(one.samples.begin(), one.samples.end(),
                                       all.samples.begin() + 2 * tileRow * static_cast<long>(rowSize)));
            }
        }
    }
}

TEST(JxrCodec, TruncatedCodestreamDeliversOnlyRowsDecodedBeforeTheCut)
{
    // Rows reach the callback as soon as they are finished; a cut stops
    // the decode with its error, and what was delivered is the image's.
    for (int overlap : {0, 2}) {
        jxrtest::EncodeOptions options;
        options.internalFormat = 1;
        options.overlap = overlap;
        std::vector<uint8_t> file;
        ASSERT_EQ(jxrtest::encodeWithCodec(jxrtest::photoImage(48, 128, 3, 255, 6), options, file), 0);
        std::vector<uint8_t> codestream = codestreamOf(file);
        RowCollector all = decodeRows(codestream, -1, 3);
        ASSERT_EQ(all.rows.size(), 8u);
        size_t delivered = 0;
        for (size_t length = codestream.size() / 4; length < codestream.size() * 9 / 10; length += 97) {
            RowCollector cut = decodeRows(codestream, -1, 3, length);
            EXPECT_TRUE(cut.result == kJxrTruncated || cut.result == kJxrUnsupported || cut.result == kJxrRangeError)
                << "cut at " << length << ": " << cut.result;
            ASSERT_LE(cut.samples.size(), all.samples.size());
            EXPECT_TRUE(std::equal(cut.samples.begin(), cut.samples.end(), all.samples.begin())) << "cut at " << length;
            delivered = std::max(delivered, cut.rows.size());
        }
        EXPECT_GT(delivered, 0u);
        EXPECT_LT(delivered, 8u);
    }
}

TEST(JxrCodec, AlphaPlaneErrorsReachTheCaller)
{
    std::vector<uint8_t> file;
    ASSERT_EQ(jxrtest::encodeWithCodec(jxrtest::noiseImage(32, 32, 4, 255, 3), {}, file), 0);
    std::vector<uint8_t> codestream = codestreamOf(file);
    ASSERT_EQ(decodeCodestream(codestream, codestream.size()), 0);
    // The alpha plane's data of the last macroblock comes last.
    EXPECT_EQ(decodeCodestream(codestream, codestream.size() - 3), kJxrTruncated);
}

TEST(JxrCodec, EncodesOnce)
{
    jxrtest::Image image = grayNoise(16, 16, 8);
    JxrContainer* container = JxrContainer::create();
    container->beginWrite();
    container->addImage();
    container->setPixelFormat(48);
    container->setImageSize(16, 16);
    container->writeDirectory();
    JxrMargins margins = {};
    JxrCodec* codec = JxrCodec::createForEncoding(16, 16, &margins);
    codec->setInternalColorFormat(0, 1);
    codec->setOutputBitDepth(1);
    codec->setLossless();
    EXPECT_EQ(codec->encode(container), 0);
    int32_t length = container->fileLength();
    EXPECT_EQ(codec->encode(container), kJxrUnsupported);
    EXPECT_EQ(container->fileLength(), length);
    JxrCodec::destroy(codec);
    JxrContainer::destroy(container);
}

// Subsampled chroma is made from RGB only: every other source delivers its
// chroma at full resolution, which does not fit a subsampled channel.
TEST(JxrCodec, CoefficientsThatOverflowDecodeWithoutHarm)
{
    // Found by the fuzzer: dequantised coefficients beyond 32 bits.
    std::vector<uint8_t> file = jxrtest::readFile(tuvo::test::testDataPath("JXR_TEST_DATA") + "/overflowing-coefficients.jxr");
    ASSERT_FALSE(file.empty());
    jxrtest::Image image;
    int32_t containerError = 0;
    int32_t result = jxrtest::decodeWithCodec(file, image, &containerError);
    EXPECT_EQ(containerError, 0);
    EXPECT_LE(result, 0);
}

} // namespace
} // namespace tuvo
