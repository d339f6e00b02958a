// Critters and jellies: the patrol's speed, stops, spline turns and arrivals; the touch and
// the dying flight; the jelly's danger bolts, its attack with the stinger and its deaths; the
// dying ribbon's texture; what a critter reads from its record.
#include "hazardFixture.h"
#include "robotFixture.h"

#include "core/anim/xAnim.h"
#include "core/behave/xBehaveMgr.h"
#include "core/collision/xGrid.h"
#include "core/entity/xEnt.h"
#include "core/math/xMath3.h"
#include "core/math/xSpline.h"
#include "core/str/xString.h"
#include "host/os/hostOS.h"
#include "game/enemy/goals/zNMEGoalDefeat.h"
#include "game/enemy/goals/zNMEGoals.h"
#include "game/enemy/zMODSupport.h"
#include "game/enemy/zNMECritter.h"
#include "game/enemy/zNMEMsg.h"
#include "game/entity/zLightning.h"
#include "game/fx/zFX.h"
#include "game/entity/zMovePoint.h"
#include "game/player/zEntPlayer.h"
#include "game/scene/zScene.h"
#include "game/zGlobals.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace {

using namespace haztest;
using robottest::path;

// Builds critters and jellies on a bare rig of 17 matrices with a one-second animation, steps them
// with Process at kDt (one 60 Hz frame) and reads back positions, goal stacks, the animations each
// goal asked for, lightning bolts and pooled ribbons. The crit template wraps one class, logs
// every AnimPick, and can point dynAsset at a record that names the first move point. The fixture
// supplies the player, the scene's move-point list and a fresh support module, and restores the
// saved globals afterwards. Time inside a goal's animation moves on only when a test writes
// single.Time, so every "until the animation ends" is under the test's control.
constexpr float kDt = 1.0f / 60.0f;

// A critter of the class on its own matrices: 16 bones, bone b at (0, b, 0) from the model.
template <class T> struct crit : T {
    // Its position is set to the same point as mats[0].pos, with unit scale, so the asset's home
    // and the live root matrix agree at the start.
    xEntAsset asset{};
    xModelInstance model{};
    // Index 0 is the model's own matrix and carries the placement; index i from 1 on sits i units
    // up, so a bolt that starts 2 above a jelly at the origin points at index 2.
    xMat4x3 mats[17]{};
    // Every AnimPick call in order, as (goal id, spot); picked() counts matches in it.
    std::vector<std::pair<int32_t, int32_t>> picks; // goal, spot
    // dynAsset points into this vector's storage, so assigning it again moves the bytes the
    // critter reads.
    std::vector<uint8_t> record;
    // An animation player of one state of one second, no table: the goals' animations last
    // until the test moves the time on.
    xAnimFile file{};
    xAnimState state{};
    xAnimSingle single{};
    // The chain file → state → single → play → model.Anim gives one state of Duration 1 at speed
    // 1; nothing here advances single.Time, so a goal waiting for its animation to end waits until
    // a test sets single.Time = 1.
    xAnimPlay play{};

    // Fills the matrices, the asset and the animation chain, links the entity to them, shows it
    // and marks it active, and only then runs CreateConfig and SelfSetup, after every link they
    // may read is in place. A bones value below 16 gives a model that reports fewer bones than the
    // matrices on hand.
    explicit crit(int32_t type, xVec3 at = {0, 0, 0}, uint8_t bones = 16) {
        this->typeId = type;
        for (int32_t i = 0; i < 17; i++) {
            mats[i] = {};
            mats[i].right = {1, 0, 0};
            mats[i].up = {0, 1, 0};
            mats[i].at = {0, 0, 1};
            mats[i].pos = {0, float(i), 0};
        }
        mats[0].pos = at;
        for (int i = 0; i < 3; i++)
            asset.scale[i] = 1.0f;
        asset.flags = 0x01; // visible
        asset.pos[0] = at.x;
        asset.pos[1] = at.y;
        asset.pos[2] = at.z;
        model.Mat = mats;
        model.BoneCount = bones;
        model.Alpha = 1.0f;
        file.Duration = 1.0f;
        state.Data = &file;
        single.State = &state;
        single.CurrentSpeed = 1.0f;
        play.NumSingle = 1;
        play.Single = &single;
        model.Anim = &play;
        this->ent.model = &model;
        this->ent.asset = &asset;
        this->ent.base.kind = &zNMECommonKind;
        this->ent.base.baseType = 43;
        this->ent.base.baseFlags |= 1;
        this->ent.base.eventFunc = NME_entwrap_event;
        this->ent.bound.type = XBOUND_TYPE_SPHERE;
        this->ent.bound.sph = {at, 0.5f};
        xEntShow(&this->ent);
        // savedStatus holds only the top byte of NME_STAT_ACTIVE.
        this->savedStatus = static_cast<uint8_t>(NME_STAT_ACTIVE >> 24);
        this->CreateConfig(nullptr);
        this->SelfSetup();
    }
    // ent.model points at a member of this object, so it is cleared once SelfDestroy has run.
    ~crit() override {
        this->SelfDestroy();
        this->ent.model = nullptr;
    }
    // Logs the request and returns the class's own choice unchanged, so a test can compare it with
    // CritAnim values.
    uint32_t AnimPick(int32_t gid, en_npcgspot spot, xGoal* goal) override {
        picks.push_back({gid, spot});
        return T::AnimPick(gid, spot, goal);
    }
    // An "Enemy:VQ:Critter" record naming the first point to follow.
    void firstFollow(uint32_t id, uint32_t fixed = 104) {
        record.assign(fixed, 0);
        if (fixed >= 100)
            for (int i = 0; i < 4; i++)
                record[96 + i] = uint8_t(id >> (24 - 8 * i));
        this->dynAsset = record.data();
        this->dynAssetSize = uint32_t(record.size());
    }
    // Id of the goal on top of the psyche's stack; it needs a psyche, which the bare zNMECritter
    // frame does not have.
    int32_t active() const { return this->psyche->GIDOfActive(); }
    // How many times AnimPick was asked for this goal and this spot.
    int32_t picked(int32_t gid, int32_t spot) const {
        int32_t n = 0;
        for (auto& p : picks)
            n += p.first == gid && p.second == spot;
        return n;
    }
    // The root matrix's position, which Process moves.
    xVec3& pos() { return mats[0].pos; }
};

// Filled by notePoint and cleared in SetUp, or per row where a test reuses it.
std::vector<std::pair<uint32_t, uint32_t>> gPointEvents; // point id, event
// Event handler that usePath gives each move point: it logs the receiving point's id with the
// event and reports the event handled.
int32_t notePoint(xBase*, xBase* to, uint32_t event, const float*, xParamWidget, uint32_t) {
    gPointEvents.push_back({to->id, event});
    return 1;
}

// A damage letter from the critter to itself, amount 1, of the given kind; the caller chooses
// zNMEMsg_Deliver for full routing or TypeHandleMail for the class alone.
NMEMsg damage(zNMECommon& to, int32_t kind) {
    NMEMsg m = to.selfMail(NME_MSG_DAMAGE, NME_DATA_DAMAGE);
    m.data.damage.kind = kind;
    m.data.damage.amount = 1;
    return m;
}

// Sends NME_MSG_CRITTER_TOUCH to c in place of a real contact with the player.
void touch(zNMECommon& c) {
    zNMEMsg_SendMsg(NME_MSG_CRITTER_TOUCH, &c, -1.0f);
}

// Every lightning slot flagged in use, in pool order; tests compare its size before and after a
// step to count the bolts added or freed.
std::vector<const zLightning*> bolts() {
    std::vector<const zLightning*> r;
    for (int32_t i = 0; i < ZLIGHTNING_POOL_SIZE; i++)
        if ((sLightning[i].flags & ZLIGHTNING_IN_USE) != 0)
            r.push_back(&sLightning[i]);
    return r;
}

// Heading about y from the at vector: 0 when facing +z, pi when facing -z, kept in [-pi, pi] by
// atan2.
float yaw(const xMat4x3& m) {
    return std::atan2(m.at.x, m.at.z);
}

// Before each test: the behaviour manager is up with the enemy goals registered, the player global
// is saved and replaced, the support module is swapped for a fresh one, lightning is ready, the
// shared zap start bone is 2 and the player stands 100 units down +z.
class zNMECritterTest : public fixture {
  protected:
    zPlayerGlobals savedPlayer{};
    xEnt player{};
    xEntFrame frame{};
    xModelInstance playerModel{};
    xMat4x3 playerMats[4]{};
    zMODSupple supple;
    zMODSupple* savedSupple = nullptr;

    void SetUp() override {
        fixture::SetUp();
        xBehaveMgr_PowerOn();
        xBehaveMgr_Startup();
        // Without the goal types no psyche can be built, so the test stops here.
        ASSERT_EQ(zNMEGoals_RegisterTypes(xBehaveMgr_GetSelf()->GetFactory()), 1);
        savedPlayer = globals.player;
        savedSupple = g_mod_supple;
        g_mod_supple = &supple;
        supple.ScenePrepare();
        zLightningInit();
        gPointEvents.clear();
        // idx_fromBone is static and shared by every jelly, so each test starts it from the same
        // bone.
        zNMEGoalJellyAttack::idx_fromBone = 2;
        // 100 units away keeps the player beyond a jelly's 12-unit danger reach unless a test
        // moves him.
        placePlayer({0, 0, 100});
    }
    // Undoes SetUp: lightning first, then the swapped globals and the behaviour manager.
    void TearDown() override {
        zLightningReset();
        zLightningSceneExit();
        g_mod_supple = savedSupple;
        // g_mvpt_list points into a path that lives only inside the test.
        g_mvpt_list = nullptr;
        g_mvpt_cnt = 0;
        xBehaveMgr_Shutdown();
        globals.player = savedPlayer;
        fixture::TearDown();
    }
    // Rebuilds the player on three matrices with identity orientation at `at`, his sphere one unit
    // higher, and zeroes his damage timer; calling it again mid-test moves him.
    void placePlayer(const xVec3& at) {
        for (xMat4x3& m : playerMats) {
            m = {};
            m.right = {1, 0, 0};
            m.up = {0, 1, 0};
            m.at = {0, 0, 1};
        }
        playerMats[0].pos = at;
        playerModel.Mat = playerMats;
        playerModel.BoneCount = 3;
        player.model = &playerModel;
        player.frame = &frame;
        player.bound.type = XBOUND_TYPE_SPHERE;
        player.bound.sph = {at + xVec3{0, 1, 0}, 0.5f};
        zPlayerGlobals& p = globals.player;
        p.ent = &player;
        p.damageTimer = 0.0f;
        p.rewardsMgr = nullptr;
    }
    // Calls Process round(seconds × 60) times: the half-frame margin keeps float drift in s from
    // adding a call, so 1.0f gives exactly 60 calls and 13 × kDt gives 13.
    template <class T> void run(T& t, float seconds) {
        for (float s = 0.0f; s < seconds - 0.5f * kDt; s += kDt)
            t.Process(kDt);
    }
    // The path's points made the scene's pool, each noting the events it hears.
    void usePath(path& p) {
        for (zMovePoint& m : p.pts) {
            m.base.eventFunc = notePoint;
            m.base.kind = &zMovePointKind;
            xBaseEnable(&m.base);
        }
        for (size_t i = 0; i < p.pts.size(); i++)
            p.assets[i].base.id = p.pts[i].base.id;
        g_mvpt_list = p.pts.data();
        g_mvpt_cnt = int32_t(p.pts.size());
    }
};

// ---- the patrol ------------------------------------------------------------------------------

TEST_F(zNMECritterTest, TheFrameTakesItsFirstPointFromARecordThatHoldsIt) {
    path p({{{0, 0, 0}}, {{5, 0, 0}}});
    usePath(p);
    // Four records: a named point that exists, a zero id, an id no point has, and a record cut
    // short before the word; only the first finds p.pts[1].
    struct rec {
        uint32_t fixed;
        uint32_t id;
        const zMovePoint* want;
    } cases[] = {
        {104, 0x101, &p.pts[1]},
        {104, 0, nullptr},     // no point named
        {104, 0x999, nullptr}, // a name that is no move point
        {96, 0x101, nullptr},  // a record too short for the word
    };
    for (const rec& c : cases) {
        // A fresh frame per row, so no row reuses another's lookup.
        crit<zNMECritter> bare(NME_TYPE_CRITTER);
        bare.firstFollow(c.id, c.fixed);
        EXPECT_EQ(bare.MvptFirstFollow(), c.want) << c.fixed << " " << c.id;
        // The bare frame has no brain: only its timers count.
        EXPECT_EQ(bare.psyche, nullptr);
        // 0.5 less the 0.25 step leaves 0.25: the frame alone only counts its timers down.
        bare.timers[0] = 0.5f;
        bare.Process(0.25f);
        EXPECT_FLOAT_EQ(bare.timers[0], 0.25f);
    }
}

TEST_F(zNMECritterTest, APatrolReachesThreeQuartersOfAUnitASecondInAQuarterSecond) {
    // The second point is 20 units away, far more than a second's walk, so the patrol never
    // arrives during the test.
    path p({{{0, 0, 0}}, {{20, 0, 0}}});
    usePath(p);
    crit<zNMECritBasic> c(NME_TYPE_CRITBASIC);
    c.firstFollow(p.pts[0].base.id);
    c.Reset();
    // One frame lets Idle see the path and push Patrol.
    c.Process(kDt);
    EXPECT_EQ(c.active(), NME_GOAL_CRIT_PATROL) << "Idle pushes Patrol when the path goes on";
    // 15 frames of acceleration 3.0.
    run(c, 13.0f * kDt);
    // After the first frame and these 13, at most 14 frames of 3.0 × 1/60 = 0.05 each give 0.7,
    // under 0.74.
    EXPECT_LT(c.spd_move, 0.75f - 0.01f);
    run(c, 2.0f * kDt);
    // Two more frames reach the 15th, where 15 × 0.05 = 0.75 is the cap.
    EXPECT_NEAR(c.spd_move, 0.75f, 1e-4f);
    const float x0 = c.pos().x;
    run(c, 1.0f);
    EXPECT_NEAR(c.spd_move, 0.75f, 1e-6f) << "never faster";
    // A whole second at the cap covers 0.75 along x.
    EXPECT_NEAR(c.pos().x - x0, 0.75f, 1e-3f);
    EXPECT_NEAR(c.pos().y, 0.0f, 1e-5f);
    EXPECT_EQ(c.picked(NME_GOAL_CRIT_PATROL, NME_GSPOT_START), 1) << "\"Move\" on entering";
}

TEST_F(zNMECritterTest, OnlyAStopLongerThanTenFramesHoldsTheCritterAtThePoint) {
    // delay is the stop at B in seconds: 0.5 s is 30 frames held; 0.1 s is 6 frames, not past ten,
    // so no hold; 0.17 s is 10.2 frames, held for 10.
    struct row {
        float delay;
        int32_t standFrames; // frames at B with no motion
    } rows[] = {{0.5f, 30}, {0.1f, 0}, {0.17f, 10}};
    for (const row& r : rows) {
        // A, then B half a unit on with the stop, then C five units along z, so leaving B shows as
        // z growing.
        path p({{{0, 0, 0}}, {{0.5f, 0, 0}, r.delay}, {{0.5f, 0, 5}}});
        usePath(p);
        gPointEvents.clear();
        crit<zNMECritBasic> c(NME_TYPE_CRITBASIC);
        c.firstFollow(p.pts[0].base.id);
        c.Reset();
        int32_t still = 0;
        bool atB = false;
        // 240 frames (4 s) cover the walk to B, the longest stop and the start toward C.
        for (int32_t f = 0; f < 240; f++) {
            const xVec3 before = c.pos();
            c.Process(kDt);
            const xVec3 after = c.pos();
            const bool onB = std::fabs(after.x - 0.5f) < 1e-6f && std::fabs(after.z) < 1e-6f;
            // A frame counts only when the critter was already at B before it and did not move;
            // atB is set after this check, so the arriving frame never counts.
            if (onB && before.x == after.x && before.z == after.z && atB)
                still++;
            atB = atB || onB;
        }
        // One frame of slack for where the stop's end falls between frames.
        EXPECT_NEAR(still, r.standFrames, 1) << "delay " << r.delay;
        EXPECT_EQ(c.picked(NME_GOAL_CRIT_PATROL, NME_GSPOT_CRIT_WAIT), r.standFrames > 0 ? 1 : 0)
            << "\"Idle\" while waiting, delay " << r.delay;
        EXPECT_EQ(c.picked(NME_GOAL_CRIT_PATROL, NME_GSPOT_RESUME), r.standFrames > 0 ? 1 : 0)
            << "\"Move\" again, delay " << r.delay;
        // "Arrive" reached each point it arrived at, and the path moved on to C.
        const std::vector<std::pair<uint32_t, uint32_t>> want = {{p.pts[0].base.id, 31},
                                                                 {p.pts[1].base.id, 31}};
        ASSERT_GE(gPointEvents.size(), 2u);
        EXPECT_EQ(std::vector(gPointEvents.begin(), gPointEvents.begin() + 2), want);
        // After leaving B the net holds B as current and C as next.
        EXPECT_EQ(c.navnet.current, &p.pts[1]);
        EXPECT_EQ(c.navnet.next, &p.pts[2]);
        EXPECT_GT(c.pos().z, 0.5f);
    }
}

TEST_F(zNMECritterTest, OnASplineTheCritterTurnsOnTheSpotUntilWithinSixtyOneDegrees) {
    path p({{{0, 0, 0}}, {{0, 0, 10}}});
    usePath(p);
    const xVec3 pts[2] = {{0, 0, 0}, {0, 0, 10}};
    const xVec3 c1[1] = {{0, 0, 3}};
    const xVec3 c2[1] = {{0, 0, 7}};
    // Two points along z from the origin to (0,0,10) with both control points on that line.
    xSpline3* spl = xSpline3_Bezier(pts, nullptr, 2, 2, c1, c2);
    ASSERT_NE(spl, nullptr);
    xSpline3_ArcInit(spl, 8);
    crit<zNMECritBasic> c(NME_TYPE_CRITBASIC);
    c.Reset();
    // Patrol is pushed by hand, with the net and spline filled in directly and no record read.
    c.psyche->GoalPush(NME_GOAL_CRIT_PATROL, 0);
    c.navnet.current = &p.pts[0];
    c.navnet.next = &p.pts[1];
    c.navnet.spline = spl;
    c.navnet.splineEnd = 10.0f;
    c.spd_move = 0.75f;
    // Face the other way: the look the turn would give for -z.
    const xVec3 back = {0, 0, -1};
    c.MatQRotTowards(10.0f, &back, 3.14159265f);
    const float start = yaw(c.mats[0]);
    int32_t frame = 0;
    // Runs until the critter first advances along the spline (splineDist leaves 0), at most 120
    // frames; frame then holds the number of frames processed.
    for (; frame < 120 && c.navnet.splineDist == 0.0f; frame++) {
        c.Process(kDt);
        // Frame index 29 is the 30th Process: half a second at pi radians a second gives pi/2.
        if (frame == 29) {
            float turned = std::fabs(yaw(c.mats[0]) - start);
            // Folds the heading difference into [0, pi] across the ±pi seam.
            if (turned > 3.14159265f)
                turned = 2.0f * 3.14159265f - turned;
            EXPECT_NEAR(turned, 3.14159265f / 2.0f, 0.02f) << "pi radians a second";
            EXPECT_NEAR(c.pos().z, 0.0f, 1e-6f) << "no advance while turned away";
        }
    }
    // 180 degrees less 2 acos(0.86) (61.3) at 180 degrees a second: about 40 frames.
    EXPECT_NEAR(frame, 40, 2);
    EXPECT_GT(c.pos().z, 0.0f);
}

// ---- touch and death -------------------------------------------------------------------------

TEST_F(zNMECritterTest, ATouchPushesAttackOverThePatrolOnce) {
    path p({{{0, 0, 0}}, {{20, 0, 0}}});
    usePath(p);
    crit<zNMECritBasic> c(NME_TYPE_CRITBASIC);
    c.firstFollow(p.pts[0].base.id);
    c.Reset();
    // Half a second on the patrol before the touch.
    run(c, 0.5f);
    ASSERT_EQ(c.active(), NME_GOAL_CRIT_PATROL);
    touch(c);
    EXPECT_EQ(c.active(), NME_GOAL_CRIT_ATTACK);
    EXPECT_EQ(c.picked(NME_GOAL_CRIT_ATTACK, NME_GSPOT_START), 1) << "\"Attack\"";
    EXPECT_EQ(c.AnimPick(NME_GOAL_CRIT_ATTACK, NME_GSPOT_START, nullptr),
              CritAnim(CRIT_ANIM_ATTACK));
    EXPECT_NE(c.psyche->GIDInStack(NME_GOAL_CRIT_PATROL), nullptr) << "the patrol waits below";
    // Time at the file's duration: the attack ends on the next Process and the patrol beneath
    // takes over.
    c.single.Time = 1.0f;
    c.Process(kDt);
    EXPECT_EQ(c.active(), NME_GOAL_CRIT_PATROL) << "once \"Attack\" has played";
}

TEST_F(zNMECritterTest, ADyingCritterFliesFourUnitsFromThePlayerInOneSecondAndFades) {
    struct row {
        int32_t type;
        bool fades;
    } rows[] = {
        {NME_TYPE_CRITBASIC, true}, {NME_TYPE_CRITJELLY, true}, {NME_TYPE_BUCKETJELLY, false}};
    for (const row& r : rows) {
        // The player is 5 units behind on -z, so the flight runs along +z: 4 units in 1 s, 2 at
        // half time.
        placePlayer({3, 0, -5});
        crit<zNMECritBasic> basic(r.type, {3, 0, 0});
        // Both classes are built each row; the row's type picks which one is used and the other
        // only sits idle.
        crit<zNMECritJelly> jelly(r.type, {3, 0, 0});
        zNMECritter& c = r.type == NME_TYPE_CRITBASIC ? static_cast<zNMECritter&>(basic)
                                                      : static_cast<zNMECritter&>(jelly);
        xMat4x3& m = *c.ent.model->Mat;
        c.Reset();
        c.Process(kDt);
        NMEMsg hit = damage(c, 3);
        zNMEMsg_Deliver(&hit, &c);
        const int32_t dying =
            r.type == NME_TYPE_CRITBASIC ? NME_GOAL_CRIT_DYING : NME_GOAL_JELLY_DYING;
        ASSERT_EQ(c.psyche->GIDOfActive(), dying) << r.type;
        // 30 frames, half a second.
        for (int32_t f = 0; f < 30; f++)
            c.Process(kDt);
        EXPECT_NEAR(m.pos.z, 2.0f, 0.08f) << "half way at half time, type " << r.type;
        EXPECT_NEAR(c.ent.model->Alpha, r.fades ? 0.5f : 1.0f, 0.03f) << r.type;
        // More damage while dying is taken and changes nothing.
        NMEMsg again = damage(c, 3);
        EXPECT_EQ(zNMEMsg_Deliver(&again, &c), 1);
        EXPECT_EQ(c.psyche->GIDOfActive(), dying);
        // 31 more make 61 frames, just past 1 s.
        for (int32_t f = 0; f < 31; f++)
            c.Process(kDt);
        EXPECT_NEAR(m.pos.x, 3.0f, 1e-5f);
        EXPECT_NEAR(m.pos.z, 4.0f, 1e-3f) << "straight away from the player, type " << r.type;
        EXPECT_NEAR(c.ent.model->Alpha, r.fades ? 0.0f : 1.0f, 0.02f) << r.type;
        // Three more frames hand the finished flight over to Dead, which hides the entity and
        // leaves the position where it was.
        for (int32_t f = 0; f < 3; f++)
            c.Process(kDt);
        EXPECT_EQ(c.psyche->GIDOfActive(), NME_GOAL_CRIT_DEAD) << r.type;
        EXPECT_FALSE(xEntIsVisible(&c.ent)) << r.type;
        EXPECT_NEAR(m.pos.z, 4.0f, 1e-3f);
    }
}

TEST_F(zNMECritterTest, ACritterKilledBeforeAWallFliesOnlyAsFarAsTheWall) {
    // The grids cover x and z from 0 to 100, so the wall, the critter and the player all fall
    // inside them.
    const xBox area = {{100, 50, 100}, {0, -50, 0}};
    xGridInit(&colls_grid, &area, 10, 10, 1);
    xGridInit(&colls_oso_grid, &area, 2, 2, 2);
    xGridInit(&npcs_grid, &area, 5, 5, 3);
    zScene scene{};
    zScene* savedScene = globals.sceneCur;
    globals.sceneCur = &scene;
    // A wall across x = 22, two units on from the critter, the player behind it.
    xEnt wall{};
    wall.base.id = 0x7A11;
    wall.gridBound.data = &wall;
    wall.gridBound.gx = wall.gridBound.gz = -1;
    wall.collisionType = XENT_COLLTYPE_STATIC;
    wall.collCheckMask = 0x10;
    wall.bound.type = XBOUND_TYPE_BOX;
    // A box 0.2 thick from x 21.9 to 22.1, spanning z 15 to 25 and y -3 to 5; a flight along +x
    // from x 20 meets its near face at 21.9.
    wall.bound.box.box = {{22.1f, 5, 25}, {21.9f, -3, 15}};
    wall.bound.box.center = {22, 1, 20};
    xBoundUpdate(&wall.bound);
    ASSERT_EQ(xGridAdd(&colls_grid, &wall), 1u);
    // The player at x 15 sends the flight along +x, toward the wall.
    placePlayer({15, 1, 20});
    {
        crit<zNMECritBasic> c(NME_TYPE_CRITBASIC, {20, 1, 20});
        c.Reset();
        NMEMsg hit = damage(c, 3);
        zNMEMsg_Deliver(&hit, &c);
        // 61 frames, just past the 1 s flight.
        for (int32_t f = 0; f < 61; f++)
            c.Process(kDt);
        EXPECT_NEAR(c.pos().x, 21.9f, 0.02f) << "stopped at the wall, not 4 units on";
        EXPECT_NEAR(c.pos().z, 20.0f, 1e-5f);
    }
    // Without the wall it flies the whole 4 units.
    xGridRemove(&wall.gridBound);
    {
        crit<zNMECritBasic> c(NME_TYPE_CRITBASIC, {20, 1, 20});
        c.Reset();
        NMEMsg hit = damage(c, 3);
        zNMEMsg_Deliver(&hit, &c);
        for (int32_t f = 0; f < 61; f++)
            c.Process(kDt);
        EXPECT_NEAR(c.pos().x, 24.0f, 1e-3f);
    }
    globals.sceneCur = savedScene;
    xGridKill(&colls_grid);
    xGridKill(&colls_oso_grid);
    xGridKill(&npcs_grid);
}

TEST_F(zNMECritterTest, AJellyIsNotAliveFromDyingOnAndKindSixKillsItAtOnce) {
    crit<zNMECritJelly> j(NME_TYPE_CRITJELLY);
    j.Reset();
    j.Process(kDt);
    // Kinds 21, 0 and 25 are not the jelly's: nothing happens.
    for (int32_t kind : {21, 0, 25, -3}) {
        NMEMsg m = damage(j, kind);
        EXPECT_EQ(j.TypeHandleMail(&m), 0) << kind;
        EXPECT_EQ(j.active(), NME_GOAL_CRIT_IDLE) << kind;
    }
    EXPECT_TRUE(j.IsAlive());
    // Kind 6 goes straight to Dead and hides the jelly, with no flight.
    NMEMsg kill = damage(j, 6);
    EXPECT_EQ(j.TypeHandleMail(&kill), 1);
    EXPECT_EQ(j.active(), NME_GOAL_CRIT_DEAD) << "no flight";
    EXPECT_FALSE(j.IsAlive());
    EXPECT_FALSE(xEntIsVisible(&j.ent));

    crit<zNMECritJelly> k(NME_TYPE_CRITJELLY);
    k.Reset();
    // Kind 3 starts the dying flight instead, and dying also clears both collision masks.
    NMEMsg hit = damage(k, 3);
    EXPECT_EQ(k.TypeHandleMail(&hit), 1);
    EXPECT_EQ(k.active(), NME_GOAL_JELLY_DYING);
    EXPECT_FALSE(k.IsAlive());
    EXPECT_EQ(k.ent.collCheckMask, 0) << "a dying jelly can no longer be hit";
    EXPECT_EQ(k.ent.collPenMask, 0);
}

// ---- the jelly's lightning -------------------------------------------------------------------

TEST_F(zNMECritterTest, DangerBoltsRunOverTheLegsToTheSquareBelowWhileThePlayerIsNear) {
    const xVec3 at = {10, 5, 20};
    crit<zNMECritJelly> j(NME_TYPE_CRITJELLY, at);
    j.Reset();
    // 12.5 units away is beyond the 12-unit reach.
    placePlayer(at + xVec3{0, 0, 12.5f});
    run(j, 1.0f);
    EXPECT_TRUE(bolts().empty()) << "beyond 12";
    // 11.9 is within reach, but a hidden jelly fires nothing.
    placePlayer(at + xVec3{0, 0, 11.9f});
    xEntHide(&j.ent);
    run(j, 1.0f);
    EXPECT_TRUE(bolts().empty()) << "invisible";
    // tmr_danger has run below zero with no bolt fired.
    EXPECT_LT(j.tmr_danger, 0.0f);
    xEntShow(&j.ent);
    // The first bolt at once, then one every time the 0.25 s has run out.
    run(j, 1.0f);
    // With tmr_danger already spent the first bolt fires on the first frame, then one per 0.25 s:
    // at 0, 0.25, 0.5 and 0.75, four in the second.
    const std::vector<const zLightning*> b = bolts();
    ASSERT_EQ(b.size(), 4u);
    // Expected start heights above the jelly for the bolts in pool order; with index b at height b
    // they match 8, 10, 12 and 14.
    const float legs[4] = {8, 10, 12, 14};
    for (size_t i = 0; i < b.size(); i++) {
        EXPECT_NEAR(b[i]->start.y, at.y + legs[i], 1e-4f) << "leg " << i;
        // Each bolt ends 2.5 below the jelly, inside the 1.25-unit square on +x and +z from it.
        EXPECT_NEAR(b[i]->end.y, at.y - 2.5f, 1e-4f);
        EXPECT_GE(b[i]->end.x, at.x);
        EXPECT_LE(b[i]->end.x, at.x + 1.25f);
        EXPECT_GE(b[i]->end.z, at.z);
        EXPECT_LE(b[i]->end.z, at.z + 1.25f);
        EXPECT_FLOAT_EQ(b[i]->time, 0.3f);
        EXPECT_NE(b[i]->flags & ZLIGHTNING_VISIBLE, 0u);
    }
    EXPECT_EQ(j.idx_leg, 0) << "back to the first leg after four";
}

TEST_F(zNMECritterTest, ATouchZapsThePlayerWithThreeBoltsAndTheStingerOnce) {
    const xVec3 at = {0, 0, 0};
    crit<zNMECritJelly> j(NME_TYPE_CRITJELLY, at);
    j.Reset();
    j.tmr_danger = 100.0f; // no danger bolts in the way
    placePlayer({0, 0, 2});
    globals.player.damageTimer = 1.0f;
    j.Process(kDt);
    touch(j);
    ASSERT_EQ(j.active(), NME_GOAL_JELLY_ATTACK);
    EXPECT_EQ(j.picked(NME_GOAL_JELLY_ATTACK, NME_GSPOT_START), 1);
    auto* attack = static_cast<zNMEGoalJellyAttack*>(j.psyche->FindGoal(NME_GOAL_JELLY_ATTACK));
    // Each of the three zaps has a time of 15 s, longer than the attack; the goal frees them
    // itself when it ends.
    for (zLightning* z : attack->zap) {
        ASSERT_NE(z, nullptr);
        EXPECT_FLOAT_EQ(z->time, 15.0f);
    }
    EXPECT_NE(supple.flg_supple & NME_SUPPLE_STINGERS, 0);
    EXPECT_NE(supple.stingers[0], nullptr);
    EXPECT_NE(supple.stingers[1], nullptr);
    EXPECT_GE(supple.idx_bone, 1);
    EXPECT_LE(supple.idx_bone, 3);
    // Three zaps plus the stinger's 2 bolts.
    EXPECT_EQ(bolts().size(), 5u);
    // A second touch while it runs starts nothing.
    touch(j);
    EXPECT_EQ(bolts().size(), 5u);
    EXPECT_EQ(j.picked(NME_GOAL_JELLY_ATTACK, NME_GSPOT_START), 1);

    // The start bone is shared and wraps past the bone count back to 2.
    zNMEGoalJellyAttack::idx_fromBone = 16;
    // ZapperUpdate moves the shared index on past 16, the jelly's bone count, and wraps it to 2;
    // zap 0 then starts at height 2 on a jelly at the origin.
    attack->ZapperUpdate(&j);
    EXPECT_EQ(zNMEGoalJellyAttack::idx_fromBone, 2);
    EXPECT_NEAR(attack->zap[0]->start.y, 2.0f, 1e-5f);
    const xVec3 centre = player.bound.sph.center;
    // Each zap ends in a box from the player's sphere centre reaching 0.25 further in z and 0.75
    // higher.
    for (zLightning* z : attack->zap) {
        EXPECT_GE(z->end.z, centre.z);
        EXPECT_LE(z->end.z, centre.z + 0.25f);
        EXPECT_GE(z->end.y, centre.y);
        EXPECT_LE(z->end.y, centre.y + 0.75f);
    }

    // The attack ends (no animation to play): its bolts end with it, the stinger stays.
    zLightning* mine[3] = {attack->zap[0], attack->zap[1], attack->zap[2]};
    run(j, 0.1f);
    EXPECT_EQ(j.active(), NME_GOAL_JELLY_ATTACK) << "while \"Attack\" plays";
    j.single.Time = 1.0f;
    run(j, 0.1f);
    EXPECT_NE(j.active(), NME_GOAL_JELLY_ATTACK);
    for (zLightning* z : mine)
        EXPECT_EQ(z->flags & ZLIGHTNING_IN_USE, 0u);
    // Only the stinger's 2 bolts remain.
    EXPECT_EQ(bolts().size(), 2u);

    // A second jelly with the stinger active adds only its own three.
    crit<zNMECritJelly> k(NME_TYPE_CRITJELLY, {1, 0, 0});
    k.Reset();
    k.tmr_danger = 100.0f;
    touch(k);
    // The shared stinger's 2 bolts plus 3 new zaps make 5; no second stinger is started.
    EXPECT_EQ(bolts().size(), 5u);
}

TEST_F(zNMECritterTest, JelliesWithoutTheBonesTheyUseAndABonelessPlayerReadNothingPast) {
    placePlayer({0, 0, 1});
    // A player model of zero bones together with a jelly of one bone.
    playerModel.BoneCount = 0;
    globals.player.damageTimer = 1.0f;
    crit<zNMECritJelly> j(NME_TYPE_CRITJELLY, {0, 0, 0}, 1);
    j.Reset();
    // 0.6 s gives the danger bolts time to fire; each leg index is past the jelly's one bone, so
    // each starts at the model's own height 0.
    run(j, 0.6f);
    for (const zLightning* b : bolts())
        EXPECT_NEAR(b->start.y, 0.0f, 1e-6f) << "legs it lacks start at the model";
    touch(j);
    // With no player bones the stinger's bone index is 1.
    EXPECT_EQ(supple.idx_bone, 1);
    run(j, 0.2f);
    NMEMsg hit = damage(j, 3);
    zNMEMsg_Deliver(&hit, &j);
    // 1.2 s covers the 1 s dying flight and the handover to Dead.
    run(j, 1.2f);
    EXPECT_EQ(j.active(), NME_GOAL_CRIT_DEAD);
}

TEST_F(zNMECritterTest, TheDyingRibbonTrailsAJointAFrameFromBoneTwoAndGoesBackAtTheEnd) {
    xFXRibbon::scene_enter();
    // A pool of four ribbons; the dying goal takes slot 0.
    zFXRibbonPoolInit(4);
    ASSERT_EQ(zFXRibbonPoolCount(), 4u);
    placePlayer({0, 0, -5});
    crit<zNMECritBasic> c(NME_TYPE_CRITBASIC);
    // Bones 2 and 3 a unit apart: joints one unit wide.
    c.Reset();
    NMEMsg hit = damage(c, 3);
    zNMEMsg_Deliver(&hit, &c);
    auto* dying = static_cast<zNMEGoalCritDying*>(c.psyche->FindGoal(NME_GOAL_CRIT_DYING));
    ASSERT_NE(dying->ribbon, nullptr);
    // The basic critter's dying goal uses rib_norm's configuration, whose joints live 0.25 s.
    EXPECT_EQ(dying->ribbon->get_config(), &Critter::Ribbon::rib_norm.config);
    EXPECT_EQ(dying->ribbon->get_config()->life_time, 0.25f);
    const uint32_t first = dying->ribbon->joints();
    // Nine frames, one joint each.
    for (int32_t f = 0; f < 9; f++)
        c.Process(kDt);
    EXPECT_EQ(dying->ribbon->joints(), first + 9) << "one joint a frame";
    EXPECT_TRUE(zFXRibbonPoolInUse(0));
    // Sixty more frames pass the 1 s flight into Dead, where the goal drops its ribbon and its
    // pool slot is freed.
    for (int32_t f = 0; f < 60; f++)
        c.Process(kDt);
    EXPECT_EQ(c.active(), NME_GOAL_CRIT_DEAD);
    EXPECT_EQ(dying->ribbon, nullptr);
    EXPECT_FALSE(zFXRibbonPoolInUse(0)) << "given back";
    // Empties the pool again so later tests start without ribbons.
    zFXRibbonPoolInit(0);
}

TEST_F(zNMECritterTest, TheDyingRibbonIsTexturedOnlyInASceneWithAJelly) {
    NMEHelpRib::RibData& rib = Critter::Ribbon::rib_norm;
    EXPECT_STREQ(rib.texture, "particle_cloud");
    EXPECT_FLOAT_EQ(rib.life, 0.25f);
    // Any non-null address serves as the marker, since the test only compares it.
    const RwTexture* marker = reinterpret_cast<const RwTexture*>(&rib);
    rib.textureAsset = marker;
    zMODCritter mod;
    // No jelly: the texture a scene before found is forgotten with that scene.
    mod.ScenePostInit();
    EXPECT_EQ(rib.textureAsset, nullptr);
}

// ---- born again ------------------------------------------------------------------------------

int32_t spawnBallConfigured(zNMEHazard&) {
    return 1;
}

TEST_F(zNMECritterTest, ABeatenBucketJellyRespawnedRidesItsBallGrowsAtThePointAndPatrolsOn) {
    // Cleared again at the end so later tests see no callback for type 6.
    HAZ_RegisterConfigure(6, spawnBallConfigured);
    const xVec3 savedCamera = globals.camera.mat.pos;
    // Camera 5 up: a ball with no owner leaves 3 above it, at y 8.
    globals.camera.mat.pos = {0, 5, 0};
    // The spawn point, and the way on from it.
    path p({{{10, 0, 10}}, {{10, 0, 20}}});
    usePath(p);
    placePlayer({0, 0, -30});
    crit<zNMECritJelly> j(NME_TYPE_BUCKETJELLY);
    j.Reset();
    NMEMsg hit = damage(j, 3);
    zNMEMsg_Deliver(&hit, &j);
    // 1.2 s covers the bucket jelly's flight and its handover to Dead.
    run(j, 1.2f);
    ASSERT_EQ(j.active(), NME_GOAL_CRIT_DEAD);
    ASSERT_FALSE(xEntIsVisible(&j.ent));
    // Other mail is still swallowed by the dead.
    NMEMsg again = damage(j, 3);
    zNMEMsg_Deliver(&again, &j);
    EXPECT_EQ(j.active(), NME_GOAL_CRIT_DEAD);

    // The machine's respawn, twice: the spawning goal is pushed once over Dead.
    j.Respawn(&p.pts[0].pos, &p.pts[1], &p.pts[0]);
    j.Respawn(&p.pts[0].pos, &p.pts[1], &p.pts[0]);
    ASSERT_EQ(j.active(), NME_GOAL_SPAWNING);
    EXPECT_EQ(j.psyche->IndexInStack(NME_GOAL_SPAWNING), 1) << "pushed once";
    auto* s = static_cast<zNMEGoalSpawning*>(j.psyche->FindGoal(NME_GOAL_SPAWNING));
    EXPECT_EQ(s->pos_spawn.x, 10.0f);
    EXPECT_EQ(s->pos_spawn.z, 10.0f);

    // Without an owner the ball leaves 3 above the camera after four frames: a spawn ball
    // of the plain kind, 1.5 s in the air, the jelly hidden on it.
    int32_t frames = 0;
    // Up to 10 frames for the ball to appear; it comes on the fourth.
    for (; frames < 10 && s->ball == nullptr; frames++)
        j.Process(kDt);
    ASSERT_NE(s->ball, nullptr);
    EXPECT_EQ(s->ball->type, 6);
    EXPECT_EQ(s->ball->life, 1.5f);
    EXPECT_EQ(HAZLobber::TargetGet(s->ball).z, 10.0f);
    int32_t hidden = 0;
    // Counts the frames the jelly stays hidden: 1.5 s of flight × 60 = 90.
    for (; frames < 200 && !xEntIsVisible(&j.ent); frames++, hidden++)
        j.Process(kDt);
    EXPECT_NEAR(hidden, 90, 2) << "the flight";
    // It grows out of the point for 0.35 s, then stands up at it and walks the way on.
    int32_t growing = 0;
    float least = 2.0f;
    // Counts frames of growth: 0.35 s × 60 = 21, tracking the smallest scale seen.
    for (; growing < 60 && j.active() == NME_GOAL_SPAWNING; growing++) {
        least = std::min(least, j.model.Scale.x);
        j.Process(kDt);
    }
    EXPECT_NEAR(growing, 21, 2);
    EXPECT_LT(least, 0.01f);
    EXPECT_EQ(j.model.Scale.x, 0.0f) << "back to the unscaled default";
    EXPECT_TRUE(xEntIsVisible(&j.ent));
    EXPECT_TRUE(j.IsAlive());
    EXPECT_EQ(j.navnet.current, &p.pts[0]) << "from the spawn point";
    EXPECT_EQ(j.navnet.next, &p.pts[1]) << "to the way on";
    EXPECT_EQ(j.ent.collCheckMask, 0x18) << "it can be hit again";
    EXPECT_EQ(j.ent.collPenMask, 0x18);
    const xVec3 born = j.pos();
    EXPECT_NEAR(born.x, 10.0f, 1e-4f);
    EXPECT_NEAR(born.z, 10.0f, 0.75f / 60.0f) << "at the point, a step at most on its way";
    run(j, 1.0f);
    EXPECT_EQ(j.active(), NME_GOAL_CRIT_PATROL);
    // A second of patrol at up to 0.75 units/s, less the speed-up, covers more than 0.3.
    EXPECT_GT(j.pos().z, born.z + 0.3f) << "on its way";

    HAZ_RegisterConfigure(6, nullptr);
    globals.camera.mat.pos = savedCamera;
}

} // namespace

// The start bone of the zaps turns on from zap to zap and the critters' ribbon texture is the
// scene's: a run after another in one process starts its first zap from the bone after the
// first, as a fresh program does, and finds no texture before its scene sets one.
TEST(zNMECritterPowerOn, APowerOnStartsTheZapsBoneAndRibbonTextureAfresh) {
    // A later value and a non-null texture, as an earlier run in the same process could leave
    // them; OSInit is expected to put both back.
    zNMEGoalJellyAttack::idx_fromBone = 9;
    // Static, so the address stays valid after the test returns.
    static const RwTexture lastRuns{};
    Critter::Ribbon::rib_norm.textureAsset = &lastRuns;
    OSInit();
    EXPECT_EQ(zNMEGoalJellyAttack::idx_fromBone, 2);
    EXPECT_EQ(Critter::Ribbon::rib_norm.textureAsset, nullptr);
}
