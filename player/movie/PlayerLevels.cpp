#include "player/movie/PlayerLevels.h"

#include <memory>
#include <vector>

#include "player/core/CorePlayer.h"
#include "player/core/PlayerSteps.h"
#include "player/display/DisplayList.h"
#include "player/display/DisplayNode.h"
#include "player/display/Placement.h"
#include "player/legacy/Raz1PlayerState.h"
#include "player/movie/TimelineTags.h"
#include "player/moviemodel/PlayerMovieState.h"
#include "player/moviemodel/SwfMovie.h"
#include "player/security/PlayerSecurityState.h"
#include "vm/gc/HeapInstance.h"
#include "vm/gc/RootRegion.h"

namespace tuvo {

namespace {

// Keeps one level movie alive: the root covers its own block, so the
// collector sees the pointer.
struct LevelHold final : RootRegion {
    LevelHold(GC* gc, SwfMovie* m) : RootRegion(gc), movie(m) {}
    SwfMovie* movie;
};

DisplayNode* stageRoot(CorePlayer* player) {
    DisplayList* list = player->displayList();
    return list ? static_cast<DisplayNode*>(list->root) : nullptr;
}

bool hasContent(SwfMovie* movie) { return movie->headerRead || movie->totalReceived > 0; }

}  // namespace

SwfMovie* movieAtLevel(CorePlayer* player, int32_t level) {
    PlayerMovieState* state = existingMovieState(player);
    if (!state)
        return nullptr;
    auto it = state->levels.find(level);
    return it == state->levels.end() ? nullptr : it->second;
}

SwfMovie* levelMovie(CorePlayer* player, int32_t level, LevelContent content, LevelLimit limit) {
    if (!player || player->isClosing() || level < 0 || (level > kMaxScriptLevel && limit != LevelLimit::Forced))
        return nullptr;
    SwfMovie* present = movieAtLevel(player, level);
    if (level == 0) {
        if (!present || content == LevelContent::Keep || !hasContent(present))
            return present;
        // A movie in level 0 replaces what the player plays: the player
        // resets (the levels above go, and what the stage shows; the VM
        // and the root movie object stay), and the root movie takes the new
        // content from its start, in the sandbox of the new URL.
        if (player->reset().isRunning())
            return nullptr;
        player->reset().run(ResetScope::Content);
        present->unload();
        present->setSecurityContext(nullptr);
        // Its node left the stage with the reset: the new movie is shown at
        // its level once its first frame is there.
        present->setDisplayNode(nullptr);
        return present;
    }
    if (present && content == LevelContent::Keep)
        return present;
    unloadLevel(player, level);
    PlayerMovieState& state = movieStateOf(player);
    auto* movie = new (player->collector(), AllocWithPointers) SwfMovie(player);
    movie->level = level;
    state.levels[level] = movie;
    state.levelHolds[level] = std::make_unique<LevelHold>(player->collector(), movie);
    return movie;
}

void unloadLevel(CorePlayer* player, int32_t level) {
    if (level == 0 && player)
        player->reset().run(ResetScope::Content);
    if (level <= 0)
        return;
    if (DisplayNode* top = stageRoot(player))
        removeObjectAtDepth(player, top, level, nullptr);
    PlayerMovieState* state = existingMovieState(player);
    if (!state)
        return;
    state->levels.erase(level);
    // The hold goes last: the movie may be collected from here on.
    state->levelHolds.erase(level);
}

void unloadMovies(CorePlayer* player) {
    // The player goes on with the root movie (not after a quit, which ends
    // it): its clip loses the rotation and scale content gave it.
    SwfMovie* root = player->mainMovie();
    bool goesOn = !player->reset().isQuitting() && !player->isClosing();
    if (goesOn && root && root->node) {
        root->node->setTransformProperty(DisplayNode::kPropRotation, 0);
        root->node->setTransformProperty(DisplayNode::kPropXScale, 100);
        root->node->setTransformProperty(DisplayNode::kPropYScale, 100);
    }
    if (PlayerMovieState* state = existingMovieState(player)) {
        std::vector<int32_t> levels;
        for (const auto& [level, movie] : state->levels)
            if (level > 0)
                levels.push_back(level);
        for (int32_t level : levels)
            unloadLevel(player, level);
    }
    // What the root movie shows leaves the stage, each child as a timeline
    // removes it (a legacy clip with unload handlers waits for them).
    if (DisplayNode* top = stageRoot(player)) {
        std::vector<int32_t> depths;
        for (DisplayNode* c = top->firstChild; c; c = c->nextSibling)
            if (c->depth >= 0)
                depths.push_back(c->depth);
        for (int32_t depth : depths)
            removeObjectAtDepth(player, top, depth, nullptr);
    }
    // A field of the old content that outlives its clip (its object still
    // held) must not hear the next content's variables.
    if (Raz1PlayerState* legacy = player->existingRaz1())
        legacy->boundVariables.clear();
    // Content may have written the player's own variable.
    if (goesOn && root)
        setVersionVariable(player, root);
}

DisplayNode* levelRootNode(CorePlayer* player, int32_t level) {
    SwfMovie* movie = levelMovie(player, level, LevelContent::Keep, LevelLimit::ScriptLevels);
    if (!movie)
        return nullptr;
    if (!movie->node) {
        movie->setDisplayList(player->displayList());
        if (!placeRootNode(*movie))
            return nullptr;
    }
    return movie->node;
}

SwfMovie* findLoadedMovieByUrl(CorePlayer* player, const char* url, SecurityContext* context) {
    PlayerMovieState* state = existingMovieState(player);
    if (!state || !url)
        return nullptr;
    ZarvelString resolved = player->security().resolveUrlForContext(url, context);
    for (const auto& [level, movie] : state->levels) {
        (void)level;
        if (movie && isMovieOfUrl(movie, resolved.c_str()))
            return movie;
    }
    return nullptr;
}

int32_t nextImportLevel(CorePlayer* player) {
    PlayerMovieState& state = movieStateOf(player);
    return kFirstImportLevel + state.importCounter++;
}

namespace {

const PlayerStepRegistration unloadMoviesStep(PlayerMoment::UnloadMovies, 0, &unloadMovies);

}  // namespace

}  // namespace tuvo
