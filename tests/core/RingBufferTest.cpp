#include "RingBuffer.h"

#include <algorithm>
#include <deque>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

static_assert(std::random_access_iterator<RingBuffer<int>::iterator>);
static_assert(std::random_access_iterator<RingBuffer<int>::const_iterator>);

std::string repeat(const std::string& ops, int times) {
    std::string all;
    for (int i = 0; i < times; ++i)
        all += ops;
    return all;
}

struct OpsCase {
    const char* name;
    std::size_t capacity;
    std::string ops; // p: push the next number, f: pop_front, b: pop_back, c: clear
};

// The ring against a deque given the same pushes and pops: after every step both hold the
// same elements in the same order, read by index, by iterator, and at either end.
TEST(RingBuffer, KeepsOrderAsItWrapsAround) {
    const OpsCase cases[] = {
        {"full, round many times", 3, "ppp" + repeat("fp", 20)},
        {"one slot", 1, repeat("pf", 5) + "p" + repeat("fp", 3)},
        {"partly full, round many times", 5, "pp" + repeat("pf", 25)},
        {"pops from both ends across the wrap", 4, "ppppffppbbppbfbpp"},
        {"cleared, then filled again", 4, "pppffppp" + std::string("c") + "pppp" + "ffff"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RingBuffer<int> ring(c.capacity);
        std::deque<int> expected;
        int next = 0;
        for (std::size_t step = 0; step < c.ops.size(); ++step) {
            SCOPED_TRACE("after step " + std::to_string(step));
            switch (c.ops[step]) {
            case 'p':
                ring.push_back(next);
                expected.push_back(next++);
                break;
            case 'f':
                ring.pop_front();
                expected.pop_front();
                break;
            case 'b':
                ring.pop_back();
                expected.pop_back();
                break;
            case 'c':
                ring.clear();
                expected.clear();
                break;
            }
            ASSERT_EQ(ring.size(), expected.size());
            EXPECT_EQ(ring.empty(), expected.empty());
            EXPECT_EQ(ring.full(), expected.size() == c.capacity);
            EXPECT_EQ(ring.capacity(), c.capacity);
            EXPECT_EQ(std::vector<int>(ring.begin(), ring.end()),
                      std::vector<int>(expected.begin(), expected.end()));
            for (std::size_t i = 0; i < expected.size(); ++i)
                EXPECT_EQ(ring[i], expected[i]);
            if (expected.empty()) continue;
            EXPECT_EQ(ring.front(), expected.front());
            EXPECT_EQ(ring.back(), expected.back());
        }
    }
}

// A full ring of 8 whose oldest element sits in slot 5, so its third element is the last
// slot's and its fourth the first slot's.
RingBuffer<int> wrapped(const std::vector<int>& values) {
    RingBuffer<int> ring(8);
    for (int i = 0; i < 5; ++i)
        ring.push_back(0);
    for (int i = 0; i < 5; ++i)
        ring.pop_front();
    for (int value : values)
        ring.push_back(value);
    return ring;
}

TEST(RingBuffer, IteratorsWorkAcrossTheWrapPoint) {
    const std::vector<int> sorted = {10, 20, 30, 40, 50, 60, 70, 80};
    const RingBuffer<int> ring = wrapped(sorted);
    for (int key = 5; key <= 85; key += 5) {
        SCOPED_TRACE(key);
        EXPECT_EQ(std::lower_bound(ring.begin(), ring.end(), key) - ring.begin(),
                  std::lower_bound(sorted.begin(), sorted.end(), key) - sorted.begin());
        EXPECT_EQ(std::upper_bound(ring.begin(), ring.end(), key) - ring.begin(),
                  std::upper_bound(sorted.begin(), sorted.end(), key) - sorted.begin());
    }
    const auto third = ring.begin() + 2;
    EXPECT_EQ(*third, 30);
    EXPECT_EQ(*std::next(third), 40);
    EXPECT_EQ(third[1], 40);
    EXPECT_EQ(*std::prev(ring.end()), 80);
    EXPECT_EQ(ring.end() - third, 6);
    EXPECT_LT(third, ring.end());

    // Writing through iterators: sorting a reversed ring swaps elements across the wrap.
    RingBuffer<int> reversed = wrapped({80, 70, 60, 50, 40, 30, 20, 10});
    std::sort(reversed.begin(), reversed.end());
    EXPECT_EQ(std::vector<int>(reversed.begin(), reversed.end()), sorted);
    RingBuffer<int>::const_iterator first = reversed.begin();
    EXPECT_EQ(*first, 10);
}

TEST(RingBufferDeathTest, AFullRingRefusesAPush) {
    RingBuffer<int> ring(2);
    ring.push_back(1);
    ring.push_back(2);
    EXPECT_DEBUG_DEATH(ring.push_back(3), "full");
}

} // namespace
