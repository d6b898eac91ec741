// The legacy XML tokens class: a table of texts with the token list each
// gives (kinds, values, empty flags, attributes, failure codes, the version
// rules of entities and line breaks), and well-formed documents whose
// tokens match the events python's expat parser reports for them.
#include <algorithm>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "player/base/CStringHelpers.h"
#include "player/legacy/Raz1PlayerState.h"
#include "player/legacy/tests/LegacyTestSupport.h"
#include "player/text/tests/ShellCommand.h"

namespace tuvo {
namespace {

using testing::LegacyPlayer;

// Runs the native numbered 300, 0 inside the player and turns the list object it fills into plain
// strings, so that expectations are simple vectors of lines. tokens() does the run, member() reads
// one property of a script object, and bytes() makes a script value printable.
class LegacyXmlTokens : public LegacyPlayer {
protected:
    // lines has one string per token in index order; result is the native's numeric return, or
    // -100 when it returned undefined.
    struct Tokens {
        std::vector<std::string> lines;
        double result = 0;
    };
    // The tokens of text as lines: "type value [empty] name=value...", the
    // attributes in the list's order; bytes outside ASCII as \xHH.
    Tokens tokens(const std::string& source, int32_t version, bool ignoreWhite) {
        Tokens out;
        inPlayer([&] {
            // Set before the call and before bytes() runs, since the same source can give other
            // bytes under another version.
            player->raz1()->currentVersion = version;
            Raz1Object* list = player->raz1()->newObject();
            // The native's own object is a fresh, empty one. The tokens arrive in the second
            // argument, so list is kept and read back after the call.
            Raz1Value r = testing::callNative(player, 300, 0, Raz1Value::fromObject(player->raz1()->newObject()),
                                              {player->raz1()->stringFromBytes(source.c_str(), version),
                                               Raz1Value::fromObject(list), Raz1Value::fromBool(ignoreWhite)});
            // -100 lies outside the codes the table expects, 0 down to -8, so an undefined return
            // can't pass for one of them.
            out.result = r.isUndefined() ? -100 : player->raz1()->toNumber(r);
            // Tokens are looked up by the names "0", "1" and so on until one is missing or is no
            // object. No length is needed, but a gap would end the list early.
            for (int32_t i = 0;; ++i) {
                Raz1Value t;
                if (!player->raz1()->getMemberByName(list, std::to_string(i).c_str(), &t, 0, nullptr) || !t.isObject())
                    break;
                // The separator is written even before an empty value. A text token of one space
                // therefore reads "3" followed by two spaces, as the table has it.
                std::string line = bytes(member(t, "type")) + " " + bytes(member(t, "value"));
                if (player->raz1()->toBoolean(member(t, "empty")))
                    line += " empty";
                // attrs may be null, in which case the loop condition adds nothing to the line.
                Raz1Object* attrs = member(t, "attrs").object();
                for (uint32_t k = 0; attrs && k < attrs->count(); ++k) {
                    Raz1Property& p = attrs->properties()[k];
                    line += " " + bytes(Raz1Value::fromString(p.name())) + "=" + bytes(p.value());
                }
                out.lines.push_back(line);
            }
        });
        return out;
    }
    // The lookup's return value is dropped, so a caller sees only the value; o must hold an
    // object.
    Raz1Value member(Raz1Value o, const char* n) {
        Raz1Value v;
        player->raz1()->getMemberByName(o.object(), n, &v, 0, nullptr);
        return v;
    }
    // The value's bytes in the running version's encoding.
    std::string bytes(Raz1Value v) {
        // c owns the buffer that p walks, so it has to live until the loop is done. The walk ends
        // at the first zero byte.
        OwnedCString c(player->raz1()->toCString(v));
        std::string out;
        for (const char* p = c.get(); *p; ++p) {
            // Kept as a signed char, a byte such as 0xC4 would widen to FFFFFFC4 in the format
            // below instead of printing as C4.
            auto b = static_cast<unsigned char>(*p);
            if (b >= 0x20 && b < 0x7F) {
                out.push_back(char(b));
            } else {
                // An escape is four characters and a terminator, so eight bytes are enough.
                char hex[8];
                std::snprintf(hex, sizeof hex, "\\x%02X", b);
                out += hex;
            }
        }
        return out;
    }
};

// Each row is a separate run with a new list, so rows can be added or reordered freely.
TEST_F(LegacyXmlTokens, TableOfTexts) {
    struct Case {
        const char* source;
        int32_t version;
        bool ignoreWhite;
        double result;
        std::vector<std::string> lines;
    };
    // Type 1 covers start and end tags, an end tag's value beginning with a slash. Attributes read
    // back in the reverse of source order: b then c gives "c=2 b=1". &#300; is 0x12C: version 5
    // gives the bytes 01 2C, the second a printable comma, while version 8 gives the UTF-8 bytes
    // C4 AC. A failing row still lists the tokens completed before the failure, and a comment
    // leaves no token at all.
    const Case cases[] = {
        {"<a b=\"1\"/>", 8, false, 0, {"1 a empty b=1"}},
        {"<a b=\"1\" c='2'>x</a>", 8, false, 0, {"1 a c=2 b=1", "3 x", "1 /a"}},
        {"<a> <b/> </a>", 8, true, 0, {"1 a", "1 b empty", "1 /a"}},
        {"<a> <b/> </a>", 8, false, 0, {"1 a", "3  ", "1 b empty", "3  ", "1 /a"}},
        // Skipped white space at the end is the end.
        {"<a/> ", 8, true, 0, {"1 a empty"}},
        {"<a/> ", 5, true, 0, {"1 a empty"}},
        {"<?xml version=\"1.0\"?><!DOCTYPE r [<!ENTITY e \"<x>\">]><r/>", 8, false, 0,
         {"4 <?xml version=\"1.0\"?>", "5 <!DOCTYPE r [<!ENTITY e \"<x>\">]>", "1 r empty"}},
        {"<r><![CDATA[a<b &amp; c]]></r>", 8, false, 0, {"1 r", "6 a<b &amp; c", "1 /r"}},
        {"<r><!-- a -- b -->t</r>", 8, false, 0, {"1 r", "3 t", "1 /r"}},
        {"t &amp; &LT; &#65;&#x41; &nosuch; & x; &#0;", 8, false, 0, {"3 t & < AA &nosuch; & x; &#0;"}},
        {"&#300;", 5, false, 0, {"3 \\x01,"}},
        {"&#300;", 8, false, 0, {"3 \\xC4\\xAC"}},
        {"<a b='x&quot;y' c=\"&#233;\"/>", 8, false, 0, {"1 a empty c=\\xC3\\xA9 b=x\"y"}},
        // Line breaks inside a value: refused below version 7.
        {"<a b='x\ny'/>", 6, false, -8, {}},
        {"<a b='x\ny'/>", 7, false, 0, {"1 a empty b=x\\x0Ay"}},
        // Failures end the list with their code.
        {"<a>x<![CDATA[y", 8, false, -2, {"1 a", "3 x"}},
        {"<?xml version='1.0'", 8, false, -3, {}},
        {"<!DOCTYPE r [<x>", 8, false, -4, {}},
        {"<a/><!-- open", 8, false, -5, {"1 a empty"}},
        {"<a b=1/>", 8, false, -6, {}},
        {"<>", 8, false, -6, {}},
        {"<a", 8, false, -6, {}},
        {"<a b='x<y'/>", 8, false, -8, {}},
        {"", 8, false, 0, {}},
    };
    // EXPECT lets the remaining rows run after a mismatch, and the source and version in the
    // message tell which row it was.
    for (const Case& c : cases) {
        Tokens t = tokens(c.source, c.version, c.ignoreWhite);
        EXPECT_EQ(t.result, c.result) << c.source << " (version " << c.version << ")";
        EXPECT_EQ(t.lines, c.lines) << c.source << " (version " << c.version << ")";
    }
}

// Covers two refused calls: one with only two arguments, and one with three where a string stands
// in the list's place.
TEST_F(LegacyXmlTokens, WithoutThreeArgumentsNothingHappens) {
    inPlayer([&] {
        Raz1Object* list = player->raz1()->newObject();
        Raz1Value self = Raz1Value::fromObject(player->raz1()->newObject());
        Raz1Value r = testing::callNative(player, 300, 0, self, {name("<a/>"), Raz1Value::fromObject(list)});
        EXPECT_TRUE(r.isUndefined());
        r = testing::callNative(player, 300, 0, self, {name("<a/>"), name("not a list"), Raz1Value::fromBool(false)});
        EXPECT_TRUE(r.isUndefined());
        // Only the first call was given this list, so the count speaks for that call alone.
        EXPECT_EQ(list->count(), 0u);
    });
}

// Well-formed documents: our tokens, read as parser events (an empty tag
// is a start and an end, attributes sorted, declarations left out, the
// texts around a comment one run), are the events expat reports.
TEST_F(LegacyXmlTokens, WellFormedDocumentsMatchExpat) {
    // The sources mix what the two sides could treat differently: empty tags, both quote styles,
    // CDATA, a comment between white space and a name with a prefix. The euro sign appears both as
    // raw UTF-8 and as &#8364;, which must come out alike, and &#x1F600; lies above 0xFFFF.
    const std::vector<std::string> sources = {
        "<?xml version=\"1.0\"?><menu id='m'><item label=\"Caf&#233; &amp; bar\" price='3'/>"
        "<item label='&lt;tea&gt;'>hot <b>now</b> &quot;fresh&quot;</item><![CDATA[a<b & c]]></menu>",
        "<a>\n  <b c='x y' a=\"&#x1F600;\">\xE2\x82\xAC &#8364;</b>\n  <!-- dropped -->\n</a>",
        "<r xmlns:p=\"urn:p\"><p:x p:k='v'/>tail&apos;s</r>",
    };
    std::string ours;
    for (const std::string& s : sources) {
        // This first run serves only to stop the test on a failing document. The second run below
        // reads the token objects themselves, as names, values and attributes are needed apart.
        Tokens t = tokens(s, 8, false);
        ASSERT_EQ(t.result, 0) << s;
        inPlayer([&] {
            player->raz1()->currentVersion = 8;
            Raz1Object* list = player->raz1()->newObject();
            testing::callNative(player, 300, 0, Raz1Value::fromObject(player->raz1()->newObject()),
                                {name(s.c_str()), Raz1Value::fromObject(list), Raz1Value::fromBool(false)});
            // 0 is not the text type, so a text at the start of a document opens a new "text "
            // line.
            int32_t previousType = 0;
            for (int32_t i = 0;; ++i) {
                Raz1Value tok;
                if (!player->raz1()->getMemberByName(list, std::to_string(i).c_str(), &tok, 0, nullptr))
                    break;
                int32_t type = player->raz1()->toInteger(member(tok, "type"));
                std::string value = bytes(member(tok, "value"));
                // Has to be read before previousType is overwritten. Since a comment leaves no
                // token, two text tokens in a row are the sign that one stood between them.
                bool lastWasText = previousType == 3;
                previousType = type;
                // "/menu" becomes "end menu". Reading value[0] is fine for an empty value too,
                // where std::string gives a zero character.
                if (type == 1 && value[0] == '/') {
                    ours += "end " + value.substr(1) + "\n";
                    continue;
                }
                // Types without a branch here, such as 4 for the XML declaration, write nothing;
                // the Python script likewise sets no handler for declarations.
                if (type == 1) {
                    std::vector<std::string> attrs;
                    Raz1Object* a = member(tok, "attrs").object();
                    for (uint32_t k = 0; k < a->count(); ++k)
                        attrs.push_back(bytes(Raz1Value::fromString(a->properties()[k].name())) + "=" + bytes(a->properties()[k].value()));
                    // The list's order differs from the source's, so both sides sort the finished
                    // "name=value" strings to compare equal.
                    std::sort(attrs.begin(), attrs.end());
                    ours += "start " + value;
                    for (const std::string& x : attrs)
                        ours += " " + x;
                    ours += "\n";
                    if (player->raz1()->toBoolean(member(tok, "empty")))
                        ours += "end " + value + "\n";
                } else if (type == 3) {
                    // Text on both sides of a comment is one run to a parser.
                    if (lastWasText)
                        ours.pop_back();
                    else
                        ours += "text ";
                    // Values are escaped, so the newline added here is the only real one and
                    // popping it reopens the line. In the second document the texts around the
                    // comment become one line: "text \x0A  \x0A".
                    ours += value + "\n";
                } else if (type == 6) {
                    // A section stays apart from the text beside it, just as the script flushes at
                    // both ends of a CDATA section.
                    ours += "cdata " + value + "\n";
                }
            }
        });
        // The script prints the same mark after each document, which keeps the events of
        // neighbouring documents apart.
        ours += "--\n";
    }
    // Each document is ended by a zero byte, which XML text can't contain, so the script can split
    // on it. The empty piece after the last one is cut by [:-1].
    std::string joined;
    for (const std::string& s : sources)
        joined += s + std::string(1, '\0');
    // The temporary stream closes at the end of the statement, so the file is complete before
    // python opens it.
    std::ofstream("/tmp/tuvo-legacy-xml-tokens.bin", std::ios::binary) << joined;
    // Expat may deliver one text in several pieces, so they gather in a list until flush() joins
    // them at the next tag or CDATA edge. endCdata flushes before it clears the flag, or the
    // section would be labelled as text. esc() keeps 32 to 126 and escapes the rest by UTF-8 byte,
    // exactly as bytes() does.
    std::ofstream("/tmp/tuvo-legacy-xml-tokens.py") << R"PY(import sys, xml.parsers.expat as X
def esc(s):
    return "".join(c if 32 <= ord(c) < 127 else "".join("\\x%02X" % b for b in c.encode()) for c in s)
for doc in open(sys.argv[1], "rb").read().split(b"\x00")[:-1]:
    out = []; text = []; cdata = [False]
    def flush():
        if text:
            out.append(("cdata " if cdata[0] else "text ") + esc("".join(text)))
            text.clear()
    def start(n, a):
        flush()
        out.append(" ".join(["start " + n] + sorted(esc(k) + "=" + esc(v) for k, v in a.items())))
    def end(n):
        flush()
        out.append("end " + n)
    def startCdata():
        flush()
        cdata[0] = True
    def endCdata():
        flush()
        cdata[0] = False
    p = X.ParserCreate()
    p.StartElementHandler = start
    p.EndElementHandler = end
    p.CharacterDataHandler = text.append
    p.StartCdataSectionHandler = startCdata
    p.EndCdataSectionHandler = endCdata
    p.Parse(doc, True)
    flush()
    for line in out:
        print(line)
    print("--")
)PY";
    // -S skips the site module and -E ignores PYTHON variables, so the machine's Python settings
    // don't affect the run.
    std::string expat =
        testing::commandOutput("python3 -S -E /tmp/tuvo-legacy-xml-tokens.py /tmp/tuvo-legacy-xml-tokens.bin");
    // ours holds at least the "--" marks, so a script that prints nothing fails the test.
    EXPECT_EQ(ours, expat);
}

}  // namespace
}  // namespace tuvo
