#include "player/legacy/Raz1Object.h"

#include <cstring>
#include <new>

#include "player/core/CorePlayer.h"
#include "player/core/DebuggerAgent.h"
#include "player/legacy/Raz1Extension.h"
#include "player/legacy/Raz1NameIndex.h"
#include "player/legacy/Raz1PlayerState.h"
#include "player/legacy/WideString.h"
#include "player/security/SecurityContextTable.h"
#include "vm/gc/GCWeakRef.h"
#include "vm/gc/HeapInstance.h"

namespace tuvo {

namespace {

// The collector finds a block held inside another collected object only by
// its start or the word after it: the array begins 8 bytes into its block.
constexpr size_t kArrayHeaderBytes = 8;

Raz1Property* newPropertyArray(GC* gc, uint32_t capacity) {
    if (capacity > Raz1Object::kMaxCapacity)
        abortOnTooLargeAllocation();
    size_t bytes = kArrayHeaderBytes + checkedSizeMultiply(capacity, sizeof(Raz1Property));
    auto* block = static_cast<char*>(gc->alloc(bytes, AllocWithPointers | AllocZeroed));
    return reinterpret_cast<Raz1Property*>(block + kArrayHeaderBytes);
}

const void* arrayBlockOf(const Raz1Property* properties) {
    return reinterpret_cast<const char*>(properties) - kArrayHeaderBytes;
}

WideString* nameOf(Raz1Value v) {
    Raz1Value r = v.resolved();
    return r.tag() == kRaz1TagInterned ? r.string() : nullptr;
}

// The version bits that hide a property from running code of version v.
bool hiddenByVersion(uint32_t attributes, int32_t v) {
    if (!(attributes & kRaz1VersionBits))
        return false;
    if (v <= 5)
        return true;
    if (v == 6)
        return attributes & kRaz1HiddenIn6;
    if (v == 7)
        return attributes & kRaz1HiddenIn7;
    if (v == 8)
        return attributes & kRaz1HiddenIn8;
    if (v == 9)
        return attributes & kRaz1HiddenIn9;
    return false;
}

}  // namespace

bool raz1NamesEqual(Raz1Value a, Raz1Value b, NameCase mode) {
    WideString* x = nameOf(a);
    WideString* y = nameOf(b);
    return x && y && namesMatch(x, y, mode);
}

void raz1ProtoChainTooLong(CorePlayer* player) {
    if (DebuggerAgent* agent = player->debuggerAgent(); agent && agent->isConnected())
        agent->reportFault(kFaultSecurity, 0, nullptr, nullptr);
    player->raz1()->abortActions = true;
}

Raz1Object::Raz1Object(CorePlayer* player, uint32_t capacity) : player_(player) {
    GC* gc = gcOf(this);
    if (capacity < 5)
        capacity = kMinCapacity;
    capacity_ = capacity;
    properties_ = newPropertyArray(gc, capacity);
    Raz1PlayerState* state = player->raz1();
    extensionWord_ = reinterpret_cast<uintptr_t>(state->defaultExtension) | 1;
    if (capacity > 7 && !player->contentError().isRaised())
        nameIndex_ = Raz1NameIndex::make(gc, capacity);
    debugId_ = this;
}

Raz1Object* Raz1Object::make(CorePlayer* player, uint32_t capacity) {
    return new (player->collector(), 0) Raz1Object(player, capacity);
}

Raz1Object::~Raz1Object() { destroy(); }

bool Raz1Object::isCallable() const {
    Raz1Extension* e = extension();
    return e && e->callHandler;
}

bool Raz1Object::isPlainObject() const {
    return kind_ == kRaz1KindObject && !nativeData() && !nativeHandler() && !isCallable();
}

NameCase Raz1Object::caseMode() const {
    return player_->raz1()->usesModernRules() ? NameCase::Sensitive : NameCase::Insensitive;
}

int32_t Raz1Object::runningVersion() const { return player_->runningSwfVersion(); }

bool Raz1Object::accessible() const { return player_ && player_->raz1()->raz1CanAccess(const_cast<Raz1Object*>(this)); }

// ---------------------------------------------------------------------------
// Lookup

Raz1Property* Raz1Object::findMember(Raz1Value nameValue, NameCase mode) {
    WideString* name = nameOf(nameValue);
    if (!name || destroying_)
        return nullptr;
    if (player_ && !accessible())
        return nullptr;
    if (lastHit_ < count_ && properties_[lastHit_].name() == name)
        return &properties_[lastHit_];
    if (nameIndex_) {
        uint32_t position;
        return nameIndex_->lookup(properties_, name, &position, mode) ? &properties_[position] : nullptr;
    }
    for (uint32_t i = 0; i < count_; ++i) {
        Raz1Property& p = properties_[i];
        if (!p.isFree() && namesMatch(p.name(), name, mode))
            return &p;
    }
    return nullptr;
}

Raz1Property* Raz1Object::findMemberExact(Raz1Value nameValue) {
    Raz1Property* p = findMember(nameValue, NameCase::Sensitive);
    if (p)
        lastHit_ = uint32_t(p - properties_);
    return p;
}

Raz1Property* Raz1Object::findMemberByName(const char* name) {
    return findMemberDefaultCase(player_->raz1()->newString(name));
}

Raz1Property* Raz1Object::findMemberByNameIgnoringCase(const char* name) {
    return findMember(player_->raz1()->newString(name), NameCase::Insensitive);
}

Raz1Property* Raz1Object::findResolve() { return findMemberDefaultCase(player_->raz1()->fixedName(kNameResolve)); }

Raz1Property* Raz1Object::refind(Raz1Value name) {
    return caseMode() == NameCase::Sensitive ? findMemberExact(name) : findMember(name, NameCase::Insensitive);
}

Raz1Object* Raz1Object::getProto() {
    Raz1Property* p = findMember(player_->raz1()->fixedName(kNameProto), caseMode());
    if (!p)
        return nullptr;
    Raz1Object* proto = p->value().object();
    if (!proto || hiddenByVersion(p->attributes(), runningVersion()))
        return nullptr;
    return proto;
}

// ---------------------------------------------------------------------------
// Store

void Raz1Object::storeValue(Raz1Property* property, Raz1Value value) {
    raz1StoreValue(arrayBlockOf(properties_), &property->valueWord, value);
}

void Raz1Object::rebuildNameIndex() {
    GC* gc = gcOf(this);
    Raz1NameIndex* index = Raz1NameIndex::make(gc, count_ * 2 > 16 ? count_ * 2 : 16);
    writeBarrier(gc, this, &nameIndex_, index);
    if (index)
        for (uint32_t i = 0; i < count_; ++i)
            if (!properties_[i].isFree())
                index->insert(properties_, i, NameCase::Sensitive);
}

bool Raz1Object::appendProperty(WideString* name, uint32_t storedFlags, uint32_t* position) {
    GC* gc = gcOf(this);
    if (count_ == capacity_) {
        uint32_t live = 0;
        for (uint32_t i = 0; i < count_; ++i)
            live += properties_[i].isFree() ? 0 : 1;
        Raz1Property* target = properties_;
        uint32_t newCapacity = capacity_;
        if (uint64_t(live) * 4 >= uint64_t(capacity_) * 3) {
            newCapacity = capacity_ * 2;
            target = newPropertyArray(gc, newCapacity);
        }
        uint32_t j = 0;
        for (uint32_t i = 0; i < count_; ++i) {
            if (properties_[i].isFree())
                continue;
            if (&target[j] != &properties_[i])
                target[j] = properties_[i];  // the count moves with the word
            ++j;
        }
        for (uint32_t k = j; k < count_ && target == properties_; ++k)
            target[k] = Raz1Property{};
        bool dropped = live != count_;
        if (target != properties_) {
            writeBarrier(gc, this, &properties_, target);
            capacity_ = newCapacity;
        }
        count_ = live;
        lastHit_ = 0;
        if (dropped && nameIndex_)
            rebuildNameIndex();
    }
    uint32_t at = count_;
    Raz1Property& p = properties_[at];
    p.valueWord = kRaz1Undefined;
    p.link = 0;
    p.setName(name, storedFlags & 0xFFFF, gc);
    barrier_detail::barrierAt(&p.nameWord, gc);
    if (nameIndex_) {
        nameIndex_->insert(properties_, at, NameCase::Sensitive);
    } else if (at > 7) {
        Raz1NameIndex* index = Raz1NameIndex::make(gc, 16);
        writeBarrier(gc, this, &nameIndex_, index);
        if (index)
            for (uint32_t i = 0; i <= at; ++i)
                if (!properties_[i].isFree())
                    index->insert(properties_, i, NameCase::Sensitive);
    }
    count_ = at + 1;
    if (Raz1AccessorTable* table = accessorTable())
        if (table->find(name, caseMode()))
            properties_[at].addAttributes(gc, kRaz1HasAccessor);
    *position = at;
    return true;
}

void Raz1Object::updateSpecialName(WideString* name, Raz1Value value) {
    if (name->length() >= 2 && name->chars()[0] == '_') {
        if (raz1NamesEqual(Raz1Value::fromInterned(name), player_->raz1()->fixedName(kNameProto), caseMode())) {
            Raz1Object* proto = value.object();
            writeBarrier(gcOf(this), this, &protoLink_, proto);
            if (proto && !player_->raz1()->eventHandlersPresent) {
                Raz1Object* o = proto;
                for (int32_t step = 0; o && step < kMaxProtoChain; ++step, o = o->protoLink_)
                    if (o->eventBits_) {
                        player_->raz1()->eventHandlersPresent = true;
                        break;
                    }
            }
        } else if (raz1NamesEqual(Raz1Value::fromInterned(name), player_->raz1()->fixedName(kNameResolve),
                                  caseMode())) {
            if (value.isObject())
                flags_ |= kRaz1HasResolve;
        }
    } else if (name->length() >= 2 && name->chars()[0] == 'o' && name->chars()[1] == 'n') {
        int32_t index = player_->raz1()->eventIndexOf(Raz1Value::fromInterned(name));
        if (index >= 0) {
            eventBits_ |= 1u << index;
            player_->raz1()->eventHandlersPresent = true;
        }
    }
}

Raz1Property* Raz1Object::setMember(Raz1Value nameValue, Raz1Value value, uint32_t storeFlags) {
    if (!player_ || destroying_ || !nameValue.isString())
        return nullptr;
    if (!accessible())
        return nullptr;
    Raz1Value name = nameValue.isInterned() ? nameValue.resolved() : player_->raz1()->toInternedString(nameValue);
    WideString* n = nameOf(name);
    GC* gc = gcOf(this);
    GCWeakRef* self = gc->getWeakRef(this);
    NameCase mode = caseMode();
    int32_t version = runningVersion();

    // Array bookkeeping before anything is stored.
    if (kind_ == kRaz1KindArray) {
        int32_t length = getLengthUnchecked();
        int32_t index;
        if (n->hasArrayIndex()) {
            if (n->arrayIndex() >= length)
                setLength(n->arrayIndex() + 1, MissingLength::Skip);
        } else if (raz1NamesEqual(name, player_->raz1()->fixedName(kNameLength), mode)) {
            setLength(player_->raz1()->toInteger(value), MissingLength::Skip);
        } else if (version <= 6 && parseArrayIndex(n->chars(), n->length(), &index) && index >= length) {
            setLength(index + 1, MissingLength::Make);
        }
        if (!self->get())
            return nullptr;
    }

    Raz1Property* p = mode == NameCase::Sensitive ? findMemberExact(name) : findMember(name, NameCase::Insensitive);
    if (p && (p->attributes() & kRaz1ReadOnly) && !(storeFlags & kRaz1ForceWrite))
        return nullptr;
    uint32_t stored = storeFlags & ~uint32_t(kRaz1ForceWrite);
    Raz1Object* holder = this;
    Raz1AccessorEntry* inherited = nullptr;
    WatchedProperty watched = WatchedProperty::Existing;
    if (!p) {
        if (!(storeFlags & kRaz1NoProtoSetter)) {
            Raz1Object* proto = getProto();
            for (int32_t step = 0; proto; ++step, proto = proto->getProto()) {
                if (step >= kMaxProtoChain) {
                    raz1ProtoChainTooLong(player_);
                    break;
                }
                if (!(proto->flags_ & kRaz1HasAccessors))
                    continue;
                Raz1Property* pp = proto->findMember(name, mode);
                Raz1AccessorEntry* entry = pp ? proto->accessorEntry(name) : nullptr;
                if (!entry || entry->getter.get().isUndefined())
                    continue;
                if ((pp->attributes() & kRaz1HiddenIn7) && version <= 7)
                    continue;
                holder = proto;
                inherited = entry;
                break;
            }
        }
        if (!inherited) {
            uint32_t position;
            appendProperty(n, stored, &position);
            p = &properties_[position];
            watched = WatchedProperty::New;
        }
    }

    // Accessors and watch points.
    Raz1Property* reached = inherited ? holder->findMember(name, mode) : p;
    if (reached && (reached->attributes() & kRaz1HasAccessor)) {
        Raz1AccessorEntry* entry = inherited ? inherited : accessorEntry(name);
        if (!entry) {
            player_->contentError().raise();
            return nullptr;
        }
        if (Raz1AccessorEntry* own = inherited ? accessorEntry(name) : entry)
            if (!own->watchCallback.get().isUndefined()) {
                callWatch(own, inherited ? nullptr : p, name, &value, watched);
                if (!self->get())
                    return nullptr;
            }
        Raz1Object* setter = player_->raz1()->toObject(entry->setter.get());
        if (setter && setter->isCallable() && !entry->busy && entry->depth <= 64) {
            bool counter = version >= 7;
            if (counter)
                ++entry->depth;
            else
                entry->busy = true;
            player_->raz1()->callMethod(setter, Raz1Value::fromObject(this), 1, &value);
            if (counter)
                --entry->depth;
            else
                entry->busy = false;
            if (!self->get())
                return nullptr;
        }
        if (!inherited)
            p = refind(name);
    }
    if (inherited)
        return holder->findMember(name, mode);  // the setter took the value
    if (!p)
        return nullptr;

    // Version bits of the record, by the running version.
    uint32_t clear = 0;
    if (version <= 5)
        clear |= (kRaz1HiddenBefore6 | kRaz1HiddenIn6) & ~stored;
    if (version < 8)
        clear |= kRaz1HiddenIn7 & ~stored;
    if (version < 9)
        clear |= kRaz1HiddenIn8 & ~stored;
    if (version <= 9)
        clear |= kRaz1HiddenIn9 & ~stored;
    if (clear)
        p->clearAttributes(clear);

    // A member the remote debugger watches (its words live in its object
    // value, else in the record) is seen before the store.
    Raz1Value current = p->value();
    uint16_t watchFlags = current.isObject() && current.object() ? current.object()->watchFlags() : p->watchFlags();
    if (watchFlags)
        if (DebuggerAgent* agent = player_->debuggerAgent())
            agent->checkWatchOnWrite(watchFlags, kRaz1WatchWrite);

    storeValue(p, value);
    p->clearAttributes(kRaz1Unassigned);
    updateSpecialName(n, value);
    if (markStores_ && !player_->raz1()->buildingGlobal)
        p->addAttributes(gc, kRaz1StoredMarked);
    // Fields bound to the variable show the new value (they never store
    // into this object, so p stays where it is).
    if (!player_->raz1()->boundVariables.empty() && boundVariableChanged)
        boundVariableChanged(player_, this, name, &value);
    if (DebuggerAgent* agent = player_->debuggerAgent(); agent && agent->isConnected())
        agent->legacyMemberSet(this, p);
    return p;
}

Raz1Property* Raz1Object::setMemberByName(const char* name, Raz1Value value, uint32_t storeFlags) {
    return setMember(player_->raz1()->newString(name), value, storeFlags);
}

bool Raz1Object::setMemberString(const char* name, const char* text) {
    return setMemberByName(name, player_->raz1()->newString(text ? text : ""), 0) != nullptr;
}

bool Raz1Object::setMemberNumber(const char* name, double value) {
    return setMemberByName(name, Raz1Value::fromDouble(player_, value), 0) != nullptr;
}

bool Raz1Object::setMemberBoolean(const char* name, bool value) {
    return setMemberByName(name, Raz1Value::fromBool(value), 0) != nullptr;
}

bool Raz1Object::setMemberCString(Raz1Value name, const char* text) {
    return setMember(name, player_->raz1()->newString(text ? text : ""), 0) != nullptr;
}

bool Raz1Object::setProto(Raz1Value value, uint32_t flags) {
    return setMember(player_->raz1()->fixedName(kNameProto), value, flags | kRaz1DontEnum | kRaz1DontDelete) != nullptr;
}

bool Raz1Object::deleteMember(Raz1Value nameValue) {
    if (!player_ || destroying_ || !accessible())
        return false;
    Raz1Value name = nameValue.isInterned() ? nameValue.resolved() : player_->raz1()->toInternedString(nameValue);
    NameCase mode = caseMode();
    Raz1Property* p = findMember(name, mode);
    if (!p || (p->attributes() & kRaz1DontDelete))
        return false;
    WideString* n = p->name();
    Raz1Value old = p->value();
    if (nameIndex_)
        nameIndex_->remove(properties_, n, NameCase::Sensitive);
    p->clear(arrayBlockOf(properties_));
    if (lastHit_ == uint32_t(p - properties_))
        lastHit_ = 0;
    int32_t index = player_->raz1()->eventIndexOf(Raz1Value::fromInterned(n));
    if (index >= 0)
        eventBits_ &= ~(1u << index);
    if (raz1NamesEqual(Raz1Value::fromInterned(n), player_->raz1()->fixedName(kNameResolve), mode) && old.isObject())
        flags_ &= uint8_t(~kRaz1HasResolve);
    if (raz1NamesEqual(Raz1Value::fromInterned(n), player_->raz1()->fixedName(kNameProto), mode))
        writeBarrier(gcOf(this), this, &protoLink_, nullptr);
    removeWatch(Raz1Value::fromInterned(n));
    if (!player_->raz1()->boundVariables.empty() && boundVariableChanged)
        boundVariableChanged(player_, this, name, nullptr);
    if (DebuggerAgent* agent = player_->debuggerAgent(); agent && agent->isConnected()) {
        char* text = n ? n->toUtf8Copy() : nullptr;
        agent->legacyMemberDeleted(this, text ? text : "");
        if (text)
            systemFree(text);
    }
    return true;
}

bool Raz1Object::findNameOfBoxedValue(Raz1Value value, Raz1Value* name) {
    for (uint32_t i = 0; i < count_; ++i) {
        Raz1Property& p = properties_[i];
        if (p.isFree())
            continue;
        Raz1IndirectBox* box = p.value().box();
        if (box && box->value.get() == value) {
            *name = p.nameValue();
            return true;
        }
    }
    return false;
}

Raz1Value Raz1Object::className() {
    if (className_.get().isUndefined())
        className_.set(this, player_->raz1()->classNameOf(this));
    return className_.get();
}

uint32_t Raz1Object::eventBitsWithProtos() {
    // Only the objects of clips of SWF 6 and later have inherited handlers;
    // clips answer through their display object.
    if (!isClipObject() || player_->runningSwfVersion() < 6)
        return 0;
    uint32_t bits = eventBits_;
    Raz1Object* o = getProto();
    for (int32_t step = 0; o; ++step, o = o->getProto()) {
        if (step >= kMaxProtoChain) {
            raz1ProtoChainTooLong(player_);
            break;
        }
        bits |= o->eventBits_;
    }
    return bits;
}

// ---------------------------------------------------------------------------
// Teardown

void Raz1Object::releaseNative() {
    Raz1Extension* e = hasPrivateExtension() ? extension() : nullptr;
    Raz1NativeRelease handler = e ? e->nativeHandler : nullptr;
    if (!handler)
        return;
    // Cleared first: a handler that reaches the object again finds none.
    e->nativeHandler = nullptr;
    player_->existingRaz1()->forgetNativeRelease(this);
    SecurityContextScope scope(player_, securityContext());
    handler(this, e->nativeData);
}

void Raz1Object::destroy() {
    if (destroying_)
        return;
    destroying_ = true;
    releaseNative();
    if (Raz1Extension* e = hasPrivateExtension() ? extension() : nullptr) {
        if (e->targetRef)
            e->targetRef->invalidate();
        if (e->pathRecord)
            e->pathRecord->invalidate();
        if (kind_ == kRaz1KindScriptWrapper)
            e->nativeData = 4;  // the ActionScript undefined word
        systemFree(e->registeredName);
        e->registeredName = nullptr;
        e->changeTracking = nullptr;
    }
    debugId_ = nullptr;
    markStores_ = false;
    securityContext_ = nullptr;
    securityContextOverride_ = nullptr;
    for (uint32_t i = 0; i < count_; ++i)
        if (!properties_[i].isFree())
            raz1StoreValue(arrayBlockOf(properties_), &properties_[i].valueWord, Raz1Value::undefined());
    count_ = 0;
    superTarget_.clear();
    className_.clear();
    spare_.clear();
    flags_ = 0;
    kind_ = 0;
    eventBits_ = 0;
    extensionWord_ = 0;
}

Raz1Object* Raz1Object::owner() const { return ownerRef_ ? ownerRef_->resolve(TargetAccess::Skip) : nullptr; }

void Raz1Object::setOwner(Raz1Object* owner) {
    writeBarrier(gcOf(this), this, &ownerRef_, owner ? owner->targetRef() : nullptr);
}

SecurityContext* Raz1Object::securityContext() const {
    return securityContextOverride_ ? securityContextOverride_ : securityContext_;
}

void Raz1Object::setSecurityContext(SecurityContext* context) {
    writeBarrier(gcOf(this), this, &securityContext_, context);
}

void Raz1Object::setSecurityContextOverride(SecurityContext* context) {
    writeBarrier(gcOf(this), this, &securityContextOverride_, context);
}

// ---------------------------------------------------------------------------
// Clip objects and iteration

Raz1ClipObject* Raz1ClipObject::makeClipScriptObject(CorePlayer* player, DisplayNode* displayObject) {
    GCWeakRef* node = displayObject ? player->collector()->getWeakRef(displayObject) : nullptr;
    return new (player->collector(), 0) Raz1ClipObject(player, node);
}

DisplayNode* Raz1ClipObject::displayObject() const {
    return displayObject_ ? static_cast<DisplayNode*>(displayObject_->get()) : nullptr;
}

Raz1ClipObject::~Raz1ClipObject() { detach(); }

void Raz1PropertyIterator::init(Raz1Object* object, Direction direction) {
    object_ = object;
    array_ = object ? object->properties_ : nullptr;
    uint32_t capacity = object ? object->capacity_ : 0;
    if (direction == Direction::Forwards) {
        index_ = 0;
        end_ = capacity;
        step_ = 1;
    } else {
        index_ = capacity - 1;
        end_ = uint32_t(-1);
        step_ = -1;
    }
    if (!object) {
        index_ = end_ = 0;
    }
}

Raz1Property* Raz1PropertyIterator::next() {
    if (!object_ || object_->properties_ != array_)
        return nullptr;
    while (index_ != end_) {
        uint32_t i = index_;
        index_ += uint32_t(step_);
        if (i < object_->count_ && !array_[i].isFree())
            return &array_[i];
    }
    return nullptr;
}

}  // namespace tuvo
