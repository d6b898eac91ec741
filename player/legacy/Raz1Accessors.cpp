// Getter/setter properties, watch points and the native properties of the
// legacy native classes.
#include <cstring>

#include "player/core/CorePlayer.h"
#include "player/legacy/Raz1Extension.h"
#include "player/legacy/Raz1PlayerState.h"
#include "player/legacy/WideString.h"
#include "player/security/SecurityContextTable.h"
#include "vm/gc/GCWeakRef.h"

namespace tuvo {

namespace {

// Gives null for a name that is not a string, which the callers take as a refusal.
WideString* internedName(CorePlayer* player, Raz1Value name) {
    if (!name.isString())
        return nullptr;
    return player->raz1()->toInternedString(name).string();
}

Raz1AccessorTable* ensureTable(Raz1Object* o) {
    Raz1Extension* e = o->ensurePrivateExtension();
    if (!e->accessorTable) {
        auto* table = new (gcOf(o), AllocWithPointers) Raz1AccessorTable(gcOf(o));
        // The table hangs on a collected extension, so the pointer is stored through the write
        // barrier.
        writeBarrier(gcOf(o), e, &e->accessorTable, table);
    }
    return e->accessorTable;
}

bool callableObject(CorePlayer* player, Raz1Value v) {
    Raz1Object* o = player->raz1()->toObject(v);
    return o && o->isCallable();
}

}  // namespace

Raz1AccessorEntry* Raz1Object::accessorEntry(Raz1Value name) {
    Raz1AccessorTable* table = accessorTable();
    // A name that is not interned finds nothing; it is not interned on the way, as the methods
    // below do.
    WideString* n = name.isInterned() ? name.string() : nullptr;
    return table && n ? table->find(n, caseMode()) : nullptr;
}

bool Raz1Object::addProperty(Raz1Value name, Raz1Value getter, Raz1Value setter, uint32_t attributes) {
    // Tells after setMember whether this object still exists. If it is gone, none of its fields
    // may be touched.
    GCWeakRef* self = gcOf(this)->getWeakRef(this);
    WideString* n = internedName(player_, name);
    if (!n)
        return false;
    if (!callableObject(player_, getter))
        return false;
    // A null setter is let through; otherwise the setter must be callable just as the getter must.
    if (!setter.isNull() && !callableObject(player_, setter))
        return false;
    Raz1Value nameValue = Raz1Value::fromInterned(n);
    Raz1Property* p = findMember(nameValue, caseMode());
    if (!p) {
        // The accessor mark sits on a property, so a missing member is first made with an
        // undefined value.
        p = setMember(nameValue, Raz1Value::undefined(), kRaz1NoProtoSetter);
        if (!p || !self->get())
            return false;
    }
    p->addAttributes(gcOf(this), attributes | kRaz1HasAccessor);
    Raz1AccessorTable* table = ensureTable(this);
    // An entry made earlier by watch is reused, so its callback and data stay beside the new
    // getter and setter.
    Raz1AccessorEntry* entry = table->find(n, caseMode());
    if (!entry) {
        entry = Raz1AccessorEntry::make(gcOf(this));
        table->put(n, entry, caseMode());
    }
    entry->getter.set(entry, getter);
    entry->setter.set(entry, setter);
    flags_ |= kRaz1HasAccessors;
    return true;
}

bool Raz1Object::addNativeProperty(Raz1Value name, Raz1NativeDispatch handler, uintptr_t getterId,
                                   uintptr_t setterId, uint32_t attributes) {
    Raz1Object* getter = player_->raz1()->newObject();
    Raz1Object* setter = player_->raz1()->newObject();
    // Both objects share one handler and are told apart by the id each carries as native data.
    getter->setCallHandler(handler);
    getter->setNativeData(getterId);
    setter->setCallHandler(handler);
    setter->setNativeData(setterId);
    return addProperty(name, Raz1Value::fromObject(getter), Raz1Value::fromObject(setter), attributes);
}

bool Raz1Object::addNativeProperties(const char* names, Raz1NativeDispatch handler, uintptr_t first) {
    Raz1Object* proto = getProto();
    // The properties go on the prototype, which objects share, so the flag keeps a second call
    // from installing them again.
    if (!proto || (proto->flags_ & kRaz1NativePropsInstalled))
        return false;
    SecurityContextScope scope(player_, proto->securityContext());
    uintptr_t id = first;
    // names is a run of zero-ended strings closed by an empty one. Each takes two ids: with first
    // = 100, the first name gets 100 and 101, the second 102 and 103.
    for (const char* n = names; *n; n += std::strlen(n) + 1, id += 2)
        proto->addNativeProperty(player_->raz1()->newString(n), handler, id, id + 1, 0);
    proto->flags_ |= kRaz1NativePropsInstalled;
    return true;
}

bool Raz1Object::watch(Raz1Value name, Raz1Value callback, Raz1Value data, NameCase mode) {
    WideString* n = internedName(player_, name);
    if (!n || !callableObject(player_, callback))
        return false;
    Raz1AccessorTable* table = ensureTable(this);
    Raz1AccessorEntry* entry = table->find(n, mode);
    if (!entry) {
        entry = Raz1AccessorEntry::make(gcOf(this));
        table->put(n, entry, mode);
    }
    // Watching a name again replaces the callback and data of the same entry.
    entry->watchCallback.set(entry, callback);
    entry->watchData.set(entry, data);
    flags_ |= kRaz1HasAccessors;
    // The name need not exist yet. The entry is kept either way, and only a property already
    // present is marked here.
    if (Raz1Property* p = findMember(Raz1Value::fromInterned(n), mode))
        p->addAttributes(gcOf(this), kRaz1HasAccessor);
    return true;
}

bool Raz1Object::unwatch(Raz1Value name) {
    Raz1AccessorTable* table = accessorTable();
    WideString* n = table ? internedName(player_, name) : nullptr;
    if (!n)
        return false;
    Raz1AccessorEntry* entry = table->find(n, caseMode());
    // An entry with a getter belongs to addProperty. It is refused and left whole, since erasing
    // it would lose the accessors.
    if (!entry || !entry->getter.get().isUndefined())
        return false;
    if (Raz1Property* p = findMember(Raz1Value::fromInterned(n), caseMode()))
        p->clearAttributes(kRaz1HasAccessor);
    table->erase(n, caseMode());
    return true;
}

void Raz1Object::removeWatch(Raz1Value name) {
    Raz1AccessorTable* table = accessorTable();
    WideString* n = table ? internedName(player_, name) : nullptr;
    if (!n)
        return;
    Raz1AccessorEntry* entry = table->find(n, caseMode());
    // The entry and the property's mark go only if clearWatch() returns true.
    if (!entry || !entry->clearWatch())
        return;
    if (Raz1Property* p = findMember(Raz1Value::fromInterned(n), caseMode()))
        p->clearAttributes(kRaz1HasAccessor);
    table->erase(n, caseMode());
}

void Raz1Object::callWatch(Raz1AccessorEntry* entry, Raz1Property* property, Raz1Value name, Raz1Value* value,
                           WatchedProperty watched) {
    // The limit lets 65 calls nest, with depth 0 to 64 on entry. The next returns at once and
    // leaves *value as it came in.
    if (!player_ || !entry || entry->busy || entry->depth > 64)
        return;
    Raz1Object* callback = player_->raz1()->toObject(entry->watchCallback.get());
    if (!callback)
        return;
    Raz1Value old = property ? property->value() : Raz1Value::undefined();
    if (watched == WatchedProperty::New && old.isUndefined()) {
        // A property just made takes its old value from the first prototype
        // that has the name.
        Raz1Object* proto = getProto();
        for (int32_t step = 0; proto; ++step, proto = proto->getProto()) {
            // The step limit ends the walk on a prototype chain that loops back on itself.
            if (step >= kMaxProtoChain) {
                raz1ProtoChainTooLong(player_);
                break;
            }
            if (Raz1Property* pp = proto->findMember(name, caseMode())) {
                old = pp->value();
                break;
            }
        }
    }
    // Before version 7 a callback that sets its own watched property does not start itself again;
    // from 7 on it may, up to the depth limit. The choice is made once, so the guard that was set
    // is the one undone after the call.
    bool counter = player_->runningSwfVersion() >= 7;
    if (counter)
        ++entry->depth;
    else
        entry->busy = true;
    // The callback gets the name, the old value, the new value and the watch data. Its result
    // replaces *value, so it can change or refuse the assignment.
    Raz1Value args[4] = {name, old, *value, entry->watchData.get()};
    *value = player_->raz1()->callMethod(callback, Raz1Value::fromObject(this), 4, args);
    if (counter)
        --entry->depth;
    else
        entry->busy = false;
}

}  // namespace tuvo
