#include "player/net/url/LegacyRequestServer.h"

#include "player/core/CorePlayer.h"

namespace tuvo {

namespace {

bool serveLegacyRequest(CorePlayer* player, PlayerUrlRequest* request) {
    return serveLegacyDataRequest(player, request) || serveLegacyUnloadRequest(player, request);
}

}  // namespace

void installLegacyRequestServer(CorePlayer* player) { player->setUrlRequestServer(&serveLegacyRequest); }

}  // namespace tuvo
