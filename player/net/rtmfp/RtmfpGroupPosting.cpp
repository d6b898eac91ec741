// Posting floods a message to every member. A post is named by the first 8
// bytes of its digest, so a peer keeps, delivers and relays each post once
// (for 300 s). New ids are announced to the neighbors in small batches
// (posts of at most 16 bytes are pushed whole); a neighbor lacking one
// fetches it from one that announced it, and asks the next when a fetch
// does not complete.

#include <algorithm>

#include "player/net/rtmfp/RtmfpCipher.h"
#include "player/net/rtmfp/RtmfpGroup.h"
#include "player/net/rtmfp/RtmfpGroupManager.h"
#include "player/net/rtmfp/RtmfpGroupNeighbor.h"
#include "player/net/rtmfp/RtmfpInstance.h"
#include "player/net/rtmfp/RtmfpSendFlow.h"

namespace tuvo {

namespace {

// Announcements are cut into ids at steps of this size, so members of a group must agree on it.
constexpr size_t kIdSize = 8;
// Both times are in milliseconds and count from the creation of a record, which may be an
// announcement and not the post itself.
constexpr uint64_t kPostLifetime = 300000;
constexpr uint64_t kFetchGiveUp = 120000;
// Stored posts are bounded so a flooding neighbor cannot grow memory
// without limit: the oldest go first.
constexpr size_t kMaxPosts = 8192;
constexpr size_t kMaxPostBytes = 32 << 20;

// First byte of a posting control message. An announcement carries any number of ids after it, the
// other three carry one.
enum : uint8_t { kAnnounce = 0x30, kFetchStop = 0x39, kFetch = 0x3a, kNotAvailable = 0x3e };

}  // namespace

// The id depends on the content alone, so two posts with equal bytes share one record while it
// lives.
RtmfpBytes RtmfpGroup::postId(std::span<const uint8_t> message) {
  RtmfpDigest digest = rtmfpSha256(message);
  return RtmfpBytes(digest.begin(), digest.begin() + kIdSize);
}

// The null source marks the post as our own: it is stored and announced, but not delivered to the
// local listener.
bool RtmfpGroup::post(std::span<const uint8_t> message) {
  if (closed_) return false;
  return handlePost(message, nullptr);
}

// Make can drop the oldest posts to find room, so pointers to other records must not be kept
// across such a call. Each new record gets one entry in postAges_, which is therefore in order of
// creation with the oldest in front.
PostRecord* RtmfpGroup::findPostRecord(const RtmfpBytes& id, RtmfpMissing missing) {
  auto it = posts_.find(id);
  if (it != posts_.end()) return it->second.get();
  if (missing == RtmfpMissing::Skip || closed_) return nullptr;
  while (posts_.size() >= kMaxPosts && !postAges_.empty()) dropOldestPost();
  auto record = std::make_unique<PostRecord>();
  record->id = id;
  record->created = nowMs();
  auto* raw = record.get();
  posts_[id] = std::move(record);
  postAges_.push_back(id);
  // One alarm serves all records; expirePosts() moves it on to the next record due.
  if (!postExpiryAlarm_) {
    std::weak_ptr<RtmfpGroup> weak = weak_from_this();
    postExpiryAlarm_ = instance().addAlarm(kPostLifetime, 0, [weak](RtmfpAlarm&) {
      if (auto self = weak.lock()) self->expirePosts();
    });
  }
  return raw;
}

// Expects postAges_ not to be empty. Subtracting the data size here keeps postBytes_ equal to the
// bytes held by the remaining records.
void RtmfpGroup::dropOldestPost() {
  auto it = posts_.find(postAges_.front());
  postAges_.pop_front();
  if (it == posts_.end()) return;
  if (it->second->data) postBytes_ -= it->second->data->size();
  if (it->second->fetchAlarm) it->second->fetchAlarm->cancel();
  posts_.erase(it);
}

void RtmfpGroup::expirePosts() {
  uint64_t now = nowMs();
  while (!postAges_.empty()) {
    auto it = posts_.find(postAges_.front());
    // The front is the oldest, so the first record still alive ends the search. One created at
    // 100000 is due at 400000, and the alarm is moved there.
    if (it != posts_.end() && it->second->created + kPostLifetime > now) {
      postExpiryAlarm_->moveTo(it->second->created + kPostLifetime);
      return;
    }
    dropOldestPost();
  }
  // Cleared so that the next new record sets up a fresh alarm.
  postExpiryAlarm_.reset();
}

// Returns false when the group is closed or the record is gone; a duplicate or a post that is not
// relayed still counts as handled.
bool RtmfpGroup::handlePost(std::span<const uint8_t> message, GroupNeighbor* from) {
  RtmfpBytes id = postId(message);
  auto* record = findPostRecord(id, RtmfpMissing::Make);
  if (!record) return false;
  if (from) {
    // Noted for duplicates too, since announce() skips neighbors known to have the post.
    record->sources.insert(from->discriminator());
    if (record->data) return true;  // a duplicate: neither delivered nor relayed again
    bool relay = listener_->onPostReceived(*this, message);
    if (closed_) return false;
    // The listener may have posted: look the record up again.
    record = findPostRecord(id, RtmfpMissing::Skip);
    if (!record) return false;
    // If the listener posted the same bytes, the data is already stored, and storing it again
    // would count its size twice. The data is kept even when the listener declines to relay, so
    // later copies are recognised as duplicates.
    if (!record->data) {
      record->data = RtmfpBytes(message.begin(), message.end());
      postBytes_ += message.size();
    }
    if (!relay) return true;
  } else {
    if (!record->data) {
      record->data = RtmfpBytes(message.begin(), message.end());
      postBytes_ += message.size();
    }
  }
  while (postBytes_ > kMaxPostBytes && postAges_.size() > 1 && postAges_.front() != id) dropOldestPost();
  for (auto& weak : announceRotation_)
    if (auto neighbor = weak.lock()) neighbor->pendingAnnouncements.push_back(id);
  armAnnouncements();
  return true;
}

// A single alarm is pending at a time, and posts made meanwhile join its batch. The delay is
// random around the spacing: with 100 it falls between 50 and 149. The minimum of 2 keeps the
// modulo from dividing by zero.
void RtmfpGroup::armAnnouncements() {
  if (announceAlarm_ || closed_) return;
  uint32_t spacing = std::max<uint32_t>(announceSpacing_, 2);
  std::weak_ptr<RtmfpGroup> weak = weak_from_this();
  announceAlarm_ = instance().addAlarm(manager_.random() % spacing + announceSpacing_ / 2, 0, [weak](RtmfpAlarm&) {
    if (auto self = weak.lock()) self->runAnnouncements();
  });
}

// The alarm is armed again only after a round that sent something, so the rounds stop by
// themselves once nothing is pending.
void RtmfpGroup::runAnnouncements() {
  announceAlarm_.reset();
  if (closed_) return;
  // One neighbor a round, in turn, so a burst of posts goes out evenly.
  for (size_t i = 0; i < announceRotation_.size(); ++i) {
    auto neighbor = announceRotation_[i].lock();
    if (!neighbor || announce(*neighbor) == 0) continue;
    // Puts the neighbor just served at the back. With A, B, C and B served, the order becomes C,
    // A, B.
    std::rotate(announceRotation_.begin(), announceRotation_.begin() + long(i) + 1, announceRotation_.end());
    armAnnouncements();
    return;
  }
}

// Takes over the whole pending list, so an id is tried once per neighbor even if the write fails.
// A result of zero lets the caller give the turn to the next neighbor.
size_t RtmfpGroup::announce(GroupNeighbor& neighbor) {
  auto pending = std::move(neighbor.pendingAnnouncements);
  neighbor.pendingAnnouncements.clear();
  RtmfpBytes announcement{kAnnounce};
  size_t count = 0;
  for (const auto& id : pending) {
    auto* record = findPostRecord(id, RtmfpMissing::Skip);
    if (!record || !record->data || record->sources.count(neighbor.discriminator())) continue;
    // An id takes 8 bytes in the announcement and 8 more in the fetch, so pushing a post of up to
    // 16 bytes whole costs no more than naming it.
    if (record->data->size() > 2 * kIdSize) {
      announcement.insert(announcement.end(), id.begin(), id.end());
      ++count;
    } else if (auto* flow = neighbor.postingFlow(PostingFlow::Data)) {
      if (flow->write(*record->data)) ++count;
    }
  }
  // A length of one is the bare type byte, with no ids to announce.
  if (announcement.size() > 1)
    if (auto* flow = neighbor.postingFlow(PostingFlow::Control)) flow->write(announcement);
  return count;
}

// A set source or alarm means that a request is under way. Both must be reset before startFetch(),
// or it returns without asking anyone.
bool RtmfpGroup::needsFetch(const PostRecord& record) const {
  return !record.data && !record.fetchSource && !record.fetchAlarm && nowMs() < record.created + kFetchGiveUp;
}

// The queued flag keeps an id from entering the queue twice when several neighbors announce it. It
// stays set while requests run and is cleared when startFetch() finds nobody to ask.
void RtmfpGroup::scheduleFetch(PostRecord& record) {
  if (!needsFetch(record) || record.queued) return;
  fetchQueue_.push_back(record.id);
  record.queued = true;
  if (fetchAlarm_) return;
  std::weak_ptr<RtmfpGroup> weak = weak_from_this();
  fetchAlarm_ = instance().addAlarm(fetchDelay_, 0, [weak](RtmfpAlarm&) {
    if (auto self = weak.lock()) self->runFetchQueue();
  });
}

void RtmfpGroup::runFetchQueue() {
  fetchAlarm_.reset();
  if (closed_) return;
  uint64_t now = nowMs();
  while (!fetchQueue_.empty()) {
    auto* record = findPostRecord(fetchQueue_.front(), RtmfpMissing::Skip);
    // Only the remainder is waited for: a record created at 1000 with a delay of 200 is looked at
    // again 150 ms after 1050. Records dropped in the meantime are simply taken off the queue.
    if (record && record->created + fetchDelay_ > now) {
      // Waiting a little lets a pushed or announced copy arrive from
      // several neighbors before one is asked.
      std::weak_ptr<RtmfpGroup> weak = weak_from_this();
      fetchAlarm_ = instance().addAlarm(record->created + fetchDelay_ - now, 0, [weak](RtmfpAlarm&) {
        if (auto self = weak.lock()) self->runFetchQueue();
      });
      return;
    }
    fetchQueue_.pop_front();
    if (record) startFetch(*record);
  }
}

// Asks the first neighbor in the rotation that is a known source and accepts the request, then
// moves it to the back, which spreads fetches over the sources.
void RtmfpGroup::startFetch(PostRecord& record) {
  if (!needsFetch(record)) return;
  for (size_t i = 0; i < sourceRotation_.size(); ++i) {
    auto neighbor = sourceRotation_[i].lock();
    if (!neighbor || !record.sources.count(neighbor->discriminator()) || !requestPost(*neighbor, record)) continue;
    sourceRotation_.erase(sourceRotation_.begin() + long(i));
    sourceRotation_.push_back(neighbor);
    return;
  }
  // Nobody could be asked, so the id may be queued again when another announcement arrives.
  record.queued = false;
}

bool RtmfpGroup::requestPost(GroupNeighbor& neighbor, PostRecord& record) {
  auto* flow = neighbor.postingFlow(PostingFlow::Control);
  if (!flow) return false;
  RtmfpBytes request{kFetch};
  request.insert(request.end(), record.id.begin(), record.id.end());
  MessageDeadlines deadlines{5000, MessageDeadlines::kNoLimit};
  if (!flow->write(request, &deadlines)) return false;
  record.fetchSource = neighbor.shared_from_this();
  std::weak_ptr<RtmfpGroup> weak = weak_from_this();
  RtmfpBytes id = record.id;
  // The alarm carries the id, not the record, because the record may have been dropped by the time
  // it fires. The silent neighbor remains a source but sits at the back of the rotation, so others
  // are tried first. If the post has arrived by then, needsFetch() stops the retry.
  record.fetchAlarm = instance().addAlarm(flow->rtoEstimate() + 10000, 0, [weak, id](RtmfpAlarm&) {
    auto self = weak.lock();
    if (!self || self->closed_) return;
    if (auto* again = self->findPostRecord(id, RtmfpMissing::Skip)) {
      // No answer in time: the next source.
      again->fetchAlarm.reset();
      again->fetchSource.reset();
      self->startFetch(*again);
    }
  });
  return true;
}

void RtmfpGroup::onPostControl(GroupNeighbor& neighbor, std::span<const uint8_t> message) {
  if (message.empty() || closed_) return;
  std::span<const uint8_t> body = message.subspan(1);
  if (message[0] == kAnnounce) {
    // Only whole ids are read: a body of 20 bytes yields those at 0 and 8, and the last 4 bytes
    // are ignored.
    for (size_t at = 0; at + kIdSize <= body.size(); at += kIdSize) {
      auto* record = findPostRecord(RtmfpBytes(body.begin() + long(at), body.begin() + long(at + kIdSize)), RtmfpMissing::Make);
      if (!record) return;
      // Recorded even when we hold the post already, so that it is not announced back to this
      // neighbor.
      record->sources.insert(neighbor.discriminator());
      scheduleFetch(*record);
    }
    return;
  }
  RtmfpBytes id(body.begin(), body.end());
  if (message[0] == kFetch) {
    auto* record = findPostRecord(id, RtmfpMissing::Skip);
    // The post itself is the answer and carries no id, as the receiver computes it again from the
    // bytes. Without data, or without a data flow, the neighbor is told that the post is not
    // available.
    auto* data = record && record->data ? neighbor.postingFlow(PostingFlow::Data) : nullptr;
    if (data) {
      MessageDeadlines deadlines{int32_t(data->srtt() + 5000), MessageDeadlines::kNoLimit};
      data->write(*record->data, &deadlines);
    } else if (auto* control = neighbor.postingFlow(PostingFlow::Control)) {
      RtmfpBytes answer{kNotAvailable};
      answer.insert(answer.end(), id.begin(), id.end());
      control->write(answer);
    }
    return;
  }
  if (message[0] == kNotAvailable || message[0] == kFetchStop) {
    auto* record = findPostRecord(id, RtmfpMissing::Skip);
    if (!record) return;
    // The neighbor will not be asked for this post again unless it announces it anew. A kFetchStop
    // leaves it among the sources.
    if (message[0] == kNotAvailable) record->sources.erase(neighbor.discriminator());
    // A late answer from a neighbor asked earlier does not disturb the request now running with
    // another one.
    if (record->fetchSource.get() == &neighbor) {
      if (record->fetchAlarm) record->fetchAlarm->cancel();
      record->fetchAlarm.reset();
      record->fetchSource.reset();
      startFetch(*record);
    }
  }
}

// Called while the neighbor closes. The ids are gathered first and each record is looked up again,
// so restarting a fetch does not depend on posts_ staying unchanged during the walk. In a closed
// group the requests are only cleared.
void RtmfpGroup::forgetPostNeighbor(GroupNeighbor& neighbor) {
  // Fetches waiting on it move on to the next source.
  std::vector<RtmfpBytes> waiting;
  for (auto& [id, record] : posts_)
    if (record->fetchSource.get() == &neighbor) waiting.push_back(id);
  for (const auto& id : waiting)
    if (auto* record = findPostRecord(id, RtmfpMissing::Skip)) {
      if (record->fetchAlarm) record->fetchAlarm->cancel();
      record->fetchAlarm.reset();
      record->fetchSource.reset();
      if (!closed_) startFetch(*record);
    }
}

}  // namespace tuvo
