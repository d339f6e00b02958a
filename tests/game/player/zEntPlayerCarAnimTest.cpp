// The car's animation: its table "Car", the state it asks for each frame, and the lean and
// jump points that bend its body.
#include "game/player/zEntPlayerCar.h"

#include "core/anim/xAnim.h"
#include "core/mem/xMemMgr.h"
#include "core/math/xRand.h"
#include "game/player/zEntPlayer.h"
#include "game/zAssetTypes.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// One frame at 60 a second, the step the lean and skid tests take.
constexpr float kDt = 1.0f / 60.0f;

// Follows Next from the given node and keeps each transition in list order. A null list gives an
// empty vector.
std::vector<xAnimTransition*> listOf(const xAnimTransitionList* l) {
    std::vector<xAnimTransition*> out;
    for (; l != nullptr; l = l->Next)
        out.push_back(l->T);
    return out;
}

// Destination names in list order. A transition without a destination shows as an empty string, so
// a mismatch prints instead of crashing.
std::vector<std::string> destsOf(const xAnimTransitionList* l) {
    std::vector<std::string> out;
    for (const xAnimTransition* t : listOf(l))
        out.push_back(t->Dest != nullptr ? t->Dest->Name : "");
    return out;
}

class zCarAnimTest : public ::testing::Test {
  protected:
    zCar car{};
    xEnt ent{};
    xEntFrame frame{};

    void SetUp() override {
        xrand_RandomInit();
        // Makes this car the one the table's callbacks and conditions read. They are called below
        // with null arguments and still see this car's fields. TearDown clears it.
        zEntPlayerCarUse(&car);
        const xVec3 origin = {0, 0, 0};
        // Reset at the origin with no player entity. The matrix is then set to identity so the
        // lean tests start upright.
        car.Reset(nullptr, 0.0f, &origin);
        car.mat = g_I3;
        // Building the table allocates from the memory manager, so a base is pushed here and
        // TearDown pops everything above it.
        xMemPushBase();
    }
    void TearDown() override {
        xMemPopBase(-1);
        zEntPlayerCarUse(nullptr);
    }
    // Runs the state choice once and returns the number it chose. The run also consumes one-shot
    // flags such as landedHard and crashed.
    int32_t request() {
        car.UpdateAnimState(nullptr);
        return car.animRequest;
    }
};

} // namespace

TEST_F(zCarAnimTest, TheTableHasItsStatesAndEachStateItsTransitionsInOrder) {
    xAnimTable* t = nullptr;
    // The table comes from the create function of the "PlayerCar" row, and a row without one is
    // skipped.
    for (const zAssetAnimTable& row : animTable)
        if (std::strcmp(row.name, "PlayerCar") == 0 && row.create != nullptr)
            t = row.create();
    ASSERT_NE(t, nullptr);
    EXPECT_STREQ(t->Name, "Car");
    int states = 0;
    for (const xAnimState* s = t->StateList; s != nullptr; s = s->Next)
        states++;
    EXPECT_EQ(states, 13);
    int transitions = 0;
    for (const xAnimTransition* tr = t->TransitionList; tr != nullptr; tr = tr->Next)
        transitions++;
    EXPECT_EQ(transitions, 36);

    // Drive: 2, 35, 33, 31, 20, 19, 16, 7, 6, 4, 3.
    const std::vector<std::string> drive = {"DriveSlippy",    "Death",    "Failed", "Success",
                                            "JumpLandSquash", "Jump",     "Crash",  "SpinRight",
                                            "SpinLeft",       "Boosting", "Idle01"};
    EXPECT_EQ(destsOf(xAnimTableGetState(t, "Drive")->List), drive);
    const std::vector<std::string> jump = {"SpinLeft",  "Death",          "Failed",   "Success",
                                           "Reversing", "Boosting",       "Idle01",   "DriveSlippy",
                                           "Drive",     "JumpLandSquash", "SpinRight"};
    EXPECT_EQ(destsOf(xAnimTableGetState(t, "Jump")->List), jump);
    EXPECT_EQ(destsOf(xAnimTableGetState(t, "Crash")->Default),
              (std::vector<std::string>{"Reversing", "Drive"}));

    // Crash only from Drive, DriveSlippy and Boosting.
    std::vector<std::string> intoCrash;
    // Gathers every state that lists Crash as a destination, sorted so the order of the state list
    // does not matter.
    for (const xAnimState* s = t->StateList; s != nullptr; s = s->Next)
        for (const std::string& d : destsOf(s->List))
            if (d == "Crash")
                intoCrash.push_back(s->Name);
    std::sort(intoCrash.begin(), intoCrash.end());
    EXPECT_EQ(intoCrash, (std::vector<std::string>{"Boosting", "Drive", "DriveSlippy"}));

    const xAnimState* idle = xAnimTableGetState(t, "Idle01");
    EXPECT_EQ(idle->Flags & 0x30, 0x10u);
    EXPECT_EQ(idle->UserFlags, 0x41u);
    EXPECT_EQ(xAnimTableGetState(t, "Death")->Flags & 0x30, 0u);
    EXPECT_EQ(xAnimTableGetState(t, "SpinLeft")->Flags & 0x30, 0x20u);

    // A spin's end clears the spin and stands the body upright.
    const std::vector<xAnimTransition*> ends = listOf(xAnimTableGetState(t, "SpinLeft")->Default);
    ASSERT_EQ(ends.size(), 3u);
    xAnimSingle single{};
    single.BilinearLerp[0] = 0.3f;
    car.spinning = 1;
    // The first default transition's callback, given a lerp of 0.3 and a spinning car, must set
    // the lerp to 1 and spinning to 0.
    ends[0]->Callback(ends[0], &single, nullptr);
    EXPECT_EQ(car.spinning, 0);
    EXPECT_FLOAT_EQ(single.BilinearLerp[0], 1.0f);

    // Every check answers for its own number only.
    car.animRequest = 7;
    const xAnimTransition* toCrash = nullptr;
    for (xAnimTransition* tr : listOf(xAnimTableGetState(t, "Drive")->List))
        if (std::strcmp(tr->Dest->Name, "Crash") == 0)
            toCrash = tr;
    ASSERT_NE(toCrash, nullptr);
    EXPECT_EQ(toCrash->Conditional(nullptr, nullptr, nullptr), 1u);
    car.animRequest = 1;
    EXPECT_EQ(toCrash->Conditional(nullptr, nullptr, nullptr), 0u);
}

TEST_F(zCarAnimTest, TheRequestTakesTheFirstReactionThatHolds) {
    // A destroyed car (damage 3) gives 12 and leaves the pending spin unconsumed.
    car.damage = 3;
    car.spinLeft = 1;
    EXPECT_EQ(request(), 12);
    EXPECT_EQ(car.spinLeft, 1);

    // At damage 1 the pending left spin gives 8, becomes spinning and is cleared. A right spin
    // then gives 9.
    car.damage = 1;
    EXPECT_EQ(request(), 8);
    EXPECT_EQ(car.spinning, 1);
    EXPECT_EQ(car.spinLeft, 0);
    car.spinRight = 1;
    EXPECT_EQ(request(), 9);

    // In the air: 0.05 s keeps driving, more than 0.06 s jumps.
    car.vel = {0, 0, 10};
    car.onGround = 0;
    car.airTime = 0.05f;
    EXPECT_EQ(request(), 1);
    car.airTime = 0.07f;
    EXPECT_EQ(request(), 5);
    // Landing hard from the jump squashes; softly it drives on.
    car.onGround = 1;
    car.landedHard = 1;
    EXPECT_EQ(request(), 6);
    // The request that chose 6 consumes landedHard.
    EXPECT_EQ(car.landedHard, 0);
    // Coming out of a jump (request 5) with a soft landing gives 1.
    car.animRequest = 5;
    EXPECT_EQ(request(), 1);

    car.succeeded = 1;
    EXPECT_EQ(request(), 10);
    car.succeeded = 0;
    car.failed = 1;
    EXPECT_EQ(request(), 11);
    car.failed = 0;

    // A pending crash wins over the brake, once.
    car.crashed = 1;
    car.reversing = 1;
    EXPECT_EQ(request(), 7);
    EXPECT_EQ(car.crashed, 0);
    // crashed was consumed, so the next request falls to the still-held brake and gives 4.
    EXPECT_EQ(request(), 4);
    car.reversing = 0;

    const struct {
        float speed;
        float boost;
        int surface;
        int32_t want;
    } rows[] = {{1.9f, 0, 1, 0}, {26, 0, 1, 1},  {26, 1, 1, 3},
                {20, 1, 1, 1},   {10, 0, 10, 2}, {-10, 0, 1, 0}};
    for (const auto& r : rows) {
        car.vel = {0, 0, r.speed};
        car.boostTime = r.boost;
        car.surface = &surfaceDescriptors[r.surface];
        EXPECT_EQ(request(), r.want) << r.speed;
    }
}

TEST_F(zCarAnimTest, SuccessAndFailureRequestsSetTheirPoses) {
    zEntPlayerCarAnimRequest(true);
    EXPECT_EQ(car.succeeded, 1);
    zEntPlayerCarAnimRequest(false);
    EXPECT_EQ(car.failed, 1);
    car.SetFullHealth();
    EXPECT_EQ(car.succeeded + car.failed, 0);
}

TEST_F(zCarAnimTest, TheLeanSettlesUprightAndTheJumpPointStaysWithinTwoUnits) {
    car.vel = {0, 0, 15};
    car.bunPos = {1.5f, 2.5f, 0}; // thrown to the side
    // Ten seconds of frames for the thrown top to settle, bringing animBlend back to about 1.
    for (int i = 0; i < 600; i++)
        car.UpdateVirtualBunTop(kDt);
    EXPECT_NEAR(car.animBlend, 1.0f, 1e-3f);

    // Steering at speed throws the top outwards: the coordinate leaves 1.
    car.steer = 100.0f;
    for (int i = 0; i < 60; i++)
        car.UpdateVirtualBunTop(kDt);
    EXPECT_LT(car.animBlend, 1.0f);

    car.steer = 0.0f;
    car.animRequest = 1;
    car.UpdateVirtualBunTop(kDt);
    EXPECT_FLOAT_EQ(car.jumpBlend, 0.0f);
    // In the jump the point rises with the take-off speed and stops at 2 units.
    car.animRequest = 5;
    // A take-off speed of 400 would lift the point far past 2 in one frame. jumpHeight is held at
    // 2 and jumpBlend reaches 1.
    car.jumpHeight = 0.0f;
    car.jumpSpeed = 400.0f;
    car.vel = {0, 400, 0};
    car.UpdateVirtualBunTop(kDt);
    EXPECT_FLOAT_EQ(car.jumpHeight, 2.0f);
    EXPECT_NEAR(car.jumpBlend, 1.0f, 1e-4f);
}

TEST_F(zCarAnimTest, TheSkidGrowsWithTheSidewaysSpeedAndHoldsATenthInABoost) {
    const struct {
        float lateral;
        float boost;
        float skid;
    } rows[] = {{2, 0, 0}, {4.5f, 0, 0.5f}, {9, 0, 1}, {2, 1, 0.1f}, {-4.5f, 0, 0.5f}};
    // A sideways speed of 2 gives no skid, 4.5 gives half and 9 gives full, whatever the sign. A
    // boost at sideways 2 still holds 0.1.
    for (const auto& r : rows) {
        car.vel = {r.lateral, 0, 5};
        car.boostTime = r.boost;
        car.UpdateEffects(kDt);
        EXPECT_NEAR(car.skid, r.skid, 1e-5f) << r.lateral;
    }
}
