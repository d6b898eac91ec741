// Native extensions on Linux: the descriptor's <extensions> lists ids;
// each is the folder META-INF/TUVO/extensions/<id> of the application,
// whose META-INF/TNE/extension.xml names the library of the platform entry
// "Linux-x86-64" (else "default"): a shared object in
// META-INF/TNE/<platform>/ of that folder. The library is opened through a
// descriptor that was resolved inside the application's folder (links
// that lead out are refused), so a descriptor cannot make the runtime run
// code from anywhere else.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "player/core/NativeExtensions.h"

namespace tuvo {

class LinuxExtensions final : public NativeExtensions {
public:
    static constexpr const char* kPlatformName = "Linux-x86-64";

    // Reads the extensions of the application descriptor's text; an id
    // whose folder or descriptor is missing or unusable is left out, with
    // the reason kept (problems()).
    LinuxExtensions(const std::string& applicationDirectory, const std::string& descriptorText);
    ~LinuxExtensions() override;

    std::vector<std::string> ids() override;
    const NativeExtensionEntry* find(const std::string& id) override;
    void* openLibrary(const NativeExtensionEntry& entry, std::string* error) override;
    void* symbol(void* library, const char* name) override;
    const std::vector<std::string>& problems() const { return problems_; }

private:
    bool readExtension(const std::string& id, NativeExtensionEntry* out, std::string* why);

    std::string applicationDirectory_;
    std::vector<NativeExtensionEntry> entries_;
    std::map<std::string, void*> opened_;
    std::vector<std::string> problems_;
};

}  // namespace tuvo
