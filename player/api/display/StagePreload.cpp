// Stage.preloadComplete: a movie whose first frames play a preloader hands
// the stage over to its main class. The preloading root leaves the stage
// (its object lives on for the scripts that hold it), the movie's timeline
// moves on a frame under a fresh root, the root's class binding goes, and
// the named class is made as the movie's document object.
#include "BuiltinClassNumbers.h"
#include "player/api/display/DisplayObject.h"
#include "player/api/display/TimelineObjects.h"
#include "player/core/PlayerTopScope.h"
#include "player/core/PlayerVMCore.h"
#include "player/display/DisplayNode.h"
#include "player/display/Placement.h"
#include "player/movie/FrameNavigation.h"
#include "player/movie/TimelineQueues.h"
#include "player/moviemodel/SwfMovie.h"
#include "player/moviemodel/Timeline.h"
#include "vm/core/String.h"
#include "vm/core/TextWriter.h"
#include "vm/exec/ClassClosure.h"
#include "vm/exec/MethodEnv.h"

namespace tuvo {

namespace {

constexpr int32_t kClassNotFoundMessage = 1014;

}  // namespace

// False, and nothing changed, when the stage has no child played by its
// own timeline. When the class is not found the preloader has already
// left and the timeline moved on: the ReferenceError reports a movie that
// can no longer be shown as it was.
ScriptValue native_Stage_preloadComplete(MethodEnv* env, int32_t, ScriptValue* argv) {
    auto* core = static_cast<PlayerVMCore*>(env->core());
    auto* scope = static_cast<PlayerTopScope*>(env->toplevel());
    DisplayNode* stage = static_cast<DisplayObject*>(valuePointer(argv[0]))->node();
    DisplayNode* child = stage ? static_cast<DisplayNode*>(stage->firstChild) : nullptr;
    auto* timeline = child ? static_cast<Timeline*>(child->timeline) : nullptr;
    SwfMovie* movie = timeline && timeline->node == child ? static_cast<SwfMovie*>(timeline->root) : nullptr;
    if (!movie)
        return kFalseValue;
    CorePlayer* player = core->player();
    CharacterDef* preloaderDef = child->def;
    removeObjectAtDepth(player, stage, 0, timeline);
    timeline->setDisplayNode(nullptr);
    // The frame after the preloader's, under a root node of its own.
    gotoFrame(*timeline, timeline->currentFrame + 1);
    movie->dropClassBinding(preloaderDef);

    String* name = isStringValue(argv[1]) ? stringOf(argv[1]) : nullptr;
    ScriptDomainEnv* domain = core->movieDomainEnv(movie, movie->securityContext());
    ScriptValue found = name && domain && scope->hasDefinition(domain, name) ? scope->resolveDefinition(domain, name)
                                                                             : kUndefinedValue;
    ClassClosure* cls = isObjectValue(found) ? asObject(found)->asClassClosure() : nullptr;
    if (!cls)
        core->raisePlayerError(scope->builtinClass(kClassReferenceError), kClassNotFoundMessage,
                               name ? name : core->newStringFromUTF8CString("null"));

    DisplayNode* root = timeline->node;
    if (root && !root->scriptObject && timeline == movie) {
        StringUtf8Copy qualified(name);
        movie->rootClassName = qualified.c_str();
        constructTimelineObject(core, root);
    }
    core->executeQueuedActions();
    if (root && !root->scriptObject && timeline == movie) {
        enqueueForConstruction(core, root);
        enqueueForFrameScript(core, root);
        core->executeQueuedActions();
    }
    return kTrueValue;
}

}  // namespace tuvo
