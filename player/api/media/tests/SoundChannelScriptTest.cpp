// Sound and SoundChannel from script in the headless shell: a channel's
// position follows the virtual clock buffer by buffer, "soundComplete"
// comes with the buffer that ends the sound, stop() keeps the position and
// sends nothing, and a SoundChannel made by its constructor is inert.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "player/api/media/tests/SoundScriptSupport.h"

namespace tuvo {
namespace {

using testing::Lines;

// Half a second of a constant frame (0.5, -0.5) at 44.1 kHz, as PCM.
const char kHalfSecond[] =
    "      var b:ByteArray = new ByteArray();\n"
    "      for (var i:int = 0; i < 22050; i++) { b.writeFloat(0.5); b.writeFloat(-0.5); }\n"
    "      b.position = 0;\n"
    "      var s:Sound = new Sound();\n"
    "      s.loadPCMFromByteArray(b, 22050, 'float', true, 44100);\n";

Lines run(const std::string& body, const std::string& each, uint32_t ms, test::Pcm* mixed = nullptr) {
    return testing::runSoundScript(body, each, ms, mixed);
}

TEST(SoundChannelScript, PositionFollowsTheClockAndCompleteComesWithTheLastBuffer) {
    test::Pcm mixed;
    Lines trace = run(std::string(kHalfSecond) +
                          "      trace('length ' + s.length);\n"
                          "      var ch:SoundChannel = s.play();\n"
                          "      ch.addEventListener('soundComplete', function(e:Event):void {\n"
                          "        trace('complete in frame ' + frame + ' at ' + ch.position);\n"
                          "      });\n"
                          "      Main.prototype.ch = ch;\n",
                      "trace(frame + ' ' + Main.prototype.ch.position);", 850, &mixed);
    ASSERT_FALSE(trace.empty());
    EXPECT_EQ(trace[0], "length 500");
    // The channel started with the output, at the run's start: a frame at
    // 100 ms after it has heard four whole buffers of 1024 frames, and
    // each frame after it about 100 ms more, in whole buffers.
    Lines expected = {"length 500"};
    for (int frame = 1; frame <= 4; ++frame) {
        int64_t heard = int64_t(frame) * 4410 / 1024 * 1024;
        expected.push_back(std::to_string(frame) + " " + test::formatNumber(double(heard) / 44.1));
    }
    // The buffer that ends the sound is mixed in the tick of frame 5: its
    // event comes before that frame's enterFrame, at the whole length.
    expected.push_back("complete in frame 4 at 500");
    for (int frame = 5; frame <= 7; ++frame)
        expected.push_back(std::to_string(frame) + " 500");
    EXPECT_EQ(trace, expected);
    // What played: 22050 frames, of which the first 31 are the converter's
    // silent ring, then the constant frame (0.5 x 32767 rounded).
    int64_t first = test::firstSoundingFrame(mixed.samples);
    ASSERT_GE(first, 0);
    EXPECT_EQ(test::lastSoundingFrame(mixed.samples) - first + 1, 22050 - 31);
    EXPECT_EQ(mixed.samples[size_t(first) * 2], 16384);
    EXPECT_EQ(mixed.samples[size_t(first) * 2 + 1], -16384);
    EXPECT_EQ(mixed.samples[size_t(first + 20000) * 2], 16384);
}

TEST(SoundChannelScript, StopKeepsThePositionAndSendsNoComplete) {
    Lines trace = run(std::string(kHalfSecond) +
                          "      var ch:SoundChannel = s.play();\n"
                          "      ch.addEventListener('soundComplete', function(e:Event):void { trace('complete'); });\n"
                          "      Main.prototype.ch = ch;\n",
                      "if (frame == 2) Main.prototype.ch.stop(); trace(frame + ' ' + Main.prototype.ch.position);",
                      850);
    ASSERT_EQ(trace.size(), 7u);
    // Stopped in frame 2 after hearing eight buffers; it stays there.
    std::string stopped = test::formatNumber(8 * 1024 / 44.1);
    EXPECT_EQ(trace[1], "2 " + stopped);
    EXPECT_EQ(trace[6], "7 " + stopped);
}

TEST(SoundChannelScript, AChannelMadeByItsConstructorIsInert) {
    Lines trace = run("      var ch:SoundChannel = new SoundChannel();\n"
                      "      ch.stop();\n"
                      "      var t:SoundTransform = ch.soundTransform;\n"
                      "      trace(ch.position, ch.leftPeak, ch.rightPeak, t.volume, t.leftToLeft, t.rightToLeft,\n"
                      "            t.leftToRight, t.rightToRight);\n"
                      "      try { new Sound().play(); } catch (e:ArgumentError) { trace(e.errorID); }\n",
                      "", 100);
    EXPECT_EQ(trace, (Lines{"0 0 0 1 1 0 0 1", "2068"}));
}

}  // namespace
}  // namespace tuvo
