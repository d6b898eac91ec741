/*
 * Keeps the adaptive probability models of the VP6 decoder and turns them into the tables the
 * macroblock code reads. vp6PrepareModels is called for each picture before its macroblocks: it
 * loads defaults on a key picture or parses mode and vector updates on an inter picture, then
 * reads the coefficient updates from the same decoder. Models live in Vp6Context and carry over
 * between pictures, so an entry that isn't updated keeps its value. Derived tables (mode trees, DC
 * contexts, scan order) are rebuilt from the stored models.
 */
#include <algorithm>
#include <cstring>

#include "player/codecs/vp6/Vp6Context.h"

namespace tuvo {

// Maps a zigzag index to its natural position, 8 * row + column: index 3 is 16, which is row 2,
// column 0.
const uint8_t kVp6Zigzag[64] = {
    0,  1,  8,  16, 9,  2,  3,  10, 17, 24, 32, 25, 18, 11, 4,  5,  12, 19, 26, 33, 40, 48,
    41, 34, 27, 20, 13, 6,  7,  14, 21, 28, 35, 42, 49, 56, 57, 50, 43, 36, 29, 22, 15, 23,
    30, 37, 44, 51, 58, 59, 52, 45, 38, 31, 39, 46, 53, 60, 61, 54, 47, 55, 62, 63,
};

// Coefficient band of each scan index (index 0 is the DC and unused).
const int8_t kVp6BoolBands[65] = {
    -1, 0, 1, 1, 1, 2, 2, 2, 2, 2, 2, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4,
    4,  4, 4, 4, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 7,
};
// Agrees with the bool bands up to index 10, then keeps everything from 11 to 63 in band 3.
const int8_t kVp6HuffmanBands[65] = {
    -1, 0, 1, 1, 1, 2, 2, 2, 2, 2, 2, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3,
    3,  3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3,
};

// Per component: the long-form flag, the sign, seven short-tree nodes and eight long-form bits. As
// in the other update tables, a value is the chance in 256 of a 0 bit, meaning no change, so high
// entries make updates rare.
const uint8_t kVp6VectorUpdate[2][17] = {
    {237, 246, 253, 253, 254, 254, 254, 254, 254, 254, 254, 254, 254, 254, 250, 250, 252},
    {231, 243, 245, 253, 254, 254, 254, 254, 254, 254, 254, 254, 254, 254, 251, 251, 254},
};

const uint8_t kVp6DcUpdate[2][11] = {
    {146, 255, 181, 207, 232, 243, 238, 251, 244, 250, 249},
    {179, 255, 214, 240, 250, 255, 244, 255, 255, 255, 255},
};

// Entry 0 isn't read, because the DC always comes first in the scan and has no band to change.
const uint8_t kVp6BandUpdate[64] = {
    0,   132, 132, 159, 153, 151, 161, 170, 164, 162, 136, 110, 103, 114, 129, 118, 124, 125, 132, 136, 114, 110,
    142, 135, 134, 123, 143, 126, 153, 183, 166, 161, 171, 180, 179, 164, 203, 218, 225, 217, 215, 206, 203, 217,
    229, 241, 248, 243, 253, 255, 253, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255,
};

// Eight tree nodes, then the six bits of a long run, as readZeroRun uses them.
const uint8_t kVp6RunUpdate[2][14] = {
    {219, 246, 238, 249, 232, 239, 249, 255, 248, 253, 239, 244, 241, 248},
    {198, 232, 251, 253, 219, 241, 253, 255, 248, 249, 244, 238, 251, 255},
};

// Indexed by class of the preceding token, luma or chroma, band and tree node, in the same layout
// as c.ac.
const uint8_t kVp6AcUpdate[3][2][6][11] = {
    {
        {{227, 246, 230, 247, 244, 255, 255, 255, 255, 255, 255},
         {255, 255, 209, 231, 231, 249, 249, 253, 255, 255, 255},
         {255, 255, 225, 242, 241, 251, 253, 255, 255, 255, 255},
         {255, 255, 241, 253, 252, 255, 255, 255, 255, 255, 255},
         {255, 255, 248, 255, 255, 255, 255, 255, 255, 255, 255},
         {255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255}},
        {{240, 255, 248, 255, 255, 255, 255, 255, 255, 255, 255},
         {255, 255, 240, 253, 255, 255, 255, 255, 255, 255, 255},
         {255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255},
         {255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255},
         {255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255},
         {255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255}},
    },
    {
        {{206, 203, 227, 239, 247, 255, 253, 255, 255, 255, 255},
         {207, 199, 220, 236, 243, 252, 252, 255, 255, 255, 255},
         {212, 219, 230, 243, 244, 253, 252, 255, 255, 255, 255},
         {236, 237, 247, 252, 253, 255, 255, 255, 255, 255, 255},
         {240, 240, 248, 255, 255, 255, 255, 255, 255, 255, 255},
         {255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255}},
        {{230, 233, 249, 255, 255, 255, 255, 255, 255, 255, 255},
         {238, 238, 250, 255, 255, 255, 255, 255, 255, 255, 255},
         {248, 251, 255, 255, 255, 255, 255, 255, 255, 255, 255},
         {255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255},
         {255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255},
         {255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255}},
    },
    {
        {{225, 239, 227, 231, 244, 253, 243, 255, 255, 253, 255},
         {232, 234, 224, 228, 242, 249, 242, 252, 251, 251, 255},
         {235, 249, 238, 240, 251, 255, 249, 255, 253, 253, 255},
         {249, 253, 251, 250, 255, 255, 255, 255, 255, 255, 255},
         {251, 250, 249, 255, 255, 255, 255, 255, 255, 255, 255},
         {255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255}},
        {{243, 244, 250, 250, 255, 255, 255, 255, 255, 255, 255},
         {249, 248, 250, 253, 255, 255, 255, 255, 255, 255, 255},
         {253, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255},
         {255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255},
         {255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255},
         {255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255}},
    },
};

namespace {

// Vector model update probabilities: is-short, sign, 7 short-tree, 8 long.
const uint8_t kVectorShortDefault[2] = {162, 164};
const uint8_t kVectorTreeDefault[2][7] = {{225, 146, 172, 147, 214, 39, 156}, {204, 170, 119, 235, 140, 230, 228}};
const uint8_t kVectorLongDefault[2][8] = {{247, 210, 135, 68, 138, 220, 239, 246},
                                          {244, 184, 201, 44, 173, 221, 239, 253}};

// Indexed by context, then by 0 for "this type repeats" or 1 for "change to this type", then by
// type. c.modeStats has the last two indexes swapped, so copies go entry by entry.
const uint8_t kModeStatsDefault[3][2][10] = {
    {{69, 1, 1, 44, 6, 1, 0, 1, 0, 0}, {42, 2, 7, 42, 22, 3, 2, 5, 1, 0}},
    {{229, 1, 0, 0, 0, 1, 0, 0, 1, 0}, {8, 1, 8, 0, 0, 2, 1, 0, 1, 0}},
    {{122, 1, 1, 46, 0, 1, 0, 0, 1, 0}, {35, 1, 6, 34, 0, 2, 1, 1, 1, 0}},
};

// Sixteen ready-made sets for each context, picked by a 4-bit index; the inner layout is that of
// kModeStatsDefault.
const uint8_t kModeStatsPredefined[3][16][2][10] = {
    {
        {{9, 32, 7, 9, 1, 14, 3, 14, 3, 0}, {15, 25, 19, 21, 12, 12, 18, 23, 10, 4}},
        {{48, 1, 11, 29, 7, 1, 0, 1, 1, 0}, {39, 2, 27, 44, 27, 4, 3, 6, 2, 0}},
        {{21, 1, 4, 32, 6, 2, 1, 1, 12, 0}, {32, 2, 10, 43, 23, 3, 19, 6, 21, 7}},
        {{69, 0, 0, 10, 3, 0, 0, 0, 2, 0}, {83, 0, 2, 29, 12, 1, 3, 3, 2, 0}},
        {{11, 1, 18, 43, 13, 0, 0, 3, 1, 0}, {20, 4, 36, 48, 35, 2, 5, 12, 2, 0}},
        {{70, 0, 2, 37, 8, 0, 0, 0, 0, 0}, {44, 1, 10, 46, 26, 2, 2, 2, 1, 0}},
        {{8, 0, 8, 74, 22, 0, 0, 0, 1, 0}, {15, 1, 21, 53, 42, 1, 2, 3, 2, 0}},
        {{141, 0, 1, 11, 1, 0, 0, 0, 0, 0}, {42, 0, 4, 24, 11, 1, 1, 2, 0, 0}},
        {{8, 4, 24, 21, 9, 0, 1, 11, 0, 0}, {19, 10, 45, 37, 29, 3, 7, 25, 2, 1}},
        {{46, 0, 2, 54, 10, 0, 0, 0, 0, 0}, {42, 1, 10, 51, 30, 2, 2, 1, 1, 0}},
        {{28, 0, 3, 75, 14, 0, 0, 0, 1, 0}, {32, 0, 10, 51, 33, 1, 2, 1, 2, 0}},
        {{100, 0, 3, 21, 5, 0, 0, 1, 0, 0}, {46, 1, 9, 37, 20, 1, 2, 2, 1, 0}},
        {{27, 0, 9, 53, 12, 0, 0, 1, 0, 0}, {29, 1, 25, 51, 34, 1, 3, 5, 2, 0}},
        {{80, 0, 1, 69, 5, 0, 0, 0, 0, 0}, {38, 0, 4, 33, 16, 1, 1, 0, 1, 0}},
        {{16, 0, 2, 104, 15, 0, 0, 0, 1, 0}, {20, 0, 8, 49, 33, 1, 1, 1, 1, 0}},
        {{194, 0, 1, 1, 1, 0, 0, 0, 0, 0}, {16, 0, 1, 9, 3, 0, 1, 1, 0, 0}},
    },
    {
        {{41, 1, 1, 0, 0, 0, 1, 0, 98, 4}, {22, 0, 31, 0, 0, 1, 7, 1, 25, 10}},
        {{123, 6, 1, 0, 0, 5, 1, 0, 12, 0}, {37, 4, 27, 0, 0, 8, 7, 1, 10, 2}},
        {{26, 14, 0, 0, 0, 55, 1, 0, 5, 1}, {14, 12, 24, 0, 0, 17, 9, 36, 7, 3}},
        {{209, 0, 0, 0, 0, 0, 0, 0, 0, 0}, {5, 0, 27, 0, 0, 1, 1, 1, 0, 0}},
        {{2, 4, 0, 0, 0, 0, 2, 1, 2, 0}, {5, 5, 121, 0, 0, 3, 4, 4, 2, 1}},
        {{175, 0, 0, 0, 0, 0, 0, 0, 0, 0}, {5, 1, 48, 0, 0, 2, 1, 2, 1, 0}},
        {{83, 2, 0, 0, 0, 1, 0, 0, 0, 0}, {5, 3, 102, 0, 0, 3, 2, 1, 0, 0}},
        {{233, 0, 0, 0, 0, 0, 0, 0, 0, 0}, {6, 0, 8, 0, 0, 1, 1, 0, 1, 0}},
        {{34, 112, 1, 0, 0, 6, 1, 0, 2, 0}, {16, 21, 28, 0, 0, 8, 7, 3, 5, 2}},
        {{159, 2, 0, 0, 0, 3, 0, 0, 4, 0}, {35, 2, 25, 0, 0, 6, 5, 1, 4, 1}},
        {{75, 5, 2, 0, 0, 3, 2, 1, 7, 0}, {39, 7, 48, 0, 0, 11, 16, 4, 10, 2}},
        {{212, 0, 0, 0, 0, 1, 0, 0, 2, 0}, {21, 1, 9, 0, 0, 2, 2, 0, 2, 0}},
        {{4, 0, 0, 0, 0, 0, 0, 0, 2, 0}, {2, 0, 172, 0, 0, 1, 2, 0, 0, 0}},
        {{187, 1, 0, 0, 0, 3, 0, 0, 4, 0}, {22, 1, 17, 0, 0, 6, 4, 1, 4, 1}},
        {{133, 1, 1, 0, 0, 0, 0, 0, 1, 0}, {6, 2, 70, 0, 0, 2, 4, 3, 1, 0}},
        {{251, 0, 0, 0, 0, 0, 0, 0, 0, 0}, {1, 0, 2, 0, 0, 0, 0, 0, 0, 0}},
    },
    {
        {{2, 2, 0, 0, 0, 11, 1, 0, 3, 0}, {3, 3, 2, 2, 0, 4, 4, 2, 2, 4}},
        {{49, 3, 7, 42, 0, 2, 1, 1, 2, 0}, {46, 4, 31, 41, 0, 6, 7, 4, 4, 1}},
        {{26, 1, 2, 67, 0, 1, 0, 0, 31, 1}, {25, 1, 10, 39, 0, 1, 14, 2, 26, 6}},
        {{103, 1, 2, 33, 0, 1, 0, 0, 1, 0}, {46, 2, 10, 42, 0, 4, 3, 1, 3, 0}},
        {{14, 9, 14, 22, 0, 2, 4, 6, 1, 0}, {31, 13, 54, 29, 0, 6, 18, 13, 5, 1}},
        {{85, 0, 1, 69, 0, 0, 0, 0, 2, 0}, {39, 0, 9, 40, 0, 1, 3, 1, 3, 0}},
        {{31, 0, 3, 130, 0, 0, 0, 0, 3, 0}, {28, 0, 14, 34, 0, 1, 3, 1, 3, 1}},
        {{171, 0, 1, 25, 0, 0, 0, 0, 0, 0}, {25, 0, 5, 21, 0, 1, 1, 0, 0, 0}},
        {{17, 68, 6, 13, 0, 6, 3, 4, 1, 0}, {21, 29, 15, 22, 0, 12, 14, 10, 7, 3}},
        {{51, 0, 2, 91, 0, 0, 0, 0, 2, 0}, {39, 1, 12, 44, 0, 2, 3, 1, 3, 1}},
        {{81, 0, 2, 106, 0, 0, 0, 0, 1, 0}, {25, 0, 9, 26, 0, 1, 1, 1, 1, 0}},
        {{140, 0, 1, 24, 0, 1, 0, 0, 1, 0}, {37, 1, 8, 33, 0, 2, 2, 1, 2, 0}},
        {{14, 1, 11, 90, 0, 0, 1, 2, 1, 0}, {23, 3, 53, 31, 0, 3, 5, 6, 2, 0}},
        {{123, 0, 1, 57, 0, 0, 0, 0, 0, 0}, {29, 0, 7, 30, 0, 1, 1, 1, 1, 0}},
        {{13, 0, 4, 175, 0, 0, 0, 0, 1, 0}, {14, 0, 20, 20, 0, 1, 1, 1, 1, 0}},
        {{202, 0, 1, 2, 0, 0, 0, 0, 0, 0}, {23, 0, 3, 9, 0, 1, 1, 1, 0, 0}},
    },
};



// The values never fall from one entry to the next, so the default scan order is the plain zigzag
// order.
const uint8_t kBandDefault[64] = {
    0,  0,  1,  1,  1,  2,  2,  2,  2,  2,  2,  3,  3,  4,  4,  4,  5,  5,  5,  5,  6,  6,
    7,  7,  7,  7,  7,  8,  8,  9,  9,  9,  9,  9,  9,  10, 10, 11, 11, 11, 11, 11, 11, 12,
    12, 12, 12, 12, 12, 13, 13, 13, 13, 13, 14, 14, 14, 14, 15, 15, 15, 15, 15, 15,
};

// The first set serves runs that start before scan index 6, the second all later ones.
const uint8_t kRunDefault[2][14] = {
    {198, 197, 196, 146, 198, 204, 169, 142, 130, 136, 149, 149, 191, 249},
    {135, 201, 181, 154, 98, 117, 132, 126, 146, 169, 184, 240, 246, 254},
};


// A scale in 256ths and an offset for each of the first five DC nodes, one row for each count of
// non-zero neighbours.
const int kDcContextCoefficients[3][5][2] = {
    {{122, 133}, {0, 1}, {78, 171}, {139, 117}, {168, 79}},
    {{133, 51}, {0, 1}, {169, 71}, {214, 44}, {210, 38}},
    {{142, -16}, {0, 1}, {221, -30}, {246, -3}, {203, 17}},
};

// Seven bits give an even probability from 2 to 254. Zero becomes 1, so a stored probability is
// never 0.
int readProbability7(Vp6BoolDecoder& d)
{
    int v = static_cast<int>(vp6ReadLiteral(d, 7));
    return v ? 2 * v : 1;
}

// The sign comes before the magnitude in the stream. Every result is a multiple of 4; common small
// steps have short codes, and the escape below reaches 4 * 127 = 508, so the caller has to clamp
// the sum.
int readModeStatDelta(Vp6BoolDecoder& d)
{
    if (!vp6ReadBool(d, 205)) {
        return 0;
    }
    int negative = vp6ReadEquiprobableBit(d);
    int magnitude;
    if (!vp6ReadBool(d, 171)) {
        magnitude = vp6ReadBool(d, 83) ? 4 : 8;
    } else if (vp6ReadBool(d, 199)) {
        magnitude = 4 * static_cast<int>(vp6ReadLiteral(d, 7));
    } else if (vp6ReadBool(d, 140)) {
        magnitude = 12;
    } else if (vp6ReadBool(d, 125)) {
        magnitude = 16;
    } else if (vp6ReadBool(d, 104)) {
        magnitude = 20;
    } else {
        magnitude = 24;
    }
    return negative ? -magnitude : magnitude;
}

}  // namespace

// Turns the type statistics into the probabilities readMacroblockType uses. It must run after any
// change to modeStats, since the decoder reads only the derived modeSame and modeTree.
void vp6ComputeModeProbabilities(Vp6Context& c)
{
    for (int ctx = 0; ctx < 3; ctx++) {
        for (int t = 0; t < 10; t++) {
            int s0 = c.modeStats[ctx][t][0], s1 = c.modeStats[ctx][t][1];
            // A larger repeat weight lowers the chance of a 0 bit, and a 1 bit means "repeat".
            // With the defaults for context 0 and type 0, weights 69 and 42, this is 255 - 17595 /
            // 112 = 98. The result stays within 1 to 255.
            c.modeSame[ctx][t] = static_cast<uint8_t>(255 - (255 * s0) / (1 + s0 + s1));
            int w[10];
            for (int k = 0; k < 10; k++) {
                w[k] = 100 * c.modeStats[ctx][k][1];
            }
            // A repeat has already been ruled out when the tree is used, so the previous type gets
            // no weight.
            w[t] = 0;
            int w02 = w[0] + w[2], w34 = w[3] + w[4], w17 = w[1] + w[7], w56 = w[5] + w[6], w89 = w[8] + w[9];
            int w0234 = w02 + w34, w5689 = w56 + w89, w156789 = w17 + w5689;
            // The denominators passed in are larger than the numerators, which avoids a division
            // by zero and keeps the result within 1 to 255. For context 0 and type 0, tree[1] is 1
            // + 255 * 700 / 7101 = 26 with the defaults.
            auto p = [](int num, int den) { return static_cast<uint8_t>(1 + 255 * num / den); };
            uint8_t* tree = c.modeTree[ctx][t];
            tree[0] = p(w0234, 1 + w0234 + w156789);
            tree[1] = p(w02, 1 + w0234);
            tree[2] = p(w17, 1 + w156789);
            tree[3] = p(w[0], 1 + w02);
            tree[4] = p(w[3], 1 + w34);
            tree[5] = p(w[1], 1 + w17);
            tree[6] = p(w56, 1 + w5689);
            tree[7] = p(w[5], 1 + w56);
            tree[8] = p(w[8], 1 + w89);
        }
    }
}

namespace {

// For each context a ready-made set may replace the statistics, and single corrections may follow
// on top. Both are optional, so the order matters: corrections apply to the new set if there was
// one.
void parseModeModels(Vp6Context& c)
{
    Vp6BoolDecoder& d = c.first;
    for (int ctx = 0; ctx < 3; ctx++) {
        if (vp6ReadBool(d, 174)) {
            int index = static_cast<int>(vp6ReadLiteral(d, 4));
            for (int t = 0; t < 10; t++) {
                c.modeStats[ctx][t][0] = kModeStatsPredefined[ctx][index][0][t];
                c.modeStats[ctx][t][1] = kModeStatsPredefined[ctx][index][1][t];
            }
        }
        if (vp6ReadBool(d, 254)) {
            for (int t = 0; t < 10; t++) {
                for (int k = 0; k < 2; k++) {
                    int v = c.modeStats[ctx][t][k] + readModeStatDelta(d);
                    // A correction can exceed the range of a byte, so the sum is limited before it
                    // is stored; wrapping would turn a strong weight into a weak one.
                    c.modeStats[ctx][t][k] = static_cast<uint8_t>(std::clamp(v, 0, 255));
                }
            }
        }
    }
    vp6ComputeModeProbabilities(c);
}

// The stream gives the flags and signs of both components first, then both short trees, then both
// long forms. The three loops over comp can't be merged without reading the bits in the wrong
// order.
void parseVectorModels(Vp6Context& c)
{
    Vp6BoolDecoder& d = c.first;
    for (int comp = 0; comp < 2; comp++) {
        if (vp6ReadBool(d, kVp6VectorUpdate[comp][0])) {
            c.vectorShort[comp] = static_cast<uint8_t>(readProbability7(d));
        }
        if (vp6ReadBool(d, kVp6VectorUpdate[comp][1])) {
            c.vectorSign[comp] = static_cast<uint8_t>(readProbability7(d));
        }
    }
    for (int comp = 0; comp < 2; comp++) {
        for (int i = 0; i < 7; i++) {
            if (vp6ReadBool(d, kVp6VectorUpdate[comp][2 + i])) {
                c.vectorTree[comp][i] = static_cast<uint8_t>(readProbability7(d));
            }
        }
    }
    for (int comp = 0; comp < 2; comp++) {
        for (int i = 0; i < 8; i++) {
            if (vp6ReadBool(d, kVp6VectorUpdate[comp][9 + i])) {
                c.vectorLong[comp][i] = static_cast<uint8_t>(readProbability7(d));
            }
        }
    }
}

// Reads the DC nodes, scan bands, run nodes and AC nodes, in stream order. On an inter picture a
// node without an update keeps its old value. On a key picture it takes the value last read for
// the same node number, or 128 if there was none.
void parseCoefficientModels(Vp6Context& c)
{
    Vp6BoolDecoder& d = c.first;
    bool key = !c.interFrame;
    uint8_t work[11];
    // work is deliberately shared by the DC and AC loops and isn't reset in between: a value read
    // for node 3 of the luma DC also fills node 3 of later tables on a key picture until another
    // one is read.
    std::memset(work, 128, sizeof work);
    for (int plane = 0; plane < 2; plane++) {
        for (int node = 0; node < 11; node++) {
            if (vp6ReadBool(d, kVp6DcUpdate[plane][node])) {
                work[node] = static_cast<uint8_t>(readProbability7(d));
                c.dcNodes[plane][node] = work[node];
            } else if (key) {
                c.dcNodes[plane][node] = work[node];
            }
        }
    }
    // The defaults go in before the run updates below, which then change single nodes.
    if (key) {
        std::memcpy(c.run, kRunDefault, sizeof c.run);
    }
    if (vp6ReadBool(d, 128)) {
        for (int position = 1; position < 64; position++) {
            if (vp6ReadBool(d, kVp6BandUpdate[position])) {
                c.bands[position] = static_cast<uint8_t>(vp6ReadLiteral(d, 4));
            }
        }
        // A changed band moves coefficients within the scan, so the order and selectors must
        // follow. Without this flag, the order from the reset or an earlier picture still holds.
        vp6BuildScanOrder(c);
    }
    for (int table = 0; table < 2; table++) {
        for (int node = 0; node < 14; node++) {
            if (vp6ReadBool(d, kVp6RunUpdate[table][node])) {
                c.run[table][node] = static_cast<uint8_t>(readProbability7(d));
            }
        }
    }
    for (int cls = 0; cls < 3; cls++) {
        for (int plane = 0; plane < 2; plane++) {
            for (int band = 0; band < 6; band++) {
                for (int node = 0; node < 11; node++) {
                    if (vp6ReadBool(d, kVp6AcUpdate[cls][plane][band][node])) {
                        work[node] = static_cast<uint8_t>(readProbability7(d));
                        c.ac[cls][plane][band][node] = work[node];
                    } else if (key) {
                        c.ac[cls][plane][band][node] = work[node];
                    }
                }
            }
        }
    }
    // Runs last because it depends on the DC nodes, which may have changed above.
    vp6DeriveDcContextProbabilities(c);
}

}  // namespace

void vp6DeriveDcContextProbabilities(Vp6Context& c)
{
    for (int plane = 0; plane < 2; plane++) {
        for (int ctx = 0; ctx < 3; ctx++) {
            for (int node = 0; node < 5; node++) {
                // A linear function of the stored node: a value of 128 in context 0, node 0 gives
                // ((128 * 122 + 128) >> 8) + 133 = 61 + 133 = 194. The clamp keeps the probability
                // from becoming 0 or overflowing the byte.
                int v = ((c.dcNodes[plane][node] * kDcContextCoefficients[ctx][node][0] + 128) >> 8) +
                        kDcContextCoefficients[ctx][node][1];
                c.dcContext[plane][ctx][node] = static_cast<uint8_t>(std::clamp(v, 1, 255));
            }
        }
    }
}

// Sorts the 63 AC positions by band, keeping zigzag order inside a band. The DC stays first
// whatever bands[0] holds. Bands must be below 16, which the 4-bit read ensures; a position with a
// higher band would be left out and the scan would come up short.
void vp6BuildScanOrder(Vp6Context& c)
{
    int count = 0;
    c.scan[count++] = 0;
    for (int band = 0; band < 16; band++) {
        for (int position = 1; position < 64; position++) {
            if (c.bands[position] == band) {
                c.scan[count++] = static_cast<uint8_t>(position);
            }
        }
    }
    int largest = 0;
    for (int j = 0; j < 64; j++) {
        // selector[j] is the furthest zigzag position among the first j + 1 scan entries, so it
        // bounds where a block's coefficients can lie. Above version 6 it is one higher, which
        // keeps a bool-coded block with only a DC out of the flat fill in vp6TransformBlock.
        largest = std::max<int>(largest, c.scan[j]);
        c.selector[j] = static_cast<uint8_t>(largest + (c.version > 6 ? 1 : 0));
    }
}

// Restores the state a key picture starts from. Coefficient and run probabilities are left to
// parseCoefficientModels, and the mode trees to parseModeModels, which recomputes them at the next
// inter picture.
void vp6ResetDefaultModels(Vp6Context& c)
{
    for (int ctx = 0; ctx < 3; ctx++) {
        for (int t = 0; t < 10; t++) {
            c.modeStats[ctx][t][0] = kModeStatsDefault[ctx][0][t];
            c.modeStats[ctx][t][1] = kModeStatsDefault[ctx][1][t];
        }
    }
    for (int comp = 0; comp < 2; comp++) {
        c.vectorShort[comp] = kVectorShortDefault[comp];
        c.vectorSign[comp] = 128;
        std::memcpy(c.vectorTree[comp], kVectorTreeDefault[comp], 7);
        std::memcpy(c.vectorLong[comp], kVectorLongDefault[comp], 8);
    }
    // Marks the whole grid, border included, as type 1, so the next inter picture finds no vectors
    // left over from before the key picture.
    std::fill(c.modes.begin(), c.modes.end(), uint8_t(1));
    std::memcpy(c.bands, kBandDefault, sizeof c.bands);
    vp6BuildScanOrder(c);
}

// Needs interFrame, huffman and version set, and the first decoder standing at the model data. The
// parse calls consume bits, so their order is that of the stream.
void vp6PrepareModels(Vp6Context& c)
{
    if (c.interFrame) {
        parseModeModels(c);
        parseVectorModels(c);
        c.previousType = 0;
    } else {
        vp6ResetDefaultModels(c);
    }
    parseCoefficientModels(c);
    // Each token lands where the transform reads it: coefficient n of the
    // natural order (row n / 8, column n % 8) at 8 * column + row.
    for (int k = 0; k < 64; k++) {
        // Rebuilt for every picture, as the scan may have changed. With the default scan, k = 1 is
        // natural position 1, row 0 and column 1, and is stored at 8.
        int at = kVp6Zigzag[c.scan[k]];
        c.decodeScan[k] = static_cast<uint8_t>((at & 7) * 8 + (at >> 3));
    }
    // The trees are built after all updates have been read, and bandTable is set to the bands of
    // the token coding in use.
    if (c.huffman) {
        vp6BuildHuffmanTrees(c);
        c.bandTable = kVp6HuffmanBands;
        std::memset(c.zeroBlocks, 0, sizeof c.zeroBlocks);
    } else {
        c.bandTable = kVp6BoolBands;
    }
}

}  // namespace tuvo
