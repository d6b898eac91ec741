// AssetCache: the device's cache of signed library files (".swz") that
// content loads by digest, shared by all content. Each asset D.swz (D: the
// first 20 bytes of its SHA-256 digest as 40 upper-case hexadecimal
// digits) has a bookkeeping file D.heu beside it: NUL-terminated ASCII
// fields, the shared flag ("1" once two different URLs used the asset),
// the time of the last use (ms since 1970), the use count, the whole
// digest and the SHA-256 of the URL that used it last. "cacheSize.txt"
// holds the size the loader recorded. The directory is kept below a size
// limit by deleting the least recently used entries, down to 60 % of it.
// Every file counts in clusters of 4096 bytes.
//
// All file operations fail quietly: a cache without a directory finds
// nothing, a missing bookkeeping file makes a new record, a failed delete
// frees nothing.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace tuvo {

class CorePlayer;

class AssetCache {
public:
    static constexpr int64_t kClusterBytes = 4096;
    static constexpr int64_t kDefaultLimitBytes = 20971520;

    // The cache below the player's shared data directory and subdirectory:
    // the first directory of 8 characters there, or a new one with a
    // random name.
    AssetCache(CorePlayer* player, const std::string& subdirectory);
    // The same below a base directory of the caller's.
    AssetCache(CorePlayer* player, const std::string& base, const std::string& subdirectory);

    // Empty when the cache could not be set up.
    const std::string& directory() const { return directory_; }
    // The limit in bytes: 0 when the content may not read local files;
    // else AssetCacheSize (MB) when configured, else the stored setting
    // secureCrossDomainCacheSize (KB), else 20 MB. Remembered once known.
    int64_t sizeLimit();
    // The path of the asset with that digest (32 bytes), its use recorded
    // for url; nothing when it is not cached or the limit is 0.
    std::optional<std::string> lookup(const uint8_t* digest, const std::string& url);
    // Brings the directory under the limit; the usage afterwards.
    int64_t enforceLimit();
    // Adds to the recorded size; the new total.
    int64_t addToRecordedSize(int64_t bytes);
    // The cluster-rounded size of the directory's files.
    int64_t directoryDiskUsage() const;

    static int64_t clusterRounded(int64_t bytes) { return kClusterBytes * (bytes / kClusterBytes + 1); }

private:
    void setUp(const std::string& base, const std::string& subdirectory);
    // Which assets a trim may remove, oldest use first: those no other
    // content shares, or (when that was not enough) shared ones as well.
    enum class TrimScope : uint8_t { UnsharedOnly, All };
    int64_t trim(TrimScope scope, int64_t usage, int64_t limit);

    CorePlayer* player_;
    std::string directory_;
    std::string sizeFile_;
    int64_t limit_ = -1;
};

}  // namespace tuvo
