// The socket byte queue: node sizes, growth, recycling and the clamp of
// reads, and a long random run checked against std::deque.
#include <gtest/gtest.h>

#include <deque>
#include <random>
#include <vector>

#include "player/net/socket/ByteChainBuffer.h"

namespace tuvo {
namespace {

// The step of 7 is odd, so the values repeat only after 256 bytes, and a lost or shifted byte
// shows up in a comparison. Seed 5 gives 5, 12, 19 and so on.
std::vector<uint8_t> pattern(size_t n, uint8_t seed) {
    std::vector<uint8_t> v(n);
    for (size_t i = 0; i < n; ++i)
        v[i] = uint8_t(seed + i * 7);
    return v;
}

TEST(ByteChainBuffer, NodesAreWholeBlocksLessTheirHeader) {
    ByteChainBuffer b;
    uint8_t one = 9;
    b.write(&one, 1);
    // One byte already takes a whole 65536-byte block, of which 12 bytes are the header.
    EXPECT_EQ(b.capacity(), 65524u);
    ByteChainBuffer big;
    std::vector<uint8_t> data = pattern(100000, 1);
    big.write(data.data(), uint32_t(data.size()));
    // 100000 bytes do not fit one block, so the node takes two: 131072 - 12 = 131060.
    EXPECT_EQ(big.capacity(), 131060u);
    EXPECT_EQ(big.available(), 100000u);
}

TEST(ByteChainBuffer, AWriteThatFillsTheCapacityExactlyGrows) {
    ByteChainBuffer b;
    std::vector<uint8_t> data = pattern(65524, 3);
    b.write(data.data(), 1);
    uint32_t before = b.capacity();
    // One byte is held, so 65523 more reach 65524 exactly. The queue must grow at equality, not
    // just past it.
    b.write(data.data(), before - 1);  // writeOffset + count == capacity
    EXPECT_GT(b.capacity(), before);
}

TEST(ByteChainBuffer, SkipOfEverythingFreesAndSkipBeyondChangesNothing) {
    ByteChainBuffer b;
    std::vector<uint8_t> data = pattern(5000, 5);
    b.write(data.data(), 5000);
    // A skip is all or nothing: one byte too many is refused and removes none of the 5000 held.
    EXPECT_FALSE(b.skip(5001));
    EXPECT_EQ(b.available(), 5000u);
    EXPECT_TRUE(b.skip(5000));
    EXPECT_TRUE(b.isEmpty());
    // Skipping everything gives the memory back, unlike a consuming read, which keeps its nodes
    // for later writes.
    EXPECT_EQ(b.capacity(), 0u);
}

TEST(ByteChainBuffer, PeekThenReadGiveTheSameBytesAndReadsKeepNodes) {
    ByteChainBuffer b;
    // Two writes make two nodes.
    std::vector<uint8_t> data = pattern(120000, 11);
    b.write(data.data(), 60000);
    b.write(data.data() + 60000, 60000);
    uint32_t capacity = b.capacity();
    EXPECT_EQ(capacity, 2u * 65524u);
    std::vector<uint8_t> peeked(120000), read(120000);
    EXPECT_EQ(b.read(peeked.data(), 120000, ByteQueue::Read::Peek), 120000u);
    EXPECT_EQ(b.available(), 120000u);
    EXPECT_EQ(b.read(read.data(), 120000, ByteQueue::Read::Consume), 120000u);
    EXPECT_EQ(peeked, data);
    EXPECT_EQ(read, data);
    // The node the reads left went to the tail with its memory: as much
    // again fits without a new node.
    b.write(data.data(), 70000);
    // 70000 bytes are more than one node's 65524, so an unchanged capacity means that both nodes
    // are in use again.
    EXPECT_EQ(b.capacity(), capacity);
    std::vector<uint8_t> again(70000);
    EXPECT_EQ(b.read(again.data(), 70000, ByteQueue::Read::Consume), 70000u);
    EXPECT_TRUE(std::equal(again.begin(), again.end(), data.begin()));
}

TEST(ByteChainBuffer, AReadBeyondWhatIsHeldIsCutToIt) {
    ByteChainBuffer b;
    std::vector<uint8_t> data = pattern(10, 2);
    b.write(data.data(), 10);
    // The 0xEE fill marks untouched bytes: out[10] must still hold it after a read of 10.
    std::vector<uint8_t> out(64, 0xEE);
    EXPECT_EQ(b.read(out.data(), 64, ByteQueue::Read::Consume), 10u);
    EXPECT_EQ(std::vector<uint8_t>(out.begin(), out.begin() + 10), data);
    EXPECT_EQ(out[10], 0xEE);
    EXPECT_TRUE(b.isEmpty());
}

TEST(ByteChainBuffer, RandomOperationsMatchADeque) {
    // The fixed seed gives the same sequence on each run, so a failing step can be repeated.
    std::mt19937 random(1234);
    ByteChainBuffer b;
    std::deque<uint8_t> oracle;
    uint8_t next = 0;
    for (int step = 0; step < 3000; ++step) {
        // Lengths run from 0 to 69999, so some writes are larger than a single 65524-byte node.
        uint32_t n = random() % 70000;
        switch (random() % 4) {
        case 0:
        case 1: {
            std::vector<uint8_t> data(n);
            for (uint8_t& c : data)
                c = next++;
            b.write(data.data(), n);
            oracle.insert(oracle.end(), data.begin(), data.end());
            break;
        }
        case 2: {
            std::vector<uint8_t> out(n);
            bool peek = random() % 2;
            uint32_t got = b.read(out.data(), n, peek ? ByteQueue::Read::Peek : ByteQueue::Read::Consume);
            // A read may come up short, but a skip below must fit whole or fail.
            ASSERT_EQ(got, std::min<size_t>(n, oracle.size()));
            ASSERT_TRUE(std::equal(out.begin(), out.begin() + got, oracle.begin()));
            if (!peek) {
                oracle.erase(oracle.begin(), oracle.begin() + got);
            }
            break;
        }
        default: {
            bool ok = b.skip(n);
            ASSERT_EQ(ok, n <= oracle.size());
            if (ok) {
                oracle.erase(oracle.begin(), oracle.begin() + n);
            }
        }
        }
        ASSERT_EQ(b.available(), oracle.size());
        uint32_t run = 0;
        const uint8_t* head = b.headRun(&run);
        ASSERT_LE(run, b.available());
        // An empty run has no byte to look at. A run above zero also means the deque is not empty,
        // since its size was just matched, so front() is valid.
        if (run) {
            ASSERT_EQ(head[0], oracle.front());
        }
    }
}

}  // namespace
}  // namespace tuvo
