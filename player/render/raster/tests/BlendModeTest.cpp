// The separable blend modes of layers against pixman's PDF operators on
// the same premultiplied pixels.
#include <pixman.h>

#include <random>

#include "player/render/raster/RasterLayerStack.h"
#include "player/render/raster/tests/RasterTestSupport.h"

namespace tuvo {
namespace {

// Random premultiplied pixels, with the corner cases (transparent, opaque
// black and white, half alpha) first.
std::vector<SpanPixel> premultipliedPixels(uint32_t seed, size_t n) {
    // The five fixed pixels stay even when n is smaller, so the result never has fewer than five.
    std::vector<SpanPixel> out = {spanPixel(0, 0, 0, 0), spanPixel(0, 0, 0, 255), spanPixel(255, 255, 255, 255),
                                  spanPixel(64, 128, 0, 128), spanPixel(10, 200, 90, 255)};
    std::mt19937 random(seed);
    while (out.size() < n) {
        uint32_t a = random() % 256;
        // Random pixels start at index 5, so the opaque ones fall at 8, 12, 16 and so on.
        if (out.size() % 4 == 0)
            a = 255;
        // Keeps each colour at or below alpha, as premultiplied pixels need: with a = 128 the
        // remainder by 129 gives 0 to 128.
        auto channel = [&] { return a == 0 ? 0u : static_cast<uint32_t>(random() % (a + 1)); };
        // Separate declarators are evaluated left to right, which fixes which draw goes to which
        // channel; calls placed directly in the argument list would have no set order.
        uint32_t b = channel(), g = channel(), r = channel();
        out.push_back(spanPixel(b, g, r, a));
    }
    return out;
}

// Packs the lanes without masking, so a blue, green or red above 255 would spill into the channel
// above it. The half-alpha corner case, spanPixel(64, 128, 0, 128), becomes 0x80008040.
uint32_t wordOf(const SpanPixel& p) {
    return static_cast<uint32_t>(p.alpha) << 24 | static_cast<uint32_t>(p.red) << 16 |
           static_cast<uint32_t>(p.green) << 8 | p.blue;
}

// pixman's result of src op dst, pixel by pixel.
std::vector<uint32_t> pixmanComposite(pixman_op_t op, const std::vector<SpanPixel>& src,
                                      const std::vector<SpanPixel>& dst) {
    // The length comes from src alone, so dst must hold at least as many pixels.
    int n = static_cast<int>(src.size());
    std::vector<uint32_t> s(n), d(n);
    for (int i = 0; i < n; ++i) {
        s[i] = wordOf(src[i]);
        d[i] = wordOf(dst[i]);
    }
    // pixman works directly on these buffers rather than on copies, so s and d must outlive both
    // images. The last argument is the stride in bytes.
    pixman_image_t* si = pixman_image_create_bits(PIXMAN_a8r8g8b8, n, 1, s.data(), n * 4);
    pixman_image_t* di = pixman_image_create_bits(PIXMAN_a8r8g8b8, n, 1, d.data(), n * 4);
    pixman_image_composite32(op, si, nullptr, di, 0, 0, 0, 0, 0, 0, n, 1);
    // Releasing the images leaves the caller-supplied buffers alone, so d still holds the
    // composited row.
    pixman_image_unref(si);
    pixman_image_unref(di);
    return d;
}

struct ModeCase {
    const char* name;
    uint8_t mode;
    pixman_op_t op;
};

// The last two Porter-Duff operators use only the source's alpha: IN_REVERSE scales the
// destination by it, OUT_REVERSE by its complement, so an opaque source keeps or clears the
// destination.
const ModeCase kModes[] = {
    {"normal", kBlendNormal, PIXMAN_OP_OVER},
    {"layer", kBlendLayer, PIXMAN_OP_OVER},
    {"multiply", kBlendMultiply, PIXMAN_OP_MULTIPLY},
    {"screen", kBlendScreen, PIXMAN_OP_SCREEN},
    {"lighten", kBlendLighten, PIXMAN_OP_LIGHTEN},
    {"darken", kBlendDarken, PIXMAN_OP_DARKEN},
    {"difference", kBlendDifference, PIXMAN_OP_DIFFERENCE},
    {"add", kBlendAdd, PIXMAN_OP_ADD},
    {"alpha", kBlendAlpha, PIXMAN_OP_IN_REVERSE},
    {"erase", kBlendErase, PIXMAN_OP_OUT_REVERSE},
    {"overlay", kBlendOverlay, PIXMAN_OP_OVERLAY},
    {"hardlight", kBlendHardlight, PIXMAN_OP_HARD_LIGHT},
};

// Reports the first channel out of tolerance, from blue up, and then returns, so a bad pixel gives
// one failure and the caller goes on.
void expectNear(uint32_t ours, uint32_t theirs, int tolerance, const std::string& where) {
    for (int shift = 0; shift < 32; shift += 8) {
        int a = static_cast<int>((ours >> shift) & 0xff), b = static_cast<int>((theirs >> shift) & 0xff);
        if (std::abs(a - b) > tolerance) {
            ADD_FAILURE() << where << ": ours " << std::hex << ours << " pixman " << theirs;
            return;
        }
    }
}

TEST(BlendModes, SpansMatchPixmanOperators) {
    std::vector<SpanPixel> src = premultipliedPixels(1, 600), dst = premultipliedPixels(2, 600);
    // Both orders of the corner cases meet.
    std::rotate(dst.begin(), dst.begin() + 1, dst.end());
    for (const ModeCase& m : kModes) {
        std::vector<uint32_t> expected = pixmanComposite(m.op, src, dst);
        // Blending overwrites its destination, so each mode works on a fresh copy and dst stays
        // unchanged for the single-pixel check and the next mode.
        std::vector<SpanPixel> ours = dst;
        blendSpan(src.data(), ours.data(), static_cast<int32_t>(ours.size()), m.mode, SourceRun::Span, nullptr);
        for (size_t i = 0; i < ours.size(); ++i) {
            SpanPixel one = dst[i];
            blendPixel(src[i], &one, m.mode, nullptr);
            // The lanes hold 8-bit values.
            ASSERT_LE(ours[i].alpha, 255);
            ASSERT_LE(ours[i].red, 255);
            std::string where = std::string(m.name) + " pixel " + std::to_string(i);
            expectNear(wordOf(ours[i]), expected[i], 2, where);
            expectNear(wordOf(one), expected[i], 2, where + " (one pixel)");
        }
    }
}

// One source pixel for a whole run gives the same as a run of copies.
TEST(BlendModes, OnePixelSourceRunsMatchSpans) {
    std::vector<SpanPixel> dst = premultipliedPixels(3, 64);
    for (const ModeCase& m : kModes) {
        for (SpanPixel s : {spanPixel(30, 60, 90, 128), spanPixel(255, 0, 0, 255), spanPixel(0, 0, 0, 0)}) {
            std::vector<SpanPixel> a = dst, b = dst, copies(dst.size(), s);
            // Only one source pixel exists behind &s; the length counts destination pixels.
            blendSpan(&s, a.data(), static_cast<int32_t>(a.size()), m.mode, SourceRun::OnePixel, nullptr);
            blendSpan(copies.data(), b.data(), static_cast<int32_t>(b.size()), m.mode, SourceRun::Span, nullptr);
            for (size_t i = 0; i < a.size(); ++i)
                ASSERT_EQ(lanesOf(a[i]), lanesOf(b[i])) << m.name << " " << i;
        }
    }
}

}  // namespace
}  // namespace tuvo
