// The sample descriptions ("stsd") of a track: audio, video, data, timed
// text and image formats, with the AVC ("avcC") and AAC ("esds") decoder
// configurations they carry and the display size after the track's
// matrix.
#include <cmath>
#include <cstdlib>

#include "player/media/MediaDataSubrange.h"
#include "player/media/Mp4BoxParser.h"
#include "player/media/Mp4BoxReader.h"

namespace tuvo {

namespace {

constexpr uint32_t kMaxDescriptions = 0x24924;

// Formats listed here go through parseVideoEntry. The list has to agree with mp4SampleKindOf: a
// format known here but not there gets a size, yet nextSample steps over its samples.
bool isVideoFormat(uint32_t format) {
    switch (format) {
    case fourCc("avc1"):
    case fourCc("H264"):
    case fourCc("h264"):
    case fourCc("VP60"):
    case fourCc("VP61"):
    case fourCc("VP62"):
    case fourCc("VP6F"):
    case fourCc("VP6A"):
        return true;
    default:
        return false;
    }
}

// One side of the display size: |p * width + q * height| with 16.16
// factors, rounded. A rotation's matrix has negative factors; the size is
// the magnitude.
int32_t displaySide(int32_t p, int32_t q, int32_t width, int32_t height) {
    // The products are formed in 64 bits, as a 16.16 factor times a 16-bit side overflows 32. With
    // p = 0, q = -65536 and a height of 1080 the result is 1080.
    int64_t v = std::llabs(int64_t(p) * width + int64_t(q) * height);
    // Adding 32768, half a unit, rounds to nearest: a factor of 1.5 (98304) on 3 pixels gives
    // 294912, and (294912 + 32768) >> 16 is 5.
    return int32_t(std::min<int64_t>((v + 32768) >> 16, INT32_MAX));
}

// The sampling rates of the AAC frequency indexes 0 to 11.
constexpr uint32_t kAacRates[12] = {96000, 88200, 64000, 48000, 44100, 32000, 24000, 22050, 16000, 12000, 11025, 8000};

// Reads bits most significant first from a few bytes.
class ConfigBits {
public:
    // Keeps the pointer without copying, so the bytes must outlive this object.
    ConfigBits(const uint8_t* bytes, size_t length) : bytes_(bytes), length_(length) {}
    uint32_t take(int32_t n) {
        uint32_t v = 0;
        while (n-- > 0) {
            size_t byte = bit_ >> 3;
            // Bits past the end read as 0, so a short configuration gives small values instead of
            // an access out of bounds.
            uint32_t b = byte < length_ ? (bytes_[byte] >> (7 - (bit_ & 7))) & 1 : 0;
            v = v << 1 | b;
            ++bit_;
        }
        return v;
    }

private:
    const uint8_t* bytes_;
    size_t length_;
    size_t bit_ = 0;
};

// A descriptor size: 7-bit groups, the high bit saying another follows
// (at most four).
uint32_t descriptorSize(Mp4BoxReader& in) {
    uint32_t size = 0;
    for (int32_t i = 0; i < 4; ++i) {
        uint8_t b = in.u8();
        // The bytes 0x81 0x05 give 1 << 7 | 5 = 133. Four groups make at most 28 bits, so the
        // shift loses nothing. A short read gives a 0 byte, which ends the loop; the caller checks
        // the flag.
        size = size << 7 | (b & 0x7f);
        if (!(b & 0x80))
            break;
    }
    return size;
}

}  // namespace

// Both finish and nextSample classify through this function, which keeps the announced sample
// count in step with what is handed out. An unknown kind means the samples are stepped over.
Mp4SampleKind mp4SampleKindOf(uint32_t format) {
    switch (format) {
    case fourCc("amf0"): return kMp4SampleAmf0;
    case fourCc("amf3"): return kMp4SampleAmf3;
    case fourCc("VP60"):
    case fourCc("VP61"):
    case fourCc("VP62"):
    case fourCc("VP6F"): return kMp4SampleVp6;
    case fourCc("VP6A"): return kMp4SampleVp6Alpha;
    case fourCc("avc1"):
    case fourCc("H264"):
    case fourCc("h264"): return kMp4SampleAvc;
    case fourCc(".mp3"): return kMp4SampleMp3;
    case fourCc("mp4a"): return kMp4SampleAac;
    case fourCc("text"):
    case fourCc("tx3g"): return kMp4SampleText;
    case fourCc("gif "):
    case fourCc("jpeg"):
    case fourCc("png "): return kMp4SampleImage;
    default: return kMp4SampleUnknown;
    }
}

Mp4BoxParser::Step Mp4BoxParser::parseSampleDescriptions(MediaDataSubrange& payload) {
    Mp4Track* t = track();
    // The box must lie in a track and may come once per track. The bit is set before the version
    // test, so a box with an unknown version uses up that one chance.
    if (!t || (t->seenBoxes & kSeenDescriptions))
        return invalid();
    t->seenBoxes |= kSeenDescriptions;
    Mp4BoxReader in(&payload);
    uint8_t version = in.u8();
    in.skip(3);
    if (version != 0)
        return Step::Done;
    uint32_t count = in.u32();
    // Every entry takes at least its 8-byte header: a count the box cannot
    // hold is refused before anything is allocated for it.
    if (in.failed() || count < 1 || count > kMaxDescriptions || int64_t(count) * 8 > payload.remaining())
        return invalid();
    if (!charge(int64_t(count) * int64_t(sizeof(Mp4SampleDescription))))
        return Step::Invalid;
    // The list gets its final length here and does not grow in the loop, so the reference d stays
    // valid while an entry is parsed.
    t->descriptions.assign(count, Mp4SampleDescription{});
    for (uint32_t i = 0; i < count; ++i) {
        if (stopped())
            return Step::Stopped;
        int64_t start = in.position();
        int64_t size = int64_t(in.u32());
        uint32_t format = in.u32();
        // The 8 header bytes are already read, so the remaining length is compared with the size
        // less 8.
        if (in.failed() || size < 8 || size - 8 > payload.remaining())
            return invalid();
        Mp4SampleDescription& d = track()->descriptions[i];
        d.format = format;
        MediaDataSubrange entry(&payload, size - 8);
        Step step = parseDescription(entry, d);
        if (step != Step::Done)
            return step;
        // Entry parsers may stop early or search ahead; the stated size alone decides where the
        // next entry starts.
        if (!in.seekTo(start + size))
            return invalid();
    }
    // Raised once by each of five tables: descriptions, decode deltas, chunk runs, sample sizes
    // and chunk offsets. Composition offsets and sync samples do not count, as a track may lack
    // them.
    ++track()->completeness;
    return Step::Done;
}

// Returning Done with a half-filled description is normal. It keeps its place in the list, because
// the chunk runs refer to descriptions by number.
Mp4BoxParser::Step Mp4BoxParser::parseDescription(MediaDataSubrange& entry, Mp4SampleDescription& d) {
    Mp4BoxReader in(&entry);
    Mp4Track* t = track();
    // Reserved bytes and the data reference index.
    if (!in.skip(8))
        return Step::Done;
    switch (d.format) {
    case fourCc(".mp3"):
    case fourCc("mp4a"):
        return parseAudioEntry(in, entry, d);
    case fourCc("amf0"):
    case fourCc("amf3"):
        // One flag serves both data formats, so the first data track found is enabled and later
        // ones are not. Text and image tracks below are enabled without such a limit.
        if (!dataFound_) {
            t->enabled = true;
            dataFound_ = true;
        }
        return Step::Done;
    case fourCc("text"):
        t->isText = t->enabled = true;
        textTracks_ = true;
        return Step::Done;
    case fourCc("tx3g"):
        t->isText = t->enabled = true;
        textTracks_ = true;
        return parseTextEntry(in, entry, d);
    case fourCc("gif "):
    case fourCc("jpeg"):
    case fourCc("png "):
        t->enabled = true;
        imageTracks_ = true;
        return Step::Done;
    default:
        if (isVideoFormat(d.format))
            return parseVideoEntry(in, entry, d);
        return Step::Done;
    }
}

Mp4BoxParser::Step Mp4BoxParser::parseAudioEntry(Mp4BoxReader& in, MediaDataSubrange& entry,
                                                 Mp4SampleDescription& d) {
    Mp4Track* t = track();
    // Set before the fields are read, so an entry that is cut short still marks the track as
    // sound.
    t->isAudio = true;
    uint16_t soundVersion = in.u16();
    in.skip(6);
    d.channels = in.u16();
    in.skip(2 + 4);
    // A 16.16 number: 0xbb800000 / 65536 is 48000. For AAC, parseEsds replaces the rate and the
    // channels by those of the decoder configuration.
    d.sampleRate = double(in.u32()) / 65536.0;
    // Version 1 of the QuickTime sound description adds four 32-bit fields before the child boxes.
    if (soundVersion == 1)
        in.skip(16);
    if (in.failed())
        return Step::Done;
    if (d.format == fourCc(".mp3")) {
        // The first usable sound track wins, whether MP3 or AAC. The index relies on the track
        // being parsed standing last in tracks_.
        if (audioTrack_ < 0) {
            audioTrack_ = int32_t(tracks_.size()) - 1;
            audioKind_ = kMp4SampleMp3;
            t->enabled = true;
        }
        return Step::Done;
    }
    int64_t size = 0;
    if (!findChildBox(entry, fourCc("esds"), &size))
        return Step::Done;
    MediaDataSubrange esds(&entry, size);
    return parseEsds(esds, d);
}

Mp4BoxParser::Step Mp4BoxParser::parseVideoEntry(Mp4BoxReader& in, MediaDataSubrange& entry,
                                                 Mp4SampleDescription& d) {
    Mp4Track* t = track();
    t->isVideo = true;
    // Overwritten by each video entry, so the last one counts, unlike audioTrack_.
    videoTrack_ = int32_t(tracks_.size()) - 1;
    in.skip(16);
    int32_t width = in.u16(), height = in.u16();
    if (in.failed())
        return Step::Done;
    // Uses the matrix as it stands now, so it must have been read before the descriptions. After a
    // quarter turn matrix[0] and matrix[4] are 0, and a 1920 x 1080 picture gets 1080 x 1920 as
    // its display size.
    d.width = t->displayWidth = displaySide(t->matrix[0], t->matrix[3], width, height);
    d.height = t->displayHeight = displaySide(t->matrix[1], t->matrix[4], width, height);
    in.skip(8);
    uint32_t dataSize = in.u32();
    uint16_t frameCount = in.u16();
    in.skip(32 + 2);
    uint16_t predefined = in.u16();
    // An entry without the standard's fixed values here (data size 0, one frame per sample, -1 at
    // the end) keeps its size but does not enable the track.
    if (in.failed() || dataSize != 0 || frameCount != 1 || predefined != 0xffff)
        return Step::Done;
    // An "avc1" entry cannot play without its configuration, so enabling is left to
    // parseAvcConfig. The other video formats enable the track right here.
    if (d.format == fourCc("avc1")) {
        int64_t size = 0;
        if (entry.remaining() > 7 && findChildBox(entry, fourCc("avcC"), &size)) {
            MediaDataSubrange config(&entry, size);
            return parseAvcConfig(config, d);
        }
        return Step::Done;
    }
    t->enabled = true;
    videoFound_ = true;
    return Step::Done;
}

Mp4BoxParser::Step Mp4BoxParser::parseTextEntry(Mp4BoxReader& in, MediaDataSubrange& entry,
                                                Mp4SampleDescription& d) {
    (void)entry;
    Mp4TextEntry& text = d.text;
    // The fields are written directly into the description, and the reads go on after a failure;
    // in a short entry the missing ones become 0.
    text.displayFlags = in.u32();
    text.horizontalJustification = int8_t(in.u8());
    text.verticalJustification = int8_t(in.u8());
    text.backgroundColor = in.u32();
    text.boxTop = int16_t(in.u16());
    text.boxLeft = int16_t(in.u16());
    text.boxBottom = int16_t(in.u16());
    text.boxRight = int16_t(in.u16());
    text.style.startChar = in.u16();
    text.style.endChar = in.u16();
    text.style.fontId = in.u16();
    text.style.faceStyleFlags = in.u8();
    text.style.fontSize = in.u8();
    text.style.textColor = in.u32();
    // The font table box: its header, a count, then id, name length, name.
    in.skip(8);
    uint16_t fonts = in.u16();
    if (in.failed())
        return Step::Done;
    // A font name has a one-byte length, so 256 bytes cover the longest.
    if (!charge(int64_t(fonts) * int64_t(sizeof(Mp4Font) + 256)))
        return Step::Invalid;
    for (uint16_t i = 0; i < fonts; ++i) {
        Mp4Font font;
        font.id = in.u16();
        uint8_t length = in.u8();
        std::vector<uint8_t> name;
        // A font table that breaks off keeps the fonts read so far and is no error.
        if (in.failed() || !in.readBytes(name, length))
            break;
        font.name.assign(name.begin(), name.end());
        text.fonts.push_back(std::move(font));
    }
    return Step::Done;
}

// Searches byte by byte instead of walking boxes, so it also finds a box nested in another one. On
// success the entry stands at the box's payload and size holds its length; on failure size is
// untouched and the entry's position may have moved.
bool Mp4BoxParser::findChildBox(MediaDataSubrange& entry, uint32_t type, int64_t* size) {
    // The rest of the entry, searched for the type; the box's size comes
    // four bytes before it.
    int64_t start = entry.position();
    int64_t rest = entry.remaining();
    if (start < 0 || rest < 8 || !charge(rest))
        return false;
    std::vector<uint8_t> bytes;
    Mp4BoxReader in(&entry);
    bool read = in.readBytes(bytes, size_t(rest));
    // The charge checks that the temporary copy fits the budget. It is given back before the
    // result is tested, so both outcomes leave memoryUsed_ as it was.
    memoryUsed_ -= rest;
    if (!read)
        return false;
    // Starts at 4 because a size field must precede the type.
    for (size_t i = 4; i + 4 <= bytes.size(); ++i) {
        uint32_t at = uint32_t(bytes[i]) << 24 | uint32_t(bytes[i + 1]) << 16 | uint32_t(bytes[i + 2]) << 8 | bytes[i + 3];
        if (at != type)
            continue;
        uint32_t boxSize = uint32_t(bytes[i - 4]) << 24 | uint32_t(bytes[i - 3]) << 16 | uint32_t(bytes[i - 2]) << 8 |
                           bytes[i - 1];
        // With start = 100 and the type at i = 4 the payload begins at 108. A box size of 48 then
        // gives 40 bytes, or fewer when the entry ends sooner.
        int64_t payloadStart = start + int64_t(i) + 4;
        int64_t available = start + rest - payloadStart;
        // No real header states less than 8, so this is a chance match in other data and the
        // search goes on.
        if (boxSize < 8)
            continue;
        *size = std::min<int64_t>(int64_t(boxSize) - 8, available);
        return entry.seekTo(payloadStart);
    }
    return false;
}

Mp4BoxParser::Step Mp4BoxParser::parseAvcConfig(MediaDataSubrange& payload, Mp4SampleDescription& d) {
    Mp4Track* t = track();
    // Just the place and length of the record are kept; nextSample later hands them out as the
    // configuration sample. They must be taken before the reads below move the position.
    d.configOffset = payload.position();
    d.configSize = payload.remaining();
    Mp4BoxReader in(&payload);
    uint8_t version = in.u8();
    uint8_t profile = in.u8();
    in.u8();
    uint8_t level = in.u8();
    if (in.failed())
        return Step::Done;
    if (version != 1)
        return invalid();
    t->avcProfile = profile;
    t->avcLevel = level;
    // The first AVC track is enabled; a later one gets its profile and level recorded without
    // being enabled here.
    if (!avcFound_) {
        t->enabled = true;
        avcFound_ = videoFound_ = true;
    }
    return Step::Done;
}

Mp4BoxParser::Step Mp4BoxParser::parseEsds(MediaDataSubrange& payload, Mp4SampleDescription& d) {
    Mp4Track* t = track();
    Mp4BoxReader in(&payload);
    uint8_t version = in.u8();
    in.skip(3);
    if (version != 0)
        return Step::Done;
    // Tag 3 opens the elementary stream descriptor, whose size is followed by a 2-byte id and a
    // flags byte. Without the tag just the 2-byte id is passed.
    if (in.u8() == 3) {
        descriptorSize(in);
        in.skip(3);
    } else {
        in.skip(2);
    }
    if (in.u8() != 4)
        return Step::Done;
    descriptorSize(in);
    // The fixed part of the decoder configuration descriptor: 1 + 1 + 3 + 4 + 4 bytes of object
    // type, stream type, buffer size and two bit rates. Tag 5 with the AAC configuration must
    // follow directly.
    in.skip(13);
    if (in.u8() != 5)
        return Step::Done;
    uint32_t size = descriptorSize(in);
    if (in.failed() || size > 0xfffff)
        return Step::Done;
    d.configOffset = in.position();
    d.configSize = size;
    uint8_t first[5] = {};
    // Five bytes are enough: the longest case below takes 5 + 4 + 24 + 4 = 37 bits.
    size_t have = std::min<size_t>(size, sizeof first);
    if (!in.readBytes(first, have))
        return Step::Done;
    ConfigBits bits(first, have);
    uint32_t objectType = bits.take(5);
    // Another object type leaves the track without AAC playback, though the configuration's place
    // is already noted.
    if (objectType != 1 && objectType != 2 && objectType != 5)
        return Step::Done;
    uint32_t frequency = bits.take(4);
    // Index 15 means that the rate itself follows in 24 bits; 12 to 14 give 0. For the bytes 12 10
    // the fields are type 2, index 4 (44100) and 2 channels. The takes depend on this order.
    uint32_t rate = frequency < 12 ? kAacRates[frequency] : frequency == 15 ? bits.take(24) : 0;
    uint32_t channels = bits.take(4);
    t->aacObjectType = uint8_t(objectType);
    d.sampleRate = double(rate);
    d.channels = uint16_t(channels);
    if (audioTrack_ < 0) {
        audioTrack_ = int32_t(tracks_.size()) - 1;
        audioKind_ = kMp4SampleAac;
        t->enabled = true;
    }
    return Step::Done;
}

}  // namespace tuvo
