// Fog objects hand their asset's setting to the camera on the event On and take fog away on
// Off; a record too short for its fields is never read.
#include "core/fx/xFog.h"
#include "core/save/xSerial.h"

#include "core/base/xBaseKind.h"
#include "core/event/xEvent.h"
#include "host/os/hostOS.h"
#include "platform/camera/iCamera.h"
#include "platform/time/iTime.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

void putBE32(std::vector<uint8_t>& b, uint32_t v) {
    for (int s = 24; s >= 0; s -= 8)
        b.push_back(uint8_t(v >> s));
}
void putBEf(std::vector<uint8_t>& b, float f) {
    uint32_t v;
    std::memcpy(&v, &f, 4);
    putBE32(b, v);
}

// A "FOG " asset: grey background, orange fog of density 0.5 from 10 to 60, faded in over
// `transition` seconds; no links.
std::vector<uint8_t> fogAsset(float transition) {
    std::vector<uint8_t> b;
    putBE32(b, 0xF0600001);                 // id
    b.insert(b.end(), {36, 0, 0x00, 0x01}); // base type, links, flags (enabled)
    b.insert(b.end(), {50, 60, 70, 255});   // background
    b.insert(b.end(), {250, 140, 20, 255}); // fog colour
    putBEf(b, 0.5f);
    putBEf(b, 10.0f);
    putBEf(b, 60.0f);
    putBEf(b, transition);
    putBE32(b, 0);
    return b;
}

iFogParams thinFog() {
    iFogParams f{};
    f.type = 1;
    f.start = 1.0f;
    f.stop = 2.0f;
    f.density = 0.25f;
    return f;
}

struct xFogTest : ::testing::Test {
    void SetUp() override {
        OSInit();
        gCameraFog = {};
    }
    void TearDown() override { gCameraFog = {}; }

    void send(_xFog& fog, uint32_t event) {
        ASSERT_NE(fog.base.eventFunc, nullptr);
        fog.base.eventFunc(nullptr, &fog.base, event, nullptr, {}, 0);
    }
};

TEST_F(xFogTest, OnWithNoTransitionSwitchesAtOnceOverFogAlreadySet) {
    std::vector<uint8_t> bytes = fogAsset(0.0f);
    _xFog fog{};
    xFogInit(&fog, xAssetView(bytes.data(), uint32_t(bytes.size())));
    const iFogParams before = thinFog();
    iCameraSetFogParams(&before, 0.0f);

    send(fog, 38);
    const iFogParams& f = gCameraFog.fog;
    EXPECT_EQ(f.type, 1u);
    EXPECT_EQ(f.start, 10.0f);
    EXPECT_EQ(f.stop, 60.0f);
    EXPECT_EQ(f.density, 0.5f);
    EXPECT_EQ(f.fogcolor[0], 250);
    EXPECT_EQ(f.fogcolor[1], 140);
    EXPECT_EQ(f.fogcolor[2], 20);
    EXPECT_EQ(f.bgcolor[0], 50);
    EXPECT_EQ(f.bgcolor[2], 70);
    EXPECT_EQ(f.table, 0u);
    EXPECT_EQ(gCameraFog.fogBlendStart, 0u) << "no fade runs";
}

TEST_F(xFogTest, OnWithATransitionFadesFromTheFogInForce) {
    std::vector<uint8_t> bytes = fogAsset(1.0f);
    _xFog fog{};
    xFogInit(&fog, xAssetView(bytes.data(), uint32_t(bytes.size())));
    const iFogParams before = thinFog();
    iCameraSetFogParams(&before, 0.0f);

    send(fog, 38);
    // The setting in force stays until the camera's update moves it; the fade's far end is
    // the asset's, one second of the time base after its start.
    EXPECT_EQ(gCameraFog.fog.stop, 2.0f);
    EXPECT_EQ(gCameraFog.fogTo.stop, 60.0f);
    EXPECT_EQ(gCameraFog.fogTo.fogcolor[0], 250);
    EXPECT_NE(gCameraFog.fogBlendStart, 0u);
    EXPECT_NEAR(iTimeDiffSec(gCameraFog.fogBlendStart, gCameraFog.fogBlendEnd), 1.0f, 1e-3f);
}

TEST_F(xFogTest, OffAndClearingRemoveFogAtOnce) {
    std::vector<uint8_t> bytes = fogAsset(1.0f);
    _xFog fog{};
    xFogInit(&fog, xAssetView(bytes.data(), uint32_t(bytes.size())));
    const iFogParams before = thinFog();
    iCameraSetFogParams(&before, 0.0f);
    send(fog, 39);
    EXPECT_EQ(gCameraFog.fog.type, 0u);

    iCameraSetFogParams(&before, 0.0f);
    xFogClearFog();
    EXPECT_EQ(gCameraFog.fog.type, 0u);

    // Other events leave the fog alone.
    iCameraSetFogParams(&before, 0.0f);
    send(fog, XEVENT_ENABLE);
    send(fog, 37);
    send(fog, 40);
    EXPECT_EQ(gCameraFog.fog.type, 1u);
    EXPECT_EQ(gCameraFog.fog.stop, 2.0f);
}

TEST_F(xFogTest, ARecordTooShortForItsFieldsIsNeverRead) {
    std::vector<uint8_t> bytes = fogAsset(0.0f);
    bytes.resize(35);
    // Only the bytes that are there: a read past them is caught by the sanitizer.
    std::vector<uint8_t> exact(bytes);
    _xFog fog{};
    xFogInit(&fog, xAssetView(exact.data(), uint32_t(exact.size())));
    EXPECT_EQ(fog.asset, nullptr);
    EXPECT_EQ(fog.base.linkCount, 0);
    send(fog, 38);
    send(fog, XEVENT_RESET);
    EXPECT_EQ(gCameraFog.fog.type, 0u);
}

TEST_F(xFogTest, ResetRestoresTheAssetsEnabledBit) {
    std::vector<uint8_t> bytes = fogAsset(0.0f);
    _xFog fog{};
    xFogInit(&fog, xAssetView(bytes.data(), uint32_t(bytes.size())));
    fog.base.baseFlags = uint16_t(fog.base.baseFlags & ~XBASE_ENABLED);
    send(fog, XEVENT_RESET);
    EXPECT_TRUE(fog.base.baseFlags & XBASE_ENABLED);
}

TEST_F(xFogTest, OnlyTheEnabledBitIsSavedAndRestored) {
    // A disabled fog object with its fog switched on: loading it into a fresh, enabled one
    // disables that one and reads back exactly one bit (the marker value behind it lines up),
    // and the camera's fog is not part of the saved state.
    std::vector<uint8_t> bytes = fogAsset(0.0f);
    for (bool enabled : {false, true}) {
        _xFog from{}, to{};
        xFogInit(&from, xAssetView(bytes.data(), uint32_t(bytes.size())));
        xFogInit(&to, xAssetView(bytes.data(), uint32_t(bytes.size())));
        if (!enabled)
            xBaseDisable(&from.base);
        else
            xBaseDisable(&to.base);
        send(from, 38);
        st_SERIAL_PERCID_SIZE table[1] = {};
        xSerialStartup(128, table);
        xSerial s;
        s.setClient(0x464F4720u);
        xFogKind.save(&from.base, &s);
        s.Write(0x5A5Au);
        xFogClearFog();
        s.setClient(0x464F4720u);
        xFogKind.load(&to.base, &s);
        unsigned int marker = 0;
        s.Read(&marker);
        xSerialShutdown();
        EXPECT_EQ(xBaseIsEnabled(&to.base), enabled);
        EXPECT_EQ(marker, 0x5A5Au);
        EXPECT_EQ(gCameraFog.fog.type, 0u);
    }
}

} // namespace
