#include "player/core/CoreGlobals.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "player/base/BackgroundThreadPool.h"
#include "player/base/PlatformFileSystem.h"
#include "player/core/ConfigFiles.h"
#include "player/core/NetworkASyncObject.h"
#include "player/core/PlayerObjectRegistry.h"
#include "player/core/PlayerRegistry.h"
#include "vm/core/VMCore.h"
#include "vm/gc/HeapInstance.h"
#include "vm/gc/MemProtect.h"

namespace tuvo {

namespace {

std::atomic<CoreGlobals*> gProcessGlobals{nullptr};

const char* const kCategoryFiles[9] = {"playerstats.txt",  "extvideo.txt",  "playerlifeevents.txt",
                                       "playerinstancemanagement.txt", "gpustats.txt", "memorystats.txt",
                                       "reserved",         "reserved",      "instaback.txt"};

}  // namespace

// The heap's memory-status callback: above the soft limit (status 2) the
// heap is asked to give back free memory while it still reports that
// status; the abort status (3) marks the globals out of memory.
class CoreGlobals::MemoryCallback final : public MemoryStatusObserver {
public:
    explicit MemoryCallback(CoreGlobals* globals) : globals_(globals) {}
    void memoryStatusChange(uint32_t oldStatus, uint32_t newStatus) override {
        (void)oldStatus;
        PageHeap* heap = gPageHeap;
        if (newStatus == MemorySoftLimit && heap && heap->status == MemorySoftLimit)
            heap->decommitFreeMemory();
        else if (newStatus == MemoryAbort)
            globals_->outOfMemory_ = true;
    }

private:
    CoreGlobals* globals_;
};

CoreGlobals* processGlobals() { return gProcessGlobals.load(std::memory_order_acquire); }
void setProcessGlobals(CoreGlobals* globals) { gProcessGlobals.store(globals, std::memory_order_release); }

CoreGlobals::CoreGlobals(PlatformFileSystem* fileService, DebuggerMode debugger, HeapOwnership heap)
    : fileService_(fileService),
      debugger_(debugger),
      heap_(heap),
      lock_(std::make_unique<PlatformCriticalSection>()),
      settingsLock_(std::make_unique<PlatformCriticalSection>()) {}

CoreGlobals::~CoreGlobals() {
    while (count_ > 0)
        release();
}

void CoreGlobals::acquire() {
    TMutex hold(*lock_);
    if (count_ == 0)
        build();
    count_ += 1;
}

void CoreGlobals::release() {
    // The mixer goes first, outside the lock: its channels tell their
    // players of sound starting and stopping under the mixer's lock, and a
    // player counts that under this one, so this lock is never held while
    // the mixer's is taken. A player that comes meanwhile makes a new mixer
    // when it asks for one.
    std::unique_ptr<SoundMixerCore, SoundMixerDeleter> output;
    {
        TMutex hold(*lock_);
        if (count_ == 1)
            output = std::move(audioOutput_);
    }
    output.reset();
    TMutex hold(*lock_);
    if (count_ <= 0)
        return;
    if (count_ == 1)
        tearDown();
    count_ -= 1;
}

void CoreGlobals::setDefaults() {
    settings_ = CoreSettings();
    localSecurity_ = LockableSetting();
    localSecurity_.value = 1;
    systemTrust_.clear();
    userTrust_.clear();
    trustConsulted_ = false;
    userTrustFlag_ = false;
    outOfMemory_ = false;
    standardErrorWritable = true;
}

void CoreGlobals::build() {
    setDefaults();
    if (PageHeap* heap = gPageHeap) {
        memoryCallback_ = std::make_unique<MemoryCallback>(this);
        heap->addStatusObserver(memoryCallback_.get());
    }
    // The globals are a client of the heap while they are built.
    heapClient_ = std::make_unique<HeapClient>();
    setProcessGlobals(this);
    // The platform set-up: the configuration files of the bundle directory.
    ZarvelString bundle;
    if (fileService_ && fileService_->bundleDirectory(bundle)) {
        readDebugConfig(this, fileService_, bundle.c_str());
        readSystemConfig(this, fileService_, bundle.c_str());
        readOemConfig(this, fileService_, bundle.c_str());
        configDirectory_ = bundle;
    }
    readTrustLists(this, fileService_, configDirectory_.c_str());
    const char* host = settings_.settingsHost.empty() ? kDefaultSettingsHost : settings_.settingsHost.c_str();
    settingsContentBase_ = std::string("https://") + host + "/vizidivuderi/";
    settingsWebBase_ = std::string("https://") + host;
    categoryMask_ = settings_.enableFileLogging & ~0x100u;
    pool_ = std::make_unique<BackgroundThreadPool>(&poolLock_, settings_.disableMulticoreRenderer);
    objectRegistry_ = std::make_unique<PlayerObjectRegistry>();
}

SoundMixerCore* CoreGlobals::audioOutput() {
    TMutex hold(*lock_);
    if (!audioOutput_ && audioOutputFactory_ && count_ > 0)
        audioOutput_.reset(audioOutputFactory_(this));
    return audioOutput_.get();
}

void CoreGlobals::tearDown() {
    // The mixer's channels hold players' data: it goes first.
    audioOutput_.reset();
    // No player is left to own a network object.
    networkRegistry().closeAll();
    if (tearDownTextEngine)
        tearDownTextEngine(this);
    pool_.reset();
    objectRegistry_.reset();
    if (memoryCallback_) {
        if (PageHeap* heap = gPageHeap)
            heap->removeStatusObserver(memoryCallback_.get());
        memoryCallback_.reset();
    }
    heapClient_.reset();
    categoryMask_ = 0;
    configDirectory_.clear();
    systemTrust_.clear();
    userTrust_.clear();
    if (processGlobals() == this)
        setProcessGlobals(nullptr);
}

int32_t CoreGlobals::localTrustLevel(const char* nativePath) {
    {
        TMutex hold(*settingsLock_);
        trustConsulted_ = true;
    }
    if (!nativePath)
        return 0;
    auto inList = [&](const std::vector<std::string>& list) {
        size_t n = std::strlen(nativePath);
        for (const std::string& entry : list) {
            if (entry == nativePath)
                return true;
            if (n > entry.size() && nativePath[entry.size()] == '/' &&
                std::strncmp(nativePath, entry.c_str(), entry.size()) == 0)
                return true;
        }
        return false;
    };
    if (inList(systemTrust_) || (settings_.allowUserLocalTrust && inList(userTrust_)))
        return 3;
    return 0;
}

bool CoreGlobals::isUserTrustEnabled() {
    TMutex hold(*settingsLock_);
    trustConsulted_ = true;
    return userTrustFlag_;
}

void CoreGlobals::reportError(const char* format, ...) {
    TMutex hold(*settingsLock_);
    ZarvelString text;
    va_list args;
    va_start(args, format);
    text.appendFormatV(format, args);
    va_end(args);
    if (standardErrorWritable && text.length()) {
        std::fputs(text.c_str(), stderr);
        std::fflush(stderr);
    }
}

int32_t CoreGlobals::updateIdleState() {
    TMutex hold(*lock_);
    return playerRegistry().idleMode();
}

uint64_t CoreGlobals::writeLeakReport(uint64_t leakedBytes) {
    if (!settings_.enableLeakFile || !fileService_ || !ownsHeap())
        return leakedBytes;
    ZarvelString text("Leaked bytes: ");
    text.appendInteger(int64_t(leakedBytes), 10);
    writeLogFile(fileService_, "leaks.txt", text.c_str(), LogWrite::Truncate);
    return leakedBytes;
}

int32_t logCategoryMessage(int32_t category, const char* format, ...) {
    CoreGlobals* g = processGlobals();
    if (!g || category < 0 || category > 8 || !(g->categoryMask() & (1u << category)) || !g->fileService())
        return category;
    char buffer[2048];
    va_list args;
    va_start(args, format);
    std::vsnprintf(buffer, sizeof buffer, format, args);
    va_end(args);
    // The write may allocate: it runs inside a heap entry of its own (or the
    // thread's), and an abort while it runs just ends it.
    enterHeap([&] {
        MemProtectScope protect(nullptr);
        writeLogFile(g->fileService(), kCategoryFiles[category], buffer, LogWrite::Append);
    });
    return category;
}

bool shouldSuppressErrorDialogs() {
    CoreGlobals* g = processGlobals();
    if (g && g->settings().suppressDebuggerExceptionDialogs)
        return true;
    VMCore* core = currentVMCore();
    return core && core->debuggerAttached();
}

}  // namespace tuvo
