// The natives of File.as: the file record, the access checks, the
// standard directories, the synchronous operations and the start of the
// asynchronous ones (FileTask).
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "BuiltinClassNumbers.h"
#include "PlayerClassNumbers.h"
#include "player/base/BackgroundJob.h"
#include "player/base/PlatformFileSystem.h"
#include "player/core/CorePlayer.h"
#include "player/core/PlayerTopScope.h"
#include "player/core/PlayerVMCore.h"
#include "player/net/file/FileReferenceManager.h"
#include "player/security/ApplicationSecurityHost.h"
#include "player/security/SecurityContext.h"
#include "player/storage/files/BackgroundWorker.h"
#include "player/storage/files/FileOperations.h"
#include "player/storage/files/FileTask.h"
#include "vm/builtins/ArrayClass.h"
#include "vm/builtins/ArrayObject.h"
#include "vm/builtins/NativeClassDescription.h"
#include "vm/core/String.h"
#include "vm/core/TextWriter.h"
#include "vm/exec/ExecCore.h"
#include "vm/exec/MethodEnv.h"
#include "vm/exec/Traits.h"
#include "vm/gc/GC.h"

namespace tuvo {

namespace {

// The casts here and in selfOf are unchecked: these natives must be bound to File alone and run
// under a player's top scope.
PlayerTopScope* scopeOf(MethodEnv* env) { return static_cast<PlayerTopScope*>(env->toplevel()); }
PlayerVMCore* coreOf(MethodEnv* env) { return scopeOf(env)->playerCore(); }
CorePlayer* playerOf(MethodEnv* env) { return coreOf(env)->player(); }
FileObject* selfOf(ScriptValue* argv) { return static_cast<FileObject*>(objectOf(argv[0])); }

// Copies by length, not up to a NUL, so an embedded NUL survives and the path checks in
// pathFromUrl and _setFileInfo can find it. Null becomes the empty string.
std::string utf8Of(String* s) {
    if (!s)
        return {};
    StringUtf8Copy c(s);
    return std::string(c.c_str(), size_t(c.length()));
}

ScriptValue textValue(MethodEnv* env, const std::string& text) {
    return stringToValue(
        env->core()->newStringUTF8(reinterpret_cast<const uint8_t*>(text.data()), int32_t(text.size())));
}

// The realm of the script code now running, or null when there is no code context or it carries no
// security context. Callers must allow for null.
SecurityRealm* callerRealm(MethodEnv* env) {
    PlayerCodeContext* c = PlayerCodeContext::fromCodeContext(env->core()->currentCodeContext());
    return c && c->securityContext() ? c->securityContext()->exactRealm() : nullptr;
}

// An unknown realm or one without a type name counts as not the application, so the privilege is
// asked for instead.
bool callerIsApplication(MethodEnv* env) {
    SecurityRealm* realm = callerRealm(env);
    return realm && realm->sandboxTypeName() && std::strcmp(realm->sandboxTypeName(), "application") == 0;
}

// A directory of the file service, as script gets it (IllegalOperationError
// 2014 when the platform has none).
template <class Query>
ScriptValue directoryOf(MethodEnv* env, Query query) {
    // No file service, a failed query and an empty answer all end in the same error, so script
    // never receives "" as a directory.
    ZarvelString path;
    PlatformFileSystem* fs = playerOf(env)->fileSystem();
    if (!fs || !query(fs, path) || path.length() == 0)
        raiseFileError(env, kErrorFeatureUnavailable, kClassIllegalOperationError);
    return textValue(env, path.c_str());
}

// The other File of a copy or a move (a FileReference that is no File has
// no path of its own here).
FileObject* destinationOf(MethodEnv* env, ScriptValue value) {
    // Null must be caught before objectOf and the traits are read.
    if (isNull(value))
        scopeOf(env)->raiseNullArgumentError("destination");
    ScriptObject* o = objectOf(value);
    // The subtype test is what makes the static_cast below valid: script may pass any
    // FileReference, and only a File has the FileObject layout.
    Traits* fileTraits = scopeOf(env)->playerClassTraits(kPlayerFile);
    if (!fileTraits || !o->traits()->isSubtypeOf(fileTraits))
        raiseFileError(env, kFileErrorInvalidCall, kClassIllegalOperationError);
    auto* dest = static_cast<FileObject*>(o);
    if (!dest->hasPath())
        raiseFileError(env, kFileErrorInvalidCall, kClassIllegalOperationError);
    return dest;
}

// A copy only reads its source, but a move also removes it, so the source then needs write access.
// The destination is written either way. The source is checked first, so its error wins when both
// would be refused.
void checkTransfer(MethodEnv* env, FileObject* self, FileObject* dest, Transfer kind) {
    if (kind == Transfer::Copy)
        self->checkReadAccess(env);
    else
        self->checkWriteAccess(env);
    dest->checkWriteAccess(env);
}

// For the FileErrorId results of the synchronous operations; raiseFileError does not come back, so
// the native's normal return is reached on success only.
void raiseIfFailed(MethodEnv* env, FileErrorId e) {
    if (e != kFileErrorNone)
        raiseFileError(env, e);
}

// Starts an asynchronous operation: one at a time for a File.
FileTask* startTask(MethodEnv* env, FileObject* self, FileTaskKind kind) {
    // Checked before the allocation, so a refused start leaves no task to free. The task gets a
    // location computed now, so a later change of the File's path does not redirect it.
    if (self->pendingTask())
        raiseFileError(env, kFileErrorInvalidCall, kClassIllegalOperationError);
    return new FileTask(self, kind, self->location());
}

// Once the post succeeds the task belongs to the background machinery and may already be running,
// so callers set its options first and don't touch it afterwards.
void postTask(MethodEnv* env, FileTask* task) {
    if (postBackgroundJob(playerOf(env), task))
        return;
    // The raise leaves this function, so the cleanup has to come first: the task is cut from its
    // File, then freed. Disposing of it while still attached could leave the File with a dead
    // pendingTask().
    task->detach();
    BackgroundJob::dispose(task);
    raiseFileError(env, kFileErrorNoResources);
}

// The characters a file: URL escapes (besides the bytes it keeps).
const char kUrlEscaped[] = " %<>\\^`\"{|}[];?:@&=+$,#";

}  // namespace

// ---- the object ----

void* FileObject::create(void* classObject) {
    // The memory is sized by the traits of the class's own instance table, which leaves room for
    // the slots of a script subclass behind the C++ fields.
    auto* c = static_cast<ClassClosure*>(classObject);
    DispatchTable* it = c->instanceTable();
    return ::new (ScriptObject::allocate(gcOf(c), it->traits())) FileObject(it, c->prototype());
}

// Both the task and the dialog manager can hold a raw pointer to this File, so each is told before
// the memory goes.
FileObject::~FileObject() {
    if (pendingTask_)
        pendingTask_->fileDestroyed();
    // inListDialog is set by browseForOpenMultiple and cleared in releaseListHold. The manager is
    // looked up, not created, because it may already be gone when the player shuts down.
    if (inListDialog)
        if (FileReferenceManager* manager = existingFileReferencesOf(playerCore()->player()))
            manager->forgetList(this);
}

// Between filesChosen and listEvent the array of chosen Files is reachable through this field
// alone; unmarked, it could be collected before the "selectMultiple" event is built.
bool FileObject::gcTrace(GC* gc, size_t cursor) {
    gc->markObject(chosenFiles_.get());
    return FileReferenceObject::gcTrace(gc, cursor);
}

// Both outputs are written even when there is no path; the return value alone tells whether they
// name a file.
bool FileObject::namedFile(std::string& path, uint8_t& flags) {
    path = nativePath_;
    flags = uint8_t(flags_ | kFileMayUpload | kFileMayLoad | kFileWriteTarget | kFileIsFileObject);
    return !path.empty();
}

// Splits the path at redline_, the length of the root part. With a local store file
// "/data/app/store/a/b.txt" and a redline of 15, the root is "/data/app/store" and the relative
// part "a/b.txt". A redline equal to the path's length names the root itself, with an empty
// relative part.
FileLocation FileObject::location() const {
    FileLocation l;
    bool rooted = (flags_ & (kFileFlagLocalStore | kFileFlagAppResource)) && redline_ > 0 &&
                  redline_ <= nativePath_.size();
    if (rooted) {
        // Beneath confines every later lookup to this directory. A path that would leave it fails
        // with EXDEV, which fileErrorOfErrno reports as access denied.
        l.root = ConfinedRoot(nativePath_.substr(0, redline_), Confinement::Beneath);
        l.relative = nativePath_.substr(redline_);
    } else {
        l.relative = nativePath_;
    }
    // The relative part must not begin with a slash, whichever branch made it. Without a confined
    // root "/home/x" becomes "home/x", and "/" becomes empty.
    while (!l.relative.empty() && l.relative.front() == '/')
        l.relative.erase(l.relative.begin());
    return l;
}

// The first flag that matches decides, so the order matters: a file the user chose to open passes
// before any privilege is asked for, even if other flags are set too.
void FileObject::checkReadAccess(MethodEnv* env) {
    if (!hasPath())
        raiseFileError(env, kFileErrorInvalidCall, kClassIllegalOperationError);
    if (flags_ & kFileFlagUpload)
        return;
    if (flags_ & kFileFlagTemp)
        return checkFilePrivilege(env, "fileTemp");
    if (flags_ & kFileFlagLocalStore)
        return checkFilePrivilege(env, "fileAppstore");
    // Only the application's own code reads its resources freely; other callers fall through and
    // need the general "fileRead".
    if ((flags_ & kFileFlagAppResource) && callerIsApplication(env))
        return;
    checkFilePrivilege(env, "fileRead");
}

void FileObject::checkWriteAccess(MethodEnv* env) {
    if (!hasPath())
        raiseFileError(env, kFileErrorInvalidCall, kClassIllegalOperationError);
    // With neither flag the path came from a save or directory dialog, where fileEvent stores
    // flags of 0, and the user's choice is the permission. A file picked for opening carries
    // kFileFlagUpload and goes on to the checks, since being allowed to read it says nothing about
    // writing.
    if (!(flags_ & (kFileFlagUpload | kFileFlagProgrammatic)))
        return;
    // Has to stand before the privilege checks below, or their error would be raised first. When
    // the host permits the write, control still falls through to them, usually to "fileWrite".
    if (flags_ & kFileFlagAppResource) {
        // The application's own directory is read-only to it: a refused
        // write is the access error of files (3001 and its text), not a
        // SecurityError carrying only the privilege's name and no number.
        ApplicationSecurityHost* host = coreOf(env)->hostObject();
        if (host && !host->permits("fileWriteResource", callerRealm(env)))
            raiseFileError(env, kFileErrorAccessDenied, kClassSecurityError);
    }
    if (flags_ & kFileFlagTemp)
        return checkFilePrivilege(env, "fileTemp");
    if (flags_ & kFileFlagLocalStore)
        return checkFilePrivilege(env, "fileAppstore");
    checkFilePrivilege(env, "fileWrite");
}

// Learning where a file lies is a privilege of its own, so a File that may be read without one,
// such as an opened file, still needs it here.
void FileObject::checkPathAccess(MethodEnv* env) {
    if (!hasPath())
        raiseFileError(env, kFileErrorInvalidCall, kClassIllegalOperationError);
    checkFilePrivilege(env, "filePathAccess");
}

void* FileClass::createClass(void* classTable) {
    auto* t = static_cast<DispatchTable*>(classTable);
    return ::new (ScriptObject::allocate(gcOf(t), t->traits())) FileClass(t);
}

// Hands FileObject::create to the base class as the instance factory, so constructing a File from
// script or from newFileObject ends up there.
FileClass::FileClass(DispatchTable* vt) : ClassClosure(vt, &FileObject::create) { createPrototype(); }

// Slot offsets equal the C++ sizes, so the script slots start right behind the native fields.
// sizeof keeps both in step when a field is added to either class.
void nativeClass_FileClass(NativeClassEntry& e) {
    e.createClass = reinterpret_cast<uintptr_t>(&FileClass::createClass);
    e.classSize = e.classSlotOffset = uint16_t(sizeof(FileClass));
    e.instanceSize = e.instanceSlotOffset = uint16_t(sizeof(FileObject));
}

// Returns nothing and callers simply carry on, so a refusal has to leave through an error raised
// by the host.
void checkFilePrivilege(MethodEnv* env, const char* privilege) {
    ApplicationSecurityHost* host = coreOf(env)->hostObject();
    SecurityRealm* realm = callerRealm(env);
    if (host)
        host->checkPermission(privilege, realm);
}

// An errorClass of 0 selects IOError. Callers go on to dereference what they have just tested, so
// this must never return to them.
void raiseFileError(MethodEnv* env, int32_t id, uint32_t errorClass) {
    PlayerTopScope* top = scopeOf(env);
    top->playerCore()->raisePlayerError(top->builtinClass(errorClass ? errorClass : kClassIOError), id);
}

// Constructs through the script class with no arguments, argv[0] being the receiver, and fills in
// the path afterwards. The programmatic flag is added to whatever the caller passes, so that
// checkWriteAccess asks for a privilege: no user picked this path.
FileObject* newFileObject(PlayerTopScope* top, const std::string& path, uint8_t flags, uint32_t redline) {
    ClassClosure* cls = top->playerClass(kPlayerFile);
    ScriptValue argv[2] = {cls->toValue(), kNullObject};
    auto* f = static_cast<FileObject*>(objectOf(cls->construct(0, argv)));
    f->setFileInfo(path, uint8_t(flags | kFileFlagProgrammatic), redline);
    return f;
}

// ---- class natives ----

ScriptValue native_File_initSeparator(MethodEnv* env, int32_t, ScriptValue*) { return textValue(env, "/"); }

ScriptValue native_File_initSystemCharset(MethodEnv* env, int32_t, ScriptValue*) {
    // The system's text is UTF-8 (code page 65001).
    return textValue(env, "utf-8");
}

ScriptValue native_File_initUserDir(MethodEnv* env, int32_t, ScriptValue*) {
    return directoryOf(env, [](PlatformFileSystem* fs, ZarvelString& p) { return fs->userDirectory(p); });
}

ScriptValue native_File_initDocumentsDir(MethodEnv* env, int32_t, ScriptValue*) {
    return directoryOf(env, [](PlatformFileSystem* fs, ZarvelString& p) { return fs->userDocumentsDirectory(p); });
}

ScriptValue native_File_initDesktopDir(MethodEnv* env, int32_t, ScriptValue*) {
    return directoryOf(env, [](PlatformFileSystem* fs, ZarvelString& p) { return fs->desktopDirectory(p); });
}

// Uses documentsDirectory, which is a different query from the userDocumentsDirectory of
// initDocumentsDir; mixing them up would move the application's data.
ScriptValue native_File_initAppDataDirRoot(MethodEnv* env, int32_t, ScriptValue*) {
    return directoryOf(env, [](PlatformFileSystem* fs, ZarvelString& p) { return fs->documentsDirectory(p); });
}

ScriptValue native_File_initCacheDir(MethodEnv* env, int32_t, ScriptValue*) {
    return directoryOf(env, [](PlatformFileSystem* fs, ZarvelString& p) { return fs->cacheDirectory(p); });
}

// Does not go through directoryOf because it needs the "file" privilege and reports a missing
// directory as an invalid call rather than an unavailable feature.
ScriptValue native_File_initAppResourceDir(MethodEnv* env, int32_t, ScriptValue*) {
    checkFilePrivilege(env, "file");
    ZarvelString path;
    PlatformFileSystem* fs = playerOf(env)->fileSystem();
    if (!fs || !fs->bundleDirectory(path) || path.length() == 0)
        raiseFileError(env, kFileErrorInvalidCall, kClassIllegalOperationError);
    return textValue(env, path.c_str());
}

namespace {

enum class TemporaryKind { File, Directory };

// A new temporary file or directory "ZarvelTmp.XXXXXX" in the system's
// temporary directory, for the user alone (0600, 0700): the directory is
// shared with every user of the machine.
ScriptValue makeTemporary(MethodEnv* env, TemporaryKind kind) {
    const bool directory = kind == TemporaryKind::Directory;
    checkFilePrivilege(env, "fileWrite");
    ZarvelString dir;
    PlatformFileSystem* fs = playerOf(env)->fileSystem();
    if (!fs || !fs->temporaryDirectory(dir))
        raiseFileError(env, kErrorFeatureUnavailable, kClassIllegalOperationError);
    std::string pattern = joinPath(dir.c_str(), "ZarvelTmp.XXXXXX");
    // mkdtemp and mkstemp write the chosen letters over the X's in place, so they need a writable,
    // NUL-terminated copy. "/tmp/ZarvelTmp.XXXXXX" may come back as "/tmp/ZarvelTmp.a1B2c3".
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back(0);
    if (directory) {
        if (!mkdtemp(name.data()))
            raiseFileError(env, kErrorFeatureUnavailable, kClassIllegalOperationError);
    } else {
        // mkstemp picks the name and creates the file in one step, so two callers can't get the
        // same one. Only the name is wanted: the descriptor is closed at once or it would leak,
        // and the empty file stays to keep the name taken.
        int fd = mkstemp(name.data());
        if (fd < 0)
            raiseFileError(env, kErrorFeatureUnavailable, kClassIllegalOperationError);
        ::close(fd);
    }
    return textValue(env, name.data());
}

}  // namespace

ScriptValue native_File__createTempFile(MethodEnv* env, int32_t, ScriptValue*) {
    return makeTemporary(env, TemporaryKind::File);
}

ScriptValue native_File__createTempDirectory(MethodEnv* env, int32_t, ScriptValue*) {
    return makeTemporary(env, TemporaryKind::Directory);
}

ScriptValue native_File_urlFromPath(MethodEnv* env, int32_t, ScriptValue* argv) {
    std::string path = utf8Of(isNull(argv[1]) ? nullptr : stringOf(argv[1]));
    if (path.empty())
        raiseFileError(env, kFileErrorInvalidCall, kClassIllegalOperationError);
    static const char kDigits[] = "0123456789ABCDEF";
    std::string url = "file://";
    for (char c : path) {
        // strchr also matches the terminator of the set, so without the test of c a NUL byte would
        // count as a listed character.
        if (std::strchr(kUrlEscaped, c) && c) {
            url += '%';
            url += kDigits[uint8_t(c) >> 4];
            url += kDigits[uint8_t(c) & 15];
        } else {
            url += c;
        }
    }
    return textValue(env, url);
}

ScriptValue native_File_pathFromUrl(MethodEnv* env, int32_t, ScriptValue* argv) {
    std::string url = utf8Of(isNull(argv[1]) ? nullptr : stringOf(argv[1]));
    if (url.compare(0, 7, "file://") != 0)
        raiseFileError(env, kFileErrorInvalidCall, kClassIllegalOperationError);
    std::string encoded = url.substr(7);
    std::string path;
    for (size_t i = 0; i < encoded.size(); ++i) {
        // Only a percent sign with two hex digits after it is decoded; "%zz" or a lone "%" at the
        // end is kept as it stands. The digit tests also keep stoi from throwing.
        if (encoded[i] == '%' && i + 2 < encoded.size() && std::isxdigit(uint8_t(encoded[i + 1])) &&
            std::isxdigit(uint8_t(encoded[i + 2]))) {
            path += char(std::stoi(encoded.substr(i + 1, 2), nullptr, 16));
            // Steps over the digits, so decoded text is not decoded again: "%2541" gives "%41",
            // not "A".
            i += 2;
        } else {
            path += encoded[i];
        }
    }
    // A NUL would cut the path the system sees short of the one checked.
    if (path.empty() || path[0] != '/' || path.find('\0') != std::string::npos)
        raiseFileError(env, kFileErrorInvalidCall, kClassIllegalOperationError);
    return textValue(env, path);
}

// The file system has a single root here, so the array holds one File. Getting it grants nothing
// more: newFileObject marks it programmatic, and each use of it is checked again.
ScriptValue native_File_getRootDirectories(MethodEnv* env, int32_t, ScriptValue*) {
    checkFilePrivilege(env, "fileRead");
    ArrayObject* roots = newArray(scopeOf(env), 1);
    roots->push(newFileObject(scopeOf(env), "/", 0, 0)->toValue());
    return roots->toValue();
}

// A null argument or a File without a path answers null instead of raising, unlike the flag and
// redline natives below.
ScriptValue native_File__getNativePathFor(MethodEnv* env, int32_t, ScriptValue* argv) {
    if (isNull(argv[1]) || !static_cast<FileObject*>(objectOf(argv[1]))->hasPath())
        return kNullObject;
    return textValue(env, static_cast<FileObject*>(objectOf(argv[1]))->nativePath());
}

ScriptValue native_File__getFlagsFor(MethodEnv* env, int32_t, ScriptValue* argv) {
    if (isNull(argv[1]))
        scopeOf(env)->raiseNullArgumentError("fileReference");
    return uintToValue(static_cast<FileObject*>(objectOf(argv[1]))->flags());
}

ScriptValue native_File__getRedlineFor(MethodEnv* env, int32_t, ScriptValue* argv) {
    if (isNull(argv[1]))
        scopeOf(env)->raiseNullArgumentError("fileReference");
    return uintToValue(static_cast<FileObject*>(objectOf(argv[1]))->redline());
}

// With no File to judge by, the general read privilege is required.
ScriptValue native_File__checkAccessFor(MethodEnv* env, int32_t, ScriptValue* argv) {
    if (isNull(argv[1]))
        checkFilePrivilege(env, "fileRead");
    else
        static_cast<FileObject*>(objectOf(argv[1]))->checkReadAccess(env);
    return kUndefinedValue;
}

ScriptValue native_File__checkPathAccessFor(MethodEnv* env, int32_t, ScriptValue* argv) {
    if (isNull(argv[1]))
        scopeOf(env)->raiseNullArgumentError("fileReference");
    static_cast<FileObject*>(objectOf(argv[1]))->checkPathAccess(env);
    return kUndefinedValue;
}

ScriptValue native_File__checkUpdateFor(MethodEnv* env, int32_t, ScriptValue* argv) {
    if (isNull(argv[1]))
        scopeOf(env)->raiseNullArgumentError("fileReference");
    static_cast<FileObject*>(objectOf(argv[1]))->checkWriteAccess(env);
    return kUndefinedValue;
}

ScriptValue native_File__setFileInfo(MethodEnv* env, int32_t, ScriptValue* argv) {
    if (isNull(argv[1]))
        scopeOf(env)->raiseNullArgumentError("fileReference");
    // A null path is stored as the empty string, which leaves the File without a path. A NUL is
    // refused because system calls would stop at it and act on a shorter path than the one script
    // sees.
    std::string path = utf8Of(isNull(argv[2]) ? nullptr : stringOf(argv[2]));
    if (path.find('\0') != std::string::npos)
        raiseFileError(env, kFileErrorBadPathName, kClassArgumentError);
    // Only the low 8 bits of the flags are kept: 0x101 would be stored as 1.
    static_cast<FileObject*>(objectOf(argv[1]))
        ->setFileInfo(path, uint8_t(integerPayload(argv[3])), uint32_t(integerPayload(argv[4])));
    return kUndefinedValue;
}

// ---- instance natives ----

ScriptValue native_File__exists(MethodEnv* env, int32_t, ScriptValue* argv) {
    FileObject* self = selfOf(argv);
    self->checkReadAccess(env);
    FileLocation l = self->location();
    // The link itself is asked about too, so a symbolic link whose target is gone still counts as
    // existing.
    return boolToValue(l.root.exists(l.relative) || l.root.isLink(l.relative));
}

ScriptValue native_File__isDirectory(MethodEnv* env, int32_t, ScriptValue* argv) {
    FileObject* self = selfOf(argv);
    self->checkReadAccess(env);
    FileLocation l = self->location();
    return boolToValue(l.root.isDirectory(l.relative));
}

ScriptValue native_File__isHidden(MethodEnv* env, int32_t, ScriptValue* argv) {
    FileObject* self = selfOf(argv);
    self->checkReadAccess(env);
    const std::string& p = self->nativePath();
    // Looks at the first character of the last component: in "/home/u/.cfg" the last slash is at 7
    // and the dot at 8. Without any slash npos + 1 wraps to 0, the start of the name. The size
    // test keeps "/" from counting as hidden.
    return boolToValue(p.size() > 1 && p[p.rfind('/') + 1] == '.');
}

ScriptValue native_File__isSymbolicLink(MethodEnv* env, int32_t, ScriptValue* argv) {
    FileObject* self = selfOf(argv);
    self->checkReadAccess(env);
    FileLocation l = self->location();
    return boolToValue(l.root.isLink(l.relative));
}

ScriptValue native_File__getSize(MethodEnv* env, int32_t, ScriptValue* argv) {
    FileObject* self = selfOf(argv);
    self->checkReadAccess(env);
    FileLocation l = self->location();
    // A negative size means failure with the reason in errno, which must be read before another
    // call can overwrite it.
    int64_t size = l.root.fileSize(l.relative);
    if (size < 0)
        raiseFileError(env, fileErrorOfErrno(errno));
    // A script Number holds whole sizes exactly up to 2^53 bytes.
    return env->core()->doubleToValue(double(size));
}

ScriptValue native_File__getCanonicalPath(MethodEnv* env, int32_t, ScriptValue* argv) {
    FileObject* self = selfOf(argv);
    if (!self->hasPath())
        raiseFileError(env, kFileErrorInvalidCall, kClassIllegalOperationError);
    char resolved[PATH_MAX];
    std::string path = fullPathOf(self->location());
    // realpath resolves links and dot components but fails when the item doesn't exist; the path
    // is then returned unresolved rather than raising an error.
    return textValue(env, realpath(path.c_str(), resolved) ? resolved : path);
}

// Does nothing when no operation is pending, so script may call it at any time.
ScriptValue native_File__cancel(MethodEnv*, int32_t, ScriptValue* argv) {
    if (FileTask* task = selfOf(argv)->pendingTask())
        task->detach();
    return kUndefinedValue;
}

ScriptValue native_File__getNativePath(MethodEnv* env, int32_t, ScriptValue* argv) {
    FileObject* self = selfOf(argv);
    return self->hasPath() ? textValue(env, self->nativePath()) : kNullObject;
}

ScriptValue native_File_createDirectory(MethodEnv* env, int32_t, ScriptValue* argv) {
    FileObject* self = selfOf(argv);
    self->checkWriteAccess(env);
    raiseIfFailed(env, createDirectoryAt(self->location()));
    return kUndefinedValue;
}

ScriptValue native_File_deleteFile(MethodEnv* env, int32_t, ScriptValue* argv) {
    FileObject* self = selfOf(argv);
    self->checkWriteAccess(env);
    raiseIfFailed(env, deleteFileAt(self->location()));
    return kUndefinedValue;
}

ScriptValue native_File_deleteDirectory(MethodEnv* env, int32_t, ScriptValue* argv) {
    FileObject* self = selfOf(argv);
    self->checkWriteAccess(env);
    // The flag from script decides about a directory that isn't empty: Keep lets the operation
    // fail rather than lose its contents.
    raiseIfFailed(env, deleteDirectoryAt(self->location(),
                                         isTrueValue(argv[1]) ? DirectoryContents::Delete : DirectoryContents::Keep));
    return kUndefinedValue;
}

ScriptValue native_File_moveToTrash(MethodEnv* env, int32_t, ScriptValue* argv) {
    FileObject* self = selfOf(argv);
    self->checkWriteAccess(env);
    raiseIfFailed(env, deleteItemAt(self->location()));
    return kUndefinedValue;
}

ScriptValue native_File_copyTo(MethodEnv* env, int32_t, ScriptValue* argv) {
    FileObject* self = selfOf(argv);
    // The destination is validated before any access check, so a null or pathless one is reported
    // even to a caller without privileges. moveTo and the asynchronous forms keep the same order.
    FileObject* dest = destinationOf(env, argv[1]);
    checkTransfer(env, self, dest, Transfer::Copy);
    raiseIfFailed(env, transferItem(self->location(), dest->location(), Transfer::Copy,
                                    isTrueValue(argv[2]) ? Overwrite::Yes : Overwrite::No));
    return kUndefinedValue;
}

ScriptValue native_File_moveTo(MethodEnv* env, int32_t, ScriptValue* argv) {
    FileObject* self = selfOf(argv);
    FileObject* dest = destinationOf(env, argv[1]);
    checkTransfer(env, self, dest, Transfer::Move);
    raiseIfFailed(env, transferItem(self->location(), dest->location(), Transfer::Move,
                                    isTrueValue(argv[2]) ? Overwrite::Yes : Overwrite::No));
    return kUndefinedValue;
}

ScriptValue native_File_getDirectoryListing(MethodEnv* env, int32_t, ScriptValue* argv) {
    FileObject* self = selfOf(argv);
    self->checkReadAccess(env);
    std::vector<std::string> names;
    raiseIfFailed(env, listDirectoryAt(self->location(), DirectoryRequired::Yes, names));
    ArrayObject* files = newArray(scopeOf(env), uint32_t(names.size()));
    // Entries inherit the directory's flags and redline, so what is listed in a confined store
    // stays confined and under the same privilege. For "/s/app" with a redline of 6, the entry
    // "/s/app/x" keeps the root "/s/app" and gets the relative part "x".
    for (const std::string& name : names)
        files->push(newFileObject(scopeOf(env), joinPath(self->nativePath(), name), self->flags(), self->redline())
                        ->toValue());
    return files->toValue();
}

ScriptValue native_File_deleteFileAsync(MethodEnv* env, int32_t, ScriptValue* argv) {
    FileObject* self = selfOf(argv);
    // Access is checked on the calling thread before a task exists, so a refusal is raised
    // straight from the call, not reported later by an event. The other asynchronous natives do
    // the same.
    self->checkWriteAccess(env);
    postTask(env, startTask(env, self, FileTaskKind::DeleteFile));
    return kUndefinedValue;
}

ScriptValue native_File_deleteDirectoryAsync(MethodEnv* env, int32_t, ScriptValue* argv) {
    FileObject* self = selfOf(argv);
    self->checkWriteAccess(env);
    FileTask* task = startTask(env, self, FileTaskKind::DeleteDirectory);
    // Must be set before the post, since the job may start at once and read it.
    task->contents = isTrueValue(argv[1]) ? DirectoryContents::Delete : DirectoryContents::Keep;
    postTask(env, task);
    return kUndefinedValue;
}

ScriptValue native_File_moveToTrashAsync(MethodEnv* env, int32_t, ScriptValue* argv) {
    FileObject* self = selfOf(argv);
    self->checkWriteAccess(env);
    postTask(env, startTask(env, self, FileTaskKind::MoveToTrash));
    return kUndefinedValue;
}

namespace {

// Shared by copyToAsync and moveToAsync, with the checks of the synchronous forms in the same
// order.
void transferAsync(MethodEnv* env, ScriptValue* argv, Transfer kind) {
    FileObject* self = selfOf(argv);
    FileObject* dest = destinationOf(env, argv[1]);
    checkTransfer(env, self, dest, kind);
    FileTask* task = startTask(env, self, kind == Transfer::Copy ? FileTaskKind::Copy : FileTaskKind::Move);
    // The destination is stored as a location, not as a File, so the job needs no script object
    // and isn't affected when script changes dest meanwhile.
    task->destination = dest->location();
    task->overwrite = isTrueValue(argv[2]) ? Overwrite::Yes : Overwrite::No;
    postTask(env, task);
}

}  // namespace

ScriptValue native_File_copyToAsync(MethodEnv* env, int32_t, ScriptValue* argv) {
    transferAsync(env, argv, Transfer::Copy);
    return kUndefinedValue;
}

ScriptValue native_File_moveToAsync(MethodEnv* env, int32_t, ScriptValue* argv) {
    transferAsync(env, argv, Transfer::Move);
    return kUndefinedValue;
}

ScriptValue native_File_getDirectoryListingAsync(MethodEnv* env, int32_t, ScriptValue* argv) {
    FileObject* self = selfOf(argv);
    self->checkReadAccess(env);
    postTask(env, startTask(env, self, FileTaskKind::List));
    return kUndefinedValue;
}

ScriptValue native_File_get_spaceAvailable(MethodEnv* env, int32_t, ScriptValue* argv) {
    FileObject* self = selfOf(argv);
    self->checkReadAccess(env);
    FileLocation l = self->location();
    // A failed query comes back negative and is answered as 0 rather than as an error, unlike
    // getSize.
    int64_t space = l.root.spaceAvailable(l.relative);
    return env->core()->doubleToValue(space < 0 ? 0 : double(space));
}

namespace {

// The do-not-back-up mark of an item: the freedesktop attribute that backup
// tools read ("false": leave it out).
const char kBackupAttribute[] = "user.xdg.robots.backup";

}  // namespace

// The attribute on disk wins over the field. The field answers only when the File has no path or
// nothing exists there yet.
ScriptValue native_File_get_preventBackup(MethodEnv*, int32_t, ScriptValue* argv) {
    FileObject* self = selfOf(argv);
    if (!self->hasPath())
        return boolToValue(self->preventBackup);
    std::string path = fullPathOf(self->location());
    char value[8];
    // The l form reads the attribute of a link itself, not of its target. One byte is held back
    // for the NUL, because the value is stored without one.
    ssize_t n = lgetxattr(path.c_str(), kBackupAttribute, value, sizeof value - 1);
    // An item that exists without a readable mark is not excluded from backups. A value of more
    // than 7 bytes doesn't fit the buffer, fails as well and so also answers false, which is right
    // since it can't be "false".
    if (n < 0)
        return boolToValue(access(path.c_str(), F_OK) == 0 ? false : self->preventBackup);
    value[n] = 0;
    return boolToValue(std::strcmp(value, "false") == 0);
}

ScriptValue native_File_set_preventBackup(MethodEnv*, int32_t, ScriptValue* argv) {
    FileObject* self = selfOf(argv);
    // Remembered first, so the getter can still answer when there is no path or no item to carry
    // the attribute.
    self->preventBackup = isTrueValue(argv[1]);
    if (!self->hasPath())
        return kUndefinedValue;
    std::string path = fullPathOf(self->location());
    if (self->preventBackup)
        lsetxattr(path.c_str(), kBackupAttribute, "false", 5, 0);
    else
        lremovexattr(path.c_str(), kBackupAttribute);
    return kUndefinedValue;
}

}  // namespace tuvo
