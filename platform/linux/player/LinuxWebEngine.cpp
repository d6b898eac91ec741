/*
 * Forwards the player's web engine calls to entry points found in a module opened at run time. The
 * first start() opens the module and publishes the result in an atomic pointer; the other calls
 * read that pointer and take null to mean no engine. A view list gets its engine-side list with
 * its first view, so a non-null views_ implies that the entry points are there.
 */
#include "platform/linux/player/LinuxWebEngine.h"

#include <dlfcn.h>
#include <unistd.h>

#include <atomic>
#include <climits>
#include <cstdio>
#include <mutex>
#include <string>

#include "platform/linux/player/webengine/LinuxWebEngineEntry.h"

namespace tuvo {

namespace {

constexpr const char kModuleName[] = "libtuvo_web_engine.so";

// The module where the build put it, else beside the running program.
std::string modulePathBesideProgram() {
    // readlink writes no terminating zero, so the string is built from the returned count; a
    // failure gives an empty path, which openModule skips.
    char path[PATH_MAX];
    ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
    if (n <= 0)
        return {};
    std::string program(path, size_t(n));
    size_t slash = program.rfind('/');
    // The slash is kept: /opt/tuvo/player has its last one at 9, and substr(0, 10) gives
    // /opt/tuvo/ before the module's name.
    return slash == std::string::npos ? std::string() : program.substr(0, slash + 1) + kModuleName;
}

const LinuxWebEngineEntry* openModule() {
    const std::string candidates[] = {TUVO_WEB_ENGINE_MODULE, modulePathBesideProgram()};
    for (const std::string& path : candidates) {
        if (path.empty() || access(path.c_str(), R_OK) != 0)
            continue;
        // Never closed: GTK and the engine's threads stay for the process.
        void* module = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!module) {
            std::fprintf(stderr, "tuvo: the web engine module %s did not load: %s\n", path.c_str(), dlerror());
            continue;
        }
        auto entryOf = reinterpret_cast<const LinuxWebEngineEntry* (*)()>(dlsym(module, "tuvoWebEngineEntry"));
        const LinuxWebEngineEntry* entry = entryOf ? entryOf() : nullptr;
        // The version is compared before any other entry is used; on a mismatch the next candidate
        // is tried.
        if (entry && entry->version == LinuxWebEngineEntry::kVersion)
            return entry;
        std::fprintf(stderr, "tuvo: %s is not this build's web engine module\n", path.c_str());
    }
    return nullptr;
}

std::once_flag openOnce;
// Set once by the first start; read by any player's thread.
std::atomic<const LinuxWebEngineEntry*> entryPoints{nullptr};

// The module's entry points once it was opened; null before and when it
// could not be.
const LinuxWebEngineEntry* opened() { return entryPoints.load(std::memory_order_acquire); }

}  // namespace

bool LinuxWebEngine::start() {
    // A failed opening stores null and is not tried again, while the engine's own start() below
    // runs on each call.
    std::call_once(openOnce, [] { entryPoints.store(openModule(), std::memory_order_release); });
    return opened() && opened()->start();
}

bool LinuxWebEngine::runsHere() { return opened() && opened()->runsHere(); }

void LinuxWebEngine::pump() {
    if (opened())
        opened()->pump();
}

bool LinuxWebEngine::waitForWork(int32_t ms) { return opened() && opened()->waitForWork(ms); }

LinuxWebViewList::~LinuxWebViewList() {
    if (views_)
        opened()->releaseViews(views_);
}

StageWebViewPlatform* LinuxWebViewList::create(StageWebViewListener* listener, bool mediaRequiresUserAction,
                                               bool debugMode) {
    if (!LinuxWebEngine::start())
        return nullptr;
    if (!views_)
        views_ = opened()->newViews();
    return opened()->createView(listener, mediaRequiresUserAction, debugMode, views_);
}

void LinuxWebViewList::deliver() {
    if (views_ && !opened()->viewsEmpty(views_))
        opened()->deliverViews(views_);
}

}  // namespace tuvo
