// The base class of every object that script code can see. It holds the
// object's dispatch table (from which its Traits, its Toplevel and its
// method environments are reached), the next object of its prototype chain,
// the slots its Traits lay out, and, for dynamic classes, a table of dynamic
// properties at the Traits' table offset.
//
// The virtual operations are the one protocol through which the interpreter,
// compiled code, natives and the player read, write, delete, test, enumerate,
// convert, call and construct objects; subclasses override only what
// differs.
//
// Keys of the key operations are interned strings; a string that is the
// canonical text of an integer below 2^28 is stored as that integer value.
#pragma once

#include <cstddef>
#include <cstdint>

#include "vm/core/ScriptValue.h"
#include "vm/gc/RefCountedObject.h"
#include "vm/gc/WriteBarrier.h"

namespace tuvo {

class AllocationObserver;
class ClassClosure;
class DispatchTable;
class ExecCore;
class MethodClosure;
class MethodEnv;
class Multiname;
class ReferenceVisitor;
class String;
class TextWriter;
class Toplevel;
class Traits;
class ValueHashtable;
class ValueTable;

// Indexes at or above this use string keys.
constexpr uint32_t kMaxIntegerKey = 1u << 28;

class ScriptObject : public RefCountedObject {
public:
    // Memory for an instance of t (its total size, zeroed, exactly traced).
    static void* allocate(GC* gc, Traits* t);
    // A plain object on vt: the Traits' size, no native part beyond this.
    static ScriptObject* create(DispatchTable* vt, ScriptObject* proto, int32_t capacity = 0);
    // create's common case in one step, inline (PlainInstance.h): null
    // where a young block's bump range cannot take it quietly.
    static inline ScriptObject* createQuiet(DispatchTable* vt, ScriptObject* proto);

    ScriptObject(DispatchTable* vt, ScriptObject* proto, int32_t capacity = 0);
    ~ScriptObject() override;
    bool gcTrace(GC* gc, size_t cursor) override;
    void countYoungReferences() override;

    DispatchTable* dispatchTable() const { return vtable_; }
    Traits* traits() const;
    Toplevel* toplevel() const;
    ExecCore* core() const;
    ScriptObject* proto() const { return proto_; }
    // Counted as a slot is: not while the object is young.
    void setProto(ScriptObject* p) { proto_.setInSlot(this, p); }

    // Slots, by the storage kind of their binding.
    ScriptValue getSlotValue(uint32_t i) const;
    ScriptObject* getSlotObject(uint32_t i) const;
    void setSlotValue(uint32_t i, ScriptValue v);

    // Dynamic properties.
    void initDynamicTable(int32_t capacity);
    // Makes the dynamic table, if not made yet, as the first property
    // stored makes it but with room for keys keys: filling it with them
    // then allocates once. Where entries sit does not depend on it.
    void reserveDynamicTable(uint32_t keys);
    bool hasDynamicTable() const;
    // The inline table (null when the Traits keep an out-of-line one).
    ValueHashtable* inlineTable();
    // The out-of-line table, made on first use (null for inline tables).
    ValueTable* outOfLineTable();
    // A key keyOf leaves as it is (an interned string no small integer
    // names, or an integer word) in the object's own inline table: the value
    // and true when it is there; false without it, without an inline table
    // (none, none made yet, or the Traits keep an out-of-line one). A read
    // fills nothing, so the object is not marked as one whose death must
    // empty a table.
    bool lookupInlineKey(ScriptValue key, ScriptValue* value) const;
    // Stores such a key on a dynamic object: setKeyProperty once its test
    // and keyOf are known to pass.
    void putOwnKey(ScriptValue key, ScriptValue value) { tablePut(key, value); }

    // ---- the virtual protocol ----
    virtual ScriptValue toValue() const { return objectToValue(this); }
    virtual size_t bytesUsed();
    // The profiler's allocation traces sent this object: it names the
    // buffers it holds (AllocationObserver::bufferOwnedBy), whose size
    // changes are then its own (none by default).
    virtual void observeAllocations(AllocationObserver* observer) { (void)observer; }
    // Shows the profiler's visitor what the object holds beyond its fields:
    // a dynamic object its table (once it has one).
    virtual void visitReferences(ReferenceVisitor& visitor);
    virtual ScriptValue getDescendants(const Multiname& name);
    virtual ScriptValue callProperty(const Multiname& name, int32_t argc, ScriptValue* argv);
    virtual ScriptValue getKeyProperty(ScriptValue key);
    virtual void setKeyProperty(ScriptValue key, ScriptValue value);
    virtual bool deleteKeyProperty(ScriptValue key);
    virtual bool hasKeyProperty(ScriptValue key);
    virtual bool isKeyEnumerable(ScriptValue key);
    virtual void setKeyEnumerable(ScriptValue key, bool enumerable);
    virtual ScriptValue getNamedProperty(const Multiname& name);
    virtual void setNamedProperty(const Multiname& name, ScriptValue value);
    virtual bool deleteNamedProperty(const Multiname& name);
    virtual bool hasNamedProperty(const Multiname& name);
    virtual ScriptValue getIndexProperty(uint32_t index);
    virtual void setIndexProperty(uint32_t index, ScriptValue value);
    virtual bool deleteIndexProperty(uint32_t index);
    virtual bool hasIndexProperty(uint32_t index);
    virtual ScriptValue defaultValue();
    virtual String* toString();
    // argv[0] is the receiver; argc counts the arguments after it.
    virtual ScriptValue call(int32_t argc, ScriptValue* argv);
    virtual ScriptValue construct(int32_t argc, ScriptValue* argv);
    virtual ScriptValue nextName(int32_t index);
    virtual ScriptValue nextValue(int32_t index);
    virtual int32_t nextNameIndex(int32_t index);
    virtual ScriptValue applyType(int32_t argc, ScriptValue* argv);
    virtual MethodClosure* asMethodClosure() { return nullptr; }
    virtual String* objectTypeString();
    virtual void* codeContext() { return nullptr; }
    virtual ScriptObject* asArray() { return nullptr; }
    virtual uint32_t getLength();
    virtual void setLength(uint32_t length);
    virtual ClassClosure* asClassClosure() { return nullptr; }
    virtual TextWriter& printIdentity(TextWriter& writer);
    virtual MethodEnv* callEnvironment() { return nullptr; }
    virtual bool lookupOwnProperty(ScriptValue key, ScriptValue* value);

    // Walks from proto; ReferenceError 1069 naming this object's Traits
    // when no object of the chain has the key.
    ScriptValue getFromPrototypes(ScriptValue key);
    // ReferenceError 1056 for the name on this object.
    [[noreturn]] void raiseCannotCreate(String* name);

    // The small-integer form of a key string (the key itself otherwise).
    static ScriptValue keyOf(ScriptValue key);
    // The plain public name of a Multiname, or null.
    static String* plainPublicNameOf(const Multiname& name);

protected:
    // The table's get/put/remove/contains over both representations.
    ScriptValue tableGet(ScriptValue key);
    void tablePut(ScriptValue key, ScriptValue value);
    ScriptValue tableRemove(ScriptValue key);
    bool tableContains(ScriptValue key);
    // The primitive value of the object by its own methods: valueOf, then
    // toString (the number hint), or the other way round (the string hint);
    // the first that answers a primitive wins, else TypeError 1050.
    enum class ConversionHint { Number, String };
    ScriptValue convertByMethods(ConversionHint hint);

private:
    // The header alone (table, prototype, count word), no dynamic table.
    struct Header {};
    ScriptObject(Header, DispatchTable* vt, ScriptObject* proto);
    // In an item of GC::allocYoungQuiet: the header's words stored as they are.
    inline ScriptObject(QuietYoung, DispatchTable* vt, ScriptObject* proto);
    void initHeader(DispatchTable* vt, ScriptObject* proto);

    void* tableAddress() const;

    // A young object of a young block whose death must run the destructor
    // (CountWord.h): one whose inline table may hold counted entries.
    void markYoungReleases() {
        if ((composite & (kRCYoung | kRCInZCT)) == kRCYoung)
            composite |= kRCYoungReleases;
    }

    GCMember<DispatchTable> vtable_;
    RCMember<ScriptObject> proto_;
};
static_assert(sizeof(ScriptObject) == 32, "the loader's default instance size");

// The object a value word points at (callers know it is an object).
inline ScriptObject* objectOf(ScriptValue v) { return static_cast<ScriptObject*>(valuePointer(v)); }
// The object of a non-null object value, or null.
inline ScriptObject* asObject(ScriptValue v) { return isObjectValue(v) ? objectOf(v) : nullptr; }

}  // namespace tuvo
