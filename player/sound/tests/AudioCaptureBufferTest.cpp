// The capture buffer between an input device and a microphone's packets:
// created empty with exactly its capacity, filled from the start, taken
// oldest first, and empty again once all it held was taken.
#include <gtest/gtest.h>

#include <cstring>
#include <numeric>
#include <vector>

#include "player/sound/AudioCaptureBuffer.h"

namespace tuvo {
namespace {

TEST(AudioCaptureBuffer, FillsAndTakesInOrderAndEmptiesWhenAllIsTaken) {
    auto b = AudioCaptureBuffer::create(8);
    EXPECT_EQ(b->capacity(), 8);
    EXPECT_EQ(b->held(), 0);
    EXPECT_EQ(b->room(), 8);
    EXPECT_EQ(b->owner, nullptr);
    EXPECT_EQ(b->next, nullptr);
    EXPECT_EQ(b->fills + b->packets + b->shortFills, 0);
    const uint8_t in[6] = {1, 2, 3, 4, 5, 6};
    std::memcpy(b->writeArea(), in, 6);
    b->commit(6);
    EXPECT_EQ(b->held(), 6);
    EXPECT_EQ(b->room(), 2);
    uint8_t out[8] = {};
    EXPECT_EQ(b->take(out, 4), 4);
    EXPECT_EQ((std::vector<uint8_t>(out, out + 4)), (std::vector<uint8_t>{1, 2, 3, 4}));
    // What was taken is not room again until everything is taken.
    EXPECT_EQ(b->held(), 2);
    EXPECT_EQ(b->room(), 2);
    EXPECT_EQ(b->take(out, 8), 2);
    EXPECT_EQ(out[0], 5);
    EXPECT_EQ(out[1], 6);
    EXPECT_EQ(b->held(), 0);
    EXPECT_EQ(b->room(), 8);
    EXPECT_EQ(b->take(out, 8), 0);
    // A commit past the room keeps to the capacity.
    b->commit(100);
    EXPECT_EQ(b->held(), 8);
    auto empty = AudioCaptureBuffer::create(0);
    EXPECT_EQ(empty->capacity(), 0);
    EXPECT_EQ(empty->room(), 0);
}

}  // namespace
}  // namespace tuvo
