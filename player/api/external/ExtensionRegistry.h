// The runtime's side of the native extensions the platform found
// (NativeExtensions.h): each extension's library is opened and its
// initializer run once, on the first context script makes of it; what the
// initializer handed back (its data and the context initializer and
// finalizer) is kept for the life of the process.
#pragma once

#include <string>

#include "player/api/external/TuvoExtension.h"
#include "player/core/NativeExtensions.h"

namespace tuvo {

class CorePlayer;

enum class ExtensionStatus { Registered, Initialized, Failed };

struct ExtensionState {
    NativeExtensionEntry entry;
    ExtensionStatus status = ExtensionStatus::Registered;
    void* data = nullptr;
    TuvoContextInitializer contextInitializer = nullptr;
    TuvoContextFinalizer contextFinalizer = nullptr;
};

// The extension of an id with its initializer run (null: no such
// extension, or its library or initializer failed; the reason goes to the
// player's trace once).
ExtensionState* initializedExtension(CorePlayer* player, const std::string& id);

// The table of calls extensions make (TuvoExtension.h).
const TuvoExtensionApi* tuvoExtensionApi();

// The context whose function runs on this thread now (null: none).
TuvoContextRecord* currentExtensionCall();
// Brackets a call into an extension's code: the context is the thread's
// current one, and the values handed out are forgotten when the outermost
// call of the context ends.
class ExtensionCallScope {
public:
    explicit ExtensionCallScope(TuvoContextRecord* record);
    ~ExtensionCallScope();
    ExtensionCallScope(const ExtensionCallScope&) = delete;
    ExtensionCallScope& operator=(const ExtensionCallScope&) = delete;

private:
    TuvoContextRecord* record_;
    TuvoContextRecord* outer_;
};

}  // namespace tuvo
