/*
 * Turns a text block's elements into one glyph run, has that run analysed and shaped, and cuts it
 * into encoded lines. The calls go build, shape, nextLine, and state records how far the block has
 * come: build leaves 1, shape leaves 2, and nextLine refuses to work in another state. The three
 * share run, end and nextStart; shaping and line breaking can change the number of records, so the
 * end they return replaces the stored one. Errors gather in the run's error word, which each step
 * tests before going on.
 */
#include "player/fontengine/layout/TextBlockLayout.h"

#include <cstring>

#include "player/fontengine/UnicodeProperties.h"
#include "player/fontengine/layout/LayoutPasses.h"
#include "player/fontengine/layout/TextShaper.h"

namespace tuvo {
namespace {

constexpr int32_t kBlockLayoutMemory = engineErrorCode(1, kBlockLayoutErrorModule, kEngineOutOfMemory);
constexpr int32_t kBlockLayoutBadContent = engineErrorCode(2, kBlockLayoutErrorModule, kEngineBadArgument);
constexpr int32_t kBlockLayoutOutOfOrder = engineErrorCode(3, kBlockLayoutErrorModule, kEngineBadArgument);
// Groups nest at most this deep.
constexpr int32_t kMaxGroupDepth = 16;
// 24576 layout units, which is 12 pixels; stands in when a format's size is 0.
constexpr int32_t kDefaultSize = 12 * 2048;

// Called for the records of one text or graphic element. A graphic keeps its box in slotA, so
// locale and font go into the slots of text records alone.
void formatRecords(GlyphRun* run, uint32_t first, uint32_t end, const LayoutFormat& f) {
    for (uint32_t i = first; i < end && !run->err; ++i) {
        GlyphRecord& g = run->glyphs[i];
        if (GlyphRun::kind(run, i) <= kGlyphSubstituteSpace) {
            g.slotA = const_cast<LocaleRecord*>(f.locale);
            g.slotB = f.font;
        }
        g.fontSize = f.size ? f.size : kDefaultSize;
        std::memcpy(g.attributes + kAttributeColor, &f.color, sizeof f.color);
        std::memcpy(g.attributes + kAttributeBold, &f.bold, sizeof f.bold);
        std::memcpy(g.attributes + kAttributeItalic, &f.italic, sizeof f.italic);
        std::memcpy(g.attributes + kAttributeHinting, &f.cffHinting, sizeof f.cffHinting);
        std::memcpy(g.attributes + kAttributeRendering, &f.renderingMode, sizeof f.renderingMode);
        // Three bits are kept, enough for 0 to 3 quarter turns and for 4, the automatic value that
        // shape has resolved later.
        g.flags = (g.flags & ~kGlyphRotationMask) | ((f.rotation & 7) << kGlyphRotationShift);
        g.flags2 = (g.flags2 & ~(kGlyphCaseMask | (3u << kGlyphDigitCaseShift) | (3u << kGlyphDigitWidthShift))) |
                   ((f.typographicCase & 7) << kGlyphCaseShift) | ((f.digitCase & 3) << kGlyphDigitCaseShift) |
                   ((f.digitWidth & 3) << kGlyphDigitWidthShift);
        const GlyphAdjustments* a = g.adjustments;
        // Asks for a writable adjustment block only when a value differs, so records with matching
        // baselines keep the block they have. The sign flips: a shift of 2048 upward is stored as
        // -2048.
        if (a->baselineShift != -f.baselineShift || a->dominantBaseline != f.dominantBaseline ||
            a->alignmentBaseline != f.alignmentBaseline) {
            GlyphAdjustments* w = GlyphRun::writableAdjustments(run, i);
            if (!w) return;
            w->baselineShift = -f.baselineShift;
            w->dominantBaseline = f.dominantBaseline;
            w->alignmentBaseline = f.alignmentBaseline;
        }
        GlyphRun::setTracking(run, i, f.trackingLeft, f.trackingRight);
    }
}

// The junction before an element's first record carries the element's
// break setting, ligature level and kerning.
void setJunction(GlyphRun* run, uint32_t at, const LayoutFormat& f) {
    uint32_t& word = run->clusters[at].word1;
    word = (word & ~(kJunctionLigatureMask | kJunctionKerningMask)) | (f.ligatureLevel & kJunctionLigatureMask) |
           ((f.kerning & 3) << kJunctionKerningShift);
    // A break value of 0 leaves the junction's break bits as they are, so the break rules can
    // decide there.
    if (f.breakValue) word = (word & ~kJunctionBreakMask) | ((f.breakValue & 3) << kJunctionBreakShift);
}

// The box holds left, right, bottom and top as 0, width, 0, -height; shapeRun later takes right
// minus left as the advance. If the box can't be allocated, the new record is removed again, so no
// graphic stays behind without one.
bool appendGraphic(GlyphRun* run, const LayoutElement& e) {
    int32_t i = GlyphRun::appendRecord(run, e.graphicId, kGlyphGraphic, static_cast<uint32_t>(e.start));
    if (i < 0) return false;
    auto* box = static_cast<int32_t*>(engineAllocate(run->allocator, 4 * sizeof(int32_t)));
    if (!box) {
        GlyphRun::removeGlyph(run, static_cast<uint32_t>(i));
        recordEngineError(&run->err, kBlockLayoutMemory);
        return false;
    }
    box[0] = 0;
    box[1] = e.width;
    box[2] = 0;
    box[3] = -e.height;
    run->glyphs[i].slotA = box;
    // The cluster entry one past the last record closes the run; here it takes the element's end
    // position in the text.
    run->clusters[run->count].word0 = static_cast<uint32_t>(e.end) & kClusterPositionMask;
    return true;
}

}  // namespace

LayoutFailure layoutFailureOf(int32_t err) {
    if (err == 0) return kLayoutOk;
    // The low byte of an error code is its reason, so running out of memory is recognised
    // whichever module reported it.
    if ((err & 0xFF) == kEngineOutOfMemory) return kLayoutOutOfMemory;
    if (err == kGlyphRunMalformedText) return kLayoutInvalidText;
    return kLayoutFailed;
}

TextBlockLayout* TextBlockLayout::create(const EngineAllocator* allocator, int32_t* err) {
    auto* l = static_cast<TextBlockLayout*>(engineAllocateZeroed(allocator, sizeof(TextBlockLayout)));
    if (!l) {
        recordEngineError(err, kBlockLayoutMemory);
        return nullptr;
    }
    l->allocator = allocator;
    return l;
}

void TextBlockLayout::destroy(TextBlockLayout* layout) {
    if (!layout) return;
    GlyphRun::destroy(layout->run);
    engineFree(layout->allocator, layout);
}

// The old run stays allocated; build destroys it when it finds state 0.
void TextBlockLayout::invalidate() {
    state = 0;
    nextStart = 0;
}

int32_t TextBlockLayout::build(const LayoutContent* content, int32_t bidi, SymbolFontRemap symbols) {
    // A run that is already built is kept, and the call just reports its error word.
    if (state >= 1 && run) return run->err;
    GlyphRun::destroy(run);
    int32_t err = 0;
    run = GlyphRun::create(allocator, &err, bidi);
    if (!run) return err;
    state = 0;
    end = nextStart = 0;
    uint32_t groups[kMaxGroupDepth];
    int32_t depth = 0;
    int32_t count = content && content->count ? content->count(content->context) : 0;
    for (int32_t k = 0; k < count && !run->err; ++k) {
        // Cleared for each element, so a field the callback doesn't fill reads as 0 and not as the
        // previous element's value.
        LayoutElement e = {};
        content->element(content->context, k, &e);
        uint32_t first = run->count;
        switch (e.kind) {
        case kLayoutText:
            if (!e.text || e.start < 0 || e.end < e.start) {
                recordEngineError(&run->err, kBlockLayoutBadContent);
                break;
            }
            GlyphRun::appendText(run, e.text, e.start, e.end, nextCodePointUtf16, e.start);
            // An empty range adds no records, so there is nothing to format and no first junction
            // to set.
            if (run->err || run->count == first) break;
            if (e.format.caseTransform)
                applyCaseTransform(run, first, run->count, e.format.caseTransform);
            // The count is read again here because the case transform may have changed the number
            // of records.
            formatRecords(run, first, run->count, e.format);
            setJunction(run, first, e.format);
            break;
        case kLayoutGraphic:
            if (!appendGraphic(run, e)) break;
            formatRecords(run, first, run->count, e.format);
            setJunction(run, first, e.format);
            break;
        case kLayoutGroupBegin:
            if (depth == kMaxGroupDepth) {
                recordEngineError(&run->err, kBlockLayoutBadContent);
                break;
            }
            groups[depth++] = first;
            break;
        case kLayoutGroupEnd: {
            if (depth == 0) {
                recordEngineError(&run->err, kBlockLayoutBadContent);
                break;
            }
            // Groups close innermost first. An outer group starts at or before an inner one, so
            // its saved start stays valid after the inner records are gathered. The group's own
            // record then sits at start.
            uint32_t start = groups[--depth];
            if (start == run->count) break;  // an empty group leaves nothing
            if (!GlyphRun::makeGroup(run, start, run->count)) break;
            GlyphRecord& g = run->glyphs[start];
            // The rotation comes from the end element; the one on the begin element is not read.
            g.flags = (g.flags & ~kGlyphRotationMask) | ((e.format.rotation & 7) << kGlyphRotationShift);
            break;
        }
        default:
            recordEngineError(&run->err, kBlockLayoutBadContent);
            break;
        }
    }
    if (depth != 0) recordEngineError(&run->err, kBlockLayoutBadContent);
    if (symbols == kRemapSymbolFonts) remapSymbolFonts(run, 0, run->count);
    // Analysis waits for the complete run because direction, clusters and word boundaries depend
    // on neighbours across element borders.
    analyzeText(run, 0, run->count);
    // On failure state stays 0, so the next build discards this run and starts over.
    if (run->err) return run->err;
    end = run->count;
    state = 1;
    return 0;
}

int32_t TextBlockLayout::shape(const LayoutShaping* shaping) {
    if (!run || state == 0) {
        int32_t err = 0;
        recordEngineError(run ? &run->err : &err, kBlockLayoutOutOfOrder);
        return run ? run->err : err;
    }
    if (state == 2 || run->err) return run->err;
    // Breaks and rotation must be settled before shapeRun: it tests the break bits when merging
    // control characters and picks vertical forms and advances by rotation.
    assignBreakOpportunities(run, 0, end, shaping->engine);
    resolveRotation(run, 0, end, shaping->wideRotation, shaping->otherRotation);
    end = shapeRun(run, 0, end, shaping->cache, shaping->deviceMetrics);
    if (run->err) return run->err;
    state = 2;
    return 0;
}

LineGlyphProgram* TextBlockLayout::nextLine(const LayoutLineRequest* request, LineBreakResult* result, int32_t* err) {
    *err = 0;
    if (!run || state != 2) {
        recordEngineError(run ? &run->err : err, kBlockLayoutOutOfOrder);
        if (run) *err = run->err;
        return nullptr;
    }
    if (run->err) {
        *err = run->err;
        return nullptr;
    }
    LineBreakResult r;
    end = breakLine(run, nextStart, end, request->width, request->flags, request->engine, request->tabs,
                    request->decimals, request->hyphenation, &r);
    // A line that ends where it started means no text is left; null is then returned with the
    // error word at 0.
    if (run->err || r.lineEnd == nextStart) {
        *err = run->err;
        return nullptr;
    }
    // The line's baselines come from its first text record's font and size.
    for (uint32_t i = nextStart; i < r.lineEnd; ++i) {
        auto* font = static_cast<FontFile*>(run->glyphs[i].slotB);
        if (GlyphRun::kind(run, i) > kGlyphSubstituteSpace || !font) continue;
        int32_t table[6];
        computeBaselineTable(&run->err, font, run->glyphs[i].fontSize, run->glyphs[i].adjustments->dominantBaseline,
                             request->vertical ? LineAxis::Vertical : LineAxis::Horizontal, table);
        // One text record decides for the whole line, so the loop stops here. A line without text
        // records gets no baseline table.
        applyBaselines(run, nextStart, r.lineEnd, table);
        break;
    }
    LineGlyphProgram* program = run->err ? nullptr : encodeLineGlyphs(run, nextStart, r.trailingStart, r.lineEnd, 0);
    if (!program) {
        if (!run->err) recordEngineError(&run->err, kBlockLayoutMemory);
        *err = run->err;
        return nullptr;
    }
    // Moves on only after the line has been encoded.
    nextStart = r.lineEnd;
    if (result) *result = r;
    return program;
}

}  // namespace tuvo
