// The stream sound player: voice packets (Speex, G.711) from the
// microphone's encoder through speexdsp's jitter buffer, shuffled, late and
// lost, against FFmpeg's decode of the same packets in order; decoded
// streams (Nellymoser) held silent until their cushion is queued, and
// thrown away past the ceiling.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "player/codecs/oracle/FfmpegOracle.h"
#include "player/media/MediaMessage.h"
#include "player/media/tests/MediaTestSupport.h"
#include "player/sound/SoundDecoder.h"
#include "player/sound/MicrophoneDevice.h"
#include "player/sound/MicrophoneState.h"
#include "player/sound/StreamSoundPlayer.h"
#include "player/sound/StreamSoundPlayerRegistry.h"
#include "player/sound/tests/MicrophoneTestSupport.h"
#include "player/sound/tests/SoundTestSupport.h"

namespace tuvo {
namespace {

// An output that is always open; the test renders as its thread would.
class HeldOutput final : public StreamSoundOutput {
public:
    bool open(StreamSoundPlayer*, uint32_t rate, int32_t channels) override {
        this->rate = rate;
        this->channels = channels;
        ++opens;
        return true;
    }
    void close() override {}

    uint32_t rate = 0;
    int32_t channels = 0;
    int32_t opens = 0;
};

std::vector<std::vector<uint8_t>> payloadsOf(const std::vector<std::unique_ptr<MediaMessage>>& packets) {
    std::vector<std::vector<uint8_t>> out;
    for (const auto& p : packets)
        out.emplace_back(p->payload() + 1, p->payload() + p->length());
    return out;
}

// The best SNR (dB) of `got` against `want` over 4,000 samples of `want`
// from `from`, at lags up to maxLag samples either way.
double bestSnr(const std::vector<int16_t>& got, const std::vector<int16_t>& want, size_t from,
               int64_t maxLag = 2000) {
    double best = -1e9;
    for (int64_t lag = -maxLag; lag <= maxLag; ++lag) {
        double signal = 0, noise = 0;
        bool inside = true;
        for (size_t i = from; i < from + 4000 && inside; ++i) {
            int64_t j = int64_t(i) + lag;
            if (i >= want.size() || j < 0 || j >= int64_t(got.size())) {
                inside = false;
                break;
            }
            double w = want[i], g = got[size_t(j)];
            signal += w * w;
            noise += (g - w) * (g - w);
        }
        if (inside)
            best = std::max(best, 10 * std::log10(signal / std::max(noise, 1e-9)));
    }
    return best;
}

struct VoiceCase {
    const char* name;
    const char* codec;
    const char* ffmpegDecoder;
    uint32_t rate;
    int32_t requestFrames;  // one pull: 20 ms of Speex, 10 ms of G.711
    double minSnr;          // against FFmpeg's decode (its Speex decoder runs without the enhancer)
    bool concealFades;
};

void PrintTo(const VoiceCase& c, std::ostream* os) { *os << c.name; }

class StreamVoiceTest : public ::testing::TestWithParam<VoiceCase> {};

// Runs the stream in real time: `ahead` packets go in first, then one
// packet's duration of requests is rendered per packet put. `order` maps
// each arrival to the packet that arrives (shuffles); a negative entry puts
// nothing. Answers what the output played.
std::vector<int16_t> playVoice(const VoiceCase& c, std::vector<std::unique_ptr<MediaMessage>> packets,
                               const std::vector<int32_t>& order, int32_t ahead, int32_t trailingRequests) {
    auto* output = new HeldOutput;
    StreamSoundPlayer player([output] { return std::unique_ptr<StreamSoundOutput>(output); }, nullptr);
    std::vector<int16_t> played;
    uint32_t now = 0;
    auto put = [&](int32_t index) {
        if (index >= 0 && packets[size_t(index)])
            player.addBlock(std::move(packets[size_t(index)]), now);
    };
    size_t next = 0;
    for (; next < order.size() && int32_t(next) < ahead; ++next)
        put(order[next]);
    EXPECT_TRUE(player.usesJitterBuffer());
    EXPECT_EQ(output->rate, c.rate);
    std::vector<int16_t> request(size_t(c.requestFrames));
    auto render = [&](int32_t requests) {
        for (int32_t r = 0; r < requests; ++r) {
            player.render(request.data(), c.requestFrames, now);
            played.insert(played.end(), request.begin(), request.end());
            now += uint32_t(c.requestFrames * 1000 / int32_t(c.rate));
        }
    };
    // Two requests a packet: the microphone's packets hold two frames.
    for (; next < order.size(); ++next) {
        render(2);
        put(order[next]);
    }
    render(2 * ahead + trailingRequests);
    return played;
}

TEST_P(StreamVoiceTest, ShuffledAndLatePacketsPlayInOrder) {
    const VoiceCase& c = GetParam();
    auto packets = test::tonePackets(c.codec, 60);
    std::vector<int16_t> reference = ffmpegDecodeAudio(c.ffmpegDecoder, payloadsOf(packets), int(c.rate));
    // Neighbours swap places, and every seventh packet comes one packet
    // late: the jitter buffer has them in time all the same.
    std::vector<int32_t> order;
    for (int32_t i = 0; i < 60; i += 2) {
        order.push_back(i + 1);
        order.push_back(i);
    }
    for (size_t i = 5; i + 1 < order.size(); i += 7)
        std::swap(order[i], order[i + 1]);
    std::vector<int16_t> played = playVoice(c, std::move(packets), order, 4, 0);
    ASSERT_GT(played.size(), reference.size() / 2);
    double snr = bestSnr(played, reference, reference.size() / 4);
    EXPECT_GT(snr, c.minSnr);
}

TEST_P(StreamVoiceTest, LostPacketsAreConcealedFiveTimesThenSilent) {
    const VoiceCase& c = GetParam();
    auto packets = test::tonePackets(c.codec, 30);
    std::vector<int32_t> order;
    for (int32_t i = 0; i < 30; ++i)
        order.push_back(i);
    std::vector<int16_t> played = playVoice(c, std::move(packets), order, 3, 40);
    // The 30 packets make two requests each; the five after them are
    // concealed, and silence follows.
    auto sounding = [&](size_t r) {
        auto begin = played.begin() + std::ptrdiff_t(r * size_t(c.requestFrames));
        return std::any_of(begin, begin + c.requestFrames, [](int16_t s) { return s != 0; });
    };
    size_t requests = played.size() / size_t(c.requestFrames);
    ASSERT_GT(requests, 80u);
    size_t concealedEnd = 30 * 2 + StreamSoundPlayer::kMaxConcealed;
    for (size_t r = 20; r < requests; ++r) {
        // Speex's own concealment fades out within the five: its last ones
        // may be silent already.
        if (c.concealFades && r > 60 && r < concealedEnd)
            continue;
        EXPECT_EQ(sounding(r), r < concealedEnd) << "request " << r;
    }
}

INSTANTIATE_TEST_SUITE_P(Codecs, StreamVoiceTest,
                         ::testing::Values(VoiceCase{"Speex", "speex", "libspeex", 16000, 320, 12, true},
                                           VoiceCase{"Mulaw", "pcmu", "pcm_mulaw", 8000, 80, 40, false},
                                           VoiceCase{"Alaw", "pcma", "pcm_alaw", 8000, 80, 40, false}),
                         [](const ::testing::TestParamInfo<VoiceCase>& info) { return std::string(info.param.name); });

bool anySound(const std::vector<int16_t>& s) {
    return std::any_of(s.begin(), s.end(), [](int16_t v) { return v != 0; });
}

// Nellymoser blocks are decoded as they come; the output stays silent
// until the target's cushion (120 ms on time) is queued.
TEST(StreamSoundPlayer, DecodedStreamsWaitForTheirCushion) {
    auto packets = test::tonePackets("nellymoser", 40);
    auto* output = new HeldOutput;
    StreamSoundPlayer player([output] { return std::unique_ptr<StreamSoundOutput>(output); }, nullptr);
    uint32_t packetMs = 0;
    std::vector<int16_t> out(256);
    size_t next = 0;
    uint32_t now = 0;
    while (player.queuedMs() < player.targetDelay() - int32_t(packetMs)) {
        uint32_t ms = player.addBlock(std::move(packets[next++]), now);
        packetMs = std::max(packetMs, ms);
        player.render(out.data(), int32_t(out.size()), now);
        EXPECT_FALSE(anySound(out)) << "block " << next;
        EXPECT_TRUE(player.starving());
    }
    EXPECT_FALSE(player.usesJitterBuffer());
    EXPECT_EQ(output->rate, 8000u);
    EXPECT_GT(packetMs, 0u);
    player.addBlock(std::move(packets[next++]), now);
    EXPECT_FALSE(player.starving());
    player.render(out.data(), int32_t(out.size()), now);
    EXPECT_TRUE(anySound(out));
    // Played dry: silent again until the cushion is back.
    std::vector<int16_t> rest(size_t(player.queuedMs()) * 8 + 256);
    player.render(rest.data(), int32_t(rest.size()), now);
    EXPECT_TRUE(player.starving());
    EXPECT_EQ(player.queuedMs(), 0);
    player.addBlock(std::move(packets[next++]), now);
    player.render(out.data(), int32_t(out.size()), now);
    EXPECT_FALSE(anySound(out));
}

// A Nellymoser stream sounds as FFmpeg decodes its packets in one run: the
// codec's overlap carries from block to block (a codec started afresh on
// each block fades every block's first samples in).
TEST(StreamSoundPlayer, ANellymoserStreamPlaysAsFfmpegDecodesIt) {
    auto packets = test::tonePackets("nellymoser", 80);
    std::vector<int16_t> reference = ffmpegDecodeAudio("nellymoser", payloadsOf(packets), 8000);
    ASSERT_GT(reference.size(), 12000u);
    StreamSoundPlayer player([] { return std::make_unique<HeldOutput>(); }, nullptr);
    std::vector<int16_t> played;
    uint32_t now = 0;
    for (auto& packet : packets) {
        now += 32;
        player.addBlock(std::move(packet), now);
        // A block's worth of 8 kHz frames a block.
        size_t at = played.size();
        played.resize(at + 256);
        player.render(played.data() + at, 256, now);
    }
    EXPECT_GT(bestSnr(played, reference, 6000), 40);
}

// The sound messages of an FFmpeg-made FLV, as a server sends them: MP3
// (a frame a message, whose last frame the codec decodes once the next
// message's header is there, its bit reservoir reaching back across
// messages) and AAC (its configuration first, then a raw frame a
// message). Each message's length comes from its frame headers or the
// configuration's frame length; played block by block at their pace, the
// sound is FFmpeg's decode of the file.
struct StreamedCase {
    const char* name;
    const char* encode;  // FFmpeg's arguments for the FLV
    uint32_t rate;       // what the player plays
    int32_t channels;
    int32_t blockFrames;  // of one message's frame
    double minSnr;
    // The stream asks for the jitter buffer (NetStream.useJitterBuffer):
    // its packets are decoded as the output pulls them.
    bool jitterBuffer = false;
};

void PrintTo(const StreamedCase& c, std::ostream* os) { *os << c.name; }

class StreamedSoundTest : public ::testing::TestWithParam<StreamedCase> {};

TEST_P(StreamedSoundTest, PlaysAsFfmpegDecodesTheFile) {
    const StreamedCase& c = GetParam();
    test::TempDirectory dir;
    std::string flv = dir.file("sound.flv");
    ASSERT_TRUE(test::ffmpeg(std::string(c.encode) + " '" + flv + "'"));
    std::vector<std::unique_ptr<MediaMessage>> messages;
    for (auto& m : test::readFlvMessages(flv))
        if (m->isAudio())
            messages.push_back(std::move(m));
    ASSERT_GT(messages.size(), 20u);
    uint8_t header = messages[0]->payload()[0];
    std::unique_ptr<SoundDecoder> probe(createSoundDecoder(header & 0xf0));
    ASSERT_TRUE(probe) << "no decoder of the format";
    std::vector<int16_t> reference = test::ffmpegDecode(
        dir, flv, "-ar " + std::to_string(c.rate) + " -ac " + std::to_string(c.channels));
    ASSERT_GT(reference.size(), size_t(c.rate));

    auto* output = new HeldOutput;
    StreamSoundPlayer player([output] { return std::unique_ptr<StreamSoundOutput>(output); }, nullptr);
    player.setUseJitterBuffer(c.jitterBuffer);
    std::vector<int16_t> played;
    uint32_t now = 0, decodedMs = 0;
    int32_t blockMs = c.blockFrames * 1000 / int32_t(c.rate);
    bool first = true;
    for (auto& m : messages) {
        bool sound = m->length() > 2 && !(soundFormatCode(m->payload()[0]) == kSoundAac && m->payload()[1] == 0);
        uint32_t ms = player.addBlock(std::move(m), now);
        // The first block's MP3 frame waits for the next one's header (the
        // player answers its own length for a block that decoded nothing).
        if (!sound)
            continue;
        if (!first)
            decodedMs += ms;
        first = false;
        now += uint32_t(blockMs);
        size_t at = played.size();
        played.resize(at + size_t(c.blockFrames * c.channels));
        player.render(played.data() + at, c.blockFrames, now);
    }
    EXPECT_EQ(output->rate, c.rate);
    EXPECT_EQ(output->channels, c.channels);
    EXPECT_EQ(player.usesJitterBuffer(), c.jitterBuffer);
    // What the blocks decoded to is the file's length, within two blocks
    // (the jitter buffer's packets are decoded as they play).
    int64_t fileMs = int64_t(reference.size()) / c.channels * 1000 / c.rate;
    if (!c.jitterBuffer) {
        EXPECT_NEAR(double(decodedMs), double(fileMs), 2.5 * blockMs);
    }
    // Past the cushion the player keeps (a few blocks), one second of it.
    EXPECT_GT(bestSnr(played, reference, size_t(c.rate / 2) * size_t(c.channels),
                      int64_t(c.rate / 4) * c.channels),
              c.minSnr);
}

INSTANTIATE_TEST_SUITE_P(
    Codecs, StreamedSoundTest,
    ::testing::Values(StreamedCase{"Mp3",
                                   "-f lavfi -i sine=frequency=440:sample_rate=22050 -t 2 -c:a libmp3lame "
                                   "-ar 22050 -ac 1 -f flv",
                                   22050, 1, 576, 30},
                      StreamedCase{"Aac",
                                   "-f lavfi -i sine=frequency=440:sample_rate=44100 -t 2 -c:a aac "
                                   "-ac 2 -f flv",
                                   44100, 2, 1024, 30},
                      StreamedCase{"Mp3JitterBuffer",
                                   "-f lavfi -i sine=frequency=440:sample_rate=22050 -t 2 -c:a libmp3lame "
                                   "-ar 22050 -ac 1 -f flv",
                                   22050, 1, 576, 30, true},
                      StreamedCase{"AacJitterBuffer",
                                   "-f lavfi -i sine=frequency=440:sample_rate=44100 -t 2 -c:a aac "
                                   "-ac 2 -f flv",
                                   44100, 2, 1024, 30, true},
                      StreamedCase{"PcmJitterBuffer",
                                   "-f lavfi -i sine=frequency=440:sample_rate=22050 -t 2 -c:a pcm_s16le "
                                   "-ac 1 -f flv",
                                   22050, 1, 1024, 30, true}),
    [](const ::testing::TestParamInfo<StreamedCase>& info) { return std::string(info.param.name); });

// Past 3 s queued, blocks are thrown away until 3000 ms less the target
// has gone; then they queue again.
TEST(StreamSoundPlayer, BlocksPastTheCeilingAreThrownAway) {
    auto packets = test::tonePackets("nellymoser", 200);
    StreamSoundPlayer player([] { return std::make_unique<HeldOutput>(); }, nullptr);
    size_t next = 0;
    while (player.queuedMs() < 3000 && next < packets.size())
        player.addBlock(std::move(packets[next++]), 0);
    ASSERT_GE(player.queuedMs(), 3000);
    // A block thrown away answers 0 ms; a decoded one its length. The
    // output plays the queue down meanwhile.
    ASSERT_EQ(player.addBlock(std::move(packets[next++]), 0), 0u);
    std::vector<int16_t> out(size_t(player.queuedMs() - 200) * 8);
    player.render(out.data(), int32_t(out.size()), 0);
    int32_t thrown = 1;
    while (next < packets.size() && player.addBlock(std::move(packets[next++]), 0) == 0)
        thrown += 1;
    // 3,000 ms less the 120 ms target, in blocks of 32 ms.
    EXPECT_EQ(thrown, (3000 - 120) / 32);
    EXPECT_LT(next, packets.size());
}

// The registry knows every live player: the microphone hears them as idle
// until one has sound; replacing the outputs drops the queued sound and the
// blocks that come meanwhile, and every player makes a new output.
TEST(StreamSoundPlayer, TheRegistryReplacesEveryPlayersOutput) {
    StreamSoundPlayerRegistry& registry = StreamSoundPlayerRegistry::instance();
    auto packets = test::tonePackets("nellymoser", 8);
    int32_t made[2] = {0, 0};
    auto factory = [&made](int32_t i) {
        return [&made, i]() -> std::unique_ptr<StreamSoundOutput> {
            ++made[i];
            return std::make_unique<HeldOutput>();
        };
    };
    StreamSoundPlayer first(factory(0), nullptr);
    StreamSoundPlayer second(factory(1), nullptr);
    EXPECT_TRUE(registry.allIdle());
    // A stream's first block resets it (its format is new): the second
    // one gives it sound.
    ASSERT_GT(first.addBlock(std::move(packets[0]), 0), 0u);
    EXPECT_TRUE(registry.allIdle());
    first.addBlock(std::move(packets[1]), 0);
    EXPECT_FALSE(registry.allIdle());
    second.addBlock(std::move(packets[4]), 0);
    ASSERT_GT(first.queuedMs(), 0);
    ASSERT_GT(second.queuedMs(), 0);

    registry.closeAllOutputs();
    EXPECT_TRUE(registry.allIdle());
    EXPECT_EQ(first.queuedMs(), 0);
    EXPECT_EQ(second.queuedMs(), 0);
    // Dropped while closed: the block's length answers, nothing queues.
    EXPECT_EQ(first.addBlock(std::move(packets[2]), 0), 32u);
    EXPECT_EQ(first.queuedMs(), 0);
    EXPECT_TRUE(first.empty());

    registry.reopenAllOutputs();
    EXPECT_EQ(made[0], 2);
    EXPECT_EQ(made[1], 2);
    EXPECT_GT(first.addBlock(std::move(packets[3]), 0), 0u);
    EXPECT_GT(first.queuedMs(), 0);
    EXPECT_FALSE(registry.allIdle());
}

// Switching the microphones' voice-processing mode replaces the players'
// outputs; asking for the mode in force changes nothing.
TEST(StreamSoundPlayer, AVoiceProcessingSwitchReplacesTheOutputs) {
    MicrophoneState& state = MicrophoneState::instance();
    bool before = state.voiceProcessing();
    auto packets = test::tonePackets("nellymoser", 3);
    int32_t made = 0;
    StreamSoundPlayer player(
        [&made]() -> std::unique_ptr<StreamSoundOutput> {
            ++made;
            return std::make_unique<HeldOutput>();
        },
        nullptr);
    for (int32_t i = 0; i < 2; ++i)
        player.addBlock(std::move(packets[size_t(i)]), 0);
    ASSERT_GT(player.queuedMs(), 0);
    state.setVoiceProcessing(before);
    EXPECT_EQ(made, 1);
    EXPECT_GT(player.queuedMs(), 0);
    state.setVoiceProcessing(!before);
    EXPECT_EQ(state.voiceProcessing(), !before);
    EXPECT_EQ(made, 2);
    EXPECT_EQ(player.queuedMs(), 0);
    EXPECT_GT(player.addBlock(std::move(packets[2]), 0), 0u);
    state.setVoiceProcessing(before);
    EXPECT_EQ(made, 3);
}

}  // namespace
}  // namespace tuvo
