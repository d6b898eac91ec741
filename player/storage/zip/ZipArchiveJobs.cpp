// The background jobs of ZipArchive: extracting every entry, and adding a
// folder's files, one job per entry on the player's background worker.
// What a job reads and writes is its own (names, bytes, the archive's
// shared bytes); the script objects are touched only in complete(), on the
// main thread, which counts the entry and reports "progress" (entries done
// of the total) or, after the last, finishes the job and reports
// "complete".
#include <fcntl.h>
#include <unistd.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "BuiltinClassNumbers.h"
#include "PlayerClassNumbers.h"
#include "player/api/events/ErrorDelivery.h"
#include "player/api/events/GuardedDelivery.h"
#include "player/base/zip/ZipExtraction.h"
#include "player/core/CorePlayer.h"
#include "player/core/PlayerMessages.h"
#include "player/core/PlayerTopScope.h"
#include "player/core/PlayerVMCore.h"
#include "player/base/BackgroundJob.h"
#include "player/storage/files/BackgroundWorker.h"
#include "player/storage/files/FileObject.h"
#include "player/storage/zip/ZipArchiveObject.h"
#include "player/storage/zip/ZipEntryObject.h"
#include "player/storage/zip/ZipFolderWalk.h"
#include "vm/builtins/ByteArrayObject.h"
#include "vm/builtins/DateClass.h"
#include "vm/builtins/VectorObject.h"
#include "vm/core/ErrorMessages.h"
#include "vm/core/TextWriter.h"
#include "vm/exec/MethodEnv.h"

namespace tuvo {

// One entry to extract, as the job has it (copies of the entry's fields).
struct ZipExtractItem {
    ZipExtractRequest request;
    std::vector<uint8_t> memory;
    SharedZipArchiveData source;
    size_t sourceIndex = 0;
    ZipError result = ZipError::None;
};

enum class ZipJobKind : uint8_t { Extract, Add };

struct ZipJobState {
    ZipJobKind kind = ZipJobKind::Extract;
    ZipArchiveClass* archiveClass = nullptr;
    ConfinedRoot root{"/", Confinement::None};
    std::string folder;
    ZipFolderOptions options;
    std::vector<ZipExtractItem> extracts;
    std::vector<ZipFolderItem> items;
    uint32_t total = 0;
    uint32_t processed = 0;
};

namespace {

using SharedJobState = std::shared_ptr<ZipJobState>;

[[noreturn]] void raiseUnavailable(MethodEnv* env) {
    static_cast<PlayerVMCore*>(env->core())
        ->raisePlayerError(env->toplevel()->builtinClass(kClassIllegalOperationError), kErrorFeatureUnavailable);
}

// A folder's entries made from items that were read: compressed as asked,
// with their bytes and dates.
void appendFolderEntries(PlayerTopScope* top, VectorObject* list, std::vector<ZipFolderItem>& items, bool compress) {
    PlayerVMCore* core = top->playerCore();
    auto* dates = static_cast<DateClass*>(top->builtinClass(kClassDate));
    for (ZipFolderItem& item : items) {
        ZipEntryObject* entry = newZipEntry(top, core->newStringFromUTF8CString(item.name.c_str()), compress);
        entry->setFlags(item.flags);
        if (!item.isFolder) {
            ByteArrayObject* data = newByteArray(top);
            if (!item.data.empty())
                data->bytes().write(item.data.data(), uint32_t(item.data.size()));
            data->bytes().setPosition(0);
            entry->setData(data->toValue());
            if (!std::isnan(item.modifiedMs))
                entry->setModified(dates->createDate(item.modifiedMs)->toValue());
        }
        ScriptValue v = entry->toValue();
        list->push(&v, 1);
    }
}

// Counts one finished entry: "progress" until the last, then the job ends.
void reportEntryDone(const SharedJobState& state) {
    ZipArchiveClass* cls = state->archiveClass;
    ZipArchiveObject* archive = cls->currentJob();
    if (!archive)
        return;
    state->processed += 1;
    PlayerVMCore* core = archive->playerCore();
    if (state->processed < state->total) {
        String* type = core->constantString(kPlayerStrProgress);
        dispatchProgressEvent(archive, type, state->processed, state->total);
        return;
    }
    if (state->kind == ZipJobKind::Add)
        appendFolderEntries(static_cast<PlayerTopScope*>(archive->toplevel()), archive->entries(), state->items,
                            state->options.compress);
    archive->setBusy(false);
    cls->setCurrentJob(nullptr);
    archive->dispatchSimpleEvent(core->constantString(kPlayerStrComplete), EventBubbles::No, EventCancelable::No);
}

class ZipExtractJob final : public BackgroundJob {
public:
    ZipExtractJob(SharedJobState state, size_t index) : state_(std::move(state)), index_(index) {}
    void run(BackgroundJobContext&) override {
        ZipExtractItem& item = state_->extracts[index_];
        if (item.source) {
            item.request.archive = item.source->bytes.data();
            item.request.archiveLength = item.source->bytes.size();
            item.request.entry = &item.source->directory.entries[item.sourceIndex];
        } else {
            item.request.memory = item.memory.data();
            item.request.memoryLength = item.memory.size();
        }
        int root = state_->root.open(state_->folder, O_RDONLY | O_DIRECTORY);
        bool made = false;
        if (root >= 0) {
            item.result = extractZipEntry(root, item.request, kZipEntryDataLimit, &made);
            ::close(root);
        }
    }
    void complete(CorePlayer*) override {
        // An entry whose records lie, or a bomb, is refused as extractFiles
        // refuses it: the archive hears "ioError" 2058 for it, and the job
        // goes on with the next.
        if (zipExtractionRaises(state_->extracts[index_].result))
            if (ZipArchiveObject* archive = state_->archiveClass->currentJob()) {
                EventKind kind;
                kind.type = archive->playerCore()->constantString(kPlayerStrIoError);
                dispatchIOErrorEvent(archive, kind, kErrorDecompression, nullptr);
            }
        reportEntryDone(state_);
    }

private:
    SharedJobState state_;
    size_t index_;
};

// The one job of an extraction without entries.
class ZipEmptyJob final : public BackgroundJob {
public:
    explicit ZipEmptyJob(SharedJobState state) : state_(std::move(state)) {}
    void run(BackgroundJobContext&) override {}
    void complete(CorePlayer*) override { reportEntryDone(state_); }

private:
    SharedJobState state_;
};

class ZipReadJob final : public BackgroundJob {
public:
    ZipReadJob(SharedJobState state, size_t index) : state_(std::move(state)), index_(index) {}
    void run(BackgroundJobContext&) override {
        readZipFolderItem(state_->root, state_->items[index_], kZipEntryDataLimit);
    }
    void complete(CorePlayer*) override { reportEntryDone(state_); }

private:
    SharedJobState state_;
    size_t index_;
};

// Posts one job per entry; false when the worker took none (the job is
// then undone by the caller).
template <class Job>
bool postEntryJobs(const SharedJobState& state, CorePlayer* player) {
    for (size_t i = 0; i < state->total; ++i) {
        auto* job = new Job(state, i);
        if (!postBackgroundJob(player, job)) {
            delete job;
            return false;
        }
    }
    return true;
}

class ZipListJob final : public BackgroundJob {
public:
    explicit ZipListJob(SharedJobState state) : state_(std::move(state)) {}
    void run(BackgroundJobContext&) override {
        ZipWalkOptions walk{state_->options.descend, state_->options.includeFolders, state_->options.followLinks};
        listZipFolder(state_->root, state_->folder, walk, state_->items);
    }
    void complete(CorePlayer* player) override {
        state_->total = uint32_t(state_->items.size());
        // An empty folder, or a worker that is gone: the job ends with what
        // it has.
        if (state_->total == 0 || !postEntryJobs<ZipReadJob>(state_, player)) {
            state_->total = state_->processed + 1;
            reportEntryDone(state_);
        }
    }

private:
    SharedJobState state_;
};

// The job slot of the realm: one job at a time, for an existing folder.
SharedJobState claimJob(MethodEnv* env, ZipArchiveObject* archive, FileObject* folder, ZipJobKind kind) {
    auto* cls = static_cast<ZipArchiveClass*>(static_cast<PlayerTopScope*>(env->toplevel())->playerClass(kPlayerZipArchive));
    FileLocation location = folder->location();
    if (!folder->hasPath() || !location.root.isDirectory(location.relative) || cls->currentJob())
        raiseUnavailable(env);
    auto state = std::make_shared<ZipJobState>();
    state->kind = kind;
    state->archiveClass = cls;
    state->root = location.root;
    state->folder = location.relative;
    cls->setCurrentJob(archive);
    archive->setBusy(true);
    return state;
}

void releaseJob(const SharedJobState& state, ZipArchiveObject* archive) {
    archive->setBusy(false);
    state->archiveClass->setCurrentJob(nullptr);
}

}  // namespace

void addZipFolderEntries(MethodEnv* env, VectorObject* list, FileObject* folder, const ZipFolderOptions& options) {
    FileLocation location = folder->location();
    std::vector<ZipFolderItem> items;
    ZipWalkOptions walk{options.descend, options.includeFolders, options.followLinks};
    if (folder->hasPath())
        listZipFolder(location.root, location.relative, walk, items);
    for (ZipFolderItem& item : items)
        readZipFolderItem(location.root, item, kZipEntryDataLimit);
    appendFolderEntries(static_cast<PlayerTopScope*>(env->toplevel()), list, items, options.compress);
}

void startZipExtractJob(MethodEnv* env, ZipArchiveObject* archive, FileObject* folder) {
    VectorObject* list = archive->entries();
    SharedJobState state = claimJob(env, archive, folder, ZipJobKind::Extract);
    for (uint32_t i = 0; i < list->length(); ++i) {
        ScriptValue v = list->getIndexProperty(i);
        if (!isObjectValue(v))
            continue;
        auto* entry = static_cast<ZipEntryObject*>(objectOf(v));
        ZipExtractItem item;
        StringUtf8Copy name(entry->name());
        item.request.name.assign(name.c_str(), size_t(name.length()));
        item.request.flags = entry->flags();
        ScriptValue modified = entry->modified();
        if (isObjectValue(modified) && env->toplevel()->builtinClass(kClassDate)->isInstance(modified)) {
            double t = static_cast<DateObject*>(objectOf(modified))->time();
            if (!std::isnan(t))
                item.request.modifiedSeconds = int64_t(t / 1000);
        }
        if (ByteArrayObject* data = entry->dataBytes()) {
            item.memory.assign(data->bytes().data(), data->bytes().data() + data->bytes().length());
        } else if (entry->sourceEntry()) {
            item.source = entry->source();
            item.sourceIndex = size_t(entry->sourceEntry() - entry->source()->directory.entries.data());
        }
        state->extracts.push_back(std::move(item));
    }
    state->total = uint32_t(state->extracts.size());
    CorePlayer* player = static_cast<PlayerVMCore*>(env->core())->player();
    bool posted = true;
    if (state->total == 0) {
        // Nothing to extract still completes, as the worker reports.
        state->total = 1;
        auto* job = new ZipEmptyJob(state);
        posted = postBackgroundJob(player, job);
        if (!posted)
            delete job;
    } else {
        posted = postEntryJobs<ZipExtractJob>(state, player);
    }
    if (!posted) {
        releaseJob(state, archive);
        raiseUnavailable(env);
    }
}

void startZipAddJob(MethodEnv* env, ZipArchiveObject* archive, FileObject* folder, const ZipFolderOptions& options) {
    archive->entries();
    SharedJobState state = claimJob(env, archive, folder, ZipJobKind::Add);
    state->options = options;
    auto* job = new ZipListJob(state);
    if (!postBackgroundJob(static_cast<PlayerVMCore*>(env->core())->player(), job)) {
        delete job;
        releaseJob(state, archive);
        raiseUnavailable(env);
    }
}

}  // namespace tuvo
