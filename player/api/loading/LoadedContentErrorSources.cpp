// The chain of uncaught-error dispatchers over the loading classes: a
// content's LoaderInfo (made on first request for the main movie), the
// Loader that loaded it, and the uncaughtErrorEvents each of them made on
// first use by script.
#include "PlayerClassNumbers.h"
#include "player/api/display/DisplayObject.h"
#include "player/api/events/UncaughtErrors.h"
#include "player/api/loading/LoaderInfoObject.h"
#include "player/api/loading/LoaderObject.h"
#include "player/api/loading/MovieLoaderInfo.h"
#include "player/core/PlayerTopScope.h"
#include "player/display/DisplayNode.h"
#include "player/moviemodel/Timeline.h"

namespace tuvo {

namespace {

class LoadedContentErrorSources final : public UncaughtErrorSources {
public:
    EventDispatcherObject* loaderInfoOf(DisplayObject* root) override {
        DisplayNode* n = root ? root->node() : nullptr;
        Timeline* t = n ? static_cast<Timeline*>(n->timeline) : nullptr;
        auto* scope = static_cast<PlayerTopScope*>(root ? root->toplevel() : nullptr);
        if (!t || !t->root || !scope)
            return nullptr;
        return loaderInfoOfMovie(scope, t->root);
    }
    DisplayObject* loaderOf(EventDispatcherObject* loaderInfo) override {
        return loaderInfo ? static_cast<LoaderInfoObject*>(loaderInfo)->loader() : nullptr;
    }
    EventDispatcherObject* uncaughtErrorEventsOf(EventDispatcherObject* holder) override {
        if (!holder)
            return nullptr;
        if (instanceOfPlayerClass(holder, kPlayerLoaderInfo))
            return asDispatcher(static_cast<LoaderInfoObject*>(holder)->uncaughtErrorEvents_);
        if (instanceOfPlayerClass(holder, kPlayerLoader))
            return asDispatcher(static_cast<LoaderObject*>(holder)->uncaughtErrorEvents());
        return nullptr;
    }

private:
    static EventDispatcherObject* asDispatcher(ScriptObject* o) {
        return o && instanceOfPlayerClass(o, kPlayerEventDispatcher) ? static_cast<EventDispatcherObject*>(o) : nullptr;
    }
};

}  // namespace

UncaughtErrorSources* loadedContentErrorSources() {
    static LoadedContentErrorSources sources;
    return &sources;
}

}  // namespace tuvo
