// The ImportAssets records: an importing movie names the movie it borrows
// characters from, which is found among the player's levels or loaded into
// a new one; the timeline then waits with its queued actions until the
// movie's imports are bound (player/moviemodel/MovieImports.cpp).

#include <cstdio>
#include <memory>

#include "player/core/CorePlayer.h"
#include "player/legacy/Raz1PlayerState.h"
#include "player/movie/TimelineTags.h"
#include "player/movie/swf/SwfTags.h"
#include "player/moviemodel/PlayerMovieState.h"
#include "player/moviemodel/SwfMovie.h"
#include "player/security/PlayerSecurityState.h"

namespace tuvo {

namespace {

// The most import records being handled inside each other.
constexpr int32_t kMaxImportNesting = 32;

struct ImportNesting {
    explicit ImportNesting(PlayerMovieState& s) : state(s) { ++state.importNesting; }
    ~ImportNesting() { --state.importNesting; }
    ImportNesting(const ImportNesting&) = delete;
    ImportNesting& operator=(const ImportNesting&) = delete;
    PlayerMovieState& state;
};

}  // namespace

ActionQueue* heldActionQueues(Timeline& t) {
    if (!t.heldActions)
        t.heldActions = std::make_unique<ActionQueue[]>(kQueueCount);
    return t.heldActions.get();
}

void importAssets(Timeline& t, int code) {
    SwfMovie* movie = t.root;
    if (!movie || !t.player)
        return;
    PlayerMovieState& state = movieStateOf(t.player);
    if (state.importNesting >= kMaxImportNesting)
        return;
    ImportNesting nesting(state);
    int32_t body = t.reader.position;
    const char* importUrl = t.reader.readString();
    if (t.reader.error || !importUrl || !*importUrl)
        return;
    SecurityContext* context = movie->securityContext();
    if (t.player->security().checkUrlNavigation(importUrl, context, kNavigateLoad, UserGesture::NotNeeded) !=
        kNavigationAllowed)
        return;
    // The binding reads the record again, bounded by its end.
    movie->importRecord = {body, t.reader.end, code};
    movie->importRefused = false;
    if (SwfMovie* loaded = movie->findLoadedMovie(importUrl)) {
        movie->importLevel = -1;
        for (const auto& [lvl, m] : state.levels)
            if (m == loaded)
                movie->importLevel = lvl;
        if (loaded->isReadyForImport())
            movie->bindImportsFrom(loaded);
    } else {
        bool load = code == kTagImportAssets;
        if (code == kTagImportAssets2) {
            load = t.reader.readU8() != 0;
            t.reader.skipBytes(1);
        }
        movie->importLevel = -1;
        if (load && state.loadsImportedMovies && !state.importLoader && installImportMovieLoader)
            state.importLoader = installImportMovieLoader(t.player);
        if (load) {
            if (state.importLoader)
                movie->importLevel = state.importLoader->importMovieIntoNewLevel(movie, importUrl);
            else
                std::fprintf(stderr, "movie: %s imports from %s, but &t player loads no other movies\n",
                             movie->url.c_str(), importUrl);
        }
    }
    if (movie->importLevel < 0)
        return;
    // The actions queued for this timeline wait with it.
    ActionQueue* held = heldActionQueues(*movie);
    Raz1PlayerState* legacy = t.player->raz1();
    for (int q = 0; q < kQueueCount; ++q)
        legacy->queues[q].moveEntriesOf(&t, held[q], QueueHead::Move);
}

}  // namespace tuvo
