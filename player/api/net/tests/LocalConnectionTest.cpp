// LocalConnection from script, through the machine's mailbox (a shared
// memory object of this test run's own): a call reaches the listener's
// client with its arguments, the sender hears "status" or "error", the
// names' domain prefix, the refused methods and names, the size limit,
// a missing client method, and remote content whose calls the listener
// takes only from the domains it allows.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "player/net/localconnection/LocalConnectionManager.h"
#include "player/net/localconnection/SharedMailbox.h"
#include "player/net/tests/NetScriptTestHost.h"

namespace tuvo {
namespace {

using testing::Lines;

// Keeps what a program made beyond its end (its top-level variables are
// the program's own).
const char kKeep[] = "URLRequestHeader.prototype.keepLocal = URLRequestHeader.prototype.keepLocal || [];\n"
                     "function keep(o:Object):void { URLRequestHeader.prototype.keepLocal.push(o); }\n";

// A send or connect that is refused throws at once, so its outcome shows in the trace that app()
// returns. Status events and calls to a client come only when the managers are ticked, so tests of
// delivery read them from ticks().
class LocalConnectionScript : public testing::NetScriptHost {
protected:
    void SetUp() override {
        static int run = 0;
        // The process id keeps parallel runs apart, and the counter keeps the tests of one run
        // apart: the first test gets a suffix ending in x1, the next x2. The last argument makes
        // setenv replace a value inherited from the environment.
        setenv("TUVO_LOCAL_MAILBOX", ("lcscript" + std::to_string(getpid()) + "x" + std::to_string(++run)).c_str(),
               1);
        NetScriptHost::SetUp();
    }
    void TearDown() override {
        // The host goes before the mailbox names are removed, and the variable is cleared last, so
        // both objectName calls still run under this test's suffix. A test that never made one of
        // the two objects just gets an ignored error from shm_unlink.
        NetScriptHost::TearDown();
        shm_unlink(SharedMailbox::objectName(false).c_str());
        shm_unlink(SharedMailbox::objectName(true).c_str());
        unsetenv("TUVO_LOCAL_MAILBOX");
    }
    // The mailbox service of n ticks of the player (a launch without a
    // movie runs no frames); the trace it wrote.
    Lines ticks(int n) {
        CorePlayer* p = host->player();
        for (int i = 0; i < n; ++i)
            enterPlayer(p, [&] {
                // Both kinds of mailbox are served in each round. A kind for which the player has
                // no manager yields null and is skipped, so ticking does not create one.
                for (bool perUser : {false, true})
                    if (LocalConnectionManager* m = LocalConnectionManager::existing(p, perUser))
                        m->tick();
            });
        return trace();
    }
};

TEST_F(LocalConnectionScript, ACallReachesTheListenersClientAndTheSenderHearsHowItWent) {
    // Three sends are made here, yet only the domain line is expected, because nothing is
    // delivered before the first tick. The keep calls matter for the same reason: both connections
    // must outlive this program to take part in the ticks.
    EXPECT_EQ(app(std::string(kKeep) +
                  "var listener:LocalConnection = new LocalConnection(); keep(listener);\n"
                  "listener.client = { hello: function(a:*, b:*, c:*, d:*):void {\n"
                  "  trace('hello', a, b.x, c.join(','), d);\n"
                  "} };\n"
                  "listener.connect('chat');\n"
                  "trace('domain', listener.domain, LocalConnection.isSupported);\n"
                  "var sender:LocalConnection = new LocalConnection(); keep(sender);\n"
                  "sender.addEventListener('status', function(e:StatusEvent):void { trace('status', e.level, e.code); });\n"
                  "sender.send('chat', 'hello', 'text', {x: 5}, [1, 2, 3], null);\n"
                  "sender.send('nobody', 'hello');\n"
                  "sender.send('localhost:chat', 'hello', 'named', {x: 6}, [], undefined);\n"),
              (Lines{"domain localhost true"}));
    // Messages go in the order sent, and each sender's status precedes the client's call. The name
    // localhost:chat reaches the listener that connected as plain chat. The empty array joins to
    // nothing, which leaves two spaces after the 6, and null and undefined arrive as different
    // values.
    EXPECT_EQ(ticks(4), (Lines{"status status null", "hello text 5 1,2,3 null", "status error null",
                               "status status null", "hello named 6  undefined"}));
}

TEST_F(LocalConnectionScript, NamesMethodsAndSizesThatAreRefused) {
    // The checks share one connection and depend on their order: a must still hold _one when _ONE
    // is tried, which also shows that names are compared without case, and closing frees the name
    // for the last connect. Doubling from one character stops at 65536, the first power of two not
    // below 41000, and that is refused, while 40000 characters fit. Setting isPerUser has no
    // effect on a, which is connected by then, but does on the fresh c.
    EXPECT_EQ(app(std::string(kKeep) +
                  "var a:LocalConnection = new LocalConnection(); keep(a);\n"
                  "a.connect('_one');\n"
                  "function check(what:String, f:Function):void {\n"
                  "  try { f(); trace(what, 'ok'); } catch (e:Error) { trace(what, e.errorID); }\n"
                  "}\n"
                  "check('twice', function():void { a.connect('_two'); });\n"
                  "check('colon', function():void { new LocalConnection().connect('x:y'); });\n"
                  "check('nul', function():void { new LocalConnection().connect('_one\\u0000more'); });\n"
                  "check('nul target', function():void { a.send('_one\\u0000more', 'm'); });\n"
                  "check('nul method', function():void { a.send('_one', 'm\\u0000x'); });\n"
                  "check('empty', function():void { new LocalConnection().connect(''); });\n"
                  "check('taken', function():void { var b:LocalConnection = new LocalConnection(); keep(b); b.connect('_ONE'); });\n"
                  "check('onStatus', function():void { a.send('_one', 'onStatus'); });\n"
                  "check('CONNECT', function():void { a.send('_one', 'CONNECT'); });\n"
                  "check('allowDomain', function():void { a.send('_one', 'allowDomain'); });\n"
                  "check('nomethod', function():void { a.send('_one', ''); });\n"
                  "var big:String = 'x'; while (big.length < 41000) big += big;\n"
                  "check('big', function():void { a.send('_one', 'm', big); });\n"
                  "check('fits', function():void { a.send('_one', 'm', big.substr(0, 40000)); });\n"
                  "check('close', function():void { a.close(); });\n"
                  "check('closeagain', function():void { a.close(); });\n"
                  "check('again', function():void { a.connect('_one'); });\n"
                  "a.isPerUser = true; trace('perUser', a.isPerUser);\n"
                  "var c:LocalConnection = new LocalConnection(); c.isPerUser = true; trace('fresh', c.isPerUser);\n"),
              (Lines{"twice 2082", "colon 2004", "nul 2004", "nul target 2004", "nul method 2004", "empty 2085", "taken 2082", "onStatus 2004", "CONNECT 2004",
                     "allowDomain 2004", "nomethod 2085", "big 2084", "fits ok", "close ok", "closeagain 2083",
                     "again ok", "perUser false", "fresh true"}));
}

TEST_F(LocalConnectionScript, AMethodTheClientLacksIsAnAsyncError) {
    // No client is set, so the method is looked up on the connection itself, which is why the
    // expected text names LocalConnection.
    app(std::string(kKeep) +
        "var l:LocalConnection = new LocalConnection(); keep(l);\n"
        "l.addEventListener('asyncError', function(e:AsyncErrorEvent):void { trace('async', e.error.errorID, e.text); });\n"
        "l.connect('_lonely');\n"
        "new LocalConnection().send('_lonely', 'missing', 1);\n");
    EXPECT_EQ(ticks(3), (Lines{"async 2095 Error #2095: zarvel.net.LocalConnection was unable to invoke callback missing."}));
}

TEST_F(LocalConnectionScript, RemoteContentReachesAListenerOnlyFromTheDomainsItAllows) {
    // Each app() call is a program of its own, so the listener is stored on a prototype where the
    // later allowDomain programs can find it.
    app(std::string(kKeep) +
        "var l:LocalConnection = new LocalConnection(); keep(l);\n"
        "l.client = { hello: function(who:String):void { trace('hello from', who); } };\n"
        "l.connect('_app');\n"
        "URLRequestHeader.prototype.listener = l;\n");
    // The text example.test passed to hello is only an argument chosen by the sender. What the
    // listener checks is the domain of the sending content, traced in the last line.
    const char* send = "var s:LocalConnection = new LocalConnection();\n"
                       "URLRequestHeader.prototype.remoteSender = s;\n"
                       "s.addEventListener('status', function(e:StatusEvent):void { trace('sent', e.level); });\n"
                       "s.send('_app', 'hello', 'example.test');\n"
                       "trace('remote domain', s.domain);\n";
    EXPECT_EQ(remote(send), (Lines{"remote domain example.test"}));
    // Posted, but the listener has allowed no domain.
    EXPECT_EQ(ticks(3), (Lines{"sent status"}));
    // Allowing a different domain changes nothing for this sender. It still hears status, since
    // that reports the posting and not whether the listener took the call.
    app("URLRequestHeader.prototype.listener.allowDomain('other.test');\n");
    remote(send);
    EXPECT_EQ(ticks(3), (Lines{"sent status"}));
    app("URLRequestHeader.prototype.listener.allowDomain('EXAMPLE.test');\n");
    remote(send);
    // Domains match without regard to case. Just one hello is expected, so the two messages turned
    // away earlier were dropped and not held until their domain was allowed.
    EXPECT_EQ(ticks(3), (Lines{"sent status", "hello from example.test"}));
}

TEST_F(LocalConnectionScript, AMailboxOthersMayWriteIsNotUsed) {
    // A mailbox made as the player makes it, then opened to everyone (as
    // another user's would be).
    SharedMailbox* made = SharedMailbox::attach(false);
    ASSERT_NE(made, nullptr);
    made->detach();
    // Without O_CREAT this opens only an object that already exists, so it also proves that the
    // mailbox outlasts the detach.
    int fd = shm_open(SharedMailbox::objectName(false).c_str(), O_RDWR, 0);
    ASSERT_GE(fd, 0);
    // fchmod sets the mode exactly, whereas a mode given at creation is cut by the umask: 0666
    // under a umask of 022 would become 0644.
    ASSERT_EQ(fchmod(fd, 0666), 0);
    close(fd);
    // Script sees the same error numbers as for a taken name (2082) and an oversized message
    // (2084). Both calls throw, so no ticks are needed.
    EXPECT_EQ(app("var l:LocalConnection = new LocalConnection();\n"
                  "try { l.connect('_mine'); trace('connected'); } catch (e:ArgumentError) { trace('refused', e.errorID); }\n"
                  "try { l.send('_mine', 'm'); trace('sent'); } catch (e:ArgumentError) { trace('not sent', e.errorID); }\n"),
              (Lines{"refused 2082", "not sent 2084"}));
}

}  // namespace
}  // namespace tuvo
