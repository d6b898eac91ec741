// The server of the player requests that legacy content queues for loads
// into the player (variables into LoadVars and XML objects, movies and
// variables into clips and levels, the unloading of clips and levels) and
// for the calls of "asfunction:" links: the frame's request pass hands each
// to it, and it opens the URL load that fills the request's target, does
// the unload, or calls the link's function on its clip.
#pragma once

#include <cstdint>

namespace tuvo {

class CorePlayer;
class PlayerUrlRequest;

// Makes the player hand its requests into the player to the server (once
// is enough; the legacy natives call it before they queue a request).
void installLegacyRequestServer(CorePlayer* player);

// The longest URL a load into the player takes, in bytes, less one.
constexpr int32_t kMaxLoadUrlLength = 4095;

// A request's load into the player: a movie, variables or data into the
// level, clip or object it targets, or the unload an empty URL asks for.
// A URL of kMaxLoadUrlLength bytes or more loads and unloads nothing. True
// when the request was taken (and deleted); false for a request that is
// no load into the player.
bool loadIntoTarget(CorePlayer* player, PlayerUrlRequest* request);

// The loads of each kind: true when the request was taken (and deleted).
bool serveLegacyDataRequest(CorePlayer* player, PlayerUrlRequest* request);
bool serveLegacyUnloadRequest(CorePlayer* player, PlayerUrlRequest* request);

}  // namespace tuvo
