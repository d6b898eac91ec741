/*
 * Converts between YUV 4:2:0 pictures and RGB pixels. Configuring a converter fills lookup tables
 * for one matrix and range, then searches for integer arithmetic that gives exactly the same
 * values. Picture conversion computes the chroma contributions once per chroma row and adds them
 * to the luma levels of the two rows that share them. The vector loops run only where the
 * arithmetic was proved equal to the tables, and the table loops finish the remaining columns, so
 * both yield the same pixels. Conversion only reads the converter, while configuring rewrites it
 * in place, so the two must not overlap.
 */
#include "player/codecs/yuv/YuvConverter.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <new>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#endif

namespace tuvo {

namespace {

// Rounds v to the nearest integer, halves up: the integer part of 256v + 128,
// then divided by 256 rounding down.
int roundScaled(double v)
{
    // 2.5 becomes 768 and gives 3; -2.5 becomes -512 and gives -2.
    int t = static_cast<int>(256.0 * v + 128.0);
    return t >> 8;
}

// Needed because level plus contribution can leave the byte range: a level of 255 with a blue part
// of 226 makes 481.
inline uint32_t clampChannel(int v)
{
    return static_cast<uint32_t>(std::clamp(v, 0, 255));
}

// y indexes the table directly and must be 0 to 255. The parts are already scaled to output units,
// so one addition per channel is enough.
inline uint32_t pixelOf(const YuvConverter* c, int y, int redPart, int greenPart, int bluePart)
{
    int l = c->luma[y];
    return 0xFF000000u | clampChannel(l + redPart) << 16 | clampChannel(l + greenPart) << 8 |
           clampChannel(l + bluePart);
}

// An opaque pixel with its colour limited by its alpha (the picture's
// colours are premultiplied): transparent black at alpha 0.
inline uint32_t withAlpha(uint32_t argb, int a)
{
    // The colour is capped, not multiplied: 200 under alpha 128 becomes 128, while 100 stays 100.
    // The alpha already in argb is ignored.
    uint32_t r = std::min<uint32_t>((argb >> 16) & 0xFF, a);
    uint32_t g = std::min<uint32_t>((argb >> 8) & 0xFF, a);
    uint32_t b = std::min<uint32_t>(argb & 0xFF, a);
    return static_cast<uint32_t>(a) << 24 | r << 16 | g << 8 | b;
}

uint32_t* targetRow(const PixelTarget& target, int row)
{
    // Row 0 of a bottom-up target with 10 rows is memory row 9. The count comes from target.rows,
    // so a target describing a band must carry the band's own row count.
    uint32_t r = target.bottomUp ? target.rows - 1 - static_cast<uint32_t>(row) : static_cast<uint32_t>(row);
    return reinterpret_cast<uint32_t*>(target.pixels + static_cast<size_t>(r) * target.stride);
}

// One chroma row's contributions, one entry per chroma column, made once
// for the two luma rows that share them.
struct ChromaRow {
    int16_t* red;
    int16_t* green;
    int16_t* blue;
    // The contributions from pixel x on (x even).
    ChromaRow shifted(int x) const { return ChromaRow{red + x / 2, green + x / 2, blue + x / 2}; }
};

#if defined(__SSE2__)
// Sixteen pixels of a row at once: the luma level computed from the
// sample (lumaExact), each channel summed in 16 bits and clamped by the
// saturating pack, the bytes interleaved as B, G, R, A. Answers how many
// pixels it converted (a multiple of 16); the caller does the rest.
int convertRowWide(const YuvConverter* c, const uint8_t* y, const ChromaRow& chroma, const uint8_t* alpha,
                   uint32_t* out, int width)
{
    const __m128i zero = _mm_setzero_si128();
    const __m128i low = _mm_set1_epi16(16), high = _mm_set1_epi16(235);
    const __m128i black = _mm_set1_epi16(c->lumaBlack);
    const __m128i fraction = _mm_set1_epi16(static_cast<int16_t>(c->lumaFraction));
    const __m128i opaque = _mm_set1_epi8(static_cast<char>(0xFF));
    // Computes x + ((x * fraction + 32768) >> 16) in 16-bit lanes. The high product lacks the
    // rounding, which is bit 15 of the low product. With x = 10 and fraction 10774 the product is
    // 107740: high part 1, low part 42204, so bit 15 adds 1 and the level is 12.
    auto level = [&](__m128i samples) {
        // The limits 16 and 235 repeat those of the luma table; changing one without the other
        // would make vector and table pixels differ. After the clamp x is not negative, as the
        // unsigned high product requires.
        __m128i x = _mm_sub_epi16(_mm_min_epi16(_mm_max_epi16(samples, low), high), black);
        __m128i part = _mm_add_epi16(_mm_mulhi_epu16(x, fraction), _mm_srli_epi16(_mm_mullo_epi16(x, fraction), 15));
        return _mm_add_epi16(x, part);
    };
    int x = 0;
    // Stops before a partial group, so neither the samples nor the output are touched beyond
    // width.
    for (; x + 16 <= width; x += 16) {
        __m128i samples = _mm_loadu_si128(reinterpret_cast<const __m128i*>(y + x));
        __m128i l0 = level(_mm_unpacklo_epi8(samples, zero));
        __m128i l1 = level(_mm_unpackhi_epi8(samples, zero));
        // Sixteen pixels use eight chroma columns, exactly one register of 16-bit parts.
        int column = x >> 1;
        __m128i red = _mm_loadu_si128(reinterpret_cast<const __m128i*>(chroma.red + column));
        __m128i green = _mm_loadu_si128(reinterpret_cast<const __m128i*>(chroma.green + column));
        __m128i blue = _mm_loadu_si128(reinterpret_cast<const __m128i*>(chroma.blue + column));
        // Each chroma column serves two pixels.
        __m128i r = _mm_packus_epi16(_mm_add_epi16(l0, _mm_unpacklo_epi16(red, red)),
                                     _mm_add_epi16(l1, _mm_unpackhi_epi16(red, red)));
        __m128i g = _mm_packus_epi16(_mm_add_epi16(l0, _mm_unpacklo_epi16(green, green)),
                                     _mm_add_epi16(l1, _mm_unpackhi_epi16(green, green)));
        __m128i b = _mm_packus_epi16(_mm_add_epi16(l0, _mm_unpacklo_epi16(blue, blue)),
                                     _mm_add_epi16(l1, _mm_unpackhi_epi16(blue, blue)));
        __m128i a = opaque;
        // The byte minimum is the same cap that withAlpha applies to single pixels.
        if (alpha) {
            a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(alpha + x));
            r = _mm_min_epu8(r, a);
            g = _mm_min_epu8(g, a);
            b = _mm_min_epu8(b, a);
        }
        // Pairs of bytes first, then pairs of pairs: in little-endian memory B, G, R, A reads back
        // as the 0xAARRGGBB value that pixelOf builds.
        __m128i bgLow = _mm_unpacklo_epi8(b, g), bgHigh = _mm_unpackhi_epi8(b, g);
        __m128i raLow = _mm_unpacklo_epi8(r, a), raHigh = _mm_unpackhi_epi8(r, a);
        auto* dest = reinterpret_cast<__m128i*>(out + x);
        _mm_storeu_si128(dest, _mm_unpacklo_epi16(bgLow, raLow));
        _mm_storeu_si128(dest + 1, _mm_unpackhi_epi16(bgLow, raLow));
        _mm_storeu_si128(dest + 2, _mm_unpacklo_epi16(bgHigh, raHigh));
        _mm_storeu_si128(dest + 3, _mm_unpackhi_epi16(bgHigh, raHigh));
    }
    return x;
}
#endif

#if defined(__x86_64__) && defined(__GNUC__)
// The same sums as convertRowWide, thirty-two pixels at once on processors
// with AVX2. Its byte and word shuffles work within each 128-bit half, so
// each half holds sixteen pixels as convertRowWide's registers do (the low
// half pixels 0-15, the high half 16-31) and the last step puts the
// halves' four-pixel groups back in order.
#define TUVO_AVX2 __attribute__((target("avx2")))

// The samples arrive already widened to 16 bits. The formula is that of the level step in
// convertRowWide and has to stay equal to it.
TUVO_AVX2 inline __m256i lumaLevels(const YuvConverter* c, __m256i samples)
{
    __m256i fraction = _mm256_set1_epi16(static_cast<int16_t>(c->lumaFraction));
    __m256i x = _mm256_sub_epi16(_mm256_min_epi16(_mm256_max_epi16(samples, _mm256_set1_epi16(16)), _mm256_set1_epi16(235)),
                                 _mm256_set1_epi16(c->lumaBlack));
    __m256i part = _mm256_add_epi16(_mm256_mulhi_epu16(x, fraction), _mm256_srli_epi16(_mm256_mullo_epi16(x, fraction), 15));
    return _mm256_add_epi16(x, part);
}

// One channel of 32 pixels: the levels plus each chroma column's part,
// which serves two pixels.
TUVO_AVX2 inline __m256i channelBytes(__m256i l0, __m256i l1, const int16_t* part)
{
    // The low half holds columns 0-7 and the high half 8-15, so the low unpack yields the parts of
    // pixels 0-7 and 16-23. Those are the pixels in l0, and no reordering is needed here.
    __m256i p = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(part));
    return _mm256_packus_epi16(_mm256_add_epi16(l0, _mm256_unpacklo_epi16(p, p)),
                               _mm256_add_epi16(l1, _mm256_unpackhi_epi16(p, p)));
}

// With an even fraction f, (x * f + 32768) >> 16 is the rounded high
// product of x and f / 2 (mulhrs), and a black level of at most 16 can be
// taken off the clamped bytes before they widen: the same levels in fewer
// steps. The fit prefers an even fraction (fitLumaArithmetic).
bool lumaByHalfFraction(const YuvConverter* c) {
    // An odd fraction would lose its last bit when halved. With fraction 10774 and x = 10, the
    // half is 5387 and (53870 + 16384) >> 15 is 2, the same as the full formula gives.
    return (c->lumaFraction & 1) == 0 && c->lumaBlack >= 0 && c->lumaBlack <= 16;
}

// The choice is a template argument, so the loop itself carries no branch for it.
template <bool HalfFraction>
TUVO_AVX2 inline int convertRowWiderWith(const YuvConverter* c, const uint8_t* y, const ChromaRow& chroma,
                                         const uint8_t* alpha, uint32_t* out, int width) {
    const __m256i zero = _mm256_setzero_si256();
    const __m256i opaque = _mm256_set1_epi8(static_cast<char>(0xFF));
    const __m256i low = _mm256_set1_epi8(16), high = _mm256_set1_epi8(static_cast<char>(235));
    const __m256i black = _mm256_set1_epi8(static_cast<char>(c->lumaBlack));
    // Half of a 16-bit fraction is at most 32767, so it fits the signed operand that mulhrs takes.
    const __m256i halfFraction = _mm256_set1_epi16(static_cast<int16_t>(c->lumaFraction / 2));
    int x = 0;
    for (; x + 32 <= width; x += 32) {
        __m256i samples = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(y + x));
        __m256i l0, l1;
        if constexpr (HalfFraction) {
            // The samples are at least 16 after the clamp and black is at most 16, so the
            // saturating subtraction never cuts anything off.
            __m256i above = _mm256_subs_epu8(_mm256_min_epu8(_mm256_max_epu8(samples, low), high), black);
            __m256i x0 = _mm256_unpacklo_epi8(above, zero), x1 = _mm256_unpackhi_epi8(above, zero);
            l0 = _mm256_add_epi16(x0, _mm256_mulhrs_epi16(x0, halfFraction));
            l1 = _mm256_add_epi16(x1, _mm256_mulhrs_epi16(x1, halfFraction));
        } else {
            l0 = lumaLevels(c, _mm256_unpacklo_epi8(samples, zero));
            l1 = lumaLevels(c, _mm256_unpackhi_epi8(samples, zero));
        }
        int column = x >> 1;
        __m256i r = channelBytes(l0, l1, chroma.red + column);
        __m256i g = channelBytes(l0, l1, chroma.green + column);
        __m256i b = channelBytes(l0, l1, chroma.blue + column);
        __m256i a = opaque;
        if (alpha) {
            a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(alpha + x));
            r = _mm256_min_epu8(r, a);
            g = _mm256_min_epu8(g, a);
            b = _mm256_min_epu8(b, a);
        }
        __m256i bgLow = _mm256_unpacklo_epi8(b, g), bgHigh = _mm256_unpackhi_epi8(b, g);
        __m256i raLow = _mm256_unpacklo_epi8(r, a), raHigh = _mm256_unpackhi_epi8(r, a);
        // Pixels [0-3 | 16-19], [4-7 | 20-23], [8-11 | 24-27], [12-15 | 28-31].
        __m256i p0 = _mm256_unpacklo_epi16(bgLow, raLow), p1 = _mm256_unpackhi_epi16(bgLow, raLow);
        __m256i p2 = _mm256_unpacklo_epi16(bgHigh, raHigh), p3 = _mm256_unpackhi_epi16(bgHigh, raHigh);
        auto* dest = reinterpret_cast<__m256i*>(out + x);
        // 0x20 joins the low halves of its two operands and 0x31 the high halves. The stores
        // therefore write pixels 0-7, 8-15, 16-23 and 24-31 in that order.
        _mm256_storeu_si256(dest, _mm256_permute2x128_si256(p0, p1, 0x20));
        _mm256_storeu_si256(dest + 1, _mm256_permute2x128_si256(p2, p3, 0x20));
        _mm256_storeu_si256(dest + 2, _mm256_permute2x128_si256(p0, p1, 0x31));
        _mm256_storeu_si256(dest + 3, _mm256_permute2x128_si256(p2, p3, 0x31));
    }
    return x;
}

TUVO_AVX2 int convertRowWider(const YuvConverter* c, const uint8_t* y, const ChromaRow& chroma, const uint8_t* alpha,
                              uint32_t* out, int width) {
    return lumaByHalfFraction(c) ? convertRowWiderWith<true>(c, y, chroma, alpha, out, width)
                                 : convertRowWiderWith<false>(c, y, chroma, alpha, out, width);
}

#undef TUVO_AVX2

// Must be asked before calling a function marked for AVX2: these are compiled whatever the build's
// own target is, and a processor without AVX2 cannot execute them. The answer is found once and
// kept.
bool hasAvx2()
{
    static const bool has = __builtin_cpu_supports("avx2");
    return has;
}
#endif

// Works in falling widths: a row of 55 pixels takes 32 in the AVX2 loop, 16 in the SSE2 loop and 7
// from the tables. Without AVX2 the SSE2 loop takes 48.
void convertRow(const YuvConverter* c, const uint8_t* y, const ChromaRow& chroma, const uint8_t* alpha,
                uint32_t* out, int width)
{
    int x = 0;
#if defined(__SSE2__)
    // Without an exact luma fraction the vector levels could differ from the table, so the whole
    // row goes through the loop below.
    if (c->lumaExact) {
#if defined(__x86_64__) && defined(__GNUC__)
        if (hasAvx2())
            x = convertRowWider(c, y, chroma, alpha, out, width);
#endif
        // x is 0 or a multiple of 32 here, hence even, as shifted() needs to stay aligned with the
        // chroma columns.
        x += convertRowWide(c, y + x, chroma.shifted(x), alpha ? alpha + x : nullptr, out + x, width - x);
    }
#endif
    // With an odd width the last pixel has a chroma column to itself, so the chroma arrays need
    // (width + 1) / 2 entries.
    for (; x < width; x++) {
        int column = x >> 1;
        uint32_t p = pixelOf(c, y[x], chroma.red[column], chroma.green[column], chroma.blue[column]);
        out[x] = alpha ? withAlpha(p, alpha[x]) : p;
    }
}

// The pass shared by the three picture converters: per chroma row, its
// contributions once (fillChroma(row pair, columns, out)), then each of
// its luma rows converted in one sweep. alphaRow(row) gives the row's
// alpha samples, or null for opaque pictures.
constexpr int kChromaChunk = 1024;  // chroma columns per sweep (2048 pixels)

// Row 0 must be the first of a chroma pair, since pairs are counted from the start of the planes
// passed in.
template <typename FillChroma, typename AlphaRow>
void convertPicture(const YuvConverter* c, const uint8_t* luma, int lumaStride, int width, int rows,
                    const PixelTarget& target, FillChroma fillChroma, AlphaRow alphaRow)
{
    // Fixed arrays on the stack avoid an allocation per picture; wider pictures are converted in
    // vertical strips.
    int16_t red[kChromaChunk], green[kChromaChunk], blue[kChromaChunk];
    int columns = (width + 1) / 2;
    for (int first = 0; first < columns; first += kChromaChunk) {
        int count = std::min(kChromaChunk, columns - first);
        // Width 4001 has 2001 chroma columns: a strip of 1024 columns and 2048 pixels, then one of
        // 977 columns and 1953 pixels. The minimum drops the pixel that the last column does not
        // have.
        int pixels = std::min(2 * count, width - 2 * first);
        // Reset for each strip, because the arrays still hold the columns of the strip before.
        int filledPair = -1;
        for (int row = 0; row < rows; row++) {
            int pair = row >> 1;
            if (pair != filledPair) {
                fillChroma(pair, first, count, red, green, blue);
                filledPair = pair;
            }
            const uint8_t* y = luma + static_cast<ptrdiff_t>(row) * lumaStride + 2 * first;
            const uint8_t* a = alphaRow(row);
            // The alpha offset is added only to a real pointer, so that null keeps meaning opaque.
            convertRow(c, y, ChromaRow{red, green, blue}, a ? a + 2 * first : nullptr, targetRow(target, row) + 2 * first,
                       pixels);
        }
    }
}

// Finds, for each chroma table, the step and roundings that reproduce it
// (see YuvConverter): for a step m the rounding r must put every ch * m + r
// inside [T * 8192, (T + 1) * 8192), an interval of r per ch; a step fits
// when the intervals of the positive ch meet and so do those of the
// negative ones.
constexpr int kChromaShift = 13;

void fitChromaArithmetic(YuvConverter* c, const double coefficients[4])
{
    // This order (Cr to red, Cr to green, Cb to green, Cb to blue) is shared with the coefficients
    // passed in and with the indices used by the vector chroma code.
    const int16_t* tables[4] = {c->crRed, c->crGreen, c->cbGreen, c->cbBlue};
    // Stays 0 unless the search succeeds for all four tables; until then chromaParts reads the
    // tables.
    c->chromaExact = 0;
    for (int t = 0; t < 4; t++) {
        // For a coefficient of 1.596 the guess is 13074. Steps up to 8 away are tried, from the
        // lowest up, and the first that fits is kept.
        long guess = std::lround(coefficients[t] * (1 << kChromaShift));
        bool found = false;
        for (long m = guess - 8; m <= guess + 8 && !found; m++) {
            // The step is later multiplied as a signed 16-bit value.
            if (m < INT16_MIN || m > INT16_MAX)
                continue;
            // [low, high) of r for ch >= 0 (side 0) and ch < 0 (side 1).
            long low[2] = {LONG_MIN, LONG_MIN}, high[2] = {LONG_MAX, LONG_MAX};
            // The tables clamp ch to this range, so the entries beyond it repeat the end values
            // and need no test.
            for (int ch = -112; ch <= 112; ch++) {
                long target = tables[t][ch + 128];
                int side = ch < 0 ? 1 : 0;
                // For a step of 13075, ch = 1 and a table value of 2, r must lie from 16384 -
                // 13075 = 3309 up to, but not including, 11501. Each further ch can only narrow
                // the interval.
                low[side] = std::max(low[side], target * (1 << kChromaShift) - ch * m);
                high[side] = std::min(high[side], (target + 1) * (1 << kChromaShift) - ch * m);
            }
            // An empty interval on either side means that no rounding serves this step.
            if (low[0] >= high[0] || low[1] >= high[1])
                continue;
            // The negative side's rounding as close to the positive's as
            // its interval allows.
            long below = std::clamp(low[0], low[1], high[1] - 1) - low[0];
            // It shares a 32-bit lane with the step, so it too must fit 16 signed bits.
            if (below < INT16_MIN || below > INT16_MAX)
                continue;
            c->chromaStep[t] = static_cast<int16_t>(m);
            c->chromaRound[t] = static_cast<int32_t>(low[0]);
            c->chromaBelow[t] = static_cast<int16_t>(below);
            found = true;
        }
        if (!found)
            return;
    }
    c->chromaExact = 1;
}

// Finds the fraction that reproduces the luma table (see YuvConverter).
void fitLumaArithmetic(YuvConverter* c, int black, double scale)
{
    c->lumaBlack = static_cast<int16_t>(black);
    c->lumaExact = 0;
    long guess = std::lround((scale - 1) * 65536);
    // An even fraction when one fits (the wide row conversion then takes
    // a shorter road), else any.
    for (int parity : {0, 1}) {
        for (long f = std::max(0L, guess - 4); f <= std::min(65535L, guess + 4); f++) {
            if ((f & 1) != parity)
                continue;
            bool fits = true;
            // Samples outside 16 to 235 are clamped before the arithmetic, so these values decide
            // the fit. One mismatch rejects the fraction.
            for (int i = 16; i <= 235 && fits; i++) {
                long x = i - black;
                fits = x + ((x * f + 32768) >> 16) == c->luma[i];
            }
            if (fits) {
                c->lumaFraction = static_cast<uint16_t>(f);
                c->lumaExact = 1;
                return;
            }
        }
    }
}

// The RGB-to-YUV tables: contributions of an 8-bit R, G or B value to Y, Cb
// and Cr, in 1/256 units, rounded with halves away from zero.
struct RgbToYuvTables {
    int32_t yr[256], yg[256], yb[256];
    int32_t cbr[256], cbg[256], cbb[256];
    int32_t crr[256], crg[256], crb[256];
    RgbToYuvTables()
    {
        for (int i = 0; i < 256; i++) {
            // The three luma entries for white are 16763, 32910 and 6391. They sum to 56064, which
            // is 219 after the shift and 235 with the offset of 16.
            yr[i] = static_cast<int32_t>(std::lround(65.738 * i));
            yg[i] = static_cast<int32_t>(std::lround(129.057 * i));
            yb[i] = static_cast<int32_t>(std::lround(25.064 * i));
            // The Cb entries for 255 are -9676, -18996 and 28672 and sum to 0, so white gets the
            // neutral chroma 128. The Cr entries for 255 cancel in the same way.
            cbr[i] = static_cast<int32_t>(std::lround(-37.945 * i));
            cbg[i] = static_cast<int32_t>(std::lround(-74.494 * i));
            cbb[i] = static_cast<int32_t>(std::lround(112.439 * i));
            crr[i] = static_cast<int32_t>(std::lround(112.439 * i));
            crg[i] = static_cast<int32_t>(std::lround(-94.154 * i));
            crb[i] = static_cast<int32_t>(std::lround(-18.285 * i));
        }
    }
};

// Built on the first call and shared by all converters, since the tables do not depend on matrix
// or range.
const RgbToYuvTables& rgbTables()
{
    static const RgbToYuvTables tables;
    return tables;
}

// Fills luma of paddedWidth by paddedHeight and chroma of half that each way, with no gap between
// rows. The padded sizes should be even, so that halving leaves room for the last chroma column
// and row.
int convertRgbToYuv420(const PixelTarget& source, int bytesPerPixel, int paddedWidth, int paddedHeight,
                       uint8_t* const planes[3])
{
    const RgbToYuvTables& t = rgbTables();
    // A source larger than the padded size is cropped at the right and bottom; a smaller one is
    // extended by repeating its edges.
    int width = std::min(source.width, paddedWidth);
    int height = std::min(static_cast<int>(source.rows), paddedHeight);
    // Without a source pixel there is no edge to repeat, so the planes are left as they were and
    // the result is still 0.
    if (width <= 0 || height <= 0) {
        return 0;
    }
    uint8_t* lumaPlane = planes[0];
    uint8_t* cbPlane = planes[1];
    uint8_t* crPlane = planes[2];
    int chromaWidth = paddedWidth / 2;
    // Finds a pixel by its position in the picture, whichever way the rows are stored. Its bytes
    // are B, G, R, and a fourth byte, if present, is not used.
    auto pixel = [&](int x, int y) {
        uint32_t memoryRow = source.bottomUp ? source.rows - 1 - static_cast<uint32_t>(y) : static_cast<uint32_t>(y);
        return source.pixels + static_cast<size_t>(memoryRow) * source.stride + static_cast<size_t>(x) * bytesPerPixel;
    };
    for (int y = 0; y < height; y++) {
        uint8_t* out = lumaPlane + static_cast<size_t>(y) * paddedWidth;
        for (int x = 0; x < width; x++) {
            const uint8_t* p = pixel(x, y);
            out[x] = static_cast<uint8_t>(((t.yr[p[2]] + t.yg[p[1]] + t.yb[p[0]]) >> 8) + 16);
        }
        for (int x = width; x < paddedWidth; x++) {
            out[x] = out[width - 1];
        }
    }
    int chromaRows = (height + 1) / 2;
    int chromaColumns = (width + 1) / 2;
    for (int cy = 0; cy < chromaRows; cy++) {
        for (int cx = 0; cx < chromaColumns; cx++) {
            // At an odd edge the block shrinks: with width 5, column 2 covers pixel 4 alone.
            int xs = std::min(2, width - 2 * cx);
            int ys = std::min(2, height - 2 * cy);
            int sum[3] = {0, 0, 0};
            for (int j = 0; j < ys; j++) {
                for (int i = 0; i < xs; i++) {
                    const uint8_t* p = pixel(2 * cx + i, 2 * cy + j);
                    sum[0] += p[2];
                    sum[1] += p[1];
                    sum[2] += p[0];
                }
            }
            int count = xs * ys;
            // The block has 1, 2 or 4 pixels, so a shift replaces the division. It drops the
            // fraction: a sum of 7 over four pixels gives 1.
            int shift = count == 4 ? 2 : count == 2 ? 1 : 0;
            int r = sum[0] >> shift, g = sum[1] >> shift, b = sum[2] >> shift;
            size_t at = static_cast<size_t>(cy) * chromaWidth + cx;
            // The sum may be negative. The shift rounds it down, and adding 128 moves the result
            // into the byte range.
            cbPlane[at] = static_cast<uint8_t>(((t.cbr[r] + t.cbg[g] + t.cbb[b]) >> 8) + 128);
            crPlane[at] = static_cast<uint8_t>(((t.crr[r] + t.crg[g] + t.crb[b]) >> 8) + 128);
        }
        // Repeats the last real chroma sample, to match the repeated luma pixels above it.
        for (int cx = chromaColumns; cx < chromaWidth; cx++) {
            size_t at = static_cast<size_t>(cy) * chromaWidth;
            cbPlane[at + cx] = cbPlane[at + chromaColumns - 1];
            crPlane[at + cx] = crPlane[at + chromaColumns - 1];
        }
    }
    // Runs after the rows were widened, so the copied last row brings its padding along.
    for (int y = height; y < paddedHeight; y++) {
        std::copy_n(lumaPlane + static_cast<size_t>(height - 1) * paddedWidth, paddedWidth,
                    lumaPlane + static_cast<size_t>(y) * paddedWidth);
    }
    // Starts after the last chroma row made from real pixels, which for an odd height came from a
    // single luma row.
    for (int cy = chromaRows; cy < paddedHeight / 2; cy++) {
        std::copy_n(cbPlane + static_cast<size_t>(chromaRows - 1) * chromaWidth, chromaWidth,
                    cbPlane + static_cast<size_t>(cy) * chromaWidth);
        std::copy_n(crPlane + static_cast<size_t>(chromaRows - 1) * chromaWidth, chromaWidth,
                    crPlane + static_cast<size_t>(cy) * chromaWidth);
    }
    return 0;
}

}  // namespace

// Returns null when memory runs out. The caller owns the converter and releases it with
// destroyYuvConverter.
YuvConverter* createYuvConverter(int matrix, int fullRange)
{
    YuvConverter* c = new (std::nothrow) YuvConverter;
    if (!c) {
        return nullptr;
    }
    // Set before configuring, so that the comparison with the stored matrix does not return early
    // for matrices 0 to 3 and leave the tables unfilled.
    c->matrix = -1;
    configureYuvConverter(c, matrix, fullRange);
    // Builds the shared tables now instead of during the first RGB conversion.
    rgbTables();
    return c;
}

void configureYuvConverter(YuvConverter* c, int matrix, int fullRange)
{
    uint8_t range = fullRange ? 1 : 0;
    // Makes repeated calls with the same settings cheap. Any fullRange other than 0 counts as 1,
    // so 1 and 2 are the same setting.
    if (c->matrix == matrix && c->fullRange == range) {
        return;
    }
    c->matrix = matrix;
    c->fullRange = range;
    // The red and blue weights of the matrix; green's is the rest, 1 - kr - kb. Matrix numbers
    // other than 1 to 3 keep these defaults.
    double kr = 0.299, kb = 0.114;
    if (matrix == 1) {
        kr = 0.2126;
        kb = 0.0722;
    } else if (matrix == 2) {
        kr = 0.212;
        kb = 0.087;
    } else if (matrix == 3) {
        kr = 0.3;
        kb = 0.11;
    }
    int black = range ? 0 : 16;
    // Limited range spreads 219 luma steps and 224 chroma steps over 255 output steps; full range
    // is not stretched.
    double ys = range ? 1.0 : 255.0 / 219.0;
    double cs = range ? 1.0 : 255.0 / 224.0;
    // With the default weights in limited range this is 1.402 * 255 / 224, about 1.596.
    double crR = (2 - 2 * kr) * cs;
    double cbB = (2 - 2 * kb) * cs;
    double crG = kr * (2 - 2 * kr) * cs / (1 - kr - kb);
    double cbG = kb * (2 - 2 * kb) * cs / (1 - kr - kb);
    for (int i = 0; i < 256; i++) {
        // The clamp applies to both ranges. The vector loops use the same limits as constants, as
        // does the chroma clamp to 112 either side below.
        int yc = std::clamp(i, 16, 235);
        c->luma[i] = static_cast<int16_t>(roundScaled((yc - black) * ys));
        int ch = std::clamp(i - 128, -112, 112);
        c->crRed[i] = static_cast<int16_t>(roundScaled(ch * crR));
        // Green loses what red and blue gain, hence the negated ch. The two green tables are
        // rounded separately and added later, and the vector code keeps that order.
        c->crGreen[i] = static_cast<int16_t>(roundScaled(-ch * crG));
        c->cbGreen[i] = static_cast<int16_t>(roundScaled(-ch * cbG));
        c->cbBlue[i] = static_cast<int16_t>(roundScaled(ch * cbB));
    }
    // The fits compare against the finished tables, so they must run after the loop above, and
    // again whenever the tables change.
    fitLumaArithmetic(c, black, ys);
    // The green coefficients are negative here because their tables were built from -ch.
    const double chroma[4] = {crR, -crG, -cbG, cbB};
    fitChromaArithmetic(c, chroma);
}

void destroyYuvConverter(YuvConverter* converter)
{
    delete converter;
}

// Goes through yuvToArgb, so single pixels get the same clamping and rounding as table-converted
// rows.
void yuvToRgb(const YuvConverter* c, int y, int u, int v, int& r, int& g, int& b)
{
    uint32_t p = yuvToArgb(c, y, u, v);
    r = static_cast<int>((p >> 16) & 0xFF);
    g = static_cast<int>((p >> 8) & 0xFF);
    b = static_cast<int>(p & 0xFF);
}

// u is the Cb sample and v the Cr sample. All three inputs index tables of 256 entries and must be
// 0 to 255.
uint32_t yuvToArgb(const YuvConverter* c, int y, int u, int v)
{
    return pixelOf(c, y, c->crRed[v], c->crGreen[v] + c->cbGreen[u], c->cbBlue[u]);
}

uint16_t rgbTo16(int r, int g, int b, int format)
{
    // Any other format value is packed as 5-5-5 with the top bit clear.
    if (format == kPixel565) {
        return static_cast<uint16_t>(((r >> 3) << 11) | ((g >> 3) << 6) | (b >> 3));
    }
    return static_cast<uint16_t>(((r >> 3) << 10) | ((g >> 3) << 5) | (b >> 3));
}

namespace {

#if defined(__SSE2__)
// Eight chroma columns' contributions at once from the tables' arithmetic
// (chromaExact), summed in 32 bits, shifted and packed. Answers how many
// columns it did (a multiple of 8); the caller does the rest.
int fillChromaWide(const YuvConverter* c, const uint8_t* u, const uint8_t* v, int count, int16_t* red,
                   int16_t* green, int16_t* blue)
{
    const __m128i zero = _mm_setzero_si128();
    const __m128i middle = _mm_set1_epi16(128);
    const __m128i lowest = _mm_set1_epi16(-112), highest = _mm_set1_epi16(112);
    __m128i coefficient[4], rounding[4];
    for (int t = 0; t < 4; t++) {
        // The casts through uint16_t stop a negative step from spreading its sign into the upper
        // half, where the extra rounding goes.
        uint32_t step = static_cast<uint16_t>(c->chromaStep[t]), below = static_cast<uint16_t>(c->chromaBelow[t]);
        coefficient[t] = _mm_set1_epi32(static_cast<int32_t>(step | below << 16));
        rounding[t] = _mm_set1_epi32(c->chromaRound[t]);
    }
    auto centred = [&](const uint8_t* p) {
        __m128i samples = _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)), zero);
        return _mm_min_epi16(_mm_max_epi16(_mm_sub_epi16(samples, middle), lowest), highest);
    };
    // Each ch paired with 1 when it is negative (0 otherwise) and
    // multiplied into the step and the negative side's extra rounding.
    auto apply = [&](__m128i ch, int t) {
        __m128i negative = _mm_srli_epi16(ch, 15);
        // madd forms ch * step + negative * below in each 32-bit lane, so negative columns receive
        // their extra rounding without a branch.
        __m128i low = _mm_madd_epi16(_mm_unpacklo_epi16(ch, negative), coefficient[t]);
        __m128i high = _mm_madd_epi16(_mm_unpackhi_epi16(ch, negative), coefficient[t]);
        // The arithmetic shift rounds down, which is what the intervals in fitChromaArithmetic
        // assume.
        low = _mm_srai_epi32(_mm_add_epi32(low, rounding[t]), kChromaShift);
        high = _mm_srai_epi32(_mm_add_epi32(high, rounding[t]), kChromaShift);
        return _mm_packs_epi32(low, high);
    };
    int i = 0;
    for (; i + 8 <= count; i += 8) {
        __m128i cu = centred(u + i), cv = centred(v + i);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(red + i), apply(cv, 0));
        // Each green term is shifted before the addition, like the two table entries. Adding first
        // and shifting once could differ by one.
        _mm_storeu_si128(reinterpret_cast<__m128i*>(green + i), _mm_add_epi16(apply(cv, 1), apply(cu, 2)));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(blue + i), apply(cu, 3));
    }
    return i;
}
#endif

#if defined(__x86_64__) && defined(__GNUC__)
// The same sums as fillChromaWide, sixteen columns at once on processors
// with AVX2. Its unpacks, multiplies and packs work within each 128-bit
// half, which keeps the columns in order.
#define TUVO_AVX2 __attribute__((target("avx2")))

TUVO_AVX2 inline __m256i centredChroma(const uint8_t* p) {
    // The widening runs across the whole register, so columns 0-15 stay in order without a
    // permute.
    __m256i samples = _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)));
    return _mm256_min_epi16(
        _mm256_max_epi16(_mm256_sub_epi16(samples, _mm256_set1_epi16(128)), _mm256_set1_epi16(-112)),
        _mm256_set1_epi16(112));
}

// Each ch paired with 1 when it is negative and multiplied into the step
// and the negative side's extra rounding, as fillChromaWide does.
TUVO_AVX2 inline __m256i chromaTerm(__m256i ch, __m256i coefficient, __m256i rounding) {
    __m256i negative = _mm256_srli_epi16(ch, 15);
    __m256i low = _mm256_madd_epi16(_mm256_unpacklo_epi16(ch, negative), coefficient);
    __m256i high = _mm256_madd_epi16(_mm256_unpackhi_epi16(ch, negative), coefficient);
    low = _mm256_srai_epi32(_mm256_add_epi32(low, rounding), kChromaShift);
    high = _mm256_srai_epi32(_mm256_add_epi32(high, rounding), kChromaShift);
    return _mm256_packs_epi32(low, high);
}

TUVO_AVX2 int fillChromaWider(const YuvConverter* c, const uint8_t* u, const uint8_t* v, int count, int16_t* red,
                              int16_t* green, int16_t* blue) {
    __m256i coefficient[4], rounding[4];
    for (int t = 0; t < 4; t++) {
        uint32_t step = static_cast<uint16_t>(c->chromaStep[t]), below = static_cast<uint16_t>(c->chromaBelow[t]);
        // Same layout as in fillChromaWide: the step in the low half of each lane, the negative
        // side's extra rounding in the high half.
        coefficient[t] = _mm256_set1_epi32(static_cast<int32_t>(step | below << 16));
        rounding[t] = _mm256_set1_epi32(c->chromaRound[t]);
    }
    int i = 0;
    for (; i + 16 <= count; i += 16) {
        __m256i cu = centredChroma(u + i), cv = centredChroma(v + i);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(red + i), chromaTerm(cv, coefficient[0], rounding[0]));
        _mm256_storeu_si256(
            reinterpret_cast<__m256i*>(green + i),
            _mm256_add_epi16(chromaTerm(cv, coefficient[1], rounding[1]), chromaTerm(cu, coefficient[2], rounding[2])));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(blue + i), chromaTerm(cu, coefficient[3], rounding[3]));
    }
    return i;
}

#undef TUVO_AVX2
#endif

// Of 29 columns, the AVX2 loop does 16, the SSE2 loop 8 and the table loop 5. The results do not
// depend on which loop did a column, so callers may cut a row anywhere.
void chromaParts(const YuvConverter* c, const uint8_t* u, const uint8_t* v, int count, int16_t* red, int16_t* green,
                 int16_t* blue)
{
    int i = 0;
#if defined(__SSE2__)
    // One flag covers the four tables, so the vector loops run for red, green and blue together or
    // not at all.
    if (c->chromaExact) {
#if defined(__x86_64__) && defined(__GNUC__)
        if (hasAvx2())
            i = fillChromaWider(c, u, v, count, red, green, blue);
#endif
        i += fillChromaWide(c, u + i, v + i, count - i, red + i, green + i, blue + i);
    }
#endif
    for (; i < count; i++) {
        red[i] = c->crRed[v[i]];
        green[i] = static_cast<int16_t>(c->crGreen[v[i]] + c->cbGreen[u[i]]);
        blue[i] = c->cbBlue[u[i]];
    }
}

// Chroma in two planes (stride between rows, one byte per column).
auto planarChroma(const YuvConverter* c, const uint8_t* cb, const uint8_t* cr, int chromaStride)
{
    // Captures by value, since the returned function is called after planarChroma's own parameters
    // are gone.
    return [=](int pair, int first, int count, int16_t* red, int16_t* green, int16_t* blue) {
        chromaParts(c, cb + static_cast<ptrdiff_t>(pair) * chromaStride + first,
                    cr + static_cast<ptrdiff_t>(pair) * chromaStride + first, count, red, green, blue);
    };
}

}  // namespace

void yuvChromaParts(const YuvConverter* c, const uint8_t* cb, const uint8_t* cr, int count, int16_t* red,
                    int16_t* green, int16_t* blue)
{
    chromaParts(c, cb, cr, count, red, green, blue);
}

// The first pixel must be at an even picture column, because entry 0 of the parts serves the first
// two pixels. The result is opaque.
void yuvRowWithParts(const YuvConverter* c, const uint8_t* luma, int16_t* red, int16_t* green, int16_t* blue,
                     uint32_t* out, int width)
{
    convertRow(c, luma, ChromaRow{red, green, blue}, nullptr, out, width);
}

void convertYuv420ToArgb(const YuvConverter* c, const uint8_t* luma, const uint8_t* cb, const uint8_t* cr,
                         int lumaStride, int chromaStride, int width, int rows, const PixelTarget& target)
{
    convertPicture(c, luma, lumaStride, width, rows, target, planarChroma(c, cb, cr, chromaStride),
                   [](int) -> const uint8_t* { return nullptr; });
}

void convertYuva420ToArgb(const YuvConverter* c, const uint8_t* luma, const uint8_t* cb, const uint8_t* cr,
                          const uint8_t* alpha, int lumaStride, int chromaStride, int alphaStride, int width,
                          int rows, const PixelTarget& target)
{
    convertPicture(c, luma, lumaStride, width, rows, target, planarChroma(c, cb, cr, chromaStride),
                   [&](int row) { return alpha + static_cast<ptrdiff_t>(row) * alphaStride; });
}

void convertYuvInterleavedToArgb(const YuvConverter* c, const uint8_t* luma, const uint8_t* cr, int lumaStride,
                                 int chromaStride, int width, int rows, const PixelTarget& target)
{
    convertPicture(
        c, luma, lumaStride, width, rows, target,
        [&](int pair, int first, int count, int16_t* red, int16_t* green, int16_t* blue) {
            // A chroma column takes two bytes here, Cr then Cb, so the strip's start is doubled as
            // well.
            const uint8_t* p = cr + static_cast<ptrdiff_t>(pair) * chromaStride + 2 * static_cast<ptrdiff_t>(first);
            for (int i = 0; i < count; i++) {
                int v = p[2 * i], u = p[2 * i + 1];
                red[i] = c->crRed[v];
                green[i] = static_cast<int16_t>(c->crGreen[v] + c->cbGreen[u]);
                blue[i] = c->cbBlue[u];
            }
        },
        [](int) -> const uint8_t* { return nullptr; });
}

// The converter is not used: the RGB-to-YUV tables are fixed, whatever matrix it was set to. A
// source of another format returns 6 before any plane is written.
int convertBgr24ToYuv420(const YuvConverter*, const PixelTarget& source, int paddedWidth, int paddedHeight,
                         uint8_t* const planesOut[3])
{
    if (source.format != PixelTarget::kFormat24) {
        return 6;
    }
    return convertRgbToYuv420(source, 3, paddedWidth, paddedHeight, planesOut);
}

int convertBgra32ToYuv420(const YuvConverter*, const PixelTarget& source, int paddedWidth, int paddedHeight,
                          uint8_t* const planesOut[3])
{
    if (source.format != PixelTarget::kFormat32) {
        return 6;
    }
    // The step of 4 skips the alpha byte, so transparent pixels contribute their stored colour.
    return convertRgbToYuv420(source, 4, paddedWidth, paddedHeight, planesOut);
}

}  // namespace tuvo
