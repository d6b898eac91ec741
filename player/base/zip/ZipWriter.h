// Writing ZIP archives: local headers with their data, the central
// directory and the end record, in entry order. The values are those the
// archives of this system always carry: made by version 2.0 on a Unix host,
// version 20 needed (0x0314 for a symbolic link), method 8 or 0, no extra
// fields, no comments, the entry's flags word (a Unix mode above, MS-DOS
// attributes below) as external attributes. A name that is not plain ASCII is marked as UTF-8
// (general purpose bit 11), so other tools read it as the UTF-8 it is.
// More than 65535 entries are written with the ZIP64 end record and its
// locator (the end record then holds 0xFFFF counts) instead of losing the
// entries beyond; sizes and offsets stay 32-bit, and an archive that would
// need more answers ZipError::TooLarge.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "player/base/zip/ZipError.h"

namespace tuvo {

struct ZipWriteEntry {
    std::string name;  // UTF-8
    const uint8_t* data = nullptr;
    size_t length = 0;
    bool compress = true;
    uint32_t flags = 0;  // external attributes: Unix mode and type above, MS-DOS attributes below
    uint16_t dosTime = 0;
    uint16_t dosDate = 0;
};

// Appends the archive to out; answers the number of bytes appended in
// *written.
ZipError writeZipArchive(const std::vector<ZipWriteEntry>& entries, std::vector<uint8_t>& out, uint64_t* written);

// Raw deflate (no zlib wrapper) of length bytes, appended to out; false
// when zlib fails.
bool deflateRaw(const uint8_t* data, size_t length, std::vector<uint8_t>& out);

}  // namespace tuvo
