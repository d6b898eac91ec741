// The counts of the values JSON.parse makes: each string value is made held
// once for the array or record it goes into and released once stored, so
// that a parsed document's strings are counted exactly by what holds them
// (one holder: count one, off the zero count table), whichever path stored
// them, and a value dropped for a key met again is listed for the reap. A
// short value met again is the same string, counted once per holder.
#include <map>
#include <string>
#include <vector>

#include "vm/builtins/ArrayObject.h"
#include "vm/builtins/JSONClass.h"
#include "vm/builtins/PlainObjectTable.h"
#include "vm/lib/tests/BuiltinScriptTestSupport.h"

namespace tuvo::test {
namespace {

class JsonValueCountsTest : public BuiltinScriptTest {
protected:
    ScriptValue parse(const std::string& utf8) {
        String* text = keep(core->newStringUTF8(reinterpret_cast<const uint8_t*>(utf8.data()), int32_t(utf8.size())));
        ScriptValue v = 0;
        ScriptValue failure = thrown([&] { v = parseJson(toplevel, text); });
        EXPECT_EQ(failure, 0u) << utf8;
        if (isObjectValue(v) && valueTag(v) == kTagObject)
            keep(objectOf(v));
        return v;
    }

    // Every string reached from v (members and elements) with the path that
    // led to it.
    void strings(ScriptValue v, const std::string& path, std::vector<std::pair<std::string, String*>>& out) {
        if (isStringValue(v)) {
            out.emplace_back(path, stringOf(v));
            return;
        }
        if (!isObjectValue(v) || valueTag(v) != kTagObject || isNull(v))
            return;
        ScriptObject* o = objectOf(v);
        if (ScriptObject* a = o->asArray()) {
            auto* array = static_cast<ArrayObject*>(a);
            for (uint32_t i = 0; i < array->length(); ++i)
                strings(array->get(i), path + "[" + std::to_string(i) + "]", out);
            return;
        }
        ValueHashtable* t = plainObjectTable(o);
        ASSERT_NE(t, nullptr) << path;
        ScriptValue name, member;
        for (int32_t i = nextPlainMember(core, t, 0, name, member); i > 0;
             i = nextPlainMember(core, t, i, name, member))
            strings(member, path + "." + utf8(stringOf(name)), out);
    }
};

TEST_F(JsonValueCountsTest, StringValuesAreCountedOnceByWhatHoldsThem) {
    std::string many = "{";
    for (int i = 0; i < 20; ++i)
        many += (i ? "," : "") + std::string("\"k") + std::to_string(i) + "\":\"v" + std::to_string(i) + "\"";
    many += "}";
    std::string elements = "[";
    for (int i = 0; i < 19; ++i)
        elements += (i ? "," : "") + std::string("\"e") + std::to_string(i) + "\"";
    elements += "]";
    // Each document: records of a key set met for the first time (a
    // table's fill), again (the fill of a layout met before), past the
    // members held at once (one store each), arrays past their batch of
    // pushes, escapes, both widths, one non-ASCII character.
    const char* const cases[] = {
        R"({"a":"xy","b":"zw"})",
        R"([{"a":"one","b":"two"},{"a":"three","b":"four"},{"a":"five","b":"six"}])",
        R"({"s":"tab\tand \"quote\"","w":"\u6771\u4eac","l":"caf\u00e9","e":"\u00e9","n":"\u20ac"})",
        "{\"latin\":\"M\xc3\xbcller\",\"wide\":\"\xe6\x9d\xb1\xe4\xba\xac\",\"one\":\"\xc3\xa9\"}",
        R"({"nested":{"deeper":{"x":"inner"}},"list":[["ab","cd"],"ef"]})",
        // A key met again keeps the later value (the earlier one is
        // released to the reap).
        R"({"a":"first","b":"x","a":"second","c":"yz"})",
    };
    std::vector<std::string> documents(std::begin(cases), std::end(cases));
    documents.push_back(many);
    documents.push_back(elements);
    for (const std::string& document : documents) {
        ScriptValue v = parse(document);
        std::vector<std::pair<std::string, String*>> found;
        strings(v, "", found);
        ASSERT_FALSE(found.empty()) << document;
        std::map<String*, uint32_t> holders;
        for (auto& [path, s] : found)
            holders[s]++;
        for (auto& [path, s] : found) {
            // The VM's shared strings (one ASCII character, the empty one)
            // are counted by the VM as well.
            if (s->length() < 2 && s->isInterned())
                continue;
            EXPECT_EQ(s->refCount(), holders[s]) << document << " at " << path;
            EXPECT_FALSE(s->inZCT()) << document << " at " << path;
        }
    }
}

// Short values met again are one string from their second meeting on, in
// either width and whether or not written with escapes, counted by each of
// its holders (a member dropped for its key met again counting no more),
// and values past the short length are strings of their own.
TEST_F(JsonValueCountsTest, ShortValuesMetAgainAreOneStringCountedByEachHolder) {
    std::string longWord(40, 'q');
    struct Case {
        std::string document;
        std::vector<std::string> samePaths;  // members that are one string
        uint32_t holders;                    // its holders
        std::string own;                     // the first meeting's own string, if kept
    };
    // The first meeting of a word makes a string of its own; from the
    // second on the word is one string.
    const Case cases[] = {
        {R"([{"p":"Malm\u00f6","t":"ab"},{"p":"Malm\u00f6","t":"ab"},{"p":"Malm\u00f6"}])", {"[1].p", "[2].p"}, 2, "[0].p"},
        {"[\"\xe6\x9d\xb1\xe4\xba\xac\",[\"\xe6\x9d\xb1\xe4\xba\xac\"],{\"k\":\"\xe6\x9d\xb1\xe4\xba\xac\"},\"\xe6\x9d\xb1\xe4\xba\xac\"]",
         {"[1][0]", "[2].k", "[3]"}, 3, "[0]"},
        // A 16-bit text's Latin-1 value, narrowed.
        {"[\"\xe6\x9d\xb1\",\"M\xc3\xbcller\",{\"x\":\"M\xc3\xbcller\"},\"M\xc3\xbcller\"]", {"[2].x", "[3]"}, 2, "[1]"},
        {R"(["tab\tx","tab\u0009x",{"a":"tab\tx"}])", {"[1]", "[2].a"}, 2, "[0]"},
        {R"({"a":"same","b":"same","a":"other","c":"same"})", {".b", ".c"}, 2, ""},
        {R"({"x":"kept","a":"gone","b":"kept","a":"kept"})", {".b", ".a"}, 2, ".x"},
    };
    for (const Case& c : cases) {
        ScriptValue v = parse(c.document);
        std::vector<std::pair<std::string, String*>> found;
        strings(v, "", found);
        std::map<std::string, String*> at(found.begin(), found.end());
        String* first = at[c.samePaths[0]];
        ASSERT_NE(first, nullptr) << c.document;
        for (const std::string& path : c.samePaths)
            EXPECT_EQ(at[path], first) << c.document << " at " << path;
        if (!c.own.empty()) {
            ASSERT_NE(at[c.own], nullptr) << c.document;
            EXPECT_NE(at[c.own], first) << c.document;
            EXPECT_EQ(at[c.own]->refCount(), 1u) << c.document;
        }
        EXPECT_EQ(first->refCount(), c.holders) << c.document;
        EXPECT_FALSE(first->inZCT()) << c.document;
    }
    // Long values are never shared.
    std::string thrice = "[\"" + longWord + "\",\"" + longWord + "\",\"" + longWord + "\"]";
    std::vector<std::pair<std::string, String*>> found;
    strings(parse(thrice), "", found);
    ASSERT_EQ(found.size(), 3u);
    EXPECT_NE(found[1].second, found[2].second);
    EXPECT_EQ(found[2].second->refCount(), 1u);
}

// A text that is one string gives it to the caller as any new string is
// given: uncounted, on the zero count table, held by the caller's stack.
TEST_F(JsonValueCountsTest, AWholeTextStringIsTheCallersToCount) {
    for (const char* text : {R"("abcdef")", R"("caf\u00e9 au lait")", "\"\xe6\x9d\xb1\xe4\xba\xac\"", R"("e\u00e9")"}) {
        ScriptValue v = parse(text);
        ASSERT_TRUE(isStringValue(v)) << text;
        EXPECT_EQ(stringOf(v)->refCount(), 0u) << text;
        EXPECT_TRUE(stringOf(v)->inZCT()) << text;
    }
}

}  // namespace
}  // namespace tuvo::test
