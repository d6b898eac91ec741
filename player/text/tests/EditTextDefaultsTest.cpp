/*
 * Hands short, hand-built edit text records to applyEditTextDefaults and checks the character
 * format, and where one is passed the paragraph format, that it fills in. Each record opens with
 * two flag bytes, low byte first, and the fields those flags announce follow in order. Fonts are
 * looked up through two callbacks, by id or by class name, so no real font is needed. Markup kind
 * and SWF version are passed beside the bytes, since the same record gives different formats under
 * them.
 */
#include <gtest/gtest.h>

#include <vector>

#include "player/text/EditTextDefaults.h"
#include "player/text/TextFormatRecords.h"

namespace tuvo {
namespace {

EditTextFontSource fontsWith(EditTextFont font) {
    EditTextFontSource s;
    // Any other id or name gets a default EditTextFont. The lambdas capture the font by value, so
    // a temporary argument may be gone when they run.
    s.byId = [font](uint16_t id) { return id == 7 ? font : EditTextFont{}; };
    s.byClass = [font](const std::string& name) { return name == "Face" ? font : EditTextFont{}; };
    return s;
}

TEST(EditTextDefaults, FallbackFontAndTagColour) {
    ECharFormat f;
    // Set beforehand to show that the call clears an old link even when there is no record.
    f.url = "x";
    applyEditTextDefaults(nullptr, 0, 10, TextMarkup::Plain, {}, f, nullptr);
    EXPECT_EQ(f.font.faceName(), "Times New Roman");
    EXPECT_EQ(f.size, -240);
    EXPECT_EQ(f.color, 0xFF000000u);
    EXPECT_TRUE(f.url.empty());
    // HasTextColor (0x04) with red 0x33, green 0x66, blue 0x99, alpha 0x80.
    const uint8_t colored[] = {0x04, 0x00, 0x33, 0x66, 0x99, 0x80};
    applyEditTextDefaults(colored, sizeof colored, 10, TextMarkup::Plain, {}, f, nullptr);
    // The record stores red, green, blue, alpha; the format holds alpha on top, so 33 66 99 80
    // becomes 0x80336699.
    EXPECT_EQ(f.color, 0x80336699u);
    EXPECT_EQ(f.font.faceName(), "Times New Roman");
}

TEST(EditTextDefaults, FontStylesByMarkup) {
    // HasFont: id 7, height 400 twips.
    const uint8_t withFont[] = {0x01, 0x00, 0x07, 0x00, 0x90, 0x01};
    EditTextFont outline{EditTextFont::Kind::Outline, "Lucida Sans", 0x03};
    ECharFormat plain, html;
    applyEditTextDefaults(withFont, sizeof withFont, 10, TextMarkup::Plain, fontsWith(outline), plain, nullptr);
    applyEditTextDefaults(withFont, sizeof withFont, 10, TextMarkup::Html, fontsWith(outline), html, nullptr);
    EXPECT_EQ(plain.font.faceName(), "Lucida Sans");
    EXPECT_EQ(plain.size, -400);
    EXPECT_EQ(plain.flags & (kCharBold | kCharItalic), kCharBold | kCharItalic);
    EXPECT_EQ(html.flags & (kCharBold | kCharItalic), 0u);
    // Style bits depend on the font's kind: bold and italic together are 0x03 for an outline font
    // but 0x06 here.
    EditTextFont info{EditTextFont::Kind::Info, "Arial", 0x06};
    ECharFormat fromInfo;
    applyEditTextDefaults(withFont, sizeof withFont, 10, TextMarkup::Plain, fontsWith(info), fromInfo, nullptr);
    EXPECT_EQ(fromInfo.flags & (kCharBold | kCharItalic), kCharBold | kCharItalic);
    // A compact (CFF) font changes nothing of the face.
    ECharFormat compact;
    // A name set beforehand tells an untouched face from both "After" and the fallback font.
    compact.setFontName("Before", 10);
    applyEditTextDefaults(withFont, sizeof withFont, 10, TextMarkup::Plain,
                          fontsWith({EditTextFont::Kind::Compact, "After", 0}), compact, nullptr);
    EXPECT_EQ(compact.font.faceName(), "Before");
    // By class name: HasFontClass (0x8000), the name, then the height.
    const uint8_t byClass[] = {0x00, 0x80, 'F', 'a', 'c', 'e', 0, 0x40, 0x01};
    ECharFormat classed;
    applyEditTextDefaults(byClass, sizeof byClass, 10, TextMarkup::Plain, fontsWith(outline), classed, nullptr);
    EXPECT_EQ(classed.font.faceName(), "Lucida Sans");
    EXPECT_EQ(classed.size, -320);
}

TEST(EditTextDefaults, LayoutFromSwfEight) {
    // HasLayout (0x2000): align 2, margins 40 and 60, indent -20, leading 40.
    const uint8_t layout[] = {0x00, 0x20, 0x02, 40, 0, 60, 0, 0xEC, 0xFF, 40, 0};
    // Below version 8 the same bytes leave the paragraph format at its defaults.
    for (uint32_t version : {7u, 8u}) {
        ECharFormat f;
        EParaFormat p;
        applyEditTextDefaults(layout, sizeof layout, version, TextMarkup::Plain, {}, f, &p);
        if (version >= 8) {
            EXPECT_EQ(p.align, kAlignCenter);
            EXPECT_EQ(p.leftMargin, 40);
            EXPECT_EQ(p.rightMargin, 60);
            EXPECT_EQ(p.indent, -20);
            EXPECT_EQ(p.leading, 40);
        } else {
            EXPECT_EQ(p.align, kAlignLeft);
            EXPECT_EQ(p.leftMargin, 0);
        }
    }
    // Cut short after the margins: nothing beyond the record is read.
    ECharFormat f;
    EParaFormat p;
    // Five bytes hold the flags, the align byte and the left margin, yet neither value is stored:
    // an incomplete layout is dropped whole.
    applyEditTextDefaults(layout, 5, 8, TextMarkup::Plain, {}, f, &p);
    EXPECT_EQ(p.align, 0);
    EXPECT_EQ(p.leftMargin, 0);
    EXPECT_EQ(p.indent, 0);
}

}  // namespace
}  // namespace tuvo
