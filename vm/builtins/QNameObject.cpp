/*
 * Builds QName objects from script values, namespaces or multinames and exposes their two parts,
 * uri and localName, to script. The factories assemble a Multiname first and store it in a fresh
 * object through setName; the constructor call picks a factory by the number and kind of its
 * arguments. A null local name inside the Multiname stands for the any-name and is turned back
 * into "*" wherever script reads it.
 */
#include "vm/builtins/QNameObject.h"

#include <new>

#include "BuiltinClassNumbers.h"
#include "vm/builtins/NativeClassDescription.h"
#include "vm/core/String.h"
#include "vm/exec/ExecCore.h"
#include "vm/exec/MethodEnv.h"
#include "vm/exec/Toplevel.h"
#include "vm/exec/Traits.h"

namespace tuvo {

namespace {

QNameClass* qnameClassOf(Toplevel* toplevel) { return static_cast<QNameClass*>(toplevel->builtinClass(kClassQName)); }

QNameObject* newQName(Toplevel* toplevel) {
    return static_cast<QNameObject*>(QNameObject::create(qnameClassOf(toplevel)));
}

// The local name of a value: "*" is the any-name (null), undefined the
// empty name.
String* localNameOf(ExecCore* c, ScriptValue v) {
    // Undefined is tested before the conversion to text, which would otherwise supply the name.
    // The string "*" gives null, and "a" gives the interned "a".
    if (v == kUndefinedValue)
        return c->emptyString();
    String* s = c->valueToInternedString(v);
    return s->equals(c->internStringLatin1("*")) ? nullptr : s;
}

}  // namespace

void* QNameObject::create(void* classObject) {
    auto* c = static_cast<ClassClosure*>(classObject);
    DispatchTable* it = c->instanceTable();
    return ::new (ScriptObject::allocate(gcOf(c), it->traits())) QNameObject(it, c->prototype());
}

QNameObject::QNameObject(DispatchTable* vt, ScriptObject* proto) : ScriptObject(vt, proto) {}

QNameObject::~QNameObject() { name_.clear(); }

// The name is traced here because the base class does not know of it; the cursor is passed on
// unchanged.
bool QNameObject::gcTrace(GC* gc, size_t cursor) {
    name_.gcTrace(gc);
    return ScriptObject::gcTrace(gc, cursor);
}

QNameObject* QNameObject::fromValue(Toplevel* toplevel, ScriptValue v, NameKind kind) {
    ExecCore* c = toplevel->core();
    Multiname m;
    // A QName brings its whole name, namespace and flags included. Only the other branch needs a
    // default namespace, and there only for a real name: "*" leaves m without a namespace and so
    // cannot raise the error.
    if (QNameObject* q = asQNameObject(c, v)) {
        m = q->name();
    } else {
        m.name = localNameOf(c, v);
        if (m.name) {
            Namespace* d = c->defaultXmlNamespace();
            if (!d)
                toplevel->raiseTypeError(kErrorNoDefaultNamespace);
            m.ns = c->versionedNamespace(d, c->callerApiVersion());
        }
    }
    // The flag is only ever added: a QName that already stands for an attribute stays one even
    // when kind is Element.
    if (kind == NameKind::Attribute)
        m.flags |= Multiname::kAttribute;
    QNameObject* q = newQName(toplevel);
    q->setName(m);
    return q;
}

QNameObject* QNameObject::fromNamespaceAndName(Toplevel* toplevel, Namespace* ns, ScriptValue name, NameKind kind) {
    ExecCore* c = toplevel->core();
    Multiname m;
    // Only the local name of a QName is taken; its namespace and its attribute flag are dropped in
    // favour of ns and kind.
    if (QNameObject* q = asQNameObject(c, name))
        m.name = q->localName();
    else
        m.name = localNameOf(c, name);
    // Without ns the name stays unqualified and matches any namespace, so kQualified is set only
    // together with a namespace.
    if (ns) {
        m.ns = c->internNamespace(ns);
        m.flags |= Multiname::kQualified;
    }
    if (kind == NameKind::Attribute)
        m.flags |= Multiname::kAttribute;
    QNameObject* q = newQName(toplevel);
    q->setName(m);
    return q;
}

QNameObject* QNameObject::fromMultiname(Toplevel* toplevel, const Multiname& name) {
    QNameObject* q = newQName(toplevel);
    q->setName(name);
    return q;
}

// A set with one namespace answers like a single namespace, an empty set like none at all (null),
// and a set of two or more has no one uri, hence the empty string.
String* QNameObject::uri() const {
    const Multiname& m = name_.get();
    if (m.isNamespaceSet())
        return m.namespaceCount() > 1 ? core()->emptyString() : (m.namespaceCount() ? m.namespaceAt(0)->uri() : nullptr);
    Namespace* ns = m.singleNamespace();
    return ns ? ns->uri() : nullptr;
}

// Enumeration: "uri" (1), then "localName" (2).
int32_t QNameObject::nextNameIndex(int32_t index) { return index < 2 ? index + 1 : 0; }

// Index 0 and anything above 2 yield the null string; nextNameIndex hands out 1 and 2 and then 0
// to end the loop.
ScriptValue QNameObject::nextName(int32_t index) {
    ExecCore* c = core();
    if (index == 1)
        return stringToValue(c->constant(VMCore::kStrUri));
    if (index == 2)
        return stringToValue(c->internStringLatin1("localName"));
    return kNullString;
}

// A missing namespace reads as the null object here, while the uri getter returns the null string.
ScriptValue QNameObject::nextValue(int32_t index) {
    if (index == 1) {
        String* u = uri();
        return u ? stringToValue(u) : kNullObject;
    }
    if (index == 2)
        return stringToValue(localName() ? localName() : core()->internStringLatin1("*"));
    return kNullObject;
}

// ---------------------------------------------------------------------------
// QNameClass

void* QNameClass::createClass(void* classTable) { return constructClassObject<QNameClass>(classTable); }

QNameClass::QNameClass(DispatchTable* vt) : ClassClosure(vt, &QNameObject::create) { createPrototype(); }

// argv[0] is the receiver slot, so the first argument is argv[1]. Called as a function with one
// QName, it returns that same object.
ScriptValue QNameClass::call(int32_t argc, ScriptValue* argv) {
    if (argc == 1 && asQNameObject(core(), argv[1]))
        return argv[1];
    return construct(argc, argv);
}

ScriptValue QNameClass::construct(int32_t argc, ScriptValue* argv) {
    Toplevel* tl = toplevel();
    ExecCore* c = core();
    if (argc <= 0)
        return QNameObject::fromValue(tl, kUndefinedValue, NameKind::Element)->toValue();
    if (argc == 1) {
        if (asQNameObject(c, argv[1]))
            return argv[1];
        return QNameObject::fromValue(tl, argv[1], NameKind::Element)->toValue();
    }
    ScriptValue nsValue = argv[1];
    // An undefined namespace falls back to the one-value form, so the name gets the default XML
    // namespace. A null one passes on as ns null, which means any namespace. Any other value that
    // is not a Namespace is made into one.
    if (nsValue == kUndefinedValue)
        return QNameObject::fromValue(tl, argv[2], NameKind::Element)->toValue();
    Namespace* ns = nullptr;
    if (isNamespaceValue(nsValue))
        ns = namespaceOf(nsValue);
    else if (!isNullOrUndefined(nsValue))
        ns = c->newNamespaceFromValue(nsValue, 0);
    return QNameObject::fromNamespaceAndName(tl, ns, argv[2], NameKind::Element)->toValue();
}

void nativeClass_QNameClass(NativeClassEntry& e) {
    describeNativeClass<QNameClass, QNameObject>(e, &QNameClass::createClass);
}

// The type test has to precede the cast, as v may be any script value.
QNameObject* asQNameObject(ExecCore* core, ScriptValue v) {
    if (!core->isObjectOfBuiltinType(v, kBuiltinQName))
        return nullptr;
    return static_cast<QNameObject*>(objectOf(v));
}

ScriptValue native_QName_get_localName(MethodEnv* env, int32_t, ScriptValue* argv) {
    auto* q = static_cast<QNameObject*>(objectOf(argv[0]));
    return stringToValue(q->localName() ? q->localName() : env->core()->internStringLatin1("*"));
}

ScriptValue native_QName_get_uri(MethodEnv*, int32_t, ScriptValue* argv) {
    String* u = static_cast<QNameObject*>(objectOf(argv[0]))->uri();
    return u ? stringToValue(u) : kNullString;
}

}  // namespace tuvo
