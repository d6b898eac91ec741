// The native side of TimeZone: the system's zone names, zone objects made
// by name, and their offsets. A TimeZone made by script code has no zone
// and answers null, false and zeros. The zones themselves are TimeZoneData.
#pragma once

#include "vm/builtins/TimeZoneData.h"
#include "vm/exec/ClassClosure.h"

namespace tuvo {

class MethodEnv;
struct NativeClassEntry;

class TimeZoneObject : public ScriptObject {
public:
    static void* create(void* classObject);
    TimeZoneObject(DispatchTable* vt, ScriptObject* proto);
    ~TimeZoneObject() override;

    // Null for a TimeZone made by script code. The object holds one
    // reference, released when it is destroyed.
    const TimeZoneData::Ref& zone() const { return zone_; }
    void setZone(TimeZoneData::Ref zone) { zone_ = std::move(zone); }

private:
    TimeZoneData::Ref zone_;
};

class TimeZoneClass : public ClassClosure {
public:
    static void* createClass(void* classTable);
    explicit TimeZoneClass(DispatchTable* vt);
    bool gcTrace(GC* gc, size_t cursor) override;

    // The Vector.<String> of every zone name, sorted ascending without
    // regard to case; made on the first call, the same object afterwards.
    ScriptValue availableNames();
    // A new TimeZone for the zone of that name (the system's zone for null);
    // null when the system has no such zone.
    ScriptValue zoneNamed(String* name);

private:
    RCMember<ScriptObject> names_;
};

// Fills in the creation function and sizes of the builtin block's class.
void nativeClass_TimeZoneClass(NativeClassEntry& e);

// Class natives: (class, arguments).
ScriptValue native_TimeZone_get_availableTimeZoneNames(MethodEnv* env, int32_t argc, ScriptValue* argv);
ScriptValue native_TimeZone_getTimeZone(MethodEnv* env, int32_t argc, ScriptValue* argv);
// Instance natives: (zone object, arguments).
ScriptValue native_TimeZone_get_displayName(MethodEnv* env, int32_t argc, ScriptValue* argv);
ScriptValue native_TimeZone_get_usesDaylightSavings(MethodEnv* env, int32_t argc, ScriptValue* argv);
ScriptValue native_TimeZone_get_rawOffset(MethodEnv* env, int32_t argc, ScriptValue* argv);
ScriptValue native_TimeZone_get_daylightSavingsOffset(MethodEnv* env, int32_t argc, ScriptValue* argv);
ScriptValue native_TimeZone_getOffset(MethodEnv* env, int32_t argc, ScriptValue* argv);

}  // namespace tuvo
