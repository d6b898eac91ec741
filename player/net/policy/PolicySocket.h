// PolicySocket: the exchange that fetches one socket policy file. It
// connects (plainly, or over TLS for "tlssocket://" locations), sends
// "<policy-file-request/>" and a zero byte, and collects the answer up to
// a zero byte or the peer's close; the cache's finishSocketPolicy decides
// the record. An answer that does not begin as a policy document fails at
// once, one that would need 20481 bytes or more fails as too big. It also
// notes the peer address the connection used, which every later socket
// decision for that host relies on.
//
// Owned by the registry; linked both ways with its record until either
// side lets go (detach): each ends with the socket closed and released
// exactly once.
#pragma once

#include <cstdint>
#include <string>

#include "player/net/socket/PlatformSocketCore.h"

namespace tuvo {

class PolicyFile;
class PolicyFileCache;

class PolicySocket final : public PlatformSocketCore {
public:
    // The request sent once connected: 22 characters and a zero byte.
    static constexpr char kRequest[] = "<policy-file-request/>";
    static constexpr uint32_t kRequestBytes = 23;
    // The answer's buffer never grows to this size.
    static constexpr int32_t kMaxPolicyBytes = 20481;

    PolicySocket(CorePlayer* player, PolicyFileCache* cache, PolicyFile* record, SocketTransport transport);
    ~PolicySocket() override;

    void onConnectResult(bool failed) override;
    void onData(int32_t kind, const uint8_t* bytes, uint32_t count) override;
    void onPeerClosed() override;

    // Frees the answer; a record still loading is finished as unreachable;
    // both links are cut.
    void detach();
    // The record lets go first: detached, closed and released.
    void abandon();
    // The per-tick step ends a timed-out exchange.
    void timeOut() { onData(kSocketDataError, nullptr, 0); }

private:
    void finishFailed();
    void letGo();

    PolicyFileCache* cache_;
    PolicyFile* record_;
    std::string received_;
    int32_t capacity_ = 0;
    bool complete_ = false;
    bool validated_ = false;
    bool failed_ = false;
    bool finished_ = false;
};

}  // namespace tuvo
