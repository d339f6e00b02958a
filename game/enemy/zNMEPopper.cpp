/*
 * Drives a popper enemy that waits in a hole and watches the player. It fires fanned volleys of
 * lobbed rock hazards, and when the player gets too close or it is wounded, it sinks, travels
 * hidden to another hole and pops up there, moving the lids of the holes it leaves and reaches.
 * CreateConfig picks a per-variant tuning record by type id. VisionTarget turns the player's
 * horizontal distance and facing into a small code, which the goal classes read to pick a role;
 * GoalPick maps that role to a popper goal and AnimPick maps the goal to an animation named in
 * CreateAnimTable. The goals write the shared hole, lid and rock-count fields, which Process,
 * LidUpdate and PopGunUpdate then consume.
 */
#include "game/enemy/zNMEPopper.h"

#include "core/anim/xAnim.h"
#include "core/behave/xBehaveMgr.h"
#include "core/collision/xBound.h"
#include "core/group/xGroup.h"
#include "core/math/xMath.h"
#include "core/math/xMath3.h"
#include "core/math/xRand.h"
#include "core/model/xAntenna.h"
#include "core/model/xModel.h"
#include "core/str/xString.h"
#include "core/util/xAssetView.h"
#include "core/util/xUtil.h"
#include "game/enemy/goals/zNMEGoalDefeat.h"
#include "game/enemy/goals/zNMEGoalGeneric.h"
#include "game/enemy/zMODEnemy.h"
#include "game/enemy/zMODSupport.h"
#include "game/enemy/zNMEHazBasic.h"
#include "game/enemy/zNMEHazard.h"
#include "game/enemy/zNMEMsg.h"
#include "game/enemy/zNMEZapper.h"
#include "game/entity/zEntSimpleObj.h"
#include "game/entity/zMovePoint.h"
#include "game/event/zEvent.h"
#include "game/fx/zFX.h"
#include "game/scene/zScene.h"
#include "game/zGlobals.h"
#include "platform/system/iSystem.h"

#include <algorithm>
#include <cmath>

namespace Popper::Config {
namespace {
// Builds one tuning record. The five fixed floats after the hit points are the same for every
// variant, and the middle slot is value-initialised; only the eight arguments differ between
// variants.
constexpr Record make(int32_t hp, int32_t rock, float speed, int32_t n, float range, float width,
                      float cool, float travel) {
    return {hp, 5.5f, 20.0f, 25.0f, 35.0f, 40.0f, rock,  speed,
            n,  {},   range, 0.0f,  width, cool,  travel};
}
} // namespace
const Record cfg_popper_v1 = make(5, 26, 7.5f, 3, 10.0f, 0.75f, 5.2f, 20.0f);
const Record cfg_popper_v2 = make(6, 27, 10.0f, 5, 20.0f, 2.5f, 3.2f, 25.0f);
const Record cfg_popper_v3 = make(8, 28, 12.5f, 7, 25.0f, 3.5f, 1.7f, 30.0f);
// Indexed by NMEVariantIdx. Slots 0 and 1 share the first record and slots 4 to 9 are empty, so
// those variants get a null cfgPop, one hit point in Reset and code 8 from VisionTarget.
const Record* const cfg_pop[10] = {&cfg_popper_v1, &cfg_popper_v1, &cfg_popper_v2, &cfg_popper_v3,
                                   nullptr,        nullptr,        nullptr,        nullptr,
                                   nullptr,        nullptr};
} // namespace Popper::Config

const xVec3 Popper::LidParm::vec_lidOffset = {1.0f, 0.0f, 1.0f};
const xVec3 PopAttack::vec_boneOffset = {0.0f, 0.0f, 0.4f};

namespace {

constexpr float kPi = 3.14159265358979f;

const NMEHelpBound::BndData bnd_info = {1, 0, 0, 1.5f, {0.0f, 1.5f, 0.0f}, {}, {}};

// Builds a pop-gas emitter. Every emitter gets the same size, spin, ring and outward settings;
// only colour, life, axial base and particle count vary by call.
PopGasEmitter gas(uint8_t r, uint8_t g, uint8_t b, uint8_t a, float life, float axial, int count) {
    PopGasEmitter e{};
    e.kind = NPAR_TYP_POPGAS;
    e.life = life;
    e.colour[0] = r;
    e.colour[1] = g;
    e.colour[2] = b;
    e.colour[3] = a;
    e.end_size = 1.2f;
    e.peak_size = 0.6f;
    e.spin = 0.7853982f;
    e.retention = 99;
    e.count = static_cast<uint8_t>(count);
    e.axial_base = axial;
    e.axial_range = 1.0f;
    e.ring_radius = 0.6f;
    e.outward_base = 0.5f;
    e.outward_range = 1.0f;
    return e;
}

ExhaustEmitter trail() {
    ExhaustEmitter e{};
    e.kind = NPAR_TYP_EXHAUST;
    e.width = 0.5f;
    e.height = 0.5f;
    e.life_base = 0.6f;
    e.life_range = 0.2f;
    e.count_base = 3;
    e.radius_base = 0.3f;
    e.axial_base = 1.0f;
    e.axial_range = 0.5f;
    e.alpha_scale = 1.0f;
    e.size_scale = 1.0f;
    return e;
}

// Assembles one evade effect set. The first gas emitter has the same colour in every set, and the
// second differs only in its first channel. The four curve keys are copied in here, but the trail
// is not pointed at them until sCurvesLinked runs.
PopEvadeFX evadeSet(uint8_t groundR, const NPARCurve (&c)[4]) {
    PopEvadeFX s{gas(0x78, 0x64, 0x00, 0x32, 0.8f, 3.0f, 6),
                 gas(groundR, 0x64, 0x00, 0x32, 0.6f, 0.5f, 3),
                 {c[0], c[1], c[2], c[3]},
                 trail()};
    return s;
}

// One set per appearance, chosen by Popper_EvadeFX from the type id.
PopEvadeFX sEvade[3] = {
    evadeSet(0xB4, {{0.0f, 0x1E, 0x78, 0x1E, 0x64, 1.0f},
                    {0.6f, 0x1E, 0x78, 0x1E, 0x32, 1.0f},
                    {0.8f, 0x64, 0x64, 0x1E, 0x19, 0.5f},
                    {1.0f, 0x64, 0x64, 0x1E, 0x00, 0.15f}}),
    evadeSet(0x78, {{0.0f, 0x78, 0x64, 0x00, 0xFF, 1.0f},
                    {0.6f, 0x78, 0x8C, 0x14, 0x64, 1.0f},
                    {0.8f, 0xC8, 0xC8, 0x14, 0x32, 0.5f},
                    {1.0f, 0xC8, 0xC8, 0x14, 0x00, 0.15f}}),
    evadeSet(0x78, {{0.0f, 0x1E, 0x78, 0xFF, 0xFF, 1.0f},
                    {0.6f, 0x1E, 0x78, 0xFF, 0x64, 1.0f},
                    {0.8f, 0xC8, 0xC8, 0x3C, 0x32, 0.5f},
                    {1.0f, 0xC8, 0xC8, 0x3C, 0x00, 0.15f}}),
};

// Each trail points at its own curve.
const bool sCurvesLinked = [] {
    // The keys point into the same array element. The sets are handed out only by reference,
    // because a copy would still read the original's curves.
    for (PopEvadeFX& s : sEvade) {
        s.evadeTrail.keys = s.curve_data;
        s.evadeTrail.key_count = 4;
    }
    return true;
}();

xMat4x3* worldOf(const zNMECommon* nme) {
    // The model's world matrix, or null when there is no enemy or no model; callers bail out on
    // null.
    return nme != nullptr && nme->ent.model != nullptr ? nme->ent.model->Mat : nullptr;
}

zNMEPopper* popperOf(zNMEGoalCommon* g) {
    // Null both when the goal has no enemy and when its enemy is not a popper.
    return dynamic_cast<zNMEPopper*>(g->NME());
}

int32_t playerHealth() {
    // gCurrentPlayer selects which of the two character records supplies the health.
    const zPlayerCharData& d =
        gCurrentPlayer == 1 ? globals.player.dorrelData : globals.player.tamblorData;
    return d.Health;
}

uint32_t playerCode(const zNMECommon* nme) {
    xEnt* p = globals.player.ent;
    // With no player entity this gives 8, the same code VisionTarget gives for a lost target, so
    // every goal treats a missing player as out of range.
    return p != nullptr ? nme->VisionTarget(p, 0, 0) : 8u;
}

// Lets the enemy's GoalPick rewrite both the role id and the transition. With no enemy, or a role
// GoalPick leaves alone, the caller gets the role id and transition it passed in.
int32_t role(zNMEGoalCommon* g, int32_t r, en_trantype tran, en_trantype* kind) {
    int32_t id = r;
    en_trantype k = tran;
    if (zNMECommon* nme = g->NME())
        nme->GoalPick(g, id, k);
    *kind = k;
    return id;
}

// The goal's animation on its first frame after an enter (spot 32) or a resume (33).
void firstFrameAnim(zNMEGoalCommon* g) {
    zNMECommon* nme = g->NME();
    if (nme == nullptr)
        return;
    int32_t spot = 0;
    // Entering wins over resuming when both flags are set.
    if (g->flg_info & NME_GOAL_STEP_ENTERED)
        spot = 32;
    else if (g->flg_info & NME_GOAL_STEP_RESUMED)
        spot = 33;
    if (spot == 0)
        return;
    const uint32_t pick = nme->AnimPick(g->GetID(), static_cast<en_npcgspot>(spot), g);
    if (pick != 0)
        g->anid = nme->AnimStart(pick, 1);
}

float frameTime() {
    // The fixed step that tick re-arms with, depending on gVidMode.
    return gVidMode == 1 ? 0.02f : 1.0f / 60.0f;
}

// Counts a timer down; true (and the timer back to one frame) when it ran out.
bool tick(float& timer, float dt) {
    // The floor of -1 keeps an idle timer from drifting without bound. Because timers start at -1,
    // the first call fires at once. With dt equal to frameTime, a timer reset to 1/60 reaches
    // exactly 0 on the next frame (no fire) and goes negative on the one after, so it fires every
    // second frame.
    timer = std::max(timer - dt, -1.0f);
    if (timer >= 0.0f)
        return false;
    timer = frameTime();
    return true;
}

// Whether the current animation ends within dt; true without one.
bool animEnds(zNMECommon* nme, float dt) {
    return NMEGoal_AnimEnds(nme, dt);
}

xVec3 boundCentre(const xEnt& e) {
    // Seeds the sphere with the bound's stored centre; xBoundGetSphere then fills in the real one.
    xSphere s{e.bound.sph.center, 0.0f};
    xBoundGetSphere(s, e.bound);
    return s.center;
}

} // namespace

const PopEvadeFX& Popper_EvadeFX(int32_t type) {
    (void)sCurvesLinked;
    // Type 80 uses set 1, type 81 uses set 2, and every other type uses set 0. Naming
    // sCurvesLinked keeps the linking initializer referenced.
    return sEvade[type == 80 ? 1 : (type == 81 ? 2 : 0)];
}

// ---- The popper -------------------------------------------------------------------------------

void zNMEPopper::CreateConfig(const char* name) {
    zNMEStandard::CreateConfig(name);
    const int32_t v = NMEVariantIdx(typeId);
    // Any index outside 0..9 also leaves cfgPop null.
    cfgPop = v >= 0 && v < 10 ? Popper::Config::cfg_pop[v] : nullptr;
}

void zNMEPopper::Init(xEntAsset* asset) {
    zNMEStandard::Init(asset);
    zNMEParFX_PartyInvite(NPAR_TYP_DUST, nullptr, 0);
    zNMEParFX_PartyInvite(NPAR_TYP_POPGAS, nullptr, 0);
    zNMEParFX_PartyInvite(NPAR_TYP_PLASMA, nullptr, 0);
}

void zNMEPopper::Setup() {
    zNMEStandard::Setup();
    // Each antenna is refused when its chain lies past the model's bones.
    const bool plainFirst = typeId == 80 || typeId == 81;
    // The last argument is false only for the first antenna on types 80 and 81.
    xAntennaAddAntenna(&ent, 0.0f, 0.0f, 7, 8, !plainFirst);
    xAntennaAddAntenna(&ent, 0.0f, 0.0f, 9, 10, true);
    xAntennaAddAntenna(&ent, 0.0f, 0.0f, 11, 12, true);
}

void zNMEPopper::Reset() {
    // The lids and rock count are cleared before the base Reset, and the evade state after it.
    lids[0] = lids[1] = nullptr;
    tmr_lids[0] = tmr_lids[1] = -1.0f;
    cnt_rocks = 0;
    zNMEStandard::Reset();
    evadeGroup = nullptr;
    const uint32_t links = 32u * ent.base.linkCount;
    // The record sits after the 32-byte link entries, and the 4-byte group id must fit after them.
    // Testing size >= links first keeps the unsigned subtraction from wrapping: with two links (64
    // bytes) and a 60-byte asset, the first test fails instead of underflowing.
    if (dynAsset != nullptr && dynAssetSize >= links &&
        dynAssetSize - links >= POP_REC_EVADE_GROUP + 4) {
        const xAssetView rec(const_cast<void*>(dynAsset), dynAssetSize);
        const uint32_t id = rec.u32(POP_REC_EVADE_GROUP);
        // Only a group: the id may name any object, or none.
        xBase* b = id != 0 ? zSceneFindObject(id) : nullptr;
        if (b != nullptr && b->kind == &xGroupKind)
            evadeGroup = reinterpret_cast<xGroup*>(b);
    }
    // Before any goal runs, the starting hole comes from the group, or from the first follow point
    // when there is no group.
    evadeCur = PickEvadePoint(nullptr);
    evadePrev = nullptr;
    if (psyche != nullptr) {
        // Mode 4 is the afterlife goal's resting value here; the other branches change it only
        // around their own GoalSet.
        auto* after = dynamic_cast<zNMEGoalDead*>(psyche->FindGoal(NME_GOAL_AFTERLIFE));
        if (after != nullptr)
            after->mode = 4;
        // Bit 0 of the zapper asset flags starts the popper in the scare-wait goal, with its hole
        // taken from the path.
        if (NMEZap_AssetFlags(this) & 1) {
            psyche->GoalSet(NME_GOAL_SCAREWAIT, 1);
            evadeCur = MvptFirstFollow();
        } else if (spawner != nullptr) {
            // A spawned popper enters the afterlife goal in mode 1, and the mode goes back to 4
            // right after the set.
            if (after != nullptr)
                after->mode = 1;
            psyche->GoalSet(NME_GOAL_AFTERLIFE, 1);
            if (after != nullptr)
                after->mode = 4;
        } else {
            psyche->GoalSet(NME_GOAL_POP_NORMAL, 1);
        }
    }
    // Set after the goal is chosen. Without a config the popper dies from any damage that gets
    // through.
    hitPoints = cfgPop != nullptr ? cfgPop->hitPoints : 1;
}

void zNMEPopper::SelfSetup() {
    xBehaveMgr* mgr = xBehaveMgr_GetSelf();
    // Without a manager or a psyche the popper has no goals; the other methods check psyche for
    // null and skip goal changes.
    if (mgr == nullptr)
        return;
    psyche = mgr->Subscribe(&ent.base, 0);
    if (psyche == nullptr)
        return;
    psyche->BrainBegin();
    // All thirteen goals must be added between BrainBegin and BrainEnd.
    for (int32_t id :
         {NME_GOAL_POP_NORMAL, NME_GOAL_POP_AWARE, NME_GOAL_POP_BATTLE, NME_GOAL_POP_EVADE,
          NME_GOAL_POP_WOUND, NME_GOAL_POP_ATTACK, NME_GOAL_TAUNT, NME_GOAL_AFTERLIFE,
          NME_GOAL_SPAWNING, NME_GOAL_SCAREWAIT, NME_GOAL_SCARE, NME_GOAL_NOTICE, NME_GOAL_SPOOKED})
        psyche->AddGoal(id, nullptr);
    psyche->BrainEnd();
    // The normal goal is the fallback the psyche returns to.
    psyche->gid_safegoal = NME_GOAL_POP_NORMAL;
}

// Maps the eight shared role ids to this enemy's goals and returns 1 when it did. Any other id is
// left unchanged and returns 0, so role() passes it through. The goal argument is not read, which
// is why TypeHandleMail can pass null.
int32_t zNMEPopper::GoalPick(xGoal*, int32_t& id, en_trantype&) {
    switch (id) {
    case NME_GOAL_ROLE_NORMAL:
        id = NME_GOAL_POP_NORMAL;
        return 1;
    case NME_GOAL_ROLE_SPOOKED:
        id = NME_GOAL_SPOOKED;
        return 1;
    case NME_GOAL_ROLE_NOTICE:
        id = NME_GOAL_NOTICE;
        return 1;
    case NME_GOAL_ROLE_AWARE:
        id = NME_GOAL_POP_AWARE;
        return 1;
    case NME_GOAL_ROLE_BATTLE:
        id = NME_GOAL_POP_BATTLE;
        return 1;
    case NME_GOAL_ROLE_WOUND:
        id = NME_GOAL_POP_WOUND;
        return 1;
    case NME_GOAL_ROLE_ATTACK:
        id = NME_GOAL_POP_ATTACK;
        return 1;
    case NME_GOAL_ROLE_TAUNT:
        id = NME_GOAL_TAUNT;
        return 1;
    default:
        return 0;
    }
}

// Returns the hash of a state name; each name it can produce is a state built in CreateAnimTable.
// An unlisted goal falls back to Idle.
uint32_t zNMEPopper::AnimPick(int32_t gid, en_npcgspot spot, xGoal*) {
    const char* name = "Idle";
    switch (gid) {
    case NME_GOAL_POP_NORMAL:
        name = "Idle";
        break;
    case NME_GOAL_POP_AWARE:
    case NME_GOAL_POP_BATTLE:
        name = "Idle_Alert";
        break;
    case NME_GOAL_POP_WOUND:
        // Damage that empties the hit points plays Defeat instead of Damage, matching the wound
        // goal's switch to the afterlife.
        name = hitPoints < 1 ? "Defeat" : "Damage";
        break;
    case NME_GOAL_POP_EVADE:
        name = "Move_Alert";
        break;
    case NME_GOAL_POP_ATTACK:
        // Spots 33 and 34 play the loop and spot 35 the ending; any other spot, entry included,
        // plays the preparation.
        name = spot == 33 || spot == 34 ? "Attack_Loop"
               : spot == 35             ? "Attack_Done"
                                        : "Attack_Prep";
        break;
    case NME_GOAL_SPOOKED:
        name = "Spook_Loop";
        break;
    case NME_GOAL_NOTICE:
        name = "Notice";
        break;
    case NME_GOAL_SCARE:
        name = spot == 35 ? "Scare_Done" : "Scare_Loop";
        break;
    case NME_GOAL_TAUNT:
        // The Victory animation plays only when the player's health is exactly zero.
        name = playerHealth() == 0 ? "Victory" : "Taunt";
        break;
    default:
        break;
    }
    return xStrHash(name);
}

xAnimTable* zNMEPopper::CreateAnimTable(xAnimTable* table) {
    // Reuses a caller's table when given one and adds the popper's states to it.
    if (table == nullptr)
        table = xAnimTableNew("zNMEPopper", 0);
    if (table == nullptr)
        return nullptr;
    struct st {
        const char* name;
        uint32_t flags;
        uint32_t user;
    };
    for (const st& s : {st{"Idle", 0x10, 1},
                        {"Move", 0x10, 1},
                        {"Scare_Loop", 0x10, 1},
                        {"Damage", 0x10, 1},
                        {"Defeat", 0x10, 1},
                        {"Attack_Loop", 0x10, 1},
                        {"Idle_Alert", 0x410, 0x2000001},
                        {"Move_Alert", 0x410, 0x2000001},
                        {"Spook_Loop", 0x410, 0x2000001},
                        {"Taunt", 0x410, 0x2000001},
                        {"Victory", 0x410, 0x2000001},
                        {"Scare_Done", 0, 1},
                        {"Notice", 0, 1},
                        {"Attack_Done", 0, 1},
                        {"PopDown", 0, 1},
                        {"Attack_Prep", 0x20, 1},
                        {"PopUp", 0, 0x4000001}})
        xAnimTableNewState(table, s.name, s.flags, s.user, 1.0f, nullptr, nullptr, 0.0f, nullptr,
                           nullptr, xAnimDefaultBeforeEnter, nullptr, nullptr);
    // The only explicit transition: Attack_Prep hands over to Attack_Loop, which is the animation
    // PopGunUpdate waits for.
    xAnimTableNewTransition(table, "Attack_Prep", "Attack_Loop", nullptr, nullptr, 0x10, 0, 0.0f,
                            0.0f, 0, 0, 0.2f, nullptr);
    return table;
}

int32_t zNMEPopper::TypeHandleMail(NMEMsg* mail) {
    if (mail == nullptr)
        return 0;
    if (mail->kind == NME_MSG_DAMAGE && mail->dataKind == NME_DATA_DAMAGE) {
        NMEDamageInfo& d = mail->data.damage;
        // Damage the popper is not vulnerable to is swallowed as handled, with no effect.
        if (!IsVulnerable(d.kind))
            return 1;
        // Kind 21 and kinds outside 1..24 return 0, leaving them to whoever handles unclaimed
        // mail.
        if (d.kind == 21 || d.kind < 1 || d.kind >= 25)
            return 0;
        if (psyche == nullptr)
            return 1;
        // Kind 6 skips the wound goal and hit points altogether and sends the popper straight to
        // the afterlife in mode 2.
        if (d.kind == 6) {
            if (auto* after = dynamic_cast<zNMEGoalDead*>(psyche->FindGoal(NME_GOAL_AFTERLIFE)))
                after->mode = 2;
            psyche->GoalSet(NME_GOAL_AFTERLIFE, 0);
            return 1;
        }
        // Hit points bottom out at 0. For example, 5 hit points and 7 damage give 0, so AnimPick
        // plays Defeat and the wound goal then moves on to the afterlife.
        hitPoints = std::max(0, hitPoints - d.amount);
        psyche->GoalSet(NME_GOAL_POP_WOUND, 0);
        return 1;
    }
    if (mail->kind == NME_MSG_SYSEVENT && mail->dataKind == NME_DATA_SYSEVENT) {
        NMESysEvent& e = mail->data.sysevent;
        if (e.event == POP_EVENT_SET_GROUP) {
            // The widget counts only as a scene object of the group kind; asset bytes or an
            // object of another kind leave the group as it was.
            xBase* b = e.widget.object;
            if (b != nullptr && b->kind == &xGroupKind)
                evadeGroup = reinterpret_cast<xGroup*>(b);
            return 1;
        }
        return DfltSysEventMail(&e);
    }
    if (mail->kind == NME_MSG_CHEER) {
        if (psyche == nullptr)
            return 1;
        const int32_t g = psyche->GIDOfActive();
        bool party = false;
        // The list ends at the sentinel goal id. A cheer counts only while the active goal appears
        // before that sentinel.
        for (int32_t i = 0; canPartyGoals[i] != NMEGoalID('E', 56); i++)
            party = party || canPartyGoals[i] == g;
        if (!party)
            return 1;
        int32_t id = NME_GOAL_ROLE_TAUNT;
        en_trantype k = GOAL_TRAN_SET;
        // The taunt is resolved through GoalPick, so it stays correct if the role mapping changes.
        // Its loop count is fixed at 3 before the set, and the keep-count option stops the set
        // from resetting it.
        GoalPick(nullptr, id, k);
        if (id == NME_GOAL_TAUNT) {
            if (auto* taunt = dynamic_cast<zNMEGoalLoopAnim*>(psyche->FindGoal(id))) {
                taunt->cnt_loop = 3;
                taunt->options |= NME_LOOP_KEEP_COUNT;
            }
        }
        psyche->GoalSet(id, 0);
        return 1;
    }
    return 0;
}

uint32_t zNMEPopper::VisionTarget(xEnt* target, int32_t, int32_t) const {
    // Code 8 means lost. It is returned when a global flag bit is set, when detection is off, when
    // there is no config, or when either matrix is missing.
    if ((NME::GlobalData::flg_wonder & 0x1) != 0 || detectMode == 0 || cfgPop == nullptr)
        return 8;
    const xMat4x3* w = worldOf(this);
    if (target == nullptr || target->model == nullptr || target->model->Mat == nullptr ||
        w == nullptr)
        return 8;
    // Only horizontal distance counts; height differences are ignored.
    xVec3 d = target->model->Mat->pos - w->pos;
    d.y = 0.0f;
    const float dist = d.length();
    const Popper::Config::Record& c = *cfgPop;
    // The lose range is enforced up front only when detection and fight modes are both 1.
    if (detectMode == 1 && fightMode == 1 && dist > c.rng_lose)
        return 8;
    // Code 2, too close, wins over every attack code; the battle goal answers it by evading.
    if (dist < c.rng_tooClose)
        return 2;
    if (fightMode != 0) {
        // Faced means the player lies within about 16 degrees of the popper's forward axis (cosine
        // 0.96). It is computed from the unnormalised offset divided by its length.
        const bool faced = dist > 0.0f && xVec3Dot(&d, &w->at) / dist >= 0.96f;
        // Fight mode 2 treats any distance as attack range. Both attack bands give 1 when the
        // popper is not facing the player, which the battle goal neither attacks on nor leaves.
        if (fightMode == 2 || dist < c.rng_attack)
            return faced ? 0 : 1;
        if (dist < c.rng_farAttack)
            return faced ? 3 : 1;
    }
    if (detectMode == 2)
        return 4;
    // Outside fight checks, mode 2 always returns 4. Otherwise the code is 4 within watch range, 5
    // within lose range and 8 beyond.
    return dist < c.rng_watch ? 4 : (dist < c.rng_lose ? 5 : 8);
}

zMovePoint* zNMEPopper::PickEvadePoint(zMovePoint* current) {
    // Without a group the popper follows its move-point path. It stays at the current point when
    // the path has no next point.
    if (evadeGroup == nullptr) {
        if (current == nullptr)
            return MvptFirstFollow();
        zMovePoint* next = nullptr;
        xVec3 dir{};
        zMovePointGetNext(current, nullptr, &next, &dir);
        return next != nullptr ? next : current;
    }
    const uint32_t n = xGroupGetCount(evadeGroup);
    if (n == 0)
        return nullptr;
    const xMat4x3* w = worldOf(this);
    if (w == nullptr)
        return nullptr;
    xVec3 toPlayer{0.0f, 0.0f, 0.0f};
    if (globals.player.ent != nullptr && globals.player.ent->model != nullptr &&
        globals.player.ent->model->Mat != nullptr)
        toPlayer = globals.player.ent->model->Mat->pos - w->pos;
    toPlayer.y = 0.0f;
    // With the player absent or standing on the popper, the forward axis stands in as the
    // direction to avoid.
    if (toPlayer.length2() < 0.00001f)
        toPlayer = w->at;
    else
        toPlayer = toPlayer * (1.0f / toPlayer.length());
    zMovePoint* away = nullptr;
    zMovePoint* toward = nullptr;
    float dAway = 0.0f, dToward = 0.0f;
    for (uint32_t i = 0; i < n; i++) {
        xBase* b = xGroupGetItemPtr(evadeGroup, i);
        // A member is a hole only when its kind says it is a move point.
        if (b == nullptr || b->kind != &zMovePointKind)
            continue;
        zMovePoint* hole = reinterpret_cast<zMovePoint*>(b);
        // The hole being left is never chosen again, nor is any hole closer than one unit.
        if (hole == current)
            continue;
        xVec3 d = *zMovePointGetPos(hole) - w->pos;
        d.y = 0.0f;
        const float len = d.length();
        if (len < 1.0f)
            continue;
        d = d * (1.0f / len);
        // A hole within 60 degrees of the player's direction (cosine 0.5) is "toward". The nearest
        // "away" hole wins, and the nearest "toward" hole is used only when no away hole exists.
        // For example, a hole 3 units ahead toward the player loses to one 10 units behind. The
        // result is null when every member was skipped.
        if (xVec3Dot(&d, &toPlayer) > 0.5f) {
            if (toward == nullptr || len < dToward) {
                toward = hole;
                dToward = len;
            }
        } else if (away == nullptr || len < dAway) {
            away = hole;
            dAway = len;
        }
    }
    return away != nullptr ? away : toward;
}

void zNMEPopper::MoveToNewHole() {
    evadePrev = evadeCur;
    evadeCur = PickEvadePoint(evadeCur);
    // When the pick returns the same hole, the previous hole is cleared so that no lid is moved
    // for a hole the popper never left.
    if (evadePrev == evadeCur)
        evadePrev = nullptr;
}

xEnt* zNMEPopper::LidOf(zMovePoint* hole) {
    if (hole == nullptr || hole->base.link == nullptr)
        return nullptr;
    // Returns the first link carrying the lid event whose target is a simple object; links to any
    // other kind are passed over.
    for (uint32_t i = 0; i < hole->base.linkCount; i++) {
        const xLinkAsset& l = hole->base.link[i];
        if (l.dstEvent != POP_EVENT_LID)
            continue;
        xBase* b = zSceneFindObject(l.dstAssetID);
        // A simple object by its kind, whatever the base-type byte says.
        if (b != nullptr && b->kind == &zEntSimpleObjKind)
            return reinterpret_cast<xEnt*>(b);
    }
    return nullptr;
}

void zNMEPopper::LidStart(int32_t slot, xEnt* lid) {
    // Slot 0 moves the lid of the hole being reached and slot 1 the lid of the hole being left.
    // Restarting a slot replaces its lid.
    if (slot < 0 || slot > 1 || lid == nullptr)
        return;
    lids[slot] = lid;
    tmr_lids[slot] = 1.0f;
}

void zNMEPopper::LidUpdate(float dt) {
    for (int32_t k = 0; k < 2; k++) {
        xEnt* lid = lids[k];
        if (lid == nullptr)
            continue;
        tmr_lids[k] = std::max(tmr_lids[k] - dt, -1.0f);
        // The timer runs from 1 down. Slot 0 flips t, so its lid moves from rest out to the full
        // offset, while slot 1 moves back from the offset to rest. The smoothstep gives 0.5 at the
        // halfway point; for example, slot 1 after 0.5 s sits at half the offset.
        float t = std::clamp(tmr_lids[k], 0.0f, 1.0f);
        if (k == 0)
            t = 1.0f - t;
        const float s = t * t * (3.0f - 2.0f * t);
        if (lid->model != nullptr && lid->model->Mat != nullptr && lid->asset != nullptr) {
            const xEntAsset& a = *lid->asset;
            const xVec3 P{a.pos[0], a.pos[1], a.pos[2]};
            // The lid is positioned from its asset's placement, not from its current position, so
            // replaying a slot never accumulates offsets.
            lid->model->Mat->pos = P + Popper::LidParm::vec_lidOffset * s;
        }
        // The frame the timer goes negative still applies the clamped end pose before the lid is
        // released.
        if (tmr_lids[k] < 0.0f)
            lids[k] = nullptr;
    }
}

void zNMEPopper::PopGunUpdate(float) {
    // cnt_rocks is armed by the attack goal's Enter. Any launch zeroes it, so one volley fires per
    // attack; if every hazard acquire fails, it retries on the next frame.
    if (cnt_rocks < 1 || cfgPop == nullptr)
        return;
    // Only 0.15 s into the attack's loop animation.
    const xAnimSingle* s = AnimCurSingle();
    if (s == nullptr || NMEGoal_CurAnim(this) != xStrHash("Attack_Loop") || s->Time < 0.15f)
        return;
    xMat4x3* w = worldOf(this);
    if (w == nullptr)
        return;
    const Popper::Config::Record& c = *cfgPop;
    // The muzzle: bone 30 plus the offset. A model without bone 30 fires from its body's
    // centre (its bound's), not from its origin: that lies on the hole's floor, where every
    // rock would meet the ground the moment it starts and burst there.
    xVec3 local = bnd_info.sphereOffset + PopAttack::vec_boneOffset;
    if (POP_GUN_BONE < static_cast<int32_t>(ent.model->BoneCount) + 1)
        local = ent.model->Mat[POP_GUN_BONE].pos + PopAttack::vec_boneOffset;
    xVec3 muzzle{};
    xMat4x3Toworld(&muzzle, w, &local);

    // Aims at the player's bound centre only when that direction is within about 41 degrees of
    // forward (cosine 0.75); otherwise the volley goes straight ahead.
    xVec3 aim = w->at;
    if (globals.player.ent != nullptr) {
        xVec3 d = boundCentre(*globals.player.ent) - muzzle;
        const float len = d.length();
        if (len >= 0.1f) {
            d = d * (1.0f / len);
            if (xVec3Dot(&d, &w->at) >= 0.75f)
                aim = d;
        }
    }
    const int32_t n = c.cnt_volley;
    const xVec3 up{0.0f, 1.0f, 0.0f};
    xVec3 side{};
    xVec3Cross(&side, &up, &aim);
    // Rocks fan from +wid_fan to -wid_fan. With three rocks and a width of 0.75, the spacing is
    // 0.75 and the offsets are 0.75, 0 and -0.75. A single rock uses a divisor of 1 and sits at
    // +wid_fan.
    const float spread = 2.0f * c.wid_fan / static_cast<float>(std::max(1, n - 1));
    bool launched = false;
    for (int32_t i = 0; i < n; i++) {
        zNMEHazard* h = HAZ_Acquire();
        if (h == nullptr)
            continue;
        if (h->ConfigHelper(c.haz_rock) == 0) {
            h->Discard();
            continue;
        }
        h->owner = &ent.base;
        // Only the middle rock, index n/2, goes without option bit 0x1.
        if (i != n / 2)
            h->options |= 0x1;
        const float lateral = c.wid_fan - static_cast<float>(i) * spread;
        // r lies in [0, 1), so the target is raised by up to hgt_jitter.
        const float r = static_cast<float>(xrand_GenRandInt32()) * (1.0f / 4294967296.0f);
        const xVec3 target = muzzle + aim * c.rng_rock + side * lateral + up * (c.hgt_jitter * r);
        // u runs from -1 for the first rock to +1 for the last. The speed factor is therefore 1.0
        // at the centre and 0.95 at the edges.
        const float u =
            2.0f * (static_cast<float>(i) / static_cast<float>(std::max(1, n - 1)) - 0.5f);
        const float speed = c.spd_rock * (0.95f + 0.05f * (1.0f - u * u));
        // Flight time is range over speed, with at least 0.25 s. For example, a range of 20 at
        // speed 10 gives 2 s for the middle rock.
        const float life = std::max(0.25f, c.rng_rock / speed);
        h->remaining = life;
        h->life = life;
        h->pos = muzzle;
        if (h->model != nullptr && h->model->Mat != nullptr)
            h->model->Mat->pos = muzzle;
        HAZLobber::TargetSet(h, target);
        h->flags |= HAZ_FLAG_STARTED | HAZ_FLAG_FIRSTFRAME;
        cnt_rocks = 0;
        launched = true;
    }
    if (launched)
        cnt_volleys++;
    NMEZap_PlayRow(this, 2);
}

void zNMEPopper::Process(float dt) {
    xMat4x3* mat = worldOf(this);
    xMat4x3 before{};
    // The matrix is captured before the goals move the popper, so collision sees this frame's
    // motion.
    if (colChk != 0 && mat != nullptr)
        before = *mat;
    if (psyche != nullptr)
        psyche->Timestep(dt, nullptr);
    if (IsAlive()) {
        LidUpdate(dt);
        Common_TimerUpd(dt);
        ShadStufUpdate();
    } else if ((flg_shadow & 0x2) != 0) {
        ShadStufIAmDead();
        shadowFade = 0.0f;
    }
    if (colChk != 0) {
        xEntFrame frame = {};
        xEntFrame* was = ent.frame;
        frame.prevTransform = before;
        if (mat != nullptr)
            frame.transform = *mat;
        // The stack frame is swapped in only for RunCollision. It must be put back, since it dies
        // when Process returns.
        ent.frame = &frame;
        RunCollision(dt);
        ent.frame = was;
    }
}

void zNMEPopper::BUpdate(xVec3* pos) {
    // Without a position, the bound is refreshed around its current sphere centre.
    xVec3 p = pos != nullptr ? *pos : ent.bound.sph.center;
    bnd_info.UpdateBound(&ent.bound, this, &p);
}

float zNMEPopper::HealthRatio() {
    // Gives 0 without a config or a positive maximum, to avoid a divide by zero. For example, 3 of
    // 6 hit points give 0.5.
    if (cfgPop == nullptr || cfgPop->hitPoints <= 0)
        return 0.0f;
    const float r = static_cast<float>(hitPoints) / static_cast<float>(cfgPop->hitPoints);
    return r < 0.0f ? 0.0f : (r > 1.0f ? 1.0f : r);
}

// ---- The goals ----------------------------------------------------------------------------------

int32_t zNMEGoalPopNormal::Process(en_trantype* kind, float dt, void* data) {
    zNMEPopper* p = popperOf(this);
    firstFrameAnim(this);
    // The notice check needs a living player, a code of 4 or less, and xUtil_yesno(0.8f) returning
    // false on this frame.
    if (p != nullptr && playerHealth() >= 1 && !xUtil_yesno(0.8f) && playerCode(p) <= 4)
        return role(this, NME_GOAL_ROLE_NOTICE, GOAL_TRAN_SET, kind);
    return zNMEGoalCommon::Process(kind, dt, data);
}

int32_t zNMEGoalPopAware::Process(en_trantype* kind, float dt, void* data) {
    zNMEPopper* p = popperOf(this);
    if (p != nullptr && !xUtil_yesno(0.8f)) {
        // Codes 3 to 5 keep the popper aware, facing the player. Codes 6 to 8 drop it back to
        // normal, and codes below 3 send it to battle.
        if (playerHealth() < 1)
            return role(this, NME_GOAL_ROLE_TAUNT, GOAL_TRAN_SET, kind);
        const uint32_t code = playerCode(p);
        if (code > 5)
            return role(this, NME_GOAL_ROLE_NORMAL, GOAL_TRAN_SET, kind);
        if (code < 3)
            return role(this, NME_GOAL_ROLE_BATTLE, GOAL_TRAN_SET, kind);
    }
    if (p != nullptr)
        p->MatFacePlayer(dt, kPi, 1);
    firstFrameAnim(this);
    return zNMEGoalCommon::Process(kind, dt, data);
}

int32_t zNMEGoalPopBattle::Enter(float dt, void* data) {
    zNMEGoalCommon::Enter(dt, data);
    // A negative timer lets the first attack-range sighting attack at once.
    tmr_attack = -1.0f;
    return 0;
}

int32_t zNMEGoalPopBattle::ChkTranCases(en_trantype* kind) {
    zNMEPopper* p = popperOf(this);
    if (p == nullptr)
        return 0;
    // The order matters: a dead player leads to a taunt, the player's damage window to a pushed
    // taunt, being too close to an evade, a lost player to normal, and a ready cooldown to a
    // pushed attack.
    if (playerHealth() < 1)
        return role(this, NME_GOAL_ROLE_TAUNT, GOAL_TRAN_SET, kind);
    const float invuln = globals.player.damageTimer;
    const float taunt = p->cfgStandard != nullptr ? p->cfgStandard->values[0] : 0.25f;
    // The taunt is pushed, so the battle goal resumes. It applies only while the player's damage
    // timer is between the config value and 1, and the player is more than 8.5 units away
    // horizontally (72.25 squared).
    if (invuln > taunt && invuln < 1.0f && p->XZDstSqToPlayer(nullptr, nullptr) > 8.5f * 8.5f)
        return role(this, NME_GOAL_ROLE_TAUNT, GOAL_TRAN_PUSH, kind);
    const uint32_t code = playerCode(p);
    if (code == 2) {
        // The hole is picked before the evade goal is entered, so the evade goal's Enter opens the
        // lid on the hole being left.
        p->MoveToNewHole();
        *kind = GOAL_TRAN_SET;
        return NME_GOAL_POP_EVADE;
    }
    if (code > 3)
        return role(this, NME_GOAL_ROLE_NORMAL, GOAL_TRAN_SET, kind);
    if ((code == 0 || code == 3) && tmr_attack < 0.0f && p->cfgPop != nullptr) {
        // The cooldown restarts on each attack and is pushed so the battle goal resumes afterward.
        tmr_attack = p->cfgPop->tym_cool;
        return role(this, NME_GOAL_ROLE_ATTACK, GOAL_TRAN_PUSH, kind);
    }
    return 0;
}

int32_t zNMEGoalPopBattle::Process(en_trantype* kind, float dt, void* data) {
    const int32_t next = ChkTranCases(kind);
    if (next != 0)
        return next;
    // The cooldown counts down only on frames when no transition was taken.
    tmr_attack = std::max(tmr_attack - dt, -1.0f);
    if (zNMEPopper* p = popperOf(this))
        p->MatFacePlayer(dt, kPi, 1);
    return zNMEGoalCommon::Process(kind, dt, data);
}

int32_t zNMEGoalPopAttack::Enter(float dt, void* data) {
    if (zNMEPopper* p = popperOf(this))
        p->cnt_rocks = p->cfgPop != nullptr ? p->cfgPop->cnt_volley : 0;
    return zNMEGoalLoopAnim::Enter(dt, data);
}

int32_t zNMEGoalPopAttack::Process(en_trantype* kind, float dt, void* data) {
    zNMEPopper* p = popperOf(this);
    if (p == nullptr)
        return zNMEGoalLoopAnim::Process(kind, dt, data);
    p->PopGunUpdate(dt);
    // When the loop goal reports it is finished, the attack pops back to the goal beneath it.
    if (GoalLoop_Process(p, dt) != 0) {
        *kind = GOAL_TRAN_POP;
        return 0;
    }
    return 0;
}

int32_t zNMEGoalPopWound::Process(en_trantype* kind, float dt, void* data) {
    zNMEPopper* p = popperOf(this);
    if (p != nullptr && animEnds(p, dt)) {
        *kind = GOAL_TRAN_SET;
        // A dead popper moves the lid of the hole it is in and goes to the afterlife. A living one
        // picks a new hole and evades.
        if (p->hitPoints < 1) {
            p->LidStart(1, zNMEPopper::LidOf(p->evadeCur));
            return NME_GOAL_AFTERLIFE;
        }
        p->MoveToNewHole();
        return NME_GOAL_POP_EVADE;
    }
    return zNMEGoalCommon::Process(kind, dt, data);
}

int32_t zNMEGoalPopEvade::Enter(float dt, void* data) {
    zNMEPopper* p = popperOf(this);
    if (p != nullptr) {
        // Makes sure a hole exists, because the popper can be sent here without one.
        if (p->evadeCur == nullptr) {
            p->evadePrev = nullptr;
            p->evadeCur = p->PickEvadePoint(nullptr);
        }
        p->LidStart(1, zNMEPopper::LidOf(p->evadePrev));
        // Collision is switched off for the dive and travel; Exit restores it.
        p->colChk = 0;
        p->colPen = 0;
        p->ent.collCheckMask = 0;
        p->ent.collPenMask = 0;
        p->ent.physFlags = 0;
        if (xMat4x3* w = worldOf(p))
            pos_last = w->pos;
        p->AnimStart(xStrHash("PopDown"), 1);
    }
    // Negative timers make the first tick of each effect fire on the first frame.
    tmr_trail = tmr_gas = tmr_fount = -1.0f;
    phase = PHASE_DOWN;
    return zNMEGoalCommon::Enter(dt, data);
}

int32_t zNMEGoalPopEvade::Exit(float dt, void* data) {
    if (zNMEPopper* p = popperOf(this)) {
        // Shows the popper again, because leaving during travel would otherwise leave it hidden.
        xEntShow(&p->ent);
        NMEGoal_RestoreCollision(p);
    }
    return zNMEGoalCommon::Exit(dt, data);
}

int32_t zNMEGoalPopEvade::Process(en_trantype* kind, float dt, void* data) {
    zNMEPopper* p = popperOf(this);
    xMat4x3* w = worldOf(p);
    if (p == nullptr || w == nullptr)
        return zNMEGoalCommon::Process(kind, dt, data);
    const PopEvadeFX& fx = Popper_EvadeFX(p->typeId);
    // Read before any animation is started this frame, so it refers to the previous phase's
    // animation.
    const bool ends = animEnds(p, dt);
    switch (phase) {
    case PHASE_DOWN:
        if (tick(tmr_gas, dt)) {
            fx.gasGround.Fountain(&w->pos, nullptr);
            cnt_gas++;
        }
        p->MatFacePlayer(dt, kPi, 1);
        if (ends) {
            p->AnimStart(xStrHash("Move_Alert"), 1);
            phase = PHASE_TRAVEL;
        }
        break;
    case PHASE_TRAVEL: {
        xEntHide(&p->ent);
        zMovePoint* hole = p->evadeCur;
        const float speed = p->cfgPop != nullptr ? p->cfgPop->spd_travel : 20.0f;
        // With no hole to go to, it pops up where it is.
        const bool there =
            hole == nullptr || p->MatMoveToPos(zMovePointGetPos(hole), dt, speed, 0, -1.0f) != 0;
        if (tick(tmr_trail, dt)) {
            // The trail spans from last frame's position to this one, because pos_last is
            // refreshed at the end of every phase.
            fx.evadeTrail.EmitLineUp(&pos_last, &w->pos, &w->up, 1.0f, -1, -100000.0f);
            cnt_trail++;
        }
        zFX_SpawnBubbleTrail(&w->pos, 1);
        if (there) {
            xEntShow(&p->ent);
            p->AnimStart(xStrHash("PopUp"), 1);
            phase = PHASE_UP;
            if (hole != nullptr) {
                // The arrival event reaches the hole before the lid starts moving.
                zEntEvent(&p->ent.base, 0, &hole->base, POP_EVENT_ARRIVE, nullptr,
                          xParamWidget::none(), 0, FORCE_EVENT_ALWAYS);
                p->LidStart(0, zNMEPopper::LidOf(hole));
            }
        }
        break;
    }
    default:
        if (tick(tmr_fount, dt))
            fx.gasFount.Fountain(&w->pos, nullptr);
        if (tick(tmr_gas, dt)) {
            fx.gasGround.Fountain(&w->pos, nullptr);
            cnt_gas++;
        }
        p->MatFacePlayer(dt, kPi, 1);
        // The pop-up phase hands over to battle once the PopUp animation ends.
        if (ends)
            return role(this, NME_GOAL_ROLE_BATTLE, GOAL_TRAN_SET, kind);
        break;
    }
    pos_last = w->pos;
    return zNMEGoalCommon::Process(kind, dt, data);
}
