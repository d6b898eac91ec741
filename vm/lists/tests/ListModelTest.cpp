// Long seeded sequences of list operations, checked step by step against
// std::vector doing the same edits.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

#include "vm/lists/PlainValueList.h"
#include "vm/lists/TaggedValueList.h"
#include "vm/gc/GC.h"
#include "vm/gc/tests/GCTestSupport.h"

namespace tuvo {
namespace {

using ListModelTest = test::GCTest;

// One random edit, applied to the model and, through `apply`, to the list.
template <class T, class List, class MakeValue>
void runSequence(List& list, std::vector<T>& model, std::mt19937& random, MakeValue makeValue, int steps,
                 T fillOnGrow) {
    // Both ends count: pick(3) gives 0, 1, 2 or 3. An index picked with pick(length) can therefore
    // be the length itself, the append position.
    auto pick = [&](uint32_t bound) { return static_cast<uint32_t>(random() % (bound + 1)); };
    for (int step = 0; step < steps; ++step) {
        uint32_t length = static_cast<uint32_t>(model.size());
        int op = static_cast<int>(random() % 9);
        switch (op) {
        case 0: {
            T x = makeValue();
            list.add(x);
            model.push_back(x);
            break;
        }
        case 1: {
            // The index can lie one or two past the end. The list has to treat that as an append,
            // which the model imitates by clamping: with length 3 and i = 5 it inserts at 3. A
            // count of 0 also comes up and must change nothing.
            uint32_t i = pick(length + 2), n = pick(5);
            T x = makeValue();
            list.insert(i, x, n);
            model.insert(model.begin() + std::min(i, length), n, x);
            break;
        }
        case 2: {
            uint32_t start = pick(length);
            // Bounded by what follows start, so start + del stays within the length and the
            // model's erase range is valid.
            uint32_t del = pick(length - start), ins = pick(6);
            std::vector<T> values;
            for (uint32_t k = 0; k < ins; ++k)
                values.push_back(makeValue());
            list.splice(start, ins, del, values.data());
            model.erase(model.begin() + start, model.begin() + start + del);
            model.insert(model.begin() + start, values.begin(), values.end());
            break;
        }
        case 3:
            if (length > 0) {
                // The guard above keeps length - 1 from wrapping round on an empty list.
                uint32_t i = pick(length - 1);
                EXPECT_EQ(list.removeAt(i), model[i]);
                model.erase(model.begin() + i);
            }
            break;
        case 4:
            if (length > 0) {
                EXPECT_EQ(list.removeLast(), model.back());
                model.pop_back();
            }
            break;
        case 5: {
            uint32_t n = pick(length + 20);
            list.setLength(n);
            // New slots of the list must read as fillOnGrow, which the caller picks to match the
            // list type: 0 for ints, kNullValue for tagged values.
            model.resize(n, fillOnGrow);
            break;
        }
        case 6:
            list.reverse();
            std::reverse(model.begin(), model.end());
            break;
        case 7: {
            // At least the current length, so this step moves the block but must not cut elements.
            // The model stays as it is, and the checks below prove the contents survived.
            uint32_t n = length + pick(30);
            list.setCapacity(n);
            EXPECT_GE(list.capacity(), std::max(n, 4u));
            break;
        }
        case 8:
            // Emptying happens in about one of 72 steps, which leaves the list room to grow long
            // in between.
            if (random() % 8 == 0) {
                list.setLength(0);
                model.clear();
            }
            break;
        }
        // A failed ASSERT returns from runSequence only; the calling test goes on with its own
        // checks.
        ASSERT_EQ(list.length(), model.size()) << "step " << step << " op " << op;
        ASSERT_LE(list.length(), list.capacity());
        for (uint32_t i = 0; i < model.size(); ++i)
            ASSERT_EQ(list.get(i), model[i]) << "step " << step << " op " << op << " index " << i;
    }
}

TEST_F(ListModelTest, IntValueListFollowsTheVector) {
    // The standard fixes the output of mt19937 for a seed, so a failing step comes back on the
    // next run.
    for (uint32_t seed : {1u, 2u, 3u, 4u}) {
        std::mt19937 random(seed);
        IntValueList list(gc);
        std::vector<int32_t> model;
        // Counting from 1 keeps the values distinct from the zero of an unused slot.
        int32_t next = 1;
        runSequence<int32_t>(list, model, random, [&] { return next++; }, 3000, 0);
        // Past the length every slot is zero.
        for (uint32_t i = list.length(); i < list.capacity(); ++i)
            ASSERT_EQ(list.data()[i], 0) << i;
    }
}

TEST_F(ListModelTest, TaggedValueListFollowsTheVector) {
    for (uint32_t seed : {5u, 6u, 7u}) {
        std::mt19937 random(seed);
        TaggedValueList list(gc);
        std::vector<uint64_t> model;
        uint64_t next = 1;
        // The low three bits are 6 in each value and the counter sits above them: 14, 22, 30 and
        // so on.
        runSequence<uint64_t>(list, model, random, [&] { return (next++ << 3) | 6; }, 3000,
                              TaggedValueList::kNullValue);
        for (uint32_t i = list.length(); i < list.capacity(); ++i) {
            uint64_t s = list.data()[i];
            ASSERT_TRUE(s == 0 || s == TaggedValueList::kNullValue) << i;
        }
    }
}

}  // namespace
}  // namespace tuvo
