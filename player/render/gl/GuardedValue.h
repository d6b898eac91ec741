// Sizes, formats and pixel pointers of surfaces are stored beside a copy
// XORed with the process cookie; every read compares the two, and a
// mismatch (the object was overwritten) stops the process at once instead of
// reading or writing through a bogus size or pointer.
#pragma once

#include <cstdint>
#include <type_traits>

#include "vm/lists/ListSupport.h"

namespace tuvo {

// Stops the process: a guarded value did not match its copy.
[[noreturn]] void fatalGuardFailure();

template <typename T>
class Guarded {
public:
    Guarded() { set(T{}); }
    explicit Guarded(T value) { set(value); }
    void set(T value) {
        value_ = value;
        check_ = toWord(value) ^ listCookie();
    }
    T get() const {
        if ((toWord(value_) ^ listCookie()) != check_)
            fatalGuardFailure();
        return value_;
    }

private:
    static uint64_t toWord(T value) {
        if constexpr (std::is_pointer_v<T>)
            return reinterpret_cast<uintptr_t>(value);
        else
            return static_cast<uint64_t>(value);
    }

    T value_;
    uint64_t check_;
};

}  // namespace tuvo
