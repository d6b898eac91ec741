// Asynchronous texture uploads: the jobs a device's loader thread stores on
// a GL context of its own, in the share group of the device's, so that what
// it stores is the device's texture. Each job holds a copy of its source
// made when the script asked (later changes of the bitmap or the bytes do
// not reach it), the texture's layout and the GL texture to store into; the
// thread converts the pixels into the stored layout, stores level 0 and
// waits until GL has finished with it. Jobs run one after another in the
// order they came, and are handed back finished in that order.
//
// The thread touches nothing but its jobs: what the device knows of the
// texture (its uploaded levels, its serial) changes on the main thread
// when it takes the finished job (Context3DDevice).
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "player/render/gl/EglSharedContext.h"

namespace tuvo {

class Context3DDevice;
class Context3DTextureBase;

// The result of an asynchronous upload, and the states of a job.
enum AsyncUploadState : int32_t {
    kAsyncUploadPending = 0,
    kAsyncUploadReady = 1,
    kAsyncUploadDecodeFailed = 2,
    kAsyncUploadFormatMismatch = 3,
    kAsyncUploadSizeMismatch = 4,
    kAsyncUploadMiplevelTooLarge = 5,
    kAsyncUploadFullUploadPending = 6,
    kAsyncUploadInvalidBitmap = 7,
    kAsyncUploadFailed = 8,
    kAsyncUploadQueued = 9,
};

// The error id of the "error" event of a result state; 0 for ready (the
// "textureReady" event) and for states that tell nothing.
int32_t asyncUploadErrorId(int32_t state);

// The GL texture a job stores level 0 into, and the formats it is stored
// in (GL enums; internalFormat 0: the device has no storage for it).
struct TextureUploadDestination {
    uint32_t texture = 0;
    uint32_t target = 0;
    uint32_t internalFormat = 0, pixelFormat = 0, pixelType = 0;
};

struct TextureUploadJob {
    // The device's resource id of the texture.
    uint32_t textureId = 0;
    // Level 0's rows in the layout of `sourceFormat`, `rowBytes` apart.
    std::vector<uint8_t> source;
    int32_t rowBytes = 0;
    int32_t sourceFormat = 0;
    int32_t width = 0, height = 0;
    // The texture's format (what the rows are converted into).
    int32_t format = 0;
    // strictTextureChecks: a refused level is a format mismatch (3675),
    // else an upload failure (3790).
    bool strict = true;
    TextureUploadDestination destination;
    // Queued until the thread ran it; a job made with a result state is
    // handed back as it is, in its place in the order.
    int32_t state = kAsyncUploadQueued;
    // The id the job's event carries when not the one of its state (-1):
    // compressed uploads tell their own.
    int32_t errorId = -1;
    // A job of other work (a compressed file's parse): `work` runs on the
    // loader thread and answers an error id (0: the job waits for `finish`,
    // kAsyncUploadFullUploadPending); `finish` runs on the main thread when
    // the job is taken back and answers the error id of its event.
    std::function<int32_t()> work;
    std::function<int32_t(Context3DDevice&, Context3DTextureBase*)> finish;
    int32_t eventErrorId() const { return errorId >= 0 ? errorId : asyncUploadErrorId(state); }
};

class TextureUploadQueue {
public:
    // `context`: the loader thread's GL context (owned; null: none could be
    // made, and every job fails with kAsyncUploadFailed).
    explicit TextureUploadQueue(std::unique_ptr<EglSharedContext> context);
    // Drops the queued jobs and ends the thread (cancelAll).
    ~TextureUploadQueue();
    TextureUploadQueue(const TextureUploadQueue&) = delete;
    TextureUploadQueue& operator=(const TextureUploadQueue&) = delete;

    // Appends a job; the loader thread starts with the first.
    void push(std::unique_ptr<TextureUploadJob> job);
    // Blocks until no job of the texture is queued or running.
    void waitForTexture(uint32_t textureId);
    // Blocks until every job ran.
    void waitForAll();
    // The jobs that ran since the last call, in their order.
    std::vector<std::unique_ptr<TextureUploadJob>> takeFinished();
    // Whether a job is queued, running or finished and not taken.
    bool busy() const;
    // Drops every job not started yet and those finished and not taken,
    // waits for the running one and ends the thread: nothing of the jobs
    // is told. The queue may be used again (a new thread starts).
    void cancelAll();

private:
    // The loader thread's body: the shared context made current, then the
    // jobs until the queue stops, then the context released.
    void runUploadJobs();
    bool makeSharedContextCurrent() { return context_ && context_->makeCurrent(); }
    void releaseSharedContext() { context_->releaseCurrent(); }
    std::unique_ptr<TextureUploadJob> popWait();

    std::unique_ptr<EglSharedContext> context_;
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<std::unique_ptr<TextureUploadJob>> queued_;
    std::vector<std::unique_ptr<TextureUploadJob>> finished_;
    // The texture of the job the thread runs (0: none).
    uint32_t running_ = 0;
    bool stopping_ = false;
    std::thread thread_;
};

// Runs one job on the calling thread, whose current GL context shares the
// job's texture (`glReady` false: there is none): its state becomes the
// result.
void runTextureUploadJob(TextureUploadJob& job, bool glReady);

}  // namespace tuvo
