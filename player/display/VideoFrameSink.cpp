/*
 * Pairs nodes with sinks in a per-thread list searched by address, and ties a sink to at most one
 * movie player through a shared link.
 */
#include "player/display/VideoFrameSink.h"

#include <algorithm>
#include <utility>
#include <vector>

namespace tuvo {

namespace {

thread_local std::vector<std::pair<const DisplayNode*, VideoFrameSink*>> frameSinks;

}  // namespace

VideoFrameSink::~VideoFrameSink() { unlinkNativePlayer(); }

std::shared_ptr<VideoFrameSinkLink> VideoFrameSink::linkNativePlayer() {
    unlinkNativePlayer();
    nativeLink_ = std::make_shared<VideoFrameSinkLink>();
    nativeLink_->sink = this;
    return nativeLink_;
}

void VideoFrameSink::unlinkNativePlayer() {
    if (!nativeLink_)
        return;
    // The player may still hold the link, so resetting this reference alone would leave it a
    // dangling sink pointer.
    nativeLink_->sink = nullptr;
    nativeLink_.reset();
}

VideoFrameSink* videoFrameSinkOf(const DisplayNode* node) {
    if (!node)
        return nullptr;
    // With two sinks on one node, the earlier registration wins.
    for (const auto& [owned, sink] : frameSinks)
        if (owned == node)
            return sink;
    return nullptr;
}

void registerVideoFrameSink(const DisplayNode* node, VideoFrameSink* sink) {
    // Keeps one entry per sink; a null node therefore only unregisters it.
    unregisterVideoFrameSink(sink);
    if (node && sink)
        frameSinks.emplace_back(node, sink);
}

void unregisterVideoFrameSink(const VideoFrameSink* sink) {
    std::erase_if(frameSinks, [&](const auto& entry) { return entry.second == sink; });
}

}  // namespace tuvo
