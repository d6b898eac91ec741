/*
 * Edits made through RichEdit's replaceText are repeated on a plain u16string, and after each edit
 * the stored lines are read back and must still spell that string. A fixed list of edits and a
 * seeded random run both go through this check, at several field versions, since wrapping and
 * breaks have to survive any mix of inserts and deletes. The remaining tests compare small
 * hand-built fields with fixed answers for position lookups, overwriting, line height, device
 * scaling and the interning of character formats.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <random>

#include "player/text/RichEdit.h"
#include "player/text/tests/TextFieldTestSupport.h"

namespace tuvo {
namespace {

using testing::linesOf;
using testing::TestField;
using testing::u16;

// The store's invariants against the text it should hold: the lines
// concatenate to the text, the length is their sum, only the last line may
// lack a paragraph break unless wrapping broke it, no line holds a break
// before its end, and a text ending with a break has an empty last line.
void expectStoreHolds(RichEdit& edit, const std::u16string& text, const char* step) {
    // Failures are collected with EXPECT so that one bad step reports all it broke. The ASSERT on
    // the line count returns from this helper alone, before the last line is read; the calling
    // test goes on.
    std::u16string joined;
    int64_t sum = 0;
    for (int32_t i = 0; i < edit.lineCount(); ++i) {
        const ELine& l = edit.line(i);
        sum += l.count();
        for (int32_t k = 0; k < l.count(); ++k) {
            joined.push_back(char16_t(l.at(k).code));
            if (k + 1 < l.count()) {
                EXPECT_FALSE(isParagraphBreak(l.at(k).code)) << step << ": inner break on line " << i;
            }
        }
        if (i + 1 < edit.lineCount() && !edit.wordWrap()) {
            EXPECT_TRUE(l.endsWithBreak()) << step << ": line " << i;
        }
        // An empty paragraph still holds its break, so its line has a count of 1: "\n\n" is stored
        // as lines of 1, 1 and 0 characters.
        if (i + 1 < edit.lineCount()) {
            EXPECT_FALSE(l.empty()) << step << ": empty line " << i << " before the last";
        }
    }
    EXPECT_EQ(joined, text) << step;
    EXPECT_EQ(sum, edit.length()) << step;
    ASSERT_GE(edit.lineCount(), 1) << step;
    if (!text.empty() && text.back() == u'\n') {
        EXPECT_TRUE(edit.line(edit.lineCount() - 1).empty()) << step;
    }
}

// Replaces the characters from start up to but not including end. Equal bounds make a pure insert
// and an empty string a pure delete. Steps run on the text left by those before them, so moving or
// changing one shifts what the later offsets hit.
struct EditStep {
    int64_t start;
    int64_t end;
    const char* insert;
};

class LineStoreOperations : public ::testing::TestWithParam<uint32_t> {};

TEST_P(LineStoreOperations, InvariantsOverInsertsAndDeletes) {
    const EditStep steps[] = {
        {0, 0, "hello world"},
        {11, 11, "\n"},
        {12, 12, "second paragraph that is long enough to wrap twice over"},
        {5, 6, ""},             // join two words
        {0, 0, "\n\n"},         // empty paragraphs in front
        {3, 20, "x"},           // a delete across paragraphs
        {0, 1, ""},
        {4, 4, "   "},          // spaces inside a word
        {1000, 1000, "\n"},     // beyond the end: appended
        {2, 2, "a\rb"},         // CR is stored as LF
    };
    // The run without word wrap is the one in which the helper can demand a break at the end of
    // each line but the last. Both runs start from an empty field and an empty model.
    for (uint32_t flags : {uint32_t(kEditUseOutlines | kEditMultiline | kEditWordWrap), uint32_t(kEditUseOutlines | kEditMultiline)}) {
        TestField field(GetParam(), 1000, 2000, flags);
        std::u16string model;
        for (const EditStep& s : steps) {
            std::u16string insert = u16(s.insert);
            // Only the model's copy is converted. The field gets the raw CR below, so the
            // comparison fails unless the store turns it into LF itself.
            for (char16_t& c : insert)
                if (c == u'\r')
                    c = u'\n';
            // The model needs clamped offsets because std::u16string::replace throws for a start
            // beyond the end. The field gets them unclamped: 1000 on the 54-character text must
            // act as 54.
            int64_t a = std::min<int64_t>(s.start, int64_t(model.size()));
            int64_t b = std::min<int64_t>(std::max(s.end, s.start), int64_t(model.size()));
            model.replace(size_t(a), size_t(b - a), insert);
            std::u16string given = u16(s.insert);
            field->replaceText(s.start, s.end, given.data(), int64_t(given.size()));
            expectStoreHolds(*field.edit, model, s.insert);
        }
    }
}

TEST_P(LineStoreOperations, InvariantsOverSeededRandomEdits) {
    TestField field(GetParam(), 700);
    // The standard fixes the output of mt19937 for a given seed, and plain remainders avoid the
    // library-dependent distributions, so a failing step can be reproduced anywhere.
    std::mt19937 random(1234);
    std::u16string model;
    const char16_t alphabet[] = u"ab cd-\nef  g";
    for (int step = 0; step < 300; ++step) {
        int64_t n = int64_t(model.size());
        // The remainder by n + 1 lets an edit start at the very end. About one step in three also
        // deletes up to 7 characters, cut off at the end of the text.
        int64_t a = n ? int64_t(random() % uint32_t(n + 1)) : 0;
        int64_t b = a + (random() % 3 == 0 ? int64_t(random() % 8) : 0);
        b = std::min(b, n);
        std::u16string insert;
        // Takes 0 to 11 characters. The remainder by 12 covers the letters, spaces, hyphen and
        // break but leaves out the literal's terminating null.
        for (uint32_t k = random() % 12; k > 0; --k)
            insert.push_back(alphabet[random() % 12]);
        model.replace(size_t(a), size_t(b - a), insert);
        field->replaceText(a, b, insert.data(), int64_t(insert.size()));
        expectStoreHolds(*field.edit, model, "random");
        // Every wrapped line fits unless it is one unbreakable stretch.
        for (int32_t i = 0; i < field->lineCount(); ++i) {
            double end = 0;
            field->charX(i, 0, &end, Alignment::Ignore);
            std::u16string text = field->lineText(i);
            // Picks lines with a space after their first non-space character: "ab cd" qualifies, "
            // ab" does not. The bound is loose, 700 plus twelve advances of 100, or 1900 twips.
            if (text.find(u' ') != std::u16string::npos && text.find_first_not_of(u' ') < text.rfind(u' ')) {
                EXPECT_LE(end - field->lineFrame(i).startX, 700 + 100 * 12) << "line " << i;
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Versions, LineStoreOperations, ::testing::Values(5u, 7u, 8u, 10u),
                         [](const auto& info) { return "version" + std::to_string(info.param); });

TEST(RichEditStore, PositionsOfLinesAndParagraphs) {
    TestField field(10, 1000, 2000, kEditUseOutlines | kEditMultiline);
    field.set(u"ab\n");
    ASSERT_EQ(linesOf(*field.edit), (std::vector<std::string>{"ab|", ""}));
    // Position 3 lies after the break, so as a caret position it is the start of the empty last
    // line. No character is stored there, which is why lineOfChar(3) gives -1 and charAt(3) null
    // below.
    EXPECT_EQ(field->positionToLine(3), (LinePosition{1, 0}));
    EXPECT_EQ(field->positionToLine(0), (LinePosition{0, 0}));
    // A column past the end stops in front of the break, at 2 and not 3; a negative line gives the
    // start of the text.
    EXPECT_EQ(field->lineToPosition(0, 5), 2);
    EXPECT_EQ(field->lineToPosition(-1, 3), 0);
    EXPECT_EQ(field->lineOfChar(2), 0);
    EXPECT_EQ(field->lineOfChar(3), -1);
    EXPECT_EQ(field->charAt(1)->code, 'b');
    EXPECT_EQ(field->charAt(3), nullptr);

    field.set(u"a\nb");
    EXPECT_EQ(field->getText(0, field->length(), nullptr), "a\rb");
    EXPECT_EQ(field->getText(0, field->length(), "\n"), "a\nb");
    EXPECT_EQ(field->paragraphEnd(2), 3);  // last paragraph without a break
    // The end is the index of the break itself, while the length counts the break: 1 and 2 for
    // "a\n".
    EXPECT_EQ(field->paragraphEnd(0), 1);
    EXPECT_EQ(field->paragraphLength(0), 2);
    EXPECT_EQ(field->paragraphLength(2), 1);
    EXPECT_EQ(field->paragraphStart(-1), -1);
    EXPECT_EQ(field->lineText(0), u"a\r");

    TestField empty(10);
    empty.set(u"");
    EXPECT_EQ(empty->lineCount(), 1);
    EXPECT_EQ(empty->positionToLine(0), (LinePosition{0, 0}));
}

TEST(RichEditStore, ParagraphStartInsideAWrappedParagraph) {
    TestField field(10, 1000);
    field.set(u"one two three four five six seven\nnext");
    ASSERT_GT(field->lineCount(), 3);
    int64_t middle = field->lineOffset(2) + 1;
    EXPECT_EQ(field->paragraphStart(middle), 0);
    EXPECT_EQ(field->paragraphStart(field->length() - 1), 34);
}

TEST(RichEditStore, OverwriteReplacesCharactersAndKeepsPairsWhole) {
    RichEdit edit(nullptr, 10);
    // This is a reference into the store, edited without replaceText; the edit's total length must
    // follow all the same.
    ELine& line = edit.line(0);
    EChar abc[] = {{'a', 0, 0}, {'b', 0, 0}, {'c', 0, 0}};
    line.insertChars(0, abc, 3, InsertMode::Insert);
    EChar xy[] = {{'x', 0, 0}, {'y', 0, 0}};
    line.insertChars(0, xy, 2, InsertMode::Overwrite);
    ASSERT_EQ(line.count(), 3);
    EXPECT_EQ(line.at(0).code, 'x');
    EXPECT_EQ(line.at(1).code, 'y');
    EXPECT_EQ(line.at(2).code, 'c');
    EXPECT_EQ(edit.length(), 3);
    // A surrogate pair typed over two letters replaces one of them.
    EChar pair[] = {{0xD83D, 0, 0}, {0xDE00, 0, 0}};
    // The two units count as one character, so only 'x' goes: 3 - 1 + 2 = 4 units, with 'y' moved
    // to index 2.
    line.insertChars(0, pair, 2, InsertMode::Overwrite);
    ASSERT_EQ(line.count(), 4);
    EXPECT_EQ(line.at(2).code, 'y');
    EXPECT_EQ(edit.length(), 4);
    // Never over a paragraph break.
    EChar lf[] = {{10, 0, 0}};
    line.insertChars(4, lf, 1, InsertMode::Insert);
    EChar z[] = {{'z', 0, 0}};
    // Index 4 is the break, so 'z' is inserted before it and the count grows from 5 to 6.
    line.insertChars(4, z, 1, InsertMode::Overwrite);
    EXPECT_EQ(line.count(), 6);
    EXPECT_TRUE(line.endsWithBreak());
}

TEST(RichEditStore, LineHeightWithNegativeLeadingByVersion) {
    for (uint32_t version : {7u, 8u}) {
        TestField field(version);
        field.renderer.ascent = 60;
        field.renderer.descent = 20;
        field->paraFormat.leading = -100;
        field.set(u"a");
        // 60 + 20 - 100 = -20: kept as a negative height in version 7, raised to 0 from version 8.
        EXPECT_EQ(field->lineMetrics(0).height, version >= 8 ? 0 : -20) << version;
    }
}

TEST(RichEditStore, DeviceScalingOfFormatValues) {
    struct Case {
        uint32_t version;
        PlayerRules rules;
        float scale;
        int32_t twips;
        int32_t expected;
    } cases[] = {
        {7, PlayerRules::BeforeSwf8, 1.0f, 40000, 40000},  // outside 1..65534 in a SWF 7 field
        {7, PlayerRules::BeforeSwf8, 0.06f, 250, 14},      // fixed: 3932/65536 x 250, truncated
        {8, PlayerRules::Swf8, 0.06f, 250, 15},            // float: nearest of 0.06f x 250
        {8, PlayerRules::Swf8, 0.06f, 0, 0},
    };
    for (const Case& c : cases) {
        // Without kEditUseOutlines the field uses device fonts, so its format values are scaled by
        // the device matrix.
        TestField field(c.version, 1000, 2000, kEditMultiline);
        field->playerRules = c.rules;
        SMATRIX m;
        m.setIdentity(PlayerRules::Swf8);
        m.setFloatScale(c.scale, c.scale);
        field->setDeviceMatrix(m);
        int32_t got = field->toDevice(c.twips, Axis::Horizontal);
        EXPECT_EQ(got, c.expected) << c.version << " " << c.twips;
    }
    TestField embedded(8);
    EXPECT_EQ(embedded->toDevice(123, Axis::Vertical), 123);
}

TEST(RichEditStore, FormatTablesInternByValueAndNeverTruncateIndexes) {
    RichEdit edit(nullptr, 10);
    ECharFormat a;
    a.setTarget("_Blank");
    ECharFormat b = a;
    b.setTarget("_blank");
    b.ascent = 99;  // metrics are not part of a format's identity
    // Targets match regardless of letter case, so both formats share one index.
    EXPECT_EQ(edit.internCharFormat(a), edit.internCharFormat(b));
    ECharFormat c = a;
    c.color = 0xFF112233;
    EXPECT_NE(edit.internCharFormat(a), edit.internCharFormat(c));

    RichEdit many(nullptr, 10);
    uint32_t last = 0;
    for (uint32_t i = 0; i < 70000; ++i) {
        ECharFormat f;
        f.letterSpacing = int32_t(i);
        last = many.internCharFormat(f);
        if (i < 65536) {
            ASSERT_EQ(last, i);
        }
    }
    // Indexes 0 to 65535 fill the table. Later new formats get the last index, whereas cutting
    // 69999 to 16 bits would give 4463, an unrelated format.
    EXPECT_EQ(many.charFormatCount(), 65536u);
    EXPECT_EQ(last, 65535u);  // capped, not wrapped round to index 4463
    ECharFormat early;
    early.letterSpacing = 12;
    // A full table must still find formats it already holds. Here index and letter spacing agree
    // because the loop added them in order from 0.
    EXPECT_EQ(many.internCharFormat(early), 12);
}

}  // namespace
}  // namespace tuvo
