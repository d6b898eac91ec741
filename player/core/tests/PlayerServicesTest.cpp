// The bitmap size limits the player answers for the running code's SWF
// version: the sizes at each edge of the versions' rules, and the largest
// surface side by the running code's and the content's versions.
#include <gtest/gtest.h>

#include "player/core/AppRuntime.h"
#include "player/core/CorePlayer.h"
#include "player/core/PlayerEntry.h"
#include "player/core/tests/HostTestSupport.h"
#include "player/legacy/Raz1PlayerState.h"

namespace tuvo {
namespace {

using PlayerServices = testing::LaunchedHost;

TEST_F(PlayerServices, BitmapSizesFollowTheRunningCodesVersion) {
    struct Case {
        int32_t version;
        int32_t width;
        int32_t height;
        bool allowed;
    };
    const Case cases[] = {
        {9, 2880, 2880, true},
        {9, 2881, 1, false},
        {9, 1, 2881, false},
        {9, -1, 10, false},
        {10, 8191, 2048, true},     // 16775168 pixels
        {10, 4096, 4096, false},    // 16777216 pixels
        {10, 8192, 1, false},
        {12, 8191, 2048, true},
        {13, 16384, 16384, true},   // beyond the earlier rule
        {13, 107374182, 1, true},
        {13, 107374183, 1, false},
        {13, 32768, 16384, false},  // 536870912 pixels
    };
    CorePlayer* player = host->player();
    for (const Case& c : cases) {
        enterPlayer(player, [&] {
            player->raz1()->setRootSwfVersion(c.version);
            EXPECT_EQ(player->isBitmapSizeAllowed(c.width, c.height), c.allowed)
                << "version " << c.version << ": " << c.width << " x " << c.height;
        });
    }
}

TEST_F(PlayerServices, TheLargestSurfaceSideByTheRunningAndTheContentVersion) {
    struct Case {
        int32_t running;
        int32_t content;
        int32_t side;
    };
    const Case cases[] = {
        {13, 5, 107374182}, {13, 13, 107374182}, {12, 7, 2880}, {12, 8, 4095}, {9, 12, 4095},
    };
    CorePlayer* player = host->player();
    for (const Case& c : cases) {
        enterPlayer(player, [&] {
            player->raz1()->setRootSwfVersion(c.running);
            EXPECT_EQ(player->maxBitmapDimensionFor(c.content), c.side) << c.running << " " << c.content;
        });
    }
}

}  // namespace
}  // namespace tuvo
