#include "player/image/ImageDecodeTask.h"

#include <mutex>

namespace tuvo {

namespace {

std::atomic<ImageDecodeTask::DecodeGate> decodeGate{nullptr};

}  // namespace

void ImageDecodeTask::setDecodeGate(DecodeGate gate) { decodeGate.store(gate, std::memory_order_release); }

ImageDecodeTask::ImageDecodeTask(PixelBuffer& target, const EncodedImage& image, EndHook onEnd, void* context)
    : target_(&target), onEnd_(onEnd), context_(context), job_(decoded_, image) {
    {
        std::lock_guard<std::mutex> hold(target.mutex);
        target.decodePending = true;
    }
    target.decodeTask = this;
    linked_ = true;
    job_.init(DecodeExtent::Whole);
}

ImageDecodeTask::~ImageDecodeTask() {
    // A task still linked is disposed on the main thread without having
    // completed (the player threw its message away as it closed): the
    // target forgets it. Where the worker's thread disposes a task, its
    // cancel ran on the main thread before, under the worker's lock, so the
    // task is unlinked already.
    unlink();
    // A task that never ran is dropped on the main thread (its worker
    // stopped, or the post failed): its target still waits for the
    // handshake. One that ran touches nothing more of the target.
    if (!ran_.load(std::memory_order_acquire))
        wake();
}

void ImageDecodeTask::run(BackgroundJobContext&) {
    ran_.store(true, std::memory_order_release);
    {
        std::lock_guard<std::mutex> hold(target_->mutex);
        target_->decodeRunning = true;
    }
    if (!cancelled()) {
        if (DecodeGate gate = decodeGate.load(std::memory_order_acquire))
            gate();
        job_.decode();
    }
    // The last touch of the target: once the lock is let go it may be gone.
    std::lock_guard<std::mutex> hold(target_->mutex);
    target_->decodePending = false;
    target_->decodeRunning = false;
    target_->condition.notify_all();
}

void ImageDecodeTask::complete(CorePlayer*) { finish(); }

void ImageDecodeTask::markCancelled() { cancelled_.store(true, std::memory_order_release); }

void ImageDecodeTask::abort() {
    markCancelled();
    unlink();
}

void ImageDecodeTask::wake() {
    std::lock_guard<std::mutex> hold(target_->mutex);
    target_->decodePending = false;
    target_->decodeRunning = false;
    target_->condition.notify_all();
}

bool ImageDecodeTask::runEnded() {
    std::lock_guard<std::mutex> hold(target_->mutex);
    return !target_->decodePending;
}

void ImageDecodeTask::bufferGone() {
    // A decode not yet started is skipped. The target then waits for the
    // handshake itself (a queued task still runs, briefly): nothing clears
    // decodePending for it here, so the thread never meets a target that
    // is gone.
    markCancelled();
    unlink();
}

void ImageDecodeTask::finish() {
    if (!linked_)
        return;
    PixelBuffer& target = *target_;
    target.waitForBackgroundDecode();
    bool wanted = !cancelled();
    if (wanted && !job_.failed() && !target.bits())
        pixelsTaken_ = target.takePixelsFrom(decoded_);
    decoded_.releasePixels();
    // The cache counts the pixels from here on.
    if (pixelsTaken_ && target.source())
        target.source()->attach();
    unlink();
    if (wanted && onEnd_)
        onEnd_(context_, job_.contentError());
}

void ImageDecodeTask::unlink() {
    if (!linked_)
        return;
    linked_ = false;
    PixelBuffer& target = *target_;
    target.decodeTask = nullptr;
    // What was asked of the target meanwhile happens now.
    if (target.changeDeferred) {
        target.changeDeferred = false;
        target.notifyChangedChain();
    }
    if (target.releaseDeferred) {
        bool withMips = target.releaseDeferredArg;
        target.releaseDeferred = target.releaseDeferredArg = false;
        target.releasePixels(withMips);
    }
}

}  // namespace tuvo
