// What a DynamicPropertyOutput writes into: the object coder that handed it
// to a dynamicPropertyWriter (the AMF3 writer, the player's AMF0 writer).
#pragma once

#include "vm/core/ScriptValue.h"

namespace tuvo {

class String;

class DynamicPropertySink {
public:
    // A dynamic member: the name (TypeError 2007 for null), then the value.
    virtual void writeDynamicProperty(String* name, ScriptValue value) = 0;

protected:
    ~DynamicPropertySink() = default;
};

}  // namespace tuvo
