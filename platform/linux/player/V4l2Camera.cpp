/*
 * Captures YUYV video from a V4L2 device and keeps the newest frame as cropped 32-bit pixels. The
 * calls run in order: open fixes the format and crop, start maps and queues the buffers and
 * launches the capture thread, stop joins that thread and frees the buffers, and close gives up
 * the descriptor. The thread hands each buffer to convertFrame, which fills frame_ under
 * frameLock_, then tells the CoreCamera, and copyFrame reads the picture under the same lock. The
 * buffers and camera_ have no lock: they change only while the thread is not running.
 */
#include "platform/linux/player/V4l2Camera.h"

#include <fcntl.h>
#include <linux/videodev2.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "platform/linux/port/PlatformClock.h"
#include "player/codecs/yuv/YuvConverter.h"
#include "player/display/CoreCamera.h"

namespace tuvo {

namespace {

class SystemV4l2Io final : public V4l2Io {
public:
    // Non-blocking, so that taking a buffer that is not ready fails with EAGAIN, which captureOnce
    // counts on, instead of holding up the thread.
    int openDevice(const char* path) override { return ::open(path, O_RDWR | O_NONBLOCK | O_CLOEXEC); }
    int closeDevice(int fd) override { return ::close(fd); }
    int control(int fd, unsigned long request, void* arg) override {
        int r;
        do {
            r = ::ioctl(fd, request, arg);
        } while (r == -1 && errno == EINTR);
        return r;
    }
    void* mapBuffer(size_t length, int fd, off_t offset) override {
        // A failed mmap is turned into null, the one value start and releaseBuffers test for.
        void* p = ::mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_SHARED, fd, offset);
        return p == MAP_FAILED ? nullptr : p;
    }
    int unmapBuffer(void* address, size_t length) override { return ::munmap(address, length); }
    int waitFrame(int fd, int timeoutMs) override {
        pollfd p{fd, POLLIN, 0};
        int r;
        do {
            // An interrupted wait starts again with the full timeout.
            r = ::poll(&p, 1, timeoutMs);
        } while (r == -1 && errno == EINTR);
        return r;
    }
};

// Sizes offered from a stepwise range: the common ones that fit it.
constexpr int32_t kStepwiseSizes[][2] = {{160, 120}, {320, 240}, {640, 360}, {640, 480}, {800, 600},
                                         {1280, 720}, {1920, 1080}};

bool fitsStep(uint32_t value, uint32_t min, uint32_t max, uint32_t step) {
    // The minimum is checked first, so the unsigned subtraction cannot wrap; a step of 0 or 1
    // admits every value and keeps the remainder from dividing by zero. With min 160 and step 16,
    // 640 fits because 480 is a multiple of 16.
    return value >= min && value <= max && (step <= 1 || (value - min) % step == 0);
}

}  // namespace

V4l2Io& systemV4l2Io() {
    static SystemV4l2Io io;
    return io;
}

bool V4l2Camera::probe(const std::string& path, V4l2Io& io, std::string* card) {
    int fd = io.openDevice(path.c_str());
    if (fd < 0)
        return false;
    v4l2_capability cap{};
    bool capture = false;
    if (io.control(fd, VIDIOC_QUERYCAP, &cap) == 0) {
        // A driver may present several nodes for one device: capabilities then covers them all,
        // while device_caps tells what this node itself can do.
        uint32_t caps = (cap.capabilities & V4L2_CAP_DEVICE_CAPS) ? cap.device_caps : cap.capabilities;
        capture = (caps & V4L2_CAP_VIDEO_CAPTURE) && (caps & V4L2_CAP_STREAMING);
        // The name is filled in even when the node turns out not to capture. The length is bounded
        // by the field, so a name without a terminator is not read past its end.
        if (card)
            *card = std::string(reinterpret_cast<const char*>(cap.card),
                                strnlen(reinterpret_cast<const char*>(cap.card), sizeof(cap.card)));
    }
    io.closeDevice(fd);
    return capture;
}

V4l2Camera::V4l2Camera(std::string path, V4l2Io& io) : path_(std::move(path)), io_(io) {
    // Only the name is wanted here, the answer is ignored; a device that cannot be asked goes by
    // its path.
    probe(path_, io_, &card_);
    if (card_.empty())
        card_ = path_;
    converter_ = createYuvConverter(0, 0);
}

V4l2Camera::~V4l2Camera() {
    stop();
    close();
    if (converter_)
        destroyYuvConverter(converter_);
}

bool V4l2Camera::ensureOpen() {
    if (fd_ < 0)
        fd_ = io_.openDevice(path_.c_str());
    return fd_ >= 0;
}

// The request is not used: the list holds what the device offers in YUYV, the one layout
// convertFrame reads, and is empty when it has none.
std::vector<CaptureFormat> V4l2Camera::formats(const CaptureRequest&) {
    std::vector<CaptureFormat> out;
    if (!ensureOpen())
        return out;
    bool yuyv = false;
    // The driver ends the list by failing; the bound stops the loop if it never does.
    for (uint32_t i = 0; i < 64 && !yuyv; ++i) {
        v4l2_fmtdesc d{};
        d.index = i;
        d.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        if (io_.control(fd_, VIDIOC_ENUM_FMT, &d) != 0)
            break;
        yuyv = d.pixelformat == V4L2_PIX_FMT_YUYV;
    }
    if (!yuyv)
        return out;
    auto rateOf = [&](uint32_t w, uint32_t h) {
        int32_t best = 0;
        for (uint32_t i = 0; i < 64; ++i) {
            v4l2_frmivalenum f{};
            f.index = i;
            f.pixel_format = V4L2_PIX_FMT_YUYV;
            f.width = w;
            f.height = h;
            if (io_.control(fd_, VIDIOC_ENUM_FRAMEINTERVALS, &f) != 0)
                break;
            // The fastest interval: the shortest discrete one, or a range's
            // lower end.
            const v4l2_fract& t = f.type == V4L2_FRMIVAL_TYPE_DISCRETE ? f.discrete : f.stepwise.min;
            // Intervals are seconds per frame, so the rate is the inverse, rounded down: 1/30
            // gives 30 and 2/15 gives 7. A zero numerator is skipped to avoid the division.
            if (t.numerator > 0)
                best = std::max(best, int32_t(t.denominator / t.numerator));
            if (f.type != V4L2_FRMIVAL_TYPE_DISCRETE)
                break;
        }
        // A driver that lists no intervals is asked for the usual rate.
        return best > 0 ? best : 30;
    };
    for (uint32_t i = 0; i < 256; ++i) {
        v4l2_frmsizeenum s{};
        s.index = i;
        s.pixel_format = V4L2_PIX_FMT_YUYV;
        if (io_.control(fd_, VIDIOC_ENUM_FRAMESIZES, &s) != 0)
            break;
        if (s.type == V4L2_FRMSIZE_TYPE_DISCRETE) {
            out.push_back({int32_t(s.discrete.width), int32_t(s.discrete.height),
                           rateOf(s.discrete.width, s.discrete.height)});
            continue;
        }
        const v4l2_frmsize_stepwise& r = s.stepwise;
        for (const auto& size : kStepwiseSizes)
            if (fitsStep(uint32_t(size[0]), r.min_width, r.max_width, r.step_width) &&
                fitsStep(uint32_t(size[1]), r.min_height, r.max_height, r.step_height))
                out.push_back({size[0], size[1], rateOf(uint32_t(size[0]), uint32_t(size[1]))});
        // A stepwise or continuous answer describes all sizes in a single entry, so there is
        // nothing further to list.
        break;
    }
    return out;
}

bool V4l2Camera::open(const CaptureFormat& format, int32_t width, int32_t height) {
    // The old stream and its buffers go first, because drivers refuse a new format while buffers
    // are allocated.
    stop();
    releaseBuffers();
    if (!ensureOpen())
        return false;
    v4l2_format f{};
    f.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    f.fmt.pix.width = uint32_t(format.width);
    f.fmt.pix.height = uint32_t(format.height);
    f.fmt.pix.pixelformat = V4L2_PIX_FMT_YUYV;
    f.fmt.pix.field = V4L2_FIELD_NONE;
    // The call can succeed with another pixel format put in place of the one asked for, so the
    // answer is checked too.
    if (io_.control(fd_, VIDIOC_S_FMT, &f) != 0 || f.fmt.pix.pixelformat != V4L2_PIX_FMT_YUYV)
        return false;
    // The driver answers the size it can give: the crop must fit in it.
    if (int32_t(f.fmt.pix.width) < width || int32_t(f.fmt.pix.height) < height)
        return false;
    deviceWidth_ = int32_t(f.fmt.pix.width);
    deviceHeight_ = int32_t(f.fmt.pix.height);
    // Rows may be padded, so the driver's stride is used, but never less than two bytes a pixel:
    // 640 pixels need at least 1280.
    bytesPerLine_ = std::max(int32_t(f.fmt.pix.bytesperline), deviceWidth_ * 2);
    width_ = width;
    height_ = height;
    v4l2_streamparm p{};
    p.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    // The interval is the inverse of the rate, 1/30 for 30 frames a second; a rate below 1 is
    // raised to 1 so the denominator is not zero.
    p.parm.capture.timeperframe = {1, uint32_t(std::max(format.fps, 1))};
    // A driver with a fixed rate refuses: the rate it has is kept.
    io_.control(fd_, VIDIOC_S_PARM, &p);
    std::lock_guard<std::mutex> hold(frameLock_);
    frame_.assign(size_t(width_) * size_t(height_), 0xFF000000u);
    // Until the first conversion in the new format, copyFrame answers false.
    haveFrame_ = false;
    return true;
}

void V4l2Camera::close() {
    stop();
    releaseBuffers();
    if (fd_ >= 0)
        io_.closeDevice(fd_);
    fd_ = -1;
}

// Undoes start in reverse: stream off, mappings removed, then the driver's buffers freed by asking
// for zero. It copes with a half-finished start and does nothing when called again.
void V4l2Camera::releaseBuffers() {
    if (fd_ < 0)
        return;
    if (streaming_) {
        int type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        io_.control(fd_, VIDIOC_STREAMOFF, &type);
        streaming_ = false;
    }
    for (Mapped& m : buffers_)
        if (m.address)
            io_.unmapBuffer(m.address, m.length);
    if (!buffers_.empty()) {
        v4l2_requestbuffers r{};
        r.count = 0;
        r.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        r.memory = V4L2_MEMORY_MMAP;
        io_.control(fd_, VIDIOC_REQBUFS, &r);
    }
    buffers_.clear();
}

bool V4l2Camera::start(CoreCamera* camera) {
    if (fd_ < 0 || width_ < 1)
        return false;
    v4l2_requestbuffers r{};
    r.count = kBufferCount;
    r.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    r.memory = V4L2_MEMORY_MMAP;
    if (io_.control(fd_, VIDIOC_REQBUFS, &r) != 0 || r.count < 1)
        return false;
    // The driver may grant a different number of buffers than asked, so its count is the one
    // followed.
    for (uint32_t i = 0; i < r.count; ++i) {
        v4l2_buffer b{};
        b.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        b.memory = V4L2_MEMORY_MMAP;
        b.index = i;
        Mapped m;
        if (io_.control(fd_, VIDIOC_QUERYBUF, &b) == 0) {
            m.length = b.length;
            m.address = io_.mapBuffer(b.length, fd_, off_t(b.m.offset));
        }
        // Recorded before the checks, so that releaseBuffers also covers the buffer that failed.
        buffers_.push_back(m);
        if (!m.address || io_.control(fd_, VIDIOC_QBUF, &b) != 0) {
            releaseBuffers();
            return false;
        }
    }
    int type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    if (io_.control(fd_, VIDIOC_STREAMON, &type) != 0) {
        releaseBuffers();
        return false;
    }
    streaming_ = true;
    camera_ = camera;
    // stop leaves this flag set, so it must be cleared before the thread starts or the loop would
    // end at once.
    stopRequested_ = false;
    thread_ = std::thread([this] { captureLoop(); });
    return true;
}

// The thread is joined before anything it uses is taken away: it reads the mapped buffers and
// camera_ without a lock.
void V4l2Camera::stop() {
    stopRequested_ = true;
    if (thread_.joinable())
        thread_.join();
    camera_ = nullptr;
    releaseBuffers();
}

void V4l2Camera::captureLoop() {
    // The wait is short so that a stop is seen soon.
    while (!stopRequested_)
        if (!captureOnce(100))
            break;
}

bool V4l2Camera::captureOnce(int timeoutMs) {
    int ready = io_.waitFrame(fd_, timeoutMs);
    if (ready < 0)
        return false;
    // A timeout is no failure; the loop goes round and looks at the stop flag.
    if (ready == 0)
        return true;
    v4l2_buffer b{};
    b.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    b.memory = V4L2_MEMORY_MMAP;
    if (io_.control(fd_, VIDIOC_DQBUF, &b) != 0)
        return errno == EAGAIN;
    if (b.index < buffers_.size() && buffers_[b.index].address && !(b.flags & V4L2_BUF_FLAG_ERROR))
        convertFrame(static_cast<const uint8_t*>(buffers_[b.index].address),
                     std::min<size_t>(b.bytesused, buffers_[b.index].length));
    // The buffer goes back even when its content was skipped, else the driver would run out of
    // buffers to fill.
    if (io_.control(fd_, VIDIOC_QBUF, &b) != 0)
        return false;
    if (camera_)
        camera_->onFrameAvailable(platformClock()->monotonicMillis(), true);
    return true;
}

void V4l2Camera::convertFrame(const uint8_t* yuyv, size_t bytes) {
    // A short buffer (a frame cut off) is dropped.
    if (bytes < size_t(bytesPerLine_) * size_t(deviceHeight_ - 1) + size_t(deviceWidth_) * 2 || !converter_)
        return;
    // The left edge is rounded down to an even pixel so that a row starts on a whole Y0 U Y1 V
    // group: 640 cropped to 634 gives 3, then 2.
    int32_t left = (deviceWidth_ - width_) / 2 & ~1, top = (deviceHeight_ - height_) / 2;
    std::lock_guard<std::mutex> hold(frameLock_);
    for (int32_t y = 0; y < height_; ++y) {
        const uint8_t* row = yuyv + size_t(top + y) * size_t(bytesPerLine_) + size_t(left) * 2;
        uint32_t* out = frame_.data() + size_t(y) * size_t(width_);
        for (int32_t x = 0; x < width_; ++x) {
            // Two pixels share a U and a V: Y0 U Y1 V.
            const uint8_t* pair = row + size_t(x / 2) * 4;
            // For x = 5 the group starts at byte 8 and the odd pixel takes its second Y, at byte
            // 10.
            out[x] = yuvToArgb(converter_, pair[(x & 1) ? 2 : 0], pair[1], pair[3]) | 0xFF000000u;
        }
    }
    haveFrame_ = true;
}

bool V4l2Camera::copyFrame(uint32_t* pixels, int32_t width, int32_t height) {
    // Waits out a conversion in progress, so a half-written frame is never copied. The size must
    // equal the opened crop; nothing is scaled.
    std::lock_guard<std::mutex> hold(frameLock_);
    if (!haveFrame_ || width != width_ || height != height_)
        return false;
    std::copy(frame_.begin(), frame_.end(), pixels);
    return true;
}

std::vector<std::unique_ptr<PlatformCamera>> V4l2CameraEnumerator::enumerate() {
    std::vector<std::unique_ptr<PlatformCamera>> out;
    for (int32_t n = 0; n < 64; ++n) {
        std::string path = "/dev/video" + std::to_string(n);
        // Numbers can have gaps, so a missing node is passed over and does not end the search.
        if (::access(path.c_str(), F_OK) != 0)
            continue;
        if (V4l2Camera::probe(path, io_, nullptr))
            out.push_back(std::make_unique<V4l2Camera>(path, io_));
    }
    return out;
}

}  // namespace tuvo
