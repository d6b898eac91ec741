/*
 * Converts between 256 samples and a packet of at most 512 bits: 23 band levels, then two halves
 * of 124 quantised coefficients that share those levels and one set of widths. Encoding transforms
 * two blocks of 128, codes their band energies and rounds each coefficient to an entry of
 * kDequant; decoding goes the other way and puts noise where the width is zero. Both directions
 * derive the widths from the quantised levels, which keeps them in step without sending the
 * widths. state_ carries the overlap from block to block, so the packets of a stream must pass
 * through one handle in order.
 */
#include "player/codecs/nellymoser/NellymoserCodec.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <new>

#include "player/codecs/nellymoser/NellyBitAllocation.h"

namespace tuvo {

namespace {

constexpr int kBands = 23;
// The top four of the 128 coefficients are not coded; the decoder leaves them at zero.
constexpr int kCoded = 124;
// The levels take 6 + 22 * 5 = 116 bits, which with two halves of 198 makes 512 bits, or 64 bytes.
constexpr int kHalfBits = 198;

// Exclusive ends: the tenth band covers coefficients 18 to 20. The last end must equal kCoded, or
// the per-coefficient arrays would be filled short or overrun.
const int kBandEnd[kBands] = {2, 4, 6, 8, 10, 12, 14, 16, 18, 21, 24, 28, 32, 37, 43, 49, 56, 64, 73, 83, 95, 109, 124};

// Levels for the first band, picked by a 6-bit index; 2048 units double the gain.
const float kInitial[64] = {
    3134,  5342,  6870,  7792,  8569,  9185,  9744,  10191, 10631, 11061, 11434, 11770, 12116, 12513, 12925, 13300,
    13674, 14027, 14352, 14716, 15117, 15477, 15824, 16157, 16513, 16804, 17090, 17401, 17679, 17948, 18238, 18520,
    18764, 19078, 19381, 19640, 19921, 20205, 20500, 20813, 21162, 21465, 21794, 22137, 22453, 22756, 23067, 23350,
    23636, 23926, 24227, 24521, 24819, 25107, 25414, 25730, 26120, 26497, 26895, 27344, 27877, 28463, 29426, 31355,
};

// Differences between the levels of neighbouring bands, picked by a 5-bit index.
const float kDelta[32] = {
    -11725, -9420, -7910, -6801, -5948, -5233, -4599, -4039, -3507, -3030, -2596, -2170, -1774, -1383, -1016, -660,
    -329,   -1,    337,   696,   1085,  1512,  1962,  2433,  2968,  3569,  4314,  5279,  6622,  8154,  10076, 12975,
};

// Dequantisation groups, one after another; the group for width w starts
// at entry 2^w - 1 and has 2^w ascending entries.
const float kDequant[127] = {
    0.0f,
    -0.847256f, 0.722471f,
    -1.524748f, -0.453148f, 0.375361f, 1.47179f,
    -1.982258f, -1.192938f, -0.582937f, -0.069378f, 0.390957f, 0.90692f, 1.486274f, 2.221541f,
    -2.388787f, -1.806754f, -1.410542f, -1.077361f, -0.799501f, -0.555811f, -0.333402f, -0.132449f,
    0.056802f, 0.254877f, 0.477355f, 0.738685f, 1.044306f, 1.395446f, 1.809875f, 2.391876f,
    -2.389383f, -1.988468f, -1.751404f, -1.564312f, -1.392213f, -1.216465f, -1.04695f, -0.89051f,
    -0.764558f, -0.645458f, -0.525928f, -0.405955f, -0.302972f, -0.20969f, -0.123987f, -0.047923f,
    0.025773f, 0.100134f, 0.173718f, 0.258554f, 0.35229f, 0.456988f, 0.576775f, 0.700316f,
    0.842552f, 1.009388f, 1.182135f, 1.353456f, 1.532082f, 1.733262f, 1.972235f, 2.397814f,
    -2.575631f, -2.057332f, -1.898492f, -1.772781f, -1.66626f, -1.574218f, -1.499332f, -1.431664f,
    -1.365228f, -1.300099f, -1.228093f, -1.158858f, -1.092125f, -1.013574f, -0.920285f, -0.828705f,
    -0.737489f, -0.644776f, -0.559094f, -0.485714f, -0.411032f, -0.34597f, -0.285116f, -0.234162f,
    -0.187058f, -0.14425f, -0.110717f, -0.073968f, -0.036561f, -0.007329f, 0.020361f, 0.047904f,
    0.075197f, 0.0981f, 0.122039f, 0.1459f, 0.169435f, 0.197046f, 0.225243f, 0.255687f,
    0.28701f, 0.31971f, 0.352583f, 0.388907f, 0.433492f, 0.476946f, 0.520482f, 0.564453f,
    0.612204f, 0.668593f, 0.734165f, 0.803216f, 0.878404f, 0.956621f, 1.039707f, 1.129377f,
    1.221116f, 1.308034f, 1.402482f, 1.505684f, 1.622768f, 1.772499f, 1.943093f, 2.290393f,
};

// The orthonormal DCT-IV of size 128 (scale 1/8), computed as a 64-point
// complex FFT between a pre-rotation of the pairs (x[2j], x[127 - 2j]) and a
// post-rotation that carries the scale.
struct Transform {
    // The rising half of a sine window. window[i]^2 + window[127 - i]^2 is 1, so windowing once in
    // each direction restores the original level where blocks overlap.
    float window[128];
    float preCos[64], preSin[64];    // e^(-i pi (4j + 1) / 512)
    float postCos[64], postSin[64];  // e^(-i pi k / 128), times 1/8
    float rootCos[32], rootSin[32];  // e^(-2 pi i k / 64)
    uint8_t reversed[64];
    Transform()
    {
        const double pi = 3.14159265358979323846;
        for (int n = 0; n < 128; n++) {
            window[n] = static_cast<float>(std::sin((n + 0.5) * pi / 256));
        }
        for (int j = 0; j < 64; j++) {
            double a = -pi * (4 * j + 1) / 512;
            preCos[j] = static_cast<float>(std::cos(a));
            preSin[j] = static_cast<float>(std::sin(a));
            double post = -pi * j / 128;
            postCos[j] = static_cast<float>(std::cos(post) / 8);
            postSin[j] = static_cast<float>(std::sin(post) / 8);
            // Reverses the six bits of j: 1 becomes 32 and 6 becomes 24. Storing the input in this
            // order lets the butterflies run in place and leave the result in natural order.
            int r = 0;
            for (int b = 0; b < 6; b++) {
                r |= ((j >> b) & 1) << (5 - b);
            }
            reversed[j] = static_cast<uint8_t>(r);
        }
        for (int k = 0; k < 32; k++) {
            rootCos[k] = static_cast<float>(std::cos(-2 * pi * k / 64));
            rootSin[k] = static_cast<float>(std::sin(-2 * pi * k / 64));
        }
    }
    // This transform is its own inverse, so encoding and decoding both call it. All of x is read
    // before y is written.
    void dct4(const float* x, float* y) const
    {
        float re[64], im[64];
        for (int j = 0; j < 64; j++) {
            float a = x[2 * j], b = x[127 - 2 * j];
            int at = reversed[j];
            re[at] = a * preCos[j] - b * preSin[j];
            im[at] = a * preSin[j] + b * preCos[j];
        }
        for (int size = 2; size <= 64; size *= 2) {
            // Smaller stages stride through the same root table: size 4 has step 16 and uses roots
            // 0 and 16, which are 1 and -i.
            int half = size / 2, step = 64 / size;
            for (int start = 0; start < 64; start += size) {
                for (int k = 0; k < half; k++) {
                    float wr = rootCos[k * step], wi = rootSin[k * step];
                    int p = start + k, q = p + half;
                    float tr = re[q] * wr - im[q] * wi;
                    float ti = re[q] * wi + im[q] * wr;
                    // The entries at q are written first because both results need the old values
                    // at p.
                    re[q] = re[p] - tr;
                    im[q] = im[p] - ti;
                    re[p] += tr;
                    im[p] += ti;
                }
            }
        }
        for (int k = 0; k < 64; k++) {
            float ur = re[k] * postCos[k] - im[k] * postSin[k];
            float ui = re[k] * postSin[k] + im[k] * postCos[k];
            y[2 * k] = ur;
            y[127 - 2 * k] = -ui;
        }
    }
};

// Built once, on the first call, even if several threads make it together; later calls share the
// constant tables.
const Transform& transform()
{
    static const Transform t;
    return t;
}

// Window, fold and transform 128 samples; s holds the folded half of the
// previous block.
void forwardTransform(const float* u, float* s, float* out)
{
    const float* w = transform().window;
    float y[128];
    for (int i = 0; i < 32; i++) {
        y[63 - i] = -(u[127 - i] * w[i] + u[i] * w[127 - i]);
        // The old s must be read before the next line replaces it; the same holds for s[63 - i]
        // below. The new s waits for the next block, so each transform spans two blocks.
        y[64 + i] = s[i];
        s[i] = w[i] * u[i] - w[127 - i] * u[127 - i];
        y[i] = -(u[63 - i] * w[64 + i] + u[64 + i] * w[63 - i]);
        y[127 - i] = s[63 - i];
        s[63 - i] = w[63 - i] * u[63 - i] - w[64 + i] * u[64 + i];
    }
    transform().dct4(y, out);
}

// The upper half of y and the old s make the output, while the lower half, reversed and negated,
// becomes the new s. The output is thus the block before the one just coded, a delay of 128
// samples over a round trip.
void inverseTransform(const float* x, float* s, float* out)
{
    const float* w = transform().window;
    float y[128];
    transform().dct4(x, y);
    for (int i = 0; i < 32; i++) {
        // The outputs overlap the previous block's folded half (old s).
        float previous = s[i], previousMirror = s[63 - i];
        s[i] = -y[63 - i];
        s[63 - i] = -y[i];
        out[i] = y[64 + i] * w[i] + previous * w[127 - i];
        out[127 - i] = -y[64 + i] * w[127 - i] + previous * w[i];
        out[63 - i] = y[127 - i] * w[63 - i] + previousMirror * w[64 + i];
        out[64 + i] = -y[127 - i] * w[64 + i] + previousMirror * w[63 - i];
    }
}

// Spreads one value per band over the band's coefficients.
void coefficientLevels(const float* bandLevels, float* levels)
{
    int start = 0;
    for (int b = 0; b < kBands; b++) {
        for (int j = start; j < kBandEnd[b]; j++) {
            levels[j] = bandLevels[b];
        }
        start = kBandEnd[b];
    }
}

}  // namespace

// Scans the whole table, so the order of entries does not matter, and a tie keeps the lower index.
// n must be at least 1, as table[0] is read first.
int nellyNearest(const float* table, int n, float x)
{
    int best = 0;
    float bestDistance = (table[0] - x) * (table[0] - x);
    for (int i = 1; i < n; i++) {
        float d = (table[i] - x) * (table[i] - x);
        if (d < bestDistance) {
            best = i;
            bestDistance = d;
        }
    }
    return best;
}

// Needs ascending entries. Values beyond either end give the first or last index, and an empty
// table gives 0.
int nellyNearestSorted(const float* table, int n, float x)
{
    if (n <= 1) {
        return n - 1 < 0 ? 0 : n - 1;
    }
    int lo = 0, hi = n;
    // Entries up to lo are below x, except that lo = 0 may not be; hi is n or an entry not below
    // x. The answer is one of the two when the loop ends.
    while (hi - lo > 1) {
        int mid = (lo + hi) / 2;
        if (table[mid] < x) {
            lo = mid;
        } else {
            hi = mid;
        }
    }
    if (hi >= n) {
        return n - 1;
    }
    // A tie goes to the lower entry. With {-0.847256, 0.722471} and x = 0 the distances are
    // 0.847256 and 0.722471, so index 1 is returned.
    return table[hi] - x < x - table[lo] ? hi : lo;
}

// Reads the lowest bit first: three bits from the start of a byte 0x0D give 5. The cursor points
// at the packet's own position fields, so the caller sees them advance, and they wrap to byte 0 at
// the end of the buffer.
uint32_t NellyBitReader::get(NellyBitCursor& c, int n)
{
    uint32_t value = 0;
    for (int i = 0; i < n; i++) {
        value |= static_cast<uint32_t>((c.data[*c.byte] >> *c.bit) & 1) << i;
        if (++*c.bit == 8) {
            *c.bit = 0;
            if (++*c.byte >= c.size) {
                *c.byte = 0;
            }
        }
    }
    return value;
}

// Mirrors get, bit for bit. Bit 0 overwrites the whole byte and so clears old contents; later bits
// are only ORed in. When writing starts inside a byte, its remaining high bits must therefore
// already be zero.
void NellyBitWriter::put(NellyBitCursor& c, uint32_t value, int n)
{
    for (int i = 0; i < n; i++) {
        uint8_t bit = static_cast<uint8_t>((value >> i) & 1);
        if (*c.bit == 0) {
            c.data[*c.byte] = bit;
        } else {
            c.data[*c.byte] |= static_cast<uint8_t>(bit << *c.bit);
        }
        if (++*c.bit == 8) {
            *c.bit = 0;
            if (++*c.byte >= c.size) {
                *c.byte = 0;
            }
        }
    }
}

// Sets *handle to null before allocating, so a failure leaves no stale pointer behind. The state
// is zeroed, which makes the first block overlap with silence.
int NellymoserCodec::create(NellymoserCodec** handle, uint8_t kind)
{
    if (!handle) {
        return kNullArgument;
    }
    *handle = nullptr;
    NellymoserCodec* h = new (std::nothrow) NellymoserCodec;
    if (!h) {
        return kCannotCreate;
    }
    h->magic_ = kMagic;
    h->kind_ = kind;
    h->state_ = new (std::nothrow) float[64]();
    if (!h->state_) {
        delete h;
        return kCannotCreate;
    }
    // Seeding from the clock makes the noise signs differ between decoders, so their output need
    // not match sample for sample.
    h->noise_ = static_cast<uint32_t>(std::chrono::steady_clock::now().time_since_epoch().count());
    // Builds the shared tables here rather than during the first packet.
    transform();
    *handle = h;
    return kOk;
}

int NellymoserCodec::createEncoder(NellymoserCodec** handle)
{
    return create(handle, kEncoder);
}

int NellymoserCodec::createDecoder(NellymoserCodec** handle)
{
    return create(handle, kDecoder);
}

// The caller's pointer is cleared only on success; after any error the handle is left as it was.
int NellymoserCodec::destroy(NellymoserCodec** handle, uint8_t kind)
{
    if (!handle || !*handle) {
        return kNullArgument;
    }
    NellymoserCodec* h = *handle;
    if (h->magic_ != kMagic) {
        return kBadHandle;
    }
    if (h->kind_ != kind) {
        return kWrongKindForEncode;
    }
    // Clears the mark that check looks for before the memory is released.
    h->magic_ = 0;
    h->kind_ = 0;
    delete[] h->state_;
    delete h;
    *handle = nullptr;
    return kOk;
}

int NellymoserCodec::destroyEncoder(NellymoserCodec** handle)
{
    return destroy(handle, kEncoder);
}

int NellymoserCodec::destroyDecoder(NellymoserCodec** handle)
{
    return destroy(handle, kDecoder);
}

// Runs before any sample, bit or state is touched, so a refused call changes nothing. The order of
// the tests decides which error is reported when several apply.
int NellymoserCodec::check(NellymoserCodec* h, NellymoserPacket* p, uint8_t kind, int wrongKind)
{
    if (!h || h->magic_ != kMagic) {
        return kBadHandle;
    }
    if (h->kind_ != kind) {
        return wrongKind;
    }
    if (!p) {
        return kNullArgument;
    }
    if (!p->data) {
        return kNoData;
    }
    if (!p->samples) {
        return kNoSamples;
    }
    // Both positions are tested in either direction, even though encoding moves only the write
    // position and decoding only the read position. With dataSize 0 even position 0 is refused.
    if (p->readByte >= p->dataSize) {
        return kBadReadByte;
    }
    if (p->writeByte >= p->dataSize) {
        return kBadWriteByte;
    }
    if (p->readBit > 7) {
        return kBadReadBit;
    }
    if (p->writeBit > 7) {
        return kBadWriteBit;
    }
    return kOk;
}

int NellymoserCodec::encode(NellymoserCodec* h, NellymoserPacket* p)
{
    int result = check(h, p, kEncoder, kWrongKindForEncode);
    if (result == kOk) {
        h->encodePacket(*p);
    }
    return result;
}

int NellymoserCodec::decode(NellymoserCodec* h, NellymoserPacket* p)
{
    int result = check(h, p, kDecoder, kWrongKindForDecode);
    if (result == kOk) {
        h->decodePacket(*p);
    }
    return result;
}

// Steps a linear congruential generator and takes bit 31 as the sign; the low bits of such a
// generator repeat after short periods.
int NellymoserCodec::noiseSign()
{
    noise_ = noise_ * 1664525u + 1013904223u;
    return (noise_ >> 16) & 0x8000 ? 1 : -1;
}

// Reads fields in exactly the order encodePacket writes them. The samples buffer must have room
// for 256 values.
void NellymoserCodec::decodePacket(NellymoserPacket& p)
{
    NellyBitCursor c{p.data, p.dataSize, &p.readByte, &p.readBit};
    float bandLevels[kBands];
    bandLevels[0] = kInitial[NellyBitReader::get(c, 6)];
    for (int b = 1; b < kBands; b++) {
        bandLevels[b] = bandLevels[b - 1] + kDelta[NellyBitReader::get(c, 5)];
    }
    float levels[kCoded], gains[kCoded], bandGains[kBands];
    coefficientLevels(bandLevels, levels);
    for (int b = 0; b < kBands; b++) {
        // Levels are logarithmic: 10240 gives a gain of 2^5 = 32.
        bandGains[b] = static_cast<float>(std::pow(2.0, bandLevels[b] / 2048.0));
    }
    coefficientLevels(bandGains, gains);
    int widths[kCoded];
    int unused = 0;
    // One call serves both halves, so a coefficient has the same width in each.
    nellyAllocateBits(levels, kCoded, kHalfBits, widths, &unused);
    for (int half = 0; half < 2; half++) {
        float x[128] = {};
        for (int j = 0; j < kCoded; j++) {
            int w = widths[j];
            if (w == 0) {
                // No bits were sent for this coefficient, so it gets a random sign at 0.7071 of
                // the band's gain, half the energy the level stands for.
                x[j] = gains[j] * (noiseSign() < 0 ? -0.7071f : 0.7071f);
            } else {
                uint32_t v = NellyBitReader::get(c, w);
                // v is below 2^w, so the index stays inside the group for w: the largest is 63 +
                // 63 = 126, the last entry.
                x[j] = gains[j] * kDequant[(1 << w) - 1 + v];
            }
        }
        // Steps over the padding so that the second half starts at its fixed place, 198 bits after
        // the first. 13 unused bits are skipped as 8 and then 5.
        if (half == 0) {
            for (int left = unused; left > 0; left -= 8) {
                NellyBitReader::get(c, left < 8 ? left : 8);
            }
        }
        float out[128];
        inverseTransform(x, state_, out);
        // The band levels a packet may ask for reach gains past the float
        // range: their samples clip, and the NaN of an inf - inf in the
        // transform is silence.
        for (int i = 0; i < 128; i++) {
            // The range is tested before the cast, since converting an out-of-range float to
            // int16_t is undefined. Values in range are truncated towards zero.
            float v = out[i];
            p.samples[half * 128 + i] = v > 32767.0f    ? 32767
                                        : v < -32768.0f ? -32768
                                        : v == v        ? static_cast<int16_t>(v)
                                                        : 0;
        }
        // Such a packet's overlap would carry into every packet after it:
        // it is dropped, so that they decode as they would after silence.
        if (!std::all_of(state_, state_ + 64, [](float s) { return std::isfinite(s); }))
            std::fill(state_, state_ + 64, 0.0f);
    }
    p.sampleCount = kSamplesPerPacket;
}

// Always takes 256 samples, so the buffer must hold that many; sampleCount is not consulted.
void NellymoserCodec::encodePacket(NellymoserPacket& p)
{
    float u[256];
    for (int i = 0; i < 256; i++) {
        u[i] = p.samples[i];
    }
    float a[128], b[128];
    // The two calls must stay in this order, because the first leaves in state_ the overlap that
    // the second consumes.
    forwardTransform(u, state_, a);
    forwardTransform(u + 128, state_, b);
    NellyBitCursor c{p.data, p.dataSize, &p.writeByte, &p.writeBit};
    float quantized[kBands];
    int start = 0;
    for (int band = 0; band < kBands; band++) {
        int size = kBandEnd[band] - start;
        float sum = 0;
        for (int j = start; j < kBandEnd[band]; j++) {
            // The energy is pooled over both halves, since one level per band serves the whole
            // packet.
            sum += a[j] * a[j] + b[j] * b[j];
        }
        float mean = sum / static_cast<float>(2 * size);
        // The floor of 1 keeps silence from reaching log(0); a silent band gets energy 0.
        float logarithm = static_cast<float>(std::log(static_cast<double>(mean > 1.0f ? mean : 1.0f)));
        // 1.442695 is 1 / ln 2, so this is 1024 * log2(mean), or 2048 * log2 of the root mean
        // square. A mean of 65536 gives 16384, which the decoder turns back into a gain of 256.
        float energy = std::floor(logarithm * 1.442695f * 1024.0f + 0.5f);
        if (band == 0) {
            int index = nellyNearest(kInitial, 64, energy);
            quantized[0] = kInitial[index];
            NellyBitWriter::put(c, static_cast<uint32_t>(index), 6);
        } else {
            // The difference is taken from the previous quantised level, the one the decoder will
            // have, so rounding errors do not build up from band to band.
            int index = nellyNearest(kDelta, 32, energy - quantized[band - 1]);
            quantized[band] = quantized[band - 1] + kDelta[index];
            NellyBitWriter::put(c, static_cast<uint32_t>(index), 5);
        }
        start = kBandEnd[band];
    }
    float levels[kCoded], inverseGains[kCoded], bandInverseGains[kBands];
    // Uses the quantised levels, not the measured energies; otherwise the decoder would arrive at
    // other widths and misread the rest of the packet.
    coefficientLevels(quantized, levels);
    for (int b = 0; b < kBands; b++) {
        bandInverseGains[b] = static_cast<float>(1.0 / std::pow(2.0, quantized[b] / 2048.0));
    }
    coefficientLevels(bandInverseGains, inverseGains);
    int widths[kCoded];
    int unused = 0;
    nellyAllocateBits(levels, kCoded, kHalfBits, widths, &unused);
    for (int half = 0; half < 2; half++) {
        const float* x = half == 0 ? a : b;
        for (int j = 0; j < kCoded; j++) {
            int w = widths[j];
            if (w > 0) {
                // Dividing by the gain brings the coefficient to the scale of kDequant. The search
                // sees only the 2^w entries of its group, so the result fits in w bits.
                int v = nellyNearestSorted(kDequant + (1 << w) - 1, 1 << w, x[j] * inverseGains[j]);
                NellyBitWriter::put(c, static_cast<uint32_t>(v), w);
            }
        }
        // Zero bits pad the first half to 198. The second half gets no padding, so the write
        // position moves by 512 - unused bits per packet.
        if (half == 0) {
            for (int left = unused; left > 0; left -= 8) {
                NellyBitWriter::put(c, 0, left < 8 ? left : 8);
            }
        }
    }
}

}  // namespace tuvo
