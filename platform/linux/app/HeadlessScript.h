// The scripted input of the headless shell: actions from the command line
// (--tap 10,20 --advance 100 ...) or from a script file, one action a line
// in the same words without the dashes ("tap 10,20"; "#" starts a comment).
// Two actions name objects by instance path (StageProbe.h) rather than by
// window pixels: "tap-object homeBtns.TrubleBtn" taps the centre of that
// visible object, "query content.tf1" reports what scripts see of it.
// "activate" and "deactivate" take no argument: the application comes to
// the front or leaves it, as the window's focus and minimising do. File
// dialogs take their answers in advance, one per dialog: "choose-file
// PATH" (an open dialog), "choose-save PATH"
// (a save or download dialog), "choose-cancel". The StageText that edits
// takes typing: "stage-text TEXT" (typed text; one word in a script file,
// any text on the command line), "stage-text-compose TEXT" (an IME's
// composition so far) and "stage-text-key enter|backspace".
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tuvo {

class PlayerDriver;

// Key flags of a key action.
constexpr int64_t kKeyFlagSpecial = 1;
constexpr int64_t kKeyFlagShift = 2;
constexpr int64_t kKeyFlagControl = 4;
constexpr int64_t kKeyFlagAlternate = 8;
constexpr int64_t kKeyFlagCommand = 16;

struct HeadlessAction {
    enum Kind { Tap, Press, Move, Release, Touch, Key, Advance, Frames, Resize, Gesture, Activate, Deactivate,
                Close, TapObject, Query, ChooseFile, ChooseSave, ChooseCancel, StageTextType, StageTextCompose,
                StageTextKey, FocusIn, FocusOut, Wheel };
    Kind kind;
    double x = 0;
    double y = 0;
    int64_t a = 0;  // touch id, key value, milliseconds, frame count, width, gesture kind, wheel lines (dy)
    int64_t b = 0;  // mouse button, touch phase, key flags (kKeyFlag...), height, gesture phase bits, wheel dx
    // A gesture's values: the scales of a zoom, the angle of a rotation,
    // the offsets of a pan, swipe or press-and-tap.
    double u = 0;
    double v = 0;
    // The instance path of a tap-object or query action, the file of a
    // choose action, the text of a stage-text action.
    std::string path;
};

// Parses one action ("tap", "10,20"); false with the reason.
bool parseHeadlessAction(const std::string& word, const std::string& argument, HeadlessAction& out,
                         std::string& error);
// Parses a script file's text; false with the line and reason.
bool parseHeadlessScript(const std::string& text, std::vector<HeadlessAction>& out, std::string& error);
// Whether a word names an action, and whether that action takes an
// argument.
bool isHeadlessActionWord(const std::string& word);
bool headlessActionTakesArgument(const std::string& word);
// Runs one action on the driver. A query's line goes to `out`; false, with
// the reason in `out`, when an action cannot be done (a tap at an object
// the stage does not show).
bool runHeadlessAction(PlayerDriver& driver, const HeadlessAction& action, std::string* out = nullptr);

}  // namespace tuvo
