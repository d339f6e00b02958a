#include "core/entity/xEnt.h"
#include "core/math/xNURBS.h"
#include "core/math/xSpline.h"
#include "game/entity/zMovePoint.h"
#include "game/entity/zPendulum.h"
#include "game/entity/zPlatform.h"
#include "game/zGameState.h"
#include "zSceneLoadTestUtil.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>

using namespace zscenetest;

namespace {

class zSceneMoversDemoTest : public sceneLoadTest {
  protected:
    void loadDemo() {
        std::snprintf(hostEditOptions().dataDir, sizeof(hostOptions::dataDir), "%s", QV27_DEMO_DIR);
        DVDInit();
        zSceneInit(code("DM01"), 0);
    }
    zPlatform* platform(const char* name) { return reinterpret_cast<zPlatform*>(find(name)); }
    // Plays frames of 1/60 s.
    void play(int frames) {
        gGameMode = eGameMode_Game;
        gGameState = eGameState_Play;
        for (int i = 0; i < frames; i++)
            zSceneUpdate(1.0f / 60.0f);
        gGameMode = eGameMode_None;
        gGameState = 0;
    }
};

xVec3 posOf(zPlatform* p) {
    return p->ent.ent.frame->transform.pos;
}

} // namespace

// The model-free movers of the demo move every frame, where their motions put them.
TEST_F(zSceneMoversDemoTest, TheModelFreeMoversRunTheirPaths) {
    loadDemo();
    zPlatform* er = platform("PLATFORM ER");
    zPlatform* spline = platform("PLATFORM SPLINE");
    zPlatform* path = platform("PLATFORM PATH");
    zPlatform* orbit = platform("PLATFORM ORBIT");
    zPendulum* pend = reinterpret_cast<zPendulum*>(find("PENDULUM"));
    for (zPlatform* p : {er, spline, path, orbit}) {
        ASSERT_NE(p, nullptr);
        ASSERT_EQ(p->ent.ent.model, nullptr);
        ASSERT_NE(p->ent.ent.frame, nullptr);
    }
    ASSERT_NE(pend, nullptr);
    EXPECT_EQ(pend->mover.type, XENTMOTION_TYPE_PEND);
    zSceneSetup();
    ASSERT_NE(spline->motion.spl.curve, nullptr) << "set-up finds the curve asset";
    EXPECT_EQ(er->motion.er.p, 6.0f) << "set-up ran the extend/retract set-up";

    // Extend/retract: up by 3 in 1 s, held 2 s, down in 1 s, held 2 s.
    const xVec3 down{-8.0f, 0.5f, -10.0f};
    const xVec3 up{-8.0f, 3.5f, -10.0f};
    // Path: from A straight to B (12 units, 4 s: B's corner curve is made after the
    // platforms' reset), half a second's wait there, then on to D (C is switched off).
    const xVec3 b{6.0f, 0.0f, -6.0f};
    const xVec3 d{-6.0f, 0.0f, 6.0f};
    int arrived = -1;
    float splineMinX = 1e9f, splineMaxX = -1e9f;
    float splineOff = 0.0f;
    const x::NURBS curve(xAssetView(spline->motion.spl.curve, spline->motion.spl.curveSize));
    for (int frame = 1; frame <= 540; frame++) {
        play(1);
        const double t = frame / 60.0;
        const double cyc = std::fmod(t, 6.0);
        const xVec3 e = posOf(er);
        if (cyc > 1.01 && cyc < 2.99) {
            EXPECT_EQ(e.y, up.y) << frame;
        } else if (cyc > 4.01 && cyc < 5.99) {
            EXPECT_EQ(e.y, down.y) << frame;
        }
        EXPECT_EQ(e.x, -8.0f);
        EXPECT_EQ(e.z, -10.0f);

        const xVec3 p = posOf(path);
        if (arrived < 0 && p.x == b.x && p.y == b.y && p.z == b.z)
            arrived = frame;
        if (frame == 270) {
            EXPECT_EQ(p.x, b.x);
            EXPECT_EQ(p.z, b.z);
        }

        const xVec3 s = posOf(spline);
        splineMinX = std::fmin(splineMinX, s.x);
        splineMaxX = std::fmax(splineMaxX, s.x);
        xVec3 on;
        curve.evaluate(spline->motion.spl.u, on);
        const xVec3 off = s - on;
        if (frame > 60 && frame < 240)
            splineOff = std::fmax(splineOff, xVec3Length(&off));
    }
    // On the curve, a spring's lag behind its point at 2 units a second; round and round.
    EXPECT_LT(splineOff, 0.6f);
    EXPECT_GT(splineMaxX, 7.0f);
    EXPECT_LT(splineMinX, 1.0f);
    EXPECT_EQ(spline->motion.spl.ended, 0);

    EXPECT_EQ(arrived, 240);
    // 270 frames of the way to D at 0.05 a frame.
    const xVec3 p = posOf(path);
    const xVec3 along = b + (d - b) * (13.5f / (12.0f * std::sqrt(2.0f)));
    EXPECT_NEAR(p.x, along.x, 2e-3f);
    EXPECT_NEAR(p.z, along.z, 2e-3f);

    // Orbit: every 4 s exactly back at its start.
    const xVec3 o = posOf(orbit);
    EXPECT_NEAR(o.x, -8.0f, 1e-3f) << "a quarter into its period at 9 s";
    EXPECT_NEAR(o.z, -1.0f, 1e-3f);
    play(180);
    EXPECT_EQ(posOf(orbit).x, -10.0f) << "12 s: back at its start";
    EXPECT_EQ(posOf(orbit).z, 0.0f);

    // The pendulum: 12 s is six of its 2 s periods, hanging straight again; a quarter period
    // later it is at full amplitude.
    const xMat4x3& pm = pend->ent.ent.frame->transform;
    EXPECT_NEAR(pm.pos.x, 0.0f, 1e-3f);
    EXPECT_NEAR(pm.pos.y, 1.0f, 1e-3f);
    play(30);
    EXPECT_NEAR(std::fabs(pm.pos.x), 3.0f * std::sin(0.6f), 1e-3f);
}
