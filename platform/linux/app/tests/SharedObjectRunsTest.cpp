// Values a movie keeps in local shared objects outlive its process: one
// headless run stores them (its document's field initialisers open three
// objects, as the guide's do), ends on SIGTERM without ever calling flush,
// and the next run, a new process on the same storage, reads every value
// back.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/linux/app/tests/HeadlessMovieLaunch.h"
#include "platform/linux/player/PlayerDriver.h"

namespace tuvo {
namespace {

// Compiles one movie and plays it in three forked children in turn, all on the same temporary data
// directory, comparing the trace lines each child sends back through a pipe. The document writes
// its values when usage.data.runs is unset and reads them otherwise, so one program serves both
// sides. A second pipe carries a single byte that tells the parent the document has traced
// "ready", so SIGTERM arrives only after the constructor has done its work.
const char kUsageProgram[] =
    "package {\n"
    "  import zarvel.display.MovieClip;\n"
    "  import zarvel.net.SharedObject;\n"
    "  import zarvel.utils.ByteArray;\n"
    "  public class Doc extends MovieClip {\n"
    "    private var usage:SharedObject = SharedObject.getLocal('usage');\n"
    "    private var views:SharedObject = SharedObject.getLocal('views');\n"
    "    private var legacy:SharedObject = SharedObject.getLocal('legacy');\n"
    "    public function Doc() {\n"
    "      legacy.objectEncoding = 0;\n"
    "      var u:Object = usage.data;\n"
    "      trace('run ' + u.runs);\n"
    "      if (u.runs) {\n"
    "        trace(u.n, u.s, u.t, u.nul, u.arr.join('|'), u.o.a.b, u.d.time, u.bytes.length, u.bytes[2]);\n"
    "        trace(u.loop.me === u.loop, views.data.pages.home, legacy.data.d.time, legacy.data.arr.length);\n"
    "      } else {\n"
    "        u.n = -1.5; u.s = 'caf\\u00e9'; u.t = true; u.nul = null;\n"
    "        u.arr = [1, 'two', false]; u.o = {a: {b: 'deep'}}; u.d = new Date(86400000);\n"
    "        var b:ByteArray = new ByteArray(); b.writeByte(1); b.writeByte(2); b.writeByte(250); u.bytes = b;\n"
    "        var loop:Object = {}; loop.me = loop; u.loop = loop;\n"
    "        views.data.pages = {home: 3};\n"
    "        legacy.data.d = new Date(1000); legacy.data.arr = [1, 2, 3];\n"
    "      }\n"
    "      u.runs = int(u.runs) + 1;\n"
    "      trace('ready');\n"
    "    }\n"
    "  }\n"
    "}\n";

const char kUsageMovie[] = "movie width=50 height=50 rate=24 version=51 class=Doc\nframe\n";

// Runs the movie in a child process on the storage folder until SIGTERM;
// the trace lines it wrote.
std::vector<std::string> runUntilTerminated(const testing::MovieFile& movie, const std::string& storage) {
    int lines[2];
    int ready[2];
    if (pipe(lines) != 0 || pipe(ready) != 0)
        return {"pipe failed"};
    pid_t child = fork();
    if (child == 0) {
        ::close(lines[0]);
        ::close(ready[0]);
        // Must come before the ready byte is sent: the loop below ends through
        // terminationRequested, whereas an unhandled SIGTERM would kill the child before the
        // driver is destroyed.
        PlayerDriver::installTerminationHandlers();
        // Stays 3 when launching or loading the movie fails; becomes 0 after a signal and 4 when
        // all 600 passes go by without one.
        int status = 3;
        {
            DriverOptions options;
            options.target = movie.moviePath;
            options.dataDirectory = storage;
            PlayerDriver driver(options);
            if (driver.launch() && driver.runUntilMovieReady()) {
                // Frames until the signal (bounded: a minute of virtual
                // time); the parent signals once the document said "ready".
                bool signalled = false;
                for (int i = 0; i < 600 && !PlayerDriver::terminationRequested(); ++i) {
                    std::string out;
                    for (const std::string& l : driver.takeTrace()) {
                        out += l + "\n";
                        if (l == "ready" && !signalled) {
                            signalled = true;
                            (void)!::write(lines[1], out.data(), out.size());
                            // The lines up to "ready" have just been written, so they are dropped
                            // here to keep the write after the loop from sending them twice.
                            out.clear();
                            (void)!::write(ready[1], "r", 1);
                        }
                    }
                    (void)!::write(lines[1], out.data(), out.size());
                    driver.advance(100);
                    // Real time for the parent to answer: 600 passes of a millisecond each,
                    // against 100 virtual ones per pass.
                    usleep(1000);
                }
                status = PlayerDriver::terminationRequested() ? 0 : 4;
            }
        }  // the driver closes the player here: the objects are stored
        ::close(lines[1]);
        // Leaves without running the exit handlers inherited from the test process. It runs no
        // destructors of locals either, which is why the driver lives in an inner block that has
        // already ended.
        _exit(status);
    }
    ::close(lines[1]);
    ::close(ready[1]);
    char c;
    // With the parent's write end closed, this returns 0 if the child exits before "ready"; no
    // signal is sent then, and the exit status tells the reason.
    bool started = ::read(ready[0], &c, 1) == 1;
    if (started)
        kill(child, SIGTERM);
    std::string text;
    char buffer[4096];
    ssize_t n;
    // Reads until the child closes its end, before waiting for it: a child blocked on a full pipe
    // would never exit.
    while ((n = ::read(lines[0], buffer, sizeof buffer)) > 0)
        text.append(buffer, size_t(n));
    ::close(lines[0]);
    ::close(ready[0]);
    int status = 0;
    waitpid(child, &status, 0);
    std::vector<std::string> out;
    size_t at = 0;
    while (at < text.size()) {
        size_t end = text.find('\n', at);
        out.push_back(text.substr(at, end - at));
        at = end + 1;
    }
    // A failed child adds a line of its own, which breaks the exact comparisons of the first two
    // runs and shows the status; -1 means a signal ended it.
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        out.push_back("exit status " + std::to_string(WIFEXITED(status) ? WEXITSTATUS(status) : -1));
    return out;
}

TEST(SharedObjectRuns, ValuesStoredByOneProcessAreReadByTheNext) {
    testing::MovieFile movie(kUsageProgram, kUsageMovie);
    ASSERT_TRUE(movie.compiled->record) << movie.compiled->errors;
    char dir[] = "/tmp/tuvo-so-runs-XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    std::vector<std::string> first = runUntilTerminated(movie, dir);
    EXPECT_EQ(first, (std::vector<std::string>{"run undefined", "ready"}));
    std::vector<std::string> second = runUntilTerminated(movie, dir);
    // The bytes 1, 2, 250 give length 3 and 250 at index 2. The first "true" shows that the object
    // holding itself came back as one object, not as a copy.
    EXPECT_EQ(second, (std::vector<std::string>{"run 1", "-1.5 caf\xc3\xa9 true null 1|two|false deep 86400000 3 250",
                                                "true 3 1000 3", "ready"}));
    // The second run only read the values but still raised runs from 1 to 2, so this run shows
    // that changes to reloaded objects are stored too.
    std::vector<std::string> third = runUntilTerminated(movie, dir);
    ASSERT_FALSE(third.empty());
    EXPECT_EQ(third[0], "run 2");
    std::system(("rm -rf '" + std::string(dir) + "'").c_str());
}

}  // namespace
}  // namespace tuvo
