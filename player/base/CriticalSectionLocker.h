// The player's scoped lock around a PlatformCriticalSection: the lock
// registers with the current heap entry frame, so that a heap abort that
// unwinds past the holder releases it.
#pragma once

#include "platform/linux/shell/PlatformCriticalSection.h"

namespace tuvo {

using CriticalSectionLocker = TMutex;

}  // namespace tuvo
