/*
 * Lets script create a context of a native extension, call the extension's functions by name, and
 * collect the status events it sends. Creating one finds the extension's record, starts its
 * library if needed, constructs the script object and only then runs initialize(), which makes the
 * handle and copies the function list. A call registers its arguments on that handle, runs the
 * function inside an ExtensionCallScope and checks the answer before the scope ends. The handle
 * outlives the object, and its eventLock guards the event queue and the end of the context against
 * sending threads.
 */
#include "player/api/external/ExtensionContextObject.h"

#include <cstdlib>
#include <memory>
#include <mutex>
#include <vector>

#include "BuiltinClassNumbers.h"
#include "PlayerClassNumbers.h"
#include "player/api/external/ExtensionInfoObject.h"
#include "player/api/external/ExtensionRegistry.h"
#include "player/base/ZarvelString.h"
#include "player/core/CorePlayer.h"
#include "player/core/PlatformFactory.h"
#include "player/core/PlayerTopScope.h"
#include "player/core/PlayerVMCore.h"
#include "vm/builtins/ArrayClass.h"
#include "vm/builtins/ArrayObject.h"
#include "vm/builtins/VectorClass.h"
#include "vm/builtins/VectorObject.h"
#include "vm/exec/CompiledBlock.h"
#include "vm/exec/DispatchTable.h"
#include "vm/exec/MethodEnv.h"
#include "vm/exec/Toplevel.h"

namespace tuvo {

namespace {

// Error ids raised by _call: the first as an ArgumentError with the name asked for, the other two
// as an IllegalOperationError.
constexpr int32_t kNoSuchFunction = 3500;
constexpr int32_t kContextDisposed = 3501;
constexpr int32_t kInvalidResult = 3502;

// argv[0] is the receiver, so a native's own arguments start at argv[1]. The cast is unchecked and
// relies on the native being called on an ExtensionContext.
ExtensionContextObject* contextOf(ScriptValue* argv) {
    return static_cast<ExtensionContextObject*>(valuePointer(argv[0]));
}
PlayerVMCore* extensionCore(MethodEnv* env) { return static_cast<PlayerVMCore*>(env->core()); }
PlayerTopScope* extensionScope(MethodEnv* env) { return static_cast<PlayerTopScope*>(env->toplevel()); }

[[noreturn]] void raiseIllegal(MethodEnv* env, int32_t id, String* argument = nullptr) {
    extensionCore(env)->raisePlayerError(env->toplevel()->builtinClass(kClassIllegalOperationError), id, argument);
}

// The std::string is built before the temporary ZarvelString goes, so the caller owns its copy.
// The copy ends at the first zero byte, and a value that is not a string gives an empty text.
std::string utf8(ScriptValue v) { return isStringValue(v) ? ZarvelString::fromRazString(stringOf(v)).c_str() : ""; }

// Extensions belong to the application's own player, not to a worker's.
void requireRootPlayer(MethodEnv* env) {
    CorePlayer* player = extensionCore(env)->player();
    if (!player || !player->isPrimaryPlayer())
        CorePlayer::throwUnavailableError(env->toplevel());
}

VectorObject* stringVector(MethodEnv* env) {
    return VectorClass::createVectorOf(env->toplevel(), env->toplevel()->builtinClass(kClassString), 0);
}

}  // namespace

void* ExtensionContextObject::create(void* classObject) {
    auto* c = static_cast<ClassClosure*>(classObject);
    DispatchTable* it = c->instanceTable();
    return ::new (ScriptObject::allocate(gcOf(c), it->traits())) ExtensionContextObject(it, c->prototype());
}

// Covers a context that is collected without having been disposed of: the finalizer still runs,
// once, as dispose() does nothing the second time.
ExtensionContextObject::~ExtensionContextObject() { dispose(); }

bool ExtensionContextObject::gcTrace(GC* gc, size_t cursor) {
    // Script can store any object here, and the context may be the only thing that refers to it;
    // unmarked, it would be collected while still in use.
    gc->markValue(actionScriptData.word());
    return EventDispatcherObject::gcTrace(gc, cursor);
}

namespace {

// The process's context handles, made and never freed (see initialize): a
// table the process keeps, so that what it holds is reachable to the end.
ExtensionContextHandle* newContextHandle() {
    static std::mutex lock;
    static auto* handles = new std::vector<std::unique_ptr<ExtensionContextHandle>>();
    std::lock_guard<std::mutex> hold(lock);
    // Each handle is allocated on its own, so its address stays the same when the vector grows;
    // extensions hold that bare address.
    handles->push_back(std::make_unique<ExtensionContextHandle>());
    return handles->back().get();
}

}  // namespace

void ExtensionContextObject::initialize(PlayerTopScope* scope, ExtensionRecord* extension, const char* contextType) {
    extension_ = extension;
    // The handle stays for the life of the process: the extension may keep
    // it and send events from another thread after the context went; a
    // disposed context's handle refuses them.
    handle_ = newContextHandle();
    // Must be set before the initializer runs, because the API calls reach the VM through the
    // handle's scope.
    handle_->scope = scope;
    uint32_t count = 0;
    const TuvoNamedFunction* list = nullptr;
    if (extension->contextInitializer) {
        // Makes the handle the current call, so that the initializer can already make and read
        // values. contextType is only lent: the caller passes the text of a temporary string, gone
        // once initialize() returns.
        ExtensionCallScope call(handle_);
        extension->contextInitializer(extension->data, reinterpret_cast<const uint8_t*>(contextType), handle_, &count,
                                      &list);
    }
    // An initializer may leave the list unset yet write a count; the loops below would then read
    // through null.
    if (!list)
        count = 0;
    // An extension developer's aid: the functions each new context was
    // given, as the initializer listed them.
    if (std::getenv("TUVO_DEBUG_TNE"))
        if (CorePlayer* player = static_cast<PlayerVMCore*>(scope->core())->player()) {
            std::string line = "Initialising TNE " + extension->entry.id + " (" + contextType +
                               "): " + std::to_string(count) + " functions";
            player->platform().traceOutput(line.c_str());
            for (uint32_t i = 0; i < count; ++i) {
                line = std::string("  ") + (list[i].name ? reinterpret_cast<const char*>(list[i].name) : "");
                player->platform().traceOutput(line.c_str());
            }
        }
    // The list is read after the initializer has returned, so it must outlive that call. Entries
    // without a name or function, and repeats, are skipped: for a, b, a the trace above says 3
    // functions and the context keeps 2.
    for (uint32_t i = 0; i < count; ++i)
        addFunction(list[i]);
}

bool ExtensionContextObject::addFunction(const TuvoNamedFunction& entry) {
    if (!entry.name || !entry.function)
        return false;
    std::string name = reinterpret_cast<const char*>(entry.name);
    if (function(name))
        return false;
    // The two vectors grow together, so that index i in one belongs to index i in the other. The
    // name is copied and the lookup uses the copy, not the extension's memory.
    names_.push_back(name);
    functions_.push_back(entry);
    return true;
}

// Answers a pointer into functions_, which the next addFunction() may invalidate. Functions are
// added while the context is being initialized, before script can call it.
const TuvoNamedFunction* ExtensionContextObject::function(const std::string& name) const {
    for (size_t i = 0; i < names_.size(); ++i)
        if (names_[i] == name)
            return &functions_[i];
    return nullptr;
}

void ExtensionContextObject::dispose() {
    if (disposed_)
        return;
    // Set before the finalizer runs, so that a dispose() reached from inside it returns at once
    // instead of finalizing twice.
    disposed_ = true;
    if (!handle_)
        return;
    if (extension_ && extension_->contextFinalizer) {
        // The handle is still alive here, so the finalizer can use the API and read its native
        // data.
        ExtensionCallScope call(handle_);
        extension_->contextFinalizer(handle_);
    }
    // Taken only after the finalizer: dispatchStatusEventAsync takes the same lock, which is not
    // recursive, so a finalizer that sent an event would hang. Events not yet taken by script are
    // dropped.
    std::lock_guard<std::mutex> hold(handle_->eventLock);
    handle_->alive = false;
    handle_->events.clear();
}

void* ExtensionContextClass::createClass(void* classTable) {
    auto* t = static_cast<DispatchTable*>(classTable);
    return ::new (ScriptObject::allocate(gcOf(t), t->traits())) ExtensionContextClass(t);
}

ExtensionContextClass::ExtensionContextClass(DispatchTable* vt) : ClassClosure(vt, &ExtensionContextObject::create) {
    createPrototype();
}

void nativeClass_ExtensionContextClass(NativeClassEntry& e) {
    e.createClass = reinterpret_cast<uintptr_t>(&ExtensionContextClass::createClass);
    // Script slots start right after the native part of the object, hence one value for both size
    // and offset. The fields are 16 bits wide, so each native part must stay below 65536 bytes.
    e.classSize = e.classSlotOffset = uint16_t(sizeof(ExtensionContextClass));
    e.instanceSize = e.instanceSlotOffset = uint16_t(sizeof(ExtensionContextObject));
}

// ---- natives ----

ScriptValue native_ExtensionContext__createExtensionContext(MethodEnv* env, int32_t, ScriptValue* argv) {
    requireRootPlayer(env);
    CorePlayer* player = extensionCore(env)->player();
    ExtensionRecord* extension = findExtension(player, utf8(argv[1]));
    // The first context of an extension opens its library. A failed start is remembered in the
    // record, so later attempts answer null as well without trying again.
    if (!extension || !initializeExtension(player, extension))
        return kNullObject;
    PlayerTopScope* scope = extensionScope(env);
    ClassClosure* c = scope->playerClass(kPlayerExtensionContext);
    // The receiver takes the first place in the argument array but is not counted, hence a count
    // of 0 with one entry.
    ScriptValue args[1] = {c->toValue()};
    auto* context = static_cast<ExtensionContextObject*>(valuePointer(c->construct(0, args)));
    context->initialize(scope, extension, utf8(argv[2]).c_str());
    return context->toValue();
}

ScriptValue native_ExtensionContext_get_knownExtensions(MethodEnv* env, int32_t, ScriptValue*) {
    VectorObject* out = stringVector(env);
    CorePlayer* player = extensionCore(env)->player();
    // Without a player, or on a platform without native extensions, script gets an empty vector.
    if (NativeExtensions* extensions = player ? player->platform().nativeExtensions() : nullptr)
        for (const std::string& id : extensions->ids()) {
            ScriptValue s = stringToValue(env->core()->newStringFromUTF8CString(id.c_str()));
            out->push(&s, 1);
        }
    return out->toValue();
}

ScriptValue native_ExtensionContext__getExtensionDirectory(MethodEnv* env, int32_t, ScriptValue* argv) {
    requireRootPlayer(env);
    if (!isStringValue(argv[1]))
        env->toplevel()->raiseNullArgumentError("extensionID");
    CorePlayer* player = extensionCore(env)->player();
    ExtensionRecord* record = findExtension(player, utf8(argv[1]));
    if (!record)
        env->toplevel()->raiseArgumentErrorNamed(kErrorInvalidArgument, "extensionID");
    // Reads the record without another test, so it depends on the raise above not returning.
    return stringToValue(env->core()->newStringFromUTF8CString(record->entry.directory.c_str()));
}

ScriptValue native_ExtensionContext_getExtensionInfo(MethodEnv* env, int32_t, ScriptValue* argv) {
    if (!isStringValue(argv[1]))
        env->toplevel()->raiseNullArgumentError("extensionID");
    PlayerTopScope* scope = extensionScope(env);
    auto* infos = static_cast<ExtensionInfoClass*>(scope->playerClass(kPlayerExtensionInfo));
    // With create set there is always an info to answer; for an id the application does not list,
    // it is one whose record is null.
    return infos->infoFor(scope, stringOf(argv[1]), true)->toValue();
}

ScriptValue native_ExtensionContext_isKnown(MethodEnv* env, int32_t, ScriptValue* argv) {
    // The lookup registers a record for a listed id as a side effect, but does not open the
    // library.
    return boolToValue(findExtension(extensionCore(env)->player(), utf8(argv[1])) != nullptr);
}

ScriptValue native_ExtensionContext__call(MethodEnv* env, int32_t, ScriptValue* argv) {
    ExtensionContextObject* context = contextOf(argv);
    if (context->disposed())
        raiseIllegal(env, kContextDisposed);
    const TuvoNamedFunction* f = context->function(utf8(argv[1]));
    if (!f)
        extensionCore(env)->raisePlayerError(env->toplevel()->builtinClass(kClassArgumentError), kNoSuchFunction,
                                             isStringValue(argv[1]) ? stringOf(argv[1]) : nullptr);
    // Not null here: a function was found, and initialize() makes the handle before it adds any.
    ExtensionContextHandle* handle = context->handle();
    std::vector<TuvoObject> args;
    ScriptValue result = 0;
    bool valid = true;
    {
        ExtensionCallScope call(handle);
        if (isObjectValue(argv[2])) {
            auto* list = static_cast<ArrayObject*>(valuePointer(argv[2]));
            // Arguments are registered one by one, or the extension could not read them. Null
            // crosses as 0, the extension's own form of it; an argument list that is no object
            // means a call without arguments.
            for (uint32_t i = 0; i < list->length(); ++i) {
                ScriptValue v = list->get(i);
                handle->registerHandle(v);
                args.push_back(isNull(v) ? 0 : v);
            }
        }
        result = f->function(handle, f->functionData, uint32_t(args.size()), args.data());
        // Must be tested inside the scope, since leaving the outermost call clears the handles and
        // would make a valid object look unknown. An object the extension kept from an earlier,
        // finished call and did not receive again is refused.
        valid = result == 0 || handle->isValidHandle(result);
    }
    // Raised only after the scope has closed, when the call is no longer on the thread's context
    // stack.
    if (!valid)
        raiseIllegal(env, kInvalidResult);
    return result == 0 ? kNullObject : result;
}

ScriptValue native_ExtensionContext__dispose(MethodEnv*, int32_t, ScriptValue* argv) {
    contextOf(argv)->dispose();
    return kUndefinedValue;
}

ScriptValue native_ExtensionContext__disposed(MethodEnv*, int32_t, ScriptValue* argv) {
    return boolToValue(contextOf(argv)->disposed());
}

ScriptValue native_ExtensionContext_get__functions(MethodEnv* env, int32_t, ScriptValue* argv) {
    VectorObject* out = stringVector(env);
    for (const std::string& name : contextOf(argv)->functionNames()) {
        ScriptValue s = stringToValue(env->core()->internString(env->core()->newStringFromUTF8CString(name.c_str())));
        out->push(&s, 1);
    }
    return out->toValue();
}

ScriptValue native_ExtensionContext_get_nativeActionScriptData(MethodEnv*, int32_t, ScriptValue* argv) {
    return contextOf(argv)->actionScriptData.word();
}

ScriptValue native_ExtensionContext_set_nativeActionScriptData(MethodEnv*, int32_t, ScriptValue* argv) {
    ExtensionContextObject* context = contextOf(argv);
    // Stored through set() with the owning context, so that the collector's write barrier learns
    // of the new reference.
    context->actionScriptData.set(context, argv[1]);
    return kUndefinedValue;
}

// The status events the extension sent since the last call, as pairs of
// code and level.
ScriptValue native_ExtensionContext_takeStatusEvents(MethodEnv* env, int32_t, ScriptValue* argv) {
    ArrayObject* out = ArrayClass::of(extensionScope(env))->createArray(0);
    ExtensionContextHandle* handle = contextOf(argv)->handle();
    if (!handle)
        return objectToValue(out);
    std::vector<std::pair<std::string, std::string>> events;
    {
        std::lock_guard<std::mutex> hold(handle->eventLock);
        // Swapping empties the queue in one short step, so sending threads do not wait while the
        // strings are made. An event that arrives meanwhile is left for the next call.
        events.swap(handle->events);
    }
    for (const auto& [code, level] : events) {
        // The pairs are laid out flat: two events give four elements, code, level, code, level, in
        // the order sent.
        out->push(stringToValue(env->core()->newStringFromUTF8CString(code.c_str())));
        out->push(stringToValue(env->core()->newStringFromUTF8CString(level.c_str())));
    }
    return objectToValue(out);
}

}  // namespace tuvo
