/*
 * Messages are cloned on the way in, wrapped as reference-counted decoder commands and held in one
 * command list, from which the query methods pick a kind by filtering. Playback feeds record and
 * trim; a seek takes clones through replay, then hands what it passed over to takeBack, which
 * rebuilds the list. The newest sound configuration and metadata are also held outside the list,
 * so trimming cannot lose them.
 */
#include "player/net/netstream/ReplayBackBuffer.h"

#include <algorithm>

namespace tuvo {

namespace {

// Whatever is neither sound nor a picture counts as data, so data shares the video list and
// readers of that list must filter by kind.
StreamKind kindOf(const DecoderCommand& c) {
    return c.isSoundKind() ? kKindAudio : c.type() == kCommandVideo ? kKindVideo : kKindData;
}

}  // namespace

const MediaMessage* ReplayBackBuffer::newestKept(StreamKind kind) const {
    const std::vector<DecoderCommand*>& list =
        kind == kKindAudio ? commands_.soundCommands() : commands_.videoCommands();
    for (auto it = list.rbegin(); it != list.rend(); ++it)
        if (kindOf(**it) == kind && (*it)->message())
            return (*it)->message();
    return nullptr;
}

void ReplayBackBuffer::record(const MediaMessage& m) {
    // Commands of the stream, and what a seek put before where it landed
    // (the message it copies is kept already).
    if (m.movedBySeek() || (isVideoInfoFrame(m) && (m.payload()[1] == 2 || m.payload()[1] == 3)))
        return;
    // Compared within its own kind only. With the newest picture at 2000, one at 1960 is dropped,
    // while a different one also stamped 2000 is kept.
    const MediaMessage* newest = newestKept(streamKindOf(m));
    if (newest && (m.timestamp() < newest->timestamp() || sameMessage(m, *newest)))
        return;
    if (isAacConfig(m))
        soundConfig_ = m.clone();
    else if (isMetadata(m))
        metadata_ = m.clone();
    keep(m.clone(), false);
}

void ReplayBackBuffer::keep(std::unique_ptr<MediaMessage> message, bool force) {
    DecoderCommand* c = DecoderCommand::fromMessage(std::move(message));
    commands_.record(c, force);
    // Drops this function's own reference; the list goes on using the command through its own.
    c->release();
}

void ReplayBackBuffer::trim(int64_t playheadMs, uint32_t windowMs) {
    int64_t oldest = playheadMs - int64_t(windowMs);
    // Group by group: the list lets go of one group of pictures per trim.
    for (;;) {
        const std::vector<uint32_t>& keys = commands_.keyFrameIndex();
        // The first group may go only if the second key frame is already old enough to start from.
        // With playhead 10000 and window 3000 the limit is 7000: key frames at 0, 4000 and 8000
        // lose the group at 0, then 8000 stops the loop and sound is trimmed to 4000.
        if (keys.size() < 2 || int64_t(commands_.videoCommands()[keys[1]]->timestamp()) > oldest)
            break;
        commands_.dropFirstGroup();
    }
    // A seek lands on the pictures' key frames: the sound goes back as far
    // as they do.
    for (const DecoderCommand* c : commands_.videoCommands())
        if (c->type() == kCommandVideo) {
            oldest = std::min<int64_t>(oldest, c->timestamp());
            break;
        }
    commands_.trimTo(oldest);
}

void ReplayBackBuffer::clear() {
    commands_.clear();
    videoConfig_.reset();
    soundConfig_.reset();
    metadata_.reset();
}

StreamMediaBuffer::SeekReplay ReplayBackBuffer::replay() const {
    StreamMediaBuffer::SeekReplay out;
    for (const std::vector<DecoderCommand*>* list : {&commands_.videoCommands(), &commands_.soundCommands()})
        for (const DecoderCommand* c : *list)
            if (c->message())
                out.kinds[kindOf(*c)].push_back(c->message()->clone());
    // A header still in the list is newer than the saved one, so it wins.
    if (const DecoderCommand* header = commands_.latestHeader(); header && header->message())
        out.videoConfig = header->message()->clone();
    else if (videoConfig_)
        out.videoConfig = videoConfig_->clone();
    if (soundConfig_)
        out.soundConfig = soundConfig_->clone();
    if (metadata_)
        out.metadata = metadata_->clone();
    return out;
}

void ReplayBackBuffer::takeBack(StreamMediaBuffer::SeekReplay passed) {
    // The configurations let go of stay what they were.
    if (const DecoderCommand* header = commands_.latestHeader(); header && header->message())
        videoConfig_ = header->message()->clone();
    // Must follow the header copy above, since clearing the list drops that header. With no header
    // listed, the earlier saved one stays.
    commands_.clear();
    // Pictures and data in their time order, as they were played.
    StreamMediaBuffer::List& video = passed.kinds[kKindVideo];
    StreamMediaBuffer::List& data = passed.kinds[kKindData];
    while (!video.empty() || !data.empty()) {
        // On equal times the picture goes first. These calls bypass record's order check, so the
        // merge itself must keep the shared list sorted.
        bool takeVideo = !video.empty() && (data.empty() || video.front()->timestamp() <= data.front()->timestamp());
        StreamMediaBuffer::List& from = takeVideo ? video : data;
        keep(std::move(from.front()), true);
        from.pop_front();
    }
    for (auto& m : passed.kinds[kKindAudio])
        keep(std::move(m), true);
}

// The pointers are borrowed from the kept commands; don't hold them across trim, clear or
// takeBack.
std::vector<const MediaMessage*> ReplayBackBuffer::kept(StreamKind kind) const {
    std::vector<const MediaMessage*> out;
    const std::vector<DecoderCommand*>& list =
        kind == kKindAudio ? commands_.soundCommands() : commands_.videoCommands();
    for (const DecoderCommand* c : list)
        if (kindOf(*c) == kind && c->message())
            out.push_back(c->message());
    return out;
}

uint32_t ReplayBackBuffer::length() const {
    int64_t first = -1, last = -1;
    for (StreamKind kind : {kKindAudio, kKindVideo}) {
        std::vector<const MediaMessage*> list = kept(kind);
        if (list.empty())
            continue;
        // Sound 1000 to 5000 with pictures 960 to 4960 gives 5000 - 960 = 4040.
        first = first < 0 ? list.front()->timestamp() : std::min<int64_t>(first, list.front()->timestamp());
        last = std::max<int64_t>(last, list.back()->timestamp());
    }
    if (first < 0)
        return 0;
    return uint32_t(std::max<int64_t>(last - first, 1));
}

size_t ReplayBackBuffer::backBufferCount() const {
    size_t most = 0;
    for (StreamKind kind : {kKindAudio, kKindVideo, kKindData})
        most = std::max(most, kept(kind).size());
    return most;
}

const MediaMessage* ReplayBackBuffer::firstRetained() const {
    for (StreamKind kind : {kKindVideo, kKindAudio}) {
        std::vector<const MediaMessage*> list = kept(kind);
        if (!list.empty())
            return list.front();
    }
    return nullptr;
}

}  // namespace tuvo
