// Sprite.soundTransform: the transform of the stream sound the sprite's
// timeline plays, read and written as five percentages; without a stream
// sound a fresh default transform that setting does not change.
#include "player/api/display/tests/DisplayTestHost.h"
#include "player/movie/StreamSound.h"
#include "player/moviemodel/Timeline.h"

namespace tuvo {
namespace {

class SpriteSound : public testing::DisplayTestHost {
protected:
    // The stream-sound record of the kept sprite's timeline, made as the
    // timeline's SoundStreamHead record makes it.
    StreamSoundState* giveStreamSound() {
        StreamSoundState* s = nullptr;
        enterPlayer(player, [&] {
            auto* sprite = static_cast<DisplayObject*>(static_cast<ScriptObject*>(kept(0)));
            DisplayNode* n = sprite ? sprite->node() : nullptr;
            auto* t = n ? static_cast<Timeline*>(n->timeline) : nullptr;
            if (t)
                s = streamSoundState(*t);
        });
        return s;
    }
};

const char* const kRead =
    "function show(t:SoundTransform):String {\n"
    "  return [t.volume, t.leftToLeft, t.rightToLeft, t.leftToRight, t.rightToRight, t.pan].join(' ');\n"
    "}\n"
    "var s:Sprite = Sprite.prototype.keep[0];\n";

TEST_F(SpriteSound, WithoutAStreamSoundTheTransformIsTheDefault) {
    EXPECT_EQ(run("import zarvel.media.SoundTransform;\n"
                  "Sprite.prototype.keep = [new Sprite()];\n" + std::string(kRead) +
                  "trace(show(s.soundTransform), s.soundTransform != s.soundTransform);\n"
                  "s.soundTransform = new SoundTransform(0.5, -1);\n"
                  "trace(show(s.soundTransform));\n"
                  "try { s.soundTransform = null; } catch (e:TypeError) { trace(e.errorID); }\n"),
              (Lines{"1 1 0 0 1 0 true", "1 1 0 0 1 0", "2007"}));
}

TEST_F(SpriteSound, AStreamSoundKeepsTheTransformAsPercentages) {
    // A clip made by script has a timeline of its own.
    run("Sprite.prototype.keep = [new MovieClip()];\n");
    StreamSoundState* state = giveStreamSound();
    ASSERT_NE(state, nullptr);
    const int32_t parts[5] = {50, 80, 20, 10, 90};
    std::copy(parts, parts + 5, state->transform);
    EXPECT_EQ(run("import zarvel.media.SoundTransform;\n" + std::string(kRead) +
                  "trace(show(s.soundTransform));\n"
                  "var t:SoundTransform = new SoundTransform(0.255, 0);\n"
                  "t.leftToRight = 0.5;\n"
                  "s.soundTransform = t;\n"
                  "trace(show(s.soundTransform));\n"
                  "try { s.soundTransform = null; } catch (e:TypeError) { trace(e.errorID); }\n"
                  "trace(show(s.soundTransform));\n"),
              (Lines{"0.5 0.8 0.2 0.1 0.9 0", "0.25 1 0 0.5 1 0", "2007", "0.25 1 0 0.5 1 0"}));
    // Whole percentages, truncated: 0.255 keeps 25.
    EXPECT_EQ(state->transform[0], 25);
    EXPECT_EQ(state->transform[3], 50);
}

}  // namespace
}  // namespace tuvo
