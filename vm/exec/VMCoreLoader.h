// The loader's view of a VMCore: interning, namespaces, versioned URIs,
// verbose switches, the console and script errors go to the core. Errors
// are built through the core's error machinery with the error class that
// the object layer names for a Toplevel (none yet: the core then throws the
// message text itself).
#pragma once

#include "vm/exec/LoaderCore.h"

namespace tuvo {

class VMCore;

class VMCoreLoader : public LoaderCore {
public:
    explicit VMCoreLoader(VMCore* core) : core_(core) {}

    VMCore* vmCore() const { return core_; }

    GC* gc() override;
    StringCore* strings() override;
    String* internUTF8(const uint8_t* bytes, int32_t length) override;
    String* internLatin1(const char* text) override;
    Namespace* internNamespace(Namespace* ns) override;
    bool stripVersionMark(String*& uri, int32_t& apiVersion) override;
    bool isVersionedUri(String* uri) override;
    void poolCreated(AbcPool* pool) override;
    void addVersionedUris(const char* const* uris) override;
    [[noreturn]] void throwError(Toplevel* toplevel, ErrorKind cls, ErrorId id, String* a1, String* a2,
                                 String* a3) override;
    bool runCatchingErrors(void (*fn)(void*), void* context) override;
    uint32_t verboseFlags() const override;
    bool isVerbose(uint32_t mask, MethodInfo* method) override;
    bool debuggerAttached() const override;
    TextWriter* console() override;

    // The error class object of a Toplevel (set by the object layer).
    void* (*errorClassOf)(Toplevel* toplevel, ErrorKind cls) = nullptr;

private:
    VMCore* core_;
};

}  // namespace tuvo
