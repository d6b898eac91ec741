/*
 * Finds assets stored on disk by their digest, notes each hit in a small record beside the asset,
 * and deletes the least recently used ones when the directory outgrows its limit. setUp picks the
 * one directory the rest works in; if it fails, directory_ stays empty, lookups find nothing and
 * the size methods give 0. The records lookup writes are what trim reads: the last use sets the
 * order of deletion, and the shared mark spares an asset until the final pass of enforceLimit. The
 * running total in cacheSize.txt is separate from the measured disk usage, and trimming deletes
 * it.
 */
#include "player/net/AssetCache.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <system_error>
#include <vector>

#include "platform/linux/port/PlatformClock.h"
#include "platform/linux/port/Sha256.h"
#include "player/base/PlatformFileSystem.h"
#include "player/core/CoreGlobals.h"
#include "player/core/CorePlayer.h"
#include "player/legacy/Raz1PlayerState.h"
#include "player/legacy/SettingsStore.h"
#include "player/security/SecurityContext.h"

namespace fs = std::filesystem;

namespace tuvo {

namespace {

// Names of generated cache directories: no I, O, 0 or 1.
constexpr char kNameAlphabet[] = "ABCDEFGHJKLMNPQRSTUVWXYZ23456789";
constexpr size_t kDirectoryNameLength = 8;
// An asset's or a bookkeeping file's name: 40 digits and ".swz" or ".heu".
constexpr size_t kEntryNameLength = 44;
// A bookkeeping file is read back up to this much: its five fields take
// 147 bytes with a 13-digit time, so a shorter read would cut the URL hash
// and no asset could ever become shared.
constexpr size_t kRecordReadBytes = 256;

std::string upperHex(const uint8_t* bytes, size_t n) {
    static const char kDigits[] = "0123456789ABCDEF";
    std::string out;
    for (size_t i = 0; i < n; ++i) {
        out += kDigits[bytes[i] >> 4];
        out += kDigits[bytes[i] & 15];
    }
    return out;
}

std::string sha256Hex(const std::string& text) {
    Sha256 digest = sha256Digest(text.data(), text.size());
    return upperHex(digest.data(), digest.size());
}

// Once shared is true, later lookups carry it over. The time and count stay decimal text until
// they are compared or raised.
struct Record {
    bool shared = false;
    std::string lastUse;
    std::string count;
    std::string digest;
    std::string urlHash;
};

// The NUL-terminated fields of a bookkeeping file (nothing when missing).
std::optional<Record> readRecord(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return std::nullopt;
    std::string bytes(kRecordReadBytes, '\0');
    in.read(bytes.data(), std::streamsize(bytes.size()));
    bytes.resize(size_t(in.gcount()));
    std::vector<std::string> fields;
    size_t at = 0;
    // Empty fields keep their place, and text that stops without a NUL still becomes a field.
    // Missing ones are padded with empty strings below, so a short file reads as unshared, count 0
    // and no URL hash.
    while (at < bytes.size() && fields.size() < 5) {
        size_t end = bytes.find('\0', at);
        if (end == std::string::npos)
            end = bytes.size();
        fields.push_back(bytes.substr(at, end - at));
        at = end + 1;
    }
    fields.resize(5);
    return Record{fields[0] == "1", fields[1], fields[2], fields[3], fields[4]};
}

void writeRecord(const std::string& path, const Record& r) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << (r.shared ? "1" : "0") << '\0' << r.lastUse << '\0' << r.count << '\0' << r.digest << '\0' << r.urlHash
        << '\0';
}

// The leading digits of a text as a number (0 without any).
double digitsValue(const std::string& text) {
    double v = 0;
    for (char c : text) {
        if (c < '0' || c > '9')
            break;
        v = v * 10 + (c - '0');
    }
    return v;
}

// The error_code form gives false instead of throwing, both on failure and when nothing was there,
// so callers count freed bytes only for a real removal.
bool removeFile(const fs::path& path) {
    std::error_code error;
    return fs::remove(path, error);
}

}  // namespace

AssetCache::AssetCache(CorePlayer* player, const std::string& subdirectory) : player_(player) {
    ZarvelString base;
    PlatformFileSystem* files = player ? player->fileSystem() : nullptr;
    if (files && files->sharedDataDirectory(base))
        setUp(base.c_str(), subdirectory);
}

AssetCache::AssetCache(CorePlayer* player, const std::string& base, const std::string& subdirectory)
    : player_(player) {
    setUp(base, subdirectory);
}

void AssetCache::setUp(const std::string& base, const std::string& subdirectory) {
    std::error_code error;
    fs::path parent = fs::path(base) / subdirectory;
    fs::create_directories(parent, error);
    if (!fs::is_directory(parent, error))
        return;
    // The first subdirectory with an eight-character name is reused, so a generated name outlives
    // this object; a new one is made only when none is found.
    for (const fs::directory_entry& entry : fs::directory_iterator(parent, error)) {
        if (entry.is_directory(error) && entry.path().filename().string().size() == kDirectoryNameLength) {
            directory_ = entry.path().string();
            break;
        }
    }
    if (directory_.empty()) {
        std::random_device source;
        std::string name;
        // The alphabet has 32 characters, so the low five bits of a random value stay inside it.
        for (size_t i = 0; i < kDirectoryNameLength; ++i)
            name += kNameAlphabet[source() & 31];
        fs::path made = parent / name;
        if (!fs::create_directory(made, error) && !fs::is_directory(made, error))
            return;
        directory_ = made.string();
    }
    sizeFile_ = directory_ + "/cacheSize.txt";
    limit_ = -1;
}

// The limit in bytes, from the first source that answers: a configuration refusal (0), the cached
// limit, the configured size in megabytes, the stored setting in kilobytes, then the default. A
// configured 20 gives 20971520 and a stored 100 gives 102400; a negative stored value falls
// through to the default.
int64_t AssetCache::sizeLimit() {
    CoreGlobals* globals = player_ ? player_->globals() : nullptr;
    if (globals &&
        configurationRefuses(*globals, &CoreSettings::localFileReadDisable, player_->contentContexts().rootContext()))
        return 0;
    // Filled by lookup and enforceLimit; from then on a change to the sizes read below does not
    // reach this object.
    if (limit_ >= 0)
        return limit_;
    if (globals && globals->settings().assetCacheSizeSet)
        return int64_t(globals->settings().assetCacheSize) * 1048576;
    SettingsStore* store = player_ ? player_->raz1()->settingsStore() : nullptr;
    int32_t kilobytes = store ? store->getInt("secureCrossDomainCacheSize") : -1;
    return kilobytes >= 0 ? int64_t(kilobytes) * 1024 : kDefaultLimitBytes;
}

// The digest must hold 32 bytes: the first 20 name the files as 40 digits, and all 32 go into the
// record. A missing asset returns before the record is touched, so only hits are counted.
std::optional<std::string> AssetCache::lookup(const uint8_t* digest, const std::string& url) {
    limit_ = sizeLimit();
    if (limit_ == 0 || directory_.empty() || !digest)
        return std::nullopt;
    std::string name = upperHex(digest, 20);
    std::string asset = directory_ + "/" + name + ".swz";
    std::error_code error;
    if (!fs::is_regular_file(asset, error))
        return std::nullopt;
    // Compared below with the hash the previous hit left. A stored hash that is not 64 digits long
    // is ignored, so a cut record does not by itself mark the asset shared.
    std::string urlHash = sha256Hex(url);
    std::string bookkeeping = directory_ + "/" + name + ".heu";
    std::optional<Record> old = readRecord(bookkeeping);
    Record r;
    // Two different URLs share the asset: it is no longer one site's.
    r.shared = old && (old->shared || (old->urlHash.size() == 64 && old->urlHash != urlHash));
    double now = platformClock()->wallClockMillis();
    r.lastUse = std::to_string(int64_t(std::floor(now)));
    r.count = std::to_string(old ? int64_t(digitsValue(old->count)) + 1 : 1);
    r.digest = upperHex(digest, 32);
    r.urlHash = urlHash;
    writeRecord(bookkeeping, r);
    return asset;
}

int64_t AssetCache::directoryDiskUsage() const {
    int64_t total = 0;
    std::error_code error;
    if (directory_.empty())
        return 0;
    for (const fs::directory_entry& entry : fs::directory_iterator(directory_, error)) {
        std::error_code sizeError;
        if (entry.is_regular_file(sizeError)) {
            uintmax_t size = entry.file_size(sizeError);
            if (!sizeError)
                total += clusterRounded(int64_t(size));
        }
    }
    return total;
}

// Deletes by last use until the estimated usage is about 60% of the limit, which leaves room
// before the next trim. With a usage of 120 and a limit of 100, about 60 must go. The result is
// the usage measured afterwards, not the estimate.
int64_t AssetCache::trim(TrimScope scope, int64_t usage, int64_t limit) {
    struct Listed {
        double lastUse;
        std::string name;
    };
    std::vector<Listed> records;
    std::error_code error;
    for (const fs::directory_entry& entry : fs::directory_iterator(directory_, error)) {
        std::string file = entry.path().filename().string();
        if (file.size() < 4 || file.compare(file.size() - 4, 4, ".heu") != 0)
            continue;
        std::optional<Record> r = readRecord(entry.path().string());
        if (!r || (scope == TrimScope::UnsharedOnly && r->shared))
            continue;
        records.push_back({digitsValue(r->lastUse), file.substr(0, file.size() - 4)});
    }
    if (!records.empty()) {
        auto toFree = int64_t(float(usage) - 0.6f * float(limit));
        // Oldest first; a record without a readable time counts as 0 and goes before the dated
        // ones.
        std::stable_sort(records.begin(), records.end(),
                         [](const Listed& a, const Listed& b) { return a.lastUse < b.lastUse; });
        for (const Listed& r : records) {
            if (toFree <= 0)
                break;
            fs::path asset = fs::path(directory_) / (r.name + ".swz");
            std::error_code sizeError;
            uintmax_t size = fs::file_size(asset, sizeError);
            if (!sizeError && removeFile(asset))
                toFree -= clusterRounded(int64_t(size));
            if (removeFile(fs::path(directory_) / (r.name + ".heu")))
                toFree -= kClusterBytes;
        }
    }
    removeFile(sizeFile_);
    return directoryDiskUsage();
}

// Works in stages and measures after each, stopping as soon as the directory fits: unshared
// assets, then entries whose names have the wrong length, then shared assets as well.
int64_t AssetCache::enforceLimit() {
    if (directory_.empty())
        return 0;
    int64_t limit = limit_ = sizeLimit();
    int64_t used = directoryDiskUsage();
    if (used <= limit)
        return used;
    used = trim(TrimScope::UnsharedOnly, used, limit);
    if (used <= limit)
        return used;
    // Files that are neither assets nor bookkeeping.
    std::error_code error;
    // Collected before anything is deleted, because it is unspecified whether a directory iterator
    // notices entries removed during the walk. Subdirectories go too, with their contents.
    std::vector<fs::path> strays;
    for (const fs::directory_entry& entry : fs::directory_iterator(directory_, error))
        if (entry.path().filename().string().size() != kEntryNameLength)
            strays.push_back(entry.path());
    for (const fs::path& p : strays) {
        std::error_code removeError;
        fs::remove_all(p, removeError);
    }
    removeFile(sizeFile_);
    used = directoryDiskUsage();
    if (used <= limit)
        return used;
    return trim(TrimScope::All, used, limit);
}

int64_t AssetCache::addToRecordedSize(int64_t bytes) {
    if (directory_.empty())
        return 0;
    int64_t recorded = 0;
    {
        // The inner scope closes the file before it is opened again and truncated. A missing file
        // reads as empty text, so the total starts from 0.
        std::ifstream in(sizeFile_, std::ios::binary);
        std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        recorded = int64_t(digitsValue(text));
    }
    recorded += bytes;
    std::ofstream out(sizeFile_, std::ios::binary | std::ios::trunc);
    out << recorded << '\0';
    return recorded;
}

}  // namespace tuvo
