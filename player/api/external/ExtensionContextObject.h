// The native half of ExtensionContext: a context of a native extension,
// made by the extension's context initializer, whose functions script
// calls by name (call). Values cross as handles (TuvoExtension.h): the
// arguments and the values the extension makes are registered for the
// outermost call in progress, and only a registered value (or an
// immediate one: an integer, a boolean, undefined, null) may be answered.
#pragma once

#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

#include "player/api/events/dispatch/EventDispatcherObject.h"
#include "player/api/external/TuvoExtension.h"
#include "vm/exec/ClassClosure.h"
#include "vm/gc/WriteBarrier.h"

struct ExtensionContextHandle;

namespace tuvo {

class PlayerTopScope;
struct ExtensionRecord;
struct NativeClassEntry;

class ExtensionContextObject : public EventDispatcherObject {
public:
    static void* create(void* classObject);
    ExtensionContextObject(DispatchTable* vt, ScriptObject* proto) : EventDispatcherObject(vt, proto) {}
    ~ExtensionContextObject() override;
    bool gcTrace(GC* gc, size_t cursor) override;

    // Runs the extension's context initializer for the type.
    void initialize(PlayerTopScope* scope, ExtensionRecord* extension, const char* contextType);
    // Adds a function the context initializer named; false (and nothing
    // added) when the context has one of that name already.
    bool addFunction(const TuvoNamedFunction& function);
    // The context finalizer (once); calls afterwards raise 3501.
    void dispose();
    bool disposed() const { return disposed_; }
    // The function of a name, or null (the first of two equal names wins).
    const TuvoNamedFunction* function(const std::string& name) const;
    const std::vector<TuvoNamedFunction>& functions() const { return functions_; }
    const std::vector<std::string>& functionNames() const { return names_; }
    ExtensionContextHandle* handle() const { return handle_; }

    ValueMember actionScriptData;

private:
    ExtensionRecord* extension_ = nullptr;
    ExtensionContextHandle* handle_ = nullptr;
    std::vector<std::string> names_;
    std::vector<TuvoNamedFunction> functions_;
    bool disposed_ = false;
};

class ExtensionContextClass : public ClassClosure {
public:
    static void* createClass(void* classTable);
    explicit ExtensionContextClass(DispatchTable* vt);
};

void nativeClass_ExtensionContextClass(NativeClassEntry& e);

}  // namespace tuvo

// What a context handle stands for, outside the collected heap: the VM the
// context's values live in, the values handed out during the call in
// progress, its native data and the status events the extension sent.
struct ExtensionContextHandle {
    // A value handed to or made by the extension during the call in
    // progress; immediate values (integers, booleans, undefined, the
    // typed nulls) need no handle and are not kept.
    void registerHandle(uint64_t value) {
        if (!immediate(value))
            handles.insert(value);
    }
    // Whether the extension may use or answer the value now.
    bool isValidHandle(uint64_t value) const { return immediate(value) || handles.count(value) != 0; }
    static bool immediate(uint64_t v) {
        return tuvo::isNull(v) || tuvo::isIntegerValue(v) || tuvo::isBooleanValue(v) || v == tuvo::kUndefinedValue;
    }

    tuvo::PlayerTopScope* scope = nullptr;
    void* nativeData = nullptr;
    int32_t callDepth = 0;
    std::unordered_set<uint64_t> handles;
    // Texts getUtf8 handed out, kept for the outermost call.
    std::deque<std::string> texts;
    std::mutex eventLock;
    std::vector<std::pair<std::string, std::string>> events;  // code, level
    bool alive = true;
};
