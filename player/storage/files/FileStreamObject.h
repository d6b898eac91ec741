// The native half of FileStream (FileStream.as): the open engine (one at a
// time), the byte order, object encoding and read-ahead that every new
// engine takes, and which events the stream has listeners for (the
// asynchronous engine keeps the stream alive only while an event can still
// reach someone).
#pragma once

#include <cstdint>

#include "player/api/events/dispatch/EventDispatcherObject.h"
#include "vm/exec/ClassClosure.h"

namespace tuvo {

class FileStreamEngine;
class MethodEnv;
struct NativeClassEntry;

class FileStreamObject final : public EventDispatcherObject {
public:
    static void* create(void* classObject);
    FileStreamObject(DispatchTable* vt, ScriptObject* proto) : EventDispatcherObject(vt, proto) { captureCreationStack(); }
    ~FileStreamObject() override;

    FileStreamEngine* engine() const { return engine_; }
    // Replaces the engine: the old one is detached, closed and released
    // without events.
    void setEngine(FileStreamEngine* engine);
    // The engine lets go of its stream (an asynchronous error or close).
    void engineGone(FileStreamEngine* engine) {
        if (engine_ == engine)
            engine_ = nullptr;
    }

    uint32_t endian = 0;           // kBigEndian
    uint32_t objectEncoding = 3;
    uint64_t readAhead = ~uint64_t(0);
    bool listensIoError = false, listensProgress = false, listensComplete = false, listensClose = false,
         listensOutputProgress = false;

    void onListenerAdded(String* type) override;
    void onListenerRemoved(String* type) override;

private:
    void updateListeners();
    FileStreamEngine* engine_ = nullptr;
};

class FileStreamClass final : public ClassClosure {
public:
    static void* createClass(void* classTable);
    explicit FileStreamClass(DispatchTable* vt);
};

void nativeClass_FileStreamClass(NativeClassEntry& e);

}  // namespace tuvo
