/*
 * Converts values and whole object graphs between script values and legacy values, in both
 * directions. Primitives convert directly, while an object is created empty, entered in the table
 * and put on a work list, and its properties are copied when the list is worked off. The table
 * entry must exist before any property is copied, since that is what lets a cycle end and a shared
 * object keep one result. Dates and script wrappers are finished at once when going to script and
 * are never queued.
 */
#include "player/legacy/Raz1Bridge.h"

#include <cmath>
#include <vector>

#include "BuiltinClassNumbers.h"
#include "platform/linux/port/PlatformClock.h"
#include "player/core/CorePlayer.h"
#include "player/core/PlayerVMCore.h"
#include "player/legacy/Raz1Date.h"
#include "player/legacy/Raz1Object.h"
#include "player/legacy/Raz1PlayerState.h"
#include "player/legacy/WideString.h"
#include "vm/builtins/ArrayClass.h"
#include "vm/builtins/DateClass.h"
#include "vm/builtins/ObjectClass.h"
#include "vm/core/String.h"
#include "vm/exec/ScriptObject.h"
#include "vm/exec/Toplevel.h"
#include "vm/gc/PointerHashtable.h"

namespace tuvo {

namespace {

// The cast is unchecked: the toplevel's core has to be a PlayerVMCore.
CorePlayer* playerOf(Toplevel* toplevel) { return static_cast<PlayerVMCore*>(toplevel->core())->player(); }

// A script primitive as a legacy value; false for objects.
bool primitiveToLegacy(CorePlayer* player, ScriptValue v, Raz1Value* out) {
    if (isUndefinedWord(v)) {
        *out = Raz1Value::undefined();
    } else if (isNull(v)) {
        *out = Raz1Value::null();
    } else if (isStringValue(v)) {
        *out = player->raz1()->stringFromVmString(stringOf(v));
    } else if (isBooleanValue(v)) {
        *out = Raz1Value::fromBool(booleanOf(v));
    } else if (isNumberValue(v)) {
        *out = player->raz1()->newNumber(numberOf(v));
    } else if (isObjectValue(v)) {
        // Here out is not assigned, so the caller must build the object itself.
        return false;
    } else {
        // A float box or any other word: its number.
        *out = player->raz1()->newNumber(player->vmCore()->valueToNumber(v));
    }
    return true;
}

// One object whose properties still have to be copied.
struct PendingScriptObject {
    ScriptObject* source;
    Raz1Object* target;
};

}  // namespace

Raz1Value atomToScriptAtom(Toplevel* toplevel, ScriptValue value, PointerHashtable* table) {
    CorePlayer* player = playerOf(toplevel);
    Raz1Value primitive;
    if (primitiveToLegacy(player, value, &primitive))
        return primitive;
    auto* object = static_cast<ScriptObject*>(valuePointer(value));
    // Without a table nothing is copied: the wrapper carries the script value itself, and
    // LegacyToScript later hands that same value back.
    if (!table) {
        Raz1Object* wrapper = player->raz1()->newObject();
        wrapper->setAs3Wrapper(value);
        return Raz1Value::fromObject(wrapper);
    }
    // A caller that passes one table to several calls gets the same legacy object each time for
    // the same source.
    if (void* done = table->get(object))
        return Raz1Value::fromObject(static_cast<Raz1Object*>(done));
    Raz1Object* root = player->raz1()->newObject();
    // Entered before its properties are read: if the object holds itself, the loop below finds
    // root in the table instead of making another.
    table->put(object, root);
    std::vector<PendingScriptObject> work{{object, root}};
    while (!work.empty()) {
        // Taken by value, because the push_back below may reallocate the vector.
        PendingScriptObject item = work.back();
        work.pop_back();
        // Index 0 starts the enumeration, and a result of 0 or less ends it.
        for (int32_t i = item.source->nextNameIndex(0); i > 0; i = item.source->nextNameIndex(i)) {
            ScriptValue name = item.source->nextName(i);
            ScriptValue v = item.source->nextValue(i);
            // The name first: a new object is then stored by its holder
            // before anything else is allocated.
            Raz1Value key = player->raz1()->stringFromVmString(player->vmCore()->valueToString(name));
            Raz1Value converted;
            if (!primitiveToLegacy(player, v, &converted)) {
                auto* child = static_cast<ScriptObject*>(valuePointer(v));
                if (void* done = table->get(child)) {
                    converted = Raz1Value::fromObject(static_cast<Raz1Object*>(done));
                } else {
                    // The child is stored in its holder while still empty; its own properties
                    // follow when its work item is taken.
                    Raz1Object* made = player->raz1()->newObject();
                    table->put(child, made);
                    work.push_back({child, made});
                    converted = Raz1Value::fromObject(made);
                }
            }
            item.target->setMember(key, converted, 0);
        }
    }
    return Raz1Value::fromObject(root);
}

namespace {

// A target that already exists and is in the table, but whose properties have not been copied yet.
struct PendingLegacyObject {
    Raz1Object* source;
    ScriptObject* target;
};

// Holds the state of a legacy-to-script conversion. convertOne makes objects and queues them,
// copyProperties fills them and may queue more, and convert repeats this until the list is empty.
class LegacyToScript {
public:
    LegacyToScript(Toplevel* toplevel, PointerHashtable* table)
        : toplevel_(toplevel), core_(toplevel->core()), player_(playerOf(toplevel)), table_(table) {}

    ScriptValue convert(Raz1Value value) {
        // For an Array or plain object the result is still empty at this point and is filled by
        // the loop, so it must not be handed out earlier.
        ScriptValue result = convertOne(value);
        while (!work_.empty()) {
            PendingLegacyObject item = work_.back();
            work_.pop_back();
            copyProperties(item);
        }
        return result;
    }

private:
    // Does not descend into properties, which keeps the stack depth constant however deep the
    // graph is. For an object the primitive result is undefined and goes unused.
    ScriptValue convertOne(Raz1Value v) {
        ScriptValue primitive = Raz1Bridge::primitiveToScriptValue(core_, v);
        Raz1Object* o = v.object();
        if (!o)
            return primitive;
        if (void* done = table_->get(o))
            return objectToValue(done);
        switch (o->kind()) {
        case kRaz1KindArray: {
            ScriptObject* array = newArray(toplevel_);
            table_->put(o, array);
            work_.push_back({o, array});
            return objectToValue(array);
        }
        // Only the time is carried over; properties set on the date are not copied. A date without
        // native data takes the current time, floored to whole milliseconds.
        case kRaz1KindDate: {
            double t;
            if (o->nativeData())
                timeClip(&t, legacyDateTime(o));
            else
                t = std::floor(platformClock()->wallClockMillis());
            auto* cls = static_cast<DateClass*>(toplevel_->builtinClass(kClassDate));
            DateObject* date = cls->createDate(t);
            table_->put(o, date);
            return objectToValue(date);
        }
        case kRaz1KindScriptWrapper: {
            // The native data word is the script value itself, so unwrapping gives back the
            // original object and not a copy. Only an object is entered in the table, because the
            // table holds plain pointers.
            ScriptValue wrapped = ScriptValue(o->nativeData());
            if (isObjectValue(wrapped))
                table_->put(o, valuePointer(wrapped));
            return wrapped;
        }
        // Every other kind becomes a plain Object. A callable passed straight to convert can also
        // get here, as functions are filtered out only when they are properties.
        default: {
            auto* cls = static_cast<ObjectClass*>(toplevel_->builtinClass(kClassObject));
            ScriptObject* plain = cls->createPlainObject();
            table_->put(o, plain);
            work_.push_back({o, plain});
            return objectToValue(plain);
        }
        }
    }

    void copyProperties(const PendingLegacyObject& item) {
        Raz1PropertyIterator it;
        it.init(item.source, Raz1PropertyIterator::Direction::Forwards);
        while (Raz1Property* p = it.next()) {
            // Hidden properties are left out, such as a length that setLength created with
            // kRaz1DontEnum.
            if (p->attributes() & kRaz1DontEnum)
                continue;
            // Resolved first, so that the function test below sees the final value.
            Raz1Value v = p->value().resolved();
            if (Raz1Object* fn = v.object(); fn && fn->isCallable())
                continue;
            WideString* name = p->name();
            String* key = core_->internStringUTF16(name->chars(), name->length());
            // Converted and stored before the next allocation, so that a new
            // object is held by its container from the start.
            ScriptValue converted = convertOne(v);
            toplevel_->setPublicProperty(objectToValue(item.target), key, converted);
        }
    }

    Toplevel* toplevel_;
    ExecCore* core_;
    CorePlayer* player_;
    // Maps a legacy object to its script result. It belongs to the caller and must outlive this
    // converter.
    PointerHashtable* table_;
    std::vector<PendingLegacyObject> work_;
};

}  // namespace

// Integers and doubles share one path, so integer 5 is passed on as 5.0 and doubleToValue chooses
// the script form. Strings are passed with their length and do not depend on a terminator.
ScriptValue Raz1Bridge::primitiveToScriptValue(ExecCore* core, Raz1Value value) {
    Raz1Value v = value.resolved();
    switch (v.kind()) {
    case Raz1Kind::Integer:
    case Raz1Kind::Double:
        return core->doubleToValue(v.numberValue());
    case Raz1Kind::String:
    case Raz1Kind::Interned: {
        WideString* s = v.string();
        return stringToValue(core->internStringUTF16(s->chars(), s->length()));
    }
    case Raz1Kind::Null:
        return kNullValue;
    case Raz1Kind::Boolean:
        return boolToValue(v.booleanValue());
    default:
        return kUndefinedValue;
    }
}

// The table must not be null here, unlike in atomToScriptAtom. Its entries remain after the call,
// so later calls with it keep object identity.
ScriptValue Raz1Bridge::toScriptValueWithTable(Toplevel* toplevel, Raz1Value value, PointerHashtable* table) {
    return LegacyToScript(toplevel, table).convert(value);
}

ScriptValue Raz1Bridge::toScriptValue(Toplevel* toplevel, Raz1Value value) {
    // The table lives for this call only: converting the same Array twice gives two separate
    // script arrays.
    PointerHashtable table(16);
    return toScriptValueWithTable(toplevel, value, &table);
}

}  // namespace tuvo
