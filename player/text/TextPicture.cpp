/*
 * Text is painted once into a pixel buffer and then drawn as fills chained in one NodePaintData.
 * begin fixes the twips-to-texel mapping and allocates the buffer, the caller paints into it, and
 * one of the finish calls wraps it as the bottom fill, over which glyphs and then solid outlines
 * are stacked. For later paints serves tells whether the picture can be reused, and data hands the
 * fills out again, refilling the glyph fill if it was emptied. The picture keeps one reference on
 * each glyph image, and reference counts change only under the glyph caches' lock.
 */
#include "player/text/TextPicture.h"

#include <algorithm>
#include <cmath>
#include <functional>

#include "player/render/raster/RasterContext.h"
#include "player/render/raster/RasterFill.h"
#include "player/text/CsmSettingsRegistry.h"
#include "player/text/GlyphFillData.h"
#include "player/text/GlyphPlacement.h"

namespace tuvo {

namespace {

// A rectangle of device pixels as edges in raster units.
void addPixelRect(ShapeEdgeBuilder& edges, double factor, double x0, double y0, double x1, double y1) {
    // Raster units are device pixels times the anti-aliasing factor: with factor 4, pixel 10.5
    // becomes 42.
    auto raster = [factor](double px, double py) {
        return SPOINT{int32_t(std::lround(px * factor)), int32_t(std::lround(py * factor))};
    };
    edges.moveTo(raster(x0, y0));
    edges.lineTo(raster(x1, y0));
    edges.lineTo(raster(x1, y1));
    edges.lineTo(raster(x0, y1));
    edges.lineTo(raster(x0, y0));
}

// Compares exactly, mode included, so two matrices of equal effect but different mode count as
// different.
bool sameMatrix(const SMATRIX& a, const SMATRIX& b) {
    return a.a == b.a && a.b == b.b && a.c == b.c && a.d == b.d && a.tx == b.tx && a.ty == b.ty && a.mode == b.mode;
}

}  // namespace

// The matrix, colour transform and factor must match what begin stored, since the painted pixels,
// the fills or the outline depend on them.
bool TextPicture::serves(const SMATRIX& matrix, const SCXFORM& colorTransform, const RasterContext* context) const {
    if (!sameMatrix(matrix_, matrix) || !(colorTransform_ == colorTransform) || aaFactor_ != context->aaFactor)
        return false;
    // A picture that is not upright was never cut to a clip, so it holds the whole content and the
    // match above is enough.
    if (!upright_)
        return true;
    // A picture cut to one clip serves a later paint only where that
    // paint's clip lies inside what it holds.
    SRECT need = whole_;
    const SRECT& clip = context->pixelClip;
    // The clip is widened by one pixel just as begin widens it, so the same clip asks for exactly
    // what is held. If the content spans 0 to 500 and was painted under clip 100 to 200, 99 to 201
    // is held: clip 120 to 180 is served, clip 150 to 250 is not. An empty clip counts as no clip
    // and needs the whole content.
    if (!clip.isEmpty())
        need = SRECT::intersect(need, SRECT{clip.xmin - 1, clip.xmax + 1, clip.ymin - 1, clip.ymax + 1});
    if (need.isEmpty())
        return true;
    return need.xmin >= held_.xmin && need.xmax <= held_.xmax && need.ymin >= held_.ymin && need.ymax <= held_.ymax;
}

std::unique_ptr<TextPicture> TextPicture::begin(const SMATRIX& matrix, const SCXFORM& colorTransform,
                                                RasterContext* context, const SRECT& bounds) {
    if (bounds.isEmpty())
        return nullptr;
    std::unique_ptr<TextPicture> p(new TextPicture());
    // Node twips to device pixels.
    double factor = context->aaFactor > 0 ? context->aaFactor : 1;
    // The matrix maps twips to raster units, so dividing by the factor leaves device pixels. At 20
    // twips a pixel, a is 0.05.
    double a = matrix.getA() / factor, b = matrix.getB() / factor, c = matrix.getC() / factor,
           d = matrix.getD() / factor, tx = matrix.tx / factor, ty = matrix.ty / factor;
    double determinant = a * d - b * c;
    // finish divides by this determinant to invert the matrix, so a nearly flat one is refused
    // here.
    if (!std::isfinite(determinant) || std::fabs(determinant) < 1e-12)
        return nullptr;
    // Any turn, skew or mirroring, or unequal scales, rules out the pixel grid copy. The two
    // scales may differ by rounding only.
    bool upright = b == 0 && c == 0 && a > 0 && d > 0 && std::fabs(a - d) < 1e-9;
    double scale = a, originX = 0, originY = 0;
    int32_t width = 0, height = 0;
    // A border's right and bottom lines lie on the last twip, one pixel
    // past the rectangle's far edges.
    if (upright) {
        // Rounded outward to whole pixels: with a = 0.05, tx = 10.5 and content from 0 to 2000
        // twips, x0 is 10 and x1 is 111 + 1 = 112.
        double x0 = std::floor(bounds.xmin * a + tx), y0 = std::floor(bounds.ymin * d + ty);
        double x1 = std::ceil(bounds.xmax * a + tx) + 1, y1 = std::ceil(bounds.ymax * d + ty) + 1;
        // Clamped first, because converting a double outside the int32_t range is undefined.
        auto whole = [](double v) { return int32_t(std::clamp(v, -1e9, 1e9)); };
        // Kept before the clip cuts the edges, so that serves can tell what a later clip would
        // need.
        p->whole_ = SRECT{whole(x0), whole(x1), whole(y0), whole(y1)};
        const SRECT& clip = context->pixelClip;
        if (!clip.isEmpty()) {
            x0 = std::max<double>(x0, clip.xmin - 1);
            y0 = std::max<double>(y0, clip.ymin - 1);
            x1 = std::min<double>(x1, clip.xmax + 1);
            y1 = std::min<double>(y1, clip.ymax + 1);
        }
        // When the clip leaves nothing or a side is too long, the picture is made by the scaled
        // path below, which does not look at the clip.
        if (x1 <= x0 || y1 <= y0 || x1 - x0 > kMaxSide || y1 - y0 > kMaxSide) {
            upright = false;
        } else {
            // Texel is twips * scale - origin, so taking tx out of the corner makes texel 0 the
            // device pixel x0. With x0 = 10 and tx = 10.5 the origin is -0.5, and twip 0 falls on
            // texel 0.5, which is device position 10.5.
            originX = x0 - tx;
            originY = y0 - ty;
            p->held_ = SRECT{int32_t(x0), int32_t(x1), int32_t(y0), int32_t(y1)};
            width = int32_t(x1 - x0);
            height = int32_t(y1 - y0);
        }
    }
    if (!upright) {
        // The longer image of the two unit axes sets the scale, so neither direction is painted
        // coarser than it shows, unless the size limit below lowers it.
        scale = std::max(std::hypot(a, b), std::hypot(c, d));
        // The 2 allows for outward rounding and the extra pixel. Content 200000 twips long at
        // scale 0.05 gives a span of 10002, and the scale drops to about 0.0205.
        double span = std::max(double(bounds.xmax) - bounds.xmin, double(bounds.ymax) - bounds.ymin) * scale + 2;
        if (span > kMaxSide)
            scale *= kMaxSide / span;
        originX = std::floor(bounds.xmin * scale);
        originY = std::floor(bounds.ymin * scale);
        width = int32_t(std::ceil(bounds.xmax * scale) - originX) + 1;
        height = int32_t(std::ceil(bounds.ymax * scale) - originY) + 1;
    }
    if (width <= 0 || height <= 0)
        return nullptr;
    // These three are the key that serves compares; the values below are what the finish calls
    // need to map texels and outlines.
    p->matrix_ = matrix;
    p->colorTransform_ = colorTransform;
    p->aaFactor_ = context->aaFactor;
    p->bounds_ = bounds;
    p->a_ = a, p->b_ = b, p->c_ = c, p->d_ = d, p->tx_ = tx, p->ty_ = ty, p->factor_ = factor;
    p->upright_ = upright;
    p->scale_ = scale, p->originX_ = originX, p->originY_ = originY;
    p->width_ = width, p->height_ = height;
    p->pixels_.assign(size_t(width) * size_t(height), 0);
    return p;
}

TextPicture::~TextPicture() {
    // The fills go first (the glyph fill drops the references it was
    // handed), then the picture's own.
    data_.fills.clear();
    // The glyph fill's owner has just been destroyed, so this pointer would dangle. The fills are
    // cleared before the lock is taken because the glyph fill locks the same non-recursive mutex.
    glyphFill_ = nullptr;
    if (glyphs_.empty())
        return;
    std::lock_guard<std::mutex> hold(CsmSettingsRegistry::instance().glyphCaches().lock());
    for (DeferredGlyph& g : glyphs_)
        if (g.image)
            releaseGlyphImage(g.image);
}

// Refills the glyph fill only when it is empty. While it still holds glyphs the paint data is
// returned as it is and nothing is added to taken.
NodePaintData* TextPicture::data(const SRECT* takeArea, std::vector<DeferredGlyph>* taken) {
    if (glyphFill_ && glyphFill_->count() == 0 && !glyphs_.empty()) {
        {
            // The references first, under the cache's lock; the fill takes
            // its own lock when it lets go of an earlier list.
            std::lock_guard<std::mutex> hold(CsmSettingsRegistry::instance().glyphCaches().lock());
            // One extra reference for each glyph goes along with its copy, to the fill or to
            // taken, while the picture keeps its own for the next refill.
            for (const DeferredGlyph& g : glyphs_)
                g.image->references += 1;
        }
        glyphFill_->reserve(int32_t(glyphs_.size()));
        // The glyph fill's own area (device pixels): a glyph crossing it is
        // cut there, so it stays in the fill.
        SRECT area = glyphArea_;
        if (takeArea)
            area = SRECT::intersect(area, *takeArea);
        for (const DeferredGlyph& g : glyphs_) {
            // Right and bottom are exclusive, so a glyph that ends exactly on the area's far edge
            // still counts as inside.
            int32_t bottom = g.top + int32_t(g.image->height), right = g.x + int32_t(g.image->width);
            // Turned glyphs stay in the fill: the atlases draw upright ones.
            bool inside = taken && upright_ && !area.isEmpty() && g.image->format == 0 && g.x >= area.xmin &&
                          right <= area.xmax && g.top >= area.ymin && bottom <= area.ymax;
            if (inside)
                taken->push_back(g);
            else
                glyphFill_->append(g, 0);
        }
    }
    return &data_;
}

// Gives back one reference for each glyph and empties the list. It takes the caches' lock itself,
// so the caller must not hold it.
void TextPicture::releaseGlyphs(std::vector<DeferredGlyph>& glyphs) {
    std::lock_guard<std::mutex> hold(CsmSettingsRegistry::instance().glyphCaches().lock());
    for (DeferredGlyph& g : glyphs)
        if (g.image)
            releaseGlyphImage(g.image);
    glyphs.clear();
}

// Needs the bitmap fill that finish() sets up and at least one glyph, since it uses firstFill and
// the first glyph's image unchecked. The glyphs' references pass to the picture; the fill gets its
// own in data.
void TextPicture::addGlyphFill(std::vector<DeferredGlyph> glyphs, int32_t dx, int32_t dy,
                               const std::function<void(ShapeEdgeBuilder&)>& outline) {
    // Device pixels, and the glyphs' colours as the transform makes them,
    // premultiplied.
    for (DeferredGlyph& g : glyphs) {
        g.x += dx, g.right += dx, g.top += dy, g.bottom += dy;
        uint32_t c = colorTransform_.applyToArgb(g.color);
        uint32_t a = c >> 24;
        // Premultiplies with rounding: 200 at alpha 128 gives (25600 + 127) / 255 = 100, and alpha
        // 255 leaves the value unchanged.
        auto pre = [a](uint32_t v) { return (v * a + 127) / 255; };
        g.color = a << 24 | pre(c >> 16 & 0xff) << 16 | pre(c >> 8 & 0xff) << 8 | pre(c & 0xff);
    }
    glyphs_ = std::move(glyphs);
    // Sub-pixel images make a fill of three coverages a pixel.
    uint8_t kind = glyphs_.front().image->format == 1 ? kFillGlyphsSubpixel : kFillGlyphImages;
    auto glyphFill = std::make_unique<GlyphFillData>(kind, &CsmSettingsRegistry::instance().glyphCaches().lock());
    // The pointer is kept before ownership moves to the fill, because data needs it to count and
    // append glyphs.
    glyphFill_ = glyphFill.get();
    auto fill = std::make_unique<RasterFill>();
    fill->setGlyphs(kind, glyphFill.release());
    // Over the picture's fill.
    data_.firstFill->depthKey = 1;
    fill->depthKey = 2;
    ShapeEdgeBuilder& edges = data_.edges;
    // The fill is set before the outline is drawn, so that the new edges belong to it and not to
    // the bitmap fill.
    edges.setFill(fill.get(), nullptr, kRuleNonZero);
    outline(edges);
    data_.firstEdge = edges.edges();
    data_.firstFill->nextFill = fill.get();
    fill->nextFill = nullptr;
    // The vector owns the fills while nextFill links them by plain pointers. Moving the unique_ptr
    // does not move the fill, so those links hold.
    data_.fills.push_back(std::move(fill));
}

void TextPicture::addSolidOutlines(uint32_t color, const std::function<void(ShapeEdgeBuilder&)>& outline) {
    auto fill = std::make_unique<RasterFill>();
    fill->setSolidColor(colorTransform_.isIdentity() ? nullptr : &colorTransform_, color >> 16 & 0xFF,
                        color >> 8 & 0xFF, color & 0xFF, color >> 24);
    // Goes to the end of the chain and takes the next depth key, so each call draws over the
    // earlier ones: after a glyph fill with key 2 the new fill gets 3.
    RasterFill* last = data_.firstFill;
    while (last && last->nextFill)
        last = last->nextFill;
    fill->depthKey = last ? last->depthKey + 1 : 1;
    ShapeEdgeBuilder& edges = data_.edges;
    edges.setFill(fill.get(), nullptr, kRuleNonZero);
    outline(edges);
    data_.firstEdge = edges.edges();
    if (last)
        last->nextFill = fill.get();
    else
        data_.firstFill = fill.get();
    fill->nextFill = nullptr;
    data_.fills.push_back(std::move(fill));
}

// The area is given as left, top, right, bottom. The glyphs' references are taken in every case,
// and are released at once when no glyph fill can be made.
NodePaintData* TextPicture::finish(std::vector<DeferredGlyph> glyphs, const int32_t area[4], const SRECT* takeArea,
                                   std::vector<DeferredGlyph>* taken) {
    finish();
    if (!upright_ || glyphs.empty() || area[2] <= area[0] || area[3] <= area[1]) {
        releaseGlyphs(glyphs);
        return &data_;
    }
    // Picture pixels to device pixels.
    auto dx = int32_t(originX_ + tx_), dy = int32_t(originY_ + ty_);
    glyphArea_ = SRECT{area[0] + dx, area[2] + dx, area[1] + dy, area[3] + dy};
    addGlyphFill(std::move(glyphs), dx, dy, [&](ShapeEdgeBuilder& edges) {
        addPixelRect(edges, factor_, area[0] + dx, area[1] + dy, area[2] + dx, area[3] + dy);
    });
    return data(takeArea, taken);
}

NodePaintData* TextPicture::finishTurned(std::vector<DeferredGlyph> glyphs, const SRECT& view) {
    finish();
    if (upright_ || glyphs.empty() || view.isEmpty()) {
        releaseGlyphs(glyphs);
        return &data_;
    }
    // The glyphs show inside the view turned onto the device.
    double factor = factor_;
    // The corners run round the view in order, so joining them in turn draws its outline without
    // crossing.
    double xs[4], ys[4];
    const double cx[4] = {double(view.xmin), double(view.xmax), double(view.xmax), double(view.xmin)};
    const double cy[4] = {double(view.ymin), double(view.ymin), double(view.ymax), double(view.ymax)};
    for (int i = 0; i < 4; ++i) {
        xs[i] = a_ * cx[i] + c_ * cy[i] + tx_;
        ys[i] = b_ * cx[i] + d_ * cy[i] + ty_;
    }
    auto whole = [](double v) { return int32_t(std::clamp(v, -1e9, 1e9)); };
    // The area is the upright box around the turned view; the outline below follows the four
    // turned corners themselves.
    glyphArea_ = SRECT{whole(std::floor(*std::min_element(xs, xs + 4))), whole(std::ceil(*std::max_element(xs, xs + 4))),
                       whole(std::floor(*std::min_element(ys, ys + 4))), whole(std::ceil(*std::max_element(ys, ys + 4)))};
    // No offset, as these glyphs are already placed in device pixels.
    addGlyphFill(std::move(glyphs), 0, 0, [&](ShapeEdgeBuilder& edges) {
        auto raster = [factor](double px, double py) {
            return SPOINT{int32_t(std::lround(px * factor)), int32_t(std::lround(py * factor))};
        };
        edges.moveTo(raster(xs[0], ys[0]));
        for (int i = 1; i <= 4; ++i)
            edges.lineTo(raster(xs[i % 4], ys[i % 4]));
    });
    return data(nullptr, nullptr);
}

NodePaintData* TextPicture::finish() {
    bitmap_ = std::make_unique<RasterBitmap>(kBitmap8888, width_, height_, width_ * 4,
                                             reinterpret_cast<uint8_t*>(pixels_.data()));
    // Device pixel (16.16) to texel (16.16): texel = scale * inverse(P) p -
    // origin, with P the twips-to-pixels part of the matrix.
    double determinant = a_ * d_ - b_ * c_;
    // Worked through with a = d = 0.05, tx = 10.5 and origin -0.5: ia is 20 and itx is -210, so
    // texel = 1 * p - 10.5 + 0.5, and device pixel 10 reads texel 0.
    double ia = d_ / determinant, ib = -b_ / determinant, ic = -c_ / determinant, id = a_ / determinant;
    double itx = -(ia * tx_ + ic * ty_), ity = -(ib * tx_ + id * ty_);
    auto fixed = [](double v) {
        return int32_t(std::clamp(std::llround(v * 65536.0), -0x7FFFFFFFLL, 0x7FFFFFFFLL));
    };
    SMATRIX texel{fixed(ia * scale_),
                  fixed(ib * scale_),
                  fixed(ic * scale_),
                  fixed(id * scale_),
                  fixed(itx * scale_ - originX_),
                  fixed(ity * scale_ - originY_),
                  kMatrixFixed};
    auto fill = std::make_unique<RasterFill>();
    SMATRIX identity{0x10000, 0, 0, 0x10000, 0, 0, kMatrixFixed};
    // An upright picture maps texels to pixels one to one, so smoothing is left off; a turned or
    // scaled one is resampled with it.
    fill->setBitmap(colorTransform_.isIdentity() ? nullptr : &colorTransform_, bitmap_.get(), identity,
                    kBitmapClamp, upright_ ? RasterFill::Smoothing::Off : RasterFill::Smoothing::On);
    fill->setTexelMatrix(texel);

    // The picture's outline in raster units: its pixel rectangle when
    // upright, else the content's rectangle mapped by the matrix.
    NodePaintData& data = data_;
    data.matrix = matrix_;
    data.colorTransform = colorTransform_;
    data.aaFactor = aaFactor_;
    ShapeEdgeBuilder& edges = data.edges;
    edges.setFill(fill.get(), nullptr, kRuleNonZero);
    double factor = factor_;
    auto raster = [factor](double px, double py) {
        return SPOINT{int32_t(std::lround(px * factor)), int32_t(std::lround(py * factor))};
    };
    if (upright_) {
        double x0 = originX_ + tx_, y0 = originY_ + ty_;
        addPixelRect(edges, factor, x0, y0, x0 + width_, y0 + height_);
    } else {
        auto corner = [&](double x, double y) { return raster(a_ * x + c_ * y + tx_, b_ * x + d_ * y + ty_); };
        // One texel is 1 / scale_ twips, 20 at scale 0.05. The far edges reach out by that much to
        // take in border lines on the last twip.
        double x0 = bounds_.xmin, y0 = bounds_.ymin, x1 = bounds_.xmax + 1 / scale_, y1 = bounds_.ymax + 1 / scale_;
        edges.moveTo(corner(x0, y0));
        edges.lineTo(corner(x1, y0));
        edges.lineTo(corner(x1, y1));
        edges.lineTo(corner(x0, y1));
        edges.lineTo(corner(x0, y0));
    }
    // Starts the fill chain with the bitmap at its head, which is why this runs before any other
    // fill is added.
    data.firstEdge = edges.edges();
    data.firstFill = fill.get();
    fill->nextFill = nullptr;
    data.fills.push_back(std::move(fill));
    return &data_;
}

}  // namespace tuvo
