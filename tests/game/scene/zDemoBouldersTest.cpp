// The demo's boulders: DM01's generator on the platform above the ramp throws its three
// ball-model boulders every 3 s; played for 600 frames, they roll down the ramp and none
// passes through the floor, the ramp, the walls or a crate.
#include "core/entity/xBoulderGenerator.h"
#include "core/entity/xEntBoulder.h"
#include "core/event/xEvent.h"
#include "core/math/xRand.h"
#include "core/model/xModel.h"
#include "core/scene/xUpdateCull.h"
#include "game/zGameState.h"
#include "game/event/zEvent.h"
#include "platform/file/iFile.h"
#include "zSceneLoadTestUtil.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

using namespace zscenetest;

namespace {

constexpr float kDt = 1.0f / 60.0f;

class zDemoBouldersTest : public sceneLoadTest {
  protected:
    void SetUp() override {
        sceneLoadTest::SetUp();
        std::snprintf(hostEditOptions().dataDir, sizeof(hostOptions::dataDir), "%s", QV27_DEMO_DIR);
        DVDInit();
        xrand_RandomInit(); // as the program's start does
        zSceneInit(code("DM01"), 0);
        zSceneSetup();
    }
    void play(int frames) {
        gGameMode = eGameMode_Game;
        gGameState = eGameState_Play;
        // The disc is serviced before each update, as the game loop does: the scene's
        // cutscene streams a chunk while it plays.
        for (int i = 0; i < frames; i++) {
            iFileAsyncService();
            zSceneUpdate(kDt);
        }
        gGameMode = eGameMode_None;
        gGameState = 0;
    }
};

// The height of DM01's level under (x, z), where a ball whose centre is there stands on it:
// the floor at 0, the ramp rising along +x from x = 6 to 12 between z = 10 and 14, the
// platform at 1.5 from x = 12 to 16. Near the ramp's and platform's edges, where a ball may
// hang over the side, 0.
float groundUnder(float x, float z, float r) {
    if (z < 10.0f + r || z > 14.0f - r || x > 16.0f - r)
        return 0.0f;
    if (x >= 12.0f + r)
        return 1.5f;
    if (x >= 6.0f)
        return 1.5f * (x - 6.0f) / 6.0f - r; // the slope lets the ball's lowest point lead
    return 0.0f;
}

// Whether p lies deeper than `depth` inside the crate's unit box.
bool insideCrate(const xEnt* crate, const xVec3& p, float depth) {
    xVec3 local;
    xMat4x3Tolocal(&local, &crate->model->Mat[0], &p);
    const float h = 0.5f - depth;
    return std::fabs(local.x) < h && std::fabs(local.y) < h && std::fabs(local.z) < h;
}

} // namespace

TEST_F(zDemoBouldersTest, TheGeneratorsBouldersRollDownTheRampThroughNothing) {
    xBase* genBase = find("BOULDER GENERATOR");
    ASSERT_TRUE(genBase != nullptr && genBase->kind == &xBoulderGeneratorKind);
    xBoulderGenerator* gen = reinterpret_cast<xBoulderGenerator*>(genBase);
    ASSERT_EQ(gen->num_boulders, 3);
    ASSERT_EQ(gen->object_is_pos, 1);
    const xEnt* crates[3];
    const char* crateNames[3] = {"CRATE 01", "CRATE 02", "CRATE 03"};
    for (int i = 0; i < 3; i++) {
        xBase* c = find(crateNames[i]);
        ASSERT_TRUE(c != nullptr && xBaseIsEntity(c) && xEntFromBase(c)->model != nullptr);
        crates[i] = xEntFromBase(c);
    }
    for (int i = 0; i < 3; i++) {
        ASSERT_NE(gen->boulders[i]->ent.model, nullptr) << "the ball model";
        EXPECT_FALSE(xEntIsVisible(&gen->boulders[i]->ent)) << "out of play until thrown";
    }
    zEntEventAll(nullptr, 0, XEVENT_SCENE_PREPARE, nullptr); // the first throw

    int thrown[3] = {};
    bool wasInPlay[3] = {};
    float lowestX = 1e9f;
    bool onFloor = false;
    for (int frame = 1; frame <= 600; frame++) {
        play(1);
        for (int i = 0; i < 3; i++) {
            const xEntBoulder* b = gen->boulders[i];
            const bool inPlay = b->ent.update != nullptr && xEntIsVisible(&b->ent);
            if (inPlay && !wasInPlay[i])
                thrown[i]++;
            wasInPlay[i] = inPlay;
            if (!inPlay)
                continue;
            const xVec3 c = b->ent.bound.sph.center;
            const float r = b->ent.bound.sph.r;
            SCOPED_TRACE(::testing::Message() << "frame " << frame << " boulder " << i << " at "
                                              << c.x << " " << c.y << " " << c.z);
            ASSERT_GT(c.y, groundUnder(c.x, c.z, r)) << "through the floor or the ramp";
            ASSERT_LT(c.x, 19.5f) << "through the right wall";
            ASSERT_GT(c.x, -19.5f) << "through the left wall";
            ASSERT_LT(c.z, 19.5f) << "through the far wall";
            for (const xEnt* crate : crates)
                if (xEntIsVisible(crate)) {
                    ASSERT_FALSE(insideCrate(crate, c, 0.0f)) << "through a crate";
                }
            lowestX = std::min(lowestX, c.x);
            onFloor = onFloor || (c.x < 6.0f && c.y < r + 0.05f);
        }
    }
    // Four throws in 10 s (at 0, 3, 6 and 9 s): the fourth takes the first boulder again,
    // which died of age at 8 s. They left the platform, came down the ramp and rolled on
    // along the floor.
    EXPECT_EQ(thrown[0], 2);
    EXPECT_EQ(thrown[1] + thrown[2], 2);
    EXPECT_LT(lowestX, 6.0f);
    EXPECT_TRUE(onFloor);
}

TEST_F(zDemoBouldersTest, SetUpdateDistanceCullsABoulderByItsDistanceFromTheCamera) {
    xBase* genBase = find("BOULDER GENERATOR");
    ASSERT_TRUE(genBase != nullptr && genBase->kind == &xBoulderGeneratorKind);
    xEntBoulder* b = reinterpret_cast<xBoulderGenerator*>(genBase)->boulders[0];
    ASSERT_TRUE(b != nullptr && b->ent.model != nullptr);
    // A manager over the boulder alone, measuring from the game's camera.
    xUpdateCullMgr* const sceneMgr = globals.updateMgr;
    void* objects[1] = {&b->ent.base};
    globals.updateMgr = xUpdateCull_Init(objects, 1, nullptr, 0);
    ASSERT_NE(globals.updateMgr, nullptr);
    xUpdateCull_SetCamera(&globals.camera.mat);
    const xVec3 cam = globals.camera.mat.pos;

    const float param[4] = {10.0f, 0, 0, 0};
    zEntEvent(&b->ent.base, 377, param); // Set Update Distance: 10 units
    const struct {
        float away;
        uint32_t active;
    } rows[] = {{9.99f, 1}, {10.01f, 0}, {0.0f, 1}, {30.0f, 0}};
    for (const auto& r : rows) {
        b->ent.model->Mat[0].pos = {cam.x + r.away, cam.y, cam.z};
        xUpdateCull_Update(globals.updateMgr, 100);
        EXPECT_EQ(globals.updateMgr->entActive, r.active) << r.away;
    }
    // 0 or less: always updated, however far.
    const float always[4] = {0.0f, 0, 0, 0};
    zEntEvent(&b->ent.base, 377, always);
    b->ent.model->Mat[0].pos = {cam.x + 500.0f, cam.y, cam.z};
    xUpdateCull_Update(globals.updateMgr, 100);
    EXPECT_EQ(globals.updateMgr->entActive, 1u);
    globals.updateMgr = sceneMgr;
}
