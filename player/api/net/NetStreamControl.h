// The commands a NetStream takes from the content that plays it: play,
// play2 (and loadMetadata, play2's metadata-only form), seek, pause,
// resume, publish, close and send, and the other commands it only passes
// to its server (receiveAudio, receiveVideo...). The script class's
// methods call them directly, in script values; the legacy class's entry
// calls the same ones on the script stream behind a legacy object, the
// command chosen once from the name legacy code gives (commandNamed).
//
// A call's values are [stream, name, responder, arguments...]: the name
// is what the stream's server is sent when the handler of the stream's
// connection leaves the command to it.
#pragma once

#include <cstdint>

#include "player/api/net/StreamHandler.h"

namespace tuvo {

class NetStreamControl {
public:
    // The commands legacy code names (ASCII letter case ignored); any
    // other name is Other, a command for the stream's server.
    enum class Named : uint8_t { Play, Play2, LoadMetadata, Seek, Pause, Publish, Other };
    static Named commandNamed(const char* name);

    virtual void play(StreamCall& call) = 0;
    virtual void play2(StreamCall& call) = 0;
    virtual void loadMetadata(StreamCall& call) = 0;
    // Argument 3: the seek's point in ms.
    virtual void seek(StreamCall& call) = 0;
    // Argument 3 true pauses, false resumes, anything else toggles;
    // argument 4 is the stream's time in ms.
    virtual void pause(StreamCall& call) = 0;
    // pause with argument 3 false.
    virtual void resume(StreamCall& call) = 0;
    // Argument 3 the name (null or false: the publishing stops), 4 the
    // type.
    virtual void publish(StreamCall& call) = 0;
    // A command the stream only passes on: to its server, when it has one.
    virtual void serverCommand(StreamCall& call) = 0;
    virtual void close() = 0;
    // [handler name, arguments...]: a data message of the published stream.
    virtual void send(int32_t argc, const ScriptValue* args) = 0;

    // The command of that name on control.
    static void runNamed(NetStreamControl& control, Named command, StreamCall& call);

protected:
    ~NetStreamControl() = default;
};

}  // namespace tuvo
