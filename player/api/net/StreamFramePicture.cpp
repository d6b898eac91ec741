#include "player/api/net/StreamFramePicture.h"

#include "player/api/net/StreamVideoDisplays.h"

#include "player/display/DisplayList.h"
#include "player/display/DisplayNode.h"
#include "player/display/VideoFrameSink.h"

namespace tuvo {

StreamFramePicture::~StreamFramePicture() {
    if (owner_)
        owner_->pictureGone(this);
}

void StreamFramePicture::readPlanes(YuvFrameImage& from) {
    planes_ = from.planes();
    handle_ = VideoCodecHandle{};
    handle_.converter = from.converter();
    handle_.width = from.width();
    handle_.height = from.height();
    handle_.planes = &planes_;
    handle_.lumaStride = from.lumaStride();
    handle_.chromaStride = from.chromaStride();
    handle_.alphaStride = from.alphaStride();
}

bool StreamFramePicture::show(DisplayNode* node, const VideoFrameRecord& record, const std::string& description) {
    int32_t width = 0, height = 0;
    if (YuvFrameImage* image = record.image) {
        if (image->empty() || !image->converter())
            return false;
        width = image->width();
        height = image->height();
        bool alpha = image->planeCount() == 2;
        // As the codecs' own pictures: the rasterizer reads a picture much
        // larger than its display from the planes, and converts any other
        // once into 32-bit pixels; a GPU display uploads the planes. An
        // alpha plane is blended from 32-bit pixels.
        VideoSurfaceUse use = VideoSurfaceUse::Yes;
        DisplayList* list = node ? node->getDisplayList() : nullptr;
        if (node && !(list && list->gpuDisplay))
            use = shouldUseSurface(width, height, node) ? VideoSurfaceUse::Yes : VideoSurfaceUse::No;
        if (!prepareFrameTarget(node, width, height, use, alpha ? VideoKeepSurface::Yes : VideoKeepSurface::No))
            return false;
        readPlanes(*image);
        image_ = image;
        if (colorSpace() != image->colourMatrix() || fullRange() != image->fullRange())
            setColorSpace(image->colourMatrix(), image->fullRange());
        markTransparent(alpha);
    } else if (VideoFrameSurface* surface = record.surface) {
        // The surface's frame, as its display hands it out for showing: the
        // pixels stay the picture's while the stage writes other frames.
        SoftwareVideoDisplay* display = surface->owner();
        display->selectBuffer(surface);
        std::shared_ptr<const VideoPixels> pixels = display->takeFrame();
        if (!pixels || pixels->width != surface->width() || pixels->height != surface->height())
            return false;
        width = pixels->width;
        height = pixels->height;
        handle_ = VideoCodecHandle{};
        planes_ = FramePlanes{};
        image_ = nullptr;
        if (!showPixels(node, std::move(pixels)))
            return false;
        markTransparent(false);
    } else if (record.texture && node && videoFrameSinkOf(node)) {
        // Only in a texture's frame (texture mode): the picture is the
        // texture's; the node that feeds it keeps its colour and sizes.
        width = record.textureWidth;
        height = record.textureHeight;
        if (!prepareFrameTarget(node, width, height, VideoSurfaceUse::Yes, VideoKeepSurface::No))
            return false;
        handle_ = VideoCodecHandle{};
        planes_ = FramePlanes{};
        image_ = nullptr;
        if (colorSpace() != record.colourMatrix || fullRange() != record.fullRange)
            setColorSpace(record.colourMatrix, record.fullRange);
        markTransparent(false);
    } else {
        return false;
    }
    // The record's size is the picture's as shown: the coded picture less
    // its hidden margins (VP6's crop), or stretched by its pixel aspect.
    int32_t crop[4] = {0, 0, 0, 0};
    int32_t aspectNumerator = 1, aspectDenominator = 1;
    if (record.width > 0 && record.width <= width)
        crop[1] = width - record.width;
    else if (record.width > width) {
        aspectNumerator = record.width;
        aspectDenominator = width;
    }
    if (record.height > 0 && record.height <= height)
        crop[3] = height - record.height;
    setCrop(crop, aspectNumerator, aspectDenominator);
    if (description != description_) {
        if (!description_.empty())
            noteRenderStateChanged();
        description_ = description;
    }
    // A planar picture is converted only if a display asks for its 32-bit
    // form: one drawn texel for pixel reads the planes.
    return finishFrame(VideoOutput::Deferred);
}

void StreamFramePicture::keepCopy() {
    if (!image_ || !handle_.planes)
        return;
    int32_t matrix = colorSpace();
    bool full = fullRange();
    if (!kept_.copyFrom(planes_, handle_.lumaStride, handle_.chromaStride, handle_.alphaStride, handle_.width,
                        handle_.height)) {
        // Nothing to keep it in: the picture goes rather than reading
        // planes that are no longer the display's.
        handle_ = VideoCodecHandle{};
        planes_ = FramePlanes{};
        image_ = nullptr;
        prepareFrameTarget(nullptr, 0, 0, VideoSurfaceUse::No, VideoKeepSurface::No);
        return;
    }
    kept_.setColourSpace(matrix, full);
    readPlanes(kept_);
    image_ = nullptr;
}

bool StreamFramePicture::codecDescription(std::string* out) const {
    if (description_.empty())
        return false;
    *out = description_;
    return true;
}

}  // namespace tuvo
