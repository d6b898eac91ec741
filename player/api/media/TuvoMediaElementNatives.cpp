// The natives of tuvo.media's elements (MediaElement, FileSource,
// AudioOutput, VideoOutput) and of Pipeline's ticking; the script half is
// MediaPipeline.as.
#include <sys/stat.h>

#include <string>

#include "BuiltinClassNumbers.h"
#include "player/api/media/MediaFilePlayback.h"
#include "player/api/media/MediaPipelineTicker.h"
#include "player/api/media/TuvoMediaElementObject.h"
#include "player/core/CorePlayer.h"
#include "player/core/PlayerVMCore.h"
#include "vm/builtins/ArrayClass.h"
#include "vm/core/TextWriter.h"
#include "vm/exec/ClassClosure.h"
#include "vm/exec/CompiledBlock.h"
#include "vm/exec/DispatchTable.h"
#include "vm/exec/MethodEnv.h"
#include "vm/exec/Toplevel.h"

namespace tuvo {

namespace {

// The receiver is cast without a check, so this is only for natives declared on the element
// classes.
TuvoMediaElementObject* elementOf(ScriptValue* argv) { return static_cast<TuvoMediaElementObject*>(valuePointer(argv[0])); }

// Needs no null test, since the element's constructor makes the worker and the element keeps it
// for life.
MediaElementWorker& workerOf(ScriptValue* argv) { return elementOf(argv)->worker(); }

// Negative numbers wrap around: -1 becomes 4294967295.
uint32_t uintArgument(MethodEnv* env, ScriptValue v) { return uint32_t(env->core()->valueToInt32(v)); }

// A string argument as UTF-8 (`has` false for null).
std::string textArgument(MethodEnv* env, ScriptValue v, bool* has = nullptr) {
    // Not only null counts as absent: a number such as 5 gives an empty string with has false, not
    // the text "5".
    bool present = isStringValue(v);
    if (has)
        *has = present;
    if (!present)
        return std::string();
    // The result is built from a C string, so text after an embedded NUL character is lost.
    StringUtf8Copy copy(env->core()->valueToString(v));
    return copy.c_str();
}

ScriptValue stringOf(MethodEnv* env, const std::string& text) {
    return stringToValue(env->core()->newStringFromUTF8CString(text.c_str()));
}

// A FileSource's worker: the file decides its state; once its "raw/url"
// output has a consumer, the path goes out as a buffer.
void fileSourceBody(MediaElementWorker& w, uint32_t bits) {
    struct stat info;
    // Checked again on each run of the body, so a file that appears or vanishes is noticed the
    // next time the worker wakes. Without a source path, stat is not called at all.
    bool exists = w.hasSourcePath() && ::stat(w.sourcePath().c_str(), &info) == 0;
    // State 1 means the file was found and 0 that it was not. Only a change of inputs updates it,
    // so a run for another reason leaves the state alone.
    if (bits & MediaElementWorker::kInputsChanged)
        w.changeLockedState(exists ? 1 : 0);
    // All three conditions must hold in the same run. If a consumer connects while the file is
    // missing, nothing is sent, and a later run needs the outputs bit again to send the path.
    if ((bits & MediaElementWorker::kOutputsChanged) && w.hasUrlConsumer() && exists)
        w.produce({"raw/url", w.sourcePath()});
    // Independent of the bits: the event is raised on every run for as long as input is queued.
    if (w.queuedInput() > 0)
        w.raiseLockedEvents(MediaElementWorker::kInputArrived);
}

// The comma expression registers the body during static initialisation and yields true; the
// constant exists only to make that call happen.
const bool gFileSourceBodyRegistered = (MediaElementWorker::registerBody("FileSource", fileSourceBody), true);

}  // namespace

void* TuvoMediaElementObject::create(void* classObject) {
    auto* c = static_cast<ClassClosure*>(classObject);
    DispatchTable* it = c->instanceTable();
    return ::new (ScriptObject::allocate(gcOf(c), it->traits())) TuvoMediaElementObject(it, c->prototype());
}

// The worker is made with the element, while the playback waits for playback() to be called, so an
// element that plays nothing never gets one.
TuvoMediaElementObject::TuvoMediaElementObject(DispatchTable* vt, ScriptObject* proto)
    : EventDispatcherObject(vt, proto), worker_(std::make_unique<MediaElementWorker>()) {}

TuvoMediaElementObject::~TuvoMediaElementObject() {
    // The worker goes first: it may still report into itself, never here.
    worker_->stop();
    // The playback was given a raw pointer to the worker, so it is destroyed here by hand while
    // the worker still exists, whatever the order of the members.
    playback_.reset();
}

// Made on first use and kept, so later calls share one playback. The core must have a player by
// then; the AudioOutput constructor checks this before its first call.
MediaFilePlayback& TuvoMediaElementObject::playback() {
    if (!playback_)
        playback_ = std::make_unique<MediaFilePlayback>(playerCore()->player(), worker_.get());
    return *playback_;
}

void TuvoMediaElementObject::stopPlayback() {
    // Stopping does not create a playback just to stop it, and an existing one is kept, so
    // playback() returns the same object afterwards.
    if (playback_)
        playback_->stop();
}

void* TuvoMediaElementClass::createClass(void* classTable) {
    auto* t = static_cast<DispatchTable*>(classTable);
    return ::new (ScriptObject::allocate(gcOf(t), t->traits())) TuvoMediaElementClass(t);
}

TuvoMediaElementClass::TuvoMediaElementClass(DispatchTable* vt) : ClassClosure(vt, &TuvoMediaElementObject::create) {
    createPrototype();
}

// Both slot offsets come straight after the C++ parts, so they move along with any field added to
// these two classes.
void nativeClass_TuvoMediaElementClass(NativeClassEntry& e) {
    e.createClass = reinterpret_cast<uintptr_t>(&TuvoMediaElementClass::createClass);
    e.classSize = e.classSlotOffset = uint16_t(sizeof(TuvoMediaElementClass));
    e.instanceSize = e.instanceSlotOffset = uint16_t(sizeof(TuvoMediaElementObject));
}

// ---- MediaElement ----

ScriptValue native_MediaElement_get_state(MethodEnv*, int32_t, ScriptValue* argv) {
    return uintToValue(workerOf(argv).state());
}

ScriptValue native_MediaElement_set_state(MethodEnv* env, int32_t, ScriptValue* argv) {
    workerOf(argv).setState(uintArgument(env, argv[1]));
    return kUndefinedValue;
}

ScriptValue native_MediaElement_takePlatformBits(MethodEnv*, int32_t, ScriptValue* argv) {
    return uintToValue(workerOf(argv).takePlatformBits());
}

ScriptValue native_MediaElement_startWorker(MethodEnv* env, int32_t, ScriptValue* argv) {
    // A null name reaches start() as an empty string, because the presence flag is not asked for
    // here.
    workerOf(argv).start(textArgument(env, argv[1]));
    return kUndefinedValue;
}

ScriptValue native_MediaElement_stopWorker(MethodEnv*, int32_t, ScriptValue* argv) {
    workerOf(argv).stop();
    return kUndefinedValue;
}

ScriptValue native_MediaElement_noteWorker(MethodEnv* env, int32_t, ScriptValue* argv) {
    // The flags are compared with the true value itself, so a truthy value that is not a boolean,
    // such as 1, counts as false.
    workerOf(argv).noteConnections(uintArgument(env, argv[1]), argv[2] == kTrueValue, argv[3] == kTrueValue);
    return kUndefinedValue;
}

ScriptValue native_MediaElement_noteQueued(MethodEnv* env, int32_t, ScriptValue* argv) {
    workerOf(argv).noteQueued(uintArgument(env, argv[1]), argv[2] == kTrueValue);
    return kUndefinedValue;
}

ScriptValue native_MediaElement_takeEventBits(MethodEnv*, int32_t, ScriptValue* argv) {
    return uintToValue(workerOf(argv).takeEventBits());
}

ScriptValue native_MediaElement_reportedState(MethodEnv*, int32_t, ScriptValue* argv) {
    return uintToValue(workerOf(argv).reportedState());
}

// Format and text of each buffer the worker made, one after the other.
ScriptValue native_MediaElement_takeProduced(MethodEnv* env, int32_t, ScriptValue* argv) {
    std::vector<MediaElementWorker::Produced> made = workerOf(argv).takeProduced();
    // Two entries per buffer: three buffers give a list of six, with formats at 0, 2 and 4 and
    // their texts at 1, 3 and 5. The script has to read it in steps of two.
    ArrayObject* list = ArrayClass::of(env->toplevel())->createArray(uint32_t(made.size() * 2));
    uint32_t at = 0;
    for (const MediaElementWorker::Produced& p : made) {
        list->set(at++, stringOf(env, p.format));
        list->set(at++, stringOf(env, p.text));
    }
    return list->toValue();
}

// ---- FileSource ----

ScriptValue native_FileSource_setSourcePath(MethodEnv* env, int32_t, ScriptValue* argv) {
    bool has = false;
    // The flag travels with the path, so the worker can tell no path at all from one that is an
    // empty string.
    std::string path = textArgument(env, argv[1], &has);
    workerOf(argv).setSourcePath(has, std::move(path));
    return kUndefinedValue;
}

// An Error with the platform's text and id 5000.
[[noreturn]] static void throwPlatformFailure(MethodEnv* env, const char* text) {
    ClassClosure* c = env->toplevel()->builtinClass(kClassError);
    // Slot 0 is the receiver and is not counted, hence the 2 in construct() for three entries.
    ScriptValue args[3] = {c->toValue(), stringToValue(env->core()->newStringLatin1(text)), intToValue(5000)};
    env->core()->throwValue(c->construct(2, args));
}

// ---- AudioOutput ----

// The platform's audio output is made with the element: the player's mixer
// plays what reaches it (the descriptor names no route here).
ScriptValue native_AudioOutput_audioOutputCtor(MethodEnv* env, int32_t, ScriptValue* argv) {
    TuvoMediaElementObject* e = elementOf(argv);
    // Must come before playback(), which hands the player on without testing it. The error
    // surfaces while the element is being constructed.
    if (!e->playerCore()->player())
        throwPlatformFailure(env, "Failure in platform initialization for an Tuvo audio output");
    e->playback();
    return kUndefinedValue;
}

ScriptValue native_AudioOutput_get_volume(MethodEnv*, int32_t, ScriptValue* argv) {
    return intToValue(elementOf(argv)->volume());
}

ScriptValue native_AudioOutput_setVolume(MethodEnv* env, int32_t, ScriptValue* argv) {
    elementOf(argv)->setVolume(env->core()->valueToInt32(argv[1]));
    return kUndefinedValue;
}

ScriptValue native_AudioOutput_offer(MethodEnv* env, int32_t, ScriptValue* argv) {
    TuvoMediaElementObject* e = elementOf(argv);
    // The result tells the script whether the playback accepted this buffer. The format and text
    // correspond to a pair from takeProduced.
    bool taken = e->playback().take(textArgument(env, argv[1]), textArgument(env, argv[2]));
    return taken ? kTrueValue : kFalseValue;
}

ScriptValue native_AudioOutput_stopPlaying(MethodEnv*, int32_t, ScriptValue* argv) {
    elementOf(argv)->stopPlayback();
    return kUndefinedValue;
}

// ---- VideoOutput ----

// This platform has no video output.
ScriptValue native_VideoOutput_initVideo(MethodEnv* env, int32_t, ScriptValue*) {
    // Ends in a throw each time, which is why no value is returned here.
    throwPlatformFailure(env, "Failure in platform initialization for an Tuvo video output");
}

// ---- Pipeline ----

ScriptValue native_Pipeline_startTicking(MethodEnv* env, int32_t, ScriptValue* argv) {
    CorePlayer* player = static_cast<PlayerVMCore*>(env->core())->player();
    // Without a player, or when the argument is not an object, the call does nothing and raises no
    // error. The object test also has to precede the cast to ScriptObject.
    if (player && isObjectValue(argv[1]))
        mediaPipelineTickerOf(player).setTick(static_cast<ScriptObject*>(valuePointer(argv[1])));
    return kUndefinedValue;
}

}  // namespace tuvo
