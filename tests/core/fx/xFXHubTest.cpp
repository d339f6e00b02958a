// The effect hub: start-up, the world materials' effects by their surfaces, environment maps
// and UV transforms on atomics, the bubble passes, auras, streaks, fireworks and effect rings.
#include "core/fx/xFX.h"

#include "core/entity/xEnt.h"
#include "core/env/xEnv.h"
#include "core/model/xModel.h"
#include "core/particle/xParEmitter.h"
#include "core/render/xRenderBuffer.h"
#include "core/scene/xScene.h"
#include "game/assetPackTest.h"
#include "host/gfx/hostRpClump.h"
#include "host/gfx/hostRpPTank.h"
#include "host/gfx/hostRwFrame.h"
#include "platform/env/iEnv.h"
#include "testGolden.h"
#include "testKit.h"

#include <cmath>
#include <vector>

using namespace assetpack;

namespace {

// Loader for every "RWTX" asset: it ignores the asset's bytes and builds a 4x4, 32-bit raster with
// every byte set to 255, so each pack texture is a distinct opaque white texture that tests can
// tell apart only by pointer.
void* readTexture(void*, uint32_t, void*, uint32_t, uint32_t* outsize) {
    RwRaster* r = RwRasterCreate(4, 4, 32, rwRASTERTYPETEXTURE | rwRASTERFORMAT8888);
    std::memset(r->pixels, 255, 4 * 4 * 4);
    *outsize = sizeof(RwTexture);
    return RwTextureCreate(r);
}
// Unloader that pairs with readTexture, destroying the texture it returned.
void unloadTexture(void* data, uint32_t) {
    RwTextureDestroy(static_cast<RwTexture*>(data));
}
// RWTX rows load through the two functions above; "DYNA" uses typeRow, so "notatex" can be found
// by name while not being a texture, which the env-map tests rely on.
const PKRAssetType kTypes[] = {
    {code("RWTX"), readTexture, nullptr, unloadTexture}, typeRow("DYNA"), {}};

// A "SURF" record long enough for the effect fields (to byte 40), or `size` bytes of it.
std::vector<uint8_t> surface(uint32_t flags, const char* bump, const char* env, float envK,
                             float bumpK) {
    // Record layout: 20 zero bytes, then flags at 20, bump name hash at 24, env name hash at 28,
    // env coefficient at 32 and bump coefficient at 36, so the effect fields end at byte 40. A
    // null name stores hash 0. The 400 padding bytes make 440, the size most rows report.
    bytes b;
    b.zero(20).u32(flags).u32(bump ? xStrHash(bump) : 0).u32(env ? xStrHash(env) : 0);
    b.f32(envK).f32(bumpK).zero(400);
    return b.v;
}

// Surface records indexed by surface number. sSurfaceSizes holds the size each one reports, which
// can be smaller than its data (39 in the "too short" row). TearDown clears both.
std::vector<std::vector<uint8_t>> sSurfaces;
std::vector<uint32_t> sSurfaceSizes;
// The surface and camera hooks are captureless lambdas, so the fixture's camera reaches them
// through this global.
RwCamera* sCamera = nullptr;

// Serves as the surfaceAsset hook. An index past the end gives null. Otherwise the reported size
// comes from sSurfaceSizes, not from the vector's length.
const void* surfaceOf(uint32_t i, uint32_t* size) {
    if (i >= sSurfaces.size())
        return nullptr;
    *size = sSurfaceSizes[i];
    return sSurfaces[i].data();
}

// A drawing callback that notes the first material's alpha and effect at every pass.
struct pass {
    // Alpha of material 0 at the moment of the draw.
    int alpha;
    RpMatFXMaterialFlags effect;
    // Env-map coefficient of material 0 at that draw, read even when no env map is set.
    float coefficient;
};
// One entry per notePass call. The bubble test clears it before drawing.
std::vector<pass> sPasses;
// Stands in for gAtomicRenderCallBack. Reading material 0 at each call captures the state each
// bubble pass sets up before drawing. It returns the atomic unchanged.
RpAtomic* notePass(RpAtomic* a) {
    const RpMaterial* m = RpGeometryGetMaterial(RpAtomicGetGeometry(a), 0);
    sPasses.push_back(
        {m->color.alpha, RpMatFXMaterialGetEffects(m), RpMatFXMaterialGetEnvMapCoefficient(m)});
    return a;
}

class hub : public fixture {
  protected:
    // Created in SetUp and deleted in TearDown. SetUp leaves its camera inside an update.
    qv27test::testCamera* cam = nullptr;
    // Order matters: the kit and camera come first, the hooks are installed before the pack loads
    // and xFXInit runs, and ring times are reset only after xFXInit.
    void SetUp() override {
        fixture::SetUp();
        ASSERT_TRUE(qv27test::startKit(64, 64));
        cam = new qv27test::testCamera(64, 64);
        ASSERT_EQ(RwCameraBeginUpdate(cam->camera), cam->camera);
        sCamera = cam->camera;
        xFXGameHooks hooks{};
        hooks.surfaceAsset = surfaceOf;
        hooks.sceneCamera = [] { return sCamera; };
        xFXSetGameHooks(hooks);
        load({asset("env1", "RWTX", {0}), asset("bump1", "RWTX", {0}), asset("aura2", "RWTX", {0}),
              asset("gloss_edge", "RWTX", {0}), asset("rainbowfilm_smooth32", "RWTX", {0}),
              asset("fx_spawn_appear", "RWTX", {0}), asset("fx_streak1", "RWTX", {0}),
              asset("notatex", "DYNA", std::vector<uint8_t>(64, 0xEE))},
             kTypes);
        xFXInit();
        // Every ring slot's time goes to -1, the value the render test also uses to retire a ring,
        // so no test starts with a ring left by another.
        for (xFXRing& r : ringlist)
            r.time = -1.0f;
    }
    void TearDown() override {
        // Nothing of the pack's textures stays behind in the pools.
        for (xFXRing& r : ringlist)
            r.time = -1.0f;
        // Rerunning the streak start-up empties the streak slots a test may have filled.
        xFXStreakInit();
        xFX_SceneShutdown();
        xFXSetGameHooks(xFXGameHooks{});
        // Tests point g_xSceneCur at a local xScene that is gone once the test returns.
        g_xSceneCur = nullptr;
        sSurfaces.clear();
        sSurfaceSizes.clear();
        // Stops Im3D logging even when a failed ASSERT ended the test before its own stop.
        hostIm3DLogStop();
        delete cam;
        fixture::TearDown();
    }
    // Looks up a loaded asset by its name hash, giving the same pointer readTexture returned, so
    // material textures can be compared with it directly.
    static RwTexture* tex(const char* name) {
        return static_cast<RwTexture*>(xSTFindAsset(xStrHash(name), nullptr));
    }
};

// An atomic of one triangle and `n` materials.
struct testAtomic {
    RpAtomic* atomic = nullptr;
    // Builds a geometry with 3 vertices and 1 triangle. With `textured` false the materials get no
    // texture, which the "untextured" row needs.
    explicit testAtomic(int n, bool textured = true) {
        RpGeometry* g = RpGeometryCreate(3, 1, rpGEOMETRYTEXTURED | rpGEOMETRYNORMALS);
        for (int i = 0; i < n; i++) {
            RpMaterial* m = RpMaterialCreate();
            if (textured) {
                RwRaster* r = RwRasterCreate(4, 4, 32, rwRASTERTYPETEXTURE | rwRASTERFORMAT8888);
                RpMaterialSetTexture(m, RwTextureCreate(r));
                RwTextureDestroy(m->texture); // the material keeps the one reference
            }
            hostRpGeometryAddMaterial(g, m);
            // The local material reference is dropped once it is in the geometry, and the
            // geometry's once it is on the atomic, so the destructor only destroys the atomic.
            RpMaterialDestroy(m);
        }
        atomic = RpAtomicCreate();
        RpAtomicSetGeometry(atomic, g, 0);
        RpGeometryDestroy(g);
    }
    ~testAtomic() { RpAtomicDestroy(atomic); }
    // Reads material i through the atomic's geometry, so it always sees what the atomic draws
    // with.
    RpMaterial* mat(int i) const { return RpGeometryGetMaterial(RpAtomicGetGeometry(atomic), i); }
};

} // namespace

TEST_F(hub, ASecondStartUpChangesNothing) {
    RpLight* light = MainLight;
    ASSERT_NE(light, nullptr);
    RwFrame* frame = RpLightGetFrame(light);
    const xFXRing desc = {0, 1.0f, {},      0,      1, 0, 0, 0, 1, 0, {255, 255, 255, 255},
                          8, 1,    nullptr, nullptr};
    const xVec3 at = {0, 0, 0};
    // The ring is made before the second xFXInit, to show that start-up leaves live rings alone.
    xFXRing* r = xFXRingCreate(&at, &desc);
    ASSERT_NE(r, nullptr);
    xFXInit();
    EXPECT_EQ(MainLight, light);
    EXPECT_EQ(RpLightGetFrame(MainLight), frame);
    // A time above zero means the ring is still live after the second start-up.
    EXPECT_GT(r->time, 0.0f);
}

TEST_F(hub, WorldMaterialsTakeTheirSurfacesEffects) {
    struct row {
        const char* what;
        uint32_t flags;
        const char* bump;
        const char* env;
        uint32_t size;
        bool textured;
        RpMatFXMaterialFlags effect;
        float envK; // coefficient expected when an environment map is set
        uint32_t flagsAfter;
    };
    // Every record carries env coefficient 0.8 and bump coefficient 0.3. With only an env map the
    // material gets 0.4, and with both maps it gets the full 0.8. A missing bump falls back to the
    // env map alone, a size of 39 stops short of the bump coefficient at byte 36, and an
    // untextured material gets nothing.
    const row rows[] = {
        {"camera-following", 0x10, nullptr, "env1", 440, true, rpMATFXEFFECTENVMAP, 0.4f, 0x11},
        {"env then bump", 0x3, "bump1", "env1", 440, true, rpMATFXEFFECTBUMPMAP, 0.4f, 0x3},
        {"bump missing", 0x5, "nobump", "env1", 440, true, rpMATFXEFFECTENVMAP, 0.4f, 0x5},
        {"untextured", 0x1, nullptr, "env1", 440, false, rpMATFXEFFECTNULL, 0.0f, 0x1},
        {"env missing", 0x1, nullptr, "noenv", 440, true, rpMATFXEFFECTNULL, 0.0f, 0x1},
        {"env not a texture", 0x1, nullptr, "notatex", 440, true, rpMATFXEFFECTNULL, 0.0f, 0x1},
        {"too short", 0x1, nullptr, "env1", 39, true, rpMATFXEFFECTNULL, 0.0f, 0x1},
        {"both", 0x4, "bump1", "env1", 440, true, rpMATFXEFFECTBUMPENVMAP, 0.8f, 0x4},
    };
    std::vector<testAtomic*> atomics;
    std::vector<RpMaterial*> mats;
    for (const row& r : rows) {
        // Each row gets its own record, material and atomic, in row order, so index i matches
        // across sSurfaces, atomics and mats.
        sSurfaces.push_back(surface(r.flags, r.bump, r.env, 0.8f, 0.3f));
        sSurfaceSizes.push_back(r.size);
        atomics.push_back(new testAtomic(1, r.textured));
        mats.push_back(atomics.back()->mat(0));
    }
    // A minimal scene whose env geometry lists the materials. xFX_SceneEnter is passed null, so
    // the materials are reachable only through g_xSceneCur.
    iEnv env{};
    env.materials = mats.data();
    env.materialCount = static_cast<int32_t>(mats.size());
    xEnv xe{};
    xe.geom = &env;
    xScene sc{};
    sc.env = &xe;
    g_xSceneCur = &sc;
    xFX_SceneEnter(nullptr);
    for (size_t i = 0; i < std::size(rows); i++) {
        const row& r = rows[i];
        EXPECT_EQ(RpMatFXMaterialGetEffects(mats[i]), r.effect) << r.what;
        // The coefficient is checked only where an effect was set, since the null-effect rows
        // expect no env map.
        if (r.effect != rpMATFXEFFECTNULL) {
            EXPECT_FLOAT_EQ(RpMatFXMaterialGetEnvMapCoefficient(mats[i]), r.envK) << r.what;
        }
        // The flags are read back from the record itself: byte 3 is lowest and byte 2 next. The
        // camera-following row's 0x10 comes back as 0x11, so scene entry writes into the record.
        const uint8_t* f = sSurfaces[i].data() + 20;
        EXPECT_EQ(uint32_t(f[3]) | uint32_t(f[2]) << 8, r.flagsAfter) << r.what;
    }
    // The camera-following material's env map follows the camera's frame. Row 2's env map follows
    // MainLight's frame.
    EXPECT_EQ(RpMatFXMaterialGetEnvMapFrame(mats[0]), RwCameraGetFrame(cam->camera));
    EXPECT_EQ(RpMatFXMaterialGetEnvMapFrame(mats[2]), RpLightGetFrame(MainLight));
    EXPECT_EQ(RpMatFXMaterialGetBumpMapTexture(mats[1]), tex("bump1"));
    EXPECT_FLOAT_EQ(RpMatFXMaterialGetBumpMapCoefficient(mats[1]), 0.3f);
    for (testAtomic* a : atomics)
        delete a;
}

TEST_F(hub, EnvironmentMapsOnAtomicsAndTheMissingTexture) {
    testAtomic a(2);
    // Neither a missing name nor a non-texture asset sets anything up. Material 0 still has no
    // effect afterwards.
    EXPECT_EQ(xFXAtomicEnvMapSetup(a.atomic, xStrHash("nothere"), 0.3f), nullptr);
    EXPECT_EQ(xFXAtomicEnvMapSetup(a.atomic, xStrHash("notatex"), 0.3f), nullptr);
    EXPECT_EQ(RpMatFXMaterialGetEffects(a.mat(0)), rpMATFXEFFECTNULL);
    // A found texture is put on every material of the atomic, with the given coefficient, and the
    // atomic is returned.
    EXPECT_EQ(xFXAtomicEnvMapSetup(a.atomic, xStrHash("env1"), 0.3f), a.atomic);
    for (int i = 0; i < 2; i++) {
        EXPECT_EQ(RpMatFXMaterialGetEffects(a.mat(i)), rpMATFXEFFECTENVMAP);
        EXPECT_FLOAT_EQ(RpMatFXMaterialGetEnvMapCoefficient(a.mat(i)), 0.3f);
        EXPECT_EQ(RpMatFXMaterialGetEnvMapTexture(a.mat(i)), tex("env1"));
    }
    // The env-map set-up leaves EnvMapShininess at exactly 1.
    EXPECT_EQ(EnvMapShininess, 1.0f);
    EXPECT_TRUE(RpMatFXAtomicQueryEffects(a.atomic));
}

TEST_F(hub, TwoPassUVSetUpStopsAtASingleTransformMaterial) {
    testAtomic a(2);
    RpMatFXMaterialSetEffects(a.mat(0), rpMATFXEFFECTDUALUVTRANSFORM);
    RpMatFXMaterialSetEffects(a.mat(1), rpMATFXEFFECTUVTRANSFORM);
    xFXanimUV2PSetTexture(tex("env1"));
    // An unturned, unmoved layer (another test may have left a turn behind).
    xFXanimUVRotMat0[0] = 1.0f;
    xFXanimUVRotMat0[1] = 0.0f;
    xFXanimUVRotMat1[0] = 0.0f;
    xFXanimUVRotMat1[1] = 1.0f;
    xFXanimUVTrans[0] = xFXanimUVTrans[1] = 0.0f;
    xFXanimUVScale[1] = 1.0f;
    xFXanimUVScale[0] = 2.0f;
    // Material 1 carries only a single UV transform, so the two-pass set-up returns null. It has
    // already filled material 0, with scale 2 landing in base->right.x, but it leaves material 1
    // untouched.
    EXPECT_EQ(xFXanimUVAtomicSetup(a.atomic, true), nullptr);
    // The scale goes back to 1 before the later checks and tests.
    xFXanimUVScale[0] = 1.0f;
    const RwMatrix* base = a.mat(0)->matFX.uvBase;
    ASSERT_NE(base, nullptr);
    EXPECT_EQ(base->right.x, 2.0f);
    EXPECT_EQ(base->flags, 0x20003u);
    EXPECT_NE(a.mat(0)->matFX.uvDual, nullptr);
    EXPECT_EQ(RpMatFXMaterialGetDualTexture(a.mat(0)), tex("env1"));
    EXPECT_EQ(a.mat(1)->matFX.uvBase, nullptr);
    // One pass: effect 5 everywhere is what it needs.
    RpMatFXMaterialSetEffects(a.mat(0), rpMATFXEFFECTUVTRANSFORM);
    // With both materials on the single transform, the one-pass set-up succeeds and now reaches
    // material 1.
    EXPECT_EQ(xFXanimUVAtomicSetup(a.atomic, false), a.atomic);
    EXPECT_NE(a.mat(1)->matFX.uvBase, nullptr);
    // Clearing the second-pass texture keeps env1 from carrying into later tests.
    xFXanimUV2PSetTexture(nullptr);
}

TEST_F(hub, BubbleObjectsDrawThreePassesAndTakeTheirRendererAtSceneEntry) {
    testAtomic a(1);
    // The global callback is swapped for notePass only around the bubble draw and restored at
    // once, so later assertions see the original.
    const xFXAtomicRender kept = gAtomicRenderCallBack;
    gAtomicRenderCallBack = notePass;
    sPasses.clear();
    xFXBubbleRender(a.atomic);
    gAtomicRenderCallBack = kept;
    // The three passes are: alpha 0 with no effect, alpha 0 with an env map at 0.75, then alpha
    // 192 at 0.5.
    ASSERT_EQ(sPasses.size(), 3u);
    EXPECT_EQ(sPasses[0].alpha, 0);
    EXPECT_EQ(sPasses[0].effect, rpMATFXEFFECTNULL);
    EXPECT_EQ(sPasses[1].alpha, 0);
    EXPECT_EQ(sPasses[1].effect, rpMATFXEFFECTENVMAP);
    EXPECT_FLOAT_EQ(sPasses[1].coefficient, 0.75f);
    EXPECT_EQ(sPasses[2].alpha, 192);
    EXPECT_FLOAT_EQ(sPasses[2].coefficient, 0.5f);
    // After drawing, the material still carries the rainbowfilm texture as its env map.
    EXPECT_EQ(RpMatFXMaterialGetEnvMapTexture(a.mat(0)), tex("rainbowfilm_smooth32"));

    // At scene entry: the bubble with a model takes the renderer, the one without keeps
    // nothing to take, and an ordinary entity keeps its callback.
    testAtomic b(1), c(1);
    xModelInstance mb{}, mc{};
    mb.Atomic = b.atomic;
    mc.Atomic = c.atomic;
    xEnt bubble{}, bare{}, plain{};
    // Only this id with a model gets the bubble renderer. The second entity has the other id
    // checked here but no model, and must be passed over without harm.
    bubble.base.id = 0x7D47072A;
    bubble.model = &mb;
    bare.base.id = 0x50F6F3DE;
    plain.base.id = 1;
    plain.model = &mc;
    // The model-less entity comes first, so scene entry must get past it to reach the others.
    xEnt* ents[3] = {&bare, &bubble, &plain};
    xScene sc{};
    sc.ents = ents;
    sc.numEnts = 3;
    g_xSceneCur = &sc;
    xFX_SceneEnter(nullptr);
    EXPECT_EQ(RpAtomicGetRenderCallBack(b.atomic), xFXBubbleRender);
    EXPECT_EQ(RpAtomicGetRenderCallBack(c.atomic), AtomicDefaultRenderCallBack);
    // Scene entry does not replace the global callback.
    EXPECT_EQ(gAtomicRenderCallBack, AtomicDefaultRenderCallBack);
}

TEST_F(hub, RingsAgeOnlyWithARealTimeStepAndEndAtTheirLife) {
    const xVec3 at = {0, 0, 0};
    // Fields after the name hash run as: lifetime 1.5, radius 0.75 growing by 5, tilt pi/2
    // changing by -pi/2, width 0.375 changing by -0.1875, colour, 32 segments and 2 texture
    // repeats.
    xFXRing stun = {xStrHash("rainbowfilm_smooth32"),
                    1.5f,
                    {},
                    0.0f,
                    0.75f,
                    5.0f,
                    1.5707964f,
                    -1.5707964f,
                    0.375f,
                    -0.1875f,
                    {50, 50, 150, 255},
                    32,
                    2,
                    nullptr,
                    nullptr};
    xFXRing* holder = xFXRingCreate(&at, &stun);
    ASSERT_NE(holder, nullptr);
    // A ring that ends writes null through parent, so holder shows when the ring has ended.
    holder->parent = &holder;
    xFXRing* ring = holder;
    // A step of 0.0005 leaves the time at 0.001, and the negative step after it leaves the time
    // where it is.
    xFXUpdate(0.0005f);
    EXPECT_FLOAT_EQ(ring->time, 0.001f);
    xFXUpdate(-0.0009f);
    EXPECT_FLOAT_EQ(ring->time, 0.001f);
    // A full step adds in whole: 0.001 + 0.5 = 0.501.
    xFXUpdate(0.5f);
    EXPECT_FLOAT_EQ(ring->time, 0.501f);
    EXPECT_EQ(holder, ring);
    // 0.501 + 1.0 = 1.501 passes the 1.5 life, so the ring ends: holder is nulled, and the slot
    // keeps time 0 with no parent.
    xFXUpdate(1.0f);
    EXPECT_EQ(holder, nullptr);
    EXPECT_EQ(ring->time, 0.0f);
    EXPECT_EQ(ring->parent, nullptr);

    // A life shorter than the frame ends at the first ageing.
    stun.lifetime = 0.01f;
    ring = xFXRingCreate(&at, &stun);
    ASSERT_NE(ring, nullptr);
    // One frame of 1/30 s, about 0.033, outlasts the 0.01 life.
    xFXUpdate(1.0f / 30.0f);
    EXPECT_EQ(ring->time, 0.0f);

    // Eight at once, and the ninth is refused.
    for (int i = 0; i < 8; i++)
        EXPECT_NE(xFXRingCreate(&at, &stun), nullptr) << i;
    EXPECT_EQ(xFXRingCreate(&at, &stun), nullptr);
    // A null position is refused even though the slots are full anyway.
    EXPECT_EQ(xFXRingCreate(nullptr, &stun), nullptr);
}

TEST_F(hub, RingsAreDrawnByTheirShareOfLife) {
    const xVec3 at = {1, 2, 3};
    const xFXRing stun2 = {xStrHash("rainbowfilm_smooth32"),
                           1.5f,
                           {},
                           0.0f,
                           0.75f,
                           5.0f,
                           1.5707964f,
                           -1.5707964f,
                           0.375f,
                           -0.1875f,
                           {50, 50, 150, 255},
                           32,
                           2,
                           nullptr,
                           nullptr};
    xFXRing* r = xFXRingCreate(&at, &stun2);
    ASSERT_NE(r, nullptr);
    // 0.75 of a 1.5 s life is half. Each value moves by its rate times that share: radius 0.75 + 5
    // * 0.5 = 3.25, tilt pi/2 - pi/4 = pi/4, and width 0.375 - 0.1875 * 0.5 = 0.28125.
    r->time = 0.75f;
    hostIm3DLogStart();
    xFXRingRender();
    size_t n = 0;
    const hostIm3DCall* calls = hostIm3DLogCalls(&n);
    ASSERT_GE(n, 1u);
    EXPECT_EQ(calls[0].kind, HOST_IM3D_TRANSFORM);
    // 32 segments of two triangles each make 192 vertices in one transform call.
    EXPECT_EQ(calls[0].vertices, 32u * 6u);
    EXPECT_EQ(calls[0].transformFlags, 0x19u);
    // gRenderArr holds the vertices of the last ring drawn. v keeps pointing at it, so the loop
    // below reads each new draw.
    const RwIm3DVertex* v = reinterpret_cast<const RwIm3DVertex*>(gRenderArr);
    // Radius 3.25, tilt pi/4, width 0.28125.
    const float lift = 0.28125f * std::sin(0.7853982f);
    // The centre is (1, 2, 3). The first vertex sits at the full radius along z, and the second is
    // lifted by the tilted width.
    EXPECT_NEAR(v[0].objVertex.z - 3.0f, 3.25f, 1e-5f);
    EXPECT_NEAR(v[1].objVertex.y - 2.0f, lift, 1e-5f);
    EXPECT_NEAR(v[1].objVertex.z - 3.0f, 3.25f + 0.28125f * std::cos(0.7853982f), 1e-5f);
    RwIm3DVertex expect{};
    // At half life the colour halves to 25, 25, 75, while alpha comes out at 63.
    RwIm3DVertexSetRGBA(&expect, 25, 25, 75, 63);
    EXPECT_EQ(v[0].color, expect.color);
    // The first segment's texture coordinates: 1 and 2 sixteenths (2 repeats of 32).
    EXPECT_FLOAT_EQ(v[0].u, 1.0f / 16.0f);
    EXPECT_FLOAT_EQ(v[2].u, 2.0f / 16.0f);
    EXPECT_FLOAT_EQ(v[1].v, 0.999f);

    // Explosion ring 2 closes from radius 3 to 0 over its 0.7 s.
    r->time = -1.0f;
    const xFXRing ex2 = {xStrHash("fx_spawn_appear"),
                         0.7f,
                         {},
                         0.0f,
                         3.0f,
                         -3.0f,
                         1.5707964f,
                         -1.5707964f,
                         0.5f,
                         -0.25f,
                         {255, 255, 0, 255},
                         32,
                         3,
                         nullptr,
                         nullptr};
    r = xFXRingCreate(&at, &ex2);
    ASSERT_NE(r, nullptr);
    for (float t : {0.0f, 0.35f, 0.7f}) {
        // Time 0 is what an ended ring is left with, so the first sample uses 0.0001 instead.
        r->time = t > 0.0f ? t : 0.0001f;
        xFXRingRender();
        // For example, at 0.35 the radius is 3 * (1 - 0.5) = 1.5.
        EXPECT_NEAR(v[0].objVertex.z - 3.0f, 3.0f * (1.0f - r->time / 0.7f), 1e-4f) << t;
    }
    hostIm3DLogStop();
}

TEST_F(hub, AurasArePulledTowardsTheEyeAndAtMostEightyAreDrawn) {
    xFX_SceneSetup();
    ASSERT_NE(xFXAuraTank(), nullptr);
    // Near clip 0.5. The aura at 0.55 ends up drawn not at all, while those at 1.5 and 10 are
    // moved in to 0.6 and 8.
    RwCameraSetNearClipPlane(cam->camera, 0.5f);
    const xColor_tag white = {255, 255, 255, 255};
    const xVec3 nearAura = {0, 0, 1.5f}, farAura = {0, 0, 10.0f}, tooNear = {0, 0, 0.55f};
    xFXAuraClearCount();
    xFXAuraAdd(&nearAura, &white, 1.0f, false);
    xFXAuraAdd(&tooNear, &white, 1.0f, false);
    xFXAuraAdd(&farAura, &white, 1.0f, false);
    hostRpPTankClearDrawLog();
    xFXAuraRender();
    ASSERT_EQ(hostRpPTankDrawCount(), 1);
    // Particle 0 belongs to the near aura and particle 2 to the far one, since the too-near aura
    // adds none.
    EXPECT_EQ(hostRpPTankDrawLog()[0].count, 4); // two auras, two particles each
    RpPTankLockStruct pos{}, size{};
    ASSERT_TRUE(RpPTankAtomicLock(xFXAuraTank(), &pos, rpPTANKDFLAGPOSITION, rpPTANKLOCKREAD));
    ASSERT_TRUE(RpPTankAtomicLock(xFXAuraTank(), &size, rpPTANKDFLAGSIZE, rpPTANKLOCKREAD));
    const RwV3d* p = reinterpret_cast<const RwV3d*>(pos.data);
    EXPECT_NEAR(p[0].z, 0.6f, 1e-6f);
    const RwV2d* s0 = reinterpret_cast<const RwV2d*>(size.data);
    const RwV2d* s2 = reinterpret_cast<const RwV2d*>(size.data + 2 * size.stride);
    EXPECT_NEAR(reinterpret_cast<const RwV3d*>(pos.data + 2 * pos.stride)->z, 8.0f, 1e-5f);
    // Sizes kept to their apparent size: 0.6 / 1.5 against 8 / 10.
    EXPECT_NEAR(s0->x / s2->x, (0.6f / 1.5f) / (8.0f / 10.0f), 1e-5f);
    RpPTankAtomicUnlock(xFXAuraTank());

    xFXAuraClearCount();
    // 81 auras queued, but 160 particles drawn means 80 auras at two each, so the 81st is dropped.
    for (int i = 0; i < 81; i++)
        xFXAuraAdd(&farAura, &white, 1.0f, false);
    hostRpPTankClearDrawLog();
    xFXAuraRender();
    ASSERT_EQ(hostRpPTankDrawCount(), 1);
    EXPECT_EQ(hostRpPTankDrawLog()[0].count, 160);
    // The next update empties the queue.
    xFXUpdate(1.0f / 60.0f);
    hostRpPTankClearDrawLog();
    xFXAuraRender();
    EXPECT_EQ(hostRpPTankDrawCount(), 0);
}

TEST_F(hub, StreaksFillTheirRingFadeOutAndFreeTheirHandles) {
    xFXStreakInit();
    uint32_t h[10];
    for (uint32_t& x : h)
        x = xFXStreakStart(0.0f, 4.0f, 1.0f, 0, nullptr, nullptr, 0);
    for (uint32_t i = 0; i < 10; i++)
        EXPECT_EQ(h[i], i);
    // There are ten slots. With all taken, a start returns XFXSTREAK_MAX as "no streak".
    EXPECT_EQ(xFXStreakStart(0.0f, 4.0f, 1.0f, 0, nullptr, nullptr, 0), XFXSTREAK_MAX);
    // Handles of 10 or more are no streak.
    const xVec3 a = {0, 0, 5}, b = {1, 0, 5};
    for (uint32_t none : {XFXSTREAK_MAX, XFXSTREAK_NONE}) {
        xFXStreakUpdate(none, &a, &b);
        xFXStreakStop(none);
    }
    for (uint32_t i = 0; i < 10; i++)
        xFXStreakStop(h[i]);
    // Stopped streaks that never got a sample are freed at the next time update, so each slot's
    // flags read 0 and slot 0 is handed out again.
    xFXStreakUpdate(1.0f); // stopped without a sample: freed
    for (uint32_t i = 0; i < 10; i++)
        EXPECT_EQ(sStreakList[i].flags, 0u) << i;
    h[0] = xFXStreakStart(0.0f, 4.0f, 1.0f, 0, nullptr, nullptr, 0);
    ASSERT_EQ(h[0], 0u);

    // Period 0: every feed after time has passed fills a new slot; 51 feeds wrap to slot 0.
    const float dt = 1.0f / 60.0f;
    // Each feed is followed by a small time step. The 51 feeds overrun the 50 samples, so the 51st
    // (x = 50) lands in slot 0 and slot 49 keeps x = 49.
    for (int f = 0; f < 51; f++) {
        const xVec3 fa = {float(f), 0, 5}, fb = {float(f), 1, 5};
        xFXStreakUpdate(h[0], &fa, &fb);
        xFXStreakUpdate(dt / 100.0f);
    }
    const xFXStreak& s = sStreakList[h[0]];
    EXPECT_EQ(s.current, 0u);
    EXPECT_EQ(s.sample[0].a.x, 50.0f);
    EXPECT_EQ(s.sample[49].a.x, 49.0f);
    hostIm3DLogStart();
    xFXStreakRender();
    size_t n = 0;
    const hostIm3DCall* calls = hostIm3DLogCalls(&n);
    int quads = 0;
    for (size_t i = 0; i < n; i++)
        if (calls[i].kind == HOST_IM3D_TRANSFORM) {
            quads++;
            EXPECT_EQ(calls[i].vertices, 4u);
        }
    // 50 filled samples join into 49 quads of 4 vertices, one per neighbouring pair.
    EXPECT_EQ(quads, 49);
    hostIm3DLogStop();

    // Stopped with fade rate 4 and life 1: gone after 0.25 s.
    xFXStreakStop(h[0]);
    // Fade rate 4 on a life of 1 takes 0.25 s. After 14 steps of 1/60 (0.233 s) the streak is
    // still alive, and after 16 (0.267 s) it is freed.
    for (int f = 0; f < 14; f++)
        xFXStreakUpdate(dt);
    EXPECT_NE(s.flags, 0u);
    xFXStreakUpdate(dt);
    xFXStreakUpdate(dt);
    EXPECT_EQ(s.flags, 0u);
}

TEST_F(hub, ACollapsingStreaksEndsMeetAtTheirMidpoint) {
    xFXStreakInit();
    const xColor_tag red = {255, 0, 0, 10};
    // With no second colour passed, colourB comes out with green at 255, while colourA takes the
    // red given.
    const uint32_t h = xFXStreakStart(0.1f, 2.0f, 1.0f, 0, &red, nullptr, 1);
    ASSERT_EQ(h, 0u);
    EXPECT_EQ(sStreakList[h].flags, 0x5u);
    EXPECT_EQ(sStreakList[h].colourA.r, 255);
    EXPECT_EQ(sStreakList[h].colourB.g, 255);
    const xVec3 a = {0, 0, 0}, b = {2, 4, 0};
    // One sample from (0,0,0) to (2,4,0), whose midpoint is (1, 2).
    xFXStreakUpdate(h, &a, &b);
    // 20 steps of 0.02 s make 0.4 s, and at each step the ends stay centred on (1, 2).
    for (int f = 0; f < 20; f++) {
        xFXStreakUpdate(0.02f);
        const xFXStreakElem& e = sStreakList[h].sample[0];
        EXPECT_NEAR(0.5f * (e.a.x + e.b.x), 1.0f, 1e-5f);
        EXPECT_NEAR(0.5f * (e.a.y + e.b.y), 2.0f, 1e-5f);
    }
    const xFXStreakElem& e = sStreakList[h].sample[0];
    // The ends have drawn in to less than 0.7 of the starting length 4.
    EXPECT_LT(e.b.y - e.a.y, 4.0f * 0.7f);
}

TEST_F(hub, ARocketWaitsItsDelayThenFliesAndBursts) {
    xFXFireworksInit(nullptr, nullptr, nullptr, nullptr, nullptr);
    const xVec3 p = {1, 2, 3};
    // Times a float holds exactly: a delay of 0.5 and a flight of 0.125.
    for (int i = 0; i < 11; i++)
        xFXFireworksLaunch(i == 0 ? 0.5f : 100.0f, &p, 0.125f);
    for (int i = 0; i < XFXFIREWORKS; i++)
        EXPECT_EQ(sFirework[i].state, 1u);
    const xFXFirework& f = sFirework[0];
    const float dt = 0.125f;
    // Three steps of 0.125 use 0.375 of the 0.5 delay.
    for (int frame = 0; frame < 3; frame++) {
        xFXFireworksUpdate(dt);
        EXPECT_EQ(f.state, 1u) << frame;
    }
    // The fourth frame uses the delay up: the rocket starts but has not moved.
    xFXFireworksUpdate(dt);
    EXPECT_EQ(f.state, 2u);
    // Starting does not move the rocket: y stays at 2 and vel.y at 0, while vel.x falls within
    // plus or minus 6.5.
    EXPECT_EQ(f.pos.y, 2.0f);
    EXPECT_GE(f.vel.x, -6.5f);
    EXPECT_LE(f.vel.x, 6.5f);
    EXPECT_EQ(f.vel.y, 0.0f);
    // It flies from the next frame on, and bursts when the flight is used up.
    xFXFireworksUpdate(0.0625f);
    EXPECT_EQ(f.state, 2u);
    EXPECT_GT(f.pos.y, 2.0f);
    xFXFireworksUpdate(0.0625f);
    EXPECT_EQ(f.state, 0u);
    // Heard at the player's height: 0 without the game.
    EXPECT_EQ(f.pos.y, 0.0f);
}

TEST_F(hub, TheBashsTwoExplosionRingsDrawnInAPicture) {
    // Looking down at the rings from above and behind them.
    RwMatrix pose = {};
    pose.right = {1.0f, 0.0f, 0.0f};
    pose.up = {0.0f, 0.6f, 0.8f};
    pose.at = {0.0f, -0.8f, 0.6f};
    pose.pos = {0.0f, 4.0f, 4.0f};
    // The camera frame is moved between end and begin of the update. The pose looks down and
    // forwards from (0, 4, 4) at rings centred at z = 7.
    RwCameraEndUpdate(cam->camera);
    RwFrameTransform(cam->frame, &pose, rwCOMBINEREPLACE);
    RwCameraBeginUpdate(cam->camera);
    RwRGBA grey{30, 40, 60, 255};
    RwCameraClear(cam->camera, &grey, rwCAMERACLEARIMAGE | rwCAMERACLEARZ);
    // Additive blending with vertex alpha, no culling and no depth writes, so both rings show
    // through each other.
    RwRenderStateSet(rwRENDERSTATESRCBLEND, rwIntState(rwBLENDSRCALPHA));
    RwRenderStateSet(rwRENDERSTATEDESTBLEND, rwIntState(rwBLENDONE));
    RwRenderStateSet(rwRENDERSTATEVERTEXALPHAENABLE, rwIntState(1));
    RwRenderStateSet(rwRENDERSTATECULLMODE, rwIntState(rwCULLMODECULLNONE));
    RwRenderStateSet(rwRENDERSTATEZWRITEENABLE, rwIntState(0));
    // The gauntlet explosion's rings a quarter of the way through their 0.7 s: the first
    // growing from half a unit, the second closing from 3.
    const xVec3 at = {0.0f, 0.0f, 7.0f};
    // At 0.175 of 0.7, a quarter of life: ex1's radius is 0.4954 + 3 * 0.25 = 1.2454 and ex2's is
    // 3 - 0.75 = 2.25, both tilted at 3pi/8 with width 0.5 - 0.0625 = 0.4375.
    const float halfPi = 1.5707964f;
    const xFXRing ex1 = {xStrHash("fx_spawn_appear"),
                         0.7f,
                         {},
                         0.0f,
                         0.49540308f,
                         3.0f,
                         halfPi,
                         -halfPi,
                         0.5f,
                         -0.25f,
                         {255, 255, 0, 255},
                         32,
                         3,
                         nullptr,
                         nullptr};
    xFXRing ex2 = ex1;
    ex2.radius = 3.0f;
    ex2.radiusRate = -3.0f;
    for (const xFXRing* d : {&ex1, static_cast<const xFXRing*>(&ex2)}) {
        xFXRing* r = xFXRingCreate(&at, d);
        ASSERT_NE(r, nullptr);
        r->time = 0.175f;
    }
    xFXRingRender();
    // The update is ended so the picture can be read, then reopened, leaving the camera as SetUp
    // left it.
    RwCameraEndUpdate(cam->camera);
    qv27test::expectGoldenPicture("fx_explosion_rings", cam->picture(), 64, 64);
    RwCameraBeginUpdate(cam->camera);
}

namespace {
// The findEmitter hook is a captureless lambda, so it reaches the test's emitter through this
// global. It is reset to null at the end.
xParEmitter* sStars = nullptr;
}

TEST_F(hub, ABurstLeavesItsColoursInTheEmitter) {
    xParEmitterAsset asset{};
    xParEmitterPropsAsset prop{};
    xParEmitter stars{};
    stars.tasset = &asset;
    stars.prop = &prop;
    sStars = &stars;
    xFXGameHooks hooks{};
    hooks.findEmitter = [](const char* name) {
        return std::strcmp(name, "ZQ_STARS_EMIT") == 0 ? sStars : nullptr;
    };
    xFXSetGameHooks(hooks);
    // All three names resolve to the one emitter, so every emission writes into the same asset and
    // props.
    xFXFireworksInit("ZQ_STARS_EMIT", "ZQ_STARS_EMIT", "ZQ_STARS_EMIT", nullptr, nullptr);
    const xVec3 p = {1, 2, 3};
    // With no delay, the first update starts the rocket and the second moves it.
    xFXFireworksLaunch(0.0f, &p, 0.125f);
    xFXFireworksUpdate(0.0625f); // starts
    xFXFireworksUpdate(0.0625f); // flies: the trail's emission at the rocket
    EXPECT_EQ(asset.pos[0], sFirework[0].pos.x);
    EXPECT_EQ(asset.pos[1], sFirework[0].pos.y);
    // Taken before the third update: one more step of 0.0625 from here is where the burst is
    // expected.
    const xVec3 burst = sFirework[0].pos + sFirework[0].vel * 0.0625f;
    xFXFireworksUpdate(0.0625f); // bursts
    EXPECT_EQ(sFirework[0].state, 0u);
    EXPECT_NEAR(asset.pos[1], burst.y, 1e-5f);
    // The burst's colours are not restored afterwards.
    for (int c = 0; c < 3; c++) {
        // The first three colour channels each get a birth value between 128 and 255, with 75 as
        // the second value and a death value equal to the birth. The fourth runs from 255 down to
        // 0 with frequency 1.
        EXPECT_GE(prop.color_birth[c].val[0], 128.0f) << c;
        EXPECT_LE(prop.color_birth[c].val[0], 255.0f) << c;
        EXPECT_EQ(prop.color_birth[c].val[1], 75.0f) << c;
        EXPECT_EQ(prop.color_death[c].val[0], prop.color_birth[c].val[0]) << c;
    }
    EXPECT_EQ(prop.color_birth[3].val[0], 255.0f);
    EXPECT_EQ(prop.color_birth[3].freq, 1.0f);
    EXPECT_EQ(prop.color_death[3].val[0], 0.0f);
    sStars = nullptr;
}
