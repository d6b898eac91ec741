// The debugger's side of a movie: the scan for debugger tags before the
// movie's first frame, the request for a legacy movie's debug information
// beside the movie (DebugInfoStream delivers it to the debugger agent), and
// breakpoints (the movie's tables, or the VM's debugger for ActionScript 3
// movies).

#include <algorithm>

#include "player/base/CStringHelpers.h"
#include "player/core/CorePlayer.h"
#include "player/core/PlatformFactory.h"
#include "player/core/PlayerUrlRequest.h"
#include "player/movie/swf/ContentSignatures.h"
#include "player/movie/swf/RefCountedBuffer.h"
#include "player/movie/swf/SwfTags.h"
#include "player/moviemodel/DebugInfoUrl.h"
#include "player/moviemodel/MovieDebugTables.h"
#include "player/moviemodel/PlayerMovieState.h"
#include "player/moviemodel/SwfMovie.h"
#include "player/security/PlayerSecurityState.h"

namespace tuvo {

namespace {

// The request flag of a debug-information load.
constexpr uint32_t kUrlRequestDebugInfo = 0x0400;

}  // namespace

void SwfMovie::debugTagScan() {
    if (!debugScanPending || !headerRead)
        return;
    const uint8_t* data = reader.block ? reader.block->data : nullptr;
    if (!data || !(isSwfSignature(bytes.header(), 8) || isXmlDeclarationStart(bytes.header(), 8))) {
        debugScanPending = false;
        return;
    }
    // The scan resumes where the records present ended last time.
    SwfReader r;
    r.initShared(reader.block, std::max(debugScanPosition, firstTagPosition), dataEnd);
    while (true) {
        debugScanPosition = r.position;
        int code = r.readTagHeader(dataEnd);
        if (code == SwfReader::kBadHeader) {
            debugScanPending = false;
            tuvo::failContent(player, -1, r.tagStart + fileOffset);
            return;
        }
        if (code == SwfReader::kNotYet) {
            // The scan goes on when more has arrived; a movie that is all
            // there has nothing more to show.
            if (bytes.complete())
                debugScanPending = false;
            return;
        }
        if (code == kTagShowFrame || code == kTagEnd) {
            debugScanPending = false;
            return;
        }
        if (code == kTagDebugId || code == kTagEnableDebugger2) {
            debugScanPending = false;
            MovieDebugger* debugger = player ? movieStateOf(player).debugger : nullptr;
            if (!debugger)
                return;
            int32_t setting = debugger->debuggerSetting();
            bool accepted = setting == 2 ? true : setting == (isActionScript3 ? 1 : 0);
            if (accepted)
                requestDebugInfo();
            return;
        }
        r.position = r.end;
    }
}

bool SwfMovie::setBreakpoint(uint32_t key) {
    if (!isActionScript3)
        return debugTables().setBreakpoint(key);
    MovieDebugger* debugger = player ? movieStateOf(player).debugger : nullptr;
    return debugger && debugger->setScriptBreakpoint(this, key);
}

bool SwfMovie::clearBreakpoint(uint32_t key) {
    if (!isActionScript3)
        return debugTables().clearBreakpoint(key);
    MovieDebugger* debugger = player ? movieStateOf(player).debugger : nullptr;
    return debugger && debugger->clearScriptBreakpoint(this, key);
}

void SwfMovie::requestDebugInfo() {
    if (isActionScript3 || !player || url.empty() || skipPrefixNoCase(url.c_str(), "res://RESOURCE_ID_"))
        return;
    debugInfoRequestTime = player->platform().currentTimeMs();
    auto* request = new PlayerUrlRequest(player->collector(), debugInfoUrl(url).c_str(), nullptr, kUrlRequestDebugInfo,
                                         securityContext());
    request->targetObject = this;
    // The movie waits for its debug information once the request is in the
    // queue (the URL loading serves it).
    if (player->security().admitUrlRequest(request))
        debugInfoPending = true;
}

}  // namespace tuvo
