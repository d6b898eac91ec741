#include "player/moviemodel/ShapeRasterFills.h"

#include <algorithm>

#include "player/movie/swf/SwfTags.h"
#include "player/moviemodel/CharacterDef.h"
#include "player/moviemodel/ShapeReader.h"
#include "player/moviemodel/SwfMovie.h"
#include "player/render/raster/RasterBitmap.h"
#include "player/render/raster/RasterContext.h"
#include "player/render/raster/RasterFill.h"

namespace tuvo {

namespace {

// The gradient samplers take the focal point as a signed 9-bit count of
// 256ths of the radius; a focus on the circle itself (±1.0, which the
// field can hold) has no inside, so it stops one step short of it.
constexpr int32_t kLargestFocalPoint = 255;

void makeTransparent(RasterFill& fill) {
    fill.setSolidColor(nullptr, 0, 0, 0, 0);
}

// The style's colour is already transformed and premultiplied: it goes in
// as the fill's colour without another premultiplication.
void setSolid(const ShapeFillStyle& style, RasterFill& fill) {
    fill.setSolidColor(nullptr, 0, 0, 0, 255);
    fill.colour = spanPixel(style.color.blue, style.color.green, style.color.red, style.color.alpha);
    fill.blend = style.color.alpha < 255 ? kFillTranslucent : kFillOpaque;
}

bool setGradient(const ShapeFillStyle& style, const ShapeFillSetup& setup, RasterFill& fill) {
    SMATRIX sampling;
    if (!gradientSamplingMatrix(style.matrix, setup.matrices, sampling)) {
        makeTransparent(fill);
        return false;
    }
    GradientRecord record{};
    record.count = std::min<uint8_t>(style.stopCount, GradientRecord::kMaxStops);
    for (int i = 0; i < record.count; ++i) {
        record.ratios[i] = style.ratios[i];
        record.colors[i] = style.stopColors[i];
    }
    // Stop colours carry the node's colour transform already.
    const SCXFORM none;
    uint8_t mode = gradientMode(style.spread, style.interpolation);
    int32_t focal = std::clamp<int32_t>(style.focalPoint, -kLargestFocalPoint, kLargestFocalPoint);
    auto shape = style.type == kFillTypeLinear ? RasterFill::GradientShape::Linear : RasterFill::GradientShape::Radial;
    fill.setGradient(none, shape, mode, focal, sampling, record);
    return true;
}

bool setBitmap(const ShapeFillStyle& style, const ShapeFillSetup& setup, RasterFill& fill) {
    RasterBitmap* bitmap = setup.bitmaps && style.bitmap ? setup.bitmaps->bitmapOf(style.bitmap) : nullptr;
    if (!bitmap || !bitmap->hasPixels()) {
        // No pixels: the style's own colour (opaque red) stands in.
        setSolid(style, fill);
        return true;
    }
    SMATRIX texels;
    if (!computeBitmapSamplingMatrix(style.matrix, setup.matrices, texels)) {
        makeTransparent(fill);
        return false;
    }
    uint32_t flags = (style.type & 1) ? uint32_t(kBitmapClamp) : 0u;
    auto smoothing = (style.type & kFillTypeNotSmoothed) ? RasterFill::Smoothing::Off : RasterFill::Smoothing::On;
    fill.setBitmap(&style.colorTransform, bitmap, style.matrix, flags, smoothing);
    fill.setTexelMatrix(texels);
    return true;
}

}  // namespace

bool prepareFill(const ShapeFillStyle& style, const ShapeFillSetup& setup, RasterFill& fill) {
    bool ok = true;
    switch (style.kind) {
    case kShapeFillGradient:
        ok = setGradient(style, setup, fill);
        break;
    case kShapeFillBitmap:
        ok = setBitmap(style, setup, fill);
        break;
    default:
        setSolid(style, fill);
        break;
    }
    // The low half of the depth key orders the fills of one shape; the
    // context puts its layer into the high half when the shape is added.
    fill.depthKey = static_cast<uint32_t>(style.id) & 0xffff;
    if (setup.context)
        fill.build(setup.context);
    return ok;
}

ShapeRasterFills::ShapeRasterFills() = default;

ShapeRasterFills::~ShapeRasterFills() { clear(); }

void ShapeRasterFills::clear() {
    head_ = nullptr;
    fills_.clear();
}

RasterFill* ShapeRasterFills::fillOf(uint32_t styleId) const {
    if (styleId == 0 || styleId > fills_.size())
        return nullptr;
    return fills_[styleId - 1].get();
}

bool ShapeRasterFills::build(const CharacterDef* def, const ShapeStyleOptions& options, const ShapeFillSetup& setup) {
    clear();
    if (!def || !def->data || def->dataLength <= 0 || def->dataLength == CharacterDef::kLengthUnknown)
        return false;
    bool morph = def->kind == kCharMorphShape;
    if (def->kind != kCharShape && !morph)
        return false;

    // The styles only: the records are walked for the style tables that
    // style-change records bring, not for their edges.
    SMATRIX identity{kFixedOne, 0, 0, kFixedOne, 0, 0, kMatrixFixed};
    ShapeFillStyle* styles = nullptr;
    bool read = false;
    {
        int32_t start = 0;
        int32_t endEdges = 0;
        if (morph) {
            if (!ShapeReader::morphEndEdges(def->data, def->dataLength, endEdges))
                return false;
            start = 4;
        }
        ShapeReader reader(def->owner, def->data, start, def->dataLength, identity);
        reader.configureForTag(def->tagCode);
        reader.colorTransform = options.colorTransform;
        reader.morphRatio = options.morphRatio == 0xffff ? 0x10000 : options.morphRatio;
        reader.forceSmooth = options.forceSmooth;
        reader.antiAliasFactor = setup.matrices.antiAliasFactor;
        reader.fillListHead = &styles;
        if (morph) {
            read = reader.readMorphStyles(endEdges);
        } else if (reader.readStyles()) {
            ShapeCurve curve;
            while (reader.readShapeRecord(curve) != kShapeRecordEnd) {
            }
            read = !reader.failed();
        }
    }

    int32_t largest = 0;
    for (ShapeFillStyle* s = styles; s; s = s->next)
        largest = std::max(largest, s->id);
    fills_.resize(static_cast<size_t>(largest));
    for (ShapeFillStyle* s = styles; s; s = s->next) {
        if (s->id <= 0)
            continue;
        auto fill = std::make_unique<RasterFill>();
        prepareFill(*s, setup, *fill);
        fills_[static_cast<size_t>(s->id) - 1] = std::move(fill);
    }
    ShapeFillStyle::releaseFillList(styles);

    // Linked in id order; ids the reader never reached leave no gap in the
    // list.
    RasterFill* next = nullptr;
    for (auto it = fills_.rbegin(); it != fills_.rend(); ++it) {
        if (!*it)
            continue;
        (*it)->nextFill = next;
        next = it->get();
    }
    head_ = next;
    return read;
}

}  // namespace tuvo
