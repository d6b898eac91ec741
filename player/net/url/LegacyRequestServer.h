// The server of the player requests that legacy content queues for loads
// into the player (variables into LoadVars and XML objects, movies and
// variables into clips and levels, the unloading of clips and levels) and
// for the calls of "asfunction:" links: the frame's request pass hands each
// to it, and it opens the URL load that fills the request's target, does
// the unload, or calls the link's function on its clip.
#pragma once

namespace tuvo {

class CorePlayer;
class PlayerUrlRequest;

// Makes the player hand its requests into the player to the server (once
// is enough; the legacy natives call it before they queue a request).
void installLegacyRequestServer(CorePlayer* player);

// The loads of each kind: true when the request was taken (and deleted).
bool serveLegacyDataRequest(CorePlayer* player, PlayerUrlRequest* request);
bool serveLegacyUnloadRequest(CorePlayer* player, PlayerUrlRequest* request);

}  // namespace tuvo
