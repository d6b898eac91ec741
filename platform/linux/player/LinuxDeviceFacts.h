// The device as Linux describes it: the system and processor from uname,
// the preferred languages from the locale environment (LANGUAGE, then
// LC_ALL, LC_MESSAGES and LANG), the main screen from the screens the
// shell gives; and what the desktop shell adds while its window is up.
#pragma once

#include <string>
#include <vector>

#include "player/core/DeviceFacts.h"

namespace tuvo {

class DesktopWindow;
class PlatformScreens;

// The desktop's own answers (its display's screens, its touch screen, its
// window);
// the desktop shell installs them while its window is up (null: none, the
// headless shell's virtual screen and touches answer). Main thread only.
class GameControllers;

struct DesktopDevice {
    PlatformScreens* screens = nullptr;
    int32_t touchscreenKind = kTouchscreenNone;
    DesktopWindow* window = nullptr;
    GameControllers* gameControllers = nullptr;
};
void setDesktopDevice(const DesktopDevice* device);
const DesktopDevice* desktopDevice();

// The facts of this machine with the main screen of screens (and its
// density) and the touch screen kind.
DeviceFacts readLinuxDeviceFacts(PlatformScreens* screens, int32_t touchscreenKind);

// The uname machine's processor family, as Capabilities names it.
std::string cpuArchitectureOf(const std::string& machine);
// The preferred languages of a locale environment: LANGUAGE's list (when
// the locale is not "C" or "POSIX"), else the first of LC_ALL, LC_MESSAGES
// and LANG; each as language, script and region joined by "-", the script
// added for the languages written in several scripts ("zh_TW" is
// "zh-Hant-TW"). "en" when none is named.
std::vector<std::string> preferredLanguages(const char* language, const char* lcAll, const char* lcMessages,
                                            const char* lang);

}  // namespace tuvo
