// A File's dialogs (browseForOpen, browseForOpenMultiple, browseForSave,
// browseForDirectory): sessions of the FileReference machinery, answered by
// the player's dialog provider as FileReference's own dialogs are (a player
// without one cancels every dialog). The choice becomes the File's path
// (or, for several files, new Files in the "selectMultiple" event), and the
// File hears "select", "selectMultiple" or "cancel" on a later frame.
#include "PlayerClassNumbers.h"
#include "player/api/events/GuardedDelivery.h"
#include "player/api/events/dispatch/ReportingScriptErrors.h"
#include "player/core/CorePlayer.h"
#include "player/core/PlayerMessages.h"
#include "player/core/PlayerTopScope.h"
#include "player/core/PlayerVMCore.h"
#include "player/net/file/FileReferenceCore.h"
#include "player/net/file/FileReferenceManager.h"
#include "player/storage/files/FileObject.h"
#include "vm/builtins/ArrayClass.h"
#include "vm/builtins/ArrayObject.h"
#include "vm/exec/MethodEnv.h"
#include "vm/gc/GC.h"

namespace tuvo {

namespace {

constexpr int32_t kFileErrorDialogOpen = 2041;

enum class BrowseKind { Open, OpenMultiple, Save, Directory };

PlayerTopScope* browseScope(MethodEnv* env) { return static_cast<PlayerTopScope*>(env->toplevel()); }

void browseFor(MethodEnv* env, ScriptValue* argv, int32_t argc, BrowseKind kind) {
    auto* self = static_cast<FileObject*>(valuePointer(argv[0]));
    PlayerTopScope* scope = browseScope(env);
    CorePlayer* player = scope->playerCore()->player();
    // A player that is not its own root (a worker's) has no dialogs.
    if (!player->isPrimaryPlayer())
        return;
    // Files need no storage permission here (FileReference.permissionStatus
    // answers "granted"): the caller's privilege decides.
    checkFilePrivilege(env, kind == BrowseKind::Save ? "fileWrite" : "fileRead");
    ScriptValue title = argc >= 1 ? argv[1] : kUndefinedValue;
    if (isNullOrUndefined(title))
        scope->raiseNullArgumentError("title");
    FileReferenceManager& manager = fileReferencesOf(player);
    if (manager.dialogOpen())
        raiseFileError(env, kFileErrorDialogOpen, kClassIllegalOperationError);
    std::vector<FileFilterEntry> filters;
    if (kind == BrowseKind::Open || kind == BrowseKind::OpenMultiple)
        filters = parseFilterArray(env, argc >= 2 ? argv[2] : kNullObject);
    FileReferenceCore* core = self->fileCore();
    core->captureRequester(scope->callerSecurityContext());
    // The core pins the File until the dialog's last event.
    core->holdOwner();
    if (kind == BrowseKind::OpenMultiple) {
        self->inListDialog = true;
        manager.startDialog(std::make_unique<FileDialogJob>(player, self, std::move(filters)));
        return;
    }
    FileDialogJob::Kind job = kind == BrowseKind::Open   ? FileDialogJob::Kind::OpenOne
                              : kind == BrowseKind::Save ? FileDialogJob::Kind::SavePath
                                                         : FileDialogJob::Kind::Directory;
    manager.startDialog(std::make_unique<FileDialogJob>(player, job, core, std::move(filters), self->nativePath()));
}

}  // namespace

void FileObject::fileEvent(FileEvent kind, int32_t detail) {
    // A dialog's choice names the file: an opened file may be read without
    // a privilege (as an uploaded one), a chosen target or directory is the
    // user's and may be written.
    if (kind == FileEvent::Selected) {
        FileReferenceCore* core = fileCore();
        setFileInfo(core->path(), (core->fileFlags() & kFileMayUpload) ? kFileFlagUpload : 0, 0);
    }
    FileReferenceObject::fileEvent(kind, detail);
}

void FileObject::filesChosen(const std::vector<std::string>& paths) {
    auto* scope = static_cast<PlayerTopScope*>(toplevel());
    runReportingScriptErrors(playerCore(), [&] {
        ArrayObject* files = newArray(scope, uint32_t(paths.size()));
        for (const std::string& path : paths) {
            FileObject* f = newFileObject(scope, path, 0, 0);
            f->setFileInfo(path, kFileFlagUpload, 0);
            files->push(f->toValue());
        }
        chosenFiles_.set(this, files);
    });
}

void FileObject::listEvent(bool selected) {
    PlayerVMCore* core = playerCore();
    ArrayObject* files = chosenFiles_.get();
    chosenFiles_.set(this, nullptr);
    if (!selected || !files) {
        dispatchSimpleEvent(core->constantString(kPlayerStrCancel), EventBubbles::No, EventCancelable::No);
        return;
    }
    deliverGuarded(this, core->internStringLatin1("selectMultiple"), DeliveryForm::WithPath, nullptr,
                   [&](String* type) {
                       ScriptValue args[5] = {kNullObject, stringToValue(type), kFalseValue, kFalseValue,
                                              files->toValue()};
                       return constructPlayerEvent(this, kPlayerFileListEvent, args, 4);
                   });
}

void FileObject::releaseListHold() {
    inListDialog = false;
    fileCore()->releaseScriptObject();
}

int32_t FileObject::chosenCount() {
    ArrayObject* files = chosenFiles_.get();
    return files ? int32_t(files->getLength()) : 0;
}

FileReferenceCore* FileObject::chosenCoreAt(int32_t index) {
    ArrayObject* files = chosenFiles_.get();
    if (!files || index < 0 || uint32_t(index) >= files->getLength())
        return nullptr;
    return static_cast<FileObject*>(asObject(files->get(uint32_t(index))))->fileCore();
}

ScriptValue native_File_browseForOpen(MethodEnv* env, int32_t argc, ScriptValue* argv) {
    browseFor(env, argv, argc, BrowseKind::Open);
    return kUndefinedValue;
}

ScriptValue native_File_browseForOpenMultiple(MethodEnv* env, int32_t argc, ScriptValue* argv) {
    browseFor(env, argv, argc, BrowseKind::OpenMultiple);
    return kUndefinedValue;
}

ScriptValue native_File_browseForSave(MethodEnv* env, int32_t argc, ScriptValue* argv) {
    browseFor(env, argv, argc, BrowseKind::Save);
    return kUndefinedValue;
}

ScriptValue native_File_browseForDirectory(MethodEnv* env, int32_t argc, ScriptValue* argv) {
    browseFor(env, argv, argc, BrowseKind::Directory);
    return kUndefinedValue;
}

}  // namespace tuvo
