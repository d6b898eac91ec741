// Samples from script: loadPCMFromByteArray and extract give the samples
// back, computeSpectrum agrees with numpy's FFT of the mixed samples, the
// transforms of channels and of the mixer shape what is heard, and a sound
// its "sampleData" handlers write plays while they deliver.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "player/api/media/tests/SoundScriptSupport.h"

namespace tuvo {
namespace {

using testing::Lines;
using testing::runSoundScript;

std::vector<double> numbersOf(const std::string& line) {
    std::vector<double> out;
    std::istringstream in(line);
    for (std::string word; in >> word;)
        out.push_back(std::strtod(word.c_str(), nullptr));
    return out;
}

TEST(SoundSamplesScript, PcmLoadedAndExtractedComesBack) {
    Lines trace = runSoundScript(
        "      var b:ByteArray = new ByteArray();\n"
        "      for (var i:int = 0; i < 3000; i++) { b.writeFloat(Math.sin(i / 7) * 0.8); b.writeFloat((i % 100) / 200); }\n"
        "      b.position = 0;\n"
        "      var s:Sound = new Sound();\n"
        "      s.loadPCMFromByteArray(b, 3000, 'float', true, 44100);\n"
        "      var out:ByteArray = new ByteArray();\n"
        "      trace(s.length, s.extract(out, 100000, 0), out.length);\n"
        "      out.position = 0;\n"
        "      var worst:Number = 0, delay:int = -1;\n"
        "      for (var k:int = 0; k < 3000; k++) {\n"
        "        var l:Number = out.readFloat(), r:Number = out.readFloat();\n"
        "        if (delay < 0 && l != 0) delay = k;\n"
        "        if (k >= 31) {\n"
        "          var j:int = k - 31;\n"
        "          worst = Math.max(worst, Math.abs(l - Math.sin(j / 7) * 0.8), Math.abs(r - (j % 100) / 200));\n"
        "        }\n"
        "      }\n"
        "      trace(delay, worst < 1 / 16384);\n"
        // 1000 mono samples at 22.05 kHz: 2000 frames, the last ones silence.
        "      var m:ByteArray = new ByteArray();\n"
        "      for (i = 0; i < 1000; i++) m.writeFloat(0.25);\n"
        "      m.position = 0;\n"
        "      var t:Sound = new Sound();\n"
        "      t.loadPCMFromByteArray(m, 1000, 'float', false, 22050);\n"
        "      var o:ByteArray = new ByteArray();\n"
        "      trace(Math.round(t.length * 44.1), t.extract(o, 5000, 0));\n"
        "      o.position = 1000 * 8; var mid:Number = o.readFloat();\n"
        "      o.position = 1999 * 8; var end:Number = o.readFloat();\n"
        "      trace(Math.abs(mid - 0.25) < 0.001, Math.abs(end - 0.25) < 0.001);\n"
        "      try { t.loadPCMFromByteArray(m, 2000, 'float', false, 22050); } catch (e:ArgumentError) { trace(e.errorID); }\n"
        "      try { t.loadPCMFromByteArray(m, 10, 'double', false, 22050); } catch (e:ArgumentError) { trace(e.errorID); }\n"
        "      try { t.loadPCMFromByteArray(m, 10, 'float', false, 100000); } catch (e:ArgumentError) { trace(e.errorID); }\n"
        "      trace(Math.round(t.length * 44.1));\n",
        "", 200);
    // 3000 frames written; the ring of the converter makes the first 31
    // silent (the first sound is the second input frame, sin(1/7)); a float
    // and back loses at most a 16-bit step. At 22.05 kHz the filter's ring
    // holds the input's last frames past the 2000 written.
    EXPECT_EQ(trace, (Lines{"68.02721088435374 3000 24000", "32 true", "2000 2000", "true true", "2084", "2005", "2084",
                            "2000"}));
}

// A tone whose period divides the mixer's buffer (32 periods in 1024
// frames): every buffer of it is the same, so the snapshot is known.
const char kPeriodicTone[] =
    "      var b:ByteArray = new ByteArray();\n"
    "      for (var i:int = 0; i < 88200; i++) {\n"
    "        b.writeFloat(Math.sin(2 * Math.PI * 32 * i / 1024) * 0.5);\n"
    "        b.writeFloat(Math.cos(2 * Math.PI * 96 * i / 1024) * 0.25);\n"
    "      }\n"
    "      b.position = 0;\n"
    "      var s:Sound = new Sound();\n"
    "      s.loadPCMFromByteArray(b, 88200, 'float', true, 44100);\n"
    "      s.play();\n";

std::vector<double> numpySpectrum(const std::vector<int16_t>& snapshot, int stretch) {
    char path[] = "/tmp/tuvo-spectrum-XXXXXX";
    int fd = mkstemp(path);
    ::close(fd);
    test::writeFileBytes(path, std::vector<uint8_t>(reinterpret_cast<const uint8_t*>(snapshot.data()),
                                                    reinterpret_cast<const uint8_t*>(snapshot.data() + 1024)));
    std::string script =
        "import numpy as np\n"
        "s = np.fromfile('" + std::string(path) + "', dtype='<i2').astype(np.float64) / 32768\n"
        "stretch = " + std::to_string(stretch) + "\n"
        "out = []\n"
        "for side in (s[:512], s[512:]):\n"
        "    re = np.fft.fft(np.concatenate([side, np.zeros(1536)])).real\n"
        "    for j in range(256):\n"
        "        i = j * 2 if stretch == 0 else (j if stretch <= 2 else j // (stretch - 1))\n"
        "        v = np.log(abs(re[i])) / 4 if re[i] != 0 else 0\n"
        "        out.append(float(np.float32(v)) if v > 0 else 0.0)\n"
        "print(' '.join(repr(v) for v in out))\n";
    std::string program = std::string(path) + ".py", result = std::string(path) + ".out";
    test::writeFileBytes(program, std::vector<uint8_t>(script.begin(), script.end()));
    EXPECT_TRUE(runCommand("/usr/bin/python3 '" + program + "' > '" + result + "'"));
    std::vector<uint8_t> text = test::readFileBytes(result);
    std::remove(path);
    std::remove(program.c_str());
    std::remove(result.c_str());
    return numbersOf(std::string(text.begin(), text.end()));
}

TEST(SoundSamplesScript, TheSpectrumAgreesWithNumpysTransformOfTheMixedSamples) {
    test::Pcm mixed;
    Lines trace = runSoundScript(
        kPeriodicTone,
        "if (frame == 5) {\n"
        "  for each (var stretch:int in [0, 3]) {\n"
        "    var a:ByteArray = new ByteArray();\n"
        "    SoundMixer.computeSpectrum(a, true, stretch);\n"
        "    var v:Array = [];\n"
        "    while (a.bytesAvailable) v.push(a.readFloat());\n"
        "    trace(a.length + ' ' + v.join(' '));\n"
        "  }\n"
        "  var w:ByteArray = new ByteArray();\n"
        "  SoundMixer.computeSpectrum(w, false, 3);\n"
        "  w.position = 4 * 10; trace(w.readFloat() == w.readFloat());\n"
        "}",
        700, &mixed);
    ASSERT_EQ(trace.size(), 3u);
    // Every buffer of the tone is the same one: the snapshot of the last
    // is the first 512 frames of any buffer after the first.
    int64_t start = test::firstSoundingFrame(mixed.samples) - 31;  // the converter's silent ring
    ASSERT_GE(start, 0);
    std::vector<int16_t> snapshot(1024);
    for (int32_t i = 0; i < 512; ++i) {
        snapshot[size_t(i)] = mixed.samples[size_t(start + 2048 + i) * 2];
        snapshot[size_t(512 + i)] = mixed.samples[size_t(start + 2048 + i) * 2 + 1];
    }
    int stretches[2] = {0, 3};
    for (int k = 0; k < 2; ++k) {
        std::vector<double> ours = numbersOf(trace[size_t(k)]);
        ASSERT_EQ(ours.size(), 513u);
        EXPECT_EQ(ours[0], 2048);
        std::vector<double> reference = numpySpectrum(snapshot, stretches[k]);
        ASSERT_EQ(reference.size(), 512u);
        int peaks = 0;
        for (size_t j = 0; j < 512; ++j) {
            EXPECT_NEAR(ours[j + 1], reference[j], 1e-4) << stretches[k] << " " << j;
            peaks += reference[j] > 0.5;
        }
        EXPECT_GT(peaks, 1);  // the tones' bins stand out
    }
    EXPECT_EQ(trace[2], "true");
}

struct TransformCase {
    const char* name;
    const char* setUp;      // before play
    const char* playArgs;   // play's arguments
    const char* afterPlay;  // after play (ch is the channel)
    int16_t left, right;    // of a frame (16384, -16384)
};

class SoundTransformScript : public ::testing::TestWithParam<TransformCase> {};

TEST_P(SoundTransformScript, ShapesWhatIsHeard) {
    const TransformCase& c = GetParam();
    test::Pcm mixed;
    runSoundScript(std::string("      var b:ByteArray = new ByteArray();\n"
                               "      for (var i:int = 0; i < 22050; i++) { b.writeFloat(0.5); b.writeFloat(-0.5); }\n"
                               "      b.position = 0;\n"
                               "      var s:Sound = new Sound();\n"
                               "      s.loadPCMFromByteArray(b, 22050, 'float', true, 44100);\n") +
                       c.setUp + "      var ch:SoundChannel = s.play(" + c.playArgs + ");\n" + c.afterPlay,
                   "", 400, &mixed);
    int64_t start = test::firstSoundingFrame(mixed.samples);
    ASSERT_GE(start, 0);
    size_t at = size_t(start + 5000) * 2;
    ASSERT_LT(at + 1, mixed.samples.size());
    EXPECT_EQ(mixed.samples[at], c.left);
    EXPECT_EQ(mixed.samples[at + 1], c.right);
}

// The percentages are the numbers times 100, truncated; a frame is
// volume x (ll x L + rl x R) / 10000 on the left and likewise on the right.
INSTANTIATE_TEST_SUITE_P(
    Cases, SoundTransformScript,
    ::testing::Values(
        TransformCase{"None", "", "", "", 16384, -16384},
        // pan -1: leftToLeft sqrt(2) (141), rightToRight 0, at half volume.
        TransformCase{"HalfVolumePanLeft", "", "0, 0, new SoundTransform(0.5, -1)", "", 50 * 141 * 16384 / 10000, 0},
        TransformCase{"MixerVolume", "      SoundMixer.soundTransform = new SoundTransform(0.5);\n", "", "", 8192,
                      -8192},
        // Set once the channel plays: the sides swapped.
        TransformCase{"SetWhilePlaying", "", "",
                      "      var t:SoundTransform = new SoundTransform();\n"
                      "      t.leftToLeft = 0; t.rightToRight = 0; t.leftToRight = 1; t.rightToLeft = 1;\n"
                      "      ch.soundTransform = t;\n",
                      -16384, 16384}),
    [](const ::testing::TestParamInfo<TransformCase>& info) { return std::string(info.param.name); });

TEST(SoundSamplesScript, GeneratedSoundPlaysWhileItsHandlersDeliver) {
    struct Case {
        int frames;  // a handler writes this many each time
        bool ends;
    };
    for (Case k : {Case{2048, false}, Case{2047, true}}) {
        test::Pcm mixed;
        Lines trace = runSoundScript(
            "      var s:Sound = new Sound();\n"
            "      var positions:Array = [];\n"
            "      s.addEventListener('sampleData', function(e:SampleDataEvent):void {\n"
            "        if (positions.length < 3) positions.push(e.position);\n"
            "        for (var i:int = 0; i < " + std::to_string(k.frames) + "; i++) { e.data.writeFloat(0.25); e.data.writeFloat(-0.25); }\n"
            "      });\n"
            "      var ch:SoundChannel = s.play(0, 5);\n"
            "      ch.addEventListener('soundComplete', function(e:Event):void { trace('complete'); });\n"
            "      Main.prototype.positions = positions;\n",
            "if (frame == 10) trace(Main.prototype.positions.join(' '));", 1200, &mixed);
        int64_t first = test::firstSoundingFrame(mixed.samples);
        ASSERT_GE(first, 0);
        EXPECT_EQ(mixed.samples[size_t(first) * 2], 8192);
        EXPECT_EQ(mixed.samples[size_t(first) * 2 + 1], -8192);
        if (k.ends) {
            // Its 2047 frames, then the end.
            EXPECT_EQ(test::lastSoundingFrame(mixed.samples) - first + 1, 2047);
            EXPECT_EQ(trace, (Lines{"complete", "0"}));
        } else {
            EXPECT_GT(test::lastSoundingFrame(mixed.samples) - first, 44100);
            EXPECT_EQ(trace, (Lines{"0 2048 4096"}));
        }
    }
}

}  // namespace
}  // namespace tuvo
