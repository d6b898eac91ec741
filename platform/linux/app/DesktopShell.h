// The desktop shell: the player in an SDL window on the system clock.
#pragma once

#include <cstdint>

namespace tuvo {

struct HeadlessOptions;

// Plays until the window is closed (or for runForMs when that is not
// negative); the process exit status (2 when no window can be opened).
int runDesktopShell(HeadlessOptions options, int64_t runForMs);

}  // namespace tuvo
