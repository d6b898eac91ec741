// The native half of FileReferenceList: the files of the last multiple-
// file dialog (new FileReferences in fileList) and its select or cancel.
#pragma once

#include <string>
#include <vector>

#include "player/api/events/dispatch/EventDispatcherObject.h"
#include "player/net/file/FileDialogJob.h"
#include "vm/exec/ClassClosure.h"
#include "vm/gc/WriteBarrier.h"

namespace tuvo {

class ArrayObject;
class MethodEnv;
struct NativeClassEntry;

// One object faces both ways: script reaches it as an event dispatcher through browse and the file
// list, and the dialog reports back to it through the FileListOwner overrides.
class FileReferenceListObject final : public EventDispatcherObject, public FileListOwner {
public:
    static void* create(void* classObject);
    FileReferenceListObject(DispatchTable* vt, ScriptObject* proto) : EventDispatcherObject(vt, proto) { captureCreationStack(); }
    ~FileReferenceListObject() override;
    bool gcTrace(GC* gc, size_t cursor) override;

    bool browse(MethodEnv* env, ScriptValue filters);
    ArrayObject* fileList() const { return fileList_.get(); }

    // ---- FileListOwner ----
    void filesChosen(const std::vector<std::string>& paths) override;
    void listEvent(bool selected) override;
    void releaseListHold() override;
    int32_t chosenCount() override;
    FileReferenceCore* chosenCoreAt(int32_t index) override;

private:
    // Stays incomplete in this header, which is enough for the raw pointer below; code that looks
    // inside or deletes one needs the full definition.
    struct Pin;
    // fileList() hands out this pointer as it stands, so a caller has to expect null while no list
    // is set.
    RCMember<ArrayObject> fileList_;
    Pin* pin_ = nullptr;
    bool inDialog_ = false;
};

class FileReferenceListClass : public ClassClosure {
public:
    static void* createClass(void* classTable);
    explicit FileReferenceListClass(DispatchTable* vt);
};

void nativeClass_FileReferenceListClass(NativeClassEntry& e);

}  // namespace tuvo
