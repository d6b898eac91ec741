/*
 * Reads ZIP archives held in memory, first the directory and then the data of single entries.
 * readZipDirectory finds the end record, learns from it or from its ZIP64 counterpart where the
 * directory lies, and turns each central record into an entry. locateZipData follows such an entry
 * to its local header and yields a byte span, on which both the overlap check and the decoder
 * build. Decoding compares the declared sizes with its limits before inflating, then passes the
 * output piece by piece to a sink. Nothing is kept between calls, so the caller must pass the same
 * bytes with the entries read from them.
 */
#include "player/base/zip/ZipDirectory.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <utility>

#include "player/base/zip/ZipRecords.h"

namespace tuvo {

namespace {

// Whether [offset, offset + size) lies inside length bytes.
bool inside(uint64_t offset, uint64_t size, size_t length) { return offset <= length && size <= length - offset; }

// The ZIP64 extended information of a record: each value whose 32-bit
// field holds all ones follows in the extra field, in this order.
struct Zip64Fields {
    // Each pointer is input and output: the value is replaced only if it holds 0xFFFFFFFF on
    // entry. A null pointer leaves that value out.
    uint64_t* uncompressed = nullptr;
    uint64_t* compressed = nullptr;
    uint64_t* localOffset = nullptr;
};

// Walks the extra field's blocks (id, size, payload) up to the first ZIP64 one. If the
// uncompressed size and the offset are marked but the compressed size is 500, payload bytes 0-7
// are the uncompressed size and 8-15 the offset.
ZipError applyZip64Extra(const uint8_t* extra, size_t extraLength, const Zip64Fields& fields) {
    size_t at = 0;
    // One to three bytes left over cannot hold a block header and are ignored.
    while (at + 4 <= extraLength) {
        uint16_t id = readLe16(extra + at);
        uint16_t size = readLe16(extra + at + 2);
        if (at + 4 + size > extraLength)
            return ZipError::Malformed;
        if (id == kZip64ExtraId) {
            const uint8_t* p = extra + at + 4;
            size_t left = size;
            for (uint64_t* field : {fields.uncompressed, fields.compressed, fields.localOffset}) {
                // An unmarked value has no slot in the payload, so p must stay where it is.
                if (!field || *field != 0xFFFFFFFFu)
                    continue;
                if (left < 8)
                    return ZipError::Malformed;
                *field = readLe64(p);
                p += 8;
                left -= 8;
            }
            return ZipError::None;
        }
        at += 4 + size;
    }
    // Values marked as being in a ZIP64 field that is missing.
    for (uint64_t* field : {fields.uncompressed, fields.compressed, fields.localOffset})
        if (field && *field == 0xFFFFFFFFu)
            return ZipError::Malformed;
    return ZipError::None;
}

// The end record: searched backwards from length - 22; accepted where its
// comment length is exactly what follows it.
bool findEndRecord(const uint8_t* bytes, size_t length, size_t& position) {
    if (length < kZipEndRecordSize)
        return false;
    size_t last = length - kZipEndRecordSize;
    // The comment length is a 16-bit field, so the record cannot start more than 65535 bytes
    // before last.
    size_t first = last > 0xFFFF ? last - 0xFFFF : 0;
    // Visits last down to first, both included. The comparison comes before the decrement, so the
    // unsigned p works even when first is 0.
    for (size_t p = last + 1; p-- > first;) {
        // The length test rejects a signature that merely occurs in data or in a comment. In a
        // 100-byte input last is 78, so a record at 70 must state a comment of 8 bytes.
        if (readLe32(bytes + p) == kZipEndSignature && readLe16(bytes + p + 20) == last - p) {
            position = p;
            return true;
        }
    }
    return false;
}

// The ZIP64 end record that the locator before the end record names, when
// the end record's values say one is needed.
ZipError readZip64End(const uint8_t* bytes, size_t length, size_t endPosition, uint64_t& cdOffset,
                      uint64_t& cdSize) {
    // The size test must come first, or the subtraction would point before the input.
    if (endPosition < kZip64LocatorSize || readLe32(bytes + endPosition - kZip64LocatorSize) != kZip64LocatorSignature)
        return ZipError::Malformed;
    uint64_t recordOffset = readLe64(bytes + endPosition - kZip64LocatorSize + 8);
    if (!inside(recordOffset, kZip64EndRecordSize, length) || readLe32(bytes + recordOffset) != kZip64EndSignature)
        return ZipError::Malformed;
    // Written only after both checks, so on failure the caller still has its 32-bit values and can
    // go on with them.
    cdSize = readLe64(bytes + recordOffset + 40);
    cdOffset = readLe64(bytes + recordOffset + 48);
    return ZipError::None;
}

}  // namespace

// 258 bytes from two bits make 1032 from a byte, so 10 compressed bytes allow 10 * 1032 + 1024 =
// 11344. Dividing the limit first keeps the product from wrapping; larger inputs saturate.
uint64_t maxInflatedSize(uint64_t compressedSize) {
    // A length of 258 repeated at distance 1 costs at least two bits.
    return compressedSize > (UINT64_MAX - 1024) / 1032 ? UINT64_MAX : compressedSize * 1032 + 1024;
}

ZipError readZipDirectory(const uint8_t* bytes, size_t length, ZipDirectory& out) {
    out.entries.clear();
    size_t end = 0;
    if (!findEndRecord(bytes, length, end))
        return ZipError::NoEndRecord;
    uint64_t cdSize = readLe32(bytes + end + 12);
    uint64_t cdOffset = readLe32(bytes + end + 16);
    // Used only to detect ZIP64: the loop below ends by cdSize, not by this count.
    uint16_t entryCount = readLe16(bytes + end + 10);
    if (cdSize == 0xFFFFFFFFu || cdOffset == 0xFFFFFFFFu || entryCount == 0xFFFF) {
        if (ZipError e = readZip64End(bytes, length, end, cdOffset, cdSize); e != ZipError::None) {
            // An end record of all ones with no ZIP64 record is an archive
            // of exactly 65535 entries.
            if (cdSize == 0xFFFFFFFFu || cdOffset == 0xFFFFFFFFu)
                return e;
        }
    }
    if (!inside(cdOffset, cdSize, length))
        return ZipError::Malformed;
    out.centralDirectoryOffset = cdOffset;
    out.centralDirectorySize = cdSize;
    const uint8_t* cd = bytes + cdOffset;
    uint64_t at = 0;
    while (at < cdSize) {
        if (!inside(at, kZipCentralHeaderSize, cdSize) || readLe32(cd + at) != kZipCentralSignature)
            return ZipError::Malformed;
        const uint8_t* r = cd + at;
        uint16_t nameLength = readLe16(r + 28);
        uint16_t extraLength = readLe16(r + 30);
        uint16_t commentLength = readLe16(r + 32);
        // Never less than the fixed header, so at advances with each record and the loop ends.
        uint64_t recordSize = uint64_t(kZipCentralHeaderSize) + nameLength + extraLength + commentLength;
        if (!inside(at, recordSize, cdSize))
            return ZipError::Malformed;
        ZipDirectoryEntry e;
        e.versionMadeBy = readLe16(r + 4);
        e.flags = readLe16(r + 8);
        e.method = readLe16(r + 10);
        e.dosTime = readLe16(r + 12);
        e.dosDate = readLe16(r + 14);
        e.crc32 = readLe32(r + 16);
        e.compressedSize = readLe32(r + 20);
        e.uncompressedSize = readLe32(r + 24);
        e.externalAttributes = readLe32(r + 38);
        e.localHeaderOffset = readLe32(r + 42);
        e.centralRecordOffset = at;
        e.name.assign(reinterpret_cast<const char*>(r + kZipCentralHeaderSize), nameLength);
        // The sizes and offset still hold their 32-bit values here, and marked ones are replaced
        // in place before the entry is stored.
        if (ZipError z = applyZip64Extra(r + kZipCentralHeaderSize + nameLength, extraLength,
                                         {&e.uncompressedSize, &e.compressedSize, &e.localHeaderOffset});
            z != ZipError::None)
            return z;
        out.entries.push_back(std::move(e));
        at += recordSize;
    }
    return ZipError::None;
}

ZipError locateZipData(const uint8_t* bytes, size_t length, const ZipDirectoryEntry& entry, ZipDataSpan& span) {
    uint64_t local = entry.localHeaderOffset;
    if (!inside(local, kZipLocalHeaderSize, length) || readLe32(bytes + local) != kZipLocalSignature)
        return ZipError::Malformed;
    const uint8_t* h = bytes + local;
    // The name and extra lengths are read again because the local header may carry a different
    // extra field from the central record. With a 30-byte header at 100, a 5-byte name and no
    // extra field, the data starts at 135.
    uint16_t nameLength = readLe16(h + 26);
    uint16_t extraLength = readLe16(h + 28);
    uint64_t compressed = readLe32(h + 18);
    uint64_t uncompressed = readLe32(h + 22);
    uint64_t dataOffset = local + kZipLocalHeaderSize + nameLength + extraLength;
    if (!inside(local + kZipLocalHeaderSize, uint64_t(nameLength) + extraLength, length))
        return ZipError::Malformed;
    if (compressed == 0xFFFFFFFFu || uncompressed == 0xFFFFFFFFu) {
        // The order is uncompressed, then compressed, as the payload has them, though the header
        // stores them the other way round. Both land in locals that serve only the comparison
        // below.
        if (applyZip64Extra(h + kZipLocalHeaderSize + nameLength, extraLength, {&uncompressed, &compressed, nullptr}) !=
            ZipError::None)
            return ZipError::ImpossibleSize;
    }
    // A data descriptor leaves the local sizes 0 (the central record has
    // them); any size the local header does give must be the central
    // record's: two records that disagree cannot both describe the data.
    if (!(entry.flags & kZipFlagDataDescriptor) &&
        ((compressed != 0 && compressed != entry.compressedSize) ||
         (uncompressed != 0 && uncompressed != entry.uncompressedSize)))
        return ZipError::ImpossibleSize;
    // Filled before the last bounds check, so span means something only when the result is None.
    span.headerOffset = local;
    span.compressedSize = entry.compressedSize;
    span.uncompressedSize = entry.uncompressedSize;
    span.offset = dataOffset;
    if (!inside(dataOffset, span.compressedSize, length))
        return ZipError::Malformed;
    return ZipError::None;
}

ZipError checkZipDataSpans(const uint8_t* bytes, size_t length, const ZipDirectory& directory) {
    std::vector<std::pair<uint64_t, uint64_t>> spans;  // [start, end) of header and data
    spans.reserve(directory.entries.size());
    for (const ZipDirectoryEntry& entry : directory.entries) {
        ZipDataSpan span;
        if (locateZipData(bytes, length, entry, span) == ZipError::None)
            spans.emplace_back(span.headerOffset, span.offset + span.compressedSize);
    }
    // Once sorted by start, comparing neighbours is enough: if a span reaches into any later one,
    // it also reaches into the next. [0, 50) and [40, 90) fail because 40 < 50, while [0, 50) and
    // [50, 90) only touch and pass.
    std::sort(spans.begin(), spans.end());
    for (size_t i = 1; i < spans.size(); ++i)
        if (spans[i].first < spans[i - 1].second)
            return ZipError::CompressionBomb;
    return ZipError::None;
}

ZipError decodeZipEntry(const uint8_t* bytes, size_t length, const ZipDirectoryEntry& entry, uint64_t maxBytes,
                        const ZipDataSink& sink) {
    if (entry.flags & kZipFlagEncrypted)
        return ZipError::Encrypted;
    if (entry.method != kZipStored && entry.method != kZipDeflated)
        return ZipError::UnsupportedMethod;
    ZipDataSpan span;
    if (ZipError e = locateZipData(bytes, length, entry, span); e != ZipError::None)
        return e;
    if (span.uncompressedSize > maxBytes)
        return ZipError::ImpossibleSize;
    // Nothing cannot inflate to something.
    if (span.compressedSize == 0 && span.uncompressedSize > 0)
        return ZipError::ImpossibleSize;
    const uint8_t* data = bytes + span.offset;
    if (entry.method == kZipStored) {
        if (span.compressedSize != span.uncompressedSize)
            return ZipError::ImpossibleSize;
        // Stored data is checked whole before the sink sees it, so a mismatch delivers nothing.
        // Deflated data reaches the sink before its CRC-32 is known.
        if (uint32_t(crc32_z(0, data, size_t(span.compressedSize))) != entry.crc32)
            return ZipError::CrcMismatch;
        if (span.compressedSize > 0 && !sink(data, size_t(span.compressedSize)))
            return ZipError::FileSystem;
        return ZipError::None;
    }
    // The format's limit is tested before the policy's, which decides the error. For 1 MiB of
    // input, a declared 2 GiB is beyond deflate's reach and gives ImpossibleSize; 1 GiB is
    // reachable but over the 256 MiB bound and gives CompressionBomb.
    if (span.uncompressedSize > maxInflatedSize(span.compressedSize))
        return ZipError::ImpossibleSize;
    if (span.uncompressedSize > zipExpansionBound(span.compressedSize))
        return ZipError::CompressionBomb;
    // No bytes declared and none to inflate: an empty entry (its CRC-32
    // must be that of nothing).
    if (span.compressedSize == 0)
        return entry.crc32 == 0 ? ZipError::None : ZipError::CrcMismatch;
    z_stream z;
    // Null allocator fields make zlib use its own, and avail_in of 0 makes the first round of the
    // loop load input.
    std::memset(&z, 0, sizeof z);
    // Negative window bits select raw deflate, which is what ZIP holds: no zlib header or trailer.
    if (inflateInit2(&z, -MAX_WBITS) != Z_OK)
        return ZipError::OutOfMemory;
    constexpr size_t kChunk = 65536;
    uint8_t chunk[kChunk];
    uint64_t produced = 0;
    uLong crc = crc32_z(0, nullptr, 0);
    uint64_t inputLeft = span.compressedSize;
    const uint8_t* input = data;
    ZipError result = ZipError::None;
    int status = Z_OK;
    while (status != Z_STREAM_END) {
        if (z.avail_in == 0 && inputLeft > 0) {
            // avail_in is narrower than the 64-bit size, so input goes in by pieces of at most 1
            // GiB.
            uInt n = uInt(std::min<uint64_t>(inputLeft, 1u << 30));
            z.next_in = const_cast<Bytef*>(input);
            z.avail_in = n;
            input += n;
            inputLeft -= n;
        }
        // Never more than the declared size: one byte beyond it shows a
        // stream that lies.
        uint64_t room = span.uncompressedSize - produced + 1;
        z.next_out = chunk;
        // The spare byte also keeps avail_out above 0 once all the output is there, so inflate can
        // still read the end marker. With 100 declared and 100 produced, room is 1; if that byte
        // is filled, 101 > 100 gives BadData.
        z.avail_out = uInt(std::min<uint64_t>(room, kChunk));
        status = inflate(&z, Z_NO_FLUSH);
        // Z_BUF_ERROR only means that this call made no progress; the input test further down
        // decides whether the stream is cut short.
        if (status != Z_OK && status != Z_STREAM_END && status != Z_BUF_ERROR) {
            result = ZipError::BadData;
            break;
        }
        size_t got = size_t(z.next_out - chunk);
        produced += got;
        if (produced > span.uncompressedSize) {
            result = ZipError::BadData;
            break;
        }
        if (got > 0) {
            crc = crc32_z(crc, chunk, got);
            if (!sink(chunk, got)) {
                result = ZipError::FileSystem;
                break;
            }
        }
        // The input ran out before the stream's end.
        if (status != Z_STREAM_END && got == 0 && z.avail_in == 0 && inputLeft == 0) {
            // Without this exit a truncated stream would loop forever on Z_BUF_ERROR. got must be
            // 0 because inflate can still hold output after taking the last input.
            result = ZipError::BadData;
            break;
        }
    }
    // Failures in the loop break instead of returning so that zlib's state is released here.
    inflateEnd(&z);
    if (result != ZipError::None)
        return result;
    // Too much output was caught in the loop, so this finds a stream that ended properly but
    // short.
    if (produced != span.uncompressedSize)
        return ZipError::BadData;
    if (uint32_t(crc) != entry.crc32)
        return ZipError::CrcMismatch;
    return ZipError::None;
}

ZipError decodeZipEntry(const uint8_t* bytes, size_t length, const ZipDirectoryEntry& entry, uint64_t maxBytes,
                        std::vector<uint8_t>& out) {
    // Earlier contents go even if decoding then fails, and a failure can leave the pieces already
    // delivered in out, so out counts only when the result is None.
    out.clear();
    return decodeZipEntry(bytes, length, entry, maxBytes, [&](const uint8_t* data, size_t n) {
        out.insert(out.end(), data, data + n);
        return true;
    });
}

}  // namespace tuvo
