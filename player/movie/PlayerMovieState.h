// The player's fields that movies use: the counters behind generated names,
// the movies at their levels, the debugger gate of
// EnableDebugger2, the nesting of import handling, the timelines with stream
// sound and the mixer they play through, and the first content failure.
// One record per player, made on first use.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

namespace tuvo {

class CorePlayer;
class SoundMixer;
class SwfMovie;
class Timeline;

struct PlayerMovieState {
    PlayerMovieState();
    ~PlayerMovieState();

    // Kinds of the movie that first carried EnableDebugger2.
    enum DebuggerKind : int32_t { kDebuggerNone = -1, kDebuggerOther = 0, kDebuggerActionScript3 = 1 };

    int32_t rootCounter = 0;      // "root" names
    int32_t instanceCounter = 0;  // "instance" names
    int32_t debuggerKind = kDebuggerNone;
    int32_t importNesting = 0;
    std::vector<Timeline*> streamSoundTimelines;
    bool soundOn = true;
    double soundBufferSeconds = 5;
    // Movies by level (the root movie is level 0).
    std::map<int32_t, SwfMovie*> levels;
    SoundMixer* mixer = nullptr;  // null: the player's null mixer, made on first use
    std::unique_ptr<SoundMixer> ownedMixer;
    // The first content failure: the record's code and offset.
    bool contentFailureLogged = false;
    int32_t failedTagCode = -1;
    int32_t failedTagOffset = -1;
    // Whether debugger connections are permitted.
    bool debuggerPermitted = false;
    // The password EnableDebugger2 handed over (with a debugger permitted).
    std::vector<char> debuggerPassword;
    // EnableTelemetry: detailed metrics allowed, and the password hash.
    bool telemetryAllowed = false;
    std::vector<uint8_t> telemetryPasswordHash;
    // System.useCodepage: unmarked loaded text is in the system code page;
    // and whether an onData text was converted that way.
    bool useCodePage = false;
    bool codePageUsed = false;
};

PlayerMovieState& movieStateOf(CorePlayer* player);
// Drops the record of a player that closes.
void forgetMovieState(CorePlayer* player);

// Marks the player's content failed. The first failure of a player is
// logged with the record's code and offset (standard error), so that a test
// can see where content broke.
void failContent(CorePlayer* player, int32_t tagCode, int32_t offset);

}  // namespace tuvo
