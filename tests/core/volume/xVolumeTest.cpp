// Volumes: the region from the stored bound, reset and the saved enabled bit.
#include "core/save/xSerial.h"
#include "core/volume/xVolume.h"

#include <gtest/gtest.h>

#include <bit>
#include <vector>

namespace {

struct bytes {
    std::vector<uint8_t> b;
    bytes& u8(uint32_t v) {
        b.push_back(static_cast<uint8_t>(v));
        return *this;
    }
    bytes& u16(uint32_t v) { return u8(v >> 8).u8(v); }
    bytes& u32(uint32_t v) { return u16(v >> 16).u16(v); }
    bytes& f32(float f) { return u32(std::bit_cast<uint32_t>(f)); }
    bytes& zero(size_t n) {
        b.insert(b.end(), n, 0);
        return *this;
    }
};

// A "VOLU" record: base (enabled or not), the unread word, then the stored bound whose
// matrix word is set to a value that is no address here.
bytes volume(uint8_t type, const std::vector<float>& shape, uint16_t flags = 1) {
    bytes r;
    r.u32(0x1234).u8(29).u8(0).u16(flags).u32(0);
    r.u8(1).u8(2).u8(3).u8(3).u8(4).u8(5).u8(6).u8(6); // quick-cull code
    r.u8(type).zero(3);
    for (float f : shape)
        r.f32(f);
    r.zero(4 * (18 - shape.size()));
    r.u32(0x80123450); // the matrix word
    return r;
}

xVolume make(bytes& r) {
    xVolume v = {};
    v.Init(xAssetView(r.b.data(), static_cast<uint32_t>(r.b.size())));
    return v;
}

} // namespace

TEST(xVolume, TheBoundComesFromTheStoredRecord) {
    bytes sphere = volume(XBOUND_TYPE_SPHERE, {1, 2, 3, 4});
    xVolume v = make(sphere);
    ASSERT_NE(v.asset, nullptr);
    xBound b = v.GetBound();
    EXPECT_EQ(b.type, XBOUND_TYPE_SPHERE);
    EXPECT_EQ(b.qcd.xmin, 1);
    EXPECT_EQ(b.qcd.zmax, 6);
    EXPECT_FLOAT_EQ(b.sph.center.y, 2);
    EXPECT_FLOAT_EQ(b.sph.r, 4);
    EXPECT_EQ(b.mat, nullptr);

    bytes box = volume(XBOUND_TYPE_OBB, {0, 1, 0, 5, 6, 7, -5, -6, -7});
    v = make(box);
    b = v.GetBound();
    EXPECT_EQ(b.type, XBOUND_TYPE_OBB);
    EXPECT_FLOAT_EQ(b.box.center.y, 1);
    EXPECT_FLOAT_EQ(b.box.box.upper.z, 7);
    EXPECT_FLOAT_EQ(b.box.box.lower.x, -5);
    // The stored matrix word was an address on another machine: never followed.
    EXPECT_EQ(b.mat, nullptr);
}

TEST(xVolume, AShortAssetKeepsNoRecordAndHasNoBound) {
    bytes r = volume(XBOUND_TYPE_SPHERE, {1, 2, 3, 4});
    r.b.resize(99);
    xVolume v = make(r);
    EXPECT_EQ(v.asset, nullptr);
    EXPECT_EQ(v.base.linkCount, 0);
    EXPECT_EQ(v.GetBound().type, XBOUND_TYPE_NONE);
    v.Reset(); // nothing to restore from
}

TEST(xVolume, ResetRestoresAndSavingKeepsTheEnabledBit) {
    bytes r = volume(XBOUND_TYPE_BOX, {0, 0, 0, 1, 1, 1, -1, -1, -1});
    xVolume v = make(r);
    xBaseDisable(&v.base);
    v.Reset();
    EXPECT_TRUE(xBaseIsEnabled(&v.base));

    for (bool enabled : {false, true}) {
        xVolume from = make(r);
        xVolume to = make(r);
        if (!enabled)
            xBaseDisable(&from.base);
        else
            xBaseDisable(&to.base);
        st_SERIAL_PERCID_SIZE table[1] = {};
        xSerialStartup(128, table);
        xSerial s;
        s.setClient(0x564F4C55u);
        from.Save(&s);
        s.setClient(0x564F4C55u);
        to.Load(&s);
        xSerialShutdown();
        EXPECT_EQ(xBaseIsEnabled(&to.base), enabled);
    }
}
