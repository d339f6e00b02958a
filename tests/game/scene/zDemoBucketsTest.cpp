// The demo scene's model buckets after a real load and set-up: the glass pane's pipe table
// entry makes its model a blended bucket on alpha layer 10 (drawn after the glow's frame
// start), and the scene's other models get plain buckets of their own.
#include "core/entity/xEnt.h"
#include "core/math/xRand.h"
#include "core/model/xModel.h"
#include "core/model/xModelBucket.h"
#include "core/pack/xST.h"
#include "game/entity/zEntSimpleObj.h"
#include "game/scene/zScene.h"
#include "host/gfx/hostRwCamera.h"
#include "host/gfx/hostRwRenderState.h"
#include "platform/camera/iCamera.h"
#include "testKit.h"
#include "zSceneLoadTestUtil.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

using namespace zscenetest;

namespace {

class zDemoBucketsTest : public sceneLoadTest {
  protected:
    void SetUp() override {
        sceneLoadTest::SetUp();
        std::snprintf(hostEditOptions().dataDir, sizeof(hostOptions::dataDir), "%s", QV27_DEMO_DIR);
        DVDInit();
        zSceneInit(code("DM01"), 0);
        zSceneSetup();
    }
    static RpAtomic* model(const char* name) {
        return static_cast<RpAtomic*>(xSTFindAsset(xStrHash(name), nullptr));
    }
};

} // namespace

TEST_F(zDemoBucketsTest, TheGlassPaneBlendsOnLayerTenAndTheCrateIsOpaque) {
    RpAtomic* glass = model("GLASS");
    ASSERT_NE(glass, nullptr);
    xModelBucket** pair = xModelBucket_GetBuckets(glass);
    ASSERT_NE(pair, nullptr);
    EXPECT_EQ(pair[0]->Pipe.Flags, 0x406500u); // blended, and bright
    EXPECT_EQ(pair[0]->Pipe.Layer, 10);

    // The pane's instance took its pipe from the bucket.
    xBase* pane = find("GLASS PANE");
    ASSERT_NE(pane, nullptr);
    xModelInstance* m = xEntFromBase(pane)->model;
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->Bucket, pair);
    EXPECT_EQ(m->PipeFlags, 0x406500u);
    EXPECT_EQ(m->Layer, 10);

    // A model without a table entry has a plain bucket.
    xModelBucket** crate = xModelBucket_GetBuckets(model("CRATE"));
    ASSERT_NE(crate, nullptr);
    EXPECT_EQ(crate[0]->Pipe.Flags, 0u);
    EXPECT_EQ(crate[0]->Pipe.Layer, 0);
    EXPECT_EQ(sBucketCurr, sBucketCount);
    EXPECT_EQ(sAlphaCount, 512);
}

TEST_F(zDemoBucketsTest, TheSimpleObjectManagerFilesThePaneAsAnAlphaEntry) {
    // The camera where the demo's starts: three units up, five back, looking ahead.
    qv27test::testCamera cam(64, 64);
    RwFrame* frame = RwCameraGetFrame(cam.camera);
    RwMatrix* m = RwFrameGetMatrix(frame);
    m->pos = {0.0f, 3.0f, -5.0f};
    RwFrameUpdateObjects(frame);
    ASSERT_EQ(RwCameraBeginUpdate(cam.camera), cam.camera);
    xModelBucket_Begin();
    zEntSimpleObj_MgrUpdateRender(nullptr, 0.0f);
    xModelInstance* pane = xEntFromBase(find("GLASS PANE"))->model;
    int entries = 0;
    for (int i = 0; i < sAlphaCurr; i++)
        if (sAlphaList[i].MInst == pane) {
            entries++;
            EXPECT_EQ(sAlphaList[i].Layer, 10);
            EXPECT_NEAR(sAlphaList[i].SortValue, 8.0f, 0.01f);
        }
    EXPECT_EQ(entries, 1);
    xModelBucket_RenderOpaqueBegin();
    xModelBucket_RenderOpaque(-1);
    xModelBucket_RenderAlphaBegin();
    xModelBucket_RenderAlphaLayer(36);
    xModelBucket_RenderAlphaEnd();
    RwCameraEndUpdate(cam.camera);
}

TEST_F(zDemoBucketsTest, DrawingTheSimpleObjectsLeavesGameplaysSequenceAlone) {
    // The objects in view draw their ambient bubbles' chances every frame: from the effects'
    // generator, so what the camera sees never moves gameplay's sequence.
    qv27test::testCamera cam(64, 64);
    RwFrame* frame = RwCameraGetFrame(cam.camera);
    RwFrameGetMatrix(frame)->pos = {0.0f, 3.0f, -5.0f};
    RwFrameUpdateObjects(frame);
    ASSERT_EQ(RwCameraBeginUpdate(cam.camera), cam.camera);
    const xRandSnapshot before = xrand_Save();
    for (int i = 0; i < 20; i++) {
        xModelBucket_Begin();
        zEntSimpleObj_MgrUpdateRender(nullptr, 0.0f);
    }
    const xRandSnapshot after = xrand_Save();
    RwCameraEndUpdate(cam.camera);
    EXPECT_EQ(after.next, before.next);
    EXPECT_EQ(after.left, before.left);
    EXPECT_EQ(std::memcmp(after.words, before.words, sizeof(before.words)), 0);
    // The effects' generator gave the draws.
    EXPECT_TRUE(after.effectsNext != before.effectsNext ||
                std::memcmp(after.effects, before.effects, sizeof(before.effects)) != 0);
}

// With the camera's fog in force, objects marked to draw without fog look as they do with
// no fog at all, while the others take the fog.
TEST_F(zDemoBucketsTest, ObjectsMarkedNoFogAreDrawnClearOfTheCamerasFog) {
    qv27test::testCamera cam(64, 64);
    RwFrame* frame = RwCameraGetFrame(cam.camera);
    RwFrameGetMatrix(frame)->pos = {0.0f, 3.0f, -5.0f};
    RwFrameUpdateObjects(frame);
    zSimpleMgr* records = nullptr;
    const uint32_t n = zEntSimpleObj_MgrCount(&records);
    ASSERT_GT(n, 0u);
    // Every object drawn straight by the manager, none through the buckets.
    for (uint32_t i = 0; i < n; i++) {
        records[i].flags &= ~ZSIMPLEMGR_BUCKETS;
        records[i].fadeDist2 = 1e9f;
    }
    iFogParams fog{};
    fog.type = 1;
    fog.start = 1.0f;
    fog.stop = 40.0f;
    fog.fogcolor[0] = 255;
    fog.fogcolor[2] = 255;
    fog.fogcolor[3] = 255;
    iCameraSetFogParams(&fog, 0.0f);
    auto draw = [&](bool fogged, bool noFog) {
        for (uint32_t i = 0; i < n; i++) {
            if (noFog)
                records[i].flags |= ZSIMPLEMGR_NOFOG;
            else
                records[i].flags &= ~ZSIMPLEMGR_NOFOG;
        }
        const RwRGBA grey = {40, 40, 40, 255};
        RwCameraClear(cam.camera, &grey, rwCAMERACLEARIMAGE | rwCAMERACLEARZ);
        EXPECT_EQ(RwCameraBeginUpdate(cam.camera), cam.camera);
        iCameraSetFogRenderStates(); // the fog's states, its far clip at 40
        if (!fogged)
            RwRenderStateSet(rwRENDERSTATEFOGENABLE, rwIntState(0));
        xModelBucket_Begin();
        zEntSimpleObj_MgrUpdateRender(nullptr, 0.0f);
        RwCameraEndUpdate(cam.camera);
        return cam.picture();
    };
    const std::vector<uint8_t> clear = draw(false, false);
    const std::vector<uint8_t> fogged = draw(true, false);
    const std::vector<uint8_t> noFog = draw(true, true);
    iCameraSetFogParams(nullptr, 0.0f);
    RwRenderStateSet(rwRENDERSTATEFOGENABLE, rwIntState(0));
    EXPECT_NE(fogged, clear) << "the fog reaches the objects";
    EXPECT_EQ(noFog, clear);
}
