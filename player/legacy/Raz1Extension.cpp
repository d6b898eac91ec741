// The extension record of legacy objects and its setters, target-path
// records, scope nodes and the sound counter.
#include "player/legacy/Raz1Extension.h"

#include <cstring>

#include "player/core/CorePlayer.h"
#include "player/legacy/Raz1PlayerState.h"
#include "player/legacy/WideString.h"
#include "vm/gc/GCWeakRef.h"
#include "vm/gc/HeapInstance.h"
#include "vm/gc/WriteBarrier.h"

namespace tuvo {

// ---------------------------------------------------------------------------
// Sound counter

int32_t SoundCounter::get() {
    SpinLockGuard hold(lock_);
    return value_;
}

void SoundCounter::set(int32_t v) {
    SpinLockGuard hold(lock_);
    value_ = v;
}

// The sum is read back under the same lock, so the result is this call's own total even when other
// threads change the counter. Calling get and then set would not give that.
int32_t SoundCounter::add(int32_t delta) {
    SpinLockGuard hold(lock_);
    value_ += delta;
    return value_;
}

// ---------------------------------------------------------------------------
// Accessor entries and table

Raz1AccessorEntry* Raz1AccessorEntry::make(GC* gc) { return new (gc, 0) Raz1AccessorEntry(); }

// True means that no getter is left either, so the entry holds neither a watch nor a property
// accessor.
bool Raz1AccessorEntry::clearWatch() {
    watchCallback.set(this, Raz1Value::undefined());
    watchData.set(this, Raz1Value::undefined());
    return getter.get().isUndefined();
}

namespace {

void releaseEntry(void* value) { static_cast<Raz1AccessorEntry*>(value)->decrementRef(); }

}  // namespace

// The table owns one reference to each entry in it, taken in put and given back here.
Raz1AccessorTable::~Raz1AccessorTable() { map.releaseAll(&releaseEntry); }

Raz1AccessorEntry* Raz1AccessorTable::find(const WideString* name, NameCase mode) const {
    void* v = nullptr;
    return map.lookup(name, &v, mode) ? static_cast<Raz1AccessorEntry*>(v) : nullptr;
}

void Raz1AccessorTable::put(const WideString* name, Raz1AccessorEntry* entry, NameCase mode) {
    Raz1AccessorEntry* old = find(name, mode);
    // Putting the same entry again must not count a second reference, since the map still holds it
    // once.
    if (old == entry)
        return;
    // The new entry is referenced before the map holds it, and the old one is released only after
    // the map has let go of it.
    entry->incrementRef();
    map.insert(name, entry, mode);
    if (old)
        old->decrementRef();
}

void Raz1AccessorTable::erase(const WideString* name, NameCase mode) {
    Raz1AccessorEntry* old = find(name, mode);
    // The reference is dropped only if the map really removed the entry.
    if (old && map.remove(name, mode))
        old->decrementRef();
}

// ---------------------------------------------------------------------------
// Target-path records

Raz1PathRecord::Raz1PathRecord(GC* gc, Raz1Object* object, const char* path) {
    // The record refers to its object weakly and does not keep it alive, whereas the path is a
    // private copy freed by the destructor.
    weak_ = gc->getWeakRef(object);
    if (path) {
        size_t n = std::strlen(path);
        path_ = static_cast<char*>(systemMalloc(n + 1));
        std::memcpy(path_, path, n + 1);
    }
}

Raz1PathRecord::~Raz1PathRecord() { systemFree(path_); }

void Raz1PathRecord::setPath(const char* path) {
    // The copy is made before the old path is freed, so passing the record's own path is fine.
    char* copy = nullptr;
    if (path) {
        size_t n = std::strlen(path);
        copy = static_cast<char*>(systemMalloc(n + 1));
        std::memcpy(copy, path, n + 1);
    }
    systemFree(path_);
    path_ = copy;
}

// Gives null once the record is invalidated, the object has been collected or its destruction has
// begun.
Raz1Object* Raz1PathRecord::target() const {
    if (!valid_ || !weak_)
        return nullptr;
    auto* o = static_cast<Raz1Object*>(weak_->get());
    return o && !o->isDestroying() ? o : nullptr;
}

// The path is kept; only the link to the object is cut.
void Raz1PathRecord::invalidate() {
    valid_ = false;
    weak_ = nullptr;
}

Raz1TargetRef::Raz1TargetRef(GC* gc, Raz1Object* object, const char* path, RefindByPath refind)
    : Raz1PathRecord(gc, object, path), player_(object ? object->player() : nullptr), refind_(refind) {}

namespace {

// A clip object whose node has left the display tree stands for nothing.
bool goneFromTheTree(Raz1Object* o) {
    // Objects that are not clips are never gone in this sense. For a clip, a missing node counts
    // as gone, and so does an unset clipNodeInTree hook.
    if (!o->isClipObject())
        return false;
    DisplayNode* node = o->displayObject();
    return !node || !clipNodeInTree || !clipNodeInTree(node);
}

}  // namespace

// The object itself is tried first. If it is dead or out of the tree and the reference may search
// by path, whatever clip now sits at that path is the answer, which lets a reference survive the
// replacement of its clip.
Raz1Object* Raz1TargetRef::resolve(TargetAccess access) const {
    Raz1Object* o = target();
    if (refindsByPath() && (!o || goneFromTheTree(o)) && path() && player_)
        return clipAtTargetPath ? clipAtTargetPath(player_, path()) : nullptr;
    if (!o)
        return nullptr;
    if (access == TargetAccess::Check && !player_->raz1()->raz1CanAccess(o))
        return nullptr;
    return o;
}

// The reference is made on first use and then shared, so later calls return the same one. An
// object without a display node gets no path and is never searched for.
Raz1TargetRef* Raz1Object::targetRef() {
    Raz1Extension* e = ensurePrivateExtension();
    if (!e->targetRef) {
        // A clip's reference keeps the clip's path, under which a clip
        // that replaces it is found again.
        DisplayNode* node = displayObject();
        std::string path = node && player_ && clipDotPath ? clipDotPath(player_, node) : std::string();
        auto* ref = new (gcOf(this), AllocWithPointers)
            Raz1TargetRef(gcOf(this), this, node ? path.c_str() : nullptr, node ? RefindByPath::Yes : RefindByPath::No);
        writeBarrier(gcOf(this), e, &e->targetRef, ref);
    }
    return e->targetRef;
}

// ---------------------------------------------------------------------------
// Scope nodes

Raz1ScopeNode* Raz1ScopeNode::make(GC* gc, Raz1Object* object, Raz1ScopeNode* next, uintptr_t a, uintptr_t b) {
    // The object must not be null, since its target reference is created here if it has none yet.
    auto* node = new (gc, 0) Raz1ScopeNode();
    node->object.set(node, object);
    node->scope = object->targetRef();
    node->next.set(node, next);
    node->first = a;
    node->second = b;
    return node;
}

// Walks from this node along next and returns the node, not its clip. Nodes whose target no longer
// resolves are passed over.
Raz1ScopeNode* Raz1ScopeNode::firstClipScope() {
    for (Raz1ScopeNode* n = this; n; n = n->next) {
        Raz1Object* o = n->scope ? n->scope->resolve(TargetAccess::Skip) : nullptr;
        if (o && o->isClipObject())
            return n;
    }
    return nullptr;
}

// The name lies in system memory, which the collector does not free.
Raz1Extension::~Raz1Extension() { systemFree(registeredName); }

// ---------------------------------------------------------------------------
// The object's side

Raz1Extension* Raz1Object::extension() const {
    // The low bit is a flag and not part of the address. A word of just 1 therefore reads as no
    // extension.
    return reinterpret_cast<Raz1Extension*>(extensionWord_ & ~uintptr_t(1));
}

Raz1Extension* Raz1Object::ensurePrivateExtension() {
    // A clear low bit means the record is already this object's own. Setters use the result
    // without a null test, so an object without a private record must carry the bit.
    if (!(extensionWord_ & 1))
        return extension();
    GC* gc = gcOf(this);
    auto* e = new (gc, AllocWithPointers) Raz1Extension();
    extensionWord_ = reinterpret_cast<uintptr_t>(e);
    // The pointer was stored as a plain integer, so the collector has to be told about it
    // explicitly.
    barrier_detail::barrierAt(&extensionWord_, gc);
    return e;
}

uintptr_t Raz1Object::nativeData() const {
    Raz1Extension* e = extension();
    return e ? e->nativeData : 0;
}

void Raz1Object::setNativeData(uintptr_t data) {
    // Comparing with the current value first means that writing a default does not allocate an
    // extension. The other setters here follow the same pattern.
    if (nativeData() != data)
        ensurePrivateExtension()->nativeData = data;
}

// For data that the collector owns; setNativeData issues no barrier and suits plain words and
// system memory.
void Raz1Object::setNativeDataRef(void* collected) {
    if (nativeData() == reinterpret_cast<uintptr_t>(collected))
        return;
    Raz1Extension* e = ensurePrivateExtension();
    e->nativeData = reinterpret_cast<uintptr_t>(collected);
    barrier_detail::barrierAt(&e->nativeData, gcOf(this));
}

Raz1NativeRelease Raz1Object::nativeHandler() const {
    Raz1Extension* e = extension();
    return e ? e->nativeHandler : nullptr;
}

void Raz1Object::setNativeHandler(Raz1NativeRelease handler) {
    if (nativeHandler() == handler)
        return;
    // The player's list of objects with a release handler must follow this field, so both change
    // together.
    ensurePrivateExtension()->nativeHandler = handler;
    if (handler)
        player_->raz1()->keepNativeRelease(this);
    else
        player_->raz1()->forgetNativeRelease(this);
}

Raz1NativeDispatch Raz1Object::callHandler() const {
    Raz1Extension* e = extension();
    return e ? e->callHandler : nullptr;
}

void Raz1Object::setCallHandler(Raz1NativeDispatch handler) {
    if (callHandler() != handler)
        ensurePrivateExtension()->callHandler = handler;
}

int32_t Raz1Object::streamTag() const {
    Raz1Extension* e = extension();
    // -1 stands for no tag.
    return e ? e->streamTag : -1;
}

void Raz1Object::setStreamTag(int32_t tag) {
    if (streamTag() != tag)
        ensurePrivateExtension()->streamTag = tag;
}

const char* Raz1Object::registeredName() const {
    Raz1Extension* e = extension();
    return e ? e->registeredName : nullptr;
}

void Raz1Object::setRegisteredName(const char* name) {
    const char* current = registeredName();
    // Equal text counts as unchanged. This also returns before the free below when name is the
    // stored pointer itself.
    if (current == name || (current && name && std::strcmp(current, name) == 0))
        return;
    Raz1Extension* e = ensurePrivateExtension();
    systemFree(e->registeredName);
    e->registeredName = nullptr;
    if (name) {
        size_t n = std::strlen(name);
        e->registeredName = static_cast<char*>(systemMalloc(n + 1));
        std::memcpy(e->registeredName, name, n + 1);
    }
}

Raz1Value Raz1Object::boundPath() const {
    Raz1Extension* e = extension();
    return e ? e->boundPath.get() : Raz1Value::undefined();
}

void Raz1Object::setBoundPath(Raz1Value path) {
    // Both sides are compared in resolved form, so two values that resolve to the same word count
    // as equal.
    if (boundPath().resolved() == path.resolved())
        return;
    Raz1Extension* e = ensurePrivateExtension();
    e->boundPath.set(e, path);
}

// Reuses the native data word for a script value. Changing the kind along with it tells readers
// how to interpret that word.
void Raz1Object::setAs3Wrapper(uint64_t scriptValue) {
    kind_ = kRaz1KindScriptWrapper;
    Raz1Extension* e = ensurePrivateExtension();
    barrier_detail::storeValue(reinterpret_cast<uint64_t*>(&e->nativeData), scriptValue);
    barrier_detail::barrierAt(&e->nativeData, gcOf(this));
}

// A record separate from the one targetRef keeps, and created without a path.
Raz1TargetRef* Raz1Object::pathRecord() {
    Raz1Extension* e = ensurePrivateExtension();
    if (!e->pathRecord) {
        auto* record = new (gcOf(this), AllocWithPointers) Raz1TargetRef(gcOf(this), this, nullptr);
        writeBarrier(gcOf(this), e, &e->pathRecord, record);
    }
    return static_cast<Raz1TargetRef*>(e->pathRecord);
}

Raz1AccessorTable* Raz1Object::accessorTable() const {
    Raz1Extension* e = extension();
    return e ? e->accessorTable : nullptr;
}

int32_t Raz1Object::soundCounterValue() const {
    Raz1Extension* e = extension();
    return e && e->soundCounter ? e->soundCounter->get() : 0;
}

void Raz1Object::setSoundCounter(int32_t value) {
    // Objects of other kinds ignore the call. Setting 0 on a sound without a counter creates none,
    // as a missing counter already reads as 0.
    if (kind_ != kRaz1KindSound || soundCounterValue() == value)
        return;
    Raz1Extension* e = ensurePrivateExtension();
    if (!e->soundCounter) {
        auto* counter = new (gcOf(this), 0) SoundCounter();
        writeBarrier(gcOf(this), e, &e->soundCounter, counter);
    }
    e->soundCounter->set(value);
}

// The link is held either as a direct object or as a clip reference, which is resolved anew on
// each call and so may give null or a replacement clip.
Raz1Object* Raz1Object::superLink() const {
    Raz1Value t = superTarget_.get();
    if (Raz1Object* o = t.object())
        return o;
    if (Raz1TargetRef* ref = t.clipRef())
        return ref->resolve(TargetAccess::Skip);
    return nullptr;
}

// Limits the chain to 16 nodes: a chain of 15 gets one more, while one of 16 is returned unchanged
// and this object is not added.
Raz1ScopeNode* Raz1Object::pushScope(Raz1ScopeNode* next, uintptr_t a, uintptr_t b) {
    int32_t depth = 0;
    for (Raz1ScopeNode* n = next; n; n = n->next)
        if (++depth >= 16)
            return next;
    return Raz1ScopeNode::make(gcOf(this), this, next, a, b);
}

}  // namespace tuvo
