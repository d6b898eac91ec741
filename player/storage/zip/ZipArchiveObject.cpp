/*
 * Turns archive bytes into a live list of entry objects and back, and backs the script calls that
 * load, save, search, edit and extract that list. Loading parses and checks the bytes first, then
 * makes one entry per directory record, with each entry pointing back into the shared archive
 * data. Saving and extracting read the entry list rather than the parsed directory, so edits by
 * the script take effect. The instance methods test the busy flag before they touch the list,
 * because a background job may own the archive. The two asynchronous calls only check their
 * arguments here and then hand over to the job code, which sets and clears that flag.
 */
#include "player/storage/zip/ZipArchiveObject.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <new>

#include "BuiltinClassNumbers.h"
#include "PlayerClassNumbers.h"
#include "player/base/zip/ZipExtraction.h"
#include "player/base/zip/ZipWriter.h"
#include "player/core/PlayerMessages.h"
#include "player/core/PlayerTopScope.h"
#include "player/core/PlayerVMCore.h"
#include "player/storage/files/FileErrors.h"
#include "player/storage/files/FileObject.h"
#include "player/storage/zip/ZipEntryObject.h"
#include "vm/builtins/ByteArrayObject.h"
#include "vm/builtins/DateClass.h"
#include "vm/builtins/VectorClass.h"
#include "vm/builtins/VectorObject.h"
#include "vm/core/ErrorMessages.h"
#include "vm/core/TextWriter.h"
#include "vm/core/VMCore.h"
#include "vm/exec/CompiledBlock.h"
#include "vm/exec/DispatchTable.h"
#include "vm/exec/MethodEnv.h"

namespace tuvo {

namespace {

// The largest archive file read: what one allocation of this system holds.
constexpr size_t kMaxArchiveBytes = 0xFFFFFFFEu;

ZipArchiveObject* archiveOf(ScriptValue v) { return static_cast<ZipArchiveObject*>(objectOf(v)); }
PlayerTopScope* scopeOf(MethodEnv* env) { return static_cast<PlayerTopScope*>(env->toplevel()); }

// Does not return, and callers rely on that: the code after a failed check runs on without an else
// branch.
[[noreturn]] void raisePlayer(MethodEnv* env, uint32_t errorClass, int32_t id) {
    static_cast<PlayerVMCore*>(env->core())->raisePlayerError(env->toplevel()->builtinClass(errorClass), id);
}

// The cast checks no type, so v must be a File object, null or undefined; the last two raise with
// the parameter's name.
FileObject* fileArgument(MethodEnv* env, ScriptValue v, const char* name) {
    if (isNullOrUndefined(v))
        env->toplevel()->raiseNullArgumentError(name);
    return static_cast<FileObject*>(objectOf(v));
}

// Slot 0 of the argument array is the class itself and is not counted, so a construction without
// arguments passes 0.
ZipArchiveObject* newArchive(MethodEnv* env) {
    ScriptValue receiver[1] = {kNullObject};
    ClassClosure* cls = scopeOf(env)->playerClass(kPlayerZipArchive);
    receiver[0] = cls->toValue();
    return archiveOf(cls->construct(0, receiver));
}

// A folder that exists: its descriptor (the caller closes it), else
// IllegalOperationError 2014.
int openFolder(MethodEnv* env, FileObject* folder) {
    FileLocation location = folder->location();
    // A File without a path takes the same route as a failed open. O_DIRECTORY makes the open fail
    // for a regular file, so a descriptor returned from here is that of a folder.
    int fd = folder->hasPath() ? location.root.open(location.relative, O_RDONLY | O_DIRECTORY) : -1;
    if (fd < 0)
        raisePlayer(env, kClassIllegalOperationError, kErrorFeatureUnavailable);
    return fd;
}

}  // namespace

uint32_t zipFlagsOfAttributes(uint32_t attributes) {
    // Anything in the upper 16 bits counts as a Unix mode, and the word is then kept unchanged.
    if (attributes >> 16)
        return attributes;
    // Bit 0x10 marks a folder and bit 0x01 read-only; the mode goes in the upper half and the
    // MS-DOS bits stay in the lower. Attributes 0x10 give 0x41ED0010, a folder with mode 0755;
    // 0x00 gives 0x81A40000, a regular file with 0644; 0x01 gives 0x81240001, a file with 0444.
    uint32_t type = (attributes & 0x10) ? 0x40490000u : 0x80000000u;
    uint32_t mode = (attributes & 0x01) ? 0x01240000u : 0x01A40000u;
    return attributes | type | mode;
}

ZipEntryObject* newZipEntry(PlayerTopScope* top, String* name, bool compress) {
    ClassClosure* cls = top->playerClass(kPlayerZipEntry);
    // The count given to construct leaves out the class in slot 0, hence 2 for an array of three.
    // A null name is passed on as the script's null.
    ScriptValue args[3] = {cls->toValue(), name ? stringToValue(name) : kNullObject, boolToValue(compress)};
    return static_cast<ZipEntryObject*>(objectOf(cls->construct(2, args)));
}

void* ZipArchiveObject::create(void* classObject) {
    auto* c = static_cast<ClassClosure*>(classObject);
    DispatchTable* it = c->instanceTable();
    return ::new (ScriptObject::allocate(gcOf(c), it->traits())) ZipArchiveObject(it, c->prototype());
}

// The entry list is reachable for the collector through this mark. data_ is reference counted
// outside the collector and needs none.
bool ZipArchiveObject::gcTrace(GC* gc, size_t cursor) {
    gc->markValue(entries_.word());
    return EventDispatcherObject::gcTrace(gc, cursor);
}

VectorObject* ZipArchiveObject::entries() {
    // The slot holds no object until the first call; later calls return the same vector, so script
    // and native code work on one list.
    if (!isObjectValue(entries_.word())) {
        ClassClosure* entryClass = static_cast<PlayerTopScope*>(toplevel())->playerClass(kPlayerZipEntry);
        entries_.set(this, VectorClass::createVectorOf(toplevel(), entryClass, 0)->toValue());
    }
    return static_cast<VectorObject*>(objectOf(entries_.word()));
}

void ZipArchiveObject::checkNotBusy(MethodEnv* env) {
    if (busy_)
        raisePlayer(env, kClassIllegalOperationError, kErrorFeatureUnavailable);
}

bool ZipArchiveObject::readArchive(std::vector<uint8_t> bytes) {
    auto data = std::make_shared<ZipArchiveData>();
    // The bytes move into their final place before parsing, so that the directory is read from the
    // same buffer the entries will later use.
    data->bytes = std::move(bytes);
    // An archive whose entries share their data is a compression bomb,
    // refused whole as a malformed one is.
    if (readZipDirectory(data->bytes.data(), data->bytes.size(), data->directory) != ZipError::None ||
        checkZipDataSpans(data->bytes.data(), data->bytes.size(), data->directory) != ZipError::None)
        return false;
    // Set only after both checks pass: a refused archive leaves data_ and the entry list as they
    // were.
    data_ = data;
    auto* top = static_cast<PlayerTopScope*>(toplevel());
    PlayerVMCore* core = top->playerCore();
    auto* dates = static_cast<DateClass*>(top->builtinClass(kClassDate));
    VectorObject* list = entries();
    // The index i ties the entry to its directory record. The extract job gets it back by
    // subtracting the start of directory.entries from the entry's record pointer, so that vector
    // must not be resized or reordered once entries exist.
    for (size_t i = 0; i < data->directory.entries.size(); ++i) {
        const ZipDirectoryEntry& e = data->directory.entries[i];
        String* name = core->newStringUTF8(reinterpret_cast<const uint8_t*>(e.name.data()), int32_t(e.name.size()));
        ZipEntryObject* entry = newZipEntry(top, name, e.method == kZipDeflated);
        entry->setFlags(zipFlagsOfAttributes(e.externalAttributes));
        double t = zipDosToTime(e.dosDate, e.dosTime);
        // A DOS date and time that yields NaN becomes a null modified value instead of a Date
        // holding no time.
        entry->setModified(std::isnan(t) ? kNullObject : dates->createDate(t)->toValue());
        // Compressed data is not decoded here; the entry gets the shared archive data and its
        // index, and reads from them when asked.
        entry->setSource(this, data_, i);
        ScriptValue v = entry->toValue();
        list->push(&v, 1);
    }
    return true;
}

void ZipArchiveObject::writeArchive(MethodEnv* env, std::vector<uint8_t>& out) {
    VectorObject* list = entries();
    uint32_t count = list->length();
    // The entries' data first (reading it may run into bad data), then the
    // records over the bytes held.
    std::vector<ZipWriteEntry> records(count);
    for (uint32_t i = 0; i < count; ++i) {
        ScriptValue v = list->getIndexProperty(i);
        if (!isObjectValue(v))
            continue;
        auto* entry = static_cast<ZipEntryObject*>(objectOf(v));
        // Kept by the entry, so its bytes stay where the record points.
        ByteArrayObject* data = entry->dataForScript(env);
        StringUtf8Copy name(entry->name());
        ZipWriteEntry& r = records[i];
        r.name.assign(name.c_str(), size_t(name.length()));
        // The record borrows the pointer and copies nothing, so the entries' bytes must not change
        // until writeZipArchive is done.
        r.data = data->bytes().data();
        r.length = data->bytes().length();
        r.compress = entry->compress();
        r.flags = entry->flags();
        ScriptValue modified = entry->modified();
        // The value is tested to be a Date before the cast; for anything else the record keeps its
        // default date and time.
        if (isObjectValue(modified) && toplevel()->builtinClass(kClassDate)->isInstance(modified))
            zipTimeToDos(static_cast<DateObject*>(objectOf(modified))->time(), &r.dosDate, &r.dosTime);
    }
    if (writeZipArchive(records, out, nullptr) != ZipError::None)
        raisePlayer(env, kClassIOError, kFileErrorIO);
}

void* ZipArchiveClass::createClass(void* classTable) {
    auto* t = static_cast<DispatchTable*>(classTable);
    return ::new (ScriptObject::allocate(gcOf(t), t->traits())) ZipArchiveClass(t);
}

// This mark keeps the archive of a running job alive: ZipJobState points to the class and not to
// the archive, so a script may drop its last reference and the job still finds the object to
// report to.
bool ZipArchiveClass::gcTrace(GC* gc, size_t cursor) {
    gc->markValue(currentJob_.word());
    return ClassClosure::gcTrace(gc, cursor);
}

ZipArchiveObject* ZipArchiveClass::currentJob() const {
    return isObjectValue(currentJob_.word()) ? archiveOf(currentJob_.word()) : nullptr;
}

void ZipArchiveClass::setCurrentJob(ZipArchiveObject* archive) {
    currentJob_.set(this, archive ? archive->toValue() : kNullObject);
}

void nativeClass_ZipArchiveClass(NativeClassEntry& e) {
    e.createClass = reinterpret_cast<uintptr_t>(&ZipArchiveClass::createClass);
    // Slots start where the C++ object ends, so size and slot offset are the same number. It is
    // stored in 16 bits, which limits how large these two classes may grow.
    e.classSize = e.classSlotOffset = uint16_t(sizeof(ZipArchiveClass));
    e.instanceSize = e.instanceSlotOffset = uint16_t(sizeof(ZipArchiveObject));
}

// A file that cannot be read whole, or bytes that are no archive, are an
// illegal path (IOError 3000).
ScriptValue native_ZipArchive_load(MethodEnv* env, int32_t, ScriptValue* argv) {
    FileObject* file = fileArgument(env, argv[1], "file");
    file->checkReadAccess(env);
    FileLocation location = file->location();
    std::vector<uint8_t> bytes;
    ZipArchiveObject* archive = newArchive(env);
    // The order matters: the path is tested before the read, and emptiness before the bytes are
    // moved away. Each of these failures ends in the same error.
    if (!file->hasPath() || !location.root.readWholeFile(location.relative, bytes, kMaxArchiveBytes) ||
        bytes.empty() || !archive->readArchive(std::move(bytes)))
        raisePlayer(env, kClassIOError, kFileErrorBadPathName);
    return archive->toValue();
}

ScriptValue native_ZipArchive_loadFromByteArray(MethodEnv* env, int32_t, ScriptValue* argv) {
    if (isNullOrUndefined(argv[1]))
        env->toplevel()->raiseNullArgumentError("bytes");
    ByteArrayCore& source = static_cast<ByteArrayObject*>(objectOf(argv[1]))->bytes();
    ZipArchiveObject* archive = newArchive(env);
    // The archive gets its own copy of the whole array, from its first byte, so later changes to
    // the script's ByteArray do not reach the entries.
    if (!archive->readArchive(std::vector<uint8_t>(source.data(), source.data() + source.length())))
        raisePlayer(env, kClassIOError, kFileErrorBadPathName);
    return archive->toValue();
}

ScriptValue native_ZipArchive_createFromFolder(MethodEnv* env, int32_t, ScriptValue* argv) {
    FileObject* folder = fileArgument(env, argv[1], "folder");
    folder->checkReadAccess(env);
    // The flags are positional and must follow the field order of ZipFolderOptions: descend,
    // compress, includeFolders, followLinks.
    ZipFolderOptions options{booleanOf(argv[2]), booleanOf(argv[3]), booleanOf(argv[4]), booleanOf(argv[5])};
    ZipArchiveObject* archive = newArchive(env);
    // Lists and reads the folder on the calling thread before returning. A File without a path
    // adds nothing, which gives an empty archive.
    addZipFolderEntries(env, archive->entries(), folder, options);
    return archive->toValue();
}

ScriptValue native_ZipArchive_get_entries(MethodEnv* env, int32_t, ScriptValue* argv) {
    ZipArchiveObject* self = archiveOf(argv[0]);
    self->checkNotBusy(env);
    return self->entries()->toValue();
}

ScriptValue native_ZipArchive_save(MethodEnv* env, int32_t, ScriptValue* argv) {
    ZipArchiveObject* self = archiveOf(argv[0]);
    self->checkNotBusy(env);
    FileObject* file = fileArgument(env, argv[1], "file");
    file->checkWriteAccess(env);
    std::vector<uint8_t> out;
    // The archive is built in memory before the file is opened, because O_TRUNC empties an
    // existing file at once. If an entry's data does not decode, the old file is still whole.
    self->writeArchive(env, out);
    FileLocation location = file->location();
    int fd = location.root.open(location.relative, O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0)
        raiseFileError(env, fileErrorOfErrno(errno));
    size_t done = 0;
    // write may take less than it is given, so the loop goes on from what was taken: with 10000
    // bytes and a first write of 4096, the next starts at 4096 and offers 5904. A call interrupted
    // by a signal before writing anything is repeated.
    while (done < out.size()) {
        ssize_t n = ::write(fd, out.data() + done, out.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            // close may overwrite errno, so the cause of the failed write is kept first.
            int error = errno;
            ::close(fd);
            raiseFileError(env, fileErrorOfErrno(error));
        }
        done += size_t(n);
    }
    // Some file systems report a failed write only at close, so its result decides whether the
    // save succeeded.
    if (::close(fd) != 0)
        raiseFileError(env, fileErrorOfErrno(errno));
    return uintToValue(uint32_t(out.size()));
}

ScriptValue native_ZipArchive_saveToByteArray(MethodEnv* env, int32_t, ScriptValue* argv) {
    ZipArchiveObject* self = archiveOf(argv[0]);
    self->checkNotBusy(env);
    if (isNullOrUndefined(argv[1]))
        env->toplevel()->raiseNullArgumentError("bytes");
    std::vector<uint8_t> out;
    // Building into a separate vector leaves the target untouched when writing raises. It also
    // matters when the target is the data of one of the entries, since the records point into
    // those bytes while the archive is made.
    self->writeArchive(env, out);
    static_cast<ByteArrayObject*>(objectOf(argv[1]))->bytes().write(out.data(), uint32_t(out.size()));
    return uintToValue(uint32_t(out.size()));
}

// Every entry in list order; the count of the files and folders made. The
// work is the script's: it counts toward the script timeout, which stops it
// between two pieces of an entry (nothing of that entry is left) as it
// stops a script loop. An entry whose records lie or that has the shape of
// a bomb raises IOError 2058 before anything of it is written; the entries
// before it stay extracted.
ScriptValue native_ZipArchive_extractFiles(MethodEnv* env, int32_t, ScriptValue* argv) {
    ZipArchiveObject* self = archiveOf(argv[0]);
    self->checkNotBusy(env);
    FileObject* folder = fileArgument(env, argv[1], "folder");
    folder->checkWriteAccess(env);
    int root = openFolder(env, folder);
    // Closes the folder when the function's scope ends, whichever of its exits is taken.
    struct FolderCloser {
        int fd;
        ~FolderCloser() { ::close(fd); }
    } closer{root};
    VMCore* core = env->core();
    // Two words can announce an interrupt; they are combined so that either one stops the work.
    auto interrupted = [core] { return (core->interruptReason() | core->pendingInterrupt()) != kNoInterrupt; };
    VectorObject* list = self->entries();
    uint32_t made = 0;
    for (uint32_t i = 0; i < list->length(); ++i) {
        // An interrupt that does not end the script (a safepoint) is
        // served and the work goes on.
        if (interrupted())
            core->handleInterrupt(env->toplevel(), VMCore::InterruptDelivery::Deliver);
        ScriptValue v = list->getIndexProperty(i);
        if (!isObjectValue(v))
            continue;
        auto* entry = static_cast<ZipEntryObject*>(objectOf(v));
        ZipExtractRequest request;
        StringUtf8Copy name(entry->name());
        request.name.assign(name.c_str(), size_t(name.length()));
        request.flags = entry->flags();
        ScriptValue modified = entry->modified();
        if (isObjectValue(modified) && env->toplevel()->builtinClass(kClassDate)->isInstance(modified)) {
            double t = static_cast<DateObject*>(objectOf(modified))->time();
            // Converting NaN to an integer is undefined in C++, so such a date leaves the
            // request's default. Times are in milliseconds: 1500 becomes second 1.
            if (!std::isnan(t))
                request.modifiedSeconds = int64_t(t / 1000);
        }
        // Data held by the entry itself wins over the archive it was read from. Both cases lend
        // pointers without copying, which works because extraction ends before the script runs on;
        // the background job copies the held data instead. With neither, the request carries just
        // name, flags and time.
        if (ByteArrayObject* data = entry->dataBytes()) {
            request.memory = data->bytes().data();
            request.memoryLength = data->bytes().length();
        } else if (const ZipDirectoryEntry* source = entry->sourceEntry()) {
            request.archive = entry->source()->bytes.data();
            request.archiveLength = entry->source()->bytes.size();
            request.entry = source;
        }
        // Asked during the extraction; a false answer ends it with ZipError::Stopped, which is
        // handled below.
        request.proceed = [&] { return !interrupted(); };
        bool madeOne = false;
        ZipError result = extractZipEntry(root, request, kZipEntryDataLimit, &madeOne);
        if (result == ZipError::Stopped) {
            // Served: a timeout raises; anything else, and the entry is
            // extracted again from its start.
            core->handleInterrupt(env->toplevel(), VMCore::InterruptDelivery::Deliver);
            // Cancels the loop's increment so the same entry is tried again. For entry 0 the
            // unsigned index wraps to 4294967295 and the increment brings it back to 0.
            --i;
            continue;
        }
        // Other failures do not raise: the loop goes on with the next entry, and this one adds to
        // the count only if madeOne was set.
        if (zipExtractionRaises(result))
            env->toplevel()->throwErrorOf(kClassIOError, kErrorDecompression);
        made += madeOne ? 1 : 0;
    }
    return uintToValue(made);
}

ScriptValue native_ZipArchive_removeEntry(MethodEnv* env, int32_t, ScriptValue* argv) {
    ZipArchiveObject* self = archiveOf(argv[0]);
    self->checkNotBusy(env);
    VectorObject* list = self->entries();
    String* name = isStringValue(argv[1]) ? stringOf(argv[1]) : nullptr;
    for (uint32_t i = 0; i < list->length(); ++i) {
        ScriptValue v = list->getIndexProperty(i);
        if (isObjectValue(v) && String::equalsNullable(static_cast<ZipEntryObject*>(objectOf(v))->name(), name)) {
            // Only the first match goes: removing "a" from a, b, a leaves b, a. Returning at once
            // also means the loop does not continue over shifted indexes.
            list->removeAt(i);
            return kTrueValue;
        }
    }
    return kFalseValue;
}

ScriptValue native_ZipArchive_findEntry(MethodEnv* env, int32_t, ScriptValue* argv) {
    ZipArchiveObject* self = archiveOf(argv[0]);
    self->checkNotBusy(env);
    VectorObject* list = self->entries();
    String* name = isStringValue(argv[1]) ? stringOf(argv[1]) : nullptr;
    for (uint32_t i = 0; i < list->length(); ++i) {
        ScriptValue v = list->getIndexProperty(i);
        // Returns the listed entry itself, not a copy, so changes made to it show up in a later
        // save or extraction. With duplicate names the first in list order is found.
        if (isObjectValue(v) && String::equalsNullable(static_cast<ZipEntryObject*>(objectOf(v))->name(), name))
            return v;
    }
    return kNullObject;
}

ScriptValue native_ZipArchive_addFilesAsync(MethodEnv* env, int32_t, ScriptValue* argv) {
    ZipArchiveObject* self = archiveOf(argv[0]);
    self->checkNotBusy(env);
    FileObject* folder = fileArgument(env, argv[1], "folder");
    folder->checkReadAccess(env);
    ZipFolderOptions options{booleanOf(argv[2]), booleanOf(argv[3]), booleanOf(argv[4]), booleanOf(argv[5])};
    // checkNotBusy looked at this archive alone; claimJob also refuses when another archive's job
    // holds the realm's slot. The new entries are appended together when the last file has been
    // read, just before "complete" is dispatched.
    startZipAddJob(env, self, folder, options);
    return kUndefinedValue;
}

ScriptValue native_ZipArchive_extractFilesAsync(MethodEnv* env, int32_t, ScriptValue* argv) {
    ZipArchiveObject* self = archiveOf(argv[0]);
    self->checkNotBusy(env);
    FileObject* folder = fileArgument(env, argv[1], "folder");
    folder->checkWriteAccess(env);
    // Names, flags, times and held data are copied into the job before this returns, so later
    // edits to the entries do not affect it. An entry that would make extractFiles raise 2058 is
    // reported here by an "ioError" event, and the remaining entries are still extracted.
    startZipExtractJob(env, self, folder);
    return kUndefinedValue;
}

}  // namespace tuvo
