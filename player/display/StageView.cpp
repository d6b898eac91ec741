/*
 * Computes the matrix that places a movie in its window, working in supersampled device pixels.
 * The scale is chosen first, then the translation that makes an anchor point of the movie meet one
 * of the window, then the letterbox, which rescales both, and last the rounding to whole device
 * pixels. Each step uses the results of the one before, so their order matters. SWF 8 rules carry
 * the scale as floats and older rules as 16.16 integers. Nothing is kept between calls.
 */
#include "player/display/StageView.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "player/base/geom/FixedPoint.h"

namespace tuvo {

namespace {

int32_t saturate32(int64_t v) { return static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX)); }

// (n * 2^17 / d) halved with its low bit added back: n / d in 16.16,
// rounded to nearest.
int32_t halvedRatio(int64_t n, int64_t d) {
    // The extra bit of precision does the rounding: 2 / 3 gives q = 87381, whose half 43690 plus
    // the low bit is 43691, the nearest to 43690.67.
    int64_t q = n * 0x20000 / d;
    return saturate32((q >> 1) + (q & 1));
}

// One axis of the anchor: the window coordinate and the movie coordinate
// that must meet.
void anchorAxis(uint32_t flags, uint32_t lowBit, uint32_t highBit, int64_t w0, int64_t w1, int64_t m0, int64_t m1,
                int64_t& window, int64_t& movie) {
    if (flags & lowBit) {
        window = w0;
        movie = m0;
    } else if (flags & highBit) {
        window = w1;
        movie = m1;
    } else {
        window = (w0 + w1) >> 1;
        movie = (m0 + m1) >> 1;
    }
}

}  // namespace

int32_t fixedRatio(int32_t a, int32_t b) {
    if (a == 0)
        return 0;
    if (b == 0)
        return a < 0 ? static_cast<int32_t>(~0x7fffffffu) : 0x7fffffff;
    return halvedRatio(a, b);
}

StageViewResult computeStageView(const StageViewInput& in) {
    StageViewResult out;
    // The mask keeps the shift within 0 to 31, so the 64-bit factor is always defined and
    // positive.
    const int32_t shift = in.aaShift & 31;
    const int64_t factor = int64_t(1) << shift;
    out.factor = saturate32(factor);
    const bool floatMode = in.rules == PlayerRules::Swf8;

    // The movie's own size stands in for an unusable window, at 20 twips to the pixel.
    SRECT window = in.windowRect;
    if (window.isEmpty() || window.xmax == window.xmin || window.ymax == window.ymin)
        window = {in.movieRect.xmin / 20, in.movieRect.xmax / 20, in.movieRect.ymin / 20, in.movieRect.ymax / 20};
    const int64_t wx0 = window.xmin * factor, wx1 = window.xmax * factor;
    const int64_t wy0 = window.ymin * factor, wy1 = window.ymax * factor;
    const int64_t W = wx1 - wx0, H = wy1 - wy0;
    const int64_t mx0 = in.movieRect.xmin, mx1 = in.movieRect.xmax, my0 = in.movieRect.ymin, my1 = in.movieRect.ymax;
    const int64_t MW = mx1 - mx0, MH = my1 - my0;
    const uint32_t mode = in.viewFlags & kScaleModeMask;

    // Show-all normally takes the smaller scale for both axes. When the fitted movie would miss
    // the window by less than 2 device pixels, each axis keeps its own scale and fills it. A movie
    // of 10240 x 7680 twips in a 640 x 481 window fits at 480 high, 1 off, so it is stretched to
    // 481.
    bool nearFit = false;
    if (mode == kScaleShowAll && W > 0 && H > 0 && MW > 0 && MH > 0) {
        if (H < W)
            nearFit = std::llabs(static_cast<int64_t>(static_cast<float>(W) / static_cast<float>(MW) *
                                                      static_cast<float>(MH)) - H) < 2;
        else
            nearFit = std::llabs(static_cast<int64_t>(static_cast<float>(H) / static_cast<float>(MH) *
                                                      static_cast<float>(MW)) - W) < 2;
    }

    // Never divide by less than 16 units.
    const int64_t w16 = std::max<int64_t>(W, 16), h16 = std::max<int64_t>(H, 16);
    const int64_t mw16 = std::max<int64_t>(MW, 16), mh16 = std::max<int64_t>(MH, 16);
    // Only the pair of the current rules is filled; the other stays 0, so the switch can take the
    // minimum or maximum of both pairs without asking which is in use.
    float sxF = 0, syF = 0;
    int32_t sxX = 0, syX = 0;
    if (floatMode) {
        sxF = static_cast<float>(w16) / static_cast<float>(mw16);
        syF = static_cast<float>(h16) / static_cast<float>(mh16);
    } else {
        sxX = halvedRatio(w16, mw16);
        syX = halvedRatio(h16, mh16);
    }
    switch (mode) {
    case kScaleNoScale:
        if (floatMode) {
            sxF = syF = in.zoom * static_cast<float>(factor) * in.contentScale / 20.0f;
        } else {
            // Zoom 1 and content scale 1 at factor 4 give 65536 * 4 / 20 = 13107, which is 4 / 20
            // device pixels per twip in 16.16.
            int64_t z = static_cast<int64_t>(in.zoom * 65536.0f) * factor;
            sxX = syX = saturate32(static_cast<int64_t>(std::nearbyint(in.contentScale * static_cast<double>(z))) / 20);
        }
        break;
    case kScaleNoBorder:
        sxF = syF = std::max(sxF, syF);
        sxX = syX = std::max(sxX, syX);
        break;
    case kScaleShowAll:
        if (!nearFit) {
            sxF = syF = std::min(sxF, syF);
            sxX = syX = std::min(sxX, syX);
        }
        break;
    // Exact fit ends here with its separate axis scales, as does any mode value above 3.
    default:
        break;
    }

    int64_t ax, amx, ay, amy;
    if (in.viewFlags & kAnchorWindowOrigin) {
        ax = -wx0;
        amx = mx0;
        ay = -wy0;
        amy = my0;
    } else {
        anchorAxis(in.viewFlags, kAlignLeft, kAlignRight, wx0, wx1, mx0, mx1, ax, amx);
        anchorAxis(in.viewFlags, kAlignTop, kAlignBottom, wy0, wy1, my0, my1, ay, amy);
    }
    int64_t tx, ty;
    if (floatMode) {
        // Solves scale * movie + t = window at the anchor point. The product is cut toward zero
        // here, while the fixed path rounds it to nearest.
        tx = ax - static_cast<int64_t>(static_cast<double>(sxF) * static_cast<double>(amx));
        ty = ay - static_cast<int64_t>(static_cast<double>(syF) * static_cast<double>(amy));
    } else {
        tx = ax - ((static_cast<int64_t>(sxX) * amx + 0x8000) >> 16);
        ty = ay - ((static_cast<int64_t>(syX) * amy + 0x8000) >> 16);
    }

    const int64_t windowW = static_cast<int64_t>(in.windowRect.xmax) - in.windowRect.xmin;
    const int64_t windowH = static_cast<int64_t>(in.windowRect.ymax) - in.windowRect.ymin;
    if (in.letterbox && in.displayWidth > 0 && in.displayHeight > 0 && !in.windowRect.isEmpty() && windowW > 0 &&
        windowH > 0) {
        float kx = static_cast<float>(in.displayWidth) / static_cast<float>(windowW);
        float ky = static_cast<float>(in.displayHeight) / static_cast<float>(windowH);
        float k = std::min(kx, ky);
        if (floatMode) {
            sxF *= k;
            syF *= k;
        } else {
            sxX = rintToInt32(static_cast<double>(sxX) * k);
            syX = rintToInt32(static_cast<double>(syX) * k);
        }
        // The smaller ratio limits the picture and the other axis gets the bars. A 500 x 300
        // window on a 1000 x 800 display has kx 2 and ky 2.67, so letterboxY is (800 - 600) / 2 =
        // 100, and at factor 4 ty moves by 400.
        if (ky > kx) {
            out.letterboxX = 0;
            out.letterboxY = saturate32((in.displayHeight - static_cast<int64_t>(kx * static_cast<float>(windowH))) / 2);
            tx = static_cast<int64_t>(kx * static_cast<double>(tx));
            ty = static_cast<int64_t>(kx * static_cast<double>(ty)) + out.letterboxY * factor;
        } else {
            out.letterboxX = saturate32((in.displayWidth - static_cast<int64_t>(ky * static_cast<float>(windowW))) / 2);
            out.letterboxY = 0;
            tx = static_cast<int64_t>(ky * static_cast<double>(tx)) + out.letterboxX * factor;
            ty = static_cast<int64_t>(ky * static_cast<double>(ty));
        }
        out.letterboxScale = k;
    }

    // Whole device pixels: a multiple of the factor.
    tx &= -factor;
    ty &= -factor;
    SMATRIX& m = out.matrix;
    if (floatMode)
        m.setFloatScale(sxF, syF);
    else
        m.setFixedScale(sxX, syX);
    // Masked again because a saturated value need not be a multiple: 0x7fffffff becomes 0x7ffffffc
    // at factor 4.
    m.tx = saturate32(tx) & static_cast<int32_t>(-factor);
    m.ty = saturate32(ty) & static_cast<int32_t>(-factor);
    return out;
}

}  // namespace tuvo
