// Byte-order-aware fields for file records. The game's files are big-endian; a be<T>
// field holds the file's bytes as they are and converts on every read and write, so a
// record declared with them is the file's layout byte for byte (alignment 1) and can be
// used in place, with no swap pass and no risk of swapping twice.
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>
#include <type_traits>

// The conversion reverses the bytes: this program runs on little-endian machines only.
static_assert(std::endian::native == std::endian::little);

template <typename T> struct be {
    static_assert(std::is_arithmetic_v<T>, "be<> holds numbers only");
    uint8_t bytes[sizeof(T)];

    T get() const {
        uint8_t tmp[sizeof(T)];
        for (size_t i = 0; i < sizeof(T); i++)
            tmp[i] = bytes[sizeof(T) - 1 - i];
        T v;
        std::memcpy(&v, tmp, sizeof(T));
        return v;
    }
    void set(T v) {
        uint8_t tmp[sizeof(T)];
        std::memcpy(tmp, &v, sizeof(T));
        for (size_t i = 0; i < sizeof(T); i++)
            bytes[i] = tmp[sizeof(T) - 1 - i];
    }
    operator T() const { return get(); }
    be& operator=(T v) {
        set(v);
        return *this;
    }
};

static_assert(sizeof(be<uint32_t>) == 4 && alignof(be<uint32_t>) == 1);
static_assert(sizeof(be<float>) == 4 && alignof(be<float>) == 1);
