#include "core/entity/xEnt.h"
#include "core/model/xModel.h"
#include "core/math/xSpline.h"
#include "game/event/zEvent.h"
#include "game/entity/zMovePoint.h"
#include "game/entity/zPlatform.h"
#include "game/zGameState.h"
#include "zSceneLoadTestUtil.h"

#include <gtest/gtest.h>

#include <cstdio>

using namespace zscenetest;

namespace {

class zSceneMotionDemoTest : public sceneLoadTest {
  protected:
    void loadDemo() {
        std::snprintf(hostEditOptions().dataDir, sizeof(hostOptions::dataDir), "%s", QV27_DEMO_DIR);
        DVDInit();
        zSceneInit(code("DM01"), 0);
    }
    zMovePoint* point(const char* name) { return reinterpret_cast<zMovePoint*>(find(name)); }
    zPlatform* platform(const char* name) { return reinterpret_cast<zPlatform*>(find(name)); }
};

} // namespace

// The demo scene's move points form their graph at set-up: A -> B -> (C, D) -> A, C switched
// off, B rounding its corner.
TEST_F(zSceneMotionDemoTest, TheMovePointGraphIsConnected) {
    loadDemo();
    // The graph's four, the hazards' generator's two arc targets (tests elsewhere) and the
    // fire's smoke marker.
    ASSERT_EQ(scene().baseCount[13], 7);
    zMovePoint* a = point("MVPT A");
    zMovePoint* b = point("MVPT B");
    zMovePoint* c = point("MVPT C");
    zMovePoint* d = point("MVPT D");
    for (zMovePoint* p : {a, b, c, d})
        ASSERT_NE(p, nullptr);
    zSceneSetup();

    ASSERT_EQ(a->numNodes, 1);
    EXPECT_EQ(a->nodes[0], b);
    ASSERT_EQ(b->numNodes, 2);
    EXPECT_EQ(b->nodes[0], c);
    EXPECT_EQ(b->nodes[1], d);
    EXPECT_EQ(b->nodeWeightSum, 3u);
    EXPECT_EQ(b->prev, a);
    EXPECT_EQ(c->on, 0);
    EXPECT_EQ(zMovePointGetDelay(b), 0.5f);

    // From B the walk goes on to D whatever the draw: C is off.
    for (int i = 0; i < 20; i++) {
        zMovePoint* next = nullptr;
        xVec3 dir{};
        EXPECT_NEAR(zMovePointGetNext(b, a, &next, &dir), 16.97056f, 1e-4f); // 12 * sqrt(2)
        EXPECT_EQ(next, d);
        EXPECT_NEAR(dir.x, -0.7071068f, 1e-5f);
        EXPECT_NEAR(dir.z, 0.7071068f, 1e-5f);
    }
    // "On" lets C be chosen.
    zEntEvent("MVPT C", 38);
    EXPECT_EQ(c->on, 1);

    // Only B has a curve: from A to C through the corner at B.
    ASSERT_NE(b->spl, nullptr);
    EXPECT_EQ(b->spl->points[0].x, -6.0f);
    EXPECT_EQ(b->spl->points[1].z, 6.0f);
    EXPECT_EQ(b->spl->arcSamples, 20u);
    for (zMovePoint* p : {a, c, d})
        EXPECT_EQ(p->spl, nullptr);
}

// The platforms carry their mechanisms and travel their paths.
TEST_F(zSceneMotionDemoTest, ThePlatformsRunTheirMechanisms) {
    loadDemo();
    zPlatform* slide = platform("PLATFORM SLIDE");
    zPlatform* turn = platform("PLATFORM TURN");
    ASSERT_NE(slide, nullptr);
    ASSERT_NE(turn, nullptr);
    for (zPlatform* p : {slide, turn}) {
        ASSERT_NE(p->motion.asset, nullptr);
        EXPECT_EQ(p->motion.type, XENTMOTION_TYPE_MECH);
        EXPECT_EQ(p->motion.owner, &p->ent.ent);
        EXPECT_EQ(p->ent.ent.move, zPlatform_Move);
        EXPECT_NE(p->ent.ent.frame, nullptr);
    }
    EXPECT_EQ(slide->motion.asset->mech.sldDist, 4.0f);
    EXPECT_EQ(turn->motion.asset->mech.rotDist, 90.0f);

    // Until the platforms' models come with the model layer, stand-in models in the pose of
    // their assets give the mechanisms their start.
    xModelInstance models[2];
    xMat4x3 mats[2];
    zPlatform* both[2] = {slide, turn};
    for (int i = 0; i < 2; i++) {
        xEnt& e = both[i]->ent.ent;
        if (e.model != nullptr)
            continue;
        models[i] = {};
        mats[i] = g_I3;
        mats[i].right = {2.0f, 0.0f, 0.0f};
        mats[i].up = {0.0f, 0.25f, 0.0f};
        mats[i].at = {0.0f, 0.0f, 2.0f};
        mats[i].pos = {e.asset->pos[0], e.asset->pos[1], e.asset->pos[2]};
        models[i].Mat = &mats[i];
        e.model = &models[i];
        e.frame->transform = mats[i];
    }

    zSceneSetup();
    // Playing, so the scene's objects update.
    gGameMode = eGameMode_Game;
    gGameState = eGameState_Play;
    for (int i = 0; i < 240; i++)
        zSceneUpdate(1.0f / 60.0f);
    gGameMode = eGameMode_None;
    gGameState = 0;

    // Four seconds in: the slide went 4 along X in 2 s, waited 0.5 s and is about 1.47 s into
    // its 2 s return (each change of state takes a frame): the last 0.5 s ramp (0.67) and a
    // little cruise at 4 / 1.5 are left.
    const xMat4x3& s = slide->ent.ent.model->Mat[0];
    EXPECT_EQ(slide->motion.mech.state, XENTMECH_SLIDE_BACK);
    EXPECT_NEAR(s.pos.x, 0.75f, 0.1f);
    EXPECT_NEAR(s.pos.z, -10.0f, 1e-4f);
    // The turn: a quarter turn (1 s), 1 s wait, another (1 s), and 1 s into the wait: half
    // a turn about its up row.
    const xMat4x3& t = turn->ent.ent.model->Mat[0];
    EXPECT_EQ(turn->motion.mech.state, XENTMECH_RESTART_DELAY);
    EXPECT_NEAR(t.at.z / 2.0f, -1.0f, 1e-3f);
    EXPECT_NEAR(t.pos.x, 8.0f, 1e-4f);
    for (zPlatform* p : {slide, turn})
        if (p->ent.ent.model == &models[0] || p->ent.ent.model == &models[1])
            p->ent.ent.model = nullptr;
}
