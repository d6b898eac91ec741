// Exports and the movie-wide settings: ScriptLimits,
// EnableDebugger2, EnableTelemetry and DebugID.

#include <cstring>

#include "player/core/CorePlayer.h"
#include "player/core/PlatformFactory.h"
#include "player/core/TelemetryReporter.h"
#include "player/movie/TimelineTags.h"
#include "player/movie/swf/SwfTags.h"
#include "player/moviemodel/CharacterDef.h"
#include "player/moviemodel/PlayerMovieState.h"
#include "player/moviemodel/SwfMovie.h"
#include "vm/gc/HeapInstance.h"
#include "vm/gc/Telemetry.h"

namespace tuvo {

// An entry is a 16-bit id followed by a name. A record cut short ends the loop, and names set by
// earlier entries stay.
void exportAssets(Timeline& t) {
    SwfMovie* movie = t.root;
    uint32_t count = t.reader.readU16();
    for (uint32_t i = 0; i < count && !t.reader.error; ++i) {
        uint16_t id = static_cast<uint16_t>(t.reader.readU16());
        const char* name = t.reader.readString();
        if (t.reader.error || !name)
            break;
        // A later entry for the same name replaces the earlier one; an
        // undefined id drops the name.
        if (CharacterDef* def = movie->findCharacter(id))
            movie->setExportName(def, name);
    }
}

void scriptLimits(Timeline& t) {
    // A truncated record keeps the defaults; the depth stays within 16 to
    // 1024 frames.
    constexpr uint16_t kMinDepth = 16, kMaxDepth = 1024;
    // Two 16-bit values make 4 bytes; a shorter record is left before either limit changes.
    if (t.reader.end - t.reader.position < 4)
        return;
    uint32_t depth = t.reader.readU16();
    uint32_t seconds = t.reader.readU16();
    // A depth of 5 becomes 16 and one of 5000 becomes 1024.
    if (depth < kMinDepth)
        depth = kMinDepth;
    if (depth > kMaxDepth)
        depth = kMaxDepth;
    t.player->setMaxRecursionDepth(static_cast<uint16_t>(depth));
    // Zero seconds selects the platform's default, while 15 gives 15000 ms. The largest value,
    // 65535, gives 65535000, which fits in int32_t. The cap below covers the default too.
    int32_t ms = seconds ? static_cast<int32_t>(seconds) * 1000 : t.player->platform().defaultScriptTimeout();
    if (ms > PlayerScriptTimeout::kMaxMs)
        ms = PlayerScriptTimeout::kMaxMs;
    t.player->scriptTimeout().setLimit(ms);
}

void enableDebugger(Timeline& t) {
    PlayerMovieState& state = movieStateOf(t.player);
    t.reader.skipBytes(2);
    TelemetrySink* telemetry = t.player->telemetry().session();
    if (telemetry && telemetry->isActive())
        telemetry->recordMetric(".swf.debug", "");
    const char* password = t.reader.readString();
    SwfMovie* movie = t.root;
    auto first = state.levels.find(0);
    SwfMovie* firstMovie = first == state.levels.end() ? nullptr : first->second;
    // Level 0's movie may always ask; other movies may only when level 0 holds an ActionScript 3
    // movie. With level 0 empty, a loaded movie is refused.
    bool mayEnable = movie == firstMovie || (firstMovie && firstMovie->isActionScript3);
    // The password goes to the debugger agent only; the player keeps no copy.
    if (password && mayEnable && state.debuggerPermitted && state.debugger)
        state.debugger->enableDebugger(password);
}

void enableTelemetry(Timeline& t) {
    PlayerMovieState& state = movieStateOf(t.player);
    SwfMovie* movie = t.root;
    auto first = state.levels.find(0);
    if (first == state.levels.end() || first->second != movie) {
        // Only the player's first movie may enable telemetry.
        TelemetrySink* telemetry = t.player->telemetry().session();
        // The ignored request is recorded only when level 0 holds a different movie, not when the
        // level is empty.
        if (telemetry && first != state.levels.end())
            telemetry->recordMetric(".tlm.detailedMetrics.error", "EnableTelemetry tag on child SWF was ignored");
        return;
    }
    t.reader.skipBytes(2);
    int32_t rest = t.reader.end - t.reader.position;
    // What follows the two skipped bytes is either nothing or a 32-byte hash. Another length
    // returns before any state changes.
    if (rest != 0 && rest != 32)
        return;
    state.telemetryAllowed = true;
    // Replaces an earlier hash. With no bytes left the vector is empty, and the reporter is given
    // null instead of its data pointer.
    state.telemetryPasswordHash.assign(t.reader.data() + t.reader.position, t.reader.data() + t.reader.end);
    if (TelemetryReporter* reporter = t.player->telemetry().reporter())
        reporter->startDetailedMetrics(rest == 32 ? state.telemetryPasswordHash.data() : nullptr);
}

void debugId(Timeline& t) {
    SwfMovie* movie = t.root;
    // Read into a local buffer first, so a record with fewer than 16 bytes leaves the movie's
    // debugId and hasDebugId untouched.
    uint8_t id[16];
    if (t.reader.readBytes(id, 16) != 16)
        return;
    std::memcpy(movie->debugId, id, 16);
    movie->hasDebugId = true;
}

}  // namespace tuvo
