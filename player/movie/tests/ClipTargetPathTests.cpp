/*
 * Checks how clip paths are written and read back: a clip's own path, paths resolved from a base
 * clip, level names, URL targets, frame references and the canonical paths of variables. Many
 * tests load the same small movie into a MoviePlayer and work inside enter(), where a Clips value
 * looks up the placed clips and adds a level 3 by hand. Expectations sit mostly in tables of cases
 * that a loop runs. The running version decides whether names keep their case and how _global and
 * the root lock are read, so tests set it through a TargetScope or Raz1FrameScope that lasts to
 * the end of its block.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "player/display/ChildList.h"
#include "player/legacy/Raz1Extension.h"
#include "player/legacy/Raz1Object.h"
#include "player/legacy/Raz1PlayerState.h"
#include "player/legacy/TargetScope.h"
#include "player/movie/ClipTargetPaths.h"
#include "player/movie/PlayerLevels.h"
#include "player/movie/VariablePaths.h"
#include "player/movie/tests/MoviePlayerSupport.h"
#include "player/moviemodel/SwfMovie.h"
#include "player/moviemodel/Timeline.h"
#include "player/security/SecurityContext.h"
#include "player/security/SecurityContextTable.h"

namespace tuvo::test {
namespace {

// Level 0 holds a, and a holds b at depth 1 and a clip placed without a name at depth 2. The root
// lock test searches this text for "version=8" and swaps it for another version; without that
// exact spelling find would give npos and replace would throw.
const char kClips[] = R"(movie width=100 height=100 rate=24 version=8
shape box
  fill f solid #ff0000
  path fill=f "M 0 0 L 10 0 L 10 10 Z"
end
sprite inner
  place box depth=1
end
sprite outer
  place inner depth=1 name=b
  place inner depth=2
end
place outer depth=1 name=a
)";

// Level 0 from the movie (a holding b and an unnamed clip), and a level 3
// made by hand holding a clip x.
struct Clips {
    // The kClips movie must be loaded first, because the clip found as "a" is used at once to
    // reach b.
    explicit Clips(MoviePlayer& p) : player(p.player) {
        level0 = p.root()->node;
        a = level0->childNamed("a");
        b = a->childNamed("b");
        // Found by its depth, 2, because the name the timeline generates for it is not known here.
        for (DisplayNode* c = static_cast<DisplayNode*>(a->firstChild); c; c = c->nextSibling)
            if (c->depth == 2)
                unnamed = c;
        GC* gc = player->collector();
        level3 = new (gc, AllocWithPointers) DisplayNode();
        // The hand-made nodes borrow definitions: level 3 takes level 0's, x and nameless take
        // a's.
        level3->def = level0->def;
        // The 1 passed here is not the level number; that is the depth, set separately afterwards.
        insertChild(player, level3, p.stage(), 1, TreeEvents::Skip);
        level3->depth = 3;  // a level's number is its depth
        x = new (gc, AllocWithPointers) DisplayNode();
        x->def = a->def;
        x->name = "x";
        insertChild(player, x, level3, 0, TreeEvents::Skip);
        // Its name stays unset, unlike that of unnamed, which the timeline fills in. Its path
        // therefore ends in "?", as in "_level3/?".
        nameless = new (gc, AllocWithPointers) DisplayNode();
        nameless->def = a->def;
        insertChild(player, nameless, level3, 1, TreeEvents::Skip);
    }
    CorePlayer* player;
    // Plain pointers that own nothing, good only while the clips stand in the display list.
    DisplayNode* level0 = nullptr;
    DisplayNode* a = nullptr;
    DisplayNode* b = nullptr;
    DisplayNode* unnamed = nullptr;
    DisplayNode* level3 = nullptr;
    DisplayNode* x = nullptr;
    DisplayNode* nameless = nullptr;
};

// In slash form level 0 is "/" and its clips hang from it, as in "/a/b"; dot form spells the level
// out, as in "_level0.a.b". Level 3 is named in both forms: "_level3/x" and "_level3.x".
TEST(ClipTargetPaths, PathsInBothForms) {
    MoviePlayer p;
    p.load(compileDescription(kClips));
    p.enter([&] {
        Clips c(p);
        // A failed ASSERT returns from the lambda, so unnamed->name is not read further down
        // through a null pointer.
        ASSERT_NE(c.b, nullptr);
        ASSERT_NE(c.unnamed, nullptr);
        const struct {
            DisplayNode* node;
            const char* slash;
            const char* dot;
        } cases[] = {
            {c.level0, "/", "_level0"},        {c.a, "/a", "_level0.a"},
            {c.b, "/a/b", "_level0.a.b"},      {c.level3, "_level3", "_level3"},
            {c.x, "_level3/x", "_level3.x"},  {c.nameless, "_level3/?", "_level3.?"},
        };
        for (const auto& k : cases) {
            EXPECT_EQ(targetPathOf(c.player, k.node, '/'), k.slash);
            EXPECT_EQ(targetPathOf(c.player, k.node, '.'), k.dot);
        }
        // A clip the timeline placed without a name has the generated one.
        EXPECT_EQ(targetPathOf(c.player, c.unnamed, '/'), "/a/" + c.unnamed->name);
    });
}

// From b, "../.." climbs to a and then to level 0; a third ".." has nowhere to go and gives null.
// "/" means the root of the base clip's own level, so from x it is level 3. A trailing colon is
// ignored ("b:" is b), and an empty path gives null rather than the base.
TEST(ClipTargetPaths, ResolvingPathsFromABaseClip) {
    MoviePlayer p;
    p.load(compileDescription(kClips));
    p.enter([&] {
        Clips c(p);
        const struct {
            DisplayNode* base;
            const char* path;
            DisplayNode* expected;
        } cases[] = {
            {nullptr, "/a/b", c.b},      {c.b, "..", c.a},          {c.b, "_parent", c.a},
            {c.b, "../..", c.level0},    {c.b, "../../..", nullptr}, {c.a, "b", c.b},
            {c.b, "_root.a.b", c.b},     {c.b, "/a", c.a},          {nullptr, "_level3/x", c.x},
            {c.a, "_level3.x", c.x},     {c.a, "_level7", nullptr}, {c.a, "nothere", nullptr},
            {c.a, "b:", c.b},            {c.a, "", nullptr},        {c.x, "/", c.level3},
        };
        for (const auto& k : cases)
            EXPECT_EQ(findTarget(c.player, k.base, k.path), k.expected) << k.path;
        // Names follow the running movie's case rule.
        EXPECT_EQ(findTarget(c.player, c.a, "B"), nullptr);
        // From here to the end of the lambda names compare without regard to case, so "B" now
        // finds b. The version 8 check has to come before this line.
        TargetScope six(c.player, nullptr, 6);
        EXPECT_EQ(findTarget(c.player, c.a, "B"), c.b);
    });
}

// Lenient reads the number and ignores what follows, so "_level3/x" is 3; Strict turns that down
// with -1 but still takes "_level3/" and "_level1.5". A name without digits is level 0, and
// "_zarvel4" counts as a level name too. -1 marks text that is no level name, while "_level-2"
// comes back as -2.
TEST(ClipTargetPaths, LevelNames) {
    MoviePlayer p;
    p.enter([&] {
        const struct {
            const char* text;
            int32_t lenient, strict;
        } cases[] = {
            {"_level3", 3, 3},     {"_level3/", 3, 3},  {"_level3/x", 3, -1}, {"_level1.5", 1, 1},
            {"_level1.5.5", 1, -1}, {"_level", 0, 0},    {"_zarvel4", 4, 4},  {"_level-2", -2, -2},
            {"level3", -1, -1},    {"_LEVEL2", -1, -1},
        };
        for (const auto& k : cases) {
            EXPECT_EQ(parseLevelName(p.player, k.text, LevelNameRule::Lenient), k.lenient) << k.text;
            EXPECT_EQ(parseLevelName(p.player, k.text, LevelNameRule::Strict), k.strict) << k.text;
        }
        // The same text gave -1 in the table; with case ignored it names level 2.
        TargetScope six(p.player, nullptr, 6);
        EXPECT_EQ(parseLevelName(p.player, "_LEVEL2", LevelNameRule::Strict), 2);
    });
}

// A missing target means the base clip itself, and an unknown clip gives nullopt. kRequestToWindow
// is cleared where the result begins with "_level", even for a clip inside level 3, and stays set
// for "/a", "/a/b" and for no result.
TEST(ClipTargetPaths, UrlTargetsBecomeLevelPaths) {
    MoviePlayer p;
    p.load(compileDescription(kClips));
    p.enter([&] {
        Clips c(p);
        using Target = std::optional<std::string>;
        const struct {
            Target target;
            DisplayNode* base;
            Target expected;
            uint32_t flagsAfter;
        } cases[] = {
            {"_level3", c.a, "_level3", 0},
            {"_level9", c.a, "_level9", 0},  // not there yet: a load creates it
            {"/", c.level0, "_level0", 0},
            {"/", c.x, "_level3", 0},
            {"b", c.a, "/a/b", kRequestToWindow},
            {"_level3/x", nullptr, "_level3/x", 0},
            {"nothere", c.a, std::nullopt, kRequestToWindow},
            {std::nullopt, c.a, "/a", kRequestToWindow},
            {std::nullopt, c.level0, "_level0", 0},
        };
        for (const auto& k : cases) {
            // The extra 0x4 has to survive each case: resolving may clear the window bit but must
            // leave other bits alone.
            uint32_t flags = kRequestToWindow | 0x4;
            EXPECT_EQ(resolveUrlTarget(c.player, k.target, k.base, &flags), k.expected) << k.target.value_or("none");
            EXPECT_EQ(flags, k.flagsAfter | 0x4) << k.target.value_or("none");
        }
        // Without request flags nothing changes.
        EXPECT_EQ(resolveUrlTarget(c.player, Target("b"), c.a, nullptr), Target("b"));
    });
}

// A clip reference keeps the clip's path: once the clip is replaced by
// another at the same path, the reference reaches the new clip; while the
// clip stands, it reaches the clip itself, and a reference of a plain
// object never looks a path up.
TEST(ClipTargetPaths, AReferenceToAReplacedClipFindsItsReplacement) {
    MoviePlayer p;
    // The second frame removes the clip at depth 1 and places a new one with the same depth and
    // name, so "_level0.box" stays valid while the clip behind it changes.
    p.load(compileDescription(R"(movie width=100 height=100 rate=24 version=8
sprite clip
  frame
end
frame
  place clip depth=1 name=box
  place clip depth=2 name=other
frame
  remove depth=1
  place clip depth=1 name=box
)"));
    // Declared outside the lambdas because the reference is taken on the first frame and resolved
    // again on the second.
    Raz1TargetRef* ref = nullptr;
    Raz1Object* first = nullptr;
    p.enter([&] {
        DisplayNode* box = p.root()->node->childNamed("box");
        ASSERT_NE(box, nullptr);
        ASSERT_NE(box->timeline.get(), nullptr);
        first = box->timeline->raz1Object();
        ASSERT_NE(first, nullptr);
        EXPECT_EQ(first->displayObject(), box);
        EXPECT_EQ(box->timeline->raz1Object(), first) << "made once";
        ref = first->targetRef();
        EXPECT_TRUE(ref->refindsByPath());
        EXPECT_STREQ(ref->path(), "_level0.box");
        EXPECT_EQ(ref->resolve(TargetAccess::Check), first);
        // findTargetClip gives the clip's script object, where findTarget gives its display node.
        EXPECT_EQ(findTargetClip(p.player, nullptr, "_level0.other"),
                  p.root()->node->childNamed("other")->timeline->raz1Object());
        EXPECT_EQ(findTargetClip(p.player, nullptr, "_level0.nothere"), nullptr);
    });
    // Steps to the second frame, where box is swapped; this happens between the two enter() calls.
    p.advance();
    p.enter([&] {
        DisplayNode* box = p.root()->node->childNamed("box");
        ASSERT_NE(box, nullptr);
        ASSERT_NE(box->timeline.get(), nullptr);
        Raz1Object* second = ref->resolve(TargetAccess::Check);
        ASSERT_NE(second, nullptr);
        // first serves only for comparing addresses here: the reference must hand out the new
        // clip's object, not the one it was taken from.
        EXPECT_NE(second, first);
        EXPECT_EQ(second->displayObject(), box);
        EXPECT_EQ(second, box->timeline->raz1Object());
        // A plain object's reference has no path to look up.
        Raz1Object* plain = Raz1Object::make(p.player);
        EXPECT_FALSE(plain->targetRef()->refindsByPath());
        EXPECT_EQ(plain->targetRef()->resolve(TargetAccess::Skip), plain);
    });
}

// Canonical variable paths built from the text alone, from clips on
// level 0 and level 3 and from no clip.
// A clip with the root lock is the "_root" and the "/" of the clips it
// holds, in content of SWF 7 and later; older content ignores the lock.
TEST(ClipTargetPaths, TheRootLockStopsTheWalkToTheRoot) {
    // The two versions lie on either side of the limit at 7, so one run heeds the lock and the
    // other ignores it.
    for (int version : {8, 6}) {
        std::string text = kClips;
        // 9 is the length of "version=8". The header is rewritten so that the loaded movie and the
        // running scope have the same version.
        text.replace(text.find("version=8"), 9, "version=" + std::to_string(version));
        MoviePlayer p;
        p.load(compileDescription(text.c_str()));
        p.enter([&] {
            TargetScope running(p.player, p.root(), version);
            Clips c(p);
            DisplayNode* expected = version >= 7 ? c.a : c.level0;
            // Reads _root as a member of the clip's script object, a second route that has to
            // agree with findTarget.
            auto rootMemberOf = [&](DisplayNode* node) {
                Raz1Value v;
                EXPECT_TRUE(p.player->raz1()->getMemberByName(clipObjectOfNode(node), "_root", &v, 0, nullptr));
                return v.toDisplayObject();
            };
            EXPECT_EQ(findTarget(p.player, c.b, "_root"), c.level0);
            c.a->flags |= DisplayNode::kRootLock;
            EXPECT_EQ(findTarget(p.player, c.b, "_root"), expected) << version;
            EXPECT_EQ(findTarget(p.player, c.b, "/"), expected) << version;
            // "/b" is looked up in whatever "/" stands for. With the lock heeded that is a, which
            // holds b; in version 6 it is level 0, which has no b.
            EXPECT_EQ(findTarget(p.player, c.b, "/b"), version >= 7 ? c.b : nullptr) << version;
            // The lock counts for the locked clip itself, not just for the clips below it.
            EXPECT_EQ(findTarget(p.player, c.a, "_root"), expected) << version;
            EXPECT_EQ(rootMemberOf(c.b), expected) << version;
            // A level name goes straight to the level without climbing, so the lock has no say.
            EXPECT_EQ(findTarget(p.player, c.b, "_level0"), c.level0);
            // Clears the lock bit alone and keeps the other flags; the next lookups reach level 0
            // again.
            c.a->flags &= ~uint32_t(DisplayNode::kRootLock);
            EXPECT_EQ(findTarget(p.player, c.b, "/"), c.level0);
            EXPECT_EQ(rootMemberOf(c.b), c.level0);
        });
    }
}

// Paths without a start clip go from the running content's root clip: the
// root movie of the current security context, level 0 without one.
TEST(ClipTargetPaths, PathsWithoutAStartGoFromTheContentsRoot) {
    MoviePlayer p;
    p.load(compileDescription(kClips));
    SecurityContext* other = p.legacyContext("http://other.example/level3.swf", 8);
    p.enter([&] {
        DisplayNode* level0 = p.root()->node;
        // The loaded movie has no level 3, so this call makes it; movieAtLevel then finds the
        // movie there.
        DisplayNode* level3 = levelRootNode(p.player, 3);
        ASSERT_NE(level3, nullptr);
        SwfMovie* movie3 = movieAtLevel(p.player, 3);
        ASSERT_NE(movie3, nullptr);
        ASSERT_NE(other, nullptr);
        {
            // Lives in a block of its own so that the cleared context ends before another one is
            // made current.
            SecurityContextClearScope none(p.player);
            EXPECT_EQ(currentRootNode(p.player, nullptr), level0);
            EXPECT_EQ(findTargetClip(p.player, nullptr, "a"), clipObjectOfNode(level0->childNamed("a")));
        }
        // The context leads to a root clip through this movie. It can be passed to currentRootNode
        // explicitly before it is the running one; afterwards a null argument stands for it.
        other->setMovie(movie3);
        EXPECT_EQ(currentRootNode(p.player, other), level3);
        SecurityContextScope running(p.player, other);
        EXPECT_EQ(currentRootNode(p.player, nullptr), level3);
        EXPECT_EQ(findTargetClip(p.player, nullptr, "/"), movie3->raz1Object());
        // The search now starts at level 3, which holds no a. Naming the level, or passing level 0
        // as the start clip, still reaches it.
        EXPECT_EQ(findTargetClip(p.player, nullptr, "a"), nullptr);
        EXPECT_EQ(findTargetClip(p.player, nullptr, "_level0.a"), clipObjectOfNode(level0->childNamed("a")));
        EXPECT_EQ(findTargetClip(p.player, level0, "a"), clipObjectOfNode(level0->childNamed("a")));
        EXPECT_EQ(findTargetClip(p.player, nullptr, ""), nullptr);
    });
}

// Frame references: a number of the given clip, or a clip path and a
// frame number or label parted at the last ':' or '.'.
TEST(ClipTargetPaths, FrameReferences) {
    MoviePlayer p;
    p.load(compileDescription("movie width=100 height=100 version=8\n"
                              "sprite inner\n  frame\n  frame label=two\n  frame\nend\n"
                              "sprite outer\n  place inner depth=1 name=b\nend\n"
                              "place outer depth=1 name=a\n"));
    p.enter([&] {
        TargetScope running(p.player, p.root(), 8);
        DisplayNode* level0 = p.root()->node;
        DisplayNode* a = level0->childNamed("a");
        ASSERT_NE(a, nullptr);
        DisplayNode* b = a->childNamed("b");
        ASSERT_NE(b, nullptr);
        // "_level0.a.b:3" parts at the colon into the clip "_level0.a.b" and frame 3. Text without
        // a separator belongs to the start clip, or to level 0 when there is none.
        const struct {
            const char* text;
            DisplayNode* from;
            DisplayNode* clip;
            // Counted from 0 while the text counts from 1, so "b:3" gives 2 and "b:0" is refused.
            // A refused reference gives a null clip and -1.
            int32_t frame;
        } cases[] = {
            {"2", b, b, 1},
            {"2", nullptr, level0, 1},
            {"two", b, b, 1},
            {"b:two", a, b, 1},
            {"b.two", a, b, 1},
            {"b:3", a, b, 2},
            {"b:9", a, b, 8},  // a number past the last frame is still that frame
            {"_level0/a/b:two", nullptr, b, 1},
            {"_level0.a.b:3", nullptr, b, 2},
            {"b:TWO", a, nullptr, -1},  // version 8 names keep their case
            {"b:0", a, nullptr, -1},
            {"b:nolabel", a, nullptr, -1},
            {"nothing:2", a, nullptr, -1},
            {"", a, nullptr, -1},
        };
        for (const auto& k : cases) {
            // 99 occurs nowhere in the table, so a frame left unwritten on failure would show up.
            int32_t frame = 99;
            EXPECT_EQ(resolveFrameReference(p.player, k.text, k.from, &frame), k.clip) << k.text;
            EXPECT_EQ(frame, k.frame) << k.text;
        }
    });
}

// The path is built without asking whether the clips exist: "c:v" from b becomes "_level0/a/b/c:v"
// although b holds no c. Text without a separator is a variable of the clip itself, and a nameless
// clip adds no part, so "v" there is "_level3:v".
TEST(VariablePaths, CanonicalPathsFromTheReferenceText) {
    MoviePlayer p;
    p.load(compileDescription(kClips));
    p.enter([&] {
        Clips c(p);
        Raz1FrameScope eight(c.player, 8);
        // With no separator in its 200 letters, the name comes out as a path part of 127 and the
        // remaining 73 after the colon.
        std::string longName(200, 'n');
        const struct {
            DisplayNode* clip;
            std::string path;
            std::string expected;
        } cases[] = {
            {c.b, "c:v", "_level0/a/b/c:v"},
            {c.b, "..:v", "_level0/a:v"},
            {c.b, "_parent.v", "_level0/a:v"},
            {c.b, "_root.a.v", "_level0/a:v"},
            {c.b, "_level2:v", "_level2:v"},
            {c.x, "_level0.a.v", "_level0/a:v"},
            {c.b, "/_level2:v", "_level0/_level2:v"},
            {c.x, "/q:v", "_level3/q:v"},
            {nullptr, "a:/b:v", "_level0/a:/b:v"},
            {c.b, "_global.v", "_global:v"},
            {c.x, "v", "_level3/x:v"},
            {c.nameless, "v", "_level3:v"},
            {nullptr, "v", "_level0:v"},
            {nullptr, "", "_level0"},
            {nullptr, longName, "_level0/" + std::string(127, 'n') + ":" + std::string(73, 'n')},
        };
        for (const auto& k : cases)
            EXPECT_EQ(canonicalVariablePath(c.player, k.clip, k.path.c_str()), k.expected) << k.path;
    });
}

TEST(VariablePaths, OlderContentReadsTheTextItsOwnWay) {
    MoviePlayer p;
    p.load(compileDescription(kClips));
    p.enter([&] {
        Clips c(p);
        {
            // Before version 6 "_global" is a clip name.
            Raz1FrameScope five(c.player, 5);
            // Under version 8 the same text gives "_global:v", as in the test before.
            EXPECT_EQ(canonicalVariablePath(c.player, c.b, "_global.v"), "_level0/a/b/_global:v");
        }
        Raz1FrameScope eight(c.player, 8);
        // The flag belongs to the player's script engine, not to the frame scope, so it is set by
        // hand and put back at the end.
        c.player->raz1()->slashSyntax = true;
        // In slash syntax dots are characters and _root a clip name; ".."
        // still climbs.
        EXPECT_EQ(canonicalVariablePath(c.player, c.b, "a.v"), "_level0/a/b:a.v");
        EXPECT_EQ(canonicalVariablePath(c.player, c.b, "_root:v"), "_level0/a/b/_root:v");
        EXPECT_EQ(canonicalVariablePath(c.player, c.b, "..:v"), "_level0/a:v");
        c.player->raz1()->slashSyntax = false;
    });
}

// A reference to a clip that exists is written from the clip's own path,
// whatever route the text takes to it; one to a clip that does not exist
// falls back on the text.
TEST(VariablePaths, ResolvedReferencesUseTheClipsPath) {
    MoviePlayer p;
    p.load(compileDescription(kClips));
    p.enter([&] {
        Clips c(p);
        Raz1FrameScope eight(c.player, 8);
        // "../..:v" from b is written "_level0:v", the path of the clip it reaches. "nothere:v"
        // reaches none, so its text is appended to b's path.
        const struct {
            DisplayNode* clip;
            const char* path;
            const char* expected;
        } cases[] = {
            {c.level0, "a.v", "_level0/a:v"},    {c.level0, "/a:v", "_level0/a:v"},
            {c.b, "_root.a.v", "_level0/a:v"},   {c.b, "../..:v", "_level0:v"},
            {c.a, "v", "_level0/a:v"},           {c.level0, "v", "_level0:v"},
            {c.x, "v", "_level3/x:v"},           {c.level0, "_level3/x:v", "_level3/x:v"},
            {c.b, "nothere:v", "_level0/a/b/nothere:v"},
        };
        for (const auto& k : cases)
            EXPECT_EQ(variablePath(c.player, k.clip, k.path), k.expected) << k.path;
        // A string value is read as a reference from the given clip, here a; a number is no
        // reference and gives an empty path.
        EXPECT_EQ(variablePathOfValue(c.player, c.a, c.player->raz1()->newString("b.v")), "_level0/a/b:v");
        EXPECT_EQ(variablePathOfValue(c.player, c.a, c.player->raz1()->newNumber(3)), "");
    });
}

// Offsets of the separator, -1 for none. Outside slash syntax the last ':' or '.' counts, so
// "a:b.c" gives 3; in slash syntax the colon counts, giving 1, and "a.b" has none. The dot before
// scroll or maxscroll counts in both, as in "x.scroll".
TEST(VariablePaths, TheSeparatorOfAReference) {
    MoviePlayer p;
    p.enter([&] {
        Raz1FrameScope eight(p.player, 8);
        const struct {
            const char* name;
            int32_t slashFrame, elsewhere;
        } cases[] = {
            {"a.b:c", 3, 3}, {"a:b.c", 1, 3}, {"x.scroll", 1, 1}, {"a:x.maxscroll", 3, 3},
            {"plain", -1, -1}, {"a.b", -1, 1},
        };
        for (const auto& k : cases) {
            // The subtraction holds only because the result points into k.name itself and not into
            // a copy.
            auto at = [&](const char* s) { return s ? int32_t(s - k.name) : -1; };
            EXPECT_EQ(at(variableSeparatorC(p.player, k.name)), k.elsewhere) << k.name;
            // Set and cleared within each pass, so the next case's first check runs outside slash
            // syntax again.
            p.player->raz1()->slashSyntax = true;
            EXPECT_EQ(at(variableSeparatorC(p.player, k.name)), k.slashFrame) << k.name;
            p.player->raz1()->slashSyntax = false;
        }
        EXPECT_EQ(lastIndexOfEither('.', ':', nullptr), nullptr);
    });
}

// Looking up a level does not make it: level 5 has no movie and gives null.
TEST(VariablePaths, MovieAtLevel) {
    MoviePlayer p;
    p.load(compileDescription(kClips));
    p.enter([&] {
        EXPECT_NE(movieAtLevel(p.player, 0), nullptr);
        EXPECT_EQ(movieAtLevel(p.player, 5), nullptr);
    });
}

}  // namespace
}  // namespace tuvo::test
