// The runtime's side of the native extensions the platform found
// (NativeExtensions.h): each extension the application's descriptor lists
// is registered on first use as an ExtensionRecord of the process's
// ExtensionTable; its library is opened and its initializer run once, on
// the first context script makes of it; what the initializer handed back
// (its data and the context initializer and finalizer) is kept for the
// life of the process.
#pragma once

#include <string>
#include <vector>

#include "player/api/external/TuvoExtension.h"
#include "player/core/NativeExtensions.h"

namespace tuvo {

class CorePlayer;

enum class ExtensionStatus { Registered, Initialized, Failed };

struct ExtensionRecord {
    NativeExtensionEntry entry;
    ExtensionStatus status = ExtensionStatus::Registered;
    // Set for an extension that script loaded at run time; loadExtension
    // loads none here, so it stays false.
    bool isDynamic = false;
    // What ExtensionInfo.inAppDescriptor reports: no road sets it.
    bool inDescriptor = false;
    void* data = nullptr;
    TuvoContextInitializer contextInitializer = nullptr;
    TuvoContextFinalizer contextFinalizer = nullptr;
};

// The record of a registered id (registered from the player's platform
// entry on first use); null for an id the application does not list.
// Records stay for the life of the process.
ExtensionRecord* findExtension(CorePlayer* player, const std::string& id);
// The record's initializer run (once): false when its library or
// initializer failed (the reason goes to the player's trace once).
bool initializeExtension(CorePlayer* player, ExtensionRecord* record);

// The table of calls extensions make (TuvoExtension.h).
const TuvoExtensionApi* tuvoExtensionApi();

// The context whose function runs on this thread now: the top of the
// thread's ExtensionThreadContextStack (null: none).
ExtensionContextHandle* currentExtensionCall();
// A call into an extension's code begins and ends: the context is the
// thread's current one in between, and the values handed out are
// forgotten when the outermost call of the context ends.
void enterNativeCall(ExtensionContextHandle* handle);
void leaveNativeCall(ExtensionContextHandle* handle);

// enterNativeCall and leaveNativeCall around a scope.
class ExtensionCallScope {
public:
    explicit ExtensionCallScope(ExtensionContextHandle* handle) : handle_(handle) { enterNativeCall(handle_); }
    ~ExtensionCallScope() { leaveNativeCall(handle_); }
    ExtensionCallScope(const ExtensionCallScope&) = delete;
    ExtensionCallScope& operator=(const ExtensionCallScope&) = delete;

private:
    ExtensionContextHandle* handle_;
};

}  // namespace tuvo
