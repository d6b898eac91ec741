// Reading ZIP archives: the central directory of an archive held in memory,
// and each entry's data, decoded and checked. The records are those of the
// published PKWARE application note: local file headers, central directory
// headers, the end record, and the ZIP64 end record with its locator and
// the ZIP64 extra field, so that archives of more than 65535 entries (or
// with ZIP64 sizes) read too. Data descriptors need nothing: sizes and
// CRC-32 come from the central record when a local header leaves them 0.
//
// Decoding trusts no size: an entry's data must lie inside the input, the
// local header's sizes must agree with the central record's (unless it
// leaves them 0 or has a data descriptor), its declared size must be one a
// deflate stream of its compressed size can reach (about 1032 bytes out per
// byte in), stay within the expansion bound and fit the caller's budget,
// and the output grows with what the stream really yields, stopping at the
// declared size. The result must have exactly the declared size and CRC-32.
// A small archive that claims gigabytes therefore costs no more memory than
// its data really inflates to, and never more than the budget; data that
// several entries share (one stream extracted a hundred times) is found by
// checkZipDataSpans.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "player/base/zip/ZipError.h"

namespace tuvo {

// Compression methods the archives here use.
enum ZipMethod : uint16_t {
    kZipStored = 0,
    kZipDeflated = 8,
};

// General purpose flag bits read or written.
enum ZipFlagBits : uint16_t {
    kZipFlagEncrypted = 0x0001,
    kZipFlagDataDescriptor = 0x0008,
    kZipFlagUtf8Name = 0x0800,
};

// One entry as its central directory record describes it (ZIP64 values
// already applied).
struct ZipDirectoryEntry {
    std::string name;  // the name's bytes (UTF-8 by this system's rule)
    uint16_t versionMadeBy = 0;
    uint16_t flags = 0;
    uint16_t method = 0;
    uint16_t dosTime = 0;
    uint16_t dosDate = 0;
    uint32_t crc32 = 0;
    uint64_t compressedSize = 0;
    uint64_t uncompressedSize = 0;
    uint32_t externalAttributes = 0;
    uint64_t localHeaderOffset = 0;
    // Where the record starts inside the central directory.
    uint64_t centralRecordOffset = 0;
};

struct ZipDirectory {
    uint64_t centralDirectoryOffset = 0;
    uint64_t centralDirectorySize = 0;
    std::vector<ZipDirectoryEntry> entries;
};

// Reads the directory of the archive bytes. The end record is the one
// nearest the end whose comment reaches exactly to the end of the input (a
// comment of at most 65535 bytes); the directory and every record must lie
// inside the input. On failure the entries read so far stay in out.
ZipError readZipDirectory(const uint8_t* bytes, size_t length, ZipDirectory& out);

// Where an entry's data lies: the offset of its first byte in the archive
// and its compressed and uncompressed sizes (the central record's; a local
// header that says otherwise, or marks a ZIP64 value it does not hold, is
// ImpossibleSize; data that runs past the input is Malformed), and where
// its local header starts.
struct ZipDataSpan {
    uint64_t headerOffset = 0;
    uint64_t offset = 0;
    uint64_t compressedSize = 0;
    uint64_t uncompressedSize = 0;
};
ZipError locateZipData(const uint8_t* bytes, size_t length, const ZipDirectoryEntry& entry, ZipDataSpan& span);

// Every entry's data must lie apart from every other's (local header and
// data): archives that point several entries at one stream are the
// non-recursive compression bomb (CompressionBomb). Entries whose data
// cannot be located are left to decoding, which refuses them.
ZipError checkZipDataSpans(const uint8_t* bytes, size_t length, const ZipDirectory& directory);

// Receives decoded data in order; false stops the decoding (a write that
// failed), which then answers ZipError::FileSystem.
using ZipDataSink = std::function<bool(const uint8_t* data, size_t length)>;

// Decodes an entry's data into the sink, checking method, flags, sizes and
// CRC-32. maxBytes bounds the declared uncompressed size. The sink may
// have received bytes before a failure is found (a bad CRC-32 is known
// only at the end).
ZipError decodeZipEntry(const uint8_t* bytes, size_t length, const ZipDirectoryEntry& entry, uint64_t maxBytes,
                        const ZipDataSink& sink);

// The same into a vector (which grows with the decoded bytes).
ZipError decodeZipEntry(const uint8_t* bytes, size_t length, const ZipDirectoryEntry& entry, uint64_t maxBytes,
                        std::vector<uint8_t>& out);

// The largest output a raw deflate stream of compressedSize bytes can give.
uint64_t maxInflatedSize(uint64_t compressedSize);

// The most an entry of compressedSize bytes may inflate to: 256 times its
// size, and never less than 16 MiB (small entries are never refused).
// Text and data compress by a few times and seldom past a hundred; a
// gigabyte of zeros in a megabyte is a bomb.
constexpr uint64_t kZipExpansionRatio = 256;
constexpr uint64_t kZipExpansionFloor = uint64_t(16) << 20;
inline uint64_t zipExpansionBound(uint64_t compressedSize) {
    if (compressedSize <= kZipExpansionFloor / kZipExpansionRatio)
        return kZipExpansionFloor;
    return compressedSize > UINT64_MAX / kZipExpansionRatio ? UINT64_MAX : compressedSize * kZipExpansionRatio;
}

}  // namespace tuvo
