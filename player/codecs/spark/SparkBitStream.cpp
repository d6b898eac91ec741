/*
 * The Sorenson Spark (H.263-style) bit layer: it reads and writes bits, variable-length codes,
 * picture headers and transform coefficients. Reading uses position as its bit cursor and writing
 * appends at limit, while failures collect in the stream's error until someone takes them. One set
 * of code tables feeds both directions, as lookup trees for decoding and flat arrays for encoding.
 * These tables and the two quantiser tables are shared, reference-counted globals, so a user
 * acquires them before coding coefficients and releases them afterwards. On the encoding side,
 * runLengthCoefficients turns a block into events that writeTransformCoefficient then codes.
 */
#include "player/codecs/spark/SparkBitStream.h"

#include <cstdlib>
#include <new>

namespace tuvo {

// Entry i is the raster position (row * 8 + column) of the i-th coefficient in scan order:
// kZigzag[2] is 8, the first coefficient of the second row.
const uint8_t kZigzag[64] = {
    0,  1,  8,  16, 9,  2,  3,  10, 17, 24, 32, 25, 18, 11, 4,  5,  12, 19, 26, 33, 40, 48,
    41, 34, 27, 20, 13, 6,  7,  14, 21, 28, 35, 42, 49, 56, 57, 50, 43, 36, 29, 22, 15, 23,
    30, 37, 44, 51, 58, 59, 52, 45, 38, 31, 39, 46, 53, 60, 61, 54, 47, 55, 62, 63,
};

// --- bit stream -------------------------------------------------------------

SparkBitStream* createBitStream()
{
    return new (std::nothrow) SparkBitStream;
}

void destroyBitStream(SparkBitStream* stream)
{
    delete stream;
}

// The buffer is borrowed, not copied, so it has to outlive its use through the stream. The const
// is cast away because readers and writers share one struct; writeBits stores through this
// pointer, so a stream over read-only data must only be read.
void bitStreamAttach(SparkBitStream* s, const uint8_t* data, int32_t byteLength, int32_t bitLimit, uint32_t position)
{
    s->data = const_cast<uint8_t*>(data);
    s->byteLength = byteLength;
    s->limit = bitLimit;
    s->position = position;
    // Holds back the last 24 bits: with bitLimit 0, a 100-byte buffer accepts 776 bits. A buffer
    // under 3 bytes gives a negative capacity, and writeBits then refuses every nonempty write.
    s->capacity = byteLength * 8 - 24;
    s->error = kSparkOk;
}

// Returns the next 32 bits without moving position, reading bytes beyond the end as zero, so it
// can be used right up to the end of the data.
uint32_t peekBits32Tail(const SparkBitStream* s)
{
    uint32_t byte = s->position >> 3;
    uint64_t window = 0;
    // 32 bits that start inside a byte touch five bytes, hence the 40-bit window. At position 13
    // the window starts at byte 1; the shift by 3 drops the surplus low bits and the cast drops
    // the 5 bits already consumed.
    for (int i = 0; i < 5; i++) {
        window <<= 8;
        if (static_cast<int64_t>(byte) + i < s->byteLength) {
            window |= s->data[byte + i];
        }
    }
    return static_cast<uint32_t>(window >> (8 - (s->position & 7)));
}

// Appends the low n bits of value, highest first. A write that does not fit stores nothing and
// sets the error, but a shorter one after it may still go in, so the output is complete only if
// the error is still clear at the end.
void writeBits(SparkBitStream* s, uint32_t value, int n)
{
    if (n <= 0) {
        return;
    }
    if (s->capacity < n) {
        s->error = kSparkWriteFull;
        return;
    }
    for (int i = n - 1; i >= 0; i--) {
        uint32_t bit = (value >> i) & 1;
        int32_t at = s->limit;
        // Bit 0 of the stream is the top bit of byte 0: limit 10 means byte 1, mask 0x20. Zero
        // bits are cleared explicitly, so the buffer need not be zeroed first.
        uint8_t mask = static_cast<uint8_t>(0x80 >> (at & 7));
        if (bit) {
            s->data[at >> 3] |= mask;
        } else {
            s->data[at >> 3] &= static_cast<uint8_t>(~mask);
        }
        s->limit++;
    }
    s->capacity -= n;
}

void alignBitsToByte(SparkBitStream* s)
{
    // The outer mask turns 8 into 0 when limit is already on a byte boundary; limit 13 gives 3
    // padding bits, limit 16 none.
    int pad = (8 - (s->limit & 7)) & 7;
    writeBits(s, 0, pad);
}

// Reading the error also clears it, so a second call returns kSparkOk unless something failed in
// between.
SparkResult takeBitStreamError(SparkBitStream* s)
{
    SparkResult e = s->error;
    s->error = kSparkOk;
    return e;
}

// --- variable-length codes --------------------------------------------------

int buildVlcTree(VlcTree& tree, const VlcCode* codes, int count, int firstSymbol)
{
    // Node n occupies entries n * 256 to n * 256 + 255 and is indexed by the next 8 bits of the
    // code. An entry is either a finished code, a link to a child node, or unused. Node 0 is the
    // root.
    tree.nodes.assign(256, VlcTree::Entry{});
    for (int i = 0; i < count; i++) {
        int length = codes[i].length;
        if (length == 0) {
            continue;
        }
        uint32_t code = codes[i].code;
        int node = 0;
        int left = length;
        while (left > 8) {
            int index = static_cast<int>((code >> (left - 8)) & 0xFF);
            // A finished code here would be a prefix of the longer one being added, which makes
            // the set undecodable, so the build stops with 1.
            VlcTree::Entry& e = tree.nodes[static_cast<size_t>(node) * 256 + index];
            if (e.length != 0) {
                return 1;
            }
            if (e.child < 0) {
                int child = static_cast<int>(tree.nodes.size() / 256);
                // The link is stored before the resize, and the entry is looked up by index again
                // afterwards, because growing the vector can move its storage and leave e
                // dangling.
                tree.nodes[static_cast<size_t>(node) * 256 + index].child = child;
                tree.nodes.resize(tree.nodes.size() + 256);
            }
            node = tree.nodes[static_cast<size_t>(node) * 256 + index].child;
            left -= 8;
        }
        // The remaining bits select the high end of the index, and every value of the unused low
        // bits gets the same symbol. For code 5 of length 9, the root index is 2, then the last
        // bit 1 fills entries 128 to 255 of the child.
        int top = static_cast<int>(code & ((1u << left) - 1)) << (8 - left);
        for (int j = 0; j < (1 << (8 - left)); j++) {
            VlcTree::Entry& e = tree.nodes[static_cast<size_t>(node) * 256 + top + j];
            if (e.length != 0 || e.child >= 0) {
                return 1;
            }
            e.symbol = firstSymbol + i;
            // The full code length is kept, not just the part within this node, so a reader can
            // advance by it directly.
            e.length = length;
        }
    }
    return 0;
}

void buildVlcEncodeTable(VlcEncodeTable& table, const VlcCode* codes, int count, int firstSymbol)
{
    table.count = count;
    table.firstSymbol = firstSymbol;
    table.codes.resize(count);
    table.lengths.resize(count);
    for (int i = 0; i < count; i++) {
        table.codes[i] = codes[i].code;
        table.lengths[i] = codes[i].length;
    }
}

// A symbol outside the table, or one with length 0, writes nothing and sets the error.
void writeVlc(int symbol, const VlcEncodeTable& table, SparkBitStream* s)
{
    int index = symbol - table.firstSymbol;
    if (index < 0 || index >= table.count || table.lengths[index] == 0) {
        s->error = kSparkSymbolOutsideTable;
        return;
    }
    writeBits(s, table.codes[index], table.lengths[index]);
}

// --- the code tables (ITU-T H.263 tables 7, 8, 13, 14 and 16) -----------------

namespace {

// The index is the symbol: 0 to 3 are CBPC for intra macroblocks, 4 to 7 the same with DQUANT, and
// 8 is stuffing.
const VlcCode kMcbpcIntraCodes[9] = {
    {1, 1}, {1, 3}, {2, 3}, {3, 3}, {1, 4}, {1, 6}, {2, 6}, {3, 6}, {1, 9},
};

// Symbol = type * 4 + CBPC for types 0 (inter), 1 (inter + DQUANT),
// 2 (four vectors), 3 (intra), 4 (intra + DQUANT); 20 is stuffing.
const VlcCode kMcbpcInterCodes[21] = {
    {1, 1}, {3, 4}, {2, 4}, {5, 6},  // inter
    {3, 3}, {7, 7}, {6, 7}, {5, 9},  // inter + DQUANT
    {2, 3}, {5, 7}, {4, 7}, {5, 8},  // four vectors
    {3, 5}, {4, 8}, {3, 8}, {3, 7},  // intra
    {4, 6}, {4, 9}, {3, 9}, {2, 9},  // intra + DQUANT
    {1, 9},                          // stuffing
};

// Indexed by the luma pattern as H.263 defines it for intra macroblocks. For inter macroblocks the
// same code stands for the complement (15 - index), which this table does not apply.
const VlcCode kCbpyCodes[16] = {
    {3, 4}, {5, 5}, {4, 5}, {9, 4}, {3, 5}, {7, 4}, {2, 6}, {11, 4},
    {2, 5}, {3, 6}, {5, 4}, {10, 4}, {4, 4}, {8, 4}, {6, 4}, {3, 2},
};

// Magnitudes 0..32 of a motion vector difference in half pixels; a nonzero
// magnitude is followed by its sign bit (1 negative).
const VlcCode kMvdMagnitudeCodes[33] = {
    {1, 1},   {1, 2},   {1, 3},   {1, 4},   {3, 6},   {5, 7},   {4, 7},   {3, 7},   {11, 9},
    {10, 9},  {9, 9},   {17, 10}, {16, 10}, {15, 10}, {14, 10}, {13, 10}, {12, 10}, {11, 10},
    {10, 10}, {9, 10},  {8, 10},  {7, 10},  {6, 10},  {5, 10},  {4, 10},  {7, 11},  {6, 11},
    {5, 11},  {4, 11},  {3, 11},  {2, 11},  {3, 12},  {2, 12},
};

// Entries 0 to 101 run parallel to kTcoefRun and kTcoefLevel, and the last one is the escape code.
// Entry 12, the bits 110, is run 1, level 1. The sign is not part of the code; it follows as a
// separate bit.
const VlcCode kTcoefCodes[103] = {
    {0x2, 2},   {0xf, 4},   {0x15, 6},  {0x17, 7},  {0x1f, 8},  {0x25, 9},  {0x24, 9},  {0x21, 10},
    {0x20, 10}, {0x7, 11},  {0x6, 11},  {0x20, 11}, {0x6, 3},   {0x14, 6},  {0x1e, 8},  {0xf, 10},
    {0x21, 11}, {0x50, 12}, {0xe, 4},   {0x1d, 8},  {0xe, 10},  {0x51, 12}, {0xd, 5},   {0x23, 9},
    {0xd, 10},  {0xc, 5},   {0x22, 9},  {0x52, 12}, {0xb, 5},   {0xc, 10},  {0x53, 12}, {0x13, 6},
    {0xb, 10},  {0x54, 12}, {0x12, 6},  {0xa, 10},  {0x11, 6},  {0x9, 10},  {0x10, 6},  {0x8, 10},
    {0x16, 7},  {0x55, 12}, {0x15, 7},  {0x14, 7},  {0x1c, 8},  {0x1b, 8},  {0x21, 9},  {0x20, 9},
    {0x1f, 9},  {0x1e, 9},  {0x1d, 9},  {0x1c, 9},  {0x1b, 9},  {0x1a, 9},  {0x22, 11}, {0x23, 11},
    {0x56, 12}, {0x57, 12}, {0x7, 4},   {0x19, 9},  {0x5, 11},  {0xf, 6},   {0x4, 11},  {0xe, 6},
    {0xd, 6},   {0xc, 6},   {0x13, 7},  {0x12, 7},  {0x11, 7},  {0x10, 7},  {0x1a, 8},  {0x19, 8},
    {0x18, 8},  {0x17, 8},  {0x16, 8},  {0x15, 8},  {0x14, 8},  {0x13, 8},  {0x18, 9},  {0x17, 9},
    {0x16, 9},  {0x15, 9},  {0x14, 9},  {0x13, 9},  {0x12, 9},  {0x11, 9},  {0x7, 10},  {0x6, 10},
    {0x5, 10},  {0x4, 10},  {0x24, 11}, {0x25, 11}, {0x26, 11}, {0x27, 11}, {0x58, 12}, {0x59, 12},
    {0x5a, 12}, {0x5b, 12}, {0x5c, 12}, {0x5d, 12}, {0x5e, 12}, {0x5f, 12}, {0x3, 7},
};

// The runs start over at index 58, where the events that end a block begin. The order must stay in
// step with kTcoefCodes and kTcoefLevel.
const int8_t kTcoefRun[102] = {
    0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  1,  1,  1,  1,  1,  1,  2,  2,  2,  2,  3,  3,  3,  4,
    4,  4,  5,  5,  5,  6,  6,  6,  7,  7,  8,  8,  9,  9,  10, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20,
    21, 22, 23, 24, 25, 26, 0,  0,  0,  1,  1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12, 13, 14, 15, 16,
    17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31, 32, 33, 34, 35, 36, 37, 38, 39, 40,
};

const int8_t kTcoefLevel[102] = {
    1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 1, 2, 3, 4, 5, 6, 1, 2, 3, 4, 1, 2, 3, 1, 2, 3, 1, 2, 3, 1, 2, 3,
    1, 2, 1, 2, 1, 2, 1, 2, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 2, 3, 1, 2, 1, 1, 1, 1, 1,
    1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1,
};

// Motion vector differences -32..32 half pixels (32 and -32 are the same
// difference modulo 64; the encoder writes only -32..31).
struct MvdCodes {
    // Index is the difference plus 32. The sign becomes the lowest bit of the code: magnitude 2 is
    // {1, 3}, so +2 becomes {2, 4} and -2 becomes {3, 4}.
    VlcCode codes[65];
    MvdCodes()
    {
        for (int d = -32; d <= 32; d++) {
            int m = d < 0 ? -d : d;
            VlcCode c = kMvdMagnitudeCodes[m];
            if (m != 0) {
                c.code = (c.code << 1) | (d < 0 ? 1 : 0);
                c.length = static_cast<uint8_t>(c.length + 1);
            }
            codes[d + 32] = c;
        }
    }
};

const MvdCodes& mvdCodes()
{
    // Built on the first call and kept until the program ends, so pointers into it stay valid.
    static const MvdCodes codes;
    return codes;
}

struct SharedTables {
    VlcTree trees[kSparkTableCount];
    VlcEncodeTable encode[kSparkTableCount];
    uint32_t tcoefFast[1 << kTcoefFastBits];
};

// Decoder and encoder tables have separate pointers and counts, so releasing one leaves the other
// usable. The counts are plain integers without a lock, so acquire and release calls must not
// overlap between threads.
SharedTables* g_trees = nullptr;
int g_treeCount = 0;
SharedTables* g_encodeTables = nullptr;
int g_encodeCount = 0;
int16_t* g_clipTable = nullptr;
int g_clipCount = 0;
int16_t* g_quantTable = nullptr;
int g_quantCount = 0;

// Builds a complete set for either side; the caller owns it. Returns null when the allocation of
// the set fails or when two codes of a table collide.
SharedTables* buildTables()
{
    SharedTables* t = new (std::nothrow) SharedTables;
    if (!t) {
        return nullptr;
    }
    struct Source {
        const VlcCode* codes;
        int count;
        int first;
    } sources[kSparkTableCount] = {
        {kMcbpcIntraCodes, 9, 0},
        {kMcbpcInterCodes, 21, 0},
        {kCbpyCodes, 16, 0},
        {mvdCodes().codes, 65, -32},
        {kTcoefCodes, 103, 0},
    };
    for (int i = 0; i < kSparkTableCount; i++) {
        if (buildVlcTree(t->trees[i], sources[i].codes, sources[i].count, sources[i].first) != 0) {
            delete t;
            return nullptr;
        }
        buildVlcEncodeTable(t->encode[i], sources[i].codes, sources[i].count, sources[i].first);
    }
    // The encoder never writes the +32 difference (it equals -32).
    t->encode[kSparkMvd].count = 64;
    // Every prefix of kTcoefFastBits bits: the code it begins, when that code
    // is no longer, resolved through the tree with the bits after it zero
    // (a tree entry covers every continuation of its code).
    const std::vector<VlcTree::Entry>& nodes = t->trees[kSparkTcoef].nodes;
    // Each prefix is placed at the top of a 32-bit word, as a peek would deliver it. Two tree
    // levels are enough because no TCOEF code is longer than 12 bits.
    for (uint32_t prefix = 0; prefix < (1u << kTcoefFastBits); prefix++) {
        uint32_t peek = prefix << (32 - kTcoefFastBits);
        const VlcTree::Entry* e = &nodes[peek >> 24];
        if (e->child >= 0) {
            e = &nodes[static_cast<size_t>(e->child) * 256 + ((peek >> 16) & 0xFF)];
        }
        uint32_t entry = 0;
        // The length test matters because the bits after the prefix are invented zeros: a longer
        // code found through them may not be the one in the stream. Such prefixes, unused ones and
        // the escape keep entry 0.
        if (e->child < 0 && e->length != 0 && e->length <= kTcoefFastBits && e->symbol != kTcoefEscape) {
            int last, run, level;
            tcoefRunLevel(e->symbol, last, run, level);
            entry = packTcoefFast(e->length, last, run, level);
        }
        t->tcoefFast[prefix] = entry;
    }
    return t;
}

}  // namespace

// Valid for indexes 0 to 101; the escape has no run or level here. The level is a magnitude, and
// the caller applies the sign.
void tcoefRunLevel(int index, int& last, int& run, int& level)
{
    last = index >= kTcoefLastStart ? 1 : 0;
    run = kTcoefRun[index];
    level = kTcoefLevel[index];
}

const uint32_t* tcoefFastTable()
{
    return g_trees ? g_trees->tcoefFast : nullptr;
}

// Null until acquireSorensonTables has succeeded. The pointer becomes invalid at the last release,
// so it should not be kept beyond the holder's own reference.
const VlcTree* sparkTrees()
{
    return g_trees ? g_trees->trees : nullptr;
}

// Returns the new number of holders, or -1 if the tables could not be built, in which case no
// reference is taken and none must be released.
int acquireSorensonTables()
{
    if (g_treeCount <= 0 || !g_trees) {
        if (!g_trees) {
            g_trees = buildTables();
        }
        if (!g_trees) {
            return -1;
        }
        g_treeCount = 0;
    }
    return ++g_treeCount;
}

// Returns the number of holders left and frees the tables at 0. A release without a holder changes
// nothing.
int releaseSorensonTables()
{
    if (g_treeCount <= 0) {
        return g_treeCount;
    }
    if (--g_treeCount == 0) {
        delete g_trees;
        g_trees = nullptr;
    }
    return g_treeCount;
}

const VlcEncodeTable* sparkEncodeTables()
{
    return g_encodeTables ? g_encodeTables->encode : nullptr;
}

int acquireSparkEncodeTables()
{
    if (!g_encodeTables) {
        g_encodeTables = buildTables();
        if (!g_encodeTables) {
            return -1;
        }
        g_encodeCount = 0;
    }
    return ++g_encodeCount;
}

int releaseSparkEncodeTables()
{
    if (g_encodeCount <= 0) {
        return g_encodeCount;
    }
    if (--g_encodeCount == 0) {
        delete g_encodeTables;
        g_encodeTables = nullptr;
    }
    return g_encodeCount;
}

void acquireClipTable()
{
    if (g_clipCount++ > 0 && g_clipTable) {
        return;
    }
    if (!g_clipTable) {
        // One row of 2048 per quantiser, centred so that a negative level indexes directly:
        // quantiser 4, level -3 is entry 8189. Row 0 stays zero, since the loop starts at 1.
        g_clipTable = new int16_t[32 * 2048]();
        for (int qp = 1; qp < 32; qp++) {
            for (int level = -1024; level < 1024; level++) {
                int v = 0;
                if (level != 0) {
                    // H.263 inverse quantisation: an even quantiser subtracts 1, which makes every
                    // nonzero result odd before clamping. Quantiser 4, level 3 gives 4 * 7 - 1 =
                    // 27, while quantiser 31, level 100 gives 6231 and is clamped to 2047.
                    int magnitude = qp * (2 * std::abs(level) + 1) - ((qp & 1) ? 0 : 1);
                    v = level < 0 ? -magnitude : magnitude;
                    v = v < -2048 ? -2048 : v > 2047 ? 2047 : v;
                }
                g_clipTable[qp * 2048 + level] = static_cast<int16_t>(v);
            }
        }
    }
}

void releaseClipTable()
{
    if (g_clipCount <= 0) {
        return;
    }
    if (--g_clipCount == 0) {
        delete[] g_clipTable;
        g_clipTable = nullptr;
    }
}

const int16_t* clipTable()
{
    return g_clipTable;
}

void acquireQuantTable()
{
    if (g_quantCount++ > 0 && g_quantTable) {
        return;
    }
    if (!g_quantTable) {
        // Rows of 4096 centred on coefficient 0, so coefficients from -2048 to 2047 index
        // directly.
        g_quantTable = new int16_t[32 * 4096]();
        for (int qp = 1; qp < 32; qp++) {
            for (int c = -2048; c < 2048; c++) {
                // Subtracting half the quantiser widens the range that becomes 0. With quantiser
                // 4, magnitudes below 10 give 0, and 27 gives (27 - 2) / 8 = 3, which clipTable
                // turns back into 27.
                int numerator = std::abs(c) - qp / 2;
                int q = numerator > 0 ? numerator / (2 * qp) : 0;
                // Reached only by coefficient -2048 at quantiser 1, where the division gives 1024.
                q = q > 1023 ? 1023 : q;
                int v = c < 0 ? -q : q;
                v = v < -1024 ? -1024 : v;
                g_quantTable[qp * 4096 + c] = static_cast<int16_t>(v);
            }
        }
    }
}

void releaseQuantTable()
{
    if (g_quantCount <= 0) {
        return;
    }
    if (--g_quantCount == 0) {
        delete[] g_quantTable;
        g_quantTable = nullptr;
    }
}

const int16_t* quantTable()
{
    return g_quantTable;
}

// --- picture header -----------------------------------------------------------

int readPictureStartCode(SparkBitStream* s, int& version)
{
    if (remainingBits(s) <= 16) {
        return 0;
    }
    // The start code is 16 zero bits and a one, so the top 17 bits must equal 1. Until it matches,
    // position is left alone and the caller can look elsewhere.
    if ((peekBits32(s) >> 15) != 1) {
        return 0;
    }
    s->position += 17;
    version = static_cast<int>(readBits(s, 5));
    return 1;
}

// Continues where readPictureStartCode stopped. kSparkBadData reports only an unusable size; a
// failed read stays in s->error even when the result is kSparkOk.
SparkResult readPictureHeader(SparkBitStream* s, SparkPictureHeader& h)
{
    h.temporalReference = static_cast<int32_t>(readBits(s, 8));
    int sizeCode = static_cast<int>(readBits(s, 3));
    static const int kSizes[7][2] = {{0, 0}, {0, 0}, {352, 288}, {176, 144}, {128, 96}, {320, 240}, {160, 120}};
    if (sizeCode == 0) {
        h.width = static_cast<int32_t>(readBits(s, 8));
        h.height = static_cast<int32_t>(readBits(s, 8));
    } else if (sizeCode == 1) {
        h.width = static_cast<int32_t>(readBits(s, 16));
        h.height = static_cast<int32_t>(readBits(s, 16));
    } else if (sizeCode == 7) {
        return kSparkBadData;
    } else {
        h.width = kSizes[sizeCode][0];
        h.height = kSizes[sizeCode][1];
    }
    if (h.width == 0 || h.height == 0) {
        return kSparkBadData;
    }
    // Rounds up to whole 16-pixel macroblocks: a height of 120 becomes 128, and 160 stays 160.
    h.paddedWidth = (h.width + 15) & ~15;
    h.paddedHeight = (h.height + 15) & ~15;
    h.pictureType = static_cast<int32_t>(readBits(s, 2));
    h.deblocking = static_cast<int32_t>(readBits(s, 1));
    h.quantizer = static_cast<int32_t>(readBits(s, 5));
    // Optional extra bytes, each announced by a 1 bit, are skipped. The error test keeps a failed
    // read from prolonging the loop.
    while (readBits(s, 1) == 1) {
        readBits(s, 8);
        if (s->error) {
            break;
        }
    }
    return kSparkOk;
}

// Writes the fields in the order in which readPictureStartCode and readPictureHeader take them.
// Width and height must lie in 1 to 65535: the reader refuses 0, and writeBits would cut off
// higher bits.
void writePictureHeader(const SparkPictureHeader& h, SparkBitStream* s)
{
    writeBits(s, 33, 22);  // start code and version 1
    writeBits(s, static_cast<uint32_t>(h.temporalReference) & 0xFF, 8);
    int w = h.width, ht = h.height;
    int code = 0;
    // The fixed sizes are tested first because they need no explicit dimensions: 128 x 96 would
    // also fit the 8-bit form but would cost 16 more bits.
    if (w == 128 && ht == 96) {
        code = 4;
    } else if (w == 160 && ht == 120) {
        code = 6;
    } else if (w == 176 && ht == 144) {
        code = 3;
    } else if (w == 320 && ht == 240) {
        code = 5;
    } else if (w == 352 && ht == 288) {
        code = 2;
    } else if (w < 256 && ht < 256) {
        code = 0;
    } else {
        code = 1;
    }
    writeBits(s, static_cast<uint32_t>(code), 3);
    if (code == 0) {
        writeBits(s, static_cast<uint32_t>(w), 8);
        writeBits(s, static_cast<uint32_t>(ht), 8);
    } else if (code == 1) {
        writeBits(s, static_cast<uint32_t>(w), 16);
        writeBits(s, static_cast<uint32_t>(ht), 16);
    }
    writeBits(s, static_cast<uint32_t>(h.pictureType), 2);
    writeBits(s, h.deblocking ? 1 : 0, 1);
    writeBits(s, static_cast<uint32_t>(h.quantizer), 5);
    // Ends the list of extra bytes at once, leaving it empty.
    writeBits(s, 0, 1);
}

// --- coefficients ---------------------------------------------------------------

namespace {

int signExtend(uint32_t v, int bits)
{
    // Moves the value's sign bit to bit 31 and lets the signed right shift copy it back down: 0x40
    // in 7 bits becomes -64.
    int shift = 32 - bits;
    return static_cast<int32_t>(v << shift) >> shift;
}

}  // namespace

// Needs the tables from acquireSorensonTables. The outputs count only when it returns true; if no
// code matches, they are left untouched.
bool readTransformCoefficient(SparkBitStream* s, int version, int& last, int& run, int& level)
{
    int symbol = 0;
    if (!readVlc(sparkTrees()[kSparkTcoef], s, symbol)) {
        return false;
    }
    if (symbol != kTcoefEscape) {
        tcoefRunLevel(symbol, last, run, level);
        if (readBits(s, 1)) {
            level = -level;
        }
        return s->error == 0;
    }
    // After an escape, version 0 has a fixed 8-bit level, while other versions put a flag first
    // that chooses between 7 and 11 bits.
    if (version == 0) {
        last = static_cast<int>(readBits(s, 1));
        run = static_cast<int>(readBits(s, 6));
        level = signExtend(readBits(s, 8), 8);
    } else {
        int large = static_cast<int>(readBits(s, 1));
        last = static_cast<int>(readBits(s, 1));
        run = static_cast<int>(readBits(s, 6));
        level = large ? signExtend(readBits(s, 11), 11) : signExtend(readBits(s, 7), 7);
    }
    return s->error == 0;
}

namespace {

// TCOEF index + 1 by (run, level) for last = 0 and last = 1; 0 means none.
struct CoefficientIndex {
    // Sized for runs 0 to 26 with levels 1 to 12, and for runs 0 to 40 with levels 1 to 3. Run 1,
    // level 1, not last is TCOEF index 12, so notLast[12] holds 13.
    uint8_t notLast[27 * 12] = {};
    uint8_t last[41 * 3] = {};
    CoefficientIndex()
    {
        for (int i = 0; i < 102; i++) {
            int l, r, v;
            tcoefRunLevel(i, l, r, v);
            if (l) {
                last[r * 3 + v - 1] = static_cast<uint8_t>(i + 1);
            } else {
                notLast[r * 12 + v - 1] = static_cast<uint8_t>(i + 1);
            }
        }
    }
};

const CoefficientIndex& coefficientIndex()
{
    static const CoefficientIndex index;
    return index;
}

}  // namespace

// Needs acquireSparkEncodeTables first. Events with a short code use it plus a sign bit; the rest
// are escaped in the form for nonzero versions, matching the version 1 that writePictureHeader
// writes.
void writeTransformCoefficient(const CoefficientEvent& e, SparkBitStream* s)
{
    const CoefficientIndex& index = coefficientIndex();
    int magnitude = e.level < 0 ? -e.level : e.level;
    int code = 0;
    // The range checks come before the lookup because a larger level would land in the next run's
    // row or beyond the array.
    if (e.last && magnitude <= 3 && e.run <= 40 && magnitude > 0) {
        code = index.last[e.run * 3 + magnitude - 1];
    } else if (!e.last && magnitude <= 12 && e.run <= 26 && magnitude > 0) {
        code = index.notLast[e.run * 12 + magnitude - 1];
    }
    const VlcEncodeTable& table = sparkEncodeTables()[kSparkTcoef];
    if (code != 0) {
        writeVlc(code - 1, table, s);
        writeBits(s, e.level < 0 ? 1 : 0, 1);
        return;
    }
    writeVlc(kTcoefEscape, table, s);
    // These levels fit 7 bits in two's complement, so -5 is sent as 0x7B. The longer form holds
    // -1024 to 1023, which covers every value of the quantiser table. Run has 6 bits, enough for
    // the 63 zeros a block can have before a coefficient.
    if (e.level >= -64 && e.level <= 63) {
        writeBits(s, 0, 1);
        writeBits(s, static_cast<uint32_t>(e.last), 1);
        writeBits(s, static_cast<uint32_t>(e.run), 6);
        writeBits(s, static_cast<uint32_t>(e.level) & 0x7F, 7);
    } else {
        writeBits(s, 1, 1);
        writeBits(s, static_cast<uint32_t>(e.last), 1);
        writeBits(s, static_cast<uint32_t>(e.run), 6);
        writeBits(s, static_cast<uint32_t>(e.level) & 0x7FF, 11);
    }
}

// A firstIndex of 1 leaves out the DC coefficient. events needs room for 64 - firstIndex entries.
// With 5 at position 0 and -1 at position 8, the result is {0, 0, 5} and {1, 1, -1}.
int runLengthCoefficients(int firstIndex, const int16_t* levels, CoefficientEvent* events)
{
    int count = 0;
    int run = 0;
    for (int i = firstIndex; i < 64; i++) {
        int level = levels[kZigzag[i]];
        if (level == 0) {
            run++;
            continue;
        }
        events[count++] = CoefficientEvent{0, run, level};
        run = 0;
    }
    // Which event is last is known only after the scan. Trailing zeros produce no event, and an
    // all-zero block returns 0 with events untouched, so the caller has to signal such a block by
    // other means.
    if (count > 0) {
        events[count - 1].last = 1;
    }
    return count;
}

}  // namespace tuvo
