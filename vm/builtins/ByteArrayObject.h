// The native half of zarvel.utils.ByteArray: the instance (a script object
// with an embedded ByteArrayCore) and the class object, which keeps the
// object encoding new arrays start with.
//
// Indexed access (array[i], an index 0 to 2^32 - 2 as a number, a string or
// a public name) reads and writes single bytes: a read past the length is
// undefined, a write extends the length; every other name is an ordinary
// property.
#pragma once

#include "vm/builtins/ByteArrayCore.h"
#include "vm/exec/ClassClosure.h"

namespace tuvo {

class MethodEnv;

class ByteArrayObject : public ScriptObject {
public:
    // The creator of ByteArray instances (also of script subclasses).
    static void* create(void* classObject);

    ByteArrayObject(DispatchTable* vt, ScriptObject* proto);
    ~ByteArrayObject() override;
    bool gcTrace(GC* gc, size_t cursor) override;
    size_t bytesUsed() override;
    // The bytes' block as the collector accounts it.
    void visitReferences(ReferenceVisitor& visitor) override;

    ByteArrayCore& bytes() { return core_; }

    ScriptValue getKeyProperty(ScriptValue key) override;
    void setKeyProperty(ScriptValue key, ScriptValue value) override;
    bool hasKeyProperty(ScriptValue key) override;
    ScriptValue getNamedProperty(const Multiname& name) override;
    void setNamedProperty(const Multiname& name, ScriptValue value) override;
    bool hasNamedProperty(const Multiname& name) override;
    ScriptValue getIndexProperty(uint32_t index) override;
    void setIndexProperty(uint32_t index, ScriptValue value) override;
    bool hasIndexProperty(uint32_t index) override;

private:
    ByteArrayCore core_;
};

// A new empty ByteArray of the Toplevel (its constructor run), for natives
// that answer bytes.
ByteArrayObject* newByteArray(Toplevel* toplevel);
// The ByteArray a value holds, or null when it holds none.
ByteArrayObject* byteArrayOf(Toplevel* toplevel, ScriptValue value);

class ByteArrayClass : public ClassClosure {
public:
    static void* createClass(void* classTable);
    explicit ByteArrayClass(DispatchTable* vt);

    uint32_t defaultObjectEncoding() const { return defaultObjectEncoding_; }
    void setDefaultObjectEncoding(uint32_t e) { defaultObjectEncoding_ = e; }

private:
    uint32_t defaultObjectEncoding_ = kObjectEncodingAmf3;
};

}  // namespace tuvo
