// LocalConnection between player processes: this test program runs itself
// again, each run a player (the headless shell's driver) with a movie of
// its own, over one mailbox. One listens and answers, the other sends until
// its message is posted and waits for the answer. The mailbox survives
// what other processes do to it: a process of the user that writes random
// bytes over it (the players play on, and the next ones meet), and players
// killed while they listen (their names are free again).
#include <gtest/gtest.h>

#include <signal.h>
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
#include "player/api/net/tests/TraceFileLines.h"
#include "player/core/tests/MovieFileSupport.h"
#include "player/net/localconnection/SharedMailbox.h"

extern char** environ;

namespace tuvo {
namespace {

using Lines = std::vector<std::string>;

// The sources name the listener "_NAME"; NAME is the run's (TUVO_LC_NAME).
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
    "      inbox.connect('_NAME');\n"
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
    "      out.send('_NAME', 'hello', 'from another process', 42, [1, 2], {nested: {deep: 'yes'}});\n"
    "    }\n"
    "    public function thanks(n:int):void { trace('thanks', n); trace('done'); }\n"
    "  }\n"
    "}\n";

// Listens under "_NAME" and sends to itself every tenth frame while another
// process writes garbage over the mailbox; after the frames it says so.
const char kNoisy[] =
    "package {\n"
    "  import zarvel.display.Sprite;\n"
    "  import zarvel.events.Event;\n"
    "  import zarvel.net.LocalConnection;\n"
    "  public class Doc extends Sprite {\n"
    "    private var inbox:LocalConnection = new LocalConnection();\n"
    "    private var out:LocalConnection = new LocalConnection();\n"
    "    private var frames:int = 0;\n"
    "    public function Doc() {\n"
    "      inbox.client = this;\n"
    "      inbox.connect('_NAME');\n"
    "      // A message the garbage reached may name no method of the client.\n"
    "      inbox.addEventListener('asyncError', function(e:*):void {});\n"
    "      out.addEventListener('status', function(e:*):void {});\n"
    "      trace('listening');\n"
    "      addEventListener(Event.ENTER_FRAME, function(e:Event):void {\n"
    "        if (++frames % 10 == 0) out.send('_NAME', 'ping');\n"
    "        if (frames == 1500) { trace('survived'); trace('done'); }\n"
    "      });\n"
    "    }\n"
    "    public function ping():void {}\n"
    "  }\n"
    "}\n";

const char kMovie[] = "movie width=20 height=20 rate=60 class=Doc\nframe\n";

// The source with the run's name in place of NAME.
std::string named(std::string source, const std::string& name) {
    for (size_t at; (at = source.find("NAME")) != std::string::npos;)
        source.replace(at, 4, name);
    return source;
}

// A run as one of the two players (the parent starts it with
// TUVO_LC_ROLE and TUVO_LC_OUT set): plays its movie until it traces
// "done" or the bound of frames, and writes its trace to the file.
TEST(LocalConnectionPlayerRole, Play) {
    const char* role = std::getenv("TUVO_LC_ROLE");
    const char* out = std::getenv("TUVO_LC_OUT");
    const char* name = std::getenv("TUVO_LC_NAME");
    if (!role || !out || !name)
        GTEST_SKIP() << "run by LocalConnectionProcessesThread";
    std::string kind = role;
    // A holder listens as the listener does and plays until it is killed.
    const char* source = kind == "sender" ? kSender : kind == "noisy" ? kNoisy : kListener;
    testing::MovieFile movie(named(source, name), kMovie);
    ASSERT_TRUE(movie.compiled->record) << movie.compiled->errors;
    // Each line goes to the file as it comes, for a parent that waits for it.
    std::ofstream file(out);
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
            for (std::string& l : driver.takeTrace()) {
                file << l << std::endl;
                lines.push_back(l);
            }
            if (std::find(lines.begin(), lines.end(), "done") != lines.end())
                break;
            usleep(2000);
        }
    }
}

pid_t startRole(const std::string& role, const std::string& out, const std::string& name = "lcprocesses") {
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e)
        if (std::string(*e).rfind("TUVO_LC_", 0) != 0)
            env.push_back(*e);
    env.push_back("TUVO_LC_ROLE=" + role);
    env.push_back("TUVO_LC_OUT=" + out);
    env.push_back("TUVO_LC_NAME=" + name);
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

bool exitedCleanly(pid_t pid) {
    int status = 0;
    return waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// A mailbox of the test's own (removed at the end) and a folder for the
// players' traces.
class MailboxProcesses : public ::testing::Test {
protected:
    void SetUp() override {
        std::string suffix = "lcprocesses" + std::to_string(getpid());
        setenv("TUVO_LOCAL_MAILBOX", suffix.c_str(), 1);
        char pattern[] = "/tmp/tuvo-lc-XXXXXX";
        dir = mkdtemp(pattern);
    }
    void TearDown() override {
        shm_unlink(SharedMailbox::objectName(false).c_str());
        unsetenv("TUVO_LOCAL_MAILBOX");
        std::system(("rm -rf '" + dir + "'").c_str());
    }
    // A listener and a sender meet under the name, and the answer comes
    // back.
    void expectTheyCallEachOther(const std::string& name) {
        pid_t listener = startRole("listener", dir + "/listener-" + name + ".txt", name);
        pid_t sender = startRole("sender", dir + "/sender-" + name + ".txt", name);
        ASSERT_GT(listener, 0);
        ASSERT_GT(sender, 0);
        EXPECT_TRUE(exitedCleanly(listener));
        EXPECT_TRUE(exitedCleanly(sender));
        EXPECT_EQ(testing::traceFileLines(dir + "/listener-" + name + ".txt"),
                  (Lines{"listening", "hello from another process 42 1,2 yes", "answer status", "done"}));
        Lines sent = testing::traceFileLines(dir + "/sender-" + name + ".txt");
        EXPECT_EQ(std::count(sent.begin(), sent.end(), "posted"), 1);
        EXPECT_EQ(sent.size() >= 2 ? Lines(sent.end() - 2, sent.end()) : sent, (Lines{"thanks 20", "done"}));
    }
    std::string dir;
};

TEST_F(MailboxProcesses, TwoPlayerProcessesCallEachOther) { expectTheyCallEachOther("lcprocesses"); }

// Another process of the user fills the mailbox with random bytes before
// the players come and keeps writing them over its header and block while
// one plays: that player plays on to its end (nothing it reads from the
// mailbox can stop it), and once the writer has gone two more meet in the
// mailbox, which was set up anew.
TEST_F(MailboxProcesses, RandomBytesFromAnotherProcessAreSurvived) {
    std::string object = "/dev/shm" + SharedMailbox::objectName(false);
    std::string script = "import os, random, sys, time\n"
                         "fd = os.open(sys.argv[1], os.O_RDWR | os.O_CREAT, 0o600)\n"
                         "size = 128 + 64528\n"
                         "os.ftruncate(fd, size)\n"
                         "os.pwrite(fd, os.urandom(size), 0)\n"
                         "open(sys.argv[2], 'w').close()\n"
                         "end = time.time() + float(sys.argv[3])\n"
                         "n = 0\n"
                         "while time.time() < end:\n"
                         "    n += 1\n"
                         "    if n % 50 == 0:\n"
                         "        os.pwrite(fd, os.urandom(size), 0)\n"
                         "    else:\n"
                         "        at = random.choice([0, 8, 16, 40976, random.randrange(size)])\n"
                         "        os.pwrite(fd, os.urandom(random.randrange(1, 4096)), at)\n"
                         "    time.sleep(0.0005)\n";
    std::ofstream(dir + "/garbage.py") << script;
    std::string ready = dir + "/filled";
    pid_t writer = -1;
    std::string python = "/usr/bin/python3", program = dir + "/garbage.py", seconds = "2";
    char* argv[] = {python.data(), program.data(), object.data(), ready.data(), seconds.data(), nullptr};
    ASSERT_EQ(posix_spawn(&writer, python.c_str(), nullptr, nullptr, argv, environ), 0);
    for (int i = 0; i < 2000 && access(ready.c_str(), F_OK) != 0; ++i)
        usleep(1000);
    pid_t noisy = startRole("noisy", dir + "/noisy.txt", "lcnoise");
    ASSERT_GT(noisy, 0);
    EXPECT_TRUE(exitedCleanly(noisy));
    EXPECT_TRUE(exitedCleanly(writer));
    // What a message the garbage changed on its way calls may be traced
    // between them.
    Lines played = testing::traceFileLines(dir + "/noisy.txt");
    ASSERT_GE(played.size(), 3u) << ::testing::PrintToString(played);
    EXPECT_EQ(played.front(), "listening");
    EXPECT_EQ(Lines(played.end() - 2, played.end()), (Lines{"survived", "done"})) << ::testing::PrintToString(played);
    expectTheyCallEachOther("lcafternoise");
}

// Players killed while they listen under a name leave their entries
// behind; the next player that asks for the name gets it (the entries of
// processes that have gone are dropped), and its callers reach it.
TEST_F(MailboxProcesses, TheNamesOfKilledPlayersAreFreeAgain) {
    for (int round = 0; round < 6; ++round) {
        std::string out = dir + "/holder" + std::to_string(round) + ".txt";
        pid_t holder = startRole("holder", out, "lckilled");
        ASSERT_GT(holder, 0);
        Lines seen;
        for (int i = 0; i < 20000 && (seen = testing::traceFileLines(out)).empty(); ++i)
            usleep(1000);
        EXPECT_EQ(seen, Lines{"listening"}) << "round " << round;
        kill(holder, SIGKILL);
        int status = 0;
        waitpid(holder, &status, 0);
        EXPECT_TRUE(WIFSIGNALED(status));
    }
    expectTheyCallEachOther("lckilled");
}

}  // namespace
}  // namespace tuvo
