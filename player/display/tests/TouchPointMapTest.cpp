// The touch point map: ids kept in order with their records, lookups that
// answer where a missing id would go, a full map that refuses new ids, and
// removals that keep the rest paired with their records.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

#include "player/display/TouchPointMap.h"

namespace tuvo {
namespace {

struct Tag {
    int32_t value = 0;
};

using Map = TouchPointMap<Tag, 5>;

TEST(TouchPointMap, FindAnswersTheIndexOrWhereTheIdWouldGo) {
    Map map;
    EXPECT_EQ(map.find(7), -1) << "empty: insert at 0";
    for (int32_t id : {8, 2, 4})
        map.insert(id)->value = id * 10;
    EXPECT_EQ(map.find(5), ~2) << "between 4 and 8";
    EXPECT_EQ(map.find(1), ~0);
    EXPECT_EQ(map.find(9), ~3);
    EXPECT_EQ(map.find(4), 1);
    ASSERT_NE(map.recordOf(8), nullptr);
    EXPECT_EQ(map.recordOf(8)->value, 80);
    EXPECT_EQ(map.recordOf(3), nullptr);
}

// Against a sorted vector of ids: the same order, the same answers, the
// records staying with their ids through inserts and removals; ids beyond
// the capacity are refused.
TEST(TouchPointMap, KeepsEveryRecordWithItsIdUpToItsCapacity) {
    std::mt19937 random(11);
    Map map;
    std::vector<int32_t> model;
    for (int step = 0; step < 4000; ++step) {
        int32_t id = int32_t(random() % 12) - 3;
        bool present = std::find(model.begin(), model.end(), id) != model.end();
        if (random() % 2) {
            Tag* r = map.insert(id);
            if (!present && model.size() == 5) {
                EXPECT_EQ(r, nullptr) << step;
            } else {
                ASSERT_NE(r, nullptr) << step;
                if (!present) {
                    EXPECT_EQ(r->value, 0) << "a fresh record";
                    model.insert(std::lower_bound(model.begin(), model.end(), id), id);
                }
                r->value = id * 7 + 1;
            }
        } else {
            EXPECT_EQ(map.remove(id), present) << step;
            if (present)
                model.erase(std::find(model.begin(), model.end(), id));
        }
        ASSERT_EQ(map.size(), int32_t(model.size())) << step;
        for (int32_t i = 0; i < map.size(); ++i) {
            ASSERT_EQ(map.idAt(i), model[size_t(i)]) << step;
            EXPECT_EQ(map.recordAt(i).value, map.idAt(i) * 7 + 1) << step;
        }
        auto at = std::lower_bound(model.begin(), model.end(), id);
        int32_t where = int32_t(at - model.begin());
        EXPECT_EQ(map.find(id), at != model.end() && *at == id ? where : ~where) << step;
    }
    map.clear();
    EXPECT_EQ(map.size(), 0);
    EXPECT_EQ(map.find(0), -1);
}

}  // namespace
}  // namespace tuvo
