// Damaged movies through the player: movies written by moviec with bytes of
// their records changed at random, fed in pieces of random sizes, played
// for a few frames and unloaded. Whatever the damage, the load and the
// frames end (no crash, no endless loop) and the load reports once.

#include <gtest/gtest.h>

#include <random>

#include "player/movie/FrameNavigation.h"
#include "player/movie/tests/MoviePlayerSupport.h"

namespace tuvo {
namespace {

using test::MoviePlayer;

const char kMovie[] =
    "movie width=200 height=200 rate=12 version=8\n"
    "shape Box\n  fill f solid #ff0000\n  line l width=2 color=#000000\n"
    "  path fill=f line=l \"M 0 0 L 40 0 Q 60 20 40 40 H 0 Z\"\nend\n"
    "morph Grow\n  fill f solid #ff0000 #00ff00\n  from fill=f \"M 0 0 H 10 V 10 H 0 Z\"\n"
    "  to \"M 0 0 H 50 V 50 H 0 Z\"\nend\n"
    "sprite Clip\n  frame label=a\n    place Box depth=1\n  frame\n    move depth=1 x=5\nend\n"
    "export Box \"box\"\n"
    "import Lib url=\"app:/lib.swf\" name=\"thing\"\n"
    "frame label=start\n"
    "  place Clip depth=1 name=c actions=0000010000000100000002000000010200000000\n"
    "  place Grow depth=2 ratio=30000\n"
    "  tag 14 hex=\"09 00 3E 04 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00\"\n"
    "  tag 18 hex=\"0E 3E 10 00\"\n  tag 19 hex=\"00 00 00 00\"\n  tag 15 hex=\"09 00 00\"\n"
    "frame\n  move depth=1 x=30\n  remove depth=2\n  action hex=\"07 00\"\n"
    "frame\n  place Box depth=3\n";

TEST(MovieRobustness, DamagedMoviesLoadPlayAndEnd) {
    std::vector<uint8_t> original = test::compileDescription(kMovie);
    int32_t firstTag = test::readMovieHeader(original).firstTag;
    {
        // Undamaged, the movie plays all its parts.
        MoviePlayer p;
        p.useLegacyContext(8);
        p.load(original);
        p.advance(2);
        EXPECT_FALSE(p.player->contentError().isRaised());
        EXPECT_NE(p.root()->node->childNamed("c"), nullptr);
        EXPECT_EQ(p.root()->currentFrame, 2);
    }
    std::mt19937 random(20261219);
    for (int round = 0; round < 40; ++round) {
        std::vector<uint8_t> bytes = original;
        int changes = 1 + static_cast<int>(random() % 8);
        for (int i = 0; i < changes; ++i) {
            size_t at = static_cast<size_t>(firstTag) + random() % (bytes.size() - static_cast<size_t>(firstTag));
            bytes[at] = static_cast<uint8_t>(random());
        }
        MoviePlayer p;
        test::RecordingListener listener;
        p.useLegacyContext(8);
        p.enter([&] { p.root()->setListener(&listener); });
        p.load(bytes, [&] { return size_t{1} + random() % 64; });
        p.advance(4);
        p.enter([&] {
            for (int i = 0; i < 3; ++i)
                gotoFrame(*p.root(), static_cast<int32_t>(random() % 4));
            p.root()->setListener(nullptr);
            p.root()->unload();
        });
        EXPECT_EQ(listener.count("complete") + listener.count("error"), 1) << round;
    }
}

}  // namespace
}  // namespace tuvo
