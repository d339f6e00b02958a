/*
 * Goal behaviours for an enemy that waits hidden and then leaps out. Scare-wait holds it at its
 * asset position until a scare event. Scare moves it along a parabola to the next path point, or
 * walks there. Spooked glances around at random; notice faces the player, then picks spooked or
 * aware; taunt loops while facing the player. The carry goals lean the carried enemy's animation
 * with the player's turning. Role changes go through pickRole, so the enemy's GoalPick may replace
 * the role and transition kind.
 */
#include "game/enemy/goals/zNMEGoalAmbush.h"

#include "core/anim/xAnim.h"
#include "core/behave/xBehaviour.h"
#include "core/collision/xCollide.h"
#include "core/entity/xEnt.h"
#include "core/math/xMath.h"
#include "core/math/xMath3.h"
#include "core/math/xRand.h"
#include "core/model/xModel.h"
#include "core/snd/xSndMgr.h"
#include "core/util/xAssetView.h"
#include "game/enemy/zMODEnemy.h"
#include "game/enemy/zMODSupport.h"
#include "game/enemy/zNMECommon.h"
#include "game/enemy/zNMEMsg.h"
#include "game/enemy/zNMENavNet.h"
#include "game/enemy/zNMEStandard.h"
#include "game/enemy/zNMESupport.h"
#include "game/entity/zMovePoint.h"
#include "game/player/zEntPlayer.h"
#include "game/player/zEntPlayerUpdate.h"
#include "game/zGlobals.h"
#include "platform/time/iTime.h"

#include <cmath>

namespace {

// Index of the taunt slot in the enemy's sound table.
constexpr int32_t kSoundTaunt = 0;
// Base seconds between glances and of the whole spooked spell; both are jittered.
constexpr float kLookTime = 3.0f;
constexpr float kSpookTime = 10.0f;
constexpr float kSpookTurn = xPI;
constexpr float kNoticeTurn = 2.0f * xPI;
constexpr float kTauntTurn = xPI;
constexpr float kNoticeVision = 5.0f;

// Scales a 32-bit random integer by 1/2^32.
float rand01() {
    return static_cast<float>(xrand_GenRandInt32()) * (1.0f / 4294967296.0f);
}

float jitter(float v) {
    return v * (1.0f + 0.25f * (rand01() - 0.5f));
}

xMat4x3* matOf(zNMECommon* nme) {
    return nme != nullptr && nme->ent.model != nullptr ? nme->ent.model->Mat : nullptr;
}

// A role through the owner's GoalPick; the kind is written for the brain.
int32_t pickRole(zNMEGoalCommon* g, int32_t role, en_trantype tran, en_trantype* kind) {
    int32_t id = role;
    en_trantype k = tran;
    if (zNMECommon* nme = g->NME())
        nme->GoalPick(g, id, k);
    *kind = k;
    return id;
}

// A sound of the kind's table by the common rules: not during a cutscene, not again while a
// play-once slot still sounds, not before its time; at the model or attached to the enemy.
void playSound(zNMECommon* nme, int32_t slot) {
    if (nme == nullptr || (NME::GlobalData::flg_wonder & 0x1) != 0)
        return;
    NMESndTable* t = zNMESoundTable(nme->soundTable);
    if (t == nullptr)
        return;
    const uint32_t f = t->flags[slot];
    const float now = iTimeGetGame();
    // A play-once slot waits until its stored handle is -1 again.
    if ((f & NME_SND_ONCE) != 0 && nme->soundHandles[slot] != -1)
        return;
    if (t->handles[slot] == nullptr || now < t->tym_next[slot])
        return;
    // The play flags are built from the slot's position and queue flags.
    const uint32_t play = ((f & NME_SND_ATPOS) ? 0u : 2u) | ((f & NME_SND_NOQUEUE) ? 0u : 0x2000u);
    xMat4x3* mat = matOf(nme);
    // The sound plays at the model position only when a matrix exists; otherwise it is attached to
    // the entity.
    const bool atPos = (f & NME_SND_ATPOS) != 0 && mat != nullptr;
    nme->soundHandles[slot] = xSndMgrPlay(t->handles[slot], play, atPos ? &mat->pos : nullptr,
                                          nullptr, atPos ? nullptr : &nme->ent, nullptr, nullptr);
    // Sets the earliest time the slot may sound again.
    t->tym_next[slot] = now + t->tym_min[slot];
}

float timeInGoal(zNMECommon* nme) {
    // Timer 0 is read as the time spent in the goal; 0 when there is no enemy.
    return nme != nullptr ? nme->TimerGet(0) : 0.0f;
}

} // namespace

// Falls back to the bounding-sphere centre when the entity has no asset.
xVec3 NMEGoal_AssetPos(const zNMECommon* nme) {
    if (nme->ent.asset == nullptr)
        return nme->ent.bound.sph.center;
    return {nme->ent.asset->pos[0].get(), nme->ent.asset->pos[1].get(),
            nme->ent.asset->pos[2].get()};
}

bool NMEGoal_AmbushAsked(const zNMECommon* nme) {
    // The flag word of the enemy record, after the entity asset; the links follow the record.
    constexpr uint64_t kRecFlags = 104;
    constexpr uint64_t kRecNeeded = 108;
    if (nme == nullptr || nme->dynAsset == nullptr)
        return false;
    const xAssetView rec(const_cast<void*>(nme->dynAsset), nme->dynAssetSize);
    // Each link is 32 bytes. The record must still hold 108 bytes once the links are taken off;
    // with 2 links that means at least 172 bytes.
    const uint64_t links = 32ull * nme->ent.base.linkCount;
    // size is compared with the link bytes first, so the subtraction cannot wrap.
    if (rec.size < links || rec.size - links < kRecNeeded)
        return false;
    return (rec.u32(kRecFlags) & 0x1u) != 0;
}

void NMEGoal_NavRestart(zNMECommon* nme) {
    zNMENavNet* nav = NMEGoal_Nav(nme);
    if (nav == nullptr)
        return;
    zMovePoint* first = nme->MvptFirstFollow();
    // All four path pointers go to the first follow point and the spline state is cleared, so
    // following starts over from there.
    nav->last = nav->current = nav->next = nav->afterNext = first;
    nav->spline = nullptr;
    nav->splineEnd = 0.0f;
    nav->splineDist = 0.0f;
}

// ---- Scare-wait ------------------------------------------------------------------------------

int32_t zNMEGoalScareWait::Enter(float dt, void* data) {
    zNMECommon* nme = NME();
    if (nme == nullptr)
        return zNMEGoalCommon::Enter(dt, data);
    const xVec3 home = NMEGoal_AssetPos(nme);
    nme->MatPosSet(&home);
    mode = 1;
    NMEGoal_NavRestart(nme);
    // The dead goal's entry tells the spawner the child is hidden and leaves mode 5.
    DeadEnter(nme);
    return zNMEGoalCommon::Enter(dt, data);
}

int32_t zNMEGoalScareWait::GoalHandleMail(NMEMsg* mail) {
    // Only system-event mail carrying system-event data is handled; anything else returns 0.
    if (mail == nullptr || mail->kind != NME_MSG_SYSEVENT || mail->dataKind != NME_DATA_SYSEVENT)
        return 0;
    return HandleEvent(mail->data.sysevent.event);
}

// Returns 0 for any other event, and 1 for the two scare events even when there is no enemy or
// psyche.
int32_t zNMEGoalScareWait::HandleEvent(uint32_t event) {
    zNMECommon* nme = NME();
    xPsyche* psy = GetPsyche();
    if (event != NME_EVENT_SCARE_BEGIN && event != NME_EVENT_SCARE_SKIP)
        return 0;
    if (nme == nullptr || psy == nullptr)
        return 1;
    if (event == NME_EVENT_SCARE_BEGIN) {
        psy->GoalSet(NME_GOAL_SCARE, 1);
    } else {
        // The robot comes out where it stood hidden; only its path starts over.
        const zNMENavNet* nav = NMEGoal_Nav(nme);
        // The path restarts only when it still has a next point.
        if (nav != nullptr && nav->next != nullptr)
            NMEGoal_NavRestart(nme);
        int32_t id = NME_GOAL_ROLE_NORMAL;
        en_trantype kind = GOAL_TRAN_SET;
        nme->GoalPick(this, id, kind);
        psy->GoalSet(id, 1);
    }
    if (nme->spawner != nullptr)
        nme->spawner->DuploNotice(3, nme);
    return 1;
}

// ---- Scare -----------------------------------------------------------------------------------

int32_t zNMEGoalScare::Enter(float dt, void* data) {
    zNMECommon* nme = NME();
    if (nme == nullptr)
        return zNMEGoalLoopAnim::Enter(dt, data);
    // Collision checks are switched off for the leap; Exit restores them.
    nme->colChk = 0;
    nme->colPen = 0;
    zNMENavNet* nav = NMEGoal_Nav(nme);
    // A finished path restarts so the leap has somewhere to go.
    if (nav != nullptr && nav->next == nullptr)
        NMEGoal_NavRestart(nme);
    const zMovePoint* to = nav != nullptr ? nav->next : nullptr;
    // With nowhere to go the robot stays where it is and ends on its timing.
    parabola = to != nullptr ? NMEC_ParabolaReserve() : nullptr;
    const xMat4x3* mat = matOf(nme);
    if (parabola != nullptr && mat != nullptr) {
        const xVec3 d = to->pos - mat->pos;
        // The horizontal velocity covers the gap in tym_land seconds; vertically vel_lift is
        // added. For example, d.x = 6 over 2 seconds gives 3.
        const float k = 1.0f / Scare::tym_land;
        parabola->initPos = mat->pos;
        parabola->initVel = {k * d.x, k * d.y + Scare::vel_lift, k * d.z};
        parabola->gravity = Scare::acc_gravity;
        parabola->minTime = 0.0f;
        parabola->maxTime = Scare::tym_land;
    }
    return zNMEGoalLoopAnim::Enter(dt, data);
}

int32_t zNMEGoalScare::Exit(float dt, void* data) {
    if (parabola != nullptr)
        NMEC_ParabolaRelease(parabola);
    // Cleared after release so a later Exit does not release it twice.
    parabola = nullptr;
    NMEGoal_RestoreCollision(NME());
    return zNMEGoalLoopAnim::Exit(dt, data);
}

bool zNMEGoalScare::PathUpdate(float dt) {
    return parabola != nullptr ? PathParabola(dt) : PathDirect(dt);
}

bool zNMEGoalScare::PathDirect(float dt) {
    zNMECommon* nme = NME();
    const zNMENavNet* nav = NMEGoal_Nav(nme);
    if (nme == nullptr || nav == nullptr || nav->next == nullptr)
        return true;
    // Arrival is counted when MatMoveToPos returns nonzero; no enemy or no path counts as arrived.
    return nme->MatMoveToPos(&nav->next->pos, dt, Scare::spd_walk, 1, -1.0f) != 0;
}

bool zNMEGoalScare::PathParabola(float) {
    zNMECommon* nme = NME();
    const float t = timeInGoal(nme);
    const bool arrived = t >= Scare::tym_land;
    // Time is clamped to [0, tym_land], so after landing the enemy stays at the parabola's end
    // point.
    const float tc = t < 0.0f ? 0.0f : (t > Scare::tym_land ? Scare::tym_land : t);
    const xParabola& p = *parabola;
    xVec3 pos = p.initPos + p.initVel * tc;
    pos.y -= 0.5f * p.gravity * tc * tc;
    const xVec3 vel{p.initVel.x, p.initVel.y - p.gravity * tc, p.initVel.z};
    if (nme != nullptr && matOf(nme) != nullptr) {
        nme->MatPosSet(&pos);
        // Facing changes only when horizontal speed is above 1e-5, so near-vertical motion keeps
        // the current heading.
        if (vel.x * vel.x + vel.z * vel.z > 0.00001f * 0.00001f) {
            // LookVec turns the at axis against the vector it is given.
            const xVec3 back{-vel.x, 0.0f, -vel.z};
            xMat3x3 face;
            xMat3x3LookVec(&face, &back);
            nme->MatSet(&face);
        }
    }
    return arrived;
}

int32_t zNMEGoalScare::Process(en_trantype* kind, float dt, void* data) {
    zNMECommon* nme = NME();
    // The loop count and info bit are set again every frame.
    cnt_loop = 2;
    flg_info |= 0x10;
    const float t = timeInGoal(nme);
    bool done = false;
    // After tym_done the goal ends whatever the animation is doing.
    if (t >= Scare::tym_done) {
        done = true;
    } else if (nme != nullptr) {
        const uint32_t enter = nme->AnimPick(GetID(), NME_GSPOT_START, this);
        // While the start animation still plays, landing switches to the loop-end animation;
        // otherwise the goal is done when the animation ends.
        if (NMEGoal_CurAnim(nme) == enter) {
            if (t >= Scare::tym_land) {
                const uint32_t end = nme->AnimPick(GetID(), NME_GSPOT_LOOPEND, this);
                anid = end != 0 ? nme->AnimStart(end, 0) : 0;
            }
        } else {
            done = NMEGoal_AnimEnds(nme, dt);
        }
    }
    const bool arrived = PathUpdate(dt);
    // The goal goes to aware only when both the animation and the path have finished.
    if (done && arrived)
        return pickRole(this, NME_GOAL_ROLE_AWARE, GOAL_TRAN_SET, kind);
    if (nme != nullptr && GoalLoop_Process(nme, dt) == 1) {
        *kind = GOAL_TRAN_POP;
        return 0;
    }
    return zNMEGoalCommon::Process(kind, dt, data);
}

// ---- Spooked ---------------------------------------------------------------------------------

void zNMEGoalSpooked::NewLook() {
    // Picks a heading a in [-π, π) as a unit vector in the horizontal plane, x = sin a and z = cos
    // a.
    tmr_look = jitter(kLookTime);
    const float a = 2.0f * xPI * rand01() - xPI;
    dir_look = {std::sin(a), 0.0f, std::cos(a)};
}

int32_t zNMEGoalSpooked::Enter(float dt, void* data) {
    tmr_look = jitter(kLookTime);
    tmr_spook = jitter(kSpookTime);
    const float a = 2.0f * xPI * rand01() - xPI;
    dir_look = {std::sin(a), 0.0f, std::cos(a)};
    return zNMEGoalCommon::Enter(dt, data);
}

int32_t zNMEGoalSpooked::Process(en_trantype* kind, float dt, void* data) {
    // Checked before the timer is decremented, so the spell ends on the frame after the timer
    // drops below 0.
    if (tmr_spook < 0.0f)
        return pickRole(this, NME_GOAL_ROLE_NORMAL, GOAL_TRAN_SET, kind);
    // Both timers stop at -1.
    tmr_spook = tmr_spook - dt < -1.0f ? -1.0f : tmr_spook - dt;
    tmr_look = tmr_look - dt < -1.0f ? -1.0f : tmr_look - dt;
    if (tmr_look < 0.0f)
        NewLook();
    if (zNMECommon* nme = NME())
        nme->MatQRotTowards(dt, &dir_look, kSpookTurn);
    return zNMEGoalCommon::Process(kind, dt, data);
}

// ---- Notice ----------------------------------------------------------------------------------

int32_t zNMEGoalNotice::Enter(float dt, void* data) {
    VillainNoticesPlayer(NME());
    return zNMEGoalCommon::Enter(dt, data);
}

int32_t zNMEGoalNotice::Process(en_trantype* kind, float dt, void* data) {
    zNMECommon* nme = NME();
    // Until the notice animation ends, the enemy stands still and turns toward the player.
    if (nme != nullptr && !NMEGoal_AnimEnds(nme, dt)) {
        NMEGoal_SetSpeed(nme, 0.0f);
        nme->MatFacePlayer(dt, kNoticeTurn, 1);
        return zNMEGoalCommon::Process(kind, dt, data);
    }
    const uint32_t seen = nme != nullptr ? nme->VisionTarget(globals.player.ent, 0, 0) : 0u;
    // The vision result is compared as a float. For example, 6 leads to spooked and 5 leads to
    // aware.
    const int32_t role = static_cast<float>(seen) > kNoticeVision ? NME_GOAL_ROLE_SPOOKED
                                                                   : NME_GOAL_ROLE_AWARE;
    return pickRole(this, role, GOAL_TRAN_SET, kind);
}

// ---- Taunt -----------------------------------------------------------------------------------

int32_t zNMEGoalTaunt::Enter(float dt, void* data) {
    playSound(NME(), kSoundTaunt);
    return zNMEGoalLoopAnim::Enter(dt, data);
}

int32_t zNMEGoalTaunt::Process(en_trantype* kind, float dt, void* data) {
    zNMECommon* nme = NME();
    const zNMEStandard* robot = dynamic_cast<const zNMEStandard*>(nme);
    // The hold comes from the robot's own config when it has one, otherwise from the default
    // standard config.
    const float hold = robot != nullptr && robot->cfgStandard != nullptr
                           ? robot->cfgStandard->values[0]
                           : Standard::Config::cfg_standard.values[0];
    // While the player lies defeated there is always one more pass to go.
    if (zEntPlayerHealth() == 0 || shrapDeathTimer >= hold)
        cnt_loop = cnt_loop > 1 ? cnt_loop : 1;
    if (nme == nullptr || GoalLoop_Process(nme, dt) == 1) {
        xPsyche* psy = GetPsyche();
        // At stack index 0 the goal sets the normal role instead of popping.
        if (psy != nullptr && psy->IndexInStack(GetID()) == 0)
            return pickRole(this, NME_GOAL_ROLE_NORMAL, GOAL_TRAN_SET, kind);
        *kind = GOAL_TRAN_POP;
        return 0;
    }
    nme->MatFacePlayer(dt, kTauntTurn, 1);
    return zNMEGoalCommon::Process(kind, dt, data);
}

// ---- Carried, twirled, thrown ------------------------------------------------------------------

namespace Carry {
// Player heading from the previous update, shared by the carry goals.
float ang_plyrLast = 0.0f;

float PlayerHeading() {
    const xEnt* p = globals.player.ent;
    if (p == nullptr || p->model == nullptr || p->model->Mat == nullptr)
        return 0.0f;
    const xVec3& at = p->model->Mat->at;
    // Heading measured as atan2(x, z) of the player's at row; 0 when the player has no model
    // matrix.
    return xAngleClampFast(std::atan2(at.x, at.z));
}
} // namespace Carry

int32_t zNMEGoalQelCarry::Enter(float dt, void* data) {
    // Taken on entry so the first lean does not see a jump from an old heading.
    Carry::ang_plyrLast = Carry::PlayerHeading();
    return zNMEGoalCommon::Enter(dt, data);
}

int32_t zNMEGoalQelCarry::Process(en_trantype* kind, float dt, void* data) {
    TowerOfPisa(dynamic_cast<zNMEStandard*>(NME()), dt);
    return zNMEGoalCommon::Process(kind, dt, data);
}

void zNMEGoalQelCarry::TowerOfPisa(zNMEStandard* robot, float dt) {
    const float h = Carry::PlayerHeading();
    // Per-update heading change, wrapped by xDangleClamp.
    const float d = xDangleClamp(h - Carry::ang_plyrLast);
    Carry::ang_plyrLast = h;
    const float a = std::fabs(d);
    // Lean is 0 below 0.0872665 rad, 1 above 0.2617994 rad and linear between. The slope makes the
    // two ends meet; a = 0.1745 gives about 0.5.
    float lean = 0.0f;
    if (a < 0.0872665f)
        lean = 0.0f;
    else if (a > 0.2617994f)
        lean = 1.0f;
    else
        lean = 5.7295775f * (a - 0.0872665f);
    // Turning with a positive heading change leans the other way.
    if (d > 0.0f)
        lean = -lean;
    xAnimSingle* s = robot != nullptr ? robot->AnimCurSingle() : nullptr;
    if (s == nullptr)
        return;
    const float target = 1.0f + lean;
    float& w = s->BilinearLerp[0];
    // The weight closes dt * 6 of the gap to 1 + lean each update, 10% per frame at dt = 1/60, and
    // the target stays within [0, 2].
    w = w + dt * 6.0f * (target - w);
}

int32_t zNMEGoalQelThrow::Enter(float dt, void* data) {
    // Turned by up to half a turn in this one call: at once.
    if (zNMECommon* nme = NME())
        nme->MatFaceAntiPlayer(1.0f, xPI, 1);
    return zNMEGoalCommon::Enter(dt, data);
}
