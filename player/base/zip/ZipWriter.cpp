/*
 * Builds a ZIP archive in memory in one pass over the entries. Each local header and its data go
 * straight to out, while the matching central record collects in a second buffer that is appended
 * after the last entry, followed by the end records. Checksum and compressed size are known before
 * a header is written, so nothing is patched afterwards. Offsets count from the size out had at
 * the call, because the archive may follow other bytes there.
 */
#include "player/base/zip/ZipWriter.h"

#include <zlib.h>

#include <cstring>

#include "player/base/zip/ZipDirectory.h"
#include "player/base/zip/ZipRecords.h"

namespace tuvo {

namespace {

constexpr uint16_t kVersionDefault = 20;
constexpr uint16_t kVersionLink = 0x0314;
// Made by version 2.0 on a Unix host: the upper half of the external
// attributes is a Unix mode, which other tools read only from a Unix host
// (and Info-ZIP reads an MS-DOS host's names as an OEM code page even when
// they are marked as UTF-8).
constexpr uint16_t kVersionMadeBy = 0x0314;
constexpr uint64_t kMax32 = 0xFFFFFFFFu;

// Low byte first: 0x0314 becomes 14 03. Bits above the sixteenth are dropped, so callers check
// their ranges beforehand. put32 and put64 build on this and keep the same order.
void put16(std::vector<uint8_t>& out, uint32_t v) {
    out.push_back(uint8_t(v));
    out.push_back(uint8_t(v >> 8));
}
void put32(std::vector<uint8_t>& out, uint32_t v) {
    put16(out, v & 0xFFFF);
    put16(out, v >> 16);
}
void put64(std::vector<uint8_t>& out, uint64_t v) {
    put32(out, uint32_t(v));
    put32(out, uint32_t(v >> 32));
}

bool isAscii(const std::string& s) {
    // The unsigned type matters: as a signed char the byte 0xC3 would be negative and pass for
    // ASCII.
    for (unsigned char c : s)
        if (c >= 0x80)
            return false;
    return true;
}

}  // namespace

bool deflateRaw(const uint8_t* data, size_t length, std::vector<uint8_t>& out) {
    z_stream z;
    std::memset(&z, 0, sizeof z);
    // Negative window bits make zlib leave out its header and trailer, as ZIP's method 8 expects.
    if (deflateInit2(&z, Z_DEFAULT_COMPRESSION, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        return false;
    size_t start = out.size();
    // deflateBound gives the worst case for these settings, so the single Z_FINISH call has room
    // to end the stream. The output pointer is taken after the resize, which may move the buffer.
    out.resize(start + deflateBound(&z, uLong(length)));
    z.next_in = const_cast<Bytef*>(data);
    z.avail_in = uInt(length);
    z.next_out = out.data() + start;
    z.avail_out = uInt(out.size() - start);
    int status = deflate(&z, Z_FINISH);
    size_t produced = z.total_out;
    deflateEnd(&z);
    if (status != Z_STREAM_END) {
        // Bytes that were in out before the call stay; just the room added here goes.
        out.resize(start);
        return false;
    }
    out.resize(start + produced);
    return true;
}

ZipError writeZipArchive(const std::vector<ZipWriteEntry>& entries, std::vector<uint8_t>& out, uint64_t* written) {
    size_t base = out.size();
    std::vector<uint8_t> central;
    std::vector<uint8_t> packed;
    for (const ZipWriteEntry& e : entries) {
        if (e.name.size() > 0xFFFF)
            return ZipError::BadName;
        if (e.length > kMax32)
            return ZipError::TooLarge;
        uint64_t offset = out.size() - base;
        // 0xFFFFFFFF in a 32-bit field marks a value kept in a ZIP64 extra field. No such field is
        // written, so 0xFFFFFFFE is the largest offset; the directory's offset and size are held
        // to the same limit below.
        if (offset > kMax32 - 1)
            return ZipError::TooLarge;
        uint32_t crc = uint32_t(crc32_z(0, e.data, e.length));
        const uint8_t* stored = e.data;
        size_t storedLength = e.length;
        if (e.compress) {
            // deflateRaw appends, so the previous entry's bytes must go first. The buffer serves
            // all entries, and stored points into it until the next round.
            packed.clear();
            if (!deflateRaw(e.data, e.length, packed))
                return ZipError::OutOfMemory;
            stored = packed.data();
            storedLength = packed.size();
            if (storedLength > kMax32)
                return ZipError::TooLarge;
        }
        uint16_t version = (e.flags & kZipTypeMask) == kZipTypeLink ? kVersionLink : kVersionDefault;
        uint16_t method = e.compress ? kZipDeflated : kZipStored;
        uint16_t gpFlags = isAscii(e.name) ? 0 : kZipFlagUtf8Name;
        put32(out, kZipLocalSignature);
        put16(out, version);
        put16(out, gpFlags);
        put16(out, method);
        put16(out, e.dosTime);
        put16(out, e.dosDate);
        put32(out, crc);
        put32(out, uint32_t(storedLength));
        put32(out, uint32_t(e.length));
        put16(out, uint32_t(e.name.size()));
        put16(out, 0);
        out.insert(out.end(), e.name.begin(), e.name.end());
        if (storedLength > 0)
            out.insert(out.end(), stored, stored + storedLength);

        // Takes the same variables as the local header, so the two records agree, as readers may
        // demand. Its fixed part comes to 46 bytes, the local one to 30.
        put32(central, kZipCentralSignature);
        put16(central, kVersionMadeBy);
        put16(central, version);
        put16(central, gpFlags);
        put16(central, method);
        put16(central, e.dosTime);
        put16(central, e.dosDate);
        put32(central, crc);
        put32(central, uint32_t(storedLength));
        put32(central, uint32_t(e.length));
        put16(central, uint32_t(e.name.size()));
        put16(central, 0);  // extra field
        put16(central, 0);  // comment
        put16(central, 0);  // disk number
        put16(central, 0);  // internal attributes
        put32(central, e.flags);
        put32(central, uint32_t(offset));
        central.insert(central.end(), e.name.begin(), e.name.end());
    }
    uint64_t cdOffset = out.size() - base;
    uint64_t cdSize = central.size();
    if (cdOffset > kMax32 - 1 || cdSize > kMax32 - 1)
        return ZipError::TooLarge;
    out.insert(out.end(), central.begin(), central.end());
    uint64_t count = entries.size();
    // A count of 0xFFFF is itself the ZIP64 marker, so 65534 entries are the most that the plain
    // end record states, and 65535 already take this branch.
    if (count > 0xFFFE) {
        // The ZIP64 end record and its locator carry the real count.
        uint64_t zip64Offset = out.size() - base;
        put32(out, kZip64EndSignature);
        // The size field leaves out the signature and itself: 56 - 4 - 8 = 44.
        put64(out, kZip64EndRecordSize - 12);
        put16(out, 45);  // version made by
        put16(out, 45);  // version needed
        put32(out, 0);   // this disk
        put32(out, 0);   // disk of the directory
        put64(out, count);
        put64(out, count);
        put64(out, cdSize);
        put64(out, cdOffset);
        put32(out, kZip64LocatorSignature);
        put32(out, 0);
        // The locator tells a reader where the ZIP64 end record begins, counted from the start of
        // the archive like the other offsets; the 1 after it is the number of disks.
        put64(out, zip64Offset);
        put32(out, 1);
    }
    uint16_t shortCount = count > 0xFFFE ? 0xFFFF : uint16_t(count);
    put32(out, kZipEndSignature);
    put16(out, 0);
    put16(out, 0);
    put16(out, shortCount);
    put16(out, shortCount);
    put32(out, uint32_t(cdSize));
    put32(out, uint32_t(cdOffset));
    put16(out, 0);
    if (written)
        *written = out.size() - base;
    return ZipError::None;
}

}  // namespace tuvo
