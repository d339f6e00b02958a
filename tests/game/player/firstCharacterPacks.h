// The demo's first character as his two packs hold him (PLSX, PLS1): memory, animation, the
// disc on the demo data and the asset types started, both packs loaded, and all of it undone
// again, for the tests that play his animation table.
#pragma once

#include "core/anim/xAnim.h"
#include "core/mem/xMemMgr.h"
#include "core/mem/xMemPool.h"
#include "core/model/xModel.h"
#include "core/pack/packTest.h"
#include "core/pack/xST.h"
#include "core/str/xString.h"
#include "core/util/xUtil.h"
#include "game/zAssetTypes.h"
#include "host/os/hostOS.h"
#include "platform/model/iModel.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <vector>

namespace qv27test {

inline uint32_t firstCharacterPackCode(const char* s) {
    return xFourCC(s[0], s[1], s[2], s[3]);
}

inline void loadDemoPack(const char* name) {
    const uint32_t id = firstCharacterPackCode(name);
    ASSERT_NE(xSTPreLoadScene(id, nullptr, XST_KIND_VJP), 0) << name;
    ASSERT_EQ(xSTQueueSceneAssets(id, XST_KIND_VJP), 1) << name;
    int steps = 0;
    while (xSTLoadStep(id) < 1.0f)
        ASSERT_LT(++steps, 100000);
    xSTDisconnect(id, XST_KIND_VJP);
}

// Call with ASSERT_NO_FATAL_FAILURE. tempPools: the size of the pools of temporary states
// and transitions a play of the table needs (0: none made).
inline void loadFirstCharacterPacks(uint32_t tempPools = 0) {
    OSInit();
    xMemInit();
    xMemPushBase();
    xAnimInit();
    if (tempPools > 0) {
        xAnimTempStateInit(tempPools);
        xAnimTempTransitionInit(tempPools);
    }
    std::snprintf(hostEditOptions().dataDir, sizeof(hostOptions::dataDir), "%s", QV27_DEMO_DIR);
    DVDInit();
    zAssetStartup();
    ASSERT_NO_FATAL_FAILURE(loadDemoPack("PLSX"));
    ASSERT_NO_FATAL_FAILURE(loadDemoPack("PLS1"));
}

inline void unloadFirstCharacterPacks() {
    xSTUnLoadSceneMany(firstCharacterPackCode("PLSX"), 7);
    xSTUnLoadSceneMany(firstCharacterPackCode("PLS1"), 7);
    zAssetShutdown();
    packtest::releaseDisc();
    xMemPopBase(-1);
}

// An asset of the loaded packs by its name.
inline const void* firstCharacterAsset(const char* name) {
    return xSTFindAsset(xStrHash(name), nullptr);
}

// His body ("vq_body") played by a table of the loaded packs: a model instance over its bones
// and one animation play from a pool of its own (the test gives it back, xAnimPoolFree, before
// it unloads the packs). `drawn` readies the
// instance to be drawn (bounded, evaluated, opaque, untinted). `play` is null when the body
// or the play could not be had.
struct firstCharacterBody {
    std::vector<xMat4x3> mats;
    xModelInstance model{};
    xMemPool pool{};
    xAnimPlay* play = nullptr;

    explicit firstCharacterBody(xAnimTable* table, bool drawn = false) {
        RpAtomic* atomic =
            static_cast<RpAtomic*>(const_cast<void*>(firstCharacterAsset("vq_body")));
        if (atomic == nullptr || iModelNumBones(atomic) == 0)
            return;
        mats.assign(iModelNumBones(atomic) + 1, g_I3);
        model.Atomic = atomic;
        model.Mat = mats.data();
        model.BoneCount = static_cast<uint8_t>(iModelNumBones(atomic));
        if (drawn) {
            model.Flags = XMODEL_BOUNDED | XMODEL_EVAL;
            model.Alpha = 1.0f;
            model.RedMultiplier = model.GreenMultiplier = model.BlueMultiplier = 1.0f;
        }
        xAnimPoolInit(&pool, 1, 1, 1, 4);
        play = xAnimPoolAlloc(&pool, nullptr, table, &model);
    }
    firstCharacterBody(const firstCharacterBody&) = delete;
    firstCharacterBody& operator=(const firstCharacterBody&) = delete;
};

} // namespace qv27test
