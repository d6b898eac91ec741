// The player class numbering: the numbers the player's subsystems name are
// pinned here, and the block built from PlayerClasses.txt has every class
// at its number.
#include <gtest/gtest.h>

#include <cstring>
#include <cstdio>
#include <fstream>
#include <set>
#include <string>

#include "PlayerClassNumbers.h"
#include "tools/abc/AbcFile.h"
#include "tools/tests/TestData.h"

namespace tuvo {
namespace {

// Numbers fixed by the player's subsystems (never to change).
const struct {
    // The index into kPlayerClassNames; the name beside it is the full one, package included.
    uint32_t number;
    const char* name;
} kPinned[] = {
    {0, "zarvel.errors.StackOverflowError"}, {1, "zarvel.errors.ScriptTimeoutError"},
    {2, "zarvel.errors.InvalidSWFError"},    {11, "zarvel.desktop.Clipboard"},
    {23, "zarvel.events.Event"},             {25, "zarvel.system.WorkerDomain"},
    {30, "zarvel.system.ApplicationDomain"}, {34, "zarvel.geom.ColorTransform"},
    {73, "zarvel.system.SecurityDomain"},    {75, "zarvel.geom.Matrix"},
    {79, "zarvel.ui.Mouse"},                 {84, "zarvel.geom.Point"},
    {92, "zarvel.geom.Rectangle"},           {98, "zarvel.system.Security"},
    {101, "zarvel.media.ID3Info"},           {103, "zarvel.media.SoundTransform"},
    {182, "zarvel.geom.Matrix3D"},           {184, "zarvel.geom.Vector3D"},
    {228, "zarvel.text.engine.TextLineMirrorRegion"},
    {313, "zarvel.display.BitmapData"},      {314, "zarvel.events.EventDispatcher"},
    {321, "zarvel.events.MouseEvent"},       {340, "zarvel.events.SyncEvent"},
    {344, "zarvel.events.TimerEvent"},       {368, "zarvel.events.ThrottleEvent"},
    {385, "zarvel.system.JPEGLoaderContext"}, {387, "zarvel.xml.XMLDocument"},
    {415, "zarvel.display.DisplayObject"},   {419, "zarvel.system.Worker"},
    {426, "zarvel.display.LoaderInfo"},      {431, "zarvel.display.FrameLabel"},
    {454, "zarvel.desktop.NativeApplication"}, {484, "tuvo.media.Pipeline"},
    {486, "tuvo.utils.ZipArchive"},          {488, "zarvel.events.FullScreenEvent"},
    {492, "zarvel.events.ErrorEvent"},       {497, "zarvel.filesystem.File"},
    {498, "zarvel.display.InteractiveObject"}, {499, "zarvel.display.RAZ1Movie"},
    {500, "zarvel.display.Bitmap"},          {501, "zarvel.display.MorphShape"},
    {502, "zarvel.display.Shape"},           {503, "zarvel.text.StaticText"},
    {504, "zarvel.media.Video"},             {519, "zarvel.events.IOErrorEvent"},
    {521, "zarvel.events.SecurityErrorEvent"}, {528, "zarvel.display.SimpleButton"},
    {529, "zarvel.text.TextField"},          {533, "zarvel.display.Sprite"},
    {534, "zarvel.display.Loader"},          {536, "zarvel.display.Stage"},
    {537, "zarvel.text.engine.TextLine"},    {539, "zarvel.display.MovieClip"},
    {542, "zarvel.text.StageTextImpl"},
};

// The count is asserted first because the pinned numbers, 542 at most, index the name table
// directly.
TEST(PlayerClassTable, PinnedNumbersKeepTheirClasses) {
    ASSERT_EQ(kPlayerClassCount, 640u);
    for (const auto& p : kPinned)
        EXPECT_STREQ(kPlayerClassNames[p.number], p.name) << "class number " << p.number;
    // The named constants are separate from the name table, so they are held to the same pins:
    // 533, 539 and 536.
    EXPECT_EQ(kPlayerSprite, 533u);
    EXPECT_EQ(kPlayerMovieClip, 539u);
    EXPECT_EQ(kPlayerStage, 536u);
}

// The data file itself: ascending numbers below the class count, unique short names.
TEST(PlayerClassTable, DataFileIsWellFormed) {
    std::ifstream in(tuvo::test::testDataPath("TUVO_PLAYER_CLASS_TABLE"));
    // Without this stop, a file that can't be opened would give no lines and the test would pass.
    ASSERT_TRUE(in);
    std::string line;
    // Starts below zero so that class 0 passes the strict comparison.
    int previous = -1;
    std::set<std::string> shortNames;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#')
            continue;
        // stoi takes the leading digits and stops at the space. A line that doesn't start with a
        // number makes it throw, which ends the test.
        int number = std::stoi(line);
        // The strict comparison refuses a repeated number as well as a falling one; gaps are
        // allowed.
        EXPECT_GT(number, previous) << line;
        EXPECT_LT(number, int(kPlayerClassCount)) << line;
        previous = number;
        // Takes the second field: "23 zarvel.events.Event" gives "zarvel.events.Event", then the
        // short name "Event". If no space follows the name, find gives npos and the rest of the
        // line is kept.
        std::string name = line.substr(line.find(' ') + 1);
        name = name.substr(0, name.find(' '));
        std::string shortName = name.substr(name.rfind('.') + 1);
        // The block test below compares short names only, so with two alike it couldn't notice
        // those classes trading places.
        EXPECT_TRUE(shortNames.insert(shortName).second) << "short name used twice: " << shortName;
    }
}

// The block's class n is the class the table names at n (the free numbers
// and the builtin-answered ones hold the empty reserved classes).
TEST(PlayerClassTable, BlockHasEveryClassAtItsNumber) {
    std::string bytes;
    ASSERT_TRUE(abc::readWholeFile(tuvo::test::testDataPath("TUVO_PLAYER_ABC_FILE"), bytes));
    abc::AbcFile file = abc::readAbc(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
    // An assertion, since the loop below indexes instances by every number up to the count.
    ASSERT_EQ(file.instances.size(), size_t(kPlayerClassCount));
    std::set<uint32_t> builtin;
    // The first element of an entry is the player class number, the only part needed here.
    for (const auto& alias : kPlayerClassesOfBuiltinBlock)
        builtin.insert(alias[0]);
    for (uint32_t n = 0; n < kPlayerClassCount; ++n) {
        // Names are reached by two indexes: the instance names a multiname, and that one's name
        // field is an index into strings.
        const abc::Multiname& m = file.multinames[file.instances[n].name];
        std::string name = file.strings[m.name];
        std::string expected = kPlayerClassNames[n];
        if (builtin.count(n)) {
            char slot[32];
            // Padded to three digits, so number 7 would be expected as "Slot007".
            std::snprintf(slot, sizeof slot, "Slot%03u", n);
            expected = slot;
        }
        // A slot name has no dot: rfind gives npos, adding 1 wraps it to 0, and the whole name is
        // compared.
        EXPECT_EQ(name, expected.substr(expected.rfind('.') + 1)) << "class number " << n;
    }
}

}  // namespace
}  // namespace tuvo
