// The record of a movie: its SWF version (its own, else the one of the
// movie it was loaded into), its security context, its frame size and its
// scratch table, its loaded data as text; and what the core asks of a
// movie whose code runs.
#include "player/moviemodel/SwfMovie.h"

#include <algorithm>

#include "player/base/CStringHelpers.h"
#include "player/core/CorePlayer.h"
#include "player/core/MovieCodeFacts.h"
#include "player/movie/swf/RefCountedBuffer.h"
#include "player/moviemodel/LoadedText.h"
#include "player/moviemodel/PlayerMovieState.h"
#include "player/security/SecurityContext.h"
#include "vm/gc/HeapInstance.h"

namespace tuvo {

namespace {

// The timeline of the node the movie's node is a child of, or null.
Timeline* parentTimeline(SwfMovie* movie) {
    DisplayNode* n = movie->node;
    return n && parentTimelineOf ? parentTimelineOf(n) : nullptr;
}

int codeSwfVersion(SwfMovie* movie) { return movie->swfVersion(); }

ScriptDomainEnv* definitionDomain(SwfMovie* movie) { return movie->scriptDomain; }

const char* loadedFrom(SwfMovie* movie) { return movie ? movie->url.c_str() : ""; }

const FloorHookProvider provideMovieSwfVersion(movieSwfVersion, &codeSwfVersion);
const FloorHookProvider provideMovieScriptDomain(movieScriptDomain, &definitionDomain);
const FloorHookProvider provideMovieUrl(movieUrl, &loadedFrom);

}  // namespace

void SwfMovie::setSecurityContext(SecurityContext* c) { securityContext_.set(this, c); }

uint64_t* SwfMovie::scratchTable(uint32_t n) {
    if (scratch_ && scratchCount_ >= n)
        return scratch_;
    constexpr uint32_t kMinimum = 64, kMaximum = 1u << 29;
    uint32_t count = std::max(n, kMinimum);
    if (count > kMaximum)
        abortOnTooLargeAllocation();
    systemFree(scratch_);
    scratch_ = static_cast<uint64_t*>(systemMalloc(checkedSizeMultiply(count, sizeof(uint64_t)), SystemZero));
    scratchCount_ = count;
    return scratch_;
}

bool SwfMovie::isRootMovie() const { return (loadFlags & kLoadRootMovie) != 0; }

bool SwfMovie::isLevelMovie() const { return !isRootMovie() && level > 0; }

int SwfMovie::swfVersion() {
    if (swfVersionByte)
        return static_cast<int>(swfVersionByte);
    Timeline* parent = parentTimeline(this);
    if (parent && parent->root && parent->root != this) {
        int v = parent->root->swfVersion();
        return v < 6 ? 0 : v;
    }
    return 51;
}

bool SwfMovie::usesSwf8Rules() {
    for (SwfMovie* m = this; m;) {
        if (m->swfVersion() >= 8)
            return true;
        Timeline* parent = parentTimeline(m);
        SwfMovie* next = parent ? static_cast<SwfMovie*>(parent->root) : nullptr;
        m = next == m ? nullptr : next;
    }
    return false;
}

int32_t SwfMovie::apiVersion() {
    int32_t v = swfVersion();
    if (v < 10)
        return 0;
    if (v <= 44)
        return v - 9;
    return v == 50 ? 36 : 37;
}

char* SwfMovie::dataAsText(LoadedTextUse use) {
    // The data block once bytes went there, else the bytes still held
    // before the content kind was known (a plain data collection).
    const uint8_t* data = headBuffer.data();
    size_t length = headBuffer.size();
    if (reader.block && dataEnd > 0) {
        data = reader.block->data;
        length = static_cast<size_t>(dataEnd);
    }
    UnmarkedText unmarked = UnmarkedText::Utf8;
    if (player) {
        PlayerMovieState& state = movieStateOf(player);
        if (player->contentContexts().useCodePage()) {
            unmarked = UnmarkedText::SystemCodePage;
            if (use == LoadedTextUse::OnData && !hasByteOrderMark(data, length))
                state.codePageUsed = true;
        }
    }
    return loadedBytesAsText(data, length, use, unmarked);
}

bool SwfMovie::frameSizeInPixels(int32_t* width, int32_t* height) const {
    if (status != 0 || !headerRead)
        return false;
    stageSizeFromFrame(frameRect, width, height);
    return true;
}

bool isMovieOfUrl(const SwfMovie* movie, const char* url) {
    return url && (equalsNoCaseAscii(movie->url.c_str(), url) ||
                   (!movie->finalUrl.empty() && equalsNoCaseAscii(movie->finalUrl.c_str(), url)));
}

void stageSizeFromFrame(const SRECT& frame, int32_t* width, int32_t* height) {
    // In 64 bits: a rectangle of extreme coordinates must not wrap; an
    // inverted one is empty.
    auto side = [](int32_t from, int32_t to) {
        int64_t pixels = (static_cast<int64_t>(to) - from) / 20;
        return static_cast<int32_t>(std::clamp<int64_t>(pixels, 0, SwfMovie::kMaxStageSide));
    };
    *width = side(frame.xmin, frame.xmax);
    *height = side(frame.ymin, frame.ymax);
}

}  // namespace tuvo
