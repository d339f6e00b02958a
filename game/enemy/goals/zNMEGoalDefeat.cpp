/*
 * Implements the enemy goals of defeat and return. The wound is a knock-back flight under drag and
 * gravity that bounces off geometry and hurts what it flies into. The stun goals keep a spinning
 * dazed effect that blinks as the stun runs out. The afterlife parks the enemy at its asset
 * position and swallows most mail until respawn mail fills in the spawning goal and pushes it.
 * Spawning runs through three states: waiting for a ball lobbed from the spawner, growing out of
 * it, then a reset and hand-off to the aware role. Each goal leaves through the owner's GoalPick.
 */
#include "game/enemy/goals/zNMEGoalDefeat.h"

#include "core/anim/xAnim.h"
#include "core/behave/xBehaviour.h"
#include "core/collision/xBound.h"
#include "core/collision/xCollide.h"
#include "core/entity/xEnt.h"
#include "core/fx/xFXRibbon.h"
#include "core/math/xMath3.h"
#include "core/math/xQuat.h"
#include "core/math/xRand.h"
#include "core/model/xModel.h"
#include "core/str/xString.h"
#include "core/surface/xSurface.h"
#include "game/enemy/zMODEnemy.h"
#include "game/enemy/zMODSupport.h"
#include "game/enemy/zNMECommon.h"
#include "platform/time/iTime.h"
#include "game/enemy/zNMEHazBasic.h"
#include "game/enemy/zNMEHazard.h"
#include "game/enemy/zNMEMsg.h"
#include "game/enemy/zNMENavNet.h"
#include "game/enemy/zNMEStandard.h"
#include "game/event/zEvent.h"
#include "game/fx/zFX.h"
#include "game/player/zEntPlayerDamage.h"
#include "game/surface/zSurface.h"
#include "game/zGlobals.h"
#include "game/zGoo.h"

#include <cmath>

namespace {

constexpr int32_t kMailSysEvent = 1;
constexpr int32_t kMailRespawn = 2;
constexpr int32_t kMailDamage = 3;
constexpr int32_t kMailStun = 26;
constexpr uint32_t kEventHit = 58;
// CollReview sets this bit in flg_land when the flight touches a damaging surface or goo, and
// Process then sends the robot straight to the afterlife.
constexpr uint8_t kLandLethal = 0x4;
constexpr int32_t kHazDazed = 5;
constexpr int32_t kSoundStunOver = 5;

// Scales the 32-bit random integer by 2^-32, giving 0 to 1. For example, 2147483648 gives 0.5.
float rand01() {
    return static_cast<float>(xrand_GenRandInt32()) * (1.0f / 4294967296.0f);
}

float frameTime() {
    return HAZ_FrameTime();
}

// Null for enemies that are not zNMEStandard; most callers then fall back to zero hit points or
// skip the robot's fields.
zNMEStandard* robotOf(zNMECommon* nme) {
    return dynamic_cast<zNMEStandard*>(nme);
}

xMat4x3* matOf(zNMECommon* nme) {
    return nme != nullptr && nme->ent.model != nullptr ? nme->ent.model->Mat : nullptr;
}

// Seeds the sphere with the stored centre and lets xBoundGetSphere fill it from the bound; only
// the centre is kept.
xVec3 boundCentre(const xEnt& e) {
    xSphere s{e.bound.sph.center, 0.0f};
    xBoundGetSphere(s, e.bound);
    return s.center;
}

// A role through the owner's GoalPick; the kind is written for the brain.
int32_t pickRole(zNMEGoalCommon* g, int32_t role, en_trantype tran, en_trantype* kind) {
    // The suggested role and transition go in, and GoalPick may replace either. Without an enemy
    // owner, the role id itself comes back unchanged.
    int32_t id = role;
    en_trantype k = tran;
    if (zNMECommon* nme = g->NME())
        nme->GoalPick(g, id, k);
    *kind = k;
    return id;
}

// The hazard still holds the record it was given: in use and of that type.
bool hazardLive(const zNMEHazard* h, int32_t type) {
    return h != nullptr && (h->flags & HAZ_FLAG_INUSE) != 0 && h->type == type;
}

// The sound of the stun running out, by the common rules of the sound table.
void playStunOver(zNMECommon* nme) {
    // Nothing plays while bit 0x1 of the global wonder flags is set. A once-only sound does not
    // restart while its handle is still held, and every play waits until tym_next.
    if (nme == nullptr || (NME::GlobalData::flg_wonder & 0x1) != 0)
        return;
    NMESndTable* t = zNMESoundTable(nme->soundTable);
    if (t == nullptr)
        return;
    const int32_t slot = kSoundStunOver;
    const uint32_t f = t->flags[slot];
    const float now = iTimeGetGame();
    if ((f & NME_SND_ONCE) != 0 && nme->soundHandles[slot] != -1)
        return;
    if (t->handles[slot] == nullptr || now < t->tym_next[slot])
        return;
    // The value 2 is set unless the sound plays at a position, and 0x2000 is set unless it is
    // marked no-queue. For example, a queued sound at a position gets just 0x2000.
    const uint32_t play = ((f & NME_SND_ATPOS) ? 0u : 2u) | ((f & NME_SND_NOQUEUE) ? 0u : 0x2000u);
    xMat4x3* mat = matOf(nme);
    // A positional sound on an enemy with no model matrix attaches to the entity instead.
    const bool atPos = (f & NME_SND_ATPOS) != 0 && mat != nullptr;
    nme->soundHandles[slot] = xSndMgrPlay(t->handles[slot], play, atPos ? &mat->pos : nullptr,
                                          nullptr, atPos ? nullptr : &nme->ent, nullptr, nullptr);
    // Spaces repeats: the next play may come no sooner than tym_min after this one.
    t->tym_next[slot] = now + t->tym_min[slot];
}

} // namespace

// ---- Wound ---------------------------------------------------------------------------------

namespace Wound {
const PainParm painparm[4] = {
    {10.1f, 0.35f, 8.0f, 0.5f, 0.7f},
    {10.1f, 0.35f, 10.0f, 0.5f, 0.7f},
    {10.1f, 0.6f, 10.0f, 0.5f, 0.5f},
    {10.1f, 0.6f, 16.0f, 0.5f, 0.5f},
};

// Row 0 is hit points above 0 with power up to 1, and row 1 is hit points at 0 or below. Power
// above 1 adds 2. For example, hitPoints 0 with power 2 gives row 3.
const PainParm& PainRow(int32_t hitPoints, int32_t power) {
    const int32_t row = (hitPoints > 0 ? 0 : 1) + (power > 1 ? 2 : 0);
    return painparm[row];
}
} // namespace Wound

namespace Wound::PushBlur {
const bool enabled = true;
const xModelBlur::config_data cfg = {0, {2.0f, 1.0f, 1.0f, 1.0f}, 0.2f, 0.25f, 100.0f, 6};
} // namespace Wound::PushBlur

namespace {

// Away from the player, else along the camera's flat forward, else backwards.
xVec3 fallbackPush(zNMECommon* nme) {
    // The player's flat offset is tried first. A flat length of 0.1 or less is skipped rather than
    // normalised, and the camera's flat forward is then tried the same way.
    xMat4x3* mat = matOf(nme);
    const xVec3 self = mat != nullptr ? mat->pos : nme->ent.bound.sph.center;
    const xEnt* p = globals.player.ent;
    if (p != nullptr && p->model != nullptr && p->model->Mat != nullptr) {
        xVec3 d = self - p->model->Mat->pos;
        d.y = 0.0f;
        const float len = d.length();
        if (len > 0.1f)
            return d * (1.0f / len);
    }
    xVec3 f = globals.camera.mat.at;
    f.y = 0.0f;
    const float len = f.length();
    if (len > 0.1f)
        return f * (1.0f / len);
    // The last resort is the robot's backward axis, or -z when it has no model matrix.
    return mat != nullptr ? -mat->at : xVec3{0.0f, 0.0f, -1.0f};
}

} // namespace

void zNMEGoalWound::InputInfo(const NMEDamageInfo* info) {
    // A null info takes the same defaults as InputInfoDflt.
    if (info == nullptr) {
        InputInfoDflt();
        return;
    }
    power = info->level;
    const float len = info->vec.length();
    // A near-zero vector is not divided by. The fallback push is used instead, and without an
    // owner enemy dir_push keeps its old value.
    if (len > 0.00001f)
        dir_push = info->vec * (1.0f / len);
    else if (zNMECommon* nme = NME())
        dir_push = fallbackPush(nme);
    // The given flag makes Enter skip its own defaults, so InputInfo must come before Enter.
    flg_info |= NME_GOAL_INFO_GIVEN;
}

void zNMEGoalWound::InputInfoDflt() {
    power = 1;
    if (zNMECommon* nme = NME())
        dir_push = fallbackPush(nme);
    flg_info |= NME_GOAL_INFO_GIVEN;
}

// Clearing flg_info also drops the given flag, so the next Enter recomputes its push unless new
// info arrives.
void zNMEGoalWound::Clear() {
    flg_info = 0;
    zNMEGoalCommon::Clear();
}

int32_t zNMEGoalWound::Enter(float dt, void* data) {
    zNMECommon* nme = NME();
    zNMEStandard* robot = robotOf(nme);
    flg_land = 0;
    if ((flg_info & NME_GOAL_INFO_GIVEN) == 0)
        InputInfoDflt();
    if (nme != nullptr) {
        // The animation is started here directly rather than through the base Enter, and anid is
        // always overwritten, 0 when nothing started.
        const uint32_t pick = nme->AnimPick(GetID(), NME_GSPOT_START, this);
        anid = pick != 0 ? nme->AnimStart(pick, 0) : 0;
    }
    // Enemies that are not robots count as 0 hit points, which picks the rows for no hit points
    // and later the afterlife.
    const int32_t hp = robot != nullptr ? robot->hitPoints : 0;
    const Wound::PainParm& row = Wound::PainRow(hp, power);
    vel = dir_push * row.launchSpeed;

    // The flight lasts the row's longest time or the animation less three frames, whichever is
    // shorter. For example, a 1.0 s animation at 1/60 s frames gives 0.95 s.
    float dur = nme != nullptr ? nme->AnimDuration(nullptr) : 0.0f;
    dur -= 3.0f * frameTime();
    tmr_left = row.longest < dur ? row.longest : dur;
    if (robot != nullptr)
        robot->spd_move = 0.0f;
    if (nme != nullptr) {
        zNMEMsg_AreaNMEYellBoo(nme, 10.0f, nullptr);
        // The blur appears only for hits of power above 1 on robots with at most 1 hit point. An
        // active blur just gets a new lifetime.
        if (Wound::PushBlur::enabled && power > 1 && hp <= 1) {
            if (blur.activity != nullptr)
                blur.set_lifetime(0.0f, 0.3f);
            else
                blur.activate(0.3f, 1.0f, Wound::PushBlur::cfg, nme->ent.model);
        }
        nme->colChk = 0xFF;
        // Power 2 clears bit 0x08 of the pen mask. Exit restores collision through
        // NMEGoal_RestoreCollision.
        nme->colPen = power == 2 ? 0xF7 : 0xFF;
    }
    // Set here because the base Enter is not called.
    flg_info |= NME_GOAL_STEP_ENTERED;
    (void)dt;
    (void)data;
    return 0;
}

int32_t zNMEGoalWound::Exit(float, void*) {
    // Fades the blur out over 0.35 s. Dropping the power and the given flag makes the next wound
    // start from fresh info.
    if (blur.activity != nullptr)
        blur.set_lifetime(0.0f, 0.35f);
    power = 0;
    flg_info &= static_cast<uint8_t>(~NME_GOAL_INFO_GIVEN);
    NMEGoal_RestoreCollision(NME());
    return 0;
}

int32_t zNMEGoalWound::Process(en_trantype* kind, float dt, void* data) {
    zNMECommon* nme = NME();
    zNMEStandard* robot = robotOf(nme);
    const int32_t hp = robot != nullptr ? robot->hitPoints : 0;
    // A lethal landing ends the flight at once, whatever the timer shows.
    if ((flg_land & kLandLethal) != 0) {
        *kind = GOAL_TRAN_SET;
        return NME_GOAL_AFTERLIFE;
    }
    // The timer goes negative on the step after it runs out. Enemies with no hit points then die,
    // and the rest ask GoalPick for the battle role.
    if (tmr_left < 0.0f) {
        if (hp < 1) {
            *kind = GOAL_TRAN_SET;
            return NME_GOAL_AFTERLIFE;
        }
        return pickRole(this, NME_GOAL_ROLE_BATTLE, GOAL_TRAN_SET, kind);
    }
    tmr_left -= dt;
    // Clamped at -1 so long stays cannot run the float down without bound.
    if (tmr_left < -1.0f)
        tmr_left = -1.0f;

    const Wound::PainParm& row = Wound::PainRow(hp, power);
    // Linear drag takes drag·dt of the velocity each step; for example, drag 0.5 at dt 0.02 keeps
    // 99 %. Gravity then pulls y down.
    vel = vel - vel * (row.drag * dt);
    vel.y -= row.gravity * dt;
    if (xMat4x3* mat = matOf(nme)) {
        mat->pos += vel * dt;
        // Faces the way the blow came from, turning at most 720 degrees a second.
        const float flat = vel.x * vel.x + vel.z * vel.z;
        if (flat > 0.00001f) {
            const xVec3 h{vel.x, 0.0f, vel.z};
            xMat3x3 target;
            xMat3x3LookVec(&target, &h);
            xQuat qt, qc;
            xQuatFromMat(&qt, &target);
            xQuatNormalize(&qt, &qt);
            xQuatFromMat(&qc, mat);
            xQuatNormalize(&qc, &qc);
            // k is the dot of the two unit quaternions. Flipping the target when k is negative
            // takes the shorter arc, and 2·acos(k) is then the angle between the orientations.
            float k = qt.v.x * qc.v.x + qt.v.y * qc.v.y + qt.v.z * qc.v.z + qt.s * qc.s;
            if (k < 0.0f) {
                qt.v = -qt.v;
                qt.s = -qt.s;
                k = -k;
            }
            k = k > 1.0f ? 1.0f : (k < -1.0f ? -1.0f : k);
            const float angle = 2.0f * std::acos(k);
            // 4π rad/s is 720 degrees a second. Slerping by limit/angle turns exactly that far:
            // for example, 90 degrees to go at dt 1/60 gives a 12-degree limit, so the robot moves
            // 12/90 of the way.
            const float limit = 4.0f * xPI * dt;
            xQuat q = qt;
            if (angle > limit)
                xQuatSlerp(&q, &qc, &qt, limit / angle);
            xQuatToMat(&q, mat);
        }
    }
    // Keeps the blur on the bound centre as the robot flies.
    if (blur.activity != nullptr && nme != nullptr)
        blur.move(boundCentre(nme->ent));
    return zNMEGoalCommon::Process(kind, dt, data);
}

// Consumes only damage mail, so further hits during the flight do not reach the enemy.
int32_t zNMEGoalWound::GoalHandleMail(NMEMsg* mail) {
    return mail != nullptr && mail->kind == kMailDamage ? 1 : 0;
}

namespace {

// The base types a flying robot sends "Hit" to.
constexpr uint8_t kTypesWeCanHurt[] = {6, 11, 12, 18, 23, 98, 24, 27, 43, 47};

// Only entities whose kind has XKIND_ENTITY set and whose base type is in the list count.
bool canHurt(const xEnt* e) {
    if (e == nullptr || e->base.kind == nullptr || (e->base.kind->flags & XKIND_ENTITY) == 0)
        return false;
    for (uint8_t t : kTypesWeCanHurt)
        if (e->base.baseType == t)
            return true;
    return false;
}

} // namespace

// Always returns non-zero, even without a collision record, so the enemy's own collision review is
// skipped during the flight.
int32_t zNMEGoalWound::CollReview(void*) {
    zNMECommon* nme = NME();
    if (nme == nullptr || nme->ent.collis == nullptr)
        return 1;
    xEntCollis& c = *nme->ent.collis;
    const auto inRange = [](uint8_t a, uint8_t b) {
        // Each range is clamped to 18 entries.
        return std::pair<uint8_t, uint8_t>{a < 18 ? a : 18, b < 18 ? b : 18};
    };
    const float speed = vel.length();

    // Enemies flown into are hurt.
    const auto [ns, ne] = inRange(c.npc_start, c.npc_end);
    for (uint8_t i = ns; i < ne; i++) {
        xEnt* other = c.colls[i].optr;
        if (other == nullptr || other == &nme->ent || !zNMECommonIsEnemy(other))
            continue;
        // The blow runs along the contact heading, scaled by the current flight speed.
        const xVec3 hit = c.colls[i].hdng * speed;
        zNMECommonFromEnt(other)->Damage(9, &nme->ent.base, &hit, -1, 1);
    }
    // Objects flown into are told.
    const auto [ds, de] = inRange(c.dyn_start, c.dyn_end);
    for (uint8_t i = ds; i < de; i++) {
        xEnt* other = c.colls[i].optr;
        // Enemies are skipped here because the first loop already hurt them.
        if (!canHurt(other) || zNMECommonIsEnemy(other))
            continue;
        const float params[4] = {1.0f, 0.0f, 0.0f, 0.0f};
        zEntEvent(&nme->ent.base, 0, &other->base, kEventHit, params, xParamWidget{}, 0,
                  FORCE_EVENT_ALWAYS);
    }

    // Contacts from slot 6 up to next_slot, at most 18, are the ones read for surfaces and
    // bouncing.
    const uint8_t end = c.next_slot < 18 ? c.next_slot : 18;
    // Lethal ground is checked only when vulnerability bit 0x10 is set. The first damaging surface
    // in state 0, or the first goo contact, marks the landing lethal.
    if ((nme->flg_vuln & 0x10) != 0) {
        for (uint8_t i = 6; i < end; i++) {
            const xCollis& r = c.colls[i];
            const xSurface* surf = zSurfaceGetSurface(&r);
            float depth = 0.0f;
            if ((surf != nullptr && surf->state == 0 && zSurfaceGetDamageType(surf) != 0) ||
                (r.optr != nullptr && zGooIs(r.optr, depth, 0) != 0)) {
                flg_land |= kLandLethal;
                break;
            }
        }
    }

    if (end > 6) {
        const zNMEStandard* robot = robotOf(nme);
        const Wound::PainParm& row = Wound::PainRow(robot != nullptr ? robot->hitPoints : 0, power);
        // The bounce varies by ±12.5 %, a factor from 0.875 to 1.125.
        const float bounce = row.bounce * (1.0f + 0.25f * (rand01() - 0.5f));
        xVec3 n{};
        // Sums the contact normals, each weighted by its depenetration along that normal, so
        // deeper contacts steer the bounce more.
        for (uint8_t i = 6; i < end; i++) {
            const xCollis& r = c.colls[i];
            n += r.norm * xVec3Dot(&r.depen, &r.norm);
        }
        const float len = n.length();
        if (len >= 0.001f) {
            const xVec3 nh = n * (1.0f / len);
            // Removes the velocity into the surface and adds bounce times it back out. For
            // example, vel (0,-10,0) on a floor with bounce 0.5 becomes (0,5,0).
            vel = vel - nh * (xVec3Dot(&vel, &nh) * (1.0f + bounce));
        }
    }
    return 1;
}

// ---- Stun ------------------------------------------------------------------------------------

namespace Standard {
// Each list is closed by a 0 entry.
const int32_t noStunGList[8] = {NMEGoalID('N', 5), NMEGoalID('N', 7), NME_GOAL_AFTERLIFE,
                                NME_GOAL_SPAWNING,  NMEGoalID('S', 5), NMEGoalID('S', 6),
                                NME_GOAL_WOUND,     0};
const int32_t alreadyStunnedList[6] = {NME_GOAL_EVILQEL, NME_GOAL_STUNNED, NME_GOAL_CARRY,
                                       NME_GOAL_TWIRL,   NME_GOAL_THROW,   0};
} // namespace Standard

namespace Stunned {
const xVec3 vec_offset = {0.0f, 2.5f, 0.0f};
const xVec3 vec_offsetCarried = {0.0f, 1.25f, 0.0f};
const xVec3 ang_spin = {xPI * 0.5f, 0.0f, 0.0f};
// The entries are read as pairs of upper and lower stun times, and the effect dims inside each
// pair.
const float tym_blinkOff[8] = {1.3f, 1.05f, 0.8f, 0.55f, 0.4f, 0.3f, 0.2f, 0.1f};
} // namespace Stunned

int32_t zNMEGoalEvilQel::Enter(float dt, void* data) {
    // The dazed effect starts before the base Enter starts the animation.
    GlyphStart();
    return zNMEGoalCommon::Enter(dt, data);
}

void zNMEGoalEvilQel::GlyphStart() {
    zNMEStandard* robot = robotOf(NME());
    if (robot == nullptr)
        return;
    // Takes a hazard from the pool for the dazed effect. If the pool or the configure fails, the
    // robot simply has no effect.
    zNMEHazard* h = HAZ_Acquire();
    if (h == nullptr)
        return;
    if (h->ConfigHelper(kHazDazed) == 0)
        return; // marked for discard by the configure
    // The spin is a per-frame rotation. For example, π/2 rad/s at 1/60 s frames turns 1.5 degrees
    // a frame.
    const xVec3 turn = Stunned::ang_spin * frameTime();
    xMat3x3Euler(&h->spin, turn.x, turn.y, turn.z);
    h->flags |= HAZ_FLAG_SPIN_A;
    if (h->model != nullptr)
        h->model->Scale = {0.25f, 0.25f, 0.25f};
    // DazedFXUpdate sets life and remaining back to 1 on each call, so the effect lasts while the
    // robot holds it.
    h->life = 1.0f;
    h->remaining = 1.0f;
    const xVec3 c = boundCentre(robot->ent);
    h->PosSet(&c);
    h->flags |= HAZ_FLAG_STARTED | HAZ_FLAG_FIRSTFRAME | 0x10;
    // The robot holds this pointer until Exit or DazedFXUpdate lets it go.
    robot->dazedFX = h;
}

int32_t zNMEGoalEvilQel::Exit(float, void*) {
    if (zNMEStandard* robot = robotOf(NME())) {
        // -1 marks no stun.
        robot->stunTime = -1.0f;
        if (robot->dazedFX != nullptr) {
            // The hazard is discarded only while it is still in use as a dazed hazard.
            if (hazardLive(robot->dazedFX, kHazDazed))
                robot->dazedFX->flags |= HAZ_FLAG_DISCARD;
            robot->dazedFX = nullptr;
        }
    }
    return 0;
}

int32_t zNMEGoalEvilQel::Process(en_trantype* kind, float dt, void* data) {
    zNMEStandard* robot = robotOf(NME());
    // While the stun time is 0 or more, the stunned role is pushed over this goal. Once it is
    // negative, the stun-over sound plays and the aware role replaces this goal.
    if (robot != nullptr && robot->stunTime >= 0.0f)
        return pickRole(this, NME_GOAL_STUNNED, GOAL_TRAN_PUSH, kind);
    playStunOver(robot);
    (void)dt;
    (void)data;
    return pickRole(this, NME_GOAL_ROLE_AWARE, GOAL_TRAN_SET, kind);
}

int32_t zNMEGoalEvilQel::GoalHandleMail(NMEMsg* mail) {
    if (mail == nullptr || mail->kind != kMailStun)
        return 0;
    // The stun time varies by ±12.5 %. The mail is consumed even when the owner is not a robot.
    if (zNMEStandard* robot = robotOf(NME()))
        robot->stunTime = mail->data.stun.tym_stuntime * (1.0f + 0.25f * (rand01() - 0.5f));
    return 1;
}

int32_t zNMEGoalStunned::Enter(float dt, void* data) {
    zNMEStandard* robot = robotOf(NME());
    if (robot != nullptr) {
        // Without given info the stun lasts 15 s ±12.5 %, so 13.125 to 16.875 s. With given info,
        // the time already set, for example by stun mail, stays.
        if ((flg_info & NME_GOAL_INFO_GIVEN) == 0)
            robot->stunTime = 15.0f * (1.0f + 0.25f * (rand01() - 0.5f));
        robot->spd_move = 0.0f;
    }
    // Clears the given flag and any step flags before the base Enter sets the entered flag.
    flg_info = 0;
    return zNMEGoalCommon::Enter(dt, data);
}

int32_t zNMEGoalStunned::Process(en_trantype* kind, float dt, void* data) {
    zNMEStandard* robot = robotOf(NME());
    // Counts down, clamped at -1. The step after the time goes negative leaves for the aware role
    // with the stun-over sound.
    if (robot == nullptr || robot->stunTime < 0.0f) {
        playStunOver(robot);
        return pickRole(this, NME_GOAL_ROLE_AWARE, GOAL_TRAN_SET, kind);
    }
    robot->stunTime -= dt;
    if (robot->stunTime < -1.0f)
        robot->stunTime = -1.0f;
    return zNMEGoalCommon::Process(kind, dt, data);
}

void zNMEStandard_DazedFXUpdate(zNMEStandard* robot) {
    zNMEHazard* h = robot != nullptr ? robot->dazedFX : nullptr;
    if (h == nullptr)
        return;
    if (!hazardLive(h, kHazDazed)) {
        // The module removed it (a scene reset): nothing of it is kept.
        robot->dazedFX = nullptr;
        return;
    }
    // Refreshing the life each call keeps the pool from expiring the effect.
    h->life = 1.0f;
    h->remaining = 1.0f;
    const xMat4x3* mat = matOf(robot);
    if (mat != nullptr) {
        const int32_t active = robot->GIDOfActive();
        // While the robot is carried, twirled or thrown, the effect sits lower and shrinks to
        // 0.15.
        const bool carried =
            active == NME_GOAL_CARRY || active == NME_GOAL_TWIRL || active == NME_GOAL_THROW;
        xVec3 p = mat->pos + (carried ? Stunned::vec_offsetCarried : Stunned::vec_offset);
        if (carried && h->model != nullptr)
            h->model->Scale = {0.15f, 0.15f, 0.15f};
        h->PosSet(&p);
    }
    bool blinkOff = false;
    // Tests the four pairs (1.3, 1.05), (0.8, 0.55), (0.4, 0.3) and (0.2, 0.1). For example, a
    // stun time of 0.6 lies in the second pair, so alpha drops to 0.25.
    for (int32_t i = 0; i < 8; i += 2) {
        const float upper = Stunned::tym_blinkOff[i];
        const float lower = Stunned::tym_blinkOff[i + 1];
        if (robot->stunTime >= lower && robot->stunTime <= upper)
            blinkOff = true;
    }
    if (h->model != nullptr) {
        h->model->Alpha = blinkOff ? 0.25f : 0.75f;
        h->model->Flags |= 0x4000;
    }
}

// ---- Afterlife --------------------------------------------------------------------------------

namespace {

// The closing 0 is skipped when the list is searched.
constexpr uint32_t kSysEventsToDiscard[] = {37,  22,  441, 58,  313, 314, 355, 356,
                                            357, 358, 359, 360, 643, 58,  502, 0};

// Consumes mail kinds 3 to 5 and 7 to 29, which include damage and stun mail.
bool mailToDiscard(int32_t kind) {
    return kind == 3 || kind == 4 || kind == 5 || (kind >= 7 && kind <= 29);
}

xVec3 assetPos(const zNMECommon* nme) {
    // Without an asset the bound centre stands in for the home position.
    if (nme->ent.asset == nullptr)
        return nme->ent.bound.sph.center;
    return {nme->ent.asset->pos[0].get(), nme->ent.asset->pos[1].get(),
            nme->ent.asset->pos[2].get()};
}

} // namespace

int32_t zNMEGoalAfterlife::Enter(float dt, void* data) {
    zNMECommon* nme = NME();
    if (nme == nullptr)
        return zNMEGoalCommon::Enter(dt, data);
    // Modes 4 and 5 make a robot run DieTheGoodDeath. Spawning sets mode 4, so every death after a
    // respawn takes this path.
    if (mode == 4 || mode == 5)
        if (zNMEStandard* robot = robotOf(nme))
            robot->DieTheGoodDeath();
    const xVec3 home = assetPos(nme);
    // The body is parked at its asset position before DeadEnter.
    nme->MatPosSet(&home);
    DeadEnter(nme);
    return zNMEGoalCommon::Enter(dt, data);
}

int32_t zNMEGoalAfterlife::GoalHandleMail(NMEMsg* mail) {
    if (mail == nullptr)
        return 0;
    if (mail->kind == kMailRespawn) {
        xPsyche* psy = GetPsyche();
        // A respawn already in the stack or pending is ignored, but the mail is still consumed so
        // it is not handled twice.
        if (psy == nullptr || psy->GIDInStack(NME_GOAL_SPAWNING) != nullptr ||
            psy->GIDOfPending() == NME_GOAL_SPAWNING)
            return 1;
        auto* spawn = dynamic_cast<zNMEGoalSpawning*>(psy->FindGoal(NME_GOAL_SPAWNING));
        if (spawn == nullptr)
            return 1;
        const NMERespawnData& r = mail->data.respawn;
        // Fills the spawning goal as given info, so its Enter keeps these values instead of the
        // asset defaults. The second point falls back to the follow point when no target is given.
        spawn->flg_info |= NME_GOAL_INFO_GIVEN;
        spawn->pos_spawn = r.pos;
        spawn->mvptFirst = r.follow;
        spawn->mvptSecond = r.target != nullptr ? r.target : r.follow;
        psy->GoalPush(NME_GOAL_SPAWNING, 1);
        // Marks the respawn data as used once the push is done.
        mail->data.respawn.unused = 1;
        return 1;
    }
    if (mail->kind == kMailSysEvent) {
        if (mail->dataKind != NME_DATA_SYSEVENT)
            return 0;
        // Only system events in the list are swallowed. Any other system event, or one with the
        // wrong data kind, reaches the enemy.
        for (uint32_t e : kSysEventsToDiscard)
            if (e != 0 && e == mail->data.sysevent.event)
                return 1;
        return 0;
    }
    return mailToDiscard(mail->kind) ? 1 : 0;
}

// ---- Spawning ---------------------------------------------------------------------------------

namespace Spawn {
// PatienceMonitor reads this as the span of the owner's attack animation time in which the ball is
// spat.
const float tym_spitWindow[2] = {0.75f, 0.8f};
const xVec3 vec_offsetLeft = {0.0f, 0.0f, 0.0f};
const xVec3 vec_offsetRhyt = {0.0f, 0.0f, 0.0f};
namespace Ribbon {
const xFXRibbon::curve_node curvedata[5] = {
    {0.0f, 255, 155, 0, 85, 0.0f},
    {0.2f, 255, 100, 255, 85, 0.8f},
    {0.5f, 255, 255, 0, 85, 1.0f},
    {0.8f, 255, 100, 255, 85, 0.8f},
    {1.0f, 255, 155, 0, 85, 0.0f},
};
const char* const nam_texture = "fx_spawn_appear";
// The emerge ribbon: additive (source 5, destination 2), glowing, 0.75 s joints.
xFXRibbon::config_type rib_emerge = {0.75f, 5, 2, 0.5f, 4, curvedata, 5, nullptr};
} // namespace Ribbon
} // namespace Spawn

namespace {

// These are bits of the spawning goal's flags, both set by Enter. The launch bit clears when the
// ball is launched, and the appear bit clears on the first appear step.
constexpr uint8_t kLaunchPending = 0x80;
constexpr uint8_t kAppearPending = 0x40;
// The grow phase lasts 0.35 s. The ball's life, and the wait for it, lasts 1.5 s.
constexpr float kGrowTime = 0.35f;
constexpr float kBallFlight = 1.5f;
constexpr float kShortestFlight = 0.375f;
constexpr uint32_t kLaunchBone = 8;

// True only for owners whose type id lies in 88 to 94.
bool isRurade(const zNMECommon* owner) {
    return owner != nullptr && owner->typeId >= 88 && owner->typeId <= 94;
}

// Scales every model in the entity's chain, not just the first.
void scaleModels(zNMECommon* nme, float s) {
    for (xModelInstance* m = nme->ent.model; m != nullptr; m = m->Next)
        m->Scale = {s, s, s};
}

uint32_t ownerAnim(zNMECommon* owner) {
    const xAnimSingle* s = owner != nullptr ? owner->AnimCurSingle() : nullptr;
    // Returns the state id of the owner's current single, or 0 when there is none.
    return s != nullptr && s->State != nullptr ? s->State->ID : 0u;
}

} // namespace

int32_t zNMEGoalSpawning::Enter(float dt, void* data) {
    zNMECommon* nme = NME();
    if (nme != nullptr) {
        // Without given info, the robot spawns at its asset position and both move points are its
        // first follow point.
        if ((flg_info & NME_GOAL_INFO_GIVEN) == 0) {
            pos_spawn = assetPos(nme);
            mvptFirst = nme->MvptFirstFollow();
            mvptSecond = mvptFirst;
        }
        nme->MatPosSet(&pos_spawn);
        // The robot stays hidden until EmergeYeBeastie shows it.
        xEntHide(&nme->ent);
    }
    flg_info = 0;
    patience = 1.5f;
    state = 0;
    // The timer starts at 1.0 s and the patience at 1.5 s. PatienceMonitor reads both before the
    // ball is launched.
    timer = 1.0f;
    flags = kLaunchPending;
    ball = nullptr;
    // The ribbon is taken from the pool only when the goal does not already hold one.
    if (ribbon == nullptr)
        ribbon = zFXRibbonPoolNew();
    if (ribbon != nullptr)
        ribbon->set_config(&Spawn::Ribbon::rib_emerge);
    flags |= kAppearPending;
    return zNMEGoalCommon::Enter(dt, data);
}

int32_t zNMEGoalSpawning::Exit(float, void*) {
    if (ribbon != nullptr)
        zFXRibbonPoolDelete(ribbon);
    mvptFirst = nullptr;
    mvptSecond = nullptr;
    return 0;
}

void zNMEGoalSpawning::Clear() {
    if (ribbon != nullptr)
        zFXRibbonPoolDelete(ribbon);
    flg_info = 0;
    zNMEGoalCommon::Clear();
}

int32_t zNMEGoalSpawning::Process(en_trantype* kind, float dt, void* data) {
    zNMECommon* nme = NME();
    if (nme == nullptr)
        return zNMEGoalCommon::Process(kind, dt, data);
    if (state == 0) {
        // State 0 waits for the ball. While the ball is live and still owned by this robot, the
        // robot's position rides on it.
        if (PatienceMonitor(nme, dt)) {
            state = 1;
            ball = nullptr;
        } else if (ball != nullptr) {
            if (!hazardLive(ball, ball->type) || ball->owner != &nme->ent.base)
                ball = nullptr;
            else if (ball->model != nullptr && ball->model->Mat != nullptr)
                nme->MatPosSet(&ball->model->Mat->pos);
        }
    } else if (state == 1) {
        if (EmergeYeBeastie(nme, dt))
            state = 2;
    } else if (state == 2) {
        // The detect and fight modes are saved across Reset and put back afterwards.
        const int32_t detect = nme->detectMode;
        const int32_t fight = nme->fightMode;
        nme->Reset();
        scaleModels(nme, 0.0f);
        xPsyche* psy = GetPsyche();
        if (psy != nullptr)
            if (auto* after = dynamic_cast<zNMEGoalDead*>(psy->FindGoal(NME_GOAL_AFTERLIFE)))
                after->mode = 4;
        nme->MatPosSet(&pos_spawn);
        // Last and current are set to the second point, and next and after-next to the first.
        if (zNMENavNet* nav = NMEGoal_Nav(nme)) {
            nav->last = mvptSecond;
            nav->current = mvptSecond;
            nav->next = mvptFirst;
            nav->afterNext = mvptFirst;
        }
        nme->detectMode = detect;
        nme->fightMode = fight;
        if (psy != nullptr) {
            int32_t aware = NME_GOAL_ROLE_AWARE;
            en_trantype k = GOAL_TRAN_SET;
            nme->GoalPick(this, aware, k);
            psy->GoalSet(aware, 1);
        }
        xEntShow(&nme->ent);
        if (nme->spawner != nullptr)
            nme->spawner->DuploNotice(2, nme);
        // -1 leaves the timer spent after the hand-off.
        timer = -1.0f;
        return pickRole(this, NME_GOAL_ROLE_AWARE, GOAL_TRAN_SET, kind);
    }
    return zNMEGoalCommon::Process(kind, dt, data);
}

bool zNMEGoalSpawning::PatienceMonitor(zNMECommon* robot, float dt) {
    // Both timers count down and are clamped at -1.
    timer -= dt;
    if (timer < -1.0f)
        timer = -1.0f;
    patience -= dt;
    if (patience < -1.0f)
        patience = -1.0f;
    // After the launch, this waits for the ball's flight time to run out. It then arms the grow
    // time and reports that the growing can start.
    if ((flags & kLaunchPending) == 0) {
        if (timer < 0.0f) {
            timer = kGrowTime;
            return true;
        }
        return false;
    }
    // The timer starts at 1.0, so the launch waits about four frames after entering. For example,
    // at 1/60 s frames the timer must fall to about 0.933.
    if (timer + 4.0f * frameTime() > 1.0f)
        return false;

    zNMECommon* owner = robot->spawner;
    bool spit = false;
    // Only these owners spit. Once patience runs out they spit at once. During the attack
    // animations they wait until 0.75 s and spit up to 0.8 s. Otherwise, or later, the ball drops
    // from above the camera.
    if (isRurade(owner)) {
        static const uint32_t left = xStrHash("Attack_Left");
        static const uint32_t right = xStrHash("Attack_Right");
        const uint32_t anim = ownerAnim(owner);
        if (patience < 0.0f) {
            spit = true;
        } else if (anim == left || anim == right) {
            const xAnimSingle* s = owner->AnimCurSingle();
            const float t = s != nullptr ? s->Time : 0.0f;
            if (t < Spawn::tym_spitWindow[0])
                return false;
            spit = t <= Spawn::tym_spitWindow[1];
        }
    }
    xVec3 p{};
    if (spit) {
        CalcLaunchPoint(robot, &p, 0);
        // A column of bubbles where the ball leaves the owner's mouth.
        for (int32_t i = 0; i < 16; i++) {
            // Forms 16 rings of 20 bubbles. Each ring's radius is 0.25·(1−f³), where f is the
            // ring's distance from the middle. For example, ring 8 gives f = 0 and radius 0.25,
            // and ring 0 gives radius 0.
            const float f = 2.0f * std::fabs(static_cast<float>(i) / 16.0f - 0.5f);
            const float radius = 0.25f * (1.0f - f * f * f);
            for (int32_t j = 0; j < 20; j++) {
                // Steps of about π/10 with jitter cover about one turn in 20 bubbles, clamped to
                // the range 0 to 2π.
                float a = 0.314159f * (static_cast<float>(j) + rand01());
                a = a < 0.0f ? 0.0f : (a > 2.0f * xPI ? 2.0f * xPI : a);
                xVec3 b = p;
                b.x += radius * std::sin(a) + 0.1f * 2.0f * (rand01() - 0.5f);
                b.y += static_cast<float>(i) / 32.0f + 0.1f * 2.0f * (rand01() - 0.5f);
                b.z += radius * std::cos(a) + 0.1f * 2.0f * (rand01() - 0.5f);
                zFX_SpawnBubbleTrail(&b, 1);
            }
        }
    } else {
        CalcLaunchPoint(robot, &p, 1);
    }
    // The timer becomes the flight time, or -1 when no ball could be launched, so the growing then
    // starts on the next step.
    timer = LaunchSpawnBall(robot, &p);
    flags &= static_cast<uint8_t>(~kLaunchPending);
    return false;
}

void zNMEGoalSpawning::CalcLaunchPoint(zNMECommon* robot, xVec3* out, int32_t aboveCamera) {
    const xVec3 above = globals.camera.mat.pos + xVec3{0.0f, 3.0f, 0.0f};
    zNMECommon* owner = robot != nullptr ? robot->spawner : nullptr;
    xModelInstance* m = owner != nullptr ? owner->ent.model : nullptr;
    // The owner's launch bone comes from its model file: without it the ball starts above
    // the camera. Bone matrices are indexed from 1 to the bone count (0 is the model's own).
    if (aboveCamera != 0 || m == nullptr || m->Mat == nullptr || m->BoneCount < kLaunchBone ||
        (m->MatCapacity != 0 && kLaunchBone >= m->MatCapacity)) {
        *out = above;
        return;
    }
    static const uint32_t left = xStrHash("Attack_Left");
    // The offset is chosen by the owner's current animation.
    const xVec3 off = ownerAnim(owner) == left ? Spawn::vec_offsetLeft : Spawn::vec_offsetRhyt;
    // The bone's matrix is relative to the model: the offset goes through it, then through
    // the model's own matrix.
    xVec3 inBone{};
    xMat4x3Toworld(&inBone, &m->Mat[kLaunchBone], &off);
    xMat4x3Toworld(out, m->Mat, &inBone);
}

float zNMEGoalSpawning::LaunchSpawnBall(zNMECommon* robot, const xVec3* from) {
    ball = nullptr;
    zNMEHazard* h = HAZ_Acquire();
    // Returns -1 with no ball whenever the pool is empty, the configure fails, or the flight would
    // be shorter than 0.375.
    if (h == nullptr)
        return -1.0f;
    int32_t type = 6;
    if (const zNMECommon* owner = robot->spawner) {
        // Maps the owner's type id to a hazard type, with 6 as the default.
        switch (owner->typeId) {
        case 90: type = 7; break;
        case 92: type = 9; break;
        case 93: type = 8; break;
        default: type = 6; break;
        }
    }
    if (h->ConfigHelper(type) == 0) {
        h->Discard();
        return -1.0f;
    }
    // Process later compares this owner to drop a ball that no longer belongs to this robot.
    h->owner = &robot->ent.base;
    if ((pos_spawn - *from).length() < kShortestFlight) {
        h->Discard();
        return -1.0f;
    }
    // The ball is lobbed at the spawn position, and the robot rides it until it lands.
    HAZLobber::TargetSet(h, pos_spawn);
    h->life = kBallFlight;
    h->remaining = kBallFlight;
    h->PosSet(from);
    h->flags |= HAZ_FLAG_STARTED | HAZ_FLAG_FIRSTFRAME | 0x10;
    ball = h;
    return kBallFlight;
}

bool zNMEGoalSpawning::EmergeYeBeastie(zNMECommon* robot, float dt) {
    // Once the grow time has run out, the models are set to full size and state 1 ends.
    if (timer < 0.0f) {
        scaleModels(robot, 1.0f);
        return true;
    }
    xEnt& e = robot->ent;
    // Shows the entity once if it is hidden or has bits 0x84 set, starting the models almost
    // invisible.
    if (!xEntIsVisible(&e) || (e.flags & 0x84) != 0) {
        xEntShow(&e);
        if (e.model != nullptr)
            e.model->Flags |= 0x4 | 0x2;
        scaleModels(robot, 0.00001f);
    }
    // p falls from 1 to 0 over the grow time, and u = 1 − p rises from 0 to 1.
    float p = timer / kGrowTime;
    p = p < 0.0f ? 0.0f : (p > 1.0f ? 1.0f : p);
    const float u = 1.0f - p;

    if (xEnt* player = globals.player.ent; player != nullptr && u > 0.0f) {
        xBound sphere{};
        // The growing sphere of radius 2u pushes a player inside it away with a knock-back and
        // moves the player out by the flat part of the depenetration.
        xBoundMakeSphere(sphere, pos_spawn, 2.0f * u);
        xCollis c{};
        c.flags = XCOLLIS_REQ_DIST | XCOLLIS_REQ_NORM | XCOLLIS_REQ_TOHIT | XCOLLIS_REQ_DEPEN |
                  XCOLLIS_REQ_HDNG;
        xBoundHitsBound(&sphere, &player->bound, &c);
        if ((c.flags & XCOLLIS_HIT) != 0) {
            xVec3 from = matOf(robot) != nullptr ? matOf(robot)->pos : pos_spawn;
            zEntPlayer_DamageNPCKnockBack(&e.base, 1, &from, ePlayerNMEDamage_AwayFromSource);
            if (player->model != nullptr && player->model->Mat != nullptr) {
                player->model->Mat->pos.x -= c.depen.x;
                player->model->Mat->pos.z -= c.depen.z;
            }
        }
    }

    // A smoothstep of u, kept above zero. For example, u = 0.5 gives 0.5 and u = 0.25 gives about
    // 0.156. Alpha follows the scale.
    const float s = 0.00001f + 0.99999f * (3.0f * u * u - 2.0f * u * u * u);
    for (xModelInstance* m = e.model; m != nullptr; m = m->Next) {
        m->Scale = {s, s, s};
        m->Flags |= 0x4000;
        m->Alpha = s;
    }
    DoAppearFX(robot, dt, p);
    timer -= dt;
    if (timer < -1.0f)
        timer = -1.0f;
    return false;
}

void zNMEGoalSpawning::DoAppearFX(zNMECommon*, float, float phase) {
    flags &= static_cast<uint8_t>(~kAppearPending);
    RibbonUpdate(&pos_spawn, phase);
}

void zNMEGoalSpawning::RibbonUpdate(const xVec3* centre, float phase) {
    if (ribbon == nullptr)
        return;
    // a = 2π·frac(1.5·phase) − π, so over the grow time the point circles 1.5 turns at radius 1.5
    // around the spawn. For example, phase 0.5 gives a = π/2, a point 1.5 out along +x.
    const float a = 2.0f * xPI * std::fmod(1.5f * phase, 1.0f) - xPI;
    const xVec3 pt = *centre + xVec3{1.5f * std::sin(a), 0.0f, 1.5f * std::cos(a)};
    ribbon->insert(pt, xVec3{0.0f, 1.0f, 0.0f}, 4.0f, 1.0f, 0);
}
