#include "player/api/external/ExtensionRegistry.h"

#include <map>
#include <memory>

#include "player/api/external/ExtensionContextObject.h"
#include "player/core/CorePlayer.h"

namespace tuvo {

namespace {

thread_local TuvoContextRecord* gCurrentCall = nullptr;

std::map<std::string, std::unique_ptr<ExtensionState>>& states() {
    static std::map<std::string, std::unique_ptr<ExtensionState>> table;
    return table;
}

}  // namespace

ExtensionState* initializedExtension(CorePlayer* player, const std::string& id) {
    NativeExtensions* extensions = player ? player->nativeExtensions() : nullptr;
    const NativeExtensionEntry* entry = extensions ? extensions->find(id) : nullptr;
    if (!entry)
        return nullptr;
    // By folder as well as id: another application's extension of the same
    // id (a test's, say) is another extension.
    std::unique_ptr<ExtensionState>& state = states()[entry->directory + '\n' + id];
    if (!state) {
        state = std::make_unique<ExtensionState>();
        state->entry = *entry;
    }
    if (state->status != ExtensionStatus::Registered)
        return state->status == ExtensionStatus::Initialized ? state.get() : nullptr;
    std::string error;
    void* library = extensions->openLibrary(*entry, &error);
    auto initializer = reinterpret_cast<TuvoInitializer>(library ? extensions->symbol(library, entry->initializer.c_str()) : nullptr);
    if (library && !initializer)
        error = "the library of extension \"" + id + "\" has no initializer " + entry->initializer;
    if (!initializer) {
        // An extension that cannot start makes no contexts: script sees
        // createExtensionContext answer null.
        state->status = ExtensionStatus::Failed;
        player->traceOutput(error.c_str());
        return nullptr;
    }
    if (auto attach = reinterpret_cast<TuvoExtensionAttachFunction>(extensions->symbol(library, "TuvoExtensionAttach")))
        attach(tuvoExtensionApi());
    initializer(&state->data, &state->contextInitializer, &state->contextFinalizer);
    state->status = ExtensionStatus::Initialized;
    return state.get();
}

TuvoContextRecord* currentExtensionCall() { return gCurrentCall; }

ExtensionCallScope::ExtensionCallScope(TuvoContextRecord* record) : record_(record), outer_(gCurrentCall) {
    record_->callDepth += 1;
    gCurrentCall = record_;
}

ExtensionCallScope::~ExtensionCallScope() {
    gCurrentCall = outer_;
    if (--record_->callDepth == 0) {
        record_->handles.clear();
        record_->texts.clear();
    }
}

}  // namespace tuvo
