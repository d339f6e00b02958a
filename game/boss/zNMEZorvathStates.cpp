// Zorvath's state machine: the per-frame logic (Process), the second pass (PostProcess) with
// the point-of-view beam's aim, and the animation table's checks and callbacks.
#include "game/boss/zNMEZorvath.h"

#include "core/anim/xAnim.h"
#include "core/entity/xEnt.h"
#include "core/env/xEnv.h"
#include "core/math/xMath.h"
#include "core/model/xModel.h"
#include "core/pack/xST.h"
#include "game/camera/zCameraFly.h"
#include "game/event/zEvent.h"
#include "game/player/zEntCruiseBubble.h"
#include "game/player/zEntPlayer.h"
#include "game/player/zEntPlayerDamage.h"
#include "game/player/zEntPlayerOOBState.h"
#include "game/scene/zScene.h"
#include "game/zGlobals.h"
#include "game/zScript.h"
#include "host/os/hostOS.h"
#include "platform/env/iEnv.h"

#include <cmath>

using namespace Zorvath;

namespace {

// Converts the configuration's degree values (turn_rate, the aim offsets) to radians.
constexpr float kDegToRad = 0.017453292f;
constexpr float kPi = 3.14159265f;
// Hashed ids: kCutscene3 is looked up with zSceneFindObject and kShrapnel3 with xSTFindAsset.
constexpr uint32_t kCutscene3 = 0x1C8D66B5u;
constexpr uint32_t kShrapnel3 = 0xF07A4606u;
// Used in two ways: as the projectile speed given to ComputeTargetFixedVel, and to turn
// hose_lead_distance into seconds. For example, a lead distance of 5 takes 0.2 s off the intercept
// time.
constexpr float kShotSpeed = 25.0f; // the hose's stream speed the lead is computed for

float clamp01(float x) {
    return x < 0.0f ? 0.0f : (x > 1.0f ? 1.0f : x);
}

// Horizontal distance only, so height differences never count. For example, (3, 10, 4) against the
// origin gives 5.
float flatDist(const xVec3& a, const xVec3& b) {
    const float dx = a.x - b.x, dz = a.z - b.z;
    return std::sqrt(dx * dx + dz * dz);
}

xVec3 cross(const xVec3& a, const xVec3& b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

float dot(const xVec3& a, const xVec3& b) {
    return a.x * b.x + a.y * b.y + a.z * b.z;
}

// A zero-length vector is returned unchanged rather than divided by zero, so callers get zero and
// never NaN.
xVec3 unit(const xVec3& v) {
    const float l = std::sqrt(dot(v, v));
    return l > 0.0f ? v * (1.0f / l) : v;
}

// The squared distance of p from the segment a..b.
float segDist2(const xVec3& p, const xVec3& a, const xVec3& b) {
    const xVec3 ab = b - a;
    const float len2 = dot(ab, ab);
    // t is the projection of p onto the segment as a fraction of its length. A segment with a == b
    // uses t = 0, which measures to a. For example, a=(0,0,0), b=(10,0,0), p=(5,3,0) gives t=0.5,
    // d=(0,3,0) and a result of 9.
    float t = len2 > 0.0f ? dot(p - a, ab) / len2 : 0.0f;
    // The clamp makes points past either end measure to that endpoint. For example, p=(-2,1,0)
    // gives t=-0.2, which becomes 0, and the result is 5.
    t = t < 0.0f ? 0.0f : (t > 1.0f ? 1.0f : t);
    const xVec3 d = p - (a + ab * t);
    return dot(d, d);
}

// v turned by the matrix of the quaternion (row vectors).
xVec3 quatApply(const xQuat& q, const xVec3& v) {
    xMat3x3 m;
    xQuatToMat(&q, &m);
    // The product is right*x + up*y + at*z.
    return m.right * v.x + m.up * v.y + m.at * v.z;
}

// The quaternion whose matrix turns by `a` about the unit axis (the right-hand rule).
xQuat quatTurn(const xVec3& axis, float a) {
    xQuat q;
    // quatTurn and quatApply are only used as a pair, so the angle's sign here and quatApply's
    // product must agree. Flipping either one turns every aim correction the wrong way.
    xQuatFromAxisAngle(&q, &axis, -a);
    return q;
}

xEnt* playerEnt() {
    return globals.player.ent;
}

const xMat4x3* playerMat() {
    const xEnt* p = playerEnt();
    // Null unless the player entity, its model and its matrix all exist. Callers treat null as the
    // signal to skip work that needs the player.
    return p != nullptr && p->model != nullptr && p->model->Mat != nullptr ? p->model->Mat
                                                                           : nullptr;
}

xVec3 playerPos() {
    const xMat4x3* m = playerMat();
    // Falls back to the origin when there is no player matrix. Callers that must tell the two
    // cases apart test playerMat() first.
    return m != nullptr ? m->pos : xVec3{0.0f, 0.0f, 0.0f};
}

bool missileActive() {
    return cruise_bubble::active();
}

bool missileFlying() {
    return cruise_bubble::active() && cruise_bubble::flying() > 0.0f;
}

void playerDamage(xBase* from) {
    // Deals one point of damage, and none at all without a player entity.
    if (playerEnt() != nullptr)
        zEntPlayer_Damage(from, 1);
}

} // namespace

// ---- small queries -----------------------------------------------------------------------------

float zNMEZorvath::DotToPlayer() const {
    // The result -1 reads as "player straight behind". With anything missing, the idle state's
    // fire_aim_tolerance test therefore fails.
    if (ent.model == nullptr || ent.model->Mat == nullptr || playerMat() == nullptr)
        return -1.0f;
    const xMat4x3& m = ent.model->Mat[0];
    xVec3 d = playerPos() - m.pos;
    // Only the horizontal parts of both vectors are used, so the result is the cosine of the yaw
    // between the facing and the player. For example, at=(0,0,1) with the player at offset (1,0,1)
    // gives 1/√2 ≈ 0.707.
    d.y = 0.0f;
    const float dl = std::sqrt(d.x * d.x + d.z * d.z);
    const float fl = std::sqrt(m.at.x * m.at.x + m.at.z * m.at.z);
    // A player almost on top of the boss, or a facing with no horizontal part, also gives -1.
    if (dl < 1e-5f || fl < 1e-5f)
        return -1.0f;
    return (d.x * m.at.x + d.z * m.at.z) / (dl * fl);
}

float zNMEZorvath::WumbAimDistance2(const xMat4x3& b) const {
    // The huge value is never under figure_radius², so a missing figure can neither count as aimed
    // nor improve aim_lock_dist.
    if (wumb == nullptr || wumb->model == nullptr || wumb->model->Mat == nullptr)
        return 1e10f;
    xVec3 start, fp;
    // The beam starts at beam_points[0] taken through b. The figure point is taken through the
    // figure's own matrix.
    xMat4x3Toworld(&start, &b, &cfg->beam_points[0]);
    xMat4x3Toworld(&fp, &wumb->model->Mat[0], &cfg->figure_point);
    // The beam is measured as a 20-unit segment along b.at, and the result is a squared distance.
    return segDist2(fp, start, start + b.at * 20.0f);
}

bool zNMEZorvath::DeflectorAtRest(int32_t i) const {
    // An index outside 0..4, or a missing deflector, is never at rest.
    const xEnt* d = i >= 0 && i < 5 ? deflectors[i] : nullptr;
    if (d == nullptr || d->model == nullptr || d->model->Mat == nullptr)
        return false;
    // The rest orientation comes from the asset's Euler angles, or is the identity when there is
    // no asset.
    xMat3x3 rest = g_I3;
    if (d->asset != nullptr)
        xMat3x3Euler(&rest, d->asset->ang[0], d->asset->ang[1], d->asset->ang[2]);
    // At rest means the current at axis lies within about 2.6° of the rest at axis (cos⁻¹ 0.999).
    return dot(unit(d->model->Mat[0].at), rest.at) > 0.999f;
}

bool zNMEZorvath::InFireLoop() const {
    const xAnimSingle* s = AnimCurSingle();
    // Needs the current animation state to carry ZORV_ANIM_FIRE_LOOP.
    if (s == nullptr || s->State == nullptr || (s->State->UserFlags & ZORV_ANIM_FIRE_LOOP) == 0)
        return false;
    // While a blend into or out of the loop is running, the loop does not count yet.
    return s->BlendSingle == nullptr || s->BlendSingle->State == nullptr;
}

// Clears the per-attack hurt latch, the contact count and the recovery timer, so each new fire
// attack can hurt the player once again. Both idle and defend call it just before
// SetState(ZORV_FIRE).
void zNMEZorvath::FireStart() {
    player_hurt = 0;
    fire_contacts = 0;
    recover_timer = 0.0f;
    FireModeReset();
}

void zNMEZorvath::SetStage3Geometry(bool on) {
    // Does nothing without the stage-3 JSP or the current environment's geometry.
    if (stage3_jsp == nullptr || gCurXEnv == nullptr || gCurXEnv->geom == nullptr)
        return;
    if (on)
        iEnvJSPOn(gCurXEnv->geom, stage3_jsp);
    else
        iEnvJSPOff(gCurXEnv->geom, stage3_jsp);
}

void zNMEZorvath::SampleNozzle() {
    // The fire loop evaluated with the model unrotated at the origin: the nozzle (tag 0)
    // averaged over the loop, drawn back along the weapon (foot to tip) by its length.
    xModelInstance* body = model_parts[0];
    // Defaults are written first so both arrays stay defined if any early return below is taken.
    for (int32_t k = 0; k < 17; k++) {
        nozzle_samples[k] = {};
        nozzle_dirs[k] = {0.0f, 0.0f, 1.0f};
    }
    if (body == nullptr || body->Atomic == nullptr || body->Mat == nullptr ||
        body->Anim == nullptr || body->Anim->Table == nullptr || body->Anim->NumSingle == 0)
        return;
    xAnimState* loop = xAnimTableGetStateID(body->Anim->Table, AnimIDs[ANIM_ATTACK_LOOP]);
    if (loop == nullptr)
        return;
    // The animation state, time and root matrix are saved here and put back at the end, so
    // sampling leaves the live pose as it was.
    xAnimSingle& single = body->Anim->Single[0];
    xAnimState* const savedState = single.State;
    const float savedTime = single.Time;
    const xMat4x3 savedMat = body->Mat[0];
    // An identity root makes the evaluated tags come out in the model's own space.
    body->Mat[0] = g_I3;
    const float duration = AnimDuration(loop);
    RwMatrix* mats = reinterpret_cast<RwMatrix*>(body->Mat);
    // The root is forced back to identity after each xModelEval, so every sample keeps the model
    // unrotated at the origin.
    auto poseAt = [&](float t) {
        xAnimPlaySetState(&single, loop, t);
        xModelEval(body);
        body->Mat[0] = g_I3;
    };
    for (int32_t k = 0; k < 17; k++) {
        // The 17 sample times are k/16 seconds, from 0 to 1.0.
        poseAt(static_cast<float>(k) * 0.0625f);
        xVec3 tip, foot;
        // The direction runs from tag 1 (the foot) to tag 0 (the tip). A zero length falls back to
        // +z.
        iModelTagEval(body->Atomic, &boss_tags[1], mats, &foot);
        iModelTagEval(body->Atomic, &boss_tags[0], mats, &tip);
        const xVec3 d = tip - foot;
        const float len = std::sqrt(dot(d, d));
        nozzle_dirs[k] = len > 0.0f ? d * (1.0f / len) : xVec3{0.0f, 0.0f, 1.0f};
        // The sum is the tip at time k plus the tip at 5%, 10%, … 95% of the loop's duration, 20
        // samples in all, hence the division by 20.
        xVec3 sum = tip;
        for (int32_t j = 1; j <= 19; j++) {
            poseAt(0.05f * static_cast<float>(j) * duration);
            xVec3 p;
            iModelTagEval(body->Atomic, &boss_tags[0], mats, &p);
            sum += p;
        }
        // The mean is then pulled back along the weapon by its length. For example, a length of 2
        // along (0,0,1) subtracts (0,0,2).
        nozzle_samples[k] = sum * (1.0f / 20.0f) - nozzle_dirs[k] * len;
    }
    // The old state is restored only if there was one; the root matrix is restored in every case.
    if (savedState != nullptr)
        xAnimPlaySetState(&single, savedState, savedTime);
    body->Mat[0] = savedMat;
}

void zNMEZorvath::PutPlayerAtThirdStageStart() {
    xEnt* p = playerEnt();
    if (p != nullptr) {
        // The model matrix and both frame transforms are set. Process derives the player's
        // velocity from prevTransform, so the move registers as no velocity at all.
        if (p->model != nullptr && p->model->Mat != nullptr)
            p->model->Mat->pos = cfg->third_stage_start;
        if (p->frame != nullptr) {
            p->frame->transform.pos = cfg->third_stage_start;
            p->frame->prevTransform.pos = cfg->third_stage_start;
        }
    }
    // Targets are recomputed before the boss camera snaps to rest, so it snaps to the new spot.
    BossCamSetTargets();
    cam.boss_cam.move_to_rest();
}

// ---- Process -----------------------------------------------------------------------------------

void zNMEZorvath::ProcessStageChange() {
    const xAnimSingle* s = AnimCurSingle();
    const bool damage = s != nullptr && s->State != nullptr && s->State->ID == AnimIDs[ANIM_DAMAGE];
    // The steps are: 1 waits for the damage animation to start; 2 waits for it to end, then sends
    // event 190 to the cutscene object; 3 waits until no cutscene manager is present, then places
    // the player, sends event 84 to the breakable and finishes.
    switch (stage_change_step) {
    case 1:
        if (damage)
            stage_change_step = 2;
        break;
    case 2:
        if (!damage) {
            if (xBase* cut = zSceneFindObject(kCutscene3)) {
                const float zero[4] = {0.0f, 0.0f, 0.0f, 0.0f};
                zEntEvent(&ent.base, cut, 190, zero, xParamWidget::none(), 0);
            }
            stage_change_step = 3;
        }
        break;
    case 3:
        if (globals.cmgr == nullptr) {
            PutPlayerAtThirdStageStart();
            if (breakable != nullptr)
                zEntEvent(&breakable->base, &breakable->base, 84);
            // A value just under zero makes checks such as the idle state's state_time > 0 wait
            // one more frame, the same value Process holds during cutscenes.
            state_time = -0.001f;
            stage_change_step = 0;
        }
        break;
    default:
        break;
    }
}

void zNMEZorvath::ProcessBreakable() {
    if (breakable != nullptr) {
        xBase* b = &breakable->base;
        const bool visible = xEntIsVisible(breakable);
        // In stage 2, with no cutscene and no stage change under way, a still-visible breakable is
        // broken. Otherwise a hidden breakable is sent its reset events each frame.
        if (stage == 2 && globals.cmgr == nullptr && stage_change_step == 0) {
            if (visible) {
                zEntEvent(b, b, 1);
                uint32_t size = 0;
                const void* shrap = xSTFindAsset(kShrapnel3, &size);
                const float zero[4] = {0.0f, 0.0f, 0.0f, 0.0f};
                // The shrapnel asset is passed only when xSTFindAsset finds it; otherwise an empty
                // widget goes with the event.
                zEntEvent(&ent.base, b, 469, zero,
                          shrap != nullptr ? xParamWidget::fromAsset(shrap, size)
                                           : xParamWidget::none(),
                          kShrapnel3);
                zEntEvent(b, b, 86);
                PutPlayerAtThirdStageStart();
            }
        } else if (!visible) {
            zEntEvent(b, b, 1);
            zEntEvent(b, b, 85);
            zEntEvent(b, b, 10);
            zEntEvent(b, b, 2);
        }
    }
    // The stage-3 geometry is on exactly when the breakable is missing or hidden.
    if (stage3_jsp != nullptr)
        SetStage3Geometry(!(breakable != nullptr && xEntIsVisible(breakable)));
}

void zNMEZorvath::Process(float dt) {
    if (IsAlive() != 0)
        ShadStufUpdate();
    else if (Gimme_ShadowData() != nullptr)
        ShadStufIAmDead();

    // Counts down by one per frame and stops at zero.
    if (render.crowd_frames > 0)
        render.crowd_frames--;

    // The arena's rim holds the player back.
    if (xEnt* p = playerEnt(); p != nullptr && p->frame != nullptr && playerMat() != nullptr) {
        const xVec3 pos = playerPos();
        xVec3& v = p->frame->velocity;
        const float speed = std::sqrt(v.x * v.x + v.z * v.z);
        if (std::sqrt(pos.x * pos.x + pos.z * pos.z) > cfg->arena_radius &&
            speed > cfg->arena_speed) {
            const float k = cfg->arena_speed / speed;
            v.x *= k;
            v.z *= k;
        }
    }

    if (stage_change_step != 0)
        ProcessStageChange();
    ProcessBreakable();

    flg_request |= NME_REQ_NEWTIME | NME_REQ_RENDER_EXTRA;

    const xMat4x3* bm = ent.model != nullptr ? ent.model->Mat : nullptr;

    // The player's velocity history (with the sweep in the first stage).
    if (last_dt > 1e-5f) {
        const xEnt* p = playerEnt();
        xVec3 v = {};
        if (p != nullptr && p->frame != nullptr && playerMat() != nullptr)
            v = (playerPos() - p->frame->prevTransform.pos) * (1.0f / last_dt);
        // In stage 0, outside the fire loop, the boss's sweep along his right axis is added to the
        // sampled velocity.
        if (stage == 0 && !InFireLoop() && bm != nullptr)
            v += bm->right * sweep_speed;
        player_vel_history[history_index] = v;
        // A 45-entry ring buffer; each frame overwrites the oldest entry.
        history_index = (history_index + 1) % 45;
    }
    last_dt = dt;

    const xAnimSingle* cur = AnimCurSingle();
    const uint32_t curFlags = cur != nullptr && cur->State != nullptr ? cur->State->UserFlags : 0u;
    const bool blending =
        cur != nullptr && cur->BlendSingle != nullptr && cur->BlendSingle->State != nullptr;
    // state_time stands still while the animation has ZORV_ANIM_HOLD_TIME or the player is out of
    // control. It is pinned just under zero while a cutscene manager exists.
    if ((curFlags & ZORV_ANIM_HOLD_TIME) == 0 && oob_state::IsPlayerInControl())
        state_time += dt;
    if (globals.cmgr != nullptr)
        state_time = -0.001f;

    // The tail cooldown counts down to zero, except while a tail animation is blending.
    if (!((curFlags & ZORV_ANIM_TAIL) != 0 && blending))
        tail_cooldown = tail_cooldown - dt > 0.0f ? tail_cooldown - dt : 0.0f;

    // Falls by 4 per second, from 1 to 0 in 0.25 s. PostProcessPov puts it back to 1 in the shot
    // and end states.
    origin_blend = origin_blend - 4.0f * dt > 0.0f ? origin_blend - 4.0f * dt : 0.0f;
    // The beam fades over beam_fade seconds in every state except the shot itself.
    if (state != ZORV_POV_SHOT) {
        beam_level -= dt / cfg->beam_fade;
        if (beam_level < 0.0f)
            beam_level = 0.0f;
    }
    // The reflection only fades once the beam is fully out. While the beam shows, the charge glow
    // fades at charge_glow_max / charge_glow_fade per second, for example 2 per second for max 1
    // and fade 0.5.
    if (beam_level == 0.0f) {
        reflect_level -= dt / cfg->beam_fade;
        if (reflect_level < 0.0f)
            reflect_level = 0.0f;
    } else {
        charge_glow -= cfg->charge_glow_max * dt / cfg->charge_glow_fade;
        if (charge_glow < 0.0f)
            charge_glow = 0.0f;
    }
    // Grows by 10 per second and is reset to 0 when a shot begins.
    beam_age += 10.0f * dt;

    if ((state & ZORV_POV) != 0)
        ProcessPov(dt);
    else
        ProcessNormal(dt);

    // The camera state follows the boss state: 2 from POV start through reflect, 0 for minions or
    // for defend with minions pending and enabled, and 1 otherwise.
    if (state >= ZORV_POV_START && state <= ZORV_POV_REFLECT)
        CamStateChange(2, true);
    else if (state == ZORV_MINIONS ||
             (state == ZORV_DEFEND && minions_pending != 0 && cfg->minions_enabled != 0))
        CamStateChange(0, false);
    else
        CamStateChange(1, false);

    // Where the fire goes.
    const xVec3 pp = playerPos();
    // Stages past 2 use stage 2's height.
    const float height = cfg->fire_target_height[stage < 3 ? stage : 2];
    if (stage == 0 && state == ZORV_FIRE) {
        xVec3 v = {};
        // The average of the 45 stored velocities smooths out the player's jitter.
        for (const xVec3& s : player_vel_history)
            v += s;
        v *= 1.0f / 45.0f;
        // t is the stream's time to reach the player. The lead is t less the lead distance in
        // seconds, floored at 0. For example, t=0.8 with a lead distance of 5 aims 0.6 s ahead.
        const float t = ComputeTargetFixedVel(shooterVec, kShotSpeed, pp, v);
        float lead = t - cfg->hose_lead_distance / kShotSpeed;
        if (lead < 0.0f)
            lead = 0.0f;
        fire_target = {pp.x + lead * v.x, height, pp.z + lead * v.z};
        if (bm != nullptr) {
            // a ramps from 0 to 1 between hose_target_near and hose_target_far. h ramps from 0 to
            // 1 once hose_time passes hose_pull_delay, over hose_pull_fade, and only in the fire
            // loop.
            const float a = clamp01((flatDist(bm->pos, pp) - cfg->hose_target_near) /
                                    (cfg->hose_target_far - cfg->hose_target_near));
            const float h =
                InFireLoop()
                    ? clamp01((fire.hose_time - cfg->hose_pull_delay) / cfg->hose_pull_fade)
                    : 0.0f;
            // The target is pulled back along the boss's facing and lowered by s times the height,
            // so s=1 brings it to y=0. For example, near 5, far 15, distance 10 and h=0 give s=0.5
            // and half the height.
            const float s = a * (1.0f - h);
            fire_target.x -= s * cfg->hose_target_pull * bm->at.x;
            fire_target.z -= s * cfg->hose_target_pull * bm->at.z;
            fire_target.y -= s * height;
        }
    } else if (!(state == ZORV_FIRE && InFireLoop())) {
        fire_target = {0.8f * pp.x, height, 0.8f * pp.z};
    }

    if (state == ZORV_FIRE)
        FirePitchUpdate();

    // Facing and the tail's flags.
    if ((state & ZORV_POV) == 0 && bm != nullptr) {
        xVec3 target = pp;
        if (state == ZORV_DEFEND && missileFlying() && cruise_bubble::location() != nullptr)
            target = *cruise_bubble::location();
        else if (state == ZORV_FIRE)
            target = aim_point;
        const float dx = target.x - bm->pos.x, dz = target.z - bm->pos.z;
        // Skipped when the target is straight above or below, where there is no yaw to take.
        if (dx * dx + dz * dz > 0.0f) {
            const float want = std::atan2(dx, dz);
            const float have = std::atan2(bm->at.x, bm->at.z);
            float diff = want - have;
            // The difference is wrapped into [-π, π] so he always turns the short way.
            while (diff > kPi)
                diff -= 2.0f * kPi;
            while (diff < -kPi)
                diff += 2.0f * kPi;
            // The turn is capped at turn_rate degrees per second. For example, 90 at dt=1/30
            // allows 3° per frame.
            const float limit = cfg->turn_rate * kDegToRad * dt;
            if (diff > limit)
                diff = limit;
            else if (diff < -limit)
                diff = -limit;
            // The position is copied out and written back, so only the rotation changes.
            const xVec3 pos = bm->pos;
            xMat3x3RotY(ent.model->Mat, have + diff);
            ent.model->Mat->pos = pos;
        }
        const xVec3 d = pp - bm->pos;
        // In reach means horizontally within tail_reach and less than tail_height above the boss.
        player_in_reach =
            (d.x * d.x + d.z * d.z < cfg->tail_reach * cfg->tail_reach && d.y < cfg->tail_height)
                ? 1
                : 0;
        // e is the player's signed offset along the boss's right axis. Within half a unit of the
        // axis, the last tail_side is kept; TailAttackCB toggles it after each swipe.
        const float e = dot(d, bm->right);
        swipe_right = std::fabs(e) >= 0.5f ? (e < 0.0f ? 1 : 0) : tail_side;
    }

    // SndVOUpdate must run before SndVODirector so the director sees this frame's silence.
    Common_TimerUpd(dt);
    BossCamSetTargets();
    BucketCollideUpdate();
    DefendCollideUpdate();
    BodyCollideUpdate();
    PovCollideUpdate();
    MeterUpdate();
    SndVOUpdate(dt);
    SndVODirector(dt);
}

void zNMEZorvath::ProcessNormal(float dt) {
    const StageConfig& sc = cfg->stages[stage < 3 ? stage : 2];

    // The weapon pokes.
    if (model_parts[0] != nullptr && model_parts[0]->Atomic != nullptr &&
        model_parts[0]->Mat != nullptr) {
        xVec3 t[4];
        RwMatrix* mats = reinterpret_cast<RwMatrix*>(model_parts[0]->Mat);
        // Tags 0, 2 and 3 form the head triangle, and tags 2, 3 and 1 form the shaft triangle.
        const int32_t ids[4] = {0, 2, 3, 1};
        for (int32_t i = 0; i < 4; i++)
            iModelTagEval(model_parts[0]->Atomic, &boss_tags[ids[i]], mats, &t[i]);
        const xVec3 head[3] = {t[0], t[1], t[2]};
        const xVec3 shaft[3] = {t[1], t[2], t[3]};
        // Either triangle touching the player deals damage and a knockback of (20, 0.6). The test
        // is repeated every frame.
        if (PlayerGotPoked(head, cfg->poke_radius) || PlayerGotPoked(shaft, cfg->poke_radius)) {
            playerDamage(&ent.base);
            PlayerKnockBack(20.0f, 0.6f);
        }
    }

    if (IsDead())
        SetState(ZORV_STUN);
    // Controls stay off until DamageExitCB turns them on and clears the request.
    if (damage_request != 0) {
        SetState(ZORV_IDLE);
        zEntPlayerControlOff(ZORV_CONTROL_OWNER);
    }

    // Counts how long the missile has been flying without a break.
    if (missileFlying())
        missile_time += dt;
    else
        missile_time = 0.0f;
    // He defends once the missile has flown for defend_delay and is horizontally within
    // defend_distance, unless he is stunned.
    if (state != ZORV_STUN && missileFlying() && missile_time >= cfg->defend_delay &&
        ent.model != nullptr && ent.model->Mat != nullptr && cruise_bubble::location() != nullptr &&
        flatDist(*cruise_bubble::location(), ent.model->Mat->pos) < cfg->defend_distance)
        SetState(ZORV_DEFEND);

    // The fire's contacts hurt once an attack.
    if (((stage == 0 && fire_contacts > 4) || (stage >= 1 && fire_contacts > 0)) &&
        player_hurt == 0) {
        // The latch holds until FireStart clears it, so one attack hurts only once.
        player_hurt = 1;
        playerDamage(&ent.base);
        SndVOFireHurt();
        volley_count = 0;
        taunt_request = 1;
        // In stage 0 the attack ends at once and the sweep reverses. Later stages wait
        // recover_time before idling.
        if (stage == 0) {
            SetState(ZORV_IDLE);
            sweep_speed = -sweep_speed;
        } else {
            recover_timer = cfg->recover_time;
        }
    }
    // A running recovery timer also keeps the fire state from ending below, since that exit needs
    // the timer at zero.
    if (recover_timer != 0.0f) {
        recover_timer -= dt;
        if (recover_timer <= 0.0f) {
            recover_timer = 0.0f;
            SetState(ZORV_IDLE);
        }
    }
    if (fire_contacts > 0)
        fire_contacts--;

    // The taunt needs enough unhurt volleys, no fire still in flight, and the player on the
    // ground.
    if ((state == ZORV_IDLE || state == ZORV_FIRE) && volley_count >= sc.volleys &&
        fire_in_flight == 0 && globals.player.jumpState == 0) {
        SetState(ZORV_TAUNT);
        volley_count = 0;
        zEntPlayerControlOff(ZORV_CONTROL_OWNER);
        // A fire line already said (2) becomes eligible again (1).
        if (snd.vo_fire_line == 2)
            snd.vo_fire_line = 1;
    }

    const xAnimSingle* cur = AnimCurSingle();
    const uint32_t curFlags = cur != nullptr && cur->State != nullptr ? cur->State->UserFlags : 0u;
    switch (state) {
    case ZORV_IDLE:
        // Both minions spawn once state_time passes 0. With minions disabled, pending is cleared
        // so the spawn does not repeat.
        if (minions_pending != 0 && state_time > 0.0f) {
            MinionSpawn(minions[0]);
            MinionSpawn(minions[1]);
            if (cfg->minions_enabled != 0)
                SetState(ZORV_MINIONS);
            else
                minions_pending = 0;
        } else if (state_time > sc.idle_time && DotToPlayer() >= cfg->fire_aim_tolerance) {
            FireStart();
            SetState(ZORV_FIRE);
        }
        break;
    case ZORV_FIRE:
        // A volley counts only if the player came through it unhurt.
        if (state_time > sc.fire_time && recover_timer == 0.0f) {
            if (player_hurt == 0)
                volley_count++;
            SetState(ZORV_IDLE);
            sweep_speed = -sweep_speed;
        } else if ((curFlags & ZORV_ANIM_TAIL) != 0) {
            SetState(ZORV_IDLE);
        }
        break;
    case ZORV_TAUNT:
        if (state_time > 2.5f) {
            SndVOTauntEnd();
            SetState(ZORV_POV_START);
            zEntPlayerControlOn(ZORV_CONTROL_OWNER);
            pov_shots = 0;
            reflected = 0;
        }
        break;
    case ZORV_STUN:
        // While the missile flies, the dt that Process added is taken back, so the stun clock
        // stands still; it is floored at 0.
        if ((curFlags & ZORV_ANIM_HOLD_TIME) == 0 && missileFlying()) {
            state_time -= dt;
            if (state_time < 0.0f)
                state_time = 0.0f;
        }
        // A dead boss stays stunned: the player walking up to him does not wake him.
        if (!IsDead() &&
            (state_time > cfg->stun_time ||
             (ent.model != nullptr && ent.model->Mat != nullptr && playerMat() != nullptr &&
              flatDist(playerPos(), ent.model->Mat->pos) < cfg->stun_wake_distance))) {
            SetState(ZORV_IDLE);
            // Tells the voice director that this stun ran out without a bucket hit.
            snd.vo_stun_end = 1;
        }
        break;
    case ZORV_DEFEND:
        if (state_time > cfg->defend_time) {
            if (minions_pending != 0 && cfg->minions_enabled != 0) {
                SetState(ZORV_MINIONS);
            } else {
                FireStart();
                SetState(ZORV_FIRE);
            }
        }
        break;
    case ZORV_MINIONS:
        if (minions_pending == 0 || cfg->minions_enabled == 0) {
            SetState(ZORV_IDLE);
            MinionKill(minions[0]);
            MinionKill(minions[1]);
        } else if (!MinionAlive(minions[0]) && !MinionAlive(minions[1])) {
            SetState(ZORV_IDLE);
            minions_pending = 0;
        }
        break;
    default:
        break;
    }
}

void zNMEZorvath::ProcessPov(float dt) {
    const StageConfig& sc = cfg->stages[stage < 3 ? stage : 2];

    // The beam's prongs poke.
    {
        xVec3 tri[3];
        for (int32_t i = 0; i < 3; i++)
            xMat4x3Toworld(&tri[i], &beam_mat, &cfg->beam_points[i]);
        if (PlayerGotPoked(tri, cfg->beam_poke_radius)) {
            playerDamage(&ent.base);
            PlayerKnockBack(20.0f, 0.6f);
        }
    }
    const float aimDist = WumbAimDistance2(beam_mat);
    // Aimed means the figure point lies within figure_radius of the 20-unit beam segment.
    int aimed = aimDist < cfg->figure_radius * cfg->figure_radius ? 1 : 0;

    switch (state) {
    case ZORV_POV_START:
        if (state_time > 0.5f) {
            SetState(ZORV_POV_CHARGE);
            aim_quat = g_IQ;
            aim_locked = aim_lock_shown = 0;
            charge_sound_played = 0;
        }
        break;
    case ZORV_POV_CHARGE: {
        // Before the charge sound, an active missile adds a second dt here. PostProcessPov also
        // adds charge_speed*dt, so charging runs faster.
        if (missileActive() && charge_sound_played == 0)
            state_time += dt;
        // The time left in the charge. For example, start 1, ramp 0.5 and hold 0.5 with state_time
        // 1.6 leave 0.4.
        const float remaining = sc.charge_start + sc.charge_ramp + sc.charge_hold - state_time;
        if (charge_sound_played == 0 && remaining < cfg->charge_sound_lead) {
            SndPovCharge();
            charge_sound_played = 1;
        }
        // The glow rises linearly over the last charge_glow_ramp seconds. For example, ramp 0.5
        // with 0.25 left gives half of charge_glow_max.
        if (remaining < cfg->charge_glow_ramp)
            charge_glow = clamp01(1.0f - remaining / cfg->charge_glow_ramp) * cfg->charge_glow_max;
        // The origin and frame are frozen for the shot: rest_origin holds the origin, origin_blend
        // is set to 1, and fire_mat copies beam_mat.
        if (remaining <= 0.0f) {
            SetState(ZORV_POV_SHOT);
            rest_origin = beam_origin;
            origin_blend = 1.0f;
            fire_mat = beam_mat;
            beam_age = 0.0f;
            pov_shots++;
            player_hurt = 0;
            first_upright = 0;
            // Plays the charge sound now if the lead time never came round before the charge ran
            // out.
            if (charge_sound_played == 0) {
                SndPovCharge();
                charge_sound_played = 1;
            }
        }
        // The lock is taken once, only while the beam is aimed in the last aim_lock_time seconds.
        // aim_lock_dist becomes the baseline that PostProcessPov must keep beating.
        if (remaining < cfg->aim_lock_time && aimed != 0 && aim_locked == 0) {
            aim_locked = aim_lock_shown = 1;
            aim_lock_dist = aimDist;
        }
        break;
    }
    case ZORV_POV_SHOT:
        // The delay shrinks as charge_speed grows. For example, beam_delay 0.4 with charge_speed
        // 0.25 fires after 0.3 s; at charge_speed 1 it fires at once.
        if (state_time > cfg->beam_delay * (1.0f - charge_speed)) {
            // Process does not fade the beam in this state, so once set to 1 it stays up. first is
            // only true on a frame where the beam had fully faded before.
            const bool first = beam_level == 0.0f;
            beam_level = 1.0f;
            xRay3 ray = {};
            xMat4x3Toworld(&ray.origin, &fire_mat, &cfg->beam_points[0]);
            ray.dir = fire_mat.at;
            ray.min_t = 0.0f;
            ray.max_t = 40.0f;
            ray.flags = 0xC00;
            xVec3 normal = {};
            // BeamCollide can change aimed. beam_end is taken from ray.max_t after the call, so it
            // uses whatever length the call leaves.
            const bool hit = BeamCollide(&ray, &aimed, &normal);
            beam_end = ray.origin + ray.dir * ray.max_t;
            beam_hit = hit ? 1 : 0;
            if (hit)
                reflect_dir = ray.dir - normal * (2.0f * dot(ray.dir, normal));

            // The beam burns the player.
            if (const xMat4x3* pm = playerMat(); pm != nullptr && player_hurt == 0) {
                xVec3 centre;
                xMat4x3Toworld(&centre, pm, &player_centre[0]);
                if (segDist2(centre, ray.origin, beam_end) <
                    cfg->beam_hurt_radius * cfg->beam_hurt_radius) {
                    const int32_t before = fire.scorch_count;
                    PaintDecalOnPlayer();
                    player_hurt = 1;
                    // Damage and the voice line follow only if painting the decal added a scorch.
                    // player_hurt is set either way, so the test does not repeat.
                    if (fire.scorch_count != before) {
                        playerDamage(&ent.base);
                        SndVOBeamHit();
                        BeamHitKnockBack();
                    }
                }
            }

            if (aimed != 0) {
                player_hurt = 1;
                // first_upright ends up as the first deflector at rest (1..5), or 6 when all five
                // are turned.
                first_upright = 6;
                for (int32_t i = 0; i < 5; i++)
                    if (DeflectorAtRest(i)) {
                        first_upright = static_cast<uint32_t>(i + 1);
                        break;
                    }
                // All five turned gives a full reflection. Otherwise a deflector at rest triggers
                // the partial reflection only while first_shot is still set.
                if (first_upright == 6 || (first_upright != 0 && first_shot != 0)) {
                    first_shot = 0;
                    reflected = first_upright == 6 ? 1 : 0;
                    aim_quat = g_IQ;
                    zEntPlayerControlOff(ZORV_CONTROL_OWNER);
                    if (beam_script != nullptr)
                        zEntEvent(&ent.base, &beam_script->base, 18);
                    SetState(ZORV_POV_REFLECT);
                }
                // The missile is destroyed whenever the beam reaches the figure.
                cruise_bubble::CruiseBubble::kill(true, false);
            }
            if (first)
                SndPovShot();
        }
        // Past 0.35 s, an active missile caps pov_shots at shots − 1 so another charge follows.
        // For example, shots 3 and pov_shots 3 become 2. The end state waits for the player to be
        // on the ground.
        if (state == ZORV_POV_SHOT && state_time > 0.35f) {
            if (missileActive() && pov_shots > sc.shots - 1)
                pov_shots = sc.shots - 1;
            if (pov_shots < sc.shots) {
                SetState(ZORV_POV_CHARGE);
                aim_quat = g_IQ;
                aim_locked = aim_lock_shown = 0;
                charge_sound_played = 0;
            } else if (globals.player.jumpState == 0) {
                SetState(ZORV_POV_END);
                aim_quat = g_IQ;
                zEntPlayerControlOff(ZORV_CONTROL_OWNER);
            }
        }
        break;
    case ZORV_POV_REFLECT:
        if (reflected == 0) {
            // Indexes the per-deflector timing tables by the deflector at rest, or by 0 when there
            // is none.
            const uint32_t i = first_upright >= 1 && first_upright <= 5 ? first_upright - 1 : 0;
            if (zcam_flytime > cfg->deflector_reset_times[i] && deflector_script != nullptr &&
                deflector_script->state == 1) {
                zScriptReset(deflector_script);
                OSReport("Resetting deflection!!!\n");
            }
            // Stopping the fly restarts state_time, which then counts the fly_stop_hold before the
            // return to the POV start.
            if (zcam_flyrate != 0.0f && zcam_flytime > cfg->fly_stop_times[i]) {
                zcam_flyrate = 0.0f;
                state_time = 0.0f;
            }
            if (zcam_flyrate == 0.0f && state_time >= cfg->fly_stop_hold) {
                zCameraFlyStop();
                SetState(ZORV_POV_START);
                CamStateChange(2, true);
                cam.pov_cam.fly = 0;
                zEntPlayerControlOn(ZORV_CONTROL_OWNER);
                // Returns at once so the fly-cam check below does not also change the state.
                return;
            }
        }
        // When the fly camera ends, a full reflection stuns him and otherwise he idles.
        if (!zCameraIsFlyCamRunning()) {
            SetState(reflected != 0 ? ZORV_STUN : ZORV_IDLE);
            CamStateChange(1, true);
            cam.pov_cam.fly = 0;
            zEntPlayerControlOn(ZORV_CONTROL_OWNER);
        } else {
            // The beam is held until reflect_time − beam_fade, then fades over beam_fade in
            // Process, reaching 0 at reflect_time. Only then may the reflection, held until
            // reflect_time, begin to fade.
            if (state_time < cfg->reflect_time - cfg->beam_fade)
                beam_level = 1.0f;
            if (state_time < cfg->reflect_time)
                reflect_level = 1.0f;
        }
        break;
    case ZORV_POV_END:
        if (state_time > 0.4f) {
            SetState(reflected != 0 ? ZORV_STUN : ZORV_IDLE);
            zEntPlayerControlOn(ZORV_CONTROL_OWNER);
        }
        break;
    default:
        break;
    }
}

// ---- PostProcess --------------------------------------------------------------------------------

void zNMEZorvath::PostProcess(float dt) {
    // The boss's tags, this frame's and the last.
    if (tags_first == 0)
        for (int32_t i = 0; i < 13; i++)
            tag_prev[i] = tag_now[i];
    // The 13 tags are taken from the model parts that the configuration names. A part outside
    // 0..4, or a missing one, keeps its old value.
    for (int32_t i = 0; i < 13; i++) {
        const int32_t part = cfg->tag_points[i].part;
        const xModelInstance* m = part >= 0 && part < 5 ? model_parts[part] : nullptr;
        if (m != nullptr && m->Atomic != nullptr && m->Mat != nullptr)
            iModelTagEval(m->Atomic, &boss_tags[i], reinterpret_cast<RwMatrix*>(m->Mat),
                          &tag_now[i]);
    }
    // On the first pass the previous values equal the current ones, so nothing reads as motion.
    if (tags_first != 0) {
        for (int32_t i = 0; i < 13; i++)
            tag_prev[i] = tag_now[i];
        tags_first = 0;
    }

    // The player's centre in its model's space.
    player_centre[2] = player_centre[1];
    player_centre[1] = player_centre[0];
    // The tags are evaluated with the player's root at identity, so player_centre holds
    // model-space points. The matrix is put back afterwards.
    if (xEnt* p = playerEnt(); p != nullptr && p->model != nullptr && p->model->Mat != nullptr &&
                               p->model->Atomic != nullptr) {
        const xMat4x3 saved = p->model->Mat[0];
        p->model->Mat[0] = g_I3;
        xVec3 sum = {};
        for (const xModelTag& t : player_tags) {
            xVec3 v;
            iModelTagEval(p->model->Atomic, &t, reinterpret_cast<RwMatrix*>(p->model->Mat), &v);
            sum += v;
        }
        p->model->Mat[0] = saved;
        player_centre[0] = sum * 0.25f;
    }

    if (oob_state::IsPlayerInControl())
        TailSwipeUpdate();
    BoneHistoryUpdate();
    BossCamSetTargets();

    if ((state & ZORV_POV) != 0 && ent.model != nullptr && ent.model->Mat != nullptr)
        PostProcessPov(dt);

    SndLoopUpdate(dt);
}

void zNMEZorvath::PostProcessPov(float dt) {
    // The boss's height is zeroed for this pass and restored at the end, so the eye and beam are
    // computed from ground level.
    xMat4x3& bm = ent.model->Mat[0];
    const float savedHeight = bm.pos.y;
    bm.pos.y = 0.0f;
    const xVec3 pp = playerPos();
    {
        // Here he faces the player outright, with no turn limit.
        const float dx = pp.x - bm.pos.x, dz = pp.z - bm.pos.z;
        if (dx * dx + dz * dz > 0.0f) {
            const xVec3 pos = bm.pos;
            xMat3x3RotY(&bm, std::atan2(dx, dz));
            bm.pos = pos;
        }
    }
    // Snapshots used to roll back the aim if a shown lock gets worse.
    const xVec3 savedOrigin = beam_origin, savedDir = beam_dir;
    const xQuat savedQuat = aim_quat;
    const xMat4x3 savedMat = beam_mat;
    const StageConfig& sc = cfg->stages[stage < 3 ? stage : 2];
    // Process has already set last_dt to this frame's dt. Zoom fades out over view_zoom_fade
    // seconds.
    const float zoomStep = last_dt / cfg->view_zoom_fade;

    auto originFromEye = [&]() {
        xVec3 eye;
        xMat4x3Toworld(&eye, &bm, &cfg->eye_point);
        // After a shot, the origin glides from rest_origin back to the eye as origin_blend decays,
        // over 0.25 s.
        beam_origin = eye * (1.0f - origin_blend) + rest_origin * origin_blend;
    };

    switch (state) {
    case ZORV_POV_START: {
        originFromEye();
        xMat3x3 off;
        xMat3x3Euler(&off, cfg->aim_offset_yaw * kDegToRad, cfg->aim_offset_pitch * kDegToRad,
                     cfg->aim_offset_roll * kDegToRad);
        const xMat4x3& cm = cam.pov_cam.mat;
        // The beam points along the offset rotation's at axis, taken in the POV camera's frame.
        beam_dir = unit(cm.right * off.at.x + cm.up * off.at.y + cm.at * off.at.z);
        view_zoom = view_zoom - zoomStep > 0.0f ? view_zoom - zoomStep : 0.0f;
        break;
    }
    case ZORV_POV_CHARGE: {
        // 0 at charge_far or beyond, 1 at charge_near or closer. For example, far 20, near 5 and
        // distance 12.5 give 0.5.
        charge_speed = clamp01((cfg->charge_far - flatDist(bm.pos, pp)) /
                               (cfg->charge_far - cfg->charge_near));
        if (charge_sound_played == 0)
            state_time += charge_speed * dt;
        // g is 0 before charge_start, rises quadratically over charge_ramp, then stays 1. Halfway
        // through the ramp it is 0.25.
        float g = 1.0f;
        if (state_time < sc.charge_start)
            g = 0.0f;
        else if (state_time < sc.charge_start + sc.charge_ramp) {
            const float r = (state_time - sc.charge_start) / sc.charge_ramp;
            g = r * r;
        }
        // Zoom is min(2g, 1), full once g reaches 0.5, about 71% of the way through the ramp.
        view_zoom = 2.0f * g < 1.0f ? 2.0f * g : 1.0f;
        // The aim weight blends from charge_speed² up to 1 as g grows. For example, charge_speed
        // 0.5 and g 0.25 give 0.4375.
        const float w = charge_speed * charge_speed + (1.0f - charge_speed * charge_speed) * g;
        // Aiming freezes once a lock has been taken and then rolled back.
        if (!(aim_locked != 0 && aim_lock_shown == 0)) {
            originFromEye();
            xVec3 target = {};
            if (const xMat4x3* pm = playerMat()) {
                // Averaging the last three centres, placed through the player's current matrix,
                // smooths the target.
                const xVec3 mean =
                    (player_centre[0] + player_centre[1] + player_centre[2]) * (1.0f / 3.0f);
                xMat4x3Toworld(&target, pm, &mean);
            }
            const xVec3 u = unit(target - beam_origin);
            const float c = dot(u, beam_dir);
            const xVec3 ax = cross(beam_dir, u);
            // The correction is skipped when the beam is nearly parallel or opposite to the target
            // direction, where the axis is undefined.
            const bool correct = std::fabs(c) < 0.99999f && dot(ax, ax) >= 1e-6f;
            if (correct) {
                const float angle = cfg->aim_gain * w * std::acos(c < -1.0f ? -1.0f : c);
                const xQuat q = quatTurn(unit(ax), angle);
                // aim_quat persists between frames, so it acts like an angular velocity that
                // decays toward identity by aim_rate. aim_order picks whether the new turn is
                // added before or after that decay.
                if (cfg->aim_order == 0) {
                    xQuatMul(&aim_quat, &aim_quat, &q);
                    xQuatSlerp(&aim_quat, &aim_quat, &g_IQ, cfg->aim_rate);
                } else {
                    xQuatSlerp(&aim_quat, &aim_quat, &g_IQ, cfg->aim_rate);
                    xQuatMul(&aim_quat, &aim_quat, &q);
                }
            } else {
                xQuatSlerp(&aim_quat, &aim_quat, &g_IQ, cfg->aim_rate);
            }
            beam_dir = quatApply(aim_quat, beam_dir);
            const float c2 = dot(u, beam_dir);
            const xVec3 ax2 = cross(beam_dir, u);
            // A second turn covers the fraction w of the remaining angle, so w=1 lands exactly on
            // the target. Near-parallel cases blend linearly instead.
            if (std::fabs(c2) < 0.99999f && dot(ax2, ax2) >= 1e-6f)
                beam_dir = quatApply(quatTurn(unit(ax2), w * std::acos(c2)), beam_dir);
            else
                beam_dir = beam_dir * (1.0f - w) + u * w;
            beam_dir = unit(beam_dir);
        }
        break;
    }
    case ZORV_POV_SHOT:
        if (state_time > cfg->beam_delay * (1.0f - charge_speed))
            view_zoom = view_zoom - zoomStep > 0.0f ? view_zoom - zoomStep : 0.0f;
        origin_blend = 1.0f;
        break;
    case ZORV_POV_END:
        view_zoom = view_zoom - zoomStep > 0.0f ? view_zoom - zoomStep : 0.0f;
        origin_blend = 1.0f;
        break;
    default:
        break;
    }

    // The beam's frame: at along the beam, right level.
    {
        const xVec3 at = unit(beam_dir);
        // right = up × at keeps the frame level. A vertical beam falls back to +x.
        xVec3 right = cross({0.0f, 1.0f, 0.0f}, at);
        right = dot(right, right) > 1e-12f ? unit(right) : xVec3{1.0f, 0.0f, 0.0f};
        beam_mat = g_I3;
        beam_mat.right = right;
        beam_mat.up = cross(at, right);
        beam_mat.at = at;
        beam_mat.pos = beam_origin;
    }
    if (state == ZORV_POV_CHARGE && aim_locked != 0 && aim_lock_shown != 0) {
        const float d2 = WumbAimDistance2(beam_mat);
        // A shown lock rolls the whole pass back the first time the figure fails to get closer;
        // after that, aiming stays frozen. Written with ! so a NaN also counts as not closer.
        if (!(d2 < aim_lock_dist)) {
            aim_lock_shown = 0;
            beam_origin = savedOrigin;
            beam_dir = savedDir;
            aim_quat = savedQuat;
            beam_mat = savedMat;
        } else {
            aim_lock_dist = d2;
        }
    }

    // The scope view's camera.
    render.view_cam_mat = beam_mat;
    // The scope camera sits at view_offset in the beam's frame.
    render.view_cam_mat.pos = beam_mat.pos + beam_mat.right * cfg->view_offset.x +
                              beam_mat.up * cfg->view_offset.y + beam_mat.at * cfg->view_offset.z;
    float dist = flatDist(render.view_cam_mat.pos, pp);
    {
        const xVec3 d = render.view_cam_mat.pos - pp;
        dist = std::sqrt(dot(d, d));
    }
    // The size blends the zoomed and normal sizes by view_zoom, divided by the camera's 3D
    // distance to the player, floored at view_min_distance. For example, 2 and 1 at zoom 0.5 with
    // distance 3 and minimum 5 give 0.3.
    render.view_size =
        (cfg->view_size_zoomed * view_zoom + cfg->view_size_normal * (1.0f - view_zoom)) /
        (dist > cfg->view_min_distance ? dist : cfg->view_min_distance);
    bm.pos.y = savedHeight;
}

// ---- the animation checks and callbacks ------------------------------------------------------

namespace Zorvath {

namespace {
// A POV end after a full reflection counts as stunned, since that state then leads to the stun.
bool stunned(const zNMEZorvath* z) {
    return z->state == ZORV_STUN || (z->state == ZORV_POV_END && z->reflected != 0);
}
bool blendingSingle(const xAnimSingle* s) {
    return s != nullptr && s->BlendSingle != nullptr && s->BlendSingle->State != nullptr;
}
} // namespace

uint32_t FireCheck(xAnimTransition*, xAnimSingle*, void*) {
    return me != nullptr && me->state == ZORV_FIRE ? 1u : 0u;
}
// Restarts state_time when the fire animation's transition runs, so fire_time counts from the
// animation rather than from SetState.
uint32_t FireCB(xAnimTransition*, xAnimSingle*, void*) {
    if (me != nullptr)
        me->state_time = 0.0f;
    return 0;
}
uint32_t FireLoopCheck(xAnimTransition*, xAnimSingle* single, void*) {
    if (single == nullptr || single->State == nullptr || me == nullptr)
        return 0;
    // True within 0.1 s of playback of the state's end. For example, duration 2, speed 1 and time
    // 1.95 give 2.05 ≥ 2.
    return single->Time + 0.1f * single->CurrentSpeed >= me->AnimDuration(single->State) ? 1u : 0u;
}
uint32_t FireLoopCB(xAnimTransition*, xAnimSingle*, void*) {
    if (me != nullptr)
        me->FirePitchUpdate();
    return 0;
}
uint32_t ExitFireCheck(xAnimTransition*, xAnimSingle*, void*) {
    // Reflection does not count as leaving the fire.
    return me != nullptr && me->state != ZORV_FIRE && me->state != ZORV_POV_REFLECT ? 1u : 0u;
}
uint32_t DefendCheck(xAnimTransition*, xAnimSingle*, void*) {
    return me != nullptr && me->state == ZORV_DEFEND ? 1u : 0u;
}
uint32_t ExitDefendCheck(xAnimTransition*, xAnimSingle*, void*) {
    return me != nullptr && me->state != ZORV_DEFEND ? 1u : 0u;
}
uint32_t TauntCheck(xAnimTransition*, xAnimSingle*, void*) {
    // The request is set by the fire hurt in ProcessNormal and cleared by TauntCB.
    return me != nullptr && me->taunt_request != 0 ? 1u : 0u;
}
uint32_t TauntCB(xAnimTransition*, xAnimSingle*, void*) {
    if (me != nullptr) {
        me->taunt_request = 0;
        me->state_time = 0.0f;
    }
    return 0;
}
uint32_t OutrageCheck(xAnimTransition* tran, xAnimSingle*, void*) {
    // Each stage has its own outrage transition, matched by its UserFlags.
    return me != nullptr && tran != nullptr && me->state == ZORV_TAUNT &&
                   me->stage == tran->UserFlags
               ? 1u
               : 0u;
}
uint32_t OutrageEndCheck(xAnimTransition*, xAnimSingle*, void*) {
    return me != nullptr && me->state != ZORV_TAUNT ? 1u : 0u;
}
uint32_t StunCheck(xAnimTransition*, xAnimSingle*, void*) {
    return me != nullptr && stunned(me) ? 1u : 0u;
}
uint32_t NoStunCheck(xAnimTransition*, xAnimSingle*, void*) {
    // Also waits out any damage request and the reflection, so those animations take priority.
    return me != nullptr && !stunned(me) && me->damage_request == 0 && me->state != ZORV_POV_REFLECT
               ? 1u
               : 0u;
}
uint32_t DamageCheck(xAnimTransition*, xAnimSingle*, void*) {
    return me != nullptr && !stunned(me) && me->damage_request != 0 ? 1u : 0u;
}
uint32_t DamageExitCB(xAnimTransition*, xAnimSingle*, void*) {
    // Undoes the controls-off that ProcessNormal applies when a damage request arrives.
    zEntPlayerControlOn(ZORV_CONTROL_OWNER);
    if (me != nullptr)
        me->damage_request = 0;
    return 0;
}
uint32_t ReflectCheck(xAnimTransition*, xAnimSingle*, void*) {
    return me != nullptr && me->state == ZORV_POV_REFLECT ? 1u : 0u;
}
uint32_t ReflectCB(xAnimTransition*, xAnimSingle* single, void*) {
    if (me == nullptr)
        return 0;
    if (single != nullptr) {
        // Starts the reflection animation at reflect_start and hooks ReflectBeforeAnimMatrices
        // into its playback. The bucket point is invalidated for the new reflection.
        single->BilinearLerp[0] = me->cfg->reflect_start;
        if (single->Play != nullptr)
            single->Play->BeforeAnimMatrices = ReflectBeforeAnimMatrices;
    }
    me->beam.bucket_point_valid = 0;
    return 0;
}
uint32_t ReflectStunCheck(xAnimTransition*, xAnimSingle*, void*) {
    // A full reflection hands over to the stun once reflect_time has passed.
    return me != nullptr && me->state == ZORV_POV_REFLECT && me->reflected != 0 &&
                   me->state_time >= me->cfg->reflect_time
               ? 1u
               : 0u;
}
uint32_t TailAttackLeftCheck(xAnimTransition*, xAnimSingle* single, void*) {
    // The side comes from swipe_right. No swipe starts during a blend or while the cooldown runs.
    return me != nullptr && me->player_in_reach != 0 && me->swipe_right == 0 &&
                   !blendingSingle(single) && me->tail_cooldown == 0.0f
               ? 1u
               : 0u;
}
uint32_t TailAttackRightCheck(xAnimTransition*, xAnimSingle* single, void*) {
    return me != nullptr && me->player_in_reach != 0 && me->swipe_right != 0 &&
                   !blendingSingle(single) && me->tail_cooldown == 0.0f
               ? 1u
               : 0u;
}
uint32_t TailAttackCB(xAnimTransition*, xAnimSingle*, void*) {
    if (me != nullptr) {
        // Process counts the cooldown down except while a tail animation blends. The toggled
        // tail_side is Process's tie-break when the player stands near the boss's axis.
        me->tail_cooldown = me->cfg->tail_time;
        me->tail_side = me->tail_side != 0 ? 0 : 1;
        me->tail_hit = 0;
        me->beam.tail_bubble_accum = 0.0f;
    }
    return 0;
}

} // namespace Zorvath
