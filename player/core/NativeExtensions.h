// The native extensions an application ships, as the platform finds them:
// each named by its id, with the native library and the initializer and
// finalizer its descriptor names for this platform. The platform opens a
// library only from inside the application's own folder. Main thread only.
#pragma once

#include <string>
#include <vector>

namespace tuvo {

struct NativeExtensionEntry {
    std::string id;
    std::string directory;  // the extension's folder (a native path)
    std::string platform;   // the descriptor's platform entry used
    std::string nativeLibrary;
    std::string initializer;
    std::string finalizer;  // may be empty
    std::string descriptorText;  // the extension's own descriptor (extension.xml)
};

class NativeExtensions {
public:
    virtual ~NativeExtensions() = default;
    // The registered ids, in the order the application lists them.
    virtual std::vector<std::string> ids() = 0;
    virtual const NativeExtensionEntry* find(const std::string& id) = 0;
    // The extension's library, opened (once; it stays open); null with the
    // reason when it cannot be.
    virtual void* openLibrary(const NativeExtensionEntry& entry, std::string* error) = 0;
    // A function of an opened library; null when it has none of the name.
    virtual void* symbol(void* library, const char* name) = 0;
};

}  // namespace tuvo
