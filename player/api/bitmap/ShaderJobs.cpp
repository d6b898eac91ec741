// ShaderJob: start's checks, the kernel run over the job's output, and the
// completion that copies the output into the target. An asynchronous job
// runs on a thread of its own while the player keeps ticking; the player's
// per-tick work completes finished jobs in the order they started and
// dispatches their "complete". A synchronous start runs its kernel at once,
// then completes every job started before it and itself without events.
#include <algorithm>
#include <atomic>
#include <cstring>
#include <limits>
#include <map>
#include <thread>
#include <vector>

#include "BuiltinClassNumbers.h"
#include "PlayerClassNumbers.h"
#include "player/api/bitmap/BitmapDataObject.h"
#include "player/api/bitmap/ShaderObjects.h"
#include "player/api/events/GuardedDelivery.h"
#include "player/core/CorePlayer.h"
#include "player/core/PlayerSteps.h"
#include "player/core/PlayerTopScope.h"
#include "player/core/PlayerVMCore.h"
#include "player/image/BitmapDataCore.h"
#include "player/image/ShaderKernel.h"
#include "vm/builtins/ByteArrayObject.h"
#include "vm/builtins/VectorObject.h"
#include "vm/core/VMCore.h"
#include "vm/exec/ExecCore.h"
#include "vm/exec/MethodEnv.h"
#include "vm/exec/Toplevel.h"
#include "vm/gc/RootRegion.h"

namespace tuvo {

constexpr int32_t kErrorNoByteCode = 2171;
constexpr int32_t kErrorJobStarted = 2172;
constexpr int32_t kMaxJobSide = 8191;

// A job's kernel and output while it runs; the thread writes only `buffer`
// and `done`.
struct ShaderJobWork {
    ShaderKernel kernel;
    ShaderTargetKind target = ShaderTargetKind::None;
    int32_t width = 0, height = 0, channels = 4;
    ptrdiff_t rowBytes = 0;
    std::vector<uint32_t> buffer;  // height × rowBytes + 64 bytes, 4-byte aligned
    // Asks the kernel to stop early. It guards no data, so relaxed order is enough: the buffer is
    // read only after join().
    std::atomic<bool> cancel{false};
    std::atomic<bool> done{false};
    std::thread thread;

    ShaderImage output() {
        return {width, height, target == ShaderTargetKind::Bitmap ? ShaderPixelKind::Bgra8 : ShaderPixelKind::Float32,
                channels, rowBytes, reinterpret_cast<uint8_t*>(buffer.data())};
    }
    // The release store pairs with the acquire load in completeQueued, so whoever sees done also
    // sees the finished output. It is set after a cancelled run too, so a cancelled job still
    // leaves the queue.
    void compute() {
        kernel.run(output(), 0, 0, nullptr, 0, &cancel);
        done.store(true, std::memory_order_release);
    }
    void join() {
        if (thread.joinable())
            thread.join();
    }
    void stop() {
        cancel.store(true, std::memory_order_relaxed);
        join();
    }
    // Destroying a joinable std::thread ends the program, and the thread works through a plain
    // pointer to this object, so it must be stopped before the kernel and buffer go.
    ~ShaderJobWork() { stop(); }
};

namespace {

[[noreturn]] void raisePlayer(MethodEnv* env, uint32_t errorClass, int32_t id) {
    static_cast<PlayerVMCore*>(env->core())->raisePlayerError(env->toplevel()->builtinClass(errorClass), id);
}

// The started jobs of a player, in start order (held alive until they
// complete). A root of the player's collector.
class ShaderJobQueue final : public ExactRootRegion {
public:
    explicit ShaderJobQueue(GC* gc) : ExactRootRegion(gc) { attach(); }
    bool trace(GC* gc, size_t) override {
        for (ShaderJobObject* j : jobs)
            gc->markObject(j);
        return false;
    }
    std::vector<ShaderJobObject*> jobs;
};

// One queue per player, keyed by address, so forgetShaderJobs must erase the entry before that
// address can belong to another player.
std::map<CorePlayer*, ShaderJobQueue*>& queues() {
    static std::map<CorePlayer*, ShaderJobQueue*> table;
    return table;
}

// The player's queue, null when it has none.
ShaderJobQueue* findQueue(CorePlayer* player) {
    auto& table = queues();
    auto it = table.find(player);
    return it != table.end() ? it->second : nullptr;
}

// The player's queue, made on first use.
ShaderJobQueue* queueFor(CorePlayer* player) {
    if (ShaderJobQueue* q = findQueue(player))
        return q;
    auto& table = queues();
    auto* q = new ShaderJobQueue(player->collector());
    table[player] = q;
    return q;
}

ScriptValue jobTarget(ShaderJobObject* job) {
    ExecCore* core = job->playerCore();
    return job->toplevel()->getPublicProperty(objectToValue(job), core->internStringLatin1("target"));
}

// Copies the finished output into the target; with events, dispatches
// "complete" carrying it. The work is released either way.
void completeJob(ShaderJobObject* job, bool withEvent) {
    // Taken off the job first, so a second completion finds nothing to do.
    std::shared_ptr<ShaderJobWork> work = std::move(job->work);
    job->work = nullptr;
    if (!work)
        return;
    work->join();
    // Set before the cancel check, so a cancelled job also reports full progress, though its
    // target stays untouched and no event goes out.
    job->rowsDone = job->jobHeight;
    if (job->canceled)
        return;
    PlayerVMCore* core = job->playerCore();
    Toplevel* toplevel = job->toplevel();
    ScriptValue target = jobTarget(job);
    // Bitmap, byte array and vector, in the order the event takes them; only the one matching the
    // target kind is filled.
    ScriptValue results[3] = {kNullObject, kNullObject, kNullObject};
    const uint8_t* rows = reinterpret_cast<const uint8_t*>(work->buffer.data());
    switch (work->target) {
        case ShaderTargetKind::Bitmap: {
            if (!isObjectValue(target))
                return;
            auto* bitmap = static_cast<BitmapDataObject*>(valuePointer(target));
            BitmapDataCore* c = bitmap->core();
            if (!c || !c->isValid() || !c->pixels())
                return;
            // The bitmap's size is read afresh and only the overlap is copied: a 100 by 50 output
            // going into an 80 by 60 bitmap copies 50 rows of 320 bytes.
            int32_t h = std::min(work->height, c->height());
            size_t bytes = std::min(size_t(work->rowBytes), size_t(c->width()) * 4);
            bool opaque = !c->transparent();
            for (int32_t y = 0; y < h; ++y) {
                uint32_t* to = c->row(y);
                std::memcpy(to, rows + ptrdiff_t(y) * work->rowBytes, bytes);
                // The kernel may write any alpha; an opaque bitmap keeps 255 in each pixel.
                if (opaque)
                    for (size_t x = 0; x < bytes / 4; ++x)
                        to[x] |= 0xFF000000u;
            }
            c->invalidateRect(c->bounds());
            results[0] = target;
            break;
        }
        case ShaderTargetKind::Bytes: {
            ByteArrayObject* array = byteArrayOf(toplevel, target);
            if (!array)
                return;
            ByteArrayCore& bytes = array->bytes();
            // Floats in a row without the padding: 3 pixels of 3 channels are 9 floats, 36 bytes,
            // out of the 48 that rowBytes holds. Two such rows make a 72-byte array.
            size_t count = size_t(work->width) * size_t(work->channels);
            size_t total = count * size_t(work->height) * 4;
            if (total > std::numeric_limits<uint32_t>::max())
                return;
            bytes.setLength(uint32_t(total));
            bytes.setPosition(0);
            uint8_t* to = bytes.dataForWrite();
            for (int32_t y = 0; y < work->height; ++y) {
                const uint8_t* from = rows + ptrdiff_t(y) * work->rowBytes;
                for (size_t i = 0; i < count; ++i) {
                    uint32_t w;
                    std::memcpy(&w, from + i * 4, 4);
                    // Puts the float's bits into the array's own byte order; floatsOf does the
                    // reverse when it reads such an array.
                    w = bytes.ordered32(w);
                    std::memcpy(to + (size_t(y) * count + i) * 4, &w, 4);
                }
            }
            results[1] = target;
            break;
        }
        case ShaderTargetKind::Numbers: {
            auto* numbers = static_cast<DoubleVectorObject*>(valuePointer(target));
            size_t count = size_t(work->width) * size_t(work->channels);
            // The vector takes the output's length, padding left out, whatever it held before.
            numbers->resize(uint32_t(count * size_t(work->height)));
            for (int32_t y = 0; y < work->height; ++y) {
                const uint8_t* from = rows + ptrdiff_t(y) * work->rowBytes;
                for (size_t i = 0; i < count; ++i) {
                    float f;
                    std::memcpy(&f, from + i * 4, 4);
                    numbers->list().set(uint32_t(size_t(y) * count + i), double(f));
                }
            }
            results[2] = target;
            break;
        }
        case ShaderTargetKind::None: return;
    }
    if (!withEvent)
        return;
    String* type = core->internStringLatin1("complete");
    // The lambda builds the event with the type it is handed; args[0] is the receiver's slot and
    // not part of the count of 6.
    deliverGuarded(job, type, DeliveryForm::WithPath, nullptr, [&](String* t) {
        ScriptValue args[7] = {kNullObject, stringToValue(t), kFalseValue, kFalseValue, results[0], results[1], results[2]};
        return constructPlayerEvent(job, kPlayerShaderEvent, args, 6);
    });
}

// Which of the queue's jobs complete: the finished ones at its front, or
// every one, waiting for its thread.
enum class QueuedJobs { FinishedOnes, All };
// Whether a completed job dispatches its "complete" event.
enum class CompletionEvents { Dispatched, None };

// Completes from the front only, so a job that finished early waits for the ones started before
// it: with A and C done and B running, A completes and C stays behind B. With All, completeJob's
// join waits for each thread in turn.
void completeQueued(CorePlayer* player, QueuedJobs which, CompletionEvents events) {
    const bool all = which == QueuedJobs::All, withEvents = events == CompletionEvents::Dispatched;
    ShaderJobQueue* q = findQueue(player);
    while (q && !q->jobs.empty()) {
        ShaderJobObject* job = q->jobs.front();
        if (!all && job->work && !job->work->done.load(std::memory_order_acquire))
            return;
        // Removed before completing: a listener that starts a synchronous job re-enters this loop
        // and must not meet the same job again.
        q->jobs.erase(q->jobs.begin());
        // A listener may start jobs: the queue is looked up again.
        completeJob(job, withEvents);
        q = findQueue(player);
    }
}

}  // namespace

// Releasing the work runs ~ShaderJobWork, so destroying a job whose kernel still runs cancels it
// and waits for the thread.
ShaderJobObject::~ShaderJobObject() = default;

void completeShaderJobs(CorePlayer* player) {
    completeQueued(player, QueuedJobs::FinishedOnes, CompletionEvents::Dispatched);
}

// Stops every thread of the player without copying output or dispatching events. Jobs keep their
// work, but nothing completes it once the queue is gone.
void forgetShaderJobs(CorePlayer* player) {
    auto& table = queues();
    auto it = table.find(player);
    if (it == table.end())
        return;
    for (ShaderJobObject* job : it->second->jobs)
        if (job->work)
            job->work->stop();
    delete it->second;
    table.erase(it);
}

// Not a number until the job has started. rowsDone is 0 from start until completeJob sets it to
// jobHeight, so the result is 0 while the kernel runs and 1 after.
ScriptValue native_ShaderJob__progress(MethodEnv* env, int32_t, ScriptValue* argv) {
    auto* job = static_cast<ShaderJobObject*>(valuePointer(argv[0]));
    if (job->jobHeight == 0)
        return env->core()->doubleToValue(std::numeric_limits<double>::quiet_NaN());
    return env->core()->doubleToValue(double(job->rowsDone) / job->jobHeight);
}

// Checks everything before changing the job, so a start refused for its arguments leaves the job
// unstarted and the script may try again. After a successful start runningOrFinished is not
// cleared here, so a job runs once.
ScriptValue native_ShaderJob__start(MethodEnv* env, int32_t, ScriptValue* argv) {
    auto* job = static_cast<ShaderJobObject*>(valuePointer(argv[0]));
    ScriptValue shader = argv[1], target = argv[2];
    if (job->runningOrFinished)
        raisePlayer(env, kClassArgumentError, kErrorJobStarted);
    if (isNullOrUndefined(shader))
        env->toplevel()->raiseNullArgumentError("shader");
    ExecCore* core = env->core();
    ScriptValue data = env->toplevel()->getPublicProperty(shader, core->internStringLatin1("data"));
    if (isNullOrUndefined(data))
        raisePlayer(env, kClassArgumentError, kErrorNoByteCode);
    if (isNullOrUndefined(target))
        env->toplevel()->raiseNullArgumentError("target");
    int32_t width = core->valueToInt32(argv[3]), height = core->valueToInt32(argv[4]);
    bool wait = core->valueToBoolean(argv[5]);
    ShaderTargetKind kind = shaderTargetKind(env, target);
    auto work = std::make_shared<ShaderJobWork>();
    work->target = kind;
    switch (kind) {
        case ShaderTargetKind::Bitmap: {
            BitmapDataCore* bitmap = bitmapDataOf(target)->core();
            if (!bitmap || !bitmap->isValid() || bitmap->rowStride() == 0 || !bitmap->pixels())
                env->toplevel()->raiseArgumentError(kErrorInvalidParameter);
            // A bitmap dictates the size; the width and height arguments are ignored.
            work->width = bitmap->width();
            work->height = bitmap->height();
            // The job's own rows, top-down and packed.
            work->rowBytes = ptrdiff_t(bitmap->width()) * 4;
            break;
        }
        case ShaderTargetKind::Bytes:
        case ShaderTargetKind::Numbers:
            if (width <= 0 || height <= 0)
                env->toplevel()->raiseArgumentError(kErrorInvalidParameter);
            work->width = width;
            work->height = height;
            break;
        case ShaderTargetKind::None: env->toplevel()->raiseArgumentError(kErrorInvalidParameter);
    }
    // Byte code that does not read or translate is no program; an input
    // that is missing or too short is a bad parameter.
    switch (prepareShaderKernel(env, shader, 0, work->kernel)) {
        case ShaderPrepare::Done: break;
        case ShaderPrepare::NoProgram: raisePlayer(env, kClassArgumentError, kErrorNoByteCode);
        case ShaderPrepare::BadInput: env->toplevel()->raiseArgumentError(kErrorInvalidParameter);
    }
    if (kind == ShaderTargetKind::Bitmap) {
        work->channels = 4;
    } else {
        work->channels = work->kernel.outputChannels;
        // Channels are known only once the kernel is translated. Rows round up to 16 bytes: 3
        // pixels of 3 channels are 36 bytes, stored as 48. The product is taken in 64 bits because
        // the side limit is checked only afterwards.
        int64_t row = int64_t(work->channels) * work->width * 4;
        work->rowBytes = ptrdiff_t((row + 15) & ~int64_t(15));
    }
    if (work->width < 1 || work->width > kMaxJobSide || work->height < 1 || work->height > kMaxJobSide ||
        work->rowBytes <= 0)
        raisePlayer(env, kClassError, kErrorOutOfMemory);
    // Counted in 32-bit words: two rows of 48 bytes give (96 + 64) / 4 = 40, all zero at first.
    work->buffer.assign((size_t(work->rowBytes) * size_t(work->height) + 64) / 4, 0);
    CorePlayer* player = job->playerCore()->player();
    job->jobHeight = work->height;
    job->rowsDone = 0;
    job->runningOrFinished = 1;
    job->work = work;
    queueFor(player)->jobs.push_back(job);
    if (wait) {
        // Runs on the calling thread. The job is last in the queue, so the call below first
        // completes the earlier ones, then this one.
        work->compute();
        completeQueued(player, QueuedJobs::All, CompletionEvents::None);
        return kUndefinedValue;
    }
    // The thread takes a plain pointer: a shared one could leave it the last owner, and the
    // destructor would then join the thread from itself.
    work->thread = std::thread([w = work.get()] { w->compute(); });
    return kUndefinedValue;
}

// Does not wait. The kernel is asked to stop, and the queue later drops the job without writing
// its target.
ScriptValue native_ShaderJob_cancel(MethodEnv*, int32_t, ScriptValue* argv) {
    auto* job = static_cast<ShaderJobObject*>(valuePointer(argv[0]));
    job->canceled = 1;
    if (job->work)
        job->work->cancel.store(true, std::memory_order_relaxed);
    return kUndefinedValue;
}

namespace {

// Static registrations: the release step stops the threads, and the queued-work step is the path
// on which finished jobs dispatch their events.
const PlayerStepRegistration forgetShaderJobsStep(PlayerMoment::ReleaseBeforeVM, 70, &forgetShaderJobs);
const PlayerStepRegistration completeShaderJobsStep(PlayerMoment::ServeQueuedWork, 20, &completeShaderJobs);

}  // namespace

}  // namespace tuvo
