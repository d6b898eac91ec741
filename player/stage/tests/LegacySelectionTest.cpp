// The legacy Selection natives over a played movie and its stage: the node
// a target path gives the focus to, by the rules of SWF 5 content and of
// SWF 6 and later (a path that names no clip names the field bound to a
// variable), the arguments of setFocus, the indices without a focused
// field, and the focus read from the button the focus tracker follows.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "player/api/display/DisplayObject.h"
#include "player/base/CStringHelpers.h"
#include "player/core/CorePlayer.h"
#include "player/display/DisplayList.h"
#include "player/display/DisplayNode.h"
#include "player/legacy/Raz1NativeTable.h"
#include "player/legacy/Raz1Object.h"
#include "player/legacy/Raz1PlayerState.h"
#include "player/legacy/TargetScope.h"
#include "player/legacy/WideString.h"
#include "player/movie/tests/MoviePlayerSupport.h"
#include "player/moviemodel/Timeline.h"
#include "player/stage/StageHost.h"
#include "player/stage/tests/LegacyTestStage.h"

namespace tuvo {
namespace {

using test::MoviePlayer;

// A clip "holder" holding a shape and, deeper down, a button "btn"; a clip
// "plain" with no button; an input field "field" bound to holder's
// variable "name", and an unnamed one bound to the root's "other".
std::string selectionMovie(int version) {
    return "movie width=200 height=200 version=" + std::to_string(version) +
           "\n"
           "shape Box\n  fill f solid #ff0000\n  path fill=f \"M 0 0 H 10 V 10 H 0 Z\"\nend\n"
           "button Btn\n  state Box up hit depth=1\nend\n"
           "edittext Input rect=0,0,100,20 variable=/holder:name text=0123456789\n"
           "edittext Loose rect=0,0,100,20 variable=other\n"
           "sprite Inner\n  place Btn depth=1 name=btn\nend\n"
           "sprite Holder\n  place Box depth=1\n  place Inner depth=2 name=inner\nend\n"
           "sprite Plain\n  place Box depth=1\nend\n"
           "place Holder depth=1 name=holder\n"
           "place Plain depth=2 name=plain\n"
           "place Input depth=3 name=field y=50\n"
           "place Loose depth=4 y=100\n";
}

class LegacySelection : public ::testing::Test {
protected:
    void load(int version) {
        version_ = version;
        p.useLegacyContext(version);
        p.load(test::compileDescription(selectionMovie(version)));
        view.open(p);
        player = view.player;
        list = view.list;
        stage = view.host;
        root = p.root()->node;
    }
    void TearDown() override { view.close(p); }
    Raz1Value call(uint32_t method, std::vector<Raz1Value> args) {
        TargetScope running(player, p.root(), version_);
        Raz1Value f;
        player->raz1()->makeNativeFunction(600, method, Raz1PlayerState::NativeFunctionKind::Plain, &f);
        return player->raz1()->callMethod(f.object(), Raz1Value::undefined(), int32_t(args.size()), args.data());
    }
    Raz1Value setFocus(const char* path) { return call(4, {player->raz1()->newString(path)}); }
    std::string getFocus() {
        Raz1Value v = call(3, {});
        if (!v.isString())
            return v.isNull() ? "<null>" : "<other>";
        OwnedCString text(player->raz1()->toCString(v));
        return text.get();
    }
    double number(Raz1Value v) { return player->raz1()->toNumber(v); }
    DisplayNode* focusedNode() {
        DisplayObject* o = stage->focus();
        return o ? o->node() : nullptr;
    }
    DisplayNode* button() { return root->childNamed("holder")->childNamed("inner")->childNamed("btn"); }
    DisplayNode* unnamedField() {
        for (DisplayNode* c = static_cast<DisplayNode*>(root->firstChild); c; c = c->nextSibling)
            if (c->depth == 4)
                return c;
        return nullptr;
    }

    MoviePlayer p;
    int version_ = 0;
    CorePlayer* player = nullptr;
    DisplayList* list = nullptr;
    StageHost* stage = nullptr;
    test::LegacyTestStage view;
    DisplayNode* root = nullptr;
};

DisplayNode* targetOf(CorePlayer* player, DisplayNode* base, const char* path) {
    return Raz1SelectionNatives::focusTarget(player, base, path);
}

// Older content passes the focus from a clip to its first button; a clip
// with none takes nothing.
TEST_F(LegacySelection, Swf5ContentFocusesTheFirstButtonOfAClip) {
    load(5);
    p.enter([&] {
        TargetScope running(player, p.root(), 5);
        DisplayNode* holder = root->childNamed("holder");
        ASSERT_NE(button(), nullptr);
        EXPECT_EQ(Raz1SelectionNatives::firstButtonIn(holder), button());
        EXPECT_EQ(Raz1SelectionNatives::firstButtonIn(button()), button());
        EXPECT_EQ(Raz1SelectionNatives::firstButtonIn(root->childNamed("plain")), nullptr);
        const struct {
            const char* path;
            DisplayNode* expected;
        } cases[] = {
            {"holder", button()},
            {"/holder/inner", button()},
            {"plain", nullptr},
            {"field", root->childNamed("field")},
            {"/holder:name", root->childNamed("field")},  // no clip: the field bound to the variable
            {"/", button()},
            {"nothere", nullptr},
        };
        for (const auto& k : cases)
            EXPECT_EQ(targetOf(player, root, k.path), k.expected) << k.path;
    });
}

TEST_F(LegacySelection, Swf6ContentFocusesOnlyWhatMayTakeIt) {
    load(6);
    p.enter([&] {
        TargetScope running(player, p.root(), 6);
        DisplayNode* holder = root->childNamed("holder");
        EXPECT_EQ(targetOf(player, root, "holder"), nullptr);
        EXPECT_EQ(targetOf(player, root, "holder.inner.btn"), button());
        EXPECT_EQ(targetOf(player, root, "field"), root->childNamed("field"));
        // A clip takes the focus once its focusEnabled is true.
        static_cast<Timeline*>(holder->timeline)
            ->raz1Object()
            ->setMember(player->raz1()->newString("focusEnabled"), Raz1Value::fromBool(true), 0);
        EXPECT_EQ(targetOf(player, root, "holder"), holder);
        // Paths that name no clip are variables: the field bound to each.
        for (const char* path : {"holder.name", "/holder:name", "_root.holder.name"})
            EXPECT_EQ(targetOf(player, root, path), root->childNamed("field")) << path;
        EXPECT_EQ(targetOf(player, root, "other"), unnamedField());
        EXPECT_EQ(targetOf(player, root, "holder.nothing"), nullptr);
        // From inside a clip the paths are its own.
        EXPECT_EQ(targetOf(player, holder, "inner.btn"), button());
        EXPECT_EQ(targetOf(player, holder, "name"), root->childNamed("field"));
    });
}

TEST_F(LegacySelection, ArgumentsAndClearing) {
    load(6);
    p.enter([&] {
        EXPECT_FALSE(call(4, {player->raz1()->newString("field"), player->raz1()->newString("field")}).booleanValue());
        EXPECT_FALSE(call(4, {}).booleanValue());
        EXPECT_TRUE(call(4, {Raz1Value::null()}).booleanValue());
        EXPECT_TRUE(call(4, {Raz1Value::undefined()}).booleanValue());
        EXPECT_EQ(stage->focus(), nullptr);
        EXPECT_EQ(getFocus(), "<null>");
        // With no focused field every index is -1, and a new selection
        // changes nothing.
        call(5, {player->raz1()->newNumber(2), player->raz1()->newNumber(5)});
        for (uint32_t m : {0u, 1u, 2u})
            EXPECT_EQ(number(call(m, {})), -1) << m;
    });
}

// With nothing focused, the clip that holds the button the focus tracker
// follows is the answer.
TEST_F(LegacySelection, TheTrackedButtonsClipWithoutAFocus) {
    load(6);
    p.enter([&] {
        ASSERT_EQ(stage->focus(), nullptr);
        list->focusTracker.object = button();
        list->focusTracker.state = kTrackOverUp;
        EXPECT_EQ(getFocus(), "_level0.holder.inner");
        list->focusTracker.reset();
        EXPECT_EQ(getFocus(), "<null>");
    });
}

}  // namespace
}  // namespace tuvo
