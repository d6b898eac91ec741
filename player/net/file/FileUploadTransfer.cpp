#include "player/net/file/FileUploadTransfer.h"

#include <atomic>

namespace tuvo {

namespace {

std::atomic<FileUploadFactory> platformFactory{nullptr};

// Without a platform connection: a transfer that failed at once.
class NoUpload final : public FileUploadTransfer {
public:
    FileUploadState poll() override {
        FileUploadState s;
        // Done and failed are set from the first poll, while started stays false.
        s.done = s.failed = true;
        return s;
    }
    void cancel() override {}
};

}  // namespace

void setPlatformFileUploadFactory(FileUploadFactory factory) { platformFactory.store(factory); }

std::unique_ptr<FileUploadTransfer> startFileUpload(FileUploadRequest request) {
    FileUploadFactory factory = platformFactory.load();
    if (!factory)
        return std::make_unique<NoUpload>();
    return factory(std::move(request));
}

}  // namespace tuvo
