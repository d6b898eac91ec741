// Fonts, static texts and edit texts. DefineFont3 glyphs come from an outline
// font file read by the player's own font engine, subset to the characters
// the movie's texts use.

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "player/fontengine/FontDataSource.h"
#include "player/fontengine/FontFile.h"
#include "player/fontengine/GlyphScaler.h"
#include "tools/moviec/CompilerContext.h"
#include "tools/moviec/Values.h"

namespace tuvo::moviec {

namespace {

// The em square of DefineFont3 glyphs: 1024 pixels, in twips.
constexpr int32_t kEmPixels = 1024;

}  // namespace

// The lead byte tells how many bytes follow, and the mask 0x3F >> extra keeps its payload bits:
// five for one following byte, four for two, three for three. For C3 A9, extra is 1 and c starts
// as 3; the loop then makes 3 << 6 | 0x29, which is U+00E9.
std::vector<uint32_t> utf8CodePoints(const std::string& text) {
    std::vector<uint32_t> out;
    for (size_t i = 0; i < text.size();) {
        uint8_t b = static_cast<uint8_t>(text[i]);
        int extra = b >= 0xF0 ? 3 : b >= 0xE0 ? 2 : b >= 0xC0 ? 1 : 0;
        uint32_t c = extra ? b & (0x3F >> extra) : b;
        // A sequence that would run past the end of the text yields its lead byte as a code point,
        // and the scan goes on with the next byte. This keeps the loop below inside the string.
        // With extra at 0 the right side is size + 1, so a single byte never takes this branch.
        if (i + static_cast<size_t>(extra) >= text.size() + (extra ? 0 : 1)) {
            out.push_back(b);
            ++i;
            continue;
        }
        for (int k = 1; k <= extra; ++k)
            c = c << 6 | (static_cast<uint8_t>(text[i + static_cast<size_t>(k)]) & 0x3F);
        out.push_back(c);
        i += static_cast<size_t>(extra) + 1;
    }
    return out;
}

namespace {

// Converts the engine's outline words (16.16 pixels at 1024 pixels per em,
// y up) to paths in twips with y down.
std::vector<ShapePath> outlinePaths(const GlyphOutline& o) {
    // All contours share one path with the single fill that emitFont announces for each glyph.
    std::vector<ShapePath> paths(1);
    ShapePath& path = paths[0];
    path.fill0 = 1;
    // A pixel is 65536 in 16.16 and 20 twips, so 0x18000 (1.5 pixels) becomes 30; as a y it is
    // stored as -30.
    auto twips = [](int32_t v) { return static_cast<int32_t>(std::lround(v / 65536.0 * 20)); };
    // Each segment is a kind word followed by its points: two words for a move or a line, four for
    // a curve with the control point first. i has to step over exactly these words, or a
    // coordinate would be read as a kind.
    for (int32_t i = 0; i < o.wordCount;) {
        int kind = o.words[i++];
        PathEdge e;
        if (kind == kSegmentMove) {
            e.kind = PathEdge::Move;
        } else if (kind == kSegmentLine) {
            e.kind = PathEdge::Line;
        } else if (kind == kSegmentQuad) {
            e.kind = PathEdge::Curve;
            e.cx = twips(o.words[i]);
            e.cy = -twips(o.words[i + 1]);
            i += 2;
        } else {
            break;  // the scaler was asked for quadratic outlines only
        }
        e.x = twips(o.words[i]);
        e.y = -twips(o.words[i + 1]);
        i += 2;
        path.edges.push_back(e);
    }
    // A glyph without segments, such as a space, gives no path at all instead of one without
    // edges.
    if (path.edges.empty())
        paths.clear();
    return paths;
}

}  // namespace

// Fills the chars sets of the fonts with the code points their texts use. loadFontGlyphs reads
// only these, so this has to run after the characters are declared and before a font is written.
// The set keeps a repeated character once and yields the codes in ascending order.
void Compiler::collectTextChars() {
    auto add = [&](const Word* font, const std::string& text) {
        // An edit text may do without a font. A run may not, but emitText reports that with the
        // line's place.
        if (!font)
            return;
        const Character& f = characterOfKind(*font, {CharacterKind::Font}, "a font");
        for (uint32_t c : utf8CodePoints(text))
            fonts[static_cast<size_t>(f.font)].chars.insert(c);
    };
    for (const Item& item : items) {
        const Directive& d = *item.directive;
        if (item.isBlock && d.keyword == "text") {
            for (const Directive* run : item.body) {
                std::vector<const Word*> p = run->positional();
                if (run->keyword == "run" && !p.empty())
                    add(run->attribute("font"), p[0]->text);
            }
        } else if (d.keyword == "edittext" && d.attribute("text")) {
            add(d.attribute("font"), d.attribute("text")->text);
        }
    }
}

// Reads the metrics and the glyphs of the collected characters, all scaled to an em of 20480
// twips. emitText needs the advances and glyphOf filled in here, so a font has to be written
// before the texts that use it. Glyphs are appended, so this is meant to run once per font.
void Compiler::loadFontGlyphs(FontData& font, const SourceLocation& where) {
    std::vector<uint8_t> bytes = readFileBytes(font.path, where);
    const EngineAllocator* allocator = defaultEngineAllocator();
    int32_t err = 0;
    // Each object is built on the one before: source, file, scaler. After a failed step the later
    // pointers stay null, so testing the scaler covers all three.
    MemoryFontSource* source =
        createMemoryFontSource(allocator, &err, bytes.data(), bytes.size(), kMemoryFontSource, nullptr);
    FontFile* file = source ? FontFile::open(allocator, &err, &source->base, 0, nullptr) : nullptr;
    GlyphScaler* scaler = file ? GlyphScaler::create(allocator, &err, file, allocator, kRenderGray, 0) : nullptr;
    if (scaler)
        GlyphScaler::setOutlineForm(scaler, &err, kOutlineQuadratic);
    // Destroys in reverse order of creation, since the scaler was made from the file and the file
    // from the source. Both throws below and the normal end call it.
    auto release = [&]() {
        GlyphScaler::destroy(scaler);
        FontFile::close(file);
        if (source)
            source->base.destroy(&source->base);
    };
    if (!scaler || err) {
        release();
        throw DescriptionError(where, "cannot read the font file '" + font.path + "' (font engine error " +
                                          std::to_string(err) + ")");
    }
    // With 2048 units per em the factor is 20480 / 2048 = 10, so an ascender of 1900 becomes 19000
    // twips. The descender is negated: -500 in the file is stored as 5000.
    double unitsToTwips = static_cast<double>(kEmPixels) * 20 / FontFile::unitsPerEm(file);
    font.ascent = static_cast<int32_t>(std::lround(file->ascender * unitsToTwips));
    font.descent = static_cast<int32_t>(std::lround(-file->descender * unitsToTwips));
    font.leading = static_cast<int32_t>(std::lround(file->lineGap * unitsToTwips));
    GlyphTransform em = {kEmPixels << 16, 0, 0, kEmPixels << 16, 0, 0};
    // One outline is passed for all glyphs, and its words are freed once, after the loop or before
    // the throw.
    GlyphOutline outline = {};
    for (uint32_t code : font.chars) {
        // A skipped code gets no entry in glyphOf, so emitText reports it when a run uses it.
        if (code > 0xFFFF)
            continue;  // DefineFont3 codes are 16-bit
        uint32_t glyph = FontFile::glyphForChar(&err, file, code);
        GlyphScaler::getOutline(scaler, &err, glyph, em, &outline);
        if (err) {
            std::free(outline.words);
            release();
            throw DescriptionError(where, "cannot read the outline of U+" + std::to_string(code) + " in '" +
                                              font.path + "'");
        }
        Glyph g;
        g.code = code;
        g.fileGlyph = glyph;
        g.outline = outlinePaths(outline);
        g.advance = static_cast<int32_t>(std::lround(outline.advanceX / 65536.0 * 20));
        SRECT edges = SRECT::empty();
        pathBounds(g.outline, {}, g.bounds, edges);
        // A glyph without edges gets a plain zero rectangle, because emitFont writes the bounds of
        // every glyph.
        if (g.bounds.isEmpty())
            g.bounds = SRECT{0, 0, 0, 0};
        // The index is taken before the push, so it names the entry added next. The ascending
        // order of chars becomes the glyph order, and with it the order of the code table.
        font.glyphOf[code] = static_cast<int>(font.glyphs.size());
        font.glyphs.push_back(std::move(g));
    }
    std::free(outline.words);
    release();
}

// Writes one of two tags: DefineFont4 with the font file's bytes unchanged, or DefineFont3 with
// only the collected glyphs. The character has to be declared already, as at() throws for an
// unknown name.
void Compiler::emitFont(const Directive& d) {
    d.allowOnly({"id", "class", "base", "file", "name", "chars"});
    const Character& c = characters[characterByName.at(d.positional()[0]->text)];
    FontData& font = fonts[static_cast<size_t>(c.font)];
    uint32_t style = (font.italic ? 0x02 : 0) | (font.bold ? 0x01 : 0);
    if (font.wholeFile) {
        if (!font.chars.empty())
            loadFontGlyphs(font, d.where);  // the advances and glyph indices of its texts
        std::vector<uint8_t> bytes = readFileBytes(font.path, d.where);
        w.beginTag(kTagDefineFont4, TagHeader::Long);
        w.putU16(c.id);
        w.putU8(0x04 | style);  // has font data
        w.putString(font.fontName.c_str());
        w.putBytes(bytes.data(), static_cast<int32_t>(bytes.size()));
        w.endTag();
        return;
    }
    loadFontGlyphs(font, d.where);
    // The glyph shapes, to learn the offset width.
    SwfWriter shapes;
    std::vector<uint32_t> offsets;
    for (const Glyph& g : font.glyphs) {
        // Noted before the glyph's records are added, and relative to the first shape; the size of
        // the offset table is added when the table is written.
        offsets.push_back(static_cast<uint32_t>(shapes.length));
        shapes.putBits(1, 4);  // one fill
        shapes.putBits(0, 4);  // no lines
        writeShapeRecords(shapes, 1, 0, g.outline, RecordStyles::Write);
    }
    size_t n = font.glyphs.size();
    // The last table entry is the largest offset, so it decides the width. 100 glyphs with 65400
    // bytes of shapes give 202 + 65400 = 65602, which does not fit in 16 bits, so entries take 4
    // bytes.
    bool wide = (n + 1) * 2 + static_cast<size_t>(shapes.length) > 0xFFFF;
    uint32_t entry = wide ? 4 : 2;
    // The name's length is written as one byte. Checking before beginTag avoids leaving a
    // half-written tag in w.
    if (font.fontName.size() > 255)
        throw DescriptionError(d.where, "a font name holds at most 255 bytes");
    w.beginTag(kTagDefineFont3, TagHeader::Long);
    w.putU16(c.id);
    w.putU8(0x80 | (wide ? 0x08 : 0) | 0x04 | style);  // layout, wide codes
    w.putU8(1);                                         // Latin
    w.putU8(static_cast<uint32_t>(font.fontName.size()));
    w.putBytes(font.fontName.data(), static_cast<int32_t>(font.fontName.size()));
    w.putU16(static_cast<uint32_t>(n));
    uint32_t tableBytes = static_cast<uint32_t>((n + 1) * entry);
    for (size_t i = 0; i <= n; ++i) {
        // Offsets count from the start of the table, hence the added table size. The extra entry
        // at n points past the shapes to the code table. With 2 glyphs and 2-byte entries the
        // table takes 6 bytes, so the first offset is 6.
        uint32_t v = tableBytes + (i < n ? offsets[i] : static_cast<uint32_t>(shapes.length));
        if (wide)
            w.putU32(v);
        else
            w.putU16(v);
    }
    w.putBytes(shapes.buffer, shapes.length);
    // Codes, advances and bounds are parallel tables: entry i of each belongs to shape i, so these
    // loops must all walk glyphs in the same order.
    for (const Glyph& g : font.glyphs)
        w.putU16(g.code);
    // Ascent and descent are unsigned 16-bit fields, leading and the advances signed ones.
    // Clamping keeps a large value from wrapping; an advance stops at 32767, about 1.6 em.
    w.putU16(static_cast<uint32_t>(std::clamp(font.ascent, 0, 65535)));
    w.putU16(static_cast<uint32_t>(std::clamp(font.descent, 0, 65535)));
    w.putU16(static_cast<uint32_t>(static_cast<int16_t>(std::clamp(font.leading, -32768, 32767))));
    for (const Glyph& g : font.glyphs)
        w.putU16(static_cast<uint32_t>(static_cast<int16_t>(std::clamp(g.advance, -32768, 32767))));
    for (const Glyph& g : font.glyphs)
        w.putRect(g.bounds);
    w.putU16(0);  // no kerning records
    w.endTag();
}

// Works in two steps: the run lines are resolved to glyph indices and advances, then the tag is
// written. The tag's kind, its bounds and the two bit widths precede the records but are known
// only after the last run.
void Compiler::emitText(const Item& item) {
    const Directive& d = *item.directive;
    d.allowOnly({"id", "class", "base"});
    const Character& c = characters[characterByName.at(d.positional()[0]->text)];
    struct Run {
        const Character* font;
        const FontData* data;
        int32_t height;
        uint32_t argb;
        int32_t x, y;
        std::vector<int> glyphs;
        std::vector<int32_t> advances;
    };
    std::vector<Run> runs;
    bool alpha = false;
    SRECT bounds = SRECT::empty();
    int maxGlyph = 0;
    int32_t maxAdvance = 0;
    for (const Directive* line : item.body) {
        if (line->keyword != "run")
            throw DescriptionError(line->where, "expected 'run' lines in a text, not '" + line->keyword + "'");
        line->allowOnly({"font", "size", "color", "x", "y"});
        std::vector<const Word*> p = line->positional();
        if (p.size() != 1 || !p[0]->quoted || !line->attribute("font"))
            throw DescriptionError(line->where, "expected 'run font=FONT ... \"text\"'");
        Run r;
        r.font = &characterOfKind(*line->attribute("font"), {CharacterKind::Font}, "a font");
        r.data = &fonts[static_cast<size_t>(r.font->font)];
        r.height = line->attribute("size") ? twipsValue(*line->attribute("size")) : 12 * 20;
        r.argb = line->attribute("color") ? colorValue(*line->attribute("color")) : 0xff000000;
        // One run that is not opaque turns the whole text into a DefineText2, and then all its
        // colours are written with alpha.
        alpha = alpha || (r.argb >> 24) != 0xff;
        r.x = line->attribute("x") ? twipsValue(*line->attribute("x")) : 0;
        // y is the baseline; by default it lies one text size below the text's origin.
        r.y = line->attribute("y") ? twipsValue(*line->attribute("y")) : r.height;
        int32_t x = r.x;
        for (uint32_t code : utf8CodePoints(p[0]->text)) {
            // Fails for a code loadFontGlyphs skipped, and for any character if the font has not
            // been written yet.
            auto g = r.data->glyphOf.find(code);
            if (g == r.data->glyphOf.end())
                throw DescriptionError(p[0]->where, "the font has no glyph for U+" + std::to_string(code));
            // Scales from the em of 20480 twips to the text size: an advance of 10240 at a height
            // of 240 gives 120 twips.
            int32_t advance = static_cast<int32_t>(std::lround(static_cast<double>(r.data->glyphs[static_cast<size_t>(g->second)].advance) *
                                                                r.height / (kEmPixels * 20)));
            // A DefineFont4 text names the font file's glyphs, a
            // DefineFont3 text the definition's own table.
            int index = r.data->wholeFile ? static_cast<int>(r.data->glyphs[static_cast<size_t>(g->second)].fileGlyph)
                                          : g->second;
            r.glyphs.push_back(index);
            r.advances.push_back(advance);
            maxGlyph = std::max(maxGlyph, index);
            maxAdvance = std::max(maxAdvance, std::abs(advance));
            x += advance;
        }
        // The product is formed in 64 bits before the division, which drops the fraction: 19000 *
        // 240 / 20480 gives 222.
        int32_t ascent = static_cast<int32_t>(static_cast<int64_t>(r.data->ascent) * r.height / (kEmPixels * 20));
        int32_t descent = static_cast<int32_t>(static_cast<int64_t>(r.data->descent) * r.height / (kEmPixels * 20));
        SRECT box{r.x, x, r.y - ascent, r.y + descent};
        if (bounds.isEmpty())
            bounds = box;
        bounds = {std::min(bounds.xmin, box.xmin), std::max(bounds.xmax, box.xmax), std::min(bounds.ymin, box.ymin),
                  std::max(bounds.ymax, box.ymax)};
        runs.push_back(std::move(r));
    }
    if (bounds.isEmpty())
        bounds = SRECT{0, 0, 0, 0};
    int glyphBits = indexBits(static_cast<size_t>(maxGlyph));
    int advanceBits = SwfWriter::signedBits(maxAdvance);
    w.beginTag(alpha ? kTagDefineText2 : kTagDefineText, TagHeader::Long);
    w.putU16(c.id);
    w.putRect(bounds);
    w.putMatrix(identityMatrix());
    w.putU8(static_cast<uint32_t>(glyphBits));
    w.putU8(static_cast<uint32_t>(advanceBits));
    for (const Run& r : runs) {
        // The glyph count is one byte, so a long run is split: 600 glyphs make records of 255, 255
        // and 90. The test for start == 0 lets an empty run still write one record.
        for (size_t start = 0; start == 0 || start < r.glyphs.size(); start += 255) {
            bool first = start == 0;
            // A continuing record starts where the glyphs before it ended, at the run's x plus
            // their advances.
            int32_t x = r.x;
            for (size_t i = 0; i < start; ++i)
                x += r.advances[i];
            w.putU8(first ? 0x8F : 0x81);  // font, colour, y, x on the first record; x after
            if (first) {
                w.putU16(r.font->id);
                w.putColor(r.argb, alpha ? Alpha::With : Alpha::Without);
            }
            w.putU16(static_cast<uint32_t>(static_cast<int16_t>(x)));
            if (first) {
                w.putU16(static_cast<uint32_t>(static_cast<int16_t>(r.y)));
                w.putU16(static_cast<uint32_t>(r.height));
            }
            size_t count = std::min<size_t>(255, r.glyphs.size() - start);
            w.putU8(static_cast<uint32_t>(count));
            for (size_t i = start; i < start + count; ++i) {
                w.putBits(static_cast<uint32_t>(r.glyphs[i]), glyphBits);
                w.putSignedBits(r.advances[i], advanceBits);
            }
            // Glyph entries may end inside a byte, while the next record starts on a byte
            // boundary.
            w.flushBits();
            if (r.glyphs.empty())
                break;
        }
    }
    // A zero byte in place of a record's flags ends the list.
    w.putU8(0);
    w.endTag();
}

// Writes two flag bytes, then the optional fields in the tag's fixed order. A reader learns from
// the flags which fields are present, so each such bit has to agree with the condition that writes
// its field below.
void Compiler::emitEditText(const Directive& d) {
    d.allowOnly({"id", "class", "base", "rect", "font", "fontclass", "size", "color", "text", "align", "maxlength",
                 "variable", "leftmargin", "rightmargin", "indent", "leading"});
    const Character& c = characters[characterByName.at(d.positional()[0]->text)];
    const Word* rect = d.attribute("rect");
    if (!rect)
        throw DescriptionError(d.where, "expected rect=x0,y0,x1,y1");
    const Word* font = d.attribute("font");
    const Word* fontClass = d.attribute("fontclass");
    const Word* text = d.attribute("text");
    const Word* color = d.attribute("color");
    const Word* maxLength = d.attribute("maxlength");
    // One of these attributes is enough for the whole layout block, with the others written as 0.
    bool layout = d.attribute("align") || d.attribute("leftmargin") || d.attribute("rightmargin") ||
                  d.attribute("indent") || d.attribute("leading");
    uint32_t first = (text ? 0x80 : 0) | (d.hasFlag("wordwrap") ? 0x40 : 0) | (d.hasFlag("multiline") ? 0x20 : 0) |
                     (d.hasFlag("password") ? 0x10 : 0) | (d.hasFlag("readonly") ? 0x08 : 0) | (color ? 0x04 : 0) |
                     (maxLength ? 0x02 : 0) | (font ? 0x01 : 0);
    uint32_t second = (fontClass ? 0x80 : 0) | (d.hasFlag("autosize") ? 0x40 : 0) | (layout ? 0x20 : 0) |
                      (d.hasFlag("noselect") ? 0x10 : 0) | (d.hasFlag("border") ? 0x08 : 0) |
                      (d.hasFlag("html") ? 0x02 : 0) | (d.hasFlag("outlines") ? 0x01 : 0);
    if (font && fontClass)
        throw DescriptionError(fontClass->where, "'font=' and 'fontclass=' exclude each other");
    w.beginTag(kTagDefineEditText, TagHeader::Long);
    w.putU16(c.id);
    w.putRect(rectValue(*rect));
    w.putU8(first);
    w.putU8(second);
    if (font)
        w.putU16(characterOfKind(*font, {CharacterKind::Font}, "a font").id);
    if (fontClass)
        w.putString(fontClass->text.c_str());
    if (font || fontClass) {
        int32_t size = d.attribute("size") ? twipsValue(*d.attribute("size")) : 12 * 20;
        // The default of 240 is in range, so a failure means size was given and the attribute is
        // not null. 65535 twips are 3276.75 pixels.
        if (size < 0 || size > 65535)
            throw DescriptionError(d.attribute("size")->where, "expected a size from 0 to 3276 pixels");
        w.putU16(static_cast<uint32_t>(size));
    }
    if (color)
        w.putColor(colorValue(*color), Alpha::With);
    if (maxLength)
        w.putU16(static_cast<uint32_t>(integerValue(*maxLength, 0, 65535)));
    if (layout) {
        // The names stand in the order of the tag's align codes: 0 left, 1 right, 2 center, 3
        // justify.
        w.putU8(d.attribute("align") ? static_cast<uint32_t>(choiceValue(*d.attribute("align"), {"left", "right", "center", "justify"})) : 0);
        auto px = [&](const char* key) { return d.attribute(key) ? twipsValue(*d.attribute(key)) : 0; };
        // Margins and indent are unsigned, so negative values become 0; leading is signed and may
        // be negative.
        w.putU16(static_cast<uint32_t>(std::clamp(px("leftmargin"), 0, 65535)));
        w.putU16(static_cast<uint32_t>(std::clamp(px("rightmargin"), 0, 65535)));
        w.putU16(static_cast<uint32_t>(std::clamp(px("indent"), 0, 65535)));
        w.putU16(static_cast<uint32_t>(static_cast<int16_t>(std::clamp(px("leading"), -32768, 32767))));
    }
    // No flag covers the variable name, so an empty string is written when there is none.
    w.putString(d.attribute("variable") ? d.attribute("variable")->text.c_str() : "");
    if (text)
        w.putString(text->text.c_str());
    w.endTag();
}

}  // namespace tuvo::moviec
