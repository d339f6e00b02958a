// Projected decals: their life in owner groups (keep count, cap, release rate), frozen,
// holding and looping decals and their curves, the pool's limit, which decals follow their
// model, the batch and atomic paths, the emission paths by target mask, freeing a model
// instance, and the drawing: plane offset, order, batch limits and the glow mask.
#include "core/fx/xDecal.h"

#include "core/fx/shadowFixture.h"
#include "core/fx/xFX.h"
#include "core/math/xResponseCurve.h"
#include "core/model/xModel.h"
#include "core/render/xRenderBuffer.h"
#include "core/scene/xScene.h"
#include "host/gfx/hostRpSkin.h"
#include "platform/mem/iMemMgr.h"
#include "platform/render/iDraw.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using namespace qv27test;

namespace {

xEnt* sPlayer = nullptr;

xEnt* testPlayer() {
    return sPlayer;
}

// A mesh of w x h quads on the floor (y = 0) around (cx, cz), each quad `step` wide, its
// vertices shared, facing up.
struct gridMesh {
    RpAtomic* atomic = nullptr;
    RwFrame* frame = nullptr;
    xMat4x3 mats[4];
    gridMesh(int w, int h, float step, float cx = 0.0f, float cz = 0.0f) {
        const int nv = (w + 1) * (h + 1);
        RpGeometry* g = RpGeometryCreate(nv, 2 * w * h, rpGEOMETRYPOSITIONS);
        for (int j = 0; j <= h; j++)
            for (int i = 0; i <= w; i++)
                g->morphTarget[0].verts[j * (w + 1) + i] = {
                    cx + step * (float(i) - 0.5f * float(w)), 0.0f,
                    cz + step * (float(j) - 0.5f * float(h))};
        int t = 0;
        for (int j = 0; j < h; j++)
            for (int i = 0; i < w; i++) {
                const uint16_t a = uint16_t(j * (w + 1) + i), b = uint16_t(a + 1),
                               d = uint16_t(a + w + 1), c = uint16_t(d + 1);
                g->triangles[t++] = {{a, d, b}, 0};
                g->triangles[t++] = {{b, d, c}, 0};
            }
        atomic = RpAtomicCreate();
        RpAtomicSetGeometry(atomic, g, 0);
        RpGeometryDestroy(g);
        hostRpGeometryComputeSphere(atomic->geometry);
        frame = RwFrameCreate();
        RpAtomicSetFrame(atomic, frame);
        for (xMat4x3& m : mats)
            m = g_I3;
    }
    ~gridMesh() {
        RpAtomicDestroy(atomic);
        RwFrameDestroy(frame);
    }
};

// A projector 2 above (x, z) looking straight down, 4 x 4 wide and 4 deep.
xMat4x3 downAt(float x = 0.0f, float z = 0.0f) {
    xMat4x3 m = g_I3;
    m.right = {1, 0, 0};
    m.up = {0, 0, 1};
    m.at = {0, -1, 0};
    m.pos = {x, 2, z};
    return m;
}

xDecal::emit_context context(uint32_t id = 0, float life = 10.0f) {
    xDecal::emit_context c{};
    c.id = id;
    c.life_time = life;
    c.depth = 4.0f;
    c.width = c.height = 4.0f;
    c.uv[2] = c.uv[3] = 1.0f;
    return c;
}

constexpr uint32_t kXPLD = ('X' << 24) | ('P' << 16) | ('L' << 8) | 'D';
constexpr uint32_t kOTHR = ('O' << 24) | ('T' << 16) | ('H' << 8) | 'R';

class xDecalProjectedTest : public shadowScene {
  protected:
    xScene* keptScene = nullptr;
    void SetUp() override {
        ASSERT_TRUE(startKit(64, 64));
        shadowScene::SetUp();
        xRenderBufferInit();
        sPlayer = nullptr;
        keptScene = g_xSceneCur;
        g_xSceneCur = nullptr;
        xDecalSetGameHooks({testPlayer, nullptr});
        xDecal::scene_enter();
    }
    void TearDown() override {
        xDecal::scene_exit();
        xDecalSetGameHooks({});
        g_xSceneCur = keptScene;
        shadowScene::TearDown();
        hostRwReset();
    }
    int live() const { return xDecal::live_count(); }
    const xDecal::decal_instance& decal(int i) const { return xDecal::live(i); }
    // The live decal whose serial (creation order) is n, or null.
    const xDecal::decal_instance* bySerial(uint32_t first, uint32_t n) const {
        for (int i = 0; i < live(); i++)
            if (decal(i).serial == first + n)
                return &decal(i);
        return nullptr;
    }
};

} // namespace

TEST_F(xDecalProjectedTest, KeepCountReleasesTheOldestWhichRunsOutAtItsReleaseRate) {
    gridMesh quad(1, 1, 2.0f);
    xDecal::emit_context c = context(kXPLD, 10.0f);
    c.keep_count = 3;
    c.release_rate = 4.0f;
    c.flags = xDecal::FLAG_FROZEN; // the release clears it
    for (int i = 0; i < 3; i++)
        xDecal::emit(c, downAt(), quad.atomic, quad.mats, false);
    ASSERT_EQ(live(), 3);
    const uint32_t first = decal(0).serial;
    for (int i = 0; i < 3; i++)
        EXPECT_NE(decal(i).group, nullptr);
    // The fourth releases the first: out of its group, unfrozen, aging four times as fast.
    xDecal::emit(c, downAt(), quad.atomic, quad.mats, false);
    ASSERT_EQ(live(), 4);
    const xDecal::decal_instance* oldest = bySerial(first, 0);
    ASSERT_NE(oldest, nullptr);
    EXPECT_EQ(oldest->group, nullptr);
    EXPECT_FLOAT_EQ(oldest->rate, 4.0f);
    EXPECT_EQ(bySerial(first, 1)->group->count, 3);
    xDecal::update(1.0f);
    EXPECT_FLOAT_EQ(bySerial(first, 0)->age, 4.0f);
    EXPECT_FLOAT_EQ(bySerial(first, 3)->age, 0.0f); // still frozen
    xDecal::update(1.6f);
    EXPECT_EQ(bySerial(first, 0), nullptr); // 4 + 6.4 > 10
    EXPECT_EQ(live(), 3);
}

TEST_F(xDecalProjectedTest, ACapBlocksNewDecalsUntilOneDies) {
    gridMesh quad(1, 1, 2.0f);
    xDecal::emit_context shortLived = context(kXPLD, 1.0f);
    shortLived.cap = 2;
    xDecal::emit_context longLived = shortLived;
    longLived.life_time = 10.0f;
    xDecal::emit(shortLived, downAt(), quad.atomic, quad.mats, false);
    xDecal::emit(longLived, downAt(), quad.atomic, quad.mats, false);
    xDecal::emit(longLived, downAt(), quad.atomic, quad.mats, false);
    EXPECT_EQ(live(), 2);
    // Another owner is not held back.
    xDecal::emit(context(kOTHR), downAt(), quad.atomic, quad.mats, false);
    EXPECT_EQ(live(), 3);
    xDecal::update(1.5f);
    EXPECT_EQ(live(), 2);
    xDecal::emit(longLived, downAt(), quad.atomic, quad.mats, false);
    EXPECT_EQ(live(), 3);
}

TEST_F(xDecalProjectedTest, FrozenNeverAgesHoldStopsAndBothLiveUntilReset) {
    gridMesh quad(1, 1, 2.0f);
    xDecal::emit_context frozen = context(0, 1.0f);
    frozen.flags = xDecal::FLAG_FROZEN;
    xDecal::emit_context hold = context(0, 1.0f);
    hold.flags = xDecal::FLAG_HOLD;
    hold.stop_time = 0.5f;
    xDecal::emit(frozen, downAt(), quad.atomic, quad.mats, false);
    xDecal::emit(hold, downAt(), quad.atomic, quad.mats, false);
    for (int i = 0; i < 10; i++)
        xDecal::update(1.0f);
    ASSERT_EQ(live(), 2);
    EXPECT_FLOAT_EQ(decal(0).age, 0.0f);
    EXPECT_FLOAT_EQ(decal(1).age, 0.5f);
    const int freeBefore = xDecal::immediate_free_count();
    xDecal::reset();
    EXPECT_EQ(live(), 0);
    EXPECT_EQ(xDecal::immediate_free_count(), freeBefore + 2);
}

TEST_F(xDecalProjectedTest, CurvesColourLoopingDecalsAndAlphaZeroHidesWithoutRemoving) {
    gridMesh quad(1, 1, 2.0f);
    // Time, red, green, blue, alpha, scale u, scale v.
    const float nodes[] = {
        0.0f, 1.0f, 0.0f, 0.0f, 1.0f, 1.0f, 1.0f, //
        1.0f, 0.0f, 0.0f, 1.0f, 0.5f, 1.0f, 1.0f, //
        2.0f, 0.0f, 0.0f, 1.0f, 0.0f, 1.0f, 1.0f, //
    };
    xResponseCurve curve;
    curve.reset(6, nodes, 3);
    xDecal::emit_context c = context(0, 4.0f); // the curve's two seconds over four
    c.curve = &curve;
    c.flags = xDecal::FLAG_CURVE_COLOR | xDecal::FLAG_LOOP;
    xDecal::emit(c, downAt(), quad.atomic, quad.mats, false);
    ASSERT_EQ(live(), 1);
    EXPECT_EQ(decal(0).color.r, 255);
    EXPECT_EQ(decal(0).color.a, 255);
    xDecal::update(1.0f); // curve time 0.5
    EXPECT_EQ(decal(0).color.r, 128);
    EXPECT_EQ(decal(0).color.b, 128);
    EXPECT_EQ(decal(0).color.a, 191);
    xDecal::update(3.0f); // the end: alpha 0 hides it
    ASSERT_EQ(live(), 1);
    EXPECT_TRUE(decal(0).context.flags & xDecal::FLAG_HIDDEN);
    xDecal::update(2.0f); // age 6 wraps to 2: curve time 1
    ASSERT_EQ(live(), 1);
    EXPECT_FALSE(decal(0).context.flags & xDecal::FLAG_HIDDEN);
    EXPECT_FLOAT_EQ(decal(0).age, 2.0f);
    EXPECT_EQ(decal(0).color.b, 255);
    EXPECT_EQ(decal(0).color.a, 128);

    // Texture scale from the curve: shown at scale 2 about the decal's centre.
    const float scaleNodes[] = {0.0f, 1, 1, 1, 1, 2.0f, 4.0f, 1.0f, 1, 1, 1, 1, 0.0f, 1.0f};
    xResponseCurve scaleCurve;
    scaleCurve.reset(6, scaleNodes, 2);
    xDecal::emit_context s = context(0, 1.0f);
    s.curve = &scaleCurve;
    s.flags = xDecal::FLAG_CURVE_SCALE;
    xDecal::emit(s, downAt(), quad.atomic, quad.mats, false);
    ASSERT_EQ(live(), 2);
    const float* t = decal(1).uv_transform;
    EXPECT_FLOAT_EQ(t[0], 0.5f);
    EXPECT_FLOAT_EQ(t[3], 0.25f);
    EXPECT_FLOAT_EQ(t[4], 0.25f);
    EXPECT_FLOAT_EQ(t[5], 0.375f);
    xDecal::update(1.0f); // scale u 0: hidden
    EXPECT_TRUE(decal(1).context.flags & xDecal::FLAG_HIDDEN);
}

TEST_F(xDecalProjectedTest, TheHundredAndTwentyNinthEmissionMakesNothing) {
    gridMesh quad(1, 1, 2.0f);
    for (int i = 0; i < xDecal::MAX_DECALS; i++)
        xDecal::emit(context(), downAt(), quad.atomic, quad.mats, false);
    EXPECT_EQ(live(), 128);
    EXPECT_EQ(xDecal::immediate_free_count(), 0); // 64 batched, 64 atomics
    xDecal::emit(context(), downAt(), quad.atomic, quad.mats, false);
    EXPECT_EQ(live(), 128);
}

TEST_F(xDecalProjectedTest, ADecalFollowsAMovingModelUnlessFixedInTheWorld) {
    gridMesh quad(1, 1, 2.0f, 5.0f, 0.0f);
    quad.mats[0].pos = {-5, 0, 0}; // the model stands at the origin
    xDecal::emit(context(), downAt(), quad.atomic, quad.mats, true);
    xDecal::emit_context fixed = context();
    fixed.flags = xDecal::FLAG_WORLD;
    xDecal::emit(fixed, downAt(), quad.atomic, quad.mats, true);
    xDecal::emit(context(), downAt(), quad.atomic, quad.mats, false);
    ASSERT_EQ(live(), 3);
    EXPECT_EQ(decal(0).follow, quad.mats);
    EXPECT_EQ(decal(1).follow, nullptr);
    EXPECT_EQ(decal(2).follow, nullptr);
    // The follower keeps the model's own positions (x from 4 to 6), the others the world's.
    const auto* follower = static_cast<const xDecal::immediate_entry*>(decal(0).geometry);
    const auto* world = static_cast<const xDecal::immediate_entry*>(decal(1).geometry);
    for (int i = 0; i < follower->vert_count; i++) {
        EXPECT_GE(follower->pos[i].x, 3.999f);
        EXPECT_LE(world->pos[i].x, 1.001f);
    }
}

TEST_F(xDecalProjectedTest, SmallDecalsAreBatchedLargerOnesGetAtomicsHugeModelsNone) {
    struct {
        int w, h;
        int kind;
    } cases[] = {
        {1, 1, 1}, // 4 vertices, 2 triangles
        {3, 2, 1}, // 12 vertices, 12 triangles
        {3, 3, 0}, // 16 vertices, 18 triangles
        {4, 3, 0}, // 20 vertices, 24 triangles
    };
    for (const auto& c : cases) {
        gridMesh mesh(c.w, c.h, 0.5f);
        xDecal::emit(context(), downAt(), mesh.atomic, mesh.mats, false);
        ASSERT_EQ(live(), 1) << c.w << "x" << c.h;
        EXPECT_EQ(decal(0).kind, c.kind) << c.w << "x" << c.h;
        if (c.kind == 0) {
            const RpAtomic* a = static_cast<const RpAtomic*>(decal(0).geometry);
            EXPECT_EQ(a->geometry->numVertices, (c.w + 1) * (c.h + 1));
            EXPECT_EQ(a->geometry->numTriangles, 2 * c.w * c.h);
            EXPECT_EQ(a->geometry->flags & 0x7E, 14u);
        }
        xDecal::reset();
    }
    // 71 x 71 quads: 5184 vertices.
    gridMesh huge(71, 71, 0.05f);
    xDecal::emit(context(), downAt(), huge.atomic, huge.mats, false);
    EXPECT_EQ(live(), 0);
    gridMesh under(70, 71, 0.05f); // 5112 vertices
    xDecal::emit(context(), downAt(), under.atomic, under.mats, false);
    EXPECT_EQ(live(), 1);
}

TEST_F(xDecalProjectedTest, AtomicGeometryFlagsFollowTheContext) {
    gridMesh mesh(3, 3, 0.5f);
    struct {
        uint32_t flags;
        uint32_t format;
    } cases[] = {
        {0, 14},
        {xDecal::FLAG_LIT, 54},
        {xDecal::FLAG_CURVE_COLOR, 78},
        {xDecal::FLAG_LIT | xDecal::FLAG_CURVE_COLOR, 118},
    };
    for (const auto& c : cases) {
        xDecal::emit_context ctx = context();
        ctx.flags = c.flags;
        xDecal::emit(ctx, downAt(), mesh.atomic, mesh.mats, false);
        ASSERT_EQ(live(), 1);
        const RpAtomic* a = static_cast<const RpAtomic*>(decal(0).geometry);
        EXPECT_EQ(a->geometry->flags & 0x7E, c.format) << c.flags;
        xDecal::reset();
    }
}

TEST_F(xDecalProjectedTest, FreeingAModelInstanceRemovesTheDecalsThatFollowIt) {
    gridMesh quad(1, 1, 2.0f);
    gridMesh big(3, 3, 0.5f);
    xModelInstance inst{};
    inst.Mat = quad.mats;
    xDecal::emit(context(), downAt(), quad.atomic, inst.Mat, true);
    xDecal::emit(context(), downAt(), big.atomic, inst.Mat, true); // an atomic follower
    xDecal::emit(context(), downAt(), quad.atomic, inst.Mat, false);
    ASSERT_EQ(live(), 3);
    const int freeBefore = xDecal::immediate_free_count();
    xModelInstanceFree(&inst);
    ASSERT_EQ(live(), 1);
    EXPECT_EQ(decal(0).follow, nullptr);
    EXPECT_EQ(xDecal::immediate_free_count(), freeBefore + 1);
}

TEST_F(xDecalProjectedTest, ASplatByAWallAndThePlayerDecalsEachAtItsOwnContact) {
    // A receiving wall at x = 3 facing -x, and the player standing at (0, 1, 0): one visible
    // model instance facing +x, one hidden.
    level->add({planeTri({3, 1, 0}, {-1, 0, 0}, 0, 0x0C, 6.0f)});
    shadowEnt player({facing({0.4f, 0, 0}, {1, 0, 0}, 0.5f)}, {0, 1, 0}, 0.5f, 0);
    xGridRemove(&player.ent.gridBound); // the player is not in the grids
    player.ent.collisionType = XENT_COLLTYPE_PLAYER;
    testModel hidden({facing({0.4f, 0, 0}, {1, 0, 0}, 0.5f)});
    hidden.root.pos = {0, 1, 0};
    hidden.inst.Flags = XMODEL_BOUNDED | XMODEL_HIDDEN;
    player.model->inst.Next = &hidden.inst;
    sPlayer = &player.ent;

    xDecal::emit_context c = context(kXPLD);
    c.width = c.height = 1.0f;
    c.depth = 3.0f;
    xDecal::sphere_emit(c, {2, 1, 0}, 2.0f, 0x10);
    EXPECT_EQ(live(), 1);
    xDecal::reset();
    xDecal::sphere_emit(c, {2, 1, 0}, 2.0f, 0x20);
    EXPECT_EQ(live(), 1);
    xDecal::reset();
    xDecal::sphere_emit(c, {2, 1, 0}, 2.0f, 0x3E);
    ASSERT_EQ(live(), 2);
    int onWall = 0, onPlayer = 0;
    for (int i = 0; i < live(); i++) {
        const auto* e = static_cast<const xDecal::immediate_entry*>(decal(i).geometry);
        ASSERT_EQ(decal(i).kind, 1);
        ASSERT_GE(e->vert_count, 3);
        if (decal(i).follow == nullptr) {
            onWall++;
            for (int k = 0; k < e->vert_count; k++)
                EXPECT_NEAR(e->pos[k].x, 3.0f, 1e-4f);
        } else {
            onPlayer++;
            EXPECT_EQ(decal(i).follow, player.model->inst.Mat);
            for (int k = 0; k < e->vert_count; k++)
                EXPECT_NEAR(e->pos[k].x, 0.4f, 1e-4f);
        }
    }
    EXPECT_EQ(onWall, 1);
    EXPECT_EQ(onPlayer, 1);

    // Without the player's bit only the wall; a box projector aimed away gets nothing.
    xDecal::reset();
    xDecal::sphere_emit(c, {2, 1, 0}, 2.0f, 0x2E);
    EXPECT_EQ(live(), 1);
    xDecal::reset();
    xMat4x3 away = g_I3;
    away.right = {0, 0, 1};
    away.at = {-1, 0, 0};
    away.pos = {-1, 1, 0};
    xDecal::emit(c, away, 0x3E); // the wall is 4 away, beyond the depth; the player behind
    EXPECT_EQ(live(), 0);
    sPlayer = nullptr;
}

TEST_F(xDecalProjectedTest, EntitiesInTheGridsAreDecaledByTheirCollisionType) {
    shadowEnt crate({facing({0, 0.5f, 0}, {0, 1, 0}, 0.5f)}, {0, 0.5f, 0}, 0.8f, 0);
    crate.ent.collisionType = XENT_COLLTYPE_STATIC;
    xMat4x3 proj = downAt();
    xDecal::emit(context(), proj, 0x04); // dynamic only: not this one
    EXPECT_EQ(live(), 0);
    xDecal::emit(context(), proj, 0x02);
    ASSERT_EQ(live(), 1);
    EXPECT_EQ(decal(0).follow, nullptr); // static: fixed in the world
    xDecal::reset();
    crate.ent.physFlags = XENT_PHYS_MOVE; // moving: follows
    xDecal::sphere_emit(context(), {0, 2, 0}, 2.0f, 0x02);
    ASSERT_EQ(live(), 1);
    EXPECT_EQ(decal(0).follow, crate.model->inst.Mat);
    xDecal::reset();
    xEntHide(&crate.ent);
    xDecal::emit(context(), proj, 0x3E);
    EXPECT_EQ(live(), 0);
}

// ---- Skinned models ----

namespace {

// Two bones: the quad's left half bound to bone 0, its right half to bone 1.
struct skinnedQuad {
    gridMesh mesh{2, 1, 1.0f};
    RpHAnimHierarchy* h = nullptr;
    skinnedQuad() {
        RpGeometry* g = mesh.atomic->geometry;
        std::vector<RwMatrixWeights> w(6, RwMatrixWeights{1, 0, 0, 0});
        const RwUInt32 idx[6] = {0, 0, 1, 0, 0, 1};
        RwMatrix s2b[2];
        for (RwMatrix& m : s2b)
            RwMatrixSetIdentity(&m);
        RpSkinGeometrySetSkin(g, RpSkinCreate(6, 2, w.data(), idx, s2b));
        h = RpHAnimHierarchyCreate(2, nullptr, nullptr, 0, 36);
        RpHAnimFrameSetHierarchy(mesh.frame, h);
        RpSkinAtomicSetHAnimHierarchy(mesh.atomic, h);
    }
    ~skinnedQuad() {
        RpHAnimFrameSetHierarchy(mesh.frame, nullptr);
        RpHAnimHierarchyDestroy(h);
    }
};

} // namespace

TEST_F(xDecalProjectedTest, ASkinnedModelGivesADecalWithASkinOfItsOwn) {
    skinnedQuad q;
    xDecal::emit(context(), downAt(), q.mesh.atomic, q.mesh.mats, false);
    ASSERT_EQ(live(), 1);
    EXPECT_EQ(decal(0).kind, 0);
    EXPECT_EQ(decal(0).follow, q.mesh.mats);
    const RpAtomic* a = static_cast<const RpAtomic*>(decal(0).geometry);
    ASSERT_NE(a->geometry->skin, nullptr);
    EXPECT_EQ(a->skinHierarchy, q.h);
    // Its sphere is the source's, doubled.
    EXPECT_FLOAT_EQ(a->boundingSphere.radius,
                    2.0f * RpAtomicGetBoundingSphere(q.mesh.atomic)->radius);
    // Fixed in the world: an ordinary decal.
    xDecal::reset();
    xDecal::emit_context fixed = context();
    fixed.flags = xDecal::FLAG_WORLD;
    xDecal::emit(fixed, downAt(), q.mesh.atomic, q.mesh.mats, false);
    ASSERT_EQ(live(), 1);
    EXPECT_EQ(decal(0).kind, 1);
    EXPECT_EQ(decal(0).follow, nullptr);
}

TEST_F(xDecalProjectedTest, ASkinThatCannotBeMadeRemovesItsDecal) {
    skinnedQuad q;
    // Leave the temporary stack one block: the emission's own; the skin's arrays find none.
    std::vector<void*> held;
    for (int i = 0; i < IMEM_TEMP_MAX - 1; i++)
        held.push_back(xMemPushTemp(16));
    xDecal::emit(context(kXPLD), downAt(), q.mesh.atomic, q.mesh.mats, false);
    for (auto it = held.rbegin(); it != held.rend(); ++it)
        xMemPopTemp(*it);
    EXPECT_EQ(live(), 0);
    // The owner's group went back with it: the same owner starts afresh.
    xDecal::emit(context(kXPLD), downAt(), q.mesh.atomic, q.mesh.mats, false);
    ASSERT_EQ(live(), 1);
    EXPECT_EQ(decal(0).group->count, 1);
}

// ---- Drawing ----

namespace {

float sNearSeen = 0.0f, sFarSeen = 0.0f;
uint32_t sMaskSeen = 0;
size_t sBatchCallsSeen = 0;
RpAtomic* spyRender(RpAtomic* atomic) {
    hostIm3DLogCalls(&sBatchCallsSeen);
    RwCamera* cam = RwCameraGetCurrentCamera();
    sNearSeen = RwCameraGetNearClipPlane(cam);
    sFarSeen = RwCameraGetFarClipPlane(cam);
    sMaskSeen = lastSetFBMSK;
    return atomic;
}
void spyOnDecal(RpAtomic* decal, const xMat4x3*) {
    RpAtomicSetRenderCallBack(decal, spyRender);
}

} // namespace

TEST_F(xDecalProjectedTest, DrawingPushesThePlanesOutAndSwitchesTheGlowMask) {
    gridMesh mesh(3, 3, 0.5f);
    downCamera cam(32);
    xDecal::emit_context c = context();
    c.blend_mode = 2;
    c.emit_cb = spyOnDecal;
    xDecal::emit(c, downAt(), mesh.atomic, mesh.mats, true);
    ASSERT_EQ(live(), 1);
    iDrawSetFBMSK(0xFF000000u, 0xFFFFFFFFu, true);
    const float farPlane = RwCameraGetFarClipPlane(cam.camera);
    ASSERT_EQ(RwCameraBeginUpdate(cam.camera), cam.camera);
    xDecal::render_all();
    EXPECT_FLOAT_EQ(sNearSeen, 1.5f);
    // The fog's render states may move the far plane meanwhile; the span is kept.
    (void)farPlane;
    EXPECT_EQ(sMaskSeen, 0u); // the glow writes the frame buffer's alpha
    EXPECT_FLOAT_EQ(RwCameraGetNearClipPlane(cam.camera), 0.5f);
    EXPECT_FLOAT_EQ(RwCameraGetFarClipPlane(cam.camera), sFarSeen - 1.0f);
    EXPECT_EQ(lastSetFBMSK, 0xFF000000u);
    EXPECT_EQ(HDR_brightening, 0);
    RwCameraEndUpdate(cam.camera);
}

TEST_F(xDecalProjectedTest, TheBatchFlushesBeforeItsVerticesOrIndicesRunOut) {
    // Five small floor triangles wholly under the projector: a level decal of 15 vertices
    // and 15 indices.
    std::vector<collTreeTriangle> tris;
    for (int i = 0; i < 5; i++) {
        const float x = -1.5f + 0.6f * float(i);
        tris.push_back(treeTri({x, 0, 0}, {x, 0, 0.3f}, {x + 0.3f, 0, 0}, 0, 0x0C));
    }
    level->add(tris);
    gridMesh mesh(3, 2, 0.2f); // 12 vertices and 36 indices
    struct {
        const char* what;
        bool level;
        int decals;
        std::vector<RwUInt32> vertices;
        std::vector<RwInt32> indices;
    } cases[] = {
        // 32 fill the 480 vertices.
        {"vertices", true, 40, {480, 120}, {480, 120}},
        // 26 take 936 of the 960 indices.
        {"indices", false, 30, {312, 48}, {936, 144}},
    };
    downCamera cam(32);
    for (const auto& c : cases) {
        for (int i = 0; i < c.decals; i++) {
            if (c.level)
                xDecal::emit_env(context(), downAt());
            else
                xDecal::emit(context(), downAt(), mesh.atomic, mesh.mats, false);
        }
        ASSERT_EQ(live(), c.decals) << c.what;
        ASSERT_EQ(decal(0).kind, 1) << c.what;
        ASSERT_EQ(RwCameraBeginUpdate(cam.camera), cam.camera);
        hostIm3DLogStart();
        xDecal::render_all();
        hostIm3DLogStop();
        RwCameraEndUpdate(cam.camera);
        size_t n = 0;
        const hostIm3DCall* calls = hostIm3DLogCalls(&n);
        std::vector<RwUInt32> vertices;
        std::vector<RwInt32> indices;
        for (size_t i = 0; i < n; i++) {
            if (calls[i].kind == HOST_IM3D_TRANSFORM) {
                vertices.push_back(calls[i].vertices);
                EXPECT_EQ(calls[i].transformFlags, 0x19u);
            }
            if (calls[i].kind == HOST_IM3D_RENDER_INDEXED)
                indices.push_back(calls[i].indices);
        }
        EXPECT_EQ(vertices, c.vertices) << c.what;
        EXPECT_EQ(indices, c.indices) << c.what;
        xDecal::reset();
    }
}

TEST_F(xDecalProjectedTest, DecalsDrawAtomicsFirstThenBatchesByTextureBlendAndFollower) {
    gridMesh quad(1, 1, 2.0f);
    gridMesh big(3, 3, 0.5f);
    RwRaster* r1 = RwRasterCreate(4, 4, 32, rwRASTERTYPETEXTURE);
    RwRaster* r2 = RwRasterCreate(4, 4, 32, rwRASTERTYPETEXTURE);
    RwTexture* t1 = RwTextureCreate(r1);
    RwTexture* t2 = RwTextureCreate(r2);
    // Colours tell the batches apart: from a curve, constant.
    sNearSeen = 0.0f;
    sBatchCallsSeen = 99;
    auto coloured = [](float r, float g, float b, std::vector<float>& nodes) {
        nodes = {0, r, g, b, 1, 1, 1, 1, r, g, b, 1, 1, 1};
    };
    std::vector<float> red, green, blue;
    coloured(1, 0, 0, red);
    coloured(0, 1, 0, green);
    coloured(0, 0, 1, blue);
    xResponseCurve cr, cg, cb;
    cr.reset(6, red.data(), 2);
    cg.reset(6, green.data(), 2);
    cb.reset(6, blue.data(), 2);
    auto ctx = [&](RwTexture* t, const xResponseCurve* curve, uint32_t blend) {
        xDecal::emit_context c = context();
        c.texture = t;
        c.curve = curve;
        c.flags = xDecal::FLAG_CURVE_COLOR;
        c.blend_mode = blend;
        return c;
    };
    // Made in this order: texture 2 red, texture 1 green, texture 2 blue (added blend),
    // texture 2 red again, and one atomic.
    xDecal::emit(ctx(t2, &cr, 0), downAt(), quad.atomic, quad.mats, false);
    xDecal::emit(ctx(t1, &cg, 0), downAt(), quad.atomic, quad.mats, false);
    xDecal::emit(ctx(t2, &cb, 1), downAt(), quad.atomic, quad.mats, false);
    xDecal::emit(ctx(t2, &cr, 0), downAt(), quad.atomic, quad.mats, false);
    xDecal::emit_context atomicCtx = ctx(t1, &cg, 0);
    atomicCtx.emit_cb = spyOnDecal;
    xDecal::emit(atomicCtx, downAt(), big.atomic, big.mats, false);
    ASSERT_EQ(live(), 5);
    EXPECT_EQ(RwTextureGetAddressingU(t1), rwTEXTUREADDRESSCLAMP);
    EXPECT_EQ(RwTextureGetAddressingV(t2), rwTEXTUREADDRESSCLAMP);

    downCamera cam(32);
    ASSERT_EQ(RwCameraBeginUpdate(cam.camera), cam.camera);
    hostIm3DLogStart();
    xDecal::render_all();
    hostIm3DLogStop();
    RwCameraEndUpdate(cam.camera);
    size_t n = 0;
    const hostIm3DCall* calls = hostIm3DLogCalls(&n);
    std::vector<RwUInt32> colours, counts;
    for (size_t i = 0; i < n; i++)
        if (calls[i].kind == HOST_IM3D_TRANSFORM) {
            colours.push_back(calls[i].color);
            counts.push_back(calls[i].vertices);
        }
    // Texture 2 (met first): its additive blue decal (blend word 0x50002 before 0x50006),
    // then its two red ones together; then texture 1.
    const RwUInt32 r = RwRGBAPack(255, 0, 0, 255), g = RwRGBAPack(0, 255, 0, 255),
                   b = RwRGBAPack(0, 0, 255, 255);
    EXPECT_EQ(colours, (std::vector<RwUInt32>{b, r, g}));
    EXPECT_EQ(counts, (std::vector<RwUInt32>{4, 8, 4}));
    // The atomic, made last, was drawn before any of the batch.
    EXPECT_FLOAT_EQ(sNearSeen, RwCameraGetNearClipPlane(cam.camera) + 1.0f);
    EXPECT_EQ(sBatchCallsSeen, 0u);
    RwTextureDestroy(t1);
    RwTextureDestroy(t2);
}

TEST_F(xDecalProjectedTest, TheTextureLiesUMinAtPlusXAndItsScaleIsShownAboutTheCentre) {
    // Four columns of colour across u: red, green, blue, white.
    RwRaster* raster = RwRasterCreate(4, 4, 32, rwRASTERTYPETEXTURE | rwRASTERFORMAT8888);
    uint8_t* p = RwRasterLock(raster, 0, rwRASTERLOCKWRITE);
    const uint8_t columns[4][3] = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {255, 255, 255}};
    for (int y = 0; y < 4; y++)
        for (int x = 0; x < 4; x++) {
            uint8_t* t = p + (y * 4 + x) * 4;
            t[0] = columns[x][0];
            t[1] = columns[x][1];
            t[2] = columns[x][2];
            t[3] = 255;
        }
    RwRasterUnlock(raster);
    RwTexture* texture = RwTextureCreate(raster);
    RwTextureSetFilterMode(texture, rwFILTERNEAREST);
    // A constant scale of 2 in u and v.
    const float twice[] = {0.0f, 1, 1, 1, 1, 2, 2, 1.0f, 1, 1, 1, 1, 2, 2};
    xResponseCurve curve;
    curve.reset(6, twice, 2);

    struct {
        const char* what;
        int quads; // the floor mesh: 1 x 1 (batched) or 3 x 3 (an atomic)
        bool scaled;
        int kind;
        int plusX, minusX; // the columns seen at world x = 6 and x = -6
    } cases[] = {
        // u = (8 - x) / 16: 0.125 at +6, 0.875 at -6; scaled: 0.3125 and 0.6875.
        {"batched", 1, false, 1, 0, 3},
        {"batched, scaled", 1, true, 1, 1, 2},
        {"atomic", 3, false, 0, 0, 3},
        {"atomic, scaled", 3, true, 0, 1, 2},
    };
    downCamera cam(32);
    for (const auto& c : cases) {
        gridMesh floor(c.quads, c.quads, 18.0f / float(c.quads));
        xDecal::emit_context ctx = context();
        ctx.width = ctx.height = 16.0f;
        ctx.texture = texture;
        if (c.scaled) {
            ctx.curve = &curve;
            ctx.flags = xDecal::FLAG_CURVE_SCALE;
        }
        xDecal::emit(ctx, downAt(), floor.atomic, floor.mats, false);
        ASSERT_EQ(live(), 1) << c.what;
        ASSERT_EQ(decal(0).kind, c.kind) << c.what;
        const RwRGBA black = {0, 0, 0, 255};
        RwCameraClear(cam.camera, &black, rwCAMERACLEARIMAGE | rwCAMERACLEARZ);
        ASSERT_EQ(RwCameraBeginUpdate(cam.camera), cam.camera);
        // The batch draws with the sampling states in force (the game's preset sets them).
        setState(rwRENDERSTATETEXTUREFILTER, rwFILTERNEAREST);
        setState(rwRENDERSTATETEXTUREADDRESS, rwTEXTUREADDRESSCLAMP);
        xDecal::render_all();
        RwCameraEndUpdate(cam.camera);
        // The camera shows world +x on the left: x = 6 at column 6, x = -6 at column 25.
        for (const auto& [px, col] : {std::pair{6, c.plusX}, std::pair{25, c.minusX}}) {
            const std::array<int, 4> seen = cam.pixel(px, 16);
            EXPECT_NEAR(seen[0], columns[col][0], 2) << c.what << " at " << px;
            EXPECT_NEAR(seen[1], columns[col][1], 2) << c.what << " at " << px;
            EXPECT_NEAR(seen[2], columns[col][2], 2) << c.what << " at " << px;
        }
        xDecal::reset();
    }
    RwTextureDestroy(texture);
}
