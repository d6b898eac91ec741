// Editing a field: typed input under the restriction, maxChars and the
// overwrite mode; replacing and deleting; caret moves and word boundaries;
// the key table and the commands; the clipboard; the pointer.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "player/base/LegacyNumberFormat.h"
#include "player/core/ZarvelKey.h"
#include "player/text/EditCommands.h"
#include "player/text/Utf16Buffer.h"
#include "player/text/tests/TextFieldTestSupport.h"
#include "player/text/tests/TwoGlyphFont.h"

namespace tuvo {
namespace {

using testing::TestField;
using testing::u16;

using testing::textOf;

// An editable multiline field of a version holding a text, caret at end.
struct EditField : TestField {
    EditField(uint32_t version, const std::string& text, uint32_t flags = kEditUseOutlines | kEditMultiline)
        : TestField(version, 4000, 1000, flags) {
        set(u16(text));
        // The caret goes behind the text, so a test that types or deletes right away works at the
        // end unless it calls select() first.
        edit->setSelection(edit->length(), edit->length(), SelectionScroll::Quiet, CaretFormat::Take);
    }
    // Sends the keys one at a time through typeChar, so each one meets the restriction, maxChars
    // and onTextInput by itself. The cast through uint8_t keeps a byte above 0x7F from being
    // sign-extended into a wrong UTF-16 unit.
    void type(const std::string& keys) {
        for (char c : keys)
            edit->typeChar(char16_t(uint8_t(c)));
    }
    void select(int64_t a, int64_t b) { edit->setSelection(a, b, SelectionScroll::Quiet, CaretFormat::Take); }
    // In the expected strings a line break reads as '|' and a non-breaking space as '?'.
    std::string text() { return textOf(*edit); }
    // The second value is the end that moves, where the caret is. It can be the smaller one:
    // extending to the left from 4 gives {4, 3}.
    std::pair<int64_t, int64_t> selection() { return {edit->selectionStart, edit->selectionEnd}; }
};

TEST(TextEditing, RestrictSetsOverTypedInput) {
    // A letter outside the set is tried in its other case, so "A-Z" turns "a" into "A" but drops
    // "1". A leading ^ allows everything except what follows; a later ^ takes units out again, so
    // "a-c^b" leaves a and c. A hyphen counts as itself only when escaped: the trailing one in
    // "0-9-" does not let a hyphen in.
    struct Case {
        const char* restrict;
        const char* typed;
        const char* result;
    } cases[] = {
        {"A-Z", "aBc1", "ABC"},
        {"a-z", "AbC1", "abc"},
        {"^0-9", "a1b2-", "ab-"},
        {"\\-", "a-b-", "--"},
        {"0-9-", "1a2-", "12"},
        {"a-c^b", "abcd", "ac"},
    };
    for (const Case& c : cases) {
        EditField f(10, "");
        std::u16string r = u16(c.restrict);
        f->setRestrict(r.data(), int64_t(r.size()));
        std::u16string typed = u16(c.typed), result = u16(c.result);
        // The last argument says whether the text counts as typed. One refused unit makes the
        // whole typed string fail, while the same string passes as untyped text, and what typing
        // leaves behind passes both ways.
        EXPECT_FALSE(f->restrictAllows(typed.data(), int64_t(typed.size()), true)) << c.restrict;
        EXPECT_TRUE(f->restrictAllows(typed.data(), int64_t(typed.size()), false)) << c.restrict;
        EXPECT_TRUE(f->restrictAllows(result.data(), int64_t(result.size()), true)) << c.restrict;
        f.type(c.typed);
        EXPECT_EQ(f.text(), c.result) << c.restrict;
    }
    // An empty restriction lets nothing typed in, but a break still splits
    // a multiline field; text from script is not restricted.
    EditField empty(10, "x");
    empty->setRestrict(u"", 0);
    EXPECT_TRUE(empty->restrictAllows(u"\r\n", 2, true));
    EXPECT_FALSE(empty->restrictAllows(u"a", 1, true));
    // The letters are dropped one by one and only the break gets through, which leaves "x"
    // followed by an empty line.
    empty.type("ab\n");
    EXPECT_EQ(empty.text(), "x|");
    std::u16string more = u"yz";
    empty->replaceSel(more.data(), 2, TextInput::Script);
    EXPECT_EQ(empty.text(), "x|yz");
}

TEST(TextEditing, MaxCharsAndOverwrite) {
    EditField f(10, "abc");
    // With three characters present, "d" and "e" still fit and "f" and "g" are refused. The limit
    // holds for typing only: the script's text below takes the field to eight characters.
    f->maxChars = 5;
    f.type("defg");
    EXPECT_EQ(f.text(), "abcde");
    std::u16string more = u"XYZ";
    f->replaceSel(more.data(), 3, TextInput::Script);
    EXPECT_EQ(f.text(), "abcdeXYZ");

    EditField o(10, "abc");
    // The field is already full. Overwriting still works because "X" takes the place of "b" and
    // the length stays at 3.
    o->maxChars = 3;
    o.select(1, 1);
    setEditOverwriteMode(true);
    o.type("X");
    // The mode is set by a free function and not on the field, so it is switched back before the
    // checks; left on, it would make typing in later tests replace text instead of inserting it.
    setEditOverwriteMode(false);
    EXPECT_EQ(o.text(), "aXc");
    EXPECT_EQ(o.selection(), (std::pair<int64_t, int64_t>{2, 2}));

    // A letter, a break and a letter in the middle of a line split it.
    EditField s(10, "abcd");
    // The selected "bc" gives way to three units, so the caret ends at 1 + 3 = 4, between "y" and
    // "d".
    s.select(1, 3);
    std::u16string split = u"x\ny";
    s->replaceSel(split.data(), 3, TextInput::Script);
    EXPECT_EQ(s.text(), "ax|yd");
    EXPECT_EQ(s.selection(), (std::pair<int64_t, int64_t>{4, 4}));
}

TEST(TextEditing, CancelledTextInputChangesNothing) {
    EditField f(10, "ab");
    std::vector<std::u16string> offered;
    // Returning false cancels the character. The refused "x" is still counted among the three
    // offers, but it neither enters the text nor moves the caret, and the "d" after it goes in as
    // usual.
    f->onTextInput = [&](const std::u16string& t) {
        offered.push_back(t);
        return t != u"x";
    };
    f.type("cxd");
    EXPECT_EQ(f.text(), "abcd");
    EXPECT_EQ(offered.size(), 3u);
    EXPECT_EQ(f.selection(), (std::pair<int64_t, int64_t>{4, 4}));
}

// Only fields of SWF 6 and later tell the script of a typed character; a
// 0 unit goes in nowhere and is told to no one.
TEST(TextEditing, TypedCharactersAreOfferedFromSwf6) {
    // Version 5 lies below the limit, version 6 on it. The text comes out the same for all three
    // versions; only the list of offered characters differs.
    for (uint32_t version : {5u, 6u, 10u}) {
        EditField f(version, "ab");
        std::vector<std::u16string> offered;
        f->onTextInput = [&](const std::u16string& t) {
            offered.push_back(t);
            return true;
        };
        f->typeChar(u'c');
        f->typeChar(0);
        f->typeChar(u'd');
        EXPECT_EQ(f.text(), "abcd") << version;
        EXPECT_EQ(f->length(), 4) << version;
        EXPECT_EQ(offered, version >= 6 ? (std::vector<std::u16string>{u"c", u"d"}) : std::vector<std::u16string>{})
            << version;
    }
}

// Bytes go in by the field's 8-bit encoding: UTF-8 from SWF 6, before it
// the legacy text, where (without a double-byte system code page) every
// byte is one unit and a 0 byte ends the text.
TEST(TextEditing, BytesGoInByTheFieldsEncoding) {
    // The first case has 8 bytes but 5 units: "h", one unit for the two-byte character, a
    // surrogate pair for the four-byte one, and "!". The literal with \xFF is split because a "b"
    // right after it would be read as another hex digit. The case with a 0 byte passes its length,
    // since the string would otherwise end there.
    struct Case {
        uint32_t version;
        std::string bytes;
        std::u16string inserted;
    } cases[] = {
        {6, "h\xC3\xA9\xF0\x9F\x98\x80!", u"h\u00E9\U0001F600!"},
        {10, "a\xFF" "b", u"a\u00FF" "b"},  // a malformed byte reads as Latin-1
        {5, "h\xC3\xA9", u"h\u00C3\u00A9"},
        {5, std::string("ab\0cd", 5), u"ab"},
    };
    for (const Case& c : cases) {
        // The expected strings for old versions assume one unit per byte, which does not hold
        // where the system reads bytes in pairs.
        if (c.version < 6 && systemUsesDoubleByteText())
            continue;
        EditField f(c.version, "<>");
        // Inserting between the two brackets shows that the text on both sides is kept.
        f.select(1, 1);
        int64_t n = f->insertBytes(reinterpret_cast<const uint8_t*>(c.bytes.data()), int64_t(c.bytes.size()),
                                   TextInput::Script);
        // The result counts the UTF-16 units put in, not the bytes read. The caret moves on by the
        // same number.
        EXPECT_EQ(n, int64_t(c.inserted.size())) << c.version;
        EXPECT_EQ(f->getTextUtf16(0, f->length()), u"<" + c.inserted + u">") << c.version;
        EXPECT_EQ(f.selection().second, 1 + int64_t(c.inserted.size())) << c.version;
    }
    // Typed bytes meet the restriction as typed units do.
    EditField typed(10, "");
    std::u16string r = u"a-z";
    typed->setRestrict(r.data(), int64_t(r.size()));
    const char word[] = "Ab1c";
    // "A" goes in as "a" and "1" is dropped, just as when typed key by key.
    typed->insertBytes(reinterpret_cast<const uint8_t*>(word), 4, TextInput::Typed);
    EXPECT_EQ(typed.text(), "abc");
}

// An absent buffer or string is empty text: from SWF 8 it still replaces
// the selection, before it nothing happens.
TEST(TextEditing, AbsentTextReplacesTheSelectionFromSwf8) {
    for (uint32_t version : {7u, 8u, 10u}) {
        EditField f(version, "abcd");
        f.select(1, 3);
        // The result is 0 in every version, as no text goes in, even where the selected "bc" is
        // deleted.
        EXPECT_EQ(f->insertString(nullptr, TextInput::Script), 0);
        EXPECT_EQ(f.text(), version >= 8 ? "ad" : "abcd") << version;
        // The second round starts from what the first one left: from version 8 that is "ad", so
        // removing its first character leaves "d".
        f.select(0, 1);
        f->insertUnits(nullptr, TextInput::Script, SelectionScroll::Quiet);
        EXPECT_EQ(f.text(), version >= 8 ? "d" : "abcd") << version;
    }
    // A buffer that is present goes in at the caret in the usual way: two units at 1 put the caret
    // at 3.
    Utf16Buffer units;
    units.assign(u"xy", 2);
    EditField g(10, "ab");
    g.select(1, 1);
    EXPECT_EQ(g->insertUnits(&units, TextInput::Script, SelectionScroll::Quiet), 2);
    EXPECT_EQ(g.text(), "axyb");
    EXPECT_EQ(g.selection(), (std::pair<int64_t, int64_t>{3, 3}));
}

// A field drawing with an embedded font (this one has a space and a
// capital A) takes only units the font has glyphs for: typed letters try
// the other case; script's text goes in whole from SWF 6 and is filtered
// before it.
TEST(TextEditing, EmbeddedFontsTakeOnlyUnitsWithGlyphs) {
    // The field gets only a raw pointer to this font, so the font is declared outside the loop and
    // outlives every field that draws with it.
    testing::TwoGlyphFont font;
    // These have to stop the test: the lines after them dereference the font, and the expected
    // results depend on its code table to tell which units have glyphs.
    ASSERT_TRUE(font.font);
    ASSERT_TRUE(font.font->hasCodeTable());
    // Script's text is filtered as it stands, so in version 5 the final "a" is dropped although
    // the font has "A". Typed, "a" becomes "A", while "b" and "1" have no glyph in either case and
    // vanish.
    struct Case {
        uint32_t version;
        TextInput input;
        const char* text;
        const char* kept;
    } cases[] = {
        {5, TextInput::Script, "A b1a", "A "},
        {6, TextInput::Script, "A b1a", "A b1a"},
        {10, TextInput::Script, "A b1a", "A b1a"},
        {5, TextInput::Typed, "a b1A", "A A"},
        {10, TextInput::Typed, "a b1A", "A A"},
    };
    for (const Case& c : cases) {
        EditField f(c.version, "");
        f.renderer.embeddedFont = font.font.get();
        f->setEmbedFonts(true);
        std::u16string text = u16(c.text);
        f->replaceSel(text.data(), int64_t(text.size()), c.input);
        EXPECT_EQ(f.text(), c.kept) << c.version << (c.input == TextInput::Typed ? " typed" : " script");
    }
}

TEST(TextEditing, WordsCaretMovesAndDeletion) {
    EditField f(10, "foo-bar baz");
    // A word is deleted together with the spaces behind it, and a hyphen ends a word. The first
    // call removes "baz", the second "bar " and stops after the hyphen.
    f->runEditCommand("DeleteWordBackward");
    EXPECT_EQ(f.text(), "foo-bar ");
    f->runEditCommand("DeleteWordBackward");
    EXPECT_EQ(f.text(), "foo-");

    EditField w(10, "one two");
    w.select(0, 0);
    // Moving right by a word skips the space and stops at the start of the next word, 4, not at
    // the end of "one", 3.
    w->runEditCommand("MoveWordRight");
    EXPECT_EQ(w.selection().second, 4);
    w.select(7, 7);
    w->runEditCommand("MoveWordLeft");
    EXPECT_EQ(w.selection().second, 4);

    EditField c(10, "abcdefg");
    c.select(2, 5);
    // With a range selected, a plain move only collapses it to the end on that side: 5 or 2, not 6
    // or 1. The commands that modify the selection keep its start at 2 and move the other end.
    c->runEditCommand("MoveRight");
    EXPECT_EQ(c.selection(), (std::pair<int64_t, int64_t>{5, 5}));
    c.select(2, 5);
    c->runEditCommand("MoveLeft");
    EXPECT_EQ(c.selection(), (std::pair<int64_t, int64_t>{2, 2}));
    c->runEditCommand("MoveRightAndModifySelection");
    c->runEditCommand("MoveRightAndModifySelection");
    EXPECT_EQ(c.selection(), (std::pair<int64_t, int64_t>{2, 4}));
    c->runEditCommand("MoveToEndOfDocumentAndModifySelection");
    EXPECT_EQ(c.selection(), (std::pair<int64_t, int64_t>{2, 7}));
    c->runEditCommand("SelectAll");
    EXPECT_EQ(c.selection(), (std::pair<int64_t, int64_t>{0, 7}));
    // An unknown command name is reported by 0 and is not an error.
    EXPECT_EQ(c->runEditCommand("NoSuchCommand"), 0);

    // Surrogate pairs go as one.
    EditField p(10, "");
    // This makes four units with the pair at 1 and 2. Deleting backward from 3 has to remove both
    // halves and leave the caret at 1; removing one would leave half a character behind.
    std::u16string pair = u"a\U0001F600b";
    p->replaceSel(pair.data(), int64_t(pair.size()), TextInput::Script);
    p.select(3, 3);
    p->runEditCommand("BackwardDelete");
    EXPECT_EQ(p->length(), 2);
    EXPECT_EQ(p.selection().second, 1);
    std::u16string again = u"\U0001F600";
    p->replaceSel(again.data(), 2, TextInput::Script);
    p.select(1, 1);
    p->runEditCommand("ForwardDelete");
    EXPECT_EQ(p.text(), "ab");
    p.select(1, 1);
    p->replaceSel(again.data(), 2, TextInput::Script);
    p.select(1, 1);
    p->runEditCommand("MoveRight");
    EXPECT_EQ(p.selection().second, 3);
}

TEST(TextEditing, LinesPagesAndTheRememberedColumn) {
    // Lines of 8, 2 and 8 characters (explicit breaks).
    EditField f(10, "abcdefgh\nij\nklmnopqr");
    // The lines start at 0, 9 and 12, and the text ends at 20. Column 6 is remembered while the
    // caret passes the short line, so the second move down reaches 12 + 6 = 18.
    f.select(6, 6);
    f->runEditCommand("MoveDown");
    EXPECT_EQ(f.selection().second, 11);  // the end of "ij"
    f->runEditCommand("MoveDown");
    EXPECT_EQ(f.selection().second, 18);  // back to column 6
    f->runEditCommand("MoveToBeginningOfLine");
    EXPECT_EQ(f.selection().second, 12);
    f->runEditCommand("MoveToEndOfLine");
    EXPECT_EQ(f.selection().second, 20);
    f.select(3, 3);
    // There is no line above the first one, so the caret stays where it is.
    f->runEditCommand("MoveUp");
    EXPECT_EQ(f.selection().second, 3);
    // Paging down goes to the end of the text, 20, and not to column 3 of the last line, which
    // would be 15.
    f->runEditCommand("MoveDownByPageAndModifyCaret");
    EXPECT_EQ(f.selection().second, 20);
}

TEST(EditCommands, KeyTable) {
    struct Case {
        // The modifiers are matched as a set. Option decides over shift for code 32, control and
        // command give the same result for code 1, and a combination without an entry, such as
        // control with 14, yields null.
        int32_t code;
        bool shift, control, option, command;
        const char* command_;
    } cases[] = {
        {32, true, false, false, false, "InsertSpace"},
        {32, false, false, true, false, "InsertNonBreakingSpace"},
        {32, true, false, true, false, "InsertNonBreakingSpace"},
        {1, false, true, false, false, "MoveToBeginningOfLine"},
        {1, false, false, false, true, "MoveToBeginningOfLine"},
        {14, false, true, false, false, nullptr},
        {14, false, false, true, false, "MoveBackwardAndToBeginningOfParagraph"},
        {14, true, false, true, false, "MoveToBeginningOfParagraphAndModifySelection"},
        {4, true, false, false, false, "MoveToEndOfDocumentAndModifySelection"},
        {8, false, false, true, false, "DeleteWordBackward"},
    };
    for (const Case& c : cases) {
        // The second value marks the code as a key rather than a character; handleKey is given
        // false there for typed letters.
        EditKey key{c.code, true, c.shift, c.control, c.option, c.command};
        const char* name = commandForKey(key);
        if (c.command_)
            EXPECT_STREQ(name, c.command_) << c.code;
        else
            EXPECT_EQ(name, nullptr) << c.code;
    }
}

TEST(EditCommands, KeysOnEditableReadOnlyAndSingleLineFields) {
    EditField f(10, "ab");
    // handleKey returns 1 when the field used the key and 0 when it did not. The "z" with the
    // command modifier is not typed, so a caller can still use it as a shortcut.
    EXPECT_EQ(f->handleKey({'c', false}), 1);
    EXPECT_EQ(f->handleKey({32, true, false, false, true}), 1);
    EXPECT_EQ(f->handleKey({'z', false, false, false, false, true}), 0);  // with the command modifier
    EXPECT_EQ(f.text(), "abc?");
    EditField single(10, "ab", kEditUseOutlines);
    // A single-line field has nowhere to put a break, so Enter is reported as unused and the text
    // stays whole.
    EXPECT_EQ(single->handleKey({kKeyEnter, true}), 0);
    EXPECT_EQ(single.text(), "ab");
    EditField ro(10, "abcd", kEditUseOutlines | kEditReadOnly);
    ro->handleKey({'x', false});
    ro->handleKey({kKeyBackspace, true});
    EXPECT_EQ(ro.text(), "abcd");
    // A read-only field refuses changes but still lets its text be selected and copied. The
    // selection runs backward, from 4 to 3, and Copy still takes the "d" between the two ends.
    ro->handleKey({kKeyLeft, true, true});
    EXPECT_EQ(ro.selection(), (std::pair<int64_t, int64_t>{4, 3}));
    EXPECT_EQ(ro->runEditCommand("Copy"), 1);
    EXPECT_EQ(textClipboard()->text(), u"d");
}

TEST(EditCommands, CopyCutAndPasteThroughTheClipboard) {
    EditField f(13, "hello world");
    // Cut both removes the selected text and puts it on the clipboard, where Paste finds it.
    // Position 6 is the end of the shortened text.
    f.select(0, 5);
    EXPECT_EQ(f->runEditCommand("Cut"), 1);
    EXPECT_EQ(f.text(), " world");
    f.select(6, 6);
    EXPECT_EQ(f->runEditCommand("Paste"), 1);
    EXPECT_EQ(f.text(), " worldhello");
    // Line breaks of pasted text by the field's kind and version.
    struct Case {
        uint32_t version;
        uint32_t flags;
        const char* result;
    } cases[] = {
        {13, kEditUseOutlines | kEditMultiline, "a|b"},
        {12, kEditUseOutlines | kEditMultiline, "a|b"},
        {13, kEditUseOutlines, "ab"},
    };
    for (const Case& c : cases) {
        // The fields share one clipboard, so it is filled again for each case and does not depend
        // on what an earlier copy left there. The single-line field drops the break and joins the
        // two letters.
        textClipboard()->setText(u"a\rb");
        EditField p(c.version, "", c.flags);
        p->runEditCommand("Paste");
        EXPECT_EQ(p.text(), c.result) << c.version;
    }
    // A password field copies nothing.
    EditField secret(10, "pw", kEditUseOutlines | kEditPassword);
    textClipboard()->setText(u"kept");
    secret.select(0, 2);
    // Copy returns 0 and also leaves the earlier clipboard text in place instead of emptying it.
    EXPECT_EQ(secret->runEditCommand("Copy"), 0);
    EXPECT_EQ(textClipboard()->text(), u"kept");
}

TEST(TextPointer, ClicksDragsAndWords) {
    // Characters are 100 twips wide from x = 40.
    EditField f(10, "one two three");
    // Turns a position counted in characters into twips. A press goes to the nearest gap between
    // characters: 1.2 lands on 1 and 5.6 on 6.
    auto x = [](double boundary) { return 40 + 100 * boundary; };
    f->pointerEvent(x(1.2), 100, PointerKind::Down, 1);
    f->pointerEvent(x(1.2), 100, PointerKind::Up, 1);
    EXPECT_EQ(f.selection(), (std::pair<int64_t, int64_t>{1, 1}));
    f->pointerEvent(x(1.2), 100, PointerKind::Down, 1);
    f->pointerEvent(x(5.6), 100, PointerKind::Move, 1);
    f->pointerEvent(x(5.6), 100, PointerKind::Up, 1);
    EXPECT_EQ(f.selection(), (std::pair<int64_t, int64_t>{1, 6}));
    // A click inside the selection collapses it at the release.
    f->pointerEvent(x(3), 100, PointerKind::Down, 1);
    EXPECT_EQ(f.selection(), (std::pair<int64_t, int64_t>{1, 6}));
    f->pointerEvent(x(3), 100, PointerKind::Up, 1);
    EXPECT_EQ(f.selection(), (std::pair<int64_t, int64_t>{3, 3}));
    // The last argument is the click count. Two clicks inside "two" select the word from 4 to 7
    // without the space behind it.
    f->pointerEvent(x(5.5), 100, PointerKind::Down, 2);
    f->pointerEvent(x(5.5), 100, PointerKind::Up, 2);
    EXPECT_EQ(f.selection(), (std::pair<int64_t, int64_t>{4, 7}));
    EditField secret(10, "a b", kEditUseOutlines | kEditPassword);
    // In a password field the same double click takes the whole text, "a b", and not just the
    // first word.
    secret->pointerEvent(x(0.5), 100, PointerKind::Down, 2);
    EXPECT_EQ(secret.selection(), (std::pair<int64_t, int64_t>{0, 3}));
}

TEST(TextPointer, LinksOpenOnAReleaseNearThePress) {
    // The field needs kEditHtml, as without it the markup would go in as plain text and there
    // would be no link to click.
    TestField f(10, 4000, 1000, kEditUseOutlines | kEditHtml | kEditMultiline);
    f->charFormat.size = -240;
    f->tagCharFormat = f->charFormat;
    std::u16string html = u"ab<a href=\"event:go\">cd</a>";
    f->setText(html.data(), int64_t(html.size()), TextMarkup::Html);
    std::vector<std::string> opened;
    f->onLink = [&](const std::string& url, const std::string&) { opened.push_back(url); };
    // With characters 100 twips wide, offset 250 is on the link "cd" and 50 on the plain "ab". The
    // first click moves by 10 twips and opens the link. The second returns to the link after a
    // move away and opens nothing, and the third never touches the link, so one entry is expected.
    f->pointerEvent(40 + 250, 100, PointerKind::Down, 1);
    f->pointerEvent(40 + 260, 100, PointerKind::Up, 1);
    f->pointerEvent(40 + 250, 100, PointerKind::Down, 1);
    f->pointerEvent(40 + 50, 100, PointerKind::Move, 1);
    f->pointerEvent(40 + 250, 100, PointerKind::Up, 1);
    f->pointerEvent(40 + 50, 100, PointerKind::Down, 1);
    f->pointerEvent(40 + 50, 100, PointerKind::Up, 1);
    EXPECT_EQ(opened, std::vector<std::string>{"event:go"});
}

}  // namespace
}  // namespace tuvo
