// The legacy input method editor on a platform whose windows hand over no
// input-method object.
#include "player/legacy/tests/LegacyTestSupport.h"

namespace tuvo {
namespace {

// Without an input-method object of a window (the Linux shells hand none
// over) the input method answers false, and "UNKNOWN" for its mode.
TEST_F(LegacyPlayer, InputMethodAnswersAsWithoutAWindow) {
    inPlayer([&] {
        for (uint32_t method : {0u, 1u, 3u, 4u, 5u}) {
            Raz1Value r = testing::callNative(player, 13, method, Raz1Value::undefined(), {Raz1Value::fromBool(true)});
            EXPECT_TRUE(r.isBoolean() && !r.booleanValue()) << method;
        }
        EXPECT_EQ(text(testing::callNative(player, 13, 2, Raz1Value::undefined(), {})), "UNKNOWN");
        EXPECT_TRUE(testing::callNative(player, 13, 6, Raz1Value::undefined(), {}).isUndefined());
    });
}

}  // namespace
}  // namespace tuvo
