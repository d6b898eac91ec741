// URLLoaderCore: the player-side consumer of one URL load, base of every
// loader (the Loader's, URLStream's, sounds', downloads'). It creates its
// platform stream, fills it with the request (startRequest, or
// loadRequest for a script URLRequest) and turns the stream's reports into
// player work: by default the bytes fill the target movie; subclasses take
// them for themselves.
//
// Lifetime: the stream owns the loader (its destructor deletes it); the
// loader releases the stream exactly once, when the load completes, fails
// or is cancelled, and after that every report is ignored.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "player/net/url/URLStreamCore.h"
#include "vm/gc/RootRegion.h"

namespace tuvo {

class NetworkASyncRegistry;
class SecurityContext;

class URLLoaderCore : public RootRegion, public URLStreamClient {
public:
    explicit URLLoaderCore(CorePlayer* player);
    ~URLLoaderCore() override;

    URLStreamCore* stream() const { return stream_; }
    // Keeps reportedURL (the URL the target reports instead of the request
    // URL, for a request served from a local copy), then stores the request.
    void startRequest(const StreamRequest& request);
    // Cancels the load (through onError).
    void cancel() { onError(); }
    // Starts the transfer of the stored request (the player's loader queue
    // calls it in turn); a loader whose content must first be allowed to
    // read the URL starts it only once that is decided.
    virtual void startTransfer() { stream_->start(); }
    // The stream was released by this loader (the load is over).
    bool released() const { return !stream_ || stream_->ownerReleased(); }

    void setTargetMovie(SwfMovie* movie) { targetMovie_ = movie; }

    // The loader of the stream with that id (a released one too, when asked).
    static URLLoaderCore* findByStreamId(NetworkASyncRegistry& registry, uint32_t id, bool includeReleased);

    // ---- URLStreamClient ----
    CorePlayer* player() override { return player_; }
    void createTarget() override {}
    void onDataEvent(const char* text) override { (void)text; }
    SwfMovie* targetMovie() override { return targetMovie_; }
    bool survivesReset() override;
    bool beginLoad() override;
    void onResponseHeaders(const HttpHeaderBlock& headers, int32_t status) override;
    void onOpen(int64_t expectedLength) override;
    bool onFinalURL(const char* text) override;
    void onData(const uint8_t* bytes, int64_t length) override;
    void onComplete() override;
    void onError() override;
    void releaseLoadRecord() override {}
    void release() override { delete this; }
    URLLoaderCore* loader() override { return this; }

protected:
    // Releases the stream (once); later reports are ignored.
    void releaseStream();
    // The cross-domain check of a data load's final URL answered.
    virtual void finalURLChecked(bool allowed);
    // A data load whose final URL waits for its cross-domain check holds
    // what arrives meanwhile and passes it on once allowed.
    bool accessPending() const { return accessPending_; }
    // A movie the player loads for content (into a level, or the source of
    // an import) runs in the sandbox of its own URL: once the final URL is
    // known, the target movie without a context gets the one of that URL,
    // of the requesting content's kind and version.
    void adoptContextOfUrl();

    CorePlayer* player_;
    URLStreamCore* stream_ = nullptr;
    SwfMovie* targetMovie_ = nullptr;
    std::string reportedURL_;
    bool inErrorHandler_ = false;

private:
    friend class FinalUrlCheck;
    void replayHeld();

    bool accessPending_ = false;
    // What arrived while the check was pending.
    bool heldOpen_ = false;
    int64_t heldLength_ = 0;
    std::vector<uint8_t> heldData_;
    bool heldComplete_ = false;
};

// The loaders the player queued since the last pass (the started
// requests): with Announce each whose stream still stands has its transfer
// started, and a telemetry session hears of its URL and stream id; Quiet
// (a reset: the content that asked is gone) lets them all go unstarted.
enum class StartedRequests : uint8_t { Announce, Quiet };
void announceStartedRequests(CorePlayer* player, StartedRequests mode);
// Appends the loader to the player's loader queue.
void queueLoader(CorePlayer* player, URLLoaderCore* loader);
// The answer of a check that decides whether a stream's load may go (a
// StreamAccessCheck answer): its transfer starts, or the load is cancelled
// (it fails as a refused one). Nothing for a load given up meanwhile.
void startQueuedRequest(URLStreamCore* stream, const char* url, bool allowed);
// Makes the URL load of one load into the player: the request of a
// resolved URL, a POST of postBody with the header block's text when a
// body is given (it may be empty), a GET otherwise, judged in the context
// (none: the player's own) as a request of requestKind for content of
// swfVersion. The transfer starts when the loader is started (from the
// player's loader queue, or once an access check allowed it).
class HttpHeaderBlock;
void loadFile(URLLoaderCore* loader, const char* resolvedUrl, const std::vector<uint8_t>* postBody,
              const HttpHeaderBlock* headers, SecurityContext* context, int32_t requestKind, int32_t swfVersion);
// Starts a GET of url (resolved for the context) as a load of the player
// for content of the running version (legacy sounds and movies): queued,
// or, with checkPolicyFile, once the server's policy file lets the content
// read it.
// What a load into the player posts: the body and the header text of a
// request (its content type on the first line, then "Name: value" lines).
struct PlayerLoadBody {
    std::vector<uint8_t> bytes;
    std::string headers;
};
void startPlayerLoad(URLLoaderCore* loader, const char* url, SecurityContext* context, bool checkPolicyFile,
                     const PlayerLoadBody* post = nullptr);

}  // namespace tuvo
