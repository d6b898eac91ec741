// The script bridge's packages and the select popup of a player without an
// HTML engine: a package qualifies names through its parents and looks
// definitions up in its application domain, answering null for what is not
// there; the popup builds its page, escapes labels once and, with its owner
// not on a stage, shows nothing.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/linux/player/PlayerDriver.h"
#include "player/core/tests/MovieFileSupport.h"

namespace tuvo {
namespace {

using Lines = std::vector<std::string>;

// Compiles body as the constructor of the main class, launches the movie and returns what it
// traced. The package and popup calls under test finish inside that constructor, so no permissions
// or long waits are needed.
Lines run(const std::string& body) {
    std::string source = "package {\n"
                         "  import zarvel.display.*;\n  import zarvel.html.*;\n  import zarvel.html.script.*;\n"
                         "  import zarvel.system.ApplicationDomain;\n  import zarvel.utils.zarvel_proxy;\n"
                         "  public class Main extends MovieClip {\n"
                         "    public function Main() {\n" + body + "\n    }\n"
                         "  }\n"
                         "}\n";
    testing::MovieFile file(source, "movie width=40 height=40 rate=10 version=40 class=Main\nframe count=2\n");
    EXPECT_TRUE(file.compiled->record) << file.compiled->errors;
    DriverOptions options;
    options.target = file.moviePath;
    PlayerDriver driver(options);
    EXPECT_TRUE(driver.launch()) << driver.error();
    EXPECT_TRUE(driver.runUntilMovieReady());
    // One frame beyond readiness is enough, since the bodies trace directly and not from later
    // events.
    driver.frames(1);
    return driver.takeTrace();
}

TEST(HtmlScriptPackage, NamesAreQualifiedThroughTheParentsAndLookedUp) {
    // The root's null name adds nothing, not even a dot: 'display' under 'zarvel' under the root
    // gives zarvel.display, and 'Main' in the root stays Main. A lookup uses that full name, so
    // root.doLookup('Sprite') is null although the import makes Sprite visible to the code itself.
    // The in operator and hasProperty answer true for names that do not exist, so only the null
    // from doLookup tells that a definition is missing. A null name together with a parent throws,
    // so 'made' is not traced.
    EXPECT_EQ(run("      var d:ApplicationDomain = ApplicationDomain.currentDomain;\n"
                  "      var root:Package = new Package(null, null, d);\n"
                  "      var a:Package = new Package(root, 'zarvel', d);\n"
                  "      var b:Package = new Package(a, 'display', d);\n"
                  "      trace(root.getFullyQualifiedPackageName(), a.getFullyQualifiedPackageName(),\n"
                  "            b.getFullyQualifiedPackageName(), b.getFullyQualifiedName('Sprite'),\n"
                  "            root.getFullyQualifiedName('Main'));\n"
                  "      trace(b.doLookup('Sprite') == Sprite, root.doLookup('Main') == Main,\n"
                  "            b.doLookup('NoSuchThing'), root.doLookup('Sprite'));\n"
                  "      trace('anything' in b, b.zarvel_proxy::hasProperty('x'));\n"
                  "      try { new Package(a, null, d); trace('made'); } catch (e:Error) { trace(e.message); }\n"),
              (Lines{"null zarvel zarvel.display zarvel.display.Sprite Main", "true true null null", "true true",
                     "Only the root package may have null name."}));
}

TEST(HtmlScriptPopup, LabelsAreEscapedOnceAndAPopupOffTheStageShowsNothing) {
    // The loader is never added to the display list, which is what keeps show() from opening
    // anything. XML.ignoreComments is set to true first and reads false afterwards: constructing
    // the popup changes this setting for the whole XML class. Escaping treats each ampersand
    // alike, so an &amp; already in the text becomes &amp;amp;. The options, the group label and
    // the separator are numbered in one run from 0 to 4. The first callback has not run when
    // closed is traced, and beginPopulate after close() does not make the popup active again.
    EXPECT_EQ(run("      XML.ignoreComments = true;\n"
                  "      var closed:int = 0;\n"
                  "      var popup:HTMLPopupWindow = new HTMLPopupWindow(new HTMLLoader(),\n"
                  "          function():void { ++closed; }, function():void {}, 13);\n"
                  "      trace(XML.ignoreComments, HTMLPopupWindow.MIN_POPUP_HEIGHT, HTMLPopupWindow.MIN_POPUP_WIDTH,\n"
                  "            HTMLPopupWindow.MAX_POPUP_HEIGHT, HTMLPopupWindow.POPUP_WIDTH_DELTA);\n"
                  "      trace(popup.escapeStringIfNeeded('a & b <c> \"d\" &amp;'));\n"
                  "      popup.addOption('One & <two>', 0, false, false, false);\n"
                  "      popup.addOption('Three', 1, true, false, true);\n"
                  "      popup.addGroupLabel('Group', 2, true);\n"
                  "      popup.addSeparator(3);\n"
                  "      popup.addOption('Four', 4, false, true, false);\n"
                  "      popup.show(10, 10, 80); popup.updateSelectedItem(1);\n"
                  "      trace(popup.isActive(), closed);\n"
                  "      popup.close(); popup.beginPopulate(9);\n"
                  "      trace(popup.isActive());\n"),
              (Lines{"false 20 50 400 16", "a &amp; b &lt;c&gt; &quot;d&quot; &amp;amp;", "false 0", "false"}));
}

}  // namespace
}  // namespace tuvo
