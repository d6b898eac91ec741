/*
 * Draws the newest frame of the exchange on the stage, one quad for each rectangle pair, and
 * uploads its pixels only when they or the texture changed. The draw method holds the exchange's
 * mutex from picking the frame to the last quad, so uploadShown runs under that lock. The textures
 * can be dropped at any time through releaseGl, since the pixels stay in the exchange and the next
 * draw defines them again.
 */
#include "player/render/gl/VideoSurfaceRing.h"

#include "player/render/gl/BlitProgramSet.h"
#include "player/render/gl/GlDisplaySurface.h"
#include "player/render/gl/GlErrors.h"
#include "player/render/gl/GlHeaders.h"
#include "player/render/gl/GlTextureSampling.h"

namespace tuvo {

VideoSurfaceRing::VideoSurfaceRing(GlDisplaySurface* display) : VideoTextureRing(display), resource_(display, this) {}

VideoSurfaceRing::~VideoSurfaceRing() {
    std::vector<uint32_t> names = exchange_.reset();
    // A display that went first detached its resources (after releasing
    // them): then there is no display to reach and nothing left to delete.
    bool displayAlive = resource_.owner() != nullptr;
    // The order of these tests matters: the owner is asked first, so that the display pointer is
    // not followed once the display has gone.
    bool current = displayAlive && display() && display()->context() && display()->makeCurrent();
    if (current)
        for (uint32_t name : names)
            glDeleteTextures(1, &name);
    // Has to run here, since the base destructor can no longer reach this class's override.
    // Without a current context the names are only set to zero.
    releaseGl(current ? GlNameRelease::Delete : GlNameRelease::Forget);
}

void VideoSurfaceRing::releaseGl(GlNameRelease names) {
    {
        // This lock ends before the base class takes its own, so the two are not held together
        // here.
        std::lock_guard<std::mutex> lock(exchange_.mutex());
        for (int32_t i = 0; i < 2; ++i) {
            VideoFrameExchange::Frame& f = exchange_.frame(i);
            if (f.texture && names == GlNameRelease::Delete)
                glDeleteTextures(1, &f.texture);
            f.texture = 0;
            // The pixels are still there: the next draw defines the
            // texture again from them.
            f.newSize = true;
        }
    }
    VideoTextureRing::releaseGl(names);
}

// Expects the exchange's mutex to be held. On success the frame's texture is left bound on unit 0,
// where draw samples it; on failure nothing is bound and the name is zero.
bool VideoSurfaceRing::uploadShown(VideoFrameExchange::Frame& f) {
    glActiveTexture(GL_TEXTURE0);
    if (!f.texture || f.newSize) {
        if (!f.texture)
            glGenTextures(1, &f.texture);
        glBindTexture(GL_TEXTURE_2D, f.texture);
        setClampedSampling(GL_LINEAR);
        // Rows of four-byte texels are multiples of 4 at any width, so this alignment skips no
        // bytes between rows.
        glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
        // B G R A bytes taken as R G B A texels; the blit swaps them back.
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, f.width, f.height, 0, GL_RGBA, GL_UNSIGNED_BYTE, f.pixels.data());
    } else if (f.changed) {
        // Same size as the existing storage, so only the content is replaced; a new size must take
        // the branch above.
        glBindTexture(GL_TEXTURE_2D, f.texture);
        glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
        glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, f.width, f.height, GL_RGBA, GL_UNSIGNED_BYTE, f.pixels.data());
    } else {
        glBindTexture(GL_TEXTURE_2D, f.texture);
        return true;
    }
    if (drainGlErrors(display()->player()) != 0) {
        glBindTexture(GL_TEXTURE_2D, 0);
        glDeleteTextures(1, &f.texture);
        f.texture = 0;
        f.newSize = true;
        return false;
    }
    // Cleared only after an upload without errors, so a failed one is repeated by the next draw.
    f.newSize = false;
    f.changed = false;
    ++uploads_;
    return true;
}

bool VideoSurfaceRing::draw(const float proj[4], const SRECT& stageRect) {
    if (!display() || !display()->blitResource())
        return false;
    std::lock_guard<std::mutex> lock(exchange_.mutex());
    VideoFrameExchange::Frame& f = exchange_.shownFrame();
    if (exchange_.pairCount() == 0 || f.width <= 0 || f.pixels.empty())
        return false;
    if (!uploadShown(f))
        return false;
    BlitProgramSet& blit = display()->blitResource()->set;
    float dx = stageRect.isEmpty() ? 0.0f : static_cast<float>(stageRect.xmin);
    float dy = stageRect.isEmpty() ? 0.0f : static_cast<float>(stageRect.ymin);
    float iw = 1.0f / static_cast<float>(f.width), ih = 1.0f / static_cast<float>(f.height);
    for (int32_t i = 0; i < exchange_.pairCount(); ++i) {
        const VideoFrameExchange::RectPair& p = exchange_.pair(i);
        // With the stage at xmin 20, a destination from 10 to 110 is drawn from 30 to 130. A
        // source from 0 to 320 in a frame 640 wide gives u from 0 to 0.5.
        float x0 = static_cast<float>(p.dest.xmin) + dx, x1 = static_cast<float>(p.dest.xmax) + dx;
        float y0 = static_cast<float>(p.dest.ymin) + dy, y1 = static_cast<float>(p.dest.ymax) + dy;
        float u0 = static_cast<float>(p.source.xmin) * iw, u1 = static_cast<float>(p.source.xmax) * iw;
        float v0 = static_cast<float>(p.source.ymin) * ih, v1 = static_cast<float>(p.source.ymax) * ih;
        const BlitVertex quad[4] = {{x0, y0, u0, v0}, {x1, y0, u1, v0}, {x0, y1, u0, v1}, {x1, y1, u1, v1}};
        blit.drawQuad(proj, quad, nullptr, kBlitPremultipliedBlend, kBlitBgraSwizzle, 0);
    }
    glBindTexture(GL_TEXTURE_2D, 0);
    return true;
}

}  // namespace tuvo
