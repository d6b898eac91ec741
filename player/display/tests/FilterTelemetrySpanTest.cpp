// A cached picture's filters report ".rend.surface.filter" spans carrying
// the filter's class: one for each filter when the whole picture is
// filtered, one for the call when only its repainted areas are filtered
// again. Nothing is reported to an inactive session, and the nesting depth
// is back where it was afterwards.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "player/core/CorePlayer.h"
#include "player/display/DisplayNode.h"
#include "player/display/FilterTelemetrySpan.h"
#include "player/display/PaintTarget.h"
#include "player/display/tests/CacheRepaintCheck.h"
#include "player/display/tests/DrawnBoxes.h"
#include "player/display/tests/StagePainting.h"
#include "player/movie/tests/MoviePlayerSupport.h"

namespace tuvo {
namespace filter_span {
namespace {

using test::MoviePlayer;

struct RecordingSession final : TelemetrySink {
    struct Span {
        std::string label, text;
        uint32_t depth;  // while it was open
    };
    bool active = true;
    uint64_t clock = 0;
    std::vector<Span> spans;
    bool isActive() const override { return active; }
    uint64_t now() override { return ++clock; }
    void recordSpan(const char* label, uint64_t, uint64_t, SpanReport) override { spans.push_back({label, "", depth}); }
    void recordTextSpan(const char* label, uint64_t, uint64_t, const char* text) override {
        spans.push_back({label, text, depth});
    }
    std::vector<std::string> filterSpans() const {
        std::vector<std::string> out;
        for (const Span& s : spans)
            if (s.label == FilterTelemetrySpan::kLabel)
                out.push_back(s.text);
        return out;
    }
};

TEST(FilterTelemetrySpan, ReportsTheFilterClassToAnActiveSession) {
    { FilterTelemetrySpan none(nullptr, FilterKind::Blur); }
    RecordingSession session;
    session.active = false;
    {
        FilterTelemetrySpan span(&session, FilterKind::Glow);
        EXPECT_EQ(session.depth, 1u);
    }
    EXPECT_EQ(session.depth, 0u);
    EXPECT_TRUE(session.spans.empty());
    session.active = true;
    {
        FilterTelemetrySpan span(&session, FilterKind::DisplacementMap);
    }
    ASSERT_EQ(session.spans.size(), 1u);
    EXPECT_EQ(session.spans[0].label, ".rend.surface.filter");
    EXPECT_EQ(session.spans[0].text, "DisplacementMapFilter");
    EXPECT_EQ(session.spans[0].depth, 1u);
    EXPECT_EQ(session.depth, 0u);
}

TEST(FilterTelemetrySpan, APicturesFiltersAreReportedAsTheyRun) {
    MoviePlayer p;
    p.load(test::compileDescription("movie version=10 width=160 height=120\nframe\n"));
    RecordingSession session;
    test::BoxTree tree{};
    p.enter([&] {
        p.player->telemetry().setSession(&session);
        tree = test::addBoxTree(p);
        tree.top->matrix.tx = 10 * 20;
        tree.top->matrix.ty = 10 * 20;
        tree.top->ensureOwnExtras().filters =
            new FilterList{test::filterOf(FilterKind::Blur, {4, 4, 1})};
    });
    test::StageCanvas canvas(p, 160, 120, 4);
    canvas.paint();
    EXPECT_EQ(session.filterSpans(), std::vector<std::string>{"BlurFilter"});

    // A child moves: the picture's areas are filtered again, one span.
    session.spans.clear();
    p.enter([&] {
        tree.a->matrix.tx += 3 * 20;
        tree.a->markDirty(DisplayNode::kDirty);
    });
    canvas.paint();
    p.enter([&] {
        ASSERT_NE(tree.top->bitmapCache, nullptr);
        EXPECT_LT(tree.top->bitmapCache->lastRepaintArea,
                  int64_t(tree.top->bitmapCache->width) * tree.top->bitmapCache->height);
    });
    EXPECT_EQ(session.filterSpans(), std::vector<std::string>{"BlurFilter"});

    // Two filters over the whole picture: one span each, in order.
    session.spans.clear();
    p.enter([&] {
        tree.top->ensureOwnExtras().filters->push_back(
            test::filterOf(FilterKind::Glow, {0x00ff00, 1, 6, 6, 2, 1, 0, 0}));
        tree.top->markDirty(DisplayNode::kDirty);
    });
    canvas.paint();
    EXPECT_EQ(session.filterSpans(), (std::vector<std::string>{"BlurFilter", "GlowFilter"}));
    EXPECT_EQ(session.depth, 0u);
    p.enter([&] { p.player->telemetry().setSession(nullptr); });
}

}  // namespace
}  // namespace filter_span
}  // namespace tuvo
