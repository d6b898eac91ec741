#include "vm/core/MathUtils.h"

#include <gtest/gtest.h>

namespace tuvo {
namespace {

TEST(MathUtils, Placeholder) { EXPECT_EQ(nextPowerOfTwo(3), 4u); }

}  // namespace
}  // namespace tuvo
