// LocalConnection between two players of one process: the application's
// player and a background worker's, each on its own thread, over the one
// mapping of the mailbox the process shares. The worker listens and
// answers; the application sends until its message is posted. The worker
// made from bytes is local content with network access, the application
// is of the application's sandbox: each side allows the other's domain.
#include <gtest/gtest.h>

#include <sys/mman.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "player/core/PlayerEntry.h"
#include "player/core/tests/HostTestSupport.h"
#include "player/net/localconnection/LocalConnectionManager.h"
#include "player/net/localconnection/SharedMailbox.h"
#include "player/worker/tests/WorkerTestSupport.h"

namespace tuvo {
namespace {

using Lines = std::vector<std::string>;

const char kWorkerProgram[] = R"AS(
package {
  import zarvel.display.Sprite;
  import zarvel.events.StatusEvent;
  import zarvel.net.LocalConnection;
  public class WorkerMain extends Sprite {
    private var inbox:LocalConnection = new LocalConnection();
    private var outbox:LocalConnection = new LocalConnection();
    public function WorkerMain() {
      inbox.client = this;
      inbox.allowDomain('localhost');
      inbox.connect('_lcworker');
      outbox.addEventListener('status', function(e:StatusEvent):void { trace('worker: answered ' + e.level); });
      trace('worker: listening');
    }
    public function hello(text:String, list:Array):void {
      trace('worker: hello ' + text + ' ' + list.join(','));
      outbox.send('_lcapplication', 'thanks', list.length);
    }
  }
}
)AS";

const char kWorkerMovie[] = "movie width=10 height=10 rate=24 version=13 class=WorkerMain\nframe\n";

const char kApplicationProgram[] = R"AS(
import zarvel.events.StatusEvent;
import zarvel.net.LocalConnection;
import zarvel.net.URLRequestHeader;
import zarvel.system.*;
var w:Worker = WorkerDomain.current.createWorker(swf);
var out:LocalConnection = new LocalConnection();
var back:LocalConnection = new LocalConnection();
var posted:Boolean = false;
back.client = { thanks: function(n:int):void { trace('main: thanks ' + n); } };
back.allowDomain('localhost');
back.connect('_lcapplication');
function send():void { out.send('_lcworker', 'hello', 'from the application', [1, 2, 3]); }
out.addEventListener('status', function(e:StatusEvent):void {
  if (e.level == 'status') { posted = true; trace('main: posted'); }
  else if (!posted) send();
});
URLRequestHeader.prototype.keepLocal = [w, out, back];
w.start();
send();
)AS";

class LocalConnectionWorkerThread : public testing::LaunchedHost {
protected:
    void SetUp() override {
        setenv("TUVO_LOCAL_MAILBOX", ("lcworker" + std::to_string(getpid())).c_str(), 1);
        LaunchedHost::SetUp();
    }
    void TearDown() override {
        LaunchedHost::TearDown();
        shm_unlink(SharedMailbox::objectName(false).c_str());
        unsetenv("TUVO_LOCAL_MAILBOX");
    }
};

TEST_F(LocalConnectionWorkerThread, TheApplicationAndAWorkerCallEachOther) {
    testing::MovieFile movie(kWorkerProgram, kWorkerMovie);
    ASSERT_TRUE(movie.compiled->record) << movie.compiled->errors;
    Lines lines = run(testing::swfBytesScript(movie) + kApplicationProgram);
    ASSERT_FALSE(programs.back()->errors.size());
    // The application's launch plays no movie: its mailbox service is run
    // here, between the work the worker posts to the main thread. The
    // worker's player runs on its own; 20 s at most.
    CorePlayer* player = host->player();
    auto done = [&] { return testing::hasLine(lines, "main: thanks 3") && testing::hasLine(lines, "worker: answered status"); };
    for (int i = 0; i < 10000 && !done(); ++i) {
        enterPlayer(player, [&] {
            if (LocalConnectionManager* m = LocalConnectionManager::existing(player, false))
                m->tick();
        });
        mainThreadQueue().runPending();
        for (std::string& l : trace())
            lines.push_back(l);
        usleep(2000);
    }
    run("import zarvel.net.URLRequestHeader;\nURLRequestHeader.prototype.keepLocal[0].terminate();\n");
    EXPECT_EQ(testing::linesOf(lines, "main:"), (Lines{"main: posted", "main: thanks 3"}));
    EXPECT_EQ(testing::linesOf(lines, "worker:"),
              (Lines{"worker: listening", "worker: hello from the application 1,2,3", "worker: answered status"}));
}

}  // namespace
}  // namespace tuvo
