// Raz1Object: the legacy (ActionScript 1 and 2) object. The system runs no
// legacy byte code; the model carries the player's own legacy machinery: the
// legacy native classes, AMF0 and shared-object data, the settings store,
// text-field variables and the bridge to ActionScript 3 values.
//
// Properties live in an array of 24-byte records (Raz1Property) in insertion
// order; holes left by deletions are compacted by the next growth. Objects
// with more than seven properties get a name index. Names are interned
// strings compared by identity, or, for content of SWF 6 and lower, by their
// folded links (without case). Whatever only some objects need (native data
// and handlers, accessors and watch points, target references) lives in the
// extension record, which starts as the player's shared default record.
//
// Counted (RefCountedObject) and scanned conservatively: every value slot
// stores through raz1StoreValue, which counts objects and indirect boxes.
#pragma once

#include <cstdint>

#include "player/legacy/NameHashMap.h"
#include "player/legacy/Raz1Property.h"
#include "player/legacy/Raz1Value.h"
#include "vm/gc/RefCountedObject.h"
#include "vm/gc/WriteBarrier.h"

namespace tuvo {

class CorePlayer;
class DisplayNode;
class GCWeakRef;
class Raz1AccessorEntry;
class Raz1AccessorTable;
class Raz1Extension;
class Raz1NameIndex;
class Raz1Object;
class Raz1ScopeNode;
class Raz1TargetRef;
class SecurityContext;
struct Raz1NativeCall;

// The kind byte: the native class an object belongs to (the class name that
// CorePlayer::classNameOf reports).
enum Raz1ObjectKind : uint8_t {
    kRaz1KindObject = 0,
    kRaz1KindXMLSocket = 1,
    kRaz1KindTextField = 2,
    kRaz1KindButton = 3,
    kRaz1KindNumber = 4,
    kRaz1KindBoolean = 5,
    kRaz1KindString = 6,
    kRaz1KindArray = 7,
    kRaz1KindDate = 8,
    kRaz1KindSound = 9,
    kRaz1KindXML = 10,
    kRaz1KindXMLNode = 11,
    kRaz1KindCamera = 12,
    kRaz1KindMicrophone = 13,
    kRaz1KindCommunication = 14,
    kRaz1KindConnection = 15,
    kRaz1KindStream = 16,
    kRaz1KindVideo = 17,
    kRaz1KindTextFormat = 18,
    kRaz1KindSharedObject = 19,
    kRaz1KindSharedObjectData = 20,
    kRaz1KindClipLoader = 22,
    kRaz1KindFapPacket = 24,
    kRaz1KindLoadVars = 25,
    kRaz1KindTextSnapshot = 26,
    kRaz1KindBitmapData = 27,
    kRaz1KindFilterFirst = 28,  // 28 to 36: the bitmap filters
    kRaz1KindFilterLast = 36,
    kRaz1KindColorTransform = 37,
    kRaz1KindTransform = 38,
    kRaz1KindScriptWrapper = 39,  // wraps an ActionScript 3 value
    kRaz1KindXMLSocket2 = 40,
    kRaz1KindNetGroup = 41,
    kRaz1KindFileReference = 45,
    kRaz1KindLocalConnection = 46,
};

// The object's flag byte.
enum Raz1ObjectFlags : uint8_t {
    kRaz1HasAccessors = 1,       // getter/setter or watch entries exist
    kRaz1NativePropsInstalled = 2,  // on prototypes
    kRaz1HasResolve = 4,         // "__resolve" holds an object
};

// A native call handler (the dispatch of a legacy native class) and the
// release hook of native data.
using Raz1NativeDispatch = void (*)(Raz1NativeCall& call);
using Raz1NativeRelease = void (*)(Raz1Object* object, uintptr_t nativeData);

// A walk along a prototype chain ran past Raz1Object::kMaxProtoChain steps:
// fault 3 to a connected debugger, and the player stops the current legacy
// work (its abort flag).
void raz1ProtoChainTooLong(CorePlayer* player);

class Raz1Object : public RefCountedObject {
public:
    static constexpr uint32_t kMinCapacity = 4;
    static constexpr uint32_t kMaxCapacity = 178956971;
    // Prototype walks stop after this many steps (and set the player's
    // abort-actions flag).
    static constexpr int32_t kMaxProtoChain = 256;

    // An empty object of the player (capacity raised to 4 when below 5).
    static Raz1Object* make(CorePlayer* player, uint32_t capacity = kMinCapacity);
    ~Raz1Object() override;

    virtual bool isCallable() const;
    // Kind Object, without native data or a native handler, not callable.
    bool isPlainObject() const;
    virtual DisplayNode* displayObject() const { return nullptr; }
    bool isClipObject() const { return displayObject() != nullptr; }

    CorePlayer* player() const { return player_; }
    uint8_t kind() const { return kind_; }
    void setKind(uint8_t k) { kind_ = k; }
    uint8_t flags() const { return flags_; }
    void setFlag(uint8_t f) { flags_ |= f; }
    void clearFlag(uint8_t f) { flags_ &= uint8_t(~f); }
    uint32_t eventBits() const { return eventBits_; }
    void setMarkStores(bool on) { markStores_ = on; }
    // The remote debugger's watch words of a member whose value is this
    // object: its kind flags (kRaz1WatchWrite) and the debugger's tag.
    uint16_t watchFlags() const { return watchFlags_; }
    uint16_t watchTag() const { return watchTag_; }
    void setWatchWords(uint16_t flags, uint16_t tag) {
        watchFlags_ = flags;
        watchTag_ = tag;
    }
    bool isDestroying() const { return destroying_; }
    Raz1Object* protoLink() const { return protoLink_; }

    // ---- properties ----
    uint32_t count() const { return count_; }
    uint32_t capacity() const { return capacity_; }
    Raz1Property* properties() const { return properties_; }
    Raz1NameIndex* nameIndex() const { return nameIndex_; }

    // The own property of name (no prototypes); does not update lastHit.
    Raz1Property* findMember(Raz1Value name, NameCase mode);
    // Case-sensitive, updating lastHit.
    Raz1Property* findMemberExact(Raz1Value name);
    // findMember with the running movie's case rule (without case before
    // version 7).
    Raz1Property* findMemberDefaultCase(Raz1Value name) { return findMember(name, caseMode()); }
    // Interns the text in the current movie's version, then findMember with
    // the current movie's case rule.
    Raz1Property* findMemberByName(const char* name);
    Raz1Property* findMemberByNameIgnoringCase(const char* name);
    Raz1Property* findResolve();
    // The store algorithm: store flags are attribute bits plus
    // kRaz1ForceWrite and kRaz1NoProtoSetter. The property stored into, or
    // null (refused, read-only, or the object died in a callback).
    Raz1Property* setMember(Raz1Value name, Raz1Value value, uint32_t storeFlags);
    Raz1Property* setMemberByName(const char* name, Raz1Value value, uint32_t storeFlags);
    bool setMemberString(const char* name, const char* text);
    bool setMemberNumber(const char* name, double value);
    bool setMemberBoolean(const char* name, bool value);
    bool setMemberCString(Raz1Value name, const char* text);
    bool deleteMember(Raz1Value name);
    // The prototype ("__proto__" holding an object, hidden by version bits
    // from older running content); null otherwise.
    Raz1Object* getProto();
    bool setProto(Raz1Value value, uint32_t flags);
    // Assigns a property's value (counting, barrier).
    void storeValue(Raz1Property* property, Raz1Value value);
    // The name of the first property whose value is an indirect box holding
    // value.
    bool findNameOfBoxedValue(Raz1Value value, Raz1Value* name);
    // The cached class name (CorePlayer::classNameOf, computed once).
    Raz1Value className();
    // A class object reachable from the global object records its member
    // name as its class name.
    void setClassName(Raz1Value name) { className_.set(this, name); }
    // The object's event bits or-ed with those of its prototypes (clips of
    // SWF 6 and later only).
    uint32_t eventBitsWithProtos();
    void refreshEventBits() { eventBits_ = eventBitsWithProtos(); }
    // The teardown (once): native handler, target references, values.
    void destroy();
    // Runs the native release handler, if any, once: in the object's
    // security context, with the handler cleared first. The collector's
    // sweep runs it through destroy; the player's close runs it for the
    // objects still alive then (Raz1PlayerState::releaseLiveNatives).
    void releaseNative();

    // ---- array operations (Raz1Arrays.cpp) ----
    int32_t getLengthUnchecked();
    int32_t getLength();
    // Whether setting the length makes a missing "length" member.
    enum class MissingLength : uint8_t { Skip, Make };
    Raz1Property* setLength(int32_t length, MissingLength missing);
    bool push(Raz1Value value, uint32_t storeFlags);
    bool pop(Raz1Value* out);
    bool getElement(int32_t index, Raz1Value* out);
    Raz1Property* getElementIfPresent(int32_t index, Raz1Value* out);
    bool setElement(int32_t index, Raz1Value value);
    void moveElement(int32_t from, int32_t to);
    void shiftElements(int32_t count);

    // ---- the extension record (Raz1Extension.cpp) ----
    Raz1Extension* extension() const;
    bool hasPrivateExtension() const { return !(extensionWord_ & 1); }
    Raz1Extension* ensurePrivateExtension();
    uintptr_t nativeData() const;
    void setNativeData(uintptr_t data);
    void setNativeDataRef(void* collected);
    Raz1NativeRelease nativeHandler() const;
    void setNativeHandler(Raz1NativeRelease handler);
    Raz1NativeDispatch callHandler() const;
    void setCallHandler(Raz1NativeDispatch handler);
    int32_t streamTag() const;
    void setStreamTag(int32_t tag);
    const char* registeredName() const;
    void setRegisteredName(const char* name);
    Raz1Value boundPath() const;
    void setBoundPath(Raz1Value path);
    // Kind 39: the ActionScript 3 value word in the native data.
    void setAs3Wrapper(uint64_t scriptValue);
    // The object's target reference, made on first use: a clip's keeps the
    // clip's dot path (clipDotPath, Raz1Extension.h).
    Raz1TargetRef* targetRef();
    Raz1TargetRef* pathRecord();
    Raz1AccessorTable* accessorTable() const;
    int32_t soundCounterValue() const;
    void setSoundCounter(int32_t value);

    // ---- accessors and watch points (Raz1Accessors.cpp) ----
    bool addProperty(Raz1Value name, Raz1Value getter, Raz1Value setter, uint32_t attributes);
    bool addNativeProperty(Raz1Value name, Raz1NativeDispatch handler, uintptr_t getterId, uintptr_t setterId,
                           uint32_t attributes);
    // On the prototype: names separated by NULs, ended by an empty name;
    // the n-th name gets ids first + 2n and first + 2n + 1. Once per
    // prototype.
    bool addNativeProperties(const char* names, Raz1NativeDispatch handler, uintptr_t first);
    bool watch(Raz1Value name, Raz1Value callback, Raz1Value data, NameCase mode);
    bool unwatch(Raz1Value name);
    void removeWatch(Raz1Value name);
    Raz1AccessorEntry* accessorEntry(Raz1Value name);
    // Whether the store being watched made its property: a new one passes
    // the watch the value its prototype chain had, not undefined.
    enum class WatchedProperty : uint8_t { Existing, New };
    // Runs the watch of entry for a store of value (which it may replace).
    void callWatch(Raz1AccessorEntry* entry, Raz1Property* property, Raz1Value name, Raz1Value* value,
                   WatchedProperty watched);
    Raz1Object* superLink() const;
    Raz1Value superTarget() const { return superTarget_.get(); }
    void setSuperTarget(Raz1Value v) { superTarget_.set(this, v); }
    // A scope node for the object in front of next, or next itself when that
    // chain already holds 16 nodes.
    Raz1ScopeNode* pushScope(Raz1ScopeNode* next, uintptr_t a, uintptr_t b);

    // The object this object was defined in (names the dotted path of a
    // class); none by default.
    Raz1Object* owner() const;
    void setOwner(Raz1Object* owner);

    // ---- security ----
    SecurityContext* securityContext() const;
    bool hasSecurityContext() const { return securityContext() != nullptr; }
    void setSecurityContext(SecurityContext* context);
    void setSecurityContextOverride(SecurityContext* context);

protected:
    explicit Raz1Object(CorePlayer* player, uint32_t capacity);
    // Re-finds a property record after the array may have moved.
    Raz1Property* refind(Raz1Value name);

private:
    friend class Raz1PropertyIterator;
    friend class Raz1Extension;
    bool appendProperty(WideString* name, uint32_t storedFlags, uint32_t* position);
    void rebuildNameIndex();
    NameCase caseMode() const;
    int32_t runningVersion() const;
    bool accessible() const;
    void updateSpecialName(WideString* name, Raz1Value value);

    Raz1ValueMember superTarget_;
    Raz1Object* protoLink_ = nullptr;
    uint32_t lastHit_ = 0;
    Raz1NameIndex* nameIndex_ = nullptr;
    Raz1Property* properties_ = nullptr;
    uint32_t count_ = 0;
    uint32_t capacity_ = 0;
    bool destroying_ = false;
    uint32_t eventBits_ = 0;
    uintptr_t extensionWord_ = 0;  // low bit set: the player's shared default record
    SecurityContext* securityContext_ = nullptr;
    SecurityContext* securityContextOverride_ = nullptr;
    Raz1ValueMember spare_;
    Raz1Object* debugId_ = nullptr;
    Raz1TargetRef* ownerRef_ = nullptr;
    Raz1ValueMember className_;
    uint8_t flags_ = 0;
    uint8_t kind_ = kRaz1KindObject;
    uint16_t watchFlags_ = 0;
    bool markStores_ = false;
    uint16_t watchTag_ = 0;
    CorePlayer* player_;
};

// The script object of a display object (a clip). It refers to its node
// weakly: the node (through its timeline) keeps the object, not the other
// way round, and an object that outlives its node stands for nothing.
class Raz1ClipObject final : public Raz1Object {
public:
    static Raz1ClipObject* makeClipScriptObject(CorePlayer* player, DisplayNode* displayObject);
    ~Raz1ClipObject() override;
    DisplayNode* displayObject() const override;
    bool detached() const { return detached_; }
    void detach() {
        detached_ = true;
        displayObject_ = nullptr;
    }

private:
    Raz1ClipObject(CorePlayer* player, GCWeakRef* node) : Raz1Object(player, kMinCapacity), displayObject_(node) {}
    GCWeakRef* displayObject_;
    bool detached_ = false;
};

// Iterates the live properties of an object, forwards or backwards; stops
// (null) when the property array was replaced since init.
class Raz1PropertyIterator {
public:
    enum class Direction { Forwards, Backwards };
    void init(Raz1Object* object, Direction direction);
    Raz1Property* next();

private:
    uint32_t index_ = 0;
    uint32_t end_ = 0;
    int32_t step_ = 1;
    Raz1Property* array_ = nullptr;
    Raz1Object* object_ = nullptr;
};

// Names equal case-sensitively (the same interned string) or without case
// (the same folded link).
bool raz1NamesEqual(Raz1Value a, Raz1Value b, NameCase mode);

}  // namespace tuvo
