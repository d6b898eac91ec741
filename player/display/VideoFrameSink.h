// Where a hidden video node's pictures go instead of the stage: a node
// that no Video shows is registered with one when a Stage3D video texture
// owns it. The
// NetStream or camera the node is attached to shows each picture on the
// node as on any Video's, then hands it to the sink; after the frames of a
// tick, where scripts may run, it tells the sink which pictures were shown.
#pragma once

#include <cstdint>
#include <string>

namespace tuvo {

class DisplayNode;
class VideoDecoder;

// Who decoded a sink's picture.
enum class VideoFrameOrigin : uint8_t { Stream, Camera };

class VideoFrameSink {
public:
    virtual ~VideoFrameSink() = default;
    // A new picture was decoded on the node (inside the source's update:
    // no script may run here). The decoder keeps it until its next frame.
    virtual void pictureDecoded(DisplayNode* node, VideoDecoder* decoder) = 0;
    // The decoder's render state, when it is new: status "software" or
    // "accelerated", the colour-space code of its frames (0..3, 16..19 for
    // full range, 6 RGB) and its codec description. Scripts may run.
    virtual void renderState(const char* status, int32_t colorSpaceCode, const std::string& codecInfo) = 0;
    // A tick showed a new picture of the node (after renderState, when the
    // same tick had one). Scripts may run.
    virtual void pictureShown(VideoFrameOrigin origin) = 0;
};

// The sink registered for a node (null: none). The registry is the
// thread's (players on other threads keep their own); a sink registers the
// node it owns and leaves before it goes, so a node that outlives it (a
// stream still marks it) finds none, and the node is never touched here.
VideoFrameSink* videoFrameSinkOf(const DisplayNode* node);
void registerVideoFrameSink(const DisplayNode* node, VideoFrameSink* sink);
void unregisterVideoFrameSink(const VideoFrameSink* sink);

}  // namespace tuvo
