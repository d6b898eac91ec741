// What ties a Stage3D video texture to its NetStream or camera: a hidden
// video node, never placed on a stage, that the source shows its pictures
// on exactly as on a Video's node; the pictures then go to the texture's
// device resource (as planes, converted at the next draw), and the
// texture's script object hears "renderState" when the way of rendering
// is known and "textureReady" for every shown frame.
//
// The Context3D's native half owns the bindings (one per video texture)
// and marks their nodes. The script halves keep the texture object (the
// context's list of video textures) and the source object (the texture's)
// alive while a binding exists, so the raw pointers here stay valid until
// release; a binding destroyed with its context during a collection
// touches neither its node nor its source (either may have gone first).
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "player/display/VideoFrameSink.h"

namespace tuvo {

class Context3DObject;
class EventDispatcherObject;
class GC;
class VideoDisplaySource;
class Context3DVideoTexture;

class VideoTextureBinding final : public VideoFrameSink {
public:
    VideoTextureBinding(Context3DObject* context, uint32_t id, EventDispatcherObject* texture, DisplayNode* node);
    ~VideoTextureBinding() override;
    VideoTextureBinding(const VideoTextureBinding&) = delete;
    VideoTextureBinding& operator=(const VideoTextureBinding&) = delete;

    uint32_t id() const { return id_; }
    EventDispatcherObject* texture() const { return texture_; }
    // The node shows the source's pictures (null detaches it). The same
    // source again changes nothing; a camera's next first frame tells the
    // render state again.
    void attach(VideoDisplaySource* source, VideoFrameOrigin origin);
    // Detaches the source and leaves the registry: no event follows.
    void release();
    // The decoded picture's size: the source's while it has one, else the
    // last frame's.
    int32_t videoWidth() const;
    int32_t videoHeight() const;
    // Before a stream's first picture the stream runs its update step, so
    // that a size read just after play sees the first picture's. Scripts
    // may run (and dispose this binding): true when the step ran, and
    // nothing of the binding is touched after it.
    bool refreshVideoSize();
    void trace(GC* gc) const;

    void pictureDecoded(DisplayNode* node, VideoDecoder* decoder) override;
    std::weak_ptr<VideoTextureProvider> textureProvider() const override;
    bool textureDecoded(DisplayNode* node, VideoDecoder* decoder, VideoTextureProvider* provider,
                        VideoFramePlanes* frame) override;
    void dispatchRenderState(const char* status, int32_t colorSpaceCode, const std::string& codecInfo) override;
    void notifyFrameReady(VideoFrameOrigin origin) override;
    void nativePicture(const uint32_t* pixels, int32_t rowWords, int32_t width, int32_t height) override;

private:
    // The colour state and sizes of a picture just delivered.
    static void notePicture(Context3DVideoTexture* t, VideoDecoder* decoder);
    // 32-bit pixels into the resource, shown as they are; false when the
    // resource refused them.
    static bool deliverPixels(Context3DVideoTexture* t, const uint32_t* pixels, int32_t rowWords, int32_t width,
                              int32_t height);

    Context3DObject* context_;
    uint32_t id_;
    EventDispatcherObject* texture_;
    DisplayNode* node_;
    VideoDisplaySource* source_ = nullptr;
    VideoFrameOrigin origin_ = VideoFrameOrigin::Stream;
    bool firstCameraFrame_ = true;
};

}  // namespace tuvo
