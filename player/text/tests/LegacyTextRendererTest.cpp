// The legacy script's TextRenderer natives on a played movie: the
// anti-aliasing switch and quality level of the root movie, a font's table
// of cutoffs from an array of row objects, and the display mode.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "player/legacy/Raz1NativeTable.h"
#include "player/legacy/Raz1Object.h"
#include "player/legacy/Raz1PlayerState.h"
#include "player/legacy/WideString.h"
#include "player/movie/tests/MoviePlayerSupport.h"
#include "player/text/CsmSettingsRegistry.h"

namespace tuvo {

// The tests drive the TextRenderer natives without any script: the fixture loads an empty movie,
// enters its player, and passes a hand-built call record to this one dispatcher, which picks the
// native by methodNumber and leaves its answer in the record's result. Setters are checked by
// reading back through the getter natives, the settings registry or the root movie's font table.
void raz1DispatchTextRenderer(Raz1NativeCall& call);

namespace {

const char kEmptyMovie[] = "movie width=20 height=20 rate=24 version=8\nframe\n";

class LegacyTextRenderer : public ::testing::Test {
protected:
    void SetUp() override { p.load(test::compileDescription(kEmptyMovie)); }

    // Everything that touches player must happen inside work: the pointer is null until the first
    // run, and strings, numbers and objects are made through it. The scope's 8 matches the version
    // the movie is compiled with.
    template <class Work>
    void run(Work&& work) {
        p.enter([&] {
            player = p.player;
            Raz1FrameScope scope(player, 8);
            work();
        });
    }
    // args is taken by value so that the storage c.args points to lives until the dispatcher
    // returns; c{} zeroes every field not set here.
    Raz1Value call(uintptr_t index, std::vector<Raz1Value> args = {}) {
        Raz1NativeCall c{};
        c.player = player;
        c.argc = int32_t(args.size());
        c.args = args.data();
        c.methodNumber = index;
        raz1DispatchTextRenderer(c);
        return c.result;
    }
    std::string text(Raz1Value v) {
        WideString* s = v.string();
        // A value that is no string becomes a marker text, so a comparison fails readably instead
        // of reading through null.
        if (!s)
            return "<not a string>";
        // The UTF-8 copy belongs to the caller and goes back through systemFree once out holds its
        // own copy.
        char* utf8 = s->toUtf8Copy();
        std::string out = utf8;
        systemFree(utf8);
        return out;
    }
    Raz1Value str(const char* s) { return player->raz1()->newString(s); }
    Raz1Value num(double v) { return player->raz1()->newNumber(v); }
    Raz1Object* row(double size, double inside, double outside) {
        Raz1Object* o = player->raz1()->newObject();
        o->setMember(str("fontSize"), num(size), 0);
        o->setMember(str("insideCutoff"), num(inside), 0);
        o->setMember(str("outsideCutoff"), num(outside), 0);
        return o;
    }

    test::MoviePlayer p;
    CorePlayer* player = nullptr;
};

TEST_F(LegacyTextRenderer, SwitchLevelAndDisplayMode) {
    run([&] {
        EXPECT_EQ(text(call(2)), "default");
        call(3, {str("on")});
        EXPECT_EQ(text(call(2)), "on");
        call(3, {str("advanced")});
        // The getter does not echo the setter: "advanced" reads back as "off".
        EXPECT_EQ(text(call(2)), "off");
        EXPECT_EQ(player->raz1()->toNumber(call(4)), 4);
        call(5, {num(5)});
        EXPECT_EQ(player->raz1()->toNumber(call(4)), 4);  // not a level
        // A fraction is cut, not rounded: 7.9 gives level 7.
        call(5, {num(7.9)});
        EXPECT_EQ(player->raz1()->toNumber(call(4)), 7);
        EXPECT_EQ(text(call(10)), "crt");
        // The registry is shared, so the generation is compared with its earlier value, not with a
        // fixed number.
        uint32_t before = CsmSettingsRegistry::instance().settingsGeneration;
        call(11, {str("lcd")});
        EXPECT_EQ(CsmSettingsRegistry::instance().displayMode, 0);
        EXPECT_GT(CsmSettingsRegistry::instance().settingsGeneration, before);
    });
}

TEST_F(LegacyTextRenderer, ATableOfRowObjectsReplacesTheFontsRows) {
    run([&] {
        Raz1Object* rows = player->raz1()->newObject();
        rows->setMember(str("0"), Raz1Value::fromObject(row(12, 0.7, -0.4)), 0);
        rows->setMember(str("1"), num(3), 0);  // not an object: passed over
        rows->setMember(str("2"), Raz1Value::fromObject(row(24, 0.6, -0.3)), 0);
        rows->setMember(str("length"), num(3), 0);
        call(1, {str("Legacy Face"), str("bolditalic"), str("light"), Raz1Value::fromObject(rows)});
        SwfMovie* movie = p.root();
        ASSERT_NE(movie->csmFonts, nullptr);
        CsmFontEntry* entry = movie->csmFonts->findEntry("Legacy Face", 3);
        ASSERT_NE(entry, nullptr);
        // Length 3 with one row passed over leaves two records without a gap, so the row at "2" is
        // records[1].
        ASSERT_EQ(entry->records.size(), 2u);
        EXPECT_FLOAT_EQ(entry->records[0].fontSize, 12);
        EXPECT_FLOAT_EQ(entry->records[0].insideCutoff, 0.7f);
        EXPECT_FLOAT_EQ(entry->records[1].outsideCutoff, -0.3f);
        EXPECT_EQ(entry->records[1].colorType, kCsmLightText);
        // A bold-italic table also serves bold text of the font.
        EXPECT_EQ(movie->csmFonts->findEntry("Legacy Face", 1), entry);
        // Again with one row: the old rows go. Too few arguments do nothing.
        Raz1Object* one = player->raz1()->newObject();
        one->setMember(str("0"), Raz1Value::fromObject(row(16, 0.5, -0.5)), 0);
        one->setMember(str("length"), num(1), 0);
        // Native 0 replaces the table as native 1 does. The entry found earlier is read again, so
        // the rows must change in place.
        call(0, {str("Legacy Face"), str("bolditalic"), str("light"), Raz1Value::fromObject(one)});
        EXPECT_EQ(entry->records.size(), 1u);
        call(1, {str("Legacy Face"), str("bolditalic"), str("light")});
        EXPECT_EQ(entry->records.size(), 1u);
    });
}

}  // namespace
}  // namespace tuvo
