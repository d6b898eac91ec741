// The style-sheet CSS reader over a table of texts, its quirks included,
// and the font-family and colour forms of style values.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "player/text/CssReader.h"

namespace tuvo {
namespace {

// Widens each byte to one UTF-16 unit without decoding UTF-8, and cssBytes narrows each unit back,
// so only ASCII rows make the round trip unchanged.
std::u16string cssUnits(const std::string& s) { return std::u16string(s.begin(), s.end()); }
std::string cssBytes(const std::u16string& s) { return std::string(s.begin(), s.end()); }

// The styles as "selector{name=value|name=value}" joined by " ", or
// "FAIL".
std::string readAll(const std::string& css) {
    std::vector<CssStyle> styles;
    // On failure the styles gathered so far are ignored, so a "FAIL" row says nothing about rules
    // read before the bad one.
    if (!readCss(cssUnits(css), &styles))
        return "FAIL";
    std::string out;
    for (const CssStyle& s : styles) {
        if (!out.empty())
            out += " ";
        out += cssBytes(s.selector) + "{";
        // The separator goes before every declaration but the first. Names and values are joined
        // unescaped, so spaces the reader keeps show up in the expected strings.
        for (size_t i = 0; i < s.declarations.size(); ++i)
            out += (i ? "|" : "") + cssBytes(s.declarations[i].first) + "=" + cssBytes(s.declarations[i].second);
        out += "}";
    }
    return out;
}

TEST(CssReader, RulesAndTheirQuirks) {
    struct Row {
        const char* css;
        const char* styles;
    };
    // A value ended by a semicolon stops there, while one ended by the brace keeps the space
    // before it, as in "12px ". Selectors are lowercased but property names are not: a hyphen goes
    // and the letter after it is capitalised, so Font-Size gives FontSize. Sixteen selectors in
    // one rule pass and seventeen fail the whole sheet.
    const Row rows[] = {
        {"", ""},
        {"p { color: #FF0000; font-size: 12px }", "p{color=#FF0000|fontSize=12px }"},
        {"H1, .Note { font-weight: bold; }", "h1{fontWeight=bold} .note{fontWeight=bold}"},
        {"H1, .Note { font-weight: bold }", "h1{fontWeight=bold } .note{fontWeight=bold }"},
        {"p {}", "p{}"},
        {"p { }", "FAIL"},
        {"p { /* x */ color: red }", "FAIL"},
        {"p { color: red; /* x */ }", "p{color=red}"},
        {"p { color: red", "FAIL"},
        {"p { color: red;", "p{color=red}"},
        {"p { color : red; }", "p{color =red}"},
        {"p { Font-Size: 12; text-align: center; x-: 1; }", "p{FontSize=12|textAlign=center|x-=1}"},
        {"p { color: red }\nq { bad }\nr { color: blue; }", "FAIL"},
        {"a:hover { color: #00FF00; }  a:active{color:#0000FF;}", "a:hover{color=#00FF00} a:active{color=#0000FF}"},
        {"/* head */ p { color: red; }", "p{color=red}"},
        {"p { color: red;\n  font-size: 10;\n}", "p{color=red|fontSize=10}"},
        {"p { color: red; color: blue; }", "p{color=red|color=blue}"},
        {"a,b,c,d,e,f,g,h,i,j,k,l,m,n,o,p { color: red; }",
         "a{color=red} b{color=red} c{color=red} d{color=red} e{color=red} f{color=red} g{color=red} h{color=red} "
         "i{color=red} j{color=red} k{color=red} l{color=red} m{color=red} n{color=red} o{color=red} p{color=red}"},
        {"a,b,c,d,e,f,g,h,i,j,k,l,m,n,o,p,q { color: red; }", "FAIL"},
        {"p", "FAIL"},
        {"p { color: red; } ", "p{color=red}"},
        {"p ; { }", "FAIL"},
    };
    for (const Row& r : rows)
        EXPECT_EQ(readAll(r.css), r.styles) << r.css;
}

TEST(CssReader, FontFamiliesAndColours) {
    struct Family {
        const char* list;
        const char* font;
    };
    // Generic names match whole and in any case, so "SERIF" maps but "serif " with its space stays
    // as it is. An empty quoted name is skipped, and stray text after a closing quote ends the
    // list, which loses Arial in the sixth row.
    const Family families[] = {
        {"Arial, \"Times New Roman\", sans-serif", "Arial,Times New Roman,_sans"},
        {"Mono", "_typewriter"},
        {"monospace", "monospace"},
        {"serif ", "serif "},
        {"SERIF", "_serif"},
        {"\"\", Verdana", "Verdana"},
        {"\"Lucida Sans\" x, Arial", "Lucida Sans"},
        {"", ""},
    };
    for (const Family& f : families)
        EXPECT_EQ(cssBytes(cssFontFamily(cssUnits(f.list))), f.font) << f.list;
    struct Colour {
        const char* text;
        uint32_t value;
    };
    // Digits are read as one plain hex number, so "#fff" is 0xFFF and not white. Trailing spaces
    // are accepted, but rejected text gives 0, the same value as black.
    const Colour colours[] = {{"#FF0000", 0xFF0000}, {"#fff", 0xFFF},     {"#12345678", 0}, {"red", 0},
                              {"#00ff00  ", 0xFF00}, {"#12 x", 0},        {"", 0},          {"#", 0}};
    for (const Colour& c : colours)
        EXPECT_EQ(cssColor(cssUnits(c.text)), c.value) << c.text;
}

}  // namespace
}  // namespace tuvo
