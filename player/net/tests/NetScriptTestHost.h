// A launched headless host for the script tests of the URL classes: runs
// programs as application content (the main movie's context) or as remote
// content of another domain, with the network packages imported.
#pragma once

#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "platform/linux/player/PlatformPlayer.h"
#include "player/base/ParsedURL.h"
#include "player/core/AsyncMessageQueue.h"
#include "player/core/NetworkASyncObject.h"
#include "player/core/PlayerEntry.h"
#include "player/core/PlayerVMCore.h"
#include "player/core/tests/HostTestSupport.h"
#include "player/net/PlayerNetState.h"
#include "player/net/url/URLLoaderCore.h"
#include "player/security/PlayerSecurityState.h"
#include "player/security/SecurityContextTable.h"

namespace tuvo::testing {

using Lines = std::vector<std::string>;

// How many of the lines are exactly `line`.
inline int countOf(const Lines& lines, const std::string& line) {
    return int(std::count(lines.begin(), lines.end(), line));
}

inline const char* const kNetImports =
    "import zarvel.net.*;\nimport zarvel.events.*;\nimport zarvel.errors.*;\nimport zarvel.utils.*;\n"
    "import zarvel.system.*;\n";

class NetScriptHost : public LaunchedHost {
protected:
    // As application content.
    Lines app(const std::string& source) { return run(std::string(kNetImports) + source); }
    // The context of content from a remote domain (a realm and top level of
    // its own; the main movie's stays the application's).
    SecurityContext* remoteContext() {
        SecurityContext* c = nullptr;
        enterPlayer(host->player(), [&] {
            ParsedURL parsed("http://example.test/other.swf", nullptr, ParsedURL::Resolve::No);
            ContextLookup lookup;
            lookup.swfVersion = 51;
            lookup.isAs3 = true;
            lookup.requestType = kRequestMovie;
            c = host->player()->security().contexts().findOrCreate(parsed, lookup);
        });
        return c;
    }
    // As content of a remote domain (no "httpAll" permission).
    Lines remote(const std::string& source) {
        SecurityContext* context = remoteContext();
        EXPECT_NE(context, nullptr);
        programs.push_back(compileProgram(std::string(kNetImports) + source));
        CompiledProgram* program = programs.back().get();
        EXPECT_TRUE(program->record) << program->errors;
        if (!program->record || !context)
            return {};
        CorePlayer* player = host->player();
        enterPlayer(player, [&] { host->vmCore()->executeBlock(program->record.get(), context); });
        return trace();
    }
    // Starts the queued loads, waits for their transfers and delivers what
    // they sent, six rounds (a redirect or a policy file starts another
    // transfer); the trace of it all.
    Lines serveLoads() {
        CorePlayer* player = host->player();
        enterPlayer(player, [&] { announceStartedRequests(player, StartedRequests::Announce); });
        for (int round = 0; round < 6; ++round) {
            // The network step: policy files a cross-domain load waits for.
            enterPlayer(player, [&] {
                netStateOf(player).tick();
                player->frameListeners().notifyTick();
                announceStartedRequests(player, StartedRequests::Announce);
            });
            networkRegistry().waitForWorkers(player, 20000);
            enterPlayer(player, [&] { player->asyncMessages().process(1000); });
        }
        return trace();
    }
};

// Runs a python3 program with the text on its standard input; its output
// lines.
inline Lines runPython(const std::string& program, const std::string& input) {
    char path[] = "/tmp/tuvo-net-oracle-XXXXXX";
    int fd = mkstemp(path);
    EXPECT_GE(fd, 0);
    if (fd < 0)
        return {};
    FILE* f = fdopen(fd, "w");
    std::fputs(input.c_str(), f);
    std::fclose(f);
    std::string command = "python3 -S -E -c '" + program + "' < " + path;
    Lines lines;
    if (FILE* p = popen(command.c_str(), "r")) {
        char buffer[4096];
        std::string line;
        while (std::fgets(buffer, sizeof buffer, p)) {
            line += buffer;
            if (!line.empty() && line.back() == '\n') {
                line.pop_back();
                lines.push_back(line);
                line.clear();
            }
        }
        if (!line.empty())
            lines.push_back(line);
        pclose(p);
    }
    std::remove(path);
    return lines;
}

}  // namespace tuvo::testing
