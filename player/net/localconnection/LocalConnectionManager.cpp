/*
 * Connects a player's endpoints with a mailbox shared between processes. Listening changes the
 * mailbox at once, under its lock, and keeps a local copy of the name; sending just queues the
 * message, and tick later moves it into the mailbox. Each tick first receives and then posts, in
 * two separate locked sections, and calls the endpoints with the lock released. The managers are
 * held in a per-player table and are made on first request.
 */
#include "player/net/localconnection/LocalConnectionManager.h"

#include <algorithm>
#include <memory>

#include "player/core/CorePlayer.h"
#include "player/core/PlayerStateTable.h"
#include "player/core/PlayerSteps.h"
#include "player/net/localconnection/LocalMailboxBlock.h"
#include "player/net/localconnection/SharedMailbox.h"
#include "vm/gc/Telemetry.h"

namespace tuvo {

namespace {

// A player's two managers.
struct LocalConnectionManagers {
    // Indexed by perUser: 0 for the machine's mailbox, 1 for the user's.
    std::unique_ptr<LocalConnectionManager> kinds[2];
};

PlayerStateTable<LocalConnectionManagers>& localConnectionManagers() {
    return PlayerStateTable<LocalConnectionManagers>::instance();
}

}  // namespace

// A failed attach leaves the slot empty, so the next call tries again.
LocalConnectionManager* LocalConnectionManager::of(CorePlayer* player, bool perUser) {
    LocalConnectionManagers& m =
        localConnectionManagers().of(player, [](CorePlayer*) { return std::make_unique<LocalConnectionManagers>(); });
    std::unique_ptr<LocalConnectionManager>& kind = m.kinds[perUser ? 1 : 0];
    if (!kind) {
        SharedMailbox* mailbox = SharedMailbox::attach(perUser);
        if (!mailbox)
            return nullptr;
        kind = std::make_unique<LocalConnectionManager>(player, mailbox);
    }
    return kind.get();
}

// Makes nothing: null means that no manager of this kind has been made for the player.
LocalConnectionManager* LocalConnectionManager::existing(CorePlayer* player, bool perUser) {
    LocalConnectionManagers* m = localConnectionManagers().find(player);
    return m ? m->kinds[perUser ? 1 : 0].get() : nullptr;
}

void forgetLocalConnections(CorePlayer* player) { localConnectionManagers().take(player); }

LocalConnectionManager::LocalConnectionManager(CorePlayer* player, SharedMailbox* mailbox)
    : player_(player), mailbox_(mailbox) {
    if (FrameLoop* loop = player->frameLoop())
        loop->addService(this);
}

// The service is removed first, so that the loop no longer holds a manager being torn down. The
// lock has its own scope because it uses the mailbox and must be released before detach. If
// locking fails, the names stay in the block under this process's owner tag.
LocalConnectionManager::~LocalConnectionManager() {
    if (FrameLoop* loop = player_->frameLoop())
        loop->removeService(this);
    {
        MailboxLock lock(mailbox_);
        if (lock.ok())
            for (const LocalConnectionCore& l : listeners_)
                LocalMailboxBlock(mailbox_->block()).removeListener(l.fullName, l.sandboxType, mailbox_->ownerTag());
    }
    mailbox_->detach();
}

// The local entry is added after the block has accepted the name, so a refusal leaves both sides
// as they were. An endpoint holds one name at a time.
bool LocalConnectionManager::listen(LocalConnectionEndpoint* endpoint, const std::string& fullName,
                                    int32_t sandboxType) {
    for (const LocalConnectionCore& l : listeners_)
        if (l.endpoint == endpoint)
            return false;
    MailboxLock lock(mailbox_);
    if (!lock.ok() || !LocalMailboxBlock(mailbox_->block())
                           .addListener(fullName, sandboxType, sandboxType, kProtocolVersion, mailbox_->ownerTag()))
        return false;
    listeners_.push_back({endpoint, fullName, sandboxType});
    return true;
}

bool LocalConnectionManager::stopListening(LocalConnectionEndpoint* endpoint) {
    for (size_t i = 0; i < listeners_.size(); ++i) {
        if (listeners_[i].endpoint != endpoint)
            continue;
        // Copied, because the erase destroys the element while its name is still needed for the
        // block. The local entry goes even when the lock then fails, so false does not mean that
        // the endpoint still listens.
        LocalConnectionCore l = listeners_[i];
        listeners_.erase(listeners_.begin() + long(i));
        MailboxLock lock(mailbox_);
        return lock.ok() &&
               LocalMailboxBlock(mailbox_->block()).removeListener(l.fullName, l.sandboxType, mailbox_->ownerTag());
    }
    return false;
}

int32_t LocalConnectionManager::listenerVersion(const std::string& fullName, int32_t sandboxType) {
    MailboxLock lock(mailbox_);
    return lock.ok() ? LocalMailboxBlock(mailbox_->block()).listenerVersion(fullName, sandboxType) : 0;
}

// True means queued, not posted: the outcome reaches the sender later through reportLocalPost. An
// empty message is refused here because a length of 0 marks the mailbox as free.
bool LocalConnectionManager::send(LocalConnectionEndpoint* sender, std::vector<uint8_t> message, int32_t protocol,
                                  int32_t swfVersion, int32_t sandboxType) {
    if (message.empty() || message.size() > kMailboxMaxMessage)
        return false;
    queue_.push_back({sender, std::move(message), protocol, swfVersion, sandboxType});
    return true;
}

// The queue holds bare pointers, so an endpoint must come through here before it is destroyed;
// tick tests for the null before it reports.
void LocalConnectionManager::forget(LocalConnectionEndpoint* endpoint) {
    stopListening(endpoint);
    for (LocalConnectionMessage& o : queue_)
        if (o.sender == endpoint)
            o.sender = nullptr;
}

void LocalConnectionManager::tick() {
    if (idle())
        return;
    TelemetrySpan span(".network.localconnection.idle", player_->telemetry().session());
    LocalConnectionEndpoint* receiver = nullptr;
    std::vector<uint8_t> incoming;
    {
        MailboxLock lock(mailbox_);
        if (!lock.ok())
            return;
        LocalMailboxBlock block(mailbox_->block());
        // A mailbox set up anew (it could not be read) has lost the names
        // this player listens under: they go back.
        for (const LocalConnectionCore& l : listeners_)
            if (!block.hasListener(l.fullName, l.sandboxType, mailbox_->ownerTag()))
                block.addListener(l.fullName, l.sandboxType, l.sandboxType, kProtocolVersion, mailbox_->ownerTag());
        // Expiry runs before the lookup, so a message past its time is dropped even if its
        // listener is in this player.
        block.expireMessage(SharedMailbox::now());
        std::string target;
        if (!listeners_.empty() && block.targetName(&target, kTargetNameLimit)) {
            for (const LocalConnectionCore& l : listeners_)
                if (equalsIgnoringAsciiCase(l.fullName, target)) {
                    size_t length;
                    const uint8_t* bytes = block.message(&length);
                    // The bytes are copied out under the lock, since another player may post over
                    // them once the message is cleared and the lock released.
                    incoming.assign(bytes, bytes + length);
                    block.clearMessage();
                    receiver = l.endpoint;
                    break;
                }
        }
    }
    // Called outside the lock, because the endpoint may come back into listen, stopListening or
    // listenerVersion, which take the lock themselves.
    if (receiver)
        receiver->deliverLocalMessage(incoming);

    // Tested after the delivery, so a message queued by the receiver can still go out in this tick
    // if it is the first.
    if (queue_.empty())
        return;
    PostResult result;
    {
        MailboxLock lock(mailbox_);
        if (!lock.ok())
            return;
        const LocalConnectionMessage& o = queue_.front();
        result = LocalMailboxBlock(mailbox_->block())
                     .postMessage(o.bytes.data(), o.bytes.size(), o.swfVersion, o.protocol, o.sandboxType,
                                  SharedMailbox::now());
    }
    // The message stays at the front and is tried again next tick, which keeps the sending order.
    // A refused one is removed below and reported as not posted.
    if (result == PostResult::Busy)
        return;
    // The entry is popped before the report, so the sender may call send or forget from it without
    // disturbing the message being handled.
    LocalConnectionEndpoint* sender = queue_.front().sender;
    queue_.pop_front();
    if (sender)
        sender->reportLocalPost(result == PostResult::Posted);
}

namespace {

const PlayerStepRegistration forgetLocalConnectionsStep(PlayerMoment::ReleaseBeforeVM, 40, &forgetLocalConnections);

}  // namespace

}  // namespace tuvo
