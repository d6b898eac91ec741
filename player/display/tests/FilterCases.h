// Filter cases the filter tests share: a record of each kind that works
// near its pixels, and chains, with the picture size each runs on and a
// rectangle of it that a test may change; and random premultiplied boxes
// to fill pictures with.
#pragma once

#include <algorithm>
#include <initializer_list>
#include <memory>
#include <string>
#include <random>
#include <vector>

#include "player/base/FilterRecord.h"
#include "player/image/ShaderKernel.h"
#include "player/image/ShaderTranslator.h"
#include "player/image/tests/ShaderAssembler.h"

namespace tuvo::test {

inline FilterRecord record(FilterKind kind, std::initializer_list<double> values, std::vector<std::vector<double>> lists = {}) {
    FilterRecord f;
    f.kind = kind;
    int i = 0;
    for (double v : values)
        f.values[i++] = v;
    for (size_t k = 0; k < lists.size(); ++k)
        f.lists[k] = lists[k];
    return f;
}

struct FilterCase {
    const char* name;
    FilterList filters;
    int32_t width, height;
    // The changed rectangle.
    int32_t x0, y0, x1, y1;
};

inline std::vector<FilterCase> filterCases() {
    using K = FilterKind;
    FilterRecord blur = record(K::Blur, {4, 4, 1});
    FilterRecord blurHigh = record(K::Blur, {10, 3, 3});
    FilterRecord blurWide = record(K::Blur, {40, 40, 2});
    // distance, angle, colour, alpha, blurX, blurY, strength, quality,
    // inner, knockout, hideObject
    FilterRecord shadow = record(K::DropShadow, {6, 30, 0x203040, 0.8, 5, 7, 1.5, 2, 0, 0, 0});
    FilterRecord shadowKnockout = record(K::DropShadow, {9, 200, 0x800000, 1, 3, 3, 2, 1, 0, 1, 0});
    FilterRecord innerShadow = record(K::DropShadow, {4, 45, 0x000000, 1, 6, 6, 1, 3, 1, 0, 0});
    // colour, alpha, blurX, blurY, strength, quality, inner, knockout
    FilterRecord glow = record(K::Glow, {0xff8000, 1, 8, 8, 2, 2, 0, 0});
    FilterRecord innerGlow = record(K::Glow, {0x00ff00, 0.7, 6, 10, 1, 1, 1, 0});
    // distance, angle, highlight, alpha, shadow, alpha, blurX, blurY,
    // strength, quality, type (0 inner, 2 full), knockout
    FilterRecord bevel = record(K::Bevel, {4, 45, 0xffffff, 1, 0x000000, 1, 4, 4, 1, 1, 0, 0});
    FilterRecord bevelFull = record(K::Bevel, {7, 120, 0xffff00, 0.6, 0x0000ff, 0.9, 6, 3, 2, 2, 2, 0});
    FilterRecord gradientGlow = record(K::GradientGlow, {3, 60, 0, 0, 0, 6, 6, 1.5, 2, 1, 0},
                                       {{0xff0000, 0x00ff00, 0x0000ff}, {0, 0.5, 1}, {0, 128, 255}});
    // columns, rows, (the matrix), divisor, bias, preserveAlpha, clamp,
    // colour, alpha
    FilterRecord sharpen = record(K::Convolution, {3, 3, 0, 1, 0, 0, 1, 0, 0}, {{0, -1, 0, -1, 5, -1, 0, -1, 0}});
    FilterRecord boxAverage =
        record(K::Convolution, {5, 3, 0, 15, 10, 1, 0, 0x336699, 0.5}, {std::vector<double>(15, 1)});
    FilterRecord matrix = record(K::ColorMatrix, {}, {{0.5, 0.5, 0, 0, 10, 0, 1, 0, 0, 0, 0.2, 0, 0.8, 0, -5, 0, 0, 0, 0.9, 0}});
    return {
        {"Blur", {blur}, 120, 90, 50, 30, 70, 50},
        {"BlurOfThreePasses", {blurHigh}, 120, 90, 10, 10, 30, 20},
        {"BlurWiderThanTheChange", {blurWide}, 160, 140, 70, 60, 80, 70},
        {"BlurCutByASmallPicture", {record(K::Blur, {60, 20, 1})}, 50, 40, 20, 10, 30, 15},
        {"DropShadow", {shadow}, 120, 90, 30, 40, 60, 55},
        {"KnockoutShadow", {shadowKnockout}, 120, 90, 60, 20, 80, 40},
        {"InnerShadow", {innerShadow}, 120, 90, 40, 40, 50, 80},
        {"Glow", {glow}, 120, 90, 0, 0, 30, 30},
        {"InnerGlow", {innerGlow}, 120, 90, 90, 60, 120, 90},
        {"InnerBevel", {bevel}, 120, 90, 45, 35, 65, 50},
        {"FullBevel", {bevelFull}, 120, 90, 20, 50, 45, 70},
        {"GradientGlow", {gradientGlow}, 120, 90, 55, 25, 75, 45},
        {"ClampedConvolution", {sharpen}, 120, 90, 30, 30, 45, 45},
        {"ConvolutionWithADefaultColour", {boxAverage}, 120, 90, 0, 40, 20, 60},
        {"ColourMatrix", {matrix}, 120, 90, 10, 10, 20, 80},
        {"BlurThenGlow", {blur, glow}, 120, 90, 50, 30, 70, 50},
        {"MatrixShadowAndBlur", {matrix, shadow, blurHigh}, 140, 100, 60, 40, 75, 60},
    };
}


// Random premultiplied pixels: boxes of colour, some translucent, over a
// transparent margin (where a cached picture keeps the filters' reach).
inline void paintBoxes(std::vector<uint32_t>& px, int32_t w, int32_t h, int32_t x0, int32_t y0, int32_t x1, int32_t y1,
                std::mt19937& random) {
    for (int n = 0; n < 12; ++n) {
        int32_t bx = x0 + int32_t(random() % uint32_t(std::max(x1 - x0, 1)));
        int32_t by = y0 + int32_t(random() % uint32_t(std::max(y1 - y0, 1)));
        int32_t bw = 2 + int32_t(random() % 20), bh = 2 + int32_t(random() % 20);
        uint32_t a = (n % 3 == 0) ? 255 : 40 + random() % 216;
        uint32_t r = random() % (a + 1), g = random() % (a + 1), b = random() % (a + 1);
        uint32_t v = a << 24 | r << 16 | g << 8 | b;
        for (int32_t y = by; y < std::min(by + bh, y1); ++y)
            for (int32_t x = bx; x < std::min(bx + bw, x1); ++x)
                px[size_t(y) * size_t(w) + size_t(x)] = v;
    }
    (void)h;
}

// Empty when the pictures (rows of `width`) agree; else how many pixels
// differ and where the first one lies.
inline std::string differingPixels(const std::vector<uint32_t>& expected, const std::vector<uint32_t>& actual,
                                   int32_t width) {
    if (expected.size() != actual.size())
        return "sizes differ";
    int64_t wrong = 0, first = -1;
    for (size_t i = 0; i < expected.size(); ++i)
        if (expected[i] != actual[i]) {
            ++wrong;
            if (first < 0)
                first = int64_t(i);
        }
    if (wrong == 0)
        return "";
    return std::to_string(wrong) + " differ, the first at (" + std::to_string(first % width) + ", " +
           std::to_string(first / width) + ")";
}

// A kernel that reads the pixel (dx, dy) away with red and blue exchanged;
// samples beyond the picture read what the filter gives them there.
inline std::shared_ptr<ShaderKernel> shiftedSwapKernel(float dx, float dy) {
    ShaderAssembler a;
    a.parameter(false, ShaderType::Float2, floatRegister(0), "xy", "_OutCoord")
        .parameter(true, ShaderType::Float4, floatRegister(1), "xyzw", "dst")
        .input(0, 4, "src")
        .load(floatRegister(3), "x", dx)
        .load(floatRegister(3), "y", dy)
        .op(shaderbc::Add, floatRegister(0), "xy", floatRegister(3), "xy")
        .op(shaderbc::SampleNearest, floatRegister(2), "xyzw", floatRegister(0), "xy", 0)
        .op(shaderbc::Move, floatRegister(1), "xyzw", floatRegister(2), "zyxw");
    return translatedKernel(a);
}

}  // namespace tuvo::test
