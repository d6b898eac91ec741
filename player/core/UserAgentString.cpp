#include "player/core/UserAgentString.h"
#include "player/core/PlatformFactory.h"

#include <cstdio>

#include "player/core/CorePlayer.h"
#include "player/core/DeviceFacts.h"

namespace tuvo {

// The platform the player runs on (the device's system, "Linux") and the
// first of its preferred languages (as Capabilities.languages lists them)
// fill the two places of the runtime's user agent text; without a device,
// the text names no platform of its own.
std::string buildUserAgentString(CorePlayer* player) {
    const DeviceFacts* facts = player ? &player->platform().deviceFacts() : nullptr;
    const char* language = facts && !facts->languages.empty() ? facts->languages[0].c_str() : "en";
    const char* platform = facts && !facts->platformName.empty() ? facts->platformName.c_str() : "Linux";
    char text[256];
    std::snprintf(text, sizeof text,
                  "Mozilla/5.0 (%s; U; %s) AppleWebKit/533.19.4 (KHTML, like Gecko) KorvaniTuvo/51.1", platform,
                  language);
    return text;
}

}  // namespace tuvo
