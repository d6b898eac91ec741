// The software video display: where decoded video goes when the display
// shows it in no hardware plane. It keeps a ring of 24 frame surfaces the
// decoders fill (bufferFor, then selectBuffer when a frame is complete) and
// the drawing code takes the current one from (takeFrame), and up to four
// plane images a decoder writes directly (the plane interface: setPlaneSize,
// lockPlane, finishPlane, setPlaneRects, takePlaneImage).
//
// Threads: decoder threads call the ring and plane operations, the drawing
// code takes frames on the main thread; every operation takes the display's
// recursive lock. The frame and plane image handed out stay valid while the
// caller holds them, whatever the ring does meanwhile.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>

#include "player/base/geom/SRECT.h"
#include "player/render/video/VideoFrameSurface.h"

namespace tuvo {

class BackgroundThreadPool;

class SoftwareVideoDisplay {
public:
    static constexpr int32_t kKind = 18;
    static constexpr int32_t kRingSize = 24;
    static constexpr int32_t kMaxPlanes = 4;

    // pool: the threads conversions split over (may be null). markFrames:
    // hardware video planes are disabled by the settings, and each finished
    // frame carries a marker that tells software frames on screen.
    SoftwareVideoDisplay(BackgroundThreadPool* pool, bool markFrames);
    ~SoftwareVideoDisplay();
    SoftwareVideoDisplay(const SoftwareVideoDisplay&) = delete;
    SoftwareVideoDisplay& operator=(const SoftwareVideoDisplay&) = delete;

    int32_t kind() const { return kKind; }
    BackgroundThreadPool* pool() const { return pool_; }
    bool marksFrames() const { return markFrames_; }
    std::recursive_mutex& mutex() const { return mutex_; }

    // ---- colour ----
    // The colour space frames are shown in: matrix 0 BT.601, 1 BT.709, 2
    // SMPTE 240M; limited range has black at 16.
    void setColorSpace(int32_t matrix, bool fullRange);
    // The Cb-to-blue coefficient of the colour space (for limited range
    // scaled by 255/224), and the black level.
    float blueCoefficient() const;
    uint8_t blackLevel() const;
    // The matrix a frame is converted with: recovered from the blue
    // coefficient (BT.709 near 1.8556, SMPTE 240M near 1.826, else BT.601).
    int32_t conversionMatrix() const;

    // ---- the ring ----
    // The surface at index (0..23) for a frame of width x height: the one
    // there when it takes the size, else a new one. Null for an index
    // outside the ring or a size refused.
    VideoFrameSurface* bufferFor(int32_t index, int32_t width, int32_t height);
    VideoFrameSurface* createBuffer(int32_t index, int32_t width, int32_t height);
    void releaseBuffer(int32_t index);
    // The surface's frame is the one to show next.
    void selectBuffer(VideoFrameSurface* surface);
    // The surface goes out of the ring without being deleted (the caller
    // owns it from now on).
    std::unique_ptr<VideoFrameSurface> forgetBuffer(VideoFrameSurface* surface);
    int32_t currentIndex() const;
    // The current surface's pixels, which become the shown frame (the last
    // one shown when no surface is current).
    std::shared_ptr<const VideoPixels> takeFrame();

    // ---- the plane interface ----
    void setPlaneSize(int32_t width, int32_t height);
    // The current plane (made on first use, at the plane size): the address
    // of the rectangle's first pixel and the stride.
    uint8_t* lockPlane(const SRECT& rect, int32_t* stride);
    void finishPlane();
    // Up to four pairs of source (plane pixels) and destination rectangles.
    void setPlaneRects(const SRECT* source, const SRECT* dest, int32_t count);
    int32_t planeRects(SRECT* source, SRECT* dest) const;
    void releasePlanes();
    // The current plane's pixels when planes are in use, which become the
    // shown plane image.
    std::shared_ptr<const VideoPixels> takePlaneImage();

private:
    BackgroundThreadPool* pool_;
    bool markFrames_;
    mutable std::recursive_mutex mutex_;
    int32_t matrix_ = 0;
    bool fullRange_ = false;
    std::unique_ptr<VideoFrameSurface> ring_[kRingSize];
    int32_t current_ = -1;
    std::shared_ptr<const VideoPixels> shownFrame_;

    int32_t planeWidth_ = 0, planeHeight_ = 0;
    std::unique_ptr<VideoFrameSurface> planes_[kMaxPlanes];
    int32_t currentPlane_ = 0;
    int32_t planeCount_ = 0;
    SRECT planeSource_[kMaxPlanes] = {};
    SRECT planeDest_[kMaxPlanes] = {};
    std::shared_ptr<const VideoPixels> shownPlane_;
};

}  // namespace tuvo
