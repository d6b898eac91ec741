// The package-level natives of the player library, run from compiled
// programs in a launched headless host: trace, getTimer on the virtual
// clock, the multibyte escapes, definitions by name (Vector names nested
// and too deep), random bytes, the authoring commands and the redraw-region
// switch.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/linux/port/PlatformRandom.h"
#include "player/core/CorePlayer.h"
#include "player/core/PlayerEntry.h"
#include "player/core/PlayerTopScope.h"
#include "player/core/PlayerVMCore.h"
#include "player/base/ZarvelString.h"
#include "vm/core/CatchFrame.h"
#include "vm/exec/ClassClosure.h"
#include "player/core/tests/HostTestSupport.h"
#include "player/display/DisplayList.h"
#include "player/display/DisplayNode.h"

namespace tuvo {
namespace {

using PackageNatives = testing::LaunchedHost;

using Lines = std::vector<std::string>;

TEST_F(PackageNatives, TraceJoinsItsValuesWithSpaces) {
    EXPECT_EQ(run("trace(1, 'a', null); trace();"), (Lines{"1 a null", ""}));
}

TEST_F(PackageNatives, GetTimerCountsFromTheTopLevelOnTheVirtualClock) {
    clock.advance(1234);
    EXPECT_EQ(run("import zarvel.utils.getTimer; trace(getTimer());"), Lines{"1234"});
}

TEST_F(PackageNatives, MultiByteEscapes) {
    EXPECT_EQ(run("import zarvel.utils.*;\n"
                  "trace(escapeMultiByte('a b-c'));\n"
                  "trace(escapeMultiByte(null));\n"
                  "trace(escapeMultiByte('\\u00e9'));\n"
                  "trace(unescapeMultiByte('%41%4'));\n"
                  "trace(unescapeMultiByte('%zz1'));\n"
                  // a byte that is no UTF-8 reads as the VM reads such text
                  "trace(unescapeMultiByte('%C3%A9t%E9'));\n"
                  "trace(unescapeMultiByte('x%41%00%42y'));\n"),
              (Lines{"a%20b%2Dc", "null", "%C3%A9", "A", "z1", "\xc3\xa9t\xc3\xa9", "xAy"}));
}

TEST_F(PackageNatives, DefinitionsByName) {
    EXPECT_EQ(run("import zarvel.utils.*;\n"
                  "trace(getDefinitionByName('zarvel.utils.ByteArray') == ByteArray);\n"
                  "trace(getDefinitionByName('zarvel.utils::ByteArray') == ByteArray);\n"
                  "trace(getDefinitionByName('Vector.<String>') == Vector.<String>);\n"
                  "trace(getDefinitionByName('__AS3__.vec.Vector.<String>') == Vector.<String>);\n"
                  "trace(getDefinitionByName('Vector.<Vector.<int>>') == Vector.<Vector.<int>>);\n"
                  "try { getDefinitionByName('no.such.Thing'); } catch (e:ReferenceError) { trace(e.errorID); }\n"),
              (Lines{"true", "true", "true", "true", "true", "1065"}));
}

// A class by name must name a class: a function's name gives ReferenceError
// 1014 naming it, a missing name the lookup's 1065.
TEST_F(PackageNatives, ClassesByNameAreClassesOrReferenceErrors) {
    struct Case {
        const char* name;
        int32_t errorId;  // 0: the lookup answers a class
    } cases[] = {{"zarvel.utils.ByteArray", 0}, {"zarvel.utils::ByteArray", 0}, {"Vector.<String>", 0},
                 {"zarvel.utils.getTimer", 1014}, {"no.such.Thing", 1065}};
    for (const Case& c : cases) {
        ClassClosure* found = nullptr;
        int32_t errorId = 0;
        std::string message;
        enterPlayer(host->player(), [&] {
            auto* core = static_cast<PlayerVMCore*>(host->player()->vmCore());
            PlayerTopScope* scope = core->toplevelForContext(host->movieSecurityContext(), nullptr);
            CatchFrame frame(core);
            try {
                found = scope->getClassByNameInDomain(scope->libraryDomainEnv(), core->internStringLatin1(c.name));
            } catch (ScriptThrow& thrown) {
                frame.beginCatch(thrown);
                ScriptValue error = frame.exception()->value();
                errorId = int32_t(numberOf(scope->getPublicProperty(error, core->internStringLatin1("errorID"))));
                message = ZarvelString::fromRazString(core->valueToString(error)).c_str();
            }
        });
        EXPECT_EQ(errorId, c.errorId) << c.name;
        EXPECT_EQ(found != nullptr, c.errorId == 0) << c.name;
        // A player without debug mode reports the id alone.
        if (c.errorId == 1014) {
            EXPECT_EQ(message, "ReferenceError: Error #1014");
        }
    }
}

// The class of a free class number has no compiled code: a program that
// reaches it by name constructs it from its byte code.
TEST_F(PackageNatives, AReservedClassConstructsFromItsByteCode) {
    EXPECT_EQ(run("import zarvel.utils.*;\n"
                  "var c:Class = Class(getDefinitionByName('tuvo.reserved.Slot249'));\n"
                  "var o:Object = new c();\n"
                  "trace(o is c, c, c == getDefinitionByName('tuvo.reserved.Slot248'));\n"),
              (Lines{"true [class Slot249] false"}));
}

TEST_F(PackageNatives, VectorNamesNestTooDeeplyGiveReferenceError) {
    std::string deep = "int";
    for (int i = 0; i < 40; ++i)
        deep = "Vector.<" + deep + ">";
    EXPECT_EQ(run("import zarvel.utils.*;\n"
                  "try { getDefinitionByName('" + deep + "'); trace('resolved'); }\n"
                  "catch (e:ReferenceError) { trace(e.errorID); }\n"),
              Lines{"1065"});
}

TEST_F(PackageNatives, RandomBytes) {
    SeededRandomSource seeded(7);
    setRandomSource(&seeded);
    Lines lines = run("import zarvel.crypto.generateRandomBytes;\n"
                      "trace(generateRandomBytes(0));\n"
                      "trace(generateRandomBytes(1024).length);\n"
                      "var a = generateRandomBytes(16); var nonzero = 0;\n"
                      "for (var i = 0; i < 16; i++) if (a[i] != 0) nonzero++;\n"
                      "trace(nonzero > 0);\n"
                      "try { generateRandomBytes(1025); } catch (e:Error) { trace(e.errorID); }\n");
    setRandomSource(nullptr);
    EXPECT_EQ(lines, (Lines{"null", "1024", "true", "2004"}));
}

TEST_F(PackageNatives, AuthoringCommandsAreRefused) {
    EXPECT_EQ(run("import korvani.utils.*;\n"
                  "import zarvel.errors.IllegalOperationError;\n"
                  "for each (var c:String in ['', 'anything']) {\n"
                  "    try { KvExecute(c); } catch (e:IllegalOperationError) { trace(e.errorID); }\n"
                  "}\n"
                  "try { KvEndCommand(true, 'done'); } catch (e:IllegalOperationError) { trace(e.errorID); }\n"),
              (Lines{"2013", "2013", "2013"}));
}

TEST_F(PackageNatives, RedrawRegionsSwitchAndColour) {
    CorePlayer* player = host->player();
    DisplayList* list = nullptr;
    enterPlayer(player, [&] {
        auto* stage = new (player->collector(), AllocWithPointers) DisplayNode();
        list = new (player->collector(), AllocWithPointers) DisplayList(player, stage);
        list->setStageSize(40, 30);
        player->setDisplayList(list);
    });
    run("import zarvel.profiler.showRedrawRegions; showRedrawRegions(true);");
    EXPECT_TRUE(player->displaySwitches().showRedrawRegions());
    EXPECT_EQ(player->displaySwitches().redrawRegionColor(), 0xffff0000u);  // the default red, opaque
    list->dirty.clear();
    run("import zarvel.profiler.showRedrawRegions; showRedrawRegions(true, 0x1200ff00);");
    EXPECT_EQ(player->displaySwitches().redrawRegionColor(), 0xff00ff00u);  // the alpha forced opaque
    EXPECT_EQ(list->dirty.count, 0);
    // Off: the whole stage is redrawn so that the outlines go.
    run("import zarvel.profiler.showRedrawRegions; showRedrawRegions(false);");
    EXPECT_FALSE(player->displaySwitches().showRedrawRegions());
    EXPECT_EQ(list->dirty.count, 1);
    EXPECT_EQ(list->dirty.bounds, list->dirty.area);
}

}  // namespace
}  // namespace tuvo
