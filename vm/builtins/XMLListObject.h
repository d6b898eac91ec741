// The XMLList value (XMLListObject): an ordered list of XML values that also
// remembers where it came from (a target object and a target property), so
// that an assignment through an empty list can create the missing element
// in the tree. Every E4X query on XML returns one. Its class object
// (XMLListClass) converts values to lists.
//
// A list shares nodes with the tree and with other lists and never owns
// them; it does not follow later changes of the tree.
#pragma once

#include <cstdint>

#include "vm/builtins/XMLObject.h"
#include "vm/core/Namespace.h"
#include "vm/exec/ClassClosure.h"
#include "vm/lists/TaggedValueList.h"

namespace tuvo {

class XMLListClass;

class XMLListObject : public ScriptObject {
public:
    static void* create(void* classObject);
    // An empty list; target null or an XML / XMLList value; property may be
    // null (none).
    static XMLListObject* create(Toplevel* toplevel, ScriptValue target = kNullObject,
                                 const Multiname* property = nullptr);

    XMLListObject(DispatchTable* vt, ScriptObject* proto);
    ~XMLListObject() override;
    bool gcTrace(GC* gc, size_t cursor) override;

    uint32_t length() const { return items_.length(); }
    XMLObject* itemAt(uint32_t i) const;
    XmlTreeNode* nodeAt(uint32_t i) const { return itemAt(i)->node(); }
    ScriptValue targetObject() const { return targetObject_.word(); }
    const Multiname& targetProperty() const { return targetProperty_.get(); }
    void setTarget(ScriptValue target, const Multiname* property);

    // Appends an XML value, or the items of a list (taking over its target).
    void append(ScriptValue v);
    // Adds the item and marks the target for fixTarget.
    void appendNode(XMLObject* item);
    // Adds the item; the target stays as it is.
    void addItem(XMLObject* item) { items_.add(item->toValue()); }
    void insertAt(uint32_t i, XMLObject* item);
    void removeAt(uint32_t i);
    void setItem(uint32_t i, XMLObject* item);
    void fixTarget();
    // The E4X value resolution: null when there is nothing to resolve to.
    ScriptValue resolveValue();
    XMLListObject* copy();
    bool equals(ScriptValue other);

    String* toXMLString();
    String* toString() override;
    bool hasSimpleContent();
    bool hasComplexContent();

    ScriptValue getXml(const Multiname& name);
    void putXml(const Multiname& name, ScriptValue value);
    bool deleteXml(const Multiname& name);
    bool hasXml(const Multiname& name);
    void putIndex(uint32_t index, ScriptValue value);
    bool deleteIndex(uint32_t index);
    // The single item a one-item method works on; TypeError 1086 naming the
    // method otherwise.
    XMLObject* singleItem(const char* method);

    size_t bytesUsed() override;
    ScriptValue getDescendants(const Multiname& name) override;
    ScriptValue callProperty(const Multiname& name, int32_t argc, ScriptValue* argv) override;
    ScriptValue getKeyProperty(ScriptValue key) override;
    void setKeyProperty(ScriptValue key, ScriptValue value) override;
    bool deleteKeyProperty(ScriptValue key) override;
    bool hasKeyProperty(ScriptValue key) override;
    ScriptValue getNamedProperty(const Multiname& name) override;
    void setNamedProperty(const Multiname& name, ScriptValue value) override;
    bool deleteNamedProperty(const Multiname& name) override;
    bool hasNamedProperty(const Multiname& name) override;
    ScriptValue getIndexProperty(uint32_t index) override;
    void setIndexProperty(uint32_t index, ScriptValue value) override;
    bool deleteIndexProperty(uint32_t index) override;
    bool hasIndexProperty(uint32_t index) override;
    ScriptValue nextName(int32_t index) override;
    ScriptValue nextValue(int32_t index) override;
    int32_t nextNameIndex(int32_t index) override;

private:
    HeapMultiname targetProperty_;
    ValueMember targetObject_;
    bool nodeAppended_ = false;
    TaggedValueList items_;
};

class XMLListClass : public ClassClosure {
public:
    static void* createClass(void* classTable);
    explicit XMLListClass(DispatchTable* vt);

    XMLListObject* toXMLList(ScriptValue v);
    ScriptValue call(int32_t argc, ScriptValue* argv) override;
    ScriptValue construct(int32_t argc, ScriptValue* argv) override;
};

void nativeClass_XMLListClass(NativeClassEntry& e);

// The list value of v, or null when v is not one.
XMLListObject* asXMLListObject(ExecCore* core, ScriptValue v);

}  // namespace tuvo
