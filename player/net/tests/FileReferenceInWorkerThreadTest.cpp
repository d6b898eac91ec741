// FileReference asked from inside a real background worker: its dialogs
// (browse of a FileReference and of a FileReferenceList) answer false and
// start nothing, download and _ensureIsRootPlayer raise
// IllegalOperationError 3731. The application's player, asked the same
// check, passes. Every wait is for what the worker posts, never for time.
#include <gtest/gtest.h>

#include "player/core/tests/HostTestSupport.h"
#include "player/worker/tests/WorkerTestSupport.h"

namespace tuvo {
namespace {

using Lines = std::vector<std::string>;

// The same source runs on both sides: spliced into the worker's class it is a method, in the
// application's script a plain function. attempt turns each call into one line, either the
// returned value or the error id and whether the class matches, so a throw yields "worker: ensure
// 3731 true" and does not stop the calls after it. "main" returns after the first check, before
// any call that could open a dialog.
const char kFileProbe[] = R"AS(
    function probe(who:String):void {
      function attempt(what:String, f:Function):void {
        try { trace(who + ": " + what + " " + f()); }
        catch (e:Error) { trace(who + ": " + what + " " + e.errorID + " " + (e is IllegalOperationError)); }
      }
      var file:FileReference = new FileReference();
      attempt("ensure", function():* { FileReference._ensureIsRootPlayer(); return "passes"; });
      if (who == "main")
        return;
      attempt("browse", function():* { return file.browse(); });
      attempt("list browse", function():* { return new FileReferenceList().browse(); });
      attempt("download", function():* { file.download(new URLRequest("http://127.0.0.1:9/a.txt")); return "started"; });
    }
)AS";

// kFileProbe goes in after the constructor and before the braces that close class and package. The
// constructor sends 'end' only after probe has returned, so that message marks the worker's checks
// as finished.
std::string workerProgram() {
    return std::string("package {\n"
                       "  import zarvel.display.Sprite;\n  import zarvel.net.*;\n  import zarvel.errors.*;\n"
                       "  import zarvel.system.*;\n"
                       "  public class FileWorker extends Sprite {\n"
                       "    public function FileWorker() {\n"
                       "      probe('worker');\n"
                       "      MessageChannel(Worker.current.getSharedProperty('toMain')).send('end');\n"
                       "    }\n") +
           kFileProbe + "  }\n}\n";
}

using FileReferenceInWorkerThread = testing::LaunchedHost;

TEST_F(FileReferenceInWorkerThread, OnlyTheApplicationsPlayerOpensDialogsAndDownloads) {
    testing::MovieFile movie(workerProgram(), "movie width=10 height=10 rate=24 version=40 class=FileWorker\nframe\n");
    ASSERT_TRUE(movie.compiled->record) << movie.compiled->errors;
    // The shared property and the listener are set before start, because the worker's constructor
    // reads 'toMain' and posts to it as soon as it runs.
    Lines first = run(testing::swfBytesScript(movie) + "import zarvel.net.*;\nimport zarvel.errors.*;\n" + kFileProbe +
                      "probe('main');\n"
                      "import zarvel.system.*;\n"
                      "var w:Worker = WorkerDomain.current.createWorker(swf);\n"
                      "var toMain:MessageChannel = w.createMessageChannel(Worker.current);\n"
                      "w.setSharedProperty('toMain', toMain);\n"
                      "toMain.addEventListener('channelMessage', function(e:*):void { trace('main: ' + toMain.receive()); });\n"
                      "w.start();\n");
    Lines lines = testing::pumpUntil([&] { return trace(); },
                                     [](const Lines& l) { return testing::hasLine(l, "main: end"); });
    // The lines run returned go in front, so "main: ensure passes" stands before "main: end".
    lines.insert(lines.begin(), first.begin(), first.end());
    // Each side is compared by its own prefix, so the test does not depend on how worker and
    // application lines interleave.
    EXPECT_EQ(testing::linesOf(lines, "worker:"),
              (Lines{"worker: ensure 3731 true", "worker: browse false", "worker: list browse false",
                     "worker: download 3731 true"}));
    EXPECT_EQ(testing::linesOf(lines, "main:"), (Lines{"main: ensure passes", "main: end"}));
}

}  // namespace
}  // namespace tuvo
