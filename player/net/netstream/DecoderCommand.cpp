/*
 * Wraps media messages as reference-counted commands and keeps them in a list that can be
 * replayed. Sounds go to listA_ and the rest to listB_, whose key frames are noted by position in
 * keyFrameIndex_; a group runs from one key frame to the next. record() adds a command and, over
 * the soft limit, makes room by dropping disposable frames, then a group. trimTo() drops what
 * playback has passed. What leaves listB_ must also be taken out of heldBytes_ and the key frame
 * positions.
 */
#include "player/net/netstream/DecoderCommand.h"

#include <algorithm>
#include <climits>

#include "player/net/netstream/StreamMediaBuffer.h"

namespace tuvo {

namespace {

constexpr uint8_t kSoundFormatAac = 10;
constexpr uint8_t kSoundFormat13 = 13;
constexpr uint8_t kVideoCodecAvc = 7;

// The length check guards the read of the second byte. 0xAF 0x00 is a match: format 10 in the high
// four bits, then packet type 0.
bool isAacSequenceHeader(const MediaMessage& m) {
    return m.isAudio() && m.length() >= 2 && (m.payload()[0] >> 4) == kSoundFormatAac && m.payload()[1] == 0;
}

}  // namespace

uint32_t DecoderCommand::frameKindOf(const MediaMessage& m) {
    if (m.isAudio())
        return isAacSequenceHeader(m) ? kFrameHeader : kFramePlain;
    if (!m.isVideo() || m.length() == 0)
        return kFramePlain;
    // A sequence header usually starts with 0x17, whose frame type is 1 like a key frame's. It has
    // to be caught before the switch, or record() would begin a new group at it.
    uint8_t frameType = m.payload()[0] >> 4;
    // An H.264 sequence header or end of sequence (packet types 0 and 2).
    if (isAvcMessage(m) && frameType != 5 && (m.payload()[1] == 0 || m.payload()[1] == 2))
        return kFrameHeader;
    switch (frameType) {
    case 1:
        return kFrameKey;
    case 2:
        return kFrameInter;
    case 3:
        return kFrameDisposable;
    default:
        return kFramePlain;  // 4 (generated key frame), 0, info frames, unknown
    }
}

uint8_t DecoderCommand::classOf(const MediaMessage& m) {
    if (m.isAudio()) {
        if (m.length() == 0)
            return kClassAudioGap;
        uint8_t format = m.payload()[0] >> 4;
        return format == kSoundFormatAac || format == kSoundFormat13 ? kClassAacAudio : kClassPlain;
    }
    if (m.isVideo() && m.length() > 0 && (m.payload()[0] & 0x0f) == kVideoCodecAvc)
        return kClassAvcVideo;
    return kClassPlain;
}

DecoderCommand* DecoderCommand::fromMessage(std::unique_ptr<MediaMessage> message) {
    auto* c = new DecoderCommand();
    c->timestamp_ = int32_t(message->timestamp());
    c->length_ = message->length();
    // Points into the message's own data. Moving the unique_ptr below changes the owner but not
    // the object, so the pointer stays good as long as message_ is held.
    c->payload_ = message->payload();
    if (message->isAudio() && message->length() == 0)
        c->type_ = kCommandAudioGap;
    else
        c->type_ = message->isAudio() ? uint32_t(kCommandAudio) : message->isVideo() ? uint32_t(kCommandVideo) : uint32_t(message->type());
    c->frameKind_ = frameKindOf(*message);
    c->commandClass_ = classOf(*message);
    c->message_ = std::move(message);
    return c;
}

DecoderCommand* DecoderCommand::audioGap(int32_t timestampMs) {
    auto* c = new DecoderCommand();
    c->type_ = kCommandAudioGap;
    c->timestamp_ = timestampMs;
    c->commandClass_ = kClassAudioGap;
    return c;
}

DecoderCommand* DecoderCommand::formatChange(uint32_t type, int32_t timestampMs, uint8_t headerByte) {
    auto m = std::make_unique<MediaMessage>(uint8_t(type));
    m->append(&headerByte, 1);
    m->setTimestamp(uint32_t(timestampMs));
    DecoderCommand* c = fromMessage(std::move(m));
    // The single header byte is no picture, yet 0x12 would read as frame type 1. Forcing the plain
    // kind keeps a format change out of the key frame index.
    c->frameKind_ = kFramePlain;
    return c;
}

void DecoderCommand::release() {
    // The release part publishes this owner's writes and the acquire part lets the last owner see
    // them before it deletes.
    if (refCount_.fetch_sub(1, std::memory_order_acq_rel) == 1)
        delete this;
}

int64_t DecoderCommand::presentationTime() const {
    return message_ ? tuvo::presentationTime(*message_) : int64_t(timestamp_);
}

std::unique_ptr<MediaMessage> DecoderCommand::takeMessage() {
    // The payload belongs to the message, which the caller now owns. From here on
    // presentationTime() falls back to timestamp_.
    payload_ = nullptr;
    return std::move(message_);
}

// ---- the list ----

DecoderCommandList::DecoderCommandList() {
    // Both lists start with room for eight; growth doubles (the vector's).
    listA_.reserve(8);
    listB_.reserve(8);
}

DecoderCommandList::~DecoderCommandList() { clear(); }

DecoderCommandList::DecoderCommandList(DecoderCommandList&& other) noexcept
    : listA_(std::move(other.listA_)),
      listB_(std::move(other.listB_)),
      latestHeader_(other.latestHeader_),
      keyFrameIndex_(std::move(other.keyFrameIndex_)),
      heldBytes_(other.heldBytes_) {
    other.listA_.clear();
    other.listB_.clear();
    other.keyFrameIndex_.clear();
    // A moved-from pointer or number keeps its value, so without this both lists would release the
    // same header.
    other.latestHeader_ = nullptr;
    other.heldBytes_ = 0;
}

DecoderCommandList& DecoderCommandList::operator=(DecoderCommandList&& other) noexcept {
    if (this != &other) {
        clear();
        listA_.swap(other.listA_);
        listB_.swap(other.listB_);
        keyFrameIndex_.swap(other.keyFrameIndex_);
        std::swap(latestHeader_, other.latestHeader_);
        std::swap(heldBytes_, other.heldBytes_);
    }
    return *this;
}

// Takes over the caller's reference, unlike record(), which adds its own; removeAt() hands the
// reference back. An index past the end appends, while removeAt() needs a valid one.
void DecoderCommandList::insertAt(size_t index, DecoderCommand* command) {
    listA_.insert(listA_.begin() + ptrdiff_t(std::min(index, listA_.size())), command);
    heldBytes_ += command->length();
}

DecoderCommand* DecoderCommandList::removeAt(size_t index) {
    DecoderCommand* c = listA_[index];
    listA_.erase(listA_.begin() + ptrdiff_t(index));
    heldBytes_ -= std::min(heldBytes_, c->length());
    return c;
}

void DecoderCommandList::releaseHeld(DecoderCommand* command) {
    // Reads the length before release(), which may delete the command. The minimum keeps the
    // unsigned total from wrapping below zero.
    heldBytes_ -= std::min(heldBytes_, command->length());
    command->release();
}

bool DecoderCommandList::record(DecoderCommand* command, bool force) {
    // The total is checked before the new command is counted, so it can pass the limit by that
    // command. Past the soft limit, with no group to drop, a video command that is no key frame is
    // refused, but a sound only past the hard limit. A refusal takes no reference.
    if (!force && heldBytes_ > kSoftLimitBytes) {
        dropDisposableBefore(INT32_MAX);
        if (heldBytes_ > kSoftLimitBytes) {
            if (keyFrameIndex_.size() >= 2) {
                dropFirstGroup();
            } else if (command->isKeyFrame()) {
                // A new group starts: what is kept cannot be shown without
                // its own key frame's predecessors anyway.
                if (!listB_.empty())
                    clearVideo();
                else
                    clear();
            } else if (heldBytes_ > kHardLimitBytes || command->type() == kCommandVideo) {
                return false;
            }
        }
    }
    command->addRef();
    // The size before the push is the position the key frame is about to get.
    if (command->isKeyFrame())
        keyFrameIndex_.push_back(uint32_t(listB_.size()));
    if (command->isSoundKind())
        listA_.push_back(command);
    else
        listB_.push_back(command);
    heldBytes_ += command->length();
    return true;
}

void DecoderCommandList::trimTo(int64_t timeMs) {
    // The last sound at or before the time stays: it is what sounds then.
    size_t last = listA_.size();
    for (size_t i = listA_.size(); i-- > 0;) {
        if (int64_t(listA_[i]->timestamp()) <= timeMs) {
            last = i;
            break;
        }
    }
    // With sounds at 0, 20 and 40 and a time of 30, the one at 20 stays and the one at 0 goes. If
    // every sound is later than the time, last is still the size and nothing is dropped.
    if (last != listA_.size() && last > 0) {
        for (size_t i = 0; i < last; ++i)
            releaseHeld(listA_[i]);
        listA_.erase(listA_.begin(), listA_.begin() + ptrdiff_t(last));
    }
    if (keyFrameIndex_.size() >= 2 && timeMs >= int64_t(listB_[keyFrameIndex_[1]]->timestamp()))
        dropFirstGroup();
    dropDisposableBefore(timeMs);
}

void DecoderCommandList::dropFirstGroup() {
    if (keyFrameIndex_.size() < 2)
        return;
    // Positions {0, 5, 9} give n = 5: entries 0 to 4 go and the positions become {0, 4}.
    uint32_t n = keyFrameIndex_[1];
    for (uint32_t i = 0; i < n; ++i) {
        DecoderCommand* c = listB_[i];
        if (c->frameKind() == kFrameHeader) {
            // The newest configuration dropped is still needed by a replay
            // of what follows.
            heldBytes_ -= std::min(heldBytes_, c->length());
            if (latestHeader_)
                latestHeader_->release();
            // The list's reference passes to latestHeader_ without an addRef(), and its bytes no
            // longer count as held.
            latestHeader_ = c;
        } else {
            releaseHeld(c);
        }
    }
    listB_.erase(listB_.begin(), listB_.begin() + ptrdiff_t(n));
    keyFrameIndex_.erase(keyFrameIndex_.begin());
    for (uint32_t& position : keyFrameIndex_)
        position -= n;
}

void DecoderCommandList::dropDisposableBefore(int64_t timeMs) {
    // Going backwards, an erase moves only entries already visited. Dropping entry 3 turns key
    // positions {0, 6} into {0, 5}.
    for (size_t i = listB_.size(); i-- > 0;) {
        DecoderCommand* c = listB_[i];
        if (c->frameKind() != kFrameDisposable || c->presentationTime() >= timeMs)
            continue;
        releaseHeld(c);
        listB_.erase(listB_.begin() + ptrdiff_t(i));
        for (uint32_t& position : keyFrameIndex_) {
            if (position > i)
                position -= 1;
        }
    }
}

void DecoderCommandList::clearVideo() {
    for (DecoderCommand* c : listB_)
        releaseHeld(c);
    listB_.clear();
    if (latestHeader_)
        latestHeader_->release();
    latestHeader_ = nullptr;
    keyFrameIndex_.clear();
}

void DecoderCommandList::clear() {
    clearVideo();
    // Released without counting, since the total is set to zero just below.
    for (DecoderCommand* c : listA_)
        c->release();
    listA_.clear();
    heldBytes_ = 0;
}

void DecoderCommandList::copyTo(DecoderCommandList& target) const {
    auto add = [&](DecoderCommand* c) {
        c->addRef();
        target.append(c);
    };
    // The kept header goes first because the frames left in listB_ may depend on it. The target
    // releases what it holds, so each command gets a further reference.
    if (latestHeader_)
        add(latestHeader_);
    for (DecoderCommand* c : listB_)
        add(c);
    for (DecoderCommand* c : listA_)
        add(c);
}

}  // namespace tuvo
