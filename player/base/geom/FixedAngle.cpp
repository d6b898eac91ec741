/*
 * Computes sines and cosines by linear interpolation in a quarter-degree table, and arctangents
 * with a polynomial over ratios from 0 to 1. Sine and cosine first reduce the angle to one turn,
 * then fold it into the first quadrant, look it up as a 1.31 value and round that to the requested
 * bits. The arctangent forms a rounded ratio, inverts it when it exceeds one, evaluates the
 * polynomial on the magnitude and restores sign and quadrant last. Everything is integer
 * arithmetic on constant tables, so equal inputs give equal bits.
 */
#include "player/base/geom/FixedAngle.h"

namespace tuvo {
namespace {

// sin(k / 4 degrees) * 2^31 for k = 0 .. 360 (the last, 2^31, only fits
// unsigned), then the values past 90 degrees mirrored, so that the
// interpolation at the top of the table has a right-hand neighbour.
const uint32_t kSineTable[364] = {
    0u, 9370135u, 18740092u, 28109692u, 37478757u, 46847109u, 56214568u, 65580958u,
    74946098u, 84309812u, 93671921u, 103032246u, 112390610u, 121746834u, 131100740u, 140452151u,
    149800887u, 159146771u, 168489625u, 177829272u, 187165532u, 196498230u, 205827186u, 215152224u,
    224473166u, 233789834u, 243102050u, 252409639u, 261712422u, 271010223u, 280302863u, 289590168u,
    298871959u, 308148059u, 317418293u, 326682484u, 335940456u, 345192031u, 354437035u, 363675290u,
    372906622u, 382130854u, 391347811u, 400557317u, 409759197u, 418953276u, 428139379u, 437317331u,
    446486956u, 455648081u, 464800532u, 473944133u, 483078711u, 492204092u, 501320102u, 510426567u,
    519523315u, 528610172u, 537686964u, 546753521u, 555809667u, 564855232u, 573890043u, 582913927u,
    591926714u, 600928232u, 609918309u, 618896773u, 627863455u, 636818183u, 645760787u, 654691097u,
    663608942u, 672514154u, 681406561u, 690285996u, 699152288u, 708005270u, 716844772u, 725670626u,
    734482665u, 743280720u, 752064625u, 760834211u, 769589312u, 778329761u, 787055391u, 795766038u,
    804461534u, 813141714u, 821806413u, 830455467u, 839088709u, 847705977u, 856307105u, 864891931u,
    873460290u, 882012020u, 890546958u, 899064940u, 907565806u, 916049394u, 924515541u, 932964086u,
    941394869u, 949807730u, 958202507u, 966579042u, 974937175u, 983276746u, 991597596u, 999899569u,
    1008182504u, 1016446246u, 1024690635u, 1032915516u, 1041120732u, 1049306126u, 1057471543u, 1065616828u,
    1073741824u, 1081846378u, 1089930335u, 1097993542u, 1106035844u, 1114057089u, 1122057124u, 1130035796u,
    1137992955u, 1145928447u, 1153842123u, 1161733831u, 1169603422u, 1177450745u, 1185275651u, 1193077991u,
    1200857616u, 1208614379u, 1216348132u, 1224058727u, 1231746018u, 1239409858u, 1247050102u, 1254666603u,
    1262259218u, 1269827801u, 1277372208u, 1284892296u, 1292387921u, 1299858942u, 1307305214u, 1314726598u,
    1322122951u, 1329494133u, 1336840003u, 1344160421u, 1351455249u, 1358724347u, 1365967577u, 1373184801u,
    1380375881u, 1387540681u, 1394679064u, 1401790894u, 1408876037u, 1415934356u, 1422965718u, 1429969989u,
    1436947036u, 1443896724u, 1450818924u, 1457713501u, 1464580326u, 1471419268u, 1478230195u, 1485012980u,
    1491767492u, 1498493602u, 1505191184u, 1511860109u, 1518500250u, 1525111481u, 1531693676u, 1538246711u,
    1544770459u, 1551264796u, 1557729600u, 1564164748u, 1570570115u, 1576945581u, 1583291025u, 1589606325u,
    1595891361u, 1602146013u, 1608370163u, 1614563692u, 1620726483u, 1626858416u, 1632959377u, 1639029248u,
    1645067915u, 1651075262u, 1657051175u, 1662995540u, 1668908244u, 1674789175u, 1680638220u, 1686455268u,
    1692240208u, 1697992930u, 1703713325u, 1709401284u, 1715056699u, 1720679461u, 1726269464u, 1731826601u,
    1737350766u, 1742841855u, 1748299763u, 1753724386u, 1759115620u, 1764473364u, 1769797514u, 1775087970u,
    1780344631u, 1785567396u, 1790756167u, 1795910845u, 1801031331u, 1806117528u, 1811169339u, 1816186668u,
    1821169419u, 1826117498u, 1831030811u, 1835909263u, 1840752762u, 1845561216u, 1850334533u, 1855072622u,
    1859775393u, 1864442757u, 1869074625u, 1873670908u, 1878231519u, 1882756372u, 1887245379u, 1891698456u,
    1896115518u, 1900496480u, 1904841260u, 1909149774u, 1913421941u, 1917657679u, 1921856908u, 1926019547u,
    1930145517u, 1934234741u, 1938287139u, 1942302635u, 1946281153u, 1950222616u, 1954126950u, 1957994079u,
    1961823932u, 1965616434u, 1969371514u, 1973089100u, 1976769121u, 1980411507u, 1984016189u, 1987583098u,
    1991112166u, 1994603327u, 1998056513u, 2001471659u, 2004848700u, 2008187571u, 2011488210u, 2014750553u,
    2017974537u, 2021160103u, 2024307188u, 2027415734u, 2030485680u, 2033516969u, 2036509543u, 2039463344u,
    2042378317u, 2045254406u, 2048091557u, 2050889714u, 2053648826u, 2056368839u, 2059049702u, 2061691364u,
    2064293773u, 2066856882u, 2069380641u, 2071865002u, 2074309917u, 2076715341u, 2079081227u, 2081407530u,
    2083694206u, 2085941212u, 2088148504u, 2090316041u, 2092443781u, 2094531684u, 2096579711u, 2098587821u,
    2100555978u, 2102484143u, 2104372279u, 2106220352u, 2108028325u, 2109796164u, 2111523836u, 2113211307u,
    2114858546u, 2116465521u, 2118032202u, 2119558558u, 2121044561u, 2122490182u, 2123895394u, 2125260170u,
    2126584485u, 2127868312u, 2129111628u, 2130314408u, 2131476631u, 2132598273u, 2133679313u, 2134719732u,
    2135719508u, 2136678623u, 2137597059u, 2138474799u, 2139311824u, 2140108121u, 2140863673u, 2141578465u,
    2142252486u, 2142885721u, 2143478158u, 2144029787u, 2144540596u, 2145010577u, 2145439719u, 2145828016u,
    2146175459u, 2146482042u, 2146747759u, 2146972605u, 2147156576u, 2147299668u, 2147401878u, 2147463206u,
    2147483648u, 2147463206u, 2147401878u, 2147299668u,};

// Angles are brought to 20 fraction bits: one degree is 2^20, a quarter
// degree (one table step) 2^18. Any angleBits up to 20 maps exactly.
constexpr int64_t kFullCircle20 = int64_t(360) << 20;
constexpr int64_t kHalfCircle20 = int64_t(180) << 20;
constexpr int64_t kQuarterCircle20 = int64_t(90) << 20;

// The result lies in 0 up to but not including 360 degrees. The remainder takes the sign of the
// angle, hence the added turn for negative ones: -90 degrees in 16.16 is -5898240, becomes
// -94371840 with 20 fraction bits and ends as 283115520, which is 270 degrees. The product needs
// 64 bits, and angleBits must not exceed 20 or the shift count turns negative.
int64_t reduceAngle20(int32_t angle, int angleBits) {
    int64_t a = static_cast<int64_t>(angle) * (int64_t(1) << (20 - angleBits));
    a %= kFullCircle20;
    if (a < 0)
        a += kFullCircle20;
    return a;
}

// The sine of a in 0..90 degrees (20 fraction bits) as a 1.31 value.
int64_t sineOfFirstQuadrant(int64_t a) {
    // The upper bits pick the quarter-degree step and the low 18 bits the position inside it. For
    // 30.125 degrees the index is 120 and the rest 2^17, half a step, so the result is 1077794101,
    // midway between 1073741824 and 1081846378. At exactly 90 degrees the index is 360 and entry
    // 361 is still read, with a weight of zero.
    int64_t index = a >> 18;
    int64_t rest = a & ((int64_t(1) << 18) - 1);
    // The entries are widened to signed 64 bits before subtracting, because the difference is
    // negative past entry 360 and would wrap in unsigned arithmetic.
    int64_t low = kSineTable[index];
    int64_t high = kSineTable[index + 1];
    return low + (((high - low) * rest + (int64_t(1) << 17)) >> 18);
}

// The sine of a in 0..180 degrees: above 90 the angle is mirrored.
int64_t sineOfUpperHalf(int64_t a) {
    if (a > kQuarterCircle20)
        a = kHalfCircle20 - a;
    return sineOfFirstQuadrant(a);
}

// Rounds half up from 31 fraction bits. With resultBits at 30 a sine of one becomes 2^30, which
// fits; a larger count would make the rounding shift negative.
int32_t roundUnitValue(int64_t v, int resultBits) {
    return static_cast<int32_t>((v + (int64_t(1) << (30 - resultBits))) >> (31 - resultBits));
}

// The arctangent in degrees (25 fraction bits) of t in 0..1 (25 fraction
// bits): a polynomial in Newton form over ten nodes.
int64_t arctangentUnit25(int64_t t) {
    static const int64_t nodes[10] = {0,       3355,     16777,    33554,    335544,
                                      3355443, 10066329, 16777216, 23488102, 30198988};
    static const int64_t coefficients[11] = {0,          1922527331, -384492,    -640841711,
                                             4459892,    381432251,  -104783335, -174281885,
                                             172290461,  -51671014,  -30088283};
    // Evaluated from the highest coefficient down, each step multiplying by the distance to a node
    // and rounding back to 25 fraction bits. The first node and the first coefficient are both
    // zero, so t = 0 gives exactly 0. The largest results, near 45 degrees or 45 * 2^25, still fit
    // the 32-bit cast.
    int64_t d = coefficients[10];
    for (int i = 9; i >= 0; --i)
        d = static_cast<int32_t>(coefficients[i] + (((t - nodes[i]) * d + (int64_t(1) << 24)) >> 25));
    return d;
}

int64_t roundFrom25(int64_t d, int resultBits) {
    // From 25 bits up there is nothing to round, and the rounding shift below would have a
    // negative count.
    if (resultBits >= 25)
        return d << (resultBits - 25);
    return (d + (int64_t(1) << (24 - resultBits))) >> (25 - resultBits);
}

// A ratio with ratioBits fraction bits brought to 25 fraction bits.
int64_t ratioTo25(int64_t ratio, int ratioBits) {
    if (ratioBits <= 25)
        return ratio << (25 - ratioBits);
    // The surplus bits are dropped without rounding; both callers pass a ratio that is not
    // negative.
    return ratio >> (ratioBits - 25);
}

// n * 2^(bits + 1) / d halved with rounding away from zero, clamped to 32
// bits: the ratio n / d with `bits` fraction bits.
int64_t roundedRatio(int64_t n, int64_t d, int bits) {
    // The divisor must not be zero. The extra bit decides the rounding: 2 / 3 with 16 bits gives q
    // = 87381, then 87382 / 2 = 43691, while 1 / 3 gives 43690 and then 21845.
    __int128 q = (static_cast<__int128>(n) << (bits + 1)) / d;
    if (q > 0)
        q = (q + 1) / 2;
    else if (q < 0)
        q = (q - 1) / 2;
    if (q > INT32_MAX)
        return INT32_MAX;
    if (q < INT32_MIN)
        return INT32_MIN;
    return static_cast<int64_t>(q);
}

}  // namespace

// The lower half of the circle reuses the upper half, and the sign is applied after rounding, so
// opposite angles give exactly opposite results. For 210 degrees the lookup is made at 30 degrees,
// which rounds to 32768 with 16 result bits, and -32768 is returned.
int32_t fixedSin(int32_t angle, int angleBits, int resultBits) {
    int64_t a = reduceAngle20(angle, angleBits);
    bool negate = false;
    if (a >= kHalfCircle20) {
        a -= kHalfCircle20;
        negate = true;
    }
    int64_t v = sineOfUpperHalf(a);
    int32_t r = roundUnitValue(v, resultBits);
    return negate ? -r : r;
}

// Cosine is the sine shifted by 90 degrees, split so that each lookup gets an angle in its range:
// 90 - a in the first quadrant, the negated sine of a - 90 up to 270 degrees, and a - 270 beyond.
// At exactly 90 degrees the middle case gives 0.
int32_t fixedCos(int32_t angle, int angleBits, int resultBits) {
    int64_t a = reduceAngle20(angle, angleBits);
    if (a < kQuarterCircle20)
        return roundUnitValue(sineOfFirstQuadrant(kQuarterCircle20 - a), resultBits);
    if (a < kQuarterCircle20 * 3)
        return -roundUnitValue(sineOfUpperHalf(a - kQuarterCircle20), resultBits);
    return roundUnitValue(sineOfFirstQuadrant(a - kQuarterCircle20 * 3), resultBits);
}

int32_t fixedAtan2(int32_t y, int32_t x, int ratioBits, int resultBits) {
    int64_t right = int64_t(90) << resultBits;
    // This also keeps a zero divisor out of roundedRatio. The origin itself, with y and x both
    // zero, gives +90 degrees.
    if (x == 0)
        return static_cast<int32_t>(y < 0 ? -right : right);
    int64_t r = roundedRatio(y, x, ratioBits);
    bool negative = r < 0;
    // The two saturation limits differ by one in magnitude, so the negative one is folded onto
    // INT32_MAX and steep slopes of either sign are treated alike.
    int64_t g = r == INT32_MIN ? INT32_MAX : (r < 0 ? -r : r);
    int64_t one = int64_t(1) << ratioBits;
    int64_t angle;
    // The polynomial covers ratios up to one, so steeper ones use atan(g) = 90 - atan(1 / g). For
    // y = 2, x = 1 with 16 ratio bits, g is 131072 and the inverse 32768, or 0.5.
    if (g > one) {
        int64_t inverse = ratioBits >= 32 ? 0 : roundedRatio(one, g, ratioBits);
        angle = right - roundFrom25(arctangentUnit25(ratioTo25(inverse, ratioBits)), resultBits);
    } else {
        angle = roundFrom25(arctangentUnit25(ratioTo25(g, ratioBits)), resultBits);
    }
    if (negative)
        angle = -angle;
    // The ratio cannot tell opposite directions apart, so the left half-plane is shifted by half a
    // turn towards the sign of y. For x = -1, y = 1 the angle so far is about -45 degrees and
    // becomes 135; for x = -1, y = -1 it goes from 45 to -135. With y = 0 the result is +180.
    if (x < 0)
        angle += y >= 0 ? (int64_t(180) << resultBits) : -(int64_t(180) << resultBits);
    return static_cast<int32_t>(angle);
}

}  // namespace tuvo
