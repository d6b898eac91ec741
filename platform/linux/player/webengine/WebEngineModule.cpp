/*
 * Exposes the web engine as one constant table of function pointers, returned by a single C
 * function. The set of views travels through the table as a void* that really points to a
 * heap-allocated shared_ptr, which one entry creates, another deletes and the rest cast back.
 */
#include <memory>

#include "platform/linux/player/webengine/LinuxWebEngineEntry.h"
#include "platform/linux/player/webengine/LinuxWebView.h"
#include "platform/linux/player/webengine/WebKitEngine.h"

namespace tuvo {

namespace {

using ViewsHandle = std::shared_ptr<LinuxWebViews>;

// Yields the shared_ptr itself, not a copy, so the handle must come from the table's creating
// entry and not be deleted yet.
ViewsHandle& viewsOf(void* handle) { return *static_cast<ViewsHandle*>(handle); }

const LinuxWebEngineEntry kEntry = {
    LinuxWebEngineEntry::kVersion,
    &WebKitEngine::start,
    &WebKitEngine::runsHere,
    &WebKitEngine::pump,
    &WebKitEngine::waitForWork,
    [] { return static_cast<void*>(new ViewsHandle(std::make_shared<LinuxWebViews>())); },
    [](void* views) { delete static_cast<ViewsHandle*>(views); },
    [](void* views) { viewsOf(views)->deliver(); },
    [](void* views) { return viewsOf(views)->empty(); },
    [](StageWebViewListener* listener, bool mediaRequiresUserAction, bool debugMode,
       void* views) -> StageWebViewPlatform* {
        return LinuxWebView::create(listener, mediaRequiresUserAction, debugMode, viewsOf(views));
    },
};

}  // namespace

}  // namespace tuvo

extern "C" __attribute__((visibility("default"))) const tuvo::LinuxWebEngineEntry* tuvoWebEngineEntry() {
    return &tuvo::kEntry;
}
