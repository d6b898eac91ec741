// DXT1, DXT5 and ETC1 blocks decoded to pixels, and the YCoCg conversion,
// against a python program written from the published block rules (random
// blocks reach both palettes of each kind, both ETC1 modes and flips, and
// every index), plus the blocks whose endpoints are equal.
#include "player/image/TextureBlockDecoder.h"
#include "player/image/EtcBlockDecoder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "player/movie/swf/tests/PythonOracle.h"

namespace tuvo {
namespace {

// Input lines: "dxt1|dxt5|etc1|etc1alpha|ycocg width height hexbytes";
// output: the image as hex, 4 bytes a pixel (blue, green, red, alpha), over
// an image of bytes 0xab (what etc1alpha leaves).
constexpr const char* kOracle = R"PY(
import sys
def rgb565(c):
    r, g, b = c >> 11 & 31, c >> 5 & 63, c & 31
    return [b << 3 | b >> 2, g << 2 | g >> 4, r << 3 | r >> 2]
def colours(blk, four):
    c0, c1 = blk[0] | blk[1] << 8, blk[2] | blk[3] << 8
    p, q = rgb565(c0), rgb565(c1)
    if c0 > c1 or four:
        return [p, q, [(2 * a + b + 1) // 3 for a, b in zip(p, q)], [(a + 2 * b + 1) // 3 for a, b in zip(p, q)]]
    return [p, q, [(a + b) // 2 for a, b in zip(p, q)], [0, 0, 0]]
for line in sys.stdin:
    kind, w, h, data = line.split()
    w, h, data = int(w), int(h), bytes.fromhex(data)
    out = bytearray(b'\xab' * (4 * w * h))
    if kind.startswith('etc1'):
        mods = [(2, 8), (5, 17), (9, 29), (13, 42), (18, 60), (24, 80), (33, 106), (47, 183)]
        deltas = [0, 1, 2, 3, -4, -3, -2, -1]
        bw = (w + 3) // 4
        for by in range((h + 3) // 4):
            for bx in range(bw):
                blk = data[(by * bw + bx) * 8:(by * bw + bx + 1) * 8]
                diff, flip = blk[3] >> 1 & 1, blk[3] & 1
                if diff:
                    c1 = [blk[i] >> 3 for i in range(3)]
                    c2 = [(c1[i] + deltas[blk[i] & 7]) % 32 for i in range(3)]
                    c1 = [v << 3 | v >> 2 for v in c1]
                    c2 = [v << 3 | v >> 2 for v in c2]
                else:
                    c1 = [(blk[i] >> 4) * 17 for i in range(3)]
                    c2 = [(blk[i] & 15) * 17 for i in range(3)]
                cw = [blk[3] >> 5, blk[3] >> 2 & 7]
                msb = blk[4] << 8 | blk[5]
                lsb = blk[6] << 8 | blk[7]
                for x in range(4):
                    for y in range(4):
                        px, py = bx * 4 + x, by * 4 + y
                        if px >= w or py >= h:
                            continue
                        k = x * 4 + y
                        second = (y >= 2) if flip else (x >= 2)
                        base = c2 if second else c1
                        a, b = mods[cw[second]]
                        m = [a, b, -a, -b][(msb >> k & 1) * 2 + (lsb >> k & 1)]
                        r, g, bl = [max(0, min(255, v + m)) for v in base]
                        at = 4 * (py * w + px)
                        if kind == 'etc1alpha':
                            out[at + 3] = g
                        else:
                            out[at:at + 4] = bytes([bl, g, r, 255])
    elif kind == 'pvrtc':
        # Pixel by pixel: the four blocks around it on the wrapping grid.
        gw, gh = max(2, w // 4), max(2, h // 4)
        def twiddled(x, y):
            smaller, out, s, bit = min(gw, gh), 0, 0, 1
            while bit < smaller:
                if y & bit: out |= 1 << (2 * s)
                if x & bit: out |= 2 << (2 * s)
                bit, s = bit << 1, s + 1
            return out | ((x if gh < gw else y) >> s) << (2 * s)
        e4 = lambda v: v << 1 | v >> 3
        def endpoints(i):
            word = int.from_bytes(data[8 * i + 4:8 * i + 8], 'little')
            b, a = word >> 16, word & 0xffff
            if b & 0x8000: cb = [b >> 10 & 31, b >> 5 & 31, b & 31, 15]
            else: cb = [e4(b >> 8 & 15), e4(b >> 4 & 15), e4(b & 15), (b >> 12 & 7) * 2]
            if a & 0x8000: ca = [a >> 10 & 31, a >> 5 & 31, e4(a >> 1 & 15), 15]
            else:
                bl = a >> 1 & 7
                ca = [e4(a >> 8 & 15), e4(a >> 4 & 15), bl << 2 | bl >> 1, (a >> 12 & 7) * 2]
            return ca, cb
        full = [31 * 16, 31 * 16, 31 * 16, 15 * 16]
        for py in range(h):
            for px in range(w):
                x0, wx = (px - 2) // 4, (px - 2) % 4
                y0, wy = (py - 2) // 4, (py - 2) % 4
                sa, sb = [0] * 4, [0] * 4
                for bx, by, weight in ((x0, y0, (4 - wx) * (4 - wy)), (x0 + 1, y0, wx * (4 - wy)),
                                       (x0, y0 + 1, (4 - wx) * wy), (x0 + 1, y0 + 1, wx * wy)):
                    ca, cb = endpoints(twiddled(bx % gw, by % gh))
                    for k in range(4):
                        sa[k] += weight * ca[k]
                        sb[k] += weight * cb[k]
                a8 = [(sa[k] * 255 + full[k] // 2) // full[k] for k in range(4)]
                b8 = [(sb[k] * 255 + full[k] // 2) // full[k] for k in range(4)]
                own = twiddled(px // 4, py // 4)
                value = int.from_bytes(data[8 * own:8 * own + 4], 'little') >> (8 * (py % 4) + 2 * (px % 4)) & 3
                punch = data[8 * own + 4] & 1
                weight = [0, 4, 4, 8][value] if punch else [0, 3, 5, 8][value]
                c = [(a8[k] * (8 - weight) + b8[k] * weight + 4) // 8 for k in range(4)]
                if punch and value == 2:
                    c[3] = 0
                out[4 * (py * w + px):4 * (py * w + px) + 4] = bytes([c[2], c[1], c[0], c[3]])
    elif kind == 'ycocg':
        for i in range(w * h):
            b, g, r, a = data[4 * i:4 * i + 4]
            y, co, cg = a, r - 128, g - 128
            cl = lambda v: max(0, min(255, v))
            out[4 * i:4 * i + 4] = bytes([cl(y - co - cg), cl(y + cg), cl(y + co - cg), b])
    else:
        size = 8 if kind == 'dxt1' else 16
        bw = (w + 3) // 4
        for by in range((h + 3) // 4):
            for bx in range(bw):
                blk = data[(by * bw + bx) * size:(by * bw + bx + 1) * size]
                alphas = [255] * 16
                if kind == 'dxt5':
                    a0, a1 = blk[0], blk[1]
                    if a0 > a1:
                        t = [a0, a1] + [((7 - i) * a0 + i * a1 + 3) // 7 for i in range(1, 7)]
                    else:
                        t = [a0, a1] + [((5 - i) * a0 + i * a1 + 2) // 5 for i in range(1, 5)] + [0, 255]
                    bits = int.from_bytes(blk[2:8], 'little')
                    alphas = [t[bits >> 3 * k & 7] for k in range(16)]
                    blk = blk[8:]
                cs = colours(blk, kind == 'dxt5')
                bits = int.from_bytes(blk[4:8], 'little')
                for y in range(4):
                    for x in range(4):
                        px, py = bx * 4 + x, by * 4 + y
                        if px < w and py < h:
                            c = cs[bits >> (8 * y + 2 * x) & 3]
                            out[4 * (py * w + px):4 * (py * w + px) + 4] = bytes(c + [alphas[4 * y + x]])
    print(out.hex())
)PY";

// One image to decode. The same record feeds both sides of the comparison: its fields become a
// request line for the Python program, and later the arguments of the C++ decoder that is checked
// against the answer.
struct Case {
    // Written as the first word of the request line and compared again when the C++ decoder is
    // picked, so the spelling has to match in the Python script, the case table and the if chain.
    std::string kind;
    // In pixels, not blocks. They need not be multiples of 4: the DXT and ETC1 cases round up to
    // whole blocks, so 13 x 7 is stored as 4 x 2 blocks and the surplus pixels are dropped.
    int32_t width, height;
    // Has to hold exactly what the size calls for: 8 bytes a block for dxt1, etc1 and pvrtc, 16
    // for dxt5, and 4 bytes a pixel for ycocg. An empty input would leave the request line with
    // three fields, and the script unpacks four.
    std::vector<uint8_t> input;
};

// Two lowercase digits a byte, high half first, so 0xAB becomes "ab". This is the form Python's
// bytes.hex() prints, which lets the decoded image be compared with the answer as plain text.
std::string hexOf(const std::vector<uint8_t>& bytes) {
    static const char* digits = "0123456789abcdef";
    std::string s;
    for (uint8_t b : bytes) {
        s += digits[b >> 4];
        s += digits[b & 15];
    }
    return s;
}

// All cases are built first and sent to Python in one run, then decoded here one by one against
// the answer lines. The two equal-endpoint blocks are afterwards checked a second time against
// values written out in the test, which do not depend on the script.
TEST(TextureBlockDecoders, BlocksAndYCoCgDecodeAsThePublishedRulesSay) {
    // The fixed seed gives the same bytes on every run, so a failing case can be repeated. The
    // cases draw from this one generator in the order they are listed, so adding one in the middle
    // changes the data of those after it.
    std::mt19937 random(1228);
    auto bytes = [&](size_t n) {
        std::vector<uint8_t> v(n);
        // Keeps the low 8 bits of a 32-bit draw, one draw for each byte.
        for (uint8_t& b : v)
            b = uint8_t(random());
        return v;
    };
    std::vector<Case> cases = {
        {"dxt1", 16, 12, bytes(4 * 3 * 8)},
        {"dxt1", 13, 7, bytes(4 * 2 * 8)},
        {"dxt5", 16, 8, bytes(4 * 2 * 16)},
        {"dxt5", 6, 5, bytes(2 * 2 * 16)},
        {"ycocg", 9, 4, bytes(9 * 4 * 4)},
        {"etc1", 16, 12, bytes(4 * 3 * 8)},
        {"etc1", 7, 6, bytes(2 * 2 * 8)},
        {"etc1alpha", 8, 8, bytes(2 * 2 * 8)},
        {"etc1", 1, 1, bytes(8)},
        // PVRTC grids of 4 x 4, 8 x 2 (twiddled along the longer side) and
        // 2 x 2 blocks (an image below 8 x 8 still has four blocks).
        {"pvrtc", 16, 16, bytes(16 * 8)},
        {"pvrtc", 32, 8, bytes(16 * 8)},
        {"pvrtc", 8, 32, bytes(16 * 8)},
        {"pvrtc", 4, 4, bytes(4 * 8)},
    };
    // Equal endpoints: the three-colour palette and the alpha palette with
    // 0 and 255.
    std::vector<uint8_t> equal = {0x34, 0x12, 0x34, 0x12, 0xE4, 0xE4, 0xE4, 0xE4};
    // Both colours are 0x1234, so colour0 is not greater than colour1 and DXT1 takes its
    // three-colour palette. The index byte 0xE4 is 11 10 01 00 in binary, read from the low end:
    // the four pixels of every row use indices 0, 1, 2 and 3.
    cases.push_back({"dxt1", 4, 4, equal});
    // Two alphas of 0x80, then 3-bit indices. The bytes 88 C6 FA read as the little-endian number
    // 0xFAC688, which from its low end gives 0, 1, 2 and so on up to 7; pixels 0 to 7 thus use
    // every index once, and pixels 8 to 15 repeat them.
    std::vector<uint8_t> equalAlpha = {0x80, 0x80, 0x88, 0xC6, 0xFA, 0x88, 0xC6, 0xFA};
    // In a DXT5 block the alpha half comes before the colour half. The colour half here is the
    // DXT1 block again, but DXT5 uses four colours whatever the endpoint order, so index 3 gives
    // blue 165, green 69, red 16 instead of black.
    equalAlpha.insert(equalAlpha.end(), equal.begin(), equal.end());
    cases.push_back({"dxt5", 4, 4, equalAlpha});
    std::ostringstream requests;
    // One line for each case, in table order. The script answers line by line in the same order,
    // and that order is all that ties an answer to its case.
    for (const Case& c : cases)
        requests << c.kind << ' ' << c.width << ' ' << c.height << ' ' << hexOf(c.input) << '\n';
    std::string text = requests.str();
    bool ok = false;
    std::vector<uint8_t> answer = test::runPython(kOracle, std::vector<uint8_t>(text.begin(), text.end()), &ok);
    // Stops the test here, since without an answer every comparison below would fail for a reason
    // unrelated to the decoders.
    ASSERT_TRUE(ok) << "python3 must run the oracle";
    std::istringstream lines(std::string(answer.begin(), answer.end()));
    for (const Case& c : cases) {
        // Puts the kind and size, such as "dxt1 13x7", into the message of any failure inside the
        // loop.
        SCOPED_TRACE(c.kind + " " + std::to_string(c.width) + "x" + std::to_string(c.height));
        std::string expected;
        ASSERT_TRUE(std::getline(lines, expected));
        // The fill must equal the script's own 0xab fill: etc1alpha leaves blue, green and red
        // untouched, and those bytes are compared too. The buffer holds just the image, 364 bytes
        // for 13 x 7, with no room for the full 16 x 8 pixels its blocks cover.
        std::vector<uint8_t> out(size_t(c.width) * size_t(c.height) * 4, 0xAB);
        // The kinds are matched by name and the last branch takes whatever is left, so a new kind
        // without a branch of its own would be run through the YCoCg conversion.
        if (c.kind == "dxt1")
            decodeDxt1Image(c.input.data(), out.data(), c.width, c.height);
        else if (c.kind == "dxt5")
            decodeDxt5Image(c.input.data(), out.data(), c.width, c.height);
        else if (c.kind == "etc1" || c.kind == "etc1alpha")
            decodeEtc1Image(c.input.data(), out.data(), c.width, c.height,
                            c.kind == "etc1alpha" ? Etc1Target::AlphaOnly : Etc1Target::Pixels);
        else if (c.kind == "pvrtc")
            decodePvrtc4Image(c.input.data(), out.data(), c.width, c.height, false, c.input.size());
        else
            convertYCoCgToRgb(c.input.data(), out.data(), c.width, c.height);
        // Eight digits stand for one pixel, so the position of the first difference divided by 8
        // is the pixel's index, counted row by row.
        EXPECT_EQ(hexOf(out), expected);
    }
    // The three-colour palette's fourth colour is opaque black; the equal
    // alphas' palette ends with 0 and 255.
    std::vector<uint8_t> out(64);
    // Pixel 3 takes bits 6 and 7 of the index word, 0xE4 >> 6 = 3, and its four bytes start at
    // offset 12.
    decodeDxt1Image(equal.data(), out.data(), 4, 4);
    // Pixel 3 has index 3.
    EXPECT_EQ(out[12] | out[13] << 8 | out[14] << 16 | uint32_t(out[15]) << 24, 0xFF000000u);
    decodeDxt5Image(equalAlpha.data(), out.data(), 4, 4);
    // With equal alphas the palette is the two endpoints, four steps between them, then 0 and 255.
    // Had the eight-step palette been chosen, index 6 would give (2 * 128 + 5 * 128 + 3) / 7 = 128
    // instead of 0.
    EXPECT_EQ(out[6 * 4 + 3], 0);    // pixel 6: alpha index 6
    EXPECT_EQ(out[7 * 4 + 3], 255);  // pixel 7: alpha index 7
    // Index 5 is the last interpolated step, weighted 1 to 4: 642 / 5 = 128, the endpoint value
    // itself.
    EXPECT_EQ(out[5 * 4 + 3], (1 * 0x80 + 4 * 0x80 + 2) / 5);
}

TEST(TextureBlockDecoders, PvrtcStopsAtBlocksPastTheData) {
    // With every bit set, both endpoints of a block are opaque white, so each decoded byte is 255.
    // None can be mistaken for the 0xAB fill, which is what lets the count below prove that the
    // whole image was written.
    std::vector<uint8_t> blocks(16 * 8, 0xFF);
    // Grid 4 x 4: block (0, 0) needs its wrapped neighbour (3, 3), the
    // last of the 16; with 15 blocks given nothing is decoded, with 16 the
    // whole image.
    std::vector<uint8_t> out(16 * 16 * 4, 0xAB);
    // The last argument is the data's length in bytes. The vector still holds all 16 blocks; it is
    // the stated 120 bytes that make the decoder stop.
    decodePvrtc4Image(blocks.data(), out.data(), 16, 16, false, 15 * 8);
    EXPECT_EQ(out, std::vector<uint8_t>(16 * 16 * 4, 0xAB));
    // Decodes into the same buffer, which still holds the fill after the refused call.
    decodePvrtc4Image(blocks.data(), out.data(), 16, 16, false, 16 * 8);
    EXPECT_EQ(std::count(out.begin(), out.end(), uint8_t(0xAB)), 0);
    // intoAlpha writes the green into the alpha and nothing else.
    std::vector<uint8_t> alpha(16 * 16 * 4, 0x11);
    decodePvrtc4Image(blocks.data(), alpha.data(), 16, 16, true, blocks.size());
    // Steps a pixel at a time: offset 0 is blue, 1 green and 3 alpha. The expected alpha is the
    // green of the colour decode above, 255 here, which differs from the 0x11 fill, so a skipped
    // write would show.
    for (size_t i = 0; i < alpha.size(); i += 4) {
        EXPECT_EQ(alpha[i], 0x11);
        EXPECT_EQ(alpha[i + 3], out[i + 1]);
    }
}

}  // namespace
}  // namespace tuvo
