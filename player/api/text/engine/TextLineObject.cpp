/*
 * Keeps one laid-out line of text as a glyph program and answers script queries about it. setUp
 * clears the line, records the program from the broken run and, in that same walk, gathers the
 * bounds, the atom count and the placed graphics. findAtom later replays the program to work out
 * one atom's box, so both walks must follow groups and count atoms alike. Whenever the layout
 * changes, the display node's content is told to start over. The native functions hand these
 * values to script as flat arrays, and mouse events that reach the line are forwarded through a
 * script function to its mirror regions.
 */
#include "player/api/text/engine/TextLineObject.h"

#include <algorithm>
#include <cmath>
#include <new>

#include "player/core/CorePlayer.h"
#include "player/core/CoreSettings.h"
#include "player/core/PlayerMessages.h"
#include "player/core/PlayerTopScope.h"
#include "player/fontengine/FontDataSource.h"
#include "player/fontengine/FontFile.h"
#include "player/fontengine/layout/JustifierEngine.h"
#include "player/fontengine/layout/LineBreaker.h"
#include "player/fontengine/layout/LineGlyphProgram.h"
#include "player/api/text/engine/TextDumpWriter.h"
#include "player/display/DisplayNode.h"
#include "player/core/PlayerVMCore.h"
#include "player/api/events/dispatch/EventObject.h"
#include "player/text/TextEngineSession.h"
#include "player/api/text/engine/TextLineContent.h"
#include "vm/builtins/ArrayClass.h"
#include "vm/builtins/ArrayObject.h"
#include "vm/core/VMCore.h"
#include "vm/exec/CompiledBlock.h"
#include "vm/exec/DispatchTable.h"
#include "vm/exec/ExecCore.h"
#include "vm/exec/MethodEnv.h"

namespace tuvo {

ScriptValue native_TextLine__measures(MethodEnv* env, int32_t argc, ScriptValue* argv);
ScriptValue native_TextLine__atom(MethodEnv* env, int32_t argc, ScriptValue* argv);
ScriptValue native_TextLine__clear(MethodEnv* env, int32_t argc, ScriptValue* argv);
ScriptValue native_TextLine__graphicPlaces(MethodEnv* env, int32_t argc, ScriptValue* argv);
ScriptValue native_TextLine__dumpLine(MethodEnv* env, int32_t argc, ScriptValue* argv);
ScriptValue native_TextLine__setMirrors(MethodEnv* env, int32_t argc, ScriptValue* argv);
ScriptValue native_TextLine__fireOn(MethodEnv* env, int32_t argc, ScriptValue* argv);

namespace {

// clear writes this to all four bounds, and it stays there when the line has no glyph with a font;
// such a line has equal edges, not a zero box.
constexpr int32_t kEmptyBound = 0x7ffffff;

// argv[0] is the receiver of a native call, so the script's own arguments start at argv[1]. The
// cast is unchecked.
TextLineObject* lineOf(ScriptValue* argv) { return static_cast<TextLineObject*>(valuePointer(argv[0])); }

// The player's "show font fallback" setting: glyphs of records [first, end)
// (and of the groups among them) that a fallback font gives take the colour
// word (alpha 0xFF) in their attribute blocks, which the drawing and the
// dump read.
void markFallbackGlyphs(GlyphRun* run, uint32_t first, uint32_t end, uint32_t color, int32_t depth) {
    // The depth limit bounds the recursion through nested groups; groups below it keep their own
    // colours.
    if (!run || depth > 64)
        return;
    // The caller passes the line's end, which is cut to the record count so that the loop stays
    // inside the run.
    end = std::min(end, run->count);
    for (uint32_t i = first; i < end; ++i) {
        GlyphRecord& g = run->glyphs[i];
        if (GlyphRun::kind(run, i) == kGlyphGroup) {
            // A group record keeps its nested run in slotA. The nested run is marked whole, since
            // first and end index the outer run only.
            auto* nested = static_cast<GlyphRun*>(g.slotA);
            if (nested)
                markFallbackGlyphs(nested, 0, nested->count, color, depth + 1);
        } else if (g.flags & kGlyphFromFallback) {
            // The low byte goes first: 0xFF102030 is stored as 30, 20, 10, FF. The alpha thus
            // lands in attributes[3], the byte the graphic callback reads as alpha.
            for (int32_t b = 0; b < 4; ++b)
                g.attributes[b] = uint8_t(color >> (8 * b));
        }
    }
}

// A missing scope, core or player gives null rather than a failure, so callers must test the
// result.
const CoreSettings* settingsOf(PlayerTopScope* scope) {
    PlayerVMCore* core = scope ? scope->playerCore() : nullptr;
    CorePlayer* player = core ? core->player() : nullptr;
    return player ? player->settings() : nullptr;
}

// The state of one replay: the origin and rotation, with one saved copy for
// the group being walked (a group inside a group overwrites it).
struct ReplayOrigin {
    int32_t x = 0, y = 0, rotation = 0;
    int32_t savedX = 0, savedY = 0, savedRotation = 0;
    bool afterGroup = false;
    // The offset is turned by the rotation in force outside the group, so it has to be applied
    // before the group's own rotation is combined in. The copies are taken first because
    // leaveGroup restores them.
    void enterGroup(int32_t gx, int32_t gy, int32_t groupRotation) {
        savedX = x;
        savedY = y;
        savedRotation = rotation;
        rotateOffset(x, y, rotation, gx, gy, &x, &y);
        rotation = combineRotation(rotation, groupRotation);
    }
    void leaveGroup() {
        x = savedX;
        y = savedY;
        rotation = savedRotation;
        // The first atom reported after a group ends is skipped by whoever reads this flag. For
        // one atom, a group of two, the skipped atom and one more, the numbers run 0, 1, 2, 3.
        afterGroup = true;
    }
};

// A graphic's box (0 to its width across, 0 down to minus its height, y up)
// turned by a rotation code: left, right, top, bottom.
void graphicBox(const InlineGraphicBox& size, int32_t rotation, int32_t* l, int32_t* r, int32_t* t, int32_t* b) {
    *l = 0, *r = size.width, *t = 0, *b = -size.height;
    rotateBox(rotation, l, r, t, b);
}

// The accumulator for encodeAndMeasure's walk. boxes is looked up by graphic number, while
// placedBoxes is filled in the order the graphics arrive, which is the order findAtom reads them
// back. graphicsTop and graphicsBottom start at 0, so graphics can only extend the line away from
// its baseline.
struct Measure {
    TextLineObject* line;
    const std::vector<InlineGraphicBox>* boxes;
    std::vector<PlacedGraphic>* graphics;
    std::vector<InlineGraphicBox>* placedBoxes;
    int32_t graphicsTop = 0, graphicsBottom = 0;
    ReplayOrigin origin;
    // Until this is set, the four extents below hold no measurement, and the first glyph must
    // assign them rather than take a minimum or maximum with 0.
    bool any = false;
    // These are 64 bits wide so that a 32-bit pen position plus a glyph box cannot overflow.
    int64_t left = 0, bottom = 0, right = 0, top = 0;  // layout units, y up
    int32_t atoms = 0, device = 0, outline = 0;
    // The box of the last glyph's font, size and rotation (glyphs come in
    // runs of one font and size), and whether that font is a device font.
    FontFile* boxFont = nullptr;
    int32_t boxSize = 0, boxRotation = -1;
    int32_t boxLeft = 0, boxRight = 0, boxTop = 0, boxBottom = 0;
    bool boxDevice = false;
};

}  // namespace

void* TextLineObject::create(void* classObject) {
    TextLineObject* line = createWithNode<TextLineObject>(classObject);
    if (DisplayNode* node = line->node()) {
        // The node arrives with content of another kind, which is deleted before being replaced.
        // shown casts the node's content to TextLineContent without a check, so nothing else may
        // be installed on a line's node.
        delete node->content;
        node->content = new TextLineContent(line);
    }
    return line;
}

// Both clear and setUp end here. The content drops its picture and the node is marked dirty, so
// that the next paint does not reuse glyphs of the former layout.
void TextLineObject::shown() {
    if (DisplayNode* node = this->node()) {
        if (node->content)
            static_cast<TextLineContent*>(node->content)->changed();
        node->markDirty(DisplayNode::kDirty);
    }
}

// The line owns its program, and both places that release it use the default engine allocator.
TextLineObject::~TextLineObject() {
    if (program_)
        freeLineGlyphs(defaultEngineAllocator(), program_);
}

void TextLineObject::clear() {
    if (program_) {
        // A replay in progress is still reading the program, so a callback that clears the line
        // must not get as far as freeing it.
        if (iterationDepth_ > 0)
            abortOnTooLargeAllocation();
        freeLineGlyphs(defaultEngineAllocator(), program_);
        program_ = nullptr;
    }
    ascent_ = descent_ = atomCount_ = 0;
    std::fill(std::begin(baselines_), std::end(baselines_), 0);
    textWidth_ = unjustifiedWidth_ = 0;
    hasTabs_ = false;
    graphicsAscent_ = graphicsDescent_ = deviceGlyphs_ = outlineGlyphs_ = 0;
    graphics_.clear();
    graphicBoxes_.clear();
    std::fill(std::begin(bounds_), std::end(bounds_), kEmptyBound);
    std::fill(std::begin(logical_), std::end(logical_), 0);
    // Without this, a lookup by number could be answered from the former layout, because findAtom
    // tries the cache before it replays.
    atomCache_ = TextLineAtom();
    shown();
}

// With no program, no callback runs at all. The depth is a count rather than a flag because a
// callback may start another replay, and clear must still see the outer one after the inner one
// ends.
void TextLineObject::replay(const LineGlyphCallbacks* callbacks) {
    if (!program_)
        return;
    ++iterationDepth_;
    playLineGlyphs(program_, callbacks);
    --iterationDepth_;
}

void TextLineObject::setUp(PlayerTopScope* scope, GlyphRun* run, uint32_t begin, const LineBreakResult& r,
                           const int32_t table[8], int32_t rotation,
                           const std::vector<InlineGraphicBox>& graphicBoxes) {
    // Everything below is written over a cleared line. The graphics vectors in particular are only
    // appended to, so graphics of the former layout would otherwise stay in front.
    clear();
    // Rotation is a count of quarter turns, kept in 0 to 3: a code of 5 becomes 1.
    rotation_ = rotation & 3;
    // The table holds the six baselines first, then the ascent at index 6 and the descent at index
    // 7.
    std::copy(table, table + 6, baselines_);
    ascent_ = table[6];
    descent_ = table[7];
    // Layout units are 2048 to the pixel, so a natural width of 4096 is stored as 2.0 pixels.
    unjustifiedWidth_ = r.naturalWidth / 2048.0;
    textWidth_ = r.width / 2048.0;
    hasTabs_ = r.hasTabs != 0;
    // The logical rectangle: along the baseline from 0 to the width, across
    // from the top to the bottom, turned by the rotation.
    int32_t w = int32_t(std::ceil(textWidth_ * 20));
    // Twips are 20 to the pixel with y down, hence the changed signs. An ascent of 20480 gives
    // -200 and a descent of -5120 gives 50; floor and ceil round away from the text so that no
    // part is cut off.
    int32_t t = int32_t(std::floor(-ascent_ / 2048.0 * 20));
    int32_t b = int32_t(std::ceil(-descent_ / 2048.0 * 20));
    int32_t x0 = 0, x1 = w, y0 = std::min(t, b), y1 = std::max(t, b);
    // With a width of 2000, a top of -200 and a bottom of 50, code 1 gives x -200 to 50 and y
    // -2000 to 0, code 2 gives x -2000 to 0 and y -50 to 200, and code 3 gives x -50 to 200 and y
    // 0 to 2000. Case 1 must copy y0 and y1 into x before it overwrites them.
    switch (rotation_) {
    case 1: x0 = y0; x1 = y1; y0 = std::min(0, -w); y1 = std::max(0, -w); break;
    case 2: x0 = std::min(0, -w); x1 = std::max(0, -w); y0 = std::min(-t, -b); y1 = std::max(-t, -b); break;
    case 3: x0 = std::min(-t, -b); x1 = std::max(-t, -b); y0 = 0; y1 = w; break;
    default: x0 = std::min(0, w); x1 = std::max(0, w); break;
    }
    logical_[0] = x0;
    logical_[1] = y0;
    logical_[2] = x1;
    logical_[3] = y1;
    // The colours have to be in the records before encodeAndMeasure records the program from them.
    // The mask drops the setting's top byte so that the alpha is 0xFF whatever it held.
    if (const CoreSettings* settings = settingsOf(scope); settings && settings->showFontFallbackEnable)
        markFallbackGlyphs(run, begin, r.lineEnd, 0xFF000000u | (uint32_t(settings->showFontFallbackColor) & 0xFFFFFF),
                           0);
    encodeAndMeasure(run, begin, r, graphicBoxes);
    // A missing program with no error noted on the run is reported as out of memory.
    if (!program_)
        raiseEngineError(run->err ? run->err : engineErrorCode(1, kLineProgramErrorModule, kEngineOutOfMemory), scope);
    raiseEngineError(run->err, scope);
    shown();
}

// The line's program is recorded from the walk of its records, and the same
// walk gives the line's summary values (no replay of the new program).
void TextLineObject::encodeAndMeasure(GlyphRun* run, uint32_t begin, const LineBreakResult& r,
                                      const std::vector<InlineGraphicBox>& graphicBoxes) {
    Measure m;
    m.line = this;
    m.boxes = &graphicBoxes;
    m.graphics = &graphics_;
    m.placedBoxes = &graphicBoxes_;
    // The walk starts from the line's own rotation, so every glyph, graphic and group turn is
    // combined with it. findAtom seeds its origin in the same way.
    m.origin.rotation = rotation_;
    LineGlyphCallbacks cb = {};
    cb.context = &m;
    cb.glyph = [](void* c, FontFile* font, uint32_t, int32_t size, const uint8_t*, int32_t x, int32_t y,
                  int32_t rotation) {
        auto* m = static_cast<Measure*>(c);
        // A glyph without a font counts neither as device nor as outline and does not widen the
        // bounds.
        if (!font)
            return;
        int32_t turned = combineRotation(m->origin.rotation, rotation);
        // The box is worked out again only when font, size or turn changes. boxFont starts null
        // and null fonts have already returned, so the first glyph always fills it in.
        if (font != m->boxFont || size != m->boxSize || turned != m->boxRotation) {
            m->boxFont = font;
            m->boxSize = size;
            m->boxRotation = turned;
            m->boxDevice = font->source && FontFile::sourceKind(font) == kSystemFontSource;
            // The font's box at the size, turned by the glyph's rotation:
            // a face emboldened to stand for bold is wider by its
            // emboldening and taller by its bold offset, one slanted to
            // stand for italic leans right at its top and left below the
            // baseline.
            double scale = FontFile::unitsPerEm(font) ? double(size) / FontFile::unitsPerEm(font) : 0;
            // The box is in font units and scale takes it to layout units: at size 24576 with 2048
            // units per em the scale is 12, so a yMax of 1900 becomes 22800. A font reporting no
            // units per em gets a scale of 0 and an empty box.
            GlyphBox box = FontFile::boundingBox(font);
            double left = box.xMin, right = box.xMax, top = box.yMax, bottom = box.yMin;
            if (FontFile::synthesizesBold(font)) {
                double half = FontFile::boldAdvanceExtra(font) / 2.0;
                left -= half;
                right += half;
                top += FontFile::boldStrength(font);
            }
            if (FontFile::synthesizesItalic(font)) {
                // The slant is 410/2048, about a fifth of the height: a top of 2048 moves the
                // right edge out by 410, and a bottom of -512 moves the left edge out by 102.5.
                // This follows the bold step so that the added height is slanted too.
                right += top * 410 / 2048;
                if (bottom < 0)
                    left += bottom * 410 / 2048;
            }
            // Each edge is rounded outwards while the box is still upright, because after turning,
            // left may no longer be the smaller side.
            m->boxLeft = int32_t(std::floor(left * scale));
            m->boxRight = int32_t(std::ceil(right * scale));
            m->boxTop = int32_t(std::ceil(top * scale));
            m->boxBottom = int32_t(std::floor(bottom * scale));
            rotateBox(turned, &m->boxLeft, &m->boxRight, &m->boxTop, &m->boxBottom);
        }
        if (m->boxDevice)
            ++m->device;
        else
            ++m->outline;
        int32_t px, py;
        // The pen offset is turned by the origin's rotation alone, whereas the box was turned by
        // the glyph's rotation as well.
        rotateOffset(m->origin.x, m->origin.y, m->origin.rotation, x, y, &px, &py);
        int32_t l = m->boxLeft, r = m->boxRight, t = m->boxTop, b = m->boxBottom;
        // A turned box can have its edges swapped, so the smaller and larger are picked here. The
        // pen is widened before the addition, which keeps the sum in 64 bits.
        int64_t gl = int64_t(px) + std::min(l, r), gr = int64_t(px) + std::max(l, r);
        int64_t gb = int64_t(py) + std::min(t, b), gt = int64_t(py) + std::max(t, b);
        if (!m->any) {
            m->left = gl, m->right = gr, m->bottom = gb, m->top = gt;
            m->any = true;
        } else {
            m->left = std::min(m->left, gl), m->right = std::max(m->right, gr);
            m->bottom = std::min(m->bottom, gb), m->top = std::max(m->top, gt);
        }
    };
    cb.graphic = [](void* c, uint32_t number, const uint8_t* attributes, int32_t x, int32_t y, int32_t rotation) {
        auto* m = static_cast<Measure*>(c);
        // Graphic numbers count from 1, so number 1 reads boxes[0]. Zero or a number past the list
        // is ignored.
        if (number == 0 || number > m->boxes->size())
            return;
        const InlineGraphicBox& size = (*m->boxes)[number - 1];
        int32_t px, py;
        rotateOffset(m->origin.x, m->origin.y, m->origin.rotation, x, y, &px, &py);
        int32_t turned = combineRotation(m->origin.rotation, rotation);
        int32_t l, r, t, b;
        graphicBox(size, turned, &l, &r, &t, &b);
        // Heights are measured from the baseline with y up. An unturned graphic 20480 high with
        // its pen at 16384 reaches from 16384 down to -4096.
        m->graphicsTop = std::max(m->graphicsTop, py + std::max(t, b));
        m->graphicsBottom = std::min(m->graphicsBottom, py + std::min(t, b));
        // The colour word's alpha byte (attributes hold it red, green,
        // blue, alpha).
        uint32_t alpha = attributes ? attributes[3] : 0xFF;
        m->graphics->push_back({number, px, py, turned, alpha});
        m->placedBoxes->push_back(size);
    };
    cb.groupBegin = [](void* c, uint32_t, int32_t x, int32_t y, int32_t rotation, int32_t, int32_t) {
        static_cast<Measure*>(c)->origin.enterGroup(x, y, rotation);
        return 0;
    };
    cb.groupEnd = [](void* c, int32_t) { static_cast<Measure*>(c)->origin.leaveGroup(); };
    cb.atom = [](void* c, const LineAtom*) {
        auto* m = static_cast<Measure*>(c);
        // The skipped atom must match the one findAtom skips, or the atom count would disagree
        // with the numbers atoms are found by.
        if (m->origin.afterGroup) {
            m->origin.afterGroup = false;
            return;
        }
        ++m->atoms;
    };
    // The callbacks run inside this call, so m holds the line's totals only once it returns.
    program_ = encodeLineGlyphs(run, begin, r.trailingStart, r.lineEnd, 0, &cb);
    atomCount_ = m.atoms;
    graphicsAscent_ = m.graphicsTop;
    graphicsDescent_ = m.graphicsBottom;
    deviceGlyphs_ = m.device;
    outlineGlyphs_ = m.outline;
    if (m.any) {
        // Layout units become twips and y is turned downwards, so the top extent gives the upper
        // edge. The right and bottom edges get one more pixel: extents of 0 to 20480 across and
        // 16384 down to -4096 give 0, -160, 220, 60.
        bounds_[0] = int32_t(std::floor(m.left / 2048.0 * 20));
        bounds_[2] = int32_t(std::ceil((m.right / 2048.0 + 1) * 20));
        bounds_[1] = int32_t(std::floor(-m.top / 2048.0 * 20));
        bounds_[3] = int32_t(std::ceil((-m.bottom / 2048.0 + 1) * 20));
    }
}

namespace {

// The state of one search. The origin is followed exactly as in the measuring walk, and count
// numbers the atoms as they pass, whether or not they match.
struct AtomFinder {
    TextLineObject* line;
    ReplayOrigin origin;
    AtomSearch mode;
    int32_t x, y, textIndex, number;
    int32_t count = 0;
    bool found = false;
    int32_t groupTop = 0, groupBottom = 0;
    bool inGroup = false;
    // The last graphic met: its number (0 for none), pen and turned box,
    // in the coordinates the atoms that follow it are given in.
    uint32_t graphic = 0;
    int32_t graphicX = 0, graphicY = 0, graphicTop = 0, graphicBottom = 0;
    size_t graphicsSeen = 0;
    TextLineAtom* out;
};

}  // namespace

// The point and the resulting box are in layout units with y down, relative to the line's origin.
// out is written only when an atom is found, so on false it keeps what the caller put there.
bool TextLineObject::findAtom(AtomSearch mode, int32_t x, int32_t y, int32_t textIndex, int32_t number,
                              TextLineAtom* out) {
    // Only lookups by number can use the cache, but the cached atom may have been found by point
    // or text index. A caller that finds an atom and then asks about it by number needs no second
    // replay.
    if (mode == AtomSearch::ByNumber && atomCache_.index == number && number >= 0) {
        *out = atomCache_;
        return true;
    }
    AtomFinder f;
    f.line = this;
    f.origin.rotation = rotation_;
    f.mode = mode;
    f.x = x, f.y = y, f.textIndex = textIndex, f.number = number;
    f.out = out;
    LineGlyphCallbacks cb = {};
    cb.context = &f;
    cb.graphic = [](void* c, uint32_t number, const uint8_t*, int32_t x, int32_t y, int32_t rotation) {
        auto* f = static_cast<AtomFinder*>(c);
        // The measure pass kept the graphics' boxes in the order they come.
        const std::vector<InlineGraphicBox>& boxes = f->line->placedGraphicBoxes();
        InlineGraphicBox size = f->graphicsSeen < boxes.size() ? boxes[f->graphicsSeen] : InlineGraphicBox();
        ++f->graphicsSeen;
        int32_t l, r, t, b;
        // The box is turned by the graphic's own rotation only, unlike in the measuring walk. It
        // is compared with atom edges that are still unturned, and the origin's rotation is
        // applied to the whole atom box later.
        graphicBox(size, rotation, &l, &r, &t, &b);
        f->graphic = number;
        f->graphicX = x;
        f->graphicY = y;
        f->graphicTop = y + std::max(t, b);
        f->graphicBottom = y + std::min(t, b);
    };
    cb.groupBegin = [](void* c, uint32_t, int32_t x, int32_t y, int32_t rotation, int32_t a, int32_t b) {
        auto* f = static_cast<AtomFinder*>(c);
        f->origin.enterGroup(x, y, rotation);
        // Atoms inside a group take their height from the group's own two extents instead of the
        // line's ascent and descent.
        f->inGroup = true;
        f->groupTop = a;
        f->groupBottom = b;
        return 0;
    };
    cb.groupEnd = [](void* c, int32_t) {
        auto* f = static_cast<AtomFinder*>(c);
        f->origin.leaveGroup();
        f->inGroup = false;
    };
    cb.atom = [](void* c, const LineAtom* atom) {
        auto* f = static_cast<AtomFinder*>(c);
        // The replay runs on to its end after a match, so later atoms have to be ignored here; the
        // first match in program order stands.
        if (f->found)
            return;
        if (f->origin.afterGroup) {
            f->origin.afterGroup = false;
            return;
        }
        // The number is taken before any test, so it is the atom's place in the whole line and
        // does not depend on the search mode.
        int32_t number = f->count++;
        int32_t u = f->inGroup ? f->groupTop : f->line->ascent();
        int32_t d = f->inGroup ? f->groupBottom : f->line->descent();
        int32_t a = atom->left, b = atom->right, m = atom->middle;
        // The atom of an inline graphic (the one that starts at the
        // graphic's pen: the atom before it may still be handed on after
        // the graphic) reaches over the graphic's box.
        uint32_t graphic = 0;
        if (f->graphic && f->graphicX == a) {
            graphic = f->graphic;
            u = std::max(u, f->graphicTop);
            d = std::min(d, f->graphicBottom);
        }
        // The graphic is forgotten once an atom at or past its pen has come by. With a pen at
        // 4096, an atom starting at 2048 leaves it waiting, and the one starting at 4096 takes it.
        if (f->graphic && a >= f->graphicX)
            f->graphic = 0;
        int32_t ox = f->origin.x, oy = f->origin.y;
        TextLineAtom box;
        // For a at 2048, b at 4096, u at 1536 and d at -512 with the origin at 0, code 0 gives
        // left 2048, top -1536, right 4096, bottom 512, and code 1 gives left -1536, top -4096,
        // right 512, bottom -2048. The centre lies along the text, so it is an x for codes 0 and 2
        // and a y for codes 1 and 3.
        switch (f->origin.rotation) {
        case 1: box.left = ox - u; box.right = ox - d; box.top = -b - oy; box.bottom = -a - oy; box.center = -m - oy; break;
        case 2: box.left = ox - b; box.right = ox - a; box.top = d - oy; box.bottom = u - oy; box.center = ox - m; break;
        case 3: box.left = d + ox; box.right = u + ox; box.top = a - oy; box.bottom = b - oy; box.center = m - oy; break;
        default: box.left = a + ox; box.right = b + ox; box.top = -u - oy; box.bottom = -d - oy; box.center = m + ox; break;
        }
        // The layout hands the atom's text range in logical order whatever
        // the direction.
        int32_t begin = std::min(atom->position, atom->nextPosition);
        int32_t end = std::max(atom->position, atom->nextPosition);
        bool match = false;
        switch (f->mode) {
        case AtomSearch::ByNumber: match = number == f->number; break;
        // The end is exclusive, so an index on the border belongs to the atom that begins there,
        // and an atom with an empty text range is never found this way.
        case AtomSearch::ByTextIndex: match = f->textIndex >= begin && f->textIndex < end; break;
        case AtomSearch::ByPoint:
            // All four edges are inclusive, so a point on the edge shared by two atoms goes to the
            // one the replay reaches first.
            match = box.left <= f->x && f->x <= box.right && box.top <= f->y && f->y <= box.bottom;
            break;
        }
        if (!match)
            return;
        box.index = number;
        box.textBegin = begin;
        box.textEnd = end;
        box.rotation = f->origin.rotation;
        box.bidiLevel = atom->level;
        box.wordBoundaryOnLeft = atom->wordStart;
        box.graphic = graphic;
        *f->out = box;
        f->found = true;
    };
    replay(&cb);
    if (f.found)
        atomCache_ = *out;
    return f.found;
}

void* TextLineClass::createClass(void* classTable) {
    auto* t = static_cast<DispatchTable*>(classTable);
    return ::new (ScriptObject::allocate(gcOf(t), t->traits())) TextLineClass(t);
}

// Handing create to the closure is what gives each line constructed from script its text content.
TextLineClass::TextLineClass(DispatchTable* vt) : ClassClosure(vt, &TextLineObject::create) { createPrototype(); }

void nativeClass_TextLineClass(NativeClassEntry& e) {
    e.createClass = reinterpret_cast<uintptr_t>(&TextLineClass::createClass);
    // The script slots start right after the native object, so offset and size are the same
    // number. Both are narrowed to 16 bits, which the object sizes must fit.
    e.classSize = e.classSlotOffset = uint16_t(sizeof(TextLineClass));
    e.instanceSize = e.instanceSlotOffset = uint16_t(sizeof(TextLineObject));
}

// [ascent, descent, textWidth, unjustifiedTextWidth, atomCount, hasTabs,
//  graphics ascent, graphics descent, the six baselines]: layout units
// except the widths (pixels).
ScriptValue native_TextLine__measures(MethodEnv* env, int32_t, ScriptValue* argv) {
    TextLineObject* l = lineOf(argv);
    VMCore* core = env->core();
    ScriptValue v[14] = {intToValue(l->ascent()), intToValue(l->descent()), core->doubleToValue(l->textWidth()),
                         core->doubleToValue(l->unjustifiedWidth()), intToValue(l->atomCount()),
                         boolToValue(l->hasTabs()), intToValue(l->graphicsAscent()), intToValue(l->graphicsDescent())};
    // The first eight elements are set above; the baselines fill 8 to 13. Script reads the array
    // by position, so a new value may only go at the end.
    for (int32_t i = 0; i < 6; ++i)
        v[8 + i] = intToValue(l->baseline(i));
    return objectToValue(newArray(env->toplevel(), v, 14));
}

// (mode: 0 point, 1 text index, 2 number; a, b): [number, left, top, right,
// bottom, centre, text begin, text end, rotation, bidi level, word boundary
// on the left, graphic] or null.
ScriptValue native_TextLine__atom(MethodEnv* env, int32_t, ScriptValue* argv) {
    VMCore* core = env->core();
    int32_t mode = core->valueToInt32(argv[1]);
    int32_t a = core->valueToInt32(argv[2]), b = core->valueToInt32(argv[3]);
    TextLineAtom atom;
    // Modes 0 and 1 are tested, and any other value means a lookup by number. Only the point
    // search uses b.
    bool found = mode == 0   ? lineOf(argv)->findAtom(AtomSearch::ByPoint, a, b, 0, 0, &atom)
                 : mode == 1 ? lineOf(argv)->findAtom(AtomSearch::ByTextIndex, 0, 0, a, 0, &atom)
                             : lineOf(argv)->findAtom(AtomSearch::ByNumber, 0, 0, 0, a, &atom);
    if (!found)
        return kNullObject;
    ScriptValue v[12] = {intToValue(atom.index), intToValue(atom.left), intToValue(atom.top),
                         intToValue(atom.right), intToValue(atom.bottom), intToValue(atom.center),
                         intToValue(atom.textBegin), intToValue(atom.textEnd), intToValue(atom.rotation),
                         intToValue(atom.bidiLevel), intToValue(atom.wordBoundaryOnLeft),
                         intToValue(int32_t(atom.graphic))};
    return objectToValue(newArray(env->toplevel(), v, 12));
}

// [graphic number, x, y, rotation code, alpha] for each inline graphic,
// layout units with y up.
ScriptValue native_TextLine__graphicPlaces(MethodEnv* env, int32_t, ScriptValue* argv) {
    const std::vector<PlacedGraphic>& graphics = lineOf(argv)->graphics();
    // The array is flat with five values to a graphic, so the third graphic starts at index 10. A
    // line without graphics gives an empty array, not null.
    std::vector<ScriptValue> v;
    v.reserve(graphics.size() * 5);
    for (const PlacedGraphic& g : graphics) {
        v.push_back(intToValue(int32_t(g.number)));
        v.push_back(intToValue(g.x));
        v.push_back(intToValue(g.y));
        v.push_back(intToValue(g.rotation));
        v.push_back(intToValue(int32_t(g.alpha)));
    }
    return objectToValue(newArray(env->toplevel(), v.data(), int32_t(v.size())));
}

ScriptValue native_TextLine__clear(MethodEnv*, int32_t, ScriptValue* argv) {
    lineOf(argv)->clear();
    return kUndefinedValue;
}

}  // namespace tuvo

namespace tuvo {

ScriptValue native_TextLine__dumpLine(MethodEnv* env, int32_t, ScriptValue* argv) {
    TextDumpWriter writer;
    writer.writeLine(lineOf(argv), env->core()->valueToInt32(argv[1]));
    // The text belongs to the writer, which therefore has to outlive the creation of the string.
    // The length is passed in bytes, as the text is UTF-8.
    const std::string& text = writer.text();
    return stringToValue(env->core()->newStringUTF8(reinterpret_cast<const uint8_t*>(text.data()), int32_t(text.size())));
}

}  // namespace tuvo

namespace tuvo {

// ---- mirror regions ----

bool TextLineObject::gcTrace(GC* gc, size_t cursor) {
    // The mirrors sit in a plain vector of raw pointers, so marking them here is what keeps them
    // alive for as long as the line refers to them.
    gc->markValue(forward_.word());
    for (EventDispatcherObject* m : mirrors_)
        gc->markObject(m);
    return DisplayObject::gcTrace(gc, cursor);
}

// The new list replaces the old one whole. The line itself is passed to the forward reference's
// setter as its owner.
void TextLineObject::setMirrors(ScriptValue forward, std::vector<EventDispatcherObject*> mirrors) {
    forward_.set(this, forward);
    mirrors_ = std::move(mirrors);
}

bool TextLineObject::hasListenerFor(String* type, OwnerCheck check) {
    // Mouse moves and roll-outs are claimed even when no mirror listens for them, because the
    // forwarding needs them to notice which regions the pointer enters and leaves. A mirror
    // listening only for mouseOver would otherwise get nothing.
    if (!mirrors_.empty()) {
        VMCore* core = playerCore();
        if (type == playerString(core, kPlayerStrMouseMove) || type == playerString(core, kPlayerStrRollOut))
            return true;
        for (EventDispatcherObject* m : mirrors_)
            if (m && m->hasListenerFor(type, check))
                return true;
    }
    return DisplayObject::hasListenerFor(type, check);
}

void TextLineObject::fireListeners(EventObject* event, OwnerCheck check, ListenerErrors errors) {
    // The line's own listeners run first, so one of them can stop the event and keep it from the
    // mirrors; that is why stopped is tested only afterwards.
    DisplayObject::fireListeners(event, check, errors);
    if (mirrors_.empty() || !isObjectValue(forward_.word()) || event->stopped() ||
        event->currentTarget() != objectToValue(this))
        return;
    // This has to be stored before the call, since the script function comes back through
    // native_TextLine__fireOn, which passes the same check on to the mirror's listeners.
    mirrorCheck_ = check;
    // The forwarding (the regions under the pointer, the entered and left
    // ones) is the script half's; listener errors are reported there.
    ScriptValue args[2] = {kUndefinedValue, objectToValue(event)};
    // args[0] is the receiver, left undefined, and is not part of the argument count of 1.
    static_cast<ScriptObject*>(valuePointer(forward_.word()))->call(1, args);
}

ScriptValue native_TextLine__setMirrors(MethodEnv*, int32_t, ScriptValue* argv) {
    std::vector<EventDispatcherObject*> mirrors;
    if (isObjectValue(argv[2])) {
        auto* list = static_cast<ArrayObject*>(valuePointer(argv[2]));
        for (uint32_t i = 0; i < list->length(); ++i) {
            ScriptValue v = list->get(i);
            // Entries that are not objects are left out, so the stored list can be shorter than
            // the script's array.
            if (isObjectValue(v))
                mirrors.push_back(static_cast<EventDispatcherObject*>(valuePointer(v)));
        }
    }
    // With no mirrors the function is dropped as well, so the line does not keep it alive and
    // fireListeners goes no further than the line's own listeners.
    ScriptValue forward = mirrors.empty() ? kNullObject : argv[1];
    lineOf(argv)->setMirrors(forward, std::move(mirrors));
    return kUndefinedValue;
}

// (mirror, event, made): calls the mirror's listeners with the event; a
// made event (the entered and left regions' mouseOver and mouseOut) is
// first aimed at the line. True when the event's immediate propagation
// was stopped.
ScriptValue native_TextLine__fireOn(MethodEnv* env, int32_t, ScriptValue* argv) {
    TextLineObject* line = lineOf(argv);
    if (!isObjectValue(argv[1]) || !isObjectValue(argv[2]))
        return boolToValue(false);
    auto* mirror = static_cast<EventDispatcherObject*>(valuePointer(argv[1]));
    auto* event = static_cast<EventObject*>(valuePointer(argv[2]));
    // An event that was not made for the mirror keeps the target and phase of its real dispatch. A
    // made one has to be aimed before the listeners run, because they read these fields.
    if (env->core()->valueToBoolean(argv[3])) {
        event->setTarget(line);
        event->setCurrentTarget(line);
        event->phase = EventPhase::AtTarget;
    }
    mirror->fireListeners(event, line->mirrorCheck());
    // The caller learns of a stop through this result and can leave out the remaining mirrors.
    return boolToValue(event->stopImmediatePropagation);
}

}  // namespace tuvo
