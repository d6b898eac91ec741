// Maps in C++: std::unordered_map from std::string keys, records by value.
#include <string>
#include <unordered_map>
#include <vector>

#include "bench/programs/BenchPrograms.h"

namespace tuvo::bench {

namespace {

// Two maps with string keys are filled and searched, and seven totals are printed as a check on
// the work. The first counts 500000 random picks from 20000 words; the second takes 50000 records,
// is probed and then loses half of them. Both phases draw from one generator, so adding or moving
// a draw changes the output.
std::string base36(int n) {
    std::string digits;
    // Testing at the end lets 0 produce "0". 71 gives z, then 1 in front: "1z".
    do {
        digits.insert(digits.begin(), "0123456789abcdefghijklmnopqrstuvwxyz"[n % 36]);
        n /= 36;
    } while (n != 0);
    return digits;
}

struct Record {
    std::string name;
    int score;
};

}  // namespace

std::string mapProgram() {
    int64_t seed = 12345;
    auto nextRandom = [&seed] {
        // The product needs 64 bits; the remainder fits an int again. The first draw is 12345 *
        // 16807 = 207482415.
        seed = seed * 16807 % 2147483647;
        return int(seed);
    };
    std::vector<std::string> vocabulary;
    for (int i = 0; i < 20000; i++)
        vocabulary.push_back("w" + base36(i));

    std::unordered_map<std::string, int> counts;
    for (int i = 0; i < 500000; i++) {
        const std::string& word = vocabulary[size_t(nextRandom() % 20000)];
        auto found = counts.find(word);
        if (found != counts.end())
            found->second++;
        else
            counts.emplace(word, 1);
    }
    int distinct = 0, most = 0, total = 0;
    for (const auto& [key, c] : counts) {
        distinct++;
        total += c;
        if (c > most)
            most = c;
    }

    std::unordered_map<std::string, Record> byId;
    for (int i = 0; i < 50000; i++)
        byId["id" + std::to_string(i)] = Record{vocabulary[size_t(i % 20000)], i % 100};
    int hits = 0, score = 0, nameLength = 0;
    for (int i = 0; i < 300000; i++) {
        // Only ids below 50000 exist, so about one probe in six misses.
        auto found = byId.find("id" + std::to_string(nextRandom() % 60000));
        if (found != byId.end()) {
            hits++;
            score += found->second.score;
            nameLength += int(found->second.name.size());
        }
    }
    for (int i = 0; i < 50000; i += 2)
        byId.erase("id" + std::to_string(i));
    int left = int(byId.size());
    return std::to_string(distinct) + " " + std::to_string(most) + " " + std::to_string(total) + " " +
           std::to_string(hits) + " " + std::to_string(score) + " " + std::to_string(nameLength) + " " +
           std::to_string(left) + "\n";
}

}  // namespace tuvo::bench
