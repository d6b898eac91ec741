// The privileged platform call of legacy content: refused, with a security
// violation for the debugger, unless the running content is privileged.
#include <vector>

#include "player/core/DebuggerAgent.h"
#include "player/legacy/Raz1PlayerState.h"
#include "player/legacy/tests/LegacyTestSupport.h"
#include "player/security/PlayerSecurityState.h"
#include "player/security/SecurityContextTable.h"

namespace tuvo {
namespace {

using testing::LegacyPlayer;

// Calls native function 1066 with a recording debugger agent attached: first as application
// content, which must raise no fault, then as remote content, where the refused call must leave
// two faults, the last a security fault with code 101.
class LegacyPrivilegedCall : public LegacyPlayer {};

TEST_F(LegacyPrivilegedCall, RefusedOutsidePrivilegedContent) {
    // Declared outside inPlayer because the recorded faults are read after the player has been
    // left.
    struct Agent : DebuggerAgent {
        bool isConnected() override { return true; }
        void reportFault(int32_t kind, int32_t code, const char*, const char*) override {
            faults.push_back({kind, code});
        }
        void sendNotice(int32_t, const char*) override {}
        void sendTrace(const char*) override {}
        std::vector<std::pair<int32_t, int32_t>> faults;
    } agent;
    SecurityContext* application = host->createMovieSecurityContext("app:/main.swf");
    ASSERT_NE(application, nullptr);
    inPlayer([&] {
        player->setDebuggerAgent(&agent);
        player->security().setReportViolationsToDebugger(true);
        Raz1Value f;
        player->raz1()->makeNativeFunction(1066, 0, Raz1PlayerState::NativeFunctionKind::Plain, &f);
        Raz1Value arg = name("open");
        {
            SecurityContextScope scope(player, application);
            EXPECT_TRUE(player->raz1()->callMethod(f.object(), Raz1Value::undefined(), 1, &arg).isUndefined());
        }
        // The allowed call returned undefined, which does not show whether it was refused; the
        // empty fault list does.
        EXPECT_TRUE(agent.faults.empty());
        SecurityContext* remote = player->security().contexts().contextForUrl(
            ParsedURL("http://remote.example.org/movie.swf", nullptr, ParsedURL::Resolve::No), 8);
        {
            SecurityContextScope scope(player, remote);
            player->raz1()->callMethod(f.object(), Raz1Value::undefined(), 1, &arg);
            // Another argument count does nothing at all.
            player->raz1()->callMethod(f.object(), Raz1Value::undefined(), 0, nullptr);
        }
        // The agent lives in this function while the player lasts until the fixture is torn down,
        // so it has to be detached before the function returns.
        player->setDebuggerAgent(nullptr);
    });
    ASSERT_FALSE(agent.faults.empty());
    EXPECT_EQ(agent.faults.back(), (std::pair<int32_t, int32_t>{kFaultSecurity, 101}));
    // The exact count also covers the call without arguments, which must add no fault of its own.
    EXPECT_EQ(agent.faults.size(), 2u) << "the notice and the violation of one refused call";
}

}  // namespace
}  // namespace tuvo
