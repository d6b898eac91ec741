// The filter lists of placement records read into filter records: the
// layouts of the file format by hand, the units script sees, the limits
// (blur amounts held to 255, 16 gradient stops kept of more) and damaged
// lists.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "player/display/SwfFilterList.h"
#include "player/movie/swf/SwfReader.h"

namespace tuvo {
namespace {

struct Bytes {
    std::vector<uint8_t> b;
    Bytes& u8(uint32_t v) {
        b.push_back(uint8_t(v));
        return *this;
    }
    Bytes& u16(uint32_t v) { return u8(v & 0xff).u8(v >> 8); }
    Bytes& u32(uint32_t v) { return u16(v & 0xffff).u16(v >> 16); }
    Bytes& fixed(double v) { return u32(uint32_t(int32_t(v * 65536))); }
    Bytes& fixed8(double v) { return u16(uint32_t(uint16_t(int16_t(v * 256)))); }
    Bytes& f32(float v) {
        uint32_t bits;
        std::memcpy(&bits, &v, 4);
        return u32(bits);
    }
    Bytes& rgba(uint32_t r, uint32_t g, uint32_t bl, uint32_t a) { return u8(r).u8(g).u8(bl).u8(a); }
};

struct ReadResult {
    int32_t count;
    int32_t consumed;
    bool error;
    FilterList list;
};

ReadResult readList(const Bytes& bytes) {
    SwfReader reader;
    reader.init(bytes.b.data(), 0, int32_t(bytes.b.size()));
    ReadResult r;
    r.count = readFromSwf(reader, &r.list);
    r.consumed = reader.position;
    r.error = reader.error != 0;
    return r;
}

TEST(SwfFilterList, EachFilterReadsIntoTheValuesScriptSees) {
    Bytes b;
    b.u8(7);
    // Drop shadow: colour, blurs, angle (radians), distance, strength,
    // inner | composite | 3 passes.
    b.u8(0).rgba(0x11, 0x22, 0x33, 51).fixed(4.5).fixed(300).fixed(3.14159265358979 / 2).fixed(-6).fixed8(1.5).u8(0x80 | 0x20 | 3);
    // Blur: 2 passes in the top five bits.
    b.u8(1).fixed(10).fixed(2.25).u8(2 << 3);
    // Glow: knockout, without composite (hidden object), 1 pass.
    b.u8(2).rgba(0, 0, 255, 255).fixed(6).fixed(7).fixed8(2).u8(0x40 | 1);
    // Bevel: highlight first, then shadow; on top (full), 2 passes.
    b.u8(3).rgba(255, 255, 255, 255).rgba(0, 0, 0, 128).fixed(3).fixed(3).fixed(0).fixed(2).fixed8(1).u8(0x20 | 0x10 | 2);
    // Gradient glow of 2 stops, inner.
    b.u8(4).u8(2).rgba(255, 0, 0, 0).rgba(0, 255, 0, 255).u8(0).u8(255);
    b.fixed(4).fixed(4).fixed(0).fixed(4).fixed8(1).u8(0x80 | 0x20 | 1);
    // Convolution 2 x 1, clamp and preserve alpha.
    b.u8(5).u8(2).u8(1).f32(2).f32(0.5f).f32(1).f32(-1).rgba(1, 2, 3, 255).u8(3);
    // Colour matrix.
    b.u8(6);
    for (int i = 0; i < 20; ++i)
        b.f32(float(i) / 4);
    ReadResult r = readList(b);
    ASSERT_FALSE(r.error);
    EXPECT_EQ(r.count, 7);
    EXPECT_EQ(r.consumed, int32_t(b.b.size()));
    ASSERT_EQ(r.list.size(), 7u);

    const FilterRecord& shadow = r.list[0];
    EXPECT_EQ(shadow.kind, FilterKind::DropShadow);
    EXPECT_NEAR(shadow.values[0], -6, 1e-9);
    EXPECT_NEAR(shadow.values[1], 90, 1e-3);
    EXPECT_EQ(shadow.values[2], 0x112233);
    EXPECT_NEAR(shadow.values[3], 0.2, 1e-12);
    EXPECT_EQ(shadow.values[4], 4.5);
    EXPECT_EQ(shadow.values[5], 255);  // held to 255
    EXPECT_EQ(shadow.values[6], 1.5);
    EXPECT_EQ(shadow.values[7], 3);
    EXPECT_EQ(shadow.values[8], 1);
    EXPECT_EQ(shadow.values[9], 0);
    EXPECT_EQ(shadow.values[10], 0);

    const FilterRecord& blur = r.list[1];
    EXPECT_EQ(blur.kind, FilterKind::Blur);
    EXPECT_EQ(blur.values[0], 10);
    EXPECT_EQ(blur.values[1], 2.25);
    EXPECT_EQ(blur.values[2], 2);

    const FilterRecord& glow = r.list[2];
    EXPECT_EQ(glow.kind, FilterKind::Glow);
    EXPECT_EQ(glow.values[0], 0x0000ff);
    EXPECT_EQ(glow.values[1], 1);
    EXPECT_EQ(glow.values[4], 2);
    EXPECT_EQ(glow.values[5], 1);
    EXPECT_EQ(glow.values[6], 0);
    EXPECT_EQ(glow.values[7], 1);

    const FilterRecord& bevel = r.list[3];
    EXPECT_EQ(bevel.kind, FilterKind::Bevel);
    EXPECT_EQ(bevel.values[2], 0xffffff);  // highlight
    EXPECT_EQ(bevel.values[4], 0);         // shadow
    EXPECT_NEAR(bevel.values[5], 128 / 255.0, 1e-12);
    EXPECT_EQ(bevel.values[9], 2);   // passes
    EXPECT_EQ(bevel.values[10], 2);  // "full"
    EXPECT_EQ(bevel.values[11], 0);

    const FilterRecord& gradient = r.list[4];
    EXPECT_EQ(gradient.kind, FilterKind::GradientGlow);
    EXPECT_EQ(gradient.lists[0], (std::vector<double>{0xff0000, 0x00ff00}));
    EXPECT_EQ(gradient.lists[1], (std::vector<double>{0, 1}));
    EXPECT_EQ(gradient.lists[2], (std::vector<double>{0, 255}));
    EXPECT_EQ(gradient.values[0], 4);
    EXPECT_EQ(gradient.values[9], 0);  // "inner"

    const FilterRecord& convolution = r.list[5];
    EXPECT_EQ(convolution.kind, FilterKind::Convolution);
    EXPECT_EQ(convolution.values[0], 2);
    EXPECT_EQ(convolution.values[1], 1);
    EXPECT_EQ(convolution.lists[0], (std::vector<double>{1, -1}));
    EXPECT_EQ(convolution.values[3], 2);
    EXPECT_EQ(convolution.values[4], 0.5);
    EXPECT_EQ(convolution.values[5], 1);
    EXPECT_EQ(convolution.values[6], 1);
    EXPECT_EQ(convolution.values[7], 0x010203);
    EXPECT_EQ(convolution.values[8], 1);

    const FilterRecord& matrix = r.list[6];
    EXPECT_EQ(matrix.kind, FilterKind::ColorMatrix);
    ASSERT_EQ(matrix.lists[0].size(), 20u);
    EXPECT_EQ(matrix.lists[0][19], 4.75);
}

TEST(SwfFilterList, EdgeCases) {
    {
        // No filters: one byte.
        ReadResult r = readList(Bytes().u8(0).u8(99));
        EXPECT_EQ(r.count, 0);
        EXPECT_EQ(r.consumed, 1);
        EXPECT_TRUE(r.list.empty());
        EXPECT_FALSE(r.error);
    }
    {
        // An unknown filter number is one byte; the next names the next
        // filter.
        ReadResult r = readList(Bytes().u8(2).u8(9).u8(1).fixed(4).fixed(4).u8(1 << 3));
        EXPECT_FALSE(r.error);
        EXPECT_EQ(r.consumed, 12);
        ASSERT_EQ(r.list.size(), 1u);
        EXPECT_EQ(r.list[0].kind, FilterKind::Blur);
    }
    {
        // 20 gradient stops are read; 16 are kept.
        Bytes b;
        b.u8(1).u8(7).u8(20);
        for (int i = 0; i < 20; ++i)
            b.rgba(uint32_t(i), 0, 0, 255);
        for (int i = 0; i < 20; ++i)
            b.u8(uint32_t(i * 10));
        b.fixed(4).fixed(4).fixed(0).fixed(4).fixed8(1).u8(1);
        ReadResult r = readList(b);
        EXPECT_FALSE(r.error);
        EXPECT_EQ(r.consumed, int32_t(b.b.size()));
        ASSERT_EQ(r.list.size(), 1u);
        EXPECT_EQ(r.list[0].kind, FilterKind::GradientBevel);
        EXPECT_EQ(r.list[0].lists[0].size(), 16u);
        EXPECT_EQ(r.list[0].lists[2].back(), 150);
    }
    {
        // Cut short inside the second filter: the first is kept, the list
        // fails.
        ReadResult r = readList(Bytes().u8(2).u8(1).fixed(4).fixed(4).u8(8).u8(1).fixed(4));
        EXPECT_TRUE(r.error);
        EXPECT_EQ(r.count, -1);
        EXPECT_EQ(r.list.size(), 1u);
    }
    {
        // More filters announced than the record holds.
        ReadResult r = readList(Bytes().u8(3).u8(1).fixed(4).fixed(4).u8(8));
        EXPECT_TRUE(r.error);
        EXPECT_EQ(r.list.size(), 1u);
    }
}

}  // namespace
}  // namespace tuvo
