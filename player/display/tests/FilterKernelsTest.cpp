// The shadow family, the convolution and the displacement map over
// pictures, each against a python program written from the filter's
// definition: it works in the object's own coordinates with a separate
// destination of the grown bounds (the kernels here run in place on a
// picture that already holds the reach), sums every blur window in full,
// and treats the outside of the object by the definition's cases. Pictures
// must agree to the bit, and so must the reach (the python program's grown
// bounds).
#include <gtest/gtest.h>

#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "player/display/FilterPixels.h"
#include "player/image/BitmapDataCore.h"
#include "player/movie/swf/tests/PythonOracle.h"
#include "player/render/raster/GradientRamp.h"

namespace tuvo {
namespace {

// A premultiplied test object: an opaque block, a translucent one and a
// soft ramp of alpha, in a transparent field.
std::vector<uint32_t> testObject(int32_t w, int32_t h) {
    // Starts fully transparent, and the loop stores a value at each pixel, so what the three
    // shapes leave out stays 0. The filters take premultiplied pixels, so a colour channel here
    // must not exceed its alpha: the translucent block has alpha 0x80 and a largest channel of
    // 0x60.
    std::vector<uint32_t> px(size_t(w) * size_t(h), 0);
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x) {
            // The tests are tried in order and the first match wins. On the 16 x 13 object the
            // opaque block covers x 3 to 8, y 2 to 7, and the translucent one x 9 to 12, y 5 to
            // 10, so the two share an edge in rows 5 to 7. The ramp lies in row 11, below both.
            // Its alpha runs from 0 at x = 0 to 15 * 255 / 16 = 239 at x = 15, with blue at half
            // of that (119), which keeps it premultiplied.
            uint32_t v = 0;
            if (x >= 3 && x < 9 && y >= 2 && y < 8)
                v = 0xFFE08020u;
            else if (x >= 9 && x < 13 && y >= 5 && y < 11)
                v = 0x80102060u;
            else if (y == h - 2)
                v = uint32_t(x * 255 / w) << 24 | uint32_t(x * 255 / w / 2);
            px[size_t(y) * size_t(w) + size_t(x)] = v;
        }
    return px;
}

// Each word brings its own leading space, so the result can be appended straight to a request line
// that does not end in one, and two calls can follow each other. The oracles split on spaces and
// find the pixels by position, so the count passed here must be the one the header of the line
// announces.
std::string hexWords(const uint32_t* v, size_t n) {
    std::string out;
    char word[16];
    for (size_t i = 0; i < n; ++i) {
        std::snprintf(word, sizeof word, " %08x", v[i]);
        out += word;
    }
    return out;
}

// The filtered object in a picture of the object plus the filter's reach.
struct Picture {
    // Rows lie one after the other without padding: pixel (x, y) is at y * width + x. The oracles
    // print theirs in the same order.
    int32_t width = 0, height = 0;
    std::vector<uint32_t> pixels;
};

// Gives the filter the room it asks for: the picture is the object grown by the four sides of the
// reach, with the object placed at (left, top) and transparent pixels around it. The size is
// therefore itself a result, compared with the oracle's grown bounds before a pixel is looked at.
Picture filtered(const FilterRecord& f, const std::vector<uint32_t>& object, int32_t w, int32_t h) {
    FilterReach r = filterReach(f);
    Picture p;
    p.width = w + r.left + r.right;
    p.height = h + r.top + r.bottom;
    p.pixels.assign(size_t(p.width) * size_t(p.height), 0);
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x)
            p.pixels[size_t(y + r.top) * size_t(p.width) + size_t(x + r.left)] = object[size_t(y) * size_t(w) + size_t(x)];
    // The filter overwrites the picture in place, which is why the object is copied in first and
    // the caller's vector stays intact for the next case. The check is an EXPECT because gtest's
    // ASSERT macros need a function returning void; after a failure the picture is still returned
    // and compared.
    EXPECT_TRUE(filterPicture(f, p.pixels.data(), p.width, p.height, PictureAlpha::Transparent));
    return p;
}

// Runs the oracle over one request line per case; each answer line is
// "width height pixels...".
void expectOracleAgrees(const char* program, const std::vector<std::string>& requests,
                        const std::vector<Picture>& ours, const std::vector<std::string>& names) {
    // All cases go to a single Python run, one per line. The requests, pictures and names are
    // parallel vectors, so the caller must push to the three of them in step.
    std::string input;
    for (const std::string& line : requests)
        input += line + "\n";
    bool ok = false;
    std::vector<uint8_t> output = test::runPython(program, std::vector<uint8_t>(input.begin(), input.end()), &ok);
    // An ASSERT here leaves this helper, not the test that called it. That is enough because the
    // tests call it as their last step.
    ASSERT_TRUE(ok);
    std::istringstream answers(std::string(output.begin(), output.end()));
    // The answers are read as one stream of words, in the order of the requests. The sizes are
    // asserted before the pixels because the inner loop takes as many words as our picture has
    // pixels: with a different size, the words read for later cases would belong to other pixels.
    for (size_t i = 0; i < ours.size(); ++i) {
        int32_t w = 0, h = 0;
        answers >> w >> h;
        ASSERT_EQ(ours[i].width, w) << names[i];
        ASSERT_EQ(ours[i].height, h) << names[i];
        int mismatches = 0;
        for (size_t k = 0; k < ours[i].pixels.size(); ++k) {
            std::string word;
            answers >> word;
            // The word starts empty for each pixel, and stoul throws on an empty string, so output
            // that ends early fails the test instead of being compared as zeros.
            uint32_t expected = uint32_t(std::stoul(word, nullptr, 16));
            // The count goes up just for pixels that differ, since && skips the increment
            // otherwise. The first three are reported with their position, and the total follows
            // from the EXPECT after the loop. The position is streamed before std::hex, so it
            // stays decimal while the two pixels print in hex.
            if (ours[i].pixels[k] != expected && ++mismatches <= 3)
                ADD_FAILURE() << names[i] << " at " << k % size_t(w) << "," << k / size_t(w) << ": " << std::hex
                              << ours[i].pixels[k] << " expected " << expected;
        }
        EXPECT_EQ(mismatches, 0) << names[i];
    }
}

// Put in front of each oracle program, so the names defined here are shared by all three. The blur
// window is in integer weights: for w = 4 on a long line, box_params gives a = 16, c = 1, d = 8,
// that is three full pixels and half of one at either end, with the weights summing to g = 64. R
// is 2^24 / g rounded down plus one; without the one, a flat line could lose a level whenever g
// does not divide 2^24. Reads past the ends repeat the end pixel. A width, or half line length, of
// 1 or less leaves the line unblurred.
constexpr const char* kPixelFunctions = R"PY(
import math, struct, sys

def f32(v):
    return struct.unpack('f', struct.pack('f', v))[0]

def premultiply(pixel, factor):
    if factor == 0:
        return 0
    if factor >= 255:
        return pixel
    out = 0
    for s in (0, 8, 16, 24):
        t = ((pixel >> s) & 255) * factor
        out |= (((t + ((t + 127) >> 8) + 128) >> 8) & 255) << s
    return out

def unpremultiply(pixel):
    a = pixel >> 24
    if pixel == 0 or a == 255:
        return pixel
    r = 65280 // a
    out = pixel & 0xff000000
    for s in (0, 8, 16):
        out |= min(255, (((pixel >> s) & 255) * r + 127) >> 8) << s
    return out

def over(top, below):
    c = 256 - (top >> 24)
    out = 0
    for s in (0, 8, 16, 24):
        out |= (((top >> s) & 255) + ((((below >> s) & 255) * c) >> 8)) << s
    return out

def trunc_div(a, b):
    q = abs(a) // abs(b)
    return q if (a >= 0) == (b >= 0) else -q

def box_params(L, w):
    m = min(w, 254.0, L / 2.0)
    if not m > 1:
        return None
    shift = 0
    if m < 128:
        for i in range(7):
            if m < 2 ** (i + 1):
                shift = 6 - i
                break
    a = 1 << shift
    c = math.floor(m / 2 - 0.5)
    d = int(a * (m / 2 - 0.5) - a * c)
    g = a * (2 * c + 1) + 2 * d
    return a, c, d, (1 << 24) // g + 1

def blur_line(p, w, passes):
    L = len(p)
    prm = box_params(L, w)
    if prm is None:
        return list(p)
    a, c, d, R = prm
    for _ in range(passes):
        at = lambda k: p[min(max(k, 0), L - 1)]
        p = [((a * sum(at(k) for k in range(i - c, i + c + 1)) + d * (at(i - c - 1) + at(i + c + 1))) * R) >> 24
             for i in range(L)]
    return p
)PY";

// A request holds nine integers, five reals, two colours, 256 ramp words for gradients, then the
// object. The blurred alpha (inverted for inner shadows) is sampled at the offset in 256ths of a
// pixel; bevels subtract two opposite samples, and the sign picks the colour. For gradient bevels
// a difference of 0 gives (0 + 256) / 2 = 128, the middle of the ramp. The shadow at 0 degrees
// with distance 4 and blur 4 has dx = 4, dy = 0 and bx = by = 2 (Python rounds 2.5 to even), so 16
// x 13 grows to x 0 to 22, y -2 to 15: 22 x 17.
constexpr const char* kShadowOracle = R"PY(
SPREAD = [f32(v) for v in (0.0, 1.0, 2.1, 2.7, 3.1, 3.5, 3.8, 4.0, 4.2, 4.4, 4.6)]

def spread(q):
    return 0.0 if q <= 0 else SPREAD[q] if q <= 10 else float(q // 2)

for line in sys.stdin:
    f = line.split()
    if not f:
        continue
    (bevel, gradient, inner, knockout, composite, full, quality, w, h) = [int(v) for v in f[0:9]]
    distance, angle, blurx, blury, strength = [float(v) for v in f[9:14]]
    color, second = int(f[14], 16), int(f[15], 16)
    rest = f[16:]
    ramp = [int(v, 16) for v in rest[:256]] if gradient else []
    rest = rest[256:] if gradient else rest
    img = [int(v, 16) for v in rest]
    S = lambda x, y: img[y * w + x] if 0 <= x < w and 0 <= y < h else 0
    inside = lambda x, y: 0 <= x < w and 0 <= y < h

    strength = max(0, min(65280, math.trunc(strength * 256)))
    angle = math.fmod(angle, 360.0) * math.pi / 180
    ebx, eby = max(blurx, 1.0), max(blury, 1.0)
    F = spread(quality)
    bx, by = round((ebx * F + 1) * 0.5), round((eby * F + 1) * 0.5)
    phi = angle + 1.57079632
    u, v = distance * math.sin(phi), distance * math.cos(phi)
    r, psi = math.sqrt(u * u + v * v), math.atan2(u, v)
    X, Y = round(256 * r * math.sin(psi) + 65536), round(-256 * r * math.cos(psi) + 65536)
    dx, dy = trunc_div(X, 256) - 256, trunc_div(Y, 256) - 256
    fx, fy = X - trunc_div(X, 256) * 256, Y - trunc_div(Y, 256) * 256

    # The grown bounds G of the object (0, 0, w, h).
    if bevel:
        G = [-(bx + abs(dx)), w + bx + abs(dx), -(by + abs(dy)), h + by + abs(dy)]
    else:
        G = [min(0, dx - bx), w + max(0, bx + dx), min(0, dy - by), h + max(0, by + dy)]
    if inner:
        G = [max(G[0], 0), min(G[1], w), max(G[2], 0), min(G[3], h)]
    GW, GH = G[1] - G[0], G[3] - G[2]

    # The mask over the rectangle the samples read.
    if bevel:
        mx, my, mw, mh = G[0] - abs(dx), G[2] - abs(dy), GW + 2 * abs(dx), GH + 2 * abs(dy)
    else:
        mx, my, mw, mh = G[0] - dx, G[2] - dy, GW, GH
    MW, MH = mw + 2 * bx + 3, mh + 2 * by + 3
    e = round(eby - MH // 2) if eby > MH // 2 else 0
    MH += 2 * e
    ox, oy = mx - bx - 2, my - by - 2 - e
    inverted = inner and not bevel
    mask = [[255 if inverted else 0] * MW for _ in range(MH)]
    for y in range(MH):
        for x in range(MW):
            if inside(x + ox, y + oy):
                a = S(x + ox, y + oy) >> 24
                mask[y][x] = 255 - a if inverted else a
    if quality > 0 and (ebx > 1.00001 or eby > 1.00001):
        mask = [blur_line(row, ebx, quality) for row in mask]
        cols = [blur_line([mask[y][x] for y in range(MH)], eby, quality) for x in range(MW)]
        mask = [[cols[x][y] for x in range(MW)] for y in range(MH)]

    w1 = (256 - fx) * fy // 256
    w2 = fx * (256 - fy) // 256
    w3 = (256 - fx) * (256 - fy) // 256
    w0 = 256 - w1 - w2 - w3
    def m(x, y):
        return mask[y - oy][x - ox]
    def all_in(x, y):
        return ox <= x and x + 1 < ox + MW and oy <= y and y + 1 < oy + MH

    P1 = premultiply(color | 0xff000000, color >> 24)
    P2 = premultiply(second | 0xff000000, second >> 24)
    out = []
    for Y in range(GH):
        for X in range(GW):
            px, py = X + G[0], Y + G[2]
            if all_in(px - dx - 1, py - dy - 1):
                minus = (w0 * m(px - dx - 1, py - dy - 1) + w1 * m(px - dx, py - dy - 1) +
                         w2 * m(px - dx - 1, py - dy) + w3 * m(px - dx, py - dy)) >> 8
            else:
                minus = 0
            if bevel:
                plus = 0
                if all_in(px + dx, py + dy):
                    plus = (w3 * m(px + dx, py + dy) + w2 * m(px + dx + 1, py + dy) +
                            w1 * m(px + dx, py + dy + 1) + w0 * m(px + dx + 1, py + dy + 1)) >> 8
                t = plus - minus
            else:
                t = minus
            if gradient:
                i = (t * strength) >> 8
                if bevel:
                    i = trunc_div(i + 256, 2)
                C = ramp[max(0, min(255, i))]
            elif t >= 0:
                C = premultiply(P1, min(255, (t * strength) >> 8))
            else:
                C = premultiply(P2, min(255, (-t * strength) >> 8))
            s = S(px, py)
            sa = s >> 24
            D = s if (inner or full) and composite and not knockout else 0
            if not inner:
                if knockout:
                    D = premultiply(C, 255 - sa) if inside(px, py) and not full else C
                else:
                    D = over(C, D) if full and inside(px, py) else C
            elif not inside(px, py):
                D = 0
            elif not composite or knockout:
                D = premultiply(C, sa)
            elif D >> 24 == 255:
                D = over(C, D)
            else:
                D = premultiply(over(C, unpremultiply(D) | 0xff000000), D >> 24)
            if not knockout and not inner and not full and composite:
                D = over(s, D)
            out.append(D)
    print(GW, GH, " ".join("%08x" % v for v in out))
)PY";

// One row of the shadow table, a common form for kinds whose records are laid out differently. The
// oracle receives nearly all the fields whatever the kind, while shadowRecord drops those the kind
// has no place for. A field without a place must therefore stay neutral: distance and angle 0 for
// a glow, hideObject false for all but the drop shadow. Otherwise the two sides would work on
// different filters.
struct ShadowCase {
    const char* name;
    FilterKind kind;
    // distance, angle (degrees), blurX, blurY, strength, quality
    double distance, angle, blurX, blurY, strength, quality;
    // For bevels and gradient kinds inner is not read; bevelType 0 makes those inner.
    bool inner, knockout, hideObject;
    // The gradient glow uses it as well; for drop shadows and plain glows it has no effect.
    int bevelType;  // 0 inner, 1 outer, 2 full (bevels)
};

// Lays the case out in the order the kind's record keeps its values. The colours and alphas are
// fixed here and written again, as packed words, in the test's request, so a change to one must be
// made to the other.
FilterRecord shadowRecord(const ShadowCase& c) {
    FilterRecord f;
    f.kind = c.kind;
    double* v = f.values;
    switch (c.kind) {
    // An alpha of 0.75 is 191.25 of 255, which the test sends to the oracle as 0xBF.
    case FilterKind::DropShadow: {
        double values[] = {c.distance, c.angle, 0x3366CC, 0.75, c.blurX, c.blurY, c.strength, c.quality,
                           double(c.inner), double(c.knockout), double(c.hideObject)};
        std::copy(std::begin(values), std::end(values), v);
        break;
    }
    case FilterKind::Glow: {
        double values[] = {0x20E040, 0.9, c.blurX, c.blurY, c.strength, c.quality, double(c.inner), double(c.knockout)};
        std::copy(std::begin(values), std::end(values), v);
        break;
    }
    // Highlight with its alpha, then shadow with its alpha. The second alpha, 0.6, is 153 of 255,
    // the 0x99 of the test's second colour.
    case FilterKind::Bevel: {
        double values[] = {c.distance, c.angle, 0xFFFFF0, 1.0, 0x101040, 0.6, c.blurX, c.blurY, c.strength,
                           c.quality, double(c.bevelType), double(c.knockout)};
        std::copy(std::begin(values), std::end(values), v);
        break;
    }
    // Takes both gradient kinds, which share one layout. The colours, alphas and ratios go into
    // three lists that run in parallel, one entry per stop, so they must keep equal lengths.
    default: {
        double values[] = {c.distance, c.angle, 0, 0, 0, c.blurX, c.blurY, c.strength, c.quality,
                           double(c.bevelType), double(c.knockout)};
        std::copy(std::begin(values), std::end(values), v);
        f.lists[0] = {0xFF0000, 0x00FF00, 0x0000FF};
        f.lists[1] = {0.2, 1.0, 0.5};
        f.lists[2] = {0, 128, 255};
        break;
    }
    }
    return f;
}

// Each case is run twice from the same numbers: as a record through filtered(), and as a text line
// for the oracle. The oracle starts once, after the loop, with the lines of all cases.
TEST(FilterKernels, TheShadowFamilyMatchesItsDefinition) {
    using K = FilterKind;
    const ShadowCase cases[] = {
        {"drop shadow", K::DropShadow, 4, 45, 4, 4, 1, 1, false, false, false, 1},
        {"drop shadow at 0 degrees", K::DropShadow, 4, 0, 4, 4, 1, 1, false, false, false, 1},
        {"drop shadow, fractional offset, quality 2", K::DropShadow, 3.3, 200, 5.5, 2.5, 1.7, 2, false, false, false, 1},
        {"hard drop shadow (quality 0)", K::DropShadow, 2, 90, 4, 4, 1, 0, false, false, false, 1},
        {"inner drop shadow", K::DropShadow, 4, 0, 3, 3, 1, 1, true, false, false, 1},
        {"knocked-out drop shadow", K::DropShadow, 4, 135, 6, 2, 2, 3, false, true, false, 1},
        {"hidden object", K::DropShadow, 5, 60, 4, 4, 0.5, 1, false, false, true, 1},
        {"inner knockout", K::DropShadow, 3, 300, 4, 4, 1, 1, true, true, false, 1},
        {"tall blur on a short object", K::DropShadow, 1, 45, 2, 40, 1, 1, false, false, false, 1},
        {"glow", K::Glow, 0, 0, 6, 6, 2, 1, false, false, false, 1},
        {"inner glow", K::Glow, 0, 0, 5, 8, 1.5, 2, true, false, false, 1},
        {"knocked-out glow", K::Glow, 0, 0, 4, 4, 3, 1, false, true, false, 1},
        {"inner bevel", K::Bevel, 4, 45, 4, 4, 1, 1, false, false, false, 0},
        {"outer bevel", K::Bevel, 3, 120, 3, 5, 1.2, 2, false, false, false, 1},
        {"full bevel with knockout", K::Bevel, 2, 45, 4, 4, 1, 1, false, true, false, 2},
        {"full bevel", K::Bevel, 5, 10, 6, 3, 2, 1, false, false, false, 2},
        {"gradient glow", K::GradientGlow, 4, 45, 4, 4, 1, 1, false, false, false, 1},
        {"inner gradient glow", K::GradientGlow, 0, 0, 6, 6, 1.5, 2, false, false, false, 0},
        {"gradient bevel", K::GradientBevel, 4, 45, 4, 4, 1, 1, false, false, false, 0},
        {"full gradient bevel, knocked out", K::GradientBevel, 3, 250, 5, 5, 2, 1, false, true, false, 2},
    };
    constexpr int32_t w = 16, h = 13;
    std::vector<uint32_t> object = testObject(w, h);
    std::vector<std::string> requests, names;
    std::vector<Picture> ours;
    for (const ShadowCase& c : cases) {
        FilterRecord f = shadowRecord(c);
        bool bevel = c.kind == K::Bevel || c.kind == K::GradientBevel;
        bool gradient = c.kind == K::GradientGlow || c.kind == K::GradientBevel;
        // The oracle knows no kinds, just flags, so the kind is translated here. A kind with a
        // type gets inner and full from bevelType (0 and 2), and type 1 sets neither; the others
        // take inner from the case and are never full.
        bool typed = bevel || gradient;
        bool inner = typed ? c.bevelType == 0 : c.inner;
        bool full = typed && c.bevelType == 2;
        // Alpha in the top byte over the colours of shadowRecord: the glow's 0.9 is 229.5 of 255,
        // cut down to 229, 0xE5. Gradient kinds send these two words too, to keep the later fields
        // in place, but the oracle colours those from the ramp.
        uint32_t color = c.kind == K::DropShadow ? 0xBF3366CCu : c.kind == K::Glow ? 0xE520E040u : 0xFFFFFFF0u;
        uint32_t second = 0x99101040u;
        char head[256];
        // The order must match the unpacking at the top of the loop in kShadowOracle, which goes
        // by position. %.17g writes enough digits for Python to read back the very same double;
        // fewer could move a fractional offset such as that of distance 3.3 and break the
        // comparison to the bit.
        std::snprintf(head, sizeof head, "%d %d %d %d %d %d %d %d %d %.17g %.17g %.17g %.17g %.17g %08x %08x",
                      int(bevel), int(gradient), int(inner), int(c.knockout), int(!c.hideObject), int(full),
                      int(c.quality), w, h, c.distance, c.angle, c.blurX, c.blurY, c.strength, color, second);
        std::string line = head;
        if (gradient) {
            // The ramp is the rasterizer's (checked against pixman with the
            // gradient fills).
            GradientRecord stops{};
            // The same three stops as in shadowRecord, in packed form. Their alphas 0.2, 1 and 0.5
            // are 0x33, 0xFF and 0x80, so the 127.5 of the last one does not go down, unlike the
            // glow's 229.5 above.
            stops.count = 3;
            const uint32_t colors[] = {0x33FF0000u, 0xFF00FF00u, 0x800000FFu};
            const uint8_t ratios[] = {0, 128, 255};
            std::copy(std::begin(colors), std::end(colors), stops.colors);
            std::copy(std::begin(ratios), std::end(ratios), stops.ratios);
            uint32_t ramp[kGradientRampEntries];
            buildGradientRamp(stops, reinterpret_cast<uint8_t*>(ramp), kInterpolateRgb);
            // The oracle takes exactly 256 words as the ramp and the rest as pixels, so the ramp
            // must come before the object and at this length.
            line += hexWords(ramp, 256);
        }
        line += hexWords(object.data(), object.size());
        requests.push_back(line);
        names.push_back(c.name);
        ours.push_back(filtered(f, object, w, h));
    }
    // The joined program is a temporary that lives until the call returns, so the pointer from
    // c_str() stays valid throughout it.
    expectOracleAgrees((std::string(kPixelFunctions) + kShadowOracle).c_str(), requests, ours, names);
}

constexpr const char* kConvolutionOracle = R"PY(
for line in sys.stdin:
    f = line.split()
    if not f:
        continue
    cols, rows, w, h, preserve, clamp = [int(v) for v in f[0:6]]
    divisor, bias = f32(float(f[6])), f32(float(f[7]))
    default = int(f[8], 16)
    matrix = [f32(float(v)) for v in f[9:9 + cols * rows]]
    stored = [int(v, 16) for v in f[9 + cols * rows:]]
    img = [unpremultiply(v) for v in stored]
    hx, hy = cols >> 1, rows >> 1
    GW, GH = w + 2 * hx, h + 2 * hy
    if cols == 0 or rows == 0:
        # An empty window copies the object into the grown bounds.
        out = [stored[(Y - hy) * w + X - hx] if 0 <= X - hx < w and 0 <= Y - hy < h else 0
               for Y in range(GH) for X in range(GW)]
        print(GW, GH, " ".join("%08x" % v for v in out))
        continue
    # Single precision throughout: every product and sum is rounded to it.
    k = 1.0 if divisor == 0 else f32(1.0 / divisor)
    b = f32(bias - f32(0.499))

    def fetch(x, y):
        if clamp:
            return img[min(max(y, 0), h - 1) * w + min(max(x, 0), w - 1)]
        if 0 <= x < w and 0 <= y < h:
            return img[y * w + x]
        return default

    def channel(total):
        v = f32(total * k + b)
        return int(min(255.0, max(0.0, float(round(v)))))

    out = []
    for Y in range(GH):
        for X in range(GW):
            # The destination pixel shows the object's (X - hx, Y - hy).
            cx, cy = X - hx, Y - hy
            sums = [0.0] * 4
            for i in range(rows):
                for j in range(cols):
                    m = matrix[i * cols + j]
                    if m == 0:
                        continue
                    p = fetch(cx - cols // 2 + j, cy - rows // 2 + i)
                    for c in range(4):
                        sums[c] = f32(sums[c] + f32(m * ((p >> (8 * c)) & 255)))
            rgb = channel(sums[2]) << 16 | channel(sums[1]) << 8 | channel(sums[0])
            a = fetch(cx, cy) >> 24 if preserve else channel(sums[3])
            out.append(0xff000000 | rgb if a == 255 else premultiply(0xff000000 | rgb, a))
    print(GW, GH, " ".join("%08x" % v for v in out))
)PY";

TEST(FilterKernels, TheConvolutionMatchesItsDefinition) {
    // The matrix is given row by row and must hold columns * rows numbers, since the oracle finds
    // the first pixel by that count. The colour and alpha matter just where clamp is false.
    struct Case {
        const char* name;
        int32_t columns, rows;
        std::vector<double> matrix;
        double divisor, bias;
        bool preserveAlpha, clamp;
        uint32_t color;
        double alpha;
    } cases[] = {
        {"box average, clamped", 3, 3, {1, 1, 1, 1, 1, 1, 1, 1, 1}, 9, 0, false, true, 0, 0},
        {"box average into the default colour", 3, 3, {1, 1, 1, 1, 1, 1, 1, 1, 1}, 9, 0, false, false, 0x000000, 0},
        {"sharpen, alpha kept", 3, 3, {0, -1, 0, -1, 5, -1, 0, -1, 0}, 1, 0, true, true, 0, 0},
        {"emboss with a bias", 3, 3, {-2, -1, 0, -1, 1, 1, 0, 1, 2}, 1, 40.5, false, true, 0, 0},
        {"wide and short, odd divisor", 5, 2, {0.5, 1, 2, 1, 0.5, 0.25, 0, 0, 0, 0.25}, 3.3, -2, false, false, 0x40A0C0, 0.5},
        {"one weight doubling", 1, 1, {2}, 1, 0, true, true, 0, 0},
        {"zero divisor counts as one", 2, 2, {0.25, 0.25, 0.25, 0.25}, 0, 0, false, true, 0, 0},
        {"empty window copies", 0, 3, {}, 1, 0, false, true, 0, 0},
    };
    // For the case of 0 columns and 3 rows the window is empty, yet its reach still counts: half
    // of 3 adds a row above and one below, so the copy comes out 16 x 15.
    constexpr int32_t w = 16, h = 13;
    std::vector<uint32_t> object = testObject(w, h);
    std::vector<std::string> requests, names;
    std::vector<Picture> ours;
    for (const Case& c : cases) {
        FilterRecord f;
        f.kind = FilterKind::Convolution;
        // The 0 in third place stands where the matrix belongs in the argument order; the matrix
        // itself goes into the first list, and the 0 keeps the divisor and what follows at their
        // index.
        double values[] = {double(c.columns), double(c.rows), 0, c.divisor, c.bias, double(c.preserveAlpha),
                           double(c.clamp), double(c.color), c.alpha};
        std::copy(std::begin(values), std::end(values), f.values);
        f.lists[0] = c.matrix;
        std::ostringstream line;
        line.precision(17);
        char color[16];
        // The product is cut to an integer, and the 1e-7 keeps one that lands a hair below a whole
        // number from losing a level. An alpha of 0.5 gives 127.5 and so 0x7F.
        std::snprintf(color, sizeof color, "%08x", uint32_t(c.alpha * 255 + 1e-7) << 24 | c.color);
        // The divisor, bias and weights are sent already rounded to float, because the definition
        // works in single precision: 3.3 travels as 3.2999999523162842. The 17 digits set above
        // carry such a value over unchanged.
        line << c.columns << ' ' << c.rows << ' ' << w << ' ' << h << ' ' << int(c.preserveAlpha) << ' ' << int(c.clamp)
             << ' ' << float(c.divisor) << ' ' << float(c.bias) << ' ' << color;
        for (double m : c.matrix)
            line << ' ' << float(m);
        line << hexWords(object.data(), object.size());
        requests.push_back(line.str());
        names.push_back(c.name);
        ours.push_back(filtered(f, object, w, h));
    }
    expectOracleAgrees((std::string(kPixelFunctions) + kConvolutionOracle).c_str(), requests, ours, names);
}

// Components 1, 2, 4 and 8 pick red, green, blue and alpha; another code leaves its axis unmoved.
// Modes 0 to 3 wrap, clamp, ignore and fill with the colour, and mode 3 alone grows the picture.
// In the "colour" case the map's red is at most 88 from 128 and its blue 102, so 12 * 88 / 256
// gives 4 and 7.5 * 102 / 256 gives 2: 24 x 17. A red of 40 there moves by -88 * 3072 >> 8 =
// -1056, that is -5 pixels and 224/256, or -4.125, and blends four neighbours by the fraction.
constexpr const char* kDisplacementOracle = R"PY(
SHIFT = {1: 16, 2: 8, 4: 0, 8: 24}

for line in sys.stdin:
    f = line.split()
    if not f:
        continue
    w, h, mw, mh, px, py, cx, cy, mode = [int(v) for v in f[0:9]]
    sx, sy = float(f[9]), float(f[10])
    color = int(f[11], 16)
    transparent_map = int(f[12])
    # The view scale: the map's place, the displacement and the map itself
    # grow with it; the map's range is that of the map itself.
    vx, vy = float(f[13]), float(f[14])
    words = [int(v, 16) for v in f[15:]]
    mp = [unpremultiply(v) if transparent_map else v for v in words[:mw * mh]]
    img = words[mw * mh:]
    fill = premultiply(color | 0xff000000, color >> 24)

    def chan(c, code):
        return ((c >> SHIFT[code]) & 255) if code in SHIFT else None
    maxx = max([abs(chan(c, cx) - 128) for c in mp] if cx in SHIFT else [0])
    maxy = max([abs(chan(c, cy) - 128) for c in mp] if cy in SHIFT else [0])
    px, py = math.trunc(vx * px), math.trunc(vy * py)
    sx, sy = f32(sx * vx), f32(sy * vy)
    tw, th = math.trunc(mw * vx + 0.99), math.trunc(mh * vy + 0.99)
    if (tw, th) != (mw, mh):
        # Drawn unsmoothed at (tw + 1) / mw by (th + 1) / mh: each pixel the
        # one under its centre.
        mp = [mp[((2 * j + 1) * mh // (2 * (th + 1))) * mw + (2 * i + 1) * mw // (2 * (tw + 1))]
              for j in range(th) for i in range(tw)]
        mw, mh = tw, th
    if mode == 3:
        rx, ry = abs(math.trunc(sx * maxx / 256)), abs(math.trunc(sy * maxy / 256))
    else:
        rx, ry = 0, 0
    kx, ky = math.trunc(sx * 256), math.trunc(sy * 256)

    def src(x, y):
        if mode == 0:
            return img[(y % h) * w + (x % w)]
        if mode == 3:
            return img[y * w + x] if 0 <= x < w and 0 <= y < h else fill
        return img[min(max(y, 0), h - 1) * w + min(max(x, 0), w - 1)]

    GW, GH = w + 2 * rx, h + 2 * ry
    out = []
    for Y in range(GH):
        for X in range(GW):
            ox, oy = X - rx, Y - ry          # the object's pixel shown here
            mx, my = ox - px, oy - py        # the map's pixel over it
            if not (0 <= mx < mw and 0 <= my < mh):
                out.append(img[oy * w + ox] if 0 <= ox < w and 0 <= oy < h else fill)
                continue
            c = mp[my * mw + mx]
            dx = ((chan(c, cx) - 128) * kx) >> 8 if cx in SHIFT else 0
            dy = ((chan(c, cy) - 128) * ky) >> 8 if cy in SHIFT else 0
            x, y = ox + (dx >> 8), oy + (dy >> 8)
            if mode == 2:
                if not 0 <= x < w:
                    x = ox
                if not 0 <= y < h:
                    y = oy
            fx, fy = dx & 255, dy & 255
            if fx == 0 and fy == 0:
                out.append(src(x, y))
                continue
            q = [(src(x, y), (256 - fy) * (256 - fx) >> 8), (src(x + 1, y), (256 - fy) * fx >> 8),
                 (src(x, y + 1), fy * (256 - fx) >> 8), (src(x + 1, y + 1), fy * fx >> 8)]
            v = 0
            for s in (0, 8, 16, 24):
                v |= (sum(((p >> s) & 255) * wt for p, wt in q) >> 8) << s
            out.append(v)
    print(GW, GH, " ".join("%08x" % v for v in out))
)PY";

TEST(FilterKernels, TheDisplacementMapMatchesItsDefinition) {
    // A map of 10 x 9 pixels whose red and blue run across and down, with
    // translucent pixels on one side.
    BitmapDataCore* map = new BitmapDataCore();
    // Without a map there is nothing to compare, so a failure ends the test here. The 10 and 9 are
    // repeated in the loops below and in the request line.
    ASSERT_TRUE(map->construct(10, 9, true, 0));
    // Red goes from 40 to 211 across and blue from 230 down to 46, so both lie on either side of
    // 128, the value that moves nothing, and pixels are pulled in both directions. The last three
    // columns have alpha 0xC0, which makes the oracle's unpremultiplying count.
    for (int32_t y = 0; y < 9; ++y)
        for (int32_t x = 0; x < 10; ++x)
            map->setPixel32(x, y, (x < 7 ? 0xFFu : 0xC0u) << 24 | uint32_t(40 + x * 19) << 16 | 0x8000u |
                                      uint32_t(230 - y * 23));
    // The points and components are doubles here but must be whole numbers: the oracle reads them
    // with int(), which accepts "2" and rejects "2.5". The scales may have fractions.
    struct Case {
        const char* name;
        double pointX, pointY, componentX, componentY, scaleX, scaleY;
        int mode;
        uint32_t color;
        double alpha;
        // The view scale the filter is shown at.
        double viewX = 1, viewY = 1;
    } cases[] = {
        {"wrap", 2, 1, 1, 4, 6.5, -9.25, 0, 0, 0},
        {"clamp", -3, 2, 1, 4, 20, 12, 1, 0, 0},
        {"ignore", 4, 3, 4, 1, 30, -30, 2, 0, 0},
        {"colour", 1, 2, 1, 4, 12, 7.5, 3, 0xFF8000, 0.5},
        {"alpha and green channels", 0, 0, 8, 2, 16, 16, 3, 0x0000FF, 1},
        {"no channel on one axis", 3, 0, 3, 1, 10, 10, 0, 0, 0},
        {"map far outside", 40, 40, 1, 4, 10, 10, 1, 0, 0},
        // A scaled view reads the map drawn at its scale, at its point
        // scaled.
        {"view twice as large", 2, 1, 1, 4, 6.5, -9.25, 0, 0, 0, 2, 2},
        {"view larger across than down, colour", 1, 3, 1, 4, 12, 7.5, 3, 0xFF8000, 0.5, 1.5, 1.25},
        {"view smaller", 3, 2, 1, 4, 20, 12, 1, 0, 0, 0.5, 0.75},
    };
    constexpr int32_t w = 16, h = 13;
    std::vector<uint32_t> object = testObject(w, h);
    std::vector<std::string> requests, names;
    std::vector<Picture> ours;
    // Read back from the map instead of being computed again, so that the oracle starts from the
    // very words the map stores. It unpremultiplies them itself.
    std::vector<uint32_t> mapWords;
    for (int32_t y = 0; y < 9; ++y)
        for (int32_t x = 0; x < 10; ++x)
            mapWords.push_back(map->row(y)[x]);
    for (const Case& c : cases) {
        // The map is no number and goes in through setMap, and the point's y has a field of its
        // own, so the values hold just its x. The leading 0 keeps the others at their index.
        FilterRecord f;
        f.kind = FilterKind::DisplacementMap;
        f.setMap(map);
        double values[] = {0, c.pointX, c.componentX, c.componentY, c.scaleX, c.scaleY, double(c.mode),
                           double(c.color), c.alpha};
        std::copy(std::begin(values), std::end(values), f.values);
        f.pointY = c.pointY;
        // The record that runs has been scaled by filtersAtScale, while the request carries the
        // unscaled numbers and the view scale. The oracle does the scaling on its own, so the
        // comparison covers that function too. Cases at scale 1 take the same path.
        f = filtersAtScale({f}, c.viewX, c.viewY).front();
        std::ostringstream line;
        line.precision(17);
        char color[16];
        std::snprintf(color, sizeof color, "%08x", uint32_t(c.alpha * 255 + 1e-7) << 24 | c.color);
        // The 1 after the colour tells the oracle that the map has transparency, and the map's
        // pixels must come before the object's, as it cuts the words at 10 * 9.
        line << w << ' ' << h << " 10 9 " << c.pointX << ' ' << c.pointY << ' ' << c.componentX << ' ' << c.componentY
             << ' ' << c.mode << ' ' << float(c.scaleX) << ' ' << float(c.scaleY) << ' ' << color << " 1 "
             << c.viewX << ' ' << c.viewY << hexWords(mapWords.data(), mapWords.size()) << hexWords(object.data(), object.size());
        requests.push_back(line.str());
        names.push_back(c.name);
        ours.push_back(filtered(f, object, w, h));
    }
    // The map has to last through the filtered() calls of the loop. From here on the pictures and
    // request lines hold plain pixels and text, so this reference can go before the oracle runs.
    map->release();
    expectOracleAgrees((std::string(kPixelFunctions) + kDisplacementOracle).c_str(), requests, ours, names);
}

}  // namespace
}  // namespace tuvo
