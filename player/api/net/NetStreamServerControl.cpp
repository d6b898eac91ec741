// How a stream of a media server pauses and seeks. A buffering stream
// that has begun playing pauses smartly: while what it holds is short it
// asks the server to keep sending ("pauseRaw" true, the time in whole
// seconds as ms) and goes on filling its buffer; once it holds its
// allowance (the smaller of its maximum pause buffer time and the larger
// of 60 s and twice its buffer time) it asks the server to stop ("pause"
// true at its position). A pause with more than the larger of 600 s and
// twice the buffer time already held stops the server at once. A seek
// inside what is held tells the server "seekRaw" and, by what is left
// ahead of the new position, stops ("stopTransmit") or restarts
// ("startTransmit") the server's sending.
#include <algorithm>
#include <cmath>

#include "player/api/net/NetStreamObject.h"
#include "player/core/PlayerVMCore.h"

namespace tuvo {

namespace {

// What a paused stream may hold and still ask the server to keep sending.
constexpr double kSmartPauseLimitMs = 600000;
// What a smartly paused stream buffers at the least before it stops the
// server.
constexpr double kPauseBufferFloorMs = 60000;
// What a stream that seeked inside its buffer holds ahead, at the least,
// before it stops the server's sending.
constexpr double kStopTransmitFloorMs = 90000;

}  // namespace

void NetStreamObject::sendPauseState(const char* name, bool paused, double ms) {
    ScriptValue values[2] = {paused ? kTrueValue : kFalseValue, playerCore()->doubleToValue(ms)};
    sendServerCommand(name, 2, values);
}

void NetStreamObject::sendServerPause() {
    notePauseSent();
    sendPauseState("pause", true, core_->timeMs());
}

void NetStreamObject::serverPause(int32_t argc, ScriptValue* args) {
    PlayerVMCore* core = playerCore();
    bool smart = core_->source() == NetStreamCore::Source::Server && core_->bufferStarted();
    core_->pause(args[3] == kUndefinedValue ? -1 : core->valueToBoolean(args[3]) ? 1 : 0);
    bool paused = core_->paused();
    auto plainPause = [&] {
        smartPause_ = false;
        notePauseSent();
        sendServerCommand("pause", argc - 3, args + 3);
    };
    if (!smart) {
        plainPause();
        return;
    }
    double wholeSeconds = std::floor(core_->timeMs() / 1000) * 1000;
    if (paused) {
        if (core_->bufferLengthMs() > std::max(kSmartPauseLimitMs, 2.0 * core_->bufferTime())) {
            plainPause();
        } else {
            // Some servers answer it with their notice of the pause too.
            smartPause_ = true;
            notePauseSent();
            sendPauseState("pauseRaw", true, wholeSeconds);
        }
        return;
    }
    if (smartPause_) {
        smartPause_ = false;
        sendPauseState("pauseRaw", false, wholeSeconds);
        return;
    }
    sendPauseState("pause", false, core_->timeMs());
}

void NetStreamObject::endSmartPause() {
    if (!smartPause_)
        return;
    smartPause_ = false;
    if (core_ && core_->paused()) {
        notePauseSent();
        sendPauseState("pause", true, core_->timeMs());
    }
}

void NetStreamObject::checkPauseBuffer() {
    if (!smartPause_ || !core_ || !server_)
        return;
    if (!core_->paused() || core_->bufferTime() == 0) {
        smartPause_ = false;
        return;
    }
    double allowance = std::min(std::max(kPauseBufferFloorMs, 2.0 * core_->bufferTime()),
                                double(core_->maxPauseBufferTime()));
    if (core_->bufferLengthMs() >= allowance)
        endSmartPause();
}

void NetStreamObject::serverSeek(int32_t argc, ScriptValue* args) {
    double target = playerCore()->valueToNumber(args[3]);
    double before = core_->timeMs();
    // The seek restarts the buffer: whether it had begun playing is
    // taken before.
    bool started = core_->bufferStarted();
    if (core_->seekInBuffer(target)) {
        sendServerCommand("seekRaw", argc - 3, args + 3);
        double ahead = core_->bufferedAheadMs();
        double bufferTime = core_->bufferTime();
        if (target >= before && ahead < bufferTime && started)
            setTransmit(true);
        else if (!core_->paused() && ahead > std::max(kStopTransmitFloorMs, 3.0 * bufferTime))
            setTransmit(false);
        return;
    }
    // What the server sends from the new time replaces what was held (and
    // what it sent before it heard of the seek goes as it comes).
    endSmartPause();
    core_->playServer();
    core_->holdUntilServerStart();
    sendServerCommand("seek", argc - 3, args + 3);
}

void NetStreamObject::seekForKeyFrame(int64_t ms) {
    if (local_ || !server_ || groupStream() || peerPublisher())
        return;
    // The command's values as the script's seek has them: the values
    // before index 3 (bridge, name, responder) are not read.
    ScriptValue args[4] = {kUndefinedValue, kUndefinedValue, kNullValue, playerCore()->doubleToValue(double(ms))};
    serverSeek(4, args);
}

void NetStreamObject::setTransmit(bool on) {
    if (groupStream() || transmitStopped_ == !on)
        return;
    transmitStopped_ = !on;
    sendPauseState(on ? "startTransmit" : "stopTransmit", core_->paused(), core_->timeMs());
}

}  // namespace tuvo
