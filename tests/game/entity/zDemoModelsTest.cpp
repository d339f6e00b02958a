// The demo scene's models: what the build wrote and the scene load made of them.
#include "core/entity/xEnt.h"
#include "core/model/xModel.h"
#include "game/scene/zSceneLoadTestUtil.h"
#include "host/gfx/hostRpClump.h"
#include "host/gfx/hostRpSkin.h"
#include "host/os/hostOS.h"
#include "platform/model/iModel.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

using namespace zscenetest;

namespace {

class zDemoModelsTest : public sceneLoadTest {
  protected:
    void SetUp() override {
        sceneLoadTest::SetUp();
        std::snprintf(hostEditOptions().dataDir, sizeof(hostOptions::dataDir), "%s", QV27_DEMO_DIR);
        DVDInit();
        zSceneInit(code("DM01"), 0);
    }
    static RpAtomic* model(const char* name) {
        return static_cast<RpAtomic*>(xSTFindAsset(xStrHash(name), nullptr));
    }
};

TEST_F(zDemoModelsTest, TheFigureIsAnEightBoneSkeletonStandingOnTheGround) {
    RpAtomic* figure = model("FIGURE");
    ASSERT_NE(figure, nullptr);
    RpHAnimHierarchy* h = iModelGetHierarchy(figure);
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(h->numNodes, 8);
    EXPECT_EQ(h->flags, 0x4000);
    // Depth first: the root, the hips below it; torso (pushes the hips) and head (pops
    // back); left thigh (pushes) and shin (pops); right thigh and shin.
    const int32_t flags[8] = {0, 0, 2, 1, 2, 1, 0, 1};
    for (int i = 0; i < 8; i++)
        EXPECT_EQ(h->pNodeInfo[i].flags, flags[i]) << i;
    // Each bone frame sits at its joint: the root on the ground, the head at 1.5, the
    // shins at knee height, the right leg on the negative x side.
    EXPECT_FLOAT_EQ(RwFrameGetLTM(h->pNodeInfo[0].pFrame)->pos.y, 0.0f);
    EXPECT_FLOAT_EQ(RwFrameGetLTM(h->pNodeInfo[1].pFrame)->pos.y, 0.95f);
    EXPECT_FLOAT_EQ(RwFrameGetLTM(h->pNodeInfo[3].pFrame)->pos.y, 1.5f);
    EXPECT_LT(RwFrameGetLTM(h->pNodeInfo[7].pFrame)->pos.x, 0.0f);
    EXPECT_GT(RwFrameGetLTM(h->pNodeInfo[5].pFrame)->pos.x, 0.0f);
    RpSkin* skin = RpSkinGeometryGetSkin(RpAtomicGetGeometry(figure));
    ASSERT_NE(skin, nullptr);
    EXPECT_EQ(RpSkinGetNumBones(skin), 8u);
    // Feet at 0, head's top at 1.8.
    const RpGeometry* g = RpAtomicGetGeometry(figure);
    float lo = 1e9f, hi = -1e9f;
    for (int i = 0; i < g->numVertices; i++) {
        lo = std::min(lo, g->morphTarget[0].verts[i].y);
        hi = std::max(hi, g->morphTarget[0].verts[i].y);
    }
    EXPECT_FLOAT_EQ(lo, 0.0f);
    EXPECT_FLOAT_EQ(hi, 1.8f);
}

TEST_F(zDemoModelsTest, TheCratesCarryTheirModels) {
    struct expected {
        const char* entity;
        const char* model;
    };
    for (const expected& e : {expected{"CRATE 01", "CRATE"}, expected{"CRATE 02", "CRATE"}}) {
        xEnt* ent = reinterpret_cast<xEnt*>(find(e.entity));
        ASSERT_NE(ent, nullptr) << e.entity;
        ASSERT_NE(ent->model, nullptr) << e.entity;
        EXPECT_EQ(ent->model->Atomic, model(e.model)) << e.entity;
        EXPECT_EQ(ent->model->ModelID, xStrHash(e.model)) << e.entity;
        EXPECT_EQ(ent->model->Next, nullptr) << e.entity; // one atomic each
        EXPECT_EQ(ent->model->Object, ent) << e.entity;
        // The oriented box follows the model's matrix.
        EXPECT_EQ(ent->bound.mat, ent->model->Mat) << e.entity;
    }
}

TEST_F(zDemoModelsTest, TheCrateIsTexturedAndItsTextureLoads) {
    // The kit finds a texture by its name continued by ".rw3".
    RwTexture* wood = static_cast<RwTexture*>(xSTFindAsset(xStrHash("crate_wood.rw3"), nullptr));
    ASSERT_NE(wood, nullptr);
    EXPECT_STREQ(wood->name, "crate_wood");
    EXPECT_EQ(wood->filterAddressing & 0xFF, 6u);
    EXPECT_EQ(RwRasterGetWidth(wood->raster), 32);
    // The crate's material names the texture (the kit's texture lookup, which the
    // console's start-up registers, then finds it by that name).
    RpAtomic* crate = model("CRATE");
    ASSERT_NE(crate, nullptr);
    EXPECT_EQ(RpAtomicGetGeometry(crate)->flags & rpGEOMETRYTEXTURED, rpGEOMETRYTEXTURED);
}

} // namespace
