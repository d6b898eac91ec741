// The load target of a progressive media download for a legacy NetStream:
// the bytes go to the stream's progressive file source as they arrive, with
// the announced total, and an empty piece ends it. Without a source (the
// NetStream machinery is not there) the load ends with a stream error,
// never with complete.
#pragma once

#include "player/moviemodel/SwfMovie.h"

namespace tuvo {

// The receiving side of a progressive download (the NetStream's file source).
class ProgressiveMediaSource {
public:
    virtual ~ProgressiveMediaSource() = default;
    // A piece of the media (none: the download ended), and the total the
    // transport announced (-1 unknown).
    virtual void feed(const uint8_t* data, int64_t length, int64_t total) = 0;
};

class ProgressiveMediaStream final : public SwfMovie {
public:
    static constexpr int32_t kErrorStream = 2032;

    explicit ProgressiveMediaStream(CorePlayer* player, ProgressiveMediaSource* source = nullptr)
        : SwfMovie(player), source_(source) {}

    bool isProgressiveMediaTarget() const override { return true; }
    void dataReceived(const uint8_t* data, int64_t length) override { processData(data, length, nullptr); }
    void endOfData() override {}
    void processData(const uint8_t* data, int64_t length, bool* stop) override;
    void loadComplete(bool success) override;

private:
    ProgressiveMediaSource* source_;
};

}  // namespace tuvo
