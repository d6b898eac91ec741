// The NetStreams of one player and their per-tick update: every engine
// registers itself while it lives, and the frame loop runs each one's
// update once per tick, in the order they were made.
#pragma once

#include <vector>

#include "player/core/FrameLoop.h"

namespace tuvo {

class CorePlayer;
class NetStreamCore;

class NetStreamService final : public FrameLoopService {
public:
    explicit NetStreamService(CorePlayer* player);
    ~NetStreamService() override;
    NetStreamService(const NetStreamService&) = delete;
    NetStreamService& operator=(const NetStreamService&) = delete;

    static void add(CorePlayer* player, NetStreamCore* stream);
    static void remove(CorePlayer* player, NetStreamCore* stream);
    // The bytes buffered by the player's streams: their media buffers,
    // what their file streams read ahead, the sound their mixer channels
    // still read, and the headers and key frame they keep for decoders set
    // up again (its network memory; on the player's thread).
    static double bufferedBytes(CorePlayer* player);
    // The player's streams, in the order they were made (on the player's
    // thread).
    static std::vector<NetStreamCore*> streamsOf(CorePlayer* player);

    void tick() override;
    const std::vector<NetStreamCore*>& streams() const { return streams_; }

private:
    CorePlayer* player_;
    std::vector<NetStreamCore*> streams_;
};

}  // namespace tuvo
