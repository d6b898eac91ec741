// Value spans: nothing without a session, the depth alone with an inactive
// one, and with an active one the label, times and value of every piece of
// a load as it arrives.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "vm/gc/Telemetry.h"
#include "player/movie/tests/MoviePlayerSupport.h"

namespace tuvo::test {
namespace {

struct RecordingSession final : TelemetrySink {
    struct Span {
        std::string label;
        uint64_t start, end;
        int32_t value;
        uint32_t depth;  // while it was open
    };
    bool active = true;
    uint64_t clock = 100;
    std::vector<Span> spans;
    bool isActive() const override { return active; }
    uint64_t now() override { return clock += 5; }
    void recordSpan(const char* label, uint64_t start, uint64_t end, SpanReport) override {
        spans.push_back({label, start, end, -1, depth});
    }
    void recordValueSpan(const char* label, uint64_t start, uint64_t end, int32_t value) override {
        spans.push_back({label, start, end, value, depth});
    }
    std::vector<std::pair<std::string, std::string>> metrics;
    void recordMetric(const char* label, const char* text) override { metrics.push_back({label, text}); }
};

TEST(TelemetryValueSpan, ReportsItsValueToAnActiveSession) {
    { TelemetryValueSpan none(".network.swf.received", nullptr, 7); }

    RecordingSession session;
    session.active = false;
    {
        TelemetryValueSpan span(".network.swf.received", &session, 7);
        EXPECT_EQ(session.depth, 1u);
    }
    EXPECT_EQ(session.depth, 0u);
    EXPECT_TRUE(session.spans.empty());

    session.active = true;
    {
        TelemetryValueSpan span(".network.image.received", &session, 4096);
        EXPECT_EQ(session.depth, 1u);
    }
    EXPECT_EQ(session.depth, 0u);
    ASSERT_EQ(session.spans.size(), 1u);
    EXPECT_EQ(session.spans[0].label, ".network.image.received");
    EXPECT_EQ(session.spans[0].value, 4096);
    EXPECT_EQ(session.spans[0].start, 105u);
    EXPECT_EQ(session.spans[0].end, 110u);
    EXPECT_EQ(session.spans[0].depth, 1u);
}

// Every piece of a movie is one span with its length; the pieces of an
// image before it is known to be one are counted as image pieces.
TEST(TelemetryValueSpan, PiecesOfALoadAreCounted) {
    std::vector<uint8_t> movie = compileDescription("movie width=100 height=100 version=10\nframe\nframe\n");
    ASSERT_GT(movie.size(), 40u);
    RecordingSession session;
    MoviePlayer p;
    p.player->telemetry().setSession(&session);
    p.load(movie, [] { return size_t(16); });
    p.player->telemetry().setSession(nullptr);
    std::vector<int32_t> lengths;
    for (const RecordingSession::Span& s : session.spans)
        if (s.label == ".network.swf.received")
            lengths.push_back(s.value);
    std::vector<int32_t> expected;
    for (size_t at = 0; at < movie.size(); at += 16)
        expected.push_back(static_cast<int32_t>(std::min<size_t>(16, movie.size() - at)));
    EXPECT_EQ(lengths, expected);
    // Each piece is parsed under its span; the declared size is reported once.
    size_t parses = 0;
    for (const RecordingSession::Span& s : session.spans)
        parses += s.label == ".swf.parse";
    EXPECT_EQ(parses, expected.size());
    EXPECT_EQ(session.metrics, (std::vector<std::pair<std::string, std::string>>{
                                   {".swf.size", std::to_string(movie.size())}}));

    RecordingSession images;
    MoviePlayer q;
    q.player->telemetry().setSession(&images);
    const uint8_t png[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n', 0, 0, 0, 13, 'I', 'H', 'D', 'R'};
    q.load(std::vector<uint8_t>(png, png + sizeof png), [] { return size_t(4); }, false);
    q.player->telemetry().setSession(nullptr);
    int imagePieces = 0;
    for (const RecordingSession::Span& s : images.spans)
        imagePieces += s.label == ".network.image.received" && s.value == 4;
    EXPECT_EQ(imagePieces, 4);
}

}  // namespace
}  // namespace tuvo::test
