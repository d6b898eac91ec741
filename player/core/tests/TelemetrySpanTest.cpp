// Spans on the player's telemetry session: the nesting depth with an active
// and an inactive session, the force flag, and no session at all.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "vm/gc/Telemetry.h"

namespace tuvo {
namespace {

struct Session : TelemetrySink {
    bool isActive() const override { return active; }
    uint64_t now() override { return clock += 10; }
    void recordSpan(const char* label, uint64_t start, uint64_t end, SpanReport report) override {
        spans.push_back(std::string(label) + (report == SpanReport::Always ? "!" : "") + " " +
                        std::to_string(end - start));
    }
    bool active = true;
    uint64_t clock = 0;
    std::vector<std::string> spans;
};

TEST(TelemetrySpan, ActiveSessionGetsSpansAndTheDepthComesBack) {
    Session session;
    {
        TelemetrySpan outer(".tlm.doplay", &session);
        EXPECT_EQ(session.depth, 1u);
        {
            TelemetrySpan inner(".network.dourlrequests", &session, SpanReport::Always);
            EXPECT_EQ(session.depth, 2u);
        }
        EXPECT_EQ(session.depth, 1u);
    }
    EXPECT_EQ(session.depth, 0u);
    EXPECT_EQ(session.spans, (std::vector<std::string>{".network.dourlrequests! 10", ".tlm.doplay 30"}));
}

TEST(TelemetrySpan, InactiveSessionCountsDepthButGetsNothing) {
    Session session;
    session.active = false;
    {
        TelemetrySpan span(".tlm.doplay", &session);
        EXPECT_EQ(session.depth, 1u);
    }
    EXPECT_EQ(session.depth, 0u);
    EXPECT_TRUE(session.spans.empty());
    EXPECT_EQ(session.clock, 0u);  // the clock is not even read
    // The depth never goes below 0 (a session whose depth was reset while a
    // span was open).
    {
        TelemetrySpan span(".tlm.doplay", &session);
        session.depth = 0;
    }
    EXPECT_EQ(session.depth, 0u);
    // Without a session nothing happens.
    TelemetrySpan none(".tlm.doplay", nullptr);
}

}  // namespace
}  // namespace tuvo
