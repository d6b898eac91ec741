// GPOS subtable handlers (value records, pairs, cursive and mark
// attachment through anchors) and the legacy "kern" table. Every value is
// in font units; the run's adjust and set operations keep records that
// never change on the shared default adjustments.

#include "player/fontengine/layout/LookupDriver.h"
#include "player/fontengine/layout/TableRead.h"

namespace tuvo {
namespace {

// Each set bit of the low byte stands for one 16-bit field. Device offsets (bits 4 to 7) count
// too, although their data is not applied, because the next record starts after them.
uint32_t valueRecordSize(uint32_t format) { return 2 * static_cast<uint32_t>(__builtin_popcount(format & 0xFF)); }

// Reads the four low fields in bit order: x placement, y placement, x advance, y advance. Absent
// fields take no space, so with format 0x0005 the placement lies at the record and the advance two
// bytes later. The order of v matches the arguments of GlyphRun::adjust.
void applyValueRecord(LookupContext* ctx, uint32_t position, uint32_t record, uint32_t format) {
    int32_t v[4] = {0, 0, 0, 0};
    uint32_t at = record;
    for (int bit = 0; bit < 4; ++bit) {
        if (!(format & (1u << bit))) continue;
        v[bit] = readTableS16(ctx->table, ctx->err, at);
        at += 2;
    }
    if (!v[0] && !v[1] && !v[2] && !v[3]) return;
    GlyphRun::adjust(ctx->run, position, v[0], v[1], v[2], v[3]);
}

SubtableResult gposSingle(LookupContext* ctx, uint32_t format) {
    uint32_t p = static_cast<uint32_t>(ctx->position);
    if (!filterAccepts(ctx, &p, 1)) return notApplied(ctx);
    uint32_t sub = ctx->subtableOffset;
    uint32_t valueFormat = readTableU16(ctx->table, ctx->err, sub + 4);
    // Format 1 has one record for all covered glyphs, format 2 one for each coverage index. With a
    // two-byte record and index 3 the format 2 record lies at sub + 14.
    uint32_t record = format == 1 ? sub + 6 : sub + 8 + valueRecordSize(valueFormat) * ctx->coverageIndex;
    applyValueRecord(ctx, p, record, valueFormat);
    return {1, ctx->position + 1, 0};
}

SubtableResult gposPair(LookupContext* ctx, uint32_t format) {
    FontTableReader* t = ctx->table;
    // The partner is the next glyph the lookup can see, so ignored marks between the two do not
    // break the pair.
    int32_t second = nextVisible(ctx, ctx->position, ctx->rangeEnd);
    if (second < 0) return notApplied(ctx);
    uint32_t positions[2] = {static_cast<uint32_t>(ctx->position), static_cast<uint32_t>(second)};
    if (!filterAccepts(ctx, positions, 2)) return notApplied(ctx);
    uint32_t sub = ctx->subtableOffset;
    uint32_t format1 = readTableU16(t, ctx->err, sub + 4), format2 = readTableU16(t, ctx->err, sub + 6);
    uint32_t size1 = valueRecordSize(format1), size2 = valueRecordSize(format2);
    // Zero stands for no match; a matching pair sets it past the subtable header.
    uint32_t record = 0;
    uint32_t secondGlyph = ctx->run->glyphs[second].code;
    if (format == 1) {
        uint32_t set = sub + readTableU16(t, ctx->err, sub + 10 + 2 * ctx->coverageIndex);
        uint32_t count = readTableU16(t, ctx->err, set);
        // A pair entry is the second glyph's code followed by both value records, so the stride
        // depends on both formats. Formats 4 and 0 give 2 + 2 + 0 = 4 bytes.
        uint32_t stride = 2 + size1 + size2;
        for (uint32_t k = 0; k < count; ++k) {
            uint32_t at = set + 2 + stride * k;
            if (readTableU16(t, ctx->err, at) == secondGlyph) {
                record = at + 2;
                break;
            }
            // Stops at the first failed read, so that a large count in a cut-off table is not
            // walked to its end.
            if (*ctx->err) break;
        }
        if (!record) return notApplied(ctx);
    } else {
        uint32_t class1 = classOf(t, ctx->err, ctx->run->glyphs[ctx->position].code, sub + readTableU16(t, ctx->err, sub + 8));
        uint32_t class2 = classOf(t, ctx->err, secondGlyph, sub + readTableU16(t, ctx->err, sub + 10));
        uint32_t class2Count = readTableU16(t, ctx->err, sub + 14);
        // The matrix is stored row by row, a row for each first class. With 3 second classes, 4
        // bytes a cell, class1 = 2 and class2 = 1, the cell is number 7 and lies at sub + 44.
        record = sub + 16 + (size1 + size2) * (class2Count * class1 + class2);
    }
    if (format1) applyValueRecord(ctx, positions[0], record, format1);
    if (format2) applyValueRecord(ctx, positions[1], record + size1, format2);
    // If the second glyph got no value record of its own, it can still be the first glyph of the
    // next pair, so the position returned is its own. Otherwise the position after it is returned.
    return {1, format2 ? second + 1 : second, 0};
}

struct Anchor {
    int32_t x, y;
};

// The three formats share the coordinates at bytes 2 and 4. The contour point of format 2 and the
// device tables of format 3 are not used. Returns false, with out untouched, for another format.
bool readAnchor(LookupContext* ctx, uint32_t offset, Anchor* out) {
    uint32_t format = readTableU16(ctx->table, ctx->err, offset);
    if (format < 1 || format > 3) return false;
    out->x = readTableS16(ctx->table, ctx->err, offset + 2);
    out->y = readTableS16(ctx->table, ctx->err, offset + 4);
    return true;
}

enum class Attachment { Mark, Cursive };

// Attaches the second glyph S to the first F by their anchors.
void applyAnchors(LookupContext* ctx, Attachment kind, uint32_t first, uint32_t anchorFirst, uint32_t second,
                  uint32_t anchorSecond, bool rightToLeftFlag) {
    Anchor a, b;
    if (!readAnchor(ctx, anchorFirst, &a) || !readAnchor(ctx, anchorSecond, &b)) {
        recordEngineError(ctx->err, kLayoutAnchorFormat);
        return;
    }
    GlyphRun* run = ctx->run;
    // An odd embedding level means right-to-left, where the pen arithmetic below is mirrored.
    bool odd = (GlyphRun::level(run, first) & 1) != 0;
    const GlyphAdjustments* f = run->glyphs[first].adjustments;
    const GlyphAdjustments* s = run->glyphs[second].adjustments;
    if (kind == Attachment::Mark) {
        // The sums run in 64 bits, since a long stretch of advances could overflow 32; they are
        // saturated only at the end. Subtracting the second glyph's present placement makes the
        // later addition land on the anchor instead of adding to an older offset.
        int64_t dx = int64_t(f->xPlacement) + a.x - (int64_t(s->xPlacement) + b.x);
        int64_t dy = int64_t(f->yPlacement) + a.y - (int64_t(s->yPlacement) + b.y);
        if (!odd) {
            // Left to right, the pen has moved over every glyph from the first up to the second,
            // and that way is taken back. With anchors at x 250 and 100 and a base advance of 500,
            // dx is 150 - 500 = -350.
            for (uint32_t i = first; i < second; ++i) {
                dx -= run->glyphs[i].advance;
                dy -= run->glyphs[i].adjustments->yAdvance;
            }
        } else {
            // Right to left, the way between the two origins consists of the advances after the
            // first glyph, the second one's included, and has the other sign.
            for (uint32_t i = first + 1; i <= second; ++i) {
                dx += run->glyphs[i].advance;
                dy += run->glyphs[i].adjustments->yAdvance;
            }
        }
        GlyphRun::adjust(run, second, saturate32(dx), saturate32(dy), 0, 0);
    } else {
        int32_t fx = f->xPlacement, fy = f->yPlacement, fAdvance = run->glyphs[first].advance, fyAdvance = f->yAdvance;
        int32_t sx = s->xPlacement, sy = s->yPlacement, sAdvance = run->glyphs[second].advance, syAdvance = s->yAdvance;
        if (!odd) {
            // The first glyph now ends at its exit anchor and the second starts at its entry
            // anchor. With zero placements, exit x 480, entry x 30 and a second advance of 500,
            // the first advance becomes 480 and the second glyph gets placement -30 and advance
            // 470.
            GlyphRun::setPositions(run, first, fx, fy, fx + a.x, a.y - fy);
            GlyphRun::setPositions(run, second, -b.x, -b.y, sAdvance - sx - b.x, syAdvance - sy - b.y);
        } else {
            // In right-to-left text the first glyph is trimmed at its exit side and the second
            // ends at its entry anchor. With zero placements, a first advance of 500, exit x 20
            // and entry x 450, the first glyph gets placement -20 and advance 480, the second
            // advance 450.
            GlyphRun::setPositions(run, first, -a.x, -a.y, fAdvance - (fx + a.x), a.y - fy + fyAdvance);
            GlyphRun::setPositions(run, second, sx, sy, sx + b.x, sy + b.y);
        }
    }
    // One glyph of the two stops being a root. It is the second, except in a cursive lookup with
    // the right-to-left flag, where the first hangs on the second.
    uint32_t detached = kind == Attachment::Cursive && rightToLeftFlag ? first : second;
    run->glyphs[detached].flags2 &= ~kGlyphCursiveRoot;
    // Marks every junction between the two glyphs, also those beside glyphs the lookup skipped,
    // since the whole stretch is now tied together.
    for (uint32_t i = first + 1; i <= second; ++i) run->clusters[i].word1 |= kJunctionCursiveMember;
}

SubtableResult gposCursive(LookupContext* ctx) {
    FontTableReader* t = ctx->table;
    int32_t second = nextVisible(ctx, ctx->position, ctx->rangeEnd);
    if (second < 0) return notApplied(ctx);
    uint32_t positions[2] = {static_cast<uint32_t>(ctx->position), static_cast<uint32_t>(second)};
    if (!filterAccepts(ctx, positions, 2)) return notApplied(ctx);
    uint32_t sub = ctx->subtableOffset;
    // The context's coverage index belongs to the first glyph, so the second needs a search of its
    // own in the same coverage table.
    uint32_t secondIndex = coverageIndex(t, ctx->err, ctx->run->glyphs[second].code, sub + readTableU16(t, ctx->err, sub + 2));
    if (secondIndex == kNotCovered) return notApplied(ctx);
    // An entry and exit record takes four bytes with the entry offset first. Index 2 has its entry
    // at sub + 14 and its exit at sub + 16.
    uint32_t exitAnchor = readTableU16(t, ctx->err, sub + 8 + 4 * ctx->coverageIndex);
    uint32_t entryAnchor = readTableU16(t, ctx->err, sub + 6 + 4 * secondIndex);
    if (exitAnchor && entryAnchor)
        applyAnchors(ctx, Attachment::Cursive, positions[0], sub + exitAnchor, positions[1], sub + entryAnchor,
                     (ctx->lookupFlag & kLookupRightToLeft) != 0);
    // This is the result even after the anchors were applied, so it does not tell a caller whether
    // positions changed.
    return notApplied(ctx);
}

// Types 4 (base), 5 (ligature) and 6 (mark), numbered here 1, 2 and 3.
SubtableResult gposMarkAttachment(LookupContext* ctx, uint32_t kind) {
    FontTableReader* t = ctx->table;
    GlyphRun* run = ctx->run;
    // A mark that begins a cluster has no glyph of its own cluster before it to sit on.
    if (GlyphRun::startsCluster(run, static_cast<uint32_t>(ctx->position))) return notApplied(ctx);
    int32_t target = -1;
    for (int32_t i = ctx->position - 1; i >= ctx->contextStart && i >= 0; --i) {
        if (!glyphVisible(ctx, i)) continue;
        // Bases and ligatures are looked for past other marks, which can only be told apart with a
        // GDEF table. For kind 3 the nearest visible glyph is taken, and the coverage test below
        // decides whether it fits.
        if (kind != 3 && ctx->defs.gdef && glyphClassOf(&ctx->defs, run->glyphs[i].code) == kGlyphClassMark) continue;
        target = i;
        break;
    }
    if (target < 0) return notApplied(ctx);
    uint32_t sub = ctx->subtableOffset;
    uint32_t k = coverageIndex(t, ctx->err, run->glyphs[target].code, sub + readTableU16(t, ctx->err, sub + 4));
    if (k == kNotCovered) return notApplied(ctx);
    uint32_t positions[2] = {static_cast<uint32_t>(target), static_cast<uint32_t>(ctx->position)};
    if (!filterAccepts(ctx, positions, 2)) return notApplied(ctx);
    const GlyphAdjustments* mark = run->glyphs[ctx->position].adjustments;
    // Two marks stack only when they belong to the same ligature component; marks over different
    // letters of a ligature must stay apart.
    if (kind == 3 && mark->componentNumber != run->glyphs[target].adjustments->componentNumber)
        return notApplied(ctx);
    uint32_t markArray = sub + readTableU16(t, ctx->err, sub + 8);
    // The mark array starts with a count, followed by four-byte records of class and anchor
    // offset.
    uint32_t markClass = readTableU16(t, ctx->err, markArray + 2 + 4 * ctx->coverageIndex);
    uint32_t markAnchor = readTableU16(t, ctx->err, markArray + 4 + 4 * ctx->coverageIndex);
    uint32_t classCount = readTableU16(t, ctx->err, sub + 6);
    uint32_t array = sub + readTableU16(t, ctx->err, sub + 10);
    uint32_t targetTable, targetAnchor;
    // A ligature has a table of its own with a row for each component and a column for each mark
    // class. With 2 classes, component 1 and class 1, the anchor offset is entry 3, at targetTable
    // + 8. Anchor offsets count from that table, which is why targetTable differs between the
    // branches.
    if (kind == 2) {
        targetTable = array + readTableU16(t, ctx->err, array + 2 + 2 * k);
        targetAnchor = readTableU16(t, ctx->err, targetTable + 2 + 2 * (mark->componentNumber * classCount + markClass));
    } else {
        targetTable = array;
        targetAnchor = readTableU16(t, ctx->err, array + 2 + 2 * (k * classCount + markClass));
    }
    // Offset 0 means no anchor for this combination. The mark then stays where it is, yet the
    // result below still counts as applied.
    if (markAnchor && targetAnchor)
        applyAnchors(ctx, Attachment::Mark, positions[0], targetTable + targetAnchor, positions[1],
                     markArray + markAnchor, false);
    return {1, ctx->position + 1, 0};
}

}  // namespace

bool isMarkAttachmentType(uint32_t gposType) { return gposType >= 4 && gposType <= 6; }

SubtableResult applyPositioning(LookupContext* ctx, uint32_t type, uint32_t format) {
    switch (type) {
        case 1: return gposSingle(ctx, format);
        case 2: return gposPair(ctx, format);
        case 3: return gposCursive(ctx);
        // Takes everything beyond type 3 as mark attachment and maps 4, 5 and 6 to kinds 1, 2 and
        // 3. Callers must therefore resolve other lookup types before they get here.
        default: return gposMarkAttachment(ctx, type - 3);
    }
}

// Returns null without a new error when the font has no kern table or no subtable that can be
// used. The result keeps the reader pointer and does not own it, so the reader must outlive the
// table.
KernTable* readKernTable(const EngineAllocator* allocator, int32_t* err, FontTableReader* kern) {
    if (!kern) return nullptr;
    // Two header layouts exist. One has a 32-bit version and a 32-bit count; the other has two
    // 16-bit fields, read here as one word. With version 0 in the upper half the word equals the
    // count, so 0x00000002 means two subtables.
    uint32_t version = kern->readU32(err, 0);
    bool apple = version == 0x00010000;
    uint32_t count;
    uint32_t at;
    if (apple) {
        count = kern->readU32(err, 4);
        at = 8;
    } else if (version > 0xFFFF) {
        recordEngineError(err, kKernHeaderVersion);
        return nullptr;
    } else {
        count = version;
        at = 4;
    }
    if (count == 0) return nullptr;
    // A subtable header takes at least six bytes; more cannot be in the table.
    uint64_t fits = kern->length() / 6;
    if (count > fits) count = static_cast<uint32_t>(fits);
    auto* table = static_cast<KernTable*>(engineAllocateZeroed(allocator, sizeof(KernTable)));
    if (!table) {
        recordEngineError(err, kKernTableMemory);
        return nullptr;
    }
    table->allocator = allocator;
    table->reader = kern;
    // Zeroed, because data == 0 marks a subtable the lookup passes over. Entries the loop does not
    // reach stay that way.
    table->subtables = count ? static_cast<KernSubtable*>(engineAllocateZeroed(allocator, count * sizeof(KernSubtable)))
                             : nullptr;
    if (count && !table->subtables) {
        recordEngineError(err, kKernSubtableMemory);
        KernTable::destroy(table);
        return nullptr;
    }
    table->count = count;
    bool any = false;
    for (uint32_t i = 0; i < count; ++i) {
        KernSubtable& s = table->subtables[i];
        s.start = at;
        uint32_t coverage = readTableU16(kern, err, at + 4);
        uint32_t length, data;
        bool used;
        if (apple) {
            length = kern->readU32(err, at);
            s.format = static_cast<int32_t>(coverage & 0xFF);
            data = at + 8;
            // Vertical and cross-stream subtables are left out, as are those for a variation tuple
            // other than 0.
            used = !(coverage & 0xC000) && readTableU16(kern, err, at + 6) == 0;
        } else {
            length = readTableU16(kern, err, at + 2);
            s.format = static_cast<int32_t>(coverage >> 8);
            data = at + 6;
            // Of the low three bits only the horizontal one may be set; minimum values and
            // cross-stream kerning are left out. Coverage 0x0201 is thus accepted as format 2,
            // while 0x0003 is refused.
            used = (coverage & 7) == 1;
        }
        if (used && s.format == 0) {
            s.data = data;
            // Becomes -1 for an empty list, so that the binary search does not start.
            s.lastPair = static_cast<int32_t>(readTableU16(kern, err, data)) - 1;
        } else if (used && s.format == 2) {
            s.data = data;
        }
        any |= s.data != 0;
        // A length of zero would make every further round read this same subtable again.
        if (length == 0 || *err) break;
        at += length;
    }
    if (!any) {
        KernTable::destroy(table);
        return nullptr;
    }
    return table;
}

void KernTable::destroy(KernTable* table) {
    if (!table) return;
    engineFree(table->allocator, table->subtables);
    engineFree(table->allocator, table);
}

// Adds up the values of all usable subtables, since a pair may occur in several. The y result
// remains 0, as only horizontal kerning is kept.
void KernTable::pairAdjustment(const KernTable* table, int32_t* err, uint32_t left, uint32_t right, int32_t* x,
                               int32_t* y) {
    *x = 0;
    *y = 0;
    if (!table) return;
    FontTableReader* r = table->reader;
    // Built like the two glyph codes stored in a pair, so one 32-bit read compares both. Left 36
    // and right 57 give 0x00240039.
    uint32_t key = left << 16 | (right & 0xFFFF);
    for (uint32_t i = 0; i < table->count; ++i) {
        const KernSubtable& s = table->subtables[i];
        if (!s.data) continue;
        if (s.format == 0) {
            int32_t lo = 0, hi = s.lastPair;
            while (lo <= hi) {
                int32_t mid = lo + (hi - lo) / 2;
                // The pairs begin after the 8 bytes of count and search fields and take 6 bytes
                // each: left, right, value. The search relies on their ascending order.
                uint32_t pair = s.data + 8 + 6 * static_cast<uint32_t>(mid);
                uint32_t k = r->readU32(err, pair);
                if (*err) return;
                if (k == key) {
                    *x += readTableS16(r, err, pair + 4);
                    break;
                }
                if (k < key)
                    lo = mid + 1;
                else
                    hi = mid - 1;
            }
        } else {
            // The class table offsets count from the subtable's start, not from its data, which is
            // why both are kept.
            uint32_t leftTable = s.start + readTableU16(r, err, s.data + 2);
            uint32_t rightTable = s.start + readTableU16(r, err, s.data + 4);
            uint32_t leftFirst = readTableU16(r, err, leftTable), leftCount = readTableU16(r, err, leftTable + 2);
            uint32_t rightFirst = readTableU16(r, err, rightTable), rightCount = readTableU16(r, err, rightTable + 2);
            if (left < leftFirst || left >= leftFirst + leftCount || right < rightFirst ||
                right >= rightFirst + rightCount)
                continue;
            // The stored classes are byte offsets already: the left one leads to a row of the
            // value array, the right one to a column in it. Left 40 and right 6 put the value at
            // s.start + 46, with no multiplication needed.
            uint32_t leftClass = readTableU16(r, err, leftTable + 4 + 2 * (left - leftFirst));
            uint32_t rightClass = readTableU16(r, err, rightTable + 4 + 2 * (right - rightFirst));
            *x += readTableS16(r, err, s.start + leftClass + rightClass);
        }
    }
}

}  // namespace tuvo
