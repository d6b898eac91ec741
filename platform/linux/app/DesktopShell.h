// The desktop shell: the player in an SDL window on the system clock.
#pragma once

#include <cstdint>
#include <string>

namespace tuvo {

struct DriverOptions;

// Plays until the window is closed (or for runForMs when that is not
// negative); the process exit status (2 when no window can be opened).
// With a pngDir, each frame the window shows is written there as the frame
// file of the root frame it shows.
int runDesktopShell(DriverOptions options, int64_t runForMs, int32_t framesWanted, const std::string& pngDir);

}  // namespace tuvo
