/*
 * The spinner enemy and its spin battle goal. Per-variant tables (hit points, awareness weights),
 * two bound spheres and shared effect records are indexed or read by the robot and the goal. The
 * robot builds its animation table, answers vision checks by distance to its arena, and uses the
 * large bound only while standard processing runs. The battle goal takes a ribbon and clears
 * vulnerability bits on Enter or Resume. Each Process chooses pursuit, stepping away or retreat,
 * then runs bubbles, dust, the ribbon and countdown-gated hit sweeps. Exit restores the default
 * vulnerability and returns the ribbon to its pool.
 */
#include "game/enemy/zNMESpinner.h"

#include "core/anim/xAnim.h"
#include "core/behave/xBehaveMgr.h"
#include "core/collision/xBound.h"
#include "core/collision/xCollide.h"
#include "core/collision/xGrid.h"
#include "core/collision/xQuickCull.h"
#include "core/entity/xEnt.h"
#include "core/entity/xEntBoulder.h"
#include "core/math/xMath3.h"
#include "core/model/xModel.h"
#include "core/pack/xST.h"
#include "core/str/xString.h"
#include "core/util/xUtil.h"
#include "game/entity/zMovePoint.h"
#include "game/enemy/zMODEnemy.h"
#include "game/event/zEvent.h"
#include "game/fx/zFX.h"
#include "game/player/zEntPlayer.h"
#include "game/player/zEntPlayerDamage.h"
#include "game/zGlobals.h"
#include "host/gfx/hostRwRaster.h"

#include <cmath>
#include <initializer_list>

namespace Spinner::Config {
// Three variant records; kHitPoints reads the first field of each as hit points.
const Record cfg_spinner_v1 = {4, 0.0f};
const Record cfg_spinner_v2 = {5, 0.0f};
const Record cfg_spinner_v3 = {7, 0.0f};
// Indexed by variant: 0 and 1 share the first record, and entries 4 to 9 are null.
const Record* const cfg_spin[10] = {&cfg_spinner_v1, &cfg_spinner_v1, &cfg_spinner_v2,
                                    &cfg_spinner_v3};
} // namespace Spinner::Config

namespace Spinner::Aware {
// Each row weighs the three entries of choices and sums to 1.0, e.g. 0.45 + 0.45 + 0.10.
const float wt_person_v1[3] = {0.45f, 0.45f, 0.10f};
const float wt_person_v2[3] = {0.25f, 0.50f, 0.25f};
const float wt_person_v3[3] = {0.10f, 0.45f, 0.45f};
// Same layout as cfg_spin: entries 0 and 1 share a row, and 4 to 9 are null.
const float* const wt_person[10] = {wt_person_v1, wt_person_v1, wt_person_v2, wt_person_v3};
const int32_t choices[3] = {0, 1, 2};
} // namespace Spinner::Aware

namespace Spinner {
// Radius 1.0, centred 1.0 above the robot; the big sphere is 2.5 at 2.5 up and is used only while
// bigBound is set.
const NMEHelpBound::BndData bnd_info = {XBOUND_TYPE_SPHERE, 0, 0, 1.0f, {0.0f, 1.0f, 0.0f},
                                        {},                 {}};
const NMEHelpBound::BndData bnd_infoBigMan = {
    XBOUND_TYPE_SPHERE, 0, 0, 2.5f, {0.0f, 2.5f, 0.0f}, {}, {}};
} // namespace Spinner

namespace SpinBattle::WormHead {
// Four ribbon keys, their first fields running from 0.0 to 1.0 over the ribbon's life.
const xFXRibbon::curve_node curvedata[4] = {
    {0.0f, 0xff, 0x00, 0x00, 0xff, 1.0f},
    {0.35f, 0xff, 0x46, 0x46, 0xc8, 0.9f},
    {0.8f, 0xff, 0x8c, 0x46, 0x96, 0.3f},
    {1.0f, 0xff, 0xff, 0x00, 0x32, 0.0f},
};
// Shared by every spinner's battle goal and written at run time: Setup fills its texture asset and
// BuildConfig its config.
NMEHelpRib::RibData rib_WormHead = {
    1, 1, 0, "fx_spinner_swirl", curvedata, 4, 0.35f, 0.6f, {}, 1, 1.0f, 1.0f, nullptr, 0,
};
} // namespace SpinBattle::WormHead

namespace SpinBattle::FX::Bubbles {
// Bubble switch, frames between emissions, and bubbles per emission; with a frequency of 1 the
// trail is emitted every frame.
int8_t enable = 1;
int8_t frq_emit = 1;
int8_t num_emit = 1;
} // namespace SpinBattle::FX::Bubbles

namespace SpinBattle::Dust {
// Dust emits 0.15 above the robot's position, on each frame spent in Attack_Loop.
const xVec3 vec_emitOffset = {0.0f, 0.15f, 0.0f};
const PuffEmitter dustWhirl = {
    NPAR_TYP_DUST, 0.2f, {100, 100, 100, 200}, 0.25f, 0.6f, {0.0f, 2.0f, 0.0f}, 3.84f,
    93,            0,    20,                   0,     1.5f, 7.5f,
};
} // namespace SpinBattle::Dust

namespace {

constexpr float kPi = 3.14159265f;
// Top speed and acceleration per second, both applied by speedToward.
constexpr float kTopSpeed = 5.0f;
constexpr float kAccel = 1.0f;
// Added to the arena radius to give the wider "near" ring in VisionTarget.
constexpr float kDetectBonus = 5.0f;

// The record Member() returns; it carries the awareness weight and choice tables.
const zNMEMeleeMember kSpinnerMember = {
    {NME_GOAL_IDLE, NME_GOAL_SPOOKED, NME_GOAL_NOTICE, NME_GOAL_SPINAWARE, NME_GOAL_SPINBATTLE,
     0, NME_GOAL_SPINBATTLE, NME_GOAL_TAUNT},
    {NME_GOAL_SPINAWARE, NME_GOAL_SPINBATTLE, 0},
    0.25f,
    5,
    0.25f,
    true,
    false,
    1,
    4,
    Spinner::Aware::wt_person,
    Spinner::Aware::choices,
    false,
};

// The hit points by variant: the first field of each configuration record.
const int32_t* const kHitPoints[10] = {
    &Spinner::Config::cfg_spinner_v1.hitPoints, &Spinner::Config::cfg_spinner_v1.hitPoints,
    &Spinner::Config::cfg_spinner_v2.hitPoints, &Spinner::Config::cfg_spinner_v3.hitPoints};

// Null when there is no player, model or matrix, so every caller checks it before use.
const xVec3* playerPos() {
    const xEnt* p = globals.player.ent;
    if (p == nullptr || p->model == nullptr || p->model->Mat == nullptr)
        return nullptr;
    return &p->model->Mat->pos;
}

xVec3* robotPos(zNMECommon* nme) {
    return nme->ent.model != nullptr && nme->ent.model->Mat != nullptr ? &nme->ent.model->Mat->pos
                                                                      : nullptr;
}

// 0 when no single animation or state is current; callers compare it with xStrHash of a state
// name.
uint32_t curAnim(const zNMECommon* nme) {
    const xAnimSingle* s = nme->AnimCurSingle();
    return s != nullptr && s->State != nullptr ? s->State->ID : 0;
}

// The current speed toward the target by at most 1.0 x dt, within 0..5.0.
void speedToward(zNMEStandard* robot, float target, float dt) {
    // Example: speed 4.5, target 5.0, dt 0.25 gives a step of 0.25 and a new speed of 4.75;
    // overshoot snaps to the target.
    float s = robot->spd_move;
    const float step = kAccel * dt;
    if (s < target)
        s = s + step > target ? target : s + step;
    else
        s = s - step < target ? target : s - step;
    robot->spd_move = s < 0.0f ? 0.0f : (s > kTopSpeed ? kTopSpeed : s);
}

// The home point: the path's first point, else the arena centre.
xVec3 homeOf(const zNMESpinner* robot) {
    // Used as the retreat goal and as the anchor when stepping away from the player.
    return robot->navnet.current != nullptr ? robot->navnet.current->pos : robot->arena.centre;
}

// The battle sweep: the spinning head's sphere against the entities of a grid.
struct BattleCollideData {
    zNMESpinner* attacker;
    xBound bound;

    // Skips null, the attacker itself and entities without bit 0x08 in their collision check mask.
    bool operator()(xEnt* e) {
        if (e == nullptr || e == &attacker->ent || (e->collCheckMask & 0x08) == 0)
            return true;
        xCollis c = {};
        // Starts far away, so only a real hit sets a nearer distance.
        c.dist = 1e38f;
        // Level-5 entities with a model are tested against the model at pi/4; all others bound
        // against bound.
        if (e->collisionLevel == 5 && e->model != nullptr)
            xBoundHitsModel(&bound, e->model, &c, 1, kPi / 4.0f);
        else
            xBoundHitsBound(&bound, &e->bound, &c);
        if ((c.flags & 1) == 0)
            return true;
        const uint8_t bt = e->base.baseType;
        // Enemies take 7 damage along the contact normal; base types 11 and 27 get event 58 with
        // first parameter 1.0.
        if (bt == BT_ENEMY && zNMECommonIsEnemy(e)) {
            zNMECommonFromEnt(e)->Damage(7, &attacker->ent.base, &c.norm, -1, 1);
        } else if (bt == 11 || bt == 27) {
            static const float kHit[4] = {1.0f, 0.0f, 0.0f, 0.0f};
            zEntEvent(&attacker->ent.base, 0, &e->base, 58, kHit, xParamWidget::none(), 0,
                      FORCE_EVENT_ALWAYS);
        }
        // Always answers true, so the grid walk visits every entity in range.
        return true;
    }
};

} // namespace

// ---- The ribbon record -----------------------------------------------------------------------

void NMEHelpRib::RibData::BuildConfig() {
    const RwTexture* tex = textureAsset;
    // A non-zero texture id overrides the asset that Setup found.
    if (textureId != 0)
        tex = static_cast<const RwTexture*>(
            xSTFindAssetOfType(textureId, xFourCC('R', 'W', 'T', 'X'), nullptr));
    config.raster = tex != nullptr ? tex->raster : nullptr;
    config.curve = curve;
    // A negative key count becomes 0.
    config.curve_size = curveKeys > 0 ? static_cast<uint32_t>(curveKeys) : 0u;
    // Blend mode 2 sets flags 5, others 1; blend mode 0 picks destination blend 6, others 2.
    config.flags = blendMode == 2 ? 5u : 1u;
    config.blend_src = 5;
    config.blend_dst = blendMode == 0 ? 6u : 2u;
    config.life_time = life;
    config.pivot = pivot;
}

// ---- The robot -------------------------------------------------------------------------------

const zNMEMeleeMember& zNMESpinner::Member() const {
    return kSpinnerMember;
}

const int32_t* const* zNMESpinner::HitPointTable() const {
    return kHitPoints;
}

// Makes a table when none is passed; answers null if that fails.
xAnimTable* zNMESpinner::CreateAnimTable(xAnimTable* table) {
    if (table == nullptr)
        table = xAnimTableNew("zNMESpinner", 0);
    if (table == nullptr)
        return nullptr;
    auto state = [table](const char* name, uint32_t flags) {
        xAnimTableNewState(table, name, flags, 1, 1.0f, nullptr, nullptr, 0.0f, nullptr, nullptr,
                           xAnimDefaultBeforeEnter, nullptr, nullptr);
    };
    // Fifteen states with flag 0x10, three with none, and six prep or throw states with 0x20.
    for (const char* name : {"Idle", "Move", "Idle_Alert", "Move_Alert", "Scare_Loop",
                             "Spook_Loop", "Taunt", "Victory", "Damage", "Defeat", "Attack_Loop",
                             "Stun_Loop", "Stun_Carry", "Toss_Loop", "Spin_Loop"})
        state(name, 0x10);
    for (const char* name : {"Scare_Done", "Notice", "Attack_Done"})
        state(name, 0);
    for (const char* name :
         {"Attack_Prep", "Stun_Prep", "Stun_Pickup", "Toss_Prep", "Spin_Prep", "Spin_Throw"})
        state(name, 0x20);
    static const char* const kTrans[6][2] = {
        {"Attack_Prep", "Attack_Loop"}, {"Stun_Prep", "Stun_Loop"}, {"Stun_Pickup", "Stun_Carry"},
        {"Toss_Prep", "Toss_Loop"},     {"Spin_Prep", "Spin_Loop"}, {"Spin_Throw", "Toss_Loop"},
    };
    // Each prep state leads into its loop; Spin_Throw leads into Toss_Loop.
    for (const auto& t : kTrans)
        xAnimTableNewTransition(table, t[0], t[1], nullptr, nullptr, 0x10, 0, 0.0f, 0.0f, 0, 0,
                                0.2f, nullptr);
    return table;
}

void zNMESpinner::Init(xEntAsset* asset) {
    zNMEMelee::Init(asset);
    // Asks for dust particles, which the battle goal emits.
    zNMEParFX_PartyInvite(NPAR_TYP_DUST, nullptr, 0);
}

void zNMESpinner::Setup() {
    zNMEMelee::Setup();
    NMEHelpRib::RibData& rib = SpinBattle::WormHead::rib_WormHead;
    // A null or empty name leaves no asset, so BuildConfig then gets a null raster unless a
    // texture id is set.
    rib.textureAsset = rib.texture != nullptr && rib.texture[0] != '\0'
                           ? static_cast<const RwTexture*>(xSTFindAssetOfType(
                                 xStrHash(rib.texture), xFourCC('R', 'W', 'T', 'X'), nullptr))
                           : nullptr;
}

void zNMESpinner::BUpdate(xVec3* pos) {
    (bigBound != 0 ? Spinner::bnd_infoBigMan : Spinner::bnd_info).UpdateBound(&ent.bound, this, pos);
}

void zNMESpinner::RunStandard(float dt) {
    // The big sphere is used only for bound updates made inside StdTyp_Process; afterwards the
    // bound is rebuilt at the small size.
    bigBound = 1;
    StdTyp_Process(dt);
    bigBound = 0;
    if (xVec3* pos = robotPos(this))
        BUpdate(pos);
}

// Example with arena radius 10 and detectMode 1: at 9, defcon 1 or 2 answers 0; at 13 (within 15),
// defcon 0 gives 4 and 1 or 2 give 5; at 16, all give 8.
uint32_t zNMESpinner::VisionTarget(xEnt* target, int32_t defcon, int32_t) const {
    if (NME::GlobalData::flg_wonder != 0 || detectMode == 0 || !(arena.radius > 0.0f))
        return 8;
    const bool have = target != nullptr && target->model != nullptr && target->model->Mat != nullptr;
    const float d = have ? ArenaDistance(target->model->Mat->pos) : 1e38f;
    const bool near = have && d <= arena.radius + kDetectBonus;
    switch (defcon) {
    case 0: return detectMode == 2 || near ? 4 : 8;
    case 1:
        if (have && d <= arena.radius)
            return 0;
        return detectMode == 2 || near ? 5 : 8;
    case 2:
        if (have && d <= arena.radius)
            return 0;
        return near ? 5 : 8;
    default: return 8;
    }
}

// A battle pick with the resume or start spot yields Attack_Prep, which leads into Attack_Loop.
uint32_t zNMESpinner::KindAnimPick(int32_t gid, en_npcgspot spot) {
    const char* name = "Idle";
    if (gid == NME_GOAL_SPINAWARE)
        name = "Idle_Alert";
    else if (gid == NME_GOAL_SPINBATTLE)
        name = spot == NME_GSPOT_LOOP ? "Attack_Loop"
                                      : (spot == NME_GSPOT_LOOPEND ? "Attack_Done" : "Attack_Prep");
    return xStrHash(name);
}

int32_t zNMESpinner::Spin_SeePlyr(xGoal* goal, void*, en_trantype* kind, float, void*) {
    auto* g = static_cast<zNMEGoalCommon*>(goal);
    // Answers 0 when the goal has no spinner behind it.
    auto* robot = dynamic_cast<zNMESpinner*>(g != nullptr ? g->NME() : nullptr);
    return robot != nullptr ? robot->SeePlayer(kind) : 0;
}

bool zNMESpinner::HasBone(uint32_t bone) const {
    const xModelInstance* m = ent.model;
    if (m == nullptr || m->Mat == nullptr || bone > m->BoneCount)
        return false;
    // A zero matrix capacity skips the capacity test.
    return m->MatCapacity == 0 || bone < m->MatCapacity;
}

bool zNMESpinner::BoneWorld(uint32_t bone, xVec3* out) const {
    if (!HasBone(bone))
        return false;
    xModelGetBoneLocation(*out, *ent.model, bone);
    return true;
}

// ---- The battle goal -------------------------------------------------------------------------

void zNMEGoalSpinBattle::Begin(zNMESpinner* robot) {
    // For 0.75 s Process only pursues, with no health or wonder checks.
    tmr_battle = 0.75f;
    // Exit undoes this by restoring DfltVulnFlags.
    robot->flg_vuln &= ~(0x00010000u | 0x00100000u | 0x02000000u | 0x40000000u | 0x80000000u);
    // The spinner's battle sound row is empty: nothing sounds.
    NMEHelpRib::RibData& rib = SpinBattle::WormHead::rib_WormHead;
    // A ribbon is taken only when the record is enabled or marked to reconfigure, and only if the
    // pool has one free.
    if (rib.enabled != 0 || rib.reconfigure != 0) {
        ribbon = zFXRibbonPoolNew();
        if (ribbon != nullptr) {
            rib.BuildConfig();
            ribbon->set_config(&rib.config);
            // The first ribbon joint comes after jointInterval frames.
            cnt_ribbon = static_cast<int8_t>(rib.jointInterval);
        }
    }
}

int32_t zNMEGoalSpinBattle::Enter(float, void*) {
    auto* robot = dynamic_cast<zNMESpinner*>(NME());
    if (robot != nullptr)
        Begin(robot);
    flg_info |= NME_GOAL_STEP_ENTERED;
    if (flg_anim & NME_GOAL_ANIM_ENTER)
        StartPicked(NME_GSPOT_START);
    return 0;
}

int32_t zNMEGoalSpinBattle::Resume(float, void*) {
    auto* robot = dynamic_cast<zNMESpinner*>(NME());
    if (robot != nullptr)
        Begin(robot);
    flg_info |= NME_GOAL_STEP_RESUMED;
    if (flg_anim & NME_GOAL_ANIM_RESUME)
        StartPicked(NME_GSPOT_RESUME);
    return 0;
}

int32_t zNMEGoalSpinBattle::Exit(float, void*) {
    if (auto* robot = dynamic_cast<zNMESpinner*>(NME()))
        robot->flg_vuln = robot->DfltVulnFlags();
    zFXRibbonPoolDelete(ribbon);
    ribbon = nullptr;
    return 0;
}

// Order: no arena means spooked; during the opening timer pursue; after the player was hurt, taunt
// beyond 3.2 or else step away; with the player inside the arena pursue; otherwise retreat and go
// back to aware once done.
int32_t zNMEGoalSpinBattle::Process(en_trantype* kind, float dt, void* data) {
    auto* robot = dynamic_cast<zNMESpinner*>(NME());
    if (robot == nullptr)
        return zNMEGoalCommon::Process(kind, dt, data);
    auto done = [&](int32_t role, en_trantype tran) {
        // Clears the entered and resumed marks before the new goal is picked.
        flg_info &= static_cast<uint8_t>(~(NME_GOAL_STEP_ENTERED | NME_GOAL_STEP_RESUMED));
        return robot->Pick(role, tran, kind);
    };
    if (!(robot->arena.radius > 0.0f))
        return done(NME_GOAL_ROLE_SPOOKED, GOAL_TRAN_SET);
    // With defcon 2 this is 0 only inside the arena, so v <= 3 means the player is inside it.
    const uint32_t v = robot->VisionTarget(globals.player.ent, 2, 0);
    bool checks = true;
    if (tmr_battle >= 0.0f) {
        PursueAndDestroy(robot, dt);
        checks = false;
    } else if (robot->cfgStandard != nullptr &&
               globals.player.damageTimer > robot->cfgStandard->values[0]) {
        const float d2 = robot->XZDstSqToPlayer(nullptr, nullptr);
        // 10.24 is 3.2 squared, compared with the horizontal distance.
        if (d2 > 10.24f)
            return done(NME_GOAL_ROLE_TAUNT, GOAL_TRAN_PUSH);
        StepAwayFromTheTamb(robot, dt);
    } else if (v <= 3) {
        PursueAndDestroy(robot, dt);
    } else {
        if (RetreatAndFinish(robot, dt))
            return done(NME_GOAL_ROLE_AWARE, GOAL_TRAN_SET);
        checks = false;
    }
    if (checks) {
        if (globals.player.ent != nullptr && zEntPlayerHealth() == 0)
            return done(NME_GOAL_ROLE_TAUNT, GOAL_TRAN_SET);
        if (NME::GlobalData::flg_wonder != 0)
            return done(NME_GOAL_ROLE_NORMAL, GOAL_TRAN_SET);
    }

    // Effects.
    xVec3* pos = robotPos(robot);
    if (SpinBattle::FX::Bubbles::enable != 0 && pos != nullptr) {
        cnt_bubble--;
        if (cnt_bubble <= 0) {
            cnt_bubble = SpinBattle::FX::Bubbles::frq_emit;
            if (robot->HasBone(SPINNER_BONE_HEAD)) {
                // The head bone's matrix position is added to the robot's position.
                const xVec3 at = *pos + robot->ent.model->Mat[SPINNER_BONE_HEAD].pos;
                zFX_SpawnBubbleTrail(&at, static_cast<uint32_t>(SpinBattle::FX::Bubbles::num_emit));
            }
        }
    }
    if (pos != nullptr && curAnim(robot) == xStrHash("Attack_Loop")) {
        const xVec3 at = *pos + SpinBattle::Dust::vec_emitOffset;
        SpinBattle::Dust::dustWhirl.PropWash(&at, nullptr);
    }
    RibbonLoop(robot);

    // Starting at 0.75, the timer ends one pursuit-only phase and then rests at -1.
    tmr_battle = tmr_battle - dt < -1.0f ? -1.0f : tmr_battle - dt;
    return zNMEGoalCommon::Process(kind, dt, data);
}

void zNMEGoalSpinBattle::PursueAndDestroy(zNMESpinner* robot, float dt) {
    const uint32_t cur = curAnim(robot);
    // From Attack_Done, the resume pick starts Attack_Prep, which leads back into Attack_Loop.
    if (cur == xStrHash("Attack_Done")) {
        const uint32_t pick = robot->AnimPick(GetID(), NME_GSPOT_RESUME, this);
        anid = robot->AnimStart(pick, 0);
    }
    WormsAreMean(robot);
    robot->MatFacePlayer(dt, kPi / 2.0f, 1);
    // The robot moves only in Attack_Loop; in other animations it slows toward 0.
    if (curAnim(robot) == xStrHash("Attack_Loop")) {
        speedToward(robot, kTopSpeed, dt);
        if (const xVec3* p = playerPos())
            robot->MatMoveToPos(p, dt, robot->spd_move, 1, -1.0f);
    } else {
        speedToward(robot, 0.0f, dt);
    }
}

// In Attack_Loop it heads home at top speed; on arrival it starts the loop-end animation and
// answers 0. On later frames in Attack_Done it slows and answers 1 once time + dt reaches the
// duration.
int32_t zNMEGoalSpinBattle::RetreatAndFinish(zNMESpinner* robot, float dt) {
    robot->MatFacePlayer(dt, kPi, 1);
    const uint32_t cur = curAnim(robot);
    const bool atEnd = cur == xStrHash("Attack_Done");
    const bool inLoop = cur == xStrHash("Attack_Loop");
    bool arrived = false;
    if (atEnd) {
        speedToward(robot, 0.0f, dt);
        arrived = true;
    } else if (inLoop) {
        const xVec3 home = homeOf(robot);
        speedToward(robot, kTopSpeed, dt);
        arrived = robot->MatMoveToPos(&home, dt, robot->spd_move, 0, -1.0f) != 0;
    } else {
        speedToward(robot, 0.0f, dt);
    }
    if (!arrived)
        return 0;
    if (inLoop) {
        const uint32_t pick = robot->AnimPick(GetID(), NME_GSPOT_LOOPEND, this);
        anid = robot->AnimStart(pick, 0);
        return 0;
    }
    const xAnimSingle* s = robot->AnimCurSingle();
    const float time = s != nullptr ? s->Time : 0.0f;
    return time + dt >= robot->AnimDuration(nullptr) ? 1 : 0;
}

void zNMEGoalSpinBattle::StepAwayFromTheTamb(zNMESpinner* robot, float dt) {
    const xVec3* p = playerPos();
    const xVec3* pos = robotPos(robot);
    if (p == nullptr || pos == nullptr)
        return;
    const xVec3 home = homeOf(robot);
    // d points from home to the player; its negated unit vector puts the goal 3.5 from the player
    // on the home side.
    xVec3 d = {p->x - home.x, 0.0f, p->z - home.z};
    // Fallbacks: when the player stands on home, use robot to player; when that is zero too, use
    // the robot's facing.
    if (d.length() < 0.00001f) {
        d = {p->x - pos->x, 0.0f, p->z - pos->z};
        if (d.length() < 0.00001f)
            d = robot->ent.model->Mat->at;
    }
    const xVec3 u = d * (-1.0f / d.length());
    robot->MatFacePlayer(dt, kPi, 1);
    if (curAnim(robot) == xStrHash("Attack_Loop")) {
        speedToward(robot, kTopSpeed, dt);
        const xVec3 to = *p + u * 3.5f;
        robot->MatMoveToPos(&to, dt, robot->spd_move, 0, -1.0f);
    } else {
        speedToward(robot, 0.0f, dt);
    }
    WormsAreMean(robot);
}

void zNMEGoalSpinBattle::WormsAreMean(zNMESpinner* robot) {
    if (curAnim(robot) != xStrHash("Attack_Loop"))
        return;
    xVec3* pos = robotPos(robot);
    if (pos == nullptr)
        return;
    // Each countdown is tested before it is lowered: from 0 the first spin frame tests, then
    // every second (player) or third (ball, sphere) frame.
    if (cnt_player-- <= 1) {
        cnt_player = 2;
        if (xEnt* pl = globals.player.ent) {
            // The sphere enclosing the player's bound is what gets tested.
            xSphere s{pl->bound.sph.center, 0.0f};
            xBoundGetSphere(s, pl->bound);
            const xVec3 off = s.center - *pos;
            const float d2 = off.length2();
            // Vertical band from 0.5 below to 0.75 above the robot, and within 2.2 (4.84 squared)
            // in full 3D.
            if (s.center.y >= pos->y - 0.5f && s.center.y <= pos->y + 0.75f && d2 >= 0.00001f &&
                d2 <= 4.84f) {
                xVec3 from = *pos;
                zEntPlayer_DamageNPCKnockBack(&robot->ent.base, 1, &from,
                                              ePlayerNMEDamage_AwayFromSource);
            }
        }
    }
    // Runs on its own countdown on each Attack_Loop frame.
    ColChk_BBall(robot);
    if (cnt_sphere-- <= 1) {
        cnt_sphere = 3;
        xVec3 head;
        if (!robot->BoneWorld(SPINNER_BONE_HEAD, &head))
            return;
        // A 0.75 sphere at the head, quick-culled, then walked over the enemy and collision grids.
        BattleCollideData data{robot, {}};
        data.bound.type = XBOUND_TYPE_SPHERE;
        data.bound.sph.center = head;
        data.bound.sph.r = 0.75f;
        const xSphere sph = {head, 0.75f};
        xQuickCullForSphere(&xqc_def_ctrl, &data.bound.qcd, &sph);
        auto cb = [&data](xEnt* e) { return data(e); };
        xGridCheckBound(npcs_grid, data.bound, data.bound.qcd, cb);
        xGridCheckBound(colls_grid, data.bound, data.bound.qcd, cb);
    }
}

// Gated to every third call in the same way as the sweeps.
int32_t zNMEGoalSpinBattle::ColChk_BBall(zNMESpinner* robot) {
    if (cnt_bball-- > 1)
        return 0;
    cnt_bball = 3;
    xEntBoulder* ball = zEntPlayerGetBBowl();
    const xVec3* pos = robotPos(robot);
    // Among flag bits 0x85, only bit 0x01 may be set.
    if (ball == nullptr || pos == nullptr || (ball->ent.flags & 0x85) != 1 ||
        ball->ent.model == nullptr || ball->ent.model->Mat == nullptr)
        return 0;
    const xVec3 bp = ball->ent.model->Mat->pos;
    const xVec3 off = bp - *pos;
    const float d2 = off.length2();
    // The ball must lie 0.25 below to 1.0 above the robot and within 2.5 (6.25 squared).
    if (bp.y < pos->y - 0.25f || bp.y > pos->y + 1.0f || d2 < 0.00001f || d2 > 6.25f)
        return 0;
    const xVec3 n = off * (1.0f / std::sqrt(d2));
    const float speed = ball->vel.length();
    // A moving ball heading away from the robot is left alone.
    if (speed > 0.00001f && xVec3Dot(&ball->vel, &n) > 0.0f)
        return 0;
    // 35 across the robot-to-ball line in XZ: n = (1, 0, 0) gives (0, 0, -35).
    const xVec3 force = {35.0f * n.z, 0.0f, -35.0f * n.x};
    xEntBoulder_AddInstantForce(ball, &force);
    return 1;
}

void zNMEGoalSpinBattle::RibbonLoop(zNMESpinner* robot) {
    if (ribbon == nullptr)
        return;
    NMEHelpRib::RibData& rib = SpinBattle::WormHead::rib_WormHead;
    // A joint is added every jointInterval frames.
    if (cnt_ribbon-- > 1)
        return;
    cnt_ribbon = static_cast<int8_t>(rib.jointInterval);
    if (rib.reconfigure != 0) {
        rib.BuildConfig();
        ribbon->set_config(&rib.config);
    }
    xVec3 head, tail;
    if (!robot->BoneWorld(SPINNER_BONE_HEAD, &head) || !robot->BoneWorld(SPINNER_BONE_TAIL, &tail))
        return;
    xVec3 dir = tail - head;
    const float len = dir.length();
    // With head and tail on the same point, dir stays unnormalised and the joint has zero length.
    if (len > 0.00001f)
        dir = dir * (1.0f / len);
    // Each joint runs head to tail, with its length scaled by sizeScale.
    ribbon->insert(head, dir, len * rib.sizeScale, rib.jointLife, 0);
}
