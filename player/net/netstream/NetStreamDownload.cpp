/*
 * Starts a URL load and hands its bytes to a receiver through one pointer, which detach and the
 * destructor both null before doing anything else, so nothing is delivered after either.
 */
#include "player/net/netstream/NetStreamDownload.h"

#include "player/core/CorePlayer.h"

namespace tuvo {

NetStreamDownload* NetStreamDownload::start(CorePlayer* player, Receiver* receiver, const std::string& url) {
    auto* download = new NetStreamDownload(player, receiver);
    auto* target = new (player->collector(), AllocWithPointers) ProgressiveMediaStream(player, download);
    download->setTargetMovie(target);
    StreamRequest request;
    request.url.setResolved(url.c_str(), nullptr, ParsedURL::Resolve::No);
    download->startRequest(request);
    queueLoader(player, download);
    return download;
}

NetStreamDownload::~NetStreamDownload() {
    if (Receiver* r = receiver_) {
        receiver_ = nullptr;
        r->downloadGone(this);
    }
}

void NetStreamDownload::detach() {
    // Cleared before the cancel, so that a feed or a destruction it sets off finds no receiver to
    // call.
    receiver_ = nullptr;
    if (!released())
        cancel();
}

void NetStreamDownload::feed(const uint8_t* data, int64_t length, int64_t total) {
    if (receiver_)
        receiver_->downloadData(data, length, total);
}

}  // namespace tuvo
