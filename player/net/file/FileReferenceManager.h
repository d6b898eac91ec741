// FileReferenceManager: a player's file references. It keeps the one file
// dialog that may be open (FileDialogJob) and the cores with a transfer
// under way, and once per frame finishes a closed dialog (its select or
// cancel, a frame after the dialog closed) and polls the transfers.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "player/core/FrameLoop.h"
#include "player/net/file/FileDialogJob.h"

namespace tuvo {

class CorePlayer;
class FileReferenceCore;

class FileReferenceManager final : public FrameLoopService {
public:
    explicit FileReferenceManager(CorePlayer* player);
    ~FileReferenceManager() override;
    FileReferenceManager(const FileReferenceManager&) = delete;
    FileReferenceManager& operator=(const FileReferenceManager&) = delete;

    CorePlayer* player() const { return player_; }

    bool dialogOpen() const { return job_ != nullptr; }
    // Starts a dialog job (false when one is open already); the job runs
    // its dialog at once.
    bool startDialog(std::unique_ptr<FileDialogJob> job);
    // The dialogs of the file classes, each refused (false) while another
    // is open: a file to open for a core (proposing the core's path), the
    // files of a list, and the target of a core's download or save
    // (proposing the name). The caller recorded the core's requester.
    bool browseForOpen(FileReferenceCore* core, std::vector<FileFilterEntry> filters);
    bool browseList(FileListOwner* list, std::vector<FileFilterEntry> filters);
    bool download(FileReferenceCore* core, const std::string& defaultName);
    bool saveData(FileReferenceCore* core, const std::string& defaultName);

    // Every core of the player (their constructors and destructors).
    void add(FileReferenceCore* core) { all_.push_back(core); }
    FileReferenceCore* findByRequest(uint32_t requestId) const;

    void activate(FileReferenceCore* core);
    void deactivate(FileReferenceCore* core);
    // A core going away: out of the active list and out of an open job.
    void forgetCore(FileReferenceCore* core);
    void forgetList(FileListOwner* list);

    // Waits, at most timeoutMs of real time, until no active core's thread
    // is at work (the headless driver before each tick, so that two runs
    // see a transfer's, a load's or a save's events at the same frame).
    void waitForWorkers(int32_t timeoutMs);

    // The per-frame step.
    void service();
    void tick() override { service(); }

private:
    CorePlayer* player_;
    std::unique_ptr<FileDialogJob> job_;
    std::vector<FileReferenceCore*> active_;
    std::vector<FileReferenceCore*> all_;
};

// The player's manager, made on first use (inside the player's entry).
FileReferenceManager& fileReferencesOf(CorePlayer* player);
FileReferenceManager* existingFileReferencesOf(CorePlayer* player);
// When the player closes.
void forgetFileReferences(CorePlayer* player);

}  // namespace tuvo
