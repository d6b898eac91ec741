/*
 * Turns short text commands into HeadlessAction records and plays them on a PlayerDriver as
 * pointer, key and touch input, time steps, dialog answers and queries. A script passes line by
 * line through parseHeadlessScript, which hands each word and its argument to parseHeadlessAction.
 * That fills a handful of general fields (a, b, x, y, u, v, path) whose meaning depends on the
 * kind. runHeadlessAction reads the same fields back and casts them to the driver's types, so the
 * two switches have to agree kind by kind. Ranges and names are checked while parsing, not while
 * running, so a record built by hand has to keep to them itself.
 */
#include "platform/linux/app/HeadlessScript.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <sstream>

#include "platform/linux/player/PlayerDriver.h"
#include "player/core/ZarvelKey.h"

namespace tuvo {

namespace {

struct ActionWord {
    const char* word;
    HeadlessAction::Kind kind;
};
// The one list of accepted words, matched exactly and with case. A new word also needs a case in
// parseHeadlessAction and in runHeadlessAction, and a mention in headlessActionTakesArgument if it
// stands alone.
const ActionWord kWords[] = {
    {"tap", HeadlessAction::Tap},         {"press", HeadlessAction::Press},   {"move", HeadlessAction::Move},
    {"release", HeadlessAction::Release}, {"touch", HeadlessAction::Touch},   {"key", HeadlessAction::Key},
    {"advance", HeadlessAction::Advance}, {"frames", HeadlessAction::Frames}, {"resize", HeadlessAction::Resize},
    {"gesture", HeadlessAction::Gesture}, {"activate", HeadlessAction::Activate},
    {"deactivate", HeadlessAction::Deactivate}, {"close", HeadlessAction::Close},
    {"tap-object", HeadlessAction::TapObject}, {"query", HeadlessAction::Query},
    {"choose-file", HeadlessAction::ChooseFile}, {"choose-save", HeadlessAction::ChooseSave},
    {"choose-cancel", HeadlessAction::ChooseCancel}, {"stage-text", HeadlessAction::StageTextType},
    {"stage-text-compose", HeadlessAction::StageTextCompose}, {"stage-text-key", HeadlessAction::StageTextKey},
    {"focus-in", HeadlessAction::FocusIn}, {"focus-out", HeadlessAction::FocusOut}, {"wheel", HeadlessAction::Wheel},
};

// Splits "a,b,c" into its fields.
std::vector<std::string> fields(const std::string& s) {
    // The result has one field more than the string has commas, and empty fields are kept. An
    // empty string gives one empty field, and "5,6," gives three, the last empty, which the number
    // readers then refuse.
    std::vector<std::string> out;
    std::string cur;
    for (char c : s) {
        if (c == ',') {
            out.push_back(cur);
            cur.clear();
        } else {
            cur += c;
        }
    }
    out.push_back(cur);
    return out;
}

// Accepts a number only when it fills the whole string, so "12px" fails at the 'p'. Infinity, NaN
// and values out of a double's range are refused too. out is written even when the result is
// false.
bool toNumber(const std::string& s, double& out) {
    if (s.empty())
        return false;
    char* end = nullptr;
    // strtod sets errno on a range error but does not clear it on success, so a value left by an
    // earlier call would look like a failure here.
    errno = 0;
    out = std::strtod(s.c_str(), &end);
    return errno == 0 && end && *end == 0 && std::isfinite(out);
}

// Reads a whole decimal string within lo to hi, both included. Unlike toNumber it leaves out alone
// on failure.
bool toInteger(const std::string& s, int64_t lo, int64_t hi, int64_t& out) {
    if (s.empty())
        return false;
    char* end = nullptr;
    errno = 0;
    long long v = std::strtoll(s.c_str(), &end, 10);
    // A number too large for long long comes back clamped to the limit with errno set, so errno is
    // looked at as well as the range.
    if (errno != 0 || !end || *end != 0 || v < lo || v > hi)
        return false;
    out = v;
    return true;
}

}  // namespace

bool isHeadlessActionWord(const std::string& word) {
    for (const ActionWord& w : kWords)
        if (word == w.word)
            return true;
    return false;
}

// Answers true for a word it does not know, so ask isHeadlessActionWord first. The words named
// here are the ones for which parseHeadlessAction insists on an empty argument; the two have to
// stay in step.
bool headlessActionTakesArgument(const std::string& word) {
    return word != "activate" && word != "deactivate" && word != "close" && word != "choose-cancel" &&
           word != "focus-in" && word != "focus-out";
}

// Fills out from one word and its argument. On false, error says what was expected and out may be
// half filled; on true, error is left as it was.
bool parseHeadlessAction(const std::string& word, const std::string& argument, HeadlessAction& out,
                         std::string& error) {
    const ActionWord* found = nullptr;
    for (const ActionWord& w : kWords)
        if (word == w.word)
            found = &w;
    if (!found) {
        error = "unknown action \"" + word + "\"";
        return false;
    }
    // Drops whatever the caller had in the record. The key and gesture cases rely on b starting at
    // zero: one only adds bits to it, the other takes zero as "no phase found".
    out = HeadlessAction{};
    out.kind = found->kind;
    // Split for the kinds that take comma lists. Paths, texts and keys use the whole argument
    // instead, so a comma in a file name, or as the key itself, stays intact.
    std::vector<std::string> f = fields(argument);
    // Returns false so that a case can report the expected form and leave in one statement.
    auto bad = [&](const char* form) {
        error = word + " takes " + form + ", not \"" + argument + "\"";
        return false;
    };
    switch (found->kind) {
    case HeadlessAction::ChooseFile:
    case HeadlessAction::ChooseSave:
        if (argument.empty())
            return bad("a file path");
        out.path = argument;
        return true;
    // The text travels in path, as a file name does. From a script it cannot hold blanks, since
    // the line is split at them.
    case HeadlessAction::StageTextType:
    case HeadlessAction::StageTextCompose:
        if (argument.empty())
            return bad("some text");
        out.path = argument;
        return true;
    case HeadlessAction::StageTextKey:
        if (argument == "enter")
            out.a = 13;
        else if (argument == "backspace")
            out.a = 8;
        else
            return bad("enter or backspace");
        return true;
    case HeadlessAction::Activate:
    case HeadlessAction::Deactivate:
    case HeadlessAction::FocusIn:
    case HeadlessAction::FocusOut:
    case HeadlessAction::Close:
    case HeadlessAction::ChooseCancel:
        if (!argument.empty())
            return bad("no argument");
        return true;
    // a holds the vertical lines and b the horizontal ones: "10,20,-3" gives a = -3 and leaves b
    // at its default.
    case HeadlessAction::Wheel:
        // x,y,dy[,dx]: lines, dy positive away from the user, dx to the right.
        if ((f.size() != 3 && f.size() != 4) || !toNumber(f[0], out.x) || !toNumber(f[1], out.y) ||
            !toInteger(f[2], -1000, 1000, out.a) || (f.size() == 4 && !toInteger(f[3], -1000, 1000, out.b)))
            return bad("x,y,lines[,horizontal lines] (-1000 to 1000)");
        return true;
    case HeadlessAction::Move:
        if (f.size() != 2 || !toNumber(f[0], out.x) || !toNumber(f[1], out.y))
            return bad("x,y");
        return true;
    case HeadlessAction::Tap:
    case HeadlessAction::Press:
    case HeadlessAction::Release: {
        // x,y[,clicks][,left|right|middle]: 2 clicks is the second click of
        // a double click.
        static const char* const kButtons[] = {"left", "right", "middle"};
        // One click of the left button unless the argument says otherwise.
        out.a = 1;
        out.b = int64_t(MouseButton::Left);
        // The button is taken off the end first, so it can follow the position directly.
        // "10,20,right" sets b to 1 and leaves two fields, so a stays 1; "10,20,2,middle" leaves
        // "2" as the click count. Only one button is removed: in "10,20,left,right" the remaining
        // "left" is then read as a click count and refused.
        for (int64_t i = 0; f.size() > 2 && i < 3; ++i)
            if (f.back() == kButtons[i]) {
                // The index is later cast to MouseButton, so the order of kButtons has to follow
                // that enum.
                out.b = i;
                f.pop_back();
                break;
            }
        if ((f.size() != 2 && f.size() != 3) || !toNumber(f[0], out.x) || !toNumber(f[1], out.y) ||
            (f.size() == 3 && !toInteger(f[2], 1, 3, out.a)))
            return bad("x,y[,clicks][,left|right|middle]");
        return true;
    }
    case HeadlessAction::Touch: {
        static const char* const kPhases[] = {"begin",      "move",      "end",     "cancel",
                                              "hoverbegin", "hovermove", "hoverend"};
        static const char kForm[] = "id,x,y,begin|move|end|cancel|hoverbegin|hovermove|hoverend";
        if (f.size() != 4 || !toInteger(f[0], 0, INT32_MAX, out.a) || !toNumber(f[1], out.x) ||
            !toNumber(f[2], out.y))
            return bad(kForm);
        for (int64_t i = 0; i < 7; ++i)
            if (f[3] == kPhases[i]) {
                // Cast to TouchPhase when the action runs, so kPhases has to keep that enum's
                // order.
                out.b = i;
                return true;
            }
        return bad(kForm);
    }
    case HeadlessAction::Key: {
        // [shift+][control+][alt+][command+]NAME: a special key's name,
        // "space", or one ASCII character.
        std::string rest = argument;
        static const struct {
            const char* word;
            int64_t flag;
        } kModifiers[] = {{"shift+", kKeyFlagShift},
                          {"control+", kKeyFlagControl},
                          {"alt+", kKeyFlagAlternate},
                          {"command+", kKeyFlagCommand}};
        // Passes over the prefixes until one pass removes none, so they may come in any order. For
        // "control+shift+a" the first pass removes "control+", the second "shift+", and the third
        // finds nothing and leaves "a". A repeated prefix only sets the same bit again.
        for (bool more = true; more;) {
            more = false;
            for (const auto& m : kModifiers) {
                size_t n = std::strlen(m.word);
                // Longer than the prefix, not equal to it: "shift+" alone is not cut down to an
                // empty key name.
                if (rest.size() > n && rest.compare(0, n, m.word) == 0) {
                    out.b |= m.flag;
                    rest = rest.substr(n);
                    more = true;
                }
            }
        }
        // Zero means the name is no special key. Names are tried before single characters, and the
        // special flag tells runHeadlessAction which sort of code a holds.
        if (int32_t special = specialKeyByName(rest.c_str())) {
            out.a = special;
            out.b |= kKeyFlagSpecial;
            return true;
        }
        if (rest == "space") {
            out.a = 32;
            return true;
        }
        // Codes 33 to 126, the visible ASCII characters. Shift does not change the character:
        // "shift+a" gives 97 with the shift flag, not 65.
        if (rest.size() == 1 && uint8_t(rest[0]) > 32 && uint8_t(rest[0]) < 127) {
            out.a = uint8_t(rest[0]);
            return true;
        }
        return bad("a key name (enter, tab, left, f1, space, ...) or one character, after shift+, control+, alt+, command+");
    }
    case HeadlessAction::Gesture: {
        // NAME,x,y,PHASE[,u[,v]]: zoom u,v the scales (v defaults to u);
        // rotate u the angle; pan, swipe and pressandtap u,v the offsets.
        static const char* const kKinds[] = {"zoom", "pan", "rotate", "swipe", "twofingertap", "pressandtap"};
        static const struct {
            const char* name;
            int64_t bits;
        } kGesturePhases[] = {{"begin", 0x2}, {"update", 0x1}, {"end", 0x4}, {"all", 0x8}};
        const char* form = "zoom|pan|rotate|swipe|twofingertap|pressandtap,x,y,begin|update|end|all[,u[,v]]";
        if (f.size() < 4 || f.size() > 6 || !toNumber(f[1], out.x) || !toNumber(f[2], out.y))
            return bad(form);
        // Marks the kind as not found, since 0 is a valid index (zoom). Names that match nothing
        // are refused at the end of the case.
        out.a = -1;
        for (int64_t i = 0; i < 6; ++i)
            if (f[0] == kKinds[i])
                out.a = i;
        for (const auto& p : kGesturePhases)
            if (f[3] == p.name)
                out.b = p.bits;
        // Offsets and angles start at 0 but scales at 1, which leaves the size unchanged. v is
        // settled after u is read so that one number scales both ways: "zoom,10,20,all,2" gives u
        // = 2 and v = 2, while "pan,10,20,update,5" gives u = 5 and v = 0.
        bool zoom = out.a == 0;
        out.u = zoom ? 1 : 0;
        if (f.size() > 4 && !toNumber(f[4], out.u))
            return bad(form);
        out.v = zoom ? out.u : 0;
        if (f.size() > 5 && !toNumber(f[5], out.v))
            return bad(form);
        if (out.a < 0 || out.b == 0)
            return bad(form);
        return true;
    }
    // Only the shape of the path is checked, so that no name in it is empty; whether the object
    // exists shows when the action runs.
    case HeadlessAction::TapObject:
    case HeadlessAction::Query:
        // Instance names separated by dots.
        if (argument.empty() || argument.front() == '.' || argument.back() == '.' ||
            argument.find("..") != std::string::npos)
            return bad("an instance path (names separated by dots)");
        out.path = argument;
        return true;
    // The upper limit is 24 hours (24 * 60 * 60 * 1000 ms), which fits the uint32_t it is cast to
    // later.
    case HeadlessAction::Advance:
        if (f.size() != 1 || !toInteger(f[0], 0, 86400000, out.a))
            return bad("milliseconds (0 to 86400000)");
        return true;
    case HeadlessAction::Frames:
        if (f.size() != 1 || !toInteger(f[0], 0, 1000000, out.a))
            return bad("a frame count (0 to 1000000)");
        return true;
    case HeadlessAction::Resize:
        if (f.size() != 2 || !toInteger(f[0], 1, 16384, out.a) || !toInteger(f[1], 1, 16384, out.b))
            return bad("width,height (1 to 16384)");
        return true;
    }
    // Each word in kWords has a case that returns, so this is reached only by a kind added to the
    // table without one; error is then left unset.
    return false;
}

// Adds the actions to out without clearing it first. It stops at the first bad line, and the
// actions of the lines before that stay in out.
bool parseHeadlessScript(const std::string& text, std::vector<HeadlessAction>& out, std::string& error) {
    std::istringstream in(text);
    std::string line;
    for (int number = 1; std::getline(in, line); ++number) {
        // A '#' starts a comment wherever it stands, even inside an argument, so a path or text
        // given in a script cannot contain one.
        size_t hash = line.find('#');
        if (hash != std::string::npos)
            line.resize(hash);
        std::istringstream words(line);
        std::string word, argument, extra;
        // Blank and comment lines are skipped but still counted, so the numbers in errors match
        // the script's text.
        if (!(words >> word))
            continue;
        // A missing argument stays empty, and parseHeadlessAction decides whether the word may do
        // without.
        words >> argument;
        // Blanks end an argument, so a list must be written without them: "tap 10, 20" is refused
        // as having two.
        if (words >> extra) {
            error = "line " + std::to_string(number) + ": one argument expected";
            return false;
        }
        HeadlessAction action{};
        std::string why;
        if (!parseHeadlessAction(word, argument, action, why)) {
            error = "line " + std::to_string(number) + ": " + why;
            return false;
        }
        out.push_back(action);
    }
    return true;
}

// Returns false with a message in out when the driver could not tap the object or no StageText was
// being edited; the other kinds count as done once called. out may be null.
bool runHeadlessAction(PlayerDriver& driver, const HeadlessAction& action, std::string* out) {
    std::string text;
    switch (action.kind) {
    case HeadlessAction::Tap:
        driver.tap(action.x, action.y, int32_t(action.a), MouseButton(action.b));
        break;
    case HeadlessAction::Press:
        driver.press(action.x, action.y, int32_t(action.a), MouseButton(action.b));
        break;
    case HeadlessAction::Move:
        driver.move(action.x, action.y);
        break;
    case HeadlessAction::Release:
        driver.release(action.x, action.y, int32_t(action.a), MouseButton(action.b));
        break;
    case HeadlessAction::Touch:
        driver.touch(int32_t(action.a), action.x, action.y, TouchPhase(action.b));
        break;
    case HeadlessAction::Key: {
        ZarvelKey key;
        key.key = int32_t(action.a);
        key.isSpecial = action.b & kKeyFlagSpecial;
        key.shift = action.b & kKeyFlagShift;
        key.control = action.b & kKeyFlagControl;
        key.alternate = action.b & kKeyFlagAlternate;
        key.command = action.b & kKeyFlagCommand;
        driver.key(key);
        break;
    }
    case HeadlessAction::Advance:
        driver.advance(uint32_t(action.a));
        break;
    case HeadlessAction::Frames:
        driver.frames(int32_t(action.a));
        break;
    case HeadlessAction::Resize:
        driver.resize(int32_t(action.a), int32_t(action.b));
        break;
    case HeadlessAction::Activate:
    case HeadlessAction::Deactivate:
        driver.setActive(action.kind == HeadlessAction::Activate);
        break;
    case HeadlessAction::FocusIn:
    case HeadlessAction::FocusOut:
        driver.setFocused(action.kind == HeadlessAction::FocusIn);
        break;
    case HeadlessAction::Wheel:
        // The horizontal lines go first here, the reverse of their order in the script, so b comes
        // before a.
        driver.wheel(action.x, action.y, int32_t(action.b), int32_t(action.a));
        break;
    // A listener in the application may refuse the close; the action counts as done either way.
    case HeadlessAction::Close: driver.closeWindow(PlayerDriver::CloseAsker::User); break;
    case HeadlessAction::Gesture: {
        GestureEventData g;
        g.kind = GestureKind(action.a);
        g.phases = uint8_t(action.b);
        g.x = action.x;
        g.y = action.y;
        // u and v are scales, an angle or offsets depending on the kind, and only the matching
        // members are set. A two-finger tap takes the last branch too, with offsets of 0 unless
        // the script gave some.
        if (g.kind == GestureKind::Zoom) {
            g.scaleX = float(action.u);
            g.scaleY = float(action.v);
        } else if (g.kind == GestureKind::Rotate) {
            g.rotation = float(action.u);
        } else {
            g.offsetX = float(action.u);
            g.offsetY = float(action.v);
        }
        driver.gesture(g);
        break;
    }
    case HeadlessAction::TapObject:
        if (!driver.tapObject(action.path, text)) {
            if (out)
                *out = "tap-object " + action.path + ": " + text;
            return false;
        }
        break;
    case HeadlessAction::Query:
        text = driver.queryObject(action.path);
        break;
    case HeadlessAction::ChooseFile:
        driver.fileDialogs().answerOpen({action.path});
        break;
    case HeadlessAction::ChooseSave:
        driver.fileDialogs().answerSave(action.path);
        break;
    case HeadlessAction::ChooseCancel:
        driver.fileDialogs().answerCancel();
        break;
    case HeadlessAction::StageTextType:
    case HeadlessAction::StageTextCompose:
    case HeadlessAction::StageTextKey: {
        bool done = action.kind == HeadlessAction::StageTextType      ? driver.stageTextType(action.path)
                    : action.kind == HeadlessAction::StageTextCompose ? driver.stageTextCompose(action.path)
                                                                      : driver.stageTextKey(uint32_t(action.a));
        if (!done) {
            if (out)
                *out = "stage-text: no StageText is editing";
            return false;
        }
        break;
    }
    }
    // Overwritten on success even when there is nothing to say, so the answer of an earlier query
    // does not linger in the caller's string.
    if (out)
        *out = text;
    return true;
}

}  // namespace tuvo
