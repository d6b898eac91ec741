// The broadcasts of the legacy global objects: keys go to the listeners of
// Key, the pointer to those of Mouse, focus changes to those of Selection,
// full screen and a new stage size to those of Stage,
// each through the broadcaster's own broadcastMessage on the realm's
// legacy global object; a dotted path names a member of a member.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/linux/app/HeadlessScript.h"
#include "platform/linux/app/tests/HeadlessMovieLaunch.h"
#include "platform/linux/player/PlayerDriver.h"
#include "player/core/CorePlayer.h"
#include "player/core/PlayerEntry.h"
#include "player/legacy/Raz1NativeTable.h"
#include "player/legacy/Raz1Object.h"
#include "player/legacy/Raz1PlayerState.h"
#include "player/security/PlayerSecurityState.h"
#include "player/security/SecurityContext.h"
#include "player/stage/StageHost.h"
#include "vm/gc/HeapInstance.h"

namespace tuvo {
namespace {

std::vector<std::string>* gBroadcasts = nullptr;

const char* const kBroadcasterNames[] = {"Key", "Mouse", "Selection", "capabilities", "Stage"};

// broadcastMessage of a broadcaster (its native data names it): records the
// event and its arguments; capabilities answers true.
void recordBroadcast(Raz1NativeCall& call) {
    std::string entry = kBroadcasterNames[call.methodNumber];
    for (int32_t i = 0; i < call.argc; ++i) {
        char* text = call.player->raz1()->toCString(call.args[i]);
        entry += std::string(i ? "," : " ") + text;
        systemFree(text);
    }
    gBroadcasts->push_back(entry);
    if (call.methodNumber == 3)
        call.result = Raz1Value::fromBool(true);
}

Raz1Object* addBroadcaster(CorePlayer* p, Raz1Object* owner, uintptr_t which) {
    Raz1Object* broadcaster = p->raz1()->newObject();
    Raz1Object* method = p->raz1()->newObject();
    method->setCallHandler(&recordBroadcast);
    method->setNativeData(which);
    broadcaster->setMemberByName("broadcastMessage", Raz1Value::fromObject(method), 0);
    owner->setMemberByName(which == 3 ? "capabilities" : kBroadcasterNames[which], Raz1Value::fromObject(broadcaster),
                           0);
    return broadcaster;
}

TEST(LegacyBroadcasts, KeysPointerAndFocusReachTheGlobalBroadcasters) {
    testing::MovieFile movie(
        "package {\n"
        "  import zarvel.display.Sprite;\n"
        "  public class BroadcastDoc extends Sprite {\n"
        "    public function BroadcastDoc() {\n"
        "      var s:Sprite = new Sprite();\n"
        "      s.tabEnabled = true;\n"
        "      s.graphics.beginFill(0); s.graphics.drawRect(0, 0, 5, 5);\n"
        "      addChild(s);\n"
        "      stage.scaleMode = 'noScale';\n"
        "    }\n"
        "  }\n"
        "}\n",
        "movie width=50 height=50 rate=24 version=13 class=BroadcastDoc\nframe\n");
    auto driver = testing::launchHeadlessMovie(movie);
    ASSERT_TRUE(driver);
    driver->frames(1);
    std::vector<std::string> seen;
    gBroadcasts = &seen;
    // Before any legacy work there is no global object to broadcast on.
    std::vector<HeadlessAction> actions;
    std::string error;
    ASSERT_TRUE(parseHeadlessScript("key a\n", actions, error)) << error;
    runHeadlessAction(*driver, actions[0]);
    EXPECT_TRUE(seen.empty());

    CorePlayer* player = driver->player();
    bool answered = false;
    enterPlayer(player, [&] {
        // The main movie's realm gets its legacy global with the broadcasters.
        SecurityContextTable& table = player->security().contexts();
        for (uint32_t i = 0; i < table.realmCount(); ++i) {
            SecurityRealm* realm = table.realmAt(i);
            if (!realm || !realm->isMainMovieRealm())
                continue;
            Raz1Object* global = player->raz1()->newObject();
            realm->setRaz1Global(global);
            for (uintptr_t which : {0, 1, 2, 4})
                addBroadcaster(player, global, which);
            Raz1Object* system = player->raz1()->newObject();
            global->setMemberByName("System", Raz1Value::fromObject(system), 0);
            addBroadcaster(player, system, 3);
        }
        Raz1Value arg = player->raz1()->newString("arg");
        answered = broadcastLegacyEvent(player, "System.capabilities", "onChange", 1, &arg);
    });
    EXPECT_TRUE(answered);
    actions.clear();
    ASSERT_TRUE(parseHeadlessScript("key a\ntap 2,2\nkey tab\n", actions, error)) << error;
    for (const HeadlessAction& a : actions)
        runHeadlessAction(*driver, a);
    enterPlayer(player, [&] {
        player->mainStageHost()->setDisplayState(DisplayState::FullScreen);
        player->mainStageHost()->setDisplayState(DisplayState::Normal);
    });
    // A new window size changes the unscaled stage once: one onResize.
    driver->resize(80, 60);
    driver->frames(1);
    driver->resize(80, 60);
    driver->frames(1);
    EXPECT_EQ(seen, (std::vector<std::string>{
                        "capabilities onChange,arg",
                        "Key onKeyDown",
                        "Key onKeyUp",
                        "Mouse onMouseMove",
                        "Mouse onMouseDown",
                        "Selection onSetFocus,null,null",
                        "Mouse onMouseUp",
                        "Key onKeyDown",
                        "Key onKeyUp",
                        "Stage onFullScreen,true",
                        "Stage onFullScreen,false",
                        "Stage onResize",
                    }));
    gBroadcasts = nullptr;
}

}  // namespace
}  // namespace tuvo
