/*
 * Tests a fixed-capacity array of void pointers kept in order by caller comparators. Append and
 * insert drop entries silently once cnt reaches max. Lookup takes a key comparator; find compares
 * by key or, with a null comparator, by pointer. Remove works by index or by pointer, copy stops
 * at the destination's capacity, and there is a sort. Both comparators count their calls in a
 * file-level counter, so a test can check that an empty lookup compares nothing.
 */
#include "core/mem/xOrdArray.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

namespace {

// Tests reset this before measuring comparisons.
int sCompareCalls = 0;

// Returns -1, 0 or 1 through (x > y) - (x < y), which cannot overflow the way x - y can. For 3 and
// 7: 0 - 1 = -1.
int byValue(void* a, void* b) {
    sCompareCalls++;
    int x = *static_cast<int*>(a);
    int y = *static_cast<int*>(b);
    return (x > y) - (x < y);
}

// Compares a search key against an entry for lookup and find, with the same sign rule as byValue.
int keyByValue(const void* key, void* entry) {
    sCompareCalls++;
    int x = *static_cast<const int*>(key);
    int y = *static_cast<int*>(entry);
    return (x > y) - (x < y);
}

// Reads the first cnt entries as ints, in array order.
std::vector<int> values(const st_XORDEREDARRAY& a) {
    std::vector<int> v;
    for (int i = 0; i < a.cnt; i++)
        v.push_back(*static_cast<int*>(a.list[i]));
    return v;
}

} // namespace

TEST(XOrd, InitAppendAndCapacity) {
    st_XORDEREDARRAY a;
    // A requested capacity of 0 still gives max 1, so one append fits and the second is dropped.
    XOrdInit(&a, 0, 0);
    EXPECT_EQ(a.max, 1);
    EXPECT_EQ(a.cnt, 0);
    int x = 1;
    int y = 2;
    XOrdAppend(&a, &x);
    XOrdAppend(&a, &y); // full: ignored
    EXPECT_EQ(a.cnt, 1);
    EXPECT_EQ(a.list[0], &x);
    XOrdReset(&a);
    EXPECT_EQ(a.cnt, 0);
    EXPECT_EQ(a.max, 1);
    // Done releases the list and zeroes max. Reset, by contrast, only zeroes cnt.
    XOrdDone(&a, 0);
    EXPECT_EQ(a.list, nullptr);
    EXPECT_EQ(a.max, 0);

    XOrdInit(&a, 8, 1);
    EXPECT_EQ(a.max, 8);
    XOrdAppend(&a, &x);
    // With an entry present, Done also zeroes cnt.
    XOrdDone(&a, 1);
    EXPECT_EQ(a.list, nullptr);
    EXPECT_EQ(a.cnt, 0);
    EXPECT_EQ(a.max, 0);
}

TEST(XOrd, InsertKeepsOrderAndEqualEntriesStayInOrder) {
    st_XORDEREDARRAY a;
    XOrdInit(&a, 5, 0);
    int v3 = 3, v1 = 1, v2 = 2, v2b = 2, v0 = 0, v9 = 9;
    XOrdInsert(&a, &v3, byValue);
    XOrdInsert(&a, &v1, byValue);
    XOrdInsert(&a, &v2, byValue);
    EXPECT_EQ(values(a), (std::vector<int>{1, 2, 3}));
    // The equal value v2b lands after the existing v2, so entries that compare equal keep their
    // insertion order.
    XOrdInsert(&a, &v2b, byValue);
    EXPECT_EQ(a.list[1], &v2);
    EXPECT_EQ(a.list[2], &v2b);
    XOrdInsert(&a, &v0, byValue);
    EXPECT_EQ(values(a), (std::vector<int>{0, 1, 2, 2, 3}));
    XOrdInsert(&a, &v9, byValue); // full: ignored
    EXPECT_EQ(values(a), (std::vector<int>{0, 1, 2, 2, 3}));
}

TEST(XOrd, LookupAndFind) {
    st_XORDEREDARRAY a;
    XOrdInit(&a, 16, 0);
    int key = 5;
    sCompareCalls = 0;
    // On an empty array, lookup returns -1 without calling the comparator.
    EXPECT_EQ(XOrdLookup(&a, &key, keyByValue), -1);
    EXPECT_EQ(sCompareCalls, 0);

    int vals[7] = {1, 3, 5, 7, 9, 11, 13};
    // The values are appended already ascending, so the array is in order for lookup.
    for (int& v : vals)
        XOrdAppend(&a, &v);
    for (int i = 0; i < 7; i++)
        EXPECT_EQ(XOrdLookup(&a, &vals[i], keyByValue), i);
    // Misses below the range, between two entries, and above the range.
    for (int missing : {0, 4, 14})
        EXPECT_EQ(XOrdLookup(&a, &missing, keyByValue), -1) << missing;

    int nine = 9;
    EXPECT_EQ(XOrdFind(&a, &nine, keyByValue), 4);
    // With no comparator, find matches pointers, and nine is a separate int that only holds the
    // same value as vals[4].
    EXPECT_EQ(XOrdFind(&a, &nine, nullptr), -1); // by pointer: a different int
    EXPECT_EQ(XOrdFind(&a, &vals[4], nullptr), 4);
    int absent = 2;
    EXPECT_EQ(XOrdFind(&a, &absent, keyByValue), -1);
}

TEST(XOrd, RemoveByIndexOrPointer) {
    st_XORDEREDARRAY a;
    XOrdInit(&a, 8, 0);
    int vals[5] = {10, 20, 30, 40, 50};
    for (int& v : vals)
        XOrdAppend(&a, &v);
    // Removal returns the removed pointer and shifts later entries down, keeping their order.
    EXPECT_EQ(XOrdRemove(&a, nullptr, 1), &vals[1]);
    EXPECT_EQ(values(a), (std::vector<int>{10, 30, 40, 50}));
    EXPECT_EQ(XOrdRemove(&a, &vals[3], -1), &vals[3]);
    EXPECT_EQ(values(a), (std::vector<int>{10, 30, 50}));
    // An index out of range falls back to the pointer.
    EXPECT_EQ(XOrdRemove(&a, &vals[4], 3), &vals[4]);
    EXPECT_EQ(values(a), (std::vector<int>{10, 30}));
    // Out-of-range index with no pointer, no index with no pointer, and a pointer already removed:
    // each returns null and leaves the array unchanged.
    EXPECT_EQ(XOrdRemove(&a, nullptr, 2), nullptr);
    EXPECT_EQ(XOrdRemove(&a, nullptr, -1), nullptr);
    EXPECT_EQ(XOrdRemove(&a, &vals[1], -1), nullptr);
    EXPECT_EQ(values(a), (std::vector<int>{10, 30}));
}

TEST(XOrd, CopyKeepsWithinTheDestination) {
    st_XORDEREDARRAY src;
    st_XORDEREDARRAY big;
    st_XORDEREDARRAY small;
    XOrdInit(&src, 4, 0);
    XOrdInit(&big, 4, 0);
    XOrdInit(&small, 2, 0);
    int vals[4] = {4, 3, 2, 1};
    for (int& v : vals)
        XOrdAppend(&src, &v);
    // Copy keeps the source order. The destination of capacity 2 takes only the first two entries,
    // 4 and 3.
    XOrdCopy(&big, &src);
    EXPECT_EQ(values(big), (std::vector<int>{4, 3, 2, 1}));
    XOrdCopy(&small, &src);
    EXPECT_EQ(values(small), (std::vector<int>{4, 3}));
}

TEST(XOrd, Sort) {
    st_XORDEREDARRAY a;
    XOrdInit(&a, 200, 0);
    XOrdSort(&a, byValue); // empty
    EXPECT_EQ(a.cnt, 0);

    int two[2] = {7, 3};
    XOrdAppend(&a, &two[0]);
    XOrdAppend(&a, &two[1]);
    XOrdSort(&a, byValue);
    EXPECT_EQ(values(a), (std::vector<int>{3, 7}));

    XOrdReset(&a);
    // A fixed seed keeps the run repeatable. Taking values mod 60 over 200 entries forces many
    // duplicates, and the result is compared by value against std::sort.
    std::mt19937 rng(99);
    std::vector<int> vals(200);
    for (int& v : vals) {
        v = static_cast<int>(rng() % 60);
        XOrdAppend(&a, &v);
    }
    XOrdSort(&a, byValue);
    std::vector<int> expected = vals;
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(values(a), expected);
}
