// A player's side of a LocalConnection mailbox (one manager per player and
// mailbox kind, the machine's and the user's, made on first use): the
// names its objects listen under and the queue of the messages they send.
// Each tick of the player it puts back any of its names the mailbox lost
// (one set up anew), takes a message addressed to one of its listeners out
// of the mailbox and hands it over, drops a message that waited too long
// for its listener, and posts its first queued message when the mailbox is
// free, telling the sender whether it went. Its entries carry the owner tag
// of its process, so that they are dropped when the process dies.
//
// The script objects are the endpoints; an endpoint that goes away calls
// forget, which removes its listener and keeps its queued messages (they
// are still posted) without their report. Everything runs on the player's
// thread; the mailbox is shared with every player of the machine.
#pragma once

#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "player/core/FrameLoop.h"

namespace tuvo {

class CorePlayer;
class SharedMailbox;

class LocalConnectionEndpoint {
public:
    // A message from the mailbox for the name this endpoint listens under.
    virtual void deliverLocalMessage(const std::vector<uint8_t>& message) = 0;
    // Whether a message this endpoint sent was posted.
    virtual void reportLocalPost(bool posted) = 0;

protected:
    // Endpoints are not destroyed through this face.
    ~LocalConnectionEndpoint() = default;
};

class LocalConnectionManager final : public FrameLoopService {
public:
    // The protocol version this engine writes and reads.
    static constexpr char kProtocolVersion = '3';
    // A message's target name is read into this many bytes.
    static constexpr size_t kTargetNameLimit = 1024;

    // Null when the mailbox cannot be attached.
    static LocalConnectionManager* of(CorePlayer* player, bool perUser);
    static LocalConnectionManager* existing(CorePlayer* player, bool perUser);

    LocalConnectionManager(CorePlayer* player, SharedMailbox* mailbox);
    ~LocalConnectionManager() override;

    // Registers the endpoint's name; false when it listens already, when
    // the name is taken or the list is full, or when the mailbox cannot be
    // locked.
    bool listen(LocalConnectionEndpoint* endpoint, const std::string& fullName, int32_t sandboxType);
    // Whether the endpoint's name was removed.
    bool stopListening(LocalConnectionEndpoint* endpoint);
    // The protocol version of the listener found for the name (0: none, or
    // the mailbox cannot be locked).
    int32_t listenerVersion(const std::string& fullName, int32_t sandboxType);
    // Queues a message; false over the mailbox's limit.
    bool send(LocalConnectionEndpoint* sender, std::vector<uint8_t> message, int32_t protocol, int32_t swfVersion,
              int32_t sandboxType);
    void forget(LocalConnectionEndpoint* endpoint);

    bool idle() const { return listeners_.empty() && queue_.empty(); }
    void tick() override;

private:
    // One listening endpoint and the name it listens under.
    struct LocalConnectionCore {
        LocalConnectionEndpoint* endpoint;
        std::string fullName;
        int32_t sandboxType;
    };
    // One queued outgoing message and what its sender wrote it for.
    struct LocalConnectionMessage {
        LocalConnectionEndpoint* sender;  // null once it is gone
        std::vector<uint8_t> bytes;
        int32_t protocol;
        int32_t swfVersion;
        int32_t sandboxType;
    };

    CorePlayer* player_;
    SharedMailbox* mailbox_;
    std::vector<LocalConnectionCore> listeners_;
    std::deque<LocalConnectionMessage> queue_;
};

}  // namespace tuvo
