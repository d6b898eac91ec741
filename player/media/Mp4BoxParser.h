// The box tree of an ISO base media file (MP4, F4V, MOV-style files) read
// from a media source that may still be growing: the sample tables of up to
// 64 tracks, which tracks play, what onMetaData reports, and then the
// samples of the playing tracks one by one in decode-time order.
//
// parse is repeated from the start, the tables rebuilt, as more data
// arrives, until it succeeds (the "moov" box was read whole) or finds the
// file invalid or unsupported. Everything a file can make the parser hold
// (tables, tags, the stream's index of its samples) is charged against one
// memory budget; a file that needs more, or has 2^24 samples or more, is
// unsupported rather than retried forever.
#pragma once

#include <atomic>
#include <cstdint>
#include <vector>

#include "player/media/Mp4Track.h"

namespace tuvo {

class MediaDataSource;
class MediaDataSubrange;
class Mp4BoxReader;

class Mp4BoxParser {
public:
    static constexpr int32_t kMaxTracks = 64;
    static constexpr int32_t kMaxTags = 256;
    static constexpr int64_t kMaxSamples = 1 << 24;
    // Bytes of memory a file may make the parser and the stream's sample
    // index hold.
    static constexpr int64_t kMemoryBudget = int64_t(128) << 20;
    // Bytes of the stream's index per sample (charged at "moov").
    static constexpr int64_t kIndexEntryBytes = 32;
    static constexpr int64_t kDefaultMaxSampleSize = 0x1000000;

    // Reads from the source's start (boxEnd -1; the source's current size
    // is the end of the data there is) or, for a container's children,
    // from its position to boxEnd. True once "moov" was read whole; false
    // while more data is needed, or with fileInvalid() or unsupported()
    // set. A raised stop flag makes it return false at the next box or
    // table block. totalLength: the file's length, -1 when unknown.
    bool parse(MediaDataSource* source, const std::atomic<bool>* stop, int64_t totalLength, int64_t boxEnd = -1);

    bool fileInvalid() const { return invalid_; }
    // Too many samples, or more memory than the budget.
    bool unsupported() const { return unsupported_; }
    bool moovComplete() const { return moovComplete_; }

    // The media samples of the playing tracks, plus the configuration and
    // end-of-sequence records (2 with AVC video, 1 with AAC audio).
    int64_t sampleCount() const { return sampleCount_; }
    // The next sample in decode-time order; false when none is left.
    bool nextSample(Mp4SampleRecord& out);

    // ---- what onMetaData reports ----
    uint32_t movieTimescale() const { return movieTimescale_; }
    int64_t moovPosition() const { return moovPosition_; }
    const std::vector<Mp4Track>& tracks() const { return tracks_; }
    const std::vector<Mp4Tag>& tags() const { return tags_; }
    const std::vector<Mp4Chapter>& chapters() const { return chapters_; }
    const std::vector<Mp4DownloadHint>& downloadHints() const { return hints_; }
    int32_t videoTrack() const { return videoTrack_; }
    int32_t audioTrack() const { return audioTrack_; }
    Mp4SampleKind audioKind() const { return audioKind_; }
    bool avcVideoFound() const { return avcFound_; }
    bool videoFound() const { return videoFound_; }
    bool dataTrackFound() const { return dataFound_; }
    bool hasTextTracks() const { return textTracks_; }
    bool hasImageTracks() const { return imageTracks_; }
    // The display size of the current video track (the VP6 size byte).
    int32_t videoDisplayWidth() const;
    int32_t videoDisplayHeight() const;

    // Bytes charged against the budget.
    int64_t memoryUsed() const { return memoryUsed_; }

private:
    enum class Step { Done, NeedMore, Invalid, Stopped };

    void reset();
    bool stopped() const { return stop_ && stop_->load(std::memory_order_relaxed); }
    Step invalid() {
        invalid_ = true;
        return Step::Invalid;
    }
    // Charges bytes against the budget; false (and unsupported) past it.
    bool charge(int64_t bytes);
    Mp4Track* track() { return tracks_.empty() ? nullptr : &tracks_.back(); }

    // The file's own boxes may end past what has arrived (more comes); a
    // container's children must fit in it.
    enum class BoxLevel : uint8_t { Nested, Top };
    Step parseBoxes(MediaDataSource* source, int64_t end, BoxLevel level);
    Step handleBox(uint32_t type, MediaDataSubrange& payload, int64_t boxEnd);
    Step parseMoov(MediaDataSubrange& payload, int64_t boxEnd);
    Step parseTrak(MediaDataSubrange& payload, int64_t boxEnd);
    Step parseMovieHeader(Mp4BoxReader& in);
    Step parseTrackHeader(Mp4BoxReader& in);
    Step parseMediaHeader(Mp4BoxReader& in);
    Step parseEditList(Mp4BoxReader& in);

    // Mp4SampleDescriptions.cpp
    Step parseSampleDescriptions(MediaDataSubrange& payload);
    Step parseDescription(MediaDataSubrange& entry, Mp4SampleDescription& description);
    Step parseAudioEntry(Mp4BoxReader& in, MediaDataSubrange& entry, Mp4SampleDescription& description);
    Step parseVideoEntry(Mp4BoxReader& in, MediaDataSubrange& entry, Mp4SampleDescription& description);
    Step parseTextEntry(Mp4BoxReader& in, MediaDataSubrange& entry, Mp4SampleDescription& description);
    Step parseAvcConfig(MediaDataSubrange& payload, Mp4SampleDescription& description);
    Step parseEsds(MediaDataSubrange& payload, Mp4SampleDescription& description);
    // Finds a box of the type inside the rest of the entry (byte by byte)
    // and leaves the source at its payload; its payload size in *size.
    bool findChildBox(MediaDataSubrange& entry, uint32_t type, int64_t* size);

    // Mp4SampleTables.cpp
    Step parseTable(uint32_t type, MediaDataSubrange& payload);
    Step parseSampleSizes(MediaDataSubrange& payload);
    // Reads count entries of entryBytes bytes in blocks, the stop flag
    // checked between blocks; decode(entry bytes) takes each.
    template <class Decode>
    Step readEntries(Mp4BoxReader& in, uint32_t count, int32_t entryBytes, Decode&& decode);

    // Mp4MetadataBoxes.cpp
    Step parseDownloadInfo(MediaDataSubrange& payload);
    Step parseChapters(MediaDataSubrange& payload);
    Step parseTextTag(uint32_t type, MediaDataSubrange& payload);
    Step parseItemList(MediaDataSubrange& payload, int64_t end);
    Step parseItem(uint32_t code, MediaDataSubrange& item, int64_t end);
    Step parseUuid(MediaDataSubrange& payload, int64_t boxEnd);

    // Mp4SampleWalk.cpp
    void finish();
    // The cursor's next sample of a track: false when the track has none
    // left. Keeps the cursor's position and fills *record with the
    // sample's place, size and times; advance() then moves past it.
    bool peekSample(const Mp4Track& track, Mp4SampleCursor& cursor, Mp4SampleRecord* record);
    void advance(const Mp4Track& track, Mp4SampleCursor& cursor, uint32_t fullSize);
    bool startChunk(const Mp4Track& track, Mp4SampleCursor& cursor);
    bool endOfSequence(Mp4SampleRecord& out);

    std::vector<Mp4Track> tracks_;
    std::vector<Mp4Tag> tags_;
    std::vector<Mp4Chapter> chapters_;
    std::vector<Mp4DownloadHint> hints_;
    uint32_t movieTimescale_ = 0;
    int64_t moovPosition_ = 0;
    bool moovSeen_ = false, moovComplete_ = false, movieHeaderSeen_ = false;
    // Whether the boxes being read lie inside a "moov", inside a "trak".
    bool insideMoov_ = false, insideTrak_ = false;
    bool downloadInfoSeen_ = false, chaptersSeen_ = false;
    bool invalid_ = false, unsupported_ = false;
    int64_t sampleCount_ = 0;
    int64_t maxSampleSize_ = kDefaultMaxSampleSize;
    int64_t totalLength_ = -1;
    int64_t availableEnd_ = 0;
    int64_t memoryUsed_ = 0;
    const std::atomic<bool>* stop_ = nullptr;

    int32_t videoTrack_ = -1, audioTrack_ = -1;
    Mp4SampleKind audioKind_ = kMp4SampleUnknown;
    bool avcFound_ = false, videoFound_ = false, dataFound_ = false;
    bool textTracks_ = false, imageTracks_ = false;
};

}  // namespace tuvo
