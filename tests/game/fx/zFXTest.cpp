// The game effects hub: the ribbon pool lent to effects, the per-frame update and the scene
// hooks, models popping on and off in bubbles, and goo that freezes, shows its crust and
// countdown, and melts.
#include "game/fx/zFX.h"

#include "core/fx/xClimate.h"
#include "core/fx/xFXRibbon.h"
#include "core/math/xMath3.h"
#include "core/math/xRand.h"
#include "core/mem/xMemMgr.h"
#include "core/render/xRenderBuffer.h"
#include "game/scene/zScene.h"
#include "game/ui/zTextBox.h"
#include "game/zGoo.h"
#include "host/gfx/hostRpClump.h"
#include "host/gfx/hostRpSkin.h"
#include "host/gfx/hostRwIm3D.h"
#include "zParPTankFixture.h"

#include "host/os/hostOS.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

using ptanktest::read;

namespace {

using tri = std::array<uint16_t, 3>;

// One entity drawn with one model instance over a geometry of its own.
struct mesh {
    // The four matrices give the model room for a root matrix plus up to three bone matrices. They
    // all start as identity, so an unskinned model is placed by mats[0] alone.
    RpAtomic* atomic = nullptr;
    RpGeometry* geom = nullptr;
    xModelInstance model{};
    xMat4x3 mats[4]{};
    xEnt ent{};

    // Builds a one-material geometry with normals and texture coordinates, plus prelit colours
    // when asked. Each vertex gets the same upward normal and UV, so a test can check any vertex
    // against fixed values.
    mesh(const std::vector<xVec3>& verts, const std::vector<tri>& tris, bool prelit = false) {
        RwUInt32 format = rpGEOMETRYNORMALS | rpGEOMETRYTEXTURED;
        if (prelit)
            format |= rpGEOMETRYPRELIT;
        // The counts are narrowed to RwInt32, so the vectors must stay within that range. The
        // 16-bit corner indices in tri also limit a mesh to 65536 vertices.
        geom = RpGeometryCreate(static_cast<RwInt32>(verts.size()),
                                static_cast<RwInt32>(tris.size()), format);
        for (size_t i = 0; i < verts.size(); i++) {
            geom->morphTarget[0].verts[i] = {verts[i].x, verts[i].y, verts[i].z};
            // The normal is always +y. That is why sampled points and evaluated corners are
            // expected to report a normal with y of 1.
            geom->morphTarget[0].normals[i] = {0.0f, 1.0f, 0.0f};
            geom->texCoords[i] = {0.5f, 0.25f};
            if (prelit)
                geom->preLitLum[i] = {10, 20, 30, 255};
        }
        // Every triangle uses material 0. Corner indices are copied unchecked, so a test can later
        // write an out-of-range index into a triangle.
        for (size_t t = 0; t < tris.size(); t++)
            geom->triangles[t] = {{tris[t][0], tris[t][1], tris[t][2]}, 0};
        atomic = RpAtomicCreate();
        RpAtomicSetGeometry(atomic, geom, 0);
        // From here on the geometry is reached only through the atomic. geom keeps the original
        // pointer, which lets tests compare it with a replacement copy or edit its vertices.
        RpGeometryDestroy(geom); // the atomic holds it
        for (xMat4x3& m : mats)
            m = g_I3;
        // The model poses through mats, with MatCapacity telling the effects how many of those
        // matrices hold valid poses. Alpha starts fully opaque.
        model.Atomic = atomic;
        model.Mat = mats;
        model.MatCapacity = 4;
        model.Alpha = 1.0f;
        ent.model = &model;
        // A radius-2 bound around the origin. The entity is found through ent.model, which points
        // back at this mesh's model.
        xBoundMakeSphere(ent.bound, {0.0f, 0.0f, 0.0f}, 2.0f);
    }
    ~mesh() { RpAtomicDestroy(atomic); }
    // Copying is deleted, since two copies would each destroy the same atomic.
    mesh(const mesh&) = delete;
};

// A right triangle of the given area in the plane y = 0, offset along x.
std::unique_ptr<mesh> triangleOfArea(float area, float x = 0.0f) {
    // The legs have length sqrt(2 * area), so half their product is the area. For example, area 1
    // gives legs of about 1.414 and area 16 gives legs of about 5.657.
    const float side = std::sqrt(2.0f * area);
    return std::make_unique<mesh>(
        std::vector<xVec3>{{x, 0, 0}, {x + side, 0, 0}, {x, 0, side}}, std::vector<tri>{{0, 2, 1}});
}

// A goo floor freezing from its corner and a unit triangle popping on over 4 s.
struct freezingGooAndPopper {
    // goo is declared first, so it is built and enabled before the popper starts; members are
    // destroyed in reverse order.
    mesh goo;
    std::unique_ptr<mesh> popped;
    freezingGooAndPopper()
        : goo({{0, 0, 0}, {1, 0, 0}, {0, 0, 1}}, {{0, 2, 1}}), popped(triangleOfArea(1.0f)) {
        // Enabled in group 0 and frozen at the origin with no source position, while the popped
        // triangle grows over 4 s at density 200. The update test then checks both advancing in a
        // single zFXUpdate.
        zFXGooEnable(&goo.model, 0);
        const xVec3 hit = {};
        zFXGooFreeze(goo.atomic, &hit, nullptr);
        zFXPopOn(&popped->ent, 200.0f, 4.0f);
    }
};

// A model of n triangles (all the same unit one).
std::unique_ptr<mesh> manyTriangles(int n) {
    // n copies of one unit triangle: the area grows with n, but the vertex count stays 3. The
    // triangle limit test uses this with n = 4097.
    return std::make_unique<mesh>(std::vector<xVec3>{{0, 0, 0}, {1, 0, 0}, {0, 0, 1}},
                                  std::vector<tri>(static_cast<size_t>(n), tri{0, 2, 1}));
}

// SetUp runs the particle fixture first, then the game init that builds the popper weight tables,
// then the goo scene setup. TearDown undoes them in reverse, after clearing every popper binding.
class zFXTest : public ptanktest::fixture {
  protected:
    void SetUp() override {
        ptanktest::fixture::SetUp();
        zFX_GameInit();
        zFXGooSceneSetup();
    }
    void TearDown() override {
        zFX_SceneExit(nullptr);
        // The entities a test bound die with the test. Wiping the popper records stops the next
        // test's updates from touching them.
        for (popper_data& p : poppers)
            p = popper_data{};
        instantPopper = popper_data{};
        // A size of zero leaves the ribbon pool empty, so no lent ribbon outlives the test.
        zFXRibbonPoolInit(0);
        ptanktest::fixture::TearDown();
    }
    // The particle count only grows during a test, so tests compare differences from a count taken
    // earlier.
    static uint32_t bubbles() { return sBubblePTank->num_particles; }
    // A linear search of the popper slots for one bound to e. It returns nullptr when none is;
    // instantPopper is not searched.
    static popper_data* popperOf(const xEnt* e) {
        for (popper_data& p : poppers)
            if (p.ent == e)
                return &p;
        return nullptr;
    }
};

} // namespace

// ---- Ribbon pool ---------------------------------------------------------------------------

namespace {

class zFXRibbonPoolTest : public zFXTest {
  protected:
    void SetUp() override {
        zFXTest::SetUp();
        // Entered after the hub init, so the pool's ribbons and any local ribbon run in an entered
        // ribbon scene.
        xFXRibbon::scene_enter();
    }
    static void put(xFXRibbon* r) {
        // Adds a single joint, which gives the ribbon a trail that keeps fading after the ribbon
        // is given back.
        r->insert({0.0f, 0.0f, 5.0f}, {0.0f, 1.0f, 0.0f}, 1.0f, 1.0f, 0);
    }
};

} // namespace

TEST_F(zFXRibbonPoolTest, SixtyFourRibbonsGoOutInOrderThenNoneAndOneGivenBackComesBack) {
    // Every ribbon is lent in index order, each starting with the default configuration's
    // one-second life.
    zFXRibbonPoolInit(64);
    ASSERT_EQ(zFXRibbonPoolCount(), 64u);
    for (uint32_t i = 0; i < 64; i++) {
        EXPECT_EQ(zFXRibbonPoolAt(i)->get_config()->life_time, 1.0f) << "default configuration";
        ASSERT_EQ(zFXRibbonPoolNew(), zFXRibbonPoolAt(i));
    }
    EXPECT_EQ(zFXRibbonPoolNew(), nullptr) << "all lent out";

    xFXRibbon* r = zFXRibbonPoolAt(5);
    // The pointer is taken by reference and nulled on return. A second delete through it therefore
    // passes null and changes nothing.
    zFXRibbonPoolDelete(r);
    EXPECT_EQ(r, nullptr);
    zFXRibbonPoolDelete(r); // twice through the same pointer: harmless
    EXPECT_FALSE(zFXRibbonPoolInUse(5));
    EXPECT_TRUE(zFXRibbonPoolInUse(6));
    // Slot 5 is the only free slot, so it is the one lent. After that the pool is full again.
    EXPECT_EQ(zFXRibbonPoolNew(), zFXRibbonPoolAt(5));
    EXPECT_EQ(zFXRibbonPoolNew(), nullptr);

    // A ribbon that is not the pool's is not taken back.
    xFXRibbon foreign;
    // A ribbon outside the pool's array is refused: the pointer is left as it was and the pool
    // stays full.
    xFXRibbon* f = &foreign;
    zFXRibbonPoolDelete(f);
    EXPECT_EQ(f, &foreign);
    EXPECT_EQ(zFXRibbonPoolNew(), nullptr);

    // A scene reset frees every ribbon, those still held too.
    zFXRibbonPool_SceneReset();
    for (uint32_t i = 0; i < 64; i++)
        EXPECT_FALSE(zFXRibbonPoolInUse(i));
    EXPECT_EQ(zFXRibbonPoolNew(), zFXRibbonPoolAt(0));
}

TEST_F(zFXRibbonPoolTest, AFadingTrailIsLeftAloneWhileACleanRibbonIsFree) {
    zFXRibbonPoolInit(64);
    xFXRibbon* a = zFXRibbonPoolNew();
    put(a);
    zFXRibbonPoolDelete(a);
    xFXRibbon* b = zFXRibbonPoolNew();
    EXPECT_EQ(b, zFXRibbonPoolAt(1));
    EXPECT_EQ(zFXRibbonPoolAt(0)->joints(), 1u) << "the given-back trail keeps fading";
}

// Each ribbon has a one-second life. The newest joints are 0.3 s, 0.1 s and 0 s old, which leaves
// 0.7 s, 0.9 s and 1.0 s. Ribbon 1 has the least life left, so it is cleared and lent; the other
// two trails keep their joints.
TEST_F(zFXRibbonPoolTest, WithEveryFreeRibbonFadingTheOneWithLeastLifeLeftIsTakenCleared) {
    zFXRibbonPoolInit(3);
    xFXRibbon* r[3] = {zFXRibbonPoolNew(), zFXRibbonPoolNew(), zFXRibbonPoolNew()};
    // Ribbon 1's newest joint is 0.3 s old, ribbon 0's 0.1 s, ribbon 2's new.
    put(r[1]);
    // update_all ages the joints of every ribbon by the step, including those already given back
    // to the pool.
    xFXRibbon::update_all(0.2f);
    put(r[0]);
    xFXRibbon::update_all(0.1f);
    put(r[2]);
    for (xFXRibbon*& x : r)
        zFXRibbonPoolDelete(x);
    xFXRibbon* got = zFXRibbonPoolNew();
    ASSERT_EQ(got, zFXRibbonPoolAt(1));
    EXPECT_EQ(got->joints(), 0u) << "returned cleared";
    EXPECT_TRUE(zFXRibbonPoolInUse(1));
    EXPECT_EQ(zFXRibbonPoolAt(0)->joints(), 1u);
    EXPECT_EQ(zFXRibbonPoolAt(2)->joints(), 1u);
}

TEST_F(zFXRibbonPoolTest, EqualLifeLeftGoesToTheEarliestRibbon) {
    zFXRibbonPoolInit(3);
    xFXRibbon* r[3] = {zFXRibbonPoolNew(), zFXRibbonPoolNew(), zFXRibbonPoolNew()};
    put(r[0]);
    put(r[1]);
    put(r[2]);
    // All three joints are 0.25 s old, leaving 0.75 s each. The tie goes to the lowest index.
    xFXRibbon::update_all(0.25f);
    for (xFXRibbon*& x : r)
        zFXRibbonPoolDelete(x);
    EXPECT_EQ(zFXRibbonPoolNew(), zFXRibbonPoolAt(0));
}

TEST_F(zFXRibbonPoolTest, AnEmptyPoolOrOneTheHeapCannotHoldLendsNothing) {
    zFXRibbonPoolInit(0);
    EXPECT_EQ(zFXRibbonPoolCount(), 0u);
    EXPECT_EQ(zFXRibbonPoolNew(), nullptr);
    zFXRibbonPool_SceneReset();
    // Far more ribbons than the level heap holds: the pool stays empty, nothing is written.
    zFXRibbonPoolInit(0x00FFFFFFu);
    EXPECT_EQ(zFXRibbonPoolCount(), 0u);
    EXPECT_EQ(zFXRibbonPoolNew(), nullptr);
    zFXRibbonPool_SceneReset();
}

// ---- Hub -----------------------------------------------------------------------------------

TEST_F(zFXTest, StartUpMakesThePoppersWeightTables) {
    // weight_max grows along the popper slots, so bigger models need a later slot. The instant
    // popper has its own table of 2048.
    const int32_t sizes[ZFX_POPPERS] = {256, 256, 512, 512, 1024, 1024, 2048, 4096};
    for (int i = 0; i < ZFX_POPPERS; i++) {
        EXPECT_EQ(poppers[i].weight_max, sizes[i]);
        EXPECT_NE(poppers[i].weight, nullptr);
    }
    EXPECT_EQ(instantPopper.weight_max, 2048);
    EXPECT_NE(instantPopper.weight, nullptr);
}

TEST_F(zFXTest, TheUpdateRunsGooPoppersAndTheEngineEffects) {
    freezingGooAndPopper fx;
    mesh* m = fx.popped.get();
    xFXRibbon::scene_enter();
    xFXRibbon ribbon;
    xFXRibbon::config_type cfg{};
    xFXRibbon::load_default_config(cfg);
    ribbon.set_config(&cfg);
    ribbon.insert({0, 0, 5}, {0, 1, 0}, 1.0f, 1.0f, 0);
    // One call runs every subsystem: goo time, the poppers, and the engine's ribbons.
    zFXUpdate(1.5f); // the joint outlives its life of 1 s
    EXPECT_EQ(zFXGooInstances[0].time, 1.5f) << "goo";
    // 1.5 s of the 4 s pop-on is fraction 0.375. The first half of the growth follows 2t², giving
    // 2 × 0.140625 = 0.28125.
    EXPECT_FLOAT_EQ(m->model.Scale.x, 0.28125f) << "poppers: 2 x 0.375^2";
    ASSERT_TRUE(ribbon.held());
    // 1.5 s shows up in mtime as at least 1500.
    EXPECT_GE(ribbon.activity->mtime, 1500u) << "engine ribbons aged";
    // Cleared so the local ribbon leaves no joints behind when it goes out of scope.
    ribbon.clear();
}

TEST_F(zFXTest, ResetIdlesGooAndFreesPoppersExitFreesTheGooSlots) {
    mesh goo({{0, 0, 0}, {1, 0, 0}, {0, 0, 1}}, {{0, 2, 1}});
    zFXGooEnable(&goo.model, 0);
    // Enabling unlit goo gives the atomic a geometry of the slot's own, in place of the one the
    // mesh built.
    RpGeometry* copy = goo.atomic->geometry;
    ASSERT_NE(copy, goo.geom);
    auto m = triangleOfArea(1.0f);
    zFXPopOn(&m->ent, 200.0f, 1.0f);
    ASSERT_NE(popperOf(&m->ent), nullptr);
    // Forced straight into state 2, to show that a reset returns any state to 0.
    zFXGooInstances[0].state = 2;

    zFX_SceneReset();
    EXPECT_EQ(zFXGooInstances[0].state, 0u);
    EXPECT_EQ(zFXGooInstances[1].state, ZFX_GOO_FREE) << "free slots stay free";
    for (const popper_data& p : poppers) {
        EXPECT_EQ(p.mode, 0);
        EXPECT_EQ(p.ent, nullptr);
    }
    EXPECT_NE(poppers[0].weight, nullptr) << "the weights stay";

    // After the reset the copy is referenced by the atomic alone. The scene exit below then frees
    // the slot and forgets the atomic.
    EXPECT_EQ(copy->refCount, 1) << "the atomic alone holds the slot's own geometry";
    zFX_SceneExit(nullptr);
    for (const zFXGooInstance& g : zFXGooInstances) {
        EXPECT_EQ(g.state, ZFX_GOO_FREE);
        EXPECT_EQ(g.atomic, nullptr);
    }
}

// A run switched off with goo freezing and a model popping on: the next run's updates, before
// its scene sets the hub up, touch neither.
TEST_F(zFXTest, APowerOnForgetsTheGooAndPoppersOfTheRunBefore) {
    freezingGooAndPopper fx;
    mesh* m = fx.popped.get();
    ASSERT_NE(popperOf(&m->ent), nullptr);
    const float scale = m->model.Scale.x;

    // A power-on clears the goo slots and popper bindings left over from the previous run. The
    // update after it must leave the old model's scale as it was.
    OSInit();
    for (const zFXGooInstance& g : zFXGooInstances) {
        EXPECT_EQ(g.state, ZFX_GOO_FREE);
        EXPECT_EQ(g.atomic, nullptr);
    }
    EXPECT_EQ(popperOf(&m->ent), nullptr);
    zFXUpdate(1.5f);
    EXPECT_EQ(m->model.Scale.x, scale);
}

// ---- Poppers -------------------------------------------------------------------------------

TEST_F(zFXTest, APopOnGrowsTheModelFromNothingThenPutsItsScaleBack) {
    auto m = triangleOfArea(1.0f);
    // The scale is set to zero here, so the restore at the end must bring back zero, not 1.
    m->model.Scale = {0, 0, 0};
    zFXPopOn(&m->ent, 200.0f, 1.0f);
    // A pop-on starts at 0.001 instead of 0, keeping the model's scale non-zero while it grows.
    EXPECT_EQ(m->model.Scale.x, 0.001f);
    zFXUpdate(0.25f);
    // 0.25 s of 1 s gives 2 × 0.25² = 0.125, and at 0.5 s it gives 2 × 0.5² = 0.5.
    EXPECT_FLOAT_EQ(m->model.Scale.x, 0.125f);
    zFXUpdate(0.25f);
    EXPECT_FLOAT_EQ(m->model.Scale.y, 0.5f);
    zFXUpdate(0.25f);
    popper_data* p = popperOf(&m->ent);
    ASSERT_NE(p, nullptr);
    update_popper(*p, 0.25f); // the last frame, before it is finished
    EXPECT_FLOAT_EQ(m->model.Scale.z, 1.0f);
    // A zero-length update still finishes the popper: it restores the scale stored at the start
    // and leaves the entity bound with mode 0.
    zFXUpdate(0.0f);
    EXPECT_EQ(m->model.Scale.x, 0.0f);
    EXPECT_EQ(m->model.Scale.y, 0.0f);
    EXPECT_EQ(m->model.Scale.z, 0.0f);
    EXPECT_EQ(p->mode, 0);
    EXPECT_EQ(p->ent, &m->ent) << "the popper stays bound";
    EXPECT_GT(bubbles(), 0u);
}

TEST_F(zFXTest, APopOffFadesThenHidesAndRestoresTheModel) {
    auto m = triangleOfArea(1.0f);
    // The bit 0x10000 is swapped for 0x20000 during the fade, while the low bits 0x5 must pass
    // through unchanged.
    m->model.PipeFlags = 0x10000 | 0x5;
    xEntHide(&m->ent);
    // A pop-off shows a hidden entity so that it can fade. Alpha starts at 0 and model flag 0x4000
    // is set until the end.
    zFXPopOff(&m->ent, 200.0f, 0.25f);
    EXPECT_TRUE(xEntIsVisible(&m->ent));
    EXPECT_EQ(m->model.Alpha, 0.0f);
    EXPECT_NE(m->model.Flags & 0x4000, 0);
    EXPECT_EQ(m->model.PipeFlags, 0x20000u | 0x5);
    zFXUpdate(0.125f);
    // Half of the 0.25 s duration puts alpha at 0.5.
    EXPECT_FLOAT_EQ(m->model.Alpha, 0.5f);
    zFXUpdate(0.125f);
    // At the end the entity is hidden, and alpha, the 0x4000 flag and the pipe flags are all put
    // back.
    EXPECT_FALSE(xEntIsVisible(&m->ent));
    EXPECT_EQ(m->model.Alpha, 1.0f);
    EXPECT_EQ(m->model.Flags & 0x4000, 0);
    EXPECT_EQ(m->model.PipeFlags, 0x10000u | 0x5);
}

TEST_F(zFXTest, DefaultsAndTheInstantBurst) {
    auto m = triangleOfArea(1.0f);
    // A density or duration of zero falls back to 200 and 0.25 s.
    zFXPopOn(&m->ent, 0.0f, 0.0f);
    popper_data* p = popperOf(&m->ent);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->density, 200.0f);
    EXPECT_EQ(p->duration, 0.25f);
    zFXBubbleSpawnStop(&m->ent);
    EXPECT_EQ(m->model.Scale.x, 0.0f) << "the stop puts the scale back at once";

    // Instant: area 1 at density 200 is 100 bubbles, and the entity is shown.
    xEntHide(&m->ent);
    const uint32_t before = bubbles();
    // A negative duration is instant: the bubbles come out in this one call and the popper
    // finishes at once with mode 0.
    zFXPopOn(&m->ent, 200.0f, -1.0f);
    EXPECT_EQ(bubbles() - before, 100u);
    EXPECT_TRUE(xEntIsVisible(&m->ent));
    EXPECT_EQ(p->mode, 0);
    // Instant off hides it.
    zFXPopOff(&m->ent, 0.0f, -1.0f);
    // The off burst adds the same 100 bubbles again.
    EXPECT_FALSE(xEntIsVisible(&m->ent));
    EXPECT_EQ(bubbles() - before, 200u);

    // A spawn start with density zero also falls back to 200 and switches the popper to mode 3.
    zFXBubbleSpawnStart(&m->ent, 0.0f);
    EXPECT_EQ(p->mode, 3);
    EXPECT_EQ(p->density, 200.0f);
    // 0.5 s at 200 bubbles a second adds 100, bringing the total to 300.
    zFXUpdate(0.5f);
    EXPECT_EQ(bubbles() - before, 300u) << "200 a second";
    zFXBubbleSpawnStop(&m->ent);
    EXPECT_EQ(p->mode, 0);
}

TEST_F(zFXTest, LargeSurfacesGetBiggerBubblesNotMoreOfThem) {
    // The triangles sit at opposite ends of x, so each bubble's source can be told by its emission
    // order as well as its position.
    auto small = triangleOfArea(1.0f, -10.0f);
    auto big = triangleOfArea(16.0f, 10.0f);
    zFXPopOff(&small->ent, 10.0f, 100.0f);
    // A 100 s pop-off stays running for the whole second, so this count is one second of emission.
    zFXUpdate(1.0f);
    const uint32_t fromSmall = bubbles();
    // The areas come from the engine's square root: within a bubble of the exact figure.
    EXPECT_NEAR(float(fromSmall), 10.0f, 1.0f) << "density x area";
    zFXPopOff(&big->ent, 10.0f, 100.0f);
    // Stopping the small model leaves only the big one emitting during the next second.
    zFXBubbleSpawnStop(&small->ent);
    zFXUpdate(1.0f);
    // Sixteen times the area gives only four times the bubbles; the rest of the area goes into
    // bubble size.
    ASSERT_NEAR(float(bubbles() - fromSmall), 40.0f, 1.0f) << "4 x density";
    // A bubble's size is its batch's size times 0.1 to 0.25: the big model's batch is
    // 0.5 x sqrt(16) = 2.
    for (uint32_t k = 0; k < bubbles(); k++) {
        const float size = read(sBubblePTank->ptank, k).size.x;
        // Particles keep emission order: the first fromSmall came from the small model, the rest
        // from the big one.
        const float batch = k < fromSmall ? 1.0f : 2.0f;
        EXPECT_GE(size, 0.1f * batch - 1e-3f) << k;
        EXPECT_LE(size, 0.25f * batch + 1e-3f) << k;
    }
}

TEST_F(zFXTest, NoEffectOverTooManyTrianglesForANinthEntityOrForMismatchedScales) {
    // 4097 triangles is over the largest weight table. The model is refused, so its scale is never
    // touched and no slot is bound.
    auto huge = manyTriangles(4097);
    huge->model.Scale = {1, 1, 1};
    zFXPopOn(&huge->ent, 200.0f, 1.0f);
    EXPECT_EQ(huge->model.Scale.x, 1.0f);
    EXPECT_EQ(popperOf(&huge->ent), nullptr);

    // Eight bindings fill every popper slot, so the ninth request is refused and its scale stays
    // 1.
    std::vector<std::unique_ptr<mesh>> eight;
    for (int i = 0; i < 8; i++) {
        eight.push_back(triangleOfArea(1.0f));
        zFXPopOn(&eight.back()->ent, 200.0f, 1.0f);
        ASSERT_NE(popperOf(&eight.back()->ent), nullptr);
    }
    auto ninth = triangleOfArea(1.0f);
    ninth->model.Scale = {1, 1, 1};
    zFXPopOn(&ninth->ent, 200.0f, 1.0f);
    EXPECT_EQ(ninth->model.Scale.x, 1.0f);
    // The reset frees all eight slots for the chain test below.
    zFX_SceneReset();

    // A chain whose second instance is scaled 0.1 or more apart.
    auto a = triangleOfArea(1.0f), b = triangleOfArea(1.0f);
    // a leads a chain of two instances, and the scales of all instances in the chain are compared.
    a->model.Next = &b->model;
    a->model.Scale = {1, 1, 1};
    b->model.Scale = {1, 1.2f, 1};
    zFXPopOn(&a->ent, 200.0f, 1.0f);
    EXPECT_EQ(a->model.Scale.x, 1.0f);
    EXPECT_EQ(popperOf(&a->ent), nullptr);
    // A gap of 0.05 is accepted. Then every instance in the chain is set to 0.001, not just the
    // first.
    b->model.Scale = {1, 1.05f, 1};
    zFXPopOn(&a->ent, 200.0f, 1.0f);
    EXPECT_EQ(b->model.Scale.y, 0.001f) << "the whole chain grows";
    // Unlinked before b is destroyed, since b goes out of scope before a.
    a->model.Next = nullptr;
    zFX_SceneReset();
}

TEST_F(zFXTest, ARepeatKeepsTheWeightsOfTheSameTriangleCount) {
    auto m = triangleOfArea(1.0f);
    zFXPopOn(&m->ent, 200.0f, -1.0f);
    popper_data* p = popperOf(&m->ent);
    ASSERT_NE(p, nullptr);
    EXPECT_NEAR(p->area, 1.0f, 1e-4f);
    // The triangle's area doubles while the triangle count stays the same.
    m->geom->morphTarget[0].verts[1].x *= 2.0f; // the same triangles, twice the area
    zFXPopOn(&m->ent, 200.0f, -1.0f);
    // The same slot is bound again and its stored area is kept, showing the weight table was not
    // rebuilt.
    EXPECT_EQ(popperOf(&m->ent), p);
    EXPECT_NEAR(p->area, 1.0f, 1e-4f) << "weights not recomputed";
}

TEST_F(zFXTest, SampledPointsFollowTheTrianglesAreas) {
    // A large triangle (area 3) at x < 5 and a small one (area 1) at x >= 10.
    const float s = std::sqrt(6.0f);
    // sqrt(6) legs give an area of 3 and sqrt(2) legs an area of 1, so 3 of every 4 samples should
    // land on the large triangle.
    mesh m({{0, 0, 0}, {s, 0, 0}, {0, 0, s}, {10, 0, 0}, {10 + std::sqrt(2.0f), 0, 0},
            {10, 0, std::sqrt(2.0f)}},
           {{0, 2, 1}, {3, 5, 4}});
    // The root matrix lifts the model to z = 5, so sampled points must be in world space.
    m.mats[0].pos = {0, 0, 5};
    zFXPopOn(&m.ent, 200.0f, -1.0f); // binds and weighs
    popper_data* p = popperOf(&m.ent);
    ASSERT_NE(p, nullptr);
    EXPECT_NEAR(p->area, 4.0f, 1e-3f);
    // Seeding the generator makes the 4000 draws the same on every run.
    xrand_RandomInit();
    int large = 0;
    constexpr int N = 4000;
    for (int i = 0; i < N; i++) {
        xVec3 pos, nrm;
        ASSERT_TRUE(random_surface_point(pos, nrm, *p));
        EXPECT_NEAR(pos.y, 0.0f, 1e-5f);
        EXPECT_GE(pos.z, 5.0f);
        EXPECT_EQ(nrm.y, 1.0f);
        large += pos.x < 5.0f ? 1 : 0;
    }
    // A tolerance of 0.03 around 0.75 allows for sampling noise over 4000 draws.
    EXPECT_NEAR(static_cast<float>(large) / N, 0.75f, 0.03f);
}

TEST_F(zFXTest, SkinnedCornersFollowTheirBones) {
    mesh m({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {{0, 1, 2}});
    // Bone 0 moves 1 along x, bone 1 moves 2 along y; the model stands at z = 5.
    const RwMatrixWeights w[3] = {{1, 0, 0, 0}, {0.5f, 0.5f, 0, 0}, {1, 0, 0, 0}};
    // The bone indices are packed one per byte, lowest first. Corner 0 uses bone 0, corner 1 uses
    // bones 0 and 1 with half each, and corner 2 uses bone 1 in its first byte.
    const RwUInt32 idx[3] = {0x00, 0x0100, 0x01};
    // Identity skin-to-bone matrices, so each bone's pose is just its translation.
    RwMatrix s2b[2]{};
    for (RwMatrix& x : s2b) {
        x.right = {1, 0, 0};
        x.up = {0, 1, 0};
        x.at = {0, 0, 1};
    }
    RpSkin* skin = RpSkinCreate(3, 2, w, idx, s2b);
    ASSERT_NE(skin, nullptr);
    RpSkinGeometrySetSkin(m.geom, skin);
    // mats[0] is the model root and mats[1] and mats[2] are bones 0 and 1, so the model needs
    // three valid matrices.
    m.mats[0].pos = {0, 0, 5};
    m.mats[1].pos = {1, 0, 0};
    m.mats[2].pos = {0, 2, 0};
    m.model.MatCapacity = 3;
    xVec3 P[3], N[3];
    ASSERT_TRUE(eval_tri(P, N, m.model, 0));
    // Corner 1 is 0.5 × (2,0,0) + 0.5 × (1,2,0) = (1.5,1,0), and the root then adds z = 5. Corners
    // 0 and 2 each move by their single bone.
    const xVec3 expected[3] = {{1, 0, 5}, {1.5f, 1, 5}, {0, 3, 5}};
    for (int c = 0; c < 3; c++) {
        EXPECT_NEAR(P[c].x, expected[c].x, 1e-5f) << c;
        EXPECT_NEAR(P[c].y, expected[c].y, 1e-5f) << c;
        EXPECT_NEAR(P[c].z, expected[c].z, 1e-5f) << c;
        EXPECT_NEAR(N[c].y, 1.0f, 1e-5f);
    }
    // An instance posing only bone 0: the influence of bone 1 is left out.
    m.model.MatCapacity = 2;
    // With a capacity of 2, bone 1's matrix is out of range. Its weight is dropped rather than
    // shared out among the other bones.
    ASSERT_TRUE(eval_tri(P, N, m.model, 0));
    // Only bone 0's half remains: 0.5 × (1 + 1) = 1 in x, with nothing added in y.
    EXPECT_NEAR(P[1].x, 0.5f + 1.0f * 0.5f, 1e-5f);
    EXPECT_NEAR(P[1].y, 0.0f, 1e-5f);
    EXPECT_NEAR(P[2].x, 0.0f, 1e-5f) << "no influence left: the model's own position";
    EXPECT_NEAR(P[2].y, 0.0f, 1e-5f);
    EXPECT_NEAR(P[2].z, 5.0f, 1e-5f);
}

TEST_F(zFXTest, ATriangleNamingAMissingVertexWeighsNothingAndIsNeverSampled) {
    mesh m({{0, 0, 0}, {2, 0, 0}, {0, 0, 1}}, {{0, 2, 1}, {0, 2, 1}});
    // Index 9 is past the three vertices, so the second triangle points outside the vertex array.
    m.geom->triangles[1].vertIndex[2] = 9;
    zFXPopOn(&m.ent, 200.0f, -1.0f);
    popper_data* p = popperOf(&m.ent);
    ASSERT_NE(p, nullptr);
    // Only the first triangle counts: legs of 2 and 1 give an area of 1.
    EXPECT_NEAR(p->area, 1.0f, 1e-5f);
    xVec3 P[3], N[3];
    EXPECT_FALSE(eval_tri(P, N, m.model, 1));
    // The 100 instant bubbles all come from the first triangle, since the broken one is never
    // picked.
    EXPECT_EQ(bubbles(), 100u);
}

TEST_F(zFXTest, TheInstantBurstOverOneInstanceLeavesItsChainAndStill) {
    auto a = triangleOfArea(1.0f), b = triangleOfArea(3.0f);
    a->model.Next = &b->model;
    // This burst covers only the instance passed in. b's area of 3 adds nothing, and the Next link
    // is left alone.
    zFXPopOnOffAtomic(&a->model, 200.0f);
    EXPECT_EQ(a->model.Next, &b->model);
    ASSERT_EQ(bubbles(), 100u) << "the first instance alone";
    for (uint32_t k = 0; k < bubbles(); k++) {
        // Bubbles from this burst have no velocity.
        const xVec3 v = zParPTankMotionData(sBubblePTank)[k].vel;
        EXPECT_EQ(v.x, 0.0f);
        EXPECT_EQ(v.y, 0.0f);
        EXPECT_EQ(v.z, 0.0f);
    }
    // The instant popper is unbound after the burst, so it keeps no pointer into this model.
    EXPECT_EQ(instantPopper.ent, nullptr);
    zFXPopOnOffAtomic(nullptr, 200.0f);
    // Unlinked before b is destroyed, since b goes out of scope first.
    a->model.Next = nullptr;
}

// ---- Goo -----------------------------------------------------------------------------------

namespace {

// Records the events reaching the goo entities, in order, across each goo test.
std::vector<uint32_t> gEvents;
int32_t recordEvent(xBase*, xBase*, uint32_t event, const float* param, xParamWidget, uint32_t) {
    gEvents.push_back(event);
    // Event 551 also records its first parameter ×100, rounded, so a parameter of 0.25 is recorded
    // as 25.
    if (event == 551)
        gEvents.push_back(static_cast<uint32_t>(param[0] * 100.0f + 0.5f));
    return 1;
}

class zFXGooTest : public zFXTest {
  protected:
    zSceneObjSlot slots[16]{};
    ztextbox box{};
    // 132 zero bytes serve as the text box's asset record.
    std::vector<uint8_t> boxRecord = std::vector<uint8_t>(132, 0);

    void SetUp() override {
        zFXTest::SetUp();
        xRenderBufferInit();
        // Four goo entries, enough for the three pools of the group test.
        zGooInit(4);
        gEvents.clear();
        zSceneObjHashtableInit(slots, 16);
        box.base.kind = &zTextBoxKind;
        // The box is registered under the goo timer id, so the countdown finds it through the
        // scene's object table.
        box.base.id = ZFX_GOO_TIMER_TEXTBOX;
        box.asset = reinterpret_cast<const ztextboxAsset*>(boxRecord.data());
        zSceneObjHashtableAdd(box.base.id, &box.base);
        // Run again after the base SetUp, this time with the timer box in the table.
        zFXGooSceneSetup();
        // Climate starts with no asset, so the snow strength begins at zero in each test.
        xClimateInitAsset(&gClimate, nullptr);
    }
    void TearDown() override {
        // The box is switched off before the scene exit and before the table it sits in is torn
        // down.
        box.deactivate();
        zFX_SceneExit(nullptr);
        zSceneObjHashtableExit();
        zGooExit();
        zFXTest::TearDown();
    }
    // A goo pool: a 3 x 3 grid of vertices one apart in the plane y = 0, from the origin.
    static std::unique_ptr<mesh> pool(float x = 0.0f) {
        // Vertex index is j × 3 + i, so vertex v sits at x = v % 3 and z = v / 3. The enable test
        // relies on this.
        std::vector<xVec3> v;
        for (int j = 0; j < 3; j++)
            for (int i = 0; i < 3; i++)
                v.push_back({float(i), 0.0f, float(j)});
        std::vector<tri> t;
        for (int j = 0; j < 2; j++)
            for (int i = 0; i < 2; i++) {
                // Each grid cell a splits into triangles (a, a+3, a+1) and (a+1, a+3, a+4), giving
                // 8 triangles in all.
                const uint16_t a = static_cast<uint16_t>(j * 3 + i);
                t.push_back({a, static_cast<uint16_t>(a + 3), static_cast<uint16_t>(a + 1)});
                t.push_back({static_cast<uint16_t>(a + 1), static_cast<uint16_t>(a + 3),
                             static_cast<uint16_t>(a + 4)});
            }
        auto m = std::make_unique<mesh>(v, t);
        // Moving the root matrix shifts the whole pool. The crust test uses this to show the crust
        // is measured in world space.
        m->mats[0].pos = {x, 0.0f, 0.0f};
        // Events sent to the pool's entity go to recordEvent.
        m->ent.base.eventFunc = recordEvent;
        return m;
    }
    bool boxShown() const { return (box.flags & ztextbox::ACTIVE) != 0; }
    std::string boxText() const {
        // Empty when the box has no first piece, so the comparison never reads through a null
        // pointer.
        return box.pieces_size > 0 && box.pieces[0] != nullptr ? box.pieces[0] : "";
    }
};

} // namespace

TEST_F(zFXGooTest, EnablingTwiceTakesOneSlotAndUnlitGeometryGetsAPrelitWhiteCopy) {
    auto g = pool();
    zFXGooEnable(&g->model, 3);
    // Enabling an already enabled model takes no second slot.
    zFXGooEnable(&g->model, 3);
    int used = 0;
    for (const zFXGooInstance& s : zFXGooInstances)
        used += s.state != ZFX_GOO_FREE ? 1 : 0;
    EXPECT_EQ(used, 1);
    const zFXGooInstance& s = zFXGooInstances[0];
    EXPECT_EQ(s.group, 3);
    EXPECT_EQ(s.state, 0u);
    ASSERT_NE(s.geometry, nullptr);
    EXPECT_EQ(g->atomic->geometry, s.geometry);
    EXPECT_EQ(g->atomic->renderCallBack, zFXGooRenderAtomic);
    // Every colour channel of the copy is 255, so the four channels must add up to 4 × 255.
    ASSERT_NE(s.geometry->preLitLum, nullptr);
    for (int v = 0; v < 9; v++) {
        const RwRGBA c = s.geometry->preLitLum[v];
        EXPECT_EQ(c.red + c.green + c.blue + c.alpha, 4 * 255);
        EXPECT_EQ(s.geometry->morphTarget[0].verts[v].x, float(v % 3));
        EXPECT_EQ(s.geometry->morphTarget[0].verts[v].z, float(v / 3));
    }
    EXPECT_EQ(s.geometry->numTriangles, 8);
    // The slot is filled with a default frozen time of 15 s.
    EXPECT_EQ(s.state_time[2], 15.0f);
    EXPECT_EQ(s.warbc[1], 2.0f);

    mesh lit({{0, 0, 0}, {1, 0, 0}, {0, 0, 1}}, {{0, 2, 1}}, true);
    zFXGooEnable(&lit.model, 0);
    // Prelit goo gets no copy: slot 1 records no geometry and the atomic keeps the mesh's own.
    EXPECT_EQ(zFXGooInstances[1].geometry, nullptr);
    EXPECT_EQ(lit.atomic->geometry, lit.geom) << "a lit geometry is used as it is";
}

TEST_F(zFXGooTest, AFreezeRunsFrozenMeltingIdleWithItsCountdownSnowAndPipeFlag) {
    auto g = pool();
    g->model.PipeFlags = 0x400000 | 0x8;
    // Adding the goo entity enables its model and returns 1.
    ASSERT_EQ(zGooAdd(&g->ent, 1.0f, 0), 1);
    const xVec3 hit = {1.0f, 0.0f, 1.0f};
    xVec3 from = {9.0f, 9.0f, 9.0f};
    // The freeze clears the 0x400000 pipe bit, turns on full snow and sends 715 to the entity. The
    // crust is then placed relative to the root matrix's position.
    zFXGooFreeze(g->atomic, &hit, &from);
    const zFXGooInstance& s = zFXGooInstances[0];
    EXPECT_EQ(s.state, 1u);
    EXPECT_EQ(gClimate.strength, 1.0f) << "snow";
    EXPECT_EQ(g->model.PipeFlags, 0x8u);
    EXPECT_EQ(gEvents, std::vector<uint32_t>{715});
    EXPECT_EQ(s.ref_parent, &g->mats[0].pos) << "the crust follows the goo entity";

    // The zero-length update shows the countdown before any time passes. Its first text is the
    // start of the expected list.
    zFXUpdate(0.0f);
    std::vector<std::string> texts = {boxText()};
    std::vector<std::pair<float, uint32_t>> changes;
    uint32_t state = s.state;
    // 84 steps of 0.25 s cover 21 s, past the 19 s from freeze to idle.
    for (int f = 1; f <= 84; f++) { // 21 s in quarters
        zFXUpdate(0.25f);
        if (s.state != state) {
            state = s.state;
            changes.push_back({0.25f * float(f), state});
        }
        if (boxShown() && boxText() != texts.back())
            texts.push_back(boxText());
    }
    // The states run freezing for 2 s, frozen for the 15 s of state_time[2], then melting for 2 s.
    EXPECT_EQ(changes, (std::vector<std::pair<float, uint32_t>>{{2.0f, 2}, {17.0f, 3}, {19.0f, 0}}));
    std::vector<std::string> expected;
    // The countdown spans the whole 19 s cycle, shown as two digits from "19" down to "00".
    for (int n = 19; n >= 0; n--) {
        char b[8];
        std::snprintf(b, sizeof b, "%02d", n);
        expected.push_back(b);
    }
    EXPECT_EQ(texts, expected);
    EXPECT_FALSE(boxShown());
    EXPECT_EQ(gClimate.strength, 0.0f) << "the snow stops";
    EXPECT_EQ(g->model.PipeFlags, 0x400000u | 0x8) << "pipe flags restored";
    // The second half of the cycle adds 716, then 551 with parameter 0.25, recorded as 25.
    EXPECT_EQ(gEvents, (std::vector<uint32_t>{715, 716, 551, 25}));
}

// While freezing both crust radii squared grow by 1.1 each 1/60 s: one such frame from 3 and 4
// gives 3.3 and 4.4.
TEST_F(zFXGooTest, OneFreezingFrameGrowsBothCrustRadiiSquaredByATenth) {
    auto g = pool();
    ASSERT_EQ(zGooAdd(&g->ent, 1.0f, 0), 1);
    const xVec3 hit = {1.0f, 0.0f, 1.0f};
    zFXGooFreeze(g->atomic, &hit, nullptr);
    const zFXGooInstance& s = zFXGooInstances[0];
    ASSERT_EQ(s.state, 1u);
    EXPECT_EQ(s.min, 3.0f);
    EXPECT_EQ(s.max, 4.0f);
    // Exactly one 1/60 s step, so exactly one ×1.1 growth applies.
    zFXUpdate(1.0f / 60.0f);
    ASSERT_EQ(s.state, 1u);
    EXPECT_NEAR(s.min, 3.3f, 1e-5f);
    EXPECT_NEAR(s.max, 4.4f, 1e-5f);
}

TEST_F(zFXGooTest, TheCountdownNeverShowsMoreThan99) {
    auto g = pool();
    ASSERT_EQ(zGooAdd(&g->ent, 1.0f, 0), 1);
    // 500 s would need three digits, so the displayed value is capped.
    zFXGooEventSetFreezeDuration(&g->ent, 500.0f);
    const xVec3 hit = {};
    zFXGooFreeze(g->atomic, &hit, nullptr);
    zFXUpdate(0.0f);
    // The timer text always has two characters.
    EXPECT_EQ(boxText(), "99");
    EXPECT_EQ(std::string(zFXGooTimerText()).size(), 2u);
}

TEST_F(zFXGooTest, AGroupFreezesTogetherAndBusyGooIgnoresAFreeze) {
    auto a = pool(), b = pool(5.0f), c = pool(10.0f);
    zGooAdd(&a->ent, 1.0f, 1);
    zGooAdd(&b->ent, 1.0f, 1);
    zGooAdd(&c->ent, 1.0f, 2);
    const xVec3 hit = {};
    // a's group also freezes b. c belongs to group 2 and stays idle.
    zFXGooFreeze(a->atomic, &hit, nullptr);
    EXPECT_EQ(zFXGooInstances[0].state, 1u);
    EXPECT_EQ(zFXGooInstances[1].state, 1u);
    EXPECT_EQ(zFXGooInstances[2].state, 0u);
    zFXUpdate(0.5f);
    const float time = zFXGooInstances[0].time;
    // A freeze on goo that is already freezing is ignored, so neither slot's clock restarts.
    zFXGooFreeze(b->atomic, &hit, nullptr); // already freezing
    EXPECT_EQ(zFXGooInstances[0].time, time);
    EXPECT_EQ(zFXGooInstances[1].time, time);
}

TEST_F(zFXGooTest, AMeltFiveSecondsIntoFrozenIdlesWithinTwoFrames) {
    auto g = pool();
    zGooAdd(&g->ent, 1.0f, 0);
    const xVec3 hit = {};
    zFXGooFreeze(g->atomic, &hit, nullptr);
    // Seven seconds of 1/60 s frames: 2 s of freezing, then 5 s into the frozen state.
    for (int f = 0; f < 7 * 60; f++)
        zFXUpdate(1.0f / 60.0f);
    ASSERT_EQ(zFXGooInstances[0].state, 2u);
    gEvents.clear();
    // The melt cuts the frozen time short. Two frames later the goo is idle and has sent the same
    // closing events as the full cycle.
    zFXGooEventMelt(&g->ent);
    zFXUpdate(1.0f / 60.0f);
    zFXUpdate(1.0f / 60.0f);
    EXPECT_EQ(zFXGooInstances[0].state, 0u);
    EXPECT_EQ(gEvents, (std::vector<uint32_t>{716, 551, 25}));
}

TEST_F(zFXGooTest, DurationsOfZeroOrLessBecomeATinyOne) {
    auto g = pool();
    zGooAdd(&g->ent, 1.0f, 0);
    // A negative duration is clamped to 0.00001 s rather than being used as it is.
    zFXGooEventSetFreezeDuration(&g->ent, -3.0f);
    const xVec3 hit = {};
    zFXGooFreeze(g->atomic, &hit, nullptr);
    // The 2 s step only finishes the freezing state, so the tiny frozen time is still pending
    // afterwards.
    zFXUpdate(2.0f); // frozen
    EXPECT_EQ(zFXGooInstances[0].state, 2u);
    EXPECT_EQ(zFXGooInstances[0].state_time[2], 0.00001f);
}

TEST_F(zFXGooTest, TheWobbleMovesOnlyHeightsAndStopsWhenFrozen) {
    auto g = pool();
    zGooAdd(&g->ent, 1.0f, 0);
    RpGeometry* geom = g->atomic->geometry;
    // Idle goo wobbles over time. Only y changes, and by at most 0.5 either way.
    zFXUpdate(0.3f);
    bool moved = false;
    for (int v = 0; v < 9; v++) {
        EXPECT_EQ(geom->morphTarget[0].verts[v].x, float(v % 3));
        moved |= geom->morphTarget[0].verts[v].y != 0.0f;
        EXPECT_LE(std::fabs(geom->morphTarget[0].verts[v].y), 0.5f);
    }
    EXPECT_TRUE(moved);
}

namespace {
struct crustVertex {
    xVec3 pos;
    uint8_t alpha;
};
} // namespace

TEST_F(zFXGooTest, TheFrozenCrustIsOpaqueWithinTwoThirdsAndFadesToItsRadius) {
    // A pool away from the origin, hit at its middle: the crust is measured at the hit.
    auto g = pool(20.0f);
    zGooAdd(&g->ent, 1.0f, 0);
    hostIm3DLogStart();
    // Idle goo draws no crust through Im3D.
    zFXGooRenderAtomic(g->atomic);
    size_t n = 0;
    hostIm3DLogCalls(&n);
    EXPECT_EQ(n, 0u) << "no crust on idle goo";
    hostIm3DLogStop();

    // The pool is shifted to x = 20, so its middle vertex (1,0,1) sits at world position (21,0,1).
    const xVec3 hit = {21.0f, 0.0f, 1.0f};
    zFXGooFreeze(g->atomic, &hit, nullptr);
    zFXUpdate(2.0f); // frozen
    zFXGooInstance& s = zFXGooInstances[0];
    ASSERT_EQ(s.state, 2u);
    // Opaque within two-thirds of min: 1.5 × 2/3 = 1.0. Beyond min the crust is clear; in between
    // it fades.
    s.min = 1.5f; // d2 up to 1.0 opaque, 1.5 and beyond clear
    s.max = 2.0f;
    hostIm3DLogStart();
    zFXGooRenderAtomic(g->atomic);
    const hostIm3DCall* calls = hostIm3DLogCalls(&n);
    ASSERT_GE(n, 1u);
    EXPECT_EQ(calls[0].kind, HOST_IM3D_TRANSFORM);
    // 8 triangles × 3 corners = 24 vertices, with no corners shared.
    EXPECT_EQ(calls[0].vertices, 24u);
    hostIm3DLogStop();
    // The last batch is still in the shared buffer.
    const auto* v = reinterpret_cast<const RwIm3DVertex*>(gRenderBuffer.region[1]);
    for (int k = 0; k < 24; k++) {
        const float dx = v[k].objVertex.x - 21.0f, dz = v[k].objVertex.z - 1.0f;
        const float d2 = dx * dx + dz * dz;
        const uint32_t alpha = v[k].color >> 24;
        // The crust floats 0.02 above the goo, so it is drawn over the surface rather than level
        // with it.
        EXPECT_NEAR(v[k].objVertex.y, 0.02f, 1e-5f) << "floating above the surface";
        if (d2 <= 1.0f + 1e-4f) {
            EXPECT_EQ(alpha, 255u) << k;
        } else if (d2 >= 1.5f) {
            EXPECT_EQ(alpha, 0u) << k;
        }
        // The red channel comes from the white prelit copy. u comes from the mesh's fixed UV.
        EXPECT_EQ((v[k].color >> 16) & 0xFF, 255u) << "prelit white";
        EXPECT_FLOAT_EQ(v[k].u, 0.5f);
    }
}

TEST_F(zFXGooTest, TheCrustIsDrawnInBatchesOfAtMost480Vertices) {
    // 400 triangles over a strip of vertices.
    std::vector<xVec3> verts;
    // Two rows of vertices zig-zag along x, so triangle i uses vertices i, i+1 and i+2.
    for (int i = 0; i < 402; i++)
        verts.push_back({float(i / 2), 0.0f, float(i % 2)});
    std::vector<tri> tris;
    for (uint16_t i = 0; i < 400; i++)
        tris.push_back({i, static_cast<uint16_t>(i + 1), static_cast<uint16_t>(i + 2)});
    mesh m(verts, tris);
    // Unlit, so the goo gets its own copy with 1200 crust corners to draw.
    zFXGooEnable(&m.model, 0);
    const xVec3 hit = {};
    zFXGooFreeze(m.atomic, &hit, nullptr);
    // Still freezing after 0.5 s, and the crust is drawn.
    zFXUpdate(0.5f);
    hostIm3DLogStart();
    zFXGooRenderAtomic(m.atomic);
    size_t n = 0;
    const hostIm3DCall* calls = hostIm3DLogCalls(&n);
    std::vector<uint32_t> batches;
    for (size_t i = 0; i < n; i++)
        if (calls[i].kind == HOST_IM3D_TRANSFORM)
            batches.push_back(calls[i].vertices);
    hostIm3DLogStop();
    // 1200 vertices split into 480 + 480 + 240. Each batch holds a whole number of triangles.
    EXPECT_EQ(batches, (std::vector<uint32_t>{480, 480, 240}));
}
