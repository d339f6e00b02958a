// The game effects' bubble spawners, entrails and stun rings, seen through the bubble tank
// they fill and the engine's rings.
#include "game/fx/zFX.h"

#include "core/fx/xFX.h"
#include "core/math/xMath3.h"
#include "core/math/xRand.h"
#include "core/mem/xMemMgr.h"
#include "core/str/xString.h"
#include "game/scene/zScene.h"
#include "zParPTankFixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using ptanktest::read;

namespace {

struct bubble {
    xVec3 pos, vel;
};

class zFXBubblesTest : public ptanktest::fixture {
  protected:
    // The bubbles in the tank from index `from` on.
    static std::vector<bubble> tank(uint32_t from = 0) {
        std::vector<bubble> out;
        for (uint32_t k = from; k < sBubblePTank->num_particles; k++) {
            const RwV3d p = read(sBubblePTank->ptank, k).pos;
            out.push_back({{p.x, p.y, p.z}, zParPTankMotionData(sBubblePTank)[k].vel});
        }
        return out;
    }
    static float len(const xVec3& v) { return std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z); }
    static float dot(const xVec3& a, const xVec3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
    void SetUp() override {
        ptanktest::fixture::SetUp();
        for (xFXRing& r : ringlist)
            r.time = -1.0f;
    }
    void TearDown() override {
        for (xFXRing& r : ringlist)
            r.time = -1.0f;
        ptanktest::fixture::TearDown();
    }
};

} // namespace

// Each bubble's offset from the centre has length 1.5 and its velocity length 4, so their dot
// product reaches 1.5 × 4 = 6 only when the two point the same way; the tolerances allow for float
// rounding.
TEST_F(zFXBubblesTest, ABlastPutsBubblesOnItsRadiusMovingOutward) {
    const xVec3 c = {1, 2, 5};
    zFX_SpawnBubbleBlast(&c, 40, 1.5f, 4.0f, 0.0f);
    const std::vector<bubble> b = tank();
    ASSERT_EQ(b.size(), 40u);
    bool above = false, below = false;
    for (const bubble& x : b) {
        const xVec3 d = x.pos - c;
        EXPECT_NEAR(len(d), 1.5f, 1e-3f);
        EXPECT_NEAR(len(x.vel), 4.0f, 1e-3f);
        EXPECT_NEAR(dot(d, x.vel), 1.5f * 4.0f, 1e-2f); // straight away from the centre
        // Bubbles must land on both sides of the centre in z, so a blast that filled only one
        // hemisphere would fail.
        above |= d.z > 0.0f;
        below |= d.z < 0.0f;
    }
    EXPECT_TRUE(above && below);
}

TEST_F(zFXBubblesTest, RingsAndSlamsSpaceTheirBubblesEvenlyAroundTheirAxis) {
    const xVec3 c = {0, 1, 5};
    // Eight bubbles 2π/8 apart give neighbours at 45°, so cos(45°) ≈ 0.7071, and with speed 3
    // their velocities should have a dot product of 9 × 0.7071 ≈ 6.364.
    const float step = std::cos(6.2831855f / 8.0f);
    const xVec3 axes[] = {{0, 1, 0}, {1, 0, 0}, {0.6f, 0, 0.8f}};
    for (const xVec3& axis : axes) {
        SCOPED_TRACE(axis.x);
        // The tank only grows within a test, so the count before a spawn marks where that spawn's
        // bubbles begin, and tank(from) returns just those.
        const uint32_t from = sBubblePTank->num_particles;
        zFX_SpawnBubbleRing(&c, 8, 0.0f, 3.0f, 0.0f, &axis);
        const std::vector<bubble> b = tank(from);
        ASSERT_EQ(b.size(), 8u);
        for (uint32_t i = 0; i < 8; i++) {
            // x and z must equal the centre exactly, so these spawns start every bubble at the
            // centre in those axes; y is left unchecked.
            EXPECT_EQ(b[i].pos.x, c.x);
            EXPECT_EQ(b[i].pos.z, c.z);
            EXPECT_NEAR(len(b[i].vel), 3.0f, 1e-4f);
            // Each velocity has to be perpendicular to the axis, including the tilted unit axis
            // (0.6, 0, 0.8).
            EXPECT_NEAR(dot(b[i].vel, axis), 0.0f, 1e-4f);
            EXPECT_NEAR(dot(b[i].vel, b[(i + 1) % 8].vel), 9.0f * step, 1e-3f);
        }
    }
    const uint32_t from = sBubblePTank->num_particles;
    zFX_SpawnBubbleSlam(&c, 6, 0.0f, 2.0f, 0.0f);
    const std::vector<bubble> s = tank(from);
    ASSERT_EQ(s.size(), 6u);
    for (uint32_t i = 0; i < 6; i++) {
        // The slam lifts its bubbles to y = 1.2, which is 0.2 above the centre's y of 1. It gives
        // them flat velocities whose neighbours are 60° apart: speed 2 squared times cos 60° is 4
        // × 0.5 = 2.
        EXPECT_NEAR(s[i].pos.y, 1.2f, 1e-6f);
        EXPECT_EQ(s[i].vel.y, 0.0f);
        EXPECT_NEAR(dot(s[i].vel, s[(i + 1) % 6].vel), 4.0f * 0.5f, 1e-4f);
    }
}

TEST_F(zFXBubblesTest, BubblesOnASphereStartOnItAndMoveStraightOut) {
    const xSphere sphere = {{0, 0, 6}, 2.0f};
    zFX_SpawnBubblesOnSphere(30, &sphere, 5.0f);
    const std::vector<bubble> b = tank();
    ASSERT_EQ(b.size(), 30u);
    for (const bubble& x : b) {
        const xVec3 d = x.pos - sphere.center;
        EXPECT_NEAR(len(d), 2.0f, 1e-4f);
        EXPECT_NEAR(len(x.vel), 5.0f, 1e-3f);
        // Radius 2 times speed 5 gives 10, which the dot product reaches only when the velocity
        // points straight out along the offset.
        EXPECT_NEAR(dot(d, x.vel), 10.0f, 1e-2f);
    }
}

TEST_F(zFXBubblesTest, TheSegmentTrailSharesOneFractionForPlaceAndVelocity) {
    // p runs from x = 0 to x = 4 at z = 4, and q runs from y = 8 down to 0. The zero spreads keep
    // every bubble exactly on those lines. For example, a bubble at x = 1 has t = 0.25 and must
    // have vel.y = 8 × 0.75 = 6.
    const xVec3 p0 = {0, 0, 4}, p1 = {4, 0, 4}, q0 = {0, 8, 0}, q1 = {0, 0, 0}, zero = {};
    zFX_SpawnBubbleTrail(&p0, &p1, &q0, &q1, 50, &zero, &zero, 1.0f);
    const std::vector<bubble> b = tank();
    ASSERT_EQ(b.size(), 50u);
    for (const bubble& x : b) {
        const float t = x.pos.x / 4.0f;                 // fraction along p
        EXPECT_NEAR(x.vel.y, 8.0f * (1.0f - t), 1e-4f); // the same fraction along q
        EXPECT_EQ(x.pos.z, 4.0f);
    }
}

// Each form is run twice: once with null spreads or the short call, and once with explicit
// spreads. Matching output then shows which spreads the null or short form uses. For the short
// point and short hit forms, those are the quarter-unit position and the 6-unit velocity written
// out here.
TEST_F(zFXBubblesTest, NullSpreadsAreTheDefaultsAndZeroSpreadsThePointAtRest) {
    const xVec3 at = {1, 1, 5}, zero = {};
    const xVec3 p1 = {3, 1, 5};
    const struct {
        const char* form;
        void (*withNull)(const xVec3&, const xVec3&);
        void (*withTables)(const xVec3&, const xVec3&);
    } forms[] = {
        {"point",
         [](const xVec3& a, const xVec3&) { zFX_SpawnBubbleTrail(&a, 5, nullptr, nullptr); },
         [](const xVec3& a, const xVec3&) {
             zFX_SpawnBubbleTrail(&a, 5, &bubbletrail_pos_rnd, &bubbletrail_vel_rnd);
         }},
        {"short point", [](const xVec3& a, const xVec3&) { zFX_SpawnBubbleTrail(&a, 5); },
         [](const xVec3& a, const xVec3&) {
             const xVec3 quarter = {0.25f, 0.25f, 0.25f};
             zFX_SpawnBubbleTrail(&a, 5, &quarter, &quarter);
         }},
        {"segment",
         [](const xVec3& a, const xVec3& b) { zFX_SpawnBubbleTrail(&a, &b, 5, nullptr, nullptr); },
         [](const xVec3& a, const xVec3& b) {
             zFX_SpawnBubbleTrail(&a, &b, 5, &bubbletrail_pos_rnd, &bubbletrail_vel_rnd);
         }},
        {"short hit", [](const xVec3& a, const xVec3&) { zFX_SpawnBubbleHit(&a, 5); },
         [](const xVec3& a, const xVec3&) {
             const xVec3 pos = {0.25f, 0.25f, 0.25f}, vel = {6.0f, 6.0f, 6.0f};
             zFX_SpawnBubbleHit(&a, 5, &pos, &vel, 1.0f);
         }},
        {"hit",
         [](const xVec3& a, const xVec3&) { zFX_SpawnBubbleHit(&a, 5, nullptr, nullptr, 1.0f); },
         [](const xVec3& a, const xVec3&) {
             zFX_SpawnBubbleHit(&a, 5, &zfx_bubblehit_pos_rnd, &zfx_bubblehit_vel_rnd, 1.0f);
         }},
    };
    for (const auto& f : forms) {
        SCOPED_TRACE(f.form);
        // Restoring the saved random state makes both calls draw the same numbers, so any
        // difference would come from the spreads and not from the generator.
        const xRandSnapshot seed = xrand_Save();
        uint32_t from = sBubblePTank->num_particles;
        f.withNull(at, p1);
        const std::vector<bubble> a = tank(from);
        xrand_Restore(seed);
        from = sBubblePTank->num_particles;
        f.withTables(at, p1);
        const std::vector<bubble> b = tank(from);
        ASSERT_EQ(a.size(), 5u);
        ASSERT_EQ(b.size(), 5u);
        for (uint32_t i = 0; i < 5; i++) {
            EXPECT_EQ(a[i].pos.x, b[i].pos.x);
            EXPECT_EQ(a[i].pos.y, b[i].pos.y);
            EXPECT_EQ(a[i].vel.z, b[i].vel.z);
        }
        // Spread at all: not every bubble at the point.
        EXPECT_NE(a[0].pos.y, at.y);
    }
    const uint32_t from = sBubblePTank->num_particles;
    // Zero spreads must leave every bubble exactly on the point and at rest, which also shows the
    // spreads above are what move them.
    zFX_SpawnBubbleTrail(&at, 4, &zero, &zero);
    for (const bubble& x : tank(from)) {
        EXPECT_EQ(x.pos.x, at.x);
        EXPECT_EQ(x.pos.y, at.y);
        EXPECT_EQ(x.pos.z, at.z);
        EXPECT_EQ(len(x.vel), 0.0f);
    }
}

TEST_F(zFXBubblesTest, WithoutTemporaryMemoryNoBubbles) {
    std::vector<void*> held;
    // Pushing 16-byte blocks until the push returns null leaves no temporary memory, so every
    // spawner below has to cope with a failed allocation.
    while (void* p = xMemPushTemp(16))
        held.push_back(p);
    const xVec3 at = {0, 0, 5}, axis = {0, 1, 0};
    const xSphere sphere = {at, 1.0f};
    zFX_SpawnBubbleBlast(&at, 5, 1.0f, 1.0f, 0.0f);
    zFX_SpawnBubbleRing(&at, 5, 0.0f, 1.0f, 0.0f, &axis);
    zFX_SpawnBubbleSlam(&at, 5, 0.0f, 1.0f, 0.0f);
    zFX_SpawnBubblesOnSphere(5, &sphere, 1.0f);
    zFX_SpawnBubbleHit(&at, 5);
    zFX_SpawnBubbleTrail(&at, 5);
    zFX_SpawnBubbleMenuTrail(&at, 5, nullptr, nullptr);
    // Both tanks must stay empty, so none of the spawners adds a particle when its temporary
    // buffer can't be had.
    EXPECT_EQ(sBubblePTank->num_particles, 0u);
    EXPECT_EQ(sMenuBubblePTank->num_particles, 0u);
    // The blocks are popped newest first, the reverse of the order they were pushed, and
    // afterwards scratch use must be back to zero.
    for (auto it = held.rbegin(); it != held.rend(); ++it)
        xMemPopTemp(*it);
    EXPECT_EQ(xMemScratchUsed(), 0u);
    // The memory given back: the next one spawns.
    zFX_SpawnBubbleMenuTrail(&at, 3, nullptr, nullptr);
    EXPECT_EQ(sMenuBubblePTank->num_particles, 3u);
}

TEST_F(zFXBubblesTest, TheBubbleWallNeedsACamera) {
    const int record = 0; // the tweak record is not read
    const tweak_info& info = reinterpret_cast<const tweak_info&>(record);
    on_spawn_bubble_wall(info);
    // With the camera's update open, one call fills 50 bubbles; once the update is ended, the same
    // call adds none.
    EXPECT_EQ(sBubblePTank->num_particles, 50u);
    RwCameraEndUpdate(cam->camera);
    on_spawn_bubble_wall(info);
    EXPECT_EQ(sBubblePTank->num_particles, 50u);
    // The update closed above is reopened, so the camera is left as the test found it.
    RwCameraBeginUpdate(cam->camera);
}

// ---- Entrails ----

namespace {

// A minimal visible entity with 40 identity bone matrices. Its model ID is the hash of the given
// name, or 0 for a null name, which a test may then replace with a hash of its own.
struct entity {
    xEntAsset asset{};
    xEnt ent{};
    xModelInstance model{};
    xMat4x3 mats[40]{};
    entity(const char* name, uint8_t bones = 0) {
        asset.modelInfoID = name != nullptr ? xStrHash(name) : 0;
        ent.base.baseFlags = XBASE_IS_ENTITY;
        ent.asset = &asset;
        ent.flags = XENT_VISIBLE;
        for (xMat4x3& m : mats) {
            m.right = {1, 0, 0};
            m.up = {0, 1, 0};
            m.at = {0, 0, 1};
        }
        model.Mat = mats;
        model.BoneCount = bones;
        ent.model = &model;
    }
    xBase* base() { return &ent.base; }
};

// Entrails are bound from a scene whose object array points into `objects`. After changing the
// vector, bind must be called again, since the scene keeps only the old data pointer.
class zFXEntrailTest : public zFXBubblesTest {
  protected:
    zScene scene{};
    std::vector<xBase*> objects;
    void bind() {
        scene.objects = objects.data();
        scene.numObjects = static_cast<int32_t>(objects.size());
        setup_entrails(scene);
    }
    void SetUp() override {
        zFXBubblesTest::SetUp();
        // With the camera at the origin, an entity's distance from it is its matrix's z, which the
        // tests set to 10 when near and 26 when far.
        globals.camera.mat.pos = {0, 0, 0};
    }
    void TearDown() override {
        // Scene exit releases the entrail table each test built, leaving it null and its size
        // zero.
        zFX_SceneExit(nullptr);
        zFXBubblesTest::TearDown();
    }
};

} // namespace

TEST_F(zFXEntrailTest, ModelsAreBoundByNameOncePerMatchingKindInKindOrder) {
    entity rider("wobbin_flinder_ride_bind", 40), wheel(nullptr), other("crate_bind"),
        vex(nullptr, 40);
    // The wheel's ID is the name hash extended with ".dff" and the vex's with ".minf". Both must
    // still match, the first giving kind 0 and the second kinds 5 and 6.
    wheel.asset.modelInfoID = xStrHashCat(xStrHash("hovering_platform_wheel_bind"), ".dff");
    vex.asset.modelInfoID = xStrHashCat(xStrHash("vexmor_bind"), ".minf");
    xBase notEntity{};
    notEntity.baseFlags = 0;
    // The crate matches no kind, and the null slot and the object without the entity flag must be
    // skipped without harm.
    objects = {other.base(), nullptr, rider.base(), &notEntity, wheel.base(), vex.base()};
    bind();
    ASSERT_EQ(entrails_size, 6u);
    const struct {
        xEnt* ent;
        uint16_t type;
    } want[] = {{&rider.ent, 2}, {&rider.ent, 3}, {&rider.ent, 4},
                {&wheel.ent, 0}, {&vex.ent, 5},   {&vex.ent, 6}};
    for (uint32_t i = 0; i < 6; i++) {
        EXPECT_EQ(entrails[i].ent, want[i].ent) << i;
        EXPECT_EQ(entrails[i].type, want[i].type) << i;
        EXPECT_EQ(entrails[i].flags, 0u);
        EXPECT_EQ(entrails[i].accumulator, 0.0f);
    }
    zFX_SceneExit(nullptr);
    EXPECT_EQ(entrails, nullptr);
    EXPECT_EQ(entrails_size, 0u);

    // No match: no table, and nothing of the heap taken.
    objects = {other.base()};
    const xMemHeap* heap = xMemGetHeap(static_cast<unsigned int>(gActiveHeap));
    // Recording the heap's top shows that a scene with no match allocates nothing.
    const uintptr_t top = heap->levels[heap->current].top;
    bind();
    EXPECT_EQ(entrails, nullptr);
    EXPECT_EQ(entrails_size, 0u);
    EXPECT_EQ(heap->levels[heap->current].top, top);
}

TEST_F(zFXEntrailTest, AWakeEmitsItsRateAndWaitsForAWholeBubble) {
    entity wheel("hovering_platform_wheel_bind"), vex("vexmor_bind", 40);
    wheel.mats[0].pos = {0, 0, 10};
    vex.mats[0].pos = {0, 0, 10};
    objects = {wheel.base()};
    bind();
    // Rate 70 at 1/60 s: 70 a second, the fractions carried once emitting.
    const uint32_t start = zParPTankBubblesSpawned();
    for (int f = 0; f < 120; f++)
        zFXUpdate(1.0f / 60);
    // 120 frames of 1/60 s make 2 s at rate 70, or 140 bubbles, within one for the fraction left
    // over.
    EXPECT_NEAR(static_cast<int>(zParPTankBubblesSpawned() - start), 140, 1);

    // Rate 25: a sixtieth makes 0.42 of a bubble, forgotten every frame until one emits.
    objects = {vex.base()};
    bind();
    ASSERT_EQ(entrails_size, 2u);
    uint32_t before = zParPTankBubblesSpawned();
    for (int f = 0; f < 120; f++)
        update_entrails(1.0f / 60);
    // Each 1/60 s frame gives 25/60 ≈ 0.42 of a bubble, which is discarded while the wake isn't
    // emitting, so two seconds of frames spawn nothing.
    EXPECT_EQ(zParPTankBubblesSpawned(), before);
    EXPECT_EQ(entrails[0].flags & 1, 0u);
    // A single 0.045 s step gives 25 × 0.045 = 1.125, a whole bubble for each of the vex's two
    // entrails, hence 2. It also keeps 0.125 in each accumulator.
    update_entrails(0.045f);
    EXPECT_EQ(zParPTankBubblesSpawned() - before, 2u);
    EXPECT_EQ(entrails[0].flags & 1, 1u);
    // Emitting, the fraction now carries: 0.125 + 0.42 a frame passes 1 on the third.
    before = zParPTankBubblesSpawned();
    update_entrails(1.0f / 60);
    update_entrails(1.0f / 60);
    EXPECT_EQ(zParPTankBubblesSpawned(), before);
    update_entrails(1.0f / 60);
    // Per entrail, 0.125 + 0.42 = 0.54 and then 0.96 give nothing. The third frame reaches 1.375,
    // so each of the two entrails emits one.
    EXPECT_EQ(zParPTankBubblesSpawned() - before, 2u);
}

TEST_F(zFXEntrailTest, HiddenOrFarTheWakeStopsAndRestartsAtTheCurrentPoint) {
    entity wheel("hovering_platform_wheel_bind");
    wheel.mats[0].pos = {0, 0, 10};
    objects = {wheel.base()};
    bind();
    zFXUpdate(1.0f / 30);
    ASSERT_EQ(entrails[0].flags & 1, 1u);
    // The wake's point: the offset (0, 0.5, 0) in the model's frame, moving down at 3.
    EXPECT_NEAR(entrails[0].last_pos.y, 0.5f, 1e-6f);
    EXPECT_NEAR(entrails[0].last_vel.y, -3.0f, 1e-6f);

    const struct {
        const char* what;
        void (*stop)(entity&);
    } stops[] = {
        {"hidden", [](entity& e) { e.ent.flags = 0; }},
        {"far",
         [](entity& e) {
             e.mats[0].pos = {0, 0, 26};
         }},
    };
    for (const auto& s : stops) {
        SCOPED_TRACE(s.what);
        entity& e = wheel;
        // Each case first makes the wheel visible, near and emitting again, so the stop is what
        // ends the wake.
        e.ent.flags = XENT_VISIBLE;
        e.mats[0].pos = {0, 0, 10};
        zFXUpdate(1.0f / 30);
        s.stop(e);
        const uint32_t before = zParPTankBubblesSpawned();
        zFXUpdate(1.0f / 30);
        EXPECT_EQ(zParPTankBubblesSpawned(), before);
        EXPECT_EQ(entrails[0].flags & 1, 0u);
        // Back in view somewhere else: the first bubbles start at the new point, not along
        // the way from the old one.
        e.ent.flags = XENT_VISIBLE;
        // Moving the wheel 6 units in x while it was stopped: the 0.1 s at rate 70 gives 7
        // bubbles, and all must land within the 0.2 spread of the new point, not along a path from
        // x = 0.
        e.mats[0].pos = {6, 0, 10};
        const uint32_t from = sBubblePTank->num_particles;
        zFXUpdate(0.1f);
        const std::vector<bubble> b = tank(from);
        ASSERT_EQ(b.size(), 7u);
        for (const bubble& x : b) {
            EXPECT_NEAR(x.pos.x, 6.0f, 0.2f + 1e-5f);
            EXPECT_NEAR(x.pos.y, 0.5f, 0.2f + 1e-5f);
        }
    }
}

TEST_F(zFXEntrailTest, ABoneBeyondTheModelsMatricesEmitsNothing) {
    // Kind 2 reads bone 31: a model with 30 bones has matrices 0 to 30.
    entity rider("wobbin_flinder_ride_bind", 30);
    rider.mats[0].pos = {0, 0, 10};
    objects = {rider.base()};
    bind();
    ASSERT_EQ(entrails_size, 3u);
    // Ten steps of 1/30 s give the in-range kinds time to build a whole bubble and set their
    // emitting bit.
    for (int f = 0; f < 10; f++)
        update_entrails(1.0f / 30);
    EXPECT_EQ(entrails[0].flags, 0u); // bone 31: nothing
    EXPECT_EQ(entrails[1].flags, 1u); // bone 8
    EXPECT_EQ(entrails[2].flags, 1u); // bone 17

    // A scene reset stops them all and empties their accumulators.
    zFX_SceneReset();
    for (uint32_t i = 0; i < entrails_size; i++) {
        EXPECT_EQ(entrails[i].flags, 0u);
        EXPECT_EQ(entrails[i].accumulator, 0.0f);
    }
}

// ---- Stun rings ----

TEST_F(zFXBubblesTest, TheStunMakesThreeRingsOfTheirEndRadii) {
    const xVec3 at = {1, 0, 2};
    zFXDorrelStun(&at);
    // The middle ring ends at 0.75 + 5/1.5 ≈ 4.083. The tilt check gives, for lifetime 2, π/2 −
    // π/4 ≈ 0.785, and for lifetime 1 it gives 0.
    const float ends[3] = {4.5f, 0.75f + 5.0f / 1.5f, 4.0f};
    const float lives[3] = {1.0f, 1.5f, 2.0f};
    for (int i = 0; i < 3; i++) {
        const xFXRing& r = ringlist[i];
        EXPECT_EQ(r.lifetime, lives[i]);
        EXPECT_EQ(r.pos.x, 1.0f);
        EXPECT_NEAR(r.radius + r.radiusRate, ends[i], 1e-5f);
        // The expected value is a quarter turn minus that quarter turn divided by the ring's
        // lifetime.
        EXPECT_NEAR(r.tilt + r.tiltRate, 1.5707964f - 1.5707964f / lives[i], 1e-5f);
        EXPECT_EQ(r.texture, xStrHash("rainbowfilm_smooth32"));
        EXPECT_EQ(r.segments, 32);
    }
    EXPECT_EQ(ringlist[0].color.b, 200);
    EXPECT_EQ(ringlist[2].repeats, 1);

    // Six of the eight places busy: rings 1 and 2 only.
    for (xFXRing& r : ringlist)
        r.time = -1.0f;
    for (int i = 0; i < 6; i++)
        ringlist[i].time = 0.5f;
    zFXDorrelStun(&at);
    // The first two stun rings, with lifetimes 1.0 and 1.5, must take the two free places, 6 and
    // 7.
    EXPECT_EQ(ringlist[6].lifetime, 1.0f);
    EXPECT_EQ(ringlist[7].lifetime, 1.5f);
}
