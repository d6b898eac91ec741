// ExternalInterface through a page host: the XML call content sends,
// checked byte for byte; the page's values as the helper script writes
// them (run by node) read back by content; calls from the page to
// registered callbacks; and the JavaScript quoting read back by node.
#include <gtest/gtest.h>

#include <fstream>
#include <unistd.h>
#include <string>
#include <vector>

#include "player/api/system/ExternalInterfaceClass.h"
#include "player/core/AppRuntime.h"
#include "player/core/ExternalHost.h"
#include "player/core/PlayerEntry.h"
#include "player/core/tests/HostTestSupport.h"
#include "player/text/tests/ShellCommand.h"
#include "vm/core/UtfConversions.h"

namespace tuvo {
namespace {

using Lines = std::vector<std::string>;

// Stands in for the browser page: it records what the player sends and answers each outgoing call
// with one canned reply. Tests set reply before the script runs and inspect the recorded vectors
// afterwards.
class PageHost final : public ExternalInterfaceHost {
public:
    // Answers false and leaves the result untouched. CallsGoOutInTheXmlCallFormat shows that this
    // neither holds back the calls that follow nor makes the player send the helper script again.
    bool evaluate(const std::string& script, std::string*) override {
        scripts.push_back(script);
        return false;
    }
    // An empty reply counts as a failed call, so a test that expects an answer has to fill reply
    // first. The function name in the request is not looked at.
    bool callOut(const std::string& request, std::string* answer) override {
        requests.push_back(request);
        *answer = reply;
        return !reply.empty();
    }
    void addCallback(const std::string& name) override { names.push_back(name); }
    std::string objectId() override { return "player"; }

    std::vector<std::string> scripts, requests, names;
    std::string reply;
};

// Runs the page's helper script in node on a JavaScript expression: the
// value's XML form.
std::string pageValueXml(const std::string& expression) {
    // The stream is a temporary, destroyed at the end of this statement, so the file is flushed
    // and closed before node opens it. Giving it a name would leave it open while node runs.
    std::ofstream("/tmp/tuvo-external-page.js")
        << kExternalInterfaceHelperScript << "process.stdout.write(__zarvel__toXML(" << expression << "));\n";
    return testing::commandOutput("node /tmp/tuvo-external-page.js");
}

// Fixture that owns the page but does not connect it: a test registers it with
// setExternalInterfaceHost when it wants a bridge, which lets NoPageNoBridge run without one.
class External : public testing::LaunchedHost {
protected:
    // The registered host is the address of a member, so it is withdrawn here, while the fixture
    // still exists and before the base shuts down; otherwise the pointer would outlive the page.
    void TearDown() override {
        setExternalInterfaceHost(nullptr);
        LaunchedHost::TearDown();
    }
    Lines run(const std::string& source) {
        return LaunchedHost::run("import zarvel.external.ExternalInterface;\n" + source);
    }
    // Script text that traces the call's value, or the errorID if it throws, so either outcome
    // gives one output line and the script goes on.
    static std::string attempt(const std::string& call) {
        return "try { trace(" + call + "); } catch (e:Error) { trace(e.errorID); }\n";
    }
    PageHost page;
};

// With no host the properties still answer quietly (false, null, false), while call and
// addCallback both throw error 2067.
TEST_F(External, NoPageNoBridge) {
    EXPECT_EQ(run("trace(ExternalInterface.available, ExternalInterface.objectID, ExternalInterface.activeX);\n" +
                  attempt("ExternalInterface.call('f')") +
                  attempt("ExternalInterface.addCallback('f', function():void {})")),
              (Lines{"false null false", "2067", "2067"}));
}

TEST_F(External, CallsGoOutInTheXmlCallFormat) {
    setExternalInterfaceHost(&page);
    page.reply = "<string>done</string>";
    // Covers each kind of argument in one call: text holding all four escaped characters,
    // fractional and negative numbers, null apart from undefined, nested containers and a date one
    // day after the epoch.
    EXPECT_EQ(run("trace(ExternalInterface.available, ExternalInterface.objectID);\n"
                  "trace(ExternalInterface.call('f', 'a<b&\"\\'', 1.5, -7, true, null, undefined, [1, 'x'],"
                  " {k: 2}, new Date(86400000)));\n"
                  "trace(ExternalInterface.call('say\"x'));\n"),
              (Lines{"true player", "done", "done"}));
    // Fatal, because both requests are indexed below.
    ASSERT_EQ(page.requests.size(), 2u);
    // Array elements travel as properties whose id is the index, objects as properties whose id is
    // the key, and a date as its milliseconds.
    EXPECT_EQ(page.requests[0],
              "<invoke name=\"f\" returntype=\"xml\"><arguments><string>a&lt;b&amp;&quot;&apos;</string>"
              "<number>1.5</number><number>-7</number><true/><null/><undefined/>"
              "<array><property id=\"0\"><number>1</number></property><property id=\"1\"><string>x</string>"
              "</property></array><object><property id=\"k\"><number>2</number></property></object>"
              "<date>86400000</date></arguments></invoke>");
    // A function name cannot end its attribute.
    EXPECT_EQ(page.requests[1], "<invoke name=\"say&quot;x\" returntype=\"xml\"><arguments></arguments></invoke>");
    // The page is given its helper functions once.
    ASSERT_EQ(page.scripts.size(), 1u);
    EXPECT_EQ(page.scripts[0], kExternalInterfaceHelperScript);
}

TEST_F(External, ThePagesValuesReadBack) {
    setExternalInterfaceHost(&page);
    // The doubled backslashes leave escapes for JavaScript to resolve, so node, not the C++
    // compiler, makes the accented letter.
    page.reply = pageValueXml(
        "{s: 'caf\\u00e9 <&> \"q\" \\'a\\'', list: [1, 2.5, -3e-7, 'two'], when: new Date(86400000), no: false,"
        " gone: undefined, nothing: null, inner: {x: 'y'}, 'odd\"name': 1}");
    // Stops here if node gave no usable XML; otherwise the failure would look like a fault in
    // reading the reply.
    ASSERT_NE(page.reply.find("<object>"), std::string::npos) << page.reply;
    // The name 'getState' is arbitrary, as the page answers any call with reply. The traced values
    // keep undefined and null apart, and the accented letter comes back as its two UTF-8 bytes.
    EXPECT_EQ(run("var o:Object = ExternalInterface.call('getState');\n"
                  "trace(o.s); trace(o.list.length, o.list[0], o.list[1], o.list[2], o.list[3]);\n"
                  "trace(o.when.time, o.no, o.gone, o.nothing, o.inner.x, o['odd\"name']);\n"),
              (Lines{"caf\xC3\xA9 <&> \"q\" 'a'", "4 1 2.5 -3e-7 two", "86400000 false undefined null y 1"}));
}

TEST_F(External, ThePageCallsCallbacks) {
    setExternalInterfaceHost(&page);
    // marshallExceptions has to be on for the 'fail' callback's error to reach the page as an
    // answer. The 'ready' line shows that the script ran to its end, so all three callbacks are
    // registered.
    EXPECT_EQ(run("ExternalInterface.addCallback('join', function(a:*, b:*):* { return a + '|' + b.k; });\n"
                  "ExternalInterface.addCallback('fail', function():* { throw new Error('boom'); });\n"
                  "ExternalInterface.addCallback('list', function(n:int):Array { return [n, n * 2]; });\n"
                  "ExternalInterface.marshallExceptions = true;\n"
                  "trace('ready');\n"),
              (Lines{"ready"}));
    EXPECT_EQ(page.names, (std::vector<std::string>{"join", "fail", "list"}));
    std::string joined, failed, listed, missing;
    // These calls start from outside any script, so the test enters the player itself before
    // handing in the requests.
    ASSERT_TRUE(enterPlayer(host->player(), [&] {
        // The argument a&amp;b is decoded to a&b, joined with b.k to make "a&b|3", and escaped
        // again on the way out.
        EXPECT_TRUE(externalInterfaceCallIn(
            host->player(),
            "<invoke name=\"join\" returntype=\"xml\"><arguments><string>a&amp;b</string>"
            "<object><property id=\"k\"><number>3</number></property></object></arguments></invoke>",
            &joined));
        // A throwing callback still counts as a handled call: the result is true and the error
        // travels in the answer.
        EXPECT_TRUE(externalInterfaceCallIn(
            host->player(), "<invoke name=\"fail\" returntype=\"xml\"><arguments></arguments></invoke>", &failed));
        EXPECT_TRUE(externalInterfaceCallIn(
            host->player(), "<invoke name=\"list\" returntype=\"xml\"><arguments><number>4</number></arguments></invoke>",
            &listed));
        // A name without a callback is handled too, with undefined as its answer.
        EXPECT_TRUE(externalInterfaceCallIn(
            host->player(), "<invoke name=\"none\" returntype=\"xml\"><arguments></arguments></invoke>", &missing));
    }));
    EXPECT_EQ(joined, "<string>a&amp;b|3</string>");
    EXPECT_EQ(failed, "<exception>Error: boom</exception>");
    EXPECT_EQ(listed,
              "<array><property id=\"0\"><number>4</number></property><property id=\"1\"><number>8</number>"
              "</property></array>");
    EXPECT_EQ(missing, "<undefined/>");
}

// Runs the JavaScript text a callback answered in node, as the page would
// evaluate it, and prints `show` (an expression over its value v), or what
// it threw.
std::string nodeEvaluates(const std::string& answer, const std::string& show) {
    // The process id keeps test processes running side by side from overwriting each other's
    // files.
    std::string base = "/tmp/tuvo-external-answer-" + std::to_string(::getpid());
    // The answer goes into a file of its own, so its quotes and line breaks reach eval untouched
    // instead of needing escapes inside the program.
    std::ofstream(base + ".txt") << answer;
    // eval sits inside the try, so an answer that throws, or does not parse, is printed as "threw
    // ..." instead of ending node without output.
    std::ofstream(base + ".js") << "const text = require('fs').readFileSync('" << base << ".txt', 'utf8');\n"
                                << "try { const v = eval(text); process.stdout.write(" << show << "); }\n"
                                << "catch (e) { process.stdout.write('threw ' + e); }\n";
    return testing::commandOutput("node " + base + ".js");
}

TEST_F(External, ThePageGetsJavaScriptWhenItAsksForIt) {
    setExternalInterfaceHost(&page);
    // In the raw string \n reaches the script compiler as an escape, so the value holds a real
    // line break. The property name odd":1,x would split into two properties if it were written
    // without escaping its quote.
    EXPECT_EQ(run(R"(ExternalInterface.addCallback('state', function(n:int):Object {
                       var o:Object = {s: 'a"b</script>\n', list: [n, 'two', null, undefined, true],
                                       when: new Date(86400000), inner: {q: -2.5}};
                       o['odd":1,x'] = 2;
                       return o;
                     });
                     ExternalInterface.addCallback('fail', function():* { throw new Error('boom "x"'); });
                     ExternalInterface.addCallback('plain', function():* { return [1, 'q']; });
                     trace('ready');
                  )"),
              (Lines{"ready"}));
    // Hands in one request as the page would and returns the answer text, which stays empty if the
    // call fails.
    auto callIn = [&](const std::string& request) {
        std::string answer;
        EXPECT_TRUE(enterPlayer(host->player(), [&] { EXPECT_TRUE(externalInterfaceCallIn(host->player(), request, &answer)); }));
        return answer;
    };
    std::string state = callIn(
        "<invoke name=\"state\" returntype=\"javascript\"><arguments><number>3</number></arguments></invoke>");
    // The fourth list element is compared with undefined explicitly, because JSON.stringify writes
    // undefined inside an array as null, which would hide a mix-up with the third. The answer must
    // also work as an expression, since eval reads a bare leading brace as a block.
    EXPECT_EQ(nodeEvaluates(state, "JSON.stringify([v.s, v['odd\":1,x'], v.list.length, v.list[0], v.list[1], "
                                   "v.list[2], v.list[3] === undefined, v.list[4], v.when.getTime(), v.inner.q])"),
              "[\"a\\\"b</script>\\n\",2,5,3,\"two\",null,true,true,86400000,-2.5]")
        << state;
    EXPECT_EQ(callIn("<invoke name=\"plain\" returntype=\"javascript\"><arguments></arguments></invoke>"), "[1,\"q\"]");
    EXPECT_EQ(callIn("<invoke name=\"none\" returntype=\"javascript\"><arguments></arguments></invoke>"), "undefined");
    // A marshalled error is thrown in the page with its text.
    EXPECT_EQ(run("ExternalInterface.marshallExceptions = true; trace(ExternalInterface.marshallExceptions);\n"),
              (Lines{"true"}));
    // The callback comes from the first script; the second only turned marshalling on, so
    // callbacks outlast the script that added them.
    std::string failed = callIn("<invoke name=\"fail\" returntype=\"javascript\"><arguments></arguments></invoke>");
    // The shown expression is a constant, so the output tells only whether evaluating the answer
    // threw.
    EXPECT_EQ(nodeEvaluates(failed, "'no throw'"), "threw Error: boom \"x\"") << failed;
}

TEST_F(External, ArrayLikeObjectsErrorsAndClassesCross) {
    setExternalInterfaceHost(&page);
    page.reply = "<class>zarvel.utils.ByteArray</class>";
    // An ordinary object with a length and numbered properties goes out as an array, and an Error
    // goes out as an exception element. The class named in the reply comes back as the class
    // object itself, hence the strict comparison.
    EXPECT_EQ(run("import zarvel.utils.ByteArray;\n"
                  "ExternalInterface.marshallExceptions = true;\n"
                  "trace(ExternalInterface.call('f', {length: 2, 0: 'a', 1: true}, new Error('bad <x>')) === ByteArray);\n"),
              (Lines{"true"}));
    ASSERT_EQ(page.requests.size(), 1u);
    EXPECT_EQ(page.requests[0],
              "<invoke name=\"f\" returntype=\"xml\"><arguments><array><property id=\"0\"><string>a</string>"
              "</property><property id=\"1\"><true/></property></array>"
              "<exception>Error: bad &lt;x&gt;</exception></arguments></invoke>");
}

// Node reads the quoted text back as the same string, whatever it holds,
// and the text holds no raw line break, separator or "</".
TEST(ExternalQuoting, NodeReadsTheQuotedStringBack) {
    // The last character lies outside the 16-bit range, so it is held as a surrogate pair and
    // checks that both halves survive.
    const std::u16string original =
        u"tab\t slash/ back\\ quote\" nl\n cr\r \u0001\u001f \u2028\u2029 caf\u00e9 </script> \U0001F600";
    std::u16string quoted = quoteForJavaScript(original.data(), original.size());
    // The first conversion has no buffer and only yields the length; the second fills the string
    // sized from it.
    std::string utf8(size_t(utf16ToUtf8(quoted.data(), quoted.size(), nullptr, 0)), '\0');
    utf16ToUtf8(quoted.data(), quoted.size(), reinterpret_cast<uint8_t*>(utf8.data()), utf8.size());
    // A raw line break would end a JavaScript string literal, and "</" could close the script
    // element of a page that embeds the text.
    EXPECT_EQ(utf8.find('\n'), std::string::npos);
    EXPECT_EQ(utf8.find("\xE2\x80\xA8"), std::string::npos);
    EXPECT_EQ(utf8.find("</"), std::string::npos);
    // The wanted string is built from unit numbers, so it does not depend on the quoting under
    // test. The final emoji adds 55357 and 56832.
    std::string codes;
    for (char16_t c : original)
        codes += std::to_string(unsigned(c)) + ",";
    // substr drops the comma left after the last number. On a mismatch node prints the string it
    // read, which then appears in the failure message.
    std::ofstream("/tmp/tuvo-external-quote.js")
        << "var q = " << utf8 << ";\nvar want = String.fromCharCode(" << codes.substr(0, codes.size() - 1)
        << ");\nprocess.stdout.write(q === want ? 'same' : 'differ: ' + JSON.stringify(q));\n";
    EXPECT_EQ(testing::commandOutput("node /tmp/tuvo-external-quote.js"), "same");
}

}  // namespace
}  // namespace tuvo
