// The real-time clock of the socket threads' deadlines (a connect, a
// handshake): steady milliseconds, never the player's virtual clock.
#pragma once

#include <chrono>
#include <cstdint>

namespace tuvo {

inline int64_t socketSteadyMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

}  // namespace tuvo
