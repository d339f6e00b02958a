// A bounds-checked view of asset bytes: the bytes really there, and typed accessors that
// refuse a record that does not fit. Every reader of asset records takes one of these
// instead of a bare pointer with a size carried beside it.
//
// Records are declared with be<T> fields (alignment 1), so `at<Record>(offset)` is the
// file's layout used in place. Offsets and counts usually come from the file itself: the
// accessors do their arithmetic in 64 bits, so no overflow can turn a bad count into a
// small one.
#pragma once

#include "core/util/xEndian.h"

#include <cstddef>
#include <cstdint>
#include <type_traits>

struct xAssetView {
    uint8_t* data = nullptr;
    uint32_t size = 0;

    xAssetView() = default;
    xAssetView(void* d, uint32_t n) : data(static_cast<uint8_t*>(d)), size(d ? n : 0) {}

    bool empty() const { return data == nullptr || size == 0; }
    explicit operator bool() const { return !empty(); }

    // True when `count` items of `itemSize` bytes starting at `offset` lie inside the view.
    bool fits(uint64_t offset, uint64_t itemSize, uint64_t count = 1) const {
        return data != nullptr && offset <= size && itemSize * count <= size - offset &&
               (itemSize == 0 || count <= (uint64_t(size) - offset) / itemSize);
    }

    // The record of type T at `offset`, or null when it does not fit.
    template <typename T> T* at(uint64_t offset = 0) const {
        static_assert(alignof(T) == 1, "asset records are declared with be<T> fields");
        return fits(offset, sizeof(T)) ? reinterpret_cast<T*>(data + offset) : nullptr;
    }
    // `count` records of type T starting at `offset`, or null when they do not all fit
    // (a count of 0 gives null too: nothing to read).
    template <typename T> T* array(uint64_t offset, uint64_t count) const {
        static_assert(alignof(T) == 1, "asset records are declared with be<T> fields");
        return count != 0 && fits(offset, sizeof(T), count) ? reinterpret_cast<T*>(data + offset)
                                                           : nullptr;
    }
    // The bytes from `offset` to the end (empty when `offset` lies past it).
    xAssetView from(uint64_t offset) const {
        return offset < size ? xAssetView(data + offset, uint32_t(size - offset)) : xAssetView();
    }
    // `len` bytes at `offset`, or an empty view when they do not fit.
    xAssetView sub(uint64_t offset, uint64_t len) const {
        return fits(offset, len) && len ? xAssetView(data + offset, uint32_t(len)) : xAssetView();
    }

    // Big-endian numbers at `offset`; `fallback` when they do not fit.
    uint32_t u32(uint64_t offset, uint32_t fallback = 0) const {
        const be<uint32_t>* p = at<be<uint32_t>>(offset);
        return p ? p->get() : fallback;
    }
    uint16_t u16(uint64_t offset, uint16_t fallback = 0) const {
        const be<uint16_t>* p = at<be<uint16_t>>(offset);
        return p ? p->get() : fallback;
    }
    uint8_t u8(uint64_t offset, uint8_t fallback = 0) const {
        return fits(offset, 1) ? data[offset] : fallback;
    }
    float f32(uint64_t offset, float fallback = 0.0f) const {
        const be<float>* p = at<be<float>>(offset);
        return p ? p->get() : fallback;
    }
};
