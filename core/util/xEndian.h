// Byte-order-aware fields for file records. The game's files are big-endian; a record
// declared with these fields is the file's layout byte for byte (alignment 1), so it can be
// used in place straight from a loaded buffer, and every read or write converts, so data is
// never swapped twice or left unswapped.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <type_traits>

namespace xEndianDetail {
template <size_t N> struct uintOfSize;
template <> struct uintOfSize<1> { using type = uint8_t; };
template <> struct uintOfSize<2> { using type = uint16_t; };
template <> struct uintOfSize<4> { using type = uint32_t; };
template <> struct uintOfSize<8> { using type = uint64_t; };
} // namespace xEndianDetail

// A value of type T stored as big-endian bytes.
template <typename T> struct be {
    static_assert(std::is_trivially_copyable_v<T>, "be<T> holds plain values only");
    using U = typename xEndianDetail::uintOfSize<sizeof(T)>::type;

    uint8_t bytes[sizeof(T)];

    T get() const {
        U u = 0;
        for (size_t i = 0; i < sizeof(T); i++)
            u = static_cast<U>((static_cast<uint64_t>(u) << 8) | bytes[i]);
        return std::bit_cast<T>(u);
    }
    void set(T v) {
        U u = std::bit_cast<U>(v);
        for (size_t i = sizeof(T); i-- > 0;) {
            bytes[i] = static_cast<uint8_t>(u & 0xFF);
            u = static_cast<U>(static_cast<uint64_t>(u) >> 8);
        }
    }

    operator T() const { return get(); }
    be& operator=(T v) {
        set(v);
        return *this;
    }
};

static_assert(sizeof(be<uint32_t>) == 4 && alignof(be<uint32_t>) == 1);
static_assert(sizeof(be<uint16_t>) == 2 && alignof(be<uint16_t>) == 1);
static_assert(sizeof(be<float>) == 4 && alignof(be<float>) == 1);
static_assert(std::is_trivially_copyable_v<be<uint32_t>>);
