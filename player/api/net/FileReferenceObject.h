// The native half of FileReference (FileReference.as): the core of the
// file it names (player/net/file), the checks of every call, and the
// events the core reports, dispatched as script events. File
// (player/storage/files) derives from it and names its file itself.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "player/api/events/dispatch/EventDispatcherObject.h"
#include "player/net/file/FileDialogs.h"
#include "player/net/file/FileReferenceCore.h"
#include "vm/exec/ClassClosure.h"
#include "vm/gc/WriteBarrier.h"

namespace tuvo {

class MethodEnv;
class PlayerTopScope;
class URLRequestObject;
struct NativeClassEntry;

class FileReferenceObject : public EventDispatcherObject, public FileReferenceOwner {
public:
    static void* create(void* classObject);
    FileReferenceObject(DispatchTable* vt, ScriptObject* proto) : EventDispatcherObject(vt, proto) { captureCreationStack(); }
    ~FileReferenceObject() override;
    bool gcTrace(GC* gc, size_t cursor) override;

    // The core, made on first use.
    FileReferenceCore* fileCore();
    // The file a transfer or a getter reads, with its capability flags;
    // false when the reference names none yet. File answers its own path.
    virtual bool namedFile(std::string& path, uint8_t& flags);

    // ---- natives ----
    bool browse(MethodEnv* env, ScriptValue filters);
    // Form posts the file as a multipart form's field; Unencoded sends its
    // bytes as the request's body.
    enum class UploadBody : uint8_t { Form, Unencoded };
    void upload(MethodEnv* env, URLRequestObject* request, ScriptValue fieldName, UploadBody kind);
    void download(MethodEnv* env, URLRequestObject* request, ScriptValue defaultName);
    void cancel();
    void load(MethodEnv* env, ScriptObject* data);
    void save(MethodEnv* env, ScriptObject* data, ScriptValue defaultName);
    // The loaded ByteArray once a load completed, else null.
    ScriptObject* loadedData() const { return loadDone_ ? loadData_.get() : nullptr; }
    // The file's path for a getter (2037 without one).
    std::string requirePath(MethodEnv* env);

    // ---- FileReferenceOwner ----
    void fileEvent(FileEvent kind, int32_t detail) override;
    void fileProgress(uint64_t done, uint64_t total) override;
    void uploadAnswered(const FileUploadState& state) override;
    void loadOpened(uint64_t size) override;
    void loadChunk(const std::vector<uint8_t>& chunk, uint64_t delivered, uint64_t total) override;
    void loadCompleted() override;
    uint32_t copyFromData(ChunkBuffer& buffer, uint64_t limit) override;
    void releaseSaveData() override { saveData_ = nullptr; }
    ScriptObject* ownerObject() override { return this; }

private:
    std::unique_ptr<FileReferenceCore> core_;
    RCMember<ScriptObject> loadData_;
    bool loadDone_ = false;
    // The ByteArray a save writes, read a chunk at a time from its position.
    RCMember<ScriptObject> saveData_;
};

class FileReferenceClass : public ClassClosure {
public:
    static void* createClass(void* classTable);
    explicit FileReferenceClass(DispatchTable* vt);
};

void nativeClass_FileReferenceClass(NativeClassEntry& e);

// The checks both browse operations share, in order: a worker's player
// (false: nothing happens), networking "none" (2146), the configuration's
// refusal (2086), an unprivileged caller (2176), an open dialog (2041).
bool checkFileBrowse(MethodEnv* env, const char* apiName);
// A filter Array as the dialogs take it (2097 when it is malformed).
std::vector<FileFilterEntry> parseFilterArray(MethodEnv* env, ScriptValue filters);
// Whether the configuration refuses a file operation to the caller:
// LocalFileReadDisable, or the upload (download) switch while the caller's
// host is not among the enabled domains. Privileged callers are exempt.
bool fileOperationRefused(PlayerTopScope* scope, FileTransfer transfer);

}  // namespace tuvo
