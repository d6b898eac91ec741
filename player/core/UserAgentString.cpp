#include "player/core/UserAgentString.h"

#include <cstdio>

namespace tuvo {

namespace {
// The language the player speaks (its one message language).
constexpr const char* kPlayerLanguage = "en";
}  // namespace

std::string buildUserAgentString(CorePlayer*) {
    char text[160];
    std::snprintf(text, sizeof text,
                  "Mozilla/5.0 (iOS; U; %s) AppleWebKit/533.19.4 (KHTML, like Gecko) KorvaniTuvo/51.1",
                  kPlayerLanguage);
    return text;
}

}  // namespace tuvo
