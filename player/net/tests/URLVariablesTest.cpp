// URLVariables: decoding form text (repeated names, plus signs, malformed
// pieces) and encoding it, both checked against python's urllib.parse.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "player/net/tests/NetScriptTestHost.h"

namespace tuvo {
namespace {

using testing::Lines;

class URLVariablesScript : public testing::NetScriptHost {};

TEST_F(URLVariablesScript, DecodeAndEncode) {
    EXPECT_EQ(app("var v:URLVariables = new URLVariables('a=1&a=2&b=x+y');\n"
                  "trace(v.a is Array, v.a.length, v.a[0], v.a[1], v.b);\n"
                  "var w:URLVariables = new URLVariables();\n"
                  "try { w.decode('a=1&'); } catch (e:Error) { trace(e.errorID, w.a); }\n"
                  "try { new URLVariables(''); } catch (e:Error) { trace(e.errorID); }\n"
                  "var x:URLVariables = new URLVariables(); x.a = ['1', '2']; trace(x.toString());\n"
                  "x = new URLVariables(); x.e = []; trace('[' + x + ']');\n"
                  "x = new URLVariables(); x.s = 'a b+c'; trace(x);\n"
                  "x = new URLVariables('k=&=v'); trace(x.k == '', x[''] == 'v');\n"
                  "x = new URLVariables('a=1'); x.decode('a=2&a=3'); trace(x.a);\n"),
              (Lines{"true 2 1 2 x y", "2101 1", "2101", "a=1&a=2", "[]", "s=a%20b%2Bc", "true true", "1,2,3"}));
}

// Form text as python's urlencode writes it is decoded field for field as
// parse_qsl reads it (the values compared as their UTF-8 bytes in
// hexadecimal), and the script's own encoding reads back the same through
// parse_qsl. One python run checks all three.
TEST_F(URLVariablesScript, AgreesWithUrllib) {
    const std::string kForm =
        "name=caf%C3%A9+%26+cr%C3%A8me&plus=1%2B1%3D2&pct=100%25&sym=a%2Fb%3Fc%23d&k+y=%E6%97%A5%E6%9C%AC&e=%F0%9F%98%80";
    Lines lines = app("function hex(s:String):String { var e:String = escapeMultiByte(s), out:String = '';\n"
                      "  for (var i:int = 0; i < e.length; i++) {\n"
                      "    if (e.charAt(i) == '%') { out += e.substr(i + 1, 2); i += 2; }\n"
                      "    else out += e.charCodeAt(i).toString(16).toUpperCase();\n"
                      "  }\n"
                      "  return out; }\n"
                      "var v:URLVariables = new URLVariables('" + kForm + "');\n"
                      "for each (var k:String in ['name', 'plus', 'pct', 'sym', 'k y', 'e']) trace(hex(k) + '=' + hex(v[k]));\n"
                      "trace(v.toString());\n");
    ASSERT_EQ(lines.size(), 7u);
    std::string input;
    for (const std::string& line : lines)
        input += line + "\n";
    const std::string kCheck =
        "import sys, urllib.parse as p\n"
        "lines = sys.stdin.read().split(\"\\n\")\n"
        "fields = [(\"name\", \"caf\\u00e9 & cr\\u00e8me\"), (\"plus\", \"1+1=2\"), (\"pct\", \"100%\"),\n"
        "          (\"sym\", \"a/b?c#d\"), (\"k y\", \"\\u65e5\\u672c\"), (\"e\", \"\\U0001F600\")]\n"
        "hexed = lambda pairs: [k.encode().hex().upper() + \"=\" + v.encode().hex().upper() for k, v in pairs]\n"
        "print(p.urlencode(fields) == \"" + kForm + "\")\n"
        "print(lines[:6] == hexed(fields))\n"
        "print(sorted(hexed(p.parse_qsl(lines[6], keep_blank_values=True))) == sorted(hexed(fields)))\n";
    EXPECT_EQ(testing::runPython(kCheck, input), (Lines{"True", "True", "True"})) << input;
}

}  // namespace
}  // namespace tuvo
