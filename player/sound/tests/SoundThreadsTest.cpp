// The mixer's lock discipline: one thread mixes (as the desktop's decode
// thread does) while the main thread starts, stops, retransforms and reads
// channels; and two players that share the mixer, each on its own thread
// (as the application's and a worker's do), where one player's reap meets
// the other's channels that ended. Run under the thread sanitizer, a field
// touched outside the sound lock, or a player's state touched from another
// player's thread, is a finding.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <future>
#include <memory>
#include <thread>
#include <vector>

#include "platform/linux/port/PlatformClock.h"
#include "player/core/PlayerEntry.h"
#include "player/core/tests/HostTestSupport.h"
#include "player/sound/ClockedAudioOutput.h"
#include "player/sound/CoreSound.h"
#include "player/sound/MixerChannel.h"
#include "player/sound/PlayerSoundState.h"
#include "vm/gc/GC.h"
#include "vm/gc/PageHeap.h"

namespace tuvo {
namespace {

TEST(SoundMixerThreads, ChannelsChangeWhileAnotherThreadMixes) {
    VirtualClock clock(0);
    setPlatformClock(&clock);
    {
        std::vector<int16_t> samples(size_t(4410) * 2, 1000);
        CoreSound sound;
        resetCoreSound(sound);
        sound.format = kFormatPcm44Stereo16;
        sound.data = reinterpret_cast<const uint8_t*>(samples.data());
        sound.dataLength = int32_t(samples.size() * 2);
        sound.sampleCount = 4410;
        ClockedAudioOutput output(nullptr, nullptr);
        std::atomic<bool> done{false};
        std::atomic<int64_t> mixedTo{0};
        // The mixing thread presents a millisecond after another until the
        // main thread is done (at most an hour of sound).
        std::thread mixer([&] {
            for (uint64_t ms = 1; ms <= 3600000 && !done.load(); ++ms) {
                output.advanceTo(ms);
                mixedTo.store(std::max<int64_t>(1, output.framesPresented()));
            }
        });
        // The changes begin once the mixing thread mixes (a bounded wait on
        // its progress).
        for (int64_t spins = 0; spins < 100000000 && mixedTo.load() == 0; ++spins)
            std::this_thread::yield();
        std::vector<MixerChannel*> mine;
        int64_t positions = 0;
        for (int32_t round = 0; round < 400; ++round) {
            auto* c = new MixerChannel(nullptr, nullptr);
            c->sound = &sound;
            c->scriptChannel = true;
            c->loops = round % 3;
            output.addChannel(c, 10);
            mine.push_back(c);
            {
                SoundMixerCore::Lock hold(output);
                c->setTransform({50, 100, 0, 0, 100});
                c->mixTransform = {50, 100, 0, 0, 100};
                positions += c->playedFrames();
            }
            if (round % 4 == 3) {
                mine.front()->stop();
                mine.front()->release();
                mine.erase(mine.begin());
            }
            output.reapStoppedChannels(nullptr);
            EXPECT_LE(output.channelCount(), SoundMixerCore::kMaxChannels);
        }
        done.store(true);
        mixer.join();
        output.stopAllChannels();
        for (MixerChannel* c : mine)
            c->release();
        EXPECT_GT(mixedTo.load(), 0);
        EXPECT_GE(positions, 0);
    }
    setPlatformClock(nullptr);
}

// What a channel's script side saw: its "soundComplete"s and its deletion,
// and the threads they happened on.
struct ClientRecord {
    std::atomic<int32_t> completions{0};
    std::atomic<bool> deleted{false};
    std::thread::id completedOn;
    std::thread::id deletedOn;
};

class RecordingClient final : public MixerChannelClient {
public:
    explicit RecordingClient(ClientRecord& record) : record_(record) {}
    ~RecordingClient() override {
        record_.deletedOn = std::this_thread::get_id();
        record_.deleted.store(true);
    }
    void channelCompleted(MixerChannel*) override {
        record_.completedOn = std::this_thread::get_id();
        record_.completions.fetch_add(1);
    }

private:
    ClientRecord& record_;
};

// A player beside the application's, over the same globals (and so the same
// mixer) and a collector of its own, made, ticked, closed and deleted on the
// thread that calls it, as a worker's player is.
class SecondPlayer {
public:
    explicit SecondPlayer(CorePlayer* application) {
        enterHeap([&] {
            gc_ = new GC(gPageHeap, GCConfig());
            GCEntryGuard guard(gc_);
            player_ = new CorePlayer(application->globals(), gc_, nullptr);
        });
    }
    ~SecondPlayer() {
        enterHeap([&] {
            {
                GCEntryGuard guard(gc_);
                delete player_;
            }
            delete gc_;
        });
    }
    CorePlayer* player() const { return player_; }
    void close() {
        enterPlayer(player_, [&] { player_->close(); });
    }

private:
    GC* gc_ = nullptr;
    CorePlayer* player_ = nullptr;
};

class TwoPlayersShareTheMixer : public testing::LaunchedHost {
protected:
    void SetUp() override {
        testing::LaunchedHost::SetUp();
        resetCoreSound(sound);
        sound.format = kFormatPcm44Stereo16;
        sound.data = reinterpret_cast<const uint8_t*>(samples.data());
        sound.dataLength = int32_t(samples.size() * 2);
        sound.sampleCount = int32_t(samples.size() / 2);
    }
    // Starts a channel of the short sound for the player (on the player's
    // thread, inside its entry); the mixer's reference is its only one.
    bool play(CorePlayer* player, ClientRecord& record) {
        bool added = false;
        enterPlayer(player, [&] {
            auto* c = new MixerChannel(player, nullptr);
            c->sound = &sound;
            c->scriptChannel = true;
            c->setClient(std::make_unique<RecordingClient>(record));
            soundStateOf(player);
            SoundMixerCore* mixer = mixerOf(player);
            added = mixer && mixer->addChannel(c, 10);
            c->release();
        });
        return added;
    }
    // The player's sound work of one tick (the frame loop's service).
    static void tick(CorePlayer* player) {
        enterPlayer(player, [&] { soundStateOf(player).tick(); });
    }
    CorePlayer* application() { return host->player(); }

    // 10 ms of sound: it ends within the first buffer mixed.
    std::vector<int16_t> samples = std::vector<int16_t>(size_t(441) * 2, 1000);
    CoreSound sound;
};

// The application's tick mixes and reaps the second player's channel that
// played to its end: the stop is counted, "soundComplete" sent and the
// channel's script side deleted only when the second player ticks, on its
// own thread.
TEST_F(TwoPlayersShareTheMixer, AChannelThatEndedGoesBackToItsOwnPlayersThread) {
    ClientRecord record;
    std::promise<void> started, reaped;
    std::thread::id secondThread;
    int32_t soundingAfterTheOtherReap = -1;
    std::thread second([&] {
        secondThread = std::this_thread::get_id();
        SecondPlayer p(application());
        EXPECT_TRUE(play(p.player(), record));
        EXPECT_EQ(p.player()->lifecycle().activityCount(1), 1);
        started.set_value();
        reaped.get_future().wait();
        soundingAfterTheOtherReap = p.player()->lifecycle().activityCount(1);
        EXPECT_EQ(record.completions.load(), 0);
        EXPECT_FALSE(record.deleted.load());
        tick(p.player());
        EXPECT_EQ(p.player()->lifecycle().activityCount(1), 0);
        p.close();
    });
    started.get_future().wait();
    clock.advance(500);
    tick(application());
    reaped.set_value();
    second.join();
    EXPECT_EQ(soundingAfterTheOtherReap, 1) << "the other player's reap counted the stop";
    EXPECT_EQ(record.completions.load(), 1);
    EXPECT_EQ(record.completedOn, secondThread);
    EXPECT_TRUE(record.deleted.load());
    EXPECT_EQ(record.deletedOn, secondThread);
}

// The second player closes while its channel that ended waits for it: the
// close lets go of the channel without its event, on the player's thread,
// and later reaps of the application's find nothing of it.
TEST_F(TwoPlayersShareTheMixer, APlayerThatClosesLetsGoOfItsEndedChannelsWithoutTheirEvents) {
    ClientRecord record;
    std::promise<void> started, reaped, closed, reapedAgain;
    std::thread::id secondThread;
    std::thread second([&] {
        secondThread = std::this_thread::get_id();
        SecondPlayer p(application());
        EXPECT_TRUE(play(p.player(), record));
        started.set_value();
        reaped.get_future().wait();
        EXPECT_FALSE(record.deleted.load());
        p.close();
        EXPECT_TRUE(record.deleted.load());
        closed.set_value();
        reapedAgain.get_future().wait();
    });
    started.get_future().wait();
    clock.advance(500);
    tick(application());
    reaped.set_value();
    closed.get_future().wait();
    clock.advance(500);
    tick(application());
    reapedAgain.set_value();
    second.join();
    EXPECT_EQ(record.completions.load(), 0);
    EXPECT_TRUE(record.deleted.load());
    EXPECT_EQ(record.deletedOn, secondThread);
}

// Both players start short sounds and tick at once, each on its thread,
// and each reaps the other's channels: every "soundComplete" reaches its
// own player once, on that player's thread, and every stop is counted
// there.
TEST_F(TwoPlayersShareTheMixer, PlayersOnTwoThreadsEachHearOnlyTheirOwnCompletions) {
    constexpr int32_t kRounds = 100;
    struct Side {
        std::vector<ClientRecord> records = std::vector<ClientRecord>(kRounds);
        std::thread::id thread;
        int32_t started = 0;
        int32_t soundingAtTheEnd = -1;
    };
    // Plays a sound a round and ticks until every one completed (bounded).
    auto run = [&](CorePlayer* player, Side& side) {
        side.thread = std::this_thread::get_id();
        auto completed = [&] {
            int32_t n = 0;
            for (ClientRecord& r : side.records)
                n += r.completions.load();
            return n;
        };
        for (int32_t round = 0; round < 20000 && completed() < kRounds; ++round) {
            if (side.started < kRounds && play(player, side.records[size_t(side.started)]))
                side.started += 1;
            clock.advance(3);
            tick(player);
            std::this_thread::yield();
        }
        side.soundingAtTheEnd = player->lifecycle().activityCount(1);
    };
    Side first, other;
    std::thread second([&] {
        SecondPlayer p(application());
        run(p.player(), other);
        p.close();
    });
    run(application(), first);
    second.join();
    for (Side* side : {&first, &other}) {
        EXPECT_EQ(side->started, kRounds);
        EXPECT_EQ(side->soundingAtTheEnd, 0);
        for (ClientRecord& r : side->records) {
            EXPECT_EQ(r.completions.load(), 1);
            EXPECT_EQ(r.completedOn, side->thread);
            EXPECT_EQ(r.deletedOn, side->thread);
        }
    }
}

}  // namespace
}  // namespace tuvo
