// The fogger's goals on a robot with a real animation player over its own table: the aware
// goal's footstep dust, the breath (its three animations, its fog each frame of the loop, its
// sound stopped when it is left), the battle's sub-states (in, chase, evade) with the chase's
// footstep rings and the hop's dust, and models without the bones the effects come from.
#include "core/anim/xAnim.h"
#include "core/behave/xBehaveMgr.h"
#include "core/entity/xEnt.h"
#include "core/math/xRand.h"
#include "core/mem/xMemMgr.h"
#include "core/mem/xMemPool.h"
#include "core/model/xModel.h"
#include "core/str/xString.h"
#include "game/enemy/goals/zNMEGoals.h"
#include "game/enemy/zMODEnemy.h"
#include "game/enemy/zMODSupport.h"
#include "game/enemy/zNMEFogger.h"
#include "game/enemy/zNMEMsg.h"
#include "game/entity/zMovePoint.h"
#include "game/player/zEntPlayer.h"
#include "game/zGlobals.h"
#include "tools/lib/skbWriter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace foggergoalstest {
namespace {

// Frame step used by every loop in these tests: 30 frames cover 0.5 s and 18 frames cover 0.3 s,
// which is how the frame counts in the breath test are read.
constexpr float kFrame = 1.0f / 60.0f;

// Hashes a state name the same way the table's state IDs are compared, so setState, state() and
// the table checks can all work by name.
uint32_t H(const char* s) {
    return xStrHash(s);
}

// Builds a dense animation of the given bone count with keys at 0 and at the given length, then
// serialises it. EXPECT rather than ASSERT is used, so a failed write is reported and the
// (possibly empty) buffer is still returned.
std::vector<uint8_t> skb(uint32_t bones, float length) {
    skbAnim a = skbDense(bones, {0.0f, length});
    std::vector<uint8_t> out;
    std::string error;
    EXPECT_TRUE(skbWrite(a, &out, &error)) << error;
    return out;
}

// What the fogger emitted.
struct emitted {
    enum { FOOT, RING, SPEW } how;
    const void* emitter;
    xVec3 at, dir;
    // True when the ring was given a velocity; dir then holds that velocity, and otherwise it is
    // zero.
    bool hasVel;
};
// Shared by the three recording hooks and the fixture. Entries keep the order the fogger emitted
// them in, which is why tests index gFX[0] and gFX[1]. SetUp clears it, and tests clear it again
// before each count.
std::vector<emitted> gFX;

// SetUp installs this in FogFX::Footstroke. It keeps the emitter's address so tests can compare it
// with the known emitters.
void noteFoot(const PuffEmitter& e, const xVec3& at, const xVec3& dir) {
    gFX.push_back({emitted::FOOT, &e, at, dir, false});
}
// vel may be null. In that case a zero vector is stored and hasVel stays false.
void noteRing(const PuffEmitter& e, const xVec3& at, const xVec3* vel) {
    gFX.push_back({emitted::RING, &e, at, vel != nullptr ? *vel : xVec3{}, vel != nullptr});
}
// Keeps the matrix's at row as dir, the facing the fog leaves along.
void noteSpew(const FogBreathEmitter& e, const xVec3& at, const xMat3x3& m) {
    gFX.push_back({emitted::SPEW, &e, at, m.at, false});
}

// A fogger facing +z with 34 bone matrices (the mouth's bone 4, the feet's 30 and 33 each a
// place of its own) and an animation player over its own table, every state 0.3 s long but
// "Attack_Loop", 0.4 s.
struct fogger : zNMEFogger {
    xEntAsset asset{};
    xModelInstance model{};
    xMat4x3 mats[34]{};
    // Byte buffer handed to the enemy as its dynAsset, with its size, in the constructor.
    uint8_t record[108]{};
    // typeId is set before CreateConfig runs, because the configuration rows differ by type. The
    // entity is wired to this object's own model, asset and matrices, so every bone the goals read
    // comes from mats.
    explicit fogger(int32_t type = 67) {
        typeId = type;
        for (int i = 0; i < 3; i++)
            asset.scale[i] = 1.0f;
        for (xMat4x3& m : mats)
            m = g_I3;
        // The foot dust and the breath read these positions. The aware test expects the right
        // foot's dust at x 0.7, which is this 0.4 plus 0.3 out along the bone.
        mats[FOGGER_BONE_MOUTH].pos = {0.0f, 1.6f, 0.5f};
        mats[FOGGER_BONE_LFOOT].pos = {-0.4f, 0.1f, 0.0f};
        mats[FOGGER_BONE_RFOOT].pos = {0.4f, 0.1f, 0.2f};
        model.Mat = mats;
        model.BoneCount = 33;
        ent.model = &model;
        ent.asset = &asset;
        ent.base.kind = &zNMECommonKind;
        ent.base.baseType = 43;
        ent.base.baseFlags |= 1;
        ent.base.id = 0x6700;
        ent.base.eventFunc = NME_entwrap_event;
        dynAsset = record;
        dynAssetSize = sizeof(record);
        navnet.owner = this;
        navData = &navnet; // as the common init keeps it
        detectMode = 1;
        fightMode = 1;
        CreateConfig(nullptr);
    }
    // SelfDestroy runs while ent.model still points at this object's model; the pointer is cleared
    // only afterwards.
    ~fogger() override {
        SelfDestroy();
        ent.model = nullptr;
    }
    // The root matrix's position, which the tests treat as where the fogger stands.
    xVec3& pos() { return mats[0].pos; }
};

// Two move points: the first with the arena radius given.
struct net {
    xMovePointAsset assets[2]{};
    zMovePoint pts[2]{};
    xMovePoint* link = nullptr;
    // Point 0 is the arena point and links to point 1, 20 along x. The battle test reads the arena
    // radius back from the first asset through arena.Cycle in onNet.
    net(xVec3 at, float radius) {
        for (int i = 0; i < 2; i++) {
            assets[i].on = 1;
            assets[i].weight = 1;
            pts[i].asset = &assets[i];
            pts[i].on = 1;
            pts[i].base.id = 0x300 + uint32_t(i);
        }
        // With radius 8, the battle test expects an evade circle of radius 7.
        assets[0].unused32[1] = radius;
        pts[0].pos = at;
        pts[1].pos = at + xVec3{20.0f, 0.0f, 0.0f};
        link = &pts[1];
        pts[0].nodes = &link;
        pts[0].numNodes = 1;
        pts[0].nodeWeightSum = 1;
    }
};

class FoggerGoalsTest : public ::testing::Test {
  protected:
    // Order matters here. The memory base is pushed first so that TearDown's pop releases
    // everything after it. The behaviour manager starts before the goal types are registered. The
    // effect hooks are swapped, with the originals kept. The animation player is attached to the
    // model before SelfSetup builds the psyche.
    void SetUp() override {
        xMemPushBase();
        xAnimInit();
        xAnimTempStateInit(4);
        xAnimTempTransitionInit(4);
        xBehaveMgr_PowerOn();
        xBehaveMgr_Startup();
        ASSERT_EQ(zNMEGoals_RegisterTypes(xBehaveMgr_GetSelf()->GetFactory()), 1);
        zNMEMsg_Startup();
        xrand_RandomInit();
        // A global shared across tests; it is reset so each test starts alike.
        NME::GlobalData::flg_wonder = 0;
        savedCamera = globals.camera.mat;
        globals.camera.mat = g_I3;
        // A camera at (0, 2, -5) is within 10 of the fogger's feet, so foot dust is allowed unless
        // a test moves the camera away.
        globals.camera.mat.pos = {0.0f, 2.0f, -5.0f};
        placePlayer({0.0f, 0.0f, 20.0f});
        gFX.clear();
        keepFoot = FogFX::Footstroke;
        keepRing = FogFX::ImpactRing;
        keepSpew = FogFX::Spew;
        FogFX::Footstroke = noteFoot;
        FogFX::ImpactRing = noteRing;
        FogFX::Spew = noteSpew;

        table = robot.CreateAnimTable(nullptr);
        ASSERT_NE(table, nullptr);
        shortRaw = skb(34, 0.3f);
        loopRaw = skb(34, 0.4f);
        shortFile = xAnimFileNew(shortRaw.data(), "SHORT", 0, nullptr);
        loopFile = xAnimFileNew(loopRaw.data(), "LOOP", 0, nullptr);
        // Every state plays the 0.3 s file except "Attack_Loop", which gets the 0.4 s one.
        for (xAnimState* s = table->StateList; s != nullptr; s = s->Next)
            s->Data = s->ID == H("Attack_Loop") ? loopFile : shortFile;
        xAnimPoolInit(&pool, 1, 1, 1, 4);
        play = xAnimPoolAlloc(&pool, &robot, table, &robot.model);
        ASSERT_NE(play, nullptr);
        robot.model.Anim = play;
        setState("Idle");

        robot.SelfSetup();
        // Every goal lookup below goes through psyche, so a null here would make the rest of the
        // test meaningless.
        ASSERT_NE(robot.psyche, nullptr);
        robot.Reset();
    }
    // This reverses SetUp. The robot is destroyed before its player is detached, the hooks and
    // camera are restored, and the memory base is popped last.
    void TearDown() override {
        robot.SelfDestroy();
        robot.model.Anim = nullptr;
        FogFX::Footstroke = keepFoot;
        FogFX::ImpactRing = keepRing;
        FogFX::Spew = keepSpew;
        globals.camera.mat = savedCamera;
        globals.player.ent = nullptr;
        globals.player.predictSpeed = 0.0f;
        xBehaveMgr_Shutdown();
        xMemPopBase(-1);
    }
    // Rebuilds the player entity at the given place with 3 of 3 health and no damage timer. Tests
    // then change Health and damageTimer directly to trigger the battle's checks.
    void placePlayer(const xVec3& at) {
        playerMat = g_I3;
        playerMat.pos = at;
        playerModel.Mat = &playerMat;
        player.model = &playerModel;
        player.frame = &frame;
        zPlayerGlobals& p = globals.player;
        p.ent = &player;
        p.currentCharData = &p.tamblorData;
        p.tamblorData.Health = 3;
        p.tamblorData.MaxHealth = 3;
        p.damageTimer = 0.0f;
        p.predictSpeed = 0.0f;
        p.predictTurnRate = 0.0f;
        p.predictDir = {0.0f, 0.0f, 1.0f};
        gCurrentPlayer = 0;
    }
    // Puts the fogger on point 0 with point 1 next, moves it there, and cycles the arena so its
    // centre and radius come from the net.
    void onNet(net& n) {
        robot.navnet.current = &n.pts[0];
        robot.navnet.next = &n.pts[1];
        robot.pos() = n.pts[0].pos;
        robot.arena.Cycle(&robot, 0);
    }
    // Clears BlendSingle after setting the state, so the player is never left blending. Foot dust
    // is refused while blending.
    void setState(const char* name, float time = 0.0f) {
        xAnimState* s = xAnimTableGetStateID(table, H(name));
        ASSERT_NE(s, nullptr) << name;
        xAnimPlaySetState(&play->Single[0], s, time);
        play->Single[0].BlendSingle = nullptr;
    }
    // Returns 0 when no state is playing, which matches no hashed name.
    uint32_t state() const {
        const xAnimSingle& s = play->Single[0];
        return s.State != nullptr ? s.State->ID : 0;
    }
    float animTime() const { return play->Single[0].Time; }
    // After the evaluation, the root matrix is reset to identity. This keeps the fogger at the
    // origin facing +z, so the mouth and foot positions expected each frame stay fixed.
    void advance(float dt) {
        xAnimPlayUpdate(play, dt);
        xAnimPlayEval(play);
        robot.mats[0] = g_I3;
    }
    // With e null, every entry of that kind counts. Otherwise the emitter address must match as
    // well.
    int count(int how, const void* e = nullptr) const {
        int n = 0;
        for (const emitted& f : gFX)
            n += f.how == how && (e == nullptr || f.emitter == e);
        return n;
    }
    // dynamic_cast gives null when the psyche holds no such goal or a goal of another type; the
    // first test checks all three are non-null.
    zNMEGoalFogAware* aware() {
        return dynamic_cast<zNMEGoalFogAware*>(robot.psyche->FindGoal(NME_GOAL_FOGAWARE));
    }
    zNMEGoalFogBattle* battle() {
        return dynamic_cast<zNMEGoalFogBattle*>(robot.psyche->FindGoal(NME_GOAL_FOGBATTLE));
    }
    zNMEGoalFogAttack* attack() {
        return dynamic_cast<zNMEGoalFogAttack*>(robot.psyche->FindGoal(NME_GOAL_FOGATTACK));
    }

    xEnt player{};
    xModelInstance playerModel{};
    xMat4x3 playerMat{};
    xEntFrame frame{};
    xMat4x3 savedCamera{};
    decltype(FogFX::Footstroke) keepFoot = nullptr;
    decltype(FogFX::ImpactRing) keepRing = nullptr;
    decltype(FogFX::Spew) keepSpew = nullptr;
    xAnimTable* table = nullptr;
    std::vector<uint8_t> shortRaw, loopRaw;
    xAnimFile* shortFile = nullptr;
    xAnimFile* loopFile = nullptr;
    xMemPool pool = {};
    xAnimPlay* play = nullptr;
    fogger robot;
};

void expectVec(const xVec3& got, const xVec3& want, const char* what) {
    EXPECT_NEAR(got.x, want.x, 1e-3f) << what;
    EXPECT_NEAR(got.y, want.y, 1e-3f) << what;
    EXPECT_NEAR(got.z, want.z, 1e-3f) << what;
}

} // namespace

// Checks that the three fogger goals exist and that the table has 25 states. It compares only the
// low 16 bits of Flags, and the full UserFlags, for five of those states.
TEST_F(FoggerGoalsTest, TheGoalsAreTheFoggersOwnAndItsTableHasTwentyFiveStates) {
    EXPECT_NE(aware(), nullptr);
    EXPECT_NE(battle(), nullptr);
    EXPECT_NE(attack(), nullptr);
    int states = 0;
    for (const xAnimState* s = table->StateList; s != nullptr; s = s->Next)
        states++;
    EXPECT_EQ(states, 25);
    struct row {
        const char* name;
        uint32_t flags, user;
    };
    for (const row& r : {row{"Attack_Loop", 0x10, 1}, row{"Flee", 0x410, 0x2000001},
                         row{"Notice", 0, 1}, row{"Attack_Done", 0, 1},
                         row{"Attack_Prep", 0x20, 1}}) {
        const xAnimState* s = xAnimTableGetStateID(table, H(r.name));
        ASSERT_NE(s, nullptr) << r.name;
        EXPECT_EQ(s->Flags & 0xFFFF, r.flags) << r.name;
        EXPECT_EQ(s->UserFlags, r.user) << r.name;
    }
    bool prepToLoop = false;
    // Any transition whose destination is "Attack_Loop" satisfies this check.
    for (const xAnimTransition* t = table->TransitionList; t != nullptr; t = t->Next)
        prepToLoop |= t->Dest != nullptr && t->Dest->ID == H("Attack_Loop");
    EXPECT_TRUE(prepToLoop) << "\"Attack_Prep\" runs on into \"Attack_Loop\"";
}

TEST_F(FoggerGoalsTest, FootstepDustOncePerWindowNeverBlendingOrFarFromTheCamera) {
    zNMEGoalFogAware* a = aware();
    // Time is advanced by hand instead of through advance(), so the state never moves on. 30
    // frames sweep one 0.5 s pass.
    auto stride = [&](const char* st, int frames) {
        setState(st);
        for (int i = 0; i < frames; i++) {
            a->FeetFXUpdate(&robot);
            play->Single[0].Time += kFrame;
        }
    };
    // One pass of "Idle_Alert" (0.5 s): the right foot at 0.10-0.14, the left at 0.34-0.38,
    // each once however many frames fall in its window.
    stride("Idle_Alert", 30);
    ASSERT_EQ(count(emitted::FOOT), 2);
    EXPECT_EQ(gFX[0].emitter, &FogAware::puffFeet);
    expectVec(gFX[0].at, {0.7f, 0.1f, 0.2f}, "the right foot, 0.3 out along its bone");
    // Length of (0.25, 0.15, 0.25): sqrt(0.125 + 0.0225) ≈ 0.384, used to normalise the expected
    // directions.
    const float n = std::sqrt(0.25f * 0.25f * 2.0f + 0.15f * 0.15f);
    expectVec(gFX[0].dir, {-0.25f / n, 0.15f / n, -0.25f / n}, "back, up and out to the right");
    expectVec(gFX[1].at, {-0.7f, 0.1f, 0.0f}, "the left foot");
    expectVec(gFX[1].dir, {0.25f / n, 0.15f / n, -0.25f / n}, "out to the left");
    // The next pass raises both again.
    stride("Idle_Alert", 30);
    EXPECT_EQ(count(emitted::FOOT), 4);

    struct row {
        const char* what;
        const char* state;
        bool blend;
        xVec3 camera;
    };
    for (const row& r : {row{"another state", "Idle", false, {0, 2, -5}},
                         row{"blending", "Idle_Alert", true, {0, 2, -5}},
                         row{"beyond 10 of the camera", "Idle_Alert", false, {0, 0, -10.1f}}}) {
        gFX.clear();
        // Cleared so that a foot remembered from an earlier row cannot be what suppresses the dust
        // in this one.
        a->lastFoot = 0;
        globals.camera.mat.pos = r.camera;
        xAnimSingle blendWith{};
        xAnimState other{};
        blendWith.State = &other;
        setState(r.state);
        for (int i = 0; i < 30; i++) {
            // Set before every call, because nothing else sets it while the loop runs.
            play->Single[0].BlendSingle = r.blend ? &blendWith : nullptr;
            a->FeetFXUpdate(&robot);
            play->Single[0].Time += kFrame;
        }
        // Cleared before blendWith and other go out of scope, so the player never keeps a pointer
        // to them.
        play->Single[0].BlendSingle = nullptr;
        EXPECT_EQ(count(emitted::FOOT), 0) << r.what;
    }
}

TEST_F(FoggerGoalsTest, BreathPrepsLoopsPastASecondToACycleEndThenEndsWithFogEachLoopFrame) {
    // Set puts the battle in place, and the push runs the breath's first step at once. That is why
    // the timer is already just under a second.
    robot.psyche->GoalSet(NME_GOAL_FOGBATTLE, 0);
    robot.psyche->GoalPush(NME_GOAL_FOGATTACK, 0);
    zNMEGoalFogAttack* a = attack();
    ASSERT_EQ(robot.psyche->GIDOfActive(), NME_GOAL_FOGATTACK);
    // Entered at a second (the push ran its first step already).
    EXPECT_GT(a->tmr_breath, 0.98f);
    EXPECT_LE(a->tmr_breath, 1.0f);
    EXPECT_EQ(state(), H("Attack_Prep"));

    int frame = 0, loopFrom = -1, doneFrom = -1, popped = -1, loopFrames = 0;
    // Runs for at most 180 frames (3 s) in case the breath never pops.
    while (frame < 180 && popped < 0) {
        en_trantype k = GOAL_TRAN_NONE;
        const size_t before = gFX.size();
        // The state is captured before Process, so the fog check applies to frames that started in
        // the loop.
        const uint32_t playing = state();
        if (a->Process(&k, kFrame, nullptr) != 0 && k == GOAL_TRAN_POP)
            popped = frame;
        if (playing == H("Attack_Loop")) {
            loopFrames++;
            if (loopFrom < 0)
                loopFrom = frame;
            // The pain and the chunks, from the mouth along the facing.
            ASSERT_EQ(gFX.size(), before + 2) << frame;
            EXPECT_EQ(gFX[before].emitter, &FogAttack::foggyPain);
            EXPECT_EQ(gFX[before + 1].emitter, &FogAttack::foggyChunks);
            expectVec(gFX[before].at, {0.0f, 1.6f, 0.5f}, "bone 4");
            expectVec(gFX[before].dir, {0.0f, 0.0f, 1.0f}, "its facing");
        } else {
            EXPECT_EQ(gFX.size(), before) << "fog only while the loop plays, frame " << frame;
        }
        if (playing == H("Attack_Done") && doneFrom < 0)
            doneFrom = frame;
        advance(kFrame);
        frame++;
    }
    // "Attack_Prep" 0.3 s, then loops of 0.4 s until the first end after the timer's second
    // (at 1.1 s), then "Attack_Done" 0.3 s.
    EXPECT_NEAR(loopFrom, 18, 1);
    EXPECT_NEAR(doneFrom, 66, 2);
    EXPECT_NEAR(popped, doneFrom + 18, 3);
    EXPECT_GE(loopFrames, 45);
    EXPECT_EQ(a->flg_breath & zNMEGoalFogAttack::FLG_SOUND, zNMEGoalFogAttack::FLG_SOUND);
    // These check the breath emitters' settings after a full breath.
    EXPECT_EQ(FogAttack::foggyPain.contact, 1) << "the pain hurts";
    EXPECT_EQ(FogAttack::foggyPain.count, 4);
    EXPECT_EQ(FogAttack::foggyChunks.count, 4);
}

TEST_F(FoggerGoalsTest, AModelWithoutTheMouthBreathesFromWhereItStandsAndItsFeetRaiseNoDust) {
    robot.psyche->GoalSet(NME_GOAL_FOGBATTLE, 0);
    robot.psyche->GoalPush(NME_GOAL_FOGATTACK, 0);
    zNMEGoalFogAttack* a = attack();
    setState("Attack_Loop");
    // Marks the playing state as the loop, so Process emits fog without first running through the
    // prep.
    a->anid_loop = H("Attack_Loop");
    // A count of 3 puts bone 4 and both foot bones out of range.
    robot.model.BoneCount = 3; // no mouth, no feet
    en_trantype k = GOAL_TRAN_NONE;
    a->Process(&k, kFrame, nullptr);
    ASSERT_EQ(count(emitted::SPEW), 2);
    expectVec(gFX[0].at, robot.pos(), "where it stands");

    // Without a sound table nothing played; leaving the breath leaves no handle behind and
    // the loop state's flags as they were.
    robot.soundHandles[2] = -1;
    a->Exit(0.0f, nullptr);
    EXPECT_EQ(robot.soundHandles[2], -1);
    const xAnimState* loop = xAnimTableGetStateID(table, H("Attack_Loop"));
    // 0x10 is the value the first test reads from this state's flags.
    EXPECT_EQ(loop->Flags & 0x30, 0x10u);

    // Without the feet's bones the feet raise no dust.
    gFX.clear();
    // 0.11 lies inside the right foot's window, so only the missing bones can explain the absence
    // of dust.
    setState("Idle_Alert", 0.11f);
    aware()->FeetFXUpdate(&robot);
    setState("Move_Alert", 0.11f);
    battle()->BoundingFXUpdate(&robot, kFrame);
    EXPECT_TRUE(gFX.empty());
}

TEST_F(FoggerGoalsTest, LeavingTheBreathStopsItsSoundOnlyWhenTheBreathStartedIt) {
    robot.psyche->GoalSet(NME_GOAL_FOGBATTLE, 0);
    robot.psyche->GoalPush(NME_GOAL_FOGATTACK, 0);
    zNMEGoalFogAttack* a = attack();
    // The fogger's sound table with a group on its attack row, a voice of it playing.
    NMESndTable table{};
    xSndGroup group{};
    table.handles[2] = &group;
    // The list entry is kept and put back at the end, before the local table and group go out of
    // scope.
    NMESndTable* const kept = gzSoundTableList[21];
    gzSoundTableList[21] = &table;
    robot.soundTable = 21;
    struct row {
        bool started;
        int32_t handleAfter;
    };
    // Without FLG_SOUND, the handle 77 is left as it was. With the flag set, Exit stops the sound
    // and the handle becomes -1.
    for (const row& r : {row{false, 77}, row{true, -1}}) {
        robot.soundHandles[2] = 77;
        a->flg_breath = r.started ? zNMEGoalFogAttack::FLG_SOUND : 0;
        a->Exit(0.0f, nullptr); // a stun, say, ends the breath early
        EXPECT_EQ(robot.soundHandles[2], r.handleAfter) << r.started;
    }
    gzSoundTableList[21] = kept;
    robot.soundTable = -1;
}

TEST_F(FoggerGoalsTest, BattleChasesBreathesHopsAwayAndComesBackIntoItsArena) {
    // Arena of radius 8 at the origin, with the player 6 ahead, inside it.
    net n({0, 0, 0}, 8.0f);
    onNet(n);
    placePlayer({0, 0, 6});
    zNMEGoalFogBattle* b = battle();
    b->Enter(0.0f, nullptr);
    EXPECT_EQ(b->substate, zNMEGoalFogBattle::SUB_CHASE);
    EXPECT_EQ(b->tmr_evade, -1.0f);

    // The chase runs at the player and starts "Move_Alert".
    int32_t id = 0;
    en_trantype k = GOAL_TRAN_NONE;
    const float z0 = robot.pos().z;
    // Returns 0 while the chase continues with no goal change. The fogger moves toward the player
    // along +z.
    EXPECT_EQ(b->SubStateUpdate(&robot, kFrame, id, k), 0);
    EXPECT_GT(robot.pos().z, z0);
    EXPECT_EQ(state(), H("Move_Alert"));

    // Close ahead: the breath is pushed.
    placePlayer({0, 0, robot.pos().z + 2.0f});
    play->Single[0].BlendSingle = nullptr;
    EXPECT_EQ(b->SubStateUpdate(&robot, kFrame, id, k), 1);
    EXPECT_EQ(id, NME_GOAL_FOGATTACK);
    EXPECT_EQ(k, GOAL_TRAN_PUSH);
    EXPECT_EQ(b->substate, zNMEGoalFogBattle::SUB_EVADE);

    // Back from the breath: the hop to a point of the arena, "Flee", its timer in [1, 5].
    b->Resume(0.0f, nullptr);
    // Resume leaves the fogger standing still before the hop starts.
    EXPECT_EQ(robot.spd_move, 0.0f);
    b->SubStateUpdate(&robot, kFrame, id, k);
    EXPECT_EQ(state(), H("Flee"));
    // The timer lies within the configured 1 to 5 seconds, less the one frame the update has
    // already counted down.
    EXPECT_GE(b->tmr_evade, 1.0f - kFrame);
    EXPECT_LE(b->tmr_evade, 5.0f);
    // An arena radius of 8 gives an evade circle of radius 7.
    EXPECT_NEAR(std::hypot(b->pos_evade.x, b->pos_evade.z), 7.0f, 1e-3f) << "radius - 1";

    // The hop's dust: armed below 0.14, then a ring every frame in [0.14, 0.18].
    gFX.clear();
    int rings = 0;
    // 0.05 and 0.13 arm the hop; 0.14, 0.15, 0.17 and 0.18 each give a ring; 0.19 and 0.25 give
    // none. That makes 4.
    for (float t : {0.05f, 0.13f, 0.14f, 0.15f, 0.17f, 0.18f, 0.19f, 0.25f}) {
        setState("Flee", t);
        const size_t before = gFX.size();
        b->HopFXUpdate(&robot);
        if (gFX.size() > before) {
            rings++;
            EXPECT_EQ(gFX.back().emitter, &FogBattle::puffHopping);
            EXPECT_TRUE(gFX.back().hasVel);
            expectVec(gFX.back().at, robot.pos() + xVec3{0.0f, 0.15f, 0.0f}, "0.15 up");
        }
    }
    EXPECT_EQ(rings, 4);

    // Outside the arena: straight back in at 2.5 at most, then the chase once within half.
    robot.pos() = {9.0f, 0.0f, 0.0f};
    robot.spd_move = 0.0f;
    b->SubStateUpdate(&robot, kFrame, id, k);
    EXPECT_EQ(b->substate, zNMEGoalFogBattle::SUB_GETIN);
    int frames = 0;
    // Capped at 600 frames (10 s), so a fogger that never returns ends the loop.
    while (b->substate == zNMEGoalFogBattle::SUB_GETIN && frames < 600) {
        const float x = robot.pos().x;
        b->SubStateUpdate(&robot, kFrame, id, k);
        if (b->substate == zNMEGoalFogBattle::SUB_GETIN) {
            // Each frame may cover at most 2.5 × 1/60 ≈ 0.042 toward the centre.
            EXPECT_LE(x - robot.pos().x, 2.5f * kFrame + 1e-4f);
        }
        frames++;
    }
    EXPECT_EQ(b->substate, zNMEGoalFogBattle::SUB_CHASE);
    // "Within half" is on squared distance: x² < 32, that is, about 5.66 of the centre with radius
    // 8.
    EXPECT_LT(robot.pos().x * robot.pos().x, 0.5f * 64.0f);
}

TEST_F(FoggerGoalsTest, AnArenaBelowRadiusThreeHasNoHopAndTheChaseComesBackAtOnce) {
    // A radius of 2.9 is below the 3 that CalcEvadePos needs, so there is no evade point.
    net n({0, 0, 0}, 2.9f);
    onNet(n);
    zNMEGoalFogBattle* b = battle();
    b->Enter(0.0f, nullptr);
    b->substate = zNMEGoalFogBattle::SUB_EVADE;
    // FLG_NEWSUB makes the evade run its entry step on this update, where it finds no point and
    // returns to the chase.
    b->flg_sub |= zNMEGoalFogBattle::FLG_NEWSUB;
    int32_t id = 0;
    en_trantype k = GOAL_TRAN_NONE;
    b->SubStateUpdate(&robot, kFrame, id, k);
    EXPECT_EQ(b->substate, zNMEGoalFogBattle::SUB_CHASE);
    EXPECT_EQ(state(), H("Move_Alert"));
}

TEST_F(FoggerGoalsTest, ChaseFootstepRingsOncePerFootAndTheBattleKeepsToItsChecks) {
    net n({0, 0, 0}, 8.0f);
    onNet(n);
    zNMEGoalFogBattle* b = battle();
    setState("Move_Alert");
    for (int i = 0; i < 30; i++) {
        b->BoundingFXUpdate(&robot, kFrame);
        play->Single[0].Time += kFrame;
    }
    // One ring per foot window in a 0.5 s pass. Unlike the aware goal's dust, these sit at the
    // foot bones with no outward offset and no velocity.
    ASSERT_EQ(count(emitted::RING, &FogBattle::puffBounding), 2);
    expectVec(gFX[0].at, {0.4f, 0.1f, 0.2f}, "the right foot, no offset");
    expectVec(gFX[1].at, {-0.4f, 0.1f, 0.0f}, "the left foot");
    EXPECT_FALSE(gFX[0].hasVel);
    gFX.clear();
    // Camera at z -22.1 is farther than 22 from every foot.
    globals.camera.mat.pos = {0.0f, 0.0f, -22.1f};
    b->lastFoot = 0;
    setState("Move_Alert", 0.11f);
    b->BoundingFXUpdate(&robot, kFrame);
    EXPECT_TRUE(gFX.empty()) << "beyond 22 of the camera";
    globals.camera.mat.pos = {0.0f, 2.0f, -5.0f};

    // The checks above the sub-states: the player beaten, hurt beyond 0.25 s, out of sight
    // (but not while evading).
    placePlayer({0, 0, 5});
    robot.psyche->GoalSet(NME_GOAL_FOGBATTLE, 0);
    b->Enter(0.0f, nullptr);
    en_trantype k = GOAL_TRAN_NONE;
    // 0.3 is beyond 0.25, so the battle pushes the taunt.
    globals.player.damageTimer = 0.3f;
    EXPECT_EQ(b->Process(&k, kFrame, nullptr), NME_GOAL_TAUNT);
    EXPECT_EQ(k, GOAL_TRAN_PUSH);
    globals.player.damageTimer = 0.0f;
    robot.fightMode = 0; // seen, not engaged: vision 5
    k = GOAL_TRAN_NONE;
    EXPECT_EQ(b->Process(&k, kFrame, nullptr), NME_GOAL_FOGAWARE);
    EXPECT_EQ(k, GOAL_TRAN_SET);
    // While evading, the out-of-sight check is skipped, so Process returns something other than
    // the aware goal.
    b->substate = zNMEGoalFogBattle::SUB_EVADE;
    b->pos_evade = robot.pos() + xVec3{5.0f, 0.0f, 0.0f};
    k = GOAL_TRAN_NONE;
    EXPECT_NE(b->Process(&k, kFrame, nullptr), NME_GOAL_FOGAWARE) << "not while evading";
    robot.fightMode = 1;
    // A beaten player sets the taunt instead of pushing it.
    globals.player.tamblorData.Health = 0;
    EXPECT_EQ(b->Process(&k, kFrame, nullptr), NME_GOAL_TAUNT);
    EXPECT_EQ(k, GOAL_TRAN_SET);
}

} // namespace foggergoalstest
