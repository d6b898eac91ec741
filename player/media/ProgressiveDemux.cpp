// The progressive stream's demultiplexing: one step reads the next FLV tag
// or MP4 sample and makes a MediaMessage in the FLV tag layout (script data
// for MP4 metadata, timed text, images and XMP); seeks reposition through
// the index; after a seek the newest decoder configurations before the
// target are sent again ahead of the first key frame; an AVC stream ends
// with an end-of-sequence message. All of it runs on the "File stream"
// worker without the stream lock; the messages a step makes wait in the
// outbox until the byte source is unlocked (the stream lock is never taken
// under the source's), and the worker then queues them.
#include <algorithm>

#include "player/media/FlvTags.h"
#include "player/media/MediaDataSource.h"
#include "player/media/Mp4BoxParser.h"
#include "player/media/Mp4ScriptData.h"
#include "player/media/Mp4XmpScanner.h"
#include "player/media/ProgressiveFileStream.h"
#include "player/media/ProgressiveStreamHost.h"

namespace tuvo {

namespace {

bool isVideoKind(uint8_t kind) { return kind >= kMp4SampleVp6 && kind <= kMp4SampleAvcEnd; }

// The VP6 size byte of a display size: the pixels the coded size (a
// multiple of 16) has over it, horizontally in the high nibble.
uint8_t vp6Adjustment(int32_t width, int32_t height) {
    return uint8_t(((-width) & 0xf) << 4 | ((-height) & 0xf));
}

}  // namespace

std::unique_ptr<MediaMessage> ProgressiveFileStream::dataMessage(uint32_t timestamp, std::vector<uint8_t> payload) const {
    auto message = std::make_unique<MediaMessage>(amf3_ ? kMessageDataAmf3 : kMessageDataAmf0, uint32_t(payload.size()));
    message->setTimestamp(timestamp);
    message->append(payload.data(), payload.size());
    return message;
}

void ProgressiveFileStream::demux() {
    int32_t state = container_.load(std::memory_order_acquire);
    if (state == 1)
        demuxFlv();
    else if (state == 2)
        demuxMp4();
}

void ProgressiveFileStream::demuxFlv() {
    MediaDataSource* source = source_.get();
    int64_t total = stepTotal_;
    auto atEnd = [&](int64_t at) { return at < 0 || (total > 0 && at >= total); };
    source->lock(MediaLockPosition::Restore);
    bool wasAtEnd = atEnd(source->position());
    FlvTagHeader header;
    bool whole = readFlvTagHeader(source, &header);
    int64_t at = source->position();
    int64_t size = source->currentSize();
    uint32_t length = header.dataSize();
    if (!whole || at < 0 || size < 0 || size - at < int64_t(length) + 4) {
        // The tag (and its previous-tag size) is not all there yet.
        if (!wasAtEnd && atEnd(whole ? size : source->position()))
            endOfStream_ = true;
        source->unlock(MediaUnlockPosition::Keep);
        return;
    }
    std::unique_ptr<MediaMessage> message = MediaMessage::fromTagHeader(header.bytes);
    uint8_t previous[4];
    if (!message->setLength(length) || !source->readExactly(message->payload(), length) ||
        !source->readExactly(previous, sizeof previous)) {
        readError_ = true;
        source->unlock(MediaUnlockPosition::Keep);
        return;
    }
    uint8_t type = message->type();
    const uint8_t* payload = message->payload();
    configKind_ = flvConfigurationKind(type, payload, length);
    bool video = type == kMessageVideo || type == kMessageVideoAggregate;
    if (video && length > 0)
        flvVideoCodec_ = payload[0] & 0x0f;
    if (atEnd(source->position())) {
        endOfStream_ = true;
        // This tag, the last, joins the index: it covers the file.
        flvIndexComplete_ = total > 0;
        if (!endOfSequencePending_ && flvVideoCodec_ == kFlvVideoAvc)
            endOfSequencePending_ = true;
    }
    source->unlock(MediaUnlockPosition::Save);
    uint32_t time = header.timestamp();
    lastMessageTime_ = time;
    if (video && length > 0) {
        hasVideo_ = true;
        bool key = (payload[0] >> 4) == kFlvKeyFrame;
        bool avc = (payload[0] & 0x0f) == kFlvVideoAvc && length > 1;
        // An AVC end of sequence carries the key frame type but no picture:
        // a seek must not land on it.
        keyFrame_ = key && !(avc && payload[1] == kFlvAvcEndOfSequence);
        if (avc) {
            if (payload[1] == kFlvAvcEndOfSequence)
                endOfSequencePending_ = false;
            else
                endOfSequenceTime_ = int32_t(time + 1);
        }
        if (key && resendConfigs_) {
            if (avc && payload[1] == 1)
                reprimeFlvConfigs(int32_t(time));
            resendConfigs_ = false;
        }
    }
    outbox_.push_back(std::move(message));
}

std::unique_ptr<MediaMessage> ProgressiveFileStream::readMp4Entry(const Mp4SampleIndexEntry& e) {
    MediaDataSource* source = source_.get();
    std::vector<uint8_t> prefix;
    uint8_t type = kMessageVideo;
    bool sync = e.sync();
    switch (e.kind) {
    case kMp4SampleAmf0: type = kMessageDataAmf0; break;
    case kMp4SampleAmf3: type = kMessageDataAmf3; break;
    case kMp4SampleVp6:
    case kMp4SampleVp6Alpha:
        prefix = {uint8_t((sync ? 0x10 : 0x20) | (e.kind == kMp4SampleVp6 ? 4 : 5)),
                  vp6Adjustment(parser_->videoDisplayWidth(), parser_->videoDisplayHeight())};
        break;
    case kMp4SampleAvc: {
        uint32_t composition = uint32_t(e.compositionOffset);
        prefix = {uint8_t(sync ? 0x17 : 0x27), 1, uint8_t(composition >> 16), uint8_t(composition >> 8),
                  uint8_t(composition)};
        break;
    }
    case kMp4SampleAvcConfig: prefix = {uint8_t(sync ? 0x17 : 0x27), 0, 0, 0, 0}; break;
    case kMp4SampleAvcEnd: prefix = {uint8_t(sync ? 0x17 : 0x27), 2, 0, 0, 0}; break;
    case kMp4SampleMp3: type = kMessageAudio, prefix = {0x2f}; break;
    case kMp4SampleAacConfig: type = kMessageAudio, prefix = {0xaf, 0x00}; break;
    case kMp4SampleAac: type = kMessageAudio, prefix = {0xaf, 0x01}; break;
    case kMp4SampleText:
    case kMp4SampleImage: type = amf3_ ? kMessageDataAmf3 : kMessageDataAmf0; break;
    default: return nullptr;
    }
    if (e.size > MediaMessage::kMaxPayload - prefix.size()) {
        readError_ = true;
        return nullptr;
    }
    auto message = std::make_unique<MediaMessage>(type, uint32_t(prefix.size() + e.size));
    message->setTimestamp(uint32_t(e.time));
    if (type == kMessageAudio)
        message->setLeadingSkipUs(e.leadingSkipUs);
    message->append(prefix.data(), prefix.size());
    size_t start = message->length();
    message->setLength(uint32_t(start + e.size));
    if (e.size > 0 && !source->readExactly(message->payload() + start, size_t(e.size))) {
        readError_ = true;
        return nullptr;
    }
    if (e.kind == kMp4SampleText || e.kind == kMp4SampleImage) {
        std::vector<uint8_t> payload =
            e.kind == kMp4SampleText
                ? buildOnTextData(*parser_, amf3_, e.track, message->payload(), message->length())
                : buildOnImageData(*parser_, amf3_, e.track, message->payload(), message->length());
        if (payload.empty())
            return nullptr;
        message = dataMessage(uint32_t(e.time), std::move(payload));
    }
    return message;
}

void ProgressiveFileStream::sendMp4ScriptData(const Mp4SampleIndexEntry& next) {
    if (nextEntry_ == 0 && !metadataSent_) {
        // Once each time playback (re)starts at the first sample, however
        // often the first sample has to wait for its bytes.
        metadataSent_ = true;
        std::vector<uint8_t> meta = buildOnMetaData(*parser_, amf3_);
        if (!meta.empty())
            outbox_.push_back(dataMessage(0, std::move(meta)));
        if (xmp_ && xmp_->found())
            xmpSend_ = true;
    }
    if (xmp_ && xmp_->found() && xmpSend_) {
        xmpSend_ = false;
        outbox_.push_back(dataMessage(0, buildOnXmpData(xmp_->packet(), amf3_)));
    }
    if (pendingTextImageCount_ == 0)
        return;
    MediaDataSource* source = source_.get();
    for (size_t track = 0; track < pendingTextImage_.size(); ++track) {
        int64_t index = pendingTextImage_[track];
        if (index < 0)
            continue;
        pendingTextImage_[track] = -1;
        Mp4SampleIndexEntry entry = mp4Index_[size_t(index)];
        entry.time = next.time;
        if (!source->seekTo(int64_t(entry.offset)))
            continue;
        if (std::unique_ptr<MediaMessage> message = readMp4Entry(entry))
            outbox_.push_back(std::move(message));
    }
    pendingTextImageCount_ = 0;
}

void ProgressiveFileStream::demuxMp4() {
    if (nextEntry_ >= mp4Index_.size() || !parser_)
        return;
    MediaDataSource* source = source_.get();
    int64_t total = stepTotal_;
    const Mp4SampleIndexEntry entry = mp4Index_[nextEntry_];
    source->lock(MediaLockPosition::Restore);
    sendMp4ScriptData(entry);
    if (resendConfigs_ && isVideoKind(entry.kind) && entry.sync()) {
        if (entry.kind == kMp4SampleAvc)
            reprimeMp4Configs(entry.time);
        resendConfigs_ = false;
    }
    int64_t size = source->currentSize();
    int64_t at = -1;
    // The sample's bytes must all be there (a download may not have
    // brought them yet).
    bool there = size >= 0 && entry.offset <= uint64_t(size) && entry.size <= uint64_t(size) - entry.offset &&
                 source->seek(int64_t(entry.offset), kMediaSeekSet, &at) && at == int64_t(entry.offset);
    std::unique_ptr<MediaMessage> message = there ? readMp4Entry(entry) : nullptr;
    if (!message) {
        bool known = entry.kind >= kMp4SampleAmf0 && entry.kind <= kMp4SampleImage;
        if (there && (!known || !readError_)) {
            // A kind with no message, or a damaged timed-text sample: the
            // entry is passed.
            lastMessageTime_ = entry.time;
            source->unlock(MediaUnlockPosition::Save);
            idle_.store(false, std::memory_order_release);
            return;
        }
        if (!there && total > 0 &&
            (entry.offset > uint64_t(total) || entry.size > uint64_t(total) - entry.offset)) {
            // The sample lies, or ends, past the file's known end: its bytes
            // never come. The file is broken there, and playing stops.
            structureInvalid_ = endOfStream_ = true;
            nextEntry_ = mp4Index_.size();
            source->unlock(MediaUnlockPosition::Keep);
            return;
        }
        int64_t now = source->position();
        if (now < 0 || (total > 0 && now >= total))
            endOfStream_ = true;
        source->unlock(MediaUnlockPosition::Keep);
        return;
    }
    if (nextEntry_ + 1 == mp4Index_.size())
        endOfStream_ = true;
    lastMessageTime_ = entry.time;
    outbox_.push_back(std::move(message));
    source->unlock(MediaUnlockPosition::Save);
}

void ProgressiveFileStream::pushEndOfSequence() {
    if (endOfSequencePending_ && swfVersion_ >= 11) {
        auto message = std::make_unique<MediaMessage>(kMessageVideo, 5);
        const uint8_t payload[5] = {0x17, kFlvAvcEndOfSequence, 0, 0, 0};
        message->append(payload, 5);
        message->setTimestamp(uint32_t(endOfSequenceTime_));
        pushMessage(std::move(message));
    }
    endOfSequencePending_ = false;
}

void ProgressiveFileStream::collectConfigCandidates() {
    int32_t state = container_.load(std::memory_order_acquire);
    if (state == 1) {
        for (; configScanned_ < flvIndex_.size(); ++configScanned_) {
            uint16_t kind = flvIndex_[configScanned_].configKind;
            if (kind == 6 || kind == 9)
                configCandidates_.push_back(configScanned_);
        }
    } else {
        for (; configScanned_ < mp4Index_.size(); ++configScanned_) {
            uint8_t kind = mp4Index_[configScanned_].kind;
            if (kind == kMp4SampleAvcConfig || kind == kMp4SampleAacConfig)
                configCandidates_.push_back(configScanned_);
        }
    }
}

void ProgressiveFileStream::reprimeFlvConfigs(int32_t time) {
    collectConfigCandidates();
    MediaDataSource* source = source_.get();
    for (uint16_t kind : {uint16_t(6), uint16_t(9)}) {
        // The newest candidate of the kind at or before the time.
        auto found = std::find_if(configCandidates_.rbegin(), configCandidates_.rend(), [&](size_t i) {
            return flvIndex_[i].configKind == kind && flvIndex_[i].time <= time;
        });
        if (found == configCandidates_.rend())
            continue;
        const FlvTagIndexEntry& e = flvIndex_[*found];
        source->lock(MediaLockPosition::Keep);
        int64_t saved = source->position();
        FlvTagHeader header;
        std::unique_ptr<MediaMessage> message;
        if (source->seekTo(int64_t(e.position)) && readFlvTagHeader(source, &header)) {
            message = MediaMessage::fromTagHeader(header.bytes);
            if (!message->setLength(header.dataSize()) ||
                !source->readExactly(message->payload(), header.dataSize()))
                message.reset();
        }
        source->seekTo(saved);
        source->unlock(MediaUnlockPosition::Keep);
        if (message) {
            message->setTimestamp(uint32_t(time));
            outbox_.push_back(std::move(message));
        }
    }
}

void ProgressiveFileStream::reprimeMp4Configs(int32_t time) {
    collectConfigCandidates();
    MediaDataSource* source = source_.get();
    for (uint8_t kind : {uint8_t(kMp4SampleAvcConfig), uint8_t(kMp4SampleAacConfig)}) {
        auto found = std::find_if(configCandidates_.rbegin(), configCandidates_.rend(), [&](size_t i) {
            return mp4Index_[i].kind == kind && mp4Index_[i].time <= time;
        });
        if (found == configCandidates_.rend())
            continue;
        Mp4SampleIndexEntry e = mp4Index_[*found];
        e.time = time;
        source->lock(MediaLockPosition::Keep);
        int64_t saved = source->position();
        std::unique_ptr<MediaMessage> message = source->seekTo(int64_t(e.offset)) ? readMp4Entry(e) : nullptr;
        source->seekTo(saved);
        source->unlock(MediaUnlockPosition::Keep);
        if (message)
            outbox_.push_back(std::move(message));
    }
}

void ProgressiveFileStream::seekTo() {
    // Under the stream lock; released for the work.
    int32_t target = seekTarget_;
    bool back = seekBack_;
    int32_t state = container_.load(std::memory_order_acquire);
    endOfSequencePending_ = false;
    streamLock_.unlock();
    clearQueue();
    if (target == 0)
        host_->restartFileSource();
    bool done = false;
    if (state == 1) {
        seekFlv(target, back);
        done = !seekRepeats_;
    } else if (state == 2) {
        seekMp4(target);
        done = true;
    }
    streamLock_.lock();
    // The end the reading before the seek reached is not this reading's:
    // left standing, the player would report it (NetStream.Play.Stop) as
    // soon as it took what was read so far from the new place.
    if (done)
        flags_ &= ~(kStreamSeekRequested | kStreamEnded);
}

void ProgressiveFileStream::seekFlv(int32_t target, bool back) {
    seekRepeats_ = true;
    const std::vector<FlvTagIndexEntry>& index = flvIndex_;
    if (!index.empty() && target <= index.back().time) {
        auto byTime = [](int32_t t, const FlvTagIndexEntry& e) { return t < e.time; };
        size_t i = size_t(std::upper_bound(index.begin(), index.end(), target, byTime) - index.begin());
        i = i == 0 ? 0 : i - 1;
        auto stepBack = [&](size_t k) {
            while (swfVersion_ >= 8 && k > 0 && index[k - 1].time == index[k].time)
                --k;
            return k;
        };
        i = stepBack(i);
        size_t at = i;
        if (hasVideo_ && back) {
            // The key frame at or before the target (the first entry when
            // none is).
            while (i > 0 && !index[i].keyFrame)
                --i;
        } else if (hasVideo_) {
            while (i + 1 < index.size() && !index[i].keyFrame)
                ++i;
        }
        if (hasVideo_ && !index[i].keyFrame && flvIndexComplete_) {
            // The whole file is indexed and no key frame follows the
            // target: the last one at or before it (not an invalid time
            // for a target inside the file).
            i = at;
            while (i > 0 && !index[i].keyFrame)
                --i;
        }
        if (!hasVideo_ || index[i].keyFrame || flvIndexComplete_ || back) {
            i = stepBack(i);
            nextEntry_ = i;
            if (i == 0)
                metadataSent_ = false;
            MediaDataSource* source = source_.get();
            source->lock(MediaLockPosition::Keep);
            bool moved = source->seekTo(int64_t(index[i].position));
            source->unlock(moved ? MediaUnlockPosition::Save : MediaUnlockPosition::Keep);
            seekRepeats_ = false;
            if (swfVersion_ >= 8)
                seekNotify_ = true;
            resendConfigs_ = true;
            return;
        }
    }
    indexOneMoreFlvTag();
}

void ProgressiveFileStream::indexOneMoreFlvTag() {
    // The target lies beyond the index: one more tag is indexed per pass
    // (the worker goes on at once) until the index reaches it.
    MediaDataSource* source = source_.get();
    int64_t total = stepTotal_;
    source->lock(MediaLockPosition::Restore);
    int64_t at = source->position();
    int64_t size = source->currentSize();
    FlvTagHeader header;
    bool read = flvIndex_.size() < kMaxFlvIndexEntries && readFlvTagHeader(source, &header);
    uint32_t length = read ? header.dataSize() : 0;
    bool whole = read && size >= 0 && size - source->position() >= int64_t(length) + 4;
    if (!whole) {
        bool allThere = total > 0 && size >= total;
        if (allThere || !read) {
            if (allThere || flvIndex_.size() >= kMaxFlvIndexEntries) {
                if (swfVersion_ >= 8) {
                    validSeekTime_ = 0;
                    if (!flvIndex_.empty()) {
                        validSeekTime_ = flvIndex_.back().time;
                        if (hasVideo_ && flvIndex_.size() > 1) {
                            auto key = std::find_if(flvIndex_.rbegin(), flvIndex_.rend(), [](auto& e) { return e.keyFrame; });
                            validSeekTime_ = key != flvIndex_.rend() ? key->time : flvIndex_.front().time;
                        }
                    }
                    seekInvalid_ = true;
                }
                seekRepeats_ = false;
                endOfStream_ = true;
            }
        }
        source->unlock(MediaUnlockPosition::Keep);
        return;
    }
    uint8_t first[2] = {};
    uint32_t peek = std::min<uint32_t>(length, 2);
    source->readExactly(first, peek);
    uint8_t type = header.type();
    configKind_ = flvConfigurationKind(type, first, peek);
    if ((type == kMessageVideo || type == kMessageVideoAggregate) && peek > 0) {
        hasVideo_ = true;
        bool avcEnd = (first[0] & 0x0f) == kFlvVideoAvc && peek > 1 && first[1] == kFlvAvcEndOfSequence;
        keyFrame_ = (first[0] >> 4) == kFlvKeyFrame && !avcEnd;
    }
    source->skip(int64_t(length - peek) + 4);
    lastMessageTime_ = header.timestamp();
    tagPosition_ = at;
    int64_t now = source->position();
    if (total > 0 && now >= total)
        endOfStream_ = flvIndexComplete_ = true;
    source->unlock(MediaUnlockPosition::Save);
    if (swfVersion_ == 8)
        seekNotify_ = true;
    idle_.store(false, std::memory_order_release);
}

void ProgressiveFileStream::seekMp4(int32_t target) {
    const std::vector<Mp4SampleIndexEntry>& index = mp4Index_;
    if (index.empty() || target > index.back().time) {
        validSeekTime_ = index.empty() ? 0 : index.back().time;
        endOfStream_ = seekInvalid_ = true;
        return;
    }
    auto byTime = [](int32_t t, const Mp4SampleIndexEntry& e) { return t < e.time; };
    size_t i = size_t(std::upper_bound(index.begin(), index.end(), target, byTime) - index.begin());
    i = i == 0 ? 0 : i - 1;
    auto stepBack = [&](size_t k) {
        while (k > 0 && index[k - 1].time == index[k].time)
            --k;
        return k;
    };
    i = stepBack(i);
    if (parser_ && parser_->videoFound()) {
        // The nearest sync sample of a track with sync information.
        size_t j = i;
        while (j > 0 && (index[j].flags & 0x0c) != Mp4SampleIndexEntry::kSync)
            --j;
        i = stepBack((index[j].flags & 0x0c) == Mp4SampleIndexEntry::kSync ? j : 0);
    }
    nextEntry_ = i;
    if (i == 0)
        metadataSent_ = false;
    MediaDataSource* source = source_.get();
    source->lock(MediaLockPosition::Keep);
    int64_t at = -1;
    bool moved = source->seek(int64_t(index[i].offset), kMediaSeekSet, &at) && at == int64_t(index[i].offset);
    source->unlock(moved ? MediaUnlockPosition::Save : MediaUnlockPosition::Keep);
    if (moved)
        seekNotify_ = true;
    else
        seekInvalid_ = true;
    resendConfigs_ = true;
    if (parser_ && (parser_->hasTextTracks() || parser_->hasImageTracks())) {
        std::fill(pendingTextImage_.begin(), pendingTextImage_.end(), -1);
        pendingTextImageCount_ = 0;
        for (size_t k = 0; k < i; ++k) {
            const Mp4SampleIndexEntry& e = index[k];
            if ((e.kind == kMp4SampleText || e.kind == kMp4SampleImage) && e.track < pendingTextImage_.size()) {
                if (pendingTextImage_[e.track] < 0)
                    ++pendingTextImageCount_;
                pendingTextImage_[e.track] = int64_t(k);
            }
        }
    }
}

}  // namespace tuvo
