// The debugger's side of a movie: the scan for debugger tags before the
// movie's first frame, the request for a legacy movie's debug information
// beside the movie, the load target that delivers it to the debugger agent,
// and breakpoints (the movie's tables, or the VM's debugger for
// ActionScript 3 movies).

#include "player/movie/DebugInfoStream.h"
#include "player/core/PlatformFactory.h"

#include <algorithm>
#include <cstdio>

#include "player/base/CStringHelpers.h"
#include "player/core/CorePlayer.h"
#include "player/core/PlayerUrlRequest.h"
#include "player/movie/DebugInfoUrl.h"
#include "player/movie/MovieDebugTables.h"
#include "player/movie/SwfMovieHandle.h"
#include "player/movie/swf/ContentSignatures.h"
#include "player/movie/swf/RefCountedBuffer.h"
#include "player/movie/swf/SwfTags.h"
#include "player/moviemodel/PlayerMovieState.h"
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
    auto* request = new PlayerUrlRequest(player->collector(), debugInfoUrl(url).c_str(), nullptr,
                                         kUrlRequestDebugInfo, securityContext());
    request->targetObject = this;
    // The movie waits for its debug information once the request is in the
    // queue (the URL loading serves it).
    if (player->security().admitUrlRequest(request))
        debugInfoPending = true;
}

DebugInfoStream::DebugInfoStream(CorePlayer* player, SwfMovie* target) : SwfMovie(player), target_(target->getHandle()) {
    target_->retain();
}

DebugInfoStream::~DebugInfoStream() { target_->release(); }

void DebugInfoStream::processData(const uint8_t* data, int64_t length, bool* stop) {
    (void)stop;
    collectIntoDataBuffer(data, length);
}

void DebugInfoStream::loadComplete(bool success) {
    if (loadEnded)
        return;
    loadEnded = true;
    SwfMovie* movie = target_->movie;
    if (movie) {
        movie->debugInfoPending = false;
        MovieDebugger* debugger = player ? movieStateOf(player).debugger : nullptr;
        if (success && dataEnd > 0 && status != kLoadOutOfMemory && debugger)
            debugger->readDebugInfo(target_, reader.block->data, dataEnd);
        if (movie->isComplete()) {
            movie->advance();
            if (player)
                player->frameSettings().setPlaying(true);
        }
    }
    // The stream is done: its bytes go, and it takes no more.
    unload();
    loadEnded = true;
}

}  // namespace tuvo
