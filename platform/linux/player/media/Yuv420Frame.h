// A libavcodec picture as 8-bit 4:2:0 planes, the layout the player's
// colour conversion reads: the frame's own planes when it is in that
// layout, else a copy converted with libswscale (another chroma layout or
// depth; the full-range layouts convert as their plain twins, so the range
// stays the stream's). Also the matrix index (0 BT.601, 1 BT.709,
// 2 SMPTE 240M, 3 FCC) and the range the frame's colour description gives.
#pragma once

#include <cstdint>
#include <vector>

struct AVFrame;
struct SwsContext;

namespace tuvo {

class Yuv420Frame {
public:
    Yuv420Frame() = default;
    ~Yuv420Frame();
    Yuv420Frame(const Yuv420Frame&) = delete;
    Yuv420Frame& operator=(const Yuv420Frame&) = delete;

    // Takes the planes of f (which must live while they are read); false
    // when it has no planes of that layout and cannot be converted.
    bool take(const AVFrame* f);

    uint8_t* luma = nullptr;
    uint8_t* cb = nullptr;
    uint8_t* cr = nullptr;
    int32_t lumaStride = 0, chromaStride = 0;
    int32_t matrix = 0;
    bool fullRange = false;

private:
    SwsContext* scaler_ = nullptr;
    std::vector<uint8_t> converted_;
};

int32_t frameMatrix(const AVFrame* frame);
bool frameFullRange(const AVFrame* frame);

}  // namespace tuvo
