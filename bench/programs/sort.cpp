// Sorting in C++: std::sort over a std::vector<double> with a comparator.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench/programs/BenchPrograms.h"

namespace tuvo::bench {

// Five rounds each sort 200000 pseudo-random doubles, test the order and add every thousandth
// value to a checksum. The generator keeps running between rounds, so each sorts different values.
std::string sortProgram() {
    int64_t seed = 4242;
    auto nextRandom = [&seed] {
        seed = seed * 16807 % 2147483647;
        return int(seed);
    };
    double checksum = 0;
    bool inOrder = true;
    for (int round = 0; round < 5; round++) {
        std::vector<double> values;
        // Dividing by 1024, a power of two, is exact in a double.
        for (int i = 0; i < 200000; i++)
            values.push_back(nextRandom() / 1024.0);
        std::sort(values.begin(), values.end(), [](double a, double b) { return a < b; });
        for (size_t i = 1; i < values.size(); i++) {
            if (values[i - 1] > values[i])
                inOrder = false;
        }
        for (size_t i = 0; i < values.size(); i += 1000)
            checksum += values[i];
    }
    // The checksum as ECMAScript prints it: shortest round-trip digits.
    char text[64];
    std::snprintf(text, sizeof text, "%.17g", checksum);
    // Adds a digit until the text reads back as the same double, which 17 digits always achieve;
    // 0.5 would stop at the first.
    for (int precision = 1; precision <= 17; precision++) {
        std::snprintf(text, sizeof text, "%.*g", precision, checksum);
        if (std::strtod(text, nullptr) == checksum)
            break;
    }
    return std::string(inOrder ? "true " : "false ") + text + "\n";
}

}  // namespace tuvo::bench
