// A fuzz target's checks of what the code under it promises besides memory
// safety: a broken promise aborts, which the fuzzer reports as a crash and
// keeps the input that broke it.
#pragma once

#include <cstdlib>

namespace tuvo::fuzz {

inline void check(bool ok) {
    if (!ok)
        std::abort();
}

}  // namespace tuvo::fuzz
