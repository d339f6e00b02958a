// The demo's first character: its pack's animation table "PlayerVQ" is built as the
// character's table with an animation on every state, footsteps on the walk and the run, and
// the costume's model info names it.
#include "game/player/zEntPlayerAnimationTables.h"

#include "core/anim/xAnim.h"
#include "core/mem/xMemMgr.h"
#include "core/mem/xMemPool.h"
#include "core/model/xModel.h"
#include "core/pack/packTest.h"
#include "core/pack/xST.h"
#include "core/str/xString.h"
#include "core/util/xUtil.h"
#include "game/npc/zNPC.h"
#include "game/zAssetTypes.h"
#include "host/os/hostOS.h"
#include "firstCharacterPacks.h"
#include "platform/model/iModel.h"
#include "testGolden.h"
#include "testKit.h"

#include <gtest/gtest.h>

#include <cstdio>

using namespace qv27test;

namespace {} // namespace

TEST(zEntPlayerAnimationDemo, TheFirstCharactersPackHoldsHisTableWithEveryStateAnimated) {
    ASSERT_NO_FATAL_FAILURE(loadFirstCharacterPacks());

    xAnimTable* t = static_cast<xAnimTable*>(xSTFindAsset(xStrHash("PlayerVQ"), nullptr));
    ASSERT_NE(t, nullptr);
    EXPECT_STREQ(t->Name, "VQ");
    // A new player starts standing, in the idle.
    EXPECT_STREQ(t->StateList->Name, "Idle01");
    int states = 0;
    for (const xAnimState* s = t->StateList; s != nullptr; s = s->Next) {
        SCOPED_TRACE(s->Name);
        states++;
        ASSERT_NE(s->Data, nullptr);
        EXPECT_GT(s->Data->Duration, 0.0f);
    }
    EXPECT_EQ(states, 83) << "no file left without its state";
    EXPECT_EQ(xAnimTableGetState(t, "Idle01")->Data->RawData[0], firstCharacterAsset("VQ IDLE"));
    EXPECT_EQ(xAnimTableGetState(t, "Inactive01")->Data->RawData[0],
              firstCharacterAsset("VQ IDLE"));
    EXPECT_EQ(xAnimTableGetState(t, "Walk01")->Data->RawData[0], firstCharacterAsset("VQ WALK"));
    EXPECT_EQ(xAnimTableGetState(t, "Run01")->Data->RawData[0], firstCharacterAsset("VQ RUN"));
    EXPECT_EQ(xAnimTableGetState(t, "Fall01")->Data->RawData[0], firstCharacterAsset("VQ JUMP"));

    // Each stride of the walk and the run plays the synthesiser's footstep group.
    struct steps {
        const char* state;
        float first, second;
    };
    for (const steps& c : {steps{"Walk01", 0.2f, 0.7f}, steps{"Run01", 0.12f, 0.42f}}) {
        SCOPED_TRACE(c.state);
        const xAnimEffect* e = xAnimTableGetState(t, c.state)->Effects;
        for (float at : {c.first, c.second}) {
            ASSERT_NE(e, nullptr);
            EXPECT_EQ(e->StartTime, at);
            EXPECT_EQ(e->Callback, soundEffectCB);
            EXPECT_EQ(e->Param, 100);
            const zAnimFxSoundGroup* g = reinterpret_cast<const zAnimFxSoundGroup*>(e + 1);
            EXPECT_EQ(g->soundGroupID.get(), xStrHash("DM01 STEP SG"));
            e = e->Next;
        }
        EXPECT_EQ(e, nullptr);
    }

    // The costume's model info names the table (its third word).
    const uint8_t* minf =
        static_cast<const uint8_t*>(xSTFindAsset(xStrHash("costume_vq_1_bind.MINF"), nullptr));
    ASSERT_NE(minf, nullptr);
    const uint32_t table =
        uint32_t(minf[8]) << 24 | uint32_t(minf[9]) << 16 | uint32_t(minf[10]) << 8 | minf[11];
    EXPECT_EQ(table, xStrHash("PlayerVQ"));

    unloadFirstCharacterPacks();
}

// The costume's body posed by the table, seen from its left side: standing (idle), mid-stride
// walking and running, and in the air.
TEST(zEntPlayerAnimationDemo, TheBodyStandsWalksRunsAndJumpsByTheTable) {
    ASSERT_TRUE(qv27test::startKit(256, 128));
    ASSERT_NO_FATAL_FAILURE(loadFirstCharacterPacks());
    xAnimTable* t = static_cast<xAnimTable*>(xSTFindAsset(xStrHash("PlayerVQ"), nullptr));
    ASSERT_NE(t, nullptr);

    firstCharacterBody him(t, true);
    xModelInstance& body = him.model;
    std::vector<xMat4x3>& mats = him.mats;
    xAnimPlay* play = him.play;
    ASSERT_NE(play, nullptr);
    EXPECT_STREQ(play->Single[0].State->Name, "Idle01");

    qv27test::testCamera cam(256, 128);
    const RwV2d window = {1.0f, 0.5f};
    RwCameraSetViewWindow(cam.camera, &window);
    RwRGBA grey{40, 40, 60, 255};
    RwCameraClear(cam.camera, &grey, rwCAMERACLEARIMAGE | rwCAMERACLEARZ);
    ASSERT_EQ(RwCameraBeginUpdate(cam.camera), cam.camera);
    struct pose {
        const char* state;
        float time;
    };
    // Facing +x, so the camera sees the figure's left side; from the picture's left (the
    // camera's +x) to its right.
    const pose poses[] = {{"Idle01", 0.0f}, {"Walk01", 0.2f}, {"Run01", 0.12f}, {"Fall01", 0.0f}};
    float x = 1.8f;
    for (const pose& p : poses) {
        SCOPED_TRACE(p.state);
        xAnimPlaySetState(&play->Single[0], xAnimTableGetState(t, p.state), p.time);
        mats[0] = g_I3;
        mats[0].right = {0.0f, 0.0f, -1.0f};
        mats[0].at = {1.0f, 0.0f, 0.0f};
        mats[0].pos = {x, -0.9f, 3.0f};
        xModelEval(&body);
        xModelRender(&body);
        x -= 1.2f;
    }
    RwCameraEndUpdate(cam.camera);
    qv27test::expectGoldenPicture("demo_player_idle_walk_run_fall", cam.picture(), 256, 128);

    xAnimPoolFree(play);
    unloadFirstCharacterPacks();
}
