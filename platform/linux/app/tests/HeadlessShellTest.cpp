// The headless shell: its driver on the virtual clock with a stand-in
// content and stage input, the PNG frames it writes (read back with
// libpng), the scripted actions, and that two runs give the same bytes.
#include <gtest/gtest.h>

#include <png.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/linux/app/HeadlessScript.h"
#include "platform/linux/player/PlayerDriver.h"
#include "platform/linux/player/PngFileWriter.h"
#include "platform/linux/port/PlatformClock.h"
#include "platform/linux/port/PlatformRandom.h"
#include "player/api/events/dispatch/FrameBroadcasts.h"
#include "player/core/AppRuntime.h"
#include "player/core/CorePlayer.h"
#include "player/core/FrameContent.h"
#include "player/core/PlayerEntry.h"
#include "player/security/PlayerSecurityState.h"

namespace tuvo {
namespace {

// A stage of 8 x 6 pixels: a dot that moves one pixel per frame on the row
// of the last tap, in a colour from the random stream; every enterFrame
// traces the frame number and the clock.
class DotContent : public FrameContent, public PlayerInput {
public:
    // The player is borrowed, not owned; ShellRun attaches this object to it and detaches it again
    // before the player goes.
    explicit DotContent(CorePlayer* p) : player(p) {}
    // Counting starts at 0 and this runs before the EnterFrame broadcast, so the first traced
    // frame is number 1.
    void advanceTimelines() override { frame += 1; }
    void broadcastFrame(FrameBroadcast kind) override {
        // Other broadcasts are ignored, so a frame leaves exactly one trace line and the tests can
        // compare the trace's size with the frame count.
        if (kind != FrameBroadcast::EnterFrame)
            return;
        std::string line =
            "frame " + std::to_string(frame) + " at " + std::to_string(uint64_t(player->platform().currentTimeMs()));
        player->platform().traceOutput(line.c_str());
    }
    void constructPlacedObjects() override {}
    // Takes three bytes from the random stream at each draw. The colours thus depend on how many
    // draws went before, and an extra or a missing draw in one of two runs shows up as different
    // pictures.
    void drawAllStages() override {
        uint8_t rgb[3];
        fillRandomBytes(rgb, 3);
        picture.fill(8, 6, 0xff000000u);
        // The picture is stored row by row, 8 pixels to a row: on row 3, frame 5 puts the dot at 3
        // * 8 + 5 = 29. The column wraps after 8 frames.
        picture.pixels[size_t(row) * 8 + size_t(frame % 8)] =
            0xff000000u | uint32_t(rgb[0]) << 16 | uint32_t(rgb[1]) << 8 | rgb[2];
    }
    // Hands out a copy of the last picture without drawing again, so a capture uses up no random
    // bytes.
    bool captureStage(PixelFrame& out) override {
        out = picture;
        return picture.width > 0;
    }
    void mouseMove(double x, double y, PointerMove) override { log.push_back(event("move", x, y)); }
    void mouseDown(double x, double y, int32_t) override {
        log.push_back(event("down", x, y));
        // Only remembers the row; the dot appears there at the next draw. For y from 0 up the
        // remainder stays within the six rows, so y = 9 gives row 3.
        row = int32_t(y) % 6;
    }
    void mouseUp(double x, double y, int32_t) override { log.push_back(event("up", x, y)); }
    void touch(int32_t id, double x, double y, TouchPhase phase) override {
        // The phase is logged as its enum number, so a Begin of touch 2 reads "touch2/0".
        log.push_back(event(("touch" + std::to_string(id) + "/" + std::to_string(int(phase))).c_str(), x, y));
    }
    // Reports the key as handled and not prevented; the tests expect a keyPress to follow it.
    bool keyDown(const ZarvelKey& k, bool* prevented) override {
        *prevented = false;
        log.push_back("keyDown " + std::to_string(k.key) + (k.isSpecial ? " special" : "") + (k.shift ? " shift" : ""));
        return true;
    }
    bool keyUp(const ZarvelKey& k) override {
        log.push_back("keyUp " + std::to_string(k.key));
        return true;
    }
    bool keyPress(const ZarvelKey& k) override {
        log.push_back("keyPress " + std::to_string(k.key));
        return true;
    }
    void resize(int32_t w, int32_t h) override { log.push_back("resize " + std::to_string(w) + "," + std::to_string(h)); }
    // Adds " user" when the player counts the current call as a user's action, so the log also
    // records that state. Key and resize entries don't pass through here and never carry the mark.
    // Coordinates are cut to whole numbers.
    std::string event(const char* what, double x, double y) {
        return std::string(what) + " " + std::to_string(int(x)) + "," + std::to_string(int(y)) +
               (player->userInteraction() ? " user" : "");
    }

    CorePlayer* player;
    int32_t frame = 0;
    int32_t row = 0;
    PixelFrame picture;
    std::vector<std::string> log;
};

// An application directory whose descriptor names no movie; the test plays
// its stand-in content at 24 frames per second.
class ShellRun {
public:
    ShellRun() {
        // mkdtemp writes the final name over the X's, so this must be a writable array and not a
        // pointer to a literal.
        char pattern[] = "/tmp/tuvo-shell-app-XXXXXX";
        dir = mkdtemp(pattern);
        std::filesystem::create_directories(dir + "/META-INF/TUVO");
        // The stream is a temporary, closed at the end of the statement, so the descriptor is
        // complete on disk before the driver is launched.
        std::ofstream(dir + "/META-INF/TUVO/application.xml")
            << "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
               "<application xmlns=\"http://ns.korvani.com/tuvo/application/51.1\">\n"
               "  <id>com.example.dots</id>\n  <filename>Dots</filename>\n"
               "  <versionNumber>1.0.0</versionNumber>\n</application>\n";
        DriverOptions o;
        o.target = dir;
        driver = std::make_unique<PlayerDriver>(o);
    }
    ~ShellRun() {
        // The player is null when the launch failed. Otherwise it must let go of content and input
        // before it is torn down.
        if (driver && driver->player())
            driver->player()->setFrameContent(nullptr), driver->player()->setInput(nullptr);
        // Reset by hand because content is declared after driver and would otherwise be destroyed
        // first; this way it outlives the player that used it. The directory goes last.
        driver.reset();
        std::filesystem::remove_all(dir);
    }
    // The player exists only after a successful launch, so the content is made here and not in the
    // constructor. It is installed, with its rate, before the driver waits for the movie to be
    // ready. On false, the driver's error() holds the reason.
    bool start() {
        if (!driver->launch())
            return false;
        CorePlayer* p = driver->player();
        content = std::make_unique<DotContent>(p);
        p->setFrameContent(content.get());
        p->setInput(content.get());
        p->frameSettings().setRate(24);
        p->frameSettings().setPlaying(true);
        return driver->runUntilMovieReady();
    }
    std::string dir;
    std::unique_ptr<PlayerDriver> driver;
    std::unique_ptr<DotContent> content;
};

TEST(HeadlessShell, FramesFallOnTheVirtualClock) {
    ShellRun run;
    ASSERT_TRUE(run.start()) << run.driver->error();
    // At 24 frames per second a frame is due every 41.67 ms, so the 24th falls exactly on 1000 and
    // still counts. The totals also show that start() used up neither frames nor time.
    run.driver->advance(1000);
    EXPECT_EQ(run.driver->framesProcessed(), 24);
    EXPECT_EQ(run.driver->now(), 1000u);
    std::vector<std::string> trace = run.driver->takeTrace();
    ASSERT_EQ(trace.size(), 24u);
    // Due times are rounded up to a whole millisecond without adding up the rounding: 41.67 gives
    // 42 and 83.33 gives 84.
    EXPECT_EQ(trace[0], "frame 1 at 42");
    EXPECT_EQ(trace[1], "frame 2 at 84");
    // Counts frames instead of milliseconds: 24 + 3 = 27.
    run.driver->frames(3);
    EXPECT_EQ(run.driver->framesProcessed(), 27);
    EXPECT_EQ(run.driver->status(), kRunOk);
}

TEST(HeadlessShell, InputGoesToTheStageInTheShellsOrder) {
    ShellRun run;
    ASSERT_TRUE(run.start()) << run.driver->error();
    run.driver->tap(3, 4);
    run.driver->press(5, 1);
    run.driver->move(6, 1);
    run.driver->release(7, 1);
    run.driver->touch(2, 1, 1, TouchPhase::Begin);
    HeadlessAction tab{}, a{};
    std::string error;
    ASSERT_TRUE(parseHeadlessAction("key", "shift+tab", tab, error)) << error;
    ASSERT_TRUE(parseHeadlessAction("key", "a", a, error)) << error;
    runHeadlessAction(*run.driver, tab);
    runHeadlessAction(*run.driver, a);
    run.driver->resize(320, 240);
    run.driver->resize(0, 10);   // refused
    run.driver->resize(320, 240);  // unchanged: no notice
    // A tap becomes move, down and up, a press becomes move and down, and a release is an up at
    // its own point without a move. A key action gives down, press and up; 97 is the character
    // code of "a", while tab is a special key with code 18. Of the three resizes only the first is
    // logged.
    EXPECT_EQ(run.content->log,
              (std::vector<std::string>{"move 3,4 user", "down 3,4 user", "up 3,4 user", "move 5,1 user",
                                        "down 5,1 user", "move 6,1 user", "up 7,1 user", "touch2/0 1,1 user",
                                        "keyDown 18 special shift", "keyPress 18", "keyUp 18",
                                        "keyDown 97", "keyPress 97", "keyUp 97", "resize 320,240"}));
    // The mark for user input lasts only while an input is delivered.
    EXPECT_FALSE(run.driver->player()->userInteraction());
}

// What would leave the player (a URL for the system's browser, an
// fscommand) is kept in the headless log, in order; a URL the system may
// not open is refused before it gets there.
TEST(HeadlessShell, OpenedUrlsAndFsCommandsAreCapturedInTheLog) {
    ShellRun run;
    ASSERT_TRUE(run.start()) << run.driver->error();
    CorePlayer* p = run.driver->player();
    std::vector<bool> answers;
    // Were the entry cut short, answers would hold fewer than four values and the comparison below
    // would fail.
    enterPlayer(p, [&] {
        answers.push_back(p->security().openUrlInSystem("https://example.com/a?b=1", "_blank"));
        answers.push_back(p->platform().sendFsCommand("quit", ""));
        answers.push_back(p->security().openUrlInSystem("file:///etc/passwd", "_blank"));
        answers.push_back(p->platform().sendFsCommand("trapallkeys", "true"));
    });
    EXPECT_EQ(answers, (std::vector<bool>{true, true, false, true}));
    // Four calls leave three lines, as the refused file URL is not logged. The space after "quit"
    // separates it from its empty argument.
    EXPECT_EQ(run.driver->takeTrace(), (std::vector<std::string>{"open-url: https://example.com/a?b=1",
                                                                 "fscommand: quit ", "fscommand: trapallkeys true"}));
}

// Runs the same input and returns the PNG bytes of every frame and the trace.
std::pair<std::vector<std::vector<uint8_t>>, std::vector<std::string>> playDots() {
    ShellRun run;
    std::vector<std::vector<uint8_t>> pngs;
    EXPECT_TRUE(run.start()) << run.driver->error();
    std::vector<HeadlessAction> actions;
    std::string error;
    // The text after # is a comment to the parser, so the script holds four actions.
    EXPECT_TRUE(parseHeadlessScript("frames 2\ntap 1,3  # the dot moves to row 3\nadvance 100\nframes 1\n",
                                    actions, error))
        << error;
    for (const HeadlessAction& a : actions) {
        runHeadlessAction(*run.driver, a);
        // One picture per action, also for the tap, which makes four in all.
        pngs.push_back(encodePng(run.driver->captureStage()));
    }
    return {pngs, run.driver->takeTrace()};
}

TEST(HeadlessShell, TwoRunsGiveTheSameFramesAndTrace) {
    // The process takes a few random bytes once, at its first launch (the
    // keys that guard list lengths): a run in a fresh process starts after
    // them, so does every run after the first here.
    playDots();
    auto first = playDots();
    auto second = playDots();
    // Guards the access to the last picture below, and keeps two equally empty runs from passing
    // as equal.
    ASSERT_EQ(first.first.size(), 4u);
    EXPECT_EQ(first.first, second.first);
    EXPECT_EQ(first.second, second.second);
    // The first picture has its dot on row 0, the last on row 3 after the tap, at index 24 or
    // higher.
    EXPECT_NE(first.first[0], first.first[3]);  // the dot moved
}

// libpng's reading of our bytes.
std::vector<uint32_t> readBack(const std::vector<uint8_t>& bytes, int32_t* w, int32_t* h) {
    png_image image{};
    // libpng refuses the image unless the version is set before the first call.
    image.version = PNG_IMAGE_VERSION;
    std::vector<uint32_t> out;
    // Reads only the header, which supplies the width and height for the buffer. On failure the
    // result is empty and w and h keep the caller's values.
    if (!png_image_begin_read_from_memory(&image, bytes.data(), bytes.size()))
        return out;
    image.format = PNG_FORMAT_BGRA;  // little-endian words 0xAARRGGBB
    out.resize(size_t(image.width) * image.height);
    // A stride of 0 means rows without gaps, matching the layout of PixelFrame. The null
    // background will do because the format keeps alpha.
    if (!png_image_finish_read(&image, nullptr, out.data(), 0, nullptr))
        out.clear();
    *w = int32_t(image.width);
    *h = int32_t(image.height);
    return out;
}

TEST(PngFileWriter, LibpngReadsThePixelsBack) {
    PixelFrame f;
    f.fill(3, 2, 0);
    // Six values for 3 x 2 pixels. Those with alpha 0x80, 0x01 and 0 check that colour comes back
    // unchanged when it is partly or fully transparent, so it must be stored without being
    // multiplied by alpha.
    f.pixels = {0xff0000ffu, 0x8000ff00u, 0x00ff0000u, 0xffffffffu, 0xff123456u, 0x01abcdefu};
    int32_t w = 0, h = 0;
    std::vector<uint32_t> back = readBack(encodePng(f), &w, &h);
    EXPECT_EQ(w, 3);
    EXPECT_EQ(h, 2);
    EXPECT_EQ(back, f.pixels);
    PixelFrame empty;
    // A frame without pixels has no PNG form; the encoder answers with no bytes.
    EXPECT_TRUE(encodePng(empty).empty());
    std::string error;
    EXPECT_FALSE(writePngFile("/nonexistent-dir/x.png", f, &error));
    EXPECT_NE(error.find("/nonexistent-dir/x.png"), std::string::npos);
}

TEST(HeadlessScriptParse, ActionsAndTheirErrors) {
    struct Case {
        const char* word;
        const char* argument;
        bool ok;
    };
    // Several entries sit on either side of a limit: f15 is the last function key accepted, and a
    // width of 0 is refused here just as the driver refuses it.
    const Case cases[] = {
        {"tap", "10,20", true},         {"tap", "10", false},          {"tap", "10,x", false},
        {"touch", "1,5,6,end", true},   {"touch", "1,5,6,up", false},  {"key", "enter", true},
        {"key", "f15", true},           {"key", "f16", false},         {"key", "control+c", true},
        {"key", "ab", false},      {"advance", "250", true},      {"advance", "-1", false},
        {"frames", "3", true},          {"resize", "0,10", false},     {"resize", "320,240", true},
        {"jump", "1", false},
    };
    for (const Case& c : cases) {
        HeadlessAction a{};
        std::string error;
        EXPECT_EQ(parseHeadlessAction(c.word, c.argument, a, error), c.ok) << c.word << " " << c.argument;
        // The error text must be filled exactly when parsing fails. Each case gets a fresh string,
        // so no message carries over.
        EXPECT_EQ(error.empty(), c.ok) << error;
    }
    std::vector<HeadlessAction> actions;
    std::string error;
    EXPECT_FALSE(parseHeadlessScript("frames 1\n\nbogus 2\n", actions, error));
    EXPECT_EQ(error, "line 3: unknown action \"bogus\"");
}

}  // namespace
}  // namespace tuvo
