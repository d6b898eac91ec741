#include "player/codecs/g711/G711Companding.h"
#include "player/codecs/g711/G711Concealer.h"
#include "player/codecs/oracle/FfmpegOracle.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using namespace tuvo;

namespace {

// FFmpeg's encoder over all samples as one frame, and its decoder.
std::vector<uint8_t> ffmpegEncode(const char* codec, const std::vector<int16_t>& samples)
{
    auto packets = ffmpegEncodeAudio(codec, samples, 8000);
    std::vector<uint8_t> out;
    for (const auto& p : packets) {
        out.insert(out.end(), p.begin(), p.end());
    }
    return out;
}

std::vector<int16_t> ffmpegDecode(const char* codec, const std::vector<uint8_t>& codes)
{
    return ffmpegDecodeAudio(codec, {codes}, 8000);
}

struct CodecCase {
    const char* id;
    uint8_t (*encode)(int16_t);
    int16_t (*decode)(uint8_t);
};

const CodecCase kCodecs[] = {
    {"pcm_alaw", linearToAlaw, alawToLinear},
    {"pcm_mulaw", linearToUlaw, ulawToLinear},
};

}  // namespace

// FFmpeg's encoders pick the nearest decoded level, where G.711 truncates into
// the segment's cell (whose level is the cell's midpoint); the two differ on a
// few hundred inputs next to segment boundaries. So every code we write must
// be FFmpeg's, or its neighbour with the input lying between the two levels.
TEST(G711Companding, EveryLinearValueEncodesAsFfmpeg)
{
    std::vector<int16_t> all(65536);
    for (int i = 0; i < 65536; i++) {
        all[i] = static_cast<int16_t>(i - 32768);
    }
    std::vector<uint8_t> codes(256);
    for (int i = 0; i < 256; i++) {
        codes[i] = static_cast<uint8_t>(i);
    }
    for (const CodecCase& c : kCodecs) {
        std::vector<uint8_t> expected = ffmpegEncode(c.id, all);
        std::vector<int16_t> level = ffmpegDecode(c.id, codes);
        ASSERT_EQ(expected.size(), all.size());
        int failures = 0;
        for (int i = 0; i < 65536 && failures < 5; i++) {
            uint8_t ours = c.encode(all[i]);
            if (ours == expected[i]) {
                continue;
            }
            // Off FFmpeg's code, the input must lie between the two decoded
            // levels, which must be neighbours among all 256.
            int lo = std::min(level[ours], level[expected[i]]);
            int hi = std::max(level[ours], level[expected[i]]);
            int between = 0;
            for (int16_t l : level) {
                between += l > lo && l < hi;
            }
            if (all[i] < lo || all[i] > hi || between != 0) {
                failures++;
                ADD_FAILURE() << "codec " << c.id << " sample " << all[i] << ": " << int(ours) << " vs "
                              << int(expected[i]);
            }
        }
        // Decoded levels themselves must round-trip exactly, as in FFmpeg.
        for (int code = 0; code < 256; code++) {
            EXPECT_EQ(c.decode(c.encode(level[code])), level[code]) << "codec " << c.id << " code " << code;
        }
    }
}

TEST(G711Companding, EveryCodeDecodesAsFfmpeg)
{
    std::vector<uint8_t> codes(256);
    for (int i = 0; i < 256; i++) {
        codes[i] = static_cast<uint8_t>(i);
    }
    for (const CodecCase& c : kCodecs) {
        std::vector<int16_t> expected = ffmpegDecode(c.id, codes);
        ASSERT_EQ(expected.size(), 256u);
        for (int i = 0; i < 256; i++) {
            EXPECT_EQ(c.decode(static_cast<uint8_t>(i)), expected[i]) << "codec " << c.id << " code " << i;
        }
    }
}

TEST(G711Companding, KnownValues)
{
    EXPECT_EQ(linearToAlaw(0), 0xD5);
    EXPECT_EQ(alawToLinear(0xD5), 8);
    EXPECT_EQ(linearToAlaw(-32768), 0x2A);
    EXPECT_EQ(alawToLinear(0x2A), -32256);
    EXPECT_EQ(linearToUlaw(0), 0xFF);
    EXPECT_EQ(ulawToLinear(0xFF), 0);
    EXPECT_EQ(linearToUlaw(32767), 0x80);
    EXPECT_EQ(ulawToLinear(0x80), 32124);
}

TEST(G711Concealer, GoodFrameIsDelayedByThirtySamples)
{
    G711Concealer c;
    c.init(160);
    std::vector<int16_t> frame(160);
    for (int i = 0; i < 160; i++) {
        frame[i] = static_cast<int16_t>(i + 1);
    }
    std::vector<int16_t> out = frame;
    c.addToHistory(out.data());
    for (int i = 0; i < 30; i++) {
        EXPECT_EQ(out[i], 0);
    }
    for (int i = 30; i < 160; i++) {
        EXPECT_EQ(out[i], frame[i - 30]);
    }
}

namespace {

std::vector<int16_t> sawtooth(int period, int count, int offset)
{
    std::vector<int16_t> s(count);
    for (int i = 0; i < count; i++) {
        s[i] = static_cast<int16_t>(((i + offset) % period) * 400 - 8000);
    }
    return s;
}

}  // namespace

TEST(G711Concealer, SawtoothIsRepeatedAtItsPitch)
{
    G711Concealer c;
    const int f = 80;
    c.init(f);
    int fed = 0;
    for (int k = 0; k < 15; k++) {
        std::vector<int16_t> frame = sawtooth(40, f, fed);
        fed += f;
        c.addToHistory(frame.data());
    }
    std::vector<int16_t> lost(f);
    c.conceal(lost.data());
    EXPECT_EQ(c.pitch(), 40);
    // The concealed output (after the 30-sample delay) continues the wave:
    // every sample away from the cross-faded seam matches the sawtooth.
    std::vector<int16_t> expected = sawtooth(40, f, fed - 30);
    int matches = 0;
    for (int i = 0; i < f; i++) {
        matches += lost[i] == expected[i];
    }
    EXPECT_GE(matches, f - 12);
}

TEST(G711Concealer, GainFallsAndSeventhLostFrameIsSilent)
{
    G711Concealer c;
    const int f = 160;
    c.init(f);
    std::vector<int16_t> tone(f);
    for (int k = 0; k < 10; k++) {
        for (int i = 0; i < f; i++) {
            tone[i] = 10000;  // a constant keeps gains easy to read
        }
        c.addToHistory(tone.data());
    }
    std::vector<std::vector<int16_t>> outs;
    for (int k = 0; k < 7; k++) {
        std::vector<int16_t> frame(f);
        c.conceal(frame.data());
        outs.push_back(frame);
    }
    EXPECT_EQ(c.eraseCount(), 6);
    // Output is delayed by 30 samples, so sample 30 of output k is the first
    // synthesised sample of lost frame k.
    EXPECT_EQ(outs[0][30], 10000);  // first lost frame: not attenuated
    EXPECT_EQ(outs[1][30], 10000);  // second: starts at gain 1.0
    EXPECT_NEAR(outs[2][29], 9000, 10);  // and ends near 0.9
    EXPECT_EQ(outs[2][30], 8000);
    EXPECT_NEAR(outs[5][30], 2000, 1);
    for (int i = 30; i < f; i++) {
        EXPECT_EQ(outs[6][i], 0);
    }
    // Concealment resets with the next good frame.
    std::vector<int16_t> good(f, 10000);
    c.addToHistory(good.data());
    EXPECT_EQ(c.eraseCount(), 0);
}

TEST(G711Concealer, OverlapAddWeights)
{
    int16_t left[4] = {1000, 1000, 1000, 1000};
    int16_t right[4] = {0, 0, 0, 0};
    int16_t out[4];
    g711OverlapAdd(left, right, out, 4);
    EXPECT_EQ(out[0], 750);
    EXPECT_EQ(out[1], 500);
    EXPECT_EQ(out[2], 250);
    EXPECT_EQ(out[3], 0);
}
