// The VM's description of one type: base and supertypes, name, declaration
// in the block, initializer, object layout, and its bindings.
#pragma once

#include <cstdint>

#include "vm/core/Namespace.h"
#include "vm/core/ScriptValue.h"
#include "vm/core/String.h"
#include "vm/gc/GC.h"
#include "vm/gc/WriteBarrier.h"

namespace tuvo {

// The body of the initializers the VM makes for Traits whose slots have
// declared values (it lies outside every block).
extern const uint8_t kSynthesizedInitializerBody[8];

class AbcPool;
class LoaderCore;
class MethodInfo;
class Namespace;
class NamespaceSet;
class ScopeTypeList;
class String;
class TextWriter;
class Toplevel;
class TraitsBindings;
class TraitsMetadata;

enum TraitsKind : uint8_t {
    kTraitsInstance = 0,
    kTraitsClass = 1,
    kTraitsScript = 2,
    kTraitsCatch = 3,
    kTraitsActivation = 4,
    kTraitsSingleton = 5,
    kTraitsParameterized = 6,
    kTraitsInterface = 7,
};

enum TraitsFlag : uint16_t {
    kTraitsDynamic = 0x01,
    kTraitsResolved = 0x02,
    kTraitsFinal = 0x04,
    kTraitsOutOfLineTable = 0x10,
    kTraitsConstructMask = 0xE0,   // class Traits: the native construct flag
    kTraitsHasInterfaces = 0x40,   // instance Traits
    kTraitsRestricted = 0x80,      // instance Traits
    kTraitsAbstract = 0x100,
    kTraitsZeroInitialSlots = 0x200,  // every slot starts as zero memory
};

// Creates the object of a class (the creation function word of class
// Traits); the class-object machinery gives it meaning.
using ClassCreationFunction = void* (*)(void* classTraits);

// Whether bindings are built with the slot layout (offsets and sizes).
enum class BindingsLayout : bool { Without, With };

class Traits : public GCFinalizedObject {
public:
    static constexpr uint8_t kCachePosition = 8;
    static constexpr uint32_t kPrimaryDepth = 8;

    static Traits* create(LoaderCore* core, AbcPool* pool, Traits* base, uint16_t nativeSize, uint16_t slotOffset,
                          const uint8_t* declaration, TraitsKind kind);
    static Traits* newCatchTraits(LoaderCore* core, Toplevel* toplevel, AbcPool* pool, const uint8_t* position,
                                  String* name, Namespace* ns);
    static Traits* newParameterized(Traits* templ, String* name, Namespace* ns, Traits* base, Traits* param);
    ~Traits() override;

    LoaderCore* core() const { return core_; }
    AbcPool* pool() const { return pool_; }
    Traits* base() const { return base_; }
    Traits* typeParameter() const { return param_; }
    Traits* instanceTraits() const { return itraits_; }
    void setInstanceTraits(Traits* t) { itraits_.set(this, t); }
    String* name() const { return name_; }
    Namespace* ns() const { return ns_; }
    Namespace* protectedNamespace() const { return protectedNs_; }
    void setName(String* name, Namespace* ns) {
        name_.set(this, name);
        ns_.set(this, ns);
    }
    void setProtectedNamespace(Namespace* ns) { protectedNs_.set(this, ns); }
    MethodInfo* initializer() const { return init_; }
    void setInitializer(MethodInfo* m) { init_.set(this, m); }
    ClassCreationFunction creationFunction() const { return creation_; }
    void setCreationFunction(ClassCreationFunction f) { creation_ = f; }
    const uint8_t* declaration() const { return declaration_; }
    const uint8_t* metadataPosition() const { return metadataPos_; }
    void setMetadataPosition(const uint8_t* p) { metadataPos_ = p; }
    ScopeTypeList* declarationScope() const { return declScope_; }
    void setDeclarationScope(ScopeTypeList* s) { declScope_.set(this, s); }

    TraitsKind kind() const { return kind_; }
    bool isInterface() const { return kind_ == kTraitsInterface; }
    uint16_t flags() const { return flags_; }
    void setFlags(uint16_t bits) { flags_ |= bits; }
    void clearFlags(uint16_t bits) { flags_ &= ~bits; }
    bool isDynamic() const { return flags_ & kTraitsDynamic; }
    bool isFinal() const { return flags_ & kTraitsFinal; }
    bool isResolved() const { return flags_ & kTraitsResolved; }
    uint8_t builtinType() const { return builtinType_; }
    void setBuiltinType(uint8_t t) { builtinType_ = t; }

    uint16_t nativeSize() const { return nativeSize_; }
    uint16_t slotOffset() const { return slotOffset_; }
    uint32_t tableOffset() const { return tableOffset_; }
    uint32_t totalSize() const { return totalSize_; }
    uint8_t sizeHint() const { return sizeHint_; }
    void setSizeHint(uint8_t n) { sizeHint_ = n; }
    // The most pairs the dynamic tables of this type's objects grew to (up
    // to 128): a new object's table is made with that much room (as far as
    // the hashtable reserves), so that filling it as the others were filled
    // allocates once. A hint only: where entries sit does not depend on it.
    uint8_t tableReservePairs() const { return tableReservePairs_; }
    void noteTablePairs(uint32_t pairs) {
        if (pairs > tableReservePairs_)
            tableReservePairs_ = uint8_t(pairs < 128 ? pairs : 128);
    }
    uint8_t supertypeOffset() const { return supertypeOffset_; }
    Traits* primarySupertype(uint32_t depth) const { return supers_[depth]; }
    // The null-terminated secondary supertypes.
    Traits* const* secondarySupertypes() const;

    // Where the type's trait list starts in the block (after the instance,
    // class or script header); null for kinds that have none.
    const uint8_t* traitListPosition() const;
    // Interface names of an instance entry: count and the first index's
    // position.
    uint32_t interfaceCount(const uint8_t** first) const;

    bool isSubtypeOf(Traits* other);
    // Builds the supertype lists again, for a type whose interfaces were
    // declared after it in its own block (the parser calls it once the
    // block's types all exist; bases are rebuilt before their subclasses).
    void rebuildSupertypes() { buildSupertypes(); }
    static bool isRepresentationCompatible(Traits* a, Traits* b);
    static bool isBaseOrSame(Traits* a, Traits* b);
    // Boolean, float, int, Number, Object, uint or void.
    static bool hasSpecialRepresentation(Traits* t);

    // Bindings: built on first use (with slot layout once resolved).
    TraitsBindings* bindings();
    TraitsBindings* buildBindings(Toplevel* toplevel, BindingsLayout layout);
    void dropBindings() { bindings_.set(this, nullptr); }
    // Metadata positions, built on first use.
    TraitsMetadata* metadata();

    void resolve(Toplevel* toplevel);
    void resolveAll(Toplevel* toplevel);

    // Every slot whose declared initial value differs from zero memory.
    // A walk that finds none marks the Traits (kTraitsZeroInitialSlots),
    // and later calls return at once.
    template <class F>
    void forEachSlotInitialValue(Toplevel* toplevel, F&& callback);
    using SlotValueCallback = void (*)(void* context, ScriptValue value, uint32_t slot, Traits* type);
    void forEachSlotInitialValue(Toplevel* toplevel, SlotValueCallback callback, void* context);

    // The slot pointer map: bit k set when slot-area word k (4-byte words
    // from the native size) starts a reference.
    bool slotWordIsReference(uint32_t k) const;
    uint64_t slotMapWord() const { return slotMap_; }
    // Slot words of an object of this type (8-byte reference words, from the
    // native size): a tag-0 word is a counted String, Namespace or object
    // pointer, any other word a value.
    // Releases the references held in the slots and clears the slot area
    // (the dynamic table is the object's own business).
    void destroySlots(void* object) const;
    // Releases the references held in the slots and nulls their words,
    // leaving the other slot words as they are: for an object whose memory
    // is freed (and cleared) right after.
    void releaseSlots(void* object) const;
    // Counts the references held in the slots (a young object's promotion:
    // they were stored uncounted).
    void countSlots(void* object) const;
    // Marks what the reference slots refer to.
    void traceSlots(const void* object, GC* gc) const;

    // For class and script Traits: the activation initializers the compiled
    // block provides, and the scope type lists of the methods' activations.
    void prepareActivationInitializers();
    // Gives the activation Traits of the compiled method m the initializer
    // its block's activation-initializer table names, unless the Traits
    // has one already (before it is resolved, which would synthesize one).
    static void installCompiledActivationInitializer(MethodInfo* m);

    // ns + "::" + name + ", type:" + kind name + ",domain:" + "@" and the
    // domain's address.
    void print(TextWriter& writer) const;
    static const char* kindName(TraitsKind kind);
    // The first index (from 1) of the pool's namespaces equal to the type's
    // namespace, or -1.
    int32_t namespaceIndex() const;
    // "ns::name" (or "name" for a public type), or "Traits@<address>".
    void printName(TextWriter& writer) const;
    String* formatName();

private:
    Traits() = default;
    void buildSupertypes();
    bool searchSecondary(Traits* t);
    void buildSlotMap();
    // Calls visit(word) for every reference word of the slot area of
    // object (a uint64_t*), lowest first.
    template <class F>
    void forEachReferenceSlot(const void* object, F&& visit) const;

    LoaderCore* core_ = nullptr;
    GCMember<AbcPool> pool_;
    GCMember<Traits> base_;
    GCMember<Traits> param_;
    GCMember<Traits> itraits_;
    GCMember<Traits> supers_[kPrimaryDepth + 1];  // 8 primary entries, then the positive cache
    GCMember<Traits> negativeCache_;
    GCMember<void> secondary_;  // null-terminated array of Traits*
    RCMember<Namespace> ns_;
    RCMember<String> name_;
    RCMember<Namespace> protectedNs_;
    GCMember<MethodInfo> init_;
    GCMember<TraitsBindings> bindings_;
    GCMember<TraitsMetadata> metadata_;
    GCMember<ScopeTypeList> declScope_;
    GCMember<void> slotMapBlock_;
    ClassCreationFunction creation_ = nullptr;
    const uint8_t* declaration_ = nullptr;
    const uint8_t* metadataPos_ = nullptr;
    uint64_t slotMap_ = 1;
    uint32_t slotMapWords_ = 0;
    uint16_t nativeSize_ = 0;
    uint16_t slotOffset_ = 0;
    uint32_t tableOffset_ = 0;
    uint32_t totalSize_ = 0;
    uint8_t builtinType_ = 28;
    TraitsKind kind_ = kTraitsInstance;
    uint8_t sizeHint_ = 0;
    uint8_t supertypeOffset_ = 0;
    uint16_t flags_ = 0;
    uint8_t tableReservePairs_ = 0;

    friend class TraitsBindings;
};

template <class F>
void Traits::forEachSlotInitialValue(Toplevel* toplevel, F&& callback) {
    forEachSlotInitialValue(
        toplevel,
        [](void* c, ScriptValue v, uint32_t slot, Traits* type) { (*static_cast<F*>(c))(v, slot, type); },
        &callback);
}

}  // namespace tuvo
