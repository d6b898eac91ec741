// Watches on legacy members: a store to a member whose watch words ask for
// writes (in the record, or in the member's object value) requests a stop
// with the watch reason from the debugger agent; read watches, members
// without words and words on the wrong holder request nothing.
#include <gtest/gtest.h>

#include "player/debugger/DebugSession.h"
#include "player/debugger/PlayerDebuggerAgent.h"
#include "player/legacy/Raz1PlayerState.h"
#include "player/legacy/tests/LegacyTestSupport.h"

namespace tuvo::testing {
namespace {

using LegacyWatch = LegacyPlayer;

TEST_F(LegacyWatch, AStoreToAWatchedMemberRequestsAStop) {
    enum class Holder { Record, ObjectValue };
    const struct {
        const char* name;
        Holder holder;
        uint16_t flags;
        bool stops;
    } cases[] = {
        {"a write watch in the record", Holder::Record, kRaz1WatchWrite, true},
        {"read and write in the record", Holder::Record, kRaz1WatchRead | kRaz1WatchWrite, true},
        {"a read watch in the record", Holder::Record, kRaz1WatchRead, false},
        {"no words", Holder::Record, 0, false},
        {"a write watch in the object value", Holder::ObjectValue, kRaz1WatchWrite, true},
        // An object value's words are its own: the record's are not read.
        {"record words over an object value", Holder::ObjectValue, 0, false},
    };
    for (const auto& c : cases) {
        DebugSession session;
        PlayerDebuggerAgent agent(nullptr, &session);
        inPlayer([&] {
            Raz1Object* owner = player->raz1()->newObject();
            Raz1Value member = name("score");
            Raz1Object* inner = player->raz1()->newObject();
            Raz1Value first = c.holder == Holder::ObjectValue ? Raz1Value::fromObject(inner)
                                                              : Raz1Value::fromDouble(player, 1);
            Raz1Property* p = owner->setMember(member, first, 0);
            ASSERT_NE(p, nullptr);
            if (c.holder == Holder::Record) {
                p->setWatchWords(c.flags, 7);
            } else {
                inner->setWatchWords(c.flags, 7);
                if (c.flags == 0)
                    p->setWatchWords(kRaz1WatchWrite, 7);
            }
            player->setDebuggerAgent(&agent);
            owner->setMember(member, Raz1Value::fromDouble(player, 2), 0);
            player->setDebuggerAgent(nullptr);
        });
        EXPECT_EQ(agent.breakRequested(), c.stops) << c.name;
        // Why, as the debugger would ask: the watch reason.
        if (c.stops) {
            EXPECT_EQ(agent.suspendReason(), PlayerDebuggerAgent::kReasonWatch) << c.name;
        }
    }
}

}  // namespace
}  // namespace tuvo::testing
