// The description of a type as a tree of plain objects and arrays, behind
// describeTypeJSON and describeType: name and flags of the type, its bases,
// interfaces, metadata, constructor parameters and public members, as the
// flag word asks.
//
//   type:      name, isDynamic, isFinal, isStatic, traits (or null)
//   traits:    bases, interfaces, metadata, accessors, methods, variables
//              (arrays, or null), constructor (parameters, or null)
//   accessor:  declaredBy, access, type, name, uri, metadata
//   method:    declaredBy, returnType, parameters, name, uri, metadata
//   variable:  access, type, name, uri, metadata
//   parameter: type, optional
//   metadata:  name, value (array of {key, value})
#pragma once

#include <cstdint>

#include "vm/core/ScriptValue.h"

namespace tuvo {

class Toplevel;

enum DescribeTypeFlag : uint32_t {
    kDescribeHideNsUriMethods = 1,
    kDescribeIncludeBases = 2,
    kDescribeIncludeInterfaces = 4,
    kDescribeIncludeVariables = 8,
    kDescribeIncludeAccessors = 16,
    kDescribeIncludeMethods = 32,
    kDescribeIncludeMetadata = 64,
    kDescribeIncludeConstructor = 128,
    kDescribeIncludeTraits = 256,
    kDescribeUseInstanceTraits = 512,
    kDescribeHideObject = 1024,
    // Everything but kDescribeUseInstanceTraits.
    kDescribeAll = 1535,
};

// The description of value's type (of its instances' type with
// kDescribeUseInstanceTraits; null when it has none).
ScriptValue describeTypeTree(Toplevel* toplevel, ScriptValue value, uint32_t flags);

}  // namespace tuvo
