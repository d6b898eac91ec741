/*
 * Keeps a ring of frame buffers that a decoder fills and the main thread shows. A buffer is
 * acquired, written and passed to frameArrived, which makes it current; then textureFor binds its
 * planes, or update converts it into the single RGBA texture that textureFor prefers from then on.
 * One non-recursive lock guards the slots, their use flags and hold counts, and is taken before a
 * buffer's own lock. Replaced or deleted buffers wait in a list of orphans until the main thread
 * can delete their textures with the context current.
 */
#include "player/render/gl/VideoTextureRing.h"

#include "player/render/gl/GlContextBase.h"
#include "player/render/gl/GlDisplaySurface.h"
#include "player/render/gl/GlHeaders.h"

namespace tuvo {

VideoTextureRing::VideoTextureRing(GlDisplaySurface* display, Fit fit) : VideoRgbaTarget(fit), display_(display) {
    if (display && display->context() && display->context()->powerOfTwoTextures)
        sides_ = VideoFramePlanes::TextureSides::PowerOfTwo;
}

std::unique_ptr<VideoFramePlanes> VideoTextureRing::makeEntry() const { return std::make_unique<VideoFramePlanes>(sides_); }

// The owner drops the GL names first (releaseGl, main thread); entries
// left with names here belong to a context that is gone.
VideoTextureRing::~VideoTextureRing() = default;

int32_t VideoTextureRing::bufferCount() const {
    std::lock_guard<std::mutex> lock(lock_);
    return bufferCount_;
}

int32_t VideoTextureRing::currentIndex() const {
    std::lock_guard<std::mutex> lock(lock_);
    return current_;
}

bool VideoTextureRing::currentFrameSize(int32_t* width, int32_t* height) const {
    std::lock_guard<std::mutex> lock(lock_);
    // Without a current frame both sizes are set to 0 and the result is false.
    VideoFramePlanes* entry = current_ >= 0 ? entries_[current_].get() : nullptr;
    *width = entry ? entry->frameWidth() : 0;
    *height = entry ? entry->frameHeight() : 0;
    return entry != nullptr;
}

int32_t VideoTextureRing::indexOf(const VideoFramePlanes* buffer) const {
    // Needed because empty slots hold null too: a null argument would otherwise match the first
    // empty slot.
    if (!buffer)
        return -1;
    for (int32_t i = 0; i < kMaxBuffers; ++i)
        if (entries_[i].get() == buffer)
            return i;
    return -1;
}

VideoFramePlanes* VideoTextureRing::createEntry(int32_t index, int32_t width, int32_t height,
                                                VideoFramePlanes::Layout layout) {
    if (index < 0 || index >= kMaxBuffers)
        return nullptr;
    // The new planes are allocated and filled before the lock is taken, so other threads are not
    // held up; if resize refuses the size, the slot keeps its old entry.
    std::unique_ptr<VideoFramePlanes> entry = makeEntry();
    if (!entry->resize(width, height, layout))
        return nullptr;
    std::lock_guard<std::mutex> lock(lock_);
    // The old entry may own textures and this thread may have no context, so it is set aside
    // rather than destroyed.
    if (entries_[index])
        orphans_.push_back(std::move(entries_[index]));
    entries_[index] = std::move(entry);
    return entries_[index].get();
}

void VideoTextureRing::deleteEntry(int32_t index) {
    if (index < 0 || index >= kMaxBuffers)
        return;
    std::lock_guard<std::mutex> lock(lock_);
    if (entries_[index])
        orphans_.push_back(std::move(entries_[index]));
    // The slot starts afresh. A later releaseHeld or frameArrived with the deleted buffer finds no
    // slot for it and does nothing.
    inUse_[index] = false;
    holds_[index] = 0;
    if (current_ == index) {
        current_ = -1;
        converted_ = false;
    }
}

VideoFramePlanes* VideoTextureRing::acquireBuffer(int32_t width, int32_t height, VideoFramePlanes::Layout layout) {
    std::lock_guard<std::mutex> lock(lock_);
    return acquireLocked(width, height, layout);
}

VideoFramePlanes* VideoTextureRing::acquireHeld(int32_t width, int32_t height, VideoFramePlanes::Layout layout) {
    std::lock_guard<std::mutex> lock(lock_);
    VideoFramePlanes* entry = acquireLocked(width, height, layout);
    // The count keeps the buffer from being freed by releaseBuffer, or by frameArrived when a
    // newer frame replaces it, until releaseHeld brings it back to zero.
    if (entry)
        holds_[indexOf(entry)] += 1;
    return entry;
}

void VideoTextureRing::releaseHeld(VideoFramePlanes* buffer) {
    std::lock_guard<std::mutex> lock(lock_);
    int32_t index = indexOf(buffer);
    if (index < 0 || holds_[index] == 0)
        return;
    holds_[index] -= 1;
    // The current buffer stays in use even without holds, as it is still being shown; frameArrived
    // frees it when another takes its place.
    if (holds_[index] == 0 && index != current_)
        inUse_[index] = false;
}

// Expects lock_ to be held, and taking it again here would deadlock. The search starts after the
// current slot and goes round once: with 3 buffers and slot 1 current it tries 2, 0 and 1. If all
// are busy the ring grows and slot 3 is used; at kMaxBuffers the result is null.
VideoFramePlanes* VideoTextureRing::acquireLocked(int32_t width, int32_t height, VideoFramePlanes::Layout layout) {
    int32_t start = current_ + 1 < bufferCount_ ? current_ + 1 : 0;
    int32_t index = start;
    while (busy(index)) {
        index = (index + 1) % bufferCount_;
        if (index != start)
            continue;
        if (bufferCount_ == kMaxBuffers)
            return nullptr;
        index = bufferCount_++;
        break;
    }
    std::unique_ptr<VideoFramePlanes>& slot = entries_[index];
    if (!slot)
        slot = makeEntry();
    // A reused entry keeps its planes when the size is the same; its old
    // textures go at its next bind on the main thread.
    if (!slot->resize(width, height, layout))
        return nullptr;
    // Set only after resize succeeded, so a refused size does not leave the slot marked as taken.
    inUse_[index] = true;
    return slot.get();
}

void VideoTextureRing::releaseBuffer(VideoFramePlanes* buffer) {
    std::lock_guard<std::mutex> lock(lock_);
    // A buffer that is current or held is left alone, so a late release cannot hand the shown
    // frame to a writer.
    for (int32_t i = 0; i < kMaxBuffers; ++i)
        if (buffer && entries_[i].get() == buffer && i != current_ && holds_[i] == 0)
            inUse_[i] = false;
}

bool VideoTextureRing::frameArrived(VideoFramePlanes* buffer) {
    std::lock_guard<std::mutex> lock(lock_);
    int32_t index = indexOf(buffer);
    if (index < 0)
        return false;
    // The entry it replaces is free again unless a taker still holds it.
    if (current_ >= 0 && current_ != index && holds_[current_] == 0)
        inUse_[current_] = false;
    // Changed after the old slot was freed above, which needs the old index. If slot 0 was current
    // and slot 2 arrives, 0 becomes free unless held, and the next search starts after 2.
    current_ = index;
    inUse_[index] = true;
    // Both steps are needed: this stops textureFor from returning the previous frame's converted
    // texture, and the dirty flag makes the next update draw.
    converted_ = false;
    markDirty();
    return true;
}

// Expects lock_ to be held and the context to be current.
void VideoTextureRing::deleteOrphans() {
    for (auto& orphan : orphans_)
        orphan->releaseTextures(GlNameRelease::Delete);
    orphans_.clear();
}

uint32_t VideoTextureRing::textureFor(int32_t unit) {
    std::lock_guard<std::mutex> lock(lock_);
    deleteOrphans();
    if (current_ < 0 || !entries_[current_])
        return 0;
    // The converted texture is returned without being bound, and unit is not used. Otherwise the
    // planes are bound from unit on and the name of the first one is returned.
    if (converted_ && texture())
        return texture();
    VideoFramePlanes* entry = entries_[current_].get();
    if (!entry->bind(display_ ? display_->player() : nullptr, unit, VideoFramePlanes::Sampling::Linear))
        return 0;
    return entry->planeTexture(0);
}

uint32_t VideoTextureRing::textureTarget() {
    std::lock_guard<std::mutex> lock(lock_);
    if (current_ < 0 || !entries_[current_])
        return 0;
    return VideoRgbaTarget::textureTarget();
}

bool VideoTextureRing::update(const BlitColorMatrix& matrix, bool* converted, float lumaOffset) {
    std::lock_guard<std::mutex> lock(lock_);
    deleteOrphans();
    if (converted)
        *converted = false;
    if (current_ < 0 || !entries_[current_])
        return false;
    VideoFramePlanes* entry = entries_[current_].get();
    // Set only for the length of convert, which calls back into bindSource and unbindSource. Those
    // run with lock_ already held and must not take it; the lock also keeps frameArrived from
    // changing the current entry meanwhile.
    converting_ = entry;
    bool ok = convert(display_, &matrix, entry->blitProgramType(), lumaOffset, entry->frameWidth(),
                      entry->frameHeight(), entry->inverseWidth(), entry->inverseHeight());
    converting_ = nullptr;
    // When no new frame arrived, convert returns true without drawing, and an existing texture
    // still counts as converted. After a failure this is false and textureFor falls back to
    // binding the planes.
    converted_ = ok && texture() != 0;
    if (converted)
        *converted = converted_;
    return ok;
}

// The conversion maps frame pixels one to one onto the target, so sampling
// is nearest: chroma is replicated over its 2 x 2 pixels as the codecs'
// software converter does, and both paths show the same picture.
bool VideoTextureRing::bindSource(GpuPlayerLink* player) {
    return converting_ && converting_->bind(player, 0, VideoFramePlanes::Sampling::Nearest);
}

void VideoTextureRing::unbindSource() {
    if (converting_)
        converting_->unbind(0);
}

void VideoTextureRing::releaseGl(GlNameRelease names) {
    std::lock_guard<std::mutex> lock(lock_);
    for (auto& entry : entries_)
        if (entry)
            entry->releaseTextures(names);
    for (auto& orphan : orphans_)
        orphan->releaseTextures(names);
    // Their names were deleted or forgotten just above, so only CPU memory is freed here. The
    // entries and the current index stay, so the same frame can be shown again without a new
    // arrival.
    orphans_.clear();
    converted_ = false;
    VideoRgbaTarget::releaseGl(names);
}

}  // namespace tuvo
