/*
 * Runs texture uploads one at a time on a loader thread with its own GL context. push starts the
 * thread when there is none; the thread takes jobs with popWait, runs them through
 * runTextureUploadJob and files them in finished_ until takeFinished collects them. mutex_ guards
 * the two lists, running_ and stopping_, and is not held while a job runs. changed_ serves both
 * the thread waiting for work and callers waiting for a job to end.
 */
#include "player/stage3d/gl/TextureUploadQueue.h"

#include <pthread.h>

#include <algorithm>

#include "player/render/gl/EglSharedContext.h"
#include "player/render/gl/GlHeaders.h"
#include "player/stage3d/gl/TexturePixels.h"

namespace tuvo {

int32_t asyncUploadErrorId(int32_t state) {
    switch (state) {
    case kAsyncUploadDecodeFailed: return 3677;
    case kAsyncUploadFormatMismatch: return 3675;
    case kAsyncUploadSizeMismatch: return 3679;
    case kAsyncUploadMiplevelTooLarge: return 3674;
    case kAsyncUploadInvalidBitmap: return 2015;
    case kAsyncUploadFailed: return 3790;
    default: return 0;
    }
}

void runTextureUploadJob(TextureUploadJob& job, bool glReady) {
    // A job pushed with its result already set passes through untouched and so keeps its place in
    // the order.
    if (job.state != kAsyncUploadQueued)
        return;
    // Such work needs no GL context, so it runs even when glReady is false.
    if (job.work) {
        job.errorId = job.work();
        job.state = job.errorId ? kAsyncUploadFailed : kAsyncUploadFullUploadPending;
        return;
    }
    int32_t refused = job.strict ? kAsyncUploadFormatMismatch : kAsyncUploadFailed;
    const TextureUploadDestination& d = job.destination;
    if (!glReady || !d.texture) {
        job.state = kAsyncUploadFailed;
        return;
    }
    std::vector<uint8_t> texels =
        d.internalFormat ? storedTextureTexels(job.format, job.source.data(), job.rowBytes, job.width, job.height,
                                               job.sourceFormat)
                         : std::vector<uint8_t>();
    // Reached when the pixels have no conversion and also when the device has no storage format
    // for the texture.
    if (texels.empty()) {
        job.state = refused;
        return;
    }
    // Clears errors left from before, so that the check at the end speaks for this upload alone.
    while (glGetError() != GL_NO_ERROR) {
    }
    glBindTexture(d.target, d.texture);
    // The stored texels are 4, 8 or 16 bytes wide, so packed rows already meet this alignment.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    glTexImage2D(d.target, 0, GLint(d.internalFormat), job.width, job.height, 0, d.pixelFormat, d.pixelType,
                 texels.data());
    glBindTexture(d.target, 0);
    // Done before the device's context samples it (which binds it again
    // first, as GL wants for changes made in another context).
    glFinish();
    job.state = glGetError() == GL_NO_ERROR ? kAsyncUploadReady : refused;
}

TextureUploadQueue::TextureUploadQueue(std::unique_ptr<EglSharedContext> context) : context_(std::move(context)) {}

TextureUploadQueue::~TextureUploadQueue() { cancelAll(); }

void TextureUploadQueue::push(std::unique_ptr<TextureUploadJob> job) {
    std::lock_guard<std::mutex> lock(mutex_);
    queued_.push_back(std::move(job));
    if (!thread_.joinable()) {
        // cancelAll leaves the flag set; a new thread would otherwise quit before its first job.
        stopping_ = false;
        thread_ = std::thread([this] { runUploadJobs(); });
    }
    changed_.notify_all();
}

std::unique_ptr<TextureUploadJob> TextureUploadQueue::popWait() {
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait(lock, [this] { return stopping_ || !queued_.empty(); });
    // Tested before the queue, so stopping wins over jobs still waiting.
    if (stopping_)
        return nullptr;
    std::unique_ptr<TextureUploadJob> job = std::move(queued_.front());
    queued_.pop_front();
    // Set under the same lock as the removal, so a waiter cannot find the job neither queued nor
    // running. Texture id 0 would read as idle.
    running_ = job->textureId;
    return job;
}

void TextureUploadQueue::runUploadJobs() {
    pthread_setname_np(pthread_self(), "Texture3D async");
    // The context is this thread's for its whole life.
    bool glReady = makeSharedContextCurrent();
    while (std::unique_ptr<TextureUploadJob> job = popWait()) {
        runTextureUploadJob(*job, glReady);
        std::lock_guard<std::mutex> lock(mutex_);
        // Filing the job and clearing running_ under one lock means that whoever waited for it
        // finds it in takeFinished.
        finished_.push_back(std::move(job));
        running_ = 0;
        changed_.notify_all();
    }
    if (glReady)
        releaseSharedContext();
}

void TextureUploadQueue::waitForTexture(uint32_t textureId) {
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait(lock, [&] {
        return running_ != textureId &&
               std::none_of(queued_.begin(), queued_.end(), [&](const auto& j) { return j->textureId == textureId; });
    });
}

void TextureUploadQueue::waitForAll() {
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait(lock, [&] { return running_ == 0 && queued_.empty(); });
}

std::vector<std::unique_ptr<TextureUploadJob>> TextureUploadQueue::takeFinished() {
    std::lock_guard<std::mutex> lock(mutex_);
    // The result is built before the lock is released, and moving from the vector leaves it empty
    // for the next jobs.
    return std::move(finished_);
}

bool TextureUploadQueue::busy() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return running_ != 0 || !queued_.empty() || !finished_.empty();
}

void TextureUploadQueue::cancelAll() {
    {
        // The lock has to be released before the join, because the thread needs it to file its
        // running job and to see stopping_.
        std::lock_guard<std::mutex> lock(mutex_);
        queued_.clear();
        stopping_ = true;
        changed_.notify_all();
    }
    if (thread_.joinable())
        thread_.join();
    std::lock_guard<std::mutex> lock(mutex_);
    // Cleared after the join, since the job that was running has by then added itself.
    finished_.clear();
}

}  // namespace tuvo
