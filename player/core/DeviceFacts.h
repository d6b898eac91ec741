// What the platform tells of the device a player runs on: the answers of
// Capabilities (and of the legacy System.capabilities) that do not come
// from the player itself, and the language of the default user agent.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tuvo {

// The kinds of touch screen (Capabilities.touchscreenType).
enum TouchscreenKind : int32_t { kTouchscreenNone = 0, kTouchscreenFinger = 1, kTouchscreenStylus = 2 };

struct DeviceFacts {
    // The system as the manufacturer's text names it ("Linux").
    std::string platformName;
    // The system's name and version, a blank between.
    std::string os;
    // "x86", "x64", "ARM", "PowerPC", "SPARC", or the machine's own name.
    std::string cpuArchitecture;
    int32_t cpuAddressSize = 64;
    bool supports32BitProcesses = false;
    bool supports64BitProcesses = false;
    // The main screen in pixels, and its density.
    int32_t screenWidth = 0;
    int32_t screenHeight = 0;
    double screenDpi = 72;
    // The preferred languages, most preferred first, each a locale
    // identifier of language, script and region joined by "-"; never empty.
    std::vector<std::string> languages;
    int32_t touchscreenKind = kTouchscreenFinger;
};

// The language code of Capabilities.language for the first preferred
// language: "zh-TW" and "zh-CN" for the two Chinese scripts, one of the
// languages the player names, else "xu".
std::string capabilityLanguageCode(const std::string& firstLanguage);
// Whether a language (its code alone) is written in several scripts, so
// that its script is part of its language code.
bool isMultiScriptLanguage(const std::string& language);

}  // namespace tuvo
