// Legacy native class 14 (ExternalInterface of ActionScript 1 and 2): the
// escape, unescape and quote methods, and evaluation and calls out through
// a page host.
#include <string>
#include <vector>

#include "player/core/ExternalHost.h"
#include "player/legacy/Raz1PlayerState.h"
#include "player/legacy/tests/LegacyTestSupport.h"

namespace tuvo {
namespace {

using testing::LegacyPlayer;

class Page final : public ExternalInterfaceHost {
public:
    bool evaluate(const std::string& script, std::string* answer) override {
        *answer = "evaluated " + script;
        return true;
    }
    bool callOut(const std::string& request, std::string* answer) override {
        requests.push_back(request);
        *answer = "<string>ok</string>";
        return true;
    }
    void addCallback(const std::string&) override {}
    std::vector<std::string> requests;
};

class LegacyExternal : public LegacyPlayer {
protected:
    // A page lives on a test's stack, so the host is cleared before the next test could reach it.
    void TearDown() override {
        setExternalInterfaceHost(nullptr);
        LegacyPlayer::TearDown();
    }
    // The arguments are taken by value, so the pointer handed to the call stays valid until the
    // dispatch returns.
    Raz1Value call(int32_t method, std::vector<Raz1Value> args = {}) {
        Raz1NativeCall c{};
        c.player = player;
        c.argc = int32_t(args.size());
        c.args = args.data();
        c.thisValue = Raz1Value::undefined();
        c.methodNumber = uintptr_t(method);
        raz1DispatchXmlEscape(c);
        return c.result;
    }
    void version(int32_t v) { player->raz1()->currentVersion = v; }
};

TEST_F(LegacyExternal, EscapesAndQuotes) {
    inPlayer([&] {
        version(9);
        EXPECT_EQ(text(call(5, {name("a<b>&\"'")})), "a&lt;b&gt;&amp;&quot;&apos;");
        // The text is decoded once and only by name: "&amp;x;" gives "&x;", while "&nbsp;" and
        // "&#65;" stay as they are.
        EXPECT_EQ(text(call(6, {name("&lt;b&gt;&amp;x;&nbsp;&#65;")})), "<b>&x;&nbsp;&#65;");
        // The backslash and the separators too: none can end the page's
        // literal.
        EXPECT_EQ(text(call(7, {name("a\n\r\"\\ \xE2\x80\xA8")})), "a\\n\\r\\\"\\\\ \\u2028");
        EXPECT_EQ(text(call(5, {name("")})), "");
        // An empty argument gives the empty string at version 9 but null at version 8.
        version(8);
        EXPECT_TRUE(call(5, {name("")}).isNull());
        EXPECT_TRUE(call(6, {name("")}).isNull());
        EXPECT_FALSE(player->raz1()->toBoolean(call(8)));
        EXPECT_FALSE(player->raz1()->toBoolean(call(100)));
        EXPECT_TRUE(call(99).isUndefined());
    });
}

TEST_F(LegacyExternal, EvaluationAndCallsGoToThePage) {
    inPlayer([&] {
        EXPECT_TRUE(call(3, {name("1+1")}).isNull());
        Page page;
        setExternalInterfaceHost(&page);
        EXPECT_EQ(text(call(3, {name("1+1")})), "evaluated 1+1");
        // Null comes back even with a page set; had the page been asked, the answer would start
        // with "evaluated ".
        EXPECT_TRUE(call(3, {name("")}).isNull());
        EXPECT_EQ(text(call(4, {name("<invoke name=\"f\"/>")})), "<string>ok</string>");
        EXPECT_EQ(page.requests, (std::vector<std::string>{"<invoke name=\"f\"/>"}));
        EXPECT_TRUE(call(1).isNull());
        EXPECT_FALSE(
            player->raz1()->toBoolean(call(2, {name("f"), Raz1Value::fromObject(player->raz1()->newObject())})));
        setExternalInterfaceHost(nullptr);
    });
}

}  // namespace
}  // namespace tuvo
