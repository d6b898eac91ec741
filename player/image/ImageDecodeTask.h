// A decode of a bitmap's encoded image on the player's background work
// thread, ahead of any need (a Loader whose imageDecodingPolicy is
// "onLoad"). The task decodes into a buffer of its own, which only its
// thread touches until the decode ended; the target buffer takes those
// pixels on the main thread, either when the task completes there or at
// the first use of the pixels, which waits for a decode still running.
// So the target's pixels, shape and palette are only ever written on the
// main thread, which reads them throughout.
//
// The handshake on the target buffer (PixelBuffer.h): decodePending is set
// when the task is made and cleared, with decodeRunning, by the thread when
// the decode ended (or by the task when it will never run); the target's
// destructor waits for that. The target's decodeTask link (main thread)
// lets the target find the task; finish, a cancel or the target's end
// clears it.
//
// Threads: the constructor, finish, complete, cancel, markCancelled and the
// destructor of a task that never ran run on the main thread; run on the
// worker's thread, which may also destroy a task that ran (its worker was
// released), touching nothing but the task's own fields then.
#pragma once

#include <atomic>
#include <cstdint>

#include "player/base/BackgroundJob.h"
#include "player/image/ImageDecodeJob.h"
#include "player/image/PixelBuffer.h"

namespace tuvo {

class ImageDecodeTask final : public BackgroundJob {
public:
    // What the starter is told on the main thread when the decode ended
    // and its pixels went to the target (or it failed): whether the content
    // is damaged. The context is the starter's.
    using EndHook = void (*)(void* context, bool contentError);

    // Main thread: marks the target's decode pending, links the target to
    // the task and reads the image's header (`init` of a whole decode:
    // DefineBits decodes here). The image's bytes must outlive the task's
    // run: their owner's end waits for it through the target's destructor.
    ImageDecodeTask(PixelBuffer& target, const EncodedImage& image, EndHook onEnd = nullptr,
                    void* context = nullptr);
    ~ImageDecodeTask() override;

    // The decode, on the worker's thread: nothing once cancelled.
    void run(BackgroundJobContext& context) override;
    // Main thread, after run: finish, unless cancelled.
    void complete(CorePlayer* player) override;
    // The worker drops the task or stops while it runs: abort.
    void cancel() override { abort(); }

    // The starter no longer wants the pixels (its load was unloaded or
    // replaced): a decode not yet started is skipped, and the target takes
    // nothing from the task.
    void markCancelled();
    bool cancelled() const { return cancelled_.load(std::memory_order_acquire); }
    // Cancels and lets go of the target, which decodes on demand from here
    // on. A running decode goes on on its thread (the target still waits
    // for its handshake before it goes).
    void abort();
    // The task will never run: clears decodePending and wakes the waiters.
    void wake();
    // Main thread: waits until the decode ended, then gives its pixels to
    // the target (unless cancelled or failed), carries out the requests
    // that arrived meanwhile and tells the starter. Once.
    void finish();
    // The target goes (its destructor, which then waits for the
    // handshake): the task is cancelled and forgets it.
    void bufferGone();

    // Whether the decode on the thread ended (main thread; no wait).
    bool runEnded();
    // Whether the target took the task's pixels.
    bool pixelsTaken() const { return pixelsTaken_; }
    // Whether finish ran (or the target went, or the task was aborted).
    bool ended() const { return !linked_; }

    // Tests: called on the worker's thread before each decode.
    using DecodeGate = void (*)();
    static void setDecodeGate(DecodeGate gate);

private:
    void unlink();

    // The target: the thread touches only its mutex and flags, and only
    // while decodePending is set.
    PixelBuffer* target_;
    // Main thread: the target's decodeTask is this task.
    bool linked_ = false;
    bool pixelsTaken_ = false;
    std::atomic<bool> cancelled_{false};
    // Set by run before anything else: a task that never ran clears the
    // target's decodePending itself.
    std::atomic<bool> ran_{false};
    EndHook onEnd_;
    void* context_;
    // The decode's own buffer and job: the thread's during run.
    PixelBuffer decoded_;
    ImageDecodeJob job_;
};

}  // namespace tuvo
