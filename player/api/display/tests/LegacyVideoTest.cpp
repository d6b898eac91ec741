// The legacy Video object of a video clip: its definition's smoothing and
// deblocking flags, and no size without a decoder.
#include <gtest/gtest.h>

#include "player/api/display/tests/LegacyVideoClipSupport.h"
#include "player/display/DisplayNode.h"
#include "player/display/VideoDecoder.h"
#include "player/legacy/Raz1Object.h"
#include "player/legacy/tests/LegacyTestSupport.h"
#include "player/movie/tests/MoviePlayerSupport.h"
#include "player/moviemodel/CharacterDef.h"

namespace tuvo {
namespace {

TEST(LegacyVideo, FlagsOfTheVideoDefinition) {
    test::MoviePlayer p;
    p.enter([&] {
        CorePlayer* player = p.player;
        DisplayNode* node = nullptr;
        Raz1ClipObject* clip = test::makeLegacyVideoClip(player, &node);
        Raz1Value video = Raz1Value::fromObject(clip);
        auto call = [&](uint32_t method, std::vector<Raz1Value> argv) {
            return testing::callNative(player, 667, method, video, std::move(argv));
        };
        // Before the constructor made it a Video, nothing answers.
        EXPECT_TRUE(call(38, {}).isUndefined());
        clip->setKind(kRaz1KindVideo);
        EXPECT_EQ(call(38, {}).numberValue(), 0);
        call(39, {player->newNumber(9)});
        EXPECT_EQ(call(38, {}).numberValue(), 7);
        call(39, {player->newNumber(-2)});
        EXPECT_EQ(call(38, {}).numberValue(), 0);
        // Smoothing: a true value leaves the flag, a false one clears it.
        EXPECT_FALSE(call(36, {}).booleanValue());
        call(37, {Raz1Value::fromBool(true)});
        EXPECT_FALSE(call(36, {}).booleanValue());
        node->def->payload.video.videoFlags |= 1;
        call(37, {Raz1Value::fromBool(true)});
        EXPECT_TRUE(call(36, {}).booleanValue());
        call(37, {Raz1Value::fromBool(false)});
        EXPECT_FALSE(call(36, {}).booleanValue());
        // No decoder: no size.
        EXPECT_TRUE(call(32, {}).isUndefined());
        EXPECT_TRUE(call(34, {}).isUndefined());
        // The constructor makes a plain object a Video.
        Raz1Value made = testing::callNative(player, 667, 0, Raz1Value::fromObject(player->newObject()), {},
                                             CorePlayer::CallKind::Construct);
        EXPECT_EQ(made.object()->kind(), kRaz1KindVideo);
        clip->decrementRef();
    });
}

}  // namespace
}  // namespace tuvo
