// Native extension descriptors from outside: an application descriptor's
// <extensions> list and the extension.xml of the one extension folder the
// application has (META-INF/TUVO/extensions/ext.one), read as the player
// reads them at launch, then every library it names asked for. Input: the
// application descriptor's text, a zero byte, then the extension's
// descriptor (without a zero byte the input is the extension's descriptor
// and the application lists ext.one and ext.out). Besides memory safety:
// every extension kept has a plain id and library name and its folder in
// the application; ext.out, a link that leads out of the application, is
// never kept; and no library is ever loaded, as the application holds
// none.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>

#include "fuzz/FuzzCheck.h"
#include "platform/linux/player/LinuxExtensions.h"
#include "tools/tests/TempDirectory.h"

using namespace tuvo;

namespace {

using tuvo::fuzz::check;

bool plain(const std::string& name) {
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos &&
           name.find('\0') == std::string::npos;
}

const char kDefaultApplication[] =
    "<application xmlns=\"http://ns.korvani.com/tuvo/application/51.1\"><id>fuzz</id>"
    "<extensions><extensionID>ext.one</extensionID><extensionID>ext.out</extensionID></extensions>"
    "</application>";

// The application folder, made once: ext.one's folder, and ext.out, a link
// to a folder outside whose descriptor would be valid.
struct Application {
    test::TempDirectory folder{"tuvo-fuzz-extensions"};
    test::TempDirectory outside{"tuvo-fuzz-outside"};
    std::string descriptorPath;
    Application() {
        std::string extensions = folder.path + "/META-INF/TUVO/extensions";
        std::string tne = extensions + "/ext.one/META-INF/TNE";
        for (std::string d : {folder.path + "/META-INF", folder.path + "/META-INF/TUVO", extensions,
                              extensions + "/ext.one", extensions + "/ext.one/META-INF", tne})
            mkdir(d.c_str(), 0700);
        descriptorPath = tne + "/extension.xml";
        std::string out = outside.path + "/META-INF/TNE";
        mkdir((outside.path + "/META-INF").c_str(), 0700);
        mkdir(out.c_str(), 0700);
        std::ofstream(out + "/extension.xml")
            << "<extension><id>ext.out</id><platforms><platform name=\"default\"><applicationDeployment>"
               "<nativeLibrary>lib.so</nativeLibrary><initializer>init</initializer>"
               "</applicationDeployment></platform></platforms></extension>";
        symlink(outside.path.c_str(), (extensions + "/ext.out").c_str());
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static Application application;
    std::string input(reinterpret_cast<const char*>(data), size);
    size_t zero = input.find('\0');
    std::string descriptor = zero == std::string::npos ? kDefaultApplication : input.substr(0, zero);
    std::string extension = zero == std::string::npos ? input : input.substr(zero + 1);
    std::ofstream(application.descriptorPath, std::ios::binary | std::ios::trunc) << extension;

    LinuxExtensions extensions(application.folder.path, descriptor);
    for (const std::string& id : extensions.ids()) {
        const NativeExtensionEntry* entry = extensions.find(id);
        check(entry && entry->id == id);
        check(plain(entry->id) && id != "ext.out");
        check(plain(entry->nativeLibrary) && !entry->initializer.empty());
        check(entry->directory == application.folder.path + "/META-INF/TUVO/extensions/" + id);
        std::string error;
        check(extensions.openLibrary(*entry, &error) == nullptr && !error.empty());
    }
    return 0;
}
