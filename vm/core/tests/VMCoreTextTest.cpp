/*
 * Checks how the VM core turns text into settings and state into text: verbose switches, method
 * filters, stack traces, message forms, XML names and XML escaping. Parsers are first called
 * directly on tables of inputs, then through a core whose isVerbose combines the switch bits with
 * the filter text given to setVerboseOnly. Stack trace tests link CallStackEntry objects by scope,
 * so the order in which these locals are made and destroyed is the call stack under test. Printed
 * filter messages are read back from the console's text.
 */
#include <libxml/chvalid.h>

#include "vm/core/MethodFilter.h"
#include "vm/core/Namespace.h"
#include "vm/core/tests/CoreTestSupport.h"
#include "vm/core/tests/VMCoreTestSupport.h"

namespace tuvo::test {
namespace {

class VMCoreTextTest : public VMCoreTest {};

// ---- verbose switches ----

TEST(VerboseSwitchTest, SwitchWords) {
    // The value is the OR of the bits of the known words: "parser,traits" gives 0x40000000 |
    // 0x04000000. An unknown word does not stop the parse: in "verify,bogus,other,interp" both
    // known words count, and the last unknown one, "other", is the one reported.
    struct Case {
        const char* text;
        uint32_t value;
        const char* unrecognised;
    } cases[] = {
        {"interp,verify", 0x30000000u, nullptr},
        {"interpreter", 0x10000000u, nullptr},
        {"parse", 0x40000000u, nullptr},
        {"parser,traits", 0x44000000u, nullptr},
        {"builtins", 0x80000000u, nullptr},
        {"execpolicy", 0x02000000u, nullptr},
        {"nonsense", 0, "nonsense"},
        {"verify,bogus,other,interp", 0x30000000u, "other"},
        {"verify\ninterp", 0x20000000u, nullptr},  // a control byte ends the list
        {"verify\xC3\xA9,interp", 0x20000000u, nullptr},  // so does a byte of 0x80 and more
        {"", 0, nullptr},
        {",,verify", 0x20000000u, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const char* bad = nullptr;
        int32_t badLength = 0;
        EXPECT_EQ(parseVerboseSwitches(c.text, &bad, &badLength), c.value);
        if (c.unrecognised) {
            ASSERT_NE(bad, nullptr);
            // The reported word points into the list and has no terminator of its own, so it must
            // be cut by its length.
            EXPECT_EQ(std::string(bad, size_t(badLength)), c.unrecognised);
        } else {
            EXPECT_EQ(bad, nullptr);
        }
    }
    // Heap words set fields of the separate struct and add nothing to the returned bits, so here
    // the result is the bit of "verify" alone.
    HeapVerboseSwitches heap;
    EXPECT_EQ(parseVerboseSwitches("memstats,sweep,verify", nullptr, nullptr, &heap), 0x20000000u);
    EXPECT_TRUE(heap.memstats);
    EXPECT_TRUE(heap.sweep);
    EXPECT_FALSE(heap.occupancy);
    // A config value of true, 1 or yes turns on all 32 bits, with or without the equals sign.
    // Other text is read as a switch list, and null gives no switches.
    EXPECT_EQ(parseVerboseConfigValue(" = true"), 0xFFFFFFFFu);
    EXPECT_EQ(parseVerboseConfigValue("=1"), 0xFFFFFFFFu);
    EXPECT_EQ(parseVerboseConfigValue("yes"), 0xFFFFFFFFu);
    EXPECT_EQ(parseVerboseConfigValue("= interp"), 0x10000000u);
    EXPECT_EQ(parseVerboseConfigValue(nullptr), 0u);
}

TEST(VerboseSwitchTest, FilterSyntax) {
    struct Case {
        const char* text;
        // A high of 0 means no upper limit. A lone number depends on what follows it: "5" at the
        // end of the text means 5 and up, while "5" before a comma means exactly 5.
        int64_t low, high;  // -1: not a range filter
        char stop;          // the character the cursor is left on
    } cases[] = {
        {"5", 5, 0, 0},
        {"5,7", 5, 5, ','},
        {"-3", 0, 3, 0},
        {"3-9,x", 3, 9, ','},
        {"99999999999999999999", 0x7FFFFFFF, 0, 0},  // saturates instead of overflowing
        {"1-99999999999999999999", 1, 0x7FFFFFFF, 0},
        {"name,x", -1, -1, ','},
        {"%get.*%,x", -1, -1, '%'},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const char* p = c.text;
        MethodFilter* f = parseMethodFilter(&p, ',');
        ASSERT_NE(f, nullptr);
        // The cursor stops on the separator, not past it, so a caller reading a list has to step
        // over it before the next filter.
        EXPECT_EQ(*p, c.stop);
        if (c.low >= 0) {
            // This cast is unchecked, so it depends on the table: rows that yield a name or
            // pattern filter carry -1 and skip it.
            auto* r = static_cast<MethodRangeFilter*>(f);
            EXPECT_EQ(r->low(), c.low);
            EXPECT_EQ(r->high(), c.high);
        }
        delete f;
    }
}

TEST_F(VMCoreTextTest, FiltersNarrowTracesToMethods) {
    core->setVerboseSwitches(kVerboseVerify);
    // The surrounding quotes belong to the setting and not to the first filter, which still reads
    // as exactly 2. The list makes five filters, and a method passes when one of them matches.
    core->setVerboseOnly("\"2,5-6,%^get%,exactName,%[%\"");
    FakeMethod* m1 = newMethod("getX", 1);
    FakeMethod* m2 = newMethod("other", 2);
    FakeMethod* m4 = newMethod("other", 4);
    FakeMethod* m6 = newMethod("exactName", 6);
    FakeMethod* m9 = newMethod("exactNameToo", 9);
    FakeMethod* mGet = newMethod("setget", 10);
    // Without a method, or with the switch off, no filter is consulted.
    EXPECT_TRUE(core->isVerbose(kVerboseVerify));
    EXPECT_FALSE(core->isVerbose(kVerboseInterp, asMethod(m1)));
    EXPECT_EQ(core->methodFilterCount(), 0u);
    EXPECT_TRUE(core->isVerbose(kVerboseVerify, asMethod(m1)));  // %^get%
    // The first query that has both a method and its switch on parses the whole list. The broken
    // pattern "[" counts as a filter too, though it lets none of the methods below through.
    EXPECT_EQ(core->methodFilterCount(), 5u);
    EXPECT_TRUE(core->isVerbose(kVerboseVerify, asMethod(m2)));  // exactly 2
    // Number 4 lies outside 2-2 and 5-6, and "other" fits no name filter.
    EXPECT_FALSE(core->isVerbose(kVerboseVerify, asMethod(m4)));
    EXPECT_TRUE(core->isVerbose(kVerboseVerify, asMethod(m6)));
    EXPECT_FALSE(core->isVerbose(kVerboseVerify, asMethod(m9)));  // exact name only
    // "setget" contains "get" but does not start with it, so the anchor in ^get rejects it.
    EXPECT_FALSE(core->isVerbose(kVerboseVerify, asMethod(mGet)));
    const std::string& out = console.text_;
    EXPECT_NE(out.find("verbose only for methods processed in the range 2-2\n"), std::string::npos) << out;
    EXPECT_NE(out.find("verbose only for methods processed in the range 5-6\n"), std::string::npos);
    EXPECT_NE(out.find("verbose only for methods with names matching '^get'\n"), std::string::npos);
    EXPECT_NE(out.find("verbose only for methods with a name that exactly matches 'exactName'\n"),
              std::string::npos);
    EXPECT_NE(out.find("verbose only for methods with names matching '*** REGULAR EXPRESSION PARSE ERROR *** : "),
              std::string::npos);
    EXPECT_NE(out.find(" in : ['\n"), std::string::npos);
}

TEST_F(VMCoreTextTest, RangeFilters) {
    core->setVerboseSwitches(kVerboseInterp);
    // A missing lower bound reads as 0, and the upper bound is inclusive: 0 and 3 pass, 4 does
    // not.
    core->setVerboseOnly("-3");
    EXPECT_TRUE(core->isVerbose(kVerboseInterp, asMethod(newMethod("a", 0))));
    EXPECT_TRUE(core->isVerbose(kVerboseInterp, asMethod(newMethod("a", 3))));
    EXPECT_FALSE(core->isVerbose(kVerboseInterp, asMethod(newMethod("a", 4))));
    MethodRangeFilter open(5, 0);
    EXPECT_FALSE(open.matches(core, asMethod(newMethod("a", 4))));
    EXPECT_TRUE(open.matches(core, asMethod(newMethod("a", 5000))));
}

TEST_F(VMCoreTextTest, SwitchesOffNeverParseFilters) {
    // Parsing this pattern would print an error, so the empty console shows that the switch is
    // tested before the filter text is touched.
    core->setVerboseOnly("%[%");
    EXPECT_FALSE(core->isVerbose(kVerboseInterp, asMethod(newMethod("x", 1))));
    EXPECT_EQ(core->methodFilterCount(), 0u);
    EXPECT_EQ(console.text_, "");
}

// ---- stack traces ----

TEST_F(VMCoreTextTest, SourcePaths) {
    // Semicolons become path separators: a backslash when the first part contains one, as in
    // "C:\proj", otherwise a slash. An empty middle part or a first part already ending in a slash
    // does not double the separator.
    struct Case {
        const char* file;
        const char* path;
    } cases[] = {
        {"C:\\proj;pkg;A.as", "C:\\proj\\pkg\\A.as"},
        {"src;;B.as", "src/B.as"},
        {"src/;pkg;C.as", "src/pkg/C.as"},
        {"plain.as", "plain.as"},
        {";lead", "/lead"},
    };
    for (const Case& c : cases) {
        TextBuffer buffer(gc);
        TextWriter writer(&buffer);
        writeSourcePath(writer, str(c.file));
        EXPECT_EQ(std::string(buffer.text()), c.path) << c.file;
    }
}

// Recursion keeps one entry alive per level, since an entry is unlinked when its scope ends. The
// trace is taken at the innermost level, whose line is 1; the outermost entry has the starting
// depth as its line.
__attribute__((noinline)) StackTrace* captureAtDepth(VMCore* core, FakeMethod* m, int depth) {
    CallStackEntry entry(core, nullptr, asMethod(m));
    entry.setSourceFile(m->name);
    entry.setLine(depth);
    if (depth == 1)
        return core->captureStackTrace();
    return captureAtDepth(core, m, depth - 1);
}

TEST_F(VMCoreTextTest, TraceTextPrintsAtMostSixtyFourLines) {
    FakeMethod* m = newMethod("f");
    StackTrace* trace = captureAtDepth(core, m, 70);
    ASSERT_NE(trace, nullptr);
    // All 70 entries are captured; the limit of 64 applies to the text alone.
    EXPECT_EQ(trace->count(), 70);
    std::string t = text(trace->toString(core));
    // Counting starts at 1 because the last line has no newline: 63 newlines make 64 lines.
    int lines = 1;
    for (char c : t)
        lines += c == '\n';
    EXPECT_EQ(lines, 64);
    EXPECT_EQ(t.substr(0, 12), "\tat f()[f:1]");
    // These are pointers, so equality means the same String object is returned again, not merely
    // equal text.
    EXPECT_EQ(trace->toString(core), trace->toString(core));  // cached
    EXPECT_EQ(core->callStack(), nullptr);
}

TEST_F(VMCoreTextTest, PseudoEntriesAndUnlinkedEntries) {
    // The cast selects the constructor taking a name. A null name leaves the entry off the stack,
    // and pop then reports false and changes nothing.
    CallStackEntry unlinked(core, static_cast<String*>(nullptr));
    EXPECT_FALSE(unlinked.linked());
    EXPECT_FALSE(unlinked.pop());
    EXPECT_EQ(core->callStack(), nullptr);
    CallStackEntry pseudo(core, str("[render]"));
    EXPECT_TRUE(pseudo.linked());
    EXPECT_EQ(pseudo.depth(), 1);
    FakeMethod* m = newMethod("inner");
    CallStackEntry entry(core, nullptr, asMethod(m));
    EXPECT_EQ(entry.depth(), 2);
    StackTrace* trace = core->captureStackTrace();
    ASSERT_EQ(trace->count(), 2);
    // A pseudo entry has no method; its slot holds the marker 1, which must not be dereferenced.
    // Index 1 is the older entry, as traces run from newest to oldest.
    EXPECT_EQ(reinterpret_cast<uintptr_t>(trace->at(1).method), 1u);
    EXPECT_TRUE(trace->at(1).name->equalsLatin1("[render]"));
    // Elements without a method print nothing.
    EXPECT_EQ(text(trace->toString(core)), "\tat inner()");
    EXPECT_TRUE(entry.pop());
    EXPECT_EQ(core->callStack(), &pseudo);
}

TEST_F(VMCoreTextTest, CallStackRestorerUndoesAnAbortedEntry) {
    CallStackEntry outer(core, nullptr, asMethod(newMethod("outer")));
    // The restorer remembers the top at its construction, so it has to be made after outer and
    // before inner for unwind to return to outer.
    CallStackRestorer restorer(core);
    CallStackEntry inner(core, nullptr, asMethod(newMethod("inner")));
    EXPECT_EQ(core->callStack(), &inner);
    restorer.unwind();
    EXPECT_EQ(core->callStack(), &outer);
    // Inner is still in scope and is destroyed before outer, so it is put back on top to let the
    // entries leave in their nested order.
    core->setCallStack(&inner);
}

// ---- message texts and XML ----

TEST_F(VMCoreTextTest, FormsOfVMThings) {
    EXPECT_EQ(text(core->formatValue(intToValue(42))), "42");
    EXPECT_EQ(text(core->formatMethod(nullptr)), "");
    EXPECT_EQ(text(core->formatMethod(asMethod(newMethod("run")))), "run()");
    EXPECT_EQ(text(core->formatMethod(asMethod(newMethod(nullptr)))), "<anonymous>()");
    EXPECT_EQ(text(core->formatMultiname(nullptr)), "");
    Multiname name(core->publicNamespace(), core->internStringLatin1("x"));
    EXPECT_FALSE(text(core->formatMultiname(&name)).empty());
    EXPECT_EQ(text(core->formatTraitsName(nullptr)), "*");
}

TEST_F(VMCoreTextTest, XmlNames) {
    // Digits, '.', '-', combining marks and extenders such as U+3005 are valid after the first
    // character but not as the first. A colon is refused, although XML's own Name rule allows it.
    struct Case {
        const char16_t* name;
        bool valid;
    } cases[] = {
        {u"a-b", true},       {u"-ab", false},     {u"a:b", false},  {u"", false},
        {u"_x.1", true},      {u"1a", false},      {u"\u00e9t\u00e9", true}, {u"a\u0300", true},
        {u"\u3005x", false},  {u"x\u3005", true},  {u"a b", false},  {u"\u4e00", true},
    };
    for (const Case& c : cases) {
        std::u16string s(c.name);
        ScriptValue v = keep(core->newStringUTF16(s.data(), static_cast<int32_t>(s.size())))->toValue();
        EXPECT_EQ(core->isXmlName(v), c.valid) << printable(s);
    }
}

// The name classes against libxml2's classifiers for every 16-bit unit.
TEST_F(VMCoreTextTest, XmlNameClassesAgreeWithLibxml2) {
    for (uint32_t u = 1; u < 0x10000; u++) {
        // Surrogate halves are not characters by themselves, so libxml2's classes have no answer
        // to compare with.
        if (u >= 0xD800 && u < 0xE000)
            continue;
        char16_t one[1] = {static_cast<char16_t>(u)};
        // The leading 'a' is a valid start, so this string's result depends on whether the unit
        // may follow one.
        char16_t two[2] = {u'a', static_cast<char16_t>(u)};
        bool letter = xmlIsBaseCharQ(u) || xmlIsIdeographicQ(u);
        bool nameChar = letter || xmlIsDigitQ(u) || xmlIsCombiningQ(u) || xmlIsExtenderQ(u) || u == '.' ||
                        u == '-' || u == '_';
        // Releasing back to this mark at the end of the round keeps the kept list from growing
        // over 63,487 rounds.
        size_t mark = keptCount;
        String* first = core->newStringUTF16(one, 1);
        String* second = core->newStringUTF16(two, 2);
        ASSERT_EQ(core->isXmlName(first->toValue()), letter || u == '_') << std::hex << u;
        ASSERT_EQ(core->isXmlName(second->toValue()), nameChar && u != ':') << std::hex << u;
        releaseKept(mark);
    }
}

TEST_F(VMCoreTextTest, XmlEscaping) {
    EXPECT_EQ(text(core->escapeXmlValue(sv(" a<b "))), "a&lt;b");
    // Attribute values keep their edge spaces, while escapeXmlValue above trims them.
    EXPECT_EQ(text(core->escapeAttributeValue(sv(" a<b "))), " a&lt;b ");
    EXPECT_EQ(text(core->escapeElementText(str("&<>\"'"), VMCore::EdgeSpace::Keep)), "&amp;&lt;&gt;\"'");
    // Tab, newline and carriage return become character references because an XML parser turns raw
    // ones in an attribute into spaces. The quote is escaped here but not in element text; '>' is
    // the reverse.
    EXPECT_EQ(text(core->escapeAttributeValue(sv("&<>\"\t\n\r"))), "&amp;&lt;>&quot;&#x9;&#xA;&#xD;");
    EXPECT_EQ(text(core->escapeElementText(str(" \t\r\n "), VMCore::EdgeSpace::Trim)), "");
    EXPECT_EQ(text(core->escapeElementText(nullptr, VMCore::EdgeSpace::Trim)), "");
    // The explicit length is needed: without it the string would end at the zero unit and the
    // escape for it would go untested.
    std::u16string zero(u"a\0b", 3);
    String* z = keep(core->newStringUTF16(zero.data(), 3));
    EXPECT_EQ(text(core->escapeElementText(z, VMCore::EdgeSpace::Keep)), "a&#x0;b");
    EXPECT_EQ(text(core->escapeAttributeValue(z->toValue())), "a&#x0;b");
    // Surrogate pairs stay pairs.
    String* emoji = keep(core->newStringUTF16(u"<\U0001F600>", 4));
    // The four units are '<', two surrogates and '>'; the pair comes out as one four-byte UTF-8
    // sequence.
    EXPECT_EQ(text(core->escapeElementText(emoji, VMCore::EdgeSpace::Keep)), "&lt;\xF0\x9F\x98\x80&gt;");
    // A null script value is converted to the word "null", unlike the null String pointer above,
    // which gives empty text.
    EXPECT_EQ(text(core->escapeXmlValue(kNullObject)), "null");
    EXPECT_EQ(text(core->escapeXmlValue(kUndefinedValue)), "undefined");
    EXPECT_EQ(text(core->escapeXmlValue(intToValue(-3))), "-3");
    EXPECT_EQ(text(core->escapeXmlValue(kTrueValue)), "true");
}

}  // namespace
}  // namespace tuvo::test
