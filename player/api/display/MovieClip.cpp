#include "player/api/display/MovieClipObject.h"

#include <cmath>
#include <cstring>
#include <string>

#include "BuiltinClassNumbers.h"
#include "PlayerClassNumbers.h"
#include "player/api/display/FrameLabelObject.h"
#include "player/base/ZarvelString.h"
#include "player/core/CorePlayer.h"
#include "player/core/PlayerTopScope.h"
#include "player/core/PlayerVMCore.h"
#include "player/display/DisplayList.h"
#include "player/display/DisplayNode.h"
#include "player/movie/FrameNavigation.h"
#include "player/movie/SceneTable.h"
#include "player/movie/TimelineQueues.h"
#include "player/movie/swf/SwfTags.h"
#include "player/moviemodel/SwfMovie.h"
#include "player/moviemodel/Timeline.h"
#include "vm/builtins/ArrayClass.h"
#include "vm/builtins/ArrayObject.h"
#include "vm/core/CatchFrame.h"
#include "vm/core/ScriptException.h"
#include "vm/core/String.h"
#include "vm/exec/CompiledBlock.h"
#include "vm/exec/DispatchTable.h"
#include "vm/exec/InstructionRoutines.h"
#include "vm/exec/MethodEnv.h"
#include "vm/exec/Toplevel.h"
#include "vm/exec/Traits.h"
#include "vm/gc/Telemetry.h"

namespace tuvo {

namespace {

constexpr int32_t kTooFewArgumentsMessage = 2001;
constexpr int32_t kSceneNotFoundMessage = 2108;
constexpr int32_t kLabelNotFoundMessage = 2109;

// Script work that a goto runs at once is not started again from inside
// itself: a frameConstructed listener that goes to a frame would otherwise
// recurse without end.
thread_local int32_t scriptWorkDepth = 0;

struct ScriptWorkScope {
    ScriptWorkScope() { ++scriptWorkDepth; }
    ~ScriptWorkScope() { --scriptWorkDepth; }
    ScriptWorkScope(const ScriptWorkScope&) = delete;
    ScriptWorkScope& operator=(const ScriptWorkScope&) = delete;
};

MovieClipObject* clipOf(ScriptValue* argv) { return static_cast<MovieClipObject*>(valuePointer(argv[0])); }

PlayerVMCore* playerCoreOf(MethodEnv* env) { return static_cast<PlayerVMCore*>(env->core()); }

[[noreturn]] void raiseWith(MethodEnv* env, uint32_t errorClass, int32_t id, String* a1 = nullptr,
                            String* a2 = nullptr) {
    playerCoreOf(env)->raisePlayerError(env->toplevel()->builtinClass(errorClass), id, a1, a2);
}

String* utf8(MethodEnv* env, const std::string& s) {
    return playerCoreOf(env)->internString(env->core()->newStringFromUTF8CString(s.c_str()));
}

String* utf8OrNull(MethodEnv* env, const char* s) {
    return s ? playerCoreOf(env)->internString(env->core()->newStringFromUTF8CString(s)) : nullptr;
}

ScriptValue stringOrNull(String* s) { return s ? stringToValue(s) : kNullString; }

// The scene the timeline's current frame lies in: the last scene starting
// at or before it; 0 without scene data.
int32_t currentSceneIndex(Timeline* t) {
    SceneTable* table = t->scenes;
    if (!table)
        return 0;
    int32_t index = 0;
    for (size_t i = 0; i < table->scenes.size(); ++i) {
        if (int64_t(table->scenes[i].frameOffset) <= t->currentFrame)
            index = int32_t(i);
    }
    return index;
}

int32_t sceneFirstFrame(Timeline* t, int32_t index) {
    SceneTable* table = t->scenes;
    return table && index >= 0 && size_t(index) < table->scenes.size() ? int32_t(table->scenes[index].frameOffset) : 0;
}

// Calls visit(frame, name) for every FrameLabel record of the timeline's
// own tags, the frame counted from 0 by the ShowFrame records before it.
// A header that cannot be read fails the content.
template <class Visit>
void forEachTagLabel(Timeline* t, Visit&& visit) {
    SwfReader r;
    r.initShared(t->reader.block, t->firstTagPosition, t->dataEnd);
    int32_t frame = 0;
    for (;;) {
        int code = r.readTagHeader(t->dataEnd);
        if (code == SwfReader::kBadHeader) {
            t->failContent();
            return;
        }
        if (code < 0 || code == kTagEnd)
            return;
        r.enterRecord();
        if (code == kTagShowFrame) {
            ++frame;
        } else if (code == kTagFrameLabel) {
            if (const char* name = r.readString())
                visit(frame, name);
        }
        r.leaveRecord();
        r.error = 0;
    }
}

// A label of the clip's timeline; sceneOffset is the first frame (from 0)
// of the label's scene.
ScriptValue newFrameLabel(PlayerTopScope* scope, MovieClipObject* clip, String* name, int32_t frame,
                          int32_t sceneOffset) {
    ScriptValue args[3] = {kUndefinedValue, stringToValue(name), intToValue(frame)};
    ScriptValue label = scope->playerClass(kPlayerFrameLabel)->construct(2, args);
    static_cast<FrameLabelObject*>(valuePointer(label))->bindClip(clip, sceneOffset);
    return label;
}

// The Scene of an index: with scene data its labels, numbered within the
// scene; without, only index 0 exists, named "", with the labels of the
// timeline's tags.
ScriptValue sceneAt(MethodEnv* env, MovieClipObject* clip, Timeline* t, int32_t index) {
    auto* scope = static_cast<PlayerTopScope*>(env->toplevel());
    ArrayObject* labels = ArrayClass::of(env->toplevel())->createArray(0);
    String* name;
    int32_t frames;
    if (SceneTable* table = t->scenes) {
        if (index < 0 || size_t(index) >= table->scenes.size())
            return kNullObject;
        const SceneTable::Scene& scene = table->scenes[index];
        for (const SceneTable::Label& label : table->labels) {
            if (label.frame >= scene.frameOffset && label.frame - scene.frameOffset < scene.frameCount)
                labels->push(newFrameLabel(scope, clip, utf8(env, label.name), int32_t(label.frame - scene.frameOffset + 1),
                                           int32_t(scene.frameOffset)));
        }
        name = utf8(env, scene.name);
        frames = int32_t(scene.frameCount);
    } else {
        if (index != 0)
            return kNullObject;
        forEachTagLabel(t, [&](int32_t frame, const char* label) {
            labels->push(newFrameLabel(scope, clip, utf8OrNull(env, label), frame + 1, 0));
        });
        name = playerString(env->core(), kPlayerStrEmpty);
        frames = t->frameCount;
    }
    ScriptValue args[4] = {kUndefinedValue, stringToValue(name), objectToValue(labels), intToValue(frames)};
    return scope->playerClass(kPlayerScene)->construct(3, args);
}

// A frame argument that is no number names a label; "3" counts as 3.
bool parseFrameNumber(MethodEnv* env, ScriptValue frame, double* number) {
    if (isIntegerValue(frame)) {
        *number = double(integerPayload(frame));
        return true;
    }
    String* text = env->core()->valueToString(frame);
    if (text->length() == 0)
        return false;
    double d = env->core()->valueToNumber(stringToValue(text));
    if (std::isnan(d))
        return false;
    *number = std::trunc(d);
    return true;
}

// The 0-based frame of the whole timeline that a goto names.
int32_t gotoTarget(MethodEnv* env, Timeline* t, ScriptValue frame, ScriptValue sceneName) {
    SceneTable* table = t->scenes;
    int32_t scene = currentSceneIndex(t);
    if (!isNullOrUndefined(sceneName)) {
        String* wanted = playerCoreOf(env)->internString(env->core()->valueToString(sceneName));
        if (!table)
            raiseWith(env, kClassArgumentError, kSceneNotFoundMessage, wanted);
        scene = -1;
        for (size_t i = 0; i < table->scenes.size() && scene < 0; ++i) {
            if (utf8(env, table->scenes[i].name) == wanted)
                scene = int32_t(i);
        }
        if (scene < 0)
            raiseWith(env, kClassArgumentError, kSceneNotFoundMessage, wanted);
    }
    int32_t base = sceneFirstFrame(t, scene);
    double number;
    if (parseFrameNumber(env, frame, &number)) {
        double target = base + number - 1;
        return target < -1 ? -1 : target > 0x7fffffff ? 0x7fffffff : int32_t(target);
    }
    String* label = playerCoreOf(env)->internString(env->core()->valueToString(frame));
    if (table) {
        const SceneTable::Scene& s = table->scenes[size_t(scene)];
        for (const SceneTable::Label& l : table->labels) {
            if (l.frame >= s.frameOffset && l.frame - s.frameOffset < s.frameCount && utf8(env, l.name) == label)
                return int32_t(l.frame);
        }
        raiseWith(env, kClassArgumentError, kLabelNotFoundMessage, label, utf8(env, s.name));
    }
    std::string text = ZarvelString::fromRazString(label).c_str();
    return t->findFrameWithLabel(text.c_str(), base, Timeline::LabelCase::Match);
}

}  // namespace

// ---------------------------------------------------------------------------
// MovieClipObject

void* MovieClipObject::create(void* classObject) {
    MovieClipObject* o = createWithNode<MovieClipObject>(classObject);
    o->setFlag(kMovieClip, true);
    return o;
}

bool MovieClipObject::gcTrace(GC* gc, size_t cursor) {
    gc->markValue(frameScripts_.word());
    return DisplayObject::gcTrace(gc, cursor);
}

Timeline* MovieClipObject::timeline() const {
    DisplayNode* n = node();
    Timeline* t = n ? static_cast<Timeline*>(n->timeline) : nullptr;
    return t && t->node == n ? t : nullptr;
}

bool MovieClipObject::hasFrameScriptAt(int32_t frame) {
    if (frame < 0 || !isObjectValue(frameScripts_.word()))
        return false;
    auto* table = static_cast<ArrayObject*>(valuePointer(frameScripts_.word()));
    return isObjectValue(table->get(uint32_t(frame)));
}

void MovieClipObject::runFrameScript(int32_t frame) {
    PlayerVMCore* core = playerCore();
    CorePlayer* player = core->player();
    TelemetrySpan span(".as.runframescripts", player ? player->telemetry().session() : nullptr);
    if (!hasFrameScriptAt(frame))
        return;
    auto* table = static_cast<ArrayObject*>(valuePointer(frameScripts_.word()));
    auto* fn = static_cast<ScriptObject*>(valuePointer(table->get(uint32_t(frame))));
    inFrameScript_ = true;
    {
        PlayerVMCore::ScriptRunScope run(core);
        CatchFrame caught(core);
        try {
            ScriptValue argv[1] = {objectToValue(this)};
            callFunctionWithJitter(fn, 0, argv);
        } catch (ScriptThrow& thrown) {
            caught.beginCatch(thrown);
            if (Timeline* t = timeline())
                tuvo::stop(*t);
            isPlaying_ = false;
            core->reportScriptError(caught.exception());
        }
    }
    inFrameScript_ = false;
}

void MovieClipObject::applyPendingGoto() {
    Timeline* t = timeline();
    if (pendingFrame_ == -1 || !t)
        return;
    tuvo::gotoFrame(*t, pendingFrame_);
    if (pendingPlay_) {
        tuvo::play(*t, Timeline::PlayFromEnd::Stay);
        isPlaying_ = true;
    }
    pendingFrame_ = -1;
    runScriptWorkOfNewFrame();
}

void MovieClipObject::gotoFrame(int32_t target, GotoPlay play) {
    Timeline* t = timeline();
    if (!t)
        return;
    if (inFrameScript_) {
        pendingFrame_ = target;
        pendingPlay_ = play == GotoPlay::Play;
        return;
    }
    tuvo::gotoFrame(*t, target);
    if (play == GotoPlay::Play) {
        tuvo::play(*t, Timeline::PlayFromEnd::Restart);
        isPlaying_ = true;
    }
    runScriptWorkOfNewFrame();
}

void MovieClipObject::play() {
    if (Timeline* t = timeline()) {
        tuvo::play(*t, Timeline::PlayFromEnd::Restart);
        isPlaying_ = true;
    }
}

void MovieClipObject::playFromSceneStart() {
    if (Timeline* t = timeline())
        gotoFrame(sceneFirstFrame(t, currentSceneIndex(t)), GotoPlay::Play);
}

void MovieClipObject::stop() {
    if (Timeline* t = timeline()) {
        tuvo::stop(*t);
        isPlaying_ = false;
    }
}

void MovieClipObject::runScriptWorkOfNewFrame() {
    Timeline* t = timeline();
    SwfMovie* movie = t ? static_cast<SwfMovie*>(t->root) : nullptr;
    if (!movie || movie->swfVersion() < 10 || scriptWorkDepth > 0)
        return;
    ScriptWorkScope scope;
    playerCore()->executeQueuedActions();
}

void MovieClipObject::setFrameScript(MethodEnv* env, int32_t frame, ScriptValue fn) {
    if (!isObjectValue(frameScripts_.word()))
        frameScripts_.set(this, objectToValue(ArrayClass::of(env->toplevel())->createArray(2)));
    // A negative frame never runs: nothing is kept for it.
    if (frame < 0)
        return;
    static_cast<ArrayObject*>(valuePointer(frameScripts_.word()))->set(uint32_t(frame), fn);
}

void* MovieClipClass::createClass(void* classTable) {
    auto* t = static_cast<DispatchTable*>(classTable);
    return ::new (ScriptObject::allocate(gcOf(t), t->traits())) MovieClipClass(t);
}

MovieClipClass::MovieClipClass(DispatchTable* vt) : ClassClosure(vt, &MovieClipObject::create) {
    createPrototype();
}

void nativeClass_MovieClipClass(NativeClassEntry& e) {
    e.createClass = reinterpret_cast<uintptr_t>(&MovieClipClass::createClass);
    e.classSize = e.classSlotOffset = uint16_t(sizeof(MovieClipClass));
    e.instanceSize = e.instanceSlotOffset = uint16_t(sizeof(MovieClipObject));
}

// ---------------------------------------------------------------------------
// natives

ScriptValue native_MovieClip_play(MethodEnv*, int32_t, ScriptValue* argv) {
    clipOf(argv)->play();
    return kUndefinedValue;
}

ScriptValue native_MovieClip_stop(MethodEnv*, int32_t, ScriptValue* argv) {
    clipOf(argv)->stop();
    return kUndefinedValue;
}

static ScriptValue stepFrame(ScriptValue* argv, int32_t delta) {
    MovieClipObject* clip = clipOf(argv);
    if (Timeline* t = clip->timeline())
        clip->gotoFrame(t->currentFrame + delta, GotoPlay::Stop);
    return kUndefinedValue;
}

ScriptValue native_MovieClip_nextFrame(MethodEnv*, int32_t, ScriptValue* argv) { return stepFrame(argv, 1); }

ScriptValue native_MovieClip_prevFrame(MethodEnv*, int32_t, ScriptValue* argv) { return stepFrame(argv, -1); }

static ScriptValue gotoNative(MethodEnv* env, ScriptValue* argv, GotoPlay play) {
    MovieClipObject* clip = clipOf(argv);
    if (Timeline* t = clip->timeline())
        clip->gotoFrame(gotoTarget(env, t, argv[1], argv[2]), play);
    return kUndefinedValue;
}

ScriptValue native_MovieClip_gotoAndPlay(MethodEnv* env, int32_t, ScriptValue* argv) {
    return gotoNative(env, argv, GotoPlay::Play);
}

ScriptValue native_MovieClip_gotoAndStop(MethodEnv* env, int32_t, ScriptValue* argv) {
    return gotoNative(env, argv, GotoPlay::Stop);
}

// The first frame of the next (or previous) scene, staying in the last
// (or first); frame 0 without scene data. The clip plays on from there.
static ScriptValue stepScene(ScriptValue* argv, int32_t delta) {
    MovieClipObject* clip = clipOf(argv);
    Timeline* t = clip->timeline();
    if (!t)
        return kUndefinedValue;
    int32_t target = 0;
    if (SceneTable* table = t->scenes) {
        int32_t last = int32_t(table->scenes.size()) - 1;
        int32_t scene = currentSceneIndex(t) + delta;
        target = sceneFirstFrame(t, scene < 0 ? 0 : scene > last ? last : scene);
    }
    clip->gotoFrame(target, GotoPlay::Play);
    return kUndefinedValue;
}

ScriptValue native_MovieClip_nextScene(MethodEnv*, int32_t, ScriptValue* argv) { return stepScene(argv, 1); }

ScriptValue native_MovieClip_prevScene(MethodEnv*, int32_t, ScriptValue* argv) { return stepScene(argv, -1); }

ScriptValue native_MovieClip_get_currentFrame(MethodEnv*, int32_t, ScriptValue* argv) {
    Timeline* t = clipOf(argv)->timeline();
    return intToValue(t ? t->currentFrame + 1 - sceneFirstFrame(t, currentSceneIndex(t)) : 0);
}

ScriptValue native_MovieClip_get_totalFrames(MethodEnv*, int32_t, ScriptValue* argv) {
    Timeline* t = clipOf(argv)->timeline();
    return intToValue(t ? t->frameCount : 0);
}

// A movie's main timeline counts the frames that arrived; a clip's own
// timeline is whole once its definition is.
ScriptValue native_MovieClip_get_framesLoaded(MethodEnv*, int32_t, ScriptValue* argv) {
    Timeline* t = clipOf(argv)->timeline();
    if (!t)
        return intToValue(0);
    SwfMovie* movie = t->root;
    if (movie && static_cast<Timeline*>(movie) == t) {
        int64_t loaded = int64_t(movie->framesLoaded) + 1;
        return intToValue(int32_t(loaded < t->frameCount ? loaded : t->frameCount));
    }
    return intToValue(t->frameCount);
}

ScriptValue native_MovieClip_get_currentScene(MethodEnv* env, int32_t, ScriptValue* argv) {
    Timeline* t = clipOf(argv)->timeline();
    return t ? sceneAt(env, clipOf(argv), t, currentSceneIndex(t)) : kNullObject;
}

ScriptValue native_MovieClip_get_scenes(MethodEnv* env, int32_t, ScriptValue* argv) {
    Timeline* t = clipOf(argv)->timeline();
    if (!t)
        return kNullObject;
    ArrayObject* scenes = ArrayClass::of(env->toplevel())->createArray(0);
    int32_t count = t->scenes ? int32_t(static_cast<SceneTable*>(t->scenes)->scenes.size()) : 1;
    for (int32_t i = 0; i < count; ++i)
        scenes->push(sceneAt(env, clipOf(argv), t, i));
    return objectToValue(scenes);
}

ScriptValue native_MovieClip_get_currentLabel(MethodEnv* env, int32_t, ScriptValue* argv) {
    Timeline* t = clipOf(argv)->timeline();
    if (!t)
        return kNullString;
    if (SceneTable* table = t->scenes) {
        const SceneTable::Label* found = nullptr;
        for (const SceneTable::Label& l : table->labels) {
            if (int64_t(l.frame) <= t->currentFrame)
                found = &l;
        }
        return found ? stringToValue(utf8(env, found->name)) : kNullString;
    }
    return stringOrNull(utf8OrNull(env, t->frameLabel));
}

ScriptValue native_MovieClip_get_currentFrameLabel(MethodEnv* env, int32_t, ScriptValue* argv) {
    Timeline* t = clipOf(argv)->timeline();
    return t ? stringOrNull(utf8OrNull(env, t->frameLabelAt(t->currentFrame))) : kNullString;
}

ScriptValue native_MovieClip_get_isPlaying(MethodEnv*, int32_t, ScriptValue* argv) {
    MovieClipObject* clip = clipOf(argv);
    Timeline* t = clip->timeline();
    // Whatever stopped the timeline (a goto that stops, the end of a clip
    // that does not loop, an error in a frame script) ends playing.
    return boolToValue(t && t->frameCount > 1 && clip->playing() && t->isPlaying());
}

ScriptValue native_MovieClip_get_enabled(MethodEnv*, int32_t, ScriptValue* argv) {
    return boolToValue(!clipOf(argv)->hasFlag(DisplayObject::kDisabled));
}

ScriptValue native_MovieClip_set_enabled(MethodEnv*, int32_t, ScriptValue* argv) {
    clipOf(argv)->setFlag(DisplayObject::kDisabled, !booleanOf(argv[1]));
    clipOf(argv)->setScriptBool(DisplayObject::ScriptBool::Enabled, booleanOf(argv[1]));
    return kUndefinedValue;
}

ScriptValue native_MovieClip_get_trackAsMenu(MethodEnv*, int32_t, ScriptValue* argv) {
    return boolToValue(clipOf(argv)->hasFlag(DisplayObject::kTrackAsMenu));
}

ScriptValue native_MovieClip_set_trackAsMenu(MethodEnv*, int32_t, ScriptValue* argv) {
    MovieClipObject* clip = clipOf(argv);
    clip->setFlag(DisplayObject::kTrackAsMenuSet, true);
    clip->setFlag(DisplayObject::kTrackAsMenu, booleanOf(argv[1]));
    clip->setScriptBool(DisplayObject::ScriptBool::TrackAsMenu, booleanOf(argv[1]));
    return kUndefinedValue;
}

// Pairs of (frame index from 0, function); a value that is no function
// leaves its frame without a script. A script for the frame the clip shows
// runs in this frame's script work.
ScriptValue native_MovieClip_addFrameScript(MethodEnv* env, int32_t argc, ScriptValue* argv) {
    if (argc < 2 || argc % 2 != 0) {
        PlayerVMCore* core = playerCoreOf(env);
        raiseWith(env, kClassArgumentError, kTooFewArgumentsMessage, core->intToString(argc),
                  core->intToString(argc + 1));
    }
    MovieClipObject* clip = clipOf(argv);
    for (int32_t i = 1; i + 1 <= argc; i += 2)
        clip->setFrameScript(env, env->core()->valueToInt32(argv[i]), argv[i + 1]);
    if (DisplayNode* n = clip->node(); n && clip->hasFrameScriptForCurrentFrame())
        enqueueForFrameScript(clip->playerCore(), n);
    return kUndefinedValue;
}

}  // namespace tuvo
