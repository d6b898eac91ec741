// The load target of a movie's debug information (the URL beside the movie
// with ".swd"): it collects the bytes and, when the load ends, hands them to
// the debugger agent for the movie it was made for; that movie, held while
// it waited, is then advanced and played.
#pragma once

#include "player/moviemodel/SwfMovie.h"

namespace tuvo {

class DebugInfoStream final : public SwfMovie {
public:
    // Made for the request of `target` (its handle is kept until the end).
    DebugInfoStream(CorePlayer* player, SwfMovie* target);
    ~DebugInfoStream() override;

    bool isDebugInfoTarget() const override { return true; }
    void dataReceived(const uint8_t* data, int64_t length) override { processData(data, length, nullptr); }
    void endOfData() override {}
    void processData(const uint8_t* data, int64_t length, bool* stop) override;
    void loadComplete(bool success) override;

    SwfMovieHandle* target() const { return target_; }

private:
    SwfMovieHandle* target_;
};

}  // namespace tuvo
