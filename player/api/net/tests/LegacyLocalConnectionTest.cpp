// The legacy LocalConnection class (native class 2200) through the
// machine's mailbox (a shared memory object of this test run's own), with
// script LocalConnection objects on the other side: a legacy sender's call
// reaches a script listener's client and a script sender's call a legacy
// listener's method, both with their arguments; each sender hears how it
// went; and the names, methods and sizes the class refuses.
#include <gtest/gtest.h>

#include <sys/mman.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "player/base/CStringHelpers.h"
#include "player/legacy/Raz1NativeTable.h"
#include "player/legacy/Raz1Object.h"
#include "player/legacy/Raz1PlayerState.h"
#include "player/legacy/TargetScope.h"
#include "player/net/localconnection/LocalConnectionManager.h"
#include "player/net/localconnection/SharedMailbox.h"
#include "player/net/tests/LegacyNativeCalls.h"
#include "player/net/tests/NetScriptTestHost.h"
#include "player/security/SecurityContext.h"

namespace tuvo {
namespace {

using testing::Lines;

constexpr uint32_t kLegacyLcClass = 2200;
// These numbers select a method of class 2200 when call() passes them to callLegacyNative, so they
// must agree with the numbers the class answers to.
enum : uint32_t { kLcConnect = 0, kLcSend = 1, kLcClose = 2, kLcDomain = 3, kLcGetPerUser = 4, kLcSetPerUser = 5, kLcConstructor = 6 };

// What the legacy objects' methods legacyHeard.
Lines* legacyHeard = nullptr;

// The returned std::string is filled from the buffer before the OwnedCString that holds it goes
// out of scope.
std::string legacyTextOf(CorePlayer* player, Raz1Value v) {
    OwnedCString text(player->raz1()->toCString(v));
    return text.get();
}

// A legacy method that records its name and its arguments as texts; an
// object argument as its members "k" and "length".
template <const char* kName>
void recordLegacyCall(Raz1NativeCall& call) {
    // A handler receives nothing but the call, so the name to record is a template argument and
    // each recorded method is its own function.
    std::string line = kName;
    for (int32_t i = 0; i < call.argc; ++i) {
        Raz1Value v = call.args[i];
        // Objects are told apart by the member "k": {k: 7} is recorded as " {k=7}", while an
        // object without it, such as the array [4, 5], is recorded by its length as " [2]".
        if (Raz1Object* o = v.object()) {
            Raz1Value k;
            if (call.player->raz1()->getMemberByName(o, "k", &k, 0, nullptr) && !k.isUndefined())
                line += " {k=" + legacyTextOf(call.player, k) + "}";
            else
                line += " [" + std::to_string(o->getLength()) + "]";
            continue;
        }
        line += " " + (v.isUndefined() ? std::string("undefined") : legacyTextOf(call.player, v));
    }
    legacyHeard->push_back(line);
}

// onStatus: the info object's level.
void recordLegacyStatus(Raz1NativeCall& call) {
    Raz1Value level;
    // Without an info object the level stays undefined, and the line is still recorded, so an
    // unexpected status call shows up in the comparison.
    if (call.argc >= 1 && call.args[0].isObject())
        call.player->raz1()->getMemberByName(call.args[0].object(), "level", &level, 0, nullptr);
    legacyHeard->push_back("onStatus " + legacyTextOf(call.player, level));
}

// allowDomain: refuses every domain, and says which one it was asked.
void refuseLegacyDomain(Raz1NativeCall& call) {
    legacyHeard->push_back("allowDomain " + (call.argc ? legacyTextOf(call.player, call.args[0]) : std::string()));
    // The result is what refuses the caller; the recorded line just shows that the question was
    // asked and for which domain.
    call.result = Raz1Value::fromBool(false);
}

// A template argument of type const char* cannot be a string literal, hence this named array at
// namespace scope.
constexpr char kLegacyGreet[] = "greet";

// The array on the prototype is made once and reused by later scripts, and it keeps the
// connections referenced after their script has ended. Without it they could be collected before
// the ticks that deliver their calls. The text is put in front of each script that calls keep().
const char kKeepConnections[] = "URLRequestHeader.prototype.keepLocal = URLRequestHeader.prototype.keepLocal || [];\n"
                     "function keep(o:Object):void { URLRequestHeader.prototype.keepLocal.push(o); }\n";

class LegacyLocalConnectionMailbox : public testing::NetScriptHost {
protected:
    void SetUp() override {
        // The counter gives each test in this process a mailbox name of its own, and the process
        // id separates runs going on at the same time: the first test of process 123 uses
        // "lclegacy123x1".
        static int run = 0;
        setenv("TUVO_LOCAL_MAILBOX", ("lclegacy" + std::to_string(getpid()) + "x" + std::to_string(++run)).c_str(),
               1);
        // The variable is set before the host starts, so the player has the test's mailbox name
        // from its beginning.
        NetScriptHost::SetUp();
        // The native handlers are plain functions without access to the fixture, so they reach its
        // lines through this global pointer. TearDown clears it before the fixture goes away.
        legacyHeard = &lines;
        player = host->player();
        context = player->contentContexts().rootContext();
        ASSERT_NE(context, nullptr);
    }
    void TearDown() override {
        NetScriptHost::TearDown();
        // A shared memory object outlives its users until it is unlinked, so both the machine's
        // and the per-user one are removed. This comes after the host is down, and the names are
        // asked for while the variable is still set.
        shm_unlink(SharedMailbox::objectName(false).c_str());
        shm_unlink(SharedMailbox::objectName(true).c_str());
        unsetenv("TUVO_LOCAL_MAILBOX");
        legacyHeard = nullptr;
    }
    // Legacy work as the main movie's content.
    template <class Work>
    void legacy(Work&& work) {
        // A failed assertion here leaves legacy() but not the test that called it.
        ASSERT_TRUE(testing::runAsLegacyContent(player, context, work));
    }
    // The last argument marks a constructor call, which is why the method number is compared with
    // kLcConstructor.
    Raz1Value call(Raz1Value self, uint32_t method, std::vector<Raz1Value> argv = {}) {
        return testing::callLegacyNative(player, kLegacyLcClass, method, self, std::move(argv), method == kLcConstructor);
    }
    Raz1Value text(const char* t) { return player->raz1()->newString(t); }
    // A method is an ordinary object with a call handler, stored as a member under the method's
    // name.
    void setMethod(Raz1Object* o, const char* name, Raz1NativeDispatch dispatch) {
        Raz1Object* f = player->raz1()->newObject();
        f->setCallHandler(dispatch);
        o->setMemberByName(name, Raz1Value::fromObject(f), 0);
    }
    // A new legacy LocalConnection, kept by the global object under name.
    Raz1Object* newConnection(const char* keptAs) {
        // The object starts plain, and the constructor call turns it into a LocalConnection in
        // place. Keeping it on the global object holds it between legacy() blocks, and kept()
        // finds it again by the same name.
        Raz1Object* o = player->raz1()->newObject();
        call(Raz1Value::fromObject(o), kLcConstructor);
        EXPECT_EQ(o->kind(), kRaz1KindLocalConnection);
        setMethod(o, "onStatus", recordLegacyStatus);
        player->raz1()->currentGlobalObject()->setMemberByName(keptAs, Raz1Value::fromObject(o), 0);
        return o;
    }
    Raz1Object* kept(const char* name) {
        Raz1Value v;
        player->raz1()->getMemberByName(player->raz1()->currentGlobalObject(), name, &v, 0, nullptr);
        return v.object();
    }
    // Anything but a boolean true counts as a failure, undefined included.
    bool result(Raz1Value v) { return v.isBoolean() && v.booleanValue(); }
    // n ticks of the mailbox service; what the legacy side legacyHeard and the
    // script trace, legacy first.
    Lines ticks(int n) {
        // Both the machine's mailbox and the per-user one are ticked, and one without a manager is
        // skipped.
        for (int i = 0; i < n; ++i)
            enterPlayer(player, [&] {
                for (bool perUser : {false, true})
                    if (LocalConnectionManager* m = LocalConnectionManager::existing(player, perUser))
                        m->tick();
            });
        // The lines are taken and cleared, so the next call reports just what is new. As the
        // legacy lines are put first, the expected lists show the order within each side but not
        // between the two.
        Lines out = lines;
        lines.clear();
        for (std::string& t : trace())
            out.push_back("trace " + t);
        return out;
    }

    CorePlayer* player = nullptr;
    SecurityContext* context = nullptr;
    Lines lines;
};

TEST_F(LegacyLocalConnectionMailbox, ALegacySenderReachesAScriptListener) {
    app(std::string(kKeepConnections) +
        "var l:LocalConnection = new LocalConnection(); keep(l);\n"
        "l.client = { hello: function(a:*, b:*, c:*, d:*):void {\n"
        "  trace('hello', a, b.x, c.join(','), d);\n"
        "} };\n"
        "l.connect('_mix');\n");
    legacy([&] {
        Raz1Object* s = newConnection("sender");
        Raz1Object* b = player->raz1()->newObject();
        b->setMemberByName("x", player->raz1()->newNumber(5), 0);
        Raz1Object* c = player->raz1()->newArray();
        for (int i = 1; i <= 3; ++i)
            c->push(player->raz1()->newNumber(i), 0);
        // True means that the call was accepted for sending, not that it arrived: the send to
        // "_nobody" below returns true as well, and its failure is heard later as "onStatus
        // error".
        EXPECT_TRUE(result(call(Raz1Value::fromObject(s), kLcSend,
                                {text("_mix"), text("hello"), text("text"), Raz1Value::fromObject(b),
                                 Raz1Value::fromObject(c), Raz1Value::null()})));
        EXPECT_TRUE(result(call(Raz1Value::fromObject(s), kLcSend, {text("_nobody"), text("hello")})));
    });
    // The number, the array and the null arrive as values the script can use: b.x is 5, c.join
    // gives 1,2,3 and d is null.
    EXPECT_EQ(ticks(4), (Lines{"onStatus status", "onStatus error", "trace hello text 5 1,2,3 null"}));
}

TEST_F(LegacyLocalConnectionMailbox, AScriptSenderReachesALegacyListener) {
    legacy([&] {
        Raz1Object* l = newConnection("listener");
        setMethod(l, "greet", recordLegacyCall<kLegacyGreet>);
        EXPECT_TRUE(result(call(Raz1Value::fromObject(l), kLcConnect, {text("_back")})));
        // A second connect of the same object fails.
        EXPECT_FALSE(result(call(Raz1Value::fromObject(l), kLcConnect, {text("_other")})));
    });
    app(std::string(kKeepConnections) +
        "var s:LocalConnection = new LocalConnection(); keep(s);\n"
        "s.addEventListener('status', function(e:StatusEvent):void { trace('status', e.level); });\n"
        "s.send('_back', 'greet', 'word', {k: 7}, [4, 5], 2.5);\n");
    // In "trace status status" the first word is the listener's label and the second the event's
    // level.
    EXPECT_EQ(ticks(3), (Lines{"greet word {k=7} [2] 2.5", "trace status status"}));
    // Once closed, the name is free and calls to it go nowhere.
    legacy([&] {
        EXPECT_TRUE(result(call(Raz1Value::fromObject(kept("listener")), kLcClose)));
        EXPECT_FALSE(result(call(Raz1Value::fromObject(kept("listener")), kLcClose)));
    });
    app(std::string(kKeepConnections) +
        "var t:LocalConnection = new LocalConnection(); keep(t);\n"
        "t.addEventListener('status', function(e:StatusEvent):void { trace('late', e.level); });\n"
        "t.send('_back', 'greet', 'late');\n");
    // No "greet" line may appear: the closed listener hears nothing, and the sender's event has
    // the level "error".
    EXPECT_EQ(ticks(3), Lines{"trace late error"});
}

TEST_F(LegacyLocalConnectionMailbox, ANameWithoutUnderscoreIsTheDomainsAndAListenerMayRefuseACaller) {
    legacy([&] {
        Raz1Object* l = newConnection("listener");
        setMethod(l, "greet", recordLegacyCall<kLegacyGreet>);
        // This domain is what goes in front of a name without an underscore, so "chat" becomes
        // "localhost:chat", the full name used in the send below.
        EXPECT_EQ(legacyTextOf(player, call(Raz1Value::fromObject(l), kLcDomain)), "localhost");
        EXPECT_TRUE(result(call(Raz1Value::fromObject(l), kLcConnect, {text("chat")})));
        Raz1Object* s = newConnection("sender");
        // The full name reaches it too.
        EXPECT_TRUE(result(call(Raz1Value::fromObject(s), kLcSend, {text("localhost:chat"), text("greet"), text("a")})));
    });
    EXPECT_EQ(ticks(4), (Lines{"onStatus status", "greet a"}));
    legacy([&] {
        Raz1Object* l = kept("listener");
        setMethod(l, "allowDomain", refuseLegacyDomain);
        // The short name works for the sender too, because both objects have the same domain.
        EXPECT_TRUE(result(call(Raz1Value::fromObject(kept("sender")), kLcSend, {text("chat"), text("greet"), text("b")})));
    });
    // The listener is asked even about its own domain once it has an allowDomain method. Its
    // refusal keeps greet from running, yet the sender hears "status": delivery is reported, not
    // acceptance.
    EXPECT_EQ(ticks(4), (Lines{"onStatus status", "allowDomain localhost"}));
}

TEST_F(LegacyLocalConnectionMailbox, NamesMethodsAndSizesThatAreRefused) {
    legacy([&] {
        // The three refused connects (a colon in the name, an empty name, no name) leave the
        // object free, so the connect to "_one" can still succeed. There are no ticks in this
        // test; the return values alone are checked.
        Raz1Value a = Raz1Value::fromObject(newConnection("a"));
        EXPECT_FALSE(result(call(a, kLcConnect, {text("x:y")})));
        EXPECT_FALSE(result(call(a, kLcConnect, {text("")})));
        EXPECT_FALSE(result(call(a, kLcConnect)));
        EXPECT_TRUE(result(call(a, kLcConnect, {text("_one")})));
        // Another object may not take the name (letter case ignored).
        Raz1Value b = Raz1Value::fromObject(newConnection("b"));
        EXPECT_FALSE(result(call(b, kLcConnect, {text("_ONE")})));
        // "CONNECT" is in the list to show that letter case does not get round the reserved names.
        // The receiver "_one" exists, so the method name is what fails.
        for (const char* reserved : {"onStatus", "CONNECT", "allowDomain", "allowInsecureDomain", "send", "close",
                                     "domain", ""})
            EXPECT_FALSE(result(call(a, kLcSend, {text("_one"), text(reserved)}))) << reserved;
        EXPECT_FALSE(result(call(a, kLcSend, {text("_one")})));
        // The size limit lies between the two texts: 41000 letters are refused, while 40000
        // together with the names are accepted.
        std::string big(41000, 'x');
        EXPECT_FALSE(result(call(a, kLcSend, {text("_one"), text("m"), text(big.c_str())})));
        EXPECT_TRUE(result(call(a, kLcSend, {text("_one"), text("m"), text(big.substr(0, 40000).c_str())})));
        // isPerUser is chosen before the first use only.
        EXPECT_FALSE(result(call(a, kLcGetPerUser)));
        // The object is connected by now, so the change has no effect and reports nothing; the
        // getter still says false. The unused object c below accepts it.
        call(a, kLcSetPerUser, {Raz1Value::fromBool(true)});
        EXPECT_FALSE(result(call(a, kLcGetPerUser)));
        Raz1Value c = Raz1Value::fromObject(newConnection("c"));
        call(c, kLcSetPerUser, {Raz1Value::fromBool(true)});
        EXPECT_TRUE(result(call(c, kLcGetPerUser)));
        // The constructor makes only a plain object a LocalConnection.
        Raz1Object* array = player->raz1()->newArray();
        // An array already has a kind of its own, which the constructor must leave as it is.
        call(Raz1Value::fromObject(array), kLcConstructor);
        EXPECT_EQ(array->kind(), kRaz1KindArray);
    });
}

}  // namespace
}  // namespace tuvo
