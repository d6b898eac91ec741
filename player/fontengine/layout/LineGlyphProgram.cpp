/*
 * Turns a laid-out glyph line into drawing and caret callbacks, and can record those callbacks as
 * a compact program to be replayed later. walkRecords visits the records in visual order and emit
 * reports what each one draws, while addAtom joins the caret atoms of neighbours before they are
 * handed on. For encoding, the same walk feeds an Encoder, which writes an opcode only when a
 * value differs from what the player will already hold. playLineGlyphs rebuilds the calls from
 * those opcodes, so both sides must start from the same registers and advance them alike. Opcodes
 * and operands lie in two separate arrays, and the order in which operands are written is the only
 * link between them.
 */
#include "player/fontengine/layout/LineGlyphProgram.h"

#include <cstring>

#include "player/fontengine/layout/GlyphDefinitions.h"

namespace tuvo {
namespace {

// State of one pass over one run. A nested group run gets a Walk of its own, so its pen, pending
// atom and queue do not mix with those of the enclosing line.
struct Walk {
    GlyphRun* run;
    const LineGlyphCallbacks* cb;
    int32_t x, y;
    uint32_t trailingStart;
    uint32_t paragraphLevel;
    // The atom waiting for its right neighbour, and zero-width atoms queued
    // behind it.
    bool hasPending;
    LineAtom pending;
    LineAtom queued[16];
    uint32_t queuedCount;
};

// Trailing records take the paragraph level whatever their own level is, so spaces deferred at the
// line's end are ordered with the paragraph and not with the text they follow.
uint32_t levelAt(const Walk& w, uint32_t i) {
    return i >= w.trailingStart ? w.paragraphLevel : GlyphRun::level(w.run, i);
}

// The middle is worked out here, at the last moment, because addAtom may still move either edge
// while an atom waits.
void handOn(Walk& w, const LineAtom& atom) {
    if (!w.cb->atom) return;
    LineAtom a = atom;
    a.middle = (a.left + a.right) / 2;
    w.cb->atom(w.cb->context, &a);
}

// Zero-width atoms have no extent to share, so they collapse onto the edge settled between their
// wide neighbours.
void flushQueued(Walk& w, int32_t at) {
    for (uint32_t k = 0; k < w.queuedCount; ++k) {
        w.queued[k].left = w.queued[k].right = at;
        handOn(w, w.queued[k]);
    }
    w.queuedCount = 0;
}

// An atom with width is held back until the next one arrives, because its right edge is not final
// before then. Zero-width atoms wait behind it in arrival order.
void addAtom(Walk& w, const LineAtom& atom) {
    if (atom.left == atom.right) {
        if (w.queuedCount < 16) {
            w.queued[w.queuedCount++] = atom;
        } else {
            // With the queue full, a further zero-width atom goes out at once at its own position,
            // ahead of the sixteen still waiting.
            handOn(w, atom);
        }
        return;
    }
    if (w.hasPending) {
        // Both neighbours get the mean of their facing edges, so no gap or overlap remains between
        // them: a right edge of 100 and a left edge of 104 both become 102.
        int32_t boundary = (w.pending.right + atom.left) / 2;
        w.pending.right = boundary;
        handOn(w, w.pending);
        flushQueued(w, boundary);
        w.pending = atom;
        w.pending.left = boundary;
    } else {
        flushQueued(w, atom.left);
        w.pending = atom;
    }
    w.hasPending = true;
}

// Must run after the last record, or the final atom and its queue would never be handed on. If no
// atom had width, the queue settles at the pen.
void finishAtoms(Walk& w) {
    if (w.hasPending) {
        handOn(w, w.pending);
        flushQueued(w, w.pending.right);
    } else {
        flushQueued(w, w.x);
    }
    w.hasPending = false;
}

// Declared ahead because emit calls it for the run nested in a group, which makes the walk
// recursive.
int32_t walkRecords(GlyphRun* run, uint32_t first, uint32_t trailingStart, uint32_t end,
                    const LineGlyphCallbacks* cb, int32_t origin, int32_t y);

// Splits a record's extent into one caret atom per component, so a ligature of three gives three
// atoms. It reads the cluster entry after the record, so the run must hold an entry one past the
// last record walked.
void emitAtoms(Walk& w, uint32_t i, int32_t left, int32_t right) {
    GlyphRun* run = w.run;
    const GlyphRecord& g = run->glyphs[i];
    uint32_t level = levelAt(w, i);
    uint32_t entry = run->clusters[i].word0, after = run->clusters[i + 1].word0;
    const uint32_t* components = g.adjustments->components;
    // The first component is described by the record's own cluster entry; components[0] counts the
    // ones after it, whose cluster words lie at indices 2, 4, 6 and so on.
    uint32_t n = components ? components[0] + 1 : 1;
    int32_t carets[64];
    bool fromFont = false;
    auto* font = static_cast<FontFile*>(g.slotB);
    // Font carets are asked for only when they fit the array: n components need n - 1 carets, so
    // 65 components fill all 64 places.
    if (n > 1 && n <= 65 && font && font->gdef && GlyphRun::kind(run, i) == kGlyphMapped) {
        int32_t err = 0;
        int32_t count = ligatureCaretsOf(&err, font->gdef, g.code, carets, 64);
        uint32_t upem = FontFile::unitsPerEm(font);
        // The font's carets are used only when there is exactly one between each pair of
        // components; otherwise the width is split evenly. Font units are scaled by size over
        // units per em, so a caret at 500 of 1000 with size 24576 lands at 12288.
        if (!err && count == static_cast<int32_t>(n) - 1 && upem) {
            for (int32_t k = 0; k < count; ++k) carets[k] = static_cast<int32_t>(int64_t(carets[k]) * g.fontSize / upem);
            fromFont = true;
        }
    }
    int32_t width = right - left;
    bool odd = level & 1;
    for (uint32_t k = 0; k < n; ++k) {
        uint32_t here = k == 0 ? entry : components[2 + 2 * (k - 1)];
        uint32_t next = k + 1 < n ? components[2 + 2 * k] : after;
        // Multiplying before dividing keeps the parts adjoining: a width of 1000 in three parts is
        // cut at 333 and 666, and the last part ends at exactly 1000.
        int32_t from = k == 0 ? 0 : fromFont ? carets[k - 1] : static_cast<int32_t>(int64_t(width) * k / n);
        int32_t to = k + 1 == n ? width : fromFont ? carets[k] : static_cast<int32_t>(int64_t(width) * (k + 1) / n);
        LineAtom a;
        // At an odd level the first component lies at the right. With right at 6000, the part from
        // 0 to 333 becomes 5667 to 6000.
        a.left = odd ? right - to : left + from;
        a.right = odd ? right - from : left + to;
        a.middle = 0;
        a.position = static_cast<int32_t>(here & kClusterPositionMask);
        a.nextPosition = static_cast<int32_t>(next & kClusterPositionMask);
        a.wordStart = (here & kClusterWordStart) ? 1 : 0;
        a.nextWordStart = (next & kClusterWordStart) ? 1 : 0;
        a.level = static_cast<int32_t>(level);
        addAtom(w, a);
        if (k + 1 < n && w.cb->boundary) w.cb->boundary(w.cb->context, 1);
    }
    // Boundaries are reported at once while the atom may still be pending, so a consumer can see
    // the boundary after a cluster before it sees that cluster's atom.
    if ((after & kClusterStart) && w.cb->boundary) w.cb->boundary(w.cb->context, 0);
}

// Reports one record at the pen and then moves the pen. The caret atom spans the whole step,
// including the space before and after, so justification space belongs to the cluster it was added
// to.
void emit(Walk& w, uint32_t i) {
    GlyphRun* run = w.run;
    GlyphRecord& g = run->glyphs[i];
    const GlyphAdjustments* a = g.adjustments;
    uint32_t kind = GlyphRun::kind(run, i);
    // The error is recorded in the run, but the walk goes on; this record leaves the pen where it
    // was and yields no atom.
    if (kind == kGlyphUnmapped) {
        recordEngineError(&run->err, kLineProgramUnmapped);
        return;
    }
    // The mark is written into the run's own record and stays there after the walk.
    if (i >= w.trailingStart) g.flags |= kGlyphTrailing;
    int32_t rotation = static_cast<int32_t>((g.flags & kGlyphRotationMask) >> kGlyphRotationShift) & 3;
    int32_t start = w.x;
    int32_t at = w.x + a->spaceBefore;
    if (kind == kGlyphGraphic) {
        if (w.cb->graphic) w.cb->graphic(w.cb->context, g.code, g.attributes, at, w.y + a->baselineOffset, rotation);
    } else if (kind == kGlyphGroup) {
        auto* nested = static_cast<GlyphRun*>(g.slotA);
        const auto* metrics = static_cast<const int32_t*>(g.slotB);
        // The callback may place the nested run elsewhere by returning another origin; without a
        // callback it starts at the pen.
        int32_t origin = at;
        if (w.cb->groupBegin)
            origin = w.cb->groupBegin(w.cb->context, g.code, at, w.y + a->baselineOffset, rotation,
                                      metrics ? metrics[0] : 0, metrics ? metrics[1] : 0);
        // The end of the nested walk goes only to groupEnd. The outer pen moves by the group
        // record's own advance, whatever width the nested run reached.
        int32_t result = nested ? walkRecords(nested, 0, nested->count, nested->count, w.cb, origin,
                                              w.y + a->baselineOffset)
                                : origin;
        if (nested && nested->err) recordEngineError(&run->err, nested->err);
        if (w.cb->groupEnd) w.cb->groupEnd(w.cb->context, result);
    } else if (kind == kGlyphMapped || kind == kGlyphSubstituteSpace) {
        if (w.cb->glyph)
            w.cb->glyph(w.cb->context, static_cast<FontFile*>(g.slotB), g.code, g.fontSize, g.attributes,
                        at + a->xPlacement, w.y + a->yPlacement + a->baselineOffset, rotation);
    }
    // This sum must match the one walkRecords subtracts for a right-to-left trailing part, or the
    // text would not begin at the origin.
    w.x += a->spaceBefore + g.advance + g.spaceAfter;
    // A vertical advance adds up, so it shifts the records emitted after this one as well.
    w.y += a->yAdvance;
    emitAtoms(w, i, start, w.x);
}

// Rule L2 by recursion: a stretch of records above level L is walked at
// L + 1, which reverses it once.
void walkRange(Walk& w, uint32_t a, uint32_t b, uint32_t level, uint32_t depth) {
    // Level and depth both start at 0 and rise together, so this bounds the recursion; stretches
    // at level 131 or above are not emitted.
    if (depth > 130) return;
    // Even levels run forwards and odd ones backwards. For levels 0 1 1 2 2 1 0 the records come
    // out as 0 5 3 4 2 1 6: the level 1 stretch is reversed, and the level 2 pair inside it is
    // turned back.
    if ((level & 1) == 0) {
        for (uint32_t i = a; i < b;) {
            if (levelAt(w, i) > level) {
                uint32_t j = i;
                while (j < b && levelAt(w, j) > level) ++j;
                walkRange(w, i, j, level + 1, depth + 1);
                i = j;
            } else {
                emit(w, i++);
            }
        }
    } else {
        // Here i is one past the next record to visit, so the unsigned index can stop at a without
        // dropping below zero.
        for (uint32_t i = b; i > a;) {
            if (levelAt(w, i - 1) > level) {
                uint32_t j = i;
                while (j > a && levelAt(w, j - 1) > level) --j;
                walkRange(w, j, i, level + 1, depth + 1);
                i = j;
            } else {
                emit(w, --i);
            }
        }
    }
}

int32_t walkRecords(GlyphRun* run, uint32_t first, uint32_t trailingStart, uint32_t end,
                    const LineGlyphCallbacks* cb, int32_t origin, int32_t y) {
    Walk w;
    std::memset(&w, 0, sizeof w);
    w.run = run;
    w.cb = cb;
    w.x = origin;
    w.y = y;
    if (end > run->count) end = run->count;
    if (trailingStart > end) trailingStart = end;
    w.trailingStart = trailingStart;
    // The paragraph's direction is read from the first record alone; an empty range counts as left
    // to right.
    bool rtl = first < end && (run->glyphs[first].flags & kGlyphParagraphRtl);
    w.paragraphLevel = rtl ? 1 : 0;
    if (rtl) {
        // In a right-to-left paragraph the trailing part hangs to the left of the origin. With an
        // origin of 0 and 600 units of trailing space, the pen starts at -600 and is back at 0
        // when the text begins.
        for (uint32_t i = trailingStart; i < end; ++i) {
            const GlyphRecord& g = run->glyphs[i];
            w.x -= g.adjustments->spaceBefore + g.advance + g.spaceAfter;
        }
        walkRange(w, trailingStart, end, 0, 0);
        walkRange(w, first, trailingStart, 0, 0);
    } else {
        walkRange(w, first, trailingStart, 0, 0);
        walkRange(w, trailingStart, end, 0, 0);
    }
    finishAtoms(w);
    return w.x;
}

// The encoder: a callback table that writes opcodes.
struct Encoder {
    LineGlyphProgram* program;
    const EngineAllocator* allocator;
    GlyphRun* run;
    FontFile* font;
    // These values, with the font and attributes around them, mirror what the player holds at this
    // point of the program. They start at zero or null because the player's do.
    int32_t size, y, rotation;
    const uint8_t* attributes;  // owned by the program
    LineAtom atom;              // the replay's registers after the last atom
    // Once set, nothing more is written during the walk, so an opcode cannot appear whose operands
    // are absent.
    bool failed;
};

// Room for one more element. The arrays start at what a line of plain
// text needs (see encodeLineGlyphs) and, past that, grow by half their size,
// so that a line costs a few reallocations, not one per six elements.
template <typename T>
bool roomForOne(Encoder* e, T*& array, uint32_t count, uint32_t& capacity) {
    if (e->failed) return false;
    if (count < capacity) return true;
    // Growth is half the capacity but at least six: 40 becomes 60, and 8 becomes 14.
    uint32_t more = capacity / 2 > 6 ? capacity / 2 : 6;
    if (capacity > 0x0FFFFFFFu - more) {
        e->failed = true;
        recordEngineError(&e->run->err, kLineProgramMemory);
        return false;
    }
    auto* grown = static_cast<T*>(engineReallocate(e->allocator, array, size_t(capacity + more) * sizeof(T)));
    if (!grown) {
        e->failed = true;
        recordEngineError(&e->run->err, kLineProgramMemory);
        return false;
    }
    array = grown;
    capacity += more;
    return true;
}

void byte(Encoder* e, uint8_t b) {
    LineGlyphProgram* p = e->program;
    if (roomForOne(e, p->bytes, p->byteCount, p->byteCapacity)) p->bytes[p->byteCount++] = b;
}

void operand(Encoder* e, uint64_t v) {
    LineGlyphProgram* p = e->program;
    if (roomForOne(e, p->operands, p->operandCount, p->operandCapacity)) p->operands[p->operandCount++] = v;
}

// Going through uint32_t keeps the upper half zero: -1 is stored as 0xFFFFFFFF, and the player's
// takeInt turns it back into -1.
uint64_t integer(int32_t v) { return static_cast<uint32_t>(v); }

// Whether a state change also carries the attribute block.
enum class AttributeState : uint8_t { Leave, Update };

// Writes just the registers that changed. Each operand goes in before its opcode, so a failed
// operand also holds back the opcode.
void state(Encoder* e, int32_t y, int32_t rotation, const uint8_t* attributes, AttributeState attributeState) {
    if (y != e->y) {
        operand(e, integer(y));
        byte(e, kOpY);
        e->y = y;
    }
    if (rotation != e->rotation) {
        operand(e, integer(rotation));
        byte(e, kOpRotation);
        e->rotation = rotation;
    }
    if (attributeState == AttributeState::Leave) return;
    // Blocks are compared by content, so equal attributes at different addresses share one copy. A
    // null block leaves the previous one in force.
    if (attributes && (!e->attributes || std::memcmp(attributes, e->attributes, 32) != 0)) {
        auto* copy = static_cast<uint8_t*>(engineAllocate(e->allocator, 32));
        if (!copy) {
            e->failed = true;
            recordEngineError(&e->run->err, kLineProgramMemory);
            return;
        }
        std::memcpy(copy, attributes, 32);
        operand(e, reinterpret_cast<uintptr_t>(copy));
        byte(e, kOpAttributes);
        // freeLineGlyphs finds the copies through their opcodes, so a copy whose opcode was not
        // written has to be released here.
        if (e->failed) {
            engineFree(e->allocator, copy);
            return;
        }
        e->attributes = copy;
    }
}

// The font is stored as a bare pointer and is not released with the program, so it must stay alive
// as long as the program may be played.
void encodeGlyph(void* context, FontFile* font, uint32_t glyph, int32_t size, const uint8_t* attributes, int32_t x,
                 int32_t y, int32_t rotation) {
    auto* e = static_cast<Encoder*>(context);
    if (font != e->font) {
        operand(e, reinterpret_cast<uintptr_t>(font));
        byte(e, kOpFont);
        e->font = font;
    }
    if (size != e->size) {
        operand(e, integer(size));
        byte(e, kOpSize);
        e->size = size;
    }
    state(e, y, rotation, attributes, AttributeState::Update);
    if (glyph < kSmallGlyphLimit) {
        operand(e, integer(x));
        // A small glyph number is folded into the opcode itself, saving one operand. The limit
        // must keep the sum within a byte and clear of the other opcodes, because the player
        // treats every opcode without a case of its own as a small glyph.
        byte(e, static_cast<uint8_t>(kOpSmallGlyph + glyph));
    } else {
        operand(e, glyph);
        operand(e, integer(x));
        byte(e, kOpGlyph);
    }
}

void encodeGraphic(void* context, uint32_t identifier, const uint8_t* attributes, int32_t x, int32_t y,
                   int32_t rotation) {
    auto* e = static_cast<Encoder*>(context);
    state(e, y, rotation, attributes, AttributeState::Update);
    operand(e, integer(x));
    operand(e, identifier);
    byte(e, kOpGraphic);
}

int32_t encodeGroupBegin(void* context, uint32_t tag, int32_t x, int32_t y, int32_t rotation, int32_t a, int32_t b) {
    auto* e = static_cast<Encoder*>(context);
    state(e, y, rotation, nullptr, AttributeState::Leave);
    operand(e, integer(x));
    operand(e, integer(a));
    operand(e, integer(b));
    operand(e, tag);
    byte(e, kOpGroupBegin);
    // Returning x unchanged means nested glyphs are encoded at the positions the walk gave them.
    return x;
}

void encodeGroupEnd(void* context, int32_t) { byte(static_cast<Encoder*>(context), kOpGroupEnd); }

void encodeBoundary(void* context, int32_t component) {
    byte(static_cast<Encoder*>(context), component ? kOpComponentBoundary : kOpClusterBoundary);
}

// Word start 1, next word start 0 and level 1 pack to 0x10001. The player unpacks the same three
// bytes.
int32_t packedOf(const LineAtom& a) { return (a.wordStart << 16) | (a.nextWordStart << 8) | (a.level & 0xFF); }

// Compares the atom with the registers the player will have predicted and writes only the
// differences. After an atom from 0 to 1200 at positions 5 to 6, one from 1200 to 2000 at 6 to 7
// with unchanged flags costs just a right edge and the atom opcode.
void encodeAtom(void* context, const LineAtom* atom) {
    auto* e = static_cast<Encoder*>(context);
    LineAtom& r = e->atom;
    if (atom->left != r.left) {
        operand(e, integer(atom->left));
        byte(e, kOpLeft);
    }
    if (atom->right != r.right) {
        operand(e, integer(atom->right));
        byte(e, kOpRight);
    }
    // Atoms from handOn already use this formula, so they never need the opcode.
    if (atom->middle != (atom->left + atom->right) / 2) {
        operand(e, integer(atom->middle));
        byte(e, kOpMiddle);
    }
    if (atom->position != r.position) {
        operand(e, integer(atom->position));
        byte(e, kOpPosition);
    }
    if (atom->nextPosition != r.nextPosition) {
        operand(e, integer(atom->nextPosition));
        byte(e, kOpNextPosition);
    }
    if (packedOf(*atom) != packedOf(r)) {
        operand(e, integer(packedOf(*atom)));
        byte(e, kOpPacked);
    }
    byte(e, kOpAtom);
    r = *atom;
    // This prediction must stay identical to the one in the player's atom case; if the two differ,
    // later atoms decode wrongly.
    r.left = r.right;
    r.position = r.nextPosition;
    r.nextPosition = r.nextPosition + 1;
    r.wordStart = r.nextWordStart;
}

// The encoder and an observer, called in that order for every call of the
// walk.
struct Tee {
    const LineGlyphCallbacks* first;
    const LineGlyphCallbacks* second;
};

void teeGlyph(void* c, FontFile* font, uint32_t glyph, int32_t size, const uint8_t* attributes, int32_t x, int32_t y,
              int32_t rotation) {
    auto* t = static_cast<Tee*>(c);
    // The encoder's table fills every entry, so the first callback needs no null test; the
    // observer may leave entries empty.
    t->first->glyph(t->first->context, font, glyph, size, attributes, x, y, rotation);
    if (t->second->glyph) t->second->glyph(t->second->context, font, glyph, size, attributes, x, y, rotation);
}

void teeGraphic(void* c, uint32_t identifier, const uint8_t* attributes, int32_t x, int32_t y, int32_t rotation) {
    auto* t = static_cast<Tee*>(c);
    t->first->graphic(t->first->context, identifier, attributes, x, y, rotation);
    if (t->second->graphic) t->second->graphic(t->second->context, identifier, attributes, x, y, rotation);
}

int32_t teeGroupBegin(void* c, uint32_t tag, int32_t x, int32_t y, int32_t rotation, int32_t a, int32_t b) {
    auto* t = static_cast<Tee*>(c);
    // The walk continues from the encoder's origin and the observer's answer is dropped, so
    // observing a line cannot change what is encoded.
    int32_t origin = t->first->groupBegin(t->first->context, tag, x, y, rotation, a, b);
    if (t->second->groupBegin) t->second->groupBegin(t->second->context, tag, x, y, rotation, a, b);
    return origin;
}

void teeGroupEnd(void* c, int32_t x) {
    auto* t = static_cast<Tee*>(c);
    t->first->groupEnd(t->first->context, x);
    if (t->second->groupEnd) t->second->groupEnd(t->second->context, x);
}

void teeBoundary(void* c, int32_t component) {
    auto* t = static_cast<Tee*>(c);
    t->first->boundary(t->first->context, component);
    if (t->second->boundary) t->second->boundary(t->second->context, component);
}

void teeAtom(void* c, const LineAtom* atom) {
    auto* t = static_cast<Tee*>(c);
    t->first->atom(t->first->context, atom);
    if (t->second->atom) t->second->atom(t->second->context, atom);
}

// Encoder and player both begin here, so a first atom at 0 that starts a word needs no opcode for
// its left edge.
LineAtom startRegisters() {
    LineAtom r = {};
    r.wordStart = 1;
    return r;
}

}  // namespace

// A run that already carries an error is not walked, and the origin comes back unchanged.
int32_t walkLine(GlyphRun* run, uint32_t first, uint32_t trailingStart, uint32_t end,
                 const LineGlyphCallbacks* callbacks, int32_t origin) {
    if (run->err) return origin;
    return walkRecords(run, first, trailingStart, end, callbacks, origin, 0);
}

// Returns null only when the program itself cannot be allocated. Other failures are recorded in
// the run and may leave a shortened program, so the caller has to look at the run's error too.
LineGlyphProgram* encodeLineGlyphs(GlyphRun* run, uint32_t first, uint32_t trailingStart, uint32_t end,
                                   uint64_t tag, const LineGlyphCallbacks* observer) {
    const EngineAllocator* allocator = run->allocator;
    auto* program = static_cast<LineGlyphProgram*>(engineAllocateZeroed(allocator, sizeof(LineGlyphProgram)));
    if (!program) {
        recordEngineError(&run->err, kLineProgramMemory);
        return nullptr;
    }
    program->tag = tag;
    // A record of plain text writes its glyph and its atom: three opcodes
    // (glyph, right edge, atom) and two operands; state changes come on top.
    uint32_t records = end > first ? (end - first < 0x01000000u ? end - first : 0x01000000u) : 0;
    // A line of 80 records starts with room for 256 opcodes and 168 operands. The cap on records
    // keeps these products within 32 bits.
    program->byteCapacity = records * 3 + 16;
    program->bytes = static_cast<uint8_t*>(engineAllocate(allocator, program->byteCapacity));
    if (!program->bytes) {
        program->byteCapacity = 0;
        recordEngineError(&run->err, kLineProgramMemory);
        return program;
    }
    program->operandCapacity = records * 2 + 8;
    program->operands = static_cast<uint64_t*>(engineAllocate(allocator, size_t(program->operandCapacity) * sizeof(uint64_t)));
    if (!program->operands)
        program->operandCapacity = 0;  // grown on first use, or the failure recorded then
    Encoder e = {};
    e.program = program;
    e.allocator = allocator;
    e.run = run;
    e.atom = startRegisters();
    LineGlyphCallbacks table = {&e, encodeGlyph, encodeGraphic, encodeGroupBegin, encodeGroupEnd, encodeBoundary,
                                encodeAtom};
    Tee tee = {&table, observer};
    LineGlyphCallbacks teeTable = {&tee, teeGlyph, teeGraphic, teeGroupBegin, teeGroupEnd, teeBoundary, teeAtom};
    walkLine(run, first, trailingStart, end, observer ? &teeTable : &table, 0);
    e.failed = false;  // the end mark must be written when there is room
    byte(&e, kOpEnd);
    if (program->byteCount == 0 || program->bytes[program->byteCount - 1] != kOpEnd) {
        // No room even for the end mark: the program ends where it is.
        program->bytes[program->byteCapacity - 1] = kOpEnd;
    }
    return program;
}

// Replays the program against any callback table. The attribute pointers it passes on belong to
// the program and last only until freeLineGlyphs.
void playLineGlyphs(const LineGlyphProgram* program, const LineGlyphCallbacks* cb) {
    if (!program || !program->bytes) return;
    FontFile* font = nullptr;
    const uint8_t* attributes = nullptr;
    int32_t size = 0, y = 0, rotation = 0;
    LineAtom r = startRegisters();
    bool middleGiven = false;
    uint32_t next = 0;
    // An exhausted operand array yields zeros, so reading never runs past its end.
    auto take = [&]() -> uint64_t { return next < program->operandCount ? program->operands[next++] : 0; };
    auto takeInt = [&]() { return static_cast<int32_t>(static_cast<uint32_t>(take())); };
    int32_t origins[64];
    uint32_t depth = 0;
    for (uint32_t pc = 0; pc < program->byteCount; ++pc) {
        uint8_t op = program->bytes[pc];
        switch (op) {
            case kOpEnd: return;
            case kOpFont: font = reinterpret_cast<FontFile*>(static_cast<uintptr_t>(take())); break;
            case kOpSize: size = takeInt(); break;
            case kOpY: y = takeInt(); break;
            case kOpRotation: rotation = takeInt(); break;
            case kOpAttributes: attributes = reinterpret_cast<const uint8_t*>(static_cast<uintptr_t>(take())); break;
            case kOpLeft: r.left = takeInt(); break;
            case kOpMiddle: r.middle = takeInt(); middleGiven = true; break;
            case kOpRight: r.right = takeInt(); break;
            case kOpPosition: r.position = takeInt(); break;
            case kOpNextPosition: r.nextPosition = takeInt(); break;
            case kOpPacked: {
                int32_t packed = takeInt();
                r.wordStart = (packed >> 16) & 0xFF;
                r.nextWordStart = (packed >> 8) & 0xFF;
                r.level = packed & 0xFF;
                break;
            }
            case kOpGraphic: {
                int32_t x = takeInt();
                uint32_t identifier = static_cast<uint32_t>(take());
                if (cb->graphic) cb->graphic(cb->context, identifier, attributes, x, y, rotation);
                break;
            }
            case kOpGroupBegin: {
                int32_t x = takeInt(), a = takeInt(), b = takeInt();
                uint32_t tag = static_cast<uint32_t>(take());
                // Nested positions were fixed at encoding, so the returned origin moves nothing
                // here; it is kept for the matching groupEnd.
                int32_t origin = cb->groupBegin ? cb->groupBegin(cb->context, tag, x, y, rotation, a, b) : x;
                if (depth < 64) origins[depth] = origin;
                // Depth is counted past 64 as well, so that begins and ends stay paired; ends of
                // those deeper groups receive 0.
                ++depth;
                break;
            }
            case kOpGroupEnd: {
                if (depth) --depth;
                if (cb->groupEnd) cb->groupEnd(cb->context, depth < 64 ? origins[depth] : 0);
                break;
            }
            case kOpAtom: {
                // A given middle serves one atom only, after which the mean of the edges applies
                // again.
                if (!middleGiven) r.middle = (r.left + r.right) / 2;
                if (cb->atom) cb->atom(cb->context, &r);
                r.left = r.right;
                r.position = r.nextPosition;
                r.nextPosition += 1;
                r.wordStart = r.nextWordStart;
                middleGiven = false;
                break;
            }
            case kOpClusterBoundary:
            case kOpComponentBoundary:
                if (cb->boundary) cb->boundary(cb->context, op == kOpComponentBoundary);
                break;
            case kOpGlyph: {
                uint32_t glyph = static_cast<uint32_t>(take());
                int32_t x = takeInt();
                if (cb->glyph) cb->glyph(cb->context, font, glyph, size, attributes, x, y, rotation);
                break;
            }
            default: {
                int32_t x = takeInt();
                if (cb->glyph) cb->glyph(cb->context, font, op - kOpSmallGlyph, size, attributes, x, y, rotation);
                break;
            }
        }
    }
}

// Pass the allocator of the run that was encoded, since the program and its blocks came from it.
void freeLineGlyphs(const EngineAllocator* allocator, LineGlyphProgram* program) {
    if (!program) return;
    // The attribute blocks are the operands of opcode 5: walk the program to
    // find them.
    uint32_t next = 0;
    for (uint32_t pc = 0; pc < program->byteCount && program->bytes[pc] != kOpEnd; ++pc) {
        uint8_t op = program->bytes[pc];
        // These counts must equal what the player takes for each opcode. One count too few or too
        // many would shift the index, and the next attribute opcode would free something that is
        // not a block.
        uint32_t operands = 0;
        switch (op) {
            case kOpFont: case kOpSize: case kOpY: case kOpRotation: case kOpLeft: case kOpMiddle: case kOpRight:
            case kOpPosition: case kOpNextPosition: case kOpPacked: operands = 1; break;
            case kOpAttributes:
                if (next < program->operandCount)
                    engineFree(allocator, reinterpret_cast<void*>(static_cast<uintptr_t>(program->operands[next])));
                operands = 1;
                break;
            case kOpGraphic: case kOpGlyph: operands = 2; break;
            case kOpGroupBegin: operands = 4; break;
            case kOpGroupEnd: case kOpAtom: case kOpClusterBoundary: case kOpComponentBoundary: operands = 0; break;
            default: operands = 1; break;
        }
        next += operands;
    }
    engineFree(allocator, program->bytes);
    engineFree(allocator, program->operands);
    engineFree(allocator, program);
}

}  // namespace tuvo
