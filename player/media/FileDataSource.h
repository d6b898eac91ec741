// A media file on the device, read-only: opened through the file service
// given (the file stream's worker has one of its own) by its path, or by
// an app:/ or app-storage:/ URL read only inside the URL's root.
#pragma once

#include <memory>
#include <string>

#include "player/media/PlatformStreamDataSource.h"

namespace tuvo {

class ParsedURL;

class FileDataSource final : public PlatformStreamDataSource {
public:
    enum class Naming { Path, ConfinedUrl };

    FileDataSource(std::string name, PlatformFileSystem* files, Naming naming = Naming::Path)
        : PlatformStreamDataSource(files), name_(std::move(name)), naming_(naming) {}

    // The file a local URL names (file:, a network path, app:/ or
    // app-storage:/, read only inside its root), not yet opened; null for
    // a URL of another kind.
    static std::unique_ptr<FileDataSource> forLocalUrl(const ParsedURL& url, const std::string& text,
                                                       PlatformFileSystem* files);

    bool open() override;
    // Never: the file is the device's.
    bool write(const void*, size_t) override { return false; }

private:
    std::string name_;
    Naming naming_;
};

}  // namespace tuvo
