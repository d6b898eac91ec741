// The records of an MP4 file's box tree that playback and onMetaData read:
// a track with its sample descriptions and sample tables, the tags,
// chapters and progressive-download hints of the movie, and the sample
// record the parser hands out. Box types are four-character codes compared
// as big-endian 32-bit integers. Times are in the track's timescale units
// unless a name says milliseconds.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tuvo {

constexpr uint32_t fourCc(const char (&code)[5]) {
    return uint32_t(uint8_t(code[0])) << 24 | uint32_t(uint8_t(code[1])) << 16 | uint32_t(uint8_t(code[2])) << 8 |
           uint32_t(uint8_t(code[3]));
}

// What a sample is, by its description's format.
enum Mp4SampleKind : uint8_t {
    kMp4SampleUnknown = 0,
    kMp4SampleAmf0 = 1,        // "amf0" script data
    kMp4SampleAmf3 = 2,        // "amf3"
    kMp4SampleVp6 = 3,         // "VP60", "VP61", "VP62", "VP6F"
    kMp4SampleVp6Alpha = 4,    // "VP6A"
    kMp4SampleAvc = 5,         // "avc1", "H264", "h264"
    kMp4SampleAvcConfig = 6,   // the description's avcC
    kMp4SampleAvcEnd = 7,      // end of sequence (no bytes)
    kMp4SampleMp3 = 8,         // ".mp3"
    kMp4SampleAacConfig = 9,   // the description's decoder-specific information
    kMp4SampleAac = 10,        // "mp4a"
    kMp4SampleText = 11,       // "text", "tx3g"
    kMp4SampleImage = 12,      // "gif ", "jpeg", "png "
};

// The kind a description format's samples have.
Mp4SampleKind mp4SampleKindOf(uint32_t format);

// Flags of a sample record.
enum Mp4SampleFlags : uint8_t {
    kMp4SyncSample = 1,          // a sync sample (or a configuration) of a track with sync information
    kMp4SyncWithoutInfo = 2,     // a sync sample of a track without it
};

struct Mp4SampleRecord {
    uint64_t offset = 0;
    uint32_t size = 0;
    int32_t timeMs = 0;
    int32_t compositionOffsetMs = 0;
    // The start of a sound sample's sound that comes before its track's
    // presentation (its edit list): decoded, not heard (microseconds).
    uint32_t leadingSkipUs = 0;
    Mp4SampleKind kind = kMp4SampleUnknown;
    uint8_t track = 0;
    uint8_t flags = 0;
};

// A timed-text ("tx3g") sample entry's defaults.
struct Mp4TextStyle {
    uint16_t startChar = 0, endChar = 0, fontId = 0;
    uint8_t faceStyleFlags = 0, fontSize = 0;
    uint32_t textColor = 0;  // RGBA
};
struct Mp4Font {
    uint16_t id = 0;
    std::string name;  // at most 255 bytes
};
struct Mp4TextEntry {
    uint32_t displayFlags = 0;
    int8_t horizontalJustification = 0, verticalJustification = 0;
    uint32_t backgroundColor = 0;  // RGBA
    int16_t boxTop = 0, boxLeft = 0, boxBottom = 0, boxRight = 0;
    Mp4TextStyle style;
    std::vector<Mp4Font> fonts;
};

struct Mp4SampleDescription {
    uint32_t format = 0;
    uint16_t channels = 0;
    double sampleRate = 0;  // Hz
    int32_t width = 0, height = 0;  // display size, after the track's matrix
    int64_t configOffset = 0;       // the decoder configuration (avcC contents, esds information)
    int64_t configSize = 0;
    Mp4TextEntry text;              // "tx3g" only
};

// Data types of a tag.
enum Mp4TagType : uint32_t {
    kMp4TagImplicit = 0,
    kMp4TagText = 1,
    kMp4TagJpeg = 13,
    kMp4TagPng = 14,
    kMp4TagInteger = 21,
};

struct Mp4Tag {
    uint32_t code = 0;
    uint32_t type = 0;
    std::vector<int64_t> integers;  // at most 64
    std::string text;               // at most 65535 bytes
    std::vector<uint8_t> binary;    // at most 4 MiB
    uint16_t language = 0;          // packed ISO 639-2/T, 0 when none
};

struct Mp4Chapter {
    int64_t start = 0;  // movie timescale units
    std::string title;  // at most 255 bytes
};

struct Mp4DownloadHint {
    uint32_t rate = 0;
    uint32_t initialDelay = 0;
};

// Boxes a track may hold once (Mp4Track::seenBoxes).
enum Mp4SeenBox : uint32_t {
    kSeenMediaHeader = 1 << 0,
    kSeenDescriptions = 1 << 1,
    kSeenDecodeDeltas = 1 << 2,
    kSeenCompositionOffsets = 1 << 3,
    kSeenSyncSamples = 1 << 4,
    kSeenChunkRuns = 1 << 5,
    kSeenSampleSizes = 1 << 6,
    kSeenChunkOffsets = 1 << 7,
};

struct Mp4TimeRun {
    uint32_t count = 0;
    int64_t value = 0;  // stts: the delta (never negative); ctts: the offset
};
struct Mp4SyncEntry {
    uint32_t sample = 0;  // 1-based sample number
    int64_t decodeTime = -1;
    int64_t offset = -1;
};
struct Mp4ChunkRun {
    uint32_t firstChunk = 0;  // 0-based; the terminator has 0xFFFFFFFF
    uint32_t samplesPerChunk = 0;
    uint32_t description = 0;  // 1-based
};

// The position of a walk through a track's samples: chunk by chunk with
// the runs of "stsc", sizes from "stsz", deltas from "stts", offsets from
// "ctts" and sync samples from "stss", one sample at a time (no table is
// expanded).
struct Mp4SampleCursor {
    uint32_t chunk = 0;           // the chunk of the next sample
    uint32_t chunkRun = 0;        // its "stsc" run
    uint32_t leftInChunk = 0;     // 0: the next sample starts a chunk
    uint64_t offset = 0;          // file offset of the next sample
    uint32_t sample = 0;          // 0-based number of the next sample
    int64_t decodeTime = 0;
    uint32_t timeRun = 0, leftInTimeRun = 0;
    uint32_t offsetRun = 0, leftInOffsetRun = 0;
    uint32_t syncIndex = 0;
    uint32_t description = 0;     // 1-based description of the current chunk
    bool ended = false;
};

struct Mp4Track {
    // Raised by "mdhd" (with a timescale and a duration), "stsd", "stts",
    // "stsc", "stsz" and "stco"/"co64": six is complete.
    int32_t completeness = 0;
    bool isVideo = false, isAudio = false, isText = false, enabled = false;
    // a, b, u, c, d, v, x, y, w: a to d and x, y 16.16, u, v and w 2.30.
    int32_t matrix[9] = {0x10000, 0, 0, 0, 0x10000, 0, 0, 0, 0x40000000};
    uint32_t timescale = 0;
    int64_t duration = 0;
    uint16_t language = 0;
    std::vector<Mp4SampleDescription> descriptions;
    std::vector<Mp4TimeRun> decodeDeltas;        // "stts"
    std::vector<Mp4TimeRun> compositionOffsets;  // "ctts"
    std::vector<Mp4SyncEntry> syncSamples;       // "stss"
    std::vector<Mp4ChunkRun> chunkRuns;          // "stsc" and its terminator
    std::vector<uint32_t> sampleSizes;           // "stsz": the sizes, or the one constant
    uint32_t sampleCount = 0;                    // "stsz"'s count
    bool constantSize = false;
    std::vector<uint64_t> chunkOffsets;          // "stco" or "co64"
    // Which of those boxes the track had (a second of a kind is invalid).
    uint32_t seenBoxes = 0;

    // The edit list ("elst"): the media time of its first edit that shows
    // media (track units; -1 none), and the empty edits before it (movie
    // units). A track's samples are placed by it: presentationShift (track
    // units) is taken from their times, and what comes before the edit is
    // decoded but not presented. Sound: the edit's start, less the empty
    // edits, is the start (an AAC encoder's priming samples are not
    // heard). Pictures: their decode times keep the part of the edit up to
    // the first composition offset (a stream with reordered frames decodes
    // from 0) and lose only what the edit trims beyond it (a file cut after
    // a key frame: the pictures before the cut are all decoded at 0); their
    // presentation times lose the whole edit start (compositionShift, track
    // units, is the part the decode times keep), so the first picture
    // shows at 0 and the one at the cut first.
    int64_t editMediaTime = -1;
    int64_t editDwell = 0;
    int64_t presentationShift = 0;
    int64_t compositionShift = 0;

    uint8_t avcProfile = 0, avcLevel = 0;
    uint8_t aacObjectType = 0;
    int32_t displayWidth = 0, displayHeight = 0;
    std::string sphericalText;

    // The walk of nextSample.
    Mp4SampleCursor cursor;
    int64_t lastDescription = -1;  // the description of the last sample handed out
    Mp4SampleKind currentKind = kMp4SampleUnknown;
    bool hasSyncInformation = false;  // the current description is VP6, AVC or an image
    bool firstAvcSampleSeen = false;
    bool endOfSequenceSent = false;

    bool complete() const { return completeness >= 6; }
    bool playable() const { return complete() && enabled && !chunkOffsets.empty(); }
};

}  // namespace tuvo
