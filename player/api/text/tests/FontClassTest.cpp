// The Font class in a movie played by the headless player: the movie's
// embedded fonts (two DefineFont3 fonts, one bound to a Font subclass, and
// a whole font file as DefineFont4) listed and sorted by name, glyph
// queries, registration and its errors, and the device fonts, which must be
// the families fontconfig lists.
#include <gtest/gtest.h>

#include "player/core/CoreGlobals.h"
#include "player/core/CorePlayer.h"

#include <cstdio>
#include <set>
#include <string>
#include <vector>

#include "platform/linux/app/tests/HeadlessMovieLaunch.h"
#include "platform/linux/player/PlayerDriver.h"
#include "player/core/tests/MovieFileSupport.h"
#include "player/text/tests/ShellCommand.h"

namespace tuvo {
namespace {

using testing::commandOutput;
using testing::fontFileOf;

// The first family name of every installed scalable font, as fontconfig's
// own listing prints them (names beginning with "." left out).
std::set<std::string> installedFamilies() {
    std::set<std::string> names;
    std::string out = commandOutput("fc-list :scalable=true family");
    size_t at = 0;
    while (at < out.size()) {
        size_t end = out.find('\n', at);
        if (end == std::string::npos)
            end = out.size();
        std::string line = out.substr(at, end - at);
        line = line.substr(0, line.find(','));
        // fc-list escapes some characters with a backslash.
        std::string name;
        for (size_t i = 0; i < line.size(); ++i) {
            if (line[i] == '\\' && i + 1 < line.size())
                ++i;
            name += line[i];
        }
        if (!name.empty() && name[0] != '.')
            names.insert(name);
        at = end + 1;
    }
    return names;
}

const char kFontProgram[] =
    "package {\n"
    "  import zarvel.display.Sprite;\n"
    "  import zarvel.text.*;\n"
    "  public class BodyFont extends Font {}\n"
    "  public class WholeFont extends Font {}\n"
    "  public class Main extends Sprite {\n"
    "    public function Main() {\n"
    "      var f:Font;\n"
    "      for each (f in Font.enumerateFonts()) trace(f.fontName + '|' + f.fontStyle + '|' + f.fontType);\n"
    "      var body:BodyFont = new BodyFont();\n"
    "      trace(body.fontName + ' ' + body.fontStyle + ' ' + body.fontType + ' ' + body.hasGlyphs('Hello') + ' ' +\n"
    "            body.hasGlyphs('Hex') + ' ' + body.hasGlyphs(''));\n"
    "      var whole:WholeFont = new WholeFont();\n"
    "      trace(whole.fontName + ' ' + whole.fontType + ' ' + whole.hasGlyphs('Zz\\u00e9') + ' ' +\n"
    "            whole.hasGlyphs('\\u4e00'));\n"
    "      var listed:Font = Font.enumerateFonts()[0];\n"
    "      trace(listed.fontName + ' ' + listed.hasGlyphs('x') + ' ' + listed.hasGlyphs('y'));\n"
    "      var plain:Font = new Font();\n"
    "      trace(plain.fontName + ' ' + plain.fontStyle + ' ' + plain.fontType + ' ' + plain.hasGlyphs(''));\n"
    "      try { plain.hasGlyphs(null); } catch (e:TypeError) { trace(e.errorID); }\n"
    "      try { Font.registerFont(null); } catch (e:TypeError) { trace(e.errorID); }\n"
    "      try { Font.registerFont(Sprite); } catch (e:ArgumentError) { trace(e.errorID); }\n"
    "      try { Font.registerFontFromByteArray(null); } catch (e:Error) { trace(e.errorID); }\n"
    "      Font.registerFont(BodyFont);\n"
    "      Font.registerFont(BodyFont);\n"
    "      trace(Font.enumerateFonts().length);\n"
    "      var device:int = 0;\n"
    "      for each (f in Font.enumerateFonts(true)) {\n"
    "        if (f.fontType == FontType.DEVICE) { device++; trace('device:' + f.fontName + '|' + f.fontStyle); }\n"
    "      }\n"
    "    }\n"
    "  }\n"
    "}\n";

TEST(FontClass, EmbeddedRegisteredAndDeviceFonts) {
    std::string sans = fontFileOf("Liberation Sans");
    std::string bold = fontFileOf("Liberation Sans:bold");
    std::string serif = fontFileOf("Liberation Serif");
    ASSERT_FALSE(sans.empty() || bold.empty() || serif.empty());
    testing::MovieFile file(
        kFontProgram, "movie width=100 height=100 rate=12 version=13 background=#ffffff class=Main\n"
                  "font Body file=\"" + sans + "\" name=\"Body\" chars=\"Helo\" class=BodyFont base=zarvel.text.Font\n"
                  "font Alpha file=\"" + bold + "\" name=\"alpha\" bold chars=\"x\"\n"
                  "font Whole file=\"" + serif + "\" whole name=\"Zeta\" class=WholeFont base=zarvel.text.Font\n"
                  "frame\n");
    auto launched = testing::launchHeadlessMovie(file);
    ASSERT_TRUE(launched);
    PlayerDriver& driver = *launched;
    driver.frames(1);
    std::vector<std::string> trace = driver.takeTrace();
    std::vector<std::string> expected = {
        // Sorted by name without regard to case.
        "alpha|bold|embedded",
        "Body|regular|embedded",
        "Zeta|regular|embeddedCFF",
        "Body regular embedded true false true",
        // The whole Liberation Serif file has Latin letters, no CJK.
        "Zeta embeddedCFF true false",
        // A listed font finds its definition again through its table key.
        "alpha true false",
        "null null null false",
        "2007",
        "2007",
        "1508",
        "2014",
        // Registering one class twice leaves one entry.
        "4",
    };
    ASSERT_GE(trace.size(), expected.size());
    EXPECT_EQ(std::vector<std::string>(trace.begin(), trace.begin() + long(expected.size())), expected);
    std::set<std::string> device;
    for (size_t i = expected.size(); i < trace.size(); ++i) {
        const std::string& line = trace[i];
        ASSERT_EQ(line.rfind("device:", 0), 0u) << line;
        size_t bar = line.rfind('|');
        EXPECT_EQ(line.substr(bar + 1), "regular");
        EXPECT_TRUE(device.insert(line.substr(7, bar - 7)).second) << "listed twice: " << line;
    }
    EXPECT_EQ(device, installedFamilies());
    EXPECT_FALSE(device.empty());
}

// DisableDeviceFontEnumeration leaves the device's fonts out of the list
// for ordinary content only (the configuration queries' own test holds that
// table): the application's movie still lists them all.
TEST(FontClass, TheApplicationListsDeviceFontsWhateverTheConfiguration) {
    testing::MovieFile file(
        "package {\n"
        "  import zarvel.display.Sprite;\n"
        "  import zarvel.text.*;\n"
        "  import zarvel.system.Security;\n"
        "  public class Main extends Sprite {\n"
        "    public function Main() { trace(Security.sandboxType + ' ' + Font.enumerateFonts(true).length); }\n"
        "  }\n"
        "}\n",
        "movie width=100 height=100 rate=12 version=13 background=#ffffff class=Main\nframe\n");
    for (bool disabled : {false, true}) {
        auto launched = testing::launchHeadlessMovie(file);
        ASSERT_TRUE(launched);
        PlayerDriver& driver = *launched;
        driver.player()->globals()->settings().disableDeviceFontEnumeration = disabled;
        driver.frames(1);
        std::vector<std::string> trace = driver.takeTrace();
        ASSERT_EQ(trace.size(), 1u);
        EXPECT_EQ(trace[0], "application " + std::to_string(installedFamilies().size())) << disabled;
        driver.player()->globals()->settings().disableDeviceFontEnumeration = false;
    }
}

}  // namespace
}  // namespace tuvo
