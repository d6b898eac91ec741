// The VM's numbered error messages. The one list is ErrorMessages.def:
// the names below and the tables of ErrorMessages.cpp are made from it.
#pragma once

#include <cstdint>

namespace tuvo {

// Error ids by name (kErrorTypeCoercion = 1034, ...). Code raises by name;
// the raisers take an ErrorId, so a bare number does not compile. Tests
// check the numbers, which content and tools know.
enum VMErrorId : int32_t {
    kErrorNone = 0,
#define M(id, name, text) kError##name = id,
#define N(id, name) kError##name = id,
#include "vm/core/ErrorMessages.def"
#undef N
#undef M
};

namespace error_messages_detail {
enum Position : int32_t {
#define M(id, name, text) kPositionOf##name,
#define N(id, name)
#include "vm/core/ErrorMessages.def"
#undef N
#undef M
    kPositionCount
};
}  // namespace error_messages_detail

// An error id as the raisers take it: a name from a list of messages. A
// library with a message list of its own makes its enum the same way and
// marks it with `template <> inline constexpr bool kIsErrorIdList<E> = true;`.
template <typename E>
inline constexpr bool kIsErrorIdList = false;
template <>
inline constexpr bool kIsErrorIdList<VMErrorId> = true;

class ErrorId {
public:
    template <typename E>
        requires kIsErrorIdList<E>
    constexpr ErrorId(E id) : value_(int32_t(id)) {}
    constexpr int32_t value() const { return value_; }

private:
    int32_t value_;
};

constexpr int32_t kVMMessageCount = error_messages_detail::kPositionCount;
// {id, index of the text} sorted by id; the texts of language k start at
// k * kVMMessageCount (one language: English).
extern const int32_t kVMMessagePairs[kVMMessageCount][2];
extern const char* const kVMMessageTexts[kVMMessageCount];

// The address that ends the texts of 3806 and 3807 (a setting; empty by
// default).
void setRuntimeInfoAddress(const char* address);
const char* runtimeInfoAddress();

}  // namespace tuvo
