// The player's loads of URL policy files, for its policy-file cache: a
// load asked for waits until the next tick, when it starts through the
// player's URL loads (the newest asked first); a finished load (its bytes,
// final URL and response headers) goes back to its handler on a tick, one
// load a tick, never from inside the network's callback. Serviced on the
// player's frame listener list from its first load on. Main thread.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "player/core/FrameListenerList.h"
#include "player/moviemodel/PlayerMovieState.h"

namespace tuvo {

class CorePlayer;

class PolicyRequestHandler {
public:
    // The load of requestedUrl ended (success false: it failed or was
    // refused; text is what arrived, zero-terminated).
    virtual void policyRequestEnded(const std::string& requestedUrl, const std::string& finalUrl, bool success,
                                    const char* text, const std::vector<ResponseHeader>& headers) = 0;

protected:
    ~PolicyRequestHandler() = default;
};

class PolicyRequestService final : public FrameListener, public PolicyLoadReceiver {
public:
    explicit PolicyRequestService(CorePlayer* player);
    ~PolicyRequestService() override;
    PolicyRequestService(const PolicyRequestService&) = delete;
    PolicyRequestService& operator=(const PolicyRequestService&) = delete;

    // A closing player fails the load at once.
    void startLoad(const std::string& url, PolicyRequestHandler* handler);
    // The handler's loads are forgotten (their transfers end unheard).
    void cancelLoad(PolicyRequestHandler* handler);
    // Starts what waits, then hands over the first finished load.
    void service();
    bool frameTick() override {
        service();
        return false;
    }
    // Loads asked for and not yet handed over, and those of them finished.
    size_t requestCount() const { return requests_.size(); }
    size_t finishedCount() const;

    // ---- PolicyLoadReceiver: a policy-file stream's end ----
    void loadUrlPolicy(const char* finalUrl, const char* url, bool success, const char* text,
                       const std::vector<ResponseHeader>& headers) override;

private:
    struct Request {
        std::string url;
        PolicyRequestHandler* handler = nullptr;
        bool started = false, finished = false;
        std::string finalUrl;
        bool success = false;
        std::string text;
        std::vector<ResponseHeader> headers;
    };
    void start(Request& request);

    CorePlayer* player_;
    bool listening_ = false;
    std::vector<std::unique_ptr<Request>> requests_;  // first asked first
};

}  // namespace tuvo
