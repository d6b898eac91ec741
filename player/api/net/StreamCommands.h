// The method codes of NetStream's native entry: what the script class's
// invoke passes (NetStream.as names the same codes) and what the legacy
// NetStream's entry answers. Codes not listed do nothing.
#pragma once

#include <cstdint>

namespace tuvo {

class NetStreamCore;

// Scoped in a struct: other natives of the library have codes of these
// names (the library is built in unity batches).
struct StreamCommand {
    enum : uint32_t {
        kClose = 0,
        kAttachAudio = 1,
        kAttachVideo = 2,
        kSend = 3,
        kSetBufferTime = 4,
        kGetCheckPolicyFile = 5,
        kSetCheckPolicyFile = 6,
        // Construction: the legacy and the script engine's constructors.
        kConstruct = 200,
        // The server's answer to "createStream" (argument 1: the stream id).
        kOnResult = 201,
        // A named stream command: [stream, name, responder, arguments...].
        kCall = 202,
        kConstructScript = 203,
        kGetTime = 300,
        kGetCurrentFps = 301,
        kGetBufferTime = 302,
        kGetBufferLength = 303,
        kGetLiveDelay = 304,
        kGetBytesLoaded = 305,
        kGetBytesTotal = 306,
        kGetTotalFrames = 307,
        // The setters of the frame count and the codecs: no effect.
        kSetTotalFrames = 308,
        kGetVideoCodecID = 311,
        kSetVideoCodecID = 312,
        kGetAudioCodecID = 313,
        kSetAudioCodecID = 314,
        kGetFarID = 340,
        kGetNearNonce = 341,
        kGetFarNonce = 342,
        kGetInfo = 343,
        kGetMulticastInfo = 344,
        kAttach = 345,
        kGetMaxPauseBufferTime = 400,
        kSetMaxPauseBufferTime = 401,
        kGetBufferTimeMax = 410,
        kSetBufferTimeMax = 411,
        kGetBackBufferTime = 450,
        kSetBackBufferTime = 451,
        kGetBackBufferLength = 452,
        kStep = 453,
        kGetInBufferSeek = 454,
        kSetInBufferSeek = 455,
    };
};

// The caller's arguments of a code as the engine's answers read them:
// numbers and flags, whichever value model they come in.
class StreamEngineArguments {
public:
    virtual int32_t count() const = 0;
    virtual double number(int32_t i) const = 0;
    virtual bool flag(int32_t i) const = 0;

protected:
    ~StreamEngineArguments() = default;
};

struct StreamEngineAnswer {
    enum class Kind : uint8_t { Nothing, Number, Flag };
    Kind kind = Kind::Nothing;
    double number = 0;
    bool flag = false;
};

// The codes that only read or set the stream's engine (its getters, the
// setters of its buffer times and flags, step; times in seconds),
// answered alike for the legacy class and the script class; false for
// any other code.
bool answerStreamEngineCode(uint32_t code, NetStreamCore& engine, const StreamEngineArguments& args,
                            StreamEngineAnswer* answer);

}  // namespace tuvo
