// Loads of movies and variables into legacy clips and levels: what the
// legacy URL actions (loadMovie, loadMovieNum, loadVariables,
// loadVariablesNum, unloadMovie, unloadMovieNum) queue as player requests,
// what the frame's request pass does with them, and the movie load that a
// MovieClipLoader shares with them.
//
// A request names its target by windowName: a level ("_level"n) or a clip's
// target path, resolved from level 0 when it is served. A movie into a
// level becomes that level's new movie, shown at the level's depth once its
// first frame is there; a movie into a clip replaces the clip at once by the
// empty root of the new movie (the clip's place and name kept), which the
// first frame fills. Variables go to the clip's legacy object (a level that
// does not exist yet is made empty first), which then hears its data clip
// event. An empty URL unloads the target.
#pragma once

#include <cstdint>

#include "player/net/url/URLLoaderCore.h"

namespace tuvo {

class CorePlayer;
class DisplayNode;
class PlayerUrlRequest;
class Raz1Object;
class SecurityContext;
class SwfMovie;

// The root node of level n (the display list's child at depth n), or null.
DisplayNode* legacyLevelNode(CorePlayer* player, int32_t level);
// The clip a request's target names: a level directly, anything else as a
// target path from base (level 0 without one). Null when nothing is there.
DisplayNode* legacyTargetNode(CorePlayer* player, DisplayNode* base, const char* path);

// Loads url (resolved for the context) into movie (made by levelMovie or
// loadIntoClip); with a clipLoader its listeners hear the load events
// ("onLoadStart", "onLoadProgress", "onLoadComplete", "onLoadInit",
// "onLoadError"). With checkPolicyFile the server's policy file must first
// let the content read the movie.
// A post gives the body and headers the load sends (GET without one).
void startLegacyMovieLoad(CorePlayer* player, SwfMovie* movie, const char* url, SecurityContext* context,
                          Raz1Object* clipLoader, bool checkPolicyFile, const PlayerLoadBody* post = nullptr);

// How a URL action sends the calling clip's variables (its enumerable
// members, URL-encoded): not at all, after the URL's query (GET), or as
// the request's body (POST, of type application/x-www-form-urlencoded).
enum class LegacySendVariables : uint8_t { None, Get, Post };

// The legacy URL actions, as content
// running in the current context and version asks for them from the
// calling clip: a queued player request (the frame's request pass serves
// it). target is a target path ("_level"n for
// the *Num forms). False when nothing was queued (an "asfunction:" URL, a
// target that names nothing usable).
bool queueLegacyLoadMovie(CorePlayer* player, DisplayNode* caller, const char* url, const char* target,
                          LegacySendVariables send = LegacySendVariables::None);
bool queueLegacyLoadVariables(CorePlayer* player, DisplayNode* caller, const char* url, const char* target,
                              LegacySendVariables send = LegacySendVariables::None);
bool queueLegacyUnloadMovie(CorePlayer* player, DisplayNode* caller, const char* target);

// The request server's parts for these requests: true when the request was
// taken (and deleted).
bool serveLegacyMovieRequest(CorePlayer* player, PlayerUrlRequest* request);
bool serveLegacyClipVariablesRequest(CorePlayer* player, PlayerUrlRequest* request);

}  // namespace tuvo
