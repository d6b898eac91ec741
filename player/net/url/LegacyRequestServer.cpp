#include "player/net/url/LegacyRequestServer.h"

#include "player/core/CorePlayer.h"
#include "player/net/url/LegacyMovieLoad.h"

namespace tuvo {

namespace {

bool serveLegacyRequest(CorePlayer* player, PlayerUrlRequest* request) {
    // Variables for a clip or level before those for an object.
    return serveLegacyClipVariablesRequest(player, request) || serveLegacyDataRequest(player, request) ||
           serveLegacyMovieRequest(player, request) || serveLegacyUnloadRequest(player, request);
}

}  // namespace

void installLegacyRequestServer(CorePlayer* player) { player->setUrlRequestServer(&serveLegacyRequest); }

}  // namespace tuvo
