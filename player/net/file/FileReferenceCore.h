// FileReferenceCore: the native state behind one FileReference of script
// (FileReferenceObject, player/api/net): the file it names (path, name,
// capability flags), the one operation running on it (browse, upload,
// download), and the transfer of an upload. The manager
// (FileReferenceManager.h) runs every active core once per frame; a core
// reports to its owner through FileReferenceOwner and never touches
// script objects itself.
//
// Lifetime: the owner (the script object) owns its core and deletes it in
// its destructor, which unlinks it from the manager. While an operation
// runs the core pins its owner's script object (a root of the collector),
// so that a FileReference the script dropped still sees its events; the
// pin goes right before the operation's final event.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "player/net/file/FileUploadTransfer.h"

namespace tuvo {

class CorePlayer;
class FileDownloadLoader;
class FileLoadWorker;
class FileSaveWorker;
class FileReferenceManager;
struct ChunkBuffer;
class ScriptObject;
class SecurityContext;

// The events a core reports (kinds 0 to 2 from dialogs, 3 to 5 from
// downloads, 6 to 8 from uploads).
enum class FileEvent : int32_t {
    Selected = 0,        // "select", the operation ends
    Cancelled = 1,       // "cancel", the operation ends
    TargetSelected = 2,  // "select" of a download or save target; it goes on
    DownloadOpened = 3,
    DownloadFailed = 4,
    DownloadCompleted = 5,
    UploadOpened = 6,
    UploadFailed = 7,
    UploadCompleted = 8,
    // load and save
    LoadSaveOpened = 9,
    LoadSaveCompleted = 10,  // the operation ends
    LoadSaveFailed = 11,     // the operation ends
};

// Details of the failure events.
constexpr int32_t kFileTransferFailed = -7;
constexpr int32_t kFileAccessRefused = -6;

// Capability flags of the file a core names.
enum FileReferenceFlags : uint8_t {
    kFileMayUpload = 1,
    kFileMayLoad = 2,
    kFileWriteTarget = 4,
    kFileIsFileObject = 8,
};

// The operation running on a core (claimed by content of SWF 10 and later).
enum class FileOperation : int32_t { None = 0, Download = 1, BrowseOrUpload = 2, Load = 3, Save = 4 };

class FileReferenceOwner {
public:
    // A dialog's, a download's or an upload's event (detail: the failure).
    virtual void fileEvent(FileEvent kind, int32_t detail) = 0;
    virtual void fileProgress(uint64_t done, uint64_t total) = 0;
    // The upload's response arrived (or its connection failed).
    virtual void uploadAnswered(const FileUploadState& state) = 0;
    // A load's file opened (the data is sized for it), a chunk of it
    // arrived (delivered bytes of total so far), every byte arrived.
    virtual void loadOpened(uint64_t size) = 0;
    virtual void loadChunk(const std::vector<uint8_t>& chunk, uint64_t delivered, uint64_t total) = 0;
    virtual void loadCompleted() = 0;
    // A save's next chunk: copies up to the buffer's capacity (and at most
    // limit bytes) of the data from its position on into the buffer,
    // advancing the position; the count copied (0: the data has no more).
    virtual uint32_t copyFromData(ChunkBuffer& buffer, uint64_t limit) {
        (void)buffer;
        (void)limit;
        return 0;
    }
    // The save ended (written, failed or given up): its data is let go.
    virtual void releaseSaveData() {}
    // The script object the core pins while an operation runs.
    virtual ScriptObject* ownerObject() = 0;

protected:
    ~FileReferenceOwner() = default;
};

class FileReferenceCore {
public:
    FileReferenceCore(CorePlayer* player, FileReferenceOwner* owner);
    ~FileReferenceCore();
    FileReferenceCore(const FileReferenceCore&) = delete;
    FileReferenceCore& operator=(const FileReferenceCore&) = delete;

    CorePlayer* player() const { return player_; }
    FileReferenceManager& manager() const;

    // ---- the file ----
    const std::string& path() const { return path_; }
    const std::string& name() const { return name_; }
    bool hasPath() const { return !path_.empty(); }
    uint8_t fileFlags() const { return fileFlags_; }
    void setFile(const std::string& path, uint8_t flags);
    void clearFileInfo();

    // ---- the operation ----
    FileOperation operationKind() const { return operationKind_; }
    bool beginOperation(FileOperation kind);
    void endOperation() { operationKind_ = FileOperation::None; }
    // The context of the script call that started the operation; its
    // events run in it.
    SecurityContext* requesterContext() const { return requesterContext_; }
    void captureRequester(SecurityContext* context) { requesterContext_ = context; }
    // Pins the owner's script object until releaseScriptObject (right
    // before the operation's final event).
    void holdOwner();
    void releaseScriptObject();

    // The event through the owner; the final ones (select, cancel, the
    // failures, a download's completion) end the operation first.
    void dispatch(FileEvent kind, int32_t detail = 0);

    // ---- download ----
    // What the download dialog's choice starts: the URL, the requester's
    // URL, the request's idle time-out (milliseconds without data before
    // the load fails; 0: the loader's default) and the body to post
    // (empty: a GET).
    void setDownloadRequest(std::string url, std::string requesterUrl, double idleTimeoutMs,
                            std::vector<uint8_t> body = {});
    double downloadIdleTimeout() const { return downloadIdleTimeout_; }
    // The URL of the running (or last) upload or download, as its events
    // name it; a cancel clears it.
    const std::string& transferURL() const { return transferURL_; }
    void setTransferURL(std::string url) { transferURL_ = std::move(url); }
    // The dialog chose the file (the core's path): the load starts.
    void onDownloadTargetChosen();
    bool downloading() const { return download_ != nullptr; }
    // The loader's reports.
    void downloadProgress(uint64_t done, uint64_t total);
    void downloadEnded(bool ok, int32_t detail);
    void downloadGone(FileDownloadLoader* loader);

    // ---- load and save ----
    // Reads the file on a thread; the frame step delivers it.
    void startLoad();
    bool loading() const { return loadWorker_ != nullptr; }
    // A save of saveTotal bytes of the owner's data, written once the
    // dialog chose its target (startSave); the owner hands the data over
    // a chunk per frame (copyFromData).
    void setSaveTotal(uint64_t saveTotal) { saveTotal_ = saveTotal; }
    void startSave();
    // The save's dialog was cancelled: its data is let go.
    void dropSaveData();
    // Ends a running load or save without events.
    void stopLoadSave();
    // Once per frame while active.
    void pollLoadSave();
    // Whether a thread of the core (an upload, a load, a save) is still at
    // work on something the next frame would report.
    bool workerBusy();

    // ---- upload ----
    // Asks whether the requester may send data to the request's URL (a
    // policy file of the URL's site may have to answer first); allowed,
    // the upload starts; refused, "securityError" 2049 ends the operation.
    void startUploadCheck(const std::string& requesterUrl, FileUploadRequest request);
    uint32_t requestId() const { return requestId_; }
    void onUploadAccessResult(bool allowed);
    // Starts the connection and activates the core; the first poll reports
    // "open".
    void startUpload(FileUploadRequest request);
    bool uploading() const { return upload_ != nullptr; }
    // Ends a running transfer without events.
    void cancelTransfer();
    // The load of the core's download forgets the core (and is cancelled):
    // nothing of it reaches the core again.
    void detachStreams();
    // Once per frame while active: open, progress, the response.
    void pollTransfer();

private:
    struct Pin;

    CorePlayer* player_;
    FileReferenceOwner* owner_;
    std::string path_;
    std::string name_;
    uint8_t fileFlags_ = 0;
    FileOperation operationKind_ = FileOperation::None;
    SecurityContext* requesterContext_ = nullptr;
    Pin* pin_ = nullptr;
    std::unique_ptr<FileUploadTransfer> upload_;
    uint32_t requestId_ = 0;
    FileDownloadLoader* download_ = nullptr;
    std::string transferURL_;
    std::string downloadRequester_;
    std::vector<uint8_t> postData_;
    double downloadIdleTimeout_ = 0;
    std::unique_ptr<FileLoadWorker> loadWorker_;
    bool loadOpened_ = false;
    uint64_t bytesDelivered_ = 0;
    std::unique_ptr<FileSaveWorker> saveWorker_;
    uint64_t saveTotal_ = 0;
    uint64_t saveDone_ = 0;
    bool saveOpened_ = false;
    std::unique_ptr<FileUploadRequest> pendingUpload_;
    bool openReported_ = false;
    uint64_t lastReported_ = UINT64_MAX;
};

// The text after the last ':' or '/' of a path (the whole path without
// either).
std::string fileNameOfPath(const std::string& path);
// Whether a name may be proposed for a download or a save: no character
// below 32 and none of / \ : * ? " < > % |.
bool isValidFileName(const std::string& name);
// The name a download proposes for its URL: the last component of its
// path, without the query and fragment (empty when the URL ends in '/').
std::string downloadNameOfUrl(const std::string& url);
// The type of a file name: its extension with the dot (".txt"), or empty.
std::string fileTypeOfName(const std::string& name);
// The size of the file at path, in bytes; false when it cannot be read or
// is too large for a Number to hold exactly (2^53 and more).
bool fileSizeOf(const std::string& path, uint64_t* size);
// The file's modification and creation times in milliseconds since 1970
// (a file system that keeps no birth time gives the modification time);
// false when the file cannot be read.
bool fileTimesOf(const std::string& path, double* modifiedMs, double* createdMs);
// Whether the configuration refuses a file operation to content of the
// context: LocalFileReadDisable, or the upload (download) switch while the
// content's host is not among the enabled domains. Privileged content is
// exempt.
enum class FileTransfer : uint8_t { Upload, Download };
bool fileTransferRefused(CorePlayer* player, SecurityContext* context, FileTransfer transfer);

}  // namespace tuvo
