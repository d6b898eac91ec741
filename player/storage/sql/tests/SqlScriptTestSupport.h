// The script tests of the SQL classes: programs run as application content
// in a launched headless host, with the SQL packages imported and Files of
// database files in a scratch folder; the worker's reports are
// pumped on the main thread until the program says it is done.
#pragma once

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/linux/player/PlatformPlayer.h"
#include "player/core/PlayerEntry.h"
#include "player/core/tests/HostTestSupport.h"
#include "player/storage/sql/engine/tests/SqlEngineTestSupport.h"

namespace tuvo::testing {

using Lines = std::vector<std::string>;

// The imports of every program.
inline const char* const kSqlPrelude =
    "import zarvel.data.*;\n"
    "import zarvel.errors.*;\n"
    "import zarvel.events.*;\n"
    "import zarvel.net.Responder;\n"
    "import zarvel.utils.ByteArray;\n"
    "import zarvel.filesystem.File;\n";

class SqlScriptHost : public LaunchedHost {
protected:
    // Runs a program (the prelude first); its trace lines.
    Lines script(const std::string& body) { return run(std::string(kSqlPrelude) + body); }
    // A script literal of a database file's path in the scratch folder.
    std::string file(const std::string& name) { return "new File('" + folder.file(name) + "')"; }
    std::string path(const std::string& name) { return folder.file(name); }
    // Runs what the workers posted, until a trace line equal to last was
    // written (bounded: only a failing run waits out the limit); every
    // line written meanwhile.
    Lines pumpUntil(const std::string& last) {
        Lines lines;
        for (int32_t round = 0; std::find(lines.begin(), lines.end(), last) == lines.end(); ++round) {
            if (round > 100000 || !mainThreadQueue().waitForWork(std::chrono::seconds(60))) {
                ADD_FAILURE() << "no line '" << last << "' arrived";
                break;
            }
            mainThreadQueue().runPending();
            for (std::string& l : trace())
                lines.push_back(std::move(l));
        }
        return lines;
    }
    ScratchFolder folder;
};

}  // namespace tuvo::testing
