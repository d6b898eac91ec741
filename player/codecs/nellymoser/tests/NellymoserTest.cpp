/*
 * Checks the codec at three depths: the bit allocation alone, the result codes and packet fields
 * of single calls, and whole signals passed through this codec and FFmpeg's in both directions.
 * The helpers encodeAll and decodeAll open one codec per call and send the packets through it in
 * order, since its state carries from one block to the next. Signals are compared by snr over a
 * window that skips both ends. Noise seeds are fixed, so a run gives the same figures each time.
 */
#include "player/codecs/nellymoser/NellyBitAllocation.h"
#include "player/codecs/nellymoser/NellymoserCodec.h"
#include "player/codecs/oracle/FfmpegOracle.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using namespace tuvo;

namespace {

// Exclusive end index of each band, so band b covers kBandEnd[b - 1] up to kBandEnd[b] - 1, with
// band 0 starting at 0. Band 9, for example, holds coefficients 18 to 20. The last end, 124, is
// the number of coefficients that get a width.
const int kBandEnd[23] = {2, 4, 6, 8, 10, 12, 14, 16, 18, 21, 24, 28, 32, 37, 43, 49, 56, 64, 73, 83, 95, 109, 124};

// A voiced-speech-like test signal: a few harmonics under a slow envelope.
std::vector<int16_t> speechLike(int count, int sampleRate)
{
    std::vector<int16_t> s(count);
    for (int i = 0; i < count; i++) {
        double t = static_cast<double>(i) / sampleRate;
        double envelope = 0.55 + 0.45 * std::sin(2 * M_PI * 1.7 * t);
        double v = 0;
        for (int h = 1; h <= 6; h++) {
            v += std::sin(2 * M_PI * 180 * h * t + h) / h;
        }
        // The envelope stays within 0.10 to 1.00 and the harmonics add up to at most 1 + 1/2 + ...
        // + 1/6 = 2.45, so the peak is below 6000 * 2.45 = 14700 and the cast can't overflow.
        s[i] = static_cast<int16_t>(6000 * envelope * v);
    }
    return s;
}

// Ratio in dB of the reference's energy to the energy of the difference, over samples from to from
// + count - 1. The caller must keep that range inside both vectors, as nothing checks it here.
double snr(const std::vector<int16_t>& reference, const std::vector<int16_t>& test, size_t from, size_t count)
{
    double signal = 0, noise = 0;
    for (size_t i = from; i < from + count; i++) {
        signal += static_cast<double>(reference[i]) * reference[i];
        double d = static_cast<double>(reference[i]) - test[i];
        noise += d * d;
    }
    // The floor of 1.0 keeps the result finite when the two signals are identical and the noise
    // sum is 0.
    return 10 * std::log10(signal / std::max(noise, 1.0));
}

// One decoder handles the whole list, because each block overlaps with what the block before left
// in the state; a decoder per packet would change the output.
std::vector<int16_t> decodeAll(const std::vector<std::vector<uint8_t>>& packets, uint32_t seed)
{
    NellymoserCodec* decoder = nullptr;
    EXPECT_EQ(NellymoserCodec::createDecoder(&decoder), 0);
    decoder->seedNoise(seed);
    std::vector<int16_t> out;
    for (const auto& data : packets) {
        // The packet struct takes a non-const data pointer, so the decoder gets a copy.
        std::vector<uint8_t> bytes = data;
        int16_t samples[256];
        // A new packet for each block puts the read cursor back at byte 0, bit 0. A decode may
        // leave bits unused and stop before the end, so a kept cursor could start the next block
        // in the wrong place.
        NellymoserPacket p;
        p.samples = samples;
        p.data = bytes.data();
        p.dataSize = 64;
        EXPECT_EQ(NellymoserCodec::decode(decoder, &p), 0);
        EXPECT_EQ(p.sampleCount, 256);
        out.insert(out.end(), samples, samples + 256);
    }
    NellymoserCodec::destroyDecoder(&decoder);
    return out;
}

std::vector<std::vector<uint8_t>> encodeAll(const std::vector<int16_t>& input)
{
    NellymoserCodec* encoder = nullptr;
    EXPECT_EQ(NellymoserCodec::createEncoder(&encoder), 0);
    std::vector<std::vector<uint8_t>> packets;
    // Only full blocks are encoded; a tail of fewer than 256 samples is dropped.
    for (size_t at = 0; at + 256 <= input.size(); at += 256) {
        std::vector<int16_t> block(input.begin() + static_cast<ptrdiff_t>(at), input.begin() + static_cast<ptrdiff_t>(at) + 256);
        // The bytes start out non-zero on purpose: a writer that merged its bits into old content
        // would leave stray ones in the packet, and the decoding tests would see them.
        std::vector<uint8_t> bytes(64, 0xAA);
        NellymoserPacket p;
        p.samples = block.data();
        p.data = bytes.data();
        p.dataSize = 64;
        EXPECT_EQ(NellymoserCodec::encode(encoder, &p), 0);
        packets.push_back(bytes);
    }
    NellymoserCodec::destroyEncoder(&encoder);
    return packets;
}

}  // namespace

TEST(NellyBitAllocation, EqualLevels)
{
    // Levels at the scale the band tables produce; very small levels leave
    // the rounding shift so large that no width above 0 is reachable.
    for (float level : {3134.0f, 20000.0f, 31355.0f}) {
        std::vector<float> levels(124, level);
        int widths[124];
        // Starts at a value the allocation can't report, so a call that never sets it fails the
        // check below.
        int unused = -1;
        nellyAllocateBits(levels.data(), 124, 198, widths, &unused);
        for (int j = 0; j < 124; j++) {
            // At 2 bits each, the budget of 198 is spent after 99 coefficients. Equal levels are
            // served from the lowest index up, so 0 to 98 get their bits and the last 25 get none.
            EXPECT_EQ(widths[j], j < 99 ? 2 : 0) << level << " " << j;
        }
        EXPECT_EQ(unused, 0);
    }
}

TEST(NellyBitAllocation, FallingLevels)
{
    std::vector<float> levels(124);
    int start = 0;
    for (int b = 0; b < 23; b++) {
        for (int j = start; j < kBandEnd[b]; j++) {
            // Levels fall from 20000 in band 0 to 20000 - 500 * 22 = 9000 in band 22 and are
            // constant within a band.
            levels[j] = 20000.0f - 500.0f * b;
        }
        start = kBandEnd[b];
    }
    int widths[124];
    int unused = -1;
    nellyAllocateBits(levels.data(), 124, 198, widths, &unused);
    for (int j = 0; j < 124; j++) {
        // The widths add up to the full budget: 12 * 4 + 12 * 3 + 32 * 2 + 50 * 1 = 198. The steps
        // at 12, 24 and 56 are band ends, while 106 lies inside the band 95 to 108, where the bits
        // run out.
        int expected = j < 12 ? 4 : j < 24 ? 3 : j < 56 ? 2 : j < 106 ? 1 : 0;
        EXPECT_EQ(widths[j], expected) << j;
    }
    EXPECT_EQ(unused, 0);
}

TEST(NellyBitAllocation, WidthsStayInRangeForWildLevels)
{
    uint32_t x = 3;
    for (int round = 0; round < 200; round++) {
        std::vector<float> levels(124);
        for (float& l : levels) {
            // A fixed-seed generator makes the 200 rounds differ from each other but repeat
            // exactly from run to run. The levels lie between -50000 and 149999, so negative ones
            // are covered too.
            x = x * 1103515245 + 12345;
            l = static_cast<float>(static_cast<int>(x >> 8) % 200000 - 50000);
        }
        int widths[124];
        int unused = -1;
        nellyAllocateBits(levels.data(), 124, 198, widths, &unused);
        int sum = 0;
        for (int w : widths) {
            EXPECT_GE(w, 0);
            EXPECT_LE(w, 6);
            sum += w;
        }
        EXPECT_LE(sum, 198);
        // What isn't handed out must be reported exactly, because the decoder's read length
        // depends on it.
        EXPECT_EQ(unused, 198 - sum);
    }
}

TEST(Nellymoser, ResultCodes)
{
    NellymoserCodec *encoder = nullptr, *decoder = nullptr;
    ASSERT_EQ(NellymoserCodec::createEncoder(&encoder), 0);
    ASSERT_EQ(NellymoserCodec::createDecoder(&decoder), 0);
    int16_t samples[256] = {};
    uint8_t data[64] = {};
    NellymoserPacket p;
    p.samples = samples;
    p.data = data;
    p.dataSize = 64;
    EXPECT_EQ(NellymoserCodec::decode(encoder, &p), NellymoserCodec::kWrongKindForDecode);
    EXPECT_EQ(NellymoserCodec::encode(decoder, &p), NellymoserCodec::kWrongKindForEncode);
    EXPECT_EQ(NellymoserCodec::encode(nullptr, &p), NellymoserCodec::kBadHandle);
    EXPECT_EQ(NellymoserCodec::encode(encoder, nullptr), NellymoserCodec::kNullArgument);
    // Bit positions run from 0 to 7, so 8 is the first one refused. Each bad field is put back
    // before the next check, so that a call has one thing wrong at a time.
    p.readBit = 8;
    EXPECT_EQ(NellymoserCodec::decode(decoder, &p), NellymoserCodec::kBadReadBit);
    p.readBit = 0;
    // Equal to dataSize, one past the last valid byte index.
    p.writeByte = 64;
    EXPECT_EQ(NellymoserCodec::encode(encoder, &p), NellymoserCodec::kBadWriteByte);
    p.writeByte = 0;
    p.data = nullptr;
    EXPECT_EQ(NellymoserCodec::decode(decoder, &p), NellymoserCodec::kNoData);
    p.data = data;
    p.samples = nullptr;
    EXPECT_EQ(NellymoserCodec::decode(decoder, &p), NellymoserCodec::kNoSamples);
    // Destroying with the wrong kind is refused and leaves the handle alone, which is why
    // destroyEncoder on the same handle still succeeds next.
    EXPECT_EQ(NellymoserCodec::destroyDecoder(&encoder), NellymoserCodec::kWrongKindForEncode);
    EXPECT_EQ(NellymoserCodec::destroyEncoder(&encoder), 0);
    EXPECT_EQ(encoder, nullptr);
    // The first destroy cleared the handle, so a repeated one meets a null and reports it as a
    // null argument, not as a bad handle.
    EXPECT_EQ(NellymoserCodec::destroyEncoder(&encoder), NellymoserCodec::kNullArgument);
    EXPECT_EQ(NellymoserCodec::destroyDecoder(&decoder), 0);
}

TEST(Nellymoser, SilenceCodesTheLowestLevels)
{
    std::vector<int16_t> silence(256, 0);
    auto packets = encodeAll(silence);
    ASSERT_EQ(packets.size(), 1u);
    uint8_t* data = packets[0].data();
    // The cursor struct only points at these two, so they must outlive it, and each get moves them
    // on. The fields read below are one of 6 bits and 22 of 5 bits: 6 + 22 * 5 = 116 bits, the
    // first term of the sum further down.
    uint16_t byte = 0;
    uint8_t bit = 0;
    NellyBitCursor c{data, 64, &byte, &bit};
    EXPECT_EQ(NellyBitReader::get(c, 6), 0u);
    EXPECT_EQ(NellyBitReader::get(c, 5), 9u);
    for (int b = 2; b < 23; b++) {
        EXPECT_EQ(NellyBitReader::get(c, 5), 17u) << b;
    }
    // Decoding reads 116 + 198 + (198 - unused) bits; with equal-ish levels
    // nothing is unused, so the cursor ends at bit 512 = byte 0 again.
    NellymoserCodec* decoder = nullptr;
    NellymoserCodec::createDecoder(&decoder);
    int16_t out[256];
    NellymoserPacket p;
    p.samples = out;
    p.data = data;
    p.dataSize = 64;
    ASSERT_EQ(NellymoserCodec::decode(decoder, &p), 0);
    EXPECT_EQ(p.readByte * 8 + p.readBit, (116 + 198 + 198) % 512);
    NellymoserCodec::destroyDecoder(&decoder);
}

// FFmpeg's encoder writes the packets; our decoder and FFmpeg's decode them.
// The two differ only where zero-width coefficients are filled with noise
// (each uses its own random source), so they must agree to 50 dB SNR.
TEST(Nellymoser, FfmpegPacketsDecodeLikeFfmpeg)
{
    std::vector<int16_t> input = speechLike(256 * 80, 8000);
    auto packets = ffmpegEncodeAudio("nellymoser", input, 8000);
    // ffmpegEncodeAudio answers an empty list when the encoder can't be opened; this stops the
    // test there instead of comparing nothing.
    ASSERT_GT(packets.size(), 60u);
    for (const auto& p : packets) {
        ASSERT_EQ(p.size(), 64u);
    }
    std::vector<int16_t> theirs = ffmpegDecodeAudio("nellymoser", packets, 8000);
    std::vector<int16_t> ours = decodeAll(packets, 1);
    ASSERT_EQ(theirs.size(), ours.size());
    // Leaves out the first and last 1024 samples, four packets at each end.
    double agreement = snr(theirs, ours, 1024, ours.size() - 2048);
    std::printf("FFmpeg packets: ours vs FFmpeg's decode %.2f dB\n", agreement);
    EXPECT_GE(agreement, 50.0);
}

// Our encoder writes the packets; FFmpeg's decoder must hear the same thing
// our decoder does.
TEST(Nellymoser, OurPacketsDecodeInFfmpeg)
{
    std::vector<int16_t> input = speechLike(256 * 80, 8000);
    auto packets = encodeAll(input);
    std::vector<int16_t> theirs = ffmpegDecodeAudio("nellymoser", packets, 8000);
    std::vector<int16_t> ours = decodeAll(packets, 2);
    ASSERT_EQ(theirs.size(), ours.size());
    double agreement = snr(theirs, ours, 1024, ours.size() - 2048);
    // The codec delays the signal by one transform block.
    std::vector<int16_t> delayed(input.size(), 0);
    // Shifts the input by 128 samples so that input sample i lines up with output sample i + 128;
    // the last 128 input samples fall off the end.
    std::copy(input.begin(), input.end() - 128, delayed.begin() + 128);
    double quality = snr(delayed, theirs, 1024, theirs.size() - 2048);
    std::printf("our packets: FFmpeg vs ours %.2f dB, FFmpeg's decode vs input %.2f dB\n", agreement, quality);
    EXPECT_GE(agreement, 50.0);
    EXPECT_GE(quality, 20.0);
}

// A packet of the highest levels asks for gains past the float range: its
// samples clip, and the packets after it decode as they do after silence
// (the decoder drops the overlap such a packet leaves).
TEST(Nellymoser, PacketsPastTheFloatRangeLeaveNoTrace)
{
    std::vector<int16_t> input = speechLike(256 * 4, 8000);
    auto packets = encodeAll(input);
    ASSERT_EQ(packets.size(), 4u);
    NellymoserCodec* after = nullptr;
    NellymoserCodec* fresh = nullptr;
    ASSERT_EQ(NellymoserCodec::createDecoder(&after), 0);
    ASSERT_EQ(NellymoserCodec::createDecoder(&fresh), 0);
    auto decode = [](NellymoserCodec* decoder, std::vector<uint8_t> bytes) {
        std::vector<int16_t> samples(256);
        NellymoserPacket p;
        p.samples = samples.data();
        p.data = bytes.data();
        p.dataSize = 64;
        EXPECT_EQ(NellymoserCodec::decode(decoder, &p), 0);
        return samples;
    };
    // Only this decoder sees the all-ones packet. The other one keeps the state it was created
    // with and serves as the reference.
    decode(after, std::vector<uint8_t>(64, 0xFF));
    for (const auto& packet : packets) {
        // Both noise sources are reset before each packet, since the extra packet may have
        // advanced one of them. With equal seeds the outputs can be compared sample for sample and
        // not just by SNR.
        after->seedNoise(5);
        fresh->seedNoise(5);
        EXPECT_EQ(decode(after, packet), decode(fresh, packet));
    }
    NellymoserCodec::destroyDecoder(&after);
    NellymoserCodec::destroyDecoder(&fresh);
}
