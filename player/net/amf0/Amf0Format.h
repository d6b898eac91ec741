// The AMF0 byte format: a value is a marker byte and its payload; every
// integer is big-endian and strings are UTF-8 without terminator.
//
//   0 number      IEEE double, 8 bytes
//   1 boolean     1 byte (read: any non-zero byte is true)
//   2 string      u16 byte length, bytes
//   3 object      member list, ended by the object end
//   4 movie clip  u16 length, bytes (read as a string; never written)
//   5 null, 6 undefined: no payload
//   7 reference   u16 index into the message's table of complex values
//   8 ECMA array  u32 count, member list, object end
//   9 object end  follows an empty member name
//  10 strict array u32 count, then count values without names
//  11 date        double (ms since 1970 UTC), s16 zone offset in minutes
//  12 long string u32 byte length, bytes
//  13 unsupported no payload (read as undefined)
//  15 XML document u32 length, the XML text
//  16 typed object u16 class name, member list, object end
//  17 switch to AMF3: one AMF3 value follows
// A member list is a sequence of a u16-length name and a value, ended by
// an empty name and marker 9. Marker 14 and markers above 17 carry nothing
// this format knows: reading one yields undefined behind the marker byte.
//
// Every object, typed object and array (and, for script values, every date
// and XML document) takes the next index of the reference table, from 0,
// before its contents, so a value met again, a cycle included, is written
// as marker 7 and its index. An index is 16 bits: values past the 65536th
// are written in full each time.
#pragma once

#include <cstdint>

namespace tuvo {

enum Amf0Marker : uint8_t {
    kAmf0Number = 0,
    kAmf0Boolean = 1,
    kAmf0String = 2,
    kAmf0Object = 3,
    kAmf0MovieClip = 4,
    kAmf0Null = 5,
    kAmf0Undefined = 6,
    kAmf0Reference = 7,
    kAmf0EcmaArray = 8,
    kAmf0ObjectEnd = 9,
    kAmf0StrictArray = 10,
    kAmf0Date = 11,
    kAmf0LongString = 12,
    kAmf0Unsupported = 13,
    kAmf0RecordSet = 14,
    kAmf0XmlDocument = 15,
    kAmf0TypedObject = 16,
    kAmf0SwitchToAmf3 = 17,
};

// The deepest nesting of objects and arrays either direction handles: a
// deeper value fails its write (an error) or its read (the buffer's error
// flag), never the machine stack.
constexpr uint32_t kAmf0MaxDepth = 256;

// The zone field written with a date: (UTC time - local time) / 60000 of the
// date's own instant, daylight saving included, truncated, in 16 bits (UTC+1
// gives -60, 0xFFC4). Readers ignore it.
int16_t amf0TimeZoneField(double time);

// The largest reference index a u16 can hold.
constexpr uint32_t kAmf0MaxReference = 0xFFFF;

}  // namespace tuvo
