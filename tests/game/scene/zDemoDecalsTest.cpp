// Projected decals in the demo scene: an explosion's splat by the ramp lands on the ramp,
// runs over its edge onto the floor and marks the crate resting on it; a decal cut from the
// walking figure keeps its spot on the skin through the walk. Golden pictures of both.
#include "core/camera/xCamera.h"
#include "core/entity/xEnt.h"
#include "core/env/xEnv.h"
#include "core/fx/xDecal.h"
#include "core/math/xResponseCurve.h"
#include "core/model/xModel.h"
#include "core/pack/xST.h"
#include "core/render/xRenderBuffer.h"
#include "core/scene/xScene.h"
#include "core/str/xString.h"
#include "core/util/xUtil.h"
#include "game/zGameState.h"
#include "host/gfx/hostRpSkin.h"
#include "host/gfx/hostRpWorld.h"
#include "platform/env/iEnv.h"
#include "platform/model/iModel.h"
#include "testGolden.h"
#include "testKit.h"
#include "zSceneLoadTestUtil.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using namespace zscenetest;
using namespace qv27test;

namespace {

constexpr float kDt = 1.0f / 60.0f;
constexpr uint32_t kXPLD = ('X' << 24) | ('P' << 16) | ('L' << 8) | 'D';

// A dark scorch, constant over the decal's life: time, red, green, blue, alpha, scale u, v.
const float kScorch[] = {
    0.0f, 0.15f, 0.1f, 0.05f, 0.9f, 1.0f, 1.0f, //
    1.0f, 0.15f, 0.1f, 0.05f, 0.9f, 1.0f, 1.0f, //
};
// A bright mark for the figure.
const float kPaint[] = {
    0.0f, 1.0f, 0.2f, 0.1f, 1.0f, 1.0f, 1.0f, //
    1.0f, 1.0f, 0.2f, 0.1f, 1.0f, 1.0f, 1.0f, //
};

void lookAt(RwFrame* frame, const xVec3& eye, const xVec3& target) {
    xVec3 at = target - eye;
    xVec3Normalize(&at, &at);
    const xVec3 worldUp = {0, 1, 0};
    xVec3 right, up;
    xVec3Cross(&right, &worldUp, &at);
    xVec3Normalize(&right, &right);
    xVec3Cross(&up, &at, &right);
    RwMatrix* m = RwFrameGetMatrix(frame);
    m->right = {right.x, right.y, right.z};
    m->up = {up.x, up.y, up.z};
    m->at = {at.x, at.y, at.z};
    m->pos = {eye.x, eye.y, eye.z};
    RwFrameUpdateObjects(frame);
}

class zDemoDecalsTest : public demoSceneTest {
  protected:
    testCamera* cam = nullptr;
    xCamScreen screen{};
    xCamScreen* keptScreen = nullptr;
    xResponseCurve curve;

    void SetUp() override {
        ASSERT_TRUE(startKit(128, 96));
        demoSceneTest::SetUp();
        xRenderBufferInit();
        enter("DM01");
        cam = new testCamera(128, 96);
        screen = {cam->camera, 1.0f};
        keptScreen = gCameraScreen;
        gCameraScreen = &screen;
        gGameMode = eGameMode_Game;
        gGameState = eGameState_Play;
    }
    void TearDown() override {
        gGameMode = eGameMode_None;
        gGameState = 0;
        gCameraScreen = keptScreen;
        delete cam;
        demoSceneTest::TearDown();
        hostRwReset();
    }
    xEnt* entity(const char* name) {
        xBase* b = find(name);
        return b != nullptr && xBaseIsEntity(b) ? xEntFromBase(b) : nullptr;
    }
    RwTexture* texture(const char* name) {
        return static_cast<RwTexture*>(
            xSTFindAssetOfType(xStrHash(name), xFourCC('R', 'W', 'T', 'X'), nullptr));
    }
    // The level, the given entities' models and the decals.
    void draw(std::initializer_list<xEnt*> ents) {
        // In the level's world, so the models' light kits light them.
        RpWorld* world = g_xSceneCur->env->geom->world;
        if (world != nullptr)
            RpWorldAddCamera(world, cam->camera);
        RwRGBA sky{60, 80, 120, 255};
        RwCameraClear(cam->camera, &sky, rwCAMERACLEARIMAGE | rwCAMERACLEARZ);
        ASSERT_EQ(RwCameraBeginUpdate(cam->camera), cam->camera);
        xEnvRender(g_xSceneCur->env, false);
        xEnvRender(g_xSceneCur->env, false);
        for (xEnt* e : ents)
            xModelRender(e->model);
        xDecal::render_all();
        RwCameraEndUpdate(cam->camera);
        RwRenderStateSet(rwRENDERSTATETEXTURERASTER, nullptr);
        if (world != nullptr)
            RpWorldRemoveCamera(world, cam->camera);
    }
};

// The decal's skinned vertex under the figure's pose (the root, then each bone's skin-to-bone
// matrix and pose, weighted), as the renderer draws it.
xVec3 skinnedPoint(const RpSkin* skin, int v, const xVec3& p, const xMat4x3* mats) {
    const RwMatrixWeights& w = skin->vertexWeights[v];
    const float weights[4] = {w.w0, w.w1, w.w2, w.w3};
    xVec3 sum = {0, 0, 0};
    for (int k = 0; k < 4 && weights[k] != 0.0f; k++) {
        const uint32_t b = (skin->vertexBoneIndices[v] >> (8 * k)) & 0xFF;
        xVec3 inBone, posed;
        xMat4x3Toworld(&inBone, reinterpret_cast<const xMat4x3*>(&skin->skinToBoneMatrices[b]), &p);
        xMat4x3Toworld(&posed, &mats[b + 1], &inBone);
        sum = sum + posed * weights[k];
    }
    xVec3 world;
    xMat4x3Toworld(&world, &mats[0], &sum);
    return world;
}

} // namespace

TEST_F(zDemoDecalsTest, AnExplosionBesideTheRampMarksTheRampItsEdgeTheFloorAndTheCrate) {
    // Four seconds: the intro timer shows the crates and the third settles on the ramp.
    for (int i = 0; i < 240; i++)
        zSceneUpdate(kDt);
    xEnt* crate = entity("CRATE 03");
    ASSERT_NE(crate, nullptr);
    ASSERT_TRUE(xEntIsVisible(crate));
    RwTexture* soft = texture("par_soft.rw3");
    ASSERT_NE(soft, nullptr);

    curve.reset(6, kScorch, 2);
    xDecal::emit_context c{};
    c.id = kXPLD;
    c.keep_count = 3;
    c.life_time = 10.0f;
    c.depth = 3.0f;
    c.width = c.height = 3.0f;
    c.texture = soft;
    c.uv[2] = c.uv[3] = 1.0f;
    c.curve = &curve;
    c.flags = xDecal::FLAG_CURVE_COLOR;
    const xVec3 centre = {8.2f, 1.2f, 10.6f};
    xDecal::sphere_emit(c, centre, 1.6f, 0x3E);

    // One decal on the level and one on the crate, both in the explosion's group.
    ASSERT_EQ(xDecal::live_count(), 2);
    int level = 0, onCrate = 0;
    for (int i = 0; i < xDecal::live_count(); i++) {
        const xDecal::decal_instance& d = xDecal::live(i);
        ASSERT_NE(d.group, nullptr);
        EXPECT_EQ(d.group->count, 2);
        if (d.follow == nullptr && d.kind == 0) {
            // The level's mark is an atomic: it runs from the ramp's slope over its edge
            // (z = 10) down onto the floor (y = 0).
            const RpAtomic* a = static_cast<const RpAtomic*>(d.geometry);
            bool slope = false, floor = false;
            for (int v = 0; v < a->geometry->numVertices; v++) {
                const RwV3d& p = a->geometry->morphTarget[0].verts[v];
                slope |= p.z > 10.01f && p.y > 0.1f;
                floor |= p.z < 9.99f && std::fabs(p.y) < 1e-3f;
            }
            EXPECT_TRUE(slope);
            EXPECT_TRUE(floor);
            level++;
        } else {
            onCrate++;
        }
    }
    EXPECT_EQ(level, 1);
    EXPECT_EQ(onCrate, 1);

    lookAt(cam->frame, {6.4f, 2.6f, 7.4f}, {8.4f, 0.7f, 11.0f});
    draw({crate});
    expectGoldenPicture("demo_decal_splat", cam->picture(), 128, 96);
}

TEST_F(zDemoDecalsTest, ADecalOnTheWalkingFigureKeepsItsSpotThroughTheWalk) {
    xEnt* figure = entity("DM01 FIGURE");
    ASSERT_NE(figure, nullptr);
    xModelInstance* model = figure->model;
    ASSERT_TRUE(model != nullptr && model->Atomic != nullptr);
    ASSERT_NE(RpSkinGeometryGetSkin(RpAtomicGetGeometry(model->Atomic)), nullptr);
    zSceneUpdate(kDt);

    // A projector beside the figure's hips, aimed at them across its walk.
    const xVec3 hips = model->Mat[0].pos + xVec3{0.0f, 1.0f, 0.0f};
    const xVec3 side = {model->Mat[0].right.x, 0.0f, model->Mat[0].right.z};
    xVec3 at = -side;
    xVec3Normalize(&at, &at);
    xMat4x3 projector = g_I3;
    projector.at = at;
    projector.up = {0, 1, 0};
    xVec3Cross(&projector.right, &projector.up, &projector.at);
    projector.pos = hips - at * 1.0f;

    curve.reset(6, kPaint, 2);
    xDecal::emit_context c{};
    c.life_time = 30.0f;
    c.depth = 2.0f;
    c.width = 0.5f;
    c.height = 0.6f;
    c.texture = texture("par_soft.rw3");
    c.uv[2] = c.uv[3] = 1.0f;
    c.curve = &curve;
    c.flags = xDecal::FLAG_CURVE_COLOR;
    xDecal::emit(c, projector, model->Atomic, model->Mat, false);
    ASSERT_EQ(xDecal::live_count(), 1);
    const xDecal::decal_instance& d = xDecal::live(0);
    ASSERT_EQ(d.kind, 0);
    EXPECT_EQ(d.follow, model->Mat);
    const RpAtomic* decal = static_cast<const RpAtomic*>(d.geometry);
    const RpSkin* skin = RpSkinGeometryGetSkin(decal->geometry);
    ASSERT_NE(skin, nullptr);

    // Decal vertices that are the figure's own vertices (the same bind position) stay on
    // them, posed by the walk, frame after frame.
    const RpGeometry* src = RpAtomicGetGeometry(model->Atomic);
    const int nv = src->numVertices;
    std::vector<std::pair<int, int>> same; // decal vertex, figure vertex
    for (int v = 0; v < decal->geometry->numVertices; v++)
        for (int s = 0; s < nv; s++) {
            const RwV3d& a = decal->geometry->morphTarget[0].verts[v];
            const RwV3d& b = src->morphTarget[0].verts[s];
            if (a.x == b.x && a.y == b.y && a.z == b.z) {
                same.push_back({v, s});
                break;
            }
        }
    ASSERT_FALSE(same.empty());
    std::vector<xVec3> posed(nv);
    float moved = 0.0f;
    xVec3 first{};
    for (int frame = 0; frame < 45; frame++) {
        zSceneUpdate(kDt);
        ASSERT_EQ(iModelVertEval(model->Atomic, 0, uint32_t(nv),
                                 reinterpret_cast<RwMatrix*>(model->Mat), nullptr, posed.data()),
                  uint32_t(nv));
        for (const auto& [v, s] : same) {
            const RwV3d& p = decal->geometry->morphTarget[0].verts[v];
            const xVec3 onDecal = skinnedPoint(skin, v, {p.x, p.y, p.z}, model->Mat);
            EXPECT_NEAR(onDecal.x, posed[s].x, 1e-4f) << frame;
            EXPECT_NEAR(onDecal.y, posed[s].y, 1e-4f) << frame;
            EXPECT_NEAR(onDecal.z, posed[s].z, 1e-4f) << frame;
        }
        const xVec3 here = posed[same[0].second];
        if (frame == 0)
            first = here;
        const xVec3 delta = here - first;
        moved = std::fmax(moved, xVec3Length(&delta));
        if (frame == 20) {
            lookAt(cam->frame, hips - at * 2.2f + xVec3{0.0f, 0.2f, 0.0f}, hips);
            draw({figure});
            expectGoldenPicture("demo_decal_figure", cam->picture(), 128, 96);
        }
    }
    EXPECT_GT(moved, 0.01f) << "the walk moves the marked vertices";
    EXPECT_EQ(xDecal::live_count(), 1);
}
