// The transform from a field's twips to the device: device-font text is laid
// out in device pixels, so a field follows its node's scale (measuring and
// wrapping again when it changes) and its translation (a new view only).
#include <algorithm>
#include <cmath>

#include "player/text/CsmGlyphImages.h"
#include "player/text/RichEdit.h"

namespace tuvo {

namespace {

// The largest layout scale taken (device pixels per twip): 4096 times the
// stage's own. Layout values stay well inside 32 bits below it.
constexpr double kLargestScale = 4096.0 / 20.0;

int32_t wholePixels(double v) { return int32_t(std::clamp(std::nearbyint(v), -1e9, 1e9)); }

}  // namespace

bool RichEdit::layoutMatrixFor(const SMATRIX& raster, int32_t aaFactor, bool embeddedFonts, SMATRIX* out) {
    double a = raster.getA(), b = raster.getB(), c = raster.getC(), d = raster.getD();
    double determinant = a * d - b * c;
    if (!std::isfinite(determinant) || std::fabs(determinant) < 1e-12)
        return false;
    double factor = aaFactor > 0 ? aaFactor : 1;
    a /= factor, b /= factor, c /= factor, d /= factor;
    if (embeddedFonts) {
        if (!(std::max(std::hypot(a, b), std::hypot(c, d)) <= kLargestScale))
            return false;
        out->mode = kMatrixFloat;
        out->setFromDoubles(wholePixels(raster.tx / factor), wholePixels(raster.ty / factor), a, b, c, d);
        return true;
    }
    bool upright = b == 0 && c == 0 && a > 0 && std::fabs(a - d) < 1e-9;
    double scale = upright ? a : std::max(std::hypot(a, b), std::hypot(c, d));
    if (!(scale > 0) || scale > kLargestScale)
        return false;
    out->setFloatScale(float(scale), float(scale));
    if (upright) {
        out->tx = wholePixels(raster.tx / factor);
        out->ty = wholePixels(raster.ty / factor);
    }
    return true;
}

void RichEdit::setEmbedFonts(bool on) {
    if (embedFonts() == on)
        return;
    flags = on ? (flags | kEditUseOutlines) : (flags & ~uint32_t(kEditUseOutlines));
    // The device matrix known so far, in the form the new kind lays out by.
    SMATRIX m;
    if (layoutMatrixFor(deviceMatrix, 1, on, &m))
        setDeviceMatrix(m);
    setBounds(bounds);
    fullRelayout();
}

bool RichEdit::updateTransform(const SMATRIX& matrix, int32_t aaFactor) {
    SMATRIX m = matrix;
    bool translated = m.tx != deviceMatrix.tx || m.ty != deviceMatrix.ty;
    // The linear parts compared in the number form the rules compare in.
    PlayerRules form =
        swfVersion_ >= 8 && playerRules == PlayerRules::Swf8 ? PlayerRules::Swf8 : PlayerRules::BeforeSwf8;
    SMATRIX now = m, before = deviceMatrix;
    bool scaled = !SMATRIX::linearEqualsWithin(now, before, 0, form) || autoSizePending;
    // Glyph images are made for one anti-alias factor.
    if (useAdvancedAntiAliasing && aaFactor != deviceAaFactor_)
        scaled = true;
    deviceAaFactor_ = aaFactor > 0 ? aaFactor : 1;
    if (!translated && !scaled)
        return false;
    autoSizePending = false;
    // Embedded-font metrics are twips whatever the scale; advanced
    // anti-aliasing glyphs are fitted to the device.
    if (scaled && (!embedFonts() || useAdvancedAntiAliasing))
        invalidateMetrics();
    setDeviceMatrix(m);
    SRECT view = viewFor(bounds);
    updateAdvancedAntiAliasing();
    // A scale that leaves the view's size (rounded to pixels) as it was
    // still measures anew: the wrap follows the new widths.
    if (!setViewRect(view) && scaled && !embedFonts())
        relayout(0, 0);
    return true;
}

void RichEdit::updateAdvancedAntiAliasing() {
    if (advancedAntiAliasingHeld)
        return;
    useAdvancedAntiAliasing = false;
    cachedMaxLineHeight = 0;
    if (!advancedAntiAliasingAsked || !embedFonts() || swfVersion_ < 8)
        return;
    // The tallest line from the first shown on, in twentieths of a device
    // pixel.
    double a = deviceMatrix.getA(), b = deviceMatrix.getB(), c = deviceMatrix.getC(), d = deviceMatrix.getD();
    double tallest = 0;
    for (int32_t l = std::max(scrollV, 0); l < lineCount(); ++l)
        tallest = std::max<double>(tallest, lineMetrics(l).height);
    double tallestPixels = tallest * std::hypot(c, d);
    cachedMaxLineHeight = int32_t(std::clamp(tallestPixels * 20, 0.0, double(INT32_MAX)));
    useAdvancedAntiAliasing = glyphImagesFit(a, b, c, d, tallestPixels);
}

double RichEdit::layoutScale(Axis axis) const {
    if (embedFonts())
        return 1;
    return axis == Axis::Horizontal ? std::hypot(deviceMatrix.getA(), deviceMatrix.getB())
                                    : std::hypot(deviceMatrix.getC(), deviceMatrix.getD());
}

double RichEdit::layoutToTwips(double value, Axis axis) const {
    if (embedFonts() || !matrixInvertible)
        return value;
    // Device-font layout matrices are upright scales with a translation.
    if (axis == Axis::Horizontal) {
        double a = deviceMatrix.getA();
        return a != 0 ? (value - deviceMatrix.tx) / a : value;
    }
    double d = deviceMatrix.getD();
    return d != 0 ? (value - deviceMatrix.ty) / d : value;
}

double RichEdit::twipsToLayout(double value, Axis axis) const {
    if (embedFonts())
        return value;
    return axis == Axis::Horizontal ? deviceMatrix.getA() * value + deviceMatrix.tx
                                    : deviceMatrix.getD() * value + deviceMatrix.ty;
}

double RichEdit::layoutToPixels(double length, Axis axis) const {
    // In whole twips, as the field's rectangle maps back: a device-font
    // field at the stage's scale answers whole pixels exactly.
    double scale = layoutScale(axis);
    return std::nearbyint(scale > 0 ? length / scale : length) / 20.0;
}

}  // namespace tuvo
