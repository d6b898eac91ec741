// The constant pool of a legacy action block: strings made on first read,
// indexes out of range, malformed records refused.
#include "player/legacy/Raz1ConstantPool.h"
#include "player/legacy/tests/LegacyTestSupport.h"

namespace tuvo {
namespace {

using testing::LegacyPlayer;

class LegacyConstantPool : public LegacyPlayer {};

TEST_F(LegacyConstantPool, EntriesByIndex) {
    // The count comes first, low byte first, and then each text up to its zero byte. The second
    // zero after "one" is therefore the empty entry 1.
    static const uint8_t body[] = {3, 0, 'o', 'n', 'e', 0, 0, 't', 'h', 'r', 'e', 'e', 0};
    inPlayer([&] {
        Raz1ConstantPool* pool = Raz1ConstantPool::fromRecord(player, body, sizeof body);
        ASSERT_NE(pool, nullptr);
        EXPECT_EQ(pool->count(), 3);
        Raz1Value v;
        ASSERT_TRUE(pool->get(2, &v));
        EXPECT_EQ(text(v), "three");
        Raz1Value again;
        pool->get(2, &again);
        EXPECT_EQ(again, v);  // made once, then kept
        ASSERT_TRUE(pool->get(1, &v));
        EXPECT_EQ(text(v), "");
        // Entries 1 and 2 have been read by now and entry 0 has not, so this call meets both
        // states.
        pool->resolveAll();
        ASSERT_TRUE(pool->get(0, &v));
        EXPECT_EQ(text(v), "one");
        EXPECT_FALSE(pool->get(3, &v));
        // v still held "one" from the read before, so a failed get must overwrite its output.
        EXPECT_TRUE(v.isUndefined());
        EXPECT_FALSE(pool->get(-1, &v));
    });
}

TEST_F(LegacyConstantPool, MalformedRecordsAreRefused) {
    // The last text has no zero byte, so looking for its end would run past the record.
    static const uint8_t unterminated[] = {2, 0, 'a', 0, 'b'};
    // The count promises three texts but only one follows.
    static const uint8_t tooFew[] = {3, 0, 'a', 0};
    static const uint8_t empty[] = {0, 0};
    inPlayer([&] {
        EXPECT_EQ(Raz1ConstantPool::fromRecord(player, unterminated, sizeof unterminated), nullptr);
        EXPECT_EQ(Raz1ConstantPool::fromRecord(player, tooFew, sizeof tooFew), nullptr);
        // A length of 1 cuts the two-byte count in half.
        EXPECT_EQ(Raz1ConstantPool::fromRecord(player, empty, 1), nullptr);
        // A count of 0 is valid and gives a pool in which index 0 is already out of range.
        Raz1ConstantPool* none = Raz1ConstantPool::fromRecord(player, empty, sizeof empty);
        ASSERT_NE(none, nullptr);
        Raz1Value v;
        EXPECT_FALSE(none->get(0, &v));
    });
}

}  // namespace
}  // namespace tuvo
