// Shared-object files on outside bytes, read as SharedObject.getLocal reads
// the file it finds: the record framing, the "TCSO" header and the members
// (AMF0 names and values, or AMF3 strings and values whose tables run over
// the whole record), in a launched player whose script opens each input's
// file under a name of its own and touches every member it read. Besides
// memory safety and undefined arithmetic: reading ends, and a file that is
// no shared object leaves the object empty, never a crash.
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <fstream>
#include <string>

#include "fuzz/PlayerFuzzSupport.h"
#include "vm/core/String.h"

using namespace tuvo;

namespace {

// Opens the object of the name (its file read now) and reads each member
// it got, a member's members too, one level down.
const char kProgram[] =
    "import zarvel.net.*;\n"
    "URLRequestHeader.prototype.load = function(name:String):int {\n"
    "  var so:SharedObject = SharedObject.getLocal(name);\n"
    "  var n:int = 0;\n"
    "  for (var k:String in so.data) {\n"
    "    var v:* = so.data[k]; n++;\n"
    "    if (v is Object) for (var j:String in v) { v[j]; n++; }\n"
    "  }\n"
    "  return n;\n"
    "};\n"
    "URLRequestHeader.prototype.load('probe');\n";

// The folder the main movie's local objects live in: the application's
// local store, below its id (made by the first stored object).
std::string objectFolder(const std::string& data, const std::string& applicationId) {
    std::string folder = data + "/Local Store/#SharedObjects/#appid/" + applicationId + "/main.swf";
    DIR* d = opendir(folder.c_str());
    if (!d)
        return std::string();
    closedir(d);
    return folder;
}

uint64_t inputNumber = 0;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1u << 20))
        return 0;
    test::PlayerFuzzHarness& harness = test::playerFuzzHarness();
    static bool programSet = [&] {
        harness.setProgram(kProgram);
        return true;
    }();
    (void)programSet;
    harness.run([&](PlayerTopScope* top) {
        std::string folder = objectFolder(harness.application().options().dataDirectory,
                                          harness.application().options().applicationId);
        if (folder.empty())
            return;
        std::string name = "f" + std::to_string(++inputNumber);
        std::string path = folder + "/" + name + ".sol";
        std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(data), std::streamsize(size));
        ScriptValue load = harness.kept(top, "load");
        if (!isObjectValue(load))
            return;
        ScriptValue argv[2] = {kNullObject, stringToValue(top->core()->newStringLatin1(name.c_str()))};
        objectOf(load)->call(1, argv);
        ::unlink(path.c_str());
    });
    return 0;
}
