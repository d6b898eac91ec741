/*
 * Runs one file dialog at a time and polls the active cores once per frame. The browse, download
 * and save entries each build a job and pass it to startDialog, which holds it in job_ until
 * service finds it finished. Cores are held as plain pointers, so a core or list that goes away
 * has to be withdrawn through forgetCore or forgetList before its memory is freed.
 */
#include "player/net/file/FileReferenceManager.h"

#include <algorithm>
#include <chrono>
#include <thread>

#include "player/core/CorePlayer.h"
#include "player/core/PlayerStateTable.h"
#include "player/core/PlayerSteps.h"
#include "player/net/file/FileReferenceCore.h"

namespace tuvo {

namespace {

PlayerStateTable<FileReferenceManager>& managers() { return PlayerStateTable<FileReferenceManager>::instance(); }

}  // namespace

FileReferenceManager::FileReferenceManager(CorePlayer* player) : player_(player) {
    if (FrameLoop* loop = player->frameLoop())
        loop->addService(this);
}

FileReferenceManager::~FileReferenceManager() {
    if (FrameLoop* loop = player_->frameLoop())
        loop->removeService(this);
}

// Takes ownership either way: a refused job is destroyed on return. An accepted one is stored
// before it starts, so dialogOpen() is already true while start() runs.
bool FileReferenceManager::startDialog(std::unique_ptr<FileDialogJob> job) {
    if (job_)
        return false;
    job_ = std::move(job);
    job_->start();
    return true;
}

bool FileReferenceManager::browseForOpen(FileReferenceCore* core, std::vector<FileFilterEntry> filters) {
    // Testing job_ first means no job is even built while another dialog is open.
    return !job_ && startDialog(std::make_unique<FileDialogJob>(player_, FileDialogJob::Kind::OpenOne, core,
                                                                std::move(filters), core->path()));
}

bool FileReferenceManager::browseList(FileListOwner* list, std::vector<FileFilterEntry> filters) {
    return !job_ && startDialog(std::make_unique<FileDialogJob>(player_, list, std::move(filters)));
}

bool FileReferenceManager::download(FileReferenceCore* core, const std::string& defaultName) {
    return !job_ && startDialog(std::make_unique<FileDialogJob>(player_, FileDialogJob::Kind::DownloadTarget, core,
                                                                std::vector<FileFilterEntry>(), defaultName));
}

bool FileReferenceManager::saveData(FileReferenceCore* core, const std::string& defaultName) {
    return !job_ && startDialog(std::make_unique<FileDialogJob>(player_, FileDialogJob::Kind::SaveTarget, core,
                                                                std::vector<FileFilterEntry>(), defaultName));
}

void FileReferenceManager::activate(FileReferenceCore* core) {
    // Removing the core first keeps it in the list at most once, however often it is activated.
    // Inserting at the front makes the latest core the first one polled.
    deactivate(core);
    active_.insert(active_.begin(), core);
}

void FileReferenceManager::deactivate(FileReferenceCore* core) {
    active_.erase(std::remove(active_.begin(), active_.end(), core), active_.end());
}

FileReferenceCore* FileReferenceManager::findByRequest(uint32_t requestId) const {
    // 0 is the id a core has before any request, so searching for it would match an idle core.
    if (requestId == 0)
        return nullptr;
    for (FileReferenceCore* core : all_)
        if (core->requestId() == requestId)
            return core;
    return nullptr;
}

void FileReferenceManager::forgetCore(FileReferenceCore* core) {
    deactivate(core);
    all_.erase(std::remove(all_.begin(), all_.end(), core), all_.end());
    // The job itself stays, so other dialogs remain refused until it finishes; it merely loses its
    // pointer to the core.
    if (job_ && job_->jobCore() == core)
        job_->setJobCore(nullptr);
}

void FileReferenceManager::forgetList(FileListOwner* list) {
    if (job_ && job_->list() == list)
        job_->setList(nullptr);
}

void FileReferenceManager::service() {
    using State = FileDialogJob::State;
    if (job_) {
        State state = job_->dialogState();
        if (state == State::Closed) {
            // The answer is read now and reported at the next frame.
            job_->fetchResult();
        } else if (state >= State::Chosen) {
            // Moving the job out empties job_ before the result is reported, so an event handler
            // can open the next dialog. The job lives until the end of this block.
            std::unique_ptr<FileDialogJob> job = std::move(job_);
            // The files a list chose start their work before the list hears
            // "select" (a single file's core starts its own with its event).
            if (state == State::Chosen && job->list())
                for (int32_t i = 0; i < job->coreCount(); ++i)
                    if (FileReferenceCore* c = job->coreAt(i))
                        activate(c);
            job->dispatchResult();
        }
    }
    // A copy: an event may start or end a transfer of any core.
    std::vector<FileReferenceCore*> cores = active_;
    // The copy may hold cores that an earlier event ended or deleted, so each pointer is looked up
    // in active_ before it is used. A core activated during this loop is first polled next frame.
    for (FileReferenceCore* core : cores)
        if (std::find(active_.begin(), active_.end(), core) != active_.end())
        {
            core->pollTransfer();
            // pollTransfer may have deactivated or destroyed the core, hence the second lookup.
            if (std::find(active_.begin(), active_.end(), core) != active_.end())
                core->pollLoadSave();
        }
}

void FileReferenceManager::waitForWorkers(int32_t timeoutMs) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        bool busy = false;
        for (FileReferenceCore* core : active_)
            busy = core->workerBusy() || busy;
        // The deadline is tested after the cores, so a timeout of 0 still checks them once and
        // returns without sleeping.
        if (!busy || std::chrono::steady_clock::now() >= deadline)
            return;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

FileReferenceManager& fileReferencesOf(CorePlayer* player) {
    return managers().of(player, [](CorePlayer* p) { return std::make_unique<FileReferenceManager>(p); });
}

FileReferenceManager* existingFileReferencesOf(CorePlayer* player) { return managers().find(player); }

void forgetFileReferences(CorePlayer* player) {
    // The local keeps the manager alive until the function returns, so its destructor runs after
    // the dialogs are reset. That destructor reads the player's frame loop, so the player must
    // still exist.
    std::unique_ptr<FileReferenceManager> manager = managers().take(player);
    setFileDialogs(player, nullptr);
}

namespace {

const PlayerStepRegistration forgetFileReferencesStep(PlayerMoment::ReleaseAfterVM, 20, &forgetFileReferences);

}  // namespace

}  // namespace tuvo
