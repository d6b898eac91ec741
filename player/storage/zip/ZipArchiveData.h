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

// Whether an extraction that failed so is refused with IOError 2058: the
// archive's records lie about the entry's data (sizes that contradict each
// other or cannot be, data that is not where they say) or it has the shape
// of a compression bomb. Damaged data, names that would leave the folder,
// links and refusals of the file system only make nothing.
inline bool zipExtractionRaises(ZipError e) {
    return e == ZipError::ImpossibleSize || e == ZipError::Malformed || e == ZipError::CompressionBomb;
}

}  // namespace tuvo
