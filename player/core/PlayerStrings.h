// The player's 576 constant strings (event types, enumeration values),
// interned once per player VM core and read by index
// (PlayerVMCore::constantString). The indices are fixed: natives name the
// strings by number.
#pragma once

#include <cstdint>

namespace tuvo {

constexpr uint32_t kPlayerStringCount = 576;
extern const char* const kPlayerStringTexts[kPlayerStringCount];

// Indices named in the core's own code.
enum PlayerStringIndex : uint32_t {
    kPlayerStrEmpty = 0,
    kPlayerStrActivate = 1,
    kPlayerStrEnterFrame = 22,
    kPlayerStrExitFrame = 23,
    kPlayerStrFrameConstructed = 27,
    kPlayerStrFrameLabel = 28,
    kPlayerStrUncaughtError = 34,
    kPlayerStrAuto = 98,
    kPlayerStrCpu = 99,
    kPlayerStrGpu = 100,
    kPlayerStrDirect = 101,
    kPlayerStrZarvel = 191,
    // The blend-mode names in blend-mode order: "opaque" (0) to "shader" (15).
    kPlayerStrFirstBlendMode = 246,
    kPlayerStrThrottle = 504,
    kPlayerStrPause = 505,
    kPlayerStrResume = 506,
};

}  // namespace tuvo
