// The legacy XMLSocket object against the python peers: messages both ways
// with the line server, messages in one chunk and split over chunks, the
// peer's close, the connect's argument checks, and a failed connect that is
// reported only when its deadline (the clamped "timeout") passes.
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "player/api/net/tests/ScriptSocketTestHost.h"
#include "player/legacy/Raz1NativeTable.h"
#include "player/legacy/Raz1Object.h"
#include "player/legacy/Raz1PlayerState.h"
#include "player/legacy/WideString.h"
#include "player/legacy/xml/Raz1XmlClass.h"
#include "player/legacy/xml/Raz1XmlDocument.h"

namespace tuvo {
namespace {

using testing::Lines;
using testing::SocketPeer;

enum XmlSocketMethod { kConnect = 0, kSend = 1, kClose = 2 };

// What the handlers were called with, in order.
std::vector<std::string>& reports() {
    static std::vector<std::string> lines;
    return lines;
}

const char* const kHandlers[] = {"onConnect", "onData", "onClose", "onXML"};

// A handler: its native data is its index in kHandlers. A document is
// shown as it serializes.
void recordHandler(Raz1NativeCall& call) {
    std::string line = kHandlers[call.methodNumber];
    for (int32_t i = 0; i < call.argc; ++i) {
        std::string shown;
        if (Raz1XmlDocument* d = raz1XmlDocumentOf(call.args[i])) {
            std::u16string out;
            d->serializeDocument(out);
            shown = "xml:";
            for (char16_t c : out)
                shown += c < 0x80 ? char(c) : '?';
        } else {
            char* text = call.player->raz1()->toCString(call.args[i]);
            shown = text ? text : "";
            systemFree(text);
        }
        line += " [" + shown + "]";
    }
    reports().push_back(line);
}

class LegacyXmlSocketThread : public testing::ScriptSocketHost {
protected:
    void SetUp() override {
        ScriptSocketHost::SetUp();
        reports().clear();
    }

    // A new legacy object of the application's content with the three
    // handlers, kept alive as a member of the global object.
    // Without an "onData": "onXML" in its place.
    Raz1Value makeSocket(const char* timeout = nullptr, bool withOnData = true) {
        Raz1Value made;
        enterPlayer(player(), [&] {
            CorePlayer* p = player();
            Raz1Object* o = p->raz1()->newObject();
            o->setSecurityContext(host->createMovieSecurityContext("app:/main.swf"));
            for (uintptr_t i = 0; i < 4; ++i) {
                if ((i == 1 && !withOnData) || (i == 3 && withOnData))
                    continue;
                Raz1Object* f = p->raz1()->newObject();
                f->setCallHandler(recordHandler);
                f->setNativeData(i);
                o->setMemberByName(kHandlers[i], Raz1Value::fromObject(f), 0);
            }
            if (timeout)
                o->setMemberByName("timeout", p->raz1()->newString(timeout), 0);
            p->raz1()->currentGlobalObject()->setMemberByName("keptSocket", Raz1Value::fromObject(o), 0);
            made = Raz1Value::fromObject(o);
        });
        return made;
    }

    // Calls a method with text arguments (a number where one parses as one);
    // the result as text.
    std::string call(Raz1Value self, XmlSocketMethod method, std::vector<std::string> texts) {
        std::string out;
        enterPlayer(player(), [&] {
            CorePlayer* p = player();
            std::vector<Raz1Value> args;
            for (const std::string& t : texts) {
                char* end = nullptr;
                double n = std::strtod(t.c_str(), &end);
                args.push_back(!t.empty() && *end == 0 ? Raz1Value::fromDouble(p, n) : p->raz1()->newString(t.c_str()));
            }
            Raz1NativeCall c{};
            c.player = p;
            c.argc = int32_t(args.size());
            c.args = args.data();
            c.thisValue = self;
            c.methodNumber = uintptr_t(method);
            raz1DispatchXmlSocket(c);
            char* text = p->raz1()->toCString(c.result);
            out = text ? text : "";
            systemFree(text);
        });
        return out;
    }

    // Runs the network steps (bounded) until a report contains `until`.
    Lines pump(const std::string& until, int rounds = 600) {
        for (int round = 0; round < rounds; ++round) {
            serve("", 1);
            for (const std::string& line : reports())
                if (!until.empty() && line.find(until) != std::string::npos)
                    return reports();
            usleep(3000);
        }
        return reports();
    }
};

TEST_F(LegacyXmlSocketThread, MessagesBothWaysWithTheLineServer) {
    SocketPeer peer({"lines"});
    ASSERT_GT(peer.port(), 0);
    Raz1Value s = makeSocket();
    // Nothing is sent before the connection.
    call(s, kSend, {"early"});
    EXPECT_EQ(call(s, kConnect, {"127.0.0.1", std::to_string(peer.port())}), "true");
    EXPECT_EQ(pump("onData [hello]"), (Lines{"onConnect [true]", "onData [hello]"}));
    call(s, kSend, {"one"});
    call(s, kSend, {"a", "5", "b"});
    EXPECT_EQ(pump("echo:a5b"),
              (Lines{"onConnect [true]", "onData [hello]", "onData [echo:one]", "onData [echo:a5b]"}));
    // A close of our own reports nothing, and nothing is sent after it.
    call(s, kClose, {});
    call(s, kSend, {"late"});
    pump("", 20);
    EXPECT_EQ(reports().size(), 4u);
}

TEST_F(LegacyXmlSocketThread, WithoutOnDataMessagesArriveAsXmlDocuments) {
    SocketPeer peer({"lines"});
    ASSERT_GT(peer.port(), 0);
    Raz1Value s = makeSocket(nullptr, false);
    EXPECT_EQ(call(s, kConnect, {"127.0.0.1", std::to_string(peer.port())}), "true");
    EXPECT_EQ(pump("onXML [xml:hello]"), (Lines{"onConnect [true]", "onXML [xml:hello]"}));
    call(s, kSend, {"<a b=\"1\"><c>x &amp; y</c></a>"});
    EXPECT_EQ(pump("onXML [xml:echo:"), (Lines{"onConnect [true]", "onXML [xml:hello]",
                                               "onXML [xml:echo:<a b=\"1\"><c>x &amp; y</c></a>]"}));
    call(s, kClose, {});
}

TEST_F(LegacyXmlSocketThread, MessagesInOneChunkSplitOverChunksAndThePeersClose) {
    // "a", "b" and "c" in one write; "split" over three; an empty message;
    // two UTF-16 ones after their byte-order marks; then the close.
    SocketPeer peer({"tcp-send", "610062006300", "73706c", "69", "7400", "00", "fffee5652c6700", "feff65e5672c00"});
    ASSERT_GT(peer.port(), 0);
    Raz1Value s = makeSocket();
    EXPECT_EQ(call(s, kConnect, {"localhost", std::to_string(peer.port())}), "true");
    EXPECT_EQ(pump("onClose"), (Lines{"onConnect [true]", "onData [a]", "onData [b]", "onData [c]", "onData [split]",
                                      "onData []", "onData [\u65e5\u672c]", "onData [\u65e5\u672c]", "onClose"}));
}

TEST_F(LegacyXmlSocketThread, AConnectNeedsTwoArgumentsAndAPortBelow65536) {
    struct Case {
        const char* name;
        std::vector<std::string> args;
    } cases[] = {{"one argument", {"127.0.0.1"}},
                 {"three arguments", {"127.0.0.1", "80", "x"}},
                 {"port 65536", {"127.0.0.1", "65536"}},
                 {"negative port", {"127.0.0.1", "-1"}}};
    Raz1Value s = makeSocket();
    for (const Case& c : cases)
        EXPECT_EQ(call(s, kConnect, c.args), "false") << c.name;
    pump("", 20);
    EXPECT_EQ(reports(), Lines{});
}

// A refused connect says so only when its deadline passes: the timeout
// property clamped to 250..600000 ms.
TEST_F(LegacyXmlSocketThread, AFailedConnectIsReportedWhenTheClampedTimeoutPasses) {
    struct Case {
        const char* timeout;
        uint64_t deadlineMs;
    } cases[] = {{"100", 250}, {"1000000", 600000}, {nullptr, 20000}};
    for (const Case& c : cases) {
        reports().clear();
        int port = testing::closedPort();
        ASSERT_GT(port, 0);
        Raz1Value s = makeSocket(c.timeout);
        EXPECT_EQ(call(s, kConnect, {"127.0.0.1", std::to_string(port)}), "true");
        pump("", 50);
        EXPECT_EQ(reports(), Lines{}) << (c.timeout ? c.timeout : "none");
        clock.advance(c.deadlineMs - 10);
        pump("", 2);
        EXPECT_EQ(reports(), Lines{}) << (c.timeout ? c.timeout : "none");
        clock.advance(20);
        EXPECT_EQ(pump("onConnect", 5), Lines{"onConnect [false]"}) << (c.timeout ? c.timeout : "none");
    }
}

}  // namespace
}  // namespace tuvo
