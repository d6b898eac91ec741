// The legacy TextSnapshot of a clip's static texts, over a moviec movie
// with a DefineFont3 font: the characters, selection by exclusive end,
// the selected text, search and the argument counts each method takes.
#include <gtest/gtest.h>

#include <string>

#include "player/base/CStringHelpers.h"
#include "player/legacy/Raz1Extension.h"
#include "player/legacy/Raz1Object.h"
#include "player/legacy/Raz1PlayerState.h"
#include "player/legacy/TargetScope.h"
#include "player/legacy/WideString.h"
#include "player/legacy/tests/LegacyTestSupport.h"
#include "player/movie/tests/MoviePlayerSupport.h"

namespace tuvo {
namespace {

using test::MoviePlayer;

// Four fills indexes 0 to 3 ("abcd") and Six fills 4 to 9 ("efghij"), so the clip has 4 + 6 = 10
// characters. The checks below rely on this numbering, with Four first as it has the lower depth.
// Changing either string moves every index in the test.
const std::string kMovie = std::string("movie version=6 width=200 height=160\n") +
                           "font Sans file=/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf name=\"DejaVu Sans\"\n"
                           "text Four\n  run font=Sans size=20 x=0 y=20 \"abcd\"\nend\n"
                           "text Six\n  run font=Sans size=20 x=0 y=20 \"efghij\"\nend\n"
                           "sprite Pair\n  frame\n    place Four depth=1\n    place Six depth=2 x=80\nend\n"
                           "frame\n  place Pair depth=2 name=pair y=80\n";

// Turns a result into UTF-8 for comparing. The returned std::string is built before utf8 is
// destroyed, so it does not point into the freed copy.
std::string text(Raz1Value v) {
    WideString* w = v.string();
    // A result of another type becomes a marker that no check expects, so the comparison fails
    // with a readable message instead of going through a null pointer.
    if (!w)
        return "<not a string>";
    OwnedCString utf8(w->toUtf8Copy());
    return utf8.get();
}

TEST(LegacyTextSnapshot, ReadsSelectsAndSearchesAClipsStaticText) {
    MoviePlayer p;
    p.useLegacyContext(6);
    p.load(test::compileDescription(kMovie));
    p.enter([&] {
        CorePlayer* player = p.player;
        // Stays in scope to the end of the lambda, so all the native calls below run within it.
        TargetScope running(player, p.root(), 6);
        DisplayNode* pair = p.root()->node->childNamed("pair");
        ASSERT_NE(pair, nullptr);
        Raz1Object* clip = static_cast<Timeline*>(pair->timeline)->raz1Object();
        Raz1Value ref = Raz1Value::fromClip(clip->targetRef());
        // The length of argv is the argument count the method gets, which is what the exact count
        // checks near the end vary.
        auto call = [&](Raz1Value self, uint32_t method, std::vector<Raz1Value> argv) {
            return testing::callNative(player, 1067, method, self, std::move(argv));
        };
        auto n = [&](double x) { return player->raz1()->newNumber(x); };
        // Construction is method 0 called with the Construct kind on a fresh plain object. The
        // kind of the returned object then tells whether a snapshot was made.
        Raz1Value snapshot = testing::callNative(player, 1067, 0, Raz1Value::fromObject(player->raz1()->newObject()),
                                                 {ref}, Raz1PlayerState::CallKind::Construct);
        ASSERT_EQ(snapshot.object()->kind(), kRaz1KindTextSnapshot);
        EXPECT_EQ(call(snapshot, 1, {}).numberValue(), 10);
        EXPECT_EQ(text(call(snapshot, 4, {n(0), n(10)})), "abcdefghij");
        // The range crosses from one text into the other: c and d are indexes 2 and 3 of Four, e
        // and f are indexes 4 and 5 of Six, and index 6 is left out.
        EXPECT_EQ(text(call(snapshot, 4, {n(2), n(6)})), "cdef");
        // Selection ends before the end index.
        call(snapshot, 2, {n(2), n(5), Raz1Value::fromBool(true)});
        EXPECT_EQ(text(call(snapshot, 5, {})), "cde");
        // These two depend on the selection made above: index 4 (e) is the last one selected and
        // index 5 (f) is the first one after it.
        EXPECT_TRUE(call(snapshot, 3, {n(4), n(5)}).booleanValue());
        EXPECT_FALSE(call(snapshot, 3, {n(5), n(6)}).booleanValue());
        // Search, with and without case.
        EXPECT_EQ(call(snapshot, 7, {n(0), player->raz1()->newString("GH"), Raz1Value::fromBool(false)}).numberValue(),
                  6);
        EXPECT_EQ(call(snapshot, 7, {n(0), player->raz1()->newString("GH"), Raz1Value::fromBool(true)}).numberValue(),
                  -1);
        // Exact argument counts: anything else does nothing.
        EXPECT_TRUE(call(snapshot, 1, {n(1)}).isUndefined());
        // Method 3 answered with two arguments above; with one it returns undefined, not false.
        EXPECT_TRUE(call(snapshot, 3, {n(1)}).isUndefined());
        // Only one clip reference makes a snapshot.
        Raz1Value none = testing::callNative(player, 1067, 0, Raz1Value::fromObject(player->raz1()->newObject()),
                                             {n(1)}, Raz1PlayerState::CallKind::Construct);
        // A number in place of the clip still gives an object back, but one of the plain kind, so
        // callers have to look at the kind and not for null.
        EXPECT_EQ(none.object()->kind(), kRaz1KindObject);
    });
}

}  // namespace
}  // namespace tuvo
