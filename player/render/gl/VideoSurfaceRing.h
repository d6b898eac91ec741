// The stage's video surface on a GL display: a frame ring (for a consumer
// that samples the frame as one texture) and the frame exchange through
// which a decoder thread hands over finished B G R A frames that the
// display draws on the stage. It follows the display's context as one of
// its GPU resources: a lost context forgets the textures, and the next
// draw makes them again from the frames' pixels.
#pragma once

#include <atomic>
#include <cstdint>

#include "player/base/geom/SRECT.h"
#include "player/render/gl/GpuResource.h"
#include "player/render/gl/VideoFrameExchange.h"
#include "player/render/gl/VideoTextureRing.h"

namespace tuvo {

class GlDisplaySurface;

class VideoSurfaceRing final : public VideoTextureRing {
public:
    // Registers with the display's resources.
    explicit VideoSurfaceRing(GlDisplaySurface* display);
    // Main thread: waits for a write in progress, then deletes the GL names
    // (the display's context made current); after the display went, only
    // the pixels go.
    ~VideoSurfaceRing() override;

    VideoFrameExchange& exchange() { return exchange_; }

    // Main thread, context current: draws the shown frame's rectangle pairs
    // with the display's blit programs, each destination moved by the stage
    // rectangle's origin (pixels; proj maps pixels to clip space),
    // premultiplied over what is there. False when there is nothing to
    // draw or the frame's texture could not be made.
    bool draw(const float proj[4], const SRECT& stageRect);

    // Frame uploads made by draw (a frame drawn again is not uploaded again).
    uint64_t uploads() const { return uploads_.load(std::memory_order_acquire); }

    void releaseGl(GlNameRelease names) override;

private:
    class Resource final : public GpuResource {
    public:
        Resource(GpuResourceHost* host, VideoSurfaceRing* ring) : GpuResource(host), ring_(ring) {}
        // The context is still current: the names are deleted.
        void release() override { ring_->releaseGl(GlNameRelease::Delete); }
        // Textures are made again by the next draw and conversion.
        bool restore() override { return true; }

    private:
        VideoSurfaceRing* ring_;
    };

    bool uploadShown(VideoFrameExchange::Frame& frame);

    VideoFrameExchange exchange_;
    Resource resource_;
    std::atomic<uint64_t> uploads_{0};
};

}  // namespace tuvo
