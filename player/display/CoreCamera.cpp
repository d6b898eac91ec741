/*
 * Fits a requested mode to a device format, runs capture while there are users, and carries frames
 * from the device to readers. setMode opens the device at the chosen size and addUsers starts or
 * stops the pipeline. The device then reports through onFrameAvailable, which only records the
 * time of an accepted frame; takeNewFrame sees that time, copies the pixels into the back buffer
 * and flips, and lockFront and unlockFront bracket a read. Where locks nest, lock_ is taken first,
 * then paceLock_ or a buffer's lock.
 */
#include "player/display/CoreCamera.h"

#include <algorithm>
#include <cmath>

namespace tuvo {

namespace {

constexpr int32_t kMaxSide = 3840;

}  // namespace

CoreCamera::CoreCamera(std::string name, std::unique_ptr<PlatformCamera> platform)
    : name_(std::move(name)), platform_(std::move(platform)) {
    setMode(160, 120, true, 15);
}

CoreCamera::~CoreCamera() {
    std::lock_guard<std::mutex> hold(lock_);
    stopCapture();
    if (opened_ && platform_)
        platform_->close();
    opened_ = false;
}

void CoreCamera::setQuality(int32_t bandwidth, int32_t quality) {
    std::lock_guard<std::mutex> hold(lock_);
    quality = std::clamp(quality, 0, 100);
    // Bandwidth of zero or less together with quality 0 leaves both settings as they were. (0, 80)
    // stores bandwidth 0 and quality 80.
    if (bandwidth > 0 || quality != 0) {
        bandwidth_ = std::max(bandwidth, 0);
        quality_ = quality;
    }
}

void CoreCamera::setMotionLevel(int32_t level, int32_t timeoutMs) {
    std::lock_guard<std::mutex> hold(lock_);
    motionLevel_ = std::clamp(level, 0, 100);
    // -1 selects the default of 2000 ms; other negative values and INT32_MAX are stored as 0.
    if (timeoutMs == -1)
        motionTimeout_ = 2000;
    else if (timeoutMs < 0 || timeoutMs == INT32_MAX)
        motionTimeout_ = 0;
    else
        motionTimeout_ = timeoutMs;
}

void CoreCamera::setKeyFrameInterval(int32_t frames) {
    std::lock_guard<std::mutex> hold(lock_);
    keyFrameInterval_ = frames < 2 ? 1 : std::min(frames, 300);
}

void CoreCamera::setLoopback(bool loopback) {
    std::lock_guard<std::mutex> hold(lock_);
    loopback_ = loopback;
}

// Trims one side of the format to the request's aspect and never enlarges a side. For a 1280x720
// request, 640x480 becomes 640x360, an area of 230400; for a square request it becomes 480x480.
int64_t CoreCamera::cropToAspect(const CaptureFormat& f, const CaptureRequest& r, int32_t* width, int32_t* height) {
    int32_t w = f.width, h = f.height;
    double ra = double(r.width) / double(std::max(r.height, 1));
    double fa = double(f.width) / double(std::max(f.height, 1));
    if (ra > fa)
        h = int32_t(f.width / ra + 0.5);
    else if (ra < fa)
        w = int32_t(ra * f.height + 0.5);
    if (width)
        *width = w;
    if (height)
        *height = h;
    return int64_t(w) * h;
}

double CoreCamera::scoreCaptureFormat(const CaptureFormat& f, const CaptureRequest& r, CaptureCriterion criterion) {
    if (criterion == CaptureCriterion::Rate) {
        int32_t asked = r.fps < 2 ? 1 : r.fps;
        // Asked for 30 fps, a 15 fps format scores 50, and one of 30 fps or more scores 0.
        double ratio = double(f.fps) * 100 / asked;
        return ratio >= 100 ? 0 : 100 - ratio;
    }
    int64_t asked = int64_t(r.width) * r.height;
    // The cropped area as a percentage of the requested one. 100 scores 0, 90 scores 49, 50 scores
    // 83 and 200 scores 125. The band from 100 to 133 ends at 33, just under the 34 given at 75,
    // so a slightly large format beats a slightly small one.
    double a = double(cropToAspect(f, r, nullptr, nullptr)) * 100 / double(asked > 0 ? asked : 1);
    if (a >= 100 && a <= 133)
        return a - 100;
    if (a >= 75 && a < 100)
        return a - 41;
    if (a <= 74)
        return 133 - a;
    return a - 75;
}

// Narrows the list in passes that alternate between the two criteria, starting with area when
// favorArea is set. Equal scores go to the smaller format. The result points into formats, so it
// is valid only as long as that vector is unchanged.
const CaptureFormat* CoreCamera::chooseFormat(std::vector<CaptureFormat>& formats, const CaptureRequest& r) {
    if (formats.empty())
        return nullptr;
    for (CaptureFormat& f : formats)
        f.excluded = false;
    const CaptureFormat* best = nullptr;
    for (int32_t pass = 0; pass < 4; ++pass) {
        CaptureCriterion criterion =
            ((pass & 1) != 0) != r.favorArea ? CaptureCriterion::Area : CaptureCriterion::Rate;
        auto score = [&](const CaptureFormat& f) { return scoreCaptureFormat(f, r, criterion); };
        best = nullptr;
        double bestScore = 0;
        for (const CaptureFormat& f : formats) {
            if (f.excluded)
                continue;
            double s = score(f);
            int64_t area = int64_t(f.width) * f.height;
            if (!best || s < bestScore || (s == bestScore && area < int64_t(best->width) * best->height)) {
                best = &f;
                bestScore = s;
            }
        }
        if (!best || pass == 3)
            break;
        double threshold = bestScore;
        // The first two passes are lenient: at a rate threshold of 20, a 24 fps format survives a
        // 30 fps request, while 15 fps, scoring 50, drops out. The third pass keeps only formats
        // level with its best. The threshold is never below the best score, so a candidate always
        // remains.
        if (pass < 2)
            threshold = std::max(threshold, criterion == CaptureCriterion::Rate ? 20.0 : 58.0);
        for (CaptureFormat& f : formats)
            if (!f.excluded && score(f) > threshold + 0.001)
                f.excluded = true;
    }
    return best ? best : &formats.front();
}

void CoreCamera::setMode(int32_t width, int32_t height, bool favorArea, double fps) {
    std::lock_guard<std::mutex> hold(lock_);
    stopCapture();
    ++modeChanges_;
    int32_t w = std::max(width, 1), h = std::max(height, 1);
    if (width < 2)
        w = 1;
    if (height < 2)
        h = 1;
    fps = std::isnan(fps) ? 0 : std::clamp(fps, 0.0, 60.0);
    // Scales both sides together to keep the aspect: 7680x4320 becomes 3840x2160. Height is
    // checked afterwards for tall requests.
    if (w > kMaxSide) {
        h = int32_t(float(h) * float(kMaxSide) / float(w));
        w = kMaxSide;
    }
    if (h > kMaxSide) {
        w = int32_t(float(w) * float(kMaxSide) / float(h));
        h = kMaxSide;
    }
    request_ = {w, h, int32_t(fps + 0.5), favorArea};
    if (!platform_)
        return;
    std::vector<CaptureFormat> formats = platform_->formats(request_);
    const CaptureFormat* chosen = chooseFormat(formats, request_);
    // Without a usable format the earlier size, rate and open device stay in place; only the
    // request and the change count are new.
    if (!chosen)
        return;
    chosen_ = *chosen;
    int32_t cw = 0, ch = 0;
    cropToAspect(chosen_, request_, &cw, &ch);
    // A crop wider than the request is delivered at the requested size; a narrower one keeps its
    // own size. Comparing widths is enough because the crop already has the request's aspect.
    if (request_.width < cw) {
        cw = request_.width;
        ch = request_.height;
    }
    favorArea_ = favorArea;
    targetFps_ = std::min(fps, double(chosen_.fps));
    currentFps_ = targetFps_;
    if (opened_)
        platform_->close();
    opened_ = platform_->open(chosen_, cw, ch);
    width_ = cw;
    height_ = ch;
    std::lock_guard<std::mutex> pace(paceLock_);
    meter_.clear();
}

// The count changes even while no device is open. Further users of a running camera have no effect
// on the pipeline, as startCapture returns early.
void CoreCamera::addUsers(int32_t delta) {
    std::lock_guard<std::mutex> hold(lock_);
    users_ += delta;
    if (!opened_)
        return;
    if (users_ <= 0)
        stopCapture();
    else
        startCapture();
}

void CoreCamera::startCapture() {
    if (running_ || !platform_ || !opened_)
        return;
    // Buffers and pacing must be ready, and running_ set, before the platform starts: its thread
    // may report a frame at once, and onFrameAvailable ignores frames while running_ is false.
    resetCapture();
    running_ = true;
    if (!platform_->start(this))
        running_ = false;
}

void CoreCamera::resetCapture() {
    {
        std::lock_guard<std::mutex> pace(paceLock_);
        meter_.clear();
        lastAccepted_ = 0;
    }
    allocateBuffers(size_t(width_) * size_t(height_));
}

void CoreCamera::allocateBuffers(size_t pixels) {
    for (int32_t i = 0; i < 2; ++i) {
        std::lock_guard<std::mutex> hold(bufferLock_[i]);
        buffers_[i].assign(pixels, 0xFF000000u);
        bufferUsers_[i] = 0;
    }
    // The release store pairs with the acquire load in buffersValid, so a thread that reads true
    // also sees the filled buffers.
    buffersValid_.store(true, std::memory_order_release);
}

void CoreCamera::freeBuffers() {
    buffersValid_.store(false, std::memory_order_release);
    for (int32_t i = 0; i < 2; ++i) {
        std::lock_guard<std::mutex> hold(bufferLock_[i]);
        buffers_[i].clear();
        buffers_[i].shrink_to_fit();
    }
    lastAccepted_ = 0;
}

// Must not be called with paceLock_ held: the device's thread may be waiting for it in
// onFrameAvailable, and the join would never end.
void CoreCamera::stopCapture() {
    if (!running_)
        return;
    running_ = false;
    // The platform's thread is joined here: no frame arrives after it.
    platform_->stop();
    freeBuffers();
}

// Never waits for a hold. The mutex covers only the change of the count, and the count itself is
// the hold: a writer takes 0 to -1, a reader n to n + 1, and otherwise acquired_ stays false.
CoreCamera::BufferLock::BufferLock(CoreCamera& camera, bool writer, int32_t index)
    : camera_(camera), writer_(writer), index_(index), acquired_(false) {
    std::lock_guard<std::mutex> hold(camera_.bufferLock_[index_]);
    int32_t& c = camera_.bufferUsers_[index_];
    if (c == 0) {
        c = writer_ ? -1 : 1;
        acquired_ = true;
    } else if (c > 0 && !writer_) {
        ++c;
        acquired_ = true;
    }
}

CoreCamera::BufferLock::~BufferLock() {
    if (!acquired_)
        return;
    std::lock_guard<std::mutex> hold(camera_.bufferLock_[index_]);
    int32_t& c = camera_.bufferUsers_[index_];
    if (writer_)
        c = 0;
    else if (c > 0)
        --c;
}

int32_t CoreCamera::frontBuffer() const {
    std::lock_guard<std::mutex> hold(bufferLock_[0]);
    return frontBuffer_;
}

int32_t CoreCamera::bufferUsers(int32_t index) const {
    std::lock_guard<std::mutex> hold(bufferLock_[index]);
    return bufferUsers_[index];
}

void CoreCamera::onFrameAvailable(uint64_t nowMs, bool adaptive) {
    std::lock_guard<std::mutex> hold(paceLock_);
    if (!running_ || currentFps_ <= 0)
        return;
    // The meter paces whole frames a second.
    if (meter_.accept(int64_t(nowMs), int32_t(currentFps_ + 0.5)))
        lastAccepted_ = int64_t(nowMs);
    double rate = currentFps_;
    int32_t load = platform_ ? platform_->loadPercent() : -1;
    // Moves the rate by half a frame per captured frame, accepted or not: 15 fps at a load of 90
    // becomes 14.5. Loads from 70 to 80 leave it alone, which prevents constant swinging. Outside
    // adaptive mode, or when the load is negative, the rate returns to the target at once.
    if (adaptive && load >= 0) {
        if (load > 80 && rate > 5)
            rate -= 0.5;
        else if (load < 70 && rate < targetFps_)
            rate += 0.5;
    } else {
        rate = targetFps_;
    }
    currentFps_ = rate;
}

bool CoreCamera::takeNewFrame(int64_t* seenAccepted) {
    std::lock_guard<std::mutex> hold(lock_);
    // Read before the copy, so a frame accepted during it has a later time and still counts as new
    // on the next call.
    int64_t accepted = lastAccepted_;
    if (!running_ || accepted == 0 || accepted <= *seenAccepted || !buffersValid())
        return false;
    int32_t back = 1 - frontBuffer();
    {
        BufferLock bufferLock(*this, true, back);
        // A reader still holding the back buffer makes this fail; *seenAccepted is then unchanged,
        // so the next call tries again.
        if (!bufferLock.acquired() || buffers_[back].empty() ||
            !platform_->copyFrame(buffers_[back].data(), width_, height_))
            return false;
    }
    *seenAccepted = accepted;
    std::lock_guard<std::mutex> front(bufferLock_[0]);
    frontBuffer_ = back;
    return true;
}

const uint32_t* CoreCamera::lockFront(int32_t* index) {
    // A flip may come between reading the index and taking the hold. The caller then gets the
    // former front buffer, or null if a writer has it, so it must unlock the index returned here.
    int32_t front = frontBuffer();
    BufferLock bufferLock(*this, false, front);
    if (!bufferLock.acquired() || buffers_[front].empty())
        return nullptr;
    bufferLock.keep();
    *index = front;
    return buffers_[front].data();
}

void CoreCamera::unlockFront(int32_t index) {
    std::lock_guard<std::mutex> hold(bufferLock_[index]);
    // The check keeps a count that allocateBuffers has reset to 0 from falling to -1, which would
    // read as a writer.
    if (bufferUsers_[index] > 0)
        --bufferUsers_[index];
}

}  // namespace tuvo
