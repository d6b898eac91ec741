// The user agent a player's requests name by default.
#pragma once

#include <string>

namespace tuvo {

class CorePlayer;

// The runtime's default user agent text for a player.
std::string buildUserAgentString(CorePlayer* player);

}  // namespace tuvo
