// What a stream's test movie shows at each frame: the stream time its
// script traced that frame ("t MS", once a frame) and the stage's pixels.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/linux/player/PlayerDriver.h"

namespace tuvo {
namespace testing {

struct Shown {
    int64_t timeMs = -1;           // -1: no time traced this frame
    std::vector<uint32_t> pixels;  // ARGB, the top row first; empty when the stage is not width x height
};

// Runs one frame and reads what it showed.
inline Shown showNextFrame(PlayerDriver& driver, int32_t width, int32_t height) {
    driver.frames(1);
    Shown s;
    for (const std::string& line : driver.takeTrace())
        if (line.rfind("t ", 0) == 0)
            s.timeMs = std::stoll(line.substr(2));
    PixelFrame f = driver.captureStage();
    if (f.width == width && f.height == height)
        s.pixels.assign(f.pixels.begin(), f.pixels.end());
    return s;
}

}  // namespace testing
}  // namespace tuvo
