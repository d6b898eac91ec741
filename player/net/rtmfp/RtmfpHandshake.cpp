// The four-way handshake as both ends run it: IHello -> RHello (cookie and
// certificate) -> IIKeying (cookie, certificate, keying component) ->
// RIKeying (keying component), with cookie changes, redirects and glare.
// The key agreement runs as posted work so that no datagram waits for it.

#include <algorithm>

#include "player/net/rtmfp/RtmfpInstance.h"

namespace tuvo {

namespace {

// Runs both ends of the handshake. As responder, onIHello answers with a cookie bound to the
// sender's address and creates no session; an IIKeying that returns a valid cookie becomes a
// ResponderTask, which goes through responderVerify and responderCreate as posted work. As
// initiator, a session goes from kHelloSent to kKeyingSent in initiatorKeying and to kOpen in the
// work posted by onRIKeying. State can change between a handler and its posted work, so the posted
// steps check it again. keyingChunk_ holds the message to repeat, on either side.
constexpr uint64_t kCookieBucketSeconds = 75;
constexpr size_t kMaxCandidates = 24;
constexpr uint64_t kRetransmitStep = 1500;

// Lowest byte first: 0x01020304 is written as 04 03 02 01.
void appendU32le(RtmfpBytes& out, uint32_t value) {
  for (int i = 0; i < 4; ++i) out.push_back(uint8_t(value >> (8 * i)));
}

void appendLengthPrefixed(RtmfpBytes& out, std::span<const uint8_t> bytes) {
  appendRtmfpVlu(out, bytes.size());
  out.insert(out.end(), bytes.begin(), bytes.end());
}

}  // namespace

// Owns copies of what an IIKeying carried, because the spans it was parsed from do not outlive the
// datagram's handling. responderVerify fills in crypto and responderComponent, which
// responderCreate relies on.
struct RtmfpInstance::ResponderTask {
  uint32_t initiatorId = 0;
  RtmfpCertificate certificate;
  RtmfpBytes component;
  RtmfpBytes signedPart;
  RtmfpBytes signature;
  RtmfpSocketAddress source;
  int interfaceId = 0;
  std::unique_ptr<RtmfpSessionCrypto> crypto;
  RtmfpBytes responderComponent;
};

// Hashes the time bucket, the address, the port and our secret, then appends the nonce in the
// clear. The cookie can thus be recomputed from the sender's address when it comes back, with
// nothing stored per sender.
RtmfpBytes RtmfpInstance::makeCookie(const RtmfpSocketAddress& address, int offset) {
  // At tick 160 the bucket is 2, and offset 1 gives bucket 1, so a cookie made at 149 is still
  // accepted. From 225 on it is not: a cookie lives between 75 and 150 s.
  uint64_t bucket = secondsTick() / kCookieBucketSeconds - uint64_t(offset);
  RtmfpBytes input;
  for (int i = 0; i < 8; ++i) input.push_back(uint8_t(bucket >> (8 * i)));
  input.insert(input.end(), address.addressBytes(), address.addressBytes() + address.addressSize());
  appendU32le(input, address.port());
  input.insert(input.end(), cookieSecret_.begin(), cookieSecret_.end());
  RtmfpDigest digest = rtmfpSha256(input);
  RtmfpBytes cookie(digest.begin(), digest.end());
  cookie.insert(cookie.end(), nonce_.begin(), nonce_.end());
  return cookie;
}

// Looks only at the length and the nonce tail, not at the digest. A match therefore does not show
// that the cookie fits the sender's address or the current time. The length is compared first so
// that the tail can be read.
bool RtmfpInstance::isOwnStaleCookie(std::span<const uint8_t> cookie) const {
  return cookie.size() == kRtmfpDigestSize + 32 &&
         std::equal(nonce_.begin(), nonce_.end(), cookie.begin() + kRtmfpDigestSize);
}

// Returns false only while closing; a hello that is rate limited or meant for someone else still
// counts as handled.
bool RtmfpInstance::onIHello(std::span<const uint8_t> discriminator, std::span<const uint8_t> tag,
                             const RtmfpSocketAddress& source, int interfaceId, bool forwarded) {
  if (closing_) return false;
  if (crypto_.matchesOwnCertificate(discriminator)) {
    // The source is not verified: the answer is larger than the hello, so
    // answers are rate limited per source and prefix.
    if (!limiter_.allow(source, now())) return true;
    RtmfpBytes payload;
    appendLengthPrefixed(payload, tag);
    appendLengthPrefixed(payload, makeCookie(source, 0));
    const RtmfpBytes& certificate = crypto_.certificateBytes();
    payload.insert(payload.end(), certificate.begin(), certificate.end());
    writeChunk(kChunkRHello, payload, nullptr, 0, interfaceId, source, PacketStage::Startup);
  } else if (!forwarded) {
    defaultHandler_.onUnmatchedHello(discriminator, tag, source, interfaceId);
  }
  return true;
}

// Does the cheap checks, cookie first, before any signature or key agreement is paid for. True
// means that work was posted or an earlier answer repeated, not that a session exists.
bool RtmfpInstance::onIIKeying(std::span<const uint8_t> payload, const RtmfpSocketAddress& source, int interfaceId) {
  if (closing_ || payload.size() < 4) return false;
  RtmfpByteReader reader(payload);
  uint32_t initiatorId = 0;
  std::span<const uint8_t> cookie, certificateBytes, component;
  if (!reader.u32le(initiatorId) || initiatorId == 0 || !reader.lengthPrefixed(cookie) ||
      !reader.lengthPrefixed(certificateBytes) || !reader.lengthPrefixed(component))
    return false;
  // The signature covers all bytes from the initiator's id through its component; what follows
  // them is the signature itself.
  size_t signedLength = size_t(reader.position() - payload.data());
  std::span<const uint8_t> signature = reader.rest();

  RtmfpBytes fresh = makeCookie(source, 0);
  RtmfpBytes previous = makeCookie(source, 1);
  auto same = [&](const RtmfpBytes& c) { return c.size() == cookie.size() && std::equal(c.begin(), c.end(), cookie.begin()); };
  if (!same(fresh) && !same(previous)) {
    // The cookie carries our nonce but no longer fits, because it aged or the sender's address
    // changed. The sender gets its old cookie back with a fresh one to retry with, rate limited
    // since its address is still unproven.
    if (isOwnStaleCookie(cookie) && limiter_.allow(source, now())) {
      RtmfpBytes change;
      appendLengthPrefixed(change, cookie);
      change.insert(change.end(), fresh.begin(), fresh.end());
      writeChunk(kChunkCookieChange, change, nullptr, initiatorId, interfaceId, source, PacketStage::Startup);
    }
    return false;
  }
  RtmfpCertificate certificate;
  if (!certificate.parse(certificateBytes)) return false;
  // An equal certificate means we would be opening a session to ourselves.
  if (crypto_.compareOwnCertificate(certificate) == 0) return false;

  if (auto existing = sessionAtAddress(source)) {
    // A repeated IIKeying means our answer was probably lost, so the same one is sent again and
    // the session's keys stay as they are.
    if (isRepeatOf(*existing, initiatorId, component, certificate)) {
      resendRIKeying(existing);
      return true;
    }
    // Only the holder of the same certificate may replace the session at this address.
    if (!existing->farCertificate_ || existing->farCertificate_->bytes() != certificate.bytes()) return false;
  }
  auto task = std::make_shared<ResponderTask>();
  task->initiatorId = initiatorId;
  task->certificate = std::move(certificate);
  task->component.assign(component.begin(), component.end());
  task->signedPart.assign(payload.begin(), payload.begin() + ptrdiff_t(signedLength));
  task->signature.assign(signature.begin(), signature.end());
  task->source = source;
  task->interfaceId = interfaceId;
  postWork([this, task] { responderVerify(task); });
  return true;
}

// A peer that restarted comes with another id or component, so it does not count as a repeat and
// leads to a new session.
bool RtmfpInstance::isRepeatOf(const RtmfpSession& session, uint32_t farId, std::span<const uint8_t> component,
                               const RtmfpCertificate& certificate) const {
  return session.isOpen() && !session.initiator_ && session.farId_ == farId &&
         session.farComponent_.size() == component.size() &&
         std::equal(component.begin(), component.end(), session.farComponent_.begin()) && session.farCertificate_ &&
         session.farCertificate_->bytes() == certificate.bytes();
}

void RtmfpInstance::resendRIKeying(const std::shared_ptr<RtmfpSession>& session) {
  if (!session->keyingChunk_.empty())
    writeChunk(kChunkRIKeying, session->keyingChunk_, nullptr, session->farId_, session->interfaceId_, session->address_,
               PacketStage::Startup);
}

// The certificate and the signature must pass before the key agreement is run. Any failure ends
// the task without an answer.
void RtmfpInstance::responderVerify(const std::shared_ptr<ResponderTask>& task) {
  if (closing_) return;
  if (!crypto_.acceptCertificate(task->certificate, RtmfpCryptoAdapter::HandshakeRole::Responder)) return;
  if (!crypto_.verifySignature(task->signedPart, task->signature, task->certificate)) return;
  task->crypto = crypto_.makeResponderKeying(task->certificate, task->component, task->responderComponent);
  if (!task->crypto) return;
  postWork([this, task] { responderCreate(task); });
}

void RtmfpInstance::responderCreate(const std::shared_ptr<ResponderTask>& task) {
  if (closing_) return;
  // Looked up again because a session may have appeared since onIIKeying. If two copies of one
  // IIKeying were both posted, the second finds the first one's session here and only repeats the
  // answer.
  if (auto existing = sessionAtAddress(task->source)) {
    if (isRepeatOf(*existing, task->initiatorId, task->component, task->certificate)) {
      resendRIKeying(existing);
      return;
    }
    if (!existing->farCertificate_ || existing->farCertificate_->bytes() != task->certificate.bytes()) return;
    // The same peer restarted: the old session goes.
    existing->close(RtmfpCloseReason::Abrupt);
  }
  // Glare: both ends opened to each other. The end whose certificate
  // orders higher accepts the incoming session; the other keeps its own.
  std::shared_ptr<RtmfpSession> own = findOpeningSession(task->source);
  std::shared_ptr<RtmfpSession> toClose;
  if (own) {
    if (crypto_.compareOwnCertificate(task->certificate) < 1) return;
    // Our own attempt is given up only if it has already sent its keying to this same certificate.
    // It is closed at the very end, after the new session has opened.
    if (own->state_ == RtmfpSession::kKeyingSent && own->farCertificate_ &&
        own->farCertificate_->bytes() == task->certificate.bytes())
      toClose = own;
  }
  auto session = newSession();
  if (!session) return;
  session->discriminator_ = rtmfpPeerIdDiscriminator(task->certificate);
  session->state_ = RtmfpSession::kOpen;
  session->initiator_ = false;
  session->farId_ = task->initiatorId;
  session->address_ = task->source;
  session->interfaceId_ = task->interfaceId;
  session->farComponent_ = task->component;
  session->ownComponent_ = task->responderComponent;
  session->farCertificate_ = task->certificate;
  session->crypto_ = std::move(task->crypto);
  session->keyed_ = true;
  // Once the session is registered by address, a repeated IIKeying from there finds it and gets
  // the stored RIKeying.
  addPeer(session->discriminator_, session);
  registerAddress(session->address_, session);
  session->registeredByAddress_ = true;

  RtmfpBytes riKeying;
  appendU32le(riKeying, session->id_);
  appendLengthPrefixed(riKeying, task->responderComponent);
  // The initiator's component is signed but not sent, which ties the answer to this exchange.
  // onRIKeying appends its own copy before verifying, so both sides must keep the same order.
  RtmfpBytes toSign = riKeying;
  toSign.insert(toSign.end(), task->component.begin(), task->component.end());
  RtmfpBytes signature = crypto_.sign(toSign);
  riKeying.insert(riKeying.end(), signature.begin(), signature.end());
  session->keyingChunk_ = riKeying;
  writeChunk(kChunkRIKeying, riKeying, nullptr, session->farId_, session->interfaceId_, session->address_, PacketStage::Startup);
  session->onOpened();
  if (toClose) toClose->close(RtmfpCloseReason::Abrupt);
}

// The echoed tag leads back to the session that sent the hello. Several candidates may answer, and
// each answer can post work while the state is still kHelloSent; initiatorKeying lets one of them
// win.
bool RtmfpInstance::onRHello(std::span<const uint8_t> payload, const RtmfpSocketAddress& source, int interfaceId) {
  RtmfpByteReader reader(payload);
  std::span<const uint8_t> tagEcho, cookie;
  if (!reader.lengthPrefixed(tagEcho) || !reader.lengthPrefixed(cookie)) return false;
  std::span<const uint8_t> certificateBytes = reader.rest();
  auto it = tags_.find(RtmfpBytes(tagEcho.begin(), tagEcho.end()));
  auto session = it == tags_.end() ? nullptr : it->second.lock();
  if (!session) {
    defaultHandler_.onUnexpectedResponse(tagEcho, source);
    return false;
  }
  if (session->state_ != RtmfpSession::kHelloSent) return false;
  RtmfpCertificate certificate;
  if (!certificate.parse(certificateBytes)) return false;
  // A session opened without a discriminator takes whichever certificate answers at this step.
  if (!session->discriminator_.empty()) {
    RtmfpBytes peerId = rtmfpPeerIdDiscriminator(certificate);
    if (peerId != session->discriminator_) {
      if (!RtmfpEndpointDiscriminator::matches(session->discriminator_, certificate)) return false;
      // The session was opened by something other than the peer id; the flag makes initiatorKeying
      // file it again under the peer id.
      session->discriminatorMatchedByCertificate_ = true;
    }
  }
  RtmfpBytes cookieCopy(cookie.begin(), cookie.end());
  postWork([this, session, source, interfaceId, cookieCopy, certificate]() mutable {
    initiatorKeying(session, source, interfaceId, std::move(cookieCopy), std::move(certificate));
  });
  return true;
}

// The signature covers the cookie too, so a changed cookie needs the whole chunk built and signed
// again. ownComponent_ must be set before the call.
RtmfpBytes RtmfpInstance::buildIIKeying(const RtmfpSession& session, std::span<const uint8_t> cookie) {
  RtmfpBytes chunk;
  appendU32le(chunk, session.id_);
  appendLengthPrefixed(chunk, cookie);
  appendLengthPrefixed(chunk, crypto_.certificateBytes());
  appendLengthPrefixed(chunk, session.ownComponent_);
  RtmfpBytes signature = crypto_.sign(chunk);
  chunk.insert(chunk.end(), signature.begin(), signature.end());
  return chunk;
}

void RtmfpInstance::initiatorKeying(const std::shared_ptr<RtmfpSession>& session, const RtmfpSocketAddress& source,
                                    int interfaceId, RtmfpBytes cookie, RtmfpCertificate certificate) {
  // The first RHello wins; later ones (other candidates) start nothing.
  if (closing_ || session->state_ != RtmfpSession::kHelloSent || session->crypto_) return;
  if (!crypto_.acceptCertificate(certificate, RtmfpCryptoAdapter::HandshakeRole::Initiator)) return;
  RtmfpBytes component;
  auto crypto = crypto_.makeInitiatorKeying(certificate, component);
  if (!crypto) return;
  // Setting crypto_ is what turns later RHellos away. It happens only after the certificate was
  // accepted, so a refused answer leaves the session open to other candidates.
  session->crypto_ = std::move(crypto);
  session->ownComponent_ = component;
  // The address that answered first becomes the session's address, whichever candidate it was.
  session->address_ = source;
  session->interfaceId_ = interfaceId;
  session->farCertificate_ = certificate;
  session->keyingChunk_ = buildIIKeying(*session, cookie);

  if (session->discriminatorMatchedByCertificate_) {
    // Must come before the clear, since the entry is found by the old discriminator. The empty
    // value then leads into the next block, which sets the peer id.
    dropOpening(session->discriminator_, session.get());
    session->discriminator_.clear();
  }
  std::shared_ptr<RtmfpSession> other;
  if (session->discriminator_.empty()) {
    session->discriminator_ = rtmfpPeerIdDiscriminator(certificate);
    // An existing session with the peer takes precedence over one still opening. If either is
    // found, this session is not filed as the opening one, and offerSession gets both.
    other = sessionWithPeer(session->discriminator_);
    if (!other) other = openingSession(session->discriminator_);
    if (!other) setOpening(session->discriminator_, session);
  }
  // Hold a reference while the waiting flows look at it: a session no flow
  // takes is closed.
  session->addFlowReference();
  offerSession(session, other);
  session->releaseFlowReference();
  // Releasing the reference may have closed the session, and then no keying may be sent for it.
  if (session->state_ != RtmfpSession::kHelloSent) return;
  session->state_ = RtmfpSession::kKeyingSent;
  startKeyingAlarm(session);
}

// The alarm holds the session weakly, so it does not keep it alive. It also compares the chunk it
// was started with, so an alarm from before a cookie change falls silent even if it still fires.
void RtmfpInstance::startKeyingAlarm(const std::shared_ptr<RtmfpSession>& session) {
  if (session->keyingAlarm_) session->keyingAlarm_->cancel();
  std::weak_ptr<RtmfpSession> weak = session;
  RtmfpBytes kept = session->keyingChunk_;
  session->keyingAlarm_ = addAlarm(0, 0, [this, weak, kept](RtmfpAlarm& alarm) {
    auto s = weak.lock();
    if (!s || s->state_ != RtmfpSession::kKeyingSent || s->keyingChunk_ != kept) return;
    writeChunk(kChunkIIKeying, kept, nullptr, 0, s->interfaceId_, s->address_, PacketStage::Startup);
    // The wait grows by 1500 ms with each count, so repeats thin out.
    alarm.moveTo(now() + alarm.count() * kRetransmitStep);
  });
}

bool RtmfpInstance::onRedirect(std::span<const uint8_t> payload, const RtmfpSocketAddress& source) {
  RtmfpByteReader reader(payload);
  std::span<const uint8_t> tagEcho;
  if (!reader.lengthPrefixed(tagEcho)) return false;
  auto it = tags_.find(RtmfpBytes(tagEcho.begin(), tagEcho.end()));
  auto session = it == tags_.end() ? nullptr : it->second.lock();
  if (!session) {
    defaultHandler_.onUnexpectedResponse(tagEcho, source);
    return false;
  }
  if (session->state_ != RtmfpSession::kHelloSent) return false;
  std::span<const uint8_t> rest = reader.rest();
  const uint8_t* at = rest.data();
  const uint8_t* end = at + rest.size();
  bool listed = false;
  while (at < end) {
    RtmfpSocketAddress address;
    size_t n = address.decode(at, end);
    // An unreadable entry ends the redirect as failed, but the addresses read before it remain
    // candidates.
    if (n == 0) return false;
    at += n;
    // Set even for an address that is then skipped, so a list of only unusable addresses does not
    // fall back to the sender.
    listed = true;
    // A redirect names targets for our hellos: never more than the cap, and
    // never a multicast, broadcast or unspecified address.
    if (session->candidates_.size() < kMaxCandidates && !address.isUnusableTarget()) session->addCandidate(address, 0);
  }
  // An empty redirect makes its sender the candidate.
  if (!listed && session->candidates_.size() < kMaxCandidates) session->addCandidate(source, 0);
  return true;
}

bool RtmfpInstance::onRIKeying(const std::shared_ptr<RtmfpSession>& session, std::span<const uint8_t> payload) {
  if (session->state_ != RtmfpSession::kKeyingSent || payload.size() < 4) return false;
  RtmfpByteReader reader(payload);
  uint32_t farId = 0;
  std::span<const uint8_t> component;
  if (!reader.u32le(farId) || !reader.lengthPrefixed(component)) return false;
  size_t signedLength = size_t(reader.position() - payload.data());
  RtmfpBytes signedPart(payload.begin(), payload.begin() + ptrdiff_t(signedLength));
  std::span<const uint8_t> signatureSpan = reader.rest();
  RtmfpBytes signature(signatureSpan.begin(), signatureSpan.end());
  RtmfpBytes responderComponent(component.begin(), component.end());
  // Cleared now rather than in the posted work, so that a cookie change arriving in between cannot
  // discard the keying being answered.
  session->cookieChangeAcceptable_ = false;
  postWork([this, session, farId, signedPart, signature, responderComponent]() mutable {
    // Duplicate RIKeyings may each have posted this work; the first to verify sets keyingVerified_
    // and the others stop here.
    if (session->keyingVerified_ || session->state_ != RtmfpSession::kKeyingSent || !session->crypto_ ||
        !session->farCertificate_)
      return;
    // Rebuilds what responderCreate signed: its id and component, then our component.
    signedPart.insert(signedPart.end(), session->ownComponent_.begin(), session->ownComponent_.end());
    if (!crypto_.verifySignature(signedPart, signature, *session->farCertificate_)) return;
    if (!crypto_.finishInitiatorKeying(*session->farCertificate_, responderComponent, *session->crypto_)) return;
    session->keyingVerified_ = true;
    session->farId_ = farId;
    session->farComponent_ = std::move(responderComponent);
    session->keyed_ = true;
    session->state_ = RtmfpSession::kOpen;
    if (session->keyingAlarm_) session->keyingAlarm_->cancel();
    registerAddress(session->address_, session);
    session->registeredByAddress_ = true;
    addPeer(session->discriminator_, session);
    // With the tag gone, a late RHello from another candidate no longer finds this session.
    dropTag(session->tag_, session.get());
    dropOpening(session->discriminator_, session.get());
    session->onOpened();
    // The responder's first packets may have overtaken its RIKeying.
    auto kept = std::move(session->undecryptable_);
    session->undecryptable_.clear();
    for (auto& datagram : kept) onPacket(datagram, session->address_, session->interfaceId_);
  });
  return true;
}

bool RtmfpInstance::onCookieChange(const std::shared_ptr<RtmfpSession>& session, std::span<const uint8_t> payload) {
  if (session->state_ != RtmfpSession::kKeyingSent || !session->cookieChangeAcceptable_ || session->keyingChunk_.empty())
    return false;
  RtmfpByteReader reader(payload);
  std::span<const uint8_t> old;
  if (!reader.lengthPrefixed(old)) return false;
  std::span<const uint8_t> fresh = reader.rest();
  session->cookieChangeAcceptable_ = false;
  // An empty chunk marks the rebuild as pending: the posted work runs only if it is still empty,
  // and a further cookie change is refused until then.
  session->keyingChunk_.clear();
  if (session->keyingAlarm_) session->keyingAlarm_->cancel();
  RtmfpBytes cookie(fresh.begin(), fresh.end());
  postWork([this, session, cookie] {
    if (session->state_ != RtmfpSession::kKeyingSent || session->keyingVerified_ || !session->keyingChunk_.empty() ||
        session->ownComponent_.empty())
      return;
    // Keeps the same component, so the key agreement state in crypto_ still fits; only the cookie
    // and the signature differ.
    session->keyingChunk_ = buildIIKeying(*session, cookie);
    startKeyingAlarm(session);
  });
  return true;
}

}  // namespace tuvo
