// Antennas and particle drawing in the demo scene: the walking figure given an antenna on
// its torso and head joints, a stand-in enemy's glow (its rhythm, colour and sparks) with
// DM01's glow texture, and the six particle system types drawn over DM01's level.
#include "core/entity/xEnt.h"
#include "core/env/xEnv.h"
#include "core/model/xAntenna.h"
#include "core/model/xModel.h"
#include "core/particle/xPar.h"
#include "core/particle/xParMgr.h"
#include "core/particle/xParSys.h"
#include "core/render/xRenderBuffer.h"
#include "core/scene/xScene.h"
#include "core/str/xString.h"
#include "game/zGameState.h"
#include "platform/render/iParMgr.h"
#include "testGolden.h"
#include "testKit.h"
#include "zSceneLoadTestUtil.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

using namespace zscenetest;
using namespace qv27test;

namespace {

constexpr float kDt = 1.0f / 60.0f;

float sHealth = 1.0f;
int32_t sStatus = 0;
bool sSparksCheat = false;
std::vector<const xAntennaSparkSettings*> sSparks;
xMat4x3 sCameraMat;

// A stand-in enemy: a root and two bones, an upright antenna on entries 1 and 2.
struct enemy {
    xEnt ent{};
    xModelInstance model{};
    xMat4x3 mat[3]{};
    float sway = 0.0f;

    enemy() {
        ent.base.baseType = BT_ENEMY;
        ent.base.baseFlags = 0x01;
        ent.flags = 0x01;
        ent.model = &model;
        model.Mat = mat;
        model.BoneCount = 2;
        animate();
    }
    // The animation writes the pose again, a little different each frame.
    void animate() {
        sway += 0.001f;
        for (int k = 0; k < 3; k++) {
            mat[k] = g_I3;
            mat[k].pos = {0.0f, static_cast<float>(k), k ? sway : 0.0f};
        }
    }
};

class zDemoAntennaTest : public demoSceneTest {
  protected:
    testCamera* cam = nullptr;

    void SetUp() override {
        ASSERT_TRUE(startKit(128, 96));
        demoSceneTest::SetUp();
        sHealth = 1.0f;
        sStatus = 0;
        sSparksCheat = false;
        sSparks.clear();
        xAntennaGameHooks hooks{};
        hooks.healthRatio = [](xEnt*) { return sHealth; };
        hooks.simpleStatus = [](xEnt*) { return sStatus; };
        hooks.cheatEnabled = [](int32_t id) { return id == 5 && sSparksCheat; };
        hooks.emitSparks = [](const xAntennaSparkSettings* s, const xVec3*, const xVec3*, float) {
            sSparks.push_back(s);
        };
        hooks.camera = &sCameraMat;
        xAntennaSetGameHooks(hooks);
        xAntennaInit();
        enter("DM01"); // finds the glow texture
        cam = new testCamera(128, 96);
        sCameraMat = g_I3;
        sCameraMat.pos = {0.0f, 2.0f, -5.0f};
    }
    void TearDown() override {
        hostIm3DLogStop();
        delete cam;
        xAntennaSetGameHooks({});
        demoSceneTest::TearDown();
        hostRwReset(); // the kit back at power-on, for tests that start the console later
    }
    // Draws the antennas into the camera; the immediate-mode calls they made.
    std::vector<hostIm3DCall> render() {
        EXPECT_EQ(RwCameraBeginUpdate(cam->camera), cam->camera);
        hostIm3DLogStart();
        xAntennaRender();
        hostIm3DLogStop();
        RwCameraEndUpdate(cam->camera);
        size_t n = 0;
        const hostIm3DCall* c = hostIm3DLogCalls(&n);
        return std::vector<hostIm3DCall>(c, c + n);
    }
    // Frames of glow (true) and no glow from the enemy's antenna, one per frame.
    std::vector<bool> glowFrames(enemy& e, int frames) {
        std::vector<bool> out;
        for (int i = 0; i < frames; i++) {
            e.animate();
            xAntennaUpdate(kDt);
            out.push_back(!render().empty());
        }
        return out;
    }
};

// Lengths of the runs of equal values after the first change (the first run may be cut).
std::vector<int> runs(const std::vector<bool>& v) {
    std::vector<int> out;
    size_t i = 1;
    while (i < v.size() && v[i] == v[0])
        i++;
    while (i < v.size()) {
        size_t j = i;
        while (j < v.size() && v[j] == v[i])
            j++;
        if (j < v.size())
            out.push_back(static_cast<int>(j - i));
        i = j;
    }
    return out;
}

} // namespace

TEST_F(zDemoAntennaTest, TheWalkingFiguresHeadTrailsTheWalkIsBentOnceAFrameAndDoesNotGlow) {
    xBase* b = find("DM01 FIGURE");
    ASSERT_TRUE(b != nullptr && xBaseIsEntity(b));
    xEnt* figure = xEntFromBase(b);
    ASSERT_NE(figure->model, nullptr);
    ASSERT_EQ(figure->model->BoneCount, 8);
    xMat4x3* M = figure->model->Mat;
    // Torso (bone 2) and head (bone 3): matrix entries 3 and 4.
    xAntennaAddAntenna(figure, 0.0f, 0.0f, 3, 4, false);
    const xAntenna& a = sAntennaList[0];
    ASSERT_EQ(a.owner, figure);

    gGameMode = eGameMode_Game;
    gGameState = eGameState_Play;
    int trailing = 0;
    float maxLag = 0.0f;
    for (int i = 0; i < 120; i++) {
        zSceneUpdate(kDt);
        const xVec3 animated = M[4].pos;
        xAntennaUpdate(kDt);
        const xVec3 head = M[4].pos;
        // The head keeps its distance from the torso joint.
        const xVec3 arm = head - M[3].pos;
        ASSERT_NEAR(xVec3Length(&arm), a.length, 1e-4f) << "frame " << i;
        const xVec3 lag = head - animated;
        maxLag = std::fmax(maxLag, xVec3Length(&lag));
        trailing += xVec3Length(&lag) > 1e-4f;
        // A second update in the same frame finds its own tip and bends nothing.
        xMat4x3 before[9];
        std::memcpy(before, M, sizeof(before));
        xAntennaUpdate(kDt);
        ASSERT_EQ(std::memcmp(before, M, sizeof(before)), 0) << "frame " << i;
        EXPECT_TRUE(render().empty()) << "the figure is not an enemy";
    }
    gGameMode = eGameMode_None;
    gGameState = 0;
    EXPECT_GT(a.length, 0.1f);
    EXPECT_GT(trailing, 100) << "the head lags behind the walk's pose";
    EXPECT_LT(maxLag, a.length) << "but follows it";
}

TEST_F(zDemoAntennaTest, AnEnemysGlowFlashesWithItsHealth) {
    enemy e;
    xAntennaAddAntenna(&e.ent, 0.0f, 0.0f, 1, 2, false);
    // Half periods in frames of 1/60 s: 0.7 s, 0.5 s and 0.25 s.
    const struct {
        float health;
        int frames;
    } cases[] = {{1.0f, 42}, {0.75f, 42}, {0.6f, 30}, {0.49f, 15}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.health);
        sHealth = c.health;
        sAntennaList[0].flash_timer = 0.0f;
        const std::vector<int> r = runs(glowFrames(e, 300));
        ASSERT_GE(r.size(), 3u);
        for (int n : r)
            EXPECT_NEAR(n, c.frames, 1);
    }
}

TEST_F(zDemoAntennaTest, TheGlowAndSparksTakeTheirColourFromTheEnemysStatus) {
    enemy e;
    xAntennaAddAntenna(&e.ent, 0.0f, 0.0f, 1, 2, false);
    sSparksCheat = true;
    const struct {
        int32_t status;
        RwUInt32 glow;
        const xAntennaSparkSettings* sparks;
        uint32_t sparkColour;
    } cases[] = {
        {7, RwRGBAPack(255, 0, 0, 255), &sAntennaSparksRed, 0xFF00007F},
        {3, RwRGBAPack(255, 255, 0, 255), &sAntennaSparksYellow, 0x00FF007F},
        // Yellow glow, green sparks: the yellow record carries the green curve.
        {4, RwRGBAPack(255, 255, 0, 255), &sAntennaSparksYellow, 0x00FF007F},
        {5, RwRGBAPack(255, 255, 0, 255), &sAntennaSparksYellow, 0x00FF007F},
        {0, RwRGBAPack(0, 200, 0, 255), &sAntennaSparksGreen, 0x00FF007F},
        {6, RwRGBAPack(0, 200, 0, 255), &sAntennaSparksGreen, 0x00FF007F},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.status);
        sStatus = c.status;
        sSparks.clear();
        sAntennaList[0].flash_timer = 0.1f; // in the lit half
        const std::vector<hostIm3DCall> calls = render();
        ASSERT_EQ(calls.size(), 3u);
        EXPECT_EQ(calls[0].vertices, 4u);
        EXPECT_EQ(calls[0].color, c.glow);
        EXPECT_EQ(calls[1].type, rwPRIMTYPETRISTRIP);
        ASSERT_EQ(sSparks.size(), 1u);
        EXPECT_EQ(sSparks[0], c.sparks);
        EXPECT_EQ(sSparks[0]->partyType, 38u);
        EXPECT_EQ(sSparks[0]->curveCount, 2u);
        const xAntennaCurvePoint& key = sSparks[0]->curve[0];
        EXPECT_EQ((uint32_t(key.r) << 24) | (uint32_t(key.g) << 16) | (uint32_t(key.b) << 8) |
                      key.a,
                  c.sparkColour);
    }
    // Drawing leaves the blending and depth writes as the next user expects them.
    RwInt32 src = 0, dst = 0, zwrite = 0;
    RwRenderStateGet(rwRENDERSTATESRCBLEND, &src);
    RwRenderStateGet(rwRENDERSTATEDESTBLEND, &dst);
    RwRenderStateGet(rwRENDERSTATEZWRITEENABLE, &zwrite);
    EXPECT_EQ(src, rwBLENDSRCALPHA);
    EXPECT_EQ(dst, rwBLENDINVSRCALPHA);
    EXPECT_EQ(zwrite, 1);
}

TEST_F(zDemoAntennaTest, AFrameDrawnAfterTheSceneExitReachesNoTextureOfIt) {
    enemy e;
    xAntennaAddAntenna(&e.ent, 0.0f, 0.0f, 1, 2, false);
    sAntennaList[0].flash_timer = 0.1f;
    ASSERT_EQ(render().size(), 3u);
    zSceneExit(0); // the glow texture is released with the scene
    EXPECT_TRUE(render().empty());
}
