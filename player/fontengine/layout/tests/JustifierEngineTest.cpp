// The space and East Asian justifier engines: classes, deferral, spacing
// records and the choice between two line ends.

#include "player/fontengine/layout/JustifierEngine.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "player/fontengine/layout/LineBreakOpportunities.h"

namespace tuvo {
namespace {

// An allocator whose behaviour queries answer from a bit set.
struct QueryAllocator {
    // The table starts as a copy of the default one, so allocation goes on working and only the
    // queries are replaced.
    EngineAllocator table = *defaultEngineAllocator();
    explicit QueryAllocator(int bits) {
        // A lambda without captures converts to the plain function pointer the table needs, so the
        // bits travel in host instead. Bit n answers behaviour n: with 1 << 1, behaviour 1 gives 1
        // and the others 0.
        table.query = [](const EngineAllocator* t, int behaviour) {
            return static_cast<int>((reinterpret_cast<intptr_t>(t->host) >> behaviour) & 1);
        };
        table.host = reinterpret_cast<void*>(static_cast<intptr_t>(bits));
    }
};

const LocaleRecord* locale(const char* name) { return findLocaleRecord(name, std::strlen(name)); }

struct Classified {
    std::vector<uint8_t> classes, breaks;
};

Classified classify(const JustifierEngine* e, const std::vector<int32_t>& text, bool vertical = false,
                    std::vector<int32_t> clusters = {}) {
    // Breaks begin as undecided, so a position the engine leaves alone can be told from one it
    // prohibits. No cluster list is passed as null.
    Classified out{std::vector<uint8_t>(text.size()), std::vector<uint8_t>(text.size(), kBreakUndecided)};
    JustifierText t{text.data(), clusters.empty() ? nullptr : clusters.data(), static_cast<int32_t>(text.size()),
                    vertical, out.classes.data(), out.breaks.data()};
    e->classify(e, &t);
    return out;
}

TEST(SpaceJustifier, FrenchSpacesBeforePunctuationStayOnTheLine) {
    int32_t error = 0;
    JustifierEngine* fr = JustifierEngine::createSpace(defaultEngineAllocator(), &error, locale("fr-CA"));
    JustifierEngine* en = JustifierEngine::createSpace(defaultEngineAllocator(), &error, locale("en"));
    ASSERT_NE(fr, nullptr);
    ASSERT_NE(en, nullptr);
    // In French the space gets class 6 before the colon, after the opening guillemet and before
    // the closing one, and class 7 before the question mark. The space ahead of the opening
    // guillemet is an ordinary word space, class 5.
    std::vector<int32_t> text = {'a', ' ', ':', ' ', 0xAB, ' ', 'b', ' ', '?', ' ', 0xBB, 0x00A0, '\t', '\n'};
    Classified f = classify(fr, text);
    EXPECT_EQ(f.classes, (std::vector<uint8_t>{0, 6, 0, 5, 0, 6, 0, 7, 0, 6, 0, 6, 1, 2}));
    EXPECT_EQ(f.breaks[1], kBreakProhibited);
    EXPECT_EQ(f.breaks[7], kBreakProhibited);
    EXPECT_EQ(f.breaks[3], kBreakUndecided);
    Classified e = classify(en, text);
    // In English the same spaces are all class 5. Only the no-break space stays 6, and no break is
    // decided.
    EXPECT_EQ(e.classes, (std::vector<uint8_t>{0, 5, 0, 5, 0, 5, 0, 5, 0, 5, 0, 6, 1, 2}));
    EXPECT_EQ(e.breaks, std::vector<uint8_t>(text.size(), kBreakUndecided));
    // A space inside a cluster of several records is no word space.
    EXPECT_EQ(classify(en, {' ', 0x0301}, false, {2, 0}).classes, (std::vector<uint8_t>{0, 0}));
    JustifierEngine::destroy(fr);
    JustifierEngine::destroy(en);
}

TEST(SpaceJustifier, LettersStretchOnlyForThaiAndLao) {
    int32_t error = 0;
    for (const char* name : {"th", "lo", "en", "th-TH"}) {
        JustifierEngine* e = JustifierEngine::createSpace(defaultEngineAllocator(), &error, locale(name));
        // Of the four names only "en" starts with e. "th-TH" must behave like plain "th", so the
        // region does not matter.
        bool stretches = name[0] != 'e';
        EXPECT_EQ(e->letterSpacing.maximum, stretches ? 2048 : 0) << name;
        // The two answers are opposites: an engine that lets letters stretch does not ask for
        // lines to be measured again.
        EXPECT_EQ(e->remeasure(e), !stretches) << name;
        // Two neighbouring letters, class 0 on both sides, get the engine's own letter spacing
        // limits.
        const SpacingSpec* letters = e->pairSpec(e, 0, 0, 1);
        ASSERT_NE(letters, nullptr);
        EXPECT_EQ(letters->maximum, e->letterSpacing.maximum);
        JustifierEngine::destroy(e);
    }
}

TEST(SpaceJustifier, SpecsDeferralAndTracking) {
    int32_t error = 0;
    // A null locale is accepted and still gives an engine with all its space classes.
    JustifierEngine* e = JustifierEngine::createSpace(defaultEngineAllocator(), &error, nullptr);
    EXPECT_EQ(e->kind, kSpaceJustifier);
    EXPECT_EQ(e->getLineJustification(), kJustifyAllButLast);
    ASSERT_NE(e->classSpec(e, 5), nullptr);
    EXPECT_EQ(e->classSpec(e, 5)->maximum, 3072);
    EXPECT_EQ(e->classSpec(e, 6)->minimum, 2048);
    EXPECT_EQ(e->classSpec(e, 7)->optimum, 1024);
    EXPECT_EQ(e->classSpec(e, 0), nullptr);
    // The three amounts become minimum, optimum and maximum of the ordinary word space, while its
    // priorities stay 0.
    e->setWordSpacing(1, 1000, 2000, 4000);
    const SpacingSpec* word = e->classSpec(e, 5);
    EXPECT_EQ((std::vector<int32_t>{word->shrinkPriority, word->minimum, word->optimum, word->maximum,
                                    word->stretchPriority, word->fillPriority}),
              (std::vector<int32_t>{0, 1000, 2000, 4000, 0, 0}));
    e->setWordSpacing(2, 1, 2, 3);
    EXPECT_EQ(e->classSpec(e, 7)->fillPriority, 1);
    // Class 2 is the line feed and 5 to 7 are the spaces. Letters, class 0, are never deferred,
    // and clearing spaceDeferral below switches it off for class 6.
    for (int32_t c : {2, 5, 6, 7}) EXPECT_TRUE(e->defers(e, c)) << c;
    EXPECT_FALSE(e->defers(e, 0));
    e->spaceDeferral = 0;
    EXPECT_FALSE(e->defers(e, 6));
    // A tab or a line feed on either side leaves the junction without a spec.
    EXPECT_EQ(e->pairSpec(e, 1, 0, 0), nullptr);
    EXPECT_EQ(e->pairSpec(e, 0, 2, 0), nullptr);
    // The last argument picks the side of the junction, so the order of the classes counts: a
    // space followed by a letter has no spec here, a letter followed by a space has one.
    EXPECT_EQ(e->pairSpec(e, 6, 0, 1), nullptr);
    EXPECT_NE(e->pairSpec(e, 0, 6, 1), nullptr);
    EXPECT_FALSE(e->tracks(e, 0, 1, 0));
    EXPECT_TRUE(e->tracks(e, 0, 0, 0));
    JustifierEngine::destroy(e);
}

TEST(SpaceJustifier, ChoosesTheCandidateThatSpacesLeast) {
    int32_t error = 0;
    JustifierEngine* e = JustifierEngine::createSpace(defaultEngineAllocator(), &error, nullptr);
    LineMeasure* tight = LineMeasure::create(defaultEngineAllocator(), &error);
    LineMeasure* loose = LineMeasure::create(defaultEngineAllocator(), &error);
    tight->addWidth(9000);
    loose->addWidth(6000);
    // Four spaces of 500 bring the tight line to 9000 + 2000 = 11000 and the loose one to 8000.
    // For a width of 11300 they must stretch by 300 and 3300.
    for (int i = 0; i < 4; ++i) {
        tight->addSpacing(e->classSpec(e, 5), 500);
        loose->addSpacing(e->classSpec(e, 5), 500);
    }
    BreakCandidate a{tight, 10}, b{loose, 7};
    int32_t second = -1;
    // Both reach 11300 by stretching; the tight one stretches less.
    EXPECT_EQ(e->chooseBreak(e, &a, &b, 11300, nullptr, 0, &second), 1);
    EXPECT_EQ(second, 0);
    // The result names an argument, not a measure: 1 means the first candidate wins and 0 the
    // second, so swapping them turns the answer round.
    EXPECT_EQ(e->chooseBreak(e, &b, &a, 11300, nullptr, 0, &second), 0);
    // At 10500 the tight one needs shrinking it does not have... 11000 - 500 is reachable.
    EXPECT_EQ(e->chooseBreak(e, &a, &b, 10500, nullptr, 0, &second), 1);
    // At 10000 the tight one overflows: the loose one, filled, wins.
    EXPECT_EQ(e->chooseBreak(e, &a, &b, 10000, nullptr, 0, &second), 0);
    EXPECT_EQ(second, 1);  // fill priority 0 + 1
    // The candidates only point at the measures, so each is destroyed here in its own right.
    LineMeasure::destroy(tight);
    LineMeasure::destroy(loose);
    JustifierEngine::destroy(e);
}

TEST(EastAsianJustifier, PunctuationWidths) {
    int32_t error = 0;
    JustifierEngine* e = JustifierEngine::createEastAsian(defaultEngineAllocator(), &error, locale("ja"));
    ASSERT_NE(e->punctuationWidth, nullptr);
    struct Case {
        int32_t c, horizontal, vertical;
    } cases[] = {{0x300C, 0, 0}, {0x300D, 2, 2}, {0xFF1A, 1, 3}, {0xFE17, 3, 0}, {0x2010, 1, 1},
                 {0xFF60, 2, 2}, {'a', 3, 3},    {0x3000, 3, 3}};
    // Orientation can change the answer: the fullwidth colon 0xFF1A gives 1 in horizontal text but
    // 3, the same as a Latin letter, in vertical text.
    for (const Case& c : cases) {
        EXPECT_EQ(e->punctuationWidth(e, c.c, false), c.horizontal) << std::hex << c.c;
        EXPECT_EQ(e->punctuationWidth(e, c.c, true), c.vertical) << std::hex << c.c;
    }
    JustifierEngine::destroy(e);
}

TEST(EastAsianJustifier, ClassesByOrientationAndCluster) {
    // The second allocator answers 1 to behaviour 1, which puts its engine in composition mode 1.
    // Both are declared ahead of the engines and so outlive them.
    QueryAllocator mode0(0), mode1(1 << 1);
    int32_t error = 0;
    JustifierEngine* e = JustifierEngine::createEastAsian(&mode0.table, &error, nullptr);
    JustifierEngine* m1 = JustifierEngine::createEastAsian(&mode1.table, &error, nullptr);
    EXPECT_EQ(e->compositionMode, 0);
    EXPECT_EQ(m1->compositionMode, 1);
    struct Case {
        int32_t c, horizontal, vertical;
    } cases[] = {
        {'a', 37, 30},    {'5', 36, 30},    {' ', 38, 38},    {'\t', 1, 1},     {'\n', 2, 2},
        {0x3000, 24, 24}, {0x3001, 11, 11}, {0x3002, 13, 13}, {0x300C, 5, 5},   {0x300D, 8, 8},
        {0x3041, 27, 27}, {0x3042, 28, 28}, {0x30A2, 29, 29}, {0x30FC, 26, 26}, {0x4E00, 30, 30},
        {0xFE35, 30, 6},  {0xFF01, 20, 20}, {0xFF10, 31, 31}, {0xFF1A, 18, 30}, {0x2013, 17, 17},
        {0x20000, 30, 30}, {0x10000, 37, 30}, {0x00A5, 37, 30}, {0x00B0, 23, 23},
    };
    // A Latin letter is class 37 in horizontal text but takes the ideographs' class, 30, in
    // vertical text. The vertical bracket form 0xFE35 goes the other way: class 30 when
    // horizontal, and 6 when vertical.
    for (const Case& c : cases) {
        EXPECT_EQ(eastAsianJustificationClass(e, c.c, false), c.horizontal) << std::hex << c.c;
        EXPECT_EQ(eastAsianJustificationClass(e, c.c, true), c.vertical) << std::hex << c.c;
    }
    // The en dash has a class of its own, 17, in mode 0. In mode 1 it is treated like a Latin
    // letter, 37 or 30 by orientation.
    EXPECT_EQ(eastAsianJustificationClass(m1, 0x2013, false), 37);
    EXPECT_EQ(eastAsianJustificationClass(m1, 0x2013, true), 30);
    // The cluster list gives the record count at a cluster's first record and 0 at the next one.
    // The space shares its cluster with an accent, so both get 37 and not the space's 38.
    EXPECT_EQ(classify(e, {' ', 0x0301, 0x3042}, false, {2, 0, 1}).classes, (std::vector<uint8_t>{37, 37, 28}));
    JustifierEngine::destroy(e);
    JustifierEngine::destroy(m1);
}

TEST(EastAsianJustifier, SpecsAndDeferral) {
    QueryAllocator mode0(0), mode1(1 << 1);
    int32_t error = 0;
    JustifierEngine* e = JustifierEngine::createEastAsian(&mode0.table, &error, nullptr);
    JustifierEngine* m1 = JustifierEngine::createEastAsian(&mode1.table, &error, nullptr);
    EXPECT_TRUE(e->defers(e, 2));
    EXPECT_TRUE(e->defers(e, 38));
    EXPECT_TRUE(e->defers(e, 24));
    // This setter governs the ideographic space, class 24, which was deferred by default.
    e->setClass24Deferral(0);
    EXPECT_FALSE(e->defers(e, 24));
    ASSERT_NE(e->classSpec(e, 38), nullptr);
    EXPECT_EQ(e->classSpec(e, 38)->minimum, 1024);
    // Mode 1 has no class spec for the Latin space, although mode 0 has one.
    EXPECT_EQ(m1->classSpec(m1, 38), nullptr);
    EXPECT_EQ(e->extraSpec(e)->maximum, 256);
    EXPECT_FALSE(e->remeasure(e));
    EXPECT_TRUE(e->accepts(e, nullptr));
    // Mode 0: after an ideographic comma (class 11) before an ideograph, the
    // comma's side of the junction takes half an em that may shrink away,
    // late (priority 4).
    const SpacingSpec* comma = e->pairSpec(e, 11, 30, 0);
    ASSERT_NE(comma, nullptr);
    EXPECT_EQ((std::vector<int32_t>{comma->shrinkPriority, comma->minimum, comma->optimum, comma->maximum}),
              (std::vector<int32_t>{4, 0, 1024, 1024}));
    // Mode 1: an opening bracket after a closing one gets an em's space before it.
    const SpacingSpec* open = m1->pairSpec(m1, 8, 5, 0);
    ASSERT_NE(open, nullptr);
    EXPECT_EQ(open->optimum, 1024);
    // No class in these tests is as high as 40; the engine answers with no spec.
    EXPECT_EQ(e->pairSpec(e, 40, 0, 0), nullptr);
    // As in the other engine, a tab or a line feed at a junction takes no tracking, while two
    // ideographs do.
    EXPECT_FALSE(e->tracks(e, 1, 0, 0));
    EXPECT_FALSE(e->tracks(e, 0, 2, 0));
    EXPECT_TRUE(e->tracks(e, 30, 30, 1));
    JustifierEngine::destroy(e);
    JustifierEngine::destroy(m1);
}

TEST(EastAsianJustifier, ChooseBreakByStyle) {
    QueryAllocator mode0(0);
    int32_t error = 0;
    JustifierEngine* e = JustifierEngine::createEastAsian(&mode0.table, &error, nullptr);
    LineMeasure* shortLine = LineMeasure::create(&mode0.table, &error);
    LineMeasure* longLine = LineMeasure::create(&mode0.table, &error);
    shortLine->addWidth(8000);
    longLine->addWidth(10000);
    // The numbers are the record at which the next line would start, and they index the class
    // array below.
    BreakCandidate a{shortLine, 4}, b{longLine, 5};
    // Records: ideographs, then an opening bracket at 4 and an ideograph at 5.
    std::vector<uint8_t> classes = {30, 30, 30, 30, 5, 30, 30};
    int32_t second = -1;
    e->setStyle(1);
    // Style 1 takes the shorter line in both argument orders, although the longer one fills 10000
    // exactly.
    EXPECT_EQ(e->chooseBreak(e, &a, &b, 10000, classes.data(), 7, &second), 1);
    EXPECT_EQ(e->chooseBreak(e, &b, &a, 10000, classes.data(), 7, &second), 0);
    // Style 0: the chosen end (4) would put the bracket at the line start, so
    // the longer line is tried and fits.
    e->setStyle(0);
    EXPECT_EQ(e->chooseBreak(e, &a, &b, 10000, classes.data(), 7, &second), 0);
    EXPECT_EQ(e->chooseBreak(e, &a, &b, 9000, classes.data(), 7, &second), 1);  // it does not fit
    // With an ideograph in place of the bracket nothing bad would start the next line, so style 0
    // stays with the shorter line.
    classes[4] = 30;
    EXPECT_EQ(e->chooseBreak(e, &a, &b, 10000, classes.data(), 7, &second), 1);
    e->setStyle(3);
    // Style 3 takes the longer line, which style 1 passed over with the same widths.
    EXPECT_EQ(e->chooseBreak(e, &b, &a, 10000, classes.data(), 7, &second), 1);
    LineMeasure::destroy(shortLine);
    LineMeasure::destroy(longLine);
    JustifierEngine::destroy(e);
}

TEST(JustifierEngine, AllocationFailureNamesTheEngine) {
    EngineAllocator refusing = *defaultEngineAllocator();
    // Only the allocate entry of the copy is replaced, so creation fails at its first request and
    // there is nothing to destroy afterwards.
    refusing.allocate = [](const EngineAllocator*, size_t) -> void* { return nullptr; };
    int32_t error = 0;
    EXPECT_EQ(JustifierEngine::createSpace(&refusing, &error, nullptr), nullptr);
    EXPECT_EQ(engineErrorModule(error), kSpaceJustifierErrorModule);
    // The slot is cleared so that the module read next can only come from the second creation.
    error = 0;
    EXPECT_EQ(JustifierEngine::createEastAsian(&refusing, &error, nullptr), nullptr);
    EXPECT_EQ(engineErrorModule(error), kEastAsianJustifierErrorModule);
    // One integer carries both the module that failed and the kind of failure, and each is read
    // with its own function.
    EXPECT_EQ(engineErrorKind(error), kEngineOutOfMemory);
}

TEST(JustifierEngine, Rotations) {
    // Turns add up modulo 4: 3 + 2 = 5, which leaves 1.
    EXPECT_EQ(combineRotation(3, 2), 1);
    // Only odd rotations swap the axes; 2 is a half turn.
    EXPECT_TRUE(isQuarterTurn(3));
    EXPECT_FALSE(isQuarterTurn(2));
    struct Case {
        int32_t rotation, left, right, top, bottom;
    } cases[] = {{0, 1, 5, -3, 2}, {1, 3, -2, 5, 1}, {2, -5, -1, -2, 3}, {3, 2, -3, -1, -5}};
    for (const Case& c : cases) {
        // rotateBox changes its arguments in place, so every case starts from a fresh box. One
        // turn sets left to -top, right to -bottom, top to right and bottom to left: 1, 5, -3, 2
        // becomes 3, -2, 5, 1. The sides are not put back in order, so left may exceed right.
        int32_t l = 1, r = 5, t = -3, b = 2;
        rotateBox(c.rotation, &l, &r, &t, &b);
        EXPECT_EQ((std::vector<int32_t>{l, r, t, b}), (std::vector<int32_t>{c.left, c.right, c.top, c.bottom}))
            << c.rotation;
    }
    // Four quarter turns are the identity.
    int32_t l = 1, r = 5, t = -3, b = 2;
    // A wrong sign or a swapped side in the single turn would add up over the four steps and show
    // in the final box.
    for (int i = 0; i < 4; ++i) rotateBox(1, &l, &r, &t, &b);
    EXPECT_EQ((std::vector<int32_t>{l, r, t, b}), (std::vector<int32_t>{1, 5, -3, 2}));
}

}  // namespace
}  // namespace tuvo
