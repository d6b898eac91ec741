/*
 * Turns the words of a description into typed values, throwing a DescriptionError when the text
 * does not fit. Number readers go through numberValue or numberList, which share parseNumber, then
 * scale, round and range-check the result; colours, choices, yes/no words and hex bytes match
 * their text directly. The two attribute readers sit on top of these: they first set the output to
 * a neutral value, then return whether the directive gave anything. No state is kept between
 * calls.
 */
#include "tools/moviec/Values.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>

#include "tools/abc/AbcFile.h"

namespace tuvo::moviec {

namespace {

// Names the word's key in a message, as in "for 'width'"; a word without a key becomes "this
// value".
std::string named(const Word& w) { return w.key.empty() ? std::string("this value") : "'" + w.key + "'"; }

// Accepts the text only when strtod consumes it to the last character, so "12px" fails. On failure
// `out` may already be overwritten, so callers must look at the result first.
bool parseNumber(const std::string& text, double& out) {
    if (text.empty())
        return false;
    // strtod sets errno on a range error but does not clear it on success, so an old value would
    // reject a good number.
    errno = 0;
    char* end = nullptr;
    out = std::strtod(text.c_str(), &end);
    return errno == 0 && end == text.c_str() + text.size() && std::isfinite(out);
}

// Keeps empty pieces: "1,,2" gives "1", "" and "2", and an empty text gives one empty piece.
// numberList relies on this to reject doubled or trailing commas, since parseNumber refuses an
// empty piece.
std::vector<std::string> split(const std::string& text, char separator) {
    std::vector<std::string> out;
    size_t start = 0;
    while (true) {
        size_t at = text.find(separator, start);
        out.push_back(text.substr(start, at == std::string::npos ? std::string::npos : at - start));
        if (at == std::string::npos)
            return out;
        start = at + 1;
    }
}


}  // namespace

double numberValue(const Word& w) {
    double v;
    if (!parseNumber(w.text, v))
        throw DescriptionError(w.where, "expected a number for " + named(w) + ", not '" + w.text + "'");
    return v;
}

// Reads through a double, so "1e3" passes as 1000 while "2.5" fails. The range is checked before
// the cast, which is undefined for a value outside int64_t.
int64_t integerValue(const Word& w, int64_t low, int64_t high) {
    double v = numberValue(w);
    if (v != std::floor(v) || v < static_cast<double>(low) || v > static_cast<double>(high))
        throw DescriptionError(w.where, "expected a whole number from " + std::to_string(low) + " to " +
                                            std::to_string(high) + " for " + named(w));
    return static_cast<int64_t>(v);
}

// The limit of 2e9 twips lies below the int32_t maximum of 2147483647, so the rounded value fits
// the cast. For example 1.26 pixels is 25.2 twips and becomes 25.
int32_t twipsValue(const Word& w) {
    double v = numberValue(w) * 20;
    if (std::fabs(v) > 2e9)
        throw DescriptionError(w.where, "expected a number of pixels within 100000000 for " + named(w));
    return static_cast<int32_t>(std::nearbyint(v));
}

uint32_t colorValue(const Word& w) {
    const std::string& t = w.text;
    bool hex = (t.size() == 7 || t.size() == 9) && t[0] == '#' &&
               t.find_first_not_of("0123456789abcdefABCDEF", 1) == std::string::npos;
    if (!hex)
        throw DescriptionError(w.where, "expected a colour #rrggbb or #rrggbbaa for " + named(w) + ", not '" + t + "'");
    // The check above leaves six or eight hex digits, so stoul cannot throw and the result fits 32
    // bits.
    uint32_t v = static_cast<uint32_t>(std::stoul(t.substr(1), nullptr, 16));
    if (t.size() == 7)
        return 0xff000000u | v;
    // Moves the alpha from the last byte to the first: "#ff000080" is read as 0xff000080 and
    // becomes 0x80ff0000.
    return (v & 0xff) << 24 | v >> 8;
}

std::vector<double> numberList(const Word& w, size_t count) {
    std::vector<double> out;
    for (const std::string& part : split(w.text, ',')) {
        double v;
        if (!parseNumber(part, v))
            throw DescriptionError(w.where, "expected comma-separated numbers for " + named(w) + ", not '" + part + "'");
        out.push_back(v);
    }
    // A count of 0 accepts a list of whatever length, though never an empty one, because split
    // returns at least one piece.
    if (count && out.size() != count)
        throw DescriptionError(w.where, "expected " + std::to_string(count) + " comma-separated numbers for " +
                                            named(w) + ", not " + std::to_string(out.size()));
    return out;
}

SRECT rectValue(const Word& w) {
    std::vector<double> v = numberList(w, 4);
    auto t = [&](double p) { return static_cast<int32_t>(std::nearbyint(p * 20)); };
    // The text runs x0,y0,x1,y1 but the rectangle takes both x values first, so the middle two
    // swap: "0,0,10,5" becomes {0, 200, 0, 100}. The order test below sees rounded twips and lets
    // a zero width or height pass.
    SRECT r{t(v[0]), t(v[2]), t(v[1]), t(v[3])};
    if (r.xmin > r.xmax || r.ymin > r.ymax)
        throw DescriptionError(w.where, "expected x0,y0,x1,y1 with x0 <= x1 and y0 <= y1 for " + named(w));
    return r;
}

// Scales by 65536, so 1.5 becomes 98304. The test is made on the rounded double before the cast:
// 32768 would give 2147483648, one above INT32_MAX, and is refused. `w` serves only to place and
// name the error.
int32_t fixedValue(const Word& w, double v) {
    double f = std::nearbyint(v * 65536);
    if (f > INT32_MAX || f < INT32_MIN)
        throw DescriptionError(w.where, "expected a factor within 32767 for " + named(w));
    return static_cast<int32_t>(f);
}

bool boolValue(const Word& w) {
    if (w.text == "yes" || w.text == "true" || w.text == "1")
        return true;
    if (w.text == "no" || w.text == "false" || w.text == "0")
        return false;
    throw DescriptionError(w.where, "expected yes or no for " + named(w) + ", not '" + w.text + "'");
}

// The result is the position in `names`, so callers depend on the order of that list: with none,
// zlib, lzma the word "zlib" gives 1. The names are gathered along the way for the error message.
int choiceValue(const Word& w, std::initializer_list<const char*> names) {
    int i = 0;
    std::string list;
    for (const char* n : names) {
        if (w.text == n)
            return i;
        list += std::string(list.empty() ? "" : ", ") + n;
        ++i;
    }
    throw DescriptionError(w.where, "expected one of " + list + " for " + named(w) + ", not '" + w.text + "'");
}

std::vector<uint8_t> hexValue(const Word& w) {
    std::vector<uint8_t> out;
    // Holds the first digit of a byte until its partner arrives, -1 meaning none is waiting.
    // Blanks do not reset it, so "4 1" is the single byte 0x41, and a digit still waiting at the
    // end is an error.
    int high = -1;
    for (char c : w.text) {
        if (c == ' ' || c == '\t')
            continue;
        int v = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
        if (v < 0)
            throw DescriptionError(w.where, "expected hexadecimal bytes for " + named(w));
        if (high < 0) {
            high = v;
        } else {
            out.push_back(static_cast<uint8_t>(high << 4 | v));
            high = -1;
        }
    }
    if (high >= 0)
        throw DescriptionError(w.where, "expected an even number of hexadecimal digits for " + named(w));
    return out;
}

bool transformAttributes(const Directive& d, SMATRIX& out) {
    out = identityMatrix();
    if (const Word* m = d.attribute("matrix")) {
        // A full matrix already fixes position, scale and angles, so a second source for them is
        // an error at the extra attribute instead of a silent override.
        for (const char* k : {"x", "y", "scale", "sx", "sy", "rotate", "skew"}) {
            if (d.attribute(k))
                throw DescriptionError(d.attribute(k)->where, std::string("'") + k + "=' cannot be given with 'matrix='");
        }
        std::vector<double> v = numberList(*m, 6);
        out.a = fixedValue(*m, v[0]);
        out.b = fixedValue(*m, v[1]);
        out.c = fixedValue(*m, v[2]);
        out.d = fixedValue(*m, v[3]);
        out.tx = static_cast<int32_t>(std::nearbyint(v[4] * 20));
        out.ty = static_cast<int32_t>(std::nearbyint(v[5] * 20));
        return true;
    }
    bool any = false;
    double sx = 1, sy = 1, rotate = 0, skew = 0;
    // The last scale or angle attribute read; range errors of the computed matrix are reported
    // there. While it stays null, the identity's scale is left as it is.
    const Word* anchor = nullptr;
    if (const Word* w = d.attribute("x")) {
        out.tx = twipsValue(*w);
        any = true;
    }
    if (const Word* w = d.attribute("y")) {
        out.ty = twipsValue(*w);
        any = true;
    }
    // Read before sx and sy so that these override one axis: scale=2 sx=3 gives 3 across and 2
    // down.
    if (const Word* w = d.attribute("scale")) {
        sx = sy = numberValue(*w);
        anchor = w;
    }
    if (const Word* w = d.attribute("sx")) {
        sx = numberValue(*w);
        anchor = w;
    }
    if (const Word* w = d.attribute("sy")) {
        sy = numberValue(*w);
        anchor = w;
    }
    if (const Word* w = d.attribute("rotate")) {
        rotate = radians(numberValue(*w));
        anchor = w;
    }
    if (const Word* w = d.attribute("skew")) {
        skew = radians(numberValue(*w));
        anchor = w;
    }
    if (anchor) {
        // Scale, then skew (x leans by the skew angle), then rotate.
        double a = sx * std::cos(rotate), b = sx * std::sin(rotate);
        double c = sy * (std::tan(skew) * std::cos(rotate) - std::sin(rotate));
        double dd = sy * (std::tan(skew) * std::sin(rotate) + std::cos(rotate));
        // With scale=2 rotate=90 the factors are about 0, 2, -2 and 0, stored as 0, 131072,
        // -131072 and 0.
        out.a = fixedValue(*anchor, a);
        out.b = fixedValue(*anchor, b);
        out.c = fixedValue(*anchor, c);
        out.d = fixedValue(*anchor, dd);
        any = true;
    }
    return any;
}

bool colorTransformAttributes(const Directive& d, SCXFORM& out) {
    out = SCXFORM();
    const Word* alpha = d.attribute("alpha");
    const Word* cx = d.attribute("cx");
    if (alpha && cx)
        throw DescriptionError(alpha->where, "'alpha=' cannot be given with 'cx='");
    auto multiplier = [](const Word& w, double v) {
        // Multipliers are 8.8 fixed point: 1 is stored as 256 and 0.5 as 128. The bounds are those
        // of int16_t.
        double m = std::nearbyint(v * 256);
        if (m < -32768 || m > 32767)
            throw DescriptionError(w.where, "expected multipliers within -128 and 127.99 in " + named(w));
        return static_cast<int16_t>(m);
    };
    if (alpha) {
        out.alphaMultiplier = multiplier(*alpha, numberValue(*alpha));
    } else if (cx) {
        std::vector<double> v = numberList(*cx, 8);
        out.redMultiplier = multiplier(*cx, v[0]);
        out.greenMultiplier = multiplier(*cx, v[1]);
        out.blueMultiplier = multiplier(*cx, v[2]);
        out.alphaMultiplier = multiplier(*cx, v[3]);
        // Listed in the order of the last four numbers, so v[4] to v[7] go to red, green, blue and
        // alpha.
        int16_t* offsets[] = {&out.redOffset, &out.greenOffset, &out.blueOffset, &out.alphaOffset};
        for (int i = 0; i < 4; ++i) {
            double o = v[4 + i];
            if (o != std::floor(o) || o < -32768 || o > 32767)
                throw DescriptionError(cx->where, "expected whole offsets within -32768 and 32767 in 'cx'");
            *offsets[i] = static_cast<int16_t>(o);
        }
    } else {
        return false;
    }
    // Comes after the multipliers and offsets are filled in; the path without attributes returns
    // before it.
    out.updateFlags();
    return true;
}

// Takes the folder from the file named in `where`: "x.png" used in "a/b/main.movie" gives
// "a/b/x.png". A description named without a folder leaves the path unchanged, as does an empty or
// absolute path.
std::string resolvePath(const std::string& path, const SourceLocation& where) {
    if (path.empty() || path[0] == '/')
        return path;
    size_t slash = where.file.rfind('/');
    return slash == std::string::npos ? path : where.file.substr(0, slash + 1) + path;
}

std::vector<uint8_t> readFileBytes(const std::string& path, const SourceLocation& where) {
    std::string bytes, why;
    if (!abc::readWholeFile(path, bytes, &why))
        throw DescriptionError(where, "cannot read the file " + why);
    return std::vector<uint8_t>(bytes.begin(), bytes.end());
}

}  // namespace tuvo::moviec
