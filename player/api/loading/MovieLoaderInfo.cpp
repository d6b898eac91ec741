// The loaderInfo of display objects: the LoaderInfo of the movie whose
// timeline placed the object's node (or an ancestor's). A Loader's target
// answers with the Loader's contentLoaderInfo; a movie no Loader loaded (the
// main movie) gets one of its own, filled at once.
#include "player/api/loading/MovieLoaderInfo.h"

#include "player/api/display/DisplayObject.h"
#include "player/api/loading/LoaderInfoObject.h"
#include "player/api/loading/LoaderObject.h"
#include "player/core/CorePlayer.h"
#include "player/core/PlayerTopScope.h"
#include "player/core/PlayerVMCore.h"
#include "player/display/DisplayNode.h"
#include "player/moviemodel/SwfMovie.h"
#include "player/moviemodel/Timeline.h"
#include "vm/exec/MethodEnv.h"

namespace tuvo {

LoaderInfoObject* loaderInfoOfMovie(PlayerTopScope* scope, SwfMovie* movie) {
    if (!movie)
        return nullptr;
    CorePlayer* player = scope->playerCore()->player();
    if (LoaderInfoObject* known = findMovieLoaderInfo(player, movie))
        return known;
    LoaderInfoObject* info = LoaderInfoObject::make(scope);
    rememberMovieLoaderInfo(player, movie, info);
    DisplayNode* node = movie->node;
    info->attach(movie->getHandle(), nullptr, DisplayObject::ofNode(node), nullptr, LoaderInfoFill::Now);
    return info;
}

void announceRootMovieLoad(CorePlayer* player, SwfMovie* movie, RootLoadNotices& told) {
    PlayerVMCore* core = player->vmCore();
    DisplayNode* root = movie->node;
    if (told.complete || !core || !root || !root->scriptObject)
        return;
    if (!told.init) {
        told.init = true;
        if (LoaderInfoObject* info = findMovieLoaderInfo(player, movie))
            info->dispatchSimpleEvent(core->constantString(kPlayerStrInit), EventBubbles::No, EventCancelable::No);
    }
    // A movie still arriving completes in a later step.
    if (!movie->completed)
        return;
    told.complete = true;
    if (LoaderInfoObject* info = findMovieLoaderInfo(player, movie))
        info->dispatchSimpleEvent(core->constantString(kPlayerStrComplete), EventBubbles::No, EventCancelable::No);
}

ScriptValue native_DisplayObject_get_loaderInfo(MethodEnv* env, int32_t, ScriptValue* argv) {
    auto* self = static_cast<DisplayObject*>(valuePointer(argv[0]));
    for (DisplayNode* n = self->node(); n; n = n->parent) {
        Timeline* t = n->timeline;
        if (t && t->root) {
            LoaderInfoObject* info = loaderInfoOfMovie(static_cast<PlayerTopScope*>(env->toplevel()), t->root);
            return info ? objectToValue(info) : kNullObject;
        }
    }
    return kNullObject;
}

}  // namespace tuvo
