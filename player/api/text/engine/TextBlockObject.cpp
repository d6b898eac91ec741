#include "player/api/text/engine/TextBlockObject.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>
#include <vector>

#include "player/api/text/ScriptTextValues.h"
#include "player/core/PlayerMessages.h"
#include "player/core/PlayerTopScope.h"
#include "player/core/PlayerVMCore.h"
#include "player/fontengine/layout/JustifierEngine.h"
#include "player/fontengine/layout/LayoutPasses.h"
#include "player/fontengine/layout/LineBreaker.h"
#include "player/fontengine/layout/LocaleRecord.h"
#include "player/fontengine/layout/TextBlockLayout.h"
#include "player/text/TextEngineFonts.h"
#include "player/text/TextEngineSession.h"
#include "player/api/text/engine/TextLineObject.h"
#include "vm/builtins/ArrayClass.h"
#include "vm/builtins/ArrayObject.h"
#include "vm/core/CatchFrame.h"
#include "vm/core/VMCore.h"
#include "vm/exec/ExecCore.h"
#include "vm/exec/CompiledBlock.h"
#include "vm/exec/DispatchTable.h"
#include "vm/exec/MethodEnv.h"

namespace tuvo {

ScriptValue native_TextBlock__guarded(MethodEnv* env, int32_t argc, ScriptValue* argv);
ScriptValue native_TextBlock__build(MethodEnv* env, int32_t argc, ScriptValue* argv);
ScriptValue native_TextBlock__shape(MethodEnv* env, int32_t argc, ScriptValue* argv);
ScriptValue native_TextBlock__discard(MethodEnv* env, int32_t argc, ScriptValue* argv);
ScriptValue native_TextBlock__recordCount(MethodEnv* env, int32_t argc, ScriptValue* argv);
ScriptValue native_TextBlock__breakLine(MethodEnv* env, int32_t argc, ScriptValue* argv);
ScriptValue native_TextBlock__boundary(MethodEnv* env, int32_t argc, ScriptValue* argv);
ScriptValue native_TextBlock__replayBreak(MethodEnv* env, int32_t argc, ScriptValue* argv);

namespace {

PlayerTopScope* scopeOf(MethodEnv* env) { return static_cast<PlayerTopScope*>(env->toplevel()); }
TextBlockObject* blockOf(ScriptValue* argv) { return static_cast<TextBlockObject*>(valuePointer(argv[0])); }

ArrayObject* arrayOf(ScriptValue v) {
    return isObjectValue(v) ? static_cast<ArrayObject*>(valuePointer(v)) : nullptr;
}

double numberAt(VMCore* core, ArrayObject* a, uint32_t i) { return core->valueToNumber(a->get(i)); }
int32_t intAt(VMCore* core, ArrayObject* a, uint32_t i) { return core->valueToInt32(a->get(i)); }

// One flattened element as the script half hands it over:
// [kind, raw text, begin index, width, height, graphic number, rotation,
//  font names, style, embedded, size, colour with alpha, baseline shift,
//  dominant baseline, alignment baseline, tracking left, tracking right,
//  digit case, digit width, typographic case, break opportunity,
//  ligature level, kerning, locale, CFF hinting (1 horizontalStem, 0 none),
//  rendering mode (0 cff, 1 normal)]
enum ElementField : uint32_t {
    kFieldKind, kFieldText, kFieldBegin, kFieldWidth, kFieldHeight, kFieldGraphic, kFieldRotation,
    kFieldFontNames, kFieldStyle, kFieldEmbedded, kFieldSize, kFieldColor, kFieldShift, kFieldDominant,
    kFieldAlignment, kFieldTrackLeft, kFieldTrackRight, kFieldDigitCase, kFieldDigitWidth, kFieldCase,
    kFieldBreak, kFieldLigature, kFieldKerning, kFieldLocale, kFieldHinting, kFieldRendering, kFieldCount
};

struct FlatContent {
    std::vector<LayoutElement> elements;
    static int32_t count(void* c) { return int32_t(static_cast<FlatContent*>(c)->elements.size()); }
    static void element(void* c, int32_t k, LayoutElement* out) { *out = static_cast<FlatContent*>(c)->elements[size_t(k)]; }
};

// The block's layout, shaped so that lines can be broken; Error 2161
// otherwise.
TextBlockLayout* shapedLayoutOf(PlayerTopScope* scope, TextBlockObject* block) {
    TextBlockLayout* l = block->layout();
    if (!l || !l->run || l->state != 2)
        scope->raiseError(kErrorTextLayoutFailed);
    return l;
}

void raiseBuildError(PlayerTopScope* scope, int32_t err) {
    if (layoutFailureOf(err) == kLayoutInvalidText)
        scope->raiseError(kErrorUnpairedSurrogate);
    raiseEngineError(err, scope);
}

// Tab stops of the block: [alignment code, position, token length] each,
// with the line offset; without stops (or past the last) a start stop at
// the next multiple of 48 pixels from the line offset.
struct TabStops {
    std::vector<TabStop> stops;
    std::vector<std::u16string> tokens;  // the decimal stops' tokens, by stop
    double lineOffset;
    bool zeroWidthPixel;
    // The block's text and the token of the decimal stop last handed out,
    // which the decimal search looks for.
    const std::u16string* text = nullptr;
    const std::u16string* token = nullptr;
    static bool next(void* c, int32_t pen, TabStop* out) {
        auto* t = static_cast<TabStops*>(c);
        int32_t offset = layoutUnitsOf(t->lineOffset);
        for (size_t k = 0; k < t->stops.size(); ++k) {
            const TabStop& s = t->stops[k];
            if (int64_t(s.position) - offset > pen) {
                out->position = s.position - offset;
                out->alignment = s.alignment;
                t->token = s.alignment == kTabDecimal ? &t->tokens[k] : nullptr;
                return true;
            }
        }
        double at = std::floor((pen / 2048.0 + t->lineOffset) / 48.0) * 48.0 + 48.0 - t->lineOffset;
        out->position = layoutUnitsOf(at);
        out->alignment = kTabStart;
        return true;
    }
    static bool zeroWidth(void* c) { return static_cast<TabStops*>(c)->zeroWidthPixel; }
    // The first record of [first, end) where the block's text holds the
    // decimal stop's token; -1 when none does.
    static int32_t findToken(void* c, const GlyphRun* run, uint32_t first, uint32_t end) {
        auto* t = static_cast<TabStops*>(c);
        if (!t->text || !t->token || t->token->empty())
            return -1;
        for (uint32_t i = first; i < end && i < run->count; ++i) {
            size_t at = GlyphRun::position(run, i);
            if (at + t->token->size() <= t->text->size() && t->text->compare(at, t->token->size(), *t->token) == 0)
                return int32_t(i);
        }
        return -1;
    }
};

// Soft hyphens offered to the line breaker inside a word that overflows:
// those with a character of the word before and after them, never one
// right after another offered one. Shaping may fold a soft hyphen (which
// draws nothing) into the cluster before it, so a record is offered when
// its text holds one, and the hyphenated part ends at that soft hyphen.
struct SoftHyphens {
    TextBlockObject* block;
    // The text range of record i: from its position to the next record's.
    static int64_t rangeEnd(const GlyphRun* run, uint32_t i, const std::u16string& text) {
        return i + 1 < run->count ? int64_t(GlyphRun::position(run, i + 1)) : int64_t(text.size());
    }
    // The first soft hyphen in the text of record i at or after from, or -1.
    static int64_t softHyphenOf(const GlyphRun* run, uint32_t i, const std::u16string& text, int64_t from) {
        int64_t end = std::min<int64_t>(rangeEnd(run, i, text), int64_t(text.size()));
        for (int64_t p = std::max<int64_t>(from, GlyphRun::position(run, i)); p < end; ++p)
            if (text[size_t(p)] == 0xAD)
                return p;
        return -1;
    }
    static int32_t offer(void* c, const GlyphRun* run, uint32_t first, uint32_t end, uint32_t* out, int32_t max) {
        const std::u16string& text = static_cast<SoftHyphens*>(c)->block->text();
        if (first >= end || first >= run->count)
            return 0;
        int64_t wordStart = GlyphRun::position(run, first);
        int64_t wordEnd = end < run->count ? int64_t(GlyphRun::position(run, end)) : int64_t(text.size());
        int32_t n = 0;
        int64_t last = -2;
        for (uint32_t i = first; i < end && i < run->count && n < max; ++i) {
            int64_t p = softHyphenOf(run, i, text, std::max(wordStart + 1, last + 2));
            if (p < 0 || p > wordEnd - 2)
                continue;
            out[n++] = i;
            last = p;
        }
        return n;
    }
    static GlyphRun* hyphenate(void* c, const GlyphRun* run, uint32_t first, uint32_t hyphen) {
        TextBlockObject* block = static_cast<SoftHyphens*>(c)->block;
        int64_t wordStart = GlyphRun::position(run, first);
        int64_t p = softHyphenOf(run, hyphen, block->text(), wordStart + 1);
        return p < 0 ? nullptr : block->hyphenatedPart(int32_t(wordStart), int32_t(p));
    }
};

// What the line breaker calls back for one line of a block: its tab stops
// (with lineOffset), the decimal token search and, when the block's text
// holds a soft hyphen, the soft hyphens.
struct LineProviders {
    TabStops tabs;
    SoftHyphens hyphens;
    TabStopProvider tabProvider;
    DecimalTokenProvider decimalProvider;
    HyphenationProvider hyphenProvider;
    bool hyphenation = false;

    LineProviders(VMCore* core, TextBlockObject* block, double lineOffset, ScriptValue stopsValue) {
        tabs.lineOffset = std::isnan(lineOffset) ? 0 : lineOffset;
        tabs.zeroWidthPixel = false;
        tabs.text = &block->text();
        // [alignment code, position, decimal token] for each stop.
        if (ArrayObject* stops = arrayOf(stopsValue))
            for (uint32_t i = 0; i + 2 < stops->length(); i += 3) {
                int32_t code = intAt(core, stops, i);
                static constexpr int32_t kAlignments[] = {kTabStart, kTabCenter, kTabEnd, kTabDecimal};
                tabs.stops.push_back({layoutUnitsOf(numberAt(core, stops, i + 1)), kAlignments[code & 3]});
                ScriptValue token = stops->get(i + 2);
                tabs.tokens.push_back(isNullOrUndefined(token) ? std::u16string() : unitsOfString(token));
            }
        hyphens.block = block;
        tabProvider = {&tabs, TabStops::next, TabStops::zeroWidth};
        decimalProvider = {&tabs, TabStops::findToken};
        hyphenProvider = {&hyphens, SoftHyphens::offer, SoftHyphens::hyphenate};
        hyphenation = block->text().find(char16_t(0xAD)) != std::u16string::npos;
    }
    const HyphenationProvider* hyphenationProvider() const { return hyphenation ? &hyphenProvider : nullptr; }
};

// The baseline table of records [begin, end): the baseline font's, else
// the largest text record's; six baselines relative to baselineZero, then
// the line's top and bottom.
void baselineTable(GlyphRun* run, uint32_t begin, uint32_t end, FontFile* baselineFont, int32_t baselineSize,
                   int32_t baselineZero, LineAxis axis, int32_t out[8], int32_t* err) {
    FontFile* font = baselineFont;
    int32_t size = baselineSize;
    if (!font) {
        size = 0;
        for (uint32_t i = begin; i < end; ++i) {
            if (GlyphRun::kind(run, i) > kGlyphSubstituteSpace)
                continue;
            auto* f = static_cast<FontFile*>(run->glyphs[i].slotB);
            if (f && run->glyphs[i].fontSize > size) {
                font = f;
                size = run->glyphs[i].fontSize;
            }
        }
    }
    std::memset(out, 0, 8 * sizeof(int32_t));
    if (font)
        computeBaselineTable(err, font, size, baselineZero, axis, out);
    bool ideographic = baselineZero < 3;
    out[6] = ideographic ? out[0] : out[4];
    out[7] = ideographic ? out[2] : out[5];
}

}  // namespace

int32_t layoutUnitsOf(double pixels) {
    if (std::isnan(pixels))
        return 0;
    double units = std::floor(pixels * 2048.0 + 0.5);
    if (units >= 2147483647.0)
        return INT32_MAX;
    if (units <= -2147483648.0)
        return INT32_MIN;
    return int32_t(units);
}

void* TextBlockObject::create(void* classObject) {
    auto* c = static_cast<ClassClosure*>(classObject);
    DispatchTable* it = c->instanceTable();
    return ::new (ScriptObject::allocate(gcOf(c), it->traits())) TextBlockObject(it, c->prototype());
}

TextBlockObject::TextBlockObject(DispatchTable* vt, ScriptObject* proto) : ScriptObject(vt, proto) {}

TextBlockObject::~TextBlockObject() {
    discard();
    JustifierEngine::destroy(justifier_);
}

void TextBlockObject::discard() {
    TextBlockLayout::destroy(layout_);
    layout_ = nullptr;
    elements_.clear();
}

void TextBlockObject::build(PlayerTopScope* scope, ScriptValue elementsValue, int32_t bidiLevel,
                            ScriptValue justifierValue) {
    discard();
    VMCore* core = scope->core();
    TextEngineSession* session = TextEngineSession::instance(scope);
    // The justifier engine, made from the clone's settings when the block
    // first lays out with it.
    JustifierEngine::destroy(justifier_);
    justifier_ = nullptr;
    ArrayObject* j = arrayOf(justifierValue);
    int32_t err = 0;
    if (j) {
        const LocaleRecord* locale = findLocaleRecord("en", 2);
        if (intAt(core, j, 0) == 0) {
            justifier_ = JustifierEngine::createSpace(defaultEngineAllocator(), &err, locale);
            raiseEngineError(err, scope);
            justifier_->setWordSpacing(1, layoutUnitsOf(numberAt(core, j, 3)), layoutUnitsOf(numberAt(core, j, 4)),
                                       layoutUnitsOf(numberAt(core, j, 5)));
            if (intAt(core, j, 2))
                justifier_->setLetterSpacing(0, 0, 2048);
        } else {
            justifier_ = JustifierEngine::createEastAsian(defaultEngineAllocator(), &err, locale);
            raiseEngineError(err, scope);
            justifier_->setStyle(uint8_t(intAt(core, j, 2)));
            justifier_->setClass24Deferral(intAt(core, j, 3) ? 0 : 1);
        }
        justifier_->setLineJustification(intAt(core, j, 1));
    }
    layout_ = TextBlockLayout::create(defaultEngineAllocator(), &err);
    raiseEngineError(err, scope);
    // The content's raw text first: every element's range lies in it.
    ArrayObject* list = arrayOf(elementsValue);
    uint32_t n = list ? list->length() : 0;
    text_.clear();
    graphicBoxes_.clear();
    FlatContent content;
    content.elements.reserve(n);
    for (uint32_t k = 0; k < n; ++k) {
        ArrayObject* a = arrayOf(list->get(k));
        if (!a || a->length() < kFieldCount)
            continue;
        LayoutElement e = {};
        e.kind = intAt(core, a, kFieldKind);
        e.format.rotation = uint32_t(intAt(core, a, kFieldRotation));
        if (e.kind == kLayoutText || e.kind == kLayoutGraphic) {
            std::u16string raw = unitsOfString(a->get(kFieldText));
            e.start = int32_t(text_.size());
            text_ += raw;
            e.end = int32_t(text_.size());
            e.width = layoutUnitsOf(numberAt(core, a, kFieldWidth));
            e.height = layoutUnitsOf(numberAt(core, a, kFieldHeight));
            e.graphicId = uint32_t(intAt(core, a, kFieldGraphic));
            if (e.kind == kLayoutGraphic && e.graphicId > 0) {
                if (graphicBoxes_.size() < e.graphicId)
                    graphicBoxes_.resize(e.graphicId);
                graphicBoxes_[e.graphicId - 1] = {e.width, e.height};
            }
            LayoutFormat& f = e.format;
            int32_t style = intAt(core, a, kFieldStyle);
            f.font = resolveEngineFont(scope, unitsOfString(a->get(kFieldFontNames)), style,
                                       core->valueToBoolean(a->get(kFieldEmbedded)) ? FontLookupKind::Embedded
                                                                                    : FontLookupKind::Device);
            double size = numberAt(core, a, kFieldSize);
            if (size == 0)
                size = 12;
            f.size = layoutUnitsOf(size);
            f.color = uint32_t(core->valueToNumber(a->get(kFieldColor)));
            f.baselineShift = layoutUnitsOf(-numberAt(core, a, kFieldShift));
            f.dominantBaseline = uint8_t(intAt(core, a, kFieldDominant));
            f.alignmentBaseline = uint8_t(intAt(core, a, kFieldAlignment));
            f.trackingLeft = layoutUnitsOf(numberAt(core, a, kFieldTrackLeft) / size);
            f.trackingRight = layoutUnitsOf(numberAt(core, a, kFieldTrackRight) / size);
            f.digitCase = uint32_t(intAt(core, a, kFieldDigitCase));
            f.digitWidth = uint32_t(intAt(core, a, kFieldDigitWidth));
            int32_t typographic = intAt(core, a, kFieldCase);
            // Title, caps and small caps stay in the records; upper, lower
            // case and caps with small caps change the letters.
            f.typographicCase = typographic >= 1 && typographic <= 3 ? uint32_t(typographic) : 0;
            f.caseTransform = typographic == 4 ? 1 : typographic == 5 ? 2 : typographic == 6 ? 3 : 0;
            f.breakValue = uint32_t(intAt(core, a, kFieldBreak));
            f.ligatureLevel = uint32_t(intAt(core, a, kFieldLigature));
            f.kerning = uint32_t(intAt(core, a, kFieldKerning));
            std::string locale = utf8Of(unitsOfString(a->get(kFieldLocale)));
            f.locale = findLocaleRecord(locale.empty() ? "en" : locale.c_str(), locale.empty() ? 2 : locale.size());
            f.bold = style & 1;
            f.italic = (style >> 1) & 1;
            f.cffHinting = intAt(core, a, kFieldHinting);
            f.renderingMode = intAt(core, a, kFieldRendering);
        }
        content.elements.push_back(e);
    }
    for (LayoutElement& e : content.elements)
        e.text = reinterpret_cast<const uint16_t*>(text_.data());
    elements_ = content.elements;
    bidiLevel_ = bidiLevel;
    scope_ = scope;
    (void)session;
    LayoutContent table = {&content, FlatContent::count, FlatContent::element};
    err = layout_->build(&table, bidiLevel, kKeepSymbolFonts);
    if (err) {
        discard();
        raiseBuildError(scope, err);
    }
}

void TextBlockObject::shape(PlayerTopScope* scope, bool vertical, bool nonLinearScaling) {
    if (!layout_)
        scope->raiseError(kErrorTextLayoutFailed);
    vertical_ = vertical;
    nonLinearScaling_ = nonLinearScaling;
    TextEngineSession* session = TextEngineSession::instance(scope);
    LayoutShaping shaping = {justifier_, session->fontCache, nonLinearScaling ? 0x24000 : 0, vertical ? 1u : 0u,
                             0};
    raiseEngineError(layout_->shape(&shaping), scope);
}

GlyphRun* TextBlockObject::hyphenatedPart(int32_t first, int32_t softHyphen) {
    if (first < 0 || softHyphen <= first || size_t(softHyphen) >= text_.size() || !scope_)
        return nullptr;
    // The text with a hyphen where the soft hyphen stood: the part's text
    // positions stay those of the block.
    std::u16string text = text_;
    text[size_t(softHyphen)] = u'-';
    FlatContent part;
    for (const LayoutElement& e : elements_) {
        if (e.kind != kLayoutText) {
            bool inside = e.kind == kLayoutGraphic ? e.start < softHyphen + 1 && e.end > first : false;
            if (inside)
                return nullptr;
            continue;
        }
        int32_t start = std::max(e.start, first), end = std::min(e.end, softHyphen + 1);
        if (start >= end)
            continue;
        LayoutElement clipped = e;
        clipped.text = reinterpret_cast<const uint16_t*>(text.data());
        clipped.start = start;
        clipped.end = end;
        part.elements.push_back(clipped);
    }
    if (part.elements.empty())
        return nullptr;
    int32_t err = 0;
    TextBlockLayout* layout = TextBlockLayout::create(defaultEngineAllocator(), &err);
    if (!layout)
        return nullptr;
    LayoutContent table = {&part, FlatContent::count, FlatContent::element};
    TextEngineSession* session = TextEngineSession::instance(scope_);
    LayoutShaping shaping = {justifier_, session->fontCache, nonLinearScaling_ ? 0x24000 : 0, vertical_ ? 1u : 0u,
                             0};
    GlyphRun* run = nullptr;
    if (layout->build(&table, bidiLevel_, kKeepSymbolFonts) == 0 && layout->shape(&shaping) == 0) {
        run = layout->run;
        layout->run = nullptr;
    }
    TextBlockLayout::destroy(layout);
    return run;
}

void* TextBlockClass::createClass(void* classTable) {
    auto* t = static_cast<DispatchTable*>(classTable);
    return ::new (ScriptObject::allocate(gcOf(t), t->traits())) TextBlockClass(t);
}

TextBlockClass::TextBlockClass(DispatchTable* vt) : ClassClosure(vt, &TextBlockObject::create) { createPrototype(); }

void nativeClass_TextBlockClass(NativeClassEntry& e) {
    e.createClass = reinterpret_cast<uintptr_t>(&TextBlockClass::createClass);
    e.classSize = e.classSlotOffset = uint16_t(sizeof(TextBlockClass));
    e.instanceSize = e.instanceSlotOffset = uint16_t(sizeof(TextBlockObject));
}

// Runs the script half's line creation under the gate and a catch frame: a
// script error inside is reported as uncaught and the result is null.
ScriptValue native_TextBlock__guarded(MethodEnv* env, int32_t, ScriptValue* argv) {
    if (!isObjectValue(argv[1]))
        return kNullObject;
    VMCore* core = env->core();
    TextEngineGateScope gate;
    CatchFrame frame(core);
    try {
        ScriptValue args[1] = {kUndefinedValue};
        return static_cast<ScriptObject*>(valuePointer(argv[1]))->call(0, args);
    } catch (ScriptThrow& thrown) {
        frame.beginCatch(thrown);
        if (PlayerVMCore* player = scopeOf(env)->playerCore())
            player->reportScriptError(frame.exception());
    }
    return kNullObject;
}

ScriptValue native_TextBlock__build(MethodEnv* env, int32_t, ScriptValue* argv) {
    blockOf(argv)->build(scopeOf(env), argv[1], env->core()->valueToInt32(argv[2]), argv[3]);
    return kUndefinedValue;
}

ScriptValue native_TextBlock__shape(MethodEnv* env, int32_t, ScriptValue* argv) {
    blockOf(argv)->shape(scopeOf(env), env->core()->valueToBoolean(argv[1]), env->core()->valueToBoolean(argv[2]));
    return kUndefinedValue;
}

ScriptValue native_TextBlock__discard(MethodEnv*, int32_t, ScriptValue* argv) {
    blockOf(argv)->discard();
    return kUndefinedValue;
}

ScriptValue native_TextBlock__recordCount(MethodEnv*, int32_t, ScriptValue* argv) {
    TextBlockLayout* l = blockOf(argv)->layout();
    return intToValue(l && l->run ? int32_t(l->end) : 0);
}

// (line, start record, width, line offset, fitSomething, tab stops,
// rotation, baselineZero, baseline font names, style, embedded, size):
// [end record, text begin, text trailing start, text end, emergency,
// replay], or null when nothing fits. The line gets its program and measures.
ScriptValue native_TextBlock__breakLine(MethodEnv* env, int32_t, ScriptValue* argv) {
    PlayerTopScope* scope = scopeOf(env);
    VMCore* core = env->core();
    TextBlockObject* block = blockOf(argv);
    TextBlockLayout* l = shapedLayoutOf(scope, block);
    GlyphRun* run = l->run;
    raiseEngineError(run->err, scope);
    auto* line = static_cast<TextLineObject*>(valuePointer(argv[1]));
    uint32_t begin = uint32_t(core->valueToInt32(argv[2]));
    int32_t width = layoutUnitsOf(core->valueToNumber(argv[3]));
    bool fit = core->valueToBoolean(argv[5]);
    LineProviders providers(core, block, core->valueToNumber(argv[4]), argv[6]);
    int32_t rotation = core->valueToInt32(argv[7]);
    int32_t baselineZero = core->valueToInt32(argv[8]);
    LineAxis axis = rotation == 1 || rotation == 3 ? LineAxis::Vertical : LineAxis::Horizontal;
    LineBreakResult r = {};
    l->end = breakLine(run, begin, l->end, width, fit ? 1u : 0u, block->justifier(), &providers.tabProvider,
                       &providers.decimalProvider, providers.hyphenationProvider(), &r);
    raiseEngineError(run->err, scope);
    if (r.lineEnd == begin)
        return kNullObject;
    FontFile* baselineFont = nullptr;
    int32_t baselineSize = 0;
    if (!isNullOrUndefined(argv[9])) {
        baselineFont = resolveEngineFont(scope, unitsOfString(argv[9]), core->valueToInt32(argv[10]),
                                         core->valueToBoolean(argv[11]) ? FontLookupKind::Embedded
                                                                         : FontLookupKind::Device);
        baselineSize = layoutUnitsOf(core->valueToNumber(argv[12]));
    }
    int32_t table[8];
    int32_t err = 0;
    baselineTable(run, begin, r.lineEnd, baselineFont, baselineSize, baselineZero, axis, table, &err);
    raiseEngineError(err, scope);
    applyBaselines(run, begin, r.lineEnd, table);
    raiseEngineError(run->err, scope);
    line->setUp(scope, run, begin, r, table, rotation, block->graphicBoxes());
    uint32_t junction = run->clusters[r.lineEnd].word1;
    bool emergency = ((junction & kJunctionBreakMask) >> kJunctionBreakShift) == 1;
    ScriptValue values[6] = {intToValue(int32_t(r.lineEnd)), intToValue(int32_t(GlyphRun::position(run, begin))),
                             intToValue(int32_t(GlyphRun::position(run, r.trailingStart))),
                             intToValue(int32_t(GlyphRun::position(run, r.lineEnd))), boolToValue(emergency),
                             boolToValue(r.replay != 0)};
    return objectToValue(newArray(scope, values, 6));
}

// (start record, width, fitSomething, line offset, tab stops): breaks an
// earlier line again, only for what the break leaves in the run (a kept
// soft-hyphen substitution), so that lines made out of order see the run
// their predecessors left.
ScriptValue native_TextBlock__replayBreak(MethodEnv* env, int32_t, ScriptValue* argv) {
    PlayerTopScope* scope = scopeOf(env);
    VMCore* core = env->core();
    TextBlockObject* block = blockOf(argv);
    TextBlockLayout* l = shapedLayoutOf(scope, block);
    uint32_t begin = uint32_t(core->valueToInt32(argv[1]));
    int32_t width = layoutUnitsOf(core->valueToNumber(argv[2]));
    bool fit = core->valueToBoolean(argv[3]);
    LineProviders providers(core, block, core->valueToNumber(argv[4]), argv[5]);
    LineBreakResult scratch = {};
    if (begin < l->end)
        l->end = breakLine(l->run, begin, l->end, width, fit ? 1u : 0u, block->justifier(), &providers.tabProvider,
                           &providers.decimalProvider, providers.hyphenationProvider(), &scratch);
    raiseEngineError(l->run->err, scope);
    return kUndefinedValue;
}

// (index, word flag, next flag): the next or previous cluster (word) start.
ScriptValue native_TextBlock__boundary(MethodEnv* env, int32_t, ScriptValue* argv) {
    TextBlockLayout* l = blockOf(argv)->layout();
    if (!l || !l->run)
        return intToValue(-1);
    int32_t i = env->core()->valueToInt32(argv[1]);
    bool word = env->core()->valueToBoolean(argv[2]);
    bool next = env->core()->valueToBoolean(argv[3]);
    return intToValue(next ? GlyphRun::nextBoundary(l->run, i, word) : GlyphRun::previousBoundary(l->run, i, word));
}

}  // namespace tuvo
