// The player's fields that movies use: the counters behind generated names,
// the movies at their levels, the debugger gate of
// EnableDebugger2, the nesting of import handling, the timelines with stream
// sound and the mixer they play through, and the first content failure.
// One record per player, made on first use.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <vector>

#include "player/base/FloorHook.h"
#include "vm/gc/RootRegion.h"

namespace tuvo {

class CorePlayer;
struct ResponseHeader;
class FedSoundPlayer;
struct SwfMovieHandle;
class SwfMovie;
class Timeline;

// Loads the movie an import names into a new level of the player (the URL
// loading of the player implements it).
class ImportMovieLoader {
public:
    virtual ~ImportMovieLoader() = default;
    // The level the movie is loaded into, or -1 when it is not loaded.
    virtual int32_t importMovieIntoNewLevel(SwfMovie* importer, const char* url) = 0;
};

// The player's cache of cross-domain policy files (networking): a policy
// file load hands it the text it collected.
class PolicyLoadReceiver {
public:
    virtual ~PolicyLoadReceiver() = default;
    virtual void loadUrlPolicy(const char* finalUrl, const char* url, bool success, const char* text,
                               const std::vector<ResponseHeader>& headers) = 0;
};

// The debugger agent as the movies see it (the debugger subsystem
// implements it): it reads the debug information a load collected for the
// movie of a handle, says which movies it wants that information for, and
// takes the breakpoints of ActionScript 3 movies (the VM's debugger).
class MovieDebugger {
public:
    virtual ~MovieDebugger() = default;
    virtual void readDebugInfo(SwfMovieHandle* movie, const uint8_t* data, int32_t length) = 0;
    // 0 legacy movies, 1 ActionScript 3 movies, 2 undecided (the movie's
    // kind decides).
    virtual int32_t debuggerSetting() { return 2; }
    // A breakpoint on a line key of an ActionScript 3 movie; whether the
    // line was known.
    virtual bool setScriptBreakpoint(SwfMovie* movie, uint32_t key) {
        (void)movie, (void)key;
        return false;
    }
    virtual bool clearScriptBreakpoint(SwfMovie* movie, uint32_t key) {
        (void)movie, (void)key;
        return false;
    }
    // EnableDebugger2 of a movie that may enable the debugger: the agent
    // listens, with the movie's password text.
    virtual void enableDebugger(const char* password) { (void)password; }
};

struct PlayerMovieState {
    PlayerMovieState();
    ~PlayerMovieState();

    // Kinds of the movie that first carried EnableDebugger2.
    enum DebuggerKind : int32_t { kDebuggerNone = -1, kDebuggerOther = 0, kDebuggerActionScript3 = 1 };

    int32_t rootCounter = 0;      // "root" names
    int32_t instanceCounter = 0;  // "instance" names
    int32_t debuggerKind = kDebuggerNone;
    int32_t importNesting = 0;
    // Where imports load other movies; none: an import binds only to a
    // movie the player has loaded already.
    ImportMovieLoader* importLoader = nullptr;
    // False in players that run no URL loads (the movie tests' own): an
    // import binds only to a movie already loaded, none is asked for.
    bool loadsImportedMovies = true;
    // Where policy-file loads and debug-information loads end; none: their
    // bytes are dropped (no debug information is asked for, and breakpoints
    // of ActionScript 3 movies are refused).
    PolicyLoadReceiver* policyFileCache = nullptr;
    MovieDebugger* debugger = nullptr;
    std::vector<Timeline*> streamSoundTimelines;
    bool soundOn = true;
    double soundBufferSeconds = 5;
    // Movies by level (the root movie is level 0); a movie leaves the list
    // when it is destroyed.
    std::map<int32_t, SwfMovie*> levels;
    // The collector roots that keep the level movies made for loads alive
    // (PlayerLevels), and the number of asset imports given a level.
    std::map<int32_t, std::unique_ptr<RootRegion>> levelHolds;
    int32_t importCounter = 0;
    // The PreloadSwf movies were loaded (by the first root load).
    bool preloadsDone = false;
    // Makes the players of fed audio (none: such audio is dropped).
    std::function<FedSoundPlayer*(const void* source)> streamPlayerFactory;
    // The first content failure: the record's code and offset.
    bool contentFailureLogged = false;
    int32_t failedTagCode = -1;
    int32_t failedTagOffset = -1;
    // Whether debugger connections are permitted.
    bool debuggerPermitted = false;
    // EnableTelemetry: detailed metrics allowed, and the password hash.
    bool telemetryAllowed = false;
    std::vector<uint8_t> telemetryPasswordHash;
    // Security.disableRAZ1Loading: loaded legacy movies are refused.
    bool disableRaz1Loading = false;
    // Whether an onData text was read in the system code page (the
    // player's useCodePage setting).
    bool codePageUsed = false;
};

PlayerMovieState& movieStateOf(CorePlayer* player);
// The player's import loader, made by the URL loading of the player (set by
// player/net; asked when an import first needs one).
inline FloorHook<ImportMovieLoader*(CorePlayer*)> installImportMovieLoader;
// The record when the player has one (teardown must not make one for a
// player that closed).
PlayerMovieState* existingMovieState(CorePlayer* player);
// Drops the record of a player that closes.
void forgetMovieState(CorePlayer* player);

// Marks the player's content failed. The first failure of a player is
// logged with the record's code and offset (standard error), so that a test
// can see where content broke.
void failContent(CorePlayer* player, int32_t tagCode, int32_t offset);

}  // namespace tuvo
