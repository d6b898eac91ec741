// The rules of the sound classes' members: their errors, SoundTransform's
// pan and its percentages, SoundMixer's settings (the application's
// version, 51, has the ambient playback mode).
#include <gtest/gtest.h>

#include "player/api/media/tests/SoundScriptSupport.h"

namespace tuvo {
namespace {

using testing::Lines;

// Runs one script in a single movie and compares its whole trace, so a rule that fails to throw
// drops its line and fails the test. Each catch names one error class and traces the errorID,
// which pins both. The statements share state and their order matters: close() runs while the
// Sound has no data, load() is refused after loadPCMFromByteArray has filled that same object, and
// play() then needs that sample to return a channel.
TEST(SoundApiScript, MembersKeepTheirRules) {
    Lines trace = testing::runSoundScript(
        "      var s:Sound = new Sound();\n"
        "      try { s.close(); } catch (e:IOError) { trace('close', e.errorID); }\n"
        "      var t:SoundTransform = new SoundTransform(0.5, -1);\n"
        "      trace('pan', t.leftToLeft == Math.SQRT2, t.rightToRight, Math.round(t.pan * 1000) / 1000);\n"
        "      t.leftToRight = 0.25; trace('cross', t.pan);\n"
        "      SoundMixer.audioPlaybackMode = 'ambient'; trace(SoundMixer.audioPlaybackMode);\n"
        "      try { SoundMixer.audioPlaybackMode = 'loud'; } catch (e:ArgumentError) { trace('loud', e.errorID); }\n"
        "      SoundMixer.audioPlaybackMode = 'voice'; trace(SoundMixer.audioPlaybackMode);\n"
        "      try { SoundMixer.audioPlaybackMode = null; } catch (e:TypeError) { trace('mode', e.errorID); }\n"
        "      try { SoundMixer.bufferTime = -1; } catch (e:RangeError) { trace('bufferTime', e.errorID); }\n"
        "      SoundMixer.bufferTime = 250; trace(SoundMixer.bufferTime);\n"
        "      SoundMixer.soundTransform = new SoundTransform(0.999); trace(SoundMixer.soundTransform.volume);\n"
        "      try { SoundMixer.soundTransform = null; } catch (e:TypeError) { trace('transform', e.errorID); }\n"
        "      var b:ByteArray = new ByteArray(); b.writeFloat(0.5); b.position = 0;\n"
        "      s.loadPCMFromByteArray(b, 1, 'float', false, 44100);\n"
        "      try { s.load(new URLRequest('x.mp3')); } catch (e:IllegalOperationError) { trace('load', e.errorID); }\n"
        "      try { s.loadCompressedDataFromByteArray(new ByteArray(), 10); } catch (e:ArgumentError) { trace('bytes', e.errorID); }\n"
        "      try { s.loadCompressedDataFromByteArray(null, 10); } catch (e:TypeError) { trace('null', e.errorID); }\n"
        "      try { SoundMixer.computeSpectrum(new ByteArray(), false, -1); } catch (e:RangeError) { trace('stretch', e.errorID); }\n"
        "      trace(SoundMixer.areSoundsInaccessible(), s.url, s.isURLInaccessible);\n"
        "      var ch:SoundChannel = s.play();\n"
        "      try { ch.soundTransform = null; } catch (e:TypeError) { trace('channel', e.errorID); }\n"
        "      ch.soundTransform = new SoundTransform(0.5); trace(ch.soundTransform.volume);\n",
        "", 200);
    // With pan -1 the left gain is sqrt(1 - -1) = sqrt(2) and the right is sqrt(1 + -1) = 0, and
    // volume 0.5 scales neither. Once leftToRight is nonzero, pan reads 0 instead of a value
    // derived from the gains. The mixer's volume comes back in whole percents cut downwards: 0.999
    // gives 99, thus 0.99, where rounding would give 1. The channel's 0.5 is exactly 50 percent
    // and returns unchanged.
    EXPECT_EQ(trace, (Lines{"close 2029", "pan true 0 -1", "cross 0", "ambient", "loud 2004", "voice", "mode 2007",
                            "bufferTime 2027", "250", "0.99", "transform 2007", "load 2037", "bytes 2084", "null 2007",
                            "stretch 2027", "false null false", "channel 2007", "0.5"}));
}

}  // namespace
}  // namespace tuvo
