// The choice an arrow key makes among the tab candidates: only objects past
// the focus that way count; overlap across the direction wins over nearness;
// between equals the nearer edge wins, the earlier on a tie; going down, an
// object still reaching above the focus's bottom beats one wholly below.
#include <gtest/gtest.h>

#include <vector>

#include "player/stage/TabOrder.h"

namespace tuvo {
namespace {

SRECT box(int32_t x, int32_t y, int32_t w, int32_t h) { return SRECT{x, x + w, y, y + h}; }

struct ArrowCase {
    const char* what;
    ArrowDirection direction;
    std::vector<SRECT> candidates;
    int32_t expected;
};

TEST(ArrowFocus, ChoosesTheCandidateThatWay) {
    const SRECT current = box(0, 0, 100, 100);
    const ArrowCase cases[] = {
        {"overlap across beats a nearer one beside", ArrowDirection::Down,
         {box(200, 120, 50, 50), box(60, 800, 50, 50)}, 1},
        {"nothing below", ArrowDirection::Down, {box(0, -200, 50, 50), box(300, 20, 50, 50)}, -1},
        {"the nearer of two overlapping", ArrowDirection::Down, {box(0, 600, 50, 50), box(50, 300, 50, 50)}, 1},
        {"a tie keeps the earlier", ArrowDirection::Down, {box(0, 300, 50, 50), box(50, 300, 50, 50)}, 0},
        {"down, neither overlapping: the one reaching above the bottom", ArrowDirection::Down,
         {box(300, 200, 50, 50), box(900, 50, 50, 200)}, 1},
        {"up", ArrowDirection::Up, {box(0, 300, 50, 50), box(20, -300, 50, 50), box(20, -900, 50, 50)}, 1},
        {"right by overlap in y", ArrowDirection::Right, {box(150, 500, 50, 50), box(900, 10, 50, 50)}, 1},
        {"left", ArrowDirection::Left, {box(150, 0, 50, 50), box(-400, 0, 50, 50), box(-100, 0, 50, 50)}, 2},
        {"empty bounds never qualify", ArrowDirection::Left, {SRECT::empty()}, -1},
    };
    for (const ArrowCase& c : cases) {
        std::vector<TabEntry> entries;
        for (const SRECT& r : c.candidates)
            entries.push_back(TabEntry{nullptr, r, 0});
        EXPECT_EQ(chooseArrowCandidate(current, entries, c.direction), c.expected) << c.what;
    }
}

}  // namespace
}  // namespace tuvo
