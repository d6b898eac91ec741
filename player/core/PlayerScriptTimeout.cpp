/*
 * Settles the script limit: every path that sets it ends in store(), where a positive configured
 * limit replaces the value passed in.
 */
#include "player/core/PlayerScriptTimeout.h"

#include "player/core/CoreGlobals.h"
#include "player/core/CorePlayer.h"
#include "player/core/CoreSettings.h"
#include "player/core/PlatformFactory.h"

namespace tuvo {

void PlayerScriptTimeout::store(int32_t ms) {
    const CoreSettings* settings = player_.settings();
    limitMs_ = settings && settings->scriptStuckTimeoutMs > 0 ? settings->scriptStuckTimeoutMs : ms;
}

int32_t PlayerScriptTimeout::limitMs() {
    if (limitMs_)
        return limitMs_;
    int32_t ms = player_.platform().defaultScriptTimeout();
    // The cap comes before store(), so a platform default of 90000 becomes 60000 while a
    // configured 90000 stays as it is.
    store(ms > kMaxMs ? kMaxMs : ms);
    return limitMs_;
}

void PlayerScriptTimeout::setLimit(int32_t ms) {
    store(ms > 0 ? (ms > kMaxMs ? kMaxMs : ms) : player_.platform().defaultScriptTimeout());
}

void PlayerScriptTimeout::setLimitUncapped(int32_t ms) {
    store(ms > 0 ? ms : player_.platform().defaultScriptTimeout());
}

}  // namespace tuvo
