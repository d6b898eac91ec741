// The members of an object as the debugger lists them at a stop, through
// the python client of tools/debugger over loopback: what its class and
// the class's bases declare (variables and constants with their values,
// methods and accessors as functions, each name once, non-public ones
// qualified by their namespace), the class names of the chain when asked,
// then its dynamic properties; a qualified name reads its member back.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "platform/linux/app/tests/DebuggedMovie.h"
#include "player/debugger/tests/DebugWireText.h"

namespace tuvo {
namespace debugger_members_test {

// Line numbers matter: the breakpoint names one.
const char kProgram[] =
    "package {\n"                                                   // 1
    "  import zarvel.display.Sprite;\n"                             // 2
    "  public dynamic class Doc extends Sprite {\n"                 // 3
    "    public var count:int = 3;\n"                               // 4
    "    private var secret:String = 'hid';\n"                      // 5
    "    public const LIMIT:int = 9;\n"                             // 6
    "    public function Doc() {\n"                                 // 7
    "      this.extra = 'more';\n"                                  // 8
    "      trace('made ' + count);\n"                               // 9
    "    }\n"                                                       // 10
    "    public function get twice():int { return count * 2; }\n"   // 11
    "    public function run():void {}\n"                           // 12
    "    public var callback:Function = function():void {};\n"      // 13
    "  }\n"                                                         // 14
    "}\n";
const char kMovie[] = "movie width=40 height=40 rate=24 class=Doc\nframe\n";

std::string field(const std::string& s) { return testing::wireString(s); }

// One member record of a reply: its type, flags, name and value (the text,
// or for an object its shown name, with "function " before a function's).
struct Member {
    uint16_t type = 0;
    uint32_t flags = 0;
    std::string name;
    std::string value;
};

std::vector<Member> membersOf(const std::string& hex) {
    std::string b;
    for (size_t i = 0; i + 1 < hex.size(); i += 2)
        b.push_back(char(std::stoi(hex.substr(i, 2), nullptr, 16)));
    size_t at = 0;
    auto fixed = [&](size_t n) {
        uint64_t v = 0;
        // Fields wider than eight bytes are skipped: only their low eight
        // bytes are kept.
        for (size_t i = 0; i < n && i < 8 && at + i < b.size(); ++i)
            v |= uint64_t(uint8_t(b[at + i])) << (8 * i);
        at += n;
        return v;
    };
    auto text = [&] {
        size_t end = b.find('\0', at);
        std::string s = b.substr(at, end == std::string::npos ? std::string::npos : end - at);
        at = end == std::string::npos ? b.size() : end + 1;
        return s;
    };
    std::vector<Member> out;
    while (at < b.size()) {
        Member m;
        fixed(8);
        m.name = text();
        m.type = uint16_t(fixed(2));
        m.flags = uint32_t(fixed(4));
        if (m.type == 3) {
            fixed(12);
            bool function = fixed(2) == 1;
            fixed(2);
            m.value = (function ? "function " : "") + text();
        } else if (m.type == 1) {
            m.value = fixed(1) ? "true" : "false";
        } else if (m.type != 5 && m.type != 6 && m.type != 19) {
            m.value = text();
        }
        out.push_back(m);
    }
    return out;
}

const Member* find(const std::vector<Member>& members, const std::string& name) {
    for (const Member& m : members)
        if (m.name == name)
            return &m;
    return nullptr;
}

// At a stop in the constructor (after the dynamic property was set) the
// debugger lists the document's members with the class names of its
// chain, reads its private member by a qualified name, assigns it and
// reads it again by its local name.
TEST(PlayerDebuggerMembersThread, TheMembersOfAnObjectAsTheDebuggerSeesThem) {
    auto u32 = testing::wireU32;
    std::string list = "34:THIS" + field("") + u32(2 | 8);
    std::string readQualified = "34:THIS" + field("Doc::secret") + u32(0);
    std::string assign = "11:THIS" + field("Doc::secret") + field("string") + field("told");
    std::string readLocal = "34:THIS" + field("secret") + u32(0);
    testing::DebuggedRun run = testing::playUnderDebugClient(
        kProgram, kMovie,
        {"--break", "program.as:8", "--on-break", "26:00000000,20:", "--on-break",
         "26:00000000," + list + "," + readQualified + "," + assign + "," + readLocal + ",15:"},
        2);
    EXPECT_NE(std::find(run.trace.begin(), run.trace.end(), "made 3"), run.trace.end());
    std::vector<std::string> replies;
    for (const std::string& m : run.messages)
        if (m.rfind("30 ", 0) == 0)
            replies.push_back(m.substr(3));
    ASSERT_EQ(replies.size(), 3u);
    std::vector<Member> members = membersOf(replies[0]);
    ASSERT_GT(members.size(), 8u);
    // The object itself, then its class's members: variables and constants
    // with their values, an accessor and a method as functions.
    EXPECT_EQ(members[0].name, "");
    // An object shows as its type and identity; a function as its type.
    EXPECT_TRUE(std::regex_match(members[0].value, std::regex("Doc@[0-9a-f]+"))) << members[0].value;
    EXPECT_EQ(members[1].type, 19);
    EXPECT_EQ(members[1].name, "Doc");
    struct Expected {
        const char* name;
        uint16_t type;
        uint32_t flags;
        const char* value;
    };
    for (const Expected& e : {Expected{"count", 0, 0, "3"}, Expected{"LIMIT", 0, 0x400004, "9"},
                              Expected{"twice", 3, 0x80004, "function twice"},
                              Expected{"run", 3, 0, "function Doc/run"}}) {
        const Member* m = find(members, e.name);
        ASSERT_NE(m, nullptr) << e.name;
        EXPECT_EQ(m->type, e.type) << e.name;
        EXPECT_EQ(m->flags, e.flags) << e.name;
        EXPECT_EQ(m->value, e.value) << e.name;
    }
    // A variable holding a function: a function record.
    const Member* callback = find(members, "callback");
    ASSERT_NE(callback, nullptr);
    EXPECT_EQ(callback->type, 3);
    EXPECT_EQ(callback->value.rfind("function ", 0), 0u) << callback->value;
    // The private variable: its namespace's URI, the namespace's value and
    // the local name; flagged private.
    auto secret = std::find_if(members.begin(), members.end(),
                               [](const Member& m) { return std::regex_match(m.name, std::regex("Doc@[0-9a-f]+::secret")); });
    ASSERT_NE(secret, members.end());
    EXPECT_EQ(secret->flags, 0x800000u);
    EXPECT_EQ(secret->value, "hid");
    // The chain's classes in order, the base classes' members after each;
    // every name once; the dynamic property last.
    std::vector<std::string> classes;
    std::set<std::string> names;
    for (const Member& m : members) {
        if (m.type == 19)
            classes.push_back(m.name);
        else
            EXPECT_TRUE(names.insert(m.name).second) << m.name;
    }
    ASSERT_GE(classes.size(), 3u);
    EXPECT_EQ(classes[1], "Sprite");
    EXPECT_EQ(classes.back(), "Object");
    EXPECT_NE(find(members, "addChild"), nullptr);
    EXPECT_EQ(members.back().name, "extra");
    EXPECT_EQ(members.back().flags, 0x20000u);
    EXPECT_EQ(members.back().value, "more");
    // The qualified read, then the read after the assignment.
    std::vector<Member> before = membersOf(replies[1]);
    ASSERT_EQ(before.size(), 1u);
    EXPECT_EQ(before[0].name, "Doc::secret");
    EXPECT_EQ(before[0].value, "hid");
    std::vector<Member> after = membersOf(replies[2]);
    ASSERT_EQ(after.size(), 1u);
    EXPECT_EQ(after[0].value, "told");
}

// The command-line client prints this with its members: the variables of
// its class (a function value among them) and the dynamic property,
// accessors as such, no methods.
TEST(PlayerDebuggerMembersThread, TheCommandLineClientPrintsTheMembersOfThis) {
    char pattern[] = "/tmp/tuvo-dbg-members-XXXXXX";
    std::string dir = mkdtemp(pattern);
    std::ofstream(dir + "/commands") << "continue\nnext\nprint this\ncontinue\n";
    std::string transcript;
    testing::playUnderDebugClient(
        kProgram, kMovie,
        {"--port", "0", "--break", "program.as:8", "--commands", dir + "/commands", "--output", dir + "/transcript"}, 2,
        testing::DebugClientRole::CommandLine, [&] { transcript = testing::clientTranscript(dir + "/transcript"); });
    std::filesystem::remove_all(dir);
    size_t shown = transcript.find("  this = [object Doc");
    ASSERT_NE(shown, std::string::npos) << transcript;
    EXPECT_NE(transcript.find("    .count = 3\n", shown), std::string::npos) << transcript;
    EXPECT_NE(transcript.find("    .extra = \"more\"\n", shown), std::string::npos) << transcript;
    EXPECT_NE(transcript.find("    .twice = [accessor]\n", shown), std::string::npos) << transcript;
    EXPECT_NE(transcript.find("    .callback = [function ", shown), std::string::npos) << transcript;
    EXPECT_EQ(transcript.find("    .run = ", shown), std::string::npos) << transcript;
    EXPECT_EQ(transcript.find("    .addChild = ", shown), std::string::npos) << transcript;
}

}  // namespace debugger_members_test
}  // namespace tuvo
