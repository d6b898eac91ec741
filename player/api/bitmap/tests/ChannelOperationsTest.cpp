// merge, copyChannel and paletteMap on random pixels against a python
// program that computes each case from the operations' rules: the
// two-bitmap clip, straight colours read from premultiplied stores, the
// per-channel formulas in 32-bit arithmetic, and the result stored
// premultiplied (or with alpha 255 when opaque).
#include <gtest/gtest.h>

#include <cstdio>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "player/api/bitmap/BitmapOperations.h"
#include "player/image/BitmapDataCore.h"
#include "player/image/PixelConversions.h"
#include "player/movie/swf/tests/PythonOracle.h"

namespace tuvo {
namespace {

// Each case is one line: op, parameters, the two bitmaps (width, height,
// transparent, stored pixels) and the source rectangle and point; the
// answer is the destination's stored pixels.
constexpr const char* kOracle = R"PY(
import sys

def unpremultiply(p):
    a = p >> 24
    if p == 0 or a == 255:
        return p
    f = 65280 // a
    out = p & 0xff000000
    for s in (0, 8, 16):
        out |= min(255, (((p >> s) & 0xff) * f + 127) >> 8) << s
    return out

def premultiply(w):
    a = w >> 24
    if a == 0:
        return 0
    if a == 255:
        return w
    out = 0
    p = w | 0xff000000
    for s in (0, 8, 16, 24):
        t = ((p >> s) & 0xff) * a
        out |= ((t + ((t + 127) >> 8) + 128) >> 8 & 0xff) << s
    return out

def clip(sw, sh, dw, dh, rect, px, py):
    x0, x1, y0, y1 = rect
    l, r, t, b = min(x0, x1), max(x0, x1), min(y0, y1), max(y0, y1)
    sl, sr, st, sb = max(l, 0), min(r, sw), max(t, 0), min(b, sh)
    if sl >= sr or st >= sb:
        return None
    dl, dr = px + (sl - l), px + (sr - l)
    dt, db = py + (st - t), py + (sb - t)
    cl, cr, ct, cb = max(dl, 0), min(dr, dw), max(dt, 0), min(db, dh)
    if cl >= cr or ct >= cb:
        return None
    sl += cl - dl; sr -= dr - cr; st += ct - dt; sb -= db - cb
    return (sl, st, cl, ct, sr - sl, sb - st)

def i32(v):
    v &= 0xffffffff
    return v - (1 << 32) if v & 0x80000000 else v

CH = {1: 16, 2: 8, 4: 0, 8: 24}

for line in sys.stdin:
    w = line.split()
    op = w[0]
    n = {'merge': 4, 'copy': 2, 'palette': 4}[op]
    params = w[1:1 + n]
    k = 1 + n
    sw, sh, stp = int(w[k]), int(w[k + 1]), w[k + 2] == '1'; k += 3
    src = [int(v, 16) for v in w[k:k + sw * sh]]; k += sw * sh
    dw, dh, dtp = int(w[k]), int(w[k + 1]), w[k + 2] == '1'; k += 3
    dst = [int(v, 16) for v in w[k:k + dw * dh]]; k += dw * dh
    rect = [int(v) for v in w[k:k + 4]]; px, py = int(w[k + 4]), int(w[k + 5])
    tables = []
    if op == 'palette':
        k += 6
        for present in params:
            if present == '1':
                tables.append([int(v) for v in w[k:k + 256]]); k += 256
            else:
                tables.append(None)
    c = clip(sw, sh, dw, dh, rect, px, py)
    if c:
        sx, sy, dx, dy, cw, chh = c
        for y in range(chh):
            for x in range(cw):
                s = src[(sy + y) * sw + sx + x]
                di = (dy + y) * dw + dx + x
                d = dst[di]
                if stp: s = unpremultiply(s)
                if dtp: d = unpremultiply(d)
                if op == 'merge':
                    out = 0
                    for m, sh_ in zip((int(v) for v in params), (16, 8, 0, 24)):
                        m = i32(m)
                        v = i32(m * ((s >> sh_) & 0xff) + i32(256 - m) * ((d >> sh_) & 0xff))
                        out |= ((v >> 8) & 0xff) << sh_
                    wv = out
                elif op == 'copy':
                    fc, tc = int(params[0]), int(params[1])
                    v = (s >> CH[fc]) & 0xff if fc in CH else 0
                    wv = d
                    if tc in CH:
                        wv = (d & ~(0xff << CH[tc]) & 0xffffffff) | (v << CH[tc])
                else:
                    total = 0
                    for t, sh_ in zip(tables, (16, 8, 0, 24)):
                        ch = (s >> sh_) & 0xff
                        total += t[ch] if t is not None else (s & (0xff << sh_))
                    wv = total & 0xffffffff
                dst[di] = premultiply(wv) if dtp else (wv | 0xff000000)
    print(' '.join('%08x' % v for v in dst))
)PY";

// Pixels lie row after row without padding, so pixel (x, y) is stored[y * width + x]. The same
// words go to the python program as text and into a BitmapDataCore, so both sides start from one
// input.
struct Bitmap {
    int32_t width, height;
    bool transparent;
    std::vector<uint32_t> stored;
};

// The op decides how params is read: four multipliers for merge, source and destination channel
// codes for copy, and four 0 or 1 flags for palette that tell which tables exist. The oracle takes
// its token counts from the same op names, so a new op needs an entry in its table as well.
struct Case {
    const char* name;
    std::string op;
    // 64 bits wide so that a multiplier such as 0xFFFFFFFF is printed to the oracle as 4294967295
    // and still narrows to the same 32 bits for the C++ call.
    std::vector<int64_t> params;
    bool sourceTransparent, destTransparent;
    // The initialisers run xmin, xmax, ymin, ymax, not corner by corner: {0, 7, 0, 5} is 7 wide
    // and 5 high.
    SRECT rect;
    int32_t pointX, pointY;
};

// Random colours in the stored form of the bitmap (premultiplied when
// transparent, alpha 255 otherwise); a few fully transparent pixels.
Bitmap randomBitmap(std::mt19937& random, int32_t width, int32_t height, bool transparent) {
    // One draw is taken per pixel whether or not the bitmap is transparent, so turning a case's
    // transparency on or off leaves the random numbers of later cases unchanged.
    Bitmap b{width, height, transparent, {}};
    for (int32_t i = 0; i < width * height; ++i) {
        uint32_t color = random();
        if (!transparent)
            color |= 0xFF000000u;
        else if (i % 11 == 3)
            color &= 0x00FFFFFFu;
        // The stored form must already be valid here, because neither coreOf nor the oracle
        // converts what it is given; the oracle unpremultiplies a transparent bitmap's words
        // before it uses them.
        b.stored.push_back(transparent ? premultiplyColor(color) : color);
    }
    return b;
}

// The caller owns the returned core and must release() it. A failed construction is reported with
// EXPECT, since gtest's ASSERT macros cannot be used in a function that returns a value.
BitmapDataCore* coreOf(const Bitmap& b) {
    auto* core = new BitmapDataCore();
    EXPECT_TRUE(core->construct(b.width, b.height, b.transparent, 0));
    // Writing through row() puts the words into the store as they are, with no colour conversion
    // on the way.
    for (int32_t y = 0; y < b.height; ++y)
        for (int32_t x = 0; x < b.width; ++x)
            core->row(y)[x] = b.stored[size_t(y * b.width + x)];
    return core;
}

// Appends width, height, a 1 or 0 for transparency and then the pixels, each token led by a space.
// The oracle splits on whitespace and finds the end of the pixels from width * height, so the
// order and the counts must stay as they are.
void writeBitmap(std::ostringstream& out, const Bitmap& b) {
    out << ' ' << b.width << ' ' << b.height << ' ' << (b.transparent ? 1 : 0);
    // Room for exactly one space, eight hex digits and the terminating null.
    char hex[10];
    for (uint32_t p : b.stored) {
        std::snprintf(hex, sizeof hex, " %08x", p);
        out << hex;
    }
}

// Runs the oracle once over all requests and returns one pixel list per output line, in request
// order. If python fails, the EXPECT records it and whatever was printed is still parsed; the
// caller has to check the number of answers before it indexes them.
std::vector<std::vector<uint32_t>> oracleAnswers(const std::string& requests) {
    bool ok = false;
    std::vector<uint8_t> output =
        test::runPython(kOracle, std::vector<uint8_t>(requests.begin(), requests.end()), &ok);
    EXPECT_TRUE(ok) << "python3 must run the oracle";
    std::vector<std::vector<uint32_t>> answers;
    std::istringstream in(std::string(output.begin(), output.end()));
    for (std::string line; std::getline(in, line);) {
        std::istringstream words(line);
        std::vector<uint32_t> pixels;
        for (std::string w; words >> w;)
            pixels.push_back(uint32_t(std::stoul(w, nullptr, 16)));
        answers.push_back(pixels);
    }
    return answers;
}

// The first loop builds the bitmaps and the request text, one python run answers them all, and the
// second loop repeats each case in C++ on the same pixels. sources, dests and palettes therefore
// have to stay in step with cases by index.
TEST(ChannelOperations, MatchTheirRulesComputedByPython) {
    const SRECT whole{0, 7, 0, 5};
    // Two columns and one row lie outside the source. With the point (2, 1), as in the uint merge,
    // source pixel (0, 0) lands on (4, 2), and the 6 by 5 destination then leaves an area 2 wide
    // and 3 high.
    const SRECT partlyOutside{-2, 4, -1, 3};
    // Both axes have their ends swapped; the oracle orders them first, which gives columns 1 to 5
    // and rows 0 to 3.
    const SRECT reversed{6, 1, 4, 0};
    std::vector<Case> cases = {
        {"merge halves", "merge", {128, 128, 128, 128}, true, true, whole, 0, 0},
        {"merge all source", "merge", {256, 256, 256, 256}, false, true, whole, 0, 0},
        {"merge all destination", "merge", {0, 0, 0, 0}, true, true, whole, 0, 0},
        {"merge above 256", "merge", {512, 300, 1000, 700}, true, true, whole, 1, 1},
        {"merge above 256 opaque", "merge", {512, 257, 4096, 512}, false, false, whole, 0, 0},
        {"merge uint beyond int32", "merge", {0xFFFFFFFF, 0x80000000, 0x7FFFFFFF, 3000000000}, true, true,
         partlyOutside, 2, 1},
        {"merge into opaque keeps alpha", "merge", {10, 20, 30, 200}, true, false, reversed, 0, 0},
        {"copy alpha to red opaque", "copy", {8, 1}, true, false, whole, 0, 0},
        {"copy red to alpha", "copy", {1, 8}, false, true, whole, 0, 0},
        {"copy green to blue", "copy", {2, 4}, true, true, partlyOutside, 3, 2},
        {"copy into alpha of opaque", "copy", {4, 8}, true, false, whole, 0, 0},
        {"copy unknown source", "copy", {3, 2}, true, true, whole, 0, 0},
        {"copy unknown source opaque", "copy", {16, 1}, false, false, whole, 1, 0},
        {"copy unknown destination", "copy", {1, 3}, true, true, whole, 0, 0},
        {"copy zero codes", "copy", {0, 0}, false, true, reversed, 2, 2},
        {"palette none", "palette", {0, 0, 0, 0}, true, true, whole, 0, 0},
        {"palette all", "palette", {1, 1, 1, 1}, true, true, whole, 0, 0},
        {"palette red carries", "palette", {1, 0, 0, 0}, false, true, partlyOutside, 1, 1},
        {"palette green and alpha opaque", "palette", {0, 1, 0, 1}, true, false, whole, 0, 0},
    };
    // The seed is fixed and the standard defines the output of mt19937, so a failing pixel comes
    // back on the next run.
    std::mt19937 random(20261228);
    std::ostringstream requests;
    std::vector<Bitmap> sources, dests;
    std::vector<std::vector<int32_t>> palettes;
    for (const Case& c : cases) {
        // The two widths differ, so code that uses one bitmap's row length for the other shows up
        // as wrong pixels. It also means that the whole source rectangle at (0, 0) loses its
        // seventh column to the clip.
        Bitmap source = randomBitmap(random, 7, 5, c.sourceTransparent);
        Bitmap dest = randomBitmap(random, 6, 5, c.destTransparent);
        requests << c.op;
        for (int64_t p : c.params)
            requests << ' ' << p;
        writeBitmap(requests, source);
        writeBitmap(requests, dest);
        // The oracle unpacks these as x0, x1, y0, y1 and then the point, which is the field order
        // of the initialisers above.
        requests << ' ' << c.rect.xmin << ' ' << c.rect.xmax << ' ' << c.rect.ymin << ' ' << c.rect.ymax << ' '
                 << c.pointX << ' ' << c.pointY;
        // Made and stored for merge and copy cases too, where it stays zero, so that palettes[i]
        // belongs to cases[i].
        std::vector<int32_t> tables(4 * 256, 0);
        if (c.op == "palette") {
            for (int t = 0; t < 4; ++t) {
                // An absent table sends nothing, as the oracle reads 256 entries only after a flag
                // of 1.
                if (!c.params[size_t(t)])
                    continue;
                for (int i = 0; i < 256; ++i) {
                    // Entries spill out of their channel: a red entry above
                    // 0x00ff0000 carries into alpha; negative ones borrow.
                    int32_t v = int32_t(random());
                    // Bit 24 makes the spill. The source of "palette red carries" is opaque, so an
                    // entry 0x01FF0101 added to alpha 0xFF000000 totals 0x100FF0101, of which 32
                    // bits keep 0x00FF0101: alpha has wrapped to 0. The 0x0101 below may likewise
                    // carry out of blue and green.
                    if (t == 0)
                        v = int32_t((uint32_t(v) & 0x01FF0000u) | 0x00010101u);
                    tables[size_t(t * 256 + i)] = v;
                    // Printed as a signed decimal; python adds the entries as signed numbers and
                    // masks the total to 32 bits, which equals a wrapping 32-bit sum.
                    requests << ' ' << v;
                }
            }
        }
        // The line end closes the case, since the oracle handles one line at a time.
        requests << '\n';
        sources.push_back(source);
        dests.push_back(dest);
        palettes.push_back(tables);
    }
    auto expected = oracleAnswers(requests.str());
    // Must hold before the loop below, which indexes expected by case; a python run that stopped
    // early would give fewer lines.
    ASSERT_EQ(expected.size(), cases.size());
    for (size_t i = 0; i < cases.size(); ++i) {
        const Case& c = cases[i];
        BitmapDataCore* source = coreOf(sources[i]);
        BitmapDataCore* dest = coreOf(dests[i]);
        if (c.op == "merge") {
            uint32_t m[4];
            // The narrowing keeps the low 32 bits, and the oracle reads the same bits as signed:
            // 0xFFFFFFFF is -1 there, which weighs the destination with 256 + 1 = 257.
            for (int k = 0; k < 4; ++k)
                m[k] = uint32_t(c.params[size_t(k)]);
            mergeBitmaps(*dest, *source, c.rect, c.pointX, c.pointY, m);
        } else if (c.op == "copy") {
            copyChannel(*dest, *source, c.rect, c.pointX, c.pointY, uint32_t(c.params[0]), uint32_t(c.params[1]));
        } else {
            // A null entry stands for an absent table, in which case the source's own channel bits
            // go into the sum. The pointers reach into palettes, which no longer grows at this
            // point.
            const int32_t* tables[4] = {};
            for (int k = 0; k < 4; ++k)
                if (c.params[size_t(k)])
                    tables[k] = &palettes[i][size_t(k * 256)];
            paletteMapTo(*dest, *source, c.rect, c.pointX, c.pointY, tables);
        }
        // Read through row(), so the comparison is on stored words, premultiplied where the
        // destination is transparent, and not on straight colours.
        std::vector<uint32_t> got;
        for (int32_t y = 0; y < dest->height(); ++y)
            for (int32_t x = 0; x < dest->width(); ++x)
                got.push_back(dest->row(y)[x]);
        ASSERT_EQ(expected[i].size(), got.size()) << c.name;
        // The 6 in the message is the destination width passed to randomBitmap above; the two have
        // to change together.
        for (size_t p = 0; p < got.size(); ++p)
            EXPECT_EQ(got[p], expected[i][p]) << c.name << " pixel " << p % 6 << "," << p / 6;
        source->release();
        dest->release();
    }
}

// A check by hand that needs no python, with one pixel in which each colour channel has a
// multiplier of a different kind.
TEST(ChannelOperations, MergeTakesAMultiplierAbove256AsItIs) {
    // (512 * 200 + (256 - 512) * 100) >> 8 = 300, of which the low byte 0x2C.
    auto* source = new BitmapDataCore();
    auto* dest = new BitmapDataCore();
    ASSERT_TRUE(source->construct(1, 1, false, 0xFFC8C8C8u));
    ASSERT_TRUE(dest->construct(1, 1, false, 0xFF646464u));
    // In the order red, green, blue, alpha. Green at 256 takes the source's 0xC8 and blue at 0
    // keeps the destination's 0x64, while alpha gives (512 * 255 - 256 * 255) >> 8 = 255. With
    // red's 0x2C that makes 0xFF2CC864.
    const uint32_t m[4] = {512, 256, 0, 512};
    mergeBitmaps(*dest, *source, SRECT{0, 1, 0, 1}, 0, 0, m);
    EXPECT_EQ(dest->row(0)[0], 0xFF2CC864u);
    source->release();
    dest->release();
}

}  // namespace
}  // namespace tuvo
