#include "player/net/url/ImportLevelLoads.h"

#include "player/core/CorePlayer.h"
#include "player/movie/FrameNavigation.h"
#include "player/movie/PlayerLevels.h"
#include "player/moviemodel/SwfMovie.h"
#include "player/moviemodel/SwfMovieHandle.h"
#include "player/net/url/URLLoaderCore.h"

namespace tuvo {

namespace {

// Fills the library's movie; once it is whole, the importer that asked
// for it binds at once (a level importer, whose timeline nothing plays,
// would otherwise wait for ever; a root importer would bind at its next
// record).
class ImportMovieLoad final : public URLLoaderCore {
public:
    ImportMovieLoad(CorePlayer* player, SwfMovie* library, SwfMovie* importer, int32_t level)
        : URLLoaderCore(player), importer_(importer->getHandle()), level_(level) {
        importer_->retain();
        setTargetMovie(library);
    }
    ~ImportMovieLoad() override { importer_->release(); }

    bool onFinalURL(const char* text) override {
        if (!URLLoaderCore::onFinalURL(text))
            return false;
        adoptContextOfUrl();
        return true;
    }
    void onComplete() override {
        URLLoaderCore::onComplete();
        if (SwfMovie* importer = importer_->movie)
            importer->importsReady(nullptr);
    }
    // A library that cannot be had: the importer goes on without the
    // characters it named (they stay undefined) instead of waiting for
    // ever, and the level goes.
    void onError() override {
        bool first = !released();
        URLLoaderCore::onError();
        if (!first)
            return;
        SwfMovie* importer = importer_->movie;
        if (importer && importer->importLevel == level_) {
            importer->bindImports(nullptr, false);
            // A level importer's records are read on (nothing plays it).
            if (importer->isLevelMovie())
                parseToFrame(*importer, importer->frameCount);
        }
        unloadLevel(player_, level_);
    }

private:
    SwfMovieHandle* importer_;
    int32_t level_;
};

}  // namespace

int32_t ImportLevelLoads::importMovieIntoNewLevel(SwfMovie* importer, const char* url) {
    if (!importer || !url || !*url)
        return -1;
    int32_t level = nextImportLevel(player_);
    SwfMovie* library = levelMovie(player_, level, LevelContent::Replace, LevelLimit::Forced);
    if (!library)
        return -1;
    startPlayerLoad(new ImportMovieLoad(player_, library, importer, level), url, importer->securityContext(), false);
    return level;
}

}  // namespace tuvo
