/*
 * Walks nested, length-prefixed boxes, hands each payload to a handler as a view that ends with
 * its box, and gathers the movie's timing and its tracks. parseBoxes and handleBox call each other
 * down the tree, and the first result other than Done ends the whole walk. A parse from the start
 * resets everything gathered, so a retry with more data builds it anew. The children of a "moov"
 * are read only once that box has arrived whole, so a short read among them means damage, not
 * missing data.
 */
#include "player/media/Mp4BoxParser.h"

#include <algorithm>

#include "player/media/MediaDataSource.h"
#include "player/media/MediaDataSubrange.h"
#include "player/media/Mp4BoxReader.h"

namespace tuvo {

namespace {

// The boxes that describe the track whose "trak" holds them (the
// containers between are judged by what they hold).
bool isTrackBox(uint32_t type) {
    switch (type) {
    case fourCc("tkhd"):
    case fourCc("elst"):
    case fourCc("mdhd"):
    case fourCc("stsd"):
    case fourCc("stts"):
    case fourCc("ctts"):
    case fourCc("stss"):
    case fourCc("stsc"):
    case fourCc("stco"):
    case fourCc("co64"):
    case fourCc("stsz"):
        return true;
    default:
        return false;
    }
}

}  // namespace

void Mp4BoxParser::reset() {
    tracks_.clear();
    tags_.clear();
    chapters_.clear();
    hints_.clear();
    movieTimescale_ = 0;
    moovPosition_ = 0;
    moovSeen_ = moovComplete_ = movieHeaderSeen_ = false;
    insideMoov_ = insideTrak_ = false;
    downloadInfoSeen_ = chaptersSeen_ = false;
    invalid_ = unsupported_ = false;
    sampleCount_ = 0;
    memoryUsed_ = 0;
    videoTrack_ = audioTrack_ = -1;
    audioKind_ = kMp4SampleUnknown;
    avcFound_ = videoFound_ = dataFound_ = textTracks_ = imageTracks_ = false;
}

bool Mp4BoxParser::charge(int64_t bytes) {
    // Comparing with what is left of the budget avoids the overflow that adding bytes to
    // memoryUsed_ could cause.
    if (bytes < 0 || bytes > kMemoryBudget - memoryUsed_) {
        unsupported_ = true;
        return false;
    }
    memoryUsed_ += bytes;
    return true;
}

int32_t Mp4BoxParser::videoDisplayWidth() const {
    return videoTrack_ >= 0 ? tracks_[size_t(videoTrack_)].displayWidth : 0;
}

int32_t Mp4BoxParser::videoDisplayHeight() const {
    return videoTrack_ >= 0 ? tracks_[size_t(videoTrack_)].displayHeight : 0;
}

bool Mp4BoxParser::parse(MediaDataSource* source, const std::atomic<bool>* stop, int64_t totalLength, int64_t boxEnd) {
    stop_ = stop;
    // Only a parse from the start resets the state and sets the lengths; a call with a real boxEnd
    // adds to what is already gathered.
    if (boxEnd == -1) {
        reset();
        totalLength_ = totalLength;
        maxSampleSize_ = totalLength > 0 ? totalLength : kDefaultMaxSampleSize;
        if (!source->seekTo(0))
            return false;
        availableEnd_ = source->currentSize();
        if (availableEnd_ < 0)
            return false;
        Step step = parseBoxes(source, availableEnd_, BoxLevel::Top);
        return step == Step::Done && moovComplete_;
    }
    return parseBoxes(source, boxEnd, BoxLevel::Nested) == Step::Done;
}

Mp4BoxParser::Step Mp4BoxParser::parseBoxes(MediaDataSource* source, int64_t end, BoxLevel level) {
    bool topLevel = level == BoxLevel::Top;
    Mp4BoxReader in(source);
    for (;;) {
        if (stopped())
            return Step::Stopped;
        int64_t start = in.position();
        if (start < 0)
            return Step::NeedMore;
        // With the file's length known, coming within a byte of its end without a whole "moov"
        // means none will follow, so waiting for more data would be pointless.
        if (topLevel && totalLength_ > 0 && start >= totalLength_ - 1 && !moovSeen_)
            return invalid();
        if (start >= end)
            return Step::Done;
        if (end - start < 8) {
            // Not even a box header is left: a container's slack, or the end
            // of what arrived so far.
            if (!topLevel || moovComplete_)
                return Step::Done;
            // When the data already reaches the file's full length, the leftover bytes can never
            // grow into a box.
            return totalLength_ > 0 && end >= totalLength_ ? invalid() : Step::NeedMore;
        }
        int64_t size = int64_t(in.u32());
        uint32_t type = in.u32();
        int64_t header = 8;
        // At the top level the header may simply not have arrived yet; inside a container its
        // bytes should be there, so the file is damaged.
        if (in.failed())
            return topLevel ? Step::NeedMore : invalid();
        // A size of 1 says that the real size follows the type as 64 bits, which makes the header
        // 16 bytes long.
        if (size == 1) {
            uint64_t large = in.u64();
            if (in.failed())
                return topLevel ? Step::NeedMore : invalid();
            if (large > uint64_t(INT64_MAX))
                return invalid();
            size = int64_t(large);
            header = 16;
        } else if (size == 0) {
            // The box runs to the end of the file (or of its container).
            in.seekTo(end);
            return Step::Done;
        }
        // The size counts the header too, so a 64-bit size of 12 is refused: it is smaller than
        // its own 16-byte header. The last test keeps start + size from overflowing.
        if (size < 8 || size < header || size > INT64_MAX - start)
            return invalid();
        int64_t boxEnd = start + size;
        if (!topLevel && boxEnd > end)
            return invalid();
        // The source now stands just after the header, so the view covers exactly the payload: a
        // box of 100 bytes with an 8-byte header gives a view of 92.
        MediaDataSubrange payload(source, size - header);
        Step step = handleBox(type, payload, boxEnd);
        if (step != Step::Done)
            return step;
        // Whatever the handler left of the payload (a box reaching past the
        // data there is moves the source to its end).
        if (!in.seekTo(boxEnd) && !topLevel)
            return invalid();
    }
}

Mp4BoxParser::Step Mp4BoxParser::handleBox(uint32_t type, MediaDataSubrange& payload, int64_t boxEnd) {
    Mp4BoxReader in(&payload);
    // A track's boxes belong to the "trak" that holds them: outside one
    // there is no current track (after the "moov", whose walk counted the
    // samples, one would change the tables the count came from). A "trak"
    // outside the "moov" is no track of the movie.
    if (!insideTrak_ && isTrackBox(type))
        return invalid();
    if (!insideMoov_ && type == fourCc("trak"))
        return Step::Done;
    switch (type) {
    case fourCc("moov"):
        return parseMoov(payload, boxEnd);
    case fourCc("trak"):
        return parseTrak(payload, boxEnd);
    case fourCc("edts"):
    case fourCc("mdia"):
    case fourCc("minf"):
    case fourCc("stbl"):
    case fourCc("udta"): return parseBoxes(&payload, boxEnd, BoxLevel::Nested);
    case fourCc("meta"):
        // Four bytes of version and flags come before the children here, unlike in the plain
        // containers above.
        if (!in.skip(4))
            return invalid();
        return parseBoxes(&payload, boxEnd, BoxLevel::Nested);
    case fourCc("mvhd"):
        return parseMovieHeader(in);
    case fourCc("tkhd"):
        return parseTrackHeader(in);
    case fourCc("mdhd"):
        return parseMediaHeader(in);
    case fourCc("elst"):
        return parseEditList(in);
    case fourCc("stsd"):
        return parseSampleDescriptions(payload);
    case fourCc("stts"):
    case fourCc("ctts"):
    case fourCc("stss"):
    case fourCc("stsc"):
    case fourCc("stco"):
    case fourCc("co64"):
        return parseTable(type, payload);
    case fourCc("stsz"):
        return parseSampleSizes(payload);
    case fourCc("pdin"):
        return parseDownloadInfo(payload);
    case fourCc("chpl"):
        return parseChapters(payload);
    case fourCc("titl"):
    case fourCc("dscp"):
    case fourCc("auth"):
    case fourCc("cprt"):
        return parseTextTag(type, payload);
    case fourCc("ilst"):
        return parseItemList(payload, boxEnd);
    case fourCc("uuid"):
        return parseUuid(payload, boxEnd);
    default:
        // Unknown boxes are no error: parseBoxes seeks to the box's end whatever was read of it.
        return Step::Done;
    }
}

Mp4BoxParser::Step Mp4BoxParser::parseMoov(MediaDataSubrange& payload, int64_t boxEnd) {
    // This is where the payload starts, after the header: 40 for a box at 32 with an 8-byte
    // header.
    moovPosition_ = payload.position();
    // With 500 bytes here, a box ending at 800 waits for more if the file has 1000 bytes or an
    // unknown length, but is invalid if the file has only 700.
    if (boxEnd > availableEnd_)
        return totalLength_ > 0 && boxEnd > totalLength_ ? invalid() : Step::NeedMore;
    moovSeen_ = true;
    bool outer = insideMoov_;
    insideMoov_ = true;
    Step step = parseBoxes(&payload, boxEnd, BoxLevel::Nested);
    insideMoov_ = outer;
    if (step != Step::Done)
        return step;
    finish();
    if (stopped())
        return Step::Stopped;
    // Testing the count first keeps the product small. The budget is the tighter limit: at 32
    // bytes each, 128 MiB holds 4194304 index entries even if nothing else was charged.
    if (sampleCount_ >= kMaxSamples || !charge(sampleCount_ * kIndexEntryBytes)) {
        // Never playable here: reported once, not parsed again and again.
        unsupported_ = true;
        return Step::Invalid;
    }
    moovComplete_ = true;
    return Step::Done;
}

Mp4BoxParser::Step Mp4BoxParser::parseTrak(MediaDataSubrange& payload, int64_t boxEnd) {
    // Tracks past the 64th are left out; the file plays with the others.
    if (int32_t(tracks_.size()) >= kMaxTracks)
        return Step::Done;
    // Charged before the track is added, so a file over the budget never grows the list.
    if (!charge(int64_t(sizeof(Mp4Track))))
        return Step::Invalid;
    // The track must be in the list before its children are read, because track() hands their
    // handlers the last entry.
    tracks_.emplace_back();
    // The movie's timescale serves until the track's own "mdhd" replaces it; it is still 0 if
    // "mvhd" has not been read yet.
    tracks_.back().timescale = movieTimescale_;
    bool outer = insideTrak_;
    insideTrak_ = true;
    Step step = parseBoxes(&payload, boxEnd, BoxLevel::Nested);
    insideTrak_ = outer;
    return step;
}

Mp4BoxParser::Step Mp4BoxParser::parseMovieHeader(Mp4BoxReader& in) {
    if (movieHeaderSeen_)
        return invalid();
    uint8_t version = in.u8();
    if (version > 1)
        return Step::Done;
    movieHeaderSeen_ = true;
    // Passes 3 bytes of flags and the creation and modification times: 3 + 8 + 8 in version 1, 3 +
    // 4 + 4 in version 0.
    in.skip(version == 1 ? 19 : 11);
    movieTimescale_ = in.u32();
    return in.failed() ? invalid() : Step::Done;
}

Mp4BoxParser::Step Mp4BoxParser::parseTrackHeader(Mp4BoxReader& in) {
    Mp4Track* t = track();
    if (!t)
        return invalid();
    uint8_t version = in.u8();
    if (version > 1)
        return Step::Done;
    // After the flags come two times, the track id, a reserved word and the duration: 8 + 8 + 4 +
    // 4 + 8 = 32 bytes in version 1, 5 * 4 = 20 in version 0.
    in.skip(version == 1 ? 3 + 32 : 3 + 20);
    // Reserved bytes, layer, alternate group and volume fill the 16 bytes before the matrix.
    in.skip(16);
    int32_t matrix[9];
    for (int32_t& m : matrix)
        m = int32_t(in.u32());
    // One check after the loop covers every read above, and the local copy keeps a cut-off box
    // from leaving half a matrix in the track.
    if (in.failed())
        return invalid();
    std::copy(matrix, matrix + 9, t->matrix);
    return Step::Done;
}

Mp4BoxParser::Step Mp4BoxParser::parseMediaHeader(Mp4BoxReader& in) {
    Mp4Track* t = track();
    // A second "mdhd" in one track makes the file invalid, as it would overwrite the timescale and
    // count the track's completeness twice.
    if (!t || (t->seenBoxes & kSeenMediaHeader))
        return invalid();
    t->seenBoxes |= kSeenMediaHeader;
    uint8_t version = in.u8();
    if (version > 1)
        return Step::Done;
    in.skip(version == 1 ? 19 : 11);
    uint32_t timescale = in.u32();
    int64_t duration = version == 1 ? int64_t(in.u64()) : int64_t(in.u32());
    uint16_t language = in.u16();
    // A 64-bit duration with its top bit set has turned negative by now and is refused.
    if (in.failed() || duration < 0)
        return invalid();
    t->timescale = timescale;
    t->duration = duration;
    // A packed ISO 639-2/T code; QuickTime's Macintosh language codes
    // (below 0x400) and its "unspecified" 0x7FFF name no language here.
    language &= 0x7fff;
    // Three letters of five bits each, with a = 1: "eng" is 5, 14, 7, which packs to 0x15C7. A
    // first letter of at least 1 makes 0x400 the lowest possible code.
    t->language = language >= 0x400 && language != 0x7fff ? language : 0;
    if (timescale != 0 && duration != 0)
        ++t->completeness;
    return Step::Done;
}

Mp4BoxParser::Step Mp4BoxParser::parseEditList(Mp4BoxReader& in) {
    Mp4Track* t = track();
    if (!t)
        return Step::Done;
    uint8_t version = in.u8();
    in.skip(3);
    uint32_t count = in.u32();
    if (version > 1 || in.failed())
        return Step::Done;
    // Empty edits (media time -1) delay the presentation; the first edit
    // that shows media says where it starts. Later edits are not followed.
    int64_t dwell = 0;
    // The count comes from the file and may be too large; the first read past the box's end stops
    // the loop.
    for (uint32_t i = 0; i < count; ++i) {
        int64_t duration = version == 1 ? int64_t(in.u64()) : int64_t(in.u32());
        // Version 0 goes through int32_t to keep the sign, so that 0xFFFFFFFF becomes the -1 of an
        // empty edit.
        int64_t mediaTime = version == 1 ? int64_t(in.u64()) : int64_t(int32_t(in.u32()));
        in.skip(4);  // the rate
        if (in.failed() || duration < 0 || dwell > INT64_MAX - duration)
            return Step::Done;
        if (mediaTime == -1) {
            dwell += duration;
            continue;
        }
        // An empty edit of 500 followed by one with media time 1024 stores a dwell of 500 and a
        // start of 1024. A list of empty edits alone changes nothing in the track.
        if (mediaTime >= 0) {
            t->editMediaTime = mediaTime;
            t->editDwell = dwell;
        }
        break;
    }
    return Step::Done;
}

}  // namespace tuvo
