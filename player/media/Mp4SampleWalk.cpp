// The walk through the samples of the playing tracks: chunk by chunk along
// the "stsc" runs, one sample at a time, the track whose next sample has
// the smallest decode time (in seconds) first. A sample's description
// decides its kind; a new AVC or AAC description hands out its decoder
// configuration before its first sample, and an AVC stream ends with an
// end-of-sequence record.
#include <algorithm>

#include "player/media/Mp4BoxParser.h"

namespace tuvo {

namespace {

// value * 1000 / timescale, truncated towards zero, held to 32 bits.
int32_t toMilliseconds(int64_t value, uint32_t timescale) {
    if (timescale == 0)
        return 0;
    // Computed in 128 bits because value * 1000 can exceed 64. A value of 1001 at a timescale of
    // 30000 gives 33.
    __int128 ms = __int128(value) * 1000 / timescale;
    return int32_t(std::clamp<__int128>(ms, INT32_MIN, INT32_MAX));
}

// finish counts one extra record for these formats and nextSample hands it out. nextSample treats
// everything here except "mp4a" as AVC, so a new format needs a change there too.
bool hasConfiguration(uint32_t format) {
    return format == fourCc("avc1") || format == fourCc("H264") || format == fourCc("h264") ||
           format == fourCc("mp4a");
}

// Decides which flag nextSample puts on a sample listed in the sync table: kMp4SyncSample for
// these kinds, kMp4SyncWithoutInfo for the rest.
bool carriesSyncInformation(Mp4SampleKind kind) {
    return kind == kMp4SampleVp6 || kind == kMp4SampleVp6Alpha || kind == kMp4SampleAvc || kind == kMp4SampleImage;
}

// The first run with entries at or after index; the run count when none.
uint32_t firstFilledRun(const std::vector<Mp4TimeRun>& runs, uint32_t index) {
    // Passing empty runs keeps the counters in the cursor above 0 on a valid run; advance
    // decrements before it compares, and a 0 would wrap.
    while (index < runs.size() && runs[index].count == 0)
        ++index;
    return index;
}

Mp4SampleCursor startCursor(const Mp4Track& track) {
    Mp4SampleCursor c;
    c.timeRun = firstFilledRun(track.decodeDeltas, 0);
    c.leftInTimeRun = c.timeRun < track.decodeDeltas.size() ? track.decodeDeltas[c.timeRun].count : 0;
    c.offsetRun = firstFilledRun(track.compositionOffsets, 0);
    c.leftInOffsetRun = c.offsetRun < track.compositionOffsets.size() ? track.compositionOffsets[c.offsetRun].count : 0;
    return c;
}

// Descriptions are numbered from 1. Index 0 or one past the list gives null, and such samples
// count as unknown.
const Mp4SampleDescription* descriptionOf(const Mp4Track& track, uint32_t index) {
    return index >= 1 && index <= track.descriptions.size() ? &track.descriptions[index - 1] : nullptr;
}

}  // namespace

// Returns true with at least one sample left in the current chunk, loading the next filled chunk
// if needed. With runs starting at chunks 0 (3 samples) and 2 (1 sample) and four chunks, the
// chunks give 3, 3, 1 and 1 samples.
bool Mp4BoxParser::startChunk(const Mp4Track& track, Mp4SampleCursor& c) {
    const std::vector<Mp4ChunkRun>& runs = track.chunkRuns;
    while (c.leftInChunk == 0) {
        // Fewer than two runs means that there is no real run, as the list ends with the closing
        // one.
        if (c.chunk >= track.chunkOffsets.size() || runs.size() < 2)
            return false;
        // The run of this chunk; of runs with the same first chunk the last
        // counts. A chunk before the first run's has no samples.
        while (c.chunkRun + 1 < runs.size() && runs[c.chunkRun + 1].firstChunk <= c.chunk)
            ++c.chunkRun;
        const Mp4ChunkRun& run = runs[c.chunkRun];
        // Jumps straight to the first run's chunk and starts over, so that the new chunk number is
        // checked against the offsets again.
        if (run.firstChunk > c.chunk) {
            c.chunk = run.firstChunk;
            continue;
        }
        c.offset = track.chunkOffsets[c.chunk];
        c.description = run.description;
        c.leftInChunk = run.samplesPerChunk;
        if (c.leftInChunk == 0)
            ++c.chunk;
    }
    return true;
}

// Describes the sample at the cursor without passing it, so repeated calls give the same one. It
// may load a chunk or mark the cursor as ended, which is final. A null record asks just whether a
// sample is left.
bool Mp4BoxParser::peekSample(const Mp4Track& track, Mp4SampleCursor& c, Mp4SampleRecord* record) {
    if (c.ended)
        return false;
    // With a single run the entry's count is ignored and its delta holds for all samples; advance
    // does not count it down either.
    bool timesLeft = c.timeRun < track.decodeDeltas.size() && (c.leftInTimeRun > 0 || track.decodeDeltas.size() == 1);
    bool offsetsLeft = track.compositionOffsets.empty() || c.offsetRun < track.compositionOffsets.size();
    // The first table to run out ends the track. startChunk stands last so that it moves the
    // cursor only when the other tables still have data.
    if (c.sample >= track.sampleCount || !timesLeft || !offsetsLeft || !startChunk(track, c)) {
        c.ended = true;
        return false;
    }
    if (record) {
        uint32_t size = track.constantSize ? track.sampleSizes[0] : track.sampleSizes[c.sample];
        record->offset = c.offset;
        record->size = size;
        // A sound sample before its track's presentation starts plays from
        // its start (0), its sound up to the start not heard; a picture
        // before it is decoded at 0 and followed at once.
        int64_t placed = c.decodeTime - track.presentationShift;
        record->leadingSkipUs = 0;
        if (placed < 0 && !track.isAudio) {
            placed = 0;
        } else if (placed < 0) {
            int64_t delta = track.decodeDeltas[c.timeRun].value;
            // The skip is limited to this sample's own duration. At 48000 Hz with deltas of 1024
            // and a shift of 1500, the first sample skips 1024 units (21333 us) and the second the
            // remaining 476 (9916 us).
            int64_t skipped = std::min<int64_t>(-placed, delta);
            // A timescale of 0 does not get here: finish then leaves the shift of a sound track at
            // 0, and decode times are not negative.
            record->leadingSkipUs = uint32_t(std::min<__int128>(__int128(skipped) * 1000000 / track.timescale,
                                                                UINT32_MAX));
            placed = 0;
        }
        record->timeMs = toMilliseconds(placed, track.timescale);
        record->compositionOffsetMs = 0;
        if (!track.compositionOffsets.empty()) {
            int64_t presented = std::max<int64_t>(c.decodeTime - track.presentationShift - track.compositionShift +
                                                      track.compositionOffsets[c.offsetRun].value,
                                                  0);
            // Taken between two rounded times, so that adding it to timeMs gives the rounded
            // presentation time. At a timescale of 90000, decode time 6006 is 66 ms and
            // presentation time 9009 is 100 ms, giving 34; an offset of 3003 converted alone would
            // give 33.
            record->compositionOffsetMs = int32_t(int64_t(toMilliseconds(presented, track.timescale)) - record->timeMs);
        }
    }
    return true;
}

// Call it after peekSample has returned true for this cursor; the counters and run indexes are
// used unchecked. The size must be the one in the file, even if less is handed out, or the
// following offsets in the chunk would be wrong.
void Mp4BoxParser::advance(const Mp4Track& track, Mp4SampleCursor& c, uint32_t fullSize) {
    c.offset += fullSize;
    ++c.sample;
    // The offset is stale once the chunk is used up, until startChunk loads that of the next
    // chunk.
    if (--c.leftInChunk == 0)
        ++c.chunk;
    const std::vector<Mp4TimeRun>& deltas = track.decodeDeltas;
    c.decodeTime += deltas[c.timeRun].value;
    if (deltas.size() > 1 && --c.leftInTimeRun == 0) {
        c.timeRun = firstFilledRun(deltas, c.timeRun + 1);
        c.leftInTimeRun = c.timeRun < deltas.size() ? deltas[c.timeRun].count : 0;
    }
    const std::vector<Mp4TimeRun>& offsets = track.compositionOffsets;
    // Unlike the deltas, a single run of offsets is counted down as well, and the track ends when
    // the offsets do.
    if (!offsets.empty() && --c.leftInOffsetRun == 0) {
        c.offsetRun = firstFilledRun(offsets, c.offsetRun + 1);
        c.leftInOffsetRun = c.offsetRun < offsets.size() ? offsets[c.offsetRun].count : 0;
    }
}

void Mp4BoxParser::finish() {
    int64_t count = 0;
    bool videoPlays = false;
    for (Mp4Track& track : tracks_) {
        track.cursor = startCursor(track);
        track.presentationShift = 0;
        track.compositionShift = 0;
        if (track.isAudio && track.timescale > 0 && track.editMediaTime >= 0 && movieTimescale_ > 0) {
            // The dwell is in movie units and is converted to the track's: 500 at 1000 per second
            // is 24000 at 48000. It lowers the shift, and a negative shift makes the sound start
            // later.
            __int128 dwell = __int128(track.editDwell) * track.timescale / movieTimescale_;
            track.presentationShift = int64_t(std::clamp<__int128>(__int128(track.editMediaTime) - dwell, INT32_MIN,
                                                                   INT64_MAX / 2));
        } else if (track.isVideo && track.editMediaTime >= 0) {
            // The trim beyond the first sample's composition offset.
            int64_t first = 0;
            for (const Mp4TimeRun& run : track.compositionOffsets)
                if (run.count > 0) {
                    first = run.value;
                    break;
                }
            // For an edit start of 3000 and a first offset of 1000, the shift is 2000 and 1000 is
            // left for compositionShift. The upper limit keeps later subtractions from
            // overflowing.
            track.presentationShift = std::clamp<int64_t>(track.editMediaTime - first, 0, INT64_MAX / 2);
            // The rest of the edit's start comes off the presentation
            // times alone.
            track.compositionShift = std::clamp<int64_t>(track.editMediaTime - track.presentationShift, 0, INT64_MAX / 2);
        }
        if (!track.playable())
            continue;
        // One walk: the samples that will be handed out, the configuration
        // records before them, and the place of every sync sample.
        Mp4SampleCursor c = track.cursor;
        // No 32-bit description number equals -1, so the first sample always counts as a change.
        int64_t description = -1;
        Mp4SampleKind kind = kMp4SampleUnknown;
        size_t sync = 0;
        Mp4SampleRecord record;
        while (peekSample(track, c, &record)) {
            // Looks for a stop once per 65536 samples. Returning here leaves sampleCount_ unset by
            // this call.
            if ((c.sample & 0xffff) == 0 && stopped())
                return;
            // This counting mirrors nextSample: one configuration record per change of description
            // where the format has one, and one record per sample of a known kind. Change both
            // together.
            if (int64_t(c.description) != description) {
                description = c.description;
                const Mp4SampleDescription* d = descriptionOf(track, c.description);
                kind = d ? mp4SampleKindOf(d->format) : kMp4SampleUnknown;
                if (d && hasConfiguration(d->format))
                    ++count;
            }
            if (kind != kMp4SampleUnknown)
                ++count;
            // Sync entries are numbered from 1 and c.sample from 0. Entries lying behind the walk
            // are passed and keep their -1 values.
            while (sync < track.syncSamples.size() && track.syncSamples[sync].sample < c.sample + 1)
                ++sync;
            // A loop, so that repeated entries for one sample all get its time and offset.
            for (; sync < track.syncSamples.size() && track.syncSamples[sync].sample == c.sample + 1; ++sync) {
                track.syncSamples[sync].decodeTime = c.decodeTime;
                track.syncSamples[sync].offset = int64_t(c.offset);
            }
            advance(track, c, record.size);
        }
        if (track.isVideo)
            videoPlays = true;
    }
    // One end record at most, as endOfSequence sends it for the first playable video track alone.
    if (avcFound_ && videoPlays)
        ++count;
    sampleCount_ = count;
}

// Merges the tracks by decode time and moves just the chosen track's cursor. Requires finish to
// have set the cursors and shifts.
bool Mp4BoxParser::nextSample(Mp4SampleRecord& out) {
    for (;;) {
        int32_t best = -1;
        double bestTime = 0;
        for (size_t i = 0; i < tracks_.size(); ++i) {
            Mp4Track& track = tracks_[i];
            if (!track.playable() || !peekSample(track, track.cursor, nullptr))
                continue;
            // Compared in seconds because timescales differ between tracks. Samples before the
            // presentation start count as 0, matching the times peekSample gives them.
            double time = double(std::max<int64_t>(track.cursor.decodeTime - track.presentationShift, 0)) /
                          double(track.timescale);
            // The strict comparison gives a tie to the track that comes first in tracks_.
            if (best < 0 || time < bestTime) {
                best = int32_t(i);
                bestTime = time;
            }
        }
        if (best < 0)
            return endOfSequence(out);
        Mp4Track& track = tracks_[size_t(best)];
        Mp4SampleCursor& c = track.cursor;
        Mp4SampleRecord record;
        peekSample(track, c, &record);
        record.track = uint8_t(best);
        if (int64_t(c.description) != track.lastDescription) {
            // Stored before the configuration is returned. The cursor does not move for that
            // record, so the next call finds the same sample with a known description and hands
            // out the sample itself.
            track.lastDescription = c.description;
            const Mp4SampleDescription* d = descriptionOf(track, c.description);
            track.currentKind = d ? mp4SampleKindOf(d->format) : kMp4SampleUnknown;
            track.hasSyncInformation = carriesSyncInformation(track.currentKind);
            if (d && hasConfiguration(d->format)) {
                out = record;
                out.kind = d->format == fourCc("mp4a") ? kMp4SampleAacConfig : kMp4SampleAvcConfig;
                // A negative offset or size becomes 0, and the size is held to maxSampleSize_.
                out.offset = uint64_t(std::max<int64_t>(d->configOffset, 0));
                out.size = uint32_t(std::clamp<int64_t>(d->configSize, 0, maxSampleSize_));
                out.compositionOffsetMs = 0;
                out.flags = kMp4SyncSample;
                return true;
            }
        }
        // Kept apart because the size handed out may be cut to maxSampleSize_, while the cursor
        // must move by the real one.
        uint32_t fullSize = record.size;
        record.size = uint32_t(std::min<int64_t>(fullSize, maxSampleSize_));
        record.kind = track.currentKind;
        record.flags = 0;
        const std::vector<Mp4SyncEntry>& sync = track.syncSamples;
        if (!sync.empty()) {
            // The index just moves forward, so each call continues where the last one stopped;
            // this relies on ascending sync entries.
            while (c.syncIndex < sync.size() && sync[c.syncIndex].sample < c.sample + 1)
                ++c.syncIndex;
            if (c.syncIndex < sync.size() && sync[c.syncIndex].sample == c.sample + 1) {
                record.flags = track.hasSyncInformation ? kMp4SyncSample : kMp4SyncWithoutInfo;
                ++c.syncIndex;
            }
        } else if (record.kind == kMp4SampleAvc && track.hasSyncInformation && !track.firstAvcSampleSeen) {
            // Without a sync table, just the first AVC sample of the track is marked.
            record.flags = kMp4SyncSample;
        }
        if (record.kind == kMp4SampleAvc)
            track.firstAvcSampleSeen = true;
        // Must come before the test for unknown kinds, or the loop would find the same sample
        // forever.
        advance(track, c, fullSize);
        if (record.kind == kMp4SampleUnknown)
            continue;
        out = record;
        return true;
    }
}

// Reached when no playable track has a sample left. The first playable video track decides: it
// gives one record, and the next call returns false because endOfSequenceSent is set.
bool Mp4BoxParser::endOfSequence(Mp4SampleRecord& out) {
    if (!avcFound_)
        return false;
    for (size_t i = 0; i < tracks_.size(); ++i) {
        Mp4Track& track = tracks_[i];
        if (!track.isVideo || !track.playable())
            continue;
        if (track.endOfSequenceSent || !track.cursor.ended)
            return false;
        track.endOfSequenceSent = true;
        out = Mp4SampleRecord{};
        out.kind = kMp4SampleAvcEnd;
        // After the last advance the decode time is the end of the last sample, so the record is
        // placed there.
        out.timeMs = toMilliseconds(std::max<int64_t>(track.cursor.decodeTime - track.presentationShift, 0),
                                    track.timescale);
        out.track = uint8_t(i);
        out.flags = kMp4SyncSample;
        return true;
    }
    return false;
}

}  // namespace tuvo
