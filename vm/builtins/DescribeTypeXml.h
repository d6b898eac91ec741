// describeType's XML: the description tree of TypeDescriptionTree turned
// into an element tree (<type> with its extendsClass, implementsInterface,
// constructor, constant, variable, accessor, method and metadata children,
// and a <factory> describing the instances of a class).
#pragma once

#include <cstdint>

#include "vm/core/ScriptValue.h"

namespace tuvo {

class Toplevel;
class XmlElementNode;

// TypeError 1009 when the flags leave out the traits or the bases.
XmlElementNode* describeTypeXml(Toplevel* toplevel, ScriptValue value, uint32_t flags);

}  // namespace tuvo
