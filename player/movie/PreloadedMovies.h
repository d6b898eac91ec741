// The movies the configuration's PreloadSwf names, loaded before a
// player's first root movie: each must be a local trusted file; it is read
// whole into a level of the player's own (never shown), where an import
// that names its URL finds it loaded. Problems go to the error report and
// the start-up goes on with the next path, then the root movie.
#pragma once

namespace tuvo {

class CorePlayer;

// Once per player (a later root load finds nothing left to preload).
void preloadSwfs(CorePlayer* player);

}  // namespace tuvo
