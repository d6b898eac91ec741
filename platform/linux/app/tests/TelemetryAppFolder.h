// An application folder for the telemetry runs: a descriptor whose window
// shows Doc.swf (a copy of the movie given), and, when settings is not
// empty, the folder's .telemetry.cfg with those lines. Removed with the
// holder.
#pragma once

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace tuvo::testing {

class TelemetryAppFolder {
public:
    TelemetryAppFolder(const std::string& moviePath, const std::string& settings) {
        char pattern[] = "/tmp/tuvo-tlm-app-XXXXXX";
        if (!mkdtemp(pattern))
            return;
        path_ = pattern;
        std::filesystem::create_directories(path_ + "/META-INF/TUVO");
        std::filesystem::copy_file(moviePath, path_ + "/Doc.swf");
        std::ofstream(path_ + "/META-INF/TUVO/application.xml")
            << "<application xmlns=\"http://ns.korvani.com/tuvo/application/51.1\">\n"
               "  <id>com.example.telemetry</id>\n"
               "  <initialWindow><content>Doc.swf</content></initialWindow>\n</application>\n";
        if (!settings.empty())
            std::ofstream(path_ + "/.telemetry.cfg") << settings;
    }
    ~TelemetryAppFolder() {
        if (!path_.empty())
            std::filesystem::remove_all(path_);
    }
    TelemetryAppFolder(const TelemetryAppFolder&) = delete;
    TelemetryAppFolder& operator=(const TelemetryAppFolder&) = delete;
    const std::string& path() const { return path_; }

private:
    std::string path_;
};

}  // namespace tuvo::testing
