/*
 * Checks that be<T> fields hold file byte order and are byte-aligned, so a record copied from file
 * bytes reads big-endian values and writes them back in the same order, even at an odd offset.
 */
#include "core/util/xEndian.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

struct record {
    be<uint16_t> a;
    be<uint32_t> b;
    be<float> c;
    be<int16_t> d;
};
static_assert(sizeof(record) == 12 && alignof(record) == 1);

} // namespace

TEST(xEndian, ReadsAndWritesBigEndianBytesInPlace) {
    const unsigned char file[12] = {0x12, 0x34, 0xDE, 0xAD, 0xBE, 0xEF,
                                    0x3F, 0x80, 0x00, 0x00, 0xFF, 0xFE};
    record r;
    std::memcpy(&r, file, sizeof r);
    EXPECT_EQ(r.a, 0x1234u);
    EXPECT_EQ(r.b, 0xDEADBEEFu);
    // The bytes 3F 80 00 00 are the IEEE bits of 1.0f.
    EXPECT_EQ(r.c, 1.0f);
    // FF FE read as a signed 16-bit value is −2.
    EXPECT_EQ(r.d, -2);

    r.b = 0x01020304u;
    r.c = -2.5f;
    unsigned char out[12];
    std::memcpy(out, &r, sizeof out);
    const unsigned char want[12] = {0x12, 0x34, 0x01, 0x02, 0x03, 0x04,
                                    0xC0, 0x20, 0x00, 0x00, 0xFF, 0xFE};
    EXPECT_EQ(std::memcmp(out, want, sizeof want), 0);
}

TEST(xEndian, FieldsAtOddOffsetsOfABuffer) {
    // Records are used straight from load buffers, at whatever offset they sit.
    unsigned char buf[9] = {0, 0, 0, 0, 0, 0, 0, 0, 0};
    auto* v = reinterpret_cast<be<uint64_t>*>(buf + 1);
    *v = 0x0102030405060708ull;
    EXPECT_EQ(buf[1], 0x01);
    EXPECT_EQ(buf[8], 0x08);
    EXPECT_EQ(v->get(), 0x0102030405060708ull);
}
