#include "player/core/AppRuntime.h"

#include <cctype>
#include <cstdlib>
#include <cstring>

#include "PlayerClassNumbers.h"
#include "platform/linux/shell/ShellHeap.h"
#include "player/base/CStringHelpers.h"
#include "player/base/ParsedURL.h"
#include "player/base/PlatformFileSystem.h"
#include "player/core/ContentContexts.h"
#include "player/core/CorePlayer.h"
#include "player/core/PlayerEntry.h"
#include "player/core/PlayerTopScope.h"
#include "player/core/PlayerVMCore.h"
#include "vm/core/CatchFrame.h"
#include "vm/core/ScriptException.h"
#include "vm/exec/ClassClosure.h"
#include "vm/gc/CollectionPolicy.h"
#include "vm/gc/GC.h"
#include "vm/gc/HeapConfig.h"
#include "vm/gc/HeapInstance.h"
#include "vm/gc/PageHeap.h"

namespace tuvo {

namespace {

AppRuntime* gInstance = nullptr;
bool gLaunched = false;
bool gExitHandlerRegistered = false;

void destroyAtExit() { AppRuntime::destroyInstance(); }

// What a launch makes (the player library's classes, the runtime's own
// objects and scopes) stays alive: a collection cycle during the launch,
// which a cold start's allocations used to start, marks it all and frees
// nothing. The launch may allocate this many bytes without collection
// work, and the budget of the first cycle counts from the end of the
// launch; a launch that goes beyond it pays collection work as usual, so a
// script that runs during the launch cannot grow the heap without bound.
class LaunchAllowance {
public:
    static constexpr int64_t kBytes = int64_t(48) << 20;

    explicit LaunchAllowance(GC* gc) : policy_(gc ? &gc->collectionPolicy() : nullptr) {
        if (policy_) {
            saved_ = policy_->allocationBudget;
            policy_->giveBack(uint64_t(kBytes));
        }
    }
    ~LaunchAllowance() {
        // Unused allowance is taken back; bytes beyond it stay charged.
        if (policy_ && policy_->allocationBudget > saved_)
            policy_->allocationBudget = saved_;
    }
    LaunchAllowance(const LaunchAllowance&) = delete;
    LaunchAllowance& operator=(const LaunchAllowance&) = delete;

private:
    CollectionPolicy* policy_;
    int64_t saved_ = 0;
};

}  // namespace

AppRuntime* AppRuntime::instance() {
    if (!gInstance) {
        if (!gPageHeap)
            launchShellHeap();
        gInstance = new AppRuntime();
        if (!gExitHandlerRegistered) {
            gExitHandlerRegistered = true;
            std::atexit(destroyAtExit);
        }
    }
    return gInstance;
}

void AppRuntime::destroyInstance() {
    AppRuntime* host = gInstance;
    gInstance = nullptr;
    delete host;
}

bool AppRuntime::launched() { return gLaunched; }

AppRuntime::AppRuntime() : heapClient_(std::make_unique<HeapClient>()) {
    // The host's collector, made inside a heap entry; a refused entry leaves
    // the host without one.
    enterHeap([&] {
        gc_ = new GC(gPageHeap, GCConfig());
        root_.reset(new RootRegion(gc_, this, sizeof *this));
    });
}

AppRuntime::~AppRuntime() { teardown(); }

CorePlayer* AppRuntime::player() const { return platform_ ? platform_->player() : nullptr; }

bool AppRuntime::launch(const LaunchOptions& options) {
    if (!gc_)
        return false;
    bool made = enterHeap([&] {
        GCEntryGuard guard(gc_);
        platform_ = createPlatformApplication(options, gc_);
    });
    if (!made || !platform_ || !platform_->player())
        return false;
    return launchPlayer(options);
}

bool AppRuntime::launchPlayer(const LaunchOptions& options) {
    debugger_ = options.debugger;
    CorePlayer*& slot = platform_->playerSlot();
    if (slot && needsAbortShutdown(slot)) {
        shutdownAfterAbort(slot);
        return false;
    }
    bool ok = false;
    bool entered = enterPlayer(slot, [&] {
        LaunchAllowance allowance(gc_);
        CorePlayer* player = slot;
        swfVersion_ = 51;
        if (createRootMovie)
            rootMovie_ = createRootMovie(player);
        player->setHost(this);
        player->setMainMovie(rootMovie_);
        auto* core = new PlayerVMCore(player, options.debugger, WatchdogThread::On);
        player->setVMCore(core);
        vmCore_ = core;
        if (options.debugBuiltin)
            core->setDebugMode(DebugMode::On);
        player->setApplicationRootPath(options.applicationDirectory.c_str());

        // The runtime's own content: its realm is the runtime sandbox.
        ParsedURL runtimeUrl(kRuntimeRootUrl, nullptr, ParsedURL::Resolve::No);
        runtimeContext_ = player->contentContexts().runtimeLibraryContext(runtimeUrl, 51, rootMovie_);
        toplevel_ = core->toplevelForContext(runtimeContext_, rootMovie_);

        appDirectory_.assign(options.applicationDirectory.c_str(), -1);
        contentPath_ = options.contentPath;
        applicationName_ = options.applicationName;
        descriptorNamespace_ = options.descriptorNamespace;
        applicationIdentity_ = options.applicationId;
        // The identity script sees (NativeApplication, the stores that keep
        // an application's data apart) is the launch's.
        core->setApplicationId(options.applicationId);
        if (installApplicationSecurityHost)
            installApplicationSecurityHost(core);
        if (startNativeApplication)
            startNativeApplication(core, toplevel_, options);
        if (options.initialWindow.renderMode != kRenderAuto)
            player->setRenderMode(options.initialWindow.renderMode);
        if (options.depthAndStencil >= 0)
            player->setDescriptorDepthAndStencil(options.depthAndStencil != 0);
        if (startInitialWindow)
            startInitialWindow(core, toplevel_, options);

        CatchFrame frame(core);
        try {
            startHook(options.debugger, options.debugBuiltin);
            if (options.debugger != DebuggerMode::Off && applyLaunchDebuggerSettings)
                applyLaunchDebuggerSettings(player, options);
        } catch (ScriptThrow& thrown) {
            frame.beginCatch(thrown);
            ScriptException* e = frame.exception();
            if (e && !(e->flags & ScriptException::kUncatchable)) {
                core->console().writeString(core->valueToString(e->value()));
                core->console().writeChar('\n');
            }
        }
        ok = true;
    });
    if (entered && ok)
        gLaunched = true;
    return entered && ok;
}

void AppRuntime::teardown() {
    gLaunched = false;
    heapInstanceLock().lock();
    // Blocked also when the heap is gone: after an abort the heap destroys
    // itself once the last entry leaves and no collector is left.
    bool blocked = heapEntryBlocked();
    heapInstanceLock().unlock();
    if (blocked) {
        // The heap aborted. While it exists, the player and the collector
        // are deleted in a frame of the teardown's own, so that what their
        // objects hold outside the heap (the parsed pools' tables, say) goes
        // too; once it is gone nothing of it may be touched, and what the
        // host held is left to the process's end.
        bool deleted = enterHeap(
            [&] {
                if (platform_) {
                    if (CorePlayer*& slot = platform_->playerSlot())
                        shutdownAfterAbort(slot);
                    GCEntryGuard guard(gc_);
                    platform_.reset();
                }
                root_.reset();
                delete gc_;
                gc_ = nullptr;
                // The heap goes as this frame is left.
                heapClient_.reset();
            },
            AbortedHeap::Enter);
        if (!deleted) {
            (void)platform_.release();
            (void)root_.release();
            gc_ = nullptr;
            heapClient_.reset();
        }
        toplevel_ = nullptr;
        runtimeContext_ = movieContext_ = nullptr;
        rootMovie_ = nullptr;
        vmCore_ = nullptr;
        return;
    }
    if (platform_) {
        CorePlayer*& slot = platform_->playerSlot();
        if (slot)
            enterPlayer(slot, [&] {
                slot->close();
            });
        toplevel_ = nullptr;
        runtimeContext_ = movieContext_ = nullptr;
        rootMovie_ = nullptr;
        vmCore_ = nullptr;
        enterHeap([&] {
            GCEntryGuard guard(gc_);
            platform_.reset();
        });
    }
    enterHeap([&] {
        root_.reset();
        delete gc_;
        gc_ = nullptr;
    });
    heapClient_.reset();
    appDirectory_.clear();
}

bool AppRuntime::readMovieSwfVersion(const char* url, int32_t* versionOut) {
    if (!url || std::strlen(url) < 4 || compareNoCaseAsciiN(url, "app:", 4) != 0)
        return false;
    CorePlayer* p = player();
    PlatformFileSystem* fs = p ? p->fileSystem() : nullptr;
    std::unique_ptr<PlatformFileStream> file = fs ? fs->openURLForReading(url) : nullptr;
    uint8_t header[4];
    if (!file || readFully(file.get(), header, 4) != 4)
        return false;
    if (header[1] != 'W' || header[2] != 'S' || (header[0] != 'C' && header[0] != 'F' && header[0] != 'Z'))
        return false;
    if (header[3] == 0)
        return false;
    *versionOut = header[3];
    return true;
}

int32_t AppRuntime::apiLevelForSwfVersion(int32_t v) {
    if (v < 10)
        return 1;
    if (v >= 51)
        return 81;
    if (v == 50)
        return 79;
    if (v >= 45)
        return 81;
    // 10 gives 9, each version two more, up to 44 giving 77.
    return 9 + (v - 10) * 2;
}

int32_t AppRuntime::apiLevelForNamespaceVersion(const std::string& version) {
    int32_t major = 0;
    size_t i = 0;
    for (; i < version.size() && i < 4 && version[i] >= '0' && version[i] <= '9'; ++i)
        major = major * 10 + (version[i] - '0');
    if (i == 0 || major + 11 >= 51)
        return apiLevelForSwfVersion(51);
    return apiLevelForSwfVersion(major + 11);
}

bool AppRuntime::limitSwfVersion(const char* url, int32_t apiLevel) {
    CorePlayer* p = player();
    if (!p)
        return false;
    p->setRequestedApiLevel(apiLevel);
    int32_t version = swfVersion_;
    int32_t read = 0;
    bool wasRead = readMovieSwfVersion(url, &read);
    if (wasRead) {
        version = read;
        if (read != 255 && read > swfVersion_) {
            if (!allowNewerSwf_)
                return false;
            version = swfVersion_;
        }
    }
    int32_t limit = apiLevelForSwfVersion(version);
    if (apiLevel < limit)
        limit = apiLevel;
    if (limit < p->apiLevel())
        p->setApiLevel(limit);
    return true;
}

SecurityContext* AppRuntime::createMovieSecurityContext(const char* url) {
    if (!platform_ || !platform_->player())
        return nullptr;
    CorePlayer*& slot = platform_->playerSlot();
    SecurityContext* made = nullptr;
    enterPlayer(slot, [&] {
        CorePlayer* player = slot;
        ParsedURL parsed(url, nullptr, ParsedURL::Resolve::No);
        made = player->contentContexts().applicationContext(parsed, swfVersion_, rootMovie_, runtimeContext_, toplevel_,
                                                            vmCore_ ? vmCore_->hostObject() : nullptr);
        if (!made)
            return;
        player->contentContexts().setRootContext(made);
        movieContext_ = made;
    });
    return made;
}

void AppRuntime::setApplicationIdentity(const char* applicationId, const char* publisherId) {
    if (!vmCore_)
        return;
    vmCore_->setApplicationId(applicationId ? applicationId : "");
    vmCore_->setPublisherId(publisherId ? publisherId : "");
}

// Both run inside a player entry, and raise what the constructors raise.
ScriptValue AppRuntime::newFile(String* path) {
    ScriptValue args[2] = {kUndefinedValue, path ? stringToValue(path) : kNullObject};
    return toplevel_->playerClass(kPlayerFile)->construct(1, args);
}

ScriptValue AppRuntime::newInvokeEvent(String* type, bool bubbles, bool cancelable, ScriptValue currentDirectory,
                                       ScriptValue arguments, String* reason) {
    ScriptValue args[7] = {kUndefinedValue,        stringToValue(type), boolToValue(bubbles), boolToValue(cancelable),
                           currentDirectory,       arguments,           reason ? stringToValue(reason) : kNullObject};
    return toplevel_->playerClass(kPlayerInvokeEvent)->construct(6, args);
}

bool AppRuntime::runBlock(aotInfoRecord* record, uint64_t* thrown) {
    if (!platform_ || !platform_->player())
        return false;
    CorePlayer*& slot = platform_->playerSlot();
    bool ran = false;
    enterPlayer(slot, [&] {
        SecurityContext* context = movieContext_ ? movieContext_ : runtimeContext_;
        ScriptValue value = kUndefinedValue;
        ran = vmCore_->executeBlock(record, context, &value);
        if (thrown)
            *thrown = value;
    });
    return ran;
}

}  // namespace tuvo
