// The legacy movie clip natives on a loaded legacy movie: timeline control
// by number and label, depths, duplicating and removing, coordinate
// conversion, bounds, hit tests and the display properties, each read back
// from the clip's node and timeline.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "player/api/display/LegacyClipProperties.h"
#include "player/base/CStringHelpers.h"
#include "player/base/FilterRecord.h"
#include "player/display/BitmapNode.h"
#include "player/display/DisplayNodeExtras.h"
#include "player/legacy/Raz1Extension.h"
#include "player/legacy/Raz1NativeTable.h"
#include "player/legacy/Raz1Natives.h"
#include "player/legacy/Raz1Object.h"
#include "player/legacy/Raz1PlayerState.h"
#include "player/legacy/TargetScope.h"
#include "player/legacy/WideString.h"
#include "player/legacy/tests/LegacyTestSupport.h"
#include "player/movie/ClipTargetPaths.h"
#include "player/movie/PlayerLevels.h"
#include "player/movie/StreamSound.h"
#include "player/movie/tests/MoviePlayerSupport.h"
#include "player/moviemodel/PlayerMovieState.h"
#include "player/security/PlayerSecurityState.h"

namespace tuvo {
namespace {

using test::MoviePlayer;

// Native functions that answer a fixed value: a number object's valueOf
// and a label object's toString.
void answerFifty(Raz1NativeCall& call) { call.result = call.player->raz1()->newNumber(50); }
void answerEnd(Raz1NativeCall& call) { call.result = call.player->raz1()->newString("end"); }

// A clip "c" of three frames (the last labelled "end") at x 12, scaled by
// 2 in y, and a 40 by 40 box "b" at (100, 50).
const char kMovie[] = "movie width=200 height=200 version=6\n"
                      "sprite clip\n  frame\n  frame\n  frame label=end\nend\n"
                      "shape Box\n  fill f solid #ff0000\n  path fill=f \"M 0 0 H 40 V 40 H 0 Z\"\nend\n"
                      "place clip depth=1 name=c x=12 sy=2\n"
                      "place Box depth=2 name=b x=100 y=50\n"
                      "export clip \"Clip\"\n";

class LegacyMovieClip : public ::testing::Test {
protected:
    void SetUp() override {
        p.useLegacyContext(6);
        bytes = test::compileDescription(kMovie);
        p.load(bytes);
    }
    template <class Work>
    void inMovie(Work&& work) {
        p.enter([&] {
            player = p.player;
            // The calls run as the movie's own (version 6) code would.
            TargetScope running(player, p.root(), 6);
            clipNode = p.root()->node->childNamed("c");
            ASSERT_NE(clipNode, nullptr);
            clip = ref(clipNode);
            work();
        });
    }
    Raz1Value ref(DisplayNode* node) {
        Raz1Object* o = static_cast<Timeline*>(node->timeline)->raz1Object();
        return Raz1Value::fromClip(o->targetRef());
    }
    Raz1Value call(Raz1Value self, uint32_t method, std::vector<Raz1Value> argv = {}) {
        Raz1Value f;
        player->raz1()->makeNativeFunction(900, method, Raz1PlayerState::NativeFunctionKind::Plain, &f);
        return player->raz1()->callMethod(f.object(), self, int32_t(argv.size()), argv.data());
    }
    Raz1Value n(double x) { return player->raz1()->newNumber(x); }
    Raz1Value s(const char* t) { return player->raz1()->newString(t); }
    static std::string text(Raz1Value v) {
        WideString* w = v.string();
        if (!w)
            return "<not a string>";
        OwnedCString utf8(w->toUtf8Copy());
        return utf8.get();
    }
    Timeline* timeline() { return static_cast<Timeline*>(clipNode->timeline); }
    double member(Raz1Value o, const char* name) {
        Raz1Value v;
        player->raz1()->getMemberByName(o.object(), name, &v, 0, nullptr);
        return v.numberValue();
    }

    MoviePlayer p;
    std::vector<uint8_t> bytes;
    CorePlayer* player = nullptr;
    DisplayNode* clipNode = nullptr;
    Raz1Value clip;
};

TEST_F(LegacyMovieClip, AttachAndCreateEmptyClips) {
    inMovie([&] {
        Raz1Value root = ref(p.root()->node);
        Raz1Object* init = player->raz1()->newObject();
        init->setMemberString("label", "from init");
        Raz1Value made = call(root, 0, {s("Clip"), s("a1"), n(3), Raz1Value::fromObject(init)});
        ASSERT_TRUE(made.isClip());
        DisplayNode* a1 = p.root()->node->childNamed("a1");
        ASSERT_NE(a1, nullptr);
        EXPECT_EQ(a1->depth, 3 + 16384);
        EXPECT_EQ(a1->def, clipNode->def);
        EXPECT_EQ(made.clipRef()->resolve(TargetAccess::Skip)->displayObject(), a1);
        Raz1Value label;
        ASSERT_TRUE(
            player->raz1()->getMemberByName(made.clipRef()->resolve(TargetAccess::Skip), "label", &label, 0, nullptr));
        EXPECT_EQ(text(label), "from init");
        // An unknown symbol, too few arguments: nothing placed.
        EXPECT_TRUE(call(root, 0, {s("Nothing"), s("a2"), n(4)}).isUndefined());
        EXPECT_TRUE(call(root, 0, {s("Clip"), s("a2")}).isUndefined());
        EXPECT_EQ(p.root()->node->childNamed("a2"), nullptr);
        // An empty clip of one frame from the drawing class, then another
        // clip at its depth takes its place.
        Raz1Value f;
        player->raz1()->makeNativeFunction(901, 0, Raz1PlayerState::NativeFunctionKind::Plain, &f);
        std::vector<Raz1Value> args{s("e"), n(3)};
        Raz1Value empty = player->raz1()->callMethod(f.object(), root, 2, args.data());
        ASSERT_TRUE(empty.isClip());
        DisplayNode* e = p.root()->node->childNamed("e");
        ASSERT_NE(e, nullptr);
        EXPECT_EQ(e->depth, 3 + 16384);
        EXPECT_EQ(p.root()->node->childNamed("a1"), nullptr);
        ASSERT_NE(e->timeline, nullptr);
        EXPECT_EQ(static_cast<Timeline*>(e->timeline)->frameCount, 1);
        EXPECT_EQ(e->firstChild, nullptr);
    });
}

TEST_F(LegacyMovieClip, AttachBitmapShowsTheBitmapItself) {
    inMovie([&] {
        Raz1Value f;
        player->raz1()->makeNativeFunction(1100, 0, Raz1PlayerState::NativeFunctionKind::Plain, &f);
        std::vector<Raz1Value> size{n(6), n(4)};
        Raz1Value data = Raz1Value::fromObject(player->raz1()->newObject());
        player->raz1()->callMethod(f.object(), data, 2, size.data(), Raz1PlayerState::CallKind::Construct);
        ASSERT_EQ(data.object()->kind(), kRaz1KindBitmapData);
        BitmapDataCore* core = reinterpret_cast<BitmapDataCore*>(data.object()->nativeData());
        ASSERT_NE(core, nullptr);
        // The pixel snapping by name, any case; other texts are "auto".
        const struct {
            const char* name;
            uint8_t mode;
        } kSnapping[] = {{"never", kSnapNever}, {"ALWAYS", kSnapAlways}, {"Auto", kSnapAuto}, {"sometimes", kSnapAuto}};
        int32_t depth = 5;
        for (const auto& c : kSnapping) {
            EXPECT_TRUE(call(clip, 25, {data, n(depth), s(c.name), Raz1Value::fromBool(depth % 2 == 1)}).isUndefined());
            DisplayNode* shown = clipNode->childAtDepth(depth + 16384);
            ASSERT_NE(shown, nullptr) << c.name;
            BitmapDataRef* source = bitmapSourceOf(shown->def);
            ASSERT_NE(source, nullptr) << c.name;
            EXPECT_EQ(source->bitmap, core);
            EXPECT_EQ(source->state, c.mode) << c.name;
            EXPECT_EQ(source->flag, depth % 2 == 1) << c.name;
            EXPECT_EQ(shown->def->bounds.xmax, 6 * 20);
            EXPECT_EQ(shown->def->bounds.ymax, 4 * 20);
            ++depth;
        }
        // Without the optional arguments: auto, no smoothing; a second
        // bitmap at a taken depth replaces what stands there.
        call(clip, 25, {data, n(5)});
        DisplayNode* shown = clipNode->childAtDepth(5 + 16384);
        ASSERT_NE(shown, nullptr);
        EXPECT_EQ(bitmapSourceOf(shown->def)->state, kSnapAuto);
        EXPECT_FALSE(bitmapSourceOf(shown->def)->flag);
        int children = 0;
        for (DisplayNode* c = clipNode->firstChild; c; c = c->nextSibling)
            ++children;
        EXPECT_EQ(children, 4);
        // A change of the bitmap's pixels marks the node that shows it:
        // its pixels changed, not its place.
        shown->flags &= ~uint32_t(DisplayNode::kDirty | DisplayNode::kBitmapPixelsChanged);
        std::vector<Raz1Value> pixel{n(1), n(1), n(0xFF00FF00)};
        Raz1Value setPixel32;
        player->raz1()->makeNativeFunction(1100, 11, Raz1PlayerState::NativeFunctionKind::Plain, &setPixel32);
        player->raz1()->callMethod(setPixel32.object(), data, 3, pixel.data());
        EXPECT_EQ(core->getPixel32(1, 1), 0xFF00FF00u);
        EXPECT_TRUE(shown->flags & DisplayNode::kBitmapPixelsChanged);
        EXPECT_FALSE(shown->flags & DisplayNode::kDirty);
        // Nothing placed: one argument, no bitmap, a depth below -16384, a
        // disposed bitmap.
        call(clip, 25, {data});
        call(clip, 25, {s("nothing"), n(20)});
        call(clip, 25, {n(3), n(21)});
        call(clip, 25, {data, n(-16385)});
        Raz1Value dispose;
        player->raz1()->makeNativeFunction(1100, 22, Raz1PlayerState::NativeFunctionKind::Plain, &dispose);
        player->raz1()->callMethod(dispose.object(), data, 0, nullptr);
        call(clip, 25, {data, n(22)});
        for (int32_t d : {20, 21, 22, -1})
            EXPECT_EQ(clipNode->childAtDepth(d + 16384), nullptr) << d;
    });
}

TEST_F(LegacyMovieClip, RootLockAndLegacySwitchFlags) {
    inMovie([&] {
        EXPECT_FALSE(call(clip, 300).booleanValue());
        call(clip, 301, {n(1)});
        EXPECT_TRUE(clipNode->flags & DisplayNode::kRootLock);
        EXPECT_TRUE(call(clip, 300).booleanValue());
        call(clip, 301, {s("")});
        EXPECT_FALSE(clipNode->flags & DisplayNode::kRootLock);
        call(clip, 301, {});
        EXPECT_FALSE(call(clip, 300).booleanValue());

        EXPECT_FALSE(clipNode->extras().extraFlags & DisplayNodeExtras::kLegacySwitch);
        EXPECT_TRUE(call(clip, 503, {Raz1Value::fromBool(true)}).isUndefined());
        EXPECT_TRUE(clipNode->extras().extraFlags & DisplayNodeExtras::kLegacySwitch);
        // The focus-rectangle bits beside it stay.
        EXPECT_EQ(clipNode->extras().extraFlags & DisplayNodeExtras::kFocusRectMask, DisplayNodeExtras::kFocusRectUnset);
        call(clip, 503, {n(0)});
        EXPECT_FALSE(clipNode->extras().extraFlags & DisplayNodeExtras::kLegacySwitch);
        // The other clip's record was never made its own.
        DisplayNode* box = p.root()->node->childNamed("b");
        call(ref(p.root()->node), 503, {n(0)});
        EXPECT_EQ(&box->extras(), &DisplayNodeExtras::sharedDefault());
    });
}

// A player of fed audio that records what it is fed.
struct FedAudioLog : FedSoundPlayer {
    std::vector<std::string>* log;
    void feed(const FedSoundBlock& block, Timeline*) override { log->push_back("fed " + std::to_string(block.length)); }
};

TEST_F(LegacyMovieClip, DetachingTheAudioSourceFlushesTheFedAudio) {
    std::vector<std::string> log;
    inMovie([&] {
        PlayerMovieState& state = movieStateOf(player);
        state.streamPlayerFactory = [&](const void*) -> FedSoundPlayer* {
            auto* r = new FedAudioLog();
            r->log = &log;
            return r;
        };
        // An object names no source here (no NetStream or Microphone of a
        // legacy movie has a native half); no argument does nothing.
        call(clip, 8, {Raz1Value::fromObject(player->raz1()->newObject())});
        call(clip, 8, {});
        EXPECT_TRUE(log.empty());
        // Any other value detaches: one empty block each time.
        call(clip, 8, {Raz1Value::fromBool(false)});
        call(clip, 8, {Raz1Value::null()});
        EXPECT_EQ(log, (std::vector<std::string>{"fed 0", "fed 0"}));
        releaseStreamPlayer(*timeline());
        state.streamPlayerFactory = nullptr;
    });
}

TEST_F(LegacyMovieClip, ByteCounts) {
    inMovie([&] {
        Raz1Value root = ref(p.root()->node);
        // The root: the file's length (uncompressed here), all of it loaded.
        EXPECT_EQ(call(root, 6).numberValue(), double(bytes.size()));
        EXPECT_EQ(call(root, 7).numberValue(), double(bytes.size()));
        // A clip inside: its definition's body, all of it there.
        double total = call(clip, 6).numberValue();
        EXPECT_GT(total, 0);
        EXPECT_LT(total, double(bytes.size()));
        EXPECT_EQ(call(clip, 7).numberValue(), total);
    });
}

TEST_F(LegacyMovieClip, TransformObjectAndCopyingAnother) {
    inMovie([&] {
        // Without the class there is no transform object.
        EXPECT_TRUE(call(clip, 419).isUndefined());
        Raz1Object* global = player->raz1()->currentGlobalObject();
        Raz1Object* zarvel = player->raz1()->newObject();
        Raz1Object* geom = player->raz1()->newObject();
        Raz1Value cls;
        player->raz1()->makeNativeFunction(1106, 0, Raz1PlayerState::NativeFunctionKind::Constructor, &cls);
        cls.object()->setMemberByName("prototype", Raz1Value::fromObject(player->raz1()->newObject()), 0);
        global->setMemberByName("zarvel", Raz1Value::fromObject(zarvel), 0);
        zarvel->setMemberByName("geom", Raz1Value::fromObject(geom), 0);
        geom->setMemberByName("Transform", cls, 0);
        Raz1Value transform = call(clip, 419);
        ASSERT_TRUE(transform.isObject());
        EXPECT_EQ(transform.object()->kind(), kRaz1KindTransform);
        // Another clip takes c's matrix and colour transform through it.
        SCXFORM tint;
        tint.redMultiplier = 128;
        tint.updateFlags();
        clipNode->setColorTransform(tint);
        Raz1Value copy = call(clip, 18, {s("c2"), n(8)});
        ASSERT_TRUE(copy.isClip());
        DisplayNode* c2 = p.root()->node->childNamed("c2");
        c2->setMatrixFromScript(SMATRIX{});
        call(copy, 420, {transform});
        EXPECT_EQ(c2->matrix.tx, clipNode->matrix.tx);
        EXPECT_DOUBLE_EQ(c2->matrix.getD(), clipNode->matrix.getD());
        EXPECT_EQ(c2->colorTransform().redMultiplier, 128);
        // Anything but a Transform changes nothing.
        c2->setMatrixFromScript(SMATRIX{});
        call(copy, 420, {Raz1Value::fromObject(player->raz1()->newObject())});
        EXPECT_EQ(c2->matrix.tx, 0);
    });
}

TEST_F(LegacyMovieClip, TimelineControlByNumberAndLabel) {
    inMovie([&] {
        call(clip, 13);  // stop
        EXPECT_FALSE(timeline()->isPlaying());
        struct Step {
            uint32_t method;
            std::vector<Raz1Value> args;
            int32_t frame;
        };
        const Step steps[] = {
            {17, {s("end")}, 2},  {17, {n(2)}, 1},  {17, {s("1")}, 0}, {14, {}, 1},
            {14, {}, 2},          {15, {}, 1},      {17, {s("END")}, 2},  // a version 6 movie ignores case
            {17, {s("nowhere")}, 2},  {17, {s("/c:2")}, 1},
            // The clip and the frame part also part at a dot; frame 0 is none.
            {17, {s("/c.end")}, 2}, {17, {s("/c.2")}, 1}, {17, {s("/c:0")}, 1},
        };
        for (const Step& step : steps) {
            call(clip, step.method, step.args);
            EXPECT_EQ(timeline()->currentFrame, step.frame) << "method " << step.method;
        }
        EXPECT_FALSE(timeline()->isPlaying());
        call(clip, 16, {n(1)});  // gotoAndPlay
        EXPECT_EQ(timeline()->currentFrame, 0);
        EXPECT_TRUE(timeline()->isPlaying());
    });
}

// Values as the clips they name: a path from a base clip, a clip
// reference, and a node no timeline drives (a shape) as no clip.
TEST_F(LegacyMovieClip, ValuesNameClips) {
    inMovie([&] {
        DisplayNode* root = p.root()->node;
        DisplayNode* box = root->childNamed("b");
        ASSERT_NE(box, nullptr);
        EXPECT_EQ(Raz1Natives::displayNodeOfValue(player, root, s("c")), clipNode);
        EXPECT_EQ(Raz1Natives::displayNodeOfValue(player, clipNode, s("_parent")), root);
        EXPECT_EQ(Raz1Natives::displayNodeOfValue(player, root, clip), clipNode);
        EXPECT_EQ(Raz1Natives::displayNodeOfValue(player, root, s("b")), nullptr);
        EXPECT_EQ(Raz1Natives::displayNodeOfValue(player, root, n(1)), nullptr);
        EXPECT_TRUE(clipValueOfNode(box).isUndefined());
        Raz1Value fromNode = clipValueOfNode(clipNode);
        ASSERT_TRUE(fromNode.isClip());
        EXPECT_EQ(fromNode.toDisplayObject(), clipNode);
        // Strings become clip references or null; other values stay.
        Raz1Value v = s("c");
        Raz1Natives::valueToClipReference(player, root, &v);
        ASSERT_TRUE(v.isClip());
        EXPECT_EQ(v.toDisplayObject(), clipNode);
        v = s("nothing");
        Raz1Natives::valueToClipReference(player, root, &v);
        EXPECT_TRUE(v.isNull());
        v = n(3);
        Raz1Natives::valueToClipReference(player, root, &v);
        EXPECT_EQ(v.numberValue(), 3);
    });
}

// swapDepths to a free script depth moves the clip; with a depth or a clip
// that is taken, the two change places.
TEST_F(LegacyMovieClip, SwapDepthsMovesOrExchanges) {
    inMovie([&] {
        DisplayNode* root = p.root()->node;
        DisplayNode* box = root->childNamed("b");
        ASSERT_NE(box, nullptr);
        call(clip, 1, {n(3)});
        EXPECT_EQ(clipNode->depth, 3 + 16384);
        EXPECT_EQ(MoviePlayer::childList(root), "2:b 16387:c");
        EXPECT_EQ(call(clip, 10).numberValue(), 3);
        Raz1Value copy = call(clip, 18, {s("c2"), n(7)});
        ASSERT_TRUE(copy.isClip());
        call(clip, 1, {n(7)});
        EXPECT_EQ(MoviePlayer::childList(root), "2:b 16387:c2 16391:c");
        call(clip, 1, {s("c2")});
        EXPECT_EQ(MoviePlayer::childList(root), "2:b 16387:c 16391:c2");
        // A depth below the timeline's is refused.
        call(clip, 1, {n(-20000)});
        EXPECT_EQ(clipNode->depth, 3 + 16384);
    });
}

TEST_F(LegacyMovieClip, DepthsDuplicatesAndRemoval) {
    inMovie([&] {
        Raz1Value root = ref(p.root()->node);
        // Timeline-placed clips stand below the script depths.
        EXPECT_EQ(call(clip, 10).numberValue(), 1 - 16384);
        EXPECT_EQ(call(root, 22).numberValue(), 0);
        Raz1Value copy = call(clip, 18, {s("c2"), n(5)});
        ASSERT_TRUE(copy.isClip());
        DisplayNode* copyNode = p.root()->node->childNamed("c2");
        ASSERT_NE(copyNode, nullptr);
        EXPECT_EQ(copyNode->depth, 5 + 16384);
        EXPECT_EQ(call(copy, 10).numberValue(), 5);
        EXPECT_EQ(call(root, 22).numberValue(), 6);
        Raz1Value found = call(root, 23, {n(5)});
        ASSERT_TRUE(found.isClip());
        EXPECT_EQ(found.clipRef()->resolve(TargetAccess::Skip)->displayObject(), copyNode);
        EXPECT_TRUE(call(root, 23, {n(6)}).isUndefined());
        // Removal: only script-placed clips go.
        call(clip, 19);
        EXPECT_EQ(p.root()->node->childNamed("c"), clipNode);
        call(copy, 19);
        EXPECT_EQ(p.root()->node->childNamed("c2"), nullptr);
        EXPECT_EQ(call(root, 22).numberValue(), 0);
        // A duplicate at script depth 1048576 (node depth 0x104000) stays for
        // content before SWF 9.
        Raz1Value high = call(clip, 18, {s("c3"), n(1048576)});
        ASSERT_TRUE(high.isClip());
        call(high, 19);
        EXPECT_NE(p.root()->node->childNamed("c3"), nullptr);
        // The movie's version.
        EXPECT_EQ(call(clip, 24).numberValue(), 6);
    });
}

// A level's root at a script depth unloads its level when removed; one
// below the script depths stays.
TEST_F(LegacyMovieClip, RemovingALevelsRootUnloadsTheLevel) {
    inMovie([&] {
        for (int32_t level : {20000, 5}) {
            DisplayNode* levelRoot = levelRootNode(p.player, level);
            ASSERT_NE(levelRoot, nullptr);
            ASSERT_NE(movieAtLevel(p.player, level), nullptr);
            call(ref(levelRoot), 19);
            EXPECT_EQ(movieAtLevel(p.player, level) == nullptr, level >= 16384) << level;
        }
    });
}

TEST_F(LegacyMovieClip, PointsBoundsAndHitTests) {
    inMovie([&] {
        Raz1Object* point = player->raz1()->newObject();
        point->setMemberNumber("x", 3);
        point->setMemberNumber("y", 4);
        call(clip, 2, {Raz1Value::fromObject(point)});  // local to global: x + 12, y * 2
        EXPECT_EQ(member(Raz1Value::fromObject(point), "x"), 15);
        EXPECT_EQ(member(Raz1Value::fromObject(point), "y"), 8);
        call(clip, 3, {Raz1Value::fromObject(point)});
        EXPECT_EQ(member(Raz1Value::fromObject(point), "x"), 3);
        EXPECT_EQ(member(Raz1Value::fromObject(point), "y"), 4);
        // A point without numbers stays as it is.
        Raz1Object* text = player->raz1()->newObject();
        text->setMemberString("x", "3");
        text->setMemberNumber("y", 4);
        call(clip, 2, {Raz1Value::fromObject(text)});
        EXPECT_EQ(member(Raz1Value::fromObject(text), "y"), 4);

        // The box is a shape: its bounds are read through the root.
        Raz1Value root = ref(p.root()->node);
        Raz1Value own = call(root, 5, {root});
        EXPECT_EQ(member(own, "xMin"), 100);
        EXPECT_EQ(member(own, "xMax"), 140);
        EXPECT_EQ(member(own, "yMin"), 50);
        EXPECT_EQ(member(own, "yMax"), 90);
        // In the root's space; hit tests against the root's stage bounds.
        EXPECT_TRUE(call(root, 4, {n(120), n(60)}).booleanValue());
        EXPECT_TRUE(call(root, 4, {n(140), n(90)}).booleanValue()) << "edges included";
        EXPECT_FALSE(call(root, 4, {n(141), n(60)}).booleanValue());
        EXPECT_TRUE(call(root, 4, {n(120), n(60), Raz1Value::fromBool(true)}).booleanValue());
        EXPECT_FALSE(call(root, 4, {n(5), n(150), Raz1Value::fromBool(true)}).booleanValue());
    });
}

TEST_F(LegacyMovieClip, DisplayProperties) {
    inMovie([&] {
        // Opaque background: a number sets it, anything else clears it.
        EXPECT_TRUE(call(clip, 403).isUndefined());
        call(clip, 404, {n(0x123456)});
        EXPECT_EQ(call(clip, 403).numberValue(), 0x123456);
        call(clip, 404, {s("red")});
        EXPECT_TRUE(call(clip, 403).isUndefined());
        // Scroll rectangle in twips; a rectangle missing a member keeps the old one.
        Raz1Object* r = player->raz1()->newObject();
        r->setMemberNumber("x", 1);
        r->setMemberNumber("y", 2);
        r->setMemberNumber("width", 30);
        r->setMemberNumber("height", 40.9);
        call(clip, 406, {Raz1Value::fromObject(r)});
        const DisplayNodeExtras& extras = clipNode->extras();
        EXPECT_TRUE(extras.appearanceFlags & DisplayNodeExtras::kScrollRect);
        EXPECT_EQ(std::vector<int32_t>(extras.scrollRect, extras.scrollRect + 4),
                  (std::vector<int32_t>{20, 40, 600, 800}));
        r->deleteMember(s("width"));
        call(clip, 406, {Raz1Value::fromObject(r)});
        EXPECT_EQ(clipNode->extras().scrollRect[2], 600);
        // A member holding an object with a valueOf is read as its number:
        // the members are taken as numbers before the rectangle is read.
        Raz1Object* fifty = player->raz1()->newObject();
        Raz1Object* valueOf = player->raz1()->newObject();
        valueOf->setCallHandler(&answerFifty);
        fifty->setMemberByName("valueOf", Raz1Value::fromObject(valueOf), 0);
        r->setMemberByName("width", Raz1Value::fromObject(fifty), 0);
        call(clip, 406, {Raz1Value::fromObject(r)});
        EXPECT_EQ(clipNode->extras().scrollRect[2], 1000);
        // An object frame argument is its string value, a label here.
        Raz1Object* label = player->raz1()->newObject();
        Raz1Object* toString = player->raz1()->newObject();
        toString->setCallHandler(&answerEnd);
        label->setMemberByName("toString", Raz1Value::fromObject(toString), 0);
        call(clip, 17, {n(1)});
        call(clip, 17, {Raz1Value::fromObject(label)});
        EXPECT_EQ(timeline()->currentFrame, 2);
        call(clip, 406, {Raz1Value::null()});
        EXPECT_FALSE(clipNode->extras().appearanceFlags & DisplayNodeExtras::kScrollRect);
        // Filters: legacy filter objects become the node's records.
        Raz1Value blurClass;
        player->raz1()->makeNativeFunction(1102, 0, Raz1PlayerState::NativeFunctionKind::Plain, &blurClass);
        Raz1Value blurArgs[] = {n(8), n(2), n(3)};
        Raz1Value blur =
            player->raz1()->callMethod(blurClass.object(), Raz1Value::fromObject(player->raz1()->newObject()), 3,
                                       blurArgs, Raz1PlayerState::CallKind::Construct);
        Raz1Object* list = player->raz1()->newArray();
        list->push(blur, 0);
        list->push(n(7), 0);  // not a filter: skipped
        call(clip, 418, {Raz1Value::fromObject(list)});
        ASSERT_NE(clipNode->extras().filters, nullptr);
        ASSERT_EQ(clipNode->extras().filters->size(), 1u);
        EXPECT_EQ((*clipNode->extras().filters)[0].kind, FilterKind::Blur);
        EXPECT_EQ((*clipNode->extras().filters)[0].values[0], 8);
        EXPECT_TRUE(call(clip, 401).booleanValue()) << "filters cache the clip";
        Raz1Value back = call(clip, 417);
        ASSERT_TRUE(back.isObject());
        EXPECT_EQ(back.object()->getLength(), 1);
        call(clip, 418, {Raz1Value::fromObject(player->raz1()->newArray())});
        EXPECT_FALSE(call(clip, 401).booleanValue());
        EXPECT_EQ(call(clip, 417).object()->getLength(), 0);
        // Blend mode by name, tab index with null as none.
        call(clip, 501, {s("multiply")});
        EXPECT_EQ(text(call(clip, 500)), "multiply");
        EXPECT_TRUE(call(clip, 200).isUndefined());
        call(clip, 201, {n(4)});
        EXPECT_EQ(call(clip, 200).numberValue(), 4);
        call(clip, 201, {Raz1Value::null()});
        EXPECT_TRUE(call(clip, 200).isUndefined());
        // Not a clip: nothing.
        EXPECT_TRUE(call(Raz1Value::fromObject(player->raz1()->newObject()), 10).isUndefined());
    });
}

}  // namespace
}  // namespace tuvo

namespace tuvo {
namespace {

class LegacyClipTransform : public LegacyMovieClip {
protected:
    Raz1Value native(uint32_t cls, uint32_t method, Raz1Value self, std::vector<Raz1Value> argv,
                     Raz1PlayerState::CallKind kind = Raz1PlayerState::CallKind::Call) {
        return testing::callNative(player, cls, method, self, std::move(argv), kind);
    }
    Raz1Value construct(uint32_t cls, std::vector<Raz1Value> argv) {
        return native(cls, 0, Raz1Value::fromObject(player->raz1()->newObject()), std::move(argv),
                      Raz1PlayerState::CallKind::Construct);
    }
    // zarvel.geom.ColorTransform as the legacy class library makes it.
    void installColorTransformClass() {
        Raz1Object* global = player->raz1()->currentGlobalObject();
        Raz1Object* zarvel = player->raz1()->newObject();
        Raz1Object* geom = player->raz1()->newObject();
        Raz1Value cls;
        player->raz1()->makeNativeFunction(1105, 0, Raz1PlayerState::NativeFunctionKind::Constructor, &cls);
        global->setMemberByName("zarvel", Raz1Value::fromObject(zarvel), 0);
        zarvel->setMemberByName("geom", Raz1Value::fromObject(geom), 0);
        geom->setMemberByName("ColorTransform", cls, 0);
    }
};

TEST_F(LegacyClipTransform, TransformReadsAndWritesTheClip) {
    inMovie([&] {
        installColorTransformClass();
        Raz1Value transform = construct(1106, {clip});
        ASSERT_TRUE(transform.isObject());
        EXPECT_EQ(transform.object()->kind(), kRaz1KindTransform);
        // Only one clip reference makes a Transform.
        EXPECT_TRUE(construct(1106, {n(1)}).isUndefined());
        EXPECT_TRUE(construct(1106, {}).isUndefined());

        Raz1Object* m = player->raz1()->newObject();
        for (auto [name, v] : {std::pair{"a", 2.0}, {"b", 0.0}, {"c", 0.0}, {"d", 0.5}, {"tx", 7.0}, {"ty", 9.0}})
            m->setMemberNumber(name, v);
        native(1106, 102, transform, {Raz1Value::fromObject(m)});
        EXPECT_DOUBLE_EQ(clipNode->matrix.getA(), 2);
        EXPECT_DOUBLE_EQ(clipNode->matrix.getD(), 0.5);
        EXPECT_EQ(clipNode->matrix.tx, 140);
        EXPECT_EQ(clipNode->matrix.ty, 180);

        // A colour transform of 0.5 red and +10 blue goes on the clip as 8.8
        // multipliers and integer offsets, and reads back.
        Raz1Value ct = construct(1105, {n(0.5), n(1), n(1), n(1), n(0), n(0), n(10.7), n(0)});
        native(1106, 106, transform, {ct});
        EXPECT_EQ(clipNode->colorTransform().redMultiplier, 128);
        EXPECT_EQ(clipNode->colorTransform().blueOffset, 10);
        EXPECT_EQ(clipNode->colorTransform().flags, SCXFORM::kMultipliers | SCXFORM::kOffsets);
        Raz1Value back = native(1106, 105, transform, {});
        ASSERT_TRUE(back.isObject());
        EXPECT_EQ(native(1105, 103, back, {}).numberValue(), 0.5);  // redMultiplier
        EXPECT_EQ(native(1105, 115, back, {}).numberValue(), 10);   // blueOffset
        // Along the parents: the root's half alpha is combined in.
        SCXFORM half;
        half.alphaMultiplier = 128;
        half.updateFlags();
        p.root()->node->setColorTransform(half);
        Raz1Value along = native(1106, 107, transform, {});
        EXPECT_EQ(native(1105, 101, along, {}).numberValue(), 0.5);  // alphaMultiplier
        EXPECT_EQ(native(1105, 103, along, {}).numberValue(), 0.5);
    });
}

TEST_F(LegacyClipTransform, ColorControlActsOnItsTarget) {
    inMovie([&] {
        Raz1Object* color = player->raz1()->newObject();
        color->setMemberByName("target", clip, 0);
        Raz1Value self = Raz1Value::fromObject(color);
        native(700, 0, self, {n(0xFF8040)});
        const SCXFORM& t = clipNode->colorTransform();
        EXPECT_EQ(t.redMultiplier, 0);
        EXPECT_EQ(t.redOffset, 0xFF);
        EXPECT_EQ(t.greenOffset, 0x80);
        EXPECT_EQ(t.blueOffset, 0x40);
        EXPECT_EQ(t.alphaMultiplier, 256);
        EXPECT_EQ(native(700, 2, self, {}).numberValue(), 0xFF8040);
        Raz1Object* change = player->raz1()->newObject();
        change->setMemberNumber("ra", 50);
        change->setMemberNumber("ab", -20);
        native(700, 1, self, {Raz1Value::fromObject(change)});
        EXPECT_EQ(clipNode->colorTransform().redMultiplier, 128);
        EXPECT_EQ(clipNode->colorTransform().alphaOffset, -20);
        EXPECT_EQ(clipNode->colorTransform().greenOffset, 0x80) << "absent members keep their value";
        Raz1Value read = native(700, 3, self, {});
        EXPECT_EQ(member(read, "ra"), 50);
        EXPECT_EQ(member(read, "gb"), 0x80);
        // A target path string works as well; no target does nothing.
        color->setMemberByName("target", s("/c"), 0);
        native(700, 0, self, {n(0x0000FF)});
        EXPECT_EQ(clipNode->colorTransform().blueOffset, 0xFF);
        EXPECT_EQ(clipNode->colorTransform().redOffset, 0);
        Raz1Value untargeted = Raz1Value::fromObject(player->raz1()->newObject());
        EXPECT_TRUE(native(700, 2, untargeted, {}).isUndefined());
    });
}

// A clip of the runtime's own privileged content: the colour control of
// other root content neither reads nor changes it; with that content as
// the root it does.
TEST_F(LegacyClipTransform, ColorControlLeavesPrivilegedClipsToTheirRoot) {
    inMovie([&] {
        SecurityContext* privileged = player->security().contexts().runtimeContext();
        ASSERT_TRUE(privileged && privileged->hasPrivilegedRealm());
        static_cast<Timeline*>(clipNode->timeline)->raz1Object()->setSecurityContext(privileged);
        Raz1Object* color = player->raz1()->newObject();
        color->setMemberByName("target", clip, 0);
        Raz1Value self = Raz1Value::fromObject(color);
        SecurityContext* was = player->contentContexts().rootContext();
        for (SecurityContext* root : {was, privileged}) {
            player->contentContexts().setRootContext(root);
            bool reaches = root == privileged;
            native(700, 0, self, {n(reaches ? 0x102030 : 0xFF8040)});
            EXPECT_EQ(clipNode->colorTransform().redOffset, reaches ? 0x10 : 0);
            Raz1Value rgb = native(700, 2, self, {});
            EXPECT_EQ(rgb.isUndefined(), !reaches);
        }
        player->contentContexts().setRootContext(was);
    });
}

}  // namespace
}  // namespace tuvo

namespace tuvo {
namespace {

using LegacyClipProperties = LegacyMovieClip;

TEST_F(LegacyClipProperties, ReadAndWriteByIndex) {
    inMovie([&] {
        Raz1Object* o = clip.clipRef()->resolve(TargetAccess::Skip);
        auto get = [&](const char* name) {
            Raz1Value v;
            EXPECT_TRUE(getPropertyByIndex(player, o, propertyIndexOf(s(name)), &v)) << name;
            return v;
        };
        auto set = [&](const char* name, Raz1Value v) {
            return setPropertyByIndex(player, o, propertyIndexOf(s(name)), &v);
        };
        // Names, ASCII case ignored; the leading underscore is needed.
        EXPECT_EQ(propertyIndexOf(s("_X")), 0);
        EXPECT_EQ(propertyIndexOf(s("_ymouse")), 21);
        EXPECT_EQ(propertyIndexOf(s("x")), -1);
        EXPECT_EQ(propertyIndexOf(s("_nothing")), -1);
        // What the placement gave the clip.
        EXPECT_EQ(get("_x").numberValue(), 12);
        EXPECT_EQ(get("_yscale").numberValue(), 200);
        EXPECT_EQ(get("_alpha").numberValue(), 100);
        EXPECT_EQ(get("_totalframes").numberValue(), 3);
        EXPECT_EQ(get("_currentframe").numberValue(), 1);
        EXPECT_TRUE(get("_visible").booleanValue());
        EXPECT_EQ(text(get("_target")), "/c");
        EXPECT_EQ(text(get("_name")), "c");
        // Writes reach the node.
        EXPECT_EQ(set("_x", n(30.5)), 1);
        EXPECT_EQ(clipNode->matrix.tx, 610);
        set("_alpha", n(50));
        EXPECT_EQ(clipNode->colorTransform().alphaMultiplier, 128);
        EXPECT_EQ(get("_alpha").numberValue(), 50);
        set("_rotation", n(450));
        EXPECT_NEAR(get("_rotation").numberValue(), 90, 1e-9);
        set("_visible", n(0));
        EXPECT_FALSE(clipNode->flags & DisplayNode::kVisible);
        // Read-only ones and NaN store nothing.
        EXPECT_EQ(set("_target", s("/elsewhere")), 0);
        EXPECT_EQ(set("_x", s("wide")), 0);
        EXPECT_EQ(clipNode->matrix.tx, 610);
        // A rename.
        set("_name", s("renamed"));
        EXPECT_EQ(p.root()->node->childNamed("renamed"), clipNode);
        // A reference made before names the clip by its new path, and
        // still reaches it.
        EXPECT_EQ(std::string(OwnedCString(player->raz1()->toCString(clip)).get()), "_level0.renamed");
        EXPECT_EQ(clip.toDisplayObject(), clipNode);
        EXPECT_EQ(text(get("_target")), "/renamed");
        // Quality by name and the high-quality switch read back as written.
        set("_quality", s("low"));
        EXPECT_EQ(text(get("_quality")), "LOW");
        EXPECT_EQ(get("_highquality").numberValue(), 0);
        set("_highquality", n(1));
        EXPECT_EQ(get("_highquality").numberValue(), 1);
        EXPECT_EQ(text(get("_quality")), "HIGH");
        set("_highquality", n(2));
        EXPECT_EQ(text(get("_quality")), "BEST");
        // The focus rectangle: unset reads null.
        EXPECT_TRUE(get("_focusrect").isNull());
        set("_focusrect", Raz1Value::fromBool(false));
        EXPECT_FALSE(get("_focusrect").booleanValue());
        EXPECT_FALSE(get("_focusrect").isNull());
    });
}

}  // namespace
}  // namespace tuvo
