// The camera's settings, its choice of capture format, the pacing of
// frames and the synthetic camera's frames on a virtual clock.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "player/display/CoreCamera.h"
#include "player/display/SyntheticCamera.h"

namespace tuvo {
namespace {

// A device of fixed formats and load that records what it was asked.
class ListedDevice final : public PlatformCamera {
public:
    explicit ListedDevice(std::vector<CaptureFormat> list, int32_t load = -1) : load(load), list_(std::move(list)) {}
    std::string displayName() const override { return "Listed"; }
    std::vector<CaptureFormat> formats(const CaptureRequest&) override { return list_; }
    // Records the format and size the camera settled on, so a test can see which entry of the list
    // won. It succeeds for every format, so the choice rests on the camera's scoring and not on a
    // device refusing.
    bool open(const CaptureFormat& format, int32_t width, int32_t height) override {
        opened = format;
        openedWidth = width;
        openedHeight = height;
        return true;
    }
    void close() override {}
    bool start(CoreCamera*) override { return true; }
    void stop() override {}
    // Reports success without writing a pixel, so tests on this device can check when frames
    // arrive and which buffer they land in, but not what they show.
    bool copyFrame(uint32_t*, int32_t, int32_t) override { return true; }
    int32_t loadPercent() const override { return load; }

    // Public and changeable, so a test can alter the load between two frames through the pointer
    // it kept.
    int32_t load;
    CaptureFormat opened;
    int32_t openedWidth = 0, openedHeight = 0;

private:
    std::vector<CaptureFormat> list_;
};

TEST(CoreCamera, ModesAreClampedBeforeTheDeviceSeesThem) {
    CoreCamera camera("0", std::make_unique<ListedDevice>(std::vector<CaptureFormat>{{640, 480, 30}}));
    struct Case {
        int32_t w, h;
        double fps;
        int32_t wantW, wantH, wantFps;
    };
    // An oversized mode is scaled on both sides to keep its aspect: 7680x2160 is halved to
    // 3840x1080, and 1000x5000 becomes 3840 high and 1000 * 3840 / 5000 = 768 wide. An empty size
    // becomes 1x1, the rate stops at 60, and 14.6 is rounded to 15.
    for (Case c : {Case{0, 0, 90, 1, 1, 60}, Case{7680, 2160, 30, 3840, 1080, 30}, Case{1000, 5000, 15, 768, 3840, 15},
                   Case{320, 240, 14.6, 320, 240, 15}}) {
        camera.setMode(c.w, c.h, false, c.fps);
        EXPECT_EQ(camera.lastRequest().width, c.wantW) << c.w << "x" << c.h;
        EXPECT_EQ(camera.lastRequest().height, c.wantH) << c.w << "x" << c.h;
        EXPECT_EQ(camera.lastRequest().fps, c.wantFps) << c.fps;
    }
}

TEST(CoreCamera, TheFormatThatFitsTheAreaIsCroppedToTheAspect) {
    auto owned = std::make_unique<ListedDevice>(std::vector<CaptureFormat>{{640, 480, 30}, {1280, 720, 30}});
    // The camera takes ownership in the move below, so the plain pointer has to be fetched first.
    // It stays good as long as the camera lives.
    ListedDevice* device = owned.get();
    CoreCamera camera("0", std::move(owned));
    camera.setMode(640, 360, true, 30);
    // The request has 230400 pixels. 640x480 is 133% of that and 1280x720 is 400%, so the nearer
    // one is opened although the larger already has the right aspect; 120 rows are then cropped
    // away.
    EXPECT_EQ(device->opened.width, 640);
    EXPECT_EQ(device->opened.height, 480);
    EXPECT_EQ(camera.width(), 640);
    EXPECT_EQ(camera.height(), 360);
    EXPECT_EQ(camera.targetFps(), 30);
    // Asked for the rate first, a format fast enough wins over area.
    auto rates = std::make_unique<ListedDevice>(std::vector<CaptureFormat>{{1280, 720, 10}, {320, 240, 30}});
    ListedDevice* slow = rates.get();
    CoreCamera second("1", std::move(rates));
    second.setMode(1280, 720, false, 30);
    EXPECT_EQ(slow->opened.width, 320);
    EXPECT_EQ(second.width(), 320);
    // The width of 320 is kept and the height follows the requested 16:9, 320 * 9 / 16 = 180, out
    // of the 240 rows captured.
    EXPECT_EQ(second.height(), 180);
    // A rate the format cannot give is capped to it.
    second.setMode(1280, 720, true, 30);
    EXPECT_EQ(slow->opened.width, 1280);
    EXPECT_EQ(second.targetFps(), 10);
}

TEST(CoreCamera, ScoresFollowTheirBands) {
    // A score is a penalty: an exact match gives 0 and a worse fit gives more. Half the wanted
    // rate costs 50.
    CaptureRequest r{640, 480, 30, true};
    EXPECT_EQ(CoreCamera::scoreCaptureFormat({640, 480, 30}, r, CoreCamera::CaptureCriterion::Rate), 0);
    EXPECT_EQ(CoreCamera::scoreCaptureFormat({640, 480, 15}, r, CoreCamera::CaptureCriterion::Rate), 50);
    EXPECT_EQ(CoreCamera::scoreCaptureFormat({640, 480, 30}, r, CoreCamera::CaptureCriterion::Area), 0);
    // 120% of the area: within the first band.
    EXPECT_NEAR(CoreCamera::scoreCaptureFormat({700, 525, 30}, r, CoreCamera::CaptureCriterion::Area), 19.6, 0.1);
    // 25%: far below.
    EXPECT_EQ(CoreCamera::scoreCaptureFormat({320, 240, 30}, r, CoreCamera::CaptureCriterion::Area), 133 - 25);
    int32_t w = 0, h = 0;
    // The return value is the area left after the crop; the cropped sides come back through the
    // two pointers.
    EXPECT_EQ(CoreCamera::cropToAspect({640, 480, 30}, {640, 360, 30, true}, &w, &h), 640 * 360);
    EXPECT_EQ(w, 640);
    EXPECT_EQ(h, 360);
}

TEST(CoreCamera, SettingsClampAsScriptsExpect) {
    CoreCamera camera("0", std::make_unique<SyntheticCamera>());
    EXPECT_EQ(camera.bandwidth(), 16384);
    // Zero for both values gives the 16384 the camera started with, whereas the negative bandwidth
    // further down is clamped to 0.
    camera.setQuality(0, 0);
    EXPECT_EQ(camera.bandwidth(), 16384);
    EXPECT_EQ(camera.quality(), 0);
    camera.setQuality(-5, 50);
    EXPECT_EQ(camera.bandwidth(), 0);
    EXPECT_EQ(camera.quality(), 50);
    camera.setQuality(100, 150);
    EXPECT_EQ(camera.quality(), 100);
    camera.setMotionLevel(150, -1);
    EXPECT_EQ(camera.motionLevel(), 100);
    // A timeout of -1 selects 2000, while another negative value such as -7 is clamped to 0.
    EXPECT_EQ(camera.motionTimeout(), 2000);
    camera.setMotionLevel(10, -7);
    EXPECT_EQ(camera.motionLevel(), 10);
    EXPECT_EQ(camera.motionTimeout(), 0);
    camera.setKeyFrameInterval(0);
    EXPECT_EQ(camera.keyFrameInterval(), 1);
    camera.setKeyFrameInterval(1000);
    EXPECT_EQ(camera.keyFrameInterval(), 300);
}

TEST(CoreCamera, TheAdaptiveRateFollowsTheLoad) {
    auto owned = std::make_unique<ListedDevice>(std::vector<CaptureFormat>{{160, 120, 30}}, 85);
    ListedDevice* device = owned.get();
    CoreCamera camera("0", std::move(owned));
    camera.setMode(160, 120, true, 5);
    camera.addUsers(1);
    camera.onFrameAvailable(1000, true);
    // The load of 85 that lowers a rate of 15 below leaves a rate of 5 as it is.
    EXPECT_EQ(camera.currentFps(), 5);
    camera.setMode(160, 120, true, 15);
    camera.addUsers(0);
    camera.onFrameAvailable(1000, true);
    // One frame under high load takes off half a frame a second. At 75 the rate holds, at 60 it
    // climbs back by the same step, and it stops at the 15 asked for.
    EXPECT_EQ(camera.currentFps(), 14.5);
    device->load = 75;
    camera.onFrameAvailable(1100, true);
    EXPECT_EQ(camera.currentFps(), 14.5);
    device->load = 60;
    camera.onFrameAvailable(1200, true);
    EXPECT_EQ(camera.currentFps(), 15);
    camera.onFrameAvailable(1300, true);
    EXPECT_EQ(camera.currentFps(), 15);
    device->load = 95;
    // With false as the second argument the rate is not adapted, so even a load of 95 leaves it at
    // 15.
    camera.onFrameAvailable(1400, false);
    EXPECT_EQ(camera.currentFps(), 15);
}

// The synthetic camera on a virtual clock: 15 frames a second reach the
// front buffer, each with its number in the counter row.
TEST(CoreCamera, TheSyntheticCameraDeliversItsFramesAtTheRate) {
    auto owned = std::make_unique<SyntheticCamera>();
    SyntheticCamera* synthetic = owned.get();
    CoreCamera camera("0", std::move(owned));
    camera.setMode(160, 120, true, 15);
    camera.addUsers(1);
    ASSERT_TRUE(camera.running());
    int64_t seen = 0;
    int32_t shown = 0, lastCounter = -1;
    bool increasing = true;
    // A hundred polls 10 ms apart make up one second. At 15 frames a second most of them bring
    // nothing new, and `seen` carries the last frame taken from one call to the next so that none
    // is counted twice.
    for (uint64_t now = 1000; now < 2000; now += 10) {
        synthetic->poll(now);
        if (!camera.takeNewFrame(&seen))
            continue;
        ++shown;
        int32_t index = 0;
        const uint32_t* front = camera.lockFront(&index);
        ASSERT_NE(front, nullptr);
        int32_t counter = SyntheticCamera::readCounter(front, camera.width(), camera.height());
        // The counter is read while the lock is held, and the lock is given back before the next
        // poll, since a held buffer refuses its writer.
        camera.unlockFront(index);
        // Strictly greater, so a repeated frame fails as well as one out of order; starting from
        // -1 lets a first counter of 0 pass.
        increasing = increasing && counter > lastCounter;
        lastCounter = counter;
    }
    EXPECT_EQ(shown, 15);
    EXPECT_TRUE(increasing);
    camera.addUsers(-1);
    EXPECT_FALSE(camera.running());
}

// The two frame buffers: made when capture starts and freed when it
// stops; a writer is refused a buffer a reader holds, readers share one,
// and a new frame is copied into the back buffer, which becomes the front.
TEST(CoreCamera, FrameBuffersFlipUnderTheirReaderAndWriterCounts) {
    auto owned = std::make_unique<ListedDevice>(std::vector<CaptureFormat>{{160, 120, 15}});
    CoreCamera camera("0", std::move(owned));
    EXPECT_FALSE(camera.buffersValid());
    camera.addUsers(1);
    ASSERT_TRUE(camera.buffersValid());
    EXPECT_EQ(camera.bufferFormat(), 4);
    int32_t front = camera.frontBuffer();
    {
        CoreCamera::BufferLock first(camera, false, front);
        CoreCamera::BufferLock second(camera, false, front);
        // The refused writer must leave the count alone: it stays at 2 for the two readers, and
        // falls to 0 when the locks go out of scope.
        CoreCamera::BufferLock writer(camera, true, front);
        EXPECT_TRUE(first.acquired());
        EXPECT_TRUE(second.acquired());
        EXPECT_FALSE(writer.acquired());
        EXPECT_EQ(camera.bufferUsers(front), 2);
    }
    EXPECT_EQ(camera.bufferUsers(front), 0);
    {
        CoreCamera::BufferLock writer(camera, true, 1 - front);
        CoreCamera::BufferLock reader(camera, false, 1 - front);
        EXPECT_TRUE(writer.acquired());
        EXPECT_FALSE(reader.acquired());
        // A writer is counted as -1, readers as a positive number.
        EXPECT_EQ(camera.bufferUsers(1 - front), -1);
        // The player cannot copy into a back buffer someone writes.
        int64_t seen = 0;
        camera.onFrameAvailable(1000, false);
        EXPECT_FALSE(camera.takeNewFrame(&seen));
    }
    int64_t seen = 0;
    // No second frame is announced here. The one from time 1000 stayed pending while the back
    // buffer was held, and is taken now that the writer has gone, which also flips the buffers.
    ASSERT_TRUE(camera.takeNewFrame(&seen));
    EXPECT_EQ(camera.frontBuffer(), 1 - front);
    EXPECT_EQ(seen, 1000);
    camera.addUsers(-1);
    EXPECT_FALSE(camera.buffersValid());
}

}  // namespace
}  // namespace tuvo
