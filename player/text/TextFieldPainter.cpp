/*
 * Paints a laid-out text field into a pixel target: background and border first, then line by line
 * the runs of equal format with bullets and underlines. paintTextField walks the layout, turns
 * layout coordinates into twips and twips into pixels, and gives each glyph to one of three
 * painters: whole-pixel device glyphs, embedded outlines, or advanced anti-aliasing images.
 * Depending on the outputs passed in, device runs, outlines or image glyphs are handed to the
 * caller instead of being drawn. drawDeviceTextRun draws such a device run later, stepping the pen
 * through the same forEachDeviceGlyph so that both routes space the text alike.
 */
#include "player/text/TextFieldPainter.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <map>
#include <memory>
#include <tuple>
#include <vector>

#include "player/fontengine/EngineBase.h"
#include "player/fontengine/GlyphScaler.h"
#include "player/text/CsmGlyphImages.h"
#include "player/text/DeviceFontTable.h"
#include "player/text/DeviceTextRenderer.h"
#include "player/text/EmbeddedFont.h"
#include "player/text/FontGlyphShapes.h"
#include "player/text/GlyphBlitter.h"
#include "player/text/GlyphFillData.h"
#include "player/text/GlyphPlacement.h"
#include "player/text/EngineFontRenderer.h"
#include "player/text/LineBreakRules.h"
#include "player/text/OutlineCoverage.h"
#include "player/text/RichEdit.h"

namespace tuvo {

namespace {

// A half-open pixel rectangle that may reach outside the target or be inverted, so each user
// clamps it against the target's size before writing.
struct Clip {
    int32_t x0, y0, x1, y1;  // pixels, exclusive ends
};

// Cuts the rectangle to the clip and to the target before the loops. An empty or inverted result
// runs no iteration, so callers may pass coordinates outside the target.
void fillRect(TextPixels& t, const Clip& clip, int32_t x0, int32_t y0, int32_t x1, int32_t y1, uint32_t color) {
    x0 = std::max({x0, clip.x0, 0});
    y0 = std::max({y0, clip.y0, 0});
    x1 = std::min({x1, clip.x1, t.width});
    y1 = std::min({y1, clip.y1, t.height});
    for (int32_t y = y0; y < y1; ++y)
        for (int32_t x = x0; x < x1; ++x)
            blendCoverage(t.pixels[size_t(y) * size_t(t.stride) + size_t(x)], color, 255);
}

// Device glyphs by character, through one blitter for the paint.
class GlyphPainter {
public:
    // Draws with whole-pixel pens, so rounding is the caller's job. Glyph 0 is the font's
    // missing-glyph slot: a character that maps to it leaves a gap instead of a box, while the
    // caller's pen still advances.
    void draw(TextPixels& t, const Clip& clip, FontFile* face, uint32_t codePoint, double ppem, int32_t penX,
              int32_t baselineY, uint32_t color) {
        int32_t err = 0;
        uint32_t glyph = FontFile::glyphForChar(&err, face, codePoint);
        if (err || glyph == 0)
            return;
        BlitTarget target{t.pixels, t.stride, std::max(clip.x0, 0), std::max(clip.y0, 0), std::min(clip.x1, t.width),
                          std::min(clip.y1, t.height)};
        blitter_.draw(target, face, glyph, ppem, penX, baselineY, color);
    }

private:
    GlyphBlitter blitter_;
};

// Embedded glyphs as their outlines, each glyph's coverage kept for the
// paint by its font, size and quarter-pixel phase.
class OutlinePainter {
public:
    // Glyphs go to records instead (their pen as drawing would place it),
    // with the target's mapping from twips to pixels.
    void handOver(std::vector<GpuGlyphRecord>* records, double originX, double originY, double scale) {
        // A non-null list switches draw() from painting to recording. It is borrowed, so it must
        // outlive this painter. The origin and scale must be those used to compute the pens,
        // because draw() inverts that mapping.
        records_ = records;
        originX_ = originX;
        originY_ = originY;
        scale_ = scale;
    }

    void draw(TextPixels& t, const Clip& clip, EmbeddedFont& font, int32_t glyph, double pixelsPerUnit, double penX,
              int32_t baselineY, uint32_t color) {
        double whole = std::floor(penX);
        // Rounds the pen's fraction to quarter pixels, which limits a glyph to four cached images
        // per size. 10.3 gives whole 10 and phase 1 (10.25); 10.9 gives phase 4, which carries to
        // whole 11 and phase 0. Because floor is used, -0.3 becomes whole -1 and phase 3, which is
        // -0.25.
        int32_t phase = int32_t(std::lround((penX - whole) * 4));
        if (phase == 4) {
            whole += 1;
            phase = 0;
        }
        if (records_) {
            // The record stores the glyph in 16 bits and the lines below divide by scale_, so an
            // index outside that range or a scale that is not positive yields no record.
            if (glyph < 0 || glyph > 0xFFFF || !(scale_ > 0))
                return;
            GpuGlyphRecord r;
            r.color = color;
            r.font = &font;
            r.glyph = uint16_t(glyph);
            // Mesh units to twips: the glyph's size over the meshes' em.
            double unit = pixelsPerUnit * font.emSquare() / scale_ / FontGlyphShapes::kUnitsPerEm;
            // pixelsPerUnit times the em square is the size in pixels, and dividing by scale_
            // gives twips: 12 pixels at 0.05 pixels per twip is 240 twips, then spread over the
            // mesh's units per em.
            r.a = r.d = unit;
            // Undoes originX + twips * scale. The pen is the one already rounded to a quarter
            // pixel, so a recorded glyph lands where a painted one would.
            r.tx = (whole + phase / 4.0 - originX_) / scale_;
            r.ty = (baselineY - originY_) / scale_;
            records_->push_back(r);
            return;
        }
        // Large glyphs are drawn where they show only, and not kept.
        if (pixelsPerUnit * font.emSquare() > kLargestKeptPixels) {
            // Rendered directly in target coordinates at the unrounded pen and limited to the
            // visible area, hence the zero offsets in the blit. The result depends on the clip and
            // the position, so it could not be shared through images_.
            const std::vector<OutlineEdge>* edges = font.outlineOf(glyph);
            int32_t area[4] = {std::max(clip.x0, 0), std::max(clip.y0, 0), std::min(clip.x1, t.width),
                               std::min(clip.y1, t.height)};
            CoverageImage image;
            if (edges && coverage_.render(*edges, {pixelsPerUnit, 0, 0, pixelsPerUnit, penX, double(baselineY)}, image,
                                          area))
                blit(t, clip, image, 0, 0, color);
            return;
        }
        // The font is compared by address and the scale exactly, so an entry is valid only while
        // the font object lives; the painter is local to one paint.
        Key key{&font, glyph, pixelsPerUnit, phase};
        auto found = images_.find(key);
        if (found == images_.end()) {
            CoverageImage image;
            const std::vector<OutlineEdge>* edges = font.outlineOf(glyph);
            // The image is rendered at baseline 0 with only the phase as its x offset, so one
            // entry serves any whole-pixel position. A glyph without an outline is stored too, as
            // a default image, and is not looked up again for each occurrence.
            if (edges)
                coverage_.render(*edges, {pixelsPerUnit, 0, 0, pixelsPerUnit, phase / 4.0, 0}, image);
            found = images_.emplace(key, std::move(image)).first;
        }
        blit(t, clip, found->second, int32_t(whole), baselineY, color);
    }

private:
    // A glyph image's coverage in a colour, its pixel (0, 0) at
    // (originX + left, originY + top).
    static void blit(TextPixels& t, const Clip& clip, const CoverageImage& image, int32_t originX, int32_t originY,
                     uint32_t color) {
        int32_t left = originX + image.left, top = originY + image.top;
        for (int32_t r = 0; r < image.height; ++r) {
            int32_t y = top + r;
            if (y < std::max(clip.y0, 0) || y >= std::min(clip.y1, t.height))
                continue;
            // Rows are packed at the image's width with the top row first, unlike the target,
            // which steps by its stride.
            const uint8_t* row = image.pixels.data() + size_t(r) * size_t(image.width);
            for (int32_t c = 0; c < image.width; ++c) {
                int32_t x = left + c;
                if (row[c] == 0 || x < std::max(clip.x0, 0) || x >= std::min(clip.x1, t.width))
                    continue;
                blendCoverage(t.pixels[size_t(y) * size_t(t.stride) + size_t(x)], color, row[c]);
            }
        }
    }

    // Glyphs of more pixels per em are not kept for the paint.
    static constexpr double kLargestKeptPixels = 256;

    struct Key {
        EmbeddedFont* font;
        int32_t glyph;
        double scale;
        int32_t phase;
        bool operator<(const Key& o) const {
            return std::tie(font, glyph, scale, phase) < std::tie(o.font, o.glyph, o.scale, o.phase);
        }
    };
    OutlineCoverage coverage_;
    std::map<Key, CoverageImage> images_;
    // Null means glyphs are painted into the target; otherwise this is the caller's list.
    std::vector<GpuGlyphRecord>* records_ = nullptr;
    double originX_ = 0, originY_ = 0, scale_ = 1;
};

// Glyphs as advanced anti-aliasing images, composited in the run's colour.
class ImageGlyphPainter {
public:
    // With a null handOver, glyphs are composited into the target. With a list they are appended
    // to it, and the target stays untouched by this painter.
    ImageGlyphPainter(const CsmTextSettings& settings, uint32_t swfVersion, const CsmFontList* movieTables,
                      std::vector<DeferredGlyph>* handOver)
        : images_(settings, swfVersion, movieTables), handOver_(handOver) {}

    // Glyphs handed over are placed in device pixels under m (twips to
    // device pixels), from target positions of originX + twips * scale.
    void placeOnDevice(const double m[6], double originX, double originY, double scale) {
        // The matrix is copied, so the caller's array may go away. It takes effect only when
        // glyphs are handed over and the scale is positive; otherwise drawFace keeps the pens in
        // target pixels.
        device_ = true;
        std::copy(m, m + 6, m_);
        originX_ = originX, originY_ = originY, scale_ = scale;
    }

    void draw(TextPixels& t, const Clip& clip, const ECharFormat& format, FontFile* face, uint32_t codePoint,
              double ppem, double penX, double baselineY, uint32_t color) {
        drawFace(t, clip, faceOf(format, face), codePoint, ppem, penX, baselineY, color);
    }
    void drawEmbedded(TextPixels& t, const Clip& clip, const ECharFormat& format, EmbeddedFont& font,
                      uint32_t unit, double ppem, double penX, double baselineY, uint32_t color) {
        CsmFace f;
        f.embedded = &font;
        f.name = format.font.faceName();
        // Style bits are 1 for bold and 2 for italic, so bold italic is 3. faceOf uses the same
        // coding.
        f.style = (format.flags & kCharBold ? 1 : 0) | (format.flags & kCharItalic ? 2 : 0);
        f.hash = font.contentHash();
        drawFace(t, clip, f, unit, ppem, penX, baselineY, color);
    }

private:
    void drawFace(TextPixels& t, const Clip& clip, const CsmFace& face, uint32_t codePoint, double ppem, double penX,
                  double baselineY, uint32_t color) {
        // Sub-pixel images go to a glyph fill only, and only when the
        // registry's display mode asks for them.
        bool subpixel = handOver_ && CsmSettingsRegistry::instance().displayMode != 0;
        double rotation = 0;
        if (device_ && handOver_ && scale_ > 0) {
            // The pen in twips, then on the device; the size at the device's
            // scale; the turn counterclockwise with y up.
            double tx = (penX - originX_) / scale_, ty = (baselineY - originY_) / scale_;
            // tx and ty were both computed beforehand because these lines overwrite the pen they
            // come from.
            penX = m_[0] * tx + m_[2] * ty + m_[4];
            baselineY = m_[1] * tx + m_[3] * ty + m_[5];
            // The size goes back to twips and is then scaled by the length of the matrix's y axis.
            // A ppem of 12 at scale 0.05 is 240 twips; with m_[2] = 0 and m_[3] = 0.1 it becomes
            // 24 device pixels.
            ppem = ppem / scale_ * std::hypot(m_[2], m_[3]);
            // Device y points down, so atan2 measures clockwise and the sign is flipped. With
            // m_[0] = 0 and m_[1] = 1 the result is minus a quarter turn.
            rotation = -std::atan2(m_[1], m_[0]);
        }
        CsmPlacedGlyph placed = images_.glyph(face, codePoint, ppem, penX, baselineY, color, subpixel, rotation);
        GlyphImage* image = placed.image;
        if (!image)
            return;
        if (handOver_) {
            // The glyph goes to a glyph fill with its image reference.
            DeferredGlyph g;
            // The box has exclusive far ends: left 10, width 8 and a non-zero phase give right 19;
            // bottomRow 20 and height 5 give top 16 and bottom 21. The clip is not applied here,
            // so the receiver has to cut the glyph itself, with the area paintTextField reports in
            // outputs->clip.
            g.x = placed.left;
            // A phase carries coverage into the pixel after the image.
            g.right = placed.left + image->width + (placed.phase != 0 ? 1 : 0);
            g.phase = uint8_t(placed.phase);
            g.top = placed.bottomRow - image->height + 1;
            g.bottom = g.top + image->height;
            g.color = color;
            g.image = image;
            g.state = 1;
            // The image reference passes to the list's owner with the glyph, so this path returns
            // before the release below. Releasing here as well would give up a reference the list
            // still relies on.
            handOver_->push_back(g);
            return;
        }
        for (int32_t r = 0; r < image->height; ++r) {
            // These images store their bottom row first, so row 0 goes to bottomRow and later rows
            // go upwards, the reverse of OutlinePainter's images.
            int32_t y = placed.bottomRow - r;
            if (y < std::max(clip.y0, 0) || y >= std::min(clip.y1, t.height))
                continue;
            const uint8_t* row = image->pixels.data() + size_t(r) * image->width;
            for (int32_t c = 0; c < image->width; ++c) {
                int32_t x = placed.left + c;
                if (row[c] == 0 || x < std::max(clip.x0, 0) || x >= std::min(clip.x1, t.width))
                    continue;
                blendCoverage(t.pixels[size_t(y) * size_t(t.stride) + size_t(x)], color, row[c]);
            }
        }
        // The pixels are already blended into the target, so the image is no longer needed by this
        // glyph.
        images_.release(placed);
    }

    // The face as the caches know it: by the family and style it was
    // opened for.
    CsmFace faceOf(const ECharFormat& format, FontFile* face) {
        CsmFace f;
        f.face = face;
        f.name = format.font.faceName();
        f.style = (format.flags & kCharBold ? 1 : 0) | (format.flags & kCharItalic ? 2 : 0);
        // A device face is hashed from its installed family and a style digit, in the form
        // "Family|3" for bold italic, not from the font's data. Requested names that resolve to
        // the same installed family therefore share a hash.
        std::string identity = std::string(installedFamilyFor(format.font.faceName().c_str())) + "|" + char('0' + f.style);
        f.hash = fontHashBytes(reinterpret_cast<const uint8_t*>(identity.data()), identity.size());
        return f;
    }

    CsmGlyphImages images_;
    std::vector<DeferredGlyph>* handOver_;
    bool device_ = false;
    double m_[6] = {};
    double originX_ = 0, originY_ = 0, scale_ = 1;
};

// Each glyph of a device-font run with the face that draws it and its pen
// (twips), stepping as measuring does; answers the pen after the run. A
// character the face lacks comes from a fallback face; surrogate pairs are
// joined; the last glyph's kerning with the next run is in that run's own
// start.
template <typename Glyph>
double forEachDeviceGlyph(const DeviceTextRun& run, uint32_t swfVersion, Glyph glyph) {
    // If no face is found, the callback is not called and the starting pen comes back, which makes
    // the run's advance zero.
    const ECharFormat& format = run.format;
    FontFile* face = EngineFontRenderer::faceFor(format);
    double pen = run.pen;
    if (!face)
        return pen;
    double size = std::fabs(double(format.size));
    bool kerned = EngineFontRenderer::kerns(format, swfVersion);
    auto n = int32_t(run.units.size());
    auto codeAt = [&](int32_t k, int32_t* after) {
        uint32_t c = run.units[size_t(k)];
        *after = k + 1;
        if (k + 1 < n && isSurrogatePair(c, run.units[size_t(k) + 1])) {
            // Joins a surrogate pair: D83D DE00 becomes 0x10000 + (0x3D << 10) + 0x200 = 0x1F600,
            // and two units are consumed. An unpaired surrogate goes through as its own code.
            c = 0x10000 + ((c - 0xD800) << 10) + (run.units[size_t(k) + 1] - 0xDC00);
            *after = k + 2;
        }
        return c;
    };
    for (int32_t k = 0; k < n;) {
        // codeAt takes the index by value, so k can serve both as the index and as the place for
        // the next one. After this call k already points past the character.
        uint32_t c = codeAt(k, &k);
        FontFile* glyphFace = EngineFontRenderer::faceForCodePoint(face, format, c);
        glyph(glyphFace, c, pen);
        pen += EngineFontRenderer::advanceTwips(glyphFace, c, size) + format.letterSpacing;
        // Kerning is read from the run's own face, so it is skipped after a glyph taken from a
        // fallback face. The lookahead writes to a dummy so that k does not move.
        if (kerned && k < n && glyphFace == face) {
            int32_t unused = 0;
            pen += EngineFontRenderer::kerningTwips(face, c, codeAt(k, &unused), size);
        }
    }
    return pen;
}

// Whether every glyph of the run is plain coverage: none comes from a face
// of colour glyphs.
bool drawnFromCoverage(const DeviceTextRun& run) {
    // A run without a face answers false. Version 0 is enough for the walk because the version
    // only affects kerning, and so the pen, which the callback ignores.
    bool plain = EngineFontRenderer::faceFor(run.format) != nullptr;
    forEachDeviceGlyph(run, 0, [&](FontFile* face, uint32_t, double) {
        if (face && (face->colr || face->cbdt))
            plain = false;
    });
    return plain;
}

}  // namespace

// The colour is a parameter, and the one in run.format is not used. clip holds x0, y0, x1, y1 with
// exclusive ends.
void drawDeviceTextRun(TextPixels& target, const DeviceTextRun& run, uint32_t swfVersion, double originX,
                       double originY, double scale, uint32_t color, const int32_t clip[4]) {
    if (!target.pixels || target.width <= 0 || target.height <= 0)
        return;
    GlyphPainter glyphs;
    Clip c{clip[0], clip[1], clip[2], clip[3]};
    double ppem = std::fabs(double(run.format.size)) * scale;
    auto baselineY = int32_t(std::lround(originY + run.baseline * scale));
    // The pen stays fractional in twips and each glyph is rounded separately, so rounding errors
    // do not add up along the run. With origin 0 and scale 0.05, a pen of 250 twips is 12.5 and
    // goes to pixel 13.
    forEachDeviceGlyph(run, swfVersion, [&](FontFile* face, uint32_t code, double pen) {
        glyphs.draw(target, c, face, code, ppem, int32_t(std::lround(originX + pen * scale)), baselineY, color);
    });
}

// Walks the run with a callback that does nothing, so the width agrees with the pen steps used
// when drawing.
double deviceTextRunAdvance(const DeviceTextRun& run, uint32_t swfVersion) {
    return forEachDeviceGlyph(run, swfVersion, [](FontFile*, uint32_t, double) {}) - run.pen;
}

// outputs may be null, and so may its separate lists; what has no list is painted into the target.
// On the early returns for an unusable target or an empty view, outputs is left as the caller
// passed it, including its clip.
void paintTextField(RichEdit& edit, const TextFieldColors& colors, TextPixels& target, double originX,
                    double originY, double scale, const CsmTextSettings* advanced, const CsmFontList* movieTables,
                    TextPaintOutputs* outputs) {
    std::vector<DeviceTextRun>* deviceRuns = outputs ? outputs->deviceRuns : nullptr;
    if (!target.pixels || target.width <= 0 || target.height <= 0)
        return;
    auto px = [&](double twips) { return int32_t(std::lround(originX + twips * scale)); };
    auto py = [&](double twips) { return int32_t(std::lround(originY + twips * scale)); };
    // Layout coordinates (device pixels for device fonts) back to twips.
    auto tx = [&](double layout) { return edit.layoutToTwips(layout, Axis::Horizontal); };
    auto ty = [&](double layout) { return edit.layoutToTwips(layout, Axis::Vertical); };
    // Background and border are cut to the target alone, since they lie outside the text's view
    // rectangle.
    Clip whole{0, 0, target.width, target.height};
    SRECT bounds = edit.layoutBounds();
    if (!bounds.isEmpty()) {
        int32_t x0 = px(bounds.xmin), y0 = py(bounds.ymin), x1 = px(bounds.xmax), y1 = py(bounds.ymax);
        if (edit.flags & kEditBackground)
            fillRect(target, whole, x0, y0, x1, y1, colors.background);
        if (edit.flags & kEditBorder) {
            // The right and bottom lines sit on x1 and y1 themselves, one pixel past the filled
            // area. A field from 0 to 100 has border columns 0 and 100 and so is 101 pixels wide;
            // the target needs room for that extra pixel.
            fillRect(target, whole, x0, y0, x1 + 1, y0 + 1, colors.border);
            fillRect(target, whole, x0, y1, x1 + 1, y1 + 1, colors.border);
            fillRect(target, whole, x0, y0, x0 + 1, y1 + 1, colors.border);
            fillRect(target, whole, x1, y0, x1 + 1, y1 + 1, colors.border);
        }
    }
    const SRECT& view = edit.viewRect;
    if (view.isEmpty())
        return;
    // viewRect is in layout coordinates, so each edge goes through twips before pixels, the same
    // route the glyphs take.
    Clip clip{px(tx(view.xmin)), py(ty(view.ymin)), px(tx(view.xmax)), py(ty(view.ymax))};
    TextMeasureScope scope(edit.renderer());
    GlyphPainter glyphs;
    OutlinePainter outlines;
    if (outputs && outputs->outlines)
        outlines.handOver(outputs->outlines, originX, originY, scale);
    std::unique_ptr<ImageGlyphPainter> images;
    if (advanced)
        images = std::make_unique<ImageGlyphPainter>(*advanced, edit.swfVersion(), movieTables,
                                                     outputs ? outputs->glyphs : nullptr);
    if (images && outputs && outputs->glyphs && outputs->glyphDevice)
        images->placeOnDevice(outputs->glyphDevice, originX, originY, scale);
    if (outputs) {
        // Reports the text area cut to the target, for whoever draws the handed-over glyphs and
        // runs. It can come out inverted when the view lies outside the target.
        outputs->clip[0] = std::max(clip.x0, 0);
        outputs->clip[1] = std::max(clip.y0, 0);
        outputs->clip[2] = std::min(clip.x1, target.width);
        outputs->clip[3] = std::min(clip.y1, target.height);
    }
    // A glyph at a pen position (twips) on a baseline (twips).
    auto drawGlyph = [&](FontFile* face, const ECharFormat& format, uint32_t codePoint, double pen, double baseline,
                         uint32_t color) {
        // The format's size can be negative, so its magnitude is used. Image glyphs get the
        // fractional position, while plain device glyphs are rounded to whole pixels.
        double ppem = std::fabs(double(format.size)) * scale;
        if (images)
            images->draw(target, clip, format, face, codePoint, ppem, originX + pen * scale, originY + baseline * scale,
                         color);
        else
            glyphs.draw(target, clip, face, codePoint, ppem, px(pen), py(baseline), color);
    };
    // A run of an embedded font: its glyphs' outlines (or advanced
    // anti-aliasing images) at the pen, which steps exactly as measuring
    // does; small-text fonts start runs on whole pixels (a remainder below
    // half a pixel rounds down).
    auto snapTwips = [](double v) { return std::floor((v + 10) / 20) * 20; };
    auto drawEmbeddedRun = [&](EmbeddedFont& font, const ECharFormat& format, const ELine& l, int32_t from,
                               int32_t to, double x, double baseline, bool masked) {
        uint32_t version = edit.swfVersion();
        // Snapping moves the start to a multiple of 20 twips: 29 goes to 20 and 30 goes to 40.
        // Only the start is snapped; the advances then add up unrounded.
        bool snap = EngineFontRenderer::embeddedSnaps(font, version);
        double pen = snap ? snapTwips(x) : x;
        double base = snap ? snapTwips(baseline) : baseline;
        double size = std::fabs(double(format.size));
        double unitPx = size / font.emSquare() * scale;
        // The lookahead is bounded by the line, not by the run's end, so the last glyph's advance
        // still sees the first character of the next run. At the end of the line next is 0.
        int32_t limit = l.visibleCount();
        for (int32_t k = from; k < to; ++k) {
            uint32_t unit = masked ? u'*' : l.at(k).code;
            uint32_t next = k + 1 < limit ? (masked ? u'*' : l.at(k + 1).code) : 0;
            int32_t glyph = font.glyphOf(unit);
            // A character the font lacks is not drawn, but the pen still advances below, which
            // keeps the rest of the run where measuring put it.
            if (glyph >= 0) {
                if (images)
                    images->drawEmbedded(target, clip, format, font, unit, size * scale, originX + pen * scale,
                                         originY + base * scale, format.color);
                else
                    outlines.draw(target, clip, font, glyph, unitPx, originX + pen * scale, py(base), format.color);
            }
            pen += EngineFontRenderer::embeddedAdvance(font, unit, next, format, version);
        }
    };
    // Painting writes to the field here: a scroll position left beyond the last allowed line, for
    // instance after text was removed, is pulled back before lines are chosen.
    edit.scrollV = std::min(edit.scrollV, edit.maxScrollV());
    double y = view.ymin;
    bool masked = edit.password();
    for (int32_t index = std::max(edit.scrollV, 0); index < edit.lineCount(); ++index) {
        const ELine& m = edit.lineMetrics(index);
        if (index > edit.scrollV && y + m.ascent + m.descent > view.ymax)
            break;
        const ELine& l = edit.line(index);
        int32_t n = l.visibleCount();
        double baseline = ty(y + m.ascent);
        bool firstOfParagraph = index == 0 || edit.line(index - 1).endsWithBreak();
        for (int32_t i = 0; i < n;) {
            const EChar& first = l.at(i);
            int32_t j = i + 1;
            bool tabs = !masked && first.code == '\t';
            // A run is the longest stretch of one format that is either all tabs or free of them:
            // "ab", tab, "c" gives three runs. In a password field tabs show as asterisks, so they
            // do not split a run.
            while (j < n && l.at(j).charFormat == first.charFormat && (masked || (l.at(j).code == '\t') == tabs))
                ++j;
            const ECharFormat& format = edit.charFormatAt(first.charFormat);
            // Each run starts at the x the layout gives it, not where the previous run's pen
            // ended.
            double layoutX = edit.charX(index, i, nullptr, Alignment::Apply) - edit.scrollH;
            double x = tx(layoutX);
            EmbeddedFont* embedded = nullptr;
            if (edit.embedFonts() && edit.renderer())
                embedded = edit.renderer()->embeddedFontOf(format);
            // The bullet uses the format of the paragraph's first character and is placed 360
            // twips to the left of it. Since this is inside the character loop, a line with no
            // visible characters gets none.
            if (i == 0 && firstOfParagraph && edit.lineParaFormat(index).bullet) {
                uint32_t bulletColor = edit.swfVersion() >= 8 ? format.color : 0xFF000000;
                // 0x2022 is the Unicode bullet and 0x95 the same sign in Windows-1252, used for
                // fields below version 6.
                uint32_t bullet = edit.swfVersion() >= 6 ? 0x2022 : 0x95;
                double bx = tx(layoutX - edit.toDevice(360, Axis::Horizontal));
                if (edit.embedFonts()) {
                    // An embedded bullet goes through the outline painter even when the text
                    // itself is drawn as advanced anti-aliasing images, so it can end up in
                    // outputs->outlines.
                    if (embedded)
                        outlines.draw(target, clip, *embedded, embedded->glyphOf(bullet),
                                      std::fabs(double(format.size)) / embedded->emSquare() * scale, originX + bx * scale,
                                      py(baseline), bulletColor);
                } else if (FontFile* face = EngineFontRenderer::faceFor(format)) {
                    drawGlyph(face, format, bullet, bx, baseline, bulletColor);
                }
            }
            // With embedded fonts on and no matching font, the run's text is not drawn at all;
            // there is no fallback to a device font. The underline below does not depend on this
            // and is still drawn.
            if (!tabs && edit.embedFonts()) {
                if (embedded)
                    drawEmbeddedRun(*embedded, format, l, i, j, x, baseline, masked);
            } else if (!tabs) {
                // The run holds its own copy of the format and characters, already masked for a
                // password field, so it can be drawn after this paint.
                DeviceTextRun run;
                run.format = format;
                run.units.reserve(size_t(j - i));
                for (int32_t k = i; k < j; ++k)
                    run.units.push_back(masked ? u'*' : l.at(k).code);
                run.pen = x;
                run.baseline = baseline;
                run.metricsScale = edit.layoutScale(Axis::Vertical);
                // Only plain-coverage runs are handed over. Runs with colour glyphs, and runs
                // under advanced anti-aliasing, are drawn here even if the caller gave a list.
                if (deviceRuns && !images && drawnFromCoverage(run))
                    deviceRuns->push_back(std::move(run));
                else
                    forEachDeviceGlyph(run, edit.swfVersion(), [&](FontFile* face, uint32_t c, double pen) {
                        drawGlyph(face, format, c, pen, baseline, format.color);
                    });
            }
            if (!tabs && (format.flags & kCharUnderline)) {
                // The end is limited to the view's right edge while still in layout units. The
                // line is one pixel high, halfway down the descent: with ascent 12 and descent 4
                // it lies 14 below the line's top. It goes into the target even when its run was
                // handed over.
                double end = std::min<double>(view.xmax, edit.charX(index, j, nullptr, Alignment::Apply) - edit.scrollH);
                int32_t uy = py(ty(y + m.ascent + m.descent / 2.0));
                fillRect(target, clip, px(x), uy, px(tx(end)), uy + 1, format.color);
            }
            // j is at least i + 1, so each pass consumes a character and the loop ends.
            i = j;
        }
        // Steps by the full line height, whereas the fit test above counts ascent and descent
        // only, so extra spacing under the last line does not hide it.
        y += m.height;
        if (y > view.ymax)
            break;
    }
}

}  // namespace tuvo
