// The load target of a cross-domain policy file: it collects the response's
// bytes in its data buffer and, when the load ends, hands them as one
// NUL-terminated text to the player's policy-file cache. Nothing is
// sniffed, parsed or wrapped.
#pragma once

#include "player/moviemodel/SwfMovie.h"

namespace tuvo {

class PolicyFileStream final : public SwfMovie {
public:
    explicit PolicyFileStream(CorePlayer* player) : SwfMovie(player) {}

    void dataReceived(const uint8_t* data, int64_t length) override;
    void endOfData() override {}
    void processData(const uint8_t*, int64_t, bool*) override {}
    void loadComplete(bool success) override;
};

}  // namespace tuvo
