// The commands a NetStream takes from the content that plays it: play,
// play2 (and loadMetadata, play2's metadata-only form), seek, pause (and
// resume, its other form), publish, close and send, and the other
// commands it only passes to its server (receiveAudio, receiveVideo...).
// The script class's methods call them directly, in script values; the
// legacy class's entry calls the same ones on the script stream behind a
// legacy object, the command chosen once from the name legacy code gives
// (commandNamed). The stream hands each to its handler's operation of the
// same name (StreamHandler).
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
    // The commands (legacy code names them, ASCII letter case ignored);
    // any other name is Other, a command the stream only passes on: to
    // its server, when it has one. Play2 and LoadMetadata take play2's
    // options as argument 3; Seek the seek's point in ms; Pause true to
    // pause, false to resume, anything else to toggle, then the stream's
    // time in ms; Publish the name (null or false: the publishing stops),
    // then the type.
    enum class Named : uint8_t { Play, Play2, LoadMetadata, Seek, Pause, Publish, Other };
    static Named commandNamed(const char* name);

    virtual void command(Named which, StreamCall& call) = 0;
    virtual void close() = 0;
    // [handler name, arguments...]: a data message of the published stream.
    virtual void send(int32_t argc, const ScriptValue* args) = 0;

protected:
    ~NetStreamControl() = default;
};

}  // namespace tuvo
