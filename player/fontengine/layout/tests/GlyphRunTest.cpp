// The glyph run's structure: appending text, the copy-on-write adjustments,
// replacing, merging, removing, moving and grouping records, boundary
// queries and the length bound; and the layout passes over a run (break
// values, rotation, case transforms, baselines).

#include "player/fontengine/layout/GlyphRun.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "player/fontengine/UnicodeProperties.h"
#include "player/fontengine/layout/LayoutPasses.h"
#include "player/fontengine/layout/LocaleRecord.h"
#include "player/fontengine/layout/TextShaper.h"

namespace tuvo {
namespace {

// Small runs are built from literal text, edited through the static GlyphRun calls and then read
// back as text, positions and flags. The arrays glyphs and clusters run side by side, but clusters
// has one more entry, at index count, which closes the run. Many checks therefore ask which entry
// survives when records are added, merged or dropped. Positions count UTF-16 units from
// firstPosition, and failures show up in run->err. The caller destroys the run it gets. The layout
// pass tests first plant flags or slot pointers in the records, then run one pass over an index
// range.
GlyphRun* runOf(const std::u16string& text, int32_t firstPosition = 0) {
    int32_t err = 0;
    GlyphRun* run = GlyphRun::create(defaultEngineAllocator(), &err, 0);
    GlyphRun::appendText(run, reinterpret_cast<const uint16_t*>(text.data()), 0, static_cast<int32_t>(text.size()),
                         nextCodePointUtf16, firstPosition);
    return run;
}

// Each code is cut to 16 bits, so this suits only text without supplementary characters: 0x1F600
// would come back as 0xF600.
std::u16string codesOf(const GlyphRun* run) {
    std::u16string s;
    for (uint32_t i = 0; i < run->count; ++i) s.push_back(static_cast<char16_t>(run->glyphs[i].code));
    return s;
}

TEST(GlyphRun, AppendingTextMakesOneRecordPerCodePoint) {
    GlyphRun* run = runOf(u"a\U0001F600b", 10);
    ASSERT_EQ(run->count, 3u);
    EXPECT_EQ(run->glyphs[1].code, 0x1F600u);
    // Positions start at 10 and count code units: a is at 10, the pair fills 11 and 12, b is at
    // 13, and the end is 14.
    EXPECT_EQ(GlyphRun::position(run, 0), 10u);
    EXPECT_EQ(GlyphRun::position(run, 2), 13u);  // after the surrogate pair
    EXPECT_EQ(GlyphRun::position(run, 3), 14u);  // the closing entry
    EXPECT_EQ(run->glyphs[0].fontSize, 2048);
    EXPECT_EQ(GlyphRun::script(run, 0), 255u);
    EXPECT_EQ(run->clusters[0].word1, 0x103u);
    EXPECT_NE(run->clusters[0].word0 & kClusterCaretStop, 0u);
    // An empty range appends nothing but still closes the run.
    GlyphRun::appendText(run, reinterpret_cast<const uint16_t*>(u"xyz"), 1, 1, nextCodePointUtf16, 40);
    // No record was added, yet the closing entry went from 14 to 40, the position passed with the
    // empty range.
    EXPECT_EQ(run->count, 3u);
    EXPECT_EQ(GlyphRun::position(run, 3), 40u);
    // Malformed text appends nothing.
    const char16_t broken[] = {u'q', 0xDC00, u'r'};
    GlyphRun::appendText(run, reinterpret_cast<const uint16_t*>(broken), 0, 3, nextCodePointUtf16, 50);
    EXPECT_EQ(run->err, kGlyphRunMalformedText);
    // Even the valid q before the lone low surrogate is not kept: the append takes all of the text
    // or none.
    EXPECT_EQ(run->count, 3u);
    GlyphRun::destroy(run);
}

TEST(GlyphRun, WritersKeepTheSharedDefaultUntilAValueChanges) {
    GlyphRun* run = runOf(u"ab");
    // These calls write values that the shared default already holds, so no private copy is made.
    // The advance of 5 does not need one either, since it is stored in the record itself.
    GlyphRun::setComponentCount(run, 0, 1);
    GlyphRun::setComponentNumber(run, 0, 0);
    GlyphRun::adjust(run, 0, 0, 0, 5, 0);
    EXPECT_EQ(run->glyphs[0].adjustments, defaultGlyphAdjustments());
    EXPECT_EQ(run->glyphs[0].advance, 5);
    GlyphRun::adjust(run, 1, 3, -2, 0, 7);
    EXPECT_NE(run->glyphs[1].adjustments, defaultGlyphAdjustments());
    EXPECT_EQ(run->glyphs[1].adjustments->xPlacement, 3);
    EXPECT_EQ(run->glyphs[1].adjustments->yAdvance, 7);
    // Untouched records all point at this one block, so a write that reached it would shift glyphs
    // in every run.
    EXPECT_EQ(defaultGlyphAdjustments()->xPlacement, 0);
    EXPECT_EQ(defaultGlyphAdjustments()->componentCount, 1);
    EXPECT_EQ(defaultGlyphAdjustments()->dominantBaseline, 3);
    GlyphRun::setTracking(run, 0, 0, 0);
    EXPECT_EQ(run->trackingFlag, 0);
    // The run's flag goes up only when a nonzero tracking value is stored.
    GlyphRun::setTracking(run, 0, 0, 9);
    EXPECT_EQ(run->trackingFlag, 1);
    GlyphRun::destroy(run);
}

TEST(GlyphRun, ReplacingARecordByThree) {
    GlyphRun* run = runOf(u"xay");
    // The private adjustment is there so that the checks below can tell copying from sharing.
    GlyphRun::adjust(run, 1, 4, 0, 0, 0);
    const uint32_t codes[] = {'p', 'q', 'r'};
    ASSERT_TRUE(GlyphRun::replaceGlyph(run, 1, codes, 3));
    EXPECT_EQ(codesOf(run), u"xpqry");
    // The first new record keeps the replaced record's entry and its position 1. The two added
    // ones get entries with an empty word0, and y's entry moves from index 2 to 4 with its
    // position 2 intact.
    EXPECT_EQ(GlyphRun::position(run, 1), 1u);
    EXPECT_EQ(run->clusters[2].word0, 0u);
    EXPECT_EQ(run->clusters[3].word1, 0x9Fu);
    EXPECT_EQ(GlyphRun::position(run, 4), 2u);
    EXPECT_EQ(run->glyphs[3].adjustments->xPlacement, 4);  // a private copy
    // Each record needs its own block, or adjusting one later would move the other as well.
    EXPECT_NE(run->glyphs[3].adjustments, run->glyphs[1].adjustments);
    GlyphRun::destroy(run);
}

TEST(GlyphRun, TheLengthBoundRefusesGrowthAndKeepsTheRun) {
    GlyphRun* run = runOf(u"abc");
    // Turning one of three records into three would make five, one above this limit. The refusal
    // comes before anything is changed.
    run->lengthLimit = 4;
    const uint32_t codes[] = {'p', 'q', 'r'};
    EXPECT_FALSE(GlyphRun::replaceGlyph(run, 0, codes, 3));
    EXPECT_EQ(run->err, kGlyphRunTooLong);
    EXPECT_EQ(codesOf(run), u"abc");
    GlyphRun::destroy(run);
}

TEST(GlyphRun, MergingBuildsComponentsAndAndsZeroAdvance) {
    GlyphRun* run = runOf(u"abcd");
    for (uint32_t i = 0; i < 4; ++i) run->clusters[i].word0 |= kClusterStart;
    run->glyphs[1].flags |= kGlyphZeroAdvance;
    run->glyphs[2].flags |= kGlyphZeroAdvance;
    // The range is half open, so it takes a and b. Only b has the zero-advance bit, and the merged
    // record keeps it only if all its parts have it.
    ASSERT_TRUE(GlyphRun::mergeRange(run, 0, 2, 'X'));  // one bit set, one clear
    EXPECT_EQ(run->glyphs[0].flags & kGlyphZeroAdvance, 0u);
    ASSERT_NE(run->glyphs[0].adjustments->components, nullptr);
    // The first component word counts the records absorbed beyond the first: 1 for a with b, and 2
    // after d joins below.
    EXPECT_EQ(run->glyphs[0].adjustments->components[0], 1u);
    EXPECT_EQ(run->glyphs[0].adjustments->components[2] & kClusterPositionMask, 1u);
    // Indices refer to the run as it stands now, X c d. The list leaves out index 1, so c stays
    // and ends up after Y.
    const uint32_t list[] = {0, 2};
    ASSERT_TRUE(GlyphRun::mergeList(run, list, 2, 'Y'));  // X (one component) and d
    EXPECT_EQ(codesOf(run), u"Yc");
    EXPECT_EQ(run->glyphs[0].adjustments->components[0], 2u);
    // Arguments and results are text positions, not record indices. Two records are left, yet
    // positions 1 and 3, which no longer have records of their own, are still boundaries. The end
    // of the text, 4, is not reported, so asking from 3 gives -1.
    EXPECT_EQ(GlyphRun::nextBoundary(run, 0, false), 1);
    EXPECT_EQ(GlyphRun::nextBoundary(run, 1, false), 2);
    EXPECT_EQ(GlyphRun::nextBoundary(run, 2, false), 3);
    EXPECT_EQ(GlyphRun::nextBoundary(run, 3, false), -1);
    EXPECT_EQ(GlyphRun::previousBoundary(run, 3, false), 2);
    EXPECT_EQ(GlyphRun::previousBoundary(run, 0, false), -1);
    GlyphRun::destroy(run);
    GlyphRun* one = runOf(u"z");
    one->clusters[0].word0 |= kClusterStart;
    EXPECT_EQ(GlyphRun::nextBoundary(one, 0, false), -1);
    GlyphRun::destroy(one);
}

// Merges that leave their gaps, closed in one pass, give the run that
// merging and closing one at a time gives: records, their cluster entries
// and the entry that closes the run.
TEST(GlyphRun, GapsLeftByMergesCloseToTheSameRun) {
    GlyphRun* once = runOf(u"abcdefghij");
    GlyphRun* each = runOf(u"abcdefghij");
    // Every entry, the closing one included, gets its own number from 100 to 110, which makes
    // visible which entries a merge keeps.
    for (GlyphRun* run : {once, each})
        for (uint32_t i = 0; i <= run->count; ++i) run->clusters[i].word1 = 100 + i;
    // A merge that leaves its gap changes neither count nor indices, so the following ranges still
    // use the original numbering.
    ASSERT_TRUE(GlyphRun::mergeRangeLeavingGap(once, 1, 3, 'X'));  // bc
    ASSERT_TRUE(GlyphRun::mergeRangeLeavingGap(once, 4, 7, 'Y'));  // efg
    ASSERT_TRUE(GlyphRun::mergeRangeLeavingGap(once, 8, 10, 'Z'));  // ij, up to the end
    EXPECT_EQ(once->count, 10u);
    // These are start and end pairs, one per merge, each covering the merged range without its
    // first record: 2 to 3, 5 to 7 and 9 to 10. The 3 passed below counts pairs, not numbers.
    const uint32_t gaps[] = {2, 3, 5, 7, 9, 10};
    GlyphRun::closeGaps(once, gaps, 3);
    // mergeRange closes up at once and shifts what follows, so this run is merged from the back to
    // keep the earlier indices valid.
    ASSERT_TRUE(GlyphRun::mergeRange(each, 8, 10, 'Z'));
    ASSERT_TRUE(GlyphRun::mergeRange(each, 4, 7, 'Y'));
    ASSERT_TRUE(GlyphRun::mergeRange(each, 1, 3, 'X'));
    EXPECT_EQ(codesOf(once), u"aXdYhZ");
    EXPECT_EQ(codesOf(once), codesOf(each));
    ASSERT_EQ(once->count, each->count);
    for (uint32_t i = 0; i <= once->count; ++i) {
        EXPECT_EQ(once->clusters[i].word0, each->clusters[i].word0) << i;
        EXPECT_EQ(once->clusters[i].word1, each->clusters[i].word1) << i;
    }
    // The closing entry travelled from index 10 to index 6 with its number intact.
    EXPECT_EQ(once->clusters[once->count].word1, 110u);
    GlyphRun::destroy(once);
    GlyphRun::destroy(each);
}

TEST(GlyphRun, RemovingMovingAndGrouping) {
    GlyphRun* run = runOf(u"abcdef");
    ASSERT_TRUE(GlyphRun::removeGlyph(run, 0));
    EXPECT_EQ(codesOf(run), u"bcdef");
    // Dropping the first record discards the entry after it instead, so b takes over position 0
    // and the next record, c, still reports 2.
    EXPECT_EQ(GlyphRun::position(run, 0), 0u);  // entry 0 survives
    EXPECT_EQ(GlyphRun::position(run, 1), 2u);
    // The range is half open, and the last argument is the index where the first moved record
    // lands, counted in the finished run. Below, e and b land at 3, behind c, d and f.
    ASSERT_TRUE(GlyphRun::moveGlyphs(run, 3, 4, 0));
    EXPECT_EQ(codesOf(run), u"ebcdf");
    ASSERT_TRUE(GlyphRun::moveGlyphs(run, 0, 2, 3));  // two records, the second with its entry
    EXPECT_EQ(codesOf(run), u"cdfeb");
    GlyphRun::destroy(run);

    GlyphRun* six = runOf(u"abcdef");
    ASSERT_TRUE(GlyphRun::makeGroup(six, 2, 5));
    ASSERT_EQ(six->count, 4u);
    EXPECT_EQ(GlyphRun::kind(six, 2), static_cast<uint32_t>(kGlyphGroup));
    // Records 2 to 4 now live in a run of their own that hangs from the group record. Only the
    // outer run is destroyed below.
    auto* nested = static_cast<GlyphRun*>(six->glyphs[2].slotA);
    ASSERT_NE(nested, nullptr);
    EXPECT_EQ(codesOf(nested), u"cde");
    EXPECT_EQ(GlyphRun::position(six, 3), 5u);
    GlyphRun::destroy(six);
}

TEST(LayoutPasses, BreakValuesOfTheJunctions) {
    GlyphRun* run = runOf(u"ab cd\nx");
    int32_t err = 0;
    int32_t box[4] = {0, 100, 0, -100};
    int32_t k = GlyphRun::appendRecord(run, 7, kGlyphGraphic, 7);
    // The graphic's box comes from the engine's allocator because the record holds it from here
    // on; the test does not free it, and a pointer to the local array would not outlast this
    // function.
    auto* owned = static_cast<int32_t*>(engineAllocate(defaultEngineAllocator(), sizeof box));
    std::memcpy(owned, box, sizeof box);
    run->glyphs[k].slotA = owned;
    JustifierEngine* engine = JustifierEngine::createSpace(defaultEngineAllocator(), &err, rootLocaleRecord());
    assignBreakOpportunities(run, 0, run->count, engine);
    EXPECT_EQ(run->err, 0);
    // Entry i describes the junction before record i, so index 8, the closing entry, stands for
    // the end of the text. Of the values seen here, 1 appears inside a word, 2 where a line may
    // end and 3 where it must.
    auto value = [&](uint32_t i) { return (run->clusters[i].word1 & kJunctionBreakMask) >> kJunctionBreakShift; };
    EXPECT_EQ(value(1), 1u);  // a|b
    EXPECT_EQ(value(3), 2u);  // after the space
    EXPECT_EQ(value(6), 3u);  // after the line feed
    EXPECT_EQ(value(7), 2u);  // x|graphic
    EXPECT_EQ(value(8), 3u);  // the end
    EXPECT_EQ((run->glyphs[7].flags & kGlyphJustifyMask) >> kGlyphJustifyShift, 3u);
    JustifierEngine::destroy(engine);
    GlyphRun::destroy(run);
}

TEST(LayoutPasses, RotationAndCaseTransforms) {
    GlyphRun* run = runOf(u"a\u6F22");
    // The planted 4 is none of the turns 0 to 3. The pass must replace it per character, with 0
    // for the Latin letter and 1 for the ideograph.
    for (uint32_t i = 0; i < 2; ++i) run->glyphs[i].flags |= 4u << kGlyphRotationShift;
    resolveRotation(run, 0, 2, 1, 0);
    EXPECT_EQ((run->glyphs[0].flags & kGlyphRotationMask) >> kGlyphRotationShift, 0u);
    EXPECT_EQ((run->glyphs[1].flags & kGlyphRotationMask) >> kGlyphRotationShift, 1u);
    GlyphRun::destroy(run);

    GlyphRun* german = runOf(u"stra\u00DFe");
    // The result is the new end of the range. Sharp s becomes two records, so six grow to seven
    // and the old end no longer holds.
    EXPECT_EQ(applyCaseTransform(german, 0, german->count, kCaseUpper), 7u);
    EXPECT_EQ(codesOf(german), u"STRASSE");
    GlyphRun::destroy(german);

    GlyphRun* turkish = runOf(u"iI");
    const LocaleRecord* tr = findLocaleRecord("tr", 2);
    // What slotA points at depends on the record's kind: a locale for text as here, a box for a
    // graphic, a nested run for a group.
    for (uint32_t i = 0; i < 2; ++i) turkish->glyphs[i].slotA = const_cast<LocaleRecord*>(tr);
    applyCaseTransform(turkish, 0, 2, kCaseUpper);
    EXPECT_EQ(codesOf(turkish), u"\u0130I");
    applyCaseTransform(turkish, 0, 2, kCaseLower);
    EXPECT_EQ(codesOf(turkish), u"i\u0131");
    GlyphRun::destroy(turkish);

    GlyphRun* small = runOf(u"aB");
    applyCaseTransform(small, 0, 2, kCaseSmallCapitals);
    EXPECT_EQ(codesOf(small), u"AB");
    // Only the letter that was really changed is marked; B was a capital already and keeps 0.
    EXPECT_EQ((small->glyphs[0].flags2 & kGlyphCaseMask) >> kGlyphCaseShift, 3u);
    EXPECT_EQ((small->glyphs[1].flags2 & kGlyphCaseMask) >> kGlyphCaseShift, 0u);
    GlyphRun::destroy(small);
}

// Substitutions keep what they replaced and give it back exactly, the
// latest first, only from the index asked.
TEST(GlyphRun, SubstitutedRangesAreRestoredExactly) {
    GlyphRun* run = runOf(u"abcdefgh");
    GlyphRun::setTracking(run, 2, 0, 300);  // a private adjustment among the replaced
    // The copy takes count + 1 entries so that the closing one is compared after each restore too.
    std::vector<ClusterEntry> entries(run->clusters, run->clusters + run->count + 1);
    // Starting at 40 keeps these positions apart from the target's 0 to 8, which shows that copied
    // records bring their own entries along.
    GlyphRun* other = runOf(u"XYZW", 40);
    GlyphRun::setTracking(other, 1, 0, 7);
    struct Case {
        uint32_t index, end, otherFirst, otherEnd;
        std::u16string after;
    } cases[] = {
        {2, 4, 0, 3, u"abXYZefgh"},  // grows
        {1, 5, 1, 2, u"aYfgh"},        // shrinks
        {3, 3, 3, 4, u"abcWdefgh"},    // inserts
        {0, 8, 0, 4, u"XYZW"},         // everything
    };
    for (const Case& c : cases) {
        // In the first case records 2 and 3 give way to three, so the new end is 2 + 3 = 5.
        uint32_t newEnd = GlyphRun::substituteRange(run, c.index, c.end, other, c.otherFirst, c.otherEnd);
        EXPECT_EQ(newEnd, c.index + c.otherEnd - c.otherFirst);
        EXPECT_EQ(codesOf(run), c.after);
        EXPECT_EQ(run->lastSubstitution, int32_t(c.index));
        EXPECT_EQ(GlyphRun::position(run, c.index + 1 < newEnd ? c.index + 1 : c.index),
                  40 + (c.index + 1 < newEnd ? c.otherFirst + 1 : c.otherFirst));
        // The result is the change in record count: taking back three records for two gives -1.
        EXPECT_EQ(GlyphRun::restoreSubstitutions(run, 0), int32_t(c.end - c.index) - int32_t(newEnd - c.index));
        EXPECT_EQ(codesOf(run), u"abcdefgh");
        EXPECT_EQ(GlyphRun::adjustments(run, 2)->trackingRight, 300);
        for (uint32_t i = 0; i <= run->count; ++i) {
            EXPECT_EQ(run->clusters[i].word0, entries[i].word0) << i;
            EXPECT_EQ(run->clusters[i].word1, entries[i].word1) << i;
        }
        EXPECT_EQ(run->lastSubstitution, -1);
    }
    // Two substitutions; restoring from between them undoes only the later one.
    GlyphRun::substituteRange(run, 1, 2, other, 0, 2);   // aXYcdefgh
    // Indices refer to the run as already changed, where 6 and 7 are f and g.
    GlyphRun::substituteRange(run, 6, 8, other, 2, 3);   // aXYcdeZh
    EXPECT_EQ(codesOf(run), u"aXYcdeZh");
    // Starting at 4 reaches the change at 6 and returns 1, as two records come back for one. The
    // change at 1 lies before the start and becomes the latest again.
    EXPECT_EQ(GlyphRun::restoreSubstitutions(run, 4), 1);
    EXPECT_EQ(codesOf(run), u"aXYcdefgh");
    EXPECT_EQ(run->lastSubstitution, 1);
    // A run destroyed with a substitution in place frees what it kept.
    GlyphRun::destroy(run);
    // A group or graphic cannot be copied in; a bad range is an error.
    run = runOf(u"abc");
    GlyphRun::appendRecord(other, 1, kGlyphGraphic, 50);
    // The range holds W and the graphic. The refusal covers both, and the returned end is the old
    // one, 1.
    EXPECT_EQ(GlyphRun::substituteRange(run, 0, 1, other, 3, 5), 1u);
    EXPECT_NE(run->err, 0);
    EXPECT_EQ(codesOf(run), u"abc");
    GlyphRun::destroy(run);
    GlyphRun::destroy(other);
}

}  // namespace
}  // namespace tuvo
