// In-place sorting of arrays of fixed-size records by a 32-bit key at a fixed byte offset
// in each record (spotlights, particle tanks, splashes, flames). Records move as whole
// records; the stride is meant to be a multiple of 4.
#pragma once

#include <cstdint>
#include <cstring>

// Orders records by the float key at `offset`: the sign of first minus second.
struct sort_float_functor {
    unsigned long offset;
    int operator()(const void* a, const void* b) const {
        float ka;
        float kb;
        std::memcpy(&ka, static_cast<const char*>(a) + offset, sizeof(ka));
        std::memcpy(&kb, static_cast<const char*>(b) + offset, sizeof(kb));
        float d = ka - kb;
        return d > 0.0f ? 1 : (d < 0.0f ? -1 : 0);
    }
};

// Orders records by the signed 32-bit key at `offset`. The difference wraps, so keys must
// lie less than 2^31 apart.
struct sort_int_functor {
    unsigned long offset;
    int operator()(const void* a, const void* b) const {
        uint32_t ka;
        uint32_t kb;
        std::memcpy(&ka, static_cast<const char*>(a) + offset, sizeof(ka));
        std::memcpy(&kb, static_cast<const char*>(b) + offset, sizeof(kb));
        return static_cast<int32_t>(ka - kb);
    }
};

namespace xsort_detail {

inline void swapRecords(char* a, char* b, unsigned long stride) {
    unsigned long i = 0;
    for (; i + 4 <= stride; i += 4) {
        uint32_t t;
        std::memcpy(&t, a + i, 4);
        std::memcpy(a + i, b + i, 4);
        std::memcpy(b + i, &t, 4);
    }
    for (; i < stride; i++) {
        char t = a[i];
        a[i] = b[i];
        b[i] = t;
    }
}

} // namespace xsort_detail

// Insertion sort, ascending by cmp (positive: first is greater); equal keys keep their
// order.
template <typename Cmp>
void isort(void* base, unsigned long count, unsigned long stride, const Cmp& cmp) {
    char* b = static_cast<char*>(base);
    for (unsigned long k = 1; k < count; k++) {
        for (unsigned long j = k; j > 0; j--) {
            char* left = b + (j - 1) * stride;
            char* right = b + j * stride;
            if (cmp(left, right) <= 0)
                break;
            xsort_detail::swapRecords(left, right, stride);
        }
    }
}

// Iterative quicksort with a median-of-three pivot, ascending by cmp; not stable. Ranges
// of 7 or fewer records are finished by the insertion sort.
template <typename Cmp>
void quicksort(void* base, unsigned long count, unsigned long stride, const Cmp& cmp) {
    char* b = static_cast<char*>(base);
    auto rec = [b, stride](unsigned long i) { return b + i * stride; };
    auto swap = [&rec, stride](unsigned long i, unsigned long j) {
        xsort_detail::swapRecords(rec(i), rec(j), stride);
    };

    // The larger part is always the one deferred, so the stack holds at most log2(count)
    // ranges.
    struct range {
        unsigned long first;
        unsigned long count;
    } stack[64];
    int depth = 0;

    unsigned long first = 0;
    unsigned long n = count;
    for (;;) {
        while (n > 7) {
            unsigned long last = first + n - 1;
            swap(first, first + n / 2);
            // Median of three: record 0 becomes the pivot, record 1 a key not above it and
            // the last record one not below it, so the scans below need no bounds checks.
            if (cmp(rec(first + 1), rec(last)) > 0)
                swap(first + 1, last);
            if (cmp(rec(first), rec(last)) > 0)
                swap(first, last);
            else if (cmp(rec(first + 1), rec(first)) > 0)
                swap(first + 1, first);

            const char* pivot = rec(first);
            unsigned long i = first + 1;
            unsigned long j = last;
            for (;;) {
                // The sentinels stop both scans; the bounds only matter for a comparison
                // that is not antisymmetric (integer keys 2^31 or more apart).
                while (i < last && cmp(rec(i), pivot) < 0)
                    i++;
                while (j > first && cmp(rec(j), pivot) > 0)
                    j--;
                if (i >= j)
                    break;
                swap(i, j);
                i++;
                j--;
            }
            swap(first, j);

            unsigned long leftCount = j - first;
            unsigned long rightCount = last + 1 - i;
            if (leftCount > rightCount) {
                stack[depth++] = {first, leftCount};
                first = i;
                n = rightCount;
            } else {
                stack[depth++] = {i, rightCount};
                n = leftCount;
            }
        }
        isort(rec(first), n, stride, cmp);
        if (depth == 0)
            break;
        depth--;
        first = stack[depth].first;
        n = stack[depth].count;
    }
}

void isort_float(void* base, unsigned long count, unsigned long stride, unsigned long key_offset);
void quicksort_float(void* base, unsigned long count, unsigned long stride,
                     unsigned long key_offset);
void quicksort_int(void* base, unsigned long count, unsigned long stride, unsigned long key_offset);
