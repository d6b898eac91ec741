// The configuration files over arbitrary bytes: kv.cfg, kvs.cfg and
// oem.cfg (the input split at its NULs, in that order) read through the
// file service's text decoding into fresh settings, then the settings'
// per-URL and per-host lookups asked of the last piece. Besides memory
// safety and termination: a network timeout, when set, stays inside its
// limits whatever the files say.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "fuzz/FuzzCheck.h"
#include "player/core/ConfigFiles.h"
#include "player/core/CoreGlobals.h"
#include "player/core/tests/MemoryFileSystem.h"

using namespace tuvo;

using tuvo::fuzz::check;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string input(reinterpret_cast<const char*>(data), size);
    std::string pieces[4];
    size_t at = 0;
    for (int i = 0; i < 4 && at <= input.size(); ++i) {
        size_t end = i < 3 ? input.find('\0', at) : std::string::npos;
        if (end == std::string::npos)
            end = input.size();
        pieces[i] = input.substr(at, end - at);
        at = end + 1;
    }
    testing::MemoryFileSystem files;
    files.files["/cfg/kv.cfg"] = pieces[0];
    files.files["/cfg/kvs.cfg"] = pieces[1];
    files.files["/cfg/oem.cfg"] = pieces[2];
    CoreGlobals globals(&files, DebuggerMode::On, HeapOwnership::Shared);
    readDebugConfig(&globals, &files, "/cfg");
    readSystemConfig(&globals, &files, "/cfg");
    readOemConfig(&globals, &files, "/cfg");
    const CoreSettings& s = globals.settings();
    check(s.networkRequestTimeoutMs == 0 || (s.networkRequestTimeoutMs >= 1000 && s.networkRequestTimeoutMs <= 30000));
    const char* url = pieces[3].c_str();
    eventJitterFor(&globals, url);
    timerJitterFor(&globals, url);
    isUploadDomainEnabled(&globals, url);
    isDownloadDomainEnabled(&globals, url);
    return 0;
}
