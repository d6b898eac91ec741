/*
 * Queues policy-file loads and carries each from asked for, through started, to finished.
 * startLoad only records a request; service, run by the frame tick, gives waiting requests a
 * PolicyFileLoader with a PolicyFileStream as its target and then delivers at most one finished
 * request to its handler. loadUrlPolicy sits between the two: it stores the result in the matching
 * request and calls no handler. All of them work on requests_, which a request leaves on delivery
 * or through cancelLoad.
 */
#include "player/net/policy/PolicyRequestService.h"

#include <algorithm>

#include "player/base/ParsedURL.h"
#include "player/core/CorePlayer.h"
#include "player/movie/PolicyFileStream.h"
#include "player/net/url/URLLoaderCore.h"

namespace tuvo {

namespace {

// The loader of one URL policy file: the bytes fill a PolicyFileStream,
// whose end comes back to the service with the URL asked for, the final
// URL and the response's headers. The load runs for the player itself: no
// access check applies to it.
class PolicyFileLoader final : public URLLoaderCore {
public:
    explicit PolicyFileLoader(CorePlayer* player) : URLLoaderCore(player) {}
    bool onFinalURL(const char* text) override {
        if (released())
            return true;
        if (SwfMovie* movie = targetMovie())
            movie->finalUrl = text ? text : "";
        return true;
    }
};

}  // namespace

PolicyRequestService::PolicyRequestService(CorePlayer* player) : player_(player) {}

PolicyRequestService::~PolicyRequestService() {
    if (listening_ && player_)
        player_->frameListeners().remove(this);
}

void PolicyRequestService::startLoad(const std::string& url, PolicyRequestHandler* handler) {
    if (!handler)
        return;
    // Here the handler is called back before startLoad returns, with the requested URL standing in
    // for the final one.
    if (!player_ || player_->isClosing()) {
        handler->policyRequestEnded(url, url, false, "", {});
        return;
    }
    // Registered once; listening_ is not lowered again, and the destructor relies on it to take
    // this object off the list.
    if (!listening_) {
        player_->frameListeners().add(this);
        listening_ = true;
    }
    auto request = std::make_unique<Request>();
    request->url = url;
    request->handler = handler;
    requests_.push_back(std::move(request));
}

void PolicyRequestService::cancelLoad(PolicyRequestHandler* handler) {
    // Removes waiting, running and finished requests alike, so a stream that ends later finds none
    // of this handler's to fill.
    requests_.erase(std::remove_if(requests_.begin(), requests_.end(),
                                   [&](const std::unique_ptr<Request>& r) { return r->handler == handler; }),
                    requests_.end());
}

void PolicyRequestService::start(Request& request) {
    // Set first: service starts only requests without this mark, and loadUrlPolicy fills only
    // those with it.
    request.started = true;
    auto* loader = new PolicyFileLoader(player_);
    auto* target = new (player_->collector(), AllocWithPointers) PolicyFileStream(player_);
    target->setUrl(request.url);
    loader->setTargetMovie(target);
    StreamRequest stream;
    stream.url.setResolved(request.url.c_str(), nullptr, ParsedURL::Resolve::No);
    stream.kindFlags = 0;
    loader->startRequest(stream);
    queueLoader(player_, loader);
}

void PolicyRequestService::service() {
    if (!player_ || player_->isClosing())
        return;
    // The newest asked for starts first.
    for (size_t i = requests_.size(); i-- > 0;)
        if (!requests_[i]->started)
            start(*requests_[i]);
    // Takes the earliest asked among the finished, although the loop above starts from the back.
    auto finished = std::find_if(requests_.begin(), requests_.end(),
                                 [](const std::unique_ptr<Request>& r) { return r->finished; });
    if (finished == requests_.end())
        return;
    // Off the list first: the handler may ask for more.
    std::unique_ptr<Request> done = std::move(*finished);
    // The move left a null pointer in this slot, which the searches over requests_ would
    // dereference if it stayed.
    requests_.erase(finished);
    done->handler->policyRequestEnded(done->url, done->finalUrl, done->success, done->text.c_str(), done->headers);
}

size_t PolicyRequestService::finishedCount() const {
    return size_t(std::count_if(requests_.begin(), requests_.end(),
                                [](const std::unique_ptr<Request>& r) { return r->finished; }));
}

void PolicyRequestService::loadUrlPolicy(const char* finalUrl, const char* url, bool success, const char* text,
                                         const std::vector<ResponseHeader>& headers) {
    for (const std::unique_ptr<Request>& r : requests_) {
        // With two running loads of one URL, the first end fills the older request and the second
        // end the other. The comparison is exact, case included.
        if (!r->started || r->finished || r->url != (url ? url : ""))
            continue;
        r->finished = true;
        r->finalUrl = finalUrl ? finalUrl : r->url;
        r->success = success;
        r->text = text ? text : "";
        r->headers = headers;
        return;
    }
}

}  // namespace tuvo
