/*
 * Implements the native getters and setters behind a script TextFormat, each working on the
 * TextFormatRecord inside the object in argv[0]. Apart from display, a property is paired with a
 * presence bit: a null or undefined argument clears the bit, another accepted value is converted,
 * stored and marked, and a getter answers null while the bit is clear. Small typed helpers carry
 * that pattern, and macros stamp out the plain integer, flag and text pairs from them. Properties
 * with their own conversion or checks are written by hand. The class setup functions tell the VM
 * how to build the class and its instances.
 */
#include "player/api/text/TextFormatObject.h"

#include <algorithm>
#include <cmath>
#include <new>

#include "player/core/PlayerVMCore.h"
#include "vm/builtins/ArrayClass.h"
#include "vm/builtins/ArrayObject.h"
#include "player/api/text/ScriptTextValues.h"
#include "vm/core/String.h"
#include "vm/core/VMCore.h"
#include "vm/exec/CompiledBlock.h"
#include "vm/exec/ExecCore.h"
#include "vm/exec/DispatchTable.h"
#include "vm/exec/MethodEnv.h"
#include "vm/exec/Toplevel.h"

namespace tuvo {

namespace {

// The receiver is in argv[0] and must be an object, as the pointer from textFormatOf is used at
// once. The reference points into that object, so writes through it change the format itself.
TextFormatRecord& recordOf(ScriptValue* argv) { return textFormatOf(argv[0])->record(); }

// A script number as an integer: nearest (ties to even), NaN as 0, values
// beyond the range at its limits.
int32_t roundedInt(MethodEnv* env, ScriptValue v) {
    // For example 2.5 gives 2, 3.5 gives 4, and 1e12 gives 2147483647.
    double d = env->core()->valueToNumber(v);
    // NaN has to leave here: std::clamp would pass it through, and casting it to an integer is
    // undefined.
    if (std::isnan(d))
        return 0;
    // The clamp comes before the cast, so infinities and huge values are in range by the time they
    // become int32_t.
    return int32_t(std::clamp(std::nearbyint(d), -2147483648.0, 2147483647.0));
}

ScriptValue stringValue(MethodEnv* env, const std::u16string& s) {
    // The length is passed explicitly, so a zero unit inside the text does not end it.
    return stringToValue(env->core()->newStringUTF16(s.data(), int32_t(s.size())));
}

// The pointer to member picks the value and the field bit tells whether it counts. The two must
// name the same property, or a getter would test one property and return another.
ScriptValue getInt(ScriptValue* argv, uint32_t field, int32_t TextFormatRecord::*member) {
    TextFormatRecord& r = recordOf(argv);
    // An unset field reads as null, which keeps it apart from a stored 0.
    return r.has(field) ? intToValue(r.*member) : kNullObject;
}

ScriptValue setInt(MethodEnv* env, ScriptValue* argv, uint32_t field, int32_t TextFormatRecord::*member) {
    TextFormatRecord& r = recordOf(argv);
    if (isNullOrUndefined(argv[1])) {
        r.clear(field);
    } else {
        // The conversion runs before the mark, so a conversion that raises does not leave the
        // field newly marked as set.
        r.*member = roundedInt(env, argv[1]);
        r.mark(field);
    }
    return kUndefinedValue;
}

ScriptValue getFlag(ScriptValue* argv, uint32_t field, uint8_t TextFormatRecord::*member) {
    TextFormatRecord& r = recordOf(argv);
    // Flags have three states for scripts: null when unset, otherwise true or false. Testing only
    // the stored byte would merge unset with false.
    return r.has(field) ? boolToValue(r.*member != 0) : kNullObject;
}

ScriptValue setFlag(MethodEnv* env, ScriptValue* argv, uint32_t field, uint8_t TextFormatRecord::*member) {
    TextFormatRecord& r = recordOf(argv);
    if (isNullOrUndefined(argv[1])) {
        r.clear(field);
    } else {
        // The byte is normalised to 0 or 1 whatever kind of value came in.
        r.*member = env->core()->valueToBoolean(argv[1]) ? 1 : 0;
        r.mark(field);
    }
    return kUndefinedValue;
}

ScriptValue getText(MethodEnv* env, ScriptValue* argv, uint32_t field, std::u16string TextFormatRecord::*member) {
    TextFormatRecord& r = recordOf(argv);
    // Text properties answer with the null string rather than the null object, so the result keeps
    // the string kind.
    return r.has(field) ? stringValue(env, r.*member) : kNullString;
}

ScriptValue setText(ScriptValue* argv, uint32_t field, std::u16string TextFormatRecord::*member) {
    TextFormatRecord& r = recordOf(argv);
    if (isNullOrUndefined(argv[1])) {
        r.clear(field);
    } else {
        r.*member = unitsOfString(argv[1]);
        // A string is marked even when it has no characters, so it stays distinct from an unset
        // property.
        r.mark(field);
    }
    return kUndefinedValue;
}

}  // namespace

// Only the kind of value is tested, not the class, so a caller must already know that an object
// passed here is a TextFormat.
TextFormatObject* textFormatOf(ScriptValue v) {
    return isObjectValue(v) ? static_cast<TextFormatObject*>(valuePointer(v)) : nullptr;
}

// The VM calls this through the pointer handed to ClassClosure. The object is constructed in place
// in memory from the collector that owns the class, with the size taken from the instance traits.
void* TextFormatObject::create(void* classObject) {
    auto* c = static_cast<ClassClosure*>(classObject);
    DispatchTable* it = c->instanceTable();
    return ::new (ScriptObject::allocate(gcOf(c), it->traits())) TextFormatObject(it, c->prototype());
}

void* TextFormatClass::createClass(void* classTable) {
    auto* t = static_cast<DispatchTable*>(classTable);
    return ::new (ScriptObject::allocate(gcOf(t), t->traits())) TextFormatClass(t);
}

TextFormatClass::TextFormatClass(DispatchTable* vt) : ClassClosure(vt, &TextFormatObject::create) {
    // create() passes the class prototype to each instance, so the prototype is made here, before
    // instances can be.
    createPrototype();
}

// Size and slot offset are the same number for both class and instance, which places the
// script-declared slots directly after the C++ part. The sizes are narrowed to 16 bits, so both
// types must stay below 65536 bytes.
void nativeClass_TextFormatClass(NativeClassEntry& e) {
    e.createClass = reinterpret_cast<uintptr_t>(&TextFormatClass::createClass);
    e.classSize = e.classSlotOffset = uint16_t(sizeof(TextFormatClass));
    e.instanceSize = e.instanceSlotOffset = uint16_t(sizeof(TextFormatObject));
}

ScriptValue native_TextFormat_get_align(MethodEnv* env, int32_t, ScriptValue* argv) {
    TextFormatRecord& r = recordOf(argv);
    // The range test guards the index into the four names, so a record holding another number
    // reads as null instead of running past the table.
    if (!r.has(kFormatAlign) || r.align < 0 || r.align > 3)
        return kNullString;
    return stringToValue(playerString(env->core(), kTextAlignNames[r.align]));
}

ScriptValue native_TextFormat_set_align(MethodEnv* env, int32_t, ScriptValue* argv) {
    TextFormatRecord& r = recordOf(argv);
    if (isNullOrUndefined(argv[1])) {
        r.clear(kFormatAlign);
        return kUndefinedValue;
    }
    // The index of the matching name is what gets stored, so the order of kTextAlignNames defines
    // the numbers in the record, and get_align relies on the same order.
    for (int32_t i = 0; i < 4; ++i) {
        if (isPlayerString(env->core(), argv[1], kTextAlignNames[i])) {
            r.align = i;
            r.mark(kFormatAlign);
            return kUndefinedValue;
        }
    }
    // A name that matches nothing is an argument error and leaves the record untouched. The call
    // must not come back, since no value is returned after it.
    env->toplevel()->raiseArgumentErrorNamed(kErrorNotAcceptedValue, "align");
}

// Display has no presence bit: the number alone decides, and one outside 0 to 2 reads as null.
ScriptValue native_TextFormat_get_display(MethodEnv* env, int32_t, ScriptValue* argv) {
    TextFormatRecord& r = recordOf(argv);
    if (r.display < 0 || r.display > 2)
        return kNullString;
    return stringToValue(playerString(env->core(), kTextDisplayNames[r.display]));
}

ScriptValue native_TextFormat_set_display(MethodEnv* env, int32_t, ScriptValue* argv) {
    // With no unset state to fall back to, null is a type error here, where the other setters
    // clear their field.
    if (isNullOrUndefined(argv[1]))
        env->toplevel()->raiseTypeErrorNamed(kErrorNullParameter, "display");
    TextFormatRecord& r = recordOf(argv);
    // The fallback is stored first and overwritten by a match, so an unknown name is accepted as
    // kDisplayOther, unlike an unknown align, which raises.
    r.display = kDisplayOther;
    for (int32_t i = 0; i < 3; ++i)
        if (isPlayerString(env->core(), argv[1], kTextDisplayNames[i]))
            r.display = i;
    return kUndefinedValue;
}

ScriptValue native_TextFormat_get_font(MethodEnv* env, int32_t, ScriptValue* argv) {
    return getText(env, argv, kFormatFont, &TextFormatRecord::font);
}

ScriptValue native_TextFormat_set_font(MethodEnv*, int32_t, ScriptValue* argv) {
    TextFormatRecord& r = recordOf(argv);
    if (isNullOrUndefined(argv[1])) {
        r.clear(kFormatFont);
    } else {
        std::u16string name = unitsOfString(argv[1]);
        // The name goes through the record's own setFont instead of a plain member write, so this
        // setter does not use setText and does not mark the field itself.
        r.setFont(name.data(), name.size());
    }
    return kUndefinedValue;
}

ScriptValue native_TextFormat_get_color(MethodEnv*, int32_t, ScriptValue* argv) {
    return getInt(argv, kFormatColor, &TextFormatRecord::color);
}

ScriptValue native_TextFormat_set_color(MethodEnv* env, int32_t, ScriptValue* argv) {
    TextFormatRecord& r = recordOf(argv);
    if (isNullOrUndefined(argv[1])) {
        r.clear(kFormatColor);
    } else {
        // Colours avoid roundedInt because its clamp would damage them: 0xFFFFFFFF is 4294967295
        // and would become 2147483647.
        r.color = env->core()->valueToInt32(argv[1]);
        r.mark(kFormatColor);
    }
    return kUndefinedValue;
}

ScriptValue native_TextFormat_get_letterSpacing(MethodEnv* env, int32_t, ScriptValue* argv) {
    TextFormatRecord& r = recordOf(argv);
    return r.has(kFormatLetterSpacing) ? env->core()->doubleToValue(r.letterSpacing) : kNullObject;
}

ScriptValue native_TextFormat_set_letterSpacing(MethodEnv* env, int32_t, ScriptValue* argv) {
    TextFormatRecord& r = recordOf(argv);
    if (isNullOrUndefined(argv[1])) {
        r.clear(kFormatLetterSpacing);
    } else {
        // Spacing is kept as a double without rounding, so 1.5 stays 1.5 where setInt would store
        // 2.
        r.letterSpacing = env->core()->valueToNumber(argv[1]);
        r.mark(kFormatLetterSpacing);
    }
    return kUndefinedValue;
}

// A new array is built on each read. Changing it in script does not touch the record until it is
// assigned back through the setter.
ScriptValue native_TextFormat_get_tabStops(MethodEnv* env, int32_t, ScriptValue* argv) {
    TextFormatRecord& r = recordOf(argv);
    if (!r.has(kFormatTabStops))
        return kNullObject;
    ArrayObject* a = ArrayClass::of(env->toplevel())->createArray(uint32_t(r.tabStops.size()));
    for (int32_t stop : r.tabStops)
        a->push(intToValue(stop));
    return objectToValue(a);
}

ScriptValue native_TextFormat_set_tabStops(MethodEnv* env, int32_t, ScriptValue* argv) {
    TextFormatRecord& r = recordOf(argv);
    if (isNullOrUndefined(argv[1])) {
        r.clear(kFormatTabStops);
        return kUndefinedValue;
    }
    auto* array = static_cast<ScriptObject*>(valuePointer(argv[1]));
    uint32_t n = array->getLength();
    if (n == 0) {
        r.tabStops.clear();
        return kUndefinedValue;
    }
    // A length of 1073741824 or more is ignored silently, before memory is reserved for it, and
    // the old stops stay.
    if (n >= (1u << 30))
        return kUndefinedValue;
    // The stops are gathered in a local list and moved in only when complete, so a failure while
    // reading or converting an element leaves the old list whole. An array of 10.4 and 20.6 is
    // stored as 10 and 21.
    std::vector<int32_t> stops;
    stops.reserve(n);
    for (uint32_t i = 0; i < n; ++i)
        stops.push_back(roundedInt(env, array->getIndexProperty(i)));
    r.tabStops = std::move(stops);
    r.mark(kFormatTabStops);
    return kUndefinedValue;
}

// The name serves twice, as the suffix of the native and as the record member, so both must be
// spelled alike. With size it yields native_TextFormat_get_size and native_TextFormat_set_size
// working on TextFormatRecord::size.
#define TUVO_INT_PROPERTY(name, field)                                                    \
    ScriptValue native_TextFormat_get_##name(MethodEnv*, int32_t, ScriptValue* argv) {   \
        return getInt(argv, field, &TextFormatRecord::name);                              \
    }                                                                                     \
    ScriptValue native_TextFormat_set_##name(MethodEnv* env, int32_t, ScriptValue* argv) { \
        return setInt(env, argv, field, &TextFormatRecord::name);                         \
    }
// Only int32_t members that want rounding and clamping belong in this list. The flag and text
// lists below follow the same scheme with uint8_t and std::u16string members.
TUVO_INT_PROPERTY(blockIndent, kFormatBlockIndent)
TUVO_INT_PROPERTY(indent, kFormatIndent)
TUVO_INT_PROPERTY(leading, kFormatLeading)
TUVO_INT_PROPERTY(leftMargin, kFormatLeftMargin)
TUVO_INT_PROPERTY(rightMargin, kFormatRightMargin)
TUVO_INT_PROPERTY(size, kFormatSize)
#undef TUVO_INT_PROPERTY

#define TUVO_FLAG_PROPERTY(name, field)                                                   \
    ScriptValue native_TextFormat_get_##name(MethodEnv*, int32_t, ScriptValue* argv) {   \
        return getFlag(argv, field, &TextFormatRecord::name);                             \
    }                                                                                     \
    ScriptValue native_TextFormat_set_##name(MethodEnv* env, int32_t, ScriptValue* argv) { \
        return setFlag(env, argv, field, &TextFormatRecord::name);                        \
    }
TUVO_FLAG_PROPERTY(bold, kFormatBold)
TUVO_FLAG_PROPERTY(bullet, kFormatBullet)
TUVO_FLAG_PROPERTY(italic, kFormatItalic)
TUVO_FLAG_PROPERTY(kerning, kFormatKerning)
TUVO_FLAG_PROPERTY(underline, kFormatUnderline)
#undef TUVO_FLAG_PROPERTY

#define TUVO_TEXT_PROPERTY(name, field)                                                   \
    ScriptValue native_TextFormat_get_##name(MethodEnv* env, int32_t, ScriptValue* argv) { \
        return getText(env, argv, field, &TextFormatRecord::name);                        \
    }                                                                                     \
    ScriptValue native_TextFormat_set_##name(MethodEnv*, int32_t, ScriptValue* argv) {   \
        return setText(argv, field, &TextFormatRecord::name);                             \
    }
TUVO_TEXT_PROPERTY(target, kFormatTarget)
TUVO_TEXT_PROPERTY(url, kFormatUrl)
#undef TUVO_TEXT_PROPERTY

}  // namespace tuvo
