// The display list drawn through the GPU renderer against the software
// render pass: a moviec movie with solid, gradient and stroked shapes, a
// morph shape, a clip layer, a multiply blend, a translucent object and
// static text is played headless on llvmpipe through the window GL display
// and through the software screen, and the pictures compared as
// StageCompareSupport.h says.
#include <zlib.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "player/base/FilterRecord.h"
#include "player/core/CoreGlobals.h"
#include "player/core/CorePlayer.h"
#include "player/display/DisplayList.h"
#include "player/display/DisplayNode.h"
#include "player/display/PaintTarget.h"
#include "player/display/RenderPass.h"
#include "player/display/StageView.h"
#include "player/image/tests/ShaderAssembler.h"
#include "player/movie/swf/SwfTags.h"
#include "player/movie/swf/tests/MovieTestSupport.h"
#include "player/movie/swf/tests/PythonOracle.h"
#include "player/movie/tests/MoviePlayerSupport.h"
#include "player/moviemodel/SwfMovie.h"
#include "player/render/gl/PixelSurface.h"
#include "player/render/gpu/GlScreenSurface.h"
#include "player/render/gpu/GpuPaintDevice.h"
#include "player/render/gpu/RenderCache.h"
#include "player/stage/StagePicture.h"
#include "player/stage/tests/gpu/StageCompareSupport.h"

namespace tuvo {
namespace {

using test::MoviePlayer;

const std::string& sceneDescription() {
    static const std::string description =
        "movie version=10 width=160 height=120\n"
        "font Sans file=/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf name=\"DejaVu Sans\"\n"
        "shape Red\n  fill f solid #e02010\n  path fill=f \"M 0 0 H 50 V 30 H 0 Z\"\nend\n"
        "shape Ramp\n  fill g linear stops=0:#2040c0,255:#f0c000 box=0,0,60,40\n"
        "  path fill=g \"M 0 0 H 60 V 40 H 0 Z\"\nend\n"
        "shape Ring\n  line l width=6 color=#108030 joins=round caps=round\n"
        "  path line=l \"M 0 20 Q 20 -10 40 20 Q 20 50 0 20\"\nend\n"
        "shape Lens\n  fill s solid #000000\n"
        "  path fill=s \"M 0 30 Q 30 -10 60 30 Q 30 70 0 30 Z\"\nend\n"
        "morph Grow\n  fill m solid #c000c0 #00c0c0\n"
        "  from fill=m \"M 0 0 H 20 V 20 H 0 Z\"\n  to \"M 0 0 H 40 V 10 H 0 Z\"\nend\n"
        "text Hello\n  run font=Sans size=24 color=#202020 x=0 y=24 \"Hog\"\nend\n"
        "frame\n"
        "  background #f8f8f0\n"
        "  place Red depth=1 matrix=1,0,0,1,6,6\n"
        "  place Ramp depth=2 matrix=1,0,0,1,30,20 alpha=0.6\n"
        "  place Ring depth=3 matrix=0.8,0.6,-0.6,0.8,110,4\n"
        "  place Lens depth=4 matrix=1,0,0,1,90,56 clip=6\n"
        "  place Red depth=5 matrix=1.6,0,0,2,84,56\n"
        "  place Ramp depth=6 matrix=1,0,0,1,100,70 blend=multiply\n"
        "  place Grow depth=7 matrix=1,0,0,1,10,76 ratio=32768\n"
        "  place Hello depth=8 matrix=1,0,0,1,20,40\n";
    return description;
}

using GpuStagePaint = StageCompareTest;

TEST_F(GpuStagePaint, AMovieDrawsOnTheGpuAsTheSoftwarePassPaintsIt) {
    MoviePlayer p;
    p.load(test::compileDescription(sceneDescription()));
    std::vector<uint32_t> software = softwarePicture(p);
    std::vector<uint32_t> gpu = gpuPicture(p);
    const StagePaintCounts& counts = display->painter()->lastCounts();
    EXPECT_GE(counts.meshes, 7);  // every shape and the morph on the GPU
    EXPECT_EQ(counts.tiles, 1);   // the static text through the software tile
    EXPECT_EQ(counts.masks, 1);
    EXPECT_EQ(counts.layers, 1);
    expectSameStage(software, gpu);
}

// A shape filled with a movie's bitmap (a picture ffmpeg wrote, magnified
// eight times) draws its pixels on the GPU as the software pass paints
// them; a fill whose bitmap is missing would draw red on one path only.
TEST_F(GpuStagePaint, LibraryBitmapFillsDrawAsTheSoftwarePassPaintsThem) {
    char folder[] = "/tmp/tuvo-gpu-bitmaps-XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    std::string png = std::string(folder) + "/pic.png";
    std::vector<uint8_t> none;
    ASSERT_EQ(test::runCommand("ffmpeg -v error -f lavfi -i testsrc=size=16x12:rate=1 -frames:v 1 -y " + png, {},
                               none),
              0);
    MoviePlayer p;
    p.load(test::compileDescription("movie version=10 width=160 height=120\n"
                                    "bitmap Pic file=" + png + "\n"
                                    "shape Big\n  fill f bitmap Pic clip nosmooth matrix=8,0,0,8,0,0\n"
                                    "  path fill=f \"M 0 0 H 128 V 96 H 0 Z\"\nend\n"
                                    "frame\n  place Big depth=1 matrix=1,0,0,1,10,10\n"));
    std::system((std::string("rm -rf ") + folder).c_str());
    std::vector<uint32_t> software = softwarePicture(p);
    std::vector<uint32_t> gpu = gpuPicture(p);
    EXPECT_NE(software[size_t(50) * kStageWidth + 50], 0xFFFF0000u);
    expectSameStage(software, gpu);
}

// A library bitmap of 8-bit palette indices (a DefineBitsLossless record
// put in place of the one moviec wrote) draws from its palette on both
// paths: the GPU uploads the indices with their palette.
TEST_F(GpuStagePaint, PaletteLibraryBitmapsDrawAsTheSoftwarePassPaintsThem) {
    char folder[] = "/tmp/tuvo-gpu-palette-XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    std::string png = std::string(folder) + "/pic.png";
    std::vector<uint8_t> none;
    ASSERT_EQ(test::runCommand("ffmpeg -v error -f lavfi -i color=c=red:size=16x12:rate=1 -frames:v 1 -y " + png, {},
                               none),
              0);
    std::vector<uint8_t> swf = test::compileDescription(
        "movie version=10 width=160 height=120\n"
        "bitmap Pic file=" + png + "\n"
        "shape Big\n  fill f bitmap Pic clip nosmooth matrix=8,0,0,8,0,0\n"
        "  path fill=f \"M 0 0 H 128 V 96 H 0 Z\"\nend\n"
        "frame\n  place Big depth=1 matrix=1,0,0,1,10,10\n");
    std::system((std::string("rm -rf ") + folder).c_str());
    std::vector<test::TagRecord> tags = test::walkTags(swf, test::readMovieHeader(swf).firstTag);
    const test::TagRecord* bitmap = test::findTag(tags, kTagDefineBitsLossless2);
    ASSERT_NE(bitmap, nullptr);
    // Four colours; index (x / 4 + y / 3) % 4 at (x, y); rows of 16 bytes.
    const uint8_t colours[12] = {200, 30, 40, 20, 180, 60, 10, 20, 220, 250, 250, 250};
    std::vector<uint8_t> unpacked(colours, colours + 12);
    for (int32_t y = 0; y < 12; ++y)
        for (int32_t x = 0; x < 16; ++x)
            unpacked.push_back(uint8_t((x / 4 + y / 3) % 4));
    uLongf packedLength = compressBound(uLong(unpacked.size()));
    std::vector<uint8_t> packed(packedLength);
    ASSERT_EQ(compress(packed.data(), &packedLength, unpacked.data(), uLong(unpacked.size())), Z_OK);
    packed.resize(packedLength);
    std::vector<uint8_t> body(swf.begin() + bitmap->bodyStart, swf.begin() + bitmap->bodyStart + 2);  // the id
    body.insert(body.end(), {3, 16, 0, 12, 0, 3});
    body.insert(body.end(), packed.begin(), packed.end());
    uint32_t length = uint32_t(body.size());
    std::vector<uint8_t> record = {uint8_t((kTagDefineBitsLossless << 6) | 0x3f), uint8_t(kTagDefineBitsLossless >> 2),
                                   uint8_t(length), uint8_t(length >> 8), uint8_t(length >> 16), uint8_t(length >> 24)};
    record.insert(record.end(), body.begin(), body.end());
    swf.erase(swf.begin() + bitmap->start, swf.begin() + bitmap->bodyStart + bitmap->length);
    swf.insert(swf.begin() + bitmap->start, record.begin(), record.end());
    uint32_t total = uint32_t(swf.size());
    for (int i = 0; i < 4; ++i)
        swf[size_t(4 + i)] = uint8_t(total >> (8 * i));

    MoviePlayer p;
    p.load(swf);
    std::vector<uint32_t> software = softwarePicture(p);
    std::vector<uint32_t> gpu = gpuPicture(p);
    // Bitmap pixel (5, 4), index (1 + 1) % 4 = 2, covers stage pixels from
    // (50, 42) on.
    EXPECT_EQ(software[size_t(45) * kStageWidth + 53], 0xFF0A14DCu);
    expectSameStage(software, gpu);
}

// A clip layer that encloses nothing shows nothing of what it clips, on
// both paths.
TEST_F(GpuStagePaint, AnEmptyClipLayerHidesWhatItClipsOnBothPaths) {
    MoviePlayer p;
    p.load(test::compileDescription("movie version=10 width=160 height=120\n"
                                    "shape Red\n  fill f solid #e02010\n  path fill=f \"M 0 0 H 50 V 30 H 0 Z\"\nend\n"
                                    "shape Nothing\n  fill f solid #000000\n  path fill=f \"M 0 0 H 0 V 0 Z\"\nend\n"
                                    "frame\n"
                                    "  place Red depth=1 matrix=1,0,0,1,6,6\n"
                                    "  place Nothing depth=2 clip=3\n"
                                    "  place Red depth=3 matrix=1,0,0,1,60,60\n"));
    std::vector<uint32_t> software = softwarePicture(p);
    std::vector<uint32_t> gpu = gpuPicture(p);
    expectSameStage(software, gpu);
    // The clipped shape shows on neither.
    EXPECT_EQ(gpu[size_t(70) * kStageWidth + 80] & 0xffffff, 0xffffffu);
    EXPECT_NE(gpu[size_t(20) * kStageWidth + 20] & 0xffffff, 0xffffffu);
}

TEST_F(GpuStagePaint, ATextFieldClipLayerClipsAlikeOnBothPaths) {
    MoviePlayer p;
    p.load(test::compileDescription("movie version=10 width=160 height=120\n"
                                    "shape Big\n  fill f solid #2040c0\n  path fill=f \"M 0 0 H 140 V 100 H 0 Z\"\nend\n"
                                    "edittext Field rect=0,0,60,30 border\n"
                                    "frame\n"
                                    "  place Field depth=1 matrix=1,0,0,1,20,10 clip=2\n"
                                    "  place Big depth=2 matrix=1,0,0,1,10,5\n"));
    std::vector<uint32_t> software = softwarePicture(p);
    std::vector<uint32_t> gpu = gpuPicture(p);
    expectSameStage(software, gpu);
    EXPECT_EQ(gpu[size_t(80) * kStageWidth + 120] & 0xffffff, 0xffffffu);
}

TEST_F(GpuStagePaint, AfterTheGlObjectsAreLostTheStageIsDrawnAgain) {
    MoviePlayer p;
    p.load(test::compileDescription(sceneDescription()));
    std::vector<uint32_t> before = gpuPicture(p);
    // The display's GL objects go (the renderer's programs, textures and
    // the painter's meshes with them) and are made again.
    display->destroyGl();
    EXPECT_EQ(display->painter()->cache().totalCost(), 0u);
    ASSERT_TRUE(display->createGl());
    std::vector<uint32_t> after = gpuPicture(p);
    EXPECT_GE(display->painter()->lastCounts().meshes, 7);
    EXPECT_TRUE(after == before);
}

TEST_F(GpuStagePaint, TheGpuRenderModeGivesTheStageTheWindowGlDisplay) {
    display.reset();  // the picture makes its own on the player's EGL connection
    MoviePlayer p;
    p.load(test::compileDescription(sceneDescription()));
    std::vector<uint32_t> software = softwarePicture(p);
    struct Case {
        int32_t mode;
        bool hardwareDisabled;
        int32_t kind;
    } cases[] = {
        {kRenderGpu, false, kDisplayWindowGl},
        {kRenderDirect, false, kDisplayWindowGl},
        {kRenderCpu, false, kDisplaySoftwareScreen},
        // The setting that disables hardware drawing leaves the software display.
        {kRenderGpu, true, kDisplaySoftwareScreen},
    };
    for (const Case& c : cases) {
        p.player->setRenderMode(c.mode);
        p.player->globals()->settings().disableHardwareAcceleration = c.hardwareDisabled;
        StagePicture picture;
        p.enter([&] {
            p.player->displayList()->setStageSize(kStageWidth, kStageHeight);
            ASSERT_TRUE(picture.draw(p.player->displayList(), p.root()->frameRect, kStageWidth, kStageHeight));
        });
        ASSERT_NE(picture.surface(), nullptr);
        EXPECT_EQ(picture.surface()->kind(), c.kind) << c.mode;
        expectSameStage(software, picture.picture().pixels);
        // A frame with nothing changed keeps the picture.
        p.enter([&] { picture.draw(p.player->displayList(), p.root()->frameRect, kStageWidth, kStageHeight); });
        expectSameStage(software, picture.picture().pixels);
    }
    p.player->globals()->settings().disableHardwareAcceleration = false;
}

// A cached sprite at half alpha: its two overlapping squares show as one
// picture (the lower one does not show through the upper), on the GPU as
// in the software pass; the picture is uploaded once and drawn again
// without another upload while nothing changes, even when it moves by
// whole pixels.
const char kCachedScene[] =
    "movie version=10 width=160 height=120\n"
    "shape Red\n  fill f solid #e02010\n  path fill=f \"M 0 0 H 40 V 30 H 0 Z\"\nend\n"
    "shape Blue\n  fill f solid #1040e0\n  path fill=f \"M 0 0 H 40 V 30 H 0 Z\"\nend\n"
    "sprite Pair\n  frame\n    place Red depth=1\n    place Blue depth=2 x=20 y=15\nend\n"
    "frame\n  background #ffffff\n  place Pair depth=1 name=pair x=30 y=20 alpha=0.5 cache\n"
    "  place Red depth=2 x=100 y=70\n";

TEST_F(GpuStagePaint, ACachedSpriteIsOnePictureUploadedOnce) {
    MoviePlayer p;
    p.load(test::compileDescription(kCachedScene));
    std::vector<uint32_t> software = softwarePicture(p);
    std::vector<uint32_t> gpu = gpuPicture(p);
    EXPECT_EQ(display->painter()->lastCounts().pictures, 1);
    EXPECT_EQ(display->painter()->lastCounts().uploads, 1);
    expectSameStage(software, gpu);
    // Where the squares overlap, only the upper one shows, at half alpha.
    uint32_t overlap = gpu[size_t(40) * kStageWidth + 55];
    EXPECT_LE(channelDifference(overlap, 0xff88a0f0u), 3) << std::hex << overlap;
    gpuPicture(p);
    EXPECT_EQ(display->painter()->lastCounts().pictures, 1);
    EXPECT_EQ(display->painter()->lastCounts().uploads, 0);
    p.enter([&] {
        DisplayNode* pair = p.root()->node->childNamed("pair");
        pair->matrix.tx += 7 * 20;
        pair->markDirty(DisplayNode::kDirty);
    });
    std::vector<uint32_t> moved = gpuPicture(p);
    EXPECT_EQ(display->painter()->lastCounts().uploads, 0);
    expectSameStage(softwarePicture(p), moved);
}

// A drop shadow without blur (quality 0) on a cached square: the square's
// shape moved by the distance along the angle, in the shadow's colour
// and alpha, behind the square; on the GPU.
// Shapes batched before a filtered node go out in the stage's view: the
// filters draw into their own targets with another orientation, and the
// batch must not be sent in that one (it was, and the shapes drawn before a
// filter landed mirrored out of sight). The movie places its blur itself.
TEST_F(GpuStagePaint, ShapesBeforeAFilteredNodeDrawAsTheSoftwarePassPaintsThem) {
    MoviePlayer p;
    p.load(test::compileDescription(
        "movie version=10 width=160 height=120\n"
        "shape Red\n  fill f solid #d02020\n  path fill=f \"M 0 0 H 40 V 30 H 0 Z\"\nend\n"
        "shape Blue\n  fill f solid #2040c0\n  path fill=f \"M 0 0 H 30 V 20 H 0 Z\"\nend\n"
        "frame\n  background #f0f0e8\n  place Red depth=1 x=10 y=10\n  place Blue depth=2 x=110 y=12\n"
        "  place Red depth=3 x=60 y=70 scale=0.5 filter=blur(x=4,y=4,quality=1)\n"));
    std::vector<uint32_t> software = softwarePicture(p);
    std::vector<uint32_t> gpu = gpuPicture(p);
    EXPECT_EQ(display->painter()->lastCounts().pictures, 1);
    auto at = [&](int32_t x, int32_t y) { return gpu[size_t(y) * kStageWidth + size_t(x)]; };
    auto soft = [&](int32_t x, int32_t y) { return software[size_t(y) * kStageWidth + size_t(x)]; };
    // The two shapes where the software pass paints them, nothing where
    // they would land mirrored, the blurred box drawn (its blur is compared
    // with the software filter elsewhere).
    const int32_t probes[][2] = {{30, 25}, {12, 12}, {48, 38}, {125, 22}, {30, 95}, {125, 98}, {70, 77}, {5, 60}};
    for (const auto& q : probes)
        EXPECT_LE(channelDifference(at(q[0], q[1]), soft(q[0], q[1])), 3)
            << q[0] << "," << q[1] << " " << std::hex << at(q[0], q[1]) << " against " << soft(q[0], q[1]);
    EXPECT_LE(channelDifference(at(30, 25), 0xffd02020u), 3);
    EXPECT_LE(channelDifference(at(30, 95), 0xfff0f0e8u), 3);
}

// Blend modes that read the destination, on a shape and on a sprite (whose
// own bounds are empty: its children's count), drawn into a plain and into
// a multisampled window (which cannot be copied from: it is resolved into
// the copy).
TEST_F(GpuStagePaint, BlendModesOfShapesAndSpritesDrawAsTheSoftwarePassPaintsThem) {
    const char* description =
        "movie version=10 width=160 height=120\n"
        "shape Box\n  fill f solid #d02020\n  path fill=f \"M 0 0 H 30 V 20 H 0 Z\"\nend\n"
        "shape Wide\n  fill g linear stops=0:#20c0ff,255:#f0e000 box=0,0,160,40\n"
        "  path fill=g \"M 0 0 H 160 V 40 H 0 Z\"\nend\n"
        "sprite Pair\n  frame\n    place Box depth=1 x=0 y=0\n    place Box depth=2 x=12 y=10\nend\n"
        "frame\n  background #e0e8f0\n  place Wide depth=1 x=0 y=70\n"
        "  place Box depth=2 x=10 y=10 blend=difference\n  place Pair depth=3 x=60 y=10 blend=screen\n"
        "  place Pair depth=4 x=20 y=75 blend=multiply\n  place Box depth=5 x=110 y=80 blend=hardlight\n";
    for (int32_t quality : {0, 3}) {
        SCOPED_TRACE(quality);
        display.reset();
        host->quality = quality;
        display.reset(GlScreenSurface::create(host.get(), kStageWidth, kStageHeight));
        ASSERT_NE(display, nullptr);
        MoviePlayer p;
        p.load(test::compileDescription(description));
        std::vector<uint32_t> software = softwarePicture(p);
        std::vector<uint32_t> gpu = gpuPicture(p);
        EXPECT_EQ(display->painter()->lastCounts().layers, 4);
        expectSameStage(software, gpu);
        // On ES 3 the higher quality draws into a multisampled window.
        GlRenderTarget* screen = display->screenTarget();
        if (quality > 0 && glesThree()) {
            EXPECT_GT(screen ? screen->renderbufferSamples(kRoleColor) : 0, 1);
        }
    }
}

TEST_F(GpuStagePaint, NestedClipsDrawAsTheSoftwarePassPaintsThem) {
    const char* description =
        "movie version=10 width=160 height=120\n"
        "shape Box\n  fill f solid #d02020\n  path fill=f \"M 0 0 H 30 V 20 H 0 Z\"\nend\n"
        "shape Circle\n  fill c solid #000000\n"
        "  path fill=c \"M 20 0 Q 40 0 40 20 Q 40 40 20 40 Q 0 40 0 20 Q 0 0 20 0 Z\"\nend\n"
        "shape Wide\n  fill g solid #2060c0\n  path fill=g \"M 0 0 H 100 V 60 H 0 Z\"\nend\n"
        "sprite Inner\n  frame\n    place Circle depth=1 x=0 y=0 clip=3\n    place Wide depth=2 x=-10 y=-10\nend\n"
        "frame\n  background #ffffff\n  place Box depth=1 x=0 y=0 scale=4 clip=4\n  place Wide depth=2 x=0 y=0\n"
        "  place Inner depth=3 x=34 y=24\n  place Box depth=5 x=80 y=60\n";
    for (int32_t quality : {0, 3}) {
        SCOPED_TRACE(quality);
        display.reset();
        host->quality = quality;
        display.reset(GlScreenSurface::create(host.get(), kStageWidth, kStageHeight));
        ASSERT_NE(display, nullptr);
        MoviePlayer p;
        p.load(test::compileDescription(description));
        expectSameStage(softwarePicture(p), gpuPicture(p));
    }
}

// A 40 x 30 red square at (40, 30) over white, named "red".
const char* const kRedSquare =
    "movie version=10 width=160 height=120\n"
    "shape Red\n  fill f solid #ff0000\n  path fill=f \"M 0 0 H 40 V 30 H 0 Z\"\nend\n"
    "frame\n  background #ffffff\n  place Red depth=1 name=red x=40 y=30\n";

TEST_F(GpuStagePaint, ANodesFiltersRunOnTheGpu) {
    MoviePlayer p;
    p.load(test::compileDescription(kRedSquare));
    p.enter([&] {
        DisplayNode* red = p.root()->node->childNamed("red");
        ASSERT_NE(red, nullptr);
        // distance, angle, color, alpha, blurX, blurY, strength, quality,
        // inner, knockout, hideObject: navy 6 pixels at 0 degrees, then
        // half-alpha green 8 pixels at 90 degrees over the first result.
        FilterRecord across;
        across.kind = FilterKind::DropShadow;
        const double a[] = {6, 0, 0x000080, 1, 0, 0, 1, 0, 0, 0, 0};
        std::copy(std::begin(a), std::end(a), across.values);
        FilterRecord down = across;
        down.values[0] = 8, down.values[1] = 90, down.values[2] = 0x00ff00, down.values[3] = 0.5;
        red->ensureOwnExtras().filters = new FilterList{across, down};
        red->markDirty(DisplayNode::kDirty);
    });
    std::vector<uint32_t> gpu = gpuPicture(p);
    EXPECT_EQ(display->painter()->lastCounts().pictures, 1);
    auto at = [&](int32_t x, int32_t y) { return gpu[size_t(y) * kStageWidth + size_t(x)]; };
    // The square itself, then its navy shadow to the right, then the
    // green half-alpha shadow of both below, then the untouched white.
    struct Probe {
        int32_t x, y;
        uint32_t want;
    } probes[] = {
        {60, 45, 0xffff0000u},  // the square
        {83, 45, 0xff000080u},  // the first shadow, 6 pixels right
        {50, 65, 0xff80ff80u},  // the second, 8 below: half green over white
        {83, 65, 0xff80ff80u},  // ... of the first one's shadow too
        {90, 45, 0xffffffffu},  // past the first shadow
        {60, 72, 0xffffffffu},  // past the second
    };
    for (const Probe& probe : probes)
        EXPECT_LE(channelDifference(at(probe.x, probe.y), probe.want), 3)
            << probe.x << "," << probe.y << " " << std::hex << at(probe.x, probe.y);
}

// A movie of half the display's size is shown zoomed twice: the filters'
// distances and blurs grow with it on the GPU as in the software pass (a
// sharp navy shadow 6 pixels right shows 12 device pixels past the
// square's edge at device pixel 50), for a shadow, a glow, a bevel and a
// blur.
TEST_F(GpuStagePaint, FiltersOnAZoomedStageGrowAsInTheSoftwarePass) {
    MoviePlayer p;
    p.load(test::compileDescription(
        "movie version=10 width=80 height=60\n"
        "shape Red\n  fill f solid #ff0000\n  path fill=f \"M 0 0 H 20 V 15 H 0 Z\"\nend\n"
        "frame\n  background #ffffff\n  place Red depth=1 name=shadow x=5 y=5\n  place Red depth=2 name=glow x=45 y=5\n"
        "  place Red depth=3 name=bevel x=5 y=35\n  place Red depth=4 name=blur x=45 y=35\n"));
    auto record = [](FilterKind kind, std::initializer_list<double> values) {
        FilterRecord f;
        f.kind = kind;
        std::copy(values.begin(), values.end(), f.values);
        return f;
    };
    p.enter([&] {
        // Drop shadow: distance, angle, colour, alpha, blurX, blurY,
        // strength, quality, inner, knockout, hide object. Glow: colour,
        // alpha, blurX, blurY, strength, quality, inner, knockout. Bevel:
        // distance, angle, highlight, alpha, shadow, alpha, blurX, blurY,
        // strength, quality, type, knockout. Blur: x, y, quality.
        const std::pair<const char*, FilterRecord> filters[] = {
            {"shadow", record(FilterKind::DropShadow, {6, 0, 0x000080, 1, 0, 0, 1, 1, 0, 0, 0})},
            {"glow", record(FilterKind::Glow, {0x00a000, 1, 4, 4, 2, 1, 0, 0})},
            {"bevel", record(FilterKind::Bevel, {3, 45, 0xffffff, 1, 0x000000, 1, 2, 2, 1, 1, 0, 0})},
            {"blur", record(FilterKind::Blur, {5, 3, 2})},
        };
        for (const auto& [name, filter] : filters) {
            DisplayNode* node = p.root()->node->childNamed(name);
            ASSERT_NE(node, nullptr) << name;
            node->ensureOwnExtras().filters = new FilterList{filter};
            node->markDirty(DisplayNode::kDirty);
        }
    });
    std::vector<uint32_t> software = softwarePicture(p);
    std::vector<uint32_t> gpu = gpuPicture(p);
    EXPECT_EQ(display->painter()->lastCounts().pictures, 4);
    expectSameStage(software, gpu);
    auto at = [&](int32_t x, int32_t y) { return gpu[size_t(y) * kStageWidth + size_t(x)]; };
    EXPECT_LE(channelDifference(at(30, 25), 0xffff0000u), 3);  // the square
    EXPECT_LE(channelDifference(at(60, 25), 0xff000080u), 3);  // its shadow, to 12 device pixels on
    EXPECT_LE(channelDifference(at(63, 25), 0xffffffffu), 3);  // past it
}

// The GPU walk has no shader programs: a chain holding a shader filter runs
// in software before the picture is uploaded, so the stage draws as the
// software pass paints it (the kernel exchanges red and blue).
TEST_F(GpuStagePaint, AShaderFilterRunsBeforeTheUploadAndDrawsAlike) {
    using test::floatRegister;
    test::ShaderAssembler a;
    a.parameter(false, ShaderType::Float2, floatRegister(0), "xy", "_OutCoord")
        .parameter(true, ShaderType::Float4, floatRegister(1), "xyzw", "dst")
        .input(0, 4, "src")
        .op(shaderbc::SampleNearest, floatRegister(2), "xyzw", floatRegister(0), "xy", 0)
        .op(shaderbc::Move, floatRegister(1), "xyzw", floatRegister(2), "zyxw");
    std::shared_ptr<ShaderKernel> kernel = test::translatedKernel(a);
    ASSERT_NE(kernel, nullptr);
    MoviePlayer p;
    p.load(test::compileDescription(kRedSquare));
    p.enter([&] {
        DisplayNode* red = p.root()->node->childNamed("red");
        ASSERT_NE(red, nullptr);
        FilterRecord exchange;
        exchange.kind = FilterKind::Shader;
        exchange.shader = kernel;
        FilterRecord glow;
        glow.kind = FilterKind::Glow;
        const double g[] = {0x00ff00, 1, 6, 6, 2, 1, 0, 0};
        std::copy(std::begin(g), std::end(g), glow.values);
        red->ensureOwnExtras().filters = new FilterList{exchange, glow};
        red->markDirty(DisplayNode::kDirty);
    });
    std::vector<uint32_t> software = softwarePicture(p);
    std::vector<uint32_t> gpu = gpuPicture(p);
    expectSameStage(software, gpu, "a shader filter then a glow");
    EXPECT_LE(channelDifference(gpu[size_t(45) * kStageWidth + 60], 0xff0000ffu), 3);
}

}  // namespace
}  // namespace tuvo
