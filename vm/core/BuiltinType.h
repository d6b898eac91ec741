// The builtin type numbers: the classes of the builtin block that the VM
// knows by number. A Traits carries one (kBuiltinNone for every other type).
// The type tests of the core match value kinds against them.
#pragma once

#include <cstdint>

namespace tuvo {

enum BuiltinType : uint32_t {
    kBuiltinAny = 0,
    kBuiltinArray = 1,
    kBuiltinBoolean = 2,
    kBuiltinClass = 3,
    kBuiltinDate = 4,
    kBuiltinError = 5,
    kBuiltinFloat = 6,
    kBuiltinFunction = 7,
    kBuiltinInt = 8,
    kBuiltinMath = 9,
    kBuiltinMethodClosure = 10,
    kBuiltinNamespace = 11,
    kBuiltinNull = 12,
    kBuiltinNumber = 13,
    kBuiltinObject = 14,
    kBuiltinQName = 15,
    kBuiltinRegExp = 16,
    kBuiltinString = 17,
    kBuiltinUint = 18,
    kBuiltinVector = 19,
    kBuiltinVectorDouble = 20,
    kBuiltinVectorFloat = 21,
    kBuiltinVectorInt = 22,
    kBuiltinVectorObject = 23,
    kBuiltinVectorUint = 24,
    kBuiltinVoid = 25,
    kBuiltinXMLList = 26,
    kBuiltinXML = 27,
    kBuiltinNone = 28,
};
// The number of builtin type numbers (the size of tables indexed by them).
constexpr uint32_t kBuiltinTypeCount = 29;

}  // namespace tuvo
