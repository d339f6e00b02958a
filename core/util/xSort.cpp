/*
 * Out-of-line sort entry points: each binds the header's insertion sort or quicksort to a float or
 * signed 32-bit key comparison at key_offset.
 */
#include "core/util/xSort.h"

void isort_float(void* base, unsigned long count, unsigned long stride, unsigned long key_offset) {
    isort(base, count, stride, sort_float_functor{key_offset});
}

void quicksort_float(void* base, unsigned long count, unsigned long stride,
                     unsigned long key_offset) {
    quicksort(base, count, stride, sort_float_functor{key_offset});
}

void quicksort_int(void* base, unsigned long count, unsigned long stride,
                   unsigned long key_offset) {
    quicksort(base, count, stride, sort_int_functor{key_offset});
}
