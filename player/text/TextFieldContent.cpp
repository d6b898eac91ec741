#include "player/text/TextFieldContent.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "player/display/DisplayNode.h"
#include "player/display/NodePaintData.h"
#include "player/movie/CharacterDef.h"
#include "player/movie/SwfMovie.h"
#include "player/movie/swf/SwfTags.h"
#include "player/render/raster/RasterBitmap.h"
#include "player/render/raster/RasterContext.h"
#include "player/text/CsmGlyphImages.h"
#include "player/text/DeviceFontTable.h"
#include "player/text/EditTextDefaults.h"
#include "player/text/EngineFontRenderer.h"
#include "player/text/RichEdit.h"
#include "player/text/TextFieldPainter.h"
#include "player/text/TextFormatRecords.h"
#include "player/text/Utf16Buffer.h"

namespace tuvo {

namespace {

// The largest picture side in pixels: a field drawn larger is drawn at a
// lower resolution and scaled up by the bitmap fill.
constexpr int32_t kMaxPictureSide = 4096;

bool sameMatrix(const SMATRIX& a, const SMATRIX& b) {
    return a.a == b.a && a.b == b.b && a.c == b.c && a.d == b.d && a.tx == b.tx && a.ty == b.ty && a.mode == b.mode;
}

// The face record of a font character: DefineFont2 and DefineFont3 keep
// their flags byte before the name; DefineFont with a DefineFontInfo
// record keeps the name first and its info flags after it.
EditTextFont fontOfCharacter(const CharacterDef* def) {
    EditTextFont out;
    if (!def || def->kind != kCharFont)
        return out;
    const auto& f = def->payload.font;
    if (f.isFontFile) {
        out.kind = EditTextFont::Kind::Compact;
        return out;
    }
    if (def->tagCode == kTagDefineFont2 || def->tagCode == kTagDefineFont3) {
        const uint8_t* body = f.bodyData;
        if (!body || f.bodyLength < 3 || 3u + body[2] > f.bodyLength)
            return out;
        out.kind = EditTextFont::Kind::Outline;
        out.flags = body[0];
        out.name.assign(reinterpret_cast<const char*>(body + 3), strnlen(reinterpret_cast<const char*>(body + 3), body[2]));
        return out;
    }
    const uint8_t* info = f.infoData;
    if (!info || f.infoLength < 2 || 2u + info[0] > f.infoLength)
        return out;
    out.kind = EditTextFont::Kind::Info;
    out.name.assign(reinterpret_cast<const char*>(info + 1), strnlen(reinterpret_cast<const char*>(info + 1), info[0]));
    out.flags = info[1 + info[0]];
    return out;
}

}  // namespace

// The painted field and what the rasterizer draws of it.
struct TextFieldContent::Picture {
    SMATRIX matrix{};
    SCXFORM colorTransform;
    int32_t aaFactor = 0;
    std::vector<uint32_t> pixels;
    std::unique_ptr<RasterBitmap> bitmap;
    NodePaintData data;
};

TextFieldContent::TextFieldContent(uint32_t swfVersion)
    : renderer_(std::make_unique<EngineFontRenderer>()), edit_(std::make_unique<RichEdit>(renderer_.get(), swfVersion)) {
    RichEdit& e = *edit_;
    e.flags = kEditReadOnly;
    e.charFormat.font.name = kDefaultFieldFontName;
    e.charFormat.size = -240;
    e.charFormat.setColor(0);
    e.tagCharFormat = e.charFormat;
    e.tagParaFormat = e.paraFormat;
    e.setBounds({0, 2000, 0, 2000});
    e.fullRelayout();
}

TextFieldContent::~TextFieldContent() = default;

void TextFieldContent::readDefinition(const DisplayNode* node) {
    const CharacterDef* def = node ? node->def : nullptr;
    if (!def || def->kind != kCharEditText || !def->data || def->dataLength <= 0 ||
        def->dataLength == CharacterDef::kLengthUnknown)
        return;
    SwfMovie* movie = def->owner;
    bool as3 = movie && movie->isActionScript3;
    size_t length = size_t(def->dataLength);
    EditTextRecord record = readEditTextRecord(def->data, length, as3);
    RichEdit& e = *edit_;
    e.definedByTag = true;
    // The record's low 16 bits are the engine's flags word; a border also
    // draws the background.
    e.flags = record.flags & 0xFFFF & ~uint32_t(kEditRecordHasText);
    if (e.flags & kEditBorder)
        e.flags |= kEditBackground;
    e.autoSize = (record.flags & kEditRecordAutoSize) ? AutoSizeMode::Left : AutoSizeMode::None;
    e.maxChars = record.maxLength;
    variableName = record.variableName;
    bool html = (record.flags & kEditHtml) != 0;
    EditTextFontSource fonts;
    fonts.secondGenerationScript = as3;
    fonts.byId = [movie](uint16_t id) { return fontOfCharacter(movie ? movie->findCharacter(id) : nullptr); };
    applyEditTextDefaults(def->data, length, e.swfVersion(), html ? FieldMarkup::Html : FieldMarkup::Plain, fonts,
                          e.charFormat, &e.paraFormat);
    if (record.hasLayout) {
        e.paraFormat.leftMargin = record.leftMargin;
        e.paraFormat.rightMargin = record.rightMargin;
        e.paraFormat.indent = record.indent;
        e.paraFormat.leading = record.leading;
        if (!html)
            e.paraFormat.align = record.align;
    }
    e.tagCharFormat = e.charFormat;
    e.tagParaFormat = e.paraFormat;
    e.setBounds(def->bounds);
    // A definition without anti-aliasing settings draws its embedded fonts
    // the ordinary way.
    csm = CsmTextSettings::fromDefinitionData(def->payload.text.csmData, def->payload.text.csmLength);
    Utf16Buffer text;
    if (record.hasText) {
        const auto* bytes = reinterpret_cast<const uint8_t*>(record.text.data());
        if (e.swfVersion() >= 6) {
            text.fromUtf8(bytes, record.text.size());
        } else if (char16_t* units = legacyBytesToUtf16(bytes, 0, int64_t(record.text.size()))) {
            text.assign(units, int64_t(std::char_traits<char16_t>::length(units)));
            std::free(units);
        }
    }
    e.setText(text.units, text.length, html ? TextMarkup::Html : TextMarkup::Plain);
    changed();
}

void TextFieldContent::changed() {
    edit_->syncAutoSize();
    picture_.reset();
}

SRECT TextFieldContent::localBounds() { return edit_->layoutBounds(); }

NodePaintData* TextFieldContent::paintData(const SMATRIX& matrix, const SCXFORM& colorTransform,
                                           RasterContext* context) {
    if (picture_ && sameMatrix(picture_->matrix, matrix) && picture_->colorTransform == colorTransform &&
        picture_->aaFactor == context->aaFactor)
        return &picture_->data;
    picture_.reset();
    SRECT bounds = edit_->layoutBounds();
    if (bounds.isEmpty())
        return nullptr;
    // Node twips to device pixels.
    double factor = context->aaFactor > 0 ? context->aaFactor : 1;
    double a = matrix.getA() / factor, b = matrix.getB() / factor, c = matrix.getC() / factor,
           d = matrix.getD() / factor, tx = matrix.tx / factor, ty = matrix.ty / factor;
    double determinant = a * d - b * c;
    if (!std::isfinite(determinant) || std::fabs(determinant) < 1e-12)
        return nullptr;
    // The picture holds the field at `scale` pixels per twip, texel =
    // twips * scale - origin. An upright, unmirrored field at equal scales
    // is drawn on the device's own pixel grid (the picture copies one to
    // one); any other is drawn at its largest scale and resampled.
    bool upright = b == 0 && c == 0 && a > 0 && d > 0 && std::fabs(a - d) < 1e-9;
    double scale = upright ? a : std::max(std::hypot(a, b), std::hypot(c, d));
    double originX = 0, originY = 0;
    int32_t width = 0, height = 0;
    // The border's right and bottom lines lie on the last twip, one pixel
    // past the rectangle's far edges.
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
        if (x1 <= x0 || y1 <= y0 || x1 - x0 > kMaxPictureSide || y1 - y0 > kMaxPictureSide)
            upright = false;
        else {
            originX = x0 - tx;
            originY = y0 - ty;
            width = int32_t(x1 - x0);
            height = int32_t(y1 - y0);
        }
    }
    if (!upright) {
        scale = std::max(std::hypot(a, b), std::hypot(c, d));
        double span = std::max(bounds.xmax - bounds.xmin, bounds.ymax - bounds.ymin) * scale + 2;
        if (span > kMaxPictureSide)
            scale *= kMaxPictureSide / span;
        originX = std::floor(bounds.xmin * scale);
        originY = std::floor(bounds.ymin * scale);
        width = int32_t(std::ceil(bounds.xmax * scale) - originX) + 1;
        height = int32_t(std::ceil(bounds.ymax * scale) - originY) + 1;
    }
    if (width <= 0 || height <= 0)
        return nullptr;

    auto picture = std::make_unique<Picture>();
    picture->matrix = matrix;
    picture->colorTransform = colorTransform;
    picture->aaFactor = context->aaFactor;
    picture->pixels.assign(size_t(width) * size_t(height), 0);
    TextPixels target{picture->pixels.data(), width, height, width};
    paintTextField(*edit_, TextFieldColors{borderColor, backgroundColor}, target, -originX, -originY, scale,
                   drawsGlyphImages(a, b, c, d, scale) ? &csm : nullptr);
    picture->bitmap = std::make_unique<RasterBitmap>(kBitmap8888, width, height, width * 4,
                                                     reinterpret_cast<uint8_t*>(picture->pixels.data()));

    // Device pixel (16.16) to texel (16.16): texel = scale * inverse(P) p -
    // origin, with P the twips-to-pixels part of the matrix.
    double ia = d / determinant, ib = -b / determinant, ic = -c / determinant, id = a / determinant;
    double itx = -(ia * tx + ic * ty), ity = -(ib * tx + id * ty);
    auto fixed = [](double v) {
        return int32_t(std::clamp(std::llround(v * 65536.0), -0x7FFFFFFFLL, 0x7FFFFFFFLL));
    };
    SMATRIX texel{fixed(ia * scale),
                  fixed(ib * scale),
                  fixed(ic * scale),
                  fixed(id * scale),
                  fixed(itx * scale - originX),
                  fixed(ity * scale - originY),
                  kMatrixFixed};
    auto fill = std::make_unique<RasterFill>();
    SMATRIX identity{0x10000, 0, 0, 0x10000, 0, 0, kMatrixFixed};
    fill->setBitmap(colorTransform.isIdentity() ? nullptr : &colorTransform, picture->bitmap.get(), identity,
                    kBitmapClamp, upright ? RasterFill::Smoothing::Off : RasterFill::Smoothing::On);
    fill->setTexelMatrix(texel);

    // The picture's outline in raster units: its pixel rectangle for an
    // upright field, else the field's rectangle mapped by the matrix.
    NodePaintData& data = picture->data;
    data.matrix = matrix;
    data.colorTransform = colorTransform;
    data.aaFactor = context->aaFactor;
    ShapeEdgeBuilder& edges = data.edges;
    edges.setFill(fill.get(), nullptr, kRuleNonZero);
    auto raster = [&](double px, double py) {
        return SPOINT{int32_t(std::lround(px * factor)), int32_t(std::lround(py * factor))};
    };
    if (upright) {
        double x0 = originX + tx, y0 = originY + ty;
        edges.moveTo(raster(x0, y0));
        edges.lineTo(raster(x0 + width, y0));
        edges.lineTo(raster(x0 + width, y0 + height));
        edges.lineTo(raster(x0, y0 + height));
        edges.lineTo(raster(x0, y0));
    } else {
        auto corner = [&](double x, double y) { return raster(a * x + c * y + tx, b * x + d * y + ty); };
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
    data.fills.push_back(std::move(fill));
    picture_ = std::move(picture);
    return &picture_->data;
}

bool TextFieldContent::drawsGlyphImages(double a, double b, double c, double d, double scale) {
    RichEdit& e = *edit_;
    if (!e.embedFonts() || csm.effectiveAntiAliasType(999, int32_t(e.swfVersion())) != CsmTextSettings::kAdvanced)
        return false;
    double tallest = 0;
    for (int32_t l = std::max(e.scrollV, 0); l < e.lineCount(); ++l)
        tallest = std::max<double>(tallest, e.lineMetrics(l).height);
    return glyphImagesFit(a, b, c, d, tallest * scale);
}

NodeContent* createEditTextContent(DisplayNode* node) {
    const CharacterDef* def = node ? node->def : nullptr;
    uint32_t version = def && def->owner ? uint32_t(def->owner->swfVersion()) : 51;
    auto* content = new TextFieldContent(version);
    content->readDefinition(node);
    return content;
}

}  // namespace tuvo
