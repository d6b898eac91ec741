#pragma once

#include "vm/builtins/XMLObject.h"

namespace tuvo {

// Property access on XML and XMLList objects takes one route: a
// non-negative integer key is an index, any other key becomes an XML name
// (toXmlName), and a name is qualified (qualifyXmlName) before the object's
// own get/put/delete/has of XML names sees it. Object is XMLObject or
// XMLListObject.
template <class Object>
ScriptValue xmlGetByKey(Object& o, ScriptValue key) {
    if (isIntegerValue(key) && integerPayload(key) >= 0)
        return o.getIndexProperty(uint32_t(integerPayload(key)));
    Multiname m;
    toXmlName(o.toplevel(), key, m);
    return o.getNamedProperty(m);
}

template <class Object>
void xmlSetByKey(Object& o, ScriptValue key, ScriptValue value) {
    if (isIntegerValue(key) && integerPayload(key) >= 0)
        return o.setIndexProperty(uint32_t(integerPayload(key)), value);
    Multiname m;
    toXmlName(o.toplevel(), key, m);
    o.setNamedProperty(m, value);
}

template <class Object>
bool xmlDeleteByKey(Object& o, ScriptValue key) {
    if (isIntegerValue(key) && integerPayload(key) >= 0)
        return o.deleteIndexProperty(uint32_t(integerPayload(key)));
    Multiname m;
    toXmlName(o.toplevel(), key, m);
    return o.deleteNamedProperty(m);
}

template <class Object>
bool xmlHasByKey(Object& o, ScriptValue key) {
    if (isIntegerValue(key) && integerPayload(key) >= 0)
        return o.hasIndexProperty(uint32_t(integerPayload(key)));
    Multiname m;
    toXmlName(o.toplevel(), key, m);
    return o.hasNamedProperty(m);
}

template <class Object>
ScriptValue xmlGetByName(Object& o, const Multiname& name) {
    Multiname n;
    qualifyXmlName(o.toplevel(), name, n);
    return o.getXml(n);
}

template <class Object>
void xmlSetByName(Object& o, const Multiname& name, ScriptValue value) {
    Multiname n;
    qualifyXmlName(o.toplevel(), name, n);
    o.putXml(n, value);
}

template <class Object>
bool xmlDeleteByName(Object& o, const Multiname& name) {
    Multiname n;
    qualifyXmlName(o.toplevel(), name, n);
    return o.deleteXml(n);
}

template <class Object>
bool xmlHasByName(Object& o, const Multiname& name) {
    Multiname n;
    qualifyXmlName(o.toplevel(), name, n);
    return o.hasXml(n);
}

}  // namespace tuvo
