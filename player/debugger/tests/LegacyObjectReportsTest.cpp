// What the debugger sees of a legacy movie: its clips with their target
// paths and members, the global object, the records a get-variable answers
// for a reported id (members, child clips, display properties, _parent),
// nothing for an id never reported, and the removal of a clip that left.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "player/debugger/DebugMessageBuffer.h"
#include "player/debugger/LegacyObjectReports.h"
#include "player/display/ChildList.h"
#include "player/legacy/Raz1Object.h"
#include "player/legacy/Raz1PlayerState.h"
#include "player/movie/ClipTargetPaths.h"
#include "player/movie/swf/tests/MovieTestSupport.h"
#include "player/movie/tests/MoviePlayerSupport.h"
#include "player/moviemodel/SwfMovie.h"
#include "vm/gc/HeapInstance.h"

namespace tuvo::test {
namespace {

// The root holds one named clip, a, with an unnamed box in it, so a snapshot of this movie has two
// clips to show: level 0 and a. The tests find the clip by that name and expect its target path to
// be "/a".
const char kClips[] = R"(movie width=100 height=100 rate=24 version=8
shape box
  fill f solid #ff0000
  path fill=f "M 0 0 L 10 0 L 10 10 Z"
end
sprite inner
  place box depth=1
end
place inner depth=1 name=a x=5
)";

using Message = std::pair<uint32_t, std::vector<uint8_t>>;

// Splits a buffer into its messages. Each is a u32 payload length, a u32 type and then the
// payload, and the length leaves out the 8 header bytes: a payload of 26 bytes with type 12 starts
// 1a000000 0c000000.
std::vector<Message> messagesOf(const DebugMessageBuffer& out) {
    std::vector<Message> list;
    DebugMessageReader in(out.data(), out.length());
    while (!in.atEnd()) {
        uint32_t n = in.u32();
        uint32_t type = in.u32();
        // The reader gives no position, so it is worked out from what is left: in a 20-byte
        // buffer, 12 bytes remain after the first header and the payload starts at 8.
        size_t at = out.length() - in.remaining();
        // A header cut short or a length beyond the buffer ends the walk before anything is
        // copied; the whole messages found so far are still returned.
        if (in.error() || n > in.remaining())
            break;
        list.emplace_back(type, std::vector<uint8_t>(out.data() + at, out.data() + at + n));
        // The payload was copied straight from the buffer, so the reader still stands at its start
        // and has to be moved on to the next header.
        for (uint32_t i = 0; i < n; ++i)
            (void)in.u8();
    }
    return list;
}

std::vector<uint8_t> bytesOf(const DebugMessageBuffer& b) { return std::vector<uint8_t>(b.data(), b.data() + b.length()); }

// Compares type and payload byte for byte, at any place in the list; order and repeats are left to
// the callers to check.
bool has(const std::vector<Message>& list, uint32_t type, const DebugMessageBuffer& payload) {
    for (const Message& m : list)
        if (m.first == type && m.second == bytesOf(payload))
            return true;
    return false;
}

// The id the tests expect for an object is its address widened to 64 bits, so it names the object
// only as long as that lives.
uint64_t idOf(const void* p) { return uint64_t(reinterpret_cast<uintptr_t>(p)); }

// The names of reply 30's records, in order.
std::vector<std::string> recordNames(const DebugMessageBuffer& reply) {
    std::vector<std::string> names;
    // A record is a u64 id, a name, a u16 type, a u32 and a value whose size depends on the type.
    // Each value must be consumed exactly, or the next name is read from the wrong offset.
    DebugMessageReader in(reply.data(), reply.length());
    while (!in.atEnd() && !in.error()) {
        (void)in.u64();
        names.push_back(in.cString());
        uint16_t type = in.u16();
        (void)in.u32();
        // An object (3) has its id, its kind, two u16 read here as one u32, and a class name; a
        // boolean (1) is one byte; 5 and 6 carry nothing. The rest are read as text, numbers too,
        // whereas message 28 carries a number as a double.
        switch (type) {
        case 3:
        case 4:
            (void)in.u64();
            (void)in.u32();
            (void)in.u32();
            (void)in.cString();
            break;
        case 1: (void)in.u8(); break;
        case 5:
        case 6: break;
        default: (void)in.cString();
        }
    }
    return names;
}

// Gives every test a clip a with score = 3, label = "hi" and inner = {on: true}.
class LegacyObjectReportsTest : public ::testing::Test {
protected:
    void SetUp() override {
        p.load(compileDescription(kClips));
        // A failed ASSERT in here returns from the lambda alone, but gtest records it as fatal in
        // SetUp and does not run the test body.
        p.enter([&] {
            a = p.root()->node->childNamed("a");
            ASSERT_NE(a, nullptr);
            clip = clipObjectOfNode(a);
            ASSERT_NE(clip, nullptr);
            clip->setMemberNumber("score", 3);
            clip->setMemberString("label", "hi");
            inner = p.player->raz1()->newObject();
            clip->setMemberByName("inner", Raz1Value::fromObject(inner), 0);
            inner->setMemberBoolean("on", true);
        });
    }

    MoviePlayer p;
    // Borrowed pointers into the player that p holds; they are set anew for each test.
    DisplayNode* a = nullptr;
    Raz1Object* clip = nullptr;
    Raz1Object* inner = nullptr;
};

TEST_F(LegacyObjectReportsTest, ADebuggerSeesTheClipsTheirMembersAndTheGlobal) {
    p.enter([&] {
        ASSERT_TRUE(LegacyObjectReports::servesPlayer(p.player));
        LegacyObjectReports reports(p.player);
        // Reports start out squelched, and then the members checked below would not be sent.
        reports.setSquelched(false);
        DebugMessageBuffer out;
        reports.reportDisplayTree(out);
        std::vector<Message> list = messagesOf(out);
        uint64_t id = idOf(clip);
        DebugMessageBuffer placed;
        placed.putU64(id);
        placed.putCString("/a");
        EXPECT_TRUE(has(list, 13, placed));
        DebugMessageBuffer level;
        level.putU64(idOf(clipObjectOfNode(p.root()->node)));
        level.putCString("/");
        EXPECT_TRUE(has(list, 13, level));
        // A number as a double, a string as its text, an object by its id.
        DebugMessageBuffer score;
        score.putU64(id);
        score.putCString("score");
        score.putU16(0);
        score.putU32(0);
        score.putDouble(3);
        EXPECT_TRUE(has(list, 28, score));
        DebugMessageBuffer label;
        label.putU64(id);
        label.putCString("label");
        label.putU16(2);
        label.putU32(0);
        label.putCString("hi");
        // A string member travels as message 10, while the number and the object go as 28; the u16
        // in the payload tells the value types apart (0 number, 2 string, 3 object).
        EXPECT_TRUE(has(list, 10, label));
        DebugMessageBuffer object;
        object.putU64(id);
        object.putCString("inner");
        object.putU16(3);
        object.putU32(0);
        object.putU64(idOf(inner));
        EXPECT_TRUE(has(list, 28, object));
        // Last, "_global" with its 4-byte id.
        ASSERT_FALSE(list.empty());
        DebugMessageBuffer global;
        global.putU32(0xFFFFFFFEu);
        global.putCString("_global");
        EXPECT_EQ(list.back().first, 13u);
        EXPECT_EQ(list.back().second, bytesOf(global));

        // The object a member holds, by the id it was reported with: its
        // record, then its members.
        DebugMessageBuffer reply;
        // This id is known only because the snapshot sent it as the value of the clip's member
        // "inner".
        ASSERT_TRUE(reports.getVariable(idOf(inner), "", 2, reply));
        DebugMessageBuffer expected;
        // The object's own record comes first, with id 0 and an empty name, and takes 15 + 23 = 38
        // bytes. The record of "on" follows with inner's id as its holder and takes 18, so the
        // reply is 56 bytes.
        expected.putU64(0);
        expected.putCString("");
        expected.putU16(3);
        expected.putU32(0);
        expected.putU64(idOf(inner));
        expected.putU32(inner->kind());
        expected.putU16(0);
        expected.putU16(0);
        expected.putCString("Object");
        expected.putU64(idOf(inner));
        expected.putCString("on");
        expected.putU16(1);
        expected.putU32(0);
        expected.putU8(1);
        EXPECT_EQ(bytesOf(reply), bytesOf(expected));

        // A clip lists its members, its display properties and _parent.
        DebugMessageBuffer clipReply;
        ASSERT_TRUE(reports.getVariable(id, "", 2, clipReply));
        std::vector<std::string> names = recordNames(clipReply);
        // The empty name is the clip's own record. Only presence is checked, so further names may
        // appear.
        for (const char* n : {"", "score", "label", "inner", "_x", "_name", "_target", "_parent"})
            EXPECT_NE(std::find(names.begin(), names.end(), n), names.end()) << n;
        // One member by name.
        DebugMessageBuffer one;
        // With a name and 0 as the third argument the reply is that one member's record, without a
        // leading record for the clip.
        ASSERT_TRUE(reports.getVariable(id, "score", 0, one));
        EXPECT_EQ(recordNames(one), (std::vector<std::string>{"score"}));
    });
}

TEST_F(LegacyObjectReportsTest, AnIdNeverReportedIsNotFollowed) {
    p.enter([&] {
        LegacyObjectReports reports(p.player);
        DebugMessageBuffer reply;
        // Before the snapshot no id is known, a live one included.
        EXPECT_FALSE(reports.getVariable(idOf(clip), "", 2, reply));
        DebugMessageBuffer out;
        reports.reportDisplayTree(out);
        EXPECT_FALSE(reports.getVariable(0x1234568, "", 2, reply));
        // Both refused calls shared this buffer, so neither of them wrote part of an answer.
        EXPECT_EQ(reply.length(), 0u);
    });
}

TEST_F(LegacyObjectReportsTest, WhileSquelchedOnlyTheVersionIsReported) {
    p.enter([&] {
        LegacyObjectReports reports(p.player);
        DebugMessageBuffer out;
        reports.reportDisplayTree(out);
        size_t clips = 0;
        for (const Message& m : messagesOf(out)) {
            // Clip messages are set aside before the u64 below is read: the "_global" one has a
            // 4-byte id, and its name would be read from the wrong place.
            if (m.first == 13) {
                ++clips;
                continue;
            }
            // The global object's "$version", as its text.
            DebugMessageReader in(m.second.data(), m.second.size());
            (void)in.u64();
            EXPECT_STREQ(in.cString(), "$version") << m.first;
        }
        EXPECT_GE(clips, 3u);  // level 0, a and "_global"
    });
}

TEST_F(LegacyObjectReportsTest, TheDebuggerSetsAMemberByItsTypedText) {
    // The cases run in order on the same member, each replacing the last value. Text that is no
    // number becomes NaN, "TRUE" counts as true whatever its case, "yes" is false, and the type
    // name "String" stores the text as "string" does.
    const struct {
        const char* type;
        const char* value;
        const char* shown;  // the member's text afterwards
    } cases[] = {
        {"number", "abc", "NaN"},   {"number", "2.5", "2.5"},      {"number", "-Infinity", "-Infinity"},
        {"boolean", "TRUE", "true"}, {"boolean", "yes", "false"}, {"string", "7", "7"},
        {"null", "", "null"},       {"String", "x", "x"},
    };
    p.enter([&] {
        LegacyObjectReports reports(p.player);
        reports.setSquelched(false);
        DebugMessageBuffer out;
        reports.reportDisplayTree(out);
        for (const auto& c : cases) {
            DebugMessageBuffer changed;
            ASSERT_TRUE(reports.setVariable(idOf(clip), "score", c.type, c.value, changed)) << c.type;
            // This p hides the fixture's player, hence this->p on the next line.
            Raz1Property* p = clip->findMemberByName("score");
            ASSERT_NE(p, nullptr);
            char* text = this->p.player->raz1()->toCString(p->value());
            EXPECT_STREQ(text, c.shown) << c.type << " " << c.value;
            // The text from toCString is released here, once the comparison is done with it.
            systemFree(text);
            // The change is reported.
            std::vector<Message> list = messagesOf(changed);
            ASSERT_EQ(list.size(), 1u) << c.type;
            // Strings go as 10 and numbers as 28; the check accepts either for every case.
            EXPECT_TRUE(list[0].first == 28 || list[0].first == 10);
        }
        // An id never shown sets nothing.
        DebugMessageBuffer none;
        EXPECT_FALSE(reports.setVariable(0x1234568, "score", "number", "1", none));
    });
}

TEST_F(LegacyObjectReportsTest, LaterStoresAndDeletionsOfShownMembersAreReported) {
    p.enter([&] {
        LegacyObjectReports reports(p.player);
        reports.setSquelched(false);
        DebugMessageBuffer out;
        reports.reportDisplayTree(out);
        DebugMessageBuffer changes;
        // The store happens first, and the property it returns is what memberSet reports.
        reports.memberSet(clip, clip->setMemberByName("score", Raz1Value::fromDouble(p.player, 9), 0), changes);
        ASSERT_TRUE(clip->deleteMember(p.player->raz1()->newString("label")));
        // The member is already gone by now, so its name is passed instead of a property.
        reports.memberDeleted(clip, "label", changes);
        // An object never shown tells nothing.
        Raz1Object* hidden = p.player->raz1()->newObject();
        reports.memberSet(hidden, hidden->setMemberByName("x", Raz1Value::fromBool(true), 0), changes);
        reports.memberDeleted(hidden, "x", changes);
        DebugMessageBuffer score;
        score.putU64(idOf(clip));
        score.putCString("score");
        score.putU16(0);
        score.putU32(0);
        score.putDouble(9);
        DebugMessageBuffer deleted;
        deleted.putU64(idOf(clip));
        deleted.putCString("label");
        std::vector<Message> list = messagesOf(changes);
        // Two messages for four calls: the hidden object's store and deletion added none.
        ASSERT_EQ(list.size(), 2u);
        EXPECT_EQ(list[0], Message(28, bytesOf(score)));
        EXPECT_EQ(list[1], Message(11, bytesOf(deleted)));
    });
}

TEST_F(LegacyObjectReportsTest, AClipThatLeftIsReportedRemovedAndFindsNothing) {
    p.enter([&] {
        LegacyObjectReports reports(p.player);
        DebugMessageBuffer out;
        reports.reportDisplayTree(out);
        DebugMessageBuffer none;
        // Nothing has changed since the snapshot, so the buffer stays empty; the message found
        // later can only come from the removal.
        reports.reportChanges(none);
        EXPECT_EQ(none.length(), 0u);
        // Taken before the removal, while the clip is certain to be there.
        uint64_t id = idOf(clip);
        removeDisplayObject(p.player, a, TreeEvents::Skip);
        DebugMessageBuffer changes;
        // Nobody tells the reports about the removal: this call finds it by itself, and sends it
        // even though the reports are still squelched.
        reports.reportChanges(changes);
        DebugMessageBuffer removed;
        removed.putU64(id);
        std::vector<Message> list = messagesOf(changes);
        ASSERT_EQ(list.size(), 1u);
        EXPECT_EQ(list[0].first, 4u);
        EXPECT_EQ(list[0].second, bytesOf(removed));
        DebugMessageBuffer reply;
        // Once reported as removed, the id is no longer answered, though the snapshot had shown
        // it.
        EXPECT_FALSE(reports.getVariable(id, "", 2, reply));
    });
}

}  // namespace
}  // namespace tuvo::test
