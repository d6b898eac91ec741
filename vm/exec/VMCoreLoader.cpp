/*
 * Passes the loader's requests on to the core, which does the interning, pool registration, URI
 * versioning and verbosity checks. Only raising and catching errors add steps here: one picks the
 * error class through a hook, the other turns a script throw into a boolean.
 */
#include "vm/exec/VMCoreLoader.h"

#include "vm/core/CatchFrame.h"
#include "vm/core/VMCore.h"

namespace tuvo {

GC* VMCoreLoader::gc() { return core_->gc(); }
StringCore* VMCoreLoader::strings() { return core_; }
String* VMCoreLoader::internUTF8(const uint8_t* bytes, int32_t length) {
    return core_->internStringUTF8(bytes, length);
}
String* VMCoreLoader::internLatin1(const char* text) { return core_->internStringLatin1(text); }
Namespace* VMCoreLoader::internNamespace(Namespace* ns) { return core_->internNamespace(ns); }
void VMCoreLoader::poolCreated(AbcPool* pool) {
    // Strings made from a pool's bytes point into the block the host handed
    // in, which the host keeps for the core's life: the pool needs no notice
    // before it is swept.
    core_->registerPool(nullptr, pool);
}

bool VMCoreLoader::stripVersionMark(String*& uri, int32_t& apiVersion) {
    return core_->stripVersionMark(uri, apiVersion);
}
bool VMCoreLoader::isVersionedUri(String* uri) { return core_->isVersionedUri(uri); }
void VMCoreLoader::addVersionedUris(const char* const* uris) { core_->addVersionedUris(uris); }

void VMCoreLoader::throwError(Toplevel* toplevel, ErrorKind cls, ErrorId id, String* a1, String* a2, String* a3) {
    // Without the hook the core is given a null error class.
    void* errorClass = errorClassOf ? errorClassOf(toplevel, cls) : nullptr;
    core_->throwErrorObject(errorClass, id, a1, a2, a3);
}

// Returns true if fn finished and false if it threw a ScriptThrow; other C++ exceptions pass
// through to the caller.
bool VMCoreLoader::runCatchingErrors(void (*fn)(void*), void* context) {
    // Declared outside the try block because the handler still needs the frame to begin the catch.
    CatchFrame frame(core_);
    try {
        fn(context);
        return true;
    } catch (ScriptThrow& thrown) {
        frame.beginCatch(thrown);
        return false;
    }
}

bool VMCoreLoader::isVerbose(uint32_t mask, MethodInfo* method) { return core_->isVerbose(mask, method); }
uint32_t VMCoreLoader::verboseFlags() const { return core_->verboseSwitches(); }
bool VMCoreLoader::debuggerAttached() const { return core_->debuggerAttached(); }
TextWriter* VMCoreLoader::console() { return &core_->console(); }

}  // namespace tuvo
