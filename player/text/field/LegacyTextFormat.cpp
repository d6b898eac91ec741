// The legacy TextFormat: its constructor, its properties (a getter answers
// null while the field is unset; a setter given undefined or null clears
// it) and getTextExtent, which measures a text in the format.
#include <algorithm>
#include <cmath>
#include <memory>

#include "player/core/AppRuntime.h"
#include "player/core/CorePlayer.h"
#include "player/legacy/Raz1Object.h"
#include "player/legacy/Raz1PlayerState.h"
#include "player/legacy/WideString.h"
#include "player/moviemodel/SwfMovie.h"
#include "player/text/RichEdit.h"
#include "player/text/TextEngineFonts.h"
#include "player/text/TextFieldContent.h"
#include "player/text/TextFormatRecord.h"
#include "player/text/TextFormatRecords.h"
#include "player/text/field/LegacyTextObjects.h"

namespace tuvo {

namespace {

// Property ids: getter 2i + 1, setter 2i + 2 in this order; kerning and
// letterSpacing exist for code of SWF 8 and later.
const char kFormatProperties[] =
    "font\0size\0color\0url\0target\0bold\0italic\0underline\0align\0leftMargin\0rightMargin\0indent\0"
    "leading\0blockIndent\0tabStops\0bullet\0display\0";
const char* const kSwf8Properties[] = {"kerning", "letterSpacing"};
// The seventeen names of kFormatProperties take ids 1 to 34, so kerning starts at 2 * 17 + 1 = 35;
// adding a name to that list moves this number and the enum below.
constexpr uintptr_t kFirstSwf8Property = 35;

// The values must follow the order of the registered names: property() takes an odd selector for a
// getter and an even one for a setter, and turns a setter into a table index with selector / 2 -
// 1. Ids 39 to 42 belong to no member.
enum FormatSelector : int32_t {
    kConstructor = 0,
    kGetFont = 1, kSetFont, kGetSize, kSetSize, kGetColor, kSetColor, kGetUrl, kSetUrl, kGetTarget, kSetTarget,
    kGetBold, kSetBold, kGetItalic, kSetItalic, kGetUnderline, kSetUnderline, kGetAlign, kSetAlign,
    kGetLeftMargin, kSetLeftMargin, kGetRightMargin, kSetRightMargin, kGetIndent, kSetIndent,
    kGetLeading, kSetLeading, kGetBlockIndent, kSetBlockIndent, kGetTabStops, kSetTabStops,
    kGetBullet, kSetBullet, kGetDisplay, kSetDisplay, kGetKerning, kSetKerning,
    kGetLetterSpacing, kSetLetterSpacing,
    kGetTextExtent = 43,
};

Raz1Value nameValue(CorePlayer* player, const char* text) { return player->raz1()->newString(text); }

// The numeric setters of margins and indents: below SWF 8 ToInteger with
// negative values made 0; from 8 ToNumber rounded, negatives made 0 only
// where `negative` says so.
enum class Negative : uint8_t { Keep, Clamp };

// Below SWF 8 the `negative` argument has no effect: -5 becomes 0 for every caller. From SWF 8 on,
// -5 stays -5 with Keep and becomes 0 with Clamp.
int32_t marginValue(CorePlayer* player, Raz1Value v, Negative negative) {
    if (player->runningSwfVersion() < 8)
        return std::max(player->raz1()->toInteger(v), 0);
    int32_t n = legacyRoundedInt(player, v);
    return negative == Negative::Clamp ? std::max(n, 0) : n;
}

// Replaces the whole list or leaves it alone. A value that converts to no object changes nothing.
void setTabStops(CorePlayer* player, TextFormatRecord& r, Raz1Value value) {
    Raz1Object* array = player->raz1()->toObject(value);
    if (!array)
        return;
    int32_t length = array->getLength();
    if (length < 1) {
        // A format that never had tab stops therefore goes on answering null, while one that had
        // them now answers an empty array.
        r.tabStops.clear();  // the set bit stays as it was
        return;
    }
    // The length is at least 1 here, so this refuses lengths of 0x40000000 and more; the earlier
    // stops stay in place.
    if (uint32_t(length) & 0xC0000000u)
        return;
    // The stops gather in a local list, so the record keeps its old ones until every element has
    // been converted.
    std::vector<int32_t> stops;
    // The length comes from the script's array, so only room for up to 4096 stops is taken ahead;
    // a longer list grows as it is filled.
    stops.reserve(size_t(std::min(length, 4096)));
    bool rounded = player->runningSwfVersion() >= 8;
    for (int32_t i = 0; i < length; ++i) {
        Raz1Value element;
        array->getElement(i, &element);
        stops.push_back(rounded ? legacyRoundedInt(player, element) : player->raz1()->toInteger(element));
    }
    r.tabStops = std::move(stops);
    r.mark(kFormatTabStops);
}

// Each call builds a new array from the record. A script that changes the returned array does not
// change the format until it assigns the array back to tabStops.
Raz1Value tabStopsValue(CorePlayer* player, const TextFormatRecord& r) {
    Raz1Object* array = player->raz1()->newArray();
    for (int32_t stop : r.tabStops)
        array->push(player->raz1()->newNumber(stop), 0);
    return Raz1Value::fromObject(array);
}

// Registers the properties on the object's prototype (once per prototype).
void registerProperties(CorePlayer* player, Raz1Object* object) {
    // A false answer ends the whole registration, so the SWF version running when a prototype is
    // first filled also decides whether it gets kerning and letterSpacing.
    if (!object->addNativeProperties(kFormatProperties, raz1DispatchTextFormat, 1))
        return;
    if (player->runningSwfVersion() < 8)
        return;
    Raz1Object* proto = object->getProto();
    // Pass 0 gives kerning the ids 35 and 36, pass 1 gives letterSpacing 37 and 38, matching the
    // last four property selectors of the enum.
    for (uintptr_t i = 0; i < 2; ++i)
        proto->addNativeProperty(player->raz1()->newString(kSwf8Properties[i]), raz1DispatchTextFormat,
                                 kFirstSwf8Property + 2 * i, kFirstSwf8Property + 2 * i + 1, 0);
}

// Makes a script function that is served by the same dispatcher as the properties; `method` is the
// FormatSelector value it stands for.
Raz1Object* nativeFunction(CorePlayer* player, uintptr_t method) {
    Raz1Object* f = player->raz1()->newObject();
    f->setCallHandler(raz1DispatchTextFormat);
    f->setNativeData(method);
    player->raz1()->attachGlobalClass(f, "Function", Raz1PlayerState::ProtoLink::HiddenBefore6);
    return f;
}

// Attaches a new record to an object of the text-format kind.
TextFormatRecord* attachRecord(Raz1Object* object) {
    // The peer passes to the object as its native data, and the returned pointer reaches into it,
    // so that pointer is good only as long as the peer lives.
    auto* peer = new LegacyTextFormat;
    object->setKind(kRaz1KindTextFormat);
    object->setNativeData(reinterpret_cast<uintptr_t>(peer));
    // The handler also serves as a mark of identity: legacyTextFormatRecord takes the native data
    // for a LegacyTextFormat only if this handler and the kind are both in place.
    object->setNativeHandler(releaseNativePeer);
    return &peer->record;
}

// Turns the plain object made by `new` into a text format and fills its record from up to fifteen
// arguments.
void construct(Raz1NativeCall& call) {
    CorePlayer* player = call.player;
    Raz1Object* self = call.thisValue.object();
    // Only a plain object without native data is accepted. Once attachRecord has changed the kind,
    // a second run on the same object stops here, so its peer is never replaced.
    if (!call.isConstruct || !self || self->kind() != kRaz1KindObject || self->nativeData())
        return;
    // font, url, target and align are texts; size, color, the margins,
    // indent, leading and letterSpacing numbers.
    legacyPrimitiveArguments(call, 1u << 0 | 1u << 6 | 1u << 7 | 1u << 8,
                             1u << 1 | 1u << 2 | 1u << 9 | 1u << 10 | 1u << 11 | 1u << 12 | 1u << 13);
    registerProperties(player, self);
    // Unlike the properties, which go on the prototype, getTextExtent is set on every constructed
    // object itself, kept out of enumeration.
    self->setMember(player->raz1()->newString("getTextExtent"),
                    Raz1Value::fromObject(nativeFunction(player, kGetTextExtent)), kRaz1DontEnum);
    TextFormatRecord& r = *attachRecord(self);
    // The positions follow the constructor's own order, not that of the property ids: url is
    // argument 6 but property 3. blockIndent, tabStops, bullet and display have no position and
    // can only be set afterwards.
    for (int32_t i = 0; i < call.argc && i < 15; ++i) {
        Raz1Value v = call.args[i];
        // A skipped argument leaves its field unset, and the ones after it are still read, so a
        // script can pass null for the font and still give a size.
        if (v.isNullOrUndefined())
            continue;
        switch (i) {
        case 0: {
            std::u16string name = legacyUnits(player, v);
            // No mark() follows here or after setAlignFromName, unlike the fields stored directly:
            // those two methods decide for themselves what the name does to the record.
            r.setFont(name.data(), name.size());
            break;
        }
        case 1:
            // The constructor uses toInteger in every SWF version, while the size setter rounds
            // from SWF 8 on: 12.6 gives 12 here and 13 there.
            r.size = player->raz1()->toInteger(v);
            r.mark(kFormatSize);
            break;
        case 2:
            r.color = player->raz1()->toInteger(v);
            r.mark(kFormatColor);
            break;
        case 3:
            r.bold = player->raz1()->toBoolean(v);
            r.mark(kFormatBold);
            break;
        case 4:
            r.italic = player->raz1()->toBoolean(v);
            r.mark(kFormatItalic);
            break;
        case 5:
            r.underline = player->raz1()->toBoolean(v);
            r.mark(kFormatUnderline);
            break;
        case 6: r.url = legacyUnits(player, v); r.mark(kFormatUrl); break;
        case 7: r.target = legacyUnits(player, v); r.mark(kFormatTarget); break;
        case 8: {
            std::u16string name = legacyUnits(player, v);
            r.setAlignFromName(name.data(), name.size());
            break;
        }
        case 9:
            // No clamp is applied to margins here, so a negative one is stored as given, whereas
            // the margin setters turn it into 0.
            r.leftMargin = player->raz1()->toInteger(v);
            r.mark(kFormatLeftMargin);
            break;
        case 10:
            r.rightMargin = player->raz1()->toInteger(v);
            r.mark(kFormatRightMargin);
            break;
        case 11:
            r.indent = player->raz1()->toInteger(v);
            r.mark(kFormatIndent);
            break;
        case 12:
            r.leading = player->raz1()->toInteger(v);
            r.mark(kFormatLeading);
            break;
        case 13:
            // Letter spacing keeps its fraction, so 0.5 stays 0.5; the other numeric fields are
            // stored as integers.
            r.letterSpacing = player->raz1()->toNumber(v);
            r.mark(kFormatLetterSpacing);
            break;
        case 14:
            r.kerning = player->raz1()->toBoolean(v);
            r.mark(kFormatKerning);
            break;
        }
    }
}

// A number in pixels as getTextExtent reports it: truncated for code of
// SWF 7 and below.
Raz1Value extentNumber(CorePlayer* player, double pixels, int32_t version) {
    // For example, 37.85 pixels is reported as 37 to SWF 7 and as 37.85 to SWF 8.
    return player->raz1()->newNumber(version <= 7 ? std::trunc(pixels) : pixels);
}

// Tells whether the root movie holds a font of the record's name, in either of its two font
// tables. textExtent uses the answer to choose outlines. Without a font, a host or a root movie it
// is false.
bool isEmbeddedFontName(CorePlayer* player, const TextFormatRecord& r) {
    if (!r.has(kFormatFont))
        return false;
    SwfMovie* movie = player->host() ? player->host()->rootMovie() : nullptr;
    if (!movie)
        return false;
    std::string name = utf8Of(r.font);
    // Bit 0 is bold and bit 1 italic, so a bold italic format asks for style 3; an unset flag
    // counts as off.
    uint8_t style = uint8_t((r.has(kFormatBold) && r.bold ? 1 : 0) | (r.has(kFormatItalic) && r.italic ? 2 : 0));
    return movie->findFont(name.c_str(), style, SwfMovie::FontTable::Classic, SwfMovie::StyleMatch::Nearest) ||
           movie->findFont(name.c_str(), style, SwfMovie::FontTable::FontFile, SwfMovie::StyleMatch::Nearest);
}

// Lays the text out in a temporary field and returns an object with the measured figures. Without
// a text the result is left untouched.
void textExtent(Raz1NativeCall& call, TextFormatRecord& r) {
    CorePlayer* player = call.player;
    // The first mask names argument 0 as a text, the second argument 1 as a number.
    legacyPrimitiveArguments(call, 1u, 2u);
    if (call.argc < 1 || call.args[0].isNullOrUndefined())
        return;
    int32_t version = player->runningSwfVersion();
    std::u16string text = legacyUnits(player, call.args[0]);
    FontSizeCap cap = version >= 12 ? FontSizeCap::Uncapped : FontSizeCap::Cap127;
    TextFieldContent field{uint32_t(version)};
    RichEdit& e = field.edit();
    double width = 0, height = 0, ascent = 0, descent = 0;
    // Only undefined counts as no width: a null is taken as given and goes through toNumber.
    bool widthGiven = call.argc >= 2 && !call.args[1].isUndefined();
    double widthArgument = widthGiven ? player->raz1()->toNumber(call.args[1]) : 0;
    if (version < 7) {
        // A stand-alone engine in the record's character format measures
        // the text; its figures are reported as it gives them.
        r.applyToCharFormat(e.charFormat, cap, e.swfVersion());
        // The character format was changed in place, so its metrics have to be dropped before the
        // text is set and measured.
        e.charFormat.invalidateMetrics();
        e.setPlainText(text.data(), int64_t(text.size()));
        width = e.textWidth();
        height = e.textHeight();
    } else {
        // A pixel is 20 twips, so a width of 100 gives 2000. The upper limit keeps the conversion
        // to int32_t in range; zero, negative and NaN widths fail the comparison and give 20.
        int32_t twips = widthArgument > 0 ? int32_t(std::min(widthArgument * 20.0, 2147483647.0)) : 20;
        // Wrapping is on only when a width was given. Otherwise the box is one pixel wide, and
        // wrapping at it would break the text and spoil its width.
        e.flags = kEditReadOnly | (widthGiven ? kEditWordWrap : 0u) | (isEmbeddedFontName(player, r) ? kEditUseOutlines : 0u);
        // A small positive width can still come out below 20 twips, such as 0.5 pixels giving 10,
        // and is raised to one pixel here.
        e.setBounds({0, std::max(twips, 20), 0, 2000});
        // The format goes in as the default before the text and again over the full range once the
        // text is there and its length known. The relayout must come before any figure is read.
        r.applyAsDefault(e, cap);
        e.setText(text.data(), int64_t(text.size()), TextMarkup::Plain);
        r.applyToRange(e, 0, e.length(), cap);
        e.fullRelayout();
        width = e.scriptPixels(e.textWidth(), Axis::Horizontal);
        height = e.scriptPixels(e.textHeight(), Axis::Vertical);
        LineMetricsPixels m;
        // Ascent and descent describe the first line only and stay 0 if it has no metrics.
        if (e.lineMetricsPixels(0, &m)) {
            ascent = m.ascent;
            descent = m.descent;
        }
    }
    Raz1Object* out = player->raz1()->newObject();
    out->setMember(player->raz1()->newString("width"), extentNumber(player, width, version), 0);
    out->setMember(player->raz1()->newString("height"), extentNumber(player, height, version), 0);
    if (version >= 7) {
        // A given width is returned as it was passed; otherwise 4 pixels are added to the measured
        // one. Truncation comes after the sum, so a width of 36.9 gives 40 in SWF 7. An empty
        // measure stays 0.
        double fieldWidth = width == 0 ? 0 : widthGiven ? widthArgument : width + 4;
        double fieldHeight = height == 0 ? 0 : height + 4;
        out->setMember(player->raz1()->newString("textFieldWidth"), extentNumber(player, fieldWidth, version), 0);
        out->setMember(player->raz1()->newString("textFieldHeight"), extentNumber(player, fieldHeight, version), 0);
        out->setMember(player->raz1()->newString("ascent"), extentNumber(player, ascent, version), 0);
        out->setMember(player->raz1()->newString("descent"), extentNumber(player, descent, version), 0);
    }
    call.result = Raz1Value::fromObject(out);
}

// The text and numeric setters' argument kinds.
bool isTextSetter(int32_t selector) {
    return selector == kSetFont || selector == kSetUrl || selector == kSetTarget || selector == kSetAlign ||
           selector == kSetDisplay;
}

// Serves all getters and setters. Getters only read the record and set call.result; setters leave
// call.result alone.
void property(Raz1NativeCall& call, TextFormatRecord& r, int32_t selector) {
    CorePlayer* player = call.player;
    bool setter = (selector & 1) == 0;
    if (!setter) {
        // Getters: null while unset (display always answers).
        auto number = [&](uint32_t field, double v) {
            call.result = r.has(field) ? player->raz1()->newNumber(v) : Raz1Value::null();
        };
        auto flag = [&](uint32_t field, uint8_t v) {
            call.result = r.has(field) ? Raz1Value::fromBool(v != 0) : Raz1Value::null();
        };
        auto text = [&](uint32_t field, const std::u16string& v) {
            call.result = r.has(field) ? legacyString(player, v) : Raz1Value::null();
        };
        switch (selector) {
        case kGetFont: text(kFormatFont, r.font); break;
        case kGetSize: number(kFormatSize, r.size); break;
        case kGetColor: number(kFormatColor, r.color); break;
        case kGetUrl: text(kFormatUrl, r.url); break;
        case kGetTarget: text(kFormatTarget, r.target); break;
        case kGetBold: flag(kFormatBold, r.bold); break;
        case kGetItalic: flag(kFormatItalic, r.italic); break;
        case kGetUnderline: flag(kFormatUnderline, r.underline); break;
        case kGetAlign:
            // The range check guards the index into the table of names, so a value outside 0 to 3
            // answers null even when the field is set.
            call.result = r.has(kFormatAlign) && r.align >= 0 && r.align <= 3
                              ? nameValue(player, kPlayerStringTexts[kTextAlignNames[r.align]])
                              : Raz1Value::null();
            break;
        case kGetLeftMargin: number(kFormatLeftMargin, r.leftMargin); break;
        case kGetRightMargin: number(kFormatRightMargin, r.rightMargin); break;
        case kGetIndent: number(kFormatIndent, r.indent); break;
        case kGetLeading: number(kFormatLeading, r.leading); break;
        case kGetBlockIndent: number(kFormatBlockIndent, r.blockIndent); break;
        case kGetTabStops: call.result = r.has(kFormatTabStops) ? tabStopsValue(player, r) : Raz1Value::null(); break;
        case kGetBullet: flag(kFormatBullet, r.bullet); break;
        case kGetDisplay:
            // Any value other than inline and none takes entry 0; no set bit is asked for, since
            // the display setter marks none.
            call.result = nameValue(player, kPlayerStringTexts[kTextDisplayNames[r.display == kDisplayInline ? 1
                                                                                 : r.display == kDisplayNone ? 2
                                                                                                             : 0]]);
            break;
        case kGetKerning: flag(kFormatKerning, r.kerning); break;
        case kGetLetterSpacing: number(kFormatLetterSpacing, r.letterSpacing); break;
        }
        return;
    }
    // A setter called with no argument changes nothing, unlike one called with undefined or null.
    if (call.argc < 1)
        return;
    // Whatever is not listed here or in isTextSetter counts as numeric, so a new flag or object
    // property must be added to this list. Flags and tab stops are in neither mask; setTabStops
    // needs the value as an object.
    bool numeric = !isTextSetter(selector) && selector != kSetTabStops && selector != kSetBold &&
                   selector != kSetItalic && selector != kSetUnderline && selector != kSetBullet &&
                   selector != kSetKerning;
    legacyPrimitiveArguments(call, isTextSetter(selector) ? 1u : 0u, numeric ? 1u : 0u);
    Raz1Value v = call.args[0];
    if (v.isNullOrUndefined()) {
        // Align and display keep their value; every other field is unset.
        static const uint32_t kFields[] = {kFormatFont, kFormatSize, kFormatColor, kFormatUrl, kFormatTarget,
                                           kFormatBold, kFormatItalic, kFormatUnderline, 0, kFormatLeftMargin,
                                           kFormatRightMargin, kFormatIndent, kFormatLeading, kFormatBlockIndent,
                                           kFormatTabStops, kFormatBullet, 0, kFormatKerning, kFormatLetterSpacing};
        // kSetFont (2) gives 0 and kSetLetterSpacing (38) gives 18, the last entry. Align (18) and
        // display (34) land on 8 and 16, whose masks are 0, so no field is named for clearing.
        int32_t index = selector / 2 - 1;
        if (index >= 0 && index < int32_t(sizeof kFields / sizeof kFields[0]))
            r.clear(kFields[index]);
        return;
    }
    bool swf8 = player->runningSwfVersion() >= 8;
    // The caller converts the value, since the rule differs by field and version; setFlag below
    // converts `v` itself because every flag uses the same rule.
    auto setInt = [&](uint32_t field, int32_t& slot, int32_t value) {
        slot = value;
        r.mark(field);
    };
    auto setFlag = [&](uint32_t field, uint8_t& slot) {
        slot = player->raz1()->toBoolean(v) ? 1 : 0;
        r.mark(field);
    };
    switch (selector) {
    case kSetFont: {
        std::u16string name = legacyUnits(player, v);
        r.setFont(name.data(), name.size());
        break;
    }
    case kSetSize:
        setInt(kFormatSize, r.size, swf8 ? legacyRoundedInt(player, v) : player->raz1()->toInteger(v));
        break;
    // Color is never rounded, whatever the version, unlike size and the margins.
    case kSetColor: setInt(kFormatColor, r.color, player->raz1()->toInteger(v)); break;
    case kSetUrl: r.url = legacyUnits(player, v); r.mark(kFormatUrl); break;
    case kSetTarget: r.target = legacyUnits(player, v); r.mark(kFormatTarget); break;
    case kSetBold: setFlag(kFormatBold, r.bold); break;
    case kSetItalic: setFlag(kFormatItalic, r.italic); break;
    case kSetUnderline: setFlag(kFormatUnderline, r.underline); break;
    case kSetAlign: {
        std::u16string name = legacyUnits(player, v);
        r.setAlignFromName(name.data(), name.size());
        break;
    }
    case kSetLeftMargin: setInt(kFormatLeftMargin, r.leftMargin, marginValue(player, v, Negative::Clamp)); break;
    case kSetRightMargin: setInt(kFormatRightMargin, r.rightMargin, marginValue(player, v, Negative::Clamp)); break;
    case kSetIndent: setInt(kFormatIndent, r.indent, marginValue(player, v, Negative::Keep)); break;
    case kSetLeading: setInt(kFormatLeading, r.leading, marginValue(player, v, Negative::Keep)); break;
    case kSetBlockIndent: setInt(kFormatBlockIndent, r.blockIndent, marginValue(player, v, Negative::Keep)); break;
    case kSetTabStops: setTabStops(player, r, v); break;
    case kSetBullet: setFlag(kFormatBullet, r.bullet); break;
    case kSetDisplay: {
        std::u16string name = legacyUnits(player, v);
        // The comparison is exact and case-sensitive: "Inline" or any unknown word gives block.
        r.display = name == u"inline" ? kDisplayInline : name == u"none" ? kDisplayNone : kDisplayBlock;
        break;
    }
    case kSetKerning: setFlag(kFormatKerning, r.kerning); break;
    case kSetLetterSpacing:
        r.letterSpacing = player->raz1()->toNumber(v);
        r.mark(kFormatLetterSpacing);
        break;
    }
}

}  // namespace

// Finds the record behind a script value, or null if the value is not a text format. Kind, handler
// and native data must all agree before the cast, because native data of another kind of object
// would be read as the wrong type. The object keeps ownership of the record.
TextFormatRecord* legacyTextFormatRecord(Raz1Value value) {
    Raz1Object* object = value.isObject() ? value.object() : nullptr;
    if (!object || object->kind() != kRaz1KindTextFormat || object->nativeHandler() != releaseNativePeer ||
        !object->nativeData())
        return nullptr;
    return &reinterpret_cast<LegacyTextFormat*>(object->nativeData())->record;
}

// Makes a script object from a record on the native side, without running construct. The
// assignment copies the values together with which of them are set, so later changes through the
// object do not reach `record`.
Raz1Object* newLegacyTextFormat(CorePlayer* player, const TextFormatRecord& record) {
    Raz1Object* object = player->raz1()->newObject();
    player->raz1()->attachGlobalClass(object, "TextFormat", Raz1PlayerState::ProtoLink::Visible);
    *attachRecord(object) = record;
    return object;
}

// The one entry point for the constructor, the properties and getTextExtent, told apart by the
// method number.
void raz1DispatchTextFormat(Raz1NativeCall& call) {
    int32_t selector = int32_t(call.methodNumber);
    // The constructor has to be handled before the record lookup, since its object has no record
    // yet.
    if (selector == kConstructor) {
        construct(call);
        return;
    }
    // A getter, setter or getTextExtent called on any other object ends here, with the result
    // untouched.
    TextFormatRecord* record = legacyTextFormatRecord(call.thisValue);
    if (!record)
        return;
    // getTextExtent lies outside the property range; numbers that match neither test, such as 39
    // to 42, do nothing.
    if (selector == kGetTextExtent)
        textExtent(call, *record);
    else if (selector >= kGetFont && selector <= kSetLetterSpacing)
        property(call, *record, selector);
}

}  // namespace tuvo
