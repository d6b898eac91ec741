// LoaderURLLoader: the URL loader of one Loader load from a URL. It feeds
// the Loader's load target with what the stream delivers and turns the
// stream's end into the Loader's completion or failure. The Loader is held
// (counted) until the load ends or the Loader lets go of it.
#pragma once

#include "player/net/url/URLLoaderCore.h"

namespace tuvo {

class LoaderObject;
class SecurityContext;

class LoaderURLLoader final : public URLLoaderCore {
public:
    LoaderURLLoader(CorePlayer* player, LoaderObject* loader, SwfMovie* target, SecurityContext* requester);
    ~LoaderURLLoader() override;

    // The Loader lets go (a new load, close, unload): nothing more reaches it.
    void dropLoader();
    // The Loader is being destroyed (the collector's teardown): forgotten
    // without touching its count.
    void loaderDestroyed() { loader_ = nullptr; }
    bool opened() const { return opened_; }
    LoaderObject* loaderObject() const { return loader_; }

    bool beginLoad() override;
    void onOpen(int64_t expectedLength) override;
    bool onFinalURL(const char* text) override;
    void onData(const uint8_t* bytes, int64_t length) override;
    void onComplete() override;
    void onError() override;

private:
    // The load may not go on: it stops, and the Loader hears a
    // securityError with the error and both contents' URLs.
    void refuse(int32_t errorId, SecurityContext* loaded);

    LoaderObject* loader_;
    SecurityContext* requester_;
    bool opened_ = false;
};

}  // namespace tuvo
