/*
 * Reads glyph codes, metrics and outlines straight from a font definition's bytes, and finds such
 * fonts by name in up to two movies. EmbeddedFont::open locates the tables once and checks that
 * they fit the data; the lookups then index from the positions it stored. The definition is
 * referenced, not copied, so it has to outlive the font. Outlines, the content hash and the mesh
 * store are made on first request and kept. EmbeddedFontSource owns the opened fonts and hands out
 * plain pointers to them.
 */
#include "player/text/EmbeddedFont.h"

#include <algorithm>
#include <cstring>

#include "player/base/geom/SMATRIX.h"
#include "player/movie/swf/SwfTags.h"
#include "player/moviemodel/CharacterDef.h"
#include "player/moviemodel/ShapeReader.h"
#include "player/moviemodel/SwfMovie.h"
#include "player/text/CsmGlyphImages.h"
#include "player/text/FontGlyphShapes.h"
#include "player/text/GlyphPlacement.h"

namespace tuvo {

namespace {

enum FontDefinitionFlags : uint8_t {
    kFontWideCodes = 0x04,
    kFontWideOffsets = 0x08,
    kFontSmallText = 0x20,
    kFontHasLayout = 0x80,
};

// Does no bounds check; callers make sure that both bytes lie inside the data.
uint32_t u16At(const uint8_t* p) { return uint32_t(p[0] | p[1] << 8); }

}  // namespace

std::unique_ptr<EmbeddedFont> EmbeddedFont::open(const CharacterDef* def) {
    if (!def || def->kind != kCharFont || def->payload.font.isFontFile || def->tagCode == kTagDefineFont4 ||
        !def->data || def->dataLength <= 0 || def->dataLength == CharacterDef::kLengthUnknown)
        return nullptr;
    std::unique_ptr<EmbeddedFont> font(new EmbeddedFont());
    const auto& f = def->payload.font;
    font->def_ = def;
    font->em_ = def->tagCode == kTagDefineFont3 ? 20480 : 1024;
    font->glyphCount_ = f.glyphCount;
    font->wideCodes_ = f.fontFlags & kFontWideCodes;
    font->wideOffsets_ = f.fontFlags & kFontWideOffsets;
    font->snap_ = f.fontFlags & kFontSmallText;
    int64_t length = def->dataLength;
    // The entry after the last glyph offset is where the code table starts.
    int64_t entry = font->wideOffsets_ ? 4 : 2;
    // With 3 glyphs and 2-byte entries the code table's offset is at byte 6, and the data must
    // reach byte 8 for it to be read. If it does not, or the offset points past the end, the font
    // still opens but has no code table and no layout.
    int64_t at = int64_t(font->glyphCount_) * entry;
    if (font->glyphCount_ > 0 && at + entry <= length) {
        int64_t codes = font->glyphOffset(font->glyphCount_);
        if (codes >= 0 && codes <= length)
            font->codeTable_ = int32_t(codes);
    }
    if (font->codeTable_ >= 0 && (f.fontFlags & kFontHasLayout)) {
        // The layout follows the codes directly. With 10 glyphs, 2-byte codes and a code table at
        // 100, ascent is at 120, descent at 122, leading at 124 (not kept) and the advances fill
        // 126 to 145. All of it must fit, which is why advanceOf needs no check against the data's
        // end.
        int64_t layout = font->codeTable_ + int64_t(font->glyphCount_) * (font->wideCodes_ ? 2 : 1);
        // Ascent, descent and leading, then one advance per glyph.
        if (layout + 6 + int64_t(font->glyphCount_) * 2 <= length) {
            font->hasLayout_ = true;
            font->ascent_ = int32_t(u16At(def->data + layout));
            font->descent_ = int32_t(u16At(def->data + layout + 2));
            font->advanceTable_ = int32_t(layout + 6);
        }
    }
    return font;
}

int64_t EmbeddedFont::glyphOffset(int32_t glyph) const {
    int64_t entry = wideOffsets_ ? 4 : 2;
    int64_t at = int64_t(glyph) * entry;
    // Only the end of the data limits the index, not the glyph count, because open asks for the
    // entry one past the last glyph.
    if (glyph < 0 || at + entry > def_->dataLength)
        return -1;
    const uint8_t* p = def_->data + at;
    // A 4-byte offset with its top bit set comes out negative, which callers reject just like the
    // -1 above.
    return entry == 4 ? int64_t(int32_t(p[0] | p[1] << 8 | p[2] << 16 | uint32_t(p[3]) << 24)) : int64_t(u16At(p));
}

int32_t EmbeddedFont::glyphOf(uint32_t unit) const {
    if (codeTable_ < 0)
        return -1;
    int64_t width = wideCodes_ ? 2 : 1;
    // Only codes that lie inside the definition are searched.
    int64_t count = std::min<int64_t>(glyphCount_, (def_->dataLength - codeTable_) / width);
    const uint8_t* codes = def_->data + codeTable_;
    // The position in the code table is the glyph index. Codes must ascend for the halving to
    // work; with 1-byte codes a unit above 0xFF matches nothing, and a count of 0 skips the loop.
    int64_t lo = 0, hi = count - 1;
    while (lo <= hi) {
        int64_t mid = (lo + hi) / 2;
        uint32_t code = wideCodes_ ? u16At(codes + 2 * mid) : codes[mid];
        if (code == unit)
            return int32_t(mid);
        if (code < unit)
            lo = mid + 1;
        else
            hi = mid - 1;
    }
    return -1;
}

int32_t EmbeddedFont::advanceOf(int32_t glyph) const {
    if (!hasLayout_ || glyph < 0 || glyph >= glyphCount_)
        return 0;
    // Advances are signed: 0xFFFF is -1.
    return int32_t(int16_t(u16At(def_->data + advanceTable_ + 2 * int64_t(glyph))));
}

int32_t EmbeddedFont::kerningOf(uint32_t left, uint32_t right) const {
    const auto* table = def_->payload.font.kerning;
    if (!table || left == 0 || right == 0)
        return 0;
    // The left unit fills the upper half of the key: 0x41 followed by 0x56 looks up 0x00410056.
    auto it = table->find(left << 16 | (right & 0xFFFF));
    return it == table->end() ? 0 : it->second;
}

const std::vector<OutlineEdge>* EmbeddedFont::outlineOf(int32_t glyph) {
    if (glyph < 0 || glyph >= glyphCount_)
        return nullptr;
    auto found = outlines_.find(glyph);
    if (found != outlines_.end())
        return found->second.get();
    std::unique_ptr<std::vector<OutlineEdge>> edges;
    int64_t offset = glyphOffset(glyph);
    // A glyph that starts inside the data but has no edges yields an empty list rather than null,
    // so callers can tell blank from unreadable.
    if (offset >= 0 && offset < def_->dataLength) {
        // Glyph units as they are stored: the identity, one unit per unit.
        SMATRIX identity{0x10000, 0, 0, 0x10000, 0, 0, kMatrixFixed};
        ShapeReader reader(nullptr, def_->data, int32_t(offset), int32_t(def_->dataLength), identity);
        reader.antiAliasFactor = 1;
        reader.readGlyphBitCounts();
        edges = std::make_unique<std::vector<OutlineEdge>>();
        ShapeCurve curve;
        for (int result; (result = reader.readShapeRecord(curve)) != kShapeRecordEnd && !reader.failed();) {
            if (result != kShapeRecordEdge)
                continue;
            // The glyph's one fill lies on one side; an edge with it on both
            // sides (or neither) bounds nothing.
            if ((reader.fill0Index() != 0) == (reader.fill1Index() != 0))
                continue;
            // The curve's end point x2, y2 becomes x1, y1 of the edge, whose start is numbered 0.
            edges->push_back({float(curve.x1), float(curve.y1), float(curve.cx), float(curve.cy), float(curve.x2),
                              float(curve.y2), curve.straight != 0});
        }
        // A failure part way discards the edges gathered so far, so no partial outline is handed
        // out.
        if (reader.failed())
            edges.reset();
    }
    const std::vector<OutlineEdge>* out = edges.get();
    // Null is stored too, so an unreadable glyph is not parsed again. The list sits behind its own
    // pointer, so the address returned stays valid when the map grows.
    outlines_.emplace(glyph, std::move(edges));
    return out;
}

std::unique_ptr<CsmGlyphOutline> EmbeddedFont::csmOutlineOf(uint32_t unit) {
    // A unit without a glyph gives -1, which outlineOf answers with null.
    const std::vector<OutlineEdge>* edges = outlineOf(glyphOf(unit));
    if (!edges)
        return nullptr;
    auto out = std::make_unique<CsmGlyphOutline>();
    constexpr float kUnitsPerEm = 1024;
    out->emSize = kUnitsPerEm;
    out->characterCode = unit;
    // This is 1 for an em of 1024 and 0.05 for 20480, where a stored y of -14000 becomes 700 after
    // the flip.
    float scale = kUnitsPerEm / float(em_);
    bool boxed = false;
    // The first point sets the box and later ones widen it. Control points count as well, so the
    // box contains each curve but can be larger than it.
    auto include = [&](float x, float y) {
        out->xmin = boxed ? std::min(out->xmin, x) : x;
        out->xmax = boxed ? std::max(out->xmax, x) : x;
        out->ymin = boxed ? std::min(out->ymin, y) : y;
        out->ymax = boxed ? std::max(out->ymax, y) : y;
        boxed = true;
    };
    float lastX = 0, lastY = 0;
    for (const OutlineEdge& e : *edges) {
        float x0 = e.x0 * scale, y0 = -e.y0 * scale;
        // A move is needed wherever an edge does not start at the previous end, as between
        // contours. The test for an empty list covers a first edge at (0, 0), which would
        // otherwise match the initial lastX and lastY.
        if (out->elements.empty() || x0 != lastX || y0 != lastY) {
            out->elements.push_back({kElementMove, x0, y0, 0, 0});
            include(x0, y0);
        }
        OutlineElement element{e.straight ? kElementLine : kElementCurve, e.x1 * scale, -e.y1 * scale, 0, 0};
        if (!e.straight) {
            element.cx = e.cx * scale;
            element.cy = -e.cy * scale;
            include(element.cx, element.cy);
        }
        include(element.x, element.y);
        out->elements.push_back(element);
        lastX = element.x;
        lastY = element.y;
    }
    return out;
}

// Defined here because the header only declares FontGlyphShapes, and deleting it through the
// unique_ptr needs the complete type.
EmbeddedFont::~EmbeddedFont() = default;

FontGlyphShapes& EmbeddedFont::glyphShapes() {
    if (!shapes_)
        shapes_ = std::make_unique<FontGlyphShapes>();
    return *shapes_;
}

uint32_t EmbeddedFont::contentHash() {
    // A separate flag marks the hash as computed, since 0 can be a valid hash.
    if (!hashed_) {
        hash_ = fontHashBytes(def_->data, size_t(def_->dataLength));
        hashed_ = true;
    }
    return hash_;
}

EmbeddedFont* EmbeddedFontSource::find(const std::string& name, uint32_t style) {
    // The style is always one digit from 0 to 3, so names that begin with digits cannot collide:
    // style 1 with "2A" gives "12A". Higher style bits are ignored.
    std::string key = std::to_string(style & 3) + name;
    auto known = byName_.find(key);
    if (known != byName_.end())
        return known->second;
    EmbeddedFont* result = nullptr;
    // The root movie is consulted only if the own movie gave no font with layout; a match without
    // layout does not end the search.
    for (SwfMovie* movie : {own_, root_}) {
        if (!movie || result)
            continue;
        CharacterDef* def = movie->findFont(name.c_str(), uint8_t(style & 3), SwfMovie::FontTable::Classic,
                                                SwfMovie::StyleMatch::Nearest);
        if (!def)
            continue;
        // Keyed by definition, so different names or styles that lead to the same definition share
        // one font and its outlines. A slot left null by open is tried again on the next lookup.
        auto& slot = fonts_[def];
        if (!slot)
            slot = EmbeddedFont::open(def);
        // Only a font with layout data (its advances) can be set.
        if (slot && slot->hasLayout())
            result = slot.get();
    }
    // Only fonts found are remembered: a font defined later (a movie still
    // loading) is found then.
    if (result)
        byName_.emplace(std::move(key), result);
    return result;
}

}  // namespace tuvo
