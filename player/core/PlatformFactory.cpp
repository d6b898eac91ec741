/*
 * Fallback behaviour for a platform that overrides nothing. The clock, stack base and process exit
 * are forwarded to free functions, output goes to the standard streams, and no stage window is
 * made. Both web view operations consult stageWebViewFactory() on every call, so support is
 * reported exactly when there is a factory to call.
 */
#include "player/core/PlatformFactory.h"

#include <cstdio>

#include "platform/linux/port/HeapPlatform.h"
#include "platform/linux/port/PlatformClock.h"
#include "player/core/CorePlayer.h"
#include "player/core/DeviceFacts.h"
#include "player/core/FrameLoop.h"
#include "player/core/PlatformWindow.h"
#include "player/core/StageWebViewPlatform.h"
#include "vm/gc/HeapInstance.h"

namespace tuvo {

PlatformFactory& PlatformFactory::defaults() {
    static PlatformFactory none;
    return none;
}

double PlatformFactory::currentTimeMs() { return double(platformClock()->monotonicMillis()); }

uintptr_t PlatformFactory::threadStackBase() { return reinterpret_cast<uintptr_t>(threadStackBottom()); }

int32_t PlatformFactory::defaultScriptTimeout() { return PlayerScriptTimeout::kDefaultMs; }

// The tuvo:: qualifier is needed: without it the name would find this member, which would call
// itself forever.
void PlatformFactory::exitProcessNow(int32_t status) { tuvo::exitProcessNow(status); }

const DeviceFacts& PlatformFactory::deviceFacts() {
    // The lambda runs once, on the first call; fields other than languages keep the defaults of
    // DeviceFacts.
    static const DeviceFacts unknown = [] {
        DeviceFacts facts;
        facts.languages = {"en"};
        return facts;
    }();
    return unknown;
}

std::unique_ptr<PlatformWindow> PlatformFactory::createStageWindow() { return nullptr; }

StageWebViewPlatform* PlatformFactory::createStageWebView(StageWebViewListener* listener,
                                                          bool mediaRequiresUserAction) {
    StageWebViewFactory factory = stageWebViewFactory();
    return factory ? factory(listener, mediaRequiresUserAction) : nullptr;
}

bool PlatformFactory::stageWebViewSupported() { return stageWebViewFactory() != nullptr; }

void PlatformFactory::traceOutput(const char* line) {
    std::fputs(line, stdout);
    std::fputc('\n', stdout);
    // Flushed per line, since stdout may be fully buffered when it is not a terminal.
    std::fflush(stdout);
}

// Unlike traceOutput, this adds no line end, so the text must bring its own.
void PlatformFactory::lifecycleLog(const char* text) { std::fputs(text, stderr); }

void PlatformFactory::statisticsLogRequest(CorePlayer& player, int32_t reason) {
    if (reason == 1)
        player.frameLoop()->writeStatisticsLog();
}

}  // namespace tuvo
