// The VM's numbered error messages.
#pragma once

#include <cstdint>

namespace tuvo {

constexpr int32_t kVMMessageCount = 168;
// {id, index of the text} sorted by id; the texts of language k start at
// k * kVMMessageCount (one language: English).
extern const int32_t kVMMessagePairs[kVMMessageCount][2];
extern const char* const kVMMessageTexts[kVMMessageCount];

// The address that ends the texts of 3806 and 3807 (a setting; empty by
// default).
void setRuntimeInfoAddress(const char* address);
const char* runtimeInfoAddress();

// Error ids the core and the loader raise, by name: code raises by name, and
// tests check the numbers, which content and tools know.
enum VMErrorId : int32_t {
    kErrorOutOfMemory = 1000,
    kErrorAmbiguousBinding = 1008,
    kErrorClassNotFound = 1014,
    kErrorIllegalVoid = 1022,
    kErrorStackOverflow = 1023,
    kErrorStackUnderflow = 1024,
    kErrorMethodInfoExceedsCount = 1027,
    kErrorCpoolIndexRange = 1032,
    kErrorCpoolEntryWrongType = 1033,
    kErrorTypeCoercion = 1034,
    kErrorNotAbcFile = 1042,
    kErrorUnsupportedTraitsKind = 1045,
    kErrorMethodInfoOrder = 1046,
    kErrorNoEntryPoint = 1047,
    kErrorIllegalOverride = 1053,
    kErrorOnlyMethods = 1057,
    kErrorClassInfoOrder = 1059,
    kErrorClassInfoExceedsCount = 1060,
    kErrorAlreadyBound = 1071,
    kErrorNativeMethodInLoadedCode = 1079,
    kErrorIllegalNamespace = 1080,
    kErrorIllegalDefaultValue = 1102,
    kErrorCannotExtendFinal = 1103,
    kErrorCorruptAbc = 1107,
    kErrorCannotExtend = 1110,
    kErrorCannotImplement = 1111,
    kErrorDuplicateMethodBody = 1121,
    kErrorIllegalInterfaceMethodBody = 1122,
    kErrorRangeIndex = 1125,
};

}  // namespace tuvo
