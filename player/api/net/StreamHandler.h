// The command handler of one NetStream: the stream's commands play,
// play2, loadMetadata, seek, pause and publish (NetStreamControl) go to
// it. A stream of the local connection has a LocalStreamHandler (files,
// downloads, appended bytes, the native video road); any other stream a
// ServerStreamHandler (a media server's stream, a stream to or from peers
// or a group). The stream makes the handler of its connection's kind at
// every command, replacing one of the other kind (the stream moved).
#pragma once

#include <cstdint>

#include "vm/core/ScriptValue.h"

namespace tuvo {

class ExecCore;
class LocalStreamHandler;
class SecurityContext;
class ServerStreamHandler;
class Toplevel;

// One named command: args holds [stream, name, responder, arguments...];
// result is what the call answers (undefined unless a handler sets it).
// A script's call and a legacy caller's alike: top and core are the
// stream's, caller the content that calls (what a name it plays must be
// reachable from).
struct StreamCall {
    Toplevel* top = nullptr;
    ExecCore* core = nullptr;
    SecurityContext* caller = nullptr;
    int32_t argc = 0;
    ScriptValue* args = nullptr;
    ScriptValue result = kUndefinedValue;

    ScriptValue arg(int32_t i) const { return i < argc ? args[i] : kUndefinedValue; }
};

class StreamHandler {
public:
    virtual ~StreamHandler() = default;
    // Each answers true when it handled the command; a command left
    // unhandled goes to the stream's server (a local stream has none).
    virtual bool play2(StreamCall& call) = 0;
    // play2's options for their file's metadata only.
    virtual bool loadMetadata(StreamCall& call) = 0;
    virtual bool play(StreamCall& call) = 0;
    virtual bool seek(StreamCall& call) = 0;
    virtual bool pause(StreamCall& call) = 0;
    virtual bool publish(StreamCall& call) = 0;
    // The stream closes (or is being deleted).
    virtual void close() = 0;
    // The stream's playback state is being reset.
    virtual void reset(bool full) = 0;
    virtual ServerStreamHandler* asServerHandler() { return nullptr; }
    virtual LocalStreamHandler* asLocalHandler() { return nullptr; }
    // Once per player frame, after the stream's update step.
    virtual void onFrame() = 0;
    // Asks the server to start or stop sending (a server's stream only).
    virtual void setTransmit(bool on) { (void)on; }
};

}  // namespace tuvo
