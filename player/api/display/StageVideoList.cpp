// The Stage's side of its StageVideos: how many planes its display offers,
// and the natives the script half builds and drops its list with (the list
// itself is a field of the script half, so the collector sees it).
#include "player/api/display/DisplayObject.h"
#include "player/api/media/StageVideoObject.h"
#include "player/core/CorePlayer.h"
#include "player/core/PlayerVMCore.h"
#include "player/core/StageAccess.h"
#include "player/display/DisplayList.h"
#include "player/display/DisplayNode.h"
#include "player/moviemodel/SwfMovie.h"
#include "vm/exec/MethodEnv.h"

namespace tuvo {

namespace {

StageAccess* videoStageOf(ScriptValue self) {
    DisplayNode* n = isObjectValue(self) ? static_cast<DisplayObject*>(valuePointer(self))->node() : nullptr;
    DisplayList* list = n ? n->getDisplayList() : nullptr;
    return list && list->player ? list->player->mainStage() : nullptr;
}

StageVideoObject* videoOf(ScriptValue v) {
    return isObjectValue(v) ? static_cast<StageVideoObject*>(valuePointer(v)) : nullptr;
}

}  // namespace

ScriptValue native_Stage_stageVideoPlaneCount(MethodEnv*, int32_t, ScriptValue* argv) {
    StageAccess* stage = videoStageOf(argv[0]);
    return intToValue(stage ? stage->stageVideoPlaneCount() : 0);
}

ScriptValue native_Stage_stageVideoDriverName(MethodEnv* env, int32_t, ScriptValue* argv) {
    StageAccess* stage = videoStageOf(argv[0]);
    return stage ? stringToValue(env->core()->newStringFromUTF8CString(stage->stageVideoDriverName().c_str()))
                 : kNullObject;
}

// The version of the root movie (the availability's reason and driver are
// given to content that knows them).
ScriptValue native_Stage_rootSwfVersion(MethodEnv* env, int32_t, ScriptValue*) {
    CorePlayer* player = static_cast<PlayerVMCore*>(env->core())->player();
    SwfMovie* movie = player ? player->mainMovie() : nullptr;
    return intToValue(movie ? movie->swfVersion() : CorePlayer::kDefaultSwfVersion);
}

ScriptValue native_Stage_bindStageVideo(MethodEnv* env, int32_t, ScriptValue* argv) {
    StageAccess* stage = videoStageOf(argv[0]);
    if (StageVideoObject* v = videoOf(argv[1]); v && stage)
        v->joinStage(stage, env->core()->valueToInt32(argv[2]));
    return kUndefinedValue;
}

ScriptValue native_Stage_releaseStageVideo(MethodEnv*, int32_t, ScriptValue* argv) {
    if (StageVideoObject* v = videoOf(argv[1]))
        v->releaseFromStage();
    return kUndefinedValue;
}

}  // namespace tuvo
