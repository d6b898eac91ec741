// The native methods of XMLList: list-wide queries over the items, and the
// one-item methods, which run the XML method on the only item.
#include <cstdint>

#include "vm/builtins/XMLListObject.h"
#include "vm/builtins/XMLMethods.h"
#include "vm/builtins/XMLObject.h"
#include "vm/core/String.h"
#include "vm/exec/ExecCore.h"
#include "vm/exec/MethodEnv.h"
#include "vm/exec/Toplevel.h"

namespace tuvo {

namespace {

using XmlNative = ScriptValue (*)(MethodEnv*, int32_t, ScriptValue*);

// argv[0] holds the receiver and script arguments start at argv[1]. The cast is unchecked, so a
// native here must only be called with an XMLList as receiver.
XMLListObject* self(ScriptValue* argv) { return static_cast<XMLListObject*>(objectOf(argv[0])); }
// i counts from 1 and argc leaves out the receiver, so with argc 1 only argv[1] exists. An
// argument that was not passed reads as undefined instead of reading past the array.
ScriptValue arg(int32_t argc, ScriptValue* argv, int32_t i) { return argc >= i ? argv[i] : kUndefinedValue; }

// The XML method on the only item; TypeError 1086 naming it otherwise.
ScriptValue onSingleItem(const char* name, XmlNative method, MethodEnv* env, int32_t argc, ScriptValue* argv) {
    // The receiver slot is overwritten in the caller's array, because the XML method finds its own
    // receiver there. The arguments after it stay as they are.
    argv[0] = self(argv)->singleItem(name)->toValue();
    return method(env, argc, argv);
}

// Which items of a list an XML method is asked of: all, or elements only.
enum class ListItems : uint8_t { All, Elements };

// A new list (target: the list) of each item's non-empty result of the XML
// method, asked of the items chosen.
ScriptValue collect(XmlNative method, ListItems items, MethodEnv* env, int32_t argc, ScriptValue* argv,
                    const Multiname* property = nullptr) {
    // Results are flattened: if two items answer with lists of three and zero nodes, the new list
    // has three items.
    XMLListObject* l = self(argv);
    ExecCore* c = env->core();
    XMLListObject* out = XMLListObject::create(l->toplevel(), l->toValue(), property);
    // There is room for the receiver and two arguments, while argc is passed on unchanged. A
    // method given to collect must therefore read no argument beyond the second.
    ScriptValue local[3] = {kUndefinedValue, arg(argc, argv, 1), arg(argc, argv, 2)};
    for (uint32_t i = 0; i < l->length(); i++) {
        XMLObject* item = l->itemAt(i);
        if (items == ListItems::Elements && !item->node()->isElement())
            continue;
        // Only the receiver changes from item to item; the arguments are shared by all the calls.
        local[0] = item->toValue();
        ScriptValue r = method(env, argc, local);
        XMLListObject* rl = asXMLListObject(c, r);
        // A result that is not a list gives a null rl, and the loop then adds nothing.
        for (uint32_t k = 0; rl && k < rl->length(); k++)
            out->addItem(rl->itemAt(k));
    }
    return out->toValue();
}

}  // namespace

// The method name and the error text are separate parameters because they can differ: _namespace
// is reported to scripts as "namespace".
#define TUVO_SINGLE_ITEM(method, text)                                                  \
    ScriptValue native_XMLList_##method(MethodEnv* env, int32_t argc, ScriptValue* argv) { \
        return onSingleItem(text, &native_XML_##method, env, argc, argv);                  \
    }
TUVO_SINGLE_ITEM(addNamespace, "addNamespace")
TUVO_SINGLE_ITEM(appendChild, "appendChild")
TUVO_SINGLE_ITEM(childIndex, "childIndex")
TUVO_SINGLE_ITEM(inScopeNamespaces, "inScopeNamespaces")
TUVO_SINGLE_ITEM(insertChildAfter, "insertChildAfter")
TUVO_SINGLE_ITEM(insertChildBefore, "insertChildBefore")
TUVO_SINGLE_ITEM(name, "name")
TUVO_SINGLE_ITEM(_namespace, "namespace")
TUVO_SINGLE_ITEM(localName, "localName")
TUVO_SINGLE_ITEM(namespaceDeclarations, "namespaceDeclarations")
TUVO_SINGLE_ITEM(nodeKind, "nodeKind")
TUVO_SINGLE_ITEM(prependChild, "prependChild")
TUVO_SINGLE_ITEM(removeNamespace, "removeNamespace")
TUVO_SINGLE_ITEM(replace, "replace")
TUVO_SINGLE_ITEM(setChildren, "setChildren")
TUVO_SINGLE_ITEM(setLocalName, "setLocalName")
TUVO_SINGLE_ITEM(setName, "setName")
TUVO_SINGLE_ITEM(setNamespace, "setNamespace")
#undef TUVO_SINGLE_ITEM

ScriptValue native_XMLList_toString(MethodEnv*, int32_t, ScriptValue* argv) {
    return stringToValue(self(argv)->toString());
}

ScriptValue native_XMLList_toXMLString(MethodEnv*, int32_t, ScriptValue* argv) {
    return stringToValue(self(argv)->toXMLString());
}

ScriptValue native_XMLList_hasOwnProperty(MethodEnv*, int32_t argc, ScriptValue* argv) {
    XMLListObject* l = self(argv);
    Multiname m;
    // A missing argument is converted as undefined, not treated as an error of its own here.
    toXmlName(l->toplevel(), arg(argc, argv, 1), m);
    return boolToValue(l->hasNamedProperty(m));
}

ScriptValue native_XMLList_propertyIsEnumerable(MethodEnv* env, int32_t argc, ScriptValue* argv) {
    // Only item positions count as enumerable. The number is compared without rounding, so in a
    // list of two items 1 passes while 2 and -1 fail. NaN fails both comparisons and gives false.
    double d = env->core()->valueToNumber(arg(argc, argv, 1));
    return boolToValue(d >= 0 && d < double(self(argv)->length()));
}

ScriptValue native_XMLList_attribute(MethodEnv*, int32_t argc, ScriptValue* argv) {
    XMLListObject* l = self(argv);
    Multiname m;
    // The argument is converted to an attribute name, so the lookup below finds attributes and not
    // child elements of that name.
    toAttributeXmlName(l->toplevel(), arg(argc, argv, 1), m);
    return l->getNamedProperty(m);
}

ScriptValue native_XMLList_attributes(MethodEnv*, int32_t, ScriptValue* argv) {
    Multiname m;
    // Only the attribute flag is set and the name is left out, which asks each element item for
    // its attributes whatever they are called.
    m.flags = Multiname::kAttribute;
    return self(argv)->getXml(m);
}

ScriptValue native_XMLList_child(MethodEnv* env, int32_t argc, ScriptValue* argv) {
    // Unlike comments, text and elements, this asks every item, so the XML method also runs on
    // items that are not elements.
    return collect(&native_XML_child, ListItems::All, env, argc, argv);
}

ScriptValue native_XMLList_children(MethodEnv*, int32_t, ScriptValue* argv) { return self(argv)->getXml(Multiname()); }

ScriptValue native_XMLList_comments(MethodEnv* env, int32_t argc, ScriptValue* argv) {
    return collect(&native_XML_comments, ListItems::Elements, env, argc, argv);
}

ScriptValue native_XMLList_text(MethodEnv* env, int32_t argc, ScriptValue* argv) {
    return collect(&native_XML_text, ListItems::Elements, env, argc, argv);
}

ScriptValue native_XMLList_processingInstructions(MethodEnv* env, int32_t argc, ScriptValue* argv) {
    return collect(&native_XML_processingInstructions, ListItems::Elements, env, argc, argv);
}

ScriptValue native_XMLList_elements(MethodEnv* env, int32_t argc, ScriptValue* argv) {
    XMLListObject* l = self(argv);
    Multiname m, n;
    // The wildcard replaces only an argument that was not passed. An explicit undefined has argc 1
    // and goes through the name conversion.
    toXmlName(l->toplevel(), argc >= 1 ? argv[1] : stringToValue(env->core()->internStringLatin1("*")), m);
    // The qualified name is kept as the new list's target property. The XML method does not see
    // it; it gets the original argument for each item.
    qualifyXmlName(l->toplevel(), m, n);
    return collect(&native_XML_elements, ListItems::Elements, env, argc, argv, &n);
}

ScriptValue native_XMLList_contains(MethodEnv* env, int32_t argc, ScriptValue* argv) {
    XMLListObject* l = self(argv);
    ScriptValue v = arg(argc, argv, 1);
    for (uint32_t i = 0; i < l->length(); i++) {
        // This is the script's equality and not identity, so a different XML object that compares
        // equal is found too. An empty list contains nothing.
        if (env->core()->equals(l->itemAt(i)->toValue(), v) == kTrueValue)
            return kTrueValue;
    }
    return kFalseValue;
}

ScriptValue native_XMLList_copy(MethodEnv*, int32_t, ScriptValue* argv) { return self(argv)->copy()->toValue(); }

ScriptValue native_XMLList_descendants(MethodEnv* env, int32_t argc, ScriptValue* argv) {
    XMLListObject* l = self(argv);
    Multiname m;
    toXmlName(l->toplevel(), argc >= 1 ? argv[1] : stringToValue(env->core()->internStringLatin1("*")), m);
    return l->getDescendants(m);
}

ScriptValue native_XMLList_hasComplexContent(MethodEnv*, int32_t, ScriptValue* argv) {
    return boolToValue(self(argv)->hasComplexContent());
}

ScriptValue native_XMLList_hasSimpleContent(MethodEnv*, int32_t, ScriptValue* argv) {
    return boolToValue(self(argv)->hasSimpleContent());
}

ScriptValue native_XMLList_length(MethodEnv*, int32_t, ScriptValue* argv) {
    return intToValue(int32_t(self(argv)->length()));
}

// Works in place and returns the same list. The index moves on only when the item at i stays;
// after a deletion the next item has already slid into that position.
ScriptValue native_XMLList_normalize(MethodEnv* env, int32_t, ScriptValue* argv) {
    XMLListObject* l = self(argv);
    ExecCore* c = env->core();
    // CDATA counts as text, so a CDATA item and a text item next to each other are merged into the
    // first one's node.
    auto isText = [](const XmlTreeNode* n) { return n->kind() == kXmlText || n->kind() == kXmlCData; };
    for (uint32_t i = 0; i < l->length();) {
        XMLObject* item = l->itemAt(i);
        XmlTreeNode* n = item->node();
        if (n->isElement()) {
            ScriptValue local[1] = {item->toValue()};
            native_XML_normalize(env, 0, local);
            i++;
            continue;
        }
        if (!isText(n)) {
            i++;
            continue;
        }
        // A node without a value is read as the empty string, so that concatenation has something
        // to start from.
        String* merged = n->value() ? n->value() : c->emptyString();
        // Neighbours are judged by their place in the list, not in the tree. Items "a", "" and "b"
        // become one item "ab". Each pass deletes at i + 1, which brings the next candidate to the
        // same index and ends the loop.
        while (i + 1 < l->length() && isText(l->nodeAt(i + 1))) {
            if (String* more = l->nodeAt(i + 1)->value())
                merged = c->concatStrings(merged, more);
            l->deleteIndex(i + 1);
        }
        n->setValue(merged);
        // Text that is still empty after merging is dropped from the list, and from its parent if
        // it has one.
        if (merged->isEmpty()) {
            l->deleteIndex(i);
            continue;
        }
        i++;
    }
    return l->toValue();
}

ScriptValue native_XMLList_parent(MethodEnv*, int32_t, ScriptValue* argv) {
    XMLListObject* l = self(argv);
    if (l->length() == 0)
        return kUndefinedValue;
    // The first item's parent is the measure for the rest. Items that all lack a parent agree on
    // null, pass the loop and give undefined at the end.
    XmlElementNode* p = l->nodeAt(0)->parent();
    for (uint32_t i = 1; i < l->length(); i++) {
        if (l->nodeAt(i)->parent() != p)
            return kUndefinedValue;
    }
    return p ? l->itemAt(0)->wrap(p)->toValue() : kUndefinedValue;
}

}  // namespace tuvo
