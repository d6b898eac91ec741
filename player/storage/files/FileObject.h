// The native half of File (File.as): the file record (native path,
// permission flags, redline), the access checks every operation starts
// with, and where a File's operations run: a File below the application
// directory (flag 64) or the storage directory (flag 16) is reached through
// a ConfinedRoot over that directory, so that no component of its path (a
// link included) leads outside; any other File is a path of the whole file
// system, which the application's own content may use.
#pragma once

#include <cstdint>
#include <string>

#include "player/api/net/FileReferenceObject.h"
#include "player/net/file/FileDialogJob.h"
#include "player/storage/files/ConfinedRoot.h"
#include "vm/exec/ClassClosure.h"
#include "vm/gc/WriteBarrier.h"

namespace tuvo {

class ArrayObject;
class FileTask;
class MethodEnv;
class PlayerTopScope;
struct NativeClassEntry;

// The permission flags of a File.
enum FilePermissionFlags : uint8_t {
    kFileFlagUpload = 1,         // reading needs no privilege
    kFileFlagProgrammatic = 8,   // the path was set by script
    kFileFlagLocalStore = 16,    // below the storage directory (app-storage:)
    kFileFlagTemp = 32,          // a temporary file
    kFileFlagAppResource = 64,   // below the application directory (app:)
};

// Where a File's operations run: its root and its path relative to it.
struct FileLocation {
    ConfinedRoot root{"/", Confinement::None};
    std::string relative;
};

class FileObject final : public FileReferenceObject, public FileListOwner {
public:
    static void* create(void* classObject);
    FileObject(DispatchTable* vt, ScriptObject* proto) : FileReferenceObject(vt, proto) {}
    ~FileObject() override;
    bool gcTrace(GC* gc, size_t cursor) override;

    // The application names a File's file itself: any path it holds may be
    // uploaded or read.
    bool namedFile(std::string& path, uint8_t& flags) override;

    const std::string& nativePath() const { return nativePath_; }
    uint8_t flags() const { return flags_; }
    uint32_t redline() const { return redline_; }
    bool hasPath() const { return !nativePath_.empty(); }
    void setFileInfo(std::string path, uint8_t flags, uint32_t redline) {
        nativePath_ = std::move(path);
        flags_ = flags;
        redline_ = redline;
    }
    FileLocation location() const;

    // ---- the access checks (a refusal raises; no path: 2037) ----
    void checkReadAccess(MethodEnv* env);
    void checkWriteAccess(MethodEnv* env);
    void checkPathAccess(MethodEnv* env);

    // The one asynchronous operation in flight, or null.
    FileTask* pendingTask() const { return pendingTask_; }
    void setPendingTask(FileTask* task) { pendingTask_ = task; }
    bool preventBackup = false;

    // ---- the dialogs (FileBrowse.cpp) ----
    // A chosen file to open, target or directory becomes the File's path.
    void fileEvent(FileEvent kind, int32_t detail) override;
    // browseForOpenMultiple: the chosen files, new Files, until the event.
    void filesChosen(const std::vector<std::string>& paths) override;
    void listEvent(bool selected) override;
    void releaseListHold() override;
    int32_t chosenCount() override;
    FileReferenceCore* chosenCoreAt(int32_t index) override;
    // A dialog for several files is open for the File.
    bool inListDialog = false;

private:
    RCMember<ArrayObject> chosenFiles_;
    std::string nativePath_;
    uint8_t flags_ = 0;
    uint32_t redline_ = 0;
    FileTask* pendingTask_ = nullptr;
};

class FileClass final : public ClassClosure {
public:
    static void* createClass(void* classTable);
    explicit FileClass(DispatchTable* vt);
};

void nativeClass_FileClass(NativeClassEntry& e);

// A privilege of the calling content (SecurityError named after it when
// refused).
void checkFilePrivilege(MethodEnv* env, const char* privilege);
// Raises an IOError (or the class given) with a file error id.
[[noreturn]] void raiseFileError(MethodEnv* env, int32_t id, uint32_t errorClass = 0);
// A File made for the script (a new File with a record).
FileObject* newFileObject(PlayerTopScope* top, const std::string& path, uint8_t flags, uint32_t redline);

}  // namespace tuvo
