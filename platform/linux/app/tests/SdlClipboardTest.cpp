// The desktop's clipboard through SDL against another X client: text that
// xclip puts on the clipboard reads back, and text we put there is what
// xclip reads, non-ASCII characters included. It needs an X server: the
// tuvo_player_clipboard test runs it under a virtual one (without a
// display it is skipped).
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "platform/linux/app/SdlClipboard.h"
#include "platform/linux/app/SdlLibrary.h"
#include "tools/tests/TempDirectory.h"

namespace tuvo {
namespace {

std::string fileText(const char* path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Whether a process (not our child) still runs: a zombie that nobody reaps
// has ended.
bool running(pid_t pid) {
    std::string stat = fileText(("/proc/" + std::to_string(pid) + "/stat").c_str());
    size_t name = stat.rfind(')');
    return name != std::string::npos && name + 2 < stat.size() && stat[name + 2] != 'Z';
}

TEST(SdlClipboardOnX, RoundTripWithXclip) {
    if (!std::getenv("DISPLAY"))
        GTEST_SKIP() << "no X display (tuvo_player_clipboard runs this under Xvfb)";
    std::string why;
    const SdlLibrary* sdl = loadSdlLibrary(&why);
    ASSERT_TRUE(sdl) << why;
    setenv("SDL_VIDEODRIVER", "x11", 1);
    ASSERT_EQ(sdl->Init(SDL_INIT_VIDEO), 0) << sdl->GetError();
    // As in the desktop shell, a window receives the selection's answers.
    SDL_Window* window = sdl->CreateWindow("clipboard", 0, 0, 16, 16, SDL_WINDOW_HIDDEN);
    ASSERT_TRUE(window) << sdl->GetError();
    SdlClipboard clipboard(sdl);

    // A folder of this run's own: another run's files never meet these.
    test::TempDirectory folder("tuvo-sdl-clipboard");
    ASSERT_FALSE(folder.path.empty());
    // xclip serves the text in the foreground of a process we started (and
    // know the id of) until another owner comes; then it ends. Left to
    // itself, xclip forks a server that takes the selection in its own time:
    // on a loaded machine that could come after we had taken it, and the
    // reading xclip got xclip's text back instead of ours.
    std::string textPath = folder.file("in.txt"), pidPath = folder.file("xclip.pid");
    std::ofstream(textPath, std::ios::binary) << "from xclip \xC3\xA9 \xE2\x82\xAC";
    std::string serve = "xclip -selection clipboard -i -quiet '" + textPath + "' > /dev/null 2>&1 & echo $! > '" +
                        pidPath + "'";
    ASSERT_EQ(std::system(serve.c_str()), 0);
    pid_t server = pid_t(std::atol(fileText(pidPath.c_str()).c_str()));
    ASSERT_GT(server, 0);
    // Each wait is bounded by a minute of time: a loaded machine can take
    // seconds to schedule xclip.
    using Clock = std::chrono::steady_clock;
    Clock::time_point deadline = Clock::now() + std::chrono::seconds(60);
    SDL_Event pumped;
    while (Clock::now() < deadline && !clipboard.hasText()) {
        while (sdl->PollEvent(&pumped)) {
        }
        usleep(10000);
    }
    EXPECT_TRUE(clipboard.hasText());
    EXPECT_EQ(clipboard.text(), u"from xclip \u00e9 \u20ac");

    // Our text: xclip asks for it while we answer the selection requests
    // in SDL's event pump.
    clipboard.setText(u"from tuvo \u00fc \U0001F600");
    // Taking the selection ends xclip's server: once it is gone nobody but
    // us owns the clipboard.
    deadline = Clock::now() + std::chrono::seconds(60);
    while (Clock::now() < deadline && running(server)) {
        while (sdl->PollEvent(&pumped)) {
        }
        usleep(10000);
    }
    ASSERT_FALSE(running(server)) << "xclip kept the clipboard";
    std::string outPath = folder.file("out.txt"), donePath = folder.file("done");
    const char* out = outPath.c_str();
    const char* done = donePath.c_str();
    std::string command =
        std::string("(xclip -selection clipboard -o > '") + out + "'; touch '" + done + "') > /dev/null 2>&1 &";
    ASSERT_EQ(std::system(command.c_str()), 0);
    struct stat st;
    SDL_Event event;
    deadline = Clock::now() + std::chrono::seconds(60);
    while (Clock::now() < deadline && stat(done, &st) != 0) {
        while (sdl->PollEvent(&event)) {
        }
        sdl->Delay(10);
    }
    ASSERT_EQ(stat(done, &st), 0) << "xclip never read the clipboard";
    EXPECT_EQ(fileText(out), "from tuvo \xC3\xBC \xF0\x9F\x98\x80");
    sdl->DestroyWindow(window);
    sdl->Quit();
}

}  // namespace
}  // namespace tuvo
