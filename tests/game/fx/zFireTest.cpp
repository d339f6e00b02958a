// Fire: handles, the overlap rule and rekindling, ground placement, flame dynamics, neighbour
// links, removal and compaction, smoke, discs of flames, drawing (immediate and batched
// flames, card colour and frames, palette tuning); the custom fire smoke; flame emitters.
#include "game/fx/zFire.h"

#include "core/base/xBaseKind.h"
#include "core/camera/xCamera.h"
#include "core/collision/xClumpColl.h"
#include "core/env/xEnv.h"
#include "core/env/xJSP.h"
#include "core/fx/xFX.h"
#include "core/fx/xScreenWarp.h"
#include "core/fx/xTransient.h"
#include "core/math/xRand.h"
#include "core/mem/xMemMgr.h"
#include "core/particle/xPTankPool.h"
#include "core/particle/xParticleBatch.h"
#include "core/str/xString.h"
#include "game/assetPackTest.h"
#include "game/fx/zFlameEmitter.h"
#include "game/fx/zParticleCustom.h"
#include "game/zGameTestUtil.h"
#include "game/zGlobals.h"
#include "host/gfx/hostRpPTank.h"
#include "host/gfx/hostRwRaster.h"
#include "testKit.h"
#include "tools/lib/collTreeWriter.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <deque>
#include <memory>
#include <string>
#include <vector>

using namespace qv27test;

namespace {

// Positions handed to the explode service, in call order; tests read its size to tell whether a
// spawn set off an explosion, and read its entries to tell where.
std::vector<xVec3> sExplosions;
// Stands in for the explode service, ignoring its first argument and only recording the position.
void fakeExplode(int32_t, const xVec3& p) {
    sExplosions.push_back(p);
}

// Textures returned for the two flame texture names; SetUp makes fresh 4x4 rasters for them in
// every test.
RwTexture* sFace = nullptr;
RwTexture* sFloor = nullptr;
// Cleared by tests that want every texture lookup to fail, which leaves fire without its textures.
bool sHaveTextures = true;
// Maps the hash of each flame texture name to its test texture and answers null for any other id.
RwTexture* fakeTexture(uint32_t id) {
    if (!sHaveTextures)
        return nullptr;
    if (id == xStrHash("FireLong4Volume"))
        return sFace;
    if (id == xStrHash("FireShort_4volume"))
        return sFloor;
    return nullptr;
}

// Only its address matters: it is the non-null object the lookup hands back.
int sMarker = 0;
bool sHaveMarker = false;
// Answers the marker only for that single id and only while sHaveMarker is set; the smoke tests
// toggle it to decide whether flames smoke.
const void* fakeObject(uint32_t id) {
    return sHaveMarker && id == 0x0E0896EDu ? &sMarker : nullptr;
}

// Running total of smoke puffs requested; each call adds its count, so two calls of one puff read
// as 2.
int sSmoke = 0;
void countSmoke(const xVec3*, const xVec3*, int count, float, float, float, float, float) {
    sSmoke += count;
}

// ---- Level geometry for ground placement ----

collTreeTriangle levelTri(std::array<xVec3, 3> c) {
    // Each corner is copied into the three-float corner rows, and the triangle is marked solid
    // under tree node 0.
    collTreeTriangle t{};
    for (int k = 0; k < 3; k++) {
        t.corner[k][0] = c[size_t(k)].x;
        t.corner[k][1] = c[size_t(k)].y;
        t.corner[k][2] = c[size_t(k)].z;
    }
    t.flags = XCLUMPCOLL_TRI_SOLID;
    t.node = 0;
    return t;
}

// Builds a collision tree from the given triangles and installs it as the current environment
// through gCurXEnv, so ground placement can probe it; the destructor unhooks the global before
// freeing the tree buffer, so a level must outlive every spawn that probes it.
struct level {
    collTreeOutput out;
    xJSPHeader jsp = {};
    RwBBox box = {};
    xJSPHeader* list[1] = {};
    uint32_t aid = xStrHash("FIRELEVEL");
    xEnv env = {};

    explicit level(const std::vector<collTreeTriangle>& tris) {
        collTreeOptions o;
        o.version = 5;
        std::string error;
        // A build failure is reported with the builder's message, and the constructor carries on
        // with whatever was built.
        EXPECT_TRUE(collTreeBuild(tris, o, &out, &error)) << error;
        jsp.colltree = xClumpColl_StaticBufferInit(out.body.data(), uint32_t(out.body.size()));
        // The vertex buffer is raw bytes, so its size over 12 gives the count of three-float
        // vertices.
        xClumpColl_SetVertices(jsp.colltree,
                               reinterpret_cast<const xClumpCollVertex*>(out.vertices.data()),
                               uint32_t(out.vertices.size() / 12));
        // Copies the terminating nul too, filling all four tag bytes.
        std::memcpy(jsp.tag, "JSP", 4);
        // RwBBox lists the upper corner first, so this bounds -100..100 on each axis, enough for
        // both floor and slope.
        box = {{100, 100, 100}, {-100, -100, -100}};
        list[0] = &jsp;
        env.ienv.jsp_count = 1;
        env.ienv.jsp_list = list;
        env.ienv.jsp_bound = &box;
        env.ienv.jsp_aid = &aid;
        // The environment's geometry points back at its own embedded ienv, which holds the single
        // JSP, its bound and its asset id.
        env.geom = &env.ienv;
        gCurXEnv = &env;
    }
    ~level() {
        gCurXEnv = nullptr;
        RwFree(jsp.colltree);
    }
};

// A flat floor y = 0 over x, z in -5..5, and beside it a 60-degree slope through (12, 0, z)
// over x in 10..14, both facing up.
std::vector<collTreeTriangle> floorAndSlope() {
    // k = tan 60° ≈ 1.732, so y(x) = -k(x - 12) is 0 at x = 12, about 3.46 at x = 10 and -3.46 at
    // x = 14; the surface falls towards +x, so its upward normal leans to +x.
    const float k = std::tan(60.0f * 3.14159265f / 180.0f);
    auto y = [k](float x) { return -k * (x - 12.0f); };
    // Two triangles per patch, with corners ordered so both patches face up.
    return {levelTri({xVec3{-5, 0, -5}, xVec3{-5, 0, 5}, xVec3{5, 0, -5}}),
            levelTri({xVec3{5, 0, -5}, xVec3{-5, 0, 5}, xVec3{5, 0, 5}}),
            levelTri({xVec3{10, y(10), -5}, xVec3{10, y(10), 5}, xVec3{14, y(14), -5}}),
            levelTri({xVec3{14, y(14), -5}, xVec3{10, y(10), 5}, xVec3{14, y(14), 5}})};
}

// A flat upright spawn with zero strength and resistance; callers vary only position, flags, size
// and life unless they set fields afterwards.
zFire::spawn_data spawnAt(const xVec3& pos, uint32_t flags = 0, float size = 1.0f,
                          float life = 10.0f) {
    zFire::spawn_data s = {};
    s.flags = flags;
    s.pos = pos;
    s.normal = {0, 1, 0};
    s.size = size;
    s.life = life;
    s.strength = 0.0f;
    s.resistance = 0.0f;
    return s;
}

// Gives each test a fresh fire system with fake texture, object and explode services; SetUp enters
// the memory, particle, transient and screen-warp scenes before fire, and TearDown leaves them in
// reverse, ending by popping the memory base pushed here.
class zFireTest : public ::testing::Test {
  protected:
    std::unique_ptr<zgametest::testScene> scene;
    std::unique_ptr<testCamera> cam;
    xCamScreen screen{};
    xCamScreen* saved = nullptr;
    std::vector<RwTexture*> made;

    void SetUp() override {
        ASSERT_TRUE(startKit());
        OSInit();
        xMemInit();
        xMemPushBase();
        xrand_RandomInit();
        xPTankPoolFreeEnable(true);
        xPTankPoolSceneEnter();
        xParticleBatchSceneEnter();
        // Transient region spanning x and z from -60 to 60, which covers the far flames the tests
        // place at ±40.
        const xBox box = {{-60.0f, -10.0f, -60.0f}, {60.0f, 10.0f, 60.0f}};
        xTransient::scene_enter(box);
        xScreenWarp::scene_enter();
        xFXHighDynamicRangeSetBackgroundDefault(0, 0, true);
        scene = std::make_unique<zgametest::testScene>(std::vector<uint8_t>{});
        cam = std::make_unique<testCamera>(64, 64);
        screen.camera = cam->camera;
        // The global camera screen is saved here and put back in TearDown.
        saved = gCameraScreen;
        gCameraScreen = &screen;
        // An unrotated camera looking down +z, so flames placed at positive z lie in front of it.
        globals.camera.mat = {};
        globals.camera.mat.right = {1, 0, 0};
        globals.camera.mat.up = {0, 1, 0};
        globals.camera.mat.at = {0, 0, 1};
        sFace = texture("FireLong4Volume");
        sFloor = texture("FireShort_4volume");
        sHaveTextures = true;
        sHaveMarker = false;
        sExplosions.clear();
        sSmoke = 0;
        // Services start from the defaults and then get the fakes; they are in place before
        // scene_enter and setup, which is where the texture and marker lookups are made.
        zFire::gServices = zFire::default_services();
        zFire::gServices.find_texture = fakeTexture;
        zFire::gServices.find_object = fakeObject;
        zFire::gServices.explode = fakeExplode;
        zFire::scene_enter();
        zFire::setup();
    }
    void TearDown() override {
        zFire::scene_exit();
        // Restores the default services so the fakes do not outlast the fixture.
        zFire::gServices = zFire::default_services();
        gCameraScreen = saved;
        cam.reset();
        scene.reset();
        xScreenWarp::scene_exit();
        xTransient::scene_exit();
        xPTankPoolSceneExit();
        // Textures made by texture() are destroyed only after fire has left the scene.
        for (RwTexture* t : made)
            RwTextureDestroy(t);
        xMemPopBase(-1);
    }
    // Creates a 4x4 32-bit texture with the given name and records it for destruction in TearDown.
    RwTexture* texture(const char* name) {
        RwTexture* t = RwTextureCreate(RwRasterCreate(4, 4, 32, rwRASTERTYPETEXTURE));
        std::strncpy(t->name, name, sizeof(t->name) - 1);
        made.push_back(t);
        return t;
    }
    static zFire::state_t& S() { return zFire::state(); }
    static zFlame& flame(uint32_t i) { return S().flames[i]; }
    // Returns only whether emit made a new flame; the handle is written when asked for, and is
    // empty when the flame gets none.
    static bool emit(const zFire::spawn_data& s, zFire::handle* h = nullptr) {
        bool created = false;
        const zFire::handle got = zFire::emit(s, &created);
        if (h != nullptr)
            *h = got;
        return created;
    }
};

} // namespace

// ---- Handles, overlap, rekindling ----

TEST_F(zFireTest, AHandleOnlyForKeptOrEverlastingFlames) {
    struct row {
        uint32_t flags;
        bool handle;
    } rows[] = {{0x4, true}, {0x8, true}, {0xC, true}, {0x0, false}, {0x20, false}};
    // Spawns are 10 apart, so none is refused as overlapping and all five are created.
    float x = -40.0f;
    for (const row& r : rows) {
        zFire::handle h;
        EXPECT_TRUE(emit(spawnAt({x, 0, 0}, r.flags), &h)) << r.flags;
        EXPECT_EQ(static_cast<bool>(h), r.handle) << r.flags;
        x += 10.0f;
    }
    EXPECT_EQ(S().flames_used, 5u);
}

TEST_F(zFireTest, AnEqualSpawnIsRefusedOrRekindlesAndExplodesOnlyForAQuarterSecondMore) {
    // A one-second flame at the origin; the later spawns at the same place exercise the overlap
    // rule.
    ASSERT_TRUE(emit(spawnAt({0, 0, 0}, 0, 1.0f, 1.0f)));
    EXPECT_FALSE(emit(spawnAt({0, 0, 0}, 0, 1.0f, 5.0f))) << "refused without 0x40";
    EXPECT_EQ(S().flames_used, 1u);
    EXPECT_FLOAT_EQ(flame(0).life, 1.0f);

    // Marks the flame dying so the rekindle can be seen to clear the mark.
    flame(0).flags |= ZFIRE_DYING;
    EXPECT_FALSE(emit(spawnAt({0, 0, 0}, 0x40, 1.0f, 1.125f))) << "a rekindle makes no flame";
    EXPECT_EQ(S().flames_used, 1u);
    EXPECT_FLOAT_EQ(flame(0).life, 1.125f);
    EXPECT_EQ(flame(0).flags & ZFIRE_DYING, 0u);
    EXPECT_TRUE(sExplosions.empty());

    // 0x60 adds the explosion bit to the rekindle bit; the new life is only 0.125 above the old
    // 1.125, so no explosion.
    EXPECT_FALSE(emit(spawnAt({0, 0, 0}, 0x60, 1.0f, 1.25f))) << "grows by 0.125";
    EXPECT_TRUE(sExplosions.empty());
    EXPECT_FLOAT_EQ(flame(0).life, 1.25f);
    // Now 0.25 above 1.25: the rekindle sets off one explosion at the flame's place.
    EXPECT_FALSE(emit(spawnAt({0, 0, 0}, 0x60, 1.0f, 1.5f))) << "grows by 0.25";
    ASSERT_EQ(sExplosions.size(), 1u);
    EXPECT_FLOAT_EQ(sExplosions[0].x, 0.0f);
    EXPECT_FLOAT_EQ(flame(0).life, 1.5f);
    EXPECT_FALSE(emit(spawnAt({0, 0, 0}, 0x60, 1.0f, 1.0f))) << "a shorter life changes nothing";
    EXPECT_FLOAT_EQ(flame(0).life, 1.5f);

    // An everlasting flame is never rekindled; 0x2 skips the test and makes a second flame.
    EXPECT_TRUE(emit(spawnAt({0, 0, 0}, 0x2, 1.0f, 1.0f)));
    EXPECT_EQ(S().flames_used, 2u);
}

TEST_F(zFireTest, AFlameWithTheExplosionBitSetsItOffWhereItStarts) {
    ASSERT_TRUE(emit(spawnAt({3, 1, 4}, 0x20)));
    ASSERT_EQ(sExplosions.size(), 1u);
    EXPECT_FLOAT_EQ(sExplosions[0].x, 3.0f);
    EXPECT_FLOAT_EQ(sExplosions[0].z, 4.0f);
}

TEST_F(zFireTest, GroundPlacementFindsTheFloorAndLimitsTheSlope) {
    level lv(floorAndSlope());
    scene->scene.env = &lv.env;
    // Nothing within 10 below: no flame.
    EXPECT_FALSE(emit(spawnAt({30, 3, 0}, 0x1, 0.5f)));
    EXPECT_FALSE(emit(spawnAt({0, 11, 0}, 0x1, 0.5f))) << "the floor lies 11 below";
    EXPECT_EQ(S().flames_used, 0u);

    ASSERT_TRUE(emit(spawnAt({0, 3, 0}, 0x1, 0.5f)));
    // A placed flame sits 0.1 above the floor it found, not at the spawn height of 3.
    EXPECT_NEAR(flame(0).pos.y, 0.1f, 1e-4f);
    EXPECT_NEAR(flame(0).normal.y, 1.0f, 1e-5f);

    ASSERT_TRUE(emit(spawnAt({12, 3, 0}, 0x1, 0.5f)));
    const zFlame& f = flame(1);
    // The slope's own normal has y = cos 60° = 0.5; the flame's is held to cos 45° ≈ 0.7071, so x²
    // + z² is 0.5 and the tilt is capped at 45 degrees.
    EXPECT_FLOAT_EQ(f.normal.y, 0.7071068f);
    EXPECT_NEAR(f.normal.x * f.normal.x + f.normal.z * f.normal.z, 0.5f, 1e-5f);
    EXPECT_GT(f.normal.x, 0.0f) << "the slope's direction is kept";
    // Unhooks the level from the scene before the level is destroyed at the end of the test.
    scene->scene.env = nullptr;
}

// ---- Dynamics ----

TEST_F(zFireTest, ANewFlameGrowsToHalfStrengthInHalfASecondOrLaterWithResistance) {
    // 50 and 75 frames at dt 0.01 are 0.5 s and 0.75 s.
    struct row {
        float resistance;
        int frames_to_half; // at dt 1/100
    } rows[] = {{0.0f, 50}, {0.25f, 75}};
    float x = -20.0f;
    for (const row& r : rows) {
        // Each row starts from an empty pool, so its flame is always in slot 0.
        zFire::reset();
        zFire::spawn_data s = spawnAt({x, 0, 0}, 0x80);
        s.resistance = r.resistance;
        ASSERT_TRUE(emit(s));
        for (int i = 0; i < r.frames_to_half - 1; i++)
            zFire::update(0.01f);
        // One frame short, strength is still clearly below half, so the row's frame count is
        // exact.
        EXPECT_LT(flame(0).strength, 0.5f - 1e-4f) << r.resistance;
        zFire::update(0.01f);
        EXPECT_NEAR(flame(0).strength, 0.5f, 1e-4f) << r.resistance;
        // Another second at dt 0.01, well within the flame's 10-second life.
        for (int i = 0; i < 100; i++)
            zFire::update(0.01f);
        EXPECT_NEAR(flame(0).strength, 0.5f, 1e-4f) << "stays while its life lasts";
        x += 20.0f;
    }
}

TEST_F(zFireTest, AFullStrengthFlameDecaysTowardsHalf) {
    zFire::spawn_data s = spawnAt({0, 0, 0}, 0x80);
    s.strength = 1.0f;
    ASSERT_TRUE(emit(s));
    zFire::update(0.1f);
    // exp(-0.1) - 0.03 ≈ 0.9048 - 0.03 = 0.8748 after one 0.1 s step.
    EXPECT_NEAR(flame(0).strength, std::exp(-0.1f) - 0.03f, 1e-6f);
}

// Rising at 4 a second (0 to 1 in 0.25 s) and falling at 2 a second (1 to 0 in 0.5 s); the
// strength is held where it stays of itself: at 0.5, and at 0 for a dying flame.
TEST_F(zFireTest, IntensityRisesInAQuarterSecondAndFallsInHalfASecond) {
    zFire::spawn_data s = spawnAt({0, 0, 0}, 0x80 | 0x8);
    s.strength = 0.5f;
    ASSERT_TRUE(emit(s));
    zFlame& f = flame(0);
    // Intensity starts from zero while strength is 0.5, so it must climb to meet it.
    f.intensity = 0.0f;
    for (int i = 0; i < 4; i++)
        zFire::update(0.025f);
    // 4 steps of 0.025 s = 0.1 s; at 4 a second that gives 0.4.
    EXPECT_NEAR(f.intensity, 0.4f, 1e-5f);
    // The fifth step would carry intensity to 0.5, where it is held because strength is 0.5.
    zFire::update(0.025f);
    EXPECT_NEAR(f.intensity, 0.5f, 1e-6f) << "0.125 s for half";
    EXPECT_NEAR(f.strength, 0.5f, 1e-6f);

    // Dying with zero strength, the intensity must fall from 1.
    f.flags |= ZFIRE_DYING;
    f.strength = 0.0f;
    f.intensity = 1.0f;
    for (int i = 0; i < 9; i++)
        zFire::update(0.05f);
    // 9 steps of 0.05 s = 0.45 s; at 2 a second that takes 0.9 off, leaving 0.1.
    EXPECT_NEAR(f.intensity, 0.1f, 1e-5f);
    zFire::update(0.05f);
    EXPECT_NEAR(f.intensity, 0.0f, 1e-6f) << "0.5 s";
}

TEST_F(zFireTest, ADyingFlameGoesWhenItsIntensityReachesZeroUnlessKept) {
    // A short-lived weak flame at x -10, and next the same spawn with ZFIRE_KEEP at x 10.
    zFire::spawn_data s = spawnAt({-10, 0, 0}, 0x80, 1.0f, 0.1f);
    s.strength = 0.25f;
    ASSERT_TRUE(emit(s));
    s.pos = {10, 0, 0};
    s.flags |= ZFIRE_KEEP;
    ASSERT_TRUE(emit(s));
    // Up to 3 seconds, stopping as soon as one flame is gone.
    for (int i = 0; i < 300 && S().flames_used > 1; i++)
        zFire::update(0.01f);
    ASSERT_EQ(S().flames_used, 1u);
    // Removal compacts the array, so the surviving flame ends up in slot 0 whichever slot it had.
    EXPECT_FLOAT_EQ(flame(0).pos.x, 10.0f) << "the kept flame stays";
    EXPECT_NE(flame(0).flags & ZFIRE_DYING, 0u);
}

// ---- Neighbours, removal, handles ----

TEST_F(zFireTest, ASeventhNeighbourIsRefusedAndLinksAreMutual) {
    // A centre flame and six around it within reach, then a seventh.
    ASSERT_TRUE(emit(spawnAt({0, 0, 0}, 0x82)));
    // Six flames 60 degrees apart on a circle of radius 2, so each lies 2 from the centre and 2
    // from its two ring neighbours; 0x2 lets them all be made despite being so near.
    for (int j = 0; j < 6; j++) {
        const float a = j * 3.14159265f / 3.0f;
        ASSERT_TRUE(emit(spawnAt({2.0f * std::sin(a), 0, 2.0f * std::cos(a)}, 0x82)));
    }
    EXPECT_EQ(flame(0).nearby_count, 6);
    // 1.5 from the centre, nearer than the ring, yet the centre already holds six links and
    // refuses it.
    ASSERT_TRUE(emit(spawnAt({0, 0, -1.5f}, 0x82)));
    const zFlame& seventh = flame(7);
    for (int i = 0; i < seventh.nearby_count; i++)
        EXPECT_NE(seventh.nearby[i], &flame(0));
    EXPECT_EQ(flame(0).nearby_count, 6);
    // Every link anywhere must have its partner linking back.
    for (uint32_t i = 0; i < S().flames_used; i++)
        for (int k = 0; k < flame(i).nearby_count; k++) {
            const zFlame& n = *flame(i).nearby[k];
            bool back = false;
            for (int m = 0; m < n.nearby_count; m++)
                back |= n.nearby[m] == &flame(i);
            EXPECT_TRUE(back) << i;
        }
}

TEST_F(zFireTest, AMovedFlamesHandleStillDestroysItAndAGoneHandleDoesNothing) {
    zFire::handle h[3];
    // Handles h[0..2] for flames at x 0, 10 and 20 in slots 0..2.
    for (int i = 0; i < 3; i++)
        ASSERT_TRUE(emit(spawnAt({i * 10.0f, 0, 0}, 0x4), &h[i]));
    zFire::destroy(h[0]);
    ASSERT_EQ(S().flames_used, 2u);
    EXPECT_FLOAT_EQ(flame(0).pos.x, 20.0f) << "the last flame moved into the first slot";
    // The handle follows its flame into its new slot.
    EXPECT_EQ(zFire::flame_of(h[2]), &flame(0));
    zFire::destroy(h[2]);
    ASSERT_EQ(S().flames_used, 1u);
    // Destroying the flame now in slot 0 moves the x = 10 flame down from slot 1.
    EXPECT_FLOAT_EQ(flame(0).pos.x, 10.0f);
    zFire::destroy(h[2]); // gone: nothing
    zFire::destroy(h[0]);
    EXPECT_EQ(S().flames_used, 1u);
    // The one survivor's handle still resolves after all the moves.
    EXPECT_EQ(zFire::flame_of(h[1]), &flame(0));
}

TEST_F(zFireTest, ResetEndsTheFlamesShimmersAndTreeEntries) {
    ASSERT_TRUE(emit(spawnAt({0, 0, 0}, 0x4)));
    ASSERT_TRUE(emit(spawnAt({10, 0, 0}, 0x0)));
    // One screen-warp shimmer per flame.
    EXPECT_EQ(xScreenWarp::active_count(), 2);
    zFire::reset();
    EXPECT_EQ(S().flames_used, 0u);
    EXPECT_EQ(xScreenWarp::active_count(), 0);
    // The places are free again: the same spawns make flames.
    EXPECT_TRUE(emit(spawnAt({0, 0, 0}, 0x0)));
    EXPECT_TRUE(emit(spawnAt({10, 0, 0}, 0x0)));
}

// ---- Smoke ----

TEST_F(zFireTest, SmokeTwiceASecondAtHalfIntensityAndNoneAtASteadyFull) {
    // The marker must be visible when setup runs, so setup is called again after setting it.
    sHaveMarker = true;
    zFire::setup();
    zFire::gServices.smoke = countSmoke;
    zFire::spawn_data s = spawnAt({0, 0, 0}, 0x88);
    s.strength = 0.5f;
    ASSERT_TRUE(emit(s));
    // Zeroing the accumulator makes the count start from nothing: eight steps of 0.125 s are one
    // second, giving two puffs.
    flame(0).smoke_accum = 0.0f;
    for (int i = 0; i < 8; i++)
        zFire::update(0.125f);
    EXPECT_EQ(sSmoke, 2);
    EXPECT_NEAR(flame(0).intensity, 0.5f, 1e-6f);

    zFire::reset();
    sSmoke = 0;
    s.strength = 1.0f;
    ASSERT_TRUE(emit(s));
    zFlame& f = flame(0);
    // Fed plenty of heat, the flame stays at full strength and intensity.
    for (int i = 0; i < 100; i++) {
        // Heat is refilled before every step so the flame never weakens.
        f.heat = 1.0f;
        zFire::update(0.01f);
    }
    EXPECT_FLOAT_EQ(f.intensity, 1.0f);
    EXPECT_EQ(sSmoke, 0);
}

TEST_F(zFireTest, NoSmokeWithoutTheMarker) {
    zFire::gServices.smoke = countSmoke;
    ASSERT_TRUE(emit(spawnAt({0, 0, 0}, 0x80)));
    for (int i = 0; i < 100; i++)
        zFire::update(0.01f);
    EXPECT_EQ(sSmoke, 0);
}

// ---- Discs ----

TEST_F(zFireTest, ADiscOfRadiusThreeWithSizeOneLaysSevenFlames) {
    // 0x82 includes the bit that skips the overlap test, so the disc's flames can sit close
    // together.
    zFire::spawn_data s = spawnAt({}, 0x82);
    zFire::emit_sphere(s, {0, 0, 0}, 3.0f);
    ASSERT_EQ(S().flames_used, 7u);
    // Seven flames, each within 2.01 of the centre in the ground plane, inside the disc radius of
    // 3.
    for (uint32_t i = 0; i < 7; i++)
        EXPECT_LE(std::hypot(flame(i).pos.x, flame(i).pos.z), 2.01f + 1e-4f);
    zFire::reset();
    zFire::emit_sphere(s, {0, 0, 0}, 0.8f);
    EXPECT_EQ(S().flames_used, 0u) << "R below 0.875 size";
}

// Flame size, radius and centre of a disc come from pack data (fire fragments, reactive
// genres). A tiny flame over a wide disc, or a huge ratio either way, lays flames only until
// the pool is full and then stops; a size of 0 or below, or anything not finite, lays none.
// Either way a flame burning elsewhere keeps burning and the frame goes on.
TEST_F(zFireTest, ADiscOfBadNumbersFillsThePoolAtMostAndLeavesOtherFlamesAlone) {
    const float inf = INFINITY, nan = NAN;
    struct row {
        float size, radius;
        xVec3 centre;
        uint32_t lays; // flames the disc adds; ~0u: some, up to the pool's room
    } rows[] = {
        {0.0001f, 5.0f, {0, 0, 0}, 499}, // some 10^9 lattice points: the pool's room, quickly
        {1e-30f, 5.0f, {0, 0, 0}, 499},  // a ratio past every int
        {1.0f, 1e30f, {0, 0, 0}, ~0u},   // the same the other way round, flames far out
        {0.0f, 5.0f, {0, 0, 0}, 0},      {-1.0f, 5.0f, {0, 0, 0}, 0},  {nan, 5.0f, {0, 0, 0}, 0},
        {inf, 5.0f, {0, 0, 0}, 0},       {1.0f, 0.0f, {0, 0, 0}, 0},   {1.0f, -5.0f, {0, 0, 0}, 0},
        {1.0f, nan, {0, 0, 0}, 0},       {1.0f, inf, {0, 0, 0}, 0},    {1.0f, -inf, {0, 0, 0}, 0},
        {1.0f, 5.0f, {nan, 0, 0}, 0},    {1.0f, 5.0f, {0, inf, 0}, 0},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(testing::Message() << "size " << r.size << " radius " << r.radius << " centre "
                                        << r.centre.x << "," << r.centre.y);
        zFire::reset();
        zFire::handle elsewhere;
        // A handled flame far from the disc; it must come through every row untouched.
        ASSERT_TRUE(emit(spawnAt({40, 0, 40}, 0xC), &elsewhere));
        zFire::spawn_data s = spawnAt({}, 0x82, r.size);
        zFire::emit_sphere(s, r.centre, r.radius);
        // Rows marked ~0u only bound the count: at least one disc flame, and no more than the
        // pool.
        if (r.lays == ~0u) {
            EXPECT_GE(S().flames_used, 2u);
            EXPECT_LE(S().flames_used, zFire::FLAMES_SIZE);
        } else {
            EXPECT_EQ(S().flames_used, 1u + r.lays);
        }
        // One update runs a frame with whatever the disc laid before the far flame is checked.
        zFire::update(1.0f / 60.0f);
        zFlame* kept = zFire::flame_of(elsewhere);
        ASSERT_NE(kept, nullptr);
        EXPECT_EQ(kept->pos.x, 40.0f);
        zFire::destroy(elsewhere);
        // After destroy the handle resolves to nothing.
        EXPECT_EQ(zFire::flame_of(elsewhere), nullptr);
    }
}

TEST_F(zFireTest, WithoutTheShortFlameTextureThereIsNoFire) {
    // Fire is restarted with every texture lookup failing, so setup runs without textures.
    zFire::scene_exit();
    sHaveTextures = false;
    zFire::scene_enter();
    zFire::setup();
    EXPECT_FALSE(S().enabled);
    // Starts true so the false afterwards shows emit wrote it.
    bool created = true;
    EXPECT_FALSE(static_cast<bool>(zFire::emit(spawnAt({0, 0, 0}, 0xC), &created)));
    EXPECT_FALSE(created);
    zFire::emit_sphere(spawnAt({}, 0), {0, 0, 0}, 3.0f);
    zFire::update(0.1f);
    EXPECT_EQ(S().flames_used, 0u);
}

// ---- Drawing ----

TEST_F(zFireTest, OfSeventyFlamesNearTheCamera64GoImmediateAndSixToTanks) {
    for (int i = 0; i < 70; i++) {
        // Ten columns 0.3 apart and seven rows from z 3 to 4.8, all in front of the camera; 0x82
        // lets them crowd together and full strength makes each one drawn.
        zFire::spawn_data s = spawnAt({(i % 10) * 0.3f - 1.5f, 0, 3.0f + (i / 10) * 0.3f}, 0x82);
        s.strength = 1.0f;
        ASSERT_TRUE(emit(s));
    }
    hostRpPTankClearDrawLog();
    zFire::pre_render();
    // The immediate list takes 64 of the 70, leaving 6 for the particle tanks.
    EXPECT_EQ(S().im_flames_size, 64);
    xPTankPoolRender();
    int tall = 0, low = 0;
    for (int i = 0; i < hostRpPTankDrawCount(); i++) {
        const hostRpPTankDraw& d = hostRpPTankDrawLog()[i];
        // Counts cards per texture across every tank draw in the log.
        if (d.texture == sFace)
            tall += d.count;
        if (d.texture == sFloor)
            low += d.count;
    }
    EXPECT_EQ(tall, 6);
    // Six face cards and twelve floor cards for the six batched flames: twice as many floor cards
    // as face cards.
    EXPECT_EQ(low, 12);
}

TEST_F(zFireTest, CardColourFollowsTheGlowAndBrightness) {
    zFlame f = {};
    uint8_t c[4];
    f.brightness = 0.5f;
    // With a glow of 25 the alpha is 25 both at brightness 0.5 and at 0.85.
    zFire::card_color(f, 25, c);
    EXPECT_EQ(c[3], 25);
    f.brightness = 0.85f;
    zFire::card_color(f, 25, c);
    EXPECT_EQ(c[3], 25);
    // A glow of 0 at brightness 0.85 gives alpha 17, and red and green 217.
    zFire::card_color(f, 0, c);
    EXPECT_EQ(c[3], 17);
    EXPECT_EQ(c[0], 217);
    EXPECT_EQ(c[1], 217);
}

TEST_F(zFireTest, Frame35ShowsColumnThreeRowZero) {
    int32_t col = -1, row = -1;
    zFire::frame_rect(35, col, row);
    EXPECT_EQ(col, 3);
    EXPECT_EQ(row, 0);
    // Frame 30 falls on column 2, row 7, a later row than frame 35 despite the smaller number.
    zFire::frame_rect(30, col, row);
    EXPECT_EQ(col, 2);
    EXPECT_EQ(row, 7);
}

TEST_F(zFireTest, PalettesAreTunedOnlyWhenTheGlowChanges) {
    // The second pre_render at the same glow does no tuning.
    zFire::pre_render();
    zFire::pre_render();
    EXPECT_EQ(zFire::palette_tunings(), 1);
    // Changing the background default changes the glow, so the next pre_render tunes once more and
    // the one after it does not.
    xFXHighDynamicRangeSetBackgroundDefault(5, 5, true);
    zFire::pre_render();
    zFire::pre_render();
    EXPECT_EQ(zFire::palette_tunings(), 2);
}

// ---- Custom particles: fire smoke ----

namespace {

// Adds the custom particle scene on top of the fire fixture.
class zParticleCustomTest : public zFireTest {
  protected:
    void SetUp() override {
        zFireTest::SetUp();
        zParticleCustomSceneEnter();
    }
    // Emits one extra record only to learn where the next free record starts, then steps back over
    // the records just emitted; this relies on a system's records lying one after another, and
    // leaves the extra record in the batch.
    static zFireSmokeParticle* records(int emitted) {
        uint8_t* next = nullptr;
        if (xParticleBatchEmit(zParticleCustomSystem(ZPCUSTOM_FIRE_SMOKE), 1, &next) != 1)
            return nullptr;
        return reinterpret_cast<zFireSmokeParticle*>(next) - emitted;
    }
};

} // namespace

TEST_F(zParticleCustomTest, FiveSystemsInTheirOrderWithTheirDescriptions) {
    struct row {
        ptank_group_type format;
        uint32_t src, dst, flags, order;
    } rows[] = {{PGT_POS_COLOR_SIZE, 2, 2, 0xC, 8},
                {PGT_COLOR_MAT, 2, 2, 0xC, 8},
                {PGT_POS_COLOR_SIZE, 5, 6, 6, 0},
                {PGT_POS_COLOR_SIZE_UV2, 5, 6, 4, 6},
                {PGT_POS_COLOR_SIZE, 5, 6, 4, 6}};
    // The batcher sets a system's client up when it holds particles.
    for (int k = 0; k < ZPCUSTOM_KINDS; k++) {
        // Each kind gets one zeroed particle with a life of one second, so pre-render has a
        // particle to set its client up for.
        uint8_t* p = nullptr;
        ASSERT_EQ(
            xParticleBatchEmit(zParticleCustomSystem(static_cast<zParticleCustomKind>(k)), 1, &p),
            1);
        std::memset(p, 0, 32);
        reinterpret_cast<zFireSmokeParticle*>(p)->inv_life = 1.0f;
    }
    xParticleBatchPreRender(0.0f);
    for (int k = 0; k < ZPCUSTOM_KINDS; k++) {
        const int32_t sys = zParticleCustomSystem(static_cast<zParticleCustomKind>(k));
        ASSERT_GE(sys, 0) << k;
        // No two kinds share a system.
        for (int j = 0; j < k; j++)
            EXPECT_NE(sys, zParticleCustomSystem(static_cast<zParticleCustomKind>(j)));
        const ptank_pool_client* c =
            static_cast<const ptank_pool_client*>(xParticleBatchClientOf(sys));
        ASSERT_NE(c, nullptr);
        EXPECT_EQ(c->type, rows[k].format) << k;
        EXPECT_EQ(c->src_blend, rows[k].src) << k;
        EXPECT_EQ(c->dst_blend, rows[k].dst) << k;
        EXPECT_EQ(c->flags, rows[k].flags) << k;
        // Every kind shares the first sort key; only the second differs between them.
        EXPECT_EQ(c->sort_key1, 0x484F424Fu) << k;
        EXPECT_EQ(c->sort_key2, rows[k].order) << k;
    }
    zParticleCustomUpdate(0.1f);
    // After a 0.1 s update the dust decay factor is e^-0.5.
    EXPECT_NEAR(zParticleCustomDustDecay(), std::exp(-0.5f), 1e-6f);
}

TEST_F(zParticleCustomTest, FireSmokeAgesSpreadOverTheTimeSpan) {
    const xVec3 pos[4] = {{1, 2, 3}, {4, 5, 6}, {7, 8, 9}, {0, 0, 0}};
    const xVec3 vel[4] = {{0, 2, 0}, {0, 2, 0}, {0, 2, 0}, {0, 2, 0}};
    // One puff over a 0.1 s span: its age stays 0, its life lies in 1.3..1.5 and its size in
    // 1.0..1.5.
    zParticleCustomEmitFireSmoke(pos, vel, 1, 1.3f, 0.2f, 1.0f, 0.5f, 0.1f);
    zFireSmokeParticle* p = records(1);
    ASSERT_NE(p, nullptr);
    EXPECT_FLOAT_EQ(p[0].age, 0.0f);
    EXPECT_FLOAT_EQ(p[0].start_pos.y, 2.0f);
    EXPECT_GE(1.0f / p[0].inv_life, 1.3f - 1e-5f);
    EXPECT_LT(1.0f / p[0].inv_life, 1.5f + 1e-5f);
    EXPECT_GE(p[0].start_size, 1.0f);
    EXPECT_LT(p[0].start_size, 1.5f);

    xParticleBatchReset();
    // A span of 0 gives every puff age 0 at its own position.
    zParticleCustomEmitFireSmoke(pos, vel, 3, 1.3f, 0.2f, 1.0f, 0.5f, 0.0f);
    p = records(3);
    ASSERT_NE(p, nullptr);
    for (int i = 0; i < 3; i++) {
        EXPECT_FLOAT_EQ(p[i].age, 0.0f) << i;
        EXPECT_FLOAT_EQ(p[i].start_pos.x, pos[i].x) << i;
    }

    xParticleBatchReset();
    zParticleCustomEmitFireSmoke(pos, vel, 4, 1.3f, 0.2f, 1.0f, 0.5f, 0.4f);
    p = records(4);
    ASSERT_NE(p, nullptr);
    // With a 0.4 s span over four puffs the last is aged 0.3, and its start is moved along
    // velocity 2 by that age: 0 + 2 × 0.3 = 0.6.
    EXPECT_FLOAT_EQ(p[3].age, 0.3f);
    EXPECT_FLOAT_EQ(p[3].start_pos.y, 0.6f) << "moved along its velocity by its age";
}

TEST_F(zParticleCustomTest, MirroringFollowsBitsTwoAndThreeOfTheThirdDraw) {
    const xVec3 pos = {0, 0, 5}, vel = {0, 1, 0};
    int flipped_u = 0, flipped_v = 0;
    for (int n = 0; n < 64; n++) {
        xParticleBatchReset();
        // The random state is saved, three values drawn, then restored, so the emit draws the same
        // sequence and its third value is r3.
        const xRandSnapshot before = xrand_Save();
        xrand_GenRandInt32();
        xrand_GenRandInt32();
        const uint32_t r3 = xrand_GenRandInt32();
        xrand_Restore(before);
        zParticleCustomEmitFireSmoke(&pos, &vel, 1, 1.3f, 0.2f, 1.0f, 0.5f, 0.0f);
        const zFireSmokeParticle* p = records(1);
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(p[0].mirror_u, (r3 & 4) ? -1 : 1);
        EXPECT_EQ(p[0].mirror_v, (r3 & 8) ? -1 : 1);
        flipped_u += p[0].mirror_u < 0;
        flipped_v += p[0].mirror_v < 0;
    }
    // Over 64 runs each mirror is flipped neither rarely nor nearly always, so both outcomes
    // occur.
    EXPECT_GT(flipped_u, 16);
    EXPECT_LT(flipped_u, 48);
    EXPECT_GT(flipped_v, 16);
    EXPECT_LT(flipped_v, 48);
}

TEST_F(zParticleCustomTest, HalfwayAFireSmokePuffIsOpaqueAndOneAndAHalfTimesItsSize) {
    zFireSmokeParticle p[2] = {};
    p[0].inv_life = 1.0f;
    p[0].start_size = 0.5f;
    p[0].start_pos = {0, 0, 5};
    p[0].mirror_u = -1;
    p[0].mirror_v = 1;
    p[1] = p[0];
    p[1].age = 0.9f; // dies at this step
    ptank_pool_client client(PGT_POS_COLOR_SIZE);
    client.texture = sFloor;
    // A 0.5 s update: the first puff reaches age 0.5, half its one-second life, while the second
    // passes its end and is dropped.
    const int32_t kept =
        zParticleCustomUpdateFireSmoke(reinterpret_cast<uint8_t*>(p), 2, client, nullptr, 0.5f);
    // Flushing builds the client's tank so its colour and size can be read back.
    client.flush();
    EXPECT_EQ(kept, 1);
    ASSERT_NE(client.ptank, nullptr);
    RpPTankLockStruct l{};
    ASSERT_TRUE(RpPTankAtomicLock(client.ptank, &l, rpPTANKDFLAGCOLOR, rpPTANKLOCKREAD));
    const RwRGBA col = *reinterpret_cast<const RwRGBA*>(l.data);
    RpPTankAtomicUnlock(client.ptank);
    // Halfway through its life the puff has full alpha and red 0x66.
    EXPECT_EQ(col.alpha, 255);
    EXPECT_EQ(col.red, 0x66);
    ASSERT_TRUE(RpPTankAtomicLock(client.ptank, &l, rpPTANKDFLAGSIZE, rpPTANKLOCKREAD));
    const RwV2d size = *reinterpret_cast<const RwV2d*>(l.data);
    RpPTankAtomicUnlock(client.ptank);
    // Size is 1.5 × 0.5 = 0.75, its x sign taken from mirror_u = -1.
    EXPECT_FLOAT_EQ(size.x, -0.75f);
    EXPECT_FLOAT_EQ(size.y, 0.75f);
}

// ---- Flame emitters ----

namespace {

// Serialises a flame emitter record: a fixed part of 0x44 bytes (id, byte 78 and the link count, a
// 1, the type hash, flags, position, three zero floats, size, then one word and two floats),
// followed by 32 zero bytes per link.
std::vector<uint8_t> emitterAsset(uint32_t id, uint32_t flags, const xVec3& pos, const xVec3& size,
                                  uint16_t links = 0) {
    assetpack::bytes b;
    b.u32(id).u8(78).u8(static_cast<uint8_t>(links)).u16(1);
    b.u32(xStrHash("game_object:flame_emitter")).u16(0).u16(0);
    b.u32(flags);
    b.f32(pos.x).f32(pos.y).f32(pos.z);
    b.f32(0).f32(0).f32(0);
    b.f32(size.x).f32(size.y).f32(size.z);
    b.u32(0).f32(0).f32(0);
    for (uint16_t i = 0; i < links; i++)
        for (int k = 0; k < 8; k++)
            b.u32(0);
    return b.v;
}

class zFlameEmitterTest : public zFireTest {
  protected:
    // A deque keeps earlier buffers at their addresses as more are added, which matters because
    // load keeps a view into the bytes.
    std::deque<std::vector<uint8_t>> assets;
    zFlameEmitter load(const std::vector<uint8_t>& bytes) {
        assets.push_back(bytes);
        zFlameEmitter e{};
        e.base.kind = &zFlameEmitterKind;
        zFlameEmitter::load(e, xAssetView(assets.back().data(), uint32_t(assets.back().size())));
        // Capacity is set to -1 after loading, so any later value is what switching on allotted.
        e.capacity = -1;
        return e;
    }
    static void send(zFlameEmitter& e, uint32_t event) {
        // Delivers the event with no sender and no parameters.
        zFlameEmitter::cb_dispatch(nullptr, &e.base, event, nullptr, xParamWidget::none(), 0);
    }
};

} // namespace

TEST_F(zFlameEmitterTest, TheRowFollowsTheLongerHorizontalSide) {
    struct row {
        xVec3 size;
        uint32_t flames;
        float radius;
        xVec3 first, step;
    } rows[] = {
        {{10, 2, 3}, 3, 1.5f, {-3, 0, 0}, {3, 0, 0}},
        {{0.5f, 1, 0.5f}, 1, 0.5f, {0, 0, 0}, {0, 0, 0}},
        {{2, 1, 20}, 10, 1.0f, {0, 0, -9}, {0, 0, 2}},
    };
    for (const row& r : rows) {
        zFire::reset();
        // Radius is half the shorter horizontal side and flames step by twice that along the
        // longer side, centred on the emitter: a 10 × 3 box gives radius 1.5 and 3 flames at x -3,
        // 0 and 3.
        zFlameEmitter e = load(emitterAsset(0x100, 0, {0, 0, 0}, r.size));
        send(e, 3);
        ASSERT_EQ(S().flames_used, r.flames) << r.size.x;
        EXPECT_EQ(e.count, static_cast<int32_t>(r.flames));
        for (uint32_t i = 0; i < r.flames; i++) {
            EXPECT_FLOAT_EQ(flame(i).size, r.radius);
            EXPECT_NEAR(flame(i).pos.x, r.first.x + r.step.x * i, 1e-4f) << i;
            EXPECT_NEAR(flame(i).pos.z, r.first.z + r.step.z * i, 1e-4f) << i;
            // Every emitted flame carries all three bits of 0x8C.
            EXPECT_EQ(flame(i).flags & 0x8C, 0x8Cu);
        }
    }
}

TEST_F(zFlameEmitterTest, OnTwiceMakesThemOnceOffDestroysAllAndOnAgainReusesTheArray) {
    zFlameEmitter e = load(emitterAsset(0x100, 0, {0, 0, 0}, {10, 2, 3}));
    send(e, 38);
    // The second 38 adds nothing: three flames and three explosions in all.
    send(e, 38);
    EXPECT_EQ(S().flames_used, 3u);
    EXPECT_EQ(sExplosions.size(), 3u) << "On adds 0x20";
    for (uint32_t i = 0; i < 3; i++)
        EXPECT_NE(flame(i).flags & ZFIRE_EXPLODE, 0u);
    // The handle array is remembered to check that the next switch-on reuses it.
    zFire::handle* array = e.handles;
    send(e, 39);
    EXPECT_EQ(S().flames_used, 0u);
    EXPECT_EQ(e.count, 0);
    EXPECT_EQ(e.state & ZFLAMEEMIT_BURNING, 0u);
    send(e, 38);
    EXPECT_EQ(S().flames_used, 3u);
    EXPECT_EQ(e.handles, array);
}

TEST_F(zFlameEmitterTest, ResetFollowsAssetBitOne) {
    zFlameEmitter on = load(emitterAsset(0x100, 0x2, {0, 0, 0}, {10, 2, 3}));
    zFlameEmitter off = load(emitterAsset(0x101, 0x0, {20, 0, 0}, {10, 2, 3}));
    // The emitter whose asset has bit 0x2 is burning after event 10.
    send(on, 10);
    EXPECT_NE(on.state & ZFLAMEEMIT_BURNING, 0u);
    // The other is made to burn by event 3 before event 10; afterwards it is not burning, and
    // three flames remain in all.
    send(off, 3);
    send(off, 10);
    EXPECT_EQ(off.state & ZFLAMEEMIT_BURNING, 0u);
    EXPECT_EQ(S().flames_used, 3u);
}

TEST_F(zFlameEmitterTest, WithoutFireOnlyTheBitChanges) {
    zFire::scene_exit();
    sHaveTextures = false;
    zFire::scene_enter();
    // Loaded after a restart with texture lookups failing; the emitter then lays no flames.
    zFlameEmitter e = load(emitterAsset(0x100, 0, {0, 0, 0}, {10, 2, 3}));
    send(e, 38);
    EXPECT_NE(e.state & ZFLAMEEMIT_BURNING, 0u);
    EXPECT_EQ(e.count, 0);
    send(e, 39);
    EXPECT_EQ(e.state & ZFLAMEEMIT_BURNING, 0u);
}

// A box side turns into a flame count: reckoned as a float, at least one and at most the
// fire's pool, so a side that is no number, infinite or vast neither overflows the handle
// array nor walks for ever; a spacing that is no number is the narrowest. A flame burning
// elsewhere is untouched, and switching off puts out exactly the emitter's own.
TEST_F(zFlameEmitterTest, BoxSidesOfBadNumbersMakeOneToAPoolOfFlames) {
    const float inf = INFINITY, nan = NAN;
    // The pool size as a float, for box sides that need exactly a pool of flames or just over.
    const float pool = static_cast<float>(zFire::FLAMES_SIZE);
    struct row {
        xVec3 size;
        int32_t capacity; // the handles it keeps room for
    } rows[] = {
        {{536870976.0f, 2, 1}, 500}, // 2^29 + 64: 8 bytes a handle overflow 32 bits
        {{1e30f, 2, 3}, 500},
        {{1, 2, 1e30f}, 500},
        {{inf, 2, 3}, 1},
        {{nan, 2, 3}, 1},
        {{3, 2, nan}, 3},
        {{-5, 2, 3}, 3},
        {{0, 0, 0}, 1},
        {{1e-30f, 2, 1e-30f}, 1},
        {{-inf, 2, -inf}, 1},
        {{pool * 5.0f, 2, 5}, 500},
        {{pool * 5.0f + 5.0f, 2, 5}, 500},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(testing::Message() << "size " << r.size.x << ", " << r.size.z);
        zFire::reset();
        zFire::handle elsewhere;
        // A handled flame at x -40, away from the emitter at the origin.
        ASSERT_TRUE(emit(spawnAt({-40, 0, -40}, 0xC), &elsewhere));
        zFlameEmitter e = load(emitterAsset(0x100, 0, {0, 0, 0}, r.size));
        send(e, 3);
        // The handle room the emitter allotted for this box size.
        EXPECT_EQ(e.capacity, r.capacity);
        // At least one flame always, and never more than the room.
        EXPECT_GE(e.count, 1);
        EXPECT_LE(e.count, e.capacity);
        EXPECT_EQ(S().flames_used, 1u + static_cast<uint32_t>(e.count));
        // Every handle the emitter holds resolves to a live flame.
        for (int32_t i = 0; i < e.count; i++)
            EXPECT_NE(zFire::flame_of(e.handles[i]), nullptr) << i;
        zFire::update(1.0f / 60.0f);
        // After event 4 only the far flame is left, still at x -40.
        send(e, 4);
        EXPECT_EQ(S().flames_used, 1u);
        ASSERT_NE(zFire::flame_of(elsewhere), nullptr);
        EXPECT_EQ(zFire::flame_of(elsewhere)->pos.x, -40.0f);
    }
}

TEST_F(zFlameEmitterTest, ARecordShortOfItsBytesOrLinksIsRefused) {
    std::vector<uint8_t> full = emitterAsset(0x100, 0, {0, 0, 0}, {10, 2, 3}, 2);
    // 0x40 bytes is four short of the fixed 0x44-byte part.
    std::vector<uint8_t> shortRecord(full.begin(), full.begin() + 0x40);
    zFlameEmitter a = load(shortRecord);
    // A refused record leaves no asset and no links, and switching it on lays no flames.
    EXPECT_EQ(a.asset, nullptr);
    EXPECT_EQ(a.base.linkCount, 0);
    send(a, 38);
    EXPECT_EQ(S().flames_used, 0u);

    // The fixed part plus one link's 32 bytes, while the record claims two links.
    std::vector<uint8_t> fewLinks(full.begin(), full.begin() + 0x44 + 32);
    zFlameEmitter b = load(fewLinks);
    ASSERT_NE(b.asset, nullptr);
    EXPECT_EQ(b.base.link, nullptr) << "two links do not fit in one link's bytes";
    // The whole record gives both links.
    zFlameEmitter c = load(full);
    EXPECT_EQ(c.base.linkCount, 2);
    EXPECT_NE(c.base.link, nullptr);
}
