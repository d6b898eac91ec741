#include "player/movie/PreloadedMovies.h"

#include <string>
#include <vector>

#include "player/base/ParsedURL.h"
#include "player/base/PlatformFileSystem.h"
#include "player/core/CoreGlobals.h"
#include "player/core/CorePlayer.h"
#include "player/movie/PlayerLevels.h"
#include "player/moviemodel/PlayerMovieState.h"
#include "player/moviemodel/SwfMovie.h"
#include "player/security/PlayerSecurityState.h"
#include "player/security/SecurityContext.h"
#include "player/security/SecurityContextTable.h"
#include "vm/gc/HeapInstance.h"

namespace tuvo {

namespace {

// A preloaded movie is read whole; one past this size is refused.
constexpr int64_t kMaxPreloadBytes = int64_t(1) << 31;

void preloadOne(CorePlayer* player, CoreGlobals* globals, const std::string& path) {
    ParsedURL url;
    url.setFromPathOrURL(path.c_str(), PathBytes::MultiByte, QueryChars::Keep);
    if (url.kind() != ParsedURL::kFile || !player->security().contexts().isTrustedLocalPath(url)) {
        globals->reportError("PreloadSwf paths must be local trusted: %s\n", path.c_str());
        return;
    }
    PlatformFileSystem* files = player->fileSystem();
    ZarvelString local;
    if (!files || !urlToFilePath(files, url.text(), local, PathCase::Keep, PercentEscapes::Decode)) {
        globals->reportError("PreloadSwf paths did not exist: %s\n", path.c_str());
        return;
    }
    // A query names no other file.
    std::string file = local.c_str();
    file = file.substr(0, file.find('?'));
    int64_t length = 0;
    uint8_t* bytes = files->readWholeFile(file.c_str(), &length, kMaxPreloadBytes);
    if (!bytes) {
        globals->reportError("PreloadSwf paths did not exist: %s\n", file.c_str());
        return;
    }
    SwfMovie* movie = levelMovie(player, nextImportLevel(player), LevelContent::Replace, LevelLimit::Forced);
    if (movie) {
        std::string text = url.text();
        text = text.substr(0, text.find('?'));
        movie->setUrl(text);
        movie->finalUrl = text;
        // The header (read with the first bytes) gives the content's
        // version and kind, which its sandbox's context is looked up for.
        movie->dataReceived(bytes, length);
        ContextLookup lookup;
        lookup.requestType = kRequestMovie;
        lookup.swfVersion = movie->swfVersion() > 0 ? movie->swfVersion() : 1;
        lookup.isAs3 = movie->isActionScript3;
        lookup.movie = movie;
        ParsedURL own(text.c_str(), nullptr, ParsedURL::Resolve::No);
        if (SecurityContext* context = player->security().contexts().findOrCreate(own, lookup)) {
            context->setLoadedByRuntime(true);
            movie->setSecurityContext(context);
        }
        movie->endOfData();
        movie->loadComplete(true);
    }
    systemFree(bytes);
}

}  // namespace

void preloadSwfs(CorePlayer* player) {
    CoreGlobals* globals = player ? player->globals() : nullptr;
    if (!globals)
        return;
    PlayerMovieState& state = movieStateOf(player);
    if (state.preloadsDone)
        return;
    state.preloadsDone = true;
    std::vector<std::string> paths = globals->settings().preloadSwf;
    for (const std::string& path : paths)
        preloadOne(player, globals, path);
}

}  // namespace tuvo
