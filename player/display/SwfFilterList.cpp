/*
 * Turns the bytes of a filter list into filter records. readFromSwf takes the count and the filter
 * numbers, and readFilter reads the fields behind a number in stream order, storing them at slots
 * that follow a different order. The reader's position is the shared state, so one read too many
 * or too few shifts everything after it. Errors are looked at once a whole record has been read.
 */
#include "player/display/SwfFilterList.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "player/movie/swf/SwfReader.h"

namespace tuvo {

namespace {

constexpr double kDegreesPerRadian = 180 / 3.14159265358979323846;

// Blur amounts: unsigned 16.16, held to 0..255.
double readBlur(SwfReader& r) { return std::min(double(r.readU32()) / 65536.0, 255.0); }

// Signed 16.16.
double readFixed(SwfReader& r) { return double(int32_t(r.readU32())) / 65536.0; }

// Signed 8.8.
double readFixed8(SwfReader& r) { return double(int16_t(uint16_t(r.readU16()))) / 256.0; }

// The bits are copied rather than read through a cast pointer, which would break the aliasing
// rules; 0x3F800000 becomes 1.0.
double readFloat(SwfReader& r) {
    uint32_t bits = r.readU32();
    float v;
    std::memcpy(&v, &bits, sizeof v);
    return double(v);
}

// RGBA bytes: the colour as 0xRRGGBB and the alpha as 0..1.
void readColor(SwfReader& r, double& rgb, double& alpha) {
    // Declarators in one declaration are evaluated left to right, so the bytes are taken in stream
    // order; as arguments of one call their order would not be fixed. The bytes FF 80 00 80 give
    // 0xFF8000 and 128 / 255, about 0.502.
    uint32_t red = r.readU8(), green = r.readU8(), blue = r.readU8(), a = r.readU8();
    rgb = double(red << 16 | green << 8 | blue);
    alpha = double(a) / 255.0;
}

// The flag byte of the shadow family: inner, knockout, composite (and on
// top for the bevels) in the high bits, the passes below.
struct ShadowFlags {
    bool inner, knockout, composite, onTop;
    int32_t passes;
};

// The flag byte of the shadow-like filters; the bevel and gradient filters
// give one of its pass bits to "on top".
enum class ShadowFlagsLayout : uint8_t { Plain, WithOnTop };

// 0xB3 under WithOnTop gives inner, composite, on top and 3 passes; under Plain the bit 0x10
// counts towards the passes, which become 0x13, that is 19.
ShadowFlags readShadowFlags(SwfReader& r, ShadowFlagsLayout layout) {
    bool withOnTop = layout == ShadowFlagsLayout::WithOnTop;
    uint32_t b = r.readU8();
    return {(b & 0x80) != 0, (b & 0x40) != 0, (b & 0x20) != 0, withOnTop && (b & 0x10) != 0,
            int32_t(b & (withOnTop ? 0x0F : 0x1F))};
}

// Bevel types by index: 0 inner, 1 outer, 2 full (on top).
double bevelType(const ShadowFlags& f) { return f.onTop ? 2 : f.inner ? 0 : 1; }

// False means an unknown number, with nothing read. True does not mean the reads succeeded, so the
// caller must test the error flag. The lists are appended to, so f has to be a fresh record.
bool readFilter(SwfReader& r, uint32_t id, FilterRecord& f) {
    double* v = f.values;
    switch (id) {
    case 0: {  // drop shadow
        f.kind = FilterKind::DropShadow;
        readColor(r, v[2], v[3]);
        v[4] = readBlur(r);
        v[5] = readBlur(r);
        v[1] = readFixed(r) * kDegreesPerRadian;
        v[0] = readFixed(r);
        v[6] = readFixed8(r);
        ShadowFlags s = readShadowFlags(r, ShadowFlagsLayout::Plain);
        v[7] = s.passes;
        v[8] = s.inner;
        v[9] = s.knockout;
        v[10] = !s.composite;  // hideObject
        return true;
    }
    case 1:  // blur
        f.kind = FilterKind::Blur;
        v[0] = readBlur(r);
        v[1] = readBlur(r);
        // The pass count sits in the top five bits: 0x18 gives 3.
        v[2] = double(r.readU8() >> 3);
        return true;
    case 2: {  // glow
        f.kind = FilterKind::Glow;
        readColor(r, v[0], v[1]);
        v[2] = readBlur(r);
        v[3] = readBlur(r);
        v[4] = readFixed8(r);
        ShadowFlags s = readShadowFlags(r, ShadowFlagsLayout::Plain);
        v[5] = s.passes;
        v[6] = s.inner;
        v[7] = s.knockout;
        return true;
    }
    case 3: {  // bevel: the highlight colour first
        f.kind = FilterKind::Bevel;
        readColor(r, v[2], v[3]);
        readColor(r, v[4], v[5]);
        v[6] = readBlur(r);
        v[7] = readBlur(r);
        v[1] = readFixed(r) * kDegreesPerRadian;
        v[0] = readFixed(r);
        v[8] = readFixed8(r);
        ShadowFlags s = readShadowFlags(r, ShadowFlagsLayout::WithOnTop);
        v[9] = s.passes;
        v[10] = bevelType(s);
        v[11] = s.knockout;
        return true;
    }
    case 4:    // gradient glow
    case 7: {  // gradient bevel
        f.kind = id == 4 ? FilterKind::GradientGlow : FilterKind::GradientBevel;
        uint32_t count = r.readU8();
        // Every stop is read; the first 16 are kept.
        uint32_t kept = std::min<uint32_t>(count, 16);
        // All colours come before all ratios, hence two loops. With 20 stops both still run 20
        // times, so the blur read next starts at the right byte, while the lists end with 16
        // entries.
        for (uint32_t i = 0; i < count; ++i) {
            double rgb, alpha;
            readColor(r, rgb, alpha);
            if (i < kept) {
                f.lists[0].push_back(rgb);
                f.lists[1].push_back(alpha);
            }
        }
        for (uint32_t i = 0; i < count; ++i) {
            double ratio = r.readU8();
            if (i < kept)
                f.lists[2].push_back(ratio);
        }
        v[5] = readBlur(r);
        v[6] = readBlur(r);
        v[1] = readFixed(r) * kDegreesPerRadian;
        v[0] = readFixed(r);
        v[7] = readFixed8(r);
        ShadowFlags s = readShadowFlags(r, ShadowFlagsLayout::WithOnTop);
        v[8] = s.passes;
        v[9] = bevelType(s);
        v[10] = s.knockout;
        return true;
    }
    case 5: {  // convolution
        f.kind = FilterKind::Convolution;
        uint32_t columns = r.readU8(), rows = r.readU8();
        v[0] = columns;
        v[1] = rows;
        v[3] = readFloat(r);
        v[4] = readFloat(r);
        // Up to 255 * 255 = 65025 values can be announced, so the loop gives up as soon as the
        // reader fails.
        for (uint32_t i = 0; i < columns * rows && !r.error; ++i)
            f.lists[0].push_back(readFloat(r));
        readColor(r, v[7], v[8]);
        uint32_t flags = r.readU8();
        v[5] = (flags & 1) != 0;  // preserveAlpha
        v[6] = (flags & 2) != 0;  // clamp
        return true;
    }
    case 6:  // colour matrix
        f.kind = FilterKind::ColorMatrix;
        for (int i = 0; i < 20; ++i)
            f.lists[0].push_back(readFloat(r));
        return true;
    default:
        return false;
    }
}

}  // namespace

// An unknown number still counts in the result: a count of 3 with one unknown entry returns 3 but
// appends 2 records.
int32_t readFromSwf(SwfReader& reader, FilterList* out) {
    if (reader.error || reader.position >= reader.readLimit()) {
        reader.error = 1;
        return -1;
    }
    int32_t count = int32_t(reader.readU8());
    for (int32_t i = 0; i < count; ++i) {
        if (reader.position >= reader.readLimit()) {
            reader.error = 1;
            return -1;
        }
        uint32_t id = reader.readU8();
        FilterRecord f;
        if (!readFilter(reader, id, f))
            continue;
        // Tested before the append, so a half-read record never reaches the list.
        if (reader.error)
            return -1;
        if (out)
            out->push_back(f);
    }
    return count;
}

}  // namespace tuvo
