// Clipboard from application script: the general clipboard's text is the
// one the text fields and the desktop share (the host's clipboard), the
// other formats and a script's own formats stay in the process, handlers
// render on each read, and private clipboards keep their own data.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "player/core/tests/HostTestSupport.h"
#include "player/text/EditCommands.h"

namespace tuvo {
namespace {

using Lines = std::vector<std::string>;

// The host's clipboard as the desktop keeps it.
class HostClipboard final : public TextClipboard {
public:
    // Answers the flag, not whether the value is empty. setText writes both fields and nothing
    // sets the flag back, so after setText(u"") this still says true beside an empty text.
    bool hasText() override { return held; }
    std::u16string text() override { return value; }
    void setText(const std::u16string& t) override {
        value = t;
        held = true;
    }
    bool held = false;
    std::u16string value;
};

class Clipboards : public testing::LaunchedHost {
protected:
    void SetUp() override {
        LaunchedHost::SetUp();
        // The player is handed a pointer to a member of this fixture, so it must be taken back
        // before the fixture is destroyed; TearDown does that.
        setTextClipboard(&clipboard);
    }
    void TearDown() override {
        // Withdrawn first, so the base tear-down no longer runs with this clipboard installed.
        setTextClipboard(nullptr);
        LaunchedHost::TearDown();
    }
    Lines run(const std::string& source) {
        // The prelude declares g afresh for each program, so a test may call this twice. What the
        // first program left on the clipboard is still there for the second.
        return LaunchedHost::run("import zarvel.desktop.*;\nimport zarvel.errors.*;\nimport zarvel.utils.*;\n"
                                 "var g:Clipboard = Clipboard.generalClipboard;\n" +
                                 source);
    }
    static std::string attempt(const std::string& call) {
        // The call becomes an argument of trace, so it must be an expression, not a statement.
        // trace puts a space between its arguments: clearing a null format gives "2007 Parameter
        // format must be non-null."
        return "try { trace(" + call + "); } catch (e:Error) { trace(e.errorID, e.message); }\n";
    }
    HostClipboard clipboard;
};

TEST_F(Clipboards, GeneralTextIsTheHostsText) {
    clipboard.setText(u"from the desktop \u00e9");
    EXPECT_EQ(run("trace(g.formats, g.hasFormat(ClipboardFormats.TEXT_FORMAT));\n"
                  "trace(g.getData('tuvo:text'));\n"
                  "trace(g.setData(ClipboardFormats.TEXT_FORMAT, 'hi'), g.getData('tuvo:text'));\n"
                  "trace(Clipboard.generalClipboard == g);\n"),
              (Lines{"tuvo:text true", "from the desktop \xC3\xA9", "true hi", "true"}));
    EXPECT_EQ(clipboard.value, u"hi");
    // Cleared text counts as none.
    EXPECT_EQ(run("g.clearData('tuvo:text');\n"
                  "trace(g.getData('tuvo:text'));\n" +
                  attempt("g.getData('tuvo:text', 'sideways')")),
              (Lines{"null", "0 Illegal value for transferMode: sideways"}));
    // The clear arrives here as an empty text replacing "hi". hasText still answers true at this
    // point, yet the script read null: empty text is treated as no text.
    EXPECT_EQ(clipboard.value, u"");
}

TEST_F(Clipboards, OtherFormatsStayInTheProcess) {
    // The default read returns the same object, while CLONE_ONLY returns a copy, hence "true
    // false". Storing with a third argument of false rules cloning out, so 'cloneOnly' then reads
    // null. An unknown 'tuvo:' name and the file promise list are refused with false, not an
    // error. After clear() the custom format is gone but one format is still listed.
    EXPECT_EQ(run("trace(g.setData(ClipboardFormats.HTML_FORMAT, '<b>b</b>'), g.getData('tuvo:html'));\n"
                  "trace(g.getData(ClipboardFormats.URL_FORMAT));\n"
                  "var o:Object = {a: 1, list: [2, 3]};\n"
                  "trace(g.setData('my:thing', o), g.hasFormat('my:thing'));\n"
                  "trace(g.getData('my:thing') == o, g.getData('my:thing', ClipboardTransferMode.CLONE_ONLY) == o);\n"
                  "var clone:Object = g.getData('my:thing', 'clonePreferred');\n"
                  "trace(clone.a, clone.list.join('+'));\n"
                  "trace(g.setData('only:ref', o, false), g.getData('only:ref', 'cloneOnly'));\n"
                  "trace(g.setData('tuvo:unknown', 'x'), g.setData(ClipboardFormats.FILE_PROMISE_LIST_FORMAT, []));\n"
                  "g.clear(); trace(g.formats.length, g.getData('my:thing'));\n"),
              (Lines{"true <b>b</b>", "null", "true true", "true false", "1 2+3", "true null", "false false",
                     "1 null"}));
}

TEST_F(Clipboards, HandlersRenderOnEachRead) {
    // The counter in the handler shows that a rendered text is not reused: two reads give "made 1"
    // and "made 2". On the private clipboard the data set earlier is what the read returns, and
    // the throwing handler's error does not reach the script.
    EXPECT_EQ(run("var n:int = 0;\n"
                  "trace(g.setDataHandler('tuvo:text', function():String { return 'made ' + (++n); }));\n"
                  "trace(g.getData('tuvo:text')); trace(g.getData('tuvo:text'));\n"
                  "var p:Clipboard = new Clipboard();\n"
                  "p.setData('tuvo:text', 'kept');\n"
                  "p.setDataHandler('tuvo:text', function():String { throw new Error('no'); });\n"
                  "trace(p.getData('tuvo:text'));\n"),
              (Lines{"true", "made 1", "made 2", "kept"}));
    // Rendering also writes the result to the host, so the last text rendered is the one left
    // there.
    EXPECT_EQ(clipboard.value, u"made 2");
}

TEST_F(Clipboards, NullArgumentsAndPrivateClipboards) {
    // The message names the argument that was null, so the data and format checks can be told
    // apart under the one id 2007. The last line checks that private text does not show up on the
    // general clipboard.
    EXPECT_EQ(run(attempt("g.setData(null, 'x')") + attempt("g.setData('tuvo:text', null)") +
                  attempt("g.setDataHandler('tuvo:text', null)") + attempt("g.clearData(null)") +
                  "var p:Clipboard = new Clipboard(); p.setData('tuvo:text', 'private');\n"
                  "trace(p.formats, g.getData('tuvo:text') != 'private');\n"),
              (Lines{"2007 Parameter format must be non-null.", "2007 Parameter data must be non-null.",
                     "2007 Parameter handler must be non-null.", "2007 Parameter format must be non-null.",
                     "tuvo:text true"}));
}

}  // namespace
}  // namespace tuvo
