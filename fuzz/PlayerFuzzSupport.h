// What the fuzz targets of the player's readers share: a headless
// application launched once and kept across inputs (launched again after a
// heap abort, which leaves a heap unusable, and every kInputsPerPlayer
// inputs), with the security context of its main movie, and running one
// input inside the player with its script errors caught (an error is an
// outcome, not a finding). The player goes before the process does, so the
// leak check at exit sees only what a player's teardown leaves. With
// TUVO_FUZZ_VERIFY set in the environment each input ends with a full
// collection under the collector's verification (the heap's invariants,
// every reachable object marked and surviving), a failure of which is a
// finding; slow (tens of inputs a second), for replaying a corpus.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

#include "PlayerClassNumbers.h"
#include "fuzz/FuzzProcessState.h"
#include "platform/linux/port/PlatformClock.h"
#include "player/core/AppRuntime.h"
#include "player/core/PlayerEntry.h"
#include "player/core/PlayerTopScope.h"
#include "player/core/PlayerVMCore.h"
#include "player/core/tests/HostTestSupport.h"
#include "vm/core/CatchFrame.h"
#include "vm/core/ScriptException.h"
#include "vm/exec/ClassClosure.h"

namespace tuvo::test {

class PlayerFuzzHarness {
public:
    static constexpr int kInputsPerPlayer = 2000;

    ~PlayerFuzzHarness() { finish(); }
    void finish() {
        if (host_)
            AppRuntime::destroyInstance();
        host_ = nullptr;
        program_.reset();
        app_.reset();
        setPlatformClock(nullptr);
    }

    // Runs work(toplevel) inside the player; false when the player could
    // not be had or the heap aborted (the player is then launched anew).
    // A script error that leaves the work is caught.
    template <class Work>
    bool run(Work&& work) {
        if (host_ && inputs_ >= kInputsPerPlayer)
            finish();
        if (!host_ && !launch())
            return false;
        ++inputs_;
        CorePlayer* player = host_->player();
        PlayerTopScope* top = host_->toplevel();
        bool entered = enterPlayer(player, [&] {
            CatchFrame frame(top->core());
            try {
                work(top);
                if (verifyEachInput_) {
                    player->collector()->setVerification(true);
                    player->collector()->collect();
                    if (player->collector()->verificationFailures() != 0)
                        std::abort();  // the log says what it found
                }
            } catch (ScriptThrow& thrown) {
                frame.beginCatch(thrown);
            }
        });
        if (!entered)
            finish();
        return entered;
    }

    AppRuntime* host() const { return host_; }
    const testing::TempApplication& application() const { return *app_; }

    // A program the harness runs as the main movie's script after each
    // launch: what it leaves on URLRequestHeader.prototype
    // the input's work finds with kept().
    void setProgram(const std::string& source) { programSource_ = source; }
    ScriptValue kept(PlayerTopScope* top, const char* name) {
        ClassClosure* holder = top->playerClass(kPlayerURLRequestHeader);
        return top->getPublicProperty(holder->prototype()->toValue(), top->core()->internStringLatin1(name));
    }

private:
    bool launch() {
        setPlatformClock(&clock_);
        app_ = std::make_unique<testing::TempApplication>();
        host_ = AppRuntime::instance();
        if (!host_->launch(app_->options()) || !host_->createMovieSecurityContext("app:/main.swf")) {
            finish();
            return false;
        }
        if (!programSource_.empty()) {
            program_ = testing::compileProgram(programSource_);
            if (!program_->record || !host_->runBlock(program_->record.get())) {
                finish();
                return false;
            }
        }
        inputs_ = 0;
        return true;
    }

    std::string programSource_;
    std::unique_ptr<testing::CompiledProgram> program_;

    const bool verifyEachInput_ = getenv("TUVO_FUZZ_VERIFY") != nullptr;
    VirtualClock clock_{1.7e12};
    std::unique_ptr<testing::TempApplication> app_;
    AppRuntime* host_ = nullptr;
    int inputs_ = 0;
};

// The one harness of the process (torn down at exit).
inline PlayerFuzzHarness& playerFuzzHarness() { return fuzz::processHarness<PlayerFuzzHarness>(); }

}  // namespace tuvo::test
