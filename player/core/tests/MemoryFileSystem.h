// A file service in memory for the configuration and globals tests: its
// bundle is "/bundle", its documents "/docs"; it counts the files read.
#pragma once

#include <cstring>
#include <map>
#include <string>

#include "player/base/PlatformFileSystem.h"

namespace tuvo::testing {

class MemoryFileSystem final : public PlatformFileSystem {
public:
    std::map<std::string, std::string> files;
    std::map<std::string, int> reads;
    double free = 1e12;

    bool bundleDirectory(ZarvelString& out) override {
        out.assign("/bundle", -1);
        return true;
    }
    bool documentsDirectory(ZarvelString& out) override {
        out.assign("/docs", -1);
        return true;
    }
    bool sharedDataDirectory(ZarvelString& out) override {
        out.assign("/shared", -1);
        return true;
    }
    bool createDirectories(const char*) override { return true; }
    std::unique_ptr<PlatformFileStream> openForReading(const char* path) override {
        auto it = files.find(path);
        if (it == files.end())
            return nullptr;
        reads[path] += 1;
        return std::make_unique<Stream>(&it->second, 0);
    }
    std::unique_ptr<PlatformFileStream> openForWriting(const char* path, uint32_t mode) override {
        if (!isValidOpenMode(mode))
            return nullptr;
        std::string& f = files[path];
        if (mode & kOpenTruncate)
            f.clear();
        return std::make_unique<Stream>(&f, (mode & kOpenAppend) ? f.size() : 0);
    }
    bool deleteFile(const char* path) override { return files.erase(path) > 0; }
    bool fileExists(const char* path) override { return files.count(path) || !std::strcmp(path, "/docs/Logs"); }
    int64_t fileSize(const char* path) override {
        auto it = files.find(path);
        return it == files.end() ? -1 : int64_t(it->second.size());
    }
    bool resolveLinkStep(const char* path, ZarvelString& out) override {
        out.assign(path, -1);
        return true;
    }
    double freeSpace(const char*) override { return free; }
    bool urlToNativePath(const char*, ZarvelString&) override { return false; }
    std::unique_ptr<PlatformFileStream> openURLForReading(const char*) override { return nullptr; }

private:
    class Stream final : public PlatformFileStream {
    public:
        Stream(std::string* f, size_t at) : f_(f), at_(at) {}
        int64_t size() override { return int64_t(f_->size()); }
        int64_t read(void* buffer, int64_t length) override {
            size_t n = std::min(size_t(length), f_->size() - at_);
            std::memcpy(buffer, f_->data() + at_, n);
            at_ += n;
            return int64_t(n);
        }
        bool write(const void* bytes, int64_t length) override {
            f_->replace(at_, size_t(length), static_cast<const char*>(bytes), size_t(length));
            at_ += size_t(length);
            return true;
        }
        bool append(const void* bytes, int64_t length) override {
            f_->append(static_cast<const char*>(bytes), size_t(length));
            return true;
        }

    private:
        std::string* f_;
        size_t at_;
    };
};

}  // namespace tuvo::testing
