/*
 * Takes content that script has flattened into arrays, lays it out in the font engine as one glyph
 * run, and cuts that run into lines on request. The calls have an order: build makes the run,
 * shape works on it, and breakLine then takes a start record and returns the record where its line
 * ends, which is where a following line can begin. The layout, the raw text and the justifier stay
 * in the block between these calls, and breakLine writes the run's end back to the layout. Engine
 * failures are turned into script errors after the step that caused them.
 */
#include "player/text/engine/TextBlockObject.h"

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
#include "player/text/engine/TextEngineFonts.h"
#include "player/text/engine/TextEngineSession.h"
#include "player/text/engine/TextLineObject.h"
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

namespace {

PlayerTopScope* scopeOf(MethodEnv* env) { return static_cast<PlayerTopScope*>(env->toplevel()); }
// argv[0] is the receiver. The cast checks nothing, so natives that call this have to be bound to
// TextBlock instances.
TextBlockObject* blockOf(ScriptValue* argv) { return static_cast<TextBlockObject*>(valuePointer(argv[0])); }

// Null stands for an absent argument: no justifier, no elements or no tab stops. Any object is
// taken to be an array without a check, so the script half has to pass an Array or null.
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
//  ligature level, kerning, locale]
enum ElementField : uint32_t {
    // The order is a contract with the script half, which fills the array by position. kFieldCount
    // has to stay last: it is then the number of fields, 24, and build skips shorter arrays.
    kFieldKind, kFieldText, kFieldBegin, kFieldWidth, kFieldHeight, kFieldGraphic, kFieldRotation,
    kFieldFontNames, kFieldStyle, kFieldEmbedded, kFieldSize, kFieldColor, kFieldShift, kFieldDominant,
    kFieldAlignment, kFieldTrackLeft, kFieldTrackRight, kFieldDigitCase, kFieldDigitWidth, kFieldCase,
    kFieldBreak, kFieldLigature, kFieldKerning, kFieldLocale, kFieldCount
};

// Lets the engine pull elements by index through plain function pointers, with the FlatContent as
// context. It lives on build's stack, so the table made from it serves only while layout_->build
// runs.
struct FlatContent {
    std::vector<LayoutElement> elements;
    static int32_t count(void* c) { return int32_t(static_cast<FlatContent*>(c)->elements.size()); }
    static void element(void* c, int32_t k, LayoutElement* out) { *out = static_cast<FlatContent*>(c)->elements[size_t(k)]; }
};

void raiseBuildError(PlayerTopScope* scope, int32_t err) {
    // Text the layout rejects as invalid gets an error of its own; other codes go through the
    // common engine mapping.
    if (layoutFailureOf(err) == kLayoutInvalidText)
        scope->raiseError(kErrorUnpairedSurrogate);
    raiseEngineError(err, scope);
}

// Tab stops of the block: [alignment code, position, token length] each,
// with the line offset; without stops (or past the last) a start stop at
// the next multiple of 48 pixels from the line offset.
struct TabStops {
    // Searched in the order given, and the first stop beyond the pen wins, so positions should
    // ascend.
    std::vector<TabStop> stops;
    double lineOffset;
    bool zeroWidthPixel;
    static bool next(void* c, int32_t pen, TabStop* out) {
        auto* t = static_cast<TabStops*>(c);
        // Stops are measured from the block's edge but the pen from the line's start, so the line
        // offset is taken off. With an offset of 20 pixels, a stop at 100 lies 80 pixels into the
        // line, 163840 units. The comparison is strict: a pen exactly on a stop moves on to the
        // next.
        int32_t offset = layoutUnitsOf(t->lineOffset);
        for (const TabStop& s : t->stops) {
            if (int64_t(s.position) - offset > pen) {
                out->position = s.position - offset;
                out->alignment = s.alignment;
                return true;
            }
        }
        // Rounds down to a multiple of 48 from the block's edge and adds 48, so the result lies
        // beyond the pen. With the pen at 50 pixels and an offset of 10, 60 rounds down to 48, the
        // stop is at 96, and the line sees 86.
        double at = std::floor((pen / 2048.0 + t->lineOffset) / 48.0) * 48.0 + 48.0 - t->lineOffset;
        out->position = layoutUnitsOf(at);
        out->alignment = kTabStart;
        return true;
    }
    static bool zeroWidth(void* c) { return static_cast<TabStops*>(c)->zeroWidthPixel; }
};

// The baseline table of records [begin, end): the baseline font's, else
// the largest text record's; six baselines relative to baselineZero, then
// the line's top and bottom.
void baselineTable(GlyphRun* run, uint32_t begin, uint32_t end, FontFile* baselineFont, int32_t baselineSize,
                   int32_t baselineZero, bool vertical, int32_t out[8], int32_t* err) {
    FontFile* font = baselineFont;
    int32_t size = baselineSize;
    // Without a baseline font the records decide. Only kinds up to kGlyphSubstituteSpace have
    // slotB read as a font, and the strict size test means the first of several equally large
    // records wins.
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
    // Cleared first because a range without any font, such as one of graphics alone, skips the
    // computation; its baselines, top and bottom are then all 0.
    std::memset(out, 0, 8 * sizeof(int32_t));
    if (font)
        computeBaselineTable(err, font, size, baselineZero, vertical, out);
    // baselineZero also picks the pair that bounds the line: entries 0 and 2 for values below 3,
    // otherwise entries 4 and 5.
    bool ideographic = baselineZero < 3;
    out[6] = ideographic ? out[0] : out[4];
    out[7] = ideographic ? out[2] : out[5];
}

}  // namespace

int32_t layoutUnitsOf(double pixels) {
    // NaN needs its own test because it compares false with both limits below and would reach the
    // cast, which is undefined for it.
    if (std::isnan(pixels))
        return 0;
    // Adding a half before floor rounds halves upward: 1.5 pixels are 3072 units, and minus half a
    // unit becomes 0. The limits are tested before the cast, since converting a double outside
    // int32 is undefined.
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
    // The object is constructed in place in memory from the class's own collector, with the traits
    // of its instance table.
    return ::new (ScriptObject::allocate(gcOf(c), it->traits())) TextBlockObject(it, c->prototype());
}

// Both destroy calls run without a null test, so they have to accept null, as for a block that was
// never built.
TextBlockObject::~TextBlockObject() {
    discard();
    JustifierEngine::destroy(justifier_);
}

// Clearing the pointer makes a second discard harmless and lets the other methods recognise a
// block without a layout. The text and the justifier stay until the next build or the destructor.
void TextBlockObject::discard() {
    TextBlockLayout::destroy(layout_);
    layout_ = nullptr;
}

void TextBlockObject::build(PlayerTopScope* scope, ScriptValue elementsValue, int32_t bidiLevel,
                            ScriptValue justifierValue) {
    // The old layout goes before anything that can raise, so an error midway leaves no earlier run
    // to break lines from.
    discard();
    VMCore* core = scope->core();
    TextEngineSession* session = TextEngineSession::instance(scope);
    // The justifier engine, made from the clone's settings when the block
    // first lays out with it.
    JustifierEngine::destroy(justifier_);
    // Cleared at once: if a later step raises, the destructor would otherwise destroy the old
    // engine a second time.
    justifier_ = nullptr;
    ArrayObject* j = arrayOf(justifierValue);
    int32_t err = 0;
    if (j) {
        const LocaleRecord* locale = findLocaleRecord("en", 2);
        // Slot 0 picks the engine, and slot 1 is the line justification for both. The slots after
        // that depend on the choice: a letter spacing flag and three word spacings here, a style
        // and a deferral flag for the East Asian engine.
        if (intAt(core, j, 0) == 0) {
            justifier_ = JustifierEngine::createSpace(defaultEngineAllocator(), &err, locale);
            raiseEngineError(err, scope);
            // The spacings are scaled by 2048 like pixels, so 0.5 reaches the engine as 1024.
            justifier_->setWordSpacing(1, layoutUnitsOf(numberAt(core, j, 3)), layoutUnitsOf(numberAt(core, j, 4)),
                                       layoutUnitsOf(numberAt(core, j, 5)));
            if (intAt(core, j, 2))
                justifier_->setLetterSpacing(0, 0, 2048);
        } else {
            justifier_ = JustifierEngine::createEastAsian(defaultEngineAllocator(), &err, locale);
            raiseEngineError(err, scope);
            justifier_->setStyle(uint8_t(intAt(core, j, 2)));
            // The flag is inverted: a nonzero slot 3 passes 0.
            justifier_->setClass24Deferral(intAt(core, j, 3) ? 0 : 1);
        }
        justifier_->setLineJustification(intAt(core, j, 1));
    }
    // Held by the member from the start, so if a step below raises, the next discard or the
    // destructor still frees it.
    layout_ = TextBlockLayout::create(defaultEngineAllocator(), &err);
    raiseEngineError(err, scope);
    // The content's raw text first: every element's range lies in it.
    ArrayObject* list = arrayOf(elementsValue);
    uint32_t n = list ? list->length() : 0;
    text_.clear();
    FlatContent content;
    content.elements.reserve(n);
    for (uint32_t k = 0; k < n; ++k) {
        ArrayObject* a = arrayOf(list->get(k));
        // A malformed element is left out, so the engine's element numbers can be lower than
        // positions in the script's list.
        if (!a || a->length() < kFieldCount)
            continue;
        // Zeroed, so an element that is neither text nor graphic carries just its kind and
        // rotation, with an empty text range.
        LayoutElement e = {};
        e.kind = intAt(core, a, kFieldKind);
        e.format.rotation = uint32_t(intAt(core, a, kFieldRotation));
        if (e.kind == kLayoutText || e.kind == kLayoutGraphic) {
            std::u16string raw = unitsOfString(a->get(kFieldText));
            // Ranges are kept as offsets while text_ grows: "ab" followed by "cde" gives 0 to 2
            // and 2 to 5.
            e.start = int32_t(text_.size());
            text_ += raw;
            e.end = int32_t(text_.size());
            e.width = layoutUnitsOf(numberAt(core, a, kFieldWidth));
            e.height = layoutUnitsOf(numberAt(core, a, kFieldHeight));
            e.graphicId = uint32_t(intAt(core, a, kFieldGraphic));
            LayoutFormat& f = e.format;
            int32_t style = intAt(core, a, kFieldStyle);
            f.font = resolveEngineFont(scope, unitsOfString(a->get(kFieldFontNames)), style,
                                       core->valueToBoolean(a->get(kFieldEmbedded)) ? FontLookupKind::Embedded
                                                                                    : FontLookupKind::Device);
            double size = numberAt(core, a, kFieldSize);
            // A size of 0 becomes 12, which also keeps the tracking divisions below from dividing
            // by zero.
            if (size == 0)
                size = 12;
            f.size = layoutUnitsOf(size);
            // Read as a number and not through intAt, because an opaque alpha in the top byte puts
            // the value above the int32 range: 0xFF000000 is 4278190080.
            f.color = uint32_t(core->valueToNumber(a->get(kFieldColor)));
            // The sign is turned round for the engine: a script shift of 2 pixels is stored as
            // -4096.
            f.baselineShift = layoutUnitsOf(-numberAt(core, a, kFieldShift));
            f.dominantBaseline = uint8_t(intAt(core, a, kFieldDominant));
            f.alignmentBaseline = uint8_t(intAt(core, a, kFieldAlignment));
            // Tracking is stored relative to the font size: 3 pixels at size 12 are 0.25, which is
            // 512 units.
            f.trackingLeft = layoutUnitsOf(numberAt(core, a, kFieldTrackLeft) / size);
            f.trackingRight = layoutUnitsOf(numberAt(core, a, kFieldTrackRight) / size);
            f.digitCase = uint32_t(intAt(core, a, kFieldDigitCase));
            f.digitWidth = uint32_t(intAt(core, a, kFieldDigitWidth));
            int32_t typographic = intAt(core, a, kFieldCase);
            // Title, caps and small caps stay in the records; upper, lower
            // case and caps with small caps change the letters.
            f.typographicCase = typographic >= 1 && typographic <= 3 ? uint32_t(typographic) : 0;
            // Values 4, 5 and 6 become 1, 2 and 3, so at most one of the two case fields is set; a
            // value outside 1 to 6 leaves both 0.
            f.caseTransform = typographic == 4 ? 1 : typographic == 5 ? 2 : typographic == 6 ? 3 : 0;
            f.breakValue = uint32_t(intAt(core, a, kFieldBreak));
            f.ligatureLevel = uint32_t(intAt(core, a, kFieldLigature));
            f.kerning = uint32_t(intAt(core, a, kFieldKerning));
            std::string locale = utf8Of(unitsOfString(a->get(kFieldLocale)));
            f.locale = findLocaleRecord(locale.empty() ? "en" : locale.c_str(), locale.empty() ? 2 : locale.size());
            // Style bit 0 is bold and bit 1 italic, so a style of 3 sets both.
            f.bold = style & 1;
            f.italic = (style >> 1) & 1;
        }
        content.elements.push_back(e);
    }
    // Pointers are set only after the loop, because appending to text_ can move its storage. Each
    // element gets the start of the whole text, and its range selects its part.
    for (LayoutElement& e : content.elements)
        e.text = reinterpret_cast<const uint16_t*>(text_.data());
    (void)session;
    LayoutContent table = {&content, FlatContent::count, FlatContent::element};
    err = layout_->build(&table, bidiLevel, kKeepSymbolFonts);
    if (err) {
        // Freed before raising, since raising does not come back here; a later shape or breakLine
        // then finds no layout.
        discard();
        raiseBuildError(scope, err);
    }
}

void TextBlockObject::shape(PlayerTopScope* scope, bool vertical, bool nonLinearScaling) {
    // Raising has to leave the method here, as the code below uses layout_ without another test.
    if (!layout_)
        scope->raiseError(kErrorTextLayoutFailed);
    TextEngineSession* session = TextEngineSession::instance(scope);
    // The justifier is null when build was given none. The font cache belongs to the session and
    // is shared beyond this block.
    LayoutShaping shaping = {justifier_, session->fontCache, nonLinearScaling ? 0x24000 : 0, vertical ? 1u : 0u,
                             0};
    raiseEngineError(layout_->shape(&shaping), scope);
}

void* TextBlockClass::createClass(void* classTable) {
    auto* t = static_cast<DispatchTable*>(classTable);
    return ::new (ScriptObject::allocate(gcOf(t), t->traits())) TextBlockClass(t);
}

// Hands create to the base class as the factory for instances.
TextBlockClass::TextBlockClass(DispatchTable* vt) : ClassClosure(vt, &TextBlockObject::create) { createPrototype(); }

void nativeClass_TextBlockClass(NativeClassEntry& e) {
    e.createClass = reinterpret_cast<uintptr_t>(&TextBlockClass::createClass);
    // Slot offsets equal the C++ sizes, so script slots follow directly behind the native members,
    // and a new member moves them without a change here.
    e.classSize = e.classSlotOffset = uint16_t(sizeof(TextBlockClass));
    e.instanceSize = e.instanceSlotOffset = uint16_t(sizeof(TextBlockObject));
}

// Runs the script half's line creation under the gate and a catch frame: a
// script error inside is reported as uncaught and the result is null.
ScriptValue native_TextBlock__guarded(MethodEnv* env, int32_t, ScriptValue* argv) {
    if (!isObjectValue(argv[1]))
        return kNullObject;
    VMCore* core = env->core();
    // Held for the whole call, so native work the script function starts in here, such as build or
    // breakLine, runs under the gate too. The catch frame is made later and so is gone before the
    // gate opens.
    TextEngineGateScope gate;
    CatchFrame frame(core);
    try {
        ScriptValue args[1] = {kUndefinedValue};
        return static_cast<ScriptObject*>(valuePointer(argv[1]))->call(0, args);
    } catch (ScriptThrow& thrown) {
        frame.beginCatch(thrown);
        // Without a player core the error goes unreported; the caller gets null either way.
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
    // No layout and no run both count as 0. breakLine can store a new end, so the count should be
    // read again after a line is broken.
    return intToValue(l && l->run ? int32_t(l->end) : 0);
}

// (line, start record, width, line offset, fitSomething, tab stops,
// rotation, baselineZero, baseline font names, style, embedded, size):
// [end record, text begin, text trailing start, text end, emergency], or
// null when nothing fits. The line gets its program and measures.
ScriptValue native_TextBlock__breakLine(MethodEnv* env, int32_t, ScriptValue* argv) {
    PlayerTopScope* scope = scopeOf(env);
    VMCore* core = env->core();
    TextBlockObject* block = blockOf(argv);
    TextBlockLayout* l = block->layout();
    // Stops a block that was never built or has been discarded, as well as one whose layout is not
    // in state 2.
    if (!l || !l->run || l->state != 2)
        scope->raiseError(kErrorTextLayoutFailed);
    GlyphRun* run = l->run;
    // An error left in the run by an earlier step is raised before the line is touched.
    raiseEngineError(run->err, scope);
    auto* line = static_cast<TextLineObject*>(valuePointer(argv[1]));
    uint32_t begin = uint32_t(core->valueToInt32(argv[2]));
    int32_t width = layoutUnitsOf(core->valueToNumber(argv[3]));
    bool fit = core->valueToBoolean(argv[5]);
    TabStops tabs;
    tabs.lineOffset = core->valueToNumber(argv[4]);
    // With a NaN offset each default tab stop would be computed as NaN and come out at position 0.
    if (std::isnan(tabs.lineOffset))
        tabs.lineOffset = 0;
    tabs.zeroWidthPixel = false;
    // The array alternates alignment code and position. The loop needs both of a pair, so an odd
    // last entry is ignored.
    if (ArrayObject* stops = arrayOf(argv[6]))
        for (uint32_t i = 0; i + 1 < stops->length(); i += 2) {
            int32_t code = intAt(core, stops, i);
            static constexpr int32_t kAlignments[] = {kTabStart, kTabCenter, kTabEnd, kTabDecimal};
            // The mask keeps the table index within 0 to 3 whatever the script passes: a code of 5
            // reads as 1, centre.
            tabs.stops.push_back({layoutUnitsOf(numberAt(core, stops, i + 1)), kAlignments[code & 3]});
        }
    TabStopProvider tabProvider = {&tabs, TabStops::next, TabStops::zeroWidth};
    int32_t rotation = core->valueToInt32(argv[7]);
    int32_t baselineZero = core->valueToInt32(argv[8]);
    bool vertical = rotation == 1 || rotation == 3;
    LineBreakResult r = {};
    // The returned end is stored back, so recordCount and the next call work with the run as this
    // break left it.
    l->end = breakLine(run, begin, l->end, width, fit ? 1u : 0u, block->justifier(), &tabProvider, nullptr, nullptr,
                       &r);
    raiseEngineError(run->err, scope);
    // Tested before setUp, so when nothing fits the line object stays as it was.
    if (r.lineEnd == begin)
        return kNullObject;
    // Left null unless font names are given, which makes baselineTable choose from the line's own
    // records.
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
    baselineTable(run, begin, r.lineEnd, baselineFont, baselineSize, baselineZero, vertical, table, &err);
    raiseEngineError(err, scope);
    // The baselines go into the records before setUp gets the run, and setUp receives the same
    // table, so the line's measures agree with its glyph positions.
    applyBaselines(run, begin, r.lineEnd, table);
    raiseEngineError(run->err, scope);
    line->setUp(scope, run, begin, r, table, rotation);
    // The junction is read at the record after the line's last one, so clusters needs an entry at
    // lineEnd even when the line reaches the end of the run. A break value of 1 there marks an
    // emergency break.
    uint32_t junction = run->clusters[r.lineEnd].word1;
    bool emergency = ((junction & kJunctionBreakMask) >> kJunctionBreakShift) == 1;
    // The first value is a record index; the next three are text positions looked up from records.
    ScriptValue values[5] = {intToValue(int32_t(r.lineEnd)), intToValue(int32_t(GlyphRun::position(run, begin))),
                             intToValue(int32_t(GlyphRun::position(run, r.trailingStart))),
                             intToValue(int32_t(GlyphRun::position(run, r.lineEnd))), boolToValue(emergency)};
    return objectToValue(newArray(scope, values, 5));
}

// (index, word flag, next flag): the next or previous cluster (word) start.
ScriptValue native_TextBlock__boundary(MethodEnv* env, int32_t, ScriptValue* argv) {
    TextBlockLayout* l = blockOf(argv)->layout();
    // Without a run there is no boundary to find, and the answer is -1.
    if (!l || !l->run)
        return intToValue(-1);
    int32_t i = env->core()->valueToInt32(argv[1]);
    bool word = env->core()->valueToBoolean(argv[2]);
    bool next = env->core()->valueToBoolean(argv[3]);
    return intToValue(next ? GlyphRun::nextBoundary(l->run, i, word) : GlyphRun::previousBoundary(l->run, i, word));
}

}  // namespace tuvo
