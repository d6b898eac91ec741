// What shows its pictures on a Video's node: a NetStream or a camera. The
// Video attaches its node to the source it is given and detaches it from the
// one it had. The source lends the node the decoder its pictures come from
// (DisplayNode::setMediaSource with MediaSourceOwner::Caller: the node never
// deletes it), clears it at detachDisplay (setMediaSource(nullptr)), and
// takes it off every node it still shows on before the decoder goes.
//
// Lifetime: a Video keeps its source's script object alive (its source
// slot). A source that keeps the nodes it shows on marks them in its
// object's trace while they are attached; when its object goes, the nodes
// may have gone first (the order in which a collection finalizes objects is
// unknown), so it forgets them without touching them.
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
    // Brings the decoded size up to date before a display that has none
    // yet reads it (a stream runs its update step: scripts may run, and
    // may detach the display).
    virtual void refreshVideoSize() {}
    // Video.clear: the source drops the picture it shows.
    virtual void dropFrame() {}
};

}  // namespace tuvo
