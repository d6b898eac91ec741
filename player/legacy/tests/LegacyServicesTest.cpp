/*
 * Tests two services of the legacy player: which listeners a trace line reaches under different
 * switches, and how the class name of an object is put together from the objects that contain it.
 * The first test attaches recording listeners to the player and compares what they collected; the
 * second builds a small tree of containers by hand.
 */
#include <string>
#include <vector>

#include "platform/linux/player/PlatformPlayer.h"
#include "player/core/CoreGlobals.h"
#include "player/core/CoreSettings.h"
#include "player/core/DebuggerAgent.h"
#include "player/legacy/Raz1PlayerState.h"
#include "player/legacy/tests/LegacyTestSupport.h"
#include "vm/gc/Telemetry.h"

namespace tuvo::testing {
namespace {

struct MetricSession : TelemetrySink {
    bool active = true;
    std::vector<std::string> metrics;
    bool isActive() const override { return active; }
    uint64_t now() override { return 0; }
    void recordSpan(const char*, uint64_t, uint64_t, SpanReport) override {}
    void recordMetric(const char* label, const char* text) override {
        metrics.push_back(std::string(label) + " " + text);
    }
};

struct TraceAgent : DebuggerAgent {
    std::vector<std::string> lines;
    // Reports a connection throughout, so the cases vary only the two settings and the session.
    bool isConnected() override { return true; }
    void reportFault(int32_t, int32_t, const char*, const char*) override {}
    void sendNotice(int32_t, const char*) override {}
    void sendTrace(const char* text) override { lines.push_back(text); }
};

using LegacyServices = LegacyPlayer;

TEST_F(LegacyServices, TraceReachesEachListenerByItsOwnRule) {
    MetricSession session;
    TraceAgent agent;
    CoreSettings& settings = player->globals()->settings();
    auto* shell = static_cast<PlatformPlayer*>(player);
    const struct {
        bool traceFile, errorReporting, sessionActive;
        std::vector<std::string> output, metrics;
    } cases[] = {
        // Both switches off: the output stays silent, the session and the
        // debugger still hear the line.
        {false, false, true, {}, {".trace line"}},
        {true, false, true, {"line"}, {".trace line"}},
        {false, true, false, {"line"}, {}},
    };
    for (const auto& c : cases) {
        settings.traceOutputFileEnable = c.traceFile;
        settings.errorReportingEnable = c.errorReporting;
        session.active = c.sessionActive;
        session.metrics.clear();
        agent.lines.clear();
        // Discards output left from before, so that the take after the trace returns the lines of
        // this case alone.
        shell->linuxPlatform().takeTrace();
        inPlayer([&] {
            player->telemetry().setSession(&session);
            player->setDebuggerAgent(&agent);
            player->trace("line");
            // The session and the agent are locals of the test, so they are detached before they
            // go out of scope and the player keeps no pointer to them.
            player->telemetry().setSession(nullptr);
            player->setDebuggerAgent(nullptr);
        });
        EXPECT_EQ(shell->linuxPlatform().takeTrace(), c.output);
        EXPECT_EQ(session.metrics, c.metrics);
        // Has no column in the table because the expectation is the same in all three cases: one
        // line, whatever the switches say.
        EXPECT_EQ(agent.lines, std::vector<std::string>{"line"});
    }
}

TEST_F(LegacyServices, ClassNamesFollowTheirContainers) {
    inPlayer([&] {
        // _global.tidewell.controls.Button: each object is held boxed under its
        // name by the object it was defined in.
        auto hold = [&](Raz1Object* container, const char* name, Raz1Object* object) {
            Raz1IndirectBox* box = Raz1IndirectBox::make(player->collector(), player->raz1()->newString(name),
                                                         Raz1Value::fromObject(object));
            container->setMemberByName(name, Raz1Value::fromBox(box), 0);
            // The link back from the object to its container; the member set above only leads
            // downwards.
            object->setOwner(container);
        };
        Raz1Object* global = player->raz1()->newObject();
        Raz1Object* tidewell = player->raz1()->newObject();
        Raz1Object* controls = player->raz1()->newObject();
        Raz1Object* button = player->raz1()->newObject();
        hold(global, "tidewell", tidewell);
        hold(tidewell, "controls", controls);
        hold(controls, "Button", button);
        Raz1Object* instance = player->raz1()->newObject();
        // The instance has no name or owner of its own, so "__constructor__" is its only tie to
        // the Button object.
        instance->setMemberByName("__constructor__", Raz1Value::fromObject(button), 0);
        // The outermost object is held by nothing and has no name, so the expected text starts at
        // "tidewell".
        EXPECT_EQ(text(player->raz1()->classNameOf(instance)), "tidewell.controls.Button");
        // An object given neither constructor nor owner here is expected to report the plain name
        // "Object".
        EXPECT_EQ(text(player->raz1()->classNameOf(player->raz1()->newObject())), "Object");
    });
}

}  // namespace
}  // namespace tuvo::testing
