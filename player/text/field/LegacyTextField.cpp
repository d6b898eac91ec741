// The legacy TextField: the constructor, the 30 properties, the methods on
// a field, createTextField on a clip and the list of system fonts. Every
// call works on the engine (RichEdit) of the field's node; a field bound to
// a legacy variable is first brought up to date from it.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

#include "player/core/AppRuntime.h"
#include "player/core/CorePlayer.h"
#include "player/core/CoreSettings.h"
#include "player/display/DisplayList.h"
#include "player/display/DisplayNode.h"
#include "player/display/PlaceInfo.h"
#include "player/display/Placement.h"
#include "player/fontengine/SystemFontSource.h"
#include "player/legacy/Raz1Object.h"
#include "player/legacy/Raz1PlayerState.h"
#include "player/legacy/WideString.h"
#include "player/movie/ClipTargetPaths.h"
#include "player/moviemodel/CharacterDef.h"
#include "player/moviemodel/SwfMovie.h"
#include "player/moviemodel/Timeline.h"
#include "player/text/RichEdit.h"
#include "player/text/TextEngineFonts.h"
#include "player/text/TextFieldContent.h"
#include "player/text/field/BoundTextFields.h"
#include "player/text/field/LegacyTextObjects.h"

namespace tuvo {

namespace {

// The order must match the property selectors of FieldSelector: the name at index i, from 0, has
// getter 2i + 1 and setter 2i + 2. "text" has index 7 and so 15 and 16. Each name ends in a NUL,
// and the literal's own NUL closes the list with an empty name.
const char kFieldProperties[] =
    "scroll\0maxscroll\0borderColor\0backgroundColor\0textColor\0tabIndex\0autoSize\0text\0type\0htmlText\0"
    "variable\0hscroll\0maxhscroll\0maxChars\0embedFonts\0html\0border\0background\0wordWrap\0password\0"
    "multiline\0selectable\0length\0bottomScroll\0textWidth\0textHeight\0restrict\0condenseWhite\0"
    "mouseWheelEnabled\0styleSheet\0";

// The low bit tells getters from setters. From 1 to 60 getters are odd and setters even; in the
// block from 300 it is the other way round. An enumerator added in the middle would shift this
// parity and the pairing with kFieldProperties.
enum FieldSelector : int32_t {
    kConstructor = 0,
    kGetScroll = 1, kSetScroll, kGetMaxscroll, kSetMaxscroll, kGetBorderColor, kSetBorderColor,
    kGetBackgroundColor, kSetBackgroundColor, kGetTextColor, kSetTextColor, kGetTabIndex, kSetTabIndex,
    kGetAutoSize, kSetAutoSize, kGetText, kSetText, kGetType, kSetType, kGetHtmlText, kSetHtmlText,
    kGetVariable, kSetVariable, kGetHscroll, kSetHscroll, kGetMaxhscroll, kSetMaxhscroll,
    kGetMaxChars, kSetMaxChars, kGetEmbedFonts, kSetEmbedFonts, kGetHtml, kSetHtml, kGetBorder, kSetBorder,
    kGetBackground, kSetBackground, kGetWordWrap, kSetWordWrap, kGetPassword, kSetPassword,
    kGetMultiline, kSetMultiline, kGetSelectable, kSetSelectable, kGetLength, kSetLength,
    kGetBottomScroll, kSetBottomScroll, kGetTextWidth, kSetTextWidth, kGetTextHeight, kSetTextHeight,
    kGetRestrict, kSetRestrict, kGetCondenseWhite, kSetCondenseWhite, kGetMouseWheelEnabled,
    kSetMouseWheelEnabled, kGetStyleSheet, kSetStyleSheet,
    // raz1DispatchTextFieldProperties routes by ranges, so a new field method must stay between
    // kReplaceSel and kReplaceText to reach fieldMethod.
    kReplaceSel = 100, kGetTextFormat, kSetTextFormat, kRemoveTextField, kGetNewTextFormat, kSetNewTextFormat,
    kGetDepth, kReplaceText,
    kCreateTextField = 200, kGetFontList,
    kGetGridFitType = 300, kSetGridFitType, kGetAntiAliasType, kSetAntiAliasType, kGetThickness, kSetThickness,
    kGetSharpness, kSetSharpness, kGetFilters, kSetFilters,
};

// Depths of fields made by script lie 0x4000 above the depth script names.
constexpr int32_t kScriptDepthOffset = 0x4000;
// The dictionary id of the edit-text definition script-made fields show.
constexpr uint16_t kSyntheticEditTextId = 0xFFF9;

// The link of a field to its style sheet, held as the field object's
// native data (collected, so that the object keeps it).
class StyleSheetLink final : public GCFinalizedObject {
public:
    Raz1ValueMember sheet;
};

// Native data is read as a StyleSheetLink only on objects of the text field kind, so the kind test
// must precede the cast. Null until a sheet is first linked.
StyleSheetLink* linkOf(Raz1Object* field) {
    return field && field->kind() == kRaz1KindTextField ? reinterpret_cast<StyleSheetLink*>(field->nativeData())
                                                        : nullptr;
}

// The styles of a legacy style sheet: sheet._styles[key], which must be a
// legacy TextFormat.
class LegacySheetStyles final : public TextStyleSource {
public:
    LegacySheetStyles(CorePlayer* player, Raz1Value sheet) : player_(player), sheet_(sheet) {}
    // Reads the script objects afresh at each lookup, so styles changed by script are seen the
    // next time the sheet is applied. False when the sheet, its _styles, the key or a TextFormat
    // is missing; *style is then left untouched.
    bool findStyle(const std::string& key, TextFormatRecord* style) override {
        Raz1Object* sheet = sheet_.isObject() ? sheet_.object() : nullptr;
        Raz1Value styles;
        if (!sheet || !player_->raz1()->getMemberByName(sheet, "_styles", &styles, 0, nullptr) || !styles.isObject())
            return false;
        Raz1Value value;
        if (!player_->raz1()->getMember(styles.object(), player_->raz1()->stringFromBytes(key.c_str(), 8), &value, 0,
                                        nullptr))
            return false;
        TextFormatRecord* record = legacyTextFormatRecord(value);
        if (!record)
            return false;
        *style = *record;
        return true;
    }

private:
    CorePlayer* player_;
    Raz1Value sheet_;
};


// The name of a stored code; a code outside the names is a fault of the
// content (and reads undefined).
Raz1Value codeName(CorePlayer* player, int32_t code, const char* const* names, int32_t count) {
    if (code < 0 || code >= count) {
        player->contentError().raise();
        return Raz1Value::undefined();
    }
    return player->raz1()->newString(names[code]);
}

// Goes by the SWF version of the field's engine, not by that of the running script.
FontSizeCap sizeCapOf(const RichEdit& e) {
    return e.swfVersion() >= 12 ? FontSizeCap::Uncapped : FontSizeCap::Cap127;
}

// Only the first string is folded, and only A to Z, so the second must be given in lower case:
// "LEFT" matches "left".
bool equalsNoCase(const std::u16string& a, const char* b) {
    size_t n = std::strlen(b);
    if (a.size() != n)
        return false;
    for (size_t i = 0; i < n; ++i) {
        char16_t c = a[i];
        if ((c >= u'A' && c <= u'Z' ? char16_t(c + 32) : c) != char16_t(b[i]))
            return false;
    }
    return true;
}

// The movie whose synthetic edit-text definition a clip's new field
// shows: the clip's own from SWF 7, else the root movie.
SwfMovie* definitionMovie(CorePlayer* player, DisplayNode* clip) {
    // A definition without an owner falls back to the root of the clip's timeline, so the caller
    // must have checked that the clip has one.
    SwfMovie* own = clip->def ? clip->def->owner : nullptr;
    if (!own)
        own = static_cast<Timeline*>(clip->timeline)->root;
    if (own && own->swfVersion() >= 7)
        return own;
    SwfMovie* root = player->host() ? player->host()->rootMovie() : nullptr;
    return root ? root : own;
}

// One definition per movie, made at the first call and shared by every field created from it. If
// the id already belongs to a character of another kind the result is null and no field is made.
// The bounds stay empty here; createTextField gives each field its own size.
CharacterDef* syntheticEditText(SwfMovie* movie) {
    if (CharacterDef* def = movie->findCharacter(kSyntheticEditTextId))
        return def->kind == kCharEditText ? def : nullptr;
    CharacterDef* def = movie->newCharacter(kSyntheticEditTextId);
    if (!def)
        return nullptr;
    def->kind = kCharEditText;
    def->data = nullptr;
    def->dataLength = 0;
    def->bounds = SRECT{0, 0, 0, 0};
    return def;
}

// Takes name, depth, x, y, width and height, in pixels where they are lengths. Each early return
// leaves call.result as it was. All checks come before the removal of an old field, so a refused
// call does not disturb what stands at that depth.
void createTextField(Raz1NativeCall& call) {
    CorePlayer* player = call.player;
    Raz1Object* self = call.thisValue.object();
    DisplayNode* clip = self ? self->displayObject() : nullptr;
    Timeline* clipTimeline = clip ? static_cast<Timeline*>(clip->timeline) : nullptr;
    if (call.argc < 6 || !clipTimeline || clipTimeline->node != clip)
        return;
    // Argument 0 is a text; the mask 0x3E sets bits 1 to 5, the five numbers.
    legacyPrimitiveArguments(call, 1u, 0x3Eu);
    // Only objects were converted above, so a number or null given as the name still ends the call
    // here.
    if (!call.args[0].isString())
        return;
    std::string name = utf8Of(legacyUnits(player, call.args[0]));
    int32_t values[5];
    for (int32_t i = 0; i < 5; ++i)
        values[i] = player->raz1()->toInteger(call.args[i + 1]);
    SwfMovie* movie = definitionMovie(player, clip);
    CharacterDef* def = movie ? syntheticEditText(movie) : nullptr;
    if (!def)
        return;
    // Added in 64 bits, since a depth near INT32_MAX would overflow with the offset. Depth 10
    // becomes 16394.
    int64_t depth = int64_t(values[0]) + kScriptDepthOffset;
    if (depth > INT32_MAX)
        return;
    // The depth has to be free before the new field is placed, so whatever stands there is removed
    // and retired first.
    if (DisplayNode* old = removeObjectAtDepth(player, clip, int32_t(depth), nullptr))
        retireNode(player, old);
    PlaceInfo info;
    info.def = def;
    info.depth = int32_t(depth);
    info.flags = PlaceInfo::kHasCharacter | PlaceInfo::kHasName | PlaceInfo::kHasMatrix |
                 PlaceInfo::kCreatedByScriptPlace;
    info.hasName = true;
    info.name = name;
    info.scriptPlaced = 1;
    info.swfVersion = player->runningSwfVersion();
    // Positions are in twips, 20 to a pixel: 100 becomes 2000. The product is made in 64 bits and
    // clamped, because 200000000 pixels would already overflow 32 bits.
    info.matrix.tx = int32_t(std::clamp<int64_t>(int64_t(values[1]) * 20, INT32_MIN, INT32_MAX));
    info.matrix.ty = int32_t(std::clamp<int64_t>(int64_t(values[2]) * 20, INT32_MIN, INT32_MAX));
    DisplayNode* node = placeObject(player, clip, info);
    auto* content = node ? static_cast<TextFieldContent*>(node->content) : nullptr;
    if (!content)
        return;
    RichEdit& e = content->edit();
    // A new field is read-only, so its type reads "dynamic" until script sets "input".
    e.flags |= kEditReadOnly;
    auto twips = [](int32_t pixels) { return int32_t(std::clamp<int64_t>(int64_t(pixels) * 20, INT32_MIN, INT32_MAX)); };
    // Left and top stay 0 because the position is already in the matrix; the order is left, right,
    // top, bottom. The layout is then made for the new box before the field is marked changed.
    e.setBounds({0, twips(values[3]), 0, twips(values[4])});
    e.fullRelayout();
    legacyFieldChanged(node, content);
    // Before version 8 the field is made all the same, but the call returns nothing.
    if (player->runningSwfVersion() >= 8)
        if (Raz1Object* field = legacyTextFieldObject(player, node))
            call.result = Raz1Value::fromObject(field);
}

void fontList(Raz1NativeCall& call) {
    CorePlayer* player = call.player;
    Raz1Object* list = player->raz1()->newArray();
    const CoreSettings* settings = player->settings();
    // With enumeration disabled, script still gets an array, only an empty one. Families whose
    // name starts with '.' are left out.
    if (!settings || !settings->disableDeviceFontEnumeration) {
        int32_t version = player->runningSwfVersion();
        for (const std::string& family : installedFontFamilies())
            if (!family.empty() && family[0] != '.')
                list->push(player->raz1()->stringFromBytes(family.c_str(), version), 0);
    }
    // The list itself is the answer, and whatever sortOn returns is ignored, so the order depends
    // on sortOn working in place.
    Raz1Value args[2] = {player->raz1()->newString("fontName"), Raz1Value::fromSmallInt(1)};
    Raz1Value sorted;
    player->raz1()->callMethodByName(list, player->raz1()->newString("sortOn"), 2, args, &sorted);
    call.result = Raz1Value::fromObject(list);
}

void setFlag(DisplayNode* node, TextFieldContent* content, uint32_t flag, bool on) {
    RichEdit& e = content->edit();
    // Setting a flag to the value it already has costs no layout and no repaint.
    if (((e.flags & flag) != 0) == on)
        return;
    // Embedded fonts go through the engine's own setter instead of a bare change of the flag bit.
    if (flag == kEditUseOutlines)
        e.setEmbedFonts(on);
    else
        e.flags = on ? (e.flags | flag) : (e.flags & ~flag);
    // These three flags affect how the text is laid out, so the lines are made anew; the others
    // only need the field marked changed.
    if (flag == kEditWordWrap || flag == kEditPassword || flag == kEditMultiline)
        e.fullRelayout();
    legacyFieldChanged(node, content);
}

// The engine flag of a flag property's getter or setter (0 for others).
uint32_t flagOfSelector(int32_t selector) {
    // A setter is mapped to the getter just before it, so each property needs one case: kSetHtml
    // is 32 and is looked up as kGetHtml, 31. Valid only for selectors 1 to 60, where getters are
    // odd.
    switch ((selector & 1) ? selector : selector - 1) {
    case kGetEmbedFonts: return kEditUseOutlines;
    case kGetHtml: return kEditHtml;
    case kGetBorder: return kEditBorder;
    case kGetBackground: return kEditBackground;
    case kGetWordWrap: return kEditWordWrap;
    case kGetPassword: return kEditPassword;
    case kGetMultiline: return kEditMultiline;
    case kGetSelectable: return kEditNoSelect;
    }
    return 0;
}

// Which arguments of a selector are texts and which are numbers.
uint32_t textArgumentsOf(int32_t selector) {
    // Bit i stands for argument i, so 1u << 2 is the replacement text of replaceText, its third
    // argument.
    switch (selector) {
    case kSetAutoSize: case kSetText: case kSetType: case kSetHtmlText: case kSetVariable: case kSetRestrict:
    case kReplaceSel: case kSetGridFitType: case kSetAntiAliasType:
        return 1u;
    case kReplaceText:
        return 1u << 2;
    }
    return 0;
}

uint32_t numberArgumentsOf(int32_t selector, int32_t argc) {
    switch (selector) {
    case kSetScroll: case kSetBorderColor: case kSetBackgroundColor: case kSetTextColor: case kSetTabIndex:
    case kSetHscroll: case kSetMaxChars: case kSetThickness: case kSetSharpness:
        return 1u;
    case kGetTextFormat: case kReplaceText:
        return 3u;
    // The format is the last argument and must stay an object, so only the indices before it are
    // marked: both with three arguments, the first with two and none with one.
    case kSetTextFormat:  // the indices before the format
        return argc >= 3 ? 3u : argc == 2 ? 1u : 0u;
    }
    return 0;
}

void fieldProperty(Raz1NativeCall& call, Raz1Object* self, DisplayNode* node, TextFieldContent* content,
                   int32_t selector) {
    CorePlayer* player = call.player;
    RichEdit& e = content->edit();
    Raz1Value v = call.arg(0);
    // Even selectors are setters in this range. A setter called without a value changes nothing.
    bool setter = (selector & 1) == 0;
    if (setter && call.argc < 1)
        return;
    if (uint32_t flag = flagOfSelector(selector)) {
        // The engine keeps "not selectable" while script sees "selectable", so this flag is turned
        // round both ways: selectable = false gives on = true and sets kEditNoSelect.
        bool inverted = flag == kEditNoSelect;
        if (!setter) {
            call.result = Raz1Value::fromBool(((e.flags & flag) != 0) != inverted);
            return;
        }
        bool on = player->raz1()->toBoolean(v) != inverted;
        // Done apart from setFlag, which returns early when the flag is already off; turning
        // embedFonts off thus marks the node dirty in either case.
        if (flag == kEditUseOutlines && !on)
            node->markDirty(DisplayNode::kDirty);
        setFlag(node, content, flag, on);
        return;
    }
    switch (selector) {
    // Script counts lines from 1 and the engine from 0, hence the + 1 here and in maxscroll.
    case kGetScroll: call.result = player->raz1()->newNumber(e.scrollV + 1); break;
    case kSetScroll: {
        int32_t line = player->raz1()->toInteger(v);
        e.setScrollV(line <= 1 ? 0 : line - 1);
        legacyFieldChanged(node, content);
        break;
    }
    case kGetMaxscroll: call.result = player->raz1()->newNumber(e.maxScrollV() + 1); break;
    case kGetBorderColor: call.result = player->raz1()->newNumber(content->borderColor & 0xFFFFFF); break;
    case kSetBorderColor:
        // Colours are stored opaque and the getters mask the alpha off again, so -1 is stored as
        // 0xFFFFFFFF and reads back as 16777215.
        content->borderColor = 0xFF000000u | (uint32_t(player->raz1()->toInteger(v)) & 0xFFFFFF);
        legacyFieldChanged(node, content);
        break;
    case kGetBackgroundColor: call.result = player->raz1()->newNumber(content->backgroundColor & 0xFFFFFF); break;
    case kSetBackgroundColor:
        content->backgroundColor = 0xFF000000u | (uint32_t(player->raz1()->toInteger(v)) & 0xFFFFFF);
        legacyFieldChanged(node, content);
        break;
    case kGetTextColor: call.result = player->raz1()->newNumber(e.charFormat.color & 0xFFFFFF); break;
    case kSetTextColor: {
        uint32_t rgb = uint32_t(player->raz1()->toInteger(v)) & 0xFFFFFF;
        // Both are needed: charFormat is what the getter reads, while changeCharFormats recolours
        // the text that is already there.
        e.charFormat.setColor(rgb);
        e.changeCharFormats(0, e.length(), [rgb](ECharFormat& f) { f.setColor(rgb); });
        legacyFieldChanged(node, content);
        break;
    }
    case kGetTabIndex:
        // -1 stands for "no tab index" and reads as undefined; setting null or undefined stores
        // it.
        call.result = node->tabIndex() == -1 ? Raz1Value::undefined() : player->raz1()->newNumber(node->tabIndex());
        break;
    case kSetTabIndex: node->setTabIndex(v.isNullOrUndefined() ? -1 : player->raz1()->toInteger(v)); break;
    case kGetAutoSize: {
        // The names are indexed by the numeric value of AutoSizeMode, so their order must follow
        // that enumeration.
        static const char* const kNames[] = {"none", "left", "center", "right"};
        call.result = codeName(player, int32_t(e.autoSize), kNames, 4);
        break;
    }
    case kSetAutoSize: {
        // True means "left". Numbers, null and unknown names all end as None, so a bad value
        // switches autosizing off instead of being ignored.
        AutoSizeMode mode = AutoSizeMode::None;
        if (v.isBoolean()) {
            mode = v.booleanValue() ? AutoSizeMode::Left : AutoSizeMode::None;
        } else if (v.isString()) {
            std::u16string name = legacyUnits(player, v);
            mode = equalsNoCase(name, "left")     ? AutoSizeMode::Left
                   : equalsNoCase(name, "center") ? AutoSizeMode::Center
                   : equalsNoCase(name, "right")  ? AutoSizeMode::Right
                                                  : AutoSizeMode::None;
        }
        e.autoSize = mode;
        // Metrics measured under the old mode must be dropped before the field is marked changed.
        e.invalidateMetrics();
        legacyFieldChanged(node, content);
        break;
    }
    case kGetText: call.result = legacyString(player, e.getTextUtf16(0, e.length())); break;
    case kSetText:
        // Goes through setLegacyFieldText so that a linked style sheet is in force while the text
        // is set. The bound variable is updated even when setText reports no change.
        if (setLegacyFieldText(player, self, legacyUnits(player, v), TextMarkup::Plain))
            legacyFieldChanged(node, content);
        e.updateBoundVariable();
        break;
    case kGetType: call.result = player->raz1()->newString(e.readOnly() ? "dynamic" : "input"); break;
    // Any other name reaches the inner break, which leaves the switch: the type stays and the
    // field is not marked changed.
    case kSetType: {
        std::u16string name = legacyUnits(player, v);
        if (equalsNoCase(name, "dynamic"))
            e.flags |= kEditReadOnly;
        else if (equalsNoCase(name, "input"))
            e.flags &= ~uint32_t(kEditReadOnly);
        else
            break;
        legacyFieldChanged(node, content);
        break;
    }
    case kGetHtmlText: call.result = legacyString(player, e.htmlText()); break;
    case kSetHtmlText:
        if (setLegacyFieldText(player, self, legacyUnits(player, v), TextMarkup::Html))
            legacyFieldChanged(node, content);
        break;
    case kGetVariable:
        call.result = content->variableName.empty() ? Raz1Value::null()
                                                    : player->raz1()->stringFromBytes(content->variableName.c_str(), 6);
        break;
    case kSetVariable:
        // The name must be stored before the next two calls, since both read it. Null or undefined
        // empties it, which makes bindTextFieldVariable drop the binding. If the new variable is
        // undefined, the field keeps its text.
        content->variableName = v.isNullOrUndefined() ? std::string() : utf8Of(legacyUnits(player, v));
        bindTextFieldVariable(player, node);
        refreshFromVariable(player, node, content);
        legacyFieldChanged(node, content);
        break;
    case kGetHscroll:
        call.result = player->raz1()->newNumber(
            player->runningSwfVersion() < 9 ? double(e.scrollH) : e.scriptPixels(e.scrollH, Axis::Horizontal));
        break;
    case kSetHscroll: {
        int64_t raw = player->raz1()->toInteger(v);
        // Pixels from SWF 9 (twips mapped into layout units), layout units
        // before.
        if (player->runningSwfVersion() >= 9)
            raw = e.toDevice(int32_t(std::clamp<int64_t>(raw * 20, 0, INT32_MAX)), Axis::Horizontal);
        // Records that the scroll position came from script, before the engine is given the new
        // position.
        e.flags |= kEditScrollHSetByScript;
        // The inner max keeps the upper bound from falling below 0, as clamp needs its bounds in
        // order.
        e.setScrollH(int32_t(std::clamp<int64_t>(raw, 0, std::max(e.maxScrollH(), 0))));
        legacyFieldChanged(node, content);
        break;
    }
    case kGetMaxhscroll:
        call.result = player->raz1()->newNumber(player->runningSwfVersion() < 9
                                                    ? double(e.maxScrollH())
                                                    : e.scriptPixels(e.maxScrollH(), Axis::Horizontal));
        break;
    // 0 means no limit and reads as null, so setting 0, null or undefined all come back as null.
    case kGetMaxChars: call.result = e.maxChars == 0 ? Raz1Value::null() : player->raz1()->newNumber(e.maxChars); break;
    case kSetMaxChars: e.maxChars = v.isNullOrUndefined() ? 0 : player->raz1()->toInteger(v); break;
    case kGetLength: call.result = player->raz1()->newNumber(double(e.length())); break;
    case kGetBottomScroll: call.result = player->raz1()->newNumber(e.scrollV + e.visibleLineCount()); break;
    case kGetTextWidth: call.result = player->raz1()->newNumber(e.scriptPixels(e.textWidth(), Axis::Horizontal)); break;
    case kGetTextHeight: call.result = player->raz1()->newNumber(e.scriptPixels(e.textHeight(), Axis::Vertical)); break;
    case kGetRestrict:
        call.result = e.restrictGiven() ? legacyString(player, e.restrictString()) : Raz1Value::null();
        break;
    case kSetRestrict:
        // Null or undefined hands over a null pointer, which is distinct from a restrict string of
        // length 0.
        if (v.isNullOrUndefined()) {
            e.setRestrict(nullptr, 0);
        } else {
            std::u16string text = legacyUnits(player, v);
            e.setRestrict(text.data(), int64_t(text.size()));
        }
        break;
    case kGetCondenseWhite: call.result = Raz1Value::fromBool(e.condenseWhite); break;
    case kSetCondenseWhite: e.condenseWhite = player->raz1()->toBoolean(v); break;
    case kGetStyleSheet: call.result = legacyFieldStyleSheet(self); break;
    case kSetStyleSheet: {
        bool link = v.isObject();
        StyleSheetLink* holder = linkOf(self);
        // The link is made when a sheet is first set and kept afterwards; unlinking only stores
        // undefined in it. The sheet has to be in the link before reapplyLegacyStyleSheet, which
        // reads it from there.
        if (link && !holder) {
            holder = new (player->collector(), AllocWithPointers) StyleSheetLink();
            self->setNativeDataRef(holder);
        }
        if (holder)
            holder->sheet.set(holder, link ? v : Raz1Value::undefined());
        // The HTML source is taken only on the step from no sheet to a sheet, and so before
        // hasStyleSheet is set. Replacing one sheet by another keeps the first source, so the new
        // styles are not laid over text styled by the old ones.
        if (link && !e.hasStyleSheet)
            e.styleSheetSource = e.getHtmlText(0, e.length());
        e.hasStyleSheet = link;
        if (link)
            reapplyLegacyStyleSheet(player, self);
        else
            legacyFieldChanged(node, content);
        break;
    }
    default: break;  // setters of read-only properties, mouseWheelEnabled
    }
}

void fieldMethod(Raz1NativeCall& call, Raz1Object* self, DisplayNode* node, TextFieldContent* content,
                 int32_t selector) {
    CorePlayer* player = call.player;
    RichEdit& e = content->edit();
    FontSizeCap cap = sizeCapOf(e);
    switch (selector) {
    case kReplaceSel: {
        // While a style sheet is linked the calls that replace text or set formats do nothing,
        // here and in the cases below; reading a format still works.
        if (e.hasStyleSheet || call.argc < 1)
            break;
        std::u16string text = legacyUnits(player, call.args[0]);
        e.replaceSel(text.data(), int64_t(text.size()), TextInput::Script);
        legacyFieldChanged(node, content);
        break;
    }
    case kGetTextFormat:
    case kGetNewTextFormat: {
        TextFormatRecord record;
        // The new-text format comes from the engine's defaults. Otherwise no argument means the
        // whole text, and one index means a single character: getTextFormat(3) covers 3 up to 4.
        if (selector == kGetNewTextFormat) {
            record.readDefault(e);
        } else if (call.argc == 0) {
            record.mergeRange(e, 0, e.length());
        } else {
            int64_t begin = player->raz1()->toInteger(call.args[0]);
            int64_t end = call.argc >= 2 ? player->raz1()->toInteger(call.args[1]) : begin + 1;
            record.mergeRange(e, begin, end);
        }
        call.result = Raz1Value::fromObject(newLegacyTextFormat(player, record));
        break;
    }
    case kSetTextFormat: {
        if (e.hasStyleSheet || call.argc < 1)
            break;
        // The format's place depends on the count: index 0, 1 or 2 for one, two, or three and more
        // arguments. Arguments past the third are ignored.
        int32_t formatIndex = std::min(call.argc, 3) - 1;
        TextFormatRecord* record = legacyTextFormatRecord(call.args[formatIndex]);
        if (!record)
            break;
        int64_t begin = 0, end = e.length();
        if (formatIndex >= 1) {
            begin = player->raz1()->toInteger(call.args[0]);
            end = formatIndex == 2 ? player->raz1()->toInteger(call.args[1]) : begin + 1;
        }
        // With a text of 5 units, a range of 3 to 9 is applied to 3 to 5, and a negative start
        // becomes 0.
        record->applyToRange(e, std::clamp<int64_t>(begin, 0, e.length()), std::clamp<int64_t>(end, 0, e.length()),
                             cap);
        legacyFieldChanged(node, content);
        break;
    }
    case kSetNewTextFormat: {
        TextFormatRecord* record = call.argc >= 1 ? legacyTextFormatRecord(call.args[0]) : nullptr;
        if (!record || e.hasStyleSheet)
            break;
        // Only the defaults change and no text on show does, so the field is not marked changed.
        record->applyAsDefault(e, cap);
        break;
    }
    case kRemoveTextField: {
        // Only fields at script depths can be removed; those placed lower, by the timeline, are
        // refused without notice. Below version 9 the limit 0x104000 less the offset leaves
        // 0x100000, so 1048575 is the highest script depth that can be removed.
        int32_t top = player->runningSwfVersion() < 9 ? 0x104000 : 0x7efffff0;
        DisplayNode* parent = node->parent;
        if (parent && node->depth >= kScriptDepthOffset && node->depth < top)
            if (DisplayNode* removed = removeObjectAtDepth(player, parent, node->depth, nullptr))
                retireNode(player, removed);
        break;
    }
    // Undoes the offset of createTextField: 16394 reads as 10. A field at depth 1 reads as -16383.
    case kGetDepth: call.result = player->raz1()->newNumber(double(node->depth) - kScriptDepthOffset); break;
    case kReplaceText: {
        if (e.hasStyleSheet || call.argc < 3)
            break;
        int64_t begin = player->raz1()->toInteger(call.args[0]);
        int64_t end = player->raz1()->toInteger(call.args[1]);
        // A negative start or a reversed range is refused, but one past the end is cut to the
        // length: with 5 units, 10 to 12 becomes 5 to 5 and the text is appended.
        if (begin < 0 || end < begin)
            break;
        std::u16string text = legacyUnits(player, call.args[2]);
        e.replaceText(std::min(begin, e.length()), std::min(end, e.length()), text.data(), int64_t(text.size()));
        legacyFieldChanged(node, content);
        break;
    }
    default: break;
    }
}

// gridFitType, antiAliasType, thickness, sharpness and filters.
void renderingProperty(Raz1NativeCall& call, DisplayNode* node, TextFieldContent* content, int32_t selector) {
    CorePlayer* player = call.player;
    RichEdit& e = content->edit();
    CsmTextSettings& csm = content->csm;
    Raz1Value v = call.arg(0);
    // In this block setters are odd, the reverse of fieldProperty, because it starts at 300 with a
    // getter.
    bool setter = (selector & 1) != 0;
    if (setter && call.argc < 1)
        return;
    static const char* const kGridNames[] = {"none", "pixel", "subpixel"};
    switch (selector) {
    case kGetGridFitType: {
        // An unset grid fit reads as "pixel" but stays stored as the default, so setting "pixel"
        // later still counts as a change.
        int32_t type = csm.gridFitType == CsmTextSettings::kGridDefault ? int32_t(CsmTextSettings::kGridPixel)
                                                                        : csm.gridFitType;
        call.result = codeName(player, type, kGridNames, 3);
        break;
    }
    case kSetGridFitType: {
        std::u16string name = legacyUnits(player, v);
        // The index of a name is also the stored code. The match is exact, case included, and an
        // unknown name leaves the setting as it was.
        for (int32_t i = 0; i < 3; ++i) {
            if (utf8Of(name) != kGridNames[i])
                continue;
            if (csm.gridFitType != i) {
                csm.gridFitType = i;
                e.fullRelayout();
                legacyFieldChanged(node, content);
            }
        }
        break;
    }
    case kGetAntiAliasType: {
        int32_t type = csm.antiAliasType;
        // A stored code outside 0 to 3 raises a content error and leaves the result unset.
        if (type < 0 || type > 3) {
            player->contentError().raise();
            break;
        }
        // When the type follows the SWF version, fields from version 8 read as "advanced" and
        // older ones as "normal".
        bool advanced = type == CsmTextSettings::kAdvanced ||
                        (type == CsmTextSettings::kBySwfVersion && e.swfVersion() >= 8);
        call.result = player->raz1()->newString(advanced ? "advanced" : "normal");
        break;
    }
    case kSetAntiAliasType: {
        std::string name = utf8Of(legacyUnits(player, v));
        // Exact names only; -1 marks an unknown one, which the test below then ignores.
        int32_t type = name == "normal" ? 0 : name == "advanced" ? 1 : -1;
        if (type >= 0 && csm.antiAliasType != type) {
            csm.antiAliasType = type;
            e.fullRelayout();
            legacyFieldChanged(node, content);
        }
        break;
    }
    case kGetThickness: call.result = player->raz1()->newNumber(csm.thickness); break;
    case kGetSharpness: call.result = player->raz1()->newNumber(csm.sharpness); break;
    case kSetThickness:
    case kSetSharpness: {
        double value = player->raz1()->toNumber(v);
        double limit = selector == kSetThickness ? 200 : 400;
        // The limits hold from version 9 of the field's own movie: a thickness of 500 becomes 200
        // there and stays 500 before. NaN skips the clamp and is stored as it is.
        if (e.swfVersion() >= 9 && !std::isnan(value))
            value = std::clamp(value, -limit, limit);
        (selector == kSetThickness ? csm.thickness : csm.sharpness) = float(value);
        legacyFieldChanged(node, content);
        break;
    }
    case kGetFilters:
        // The legacy filter classes have no natives yet: a field answers an
        // empty list and keeps its filters.
        call.result = Raz1Value::fromObject(player->raz1()->newArray());
        break;
    default: break;
    }
}

void construct(Raz1NativeCall& call) {
    CorePlayer* player = call.player;
    Raz1Object* self = call.thisValue.object();
    // A plain call of the function, without new, does nothing.
    if (!call.isConstruct || !self)
        return;
    self->addNativeProperties(kFieldProperties, raz1DispatchTextFieldProperties, 1);
    // An object made by script without a display node gets the properties but not the text field
    // kind, so legacyTextFieldNode gives null for it and its properties have no effect.
    if (!self->displayObject())
        return;
    self->setKind(kRaz1KindTextField);
    // The field is the first entry in its own listener list, which script can neither enumerate
    // nor delete.
    Raz1Object* listeners = player->raz1()->newArray();
    listeners->push(Raz1Value::fromObject(self), 0);
    self->setMember(player->raz1()->fixedName(kNameListeners), Raz1Value::fromObject(listeners),
                    kRaz1DontEnum | kRaz1DontDelete);
}

}  // namespace

// ---------------------------------------------------------------------------
// What the dispatchers share

Raz1Object* legacyTextFieldObject(CorePlayer* player, DisplayNode* node) {
    if (!node || !node->def || node->def->kind != kCharEditText || !node->content)
        return nullptr;
    // Made at the first request and then kept on the node, so later calls give the same object.
    if (RefCountedObject* made = node->legacyObject.get())
        return static_cast<Raz1Object*>(made);
    Raz1ClipObject* object = Raz1ClipObject::makeClipScriptObject(player, node);
    player->raz1()->attachGlobalClass(object, "TextField", Raz1PlayerState::ProtoLink::Visible);
    // Without this kind linkOf and legacyTextFieldNode would both refuse the object, and every
    // property call on it would end early.
    object->setKind(kRaz1KindTextField);
    object->addNativeProperties(kFieldProperties, raz1DispatchTextFieldProperties, 1);
    node->legacyObject.set(node, object);
    return object;
}

// Script may hold the object longer than its node lives, so each use must come through here; a
// destroyed node gives null. The same tests make it valid to cast content to TextFieldContent.
DisplayNode* legacyTextFieldNode(Raz1Object* object) {
    if (!object || object->kind() != kRaz1KindTextField)
        return nullptr;
    DisplayNode* node = object->displayObject();
    if (!node || node->destroyed || !node->def || node->def->kind != kCharEditText || !node->content)
        return nullptr;
    return node;
}

TextFieldContent* legacyTextFieldContent(Raz1Object* object) {
    DisplayNode* node = legacyTextFieldNode(object);
    return node ? static_cast<TextFieldContent*>(node->content) : nullptr;
}

// Undefined both for a field that never had a sheet and for one whose sheet was taken away.
Raz1Value legacyFieldStyleSheet(Raz1Object* field) {
    StyleSheetLink* link = linkOf(field);
    return link ? link->sheet.get() : Raz1Value::undefined();
}

// Returns what setText reports and leaves it to the caller to mark the field changed. False also
// when the object is no live field.
bool setLegacyFieldText(CorePlayer* player, Raz1Object* field, const std::u16string& text, TextMarkup markup) {
    TextFieldContent* content = legacyTextFieldContent(field);
    if (!content)
        return false;
    RichEdit& e = content->edit();
    // Declared before the scope so that it is destroyed after it; the engine may look up styles in
    // it for as long as the scope stands. Without a sheet it holds undefined and finds no style.
    LegacySheetStyles styles(player, e.hasStyleSheet ? legacyFieldStyleSheet(field) : Raz1Value::undefined());
    StyleSourceScope scope(e, &styles);
    return e.setText(text.data(), int64_t(text.size()), markup);
}

void reapplyLegacyStyleSheet(CorePlayer* player, Raz1Object* field) {
    DisplayNode* node = legacyTextFieldNode(field);
    if (!node)
        return;
    auto* content = static_cast<TextFieldContent*>(node->content);
    RichEdit& e = content->edit();
    LegacySheetStyles styles(player, legacyFieldStyleSheet(field));
    // Must be open before reapplyStyleSheet, which needs the sheet's styles to look up.
    StyleSourceScope scope(e, &styles);
    e.reapplyStyleSheet();
    legacyFieldChanged(node, content);
}

// Every change that shows goes through here: the content is told first, then the node is marked
// dirty.
void legacyFieldChanged(DisplayNode* node, TextFieldContent* content) {
    content->changed(node);
    node->markDirty(DisplayNode::kDirty);
}

// Copies the units, so the result does not depend on the collected string staying alive. A missing
// string gives empty text.
std::u16string legacyUnits(CorePlayer* player, Raz1Value value) {
    WideString* s = player->raz1()->toStringValue(value).string();
    return s ? std::u16string(s->chars(), size_t(s->length())) : std::u16string();
}

Raz1Value legacyString(CorePlayer* player, const std::u16string& units) {
    return Raz1Value::fromString(
        WideString::make(player->collector(), units.data(), int32_t(units.size()), StringOrigin::Unicode));
}

int32_t legacyRoundedInt(CorePlayer* player, Raz1Value value) {
    double d = player->raz1()->toNumber(value);
    if (std::isnan(d))
        return 0;
    // Rounds halves to even in the default rounding mode: 2.5 gives 2 and 3.5 gives 4. The clamp
    // comes before the cast, since casting a double outside the range of int32_t is undefined.
    return int32_t(std::clamp(std::nearbyint(d), -2147483648.0, 2147483647.0));
}

// Converts in place, and only objects; other values keep their type for the caller to test. An
// argument marked in both masks becomes a text. The loop stops at 32 because the masks have no
// more bits.
void legacyPrimitiveArguments(Raz1NativeCall& call, uint32_t textArguments, uint32_t numberArguments) {
    for (int32_t i = 0; i < call.argc && i < 32; ++i) {
        if (!call.args[i].isObject())
            continue;
        if (textArguments >> i & 1)
            call.player->raz1()->objectToStringValue(&call.args[i]);
        else if (numberArguments >> i & 1)
            call.player->raz1()->objectToNumberValue(&call.args[i]);
    }
}

// ---------------------------------------------------------------------------
// The dispatcher

void raz1DispatchTextFieldProperties(Raz1NativeCall& call) {
    int32_t selector = int32_t(call.methodNumber);
    // These three selectors are handled before the field is looked up, because none of them is
    // called on an existing field.
    if (selector == kConstructor) {
        construct(call);
        return;
    }
    if (selector == kCreateTextField) {
        createTextField(call);
        return;
    }
    if (selector == kGetFontList) {
        fontList(call);
        return;
    }
    Raz1Object* self = call.thisValue.object();
    DisplayNode* node = legacyTextFieldNode(self);
    if (!node)
        return;
    auto* content = static_cast<TextFieldContent*>(node->content);
    // Arguments are made primitive before the field is refreshed and before any handler reads
    // them, so the handlers meet objects only where they expect them, such as formats and style
    // sheets.
    legacyPrimitiveArguments(call, textArgumentsOf(selector), numberArgumentsOf(selector, call.argc));
    refreshFromVariable(call.player, node, content);
    if (selector >= kGetScroll && selector <= kSetStyleSheet)
        fieldProperty(call, self, node, content, selector);
    else if (selector >= kReplaceSel && selector <= kReplaceText)
        fieldMethod(call, self, node, content, selector);
    else if (selector >= kGetGridFitType && selector <= kSetFilters)
        renderingProperty(call, node, content, selector);
}

}  // namespace tuvo
