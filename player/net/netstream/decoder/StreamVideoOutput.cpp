/*
 * Lends picture storage to the decoding side and takes it back through frame records.
 * createSurface, acquireFrameImage and textureFor give storage out; releaseRecord and
 * destroyRecord return it, each piece by its own route: images to the pool or deleted, surfaces by
 * clearing their held slot, texture frames to the provider kept in the record. frameLock_ guards
 * the output's fields and StreamTextureTarget has a lock of its own; where both are held,
 * frameLock_ is taken first. Both are plain std::mutex, which one thread may not lock twice, so a
 * method lets go of a lock before calling another that takes it.
 */
#include "player/net/netstream/decoder/StreamVideoOutput.h"

#include "player/display/VideoDecoder.h"
#include "player/render/video/VideoTextureProvider.h"
#include "player/net/netstream/decoder/YuvFrameImage.h"

namespace tuvo {

void StreamTextureTarget::set(const std::weak_ptr<VideoTextureProvider>& provider, bool imagesToo) {
    std::lock_guard<std::mutex> hold(lock_);
    provider_ = provider;
    imagesToo_ = imagesToo;
}

// The weak pointer is locked under lock_, but retired() is asked after lock_ is let go. The shared
// pointer returned keeps the provider alive while the caller uses it, even if its owner drops it
// meanwhile.
std::shared_ptr<VideoTextureProvider> StreamTextureTarget::provider() const {
    std::shared_ptr<VideoTextureProvider> provider;
    {
        std::lock_guard<std::mutex> hold(lock_);
        provider = provider_.lock();
    }
    return provider && !provider->retired() ? provider : nullptr;
}

bool StreamTextureTarget::imagesToo() const {
    bool imagesToo;
    {
        std::lock_guard<std::mutex> hold(lock_);
        imagesToo = imagesToo_;
    }
    // provider() takes lock_ again, so the flag is copied out first. With no live provider the
    // answer is true even when the flag is false, so pictures still have somewhere to go.
    return imagesToo || !provider();
}

StreamVideoOutput::~StreamVideoOutput() { drain(); }

void StreamVideoOutput::setVideoDisplay(std::shared_ptr<SoftwareVideoDisplay> display) {
    std::lock_guard<std::mutex> hold(frameLock_);
    // A display that createSurface made for itself counts as the first one too. Since display_ is
    // not replaced once set, the raw pointer from videoDisplay() stays good as long as the output
    // lives.
    if (!display_)
        display_ = std::move(display);
}

SoftwareVideoDisplay* StreamVideoOutput::videoDisplay() const {
    std::lock_guard<std::mutex> hold(frameLock_);
    return display_.get();
}

VideoFrameSurface* StreamVideoOutput::createSurface(int32_t width, int32_t height) {
    if (width <= 0 || height <= 0 || width > VideoDecoder::kMaxDimension || height > VideoDecoder::kMaxDimension)
        return nullptr;
    std::lock_guard<std::mutex> hold(frameLock_);
    if (!display_)
        display_ = std::make_shared<SoftwareVideoDisplay>(nullptr, false);
    for (int32_t i = 0; i < SoftwareVideoDisplay::kRingSize; ++i) {
        // held_[i] belongs to ring index i; a set entry means a record may still show that
        // surface, so bufferFor must not be asked for that index.
        if (held_[i])
            continue;
        VideoFrameSurface* surface = display_->bufferFor(i, width, height);
        if (!surface)
            return nullptr;
        held_[i] = surface;
        handedOut_ = true;
        return surface;
    }
    return nullptr;
}

void StreamVideoOutput::releaseSurface(VideoFrameSurface* surface) {
    if (!surface)
        return;
    std::lock_guard<std::mutex> hold(frameLock_);
    for (VideoFrameSurface*& held : held_)
        if (held == surface)
            held = nullptr;
}

YuvFrameImage* StreamVideoOutput::acquireFrameImage() {
    {
        std::lock_guard<std::mutex> hold(frameLock_);
        if (!pool_.empty()) {
            YuvFrameImage* image = pool_.back();
            pool_.pop_back();
            return image;
        }
    }
    // Made outside the lock; the caller owns the image until it is recycled or deleted.
    return new YuvFrameImage();
}

void StreamVideoOutput::recycleFrameImage(YuvFrameImage* image) {
    if (!image)
        return;
    // The codec's frame goes back at once, not when the image is reused.
    image->releaseHeld();
    std::lock_guard<std::mutex> hold(frameLock_);
    pool_.push_back(image);
}

std::unique_ptr<VideoDecoder> StreamVideoOutput::handOut(std::unique_ptr<VideoDecoder> decoder) {
    if (decoder) {
        std::lock_guard<std::mutex> hold(frameLock_);
        handedOut_ = true;
    }
    return decoder;
}

std::unique_ptr<VideoDecoder> StreamVideoOutput::platformDecoder(int32_t codec, int32_t audioCodec) {
    if (codec != kVideoCodecH264 || audioCodec != kNoTrackCodec)
        return nullptr;
    return handOut(VideoDecoder::createPlatform(kVideoCodecH264));
}

std::unique_ptr<VideoDecoder> StreamVideoOutput::layerDecoder() {
    return handOut(VideoDecoder::createPlatform(kVideoCodecH264));
}

std::unique_ptr<VideoDecoder> StreamVideoOutput::probeDecoder(int32_t codec) {
    // The range check comes before the narrowing cast: 263 would otherwise wrap to 7 and be
    // answered as H.264.
    if (codec < 0 || codec > 15)
        return nullptr;
    return handOut(VideoDecoder::createPlatform(uint8_t(codec)));
}

void StreamVideoOutput::setTextureTarget(std::shared_ptr<StreamTextureTarget> target) {
    std::lock_guard<std::mutex> hold(frameLock_);
    textureTarget_ = std::move(target);
}

std::shared_ptr<VideoTextureProvider> StreamVideoOutput::textureProvider() const {
    std::shared_ptr<StreamTextureTarget> target;
    {
        std::lock_guard<std::mutex> hold(frameLock_);
        target = textureTarget_;
    }
    return target ? target->provider() : nullptr;
}

bool StreamVideoOutput::imagesWanted() const {
    std::lock_guard<std::mutex> hold(frameLock_);
    // Takes the target's lock while frameLock_ is held. StreamTextureTarget does not call back
    // into the output, so this order cannot deadlock.
    return !textureTarget_ || textureTarget_->imagesToo();
}

bool StreamVideoOutput::textureFor(const uint8_t* luma, const uint8_t* cb, const uint8_t* cr, int32_t lumaStride,
                                   int32_t chromaStride, int32_t width, int32_t height, VideoFrameRecord& record) {
    if (width <= 0 || height <= 0)
        return false;
    std::shared_ptr<VideoTextureProvider> provider = textureProvider();
    if (!provider)
        return false;
    VideoFramePlanes* frame = provider->frameFor(luma, cb, cr, lumaStride, chromaStride, width, height);
    if (!frame)
        return false;
    // Only once the new frame is in hand does the old one go back, so a failed call leaves the
    // record as it was. This must come before the assignments, as it clears the same fields.
    releaseTexture(record);
    record.texture = frame;
    record.textureProvider = std::move(provider);
    record.textureWidth = width;
    record.textureHeight = height;
    std::lock_guard<std::mutex> hold(frameLock_);
    handedOut_ = true;
    return true;
}

void StreamVideoOutput::releaseTexture(VideoFrameRecord& record) {
    // The frame goes to the provider that lent it, which may differ from the target's present one
    // if the stream has changed textures since.
    if (record.texture && record.textureProvider)
        record.textureProvider->releaseFrame(record.texture);
    record.texture = nullptr;
    record.textureProvider.reset();
    record.textureWidth = record.textureHeight = 0;
}

void StreamVideoOutput::releaseRecord(VideoFrameRecord& record) {
    recycleFrameImage(record.image);
    releaseSurface(record.surface);
    releaseTexture(record);
    record.image = nullptr;
    record.surface = nullptr;
}

void StreamVideoOutput::destroyRecord(VideoFrameRecord& record) {
    delete record.image;
    releaseSurface(record.surface);
    releaseTexture(record);
    record.image = nullptr;
    record.surface = nullptr;
}


void StreamVideoOutput::drain() {
    std::vector<YuvFrameImage*> gone;
    {
        std::lock_guard<std::mutex> hold(frameLock_);
        // Swapping empties the pool under the lock and leaves the deletes outside it. Images still
        // in records are not in the pool and are untouched.
        gone.swap(pool_);
    }
    for (YuvFrameImage* image : gone)
        delete image;
}

bool StreamVideoOutput::handedOut() const {
    std::lock_guard<std::mutex> hold(frameLock_);
    return handedOut_;
}

size_t StreamVideoOutput::pooledImages() const {
    std::lock_guard<std::mutex> hold(frameLock_);
    return pool_.size();
}

}  // namespace tuvo
