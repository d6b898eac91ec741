#include "player/render/gl/GuardedValue.h"

#include <cstdio>
#include <cstdlib>

namespace tuvo {

void fatalGuardFailure() {
    std::fputs("fatal: a guarded surface value was overwritten\n", stderr);
    std::fflush(stderr);
    std::abort();
}

}  // namespace tuvo
