// The LoaderInfo of a movie: the contentLoaderInfo of the Loader whose
// target it is, else one made for it (main movies), kept per player.
#pragma once

#include <cstdint>

#include "vm/core/ScriptValue.h"

namespace tuvo {

class CorePlayer;
class LoaderInfoObject;
class MethodEnv;
class PlayerTopScope;
class SwfMovie;

LoaderInfoObject* loaderInfoOfMovie(PlayerTopScope* scope, SwfMovie* movie);
// The player's table of movies and their LoaderInfo objects (LoaderObject.cpp).
LoaderInfoObject* findMovieLoaderInfo(CorePlayer* player, SwfMovie* movie);
void rememberMovieLoaderInfo(CorePlayer* player, SwfMovie* movie, LoaderInfoObject* info);
void forgetMovieLoaderInfo(CorePlayer* player, SwfMovie* movie);

// What the LoaderInfo of a movie no Loader loaded (the root) has heard of
// its load; the root's playback keeps it from the first frame on.
struct RootLoadNotices {
    bool init = false;
    bool complete = false;
};
// Once per frame's queued work, after "exitFrame": "init" once the movie's
// document object exists, then "complete" once its load has ended well (in
// the same step when the movie had arrived whole). Each is sent once, to
// the LoaderInfo as it then is; without one nobody listens and the notice
// is spent all the same.
void announceRootMovieLoad(CorePlayer* player, SwfMovie* movie, RootLoadNotices& told);

ScriptValue native_DisplayObject_get_loaderInfo(MethodEnv* env, int32_t argc, ScriptValue* argv);

}  // namespace tuvo
