// The host of the FileReference tests: the launched player with scripted
// file dialogs, a folder of files for them to choose, and the frame step of
// the player's file references.
#pragma once

#include <sys/stat.h>

#include <chrono>
#include <fstream>
#include <string>
#include <thread>

#include "player/net/file/FileDialogs.h"
#include "player/core/AsyncMessageQueue.h"
#include "player/net/file/FileReferenceManager.h"
#include "player/net/tests/NetScriptTestHost.h"

namespace tuvo::testing {

class FileReferenceHost : public NetScriptHost {
protected:
    void SetUp() override {
        NetScriptHost::SetUp();
        setFileDialogs(host->player(), &dialogs);
        folder = LaunchedHost::app.path + "/chosen";
        mkdir(folder.c_str(), 0700);
    }
    void TearDown() override {
        setFileDialogs(host->player(), nullptr);
        NetScriptHost::TearDown();
    }
    std::string writeFile(const std::string& name, const std::string& bytes) {
        std::string path = folder + "/" + name;
        std::ofstream(path, std::ios::binary) << bytes;
        return path;
    }
    // n frames of the file references' step; the trace of them.
    Lines frames(int n) {
        CorePlayer* player = host->player();
        for (int i = 0; i < n; ++i)
            enterPlayer(player, [&] { fileReferencesOf(player).service(); });
        return trace();
    }
    // Frames with the loads served between them, until a trace line equals
    // last (or starts with it) or the rounds run out (a transfer on another
    // thread: each round waits at most 10 ms).
    Lines framesUntil(const std::string& last, int rounds = 3000) {
        CorePlayer* player = host->player();
        Lines all;
        for (int i = 0; i < rounds; ++i) {
            enterPlayer(player, [&] {
                announceStartedRequests(player, StartedRequests::Announce);
                fileReferencesOf(player).service();
            });
            networkRegistry().waitForWorkers(player, 10);
            enterPlayer(player, [&] { player->asyncMessages().process(1000); });
            for (std::string& line : trace()) {
                bool done = line.compare(0, last.size(), last) == 0;
                all.push_back(std::move(line));
                if (done)
                    return all;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return all;
    }

    ScriptedFileDialogs dialogs;
    std::string folder;
};

}  // namespace tuvo::testing
