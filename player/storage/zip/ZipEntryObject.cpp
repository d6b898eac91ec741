/*
 * Holds one ZIP entry's name, flags, date and bytes for script, and converts between DOS date
 * words and script time values. The bytes arrive in one of three ways: script sets them,
 * dataForScript decodes them from the archive given to setSource, or fillFromFile reads them from
 * a held file. Whichever comes first is kept in data_, and later reads answer that same array. The
 * native functions at the end unwrap argv[0] as the entry and pass on to these methods.
 */
#include "player/storage/zip/ZipEntryObject.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <new>

#include "BuiltinClassNumbers.h"
#include "PlayerClassNumbers.h"
#include "player/base/zip/ZipRecords.h"
#include "player/core/PlayerTopScope.h"
#include "player/core/PlayerVMCore.h"
#include "player/storage/files/FileObject.h"
#include "player/storage/zip/ZipArchiveObject.h"
#include "vm/builtins/ByteArrayObject.h"
#include "vm/builtins/DateClass.h"
#include "vm/builtins/DateMath.h"
#include "vm/core/ErrorMessages.h"
#include "vm/exec/CompiledBlock.h"
#include "vm/exec/DispatchTable.h"
#include "vm/exec/MethodEnv.h"

namespace tuvo {

namespace {

// The cast is unchecked: the value must already be known to be a ZipEntry, as the receiver in
// argv[0] is.
ZipEntryObject* entryOf(ScriptValue v) { return static_cast<ZipEntryObject*>(objectOf(v)); }

// The name a File ends in: its path after the last separator.
String* fileNameOf(PlayerVMCore* core, const std::string& path) {
    // Trailing separators are dropped first: "/a/b/" shrinks to end 4, the last slash before it is
    // at 2, and the name is "b". The loop stops at one character, so "/" gives an empty name
    // instead of running below zero.
    size_t end = path.size();
    while (end > 1 && path[end - 1] == '/')
        --end;
    size_t slash = path.rfind('/', end - 1);
    std::string name = path.substr(slash == std::string::npos ? 0 : slash + 1, end - (slash == std::string::npos ? 0 : slash + 1));
    return core->newStringFromUTF8CString(name.c_str());
}

}  // namespace

double zipDosToTime(uint16_t date, uint16_t time) {
    // A zero date word has month 0 and day 0, which is no calendar day, so it must not reach
    // makeDay.
    if (date == 0 && time == 0)
        return NAN;
    DosDateTime t = dosDateTimeOf(date, time);
    // DOS months count from 1 and makeDay's from 0, hence the subtraction; zipTimeToDos adds it
    // back.
    double local = makeDate(makeDay(t.year, t.month - 1, t.day), makeTime(t.hours, t.minutes, t.seconds, 0));
    return timeClip(utcFromLocal(local));
}

void zipTimeToDos(double t, uint16_t* date, uint16_t* time) {
    CalendarFields f;
    // The order matters: f is filled by splitTime and may be read only after that succeeds. The
    // years are those a DOS date can hold, seven bits counted from 1980, so 1980 + 127 = 2107 is
    // the last.
    if (std::isnan(t) || !splitTime(localTime(t), &f) || f.year < 1980 || f.year > 2107) {
        *date = 0;
        *time = 0;
        return;
    }
    DosDateTime d{int32_t(f.year), f.month + 1, f.date, f.hours, f.minutes, f.seconds};
    *date = dosDateWord(d);
    *time = dosTimeWord(d);
}

void* ZipEntryObject::create(void* classObject) {
    auto* c = static_cast<ClassClosure*>(classObject);
    DispatchTable* it = c->instanceTable();
    return ::new (ScriptObject::allocate(gcOf(c), it->traits())) ZipEntryObject(it, c->prototype());
}

bool ZipEntryObject::gcTrace(GC* gc, size_t cursor) {
    // Each member that holds a script value must be marked here, or the collector could free what
    // it refers to. source_ and sourceIndex_ hold no script value and are left out.
    gc->markValue(name_.word());
    gc->markValue(modified_.word());
    gc->markValue(data_.word());
    gc->markValue(archive_.word());
    gc->markValue(file_.word());
    return ScriptObject::gcTrace(gc, cursor);
}

ByteArrayObject* ZipEntryObject::dataBytes() const { return byteArrayOf(toplevel(), data_.word()); }

FileObject* ZipEntryObject::file() const {
    return isObjectValue(file_.word()) ? static_cast<FileObject*>(objectOf(file_.word())) : nullptr;
}

// The index must lie within data's directory, since sourceEntry uses it unchecked. Decoding works
// from source_ alone; archive_ just refers to the script object.
void ZipEntryObject::setSource(ZipArchiveObject* archive, SharedZipArchiveData data, size_t index) {
    archive_.set(this, archive ? archive->toValue() : kNullObject);
    source_ = std::move(data);
    sourceIndex_ = index;
}

ByteArrayObject* ZipEntryObject::dataForScript(MethodEnv* env) {
    // Kept bytes win over the archive, so what script wrote or set is not replaced by a later
    // decode.
    if (ByteArrayObject* kept = dataBytes())
        return kept;
    ByteArrayObject* array = newByteArray(toplevel());
    if (const ZipDirectoryEntry* entry = sourceEntry()) {
        // Data that is not where the records say, that does not decode
        // (damaged, encrypted, another method), whose sizes lie (a local
        // header against its central record, a ZIP64 value that is not
        // there, nothing that is to inflate to something) or that would
        // inflate past the expansion bound is refused as a decompression
        // would be: never read as an empty array.
        ByteArrayCore& bytes = array->bytes();
        // Decoded pieces are appended to the array as they come. On failure the error leaves
        // before setData, so no partial array is kept and the next read decodes and fails again.
        ZipError e = decodeZipEntry(source_->bytes.data(), source_->bytes.size(), *entry, kZipEntryDataLimit,
                                    [&](const uint8_t* d, size_t n) {
                                        bytes.write(d, uint32_t(n));
                                        return true;
                                    });
        if (e != ZipError::None)
            env->toplevel()->throwErrorOf(kClassIOError, kErrorDecompression);
        // Writing left the position at the end; script expects to read from the start.
        bytes.setPosition(0);
    }
    setData(array->toValue());
    return array;
}

void ZipEntryObject::fillFromFile() {
    FileObject* f = file();
    if (!f || !f->hasPath())
        return;
    uint32_t type = flags_ & kZipTypeMask;
    // Links and folders skip the reading but still drop the file below.
    if (type != kZipTypeLink && type != kZipTypeDirectory) {
        FileLocation location = f->location();
        if (isNull(modified_.word())) {
            // O_NOFOLLOW makes the open fail when the last path component is a symbolic link; the
            // date then stays null.
            int fd = location.root.open(location.relative, O_RDONLY | O_NOFOLLOW);
            struct stat st;
            if (fd >= 0 && ::fstat(fd, &st) == 0) {
                auto* dates = static_cast<DateClass*>(toplevel()->builtinClass(kClassDate));
                // Whole milliseconds: 10 s and 1999999 ns give 10001, the rest of the nanoseconds
                // being cut off.
                double ms = double(st.st_mtim.tv_sec) * 1000 + double(st.st_mtim.tv_nsec / 1000000);
                setModified(dates->createDate(ms)->toValue());
            }
            if (fd >= 0)
                ::close(fd);
        }
        ByteArrayObject* data = dataBytes();
        // The array is stored before the file is read, so an empty or unreadable file leaves an
        // empty array, not null.
        if (!data) {
            data = newByteArray(toplevel());
            setData(data->toValue());
        }
        std::vector<uint8_t> bytes;
        if (location.root.readWholeFile(location.relative, bytes, kZipEntryDataLimit) && !bytes.empty())
            data->bytes().write(bytes.data(), uint32_t(bytes.size()));
    }
    // With the file dropped, a second call returns at the top and cannot add the bytes twice.
    setFile(kNullObject);
}

void* ZipEntryClass::createClass(void* classTable) {
    auto* t = static_cast<DispatchTable*>(classTable);
    return ::new (ScriptObject::allocate(gcOf(t), t->traits())) ZipEntryClass(t);
}

ZipEntryClass::ZipEntryClass(DispatchTable* vt) : ClassClosure(vt, &ZipEntryObject::create) { createPrototype(); }

void nativeClass_ZipEntryClass(NativeClassEntry& e) {
    e.createClass = reinterpret_cast<uintptr_t>(&ZipEntryClass::createClass);
    e.classSize = e.classSlotOffset = uint16_t(sizeof(ZipEntryClass));
    e.instanceSize = e.instanceSlotOffset = uint16_t(sizeof(ZipEntryObject));
}

ScriptValue native_ZipEntry_get_name(MethodEnv*, int32_t, ScriptValue* argv) {
    String* name = entryOf(argv[0])->name();
    return name ? stringToValue(name) : kNullObject;
}
ScriptValue native_ZipEntry_set_name(MethodEnv*, int32_t, ScriptValue* argv) {
    entryOf(argv[0])->setName(argv[1]);
    return kUndefinedValue;
}
ScriptValue native_ZipEntry_get_compress(MethodEnv*, int32_t, ScriptValue* argv) {
    return boolToValue(entryOf(argv[0])->compress());
}
ScriptValue native_ZipEntry_set_compress(MethodEnv*, int32_t, ScriptValue* argv) {
    entryOf(argv[0])->setCompress(booleanOf(argv[1]));
    return kUndefinedValue;
}
ScriptValue native_ZipEntry_get_flags(MethodEnv* env, int32_t, ScriptValue* argv) {
    (void)env;
    return uintToValue(entryOf(argv[0])->flags());
}
ScriptValue native_ZipEntry_set_flags(MethodEnv* env, int32_t, ScriptValue* argv) {
    // Going through int32 keeps all 32 bits: 0x81A40000 arrives as -2119958528 and the cast
    // restores it.
    entryOf(argv[0])->setFlags(uint32_t(env->core()->valueToInt32(argv[1])));
    return kUndefinedValue;
}
ScriptValue native_ZipEntry_get_modified(MethodEnv*, int32_t, ScriptValue* argv) {
    ScriptValue v = entryOf(argv[0])->modified();
    // A value that is no object, such as undefined, reads as null.
    return isObjectValue(v) ? v : kNullObject;
}
ScriptValue native_ZipEntry_set_modified(MethodEnv*, int32_t, ScriptValue* argv) {
    entryOf(argv[0])->setModified(argv[1]);
    return kUndefinedValue;
}
ScriptValue native_ZipEntry_get_data(MethodEnv* env, int32_t, ScriptValue* argv) {
    return entryOf(argv[0])->dataForScript(env)->toValue();
}
ScriptValue native_ZipEntry_set_data(MethodEnv*, int32_t, ScriptValue* argv) {
    entryOf(argv[0])->setData(argv[1]);
    return kUndefinedValue;
}
ScriptValue native_ZipEntry_clone(MethodEnv*, int32_t, ScriptValue*) { return kNullObject; }

ScriptValue native_ZipEntry_createFromFile(MethodEnv* env, int32_t, ScriptValue* argv) {
    // Null must be caught before the cast, and read access checked before the disk is touched.
    if (isNullOrUndefined(argv[1]))
        env->toplevel()->raiseNullArgumentError("file");
    auto* file = static_cast<FileObject*>(objectOf(argv[1]));
    file->checkReadAccess(env);
    auto* core = static_cast<PlayerVMCore*>(env->core());
    ZipEntryObject* entry = newZipEntry(static_cast<PlayerTopScope*>(env->toplevel()),
                                        fileNameOf(core, file->nativePath()), booleanOf(argv[2]));
    // fillFromFile works on the held file, so it has to be set first.
    entry->setFile(argv[1]);
    entry->fillFromFile();
    return entry->toValue();
}

}  // namespace tuvo
