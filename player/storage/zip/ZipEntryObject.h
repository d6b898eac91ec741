// The native side of ZipEntry: the entry's fields, the archive (and the
// place in its directory) it was read from, and the file it is made from
// while it is being filled.
#pragma once

#include <cstdint>

#include "player/storage/zip/ZipArchiveData.h"
#include "vm/exec/ClassClosure.h"
#include "vm/gc/WriteBarrier.h"

namespace tuvo {

class ByteArrayObject;
class FileObject;
class MethodEnv;
class ZipArchiveObject;
struct NativeClassEntry;

// The flags word a new entry starts with: a regular file, rw-r--r--.
constexpr uint32_t kZipEntryDefaultFlags = 0x81A40000u;

class ZipEntryObject : public ScriptObject {
public:
    static void* create(void* classObject);
    ZipEntryObject(DispatchTable* vt, ScriptObject* proto) : ScriptObject(vt, proto) {}
    bool gcTrace(GC* gc, size_t cursor) override;

    String* name() const { return isStringValue(name_.word()) ? stringOf(name_.word()) : nullptr; }
    void setName(ScriptValue v) { name_.set(this, v); }
    bool compress() const { return compress_; }
    void setCompress(bool on) { compress_ = on; }
    uint32_t flags() const { return flags_; }
    void setFlags(uint32_t f) { flags_ = f; }
    // The Date, or null.
    ScriptValue modified() const { return modified_.word(); }
    void setModified(ScriptValue v) { modified_.set(this, v); }
    // The ByteArray of the uncompressed bytes once known, or null.
    ByteArrayObject* dataBytes() const;
    void setData(ScriptValue v) { data_.set(this, v); }

    // An entry read from an archive: the shared bytes and its index in the
    // directory read from them.
    void setSource(ZipArchiveObject* archive, SharedZipArchiveData data, size_t index);
    const SharedZipArchiveData& source() const { return source_; }
    const ZipDirectoryEntry* sourceEntry() const { return source_ ? &source_->directory.entries[sourceIndex_] : nullptr; }

    FileObject* file() const;
    void setFile(ScriptValue v) { file_.set(this, v); }

    // The data as the getter answers it: kept, decoded from the archive
    // (IOError 2058 for data that does not decode), or a new empty array.
    ByteArrayObject* dataForScript(MethodEnv* env);
    // Fills modified and data from the file held (nothing for a link or a
    // folder entry, or when the file cannot be read), then drops the file.
    void fillFromFile();

private:
    ValueMember name_;
    bool compress_ = true;
    uint32_t flags_ = kZipEntryDefaultFlags;
    ValueMember modified_;
    ValueMember data_;
    ValueMember archive_;
    ValueMember file_;
    SharedZipArchiveData source_;
    size_t sourceIndex_ = 0;
};

class ZipEntryClass : public ClassClosure {
public:
    static void* createClass(void* classTable);
    explicit ZipEntryClass(DispatchTable* vt);
};

void nativeClass_ZipEntryClass(NativeClassEntry& e);

// The time value (ms) of a DOS date and time read as local time, NaN for
// none (both words 0); and the DOS words of a time value's local fields.
double zipDosToTime(uint16_t date, uint16_t time);
void zipTimeToDos(double t, uint16_t* date, uint16_t* time);

}  // namespace tuvo
