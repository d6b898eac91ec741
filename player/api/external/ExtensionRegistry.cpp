#include "player/api/external/ExtensionRegistry.h"

#include <map>
#include <memory>

#include "player/api/external/ExtensionContextObject.h"
#include "player/core/CorePlayer.h"
#include "player/core/PlatformFactory.h"

namespace tuvo {

namespace {

// The contexts whose functions run on a thread, innermost last (an
// extension's function may call script that calls another context).
struct ExtensionThreadContextStack {
    std::vector<ExtensionContextHandle*> contexts;
};
thread_local ExtensionThreadContextStack gThreadContexts;

// The records of the process, by folder as well as id: another
// application's extension of the same id (a test's, say) is another
// extension. Main thread only, like the players that use it.
class ExtensionTable {
public:
    static ExtensionTable& instance() {
        static ExtensionTable table;
        return table;
    }
    ExtensionRecord* find(const NativeExtensionEntry& entry) {
        auto it = records_.find(key(entry));
        return it == records_.end() ? nullptr : it->second.get();
    }
    // A new record of the entry; null when it is registered already.
    ExtensionRecord* registerExtension(const NativeExtensionEntry& entry) {
        std::unique_ptr<ExtensionRecord>& record = records_[key(entry)];
        if (record)
            return nullptr;
        record = std::make_unique<ExtensionRecord>();
        record->entry = entry;
        return record.get();
    }

private:
    static std::string key(const NativeExtensionEntry& entry) { return entry.directory + '\n' + entry.id; }
    std::map<std::string, std::unique_ptr<ExtensionRecord>> records_;
};

}  // namespace

ExtensionRecord* findExtension(CorePlayer* player, const std::string& id) {
    NativeExtensions* extensions = player ? player->platform().nativeExtensions() : nullptr;
    const NativeExtensionEntry* entry = extensions ? extensions->find(id) : nullptr;
    if (!entry)
        return nullptr;
    ExtensionTable& table = ExtensionTable::instance();
    ExtensionRecord* record = table.find(*entry);
    return record ? record : table.registerExtension(*entry);
}

bool initializeExtension(CorePlayer* player, ExtensionRecord* record) {
    if (record->status != ExtensionStatus::Registered)
        return record->status == ExtensionStatus::Initialized;
    NativeExtensions* extensions = player ? player->platform().nativeExtensions() : nullptr;
    if (!extensions)
        return false;
    const NativeExtensionEntry& entry = record->entry;
    std::string error;
    void* library = extensions->openLibrary(entry, &error);
    auto initializer = reinterpret_cast<TuvoInitializer>(library ? extensions->symbol(library, entry.initializer.c_str()) : nullptr);
    if (library && !initializer)
        error = "the library of extension \"" + entry.id + "\" has no initializer " + entry.initializer;
    if (!initializer) {
        // An extension that cannot start makes no contexts: script sees
        // createExtensionContext answer null.
        record->status = ExtensionStatus::Failed;
        player->platform().traceOutput(error.c_str());
        return false;
    }
    if (auto attach = reinterpret_cast<TuvoExtensionAttachFunction>(extensions->symbol(library, "TuvoExtensionAttach")))
        attach(tuvoExtensionApi());
    initializer(&record->data, &record->contextInitializer, &record->contextFinalizer);
    record->status = ExtensionStatus::Initialized;
    return true;
}

ExtensionContextHandle* currentExtensionCall() {
    return gThreadContexts.contexts.empty() ? nullptr : gThreadContexts.contexts.back();
}

void enterNativeCall(ExtensionContextHandle* handle) {
    handle->callDepth += 1;
    gThreadContexts.contexts.push_back(handle);
}

void leaveNativeCall(ExtensionContextHandle* handle) {
    gThreadContexts.contexts.pop_back();
    if (--handle->callDepth == 0) {
        handle->handles.clear();
        handle->texts.clear();
    }
}

}  // namespace tuvo
