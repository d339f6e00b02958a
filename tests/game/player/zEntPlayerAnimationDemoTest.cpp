// The demo's first character: its pack's animation table "PlayerVQ" is built as the
// character's table with an animation on every state, footsteps on the walk and the run, and
// the costume's model info names it.
#include "game/player/zEntPlayerAnimationTables.h"

#include "core/anim/xAnim.h"
#include "core/mem/xMemMgr.h"
#include "core/pack/packTest.h"
#include "core/pack/xST.h"
#include "core/str/xString.h"
#include "core/util/xUtil.h"
#include "game/npc/zNPC.h"
#include "game/zAssetTypes.h"
#include "host/os/hostOS.h"

#include <gtest/gtest.h>

#include <cstdio>

namespace {

uint32_t code(const char* s) {
    return xFourCC(s[0], s[1], s[2], s[3]);
}

void loadPack(const char* name) {
    ASSERT_NE(xSTPreLoadScene(code(name), nullptr, XST_KIND_VJP), 0) << name;
    ASSERT_EQ(xSTQueueSceneAssets(code(name), XST_KIND_VJP), 1) << name;
    int steps = 0;
    while (xSTLoadStep(code(name)) < 1.0f)
        ASSERT_LT(++steps, 100000);
    xSTDisconnect(code(name), XST_KIND_VJP);
}

const void* raw(const char* name) {
    return xSTFindAsset(xStrHash(name), nullptr);
}

} // namespace

TEST(zEntPlayerAnimationDemo, TheFirstCharactersPackHoldsHisTableWithEveryStateAnimated) {
    OSInit();
    xMemInit();
    xMemPushBase();
    xAnimInit();
    std::snprintf(hostEditOptions().dataDir, sizeof(hostOptions::dataDir), "%s", QV27_DEMO_DIR);
    DVDInit();
    zAssetStartup();
    loadPack("PLSX");
    loadPack("PLS1");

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
    EXPECT_EQ(states, 76) << "no file left without its state";
    EXPECT_EQ(xAnimTableGetState(t, "Idle01")->Data->RawData[0], raw("VQ IDLE"));
    EXPECT_EQ(xAnimTableGetState(t, "Inactive01")->Data->RawData[0], raw("VQ IDLE"));
    EXPECT_EQ(xAnimTableGetState(t, "Walk01")->Data->RawData[0], raw("VQ WALK"));
    EXPECT_EQ(xAnimTableGetState(t, "Run01")->Data->RawData[0], raw("VQ RUN"));
    EXPECT_EQ(xAnimTableGetState(t, "Fall01")->Data->RawData[0], raw("VQ JUMP"));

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

    xSTUnLoadSceneMany(code("PLSX"), 7);
    xSTUnLoadSceneMany(code("PLS1"), 7);
    zAssetShutdown();
    packtest::releaseDisc();
    xMemPopBase(-1);
}
