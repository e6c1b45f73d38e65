// The handle table's open-addressing map against a standard map: random
// insertions and removals of serial handles, so that probe runs wrap round
// the array's end and removals shift entries back across it.
#include <cstdint>
#include <random>
#include <unordered_map>
#include <vector>

#include <gtest/gtest.h>

#include "platform/gdi/handle_map.h"

namespace {

TEST(HandleMap, AgreesWithAStandardMapThroughGrowthAndRemovals) {
    qz::gdi::HandleMap<int> map;
    std::unordered_map<uintptr_t, int> expected;
    std::vector<uintptr_t> live;
    std::mt19937 random(7);
    uintptr_t next = 0x40000000;
    for (int step = 0; step < 200000; ++step) {
        // Hovers about 30 entries in the smallest array, where probe runs
        // wrap round its end most often, then about 3000, then 30 again.
        const size_t target = (step / 50000) % 2 == 0 ? 30 : 3000;
        if (live.empty() || random() % 100 < (live.size() < target ? 70u : 30u)) {
            map.Insert(next, step);
            expected[next] = step;
            live.push_back(next);
            next += 8;
        } else {
            const size_t pick = random() % live.size();
            const uintptr_t h = live[pick];
            live[pick] = live.back();
            live.pop_back();
            int value = -1;
            ASSERT_TRUE(map.Erase(h, &value));
            EXPECT_EQ(value, expected[h]);
            expected.erase(h);
            EXPECT_EQ(map.Find(h), nullptr);
            int unused;
            EXPECT_FALSE(map.Erase(h, &unused));
        }
        if (step % 997 == 0) {
            for (const auto &[h, v] : expected) {
                const int *found = map.Find(h);
                ASSERT_NE(found, nullptr) << "step " << step;
                EXPECT_EQ(*found, v);
            }
        }
    }
    EXPECT_EQ(map.Find(0), nullptr);
    EXPECT_EQ(map.Find(next), nullptr);
}

}  // namespace
