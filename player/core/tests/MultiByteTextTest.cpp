// readMultiByte and writeMultiByte of the player's data readers and writers
// against python's codecs: what a script writes in a character set is what
// python encodes, and it reads back whole; the text ends at its first NUL;
// an unknown name is the system's code page (UTF-8).
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "player/core/tests/HostTestSupport.h"

namespace tuvo {
namespace {

// Checks text conversion by comparing two independent encoders. One table of cases feeds a python
// script, which prints the expected hex, and a script program run in the launched host, which
// writes, dumps and rereads the same text. Results are matched by index, so both sides must print
// exactly one line per case in table order. A second test covers embedded NULs, partial units and
// reads past the end.
struct Case {
    const char* charset;  // as a script names it
    const char* codec;    // python's name
    const char* text;     // an ActionScript string literal's body, and python's
};

const Case kCases[] = {
    {"utf-8", "utf-8", "h\\u00e9llo \\u20ac"},
    {"iso-8859-1", "latin-1", "h\\u00e9llo"},
    {"windows-1251", "cp1251", "\\u043f\\u0440\\u0438\\u0432\\u0435\\u0442"},
    {"shift_jis", "shift_jis", "\\u65e5\\u672c\\u8a9e"},
    {"gb2312", "gbk", "\\u4e2d\\u6587"},
    {"utf-16be", "utf-16-be", "a\\u20ac"},
    {"unicode", "utf-16-le", "a\\u20ac"},
    {"x-no-such-charset", "utf-8", "\\u00e9t\\u00e9"},
};

std::vector<std::string> pythonHex() {
    std::string script;
    for (const Case& c : kCases)
        script += std::string("print('") + c.text + "'.encode('" + c.codec + "').hex())\n";
    std::string command = "python3 -c \"" + script + "\"";
    FILE* p = popen(command.c_str(), "r");
    std::vector<std::string> lines;
    // An empty result fails the caller's count check. A missing python3 ends there too, since the
    // shell still starts but prints nothing.
    if (!p)
        return lines;
    char line[512];
    while (fgets(line, sizeof line, p)) {
        std::string s = line;
        if (!s.empty() && s.back() == '\n')
            s.pop_back();
        lines.push_back(s);
    }
    pclose(p);
    return lines;
}

using MultiByteText = testing::LaunchedHost;

TEST_F(MultiByteText, ScriptsWriteWhatPythonEncodesAndReadItBack) {
    std::vector<std::string> expected = pythonHex();
    ASSERT_EQ(expected.size(), std::size(kCases)) << "python3 gave no answer";
    std::string program =
        "import zarvel.utils.ByteArray;\n"
        "function hex(b:ByteArray):String { var s:String = ''; for (var i:int = 0; i < b.length; i++) {"
        " var h:String = b[i].toString(16); s += (h.length < 2 ? '0' : '') + h; } return s; }\n";
    for (const Case& c : kCases) {
        // Each case runs in its own function, which keeps its variables local.
        program += std::string("(function():void { var t:String = '") + c.text + "'; var b:ByteArray = new ByteArray();"
                   " b.writeMultiByte(t, '" + c.charset + "'); var h:String = hex(b); b.position = 0;"
                   " var back:String = b.readMultiByte(b.length, '" + c.charset + "');"
                   " trace(h + ' ' + (back == t) + ' ' + b.position); })();\n";
    }
    std::vector<std::string> lines = run(program);
    ASSERT_EQ(lines.size(), std::size(kCases));
    // Two hex digits make one byte, so half the length is the position after reading everything:
    // utf-16be gives "006120ac true 4".
    for (size_t i = 0; i < std::size(kCases); ++i)
        EXPECT_EQ(lines[i], expected[i] + " true " + std::to_string(expected[i].size() / 2)) << kCases[i].charset;
}

// The position moves past the NUL to the requested length. In two-byte text only a whole zero unit
// ends it, and 3 bytes hold one unit, leaving position 2. Asking for 7 of 6 bytes throws 2030.
TEST_F(MultiByteText, TheTextEndsAtItsFirstNulAndTheLengthIsRead) {
    EXPECT_EQ(run("import zarvel.utils.ByteArray;\n"
                  "var b:ByteArray = new ByteArray();\n"
                  "for each (var x:int in [0x61, 0x62, 0, 0x63, 0x64]) b.writeByte(x);\n"
                  "b.position = 0; trace(b.readMultiByte(5, 'utf-8') + ' ' + b.position);\n"
                  "b.position = 0; trace(b.readMultiByte(0, 'utf-8').length + ' ' + b.position);\n"
                  "var w:ByteArray = new ByteArray();\n"
                  "for each (var y:int in [0x61, 0, 0, 0, 0x62, 0]) w.writeByte(y);\n"
                  "w.position = 0; trace(w.readMultiByte(6, 'unicode') + ' ' + w.position);\n"
                  "w.position = 0; trace(w.readMultiByte(3, 'unicode') + ' ' + w.position);\n"
                  "w.position = 0; try { w.readMultiByte(7, 'utf-8'); } catch (e:Error) { trace(e.errorID); }\n"),
              (std::vector<std::string>{"ab 5", "0 0", "a 6", "a 2", "2030"}));
}

}  // namespace
}  // namespace tuvo
