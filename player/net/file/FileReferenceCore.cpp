/*
 * Runs the operations of one file reference: load, save, download and upload. Loads, saves and
 * uploads are advanced by polling, while a download reports through its loader; activation with
 * the manager marks the core as having work. While work runs, a pin keeps the script object and
 * security context alive. Endings mostly follow one order: drop the worker or loader, deactivate,
 * release the pin, then dispatch, so that a listener can start something new. Listeners may also
 * cancel, so members are tested again after calls to the owner.
 */
#include "player/net/file/FileReferenceCore.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <atomic>

#include "player/base/CStringHelpers.h"
#include "player/core/CoreGlobals.h"
#include "player/core/CoreSettings.h"
#include "player/core/CorePlayer.h"
#include "player/net/file/FileDownloadLoader.h"
#include "player/net/file/FileIoWorker.h"
#include "player/net/file/FileReferenceManager.h"
#include "player/net/url/URLStreamCore.h"
#include "player/security/SecurityContext.h"
#include "player/security/UrlStream.h"
#include "vm/exec/ScriptObject.h"
#include "vm/gc/RootRegion.h"
#include "vm/gc/WriteBarrier.h"

namespace tuvo {

namespace {

// Process-wide, so that an answer never reaches another core that took
// the place of a deleted one.
std::atomic<uint32_t> nextRequestId{1};

// The access question of an upload, answered to the core found again by
// its request id (a core deleted meanwhile is never touched).
class UploadAccessCheck final : public UrlStream {
public:
    // The id is read from the core at construction, so the core must have its new request id
    // before this object is made.
    UploadAccessCheck(FileReferenceCore* core, const char* requesterUrl, const char* url, const Options& options)
        : UrlStream(core->player(), core->requesterContext(), answered, requesterUrl, url, requesterUrl, url, options),
          requestId_(core->requestId()) {}

private:
    static void answered(UrlStream* s, bool allowed) {
        auto* check = static_cast<UploadAccessCheck*>(s);
        // The lookup does not create a manager: if the player's is gone, the answer is dropped.
        FileReferenceManager* manager = existingFileReferencesOf(check->player());
        if (FileReferenceCore* core = manager ? manager->findByRequest(check->requestId_) : nullptr)
            core->onUploadAccessResult(allowed);
    }
    uint32_t requestId_;
};

}  // namespace

// The root that keeps the owner's script object and the requester's
// context alive while an operation runs (scanned conservatively).
struct FileReferenceCore::Pin final : RootRegion {
    Pin(GC* gc, ScriptObject* o, SecurityContext* c) : RootRegion(gc), context(c) { object = o; }
    RCMember<ScriptObject> object;
    SecurityContext* context;
};

// The manager knows the core from here until the destructor, which is what lets findByRequest
// reach it.
FileReferenceCore::FileReferenceCore(CorePlayer* player, FileReferenceOwner* owner) : player_(player), owner_(owner) {
    manager().add(this);
}

FileReferenceCore::~FileReferenceCore() {
    cancelTransfer();
    // The owner is going (it deletes its core): its data goes with it.
    owner_ = nullptr;
    stopLoadSave();
    if (FileReferenceManager* manager = existingFileReferencesOf(player_))
        manager->forgetCore(this);
    releaseScriptObject();
}

FileReferenceManager& FileReferenceCore::manager() const { return fileReferencesOf(player_); }

void FileReferenceCore::setFile(const std::string& path, uint8_t flags) {
    path_ = path;
    name_ = fileNameOfPath(path);
    fileFlags_ = flags;
}

void FileReferenceCore::clearFileInfo() {
    path_.clear();
    name_.clear();
    fileFlags_ = 0;
}

// One operation at a time: a second one is refused until dispatch sends an event that ends the
// first.
bool FileReferenceCore::beginOperation(FileOperation kind) {
    if (operationKind_ != FileOperation::None)
        return false;
    operationKind_ = kind;
    return true;
}

void FileReferenceCore::holdOwner() {
    ScriptObject* object = owner_ ? owner_->ownerObject() : nullptr;
    // Holds are not counted. A repeated call updates the existing pin, and a single
    // releaseScriptObject undoes them all.
    if (pin_) {
        pin_->object = object;
        pin_->context = requesterContext_;
        return;
    }
    pin_ = new Pin(player_->collector(), object, requesterContext_);
}

void FileReferenceCore::releaseScriptObject() {
    delete pin_;
    pin_ = nullptr;
}

void FileReferenceCore::dispatch(FileEvent kind, int32_t detail) {
    switch (kind) {
    case FileEvent::Selected:
    case FileEvent::Cancelled:
    case FileEvent::DownloadFailed:
    case FileEvent::DownloadCompleted:
    case FileEvent::UploadFailed:
    case FileEvent::LoadSaveCompleted:
    case FileEvent::LoadSaveFailed:
        // The operation ends before the owner hears of it, so a listener can begin the next one
        // from inside the event. Opened and TargetSelected events leave it running.
        endOperation();
        break;
    default:
        break;
    }
    if (owner_)
        owner_->fileEvent(kind, detail);
}

void FileReferenceCore::startLoad() {
    // Also ends a running save and drops its data; destroying a worker waits for its thread.
    stopLoadSave();
    loadOpened_ = false;
    bytesDelivered_ = 0;
    loadWorker_ = std::make_unique<FileLoadWorker>(path_);
    holdOwner();
    manager().activate(this);
}

void FileReferenceCore::startSave() {
    // stopLoadSave is not used here because, with a save running, it would clear saveTotal_ and
    // release the data about to be written.
    saveWorker_.reset();
    saveOpened_ = false;
    saveDone_ = 0;
    saveWorker_ = std::make_unique<FileSaveWorker>(path_, saveTotal_);
    holdOwner();
    manager().activate(this);
}

void FileReferenceCore::dropSaveData() {
    saveTotal_ = 0;
    if (owner_)
        owner_->releaseSaveData();
}

void FileReferenceCore::stopLoadSave() {
    loadWorker_.reset();
    // Noted before the reset, so that stopping a mere load leaves the save data alone.
    bool saving = saveWorker_ != nullptr;
    saveWorker_.reset();
    if (saving)
        dropSaveData();
}

void FileReferenceCore::pollLoadSave() {
    if (loadWorker_) {
        // The report is a local value, so its chunks outlive the worker if a listener cancels the
        // load halfway through.
        FileLoadWorker::Report r = loadWorker_->take();
        if (r.sized && !loadOpened_) {
            loadOpened_ = true;
            if (owner_)
                owner_->loadOpened(r.size);
            if (owner_)
                owner_->fileEvent(FileEvent::LoadSaveOpened, 0);
        }
        for (const std::vector<uint8_t>& chunk : r.chunks) {
            if (!loadWorker_)
                return;  // cancelled by a listener
            bytesDelivered_ += chunk.size();
            if (owner_)
                owner_->loadChunk(chunk, bytesDelivered_, r.size);
        }
        if (!loadWorker_)
            return;
        // Chunks that arrived together with the end were delivered above, so completion or failure
        // comes after the last of them.
        if (r.failed || r.finished) {
            loadWorker_.reset();
            manager().deactivate(this);
            releaseScriptObject();
            if (r.failed) {
                dispatch(FileEvent::LoadSaveFailed, kFileTransferFailed);
            } else {
                if (owner_)
                    owner_->loadCompleted();
                dispatch(FileEvent::LoadSaveCompleted);
            }
        }
        return;
    }
    if (saveWorker_) {
        // One chunk a frame from the data to the thread, as it asks.
        if (ChunkBuffer* request = saveWorker_->saveRequest()) {
            // The min keeps the unsigned subtraction from wrapping. With 524288 of 600000 bytes
            // done, 75712 are left.
            uint64_t left = saveTotal_ - std::min(saveDone_, saveTotal_);
            uint32_t count = owner_ && left > 0 ? owner_->copyFromData(*request, left) : 0;
            // The count is handed over before any event, because a listener that cancels destroys
            // the worker and the request with it. A count of 0 tells the thread that the data
            // ended early.
            saveWorker_->chunkFilled(count);
            saveDone_ += count;
            if (count > 0) {
                if (!saveOpened_) {
                    saveOpened_ = true;
                    dispatch(FileEvent::LoadSaveOpened);
                }
                if (saveWorker_ && owner_)
                    owner_->fileProgress(saveDone_, saveTotal_);
            }
        }
        if (!saveWorker_)
            return;  // cancelled by a listener
        FileSaveWorker::Report r = saveWorker_->progress();
        // A save of 0 bytes posts no request, so it completes without an opened event.
        if (r.finished || r.failed) {
            saveWorker_.reset();
            dropSaveData();
            manager().deactivate(this);
            releaseScriptObject();
            dispatch(r.failed ? FileEvent::LoadSaveFailed : FileEvent::LoadSaveCompleted,
                     r.failed ? kFileTransferFailed : 0);
        }
    }
}

// A worker that waits for the main thread is not busy, nor is one that ended. Downloads are not
// considered here.
bool FileReferenceCore::workerBusy() {
    if (upload_ && !upload_->poll().done)
        return true;
    if (loadWorker_ && !loadWorker_->waiting())
        return true;
    return saveWorker_ && !saveWorker_->waiting();
}

// Stores the request until a target is chosen. A non-empty transferURL_ is the sign that a
// download is still wanted, and cancelTransfer clears it.
void FileReferenceCore::setDownloadRequest(std::string url, std::string requesterUrl, double idleTimeoutMs,
                                           std::vector<uint8_t> body) {
    transferURL_ = std::move(url);
    downloadRequester_ = std::move(requesterUrl);
    downloadIdleTimeout_ = idleTimeoutMs;
    postData_ = std::move(body);
}

void FileReferenceCore::onDownloadTargetChosen() {
    // Cancelled while the dialog was open.
    if (transferURL_.empty() || download_)
        return;
    auto* loader = new FileDownloadLoader(player_, this, path_);
    download_ = loader;
    StreamRequest r;
    r.url = ParsedURL(transferURL_.c_str(), nullptr, ParsedURL::Resolve::No);
    // Points into postData_ without copying, so those bytes must stay unchanged while the request
    // uses them; no data gives a null body.
    r.body = postData_.empty() ? nullptr : postData_.data();
    r.bodyLength = uint32_t(postData_.size());
    r.target = kNullObject;
    r.securityContext = RequestSecurityContext{requesterContext_, kStreamRequestData};
    r.requesterSwfVersion = 0;
    if (downloadIdleTimeout_ > 0)
        r.idleTimeout = downloadIdleTimeout_;
    r.options.manageCookies = true;
    r.options.cacheResponse = true;
    r.options.authenticate = true;
    loader->startRequest(r);
    holdOwner();
    // The core keeps just a plain pointer to the loader and does not delete it; downloadEnded,
    // downloadGone or detachStreams clears that pointer.
    queueLoader(player_, loader);
    manager().activate(this);
}

void FileReferenceCore::downloadProgress(uint64_t done, uint64_t total) {
    if (owner_)
        owner_->fileProgress(done, total);
}

void FileReferenceCore::downloadEnded(bool ok, int32_t detail) {
    // Cleared before the event, since onDownloadTargetChosen starts nothing while download_ is
    // set.
    download_ = nullptr;
    manager().deactivate(this);
    releaseScriptObject();
    if (ok)
        dispatch(FileEvent::DownloadCompleted);
    else
        dispatch(FileEvent::DownloadFailed, detail);
}

void FileReferenceCore::downloadGone(FileDownloadLoader* loader) {
    // A loader may be destroyed after a newer download has begun, so only a matching pointer is
    // cleared.
    if (download_ == loader)
        download_ = nullptr;
}

void FileReferenceCore::startUploadCheck(const std::string& requesterUrl, FileUploadRequest request) {
    // A fresh id for each check means that a late answer to an earlier one no longer finds this
    // core.
    requestId_ = nextRequestId.fetch_add(1);
    // Copied because the request is moved away before the check needs its URL.
    std::string url = request.url;
    pendingUpload_ = std::make_unique<FileUploadRequest>(std::move(request));
    holdOwner();
    UrlStream::Options options;
    options.realmKind = kStreamRealmExact;
    resolveStreamAccess(new UploadAccessCheck(this, requesterUrl.c_str(), url.c_str(), options));
}

void FileReferenceCore::onUploadAccessResult(bool allowed) {
    // Taking the request out lets an answer be used once; a cancel in between leaves null and
    // nothing starts.
    std::unique_ptr<FileUploadRequest> request = std::move(pendingUpload_);
    requestId_ = 0;
    if (!request)
        return;
    if (allowed) {
        startUpload(std::move(*request));
        return;
    }
    releaseScriptObject();
    dispatch(FileEvent::UploadFailed, kFileAccessRefused);
}

void FileReferenceCore::startUpload(FileUploadRequest request) {
    if (upload_) {
        upload_->cancel();
        upload_.reset();
    }
    openReported_ = false;
    // No real count equals this value, so even a first state of 0 bytes sent is reported as
    // progress.
    lastReported_ = UINT64_MAX;
    upload_ = startFileUpload(std::move(request));
    holdOwner();
    manager().activate(this);
}

void FileReferenceCore::detachStreams() {
    if (FileDownloadLoader* loader = download_) {
        // Cleared first, so the core no longer refers to the loader while forgetOwner cancels it.
        download_ = nullptr;
        loader->forgetOwner();
    }
}

// Covers downloads and uploads, including one still waiting for its access answer. Loads and saves
// belong to stopLoadSave, and the pin, the operation and the activation stay as they are.
void FileReferenceCore::cancelTransfer() {
    pendingUpload_.reset();
    requestId_ = 0;
    transferURL_.clear();
    detachStreams();
    if (!upload_)
        return;
    upload_->cancel();
    upload_.reset();
}

void FileReferenceCore::pollTransfer() {
    if (!upload_)
        return;
    FileUploadState state = upload_->poll();
    if (state.started && !openReported_) {
        openReported_ = true;
        dispatch(FileEvent::UploadOpened);
        if (!upload_)
            return;  // cancelled by a listener
    }
    // One poll may bring the start, progress and the end together; they are handled in that order,
    // and an unchanged count is not reported again.
    if (state.started && state.bytesSent != lastReported_) {
        lastReported_ = state.bytesSent;
        if (owner_)
            owner_->fileProgress(state.bytesSent, state.bytesTotal);
        if (!upload_)
            return;
    }
    if (!state.done)
        return;
    // The transfer is over: the response (or the failure) goes to the
    // owner, which sends the final events, after the pin is let go of.
    upload_.reset();
    manager().deactivate(this);
    if (owner_)
        owner_->uploadAnswered(state);
    releaseScriptObject();
}

std::string fileNameOfPath(const std::string& path) {
    // "/home/a/b.txt" gives "b.txt", a name without separators is returned whole, and a path
    // ending in "/" gives an empty name.
    size_t at = path.find_last_of(":/");
    return at == std::string::npos ? path : path.substr(at + 1);
}

bool isValidFileName(const std::string& name) {
    for (char c : name) {
        // The cast matters where char is signed: bytes of 128 and up, as in UTF-8 names, would be
        // negative and refused. An empty name passes.
        if (static_cast<unsigned char>(c) < 32)
            return false;
        switch (c) {
        case '/':
        case '\\':
        case ':':
        case '*':
        case '?':
        case '"':
        case '<':
        case '>':
        case '%':
        case '|':
            return false;
        default:
            break;
        }
    }
    return true;
}

std::string downloadNameOfUrl(const std::string& url) {
    // The query and fragment are cut first, so a slash inside them is not taken for a path
    // separator: "/files/a.txt?p=/x" gives "a.txt".
    std::string path = url.substr(0, url.find_first_of("?#"));
    size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? std::string() : path.substr(slash + 1);
}

std::string fileTypeOfName(const std::string& name) {
    size_t dot = name.find_last_of('.');
    // The dot is part of the type: "a.tar.gz" gives ".gz" and "README" gives an empty string.
    return dot == std::string::npos ? std::string() : name.substr(dot);
}

bool fileSizeOf(const std::string& path, uint64_t* size) {
    struct stat info {};
    // Sizes from 2^53 up are refused, as a double no longer holds every integer there. On failure
    // the output is left untouched.
    if (::stat(path.c_str(), &info) != 0 || uint64_t(info.st_size) >= (uint64_t(1) << 53))
        return false;
    *size = uint64_t(info.st_size);
    return true;
}

bool fileTimesOf(const std::string& path, double* modifiedMs, double* createdMs) {
    struct statx info {};
    if (::statx(AT_FDCWD, path.c_str(), 0, STATX_BTIME | STATX_MTIME, &info) != 0)
        return false;
    // Cut to whole milliseconds: 5 s and 678900000 ns give 5678. Where the file system has no
    // creation time, the modification time stands in.
    auto ms = [](const statx_timestamp& t) { return double(t.tv_sec) * 1000.0 + double(t.tv_nsec / 1000000); };
    *modifiedMs = ms(info.stx_mtime);
    *createdMs = ms((info.stx_mask & STATX_BTIME) ? info.stx_btime : info.stx_mtime);
    return true;
}

bool fileTransferRefused(CorePlayer* player, SecurityContext* context, FileTransfer transfer) {
    bool upload = transfer == FileTransfer::Upload;
    CoreGlobals* globals = player->globals();
    if (!globals)
        return false;
    // Tested first and final: a listed domain can lift the upload or download setting below, but
    // not this one.
    if (configurationRefuses(*globals, &CoreSettings::localFileReadDisable, context))
        return true;
    bool refused = configurationRefuses(
        *globals, upload ? &CoreSettings::fileUploadDisable : &CoreSettings::fileDownloadDisable, context);
    if (!refused)
        return false;
    const CoreSettings& settings = globals->settings();
    const char* host = context ? context->effectiveUrl().host().c_str() : "";
    for (const std::string& listed : upload ? settings.fileUploadEnabledDomain : settings.fileDownloadEnabledDomain)
        if (equalsNoCaseAscii(listed.c_str(), host))
            return false;
    return true;
}

}  // namespace tuvo
