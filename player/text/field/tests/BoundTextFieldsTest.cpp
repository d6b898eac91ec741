// Text fields bound to legacy variables on a played movie: the canonical
// path a field is kept under, stores and deletions through the holding
// clip reaching every field bound to the variable, and renames moving the
// fields to the new path.
#include <gtest/gtest.h>

#include <string>

#include "player/display/DisplayNode.h"
#include "player/legacy/BoundVariableTable.h"
#include "player/legacy/Raz1Object.h"
#include "player/legacy/Raz1PlayerState.h"
#include "player/core/CorePlayer.h"
#include "player/movie/Timeline.h"
#include "player/movie/VariablePaths.h"
#include "player/movie/tests/MoviePlayerSupport.h"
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

TEST(BoundTextFields, FieldsAreKeptUnderTheirCanonicalPaths) {
    MoviePlayer p;
    p.load(compileDescription(kBoundMovie));
    p.enter([&] {
        DisplayNode* root = p.root()->node;
        DisplayNode* a = root->childNamed("a");
        ASSERT_NE(a, nullptr);
        const struct {
            const char* path;
            DisplayNode* field;
        } cases[] = {
            {"_level0/b:w", a->childNamed("g")},
            {"_level0:score", root->childNamed("r")},
        };
        for (const auto& k : cases) {
            ASSERT_NE(k.field, nullptr) << k.path;
            EXPECT_EQ(findTextVariable(p.player, k.path), k.field) << k.path;
        }
        // Two fields share a's v: the one placed last heads the chain.
        DisplayNode* head = findTextVariable(p.player, "_level0/a:v");
        ASSERT_EQ(head, root->childNamed("d"));
        auto* content = static_cast<TextFieldContent*>(head->content);
        ASSERT_NE(content->binding->nextBound, nullptr);
        EXPECT_EQ(content->binding->nextBound->fieldNode(), a->childNamed("f"));
        EXPECT_EQ(findTextVariable(p.player, "_level0/a:nothing"), nullptr);
    });
}

TEST(BoundTextFields, AStoreReachesEveryFieldBoundToTheVariable) {
    MoviePlayer p;
    p.load(compileDescription(kBoundMovie));
    p.enter([&] {
        Raz1FrameScope scope(p.player, 8);
        DisplayNode* root = p.root()->node;
        DisplayNode* a = root->childNamed("a");
        DisplayNode* b = root->childNamed("b");
        DisplayNode* own = a->childNamed("f");
        DisplayNode* dotted = root->childNamed("d");
        DisplayNode* other = a->childNamed("g");
        // a.v, /a:v and v inside a all land in a's member v.
        clipObject(a)->setMember(p.player->newString("v"), p.player->newString("seven"), 0);
        EXPECT_EQ(shown(own), "seven");
        EXPECT_EQ(shown(dotted), "seven");
        EXPECT_EQ(shown(other), "");
        clipObject(b)->setMember(p.player->newString("w"), p.player->newNumber(12), 0);
        EXPECT_EQ(shown(other), "12");
        clipObject(root)->setMember(p.player->newString("score"), p.player->newNumber(3), 0);
        EXPECT_EQ(shown(root->childNamed("r")), "3");
        // A variable of the same name elsewhere is another variable.
        clipObject(b)->setMember(p.player->newString("v"), p.player->newString("no"), 0);
        EXPECT_EQ(shown(own), "seven");
        // A deleted variable leaves its fields empty.
        EXPECT_TRUE(clipObject(a)->deleteMember(p.player->newString("v")));
        EXPECT_EQ(shown(own), "");
        EXPECT_EQ(shown(dotted), "");
    });
}

TEST(BoundTextFields, NamesIgnoreCaseBeforeVersion7) {
    MoviePlayer p;
    p.load(compileDescription(kBoundMovie));
    p.enter([&] {
        DisplayNode* a = p.root()->node->childNamed("a");
        {
            Raz1FrameScope six(p.player, 6);
            clipObject(a)->setMember(p.player->newString("V"), p.player->newString("upper"), 0);
        }
        EXPECT_EQ(shown(a->childNamed("f")), "upper");
    });
}

TEST(BoundTextFields, ARenameMovesTheFieldsBelowTheClip) {
    MoviePlayer p;
    p.load(compileDescription(kBoundMovie));
    p.enter([&] {
        Raz1FrameScope scope(p.player, 8);
        DisplayNode* root = p.root()->node;
        DisplayNode* a = root->childNamed("a");
        DisplayNode* own = a->childNamed("f");
        Raz1Value name = p.player->newString("c");
        ASSERT_EQ(p.player->setPropertyByIndex(clipObject(a), p.player->propertyIndexOf(p.player->newString("_name")),
                                               &name),
                  1);
        EXPECT_EQ(findTextVariable(p.player, "_level0/c:v"), own);
        // The field of the root still names a.v, which no clip holds now.
        EXPECT_EQ(findTextVariable(p.player, "_level0/a:v"), root->childNamed("d"));
        clipObject(a)->setMember(p.player->newString("v"), p.player->newString("renamed"), 0);
        EXPECT_EQ(shown(own), "renamed");
        EXPECT_EQ(shown(root->childNamed("d")), "");
    });
}

// A script on level 0 that sets the variable through the dot path a.v or
// the slash path /a:v refreshes the field bound to v inside a.
TEST(BoundTextFields, AVariableSetThroughAnyPathRefreshesItsFields) {
    MoviePlayer p;
    p.load(compileDescription(kBoundMovie));
    p.enter([&] {
        Raz1FrameScope scope(p.player, 8);
        DisplayNode* root = p.root()->node;
        DisplayNode* own = root->childNamed("a")->childNamed("f");
        Raz1Object* level0 = clipObject(root);
        p.player->setVariable(level0, p.player->newString("a.v"), p.player->newString("dot"));
        EXPECT_EQ(shown(own), "dot");
        p.player->setVariable(level0, p.player->newString("/a:v"), p.player->newString("slash"));
        EXPECT_EQ(shown(own), "slash");
        p.player->setVariable(clipObject(root->childNamed("b")), p.player->newString("_parent.a.v"),
                              p.player->newString("around"));
        EXPECT_EQ(shown(own), "around");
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
