/*
 * Draws a laid-out text line into a bitmap of its own and presents it as a rectangle filled with
 * that bitmap. paintData is the way in: it picks a resolution, replays the line's glyph program
 * into a LinePainter, works out the mapping from device pixels to texels and keeps the outcome in
 * one Picture. That picture is reused while the matrix, colour transform and antialiasing factor
 * stay equal. None of these reflects the line's content, so changed has to be called when the line
 * itself changes.
 */
#include "player/text/engine/TextLineContent.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <utility>
#include <vector>

#include "player/display/NodePaintData.h"
#include "player/fontengine/FontFile.h"
#include "player/fontengine/GlyphScaler.h"
#include "player/fontengine/layout/LineGlyphProgram.h"
#include "player/render/raster/RasterBitmap.h"
#include "player/render/raster/RasterContext.h"
#include "player/text/engine/TextEngineSession.h"
#include "player/text/engine/TextLineObject.h"

namespace tuvo {

namespace {

// The largest picture side in pixels: a line drawn larger is drawn at a
// lower resolution and scaled up by the bitmap fill.
constexpr int32_t kMaxPictureSide = 4096;

// Compares exactly, with no tolerance, so the smallest move of the line leads to a new picture.
bool sameMatrix(const SMATRIX& a, const SMATRIX& b) {
    return a.a == b.a && a.b == b.b && a.c == b.c && a.d == b.d && a.tx == b.tx && a.ty == b.ty && a.mode == b.mode;
}

// Source-over of a colour (0xAARRGGBB, not premultiplied) with a coverage
// into a premultiplied pixel.
void blendPixel(uint32_t& dst, uint32_t color, uint32_t coverage) {
    // Alpha and coverage multiply, with rounding: opaque white at coverage 128 gives 128. Over
    // opaque black each colour channel becomes 128 and alpha 128 + 127 = 255.
    uint32_t a = ((color >> 24) * coverage + 127) / 255;
    if (a == 0)
        return;
    uint32_t inverse = 255 - a;
    uint32_t out = 0;
    // The colour is premultiplied here, while the destination already is and only needs scaling by
    // the inverse. Capping at 255 keeps a sum from carrying into the next channel.
    for (int shift = 0; shift < 24; shift += 8) {
        uint32_t s = ((color >> shift) & 0xFF) * a / 255;
        uint32_t d = (dst >> shift) & 0xFF;
        out |= std::min<uint32_t>(255, s + d * inverse / 255) << shift;
    }
    out |= std::min<uint32_t>(255, a + (dst >> 24) * inverse / 255) << 24;
    dst = out;
}

// The glyphs of one line painted into premultiplied pixels: pen positions
// (layout units, y up) map to pixels as origin + position · scale.
class LinePainter {
public:
    // The pixels are borrowed and have to outlive the painter, with room for width times height
    // entries.
    LinePainter(uint32_t* pixels, int32_t width, int32_t height, double scale, double originX, double originY)
        : pixels_(pixels), width_(width), height_(height), scale_(scale), originX_(originX), originY_(originY) {}
    // The glyph buffer is reused from glyph to glyph and freed once, here. The list can hold null
    // scalers of failed fonts, which destroy is given as well.
    ~LinePainter() {
        std::free(bitmap_.pixels);
        for (auto& entry : scalers_)
            GlyphScaler::destroy(entry.second);
    }

    void glyph(FontFile* font, uint32_t glyph, int32_t size, uint32_t color, int32_t x, int32_t y) {
        GlyphScaler* scaler = scalerFor(font);
        if (!scaler)
            return;
        // Twips per layout unit: 20 / 2048.
        double ppem = size / 2048.0 * 20 * scale_;
        // Written as a negated test so that NaN is refused too. A size of 24576 units is 12 pixels
        // or 240 twips, and at 0.05 pixels per twip it gives 12. The upper limit keeps the 16.16
        // value below within int32.
        if (!(ppem > 0) || ppem > kMaxPictureSide)
            return;
        int32_t fixedScale = int32_t(std::lround(ppem * 65536.0));
        GlyphTransform transform = {fixedScale, 0, 0, fixedScale, 0, 0};
        int32_t err = 0;
        GlyphScaler::getBitmap(scaler, &err, glyph, transform, &bitmap_);
        if (err || !bitmap_.pixels)
            return;
        // Pens are rounded to whole pixels. y is subtracted because layout y points up and picture
        // rows run down.
        int32_t penX = int32_t(std::lround(originX_ + x / 2048.0 * 20 * scale_));
        int32_t baselineY = int32_t(std::lround(originY_ - y / 2048.0 * 20 * scale_));
        // Rows run upward from originY; the picture's rows run downward.
        for (int32_t r = 0; r < bitmap_.height; ++r) {
            // The row directly above the baseline is baselineY - 1. With the baseline at 20 and
            // originY -3, bitmap row 0 lands on picture row 22 and row 3 on 19.
            int32_t py = baselineY - (bitmap_.originY + r) - 1;
            if (py < 0 || py >= height_)
                continue;
            const uint8_t* row = bitmap_.pixels + size_t(r) * size_t(bitmap_.pitch);
            for (int32_t c = 0; c < bitmap_.width; ++c) {
                int32_t px = penX + bitmap_.originX + c;
                // Glyphs may reach past the picture's edges, so each pixel is tested before it is
                // written.
                if (row[c] == 0 || px < 0 || px >= width_)
                    continue;
                blendPixel(pixels_[size_t(py) * size_t(width_) + size_t(px)], color, row[c]);
            }
        }
    }

private:
    GlyphScaler* scalerFor(FontFile* font) {
        for (auto& entry : scalers_)
            if (entry.first == font)
                return entry.second;
        // A failure is remembered as a null entry, so a font that cannot be scaled is tried once
        // per painter and not again for each of its glyphs.
        int32_t err = 0;
        GlyphScaler* s = GlyphScaler::create(defaultEngineAllocator(), &err, font, defaultEngineAllocator(),
                                             kRenderGray, kScaleHint);
        if (err && s) {
            GlyphScaler::destroy(s);
            s = nullptr;
        }
        scalers_.push_back({font, s});
        return s;
    }

    uint32_t* pixels_;
    int32_t width_, height_;
    double scale_, originX_, originY_;
    std::vector<std::pair<FontFile*, GlyphScaler*>> scalers_;
    GlyphBitmap bitmap_ = {};
};

// The walk of the line's program: glyphs with their pens placed by the
// group origins (one saved copy, as the line's own replays keep it).
struct PaintWalk {
    // The saved fields hold a single level, so groups must not nest: a second begin would
    // overwrite the outer origin.
    LinePainter* painter;
    int32_t x = 0, y = 0, rotation = 0;
    int32_t savedX = 0, savedY = 0, savedRotation = 0;
};

}  // namespace

// Everything one cached drawing needs. The bitmap points into pixels and the fill in data points
// at the bitmap, so pixels must not be resized afterwards. Members are destroyed in reverse order,
// which removes data first and the pixels last.
struct TextLineContent::Picture {
    SMATRIX matrix{};
    SCXFORM colorTransform;
    int32_t aaFactor = 0;
    std::vector<uint32_t> pixels;
    std::unique_ptr<RasterBitmap> bitmap;
    NodePaintData data;
};

TextLineContent::TextLineContent(TextLineObject* line) : line_(line) {}

// Defined here because destroying the picture needs the full Picture type, which only this source
// file has.
TextLineContent::~TextLineContent() = default;

void TextLineContent::changed() { picture_.reset(); }

SRECT TextLineContent::localBounds() {
    const int32_t* b = line_->bounds();
    // The first value doubles as the marker for an empty rectangle. Otherwise the middle two
    // values change places, as the line and SRECT order their edges differently.
    if (b[0] == kRectEmpty)
        return SRECT::empty();
    return {b[0], b[2], b[1], b[3]};
}

NodePaintData* TextLineContent::paintData(const SMATRIX& matrix, const SCXFORM& colorTransform,
                                          RasterContext* context) {
    // The returned pointer belongs to this object and stays good until the picture is replaced or
    // changed is called.
    if (picture_ && sameMatrix(picture_->matrix, matrix) && picture_->colorTransform == colorTransform &&
        picture_->aaFactor == context->aaFactor)
        return &picture_->data;
    // Dropped before the tests below, so a line that can no longer be drawn keeps no old picture.
    picture_.reset();
    SRECT bounds = localBounds();
    if (bounds.isEmpty() || !line_->program())
        return nullptr;
    // Node twips to device pixels.
    double factor = context->aaFactor > 0 ? context->aaFactor : 1;
    // The matrix leads to the raster's finer antialiasing grid. Dividing by the factor gives
    // device pixels: with a factor of 4, a scale of 0.2 becomes 0.05.
    double a = matrix.getA() / factor, b = matrix.getB() / factor, c = matrix.getC() / factor,
           d = matrix.getD() / factor, tx = matrix.tx / factor, ty = matrix.ty / factor;
    double determinant = a * d - b * c;
    // The matrix is inverted further down, so a flat or non-finite one ends here with nothing to
    // draw.
    if (!std::isfinite(determinant) || std::fabs(determinant) < 1e-12)
        return nullptr;
    // The picture holds the line at `scale` pixels per twip, texel = twips
    // * scale - origin. An upright line at equal scales is drawn on the
    // device's own pixel grid; any other at its largest scale, resampled.
    bool upright = b == 0 && c == 0 && a > 0 && d > 0 && std::fabs(a - d) < 1e-9;
    // The hypotenuses are the lengths of the transformed axes. A quarter turn with b = 0.05 and c
    // = -0.05 is not upright but still gets a scale of 0.05.
    double scale = upright ? a : std::max(std::hypot(a, b), std::hypot(c, d));
    double originX = 0, originY = 0;
    int32_t width = 0, height = 0;
    if (upright) {
        double x0 = std::floor(bounds.xmin * a + tx), y0 = std::floor(bounds.ymin * d + ty);
        double x1 = std::ceil(bounds.xmax * a + tx) + 1, y1 = std::ceil(bounds.ymax * d + ty) + 1;
        const SRECT& clip = context->pixelClip;
        if (!clip.isEmpty()) {
            x0 = std::max<double>(x0, clip.xmin - 1);
            y0 = std::max<double>(y0, clip.ymin - 1);
            x1 = std::min<double>(x1, clip.xmax + 1);
            y1 = std::min<double>(y1, clip.ymax + 1);
        }
        // A box that is empty or too large for the pixel grid goes to the scaled path, which
        // lowers the resolution to fit.
        if (x1 <= x0 || y1 <= y0 || x1 - x0 > kMaxPictureSide || y1 - y0 > kMaxPictureSide) {
            upright = false;
        } else {
            // The fraction of the translation goes into the origin. With tx = 10.3 and a left edge
            // at pixel 11, originX is 0.7, and texel 0 falls exactly on pixel 11.
            originX = x0 - tx;
            originY = y0 - ty;
            width = int32_t(x1 - x0);
            height = int32_t(y1 - y0);
        }
    }
    if (!upright) {
        scale = std::max(std::hypot(a, b), std::hypot(c, d));
        // The longer side sets the limit, with 2 pixels to spare for rounding. A side of 10000
        // pixels gives 10002, so the scale shrinks to about 0.41 of itself.
        double span = std::max(double(bounds.xmax) - bounds.xmin, double(bounds.ymax) - bounds.ymin) * scale + 2;
        if (span > kMaxPictureSide)
            scale *= kMaxPictureSide / span;
        originX = std::floor(bounds.xmin * scale);
        originY = std::floor(bounds.ymin * scale);
        width = int32_t(std::ceil(bounds.xmax * scale) - originX) + 1;
        height = int32_t(std::ceil(bounds.ymax * scale) - originY) + 1;
    }
    if (width <= 0 || height <= 0)
        return nullptr;

    // Built on the side and moved into picture_ only when complete, so each early return leaves
    // the cache empty.
    auto picture = std::make_unique<Picture>();
    picture->matrix = matrix;
    picture->colorTransform = colorTransform;
    picture->aaFactor = context->aaFactor;
    picture->pixels.assign(size_t(width) * size_t(height), 0);
    {
        // Font files are shared with line creation and glyph fetching.
        TextEngineGateScope gate;
        // The origin is negated because the painter adds it, while texels are twips times scale
        // minus the origin.
        LinePainter painter(picture->pixels.data(), width, height, scale, -originX, -originY);
        PaintWalk walk{&painter};
        walk.rotation = line_->rotation();
        LineGlyphCallbacks cb = {};
        cb.context = &walk;
        cb.glyph = [](void* c, FontFile* font, uint32_t glyph, int32_t size, const uint8_t* attributes, int32_t x,
                      int32_t y, int32_t) {
            auto* w = static_cast<PaintWalk*>(c);
            if (!font)
                return;
            // Opaque black unless the record has attributes. Their bytes come lowest first, so 00
            // 00 FF 80 is 0x80FF0000, half-transparent red.
            uint32_t color = 0xFF000000;
            if (attributes)
                color = uint32_t(attributes[0]) | uint32_t(attributes[1]) << 8 | uint32_t(attributes[2]) << 16 |
                        uint32_t(attributes[3]) << 24;
            int32_t px, py;
            // The glyph's offset is relative to its group, so it is turned by the current rotation
            // before the group's origin is added.
            rotateOffset(w->x, w->y, w->rotation, x, y, &px, &py);
            w->painter->glyph(font, glyph, size, color, px, py);
        };
        cb.groupBegin = [](void* c, uint32_t, int32_t x, int32_t y, int32_t rotation, int32_t, int32_t) {
            auto* w = static_cast<PaintWalk*>(c);
            // Saved before the next line overwrites the origin; groupEnd puts these values back.
            w->savedX = w->x, w->savedY = w->y, w->savedRotation = w->rotation;
            rotateOffset(w->x, w->y, w->rotation, x, y, &w->x, &w->y);
            // Rotations count quarter turns and wrap at 4: 3 plus 2 gives 1.
            w->rotation = (w->rotation + rotation) & 3;
            return 0;
        };
        cb.groupEnd = [](void* c, int32_t) {
            auto* w = static_cast<PaintWalk*>(c);
            w->x = w->savedX, w->y = w->savedY, w->rotation = w->savedRotation;
        };
        line_->replay(&cb);
    }
    picture->bitmap = std::make_unique<RasterBitmap>(kBitmap8888, width, height, width * 4,
                                                     reinterpret_cast<uint8_t*>(picture->pixels.data()));

    // Device pixel (16.16) to texel (16.16): texel = scale * inverse(P) p -
    // origin, with P the twips-to-pixels part of the matrix.
    double ia = d / determinant, ib = -b / determinant, ic = -c / determinant, id = a / determinant;
    // The translation of the inverse, chosen so that the device position of the node's origin maps
    // back to 0.
    double itx = -(ia * tx + ic * ty), ity = -(ib * tx + id * ty);
    auto fixed = [](double v) {
        return int32_t(std::clamp(std::llround(v * 65536.0), -0x7FFFFFFFLL, 0x7FFFFFFFLL));
    };
    // For an upright line the inverse times the scale is 1, one texel per pixel, and the offset
    // reduces to minus the left or top pixel, such as -11. Values beyond the fixed-point range
    // saturate.
    SMATRIX texel{fixed(ia * scale),
                  fixed(ib * scale),
                  fixed(ic * scale),
                  fixed(id * scale),
                  fixed(itx * scale - originX),
                  fixed(ity * scale - originY),
                  kMatrixFixed};
    auto fill = std::make_unique<RasterFill>();
    SMATRIX identity{0x10000, 0, 0, 0x10000, 0, 0, kMatrixFixed};
    // The colour transform is applied by the fill and not to the pixels. Smoothing is off for
    // upright lines, whose texels already match the device pixels. The identity matrix passed here
    // gives way to the texel matrix set next.
    fill->setBitmap(colorTransform.isIdentity() ? nullptr : &colorTransform, picture->bitmap.get(), identity,
                    kBitmapClamp, upright ? RasterFill::Smoothing::Off : RasterFill::Smoothing::On);
    fill->setTexelMatrix(texel);

    NodePaintData& data = picture->data;
    data.matrix = matrix;
    data.colorTransform = colorTransform;
    data.aaFactor = context->aaFactor;
    ShapeEdgeBuilder& edges = data.edges;
    edges.setFill(fill.get(), nullptr, kRuleNonZero);
    // Outline points go back to the antialiasing grid, undoing the division by factor above.
    auto raster = [&](double px, double py) {
        return SPOINT{int32_t(std::lround(px * factor)), int32_t(std::lround(py * factor))};
    };
    if (upright) {
        // Adding the translation back gives the whole pixel the picture starts on, so the
        // rectangle covers exactly its pixels.
        double x0 = originX + tx, y0 = originY + ty;
        edges.moveTo(raster(x0, y0));
        edges.lineTo(raster(x0 + width, y0));
        edges.lineTo(raster(x0 + width, y0 + height));
        edges.lineTo(raster(x0, y0 + height));
        edges.lineTo(raster(x0, y0));
    } else {
        auto corner = [&](double x, double y) { return raster(a * x + c * y + tx, b * x + d * y + ty); };
        // The far edges are widened by one texel so the rounded-up last column and row are
        // covered; the corners then follow the full matrix.
        double x0 = bounds.xmin, y0 = bounds.ymin, x1 = bounds.xmax + 1 / scale, y1 = bounds.ymax + 1 / scale;
        edges.moveTo(corner(x0, y0));
        edges.lineTo(corner(x1, y0));
        edges.lineTo(corner(x1, y1));
        edges.lineTo(corner(x0, y1));
        edges.lineTo(corner(x0, y0));
    }
    data.firstEdge = edges.edges();
    data.firstFill = fill.get();
    fill->nextFill = nullptr;
    // Ownership moves to data, but the fill keeps its address, so the pointers already held by the
    // edges and firstFill remain valid.
    data.fills.push_back(std::move(fill));
    picture_ = std::move(picture);
    return &picture_->data;
}

}  // namespace tuvo
