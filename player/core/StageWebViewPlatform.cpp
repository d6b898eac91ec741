/*
 * Keeps one process-wide web view factory in an atomic pointer, null until one is set.
 */
#include "player/core/StageWebViewPlatform.h"

#include <atomic>

namespace tuvo {

namespace {

std::atomic<StageWebViewFactory> factory{nullptr};

}  // namespace

void setStageWebViewFactory(StageWebViewFactory f) { factory.store(f); }

StageWebViewFactory stageWebViewFactory() { return factory.load(); }

}  // namespace tuvo
