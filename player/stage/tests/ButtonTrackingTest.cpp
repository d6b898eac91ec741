// Button tracking in legacy content: a DefineButton2 follows the pointer
// through its states (up, over, down, out-down) as its shown child, starts
// the sound its DefineButtonSound gives each transition through the
// player's mixer, and queues its condition actions for the transitions
// that name them; a menu button is entered pressed; an invisible button is
// found by its hit-test state; a button placed again in its place keeps its
// state; the player's pointer drives them with the hand cursor; a script-3
// MovieClip in button mode goes to its labelled frames.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "platform/linux/app/tests/HeadlessMovieLaunch.h"
#include "platform/linux/player/PlayerDriver.h"
#include "player/base/ParsedURL.h"
#include "player/core/tests/MovieFileSupport.h"
#include "player/display/DisplayList.h"
#include "player/display/DisplayNode.h"
#include "player/display/tests/TemporaryMovie.h"
#include "player/legacy/Raz1PlayerState.h"
#include "player/movie/StreamSound.h"
#include "player/movie/tests/MoviePlayerSupport.h"
#include "player/moviemodel/CharacterDef.h"
#include "player/security/PlayerSecurityState.h"
#include "player/security/SecurityContextTable.h"
#include "player/sound/PlayerSoundState.h"
#include "player/sound/SoundMixerCore.h"
#include "player/stage/ButtonTracking.h"
#include "player/stage/StageHost.h"

namespace tuvo {
namespace {

using test::MoviePlayer;

// A short silent 8-bit mono WAV file (moviec takes sounds from files).
std::string writeSilentWav() {
    char path[] = "/tmp/tuvo_button_sound_XXXXXX";
    int fd = mkstemp(path);
    if (fd < 0)
        return "";
    std::FILE* f = fdopen(fd, "wb");
    const uint32_t samples = 441, rate = 11025;
    auto u32 = [&](uint32_t v) {
        for (int i = 0; i < 4; ++i)
            std::fputc(int(v >> (8 * i) & 0xff), f);
    };
    auto u16 = [&](uint32_t v) {
        std::fputc(int(v & 0xff), f);
        std::fputc(int(v >> 8 & 0xff), f);
    };
    std::fputs("RIFF", f);
    u32(36 + samples);
    std::fputs("WAVEfmt ", f);
    u32(16);
    u16(1);
    u16(1);
    u32(rate);
    u32(rate);
    u16(1);
    u16(8);
    std::fputs("data", f);
    u32(samples);
    for (uint32_t i = 0; i < samples; ++i)
        std::fputc(128, f);
    std::fclose(f);
    std::string named = std::string(path) + ".wav";
    std::rename(path, named.c_str());
    return named;
}

// One condition-action record, the last: size 0, the conditions, the
// action bytes.
std::string conditionActionHex(uint16_t conditions, uint8_t action) {
    char text[32];
    std::snprintf(text, sizeof text, "0000%02x%02x%02x00", conditions & 0xff, conditions >> 8, action);
    return text;
}

std::string buttonMovie(const std::string& wav, const std::string& laterFrames = "") {
    return "movie width=200 height=100 version=6\n"
           "shape Up\n  fill f solid #ff0000\n  path fill=f \"M 0 0 H 40 V 40 H 0 Z\"\nend\n"
           "shape Over\n  fill f solid #00ff00\n  path fill=f \"M 0 0 H 40 V 40 H 0 Z\"\nend\n"
           "shape Down\n  fill f solid #0000ff\n  path fill=f \"M 0 0 H 40 V 40 H 0 Z\"\nend\n"
           "sound Roll file=" + wav + "\n"
           "sound Click file=" + wav + "\n"
           "button Plain\n"
           "  state Up up hit depth=1\n  state Over over depth=1\n  state Down down depth=1\n"
           "  sounds over=Roll down=Click\n"
           "  actions hex=\"" + conditionActionHex(1u << kOverDownToOverUp, 0x07) + "\"\n"
           "end\n"
           "button Ghost\n  state Up hit depth=1\nend\n"
           "button Menu menu\n"
           "  state Up up hit depth=1\n  state Over over depth=1\n  state Down down depth=1\n"
           "end\n"
           "frame\n"
           "  place Plain depth=1 x=10 y=10\n"
           "  place Menu depth=2 x=110 y=10\n"
           "  place Ghost depth=3 x=10 y=55\n" +
           laterFrames;
}

struct ButtonStage {
    MoviePlayer p;
    std::string wav = writeSilentWav();
    ~ButtonStage() { std::remove(wav.c_str()); }

    std::string laterFrames;
    void load() {
        prepare();
        p.load(test::compileDescription(buttonMovie(wav, laterFrames)));
    }
    // Legacy content of SWF 6 on a 200 x 100 stage.
    void prepare() {
        p.enter([&] {
            ParsedURL parsed("app:/legacy.swf", nullptr, ParsedURL::Resolve::No);
            ContextLookup lookup;
            lookup.swfVersion = 6;
            lookup.isAs3 = false;
            lookup.requestType = kRequestMovie;
            lookup.movie = p.root();
            p.root()->setSecurityContext(p.player->security().contexts().findOrCreate(parsed, lookup));
            DisplayList* list = p.player->displayList();
            list->stageMatrix = {kFixedOne / 20, 0, 0, kFixedOne / 20, 0, 0, kMatrixFixed};
            list->setStageSize(200, 100);
        });
    }
    DisplayNode* button(int depth) { return p.root()->node->childAtDepth(depth); }
    // The definition name of the state the button shows.
    std::string shown(int depth) {
        DisplayNode* b = button(depth);
        DisplayNode* c = b ? static_cast<DisplayNode*>(b->firstChild) : nullptr;
        if (!c || !c->def)
            return "none";
        static const char* kNames[] = {"Up", "Over", "Down"};
        return c->def->id >= 1 && c->def->id <= 3 ? kNames[c->def->id - 1] : std::to_string(c->def->id);
    }
    void at(int32_t x, int32_t y, bool pressed) {
        p.enter([&] { trackButtonsAtPoint(p.player->displayList(), {x, y}, pressed); });
    }
    // The sounds the mixer was given since the last call, by id.
    std::vector<int> sounds() {
        std::vector<int> out;
        p.enter([&] {
            SoundMixerCore* mixer = mixerOf(p.player);
            std::vector<MixerChannel*> playing;
            mixer->forEachChannel([&](MixerChannel* c) {
                if (!c->stopped)
                    playing.push_back(c);
            });
            for (MixerChannel* c : playing) {
                out.push_back(static_cast<const CharacterDef*>(c->sound->ownerKey)->id);
                c->stop();
            }
        });
        return out;
    }
    size_t queuedReleaseActions() {
        size_t n = 0;
        for (const Raz1QueuedAction& a : p.player->raz1()->queues[kQueueNormal].items())
            n += a.actions && a.actions[0] == 0x07;
        return n;
    }
};

TEST(ButtonTracking, AButtonFollowsThePointerThroughItsStates) {
    ButtonStage s;
    ASSERT_FALSE(s.wav.empty());
    s.load();
    ASSERT_NE(s.button(1), nullptr);
    EXPECT_EQ(s.shown(1), "Up");
    EXPECT_EQ(s.button(1)->buttonState(), kTrackIdle);
    s.sounds();
    // Over: the roll-over sound (slot "over").
    s.at(20, 20, false);
    EXPECT_EQ(s.shown(1), "Over");
    EXPECT_EQ(s.sounds(), std::vector<int>{4});
    // Pressed: down, the click.
    s.at(20, 20, true);
    EXPECT_EQ(s.shown(1), "Down");
    EXPECT_EQ(s.sounds(), std::vector<int>{5});
    EXPECT_EQ(s.queuedReleaseActions(), 0u);
    // Dragged off while pressed: out-down shows the over state, no sound.
    s.at(80, 80, true);
    EXPECT_EQ(s.button(1)->buttonState(), kTrackOutDown);
    EXPECT_EQ(s.shown(1), "Over");
    EXPECT_TRUE(s.sounds().empty());
    // Back over it and released: its release action is queued once.
    s.at(20, 20, true);
    EXPECT_EQ(s.shown(1), "Down");
    s.at(20, 20, false);
    EXPECT_EQ(s.shown(1), "Over");
    EXPECT_EQ(s.queuedReleaseActions(), 1u);
    s.sounds();
    // Away: up again; the slot "out" is empty.
    s.at(80, 80, false);
    EXPECT_EQ(s.shown(1), "Up");
    EXPECT_TRUE(s.sounds().empty());
    // Straight from one button to another in one move.
    s.at(20, 20, false);
    s.at(120, 20, false);
    EXPECT_EQ(s.shown(1), "Up");
    EXPECT_EQ(s.shown(2), "Over");
}

TEST(ButtonTracking, AMenuButtonIsEnteredPressedAndTheTrackerForgetsRemovedButtons) {
    ButtonStage s;
    s.load();
    // Pressed on the empty stage, then onto the buttons: only the menu
    // button takes the press.
    s.at(80, 80, true);
    s.at(20, 20, true);
    EXPECT_EQ(s.shown(1), "Up");
    s.at(80, 80, true);
    s.at(120, 20, true);
    EXPECT_EQ(s.shown(2), "Down");
    // Dragged off a menu button: back to up at once.
    s.at(80, 80, true);
    EXPECT_EQ(s.shown(2), "Up");
    s.p.enter([&] {
        DisplayList* list = s.p.player->displayList();
        EXPECT_EQ(list->mouseTracker.object, nullptr);
        EXPECT_EQ(list->mouseTracker.state, kTrackIdle);
    });
    s.at(20, 20, false);
    s.p.enter([&] {
        // The application runs after SWF 8: the mouse has a tracker of its
        // own, which knows the button by its place too.
        DisplayList* list = s.p.player->displayList();
        EXPECT_EQ(list->mouseTracker.object, s.button(1));
        EXPECT_TRUE(list->mouseTracker.matches(s.button(1)));
        EXPECT_EQ(list->focusTracker.object, nullptr);
        list->forgetNode(s.button(1));
        EXPECT_EQ(list->mouseTracker.object, nullptr);
    });
}

TEST(ButtonTracking, AButtonIsFoundByItsHitStateAlone) {
    ButtonStage s;
    s.load();
    s.at(20, 70, false);
    s.p.enter([&] {
        DisplayList* list = s.p.player->displayList();
        // The button shows nothing: only its hit-test state is under the
        // pointer.
        EXPECT_EQ(s.button(3)->firstChild, nullptr);
        EXPECT_EQ(list->mouseTracker.object, s.button(3));
        EXPECT_EQ(list->mouseTracker.state, kTrackOverUp);
    });
    s.at(80, 70, false);
    s.p.enter([&] { EXPECT_EQ(s.p.player->displayList()->mouseTracker.object, nullptr); });
}

TEST(ButtonTracking, AButtonPlacedAgainInItsPlaceKeepsItsState) {
    ButtonStage s;
    s.laterFrames = "frame\n  remove depth=1\n  place Plain depth=1 x=10 y=10\n";
    s.load();
    s.at(20, 20, false);
    DisplayNode* before = s.button(1);
    EXPECT_EQ(s.shown(1), "Over");
    s.p.advance();
    ASSERT_NE(s.button(1), nullptr);
    EXPECT_NE(s.button(1), before);
    EXPECT_EQ(s.shown(1), "Over");
    // The tracker follows the new button: leaving it shows up.
    s.at(80, 80, false);
    EXPECT_EQ(s.shown(1), "Up");
}

// A legacy clip with on(press) actions is a button: a press on it queues its
// press actions, a release its release actions.
TEST(ButtonTracking, AClipWithButtonActionsIsPressedLikeAButton) {
    // Clip actions: reserved word, mask, two records (press: action 0x04,
    // release: action 0x05), end.
    std::string actions = "0000" "000c0000"
                          "00040000" "02000000" "0400"
                          "00080000" "02000000" "0500"
                          "00000000";
    ButtonStage s;
    s.prepare();
    s.p.load(test::compileDescription("movie width=200 height=100 version=6\n"
                                      "shape Up\n  fill f solid #ff0000\n  path fill=f \"M 0 0 H 40 V 40 H 0 Z\"\nend\n"
                                      "sprite Clip\n  frame\n    place Up depth=1\nend\n"
                                      "frame\n  place Clip depth=1 x=10 y=10 actions=" + actions + "\n"));
    auto queued = [&](uint8_t first) {
        size_t n = 0;
        for (const ActionQueue& q : s.p.player->raz1()->queues)
            for (const Raz1QueuedAction& a : q.items())
                n += a.actions && a.actions[0] == first;
        return n;
    };
    s.at(20, 20, false);
    s.p.enter([&] { EXPECT_EQ(s.p.player->displayList()->mouseTracker.object, s.button(1)); });
    s.at(20, 20, true);
    EXPECT_EQ(queued(0x04), 1u);
    s.at(20, 20, false);
    EXPECT_EQ(queued(0x05), 1u);
}

// The pixel of the button's middle in the stage's picture (red up, green
// over, blue down).
uint32_t buttonPixel(PlayerDriver& driver) { return testing::stagePixel(driver, 30, 30); }

TEST(ButtonTracking, ThePlayersPointerDrivesTheButtonsOfALegacyMovie) {
    std::string wav = writeSilentWav();
    ASSERT_FALSE(wav.empty());
    test::TemporaryMovie movie(test::compileDescription(buttonMovie(wav)));
    std::remove(wav.c_str());
    ASSERT_FALSE(movie.path.empty());
    DriverOptions options;
    options.target = movie.path;
    PlayerDriver driver(options);
    ASSERT_TRUE(driver.launch()) << driver.error();
    EXPECT_TRUE(driver.runUntilMovieReady());
    driver.frames(1);
    EXPECT_EQ(buttonPixel(driver), 0xff0000u);
    int32_t arrow = driver.cursor();
    driver.move(30, 30);
    driver.frames(1);
    EXPECT_EQ(buttonPixel(driver), 0x00ff00u);
    // Over a button the hand shows.
    EXPECT_EQ(driver.cursor(), kCursorButton);
    EXPECT_NE(arrow, kCursorButton);
    driver.press(30, 30);
    driver.frames(1);
    EXPECT_EQ(buttonPixel(driver), 0x0000ffu);
    driver.release(30, 30);
    driver.frames(1);
    EXPECT_EQ(buttonPixel(driver), 0x00ff00u);
    driver.move(90, 90);
    driver.frames(1);
    EXPECT_EQ(buttonPixel(driver), 0xff0000u);
    EXPECT_EQ(driver.cursor(), arrow);
}

// A script-3 MovieClip in button mode goes to its "_over" and "_down"
// frames as the pointer rolls over and presses it, and back to "_up".
TEST(ButtonTracking, AButtonModeClipGoesToItsLabelledFrames) {
    const char program[] =
        "package {\n"
        "  import zarvel.display.*;\n"
        "  public class Main extends MovieClip {\n"
        "    public var clip:MovieClip;\n"
        "    public function Main() {\n"
        "      clip.stop(); clip.buttonMode = true;\n"
        "      addEventListener('enterFrame', function(e:*):void { trace(clip.currentFrame + ' ' + clip.currentLabel); });\n"
        "    }\n"
        "  }\n"
        "}\n";
    testing::MovieFile file(program, std::string("movie width=100 height=100 rate=12 version=10 class=Main\n") +
                                         testing::kLabelledButtonClip + "frame\n  place Clip depth=1 name=clip x=10 y=10\n");
    auto launched = testing::launchHeadlessMovie(file);
    ASSERT_TRUE(launched);
    PlayerDriver& driver = *launched;
    driver.frames(1);
    driver.move(30, 30);
    driver.frames(1);
    driver.press(30, 30);
    driver.frames(1);
    driver.release(30, 30);
    driver.move(90, 90);
    driver.frames(1);
    EXPECT_EQ(driver.takeTrace(), (std::vector<std::string>{"2 _over", "3 _down", "1 _up"}));
}

}  // namespace
}  // namespace tuvo
