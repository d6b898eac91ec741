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

// Error ids the core raises itself.
enum VMErrorId : int32_t {
    kErrorOutOfMemory = 1000,
    kErrorStackOverflow = 1023,
    kErrorTypeCoercion = 1034,
    kErrorRangeIndex = 1125,
};

}  // namespace tuvo
