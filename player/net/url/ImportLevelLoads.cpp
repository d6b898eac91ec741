#include "player/net/url/ImportLevelLoads.h"

#include "player/core/CorePlayer.h"
#include "player/movie/PlayerLevels.h"
#include "player/movie/SwfMovie.h"
#include "player/movie/SwfMovieHandle.h"
#include "player/net/url/URLLoaderCore.h"

namespace tuvo {

namespace {

// Fills the library's movie; once it is whole, the importer that asked
// for it binds at once (a level importer, whose timeline nothing plays,
// would otherwise wait for ever; a root importer would bind at its next
// record).
class ImportMovieLoad final : public URLLoaderCore {
public:
    ImportMovieLoad(CorePlayer* player, SwfMovie* library, SwfMovie* importer)
        : URLLoaderCore(player), importer_(importer->getHandle()) {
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

private:
    SwfMovieHandle* importer_;
};

}  // namespace

int32_t ImportLevelLoads::loadImportMovie(SwfMovie* importer, const char* url) {
    if (!importer || !url || !*url)
        return -1;
    int32_t level = nextImportLevel(player_);
    SwfMovie* library = levelMovie(player_, level, LevelContent::Replace, LevelLimit::Forced);
    if (!library)
        return -1;
    startPlayerLoad(new ImportMovieLoad(player_, library, importer), url, importer->securityContext(), false);
    return level;
}

}  // namespace tuvo
