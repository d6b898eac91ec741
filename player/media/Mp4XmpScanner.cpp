/*
 * Walks the top-level MP4 boxes from the start of the source, hopping from header to header, until
 * a uuid box with the XMP identifier turns up. A false result with finished_ unset means the
 * caller may scan again once more bytes are there. finish() makes the outcome final, after which
 * scan no longer touches the source.
 */
#include "player/media/Mp4XmpScanner.h"

#include <cstring>

#include "player/media/MediaDataSource.h"
#include "player/media/Mp4BoxReader.h"
#include "player/media/Mp4Track.h"

namespace tuvo {

namespace {

constexpr uint8_t kXmpId[16] = {0xbe, 0x7a, 0xcf, 0xcb, 0x97, 0xa9, 0x42, 0xe8,
                                0x9c, 0x71, 0x99, 0x94, 0x91, 0xe3, 0xaf, 0xac};
// Counts the 16 identifier bytes too, so the packet itself can have at most 0x3ffffff bytes.
constexpr int64_t kMaxXmpPayload = 0x400000f;

}  // namespace

bool Mp4XmpScanner::finish() {
    finished_ = true;
    return found_;
}

bool Mp4XmpScanner::scan(MediaDataSource* source, const std::atomic<bool>* stop, int64_t totalLength, int64_t start) {
    if (finished_)
        return false;
    if (start == -1) {
        found_ = false;
        packet_.clear();
        if (!source->seekTo(0))
            return false;
    }
    int64_t end = source->currentSize();
    Mp4BoxReader in(source);
    bool afterMoov = false;
    for (;;) {
        if (stop && stop->load(std::memory_order_relaxed))
            return false;
        if (found_)
            return true;
        int64_t at = in.position();
        if (at < 0)
            return false;
        // Running out of data is final only at the file's known end: with totalLength 1000, a box
        // position of 999 finishes, while 600 with 600 bytes present waits for more.
        if (at >= end || (totalLength > 0 && at >= totalLength - 1))
            return totalLength > 0 && at >= totalLength - 1 ? finish() : false;
        int64_t size = in.u32();
        uint32_t type = in.u32();
        int64_t header = 8;
        // Size 1 means that a 64-bit size follows the type, making the header 16 bytes long.
        if (size == 1) {
            uint64_t large = in.u64();
            if (large > uint64_t(INT64_MAX)) {
                finished_ = true;
                return false;
            }
            size = int64_t(large);
            header = 16;
        }
        if (in.failed())
            return false;
        // A box of size 0 reaches to the end of the data, so the next pass takes the end-of-data
        // branch.
        if (size < 1) {
            in.seekTo(end);
            continue;
        }
        // A box smaller than its own header would stall or reverse the walk, and the second test
        // keeps at + size from overflowing.
        if (size < header || size > INT64_MAX - at) {
            finished_ = true;
            return false;
        }
        int64_t boxEnd = at + size;
        if (type == fourCc("moov")) {
            afterMoov = true;
        } else if (type == fourCc("uuid")) {
            // An incomplete uuid box is awaited before its identifier is looked at, unless it
            // claims to pass the file's known end.
            if (boxEnd > end)
                return totalLength > 0 && boxEnd > totalLength ? finish() : false;
            int64_t payload = size - header;
            uint8_t id[16];
            if (payload >= 16 && payload <= kMaxXmpPayload && in.readBytes(id, 16) &&
                std::memcmp(id, kXmpId, 16) == 0) {
                std::vector<uint8_t> bytes;
                if (!in.readBytes(bytes, size_t(payload - 16)))
                    return false;
                bytes.insert(bytes.end(), 4, 0);
                packet_ = std::move(bytes);
                found_ = true;
                return true;
            }
        } else if (afterMoov && type != fourCc("free") && type != fourCc("skip") && type != fourCc("wide")) {
            // Padding between "moov" and the packet (exiftool leaves a
            // "free" box there) does not end the scan.
            return finish();
        }
        in.seekTo(boxEnd);
    }
}

}  // namespace tuvo
