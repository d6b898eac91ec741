#include "player/net/netstream/KeyFrameWait.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace tuvo;

namespace {

// Pictures by their first byte (frame type and codec), with whether the
// flow was congested when each came, and what went out.
struct Step {
    uint8_t first;
    bool congested;
    bool sent;
};

TEST(KeyFrameWait, AfterACongestedFlowPicturesResumeAtTheNextKeyFrame) {
    const std::vector<std::vector<Step>> cases = {
        // Never congested: everything goes, key frame or not.
        {{0x12, false, true}, {0x22, false, true}, {0x22, false, true}},
        // Congested once: the inter frames after it wait for a key frame,
        // which goes and lets the rest follow.
        {{0x12, false, true}, {0x22, true, false}, {0x22, false, false}, {0x22, false, false},
         {0x12, false, true}, {0x22, false, true}},
        // A key frame that comes while still congested is left out too.
        {{0x22, true, false}, {0x12, true, false}, {0x22, false, false}, {0x17, false, true}},
        // A disposable frame (type 3) is no key frame.
        {{0x22, true, false}, {0x32, false, false}, {0x12, false, true}},
    };
    for (size_t c = 0; c < cases.size(); ++c) {
        KeyFrameWait wait;
        for (size_t i = 0; i < cases[c].size(); ++i) {
            const Step& s = cases[c][i];
            uint8_t payload[2] = {s.first, 0};
            EXPECT_EQ(wait.admit(payload, sizeof payload, s.congested), s.sent) << "case " << c << " picture " << i;
        }
        EXPECT_FALSE(wait.videoAwaitsKeyFrame) << "case " << c;
    }
    // An empty picture message is no key frame.
    KeyFrameWait wait;
    EXPECT_FALSE(wait.admit(nullptr, 0, true));
    EXPECT_FALSE(wait.admit(nullptr, 0, false));
    EXPECT_TRUE(wait.videoAwaitsKeyFrame);
}

}  // namespace
