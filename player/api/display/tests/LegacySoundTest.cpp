// The legacy Sound object on a legacy movie: pan, volume and transform of
// all sounds (the player's global transform) and of one clip (its stream
// sound record), an exported sound attached and started, its duration and
// its ID3 version 1 tag, read from an MP3 that lame wrote with the tag
// (the movie keeps the file's bytes as they stand).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "player/base/CStringHelpers.h"
#include "player/legacy/Raz1Extension.h"
#include "player/legacy/Raz1NativeTable.h"
#include "player/legacy/Raz1Object.h"
#include "player/legacy/Raz1PlayerState.h"
#include "player/legacy/TargetScope.h"
#include "player/legacy/WideString.h"
#include "player/movie/StreamSound.h"
#include "player/movie/tests/MoviePlayerSupport.h"
#include "player/net/url/URLLoaderCore.h"
#include "player/security/PlayerSecurityState.h"
#include "player/security/SecurityContextTable.h"
#include "player/sound/PlayerSoundState.h"
#include "player/sound/tests/SoundTestSupport.h"

namespace tuvo {
namespace {

using test::MoviePlayer;

class LegacySound : public ::testing::Test {
protected:
    void SetUp() override {
        std::string wav = dir.file("tone.wav"), slowWav = dir.file("slow.wav"), mp3 = dir.file("tone.mp3");
        ASSERT_TRUE(test::ffmpeg("-f lavfi -i \"sine=f=440:d=1:r=44100\" -c:a pcm_s16le -bitexact '" + wav + "'"));
        ASSERT_TRUE(test::ffmpeg("-f lavfi -i \"sine=f=440:d=1:r=11025\" -c:a pcm_s16le -bitexact '" + slowWav + "'"));
        ASSERT_TRUE(runCommand("lame --quiet -b 128 --id3v1-only --tt 'A Tone' --ta Maker --tl Disc --ty 1999 "
                               "--tc 'a comment' --tn 7 --tg 12 '" + wav + "' '" + mp3 + "'"));
        p.useLegacyContext(6);
        p.load(test::compileDescription("movie width=100 height=100 version=6\n"
                                        // As coded data: the file as it stands, its
                                        // trailing tag kept.
                                        "sound S file=" + mp3 + " format=mp3 rate=44100 samples=44100\n"
                                        "sound W file=" + wav + "\nsound V file=" + slowWav + "\n"
                                        "export S \"tone\"\nexport W \"second\"\nexport V \"slow\"\n"
                                        "sprite clip\n  frame\nend\nplace clip depth=1 name=c\n"));
    }
    template <class Work>
    void inMovie(Work&& work) {
        p.enter([&] {
            player = p.player;
            TargetScope running(player, p.root(), 6);
            work();
        });
    }
    Raz1Value call(Raz1Value self, uint32_t method, std::vector<Raz1Value> argv = {}) {
        Raz1Value f;
        player->raz1()->makeNativeFunction(500, method, Raz1PlayerState::NativeFunctionKind::Plain, &f);
        return player->raz1()->callMethod(f.object(), self, int32_t(argv.size()), argv.data());
    }
    Raz1Value sound(std::vector<Raz1Value> argv = {}) {
        Raz1Value f;
        player->raz1()->makeNativeFunction(500, 17, Raz1PlayerState::NativeFunctionKind::Plain, &f);
        return player->raz1()->callMethod(f.object(), Raz1Value::fromObject(player->raz1()->newObject()),
                                          int32_t(argv.size()), argv.data(), Raz1PlayerState::CallKind::Construct);
    }
    Raz1Value n(double x) { return player->raz1()->newNumber(x); }
    Raz1Value s(const char* t) { return player->raz1()->newString(t); }
    double member(Raz1Value o, const char* name) {
        Raz1Value v;
        player->raz1()->getMemberByName(o.object(), name, &v, 0, nullptr);
        return v.numberValue();
    }
    std::string text(Raz1Value o, const char* name) {
        Raz1Value v;
        if (!player->raz1()->getMemberByName(o.object(), name, &v, 0, nullptr) || !v.string())
            return "<none>";
        OwnedCString utf8(v.string()->toUtf8Copy());
        return utf8.get();
    }
    std::vector<double> transformOf(Raz1Value sound) {
        Raz1Value t = call(sound, 1);
        return {member(t, "ll"), member(t, "lr"), member(t, "rr"), member(t, "rl")};
    }

    test::TempDirectory dir;
    MoviePlayer p;
    CorePlayer* player = nullptr;
};

TEST_F(LegacySound, PanAndVolumeOfAllSounds) {
    inMovie([&] {
        Raz1Value all = sound();
        ASSERT_EQ(all.object()->kind(), kRaz1KindSound);
        EXPECT_EQ(call(all, 0).numberValue(), 0);
        EXPECT_EQ(call(all, 2).numberValue(), 100);
        EXPECT_EQ(transformOf(all), (std::vector<double>{100, 0, 100, 0}));
        call(all, 3, {n(-30)});
        EXPECT_EQ(transformOf(all), (std::vector<double>{100, 0, 70, 0}));
        EXPECT_EQ(call(all, 0).numberValue(), -30);
        call(all, 3, {n(40)});
        EXPECT_EQ(transformOf(all), (std::vector<double>{60, 0, 100, 0}));
        EXPECT_EQ(call(all, 0).numberValue(), 40);
        // The global transform is the mixer's.
        EXPECT_EQ(soundStateOf(player).globalTransform.leftToLeft, 60);
        call(all, 5);  // no argument: silence
        EXPECT_EQ(soundStateOf(player).globalTransform.volume, 0);
        // Members given by a transform object; absent ones stay.
        Raz1Object* t = player->raz1()->newObject();
        t->setMemberNumber("lr", 30);
        t->setMemberNumber("rl", 20);
        call(all, 4, {Raz1Value::fromObject(t)});
        EXPECT_EQ(transformOf(all), (std::vector<double>{60, 30, 100, 20}));
        EXPECT_EQ(soundStateOf(player).globalTransform.rightToLeft, 30);
        EXPECT_EQ(soundStateOf(player).globalTransform.leftToRight, 20);
    });
}

TEST_F(LegacySound, AClipsSoundIsItsStreamRecord) {
    inMovie([&] {
        Raz1Value mine = sound({s("c")});
        call(mine, 5, {n(25)});
        auto* clip = static_cast<Timeline*>(p.root()->node->childNamed("c")->timeline);
        EXPECT_EQ(streamSoundState(*clip)->transform[0], 25);
        EXPECT_EQ(soundStateOf(player).globalTransform.volume, 100);
        EXPECT_EQ(call(mine, 2).numberValue(), 25);
        // A path that names nothing does nothing.
        Raz1Value lost = sound({s("nowhere")});
        EXPECT_TRUE(call(lost, 2).isUndefined());
        // Methods of another kind's object do nothing.
        EXPECT_TRUE(call(Raz1Value::fromObject(player->raz1()->newObject()), 2).isUndefined());
    });
}

TEST_F(LegacySound, AnAttachedSoundsDurationAndTag) {
    inMovie([&] {
        Raz1Value tone = sound();
        EXPECT_TRUE(call(tone, 9).isUndefined()) << "nothing attached";
        call(tone, 7, {s("missing")});
        EXPECT_TRUE(call(tone, 9).isUndefined());
        call(tone, 7, {s("tone")});
        // A second of sound, at 44.1 and at 11.025 kHz.
        for (const char* name : {"second", "slow"}) {
            Raz1Value one = sound();
            call(one, 7, {s(name)});
            EXPECT_EQ(call(one, 9).numberValue(), 1000) << name;
        }
        Raz1Value tag = call(tone, 32);
        ASSERT_TRUE(tag.isObject());
        EXPECT_EQ(text(tag, "songname"), "A Tone");
        EXPECT_EQ(text(tag, "artist"), "Maker");
        EXPECT_EQ(text(tag, "album"), "Disc");
        EXPECT_EQ(text(tag, "year"), "1999");
        EXPECT_EQ(text(tag, "comment"), "a comment");
        EXPECT_EQ(text(tag, "track"), "7");
        EXPECT_EQ(text(tag, "genre"), "12");
        // The policy-file switch.
        EXPECT_FALSE(call(tone, 18).booleanValue());
        call(tone, 19, {Raz1Value::fromBool(true)});
        EXPECT_TRUE(call(tone, 18).booleanValue());
        // No loaded sound: no byte counts.
        EXPECT_TRUE(call(tone, 14).isUndefined());
        EXPECT_TRUE(call(tone, 15).isUndefined());
    });
}

// Content of another site may read what a Sound controls but not change
// it: the volume, pan and transform of all sounds and of the movie's clip
// stay as they were, the reads still answer; the movie's own content
// changes them.
TEST_F(LegacySound, ContentThatMayNotReachTheMovieOnlyReads) {
    inMovie([&] {
        Raz1Value all = sound(), mine = sound({s("c")});
        SecurityContext* remote = player->security().contexts().contextForUrl(
            ParsedURL("http://remote.example.org/movie.swf", nullptr, ParsedURL::Resolve::No), 8);
        ASSERT_NE(remote, nullptr);
        {
            SecurityContextScope other(player, remote);
            for (Raz1Value which : {all, mine}) {
                call(which, 5, {n(10)});
                call(which, 3, {n(50)});
                Raz1Object* t = player->raz1()->newObject();
                t->setMemberNumber("lr", 30);
                call(which, 4, {Raz1Value::fromObject(t)});
                EXPECT_EQ(call(which, 2).numberValue(), 100);
                EXPECT_EQ(call(which, 0).numberValue(), 0);
                EXPECT_EQ(transformOf(which), (std::vector<double>{100, 0, 100, 0}));
            }
        }
        SecurityContextScope own(player, p.root()->securityContext());
        call(all, 5, {n(10)});
        call(mine, 3, {n(50)});
        EXPECT_EQ(call(all, 2).numberValue(), 10);
        EXPECT_EQ(call(mine, 0).numberValue(), 50);
    });
}

// Without a network (the movie player has no platform stream) the load
// fails when the loader queue starts it, and the Sound hears it.
TEST_F(LegacySound, AFailedLoadIsToldThroughOnLoad) {
    inMovie([&] {
        Raz1Value tone = sound();
        Raz1Object* log = player->raz1()->newArray();
        // onLoad is a native function here: Array push records its argument.
        Raz1Value push;
        player->raz1()->makeNativeFunction(252, 1, Raz1PlayerState::NativeFunctionKind::Plain, &push);
        tone.object()->setMemberByName("onLoad", push, 0);
        tone.object()->setMemberByName("log", Raz1Value::fromObject(log), 0);
        call(tone, 13, {s("http://example.invalid/a.mp3")});
        EXPECT_EQ(log->getLength(), 0);
        announceStartedRequests(player, StartedRequests::Announce);
        // The push ran on the Sound itself (its "this").
        Raz1Value first;
        ASSERT_TRUE(tone.object()->getElement(0, &first));
        EXPECT_TRUE(first.isBoolean());
        EXPECT_FALSE(first.booleanValue());
    });
}

}  // namespace
}  // namespace tuvo
