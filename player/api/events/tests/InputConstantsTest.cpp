// The keyboard, pointer and touch constant classes read from script,
// against the values of their published table: every key name, every
// function-key character, the names by character, every key code (the
// remote-control keys by their rule), the small constant classes, and the
// three static-only classes that refuse construction.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "player/api/display/tests/DisplayTestHost.h"

namespace tuvo {
namespace {

using Lines = std::vector<std::string>;

// Checks constant classes by building script source that traces each constant and comparing the
// traced lines, in order, with a list built beside it. For the keyboard, one loop appends both the
// trace call and the line it should print, so the two must grow together or later lines shift
// against each other. Reading known names cannot reveal a surplus constant, so describeType also
// counts what the class holds. The smaller classes use a fixed script and fixed lines, covering
// constants, refused construction and the defaults of one data class.
class InputConstants : public testing::DisplayTestHost {};

// The function keys' names in the class's order; the character of the nth
// is U+F700 + n, and the last (PlayPause) has no character constant.
const char* const kKeyNames[][2] = {
    {"UPARROW", "Up"},       {"DOWNARROW", "Down"},    {"LEFTARROW", "Left"},       {"RIGHTARROW", "Right"},
    {"F1", "F1"},            {"F2", "F2"},             {"F3", "F3"},                {"F4", "F4"},
    {"F5", "F5"},            {"F6", "F6"},             {"F7", "F7"},                {"F8", "F8"},
    {"F9", "F9"},            {"F10", "F10"},           {"F11", "F11"},              {"F12", "F12"},
    {"F13", "F13"},          {"F14", "F14"},           {"F15", "F15"},              {"F16", "F16"},
    {"F17", "F17"},          {"F18", "F18"},           {"F19", "F19"},              {"F20", "F20"},
    {"F21", "F21"},          {"F22", "F22"},           {"F23", "F23"},              {"F24", "F24"},
    {"F25", "F25"},          {"F26", "F26"},           {"F27", "F27"},              {"F28", "F28"},
    {"F29", "F29"},          {"F30", "F30"},           {"F31", "F31"},              {"F32", "F32"},
    {"F33", "F33"},          {"F34", "F34"},           {"F35", "F35"},              {"INSERT", "Insert"},
    {"DELETE", "Delete"},    {"HOME", "Home"},         {"BEGIN", "Begin"},          {"END", "End"},
    {"PAGEUP", "PgUp"},      {"PAGEDOWN", "PgDn"},     {"PRINTSCREEN", "PrntScrn"}, {"SCROLLLOCK", "ScrlLck"},
    {"PAUSE", "Pause"},      {"SYSREQ", "SysReq"},     {"BREAK", "Break"},          {"RESET", "Reset"},
    {"STOP", "Stop"},        {"MENU", "Menu"},         {"USER", "User"},            {"SYSTEM", "Sys"},
    {"PRINT", "Print"},      {"CLEARLINE", "ClrLn"},   {"CLEARDISPLAY", "ClrDsp"},  {"INSERTLINE", "InsLn"},
    {"DELETELINE", "DelLn"}, {"INSERTCHAR", "InsChr"}, {"DELETECHAR", "DelChr"},    {"PREV", "Prev"},
    {"NEXT", "Next"},        {"SELECT", "Select"},     {"EXECUTE", "Exec"},         {"UNDO", "Undo"},
    {"REDO", "Redo"},        {"FIND", "Find"},         {"HELP", "Help"},            {"MODESWITCH", "ModeSw"},
    {"PLAYPAUSE", "PlayPause"},
};
// Derived from the array, so a new row is counted without further edits: 18 rows of four plus
// PLAYPAUSE make 73. The cast keeps the comparison with the signed loop index signed.
constexpr int kKeyNameCount = int(sizeof kKeyNames / sizeof kKeyNames[0]);

// Every key code constant and its value.
std::vector<std::pair<std::string, uint32_t>> keyCodes() {
    // Ends with 134 entries: 20 digits, 26 letters, 15 function keys, 40 named keys and 33 remote
    // keys. The size doubles as the expected count of uint constants, so a name listed twice would
    // break that count even with the right value.
    std::vector<std::pair<std::string, uint32_t>> codes;
    for (int i = 0; i <= 9; ++i) {
        // Digits run up from 48 on the main row and from 96 on the keypad, so NUMBER_7 is 55 and
        // NUMPAD_7 is 103.
        codes.emplace_back("NUMBER_" + std::to_string(i), 48 + i);
        codes.emplace_back("NUMPAD_" + std::to_string(i), 96 + i);
    }
    // A letter's code is its uppercase ASCII value, from A at 65 to Z at 90, and the constant's
    // name is that one letter.
    for (char c = 'A'; c <= 'Z'; ++c)
        codes.emplace_back(std::string(1, c), uint32_t(c));
    // F1 is 112 and F15 is 126. The loop stops there because the class has no F16 to F23; F24 is
    // listed by hand below, at the 135 that the same sum would give.
    for (int i = 1; i <= 15; ++i)
        codes.emplace_back("F" + std::to_string(i), 111 + i);
    // These codes follow no single run, so they are written out. Their order is free, since the
    // script looks each one up by name.
    const std::pair<const char*, uint32_t> named[] = {
        {"F24", 135},         {"BACKSPACE", 8},        {"TAB", 9},           {"ENTER", 13},
        {"FUNCTION", 14},     {"COMMAND", 15},         {"SHIFT", 16},        {"CONTROL", 17},
        {"ALTERNATE", 18},    {"CAPS_LOCK", 20},       {"NUMPAD", 21},       {"ESCAPE", 27},
        {"SPACE", 32},        {"PAGE_UP", 33},         {"PAGE_DOWN", 34},    {"END", 35},
        {"HOME", 36},         {"LEFT", 37},            {"UP", 38},           {"RIGHT", 39},
        {"DOWN", 40},         {"INSERT", 45},          {"DELETE", 46},       {"NUMPAD_MULTIPLY", 106},
        {"NUMPAD_ADD", 107},  {"NUMPAD_ENTER", 108},   {"NUMPAD_SUBTRACT", 109}, {"NUMPAD_DECIMAL", 110},
        {"NUMPAD_DIVIDE", 111}, {"SEMICOLON", 186},    {"EQUAL", 187},       {"COMMA", 188},
        {"MINUS", 189},       {"PERIOD", 190},         {"SLASH", 191},       {"BACKQUOTE", 192},
        {"LEFTBRACKET", 219}, {"BACKSLASH", 220},      {"RIGHTBRACKET", 221}, {"QUOTE", 222},
    };
    for (const auto& n : named)
        codes.emplace_back(n.first, n.second);
    // The order of this list is data: a name's position is its offset from 0x1000000. A name
    // inserted in the middle would change the expected code of the names after it.
    const char* const remote[] = {"RED",          "GREEN",        "YELLOW",        "BLUE",     "CHANNEL_UP",
                                  "CHANNEL_DOWN", "RECORD",       "PLAY",          "PAUSE",    "STOP",
                                  "FAST_FORWARD", "REWIND",       "SKIP_FORWARD",  "SKIP_BACKWARD",
                                  "NEXT",         "PREVIOUS",     "LIVE",          "LAST",     "MENU",
                                  "INFO",         "GUIDE",        "EXIT",          "BACK",     "AUDIO",
                                  "SUBTITLE",     "DVR",          "VOD",           "INPUT",    "SETUP",
                                  "HELP",         "MASTER_SHELL", "SEARCH",        "PLAY_PAUSE"};
    // RED, at index 0, gets 16777216, and SEARCH, at index 31, gets 16777247.
    for (uint32_t i = 0; i < sizeof remote / sizeof remote[0]; ++i)
        codes.emplace_back(remote[i], 0x1000000u + i);
    return codes;
}

// Joins three parts into one script: a line per key name, a line per key code, then two lines on
// what the class holds as a whole. The expected lines have to be pushed in that same order.
TEST_F(InputConstants, KeyboardNamesCharactersAndCodes) {
    std::string script;
    Lines expected;
    // For UPARROW, at index 0, the line is "Up Up 1 63232"; for F1, at index 4, it is "F1 F1 1
    // 63236". The 1 is the string's length, which shows that the character is a single UTF-16
    // unit.
    for (int i = 0; i < kKeyNameCount; ++i) {
        std::string name = kKeyNames[i][0];
        // Reads the display name twice, from the named constant and from the array at the same
        // index, so the row order of the table is checked against the order of CharCodeStrings.
        script += "trace(Keyboard.KEYNAME_" + name + ", Keyboard.CharCodeStrings[" + std::to_string(i) + "]";
        std::string line = std::string(kKeyNames[i][1]) + " " + kKeyNames[i][1];
        // The row without a character is recognized by being last. A row added after PLAYPAUSE
        // would make the script ask for STRING_PLAYPAUSE, which the class lacks.
        if (i < kKeyNameCount - 1) {
            script += ", Keyboard.STRING_" + name + ".length, Keyboard.STRING_" + name + ".charCodeAt(0)";
            line += " 1 " + std::to_string(0xF700 + i);
        }
        script += ");\n";
        expected.push_back(line);
    }
    // The name is printed in front of the value, as in "TAB 9", so a mismatch shows which constant
    // is off.
    for (const auto& [name, code] : keyCodes()) {
        script += "trace('" + name + "', Keyboard." + name + ");\n";
        expected.push_back(name + " " + std::to_string(code));
    }
    // The class holds exactly these: the counts of each kind of constant,
    // no key codes F16 to F23 and no character for PlayPause.
    script +=
        "var kinds:Object = {};\n"
        "for each (var c:XML in describeType(Keyboard).constant) {\n"
        "    var n:String = String(c.@name);\n"
        "    var k:String = n.indexOf('KEYNAME_') == 0 ? 'name' : n.indexOf('STRING_') == 0 ? 'char' : String(c.@type);\n"
        "    kinds[k] = (kinds[k] || 0) + 1;\n"
        "}\n"
        "trace(kinds['name'], kinds['char'], kinds['uint'], kinds['Array'], Keyboard.CharCodeStrings.length);\n"
        "trace(Keyboard['F16'], Keyboard['F23'], Keyboard['STRING_PLAYPAUSE']);\n";
    // The script sorts constants by name prefix first and by declared type after that, so the uint
    // count leaves out KEYNAME_ and STRING_ constants. The figures are 73 names, 72 characters,
    // the size of keyCodes(), one Array, and that array's length of 73.
    expected.push_back("73 72 " + std::to_string(keyCodes().size()) + " 1 73");
    // F16 and F23 are the two ends of the gap in the function keys. Looking them up by string
    // yields undefined for a missing constant, which can then be traced.
    expected.push_back("undefined undefined undefined");
    EXPECT_EQ(run("import orvane.describeType;\n" + script), expected);
}

// Besides the plain constants, this covers both sides of construction: Keyboard, Mouse and
// Multitouch throw an ArgumentError, while KeyLocation and TouchscreenType can be made with new.
TEST_F(InputConstants, SmallConstantClassesAndConstruction) {
    // The loop traces one line per class, either the error's ID or "made", so a class that allowed
    // construction would show "made" in place of a 2012. MouseCursorData is traced before and
    // after its fields are set, giving its defaults of null, (0, 0) and 0 first.
    EXPECT_EQ(run("import zarvel.system.*;\nimport zarvel.utils.*;\n"
                  "trace(KeyLocation.STANDARD, KeyLocation.LEFT, KeyLocation.RIGHT, KeyLocation.NUM_PAD,\n"
                  "      KeyLocation.D_PAD);\n"
                  "trace(KeyboardType.ALPHANUMERIC, KeyboardType.KEYPAD, KeyboardType.NONE);\n"
                  "trace(MouseCursor.AUTO, MouseCursor.ARROW, MouseCursor.BUTTON, MouseCursor.HAND,\n"
                  "      MouseCursor.IBEAM);\n"
                  "trace(MultitouchInputMode.NONE, MultitouchInputMode.GESTURE, MultitouchInputMode.TOUCH_POINT);\n"
                  "trace(TouchscreenType.FINGER, TouchscreenType.STYLUS, TouchscreenType.NONE);\n"
                  "trace(Endian.BIG_ENDIAN, Endian.LITTLE_ENDIAN, IMEConversionMode.ALPHANUMERIC_FULL,\n"
                  "      IMEConversionMode.UNKNOWN);\n"
                  "for each (var c:Class in [Keyboard, Mouse, Multitouch])\n"
                  "    try { new c(); trace('made'); } catch (e:ArgumentError) { trace(e.errorID); }\n"
                  "var d:MouseCursorData = new MouseCursorData();\n"
                  "trace(d.data, d.hotSpot, d.frameRate);\n"
                  "d.data = Vector.<BitmapData>([new BitmapData(2, 2)]); d.hotSpot = new Point(1, 1); d.frameRate = 12;\n"
                  "trace(d.data.length, d.hotSpot, d.frameRate);\n"
                  "trace(new KeyLocation() is KeyLocation, new TouchscreenType() is TouchscreenType);\n"),
              (Lines{"0 1 2 3 4", "alphanumeric keypad none", "auto arrow button hand ibeam",
                     "none gesture touchPoint", "finger stylus none", "bigEndian littleEndian ALPHANUMERIC_FULL UNKNOWN",
                     "2012", "2012", "2012", "null (x=0, y=0) 0", "1 (x=1, y=1) 12", "true true"}));
}

}  // namespace
}  // namespace tuvo
