/*
 * Holds one process-wide host pointer, null at start; installing another replaces it and deletes
 * nothing.
 */
#include "player/core/ExternalHost.h"

#include <atomic>

namespace tuvo {

namespace {

std::atomic<ExternalInterfaceHost*> installedHost{nullptr};

}  // namespace

ExternalInterfaceHost* externalInterfaceHost() { return installedHost.load(); }

void setExternalInterfaceHost(ExternalInterfaceHost* host) { installedHost.store(host); }

}  // namespace tuvo
