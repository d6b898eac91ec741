#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "player/codecs/spark/SparkResult.h"

namespace tuvo {

// Bit stream over a caller's buffer, most significant bit of the first byte
// first. Errors are sticky until taken, so a whole picture is walked and its
// error examined once; a failed read returns 0 and leaves the position, a
// failed write writes nothing.
struct SparkBitStream {
    int32_t limit = 0;      // reading: bits in the data; writing: write position in bits
    uint32_t position = 0;  // reading: read position in bits
    uint8_t* data = nullptr;
    int32_t byteLength = 0;
    int32_t capacity = 0;   // writing: bits that may still be written
    SparkResult error = kSparkOk;
};

SparkBitStream* createBitStream();
void destroyBitStream(SparkBitStream* stream);
void bitStreamAttach(SparkBitStream* stream, const uint8_t* data, int32_t byteLength, int32_t bitLimit,
                     uint32_t position);
// The next 32 bits without consuming them; bits past the end read as zero.
// The reads below sit on every coefficient's path, so they are inline: the
// common case is one unaligned eight-byte load, byte-swapped, while the last
// bytes of the buffer go the careful way.
uint32_t peekBits32Tail(const SparkBitStream* stream);
inline uint32_t peekBits32(const SparkBitStream* stream)
{
    uint32_t byte = stream->position >> 3;
    if (static_cast<int64_t>(byte) + 8 <= stream->byteLength) {
        uint64_t word;
        std::memcpy(&word, stream->data + byte, sizeof word);
        word = __builtin_bswap64(word) << (stream->position & 7);
        return static_cast<uint32_t>(word >> 32);
    }
    return peekBits32Tail(stream);
}
inline int remainingBits(const SparkBitStream* stream)
{
    return stream->limit - static_cast<int32_t>(stream->position);
}
inline uint32_t readBits(SparkBitStream* stream, int n)  // 1 <= n <= 32
{
    if (remainingBits(stream) < n) {
        stream->error = kSparkReadPastEnd;
        return 0;
    }
    uint32_t v = n == 32 ? peekBits32(stream) : peekBits32(stream) >> (32 - n);
    stream->position += static_cast<uint32_t>(n);
    return v;
}
inline uint32_t readShortBits(SparkBitStream* stream, int n)  // 1 <= n <= 9
{
    return readBits(stream, n);
}
void writeBits(SparkBitStream* stream, uint32_t value, int n);
void alignBitsToByte(SparkBitStream* stream);
SparkResult takeBitStreamError(SparkBitStream* stream);

// A decoding tree of 256-entry nodes: each node is indexed by the next
// eight bits; an entry holds a symbol and the code length, or a child.
struct VlcTree {
    struct Entry {
        int32_t symbol = 0;
        int32_t length = 0;  // 0: no code
        int32_t child = -1;  // index into nodes, -1 none
    };
    std::vector<Entry> nodes;  // 256 entries per node; node 0 is the root
};

struct VlcCode {
    uint32_t code;
    uint8_t length;
};

// The codes of one table in symbol order from `firstSymbol`.
struct VlcEncodeTable {
    int32_t count = 0;
    int32_t firstSymbol = 0;
    std::vector<uint32_t> codes;
    std::vector<uint16_t> lengths;
};

// Answers 0, or 1 when the codes are inconsistent.
int buildVlcTree(VlcTree& tree, const VlcCode* codes, int count, int firstSymbol);
void buildVlcEncodeTable(VlcEncodeTable& table, const VlcCode* codes, int count, int firstSymbol);
// Stores the symbol in `out` and answers true, or sets error 12 or 4.
inline bool readVlc(const VlcTree& tree, SparkBitStream* stream, int& out)
{
    uint32_t peek = peekBits32(stream);
    const VlcTree::Entry* nodes = tree.nodes.data();
    int node = 0;
    for (int level = 0; level < 4; level++) {
        int index = static_cast<int>((peek >> (24 - 8 * level)) & 0xFF);
        const VlcTree::Entry& e = nodes[static_cast<size_t>(node) * 256 + index];
        if (e.child >= 0) {
            node = e.child;
            continue;
        }
        if (e.length == 0) {
            stream->error = kSparkBadData;
            return false;
        }
        if (e.length > remainingBits(stream)) {
            stream->error = kSparkReadPastEnd;
            return false;
        }
        stream->position += static_cast<uint32_t>(e.length);
        out = e.symbol;
        return true;
    }
    stream->error = kSparkBadData;
    return false;
}
void writeVlc(int symbol, const VlcEncodeTable& table, SparkBitStream* stream);

// The five code tables.
enum SparkTable { kSparkMcbpcIntra, kSparkMcbpcInter, kSparkCbpy, kSparkMvd, kSparkTcoef, kSparkTableCount };
constexpr int kMcbpcIntraStuffing = 8;
constexpr int kMcbpcInterStuffing = 20;
constexpr int kTcoefEscape = 102;
constexpr int kTcoefLastStart = 58;
// Macroblock types: an MCBPC symbol divided by four (the rest is the chroma
// coded-block pattern).
constexpr int kTypeInter = 0;
constexpr int kTypeInterQ = 1;
constexpr int kTypeInter4 = 2;
constexpr int kTypeIntra = 3;
constexpr int kTypeIntraQ = 4;

// Shared decoding trees, counted per decoder. acquire answers the count or
// -1 when the trees could not be built; release answers the new count.
const VlcTree* sparkTrees();
int acquireSorensonTables();
int releaseSorensonTables();
const VlcEncodeTable* sparkEncodeTables();
int acquireSparkEncodeTables();
int releaseSparkEncodeTables();

// Run and level of a TCOEF index (0..101).
void tcoefRunLevel(int index, int& last, int& run, int& level);

// Dequantization and quantization tables, counted. clipTable()[qp*2048 + L]
// for -1024 <= L <= 1023 reconstructs level L; quantTable()[qp*4096 + c]
// for -2048 <= c <= 2047 quantizes coefficient c.
void acquireClipTable();
void releaseClipTable();
const int16_t* clipTable();
void acquireQuantTable();
void releaseQuantTable();
const int16_t* quantTable();

extern const uint8_t kZigzag[64];

struct SparkPictureHeader {
    int32_t temporalReference = 0;
    int32_t width = 0;
    int32_t height = 0;
    int32_t paddedWidth = 0;
    int32_t paddedHeight = 0;
    int32_t pictureType = 0;  // 0 intra, 1 inter, 2 disposable inter
    int32_t deblocking = 0;
    int32_t quantizer = 0;
    int32_t version = 0;
};

// Answers 1 with the version, or 0 when no start code is there.
int readPictureStartCode(SparkBitStream* stream, int& version);
// The fields after the version; answers kSparkOk or kSparkBadData.
SparkResult readPictureHeader(SparkBitStream* stream, SparkPictureHeader& header);
// Writes a version-1 header.
void writePictureHeader(const SparkPictureHeader& header, SparkBitStream* stream);

// Reads one coefficient event after the TCOEF code; answers false on a
// stream error.
bool readTransformCoefficient(SparkBitStream* stream, int version, int& last, int& run, int& level);

// The coefficient codes of up to kTcoefFastBits bits in one flat table,
// indexed by the next kTcoefFastBits bits: length | run << 4 | level << 10 |
// last << 20, or 0 where the code is longer or an escape (or no code).
constexpr int kTcoefFastBits = 12;
constexpr uint32_t packTcoefFast(int length, int last, int run, int level)
{
    return static_cast<uint32_t>(length) | static_cast<uint32_t>(run) << 4 | static_cast<uint32_t>(level) << 10 |
           static_cast<uint32_t>(last) << 20;
}
// Lives with the shared decoding trees (null without them).
const uint32_t* tcoefFastTable();

// readTransformCoefficient with its common case inline: a code in the flat
// table and the sign bit after it, read from one peek. Everything else,
// including every error (and a stream already in error), goes the general
// way from the same position, so the two agree bit for bit.
inline bool readTransformCoefficientFast(const uint32_t* fast, SparkBitStream* stream, int version, int& last,
                                         int& run, int& level)
{
    uint32_t peek = peekBits32(stream);
    uint32_t entry = fast[peek >> (32 - kTcoefFastBits)];
    int length = static_cast<int>(entry & 15);
    if (entry != 0 && length < remainingBits(stream) && stream->error == kSparkOk) {
        last = static_cast<int>(entry >> 20);
        run = static_cast<int>((entry >> 4) & 63);
        int magnitude = static_cast<int>((entry >> 10) & 255);
        level = (peek >> (31 - length)) & 1 ? -magnitude : magnitude;
        stream->position += static_cast<uint32_t>(length + 1);
        return true;
    }
    return readTransformCoefficient(stream, version, last, run, level);
}

struct CoefficientEvent {
    int32_t last;
    int32_t run;
    int32_t level;
};
void writeTransformCoefficient(const CoefficientEvent& event, SparkBitStream* stream);
// Events for the nonzero levels (raster order input) in zigzag order from
// firstIndex; answers the count.
int runLengthCoefficients(int firstIndex, const int16_t* levels, CoefficientEvent* events);

}  // namespace tuvo
