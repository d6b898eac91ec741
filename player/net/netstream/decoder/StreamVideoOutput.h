// What a stream's video stages draw into: pooled planar images, 32-bit
// surfaces for Screen Video (the ring surfaces of a software video
// display: the stage host's, which the stream hands over, else one of the
// output's own), the frames of a Stage3D video texture in texture mode,
// and the platform's H.264 decoder; and what takes the pictures of
// given-back frame records back. Shared by the decode thread (which takes)
// and the player's thread (which gives back); the pool and the ring's use
// are guarded by the output's frame lock.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "player/display/VideoDecoder.h"
#include "player/net/netstream/decoder/StreamDecoder.h"
#include "player/render/video/SoftwareVideoDisplay.h"

namespace tuvo {

class VideoTextureProvider;

// A stream's texture mode, shared by the stream's displays (the player's
// thread, which set it whenever the displays change) and the outputs of its
// video stages (the decode thread, which read it for every picture): the
// provider of the video texture the stream feeds, held weakly (the
// texture's context disposes it at any time), and whether a display beside
// the texture (a Video) needs the pictures as images too.
class StreamTextureTarget {
public:
    void set(const std::weak_ptr<VideoTextureProvider>& provider, bool imagesToo);
    void clear() { set({}, true); }
    // Null when the stream feeds no texture, or its texture went (or was
    // retired).
    std::shared_ptr<VideoTextureProvider> provider() const;
    bool imagesToo() const;

private:
    mutable std::mutex lock_;
    std::weak_ptr<VideoTextureProvider> provider_;
    bool imagesToo_ = true;
};

class StreamVideoOutput {
public:
    StreamVideoOutput() = default;
    ~StreamVideoOutput();  // drains the pool
    StreamVideoOutput(const StreamVideoOutput&) = delete;
    StreamVideoOutput& operator=(const StreamVideoOutput&) = delete;

    // The display the surfaces come from; the first one given stays (the
    // surfaces handed out belong to it).
    void setVideoDisplay(std::shared_ptr<SoftwareVideoDisplay> display);
    SoftwareVideoDisplay* videoDisplay() const;
    // A 32-bit surface of the size from the display's ring, one no record
    // holds (null for an empty or too large size, or when every surface of
    // the ring is held).
    VideoFrameSurface* createSurface(int32_t width, int32_t height);
    // The surface is free for another picture; pixels taken from it for
    // showing stay whole.
    void releaseSurface(VideoFrameSurface* surface);
    // A pooled image (the newest given back), else a new empty one.
    YuvFrameImage* acquireFrameImage();
    void recycleFrameImage(YuvFrameImage* image);
    // The platform's decoder of a codec: H.264 (7) with no sound bound to
    // it; null for every other codec and when the platform has none.
    std::unique_ptr<VideoDecoder> platformDecoder(int32_t codec, int32_t audioCodec);
    // The H.264 decoder a platform video layer or the GPU display offers;
    // with neither (no Linux display decodes on its own), the platform
    // window's, which is the platform's H.264 decoder. Null when there is
    // none.
    std::unique_ptr<VideoDecoder> layerDecoder();
    // Whether the platform decodes a codec, answered by making its decoder
    // (the platform's own, not the player's: none for the codecs only the
    // player decodes). Null when it cannot.
    std::unique_ptr<VideoDecoder> probeDecoder(int32_t codec);
    // Texture mode: the stream's target, read for every picture (null:
    // never in texture mode).
    void setTextureTarget(std::shared_ptr<StreamTextureTarget> target);
    // The provider of the texture the stream feeds now (null: none).
    std::shared_ptr<VideoTextureProvider> textureProvider() const;
    // Whether the pictures go into images besides textures (a Video shows
    // the stream beside its texture); true outside texture mode.
    bool imagesWanted() const;
    // A frame of the texture holding a copy of a 4:2:0 picture, put into
    // the record (true); false outside texture mode, when the texture has
    // no frame free or refuses the picture.
    bool textureFor(const uint8_t* luma, const uint8_t* cb, const uint8_t* cr, int32_t lumaStride,
                    int32_t chromaStride, int32_t width, int32_t height, VideoFrameRecord& record);
    // The record's texture frame back to its provider (the record lets go
    // of the provider).
    void releaseTexture(VideoFrameRecord& record);
    // The record's image back to the pool, its surface released, its
    // texture frame given back; the record is cleared.
    void releaseRecord(VideoFrameRecord& record);
    // The record's image and surface freed outright, its texture frame
    // given back; cleared.
    void destroyRecord(VideoFrameRecord& record);
    // Frees every pooled image.
    void drain();
    // Whether a surface, a texture frame or a platform decoder was handed
    // out.
    bool handedOut() const;
    size_t pooledImages() const;

private:
    // Marks a decoder the platform gave as handed out.
    std::unique_ptr<VideoDecoder> handOut(std::unique_ptr<VideoDecoder> decoder);

    mutable std::mutex frameLock_;
    std::shared_ptr<SoftwareVideoDisplay> display_;
    // The surface each ring index handed out while a record holds it.
    VideoFrameSurface* held_[SoftwareVideoDisplay::kRingSize] = {};
    std::vector<YuvFrameImage*> pool_;
    bool handedOut_ = false;
    std::shared_ptr<StreamTextureTarget> textureTarget_;
};

}  // namespace tuvo
