/*
 * Passes decoded frames from ring slots to the drawing side under one recursive lock, which lets
 * these methods call each other and lets the surfaces lock the same mutex again. A slot is filled
 * through bufferFor, selectBuffer makes it current, and takeFrame takes its pixels and remembers
 * them as the shown frame. Directly written planes take a parallel path through lockPlane and
 * finishPlane to takePlaneImage, which needs a rectangle count above zero. Surfaces read the
 * colour settings back when they convert.
 */
#include "player/render/video/SoftwareVideoDisplay.h"

#include <algorithm>
#include <cmath>

namespace tuvo {

namespace {

// The Cb weight kb of each matrix: the Cb-to-blue coefficient is 2 - 2 kb.
constexpr float kBlueWeight[3] = {0.114f, 0.0722f, 0.087f};
// Limited-range chroma spans 224 of the 255 code steps; dividing a coefficient by this stretches
// it to full scale.
constexpr float kLimitedChroma = 224.0f / 255.0f;

bool sizeAccepted(VideoFrameSurface* s, int32_t width, int32_t height) {
    return s && (s->width() == width && s->height() == height ? true : s->resize(width, height));
}

}  // namespace

SoftwareVideoDisplay::SoftwareVideoDisplay(BackgroundThreadPool* pool, bool markFrames)
    : pool_(pool), markFrames_(markFrames) {}

SoftwareVideoDisplay::~SoftwareVideoDisplay() {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    for (auto& s : ring_)
        s.reset();
    for (auto& p : planes_)
        p.reset();
}

void SoftwareVideoDisplay::setColorSpace(int32_t matrix, bool fullRange) {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    // A matrix outside 0 to 2 falls back to 0, which keeps the index into kBlueWeight in bounds.
    matrix_ = matrix >= 0 && matrix <= 2 ? matrix : 0;
    fullRange_ = fullRange;
}

float SoftwareVideoDisplay::blueCoefficient() const {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    float c = 2.0f - 2.0f * kBlueWeight[matrix_];
    // For matrix 1, c is 2 - 0.1444 = 1.8556; limited range divides it by 0.8784, giving about
    // 2.1124.
    return fullRange_ ? c : c / kLimitedChroma;
}

uint8_t SoftwareVideoDisplay::blackLevel() const {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    return fullRange_ ? 0 : 16;
}

int32_t SoftwareVideoDisplay::conversionMatrix() const {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    float c = blueCoefficient();
    // Undoes the limited-range scaling so that the same comparisons serve both ranges; their
    // tolerance absorbs the rounding of dividing and multiplying back. Matrix 0 gives 1.772, which
    // matches neither value and falls through to 0.
    if (!fullRange_)
        c *= kLimitedChroma;
    if (std::fabs(c - 1.8556f) < 0.0001f)
        return 1;
    if (std::fabs(c - 1.826f) < 0.0001f)
        return 2;
    return 0;
}

VideoFrameSurface* SoftwareVideoDisplay::createBuffer(int32_t index, int32_t width, int32_t height) {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    if (index < 0 || index >= kRingSize)
        return nullptr;
    // The new surface is sized before it enters the slot, so a refused size leaves the old surface
    // in place. On success the old one is deleted; the ring owns the surface behind the returned
    // pointer.
    auto surface = std::make_unique<VideoFrameSurface>(this);
    if (!surface->resize(width, height))
        return nullptr;
    ring_[index] = std::move(surface);
    return ring_[index].get();
}

void SoftwareVideoDisplay::releaseBuffer(int32_t index) {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    if (index < 0 || index >= kRingSize)
        return;
    // A frame already taken for showing stays with the one showing it.
    ring_[index].reset();
    if (current_ == index)
        current_ = -1;
}

VideoFrameSurface* SoftwareVideoDisplay::bufferFor(int32_t index, int32_t width, int32_t height) {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    if (index < 0 || index >= kRingSize)
        return nullptr;
    if (sizeAccepted(ring_[index].get(), width, height))
        return ring_[index].get();
    // Reached when the slot is empty or its surface refused the size. Releasing first also clears
    // current_ if it named this slot, so takeFrame repeats the last shown frame until another
    // selectBuffer.
    releaseBuffer(index);
    return createBuffer(index, width, height);
}

void SoftwareVideoDisplay::selectBuffer(VideoFrameSurface* surface) {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    for (int32_t i = 0; i < kRingSize; ++i) {
        // A null or unknown surface leaves the current choice as it was.
        if (surface && ring_[i].get() == surface) {
            current_ = i;
            return;
        }
    }
}

std::unique_ptr<VideoFrameSurface> SoftwareVideoDisplay::forgetBuffer(VideoFrameSurface* surface) {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    for (int32_t i = 0; i < kRingSize; ++i) {
        // The null check keeps a null argument from matching an empty slot.
        if (surface && ring_[i].get() == surface) {
            if (current_ == i)
                current_ = -1;
            // The surface still locks through this display, so the display must outlive it.
            return std::move(ring_[i]);
        }
    }
    return nullptr;
}

int32_t SoftwareVideoDisplay::currentIndex() const {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    return current_;
}

std::shared_ptr<const VideoPixels> SoftwareVideoDisplay::takeFrame() {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    // The reference kept in shownFrame_ makes the surface copy its pixels before the next write,
    // so the frame on show does not change.
    if (current_ >= 0 && current_ < kRingSize && ring_[current_])
        shownFrame_ = ring_[current_]->takePixels();
    return shownFrame_;
}

void SoftwareVideoDisplay::setPlaneSize(int32_t width, int32_t height) {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    planeWidth_ = width;
    planeHeight_ = height;
}

uint8_t* SoftwareVideoDisplay::lockPlane(const SRECT& rect, int32_t* stride) {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    std::unique_ptr<VideoFrameSurface>& plane = planes_[currentPlane_];
    if (!plane)
        plane = std::make_unique<VideoFrameSurface>(this);
    // Does nothing at an unchanged size, so pixels written under earlier locks survive; a new size
    // starts from zeroed pixels.
    if (!plane->resize(planeWidth_, planeHeight_))
        return nullptr;
    return plane->lockPixels(rect, stride);
}

void SoftwareVideoDisplay::finishPlane() {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    if (planes_[currentPlane_])
        planes_[currentPlane_]->finishFrame();
}

void SoftwareVideoDisplay::setPlaneRects(const SRECT* source, const SRECT* dest, int32_t count) {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    // A count of 6 stores four pairs and -1 stores none.
    planeCount_ = std::clamp(count, 0, kMaxPlanes);
    for (int32_t i = 0; i < planeCount_; ++i) {
        planeSource_[i] = source[i];
        planeDest_[i] = dest[i];
    }
}

int32_t SoftwareVideoDisplay::planeRects(SRECT* source, SRECT* dest) const {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    for (int32_t i = 0; i < planeCount_; ++i) {
        if (source)
            source[i] = planeSource_[i];
        if (dest)
            dest[i] = planeDest_[i];
    }
    return planeCount_;
}

void SoftwareVideoDisplay::releasePlanes() {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    for (auto& p : planes_)
        p.reset();
    // shownPlane_ is kept, so takePlaneImage goes on returning the last image.
    planeCount_ = 0;
    currentPlane_ = 0;
}

std::shared_ptr<const VideoPixels> SoftwareVideoDisplay::takePlaneImage() {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    if (planeCount_ > 0 && planes_[currentPlane_] && planes_[currentPlane_]->finished())
        shownPlane_ = planes_[currentPlane_]->takePixels();
    return shownPlane_;
}

}  // namespace tuvo
