// Legacy variables by path through nested clips, levels, members that hold
// objects and the global object: where a store lands and what a read
// finds, with the holder it reports.
#include <gtest/gtest.h>

#include <string>

#include "player/base/CStringHelpers.h"
#include "player/display/ChildList.h"
#include "player/legacy/Raz1Object.h"
#include "player/legacy/Raz1PlayerState.h"
#include "player/movie/LegacyVariables.h"
#include "player/movie/PlayerLevels.h"
#include "player/movie/tests/MoviePlayerSupport.h"
#include "player/moviemodel/Timeline.h"

namespace tuvo::test {
namespace {

// Clip a holds clip b; level 2 holds its own root.
const char kNested[] = R"(movie width=100 height=100 rate=24 version=8
sprite inner
  frame
end
sprite outer
  place inner depth=1 name=b
end
place outer depth=1 name=a
)";

Raz1Object* objectOf(DisplayNode* node) { return static_cast<Timeline*>(node->timeline)->raz1Object(); }

class LegacyVariables : public ::testing::Test {
protected:
    template <class Work>
    void run(Work&& work) {
        p.load(compileDescription(kNested));
        p.enter([&] {
            player = p.player;
            Raz1FrameScope eight(player, 8);
            DisplayNode* aNode = p.root()->node->childNamed("a");
            ASSERT_NE(aNode, nullptr);
            root = objectOf(p.root()->node);
            a = objectOf(aNode);
            b = objectOf(aNode->childNamed("b"));
            work();
        });
    }
    Raz1Value s(const char* text) { return player->raz1()->newString(text); }
    Raz1Value n(double v) { return player->raz1()->newNumber(v); }
    // The variable's text, or "<none>" when it is not found.
    std::string read(Raz1Object* from, const char* name, Raz1Object** owner = nullptr) {
        Raz1Value v;
        Raz1Object* held = nullptr;
        if (!getVariable(player, from, s(name), &v, &held))
            return "<none>";
        if (owner)
            *owner = held;
        OwnedCString text(player->raz1()->toCString(v));
        return text.get();
    }
    std::string own(Raz1Object* o, const char* name) {
        Raz1Property* p = o->findMemberByName(name);
        if (!p)
            return "<none>";
        OwnedCString text(player->raz1()->toCString(p->value()));
        return text.get();
    }

    MoviePlayer p;
    CorePlayer* player = nullptr;
    Raz1Object* root = nullptr;
    Raz1Object* a = nullptr;
    Raz1Object* b = nullptr;
};

TEST_F(LegacyVariables, StoresLandInTheClipThePathNames) {
    run([&] {
        const struct {
            Raz1Object** from;
            const char* name;
            Raz1Object** holder;
            const char* member;
        } cases[] = {
            {&b, "v", &b, "v"},          {&a, "b.w", &b, "w"},          {&root, "/a/b:x", &b, "x"},
            {&b, "_root.a.y", &a, "y"},  {&b, "_parent.z", &a, "z"},    {&b, "..:q", &a, "q"},
            {&root, "a.b:r", &b, "r"},   {&b, "_level0.top", &root, "top"},
        };
        int i = 0;
        for (const auto& k : cases) {
            std::string value = std::to_string(++i);
            setVariable(player, *k.from, s(k.name), s(value.c_str()));
            EXPECT_EQ(own(*k.holder, k.member), value) << k.name;
        }
        // A path to no clip stores nothing.
        setVariable(player, a, s("nothere.v"), n(1));
        EXPECT_EQ(own(a, "v"), "<none>");
        // Without a clip the store goes to level 0.
        setVariable(player, nullptr, s("fromNowhere"), n(9));
        EXPECT_EQ(own(root, "fromNowhere"), "9");
    });
}

TEST_F(LegacyVariables, ReadsFindTheVariableAndItsHolder) {
    run([&] {
        b->setMember(s("v"), n(5), 0);
        Raz1Object* owner = nullptr;
        EXPECT_EQ(read(b, "v", &owner), "5");
        EXPECT_EQ(owner, b);
        EXPECT_EQ(read(root, "a.b.v", &owner), "5");
        EXPECT_EQ(owner, b);
        EXPECT_EQ(read(a, "/a/b:v"), "5");
        EXPECT_EQ(read(a, "nothere"), "<none>");
        EXPECT_EQ(read(a, "nothere.v"), "<none>");
        // A slash path of a clip reads as the clip.
        Raz1Value clip;
        ASSERT_TRUE(getVariable(player, root, s("/a/b"), &clip, &owner));
        EXPECT_EQ(player->raz1()->toObject(clip), b);
        EXPECT_EQ(owner, nullptr);
        // The numbered properties by name.
        setVariable(player, a, s("_x"), n(12));
        EXPECT_EQ(read(a, "_x"), "12");
        EXPECT_EQ(read(root, "a._x"), "12");
        OwnedCString text(getVariableString(player, root, "a.b.v"));
        EXPECT_STREQ(text.get(), "5");
        EXPECT_EQ(getVariableString(player, root, "a.b.none"), nullptr);
    });
}

// A path goes through members that hold objects; a primitive on the way
// ends it. The global object is the last entry of every chain.
TEST_F(LegacyVariables, PathsThroughObjectsAndTheGlobalObject) {
    run([&] {
        Raz1Object* record = player->raz1()->newObject();
        a->setMember(s("record"), Raz1Value::fromObject(record), 0);
        a->setMember(s("count"), n(3), 0);
        setVariable(player, b, s("_parent.record.k"), n(6));
        EXPECT_EQ(own(record, "k"), "6");
        EXPECT_EQ(read(root, "a.record.k"), "6");
        EXPECT_EQ(read(a, "count.k"), "<none>");
        setVariable(player, b, s("_global.shared"), s("g"));
        EXPECT_EQ(own(player->raz1()->currentGlobalObject(), "shared"), "g");
        Raz1Object* owner = nullptr;
        EXPECT_EQ(read(b, "shared", &owner), "g");
        EXPECT_EQ(owner, player->raz1()->currentGlobalObject());
        // A store of a name the clip lacks stays with the clip.
        setVariable(player, b, s("shared"), s("mine"));
        EXPECT_EQ(own(b, "shared"), "mine");
        EXPECT_EQ(own(player->raz1()->currentGlobalObject(), "shared"), "g");
    });
}

// What a clip's object answers besides its members: its parent (none at
// the root of its level), its level's root, levels, children by name and
// the numbered properties; an own member of the same name comes first.
TEST_F(LegacyVariables, AClipAnswersItsSpecialNamesAndChildren) {
    run([&] {
        DisplayNode* level2 = levelRootNode(player, 2);
        ASSERT_NE(level2, nullptr);
        Raz1Object* two = objectOf(level2);
        auto member = [&](Raz1Object* o, const char* name) -> Raz1Object* {
            Raz1Value v;
            return player->raz1()->getMember(o, s(name), &v, 0, nullptr) ? player->raz1()->toObject(v) : nullptr;
        };
        const struct {
            Raz1Object** from;
            const char* name;
            Raz1Object* expected;
        } cases[] = {
            {&b, "_parent", a},    {&a, "_parent", root}, {&root, "_parent", nullptr}, {&b, "_root", root},
            {&a, "b", b},          {&a, "B", nullptr},    {&b, "_level0", root},       {&b, "_level2", two},
            {&b, "_level7", nullptr},
        };
        for (const auto& k : cases)
            EXPECT_EQ(member(*k.from, k.name), k.expected) << k.name;
        EXPECT_EQ(member(b, "_global"), player->raz1()->currentGlobalObject());
        Raz1Value x;
        ASSERT_TRUE(player->raz1()->getMember(b, s("_name"), &x, 0, nullptr));
        OwnedCString name(player->raz1()->toCString(x));
        EXPECT_STREQ(name.get(), "b");
        // An own member shadows the child.
        a->setMember(s("b"), n(1), 0);
        EXPECT_EQ(member(a, "b"), nullptr);
        // In slash syntax the names are members like any other.
        player->raz1()->slashSyntax = true;
        EXPECT_EQ(member(b, "_parent"), nullptr);
        player->raz1()->slashSyntax = false;
    });
}

}  // namespace
}  // namespace tuvo::test
