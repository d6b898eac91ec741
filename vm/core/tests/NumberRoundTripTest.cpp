// Random doubles through the shortest digits and back, with the C++
// library's shortest conversion (std::to_chars) and strtod as oracles.
#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>

#include <gtest/gtest.h>

#include "vm/core/NumberToText.h"
#include "vm/core/TextToNumber.h"
#include "vm/core/tests/DoubleBits.h"
#include "vm/gc/tests/SanitizedBuild.h"

namespace tuvo {
namespace {

using test::bitsOf;
using test::fromBits;

// Every finite bit pattern is as likely as any other, so every exponent is
// covered; one in four draws is a short decimal instead (common in practice).
double randomDouble(std::mt19937_64& random) {
    for (;;) {
        uint64_t bits = random();
        if (bits % 4 == 0) {
            double x = static_cast<double>(random() % 1000000) / std::pow(10.0, static_cast<double>(random() % 12));
            return (bits & 8) ? -x : x;
        }
        double x = fromBits(bits);
        if (std::isfinite(x)) return x;
    }
}

TEST(NumberRoundTrip, TwoMillionRandomDoubles) {
    std::mt19937_64 random(20261216);
    int failures = 0;
    auto fail = [&failures](const std::string& message) {
        if (++failures <= 20) ADD_FAILURE() << message;
    };
    // A tenth of the draws under the sanitizers (the conversions are
    // checked there for memory faults; the normal build checks the digits).
    const int draws = test::kSanitizedBuild ? 200000 : 2000000;
    for (int i = 0; i < draws; i++) {
        double x = randomDouble(random);
        double magnitude = std::fabs(x);
        if (magnitude == 0) continue;

        // The shortest digits, laid out in full, read back as x with our
        // parser and with strtod.
        char digits[40];
        int k;
        int count = shortestDigits(magnitude, digits, &k);
        std::string text = (x < 0 ? "-0." : "0.") + std::string(digits, count) + "e" + std::to_string(k);
        double back;
        if (!parseDecimal(TextSpan::narrow(text.data(), text.size()), back, ParseExtent::WholeText) || bitsOf(back) != bitsOf(x)) {
            fail("shortest digits " + text + " do not read back with parseDecimal");
            continue;
        }
        if (bitsOf(std::strtod(text.c_str(), nullptr)) != bitsOf(x)) fail("shortest digits " + text + " do not read back with strtod");

        // Normal values: the same digits as the library's shortest form,
        // except where x lies exactly halfway between two shortest strings
        // (this VM takes the upper, the library the even one).
        if (magnitude >= 2.2250738585072014e-308) {
            char library[64];
            auto result = std::to_chars(library, library + sizeof library, magnitude, std::chars_format::scientific);
            std::string lib(library, result.ptr);
            std::string libDigits = lib.substr(0, lib.find('e'));
            libDigits.erase(std::remove(libDigits.begin(), libDigits.end(), '.'), libDigits.end());
            int libK = std::atoi(lib.c_str() + lib.find('e') + 1) + 1;
            if (libDigits != std::string(digits, count) || libK != k) {
                bool tie = libDigits.size() == static_cast<size_t>(count) && libK == k &&
                           std::strtoull(libDigits.c_str(), nullptr, 10) + 1 == std::strtoull(std::string(digits, count).c_str(), nullptr, 10);
                if (!tie) fail("digits " + text + " differ from the library's " + lib);
            }
        }

        // The default conversion reads back wherever its layout keeps every
        // digit (below 1e21; above, the exponential form keeps 15).
        if (magnitude < 1e21) {
            char out[kNumberTextCapacity];
            int length = doubleToString(0, 15, x, out);
            double parsed;
            if (!parseDecimal(TextSpan::narrow(out, length), parsed, ParseExtent::WholeText) || bitsOf(parsed) != bitsOf(x) ||
                bitsOf(std::strtod(out, nullptr)) != bitsOf(x)) {
                fail(std::string("default conversion ") + out + " does not read back");
            }
        }
    }
    EXPECT_EQ(failures, 0);
}

}  // namespace
}  // namespace tuvo
