// What a profiler sends a telemetry session: bytes fed in pieces to a new
// session, whose requests run as the player runs them (the session's own
// commands, and "echo", whose parameters are made script values in a
// player and read back as telemetry values, as the player's command
// handlers of script do), the replies going to a transport that keeps
// them. Input: the piece size, then the bytes (make-telemetry-seeds.py
// writes the seeds). Besides memory safety, termination and no undefined
// arithmetic: the session ends with what it read. One player serves every
// input (its heap is kept), so leaks are checked at exit only.
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

#include "fuzz/FuzzProcessState.h"
#include "player/core/PlayerTopScope.h"
#include "player/movie/tests/MoviePlayerSupport.h"
#include "player/telemetry/ScriptTlmValue.h"
#include "player/telemetry/TelemetrySession.h"
#include "player/telemetry/tests/KeptTelemetryTransport.h"
#include "vm/core/CatchFrame.h"
#include "vm/core/ScriptException.h"
#include "vm/exec/ExecCore.h"

using namespace tuvo;

namespace {

// "echo": the parameters as one Array made a script value and sent back.
class EchoCommand final : public TelemetryCommandHandler {
public:
    explicit EchoCommand(PlayerTopScope* toplevel) : toplevel_(toplevel) {}
    bool handleCommand(TelemetrySession& session, const TelemetryRequest& request) override {
        TlmReadValue params;
        params.kind = TlmReadValue::Kind::Array;
        params.values = request.params;
        ExecCore* core = toplevel_->core();
        CatchFrame frame(core);
        try {
            ScriptValue value = tlmToScriptValue(params, toplevel_);
            ScriptTlmValue back = scriptValueToTlm(toplevel_, value);
            session.replyVariant(request, back);
        } catch (ScriptThrow& thrown) {
            frame.beginCatch(thrown);
        }
        return true;
    }

private:
    PlayerTopScope* toplevel_;
};

uint64_t fixedClock() { return 1000; }

class Harness {
public:
    void finish() { player_.reset(); }

    void run(const uint8_t* data, size_t size) {
        if (!player_) {
            player_ = std::make_unique<test::MoviePlayer>();
            if (!player_->launched) {
                player_.reset();
                return;
            }
        }
        size_t piece = 1 + data[0];
        bool entered = enterPlayer(player_->player, [&] {
            tuvo::testing::KeptTelemetryTransport transport;
            TelemetrySession session(&transport, fixedClock);
            session.writeHeader();
            EchoCommand echo(player_->host->toplevel());
            session.registerCommandHandler("echo", &echo);
            for (size_t at = 1; at < size; at += piece) {
                size_t n = std::min(piece, size - at);
                session.receive(data + at, uint32_t(n));
                session.runCommands();
            }
            session.stop();
        });
        if (!entered)
            player_.reset();
    }

private:
    std::unique_ptr<test::MoviePlayer> player_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1)
        return 0;
    fuzz::processHarness<Harness>().run(data, size);
    return 0;
}
