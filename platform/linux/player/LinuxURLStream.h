// LinuxURLStream: the platform's URL stream. Local URLs (file:, app:,
// app-storage:) are read from the player's file system, at once up to
// 64 KiB and on a thread of their own beyond; http and https go over
// libcurl (CurlHttpTransfer), one transfer on a thread of its own.
//
// The worker never calls the stream's client: what it sees travels to the
// main thread as asynchronous messages, whose delivery makes the stream's
// reports there (and the registry drops them once the owner released the
// stream). Bodies travel through a delivery window: the worker reads no
// further while kDeliveryWindowBytes of them wait for the main thread. A redirect ends a transfer; the main thread decides and the
// stream issues the next one (restartAfterRedirect). So does a server
// certificate that fails the checks: the loader's content may accept it,
// and the transfer is made again trusting that certificate's key alone.
//
// Worker flag: cleared on the main thread before a thread starts, set as
// the thread's last act on the stream's state; the destructor stops and
// joins a thread still running, so nothing a thread touches after it
// goes before the thread ends.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "player/net/url/URLStreamCore.h"

namespace tuvo {

class CurlHttpTransfer;
class DeliveryWindow;
class PlatformFileStream;
class TSafeThread;
struct HttpRequestSpec;

class LinuxURLStream final : public URLStreamCore {
public:
    // Local files up to this size are read at once, larger ones on a
    // thread; either way in blocks of this size.
    static constexpr int64_t kLocalChunkBytes = 0x10000;
    // Redirects one load follows at most; the next one fails it.
    static constexpr int32_t kMaxRedirects = 20;
    // Bytes of one load posted to the main thread and not yet taken: the
    // worker reads no further while this much is in flight.
    static constexpr size_t kDeliveryWindowBytes = size_t(4) << 20;

    LinuxURLStream(CorePlayer* player, URLStreamClient* client);
    ~LinuxURLStream() override;

    // The platform's stream factory (installed when the player starts).
    static URLStreamCore* create(CorePlayer* player, URLStreamClient* client);

    void start() override;
    void restartAfterRedirect(Redirect redirect) override;
    // The owner let go, or the player shuts down: a running worker stops.
    void close() override;
    void shutdown() override;
    void waitFinished(int32_t msLeft, int32_t msTotal) override;
    bool waitsForOwner() override;

    // ---- delivered on the main thread ----
    // A transfer ended in a redirect.
    void redirected(int32_t status, const std::string& location);
    // The rest of a transfer is not wanted (the load stopped at its head).
    void stopWorker();
    // A transfer ended on a server certificate that failed the checks: the
    // loader decides, and an accepted certificate (its key, publicKey) is
    // trusted by the transfer made again; otherwise the load fails.
    void certificateRefused(const std::string& message, const std::string& publicKey);

private:
    class Poster;

    void loadLocal();
    bool startTransfer();
    HttpRequestSpec requestSpec();
    // Starts a worker running body; false (the flag left set) when no
    // thread could be made.
    bool startWorker(void (LinuxURLStream::*body)());
    void transferBody();
    void localReadBody();
    void workerDone();
    void joinWorker();

    std::unique_ptr<TSafeThread> thread_;
    std::unique_ptr<Poster> poster_;
    std::unique_ptr<CurlHttpTransfer> transfer_;
    std::unique_ptr<PlatformFileStream> file_;
    // Shared with the messages in flight, which may outlive the stream.
    std::shared_ptr<DeliveryWindow> window_;
    std::atomic<bool> stopRequested_{false};
    std::mutex finishLock_;
    std::condition_variable finished_;
    bool started_ = false;
    int32_t redirects_ = 0;
    // Where the request's credentials may go: the origin of the URL the
    // load began with (a redirect elsewhere goes without them).
    std::string credentialOrigin_;
    // The certificate key the loader accepted, for transfers to its origin
    // only.
    std::string acceptedPublicKey_;
    std::string acceptedOrigin_;
};

}  // namespace tuvo
