// Text fields bound to legacy variables on a played movie: the canonical
// path a field is kept under, stores and deletions through the holding
// clip reaching every field bound to the variable, and renames moving the
// fields to the new path.
#include <gtest/gtest.h>

#include <string>

#include "player/api/display/LegacyClipProperties.h"
#include "player/core/CorePlayer.h"
#include "player/display/DisplayNode.h"
#include "player/display/NodeContent.h"
#include "player/legacy/BoundVariableTable.h"
#include "player/legacy/Raz1Object.h"
#include "player/legacy/Raz1PlayerState.h"
#include "player/movie/LegacyVariables.h"
#include "player/movie/VariablePaths.h"
#include "player/movie/tests/MoviePlayerSupport.h"
#include "player/moviemodel/Timeline.h"
#include "player/text/RichEdit.h"
#include "player/text/TextFieldContent.h"

namespace tuvo::test {
namespace {

// Clip a holds a field bound to v and a field bound to the variable w of
// its sibling b ("/b:w"); the root holds a second field bound to a's v
// through a dot path, and one bound to its own variable.
const char kBoundMovie[] = R"(movie width=200 height=200 rate=24 version=8
edittext own rect=0,0,100,20 variable=v
edittext other rect=0,0,100,20 variable=/b:w
edittext dotted rect=0,0,100,20 variable=a.v
edittext rootVar rect=0,0,100,20 variable=score
sprite holder
  place own depth=1 name=f
  place other depth=2 name=g
end
sprite empty
end
place holder depth=1 name=a
place empty depth=2 name=b
place dotted depth=3 name=d
place rootVar depth=4 name=r
)";

std::string shown(DisplayNode* field) {
    RichEdit& e = static_cast<TextFieldContent*>(field->content)->edit();
    std::u16string units = e.getTextUtf16(0, e.length());
    return std::string(units.begin(), units.end());
}

Raz1Object* clipObject(DisplayNode* node) { return static_cast<Timeline*>(node->timeline)->raz1Object(); }

// The movie played, its clips and fields at hand, and legacy work of
// SWF 8 running (case-sensitive names).
class BoundTextFields : public ::testing::Test {
protected:
    template <class Work>
    void run(Work&& work) {
        p.load(compileDescription(kBoundMovie));
        p.enter([&] {
            player = p.player;
            Raz1FrameScope scope(player, 8);
            root = p.root()->node;
            a = root->childNamed("a");
            b = root->childNamed("b");
            own = a->childNamed("f");
            other = a->childNamed("g");
            dotted = root->childNamed("d");
            ASSERT_NE(own, nullptr);
            ASSERT_NE(other, nullptr);
            ASSERT_NE(dotted, nullptr);
            work();
        });
    }
    Raz1Value s(const char* text) { return player->raz1()->newString(text); }
    void store(DisplayNode* clip, const char* name, Raz1Value value) {
        clipObject(clip)->setMember(s(name), value, 0);
    }

    MoviePlayer p;
    CorePlayer* player = nullptr;
    DisplayNode* root = nullptr;
    DisplayNode* a = nullptr;
    DisplayNode* b = nullptr;
    DisplayNode* own = nullptr;
    DisplayNode* other = nullptr;
    DisplayNode* dotted = nullptr;
};

TEST_F(BoundTextFields, FieldsAreKeptUnderTheirCanonicalPaths) {
    run([&] {
        EXPECT_EQ(findTextVariable(player, "_level0/b:w"), other);
        EXPECT_EQ(findTextVariable(player, "_level0:score"), root->childNamed("r"));
        // Two fields share a's v: the one placed last heads the chain.
        DisplayNode* head = findTextVariable(player, "_level0/a:v");
        ASSERT_EQ(head, dotted);
        auto* content = static_cast<TextFieldContent*>(head->content);
        ASSERT_NE(content->binding->nextBound, nullptr);
        EXPECT_EQ(content->binding->nextBound->fieldNode(), own);
        EXPECT_EQ(findTextVariable(player, "_level0/a:nothing"), nullptr);
    });
}

TEST_F(BoundTextFields, AStoreReachesEveryFieldBoundToTheVariable) {
    run([&] {
        // a.v, /a:v and v inside a all land in a's member v.
        store(a, "v", s("seven"));
        EXPECT_EQ(shown(own), "seven");
        EXPECT_EQ(shown(dotted), "seven");
        EXPECT_EQ(shown(other), "");
        store(b, "w", player->raz1()->newNumber(12));
        EXPECT_EQ(shown(other), "12");
        store(root, "score", player->raz1()->newNumber(3));
        EXPECT_EQ(shown(root->childNamed("r")), "3");
        // A variable of the same name elsewhere is another variable.
        store(b, "v", s("no"));
        EXPECT_EQ(shown(own), "seven");
        // A deleted variable leaves its fields empty.
        EXPECT_TRUE(clipObject(a)->deleteMember(s("v")));
        EXPECT_EQ(shown(own), "");
        EXPECT_EQ(shown(dotted), "");
    });
}

// What an input method commits into a bound field goes to the variable,
// and so to every other field bound to it; the composition on its way does
// not. A field no longer bound writes nowhere.
TEST_F(BoundTextFields, ACommittedCompositionWritesTheVariable) {
    run([&] {
        store(a, "v", s("go"));
        RichEdit& e = static_cast<TextFieldContent*>(own->content)->edit();
        e.setSelection(2, 2, SelectionScroll::Quiet, CaretFormat::Keep);
        e.setComposition(u"k", 0, 1);
        EXPECT_EQ(shown(own), "gok");
        EXPECT_EQ(shown(dotted), "go");
        e.commitComposition(u"!");
        EXPECT_EQ(shown(own), "go!");
        EXPECT_EQ(shown(dotted), "go!");
        static_cast<TextFieldContent*>(own->content)->variableName.clear();
        bindTextVariable(player, own);
        e.commitComposition(u"?");
        EXPECT_EQ(shown(own), "go!?");
        EXPECT_EQ(shown(dotted), "go!");
    });
}

TEST_F(BoundTextFields, NamesIgnoreCaseBeforeVersion7) {
    run([&] {
        Raz1FrameScope six(player, 6);
        store(a, "V", s("upper"));
        EXPECT_EQ(shown(own), "upper");
    });
}

TEST_F(BoundTextFields, ARenameMovesTheFieldsBelowTheClip) {
    run([&] {
        Raz1Value name = s("c");
        ASSERT_EQ(setPropertyByIndex(player, clipObject(a), propertyIndexOf(s("_name")), &name), 1);
        EXPECT_EQ(findTextVariable(player, "_level0/c:v"), own);
        // The field of the root still names a.v, which no clip holds now.
        EXPECT_EQ(findTextVariable(player, "_level0/a:v"), dotted);
        store(a, "v", s("renamed"));
        EXPECT_EQ(shown(own), "renamed");
        EXPECT_EQ(shown(dotted), "");
    });
}

// A script on level 0 that sets the variable through the dot path a.v or
// the slash path /a:v refreshes the field bound to v inside a.
TEST_F(BoundTextFields, AVariableSetThroughAnyPathRefreshesItsFields) {
    run([&] {
        const struct {
            DisplayNode* from;
            const char* path;
            const char* value;
        } cases[] = {{root, "a.v", "dot"}, {root, "/a:v", "slash"}, {b, "_parent.a.v", "around"}, {a, "v", "own"}};
        for (const auto& k : cases) {
            setVariable(player, clipObject(k.from), s(k.path), s(k.value));
            EXPECT_EQ(shown(own), k.value) << k.path;
            EXPECT_EQ(shown(dotted), k.value) << k.path;
        }
    });
}

// The chains of the table, on fields of our own.
struct FakeField final : BoundTextField {
    void variableStored(Raz1Value) override {}
    void variableDeleted() override {}
    DisplayNode* fieldNode() const override { return nullptr; }
};

TEST(BoundVariableTable, ChainsKeepTheirOrderAndDropEmptyPaths) {
    BoundVariableTable table;
    FakeField one, two, three, stranger;
    boundFieldsAdd(table, "_level0/a:v", &one);
    boundFieldsAdd(table, "_level0/a:v", &two);
    boundFieldsAdd(table, "_level0/a:v", &three);
    EXPECT_EQ(table.find("_level0/a:v"), &three);
    EXPECT_EQ(three.nextBound, &two);
    EXPECT_EQ(two.nextBound, &one);
    EXPECT_EQ(one.nextBound, nullptr);
    // A field not in the chain, or a missing path, changes nothing.
    boundFieldsRemove(table, "_level0/a:v", &stranger);
    boundFieldsRemove(table, "_level0/b:v", &one);
    EXPECT_EQ(table.find("_level0/a:v"), &three);
    EXPECT_EQ(two.nextBound, &one);
    // The middle, then the head, then the last field.
    boundFieldsRemove(table, "_level0/a:v", &two);
    EXPECT_EQ(three.nextBound, &one);
    EXPECT_EQ(two.boundTable, nullptr);
    boundFieldsRemove(table, "_level0/a:v", &three);
    EXPECT_EQ(table.find("_level0/a:v"), &one);
    boundFieldsRemove(table, "_level0/a:v", &one);
    EXPECT_EQ(table.find("_level0/a:v"), nullptr);
    EXPECT_TRUE(table.empty());
    // Paths compare exactly.
    boundFieldsAdd(table, "_level0/a:v", &one);
    EXPECT_EQ(table.find("_level0/A:v"), nullptr);
}

// A reset the player survives leaves no field of the old content bound:
// a variable of the same path that the next content writes reaches none.
TEST_F(BoundTextFields, AResetUnbindsEveryField) {
    run([&] {
        ASSERT_FALSE(player->raz1()->boundVariables.empty());
        Raz1Object* holder = clipObject(a);
        holder->incrementRef();
        player->reset().run(ResetScope::Content);
        EXPECT_TRUE(player->raz1()->boundVariables.empty());
        EXPECT_EQ(findTextVariable(player, "_level0/a:v"), nullptr);
        EXPECT_EQ(findTextVariable(player, "_level0:score"), nullptr);
        holder->decrementRef();
    });
}

TEST(BoundVariableTable, TheTableLetsGoOfItsFieldsWhenItGoes) {
    FakeField one;
    {
        BoundVariableTable table;
        boundFieldsAdd(table, "_level0:v", &one);
        EXPECT_EQ(one.boundTable, &table);
    }
    EXPECT_EQ(one.boundTable, nullptr);
    EXPECT_EQ(one.nextBound, nullptr);
}

}  // namespace
}  // namespace tuvo::test
