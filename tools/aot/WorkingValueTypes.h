#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "bytecode/OpcodeTable.h"
#include "tools/abc/AbcFile.h"
#include "tools/aot/BlockClasses.h"

namespace tuvo::aot {


// ---------------------------------------------------------------------------
// Typed working values.
//
// A forward pass over the body gives every register and operand-stack slot a
// type at every instruction. int, uint, Boolean and Number values (and the
// exact int64 sum or difference of two 32-bit integers) live in C++
// variables of those types: the register or stack slot k has one variable
// per representation (ri3, sd2, ...), and its value word stays in r[k] or
// s[k] (or in a variable ro3, so2 for the types of repOf's 'o'). Value words known to hold a Vector.<int>, Vector.<uint> or
// Vector.<Number> (or null) keep that knowledge for the element access.
// Where paths meet with different representations the meeting type is a
// wider one (I, U -> L -> D) or the value word, and each incoming edge
// converts. Instructions without a typed form get their operands as value
// words, exactly as before, and leave value words.

// Value-word types: V any value; N null; VI, VU, VD a Vector.<int>,
// Vector.<uint>, Vector.<Number> or null; VO an object vector (Vector.<*>
// or a Vector.<C> whose element class is not one of ClassVector0's; from a type application
// whose element class is not known it may be a Vector.<float>, so only
// routines that check the object's class use it) or null; A an Array (or
// an instance of a subclass) or null; CVec the Vector class, CI, CU, CD
// the classes int, uint, Number, and CVI, CVU, CVD the Vector types applied
// to them (which construct the three vectors), CVO a Vector type applied to
// any other class; CMath the Math class; G the
// object a findproperty of a script function's private name found (the
// global object that defines it). S a String or null (a value word).
// Class0 + c: an instance of the block's class c (its instance index) or a
// subclass, or null (tools/aot/BlockClasses.h says when a value surely is).
// ClassObject0 + c: the class object of the block's class c (the receiver
// of its static methods). ClassVector0 + c: a Vector.<C> of that class, or
// null: an object vector whose every element is an instance of c (or a
// subclass) or null, since the vector coerces what it stores and vector
// types are invariant (a Vector.<C> value is no other vector).
enum class Ty : uint16_t { Top, V, N, VI, VU, VD, CVec, CI, CU, CD, CVI, CVU, CVD, CMath, G, S, I, U, L, D, B, VO, A, CVO, Class0 = 256, ClassObject0 = 0x5600, ClassVector0 = 0xAB00 };
static_assert(int(Ty::ClassObject0) - int(Ty::Class0) == kFollowedClassLimit &&
              int(Ty::ClassVector0) - int(Ty::ClassObject0) == kFollowedClassLimit &&
              int(Ty::ClassVector0) + kFollowedClassLimit <= 0x10000);
inline Ty classTy(int c) { return Ty(uint16_t(int(Ty::Class0) + c)); }
inline bool isClassTy(Ty t) { return uint16_t(t) >= uint16_t(Ty::Class0) && uint16_t(t) < uint16_t(Ty::ClassObject0); }
inline int classOfTy(Ty t) { return int(uint16_t(t)) - int(Ty::Class0); }
inline Ty classObjectTy(int c) { return Ty(uint16_t(int(Ty::ClassObject0) + c)); }
inline bool isClassObjectTy(Ty t) {
    return uint16_t(t) >= uint16_t(Ty::ClassObject0) && uint16_t(t) < uint16_t(Ty::ClassVector0);
}
inline int classOfClassObjectTy(Ty t) { return int(uint16_t(t)) - int(Ty::ClassObject0); }
inline Ty classVectorTy(int c) { return Ty(uint16_t(int(Ty::ClassVector0) + c)); }
inline bool isClassVectorTy(Ty t) { return uint16_t(t) >= uint16_t(Ty::ClassVector0); }
inline int classOfClassVectorTy(Ty t) { return int(uint16_t(t)) - int(Ty::ClassVector0); }
// An object vector: VO, or a vector of a class of the block.
inline bool isObjectVector(Ty t) { return t == Ty::VO || isClassVectorTy(t); }
// Whether every word of the type is an object's or a null (instances of the
// block's classes, their class objects): a site tests such a receiver with
// one compare before its table's (aotObjectSiteHit).
inline bool holdsObjectWords(Ty t) { return isClassTy(t) || isClassObjectTy(t); }

// The representation letter of a type: 'i' int32, 'u' uint32, 'b' bool,
// 'l' int64, 'd' double, 'v' a value word in the register and stack arrays
// r[] and s[], 'o' a value word in a C++ variable of its own. Value words of
// the types typed code works on (vectors, Arrays, Strings, instances of the
// block's classes) are 'o': the arrays' addresses go to the late-bound
// routines (argument slices), so the compiler keeps every array element in
// memory and reads it again after each call; a variable whose address
// nothing takes stays in a machine register. The array word is written
// only where a routine reads it (spill). The collector scans the native
// stack and the saved registers conservatively, so either place keeps the
// object alive.
char repOf(Ty t);
// A number in a machine representation (not a value word).
inline bool isNative(Ty t) { return repOf(t) != 'v' && repOf(t) != 'o'; }
inline bool isIntegral(Ty t) { return t == Ty::I || t == Ty::U || t == Ty::B; }  // 32-bit integers
inline bool isExact(Ty t) { return isIntegral(t) || t == Ty::L; }                  // exact integers in int64
inline bool isNumeric(Ty t) { return isExact(t) || t == Ty::D; }
inline bool isVector(Ty t) { return t == Ty::VI || t == Ty::VU || t == Ty::VD; }
// A receiver whose elements compiled code reads in place (tools/aot/ElementAccess.h).
inline bool isIndexable(Ty t) { return isVector(t) || isObjectVector(t) || t == Ty::A; }

// The type both paths can hold where they meet.
Ty meet(Ty a, Ty b);
// The C++ type of a representation letter.
const char* repType(char rep);
Ty vectorTypeOf(const abc::AbcFile& f, uint32_t index);
// Whether the multiname is the type name Vector.<E> (the builtin Vector
// applied to one type), with E's multiname (0: any type).
bool vectorTypeName(const abc::AbcFile& f, uint32_t index, uint32_t& element);
Ty classValueOf(const abc::AbcFile& f, uint32_t index);
const abc::ScriptInfo* scopeScript(const abc::AbcFile& f, const abc::MethodBody& body,
                                   const std::vector<DecodedInstruction>& code);
// Whether a getlex of int, uint, Number, Math or Vector in the body surely
// finds the builtin class (classes: what the block's classes add; null:
// only script initializers and functions qualify).
bool builtinNamesSure(const abc::AbcFile& f, const abc::MethodBody& body,
                      const std::vector<DecodedInstruction>& code, const BlockClasses* classes);
// Whether the multiname's name is one of those builtin class names.
bool isSureBuiltinName(const abc::AbcFile& f, uint32_t multiname);
bool pushesWithOrActivation(const std::vector<DecodedInstruction>& code);
std::map<uint32_t, uint32_t> privateScriptFunctions(const abc::AbcFile& f);
bool isPublicIndexName(const abc::AbcFile& f, uint32_t index);
void registerUse(const DecodedInstruction& i, std::vector<uint32_t>& uses, std::vector<uint32_t>& defs);

}  // namespace tuvo::aot
