/*
 * Decodes a JPEG XR codestream into coefficient macroblocks and passes completed rows to the
 * output stage. JxrCodec::decode reads the image header and hands over to JxrDecoder::run, which
 * reads the remaining headers, allocates the store and lets TileWalker visit the tiles. A
 * macroblock goes through DC, lowpass, block pattern, highpass and flexbits in that order, because
 * later stages use the coefficients, patterns and bit widths that earlier ones leave in the codec.
 * Spatial order has these stages side by side in one packet per tile; frequency order makes one
 * pass over the tiles per band and outputs rows afterwards. Alpha is a second codec context,
 * interleaved with the image macroblock by macroblock.
 */
#include "player/image/jpegxr/JxrDecoder.h"

#include "player/image/jpegxr/JxrDecoderOutput.h"
#include "player/image/jpegxr/JxrEntropy.h"
#include "player/image/jpegxr/JxrMacroblock.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace tuvo {

using namespace jxr;

namespace {

constexpr int kMaxTiles = 1931190;
// At eight bytes an entry, this many take 2147483640 bytes, just under 2^31.
constexpr uint32_t kMaxIndexEntries = 268435455;
// Codes adapt after tile columns 0, 16, 32 and so on, and after the last column. A tile 20
// macroblocks wide adapts after columns 0, 16 and 19.
bool adaptationPoint(const JxrMacroblockPosition& at) { return at.x % 16 == 0 || at.x + 1 == at.tileWidth; }

// Run-level pairs of one block of the lowpass or highpass band. Returns the
// number of pairs or an error.
int decodeRunLevels(JxrCodec& plane, JxrBitReader& in, Band band, ChannelKind channel, int start, RunLevel* pairs)
{
    // The first index packs three answers: bit 0 set means a run of zero, bit 1 set means a level
    // above 1 follows, and the bits from 2 up say how the next pair starts (0 ends the block).
    // With s = 6 a run and a level are read, and 6 >> 2 = 1 announces another pair directly after
    // this one.
    const RunLevelRecords records = runLevelRecords(band, channel);
    int s = decodeFirstIndex(in, plane.codes_[records.first]);
    if (s < 0 || s > 11)
        return kJxrUnsupported;
    // Chooses between two sets of adaptive codes. It starts at 1 only if the first run is zero and
    // the next pair follows without a gap, and the first gap further on clears it for the rest of
    // the block.
    int k = ((s & 1) && (s & 4)) ? 1 : 0;
    int location = start;
    bool negative = in.readBit();
    int level = 1;
    if (s & 2) {
        level = decodeAbsLevel(in, plane.codes_[records.level + k]);
        if (level < 0)
            return kJxrUnsupported;
    }
    int run = 0;
    if (!(s & 1)) {
        // A nonzero run needs at least one free position beyond the current one.
        if (15 - location < 1)
            return kJxrUnsupported;
        run = decodeRun(in, 15 - location);
    }
    int count = 0;
    pairs[count++] = {run, negative ? -level : level};
    location += run + 1;
    int continuation = s >> 2;
    while (continuation != 0) {
        // Another pair was announced although the block is already full; the count test also keeps
        // writes inside the callers' arrays of 17.
        if (count >= 16 || location > 15)
            return kJxrUnsupported;
        run = 0;
        if (!(continuation & 1)) {
            if (15 - location < 1)
                return kJxrUnsupported;
            run = decodeRun(in, 15 - location);
        }
        int landing = location + run;
        int t;
        // On the last position no further pair can follow, so a single bit says whether the level
        // exceeds 1.
        if (landing == 15) {
            t = static_cast<int>(in.readBits(1));
        } else if (landing == 14) {
            // With one position left, a following pair can only be adjacent, so four outcomes
            // suffice: 0 gives 0, 10 gives 2, 110 gives 1 and 111 gives 3.
            if (!in.readBit())
                t = 0;
            else if (!in.readBit())
                t = 2;
            else
                t = in.readBit() ? 3 : 1;
        } else {
            t = decodeIndex(in, plane.codes_[records.index + k]);
            if (t < 0 || t > 5)
                return kJxrUnsupported;
        }
        // The same packing as in the first index without its run bit: bit 0 announces a level, the
        // rest tells how the next pair starts.
        continuation = t >> 1;
        k &= continuation;
        negative = in.readBit();
        level = 1;
        if (t & 1) {
            level = decodeAbsLevel(in, plane.codes_[records.level + k]);
            if (level < 0)
                return kJxrUnsupported;
        }
        pairs[count++] = {run, negative ? -level : level};
        location = landing + 1;
    }
    return count;
}

// Places values through an adaptive scan order; `shift` scales them.
int32_t placeScanned(JxrScanOrder& order, const RunLevel* pairs, int count, int32_t* block, int shift, int32_t overflowError)
{
    // Slot 0 is never written, because each pair moves at least one step: runs of 0 and then 2
    // land on slots 1 and 4.
    int entry = 0;
    for (int i = 0; i < count; i++) {
        entry += pairs[i].run + 1;
        if (entry > 15)
            return overflowError;
        // A multiplication is used because the level may be negative, where a left shift would be
        // unsafe to rely on.
        block[order.position[entry]] = pairs[i].level * (1 << shift);
        order.total[entry]++;
        // A slot used more often than the one before it changes places with it, so frequent
        // positions drift to the front and need shorter runs. Later pairs of this block lie
        // further on and are not affected. Slot 1 never swaps with slot 0.
        if (entry > 1 && order.total[entry] > order.total[entry - 1]) {
            std::swap(order.position[entry], order.position[entry - 1]);
            std::swap(order.total[entry], order.total[entry - 1]);
        }
    }
    return 0;
}

// Appends low-order bits to a value, growing it away from zero. With 2 bits reading 1, the value 3
// becomes 13 and -3 becomes -13. A zero has no sign yet, so one is read, but only when the
// refinement is nonzero.
int32_t refineValue(JxrBitReader& in, int32_t value, int bits)
{
    int32_t r = static_cast<int32_t>(in.readBits(bits));
    if (value > 0)
        return value * (1 << bits) + r;
    if (value < 0)
        return value * (1 << bits) - r;
    if (r != 0 && in.readBit())
        return -r;
    return r;
}

// Builds a DC value from an optional coded high part and `bits` plain low bits. With level 4, 3
// bits and low bits 5 the magnitude is 3 * 8 + 5 = 29. `flag` false means the low bits are the
// whole magnitude, and a sign bit follows only a nonzero one.
int32_t decodeDcValue(JxrBitReader& in, JxrAdaptiveCode& record, bool flag, int bits, int32_t& out)
{
    int32_t value;
    if (flag) {
        int level = decodeAbsLevel(in, record);
        if (level < 0)
            return kJxrUnsupported;
        value = static_cast<int32_t>((static_cast<int64_t>(level - 1) << bits) + in.readBits(bits));
    } else {
        value = static_cast<int32_t>(in.readBits(bits));
    }
    if (value != 0 && in.readBit())
        value = -value;
    out = value;
    return 0;
}

// A macroblock occupies 256 values in each channel: DC at 0, lowpass at 1 to 15, then 15 highpass
// values for each block. Sixteen blocks fill it exactly, 16 + 16 * 15; channels with fewer blocks
// keep the same stride.
int32_t* coefficientsOf(JxrCodec& plane, int c, size_t index) { return plane.coefficients_[c] + index * 256; }

} // namespace

// Picks the quantiser set of one macroblock for the requested bands and stores the choice by
// macroblock index. In frequency order the lowpass and highpass choices are made in different
// passes over the tile.
int32_t JxrDecoder::decodeQpIndices(JxrCodec& plane, JxrBitReader& in, const JxrMacroblockPosition& at, JxrBandSet bands)
{
    const bool lp = bands & kJxrLowpassBand, hp = bands & kJxrHighpassBand;
    const JxrTileRecord& tile = plane.tiles_[at.tileRow * plane.tileColumns_ + at.tileColumn];
    auto readIndex = [&](uint32_t sets) -> int {
        if (!in.readBit())
            return 0;
        // A zero bit means set 0; otherwise a short field holds the index less one. With 4 sets
        // the 2-bit field can yield 1 to 4, and the 4 is refused by the callers' range check.
        int bits = sets <= 3 ? 1 : sets <= 5 ? 2 : sets <= 9 ? 3 : 4;
        return static_cast<int>(in.readBits(bits)) + 1;
    };
    if (lp) {
        int index = 0;
        if (plane.bandsPresent_ != 3 && tile.lpCount >= 2 && !tile.useDcQp)
            index = readIndex(tile.lpCount);
        // The count may still be 0 when the tile header had nothing for this band; index 0 is then
        // accepted.
        if (index >= std::max<int>(tile.lpCount, 1))
            return kJxrUnsupported;
        plane.lpIndex_[at.index] = static_cast<uint8_t>(index);
    }
    if (hp) {
        int index = 0;
        if (plane.bandsPresent_ < 2 && tile.hpCount >= 2) {
            // Highpass shares the lowpass sets here, so it reuses the macroblock's lowpass index
            // and reads no bits. That index must already have been stored, by the code above or by
            // the lowpass pass.
            if (tile.useLpQp)
                index = plane.lpIndex_[at.index];
            else
                index = readIndex(tile.hpCount);
        }
        if (index >= std::max<int>(tile.hpCount, 1))
            return kJxrUnsupported;
        plane.hpIndex_[at.index] = static_cast<uint8_t>(index);
    }
    return 0;
}

int32_t JxrDecoder::decodeMacroblockDc(JxrCodec& plane, JxrBitReader& in, const JxrMacroblockPosition& at)
{
    // The first macroblock of a tile starts the adaptive state afresh, so nothing learned in
    // another tile carries over.
    if (at.x == 0 && at.y == 0)
        resetDcState(plane);
    JxrModelBits& model = plane.model_[kBandDc];
    int lumaCount = 0, chromaCount = 0;
    if (isYuv(plane.internalFormat_)) {
        if (plane.channels_ != 3)
            return kJxrUnsupported;
        int flags; // bit 0 Y, bit 1 U, bit 2 V
        // A joint prefix code says which channels have a coded high part: 10 none, 11 Y, 010 Y and
        // V, 011 all three, 001 V, 0001 U and V, 00000 Y and U, 00001 U.
        if (in.readBit()) {
            flags = in.readBit() ? 1 : 0;
        } else if (in.readBit()) {
            flags = in.readBit() ? 7 : 5;
        } else if (in.readBit()) {
            flags = 4;
        } else if (in.readBit()) {
            flags = 6;
        } else {
            flags = in.readBit() ? 2 : 3;
        }
        for (int c = 0; c < 3; c++) {
            bool flag = (flags >> c) & 1;
            int32_t v;
            JxrAdaptiveCode& record = plane.codes_[c == 0 ? kDcLevelLuma : kDcLevelChroma];
            if (decodeDcValue(in, record, flag, model.bits[c == 0 ? 0 : 1], v))
                return kJxrUnsupported;
            coefficientsOf(plane, c, at.index)[0] = v;
            (c == 0 ? lumaCount : chromaCount) += flag;
        }
    } else {
        // Outside the YUV formats each channel has its own flag bit, and all use the luma code;
        // only the number of low bits differs between the first channel and the rest.
        for (int c = 0; c < plane.channels_; c++) {
            bool flag = in.readBit();
            int32_t v;
            if (decodeDcValue(in, plane.codes_[kDcLevelLuma], flag, model.bits[c == 0 ? 0 : 1], v))
                return kJxrUnsupported;
            coefficientsOf(plane, c, at.index)[0] = v;
            (c == 0 ? lumaCount : chromaCount) += flag;
        }
    }
    // Runs after the last channel, since changing the bit widths sooner would alter how the rest
    // of this macroblock is read.
    updateModelBits(plane, kBandDc, lumaCount, chromaCount);
    if (adaptationPoint(at))
        adaptDcCodes(plane);
    return 0;
}

// Decodes the 15 lowpass values of each channel: first a pattern of the channels that have coded
// pairs, then the pairs, then the refinement bits. Prediction is left to the caller.
int32_t JxrDecoder::decodeMacroblockLowpass(JxrCodec& plane, JxrBitReader& in, const JxrMacroblockPosition& at)
{
    if (at.x == 0 && at.y == 0)
        resetLpState(plane);
    if (at.x % 16 == 0)
        resetScanTotals(plane.lpScan_);
    int format = plane.internalFormat_;
    int pattern = 0;
    bool joint = format == 1 || format == 2;
    if (isYuv(format)) {
        int highest = format == 3 ? 7 : 3;
        // Two counters follow how often the pattern is full or empty, falling on a hit and rising
        // on a miss. When neither case is frequent, the pattern comes as plain bits; otherwise a
        // variable-length code gives the favoured case a single bit.
        if (plane.lpCountZero_ >= 1 && plane.lpCountMax_ >= 0) {
            pattern = static_cast<int>(in.readBits(format == 3 ? 3 : 2));
        } else {
            int value;
            if (format == 3) {
                if (!in.readBit()) {
                    value = 0;
                } else {
                    int two = static_cast<int>(in.readBits(2));
                    // After a leading 1, two bits of 00 give 1; the values 2 to 7 take a third
                    // bit, so 10 followed by 1 gives 5.
                    value = two == 0 ? 1 : (two << 1 | static_cast<int>(in.readBits(1)));
                }
            } else {
                value = !in.readBit() ? 0 : !in.readBit() ? 1 : in.readBit() ? 3 : 2;
            }
            // If full patterns are the more frequent, the code counts down from the full pattern.
            // With counters -3 (full) and 1 (empty) in format 3, the one-bit value 0 stands for 7
            // - 0 = 7.
            pattern = plane.lpCountMax_ < plane.lpCountZero_ ? highest - value : value;
        }
        // A hit lowers a counter by 3 and a miss raises it by 1; clamping to -8..7 lets it turn
        // around quickly when the content changes.
        plane.lpCountMax_ = std::clamp(plane.lpCountMax_ + (pattern == highest ? -3 : 1), -8, 7);
        plane.lpCountZero_ = std::clamp(plane.lpCountZero_ + (pattern == 0 ? -3 : 1), -8, 7);
    } else {
        for (int c = 0; c < plane.channels_; c++)
            pattern |= static_cast<int>(in.readBits(1)) << c;
    }
    int lumaPairs = 0, chromaPairs = 0;
    RunLevel pairs[17];
    // In formats 1 and 2 the loop below covers luma alone, because the two chroma channels share
    // one set of pairs.
    int fullChannels = joint ? 1 : plane.channels_;
    JxrModelBits& model = plane.model_[kBandLp];
    // Each channel's refinement bits follow its own run-level pairs.
    for (int c = 0; c < fullChannels; c++) {
        int32_t* coefficients = coefficientsOf(plane, c, at.index);
        if ((pattern >> c) & 1) {
            int count = decodeRunLevels(plane, in, kBandLp, channelKind(c), 1, pairs);
            if (count < 0)
                return count;
            (c == 0 ? lumaPairs : chromaPairs) += count;
            // Levels are placed unscaled, because refineValue multiplies them by 1 << bits when it
            // appends the low bits.
            if (int32_t r = placeScanned(plane.lpScan_, pairs, count, coefficients, 0, kJxrUnsupported))
                return r;
        }
        int bits = model.bits[c == 0 ? 0 : 1];
        // Runs for channels without coded pairs too, as their zeros can still become small nonzero
        // values.
        if (bits > 0)
            for (int position : kRefineOrder)
                coefficients[position] = refineValue(in, coefficients[position], bits);
    }
    if (joint && (pattern & 2)) {
        // The start leaves exactly the room needed: positions 10 to 15 for 3 values in each of two
        // channels, or 2 to 15 for 7 in each.
        int start = format == 1 ? 10 : 2;
        int count = decodeRunLevels(plane, in, kBandLp, ChannelKind::Chroma, start, pairs);
        if (count < 0)
            return count;
        chromaPairs += count;
        int i = -1;
        // Values of the two chroma channels alternate. Even i belongs to channel 1 and odd i to
        // channel 2, while i / 2 picks the position: i = 3 is the second position of channel 2.
        for (int p = 0; p < count; p++) {
            i += pairs[p].run + 1;
            if (i > (format == 1 ? 5 : 13))
                return kJxrUnsupported;
            int position = format == 1 ? kChroma420Positions[i / 2] : kChroma422Positions[i / 2];
            coefficientsOf(plane, 1 + (i & 1), at.index)[position] = pairs[p].level;
        }
    }
    // Refinements come after the shared pairs, position by position, with channel 1 before channel
    // 2 at each one.
    if (joint && model.bits[1] > 0) {
        const int* order = format == 1 ? kChroma420Refine : kChroma422Refine;
        int n = format == 1 ? 3 : 7;
        for (int k = 0; k < n; k++)
            for (int c = 1; c <= 2; c++) {
                int32_t* coefficients = coefficientsOf(plane, c, at.index);
                coefficients[order[k]] = refineValue(in, coefficients[order[k]], model.bits[1]);
            }
    }
    updateModelBits(plane, kBandLp, lumaPairs, chromaPairs);
    if (adaptationPoint(at))
        adaptLpCodes(plane);
    return 0;
}

namespace {

// Turns a number of selected items into a four-bit mask, reading only the bits needed to tell the
// possible masks apart. Counts 0 and 4 need none.
int readQuadSelection(JxrBitReader& in, int count)
{
    switch (count) {
    case 1: return 1 << in.readBits(2);
    case 2: {
        int b = static_cast<int>(in.readBits(2));
        // There are six masks with two bits set: 00 gives 3, 01 gives 5, and a leading 1 takes a
        // third bit, so 11 then 0 gives rest[2] = 10.
        if (b < 2)
            return b == 0 ? 3 : 5;
        static constexpr int rest[4] = {6, 9, 10, 12};
        return rest[(b - 2) * 2 + static_cast<int>(in.readBits(1))];
    }
    // Three of four is coded as the one left out: index 1 gives 15 ^ 2 = 13.
    case 3: return 15 ^ (1 << in.readBits(2));
    case 4: return 15;
    default: return 0;
    }
}

// The luma pattern of one quadrant from its class and suffix bits.
int decodeQuadPattern(JxrBitReader& in, int base)
{
    static constexpr int one[4] = {1, 2, 4, 8};
    static constexpr int three[4] = {5, 6, 9, 10};
    static constexpr int four[4] = {7, 11, 13, 14};
    // Classes go by the number of coded blocks: 0, 1, 3 and 4 blocks are classes 0, 1, 4 and 5.
    // Two blocks are split between class 2, the masks 3 and 12 told apart by one bit, and class 3
    // with the other four masks.
    switch (base) {
    case 0: return 0;
    case 1: return one[in.readBits(2)];
    case 2: return in.readBit() ? 12 : 3;
    case 3: return three[in.readBits(2)];
    case 4: return four[in.readBits(2)];
    case 5: return 15;
    default: return -1;
    }
}

// Which chroma channels: 1 -> U, 01 -> V, 00 -> both (bit 0 U, bit 1 V).
int readChromaPresence(JxrBitReader& in)
{
    if (in.readBit())
        return 1;
    return in.readBit() ? 2 : 3;
}

} // namespace

// Finds which highpass blocks of a macroblock have coded pairs. The bits read describe a
// prediction residue; the final part turns it into the real pattern in cbp_, which
// decodeMacroblockHighpass uses and later macroblocks predict from.
int32_t JxrDecoder::decodeMacroblockCbp(JxrCodec& plane, JxrBitReader& in, const JxrMacroblockPosition& at)
{
    if (at.x == 0 && at.y == 0)
        resetCbpState(plane);
    int format = plane.internalFormat_;
    bool yuv = isYuv(format);
    // In YUV formats one pass serves all three channels, with chroma attached to the luma
    // quadrants. Other multi-channel formats have one pass per channel.
    int passes = (format == 0 || yuv) ? 1 : plane.channels_;
    uint32_t coded[16] = {};
    for (int pass = 0; pass < passes; pass++) {
        int quads = decodeNumCbp(in, plane.codes_[kNumCbp]);
        if (quads < 0 || quads > 4)
            return kJxrUnsupported;
        int mask = readQuadSelection(in, quads);
        for (int q = 0; q < 4; q++) {
            if (!((mask >> q) & 1))
                continue;
            int value = decodeNumBlockCbp(in, plane.codes_[kNumBlockCbp], yuv);
            if (value < 0 || value > (yuv ? 8 : 4))
                return kJxrUnsupported;
            int chroma = 0, base;
            // Values 0 to 4 mean luma only, in class value + 1, as a selected quadrant cannot be
            // empty. Values 5 to 7 add chroma to luma class 0 to 2: 6 is chroma with one luma
            // block. Value 8 reads more bits for classes 3 to 5.
            if (yuv && value >= 5) {
                chroma = readChromaPresence(in);
                if (value == 8)
                    base = in.readBit() ? 3 : in.readBit() ? 4 : 5;
                else
                    base = value - 5;
            } else {
                base = value + 1;
            }
            int luma = decodeQuadPattern(in, base);
            if (luma < 0 || luma > 15)
                return kJxrUnsupported;
            coded[pass] |= static_cast<uint32_t>(luma) << (4 * q);
            for (int c = 1; c <= 2; c++) {
                if (!((chroma >> (c - 1)) & 1))
                    continue;
                if (format == 1) {
                    // Format 1 has four chroma blocks, so each quadrant owns a single bit.
                    coded[c] |= 1u << q;
                } else if (format == 2) {
                    // Format 2 has eight chroma blocks, two across and four down, so a quadrant
                    // owns two blocks, one above the other. Quadrant 3 gives 1 * 4 + 1 = 5 and,
                    // below it, 7.
                    int upper = (q / 2) * 4 + (q % 2);
                    int which = in.readBit() ? 1 : in.readBit() ? 2 : 3;
                    if (which & 1)
                        coded[c] |= 1u << upper;
                    if (which & 2)
                        coded[c] |= 1u << (upper + 2);
                } else {
                    // Here chroma has four blocks in each quadrant, like luma. The prefix code
                    // gives their number: 1 is one, 01 two, 001 four and 000 three.
                    int count = in.readBit() ? 1 : in.readBit() ? 2 : in.readBit() ? 4 : 3;
                    coded[c] |= static_cast<uint32_t>(readQuadSelection(in, count)) << (4 * q);
                }
            }
        }
    }
    for (int c = 0; c < plane.channels_; c++) {
        int bits = blockCount(plane, c);
        jxr::CbpModel& model = plane.cbpModel_[c == 0 ? 0 : 1];
        uint32_t neighbour;
        // The left macroblock is preferred, then the one above, both within the tile; the first
        // macroblock of a tile assumes 1. Those patterns must be final by now, which the
        // row-by-row walk ensures.
        if (at.x > 0)
            neighbour = cbpNeighbourBit(plane.cbp_[c][at.index - 1], bits, CbpNeighbour::Left);
        else if (at.y > 0)
            neighbour = cbpNeighbourBit(plane.cbp_[c][plane.above(at.index)], bits, CbpNeighbour::Above);
        else
            neighbour = 1;
        plane.cbp_[c][at.index] = static_cast<uint16_t>(predictCbpDecode(model, coded[c], bits, neighbour));
    }
    return 0;
}

namespace {

// Adds a refinement away from zero: -8 with 3 becomes -11. Only a zero value with a nonzero
// refinement has a sign bit in the stream.
void addFlexbits(int32_t& value, int32_t b, JxrBitReader& in)
{
    if (value > 0)
        value += b;
    else if (value < 0)
        value -= b;
    else if (b != 0 && in.readBit())
        value = -b;
    else
        value = b;
}

void decodeFlexbitsBlock(JxrBitReader& in, int32_t* block, int bits, int trim)
{
    // `trim` low bits were left out of the stream. With 5 bits and a trim of 2, 3 bits are read
    // and multiplied by 4; if the trim covers all the bits, the block has no data.
    if (bits <= trim)
        return;
    int n = bits - trim;
    int i = 0;
    uint64_t window;
    int available;
    // Refinements come from a window of the stream, which is consumed once
    // per window; a sign follows only a refinement of a zero coefficient.
    while (i < 15 && in.peekWindow(window, available)) {
        int used = 0;
        // Room is kept for a sign behind each refinement, so that neither is cut by the end of the
        // window.
        for (; i < 15 && used + n + 1 <= available; i++) {
            // The refinement order counts from 1, while a highpass block stores its 15 values from
            // 0.
            int32_t& value = block[kRefineOrder[i] - 1];
            // The window is left-aligned: moving out the used bits and shifting down by 64 - n
            // leaves the next n bits. n is at least 1 here, so the shift stays below 64.
            int32_t b = static_cast<int32_t>((window << used) >> (64 - n)) * (1 << trim);
            used += n;
            if (value > 0) {
                value += b;
            } else if (value < 0) {
                value -= b;
            } else if (b != 0) {
                bool negative = ((window << used) >> 63) != 0;
                used++;
                value = negative ? -b : b;
            }
        }
        // Peeking does not advance the reader, so the exact number of bits used is skipped here.
        in.skipBits(used);
    }
    // Whatever the window loop left undone is read value by value, under the same sign rule.
    for (; i < 15; i++)
        addFlexbits(block[kRefineOrder[i] - 1], static_cast<int32_t>(in.readBits(n)) * (1 << trim), in);
}

} // namespace

int32_t JxrDecoder::decodeMacroblockHighpass(JxrCodec& plane, JxrBitReader& in, const JxrMacroblockPosition& at,
                                              JxrFlexbits flexbits)
{
    const bool withFlexbits = flexbits == JxrFlexbits::Interleaved;
    if (at.x == 0 && at.y == 0)
        resetHpState(plane);
    if (at.x % 16 == 0) {
        resetScanTotals(plane.hpScan_[0]);
        resetScanTotals(plane.hpScan_[1]);
    }
    int direction = jxr::highpassDirection(plane, at.index);
    JxrModelBits& model = plane.model_[kBandHp];
    // Direction and bit widths are stored per macroblock because in frequency order the flexbits
    // pass needs them later, after updateModelBits has moved the model on.
    plane.hpDirection_[at.index] = static_cast<uint8_t>(direction);
    plane.hpModelBits_[at.index * 2] = static_cast<uint8_t>(model.bits[0]);
    plane.hpModelBits_[at.index * 2 + 1] = static_cast<uint8_t>(model.bits[1]);
    int modelBits[2] = {model.bits[0], model.bits[1]};
    // Two scan orders adapt separately; direction 1 uses the second and any other direction the
    // first.
    JxrScanOrder& order = plane.hpScan_[direction == 1 ? 1 : 0];
    int lumaPairs = 0, chromaPairs = 0;
    RunLevel pairs[17];
    for (int c = 0; c < plane.channels_; c++) {
        int blocks = blockCount(plane, c);
        int bits = modelBits[c == 0 ? 0 : 1];
        uint32_t pattern = plane.cbp_[c][at.index];
        int32_t* coefficients = coefficientsOf(plane, c, at.index);
        for (int j = 0; j < blocks; j++) {
            // For 16 blocks, bit j of the pattern follows the visiting order, and the table turns
            // it into the storage index. Smaller channels are stored in the order they are
            // visited.
            int block = blocks == 16 ? kVisitOrder[j] : j;
            int32_t* values = coefficients + 16 + 15 * block;
            if ((pattern >> j) & 1) {
                int count = decodeRunLevels(plane, in, kBandHp, channelKind(c), 1, pairs);
                if (count < 0)
                    return count;
                (c == 0 ? lumaPairs : chromaPairs) += count;
                // Scan positions run from 1, so values - 1 puts position 1 on the block's first
                // value. Scaling by `bits` leaves the low bits clear for the flexbits.
                if (int32_t r = placeScanned(order, pairs, count, values - 1, bits, kJxrRangeError))
                    return r;
            }
            // Applies to blocks without coded pairs as well, since their refinements are in the
            // stream too.
            if (withFlexbits)
                decodeFlexbitsBlock(in, values, bits, plane.trimFlexBits_);
        }
    }
    // Prediction may run only once, on finished values. If a flexbits pass is still to come, that
    // is, in frequency order with all bands present, it is left to that pass.
    if (!plane.frequencyMode_ || plane.bandsPresent_ == 1)
        predictHighpass(plane, at.index);
    updateModelBits(plane, kBandHp, lumaPairs, chromaPairs);
    if (adaptationPoint(at))
        adaptHpCodes(plane);
    return 0;
}

// Adds the low bits to highpass values decoded in an earlier pass, using the bit widths stored
// then, and afterwards does the prediction which that pass put off.
int32_t JxrDecoder::decodeMacroblockFlexbits(JxrCodec& plane, JxrBitReader& in, const JxrMacroblockPosition& at)
{
    for (int c = 0; c < plane.channels_; c++) {
        int blocks = blockCount(plane, c);
        int bits = plane.hpModelBits_[at.index * 2 + (c == 0 ? 0 : 1)];
        int32_t* coefficients = coefficientsOf(plane, c, at.index);
        for (int j = 0; j < blocks; j++) {
            int block = blocks == 16 ? kVisitOrder[j] : j;
            decodeFlexbitsBlock(in, coefficients + 16 + 15 * block, bits, plane.trimFlexBits_);
        }
    }
    predictHighpass(plane, at.index);
    return 0;
}

void JxrDecoder::predictHighpass(JxrCodec& plane, size_t index)
{
    for (int c = 0; c < plane.channels_; c++) {
        int32_t* blocks = coefficientsOf(plane, c, index) + 16;
        // Source and destination are the same blocks, so running this twice on a macroblock would
        // add the prediction twice.
        predictHighpassBlocks(blocks, blocks, blockCount(plane, c), plane.hpDirection_[index], 1);
    }
}

// Adds the predictors to DC and lowpass together, so it must wait until both are decoded, or until
// DC is when that is the only band.
void JxrDecoder::predictDcLowpass(JxrCodec& plane, const JxrMacroblockPosition& at)
{
    PredictionModes modes = predictionModes(plane, at.x, at.y, at.index);
    for (int c = 0; c < plane.channels_; c++) {
        int32_t predictor[16];
        bool ownFirstToFifth;
        dcLowpassPredictors(plane, c, at.index, modes, predictor, ownFirstToFifth);
        int32_t* m = coefficientsOf(plane, c, at.index);
        for (int i = 0; i < 16; i++)
            m[i] += predictor[i];
        // Comes after the loop because value 5 is predicted from this macroblock's own value 1,
        // which must already include its predictor.
        if (ownFirstToFifth)
            m[5] += m[1];
    }
}

namespace {

// Quantisers of one tile header; plane-wide values where the plane says so.
int32_t readTileHeaders(JxrCodec& plane, JxrBitReader& in, JxrTileRecord& tile, JxrBandSet carried, int bands)
{
    const bool dc = carried & kJxrDcBand, lp = carried & kJxrLowpassBand, hp = carried & kJxrHighpassBand;
    if (dc) {
        // The plane's values are filled in first, so whatever readQuantizerGroup does not write
        // keeps a defined value.
        std::memcpy(tile.dcQp, plane.dcQp_, sizeof tile.dcQp);
        if (!plane.dcUniform_) {
            uint8_t qp[16];
            std::memcpy(qp, plane.dcQp_, sizeof qp);
            plane.readQuantizerGroup(in, qp);
            std::memcpy(tile.dcQp, qp, sizeof qp);
        }
    }
    if (lp && bands != 3) {
        tile.useDcQp = false;
        if (plane.lpUniform_) {
            tile.lpCount = 1;
            for (int c = 0; c < 16; c++)
                tile.lpQp[c][0] = plane.lpQp_[c][0];
        } else {
            tile.useDcQp = in.readBit();
            // Lowpass borrows the DC quantisers as its single set. They must be in the tile record
            // already; in frequency order the DC pass has put them there.
            if (tile.useDcQp) {
                tile.lpCount = 1;
                for (int c = 0; c < 16; c++)
                    tile.lpQp[c][0] = tile.dcQp[c];
            } else {
                // The field holds the count less one, so a tile has 1 to 16 sets, and `i` selects
                // the set within each channel's row.
                tile.lpCount = static_cast<uint8_t>(in.readBits(4) + 1);
                for (int i = 0; i < tile.lpCount; i++) {
                    uint8_t qp[16];
                    for (int c = 0; c < 16; c++)
                        qp[c] = plane.lpQp_[c][0];
                    plane.readQuantizerGroup(in, qp);
                    for (int c = 0; c < 16; c++)
                        tile.lpQp[c][i] = qp[c];
                }
            }
        }
    }
    if (hp && bands < 2) {
        tile.useLpQp = false;
        if (plane.hpUniform_) {
            tile.hpCount = 1;
            for (int c = 0; c < 16; c++)
                tile.hpQp[c][0] = plane.hpQp_[c][0];
        } else {
            tile.useLpQp = in.readBit();
            if (tile.useLpQp) {
                // Count and sets are copied together, so the lowpass index of a macroblock, which
                // decodeQpIndices reuses in this case, is valid for highpass as well.
                tile.hpCount = tile.lpCount;
                std::memcpy(tile.hpQp, tile.lpQp, sizeof tile.hpQp);
            } else {
                tile.hpCount = static_cast<uint8_t>(in.readBits(4) + 1);
                for (int i = 0; i < tile.hpCount; i++) {
                    uint8_t qp[16];
                    for (int c = 0; c < 16; c++)
                        qp[c] = plane.hpQp_[c][0];
                    plane.readQuantizerGroup(in, qp);
                    for (int c = 0; c < 16; c++)
                        tile.hpQp[c][i] = qp[c];
                }
            }
        }
    }
    return 0;
}

} // namespace

namespace {

// In the spatial order the store is a ring of macroblock rows: a
// macroblock's coefficients start from zero (the layers write only what
// they code).
void clearMacroblock(JxrCodec& p, size_t index)
{
    // Covers only the values the channel really has: with 4 blocks that is 16 + 60 = 76 of its
    // 256.
    for (int c = 0; c < p.channels_; c++)
        std::memset(p.coefficients_[c] + index * 256, 0, sizeof(int32_t) * (16 + 15 * blockCount(p, c)));
}

// A packet that reads past the end of the data is truncated.
int32_t finishPacket(JxrBitReader& in)
{
    in.alignToByte();
    return in.overran() ? kJxrTruncated : 0;
}

// Walks the tiles in either stream order and calls the macroblock decoders. It holds references
// only, so codec, reader and output must outlive it.
struct TileWalker {
    JxrCodec& codec;
    JxrBitReader& in;
    JxrDecoderOutput& output;
    // Macroblock rows at and after this one are not decoded (the rest of
    // the tiles below a selected tile row, found through the index table).
    uint32_t endRow = UINT32_MAX;

    int planeCount() const { return codec.alpha_ ? 2 : 1; }
    JxrCodec& plane(int i) { return i == 0 ? codec : *codec.alpha_; }
    // The image's column count serves both planes, since copyForAlpha gave alpha the same tile
    // grid.
    JxrTileRecord& tileOf(int i, uint32_t tx, uint32_t ty) { return plane(i).tiles_[ty * codec.tileColumns_ + tx]; }

    int32_t readHeaders(uint32_t tx, uint32_t ty, JxrBandSet carried)
    {
        for (int i = 0; i < planeCount(); i++)
            readTileHeaders(plane(i), in, tileOf(i, tx, ty), carried, codec.bandsPresent_);
        return 0;
    }

    void readTrim()
    {
        // Without the flag nothing is trimmed. The value applies to both planes and lasts until
        // the next packet that carries one.
        int trim = codec.trimFlexFlag_ ? static_cast<int>(in.readBits(4)) : 0;
        codec.trimFlexBits_ = trim;
        if (codec.alpha_)
            codec.alpha_->trimFlexBits_ = trim;
    }

    bool checkStartCode()
    {
        // Expects the bytes 0, 0, 1 and accepts any fourth byte. After a mismatch the reader is
        // not at a defined place, so callers give up.
        bool ok = in.readBits(8) == 0 && in.readBits(8) == 0 && in.readBits(8) == 1;
        in.readBits(8);
        return ok;
    }

    // Runs body(plane, position) over the tile's macroblocks, each plane in
    // turn; positions index the store. `rowDone(row)` follows each
    // macroblock row.
    template <typename Body, typename RowDone>
    int32_t forEachMacroblock(uint32_t tx, uint32_t ty, Body body, RowDone rowDone)
    {
        uint32_t width = codec.tileColumnWidths_[tx], height = codec.tileRowHeights_[ty];
        uint32_t top = codec.tileRowHeights_[codec.tileRows_ + ty];
        // The comparison comes first because the subtraction is unsigned. A tile starting at row
        // 10 with 8 rows and endRow 14 is cut to 4 rows.
        if (endRow > top)
            height = std::min(height, endRow - top);
        for (uint32_t y = 0; y < height; y++) {
            JxrMacroblockPosition at = macroblockPosition(codec, tx, ty, 0, y);
            // The store can hold fewer rows than the image and is reused as a ring: with 4 store
            // rows, image row 9 lies in store row 1.
            size_t rowStart = static_cast<size_t>(at.row % codec.storeRows_) * codec.mbColumns_;
            for (uint32_t x = 0; x < width; x++) {
                at.x = x;
                at.column = codec.tileColumnWidths_[codec.tileColumns_ + tx] + x;
                at.index = rowStart + at.column;
                // At each position the image macroblock comes first in the stream and the alpha
                // macroblock directly after it, so the planes cannot be decoded separately.
                for (int i = 0; i < planeCount(); i++) {
                    int32_t r = body(plane(i), at);
                    if (r < 0)
                        return r;
                }
            }
            if (int32_t r = rowDone(at.row))
                return r;
        }
        return 0;
    }
    template <typename Body>
    int32_t forEachMacroblock(uint32_t tx, uint32_t ty, Body body)
    {
        return forEachMacroblock(tx, ty, body, [](uint32_t) { return 0; });
    }

    int32_t decodeSpatialTile(uint32_t tx, uint32_t ty)
    {
        // Steps over the packet's four start bytes without checking them.
        in.skipBytes(4);
        readTrim();
        readHeaders(tx, ty, kJxrAllBands);
        bool lastColumn = tx + 1 == codec.tileColumns_;
        // A row goes to the output stage once its last tile column is in,
        // unless its bits ran out or the alpha plane failed.
        auto rowDone = [&](uint32_t row) -> int32_t {
            if (in.overran())
                return kJxrTruncated;
            if (codec.alpha_ && codec.alpha_->error_)
                return codec.alpha_->error_;
            return lastColumn ? output.rowDecoded(row) : 0;
        };
        int32_t r = forEachMacroblock(tx, ty, [&](JxrCodec& p, const JxrMacroblockPosition& at) -> int32_t {
            // The store row may still hold an older macroblock, and the zero tests during
            // refinement depend on clean values.
            clearMacroblock(p, at.index);
            if (int32_t e = JxrDecoder::decodeQpIndices(p, in, at, kJxrLowpassAndHighpass))
                return e;
            if (int32_t e = JxrDecoder::decodeMacroblockDc(p, in, at))
                return e;
            if (p.bandsPresent_ == 3) {
                JxrDecoder::predictDcLowpass(p, at);
                return 0;
            }
            if (int32_t e = JxrDecoder::decodeMacroblockLowpass(p, in, at))
                return e;
            // Must precede the highpass stage, which takes its prediction direction from this
            // macroblock's state in the plane.
            JxrDecoder::predictDcLowpass(p, at);
            if (p.bandsPresent_ == 2)
                return 0;
            if (int32_t e = JxrDecoder::decodeMacroblockCbp(p, in, at))
                return e;
            return JxrDecoder::decodeMacroblockHighpass(
                p, in, at, p.bandsPresent_ == 0 ? JxrFlexbits::Interleaved : JxrFlexbits::Separate);
        }, rowDone);
        if (r < 0)
            return r;
        // A tile cut short at endRow leaves the reader in the middle of its packet, so there is no
        // packet end to align to. The next tile is found through the index table.
        if (codec.tileRowHeights_[codec.tileRows_ + ty] + codec.tileRowHeights_[ty] > endRow)
            return in.overran() ? kJxrTruncated : 0;
        return finishPacket(in);
    }

    int32_t decodeDcBandTile(uint32_t tx, uint32_t ty)
    {
        in.skipBytes(4);
        readHeaders(tx, ty, kJxrDcBand);
        int32_t r = forEachMacroblock(tx, ty, [&](JxrCodec& p, const JxrMacroblockPosition& at) -> int32_t {
            if (int32_t e = JxrDecoder::decodeMacroblockDc(p, in, at))
                return e;
            // If lowpass is to follow, prediction waits for that pass, because it handles DC and
            // lowpass in one go.
            if (p.bandsPresent_ == 3)
                JxrDecoder::predictDcLowpass(p, at);
            return 0;
        });
        return r < 0 ? r : finishPacket(in);
    }

    int32_t decodeLowpassBandTile(uint32_t tx, uint32_t ty)
    {
        if (!checkStartCode())
            return kJxrRangeError;
        readHeaders(tx, ty, kJxrLowpassBand);
        int32_t r = forEachMacroblock(tx, ty, [&](JxrCodec& p, const JxrMacroblockPosition& at) -> int32_t {
            // Tested for each plane, because image and alpha state their bands separately and one
            // may have fewer.
            if (p.bandsPresent_ == 3)
                return 0;
            if (int32_t e = JxrDecoder::decodeQpIndices(p, in, at, kJxrLowpassBand))
                return e;
            if (int32_t e = JxrDecoder::decodeMacroblockLowpass(p, in, at))
                return e;
            JxrDecoder::predictDcLowpass(p, at);
            return 0;
        });
        return r < 0 ? r : finishPacket(in);
    }

    int32_t decodeHighpassBandTile(uint32_t tx, uint32_t ty)
    {
        if (!checkStartCode())
            return kJxrRangeError;
        readHeaders(tx, ty, kJxrHighpassBand);
        int32_t r = forEachMacroblock(tx, ty, [&](JxrCodec& p, const JxrMacroblockPosition& at) -> int32_t {
            if (p.bandsPresent_ >= 2)
                return 0;
            if (int32_t e = JxrDecoder::decodeQpIndices(p, in, at, kJxrHighpassBand))
                return e;
            if (int32_t e = JxrDecoder::decodeMacroblockCbp(p, in, at))
                return e;
            // The flexbits have packets of their own in this order, so none are read here.
            return JxrDecoder::decodeMacroblockHighpass(p, in, at, JxrFlexbits::Separate);
        });
        return r < 0 ? r : finishPacket(in);
    }

    // A flexbits tile whose packet is absent from the index still runs its
    // macroblocks: their highpass is predicted, with nothing read.
    enum class Packet : uint8_t { Absent, Present };
    int32_t decodeFlexbitsBandTile(uint32_t tx, uint32_t ty, Packet packet)
    {
        if (packet == Packet::Present) {
            if (!checkStartCode())
                return kJxrRangeError;
            readTrim();
        }
        int32_t r = forEachMacroblock(tx, ty, [&](JxrCodec& p, const JxrMacroblockPosition& at) -> int32_t {
            if (p.bandsPresent_ != 0)
                return 0;
            if (packet == Packet::Absent) {
                JxrDecoder::predictHighpass(p, at.index);
                return 0;
            }
            return JxrDecoder::decodeMacroblockFlexbits(p, in, at);
        });
        // An absent packet has left the reader untouched, so there is nothing to align or to
        // check.
        if (r < 0 || packet == Packet::Absent)
            return r;
        return finishPacket(in);
    }

    // Tile rows wholly above the rows the output needs; without an index
    // table they are still read to find the packets after them.
    bool aboveNeededRows(uint32_t ty) const
    {
        // A tile row starting at 8 with 8 rows ends at 16, so it is skipped when row 16 is the
        // first one needed.
        return codec.tileRowHeights_[codec.tileRows_ + ty] + codec.tileRowHeights_[ty] <= output.firstNeededRow();
    }
    bool belowNeededRows(uint32_t ty) const
    {
        return codec.tileRowHeights_[codec.tileRows_ + ty] >= output.endOfNeededRows();
    }

    int32_t seekEntry(uint64_t entry)
    {
        if (entry >= codec.indexCount_)
            return kJxrRangeError;
        // Index entries count from the base that run marks just before the first packet.
        if (!in.seekFromBase(codec.indexTable_[entry]))
            return kJxrTruncated;
        return 0;
    }

    int32_t spatial()
    {
        // Without an index table a tile's packet ends only where its last
        // macroblock does, and the next tile starts there.
        if (codec.indexTable_)
            endRow = output.endOfNeededRows();
        // Tile rows lie from top to bottom, so the first one below the needed rows ends the work.
        for (uint32_t ty = 0; ty < codec.tileRows_ && !belowNeededRows(ty); ty++) {
            if (codec.indexTable_ && aboveNeededRows(ty))
                continue;
            for (uint32_t tx = 0; tx < codec.tileColumns_; tx++) {
                if (codec.indexTable_)
                    if (int32_t r = seekEntry(static_cast<uint64_t>(ty) * codec.tileColumns_ + tx))
                        return r;
                if (int32_t r = decodeSpatialTile(tx, ty))
                    return r;
            }
        }
        return 0;
    }

    int32_t frequency()
    {
        // Packets of the bands are located through the index alone, so frequency order cannot be
        // decoded without it.
        if (!codec.indexTable_)
            return kJxrRangeError;
        // One packet per band present: bandsPresent_ 0 gives 4 and 3 gives just the DC packet.
        uint64_t packets = 4 - static_cast<uint64_t>(codec.bandsPresent_);
        for (int band = 0; band < static_cast<int>(packets); band++) {
            for (uint32_t ty = 0; ty < codec.tileRows_ && !belowNeededRows(ty); ty++) {
                if (aboveNeededRows(ty))
                    continue;
                for (uint32_t tx = 0; tx < codec.tileColumns_; tx++) {
                    // The table keeps the packets of one tile together: with 4 packets per tile,
                    // band 1 of tile 2 is entry 2 * 4 + 1 = 9. The loops run band by band, because
                    // each band builds on the one before.
                    uint64_t entry = (static_cast<uint64_t>(ty) * codec.tileColumns_ + tx) * packets + band;
                    int32_t r;
                    // A negative entry marks a flexbits packet that is not there. The other bands
                    // have no such case and always go through seekEntry.
                    if (band == 3 && entry < codec.indexCount_ && codec.indexTable_[entry] < 0) {
                        r = decodeFlexbitsBandTile(tx, ty, Packet::Absent);
                    } else {
                        r = seekEntry(entry);
                        if (r == 0) {
                            switch (band) {
                            case 0: r = decodeDcBandTile(tx, ty); break;
                            case 1: r = decodeLowpassBandTile(tx, ty); break;
                            case 2: r = decodeHighpassBandTile(tx, ty); break;
                            default: r = decodeFlexbitsBandTile(tx, ty, Packet::Present); break;
                            }
                        }
                    }
                    if (r < 0)
                        return r;
                }
            }
        }
        return 0;
    }
};

} // namespace

// Decodes everything after the image header. The reads have to stay in this order, as each part
// begins where the one before ended, and sizes are checked against limits and remaining data
// before memory is allocated for them.
int32_t JxrDecoder::run(JxrCodec& codec, JxrBitReader& in)
{
    // The host's limit is checked before anything is allocated.
    if (static_cast<uint64_t>(codec.codedWidth_) * codec.codedHeight_ > codec.pixelLimit_)
        return codec.fail(kJxrUnsupported);
    if (int32_t r = codec.readImagePlaneHeader(in, JxrPlaneKind::Image))
        return codec.fail(r);
    bool narrowChroma = codec.internalFormat_ == 1 || codec.internalFormat_ == 2;
    // Here formats 1 and 2 need at least two macroblocks across: 32 coded columns in the image,
    // and with hard tiling a width of 2 in every tile column.
    if (codec.overlapMode_ >= 2 && narrowChroma) {
        if (codec.codedWidth_ < 32)
            return codec.fail(kJxrUnsupported);
        for (uint32_t i = 0; codec.hardTiling_ && i < codec.tileColumns_; i++)
            if (codec.tileColumnWidths_[i] < 2)
                return codec.fail(kJxrUnsupported);
    }
    if (codec.alphaFlag_) {
        JxrCodec* alpha = JxrCodec::create();
        if (!alpha)
            return codec.fail(kJxrOutOfMemory);
        // Attached to the codec at once, so that it is not lost if its header turns out to be bad.
        // The shared fields are copied before that header is read, because reading it depends on
        // the bit depth.
        codec.alpha_ = alpha;
        codec.copyForAlpha(alpha);
        if (int32_t r = alpha->readImagePlaneHeader(in, JxrPlaneKind::Alpha))
            return codec.fail(r);
    }
    if (codec.indexTableFlag_) {
        if (in.readBits(16) != 1)
            return codec.fail(in.overran() ? kJxrTruncated : kJxrRangeError);
        uint64_t tiles = static_cast<uint64_t>(codec.tileColumns_) * codec.tileRows_;
        // Frequency order has one entry per tile and band: 6 tiles with bandsPresent_ 1 make 6 * 3
        // = 18. Spatial order has one entry per tile.
        uint64_t count = codec.frequencyMode_ ? tiles * (4 - static_cast<uint64_t>(codec.bandsPresent_)) : tiles;
        if (count == 0 || count > kMaxIndexEntries)
            return codec.fail(kJxrOutOfMemory);
        // Every entry takes at least a byte: a count the data cannot hold
        // is refused before the table is allocated.
        if (static_cast<int64_t>(count) > in.length() - in.bytePosition())
            return codec.fail(kJxrTruncated);
        codec.indexTable_ = static_cast<int64_t*>(std::calloc(count, sizeof(int64_t)));
        if (!codec.indexTable_)
            return codec.fail(kJxrOutOfMemory);
        codec.ownsIndexTable_ = true;
        codec.indexCount_ = static_cast<uint32_t>(count);
        for (uint64_t i = 0; i < count; i++) {
            codec.indexTable_[i] = in.readVariableLengthWord();
            if (in.overran())
                return codec.fail(kJxrTruncated);
        }
    }
    // These values stay in place if the stream declares no profile or level.
    codec.profile_ = 111;
    codec.level_ = 255;
    int64_t subsequent = in.readVariableLengthWord();
    if (subsequent > 0) {
        int64_t used = 0;
        // Each entry takes 8 + 8 + 15 + 1 bits, which is 4 bytes, and the last bit ends the list.
        // A later entry replaces an earlier one.
        for (;;) {
            codec.profile_ = static_cast<int>(in.readBits(8));
            codec.level_ = static_cast<int>(in.readBits(8));
            in.readBits(15);
            bool last = in.readBit();
            used += 4;
            if (last || in.overran())
                break;
        }
        // Skips what the declared length covers beyond the entries: a length of 10 with two
        // entries leaves 2 bytes.
        if (subsequent > used)
            in.skipBytes(subsequent - used);
    }
    if (in.overran())
        return codec.fail(kJxrTruncated);
    if (int32_t r = codec.checkProfile(JxrDeclaredMatch::Nearest))
        return r;
    if (int32_t r = codec.checkLevel(JxrDeclaredMatch::Nearest))
        return r;
    // Index offsets are measured from here, so this must come after all the headers and before the
    // first seek.
    in.markBase();
    uint64_t tiles = static_cast<uint64_t>(codec.tileColumns_) * codec.tileRows_;
    if (tiles > static_cast<uint64_t>(kMaxTiles))
        return codec.fail(kJxrOutOfMemory);
    // Every tile has a packet of its own, at least its four start bytes
    // long: the tile records stay in proportion to the data.
    if (tiles * 4 > static_cast<uint64_t>(in.length() - in.bytePosition()))
        return codec.fail(kJxrTruncated);
    uint32_t storeRows = JxrDecoderOutput::storeRows(codec);
    if (int32_t r = codec.allocateImageStore(storeRows))
        return codec.fail(r);
    if (codec.alpha_) {
        // Alpha borrows the index table and is not marked as its owner, so the table has to stay
        // with the image codec.
        codec.alpha_->indexTable_ = codec.indexTable_;
        codec.alpha_->indexCount_ = codec.indexCount_;
        if (int32_t r = codec.alpha_->allocateImageStore(storeRows))
            return codec.fail(r);
    }
    JxrDecoderOutput output(codec);
    if (int32_t r = output.start())
        return codec.fail(r);
    TileWalker walker{codec, in, output};
    int32_t r = codec.frequencyMode_ ? walker.frequency() : walker.spatial();
    if (r < 0)
        return codec.fail(r);
    if (codec.alpha_ && codec.alpha_->error_)
        return codec.fail(codec.alpha_->error_);
    // In frequency order no macroblock is complete until the last band is in, so rows go to the
    // output only now, from top to bottom.
    if (codec.frequencyMode_)
        for (uint32_t row = 0; row < codec.mbRows_; row++)
            if (int32_t e = output.rowDecoded(row))
                return codec.fail(e);
    if (int32_t e = output.finish())
        return codec.fail(e);
    return codec.error_;
}

// Entry point for one codestream. An earlier error is returned unchanged, so a context that has
// failed decodes nothing more.
int32_t JxrCodec::decode(const uint8_t* data, int32_t length, uint32_t flags)
{
    if (error_)
        return error_;
    if (!data || length <= 0)
        return fail(kJxrTruncated);
    JxrBitReader in(data, length);
    if (int32_t r = readImageHeader(in))
        return fail(r);
    // Bit 0 of the flags asks for the image header alone; its fields are then filled and no
    // coefficient is decoded.
    if (flags & 1)
        return 0;
    return JxrDecoder::run(*this, in);
}

} // namespace tuvo
