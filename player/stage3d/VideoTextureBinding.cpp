#include "player/stage3d/VideoTextureBinding.h"

#include <cstring>

#include "PlayerClassNumbers.h"
#include "player/api/media/StageVideoObject.h"
#include "player/core/CorePlayer.h"
#include "player/core/PlayerStrings.h"
#include "player/core/PlayerVMCore.h"
#include "player/display/DisplayNode.h"
#include "player/display/VideoDecoder.h"
#include "player/display/VideoDisplaySource.h"
#include "player/render/gl/DisplaySurface.h"
#include "player/render/raster/RasterBitmap.h"
#include "player/security/PlayerSecurityState.h"
#include "player/stage3d/Context3DObject.h"
#include "vm/gc/GC.h"

namespace tuvo {


VideoTextureBinding::VideoTextureBinding(Context3DObject* context, uint32_t id, EventDispatcherObject* texture,
                                         DisplayNode* node)
    : context_(context), id_(id), texture_(texture), node_(node) {
    registerVideoFrameSink(node_, this);
}

VideoTextureBinding::~VideoTextureBinding() { unregisterVideoFrameSink(this); }

void VideoTextureBinding::attach(VideoDisplaySource* source, VideoFrameOrigin origin) {
    if (origin == VideoFrameOrigin::Camera)
        firstCameraFrame_ = true;
    if (source != source_) {
        // The movie player that played the source's file here shows
        // nowhere now.
        unlinkNativePlayer();
        if (source_)
            source_->detachDisplay(node_);
        source_ = source;
        origin_ = origin;
        if (source_)
            source_->attachDisplay(node_);
    }
    if (Context3DVideoTexture* t = context_->device().resourceOf<Context3DVideoTexture>(id_, kResourceVideoTexture))
        t->attached = source_ != nullptr;
}

void VideoTextureBinding::release() {
    unlinkNativePlayer();
    if (source_)
        source_->detachDisplay(node_);
    source_ = nullptr;
    unregisterVideoFrameSink(this);
}

int32_t VideoTextureBinding::videoWidth() const {
    if (source_ && origin_ == VideoFrameOrigin::Stream && source_->decodedWidth() > 0)
        return source_->decodedWidth();
    auto* t = context_->device().resourceOf<Context3DVideoTexture>(id_, kResourceVideoTexture);
    return t ? t->videoWidth : 0;
}

int32_t VideoTextureBinding::videoHeight() const {
    if (source_ && origin_ == VideoFrameOrigin::Stream && source_->decodedHeight() > 0)
        return source_->decodedHeight();
    auto* t = context_->device().resourceOf<Context3DVideoTexture>(id_, kResourceVideoTexture);
    return t ? t->videoHeight : 0;
}

bool VideoTextureBinding::refreshVideoSize() {
    if (!source_ || origin_ != VideoFrameOrigin::Stream || videoWidth() > 0)
        return false;
    source_->refreshVideoSize();
    return true;
}

void VideoTextureBinding::trace(GC* gc) const { gc->markObject(node_); }

void VideoTextureBinding::pictureDecoded(DisplayNode*, VideoDecoder* decoder) {
    auto* t = context_->device().resourceOf<Context3DVideoTexture>(id_, kResourceVideoTexture);
    if (!t || !decoder)
        return;
    FramePlanes planes;
    int32_t lumaStride = 0, chromaStride = 0, alphaStride = 0;
    if (decoder->planes(planes, lumaStride, chromaStride, alphaStride)) {
        if (t->deliverYuv(planes.luma, planes.cb, planes.cr, lumaStride, chromaStride, decoder->width(),
                          decoder->height()))
            notePicture(t, decoder);
        return;
    }
    RasterBitmap* picture = decoder->picture();
    // 32-bit pictures hold B, G, R, A bytes: 0xAARRGGBB words.
    if (!picture || decoder->externalFrame() || !picture->pixels() ||
        !deliverPixels(t, reinterpret_cast<const uint32_t*>(picture->pixels()), picture->rowBytes() / 4,
                       picture->width(), picture->height()))
        return;
    t->videoWidth = decoder->videoWidth() > 0 ? decoder->videoWidth() : t->frameWidth();
    t->videoHeight = decoder->videoHeight() > 0 ? decoder->videoHeight() : t->frameHeight();
    t->markColorDirty();
}

void VideoTextureBinding::notePicture(Context3DVideoTexture* t, VideoDecoder* decoder) {
    int32_t code = decoder->colorSpace() + (decoder->fullRange() ? kColorSpaceFullRange : 0);
    t->setColorMatrix(decoder->colorMatrix(), code, float(decoder->lumaOffset()));
    t->videoWidth = decoder->videoWidth() > 0 ? decoder->videoWidth() : t->frameWidth();
    t->videoHeight = decoder->videoHeight() > 0 ? decoder->videoHeight() : t->frameHeight();
    t->markColorDirty();
}

std::weak_ptr<VideoTextureProvider> VideoTextureBinding::textureProvider() const {
    // A texture of a lost context takes copies until its context goes (a
    // stream's decoders write into the next context's texture).
    auto* t = context_->device().resourceOf<Context3DVideoTexture>(id_, kResourceVideoTexture);
    if (!t || context_->device().isContextLost())
        return {};
    return t->provider;
}

bool VideoTextureBinding::textureDecoded(DisplayNode*, VideoDecoder* decoder, VideoTextureProvider* provider,
                                         VideoFramePlanes* frame) {
    auto* t = context_->device().resourceOf<Context3DVideoTexture>(id_, kResourceVideoTexture);
    if (!t || !decoder || !provider || t->provider.get() != provider || !provider->showFrame(frame))
        return false;
    notePicture(t, decoder);
    return true;
}

void VideoTextureBinding::nativePicture(const uint32_t* pixels, int32_t rowWords, int32_t width, int32_t height) {
    auto* t = context_->device().resourceOf<Context3DVideoTexture>(id_, kResourceVideoTexture);
    if (!t || !deliverPixels(t, pixels, rowWords, width, height))
        return;
    t->videoWidth = width;
    t->videoHeight = height;
    t->markColorDirty();
}

bool VideoTextureBinding::deliverPixels(Context3DVideoTexture* t, const uint32_t* pixels, int32_t rowWords,
                                        int32_t width, int32_t height) {
    if (!t->deliverArgb(pixels, rowWords, width, height))
        return false;
    t->setColorMatrix(nullptr, kColorSpaceRgb, 0.0f);
    return true;
}

void VideoTextureBinding::dispatchRenderState(const char* status, int32_t colorSpaceCode,
                                              const std::string& codecInfo) {
    VideoRenderStatus kind = std::strcmp(status, "accelerated") == 0 ? VideoRenderStatus::Accelerated
                             : std::strcmp(status, "software") == 0  ? VideoRenderStatus::Software
                                                                     : VideoRenderStatus::Unavailable;
    // The codec details are told only to content from the maker's sites.
    CorePlayer* player = texture_->playerCore()->player();
    bool told = player && player->security().isMakerSiteContent();
    dispatchRenderStateEvent(texture_, kPlayerVideoTextureEvent, kind, colorSpaceCode,
                             told ? codecInfo : std::string());
}

void VideoTextureBinding::notifyFrameReady(VideoFrameOrigin origin) {
    if (origin == VideoFrameOrigin::Camera && firstCameraFrame_) {
        firstCameraFrame_ = false;
        dispatchRenderState("software", kColorSpaceRgb, std::string());
        // A listener may have disposed the texture.
        if (!videoFrameSinkOf(node_))
            return;
    }
    auto* t = context_->device().resourceOf<Context3DVideoTexture>(id_, kResourceVideoTexture);
    if (!t || !t->isValid())
        return;
    texture_->dispatchSimpleEvent(texture_->playerCore()->constantString(kPlayerStrTextureReady), EventBubbles::No,
                                  EventCancelable::No);
}

}  // namespace tuvo
