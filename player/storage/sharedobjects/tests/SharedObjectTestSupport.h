// A launched application for the shared-object tests: scripts run as the
// application's content, the storage lies in the application's data
// directory, and a test can restart the player on the same storage.
#pragma once

#include <dirent.h>
#include <sys/stat.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "player/core/tests/HostTestSupport.h"

namespace tuvo::testing {

class SharedObjectHost : public LaunchedHost {
protected:
    static constexpr const char* kImports =
        "import zarvel.net.*;\nimport zarvel.utils.*;\nimport zarvel.events.*;\nimport zarvel.errors.*;\n";

    std::vector<std::string> runApp(const std::string& source) { return run(std::string(kImports) + source); }

    // A new player on the same application and storage (the old one closes,
    // which stores what its objects hold).
    void restart() {
        programs.clear();
        AppRuntime::destroyInstance();
        host = AppRuntime::instance();
        ASSERT_TRUE(host->launch(app.options()));
        ASSERT_NE(host->createMovieSecurityContext("app:/main.swf"), nullptr);
    }

    std::string dataDirectory() const { return app.path + "/data"; }
    // The store folder "#SharedObjects/XXXXXXXX" (empty before the first
    // shared object).
    std::string storeFolder() const {
        std::string parent = dataDirectory() + "/#SharedObjects";
        std::string found;
        if (DIR* d = opendir(parent.c_str())) {
            while (dirent* e = readdir(d))
                if (e->d_name[0] != '.')
                    found = parent + "/" + e->d_name;
            closedir(d);
        }
        return found;
    }
    // The file of a local object of the main movie: the application keeps
    // its objects in its local store, below its id.
    std::string domainFolder() const { return dataDirectory() + "/Local Store/#SharedObjects/#appid/com.example.empty"; }
    std::string fileOf(const std::string& relative) const { return domainFolder() + "/main.swf/" + relative; }
    // Where the store's own layout put it (as players before kept the
    // application's objects).
    std::string storeLayoutFileOf(const std::string& relative) const {
        return storeFolder() + "/localhost/main.swf/" + relative;
    }
    static bool exists(const std::string& path) {
        struct stat st;
        return stat(path.c_str(), &st) == 0;
    }
    static std::vector<uint8_t> readBytes(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
    }
    static std::string hexOf(const std::vector<uint8_t>& bytes) {
        std::string s;
        char b[4];
        for (size_t i = 0; i < bytes.size(); ++i) {
            std::snprintf(b, sizeof b, i ? " %02x" : "%02x", bytes[i]);
            s += b;
        }
        return s;
    }
};

}  // namespace tuvo::testing
