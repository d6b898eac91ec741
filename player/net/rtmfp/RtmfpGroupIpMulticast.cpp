/*
 * Joins a group's multicast addresses through the host, announces the local member there in sealed
 * datagrams, and turns what others send into peers, stream announcements and fragments for the
 * group. With member updates on, adding addresses starts an alarm whose handler builds, seals and
 * sends an announcement, then schedules the next. Received datagrams arrive through the host's
 * callback, are opened with the same keys and are read option by option. Both paths share the
 * alarm and two counters, so what is heard delays or hastens the next announcement. Closing ends
 * both for good.
 */
#include "player/net/rtmfp/RtmfpGroupIpMulticast.h"

#include <cstring>

#include "player/net/rtmfp/RtmfpCertificate.h"
#include "player/net/rtmfp/RtmfpGroup.h"
#include "player/net/rtmfp/RtmfpGroupManager.h"
#include "player/net/rtmfp/RtmfpInstance.h"
#include "player/net/rtmfp/RtmfpMulticastStream.h"
#include "player/net/rtmfp/RtmfpMulticastStreamEnds.h"
#include "player/net/rtmfp/RtmfpVlu.h"

namespace tuvo {

namespace {

// Announcement timing, in ms: the first after 20 + (0..59), a second apart
// while queries are pending, else 25 s + (0..4999); an announcement heard
// pushes ours to 15 s + (0..14999), a query brings it to 125 + (0..374).
constexpr uint64_t kFirstDelay = 20, kFirstSpread = 60;
constexpr uint64_t kQueryPeriod = 1000;
constexpr uint64_t kQuietPeriod = 25000, kQuietSpread = 5000;
constexpr uint64_t kHeardPeriod = 15000, kHeardSpread = 15000;
constexpr uint64_t kAnswerDelay = 125, kAnswerSpread = 375;
// Announcements answered at once after a query.
constexpr uint32_t kQuickAnswers = 5;
constexpr uint32_t kQueryRounds = 2;
// Source announcements taken from the network.
constexpr uint32_t kMaxIpMulticastSources = 16;

// Copies a full 32-byte digest whatever the span holds, so callers check the length of a peer id
// from the network first.
RtmfpBytes discriminatorOf(std::span<const uint8_t> peerId) {
  RtmfpEndpointDiscriminator discriminator;
  RtmfpDigest id{};
  std::memcpy(id.data(), peerId.data(), id.size());
  discriminator.peerId = id;
  return discriminator.encode();
}

}  // namespace

uint32_t GroupIpMulticast::random() {
  uint8_t bytes[4] = {};
  rtmfpRandomBytes(bytes, sizeof bytes);
  return uint32_t(bytes[0]) << 24 | uint32_t(bytes[1]) << 16 | uint32_t(bytes[2]) << 8 | bytes[3];
}

// One cipher key serves both directions: the first cipher encrypts, the second decrypts. A failed
// step skips the rest, so after false none of the three is ready for use.
bool GroupIpMulticast::key(const RtmfpGroupSpecifier& specifier, AesCipher& sender, AesCipher& receiver,
                           HmacSha256& hmac) {
  auto cipherKey = specifier.multicastCipherKey();
  const std::string& hmacKey = specifier.multicastHmacKey();
  return sender.setKey(cipherKey.data(), AesCipher::KeySize::Bits128, false) &&
         receiver.setKey(cipherKey.data(), AesCipher::KeySize::Bits128, true) &&
         hmac.init(reinterpret_cast<const uint8_t*>(hmacKey.data()), hmacKey.size());
}

RtmfpBytes GroupIpMulticast::seal(const AesCipher& cipher, HmacSha256& hmac, std::span<const uint8_t> content) {
  // Rounds up to whole blocks: 40 bytes give (40 + 15) / 16 = 3 blocks, so 48 bytes of ciphertext
  // and 56 with the tag. Content that already fills its blocks gets no padding.
  size_t blocks = (content.size() + AesCipher::kBlockSize - 1) / AesCipher::kBlockSize;
  RtmfpBytes plain(content.begin(), content.end());
  plain.resize(blocks * AesCipher::kBlockSize, 0);
  RtmfpBytes out(plain.size());
  uint8_t chain[AesCipher::kBlockSize] = {};
  if (!cipher.encryptCbc(chain, plain.data(), blocks, out.data())) return {};
  uint8_t tag[Sha256Context::kDigestSize];
  hmac.reset();
  hmac.update(out.data(), out.size());
  hmac.final(tag);
  out.insert(out.end(), tag, tag + kTagSize);
  return out;
}

std::optional<RtmfpBytes> GroupIpMulticast::unseal(const AesCipher& cipher, HmacSha256& hmac,
                                                   std::span<const uint8_t> datagram) {
  // Keeps the subtraction below from wrapping and the ciphertext in whole blocks: 56 bytes pass as
  // 48 + 8, 57 do not. The longest datagram that can pass is 511 * 16 + 8 = 8184 bytes.
  if (datagram.size() < kTagSize || datagram.size() > kMaxDatagram ||
      (datagram.size() - kTagSize) % AesCipher::kBlockSize != 0)
    return std::nullopt;
  size_t cipherSize = datagram.size() - kTagSize;
  uint8_t tag[Sha256Context::kDigestSize];
  // The tag covers the ciphertext, so a damaged datagram is dropped before it is decrypted. The
  // context is reused for sealing and has to be reset each time.
  hmac.reset();
  hmac.update(datagram.data(), cipherSize);
  hmac.final(tag);
  // Every byte is compared, so the time taken tells nothing of the tag.
  uint8_t difference = 0;
  for (size_t i = 0; i < kTagSize; ++i) difference |= uint8_t(tag[i] ^ datagram[cipherSize + i]);
  if (difference != 0) return std::nullopt;
  RtmfpBytes plain(cipherSize);
  uint8_t chain[AesCipher::kBlockSize] = {};
  if (cipherSize && !cipher.decryptCbc(chain, datagram.data(), cipherSize / AesCipher::kBlockSize, plain.data()))
    return std::nullopt;
  return plain;
}

RtmfpBytes GroupIpMulticast::seal(const RtmfpGroupSpecifier& specifier, std::span<const uint8_t> content) {
  AesCipher sender, receiver;
  HmacSha256 hmac;
  if (!key(specifier, sender, receiver, hmac)) return {};
  return seal(sender, hmac, content);
}

std::optional<RtmfpBytes> GroupIpMulticast::unseal(const RtmfpGroupSpecifier& specifier,
                                                   std::span<const uint8_t> datagram) {
  AesCipher sender, receiver;
  HmacSha256 hmac;
  if (!key(specifier, sender, receiver, hmac)) return std::nullopt;
  return unseal(receiver, hmac, datagram);
}

GroupIpMulticast::GroupIpMulticast(RtmfpGroup& group, RtmfpMulticastHost& host, const RtmfpGroupSpecifier& specifier,
                                   std::optional<RtmfpSocketAddress> server)
    : group_(group),
      host_(host),
      server_(std::move(server)),
      ownPeerId_(group.instance().crypto().ownPeerId()),
      memberUpdates_(specifier.memberUpdates),
      multicast_(specifier.multicast) {
  // Keys that cannot be set leave the member deaf and mute: nothing it
  // sealed could be read, nothing read could be trusted.
  if (!key(specifier, sendCipher_, receiveCipher_, hmac_)) closed_ = true;
}

GroupIpMulticast::~GroupIpMulticast() { close(); }

// Can be called again: by then no alarm and no address is left. It has to run before the object
// goes, because the alarm and the socket callbacks hold a bare pointer to it.
void GroupIpMulticast::close() {
  closed_ = true;
  if (announcementAlarm_) announcementAlarm_->cancel();
  announcementAlarm_.reset();
  // The member set is empty before the first socket closes. The loop copies each item because set
  // elements are const and leaving an address writes to its id.
  auto items = std::move(joined_);
  joined_.clear();
  for (auto item : items) leaveMulticast(item);
}

// A failed join is stored too, with its negative id, so the address counts as known and is not
// tried again when it is added once more.
void GroupIpMulticast::joinMulticast(const MulticastAddressItem& item) {
  MulticastAddressItem joined = item;
  joined.joinId = host_.openMulticastSocket(
      item.address, item.source,
      [this](std::span<const uint8_t> datagram, const RtmfpSocketAddress& from) { onMulticastDatagram(datagram, from); });
  joined_.insert(joined);
}

void GroupIpMulticast::leaveMulticast(MulticastAddressItem& item) {
  if (item.joinId < 0) return;
  host_.closeMulticastSocket(item.joinId);
  item.joinId = -1;
}

void GroupIpMulticast::addMulticastAddresses(const std::vector<RtmfpMulticastAddress>& addresses) {
  if (closed_) return;
  bool added = false;
  for (const auto& address : addresses) {
    MulticastAddressItem item{address.address, address.source};
    if (joined_.count(item)) continue;
    joinMulticast(item);
    added = true;
  }
  if (!added || !memberUpdates_) return;
  queryRounds_ = kQueryRounds;
  scheduleAnnouncement(kFirstDelay + random() % kFirstSpread);
}

void GroupIpMulticast::scheduleAnnouncement(uint64_t delay) {
  uint64_t at = group_.instance().now() + delay;
  if (announcementAlarm_ && !announcementAlarm_->cancelled()) {
    announcementAlarm_->moveTo(at);
    return;
  }
  announcementAlarm_ = group_.instance().addAlarm(delay, kQueryPeriod, [this](RtmfpAlarm&) { announce(); });
}

uint64_t GroupIpMulticast::nextAnnouncementAt() const {
  return announcementAlarm_ && announcementAlarm_->scheduled() ? announcementAlarm_->deadline() : 0;
}

void GroupIpMulticast::announce() {
  if (closed_) return;
  RtmfpBytes content;
  appendRtmfpOption(content, kMemberAnnouncement, ownPeerId_);
  // After an addition the count is 2: the first announcement queries and leaves 1, the second goes
  // 1000 ms later, queries and leaves 0, and the one after waits 25000 to 29999 ms.
  if (queryRounds_ > 0) {
    appendRtmfpOption(content, kQuery, {});
    --queryRounds_;
  }
  RtmfpBytes datagram = seal(sendCipher_, hmac_, content);
  // A source-specific join only listens: its sender is the source.
  for (const auto& item : joined_)
    if (!item.source) host_.sendMulticast(datagram, item.address);
  quickAnswers_ = 0;
  scheduleAnnouncement(queryRounds_ > 0 ? kQueryPeriod : kQuietPeriod + random() % kQuietSpread);
}

void GroupIpMulticast::addBootstrapPeer(std::span<const uint8_t> peerId, int mode) {
  if (!server_ || peerId.size() != 32) return;
  group_.addPeer(discriminatorOf(peerId), {*server_}, mode);
}

void GroupIpMulticast::onMulticastDatagram(std::span<const uint8_t> datagram, const RtmfpSocketAddress& source) {
  if (closed_ || group_.closed()) return;
  auto content = unseal(receiveCipher_, hmac_, datagram);
  if (!content) return;
  // The key and the messages are collected here and delivered after the loop, so their order in
  // the datagram does not matter.
  std::optional<RtmfpBytes> sourceKey;
  std::vector<RtmfpBytes> sourceMessages;
  bool own = false, query = false;
  RtmfpOptionReader reader(*content);
  RtmfpOptionReader::Option option;
  // The padding reads as the empty option that ends the list.
  while (reader.next(option) && !option.empty) {
    switch (option.type) {
      case kSourceKey: sourceKey = RtmfpBytes(option.value.begin(), option.value.end()); break;
      case kSourceMessage: sourceMessages.emplace_back(option.value.begin(), option.value.end()); break;
      case kMemberAnnouncement: {
        if (!memberUpdates_ || option.value.size() != 32) break;
        RtmfpBytes discriminator = discriminatorOf(option.value);
        // The announcement is our own come back to us: we must not become our own peer, nor answer
        // our own query.
        if (RtmfpGroupManager::groupAddressOf(discriminator) == group_.ownAddress()) {
          own = true;
          break;
        }
        // The first ten members heard are linked; later ones only
        // remembered (the overlay picks among them).
        if (announcers_.size() < kOrdinaryAnnouncers) announcers_.insert(discriminator);
        int mode = announcers_.count(discriminator) ? RtmfpGroup::kOrdinary : RtmfpGroup::kHint;
        group_.addPeer(discriminator, {source}, mode);
        // After a query the first five announcements heard only use up this count and leave the
        // time of our answer alone. A sixth, heard before ours goes, pushes it back by 15 s or
        // more, so a large group does not answer all at once.
        if (quickAnswers_ > 0) --quickAnswers_;
        else if (queryRounds_ == 0 && announcementAlarm_)
          scheduleAnnouncement(kHeardPeriod + random() % kHeardSpread);
        break;
      }
      case kServerMember:
        if (memberUpdates_) addBootstrapPeer(option.value, RtmfpGroup::kHint);
        break;
      case kSourceAnnouncement:
        if (multicast_ && ipMulticastCounter_ < kMaxIpMulticastSources) group_.onStreamAnnouncement(option.value);
        break;
      case kQuery: query = true; break;
      default: break;
    }
    // The calls above run group code, which may close this member; the remaining options are then
    // left unread.
    if (closed_) return;
  }
  // Waits for the end of the list because a querying datagram also carries an announcement, which
  // may just have pushed ours back; this brings it forward again. While our own query rounds are
  // pending, the next announcement is near anyway.
  if (query && !own && announcementAlarm_ && queryRounds_ == 0) {
    scheduleAnnouncement(kAnswerDelay + random() % kAnswerSpread);
    quickAnswers_ = kQuickAnswers;
  }
  if (sourceMessages.empty() || !sourceKey) return;
  auto stream = group_.findStream(*sourceKey);
  auto* subscriber = stream ? stream->asSubscriber() : nullptr;
  // Messages for a stream that is not known here, or is not a subscriber, are dropped without
  // being counted.
  if (!subscriber) return;
  uint64_t now = group_.nowMs();
  auto [entry, fresh] = ipMulticastCounters_.try_emplace(*sourceKey);
  StreamIpMulticastCounters& counters = entry->second;
  if (fresh) counters.rate = RtmfpRateMeter(5000, now);
  for (const auto& message : sourceMessages) {
    counters.bytes += message.size();
    ++counters.messages;
    counters.rate.add(message.size(), now);
    subscriber->addServerFragment(message, nullptr);
  }
}

// The pointer leads into the map: it survives the arrival of other sources but not the dropping of
// this one's counters.
const GroupIpMulticast::StreamIpMulticastCounters* GroupIpMulticast::countersOf(const RtmfpBytes& sourceKey) const {
  auto it = ipMulticastCounters_.find(sourceKey);
  return it == ipMulticastCounters_.end() ? nullptr : &it->second;
}

}  // namespace tuvo
