// The loads of the movies that other movies import assets from: each goes
// into a new level of the player's own (never shown, reached by no script
// path), filled over the player's URL loads with the importing movie's
// security context, where the import binds to its exports once it is
// complete.
#pragma once

#include "player/moviemodel/PlayerMovieState.h"

namespace tuvo {

class ImportLevelLoads final : public ImportMovieLoader {
public:
    explicit ImportLevelLoads(CorePlayer* player) : player_(player) {}
    int32_t importMovieIntoNewLevel(SwfMovie* importer, const char* url) override;

private:
    CorePlayer* player_;
};

}  // namespace tuvo
