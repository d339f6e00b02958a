// The demo scene's animation tables, lip-sync curves and morph-target face, read from DM01's
// packs, once with a creator standing in for the second character's table: the figure's idle and
// walk with the walk's step sound, the face's sequence played on a morph instance (drawn at
// its two keys), and the chime's jaw curve.
#include "game/zAssetTypes.h"

#include "core/anim/xAnim.h"
#include "core/anim/xJaw.h"
#include "core/mem/xMemMgr.h"
#include "core/mem/xMemPool.h"
#include "core/model/xModel.h"
#include "core/model/xMorph.h"
#include "core/pack/packTest.h"
#include "core/pack/xST.h"
#include "core/str/xString.h"
#include "core/util/xUtil.h"
#include "game/npc/zNPC.h"
#include "host/gfx/hostRpClump.h"
#include "host/os/hostOS.h"
#include "testGolden.h"
#include "testKit.h"

#include <gtest/gtest.h>

#include <cstdio>

using namespace qv27test;

namespace {

uint32_t code(const char* s) {
    return xFourCC(s[0], s[1], s[2], s[3]);
}

xAnimTable* demoQel() {
    xAnimTable* t = xAnimTableNew("Qel", 0);
    xAnimTableNewState(t, "Idle", XANIM_STATE_LOOP, 0, 1.0f, nullptr, nullptr, 0.0f, nullptr,
                       nullptr, nullptr, nullptr, nullptr);
    xAnimTableNewState(t, "Walk", XANIM_STATE_LOOP, 0, 1.0f, nullptr, nullptr, 0.0f, nullptr,
                       nullptr, nullptr, nullptr, nullptr);
    xAnimTableNewState(t, "Face", XANIM_STATE_ONCE, 0, 1.0f, nullptr, nullptr, 0.0f, nullptr,
                       nullptr, nullptr, nullptr, nullptr);
    return t;
}

} // namespace

TEST(zAssetAnimTableDemo, TheDemoTablesFaceAndJawCurveLoadAndPlay) {
    ASSERT_TRUE(startKit(64, 64));
    OSInit();
    xMemInit();
    xMemPushBase();
    xAnimInit();
    std::snprintf(hostEditOptions().dataDir, sizeof(hostOptions::dataDir), "%s", QV27_DEMO_DIR);
    DVDInit();
    zAssetStartup();
    xAnimTable* (*const savedQel)() = animTable[2].create;
    animTable[2].create = demoQel;
    ASSERT_NE(xSTPreLoadScene(code("DM01"), nullptr, XST_KIND_VJP), 0);
    ASSERT_EQ(xSTQueueSceneAssets(code("DM01"), XST_KIND_VJP), 1);
    int steps = 0;
    while (xSTLoadStep(code("DM01")) < 1.0f)
        ASSERT_LT(++steps, 100000);
    xSTDisconnect(code("DM01"), XST_KIND_VJP);
    animTable[2].create = savedQel;

    // The figure's table: idle and walk on their animations, the step a quarter second in.
    xAnimTable* figure =
        static_cast<xAnimTable*>(xSTFindAsset(xStrHash("DM01 FIGURE TABLE"), nullptr));
    ASSERT_NE(figure, nullptr);
    EXPECT_EQ(xAnimTableGetState(figure, "Idle")->Data->RawData[0],
              xSTFindAsset(xStrHash("FIGURE IDLE"), nullptr));
    const xAnimState* walk = xAnimTableGetState(figure, "Walk");
    EXPECT_EQ(walk->Data->RawData[0], xSTFindAsset(xStrHash("FIGURE WALK"), nullptr));
    ASSERT_NE(walk->Effects, nullptr);
    EXPECT_EQ(walk->Effects->Next, nullptr);
    EXPECT_EQ(walk->Effects->Callback, soundEffectCB);
    EXPECT_EQ(walk->Effects->StartTime, 0.25f);
    EXPECT_EQ(walk->Effects->Param, 100);
    const zAnimFxSoundGroup* step = reinterpret_cast<const zAnimFxSoundGroup*>(walk->Effects + 1);
    EXPECT_EQ(step->soundGroupID.get(), xStrHash("DM01 STEP SG"));
    EXPECT_EQ(step->variants, 1);

    // The face's table plays the face's morph sequence: rest at 0 s, mouth open from 1 s.
    xAnimTable* faceTable =
        static_cast<xAnimTable*>(xSTFindAsset(xStrHash("DM01 FACE TABLE"), nullptr));
    ASSERT_NE(faceTable, nullptr);
    xAnimState* face = xAnimTableGetState(faceTable, "Face");
    ASSERT_NE(face->Data, nullptr);
    EXPECT_TRUE(face->Data->FileFlags & XANIM_FILE_MORPH);
    EXPECT_EQ(face->Data->Duration, 1.0f);
    RpAtomic* atomic = static_cast<RpAtomic*>(xSTFindAsset(xStrHash("DM01_FACE"), nullptr));
    ASSERT_NE(atomic, nullptr);

    xMat4x3 mat{};
    mat.right = {1, 0, 0};
    mat.up = {0, 1, 0};
    mat.at = {0, 0, 1};
    xModelInstance m{};
    m.Atomic = atomic;
    m.Mat = &mat;
    m.Flags = XMODEL_BOUNDED;
    m.Alpha = 1.0f;
    m.RedMultiplier = m.GreenMultiplier = m.BlueMultiplier = 1.0f;
    xMemPool pool{};
    xAnimPoolInit(&pool, 1, 1, 1, 2);
    xAnimPlay* play = xAnimPoolAlloc(&pool, nullptr, faceTable, &m);
    ASSERT_NE(play, nullptr);
    EXPECT_TRUE(m.Flags & XMODEL_MORPH) << "a morph instance";
    EXPECT_EQ(play->Single[0].SingleFlags, 0x8000u);
    xAnimPlaySetState(&play->Single[0], face, 0.0f);

    testCamera cam(64, 64);
    const RwV2d window = {0.5f, 0.5f};
    RwCameraSetViewWindow(cam.camera, &window);
    RwRGBA grey{40, 40, 60, 255};
    RwCameraClear(cam.camera, &grey, rwCAMERACLEARIMAGE | rwCAMERACLEARZ);
    ASSERT_EQ(RwCameraBeginUpdate(cam.camera), cam.camera);
    // Key 0 on the left of the picture (the camera's +x is to its left), key 1 on the right.
    mat.pos = {0.55f, 0.0f, 2.4f};
    xModelRender(&m);
    xAnimPlayUpdate(play, 1.0f);
    EXPECT_EQ(play->Single[0].Time, 1.0f);
    mat.pos = {-0.55f, 0.0f, 2.4f};
    xModelRender(&m);
    RwCameraEndUpdate(cam.camera);
    expectGoldenPicture("demo_face_two_keys", cam.picture(), 64, 64);

    // The chime's jaw curve: 0 64 128 192 255 255 192 ... at 60 samples a second.
    void* chime = xJaw_FindData(xStrHash("DM01 CHIME"));
    ASSERT_NE(chime, nullptr);
    EXPECT_EQ(xJaw_EvalData(chime, 0.0f), 0.0f);
    EXPECT_NEAR(xJaw_EvalData(chime, 2.5f / 60), 160.0f / 255, 1e-6f);
    EXPECT_NEAR(xJaw_EvalData(chime, 4.0f / 60), 1.0f, 1e-6f);
    EXPECT_EQ(xJaw_EvalData(chime, 1.0f), 0.0f);

    xAnimPoolFree(play);
    xSTUnLoadSceneMany(code("DM01"), 7);
    zAssetShutdown();
    packtest::releaseDisc();
    xMemPopBase(-1);
}

// As the demo runs today, the tables' kind builds the second character's table: its states
// do not bear the files' names, so each file gets a state of its own; the face's sequence is
// prepared as the face table is read.
TEST(zAssetAnimTableDemo, WithTheSecondCharactersTableEachFileGetsAStateOfItsOwn) {
    OSInit();
    xMemInit();
    xMemPushBase();
    xAnimInit();
    std::snprintf(hostEditOptions().dataDir, sizeof(hostOptions::dataDir), "%s", QV27_DEMO_DIR);
    DVDInit();
    zAssetStartup();
    ASSERT_NE(xSTPreLoadScene(code("DM01"), nullptr, XST_KIND_VJP), 0);
    ASSERT_EQ(xSTQueueSceneAssets(code("DM01"), XST_KIND_VJP), 1);
    int steps = 0;
    while (xSTLoadStep(code("DM01")) < 1.0f)
        ASSERT_LT(++steps, 100000);
    xSTDisconnect(code("DM01"), XST_KIND_VJP);

    for (const char* name : {"DM01 FIGURE TABLE", "DM01 FACE TABLE"}) {
        SCOPED_TRACE(name);
        xAnimTable* t = static_cast<xAnimTable*>(xSTFindAsset(xStrHash(name), nullptr));
        ASSERT_NE(t, nullptr);
        EXPECT_STREQ(t->Name, "Dorrel");
        const xAnimState* own = xAnimTableGetState(t, "Debug00");
        ASSERT_NE(own, nullptr);
        EXPECT_NE(own->Data, nullptr);
    }
    xAnimTable* figure =
        static_cast<xAnimTable*>(xSTFindAsset(xStrHash("DM01 FIGURE TABLE"), nullptr));
    EXPECT_EQ(xAnimTableGetState(figure, "Debug00")->Data->RawData[0],
              xSTFindAsset(xStrHash("FIGURE IDLE"), nullptr));
    EXPECT_EQ(xAnimTableGetState(figure, "Debug01")->Data->RawData[0],
              xSTFindAsset(xStrHash("FIGURE WALK"), nullptr));
    uint8_t* seq = static_cast<uint8_t*>(xSTFindAsset(xStrHash("DM01_FACE_SEQ"), nullptr));
    ASSERT_NE(seq, nullptr);
    EXPECT_EQ(seq[4] & 0x80, 0x80);
    EXPECT_EQ(xMorphSeqDuration(reinterpret_cast<xMorphSeqFile*>(seq)), 1.0f);

    xSTUnLoadSceneMany(code("DM01"), 7);
    zAssetShutdown();
    packtest::releaseDisc();
    xMemPopBase(-1);
}
