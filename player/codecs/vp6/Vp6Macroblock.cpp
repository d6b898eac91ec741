/*
 * Decodes the macroblocks of one VP6 picture and writes their pixels. vp6DecodeMacroblocks walks
 * them row by row: for inter pictures it reads a type and vectors, then come the coefficient
 * tokens of six blocks, the DC prediction, and finally dequantisation, inverse transform and
 * motion compensation. The steps communicate through Vp6Context: blockType, blockVector,
 * coefficientsOf and blockSelector describe the current macroblock, while modes, vectors, left and
 * above hold what later macroblocks look back at. The order of the steps is fixed, since the later
 * ones read what the earlier ones left there. vp6PrepareModels and vp6SetQuantiser must have
 * filled the probabilities, scan and factors beforehand.
 */
#include <algorithm>
#include <cstdlib>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__) && defined(__GNUC__)
#include <cpuid.h>
#endif

#include "player/codecs/yuv/BlockTranspose.h"

#include "player/codecs/vp6/Vp6Context.h"

namespace tuvo {

namespace {

// Reference frame of each macroblock type.
const int kTypeReference[10] = {1, 0, 1, 1, 1, 2, 2, 1, 2, 2};

// --- macroblock modes and vectors -------------------------------------------

int findVectorCandidates(Vp6Context& c, int mbIndex, int reference)
{
    // Gathers up to two different non-zero vectors from twelve neighbours with the same reference,
    // in the order of candidateOffsets. The result is the context for reading the type: 0 when two
    // vectors were found, 2 when one was, 1 when none was. For neighbours (4,0), (0,0), (4,0),
    // (-8,4) the zero and the repeat are passed over, nearest becomes (4,0), nearVector (-8,4),
    // and the result is 0.
    int found = 0;
    c.nearest[reference][0] = c.nearest[reference][1] = 0;
    c.nearVector[reference][0] = c.nearVector[reference][1] = 0;
    // 12 is one past the last candidate and stands for "none", so the index test in
    // readMotionVector fails and the vector is coded against zero.
    c.nearestIndex[reference] = 12;
    for (int i = 0; i < 12; i++) {
        // At the top and left edge of the picture this lands in the three-macroblock border of the
        // grid. Border entries keep the type 1 that vp6ResetDefaultModels wrote, which maps to
        // reference 0 and so doesn't count as an inter neighbour.
        int at = mbIndex + c.candidateOffsets[i];
        if (kTypeReference[c.modes[at]] != reference) {
            continue;
        }
        int16_t vx = c.vectors[2 * at], vy = c.vectors[2 * at + 1];
        if (vx == 0 && vy == 0) {
            continue;
        }
        if (found == 0) {
            c.nearest[reference][0] = vx;
            c.nearest[reference][1] = vy;
            c.nearestIndex[reference] = i;
            found = 1;
        } else if (vx != c.nearest[reference][0] || vy != c.nearest[reference][1]) {
            c.nearVector[reference][0] = vx;
            c.nearVector[reference][1] = vy;
            found = 2;
            break;
        }
    }
    return found == 2 ? 0 : found == 1 ? 2 : 1;
}

// The first bit says whether the previous type repeats; if not, a tree of nine nodes selects one
// of the ten types. The node numbers have to match those filled in by vp6ComputeModeProbabilities.
// After a failed repeat, the bits 0, 1, 0 use p[0], p[1], p[4] and give type 3.
int readMacroblockType(Vp6Context& c, int previous, int cls)
{
    Vp6BoolDecoder& d = c.first;
    if (vp6ReadBool(d, c.modeSame[cls][previous])) {
        return previous;
    }
    const uint8_t* p = c.modeTree[cls][previous];
    if (!vp6ReadBool(d, p[0])) {
        if (!vp6ReadBool(d, p[1])) {
            return vp6ReadBool(d, p[3]) ? 2 : 0;
        }
        return vp6ReadBool(d, p[4]) ? 4 : 3;
    }
    if (!vp6ReadBool(d, p[2])) {
        return vp6ReadBool(d, p[5]) ? 7 : 1;
    }
    if (!vp6ReadBool(d, p[6])) {
        return vp6ReadBool(d, p[7]) ? 6 : 5;
    }
    return vp6ReadBool(d, p[8]) ? 9 : 8;
}

// Reads the horizontal, then the vertical difference and adds each to the predictor. A component
// is coded either in a short form for magnitudes 0 to 7 or in a long form for 8 to 255.
// findVectorCandidates must have run for the same reference, because nearest and nearestIndex are
// taken from it.
void readMotionVector(Vp6Context& c, int reference, int16_t out[2])
{
    Vp6BoolDecoder& d = c.first;
    int predictor[2] = {0, 0};
    // The nearest vector predicts only if it came from one of the first two candidate offsets. One
    // found further on is ignored here, though the types that copy nearest still use it.
    if (c.nearestIndex[reference] < 2) {
        predictor[0] = c.nearest[reference][0];
        predictor[1] = c.nearest[reference][1];
    }
    for (int comp = 0; comp < 2; comp++) {
        int magnitude = 0;
        if (vp6ReadBool(d, c.vectorShort[comp])) {
            // Bit 3 is left out of the order because whether it is coded depends on bits 4 to 7,
            // which must be known first.
            static const int kOrder[7] = {0, 1, 2, 7, 6, 5, 4};
            for (int bit : kOrder) {
                magnitude |= vp6ReadBool(d, c.vectorLong[comp][bit]) << bit;
            }
            if (magnitude & 0xF0) {
                magnitude |= vp6ReadBool(d, c.vectorLong[comp][3]) << 3;
            } else {
                // With bits 4 to 7 clear, bit 3 must be set, as a value below 8 would have used
                // the short form; it is therefore implied and not in the stream. Bits 0 and 2
                // alone give 5, which becomes 13.
                magnitude |= 8;
            }
        } else {
            const uint8_t* s = c.vectorTree[comp];
            if (!vp6ReadBool(d, s[0])) {
                magnitude = !vp6ReadBool(d, s[1]) ? vp6ReadBool(d, s[2]) : 2 + vp6ReadBool(d, s[3]);
            } else {
                magnitude = !vp6ReadBool(d, s[4]) ? 4 + vp6ReadBool(d, s[5]) : 6 + vp6ReadBool(d, s[6]);
            }
        }
        // A zero magnitude has no sign bit; reading one would put the decoder out of step with the
        // stream.
        if (magnitude && vp6ReadBool(d, c.vectorSign[comp])) {
            magnitude = -magnitude;
        }
        out[comp] = static_cast<int16_t>(predictor[comp] + magnitude);
    }
}

// Tells whether a block moved by v stays inside the reach limits. Positions are in quarter pixels,
// 64 to a macroblock, and count from the bordered grid. The horizontal tests carry an extra 192,
// three macroblocks, that the vertical ones lack, so the limits must be set up with the same bias:
// 256 is 192 plus a 64-unit macroblock, 224 is 192 plus a 32-unit block.
bool withinReach(const Vp6Context& c, int x, int y, const int16_t v[2], int size)
{
    int reach = size == 16 ? 256 : 224;
    int below = size == 16 ? 64 : 32;
    return !(x + v[0] + 192 < c.reachLeft || x + v[0] + reach >= c.reachRight || y + v[1] < c.reachTop ||
             y + v[1] + below >= c.reachBottom);
}

}  // namespace

// Reads the type of one macroblock and derives a vector for each of its six blocks. row and column
// index the bordered grid, so the first macroblock of the picture is (3, 3). Returns 0 if a vector
// points out of reach, and the caller then stops decoding the picture.
int vp6DecodeMacroblockMode(Vp6Context& c, int row, int column)
{
    int mbIndex = row * c.extColumns + column;
    // This search comes first because its result is the context for the type, and types 2, 3, 4
    // and 7 then use the vectors it found.
    int cls = findVectorCandidates(c, mbIndex, kVp6RefPrevious);
    int type = readMacroblockType(c, c.previousType, cls);
    // The previous type carries over from the end of one row to the start of the next;
    // vp6PrepareModels sets it to 0 for each inter picture.
    c.previousType = type;
    c.modes[mbIndex] = static_cast<uint8_t>(type);
    int16_t v[2] = {0, 0};
    int x = 64 * column, y = 64 * row;
    if (type == 7) {
        int sum[2] = {0, 0};
        static const int kBlockTypes[4] = {0, 2, 3, 4};
        // The stream holds all four block types before the first block vector, so this loop can't
        // be merged with the next one.
        for (int b = 0; b < 4; b++) {
            int bits = vp6ReadEquiprobableBit(c.first) << 1;
            bits |= vp6ReadEquiprobableBit(c.first);
            c.blockType[b] = kBlockTypes[bits];
        }
        for (int b = 0; b < 4; b++) {
            int16_t bv[2] = {0, 0};
            switch (c.blockType[b]) {
            case 2:
                readMotionVector(c, kVp6RefPrevious, bv);
                break;
            case 3:
                bv[0] = c.nearest[kVp6RefPrevious][0];
                bv[1] = c.nearest[kVp6RefPrevious][1];
                break;
            case 4:
                bv[0] = c.nearVector[kVp6RefPrevious][0];
                bv[1] = c.nearVector[kVp6RefPrevious][1];
                break;
            default:
                break;
            }
            c.blockVector[b][0] = bv[0];
            c.blockVector[b][1] = bv[1];
            sum[0] += bv[0];
            sum[1] += bv[1];
        }
        for (int b = 0; b < 4; b++) {
            int bx = x + 32 * (b & 1), by = y + 32 * (b >> 1);
            if (!withinReach(c, bx, by, c.blockVector[b], 8)) {
                return 0;
            }
        }
        // Later macroblocks see a split macroblock as having one vector, that of its bottom right
        // block.
        c.vectors[2 * mbIndex] = c.blockVector[3][0];
        c.vectors[2 * mbIndex + 1] = c.blockVector[3][1];
        for (int comp = 0; comp < 2; comp++) {
            int s = sum[comp];
            // Averages the four luma vectors, rounding to nearest with halves away from zero. The
            // smaller offset for negative sums makes up for the right shift rounding down: 6 gives
            // 8 >> 2 = 2, and -6 gives -5 >> 2 = -2.
            int chroma = s >= 0 ? (s + 2) >> 2 : (s + 1) >> 2;
            c.blockVector[4][comp] = c.blockVector[5][comp] = static_cast<int16_t>(chroma);
        }
        // Type 7 is none of the types 0, 1 and 5 that reconstructMacroblock handles directly, so
        // both chroma blocks go through vp6PredictBlock with the averaged vector.
        c.blockType[4] = c.blockType[5] = 7;
        return 1;
    }
    switch (type) {
    case 2:
        readMotionVector(c, kVp6RefPrevious, v);
        break;
    case 3:
        v[0] = c.nearest[kVp6RefPrevious][0];
        v[1] = c.nearest[kVp6RefPrevious][1];
        break;
    case 4:
        v[0] = c.nearVector[kVp6RefPrevious][0];
        v[1] = c.nearVector[kVp6RefPrevious][1];
        break;
    case 6:
        // The search at the top covered only the previous picture, so the golden candidates are
        // gathered here, before anything reads them. The returned context isn't needed, as the
        // type is already known.
        findVectorCandidates(c, mbIndex, kVp6RefGolden);
        readMotionVector(c, kVp6RefGolden, v);
        break;
    case 8:
        findVectorCandidates(c, mbIndex, kVp6RefGolden);
        v[0] = c.nearest[kVp6RefGolden][0];
        v[1] = c.nearest[kVp6RefGolden][1];
        break;
    case 9:
        findVectorCandidates(c, mbIndex, kVp6RefGolden);
        v[0] = c.nearVector[kVp6RefGolden][0];
        v[1] = c.nearVector[kVp6RefGolden][1];
        break;
    default:
        break;
    }
    // Types 0, 1 and 5 arrive here with a zero vector. It must still be stored, both to replace
    // the entry of an earlier picture and because findVectorCandidates skips zeros.
    c.vectors[2 * mbIndex] = v[0];
    c.vectors[2 * mbIndex + 1] = v[1];
    for (int b = 0; b < 6; b++) {
        c.blockType[b] = type;
        c.blockVector[b][0] = v[0];
        c.blockVector[b][1] = v[1];
    }
    return withinReach(c, x, y, v, 16) ? 1 : 0;
}

// --- tokens --------------------------------------------------------------------

namespace {

// A range of larger magnitudes: base plus an offset of `bits` bits, each read with its own
// probability from p.
struct Category {
    int base;
    int bits;
    uint8_t p[11];
};
// The ranges join without a gap: 5 to 6, 7 to 10, 11 to 18, 19 to 34, 35 to 66, and 67 to 2114.
const Category kCategories[6] = {
    {5, 1, {159}},
    {7, 2, {145, 165}},
    {11, 3, {140, 148, 173}},
    {19, 4, {135, 140, 155, 176}},
    {35, 5, {130, 134, 141, 157, 180}},
    {67, 11, {129, 130, 133, 140, 153, 177, 196, 230, 243, 254, 254}},
};

// Magnitude from the value tree with node probabilities t[2..10]. Inlined
// into the token loop so that the decoder's state stays in registers.
[[gnu::always_inline]] inline int readValue(Vp6BoolDecoder& d, const uint8_t* t)
{
    // Small values are leaves of the tree: 1 after one node, 2 to 4 after up to three more. t[0]
    // and t[1] belong to the caller, which has already settled that the coefficient isn't zero, so
    // the result is at least 1.
    if (!vp6ReadBool(d, t[2])) {
        return 1;
    }
    if (!vp6ReadBool(d, t[3])) {
        return !vp6ReadBool(d, t[4]) ? 2 : 3 + vp6ReadBool(d, t[5]);
    }
    int category;
    if (!vp6ReadBool(d, t[6])) {
        category = vp6ReadBool(d, t[7]);
    } else if (!vp6ReadBool(d, t[8])) {
        category = 2 + vp6ReadBool(d, t[9]);
    } else {
        category = 4 + vp6ReadBool(d, t[10]);
    }
    const Category& cat = kCategories[category];
    int extra = 0;
    // The offset comes most significant bit first. In category 2 the bits 1, 0, 1 make 5, and 11 +
    // 5 gives 16.
    for (int i = cat.bits - 1; i >= 0; i--) {
        extra |= vp6ReadBool(d, cat.p[i]) << i;
    }
    return cat.base + extra;
}

[[gnu::always_inline]] inline int readZeroRun(Vp6BoolDecoder& d, const uint8_t* r)
{
    // Runs of 1 to 8 come from the tree. Longer ones are 9 plus six bits, least significant first,
    // so bits 1, 0, 1, 0, 0, 0 give 9 + 5 = 14 and the longest run is 72. A run can therefore lead
    // past the end of the block.
    if (!vp6ReadBool(d, r[0])) {
        return !vp6ReadBool(d, r[1]) ? 1 + vp6ReadBool(d, r[2]) : 3 + vp6ReadBool(d, r[3]);
    }
    if (!vp6ReadBool(d, r[4])) {
        return !vp6ReadBool(d, r[5]) ? 5 + vp6ReadBool(d, r[6]) : 7 + vp6ReadBool(d, r[7]);
    }
    int v = 0;
    for (int i = 0; i < 6; i++) {
        v |= vp6ReadBool(d, r[8 + i]) << i;
    }
    return 9 + v;
}

}  // namespace

// The left and above contexts of each of the six blocks.
static void blockContexts(Vp6Context& c, int column, int b, Vp6BlockContext*& left, Vp6BlockContext*& above)
{
    // Luma has two left contexts per macroblock row and two above contexts per column. Each chroma
    // block has its own left entry (2 or 3) and its own above row (1 or 2). Blocks of one
    // macroblock share entries, so block 1 sees what block 0 left behind and the blocks must be
    // handled in order.
    if (b < 4) {
        left = &c.left[b >> 1];
        above = &c.above[0][2 * column + (b & 1)];
    } else {
        left = &c.left[b - 2];
        above = &c.above[b - 3][column];
    }
}

namespace {

[[gnu::always_inline]] inline void decodeTokensBoolBody(Vp6Context& c, int column)
{
    // A local copy of the decoder: the compiler keeps it in registers over
    // the six blocks, which it cannot do for one reached through the
    // context, and it goes back once the macroblock's tokens are read.
    Vp6BoolDecoder d = *c.coefficients;
    for (int b = 0; b < 6; b++) {
        int plane = b < 4 ? 0 : 1;
        Vp6BlockContext *left, *above;
        blockContexts(c, column, b, left, above);
        int16_t* coeffs = c.coefficientsOf[b];
        uint8_t dcProbs[11];
        // The first five nodes depend on how many of the two neighbours, 0 to 2, had a non-zero
        // DC; the other six are shared by all contexts. Node 1 isn't read for the DC, which has no
        // end-of-block choice.
        std::memcpy(dcProbs, c.dcContext[plane][left->nonZero + above->nonZero], 5);
        std::memcpy(dcProbs + 5, c.dcNodes[plane] + 5, 6);
        // cls describes the token before the current one: 0 for zero, 1 for a magnitude of 1, 2
        // for anything larger. It selects the AC probabilities.
        int cls = 0;
        uint8_t nonZero = 0;
        if (vp6ReadBool(d, dcProbs[0])) {
            int v = readValue(d, dcProbs);
            int negative = vp6ReadEquiprobableBit(d);
            // Negates without a branch: for negative = 1 the value 5 becomes -6 by the exclusive
            // or, then -5. For negative = 0 both operations change nothing.
            coeffs[0] = static_cast<int16_t>((v ^ -negative) + negative);
            cls = v == 1 ? 1 : 2;
            nonZero = 1;
        }
        left->nonZero = above->nonZero = nonZero;
        int k = 1;
        while (k < 64) {
            const uint8_t* t = c.ac[cls][plane][c.bandTable[k]];
            // After a zero run the next coefficient is known to be non-zero, so the zero test
            // isn't in the stream. At k = 1 a cls of 0 comes from a zero DC instead, and the test
            // must be read.
            if (cls != 0 || k == 1) {
                if (!vp6ReadBool(d, t[0])) {
                    // A zero here ends the block. The positions left over need no store, since the
                    // transform cleared the coefficients when it used them last.
                    if (!vp6ReadBool(d, t[1])) {
                        break;
                    }
                    // The run starts with the current position and is at least 1, so k moves
                    // beyond 1 and the test above is skipped next time.
                    k += readZeroRun(d, c.run[k < 6 ? 0 : 1]);
                    cls = 0;
                    continue;
                }
            }
            int v = readValue(d, t);
            int negative = vp6ReadEquiprobableBit(d);
            // decodeScan turns the scan index straight into the column-by-column position the
            // transform expects.
            coeffs[c.decodeScan[k]] = static_cast<int16_t>((v ^ -negative) + negative);
            cls = v == 1 ? 1 : 2;
            k++;
        }
        // k is now one past the last position covered. A closing zero run may have carried it
        // beyond 63, hence the limit on the index.
        c.blockSelector[b] = c.selector[std::min(k, 63)];
    }
    *c.coefficients = d;
}

void decodeTokensBoolPlain(Vp6Context& c, int column) { decodeTokensBoolBody(c, column); }

#if defined(__x86_64__) && defined(__GNUC__)
// Each decision's renormalisation counts the split's leading zeros, on the
// chain from one decision to the next: the baseline instruction set's
// bit scan (and its fix-up) takes several cycles there where a
// leading-zero count takes one, and variable shifts without flags save
// the count register's moves. A copy of the walk built for processors
// that have both.
__attribute__((target("lzcnt,bmi,bmi2"))) void decodeTokensBoolCounted(Vp6Context& c, int column)
{
    decodeTokensBoolBody(c, column);
}
#endif

#if defined(__x86_64__) && defined(__GNUC__)
// Leading-zero counts (extended leaf, ECX bit 5) and BMI1 and BMI2 (leaf 7,
// EBX bits 3 and 8). Asked of the processor itself: an older one runs the
// count's encoding as a bit scan, a wrong answer rather than a fault.
bool hasCountAndShifts()
{
    unsigned a = 0, b = 0, c = 0, d = 0;
    if (!__get_cpuid(0x80000001u, &a, &b, &c, &d) || !(c & (1u << 5)))
        return false;
    if (!__get_cpuid_count(7, 0, &a, &b, &c, &d))
        return false;
    return (b & (1u << 3)) && (b & (1u << 8));
}
#endif

void decodeTokensBool(Vp6Context& c, int column)
{
#if defined(__x86_64__) && defined(__GNUC__)
    // The processor is asked once, on the first call. Both variants run the same body and give the
    // same tokens.
    static const bool counted = hasCountAndShifts();
    if (counted) {
        decodeTokensBoolCounted(c, column);
        return;
    }
#endif
    decodeTokensBoolPlain(c, column);
}

}  // namespace

// --- reconstruction ---------------------------------------------------------------

namespace {

// The product needs 64 bits: 64277 times 40000 is already more than a 32-bit int holds. The shift
// rounds down, also for negative values, so mul16(46341, -1) is -1; the vector version relies on
// the same rounding.
inline int mul16(int constant, int x)
{
    return static_cast<int>((static_cast<int64_t>(constant) * x) >> 16);
}

void idctPass(const int* x, int* y)
{
    // cN is cos(N * pi / 16) scaled by 65536.
    const int c1 = 64277, c2 = 60547, c3 = 54491, c4 = 46341, c5 = 36410, c6 = 25080, c7 = 12785;
    int a = mul16(c1, x[1]) + mul16(c7, x[7]);
    int b = mul16(c7, x[1]) - mul16(c1, x[7]);
    int cc = mul16(c3, x[3]) + mul16(c5, x[5]);
    int dd = mul16(c3, x[5]) - mul16(c5, x[3]);
    // The subtraction must come before the multiplication. Each mul16 drops a fraction, so
    // multiplying a and cc separately could change the result by one and no longer match the
    // vector version.
    int ad = mul16(c4, a - cc);
    int bd = mul16(c4, b - dd);
    int e = mul16(c4, x[0] + x[4]);
    int f = mul16(c4, x[0] - x[4]);
    int g = mul16(c2, x[2]) + mul16(c6, x[6]);
    int h = mul16(c6, x[2]) - mul16(c2, x[6]);
    y[0] = e + g + a + cc;
    y[1] = f + ad + bd + h;
    y[2] = f + ad - bd - h;
    y[3] = e - g + b + dd;
    y[4] = e - g - b - dd;
    y[5] = f - ad + bd - h;
    y[6] = f - ad - bd + h;
    y[7] = e + g - a - cc;
}

}  // namespace

// Reference form of the transform: dequantises, runs idctPass over rows and then columns, and
// clears coeffs for the next macroblock. It has no limit on input size, so it takes the blocks
// that transformBlockVector turns down.
void vp6TransformBlockScalar(int16_t* coeffs, const int16_t* factors, int16_t* residual)
{
    // Back to the natural order, row by row.
    int block[64];
    for (int i = 0; i < 64; i++) {
        // coeffs and factors are stored as 8 * column + row; this swaps the two. Index 10 is row
        // 2, column 1, and goes to block[17].
        block[(i & 7) * 8 + (i >> 3)] = coeffs[i] * factors[i];
        coeffs[i] = 0;
    }
    int16_t rows[64];
    for (int r = 0; r < 8; r++) {
        int* in = block + 8 * r;
        bool any = false;
        for (int i = 0; i < 8; i++) {
            any |= in[i] != 0;
        }
        // An all-zero row transforms to zeros, so skipping the pass changes only the time taken.
        if (!any) {
            std::fill_n(rows + 8 * r, 8, int16_t(0));
            continue;
        }
        int out[8];
        idctPass(in, out);
        for (int i = 0; i < 8; i++) {
            // Intermediate values are cut to 16 bits before the column pass.
            rows[8 * r + i] = static_cast<int16_t>(out[i]);
        }
    }
    for (int col = 0; col < 8; col++) {
        int in[8];
        bool any = false;
        for (int i = 0; i < 8; i++) {
            in[i] = rows[8 * i + col];
            any |= in[i] != 0;
        }
        if (!any) {
            for (int i = 0; i < 8; i++) {
                residual[8 * i + col] = 0;
            }
            continue;
        }
        int out[8];
        idctPass(in, out);
        for (int i = 0; i < 8; i++) {
            // The second pass leaves the residual 16 times too large; adding 8 first rounds to
            // nearest, so 24 gives 2 and 23 gives 1.
            residual[8 * i + col] = static_cast<int16_t>((out[i] + 8) >> 4);
        }
    }
}

namespace {

#if defined(__SSE2__)

// The largest input magnitude for which every value inside a pass fits in 16
// bits: an output is at most 6.34 times the largest input.
constexpr int kVectorPeak = 5000;

// (c * x) >> 16 in 16-bit lanes: pmulhw takes a signed multiplier, so a
// constant of 2^15 or more is applied as (c - 2^16) and x added back, which
// is exact because 2^16 * x leaves the low 16 bits alone.
template <int C>
inline __m128i mulHigh(__m128i x)
{
    // For C = 46341 and x = 100, the multiplier is -19195, the high half of the product is -30,
    // and adding x gives 70, the same as 4634100 >> 16.
    if constexpr (C < 32768) {
        return _mm_mulhi_epi16(x, _mm_set1_epi16(static_cast<int16_t>(C)));
    } else {
        return _mm_add_epi16(_mm_mulhi_epi16(x, _mm_set1_epi16(static_cast<int16_t>(C - 65536))), x);
    }
}

// idctPass on eight lanes at once.
inline void idctPassVector(const __m128i* x, __m128i* y)
{
    // x[k] holds coefficient k of eight independent lines. The sums are grouped as in idctPass so
    // that every rounding falls in the same place; a change to one must be made in both.
    constexpr int c1 = 64277, c2 = 60547, c3 = 54491, c4 = 46341, c5 = 36410, c6 = 25080, c7 = 12785;
    __m128i a = _mm_add_epi16(mulHigh<c1>(x[1]), mulHigh<c7>(x[7]));
    __m128i b = _mm_sub_epi16(mulHigh<c7>(x[1]), mulHigh<c1>(x[7]));
    __m128i cc = _mm_add_epi16(mulHigh<c3>(x[3]), mulHigh<c5>(x[5]));
    __m128i dd = _mm_sub_epi16(mulHigh<c3>(x[5]), mulHigh<c5>(x[3]));
    __m128i ad = mulHigh<c4>(_mm_sub_epi16(a, cc));
    __m128i bd = mulHigh<c4>(_mm_sub_epi16(b, dd));
    __m128i e = mulHigh<c4>(_mm_add_epi16(x[0], x[4]));
    __m128i f = mulHigh<c4>(_mm_sub_epi16(x[0], x[4]));
    __m128i g = _mm_add_epi16(mulHigh<c2>(x[2]), mulHigh<c6>(x[6]));
    __m128i h = _mm_sub_epi16(mulHigh<c6>(x[2]), mulHigh<c2>(x[6]));
    __m128i eg = _mm_add_epi16(e, g), emg = _mm_sub_epi16(e, g);
    __m128i acc = _mm_add_epi16(a, cc), bdd = _mm_add_epi16(b, dd);
    __m128i fad = _mm_add_epi16(f, ad), fmad = _mm_sub_epi16(f, ad);
    __m128i bdh = _mm_add_epi16(bd, h), bdmh = _mm_sub_epi16(bd, h);
    y[0] = _mm_add_epi16(eg, acc);
    y[1] = _mm_add_epi16(fad, bdh);
    y[2] = _mm_sub_epi16(fad, bdh);
    y[3] = _mm_add_epi16(emg, bdd);
    y[4] = _mm_sub_epi16(emg, bdd);
    y[5] = _mm_add_epi16(fmad, bdmh);
    y[6] = _mm_sub_epi16(fmad, bdmh);
    y[7] = _mm_sub_epi16(eg, acc);
}

// True if every lane lies from -5000 to 5000. At the stated gain of 6.34 the outputs then stay
// near 31700, which leaves room for the 8 added before the final shift.
inline bool withinPeak(const __m128i v[8])
{
    const __m128i high = _mm_set1_epi16(kVectorPeak), low = _mm_set1_epi16(-kVectorPeak);
    __m128i outside = _mm_setzero_si128();
    for (int i = 0; i < 8; i++) {
        outside = _mm_or_si128(outside, _mm_or_si128(_mm_cmpgt_epi16(v[i], high), _mm_cmplt_epi16(v[i], low)));
    }
    return _mm_movemask_epi8(outside) == 0;
}

// The same transform in 16-bit lanes, exact while the inputs of each pass
// stay within kVectorPeak; answers false (having changed nothing) otherwise.
bool transformBlockVector(int16_t* coeffs, const int16_t* factors, int16_t* residual)
{
    // Dequantised eight at a time, each product checked against the peak in
    // 16 bits: a product fits when its high half is the sign of its low
    // half. Lane r of v[k] is row r, column k, the layout the coefficients
    // are kept in and the first (row) pass works across.
    const __m128i high = _mm_set1_epi16(kVectorPeak), low = _mm_set1_epi16(-kVectorPeak);
    const __m128i ones = _mm_set1_epi16(-1);
    __m128i outside = _mm_setzero_si128();
    __m128i v[8], rows[8];
    for (int k = 0; k < 8; k++) {
        __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(coeffs + 8 * k));
        __m128i f = _mm_loadu_si128(reinterpret_cast<const __m128i*>(factors + 8 * k));
        __m128i productLow = _mm_mullo_epi16(x, f);
        __m128i productHigh = _mm_mulhi_epi16(x, f);
        outside = _mm_or_si128(outside, _mm_or_si128(_mm_cmpgt_epi16(productLow, high), _mm_cmplt_epi16(productLow, low)));
        // This catches products whose low half looks harmless: 256 * 256 has a low half of 0,
        // which passes the peak test, but a high half of 1 instead of 0. The exclusive or with
        // ones turns "equal" into "outside".
        outside = _mm_or_si128(outside, _mm_xor_si128(_mm_cmpeq_epi16(productHigh, _mm_srai_epi16(productLow, 15)), ones));
        v[k] = productLow;
    }
    if (_mm_movemask_epi8(outside) != 0) {
        return false;
    }
    // No transpose is needed before this pass, since coeffs are already stored column by column.
    idctPassVector(v, rows);
    // rows[i] lane r is the first pass's output i of row r; turned so that
    // lane c of rows[i] is row i, column c, across which the second pass runs.
    transposeBlock8x8(rows);
    // The first pass can enlarge values, so the peak is checked again. Up to here only local
    // vectors were written, which lets the caller start over with the scalar version.
    if (!withinPeak(rows)) {
        return false;
    }
    idctPassVector(rows, v);
    const __m128i eight = _mm_set1_epi16(8);
    for (int i = 0; i < 8; i++) {
        _mm_storeu_si128(reinterpret_cast<__m128i*>(residual + 8 * i), _mm_srai_epi16(_mm_add_epi16(v[i], eight), 4));
    }
    // Clearing waits until both checks have passed, because the scalar version would need the
    // original coefficients.
    for (int k = 0; k < 8; k++) {
        _mm_storeu_si128(reinterpret_cast<__m128i*>(coeffs + 8 * k), _mm_setzero_si128());
    }
    return true;
}

#endif

}  // namespace

// Chooses the cheapest transform that fits the block: flat fill, vector or scalar. Whichever runs
// leaves the coefficients zero again, which the token walk depends on.
void vp6TransformBlock(int16_t* coeffs, const int16_t* factors, int selector, int16_t* residual)
{
    // After the bool token walk a selector of 1 means that only the DC can be non-zero. All 64
    // residuals then have one value: a DC of 3 with factor 188 gives (564 + 15) >> 5 = 18.
    if (selector <= 1) {
        int v = (coeffs[0] * factors[0] + 15) >> 5;
        for (int i = 0; i < 64; i++) {
            residual[i] = static_cast<int16_t>(v);
        }
        coeffs[0] = 0;
        return;
    }
#if defined(__SSE2__)
    if (transformBlockVector(coeffs, factors, residual)) {
        return;
    }
#endif
    vp6TransformBlockScalar(coeffs, factors, residual);
}

namespace {

// Adds a predicted DC to the decoded difference, before dequantisation. It must run once per
// macroblock, after the tokens and before the transform. A neighbour counts only if it was
// predicted from the same reference; with none, the last DC of that plane and reference is used.
void predictDc(Vp6Context& c, int column, int reference)
{
    for (int b = 0; b < 6; b++) {
        Vp6BlockContext *left, *above;
        blockContexts(c, column, b, left, above);
        int plane = b < 4 ? 0 : b - 3;
        int prediction;
        if (left->reference == reference && above->reference == reference) {
            // The division rounds toward zero, so -3 gives -1; a right shift would give -2.
            prediction = (left->dc + above->dc) / 2;
        } else if (left->reference == reference) {
            prediction = left->dc;
        } else if (above->reference == reference) {
            prediction = above->dc;
        } else {
            prediction = c.lastDc[plane][reference];
        }
        int16_t dc = static_cast<int16_t>(c.coefficientsOf[b][0] + prediction);
        c.coefficientsOf[b][0] = dc;
        c.lastDc[plane][reference] = dc;
        // Stored at once, because the next block of this macroblock may have this one as its
        // neighbour.
        left->dc = above->dc = dc;
        left->reference = above->reference = static_cast<int16_t>(reference);
    }
}

// out = clamp(source + residual) over an 8x8 block; a null source stands for
// the flat 128 of an intra block. Saturating 16-bit adds then an unsigned
// pack give the same clamp as the per-pixel form, since |residual| < 2^15.
void addResidualBlock(const uint8_t* source, int sourceStride, const int16_t* residual, uint8_t* out, int stride)
{
#if defined(__SSE2__)
    // Bytes are widened to 16 bits so that sums outside 0 to 255 survive until the pack clamps
    // them: 250 + 20 becomes 255.
    const __m128i zero = _mm_setzero_si128();
    for (int r = 0; r < 8; r++) {
        __m128i base = source ? _mm_unpacklo_epi8(
                                    _mm_loadl_epi64(reinterpret_cast<const __m128i*>(source + r * sourceStride)), zero)
                              : _mm_set1_epi16(128);
        __m128i add = _mm_loadu_si128(reinterpret_cast<const __m128i*>(residual + 8 * r));
        __m128i sum = _mm_packus_epi16(_mm_adds_epi16(base, add), zero);
        _mm_storel_epi64(reinterpret_cast<__m128i*>(out + static_cast<ptrdiff_t>(r) * stride), sum);
    }
#else
    for (int r = 0; r < 8; r++) {
        for (int i = 0; i < 8; i++) {
            int base = source ? source[r * sourceStride + i] : 128;
            out[r * stride + i] = clampPixel(base + residual[8 * r + i]);
        }
    }
#endif
}

void reconstructMacroblock(Vp6Context& c, int row, int column, int type)
{
    // Without chroma output only the four luma blocks are rebuilt.
    int blocks = c.lumaOnly || !c.current->u ? 4 : 6;
    for (int b = 0; b < blocks; b++) {
        const int16_t* factors = b < 4 ? c.lumaFactors : c.chromaFactors;
        int16_t residual[64];
        vp6TransformBlock(c.coefficientsOf[b], factors, c.blockSelector[b], residual);
        int x, y, stride;
        uint8_t* out;
        const uint8_t* previous;
        const uint8_t* golden;
        if (b < 4) {
            x = 16 * column + 8 * (b & 1);
            y = 16 * row + 8 * (b >> 1);
            stride = c.current->lumaStride;
            // One offset serves the current, previous and golden pictures, so all three must share
            // the same strides.
            ptrdiff_t at = static_cast<ptrdiff_t>(y) * stride + x;
            out = c.current->y + at;
            previous = c.previous->y + at;
            golden = c.golden->y + at;
        } else {
            x = 8 * column;
            y = 8 * row;
            stride = c.current->chromaStride;
            ptrdiff_t at = static_cast<ptrdiff_t>(y) * stride + x;
            out = (b == 4 ? c.current->u : c.current->v) + at;
            previous = (b == 4 ? c.previous->u : c.previous->v) + at;
            golden = (b == 4 ? c.golden->u : c.golden->v) + at;
        }
        int blockType = type == 7 ? c.blockType[b] : type;
        if (blockType == 1) {
            addResidualBlock(nullptr, 0, residual, out, stride);
            continue;
        }
        uint8_t prediction[64];
        const uint8_t* source;
        int sourceStride;
        // Types 0 and 5 have no motion, so the reference pixels are read in place, without a copy
        // into the prediction buffer.
        if (blockType == 0 || blockType == 5) {
            source = blockType == 0 ? previous : golden;
            sourceStride = stride;
        } else {
            vp6PredictBlock(c, prediction, b, x, y);
            source = prediction;
            sourceStride = 8;
        }
        addResidualBlock(source, sourceStride, residual, out, stride);
    }
    // Chroma of a luma-only picture is parsed but not reconstructed; its
    // coefficients are cleared for the next macroblock.
    for (int b = blocks; b < 6; b++) {
        std::memset(c.coefficientsOf[b], 0, sizeof c.coefficientsOf[b]);
    }
}

}  // namespace

// Fills the dequantisation factors that vp6TransformBlock multiplies by. The quantizer indexes
// 64-entry tables and must be 0 to 63; larger values mean finer steps. Quantizer 0 gives 188 for
// the DC and 376 for the rest, 63 gives 8 and 4.
void vp6SetQuantiser(Vp6Context& c)
{
    static const int16_t kDc[64] = {47, 47, 47, 47, 45, 43, 43, 43, 43, 43, 42, 41, 41, 40, 40, 40,
                                    40, 35, 35, 35, 35, 33, 33, 33, 33, 32, 32, 32, 27, 27, 26, 26,
                                    25, 25, 24, 24, 23, 23, 19, 19, 19, 19, 18, 18, 17, 16, 16, 16,
                                    16, 16, 15, 11, 11, 11, 10, 10, 9,  8,  7,  5,  3,  3,  2,  2};
    static const int16_t kAc[64] = {94, 92, 90, 88, 86, 82, 78, 74, 70, 66, 62, 58, 54, 53, 52, 51,
                                    50, 49, 48, 47, 46, 45, 44, 43, 42, 40, 39, 37, 36, 35, 34, 33,
                                    32, 31, 30, 29, 28, 27, 26, 25, 24, 23, 22, 21, 20, 19, 18, 17,
                                    16, 15, 14, 13, 12, 11, 10, 9,  8,  7,  6,  5,  4,  3,  2,  1};
    // The factors depend on nothing but the quantizer, so an unchanged one keeps them.
    if (c.quantizer == c.lastQuantizer) {
        return;
    }
    c.lastQuantizer = c.quantizer;
    c.lumaFactors[0] = c.chromaFactors[0] = static_cast<int16_t>(4 * kDc[c.quantizer]);
    for (int i = 1; i < 64; i++) {
        c.lumaFactors[i] = c.chromaFactors[i] = static_cast<int16_t>(4 * kAc[c.quantizer]);
    }
}

// Drives the whole picture. The models must be ready, and the decoders must stand at the first
// macroblock.
void vp6DecodeMacroblocks(Vp6Context& c)
{
    for (auto& contexts : c.above) {
        std::fill(contexts.begin(), contexts.end(), Vp6BlockContext{});
    }
    std::memset(c.lastDc, 0, sizeof c.lastDc);
    // Intra chroma starts from a DC of 128; luma and the inter references start from 0.
    c.lastDc[1][kVp6RefIntra] = 128;
    c.lastDc[2][kVp6RefIntra] = 128;
    for (int row = 0; row < c.mbRows; row++) {
        // The left contexts describe the macroblock just decoded, so they start afresh on every
        // row, while the above contexts last for the whole picture.
        for (Vp6BlockContext& l : c.left) {
            l = Vp6BlockContext{};
        }
        for (int column = 0; column < c.mbColumns; column++) {
            int type = 1;
            if (c.interFrame) {
                // An unusable vector ends the picture here, and the remaining macroblocks are not
                // decoded.
                if (!vp6DecodeMacroblockMode(c, row + 3, column + 3)) {
                    return;
                }
                type = c.modes[(row + 3) * c.extColumns + column + 3];
            } else {
                // Key pictures carry no types or vectors. modes needs no update either, as
                // vp6ResetDefaultModels has already set it to type 1 throughout.
                for (int b = 0; b < 6; b++) {
                    c.blockType[b] = 1;
                    c.blockVector[b][0] = c.blockVector[b][1] = 0;
                }
            }
            if (c.huffman) {
                vp6DecodeTokensHuffman(c);
            } else {
                decodeTokensBool(c, column);
            }
            predictDc(c, column, kTypeReference[type]);
            reconstructMacroblock(c, row, column, type);
        }
    }
}

}  // namespace tuvo
