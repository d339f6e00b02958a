// The popper: its vision codes, the choice of the next hole, the battle's transitions and
// cool-down, the hidden travel between holes with its lids, the rock fan, the wound, its mail,
// and groups, lids and bones found only by their kinds and counts.
#include "core/anim/xAnim.h"
#include "core/behave/xBehaveMgr.h"
#include "core/collision/xBound.h"
#include "core/group/xGroup.h"
#include "core/math/xMath3.h"
#include "core/mem/xMemMgr.h"
#include "core/model/xModel.h"
#include "core/str/xString.h"
#include "game/enemy/goals/zNMEGoals.h"
#include "game/enemy/zMODEnemy.h"
#include "game/enemy/zNMEMsg.h"
#include "game/enemy/zNMEPopper.h"
#include "game/entity/zEntSimpleObj.h"
#include "game/entity/zMovePoint.h"
#include "game/player/zEntPlayer.h"
#include "game/scene/zScene.h"
#include "game/zGlobals.h"
#include "goalRecorder.h"
#include "hazardFixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

namespace poppertest {
namespace {

// Fixed step of one sixtieth of a second that every Process, LidUpdate and PopGunUpdate call below
// advances by, so a frame count turns into seconds by multiplying by it: 30 frames are 0.5 s and
// 24 frames are 0.4 s.
constexpr float kDt = 1.0f / 60.0f;

// A popper facing +z at the origin with `bones` bone matrices and one animation slot.
struct popper : zNMEPopper {
    // The asset, model, matrices and animation chain are owned here and pointed into by the
    // enemy's entity, so they must stay put for the popper's whole life; the object is built in
    // place and never copied.
    xEntAsset asset{};
    xModelInstance model{};
    // Holds bones + 1 matrices, all identity, so the popper starts at the origin facing +z; index
    // 0 is the matrix world() hands out, and POP_GUN_BONE indexes the same array.
    std::vector<xMat4x3> mats;
    xAnimFile animFile{};
    xAnimState animState{};
    xAnimSingle animSingle{};
    xAnimPlay animPlay{};
    // Defaults to type 79 with 31 bones; the bone count is narrowed to uint8_t, so any value above
    // 255 wraps.
    explicit popper(int32_t type = 79, int32_t bones = 31) : mats(static_cast<size_t>(bones) + 1) {
        typeId = type;
        for (xMat4x3& m : mats)
            m = g_I3;
        model.Mat = mats.data();
        model.BoneCount = static_cast<uint8_t>(bones);
        // One play with a single slot whose state points at animFile; anim() rewrites the name
        // hash, time and duration of that slot so the goals see a chosen animation without any
        // real animation data.
        animState.Data = &animFile;
        animState.ID = xStrHash("Idle");
        animSingle.State = &animState;
        animPlay.NumSingle = 1;
        animPlay.Single = &animSingle;
        model.Anim = &animPlay;
        ent.model = &model;
        ent.asset = &asset;
        ent.base.kind = &zNMECommonKind;
        ent.base.baseType = 43;
        ent.base.baseFlags |= 1;
        ent.base.id = 0x7900;
        ent.base.eventFunc = NME_entwrap_event;
        ent.bound.type = XBOUND_TYPE_SPHERE;
        ent.bound.sph.r = 1.0f;
        navnet.owner = this;
        navData = &navnet; // as the common init keeps it
        // Modes 1 and 1 give the normal vision codes; VisionCodes switches them to 0 and 2 to get
        // the never and always cases.
        detectMode = 1;
        fightMode = 1;
        // Sound table follows from the type, so type 79 uses table 33 and type 81 uses table 35.
        soundTable = type - 46;
        // The config is created here, not in SelfSetup, so cfgPop is already usable by the gun
        // tests, which read or copy it right after construction.
        CreateConfig(nullptr);
    }
    // SelfDestroy runs while the model and matrices still exist, because members are destroyed
    // only after this body; clearing ent.model afterwards leaves the entity without a pointer to
    // them.
    ~popper() override {
        SelfDestroy();
        ent.model = nullptr;
    }
    // Sets the current animation by name hash along with its time and duration; for example,
    // anim("Attack_Loop", 0.15f, 1.0f) puts the slot 0.15 s into a 1 s loop.
    void anim(const char* name, float time, float duration) {
        animState.ID = xStrHash(name);
        animSingle.Time = time;
        animFile.Duration = duration;
    }
    xMat4x3& world() { return mats[0]; }
};

// Holes at the given places, each but the last leading to the next.
struct holes {
    std::vector<xMovePointAsset> assets;
    std::vector<zMovePoint> pts;
    std::vector<xMovePoint*> links;
    // All three vectors are sized once here and never resized, because assets, nodes and links
    // hold addresses into them; copying a holes would leave those pointers aimed at the original.
    explicit holes(const std::vector<xVec3>& at)
        : assets(at.size()), pts(at.size()), links(at.size()) {
        for (size_t i = 0; i < at.size(); i++) {
            assets[i] = {};
            assets[i].on = 1;
            assets[i].weight = 1;
            zMovePoint& p = pts[i];
            // Each point is cleared before it is filled, so the last point keeps no nodes;
            // PickEvadePoint then returns that point itself at the end of the path.
            p = {};
            p.base.id = 0x600 + uint32_t(i);
            p.base.baseType = 13;
            p.base.kind = &zMovePointKind;
            p.asset = &assets[i];
            p.pos = at[i];
            p.on = 1;
            // Every point but the last gets a one-entry node array (links[i]) naming the next
            // point with weight 1, which makes the path a simple chain 0 to 1 to 2 and so on.
            if (i + 1 < at.size()) {
                links[i] = &pts[i + 1];
                p.nodes = &links[i];
                p.numNodes = 1;
                p.nodeWeightSum = 1;
            }
        }
    }
};

// A resolved group of the given members.
struct group {
    xGroupAsset asset{};
    std::vector<xParamWidget> items;
    xGroup g{};
    // items is sized once and g.item points at its buffer, so the group must not outlive or be
    // copied apart from its own vectors.
    explicit group(const std::vector<xBase*>& members) : items(members.size()) {
        asset.itemCount = static_cast<uint16_t>(members.size());
        for (size_t i = 0; i < members.size(); i++)
            items[i] = xParamWidget::fromObject(members[i]);
        g.base.id = 0x6F00;
        g.base.baseType = 17;
        g.base.kind = &xGroupKind;
        g.asset = &asset;
        g.item = items.data();
        // The group is marked as resolved and holding objects, so the code under test reads the
        // items as object widgets.
        g.flg_group = XGROUP_RESOLVED | XGROUP_HAS_OBJECT;
    }
};

struct playerRig {
    xEnt ent{};
    xModelInstance model{};
    xMat4x3 mat = g_I3;
    xEntFrame frame{};
    playerRig() {
        model.Mat = &mat;
        ent.model = &model;
        ent.frame = &frame;
        ent.bound.type = XBOUND_TYPE_SPHERE;
        ent.bound.sph.r = 0.5f;
    }
    // Moves the model matrix and puts the bound's centre 1 up, so at({0,0,10}) gives a centre of
    // (0,1,10), which is the aim point the rock fan test computes.
    void at(const xVec3& p) {
        mat.pos = p;
        ent.bound.sph.center = p + xVec3{0, 1, 0};
    }
};

// Installs the rig as the global player with 5 of 5 health, no damage timer, no predicted motion
// and index 0; callers save globals.player first and restore it on teardown.
void usePlayer(playerRig& p, const xVec3& at) {
    p.at(at);
    zPlayerGlobals& g = globals.player;
    g.ent = &p.ent;
    g.currentCharData = &g.tamblorData;
    g.tamblorData.Health = 5;
    g.tamblorData.MaxHealth = 5;
    g.damageTimer = 0.0f;
    g.predictSpeed = 0.0f;
    g.predictTurnRate = 0.0f;
    gCurrentPlayer = 0;
}

// A lid: a simple object placed at `at` with its model there.
struct lid {
    zEntSimpleObj obj{};
    xEntAsset asset{};
    xModelInstance model{};
    xMat4x3 mat = g_I3;
    // The asset position and the model matrix both start at `at`; the lid's movement shows in the
    // matrix, which pos() reads.
    lid(uint32_t id, const xVec3& at) {
        asset.pos[0] = at.x;
        asset.pos[1] = at.y;
        asset.pos[2] = at.z;
        mat.pos = at;
        model.Mat = &mat;
        obj.ent.ent.model = &model;
        obj.ent.ent.asset = &asset;
        obj.ent.ent.base.id = id;
        obj.ent.ent.base.baseType = 11;
        // The kind pointer, not just base type 11, is what makes this a simple object; the LidOf
        // test pairs it with a base that carries type 11 and no kind.
        obj.ent.ent.base.kind = &zEntSimpleObjKind;
    }
    xBase* base() { return &obj.ent.ent.base; }
    xVec3 pos() const { return mat.pos; }
};

// Events a hole heard: (sender, event).
std::vector<std::pair<const xBase*, uint32_t>> sHeard;
// Records the sender and event in sHeard and reports the event as handled; the evade test clears
// sHeard before each use.
int32_t holeHears(xBase* from, xBase*, uint32_t event, const float*, xParamWidget, uint32_t) {
    sHeard.push_back({from, event});
    return 1;
}

// Builds a link fired on source event 31 that sends dstEvent to the object with the given id;
// LidOf takes the lid from links whose destination event is 307.
xLinkAsset link(uint16_t dstEvent, uint32_t to) {
    xLinkAsset l{};
    l.srcEvent = 31;
    l.dstEvent = dstEvent;
    l.dstAssetID = to;
    return l;
}

class PopperTest : public ::testing::Test {
  protected:
    // Order matters: the memory base is pushed before the behave manager starts, goal types are
    // registered (the call must return 1), and globals.player is saved before usePlayer overwrites
    // it, with the player parked 60 ahead; the 64-slot scene table lets ids be resolved to
    // objects.
    void SetUp() override {
        xMemPushBase();
        xBehaveMgr_PowerOn();
        xBehaveMgr_Startup();
        ASSERT_EQ(zNMEGoals_RegisterTypes(xBehaveMgr_GetSelf()->GetFactory()), 1);
        saved = globals.player;
        NME::GlobalData::flg_wonder = 0;
        usePlayer(player, {0, 0, 60});
        zSceneObjHashtableInit(slots, 64);
    }
    // Undoes SetUp in reverse order: the scene table first, then the player globals, then the
    // behave manager, and the memory base last.
    void TearDown() override {
        zSceneObjHashtableExit();
        globals.player = saved;
        gCurrentPlayer = 0;
        xBehaveMgr_Shutdown();
        xMemPopBase(-1);
    }
    zPlayerGlobals saved{};
    playerRig player;
    zSceneObjSlot slots[64]{};
};

// ---- Vision and holes ---------------------------------------------------------------------------

TEST_F(PopperTest, VisionCodes) {
    popper p;
    struct row {
        xVec3 at;
        int32_t detect, fight;
        uint32_t code;
    };
    // a and b are the sideways offsets that, at distance 10, give a player direction whose dot
    // with +z is 0.97 or 0.95: a ≈ 0.243 and b ≈ 0.312, so both points lie exactly 10 away.
    const float a = std::sqrt(1.0f - 0.97f * 0.97f), b = std::sqrt(1.0f - 0.95f * 0.95f);
    const row rows[] = {
        {{0, 0, 5}, 1, 1, 2},               // too close
        {{0, 0, 5}, 1, 0, 2},               // too close even with the fight off
        {{0, 0, 10}, 1, 1, 0},              // in range, faced
        {{10 * a, 0, 10 * 0.97f}, 1, 1, 0}, // dot 0.97
        {{10 * b, 0, 10 * 0.95f}, 1, 1, 1}, // dot 0.95: not faced
        {{0, 0, 22}, 1, 1, 3},              // far range, faced
        {{22, 0, 0}, 1, 1, 1},              // far range, not faced
        {{0, 0, 30}, 1, 1, 4},              // watched
        {{0, 0, 37}, 1, 1, 5},              // edge of sight
        {{0, 0, 41}, 1, 1, 8},              // lost
        {{0, 0, 41}, 2, 1, 4},              // detect always
        {{0, 0, 10}, 1, 0, 4},              // fight off: only seen
        {{0, 0, 30}, 1, 2, 0},              // fight always
        {{0, 0, 10}, 0, 1, 8},              // detect never
    };
    // Each row moves the player and sets both modes before asking for the code; the row with fight
    // off at distance 5 still gives 2, so the too-close case wins over the fight mode.
    for (const row& r : rows) {
        player.at(r.at);
        p.detectMode = r.detect;
        p.fightMode = r.fight;
        EXPECT_EQ(p.VisionTarget(&player.ent, 0, 0), r.code)
            << r.at.x << "," << r.at.z << " d" << r.detect << " f" << r.fight;
    }
}

TEST_F(PopperTest, PickEvadePointTable) {
    popper p;
    player.at({0, 0, 10}); // straight ahead
    // 0 toward and near, 1 away (beside) and far, 2 away and nearer, 3 within 1.0, 4 behind.
    holes h({{0, 0, 3}, {8, 0, 0}, {0, 0, -5}, {0.5f, 0, 0.5f}, {-6, 0, -1}});
    lid notAHole(0x999, {1, 0, 1});
    // The copy keeps base type 13 but carries the group kind, so only a check of the kind pointer
    // can reject it.
    xBase badKind = h.pts[2].base; // says base type 13, but is no move point
    badKind.kind = &xGroupKind;
    struct row {
        const char* what;
        std::vector<xBase*> members;
        int32_t current; // index into h, or -1
        int32_t want;    // index into h, or -1 for none
    };
    auto P = [&h](int i) { return &h.pts[i].base; };
    // With the order 0, 1, 2, hole 1 (8) is replaced by the nearer hole 2 (5); with the order 0,
    // 2, 1, hole 2 is met first and hole 1 is not strictly nearer, so the result is hole 2 either
    // way.
    const row rows[] = {
        {"the nearest away beats a nearer hole toward him", {P(0), P(1), P(2)}, -1, 2},
        {"a later one only when strictly nearer", {P(0), P(2), P(1)}, -1, 2},
        {"no away hole: the nearest toward", {P(0)}, -1, 0},
        {"within 1.0 skipped", {P(3), P(0)}, -1, 0},
        {"the current hole skipped", {P(2), P(1)}, 2, 1},
        {"members of other kinds skipped", {notAHole.base(), &badKind, P(1)}, -1, 1},
        {"nothing usable", {P(3), notAHole.base()}, -1, -1},
        {"empty group", {}, -1, -1},
    };
    // A fresh group is built for each row and pointed at, so rows never share members.
    for (const row& r : rows) {
        group g(r.members);
        p.evadeGroup = &g.g;
        zMovePoint* cur = r.current >= 0 ? &h.pts[r.current] : nullptr;
        zMovePoint* got = p.PickEvadePoint(cur);
        EXPECT_EQ(got, r.want >= 0 ? &h.pts[r.want] : nullptr) << r.what;
    }
    // Without a group: the next point of the path, the point itself at its end.
    p.evadeGroup = nullptr;
    EXPECT_EQ(p.PickEvadePoint(&h.pts[0]), &h.pts[1]);
    EXPECT_EQ(p.PickEvadePoint(&h.pts[4]), &h.pts[4]);
    EXPECT_EQ(p.PickEvadePoint(nullptr), nullptr); // no record: no first follow point
    // A player on top of the popper: its forward axis is the reference.
    player.at({0, 0, 0});
    group g({P(0), P(1)});
    p.evadeGroup = &g.g;
    EXPECT_EQ(p.PickEvadePoint(nullptr), &h.pts[1]);
}

TEST_F(PopperTest, GroupFromTheRecordAndEvent596OnlyByKind) {
    holes h({{5, 0, 0}});
    group g({&h.pts[0].base});
    // Both are registered by id so that Reset and the lookup behind it can turn the record's word
    // into an object.
    ASSERT_TRUE(zSceneObjHashtableAdd(g.g.base.id, &g.g.base));
    ASSERT_TRUE(zSceneObjHashtableAdd(h.pts[0].base.id, &h.pts[0].base));
    popper p;
    p.SelfSetup();
    // A zeroed 124-byte record; only the word at POP_REC_EVADE_GROUP is written below.
    uint8_t record[124]{};
    p.dynAsset = record;
    p.dynAssetSize = sizeof(record);
    // Writes the word big-endian, most significant byte first, so 0x6F00 is stored as the bytes 00
    // 00 6F 00.
    auto put = [&record](uint32_t at, uint32_t v) {
        for (int i = 0; i < 4; i++)
            record[at + i] = static_cast<uint8_t>(v >> (24 - 8 * i));
    };
    put(POP_REC_EVADE_GROUP, g.g.base.id);
    // Reset resolves the group, takes its single hole as evadeCur and restores 5 hit points.
    p.Reset();
    EXPECT_EQ(p.evadeGroup, &g.g);
    EXPECT_EQ(p.evadeCur, &h.pts[0]);
    EXPECT_EQ(p.hitPoints, 5);
    // A group id naming a move point: no group.
    put(POP_REC_EVADE_GROUP, h.pts[0].base.id);
    p.Reset();
    EXPECT_EQ(p.evadeGroup, nullptr);
    // A record too short for the word: no group.
    put(POP_REC_EVADE_GROUP, g.g.base.id);
    // The size ends 3 bytes into the 4-byte word, so the word is not read.
    p.dynAssetSize = POP_REC_EVADE_GROUP + 3;
    p.Reset();
    EXPECT_EQ(p.evadeGroup, nullptr);

    // The set-group event is handled (returns 1) whatever it carries; only a widget holding a
    // group object changes evadeGroup, while a move point or raw asset bytes leave it null.
    NMEMsg ev = p.selfMail(NME_MSG_SYSEVENT, NME_DATA_SYSEVENT);
    ev.data.sysevent.event = POP_EVENT_SET_GROUP;
    ev.data.sysevent.widget = xParamWidget::fromObject(&h.pts[0].base);
    EXPECT_EQ(p.TypeHandleMail(&ev), 1);
    EXPECT_EQ(p.evadeGroup, nullptr);
    const uint8_t bytes[16] = {};
    ev.data.sysevent.widget = xParamWidget::fromAsset(bytes, sizeof(bytes));
    p.TypeHandleMail(&ev);
    EXPECT_EQ(p.evadeGroup, nullptr);
    ev.data.sysevent.widget = xParamWidget::fromObject(&g.g.base);
    p.TypeHandleMail(&ev);
    EXPECT_EQ(p.evadeGroup, &g.g);
}

TEST_F(PopperTest, TheLidIsTheFirstLinkWithEvent307ToASimpleObject) {
    lid right(0x801, {0, 0, 0});
    xBase other{};
    other.id = 0x802;
    other.baseType = 11; // says simple object, is not one
    ASSERT_TRUE(zSceneObjHashtableAdd(right.base()->id, right.base()));
    ASSERT_TRUE(zSceneObjHashtableAdd(other.id, &other));
    holes h({{0, 0, 0}});
    // In order: the wrong event to the lid, event 307 to an object that only claims type 11, event
    // 307 to an unregistered id, then event 307 to the real lid; only the fourth qualifies.
    const xLinkAsset links[4] = {link(306, 0x801), link(307, 0x802), link(307, 0x7777),
                                 link(307, 0x801)};
    h.pts[0].base.link = links;
    h.pts[0].base.linkCount = 4;
    EXPECT_EQ(zNMEPopper::LidOf(&h.pts[0]), &right.obj.ent.ent);
    // With the count cut to 3 the qualifying link is out of reach, so no lid is found.
    h.pts[0].base.linkCount = 3;
    EXPECT_EQ(zNMEPopper::LidOf(&h.pts[0]), nullptr);
    EXPECT_EQ(zNMEPopper::LidOf(nullptr), nullptr);
}

TEST_F(PopperTest, LidsSlideBySmoothstepHalfWayAtHalfASecond) {
    popper p;
    lid opening(0x811, {2, 0, 0}), closing(0x812, {5, 0, 0});
    // Slot 0 holds the lid that opens and slot 1 the lid that closes.
    p.LidStart(0, &opening.obj.ent.ent);
    p.LidStart(1, &closing.obj.ent.ent);
    const struct {
        int frames;
        float open, close;
    } steps[] = {{15, 0.15625f, 0.84375f}, {15, 0.5f, 0.5f}, {30, 1.0f, 0.0f}};
    for (const auto& s : steps) {
        for (int i = 0; i < s.frames; i++)
            p.LidUpdate(kDt);
        EXPECT_NEAR(opening.pos().x, 2.0f + s.open, 1e-4f);
        EXPECT_NEAR(opening.pos().z, s.open, 1e-4f);
        EXPECT_NEAR(closing.pos().x, 5.0f + s.close, 1e-4f);
    }
    p.LidUpdate(kDt); // the timers pass below 0: both slots emptied
    EXPECT_EQ(p.lids[0], nullptr);
    EXPECT_EQ(p.lids[1], nullptr);
    EXPECT_NEAR(opening.pos().x, 3.0f, 1e-5f);
    EXPECT_NEAR(closing.pos().x, 5.0f, 1e-5f);
}

// ---- The brain ---------------------------------------------------------------------------------

class PopperBrain : public PopperTest {
  protected:
    // Builds a fresh popper, lets SelfSetup create its psyche, gives it full hit points, default
    // vulnerability and restored collision, then enters the normal goal with one step.
    void make(int32_t type = 79) {
        p = std::make_unique<popper>(type);
        p->SelfSetup();
        ASSERT_NE(p->psyche, nullptr);
        p->hitPoints = p->cfgPop->hitPoints;
        p->flg_vuln = p->DfltVulnFlags();
        NMEGoal_RestoreCollision(p.get());
        p->psyche->GoalSet(NME_GOAL_POP_NORMAL, 1);
        step(1);
    }
    // The popper is destroyed before the base teardown shuts down the behave manager that its
    // psyche belongs to.
    void TearDown() override {
        p.reset();
        PopperTest::TearDown();
    }
    void step(int frames) {
        for (int i = 0; i < frames; i++)
            p->Process(kDt);
    }
    int32_t active() const { return p->psyche->GIDOfActive(); }
    std::unique_ptr<popper> p;
};

TEST_F(PopperBrain, BattleEvadesWhenTooCloseAndAttacksAfterTheCoolDown) {
    // Each type's expected cool-down between volleys: 5.2 s (about 312 frames) for 79, 3.2 s for
    // 80 and 1.7 s for 81, all inside the 720 frames run.
    for (const auto& [type, cool] :
         {std::pair{79, 5.2f}, std::pair{80, 3.2f}, std::pair{81, 1.7f}}) {
        SCOPED_TRACE(type);
        make(type);
        player.at({0, 0, 10});
        p->psyche->GoalSet(NME_GOAL_POP_BATTLE, 1);
        // The attack goal's entry loads the volley (which, without an animation, never fires).
        std::vector<int> frames;
        for (int frame = 0; frame < 60 * 12; frame++) {
            // The rock count is zeroed each frame, so reading cnt_volley after a step means the
            // attack entry loaded a volley in that very frame; no animation plays, so nothing else
            // empties it.
            p->cnt_rocks = 0;
            step(1);
            if (p->cnt_rocks == p->cfgPop->cnt_volley)
                frames.push_back(frame);
        }
        ASSERT_GE(frames.size(), 2u);
        for (size_t k = 1; k < frames.size(); k++)
            EXPECT_NEAR((frames[k] - frames[k - 1]) * kDt, cool, 2.5f * kDt);
    }
    // Too close: a new hole and the evade.
    holes h({{0, 0, 0}, {10, 0, 0}});
    p->evadeCur = &h.pts[0];
    p->psyche->GoalSet(NME_GOAL_POP_BATTLE, 1);
    step(1);
    player.at({0, 0, 3});
    qv27test::goalRecorder seen(p->psyche);
    step(1);
    EXPECT_TRUE(seen.Entered(NME_GOAL_POP_EVADE));
    EXPECT_EQ(p->evadePrev, &h.pts[0]);
    EXPECT_EQ(p->evadeCur, &h.pts[1]);
}

TEST_F(PopperBrain, AHurtPlayerFarAwayIsTaunted) {
    make();
    struct row {
        float invuln, dist;
        bool taunt;
    };
    // Only a damage timer of 0.5 with the player 10 away gives a taunt; timers of 0.25 or 1.0, or
    // a distance of 8, do not.
    for (const row& r : {row{0.5f, 10.0f, true}, row{0.25f, 10.0f, false}, row{1.0f, 10.0f, false},
                         row{0.5f, 8.0f, false}}) {
        player.at({0, 0, r.dist});
        p->psyche->GoalSet(NME_GOAL_POP_BATTLE, 1);
        step(1);
        globals.player.damageTimer = r.invuln;
        zNMEGoalPopBattle* battle =
            dynamic_cast<zNMEGoalPopBattle*>(p->psyche->FindGoal(NME_GOAL_POP_BATTLE));
        // A long attack timer keeps the attack case from being chosen first, so only the taunt
        // case is under test.
        battle->tmr_attack = 5.0f; // no attack in the way
        en_trantype kind = GOAL_TRAN_NONE;
        const int32_t next = battle->ChkTranCases(&kind);
        EXPECT_EQ(next == NME_GOAL_TAUNT && kind == GOAL_TRAN_PUSH, r.taunt)
            << r.invuln << " " << r.dist;
        globals.player.damageTimer = 0.0f;
    }
}

TEST_F(PopperBrain, EvadeTravelsHiddenAndPopsUpAtTheNextHole) {
    make(80);
    lid oldLid(0x821, {0, 0, 0}), newLid(0x822, {10, 0, 0});
    ASSERT_TRUE(zSceneObjHashtableAdd(0x821, oldLid.base()));
    ASSERT_TRUE(zSceneObjHashtableAdd(0x822, newLid.base()));
    holes h({{0, 0, 0}, {10, 0, 0}});
    const xLinkAsset l0[1] = {link(307, 0x821)};
    const xLinkAsset l1[1] = {link(307, 0x822)};
    h.pts[0].base.link = l0;
    h.pts[0].base.linkCount = 1;
    h.pts[1].base.link = l1;
    h.pts[1].base.linkCount = 1;
    p->evadePrev = &h.pts[0];
    p->evadeCur = &h.pts[1];
    // Hole 1 gets the recording hook and the same low flag bit the popper's own base sets, so the
    // event sent on arrival reaches sHeard.
    h.pts[1].base.eventFunc = holeHears;
    h.pts[1].base.baseFlags |= 1;
    sHeard.clear();
    player.at({0, 0, 20});
    p->psyche->GoalSet(NME_GOAL_POP_EVADE, 1);
    step(1);
    ASSERT_EQ(active(), NME_GOAL_POP_EVADE);
    // While evading, every collision check, penetration mask and physics flag is zero.
    EXPECT_EQ(p->colChk | p->colPen | p->ent.collCheckMask | p->ent.collPenMask | p->ent.physFlags,
              0);
    EXPECT_EQ(p->lids[1], &oldLid.obj.ent.ent); // the hole left closes
    auto* evade = dynamic_cast<zNMEGoalPopEvade*>(p->psyche->FindGoal(NME_GOAL_POP_EVADE));
    int travel = 0;
    float lastX = p->world().pos.x;
    // Steps until the pop-up phase, capped at 120 frames so a stuck goal ends the loop.
    while (evade->phase != zNMEGoalPopEvade::PHASE_UP && travel < 120) {
        step(1);
        if (evade->phase == zNMEGoalPopEvade::PHASE_TRAVEL) {
            EXPECT_EQ(p->ent.flags & 0x1, 0); // hidden
            // Each travel frame may advance at most 25 units per second, which is about 0.417
            // units per frame.
            EXPECT_LE(p->world().pos.x - lastX, 25.0f * kDt + 1e-4f);
        }
        lastX = p->world().pos.x;
        travel++;
    }
    // 10 units at 25 a second: 24 frames.
    EXPECT_NEAR(travel, 25, 2);
    EXPECT_NEAR(p->world().pos.x, 10.0f, 1e-4f);
    EXPECT_NE(p->ent.flags & 0x1, 0);
    EXPECT_EQ(p->lids[0], &newLid.obj.ent.ent);
    // The hole reached hears "Arrive" (31) from the popper, once.
    ASSERT_EQ(sHeard.size(), 1u);
    EXPECT_EQ(sHeard[0].first, &p->ent.base);
    EXPECT_EQ(sHeard[0].second, 31u);
    EXPECT_GT(evade->cnt_trail, 0);
    step(3);
    EXPECT_EQ(active(), NME_GOAL_POP_BATTLE);
    // Back in battle, both collision masks are restored to 0x18.
    EXPECT_EQ(p->ent.collCheckMask, 0x18);
    EXPECT_EQ(p->ent.collPenMask, 0x18);
}

TEST_F(PopperBrain, PopDownEmitsGroundGasEveryOtherFrameOfItsAnimation) {
    make();
    player.at({0, 0, 20});
    // The animation's time is advanced by hand after each step, because no real animation runs it.
    p->anim("PopDown", 0.0f, 0.5f);
    p->psyche->GoalSet(NME_GOAL_POP_EVADE, 1);
    auto* evade = dynamic_cast<zNMEGoalPopEvade*>(p->psyche->FindGoal(NME_GOAL_POP_EVADE));
    std::vector<int> frames;
    for (int i = 0; i < 12; i++) {
        const int before = evade->cnt_gas;
        step(1);
        p->animSingle.Time += kDt;
        if (evade->cnt_gas != before)
            frames.push_back(i);
    }
    // 12 frames is 0.2 s of the 0.5 s animation, so the goal is still popping down.
    EXPECT_EQ(evade->phase, zNMEGoalPopEvade::PHASE_DOWN);
    // Reset to one frame, counted down to 0 (not below) the frame after: every other frame.
    ASSERT_GE(frames.size(), 5u);
    for (size_t k = 1; k < frames.size(); k++)
        EXPECT_EQ(frames[k] - frames[k - 1], 2);
}

TEST_F(PopperBrain, WithNoHoleItPopsUpWhereItIs) {
    make();
    // With no current hole and no group there is nowhere to go, so the popper is expected to pop
    // up again at (3, 0, 4).
    p->world().pos = {3, 0, 4};
    p->evadeCur = nullptr;
    p->evadeGroup = nullptr;
    qv27test::goalRecorder seen(p->psyche);
    p->psyche->GoalSet(NME_GOAL_POP_EVADE, 1);
    step(10);
    EXPECT_TRUE(seen.Entered(NME_GOAL_POP_EVADE));
    EXPECT_TRUE(seen.Entered(NME_GOAL_POP_BATTLE));
    EXPECT_FLOAT_EQ(p->world().pos.x, 3.0f);
    EXPECT_FLOAT_EQ(p->world().pos.z, 4.0f);
}

TEST_F(PopperBrain, WoundAtZeroGoesToTheAfterlifeWithoutTravelling) {
    make();
    holes h({{0, 0, 0}, {10, 0, 0}});
    p->evadeCur = &h.pts[0];
    NMEMsg mail = p->selfMail(NME_MSG_DAMAGE, NME_DATA_DAMAGE);
    mail.data.damage.kind = 1;
    // 9 points against 5 hit points: hitPoints reads 0, not −4.
    mail.data.damage.amount = 9;
    {
        // The recorder sits in its own scope so it is gone before make() replaces the psyche it
        // watches.
        qv27test::goalRecorder seen(p->psyche);
        EXPECT_EQ(p->TypeHandleMail(&mail), 1);
        EXPECT_EQ(p->hitPoints, 0);
        step(3);
        EXPECT_TRUE(seen.Entered(NME_GOAL_POP_WOUND));
        EXPECT_EQ(active(), NME_GOAL_AFTERLIFE);
        EXPECT_FALSE(seen.Entered(NME_GOAL_POP_EVADE));
        // The dying popper never picks a hole, so evadeCur still points at hole 0.
        EXPECT_EQ(p->evadeCur, &h.pts[0]);
    }
    // Alive after a hit: the wound moves it on.
    make();
    p->evadeCur = &h.pts[0];
    mail.data.damage.amount = 1;
    qv27test::goalRecorder again(p->psyche);
    p->TypeHandleMail(&mail);
    step(2);
    EXPECT_TRUE(again.Entered(NME_GOAL_POP_EVADE));
    EXPECT_EQ(p->evadeCur, &h.pts[1]);
}

TEST_F(PopperBrain, MailKindsAndTheCheer) {
    make();
    NMEMsg mail = p->selfMail(NME_MSG_DAMAGE, NME_DATA_DAMAGE);
    // These kinds are not handled: the mail returns 0.
    for (int32_t kind : {0, 21, 25}) {
        mail.data.damage.kind = kind;
        EXPECT_EQ(p->TypeHandleMail(&mail), 0) << kind;
    }
    mail.data.damage.kind = 7; // not vulnerable: swallowed
    mail.data.damage.amount = 1;
    EXPECT_EQ(p->TypeHandleMail(&mail), 1);
    EXPECT_EQ(p->hitPoints, 5);
    // Kind 6 with the same single point reaches the afterlife within one step, although the popper
    // has 5 hit points.
    mail.data.damage.kind = 6;
    p->TypeHandleMail(&mail);
    step(1);
    EXPECT_EQ(active(), NME_GOAL_AFTERLIFE);

    make();
    NMEMsg cheer = p->selfMail(NME_MSG_CHEER, NME_DATA_NONE);
    {
        qv27test::goalRecorder seen(p->psyche);
        EXPECT_EQ(p->TypeHandleMail(&cheer), 1);
        step(1);
        EXPECT_TRUE(seen.Entered(NME_GOAL_TAUNT));
    }
    // In the aware goal with the player 30 away, the cheer is still handled (returns 1) but no
    // taunt follows.
    player.at({0, 0, 30});
    p->psyche->GoalSet(NME_GOAL_POP_AWARE, 1);
    step(1);
    qv27test::goalRecorder seen(p->psyche);
    EXPECT_EQ(p->TypeHandleMail(&cheer), 1);
    step(1);
    EXPECT_FALSE(seen.Entered(NME_GOAL_TAUNT));
}

// ---- The rock fan -------------------------------------------------------------------------------

class PopperGun : public haztest::fixture {
  protected:
    void SetUp() override {
        haztest::fixture::SetUp();
        saved = globals.player;
        usePlayer(player, {0, 0, 10});
        // Hazard types 26 to 28 get test handlers that draw with the fixture's ball; popper type
        // 79 fires type 26, 80 fires 27 and 81 fires 28.
        for (int32_t t : {26, 27, 28}) {
            rocks[t - 26].type = t;
            rocks[t - 26].model = ball->atomic;
            GlobalData::haztypeHandlers[t] = &rocks[t - 26];
        }
    }
    void TearDown() override {
        globals.player = saved;
        haztest::fixture::TearDown();
    }
    // Collects the in-use hazards in pool order, which the fan test relies on to match rock i to
    // out[i].
    std::vector<zNMEHazard*> live() const {
        std::vector<zNMEHazard*> r;
        for (int32_t s = 0; s < HAZ_POOL_SIZE; s++)
            if ((GlobalData::hazards[s].flags & HAZ_FLAG_INUSE) != 0)
                r.push_back(&GlobalData::hazards[s]);
        return r;
    }
    zPlayerGlobals saved{};
    playerRig player;
    haztest::testKind rocks[3];
};

TEST_F(PopperGun, AVolleyFansFromPlusToMinusHalfWidth) {
    struct row {
        int32_t type, n;
        float width, speed, range;
    };
    for (const row& r : {row{79, 3, 0.75f, 7.5f, 10.0f}, row{80, 5, 2.5f, 10.0f, 20.0f},
                         row{81, 7, 3.5f, 12.5f, 25.0f}}) {
        SCOPED_TRACE(r.type);
        HAZ_Reset();
        popper p(r.type);
        p.world().pos = {0, 0, 0};
        // The gun bone sits 1 up, and rocks are expected to start 0.4 ahead of it at (0, 1, 0.4).
        p.mats[POP_GUN_BONE].pos = {0, 1, 0};
        p.cnt_rocks = r.n;
        p.anim("Attack_Loop", 0.1f, 1.0f);
        // Three gates: a loop time of 0.1 is too early, the prep animation is the wrong one, and a
        // loop time of 0.15 finally launches the whole volley.
        p.PopGunUpdate(kDt);
        EXPECT_TRUE(live().empty()); // not before 0.15 s
        p.anim("Attack_Prep", 0.5f, 1.0f);
        p.PopGunUpdate(kDt);
        EXPECT_TRUE(live().empty()); // not outside the loop
        p.anim("Attack_Loop", 0.15f, 1.0f);
        p.PopGunUpdate(kDt);
        const auto out = live();
        ASSERT_EQ(out.size(), static_cast<size_t>(r.n));
        EXPECT_EQ(p.cnt_rocks, 0);
        for (int32_t i = 0; i < r.n; i++) {
            const zNMEHazard* h = out[i];
            EXPECT_EQ(h->type, r.type - 79 + 26);
            EXPECT_EQ(h->owner, &p.ent.base);
            // Only the middle rock, index n / 2, has option bit 0 clear.
            EXPECT_EQ(h->options & 0x1, i == r.n / 2 ? 0u : 1u) << i;
            EXPECT_NEAR(h->pos.y, 1.0f, 1e-5f);
            EXPECT_NEAR(h->pos.z, 0.4f, 1e-5f);
            // The aim is straight ahead (the player's centre is within 0.75 of it): the side
            // is world up across it, +x.
            const float lateral = r.width - static_cast<float>(i) * 2.0f * r.width / (r.n - 1);
            const xVec3 T = HAZLobber::TargetGet(h);
            // From (0, 1, 0.4) to the player's centre (0, 1, 10) is 9.6, so k = 10 / 9.6 for type
            // 79 and the target z is 0.4 + 10 = 10.4.
            const xVec3 aim = xVec3{0, 1, 10} - xVec3{0, 1, 0.4f};
            const float k = r.range / aim.length();
            EXPECT_NEAR(T.x, lateral, 1e-4f) << i;
            EXPECT_NEAR(T.z, 0.4f + aim.z * k, 1e-4f);
            // u runs from −1 to 1 across the fan, so the speed is 95% at the edges and 100% in the
            // middle; 3 rocks give 0.95, 1 and 0.95, and each rock's life is its range divided by
            // its speed.
            const float u = 2.0f * (static_cast<float>(i) / (r.n - 1) - 0.5f);
            const float speed = r.speed * (0.95f + 0.05f * (1.0f - u * u));
            EXPECT_NEAR(h->life, r.range / speed, 1e-4f);
            EXPECT_NE(h->flags & HAZ_FLAG_STARTED, 0u);
            EXPECT_NE(h->flags & HAZ_FLAG_FIRSTFRAME, 0u);
        }
        EXPECT_NEAR(out[r.n / 2]->life, r.range / r.speed, 1e-5f);
    }
}

TEST_F(PopperGun, APlayerBehindIsFiredPastAlongTheForwardAxis) {
    popper p(79);
    // The player is behind the popper, so the aim falls back to the forward axis: the target lies
    // a full range of 10 ahead of the start, at z 10.4.
    player.at({0, 0, -10});
    p.cnt_rocks = 3;
    p.anim("Attack_Loop", 0.2f, 1.0f);
    p.PopGunUpdate(kDt);
    const auto out = live();
    ASSERT_EQ(out.size(), 3u);
    const xVec3 T = HAZLobber::TargetGet(out[1]);
    EXPECT_NEAR(T.x, 0.0f, 1e-5f);
    EXPECT_NEAR(T.z, 0.4f + 10.0f, 1e-5f);
}

TEST_F(PopperGun, ASingleRockFliesAtPlusHalfWidthAt95Percent) {
    popper p(79);
    // A copy of the config record is changed, so the config shared by other poppers keeps its
    // volley of 3.
    Popper::Config::Record one = *p.cfgPop;
    one.cnt_volley = 1;
    p.cfgPop = &one;
    player.at({0, 0, -10});
    p.cnt_rocks = 1;
    p.anim("Attack_Loop", 0.2f, 1.0f);
    p.PopGunUpdate(kDt);
    const auto out = live();
    ASSERT_EQ(out.size(), 1u);
    // With one rock the fan has no step; the rock goes to +width at 95% speed, so its life is 10 /
    // 7.125 ≈ 1.404 s.
    EXPECT_NEAR(HAZLobber::TargetGet(out[0]).x, 0.75f, 1e-5f);
    EXPECT_NEAR(out[0]->life, 10.0f / (0.95f * 7.5f), 1e-5f);
    EXPECT_EQ(out[0]->options & 0x1, 0u); // rock 1 / 2 = 0 is the middle one
}

TEST_F(PopperGun, AVolleyWithNothingLaunchedIsTriedAgain) {
    popper p(79);
    p.cnt_rocks = 3;
    p.anim("Attack_Loop", 0.2f, 1.0f);
    // When the type refuses, nothing launches and the count stays at 3, so the next update tries
    // again.
    rocks[0].result = 0; // the type refuses
    p.PopGunUpdate(kDt);
    EXPECT_TRUE(live().empty());
    EXPECT_EQ(p.cnt_rocks, 3);
    rocks[0].result = 1;
    std::vector<zNMEHazard*> held;
    // The whole pool is taken, so no rock can be acquired and the count is kept.
    while (zNMEHazard* h = HAZ_Acquire())
        held.push_back(h);
    p.PopGunUpdate(kDt);
    EXPECT_EQ(p.cnt_rocks, 3);
    // One slot is freed; a single launched rock is enough to clear all 3 and count one volley.
    held.back()->Discard();
    p.PopGunUpdate(kDt);
    EXPECT_EQ(p.cnt_rocks, 0);
    EXPECT_EQ(p.cnt_volleys, 1);
}

// Not from its origin, on the hole's floor, where each rock would meet the ground as it
// starts: from the centre of its body's bound, 1.5 up.
TEST_F(PopperGun, AModelWithoutBone30FiresFromItsBodysCentre) {
    // A popper with 12 bones has no gun bone; at (1, 2, 3) its rocks are expected at (1, 3.5,
    // 3.4), 1.5 up and 0.4 ahead.
    popper p(79, 12);
    p.world().pos = {1, 2, 3};
    p.cnt_rocks = 3;
    p.anim("Attack_Loop", 0.2f, 1.0f);
    p.PopGunUpdate(kDt);
    const auto out = live();
    ASSERT_EQ(out.size(), 3u);
    EXPECT_NEAR(out[0]->pos.x, 1.0f, 1e-5f);
    EXPECT_NEAR(out[0]->pos.y, 3.5f, 1e-5f);
    EXPECT_NEAR(out[0]->pos.z, 3.4f, 1e-5f);
}

} // namespace
} // namespace poppertest
