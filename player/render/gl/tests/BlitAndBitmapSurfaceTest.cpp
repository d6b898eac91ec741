// Blit programs draw a texture back unchanged; bitmap surfaces describe and
// upload their pixels.
#include "player/render/gl/BlitProgramSet.h"
#include "player/render/gl/CgBitmapSurface.h"
#include "player/render/gl/GlErrors.h"
#include "player/render/gl/tests/GlTestSupport.h"

namespace tuvo {
namespace {

// Checks, through read-back pixels, that blit programs copy, swizzle and convert textures, and
// that bitmap surfaces report their layout and send only their dirty rows to a texture. The
// fixture opens an EGL context, puts a host on it and a 32x16 display on the host, then binds the
// screen, so the tests can issue GL calls directly. Tests set textures and scissor state
// themselves, draw or unlock, then read back, and each ends by deleting its GL names while the
// context still exists.
class BlitTest : public ::testing::Test {
protected:
    void SetUp() override {
        egl = openTestEgl();
        ASSERT_TRUE(egl);
        host = std::make_unique<TestStageHost>(egl.get(), 32, 16);
        display = std::make_unique<TestWindowDisplay>(host.get(), 32, 16);
        ASSERT_TRUE(display->createGl());
        ASSERT_TRUE(display->bindScreen(GlDisplaySurface::Reconfigure::No, nullptr, GlDisplaySurface::ViewportMode::Set));
    }

    // Declaration order matters: members are destroyed in reverse, so the display goes before the
    // host it points to, and the context goes last.
    std::unique_ptr<EglSharedContext> egl;
    std::unique_ptr<TestStageHost> host;
    std::unique_ptr<TestWindowDisplay> display;
};

TEST_F(BlitTest, ABlittedTextureReadsBackEqual) {
    // A texture of distinct pixels, drawn over the whole drawable.
    std::vector<uint8_t> texels(32 * 16 * 4);
    // The i / 13 term matters: i * 7 alone repeats every 256 bytes, which is two rows of 32
    // texels, so an image shifted by two rows would still compare equal.
    for (size_t i = 0; i < texels.size(); ++i)
        texels[i] = static_cast<uint8_t>(i * 7 + i / 13);
    GLuint texture = 0;
    glGenTextures(1, &texture);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, texture);
    // Only level 0 is uploaded, and GL's default minifying filter needs mipmaps, so without this
    // the texture would be incomplete. Nearest sampling at one texel per pixel also allows the
    // exact comparison below.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 32, 16, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels.data());
    // Pixel coordinates with a top-left origin; texture row 0 at the top of
    // the quad, which is the drawable's last row.
    const BlitVertex quad[4] = {{0, 0, 0, 0}, {32, 0, 1, 0}, {0, 16, 0, 1}, {32, 16, 1, 1}};
    BlitProgramSet& blit = display->blitResource()->set;
    glDisable(GL_SCISSOR_TEST);
    blit.drawQuad(display->projection(), quad, nullptr, 0, kBlitRgba, 0);
    std::vector<uint8_t> pixels = readDrawable(*display);
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 32; ++x)
            ASSERT_EQ(pixelAt(pixels, 32, x, 15 - y), pixelAt(texels, 32, x, y)) << x << "," << y;
    // The same proj again sets no uniform; after release and restore the
    // program is built again and the uniform set again.
    uint64_t calls = blit.uniformCalls();
    blit.drawQuad(display->projection(), quad, nullptr, 0, kBlitRgba, 0);
    EXPECT_EQ(blit.uniformCalls(), calls);
    uint32_t before = blit.program(kBlitRgba);
    blit.release();
    blit.restore();
    blit.drawQuad(display->projection(), quad, nullptr, 0, kBlitRgba, 0);
    EXPECT_GT(blit.uniformCalls(), calls);
    // Only non-zero is required, since GL may hand out the same program name again after a
    // release.
    EXPECT_NE(blit.program(kBlitRgba), 0u);
    (void)before;
    // Types without a shader draw nothing.
    EXPECT_EQ(blit.program(5), 0u);
    blit.drawQuad(display->projection(), quad, nullptr, 0, 5, 0);
    // The swizzling program exchanges red and blue.
    blit.drawQuad(display->projection(), quad, nullptr, 0, kBlitBgraSwizzle, 0);
    pixels = readDrawable(*display);
    uint32_t source = pixelAt(texels, 32, 3, 0);
    // pixelAt puts the first byte, red, in the top bits. The mask keeps green and alpha, and the
    // two shifts exchange red and blue: texel (3, 0) is 0x545c636a and becomes 0x635c546a.
    uint32_t swapped = (source & 0x00ff00ff) | ((source >> 16) & 0xff00) | ((source & 0xff00) << 16);
    EXPECT_EQ(pixelAt(pixels, 32, 3, 15), swapped);
    glDeleteTextures(1, &texture);
    EXPECT_TRUE(noGlErrorPending());
}

TEST_F(BlitTest, PlanarYuvConvertsThroughTheColourMatrix) {
    // Three 1x1 planes: luma 0.5 (128), chroma 0.5: a neutral grey whose
    // value is the luma after the offset times the matrix's first column.
    GLuint planes[3];
    glGenTextures(3, planes);
    const uint8_t values[3] = {200, 128, 128};
    for (int i = 0; i < 3; ++i) {
        // Plane i goes on texture unit i, in the order luma, Cb, Cr that the matrix columns
        // follow.
        glActiveTexture(GL_TEXTURE0 + static_cast<GLenum>(i));
        glBindTexture(GL_TEXTURE_2D, planes[i]);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        // The value is repeated in red, green and blue, so the result does not depend on which of
        // them the program samples.
        uint8_t texel[4] = {values[i], values[i], values[i], 255};
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, texel);
    }
    BlitColorMatrix matrix{};
    const float m[9] = {1.164383f, 0, 1.596027f, 1.164383f, -0.391762f, -0.812967f, 1.164383f, 2.017230f, 0};
    std::memcpy(matrix.m, m, sizeof m);
    const BlitVertex quad[4] = {{0, 0, 0, 0}, {32, 0, 1, 0}, {0, 16, 0, 1}, {32, 16, 1, 1}};
    glDisable(GL_SCISSOR_TEST);
    display->blitResource()->set.drawQuad(display->projection(), quad, &matrix, 0, kBlitThreePlanes, 16.0f);
    std::vector<uint8_t> pixels = readDrawable(*display);
    // Luma (200/255 - 16/256) * 1.164383, chroma zero after its offset.
    double luma = (200.0 / 255.0 - 16.0 / 256.0) * 1.164383;
    double chroma = 128.0 / 255.0 - 0.5;
    double red = luma + chroma * 1.596027;
    // Worked through: luma is (0.7843 - 0.0625) * 1.164383 = 0.8405, the chroma remainder of 0.002
    // adds about 0.003, and red comes to about 215 of 255. The tolerance of 2 absorbs shader
    // precision and rounding.
    EXPECT_NEAR(pixels[0], std::min(1.0, red) * 255.0, 2.0);
    glDeleteTextures(3, planes);
    glActiveTexture(GL_TEXTURE0);
}

// Stands in for the screen: it binds the texture that the surface's upload then writes to, and
// counts how often it was asked.
class RecordingUploadTarget final : public ScreenUploadTarget {
public:
    bool makeUploadCurrent() override {
        ++uploads;
        glBindTexture(GL_TEXTURE_2D, texture);
        return true;
    }
    GLuint texture = 0;
    int uploads = 0;
};

TEST_F(BlitTest, BitmapSurfacesDescribeAndUploadTheirRows) {
    struct RowCase {
        int32_t format, rowBytes, bitsPerComponent;
        uint32_t info;
    };
    for (RowCase c : {RowCase{kPixels555, 200, 5, kBitmapInfo555}, RowCase{kPixels32, 400, 8, kBitmapInfo8888}}) {
        std::unique_ptr<CgOwnedBitmapSurface> s(CgOwnedBitmapSurface::create(host.get(), 100, 10, c.format, kSurfaceCreatable));
        ASSERT_TRUE(s);
        EXPECT_EQ(s->rowBytes(), c.rowBytes);
        EXPECT_EQ(s->bitsPerComponent(), c.bitsPerComponent);
        ASSERT_NE(s->bitmapContext(), nullptr);
        EXPECT_EQ(s->bitmapContext()->bitmapInfo, c.info);
        // Only the start of the pixels is aligned to 16 bytes; rows are not padded to it, as the
        // 200-byte row of the 555 case shows.
        EXPECT_EQ(reinterpret_cast<uintptr_t>(s->bitmapContext()->pixels) % 16, 0u);
    }
    EXPECT_EQ(CgOwnedBitmapSurface::create(host.get(), 100, 10, kPixels32, 0), nullptr);
    // The display makes them for creatable requests only.
    EXPECT_EQ(display->createPixelSurface(16, 16, kPixels32Alpha, 0), nullptr);
    std::unique_ptr<PixelSurface> made(display->createPixelSurface(16, 16, kPixels32Alpha, kSurfaceCreatable));
    ASSERT_TRUE(made);
    EXPECT_EQ(made->rowBytes(), 64);
    // External pixels: the context covers the dirty rectangle.
    std::unique_ptr<CgOwnedBitmapSurface> external(
        CgOwnedBitmapSurface::create(host.get(), 64, 64, kPixels32, kSurfaceCreatable | kSurfaceExternalPixels));
    ASSERT_TRUE(external);
    EXPECT_EQ(external->bitmapContext(), nullptr);
    std::vector<uint8_t> memory(64 * 64 * 4);
    external->setExternalPixels(memory.data());
    // The order is left, right, top, bottom, so the context is 40 - 8 = 32 wide and 20 - 4 = 16
    // high. Its pixels start at the given pointer itself, with no offset added for the rectangle's
    // position.
    external->dirty = {8, 40, 4, 20};
    ASSERT_NE(external->bitmapContext(), nullptr);
    EXPECT_EQ(external->bitmapContext()->width, 32);
    EXPECT_EQ(external->bitmapContext()->height, 16);
    EXPECT_EQ(external->bitmapContext()->pixels, memory.data());
    // Must come while memory is alive: memory is declared after external and is therefore
    // destroyed first.
    external->releaseExternalContext();

    // Rows 10 to 19 of a 320-pixel-wide back buffer reach the screen's
    // texture; the others stay as they were.
    RecordingUploadTarget screen;
    glGenTextures(1, &screen.texture);
    glBindTexture(GL_TEXTURE_2D, screen.texture);
    std::vector<uint8_t> zero(320 * 32 * 4, 0);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_BGRA_EXT, 320, 32, 0, GL_BGRA_EXT, GL_UNSIGNED_BYTE, zero.data());
    std::unique_ptr<CgOwnedBitmapSurface> back(CgOwnedBitmapSurface::create(
        host.get(), 320, 32, kPixels32, kSurfaceCreatable | kSurfaceUploadOnUnmap, &screen));
    ASSERT_TRUE(back);
    ASSERT_TRUE(back->lock(nullptr, 0));
    // All 32 rows are filled, so rows that still read 0 in the texture prove that the dirty
    // rectangle limited the upload.
    std::memset(back->pixels(), 0x7f, static_cast<size_t>(back->rowBytes()) * 32);
    back->dirty = {0, 320, 10, 20};
    back->unlock(0);
    EXPECT_EQ(screen.uploads, 1);
    EXPECT_TRUE(back->dirty.isEmpty());
    GLuint reader = 0;
    glGenFramebuffers(1, &reader);
    glBindFramebuffer(GL_FRAMEBUFFER, reader);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, screen.texture, 0);
    std::vector<uint8_t> pixels = readPixels(0, 0, 320, 32);
    // Column 319 is the last of each row, so an upload that is too narrow fails too. All four
    // bytes are 0x7f, which makes channel order irrelevant.
    for (int y = 0; y < 32; ++y)
        EXPECT_EQ(pixels[(static_cast<size_t>(y) * 320 + 319) * 4], (y >= 10 && y < 20) ? 0x7f : 0) << y;
    // An unlock that asks for no upload sends nothing.
    back->lock(nullptr, 0);
    // The whole surface is marked dirty again, so only the flag can explain an unchanged upload
    // count.
    back->dirty = {0, 320, 0, 32};
    back->unlock(kUnlockNoUpload);
    EXPECT_EQ(screen.uploads, 1);
    glDeleteFramebuffers(1, &reader);
    glDeleteTextures(1, &screen.texture);
    // The test bound textures and a framebuffer directly, so the display must not rely on the
    // state it last recorded.
    display->markStateStale(kStateAll);
    EXPECT_TRUE(noGlErrorPending());
}

}  // namespace
}  // namespace tuvo
