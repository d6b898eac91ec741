// One loaded block for one core: the constant pools the parser filled, the
// methods, classes and scripts, and the objects derived lazily from the
// block's bytes (strings, parsed names, resolved type names).
#pragma once

#include <cstdint>
#include <vector>

#include "vm/core/Namespace.h"
#include "vm/core/ScriptValue.h"
#include "vm/core/String.h"
#include "vm/lists/CountedPointerList.h"
#include "vm/lists/TracedPointerList.h"
#include "vm/gc/GC.h"
#include "vm/gc/WriteBarrier.h"

namespace tuvo {

// Whether a type name may name void (only a method's return type may).
enum class VoidType : bool { Refused, Allowed };

class AbcPool;
class MethodDebugInfoList;
struct CompiledSite;
class LoaderCore;
class MethodInfo;
class Multiname;
class MultinameObjectTable;
class MultinameTraitsTable;
class Namespace;
class NamespaceSet;
class ScriptDomain;
class String;
class Toplevel;
class Traits;
struct aotInfoRecord;

// Every multiname of a pool parsed once, for code that takes names by index.
class PrecomputedMultinames : public GCTraceableObject {
public:
    static constexpr uint32_t kMaxCount = 178956971;
    static PrecomputedMultinames* create(AbcPool* pool);
    ~PrecomputedMultinames() override;
    // 250 entries per step; true while more remain.
    bool gcTrace(GC* gc, size_t cursor) override;
    uint32_t count() const { return count_; }
    const Multiname& at(uint32_t i) const { return names_[i].get(); }

private:
    PrecomputedMultinames() = default;
    uint32_t count_ = 0;
    HeapMultiname names_[1];
};

class AbcPool : public GCFinalizedObject {
public:
    static AbcPool* create(LoaderCore* core, const uint8_t* data, size_t length, int32_t apiVersion);
    ~AbcPool() override;

    LoaderCore* core() const { return core_; }
    const uint8_t* data() const { return data_; }
    const uint8_t* end() const { return data_ + length_; }
    size_t length() const { return length_; }
    uint32_t version() const { return version_; }
    int32_t apiVersion() const { return apiVersion_; }
    ScriptDomain* domain() const { return domain_; }
    void setDomain(ScriptDomain* d) { domain_.set(this, d); }
    bool allowsNativeCode() const { return allowsNative_; }
    void setAllowsNativeCode(bool b) { allowsNative_ = b; }
    aotInfoRecord* record() const { return record_; }
    void setRecord(aotInfoRecord* r) { record_ = r; }
    int32_t methodNumberBase() const { return methodBase_; }
    void setMethodNumberBase(int32_t b) { methodBase_ = b; }

    // Constants.
    uint32_t intCount() const { return uint32_t(ints.size()); }
    uint32_t uintCount() const { return uint32_t(uints.size()); }
    uint32_t doubleCount() const { return uint32_t(doubles.size()); }
    uint32_t floatCount() const { return uint32_t(floats.size()); }
    uint32_t stringCount() const { return uint32_t(stringPositions.size()); }
    uint32_t namespaceCount() const { return namespaces.length(); }
    uint32_t namespaceSetCount() const { return namespaceSets.length(); }
    uint32_t multinameCount() const { return uint32_t(multinamePositions.size()); }
    uint32_t metadataCount() const { return uint32_t(metadataPositions.size()); }
    uint32_t methodCount() const { return methods.length(); }
    uint32_t classCount() const { return classTraits.length(); }
    uint32_t scriptCount() const { return scriptTraits.length(); }

    // A new box of double constant i (entry 0: NaN).
    ScriptValue doubleAt(uint32_t i);
    ScriptValue floatAt(uint32_t i);
    // String constant i, made and interned on first use; entry 0 is the
    // empty string. The pool holds a counted reference, so reference
    // counting never frees it while the pool lives.
    String* stringAt(uint32_t i);
    // True while string i has not been made yet.
    bool stringIsLazy(uint32_t i) const;
    Namespace* namespaceAt(uint32_t i) const { return static_cast<Namespace*>(namespaces.get(i)); }
    NamespaceSet* namespaceSetAt(uint32_t i) const { return static_cast<NamespaceSet*>(namespaceSets.get(i)); }
    MethodInfo* methodAt(uint32_t i) const { return static_cast<MethodInfo*>(methods.get(i)); }
    Traits* classAt(uint32_t i) const { return static_cast<Traits*>(classTraits.get(i)); }
    Traits* scriptAt(uint32_t i) const { return static_cast<Traits*>(scriptTraits.get(i)); }

    // Multiname i without checks (the parser checked the block).
    void parseMultiname(const uint8_t* position, Multiname& out);
    void multinameAt(uint32_t i, Multiname& out) { parseMultiname(data_ + multinamePositions[i], out); }
    // A qualified name: 1032 for 0 or out of range, 1033 for another form;
    // without a Toplevel both return false.
    bool qnameAt(uint32_t i, Multiname& out, Toplevel* toplevel);
    // The Traits a type name denotes; null for the any type (and for every
    // failure without a Toplevel).
    Traits* resolveTypeName(uint32_t i, Toplevel* toplevel, VoidType voidType = VoidType::Refused);
    // Vector.<param> from the builtin Vector type; null for other bases.
    Traits* instantiateType(Toplevel* toplevel, Traits* base, Traits* param);
    // The initial value of a slot of type slotType for value index and kind.
    ScriptValue defaultValue(Toplevel* toplevel, uint32_t index, uint8_t kind, Traits* slotType);
    // The table of all multinames, built on first request.
    PrecomputedMultinames* precomputedMultinames();
    // The method's name string (null when the pool keeps none).
    String* methodName(uint32_t i);
    bool hasMetadataNamed(const uint8_t* position, String* name);

    // The inline caches of the block's compiled access and call sites
    // (CompiledSites.h), made on first use.
    CompiledSite* compiledSites() const { return static_cast<CompiledSite*>(compiledSites_.get()); }
    void setCompiledSites(CompiledSite* t) { compiledSites_.set(this, t); }
    // The debug information of the block's method bodies, by method id
    // (MethodDebugInfo.h); made only while a debugger is attached.
    MethodDebugInfoList* methodDebugInfos() const { return static_cast<MethodDebugInfoList*>(debugInfos_.get()); }
    void setMethodDebugInfos(MethodDebugInfoList* list) { debugInfos_.set(this, list); }

    // Name tables filled by the domain services: the block's own named
    // Traits and its private script definitions.
    MultinameTraitsTable* namedTraits() const { return namedTraits_; }
    MultinameObjectTable* privateScripts() const { return privateScripts_; }

    // Filled by the parser.
    std::vector<int32_t> ints;
    std::vector<uint32_t> uints;
    std::vector<double> doubles;
    std::vector<float> floats;
    std::vector<const uint8_t*> stringPositions;  // length prefix of each string; [0] unused
    std::vector<uint32_t> multinamePositions;     // offsets from the start of the block
    std::vector<const uint8_t*> metadataPositions;
    std::vector<int32_t> methodNames;             // string index >= 0, or -(multiname index)
    // Where each method's body starts in the block (its max_stack), 0 for
    // none; kept for compiled bodies too, whose methods have no body
    // position (the debugger reads their debug instructions).
    std::vector<uint32_t> methodBodyOffsets;
    CountedPointerList namespaces;
    TracedPointerList namespaceSets;
    TracedPointerList methods;
    TracedPointerList classTraits;
    TracedPointerList scriptTraits;

private:
    AbcPool(LoaderCore* core, const uint8_t* data, size_t length, int32_t apiVersion);

    LoaderCore* core_;
    const uint8_t* data_;
    size_t length_;
    uint32_t version_ = 0;
    int32_t apiVersion_ = 0;
    int32_t methodBase_ = -1;
    bool allowsNative_ = false;
    aotInfoRecord* record_ = nullptr;
    GCMember<ScriptDomain> domain_;
    GCMember<MultinameTraitsTable> namedTraits_;
    GCMember<MultinameObjectTable> privateScripts_;
    GCMember<PrecomputedMultinames> precomputed_;
    GCMember<void> compiledSites_;
    GCMember<void> debugInfos_;
    CountedPointerList strings_;  // made strings, by index (null until made)
};

}  // namespace tuvo
