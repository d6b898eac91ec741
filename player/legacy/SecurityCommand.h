// The commands of the Security class that feed the cross-domain rules:
// allowDomain, allowInsecureDomain and loadPolicyFile, with their arguments
// as legacy values.
#pragma once

#include <cstdint>

#include "player/base/ZarvelString.h"
#include "player/legacy/Raz1Value.h"

namespace tuvo {

class CorePlayer;

enum class SecurityCommandType { AllowDomain = 0, AllowInsecureDomain = 1, LoadPolicyFile = 2 };

struct SecurityCommand {
    CorePlayer* player;
    int32_t argc;
    Raz1Value* args;
    Raz1Value result;  // true when something was admitted or handed on
    SecurityCommandType type;
};

// Runs the command for the player's calling context.
void runSecurityCommand(SecurityCommand& command);

// A domain or URL as content gives it to allowDomain or loadPolicyFile, as a
// URL: a bare host becomes "http://" + host + "/".
ZarvelString normalizePolicyDomain(const char* text);

}  // namespace tuvo
