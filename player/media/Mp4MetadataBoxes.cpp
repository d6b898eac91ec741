// The boxes of an MP4 file that only onMetaData reports: progressive
// download hints ("pdin"), chapters ("chpl"), the 3GPP text tags, the
// item list of iTunes-style metadata ("ilst") and the spherical-video text
// of a track ("uuid").
#include <algorithm>
#include <cstring>

#include "player/media/MediaDataSubrange.h"
#include "player/media/Mp4BoxParser.h"
#include "player/media/Mp4BoxReader.h"

namespace tuvo {

namespace {

constexpr uint32_t kMaxDownloadHints = 2097151;
constexpr size_t kMaxTagText = 65535;
constexpr size_t kMaxTagBinary = 4u << 20;
constexpr int32_t kMaxTagIntegers = 64;
// Counts the 16-byte id too, so the text after it is at most 0x3ffffff bytes.
constexpr int64_t kMaxUuidPayload = 0x400000f;

constexpr uint8_t kSphericalVideoId[16] = {0xff, 0xcc, 0x82, 0x63, 0xf8, 0x55, 0x4a, 0x93,
                                           0x88, 0x14, 0x58, 0x7a, 0x02, 0x52, 0x1f, 0xdd};

}  // namespace

// A second box of this type makes the file invalid, while an unknown version or an odd length is
// passed over with no error. The flag is set before the version is looked at, so an ignored first
// box counts as seen as well.
Mp4BoxParser::Step Mp4BoxParser::parseDownloadInfo(MediaDataSubrange& payload) {
    if (downloadInfoSeen_)
        return invalid();
    downloadInfoSeen_ = true;
    Mp4BoxReader in(&payload);
    uint8_t version = in.u8();
    in.skip(3);
    if (in.failed() || version != 0)
        return Step::Done;
    // What follows the version and flags is pairs of 32-bit numbers: a 28-byte payload leaves 24
    // bytes, so three hints. A rest of 0 or 20 bytes is ignored.
    int64_t rest = payload.remaining();
    if (rest % 8 != 0 || rest / 8 < 1 || rest / 8 > kMaxDownloadHints)
        return Step::Done;
    uint32_t count = uint32_t(rest / 8);
    // The charge is for the size in memory and comes before the first push_back, so a huge box is
    // refused before the list grows.
    if (!charge(int64_t(count) * int64_t(sizeof(Mp4DownloadHint))))
        return Step::Invalid;
    for (uint32_t i = 0; i < count; ++i) {
        // Looks for a stop before the first hint and then once per 1024, which keeps a long list
        // interruptible at little cost.
        if ((i & 1023) == 0 && stopped())
            return Step::Stopped;
        Mp4DownloadHint hint;
        hint.rate = in.u32();
        hint.initialDelay = in.u32();
        // The count was derived from remaining(), so a failure here means the source gave fewer
        // bytes than it announced.
        if (in.failed())
            return invalid();
        hints_.push_back(hint);
    }
    return Step::Done;
}

// Unlike the download hints, a repeated box is ignored here and the chapters of the first one
// stay.
Mp4BoxParser::Step Mp4BoxParser::parseChapters(MediaDataSubrange& payload) {
    if (chaptersSeen_)
        return Step::Done;
    chaptersSeen_ = true;
    Mp4BoxReader in(&payload);
    uint8_t version = in.u8();
    in.skip(3);
    // A short read gives version 0 and so gets past this test; the failed() check after the count
    // catches it.
    if (version != 0)
        return Step::Done;
    uint8_t count = in.u8();
    // Each title has a one-byte length, so 256 bytes per chapter cover the longest one. The order
    // of the two tests matters: nothing is charged after a failed read, and the return tells the
    // two cases apart by asking failed() again.
    if (in.failed() || !charge(int64_t(count) * int64_t(sizeof(Mp4Chapter) + 256)))
        return in.failed() ? invalid() : Step::Invalid;
    for (uint8_t i = 0; i < count; ++i) {
        Mp4Chapter chapter;
        uint64_t start = in.u64();
        uint8_t length = in.u8();
        std::vector<uint8_t> title;
        if (in.failed() || !in.readBytes(title, length))
            return invalid();
        // A larger value would turn negative in the signed start field.
        if (start > uint64_t(INT64_MAX))
            return invalid();
        chapter.start = int64_t(start);
        chapter.title.assign(title.begin(), title.end());
        chapters_.push_back(std::move(chapter));
    }
    return Step::Done;
}

// The 6 bytes are version, flags and language, so a payload of exactly 6 gives a tag with an empty
// text. Once kMaxTags is reached, further tags are dropped without an error.
Mp4BoxParser::Step Mp4BoxParser::parseTextTag(uint32_t type, MediaDataSubrange& payload) {
    if (int32_t(tags_.size()) >= kMaxTags || payload.remaining() < 6)
        return Step::Done;
    Mp4BoxReader in(&payload);
    uint8_t version = in.u8();
    in.skip(3);
    if (version != 0)
        return Step::Done;
    Mp4Tag tag;
    tag.code = type;
    tag.type = kMp4TagText;
    // Drops the padding bit and keeps three 5-bit letters, each stored as its code less 0x60:
    // "eng" is 5, 14, 7, packed as 0x15c7.
    tag.language = in.u16() & 0x7fff;
    size_t length = size_t(std::min<int64_t>(payload.remaining(), int64_t(kMaxTagText)));
    if (!charge(int64_t(sizeof(Mp4Tag) + length)))
        return Step::Invalid;
    // The bytes as they are: a UTF-16 text holds zero bytes (the
    // conversion for script data ends it at its terminator).
    std::vector<uint8_t> text;
    // A short text loses this tag alone; parsing goes on with the next box.
    if (!in.readBytes(text, length))
        return Step::Done;
    tag.text.assign(text.begin(), text.end());
    tags_.push_back(std::move(tag));
    return Step::Done;
}

// The end is on the scale of position(). parseItem compares its own subrange's positions with
// start + size, so both rely on a subrange reporting positions on its parent's scale.
Mp4BoxParser::Step Mp4BoxParser::parseItemList(MediaDataSubrange& payload, int64_t end) {
    Mp4BoxReader in(&payload);
    while (int32_t(tags_.size()) < kMaxTags) {
        if (stopped())
            return Step::Stopped;
        int64_t start = in.position();
        if (start < 0 || end - start < 8)
            return Step::Done;
        int64_t size = in.u32();
        uint32_t code = in.u32();
        // A bad item size makes the file invalid, since the next item could not be found. Bad
        // sizes inside an item cost just that item, see parseItem.
        if (in.failed() || size < 8 || size > end - start)
            return invalid();
        MediaDataSubrange item(&payload, size - 8);
        Step step = parseItem(code, item, start + size);
        if (step != Step::Done)
            return step;
        // parseItem may return anywhere inside the item, so the next header is reached from the
        // size and not from where reading stopped.
        if (!in.seekTo(start + size))
            return invalid();
    }
    return Step::Done;
}

// Adds at most one tag, which lets parseItemList enforce kMaxTags by testing it once per item. A
// damaged or unusable item gives Done without a tag; a refused charge ends the parse.
Mp4BoxParser::Step Mp4BoxParser::parseItem(uint32_t code, MediaDataSubrange& item, int64_t end) {
    // The item's "data" box (others, such as "mean" and "name", are passed).
    Mp4BoxReader in(&item);
    int64_t dataEnd = -1;
    for (;;) {
        int64_t start = in.position();
        if (start < 0 || end - start < 8)
            return Step::Done;
        int64_t size = in.u32();
        uint32_t type = in.u32();
        if (in.failed() || size < 8 || size > end - start)
            return Step::Done;
        if (type == fourCc("data")) {
            dataEnd = start + size;
            break;
        }
        if (!in.seekTo(start + size))
            return Step::Done;
    }
    // Covers the type, the 4 skipped bytes and the value: a 24-byte box has dataSize 16, and 8
    // bytes of value are left in rest below.
    int64_t dataSize = dataEnd - in.position();
    Mp4Tag tag;
    tag.code = code;
    tag.type = in.u32() & 0xffffff;
    in.skip(4);
    if (in.failed())
        return Step::Done;
    // The value of these two codes is taken as text whatever type the file states.
    if (code == fourCc("purl") || code == fourCc("egid"))
        tag.type = kMp4TagText;
    // Negative when the box is shorter than its 16 fixed bytes; the reads above then ran past its
    // end.
    int64_t rest = dataEnd - in.position();
    if (rest < 0)
        return Step::Done;
    switch (tag.type) {
    case kMp4TagImplicit:
    case kMp4TagInteger:
        // The test amounts to dataSize >= 14: 8 bytes of type and skipped field, 2 bytes passed
        // here and two 16-bit numbers. A shorter box takes the general branch.
        if (tag.type == kMp4TagImplicit && (code == fourCc("trkn") || code == fourCc("disk")) && dataSize + 8 >= 14 + 8) {
            in.skip(2);
            tag.integers.push_back(in.u16());
            tag.integers.push_back(in.u16());
        } else {
            // The value is cut into unsigned big-endian groups of 4 bytes, the last one possibly
            // shorter: 00 00 00 05 00 07 gives 5 and 7.
            while (rest > 0 && int32_t(tag.integers.size()) < kMaxTagIntegers) {
                int32_t n = int32_t(std::min<int64_t>(rest, 4));
                tag.integers.push_back(int64_t(in.readUnsigned(n)));
                rest -= n;
            }
        }
        break;
    case kMp4TagText: {
        size_t length = size_t(std::min<int64_t>(rest, int64_t(kMaxTagText)));
        std::vector<uint8_t> text;
        if (!charge(int64_t(length)))
            return Step::Invalid;
        // The result is not tested here because a short read also sets the flag checked after the
        // switch.
        in.readBytes(text, length);
        tag.text.assign(text.begin(), text.end());
        break;
    }
    case kMp4TagJpeg:
    case kMp4TagPng: {
        size_t length = size_t(std::min<int64_t>(rest, int64_t(kMaxTagBinary)));
        if (!charge(int64_t(length)))
            return Step::Invalid;
        in.readBytes(tag.binary, length);
        break;
    }
    default:
        // A tag of another type is still stored, with its code and type but no value.
        break;
    }
    if (in.failed())
        return Step::Done;
    if (!charge(int64_t(sizeof(Mp4Tag))))
        return Step::Invalid;
    tags_.push_back(std::move(tag));
    return Step::Done;
}

// A box reaching past a known total length is an error, but one that ends beyond availableEnd_ or
// has an unsuitable size is just passed over.
Mp4BoxParser::Step Mp4BoxParser::parseUuid(MediaDataSubrange& payload, int64_t boxEnd) {
    if (totalLength_ > 0 && boxEnd > totalLength_)
        return invalid();
    int64_t rest = payload.remaining();
    if (boxEnd > availableEnd_ || rest > kMaxUuidPayload || rest < 16)
        return Step::Done;
    Mp4BoxReader in(&payload);
    uint8_t id[16];
    if (!in.readBytes(id, 16) || std::memcmp(id, kSphericalVideoId, 16) != 0)
        return Step::Done;
    // Asked for after the id has matched, so boxes with other ids are accepted outside a track
    // too.
    Mp4Track* t = track();
    if (!t)
        return invalid();
    if (!charge(rest))
        return Step::Invalid;
    // The text ends at the first zero byte or at the end of the payload, whichever comes first.
    t->sphericalText = in.readString(size_t(rest - 16));
    return Step::Done;
}

}  // namespace tuvo
