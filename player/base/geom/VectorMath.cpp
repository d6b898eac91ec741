/*
 * Works out lengths, distances, directions and rescaled vectors for integer points. Both length
 * functions start from unsigned component magnitudes: the quick one only adds and shifts, the
 * approximate one interpolates in a table indexed by the ratio of the components. The point
 * functions take wrapping differences and hand them to those lengths or to the arctangent, and
 * pointAtAngle goes back from an angle to a point.
 */
#include "player/base/geom/VectorMath.h"

#include <algorithm>
#include <cmath>

#include "player/base/geom/FixedAngle.h"
#include "player/base/geom/FixedPoint.h"

namespace tuvo {

namespace {

// round(sqrt(1 + (i/64)^2) * 2^20) for i = 0 .. 64, and the last repeated for
// the interpolation at a ratio of exactly 1.
const int32_t kLengthFactors[66] = {
    1048576, 1048704, 1049088, 1049727, 1050622, 1051771, 1053174, 1054829, 1056736, 1058893, 1061299,
    1063951, 1066849, 1069989, 1073371, 1076991, 1080847, 1084938, 1089259, 1093808, 1098584, 1103581,
    1108799, 1114232, 1119880, 1125737, 1131801, 1138069, 1144537, 1151202, 1158060, 1165109, 1172344,
    1179762, 1187360, 1195134, 1203081, 1211198, 1219480, 1227926, 1236531, 1245292, 1254206, 1263269,
    1272479, 1281832, 1291325, 1300956, 1310720, 1320615, 1330639, 1340788, 1351059, 1361450, 1371958,
    1382581, 1393314, 1404158, 1415107, 1426161, 1437317, 1448572, 1459924, 1471371, 1482910, 1482910,
};

// Negating in unsigned arithmetic keeps INT32_MIN defined: it gives 2^31, which int32_t cannot
// hold.
uint32_t magnitude(int32_t v) { return v < 0 ? 0u - static_cast<uint32_t>(v) : static_cast<uint32_t>(v); }

}  // namespace

int32_t quickVectorLength(int32_t x, int32_t y) {
    uint32_t ax = magnitude(x);
    uint32_t ay = magnitude(y);
    return static_cast<int32_t>(ax + ay - (std::min(ax, ay) >> 1));
}

int32_t approxVectorLength(int32_t x, int32_t y) {
    uint32_t ax = magnitude(x);
    uint32_t ay = magnitude(y);
    uint64_t longer = std::max(ax, ay);
    uint64_t shorter = std::min(ax, ay);
    if (longer == 0)
        return 0;
    // The ratio shorter / longer in 16.16 (0 .. 65536), rounded like fixedDiv.
    uint32_t r = 0;
    if (shorter != 0) {
        // One extra quotient bit is kept for rounding half up; the 64-bit shift cannot overflow,
        // since shorter is at most 2^31.
        uint64_t q = (shorter << 17) / longer;
        r = static_cast<uint32_t>(std::min<uint64_t>(q >> 1, 0x7fffffff) + (q & 1));
    }
    // Equal components give r = 65536, so i = 64 and w = 0, and entry 65 is still read.
    uint32_t i = r >> 10;
    int32_t w = static_cast<int32_t>(r & 1023);
    // The weights sum to 2^10 and the table has 20 fraction bits, so the shift by 14 leaves 16.
    // For (3, 4), r = 49152, i = 48, factor = 81920 (1.25) and the length is 5.
    int32_t factor = (w * kLengthFactors[i + 1] + (1024 - w) * kLengthFactors[i]) >> 14;
    return static_cast<int32_t>(static_cast<uint32_t>((longer * static_cast<uint64_t>(factor) + 0x8000) >> 16));
}

int32_t quickDistance(SPOINT p, SPOINT q) {
    return quickVectorLength(wrapSub(p.x, q.x), wrapSub(p.y, q.y));
}

int32_t approxDistance(SPOINT p, SPOINT q) {
    return approxVectorLength(wrapSub(p.x, q.x), wrapSub(p.y, q.y));
}

int32_t pointAngle(SPOINT from, SPOINT to) {
    return fixedAtan2Deg(wrapSub(to.y, from.y), wrapSub(to.x, from.x));
}

SPOINT pointAtAngle(int32_t distance, int32_t angle, SPOINT centre) {
    return {wrapAdd(centre.x, fixedMul(fixedCosDeg(angle), distance)),
            wrapAdd(centre.y, fixedMul(distance, fixedSinDeg(angle)))};
}

void setVectorLength(SPOINT& v, int32_t length) {
    float x = static_cast<float>(v.x);
    float y = static_cast<float>(v.y);
    float l = std::sqrt(std::fma(x, x, y * y));
    if (std::isinf(l) || std::isnan(l)) {
        int32_t n = approxVectorLength(v);
        if (n < 1)
            return;
        int32_t s = length == 0 ? 0 : fixedDiv(length, n);
        v.x = fixedMul(s, v.x);
        v.y = fixedMul(s, v.y);
        return;
    }
    if (l > 0.0f) {
        float k = static_cast<float>(length) / l;
        v.x = rintToInt32(k * x);
        v.y = rintToInt32(k * y);
    }
}

float blurQualityFactor(int32_t quality) {
    static const float table[11] = {0.0f, 1.0f, 2.1f, 2.7f, 3.1f, 3.5f, 3.8f, 4.0f, 4.2f, 4.4f, 4.6f};
    // The cast makes negatives larger than 10, so they never index the table. Past it the halving
    // is an integer division: 11 gives 5.
    if (static_cast<uint32_t>(quality) <= 10)
        return table[quality];
    return static_cast<float>(quality / 2);
}

}  // namespace tuvo
