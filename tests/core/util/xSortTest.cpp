/*
 * Tests the sorts that take raw memory, a record count, a record size and a key offset. The checks
 * confirm the keys end up ascending and that each record moves whole, with no record lost or
 * duplicated.
 */
#include "core/util/xSort.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <random>
#include <vector>

namespace {

// 12-byte records with the float key at offset 8; the other words must travel with it.
struct floatRec {
    // id is the record's original index and tag is derived from it, so a record whose words were
    // split apart during sorting fails the tag check.
    int32_t id;
    int32_t tag;
    float key;
};
static_assert(sizeof(floatRec) == 12);

struct intRec {
    int32_t id;
    int32_t key;
};

using floatSort = void (*)(void*, unsigned long, unsigned long, unsigned long);

// Record i is {i, 7i + 1, keys[i]}, so the third record is {2, 15, keys[2]}.
std::vector<floatRec> floatRecords(const std::vector<float>& keys) {
    std::vector<floatRec> v;
    for (size_t i = 0; i < keys.size(); i++)
        v.push_back({static_cast<int32_t>(i), static_cast<int32_t>(i) * 7 + 1, keys[i]});
    return v;
}

// Sorted by key, and a permutation of the input with every record intact.
void expectSorted(const std::vector<floatRec>& in, const std::vector<floatRec>& out) {
    ASSERT_EQ(in.size(), out.size());
    for (size_t i = 1; i < out.size(); i++)
        EXPECT_LE(out[i - 1].key, out[i].key) << i;
    // Marking each id once proves the output is a permutation of the input.
    std::vector<bool> seen(in.size(), false);
    for (const floatRec& r : out) {
        ASSERT_GE(r.id, 0);
        ASSERT_LT(r.id, static_cast<int32_t>(in.size()));
        EXPECT_FALSE(seen[r.id]) << "record duplicated";
        seen[r.id] = true;
        EXPECT_EQ(r.tag, r.id * 7 + 1);
        EXPECT_EQ(r.key, in[r.id].key);
    }
}

void sortFloats(floatSort sort, std::vector<floatRec>& v) {
    sort(v.data(), v.size(), sizeof(floatRec), offsetof(floatRec, key));
}

} // namespace

TEST(xSort, FloatKeysAtAnOffsetForTheCounts) {
    // The sizes 0, 1, 7, 8 and 9 fall on both sides of the point where partitioning begins.
    const std::vector<std::vector<float>> inputs = {
        {},
        {3.0f},
        {5.0f, -1.0f, 4.0f, 2.5f, 0.0f, 9.0f, -3.0f},       // 7: insertion sort only
        {5.0f, -1.0f, 4.0f, 2.5f, 0.0f, 9.0f, -3.0f, 1.0f}, // 8: partitions first
        {8.0f, 7.0f, 6.0f, 5.0f, 4.0f, 3.0f, 2.0f, 1.0f, 0.0f},
    };
    // Both float sorts share the same signature and run over every input.
    for (floatSort sort : {&isort_float, &quicksort_float}) {
        for (const auto& keys : inputs) {
            std::vector<floatRec> in = floatRecords(keys);
            std::vector<floatRec> out = in;
            sortFloats(sort, out);
            expectSorted(in, out);
        }
    }
}

TEST(xSort, InsertionSortIsStable) {
    // With keys 2, 1, 2, 1, 2, a stable sort keeps equal keys in input order: first the key-1 ids
    // 1 and 3, then the key-2 ids 0, 2 and 4.
    std::vector<floatRec> v = floatRecords({2.0f, 1.0f, 2.0f, 1.0f, 2.0f});
    isort_float(v.data(), v.size(), sizeof(floatRec), offsetof(floatRec, key));
    std::vector<int32_t> ids;
    for (const auto& r : v)
        ids.push_back(r.id);
    EXPECT_EQ(ids, (std::vector<int32_t>{1, 3, 0, 2, 4}));
}

TEST(xSort, QuicksortLargeAndAwkwardInputs) {
    // A fixed seed makes the inputs the same on every run.
    std::mt19937 rng(12345);
    std::vector<std::vector<float>> inputs;
    std::vector<float> random(1000);
    for (float& k : random)
        k = static_cast<float>(rng() % 50); // many duplicates
    inputs.push_back(random);
    std::vector<float> ascending(500);
    for (size_t i = 0; i < ascending.size(); i++)
        ascending[i] = static_cast<float>(i);
    inputs.push_back(ascending);
    inputs.push_back(std::vector<float>(ascending.rbegin(), ascending.rend()));
    inputs.push_back(std::vector<float>(300, 1.5f)); // all equal
    for (const auto& keys : inputs) {
        std::vector<floatRec> in = floatRecords(keys);
        std::vector<floatRec> out = in;
        sortFloats(&quicksort_float, out);
        expectSorted(in, out);
    }
}

TEST(xSort, SignedIntegerKeys) {
    std::vector<intRec> v = {{0, -5}, {1, 3}, {2, 0}};
    quicksort_int(v.data(), v.size(), sizeof(intRec), offsetof(intRec, key));
    EXPECT_EQ(v[0].key, -5);
    EXPECT_EQ(v[1].key, 0);
    EXPECT_EQ(v[2].key, 3);
    // The id of the middle record shows that id 2 travelled with its key 0.
    EXPECT_EQ(v[1].id, 2);

    std::mt19937 rng(7);
    std::vector<intRec> big(777);
    for (size_t i = 0; i < big.size(); i++)
        big[i] = {static_cast<int32_t>(i), static_cast<int32_t>(rng() % 2001) - 1000};
    std::vector<int32_t> keys;
    for (const auto& r : big)
        keys.push_back(r.key);
    std::sort(keys.begin(), keys.end());
    quicksort_int(big.data(), big.size(), sizeof(intRec), offsetof(intRec, key));
    for (size_t i = 0; i < big.size(); i++)
        EXPECT_EQ(big[i].key, keys[i]) << i;
}

TEST(xSort, KeysTooFarApartStayInsideTheArray) {
    // Integer keys 2^31 or more apart break the order, but must not break the array.
    std::vector<intRec> v;
    for (int i = 0; i < 64; i++)
        v.push_back({i, (i % 2) ? INT32_MAX - i : INT32_MIN + i});
    quicksort_int(v.data(), v.size(), sizeof(intRec), offsetof(intRec, key));
    std::vector<bool> seen(64, false);
    for (const auto& r : v) {
        ASSERT_GE(r.id, 0);
        ASSERT_LT(r.id, 64);
        EXPECT_FALSE(seen[r.id]);
        seen[r.id] = true;
    }
}
