// Where large pixel jobs (filters, colour transforms of surfaces, pixel
// copies) find the background threads they split their rows across.
#pragma once

namespace tuvo {

class BackgroundThreadPool;

// Whether pixel work may claim background threads (always here).
bool backgroundThreadsAllowed();
// The process's pool, when it has one and background threads are allowed;
// otherwise null (the work runs on the calling thread).
BackgroundThreadPool* pixelBandPool();

}  // namespace tuvo
