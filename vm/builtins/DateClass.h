// The native side of Date: the Date object (one time value), the class
// object (construction from a time, a text or fields, the current time,
// Date.UTC, Date.parse, the process-wide local zone) and the natives of the
// script half. The calendar, the texts and the zones are DateMath,
// DateFormat, DateParser and TimeZoneData.
#pragma once

#include "vm/exec/ClassClosure.h"

namespace tuvo {

class MethodEnv;
struct NativeClassEntry;
class TimeZoneObject;

class DateObject : public ScriptObject {
public:
    // The creator of Date instances: an invalid date.
    static void* create(void* classObject);

    // capacity: room for dynamic properties made now, whose table then
    // records enumerability (the prototype's functions are not enumerable).
    DateObject(DispatchTable* vt, ScriptObject* proto, double time, int32_t capacity = 0);

    // Milliseconds since 1970-01-01 UTC, NaN for an invalid date.
    double time() const { return time_; }
    void setTime(double t) { time_ = t; }

    // "<", the toString text, ">@" and the address.
    TextWriter& printIdentity(TextWriter& writer) override;

private:
    double time_;
};

class DateClass : public ClassClosure {
public:
    static void* createClass(void* classTable);
    explicit DateClass(DispatchTable* vt);
    bool gcTrace(GC* gc, size_t cursor) override;

    // new Date(), new Date(time or text), new Date(year, month, ...).
    ScriptValue construct(int32_t argc, ScriptValue* argv) override;
    // Date(...): the current time as toString text; arguments ignored.
    ScriptValue call(int32_t argc, ScriptValue* argv) override;

    // A new Date holding t as it stands (no clipping).
    DateObject* createDate(double t);

    TimeZoneObject* localTimeZone() const;
    // Stores the zone object and installs its zone for the whole process
    // (none for null or a TimeZone without a zone).
    void setLocalTimeZone(TimeZoneObject* zone);

private:
    RCMember<ScriptObject> localTimeZone_;
};

// Fills in the creation function and sizes of the builtin block's class.
void nativeClass_DateClass(NativeClassEntry& e);

// Class natives: (class, arguments).
ScriptValue native_Date_parse(MethodEnv* env, int32_t argc, ScriptValue* argv);
ScriptValue native_Date_UTC(MethodEnv* env, int32_t argc, ScriptValue* argv);
ScriptValue native_Date_get_localTimeZone(MethodEnv* env, int32_t argc, ScriptValue* argv);
ScriptValue native_Date_set_localTimeZone(MethodEnv* env, int32_t argc, ScriptValue* argv);

// Instance natives: (date, arguments).
ScriptValue native_Date_valueOf(MethodEnv* env, int32_t argc, ScriptValue* argv);
ScriptValue native_Date__toString(MethodEnv* env, int32_t argc, ScriptValue* argv);
ScriptValue native_Date__setTime(MethodEnv* env, int32_t argc, ScriptValue* argv);

// The field getters native_Date_get<Field> (field codes kDate<Field> of
// DateMath) and the setters native_Date_set<Field> and native_Date_setUTC<Field>
// (setter codes kSet<Field>, negated for UTC). The setters take their
// arguments unconverted, as many as the call gave.
#define TUVO_DATE_FIELDS(X)                                                                               \
    X(UTCFullYear) X(UTCMonth) X(UTCDate) X(UTCDay) X(UTCHours) X(UTCMinutes) X(UTCSeconds)               \
    X(UTCMilliseconds) X(FullYear) X(Month) X(Date) X(Day) X(Hours) X(Minutes) X(Seconds) X(Milliseconds) \
    X(TimezoneOffset) X(Time)
#define TUVO_DATE_SETTERS(X) X(FullYear) X(Month) X(Date) X(Hours) X(Minutes) X(Seconds) X(Milliseconds)
#define TUVO_DATE_DECLARE_GETTER(field) \
    ScriptValue native_Date_get##field(MethodEnv* env, int32_t argc, ScriptValue* argv);
#define TUVO_DATE_DECLARE_SETTERS(field)                                                   \
    ScriptValue native_Date_set##field(MethodEnv* env, int32_t argc, ScriptValue* argv); \
    ScriptValue native_Date_setUTC##field(MethodEnv* env, int32_t argc, ScriptValue* argv);
TUVO_DATE_FIELDS(TUVO_DATE_DECLARE_GETTER)
TUVO_DATE_SETTERS(TUVO_DATE_DECLARE_SETTERS)
#undef TUVO_DATE_DECLARE_GETTER
#undef TUVO_DATE_DECLARE_SETTERS

}  // namespace tuvo
