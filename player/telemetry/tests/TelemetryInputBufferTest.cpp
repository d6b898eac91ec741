// The profiler's bytes as a session's input holds them: values read whole
// whatever pieces they came in, several at once, strings numbered across
// values, and the limit on what may wait.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "player/telemetry/TelemetryInputBuffer.h"

namespace tuvo {
namespace {

TEST(TelemetryInputBuffer, ValuesAreReadWholeAcrossSplitAndMergedPieces) {
    // "ab", then the reference to it, then the integer 5.
    const std::vector<uint8_t> in = {0x06, 0x05, 'a', 'b', 0x06, 0x00, 0x04, 0x05};
    TelemetryInputBuffer buffer;
    std::shared_ptr<TlmReadValue> v;
    ASSERT_TRUE(buffer.append(in.data(), 3));
    EXPECT_FALSE(buffer.readRequest(&v));  // "ab" is not all there
    EXPECT_FALSE(buffer.broken());
    EXPECT_EQ(buffer.bytesWaiting(), 3u);
    ASSERT_TRUE(buffer.append(in.data() + 3, in.size() - 3));
    ASSERT_TRUE(buffer.readRequest(&v));
    EXPECT_EQ(v->text, "ab");
    ASSERT_TRUE(buffer.readRequest(&v));
    EXPECT_EQ(v->text, "ab");
    ASSERT_TRUE(buffer.readRequest(&v));
    EXPECT_EQ(v->integer, 5);
    EXPECT_FALSE(buffer.readRequest(&v));
    EXPECT_EQ(buffer.bytesWaiting(), 0u);
}

TEST(TelemetryInputBuffer, MalformedInputBreaksItForGood) {
    const uint8_t bad[] = {0x20};
    const uint8_t good[] = {0x04, 0x01};
    TelemetryInputBuffer buffer;
    std::shared_ptr<TlmReadValue> v;
    ASSERT_TRUE(buffer.append(bad, 1));
    EXPECT_FALSE(buffer.readRequest(&v));
    EXPECT_TRUE(buffer.broken());
    EXPECT_FALSE(buffer.append(good, 2));
    EXPECT_FALSE(buffer.readRequest(&v));
    EXPECT_EQ(buffer.bytesWaiting(), 0u);
}

TEST(TelemetryInputBuffer, WhatWaitsIsBounded) {
    TelemetryInputBuffer buffer;
    std::vector<uint8_t> big(TelemetryInputBuffer::kMaxPendingInput, 0x01);
    ASSERT_TRUE(buffer.append(big.data(), big.size()));
    const uint8_t one = 0x01;
    EXPECT_FALSE(buffer.append(&one, 1));  // full: the caller reads first
    std::shared_ptr<TlmReadValue> v;
    ASSERT_TRUE(buffer.readRequest(&v));  // one null read leaves room for one byte
    EXPECT_TRUE(buffer.append(&one, 1));
    EXPECT_EQ(buffer.bytesWaiting(), TelemetryInputBuffer::kMaxPendingInput);
}

}  // namespace
}  // namespace tuvo
