// MovieStatistics: the running statistics of a player's frames and screen
// updates, and the line that the statistics log gets from them every ten
// seconds while file logging asks for it (bit 0 of the log-category mask).
//
// Times are integer milliseconds of the frame loop's clock; the heap is
// sampled at most once a second, the line written at most every 10001 ms.
#pragma once

#include <cstdint>
#include <string>

namespace tuvo {

// What the statistics line says of the movie that plays.
struct MovieFacts {
    int32_t swfVersion = 0;
    bool gpu = false;      // the main stage draws through a GPU context
    bool script3 = true;   // the root movie carries ActionScript 3 content
    int32_t width = 0;     // frame size, pixels
    int32_t height = 0;
    double frameRate = 0;  // frames per second
    std::string url;
};

class MovieStatistics {
public:
    static constexpr int32_t kHeapSampleMs = 1001;
    static constexpr int32_t kLogIntervalMs = 10001;

    // After a screen update that started at drawStart, in the tick at
    // tickTime, ending at now. Answers whether a statistics line is due.
    bool accumulate(int32_t now, int32_t drawStart, int32_t tickTime);
    // Whether the heap should be sampled in this tick; noteHeap records it.
    bool heapSampleDue(int32_t tickTime) const { return tickTime - lastHeapSample_ >= kHeapSampleMs; }
    void noteHeap(uint64_t bytes, int32_t tickTime);

    // The line (with its CR LF) for the frames counted so far at tickTime.
    std::string line(const MovieFacts& movie, int32_t tickTime, int32_t totalFrames, int32_t skippedFrames) const;
    // Frames per second over an interval, rounded to hundredths; 0 for an
    // interval that is not positive.
    static double averageFrameRate(int32_t frames, int32_t intervalMs);

    int32_t startTime() const { return startTime_; }
    int32_t renderTimeTotal() const { return renderTimeTotal_; }
    int32_t scriptTimeTotal() const { return scriptTimeTotal_; }
    uint64_t maxHeapBytes() const { return maxHeapBytes_; }

private:
    int32_t startTime_ = 0;  // 0 until the first accumulation
    int32_t renderTimeTotal_ = 0;
    int32_t scriptTimeTotal_ = 0;
    uint64_t maxHeapBytes_ = 0;
    int32_t lastHeapSample_ = 0;
    int32_t lastLog_ = 0;
};

}  // namespace tuvo
