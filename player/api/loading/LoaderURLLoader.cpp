#include "player/api/loading/LoaderURLLoader.h"

#include <algorithm>
#include <cstdint>

#include "player/api/loading/LoaderObject.h"
#include "player/core/CorePlayer.h"
#include "player/moviemodel/SwfMovie.h"
#include "player/security/PlayerSecurityState.h"
#include "player/security/RealmPolicy.h"
#include "player/security/SecurityContext.h"
#include "player/security/SecurityContextTable.h"

namespace tuvo {

namespace {

constexpr int32_t kUrlNotFoundMessage = 2035;
constexpr int32_t kLoadNeverCompletedMessage = 2036;

}  // namespace

LoaderURLLoader::LoaderURLLoader(CorePlayer* player, LoaderObject* loader, SwfMovie* target,
                                 SecurityContext* requester)
    : URLLoaderCore(player), loader_(loader), requester_(requester) {
    targetMovie_ = target;
    loader_->incrementRef();
}

LoaderURLLoader::~LoaderURLLoader() { dropLoader(); }

void LoaderURLLoader::dropLoader() {
    if (LoaderObject* l = loader_) {
        loader_ = nullptr;
        l->urlLoaderGone(this);
        l->decrementRef();
    }
}

bool LoaderURLLoader::beginLoad() { return loader_ && URLLoaderCore::beginLoad(); }

void LoaderURLLoader::onOpen(int64_t expectedLength) {
    if (released() || !loader_)
        return;
    opened_ = true;
    if (SwfMovie* movie = targetMovie_)
        movie->markOpened();
    if (loader_)
        loader_->announceLength(uint32_t(std::clamp<int64_t>(expectedLength, 0, UINT32_MAX)));
}

bool LoaderURLLoader::onFinalURL(const char* text) {
    if (!URLLoaderCore::onFinalURL(text))
        return false;
    SwfMovie* movie = targetMovie_;
    if (released() || !movie || !loader_)
        return true;
    // The content runs in the sandbox of where it came from.
    ParsedURL parsed(movie->url.c_str(), nullptr, ParsedURL::Resolve::No);
    ContextLookup lookup;
    lookup.requestType = kRequestMovie;
    // As for bytes: the Loader's content is judged as script-3 content of
    // the loading code's version until its own header says otherwise.
    lookup.isAs3 = true;
    lookup.swfVersion = requester_ ? requester_->swfVersion() : 0;
    lookup.movie = movie;
    lookup.loadingContext = requester_;
    if (SecurityContext* context = player_->security().contexts().findOrCreate(parsed, lookup)) {
        // The sandboxes of the two contents may keep one from loading the
        // other (local-with-file and local-with-networking content, content
        // outside the application loading the application's): the load
        // ends in a securityError before any of the content is seen.
        if (int32_t refused = RealmPolicy::movieLoadRefusal(requester_, context)) {
            refuse(refused, context);
            return false;
        }
        // Content another domain's server lets the loader read joins the
        // loader's security domain when the loader named it; without the
        // server's leave it keeps its own.
        if (requester_ && movie->codeLoadMode == SwfMovie::CodeLoadMode::LoaderContext &&
            context->effectiveRealm() != requester_->effectiveRealm() && loader_->streamAccess() == 1)
            context = requester_;
        SecurityRealm* realm = context->effectiveRealm();
        SecurityRealm* from = requester_ ? requester_->effectiveRealm() : nullptr;
        if (realm && from && !realm->toplevel()) {
            realm->setToplevel(from->toplevel());
            realm->setDomainEnvironment(from->domainEnvironment());
        }
        movie->setSecurityContext(context);
    }
    return true;
}

void LoaderURLLoader::refuse(int32_t errorId, SecurityContext* loaded) {
    LoaderObject* loader = loader_;
    if (!loader)
        return;
    loader->incrementRef();
    releaseStream();
    dropLoader();
    ExecCore* core = loader->core();
    String* from = core->newStringFromUTF8CString(requester_ ? requester_->effectiveUrl().text() : "");
    String* what = core->newStringFromUTF8CString(loaded->effectiveUrl().text());
    loader->failWithSecurityError(errorId, from, what);
    loader->decrementRef();
}

void LoaderURLLoader::onData(const uint8_t* bytes, int64_t length) {
    if (released() || !loader_ || player_->reset().isQuitting() || length <= 0)
        return;
    loader_->deliver(bytes, length);
}

void LoaderURLLoader::onComplete() {
    if (released())
        return;
    LoaderObject* loader = loader_;
    if (loader)
        loader->finishTarget();
    releaseStream();
    dropLoader();
}

void LoaderURLLoader::onError() {
    if (inErrorHandler_ || released())
        return;
    inErrorHandler_ = true;
    releaseStream();
    if (LoaderObject* loader = loader_; loader && !player_->isClosing())
        loader->failIO(opened_ ? kLoadNeverCompletedMessage : kUrlNotFoundMessage);
    // Nothing more reaches the Loader, which may go before the stream does.
    dropLoader();
    inErrorHandler_ = false;
}

}  // namespace tuvo
