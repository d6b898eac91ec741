#include "player/core/MovieStatistics.h"

#include <cmath>

#include "player/base/ZarvelString.h"

namespace tuvo {

bool MovieStatistics::accumulate(int32_t now, int32_t drawStart, int32_t tickTime) {
    if (startTime_ == 0)
        startTime_ = now;
    renderTimeTotal_ += now - drawStart;
    scriptTimeTotal_ += drawStart - tickTime;
    if (tickTime - lastLog_ < kLogIntervalMs)
        return false;
    lastLog_ = tickTime;
    return true;
}

void MovieStatistics::noteHeap(uint64_t bytes, int32_t tickTime) {
    if (bytes > maxHeapBytes_)
        maxHeapBytes_ = bytes;
    lastHeapSample_ = tickTime;
}

double MovieStatistics::averageFrameRate(int32_t frames, int32_t intervalMs) {
    // The first line can come in the very tick that started the count (or,
    // with the start taken after the tick began, before it): no rate then,
    // rather than a division by zero or a negative rate.
    if (intervalMs <= 0)
        return 0;
    return std::floor((double(frames) * 1000 / intervalMs + 0.005) * 100) / 100;
}

std::string MovieStatistics::line(const MovieFacts& movie, int32_t tickTime, int32_t totalFrames,
                                  int32_t skippedFrames) const {
    int32_t time = tickTime - startTime_;
    if (time < 0)
        time = 0;
    ZarvelString s;
    s.format("ver=%d,mode=%s,vm=%d,w=%d,h=%d,expfps=%f,avgfps=%f,time=%d,frames=%d,skips=%d,heap=%d,script=%d,"
             "render=%d,url=\"%s\"\r\n",
             movie.swfVersion, movie.gpu ? "gpu" : "cpu", movie.script3 ? 3 : 2, movie.width, movie.height,
             movie.frameRate, averageFrameRate(totalFrames, time), time, totalFrames, skippedFrames,
             int(maxHeapBytes_ >> 10), scriptTimeTotal_, renderTimeTotal_, movie.url.c_str());
    return std::string(s.c_str());
}

}  // namespace tuvo
