// Ordered arrays: a fixed-capacity array of untyped pointers that can be kept sorted and
// searched. The slots come from the level heap, or from a temporary block on request.
#pragma once

struct st_XORDEREDARRAY {
    void** list;
    int cnt;
    int max;
};

// Capacity below 1 becomes 1. Slots from a temporary block when `temp` is non-zero.
void XOrdInit(st_XORDEREDARRAY* array, int capacity, int temp);
// Gives a temporary slot array back and clears the record.
void XOrdDone(st_XORDEREDARRAY* array, int temp);
void XOrdReset(st_XORDEREDARRAY* array);
// Appends p; a full array ignores it.
void XOrdAppend(st_XORDEREDARRAY* array, void* p);
// Inserts p in cmp order (cmp(entry, p) <= 0 means the entry stays before p), behind
// entries that compare equal; a full array ignores it.
void XOrdInsert(st_XORDEREDARRAY* array, void* p, int (*cmp)(void*, void*));
// Removes the entry at index when it is in range, else the first entry equal to p; returns
// the removed pointer, or null when nothing was removed.
void* XOrdRemove(st_XORDEREDARRAY* array, void* p, int index);
// Linear search: the first index whose entry cmp reports equal (0) to key, or whose
// entry is key when cmp is null; -1 when none.
int XOrdFind(st_XORDEREDARRAY* array, const void* key, int (*cmp)(const void*, void*));
// Binary search of a sorted array with cmp(key, entry); the index found or -1.
int XOrdLookup(st_XORDEREDARRAY* array, const void* key, int (*cmp)(const void*, void*));
// Copies the source's entries into the destination's slots, as many as it has room for.
void XOrdCopy(st_XORDEREDARRAY* dst, const st_XORDEREDARRAY* src);
// Shell sort by cmp (negative: first before second).
void XOrdSort(st_XORDEREDARRAY* array, int (*cmp)(void*, void*));
