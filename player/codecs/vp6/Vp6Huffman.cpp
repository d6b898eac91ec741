/*
 * Decodes the coefficient tokens of VP6 frames that use Huffman codes. Model probabilities become
 * leaf weights, the weights become code trees, and the token loop walks these trees bit by bit for
 * the six blocks of a macroblock. Trees must be rebuilt after a model change and before tokens are
 * read. The bit cache and the zero-block counts live in the context because they carry over
 * between macroblocks.
 */
#include <algorithm>
#include <cstring>

#include "player/codecs/vp6/Vp6Context.h"

namespace tuvo {

// Multiplies the branch probabilities along the path to each token, on a scale of about 256; t
// carries what is left for later tokens. With p[0], p[1] and p[2] at 128, token 11 gets 64, tokens
// 0 and 1 get 63 each, and t keeps 63.
void vp6TokenLeafWeights(const uint8_t* p, uint32_t* w)
{
    auto inv = [](uint32_t v) { return 255 - v; };
    w[11] = (p[1] * p[0]) >> 8;
    w[0] = (inv(p[1]) * p[0]) >> 8;
    w[1] = (p[2] * inv(p[0])) >> 8;
    uint32_t t = (inv(p[2]) * inv(p[0])) >> 8;
    uint32_t u = (t * p[3]) >> 8;
    w[2] = (u * p[4]) >> 8;
    uint32_t u2 = (u * inv(p[4])) >> 8;
    w[3] = (u2 * p[5]) >> 8;
    w[4] = (u2 * inv(p[5])) >> 8;
    t = (t * inv(p[3])) >> 8;
    u = (t * p[6]) >> 8;
    w[5] = (u * p[7]) >> 8;
    w[6] = (u * inv(p[7])) >> 8;
    t = (t * inv(p[6])) >> 8;
    u = (t * p[8]) >> 8;
    w[7] = (u * p[9]) >> 8;
    w[8] = (u * inv(p[9])) >> 8;
    t = (t * inv(p[8])) >> 8;
    w[9] = (t * p[10]) >> 8;
    w[10] = (t * inv(p[10])) >> 8;
}

void vp6RunLeafWeights(const uint8_t* r, uint32_t* w)
{
    auto inv = [](uint32_t v) { return 255 - v; };
    uint32_t a = (r[1] * r[0]) >> 8;
    w[0] = (a * r[2]) >> 8;
    w[1] = (a * inv(r[2])) >> 8;
    uint32_t b = (inv(r[1]) * r[0]) >> 8;
    w[2] = (b * r[3]) >> 8;
    w[3] = (b * inv(r[3])) >> 8;
    uint32_t base = (r[4] * inv(r[0])) >> 8;
    uint32_t c = (base * r[5]) >> 8;
    w[4] = (c * r[6]) >> 8;
    w[5] = (c * inv(r[6])) >> 8;
    uint32_t d = (base * inv(r[5])) >> 8;
    w[6] = (d * r[7]) >> 8;
    w[7] = (d * inv(r[7])) >> 8;
    w[8] = (inv(r[4]) * inv(r[0])) >> 8;
}

// An odd entry 2 * i + 1 is leaf i, an even one the index of the child's own pair. Merges fill the
// array from the end, so the root lands at 0. Weights 1, 1, 2 give {2, 5, 3, 1}: leaf 2 is code 1,
// leaf 1 is 00 and leaf 0 is 01. Needs 2 <= n <= 24.
void vp6BuildHuffmanTree(uint16_t* tree, uint32_t* weights, int n)
{
    struct Node {
        uint32_t weight;
        uint16_t child;
    };
    Node list[24];
    int count = 0;
    auto insert = [&](Node node) {
        int at = 0;
        // The strict comparison puts a node before others of equal weight; this tie rule shapes
        // the codes, so changing it would misread streams.
        while (at < count && list[at].weight < node.weight) {
            at++;
        }
        std::memmove(list + at + 1, list + at, sizeof(Node) * static_cast<size_t>(count - at));
        list[at] = node;
        count++;
    };
    for (int i = 0; i < n; i++) {
        if (weights[i] == 0) {
            weights[i] = 1;
        }
        insert(Node{weights[i], static_cast<uint16_t>(2 * i + 1)});
    }
    for (int d = n - 2; d >= 0; d--) {
        Node a = list[0], b = list[1];
        std::memmove(list, list + 2, sizeof(Node) * static_cast<size_t>(count - 2));
        count -= 2;
        tree[2 * d] = a.child;
        tree[2 * d + 1] = b.child;
        insert(Node{a.weight + b.weight, static_cast<uint16_t>(2 * d)});
    }
}

void vp6BuildHuffmanTrees(Vp6Context& c)
{
    uint32_t w[12];
    for (int plane = 0; plane < 2; plane++) {
        vp6TokenLeafWeights(c.dcNodes[plane], w);
        vp6BuildHuffmanTree(c.dcTree[plane], w, 12);
        for (int cls = 0; cls < 3; cls++) {
            for (int band = 0; band < 6; band++) {
                vp6TokenLeafWeights(c.ac[cls][plane][band], w);
                vp6BuildHuffmanTree(c.acTree[cls][plane][band], w, 12);
            }
        }
    }
    for (int table = 0; table < 2; table++) {
        vp6RunLeafWeights(c.run[table], w);
        vp6BuildHuffmanTree(c.runTree[table], w, 9);
    }
}

namespace {

int readBit(Vp6Context& c)
{
    if (c.huffmanBits == 0) {
        c.huffmanCache = 0;
        for (int i = 0; i < 4; i++) {
            c.huffmanCache <<= 8;
            // Past the end the cache is filled with zeros, so reading goes on without touching
            // memory there.
            if (c.huffmanData < c.huffmanEnd) {
                c.huffmanCache |= *c.huffmanData++;
            }
        }
        c.huffmanBits = 32;
    }
    c.huffmanBits--;
    return static_cast<int>((c.huffmanCache >> c.huffmanBits) & 1);
}

int readRaw(Vp6Context& c, int n)
{
    int v = 0;
    for (int i = 0; i < n; i++) {
        v = (v << 1) | readBit(c);
    }
    return v;
}

int readTree(Vp6Context& c, const uint16_t* tree)
{
    int x = 0;
    for (;;) {
        int child = tree[x + readBit(c)];
        if (child & 1) {
            return child >> 1;
        }
        x = child;
    }
}

// Codes 0 to 73 in 2 to 9 bits: 01 is 1, 10 11 is 5, and 11 1 000101 is 15.
int readZeroBlockCount(Vp6Context& c)
{
    int v = readRaw(c, 2);
    if (v < 2) {
        return v;
    }
    if (v == 2) {
        return 2 + readRaw(c, 2);
    }
    if (readBit(c) == 0) {
        return 6 + readRaw(c, 2);
    }
    return 10 + readRaw(c, 6);
}

// Takes tokens 1 to 10. Token 7 with extra bits 101 is 11 + 5 = 16, and the sign bit comes last.
int readTokenValue(Vp6Context& c, int token)
{
    static const int kBase[6] = {5, 7, 11, 19, 35, 67};
    static const int kBits[6] = {1, 2, 3, 4, 5, 11};
    int magnitude = token <= 4 ? token : kBase[token - 5] + readRaw(c, kBits[token - 5]);
    return readBit(c) ? -magnitude : magnitude;
}

}  // namespace

void vp6DecodeTokensHuffman(Vp6Context& c)
{
    for (int b = 0; b < 6; b++) {
        int plane = b < 4 ? 0 : 1;
        int16_t* coeffs = c.coefficientsOf[b];
        int cls = 0;
        int k = 0;
        bool done = false;
        // A pending count means this DC is zero and has no token; the AC part is still read.
        if (c.zeroBlocks[plane][0] > 0) {
            c.zeroBlocks[plane][0]--;
        } else {
            int token = readTree(c, c.dcTree[plane]);
            if (token == 11) {
                c.blockSelector[b] = c.selector[0];
                done = true;
            } else if (token == 0) {
                c.zeroBlocks[plane][0] = readZeroBlockCount(c);
            } else {
                int v = readTokenValue(c, token);
                coeffs[0] = static_cast<int16_t>(v);
                // The class of the value just read, 0 for zero, 1 for plus or minus one, 2 for
                // larger, picks the next tree.
                cls = (v == 1 || v == -1) ? 1 : 2;
            }
        }
        if (done) {
            continue;
        }
        if (c.zeroBlocks[plane][1] > 0) {
            c.zeroBlocks[plane][1]--;
            c.blockSelector[b] = c.selector[1];
            continue;
        }
        k = 1;
        while (k < 64) {
            int token = readTree(c, c.acTree[cls][plane][c.bandTable[k]]);
            if (token == 0) {
                int leaf = readTree(c, c.runTree[k < 6 ? 0 : 1]);
                // Leaves 0 to 7 skip 1 to 8 positions, leaf 8 skips 9 to 72. Skipped coefficients
                // are not written and rely on the block being cleared beforehand.
                k += leaf < 8 ? leaf + 1 : 9 + readRaw(c, 6);
                cls = 0;
                continue;
            }
            if (token == 11) {
                // Ending at the first AC position also tells how many following blocks of this
                // plane have no AC.
                if (k == 1) {
                    c.zeroBlocks[plane][1] = readZeroBlockCount(c);
                }
                break;
            }
            int v = readTokenValue(c, token);
            coeffs[c.decodeScan[k]] = static_cast<int16_t>(v);
            cls = (v == 1 || v == -1) ? 1 : 2;
            k++;
        }
        // A long run can carry k past 64, and a full block ends at 64, so the index is held at 63.
        c.blockSelector[b] = c.selector[std::min(k, 63)];
    }
}

}  // namespace tuvo
