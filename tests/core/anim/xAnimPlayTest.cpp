/*
 * Tests the animation player on a fixture that builds an empty table, a one-second three-bone
 * animation and a three-bone model instance whose bone matrices are the member array. Each test
 * adds states, transitions and effects through the helper methods and then allocates a player from
 * the pool; the player starts in the table's head state. Tests drive it with xAnimPlayUpdate,
 * xAnimPlaySetState, xAnimPlayStartTransition and xAnimPlayEval. They then check the singles, the
 * effect-callback records in gCalls, or the pose caught through BeforeAnimMatrices. SetUp must run
 * its init calls before anything else, and TearDown pops the memory base it pushed, so nothing a
 * test allocates outlives it.
 */
#include "core/anim/xAnim.h"
#include "core/math/xQuat.h"
#include "core/math/xRand.h"
#include "core/mem/xMemMgr.h"
#include "core/mem/xMemPool.h"
#include "core/model/xModel.h"
#include "host/os/hostOS.h"
#include "platform/model/iModel.h"
#include "tools/lib/mdlWriter.h"
#include "tools/lib/skbWriter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

// What effect callbacks received: event, the effect's id (its user data) and the time.
struct effectCall {
    uint32_t event;
    // Read from the four user-data bytes that the fixture's `effect` helper writes just after the
    // xAnimEffect record.
    uint32_t id;
    float time;
};
// Shared by every test; SetUp clears it so countCalls only sees calls made in the current test.
std::vector<effectCall> gCalls;

// The id comes from the bytes at Effect + 1, where `effect` stored it, and the time is the
// single's Time when the event arrives. The return value, 100 + event, is the handle
// ALoopWrapsAndStopsItsPassingEffects later finds in the active slot.
uint32_t recordEffect(uint32_t event, xAnimActiveEffect* active, xAnimSingle* single, void*) {
    gCalls.push_back({event, *reinterpret_cast<uint32_t*>(active->Effect + 1), single->Time});
    return 100 + event;
}

// Adding the bool adds 1 for each record that matches both event and id, and 0 otherwise.
int countCalls(uint32_t event, uint32_t id) {
    int n = 0;
    for (const effectCall& c : gCalls)
        n += c.event == event && c.id == id;
    return n;
}

// Bones 1 and 2 of `bones` bones stand at x = base + time * slope (bone 2 also at y = 1);
// the root stays at the origin.
std::vector<uint8_t> linear(uint32_t bones, float length, float base, float slope) {
    // Two keys at 0 and `length`. With linear(3, 1, 0, 1), bone 1 is at x = 0 at t = 0 and x = 1
    // at t = 1, so at t = 0.5 it interpolates to 0.5. The loop starts at 1, so bone 0 keeps
    // skbDense's defaults.
    skbAnim a = skbDense(bones, {0.0f, length});
    for (uint32_t b = 1; b < bones; b++) {
        a.bones[b][0].tran[0] = base;
        a.bones[b][1].tran[0] = base + slope * length;
        if (b == 2)
            a.bones[b][0].tran[1] = a.bones[b][1].tran[1] = 1.0f;
    }
    std::vector<uint8_t> out;
    std::string error;
    // EXPECT rather than ASSERT because the function returns a value; a failed write prints
    // skbWrite's error text.
    EXPECT_TRUE(skbWrite(a, &out, &error)) << error;
    return out;
}

class xAnimPlayTest : public ::testing::Test {
  protected:
    // The order matters: OS and memory first, then a pushed base for everything after it, then the
    // animation system, the random source for XANIM_STATE_RANDOM, and temporary state and
    // transition pools of four records each. `raw` is a member so the buffer handed to
    // xAnimFileNew lives as long as the fixture. The model's BoneCount of 3 matches the animation.
    void SetUp() override {
        OSInit();
        xMemInit();
        xMemPushBase();
        xAnimInit();
        xrand_RandomInit();
        xAnimTempStateInit(4);
        xAnimTempTransitionInit(4);
        gCalls.clear();
        table = xAnimTableNew("T", 0);
        raw = linear(3, 1.0f, 0.0f, 1.0f);
        file = xAnimFileNew(raw.data(), "ONE", 0, nullptr);
        model.BoneCount = 3;
        model.Mat = mats;
    }
    // Pops back to the base pushed in SetUp.
    void TearDown() override { xMemPopBase(-1); }

    // Every state made here plays the fixture's one-second file unless a test replaces Data
    // afterwards.
    xAnimState* state(const char* name, uint32_t flags, float speed = 1.0f) {
        xAnimState* s = xAnimTableNewState(table, name, flags, 0, speed, nullptr, nullptr, 0.0f,
                                           nullptr, nullptr, nullptr, nullptr, nullptr);
        s->Data = file;
        return s;
    }
    // Only the source time and blend time vary; the destination time, priority and callbacks stay
    // zero or null.
    xAnimTransition* tran(const char* from, const char* to, uint32_t flags, float srcTime,
                          float blendTime = 0.0f) {
        return xAnimTableNewTransition(table, from, to, nullptr, nullptr, flags, 0, srcTime, 0.0f,
                                       0, 0, blendTime, nullptr);
    }
    // Asks for four bytes of user data and stores the id in them, which recordEffect reads back as
    // the effect's id.
    xAnimEffect* effect(xAnimState* s, uint16_t flags, float start, float end, uint32_t id) {
        xAnimEffect* e = xAnimStateNewEffect(s, flags, 0, start, end, recordEffect, 4);
        *reinterpret_cast<uint32_t*>(e + 1) = id;
        return e;
    }
    // The pool starts with two elements. Going by PoolElementsHaveTheirOwnLayout, each set bit of
    // blendMask gives that single a blend single, and `effects` sets each single's active-effect
    // capacity. The fixture itself is passed as the player's object.
    xAnimPlay* player(uint32_t singles = 1, uint32_t blendMask = 1, uint32_t effects = 4) {
        xAnimPoolInit(&pool, 2, singles, blendMask, effects);
        return xAnimPoolAlloc(&pool, this, table, &model);
    }

    xAnimTable* table = nullptr;
    std::vector<uint8_t> raw;
    xAnimFile* file = nullptr;
    xMemPool pool = {};
    xModelInstance model = {};
    xMat4x3 mats[4] = {};
};

} // namespace

// The head of the table's state list is the first state created, so the player starts in "First",
// and its 0.5 speed becomes the single's CurrentSpeed.
TEST_F(xAnimPlayTest, APlayerStartsInTheTablesFirstStateAndTakesOverTheModel) {
    xAnimState* first = state("First", XANIM_STATE_LOOP, 0.5f);
    state("Second", XANIM_STATE_LOOP);
    xAnimPlay* play = player();
    ASSERT_NE(play, nullptr);
    EXPECT_EQ(model.Anim, play);
    EXPECT_EQ(model.Flags & 0x104, 0x104);
    EXPECT_EQ(play->BoneCount, 3);
    EXPECT_EQ(play->Single[0].State, first);
    EXPECT_EQ(play->Single[0].CurrentSpeed, 0.5f);
    EXPECT_NE(play->Single[0].BlendSingle, nullptr);
    EXPECT_EQ(play->Single[0].ActiveCount, 4u);
    EXPECT_EQ(play->Pool, &pool);
}

// Mask 0x5 has bits 0 and 2 set, so singles 0 and 2 get blend singles and single 1 does not. An
// effect capacity of 3 becomes 4 active slots.
TEST_F(xAnimPlayTest, PoolElementsHaveTheirOwnLayout) {
    state("A", XANIM_STATE_LOOP);
    xAnimPoolInit(&pool, 2, 3, 0x5, 3);
    xAnimPlay* a = xAnimPoolAlloc(&pool, nullptr, table, nullptr);
    xAnimPoolAlloc(&pool, nullptr, table, nullptr);
    // The third allocation exceeds the two elements the pool was built with.
    xAnimPlay* b = xAnimPoolAlloc(&pool, nullptr, table, nullptr); // the pool grew by one
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    for (xAnimPlay* p : {a, b}) {
        EXPECT_EQ(p->NumSingle, 3);
        EXPECT_NE(p->Single[0].BlendSingle, nullptr);
        EXPECT_EQ(p->Single[1].BlendSingle, nullptr);
        EXPECT_NE(p->Single[2].BlendSingle, nullptr);
        EXPECT_EQ(p->Single[2].ActiveCount, 4u); // rounded up to even
        EXPECT_EQ(p->Single[1].Play, p);
    }
    // Elements from the original pool and from its growth must not share single arrays or active
    // lists.
    EXPECT_NE(a->Single, b->Single);
    EXPECT_NE(a->Single[0].ActiveList, b->Single[0].ActiveList);
}

// 66 bones (65 after the root) is refused and leaves model.Anim unset. 65 bones (64 after the
// root) is accepted, using the pool that the failed player() call initialized.
TEST_F(xAnimPlayTest, AModelOfMoreThan64BonesAfterTheRootGetsNoPlayer) {
    state("A", XANIM_STATE_LOOP);
    model.BoneCount = 66;
    EXPECT_EQ(player(), nullptr);
    EXPECT_EQ(model.Anim, nullptr);
    model.BoneCount = 65;
    EXPECT_NE(xAnimPoolAlloc(&pool, nullptr, table, &model), nullptr);
}

TEST_F(xAnimPlayTest, ANonLoopingStateHoldsItsLastFrame) {
    state("A", XANIM_STATE_ONCE);
    xAnimPlay* play = player();
    // Two steps of 0.7 would reach 1.4 in a one-second state. A once state instead stops at 1.0
    // and drops its speed to zero.
    xAnimPlayUpdate(play, 0.7f);
    xAnimPlayUpdate(play, 0.7f);
    EXPECT_FLOAT_EQ(play->Single[0].Time, 1.0f);
    EXPECT_EQ(play->Single[0].CurrentSpeed, 0.0f);
}

// Starting at 0.2 with source time 0.5, the transition is only queued in Tran. The first 0.2 s
// step reaches 0.4. The next 0.3 s step would reach 0.7: it crosses 0.5 after 0.1 s, and the
// remaining 0.2 s plays in B from 0, giving 0.2.
TEST_F(xAnimPlayTest, AQueuedTransitionFiresWhereItsSourceTimeIsCrossed) {
    state("A", XANIM_STATE_LOOP);
    xAnimState* b = state("B", XANIM_STATE_LOOP);
    xAnimTransition* t = tran("A", "B", 0, 0.5f);
    xAnimPlay* play = player();
    xAnimSingle* s = &play->Single[0];
    xAnimPlaySetState(s, s->State, 0.2f);
    xAnimPlayStartTransition(play, t);
    EXPECT_EQ(s->Tran, t);
    EXPECT_NE(s->State, b);
    xAnimPlayUpdate(play, 0.2f); // 0.2 to 0.4
    EXPECT_NE(s->State, b);
    EXPECT_NEAR(s->Time, 0.4f, 1e-6f);
    xAnimPlayUpdate(play, 0.3f); // crosses 0.5: 0.1 s in A, 0.2 s in B
    EXPECT_EQ(s->State, b);
    EXPECT_NEAR(s->Time, 0.2f, 1e-6f);
    EXPECT_EQ(s->Tran, nullptr);
}

// 0.8 + 0.5 = 1.3 s in a one-second automatic state. The transition fires at 1.0, and the leftover
// 0.3 s becomes B's time.
TEST_F(xAnimPlayTest, AnAutomaticTransitionFiresAtTheEndAndTheRestPlaysInTheDestination) {
    state("A", XANIM_STATE_AUTO);
    xAnimState* b = state("B", XANIM_STATE_LOOP);
    tran("A", "B", XANIM_TRAN_AUTO, 0.0f);
    xAnimPlay* play = player();
    xAnimPlayUpdate(play, 0.8f);
    EXPECT_NE(play->Single[0].State, b);
    xAnimPlayUpdate(play, 0.5f);
    EXPECT_EQ(play->Single[0].State, b);
    EXPECT_NEAR(play->Single[0].Time, 0.3f, 1e-6f);
}

// Setting the state at 0.9 and updating by zero makes both effects start, since each has started
// by 0.9. The 0.3 s step then runs 0.9 to 1.2, wrapping to 0.2. Effect 1 is stopped at time 1.0,
// and the new pass crosses its 0.1 start again. Effect 2 keeps running and is only updated.
TEST_F(xAnimPlayTest, ALoopWrapsAndStopsItsPassingEffects) {
    xAnimState* a = state("A", XANIM_STATE_LOOP);
    effect(a, 0x03, 0.1f, 0.95f, 1); // with an end: stopped at the wrap
    effect(a, 0x25, 0.1f, 0.0f, 2);  // persistent, started late: stays
    xAnimPlay* play = player();
    xAnimSingle* s = &play->Single[0];
    xAnimPlaySetState(s, a, 0.9f);
    xAnimPlayUpdate(play, 0.0f);
    EXPECT_EQ(countCalls(XANIM_EVENT_START, 1), 1);
    EXPECT_EQ(countCalls(XANIM_EVENT_START, 2), 1);
    xAnimPlayUpdate(play, 0.3f);
    EXPECT_NEAR(s->Time, 0.2f, 1e-5f);
    EXPECT_EQ(countCalls(XANIM_EVENT_STOP, 1), 1);
    EXPECT_EQ(countCalls(XANIM_EVENT_STOP, 2), 0);
    EXPECT_GE(countCalls(XANIM_EVENT_UPDATE, 2), 1);
    for (const effectCall& c : gCalls) {
        if (c.event == XANIM_EVENT_STOP) {
            EXPECT_FLOAT_EQ(c.time, 1.0f); // stopped at the wrap
        }
    }
    // The new pass starts the first effect again at 0.1; the persistent one is not doubled.
    EXPECT_EQ(countCalls(XANIM_EVENT_START, 1), 2);
    EXPECT_EQ(countCalls(XANIM_EVENT_START, 2), 1);
    // Effect 2 is expected in active slot 0, and its handle of 101 is recordEffect's 100 + event
    // from the call that started it.
    ASSERT_NE(s->ActiveList[0].Effect, nullptr);
    EXPECT_EQ(*reinterpret_cast<uint32_t*>(s->ActiveList[0].Effect + 1), 2u);
    EXPECT_EQ(s->ActiveList[0].Handle, 101u);
}

// A blend time of 0.25 s is a rate of 4. The source time of 0 lets the transition fire at once, so
// B is current and the blend single holds A at 0.3.
TEST_F(xAnimPlayTest, ABlendOfRate4EndsAfterAQuarterSecondWithTheOutgoingPoseFrozen) {
    xAnimState* a = state("A", XANIM_STATE_LOOP);
    xAnimState* b = state("B", XANIM_STATE_LOOP);
    xAnimTransition* t = tran("A", "B", 0, 0.0f, 0.25f);
    xAnimPlay* play = player();
    xAnimSingle* s = &play->Single[0];
    xAnimPlaySetState(s, a, 0.3f);
    xAnimPlayStartTransition(play, t);
    ASSERT_EQ(s->State, b);
    EXPECT_EQ(s->ActiveTran, t);
    EXPECT_EQ(s->BlendSingle->State, a);
    xAnimPlayUpdate(play, 0.2f);
    // After 0.24 s the blend is still running, and the outgoing A stays frozen at 0.3 while B
    // advances to 0.24.
    xAnimPlayUpdate(play, 0.04f);
    EXPECT_EQ(s->BlendSingle->State, a);
    EXPECT_FLOAT_EQ(s->BlendSingle->Time, 0.3f);
    EXPECT_NEAR(s->Time, 0.24f, 1e-5f);
    // 0.26 s passes the 0.25 s blend, so the blend single empties, ActiveTran clears and B keeps
    // its full 0.26 s.
    xAnimPlayUpdate(play, 0.02f);
    EXPECT_EQ(s->BlendSingle->State, nullptr);
    EXPECT_EQ(s->BlendTime, 0.0f);
    EXPECT_EQ(s->ActiveTran, nullptr);
    EXPECT_NEAR(s->Time, 0.26f, 1e-5f);
}

// B plays at speed 2. With the hold flag, B's time stays at 0 for the first 0.2 s of the 0.25 s
// blend.
TEST_F(xAnimPlayTest, Flag0x08HoldsTheDestinationStillUntilTheBlendEnds) {
    state("A", XANIM_STATE_LOOP);
    xAnimState* b = state("B", XANIM_STATE_LOOP, 2.0f);
    xAnimTransition* t = tran("A", "B", XANIM_TRAN_HOLD_DEST, 0.0f, 0.25f);
    xAnimPlay* play = player();
    xAnimSingle* s = &play->Single[0];
    xAnimPlayStartTransition(play, t);
    xAnimPlayUpdate(play, 0.2f);
    EXPECT_EQ(s->State, b);
    EXPECT_EQ(s->Time, 0.0f);
    // After the blend ends 0.05 s into this 0.1 s step, B runs at speed 2, giving 0.05 × 2 = 0.1.
    xAnimPlayUpdate(play, 0.1f); // the blend ends 0.05 s into this frame
    EXPECT_EQ(s->BlendTime, 0.0f);
    EXPECT_EQ(s->CurrentSpeed, 2.0f);
    EXPECT_NEAR(s->Time, 0.1f, 1e-5f);
}

// The state is set at 0.6 and updated by 0.1 to 0.7, inside the 0.5 to 0.8 window of effects 1, 2
// and 5. Effect 1 joins late and starts, effect 2's flags make it refuse, and effect 5 is not
// enabled. Effects 3 and 4 begin at 0.9, which has not been reached.
TEST_F(xAnimPlayTest, EffectsJoinedLateStartUnlessTheyRefuse) {
    xAnimState* a = state("A", XANIM_STATE_LOOP);
    xAnimState* b = state("B", XANIM_STATE_LOOP);
    effect(a, 0x03, 0.5f, 0.8f, 1);
    effect(a, 0x13, 0.5f, 0.8f, 2);
    effect(a, 0x09, 0.9f, 0.0f, 3);
    effect(a, 0x0B, 0.9f, 0.95f, 4);
    effect(a, 0x02, 0.5f, 0.8f, 5); // not enabled
    xAnimTransition* leave = tran("A", "B", 0, 0.0f);
    xAnimPlay* play = player();
    xAnimSingle* s = &play->Single[0];
    xAnimPlaySetState(s, a, 0.6f);
    xAnimPlayUpdate(play, 0.1f);
    EXPECT_EQ(countCalls(XANIM_EVENT_START, 1), 1);
    EXPECT_EQ(countCalls(XANIM_EVENT_START, 2), 0);
    EXPECT_EQ(countCalls(XANIM_EVENT_START, 3), 0);
    EXPECT_EQ(countCalls(XANIM_EVENT_START, 5), 0);
    // Leaving at 0.7 stops effect 1. Effects 3 and 4, whose start lies ahead, are each started on
    // the way out, and only effect 4, which has an end time, is also stopped.
    xAnimPlayStartTransition(play, leave); // left at 0.7
    EXPECT_EQ(s->State, b);
    EXPECT_EQ(countCalls(XANIM_EVENT_STOP, 1), 1);
    EXPECT_EQ(countCalls(XANIM_EVENT_START, 3), 1);
    EXPECT_EQ(countCalls(XANIM_EVENT_STOP, 3), 0);
    EXPECT_EQ(countCalls(XANIM_EVENT_START, 4), 1);
    EXPECT_EQ(countCalls(XANIM_EVENT_STOP, 4), 1);
}

// All six effects cover time 0.5, but the single has four active slots, so only four start.
TEST_F(xAnimPlayTest, ASingleNeverHoldsMoreActiveEffectsThanItsCapacity) {
    xAnimState* a = state("A", XANIM_STATE_LOOP);
    for (uint32_t i = 0; i < 6; i++)
        effect(a, 0x03, 0.1f, 0.9f, i);
    xAnimPlay* play = player(1, 1, 4);
    xAnimSingle* s = &play->Single[0];
    xAnimPlaySetState(s, a, 0.5f);
    xAnimPlayUpdate(play, 0.0f);
    int started = 0;
    for (uint32_t i = 0; i < 6; i++)
        started += countCalls(XANIM_EVENT_START, i);
    EXPECT_EQ(started, 4);
    for (uint32_t i = 0; i < 4; i++)
        EXPECT_NE(s->ActiveList[i].Effect, nullptr);
    // Every started effect is stopped when the state is left; none that did not start.
    xAnimPlaySetState(s, nullptr, 0.0f);
    int stopped = 0;
    for (uint32_t i = 0; i < 6; i++)
        stopped += countCalls(XANIM_EVENT_STOP, i);
    EXPECT_EQ(stopped, 4);
}

// Reinitializing the transition pool with one record lets exactly one allocation succeed. That
// allocation copies the source's priority and carries only the TEMP flag.
TEST_F(xAnimPlayTest, EmptyTemporaryPoolsRefuse) {
    xAnimTempTransitionInit(1);
    xAnimTransition source = {};
    source.Priority = 6;
    xAnimTransition* t = xAnimTempTransitionAlloc(&source);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->Priority, 6);
    EXPECT_EQ(t->Flags, uint32_t(XANIM_TRAN_TEMP));
    EXPECT_EQ(xAnimTempTransitionAlloc(&source), nullptr);

    // A private state with no temporary record left plays the shared state.
    xAnimTempStateInit(0);
    xAnimState* a = state("A", XANIM_STATE_LOOP | XANIM_STATE_PRIVATE);
    xAnimPlay* play = player();
    EXPECT_EQ(play->Single[0].State, a);
}

// The temporary copy keeps the state's ID and flags and adds XANIM_STATE_TEMP_COPY, so the player
// runs on a separate record.
TEST_F(xAnimPlayTest, APrivateStatePlaysATemporaryCopy) {
    xAnimState* a = state("A", XANIM_STATE_LOOP | XANIM_STATE_PRIVATE);
    xAnimPlay* play = player();
    xAnimState* copy = play->Single[0].State;
    ASSERT_NE(copy, a);
    EXPECT_EQ(copy->ID, a->ID);
    EXPECT_EQ(copy->Flags, a->Flags | XANIM_STATE_TEMP_COPY);
}

// The pool is reinitialized to one record after the table is built. Getting the same pointer back
// on the next allocation shows the transition was returned when it completed without a blend.
TEST_F(xAnimPlayTest, ATemporaryTransitionIsStartedAndGivenBack) {
    state("A", XANIM_STATE_LOOP);
    xAnimState* b = state("B", XANIM_STATE_LOOP);
    xAnimTransition* proto = tran("A", "B", 0, 0.0f);
    xAnimTempTransitionInit(1);
    xAnimPlay* play = player();
    xAnimTransition* t = xAnimTempTransitionAlloc(proto);
    xAnimPlayStartTransition(play, t);
    EXPECT_EQ(play->Single[0].State, b);
    // Without a blend it is back in the pool at once.
    EXPECT_EQ(xAnimTempTransitionAlloc(proto), t);
}

// Set at 0.3, the time is kept as given. Set at 0 eight times, each time must land in [0, 1), and
// at least one must be nonzero.
TEST_F(xAnimPlayTest, RandomStartOnlyAtTimeZero) {
    xAnimState* a = state("A", XANIM_STATE_LOOP | XANIM_STATE_RANDOM);
    xAnimPlay* play = player();
    xAnimSingle* s = &play->Single[0];
    xAnimPlaySetState(s, a, 0.3f);
    EXPECT_FLOAT_EQ(s->Time, 0.3f);
    bool moved = false;
    for (int i = 0; i < 8; i++) {
        xAnimPlaySetState(s, a, 0.0f);
        EXPECT_GE(s->Time, 0.0f);
        EXPECT_LT(s->Time, 1.0f);
        moved |= s->Time != 0.0f;
    }
    EXPECT_TRUE(moved);
}

namespace {
// Read by `gate` on each call; the test flips it to close or open the conditional.
uint32_t gateOpen = 0;
uint32_t gate(xAnimTransition*, xAnimSingle*, void*) {
    return gateOpen;
}
} // namespace

// The test expects a state flagged LOOP | 1 to be placed on Single[1]. It adds a gated transition
// into it with priority 1.
TEST_F(xAnimPlayTest, AChosenTransitionStartsOnTheSlotOfItsDestination) {
    state("A", XANIM_STATE_LOOP);
    xAnimState* wave = state("Wave", XANIM_STATE_LOOP | 1);
    xAnimTableNewTransition(table, "A", "Wave", gate, nullptr, 0, 0, 0, 0, 1, 0, 0, nullptr);
    // Two singles, both with blend singles.
    xAnimPlay* play = player(2, 0x3);
    gateOpen = 0;
    // With the gate returning 0, the transition is not chosen and single 1 stays empty.
    xAnimPlayChooseTransition(play);
    EXPECT_EQ(play->Single[1].State, nullptr);
    gateOpen = 1;
    xAnimPlayChooseTransition(play);
    EXPECT_EQ(play->Single[1].State, wave);
    EXPECT_NE(play->Single[0].State, wave);
    // An empty single's update does nothing.
    play->Single[1].State = nullptr;
    xAnimPlayUpdate(play, 0.5f);
    EXPECT_EQ(play->Single[1].Time, 0.0f);
}

namespace {
// Holds the first three bone translations and rotations the player hands to BeforeAnimMatrices,
// and the bone count it reports.
struct poseSeen {
    xVec3 t[3];
    xQuat q[3];
    int bones;
};
poseSeen gPose;
// Copies exactly three entries, so it relies on the player passing arrays of at least three bones.
void seePose(xAnimPlay*, xQuat* q, xVec3* t, int bones) {
    gPose.bones = bones;
    for (int i = 0; i < 3; i++) {
        gPose.t[i] = t[i];
        gPose.q[i] = q[i];
    }
}
} // namespace

// The overlay file holds bones 1 and 2 at x = 10 for all times. Its weights are 1 for bone 1 and 0
// for bone 2, and it is placed on slot 1. No blend mask is given, so no single has a blend single.
TEST_F(xAnimPlayTest, EvalComposesTheSlotsIntoOnePose) {
    std::vector<uint8_t> over = linear(3, 1.0f, 10.0f, 0.0f); // bones at x = 10
    xAnimFile* overFile = xAnimFileNew(over.data(), "OVER", 0, nullptr);
    float weights[2] = {1.0f, 0.0f};
    state("Base", XANIM_STATE_LOOP);
    xAnimState* o = xAnimTableNewState(table, "Over", XANIM_STATE_LOOP | 1, 0, 1.0f, weights,
                                       nullptr, 0, nullptr, nullptr, nullptr, nullptr, nullptr);
    o->Data = overFile;
    xAnimPlay* play = player(2, 0);
    play->BeforeAnimMatrices = seePose;
    // The base at 0.5 gives bone 1 x = 0.5 and bone 2 x = 0.5, y = 1 from the fixture file.
    xAnimPlaySetState(&play->Single[0], play->Single[0].State, 0.5f);
    gPose = {};
    xAnimPlayEval(play);
    EXPECT_EQ(gPose.bones, 3);
    EXPECT_NEAR(gPose.t[1].x, 0.5f, 1e-3f);
    EXPECT_NEAR(gPose.t[2].x, 0.5f, 1e-3f);
    EXPECT_NEAR(gPose.t[2].y, 1.0f, 1e-3f);
    // The root entry is cleared, rotation included.
    EXPECT_EQ(gPose.t[0].x, 0.0f);
    EXPECT_EQ(gPose.q[0].s, 0.0f);

    // A normal overlay, weighted per bone: bone 1 takes it, bone 2 keeps the base.
    xAnimPlaySetState(&play->Single[1], o, 0.0f);
    xAnimPlayEval(play);
    EXPECT_NEAR(gPose.t[1].x, 10.0f, 1e-3f);
    EXPECT_NEAR(gPose.t[2].x, 0.5f, 1e-3f);

    // An additive overlay at full weight adds its whole translation.
    play->Single[1].SingleFlags = 2;
    xAnimPlayEval(play);
    EXPECT_NEAR(gPose.t[1].x, 10.5f, 1e-3f);
    EXPECT_NEAR(gPose.t[2].x, 10.5f, 1e-3f);

    // Fading out (no transition, the state's fade rate) a quarter of the way, a normal
    // overlay counts three quarters.
    play->Single[1].SingleFlags = 1;
    o->FadeRecip = 1.0f;
    weights[1] = 1.0f;
    play->Single[1].BlendTime = 0.25f;
    xAnimPlayEval(play);
    EXPECT_NEAR(gPose.t[2].x, 0.5f + 0.75f * 9.5f, 1e-3f);
}

// B's file holds the bones at x = 4, and the blend lasts 1 s with B held still. A is frozen at
// time 0, where x = 0. After 0.25 s the pose is 0.25 of the way: 0.25 × 4 = 1.
TEST_F(xAnimPlayTest, EvalBlendsFromTheOutgoingPose) {
    std::vector<uint8_t> far = linear(3, 1.0f, 4.0f, 0.0f);
    state("A", XANIM_STATE_LOOP);
    xAnimState* b = state("B", XANIM_STATE_LOOP);
    b->Data = xAnimFileNew(far.data(), "FAR", 0, nullptr);
    xAnimTransition* t = tran("A", "B", XANIM_TRAN_HOLD_DEST, 0.0f, 1.0f);
    xAnimPlay* play = player();
    play->BeforeAnimMatrices = seePose;
    xAnimPlayStartTransition(play, t); // A at 0 (x = 0) toward B (x = 4)
    xAnimPlayUpdate(play, 0.25f);
    xAnimPlayEval(play);
    EXPECT_NEAR(gPose.t[1].x, 1.0f, 1e-3f);
}

// From 0.2 to 0.5 the curve moves x from 0.4 to 1.0 and yaw from 0.1 to 0.25. The 0.6 step is
// turned by the end yaw of 0.25, giving (0.6 cos 0.25, 0, 0.6 sin 0.25), and DeltaYaw is 0.15.
TEST_F(xAnimPlayTest, TheMotionDeltaIsTheCurveStepInTheFrameOfItsEnd) {
    // A hand-made curve: x = 2t, yaw = t / 2, sampled at 30 Hz over one second.
    xVec3 pos[31];
    float yaw[31];
    for (int i = 0; i < 31; i++) {
        pos[i] = {2.0f * float(i) / 30.0f, 0.0f, 0.0f};
        yaw[i] = 0.5f * float(i) / 30.0f;
    }
    xAnimPhysicsData curve = {pos, yaw, 31};
    file->PhysicsData = &curve;
    file->FileFlags |= XANIM_FILE_ROOT_X | XANIM_FILE_ROOT_YAW;
    state("A", XANIM_STATE_LOOP);
    xAnimPlay* play = player();
    xAnimSingle* s = &play->Single[0];
    xAnimPlaySetState(s, s->State, 0.2f);
    xAnimPlayUpdate(play, 0.3f);
    EXPECT_TRUE(s->SingleFlags & 0x4);
    // (1.0 - 0.4, 0, 0) turned into the frame of yaw 0.25.
    EXPECT_NEAR(s->PhysicsDelta.x, 0.6f * std::cos(0.25f), 1e-4f);
    EXPECT_NEAR(s->PhysicsDelta.z, 0.6f * std::sin(0.25f), 1e-4f);
    EXPECT_NEAR(s->DeltaYaw, 0.15f, 1e-5f);

    // Across the wrap: 0.9 to the end, then the start to 0.2.
    yaw[0] = 0;
    for (float& y : yaw)
        y = 0.0f;
    // Going from 0.9 past 1.0 to 0.2 adds the step to the end, 2.0 − 1.8 = 0.2, and the step from
    // the start, 0.4, for a total of 0.6.
    xAnimPlaySetState(s, s->State, 0.9f);
    xAnimPlayUpdate(play, 0.3f);
    EXPECT_NEAR(s->PhysicsDelta.x, (2.0f - 1.8f) + 0.4f, 1e-4f);
    EXPECT_NEAR(s->DeltaYaw, 0.0f, 1e-6f);
}

// The effect covers 0 to 0.9, so it is running at 0.5 when the player is freed. Freeing must stop
// it, and the next allocation from the pool must hand back the same element.
TEST_F(xAnimPlayTest, FreeingAPlayerStopsItsEffectsAndReturnsIt) {
    xAnimState* a = state("A", XANIM_STATE_LOOP);
    effect(a, 0x03, 0.0f, 0.9f, 1);
    xAnimPlay* play = player();
    xAnimPlaySetState(&play->Single[0], a, 0.5f);
    xAnimPlayUpdate(play, 0.0f);
    xAnimPoolFree(play);
    EXPECT_EQ(countCalls(XANIM_EVENT_STOP, 1), 1);
    EXPECT_EQ(xAnimPoolAlloc(&pool, nullptr, table, &model), play);
}

namespace {

// Three bones in a chain under the model's root frame, each skinned to a box of its own.
mdlClump chainOfThree() {
    mdlClump c;
    c.frames.push_back(mdlFrame{});
    for (int b = 0; b < 3; b++) {
        mdlFrame f;
        f.parent = b;
        f.hasNodeID = true;
        f.nodeID = 200 + b;
        c.frames.push_back(f);
    }
    for (int b = 0; b < 3; b++)
        c.frames[1].hierarchy.push_back({200 + b, b == 2 ? 1u : 0u});
    mdlGeometry g;
    g.hasSkin = true;
    g.skin.numBones = 3;
    for (int b = 0; b < 3; b++) {
        g.skin.usedBones.push_back(static_cast<uint8_t>(b));
        g.skin.skinToBone.push_back({1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0});
    }
    g.materials = {mdlMaterial{}};
    for (int b = 0; b < 3; b++)
        mdlAddBox(g, {0, float(b), 0}, {0.1f, float(b) + 0.1f, 0.1f}, 0, b);
    c.geometries.push_back(std::move(g));
    c.atomics.push_back({0, 0});
    return c;
}

} // namespace

// The model is given a real atomic with a hierarchy, so Eval writes bone matrices into `mats`,
// with entry 0 skipped.
TEST_F(xAnimPlayTest, EvalWritesTheBoneMatricesOfTheComposedPose) {
    std::vector<uint8_t> bytes = mdlWriteClump(chainOfThree());
    RpAtomic* atomic = iModelFileNew(bytes.data(), static_cast<uint32_t>(bytes.size()));
    ASSERT_NE(atomic, nullptr);
    ASSERT_NE(iModelGetHierarchy(atomic), nullptr);
    model.Atomic = atomic;
    state("A", XANIM_STATE_LOOP);
    xAnimPlay* play = player();
    xAnimPlaySetState(&play->Single[0], play->Single[0].State, 0.5f);
    xAnimPlayEval(play);
    // The root entry is cleared; bone 1 sits 0.5 along x from it, bone 2 a further
    // (0.5, 1, 0) from bone 1. Entry 0 (the instance's own matrix) is left alone.
    EXPECT_EQ(mats[0].pos.x, 0.0f);
    EXPECT_NEAR(mats[1].right.x, 1.0f, 1e-6f);
    EXPECT_NEAR(mats[1].pos.x, 0.0f, 1e-6f);
    // At t = 0.5, bone 1 is 0.5 along x from the root. Bone 2 adds its own (0.5, 1, 0), so the
    // third bone matrix sits at (1.0, 1.0).
    EXPECT_NEAR(mats[2].pos.x, 0.5f, 1e-3f);
    EXPECT_NEAR(mats[3].pos.x, 1.0f, 1e-3f);
    EXPECT_NEAR(mats[3].pos.y, 1.0f, 1e-3f);
    // Entry 0 is set to a marker to show Eval leaves it untouched. After 0.25 s more, t = 0.75
    // gives 0.75 + 0.75 = 1.5.
    mats[0].pos.x = 7.0f;
    xAnimPlayUpdate(play, 0.25f);
    xAnimPlayEval(play);
    EXPECT_NEAR(mats[3].pos.x, 1.5f, 1e-3f);
    EXPECT_EQ(mats[0].pos.x, 7.0f);
    iModelUnload(atomic);
}

// Each pool holds one record, so a second round can only get its private state copy and its queued
// transition if the previous xAnimPoolFree returned both.
TEST_F(xAnimPlayTest, FreeingAPlayerGivesItsTemporaryRecordsBack) {
    xAnimTempStateInit(1);
    xAnimTempTransitionInit(1);
    xAnimState* a = state("A", XANIM_STATE_LOOP | XANIM_STATE_PRIVATE);
    xAnimTransition* proto = tran("A", "A", 0, 0.5f);
    for (int round = 0; round < 3; round++) {
        xAnimPlay* play = player();
        ASSERT_NE(play->Single[0].State, a) << round; // a private copy each time
        xAnimTransition* queued = xAnimTempTransitionAlloc(proto);
        ASSERT_NE(queued, nullptr) << round;
        xAnimPlayStartTransition(play, queued);
        EXPECT_EQ(play->Single[0].Tran, queued);
        xAnimPoolFree(play);
    }
}

// One row of the destination-time table: transition mode flags, whether B's file is reversed, and
// B's expected start time.
struct timeModeCase {
    uint32_t flags;
    bool reversedDest;
    float expected;
};

// Each case builds a fresh table and a one-element pool so earlier cases leave nothing behind. A
// is left at 0.3 of its 1 s for the 2 s B, and the transition's destination time is 0.7.
TEST_F(xAnimPlayTest, TheDestinationTimeFollowsTheTransitionsMode) {
    // Leaving a 1 s state at 0.3 for a 2 s one.
    std::vector<uint8_t> longer = linear(3, 2.0f, 0.0f, 1.0f);
    const timeModeCase cases[] = {
        {0x20, false, 0.3f}, {0x20, true, 1.7f},  {0x40, false, 0.6f},
        {0x40, true, 1.4f},  {0x80, false, 1.4f}, {0x00, false, 0.7f},
    };
    for (const timeModeCase& c : cases) {
        xAnimTable* t = xAnimTableNew("M", 0);
        xAnimState* a = xAnimTableNewState(t, "A", XANIM_STATE_LOOP, 0, 1.0f, nullptr, nullptr, 0,
                                           nullptr, nullptr, nullptr, nullptr, nullptr);
        xAnimState* b = xAnimTableNewState(t, "B", XANIM_STATE_LOOP, 0, 1.0f, nullptr, nullptr, 0,
                                           nullptr, nullptr, nullptr, nullptr, nullptr);
        a->Data = file;
        b->Data = xAnimFileNew(longer.data(), "LONG",
                               c.reversedDest ? uint32_t(XANIM_FILE_REVERSED) : 0u, nullptr);
        xAnimTransition* tr = xAnimTableNewTransition(t, "A", "B", nullptr, nullptr, c.flags, 0,
                                                      0.0f, 0.7f, 0, 0, 0.0f, nullptr);
        xAnimPoolInit(&pool, 1, 1, 1, 4);
        xAnimPlay* play = xAnimPoolAlloc(&pool, nullptr, t, &model);
        xAnimPlaySetState(&play->Single[0], a, 0.3f);
        xAnimPlayStartTransition(play, tr);
        EXPECT_EQ(play->Single[0].State, b);
        EXPECT_NEAR(play->Single[0].Time, c.expected, 1e-5f)
            << "mode " << c.flags << (c.reversedDest ? " reversed" : "");
    }
}

TEST_F(xAnimPlayTest, AFadeOutStateEmptiesItsSlotAfterFading) {
    xAnimState* a = xAnimTableNewState(table, "A", XANIM_STATE_FADEOUT, 0, 1.0f, nullptr, nullptr,
                                       4.0f, nullptr, nullptr, nullptr, nullptr, nullptr);
    a->Data = file;
    xAnimPlay* play = player();
    xAnimSingle* s = &play->Single[0];
    xAnimPlayUpdate(play, 0.5f);
    EXPECT_EQ(s->BlendTime, 0.0f);
    xAnimPlayUpdate(play, 0.3f); // 0.2 s left: less than one fade length
    EXPECT_GT(s->BlendTime, 0.0f);
    EXPECT_EQ(s->State, a);
    xAnimPlayUpdate(play, 0.3f);
    EXPECT_EQ(s->State, nullptr);
}

// toB starts a 0.25 s blend at once. toC waits for the blend, so it is only queued in Tran.
TEST_F(xAnimPlayTest, ATransitionThatWaitsForTheBlendIsQueuedUntilItEnds) {
    state("A", XANIM_STATE_LOOP);
    state("B", XANIM_STATE_LOOP);
    xAnimState* c = state("C", XANIM_STATE_LOOP);
    xAnimTransition* toB = tran("A", "B", 0, 0.0f, 0.25f);
    xAnimTransition* toC = tran("B", "C", XANIM_TRAN_WAIT_BLEND, 0.0f);
    xAnimPlay* play = player();
    xAnimSingle* s = &play->Single[0];
    xAnimPlayStartTransition(play, toB);
    xAnimPlayStartTransition(play, toC);
    EXPECT_EQ(s->Tran, toC);
    xAnimPlayUpdate(play, 0.1f);
    EXPECT_NE(s->State, c);
    // After 0.3 s in all, the blend has ended. The following 0.1 s update fires the queued toC at
    // its source time 0 and plays 0.1 s in C.
    xAnimPlayUpdate(play, 0.2f); // the blend ends; the next update takes the queued one
    xAnimPlayUpdate(play, 0.1f);
    EXPECT_EQ(s->State, c);
    EXPECT_NEAR(s->Time, 0.1f, 1e-5f);
}
