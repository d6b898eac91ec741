#include "player/core/UserAgentString.h"

#include <cstdio>

#include "player/core/CorePlayer.h"
#include "player/core/DeviceFacts.h"

namespace tuvo {

// The first of the device's preferred languages (as Capabilities.languages
// lists them) names the user's language.
std::string buildUserAgentString(CorePlayer* player) {
    const DeviceFacts* facts = player ? &player->deviceFacts() : nullptr;
    const char* language = facts && !facts->languages.empty() ? facts->languages[0].c_str() : "en";
    char text[200];
    std::snprintf(text, sizeof text,
                  "Mozilla/5.0 (iOS; U; %s) AppleWebKit/533.19.4 (KHTML, like Gecko) KorvaniTuvo/51.1", language);
    return text;
}

}  // namespace tuvo
