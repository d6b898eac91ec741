// What the core asks of the loaded movie whose code runs, answered by the
// movie's model above it (player/moviemodel declares the movie): the SWF
// version the movie follows, and the domain environment its Loader named
// for its definitions (null when it defines into its realm's own). The core
// holds movies only by pointer and never reads them itself.
#pragma once

#include "player/base/FloorHook.h"

namespace tuvo {

class ScriptDomainEnv;
class SwfMovie;

inline FloorHook<int(SwfMovie*)> movieSwfVersion;
inline FloorHook<ScriptDomainEnv*(SwfMovie*)> movieScriptDomain;

}  // namespace tuvo
