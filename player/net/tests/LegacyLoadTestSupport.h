// What the tests of legacy loads over loopback share: the text of a legacy
// value, a MovieClipLoader event handler that records what it hears, and
// the rounds of request serving, transfers and message delivery that bring
// a load to its end.
#pragma once

#include <string>
#include <vector>

#include "player/base/CStringHelpers.h"
#include "player/core/AsyncMessageQueue.h"
#include "player/core/CorePlayer.h"
#include "player/core/NetworkASyncObject.h"
#include "player/core/PlayerEntry.h"
#include "player/legacy/Raz1NativeTable.h"
#include "player/legacy/Raz1PlayerState.h"
#include "player/net/PlayerNetState.h"
#include "player/net/url/URLLoaderCore.h"
#include "player/security/PlayerSecurityState.h"

namespace tuvo::testing {

// Where recordLoaderEvent writes (the running test sets it).
inline std::vector<std::string>* heardLoaderEvents = nullptr;

// A value's text ("undefined" for undefined).
inline std::string legacyTextOf(CorePlayer* player, Raz1Value v) {
    if (v.isUndefined())
        return "undefined";
    OwnedCString text(player->raz1()->toCString(v));
    return text.get();
}

// A clip loader's event: its name (the handler's native data names it),
// whether the target is a clip, and the arguments after the target.
inline void recordLoaderEvent(Raz1NativeCall& call) {
    std::string line = reinterpret_cast<const char*>(call.methodNumber);
    line += call.argc > 0 && call.args[0].isClip() ? " clip" : " <no clip>";
    for (int32_t i = 1; i < call.argc; ++i)
        line += " " + legacyTextOf(call.player, call.args[i]);
    if (heardLoaderEvents)
        heardLoaderEvents->push_back(line);
}

// Serves the queued requests and the transfers until done() holds inside
// the player (at most 40 rounds); whether it did.
template <typename Done>
bool serveRequestsUntil(CorePlayer* player, Done done) {
    for (int round = 0; round < 40; ++round) {
        bool finished = false;
        enterPlayer(player, [&] {
            player->security().processUrlRequests();
            netStateOf(player).tick();
            announceStartedRequests(player, StartedRequests::Announce);
            finished = done();
        });
        if (finished)
            return true;
        networkRegistry().waitForWorkers(player, 20000);
        enterPlayer(player, [&] { player->asyncMessages().process(1000); });
    }
    return false;
}

}  // namespace tuvo::testing
