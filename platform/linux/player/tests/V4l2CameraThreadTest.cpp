// The Video4Linux2 camera against a device that exists only here (the
// kernel's vivid driver is not loaded on the machines that run the tests):
// the formats it lists, the size the driver answers to what was set, the
// crop and conversion of its YUYV frames, and streaming on the capture
// thread through memory-mapped buffers.
#include <gtest/gtest.h>

#include <linux/videodev2.h>

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <map>
#include <mutex>
#include <vector>

#include "platform/linux/player/V4l2Camera.h"
#include "player/display/CoreCamera.h"

namespace tuvo {
namespace {

// A webcam that lists MJPEG and YUYV at three sizes, snaps any size it is
// set to the nearest it has, pads its rows, and captures frames whose top
// half is white and bottom half black, with a red column at the left.
class FakeWebcam final : public V4l2Io {
public:
    // The one descriptor openDevice() hands out; control() refuses any other with EBADF.
    static constexpr int kFd = 7;
    // Makes a row longer than its pixels: at width 320 the stride is 672 bytes, not 640. A reader
    // that stepped by width * 2 would slip 32 bytes further with each row.
    static constexpr uint32_t kPadding = 32;

    int openDevice(const char* path) override { return std::strcmp(path, "/dev/video0") == 0 ? kFd : -1; }
    int closeDevice(int) override { return 0; }
    // Answers as ioctl does: 0, or -1 with errno set. The lock is held for the whole call because
    // the capture thread and the test share this state, so fill(), called from here, must not take
    // it again.
    int control(int fd, unsigned long request, void* arg) override {
        std::lock_guard<std::mutex> hold(lock);
        if (fd != kFd)
            return fail(EBADF);
        ++calls[request];
        switch (request) {
        case VIDIOC_QUERYCAP: {
            auto* c = static_cast<v4l2_capability*>(arg);
            std::strcpy(reinterpret_cast<char*>(c->card), "Fake webcam");
            c->capabilities = V4L2_CAP_VIDEO_CAPTURE | V4L2_CAP_STREAMING;
            return 0;
        }
        case VIDIOC_ENUM_FMT: {
            auto* d = static_cast<v4l2_fmtdesc*>(arg);
            // EINVAL past the last index is how a V4L2 enumeration ends. YUYV comes second, so a
            // search that stopped at the first format would miss it.
            if (d->index > 1)
                return fail(EINVAL);
            d->pixelformat = d->index == 0 ? V4L2_PIX_FMT_MJPEG : V4L2_PIX_FMT_YUYV;
            return 0;
        }
        case VIDIOC_ENUM_FRAMESIZES: {
            auto* s = static_cast<v4l2_frmsizeenum*>(arg);
            // Sizes are listed for YUYV alone; asking for those of MJPEG fails at index 0.
            if (s->pixel_format != V4L2_PIX_FMT_YUYV || s->index >= sizes.size())
                return fail(EINVAL);
            s->type = V4L2_FRMSIZE_TYPE_DISCRETE;
            s->discrete = {sizes[s->index][0], sizes[s->index][1]};
            return 0;
        }
        case VIDIOC_ENUM_FRAMEINTERVALS: {
            auto* f = static_cast<v4l2_frmivalenum*>(arg);
            // 640 x 480 at 30 or 15, 1280 x 720 at 10, 320 x 240 at 30.
            std::vector<uint32_t> rates = f->width == 640 ? std::vector<uint32_t>{15, 30}
                                          : f->width == 1280 ? std::vector<uint32_t>{10}
                                                             : std::vector<uint32_t>{30};
            if (f->index >= rates.size())
                return fail(EINVAL);
            f->type = V4L2_FRMIVAL_TYPE_DISCRETE;
            // The interval is in seconds per frame, so 1/30 means 30 frames a second. At 640 x 480
            // the slower rate comes first, and taking the first entry would give 15 where the test
            // expects 30.
            f->discrete = {1, rates[f->index]};
            return 0;
        }
        case VIDIOC_S_FMT: {
            auto* f = static_cast<v4l2_format*>(arg);
            // Kept before the snap, so a test can tell the size requested from the size granted.
            asked = {f->fmt.pix.width, f->fmt.pix.height};
            // The nearest size by area.
            size_t best = 0;
            // For 800 x 600 (480000 pixels) the distances are 172800, 441600 and 403200, so 640 x
            // 480 wins. The areas are doubles because an unsigned difference would wrap below
            // zero; on a tie the earlier size stays.
            for (size_t i = 1; i < sizes.size(); ++i)
                if (std::abs(double(sizes[i][0]) * sizes[i][1] - double(asked[0]) * asked[1]) <
                    std::abs(double(sizes[best][0]) * sizes[best][1] - double(asked[0]) * asked[1]))
                    best = i;
            // The granted size goes back in the caller's struct and is also remembered:
            // VIDIOC_REQBUFS and fill() size their work by it, so the format has to be set before
            // buffers are requested.
            width = f->fmt.pix.width = sizes[best][0];
            height = f->fmt.pix.height = sizes[best][1];
            f->fmt.pix.pixelformat = V4L2_PIX_FMT_YUYV;
            f->fmt.pix.bytesperline = width * 2 + kPadding;
            f->fmt.pix.sizeimage = f->fmt.pix.bytesperline * height;
            return 0;
        }
        case VIDIOC_S_PARM:
            rate = static_cast<v4l2_streamparm*>(arg)->parm.capture.timeperframe.denominator;
            return 0;
        case VIDIOC_REQBUFS: {
            auto* r = static_cast<v4l2_requestbuffers*>(arg);
            // A driver may grant fewer buffers than asked for; the caller has to read the count
            // back.
            r->count = std::min<uint32_t>(r->count, 3);
            // Replaces all the buffers, so pointers handed out by mapBuffer() before this are no
            // longer valid. A count of 0 frees them.
            memory.assign(r->count, std::vector<uint8_t>((width * 2 + kPadding) * height));
            queued.clear();
            return 0;
        }
        case VIDIOC_QUERYBUF: {
            auto* b = static_cast<v4l2_buffer*>(arg);
            if (b->index >= memory.size())
                return fail(EINVAL);
            b->length = uint32_t(memory[b->index].size());
            // A token rather than a real position, as the buffers are far larger than 4096 bytes.
            // mapBuffer() divides it back: index 2 gives 8192, which gives 2 again.
            b->m.offset = b->index * 4096;
            return 0;
        }
        case VIDIOC_QBUF:
            queued.push_back(static_cast<v4l2_buffer*>(arg)->index);
            return 0;
        case VIDIOC_DQBUF: {
            // With waitFrame() reporting a frame every time, this is what holds the capture back
            // while no buffer is queued.
            if (queued.empty())
                return fail(EAGAIN);
            auto* b = static_cast<v4l2_buffer*>(arg);
            b->index = queued.front();
            queued.erase(queued.begin());
            // Painted straight into the memory the camera has mapped, oldest queued buffer first.
            fill(memory[b->index]);
            b->bytesused = uint32_t(memory[b->index].size());
            ++dequeued;
            dequeuedChanged.notify_all();
            return 0;
        }
        case VIDIOC_STREAMON:
            streaming = true;
            return 0;
        case VIDIOC_STREAMOFF:
            streaming = false;
            return 0;
        default:
            return fail(ENOTTY);
        }
    }
    // Hands out the vector's own storage, and only for the exact length VIDIOC_QUERYBUF reported.
    void* mapBuffer(size_t length, int, off_t offset) override {
        std::lock_guard<std::mutex> hold(lock);
        size_t index = size_t(offset / 4096);
        if (index >= memory.size() || length != memory[index].size())
            return nullptr;
        ++mapped;
        return memory[index].data();
    }
    // Just lowers the count, since the vector still owns the memory; 0 at the end means as many
    // unmaps as maps.
    int unmapBuffer(void*, size_t) override {
        std::lock_guard<std::mutex> hold(lock);
        --mapped;
        return 0;
    }
    int waitFrame(int, int) override { return 1; }

    // Rows: Y0 U Y1 V pairs, then padding the camera must skip.
    void fill(std::vector<uint8_t>& frame) const {
        uint32_t stride = width * 2 + kPadding;
        for (uint32_t y = 0; y < height; ++y) {
            uint8_t* row = frame.data() + size_t(y) * stride;
            // Two pixels share one U and one V, so each step writes four bytes: x = 2 fills bytes
            // 4 to 7. The red column is pixels 0 to 3.
            for (uint32_t x = 0; x < width; x += 2) {
                bool red = x < 4;
                // Video range luma: 235 is white and 16 black when both chroma values are the
                // neutral 128.
                uint8_t luma = red ? 81 : y < height / 2 ? 235 : 16;
                row[x * 2] = row[x * 2 + 2] = luma;
                row[x * 2 + 1] = red ? 90 : 128;
                row[x * 2 + 3] = red ? 240 : 128;
            }
            // Read as pixels this would be mid grey, so padding taken for picture shows up in the
            // converted frame.
            std::memset(row + width * 2, 0x80, kPadding);
        }
    }

    std::mutex lock;
    std::condition_variable dequeuedChanged;
    // The order counts: it is the order in which the sizes are enumerated and in which the test
    // expects the formats.
    std::vector<std::array<uint32_t, 2>> sizes{{640, 480}, {1280, 720}, {320, 240}};
    std::array<uint32_t, 2> asked{};
    uint32_t width = 0, height = 0, rate = 0;
    std::vector<std::vector<uint8_t>> memory;
    std::vector<uint32_t> queued;
    std::map<unsigned long, int> calls;
    int mapped = 0;
    int dequeued = 0;
    bool streaming = false;

private:
    static int fail(int error) {
        errno = error;
        return -1;
    }
};

TEST(V4l2CameraThread, TheDeviceListsItsYuyvSizesWithTheirFastestRates) {
    FakeWebcam io;
    std::string card;
    ASSERT_TRUE(V4l2Camera::probe("/dev/video0", io, &card));
    EXPECT_EQ(card, "Fake webcam");
    EXPECT_FALSE(V4l2Camera::probe("/dev/video1", io, nullptr));
    // Declared after io, so the camera is destroyed first and its device outlives it.
    V4l2Camera camera("/dev/video0", io);
    EXPECT_EQ(camera.displayName(), "Fake webcam");
    std::vector<CaptureFormat> formats = camera.formats({});
    ASSERT_EQ(formats.size(), 3u);
    EXPECT_EQ(formats[0].width, 640);
    EXPECT_EQ(formats[0].fps, 30);
    EXPECT_EQ(formats[1].width, 1280);
    EXPECT_EQ(formats[1].fps, 10);
    EXPECT_EQ(formats[2].height, 240);
    EXPECT_EQ(formats[2].fps, 30);
}

TEST(V4l2CameraThread, TheSizeTheDriverAnswersIsTheOneUsed) {
    FakeWebcam io;
    V4l2Camera camera("/dev/video0", io);
    // 800 x 600 is snapped to 640 x 480: too small for an 800 x 600 crop.
    EXPECT_FALSE(camera.open({800, 600, 30}, 800, 600));
    // The same camera opens after the refusal above: a 640 x 360 crop fits in 640 x 480.
    EXPECT_TRUE(camera.open({800, 600, 30}, 640, 360));
    EXPECT_EQ(camera.deviceWidth(), 640);
    EXPECT_EQ(camera.deviceHeight(), 480);
    EXPECT_EQ(io.rate, 30u);
    // The camera's mode choice asks the device for what it chose.
    auto device = std::make_unique<V4l2Camera>("/dev/video0", io);
    CoreCamera core("0", std::move(device));
    core.setMode(640, 360, true, 30);
    // The open above left 800 x 600 here, so these values can only come from the request made by
    // setMode().
    EXPECT_EQ(io.asked[0], 640u);
    EXPECT_EQ(io.asked[1], 480u);
    EXPECT_EQ(core.width(), 640);
    EXPECT_EQ(core.height(), 360);
}

TEST(V4l2CameraThread, FramesAreCroppedAndConvertedRowByRow) {
    FakeWebcam io;
    V4l2Camera camera("/dev/video0", io);
    ASSERT_TRUE(camera.open({320, 240, 30}, 320, 180));
    std::vector<uint8_t> frame((320 * 2 + FakeWebcam::kPadding) * 240);
    io.width = 320;
    io.height = 240;
    io.fill(frame);
    // Called directly with a hand-painted frame, so the result does not depend on the capture
    // thread.
    camera.convertFrame(frame.data(), frame.size());
    std::vector<uint32_t> pixels(320 * 180);
    ASSERT_TRUE(camera.copyFrame(pixels.data(), 320, 180));
    // The crop starts 30 rows down: rows 0 .. 89 of it are the white half.
    EXPECT_EQ(pixels[10], 0xFFFFFFFFu);
    // Crop row 89 is device row 119, the last white one; crop row 90 is device row 120, the first
    // black one.
    EXPECT_EQ(pixels[89 * 320 + 100], 0xFFFFFFFFu);
    EXPECT_EQ(pixels[90 * 320 + 100], 0xFF000000u);
    EXPECT_EQ(pixels[179 * 320 + 319], 0xFF000000u);
    // BT.601 red (Y 81, U 90, V 240).
    uint32_t red = pixels[50 * 320];
    // The conversion gives about 254, 0 and 0; the bounds leave room for rounding.
    EXPECT_GT((red >> 16) & 0xff, 240u);
    EXPECT_LT((red >> 8) & 0xff, 16u);
    EXPECT_LT(red & 0xff, 16u);
    // A frame cut short is dropped.
    std::fill(pixels.begin(), pixels.end(), 0);
    // The pixels were cleared first, so the white read below has to come from the picture
    // copyFrame() still holds.
    camera.convertFrame(frame.data(), frame.size() / 2);
    ASSERT_TRUE(camera.copyFrame(pixels.data(), 320, 180));
    EXPECT_EQ(pixels[10], 0xFFFFFFFFu);
}

TEST(V4l2CameraThread, StreamingMapsQueuesAndReleasesItsBuffers) {
    FakeWebcam io;
    auto device = std::make_unique<V4l2Camera>("/dev/video0", io);
    CoreCamera core("0", std::move(device));
    core.setMode(320, 240, true, 30);
    core.addUsers(1);
    ASSERT_TRUE(core.running());
    {
        // The capture thread changes these fields under the same lock. The wait releases it so
        // that frames can go on, and the block ends before addUsers(-1), because stopping the
        // stream and unmapping need the lock too.
        std::unique_lock<std::mutex> hold(io.lock);
        EXPECT_TRUE(io.streaming);
        EXPECT_EQ(io.mapped, 3);
        // Frames come on the capture thread; bounded in case it never runs.
        io.dequeuedChanged.wait_for(hold, std::chrono::seconds(5), [&] { return io.dequeued >= 3; });
        EXPECT_GE(io.dequeued, 3);
    }
    EXPECT_GT(core.lastAccepted(), 0);
    core.addUsers(-1);
    EXPECT_FALSE(core.running());
    std::lock_guard<std::mutex> hold(io.lock);
    EXPECT_FALSE(io.streaming);
    EXPECT_EQ(io.mapped, 0);
}

}  // namespace
}  // namespace tuvo
