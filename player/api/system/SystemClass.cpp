// The native half of System. The memory counters are the page heap's (in
// bytes of its 4 KiB pages) and the process's resident private memory;
// collection control goes to the collector of the caller's VM.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <new>
#include <string>

#include "BuiltinClassNumbers.h"
#include "platform/linux/port/ProcessorCount.h"
#include "player/core/CorePlayer.h"
#include "player/core/PlatformFactory.h"
#include "player/core/PlayerMessages.h"
#include "player/core/PlayerTopScope.h"
#include "player/core/PlayerVMCore.h"
#include "player/moviemodel/PlayerMovieState.h"
#include "player/security/PlayerSecurityState.h"
#include "player/security/SecurityContext.h"
#include "player/text/EditCommands.h"
#include "vm/builtins/XMLObject.h"
#include "vm/builtins/XmlTreeNode.h"
#include "vm/builtins/workers/WorkerIsolate.h"
#include "vm/builtins/workers/WorkerRegistry.h"
#include "vm/core/String.h"
#include "vm/exec/CompiledBlock.h"
#include "vm/exec/MethodEnv.h"
#include "vm/exec/Toplevel.h"
#include "vm/gc/GC.h"
#include "vm/gc/PageHeap.h"

namespace tuvo {

namespace {

constexpr double kPageBytes = 4096;

class SystemClass : public ClassClosure {
public:
    static void* createClass(void* classTable) {
        auto* t = static_cast<DispatchTable*>(classTable);
        return ::new (ScriptObject::allocate(gcOf(t), t->traits())) SystemClass(t);
    }
    explicit SystemClass(DispatchTable* vt) : ClassClosure(vt, &ClassClosure::createUninstantiable) {
        createPrototype();
    }
};

PlayerVMCore* systemCoreOf(MethodEnv* env) { return static_cast<PlayerVMCore*>(env->core()); }
CorePlayer* systemPlayerOf(MethodEnv* env) { return systemCoreOf(env)->player(); }
PlayerTopScope* systemScopeOf(MethodEnv* env) { return static_cast<PlayerTopScope*>(env->toplevel()); }

ScriptValue number(MethodEnv* env, double x) { return doubleToValue(env->core()->gc(), x); }

// A page heap counter read under the heap's lock.
template <class Read>
double heapPages(Read read) {
    PageHeap* heap = gPageHeap;
    if (!heap)
        return 0;
    heap->lock.lock();
    double pages = double(read(*heap));
    heap->lock.unlock();
    return pages;
}

// The process's resident private memory in bytes: the private clean and
// dirty pages the kernel sums over every mapping (/proc/self/smaps_rollup),
// else resident less shared pages (/proc/self/statm).
double residentPrivateBytes() {
    std::ifstream rollup("/proc/self/smaps_rollup");
    std::string line;
    double kib = 0;
    bool found = false;
    while (std::getline(rollup, line)) {
        if (line.rfind("Private_Clean:", 0) == 0 || line.rfind("Private_Dirty:", 0) == 0) {
            kib += std::strtod(line.c_str() + line.find(':') + 1, nullptr);
            found = true;
        }
    }
    if (found)
        return kib * 1024;
    std::ifstream statm("/proc/self/statm");
    double size = 0, resident = 0, shared = 0;
    if (statm >> size >> resident >> shared)
        return (resident - shared) * kPageBytes;
    return 0;
}

// Content that may decide about the collector: the application sandbox and
// trusted realms.
bool mayControlCollection(SecurityContext* caller) {
    return caller->sandboxType() == kSandboxApplication || caller->hasPrivilegedRealm();
}

}  // namespace

void nativeClass_SystemClass(NativeClassEntry& e) {
    e.createClass = reinterpret_cast<uintptr_t>(&SystemClass::createClass);
    e.classSize = e.classSlotOffset = uint16_t(sizeof(SystemClass));
    e.instanceSize = e.instanceSlotOffset = uint16_t(sizeof(ScriptObject));
}

ScriptValue native_System__isPrimordialPlayer(MethodEnv* env, int32_t, ScriptValue*) {
    return boolToValue(systemPlayerOf(env)->isPrimaryPlayer());
}

// The text goes to the clipboard text fields copy to: the desktop's while
// its window is up. Only privileged content, or content handling the
// user's input, may set it; a worker's call does nothing.
ScriptValue native_System_setClipboard(MethodEnv* env, int32_t, ScriptValue* argv) {
    CorePlayer* player = systemPlayerOf(env);
    if (!player->isPrimaryPlayer())
        return kUndefinedValue;
    if (!isStringValue(argv[1]))
        env->toplevel()->raiseNullArgumentError("text");
    if (!player->isPrivilegedContent(systemScopeOf(env)->callerSecurityContext()))
        systemCoreOf(env)->raisePlayerError(env->toplevel()->builtinClass(kClassIllegalOperationError),
                                      kErrorNeedsUserInteraction);
    String* text = stringOf(argv[1]);
    std::u16string units(size_t(text->length()), u'\0');
    for (int32_t i = 0; i < text->length(); ++i)
        units[size_t(i)] = text->charAt(i);
    if (TextClipboard* clipboard = textClipboard())
        clipboard->setText(units);
    return kUndefinedValue;
}

ScriptValue native_System_get_totalMemoryNumber(MethodEnv* env, int32_t, ScriptValue*) {
    return number(env, heapPages([](const PageHeap& h) { return h.pagesInUse; }) * kPageBytes);
}

// The pages the heap holds (its block table and dedicated large blocks,
// less what it gave back to the system) that nothing uses.
ScriptValue native_System_get_freeMemory(MethodEnv* env, int32_t, ScriptValue*) {
    return number(env, heapPages([](const PageHeap& h) { return h.freePagesCount(); }) * kPageBytes);
}

ScriptValue native_System_get_privateMemory(MethodEnv* env, int32_t, ScriptValue*) {
    return number(env, residentPrivateBytes());
}

// The processor time (seconds per processor) is told only to content of
// the runtime maker's own site; other content reads 0.
ScriptValue native_System_get_processCPUUsage(MethodEnv* env, int32_t, ScriptValue*) {
    CorePlayer* player = systemPlayerOf(env);
    return number(env, player && player->security().isMakerSiteContent() ? processorSecondsPerCore() : 0);
}

ScriptValue native_System_get_useCodePage(MethodEnv* env, int32_t, ScriptValue*) {
    return boolToValue(systemPlayerOf(env)->contentContexts().useCodePage());
}

ScriptValue native_System_set_useCodePage(MethodEnv* env, int32_t, ScriptValue* argv) {
    systemPlayerOf(env)->contentContexts().setUseCodePage(booleanOf(argv[1]));
    return kUndefinedValue;
}

ScriptValue native_System_get_vmVersion(MethodEnv* env, int32_t, ScriptValue*) {
    return stringToValue(env->core()->newStringLatin1("2.1 sec Quennel"));
}

// Only a debugger player pauses and resumes.
ScriptValue native_System_pause(MethodEnv* env, int32_t, ScriptValue*) {
    if (systemCoreOf(env)->debuggerEnabled())
        systemPlayerOf(env)->lifecycle().pause();
    return kUndefinedValue;
}

ScriptValue native_System_resume(MethodEnv* env, int32_t, ScriptValue*) {
    if (systemCoreOf(env)->debuggerEnabled())
        systemPlayerOf(env)->lifecycle().resume();
    return kUndefinedValue;
}

// A worker's call ends the worker. The process itself ends at once, with
// no event and no window closing, only where the environment says so
// (ZARVEL_ENABLE_EXIT, whatever its value).
ScriptValue native_System_exit(MethodEnv* env, int32_t, ScriptValue* argv) {
    WorkerIsolate* record = env->core()->workerRecord();
    if (record && !systemPlayerOf(env)->isPrimaryPlayer())
        record->registry()->terminate(record->id(), env->toplevel());
    if (!std::getenv("ZARVEL_ENABLE_EXIT"))
        systemCoreOf(env)->raisePlayerError(env->toplevel()->builtinClass(kClassSecurityError), kErrorSystemExitUnavailable);
    systemPlayerOf(env)->platform().exitProcessNow(int32_t(uint32_t(integerPayload(argv[1]))));
    return kUndefinedValue;  // not reached: the process has ended
}

// A full collection the next time code enters or leaves the heap.
ScriptValue native_System_gc(MethodEnv* env, int32_t, ScriptValue*) {
    if (!systemCoreOf(env)->debuggerEnabled() && !mayControlCollection(systemScopeOf(env)->callerSecurityContext()))
        return kUndefinedValue;
    env->core()->gc()->requestCollection();
    return kUndefinedValue;
}

// NaN counts as 0.75; the collector completes a collection now when it has
// used more of its budget than that (taken within 0.25 .. 1).
ScriptValue native_System_pauseForGCIfCollectionImminent(MethodEnv* env, int32_t, ScriptValue* argv) {
    double imminence = isNumberValue(argv[1]) ? numberOf(argv[1]) : 0.75;
    if (std::isnan(imminence))
        imminence = 0.75;
    imminence = imminence < 0.25 ? 0.25 : imminence > 1.0 ? 1.0 : imminence;
    env->core()->gc()->collectIfBudgetUsed(imminence);
    return kUndefinedValue;
}

ScriptValue native_System_disposeXML(MethodEnv*, int32_t, ScriptValue* argv) {
    if (!isObjectValue(argv[1]))
        return kUndefinedValue;
    if (XmlTreeNode* node = static_cast<XMLObject*>(valuePointer(argv[1]))->node())
        node->dispose();
    return kUndefinedValue;
}

ScriptValue native_System_set_poisonStrings(MethodEnv*, int32_t, ScriptValue* argv) {
    String::setPoisonStrings(booleanOf(argv[1]));
    return kUndefinedValue;
}

// Restarting the application in a new main window needs a reload of the
// root movie into a window of its own, which this player has no path for:
// the request is said and refused.
ScriptValue native_System_clone(MethodEnv* env, int32_t, ScriptValue* argv) {
    ZarvelString command = isStringValue(argv[1]) ? ZarvelString::fromRazString(stringOf(argv[1])) : ZarvelString();
    std::printf("Cloning with command: %s\n", isStringValue(argv[1]) ? command.c_str() : "null");
    std::fflush(stdout);
    systemCoreOf(env)->raisePlayerError(env->toplevel()->builtinClass(kClassIllegalOperationError),
                                  kErrorFeatureUnavailable);
}

ScriptValue native_System_get_containsDebugInfo(MethodEnv* env, int32_t, ScriptValue*) {
    return boolToValue(systemCoreOf(env)->loader()->containsDebugInfo);
}

}  // namespace tuvo
