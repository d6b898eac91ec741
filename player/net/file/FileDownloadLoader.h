// FileDownloadLoader: the URL load of FileReference.download, writing the
// response into the file the user chose instead of handing it to a movie
// or a script. It reports to its core: open, progress as bytes are
// written, complete once the whole response is in the file with status
// 200 (or a local load's 0), or an I/O failure (the file, the transfer, or
// another status); a final URL the requester may not read ends it with a
// security error and writes nothing (the base loader holds the bytes back
// until that check allows them).
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

#include "player/net/url/URLLoaderCore.h"

namespace tuvo {

class FileReferenceCore;

class FileDownloadLoader final : public URLLoaderCore {
public:
    FileDownloadLoader(CorePlayer* player, FileReferenceCore* owner, std::string path);
    ~FileDownloadLoader() override;

    // The core went away (its cancel or its deletion): nothing more
    // reaches it, and the load is cancelled.
    void forgetOwner();
    uint64_t bytesWritten() const { return written_; }

    bool beginLoad() override;
    void onResponseHeaders(const HttpHeaderBlock& headers, int32_t status) override;
    void onOpen(int64_t expectedLength) override;
    void onData(const uint8_t* bytes, int64_t length) override;
    void onComplete() override;
    void onError() override;

protected:
    void finalURLChecked(bool allowed) override;

private:
    // Reports a failure once and ends the load.
    void fail(int32_t detail);
    void closeFile();
    void reportOpen();

    FileReferenceCore* owner_;
    std::string path_;
    std::FILE* file_ = nullptr;
    uint64_t written_ = 0;
    int64_t expected_ = -1;
    int32_t status_ = 0;
    bool reported_ = false;
    bool opened_ = false;
};

}  // namespace tuvo
