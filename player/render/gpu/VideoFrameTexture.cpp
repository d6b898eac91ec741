/*
 * Puts a set of video planes behind a texture interface: the plane set does the binding and
 * releasing of textures, while the colour matrix and range kept here are combined with its layout
 * into source flags.
 */
#include "player/render/gpu/VideoFrameTexture.h"

#include "player/render/gpu/GpuRenderer.h"

namespace tuvo {

VideoFrameTexture::~VideoFrameTexture() {
    // The GL names are the renderer's to drop (release) before it goes.
}

void VideoFrameTexture::setColorMatrix(ColorMatrix matrix, Range range) {
    matrix_ = matrix;
    range_ = range;
}

uint32_t VideoFrameTexture::sourceFlags() const {
    Layout layout = planes_.layout();
    // RGBA returns early, so the matrix and range count only for the YUV layouts.
    if (layout == Layout::Rgba)
        return kSourceTranslucent | kSourceRedBlueSwapped;
    uint32_t flags = layout == Layout::YuvAlpha ? (kSourceYuvAlpha | kSourceTranslucent) : kSourceYuvOpaque;
    switch (matrix_) {
    case ColorMatrix::Bt709: flags |= kSourceYuvMatrixA; break;
    case ColorMatrix::Smpte240: flags |= kSourceYuvMatrixB; break;
    case ColorMatrix::Fcc: flags |= kSourceYuvMatrixC; break;
    // Bt601 is the case with no matrix bit: YuvAlpha in Bt601 at full range gives kSourceYuvAlpha,
    // kSourceTranslucent and kSourceYuvFullRange.
    case ColorMatrix::Bt601: break;
    }
    if (range_ == Range::Full)
        flags |= kSourceYuvFullRange;
    return flags;
}

bool VideoFrameTexture::bind(GpuRenderer* renderer, int32_t unit, int32_t, int32_t mode) {
    // With no planes this fails before the renderer is touched.
    if (planes_.planeCount() == 0)
        return false;
    renderer->ensureContext();
    // Every mode other than kFilterLinear samples nearest.
    return planes_.bind(renderer->player(), unit,
                        mode == kFilterLinear ? VideoFramePlanes::Sampling::Linear : VideoFramePlanes::Sampling::Nearest);
}

void VideoFrameTexture::unbind(GpuRenderer*, int32_t unit) { planes_.unbind(unit); }

void VideoFrameTexture::release(GpuRenderer* renderer, GlNameRelease names) {
    // Without a renderer there is no context to delete in: forget the names.
    if (!renderer)
        names = GlNameRelease::Forget;
    // Delete implies a renderer here, since null became Forget above.
    if (names == GlNameRelease::Delete)
        renderer->ensureContext();
    planes_.releaseTextures(names);
}

}  // namespace tuvo
