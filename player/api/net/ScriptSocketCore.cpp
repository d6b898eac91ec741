/*
 * Connects a script's socket object to a host, queues what arrives and passes the connection's
 * events to the owner. A connect runs from startConnect through an access request to
 * accessAnswered and onAccessResult, which dials by address or by name, and onConnectResult
 * reports how that ended. The socket and its owner can part at any of these steps, so owner_ is
 * tested before it is used.
 */
#include "player/api/net/ScriptSocketCore.h"

#include <sys/socket.h>

#include <algorithm>
#include <cstring>

#include "player/api/net/SocketObject.h"
#include "player/base/CStringHelpers.h"
#include "player/core/CorePlayer.h"
#include "player/core/CoreSettings.h"
#include "player/security/SecurityContext.h"
#include "player/security/UrlStream.h"

namespace tuvo {

namespace {

// The access request of one connect: it finds its socket again by the
// registry id (the socket may be gone by the time the policy files
// answer).
class SocketAccessRequest final : public UrlStream {
public:
    SocketAccessRequest(CorePlayer* player, SecurityContext* context, Completion completion, const char* contentUrl,
                        const char* location, uint32_t coreId)
        : UrlStream(player, context, completion, contentUrl, location, contentUrl, location, options()),
          coreId(coreId) {}
    uint32_t coreId;

private:
    static Options options() {
        Options o;
        o.realmKind = kStreamRealmExact;
        return o;
    }
};

}  // namespace

ScriptSocketCore::ScriptSocketCore(CorePlayer* player, SocketObject* owner, SocketTransport transport)
    : PlatformSocketCore(player, transport), owner_(owner) {}

ScriptSocketCore::ScriptSocketCore(CorePlayer* player, SocketObject* owner, int acceptedDescriptor)
    : PlatformSocketCore(player, acceptedDescriptor), owner_(owner) {}

ScriptSocketCore::~ScriptSocketCore() {
    if (SocketObject* o = owner_) {
        // Cleared before the call, so that nothing coreGone sets off can reach the owner through
        // this socket again.
        owner_ = nullptr;
        o->coreGone(this);
    }
}

Toplevel* ScriptSocketCore::toplevel() const { return owner_ ? owner_->toplevel() : nullptr; }

void ScriptSocketCore::read(void* destination, uint32_t n) {
    // A read that takes a large run of what the kernel holds takes it from
    // there straight into its destination; small ones (the typed reads, a
    // header) move it into the queue first, once, not one system call each.
    constexpr uint32_t kDirectReadBytes = 16384;
    // The queue holds the older bytes, so it is emptied before anything is taken from what is
    // still owed.
    checkAvailable(n);
    auto* out = static_cast<uint8_t*>(destination);
    uint32_t queued = receive_.take(out, n);
    uint32_t rest = n - queued;
    if (rest == 0)
        return;
    // With an empty queue and 1000 bytes owed, a read of 4 pulls them into the queue and takes 4
    // from there. A read of 20000 with 500 queued has 19500 left, over the limit, and reads
    // directly. So does a read of all that is owed, which would leave nothing to queue.
    if (rest < kDirectReadBytes && rest < owedBytes()) {
        pullOwed(receive_);
        if (receive_.take(out + queued, rest) == rest)
            return;
    } else if (readOwed(out + queued, rest) == rest) {
        return;
    }
    throwEndOfFile();
}

void ScriptSocketCore::write(const void* source, uint32_t n) { appendToSend(static_cast<const uint8_t*>(source), n); }

void ScriptSocketCore::disconnect() {
    // The owner is let go before the connection closes, so events raised by closing find no owner
    // to tell.
    if (SocketObject* o = owner_) {
        owner_ = nullptr;
        o->coreGone(this);
    }
    closeConnection();
    if (!ownerReleased())
        releaseFromOwner();
}

void ScriptSocketCore::startConnect(const std::string& host, int32_t port, int32_t kind, bool keepNagle) {
    if (ownerReleased() || !owner_)
        return;
    // Kept in the object because the connect itself starts later, in onAccessResult.
    keepNagle_ = keepNagle;
    connectHost_ = host;
    bool tls = transport() == SocketTransport::Tls;
    std::string location =
        std::string(tls ? "tlssocket://" : "xmlsocket://") + socketLocationHost(host) + ":" + std::to_string(port);
    SecurityContext* context = owner_->connectContext();
    const char* contentUrl = context ? context->effectiveUrl().text() : "";
    if (!socketsEnabledFor(player_, host)) {
        SocketObject* o = owner_;
        // Reported before disconnect, which clears owner_.
        o->refusedByConfiguration(location);
        failed = false;
        disconnect();
        return;
    }
    auto* request = new SocketAccessRequest(player_, context, accessAnswered, contentUrl, location.c_str(), id());
    // The port goes along in the request, and onAccessResult reads it back from there.
    request->policy.isTls = tls;
    request->policy.addressState = kind;
    request->policy.port = port;
    resolveStreamAccess(request);
}

void ScriptSocketCore::accessAnswered(UrlStream* request, bool allowed) {
    auto* r = static_cast<SocketAccessRequest*>(request);
    NetworkASyncObject* found = networkRegistry().findById(r->coreId);
    SocketCore* socket = asyncObjectAs<SocketCore>(found);
    // Null when no socket core has that id any more; the answer is then dropped.
    if (!socket)
        return;
    static_cast<ScriptSocketCore*>(socket)->onAccessResult(request, allowed);
}

void ScriptSocketCore::onAccessResult(UrlStream* request, bool allowed) {
    if (ownerReleased() || !owner_)
        return;
    if (!allowed) {
        // The script learns of it when its time-out runs.
        failed = true;
        return;
    }
    const PolicyQuestion& q = request->policy;
    bool started;
    if (q.address.valid() && (q.addressState == kAddressFromRealm || q.addressState == kAddressFromPolicySocket)) {
        // Reached when the host this socket last dialled by address comes back as the answer:
        // dialling it again would repeat the same attempt, so it ends as an I/O error.
        if (address_.valid() && address_.sameHostAs(q.address)) {
            owner_->onIOError();
            return;
        }
        connectKind_ = q.addressState;
        address_ = q.address;
        started = connectToAddress(address_, connectHost_.c_str(), q.port, keepNagle_);
    } else {
        // Any kind but kAddressFromRealm makes onConnectResult report a failure instead of asking
        // the policy files again.
        connectKind_ = kAddressFromPolicySocket;
        started = connectByName(connectHost_.c_str(), q.port, keepNagle_);
    }
    // Tested anew, since the socket may have been released or lost its owner while the connect was
    // starting.
    if (!started && !ownerReleased() && owner_)
        owner_->onIOError();
}

void ScriptSocketCore::onConnectResult(bool connectFailed) {
    SocketObject* o = owner_;
    if (!o)
        return;
    o->connectResultReported(this);
    if (connectFailed) {
        if (connectKind_ == kAddressFromRealm) {
            // The realm's remembered address did not answer: the policy
            // files are asked about the host again.
            o->startConnect(remoteHost(), remotePort(), 1);
            return;
        }
        o->onIOError();
        return;
    }
    // A connection that succeeds after the time-out was checked is dropped: the owner gets
    // coreGone through disconnect, not onConnect.
    if (timeoutChecked) {
        failed = true;
        disconnect();
        return;
    }
    o->onConnect();
}

void ScriptSocketCore::onPeerClosed() {
    if (SocketObject* o = owner_)
        o->onClose();
}

void ScriptSocketCore::onSendProgress(uint32_t pending, uint32_t sent) {
    if (SocketObject* o = owner_)
        o->onOutputProgress(pending, sent);
}

void ScriptSocketCore::onData(int32_t kind, const uint8_t* bytes, uint32_t count) {
    SocketObject* o = owner_;
    if (!o)
        return;
    if (kind == kSocketDataError) {
        o->onIOError();
        return;
    }
    // Queued before the owner is told, so a handler that reads at once finds the bytes.
    receive_.write(bytes, count);
    o->onSocketData(count);
}

// Only a count comes here: unlike onData, it leaves receive_ as it is.
void ScriptSocketCore::onQueued(uint32_t count) {
    if (SocketObject* o = owner_)
        o->onSocketData(count);
}

int32_t ScriptSocketCore::askSelfSignedTrust() { return owner_ ? owner_->askSelfSignedTrust() : kSelfSignedNotAsked; }

}  // namespace tuvo
