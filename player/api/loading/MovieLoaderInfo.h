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

ScriptValue native_DisplayObject_get_loaderInfo(MethodEnv* env, int32_t argc, ScriptValue* argv);

}  // namespace tuvo
