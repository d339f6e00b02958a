// Tests that need assets found through the asset tables: a pack written from a list of
// assets into a scratch disc, opened and loaded to its end, and the level heap to build in.
#pragma once

#include "core/mem/xMemMgr.h"
#include "core/pack/packTest.h"
#include "core/pack/xST.h"
#include "core/str/xString.h"
#include "core/util/xUtil.h"
#include "host/os/hostOS.h"

#include <gtest/gtest.h>

#include <bit>
#include <string>
#include <vector>

namespace assetpack {

inline uint32_t code(const char* s) {
    return xFourCC(s[0], s[1], s[2], s[3]);
}

// Big-endian bytes of words and floats, appended.
struct bytes {
    std::vector<uint8_t> v;
    bytes& u8(uint8_t b) {
        v.push_back(b);
        return *this;
    }
    bytes& u16(uint16_t w) { return u8(uint8_t(w >> 8)).u8(uint8_t(w)); }
    bytes& u32(uint32_t w) { return u16(uint16_t(w >> 16)).u16(uint16_t(w)); }
    bytes& f32(float f) { return u32(std::bit_cast<uint32_t>(f)); }
    bytes& zero(size_t n) {
        v.insert(v.end(), n, 0);
        return *this;
    }
    void putU32(size_t off, uint32_t w) {
        for (int i = 0; i < 4; i++)
            v[off + i] = uint8_t(w >> (24 - 8 * i));
    }
    void putF32(size_t off, float f) { putU32(off, std::bit_cast<uint32_t>(f)); }
};

// A row of the type table with no callbacks.
inline PKRAssetType typeRow(const char* type) {
    PKRAssetType t{};
    t.typetag = code(type);
    return t;
}

inline vjpAsset asset(const std::string& name, const char* type, std::vector<uint8_t> data) {
    return packtest::asset(name, code(type), std::move(data));
}

// Opens one pack of the given assets (one layer) with the given type table; the memory
// manager is started and a heap level pushed for what the test builds.
class fixture : public ::testing::Test {
  protected:
    std::string dir;
    bool open = false;

    void SetUp() override {
        OSInit();
        xMemInit();
        xMemPushBase();
    }
    void TearDown() override {
        if (open) {
            xSTUnLoadSceneMany(code("TS01"), 7);
            xSTShutdown();
        }
        packtest::releaseDisc();
        xMemPopBase(-1);
    }
    void load(const std::vector<vjpAsset>& assets, const PKRAssetType* types) {
        dir = packtest::useDisc(std::string("assetpack_") +
                                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        vjpPack p;
        vjpLayer l;
        for (const vjpAsset& a : assets) {
            l.assets.push_back(p.assets.size());
            p.assets.push_back(a);
        }
        p.layers.push_back(l);
        packtest::put(dir, "TS01.VJP", packtest::build(p));
        ASSERT_GE(xSTStartup(types), 1);
        open = true;
        ASSERT_NE(xSTPreLoadScene(code("TS01"), nullptr, XST_KIND_VJP), 0);
        ASSERT_EQ(xSTQueueSceneAssets(code("TS01"), XST_KIND_VJP), 1);
        int steps = 0;
        while (xSTLoadStep(code("TS01")) < 1.0f)
            ASSERT_LT(++steps, 100000);
        xSTDisconnect(code("TS01"), XST_KIND_VJP);
    }
};

} // namespace assetpack
