/*
 * Reads the glyph records in a static text's tag data to bound, hit-test, select, describe and
 * extract its characters. forEachGlyph is the walker behind the bounds, the hit test and the run
 * info: it keeps the pen, font and colour and hands each glyph to a visitor. Extraction makes its
 * own two passes instead, first listing the records with readRuns and then decoding their glyph
 * entries through the fonts' code tables. Characters are numbered from 0 across the whole text,
 * and the selection flags in the node's extras use the same numbers.
 */
#include "player/display/StaticText.h"

#include <algorithm>
#include <cstdlib>
#include <memory>

#include "player/base/PlatformText.h"
#include "player/core/CorePlayer.h"
#include "player/display/DisplayList.h"
#include "player/display/DisplayNode.h"
#include "player/display/NodeBounds.h"
#include "player/movie/swf/SwfReader.h"
#include "player/movie/swf/SwfTags.h"
#include "player/moviemodel/CharacterDef.h"
#include "player/moviemodel/SwfMovie.h"
#include "vm/gc/HeapInstance.h"

namespace tuvo {

namespace {

// Bits of a text record's flags byte. The fields they announce follow in the order font id,
// colour, x offset, y offset, text height; the font bit covers both the id and the height. A flags
// byte of 0 ends the text.
enum TextRecordFlags : uint32_t {
    kTextHasXOffset = 0x01,
    kTextHasYOffset = 0x02,
    kTextHasColor = 0x04,
    kTextHasFont = 0x08,
};

// Flags of DefineFont2 and DefineFont3 fonts. The info records below place the same facts in other
// bits: wide codes are 0x04 here and 0x01 there.
enum FontFlags : uint8_t {
    kFontWideCodes = 0x04,
    kFontWideOffsets = 0x08,
    kFontShiftJis = 0x40,
    kFontHasLayout = 0x80,
};

// The flags byte of DefineFontInfo records.
enum FontInfoFlags : uint8_t {
    kInfoWideCodes = 0x01,
    kInfoShiftJis = 0x10,
};

// The code pages the narrow codes of a font are read in.
constexpr int32_t kCodePageShiftJis = 932;
constexpr int32_t kCodePageSingleByte = 1252;

// How far a glyph's cell grows for its bounds and highlight, font units.
constexpr int32_t kCellMargin = 32;

// The gate for the functions below: once it returns true, node, its def and the def's data are not
// null and the length is a real one, so callers use them unchecked.
bool isStaticText(const DisplayNode* node) {
    const CharacterDef* def = node ? node->def : nullptr;
    return def && def->kind == kCharStaticText && def->data && def->dataLength > 0 &&
           def->dataLength != CharacterDef::kLengthUnknown;
}

// A character without an owner reads as version 0, which fails every minimum-version test.
int32_t swfVersionOf(const CharacterDef* def) { return def->owner ? def->owner->swfVersion() : 0; }

CorePlayer* playerOf(const CharacterDef* def) { return def->owner ? def->owner->player : nullptr; }

// Where the code table of a DefineFont2/3 font starts in its data (the
// offset-table entry after the last glyph); -1 when the data do not hold
// it.
int64_t codeTableStart(const CharacterDef* font) {
    // Offsets count from the start of the offset table, which is where the font's data begin. With
    // 100 glyphs and 2-byte entries, the code table's offset is read at byte 200.
    const auto& f = font->payload.font;
    int64_t entry = (f.fontFlags & kFontWideOffsets) ? 4 : 2;
    int64_t at = int64_t(f.glyphCount) * entry;
    if (!font->data || at + entry > font->dataLength)
        return -1;
    const uint8_t* p = font->data + at;
    // A 4-byte offset is taken as signed, so one above 0x7fffffff turns negative and is refused.
    // An offset equal to the data's length passes, so callers must still check that what they read
    // after it fits.
    int64_t offset = entry == 4 ? int64_t(int32_t(p[0] | p[1] << 8 | p[2] << 16 | uint32_t(p[3]) << 24))
                                : int64_t(p[0] | p[1] << 8);
    return offset < 0 || offset > font->dataLength ? -1 : offset;
}

uint32_t readU16At(const uint8_t* p) { return p[0] | uint32_t(p[1]) << 8; }

// The glyph matrix's scale for a text height: under the SWF 8 rules a
// float scale of height per em, before them 16.16 fixed.
void setTextScale(SMATRIX& glyph, uint32_t height, const CharacterDef* font, PlayerRules rules) {
    // DefineFont3 glyphs have 20 times finer units, 20480 to the em instead of 1024; the two float
    // factors are 1 / 20480 and 1 / 1024.
    bool font3 = font && font->tagCode == kTagDefineFont3;
    if (rules == PlayerRules::Swf8) {
        float s = float(height) * (font3 ? 4.8828126e-5f : 0.0009765625f);
        glyph.toFloat();
        glyph.a = bitsOfFloat(s);
        glyph.d = bitsOfFloat(s);
    } else {
        glyph.toFixed();
        // In 16.16 a 1024-unit em needs 65536 / 1024 = 64 per unit of height, so height 240 gives
        // 15360, about 0.234. The finer em would need 3.2, and the integer 3 is used.
        int32_t s = int32_t(height) * (font3 ? 3 : 64);
        glyph.a = s;
        glyph.d = s;
    }
}

SMATRIX concatOf(const SMATRIX& first, const SMATRIX& then) {
    SMATRIX a = first, b = then, out{};
    SMATRIX::concat(a, b, out);
    return out;
}

}  // namespace

// True only when the terminating zero flags byte is reached. False covers unreadable data, an
// unusable font and a visitor that stopped the walk, so a caller can't tell these apart; glyphs
// visited before the end have been delivered either way.
bool StaticText::forEachGlyph(DisplayNode* node, const SMATRIX* matrix, const Visitor& visitor) {
    if (!isStaticText(node))
        return false;
    const CharacterDef* def = node->def;
    SwfReader r;
    r.init(def->data, 0, def->dataLength);
    bool withAlpha = def->tagCode == kTagDefineText2;
    SMATRIX read{};
    r.readMatrix(read);
    // A matrix passed in replaces the node's own; the two are not combined.
    SMATRIX textMatrix = concatOf(read, matrix ? *matrix : node->matrix);
    const TextSelection* selection = node->extras().textSelection;
    // With nothing selected the flags are not consulted and every glyph is reported as unselected.
    if (selection && selection->selectedCount <= 0)
        selection = nullptr;
    size_t nextFlag = 0;
    uint32_t glyphBits = r.readU8();
    uint32_t advanceBits = r.readU8();
    // Both widths are read once and hold for every record; more than 32 bits would not fit the
    // 32-bit index and advance.
    if (r.error || glyphBits > 32 || advanceBits > 32)
        return false;
    PlayerRules rules = node->rules();
    // The glyph matrix and the visit live outside the record loop on purpose: a record without a
    // font, colour or offset goes on with the values of the one before.
    SMATRIX glyph{};
    glyph.setIdentity(rules);
    GlyphVisit visit{};
    visit.node = node;
    SwfMovie* movie = def->owner;
    for (;;) {
        // Glyph entries are packed bits, while each record starts on a whole byte.
        r.syncBits();
        uint32_t flags = r.readU8();
        if (r.error)
            return false;
        if (flags == 0)
            return true;
        if (flags & kTextHasFont) {
            uint16_t id = uint16_t(r.readU16());
            const CharacterDef* font = movie && !r.error ? movie->findCharacter(id) : nullptr;
            // DefineFont4 fonts end the walk here, though readRuns accepts them for extraction.
            if (!font || font->kind != kCharFont || font->tagCode == kTagDefineFont4)
                return false;
            visit.font = font;
        }
        if (flags & kTextHasColor) {
            uint32_t red = r.readU8(), green = r.readU8(), blue = r.readU8();
            // DefineText2 colours come out as 0xRRGGBBAA, the others as 0x00RRGGBB. Red, green and
            // blue need their separate reads above to keep the byte order.
            visit.color = withAlpha ? (red << 24 | green << 16 | blue << 8 | r.readU8()) : (red << 16 | green << 8 | blue);
        }
        // An offset sets the pen rather than moving it. Without one the pen stays where the last
        // glyph's advance left it.
        if (flags & kTextHasXOffset)
            glyph.tx = r.readS16();
        if (flags & kTextHasYOffset)
            glyph.ty = r.readS16();
        // The height belongs to the font bit but is stored after the offsets, so it can't be read
        // together with the font id.
        if (flags & kTextHasFont) {
            visit.height = r.readU16();
            setTextScale(glyph, visit.height, visit.font, rules);
        }
        uint32_t count = r.readU8();
        if (r.error)
            return false;
        r.initBits();
        visit.indexInRun = 0;
        for (uint32_t i = 0; i < count; ++i) {
            // A width of 0 stores no bits: each entry then means glyph 0, or an advance of 0.
            visit.glyphIndex = int32_t(glyphBits ? r.getBits(int(glyphBits)) : 0);
            visit.advance = advanceBits ? r.getSignedBits(int(advanceBits)) : 0;
            if (r.error)
                return false;
            // Glyphs past the end of a shorter flags array count as unselected.
            visit.selected = selection && nextFlag < selection->flags.size() ? selection->flags[nextFlag++] : 0;
            visit.matrix = concatOf(glyph, textMatrix);
            if (!visitor(visit))
                return false;
            // The pen moves only after the visit, so the visitor sees the glyph's own origin.
            glyph.tx += visit.advance;
            ++visit.charIndex;
            ++visit.indexInRun;
        }
    }
}

// The cell is in font units with y pointing down: from 0 to the advance across, and from the
// ascent above the baseline to the descent below it. Fonts without layout data have no cell, and
// out is then left empty.
bool StaticText::glyphCell(const CharacterDef* font, int32_t glyphIndex, SRECT& out) {
    out = SRECT::empty();
    if (!font || font->kind != kCharFont || font->tagCode == kTagDefineFont4 ||
        !(font->payload.font.fontFlags & kFontHasLayout))
        return false;
    const auto& f = font->payload.font;
    if (glyphIndex < 0 || glyphIndex >= f.glyphCount)
        return false;
    int64_t at = codeTableStart(font);
    if (at < 0)
        return false;
    // The layout follows the code table: ascent, descent and leading at 2 bytes each, then one
    // 2-byte advance per glyph. For glyph 5 the advance is at 6 + 10 = 16 bytes into the layout.
    at += int64_t(f.glyphCount) * ((f.fontFlags & kFontWideCodes) ? 2 : 1);
    int64_t advanceAt = at + 6 + int64_t(glyphIndex) * 2;
    // The advance lies behind the ascent and descent, so this one test covers all three reads.
    if (advanceAt + 2 > font->dataLength)
        return false;
    int32_t ascent = int32_t(readU16At(font->data + at));
    int32_t descent = int32_t(readU16At(font->data + at + 2));
    // The advance is signed, unlike the ascent and descent, so a cell's xmax can be below its
    // xmin.
    int32_t advance = int16_t(readU16At(font->data + advanceAt));
    out = SRECT{0, advance, -ascent, descent};
    return true;
}

void StaticText::addGlyphBounds(const GlyphVisit& visit, SRECT& accumulator) {
    SRECT cell;
    if (!glyphCell(visit.font, visit.glyphIndex, cell) || cell.isEmpty())
        return;
    SRECT grown{cell.xmin - kCellMargin, cell.xmax + kCellMargin, cell.ymin - kCellMargin, cell.ymax + kCellMargin};
    // An advance of -100 leaves xmin -32 above xmax -68 even with the margin, and such a cell adds
    // nothing.
    if (grown.xmin > grown.xmax || grown.ymin > grown.ymax)
        return;
    accumulator = uniteBounds(accumulator, visit.matrix.transformRect(grown));
}

// Unites the cells of the selected glyphs under the given matrix, which takes the place of the
// node's. The result is empty when nothing is selected or no selected glyph has a cell.
SRECT StaticText::highlightBounds(DisplayNode* node, const SMATRIX& matrix) {
    SRECT out = SRECT::empty();
    const TextSelection* selection = node ? node->extras().textSelection : nullptr;
    if (!selection || selection->selectedCount <= 0)
        return out;
    forEachGlyph(node, &matrix, [&](const GlyphVisit& v) {
        if (v.selected)
            addGlyphBounds(v, out);
        return true;
    });
    return out;
}

// Returns a selection with exactly length flags, or null if the node is not a static text. A
// selection of another length is replaced: its flags are dropped, since they no longer match the
// characters, and only its colour is carried over.
TextSelection* StaticText::ensureSelection(DisplayNode* node, uint32_t length) {
    if (!isStaticText(node))
        return nullptr;
    // A length of all ones is the overflow of a count below zero.
    if (length == 0xffffffffu)
        abortOnTooLargeAllocation();
    TextSelection* current = node->extras().textSelection;
    if (current && current->length() == length)
        return current;
    // Must be read before clearTextSelection, after which current is not to be used.
    int32_t color = current ? current->color : TextSelection::kDefaultColor;
    node->clearTextSelection();
    auto made = std::make_unique<TextSelection>();
    made->color = color;
    made->flags.assign(length, 0);
    // Ownership passes from the unique_ptr to the node's extras, which hold a plain pointer.
    TextSelection* s = made.release();
    node->ensureOwnExtras().textSelection = s;
    return s;
}

namespace {

void selectionChanged(DisplayNode* node) {
    node->freeRenderCache();
    node->markDirty(DisplayNode::kDirty);
}

}  // namespace

// Redraws even when the colour is the one already set, and makes a selection if there was none.
void StaticText::setSelectColor(DisplayNode* node, uint32_t length, int32_t color) {
    TextSelection* s = ensureSelection(node, length);
    if (!s)
        return;
    s->color = color;
    selectionChanged(node);
}

// The range includes last. One that is reversed or reaches past the text is ignored, not clamped,
// though by then ensureSelection may already have replaced a selection of another length.
void StaticText::setSelected(DisplayNode* node, uint32_t length, uint32_t first, uint32_t last, bool value) {
    TextSelection* s = ensureSelection(node, length);
    if (!s || first >= s->length() || last < first || last >= s->length())
        return;
    bool changed = false;
    uint8_t byte = value ? 1 : 0;
    for (uint32_t i = first; i <= last; ++i) {
        // Tracks whether any flag really flips, so that repeating a selection costs no redraw.
        changed |= s->flags[i] != byte;
        s->flags[i] = byte;
    }
    if (!changed)
        return;
    // Counted afresh over the whole text, since the range may have held a mix of set and clear
    // flags. forEachGlyph and highlightBounds ignore the flags while this count is 0, so it must
    // be updated with them.
    s->selectedCount = int32_t(std::count_if(s->flags.begin(), s->flags.end(), [](uint8_t f) { return f != 0; }));
    selectionChanged(node);
}

// Looks at the selection without ensureSelection, so that asking never creates or resets one.
bool StaticText::anySelected(DisplayNode* node, uint32_t first, uint32_t last) {
    const TextSelection* s = isStaticText(node) ? node->extras().textSelection : nullptr;
    if (!s || first >= s->length() || last < first || last >= s->length())
        return false;
    return std::any_of(s->flags.begin() + first, s->flags.begin() + last + 1, [](uint8_t f) { return f != 0; });
}

// Returns the number of the first glyph whose cell holds the point, plus base, or -1. If best is
// given, it carries the smallest squared distance so far in and out: the caller sets its start
// value, and passing it on from text to text finds the nearest glyph among them all.
int32_t StaticText::hitTestNearPos(DisplayNode* node, int32_t x, int32_t y, int32_t base, int32_t* nearest,
                                   int32_t* best) {
    int32_t exact = -1;
    // A null node is turned away by forEachGlyph; the rules here only need some value.
    PlayerRules rules = node ? node->rules() : PlayerRules::BeforeSwf8;
    forEachGlyph(node, nullptr, [&](const GlyphVisit& v) {
        SRECT cell;
        if (!glyphCell(v.font, v.glyphIndex, cell))
            return true;
        if (best) {
            SPOINT centre = v.matrix.transformPoint({(cell.xmin + cell.xmax) / 2, (cell.ymin + cell.ymax) / 2});
            int64_t dx = int64_t(centre.x) - x, dy = int64_t(centre.y) - y;
            // Keeps the sum within 32 bits: the largest offsets let through, 32766 each way, give
            // 2147221512, just under the limit of 2147483647.
            if (std::llabs(dx) < 0x7fff && std::llabs(dy) < 0x7fff) {
                int32_t d = int32_t(dx * dx + dy * dy);
                // On a tie the earlier glyph stays the nearest.
                if (d < *best) {
                    *best = d;
                    if (nearest)
                        *nearest = base + v.charIndex;
                }
            }
        }
        // The point is taken back into font units, where the cell is upright even if the text is
        // rotated or skewed. A glyph whose matrix has no inverse can't be hit, but it has already
        // competed for nearest.
        SMATRIX inverse{};
        if (!v.matrix.invert(inverse, rules))
            return true;
        SPOINT local = inverse.transformPoint({x, y});
        // All four edges belong to the cell, so on an edge shared by two glyphs the earlier one
        // wins. A hit ends the walk, and later glyphs are not compared for nearest.
        if (local.x >= cell.xmin && local.x <= cell.xmax && local.y >= cell.ymin && local.y <= cell.ymax) {
            exact = base + v.charIndex;
            return false;
        }
        return true;
    });
    return exact;
}

// Finds the font's name, a length byte and then its characters, in the font's body or in its info
// record. A false result with cutShort set means the data end inside the name; without it, the
// font simply has no name to read.
bool StaticText::fontName(const CharacterDef* font, std::string& out, bool* cutShort) {
    if (cutShort)
        *cutShort = false;
    if (!font)
        return false;
    const auto& f = font->payload.font;
    const uint8_t* at = nullptr;
    uint32_t available = 0;
    if (font->tagCode == kTagDefineFont2 || font->tagCode == kTagDefineFont3) {
        if (f.bodyData && f.bodyLength >= 2) {
            // Two other bytes come before the name's length byte.
            at = f.bodyData + 2;
            available = f.bodyLength - 2;
        }
    } else if (f.infoData) {
        at = f.infoData;
        available = f.infoLength;
    }
    if (!at)
        return false;
    // A length byte of 5 needs 6 bytes in all, counting itself.
    if (available < 1 || 1u + at[0] > available) {
        if (cutShort)
            *cutShort = true;
        return false;
    }
    out.assign(reinterpret_cast<const char*>(at + 1), at[0]);
    return true;
}

// Appends one entry for each glyph numbered first to last, both included, without clearing out.
// False means no static text, no player or a font name cut short; a walk that ends early at a bad
// record still returns true with the entries gathered so far.
bool StaticText::getTextRunInfo(DisplayNode* node, int32_t first, int32_t last, std::vector<GlyphRunInfo>& out) {
    if (!isStaticText(node) || !playerOf(node->def))
        return false;
    bool ok = true;
    forEachGlyph(node, nullptr, [&](const GlyphVisit& v) {
        if (v.charIndex < first || v.charIndex > last)
            return true;
        GlyphRunInfo info;
        bool cutShort = false;
        info.hasFont = fontName(v.font, info.font, &cutShort);
        if (cutShort) {
            playerOf(node->def)->contentError().raise();
            ok = false;
            return false;
        }
        info.color = v.color;
        info.indexInRun = v.indexInRun;
        info.height = v.height / 20.0;
        // Takes the text height back out of the glyph matrix, leaving the scale for a 1024-unit
        // em. At height 240 the glyph scale of 240 / 1024 times 1024 / 240 is 1, so unscaled text
        // reports 1.
        double perEm = 1024.0 / double(v.height);
        info.a = v.matrix.getA() * perEm;
        info.b = v.matrix.getB() * perEm;
        info.c = v.matrix.getC() * perEm;
        info.d = v.matrix.getD() * perEm;
        // Positions go out in pixels, 20 twips each.
        info.tx = v.matrix.tx / 20.0;
        info.ty = v.matrix.ty / 20.0;
        info.selected = v.selected != 0;
        SRECT cell;
        if (glyphCell(v.font, v.glyphIndex, cell)) {
            info.hasCorners = true;
            // With y pointing down, the order is bottom left, bottom right, top right, top left.
            const SPOINT corners[4] = {{cell.xmin, cell.ymax}, {cell.xmax, cell.ymax}, {cell.xmax, cell.ymin},
                                       {cell.xmin, cell.ymin}};
            for (int i = 0; i < 4; ++i) {
                SPOINT p = v.matrix.transformPoint(corners[i]);
                info.corners[i][0] = p.x / 20.0;
                info.corners[i][1] = p.y / 20.0;
            }
        }
        out.push_back(std::move(info));
        return true;
    });
    return ok;
}

// ---- extraction ----

namespace {

// One text record as the extraction reads it.
struct TextRun {
    const CharacterDef* font = nullptr;
    bool wideCodes = false;
    bool shiftJis = false;
    bool engineFont = false;  // DefineFont4: codes from the font file's character map
    const uint8_t* codes = nullptr;  // the font's code table
    int64_t codesLength = 0;         // bytes from the table to the end of the font's data
    int32_t y = 0;
    uint32_t height = 0;
    bool separatorBefore = false;
    uint32_t glyphCount = 0;
    int32_t entriesAt = 0;  // the glyph entries in the text's data
};

// Reads the runs of a text; false when the records cannot be read.
bool readRuns(const CharacterDef* def, std::vector<TextRun>& runs, uint32_t& glyphBits, uint32_t& advanceBits,
              bool withSeparator, bool* separatorUsed) {
    SwfReader r;
    r.init(def->data, 0, def->dataLength);
    SMATRIX ignored{};
    r.readMatrix(ignored);
    glyphBits = r.readU8();
    advanceBits = r.readU8();
    if (r.error || glyphBits > 32 || advanceBits > 32)
        return false;
    bool withAlpha = def->tagCode == kTagDefineText2;
    int32_t version = swfVersionOf(def);
    SwfMovie* movie = def->owner;
    TextRun current;
    bool haveFont = false;
    bool first = true;
    for (;;) {
        r.syncBits();
        uint32_t flags = r.readU8();
        if (r.error)
            return false;
        if (flags == 0)
            return true;
        // Starts from the previous run, so that font, code table, y and height carry over when the
        // record does not set them. The separator mark belongs to one run only and is cleared.
        TextRun run = current;
        run.separatorBefore = false;
        if (flags & kTextHasFont) {
            uint16_t id = uint16_t(r.readU16());
            const CharacterDef* font = movie && !r.error ? movie->findCharacter(id) : nullptr;
            // A record naming something else ends the text there.
            if (!font || font->kind != kCharFont)
                return true;
            const auto& f = font->payload.font;
            run.font = font;
            run.engineFont = false;
            // No code table is looked up for these fonts; extraction asks the font itself for each
            // code and leaves codes unused.
            if (font->tagCode == kTagDefineFont4) {
                run.engineFont = true;
                run.wideCodes = true;
                run.shiftJis = false;
            } else if (font->tagCode == kTagDefineFont2 || font->tagCode == kTagDefineFont3) {
                int64_t at = codeTableStart(font);
                if (at < 0) {
                    if (CorePlayer* p = playerOf(def))
                        p->contentError().raise();
                    return false;
                }
                run.codes = font->data + at;
                run.codesLength = font->dataLength - at;
                run.wideCodes = f.fontFlags & kFontWideCodes;
                run.shiftJis = f.fontFlags & kFontShiftJis;
            } else if (font->tagCode == kTagDefineFont && f.infoData && f.infoLength >= 2) {
                // The name, the flags byte and (DefineFontInfo2 from SWF 6)
                // the language byte come before the codes.
                uint32_t at = 1u + f.infoData[0];
                if (at >= f.infoLength)
                    return false;
                uint8_t infoFlags = f.infoData[at++];
                if (version >= 6 && f.infoTagCode == kTagDefineFontInfo2)
                    ++at;
                if (at > f.infoLength)
                    return false;
                run.codes = f.infoData + at;
                run.codesLength = int64_t(f.infoLength) - at;
                run.wideCodes = infoFlags & kInfoWideCodes;
                run.shiftJis = infoFlags & kInfoShiftJis;
            } else {
                // No code table to read the characters from (a DefineFont
                // without its info record).
                return true;
            }
            haveFont = true;
        } else if (!haveFont) {
            // The first record must name a font, for there is nothing to inherit yet.
            return false;
        }
        if (flags & kTextHasColor)
            r.skipBytes(withAlpha ? 4 : 3);
        if (flags & kTextHasXOffset)
            r.skipBytes(2);
        if (flags & kTextHasYOffset)
            run.y = r.readS16();
        if (flags & kTextHasFont)
            run.height = r.readU16();
        run.glyphCount = r.readU8();
        if (r.error)
            return false;
        // A new row begins when this run's baseline is more than its own height below the previous
        // one. After y 400 with height 240, y 640 still counts as the same row and 641 does not.
        if (withSeparator && !first && int64_t(run.y) > int64_t(current.y) + run.height) {
            run.separatorBefore = true;
            if (separatorUsed)
                *separatorUsed = true;
        }
        run.entriesAt = r.position;
        // Steps over the packed entries by size: 10 glyphs of 5 + 9 bits are 140 bits, or 18
        // bytes. The largest run, 255 glyphs of 64 bits, takes 2040 bytes, so the mask never cuts
        // anything.
        int64_t bits = int64_t(glyphBits + advanceBits) * run.glyphCount;
        r.skipBytes(int32_t(((bits + 7) / 8) & 0x3fff));
        if (r.error)
            return false;
        runs.push_back(run);
        current = run;
        first = false;
    }
}

}  // namespace

bool StaticText::extractStaticText(DisplayNode* node, uint32_t first, uint32_t last, const std::u16string* separator,
                                   std::u16string& out, bool* separatorUsed) {
    out.clear();
    if (separatorUsed)
        *separatorUsed = false;
    if (!isStaticText(node))
        return false;
    const CharacterDef* def = node->def;
    std::vector<TextRun> runs;
    uint32_t glyphBits = 0, advanceBits = 0;
    bool withSeparator = separator && !separator->empty();
    // All runs are listed before any decoding, because clamping the range needs the total number
    // of glyphs.
    if (!readRuns(def, runs, glyphBits, advanceBits, withSeparator, separatorUsed))
        return false;
    uint64_t total = 0;
    for (const TextRun& run : runs)
        total += run.glyphCount;
    // A text of no glyphs reads as the empty string.
    if (total == 0)
        return true;
    // Out-of-range numbers are pulled to the last glyph, and a reversed range shrinks to its
    // first: of 10 glyphs, 20 to 25 yields glyph 9 alone.
    first = uint32_t(std::min<uint64_t>(first, total - 1));
    last = uint32_t(std::min<uint64_t>(last, total - 1));
    last = std::max(last, first);
    // The result must have one UTF-16 unit for each glyph, plus the separators added below; the
    // check at the end relies on this.
    uint64_t expected = uint64_t(last) - first + 1;

    SwfReader r;
    r.init(def->data, 0, def->dataLength);
    uint64_t index = 0;
    std::string bytes;
    for (size_t k = 0; k < runs.size(); ++k) {
        const TextRun& run = runs[k];
        // index is the number of this run's first glyph here. A break goes in only between two
        // characters of the range, never ahead of the first.
        if (run.separatorBefore && index > first && index <= last) {
            out += *separator;
            expected += separator->size();
        }
        bytes.clear();
        // Returns to the run's first entry, and the bit reader has to restart there on a fresh
        // byte.
        r.position = run.entriesAt;
        r.initBits();
        for (uint32_t i = 0; i < run.glyphCount; ++i, ++index) {
            uint32_t glyph = glyphBits ? r.getBits(int(glyphBits)) : 0;
            if (advanceBits)
                r.getBits(int(advanceBits));
            if (r.error)
                return false;
            // Glyphs outside the range are still read, since the entries have no other way to be
            // stepped over.
            if (index < first || index > last)
                continue;
            if (run.engineFont) {
                out.push_back(char16_t(run.font->glyphToCode(glyph)));
                continue;
            }
            int64_t width = run.wideCodes ? 2 : 1;
            int64_t at = int64_t(glyph) * width;
            if (at + width > run.codesLength)
                return false;
            uint32_t code = width == 2 ? readU16At(run.codes + at) : run.codes[at];
            // Two-byte codes go in lead byte first: 0x82a0 adds 0x82 and then 0xa0, while a code
            // below 0x100 adds a single byte.
            if (run.shiftJis) {
                if (code >> 8)
                    bytes.push_back(char(code >> 8));
                bytes.push_back(char(code & 0xff));
            } else if (run.wideCodes) {
                out.push_back(char16_t(code));
            } else {
                bytes.push_back(char(code));
            }
        }
        // Narrow and Shift-JIS codes are gathered and converted once per run, which is enough
        // because a run has a single font and so a single code page.
        if (!bytes.empty()) {
            size_t units = 0;
            char16_t* converted =
                convertCodePageToUtf16(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(),
                                       run.shiftJis ? kCodePageShiftJis : kCodePageSingleByte, &units);
            if (!converted)
                return false;
            // Conversion may yield more units than the run has glyphs; the surplus is dropped. The
            // buffer is ours to release with free.
            out.append(converted, std::min<size_t>(units, run.glyphCount));
            std::free(converted);
        }
        if (index > last) {
            // A range that ends with its run keeps the row break after it.
            if (index == uint64_t(last) + 1 && k + 1 < runs.size() && runs[k + 1].separatorBefore) {
                out += *separator;
                expected += separator->size();
            }
            break;
        }
    }
    // Fewer or more units than expected would shift the character numbers, so the whole text is
    // refused rather than returned misaligned.
    if (out.size() != expected) {
        out.clear();
        return false;
    }
    return true;
}

}  // namespace tuvo
