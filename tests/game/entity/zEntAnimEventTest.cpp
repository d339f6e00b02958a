// The animation events levels send through links: which state plays, at what speed, and
// the auto-animation set a model's own table can switch on.
#include "game/entity/zEnt.h"

#include "core/anim/xAnim.h"
#include "core/math/xRand.h"
#include "core/mem/xMemMgr.h"
#include "core/mem/xMemPool.h"
#include "core/model/xModel.h"
#include "host/os/hostOS.h"
#include "tools/lib/skbWriter.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace {

// The bytes serialized by skbWrite become the one animation file every state plays; a failed write
// is reported through EXPECT with its error text.
std::vector<uint8_t> twoKeyAnim() {
    skbAnim a = skbDense(2, {0.0f, 2.0f});
    std::vector<uint8_t> out;
    std::string error;
    EXPECT_TRUE(skbWrite(a, &out, &error)) << error;
    return out;
}

class zEntAnimEventTest : public ::testing::Test {
  protected:
    void SetUp() override {
        OSInit();
        xMemInit();
        xMemPushBase();
        xAnimInit();
        xrand_RandomInit();
        xAnimTempStateInit(4);
        xAnimTempTransitionInit(4);
        // The raw bytes stay in the fixture while file is built from them.
        raw = twoKeyAnim();
        file = xAnimFileNew(raw.data(), "F", 0, nullptr);
        model.BoneCount = 2;
        model.Mat = mats;
        for (xMat4x3& m : mats)
            m = g_I3;
    }
    void TearDown() override { xMemPopBase(-1); }

    // Flags default to looping; all callbacks are null, and every state shares the one test file.
    xAnimState* state(const char* name, uint32_t flags = XANIM_STATE_LOOP) {
        xAnimState* s = xAnimTableNewState(table, name, flags, 0, 1.0f, nullptr, nullptr, 0.0f,
                                           nullptr, nullptr, nullptr, nullptr, nullptr);
        s->Data = file;
        return s;
    }
    // A table with "idle", "stop0" .. "stop9" and "loop0" .. "loop9", on the entity's model.
    void numberedTable() {
        table = xAnimTableNew("Numbered", 0);
        // The table keeps the names it is given.
        static const char* const stops[10] = {"stop0", "stop1", "stop2", "stop3", "stop4",
                                              "stop5", "stop6", "stop7", "stop8", "stop9"};
        static const char* const loops[10] = {"loop0", "loop1", "loop2", "loop3", "loop4",
                                              "loop5", "loop6", "loop7", "loop8", "loop9"};
        // Made first so that, after attach, it is the current state; every test asserts "idle"
        // before sending anything.
        state("idle");
        for (int i = 0; i < 10; i++) {
            state(stops[i]);
            state(loops[i]);
        }
        attach();
    }
    // The pool is set up for this one entity's player over the current table, and ent.atbl points
    // at that same table, which the events use to find states by name.
    void attach() {
        xAnimPoolInit(&pool, 1, 1, 1, 2);
        ASSERT_NE(xAnimPoolAlloc(&pool, &ent, table, &model), nullptr);
        ent.ent.model = &model;
        ent.atbl = table;
    }
    // The player's first single, which holds the state, time and speed the tests check.
    xAnimSingle& single() { return model.Anim->Single[0]; }
    std::string current() {
        // Empty when there is no state or the state has no name, so a comparison never reads a
        // null name.
        return single().State != nullptr && single().State->Name ? single().State->Name : "";
    }
    // Only three parameters are passed; the fourth is always 0.
    void send(uint32_t event, float p0 = 0, float p1 = 0, float p2 = 0) {
        const float p[4] = {p0, p1, p2, 0.0f};
        zEntAnimEvent(&ent, event, p);
    }

    xAnimTable* table = nullptr;
    std::vector<uint8_t> raw;
    xAnimFile* file = nullptr;
    xMemPool pool = {};
    xModelInstance model = {};
    xMat4x3 mats[3] = {};
    zEnt ent = {};
};

} // namespace

TEST_F(zEntAnimEventTest, PlayAndPlayLoopChooseTheNumberedStateAndItsSpeed) {
    const struct {
        const char* what;
        uint32_t event;
        float p0, p2;
        const char* state; // "idle": nothing happened
        float speed;
    } cases[] = {
        {"AnimPlay 1", ZENT_ANIM_PLAY, 1, 0, "stop0", 1.0f},
        {"AnimPlay 10", ZENT_ANIM_PLAY, 10, 0, "stop9", 1.0f},
        {"AnimPlay 0 is no index", ZENT_ANIM_PLAY, 0, 0, "idle", 1.0f},
        {"AnimPlay 11 is past the ten", ZENT_ANIM_PLAY, 11, 0, "idle", 1.0f},
        {"AnimPlay NaN", ZENT_ANIM_PLAY, NAN, 0, "idle", 1.0f},
        {"AnimPlay at half speed", ZENT_ANIM_PLAY, 1, 0.5f, "stop0", 0.5f},
        {"AnimPlayLoop 3", ZENT_ANIM_PLAY_LOOP, 3, 0, "loop2", 1.0f},
        {"AnimPlayLoop 3 at double speed", ZENT_ANIM_PLAY_LOOP, 3, 2.0f, "loop2", 2.0f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh table for each case, because a played speed becomes the state's default and
        // would otherwise carry into the next case.
        numberedTable();
        ASSERT_EQ(current(), "idle");
        // Set so that any change of speed can only come from the event.
        single().CurrentSpeed = 1.0f;
        send(c.event, c.p0, 0, c.p2);
        EXPECT_EQ(current(), c.state);
        EXPECT_EQ(single().CurrentSpeed, c.speed);
        EXPECT_EQ(single().Time, 0.0f);
        // The speed is the state's default from now on, for every model using the table.
        EXPECT_EQ(single().State->Speed, c.speed);
    }
}

TEST_F(zEntAnimEventTest, StopSwitchesTheLoopToItsStopStateWithoutBlending) {
    numberedTable();
    send(ZENT_ANIM_PLAY_LOOP, 3);
    ASSERT_EQ(current(), "loop2");
    model.Anim->Single[0].CurrentSpeed = 0.75f;
    // Advances the loop so the time it keeps is not trivially 0.
    xAnimPlayUpdate(model.Anim, 0.25f);
    const float time = single().Time;
    send(ZENT_ANIM_STOP);
    EXPECT_EQ(current(), "stop2");
    EXPECT_EQ(single().BlendTime, 0.0f);
    EXPECT_EQ(single().Tran, nullptr);
    EXPECT_EQ(single().Time, time);
    EXPECT_EQ(single().CurrentSpeed, 0.75f);
}

TEST_F(zEntAnimEventTest, PlayRandomSpreadsOverItsRange) {
    numberedTable();
    std::map<std::string, int> seen;
    for (int i = 0; i < 600; i++) {
        // The pair (2, 4) is an inclusive range of 1-based indices, so stop1 to stop3. Over 600
        // sends, each should get about 200.
        send(ZENT_ANIM_PLAY_RANDOM, 2, 4);
        seen[current()]++;
    }
    EXPECT_EQ(seen.size(), 3u);
    for (const char* s : {"stop1", "stop2", "stop3"}) {
        EXPECT_GT(seen[s], 150) << s;
        EXPECT_LT(seen[s], 250) << s;
    }
    // A reversed or out-of-range pair plays nothing.
    send(ZENT_ANIM_PLAY, 6);
    send(ZENT_ANIM_PLAY_RANDOM, 4, 2);
    send(ZENT_ANIM_PLAY_RANDOM, 9, 11);
    EXPECT_EQ(current(), "stop5");
}

TEST_F(zEntAnimEventTest, PauseResumeAndToggle) {
    numberedTable();
    send(ZENT_ANIM_PLAY, 1, 0, 0.5f);
    send(ZENT_ANIM_PAUSE);
    EXPECT_EQ(single().CurrentSpeed, 0.0f);
    send(ZENT_ANIM_RESUME);
    // Resume restores 1.0, not the 0.5 the state was played at.
    EXPECT_EQ(single().CurrentSpeed, 1.0f);
    // Toggling twice from half speed comes back at 1.0, not at the half.
    send(ZENT_ANIM_PLAY, 1, 0, 0.5f);
    send(ZENT_ANIM_TOGGLE_PAUSE);
    EXPECT_EQ(single().CurrentSpeed, 0.0f);
    send(ZENT_ANIM_TOGGLE_PAUSE);
    EXPECT_EQ(single().CurrentSpeed, 1.0f);
}

TEST_F(zEntAnimEventTest, PlayMaybeFollowsItsPercentage) {
    numberedTable();
    // p1 is a percentage: 0 never plays and 100 always plays stop3, index 4.
    send(ZENT_ANIM_PLAY_MAYBE, 4, 0);
    EXPECT_EQ(current(), "idle");
    send(ZENT_ANIM_PLAY_MAYBE, 4, 100);
    EXPECT_EQ(current(), "stop3");
    int played = 0;
    for (int i = 0; i < 400; i++) {
        // Put back on stop0 before each try, so a miss shows as not stop3. At 25 percent, 400
        // tries average 100, inside 60 to 140.
        send(ZENT_ANIM_PLAY, 1);
        send(ZENT_ANIM_PLAY_MAYBE, 4, 25);
        played += current() == "stop3";
    }
    EXPECT_GT(played, 60);
    EXPECT_LT(played, 140);
}

TEST_F(zEntAnimEventTest, EventsThatNeedParametersDoNothingWithout) {
    numberedTable();
    for (uint32_t event :
         {ZENT_ANIM_PLAY, ZENT_ANIM_PLAY_LOOP, ZENT_ANIM_PLAY_RANDOM, ZENT_ANIM_PLAY_MAYBE}) {
        SCOPED_TRACE(event);
        // A null parameter array leaves the idle state in place for every event that reads
        // parameters.
        zEntAnimEvent(&ent, event, nullptr);
        EXPECT_EQ(current(), "idle");
    }
    // Other events, and a model without a player, do nothing at all.
    const float p[4] = {1, 0, 0, 0};
    zEntAnimEvent(&ent, 194, p);
    zEntAnimEvent(&ent, 203, p);
    EXPECT_EQ(current(), "idle");
    xModelInstance bare = {};
    // A model without an anim player, and then no model at all, are both expected to return
    // without effect.
    zEntAnimEventCore(&bare, table, ZENT_ANIM_PLAY, p, nullptr);
    zEntAnimEventCore(nullptr, table, ZENT_ANIM_PLAY, p, nullptr);
}

TEST_F(zEntAnimEventTest, TheAutoEventTableSwitchesTheEntityToItsOwnSet) {
    // The set's rest state must be the first state made, Idle01, with the numbered states after
    // it.
    table = xAnimTableNew("xEntAutoEventSimple", 0);
    // The table's first state is the first one made.
    state("Idle01");
    for (const char* n : {"Anim02", "Anim03", "Anim04", "Anim05"})
        state(n, XANIM_STATE_LOOP);
    attach();
    // With atbl null, the only table left is the one on the model's player; the test expects
    // zEntReset to switch the set on from it.
    ent.atbl = nullptr; // the model's own table drives the set
    std::vector<uint8_t> bytes(sizeof(xEntAsset));
    xEntAsset* asset = reinterpret_cast<xEntAsset*>(bytes.data());
    asset->base.id = 0x55;
    asset->base.baseFlags = 1;
    asset->flags = 1;
    asset->modelInfoID = 0x1234;
    for (int i = 0; i < 3; i++)
        asset->scale[i] = 1.0f;
    xEntInit(&ent.ent, asset);
    ent.ent.model = &model;
    ASSERT_EQ(ent.ent.miscFlags & ZENT_AUTO_ANIM, 0);
    // Before zEntReset the auto flag is clear, and Play has no table to look in.
    send(ZENT_ANIM_PLAY, 2);
    EXPECT_EQ(current(), "Idle01"); // no table of its own: nothing yet

    zEntReset(&ent);
    EXPECT_NE(ent.ent.miscFlags & ZENT_AUTO_ANIM, 0);
    EXPECT_EQ(current(), "Idle01");

    send(ZENT_ANIM_PLAY, 2);
    // Index 2 in this set is Anim02; with Play it gets flag bits 0x20 in 0x30, and with PlayLoop
    // it gets 0x10.
    EXPECT_EQ(current(), "Anim02");
    EXPECT_EQ(single().State->Flags & 0x30, 0x20u); // played once
    EXPECT_EQ(single().CurrentSpeed, 1.0f);
    send(ZENT_ANIM_PLAY_LOOP, 3);
    EXPECT_EQ(current(), "Anim03");
    EXPECT_EQ(single().State->Flags & 0x30, 0x10u);
    send(ZENT_ANIM_STOP);
    EXPECT_EQ(current(), "Idle01");
    // Stop goes back to Idle01 at speed 0, not to a numbered stop state.
    EXPECT_EQ(single().CurrentSpeed, 0.0f);
    // The set has five states, so index 6 plays nothing and Idle01 stays current.
    send(ZENT_ANIM_PLAY, 6); // the set has five
    EXPECT_EQ(current(), "Idle01");

    // The mode survives later resets.
    zEntReset(&ent);
    EXPECT_NE(ent.ent.miscFlags & ZENT_AUTO_ANIM, 0);
}
