// The sample tables of a track: decode deltas ("stts"), composition
// offsets ("ctts"), sync samples ("stss"), chunk runs ("stsc"), sample
// sizes ("stsz") and chunk offsets ("stco", "co64"). Entry counts are
// limited before anything is allocated, and what the tables take is
// charged against the parser's budget.
#include <algorithm>

#include "player/media/MediaDataSubrange.h"
#include "player/media/Mp4BoxParser.h"
#include "player/media/Mp4BoxReader.h"

namespace tuvo {

namespace {

constexpr uint32_t kMaxTableEntries = 0x155556;
constexpr uint32_t kMaxSampleSizes = 0x400000;
constexpr uint32_t kMaxSamplesPerChunkSum = 1u << 24;
constexpr size_t kTableBlockBytes = 64 * 1024;

uint32_t bigEndian32(const uint8_t* p) {
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
}

// Both chunk offset types share one bit, so a track with "stco" and "co64" is refused. Other types
// would land there too; parseTable must be called with these six alone.
uint32_t seenBitOf(uint32_t type) {
    switch (type) {
    case fourCc("stts"): return kSeenDecodeDeltas;
    case fourCc("ctts"): return kSeenCompositionOffsets;
    case fourCc("stss"): return kSeenSyncSamples;
    case fourCc("stsc"): return kSeenChunkRuns;
    default: return kSeenChunkOffsets;  // "stco", "co64"
    }
}

}  // namespace

// Reads a table in blocks and passes each entry's bytes to decode, which returns false to refuse
// the file. Entries accepted before a failure stay in the track's vector.
template <class Decode>
Mp4BoxParser::Step Mp4BoxParser::readEntries(Mp4BoxReader& in, uint32_t count, int32_t entryBytes, Decode&& decode) {
    uint64_t total = uint64_t(count) * uint64_t(entryBytes);
    // The cast holds because the callers build their reader over a MediaDataSubrange; a reader
    // over another kind of source must not be passed in.
    auto* source = static_cast<MediaDataSubrange*>(in.source());
    // The whole table has to fit in the box before the first block is read. The product is formed
    // in 64 bits, so a large count cannot wrap past this test.
    if (int64_t(total) > source->remaining())
        return invalid();
    // Whole entries per block: for 12-byte entries 5461, or 65532 bytes, so no entry is split
    // between blocks.
    size_t perBlock = kTableBlockBytes / size_t(entryBytes);
    std::vector<uint8_t> block(perBlock * size_t(entryBytes));
    uint32_t done = 0;
    while (done < count) {
        if (stopped())
            return Step::Stopped;
        uint32_t n = uint32_t(std::min<size_t>(perBlock, count - done));
        if (!in.readBytes(block.data(), size_t(n) * size_t(entryBytes)))
            return invalid();
        for (uint32_t i = 0; i < n; ++i) {
            if (!decode(block.data() + size_t(i) * size_t(entryBytes)))
                return invalid();
        }
        done += n;
    }
    return Step::Done;
}

Mp4BoxParser::Step Mp4BoxParser::parseTable(uint32_t type, MediaDataSubrange& payload) {
    Mp4Track* t = track();
    uint32_t seen = seenBitOf(type);
    if (!t || (t->seenBoxes & seen))
        return invalid();
    t->seenBoxes |= seen;
    Mp4BoxReader in(&payload);
    uint8_t version = in.u8();
    in.skip(3);
    if (version != 0)
        return Step::Done;
    uint32_t count = in.u32();
    // An empty "stss" is accepted, and nextSample then treats the track as having no sync table.
    // The other tables need at least one entry.
    if (in.failed() || count >= kMaxTableEntries || (count == 0 && type != fourCc("stss")))
        return invalid();
    switch (type) {
    case fourCc("stts"): {
        if (!charge(int64_t(count) * int64_t(sizeof(Mp4TimeRun))))
            return Step::Invalid;
        t->decodeDeltas.reserve(count);
        Step step = readEntries(in, count, 8, [&](const uint8_t* e) {
            int32_t delta = int32_t(bigEndian32(e + 4));
            // A negative delta is held to 0, so decode times do not run backwards; 0xffffffff
            // counts as 0, not -1.
            t->decodeDeltas.push_back(Mp4TimeRun{bigEndian32(e), std::max(delta, 0)});
            return true;
        });
        if (step == Step::Done)
            ++t->completeness;
        return step;
    }
    case fourCc("ctts"):
        if (!charge(int64_t(count) * int64_t(sizeof(Mp4TimeRun))))
            return Step::Invalid;
        t->compositionOffsets.reserve(count);
        return readEntries(in, count, 8, [&](const uint8_t* e) {
            // The offsets are kept signed: 0xfffffe00 becomes -512.
            t->compositionOffsets.push_back(Mp4TimeRun{bigEndian32(e), int32_t(bigEndian32(e + 4))});
            return true;
        });
    case fourCc("stss"):
        if (!charge(int64_t(count) * int64_t(sizeof(Mp4SyncEntry))))
            return Step::Invalid;
        t->syncSamples.reserve(count);
        return readEntries(in, count, 4, [&](const uint8_t* e) {
            // The two -1 values stand for a decode time and file offset not yet known; finish
            // fills them in when its walk reaches the sample.
            t->syncSamples.push_back(Mp4SyncEntry{bigEndian32(e), -1, -1});
            return true;
        });
    case fourCc("stsc"): {
        // One more than count, for the closing run added below.
        if (!charge(int64_t(count + 1) * int64_t(sizeof(Mp4ChunkRun))))
            return Step::Invalid;
        t->chunkRuns.reserve(count + 1);
        uint64_t sum = 0;
        Step step = readEntries(in, count, 12, [&](const uint8_t* e) {
            uint32_t first = bigEndian32(e);
            uint32_t samples = bigEndian32(e + 4);
            sum += samples;
            // Chunks are numbered from 1 in the file and from 0 here. A first chunk of 0 would
            // wrap to 0xffffffff, the mark of the closing run. The sum adds up samples per chunk
            // over the runs, not the samples of the track.
            if (first == 0 || sum >= kMaxSamplesPerChunkSum)
                return false;
            t->chunkRuns.push_back(Mp4ChunkRun{first - 1, samples, bigEndian32(e + 8)});
            return true;
        });
        if (step != Step::Done)
            return step;
        // The closing run starts beyond any real chunk, so startChunk can look at the next run
        // without a special case for the last one.
        t->chunkRuns.push_back(Mp4ChunkRun{0xffffffffu, 0, 0});
        ++t->completeness;
        return Step::Done;
    }
    default: {  // "stco", "co64"
        bool wide = type == fourCc("co64");
        if (!charge(int64_t(count) * int64_t(sizeof(uint64_t))))
            return Step::Invalid;
        t->chunkOffsets.reserve(count);
        Step step = readEntries(in, count, wide ? 8 : 4, [&](const uint8_t* e) {
            uint64_t offset = wide ? uint64_t(bigEndian32(e)) << 32 | bigEndian32(e + 4) : bigEndian32(e);
            // Later code treats offsets as signed 64-bit positions. A 32-bit offset always passes.
            if (offset > uint64_t(INT64_MAX))
                return false;
            t->chunkOffsets.push_back(offset);
            return true;
        });
        if (step == Step::Done)
            ++t->completeness;
        return step;
    }
    }
}

Mp4BoxParser::Step Mp4BoxParser::parseSampleSizes(MediaDataSubrange& payload) {
    Mp4Track* t = track();
    if (!t || (t->seenBoxes & kSeenSampleSizes))
        return invalid();
    t->seenBoxes |= kSeenSampleSizes;
    // Version and flags, the common size and the count take 4 bytes each.
    if (payload.remaining() < 12)
        return invalid();
    Mp4BoxReader in(&payload);
    uint8_t version = in.u8();
    in.skip(3);
    if (version != 0)
        return Step::Done;
    uint32_t size = in.u32();
    uint32_t count = in.u32();
    if (in.failed())
        return invalid();
    // A count larger than the table is cut down instead of refused: 20 announced sizes with 40
    // bytes left become 10. If nothing is left, the test below refuses the box.
    if (size == 0)
        count = uint32_t(std::min<int64_t>(count, payload.remaining() / 4));
    if (count > kMaxSampleSizes || (count == 0 && size == 0) || size >= (1u << 24))
        return invalid();
    t->sampleCount = count;
    if (size != 0) {
        // With a common size the list holds that one value, and peekSample reads element 0 for
        // every sample.
        t->constantSize = true;
        t->sampleSizes.assign(1, size);
    } else {
        if (!charge(int64_t(count) * 4))
            return Step::Invalid;
        t->sampleSizes.reserve(count);
        Step step = readEntries(in, count, 4, [&](const uint8_t* e) {
            t->sampleSizes.push_back(bigEndian32(e));
            return true;
        });
        if (step != Step::Done)
            return step;
    }
    ++t->completeness;
    return Step::Done;
}

}  // namespace tuvo
