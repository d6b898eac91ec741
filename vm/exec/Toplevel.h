// The per-domain global side of the VM: the class objects of the builtin
// classes (by their number in the builtin block), property access on any
// value (objects, and primitives through their class prototypes), type
// queries, instanceof and in, and the raisers that throw errors of a given
// class by id.
#pragma once

#include <cstdint>

#include "vm/core/ErrorMessages.h"
#include "vm/core/ScriptValue.h"
#include "vm/exec/TraitsBindings.h"
#include "vm/gc/GC.h"
#include "vm/gc/WriteBarrier.h"

namespace tuvo {

class AbcEnvironment;
class ClassClosure;
class DispatchTable;
class ExecCore;
class MethodClosureClass;
class Multiname;
class NativeRecordTable;
class ScriptEnv;
class ScriptObject;
class String;
class Traits;

// The class objects of one library block by class index, filled lazily from
// the globals of the block's scripts.
class BuiltinClassTable : public GCFinalizedObject {
public:
    static BuiltinClassTable* create(GC* gc, ScriptEnv* env, uint32_t count);
    ~BuiltinClassTable() override;

    uint32_t count() const { return count_; }
    ScriptEnv* env() const { return env_; }
    // Never null: a bad index or a class that no script defines stops the
    // process.
    ClassClosure* lookup(uint32_t index);
    // Null when the block has no class at index (a block without the
    // optional classes) or the class cannot be had yet.
    ClassClosure* lookupIfPresent(uint32_t index);
    ClassClosure* peek(uint32_t index) const { return index < count_ ? cells_[index] : nullptr; }
    // Stores the class unless the cell is set.
    void setClass(uint32_t index, ClassClosure* c);

private:
    BuiltinClassTable() = default;
    GCMember<ScriptEnv> env_;
    uint32_t count_ = 0;
    ClassClosure* cells_[1];  // counted through the barriers
};

class DataReader;
class DataWriter;

class Toplevel : public GCFinalizedObject {
public:
    static Toplevel* create(ExecCore* core, AbcEnvironment* abcEnv);
    ~Toplevel() override;

    ExecCore* core() const { return core_; }
    AbcEnvironment* abcEnv() const { return abcEnv_; }
    BuiltinClassTable* builtinClasses() const { return classes_; }
    ScriptEnv* mainEnv() const { return mainEnv_; }
    ScriptObject* global() const;
    void setBuiltinClasses(BuiltinClassTable* t) { classes_.set(this, t); }
    void setMainEnv(ScriptEnv* e) { mainEnv_.set(this, e); }

    ClassClosure* objectClass() const { return objectClass_; }
    ClassClosure* classClass() const { return classClass_; }
    ClassClosure* functionClass() const { return functionClass_; }
    void setObjectClass(ClassClosure* c);
    void setClassClass(ClassClosure* c);
    void setFunctionClass(ClassClosure* c);
    // The builtin class object of a class number (never null).
    ClassClosure* builtinClass(uint32_t index);
    MethodClosureClass* methodClosureClass();
    // The Object class's prototype and instance table.
    ScriptObject* objectPrototype() const;
    DispatchTable* objectInstanceTable() const;

    // ---- property access ----
    ScriptValue getProperty(ScriptValue receiver, const Multiname& name, DispatchTable* table);
    ScriptValue getPropertyByBinding(ScriptValue receiver, const Multiname& name, DispatchTable* table, Binding b);
    void setProperty(ScriptValue receiver, const Multiname& name, ScriptValue value, DispatchTable* table);
    void setPropertyByBinding(ScriptValue receiver, const Multiname& name, ScriptValue value, DispatchTable* table,
                              Binding b);
    bool hasProperty(ScriptValue receiver, const Multiname& name, DispatchTable* table);
    ScriptValue getPublicProperty(ScriptValue object, String* name);
    void setPublicProperty(ScriptValue object, String* name, ScriptValue value);
    // The binding of the name in t (0 for names that bind nothing
    // statically); TypeError 1008 when ambiguous.
    Binding findBinding(Traits* t, const Multiname& name, Traits** declarer = nullptr);

    // ---- type queries ----
    ScriptObject* toPrototype(ScriptValue v);
    Traits* traitsOfValue(ScriptValue v);
    DispatchTable* toDispatchTable(ScriptValue v);
    ScriptValue instanceOf(ScriptValue value, ScriptValue ctor);
    Traits* classInstanceTraits(ScriptValue v);
    ScriptValue in(ScriptValue name, ScriptValue object);
    // The builtin class whose instances primitives of v's kind are (null
    // for objects, null and undefined).
    ClassClosure* classOfPrimitive(ScriptValue v);

    // ---- raisers (by builtin class number) ----
    [[noreturn]] void throwErrorOf(uint32_t classIndex, ErrorId id, String* a1 = nullptr, String* a2 = nullptr,
                                   String* a3 = nullptr);
    [[noreturn]] void raiseError(ErrorId id, String* a1 = nullptr);
    [[noreturn]] void raiseTypeError(ErrorId id, String* a1 = nullptr, String* a2 = nullptr);
    [[noreturn]] void raiseTypeErrorNamed(ErrorId id, const char* name);
    [[noreturn]] void raiseNullArgumentError(const char* parameter);
    [[noreturn]] void raiseArgumentError(ErrorId id, String* a1 = nullptr, String* a2 = nullptr, String* a3 = nullptr);
    [[noreturn]] void raiseArgumentErrorNamed(ErrorId id, const char* name);
    [[noreturn]] void raiseRangeError(ErrorId id, String* a1 = nullptr, String* a2 = nullptr, String* a3 = nullptr);
    [[noreturn]] void raiseReferenceError(ErrorId id, const Multiname& name);
    [[noreturn]] void raiseReferenceErrorOn(ErrorId id, const Multiname& name, Traits* t);
    [[noreturn]] void raiseReferenceErrorNamed(ErrorId id, String* name, Traits* t = nullptr);
    [[noreturn]] void raiseVerifyError(ErrorId id, String* a1 = nullptr, String* a2 = nullptr, String* a3 = nullptr);
    [[noreturn]] void raiseMemoryError(ErrorId id);
    [[noreturn]] void raiseIOError(ErrorId id);
    [[noreturn]] void raiseEOFError(ErrorId id);
    [[noreturn]] void raiseIllegalOperationError(ErrorId id);

    // Message texts of values, names and types.
    String* text(ScriptValue v);
    String* text(const Multiname& name);
    String* text(Traits* t);

    // ---- character sets of the multi-byte string operations ----
    // The VM knows no code pages: a host's top level (the player's) gives
    // its character-set table here. The code page of a character-set name
    // (0: none); the String of length bytes of reader in a code page (the
    // VM's own: the empty string, nothing read); the bytes of s in a code
    // page, written to writer (the VM's own: nothing).
    virtual uint32_t codePageOfCharset(String* charSet);
    virtual String* readMultiByte(uint32_t codePage, uint32_t length, DataReader* reader);
    virtual void writeMultiByte(uint32_t codePage, String* s, DataWriter* writer);

    // ---- embedded bytes ----
    // Every ByteArray made from its class passes here once made: a host
    // fills one whose class its content binds to embedded bytes (the VM's
    // own: nothing).
    virtual void initByteArraySymbol(ScriptObject* byteArray);

    // ---- owners of class aliases ----
    // registerClassAlias files a registration under the calling code's
    // owner as well as under the Toplevel itself, and alias lookups try the
    // caller's owner first: code loaded into a shared Toplevel keeps seeing
    // the classes it registered. The owner is a collected object (held
    // weakly). The VM's own: this Toplevel, so all its code shares one
    // owner; a host answers the context of the calling code.
    // aliasOwnerOfCaller answers null when no script runs (lookups then
    // use the Toplevel's entry); registrationOwner is what a registration
    // files under, and a host may raise its error when no script runs.
    virtual void* aliasOwnerOfCaller();
    virtual void* registrationOwner();

    // ---- native records shared between workers ----
    // The first object made for a shared record (or a transfer identifier)
    // in this Toplevel stands for it here while it lives: wrapper* answers
    // the registered object, registering candidate when there is none;
    // find* only looks up (null when absent).
    ScriptObject* wrapperForRecord(const void* record, ScriptObject* candidate);
    ScriptObject* findWrapperForRecord(const void* record);
    ScriptObject* wrapperForId(uint64_t id, ScriptObject* candidate);
    ScriptObject* findWrapperForId(uint64_t id);

protected:
    // For hosts' top levels (a subclass allocates itself, then init).
    Toplevel() = default;
    void init(ExecCore* core, AbcEnvironment* abcEnv);

private:
    ExecCore* core_ = nullptr;
    GCMember<AbcEnvironment> abcEnv_;
    GCMember<BuiltinClassTable> classes_;
    GCMember<ScriptEnv> mainEnv_;
    GCMember<NativeRecordTable> nativeRecords_;  // made on first use
    NativeRecordTable* nativeRecords();
    ClassClosure* objectClass_ = nullptr;    // counted through the barriers
    ClassClosure* classClass_ = nullptr;     // counted through the barriers
    ClassClosure* functionClass_ = nullptr;  // counted through the barriers
};

}  // namespace tuvo
