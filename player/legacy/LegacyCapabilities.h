// The values of System.capabilities (legacy) and Capabilities (script):
// the player's fixed answers, its configuration and the device's facts.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tuvo {

class CorePlayer;
class Raz1Object;

// The player's version text: System.capabilities.version and the legacy
// variable "$version" of the main movie.
inline constexpr const char kPlayerVersionText[] = "DAD 51,1,3,1";

struct CapabilityValues {
    // Fixed answers of this player.
    std::string version = kPlayerVersionText;
    std::string playerType = "Desktop";
    std::string maxLevelIDC = "5.1";
    std::string screenColor = "color";
    double pixelAspectRatio = 1;
    bool hasAudio = true;
    bool hasStreamingAudio = true;
    bool hasStreamingVideo = true;
    bool hasEmbeddedVideo = true;
    bool hasMP3 = true;
    bool hasAudioEncoder = true;
    bool hasVideoEncoder = true;
    bool hasAccessibility = false;
    bool hasPrinting = false;
    bool hasScreenPlayback = false;
    bool hasScreenBroadcast = false;
    bool isEmbeddedInLantor = false;
    bool hasIME = false;
    bool hasTLS = true;
    bool windowlessDisable = true;
    // The player's switches and configuration.
    bool isDebugger = false;
    bool avHardwareDisable = false;
    bool localFileReadDisable = false;
    // The device.
    std::string manufacturer;
    std::string os;
    std::string cpuArchitecture;
    int32_t cpuAddressSize = 64;
    bool supports32BitProcesses = false;
    bool supports64BitProcesses = false;
    int32_t screenResolutionX = 0;
    int32_t screenResolutionY = 0;
    double screenDPI = 72;
    std::string language;
    std::vector<std::string> languages;
};

// The values for a player (its device, configuration and root movie).
CapabilityValues capabilityValuesOf(CorePlayer* player);
// The capability query string legacy content sends to servers
// (System.capabilities.serverString).
std::string buildServerString(const CapabilityValues& values);
// Sets System.capabilities' members on a legacy object.
void fillLegacyCapabilities(CorePlayer* player, Raz1Object* object, const CapabilityValues& values);

}  // namespace tuvo
