// The display-object capture on a telemetry session, its records decoded
// by the python reader of tools/telemetry: a redraw's rectangle comes out
// in stage pixels whatever the anti-alias factor and however deep in
// bitmap caches it was drawn; an empty one only when no record came since
// the redraw began; the modified mark (the node's or its mask's) is
// reported, and the pass's end clears it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/linux/port/PlatformClock.h"
#include "player/base/geom/SRECT.h"
#include "player/display/DisplayNode.h"
#include "player/movie/tests/MoviePlayerSupport.h"
#include "player/telemetry/DisplayObjectCapture.h"
#include "player/telemetry/TelemetrySession.h"
#include "player/telemetry/tests/KeptTelemetryTransport.h"
#include "player/telemetry/tests/TelemetryListenerPeer.h"

namespace tuvo {
namespace {

uint64_t regionMicros() { return 5000; }

class DisplayObjectCaptureTest : public ::testing::Test {
protected:
    void SetUp() override {
        session = std::make_unique<TelemetrySession>(&transport, regionMicros);
        session->writeHeader();
    }
    void TearDown() override { session.reset(); }
    // The values of the spans after the header, as the reader prints them.
    std::vector<std::string> regions() {
        session->flush();
        std::vector<std::string> out;
        for (const std::string& r : testing::decodeTelemetry(transport.out)) {
            size_t at = r.find("\"value\": ");
            if (r.find("\".spanValue\"") != std::string::npos && at != std::string::npos)
                out.push_back(r.substr(at + 9, r.size() - at - 10));
        }
        return out;
    }
    DisplayNode* node(const char* name) {
        auto* n = new (p.player->collector(), AllocWithPointers) DisplayNode();
        n->flags |= DisplayNode::kVisible | DisplayNode::kNoParent;
        if (name) {
            n->flags |= DisplayNode::kNamed;
            n->name = name;
        }
        return n;
    }

    test::MoviePlayer p;
    testing::KeptTelemetryTransport transport;
    std::unique_ptr<TelemetrySession> session;
};

std::string regionText(bool modified, const std::string& name, int xmin, int xmax, int ymin, int ymax) {
    return "{\"$class\": \".region\", \"modified\": " + std::string(modified ? "true" : "false") +
           ", \"name\": " + name + ", \"symbolname\": \"\", \"xmax\": " + std::to_string(xmax) +
           ", \"xmin\": " + std::to_string(xmin) + ", \"ymax\": " + std::to_string(ymax) +
           ", \"ymin\": " + std::to_string(ymin) + "}";
}

TEST_F(DisplayObjectCaptureTest, RectanglesComeOutInStagePixelsThroughNestedCaches) {
    p.enter([&] {
        DisplayObjectCapture capture(session.get());
        DisplayNode* box = node("box");
        const SRECT drawn{40, 200, 60, 100};
        capture.beginPass();
        capture.recordUpdate(".rend.update.object", box, drawn, 4, 5000);
        capture.pushOffset(100, 0);
        capture.pushOffset(20, 8);
        capture.recordUpdate(".rend.update.object", box, drawn, 4, 5000);
        capture.popOffset();
        capture.popOffset();
        capture.popOffset();  // one too many: nothing
        EXPECT_EQ(capture.offsetDepth(), 0u);
        // A factor of 0 draws nowhere.
        capture.recordUpdate(".rend.update.object", box, drawn, 0, 5000);
        // A pass that did not end leaves its offsets to the next one's start.
        capture.pushOffset(7, 7);
        capture.beginPass();
        EXPECT_EQ(capture.offsetDepth(), 0u);
        capture.endPass();
    });
    EXPECT_EQ(regions(), (std::vector<std::string>{regionText(false, "\"box\"", 10, 50, 15, 25),
                                                   regionText(false, "\"box\"", 40, 80, 17, 27),
                                                   regionText(false, "\"box\"", 0, 0, 0, 0)}));
}

TEST_F(DisplayObjectCaptureTest, AnEmptyRedrawIsReportedOnlyWhenNothingCameSinceItBegan) {
    p.enter([&] {
        DisplayObjectCapture capture(session.get());
        DisplayNode* unnamed = node(nullptr);
        capture.recordUpdate(".rend.update.object", unnamed, SRECT{4, 8, 4, 8}, 1, 3000);
        EXPECT_EQ(capture.lastUpdateTime(), 3000u);
        capture.recordUpdate(".rend.update.object", unnamed, SRECT::empty(), 1, 3500);  // later: dropped
        capture.recordUpdate(".rend.update.object", unnamed, SRECT::empty(), 1, 3000);  // not later: zeros
    });
    EXPECT_EQ(regions(), (std::vector<std::string>{regionText(false, "null", 4, 8, 4, 8), regionText(false, "null", 0, 0, 0, 0)}));
}

TEST_F(DisplayObjectCaptureTest, TheModifiedMarkIsReportedAndClearedWhenThePassEnds) {
    p.enter([&] {
        DisplayObjectCapture capture(session.get());
        DisplayNode* changed = node("changed");
        DisplayNode* masked = node("masked");
        DisplayNode* mask = node("mask");
        mask->flags |= DisplayNode::kIsMask | DisplayNode::kTelemetryModified;
        masked->setMaskLink(mask);
        changed->flags |= DisplayNode::kTelemetryModified;
        const SRECT r{0, 20, 0, 20};
        capture.beginPass();
        capture.recordUpdate(".rend.update.object", changed, r, 1, 5000);
        capture.recordUpdate(".rend.update.object", changed, r, 1, 5000);
        capture.recordUpdate(".rend.update.object", masked, r, 1, 5000);
        EXPECT_EQ(capture.modifiedNodes(), (std::vector<DisplayNode*>{changed, changed, mask}));
        capture.endPass();
        EXPECT_TRUE(capture.modifiedNodes().empty());
        EXPECT_FALSE(changed->flags & DisplayNode::kTelemetryModified);
        EXPECT_FALSE(mask->flags & DisplayNode::kTelemetryModified);
        capture.recordUpdate(".rend.update.object", changed, r, 1, 5000);
    });
    EXPECT_EQ(regions(), (std::vector<std::string>{regionText(true, "\"changed\"", 0, 20, 0, 20),
                                                   regionText(true, "\"changed\"", 0, 20, 0, 20),
                                                   regionText(true, "\"masked\"", 0, 20, 0, 20),
                                                   regionText(false, "\"changed\"", 0, 20, 0, 20)}));
}

}  // namespace
}  // namespace tuvo
