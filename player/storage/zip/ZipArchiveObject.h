// The native side of ZipArchive: the archive's bytes and directory when it
// was read, its live entry list, and the busy state of a background job.
// One background job (adding a folder's files, or extracting) runs at a
// time in a realm; while an archive's job runs, its members raise
// IllegalOperationError 2014.
#pragma once

#include <cstdint>
#include <memory>

#include "player/api/events/dispatch/EventDispatcherObject.h"
#include "player/storage/zip/ZipArchiveData.h"
#include "vm/exec/ClassClosure.h"
#include "vm/gc/WriteBarrier.h"

namespace tuvo {

class FileObject;
class MethodEnv;
class PlayerTopScope;
class VectorObject;
class ZipEntryObject;
struct NativeClassEntry;
struct ZipJobState;

// The options of an add: descend into folders, compress, include folder
// entries, follow links.
struct ZipFolderOptions {
    bool descend = true;
    bool compress = true;
    bool includeFolders = false;
    bool followLinks = false;
};

class ZipArchiveObject : public EventDispatcherObject {
public:
    static void* create(void* classObject);
    ZipArchiveObject(DispatchTable* vt, ScriptObject* proto) : EventDispatcherObject(vt, proto) {}
    bool gcTrace(GC* gc, size_t cursor) override;

    // The entry list, made empty on first use.
    VectorObject* entries();
    bool busy() const { return busy_; }
    void setBusy(bool on) { busy_ = on; }
    // IllegalOperationError 2014 while a job runs.
    void checkNotBusy(MethodEnv* env);
    // Reads the bytes as an archive: false (entries made so far dropped)
    // when they are none.
    bool readArchive(std::vector<uint8_t> bytes);
    // The archive's bytes as this system writes them (every entry's data
    // read first); raises for data that does not decode and IOError 2038
    // for an archive too large to write.
    void writeArchive(MethodEnv* env, std::vector<uint8_t>& out);

private:
    SharedZipArchiveData data_;
    ValueMember entries_;
    bool busy_ = false;
};

class ZipArchiveClass : public ClassClosure {
public:
    static void* createClass(void* classTable);
    explicit ZipArchiveClass(DispatchTable* vt) : ClassClosure(vt, &ZipArchiveObject::create) { createPrototype(); }
    bool gcTrace(GC* gc, size_t cursor) override;

    // The archive whose job runs, or null.
    ZipArchiveObject* currentJob() const;
    void setCurrentJob(ZipArchiveObject* archive);

private:
    ValueMember currentJob_;
};

void nativeClass_ZipArchiveClass(NativeClassEntry& e);

// A new ZipEntry (its script constructor run).
ZipEntryObject* newZipEntry(PlayerTopScope* top, String* name, bool compress);
// The flags word of a read entry: its external attributes when they hold a
// Unix mode, else the MS-DOS attributes with a made-up mode.
uint32_t zipFlagsOfAttributes(uint32_t attributes);

// The background jobs (ZipArchiveJobs.cpp).
void startZipExtractJob(MethodEnv* env, ZipArchiveObject* archive, FileObject* folder);
void startZipAddJob(MethodEnv* env, ZipArchiveObject* archive, FileObject* folder, const ZipFolderOptions& options);
// A folder's files and folders as new entries of the list (synchronously).
void addZipFolderEntries(MethodEnv* env, VectorObject* list, FileObject* folder, const ZipFolderOptions& options);

}  // namespace tuvo
