// Namespaces, namespace sets and multinames: every property name in the VM is
// qualified by namespaces. URIs and names are interned strings, so they are
// compared by address.
#pragma once

#include <cstddef>
#include <cstdint>

#include "vm/core/ScriptValue.h"
#include "vm/gc/RefCountedObject.h"
#include "vm/gc/WriteBarrier.h"

namespace tuvo {

class StringCore;
class TextWriter;

// Namespace kinds: the low 3 bits of the URI word.
enum NamespaceKind : uint32_t {
    kNamespacePublic = 0,  // ABC 0x08 (namespace) and 0x16 (package namespace)
    kNamespaceProtected = 1,
    kNamespacePackageInternal = 2,
    kNamespacePrivate = 3,
    kNamespaceExplicit = 4,
    kNamespaceStaticProtected = 5,
};

class Namespace : public RefCountedObject {
public:
    // prefix: a string, undefined when no prefix is known, or the null string
    // for private namespaces. uri: an interned string.
    static Namespace* create(GC* gc, ScriptValue prefix, String* uri, NamespaceKind kind, int32_t apiVersion);
    ~Namespace() override;
    bool gcTrace(GC* gc, size_t cursor) override;

    ScriptValue prefix() const { return prefix_.word(); }
    String* uri() const { return reinterpret_cast<String*>(uri_ & ~uintptr_t(7)); }
    NamespaceKind kind() const { return static_cast<NamespaceKind>(uri_ & 7); }
    // The URI pointer with the kind: equal words mean same URI and kind.
    uintptr_t uriWord() const { return uri_; }
    int32_t apiVersion() const { return apiVersion_; }

    // Kind 0 and an empty URI.
    bool isPublic() const;
    // A non-null, interned, non-empty prefix string.
    bool hasPrefix() const;
    // Private namespaces (a null prefix) are equal only to themselves;
    // others by URI word and API version (the prefix is not compared).
    static bool equals(const Namespace* a, const Namespace* b);
    void print(TextWriter& writer) const;
    ScriptValue toValue() const { return reinterpret_cast<uint64_t>(this) | kTagNamespace; }
    size_t bytesUsed() const;
    // bytesUsed plus the prefix string's and the URI string's.
    size_t totalBytes() const;

    // Script enumeration (for-in) of a namespace: the properties "uri" (1)
    // and "prefix" (2).
    static int32_t nextNameIndex(int32_t index);
    // The name of index 1 or 2 (made in core), else the null string.
    static ScriptValue nameAt(StringCore* core, int32_t index);
    ScriptValue valueAt(int32_t index) const;

    // The kind made by an ABC namespace constant kind, or -1 for another byte.
    static int kindFromAbc(uint8_t abcKind);
    // "namespace", "protected", "internal", "private", "explicit",
    // "staticprotected".
    static const char* kindWord(NamespaceKind kind);

private:
    Namespace() = default;

    ValueMember prefix_;
    uintptr_t uri_ = 0;  // counted String pointer | kind
    int32_t apiVersion_ = 0;
};

// An ordered set of namespaces searched together. A collected object (not
// counted) holding counted references to its members.
class NamespaceSet : public GCTraceableObject {
public:
    // An empty set of count members for the caller to fill with setAt.
    static NamespaceSet* create(GC* gc, uint32_t count);
    static NamespaceSet* single(GC* gc, Namespace* ns);
    ~NamespaceSet() override;
    bool gcTrace(GC* gc, size_t cursor) override;

    uint32_t count() const { return countWord_ >> 1; }
    bool containsPublic() const { return countWord_ & 1; }
    Namespace* at(uint32_t i) const { return members_[i]; }
    void setAt(uint32_t i, Namespace* ns);
    // "{" members "}" separated by ",": "public" for a public namespace,
    // else the URI.
    void print(TextWriter& writer) const;
    // The members only, separated by ",".
    void printMembers(TextWriter& writer) const;

private:
    explicit NamespaceSet(uint32_t count) : countWord_(count << 1) {}

    uint32_t countWord_;
    Namespace* members_[1];  // count members follow
};

// Whether a name of property access is an attribute name (@x), or an
// ordinary one (on XML, an element's).
enum class NameKind { Element, Attribute };

// The name operand of property access: a name (or any name, or one given at
// run time) with one namespace, a namespace set, any namespace or one given
// at run time. A plain value; HeapMultiname holds one inside a collected
// object.
class Multiname {
public:
    static constexpr uint32_t kAttribute = 0x01;
    static constexpr uint32_t kQualified = 0x02;
    static constexpr uint32_t kRuntimeNamespace = 0x04;
    static constexpr uint32_t kRuntimeName = 0x08;
    static constexpr uint32_t kNamespaceSet = 0x10;
    static constexpr uint32_t kParameterized = 0x20;

    Multiname() = default;
    // A qualified name in one namespace.
    Multiname(Namespace* ns, String* name, NameKind kind = NameKind::Element)
        : name(name), ns(ns), flags(kQualified | attributeFlag(kind)) {}
    // A name in a namespace set.
    Multiname(NamespaceSet* set, String* name, NameKind kind = NameKind::Element)
        : name(name), ns(set), flags(kNamespaceSet | attributeFlag(kind)) {}
    static uint32_t attributeFlag(NameKind kind) { return kind == NameKind::Attribute ? kAttribute : 0; }

    bool isAttribute() const { return flags & kAttribute; }
    bool isQualified() const { return flags & kQualified; }
    bool isRuntimeNamespace() const { return flags & kRuntimeNamespace; }
    bool isRuntimeName() const { return flags & kRuntimeName; }
    bool isNamespaceSet() const { return flags & kNamespaceSet; }
    bool isParameterized() const { return flags & kParameterized; }
    bool isAnyName() const { return !isRuntimeName() && name == nullptr; }
    bool isAnyNamespace() const { return !isRuntimeNamespace() && !isNamespaceSet() && ns == nullptr; }

    Namespace* singleNamespace() const { return isNamespaceSet() ? nullptr : static_cast<Namespace*>(ns); }
    NamespaceSet* namespaceSet() const { return isNamespaceSet() ? static_cast<NamespaceSet*>(ns) : nullptr; }
    uint32_t namespaceCount() const;
    // Member i of the set, or the single namespace.
    Namespace* namespaceAt(uint32_t i) const;

    // Whether this name matches the qualified name q (null: no name).
    bool matches(const Multiname* q) const;
    // What print writes of a name in a namespace set: all of it, the name
    // only, or the set's members only. Other names are always written whole.
    enum class Printed { Whole, NameOfSet, MembersOfSet };
    void print(TextWriter& writer, Printed part = Printed::Whole) const;

    String* name = nullptr;
    void* ns = nullptr;  // Namespace, or NamespaceSet with kNamespaceSet
    uint32_t flags = 0;
    uint32_t next = 0;   // parameterised type name: pool index of the parameter
};

// The multiname constant kinds of the ABC format: the flags a constant of
// that kind gives, and the word traces use for it ("qname", "@qname",
// "multiname", ..., "typename"). Null for a byte that is no multiname kind.
struct AbcMultinameKind {
    uint8_t abcKind;
    uint32_t flags;
    const char* word;
};
const AbcMultinameKind* abcMultinameKind(uint8_t abcKind);

// Which non-public namespaces a binding name is written with: every one, or
// only those of the package kind (kind 0).
enum class PrefixedNamespaces { EveryNonPublic, PackageKindOnly };
// Binding names as the Traits printer writes them: "@" (for an attribute
// name), the URI and "::" for a namespace that is not public (and is
// prefixed), then the name. A public name never gets "@".
void printTraitsBindingName(TextWriter& writer, const Namespace* ns, const String* name, NameKind kind,
                            PrefixedNamespaces prefixed);
// As the pool printer writes them: the URI and "::" only for a non-public
// namespace of kind 0, then the name.
void printPoolBindingName(TextWriter& writer, const Namespace* ns, const String* name);

// A Multiname stored in a collected object; writes go through barriers (the
// name and a namespace counted, a set with the marking barrier). The owner's
// tracer calls gcTrace.
class HeapMultiname {
public:
    HeapMultiname() = default;
    ~HeapMultiname() { clear(); }
    HeapMultiname(const HeapMultiname&) = delete;
    HeapMultiname& operator=(const HeapMultiname&) = delete;

    void set(const void* container, const Multiname& m);
    void clear();
    const Multiname& get() const { return value_; }
    void gcTrace(GC* gc) const;

private:
    Multiname value_;
};

}  // namespace tuvo
