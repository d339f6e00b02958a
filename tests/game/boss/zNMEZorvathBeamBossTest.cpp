// Zorvath's collision objects on the boss himself: the missile's hit on the bucket, and the
// bucket, view and body objects following him or parked above the arena.
#include "game/boss/zNMEZorvath.h"

#include "core/base/xBaseKind.h"
#include "core/entity/xEnt.h"
#include "core/fx/xFX.h"
#include "core/model/xModel.h"
#include "game/enemy/zNMEHealthMeter.h"
#include "game/player/zEntCruiseBubble.h"
#include "game/player/zEntPlayer.h"
#include "game/zGlobals.h"
#include "host/gfx/hostRwIm3D.h"
#include "host/gfx/hostRwRenderState.h"

#include <gtest/gtest.h>

#include <vector>

namespace zorvbeamtest {
namespace {

// Exercises the boss's bucket, view and body collision objects on a fixture where every test
// entity and the boss send their events into one recorded list. SetUp builds two deflectors and a
// bucket as `thing` entities, points the boss's pointers at them, gives each of the three stages 6
// hit points and installs a player entity at (5, 1.5, 9). Tests drive the static bucket callback
// through hit() and the per-frame update methods, then read back matrices, bounds, hit points and
// the recorded events. The boss registers itself as Zorvath::me when built and unregisters when
// destroyed, and TearDown restores globals.player and detaches the event list.
const xBaseKind kEntKind = {.name = "zorvath beam test entity", .baseType = 11, .flags = XKIND_ENTITY};

// One delivered event: the id of the receiving base and the event number, kept in arrival order.
struct Received {
    uint32_t to;
    uint32_t event;
};
// Points at the running fixture's list between SetUp and TearDown; while it is null, record drops
// events, so events sent outside a test leave no trace.
std::vector<Received>* gReceived = nullptr;

// Event handler installed on every test entity and on the boss. It logs the target's id and the
// event and returns 1 without acting on the event.
int32_t record(xBase*, xBase* to, uint32_t event, const float*, xParamWidget, uint32_t) {
    if (gReceived != nullptr)
        gReceived->push_back({to->id, event});
    return 1;
}

// A minimal enabled entity whose model takes its single matrix from `mat`, so code that moves the
// entity through its model is read back from `mat`. The members point at each other, so a thing
// must not be copied or moved after make.
struct thing {
    xEnt ent{};
    xModelInstance model{};
    xMat4x3 mat = g_I3;
    // Wires matrix, model and entity together and gives the entity kEntKind, the enabled flag and
    // the recording handler; the id is what record stores.
    void make(uint32_t id, const xVec3& at) {
        mat.pos = at;
        model.Mat = &mat;
        ent.model = &model;
        ent.base.id = id;
        ent.base.baseFlags = XBASE_ENABLED;
        ent.base.kind = &kEntKind;
        ent.base.eventFunc = record;
    }
};

// The boss at (2, 0, 3) facing +z, his one bone 1 above him; his own events are recorded.
struct boss : zNMEZorvath {
    // Index 0 is the boss's world pose at (2, 0, 3); index 1 is bone 1 at (0, 1, 0). With identity
    // rotations, the bucket test expects that bone offset added to the boss's position: (2, 1, 3).
    xModelInstance model{};
    xMat4x3 mats[2]{};
    boss() {
        mats[0] = g_I3;
        mats[0].pos = {2, 0, 3};
        mats[1] = g_I3;
        mats[1].pos = {0, 1, 0};
        model.Mat = mats;
        // Only one bone is declared, so bucket_bone 2 lies outside the model, which the bucket
        // test expects to park the bucket.
        model.BoneCount = 1;
        ent.model = &model;
        ent.base.id = 0x9800;
        ent.base.baseFlags = XBASE_ENABLED;
        ent.base.eventFunc = record;
        Zorvath::me = this;
    }
    ~boss() override {
        // The model is a member of this subclass and dies with it, so the entity's pointer to it
        // is cleared first.
        ent.model = nullptr;
        if (Zorvath::me == this)
            Zorvath::me = nullptr;
    }
};

class ZorvathBeamBoss : public ::testing::Test {
  protected:
    void SetUp() override {
        // globals.player is saved whole because SetUp replaces its entity and some tests change
        // its power-ups.
        savedPlayer = globals.player;
        gReceived = &received;
        for (int i = 0; i < 2; i++) {
            // The second deflector's id is one past the first, so the first test can tell the two
            // deflectors' events apart and check their order.
            deflector[i].make(0xA9BD3542u + i, {float(i), 0, 0});
            z.deflectors[i] = &deflector[i].ent;
        }
        for (int32_t i = 0; i < 3; i++)
            z.stage_hp[i] = 6;
        bucket.make(0xD599A2EDu, {0, 0, 0});
        // The bucket rides bone 1 with an identity offset and is marked as placed.
        z.beam.bucket_collider = &bucket.ent;
        z.beam.bucket_bone = 1;
        z.beam.bucket_offset = g_I3;
        z.beam.bucket_placed = 1;
        // The player's height of 1.5 is the y the view sphere must take in the view test.
        playerMat.pos = {5, 1.5f, 9};
        playerModel.Mat = &playerMat;
        player.model = &playerModel;
        globals.player.ent = &player;
    }
    void TearDown() override {
        gReceived = nullptr;
        globals.player = savedPlayer;
    }
    // Calls the static bucket callback as if the event had reached the bucket entity, with no
    // sender and no parameters. The default 455 is the event the tests expect to be counted as a
    // hit.
    void hit(uint32_t event = 455) {
        Zorvath::BucketCollideEventFunc(nullptr, &bucket.ent.base, event, nullptr, xParamWidget::none(),
                                        0);
    }
    // Counts the recorded events that reached `to` with number `event`.
    int count(uint32_t to, uint32_t event) const {
        int n = 0;
        for (const Received& r : received)
            n += r.to == to && r.event == event;
        return n;
    }

    zPlayerGlobals savedPlayer;
    std::vector<Received> received;
    boss z;
    thing deflector[2];
    thing bucket;
    xEnt player{};
    xModelInstance playerModel{};
    xMat4x3 playerMat = g_I3;
};

TEST_F(ZorvathBeamBoss, TheBucketCountsTheMissileOnlyWhileTheBossIsStunned) {
    // Outside the stun state, a hit changes neither the hit points nor the damage request and
    // sends no events.
    z.state = ZORV_IDLE;
    hit();
    EXPECT_EQ(z.stage_hp[0], 6);
    EXPECT_EQ(z.damage_request, 0u);
    EXPECT_TRUE(received.empty());

    z.state = ZORV_STUN;
    // While stunned, any event other than the default leaves the hit points at 6.
    hit(10); // another event
    EXPECT_EQ(z.stage_hp[0], 6);

    hit();
    // The plain missile takes 2: 6 − 2 = 4, with one damage request.
    EXPECT_EQ(z.stage_hp[0], 4);
    EXPECT_EQ(z.damage_request, 1u);
    EXPECT_EQ(Zorvath::health_meter.filled[0], 8);
    EXPECT_EQ(Zorvath::health_meter.filled[2], 12);
    // Each deflector is switched on and turned back, in deflector order.
    ASSERT_EQ(received.size(), 4u);
    EXPECT_EQ(received[0].to, 0xA9BD3542u);
    EXPECT_EQ(received[0].event, 1u);
    EXPECT_EQ(received[1].event, 299u);
    EXPECT_EQ(received[2].to, 0xA9BD3543u);
    EXPECT_EQ(received[3].event, 299u);
}

TEST_F(ZorvathBeamBoss, TheStagesFallToTheThirdAndADeadBossSaysDeathOnce) {
    // Six hits of 2 empty stage 0 and stage 1 in three hits each, leaving the boss on stage 2 with
    // a stage change and minions pending.
    z.state = ZORV_STUN;
    for (int i = 0; i < 6; i++)
        hit();
    EXPECT_EQ(z.stage, 2u);
    EXPECT_EQ(z.stage_change_step, 1u);
    EXPECT_EQ(z.minions_pending, 1);
    EXPECT_EQ(Zorvath::health_meter.filled[0], 0);
    EXPECT_EQ(Zorvath::health_meter.filled[1], 0);

    // The upgraded missile takes 3.
    globals.player.powerUp[ZPLAYER_POWERUP_WAVEGUITAR] = 2;
    // The upgraded hit takes 6 − 3 = 3, and the boss has not yet received event 36.
    hit();
    EXPECT_EQ(z.stage_hp[2], 3);
    EXPECT_EQ(count(0x9800, 36), 0);
    // A second upgraded hit takes 3 − 3 = 0; the boss is dead, and event 36 has reached the boss's
    // id once.
    hit();
    EXPECT_EQ(z.stage_hp[2], 0);
    EXPECT_TRUE(z.IsDead());
    EXPECT_EQ(count(0x9800, 36), 1);
    // Hits after death keep the hit points at 0 and do not repeat event 36.
    hit();
    hit();
    EXPECT_EQ(z.stage_hp[2], 0);
    EXPECT_EQ(count(0x9800, 36), 1);
}

// The missile takes 3 of the stage's hit points only when its move is at level 2, else 2.
TEST_F(ZorvathBeamBoss, TheMissileTakesThreeOnlyAtLevelTwo) {
    const struct {
        uint8_t level;
        int32_t left; // of 6
    } rows[] = {{0, 4}, {1, 4}, {2, 3}};
    z.state = ZORV_STUN;
    // Each row restarts stage 0 at 6, so each hit is measured on its own.
    for (const auto& r : rows) {
        z.stage_hp[0] = 6;
        globals.player.powerUp[ZPLAYER_POWERUP_WAVEGUITAR] = r.level;
        hit();
        EXPECT_EQ(z.stage_hp[0], r.left) << "level " << int(r.level);
    }
}

TEST_F(ZorvathBeamBoss, TheBucketRidesItsBoneAndIsParkedInThePointOfView) {
    z.state = ZORV_IDLE;
    // Idle, with bone 1 in the model: the bucket lands at (2, 1, 3), and its right axis has length
    // 2 instead of 1.
    z.BucketCollideUpdate();
    EXPECT_FLOAT_EQ(bucket.mat.pos.x, 2.0f);
    EXPECT_FLOAT_EQ(bucket.mat.pos.y, 1.0f);
    EXPECT_FLOAT_EQ(bucket.mat.pos.z, 3.0f);
    EXPECT_FLOAT_EQ(bucket.mat.right.x, 2.0f); // doubled

    // During the POV charge, the bucket is moved up to height 100 whatever its bone.
    z.state = ZORV_POV_CHARGE;
    z.BucketCollideUpdate();
    EXPECT_FLOAT_EQ(bucket.mat.pos.y, 100.0f);

    // A bone slot the model lacks parks it as well.
    z.state = ZORV_IDLE;
    z.beam.bucket_bone = 2;
    z.BucketCollideUpdate();
    EXPECT_FLOAT_EQ(bucket.mat.pos.y, 100.0f);
}

TEST_F(ZorvathBeamBoss, TheViewSphereStandsOnTheBossAtThePlayersHeight) {
    thing view;
    // The bound callback moves the sphere with the matrix. In the shot state, the view takes the
    // boss's x and z and the player's y of 1.5, with radius 10.
    view.make(0x1025F864u, {0, 0, 0});
    view.ent.boundUpdate = Zorvath::PovCollideBoundUpdateCB;
    z.beam.pov_collider = &view.ent;
    z.state = ZORV_POV_SHOT;
    z.PovCollideUpdate();
    EXPECT_FLOAT_EQ(view.mat.pos.x, 2.0f);
    EXPECT_FLOAT_EQ(view.mat.pos.y, 1.5f);
    EXPECT_FLOAT_EQ(view.mat.pos.z, 3.0f);
    EXPECT_FLOAT_EQ(view.ent.bound.sph.r, 10.0f);
    EXPECT_FLOAT_EQ(view.ent.bound.sph.center.y, 1.5f);

    // Idle parks the view at height 100.
    z.state = ZORV_IDLE;
    z.PovCollideUpdate();
    EXPECT_FLOAT_EQ(view.mat.pos.y, 100.0f);

    // The body is parked while no missile flies; its sphere stands 2 above it.
    thing body;
    body.make(0x418DD3D5u, {0, 0, 0});
    body.ent.boundUpdate = Zorvath::BodyCollideBoundUpdateCB;
    z.beam.body_collider = &body.ent;
    using namespace cruise_bubble;
    CruiseBubble& cb = CruiseBubble::shared;
    // The shared cruise bubble is copied here and assigned back at the end because the test
    // changes its flags, threads and missile state.
    const CruiseBubble saved = cb;
    cb.flags = FLAG_AVAILABLE;
    // init runs with FLAG_AVAILABLE set; then the flags and every thread are cleared, so the body
    // test sees no missile flying.
    init();
    cb.flags = 0;
    for (auto*& t : cb.threads)
        t = nullptr;
    z.BodyCollideUpdate();
    EXPECT_FLOAT_EQ(body.mat.pos.y, 100.0f);
    EXPECT_FLOAT_EQ(body.ent.bound.sph.center.y, 102.0f);
    EXPECT_FLOAT_EQ(body.ent.bound.sph.r, 6.0f);

    // While the missile flies the body takes the boss's pose: one matrix a bone of its own.
    cb.flags = FLAG_ACTIVE;
    // The fly state comes from the states table that init filled; with life 5 and placed in the
    // missile thread, it is what the body update treats as a flying missile.
    auto* fly = static_cast<CruiseBubble::state_missle_fly*>(cb.states[STATE_MISSLE_FLY]);
    fly->life = 5.0f;
    cb.threads[THREAD_MISSLE] = fly;
    body.model.BoneCount = 1;
    z.BodyCollideUpdate();
    EXPECT_FLOAT_EQ(body.mat.pos.x, 2.0f);
    EXPECT_FLOAT_EQ(body.mat.pos.z, 3.0f);
    EXPECT_FLOAT_EQ(body.ent.bound.sph.center.y, 2.0f);
    cb = saved;
}

TEST_F(ZorvathBeamBoss, AWrongKindOfCollisionObjectIsLeftAlone) {
    // This kind has no entity flag, so the update leaves the bucket where make put it, at height
    // 0.
    const xBaseKind notEntity = {.name = "not an entity"};
    bucket.ent.base.kind = &notEntity;
    z.state = ZORV_IDLE;
    z.BucketCollideUpdate();
    EXPECT_FLOAT_EQ(bucket.mat.pos.y, 0.0f);
}

TEST_F(ZorvathBeamBoss, TheExtraPassDrawsTheBeamAsStripsAdditivelyWithoutDepthWrites) {
    // Tags 0, 2 and 3 place the nozzle and the two prongs, and first_upright 2 chains the beam
    // through both fixture deflectors.
    z.tag_now[0] = {0, 4, 0};
    z.tag_now[2] = {1, 4, 0};
    z.tag_now[3] = {-1, 4, 0};
    z.fire_mat = g_I3;
    z.beam_end = {0, 4, 20};
    z.first_upright = 2;
    z.state = ZORV_STUN;
    // HDR_brightening is cleared and must still be 0 after the pass; the three render states are
    // read first so they can be put back at the end.
    const int savedHDR = HDR_brightening;
    HDR_brightening = 0;
    RwInt32 was[3] = {};
    RwRenderStateGet(rwRENDERSTATESRCBLEND, &was[0]);
    RwRenderStateGet(rwRENDERSTATEDESTBLEND, &was[1]);
    RwRenderStateGet(rwRENDERSTATEZWRITEENABLE, &was[2]);

    // Dark: nothing drawn, the pass asked for again.
    z.flg_request = 0;
    hostIm3DLogStart();
    z.RenderExtra();
    size_t n = 0;
    hostIm3DLogCalls(&n);
    EXPECT_EQ(n, 0u);
    EXPECT_NE(z.flg_request & NME_REQ_RENDER_EXTRA, 0);

    // At half level the pass draws. The vertex count of each transform batch is collected, and
    // every batch must use flags 0x19.
    z.beam_level = 0.5f;
    hostIm3DLogStart();
    z.RenderExtra();
    const hostIm3DCall* calls = hostIm3DLogCalls(&n);
    std::vector<uint32_t> batches;
    for (size_t i = 0; i < n; i++)
        if (calls[i].kind == HOST_IM3D_TRANSFORM) {
            batches.push_back(calls[i].vertices);
            EXPECT_EQ(calls[i].transformFlags, 0x19u);
        }
    hostIm3DLogStop();
    // The core, the muzzle, two prongs, and the chain to the two deflectors.
    EXPECT_EQ(batches, (std::vector<uint32_t>{208, 26, 26, 26, 26, 26}));
    // Each variable starts at a value other than the expected one, so a read that leaves it
    // unwritten cannot pass.
    RwInt32 src = 0, dst = 0, zwrite = 1;
    RwRenderStateGet(rwRENDERSTATESRCBLEND, &src);
    RwRenderStateGet(rwRENDERSTATEDESTBLEND, &dst);
    RwRenderStateGet(rwRENDERSTATEZWRITEENABLE, &zwrite);
    EXPECT_EQ(src, rwBLENDONE);
    EXPECT_EQ(dst, rwBLENDONE);
    EXPECT_EQ(zwrite, 0);
    EXPECT_EQ(HDR_brightening, 0);
    HDR_brightening = savedHDR;
    // The blend and depth-write states read before the pass are put back.
    RwRenderStateSet(rwRENDERSTATESRCBLEND, reinterpret_cast<void*>(uintptr_t(was[0])));
    RwRenderStateSet(rwRENDERSTATEDESTBLEND, reinterpret_cast<void*>(uintptr_t(was[1])));
    RwRenderStateSet(rwRENDERSTATEZWRITEENABLE, reinterpret_cast<void*>(uintptr_t(was[2])));
}

} // namespace
} // namespace zorvbeamtest
