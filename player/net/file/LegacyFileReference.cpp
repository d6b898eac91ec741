// The legacy FileReference (native class 2204) and FileReferenceList
// (2205) over the file references' cores and dialog jobs.
//
// A legacy file reference is an object of kind 45 whose native data is its
// LegacyFileReference peer, which owns the core. Its seven properties are
// native ones: 300 name, 301 type, 303 size, 304 modificationDate, 305
// creationDate, 307 creator (read-only; their setters do nothing) and 309 /
// 310 postData. Methods: 0 browse, 1 upload, 2 download, 3 cancel, 200 the
// constructor's native part. A list has one method, browse (0); its peer
// answers the dialog and fills its "fileList" with new file references.
//
// Nothing throws: a refusal answers false, and what happens later reaches
// the object's listeners through its "broadcastMessage" ("onSelect",
// "onCancel", "onOpen", "onProgress", "onComplete", "onHTTPError",
// "onIOError", "onSecurityError", "onUploadCompleteData"), each with the
// object first. Neither object is kept alive by what it started: a peer
// going with its object cancels its transfer and leaves the dialog job.
#include <memory>
#include <string>
#include <vector>

#include "player/base/CStringHelpers.h"
#include "player/base/ParsedURL.h"
#include "player/base/UrlEncodedVariables.h"
#include "player/core/CorePlayer.h"
#include "player/legacy/Raz1Date.h"
#include "player/legacy/Raz1Geometry.h"
#include "player/legacy/Raz1NativeTable.h"
#include "player/legacy/Raz1Object.h"
#include "player/legacy/Raz1PlayerState.h"
#include "player/net/file/FileReferenceCore.h"
#include "player/net/file/FileReferenceManager.h"
#include "player/security/PlayerSecurityState.h"
#include "player/security/SecurityContext.h"
#include "player/security/SecurityContextTable.h"

namespace tuvo {

// Named: the library is built in unity batches.
namespace legacy_file {

enum : uintptr_t {
    kBrowse = 0,
    kUpload = 1,
    kDownload = 2,
    kCancel = 3,
    kConstructor = 200,
    kGetName = 300,
    kGetType = 301,
    kGetSize = 303,
    kGetModificationDate = 304,
    kGetCreationDate = 305,
    kGetCreator = 307,
    kGetPostData = 309,
    kSetPostData = 310,
    kReadOnlySetter = 311,
};

// Filter arrays hold at most this many entries.
constexpr int32_t kMaxLegacyFilters = 1023;

void releaseLegacyFileReference(Raz1Object* object, uintptr_t nativeData);
void releaseLegacyFileList(Raz1Object* object, uintptr_t nativeData);

std::string textOf(CorePlayer* player, Raz1Value v) {
    OwnedCString text(player->raz1()->toCString(v));
    return text ? text.get() : "";
}

// The context the object's events run in and its host's settings apply to.
SecurityContext* contextOf(CorePlayer* player, Raz1Object* object) {
    SecurityContext* context = object->securityContext();
    return context ? context : player->contentContexts().currentContext();
}

// The object's "broadcastMessage" with the event, the object and args.
void broadcast(CorePlayer* player, Raz1Object* object, const char* event, std::vector<Raz1Value> args = {}) {
    SecurityContextScope scope(player, contextOf(player, object));
    args.insert(args.begin(), Raz1Value::fromObject(object));
    player->raz1()->broadcastMessageByName(object, event, int32_t(args.size()), args.data());
}

class LegacyFileReference final : public Raz1NativePeer, public FileReferenceOwner {
public:
    LegacyFileReference(CorePlayer* player, Raz1Object* object)
        : player_(player), object_(object), core_(player, this) {}

    FileReferenceCore& core() { return core_; }
    const std::string& postData() const { return postData_; }
    void setPostData(std::string text) { postData_ = std::move(text); }
    void setTransferUrl(std::string url) { transferUrl_ = std::move(url); }

    void fileEvent(FileEvent kind, int32_t detail) override {
        switch (kind) {
        case FileEvent::Selected:
        case FileEvent::TargetSelected:
            broadcast(player_, object_, "onSelect");
            break;
        case FileEvent::Cancelled:
            broadcast(player_, object_, "onCancel");
            break;
        case FileEvent::DownloadOpened:
        case FileEvent::UploadOpened:
        case FileEvent::LoadSaveOpened:
            broadcast(player_, object_, "onOpen");
            break;
        case FileEvent::DownloadCompleted:
        case FileEvent::UploadCompleted:
        case FileEvent::LoadSaveCompleted:
            broadcast(player_, object_, "onComplete");
            break;
        case FileEvent::DownloadFailed:
        case FileEvent::UploadFailed:
        case FileEvent::LoadSaveFailed:
            if (detail == kFileAccessRefused)
                broadcast(player_, object_, "onSecurityError", {player_->raz1()->newString("securitySandboxError")});
            else
                broadcast(player_, object_, "onIOError");
            break;
        }
    }
    void fileProgress(uint64_t done, uint64_t total) override {
        broadcast(player_, object_, "onProgress",
                  {player_->raz1()->newNumber(double(done)), player_->raz1()->newNumber(double(total))});
    }
    void uploadAnswered(const FileUploadState& state) override {
        if (!state.failed && state.status >= 200 && state.status < 300) {
            core_.endOperation();
            broadcast(player_, object_, "onComplete");
            if (!state.responseBody.empty()) {
                std::string body(state.responseBody.begin(), state.responseBody.end());
                broadcast(player_, object_, "onUploadCompleteData", {player_->raz1()->newString(body.c_str())});
            }
            return;
        }
        core_.endOperation();
        if (state.status > 0)
            broadcast(player_, object_, "onHTTPError", {player_->raz1()->newNumber(state.status)});
        else
            broadcast(player_, object_, "onIOError");
    }
    // Loads run only for script file references.
    void loadOpened(uint64_t) override {}
    void loadChunk(const std::vector<uint8_t>&, uint64_t, uint64_t) override {}
    void loadCompleted() override {}
    ScriptObject* ownerObject() override { return nullptr; }

private:
    CorePlayer* player_;
    Raz1Object* object_;
    FileReferenceCore core_;
    std::string postData_;
    std::string transferUrl_;
};

LegacyFileReference* fileReferenceOf(Raz1Value v) {
    Raz1Object* o = v.isObject() ? v.object() : nullptr;
    if (!o || o->kind() != kRaz1KindFileReference || o->nativeHandler() != releaseLegacyFileReference ||
        !o->nativeData())
        return nullptr;
    return static_cast<LegacyFileReference*>(reinterpret_cast<Raz1NativePeer*>(o->nativeData()));
}

void releaseLegacyFileReference(Raz1Object* object, uintptr_t nativeData) { releaseNativePeer(object, nativeData); }

// The seven native properties, on the object itself.
void addFileProperties(CorePlayer* player, Raz1Object* object) {
    static const struct {
        const char* name;
        uintptr_t getter;
        uintptr_t setter;
    } kProperties[] = {
        {"name", kGetName, kReadOnlySetter},
        {"type", kGetType, kReadOnlySetter},
        {"size", kGetSize, kReadOnlySetter},
        {"modificationDate", kGetModificationDate, kReadOnlySetter},
        {"creationDate", kGetCreationDate, kReadOnlySetter},
        {"creator", kGetCreator, kReadOnlySetter},
        {"postData", kGetPostData, kSetPostData},
    };
    for (const auto& p : kProperties)
        object->addNativeProperty(player->raz1()->newString(p.name), raz1DispatchFileReference, p.getter, p.setter, 0);
}

// Makes a plain object a file reference with a core of its own.
LegacyFileReference* markFileReference(CorePlayer* player, Raz1Object* object) {
    auto* peer = new LegacyFileReference(player, object);
    object->setKind(kRaz1KindFileReference);
    object->setNativeData(reinterpret_cast<uintptr_t>(static_cast<Raz1NativePeer*>(peer)));
    object->setNativeHandler(releaseLegacyFileReference);
    return peer;
}

// The filter array as the dialogs take it: 1 to 1023 objects, each with
// non-empty "description" and "extension" texts, and a non-empty "macType"
// in every entry or in none (the first decides). Anything else: no table.
bool legacyFilterTable(CorePlayer* player, Raz1Value value, std::vector<FileFilterEntry>* out) {
    Raz1Object* array = value.isObject() ? value.object() : nullptr;
    if (!array)
        return false;
    int32_t length = array->getLength();
    if (length < 1 || length > kMaxLegacyFilters)
        return false;
    bool macTypes = false;
    for (int32_t i = 0; i < length; ++i) {
        Raz1Value element;
        array->getElement(i, &element);
        Raz1Object* o = element.isObject() ? element.object() : nullptr;
        if (!o)
            return false;
        Raz1Value description, extension, macType;
        if (!player->raz1()->getMemberByName(o, "description", &description, 0, nullptr) || description.isUndefined() ||
            !player->raz1()->getMemberByName(o, "extension", &extension, 0, nullptr) || extension.isUndefined())
            return false;
        FileFilterEntry entry{textOf(player, description), textOf(player, extension), std::string()};
        bool hasMacType = player->raz1()->getMemberByName(o, "macType", &macType, 0, nullptr) && !macType.isUndefined();
        if (hasMacType)
            entry.macType = textOf(player, macType);
        if (entry.description.empty() || entry.extension.empty() || (hasMacType && entry.macType.empty()))
            return false;
        if (i == 0)
            macTypes = hasMacType;
        else if (macTypes != hasMacType)
            return false;
        out->push_back(std::move(entry));
    }
    return true;
}

// A text argument as legacy content gives it: neither empty nor "null".
bool usableText(const std::string& text) { return !text.empty() && text != "null"; }

void browse(Raz1NativeCall& call, LegacyFileReference* file, SecurityContext* context) {
    CorePlayer* player = call.player;
    if (player->contentContexts().networkingMode() == kNetworkingNone ||
        fileTransferRefused(player, context, FileTransfer::Upload) || !player->isPrivilegedContent(context))
        return;
    std::vector<FileFilterEntry> table;
    if (call.argc >= 1 && !legacyFilterTable(player, call.args[0], &table))
        return;
    FileReferenceCore& core = file->core();
    core.captureRequester(context);
    core.holdOwner();
    bool started = fileReferencesOf(player).browseForOpen(&core, std::move(table));
    if (!started)
        core.releaseScriptObject();
    call.result = Raz1Value::fromBool(started);
}

void upload(Raz1NativeCall& call, LegacyFileReference* file, SecurityContext* context) {
    CorePlayer* player = call.player;
    FileReferenceCore& core = file->core();
    if (fileTransferRefused(player, context, FileTransfer::Upload) || !(core.fileFlags() & kFileMayUpload) || call.argc < 1)
        return;
    std::string field = "Filedata";
    if (call.argc >= 2) {
        field = textOf(player, call.args[1]);
        if (!usableText(field))
            return;
    }
    std::string given = textOf(player, call.args[0]);
    const ParsedURL* base = context ? &context->effectiveUrl() : nullptr;
    ParsedURL parsed(given.c_str(), base, ParsedURL::Resolve::Yes);
    std::string url = parsed.text();
    file->setTransferUrl(url);
    if (given.empty() || parsed.kind() != ParsedURL::kHttp) {
        core.dispatch(FileEvent::UploadFailed, kFileTransferFailed);
        return;
    }
    if (player->security().checkUrlNavigation(url.c_str(), context, kNavigateLoad, UserGesture::NotNeeded) !=
        kNavigationAllowed) {
        core.captureRequester(context);
        core.dispatch(FileEvent::UploadFailed, kFileAccessRefused);
        return;
    }
    FileUploadRequest request;
    request.url = url;
    request.filePath = core.path();
    request.fileName = fileNameOfPath(core.path());
    request.fieldName = field;
    const std::string& post = file->postData();
    if (!post.empty())
        request.variables = parseUrlEncodedVariables(post.data(), post.size(), context ? context->swfVersion() : 8);
    core.captureRequester(context);
    core.startUploadCheck(base ? base->text() : "", std::move(request));
    call.result = Raz1Value::fromBool(true);
}

void download(Raz1NativeCall& call, LegacyFileReference* file, SecurityContext* context) {
    CorePlayer* player = call.player;
    if (fileTransferRefused(player, context, FileTransfer::Download) || !player->isPrivilegedContent(context) || call.argc < 1)
        return;
    std::string given = textOf(player, call.args[0]);
    if (given.empty())
        return;
    std::string name;
    if (call.argc >= 2) {
        name = textOf(player, call.args[1]);
        if (!isValidFileName(name))
            return;
    }
    FileReferenceCore& core = file->core();
    const ParsedURL* base = context ? &context->effectiveUrl() : nullptr;
    ParsedURL parsed(given.c_str(), base, ParsedURL::Resolve::Yes);
    std::string url = parsed.text();
    file->setTransferUrl(url);
    if (player->security().checkUrlNavigation(url.c_str(), context, kNavigateLoad, UserGesture::NotNeeded) !=
        kNavigationAllowed) {
        core.captureRequester(context);
        core.dispatch(FileEvent::DownloadFailed, kFileAccessRefused);
        return;
    }
    if (name.empty())
        name = downloadNameOfUrl(url);
    FileReferenceManager& manager = fileReferencesOf(player);
    if (parsed.kind() != ParsedURL::kHttp || name.empty() || !isValidFileName(name) || manager.dialogOpen())
        return;
    core.captureRequester(context);
    core.holdOwner();
    const std::string& post = file->postData();
    // A legacy request has no idle time-out of its own: the loader's
    // default.
    core.setDownloadRequest(url, base ? base->text() : "", 0, std::vector<uint8_t>(post.begin(), post.end()));
    call.result = Raz1Value::fromBool(manager.download(&core, name));
}

void property(Raz1NativeCall& call, LegacyFileReference* file) {
    CorePlayer* player = call.player;
    FileReferenceCore& core = file->core();
    uintptr_t id = call.methodNumber;
    if (id == kSetPostData) {
        if (call.argc >= 1) {
            std::string text = textOf(player, call.args[0]);
            if (usableText(text))
                file->setPostData(std::move(text));
        }
        return;
    }
    if (id == kGetPostData) {
        if (!file->postData().empty())
            call.result = player->raz1()->newString(file->postData().c_str());
        return;
    }
    if (id == kGetName) {
        if (!core.name().empty())
            call.result = player->raz1()->newString(core.name().c_str());
        return;
    }
    if (!core.hasPath())
        return;
    switch (id) {
    case kGetType: {
        std::string type = fileTypeOfName(core.name());
        if (!type.empty())
            call.result = player->raz1()->newString(type.c_str());
        break;
    }
    case kGetSize: {
        uint64_t size = 0;
        call.result = player->raz1()->newNumber(fileSizeOf(core.path(), &size) ? double(size) : 0.0);
        break;
    }
    case kGetModificationDate:
    case kGetCreationDate: {
        double modified = 0, created = 0;
        if (fileTimesOf(core.path(), &modified, &created))
            call.result = newLegacyDate(player, id == kGetCreationDate ? created : modified);
        break;
    }
    default:
        // creator: files carry no creator codes here.
        break;
    }
}

// ---- the list ----

class LegacyFileList final : public Raz1NativePeer, public FileListOwner {
public:
    LegacyFileList(CorePlayer* player, Raz1Object* object) : player_(player), object_(object) {}
    ~LegacyFileList() override {
        if (FileReferenceManager* manager = existingFileReferencesOf(player_))
            manager->forgetList(this);
    }

    void filesChosen(const std::vector<std::string>& paths) override {
        SecurityContextScope scope(player_, contextOf(player_, object_));
        for (const std::string& path : paths)
            addLegacyListEntry(path);
    }
    void listEvent(bool selected) override { broadcast(player_, object_, selected ? "onSelect" : "onCancel"); }
    void releaseListHold() override {}
    int32_t chosenCount() override {
        Raz1Object* list = fileList();
        return list ? list->getLength() : 0;
    }
    FileReferenceCore* chosenCoreAt(int32_t index) override {
        Raz1Object* list = fileList();
        Raz1Value v;
        if (!list || index < 0 || !list->getElement(index, &v))
            return nullptr;
        LegacyFileReference* file = fileReferenceOf(v);
        return file ? &file->core() : nullptr;
    }

private:
    Raz1Object* fileList() {
        Raz1Value list;
        if (!player_->raz1()->getMemberByName(object_, "fileList", &list, 0, nullptr) || !list.isObject())
            return nullptr;
        return list.object();
    }
    // A new file reference of the content's class for the path, pushed on
    // the list's "fileList".
    void addLegacyListEntry(const std::string& path) {
        Raz1Object* list = fileList();
        if (!list)
            return;
        Raz1Value made = Raz1Geometry::constructGlobalClass(player_, "zarvel.net.FileReference", 0, nullptr);
        LegacyFileReference* file = fileReferenceOf(made);
        if (!file)
            return;
        file->core().setFile(path, kFileMayUpload | kFileMayLoad);
        list->push(made, 0);
    }

    CorePlayer* player_;
    Raz1Object* object_;
};

void releaseLegacyFileList(Raz1Object* object, uintptr_t nativeData) { releaseNativePeer(object, nativeData); }

LegacyFileList* fileListOf(CorePlayer* player, Raz1Object* object) {
    if (object->nativeHandler() == releaseLegacyFileList && object->nativeData())
        return static_cast<LegacyFileList*>(reinterpret_cast<Raz1NativePeer*>(object->nativeData()));
    if (!isPlainNativeReceiver(object))
        return nullptr;
    auto* list = new LegacyFileList(player, object);
    object->setNativeData(reinterpret_cast<uintptr_t>(static_cast<Raz1NativePeer*>(list)));
    object->setNativeHandler(releaseLegacyFileList);
    return list;
}

}  // namespace legacy_file

void raz1DispatchFileReference(Raz1NativeCall& call) {
    using namespace legacy_file;
    CorePlayer* player = call.player;
    Raz1Object* self = call.thisValue.isObject() ? call.thisValue.object() : nullptr;
    if (call.methodNumber == kConstructor) {
        Raz1Value first = call.arg(0);
        Raz1Object* object = first.isObject() ? first.object() : nullptr;
        if (!object)
            return;
        addFileProperties(player, object);
        if (isPlainNativeReceiver(object))
            markFileReference(player, object);
        return;
    }
    LegacyFileReference* file = fileReferenceOf(call.thisValue);
    if (!file)
        return;
    SecurityContext* context = contextOf(player, self);
    // The configuration first (LocalFileReadDisable refuses both kinds).
    call.result = Raz1Value::fromBool(false);
    if (fileTransferRefused(player, context, FileTransfer::Upload) && fileTransferRefused(player, context, FileTransfer::Download))
        return;
    if (call.methodNumber >= kGetName) {
        call.result = Raz1Value::undefined();
        property(call, file);
        return;
    }
    switch (call.methodNumber) {
    case kBrowse: browse(call, file, context); break;
    case kUpload: upload(call, file, context); break;
    case kDownload: download(call, file, context); break;
    case kCancel: {
        FileReferenceCore& core = file->core();
        core.cancelTransfer();
        core.stopLoadSave();
        core.releaseScriptObject();
        core.endOperation();
        call.result = Raz1Value::undefined();
        break;
    }
    default:
        call.result = Raz1Value::undefined();
        break;
    }
}

void raz1DispatchFileReferenceList(Raz1NativeCall& call) {
    using namespace legacy_file;
    CorePlayer* player = call.player;
    Raz1Object* self = call.thisValue.isObject() ? call.thisValue.object() : nullptr;
    if (!self || call.methodNumber != kBrowse)
        return;
    call.result = Raz1Value::fromBool(false);
    SecurityContext* context = contextOf(player, self);
    if (fileTransferRefused(player, context, FileTransfer::Upload) ||
        player->contentContexts().networkingMode() == kNetworkingNone || !player->isPrivilegedContent(context))
        return;
    std::vector<FileFilterEntry> table;
    if (call.argc >= 1 && !legacyFilterTable(player, call.args[0], &table))
        return;
    FileReferenceManager& manager = fileReferencesOf(player);
    LegacyFileList* list = manager.dialogOpen() ? nullptr : fileListOf(player, self);
    if (!list)
        return;
    self->setMemberByName("fileList", Raz1Value::fromObject(player->raz1()->newArray()), 0);
    call.result = Raz1Value::fromBool(manager.browseList(list, std::move(table)));
}

}  // namespace tuvo
