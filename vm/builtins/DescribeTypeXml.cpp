/*
 * Turns the object tree from describeTypeTree into XML elements and attributes. The builder asks
 * for the tree twice, once for the value itself and once with the instance-traits flag, and sends
 * both through the same traits walk, the second under a factory element. Properties are read by
 * name through one accessor that raises a script error on a null or undefined holder, while lists
 * that are null simply add no children. The order of the calls is the order of the children in the
 * result.
 */
#include "vm/builtins/DescribeTypeXml.h"

#include "vm/builtins/TypeDescriptionTree.h"
#include "vm/builtins/XmlTreeNode.h"
#include "vm/core/String.h"
#include "vm/exec/ExecCore.h"
#include "vm/exec/ScriptObject.h"
#include "vm/exec/Toplevel.h"

namespace tuvo {

namespace {

// Lives only for one describeTypeXml call and holds two borrowed pointers; the nodes it makes are
// allocated on the collector's heap and outlive it.
class XmlBuilder {
public:
    explicit XmlBuilder(Toplevel* toplevel) : tl_(toplevel), core_(toplevel->core()) {}

    // Traits and bases are checked here, before any member is described, so a description lacking
    // either raises an error instead of giving a partial element. The factory is optional: a null
    // second tree just leaves it out.
    XmlElementNode* build(ScriptValue value, uint32_t flags) {
        ScriptValue d = describeTypeTree(tl_, value, flags);
        XmlElementNode* x = element(nullptr, "type");
        attribute(x, "name", get(required(d), "name"));
        ScriptValue traits = required(get(d, "traits"));
        ScriptValue bases = required(get(traits, "bases"));
        // The base attribute is the first entry of the list; a type with an empty list gets no
        // such attribute.
        if (objectOf(bases)->getLength())
            attribute(x, "base", objectOf(bases)->getIndexProperty(0));
        attribute(x, "isDynamic", get(d, "isDynamic"));
        attribute(x, "isFinal", get(d, "isFinal"));
        attribute(x, "isStatic", get(d, "isStatic"));
        describeTraits(x, traits);
        ScriptValue i = describeTypeTree(tl_, value, flags | kDescribeUseInstanceTraits);
        if (!isNull(i)) {
            XmlElementNode* f = element(x, "factory");
            attribute(f, "type", get(i, "name"));
            describeTraits(f, get(i, "traits"));
        }
        return x;
    }

private:
    // The null-reference errors a script would meet reading through value.
    ScriptValue required(ScriptValue v) {
        // Undefined and null raise different errors, so undefined is tested on its own first.
        if (v == kUndefinedValue)
            tl_->raiseTypeError(kErrorUndefinedObject);
        if (isNull(v))
            tl_->raiseTypeError(kErrorNullObject);
        return v;
    }
    // Only the holder must be non-null. The property's own value is returned as it is, and the
    // caller decides whether null means "leave out".
    ScriptValue get(ScriptValue object, const char* name) {
        return tl_->getPublicProperty(required(object), core_->internStringLatin1(name));
    }
    // The entries of a list in index order (nothing for null).
    template <class F>
    void each(ScriptValue list, F&& f) {
        ScriptObject* o = asObject(list);
        if (!o)
            return;
        uint32_t n = o->getLength();
        for (uint32_t i = 0; i < n; ++i)
            f(o->getIndexProperty(i), i);
    }

    // With a null parent the element stays detached, as for the root and for metadata, which is
    // attached once filled.
    XmlElementNode* element(XmlElementNode* parent, const char* name) {
        auto* e = new (core_->gc()) XmlElementNode(nullptr);
        e->setQName(core_, core_->internStringLatin1(name), nullptr);
        if (parent)
            parent->appendChild(tl_, e);
        return e;
    }
    // The value is converted to a string first, so booleans and numbers can be passed directly.
    void attribute(XmlElementNode* e, const char* name, ScriptValue value) {
        auto* a = new (core_->gc()) XmlValueNode(kXmlAttribute, e, core_->valueToString(value));
        a->setQName(core_, core_->internStringLatin1(name), nullptr);
        e->addAttribute(a);
    }

    void describeTraits(XmlElementNode* x, ScriptValue t) {
        each(get(t, "bases"), [&](ScriptValue b, uint32_t) { attribute(element(x, "extendsClass"), "type", b); });
        each(get(t, "interfaces"),
             [&](ScriptValue b, uint32_t) { attribute(element(x, "implementsInterface"), "type", b); });
        // The constructor entry is itself the parameter list. Null gives no element, while an
        // empty list still gives a constructor element without parameters.
        ScriptValue constructor = get(t, "constructor");
        if (!isNull(constructor))
            describeParams(element(x, "constructor"), constructor);
        each(get(t, "variables"), [&](ScriptValue v, uint32_t) {
            // The tag name carries the access of a variable: "readonly" makes a constant, anything
            // else a variable, and no access attribute is written. Accessors below keep theirs as
            // an attribute.
            String* access = core_->valueToString(get(v, "access"));
            XmlElementNode* e = element(x, access->equalsLatin1("readonly") ? "constant" : "variable");
            attribute(e, "name", get(v, "name"));
            attribute(e, "type", get(v, "type"));
            finish(e, v);
        });
        each(get(t, "accessors"), [&](ScriptValue a, uint32_t) {
            XmlElementNode* e = element(x, "accessor");
            attribute(e, "name", get(a, "name"));
            attribute(e, "access", get(a, "access"));
            attribute(e, "type", get(a, "type"));
            attribute(e, "declaredBy", get(a, "declaredBy"));
            finish(e, a);
        });
        each(get(t, "methods"), [&](ScriptValue m, uint32_t) {
            XmlElementNode* e = element(x, "method");
            attribute(e, "name", get(m, "name"));
            attribute(e, "declaredBy", get(m, "declaredBy"));
            attribute(e, "returnType", get(m, "returnType"));
            // Parameters are added before finish runs, so they precede the method's metadata
            // children. A null list adds nothing.
            describeParams(e, get(m, "parameters"));
            finish(e, m);
        });
        describeMetadata(x, get(t, "metadata"));
    }

    // The common tail of variables, accessors and methods: a uri attribute only when the entry has
    // one, then its metadata.
    void finish(XmlElementNode* e, ScriptValue item) {
        ScriptValue uri = get(item, "uri");
        if (!isNull(uri))
            attribute(e, "uri", uri);
        ScriptValue metadata = get(item, "metadata");
        if (!isNull(metadata))
            describeMetadata(e, metadata);
    }

    void describeMetadata(XmlElementNode* x, ScriptValue list) {
        each(list, [&](ScriptValue md, uint32_t) {
            XmlElementNode* m = element(nullptr, "metadata");
            attribute(m, "name", get(md, "name"));
            // The value list holds key and value pairs, and each pair becomes one arg child in
            // list order.
            each(get(md, "value"), [&](ScriptValue item, uint32_t) {
                XmlElementNode* arg = element(m, "arg");
                attribute(arg, "key", get(item, "key"));
                attribute(arg, "value", get(item, "value"));
            });
            x->appendChild(tl_, m);
        });
    }

    void describeParams(XmlElementNode* x, ScriptValue parameters) {
        each(parameters, [&](ScriptValue p, uint32_t n) {
            XmlElementNode* e = element(x, "parameter");
            // Positions in the list start at 0 but the index attribute starts at 1, so the first
            // parameter is written as 1.
            attribute(e, "index", uintToValue(n + 1));
            attribute(e, "type", get(p, "type"));
            attribute(e, "optional", get(p, "optional"));
        });
    }

    Toplevel* tl_;
    ExecCore* core_;
};

}  // namespace

XmlElementNode* describeTypeXml(Toplevel* toplevel, ScriptValue value, uint32_t flags) {
    return XmlBuilder(toplevel).build(value, flags);
}

}  // namespace tuvo
