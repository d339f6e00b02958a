#include "core/mem/xOrdArray.h"

#include "core/mem/xMemMgr.h"

#include <cstddef>
#include <cstring>

namespace {

// Slot memory: an ordinary array lives on the active level, a temporary one in a temporary
// block that XOrdDone gives back. Both start zero-filled.
void* slotAlloc(size_t size, int temp) {
    unsigned int n = static_cast<unsigned int>(size);
    if (!temp)
        return xMemAlloc(gActiveHeap, n, 0);
    void* p = xMemPushTemp(n);
    if (p)
        std::memset(p, 0, n);
    return p;
}

void slotFreeTemp(void* p) {
    xMemPopTemp(p);
}

} // namespace

void XOrdInit(st_XORDEREDARRAY* array, int capacity, int temp) {
    if (capacity < 1)
        capacity = 1;
    array->list =
        static_cast<void**>(slotAlloc(static_cast<size_t>(capacity) * sizeof(void*), temp));
    array->cnt = 0;
    array->max = array->list ? capacity : 0;
}

void XOrdDone(st_XORDEREDARRAY* array, int temp) {
    if (temp && array->max != 0)
        slotFreeTemp(array->list);
    array->list = nullptr;
    array->cnt = 0;
    array->max = 0;
}

void XOrdReset(st_XORDEREDARRAY* array) {
    array->cnt = 0;
}

void XOrdAppend(st_XORDEREDARRAY* array, void* p) {
    if (array->cnt < array->max)
        array->list[array->cnt++] = p;
}

void XOrdInsert(st_XORDEREDARRAY* array, void* p, int (*cmp)(void*, void*)) {
    if (array->cnt >= array->max)
        return;
    // Walk down from the last entry, moving greater entries up, so that equal entries keep
    // their insertion order with the new one last.
    int i = array->cnt - 1;
    for (; i >= 0; i--) {
        if (cmp(array->list[i], p) <= 0)
            break;
        array->list[i + 1] = array->list[i];
    }
    array->list[i + 1] = p;
    array->cnt++;
}

void* XOrdRemove(st_XORDEREDARRAY* array, void* p, int index) {
    if (index < 0 || index >= array->cnt) {
        index = -1;
        if (p) {
            for (int i = 0; i < array->cnt; i++) {
                if (array->list[i] == p) {
                    index = i;
                    break;
                }
            }
        }
        if (index < 0)
            return nullptr;
    }
    void* removed = array->list[index];
    for (int i = index + 1; i < array->cnt; i++)
        array->list[i - 1] = array->list[i];
    array->cnt--;
    return removed;
}

int XOrdFind(st_XORDEREDARRAY* array, const void* key, int (*cmp)(const void*, void*)) {
    for (int i = 0; i < array->cnt; i++) {
        if (cmp ? cmp(key, array->list[i]) == 0 : array->list[i] == key)
            return i;
    }
    return -1;
}

int XOrdLookup(st_XORDEREDARRAY* array, const void* key, int (*cmp)(const void*, void*)) {
    int lo = 0;
    int hi = array->cnt;
    while (lo < hi) {
        int mid = (lo + hi) / 2;
        int c = cmp(key, array->list[mid]);
        if (c == 0)
            return mid;
        if (c < 0)
            hi = mid;
        else
            lo = mid + 1;
    }
    return -1;
}

void XOrdCopy(st_XORDEREDARRAY* dst, const st_XORDEREDARRAY* src) {
    // The destination is meant to have room for the source; a smaller one keeps what fits
    // rather than being overrun.
    int n = src->cnt < dst->max ? src->cnt : dst->max;
    if (n > 0)
        std::memcpy(dst->list, src->list, static_cast<size_t>(n) * sizeof(void*));
    dst->cnt = n;
}

void XOrdSort(st_XORDEREDARRAY* array, int (*cmp)(void*, void*)) {
    // Shell sort with Knuth's gaps 1, 4, 13, 40 ...
    void** v = array->list;
    int n = array->cnt;
    int h = 1;
    while (h <= n)
        h = 3 * h + 1;
    do {
        h /= 3;
        for (int i = h; i < n; i++) {
            void* e = v[i];
            int j = i;
            while (j >= h && cmp(e, v[j - h]) < 0) {
                v[j] = v[j - h];
                j -= h;
            }
            v[j] = e;
        }
    } while (h > 1);
}
