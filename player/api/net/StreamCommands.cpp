/*
 * Answers the codes that need nothing but the stream's engine, by one switch over the code.
 * Getters fill the answer with a number or a flag, while setters and step act on the engine and
 * leave it as Nothing. Times cross this boundary in seconds and are milliseconds inside the
 * engine. The return value tells only whether the code was handled here, not whether there is a
 * value.
 */
#include "player/api/net/StreamCommands.h"

#include <algorithm>
#include <cmath>

#include "player/net/netstream/NetStreamCore.h"

namespace tuvo {

bool answerStreamEngineCode(uint32_t code, NetStreamCore& engine, const StreamEngineArguments& args,
                            StreamEngineAnswer* answer) {
    *answer = StreamEngineAnswer{};
    auto number = [&](double v) {
        answer->kind = StreamEngineAnswer::Kind::Number;
        answer->number = v;
    };
    auto flag = [&](bool v) {
        answer->kind = StreamEngineAnswer::Kind::Flag;
        answer->flag = v;
    };
    // A time given in seconds, as the engine keeps it: ms, negative and
    // NaN as 0, at most 2^32 - 1.
    auto milliseconds = [&](int32_t i) {
        // 2.5 seconds gives 2500; 5000000 seconds would be 5000000000 ms and is held at
        // 4294967295. The limit comes before the cast, since converting a double outside the range
        // of uint32_t is undefined.
        double seconds = args.number(i);
        return uint32_t(std::min(seconds > 0 ? seconds * 1000 : 0, 4294967295.0));
    };
    switch (code) {
    case StreamCommand::kGetCheckPolicyFile: flag(engine.checkPolicyFile()); break;
    // A missing argument counts as false here, whereas the other setters leave the engine
    // unchanged without one.
    case StreamCommand::kSetCheckPolicyFile: engine.setCheckPolicyFile(args.count() >= 1 && args.flag(0)); break;
    case StreamCommand::kGetTime: number(engine.timeMs() / 1000); break;
    case StreamCommand::kGetCurrentFps: number(engine.currentFps()); break;
    // Dividing by 1000.0 keeps the fraction even for an integer count: 2500 ms reads as 2.5.
    case StreamCommand::kGetBufferTime: number(engine.bufferTime() / 1000.0); break;
    case StreamCommand::kGetBufferLength: number(engine.bufferLengthMs() / 1000); break;
    // A constant; the engine is not asked.
    case StreamCommand::kGetLiveDelay: number(0); break;
    case StreamCommand::kGetBytesLoaded: number(engine.bytesLoaded()); break;
    case StreamCommand::kGetBytesTotal: number(engine.bytesTotal()); break;
    case StreamCommand::kGetTotalFrames: number(engine.decodedFrames()); break;
    case StreamCommand::kGetVideoCodecID: number(engine.videoCodec()); break;
    case StreamCommand::kGetAudioCodecID: number(engine.audioCodec()); break;
    // Accepted without effect: the caller still gets true, with an empty answer.
    case StreamCommand::kSetTotalFrames:
    case StreamCommand::kSetVideoCodecID:
    case StreamCommand::kSetAudioCodecID: break;
    case StreamCommand::kGetMaxPauseBufferTime: number(engine.maxPauseBufferTime() / 1000.0); break;
    case StreamCommand::kSetMaxPauseBufferTime:
        if (args.count() >= 1)
            engine.setMaxPauseBufferTime(milliseconds(0));
        break;
    case StreamCommand::kGetBufferTimeMax: number(engine.bufferTimeMax() / 1000.0); break;
    case StreamCommand::kSetBufferTimeMax:
        if (args.count() >= 1)
            engine.setBufferTimeMax(milliseconds(0));
        break;
    case StreamCommand::kGetBackBufferTime: number(engine.backBufferTime() / 1000.0); break;
    case StreamCommand::kSetBackBufferTime:
        if (args.count() >= 1)
            engine.setBackBufferTime(milliseconds(0));
        break;
    case StreamCommand::kGetBackBufferLength: number(engine.backBufferLengthMs() / 1000); break;
    case StreamCommand::kStep:
        // [stream, "step", null, frames]: whole frames, NaN as none.
        if (args.count() >= 4) {
            double frames = args.number(3);
            // Truncation goes toward zero, so -2.7 steps -2 frames. NaN is tested apart because
            // clamp would let it through, and infinities end at the int32_t limits, which keeps
            // the cast defined.
            engine.step(std::isnan(frames) ? 0 : int32_t(std::clamp(std::trunc(frames), -2147483648.0, 2147483647.0)));
        }
        break;
    case StreamCommand::kGetInBufferSeek: flag(engine.inBufferSeekEligible()); break;
    case StreamCommand::kSetInBufferSeek:
        if (args.count() >= 1)
            engine.setInBufferSeek(args.flag(0));
        break;
    // The answer has already been reset to Nothing, so the caller can handle the code itself;
    // kSetBufferTime is one that ends here.
    default: return false;
    }
    return true;
}

}  // namespace tuvo
