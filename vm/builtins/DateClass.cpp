/*
 * Implements construction, calling and the script natives of Date around one stored time value in
 * milliseconds. Natives find the receiver in argv[0] and their arguments from argv[1] on, convert
 * these through the ExecCore, and leave calendar, parsing and text work to the DateMath,
 * DateParser and DateFormat helpers. Getters derive their field from the stored time at each call,
 * while setters compute a new time, store it and return it. Reads of the current time are
 * surrounded by two jitter waits. The class object also holds the local time zone, whose inner
 * zone is installed as an override.
 */
#include "vm/builtins/DateClass.h"

#include <cmath>
#include <limits>
#include <new>
#include <string_view>

#include "vm/builtins/DateFormat.h"
#include "vm/builtins/DateMath.h"
#include "vm/builtins/DateParser.h"
#include "vm/builtins/TickClock.h"
#include "vm/builtins/TimeZoneClass.h"
#include "vm/core/String.h"
#include "vm/core/TextWriter.h"
#include "vm/exec/CompiledBlock.h"
#include "vm/exec/ExecCore.h"
#include "vm/exec/MethodEnv.h"
#include "vm/exec/Toplevel.h"

namespace tuvo {

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// An unchecked cast: the caller must already know that the value holds a Date.
DateObject* dateOf(ScriptValue v) { return static_cast<DateObject*>(objectOf(v)); }

// The parser works on a view straight into the string's characters, 8 or 16 bits wide, without a
// copy. keepAlive stands after the parse so that the string is not collected while only that view
// is in use.
double parseText(String* s) {
    double t = s->is8Bit()
                   ? DateParser::parse(std::string_view(reinterpret_cast<const char*>(s->chars8()), size_t(s->length())))
                   : DateParser::parse(std::u16string_view(s->chars16(), size_t(s->length())));
    s->keepAlive();
    return t;
}

// A kind outside the known range formats to length 0 and so gives an empty string; an invalid time
// gives "Invalid Date".
String* dateText(ExecCore* core, double t, int kind) {
    char text[DateFormat::kCapacity];
    size_t n = DateFormat::format(t, kind, text);
    return core->newStringLatin1(text, int32_t(n));
}

// The two waits around one clock read: the reading lands at a random point
// inside a wait of the clock budget's whole length. Both are 0 when the
// budget is off.
struct ClockJitter {
    explicit ClockJitter(ExecCore* core) {
        if (core->clockJitterMicros > 0)
            TickClock::timingJitterSplit(uint32_t(core->clockJitterMicros), &before, &after);
    }
    uint64_t before = 0;
    uint64_t after = 0;
};

}  // namespace

// ---------------------------------------------------------------------------
// DateObject

void* DateObject::create(void* classObject) {
    auto* c = static_cast<ClassClosure*>(classObject);
    DispatchTable* it = c->instanceTable();
    // The instance table supplies the traits that size the allocation, and the class supplies the
    // prototype. NaN stays until a caller sets a time.
    return ::new (ScriptObject::allocate(gcOf(c), it->traits())) DateObject(it, c->prototype(), kNaN);
}

DateObject::DateObject(DispatchTable* vt, ScriptObject* proto, double time, int32_t capacity)
    : ScriptObject(vt, proto, capacity), time_(time) {}

TextWriter& DateObject::printIdentity(TextWriter& writer) {
    char text[DateFormat::kCapacity];
    DateFormat::format(time_, kDateText, text);
    return writer.writeCString("<").writeCString(text).writeCString(">@").writeHex(toValue());
}

// ---------------------------------------------------------------------------
// DateClass

void* DateClass::createClass(void* classTable) {
    auto* t = static_cast<DispatchTable*>(classTable);
    return ::new (ScriptObject::allocate(gcOf(t), t->traits())) DateClass(t);
}

DateClass::DateClass(DispatchTable* vt) : ClassClosure(vt, &DateObject::create) {
    // The prototype is an invalid Date whose own prototype is Object's.
    DispatchTable* it = instanceTable();
    setPrototype(::new (ScriptObject::allocate(gcOf(this), it->traits()))
                     DateObject(it, toplevel()->objectPrototype(), kNaN, 2));
}

bool DateClass::gcTrace(GC* gc, size_t cursor) {
    // The zone is referenced from a native member, so it is marked here before the base class
    // traces its own part.
    gc->markObject(localTimeZone_.get());
    return ClassClosure::gcTrace(gc, cursor);
}

DateObject* DateClass::createDate(double t) {
    auto* d = static_cast<DateObject*>(DateObject::create(this));
    d->setTime(t);
    return d;
}

// The argument count picks the meaning: none reads the clock, one is a time or a text, two or more
// are fields. argv[0] is not an argument, hence the shift by one when fields are read.
ScriptValue DateClass::construct(int32_t argc, ScriptValue* argv) {
    ExecCore* c = core();
    double t;
    uint64_t waitAfter = 0;
    if (argc <= 0) {
        ClockJitter jitter(c);
        TickClock::spinWaitTicks(jitter.before);
        t = TickClock::currentTimeMillis();
        // Carried out of this scope because the second wait runs only after the object is built
        // and initialized, just before returning.
        waitAfter = jitter.after;
    } else if (argc == 1) {
        ScriptValue v = argv[1];
        // A null string is not parsed but goes through the number conversion like other values.
        // Both paths are clipped, so an out-of-range time becomes NaN.
        t = timeClip(isStringValue(v) && stringOf(v) ? parseText(stringOf(v)) : c->valueToNumber(v));
    } else {
        // Year and month, then date 1 and zeros for what is missing; values
        // made from fields are not clipped.
        double fields[7] = {kNaN, kNaN, 1, 0, 0, 0, 0};
        // Arguments after the seventh are not even converted. For (2020, 1) the fields are 2020,
        // 1, 1, 0, 0, 0, 0: local midnight on 1 February 2020, as months count from 0.
        for (int32_t i = 0; i < argc && i < 7; ++i)
            fields[i] = c->valueToNumber(argv[i + 1]);
        t = timeFromComponents(fields, DateBasis::Local);
    }
    DateObject* d = createDate(t);
    // The script constructor only runs Object's: it takes none of the
    // arguments, which may be more than it declares.
    ScriptValue self[1] = {d->toValue()};
    runInstanceInitializer(0, self);
    TickClock::spinWaitTicks(waitAfter);
    return d->toValue();
}

ScriptValue DateClass::call(int32_t, ScriptValue*) {
    ExecCore* c = core();
    ClockJitter jitter(c);
    TickClock::spinWaitTicks(jitter.before);
    // The text is made between the two waits, so the formatting time falls inside the jittered
    // span as well.
    String* text = dateText(c, TickClock::currentTimeMillis(), kDateText);
    TickClock::spinWaitTicks(jitter.after);
    return stringToValue(text);
}

TimeZoneObject* DateClass::localTimeZone() const { return static_cast<TimeZoneObject*>(localTimeZone_.get()); }

// Updates the object that script reads back and the zone used for local time together; setting
// only one would make them disagree. Null clears both.
void DateClass::setLocalTimeZone(TimeZoneObject* zone) {
    localTimeZone_.set(this, zone);
    setLocalZoneOverride(zone ? zone->zone() : nullptr);
}

// The class of the builtin block's native metadata.
void nativeClass_DateClass(NativeClassEntry& e) {
    e.createClass = reinterpret_cast<uintptr_t>(&DateClass::createClass);
    // Size and slot offset are equal, so the script-declared slots start right where the C++
    // object ends. Native members added to either class are picked up through sizeof.
    e.classSize = e.classSlotOffset = uint16_t(sizeof(DateClass));
    e.instanceSize = e.instanceSlotOffset = uint16_t(sizeof(DateObject));
}

// ---------------------------------------------------------------------------
// Natives

ScriptValue native_Date_parse(MethodEnv* env, int32_t, ScriptValue* argv) {
    ExecCore* c = env->core();
    return c->doubleToValue(parseText(c->valueToString(argv[1])));
}

ScriptValue native_Date_UTC(MethodEnv* env, int32_t, ScriptValue* argv) {
    // Seven declared Numbers (defaults filled in); further arguments are
    // ignored.
    ExecCore* c = env->core();
    double fields[7];
    for (int i = 0; i < 7; ++i)
        fields[i] = c->valueToNumber(argv[i + 1]);
    return c->doubleToValue(timeFromComponents(fields, DateBasis::UTC));
}

ScriptValue native_Date_get_localTimeZone(MethodEnv*, int32_t, ScriptValue* argv) {
    TimeZoneObject* zone = static_cast<DateClass*>(objectOf(argv[0]))->localTimeZone();
    return zone ? zone->toValue() : kNullObject;
}

ScriptValue native_Date_set_localTimeZone(MethodEnv*, int32_t, ScriptValue* argv) {
    auto* zone = isObjectValue(argv[1]) ? static_cast<TimeZoneObject*>(objectOf(argv[1])) : nullptr;
    static_cast<DateClass*>(objectOf(argv[0]))->setLocalTimeZone(zone);
    return kUndefinedValue;
}

ScriptValue native_Date_valueOf(MethodEnv* env, int32_t, ScriptValue* argv) {
    return env->core()->doubleToValue(dateOf(argv[0])->time());
}

ScriptValue native_Date__toString(MethodEnv* env, int32_t, ScriptValue* argv) {
    ExecCore* c = env->core();
    return stringToValue(dateText(c, dateOf(argv[0])->time(), c->valueToInt32(argv[1])));
}

ScriptValue native_Date__setTime(MethodEnv* env, int32_t, ScriptValue* argv) {
    ExecCore* c = env->core();
    // The clipped value is both stored and returned, so script sees NaN at once when the time is
    // out of range.
    double t = timeClip(c->valueToNumber(argv[1]));
    dateOf(argv[0])->setTime(t);
    return c->doubleToValue(t);
}

// The field name is pasted into both the function name and the code: UTCHours defines
// native_Date_getUTCHours, which asks for kDateUTCHours. A new entry in the field list therefore
// needs a matching code.
#define TUVO_DATE_DEFINE_GETTER(field)                                                     \
    ScriptValue native_Date_get##field(MethodEnv* env, int32_t, ScriptValue* argv) {       \
        return env->core()->doubleToValue(dateFieldValue(dateOf(argv[0])->time(), kDate##field)); \
    }
TUVO_DATE_FIELDS(TUVO_DATE_DEFINE_GETTER)
#undef TUVO_DATE_DEFINE_GETTER

namespace {

// The setter of code `code` (negative for UTC) with the call's own
// arguments. They are converted in order up to the milliseconds slot; the
// first NaN decides the result, so later ones are not converted at all.
ScriptValue applySetter(MethodEnv* env, int32_t argc, ScriptValue* argv, int code) {
    ExecCore* c = env->core();
    // A code of 4 or -4 leaves room for 4 values. The magnitude must be at least 1, or the count
    // could exceed the 7 slots of values.
    int room = 8 - (code < 0 ? -code : code);
    int count = 0;
    double values[7];
    while (count < argc && count < room) {
        values[count] = c->valueToNumber(argv[count + 1]);
        // The increment happens inside the test, so the NaN itself is counted and reaches
        // applyDateSetter. With (5, NaN, 7) count ends at 2.
        if (std::isnan(values[count++]))
            break;
    }
    DateObject* d = dateOf(argv[0]);
    // The stored time is read only after the conversions, so a change they make to this same date
    // is taken into account.
    double t = applyDateSetter(d->time(), code, values, count);
    d->setTime(t);
    return c->doubleToValue(t);
}

}  // namespace

// Each field yields a local and a UTC setter that differ only in the sign of the code.
#define TUVO_DATE_DEFINE_SETTERS(field)                                                         \
    ScriptValue native_Date_set##field(MethodEnv* env, int32_t argc, ScriptValue* argv) {       \
        return applySetter(env, argc, argv, kSet##field);                                       \
    }                                                                                           \
    ScriptValue native_Date_setUTC##field(MethodEnv* env, int32_t argc, ScriptValue* argv) {    \
        return applySetter(env, argc, argv, -kSet##field);                                      \
    }
TUVO_DATE_SETTERS(TUVO_DATE_DEFINE_SETTERS)
#undef TUVO_DATE_DEFINE_SETTERS

}  // namespace tuvo
