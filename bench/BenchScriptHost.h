// A launched player running programs as the tests do (interpreted), for
// the benchmarks that time script work in the player: a program leaves the
// function to time in Sprite.prototype.bench.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "PlayerClassNumbers.h"
#include "player/core/PlayerEntry.h"
#include "player/core/PlayerTopScope.h"
#include "player/core/PlayerVMCore.h"
#include "player/core/tests/HostTestSupport.h"
#include "player/display/DisplayList.h"
#include "player/display/DisplayNode.h"
#include "vm/exec/ClassClosure.h"

namespace tuvo {

// Whether the host makes a stage (a display list) for the program.
enum class BenchStage { None, Made };

class BenchScriptHost {
public:
    explicit BenchScriptHost(BenchStage stage) {
        setPlatformClock(&clock_);
        host_ = AppRuntime::instance();
        ok_ = host_->launch(app_.options()) && host_->createMovieSecurityContext("app:/main.swf");
        if (!ok_)
            return;
        player_ = host_->player();
        if (stage == BenchStage::Made)
            enterPlayer(player_, [&] {
                auto* node = new (player_->collector(), AllocWithPointers) DisplayNode();
                player_->setDisplayList(new (player_->collector(), AllocWithPointers) DisplayList(player_, node));
            });
    }
    ~BenchScriptHost() {
        AppRuntime::destroyInstance();
        setPlatformClock(nullptr);
        programs_.clear();
    }
    BenchScriptHost(const BenchScriptHost&) = delete;
    BenchScriptHost& operator=(const BenchScriptHost&) = delete;

    bool ok() const { return ok_; }
    CorePlayer* player() const { return player_; }
    const std::string& storagePath() const { return app_.path; }
    bool run(const std::string& source) {
        programs_.push_back(tuvo::testing::compileProgram(
            "import zarvel.display.*;\nimport zarvel.events.*;\nimport zarvel.net.*;\nimport zarvel.utils.*;\n" + source));
        return programs_.back()->record && host_->runBlock(programs_.back()->record.get());
    }
    // A member a program left on Sprite.prototype (inside a player entry).
    ScriptValue member(const char* name) { return spriteMember(name); }
    // The function a program left in Sprite.prototype.bench, or null.
    ScriptObject* benchFunction() {
        ScriptValue fn = spriteMember("bench");
        return isObjectValue(fn) ? static_cast<ScriptObject*>(valuePointer(fn)) : nullptr;
    }

protected:
    PlayerVMCore* core() const { return static_cast<PlayerVMCore*>(player_->vmCore()); }
    PlayerTopScope* scope() const { return core()->toplevelForContext(host_->movieSecurityContext(), nullptr); }
    // A member a program left on Sprite.prototype.
    ScriptValue spriteMember(const char* name) {
        ScriptValue proto = objectToValue(scope()->playerClass(kPlayerSprite)->prototype());
        return scope()->getPublicProperty(proto, core()->internStringLatin1(name));
    }

private:
    VirtualClock clock_{1.7e12};
    tuvo::testing::TempApplication app_;
    AppRuntime* host_ = nullptr;
    CorePlayer* player_ = nullptr;
    bool ok_ = false;
    std::vector<std::unique_ptr<tuvo::testing::CompiledProgram>> programs_;
};

}  // namespace tuvo
