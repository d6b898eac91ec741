/*
 * Turns the codec's prefix-code symbols into bits and back, and keeps the adaptive state that
 * picks the code table for the next symbol. The decode functions look up a symbol, the encode
 * functions write its word, and both add the same deltas to the plane's record, so the two sides
 * stay in step only if they handle the same symbols in the same order. Tables do not switch while
 * symbols are coded: the adapt functions do that at adaptation points from the sums gathered
 * since. The reset functions set the starting state and must run before a tile's first symbol.
 */
#include "player/image/jpegxr/JxrEntropy.h"

#include <algorithm>
#include <array>

namespace tuvo::jxr {

namespace {

// Absolute-level classes, two tables of seven words.
constexpr CodeWord kLevelCodes[2][7] = {
    {{1, 2}, {2, 2}, {3, 2}, {1, 3}, {1, 4}, {0, 5}, {1, 5}},
    {{1, 1}, {1, 2}, {1, 3}, {1, 4}, {1, 5}, {0, 6}, {1, 6}},
};
// Bits that table 1 would save over table 0 for the symbol, that is, the difference of the two
// word lengths. Level 2 takes 2 bits in table 0 and 1 bit in table 1, hence 1. The other delta
// tables here follow the same rule, so a changed code word needs its delta changed too.
constexpr int kLevelDelta[7] = {1, 0, -1, -1, -1, -1, -1};

// Counts of four (NUM_CBP and the luminance-only NUM_BLKCBP), two tables.
constexpr CodeWord kCountCodes[2][5] = {
    {{1, 1}, {1, 2}, {1, 3}, {0, 4}, {1, 4}},
    {{1, 1}, {0, 3}, {1, 3}, {2, 3}, {3, 3}},
};
// Length in table 0 less length in table 1: a count of 1 takes 2 bits against 3, hence -1, and a
// count of 4 takes 4 against 3, hence 1.
constexpr int kCountDelta[5] = {0, -1, 0, 1, 1};

// NUM_BLKCBP of the YUV formats: nine symbols (5 and up announce chroma),
// two tables; the words of 7 and 8 differ only in their last bit.
constexpr CodeWord kBlockCbpYuvTable0[9] = {{0x2, 3}, {0x0, 5}, {0x2, 4}, {0x1, 5}, {0x2, 5}, {0x1, 1}, {0x3, 3}, {0x3, 5}, {0x3, 4}};
constexpr CodeWord kBlockCbpYuvTable1[9] = {{0x1, 1}, {0x1, 3}, {0x2, 3}, {0x1, 4}, {0x1, 6}, {0x3, 3}, {0x1, 5}, {0x0, 7}, {0x1, 7}};
constexpr const CodeWord* kBlockCbpYuvCode[2] = {kBlockCbpYuvTable0, kBlockCbpYuvTable1};
// Symbol 8 has a 4-bit word in table 0 and a 7-bit word in table 1, hence -3.
constexpr int kBlockCbpYuvDelta[9] = {2, 2, 1, 1, -1, -2, -2, -2, -3};

// FIRST_INDEX: twelve symbols, five tables, four delta rows.
constexpr CodeWord kFirstIndexTable0[12] = {{0x1, 5}, {0x1, 6}, {0x0, 7}, {0x1, 7}, {0x4, 5}, {0x2, 3},
                                  {0x5, 5}, {0x1, 1}, {0x6, 5}, {0x1, 4}, {0x7, 5}, {0x3, 3}};
constexpr CodeWord kFirstIndexTable1[12] = {{0x2, 4}, {0x2, 5}, {0x0, 6}, {0x1, 6}, {0x3, 4}, {0x2, 3},
                                  {0x3, 5}, {0x3, 2}, {0x3, 3}, {0x4, 3}, {0x1, 5}, {0x5, 3}};
constexpr CodeWord kFirstIndexTable2[12] = {{0x3, 2}, {0x1, 3}, {0x0, 7}, {0x1, 7}, {0x1, 5}, {0x2, 3}, {0x2, 7}, {0x3, 3}, {0x4, 3}, {0x5, 3}, {0x3, 7}, {0x1, 4}};
constexpr CodeWord kFirstIndexTable3[12] = {{0x1, 3}, {0x3, 2}, {0x0, 7}, {0x1, 5}, {0x2, 5}, {0x2, 3}, {0x1, 7}, {0x3, 3}, {0x3, 5}, {0x4, 3}, {0x1, 6}, {0x5, 3}};
constexpr CodeWord kFirstIndexTable4[12] = {{0x2, 3}, {0x1, 1}, {0x1, 7}, {0x1, 4}, {0x2, 7}, {0x3, 3}, {0x0, 8}, {0x2, 4}, {0x3, 7}, {0x3, 4}, {0x1, 8}, {0x1, 5}};
constexpr const CodeWord* kFirstIndexCode[5] = {kFirstIndexTable0, kFirstIndexTable1, kFirstIndexTable2,
                                            kFirstIndexTable3, kFirstIndexTable4};
// Row i holds the word length in table i less that in table i + 1, so five tables need four rows.
// Symbol 8 takes 5 bits in table 0 and 3 in table 1, which gives the 2 in row 0.
constexpr int kFirstIndexDelta[4][12] = {
    {1, 1, 1, 1, 1, 0, 0, -1, 2, 1, 0, 0},
    {2, 2, -1, -1, -1, 0, -2, -1, 0, 0, -2, -1},
    {-1, 1, 0, 2, 0, 0, 0, 0, -2, 0, 1, 1},
    {0, 1, 0, 1, -2, 0, -1, -1, -2, -1, -2, -2},
};

// INDEX: six symbols, four tables, three delta rows.
constexpr CodeWord kIndexTable0[6] = {{0x1, 1}, {0x0, 5}, {0x1, 3}, {0x1, 5}, {0x1, 2}, {0x1, 4}};
constexpr CodeWord kIndexTable1[6] = {{0x1, 2}, {0x0, 4}, {0x2, 2}, {0x1, 4}, {0x3, 2}, {0x1, 3}};
constexpr CodeWord kIndexTable2[6] = {{0x0, 4}, {0x1, 4}, {0x1, 2}, {0x2, 2}, {0x3, 2}, {0x1, 3}};
constexpr CodeWord kIndexTable3[6] = {{0x0, 5}, {0x1, 5}, {0x1, 2}, {0x1, 1}, {0x1, 4}, {0x1, 3}};
constexpr const CodeWord* kIndexCode[4] = {kIndexTable0, kIndexTable1, kIndexTable2, kIndexTable3};
// Row i compares tables i and i + 1, as for the first index.
constexpr int kIndexDelta[3][6] = {
    {-1, 1, 1, 1, 0, 1},
    {-2, 0, 0, 2, 0, 0},
    {-1, -1, 0, 1, -2, 0},
};

// Run index prefixes for maximum runs 5 .. 14 and the runs they stand for.
constexpr CodeWord kRunCodes[5] = {{1, 1}, {1, 2}, {1, 3}, {0, 4}, {1, 4}};
// The row of kRunBase and kRunExtraBits for a largest run. Values below 5 have no row because
// those runs are coded in unary.
constexpr int kRunGroup[15] = {-1, -1, -1, -1, -1, 2, 2, 1, 1, 1, 1, 0, 0, 0, 0};
// Three rows of five, indexed by symbol + 5 * group. With the extra bits, row 0 reaches runs up to
// 14, row 1 up to 10 and row 2 up to 6.
constexpr int kRunBase[15] = {1, 2, 3, 5, 7, 1, 2, 3, 5, 7, 1, 2, 3, 4, 5};
constexpr int kRunExtraBits[15] = {0, 0, 1, 1, 3, 0, 0, 1, 1, 2, 0, 0, 0, 0, 1};

// Both scans are permutations of the sixteen positions of a block, with position 0 in front.
constexpr uint8_t kInitialScan[16] = {0, 4, 1, 5, 8, 2, 9, 6, 12, 3, 10, 13, 7, 14, 11, 15};
constexpr uint8_t kInitialScanVertical[16] = {0, 1, 2, 5, 4, 3, 6, 9, 8, 7, 12, 15, 13, 10, 11, 14};

void resetTwoTable(JxrAdaptiveCode& code) { code = {0, 0, 0, 0, 0}; }
// Starts in table 1 with delta rows 0 and 1, the same pairing adaptMultiTable sets up for a table
// that has neighbours on both sides.
void resetMultiTable(JxrAdaptiveCode& code) { code = {0, 0, 1, 0, 1}; }

// Switches table once the other one would have saved more than 8 bits since the sum last started
// from zero. Nine more symbols of level 2 than of levels above 3 bring the sum to 9 and move table
// 0 to table 1; a sum of exactly 8 changes nothing.
void adaptTwoTable(JxrAdaptiveCode& code)
{
    if (code.discriminant1 < -8) {
        if (code.table == 1) {
            code.table = 0;
            code.discriminant1 = 0;
        } else {
            // There is no lower table to move to, so the sum is only bounded. Without the bound, a
            // long one-sided stretch would put off the later switch back for just as long.
            code.discriminant1 = std::max(code.discriminant1, -64);
        }
    } else if (code.discriminant1 > 8) {
        if (code.table == 0) {
            code.table = 1;
            code.discriminant1 = 0;
        } else {
            code.discriminant1 = std::min(code.discriminant1, 64);
        }
    }
}

// Moves at most one table per call. discriminant1 weighs the current table against the one below
// and discriminant2 against the one above; a strongly negative first sum is tested first and so
// wins when both would move. `highest` is the index of the last table.
void adaptMultiTable(JxrAdaptiveCode& code, int highest)
{
    bool changed = false;
    if (code.discriminant1 < -8 && code.table > 0) {
        code.table--;
        changed = true;
    } else if (code.discriminant2 > 8 && code.table < highest) {
        code.table++;
        changed = true;
    }
    if (!changed) {
        code.discriminant1 = std::clamp(code.discriminant1, -64, 64);
        code.discriminant2 = std::clamp(code.discriminant2, -64, 64);
        return;
    }
    // The sums compared the old table with its neighbours and mean nothing for the new one, so
    // both restart.
    code.discriminant1 = code.discriminant2 = 0;
    // An end table has one neighbour, so both sums use the same row; the `table` tests above keep
    // the sum for the missing side from causing a move. With highest 4, table 4 uses row 3 twice
    // and table 2 uses rows 1 and 2.
    if (code.table == 0) {
        code.delta1 = code.delta2 = 0;
    } else if (code.table == highest) {
        code.delta1 = code.delta2 = highest - 1;
    } else {
        code.delta1 = code.table - 1;
        code.delta2 = code.table;
    }
}

// True when no word is longer than the look-up window. lookupOf shifts by kMaxCodeLength - length,
// which would go negative for a longer word, so a new table belongs in the assertion below as
// well.
template <size_t N>
constexpr bool fitsPeek(const CodeWord (&words)[N])
{
    for (const CodeWord& w : words)
        if (w.length > kMaxCodeLength)
            return false;
    return true;
}
static_assert(fitsPeek(kLevelCodes[0]) && fitsPeek(kLevelCodes[1]) && fitsPeek(kCountCodes[0]) &&
              fitsPeek(kCountCodes[1]) && fitsPeek(kBlockCbpYuvTable0) && fitsPeek(kBlockCbpYuvTable1) &&
              fitsPeek(kFirstIndexTable0) && fitsPeek(kFirstIndexTable1) && fitsPeek(kFirstIndexTable2) &&
              fitsPeek(kFirstIndexTable3) && fitsPeek(kFirstIndexTable4) && fitsPeek(kIndexTable0) &&
              fitsPeek(kIndexTable1) && fitsPeek(kIndexTable2) && fitsPeek(kIndexTable3) && fitsPeek(kRunCodes));

} // namespace

namespace {

// Every table decoded by one look-up of the next kMaxCodeLength bits: the
// symbol there (-1 for no word) and the length of its word.
struct CodeLookup {
    int8_t symbol[1 << kMaxCodeLength];
    uint8_t length[1 << kMaxCodeLength];
};

// Fills all 256 entries by testing the leading bits of the index against the words. A 3-bit word
// 001 matches every index whose top three bits are 001, that is 32 to 63.
CodeLookup lookupOf(const CodeWord* words, int n)
{
    CodeLookup t;
    for (uint32_t next = 0; next < (1u << kMaxCodeLength); next++) {
        t.symbol[next] = -1;
        // A pattern that matches no word still has a length, so readCode moves on by the full
        // window before its caller sees -1.
        t.length[next] = kMaxCodeLength;
        for (int s = 0; s < n; s++)
            if ((next >> (kMaxCodeLength - words[s].length)) == words[s].bits) {
                t.symbol[next] = static_cast<int8_t>(s);
                t.length[next] = words[s].length;
                break;
            }
    }
    return t;
}

struct CodeLookups {
    CodeLookup level[2], count[2], blockCbpYuv[2], firstIndex[5], index[4], run;
};

// Built on the first call and shared by all planes afterwards; the language makes the
// initialisation of the local static happen once even with several threads.
const CodeLookups& lookups()
{
    static const CodeLookups tables = [] {
        CodeLookups t;
        for (int i = 0; i < 2; i++) {
            t.level[i] = lookupOf(kLevelCodes[i], 7);
            t.count[i] = lookupOf(kCountCodes[i], 5);
            t.blockCbpYuv[i] = lookupOf(kBlockCbpYuvCode[i], 9);
        }
        for (int i = 0; i < 5; i++)
            t.firstIndex[i] = lookupOf(kFirstIndexCode[i], 12);
        for (int i = 0; i < 4; i++)
            t.index[i] = lookupOf(kIndexCode[i], 6);
        t.run = lookupOf(kRunCodes, 5);
        return t;
    }();
    return tables;
}

// Peeks the whole window but consumes only the word found. With level table 1, the bits 00110101
// start with 001, so symbol 2 is returned and the other five bits stay for the next read.
int readCode(JxrBitReader& in, const CodeLookup& t)
{
    uint32_t next = in.peekBits(kMaxCodeLength);
    in.skipBits(t.length[next]);
    return t.symbol[next];
}

} // namespace

// Does not check `symbol`; it must lie within the table passed in.
void writeCode(JxrBitWriter& out, const CodeWord* words, int symbol)
{
    out.putBits(words[symbol].bits, words[symbol].length);
}

// Gives entries 1 to 15 the falling values 32, 30 and so on down to 4. Entry 0 is left untouched.
void resetScanTotals(JxrScanOrder& order)
{
    for (int i = 1; i < 16; i++)
        order.total[i] = 34 - 2 * i;
}

void resetDcState(JxrCodec& plane)
{
    resetTwoTable(plane.codes_[kDcLevelLuma]);
    resetTwoTable(plane.codes_[kDcLevelChroma]);
    // Both channel kinds start with 8 model bits here, against 4 for the lowpass and 0 for the
    // highpass band.
    plane.model_[kBandDc] = {{8, 8}, {0, 0}};
}

void resetLpState(JxrCodec& plane)
{
    resetMultiTable(plane.codes_[kLpFirstLuma]);
    resetTwoTable(plane.codes_[kLpLevel0]);
    resetTwoTable(plane.codes_[kLpLevel1]);
    // This range of record numbers also takes in kLpFirstChroma, which lies between the luma and
    // chroma index records. Renumbering CodeRecord could drop it from the reset without any error.
    for (int r = kLpIndexLuma0; r <= kLpIndexChroma1; r++)
        resetMultiTable(plane.codes_[r]);
    plane.lpCountMax_ = plane.lpCountZero_ = 1;
    for (int i = 0; i < 16; i++)
        plane.lpScan_.position[i] = kInitialScan[i];
    resetScanTotals(plane.lpScan_);
    plane.model_[kBandLp] = {{4, 4}, {0, 0}};
}

void resetCbpState(JxrCodec& plane)
{
    resetTwoTable(plane.codes_[kNumCbp]);
    resetTwoTable(plane.codes_[kNumBlockCbp]);
    plane.cbpModel_[0].reset();
    plane.cbpModel_[1].reset();
}

void resetHpState(JxrCodec& plane)
{
    resetTwoTable(plane.codes_[kHpLevel0]);
    resetTwoTable(plane.codes_[kHpLevel1]);
    // kHpFirstLuma and kHpFirstChroma lie inside this range, so they are reset here too.
    for (int r = kHpIndexLuma0; r <= kHpIndexChroma1; r++)
        resetMultiTable(plane.codes_[r]);
    for (int i = 0; i < 16; i++) {
        plane.hpScan_[0].position[i] = kInitialScan[i];
        plane.hpScan_[1].position[i] = kInitialScanVertical[i];
    }
    resetScanTotals(plane.hpScan_[0]);
    resetScanTotals(plane.hpScan_[1]);
    plane.model_[kBandHp] = {{0, 0}, {0, 0}};
}

void adaptDcCodes(JxrCodec& plane)
{
    adaptTwoTable(plane.codes_[kDcLevelLuma]);
    adaptTwoTable(plane.codes_[kDcLevelChroma]);
}

void adaptLpCodes(JxrCodec& plane)
{
    // The limits are the last table numbers: 4 for the five first-index tables, 3 for the four
    // index tables.
    adaptMultiTable(plane.codes_[kLpFirstLuma], 4);
    adaptMultiTable(plane.codes_[kLpFirstChroma], 4);
    for (int r : {kLpIndexLuma0, kLpIndexLuma1, kLpIndexChroma0, kLpIndexChroma1})
        adaptMultiTable(plane.codes_[r], 3);
    adaptTwoTable(plane.codes_[kLpLevel0]);
    adaptTwoTable(plane.codes_[kLpLevel1]);
}

void adaptHpCodes(JxrCodec& plane)
{
    adaptMultiTable(plane.codes_[kHpFirstLuma], 4);
    adaptMultiTable(plane.codes_[kHpFirstChroma], 4);
    for (int r : {kHpIndexLuma0, kHpIndexLuma1, kHpIndexChroma0, kHpIndexChroma1})
        adaptMultiTable(plane.codes_[r], 3);
    // The two coded-block-pattern records adapt together with the highpass band, although
    // resetCbpState resets them separately.
    for (int r : {kHpLevel0, kHpLevel1, kNumCbp, kNumBlockCbp})
        adaptTwoTable(plane.codes_[r]);
}

// In the general case the weights are roughly the luma weight divided by the number of chroma
// channels: 240 for one, 120 for two, 80 for three in the DC band. The highpass row is held at
// sixteen times its scale, and updateModelBits shifts that factor out again.
int chromaWeight(const JxrCodec& plane, int band)
{
    if (plane.internalFormat_ == 1)
        return band == kBandDc ? 120 : band == kBandLp ? 37 : 2;
    if (plane.internalFormat_ == 2)
        return band == kBandDc ? 120 : band == kBandLp ? 18 : 1;
    static constexpr int dc[15] = {240, 120, 80, 60, 48, 40, 34, 30, 27, 24, 22, 20, 18, 17, 16};
    static constexpr int lp[15] = {12, 6, 4, 3, 2, 2, 2, 2, 1, 1, 1, 1, 1, 1, 1};
    static constexpr int hp[15] = {16, 8, 5, 4, 3, 3, 2, 2, 2, 2, 1, 1, 1, 1, 1};
    // The clamp keeps the index within 0 to 14; planes with more than 16 channels use the last
    // weight.
    int n = std::clamp(plane.channels_, 2, 16) - 2;
    return band == kBandDc ? dc[n] : band == kBandLp ? lp[n] : hp[n];
}

// Raises or lowers the number of model bits from how many coefficients were counted in the
// macroblock, luma and chroma apart. Weighted counts of 42 to 101 leave everything as it is;
// outside that range `state` collects steps until it passes 8 either way, and then `bits` moves by
// one. In the DC band a luma count of 1 weighs 240 and gives a step of 15, enough to add a bit at
// once from state 0.
void updateModelBits(JxrCodec& plane, int band, int lumaCount, int chromaCount)
{
    static constexpr int lumaWeight[3] = {240, 12, 1};
    JxrModelBits& m = plane.model_[band];
    // Without chroma only entry 0 adapts.
    int kinds = plane.internalFormat_ == 0 || plane.channels_ == 1 ? 1 : 2;
    for (int k = 0; k < kinds; k++) {
        int c;
        if (k == 0) {
            c = lumaCount * lumaWeight[band];
        } else {
            c = chromaCount * chromaWeight(plane, band);
            bool reducedHp = band == kBandHp && plane.internalFormat_ != 1 && plane.internalFormat_ != 2;
            // With three channels the highpass weight is 8, so 30 coefficients give 240, which
            // becomes 15.
            if (reducedHp)
                c >>= 4;
        }
        int d = (c - 70) >> 2;
        if (c <= 41) {
            // The step runs from -14 for a count of zero to -4 at 41, so counts just under the
            // limit need three macroblocks to lower the bits from state 0.
            m.state[k] += std::max(d, -20) + 4;
            if (m.state[k] <= -9) {
                if (m.bits[k] > 0) {
                    m.bits[k]--;
                    m.state[k] = 0;
                } else {
                    // At zero bits the state is parked one short of the threshold, so it cannot
                    // run further down and delay a later rise.
                    m.state[k] = -8;
                }
            }
        } else if (c >= 102) {
            m.state[k] += std::min(d, 19) - 4;
            if (m.state[k] >= 9) {
                if (m.bits[k] < 15) {
                    m.bits[k]++;
                    m.state[k] = 0;
                } else {
                    m.bits[k] = 15;
                    m.state[k] = 8;
                }
            }
        }
    }
}

// Returns the first record of the index and level pairs; the level records are shared by luma and
// chroma, while the index records are not.
RunLevelRecords runLevelRecords(Band band, ChannelKind channel)
{
    bool chroma = channel == ChannelKind::Chroma;
    if (band == kBandHp)
        return {chroma ? kHpFirstChroma : kHpFirstLuma, chroma ? kHpIndexChroma0 : kHpIndexLuma0, kHpLevel0};
    return {chroma ? kLpFirstChroma : kLpFirstLuma, chroma ? kLpIndexChroma0 : kLpIndexLuma0, kLpLevel0};
}

// Reads the class word, then the extra bits that place the level within its class. The record is
// checked before it is used as an array index, and -1 reports a failure.
int decodeAbsLevel(JxrBitReader& in, JxrAdaptiveCode& record)
{
    if (record.table < 0 || record.table > 1)
        return -1;
    int symbol = readCode(in, lookups().level[record.table]);
    if (symbol < 0)
        return -1;
    record.discriminant1 += kLevelDelta[symbol];
    switch (symbol) {
    case 0: return 2;
    case 1: return 3;
    case 2: return 4 + static_cast<int>(in.readBits(1));
    case 3: return 6 + static_cast<int>(in.readBits(2));
    case 4: return 10 + static_cast<int>(in.readBits(2));
    case 5: return 14 + static_cast<int>(in.readBits(2));
    default: break;
    }
    // Escape for levels from 18 up: n is the position of the leading bit of level - 2. Four bits
    // give 4 to 18 directly; 19 brings two more bits, and 22 after those brings three more, so n
    // reaches 29 at most.
    int n = static_cast<int>(in.readBits(4)) + 4;
    if (n == 19) {
        n += static_cast<int>(in.readBits(2));
        if (n == 22)
            n += static_cast<int>(in.readBits(3));
    }
    // For level 100 the stream holds n = 6 and then 34 in six bits: 2 + 64 + 34.
    return 2 + (1 << n) + static_cast<int>(in.readBits(n));
}

// Mirror of decodeAbsLevel; `level` must be 2 or more. False means a bad table number or a level
// too large for the escape.
bool writeLevel(JxrBitWriter& out, JxrAdaptiveCode& record, int level)
{
    if (record.table < 0 || record.table > 1)
        return false;
    int symbol, extra = 0, extraBits = 0;
    if (level == 2) symbol = 0;
    else if (level == 3) symbol = 1;
    else if (level <= 5) { symbol = 2; extra = level - 4; extraBits = 1; }
    else if (level <= 9) { symbol = 3; extra = level - 6; extraBits = 2; }
    else if (level <= 13) { symbol = 4; extra = level - 10; extraBits = 2; }
    else if (level <= 17) { symbol = 5; extra = level - 14; extraBits = 2; }
    else symbol = 6;
    writeCode(out, kLevelCodes[record.table], symbol);
    record.discriminant1 += kLevelDelta[symbol];
    if (symbol < 6) {
        out.putBits(static_cast<uint32_t>(extra), extraBits);
        return true;
    }
    // Here level is at least 18, so g is at least 16: the argument of clz is not zero and k is at
    // least 4.
    uint32_t g = static_cast<uint32_t>(level - 2);
    int k = 31 - __builtin_clz(g);
    // By now the escape word is written and counted in the record, so a caller that gets false
    // cannot simply go on with another symbol.
    if (k > 29)
        return false;
    if (k <= 18) {
        out.putBits(static_cast<uint32_t>(k - 4), 4);
    } else {
        out.putBits(15, 4);
        if (k <= 21) {
            out.putBits(static_cast<uint32_t>(k - 19), 2);
        } else {
            out.putBits(3, 2);
            out.putBits(static_cast<uint32_t>(k - 22), 3);
        }
    }
    // The leading one of g is implied by k, so only the k bits below it are written.
    out.putBits(g - (1u << k), k);
    return true;
}

// Reads nothing when the run can only be 1. Below 5 it counts zeros up to a closing 1, which is
// left out for the largest run; from 5 to 14 a prefix word selects a base and a number of extra
// bits.
int decodeRun(JxrBitReader& in, int maxRun)
{
    if (maxRun <= 1)
        return 1;
    if (maxRun < 5) {
        if (in.readBit())
            return 1;
        if (maxRun == 2 || in.readBit())
            return 2;
        if (maxRun == 3 || in.readBit())
            return 3;
        return 4;
    }
    // The five run words cover every bit pattern, so the symbol is not -1 here.
    int symbol = readCode(in, lookups().run);
    int index = symbol + kRunGroup[maxRun] * 5;
    return kRunBase[index] + static_cast<int>(in.readBits(kRunExtraBits[index]));
}

namespace {

// The whole code word of every run 1 to 14 under every largest run 0 to 14,
// with its extra bits (at most 4 + 3 bits); a run of 0 has no code word.
constexpr auto kRunWords = [] {
    std::array<std::array<CodeWord, 15>, 15> words{};
    // Largest runs 0 and 1 keep empty words, since encodeRun returns before it looks them up.
    for (int maxRun = 2; maxRun < 15; maxRun++)
        for (int run = 1; run <= maxRun; run++) {
            CodeWord& w = words[static_cast<size_t>(maxRun)][static_cast<size_t>(run)];
            if (maxRun < 5) {
                // run - 1 zeros, then a 1 unless the run is the largest.
                w = run < maxRun ? CodeWord{1, static_cast<uint8_t>(run)} : CodeWord{0, static_cast<uint8_t>(maxRun - 1)};
                continue;
            }
            // Searching from the largest base down finds the class that holds the run. Run 9 under
            // a largest run of 12 uses row 0: symbol 4 has base 7 and three extra bits, so the
            // word is 0001 followed by 010, seven bits in all.
            for (int symbol = 4; symbol >= 0; symbol--) {
                int index = symbol + kRunGroup[maxRun] * 5;
                if (run >= kRunBase[index]) {
                    int extra = kRunExtraBits[index];
                    w.bits = static_cast<uint16_t>((kRunCodes[symbol].bits << extra) | (run - kRunBase[index]));
                    w.length = static_cast<uint8_t>(kRunCodes[symbol].length + extra);
                    break;
                }
            }
        }
    return words;
}();

} // namespace

// Must agree with decodeRun on when nothing is written, so a largest run of 1 or less costs no
// bits.
void encodeRun(JxrBitWriter& out, int run, int maxRun)
{
    if (maxRun <= 1)
        return;
    if (maxRun < 15 && run >= 0 && run <= maxRun) {
        // The entry for a run of 0 has length 0, so this writes no bits for it.
        const CodeWord& w = kRunWords[static_cast<size_t>(maxRun)][static_cast<size_t>(run)];
        out.putBits(w.bits, w.length);
        return;
    }
    if (maxRun < 5) {
        for (int r = 1; r < maxRun; r++) {
            if (run == r) {
                out.putBit(1);
                return;
            }
            out.putBit(0);
            if (r + 1 == maxRun)
                return;
        }
        return;
    }
    int group = kRunGroup[maxRun];
    for (int symbol = 4; symbol >= 0; symbol--) {
        int index = symbol + group * 5;
        if (run >= kRunBase[index]) {
            writeCode(out, kRunCodes, symbol);
            out.putBits(static_cast<uint32_t>(run - kRunBase[index]), kRunExtraBits[index]);
            return;
        }
    }
}

// Checks the table and both delta rows before indexing with them. Every symbol feeds both sums,
// because the comparisons with the lower and the upper table run side by side.
int decodeFirstIndex(JxrBitReader& in, JxrAdaptiveCode& record)
{
    if (record.table < 0 || record.table > 4 || record.delta1 < 0 || record.delta1 > 3 || record.delta2 < 0 ||
        record.delta2 > 3)
        return -1;
    int symbol = readCode(in, lookups().firstIndex[record.table]);
    if (symbol < 0)
        return -1;
    record.discriminant1 += kFirstIndexDelta[record.delta1][symbol];
    record.discriminant2 += kFirstIndexDelta[record.delta2][symbol];
    return symbol;
}

// Adds the same deltas as decodeFirstIndex but does not check the record, which must come from the
// reset and adapt functions.
void encodeFirstIndex(JxrBitWriter& out, JxrAdaptiveCode& record, int symbol)
{
    writeCode(out, kFirstIndexCode[record.table], symbol);
    record.discriminant1 += kFirstIndexDelta[record.delta1][symbol];
    record.discriminant2 += kFirstIndexDelta[record.delta2][symbol];
}

// Same scheme as decodeFirstIndex with one table and one delta row fewer, hence the limits 3 and
// 2.
int decodeIndex(JxrBitReader& in, JxrAdaptiveCode& record)
{
    if (record.table < 0 || record.table > 3 || record.delta1 < 0 || record.delta1 > 2 || record.delta2 < 0 ||
        record.delta2 > 2)
        return -1;
    int symbol = readCode(in, lookups().index[record.table]);
    if (symbol < 0)
        return -1;
    record.discriminant1 += kIndexDelta[record.delta1][symbol];
    record.discriminant2 += kIndexDelta[record.delta2][symbol];
    return symbol;
}

void encodeIndex(JxrBitWriter& out, JxrAdaptiveCode& record, int symbol)
{
    writeCode(out, kIndexCode[record.table], symbol);
    record.discriminant1 += kIndexDelta[record.delta1][symbol];
    record.discriminant2 += kIndexDelta[record.delta2][symbol];
}

// The decoded count is also the index of its delta; -1 leaves the record's sum unchanged.
int decodeNumCbp(JxrBitReader& in, JxrAdaptiveCode& record)
{
    if (record.table < 0 || record.table > 1)
        return -1;
    int count = readCode(in, lookups().count[record.table]);
    if (count < 0)
        return -1;
    record.discriminant1 += kCountDelta[count];
    return count;
}

void encodeNumCbp(JxrBitWriter& out, JxrAdaptiveCode& record, int count)
{
    writeCode(out, kCountCodes[record.table], count);
    record.discriminant1 += kCountDelta[count];
}

// Without `yuv` the symbol is a plain count of 0 to 4 from the count tables; with it the range is
// 0 to 8. Both kinds feed the same discriminant, so the flag has to match the one used when
// encoding.
int decodeNumBlockCbp(JxrBitReader& in, JxrAdaptiveCode& record, bool yuv)
{
    if (record.table < 0 || record.table > 1)
        return -1;
    if (!yuv)
        return decodeNumCbp(in, record);
    int value = readCode(in, lookups().blockCbpYuv[record.table]);
    if (value < 0)
        return -1;
    record.discriminant1 += kBlockCbpYuvDelta[value];
    return value;
}

// `value` must fit the chosen code: at most 4 without `yuv`, at most 8 with it.
void encodeNumBlockCbp(JxrBitWriter& out, JxrAdaptiveCode& record, bool yuv, int value)
{
    if (!yuv) {
        encodeNumCbp(out, record, value);
        return;
    }
    writeCode(out, kBlockCbpYuvCode[record.table], value);
    record.discriminant1 += kBlockCbpYuvDelta[value];
}

} // namespace tuvo::jxr
