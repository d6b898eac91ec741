// The modes of string creation, apart from String so that headers which
// only pass them on (the core's intern and creation calls) need not include
// the string class.
#pragma once

namespace tuvo {

// Whether a new string copies its characters or points at characters that
// outlive it (literals, tables).
enum class StringStorage { Copied, Static };
// What a caller knows of a new string's 8-bit characters: all below 0x80,
// or not known.
enum class AsciiContent { Unknown, AllAscii };
// The width of a string's characters, used as a shift: n characters take
// n << width bytes.
enum CharWidth : int { kWidth8 = 0, kWidth16 = 1 };
// The width asked of a string made from outside characters: the narrower
// that holds them, 8 bits only (characters that need 16 give no string), or
// 16 bits whatever they are.
enum class WidthRequest { Narrowest, Require8Bit, Force16Bit };
// How a new dynamic string's count starts: at zero on the zero count table
// (a reap frees it unless it is stored or on the stack by then), or at one
// held for the single holder its maker stores it into and then releases
// (RefCountedObject::HeldOnce).
enum class FirstCount { Listed, HeldOnce };

}  // namespace tuvo
