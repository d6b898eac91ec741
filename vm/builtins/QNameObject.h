// QName values: a qualified XML name (a local name, "*" for any, and a
// namespace, none for any) with an attribute flag that travels with the
// name into property access but is not a visible property.
#pragma once

#include "vm/core/Namespace.h"
#include "vm/exec/ClassClosure.h"

namespace tuvo {

class MethodEnv;
struct NativeClassEntry;

class QNameObject : public ScriptObject {
public:
    static void* create(void* classObject);
    // The one-value form: a QName's copy, else the value's text in the
    // default XML namespace ("*" the any-name; undefined the empty name).
    // Attribute: the name stands for an attribute.
    static QNameObject* fromValue(Toplevel* toplevel, ScriptValue v, NameKind kind);
    // ns null: any namespace.
    static QNameObject* fromNamespaceAndName(Toplevel* toplevel, Namespace* ns, ScriptValue name, NameKind kind);
    static QNameObject* fromMultiname(Toplevel* toplevel, const Multiname& name);

    QNameObject(DispatchTable* vt, ScriptObject* proto);
    ~QNameObject() override;
    bool gcTrace(GC* gc, size_t cursor) override;

    const Multiname& name() const { return name_.get(); }
    void setName(const Multiname& m) { name_.set(this, m); }
    bool isAttribute() const { return name_.get().isAttribute(); }
    // Null for the any-name.
    String* localName() const { return name_.get().name; }
    // Null without a namespace; empty for a set of two or more.
    String* uri() const;

    ScriptValue nextName(int32_t index) override;
    ScriptValue nextValue(int32_t index) override;
    int32_t nextNameIndex(int32_t index) override;

private:
    HeapMultiname name_;
};

class QNameClass : public ClassClosure {
public:
    static void* createClass(void* classTable);
    explicit QNameClass(DispatchTable* vt);
    ScriptValue call(int32_t argc, ScriptValue* argv) override;
    ScriptValue construct(int32_t argc, ScriptValue* argv) override;
};

void nativeClass_QNameClass(NativeClassEntry& e);

// The QName value of v, or null when v is not one.
QNameObject* asQNameObject(ExecCore* core, ScriptValue v);

ScriptValue native_QName_get_localName(MethodEnv* env, int32_t argc, ScriptValue* argv);
ScriptValue native_QName_get_uri(MethodEnv* env, int32_t argc, ScriptValue* argv);

}  // namespace tuvo
