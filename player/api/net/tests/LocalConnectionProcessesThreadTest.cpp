// LocalConnection between two player processes: this test program runs
// itself twice more, each run a player (the headless shell's driver) with
// a movie of its own, over one mailbox. One listens and answers, the
// other sends until its message is posted and waits for the answer.
#include <gtest/gtest.h>

#include <spawn.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "platform/linux/player/PlayerDriver.h"
#include "player/core/tests/MovieFileSupport.h"
#include "player/net/localconnection/SharedMailbox.h"

extern char** environ;

namespace tuvo {
namespace {

using Lines = std::vector<std::string>;

const char kListener[] =
    "package {\n"
    "  import zarvel.display.Sprite;\n"
    "  import zarvel.events.StatusEvent;\n"
    "  import zarvel.net.LocalConnection;\n"
    "  public class Doc extends Sprite {\n"
    "    private var inbox:LocalConnection = new LocalConnection();\n"
    "    private var outbox:LocalConnection = new LocalConnection();\n"
    "    public function Doc() {\n"
    "      inbox.client = this;\n"
    "      inbox.connect('_lcprocesses');\n"
    "      outbox.addEventListener('status', function(e:StatusEvent):void {\n"
    "        trace('answer', e.level); trace('done');\n"
    "      });\n"
    "      trace('listening');\n"
    "    }\n"
    "    public function hello(text:String, n:Number, list:Array, o:Object):void {\n"
    "      trace('hello', text, n, list.join(','), o.nested.deep);\n"
    "      outbox.send('_lcanswers', 'thanks', text.length);\n"
    "    }\n"
    "  }\n"
    "}\n";

const char kSender[] =
    "package {\n"
    "  import zarvel.display.Sprite;\n"
    "  import zarvel.events.StatusEvent;\n"
    "  import zarvel.net.LocalConnection;\n"
    "  public class Doc extends Sprite {\n"
    "    private var out:LocalConnection = new LocalConnection();\n"
    "    private var back:LocalConnection = new LocalConnection();\n"
    "    private var posted:Boolean = false;\n"
    "    public function Doc() {\n"
    "      back.client = this;\n"
    "      back.connect('_lcanswers');\n"
    "      out.addEventListener('status', function(e:StatusEvent):void {\n"
    "        if (e.level == 'status') { posted = true; trace('posted'); }\n"
    "        else if (!posted) send();\n"
    "      });\n"
    "      send();\n"
    "    }\n"
    "    private function send():void {\n"
    "      out.send('_lcprocesses', 'hello', 'from another process', 42, [1, 2], {nested: {deep: 'yes'}});\n"
    "    }\n"
    "    public function thanks(n:int):void { trace('thanks', n); trace('done'); }\n"
    "  }\n"
    "}\n";

const char kMovie[] = "movie width=20 height=20 rate=60 class=Doc\nframe\n";

// A run as one of the two players (the parent starts it with
// TUVO_LC_ROLE and TUVO_LC_OUT set): plays its movie until it traces
// "done" or the bound of frames, and writes its trace to the file.
TEST(LocalConnectionPlayerRole, Play) {
    const char* role = std::getenv("TUVO_LC_ROLE");
    const char* out = std::getenv("TUVO_LC_OUT");
    if (!role || !out)
        GTEST_SKIP() << "run by LocalConnectionProcessesThread";
    testing::MovieFile movie(std::string(role) == "listener" ? kListener : kSender, kMovie);
    ASSERT_TRUE(movie.compiled->record) << movie.compiled->errors;
    Lines lines;
    {
        DriverOptions options;
        options.target = movie.moviePath;
        PlayerDriver driver(options);
        ASSERT_TRUE(driver.launch()) << driver.error();
        ASSERT_TRUE(driver.runUntilMovieReady());
        // The other process runs on its own time: the frames wait a little
        // for it, 20 s at most.
        for (int i = 0; i < 10000; ++i) {
            driver.nextFrame();
            for (std::string& l : driver.takeTrace())
                lines.push_back(l);
            if (std::find(lines.begin(), lines.end(), "done") != lines.end())
                break;
            usleep(2000);
        }
    }
    std::ofstream file(out);
    for (const std::string& l : lines)
        file << l << "\n";
}

Lines readLines(const std::string& path) {
    Lines lines;
    std::ifstream in(path);
    for (std::string l; std::getline(in, l);)
        lines.push_back(l);
    return lines;
}

pid_t startRole(const std::string& role, const std::string& out) {
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e)
        if (std::string(*e).rfind("TUVO_LC_", 0) != 0)
            env.push_back(*e);
    env.push_back("TUVO_LC_ROLE=" + role);
    env.push_back("TUVO_LC_OUT=" + out);
    std::vector<char*> envp;
    for (std::string& e : env)
        envp.push_back(e.data());
    envp.push_back(nullptr);
    std::string self = "/proc/self/exe";
    std::string filter = "--gtest_filter=LocalConnectionPlayerRole.Play";
    char* argv[] = {self.data(), filter.data(), nullptr};
    pid_t pid = -1;
    if (posix_spawn(&pid, self.c_str(), nullptr, nullptr, argv, envp.data()) != 0)
        return -1;
    return pid;
}

TEST(LocalConnectionProcessesThread, TwoPlayerProcessesCallEachOther) {
    std::string suffix = "lcprocesses" + std::to_string(getpid());
    setenv("TUVO_LOCAL_MAILBOX", suffix.c_str(), 1);
    char pattern[] = "/tmp/tuvo-lc-XXXXXX";
    std::string dir = mkdtemp(pattern);
    pid_t listener = startRole("listener", dir + "/listener.txt");
    pid_t sender = startRole("sender", dir + "/sender.txt");
    ASSERT_GT(listener, 0);
    ASSERT_GT(sender, 0);
    int status = 0;
    waitpid(listener, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    waitpid(sender, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    shm_unlink(SharedMailbox::objectName(false).c_str());
    unsetenv("TUVO_LOCAL_MAILBOX");

    EXPECT_EQ(readLines(dir + "/listener.txt"),
              (Lines{"listening", "hello from another process 42 1,2 yes", "answer status", "done"}));
    Lines sent = readLines(dir + "/sender.txt");
    EXPECT_EQ(std::count(sent.begin(), sent.end(), "posted"), 1);
    EXPECT_EQ(sent.size() >= 2 ? Lines(sent.end() - 2, sent.end()) : sent, (Lines{"thanks 20", "done"}));
    std::system(("rm -rf '" + dir + "'").c_str());
}

}  // namespace
}  // namespace tuvo
