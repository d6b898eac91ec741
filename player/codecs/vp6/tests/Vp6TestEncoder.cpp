/*
 * Writes random but decodable VP6 frames for the decoder tests, without any source picture: types,
 * vectors and coefficients are drawn from one seeded generator. encodeFrame writes the header and
 * the probability updates, then modes and tokens for each macroblock, and finally joins the
 * partitions. Each update written is applied to model_ at once, so the writer codes every symbol
 * with the probabilities the decoder will hold at that point. A stream must start with a key frame
 * and be decoded in the order it was encoded. Adding or moving a random draw changes everything
 * generated after it.
 */
#include "player/codecs/vp6/tests/Vp6TestEncoder.h"

#include <algorithm>
#include <cstring>

namespace tuvo {

// --- boolean encoder ----------------------------------------------------------

void Vp6BoolEncoder::add(uint32_t split)
{
    // Adds split at the last eight bits, carrying toward the front.
    uint32_t carry = 0;
    size_t n = bits_.size();
    for (int i = 0; i < 8 || carry; i++) {
        size_t at = n - 1 - static_cast<size_t>(i);
        uint32_t sum = bits_[at] + (i < 8 ? (split >> i) & 1 : 0) + carry;
        bits_[at] = static_cast<uint8_t>(sum & 1);
        carry = sum >> 1;
        if (at == 0) {
            break;
        }
    }
}

void Vp6BoolEncoder::shift()
{
    bits_.push_back(0);
}

// Codes one bit by splitting range_: 0 keeps the lower part, 1 adds split to the code value and
// keeps the upper part. With range_ 255 and probability 128 the split is 1 + (254 * 128 >> 8) =
// 128, so a 0 leaves 128 and a 1 leaves 127, which is doubled to 254. Neither part may become 0,
// or the doubling loop would never end.
void Vp6BoolEncoder::put(int bit, int probability)
{
    uint32_t split = 1 + (((range_ - 1) * static_cast<uint32_t>(probability)) >> 8);
    if (bit) {
        add(split);
        range_ -= split;
    } else {
        range_ = split;
    }
    while (range_ < 128) {
        shift();
        range_ <<= 1;
    }
}

// Splits where put() would with probability 128 but doubles at once, even when range_ is still 128
// or more. From 255 a 0 leaves 256 here and 128 in put(), and later splits round differently, so
// reader and writer must use the same form for a given field.
void Vp6BoolEncoder::putEquiprobable(int bit)
{
    uint32_t split = (range_ + 1) >> 1;
    if (bit) {
        add(split);
        range_ = 2 * (range_ - split);
    } else {
        range_ = 2 * split;
    }
    shift();
}

void Vp6BoolEncoder::putLiteral(uint32_t value, int n)
{
    for (int i = n - 1; i >= 0; i--) {
        putEquiprobable((value >> i) & 1);
    }
}

// Needs no flush, because bits_ already holds the complete lower end of the interval. Zeros
// appended after it do not change the value, and the two extra bytes give a reader something to
// look ahead into.
std::vector<uint8_t> Vp6BoolEncoder::finish() const
{
    std::vector<uint8_t> out((bits_.size() + 7) / 8 + 2, 0);
    for (size_t i = 0; i < bits_.size(); i++) {
        if (bits_[i]) {
            out[i / 8] |= static_cast<uint8_t>(0x80 >> (i % 8));
        }
    }
    return out;
}

// --- frame writer ----------------------------------------------------------------

namespace {

// Maps a macroblock type to the reference it predicts from. Type 1 has reference 0, which
// findCandidates is never asked for, so such neighbours offer no vector.
const int kTypeReference[10] = {1, 0, 1, 1, 1, 2, 2, 1, 2, 2};

// Appends to a vector it does not own, one bit per byte and high bit first; a width of 0 appends
// nothing.
struct BitSink {
    std::vector<uint8_t>& bits;
    void put(uint32_t v, int n)
    {
        for (int i = n - 1; i >= 0; i--) {
            bits.push_back(static_cast<uint8_t>((v >> i) & 1));
        }
    }
};

// Fills the last byte with zeros and adds four more zero bytes, which a caller needing an exact
// length must cut off again.
std::vector<uint8_t> packBits(const std::vector<uint8_t>& bits)
{
    std::vector<uint8_t> out((bits.size() + 7) / 8 + 4, 0);
    for (size_t i = 0; i < bits.size(); i++) {
        if (bits[i]) {
            out[i / 8] |= static_cast<uint8_t>(0x80 >> (i % 8));
        }
    }
    return out;
}

// The code of leaf `token` in a tree built by the decoder's rule.
bool treeCode(const uint16_t* tree, int token, int x, std::vector<uint8_t>& path)
{
    for (int bit = 0; bit < 2; bit++) {
        int child = tree[x + bit];
        path.push_back(static_cast<uint8_t>(bit));
        if (child & 1) {
            if ((child >> 1) == token) {
                return true;
            }
        } else if (treeCode(tree, token, child, path)) {
            return true;
        }
        path.pop_back();
    }
    return false;
}

void putTree(std::vector<uint8_t>& bits, const uint16_t* tree, int token)
{
    std::vector<uint8_t> path;
    treeCode(tree, token, 0, path);
    bits.insert(bits.end(), path.begin(), path.end());
}

}  // namespace

// Surrounds the picture with three macroblocks on each side, which is why the grid is six larger
// both ways. Candidates lie at most two away, so lookups stay inside the arrays without edge
// checks.
Vp6TestEncoder::Vp6TestEncoder(int mbColumns, int mbRows, uint32_t seed) : random_(seed)
{
    model_.mbColumns = mbColumns;
    model_.mbRows = mbRows;
    model_.extColumns = mbColumns + 6;
    model_.extRows = mbRows + 6;
    model_.width = 16 * mbColumns;
    model_.height = 16 * mbRows;
    // Type 1 in the border matches neither reference 1 nor 2, so macroblocks outside the picture
    // never supply a vector.
    model_.modes.assign(static_cast<size_t>(model_.extColumns) * model_.extRows, 1);
    model_.vectors.assign(model_.modes.size() * 2, 0);
    // Row and column steps, in search order. All of them point to macroblocks coded earlier in the
    // same frame or to the border, so entries left from an earlier frame are never read.
    static const int kCandidates[12][2] = {{-1, 0},  {0, -1}, {-1, -1}, {-1, 1},  {-2, 0},  {0, -2},
                                           {-1, -2}, {-2, -1}, {-2, 1}, {-1, 2}, {-2, -2}, {-2, 2}};
    for (int i = 0; i < 12; i++) {
        model_.candidateOffsets[i] = kCandidates[i][0] * model_.extColumns + kCandidates[i][1];
    }
    // Vectors and positions count 64 units to a macroblock of 16 luma samples, that is, quarter
    // samples.
    model_.reachLeft = 8;
    model_.reachTop = 8;
    model_.reachRight = 64 * model_.extColumns + 376;
    model_.reachBottom = 64 * model_.extRows - 8;
}

// Version and profile come from model_ rather than from s, since inter frames do not send them and
// their layout still depends on the last key frame.
void Vp6TestEncoder::writeHeader(Vp6BoolEncoder& e, const Vp6FrameSettings& s)
{
    // The fields have fixed widths: the threshold must fit five bits, and the length code three.
    auto filterInfo = [&]() {
        if (s.filterMode == 2) {
            e.put(1, 128);
            e.putLiteral(static_cast<uint32_t>(s.varianceThreshold), 5);
            e.putLiteral(static_cast<uint32_t>(s.maxVectorLengthCode), 3);
        } else {
            e.put(0, 128);
            e.put(s.filterMode == 1, 128);
        }
        if (model_.version == 8) {
            e.putLiteral(static_cast<uint32_t>(s.filterSelection), 4);
        }
    };
    if (s.key) {
        // The size goes out twice, rows before columns, counted in macroblocks, so eight bits
        // allow at most 255 each way.
        e.putLiteral(static_cast<uint32_t>(model_.mbRows), 8);
        e.putLiteral(static_cast<uint32_t>(model_.mbColumns), 8);
        e.putLiteral(static_cast<uint32_t>(model_.mbRows), 8);
        e.putLiteral(static_cast<uint32_t>(model_.mbColumns), 8);
        e.putLiteral(0, 2);
        if (model_.profile != 0) {
            filterInfo();
        }
    } else {
        e.put(s.goldenRefresh, 128);
        if (model_.profile != 0) {
            e.put(s.loopFilter != 0, 128);
            if (s.loopFilter) {
                e.put(0, 128);
            }
            if (model_.version == 8) {
                e.put(s.sendFilterInfo, 128);
                if (s.sendFilterInfo) {
                    filterInfo();
                }
            }
        }
    }
    e.put(s.huffman, 128);
}

// The order of the loops is the order in the stream, and so is the point at which tables are
// derived from what was sent. Roughly, key frames reset the models and then update often, while
// inter frames change a few entries and keep the rest.
void Vp6TestEncoder::writeModelUpdates(Vp6BoolEncoder& e, const Vp6FrameSettings& s)
{
    std::uniform_int_distribution<int> percent(0, 99);
    std::uniform_int_distribution<int> seven(0, 127);
    // Seven bits are sent and doubled, so 64 becomes 128 and 127 becomes 254; 0 becomes 1, because
    // a probability of 0 is not used.
    auto probability7 = [&](int v) { return v ? 2 * v : 1; };
    if (!s.key) {
        // Declines both mode updates in each of the three contexts. The mode probabilities are
        // then derived before any macroblock needs them.
        for (int ctx = 0; ctx < 3; ctx++) {
            e.put(0, 174);
            e.put(0, 254);
        }
        vp6ComputeModeProbabilities(model_);
        for (int comp = 0; comp < 2; comp++) {
            for (int i = 0; i < 2; i++) {
                bool update = percent(random_) < 20;
                // Each row of kVp6VectorUpdate covers three tables in turn: entries 0 and 1 for
                // the short and sign flags, 2 to 8 for the tree, 9 to 16 for the long bits.
                e.put(update, kVp6VectorUpdate[comp][i]);
                if (update) {
                    int v = seven(random_);
                    e.putLiteral(static_cast<uint32_t>(v), 7);
                    (i == 0 ? model_.vectorShort : model_.vectorSign)[comp] = static_cast<uint8_t>(probability7(v));
                }
            }
        }
        for (int comp = 0; comp < 2; comp++) {
            for (int i = 0; i < 7; i++) {
                bool update = percent(random_) < 20;
                e.put(update, kVp6VectorUpdate[comp][2 + i]);
                if (update) {
                    int v = seven(random_);
                    e.putLiteral(static_cast<uint32_t>(v), 7);
                    model_.vectorTree[comp][i] = static_cast<uint8_t>(probability7(v));
                }
            }
        }
        for (int comp = 0; comp < 2; comp++) {
            for (int i = 0; i < 8; i++) {
                bool update = percent(random_) < 20;
                e.put(update, kVp6VectorUpdate[comp][9 + i]);
                if (update) {
                    int v = seven(random_);
                    e.putLiteral(static_cast<uint32_t>(v), 7);
                    model_.vectorLong[comp][i] = static_cast<uint8_t>(probability7(v));
                }
            }
        }
        // The first macroblock of an inter frame is coded as if type 0 came before it, whatever
        // ended the last frame. Key frames write no modes and can leave this alone.
        previousType_ = 0;
    } else {
        vp6ResetDefaultModels(model_);
    }
    // Remembers the last value sent for each node, across planes and on into the AC tables. On a
    // key frame an entry that is not sent takes it: if node 3 of plane 0 was sent as 90 and plane
    // 1 skips node 3, plane 1 gets 90 as well. Inter frames keep their old entry instead.
    uint8_t work[11];
    std::memset(work, 128, sizeof work);
    for (int plane = 0; plane < 2; plane++) {
        for (int node = 0; node < 11; node++) {
            bool update = percent(random_) < (s.key ? 60 : 15);
            e.put(update, kVp6DcUpdate[plane][node]);
            if (update) {
                int v = seven(random_);
                e.putLiteral(static_cast<uint32_t>(v), 7);
                work[node] = static_cast<uint8_t>(probability7(v));
                model_.dcNodes[plane][node] = work[node];
            } else if (s.key) {
                model_.dcNodes[plane][node] = work[node];
            }
        }
    }
    e.put(s.updateBands, 128);
    if (s.updateBands) {
        // Position 0 is the DC coefficient and has no band. The scan order depends on the bands,
        // so it is rebuilt after they change.
        for (int position = 1; position < 64; position++) {
            bool update = percent(random_) < 15;
            e.put(update, kVp6BandUpdate[position]);
            if (update) {
                int band = std::uniform_int_distribution<int>(0, 15)(random_);
                e.putLiteral(static_cast<uint32_t>(band), 4);
                model_.bands[position] = static_cast<uint8_t>(band);
            }
        }
        vp6BuildScanOrder(model_);
    }
    for (int table = 0; table < 2; table++) {
        for (int node = 0; node < 14; node++) {
            // Key frames send every zero-run probability, so the writer needs
            // no defaults.
            bool update = s.key || percent(random_) < 15;
            e.put(update, kVp6RunUpdate[table][node]);
            if (update) {
                int v = seven(random_);
                e.putLiteral(static_cast<uint32_t>(v), 7);
                model_.run[table][node] = static_cast<uint8_t>(probability7(v));
            }
        }
    }
    for (int cls = 0; cls < 3; cls++) {
        for (int plane = 0; plane < 2; plane++) {
            for (int band = 0; band < 6; band++) {
                for (int node = 0; node < 11; node++) {
                    bool update = percent(random_) < (s.key ? 40 : 10);
                    e.put(update, kVp6AcUpdate[cls][plane][band][node]);
                    if (update) {
                        int v = seven(random_);
                        e.putLiteral(static_cast<uint32_t>(v), 7);
                        work[node] = static_cast<uint8_t>(probability7(v));
                        model_.ac[cls][plane][band][node] = work[node];
                    } else if (s.key) {
                        model_.ac[cls][plane][band][node] = work[node];
                    }
                }
            }
        }
    }
    // Has to follow the DC updates above, since the context probabilities used by writeTokensBool
    // are computed from those nodes.
    vp6DeriveDcContextProbabilities(model_);
    std::memcpy(model_.decodeScan, model_.scan, sizeof model_.decodeScan);
    // The trees come from the probabilities just updated, so they cannot be built earlier.
    // Zero-block runs end with the frame, which is why their counters are cleared here.
    if (s.huffman) {
        vp6BuildHuffmanTrees(model_);
        model_.bandTable = kVp6HuffmanBands;
        std::memset(zeroRun_, 0, sizeof zeroRun_);
    } else {
        model_.bandTable = kVp6BoolBands;
    }
}

// Finds up to two different nonzero vectors among neighbours using the same reference. Neighbours
// with (4,0), (4,0) and (0,8) give nearest (4,0) and near (0,8), because the repeat is skipped.
// The result is the mode context: 0 for two vectors, 2 for one, 1 for none. With none,
// nearestIndex is 12 and both vectors are zero.
int Vp6TestEncoder::findCandidates(int mbIndex, int reference, int16_t nearest[2], int16_t nearVector[2],
                                   int& nearestIndex)
{
    int found = 0;
    nearest[0] = nearest[1] = nearVector[0] = nearVector[1] = 0;
    nearestIndex = 12;
    for (int i = 0; i < 12 && found < 2; i++) {
        int at = mbIndex + model_.candidateOffsets[i];
        if (kTypeReference[model_.modes[at]] != reference) {
            continue;
        }
        int16_t vx = model_.vectors[2 * at], vy = model_.vectors[2 * at + 1];
        if (vx == 0 && vy == 0) {
            continue;
        }
        if (found == 0) {
            nearest[0] = vx;
            nearest[1] = vy;
            nearestIndex = i;
            found = 1;
        } else if (vx != nearest[0] || vy != nearest[1]) {
            nearVector[0] = vx;
            nearVector[1] = vy;
            found = 2;
        }
    }
    return found == 2 ? 0 : found == 1 ? 2 : 1;
}

// Tells whether the block moved by v stays within the limits. In a picture 4 macroblocks wide
// reachRight is 64 * 10 + 376 = 1016, so the first column, at x = 192, may move from -376 to 567
// units with size 16. A zero vector passes for any macroblock of the picture.
bool Vp6TestEncoder::withinReach(int x, int y, const int16_t v[2], int size) const
{
    int reach = size == 16 ? 256 : 224;
    int below = size == 16 ? 64 : 32;
    return !(x + v[0] + 192 < model_.reachLeft || x + v[0] + reach >= model_.reachRight ||
             y + v[1] < model_.reachTop || y + v[1] + below >= model_.reachBottom);
}

void Vp6TestEncoder::chooseVector(int x, int y, int size, const int16_t predictor[2], int16_t out[2])
{
    // Differences of at most 255 per component (the long form's limit),
    // kept within reach; the extreme setting aims at the reach limits.
    std::uniform_int_distribution<int> coin(0, 3);
    for (int attempt = 0; attempt < 20; attempt++) {
        int16_t v[2];
        for (int comp = 0; comp < 2; comp++) {
            int range = 40;
            int d = std::uniform_int_distribution<int>(-range, range)(random_);
            // For the first ten attempts a component has one chance in four of the full range;
            // after that only small steps are tried, which are more likely to fit.
            if (attempt < 10 && coin(random_) == 0) {
                d = std::uniform_int_distribution<int>(-255, 255)(random_);
            }
            v[comp] = static_cast<int16_t>(predictor[comp] + d);
        }
        if (withinReach(x, y, v, size)) {
            out[0] = v[0];
            out[1] = v[1];
            return;
        }
    }
    // The predictor itself has not been checked against the reach here, so callers test the result
    // again.
    out[0] = predictor[0];
    out[1] = predictor[1];
}

// Sends the difference from the nearest vector, but only if that came from one of the first two
// candidates, directly above or to the left; otherwise from zero. The difference must be within
// 255, because the long form has eight bits.
void Vp6TestEncoder::writeVector(Vp6BoolEncoder& e, int reference, const int16_t target[2])
{
    int predictor[2] = {0, 0};
    if (nearestIndex_[reference] < 2) {
        predictor[0] = nearest_[reference][0];
        predictor[1] = nearest_[reference][1];
    }
    for (int comp = 0; comp < 2; comp++) {
        int d = target[comp] - predictor[comp];
        int m = std::abs(d);
        if (m >= 8) {
            e.put(1, model_.vectorShort[comp]);
            // Bit 3 goes last and only if a higher bit is set, because a long value without one
            // lies in 8 to 15 and must have it. For 20 the bits are 0, 0, 1, 0, 0, 0, 1 and then 0
            // for bit 3; for 12 bit 3 is left out.
            static const int kOrder[7] = {0, 1, 2, 7, 6, 5, 4};
            for (int bit : kOrder) {
                e.put((m >> bit) & 1, model_.vectorLong[comp][bit]);
            }
            if (m & 0xF0) {
                e.put((m >> 3) & 1, model_.vectorLong[comp][3]);
            }
        } else {
            e.put(0, model_.vectorShort[comp]);
            // The branches amount to the three bits of m, high first, each with its own
            // probability: 5 is written as 1, 0, 1 using t[0], t[4] and t[5].
            const uint8_t* t = model_.vectorTree[comp];
            if (m < 4) {
                e.put(0, t[0]);
                if (m < 2) {
                    e.put(0, t[1]);
                    e.put(m, t[2]);
                } else {
                    e.put(1, t[1]);
                    e.put(m - 2, t[3]);
                }
            } else {
                e.put(1, t[0]);
                if (m < 6) {
                    e.put(0, t[4]);
                    e.put(m - 4, t[5]);
                } else {
                    e.put(1, t[4]);
                    e.put(m - 6, t[6]);
                }
            }
        }
        if (m) {
            e.put(d < 0, model_.vectorSign[comp]);
        }
    }
}

// Settles the type and vectors completely before writing anything, since a vector out of reach
// turns the type into 0 and the stream must show the final choice. The result is then stored in
// model_ for the candidate searches of later macroblocks.
void Vp6TestEncoder::writeMacroblockMode(Vp6BoolEncoder& e, const Vp6FrameSettings& s, int row, int column)
{
    int mbIndex = row * model_.extColumns + column;
    // Only the search for reference 1 selects the mode context; the second search is needed for
    // its vectors alone.
    int cls = findCandidates(mbIndex, 1, nearest_[1], near_[1], nearestIndex_[1]);
    findCandidates(mbIndex, 2, nearest_[2], near_[2], nearestIndex_[2]);
    int x = 64 * column, y = 64 * row;
    int type = s.types[std::uniform_int_distribution<size_t>(0, s.types.size() - 1)(random_)];
    int16_t v[2] = {0, 0};
    int16_t blockVectors[4][2] = {};
    int blockTypes[4] = {};
    int16_t zero[2] = {0, 0};
    int16_t predictor[3][2] = {};
    // Must follow the same rule as writeVector, or the limit of 255 would be tested against a
    // different difference from the one written.
    for (int r = 1; r < 3; r++) {
        if (nearestIndex_[r] < 2) {
            predictor[r][0] = nearest_[r][0];
            predictor[r][1] = nearest_[r][1];
        }
    }
    // Decide the type and its vectors first; a choice out of reach becomes
    // a type without a vector.
    switch (type) {
    case 2:
    case 6: {
        int r = type == 2 ? 1 : 2;
        // Without the extreme setting vectors are drawn around zero, so a component too far from
        // the predictor is replaced by the predictor's. That mixture has not been tested for
        // reach, hence the last check below.
        chooseVector(x, y, 16, s.extremeVectors ? predictor[r] : zero, v);
        if (!s.extremeVectors && std::abs(v[0] - predictor[r][0]) > 255) {
            v[0] = predictor[r][0];
        }
        if (!s.extremeVectors && std::abs(v[1] - predictor[r][1]) > 255) {
            v[1] = predictor[r][1];
        }
        if (std::abs(v[0] - predictor[r][0]) > 255 || std::abs(v[1] - predictor[r][1]) > 255 ||
            !withinReach(x, y, v, 16)) {
            type = 0;
            v[0] = v[1] = 0;
        }
        break;
    }
    case 3:
    case 4:
    case 8:
    case 9: {
        int r = type < 5 ? 1 : 2;
        const int16_t* chosen = (type == 3 || type == 8) ? nearest_[r] : near_[r];
        v[0] = chosen[0];
        v[1] = chosen[1];
        if (!withinReach(x, y, v, 16)) {
            type = 0;
            v[0] = v[1] = 0;
        }
        break;
    }
    case 7:
        // Each of the four blocks covers 32 units each way and gets its own type and vector, using
        // reference 1 throughout. A block out of reach falls back to type 0 without affecting the
        // others.
        for (int b = 0; b < 4; b++) {
            static const int kBlockTypes[4] = {0, 2, 3, 4};
            blockTypes[b] = kBlockTypes[std::uniform_int_distribution<int>(0, 3)(random_)];
            int bx = x + 32 * (b & 1), by = y + 32 * (b >> 1);
            int16_t* bv = blockVectors[b];
            if (blockTypes[b] == 2) {
                chooseVector(bx, by, 8, predictor[1], bv);
                if (std::abs(bv[0] - predictor[1][0]) > 255 || std::abs(bv[1] - predictor[1][1]) > 255) {
                    bv[0] = predictor[1][0];
                    bv[1] = predictor[1][1];
                }
            } else if (blockTypes[b] == 3) {
                bv[0] = nearest_[1][0];
                bv[1] = nearest_[1][1];
            } else if (blockTypes[b] == 4) {
                bv[0] = near_[1][0];
                bv[1] = near_[1][1];
            }
            if (!withinReach(bx, by, bv, 8)) {
                blockTypes[b] = 0;
                bv[0] = bv[1] = 0;
            }
        }
        break;
    default:
        break;
    }
    if (type == previousType_) {
        e.put(1, model_.modeSame[cls][previousType_]);
    } else {
        e.put(0, model_.modeSame[cls][previousType_]);
        const uint8_t* p = model_.modeTree[cls][previousType_];
        // A type equal to the previous one is covered by the flag above, so the tree is walked
        // only for a change. Type 4 is written as 0, 1, 1 with p[0], p[1] and p[4]; type 9 as 1,
        // 1, 1, 1 with p[0], p[2], p[6] and p[8].
        bool upper = type == 0 || type == 2 || type == 3 || type == 4;
        e.put(!upper, p[0]);
        if (upper) {
            bool pair34 = type == 3 || type == 4;
            e.put(pair34, p[1]);
            if (pair34) {
                e.put(type == 4, p[4]);
            } else {
                e.put(type == 2, p[3]);
            }
        } else {
            bool pair17 = type == 1 || type == 7;
            e.put(!pair17, p[2]);
            if (pair17) {
                e.put(type == 7, p[5]);
            } else {
                bool pair56 = type == 5 || type == 6;
                e.put(!pair56, p[6]);
                if (pair56) {
                    e.put(type == 6, p[7]);
                } else {
                    e.put(type == 9, p[8]);
                }
            }
        }
    }
    previousType_ = type;
    model_.modes[mbIndex] = static_cast<uint8_t>(type);
    if (type == 2 || type == 6) {
        writeVector(e, type == 2 ? 1 : 2, v);
    }
    if (type == 7) {
        // All four block types precede the first block vector. Types 0, 2, 3 and 4 become the
        // two-bit codes 0 to 3, so type 3 is sent as 1, 0.
        for (int b = 0; b < 4; b++) {
            int code = blockTypes[b] == 0 ? 0 : blockTypes[b] - 1;
            e.putEquiprobable(code >> 1);
            e.putEquiprobable(code & 1);
        }
        for (int b = 0; b < 4; b++) {
            if (blockTypes[b] == 2) {
                writeVector(e, 1, blockVectors[b]);
            }
        }
        // Later searches see a single vector for the macroblock, and for type 7 it is that of the
        // fourth block.
        v[0] = blockVectors[3][0];
        v[1] = blockVectors[3][1];
    }
    model_.vectors[2 * mbIndex] = v[0];
    model_.vectors[2 * mbIndex + 1] = v[1];
}

// Coefficients are indexed by scan position, and end is one past the last nonzero AC position, or
// 1 if there is none. dcZero and noAc keep a block empty where a Huffman zero-block run already
// covers it.
Vp6TestEncoder::BlockTokens Vp6TestEncoder::makeBlock(const Vp6FrameSettings& s, bool dcZero, bool noAc)
{
    BlockTokens t;
    std::memset(t.coeffs, 0, sizeof t.coeffs);
    std::uniform_int_distribution<int> percent(0, 99);
    int factor = 4 * std::max(1, 94 - s.quantizer);  // roughly the AC step; keeps values in 16 bits
    // Quantizer 0 gives a factor of 376 and a limit of 7; 63 gives 124 and 24. The limit thus
    // stays above 5, the lower bound of the large draw.
    int largest = std::max(4, 3000 / factor);
    auto value = [&]() {
        int m = percent(random_) < s.largeValues ? std::uniform_int_distribution<int>(5, largest)(random_)
                                                 : std::uniform_int_distribution<int>(1, 4)(random_);
        return percent(random_) < 50 ? -m : m;
    };
    if (!dcZero && percent(random_) < 70) {
        t.coeffs[0] = static_cast<int16_t>(std::uniform_int_distribution<int>(-6, 6)(random_));
    }
    int end = noAc ? 1 : std::uniform_int_distribution<int>(1, 64)(random_);
    if (!noAc && percent(random_) < 25) {
        end = 1;
    }
    for (int k = 1; k < end; k++) {
        // The last position is forced to be nonzero. Otherwise the writers would count a zero run
        // past end instead of closing the block there.
        if (percent(random_) < s.coefficientDensity || k == end - 1) {
            t.coeffs[k] = static_cast<int16_t>(value());
        }
    }
    t.end = end;
    return t;
}

// Needs a nonzero value, since the caller has already coded the choice between zero and nonzero
// with t[0] and t[1].
void Vp6TestEncoder::writeValueBool(Vp6BoolEncoder& e, const uint8_t* t, int value)
{
    int m = std::abs(value);
    e.put(m != 1, t[2]);
    if (m != 1) {
        if (m <= 4) {
            e.put(0, t[3]);
            e.put(m != 2, t[4]);
            if (m != 2) {
                e.put(m - 3, t[5]);
            }
        } else {
            e.put(1, t[3]);
            // Magnitudes from 5 up are sent as a category and an offset from its base. 13 falls
            // into category 2, which starts at 11, and its offset 2 follows as the bits 0, 1, 0.
            // The probability is picked by bit number, so the lowest bit uses the first one.
            static const int kBase[6] = {5, 7, 11, 19, 35, 67};
            static const int kBits[6] = {1, 2, 3, 4, 5, 11};
            static const uint8_t kP[6][11] = {{159},
                                              {145, 165},
                                              {140, 148, 173},
                                              {135, 140, 155, 176},
                                              {130, 134, 141, 157, 180},
                                              {129, 130, 133, 140, 153, 177, 196, 230, 243, 254, 254}};
            int cat = 5;
            while (m < kBase[cat]) {
                cat--;
            }
            if (cat < 2) {
                e.put(0, t[6]);
                e.put(cat, t[7]);
            } else if (cat < 4) {
                e.put(1, t[6]);
                e.put(0, t[8]);
                e.put(cat - 2, t[9]);
            } else {
                e.put(1, t[6]);
                e.put(1, t[8]);
                e.put(cat - 4, t[10]);
            }
            int extra = m - kBase[cat];
            for (int i = kBits[cat] - 1; i >= 0; i--) {
                e.put((extra >> i) & 1, kP[cat][i]);
            }
        }
    }
    e.putEquiprobable(value < 0);
}

void Vp6TestEncoder::writeTokensBool(Vp6BoolEncoder& e, int column)
{
    for (int b = 0; b < 6; b++) {
        int plane = b < 4 ? 0 : 1;
        // Luma blocks share a left context per block row and an above context per block column;
        // each chroma plane has its own pair.
        Vp6BlockContext* left = b < 4 ? &left_[b >> 1] : &left_[b - 2];
        Vp6BlockContext* above = b < 4 ? &above_[0][2 * column + (b & 1)] : &above_[b - 3][column];
        const BlockTokens& t = blocks_[b];
        uint8_t dc[11];
        // The first five probabilities depend on how many of the two neighbours, 0 to 2, had a
        // nonzero DC; the other six depend on the plane alone.
        std::memcpy(dc, model_.dcContext[plane][left->nonZero + above->nonZero], 5);
        std::memcpy(dc + 5, model_.dcNodes[plane] + 5, 6);
        int cls = 0;
        e.put(t.coeffs[0] != 0, dc[0]);
        if (t.coeffs[0]) {
            writeValueBool(e, dc, t.coeffs[0]);
            cls = std::abs(t.coeffs[0]) == 1 ? 1 : 2;
        }
        left->nonZero = above->nonZero = t.coeffs[0] != 0;
        int k = 1;
        while (k < 64) {
            const uint8_t* p = model_.ac[cls][plane][model_.bandTable[k]];
            // cls is 0 after a zero, 1 after a magnitude of 1 and 2 after anything larger. Past
            // position 1 a cls of 0 means a zero run has just ended, so the next value must be
            // nonzero and its flag is left out.
            if (cls != 0 || k == 1) {
                if (k >= t.end) {
                    e.put(0, p[0]);
                    e.put(0, p[1]);
                    break;
                }
                if (t.coeffs[k] == 0) {
                    e.put(0, p[0]);
                    e.put(1, p[1]);
                    int run = 0;
                    while (k + run < 64 && t.coeffs[k + run] == 0) {
                        run++;
                    }
                    const uint8_t* r = model_.run[k < 6 ? 0 : 1];
                    // Runs up to 8 use a small tree: 6 is written as 1, 0, 0, 1 with r[0], r[4],
                    // r[5] and r[6]. Longer ones send run - 9 in six bits, lowest bit first, so 20
                    // sends 11 as 1, 1, 0, 1, 0, 0.
                    if (run <= 8) {
                        e.put(run > 4, r[0]);
                        if (run <= 4) {
                            e.put(run > 2, r[1]);
                            e.put((run - 1) & 1, run <= 2 ? r[2] : r[3]);
                        } else {
                            e.put(0, r[4]);
                            e.put(run > 6, r[5]);
                            e.put((run - 5) & 1, run <= 6 ? r[6] : r[7]);
                        }
                    } else {
                        e.put(1, r[0]);
                        e.put(1, r[4]);
                        for (int i = 0; i < 6; i++) {
                            e.put(((run - 9) >> i) & 1, r[8 + i]);
                        }
                    }
                    k += run;
                    cls = 0;
                    continue;
                }
                e.put(1, p[0]);
            }
            writeValueBool(e, p, t.coeffs[k]);
            cls = std::abs(t.coeffs[k]) == 1 ? 1 : 2;
            k++;
        }
    }
}

// Builds its blocks as it writes them, because a zero-block run announced earlier decides what
// later blocks may contain. Token 0 is a zero, 1 to 4 are magnitudes, 5 to 10 are categories with
// extra bits, and 11 ends the block.
void Vp6TestEncoder::writeTokensHuffman(std::vector<uint8_t>& bits, const Vp6FrameSettings& s)
{
    BitSink sink{bits};
    // The prefix grows with the count: 0 and 1 take two bits, 2 to 5 four, 6 to 9 five and 10 to
    // 73 nine. A count of 12 is sent as 11, 1, 000010.
    auto countCode = [&](int n) {
        if (n < 2) {
            sink.put(static_cast<uint32_t>(n), 2);
        } else if (n < 6) {
            sink.put(2, 2);
            sink.put(static_cast<uint32_t>(n - 2), 2);
        } else if (n < 10) {
            sink.put(3, 2);
            sink.put(0, 1);
            sink.put(static_cast<uint32_t>(n - 6), 2);
        } else {
            sink.put(3, 2);
            sink.put(1, 1);
            sink.put(static_cast<uint32_t>(n - 10), 6);
        }
    };
    auto putValue = [&](const uint16_t* tree, int value) {
        static const int kBase[6] = {5, 7, 11, 19, 35, 67};
        static const int kBits[6] = {1, 2, 3, 4, 5, 11};
        int m = std::abs(value);
        if (m <= 4) {
            putTree(bits, tree, m);
        } else {
            int cat = 5;
            while (m < kBase[cat]) {
                cat--;
            }
            putTree(bits, tree, 5 + cat);
            sink.put(static_cast<uint32_t>(m - kBase[cat]), kBits[cat]);
        }
        sink.put(value < 0, 1);
    };
    std::uniform_int_distribution<int> runLength(0, std::max(0, s.zeroBlockRuns));
    for (int b = 0; b < 6; b++) {
        int plane = b < 4 ? 0 : 1;
        blocks_[b] = makeBlock(s, zeroRun_[plane][0] > 0, zeroRun_[plane][1] > 0);
        BlockTokens& t = blocks_[b];
        int cls = 0;
        // Blocks covered by a zero-block run were generated without DC or AC.
        if (zeroRun_[plane][0] > 0) {
            zeroRun_[plane][0]--;
        } else if (t.coeffs[0] == 0 && t.end <= 1 && std::uniform_int_distribution<int>(0, 3)(random_) == 0) {
            putTree(bits, model_.dcTree[plane], 11);  // end of block at the DC
            // Leaves the AC counter as it is, since the block ends before its AC part is reached.
            continue;
        } else if (t.coeffs[0] == 0) {
            putTree(bits, model_.dcTree[plane], 0);
            // Announces how many further blocks of the same plane group also have a zero DC and
            // send nothing for it. The count runs on across macroblocks, and both chroma planes
            // share it.
            int n = runLength(random_);
            zeroRun_[plane][0] = n;
            countCode(n);
        } else {
            putValue(model_.dcTree[plane], t.coeffs[0]);
            cls = std::abs(t.coeffs[0]) == 1 ? 1 : 2;
        }
        if (zeroRun_[plane][1] > 0) {
            zeroRun_[plane][1]--;
            continue;
        }
        int k = 1;
        while (k < 64) {
            const uint16_t* tree = model_.acTree[cls][plane][model_.bandTable[k]];
            if (k >= t.end) {
                putTree(bits, tree, 11);
                // Only a block without any AC coefficient starts an AC run; an end token further
                // along carries no count.
                if (k == 1) {
                    int n = runLength(random_);
                    zeroRun_[plane][1] = n;
                    countCode(n);
                }
                break;
            }
            if (t.coeffs[k] == 0) {
                putTree(bits, tree, 0);
                int run = 0;
                while (k + run < 64 && t.coeffs[k + run] == 0) {
                    run++;
                }
                const uint16_t* runTree = model_.runTree[k < 6 ? 0 : 1];
                // Runs of 1 to 8 are the tokens 0 to 7. Token 8 is followed by run - 9 in six
                // plain bits, high bit first, unlike in the boolean form.
                if (run <= 8) {
                    putTree(bits, runTree, run - 1);
                } else {
                    putTree(bits, runTree, 8);
                    sink.put(static_cast<uint32_t>(run - 9), 6);
                }
                k += run;
                cls = 0;
                continue;
            }
            putValue(tree, t.coeffs[k]);
            cls = std::abs(t.coeffs[k]) == 1 ? 1 : 2;
            k++;
        }
    }
}

// Version and profile change only on key frames and are set before the header is written, because
// its layout depends on them. The models are updated next, and only then can macroblocks be coded.
std::vector<uint8_t> Vp6TestEncoder::encodeFrame(const Vp6FrameSettings& s)
{
    model_.interFrame = !s.key;
    model_.quantizer = s.quantizer;
    if (s.key) {
        model_.version = s.version;
        model_.profile = s.profile;
    }
    bool separated = s.separated || s.huffman;
    model_.huffman = s.huffman;
    Vp6BoolEncoder first, second;
    std::vector<uint8_t> huffmanBits;
    writeHeader(first, s);
    writeModelUpdates(first, s);
    // Huffman data cannot share a partition with boolean data, and profile 0 gets a second
    // partition even when the separated flag is written as 0.
    bool secondPartition = separated || model_.profile == 0;
    // Above contexts last for the whole frame and left contexts for one row, so both start as if
    // the neighbours had no coefficients.
    for (auto& a : above_) {
        a.assign(static_cast<size_t>(2 * model_.mbColumns) + 8, Vp6BlockContext{});
    }
    for (int row = 0; row < model_.mbRows; row++) {
        for (Vp6BlockContext& l : left_) {
            l = Vp6BlockContext{};
        }
        for (int column = 0; column < model_.mbColumns; column++) {
            if (!s.key) {
                writeMacroblockMode(first, s, row + 3, column + 3);
            }
            if (s.huffman) {
                writeTokensHuffman(huffmanBits, s);
            } else {
                for (BlockTokens& block : blocks_) {
                    block = makeBlock(s, false, false);
                }
                writeTokensBool(secondPartition ? second : first, column);
            }
        }
    }
    std::vector<uint8_t> frame;
    std::vector<uint8_t> raw;
    BitSink header{raw};
    header.put(!s.key, 1);
    header.put(static_cast<uint32_t>(s.quantizer), 6);
    header.put(separated, 1);
    if (s.key) {
        header.put(static_cast<uint32_t>(s.version), 5);
        header.put(static_cast<uint32_t>(s.profile), 2);
        header.put(0, 1);
    }
    std::vector<uint8_t> part1 = first.finish();
    // The plain header is one byte, or two on a key frame, and the offset field adds two more. The
    // offset counts from the start of the frame: a key frame with a first partition of 300 bytes
    // stores 304. It has to fit 16 bits.
    size_t rawBytes = raw.size() / 8 + (secondPartition ? 2 : 0);
    if (secondPartition) {
        header.put(static_cast<uint32_t>(rawBytes + part1.size()), 16);
    }
    frame = packBits(raw);
    // Removes the spare bytes added by packBits, so the first partition starts right after the
    // header.
    frame.resize(rawBytes);
    frame.insert(frame.end(), part1.begin(), part1.end());
    if (secondPartition) {
        std::vector<uint8_t> part2 = s.huffman ? packBits(huffmanBits) : second.finish();
        frame.insert(frame.end(), part2.begin(), part2.end());
    }
    return frame;
}

// Makes every third frame a key frame. The quantizer is not wrapped, so firstQuantizer + frame
// must stay at or below 63 to fit its six-bit field.
Vp6FrameSettings vp6GroupSettings(int frame, int firstQuantizer) {
    Vp6FrameSettings s;
    s.key = frame % 3 == 0;
    s.quantizer = firstQuantizer + frame;
    if (!s.key)
        s.types = {0, 2, 3, 5, 7};
    return s;
}

// Without a mask the packet is just the colour frame. With one, the colour size goes in front in
// three bytes, high byte first, so 300 becomes 0, 1, 44, and the mask frame follows the colour
// data. Both encoders get the same settings, which keeps their key frames together.
std::vector<uint8_t> encodeVp6Packet(Vp6TestEncoder& colour, Vp6TestEncoder* mask, const Vp6FrameSettings& settings) {
    std::vector<uint8_t> packet = colour.encodeFrame(settings);
    if (mask) {
        std::vector<uint8_t> m = mask->encodeFrame(settings);
        size_t n = packet.size();
        packet.insert(packet.begin(), {uint8_t(n >> 16), uint8_t(n >> 8), uint8_t(n)});
        packet.insert(packet.end(), m.begin(), m.end());
    }
    return packet;
}

}  // namespace tuvo
