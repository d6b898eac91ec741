// The load target of a plain data request: it only gathers the response's
// bytes (in the movie's head buffer, read later as text by dataAsText) and
// counts them; whoever asked for the data reads them when the load ends.
// Nothing is sniffed, parsed or wrapped.
#pragma once

#include "player/moviemodel/SwfMovie.h"

namespace tuvo {

class DataCollectStream final : public SwfMovie {
public:
    explicit DataCollectStream(CorePlayer* player) : SwfMovie(player) {}

    void dataReceived(const uint8_t* data, int64_t length) override;
    void endOfData() override {}
    void setBytesTotal(int64_t total) override { expectedLength = total; }
    void processData(const uint8_t*, int64_t, bool*) override {}
    // The stream is done: the collected bytes stay for the reader.
    void loadComplete(bool success) override;

    bool succeeded() const { return succeeded_; }

private:
    bool succeeded_ = false;
};

}  // namespace tuvo
