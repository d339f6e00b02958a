// Small pieces both Korvish fights' goals use: the player as the goals see him, the
// animation clock, the goal transitions through the boss's role map, and the taunt rule; and
// the stage flow both bosses run: stage ends, death, health spent, and their mail.
#pragma once

#include "core/anim/xAnim.h"
#include "core/behave/xBehaveMgr.h"
#include "core/entity/xEnt.h"
#include "core/group/xGroup.h"
#include "core/model/xModel.h"
#include "core/util/xAssetView.h"
#include "game/boss/zNMEKorvish.h"
#include "game/camera/zBossCam_Binary.h"
#include "game/camera/zCamera.h"
#include "game/enemy/goals/zNMEGoalGeneric.h"
#include "game/enemy/goals/zNMEGoalLoopAnim.h"
#include "game/enemy/zNMECommon.h"
#include "game/enemy/zNMEHealthMeter.h"
#include "game/enemy/zNMEMsg.h"
#include "game/enemy/zNMESupport.h"
#include "game/event/zEvent.h"
#include "game/player/zEntCruiseBubble.h"
#include "game/player/zPlayer.h"
#include "game/zGlobals.h"

#include <cstdint>

namespace KorvishShared {

// The player's model position, or null without a model.
inline const xVec3* PlayerPos() {
    const xEnt* p = globals.player.ent;
    if (p == nullptr || p->model == nullptr || p->model->Mat == nullptr)
        return nullptr;
    return &p->model->Mat->pos;
}

// The current character's health; 0 without one.
inline int32_t PlayerHealth() {
    const zPlayerGlobals& p = globals.player;
    return p.currentCharData != nullptr ? p.currentCharData->Health : 0;
}

inline float AnimTime(const zNMECommon* nme) {
    const xAnimSingle* s = nme->AnimCurSingle();
    return s != nullptr ? s->Time : 0.0f;
}

// Whether the current animation ends within dt.
inline bool AnimEnds(const zNMECommon* nme, float dt) {
    return AnimTime(nme) + dt >= nme->AnimDuration(nullptr);
}

// A goal's transition through the boss's role map.
inline int32_t Role(zNMEGoalCommon* g, int32_t r, en_trantype tran, en_trantype* kind) {
    int32_t id = r;
    en_trantype k = tran;
    if (zNMECommon* nme = g->NME())
        nme->GoalPick(g, id, k);
    *kind = k;
    g->flg_info &= static_cast<uint8_t>(~(NME_GOAL_STEP_ENTERED | NME_GOAL_STEP_RESUMED));
    return id;
}

// A goal's transition to a goal named directly (or a pop).
inline int32_t Direct(zNMEGoalCommon* g, int32_t id, en_trantype tran, en_trantype* kind) {
    *kind = tran;
    g->flg_info &= static_cast<uint8_t>(~(NME_GOAL_STEP_ENTERED | NME_GOAL_STEP_RESUMED));
    return id;
}

// Whether the goal is the lowest of the stack.
inline bool AtBottom(const xGoal* g) {
    const xPsyche* psy = g->GetPsyche();
    return psy != nullptr && psy->staktop >= 0 && psy->goalstak[0] == g;
}

// Back to the fight from a goal that is over: Battle when the goal is the lowest of the
// stack, else a pop to the goal it was pushed on.
inline int32_t BackToBattle(zNMEGoalCommon* g, en_trantype* kind) {
    if (AtBottom(g))
        return Role(g, NME_GOAL_ROLE_BATTLE, GOAL_TRAN_SET, kind);
    return Direct(g, 0, GOAL_TRAN_POP, kind);
}

// The taunt condition: the player beaten, or hurt by the world while 10 or more away.
inline bool TauntCondition(const zNMECommon* boss) {
    if (PlayerHealth() == 0)
        return true;
    if (globals.player.damageTimer < 0.25f)
        return false;
    xVec3 d{};
    return boss->XZDstSqToPlayer(&d, nullptr) >= 100.0f;
}

// The word at `offset` of the enemy's dynamic record; 0 when the record's fixed part (its bytes
// before the links) does not hold it.
inline uint32_t RecordWord(const zNMECommon* nme, uint32_t offset) {
    const uint64_t links = 32u * uint64_t(nme->ent.base.linkCount);
    if (nme->dynAsset == nullptr || uint64_t(nme->dynAssetSize) < links)
        return 0;
    if (uint64_t(nme->dynAssetSize) - links < uint64_t(offset) + 4)
        return 0;
    const xAssetView rec(const_cast<void*>(nme->dynAsset), nme->dynAssetSize);
    return rec.u32(offset);
}

// The scene object as a group, when its kind row says it is one.
inline xGroup* AsGroup(xBase* b) {
    return b != nullptr && b->kind == &xGroupKind ? reinterpret_cast<xGroup*>(b) : nullptr;
}

// ---- the stage flow ---------------------------------------------------------------------------
// `Boss` is either fight's boss: its `stageIndex`, `health`, `evadeGroup`, `psyche`, and its
// `SetStage`, `SendStageEnded` and `Die`. What differs between the fights is passed in.

// The end of stage 2, 3 or 4 sent to the boss himself: the stage's own ended event and the
// general one, the stage's own first when `ownFirst`. Other stages send nothing.
inline void SendStageEnded(zNMECommon* boss, int32_t stage, bool ownFirst) {
    uint32_t ended = 0;
    switch (stage) {
    case 2:
        ended = KOR_EVENT_A_ENDED;
        break;
    case 3:
        ended = KOR_EVENT_B_ENDED;
        break;
    case 4:
        ended = KOR_EVENT_C_ENDED;
        break;
    default:
        return;
    }
    xBase* me = &boss->ent.base;
    zEntEvent(me, me, ownFirst ? ended : uint32_t(KOR_EVENT_STAGE_ENDED));
    zEntEvent(me, me, ownFirst ? uint32_t(KOR_EVENT_STAGE_ENDED) : ended);
}

// The start of stage 2, 3 or 4 sent to the boss himself: the general began event, then the
// stage's own. Other stages send nothing.
inline void SendStageBegan(zNMECommon* boss, int32_t stage) {
    uint32_t began = 0;
    switch (stage) {
    case 2:
        began = KOR_EVENT_A_BEGAN;
        break;
    case 3:
        began = KOR_EVENT_B_BEGAN;
        break;
    case 4:
        began = KOR_EVENT_C_BEGAN;
        break;
    default:
        return;
    }
    xBase* me = &boss->ent.base;
    zEntEvent(me, me, KOR_EVENT_STAGE_BEGAN);
    zEntEvent(me, me, began);
}

// Death: the dead goal `deadGoal` set (in its mode 2), then stage 5.
template <class Boss> void Die(Boss* boss, int32_t deadGoal) {
    if (boss->psyche != nullptr) {
        if (auto* dead = dynamic_cast<zNMEGoalDead*>(boss->psyche->FindGoal(deadGoal)))
            dead->mode = 2;
        boss->psyche->GoalSet(deadGoal, 0);
    }
    boss->SetStage(5);
}

// Health spent (never below 0); at 0 the stage ends, and at the end of stage 4 he dies.
// Whether he died.
template <class Boss> bool SpendHealth(Boss* boss, int32_t amount) {
    boss->health -= amount;
    if (boss->health < 0)
        boss->health = 0;
    if (boss->health >= 1)
        return false;
    const int32_t stage = boss->stageIndex;
    boss->SendStageEnded();
    if (stage == 4) {
        boss->Die();
        return true;
    }
    return false;
}

// Damage by kind: 0 and 21 refused, 12 taken and ignored, 6 death, 1..24 the kind's amount
// spent with the hit reaction `damageGoal` unless he died, others refused.
template <class Boss> int32_t MailDamage(Boss* boss, NMEDamageInfo* dmg, int32_t damageGoal) {
    const int32_t k = dmg->kind;
    if (k == 0 || k == 21)
        return 0;
    if (k == 12)
        return 1;
    if (k == 6) {
        boss->Die();
        return 1;
    }
    if (k < 1 || k > 24)
        return 0;
    // The kind decides what a hit costs, never the number the mail carries (a scripted hit
    // carries its parameter, another enemy's blast -1).
    if (!boss->SpendHealth(NMEC_DmgAmtForAttack(k, nullptr)) && boss->psyche != nullptr)
        boss->psyche->GoalSet(damageGoal, 0);
    return 1;
}

// The stage-set event's stage from its parameter. The parameter is data: compared before it
// is truncated, so that no value (huge, infinite, not a number) is turned into an integer it
// does not fit.
inline int32_t StageFromParam(float param) {
    const float p = param + 0.1f;
    if (!(p >= 1.0f))
        return 1;
    if (p < 5.0f)
        return static_cast<int32_t>(p) + 1;
    return 0;
}

// The boss's own events: the stage set, the evade group; the rest as any enemy's.
template <class Boss> int32_t MailSys(Boss* boss, NMESysEvent* ev) {
    switch (ev->event) {
    case KOR_EVENT_STAGE_SET:
        boss->SetStage(StageFromParam(ev->param[0]));
        return 1;
    case KOR_EVENT_MOVEPOINT_GROUP:
        // Only a group object; asset bytes or another kind give no group.
        boss->evadeGroup = AsGroup(ev->widget.object);
        return 1;
    default:
        return boss->DfltSysEventMail(ev);
    }
}

// Mail: engine events and damage, each with its data; anything else unanswered.
template <class Boss> int32_t HandleMail(Boss* boss, NMEMsg* msg) {
    if (msg == nullptr)
        return 0;
    if (msg->kind == NME_MSG_SYSEVENT && msg->dataKind == NME_DATA_SYSEVENT)
        return boss->KorMailSys(&msg->data.sysevent);
    if (msg->kind == NME_MSG_DAMAGE && msg->dataKind == NME_DATA_DAMAGE)
        return boss->KorMailDamage(&msg->data.damage);
    return 0;
}

// ---- the boss camera --------------------------------------------------------------------------

// The model's position, or null without a model.
inline const xVec3* ModelPos(const zNMECommon* nme) {
    return nme->ent.model != nullptr && nme->ent.model->Mat != nullptr ? &nme->ent.model->Mat->pos
                                                                       : nullptr;
}

// The boss camera made from its 15 settings (from the rest distance on), priority 5, a blend
// of 1 s, handed to the cruise bubble as its launch camera.
inline void CameraCreate(zBossCam_Binary& cam, const float* cfg) {
    float* dst = &cam.rest_distance;
    for (int32_t i = 0; i < 15; i++)
        dst[i] = cfg[i];
    cam.create();
    cam.priority = 5;
    cam.blend_time = 1.0f;
    cruise_bubble::xCamLaunchCam = &cam;
}

// The camera switch to the mode wanted: mode 2 is the boss camera in the group with the cruise
// bubble's camera hooks installed; leaving it takes both away.
inline void CameraSwitch(zBossCam_Binary& cam, int32_t wanted, int32_t& now) {
    if (wanted == now)
        return;
    if (now == 2) {
        cruise_bubble::Cam_Launch = nullptr;
        cruise_bubble::Cam_Return = nullptr;
        if (gCameraGroup != nullptr)
            gCameraGroup->remove(cam, false);
    }
    if (wanted == 2) {
        cruise_bubble::Cam_Launch = cruise_bubble::xCamLaunch;
        cruise_bubble::Cam_Return = cruise_bubble::xCamReturn;
        if (gCameraGroup != nullptr)
            gCameraGroup->add(cam, false);
    }
    now = wanted;
}

// The camera's two targets: the player, the boss.
inline void CameraTargets(zBossCam_Binary& cam, const zNMECommon* boss) {
    cam.target_a = PlayerPos();
    cam.target_b = ModelPos(boss);
    cam.target_b_radius = 5.0f;
}

// The cruise bubble's camera hooks and launch camera cleared, the camera out of the group,
// its override hook cleared, the camera destroyed.
inline void CameraDestroy(zBossCam_Binary& cam) {
    cruise_bubble::Cam_Launch = nullptr;
    cruise_bubble::Cam_Return = nullptr;
    // The launch camera is about to go: the cruise bubble keeps no reference to it.
    if (cruise_bubble::xCamLaunchCam == &cam)
        cruise_bubble::xCamLaunchCam = nullptr;
    if (gCameraGroup != nullptr)
        gCameraGroup->remove(cam, true);
    cam.override_cb = nullptr;
    cam.override_context = nullptr;
    cam.destroy();
}

// The fight's own goals for the roles the generic goals ask for: aware and battle both give
// the battle goal. Whether the role is one of them.
struct RoleGoals {
    int32_t normal, battle, damage, attack, taunt;
};
inline int32_t GoalForRole(int32_t& id, const RoleGoals& goals) {
    switch (id) {
    case NME_GOAL_ROLE_NORMAL:
        id = goals.normal;
        return 1;
    case NME_GOAL_ROLE_AWARE:
    case NME_GOAL_ROLE_BATTLE:
        id = goals.battle;
        return 1;
    case NME_GOAL_ROLE_WOUND:
        id = goals.damage;
        return 1;
    case NME_GOAL_ROLE_ATTACK:
        id = goals.attack;
        return 1;
    case NME_GOAL_ROLE_TAUNT:
        id = goals.taunt;
        return 1;
    default:
        return 0;
    }
}

// Damage mail to a goal that starts no reaction: the kind's amount spent (only for damage of
// kind 13 when `onlyKind13`); any damage mail taken.
template <class Boss> int32_t SpendOnDamageMail(Boss* boss, NMEMsg* mail, bool onlyKind13) {
    if (boss == nullptr || mail == nullptr || mail->kind != NME_MSG_DAMAGE ||
        mail->dataKind != NME_DATA_DAMAGE)
        return 0;
    if (!onlyKind13 || mail->data.damage.kind == 13)
        boss->SpendHealth(NMEC_DmgAmtForAttack(mail->data.damage.kind, nullptr));
    return 1;
}

// ---- the normal goal --------------------------------------------------------------------------
// Both fights' Normal: the boss waits for the player, his idle restarted while the goal's
// wanted mark is set; leaving it begins the stage.

// The wanted mark: the goal's idle restarted while it is set.
constexpr uint8_t kAnimWanted = 0x01;

inline int32_t NormalEnter(zNMEGoalCommon* g, float dt, void* data) {
    g->zNMEGoalCommon::Enter(dt, data);
    g->flg_unused |= kAnimWanted;
    return 0;
}

// Aware of the player once he is in reach (rating under 5); else the idle, started by
// `start(goal id, spot)` while wanted.
template <class Boss, class Start>
int32_t NormalProcess(zNMEGoalCommon* g, Boss* boss, Start start, en_trantype* kind, float dt,
                      void* data) {
    if (boss == nullptr)
        return g->zNMEGoalCommon::Process(kind, dt, data);
    if (boss->VisionTarget(globals.player.ent, 0, 0) < 5)
        return Role(g, NME_GOAL_ROLE_AWARE, GOAL_TRAN_SET, kind);
    if (g->flg_unused & kAnimWanted)
        g->anid = start(g->GetID(), NME_GSPOT_START);
    const int32_t r = g->zNMEGoalCommon::Process(kind, dt, data);
    g->flg_unused &= static_cast<uint8_t>(~kAnimWanted);
    return r;
}

// ---- the fight's stages ------------------------------------------------------------------------
// `stages` is the fight's table of six stage settings: 0 and 1 before the fight, 2 to 4 its
// three stages, 5 after it.

// Stage `n` (0 to 5; others ignored): its settings and health, the boss camera wanted in
// stages 2 to 4, no evade due.
template <class Boss, class Stage>
void ApplyStage(Boss* boss, const Stage* const* stages, int32_t n) {
    if (n < 0 || n > 5)
        return;
    boss->stageCfg = stages[n];
    boss->health = boss->stageCfg->health;
    boss->camModeWanted = (n >= 2 && n <= 4) ? 2 : 1;
    boss->evadeTimer = -1.0f;
    boss->stageIndex = n;
}

// The scene set-up after the common one: stages 0 then 1, the Normal goal, the bar's textures
// and the bar of the three stages full.
template <class Boss, class Stage>
void SetupFight(Boss* boss, NMEHealthMeter::MeterData& bar, const Stage* const* stages,
                int32_t normalGoal) {
    boss->SetStage(0);
    boss->SetStage(1);
    if (boss->psyche != nullptr)
        boss->psyche->GoalSet(normalGoal, 0);
    bar.FindTextures();
    for (int32_t i = 0; i < 3; i++) {
        bar.units[i] = stages[2 + i]->health;
        bar.filled[i] = bar.units[i];
    }
}

// The reset after the evade point is chosen: the fight from the top (stage 0 now, stage 2 on
// the next process), the camera on the player and out of the cruise bubble's hooks, the bar
// full, the Normal goal, no evade due.
template <class Boss, class Stage>
void ResetFight(Boss* boss, NMEHealthMeter::MeterData& bar, const Stage* const* stages,
                int32_t normalGoal) {
    boss->health = boss->stageCfg != nullptr ? boss->stageCfg->health : 0;
    boss->flg_vuln = boss->DfltVulnFlags();
    boss->camModeNow = 0;
    boss->bossCam.attach(zPlayerGet());
    boss->bossCam.priority = 5;
    boss->bossCam.blend_time = 1.0f;
    cruise_bubble::Cam_Launch = nullptr;
    cruise_bubble::Cam_Return = nullptr;
    for (int32_t i = 0; i < 3; i++)
        bar.filled[i] = stages[2 + i]->health;
    boss->beginFight = 1;
    boss->SetStage(0);
    if (boss->psyche != nullptr)
        boss->psyche->GoalSet(normalGoal, 0);
    boss->evadeTimer = -1.0f;
    boss->attacksLeft = -1;
}

// A frame of the fight before the brain's own: stage 2 on the first process after a reset,
// the brain's step, the shadow; while he fights, his stage's share of the bar, the requests
// for post-process and hud (and `extraRequests`), the evade clock (held at -1 with no attacks
// left); the camera switch in every stage, so that after the defeat the boss camera leaves
// the group and the cruise bubble's hooks are cleared; the common timers.
template <class Boss>
void ProcessFight(Boss* boss, NMEHealthMeter::MeterData& bar, uint8_t extraRequests, float dt) {
    if (boss->beginFight != 0) {
        boss->beginFight = 0;
        boss->SetStage(2);
    }
    if (boss->psyche != nullptr)
        boss->psyche->Timestep(dt, nullptr);
    const bool alive = boss->IsAlive() != 0;
    if (alive)
        boss->ShadStufUpdate();
    else
        boss->ShadStufIAmDead();
    if (alive) {
        if (boss->stageIndex >= 2 && boss->stageIndex <= 4)
            bar.filled[boss->stageIndex - 2] = boss->health;
        boss->flg_request |= extraRequests | NME_REQ_POSTPROCESS | NME_REQ_RENDER_HUD;
        boss->flg_request &= static_cast<uint8_t>(~NME_REQ_RENDER_EXTRA);
        if (boss->attacksLeft < 0)
            boss->evadeTimer = -1.0f;
        boss->evadeTimer = boss->evadeTimer - dt < -1.0f ? -1.0f : boss->evadeTimer - dt;
    }
    CameraSwitch(boss->bossCam, boss->camModeWanted, boss->camModeNow);
    boss->Common_TimerUpd(dt);
}

// ---- the evade and the hit reaction ----------------------------------------------------------

// Leaving the evade: the leap's parabola given back (and no ribbon); with a boss, his
// collision restored, the evade cooldown and the attacks before the next evade of his stage.
// Whether there is a boss, whose trails the fight then fades.
template <class Boss> bool EvadeLeave(Boss* boss, xParabola*& parabola, void*& ribbon) {
    if (parabola != nullptr)
        NMEC_ParabolaRelease(parabola);
    parabola = nullptr;
    ribbon = nullptr;
    if (boss == nullptr)
        return false;
    NMEGoal_RestoreCollision(boss);
    boss->evadeTimer = boss->stageCfg->evadeCooldown;
    boss->attacksLeft = boss->stageCfg->attacksBeforeEvade;
    return true;
}

// The end of the hit reaction's animation within dt: with no health left the next stage and
// Normal; else back to the fight. Whether it ended (its transition in `next`).
template <class Boss>
bool ReactionEnds(zNMEGoalCommon* g, Boss* boss, float dt, en_trantype* kind, int32_t* next) {
    if (!AnimEnds(boss, dt))
        return false;
    if (boss->health < 1) {
        boss->SetStage(boss->stageIndex + 1);
        *next = Role(g, NME_GOAL_ROLE_NORMAL, GOAL_TRAN_SET, kind);
    } else {
        *next = BackToBattle(g, kind);
    }
    return true;
}

} // namespace KorvishShared
