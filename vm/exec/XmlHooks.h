// The operations of the VM core and the interpreter that need the E4X
// classes (equality, the string of a value, + on XML values, QName parts).
// Those classes live above this layer; their class objects install one
// XmlHooks on the core when they are made, and an XML, XMLList or QName
// value can only exist after its class object, so every caller that meets
// such a value finds the hooks installed.
#pragma once

#include <cstdint>

#include "vm/core/ScriptValue.h"

namespace tuvo {

class String;

class XmlHooks {
public:
    virtual ~XmlHooks() = default;
    virtual bool listEquals(ScriptValue list, ScriptValue other) = 0;
    virtual bool deepEquals(ScriptValue a, ScriptValue b) = 0;
    virtual uint32_t nodeKind(ScriptValue xml) = 0;
    virtual bool hasSimpleContent(ScriptValue xml) = 0;
    virtual void* node(ScriptValue xml) = 0;
    virtual String* toXMLString(ScriptValue xmlOrList) = 0;
    virtual String* qnameUri(ScriptValue qname) = 0;
    virtual String* qnameLocalName(ScriptValue qname) = 0;
    // a + b where either is an XML or XMLList value and both are: a new list
    // holding both.
    virtual ScriptValue concatenate(ScriptValue a, ScriptValue b) = 0;
};

}  // namespace tuvo
