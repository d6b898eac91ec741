// The bytes of an archive read by a ZipArchive and the directory read from
// them: shared (never changed once made) by the archive, the entries read
// from it and the background jobs that decode them on another thread.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "player/base/zip/ZipDirectory.h"

namespace tuvo {

struct ZipArchiveData {
    std::vector<uint8_t> bytes;
    ZipDirectory directory;
};

using SharedZipArchiveData = std::shared_ptr<const ZipArchiveData>;

// The largest entry a ZipEntry's data may hold: what a ByteArray holds.
constexpr uint64_t kZipEntryDataLimit = 0xFFFFE000u;

}  // namespace tuvo
