// Shared by the scene-load tests: asset records written byte by byte, packs of them on a
// scratch disc, and a fixture that starts the asset service and tears the scene down.
#pragma once

#include "core/camera/xCamera.h"
#include "core/debug/xTrace.h"
#include "core/entity/xEnt.h"
#include "core/math/xMath3.h"
#include "core/model/xModel.h"
#include "core/mem/xMemMgr.h"
#include "core/pack/packTest.h"
#include "core/pack/xST.h"
#include "core/str/xString.h"
#include "core/util/xUtil.h"
#include "game/menu/zMenu.h"
#include "game/player/zPlayer.h"
#include "game/scene/zScene.h"
#include "game/zAssetTypes.h"
#include "game/zGlobals.h"
#include "host/dvd/hostDvd.h"
#include "host/os/hostOS.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace zscenetest {

constexpr uint32_t DYNA = xFourCC('D', 'Y', 'N', 'A');

// Big-endian bytes of an asset record.
struct rec {
    std::vector<uint8_t> b;
    rec& u8(uint32_t v) {
        b.push_back(static_cast<uint8_t>(v));
        return *this;
    }
    rec& u16(uint32_t v) { return u8(v >> 8).u8(v); }
    rec& u32(uint32_t v) { return u16(v >> 16).u16(v); }
    rec& f32(float f) { return u32(std::bit_cast<uint32_t>(f)); }
    rec& zero(size_t n) {
        b.insert(b.end(), n, 0);
        return *this;
    }
    // id, base type, link count, base flags (enabled).
    rec& base(const std::string& name, uint8_t baseType, uint8_t links = 0) {
        return u32(xStrHash(name.c_str())).u8(baseType).u8(links).u16(1);
    }
    // One link: on `src`, send `dst` to the object named `to`.
    rec& link(uint16_t src, uint16_t dst, const std::string& to) {
        u16(src).u16(dst).u32(xStrHash(to.c_str()));
        return zero(16).u32(0).u32(0);
    }
};

// The 80-byte entity record, visible, at a position.
inline rec entity(const std::string& name, uint8_t baseType, uint8_t links = 0, float x = 0,
                  float y = 0, float z = 0) {
    rec r;
    r.base(name, baseType, links).u8(1).u8(0).u8(0).u8(0).u32(0);
    r.f32(0).f32(0).f32(0).f32(x).f32(y).f32(z).f32(1).f32(1).f32(1);
    r.f32(1).f32(1).f32(1).f32(1).u32(0).u32(0).u32(0);
    return r;
}

// The 16-byte header of a dynamic asset of a type name.
inline rec dynamic(const std::string& name, const std::string& type, uint8_t baseType = 0) {
    rec r;
    r.base(name, baseType).u32(xStrHash(type.c_str())).u16(1).u16(0);
    return r;
}

inline vjpAsset asset(const std::string& name, uint32_t type, const rec& r) {
    return packtest::asset(name, type, r.b);
}

// A pack of one default layer holding the assets in order.
inline vjpPack packOf(const std::vector<vjpAsset>& assets, uint32_t version = 0xA000F) {
    vjpPack p;
    p.clientVersion = version;
    vjpLayer l;
    for (const vjpAsset& a : assets) {
        l.assets.push_back(p.assets.size());
        p.assets.push_back(a);
    }
    p.layers.push_back(l);
    return p;
}

inline uint32_t code(const char* s) {
    return xFourCC(s[0], s[1], s[2], s[3]);
}

// What the scene load announced, in order.
inline std::vector<std::string>& steps() {
    static std::vector<std::string> s;
    return s;
}

// The asset service over a scratch disc; every scene loaded is left again in TearDown.
class sceneLoadTest : public ::testing::Test {
  protected:
    std::string dir;
    // The run's upgrades and the main INI file's player settings, which a test sets as its
    // INI file would give them: put back when it ends, so a later suite meets those it found.
    uint8_t savedPowerUp[ZPLAYER_POWERUP_COUNT] = {};
    zGlobalSettings savedSettings{};

    void SetUp() override {
        std::memcpy(savedPowerUp, globals.player.powerUp, sizeof savedPowerUp);
        savedSettings = globals.player.g;
        dir = packtest::useDisc(std::string("scene_") +
                                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // Memory is fresh for every test: nothing of an earlier test's player or packs stays.
        zPlayerForget();
        globals.player.ent = nullptr;
        globals.playerTag = 0;
        globals.playerPacksLoaded = 0;
        globals.sceneCur = nullptr;
        gSceneLevels = {-1, -1, -1};
        SCENE_ID_MNU_START = code("MNUS");
        SCENE_ID_MNU_INGAME = code("MNUI");
        xSTSetLocalizationCode("US");
        zAssetStartup();
        steps().clear();
        xTraceSet([](const char* step) { steps().push_back(step); });
    }
    void TearDown() override {
        xTraceSet(nullptr);
        if (globals.sceneCur != nullptr)
            zSceneExit(0);
        // The camera followed the player's matrix, which lay in the scene's memory.
        xCameraSetTargetMatrix(&globals.camera, nullptr);
        zAssetShutdown();
        // The player this test made lay in its memory.
        zPlayerForget();
        globals.player.ent = nullptr;
        globals.playerTag = 0;
        globals.playerPacksLoaded = 0;
        SCENE_ID_MNU_START = 0;
        SCENE_ID_MNU_INGAME = 0;
        std::memcpy(globals.player.powerUp, savedPowerUp, sizeof savedPowerUp);
        globals.player.g = savedSettings;
        packtest::releaseDisc();
    }

    // Writes a pack under a name relative to the disc's root.
    void write(const std::string& name, const vjpPack& p) {
        packtest::put(dir, name, packtest::build(p));
    }
    // The scene pack of a scene ("XX/XX01.VJP").
    void scenePack(const char* scene, const std::vector<vjpAsset>& assets) {
        write(std::string(scene, 2) + "/" + scene + ".VJP", packOf(assets));
    }
    zScene& scene() { return *globals.sceneCur; }
    // The object of the current scene with the name's id.
    xBase* find(const std::string& name) { return zSceneFindObject(xStrHash(name.c_str())); }
};

// Scenes of the demo data, entered with a stand-in player entity (the player is not built):
// a model at (0, 1, 0) with three units of health, put back when the test ends.
class demoSceneTest : public sceneLoadTest {
  protected:
    xEnt ent = {};
    xEntFrame frame = {};
    xModelInstance model = {};
    xMat4x3 modelMat = {};
    xEnt* scenePlayer = nullptr;

    void SetUp() override {
        sceneLoadTest::SetUp();
        std::snprintf(hostEditOptions().dataDir, sizeof(hostOptions::dataDir), "%s", QV27_DEMO_DIR);
        DVDInit();
    }
    void TearDown() override {
        if (scenePlayer != nullptr)
            globals.player.ent = scenePlayer;
        sceneLoadTest::TearDown();
    }
    void enter(const char* sceneName) {
        zSceneInit(code(sceneName), 0);
        zSceneSetup();
        scenePlayer = globals.player.ent;
        frame.transform = g_I3;
        frame.transform.pos = {0, 1, 0};
        modelMat = frame.transform;
        model.Mat = &modelMat;
        ent.frame = &frame;
        ent.model = &model;
        globals.player.ent = &ent;
        globals.player.tamblorData.Health = 3;
        globals.player.tamblorData.MaxHealth = 3;
    }
};

} // namespace zscenetest
