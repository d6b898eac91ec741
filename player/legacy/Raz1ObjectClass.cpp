// The methods of every legacy object and every legacy function (native
// class 101): watch points, getter/setter properties, valueOf and toString,
// the own-property and prototype tests, class registration, the Object and
// Function constructor, call, apply and the listener broadcast.
#include <vector>

#include "player/core/CorePlayer.h"
#include "player/legacy/Raz1NativeTable.h"
#include "player/legacy/Raz1PlayerState.h"
#include "player/legacy/WideString.h"
#include "vm/gc/GCWeakRef.h"

namespace tuvo {

namespace {

// Runs the built-in methods of legacy objects and functions, selected by the method number a
// native call carries. raz1DispatchObject takes the receiver from call.thisValue, checks and
// converts the arguments, then hands the work to Raz1Object or the player's legacy state and
// leaves its answer in call.result. A constructor call may replace call.thisValue instead. The
// helpers above it share the conversion of names, the choice of a receiver and the guarded
// invocation, so call and apply differ only in how they build the argument list.
enum ObjectMethod : uintptr_t {
    kObjectWatch = 0,
    kObjectUnwatch = 1,
    kObjectAddProperty = 2,
    kObjectValueOf = 3,
    kObjectToString = 4,
    kObjectHasOwnProperty = 5,
    kObjectIsPrototypeOf = 6,
    kObjectIsPropertyEnumerable = 7,
    kObjectRegisterClass = 8,
    kObjectConstructor = 9,
    kObjectCall = 10,
    kObjectApply = 11,
    kObjectBroadcast = 12,
};

// Lookups follow the running content's rules, not those of the content that created the object, so
// the same object can match a name under one caller and miss it under another.
NameCase currentCase(CorePlayer* player) {
    return player->raz1()->usesModernRules() ? NameCase::Sensitive : NameCase::Insensitive;
}

// A name argument converted to a primitive; false when that is no string.
bool primitiveName(CorePlayer* player, Raz1Value v, Raz1Value* name) {
    // Stricter than ownProperty, which converts its argument to a string whatever it is: the
    // number 5 is refused here but looks up "5" there. On false, *name is left as it was.
    Raz1Value p;
    if (!player->raz1()->toPrimitive(v, &p, 0) || !p.isString())
        return false;
    *name = player->raz1()->toInternedString(p);
    return true;
}

// The own property of the receiver named by the first argument.
Raz1Property* ownProperty(Raz1NativeCall& call, Raz1Object* self) {
    CorePlayer* player = call.player;
    // Interning has to come before the lookup, because findMember compares names by identity or
    // folded link and not by their characters.
    Raz1Value name = player->raz1()->toInternedString(player->raz1()->toStringValue(call.arg(0)));
    return self->findMember(name, currentCase(player));
}

// The receiver of call and apply: an object argument, else the global object.
Raz1Object* callReceiver(CorePlayer* player, Raz1Value v, bool given) {
    // An argument that converts to no object falls back to the global object just as a missing one
    // does, so a null receiver does not stop the call.
    Raz1Object* o = given ? player->raz1()->toObject(v) : nullptr;
    return o ? o : player->raz1()->currentGlobalObject();
}

void invokeFunction(Raz1NativeCall& call, Raz1Object* function, Raz1Object* receiver, int32_t argc,
                  const Raz1Value* argv) {
    CorePlayer* player = call.player;
    // The access check comes before any script runs. When it refuses, call.result keeps its
    // earlier value and the function is not called.
    if (!receiver || !player->raz1()->raz1CanAccess(receiver))
        return;
    call.result = player->raz1()->callMethod(function, Raz1Value::fromObject(receiver), argc, argv);
}

void broadcast(Raz1NativeCall& call, Raz1Object* self) {
    CorePlayer* player = call.player;
    // Reading the listeners member can run script, after which self may be gone. The weak
    // reference is taken before the read so that this can be tested without touching self.
    GCWeakRef* alive = player->collector()->getWeakRef(self);
    Raz1Value listenersValue;
    if (!player->raz1()->getMember(self, player->raz1()->fixedName(kNameListeners), &listenersValue, 0, nullptr) ||
        !alive->get())
        return;
    Raz1Object* listeners = listenersValue.object();
    Raz1Value method;
    if (!listeners || call.argc < 1 || !primitiveName(player, call.args[0], &method))
        return;
    // The first argument names the method and the rest go to each listener: with 3 arguments, argc
    // is 2 and argv starts at the second. The check above guarantees at least one argument, so
    // argc cannot be negative.
    int32_t argc = call.argc - 1;
    const Raz1Value* argv = call.args + 1;
    // Elements that are not objects are skipped. The result becomes true once one listener's call
    // succeeds and later failures do not reset it; if none succeeds, call.result is not written.
    auto deliver = [&](Raz1Value element) {
        Raz1Object* listener = element.object();
        Raz1Value ignored;
        if (listener && player->raz1()->callMethodByName(listener, method, argc, argv, &ignored))
            call.result = Raz1Value::fromBool(true);
    };
    // The length is read once, before any listener runs, so both loops below are bounded by the
    // starting count even if listeners add more.
    int32_t length = listeners->getLength();
    if (player->runningSwfVersion() <= 6) {
        // Older content iterates the live array.
        for (int32_t i = 0; i < length; ++i) {
            // Each element is read just before its delivery, so changes made by earlier listeners
            // show. With A, B, C, if A removes itself and the others move down, index 1 now holds
            // C and B is not called.
            Raz1Value element;
            if (listeners->getElement(i, &element))
                deliver(element);
        }
        return;
    }
    // Later content broadcasts to the listeners present at the start, so
    // that a listener removing itself does not make the next one missed.
    Raz1Object* copy = player->raz1()->newArray();
    // The copy is completed before the first delivery. A missing element is stored as undefined to
    // keep the positions aligned, and deliver then passes over it.
    for (int32_t i = 0; i < length; ++i) {
        Raz1Value element;
        copy->setElement(i, listeners->getElement(i, &element) ? element : Raz1Value::undefined());
    }
    for (int32_t i = 0; i < length; ++i) {
        Raz1Value element;
        if (copy->getElement(i, &element))
            deliver(element);
    }
}

}  // namespace

void raz1DispatchObject(Raz1NativeCall& call) {
    CorePlayer* player = call.player;
    Raz1Object* self = call.thisValue.object();
    // Where a case returns early for want of a receiver or arguments, call.result keeps what it
    // held on entry, unless the case has already stored false.
    switch (call.methodNumber) {
    case kObjectWatch: {
        if (!self)
            return;
        if (call.argc < 2) {
            call.result = Raz1Value::fromBool(false);
            return;
        }
        player->raz1()->objectToStringValue(&call.args[0]);
        Raz1Object* callback = player->raz1()->toObject(call.args[1]);
        Raz1Value name = player->raz1()->toInternedString(player->raz1()->toStringValue(call.args[0]));
        // The watch is refused when the second argument converts to no object. The third argument
        // is optional and is passed to the watch as its data.
        bool set = callback && self->watch(name, Raz1Value::fromObject(callback), call.arg(2), currentCase(player));
        call.result = Raz1Value::fromBool(set);
        return;
    }
    case kObjectUnwatch: {
        if (!self || call.argc < 1)
            return;
        player->raz1()->objectToStringValue(&call.args[0]);
        Raz1Value name = player->raz1()->toInternedString(player->raz1()->toStringValue(call.args[0]));
        call.result = Raz1Value::fromBool(self->unwatch(name));
        return;
    }
    case kObjectAddProperty: {
        if (!self)
            return;
        // Stored first so that each early return below reports failure; only a completed
        // addProperty replaces it.
        call.result = Raz1Value::fromBool(false);
        Raz1Value name;
        if (call.argc < 3 || !primitiveName(player, call.args[0], &name))
            return;
        Raz1Object* getter = player->raz1()->toObject(call.args[1]);
        // Only null means that there is no setter. Any other value, undefined included, must
        // convert to a callable object or the whole property is refused.
        Raz1Object* setter = call.args[2].isNull() ? nullptr : player->raz1()->toObject(call.args[2]);
        if (!getter || !getter->isCallable() || (!call.args[2].isNull() && (!setter || !setter->isCallable())))
            return;
        Raz1Value setterValue = setter ? Raz1Value::fromObject(setter) : Raz1Value::null();
        call.result = Raz1Value::fromBool(self->addProperty(name, Raz1Value::fromObject(getter), setterValue, 0));
        return;
    }
    case kObjectValueOf:
        call.result = call.thisValue;
        return;
    case kObjectToString:
        if (self)
            call.result = player->raz1()->newString(self->isCallable() ? "[type Function]" : "[object Object]");
        return;
    case kObjectHasOwnProperty: {
        if (!self || call.argc < 1)
            return;
        Raz1Property* p = ownProperty(call, self);
        // findMember also returns a record marked kRaz1Unassigned, but such a property does not
        // count as present.
        call.result = Raz1Value::fromBool(p && !(p->attributes() & kRaz1Unassigned));
        return;
    }
    case kObjectIsPrototypeOf: {
        if (!self || call.argc < 1)
            return;
        call.result = Raz1Value::fromBool(false);
        if (!call.args[0].isObject() && !call.args[0].isClip())
            return;
        Raz1Object* o = player->raz1()->toObject(call.args[0]);
        if (!o)
            return;
        // The walk starts at the argument's prototype, so an object is not reported as its own
        // prototype unless its chain loops back to it. The step limit ends a circular chain after
        // 256 prototypes, with the result still false.
        o = o->getProto();
        for (int32_t step = 0; o && step < Raz1Object::kMaxProtoChain; ++step, o = o->getProto())
            if (o == self) {
                call.result = Raz1Value::fromBool(true);
                return;
            }
        return;
    }
    case kObjectIsPropertyEnumerable: {
        if (!self || call.argc < 1)
            return;
        Raz1Property* p = ownProperty(call, self);
        call.result = Raz1Value::fromBool(p && !(p->attributes() & kRaz1DontEnum));
        return;
    }
    case kObjectRegisterClass: {
        call.result = Raz1Value::fromBool(false);
        if (call.argc < 2)
            return;
        Raz1Value cls = call.args[1].resolved();
        Raz1Object* clsObject = cls.object();
        // A null or undefined class is let through and reaches registerClass as a null object; any
        // other value that is not callable is refused.
        if (!cls.isNullOrUndefined() && !(clsObject && clsObject->isCallable()))
            return;
        Raz1Value name = player->raz1()->toInternedString(player->raz1()->toStringValue(call.args[0]));
        call.result = Raz1Value::fromBool(player->raz1()->registerClass(name, clsObject));
        return;
    }
    case kObjectConstructor: {
        bool given = call.argc >= 1 && !call.args[0].isNullOrUndefined();
        // Called as a plain function, it returns the argument converted to an object, or a new
        // empty object when the argument is missing, null, undefined or not convertible.
        if (!call.isConstruct) {
            Raz1Value wrapped;
            if (given && player->raz1()->toObjectValue(call.args[0], &wrapped))
                call.result = wrapped;
            else
                call.result = Raz1Value::fromObject(player->raz1()->newObject());
            return;
        }
        Raz1Value wrapped;
        // Under construction the outcome goes into call.thisValue, not call.result. The receiver
        // is replaced only if it is still a plain one and the argument converts; otherwise the
        // object under construction stays.
        if (isPlainNativeReceiver(self) && given && player->raz1()->toObjectValue(call.args[0], &wrapped))
            call.thisValue = wrapped;
        return;
    }
    case kObjectCall: {
        if (!self || !self->isCallable())
            return;
        Raz1Object* receiver = callReceiver(player, call.arg(0), call.argc >= 1);
        // The first argument is the receiver and is not forwarded: 3 arguments pass on 2, while 0
        // or 1 pass on none.
        invokeFunction(call, self, receiver, call.argc > 1 ? call.argc - 1 : 0, call.args + 1);
        return;
    }
    case kObjectApply: {
        if (!self || !self->isCallable())
            return;
        Raz1Object* receiver = callReceiver(player, call.arg(0), call.argc >= 1);
        Raz1Object* list = call.argc >= 2 ? player->raz1()->toObject(call.args[1]) : nullptr;
        std::vector<Raz1Value> args;
        if (list) {
            int32_t n = list->getLength();
            // A zero or negative length gives an empty list, and the loop below then does not run.
            // The size is fixed before the elements are read, so a missing element becomes
            // undefined and later arguments keep their positions.
            args.resize(size_t(n > 0 ? n : 0));
            for (int32_t i = 0; i < n; ++i)
                if (!list->getElement(i, &args[size_t(i)]))
                    args[size_t(i)] = Raz1Value::undefined();
        }
        invokeFunction(call, self, receiver, int32_t(args.size()), args.data());
        return;
    }
    case kObjectBroadcast:
        if (self)
            broadcast(call, self);
        return;
    default:
        return;
    }
}

}  // namespace tuvo
