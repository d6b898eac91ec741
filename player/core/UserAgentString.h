// The user agent a player's requests name by default.
#pragma once

#include <string>

namespace tuvo {

class CorePlayer;

// The runtime's default user agent text for a player: "Mozilla/5.0
// (PLATFORM; U; LANGUAGE) ... KorvaniTuvo/51.1", PLATFORM the system the
// player runs on.
std::string buildUserAgentString(CorePlayer* player);

}  // namespace tuvo
