/*
 * Runs a dialog for choosing several files and keeps the result as a script array of FileReference
 * objects. browse() puts in a fresh array, takes a hold on the list and hands it to the file
 * reference manager; filesChosen then fills the array, and chosenCount and chosenCoreAt read it
 * back. The hold is the pin plus inDialog_, and releaseListHold drops both together. The array is
 * open to scripts, so its elements are checked each time they are read.
 */
#include "player/api/net/FileReferenceListObject.h"

#include <new>

#include "PlayerClassNumbers.h"
#include "player/api/events/dispatch/ReportingScriptErrors.h"
#include "player/api/net/FileReferenceObject.h"
#include "player/core/CorePlayer.h"
#include "player/core/PlayerTopScope.h"
#include "player/core/PlayerVMCore.h"
#include "player/net/file/FileReferenceManager.h"
#include "vm/builtins/ArrayClass.h"
#include "vm/builtins/ArrayObject.h"
#include "vm/exec/DispatchTable.h"
#include "vm/exec/MethodEnv.h"
#include "vm/gc/GC.h"
#include "vm/gc/RootRegion.h"
#include "vm/gc/WriteBarrier.h"

namespace tuvo {

// Keeps the list alive while its dialog is open (scanned conservatively).
struct FileReferenceListObject::Pin final : RootRegion {
    Pin(GC* gc, ScriptObject* o) : RootRegion(gc) { list = o; }
    RCMember<ScriptObject> list;
};

void* FileReferenceListObject::create(void* classObject) {
    auto* c = static_cast<ClassClosure*>(classObject);
    DispatchTable* it = c->instanceTable();
    return ::new (ScriptObject::allocate(gcOf(c), it->traits())) FileReferenceListObject(it, c->prototype());
}

FileReferenceListObject::~FileReferenceListObject() {
    // The manager was given a plain pointer to this list by browse(), so it must drop it before
    // the memory goes. There may be no manager any more, hence the null test.
    if (inDialog_)
        if (FileReferenceManager* manager = existingFileReferencesOf(playerCore()->player()))
            manager->forgetList(this);
    delete pin_;
}

bool FileReferenceListObject::gcTrace(GC* gc, size_t cursor) {
    // The array is a member the base class does not know of, so it is marked here before the base
    // traces its own.
    gc->markObject(fileList_.get());
    return EventDispatcherObject::gcTrace(gc, cursor);
}

bool FileReferenceListObject::browse(MethodEnv* env, ScriptValue filters) {
    if (!checkFileBrowse(env, "FileReferenceList.browse"))
        return false;
    auto* scope = static_cast<PlayerTopScope*>(env->toplevel());
    // A new array rather than an emptied one, so an array a script kept from an earlier browse
    // stays unchanged. The earlier choice is gone from fileList even if no dialog opens.
    fileList_.set(this, newArray(scope));
    // Reads script values and may throw, so it runs before the pin and the flag are set; otherwise
    // an error would leave the list held with no dialog.
    std::vector<FileFilterEntry> table = parseFilterArray(env, filters);
    CorePlayer* player = playerCore()->player();
    // A list that is pinned already keeps its pin; a second one would overwrite the pointer and
    // leak the first.
    if (!pin_)
        pin_ = new Pin(gcOf(this), this);
    inDialog_ = true;
    // The hold is taken before this call, so the list is protected from the moment the manager has
    // it. A refusal gives the hold back at once.
    if (!fileReferencesOf(player).browseList(this, std::move(table))) {
        releaseListHold();
        return false;
    }
    return true;
}

void FileReferenceListObject::filesChosen(const std::vector<std::string>& paths) {
    auto* scope = static_cast<PlayerTopScope*>(toplevel());
    // Constructing the FileReference objects can run script code. Files pushed before an error
    // stay in the list.
    runReportingScriptErrors(playerCore(), [&] {
        ArrayObject* list = fileList_.get();
        if (!list) {
            list = newArray(scope);
            fileList_.set(this, list);
        }
        for (const std::string& path : paths) {
            ScriptValue none[1] = {kUndefinedValue};
            ScriptValue made = scope->playerClass(kPlayerFileReference)->construct(0, none);
            auto* file = static_cast<FileReferenceObject*>(asObject(made));
            // The object is constructed without arguments and gets its path and its upload and
            // load permissions here, before the script can reach it through the list.
            file->fileCore()->setFile(path, kFileMayUpload | kFileMayLoad);
            list->push(made);
        }
    });
}

int32_t FileReferenceListObject::chosenCount() {
    ArrayObject* list = fileList_.get();
    return list ? int32_t(list->getLength()) : 0;
}

FileReferenceCore* FileReferenceListObject::chosenCoreAt(int32_t index) {
    // An element a script put in the list that is no FileReference has no
    // core.
    ArrayObject* list = fileList_.get();
    // The negative test comes before the cast, and the length is read anew because a script may
    // have shortened the array since chosenCount.
    if (!list || index < 0 || uint32_t(index) >= list->getLength())
        return nullptr;
    ScriptValue v = list->get(uint32_t(index));
    // The class test must precede the static_cast, as a script can store an object of another
    // class in the array.
    if (isObjectValue(v) && isPlayerClassInstance(asObject(v), kPlayerFileReference))
        return static_cast<FileReferenceObject*>(asObject(v))->fileCore();
    return nullptr;
}

void FileReferenceListObject::listEvent(bool selected) {
    PlayerVMCore* core = playerCore();
    dispatchSimpleEvent(core->internStringLatin1(selected ? "select" : "cancel"), EventBubbles::No,
                        EventCancelable::No);
}

// With the flag cleared the destructor no longer calls the manager, and without the pin the list
// can be collected. A second call does no harm, since deleting null does nothing.
void FileReferenceListObject::releaseListHold() {
    inDialog_ = false;
    delete pin_;
    pin_ = nullptr;
}

// ---- class ----

void* FileReferenceListClass::createClass(void* classTable) {
    auto* t = static_cast<DispatchTable*>(classTable);
    return ::new (ScriptObject::allocate(gcOf(t), t->traits())) FileReferenceListClass(t);
}

FileReferenceListClass::FileReferenceListClass(DispatchTable* vt)
    : ClassClosure(vt, &FileReferenceListObject::create) {
    createPrototype();
}

void nativeClass_FileReferenceListClass(NativeClassEntry& e) {
    e.createClass = reinterpret_cast<uintptr_t>(&FileReferenceListClass::createClass);
    // The slots begin where the C++ object ends, so both numbers come from the same sizeof.
    e.classSize = e.classSlotOffset = uint16_t(sizeof(FileReferenceListClass));
    e.instanceSize = e.instanceSlotOffset = uint16_t(sizeof(FileReferenceListObject));
}

// ---- natives ----

ScriptValue native_FileReferenceList_get_fileList(MethodEnv*, int32_t, ScriptValue* argv) {
    ArrayObject* list = static_cast<FileReferenceListObject*>(valuePointer(argv[0]))->fileList();
    // Null until the first browse has put an array in place.
    return list ? objectToValue(list) : kNullObject;
}

ScriptValue native_FileReferenceList_browse(MethodEnv* env, int32_t argc, ScriptValue* argv) {
    auto* self = static_cast<FileReferenceListObject*>(valuePointer(argv[0]));
    // argc does not count the receiver in argv[0], so with argc 1 the filters are in argv[1].
    // Without an argument null is passed on.
    return boolToValue(self->browse(env, argc >= 1 ? argv[1] : kNullObject));
}

}  // namespace tuvo
