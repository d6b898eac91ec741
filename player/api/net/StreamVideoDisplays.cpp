#include "player/api/net/StreamVideoDisplays.h"

#include <algorithm>

#include "player/api/media/StageVideoObject.h"
#include "player/display/DisplayNode.h"
#include "player/display/VideoDecoder.h"
#include "player/display/VideoFrameSink.h"
#include "player/media/MediaMessage.h"
#include "vm/gc/GC.h"

namespace tuvo {

namespace {

// The frame type of a video info frame (a seek marker or a command).
constexpr uint8_t kVideoInfoFrame = 5;

}  // namespace

void StreamVideoDisplays::attachDisplay(DisplayNode* node) {
    if (!node || std::find(nodes_.begin(), nodes_.end(), node) != nodes_.end())
        return;
    nodes_.push_back(node);
    if (codec_)
        node->setMediaSource(VideoDecoder::create(codec_).release());
}

void StreamVideoDisplays::detachDisplay(DisplayNode* node) {
    auto it = std::find(nodes_.begin(), nodes_.end(), node);
    if (it == nodes_.end())
        return;
    nodes_.erase(it);
    shown_.erase(std::remove(shown_.begin(), shown_.end(), node), shown_.end());
    node->setMediaSource(nullptr);
}

StageVideoObject* StreamVideoDisplays::stageVideo() const {
    for (DisplayNode* node : nodes_)
        if (StageVideoObject* v = stageVideoOfPlaceholder(node))
            return v;
    return nullptr;
}

void StreamVideoDisplays::announceRenderStates() {
    std::vector<DisplayNode*> shown;
    shown.swap(shown_);
    for (DisplayNode* node : shown) {
        // Still attached: a listener before may have detached it.
        if (std::find(nodes_.begin(), nodes_.end(), node) == nodes_.end())
            continue;
        if (VideoDecoder* decoder = node->mediaSource())
            decoder->announceRenderState(node);
        // A hidden node's receiver hears of the shown picture after its
        // render state; the listener of either may have detached it.
        if (VideoFrameSink* sink = videoFrameSinkOf(node))
            if (std::find(nodes_.begin(), nodes_.end(), node) != nodes_.end())
                sink->pictureShown(VideoFrameOrigin::Stream);
    }
}

void StreamVideoDisplays::dropFrame() {
    for (DisplayNode* node : nodes_)
        node->setMediaSource(codec_ ? VideoDecoder::create(codec_).release() : nullptr);
}

bool StreamVideoDisplays::present(const MediaMessage& message) {
    if (message.length() < 2 || (message.payload()[0] >> 4) == kVideoInfoFrame)
        return false;
    uint8_t codec = message.payload()[0] & 0x0f;
    if (codec != codec_) {
        codec_ = codec;
        for (DisplayNode* node : nodes_)
            node->setMediaSource(VideoDecoder::create(codec_).release());
    }
    bool decoded = false;
    for (DisplayNode* node : nodes_) {
        VideoDecoder* decoder = node->mediaSource();
        if (!decoder)
            continue;
        if (decoder->decodeMessage(node, message, VideoSurfaceUse::Yes, VideoOutput::Paint)) {
            decoded = true;
            // A new size is a new render state (the first picture has one
            // of its own).
            if (width_ > 0 && (decoder->videoWidth() != width_ || decoder->videoHeight() != height_))
                decoder->noteRenderStateChanged();
            if (std::find(shown_.begin(), shown_.end(), node) == shown_.end())
                shown_.push_back(node);
            width_ = decoder->videoWidth();
            height_ = decoder->videoHeight();
            node->markDirty(DisplayNode::kDirty);
            if (VideoFrameSink* sink = videoFrameSinkOf(node))
                sink->pictureDecoded(node, decoder);
        }
    }
    return decoded;
}

void StreamVideoDisplays::reset() {
    codec_ = 0;
}

void StreamVideoDisplays::trace(GC* gc) const {
    for (DisplayNode* node : nodes_)
        gc->markObject(node);
}

}  // namespace tuvo
