// The command handler of a stream on a connection to a media server, or
// of a stream to or from peers or a peer group over one: "play" restarts
// the engine for what the server (or the group) sends, "publish" starts
// publishing, "seek" and "pause" follow the buffering stream's rules of
// its server (a pause that keeps the server sending, a seek inside what
// is buffered); what is not handled goes to the server as a command.
#pragma once

#include "player/api/net/StreamHandler.h"

namespace tuvo {

class NetStreamObject;

class ServerStreamHandler final : public StreamHandler {
public:
    explicit ServerStreamHandler(NetStreamObject* stream) : stream_(stream) {}

    bool play2(StreamCall& call) override;
    // The server takes the options as play2's.
    bool loadMetadata(StreamCall& call) override { return play2(call); }
    bool play(StreamCall& call) override;
    bool seek(StreamCall& call) override;
    bool pause(StreamCall& call) override;
    bool publish(StreamCall& call) override;
    // The server's stream ends (closeStream, deleteStream).
    void close() override;
    void reset(bool) override {}
    ServerStreamHandler* asServerHandler() override { return this; }
    // A smartly paused stream that buffered its allowance asks the server
    // to stop sending.
    void onFrame() override;
    void setTransmit(bool on) override;

private:
    NetStreamObject* stream_;
};

}  // namespace tuvo
