// The entropy coding of one macroblock for the encoder: DC, lowpass,
// coded-block patterns, highpass and flexbits, in the order and with the
// adaptive state the decoder reads them; and the quantiser headers.
#include "player/image/jpegxr/JxrEncoderEntropy.h"

#include "player/image/jpegxr/JxrEntropy.h"
#include "player/image/jpegxr/JxrKernels.h"

#include <algorithm>
#include <cstring>

namespace tuvo {

using namespace jxr;

namespace {

using Position = JxrMacroblockPosition;

// With a tile 20 macroblocks wide this holds at x = 0, 16 and 19. All three bands use it, so their
// adaptive codes change at the same columns; a different test here would put the stream out of
// step with the decoder's tables.
bool adaptationPoint(const Position& at) { return at.x % 16 == 0 || at.x + 1 == at.tileWidth; }

// The encoder's mirror of the decoder's run-level reading.
int32_t writeRunLevels(JxrCodec& plane, JxrBitWriter& out, Band band, ChannelKind channel, int start,
                       const RunLevel* pairs, int count)
{
    // A block without non-zero values has no form in this syntax. Callers write a pattern bit
    // first and come here only when there is at least one pair.
    if (count < 1 || count > 16)
        return kJxrUnsupported;
    const RunLevelRecords records = runLevelRecords(band, channel);
    // 0 after the last pair, 1 when the next run is 0, else 2 (without a
    // branch: the last pair looks at itself and is multiplied away).
    auto continuationAfter = [&](int i) {
        int more = i + 1 < count;
        return more * (1 + (pairs[i + more].run != 0));
    };
    int magnitude = std::abs(pairs[0].level);
    // Joins three facts into one symbol from 0 to 11: run is 0 (1), magnitude above 1 (2), and
    // what follows (0, 4 or 8). Pairs {0, 3}, {2, -1} give 1 + 2 + 8 = 11.
    int s = (pairs[0].run == 0 ? 1 : 0) + (magnitude > 1 ? 2 : 0) + 4 * continuationAfter(0);
    encodeFirstIndex(out, plane.codes_[records.first], s);
    // The context is 1 only when the first run is 0 and the next one is too: a continuation of 2
    // sets bit 8 of s, not bit 4.
    int k = ((s & 1) && (s & 4)) ? 1 : 0;
    out.putBit(pairs[0].level < 0);
    if (magnitude > 1 && !writeLevel(out, plane.codes_[records.level + k], magnitude))
        return kJxrUnsupported;
    // Position the next pair counts from, in a block that ends at 15. The longest run still
    // possible is 15 - location, which bounds the run code; from start 1 that is 14.
    int location = start;
    encodeRun(out, pairs[0].run, 15 - location); // a run of 0 writes nothing
    location += pairs[0].run + 1;
    for (int i = 1; i < count; i++) {
        encodeRun(out, pairs[i].run, 15 - location);
        int landing = location + pairs[i].run;
        magnitude = std::abs(pairs[i].level);
        int continuation = continuationAfter(i);
        int t = (magnitude > 1 ? 1 : 0) + 2 * continuation;
        // Position 15 is the last, so nothing can follow and only the magnitude flag is sent. A t
        // above 1 means there are pairs beyond the end of the block.
        if (landing == 15) {
            if (t > 1)
                return kJxrUnsupported;
            out.putBit(static_cast<uint32_t>(t));
        } else if (landing == 14) {
            // From 14 only position 15 is left, so a following pair has run 0 and t stays within 0
            // to 3. That makes a small fixed code enough, and the adaptive index code is left out.
            static constexpr uint32_t codes[4] = {0, 6, 2, 7};
            static constexpr int lengths[4] = {1, 3, 2, 3};
            out.putBits(codes[t], lengths[t]);
        } else {
            encodeIndex(out, plane.codes_[records.index + k], t);
        }
        // Once 0, the context stays 0 for the rest of the block; it survives only while each next
        // run is 0. The index above is coded with the old context and the level below with the new
        // one, so this line must stay between them.
        k &= continuation;
        out.putBit(pairs[i].level < 0);
        if (magnitude > 1 && !writeLevel(out, plane.codes_[records.level + k], magnitude))
            return kJxrUnsupported;
        location = landing + 1;
    }
    return 0;
}

// Collects pairs of the values through an adaptive scan, updating it as the
// decoder will. `nonZero` counts the values that are not 0: once the last of
// them is taken the rest of the scan holds only zeros and changes nothing.
int collectRunLevels(JxrScanOrder& order, const int32_t* values, int nonZero, RunLevel* pairs)
{
    // Without branches on the values, which follow no pattern: a pair is
    // written at every entry and kept only when its value is not 0, and the
    // exchange of two places is a choice between their old contents. The
    // total of the place before rides along in `before`.
    int count = 0, run = 0;
    int32_t before = order.total[0];
    // The loop has no other bound, so `nonZero` must be the exact number of non-zero values at the
    // positions scanned from entry 1. Too large a count would run past the end of the scan.
    for (int entry = 1; count < nonZero; entry++) {
        uint8_t position = order.position[entry];
        int32_t v = values[position];
        int taken = v != 0;
        pairs[count] = {run, v};
        count += taken;
        // The mask is all ones after a zero, so the run grows by one, and 0 after a taken value,
        // so the run restarts.
        run = (run + 1) & (taken - 1);
        int32_t total = order.total[entry] + taken;
        // All ones when the places exchange (masks, as a compiler turns
        // choices back into branches).
        uint32_t exchange = 0u - static_cast<uint32_t>(taken & (entry > 1) & (total > before));
        uint32_t previous = order.position[entry - 1];
        uint32_t positions = (previous ^ position) & exchange;
        int32_t totals = static_cast<int32_t>(static_cast<uint32_t>(before ^ total) & exchange);
        order.position[entry - 1] = static_cast<uint8_t>(previous ^ positions);
        order.position[entry] = static_cast<uint8_t>(position ^ positions);
        order.total[entry - 1] = before ^ totals;
        before = total ^ totals;
        order.total[entry] = before;
    }
    return count;
}

// Shifts the magnitude so that the result rounds towards zero: -5 with 1 bit gives -2, where
// shifting the signed value would give -3. The low bits written separately are also taken from the
// magnitude, so both halves must split it the same way.
int32_t quantizeForModelBits(int32_t v, int bits)
{
    int32_t magnitude = (v < 0 ? -v : v) >> bits;
    return v < 0 ? -magnitude : magnitude;
}

// Splits 15 values into their parts above `bits` (at out[1..15]); returns how
// many are not 0.
// (Loops of 12 and 3: the compiler puts the first in vectors.)
int splitBlock(const int32_t* values, int bits, int32_t* out)
{
    int nonZero = 0;
    // Position 0 is not part of the highpass block. The output is shifted by one so that the
    // positions in the scan order index it directly.
    out[0] = 0;
    for (int i = 0; i < 12; i++) {
        out[i + 1] = quantizeForModelBits(values[i], bits);
        nonZero += out[i + 1] != 0;
    }
    for (int i = 12; i < 15; i++) {
        out[i + 1] = quantizeForModelBits(values[i], bits);
        nonZero += out[i + 1] != 0;
    }
    return nonZero;
}

// True when one of the 15 values reaches 2^bits in magnitude.
bool anyAbove(const int32_t* values, int bits)
{
    // OR is enough because no carries arise: 3 and 4 give 7, which has no bit at or above bit 3,
    // just as neither value reaches 8.
    uint32_t any = 0;
    for (int i = 0; i < 12; i++)
        any |= static_cast<uint32_t>(values[i] < 0 ? -values[i] : values[i]);
    for (int i = 12; i < 15; i++)
        any |= static_cast<uint32_t>(values[i] < 0 ? -values[i] : values[i]);
    return (any >> bits) != 0;
}

// The bits of a value below its model bits: with f = |v| >> trim, the low
// n = bits - trim bits of f, then the sign when f has no higher bits and
// those are not all 0. Lowpass refinement is this with trim 0, highpass
// flexbits with the tile's trim. Returns the code (its low `width` bits).
inline uint32_t lowBitsOf(int32_t v, int n, uint32_t mask, int trim, int& width)
{
    uint32_t negative = static_cast<uint32_t>(v) >> 31;
    uint32_t f = ((static_cast<uint32_t>(v) ^ (0u - negative)) + negative) >> trim;
    // f from 1 to mask: no bits above the low ones, and those not all 0.
    uint32_t sign = f - 1u < mask;
    width = n + static_cast<int>(sign);
    uint32_t low = f & mask;
    // With n = 3 and trim 0, -5 gives f = 5 and needs its sign: 5 + 5 + 1 = 11 in 4 bits. For -13,
    // f is above the mask, so just the low bits 5 go out in 3 bits; its sign was sent with the
    // run-level pair.
    return low + (low & (0u - sign)) + (sign & negative); // (low << sign) | sign bit

}

void writeLowBits(JxrBitWriter& out, int32_t v, int bits, int trim)
{
    int n = bits - trim, width;
    if (n > 0) {
        uint32_t code = lowBitsOf(v, n, (1u << n) - 1, trim, width);
        out.putBits(code, width);
    }
}

// Positions 4, 8, 12, 1, ... of kRefineOrder, less one: the order of a
// block's 15 values below their model bits, counted from position 1.
constexpr int kLowBitsOrder[15] = {3, 7, 11, 0, 4, 8, 12, 1, 5, 9, 13, 2, 6, 10, 14};

// The low bits of a block's 15 values (positions 1 to 15) in that order: the
// codes are formed in natural order (which the compiler puts in vectors),
// then gathered into a word that goes to the writer 32 bits at a time.
void writeLowBits(JxrBitWriter& out, const int32_t* values, int bits, int trim)
{
    int n = bits - trim;
    // Nothing is left to send when the trim covers all the model bits, or when there are none.
    if (n <= 0)
        return;
    uint32_t mask = (1u << n) - 1;
    uint32_t codes[15];
    int widths[15];
    for (int i = 0; i < 12; i++)
        codes[i] = lowBitsOf(values[i], n, mask, trim, widths[i]);
    for (int i = 12; i < 15; i++)
        codes[i] = lowBitsOf(values[i], n, mask, trim, widths[i]);
    uint64_t word = 0;
    int length = 0;
    for (int k : kLowBitsOrder) {
        word = (word << widths[k]) | codes[k];
        length += widths[k];
        // With 30 bits waiting and a code of 5, the upper 32 go out and 3 stay. Bits already sent
        // remain in `word` above `length`: the cast drops them here, but the final call can pass
        // some along, so putBits has to take only the low `length` bits. That last length may be
        // 0.
        if (length >= 32) {
            length -= 32;
            out.putBits(static_cast<uint32_t>(word >> length), 32);
        }
    }
    out.putBits(static_cast<uint32_t>(word), length);
}

void writeQuantizerGroup(JxrBitWriter& out, const JxrCodec& p, const uint8_t* qp)
{
    // The mode decides how many quantisers follow: 0 sends one for all channels, 1 sends the first
    // channel's and one shared by the others, 2 sends one per channel. A single channel sends no
    // mode and is treated as 0.
    int mode = p.channels_ > 1 ? p.channelMode_ : 0;
    if (p.channels_ > 1)
        out.putBits(static_cast<uint32_t>(mode), 2);
    if (mode == 0) {
        out.putBits(qp[0], 8);
    } else if (mode == 1) {
        out.putBits(qp[0], 8);
        out.putBits(qp[1], 8);
    } else if (mode == 2) {
        for (int c = 0; c < p.channels_; c++)
            out.putBits(qp[c], 8);
    }
}

} // namespace

namespace jxr {

void writePlaneHeader(JxrBitWriter& out, const JxrCodec& p)
{
    out.putBits(static_cast<uint32_t>(p.internalFormat_), 3);
    out.putBit(p.scaled_);
    out.putBits(static_cast<uint32_t>(p.bandsPresent_), 4);
    // The internal format decides whether this byte exists. For format 6 the channel count less
    // one sits in the upper four bits, so 4 channels give 0x30 and 16 is the most that fits.
    if (isYuv(p.internalFormat_))
        out.putBits(0, 8);
    else if (p.internalFormat_ == 6)
        out.putBits(static_cast<uint32_t>(p.channels_ - 1) << 4, 8);
    if (p.bitDepth_ == 2 || p.bitDepth_ == 3 || p.bitDepth_ == 6)
        out.putBits(static_cast<uint32_t>(p.shiftBits_), 8);
    if (p.bitDepth_ == 7)
        out.putBits(static_cast<uint32_t>((p.mantissaBits_ << 8) | p.exponentBias_), 16);
    // In JPEG XR a set flag here says that the band's quantisers are uniform over the plane and
    // follow at once. The lowpass and highpass groups below have the same flag, each after a
    // reserved 0 bit.
    out.putBit(1);
    writeQuantizerGroup(out, p, p.dcQp_);
    uint8_t qp[16];
    // Higher values of bandsPresent_ mean fewer bands: 3 is DC alone, 2 adds lowpass, 1 adds
    // highpass and 0 adds flexbits. Each group is written only when its band is there, matching
    // the tests in predictAndCode.
    if (p.bandsPresent_ != 3) {
        out.putBit(0);
        out.putBit(1);
        // Only the first lowpass quantiser of each channel goes into the header. All 16 entries
        // are copied, and writeQuantizerGroup picks those the mode needs.
        for (int c = 0; c < 16; c++)
            qp[c] = p.lpQp_[c][0];
        writeQuantizerGroup(out, p, qp);
        if (p.bandsPresent_ != 2) {
            out.putBit(0);
            out.putBit(1);
            for (int c = 0; c < 16; c++)
                qp[c] = p.hpQp_[c][0];
            writeQuantizerGroup(out, p, qp);
        }
    }
    out.flushByte();
}

} // namespace jxr

namespace {

// A macroblock takes 256 places in each channel: DC and lowpass in the first 16, then up to 16
// blocks of 15 highpass values.
int32_t* coefficientsOf(JxrCodec& p, int c, size_t index) { return p.coefficients_[c] + index * 256; }

// Residual of one macroblock after DC and lowpass prediction.
void predictDcLowpass(JxrCodec& p, const Position& at, int32_t residual[16][16])
{
    PredictionModes modes = predictionModes(p, at.x, at.y, at.index);
    for (int c = 0; c < p.channels_; c++) {
        const int32_t* m = coefficientsOf(p, c, at.index);
        int32_t predictor[16];
        bool ownFirstToFifth;
        dcLowpassPredictors(p, c, at.index, modes, predictor, ownFirstToFifth);
        for (int i = 0; i < 16; i++)
            residual[c][i] = m[i] - predictor[i];
        // Position 5 is further reduced by this macroblock's own position 1. It is the full
        // coefficient m[1] that is subtracted, not its residual.
        if (ownFirstToFifth)
            residual[c][5] -= m[1];
    }
}

// Highpass residual of one channel after prediction within the macroblock.
void predictHighpassResidual(JxrCodec& p, int c, size_t index, int direction, int32_t* residual)
{
    int blocks = blockCount(p, c);
    const int32_t* m = coefficientsOf(p, c, index) + 16;
    // The copy leaves the stored coefficients untouched, and the kernel gets them as its source,
    // apart from the residual it changes. The -1 makes it subtract the prediction.
    std::memcpy(residual, m, sizeof(int32_t) * 15 * static_cast<size_t>(blocks));
    predictHighpassBlocks(residual, m, blocks, direction, -1);
}

} // namespace

// `parts` selects bands by bit: 1 for DC, 2 for lowpass, 4 for patterns and highpass. Macroblocks
// must come in raster order from the tile's first, because the states are reset there and each
// later one depends on what the earlier ones left in the codec. `flex`, when given, receives the
// flexbits apart from `out`.
void JxrEncoder::predictAndCode(JxrCodec& p, JxrBitWriter& out, JxrBitWriter* flex, const Position& at, int parts,
                                int32_t& error)
{
    // An error is sticky: later calls write nothing. Bits put out before the failure stay in the
    // writers.
    if (error)
        return;
    int format = p.internalFormat_;
    bool yuv = isYuv(format);
    // In these two formats U and V have fewer blocks, and their lowpass values are coded together
    // as one interleaved run instead of channel by channel.
    bool joint = format == 1 || format == 2;
    int32_t residual[16][16];
    predictDcLowpass(p, at, residual);
    if (parts & 1) { // DC
        if (at.x == 0 && at.y == 0)
            resetDcState(p);
        JxrModelBits& model = p.model_[kBandDc];
        int lumaCount = 0, chromaCount = 0;
        int flags = 0;
        for (int c = 0; c < p.channels_; c++) {
            int bits = model.bits[c == 0 ? 0 : 1];
            int32_t v = residual[c][0];
            if (((v < 0 ? -v : v) >> bits) != 0)
                flags |= 1 << c;
        }
        // With 2 model bits, -13 has magnitude 13: 13 >> 2 is 3, sent as level 4, then the low
        // bits 01, then the sign. Adding one keeps the level at 2 or more, as in the run-level
        // calls. Unlike lowpass refinement, the sign follows for every non-zero value, and a zero
        // still sends its low bits.
        auto writeDcValue = [&](int c, JxrAdaptiveCode& record) {
            int bits = model.bits[c == 0 ? 0 : 1];
            int32_t v = residual[c][0];
            uint32_t magnitude = static_cast<uint32_t>(v < 0 ? -v : v);
            if ((flags >> c) & 1)
                if (!writeLevel(out, record, static_cast<int>(magnitude >> bits) + 1))
                    error = kJxrUnsupported;
            out.putBits(magnitude & ((1u << bits) - 1), bits);
            if (v != 0)
                out.putBit(v < 0);
            (c == 0 ? lumaCount : chromaCount) += (flags >> c) & 1;
        };
        if (yuv) {
            // Presence of Y (bit 0), U (bit 1) and V (bit 2) as one code word.
            static constexpr uint32_t words[8] = {2, 3, 1, 0, 1, 2, 1, 3};
            static constexpr int lengths[8] = {2, 2, 5, 5, 3, 3, 4, 3};
            // The words form a prefix code indexed by the flags: Y and V without U is 5, sent as
            // 010.
            out.putBits(words[flags], lengths[flags]);
            for (int c = 0; c < 3; c++)
                writeDcValue(c, p.codes_[c == 0 ? kDcLevelLuma : kDcLevelChroma]);
        } else {
            for (int c = 0; c < p.channels_; c++) {
                out.putBit((flags >> c) & 1);
                writeDcValue(c, p.codes_[kDcLevelLuma]);
            }
        }
        // The model moves on only after all values are written, since the decoder knows the counts
        // only then. Doing it earlier would change the widths halfway through the macroblock.
        updateModelBits(p, kBandDc, lumaCount, chromaCount);
        if (adaptationPoint(at))
            adaptDcCodes(p);
    }
    if ((parts & 2) && p.bandsPresent_ != 3) { // lowpass
        if (at.x == 0 && at.y == 0)
            resetLpState(p);
        // Unlike the code tables, the scan totals are not touched at the tile's last column.
        if (at.x % 16 == 0)
            resetScanTotals(p.lpScan_);
        JxrModelBits& model = p.model_[kBandLp];
        int fullChannels = joint ? 1 : p.channels_;
        int32_t high[16][16]; // positions 1 to blockCount - 1 of each channel
        int nonZero[16] = {};
        int pattern = 0;
        for (int c = 0; c < p.channels_; c++) {
            int bits = model.bits[c == 0 ? 0 : 1];
            int n = blockCount(p, c);
            for (int i = 1; i < n; i++) {
                high[c][i] = quantizeForModelBits(residual[c][i], bits);
                nonZero[c] += high[c][i] != 0;
            }
            // With joint chroma, U and V share bit 1, so a non-zero value in either gives 2.
            // Otherwise each channel has its own bit.
            if (nonZero[c])
                pattern |= joint && c > 0 ? 2 : 1 << c;
        }
        if (yuv) {
            int highest = format == 3 ? 7 : 3;
            if (p.lpCountZero_ >= 1 && p.lpCountMax_ >= 0) {
                out.putBits(static_cast<uint32_t>(pattern), format == 3 ? 3 : 2);
            } else {
                // When full patterns have been more common than empty ones the value is inverted,
                // so the common case gets the one-bit code: pattern 7 becomes 0. For format 3 the
                // codes are 0, 100 and then 1010 to 1111.
                int value = p.lpCountMax_ < p.lpCountZero_ ? highest - pattern : pattern;
                if (format == 3) {
                    if (value == 0)
                        out.putBit(0);
                    else if (value == 1)
                        out.putBits(4, 3);
                    else
                        out.putBits(static_cast<uint32_t>(value + 8), 4);
                } else {
                    static constexpr uint32_t words[4] = {0, 2, 6, 7};
                    static constexpr int lengths[4] = {1, 2, 3, 3};
                    out.putBits(words[value], lengths[value]);
                }
            }
            // A counter drops by 3 when its case occurs and rises by 1 otherwise, so it falls
            // while the case makes up more than a quarter of macroblocks. The update comes after
            // the pattern is written, because the decoder chooses the code from the old counts.
            p.lpCountMax_ = std::clamp(p.lpCountMax_ + (pattern == highest ? -3 : 1), -8, 7);
            p.lpCountZero_ = std::clamp(p.lpCountZero_ + (pattern == 0 ? -3 : 1), -8, 7);
        } else {
            for (int c = 0; c < p.channels_; c++)
                out.putBit((pattern >> c) & 1);
        }
        int lumaPairs = 0, chromaPairs = 0;
        RunLevel pairs[16];
        // Each channel's refinement bits follow its own run-level pairs.
        for (int c = 0; c < fullChannels && !error; c++) {
            if ((pattern >> c) & 1) {
                int count = collectRunLevels(p.lpScan_, high[c], nonZero[c], pairs);
                (c == 0 ? lumaPairs : chromaPairs) += count;
                error = writeRunLevels(p, out, kBandLp, channelKind(c), 1, pairs, count);
            }
            // Written even when the pattern bit is clear: values too small for a pair still have
            // their low bits.
            writeLowBits(out, residual[c] + 1, model.bits[c == 0 ? 0 : 1], 0);
        }
        if (joint && (pattern & 2) && !error) {
            const int* positions = format == 1 ? kChroma420Positions : kChroma422Positions;
            int n = format == 1 ? 6 : 14, count = 0, run = 0;
            // U and V alternate at each position: i = 3 is V at positions[1]. The scan is fixed,
            // not adaptive. Starting at 10 with 6 values, or at 2 with 14, both end at 15, where
            // writeRunLevels expects a block to end.
            for (int i = 0; i < n; i++) {
                int32_t v = high[1 + (i & 1)][positions[i / 2]];
                if (v == 0) {
                    run++;
                    continue;
                }
                pairs[count++] = {run, v};
                run = 0;
            }
            chromaPairs += count;
            error = writeRunLevels(p, out, kBandLp, ChannelKind::Chroma, format == 1 ? 10 : 2, pairs, count);
        }
        if (joint && model.bits[1] > 0) {
            const int* order = format == 1 ? kChroma420Refine : kChroma422Refine;
            for (int k = 0; k < (format == 1 ? 3 : 7); k++)
                for (int c = 1; c <= 2; c++)
                    writeLowBits(out, residual[c][order[k]], model.bits[1], 0);
        }
        updateModelBits(p, kBandLp, lumaPairs, chromaPairs);
        if (adaptationPoint(at))
            adaptLpCodes(p);
    }
    if ((parts & 4) && p.bandsPresent_ < 2 && !error) { // coded block pattern and highpass
        if (at.x == 0 && at.y == 0) {
            resetCbpState(p);
            resetHpState(p);
        }
        if (at.x % 16 == 0) {
            resetScanTotals(p.hpScan_[0]);
            resetScanTotals(p.hpScan_[1]);
        }
        int direction = jxr::highpassDirection(p, at.index);
        // The direction and the model bits are recorded per macroblock before updateModelBits
        // moves the model on.
        p.hpDirection_[at.index] = static_cast<uint8_t>(direction);
        JxrModelBits& model = p.model_[kBandHp];
        int modelBits[2] = {model.bits[0], model.bits[1]};
        p.hpModelBits_[at.index * 2] = static_cast<uint8_t>(modelBits[0]);
        p.hpModelBits_[at.index * 2 + 1] = static_cast<uint8_t>(modelBits[1]);
        int32_t hp[16][240];
        uint32_t coded[16] = {};
        for (int c = 0; c < p.channels_; c++) {
            predictHighpassResidual(p, c, at.index, direction, hp[c]);
            int blocks = blockCount(p, c), bits = modelBits[c == 0 ? 0 : 1];
            uint32_t actual = 0;
            for (int j = 0; j < blocks; j++) {
                // Bit j of a pattern follows coding order while the values lie in storage order,
                // so that with 16 blocks each group of four bits is one quadrant. The value loop
                // below must use the same mapping.
                int block = blocks == 16 ? kVisitOrder[j] : j;
                if (anyAbove(hp[c] + 15 * block, bits))
                    actual |= 1u << j;
            }
            // The pattern is stored as it is, before prediction: the macroblocks to the right and
            // below take their neighbour bit from it, and the value loop tests it.
            p.cbp_[c][at.index] = static_cast<uint16_t>(actual);
            uint32_t neighbour;
            if (at.x > 0)
                neighbour = cbpNeighbourBit(p.cbp_[c][at.index - 1], blocks, CbpNeighbour::Left);
            else if (at.y > 0)
                neighbour = cbpNeighbourBit(p.cbp_[c][at.index - p.mbColumns_], blocks, CbpNeighbour::Above);
            else
                neighbour = 1;
            coded[c] = predictCbpEncode(p.cbpModel_[c == 0 ? 0 : 1], actual, blocks, neighbour);
        }
        // The coded pattern, quadrant by quadrant.
        int passes = (format == 0 || yuv) ? 1 : p.channels_;
        for (int pass = 0; pass < passes; pass++) {
            int mask = 0;
            uint32_t chromaIn[4] = {};
            for (int q = 0; q < 4; q++) {
                if ((coded[pass] >> (4 * q)) & 15)
                    mask |= 1 << q;
                if (yuv) {
                    for (int c = 1; c <= 2; c++) {
                        bool any;
                        if (format == 1)
                            any = (coded[c] >> q) & 1;
                        else if (format == 2) {
                            // Each quadrant owns two chroma blocks, two bits apart: quadrant 3 has
                            // bits 5 and 7.
                            int upper = (q / 2) * 4 + (q % 2);
                            any = ((coded[c] >> upper) & 1) || ((coded[c] >> (upper + 2)) & 1);
                        } else
                            any = (coded[c] >> (4 * q)) & 15;
                        if (any) {
                            chromaIn[q] |= 1u << (c - 1);
                            mask |= 1 << q;
                        }
                    }
                }
            }
            int count = __builtin_popcount(static_cast<unsigned>(mask));
            encodeNumCbp(out, p.codes_[kNumCbp], count);
            // Names which of four items are set once their number is known, so 0 and 4 need
            // nothing. Two set bits use a table: 9 is sent as 101. Three are named by the one
            // missing: 11 lacks bit 2, so 2 is sent.
            auto writePatternIndex = [&](int selection, int n) {
                if (n == 1) {
                    out.putBits(static_cast<uint32_t>(__builtin_ctz(static_cast<unsigned>(selection))), 2);
                } else if (n == 2) {
                    static constexpr int pairsOf[6] = {3, 5, 6, 9, 10, 12};
                    static constexpr uint32_t words[6] = {0, 1, 4, 5, 6, 7};
                    static constexpr int lengths[6] = {2, 2, 3, 3, 3, 3};
                    for (int i = 0; i < 6; i++)
                        if (pairsOf[i] == selection)
                            out.putBits(words[i], lengths[i]);
                } else if (n == 3) {
                    out.putBits(static_cast<uint32_t>(__builtin_ctz(static_cast<unsigned>(15 ^ selection))), 2);
                }
            };
            writePatternIndex(mask, count);
            for (int q = 0; q < 4; q++) {
                if (!((mask >> q) & 1))
                    continue;
                int luma = static_cast<int>((coded[pass] >> (4 * q)) & 15);
                int base, suffix = 0, suffixBits = 0;
                // Sorts the luma pattern into classes: none, one block, the pairs 3 and 12, the
                // other pairs, three blocks, all four. The suffix picks the member: 10 is class 3
                // with suffix 3.
                switch (luma) {
                case 0: base = 0; break;
                case 15: base = 5; break;
                case 3: case 12: base = 2; suffix = luma == 12; suffixBits = 1; break;
                case 1: case 2: case 4: case 8: base = 1; suffix = __builtin_ctz(static_cast<unsigned>(luma)); suffixBits = 2; break;
                case 5: case 6: case 9: case 10: base = 3; suffix = luma == 5 ? 0 : luma == 6 ? 1 : luma == 9 ? 2 : 3; suffixBits = 2; break;
                default: base = 4; suffix = luma == 7 ? 0 : luma == 11 ? 1 : luma == 13 ? 2 : 3; suffixBits = 2; break;
                }
                int chroma = static_cast<int>(chromaIn[q]);
                // Without chroma a marked quadrant has luma, so base is at least 1 and the value
                // runs from 0 to 4. With chroma, bases 0 to 2 give 5 to 7, and 3 to 5 share 8,
                // told apart by the extra bits below.
                int value = chroma ? std::min(base + 5, 8) : base - 1;
                encodeNumBlockCbp(out, p.codes_[kNumBlockCbp], yuv, value);
                if (chroma) {
                    if (chroma == 1)
                        out.putBit(1);
                    else
                        out.putBits(chroma == 2 ? 1 : 0, 2);
                    if (value == 8) {
                        if (base == 3)
                            out.putBit(1);
                        else
                            out.putBits(base == 4 ? 1 : 0, 2);
                    }
                }
                out.putBits(static_cast<uint32_t>(suffix), suffixBits);
                for (int c = 1; c <= 2; c++) {
                    if (!((chroma >> (c - 1)) & 1))
                        continue;
                    if (format == 2) {
                        int upper = (q / 2) * 4 + (q % 2);
                        int which = static_cast<int>(((coded[c] >> upper) & 1) | (((coded[c] >> (upper + 2)) & 1) << 1));
                        if (which == 1)
                            out.putBit(1);
                        else
                            out.putBits(which == 2 ? 1 : 0, 2);
                    } else if (format == 3) {
                        // The number of blocks goes first, as 1, 01, 000 or 001 for one to four,
                        // then which they are: pattern 6 gives 01 and 100. Zero cannot occur here,
                        // as the channel's chroma bit is set.
                        int sub = static_cast<int>((coded[c] >> (4 * q)) & 15);
                        int n = __builtin_popcount(static_cast<unsigned>(sub));
                        static constexpr uint32_t words[5] = {0, 1, 1, 0, 1};
                        static constexpr int lengths[5] = {0, 1, 2, 3, 3};
                        out.putBits(words[n], lengths[n]);
                        writePatternIndex(sub, n);
                    }
                }
            }
        }
        // Highpass values and flexbits.
        JxrScanOrder& order = p.hpScan_[direction == 1 ? 1 : 0];
        int lumaPairs = 0, chromaPairs = 0;
        JxrBitWriter& flexOut = flex ? *flex : out;
        // A separate writer gets the flexbits whatever bandsPresent_ says. Without one they follow
        // each block in `out`, but only when the band is present and frequency mode is off.
        bool writeFlex = flex ? true : p.bandsPresent_ == 0;
        for (int c = 0; c < p.channels_ && !error; c++) {
            int blocks = blockCount(p, c), bits = modelBits[c == 0 ? 0 : 1];
            uint32_t pattern = p.cbp_[c][at.index];
            for (int j = 0; j < blocks && !error; j++) {
                int block = blocks == 16 ? kVisitOrder[j] : j;
                const int32_t* values = hp[c] + 15 * block;
                if ((pattern >> j) & 1) {
                    int32_t high[16];
                    // The pattern bit was set by anyAbove with the same `bits`, so at least one
                    // value is non-zero here and writeRunLevels gets its minimum of one pair.
                    int nonZero = splitBlock(values, bits, high);
                    RunLevel pairs[16];
                    int count = collectRunLevels(order, high, nonZero, pairs);
                    (c == 0 ? lumaPairs : chromaPairs) += count;
                    error = writeRunLevels(p, out, kBandHp, channelKind(c), 1, pairs, count);
                }
                if (writeFlex && !(flex == nullptr && p.frequencyMode_))
                    writeLowBits(flexOut, values, bits, p.trimFlexBits_);
            }
        }
        // The model and then the codes change only after the last block, so the whole macroblock
        // is coded with one state.
        updateModelBits(p, kBandHp, lumaPairs, chromaPairs);
        if (adaptationPoint(at))
            adaptHpCodes(p);
    }
}

} // namespace tuvo
