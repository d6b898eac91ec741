// The signed asset cache control of legacy content (native class 2401):
// only while the root movie's context belongs to the runtime's own realm,
// method 207 answers the bytes the cache directory takes on disk (each file
// in whole clusters) and method 206 trims the cache to its size limit.
// Any other caller or method gets undefined and changes nothing.
#include "player/core/CorePlayer.h"
#include "player/legacy/Raz1NativeTable.h"
#include "player/legacy/Raz1PlayerState.h"
#include "player/net/AssetCache.h"
#include "player/net/PlayerNetState.h"
#include "player/security/SecurityContext.h"

namespace tuvo {

namespace {

constexpr uintptr_t kTrimToLimit = 206;
constexpr uintptr_t kDiskUsage = 207;

}  // namespace

void raz1DispatchAssetCache(Raz1NativeCall& call) {
    if (call.methodNumber != kTrimToLimit && call.methodNumber != kDiskUsage)
        return;
    CorePlayer* player = call.player;
    SecurityContext* root = player->contentContexts().rootContext();
    if (!root || !root->hasPrivilegedRealm())
        return;
    AssetCache& cache = netStateOf(player).assetCache();
    if (call.methodNumber == kDiskUsage)
        call.result = player->raz1()->newNumber(double(cache.directoryDiskUsage()));
    else
        cache.enforceLimit();
}

}  // namespace tuvo
