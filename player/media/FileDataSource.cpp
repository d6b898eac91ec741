/*
 * Chooses the device file a local URL stands for and opens it on request. forLocalUrl() only
 * settles the name and how it is to be read; open() passes it to the matching call of the file
 * service.
 */
#include "player/media/FileDataSource.h"

#include "player/base/ParsedURL.h"
#include "player/base/PlatformFileSystem.h"

namespace tuvo {

std::unique_ptr<FileDataSource> FileDataSource::forLocalUrl(const ParsedURL& url, const std::string& text,
                                                            PlatformFileSystem* files) {
    ParsedURL::Kind kind = url.kind();
    if (kind == ParsedURL::kApp || kind == ParsedURL::kAppStorage) {
        // Read inside the URL's root, links and ".." included.
        return std::make_unique<FileDataSource>(text, files, Naming::ConfinedUrl);
    }
    if (kind == ParsedURL::kFile || kind == ParsedURL::kNetworkPath) {
        ZarvelString path;
        // If the URL can't be turned into a path, or no file exists there, the URL's own path is
        // used as it stands.
        std::string name = urlToFilePath(files, text.c_str(), path, PathCase::Keep, PercentEscapes::Decode) &&
                                   files->fileExists(path.c_str())
                               ? std::string(path.c_str())
                               : std::string(url.path().c_str());
        return std::make_unique<FileDataSource>(name, files, Naming::Path);
    }
    return nullptr;
}

bool FileDataSource::open() {
    TMutex hold(mutex_);
    std::unique_ptr<PlatformFileStream> file;
    if (files_)
        file = naming_ == Naming::ConfinedUrl ? files_->openURLForReading(name_.c_str()) : files_->openForReading(name_.c_str());
    // Taken before the move below, which leaves file null. A failed open still passes its null
    // stream to setFile().
    bool opened = file != nullptr;
    setFile(std::move(file));
    return opened;
}

}  // namespace tuvo
