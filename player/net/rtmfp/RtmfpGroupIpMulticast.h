#pragma once

// The IP multicast side of one group: the multicast addresses its
// specifier names are joined through the host, and members on the same
// network announce themselves there in sealed datagrams, so they find each
// other without a server. A datagram is AES-128-CBC (zero vector) of an
// option list padded with zero bytes to whole blocks, under the group's IP
// multicast cipher key, followed by the first 8 bytes of HMAC-SHA-256 of
// the ciphertext keyed with the canonical specifier text: only members of
// the group can read or forge one. Announcements go out twice a second
// apart with a query when addresses are added, then every 25 to 30 s,
// pushed back to 15 to 30 s by each one heard and brought forward to 125 to
// 499 ms by a query. Network thread only.

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <span>
#include <vector>

#include "player/net/rtmfp/RtmfpAes.h"
#include "player/net/rtmfp/RtmfpAlarms.h"
#include "player/net/rtmfp/RtmfpCipher.h"
#include "player/net/rtmfp/RtmfpFlow.h"
#include "player/net/rtmfp/RtmfpGroupSpecifier.h"
#include "player/net/rtmfp/RtmfpHost.h"
#include "platform/linux/port/Sha256.h"
#include "player/net/rtmfp/RtmfpSocketAddress.h"

namespace tuvo {

class RtmfpGroup;

// One joined multicast address; ordered by address, then source (none
// first).
struct MulticastAddressItem {
  RtmfpSocketAddress address;
  std::optional<RtmfpSocketAddress> source;
  // The host's id of the joined socket; -1 when the join failed.
  int joinId = -1;
  bool operator<(const MulticastAddressItem& other) const {
    if (!(address == other.address)) return address < other.address;
    return source < other.source;
  }
};

class GroupIpMulticast {
 public:
  // Option types of the datagrams' content.
  enum : uint8_t {
    kSourceKey = 0x01,
    kSourceMessage = 0x0d,
    kMemberAnnouncement = 0x1a,
    kServerMember = 0x1b,
    kSourceAnnouncement = 0x21,
    kQuery = 0x2a,
  };
  static constexpr size_t kTagSize = 8;
  static constexpr size_t kMaxDatagram = 8192;
  // Announcers added as ordinary members; later ones are only remembered.
  static constexpr uint32_t kOrdinaryAnnouncers = 10;

  // The messages of a multicast source received through IP multicast, and
  // their byte rate since the first of them.
  struct StreamIpMulticastCounters {
    uint64_t messages = 0, bytes = 0;
    RtmfpRateMeter rate;
  };

  // `server`: the address through which members named by the server are
  // reached (none without a server).
  GroupIpMulticast(RtmfpGroup& group, RtmfpMulticastHost& host, const RtmfpGroupSpecifier& specifier,
                   std::optional<RtmfpSocketAddress> server);
  ~GroupIpMulticast();
  GroupIpMulticast(const GroupIpMulticast&) = delete;
  GroupIpMulticast& operator=(const GroupIpMulticast&) = delete;

  // Joins the addresses not joined yet; with member updates enabled the
  // announcements start (or start again with a query).
  void addMulticastAddresses(const std::vector<RtmfpMulticastAddress>& addresses);
  // One datagram received on a joined address.
  void onMulticastDatagram(std::span<const uint8_t> datagram, const RtmfpSocketAddress& source);
  // Sends an announcement to every joined address without a source, and
  // schedules the next.
  void announce();
  // Leaves every address; later datagrams are ignored.
  void close();

  const std::set<MulticastAddressItem>& joined() const { return joined_; }
  uint32_t pendingQueryRounds() const { return queryRounds_; }
  // Distinct members added from their announcements (up to the ordinary
  // ones; later ones count only as hints).
  uint32_t announcersAdded() const { return uint32_t(announcers_.size()); }
  // When the next announcement goes (0: none scheduled).
  uint64_t nextAnnouncementAt() const;
  const StreamIpMulticastCounters* countersOf(const RtmfpBytes& sourceKey) const;
  // The source's stream went.
  void dropCounters(const RtmfpBytes& sourceKey) { ipMulticastCounters_.erase(sourceKey); }

  // The sealed form of `content` under a specifier's keys, and its
  // reading (none when the length or the tag is wrong).
  static RtmfpBytes seal(const RtmfpGroupSpecifier& specifier, std::span<const uint8_t> content);
  static std::optional<RtmfpBytes> unseal(const RtmfpGroupSpecifier& specifier, std::span<const uint8_t> datagram);
  static RtmfpBytes seal(const AesCipher& cipher, HmacSha256& hmac, std::span<const uint8_t> content);
  static std::optional<RtmfpBytes> unseal(const AesCipher& cipher, HmacSha256& hmac, std::span<const uint8_t> datagram);

 private:
  void joinMulticast(const MulticastAddressItem& item);
  void leaveMulticast(MulticastAddressItem& item);
  void addBootstrapPeer(std::span<const uint8_t> peerId, int mode);
  void scheduleAnnouncement(uint64_t delay);
  static uint32_t random();
  static bool key(const RtmfpGroupSpecifier& specifier, AesCipher& sender, AesCipher& receiver, HmacSha256& hmac);

  RtmfpGroup& group_;
  RtmfpMulticastHost& host_;
  std::optional<RtmfpSocketAddress> server_;
  RtmfpDigest ownPeerId_;
  bool memberUpdates_, multicast_;
  AesCipher sendCipher_, receiveCipher_;
  HmacSha256 hmac_;
  std::set<MulticastAddressItem> joined_;
  std::shared_ptr<RtmfpAlarm> announcementAlarm_;
  uint32_t queryRounds_ = 0, quickAnswers_ = 0;
  // The first members added from announcements, by discriminator.
  std::set<RtmfpBytes> announcers_;
  // Source announcements taken from the network; nothing here raises it
  // (sources heard by other means may share the bound).
  uint32_t ipMulticastCounter_ = 0;
  std::map<RtmfpBytes, StreamIpMulticastCounters> ipMulticastCounters_;
  bool closed_ = false;
};

}  // namespace tuvo
