// What shows its pictures on a Video's node: a NetStream or a camera. The
// Video attaches its node to the source it is given and detaches it from the
// one it had; the source gives the node the decoder its pictures come from
// (DisplayNode::setMediaSource) and takes it back.
#pragma once

#include <cstdint>

namespace tuvo {

class DisplayNode;
class VideoDecoder;

class VideoDisplaySource {
public:
    virtual ~VideoDisplaySource() = default;
    virtual void attachDisplay(DisplayNode* node) = 0;
    virtual void detachDisplay(DisplayNode* node) = 0;
    // The decoded picture's size (0 before the first picture).
    virtual int32_t decodedWidth() { return 0; }
    virtual int32_t decodedHeight() { return 0; }
    // Video.clear: the source drops the picture it shows.
    virtual void dropFrame() {}
};

}  // namespace tuvo
