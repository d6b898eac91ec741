// Where a hidden video node's pictures go instead of the stage: a node
// that no Video shows is registered with one when a Stage3D video texture
// owns it. The
// NetStream or camera the node is attached to shows each picture on the
// node as on any Video's, then hands it to the sink; after the frames of a
// tick, where scripts may run, it tells the sink which pictures were shown.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace tuvo {

class DisplayNode;
class VideoDecoder;
class VideoFrameSink;
class VideoFramePlanes;
class VideoTextureProvider;

// Who decoded a sink's picture.
enum class VideoFrameOrigin : uint8_t { Stream, Camera };

// What ties a sink to the platform's movie player that plays the stream
// attached to it (a file of the MP4 family takes that road, outside the
// stream's decoders): the player hands its pictures over while `sink` is
// set. The sink clears it when its source changes or it goes; the player
// then plays on, shown nowhere.
struct VideoFrameSinkLink {
    VideoFrameSink* sink = nullptr;
};

class VideoFrameSink {
public:
    virtual ~VideoFrameSink();
    // A new picture was decoded on the node (inside the source's update:
    // no script may run here). The decoder keeps it until its next frame.
    virtual void pictureDecoded(DisplayNode* node, VideoDecoder* decoder) = 0;
    // Where a source's decoders may write this sink's pictures themselves,
    // on their own threads (empty: nowhere; the sink takes copies through
    // pictureDecoded).
    virtual std::weak_ptr<VideoTextureProvider> textureProvider() const { return {}; }
    // A new picture was decoded on the node into one of a provider's
    // frames (the decoder gives its colour space and sizes): the sink shows
    // that frame. False when the frame is not of this sink's provider (the
    // caller then hands the picture over through pictureDecoded).
    virtual bool textureDecoded(DisplayNode* node, VideoDecoder* decoder, VideoTextureProvider* provider,
                                VideoFramePlanes* frame) {
        (void)node;
        (void)decoder;
        (void)provider;
        (void)frame;
        return false;
    }
    // The decoder's render state, when it is new: status "software" or
    // "accelerated", the colour-space code of its frames (0..3, 16..19 for
    // full range, 6 RGB) and its codec description. Scripts may run.
    virtual void dispatchRenderState(const char* status, int32_t colorSpaceCode, const std::string& codecInfo) = 0;
    // A tick showed a new picture of the node (after dispatchRenderState, when the
    // same tick had one). Scripts may run.
    virtual void notifyFrameReady(VideoFrameOrigin origin) = 0;
    // A picture of the platform's movie player, as rows of 0xAARRGGBB
    // words rowWords apart (inside the player's update: no script may run
    // here); notifyFrameReady follows once scripts may run.
    virtual void nativePicture(const uint32_t* pixels, int32_t rowWords, int32_t width, int32_t height) = 0;

    // The movie player of a stream attached to the sink links itself; a
    // new link cuts the one before.
    std::shared_ptr<VideoFrameSinkLink> linkNativePlayer();
    void unlinkNativePlayer();

private:
    std::shared_ptr<VideoFrameSinkLink> nativeLink_;
};

// The sink registered for a node (null: none). The registry is the
// thread's (players on other threads keep their own); a sink registers the
// node it owns and leaves before it goes, so a node that outlives it (a
// stream still marks it) finds none, and the node is never touched here.
VideoFrameSink* videoFrameSinkOf(const DisplayNode* node);
void registerVideoFrameSink(const DisplayNode* node, VideoFrameSink* sink);
void unregisterVideoFrameSink(const VideoFrameSink* sink);

}  // namespace tuvo
