// Legacy natives as the tests call them: work run inside the player as
// legacy content (SWF 8) of a security context, and one native function
// (class and method numbers) called with a this value and arguments.
#pragma once

#include <cstdint>
#include <vector>

#include "player/core/CorePlayer.h"
#include "player/core/PlayerEntry.h"
#include "player/legacy/Raz1Object.h"
#include "player/legacy/TargetScope.h"
#include "player/security/SecurityContextTable.h"

namespace tuvo::testing {

template <class Work>
bool runAsLegacyContent(CorePlayer* player, SecurityContext* context, Work&& work) {
    return enterPlayer(player, [&] {
        SecurityContextScope scope(player, context);
        TargetScope version(player, nullptr, 8);
        work();
    });
}

inline Raz1Value callLegacyNative(CorePlayer* player, uint32_t classNumber, uint32_t method, Raz1Value self,
                                  std::vector<Raz1Value> argv, bool construct = false) {
    Raz1Value f;
    player->makeNativeFunction(classNumber, method, construct, &f);
    return player->callMethod(f.object(), self, int32_t(argv.size()), argv.data(),
                              construct ? CorePlayer::CallKind::Construct : CorePlayer::CallKind::Call);
}

}  // namespace tuvo::testing
