#pragma once
// The classes that keep a library block's free class numbers taken: empty
// final classes of one package, one per free number (the player block's are
// written from its class table by cmake/PlayerLibrary.cmake). Each is a slot
// of the block's class table and nothing more: no source may name one, and
// no code is compiled for one (its constructor and class initializer stay
// byte code, which runs only if a program reaches such a class by name).

#include <string>

#include "tools/abc/AbcFile.h"

namespace tuvo::abc {

inline constexpr const char* kReservedClassPackage = "tuvo.reserved";

// Whether the package (a namespace's name, without an API-version mark) is
// the reserved classes' package.
inline bool isReservedClassPackage(const std::string& package) { return package == kReservedClassPackage; }

// Whether the instance is the class of a reserved number.
bool isReservedClass(const AbcFile& f, const InstanceInfo& instance);

}  // namespace tuvo::abc
