#include "player/net/rtmfp/RtmfpTurnClient.h"

#include <openssl/evp.h>
#include <openssl/hmac.h>

#include <cstring>

#include "player/net/rtmfp/RtmfpCipher.h"
#include "player/net/rtmfp/RtmfpInstance.h"

namespace tuvo {

namespace {

constexpr uint32_t kMagicCookie = 0x2112A442;
constexpr size_t kMaxSoftware = 1024;
constexpr size_t kMaxData = 0xfffc;
// Permissions last 300 s at the server; they are renewed before that.
constexpr uint64_t kPermissionRefresh = 240000;
// Answers kept waiting for at most this many requests.
constexpr size_t kMaxOutstanding = 32;

enum : uint16_t {
  kAttrUsername = 0x0006,
  kAttrMessageIntegrity = 0x0008,
  kAttrErrorCode = 0x0009,
  kAttrLifetime = 0x000D,
  kAttrXorPeerAddress = 0x0012,
  kAttrData = 0x0013,
  kAttrRealm = 0x0014,
  kAttrNonce = 0x0015,
  kAttrXorRelayedAddress = 0x0016,
  kAttrRequestedFamily = 0x0017,
  kAttrRequestedTransport = 0x0019,
  kAttrSoftware = 0x8022,
};

void put16(RtmfpBytes& out, uint16_t v) {
  out.push_back(uint8_t(v >> 8));
  out.push_back(uint8_t(v));
}

void put32(RtmfpBytes& out, uint32_t v) {
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(uint8_t(v >> shift));
}

uint16_t get16(const uint8_t* b) { return uint16_t(b[0] << 8 | b[1]); }
uint32_t get32(const uint8_t* b) { return uint32_t(b[0]) << 24 | uint32_t(b[1]) << 16 | uint32_t(b[2]) << 8 | b[3]; }

void attribute(RtmfpBytes& out, uint16_t type, std::span<const uint8_t> value) {
  put16(out, type);
  put16(out, uint16_t(value.size()));
  out.insert(out.end(), value.begin(), value.end());
  while (out.size() % 4) out.push_back(0);
}

void attribute(RtmfpBytes& out, uint16_t type, const std::string& text) {
  attribute(out, type, {reinterpret_cast<const uint8_t*>(text.data()), text.size()});
}

RtmfpBytes ipKey(const RtmfpSocketAddress& address) {
  return RtmfpBytes(address.addressBytes(), address.addressBytes() + address.addressSize());
}

}  // namespace

uint64_t TurnClient::refreshInterval(uint64_t lifetime) {
  return lifetime <= 3600 ? (lifetime * 7 / 8) * 1000 + 1000 : 3151000;
}

TurnClient::TurnClient(RtmfpInstance& instance, Callbacks callbacks)
    : instance_(instance), callbacks_(std::move(callbacks)) {
  uint8_t random[8];
  if (rtmfpRandomBytes(random, sizeof random))
    for (uint8_t b : random) counter_ = counter_ << 8 | b;
}

TurnClient::~TurnClient() {
  for (auto* alarm : {&refreshAlarm_, &timeoutAlarm_, &permissionAlarm_})
    if (*alarm) (*alarm)->cancel();
}

bool TurnClient::setSoftware(std::optional<std::string> text) {
  software_.reset();
  if (text && text->size() > kMaxSoftware) return false;
  software_ = std::move(text);
  return true;
}

void TurnClient::setCredentials(std::string username, std::string password) {
  username_ = std::move(username);
  password_ = std::move(password);
}

uint64_t TurnClient::nextRequestAt() const {
  return refreshAlarm_ && refreshAlarm_->scheduled() ? refreshAlarm_->deadline() : 0;
}

bool TurnClient::start(const RtmfpSocketAddress& server, bool ipv6Relay) {
  if (closed_ || server.empty()) return false;
  release(ReleaseNotice::Tell);
  server_ = server;
  ipv6Relay_ = ipv6Relay;
  realm_.clear();
  nonce_.clear();
  refreshAlarm_ = instance_.addAlarm(0, kRequestPeriod, [this](RtmfpAlarm&) { requestDue(); });
  return true;
}

void TurnClient::close() {
  release(ReleaseNotice::Tell);
  closed_ = true;
}

void TurnClient::release(ReleaseNotice notice) {
  for (auto* alarm : {&refreshAlarm_, &timeoutAlarm_, &permissionAlarm_})
    if (*alarm) (*alarm)->cancel();
  relayed_.reset();
  if (allocated_ && notice == ReleaseNotice::Tell) {
    RtmfpBytes attributes;
    uint8_t zero[4] = {};
    attribute(attributes, kAttrLifetime, zero);
    sendRequest(kRefresh, attributes);
  }
  allocated_ = false;
  permitted_.clear();
  outstanding_.clear();
}

RtmfpBytes TurnClient::allocateAttributes() const {
  RtmfpBytes attributes;
  uint8_t transport[4] = {17, 0, 0, 0};
  attribute(attributes, kAttrRequestedTransport, transport);
  if (ipv6Relay_) {
    uint8_t family[4] = {2, 0, 0, 0};
    attribute(attributes, kAttrRequestedFamily, family);
  }
  if (software_) attribute(attributes, kAttrSoftware, *software_);
  return attributes;
}

void TurnClient::requestDue() {
  if (!timeoutAlarm_ || !timeoutAlarm_->scheduled())
    timeoutAlarm_ = instance_.addAlarm(kAnswerTimeout, 0, [this](RtmfpAlarm&) { onTimeout(); });
  if (allocated_) sendRequest(kRefresh, {});
  else sendRequest(kAllocate, allocateAttributes());
}

void TurnClient::onTimeout() {
  if (timeoutAlarm_) timeoutAlarm_->cancel();
  release(ReleaseNotice::Silent);
  if (callbacks_.onAllocationFailed) callbacks_.onAllocationFailed();
}

RtmfpBytes TurnClient::message(uint16_t type, const RtmfpBytes& attributes, Signing signing) {
  RtmfpBytes out;
  put16(out, type);
  put16(out, 0);
  put32(out, kMagicCookie);
  ++counter_;
  put32(out, uint32_t(counter_ >> 32));
  for (int shift = 56; shift >= 0; shift -= 8) out.push_back(uint8_t(counter_ >> shift));
  out.insert(out.end(), attributes.begin(), attributes.end());
  if (signing == Signing::Signed && !realm_.empty() && !username_.empty()) {
    attribute(out, kAttrUsername, username_);
    attribute(out, kAttrRealm, realm_);
    attribute(out, kAttrNonce, nonce_);
    // The key of the long-term mechanism: MD5(username:realm:password);
    // the integrity covers the message with its length counting the
    // integrity attribute itself.
    std::string keyText = username_ + ":" + realm_ + ":" + password_;
    uint8_t key[16];
    unsigned int keyLength = 0;
    EVP_Digest(keyText.data(), keyText.size(), key, &keyLength, EVP_md5(), nullptr);
    size_t length = out.size() - 20 + 24;
    out[2] = uint8_t(length >> 8);
    out[3] = uint8_t(length);
    uint8_t mac[20];
    unsigned int macLength = 0;
    HMAC(EVP_sha1(), key, int(keyLength), out.data(), out.size(), mac, &macLength);
    attribute(out, kAttrMessageIntegrity, {mac, 20});
  }
  size_t length = out.size() - 20;
  out[2] = uint8_t(length >> 8);
  out[3] = uint8_t(length);
  return out;
}

void TurnClient::sendRequest(uint16_t type, const RtmfpBytes& attributes, const RtmfpSocketAddress* peer) {
  RtmfpBytes out = message(type, attributes, Signing::Signed);
  RtmfpBytes id(out.begin() + 8, out.begin() + 20);
  while (outstanding_.size() >= kMaxOutstanding) outstanding_.erase(outstanding_.begin());
  outstanding_[id] = Request{type, peer ? *peer : RtmfpSocketAddress()};
  // The attributes without authentication, to send again after a 401.
  pendingAttributes_[id] = attributes;
  if (callbacks_.sendToServer) callbacks_.sendToServer(out, server_);
}

RtmfpBytes TurnClient::xorAddress(const RtmfpSocketAddress& address, const uint8_t* transaction) const {
  RtmfpBytes value = {0, uint8_t(address.isV6() ? 2 : 1)};
  put16(value, uint16_t(address.port() ^ (kMagicCookie >> 16)));
  uint8_t mask[16];
  for (int i = 0; i < 4; ++i) mask[i] = uint8_t(kMagicCookie >> (24 - 8 * i));
  std::memcpy(mask + 4, transaction, 12);
  for (size_t i = 0; i < address.addressSize(); ++i) value.push_back(uint8_t(address.addressBytes()[i] ^ mask[i]));
  return value;
}

std::optional<RtmfpSocketAddress> TurnClient::readXorAddress(std::span<const uint8_t> value,
                                                                  const uint8_t* header) const {
  if (value.size() < 8) return std::nullopt;
  uint8_t family = value[1];
  size_t size = family == 1 ? 4 : family == 2 ? 16 : 0;
  if (size == 0 || value.size() < 4 + size) return std::nullopt;
  uint8_t wire[RtmfpSocketAddress::kMaxWireSize] = {uint8_t(family == 2 ? 0x80 : 0)};
  for (size_t i = 0; i < size; ++i) wire[1 + i] = uint8_t(value[4 + i] ^ header[4 + i]);
  uint16_t port = uint16_t(get16(value.data() + 2) ^ (kMagicCookie >> 16));
  wire[1 + size] = uint8_t(port >> 8);
  wire[2 + size] = uint8_t(port);
  RtmfpSocketAddress out;
  if (out.decode(wire, wire + size + 3) == 0) return std::nullopt;
  return out;
}

void TurnClient::permit(const RtmfpSocketAddress& peer) {
  RtmfpBytes key = ipKey(peer);
  if (permitted_.count(key)) return;
  permitted_[key] = peer;
  RtmfpBytes attributes;
  uint8_t transaction[12] = {};
  // An IPv6 address is masked with the transaction id too: the id the
  // request will carry (the counter's next value).
  uint64_t next = counter_ + 1;
  uint32_t high = uint32_t(next >> 32);
  for (int i = 0; i < 4; ++i) transaction[i] = uint8_t(high >> (24 - 8 * i));
  for (int i = 0; i < 8; ++i) transaction[4 + i] = uint8_t(next >> (56 - 8 * i));
  attribute(attributes, kAttrXorPeerAddress, xorAddress(peer, transaction));
  sendRequest(kCreatePermission, attributes, &peer);
  if (!permissionAlarm_ || !permissionAlarm_->scheduled())
    permissionAlarm_ = instance_.addAlarm(kPermissionRefresh, kPermissionRefresh, [this](RtmfpAlarm&) {
      auto peers = std::move(permitted_);
      permitted_.clear();
      for (auto& [key, address] : peers) permit(address);
    });
}

bool TurnClient::sendToPeer(std::span<const uint8_t> data, const RtmfpSocketAddress& peer) {
  if (!allocated_ || data.size() > kMaxData || peer.empty()) return false;
  permit(peer);
  // Indications carry no integrity; their transaction id only has to be new.
  RtmfpBytes probe = message(kSend, {}, Signing::Unsigned);
  RtmfpBytes attributes;
  attribute(attributes, kAttrXorPeerAddress, xorAddress(peer, probe.data() + 8));
  attribute(attributes, kAttrData, data);
  probe.resize(20);
  probe.insert(probe.end(), attributes.begin(), attributes.end());
  size_t length = probe.size() - 20;
  probe[2] = uint8_t(length >> 8);
  probe[3] = uint8_t(length);
  if (callbacks_.sendToServer) callbacks_.sendToServer(probe, server_);
  return true;
}

void TurnClient::input(std::span<const uint8_t> datagram, const RtmfpSocketAddress& from) {
  const uint8_t* b = datagram.data();
  if (datagram.size() < 20 || b[0] > 0x3f || (b[3] & 3) || get32(b + 4) != kMagicCookie) {
    if (callbacks_.onRelayedData) callbacks_.onRelayedData(datagram, from);
    return;
  }
  if (closed_ || !refreshAlarm_ || !(from == server_)) return;
  size_t length = get16(b + 2);
  if (length > datagram.size() - 20) return;
  uint16_t type = get16(b);
  std::optional<uint64_t> lifetime;
  std::optional<RtmfpSocketAddress> peer, relayed;
  std::optional<std::span<const uint8_t>> data;
  int errorCode = 0;
  std::string realm, nonce;
  size_t at = 20, end = 20 + length;
  while (end - at >= 4) {
    uint16_t attr = get16(b + at);
    size_t size = get16(b + at + 2);
    if (size > end - at - 4) return;
    std::span<const uint8_t> value(b + at + 4, size);
    switch (attr) {
      case kAttrLifetime:
        if (size < 4) return;
        lifetime = get32(value.data());
        break;
      case kAttrXorPeerAddress:
        if (!(peer = readXorAddress(value, b))) return;
        break;
      case kAttrXorRelayedAddress:
        if (!(relayed = readXorAddress(value, b))) return;
        break;
      case kAttrData: data = value; break;
      case kAttrErrorCode:
        if (size < 4) return;
        errorCode = (value[2] & 7) * 100 + value[3];
        break;
      case kAttrRealm: realm.assign(value.begin(), value.end()); break;
      case kAttrNonce: nonce.assign(value.begin(), value.end()); break;
      default: break;
    }
    at += 4 + (size + 3) / 4 * 4;
  }
  if (type == kData) {
    // Relayed data needs no request of ours, only the server as its source.
    if (peer && data && callbacks_.onRelayedData) callbacks_.onRelayedData(*data, *peer);
    return;
  }
  // A response counts only for a request we sent.
  RtmfpBytes id(b + 8, b + 20);
  auto request = outstanding_.find(id);
  if (request == outstanding_.end()) return;
  Request sent = request->second;
  RtmfpBytes attributes = pendingAttributes_[id];
  outstanding_.erase(request);
  pendingAttributes_.erase(id);
  if ((type & kError) == kError) {
    // Unauthorized or a stale nonce: the request again with credentials,
    // once per new nonce.
    if ((errorCode == 401 || errorCode == 438) && !username_.empty() && !realm.empty() && !nonce.empty() &&
        nonce != nonce_) {
      realm_ = realm;
      nonce_ = nonce;
      if (sent.type == kCreatePermission) permitted_.erase(ipKey(sent.peer));
      if (sent.type == kCreatePermission) permit(sent.peer);
      else sendRequest(sent.type, attributes);
    }
    return;
  }
  if (errorCode != 0) return;
  uint64_t interval = refreshInterval(lifetime.value_or(0));
  if (type == (kAllocate | kSuccess) && !allocated_) {
    allocated_ = true;
    relayed_ = relayed;
    if (timeoutAlarm_) timeoutAlarm_->cancel();
    if (callbacks_.onAllocated) callbacks_.onAllocated();
  }
  if ((type == (kAllocate | kSuccess) || type == (kRefresh | kSuccess)) && allocated_) {
    if (refreshAlarm_) refreshAlarm_->moveTo(instance_.now() + interval);
    if (timeoutAlarm_) timeoutAlarm_->cancel();
  }
}

}  // namespace tuvo
