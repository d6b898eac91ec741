// The download of a NetStream that plays an http(s) URL: a URL load whose
// target hands the bytes to the stream's progressive file source as they
// arrive, with the announced total, and ends it with an empty piece. The
// load belongs to its platform stream (which deletes it); the stream's
// engine lets go of it on close, after which nothing reaches the engine.
#pragma once

#include <cstdint>
#include <string>

#include "player/movie/ProgressiveMediaStream.h"
#include "player/net/url/URLLoaderCore.h"

namespace tuvo {

class NetStreamDownload final : public URLLoaderCore, public ProgressiveMediaSource {
public:
    // The receiver of the bytes (the engine).
    class Receiver {
    public:
        virtual ~Receiver() = default;
        virtual void downloadData(const uint8_t* bytes, int64_t length, int64_t total) = 0;
        virtual void downloadGone(NetStreamDownload* download) = 0;
    };

    // Starts the load of url on the player's loader queue.
    static NetStreamDownload* start(CorePlayer* player, Receiver* receiver, const std::string& url);
    ~NetStreamDownload() override;

    // The engine lets go: the load is cancelled and reports nothing more.
    void detach();
    void feed(const uint8_t* data, int64_t length, int64_t total) override;

private:
    NetStreamDownload(CorePlayer* player, Receiver* receiver) : URLLoaderCore(player), receiver_(receiver) {}
    Receiver* receiver_;
};

}  // namespace tuvo
