// A launched host whose player has a stage display list, for tests of the
// display and event classes: programs run with the display, event and ui
// packages imported; objects a program leaves in Sprite.prototype.keep are
// reachable from C++.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "PlayerClassNumbers.h"
#include "player/api/display/DisplayObject.h"
#include "platform/linux/player/PlatformPlayer.h"
#include "player/core/AppRuntime.h"
#include "player/core/CorePlayer.h"
#include "player/core/PlayerEntry.h"
#include "player/core/PlayerTopScope.h"
#include "player/core/PlayerVMCore.h"
#include "player/core/tests/HostTestSupport.h"
#include "player/display/ChildList.h"
#include "player/display/DisplayList.h"
#include "player/display/DisplayNode.h"
#include "player/api/events/dispatch/EventDispatcherObject.h"

namespace tuvo::testing {

class DisplayTestHost : public LaunchedHost {
protected:
    using Lines = std::vector<std::string>;

    void SetUp() override {
        LaunchedHost::SetUp();
        player = host->player();
        if (HasFatalFailure())
            return;
        if (!player->displayList()) {
            enterPlayer(player, [&] {
                auto* stage = new (player->collector(), AllocWithPointers) DisplayNode();
                player->setDisplayList(new (player->collector(), AllocWithPointers) DisplayList(player, stage));
            });
        }
    }
    void TearDown() override {
        LaunchedHost::TearDown();
        EXPECT_EQ(shutdownShellHeap(), 0u);
    }
    Lines run(const std::string& source) {
        return LaunchedHost::run("import zarvel.display.*;\nimport zarvel.events.*;\nimport zarvel.geom.*;\nimport zarvel.ui.*;\n" +
                               source);
    }
    PlayerVMCore* core() const { return static_cast<PlayerVMCore*>(player->vmCore()); }
    // The object a program left at an index of Sprite.prototype.keep, or null.
    EventDispatcherObject* kept(int index) {
        PlayerTopScope* scope = core()->toplevelForContext(host->movieSecurityContext(), nullptr);
        ScriptValue proto = objectToValue(scope->playerClass(kPlayerSprite)->prototype());
        ScriptValue keep = scope->getPublicProperty(proto, core()->internStringLatin1("keep"));
        ScriptValue v = scope->getPublicProperty(keep, core()->internStringLatin1(std::to_string(index).c_str()));
        return isObjectValue(v) ? static_cast<EventDispatcherObject*>(valuePointer(v)) : nullptr;
    }
    String* name(const char* s) { return core()->internStringLatin1(s); }
    // Runs a call inside the player; its answer.
    template <class Call>
    bool inPlayer(Call&& call) {
        bool answer = false;
        enterPlayer(player, [&] { answer = call(); });
        return answer;
    }

    // The runtime's Stage over the display list's root, with the first
    // kept object (a display object) on it.
    DisplayObject* makeStage() {
        DisplayObject* stage = nullptr;
        enterPlayer(player, [&] {
            PlayerTopScope* scope = core()->toplevelForContext(host->movieSecurityContext(), nullptr);
            ScriptValue args[1] = {kUndefinedValue};
            ScriptValue made = scope->playerClass(kPlayerStage)->construct(0, args);
            stage = static_cast<DisplayObject*>(valuePointer(made));
            DisplayNode* root = player->displayList()->root;
            root->scriptObject.set(root, nullptr);
            stage->attachNode(root);
            auto* s = static_cast<DisplayObject*>(static_cast<ScriptObject*>(kept(0)));
            insertChild(player, s->node(), root, 0, TreeEvents::Dispatch);
        });
        return stage;
    }

    CorePlayer* player = nullptr;
};

}  // namespace tuvo::testing
