// Background workers end to end: a compiled script in the application
// starts a worker from a movie's bytes; the worker's own player runs the
// movie's document class on the worker's thread; the two talk over message
// channels both ways, share a ByteArray under a Mutex, and the worker's
// states reach the application as "workerState" events, in order. Every
// wait is for what the other side posts, never for time.
#include <gtest/gtest.h>

#include <algorithm>

#include "player/core/tests/HostTestSupport.h"
#include "player/core/PlayerVMCore.h"
#include "player/security/SecurityContext.h"
#include "player/worker/WorkerInstance.h"
#include "player/worker/tests/WorkerTestSupport.h"
#include "vm/builtins/workers/WorkerRegistry.h"

namespace tuvo {
namespace {

using Lines = std::vector<std::string>;

const char kWorkerProgram[] = R"AS(
package {
  import zarvel.concurrent.Mutex;
  import zarvel.display.Sprite;
  import zarvel.events.Event;
  import zarvel.system.MessageChannel;
  import zarvel.system.Worker;
  import zarvel.ui.Mouse;
  import zarvel.utils.ByteArray;
  public class WorkerMain extends Sprite {
    private var toWorker:MessageChannel;
    private var toMain:MessageChannel;
    public function WorkerMain() {
      var me:Worker = Worker.current;
      trace("worker: primordial " + me.isPrimordial + ", " + me.state + ", " + (Worker.current === me));
      // A worker shows no pointer: its cursor stays the player's choice.
      Mouse.cursor = "button";
      trace("worker: cursor " + Mouse.supportsCursor + " " + Mouse.cursor);
      toWorker = me.getSharedProperty("toWorker");
      toMain = me.getSharedProperty("toMain");
      trace("worker: channels " + toWorker.state + " " + toMain + " " + me.getSharedProperty("count"));
      toWorker.addEventListener(Event.CHANNEL_MESSAGE, onMessage);
    }
    private function onMessage(e:Event):void {
      while (toWorker.messageAvailable) {
        var v:* = toWorker.receive();
        if (v is ByteArray) {
          var shared:ByteArray = v;
          var lock:Mutex = Worker.current.getSharedProperty("lock");
          lock.lock();
          shared.position = 0;
          var n:int = shared.readInt();
          shared.position = 0;
          shared.writeInt(n + 1);
          shared.length = 8;
          lock.unlock();
          trace("worker: shared " + shared.shareable + " " + n);
          toMain.send(shared);
        } else {
          trace("worker: got " + v);
          toMain.send(typeof v == "object" ? v.list.length + v.text : "echo " + v);
        }
      }
    }
  }
}
)AS";

const char kWorkerMovie[] = "movie width=10 height=10 rate=24 version=13 class=WorkerMain\nframe\n";

const char kApplicationProgram[] = R"AS(
import zarvel.concurrent.Mutex;
import zarvel.events.Event;
import zarvel.system.*;
var w:Worker = WorkerDomain.current.createWorker(swf);
trace("main: " + w.state + " " + Worker.current.isPrimordial + " " + w.isPrimordial + " " + Worker.isSupported);
trace("main: cursor " + zarvel.ui.Mouse.supportsCursor);
var toWorker:MessageChannel = Worker.current.createMessageChannel(w);
var toMain:MessageChannel = w.createMessageChannel(Worker.current);
w.setSharedProperty("toWorker", toWorker);
w.setSharedProperty("toMain", toMain);
w.setSharedProperty("count", 3);
var lock:Mutex = new Mutex();
w.setSharedProperty("lock", lock);
var shared:ByteArray = new ByteArray();
shared.shareable = true;
shared.writeInt(41);
w.addEventListener(Event.WORKER_STATE, function(e:Event):void {
  trace("main: state " + w.state + " " + WorkerDomain.current.listWorkers().length);
  if (w.state == WorkerState.TERMINATED) trace("main: end");
});
toMain.addEventListener(Event.CHANNEL_MESSAGE, function(e:Event):void {
  while (toMain.messageAvailable) {
    var v:* = toMain.receive();
    if (v is ByteArray) {
      lock.lock();
      v.position = 0;
      trace("main: shared " + v.readInt() + " " + v.length + " " + (v === shared) + " " + shared.length);
      lock.unlock();
      trace("main: terminate " + w.terminate());
    } else {
      trace("main: got " + v);
      if (v == "echo hello") toWorker.send({list: [1, 2, 3], text: "x"});
      else toWorker.send(shared);
    }
  }
});
w.start();
trace("main: started " + w.state);
toWorker.send("hello");
)AS";

using WorkerThread = testing::LaunchedHost;

TEST_F(WorkerThread, AScriptStartsAWorkerFromMovieBytesAndTheyTalkBothWays) {
    testing::MovieFile movie(kWorkerProgram, kWorkerMovie);
    ASSERT_TRUE(movie.compiled->record) << movie.compiled->errors;
    Lines first = run(testing::swfBytesScript(movie) + kApplicationProgram);
    Lines lines = testing::pumpUntil([&] { return trace(); },
                                     [](const Lines& l) { return testing::hasLine(l, "main: end"); });
    lines.insert(lines.begin(), first.begin(), first.end());
    EXPECT_EQ(testing::linesOf(lines, "main:"),
              (Lines{"main: new true false true", "main: cursor true", "main: started new", "main: state running 2", "main: got echo hello",
                     "main: got 3x", "main: shared 42 8 true 8", "main: terminate true", "main: state terminated 1",
                     "main: end"}));
    EXPECT_EQ(testing::linesOf(lines, "worker:"),
              (Lines{"worker: primordial false, running, true", "worker: cursor false auto",
                     "worker: channels open [object MessageChannel] 3", "worker: got hello",
                     "worker: got [object Object]", "worker: shared true 41"}));
}

// The misuse errors of the classes, each caught and traced by its id.
TEST_F(WorkerThread, MisuseRaisesTheDocumentedErrors) {
    EXPECT_EQ(run(R"AS(
import zarvel.display.Loader;
import zarvel.system.*;
import zarvel.utils.ByteArray;
function attempt(f:Function):void {
  try { trace(f()); } catch (e:Error) { trace(e.errorID); }
}
var w:Worker = WorkerDomain.current.createWorker(new ByteArray());
attempt(function():* { return WorkerDomain.current.createWorker(null); });
attempt(function():* { return Worker.current.terminate(); });
attempt(function():* { return w.createMessageChannel(null); });
var toWorker:MessageChannel = Worker.current.createMessageChannel(w);
attempt(function():* { return toWorker.receive(); });
var foreign:MessageChannel = w.createMessageChannel(w);
attempt(function():* { foreign.send(1); });
attempt(function():* { return foreign.receive(); });
toWorker.close();
attempt(function():* { toWorker.send(1); });
trace(toWorker.state, toWorker, new Worker().state, new Worker().isPrimordial, w.terminate(), w.state);
var shared:ByteArray = new ByteArray();
shared.shareable = true;
shared.writeUTFBytes("FWS");
attempt(function():* { new Loader().loadBytes(shared); });
)AS"),
              (Lines{"2007", "3732", "2007", "3737", "3736", "3737", "3738",
                     "closed [object MessageChannel] aborted false false new", "3735"}));
}

// A worker blocked in a receive that nothing will answer ends when the
// application terminates it; starting it again is refused, and the channel
// its objects held is closed once they are gone.
TEST_F(WorkerThread, TerminateEndsAWorkerBlockedInAWait) {
    testing::MovieFile movie(testing::kWaitingWorkerProgram,
                             "movie width=10 height=10 rate=24 version=13 class=WaitingWorker\nframe\n");
    ASSERT_TRUE(movie.compiled->record) << movie.compiled->errors;
    Lines first = run(testing::swfBytesScript(movie) + R"AS(
import zarvel.events.Event;
import zarvel.system.*;
var w:Worker = WorkerDomain.current.createWorker(swf);
var toWorker:MessageChannel = Worker.current.createMessageChannel(w);
var toMain:MessageChannel = w.createMessageChannel(Worker.current);
w.setSharedProperty("toWorker", toWorker);
w.setSharedProperty("toMain", toMain);
w.addEventListener(Event.WORKER_STATE, function(e:Event):void {
  trace("main: state " + w.state);
  if (w.state == WorkerState.TERMINATED) {
    try { w.start(); } catch (e:Error) { trace("main: start again " + e.errorID); }
    trace("main: end " + w.terminate() + " " + toWorker.state);
  }
});
toMain.addEventListener(Event.CHANNEL_MESSAGE, function(e:Event):void {
  trace("main: got " + toMain.receive());
  trace("main: terminate " + w.terminate());
});
w.start();
)AS");
    Lines lines = testing::pumpUntil([&] { return trace(); }, [](const Lines& l) {
        return std::any_of(l.begin(), l.end(), [](const std::string& s) { return s.rfind("main: end", 0) == 0; });
    });
    lines.insert(lines.begin(), first.begin(), first.end());
    EXPECT_EQ(testing::linesOf(lines, "main:"),
              (Lines{"main: state running", "main: got waiting", "main: terminate true", "main: state terminated",
                     "main: start again 1511", "main: end false closed"}));
}

// The main side of the tests below: starts the worker with a channel
// "toMain" it reports on, and traces what it sends and its states.
const char kReportingWorkerStart[] = R"AS(
import zarvel.events.Event;
import zarvel.system.*;
var w:Worker = WorkerDomain.current.createWorker(swf, true);
var toMain:MessageChannel = w.createMessageChannel(Worker.current);
w.setSharedProperty("toMain", toMain);
w.addEventListener(Event.WORKER_STATE, function(e:Event):void { trace("main: state " + w.state); });
toMain.addEventListener(Event.CHANNEL_MESSAGE, function(e:Event):void {
  while (toMain.messageAvailable) trace("main: got " + toMain.receive());
});
w.start();
)AS";

// A worker's own exit (NativeApplication.exit in its content, which has
// the application's privileges) ends it: the script does not go on past
// the call, and the application sees the worker terminated.
const char kExitingWorkerProgram[] = R"AS(
package {
  import zarvel.desktop.NativeApplication;
  import zarvel.display.Sprite;
  import zarvel.system.MessageChannel;
  import zarvel.system.Worker;
  public class ExitingWorker extends Sprite {
    public function ExitingWorker() {
      var toMain:MessageChannel = Worker.current.getSharedProperty("toMain");
      toMain.send("exiting");
      NativeApplication.nativeApplication.exit(0);
      toMain.send("after exit");
    }
  }
}
)AS";

TEST_F(WorkerThread, AWorkerThatExitsEndsItself) {
    testing::MovieFile movie(kExitingWorkerProgram,
                             "movie width=10 height=10 rate=24 version=13 class=ExitingWorker\nframe\n");
    ASSERT_TRUE(movie.compiled->record) << movie.compiled->errors;
    Lines first = run(testing::swfBytesScript(movie) + kReportingWorkerStart);
    // A state event reads the state when it is delivered: the one of the
    // start may already read "terminated". The second comes after all the
    // worker sent, so a message after the exit would be in by then.
    auto stateEvents = [](const Lines& l) {
        return std::count_if(l.begin(), l.end(), [](const std::string& s) { return s.rfind("main: state", 0) == 0; });
    };
    Lines lines = first;
    Lines more = testing::pumpUntil([&] { return trace(); }, [&](const Lines& l) {
        return stateEvents(l) == 2 && testing::hasLine(l, "main: got exiting");
    });
    lines.insert(lines.end(), more.begin(), more.end());
    EXPECT_EQ(testing::linesOf(lines, "main: got"), Lines{"main: got exiting"});
    EXPECT_EQ(testing::linesOf(lines, "main: state").back(), "main: state terminated");
}

// A background worker's player is a root of its own, but the features of
// the application's own player are not there: the clipboard and windows
// refuse it (3731) and read as unsupported, and its System.exit ends the
// worker rather than going on as the application's.
const char kDesktopWorkerProgram[] = R"AS(
package {
  import zarvel.desktop.Clipboard;
  import zarvel.display.NativeWindow;
  import zarvel.display.NativeWindowInitOptions;
  import zarvel.display.Sprite;
  import zarvel.system.MessageChannel;
  import zarvel.system.System;
  import zarvel.system.Worker;
  public class DesktopWorker extends Sprite {
    public function DesktopWorker() {
      var toMain:MessageChannel = Worker.current.getSharedProperty("toMain");
      try { new Clipboard(); toMain.send("clipboard made"); } catch (e:Error) { toMain.send("clipboard " + e.errorID); }
      toMain.send("general " + Clipboard.generalClipboard);
      toMain.send("windows " + NativeWindow.isSupported);
      try { new NativeWindow(new NativeWindowInitOptions()); toMain.send("window made"); }
      catch (e:Error) { toMain.send("window " + e.errorID); }
      toMain.send("exiting");
      System.exit(0);
      toMain.send("after exit");
    }
  }
}
)AS";

TEST_F(WorkerThread, AWorkersPlayerHasNoneOfTheApplicationsDesktop) {
    testing::MovieFile movie(kDesktopWorkerProgram,
                             "movie width=10 height=10 rate=24 version=13 class=DesktopWorker\nframe\n");
    ASSERT_TRUE(movie.compiled->record) << movie.compiled->errors;
    Lines first = run(testing::swfBytesScript(movie) + kReportingWorkerStart);
    Lines lines = testing::pumpUntil([&] { return trace(); }, [](const Lines& l) {
        return testing::hasLine(l, "main: state terminated") && testing::hasLine(l, "main: got exiting");
    });
    lines.insert(lines.begin(), first.begin(), first.end());
    Lines got;
    for (const std::string& l : testing::linesOf(lines, "main: got "))
        got.push_back(l);
    EXPECT_EQ(got, (Lines{"main: got clipboard 3731", "main: got general null", "main: got windows false",
                          "main: got window 3731", "main: got exiting"}))
        << ::testing::PrintToString(lines);
    EXPECT_TRUE(testing::hasLine(lines, "main: state terminated")) << ::testing::PrintToString(lines);
}

// A worker terminated right after its start never runs: once terminate
// answers true its state reads "terminated", as listWorkers (which no
// longer lists it) says, and the one state event is the end.
TEST_F(WorkerThread, AWorkerTerminatedAtItsStartReadsTerminatedAtOnce) {
    testing::MovieFile movie(testing::kWaitingWorkerProgram,
                             "movie width=10 height=10 rate=24 version=13 class=WaitingWorker\nframe\n");
    ASSERT_TRUE(movie.compiled->record) << movie.compiled->errors;
    Lines first = run(testing::swfBytesScript(movie) + R"AS(
import zarvel.events.Event;
import zarvel.system.*;
var w:Worker = WorkerDomain.current.createWorker(swf);
w.addEventListener(Event.WORKER_STATE, function(e:Event):void { trace("main: state " + w.state); });
w.start();
var told:Boolean = w.terminate();
trace("main: terminate " + told + " " + w.state + " " + WorkerDomain.current.listWorkers().length);
)AS");
    Lines lines = testing::pumpUntil([&] { return trace(); },
                                     [](const Lines& l) { return testing::hasLine(l, "main: state terminated"); });
    lines.insert(lines.begin(), first.begin(), first.end());
    EXPECT_EQ(testing::linesOf(lines, "main:"), (Lines{"main: terminate true terminated 1", "main: state terminated"}));
}

// A movie that cannot be played ends its worker: the state reads
// "terminated" once its thread is done.
TEST_F(WorkerThread, AWorkerWhoseMovieCannotPlayEnds) {
    Lines first = run(R"AS(
import zarvel.events.Event;
import zarvel.system.*;
import zarvel.utils.ByteArray;
var bytes:ByteArray = new ByteArray();
bytes.writeUTFBytes("not a movie");
var w:Worker = WorkerDomain.current.createWorker(bytes);
w.addEventListener(Event.WORKER_STATE, function(e:Event):void {
  trace("main: state " + w.state);
});
w.start();
)AS");
    Lines lines = testing::pumpUntil([&] { return trace(); },
                                     [](const Lines& l) { return testing::hasLine(l, "main: state terminated"); });
    lines.insert(lines.begin(), first.begin(), first.end());
    EXPECT_EQ(testing::linesOf(lines, "main:").back(), "main: state terminated");
}

// Content that fails while the worker plays (here a short placement record
// on the second frame, which the document class moves to) finishes the
// worker: its loop stops instead of ticking a failed player for ever, and
// the state reads "terminated".
const char kFailingProgram[] = R"AS(
package {
  import zarvel.display.MovieClip;
  public class FailingMain extends MovieClip {
    public function FailingMain() { nextFrame(); }
  }
}
)AS";

const char kFailingMovie[] =
    "movie width=10 height=10 rate=24 version=13 class=FailingMain\n"
    "shape Box\n  fill f solid #ff0000\n  path fill=f \"M 0 0 H 4 V 4 H 0 Z\"\nend\n"
    "frame\n"
    "frame\n  tag 26 hex=\"06 01 00\"\n";

TEST_F(WorkerThread, AWorkerWhoseContentFailsWhilePlayingFinishes) {
    testing::MovieFile movie(kFailingProgram, kFailingMovie);
    ASSERT_TRUE(movie.compiled->record) << movie.compiled->errors;
    ::testing::internal::CaptureStderr();
    Lines first = run(testing::swfBytesScript(movie) + R"AS(
import zarvel.events.Event;
import zarvel.system.*;
var w:Worker = WorkerDomain.current.createWorker(swf);
w.addEventListener(Event.WORKER_STATE, function(e:Event):void {
  trace("main: state " + w.state);
});
w.start();
)AS");
    // Both state events (the last one reads "terminated").
    Lines lines = testing::pumpUntil([&] { return trace(); }, [&](const Lines& l) {
        size_t events = testing::linesOf(first, "main: state").size() + testing::linesOf(l, "main: state").size();
        return testing::hasLine(l, "main: state terminated") && events >= 2;
    });
    std::string log = ::testing::internal::GetCapturedStderr();
    lines.insert(lines.begin(), first.begin(), first.end());
    // Two state events; the listener reads the state when its event is
    // delivered, which on a loaded machine can be after the worker already
    // finished, so the first may read "terminated" too.
    Lines states = testing::linesOf(lines, "main:");
    ASSERT_EQ(states.size(), 2u) << ::testing::PrintToString(states);
    EXPECT_TRUE(states[0] == "main: state running" || states[0] == "main: state terminated") << states[0];
    EXPECT_EQ(states[1], "main: state terminated");
    EXPECT_NE(log.find("record 26"), std::string::npos) << log;
}

// Two background workers contend for one Mutex: each adds 1 to a counter in
// a shared ByteArray 100,000 times under it, then they take 500 turns each
// on a Condition (a word of the same bytes names whose turn it is). Not one
// increment is lost: the application reads 201,000.
const char kCountingProgram[] = R"AS(
package {
  import zarvel.concurrent.Condition;
  import zarvel.concurrent.Mutex;
  import zarvel.display.Sprite;
  import zarvel.system.MessageChannel;
  import zarvel.system.Worker;
  import zarvel.utils.ByteArray;
  public class CountingWorker extends Sprite {
    public function CountingWorker() {
      var me:Worker = Worker.current;
      var id:int = me.getSharedProperty("id");
      var lock:Mutex = me.getSharedProperty("lock");
      var turn:Condition = me.getSharedProperty("turn");
      var counter:ByteArray = me.getSharedProperty("counter");
      var toMain:MessageChannel = me.getSharedProperty("toMain");
      var n:int;
      for (var i:int = 0; i < 100000; i++) {
        lock.lock();
        counter.position = 0;
        n = counter.readInt();
        counter.position = 0;
        counter.writeInt(n + 1);
        lock.unlock();
      }
      var turns:int = 0;
      lock.lock();
      for (var r:int = 0; r < 500; r++) {
        counter.position = 4;
        while (counter.readInt() != id) {
          turn.wait();
          counter.position = 4;
        }
        counter.position = 0;
        n = counter.readInt();
        counter.position = 0;
        counter.writeInt(n + 1);
        counter.writeInt(1 - id);
        turn.notifyAll();
        turns++;
      }
      lock.unlock();
      toMain.send("done " + id + " " + turns + " " + (turn.mutex === lock));
    }
  }
}
)AS";

TEST_F(WorkerThread, TwoWorkersCountExactlyUnderAMutexAndTakeTurnsOnACondition) {
    testing::MovieFile movie(kCountingProgram,
                             "movie width=10 height=10 rate=24 version=13 class=CountingWorker\nframe\n");
    ASSERT_TRUE(movie.compiled->record) << movie.compiled->errors;
    Lines first = run(testing::swfBytesScript(movie) + R"AS(
import zarvel.concurrent.Condition;
import zarvel.concurrent.Mutex;
import zarvel.events.Event;
import zarvel.system.*;
var lock:Mutex = new Mutex();
var turn:Condition = new Condition(lock);
var counter:ByteArray = new ByteArray();
counter.shareable = true;
counter.length = 8;
// The channels are kept: a channel object that is collected closes.
var workers:Array = [], channels:Array = [];
var finished:int = 0;
function report(e:Event):void {
  var channel:MessageChannel = MessageChannel(e.target);
  while (channel.messageAvailable) {
    trace("main: " + channel.receive());
    if (++finished < 2) continue;
    lock.lock();
    counter.position = 0;
    trace("main: counter " + counter.readInt());
    lock.unlock();
    for each (var w:Worker in workers) w.terminate();
    trace("main: end");
  }
}
for (var id:int = 0; id < 2; id++) {
  var w:Worker = WorkerDomain.current.createWorker(swf);
  var toMain:MessageChannel = w.createMessageChannel(Worker.current);
  w.setSharedProperty("id", id);
  w.setSharedProperty("lock", lock);
  w.setSharedProperty("turn", turn);
  w.setSharedProperty("counter", counter);
  w.setSharedProperty("toMain", toMain);
  toMain.addEventListener(Event.CHANNEL_MESSAGE, report);
  workers.push(w);
  channels.push(toMain);
}
for each (var started:Worker in workers) started.start();
)AS");
    Lines lines = testing::pumpUntil([&] { return trace(); },
                                     [](const Lines& l) { return testing::hasLine(l, "main: end"); });
    lines.insert(lines.begin(), first.begin(), first.end());
    Lines reports = testing::linesOf(lines, "main: done");
    std::sort(reports.begin(), reports.end());
    // The condition that arrived in each worker answers the worker's own
    // object for the mutex that arrived with it.
    EXPECT_EQ(reports, (Lines{"main: done 0 500 true", "main: done 1 500 true"}));
    EXPECT_EQ(testing::linesOf(lines, "main: counter"), (Lines{"main: counter 201000"}));
}

// A worker made without the application's privileges runs its content in
// the sandbox of its limit ("localWithNetwork", 2); one made with them in
// the application sandbox (5), which the application's own code passes on.
TEST_F(WorkerThread, AWorkerWithoutApplicationPrivilegesRunsInItsSandboxLimit) {
    testing::MovieFile movie(testing::kWaitingWorkerProgram,
                             "movie width=10 height=10 rate=24 version=13 class=WaitingWorker\nframe\n");
    ASSERT_TRUE(movie.compiled->record) << movie.compiled->errors;
    Lines first = run(testing::swfBytesScript(movie) + R"AS(
import zarvel.events.Event;
import zarvel.system.*;
var workers:Array = [], channels:Array = [];
var waiting:int = 0;
for each (var privileged:Boolean in [false, true]) {
  var w:Worker = WorkerDomain.current.createWorker(swf, privileged);
  var toWorker:MessageChannel = Worker.current.createMessageChannel(w);
  var toMain:MessageChannel = w.createMessageChannel(Worker.current);
  w.setSharedProperty("toWorker", toWorker);
  w.setSharedProperty("toMain", toMain);
  toMain.addEventListener(Event.CHANNEL_MESSAGE, function(e:Event):void {
    trace("main: " + MessageChannel(e.target).receive());
    if (++waiting == 2) trace("main: both waiting");
  });
  workers.push(w);
  channels.push(toWorker, toMain);
}
for each (var started:Worker in workers) started.start();
)AS");
    Lines lines = testing::pumpUntil([&] { return trace(); },
                                     [](const Lines& l) { return testing::hasLine(l, "main: both waiting"); });
    // Both have set up their content; the records say where it runs, in
    // the order the application made them.
    WorkerRegistry* registry = host->player()->vmCore()->workerRecord()->registry();
    std::vector<int32_t> ids, sandboxes;
    for (int32_t id = 1; id < 16; ++id) {
        WorkerIsolate* record = id == registry->primordialId() ? nullptr : registry->findById(id);
        if (record) {
            ids.push_back(id);
            sandboxes.push_back(static_cast<WorkerInstance*>(record)->sandboxType());
            record->release();  // findById's reference
        }
    }
    EXPECT_EQ(sandboxes, (std::vector<int32_t>{kSandboxLocalWithNetwork, kSandboxApplication}));
    for (int32_t id : ids)
        EXPECT_TRUE(registry->terminate(id, nullptr));
}

}  // namespace
}  // namespace tuvo
