/*
 * Gives script code its time zone objects and the list of zone names, taking the facts about a
 * zone from TimeZoneData. The natives at the bottom unpack argv, whose slot 0 holds the class or
 * the zone object, and pass the work on. A lookup finds the zone first, then constructs a script
 * object and attaches the zone to it, so an object that script code constructs itself stays
 * without one. The instance natives therefore test for a missing zone before they read from it.
 * The name list is built once and kept by the class, which marks it for the collector.
 */
#include "vm/builtins/TimeZoneClass.h"

#include <new>
#include <string>

#include "BuiltinClassNumbers.h"
#include "vm/builtins/DateClass.h"
#include "vm/core/String.h"
#include "vm/core/TextWriter.h"
#include "vm/exec/CompiledBlock.h"
#include "vm/exec/ExecCore.h"
#include "vm/exec/MethodEnv.h"
#include "vm/exec/Toplevel.h"

namespace tuvo {

namespace {

// The cast is unchecked: callers must pass a value already known to be a zone object.
TimeZoneObject* zoneObjectOf(ScriptValue v) { return static_cast<TimeZoneObject*>(objectOf(v)); }

std::string utf8Of(String* s) {
    TextBuffer buffer(gcOf(s));
    TextWriter w(&buffer);
    w.writeString(s);
    // The buffer ends with this call, so the text is copied out by its explicit length.
    return std::string(buffer.text(), buffer.length());
}

}  // namespace

// ---------------------------------------------------------------------------
// TimeZoneObject

void* TimeZoneObject::create(void* classObject) {
    auto* c = static_cast<ClassClosure*>(classObject);
    DispatchTable* it = c->instanceTable();
    // Reads the prototype from the class, so the class constructor must have made it before the
    // first instance is created.
    return ::new (ScriptObject::allocate(gcOf(c), it->traits())) TimeZoneObject(it, c->prototype());
}

TimeZoneObject::TimeZoneObject(DispatchTable* vt, ScriptObject* proto) : ScriptObject(vt, proto) {}

TimeZoneObject::~TimeZoneObject() = default;

// ---------------------------------------------------------------------------
// TimeZoneClass

void* TimeZoneClass::createClass(void* classTable) {
    auto* t = static_cast<DispatchTable*>(classTable);
    return ::new (ScriptObject::allocate(gcOf(t), t->traits())) TimeZoneClass(t);
}

TimeZoneClass::TimeZoneClass(DispatchTable* vt) : ClassClosure(vt, &TimeZoneObject::create) { createPrototype(); }

bool TimeZoneClass::gcTrace(GC* gc, size_t cursor) {
    // Marks the cached vector, then leaves the rest, and the answer, to the base class.
    gc->markObject(names_.get());
    return ClassClosure::gcTrace(gc, cursor);
}

ScriptValue TimeZoneClass::availableNames() {
    if (names_)
        return names_->toValue();
    Toplevel* tl = toplevel();
    ExecCore* c = core();
    // Vector.<String>, made as `new Vector.<String>()` makes it.
    ClassClosure* vector = tl->builtinClass(kClassVector);
    // Slot 0 is the receiver and the count leaves it out: one type argument needs an array of two,
    // and the construct call without arguments still passes one slot.
    ScriptValue typeArgs[2] = {vector->toValue(), tl->builtinClass(kClassString)->toValue()};
    ScriptValue vectorOfString = vector->applyType(1, typeArgs);
    ScriptValue none[1] = {vectorOfString};
    ScriptObject* names = objectOf(objectOf(vectorOfString)->construct(0, none));
    // The database's names come sorted without regard to case already.
    uint32_t i = 0;
    for (const std::string& name : TimeZoneData::knownNames()) {
        // A name that yields no string, or an empty one, is skipped without advancing i, so the
        // vector gets no gaps.
        String* s = c->newStringUTF8(reinterpret_cast<const uint8_t*>(name.data()), int32_t(name.size()), TextDecoding::Strict);
        if (s && s->length())
            names->setIndexProperty(i++, s->toValue());
    }
    // Cached only once filled, so a call cut short by an error leaves no half-built list for the
    // next one.
    names_.set(this, names);
    return names->toValue();
}

ScriptValue TimeZoneClass::zoneNamed(String* name) {
    TimeZoneData::Ref zone = name ? TimeZoneData::forName(utf8Of(name)) : TimeZoneData::systemZone();
    if (!zone)
        return kNullObject;
    ScriptValue args[1] = {toValue()};
    ScriptValue made = construct(0, args);
    if (!isObjectValue(made))
        return kNullObject;
    zoneObjectOf(made)->setZone(std::move(zone));
    return made;
}

// The class of the builtin block's native metadata.
void nativeClass_TimeZoneClass(NativeClassEntry& e) {
    e.createClass = reinterpret_cast<uintptr_t>(&TimeZoneClass::createClass);
    e.classSize = e.classSlotOffset = uint16_t(sizeof(TimeZoneClass));
    e.instanceSize = e.instanceSlotOffset = uint16_t(sizeof(TimeZoneObject));
}

// ---------------------------------------------------------------------------
// Natives

ScriptValue native_TimeZone_get_availableTimeZoneNames(MethodEnv*, int32_t, ScriptValue* argv) {
    return static_cast<TimeZoneClass*>(objectOf(argv[0]))->availableNames();
}

ScriptValue native_TimeZone_getTimeZone(MethodEnv*, int32_t, ScriptValue* argv) {
    // Anything but a string, null included, becomes nullptr and so selects the system's zone.
    String* name = isStringValue(argv[1]) ? stringOf(argv[1]) : nullptr;
    return static_cast<TimeZoneClass*>(objectOf(argv[0]))->zoneNamed(name);
}

ScriptValue native_TimeZone_get_displayName(MethodEnv* env, int32_t, ScriptValue* argv) {
    const TimeZoneData::Ref& zone = zoneObjectOf(argv[0])->zone();
    if (!zone)
        return kNullObject;
    const std::string& name = zone->name();
    return stringToValue(env->core()->newStringUTF8(reinterpret_cast<const uint8_t*>(name.data()), int32_t(name.size())));
}

ScriptValue native_TimeZone_get_usesDaylightSavings(MethodEnv*, int32_t, ScriptValue* argv) {
    const TimeZoneData::Ref& zone = zoneObjectOf(argv[0])->zone();
    return boolToValue(zone && zone->usesDaylightSaving());
}

ScriptValue native_TimeZone_get_rawOffset(MethodEnv*, int32_t, ScriptValue* argv) {
    const TimeZoneData::Ref& zone = zoneObjectOf(argv[0])->zone();
    return intToValue(zone ? zone->rawOffset() : 0);
}

ScriptValue native_TimeZone_get_daylightSavingsOffset(MethodEnv*, int32_t, ScriptValue* argv) {
    const TimeZoneData::Ref& zone = zoneObjectOf(argv[0])->zone();
    return intToValue(zone ? zone->daylightSavingOffset() : 0);
}

ScriptValue native_TimeZone_getOffset(MethodEnv* env, int32_t, ScriptValue* argv) {
    // Checked before the zone, so a missing date raises even on an object without a zone.
    if (!isObjectValue(argv[1]))
        env->toplevel()->raiseArgumentErrorNamed(kErrorNullParameter, "date");
    const TimeZoneData::Ref& zone = zoneObjectOf(argv[0])->zone();
    if (!zone)
        return intToValue(0);
    // A NaN time gets the offset in force at the start of 1970 UTC.
    return intToValue(zone->offsetAt(static_cast<DateObject*>(objectOf(argv[1]))->time()));
}

}  // namespace tuvo
