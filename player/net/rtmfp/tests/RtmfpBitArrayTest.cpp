// The bit array's wire order and its resizing rules.
#include <gtest/gtest.h>

#include "player/net/rtmfp/RtmfpBitArray.h"

namespace tuvo {
namespace {

TEST(RtmfpBitArray, WireOrderAndResizing) {
  RtmfpBitArray ten(10);
  EXPECT_EQ(ten.byteLength(), 2u);
  EXPECT_TRUE(ten.set(true, 9));
  // Bit 9 is the second-lowest bit of byte 1, so bits fill each byte from its low end, and 9 is
  // the last valid index.
  EXPECT_EQ(ten.bytes()[1], 0x02);
  EXPECT_FALSE(ten.set(true, 10));
  EXPECT_FALSE(ten.get(10));

  RtmfpBitArray full(std::vector<uint8_t>{0xff, 0xff});
  full.resize(12);
  EXPECT_EQ(full.bytes()[1], 0x0f);
  // Shrinking to 12 cleared the top four bits, so growing back brings in zeros, not the old ones.
  full.resize(16);
  for (uint64_t i = 12; i < 16; ++i) EXPECT_FALSE(full.get(i)) << i;
  EXPECT_TRUE(full.get(11));
  full.resize(0);
  EXPECT_EQ(full.byteLength(), 0u);

  RtmfpBitArray ends(std::vector<uint8_t>{0x01, 0x80});
  for (uint64_t i = 0; i < 16; ++i) EXPECT_EQ(ends.get(i), i == 0 || i == 15) << i;
  EXPECT_TRUE(ends.set(false, 15));
  EXPECT_EQ(ends.bytes()[1], 0x00);
}

}  // namespace
}  // namespace tuvo
