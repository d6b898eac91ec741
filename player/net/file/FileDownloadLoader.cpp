/*
 * Streams a response to disk and tells the owning core how it went. Data passes from the base
 * loader's callbacks into file_, and the outcome goes to downloadEnded, with reported_ keeping it
 * to one report even when ending the load calls back into onError. Calls to the owner can run
 * script that cancels the load, so released() is tested again where work would continue.
 */
#include "player/net/file/FileDownloadLoader.h"

#include "player/core/CorePlayer.h"
#include "player/net/file/FileReferenceCore.h"

namespace tuvo {

namespace {

// Progress is reported once more than this many bytes are in the file.
constexpr uint64_t kProgressThreshold = 11;

}  // namespace

FileDownloadLoader::FileDownloadLoader(CorePlayer* player, FileReferenceCore* owner, std::string path)
    : URLLoaderCore(player), owner_(owner), path_(std::move(path)) {}

FileDownloadLoader::~FileDownloadLoader() {
    closeFile();
    if (owner_)
        owner_->downloadGone(this);
}

void FileDownloadLoader::forgetOwner() {
    // Both fields change before cancel(), so a callback made while cancelling finds no owner and
    // nothing left to report.
    owner_ = nullptr;
    reported_ = true;
    cancel();
}

void FileDownloadLoader::closeFile() {
    if (file_)
        std::fclose(file_);
    file_ = nullptr;
}

bool FileDownloadLoader::beginLoad() {
    if (released())
        return false;
    reportOpen();
    return !released();
}

// "open" once: when a local file opens, or when a network response's head
// arrived and may be read.
void FileDownloadLoader::reportOpen() {
    if (opened_ || !owner_)
        return;
    opened_ = true;
    owner_->dispatch(FileEvent::DownloadOpened);
}

void FileDownloadLoader::onResponseHeaders(const HttpHeaderBlock&, int32_t status) { status_ = status; }

void FileDownloadLoader::onOpen(int64_t expectedLength) {
    URLLoaderCore::onOpen(expectedLength);
    // While the final URL is still being checked, "open" is not reported and the length is not
    // taken.
    if (accessPending() || released())
        return;
    if (expected_ < 0)
        expected_ = expectedLength;
    reportOpen();
}

void FileDownloadLoader::onData(const uint8_t* bytes, int64_t length) {
    if (released() || player_->reset().isQuitting())
        return;
    if (accessPending()) {
        URLLoaderCore::onData(bytes, length);
        return;
    }
    if (length <= 0)
        return;
    // The file is created at the first permitted byte, not at the start: "wb" empties an existing
    // file, and a refused load must leave it alone.
    if (!file_)
        file_ = std::fopen(path_.c_str(), "wb");
    if (!file_ || std::fwrite(bytes, 1, size_t(length), file_) != size_t(length)) {
        fail(kFileTransferFailed);
        return;
    }
    written_ += uint64_t(length);
    // With 11 bytes written nothing is reported, with 12 the core hears of it. A total of 0 stands
    // for an unknown length.
    if (owner_ && written_ > kProgressThreshold)
        owner_->downloadProgress(written_, expected_ > 0 ? uint64_t(expected_) : 0);
}

void FileDownloadLoader::onComplete() {
    if (released())
        return;
    if (accessPending()) {
        URLLoaderCore::onComplete();
        return;
    }
    bool ok = status_ == 0 || status_ == 200;
    // An empty response still makes its (empty) file.
    if (ok && !file_)
        file_ = std::fopen(path_.c_str(), "wb");
    // Flushing brings out write errors still hidden in the buffer, such as a full disk, while the
    // result can still become a failure.
    ok = ok && file_ && std::fflush(file_) == 0;
    closeFile();
    if (!ok) {
        fail(kFileTransferFailed);
        return;
    }
    // The owner is copied first and told last, so no member of the loader is read after the base
    // call.
    FileReferenceCore* owner = owner_;
    reported_ = true;
    URLLoaderCore::onComplete();
    if (owner)
        owner->downloadEnded(true, 0);
}

void FileDownloadLoader::onError() {
    if (inErrorHandler_ || released())
        return;
    closeFile();
    // A quitting player gets no failure event, but the load still counts as reported.
    bool report = !reported_ && !player_->reset().isQuitting();
    reported_ = true;
    FileReferenceCore* owner = owner_;
    URLLoaderCore::onError();
    if (report && owner)
        owner->downloadEnded(false, kFileTransferFailed);
}

void FileDownloadLoader::finalURLChecked(bool allowed) {
    if (!allowed && !reported_) {
        // Marked before the base call, so an onError coming out of it cannot report a transfer
        // failure on top of the refusal.
        reported_ = true;
        FileReferenceCore* owner = owner_;
        URLLoaderCore::finalURLChecked(false);
        if (owner)
            owner->downloadEnded(false, kFileAccessRefused);
        return;
    }
    URLLoaderCore::finalURLChecked(allowed);
}

void FileDownloadLoader::fail(int32_t detail) {
    closeFile();
    if (reported_)
        return;
    reported_ = true;
    FileReferenceCore* owner = owner_;
    cancel();
    if (owner)
        owner->downloadEnded(false, detail);
}

}  // namespace tuvo
