// The AMF3 value encoding shared by its writer and reader: one marker byte
// before every value, U29 numbers (1 to 4 bytes, most significant group
// first, the fourth byte contributing all eight bits), and a U29 header
// before strings and referenced objects whose low bit tells a reference
// (0: the rest indexes the table) from an inline value (1: the rest is its
// length or count). Multi-byte numbers are in the coder's own byte order,
// big-endian unless an externalizing class changes it.
#pragma once

#include <cstdint>

namespace tuvo {

enum Amf3Marker : uint8_t {
    kAmf3Undefined = 0,
    kAmf3Null = 1,
    kAmf3False = 2,
    kAmf3True = 3,
    kAmf3Integer = 4,
    kAmf3Double = 5,
    kAmf3String = 6,
    kAmf3XmlDocument = 7,
    kAmf3Date = 8,
    kAmf3Array = 9,
    kAmf3Object = 10,
    kAmf3Xml = 11,
    kAmf3ByteArray = 12,
    kAmf3VectorInt = 13,
    kAmf3VectorUint = 14,
    kAmf3VectorDouble = 15,
    kAmf3VectorObject = 16,
    kAmf3Dictionary = 17,
    kAmf3VectorFloat = 18,
    kAmf3VectorReserved = 19,
    kAmf3Float = 21,
};

// The largest U29.
constexpr uint32_t kAmf3MaxU29 = 0x1FFFFFFF;
// Integers written with the integer marker: the signed 29-bit range.
constexpr int64_t kAmf3MinInteger = -(int64_t(1) << 28);
constexpr int64_t kAmf3MaxInteger = (int64_t(1) << 28) - 1;

// Object header bits of an inline object with inline traits.
enum Amf3TraitsBits : uint32_t {
    kAmf3InlineObject = 1,
    kAmf3InlineTraits = 2,
    kAmf3Externalizable = 4,
    kAmf3Dynamic = 8,
};

}  // namespace tuvo
