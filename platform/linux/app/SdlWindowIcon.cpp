#include "platform/linux/app/SdlWindowIcon.h"

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <vector>

#include "player/image/PixelBuffer.h"
#include "player/image/PngDecoder.h"

namespace tuvo {

namespace {

// Icons are small: a file past this is refused before it is read.
constexpr std::streamoff kMaxIconBytes = 4 << 20;

}  // namespace

bool setSdlWindowIcon(const SdlLibrary* sdl, SDL_Window* window, const std::string& pngPath) {
    if (!sdl || !window || pngPath.empty())
        return false;
    std::ifstream in(pngPath, std::ios::binary | std::ios::ate);
    if (!in || in.tellg() <= 0 || in.tellg() > kMaxIconBytes)
        return false;
    in.seekg(0);
    std::vector<uint8_t> data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    PixelBuffer buffer;
    // The newest content version: the largest size allowed, no gamma
    // table of old content.
    PngDecoder png(data.data(), int32_t(data.size()), &buffer, 51);
    if (!png.decode() || png.width() <= 0 || png.height() <= 0 || !buffer.bits())
        return false;
    // The decoder's pixels are premultiplied; the icon's are not.
    const int32_t w = png.width(), h = png.height();
    std::vector<uint32_t> pixels(size_t(w) * size_t(h));
    for (int32_t y = 0; y < h; ++y) {
        const uint32_t* row = reinterpret_cast<const uint32_t*>(buffer.rowAt(y));
        for (int32_t x = 0; x < w; ++x) {
            uint32_t p = row[x], a = p >> 24;
            auto straight = [&](int shift) { return a ? ((p >> shift & 0xff) * 255 + a / 2) / a : 0; };
            pixels[size_t(y) * size_t(w) + size_t(x)] =
                a << 24 | std::min<uint32_t>(straight(16), 255) << 16 | std::min<uint32_t>(straight(8), 255) << 8 |
                std::min<uint32_t>(straight(0), 255);
        }
    }
    SDL_Surface* icon =
        sdl->CreateRGBSurfaceWithFormatFrom(pixels.data(), w, h, 32, w * 4, SDL_PIXELFORMAT_ARGB8888);
    if (!icon)
        return false;
    sdl->SetWindowIcon(window, icon);
    sdl->FreeSurface(icon);
    return true;
}

}  // namespace tuvo
