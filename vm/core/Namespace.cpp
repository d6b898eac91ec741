/*
 * Holds namespaces, sets of them and multinames, and matches, prints and keeps these alive for the
 * collector. Names and URIs are strings compared by address, so matching rests on interned strings
 * rather than on text. References to strings and single namespaces are counted as well as traced:
 * each store raises a count that a destructor or clear later drops. Namespace sets held by a
 * multiname are traced but not counted, so code that touches a multiname's namespace pointer must
 * first ask which of the two it holds.
 */
#include "vm/core/Namespace.h"

#include <cstddef>
#include <new>

#include "vm/core/String.h"
#include "vm/core/StringCore.h"
#include "vm/core/TextWriter.h"
#include "vm/gc/GC.h"
#include "vm/gc/HeapInstance.h"

namespace tuvo {

// ---------------------------------------------------------------------------
// Namespace

Namespace* Namespace::create(GC* gc, ScriptValue prefix, String* uri, NamespaceKind kind, int32_t apiVersion) {
    Namespace* ns = new (gc) Namespace();
    ns->prefix_.set(ns, prefix);
    // The URI is stored as a tagged word, so the barrier and the count are done by hand here; the
    // destructor drops this count.
    if (uri) {
        gc->barrierOnContainer(ns);
        uri->incrementRef();
    }
    // The low three bits carry the kind, which relies on strings being aligned to 8 bytes: a URI
    // at 0x1000 with kind 3 is stored as 0x1003. A null URI leaves just the kind.
    ns->uri_ = reinterpret_cast<uintptr_t>(uri) | (kind & 7);
    ns->apiVersion_ = apiVersion;
    return ns;
}

Namespace::~Namespace() {
    if (String* u = uri())
        u->decrementRef();
    uri_ = 0;
}

bool Namespace::gcTrace(GC* gc, size_t cursor) {
    (void)cursor;
    gc->markValue(prefix_.word());
    // Marked through uri() because the raw word carries the kind bits and is not a plain pointer.
    if (String* u = uri())
        gc->markObject(u);
    return false;
}

// The public kind alone is not enough: a namespace of that kind with a non-empty URI gives false,
// and printers rely on this to show its URI.
bool Namespace::isPublic() const {
    String* u = uri();
    return kind() == kNamespacePublic && (!u || u->length() == 0);
}

bool Namespace::hasPrefix() const {
    ScriptValue p = prefix_.word();
    if (!isStringValue(p))
        return false;
    String* s = stringOf(p);
    return s->isInterned() && s->length() > 0;
}

// The tagged words are compared whole, so URI address and kind must both agree, and the API
// version too. Two URIs with equal text in different string objects are unequal.
bool Namespace::equals(const Namespace* a, const Namespace* b) {
    if (a == b)
        return true;
    if (!a || !b)
        return false;
    if (isNull(a->prefix()) || isNull(b->prefix()))
        return false;  // private namespaces: only the same object
    return a->uri_ == b->uri_ && a->apiVersion_ == b->apiVersion_;
}

void Namespace::print(TextWriter& writer) const { writer.writeString(uri()); }

size_t Namespace::bytesUsed() const { return gcUsableSize(this); }

size_t Namespace::totalBytes() const {
    size_t total = bytesUsed();
    if (isStringValue(prefix()))
        total += stringOf(prefix())->bytesUsed();
    if (String* u = uri())
        total += u->bytesUsed();
    return total;
}

// Enumeration runs 0, 1, 2, 0: start with 0 and stop when 0 comes back. The indices 1 and 2 must
// keep the same meaning in nameAt and valueAt.
int32_t Namespace::nextNameIndex(int32_t index) {
    if (index == 0)
        return 1;
    if (index == 1)
        return 2;
    return 0;
}

ScriptValue Namespace::nameAt(StringCore* core, int32_t index) {
    if (index == 1)
        return core->intern(String::createLatin1(core, "uri", 3, WidthRequest::Narrowest, StringStorage::Static))->toValue();
    if (index == 2)
        return core->intern(String::createLatin1(core, "prefix", 6, WidthRequest::Narrowest, StringStorage::Static))->toValue();
    return kNullString;
}

ScriptValue Namespace::valueAt(int32_t index) const {
    if (index == 1)
        return stringToValue(uri());
    if (index == 2)
        return prefix();
    return kUndefinedValue;
}

// Two codes, 0x08 and 0x16, fold into the public kind, so the original code cannot be recovered
// from the result. An unknown code gives -1, which callers must test before using the result as a
// kind.
int Namespace::kindFromAbc(uint8_t abcKind) {
    switch (abcKind) {
    case 0x08:
    case 0x16:
        return kNamespacePublic;
    case 0x18:
        return kNamespaceProtected;
    case 0x17:
        return kNamespacePackageInternal;
    case 0x05:
        return kNamespacePrivate;
    case 0x19:
        return kNamespaceExplicit;
    case 0x1A:
        return kNamespaceStaticProtected;
    default:
        return -1;
    }
}

const char* Namespace::kindWord(NamespaceKind kind) {
    // Indexed by kind, so the order must follow the NamespaceKind values.
    static const char* const kWords[] = {"namespace", "protected", "internal", "private", "explicit",
                                         "staticprotected"};
    return kind <= kNamespaceStaticProtected ? kWords[kind] : "";
}

// ---------------------------------------------------------------------------
// NamespaceSet

NamespaceSet* NamespaceSet::create(GC* gc, uint32_t count) {
    // Bit 0 of the count word is the flag raised by setAt, which leaves 31 bits for the count.
    if (count >= 0x80000000u)
        abortOnTooLargeAllocation();
    // The first member is inside the object; the others follow it.
    size_t bytes = sizeof(NamespaceSet) + checkedSizeMultiply(count > 0 ? count - 1 : 0, sizeof(Namespace*));
    // Zeroed memory lets a collection during filling skip members not yet set; finalization is
    // what runs the destructor that releases the counted members.
    void* memory = gc->alloc(bytes, AllocZeroed | AllocFinalized | AllocExactTrace | AllocWithPointers);
    return ::new (memory) NamespaceSet(count);
}

NamespaceSet* NamespaceSet::single(GC* gc, Namespace* ns) {
    NamespaceSet* set = create(gc, 1);
    set->setAt(0, ns);
    return set;
}

NamespaceSet::~NamespaceSet() {
    for (uint32_t i = 0; i < count(); i++)
        clearRef(&members_[i]);
}

bool NamespaceSet::gcTrace(GC* gc, size_t cursor) {
    (void)cursor;
    for (uint32_t i = 0; i < count(); i++) {
        if (members_[i])
            gc->markObject(members_[i]);
    }
    return false;
}

void NamespaceSet::setAt(uint32_t i, Namespace* ns) {
    writeBarrierRef(gcOf(this), this, &members_[i], ns);
    // Bit 0 records that a public namespace was stored; the count in the upper bits is untouched.
    if (ns && ns->isPublic())
        countWord_ |= 1;
}

void NamespaceSet::printMembers(TextWriter& writer) const {
    // A null member prints as nothing but keeps its comma: public, null and "a" give "public,,a".
    for (uint32_t i = 0; i < count(); i++) {
        if (i > 0)
            writer.writeChar(',');
        Namespace* ns = members_[i];
        if (ns && ns->isPublic())
            writer.writeCString("public");
        else if (ns)
            ns->print(writer);
    }
}

void NamespaceSet::print(TextWriter& writer) const {
    writer.writeChar('{');
    printMembers(writer);
    writer.writeChar('}');
}

// ---------------------------------------------------------------------------
// Multiname

uint32_t Multiname::namespaceCount() const {
    // Without a set the answer is 1 even when the namespace is null, so callers of namespaceAt
    // must still test its result.
    if (isNamespaceSet())
        return ns ? static_cast<NamespaceSet*>(ns)->count() : 0;
    return 1;
}

Namespace* Multiname::namespaceAt(uint32_t i) const {
    if (isNamespaceSet() && ns)
        return static_cast<NamespaceSet*>(ns)->at(i);
    return static_cast<Namespace*>(ns);
}

bool Multiname::matches(const Multiname* q) const {
    // Tested before the wildcard below, so a plain "*" does not match an attribute. A null q
    // passes this test and can match only that wildcard.
    if (q && q->isAttribute() != isAttribute())
        return false;
    if (!isRuntimeName() && name == nullptr && !isQualified())
        return true;
    if (!q)
        return false;
    if (name != nullptr && name != q->name)
        return false;
    if (isAnyNamespace())
        return true;
    // Just the first namespace of q is looked at, while every namespace of this name is tried
    // against it.
    Namespace* qns = q->namespaceCount() > 0 ? q->namespaceAt(0) : nullptr;
    if (!qns)
        return false;
    uint32_t n = namespaceCount();
    for (uint32_t i = 0; i < n; i++) {
        Namespace* mine = namespaceAt(i);
        if (mine && mine->uriWord() == qns->uriWord())
            return true;
    }
    return false;
}

void Multiname::print(TextWriter& writer, Printed part) const {
    const char* attribute = isAttribute() ? "@" : "";
    auto namePart = [&] {
        if (isRuntimeName())
            writer.writeCString("[]");
        else if (!name)
            writer.writeChar('*');
        else
            writer.writeString(name);
    };
    // Tested before the null namespace, so that a runtime namespace prints as "[]" even when the
    // pointer is null.
    if (isRuntimeNamespace()) {
        writer.writeCString(attribute).writeCString("[]::");
        namePart();
        return;
    }
    if (ns == nullptr) {
        writer.writeCString(attribute).writeCString("*::");
        namePart();
        return;
    }
    NamespaceSet* set = namespaceSet();
    // A set of one member prints like a single namespace only when the name is qualified. The "@"
    // goes after the namespace here: URI "a" and attribute "b" give "a::@b".
    if (!set || (isQualified() && set->count() == 1)) {
        Namespace* one = namespaceAt(0);
        if (one && !one->isPublic()) {
            one->print(writer);
            writer.writeCString("::");
        }
        writer.writeCString(attribute);
        namePart();
        return;
    }
    // For a set of public and "a" with the name "b", the parts print as "{public,a}::b", "b" and
    // "public,a".
    if (part == Printed::Whole) {
        writer.writeCString(attribute);
        set->print(writer);
        writer.writeCString("::");
        namePart();
    } else if (part == Printed::NameOfSet) {
        namePart();
    } else {
        set->printMembers(writer);
    }
}

const AbcMultinameKind* abcMultinameKind(uint8_t abcKind) {
    using M = Multiname;
    static const AbcMultinameKind kKinds[] = {
        {0x07, M::kQualified, "qname"},
        {0x0D, M::kQualified | M::kAttribute, "@qname"},
        {0x09, M::kNamespaceSet, "multiname"},
        {0x0E, M::kNamespaceSet | M::kAttribute, "@multiname"},
        {0x0F, M::kQualified | M::kRuntimeNamespace, "rtqname"},
        {0x10, M::kQualified | M::kRuntimeNamespace | M::kAttribute, "@rtqname"},
        {0x11, M::kQualified | M::kRuntimeNamespace | M::kRuntimeName, "rtqnamelate"},
        {0x12, M::kQualified | M::kRuntimeNamespace | M::kRuntimeName | M::kAttribute, "@rtqnamelate"},
        {0x1B, M::kRuntimeName | M::kNamespaceSet, "multinamelate"},
        {0x1C, M::kRuntimeName | M::kNamespaceSet | M::kAttribute, "@multinamelate"},
        {0x1D, M::kParameterized, "typename"},  // plus the base multiname's flags
    };
    // The result points into the static table and stays valid; an unknown kind gives null.
    for (const AbcMultinameKind& k : kKinds) {
        if (k.abcKind == abcKind)
            return &k;
    }
    return nullptr;
}

void printTraitsBindingName(TextWriter& writer, const Namespace* ns, const String* name, NameKind kind,
                            PrefixedNamespaces prefixed) {
    // A namespace of the public kind that is not isPublic() has a non-empty URI; other kinds show
    // only on request. The "@" is written only together with the namespace, and before it:
    // "@a::b".
    if (ns && !ns->isPublic() &&
        (prefixed == PrefixedNamespaces::EveryNonPublic || ns->kind() == kNamespacePublic)) {
        if (kind == NameKind::Attribute)
            writer.writeChar('@');
        ns->print(writer);
        writer.writeCString("::");
    }
    writer.writeString(name);
}

void printPoolBindingName(TextWriter& writer, const Namespace* ns, const String* name) {
    if (ns && !ns->isPublic() && ns->kind() == kNamespacePublic) {
        ns->print(writer);
        writer.writeCString("::");
    }
    writer.writeString(name);
}

// ---------------------------------------------------------------------------
// HeapMultiname

void HeapMultiname::set(const void* container, const Multiname& m) {
    GC* gc = gcOf(container);
    writeBarrierRef(gc, container, &value_.name, m.name);
    // Read before the flags are overwritten, since they alone tell whether the old pointer is a
    // counted namespace or an uncounted set.
    bool oldIsSet = value_.isNamespaceSet();
    void* old = value_.ns;
    if (m.ns) {
        gc->barrierOnContainer(container);
        if (!m.isNamespaceSet())
            static_cast<Namespace*>(m.ns)->incrementRef();
    }
    value_.ns = m.ns;
    // Dropped last: when old and new are the same namespace, the count goes up before it comes
    // down and cannot reach zero in between.
    if (old && !oldIsSet)
        static_cast<Namespace*>(old)->decrementRef();
    value_.flags = m.flags;
    value_.next = m.next;
}

void HeapMultiname::clear() {
    clearRef(&value_.name);
    // The flags are still those of the stored pointer here; nulling it afterwards keeps a second
    // call from dropping the count again.
    if (value_.ns && !value_.isNamespaceSet())
        static_cast<Namespace*>(value_.ns)->decrementRef();
    value_.ns = nullptr;
}

void HeapMultiname::gcTrace(GC* gc) const {
    if (value_.name)
        gc->markObject(value_.name);
    if (value_.ns)
        gc->markObject(value_.ns);
}

}  // namespace tuvo
