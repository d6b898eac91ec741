// What only some legacy objects need, kept beside the object: native data
// and its handlers, the accessor and watch table, the target references,
// the registered class name, the bound-variable path of a wrapper, the sound
// counter and shared-object change tracking. Every object starts with the
// player's shared default record (all empty) and gets a private one before
// anything is written.
#pragma once

#include <cstdint>
#include <string>

#include "player/base/FloorHook.h"

#include "player/legacy/NameHashMap.h"
#include "player/legacy/Raz1Object.h"
#include "vm/gc/GC.h"
#include "vm/gc/SpinLock.h"

namespace tuvo {

// The sound counter of Sound objects: read, set and add under a spin lock.
class SoundCounter : public GCObject {
public:
    int32_t get();
    void set(int32_t v);
    int32_t add(int32_t delta);

private:
    SpinLock lock_;
    int32_t value_ = 0;
};

// One getter/setter property or watch point of an object.
class Raz1AccessorEntry : public RefCountedObject {
public:
    static Raz1AccessorEntry* make(GC* gc);
    Raz1ValueMember watchCallback;
    Raz1ValueMember watchData;
    Raz1ValueMember getter;
    Raz1ValueMember setter;
    uint8_t depth = 0;  // nesting of running callbacks (SWF 7 and later)
    bool busy = false;  // a callback runs (SWF 6 and lower)
    // Clears the watch part; true when no getter remains.
    bool clearWatch();

private:
    Raz1AccessorEntry() = default;
};

// The accessor and watch table: names to counted entries.
class Raz1AccessorTable : public GCFinalizedObject {
public:
    explicit Raz1AccessorTable(GC* gc) : map(gc, 16) {}
    ~Raz1AccessorTable() override;
    Raz1AccessorEntry* find(const WideString* name, NameCase mode) const;
    // Counts the entry it keeps.
    void put(const WideString* name, Raz1AccessorEntry* entry, NameCase mode);
    void erase(const WideString* name, NameCase mode);
    NameHashMap map;
};

// The weak reference to an object with its target path (for a clip: its
// dot path), and, for Raz1TargetRef, the object it belongs to.
class Raz1PathRecord : public GCFinalizedObject {
public:
    Raz1PathRecord(GC* gc, Raz1Object* object, const char* path);
    ~Raz1PathRecord() override;
    // The object, or null once it died.
    Raz1Object* target() const;
    const char* path() const { return path_; }
    // Replaces the path (null: none).
    void setPath(const char* path);
    bool valid() const { return valid_; }
    void invalidate();

private:
    GCWeakRef* weak_ = nullptr;
    char* path_ = nullptr;
    bool valid_ = true;
};

// Whether resolving a reference asks if the running content may reach the
// object.
enum class TargetAccess : uint8_t { Check, Skip };
// Whether a reference whose object has gone looks its path up again.
enum class RefindByPath : uint8_t { No, Yes };

class Raz1TargetRef final : public Raz1PathRecord {
public:
    Raz1TargetRef(GC* gc, Raz1Object* object, const char* path, RefindByPath refind = RefindByPath::No);
    // The referenced object, or null. A reference that re-finds by path and
    // whose object has gone (a clip counts as gone once it left the display
    // tree) answers the clip now at its path, from level 0, so that a
    // reference to a replaced clip reaches its replacement. With
    // TargetAccess::Check a live object the running content may not reach
    // answers null.
    Raz1Object* resolve(TargetAccess access) const;
    bool refindsByPath() const { return refind_ == RefindByPath::Yes; }

private:
    CorePlayer* player_;
    RefindByPath refind_;
};

// The display tree as target references name clips in it, set by
// player/movie with the clip paths (unset, references keep no path and
// never look one up): a clip node's dot path ("_level0.a.b"),
inline FloorHook<std::string(CorePlayer*, DisplayNode*)> clipDotPath;
// whether a clip node is still in the display tree (has a parent),
inline FloorHook<bool(DisplayNode*)> clipNodeInTree;
// and the legacy object of the clip a path names from the running
// content's root clip, or null.
inline FloorHook<Raz1Object*(CorePlayer*, const char*)> clipAtTargetPath;

// A node of a legacy scope chain.
class Raz1ScopeNode : public RefCountedObject {
public:
    static Raz1ScopeNode* make(GC* gc, Raz1Object* object, Raz1ScopeNode* next, uintptr_t a, uintptr_t b);
    RCMember<Raz1Object> object;  // counted while the node is in a chain
    Raz1TargetRef* scope = nullptr;
    RCMember<Raz1ScopeNode> next;
    uintptr_t first = 0;
    uintptr_t second = 0;
    // The first node (this one included) whose object is a clip's object.
    Raz1ScopeNode* firstClipScope();

private:
    Raz1ScopeNode() = default;
};

class Raz1Extension : public GCFinalizedObject {
public:
    Raz1Extension() = default;
    ~Raz1Extension() override;

    SoundCounter* soundCounter = nullptr;
    Raz1AccessorTable* accessorTable = nullptr;
    Raz1ValueMember boundPath;
    Raz1TargetRef* targetRef = nullptr;
    Raz1PathRecord* pathRecord = nullptr;
    void* traced = nullptr;
    uintptr_t nativeData = 0;
    int32_t streamTag = -1;
    char* registeredName = nullptr;  // systemMalloc copy
    Raz1NativeDispatch callHandler = nullptr;
    Raz1NativeRelease nativeHandler = nullptr;
    void* changeTracking = nullptr;
};

}  // namespace tuvo
