/*
 * Turns stick input into the player's per-frame displacement and rotation requests, and tilts the
 * model's up vector with the floor. zEntPlayer_Move reads pad 0, with the d-pad overriding the
 * stick, calls PlayerAbsControl, then applies the wall-jump turn and spin damping, and records the
 * final position request. PlayerAbsControl takes the first path that applies: drive, carry or
 * throw, grab, lasso swing, slide, then the animation state's class; each writes the frame's
 * deltas and request bits. Lean, coast and slide-speed values persist in file globals across
 * frames and reset at power-on. zEntPlayerRotMatchAdd adds PlayerRotMatchUpdateEnt as an entity
 * effect.
 */
#include "game/player/zEntPlayerMove.h"

#include "core/anim/xAnim.h"
#include "core/collision/xCollide.h"
#include "core/entity/xEnt.h"
#include "core/entity/xFFX.h"
#include "core/math/xMath.h"
#include "core/model/xModel.h"
#include "core/str/xString.h"
#include "core/surface/xSurface.h"
#include "core/trc/xTRC.h"
#include "game/camera/zCamera.h"
#include "game/event/zEvent.h"
#include "game/player/zEntPlayer.h"
#include "game/player/zEntPlayerAttack.h"
#include "game/player/zEntPlayerFloor.h"
#include "game/player/zEntPlayerJumpCB.h"
#include "game/player/zEntPlayerLasso.h"
#include "game/player/zEntPlayerRescue.h"
#include "game/player/zEntPlayerSlide.h"
#include "game/player/zEntPlayerUpdate.h"
#include "game/surface/zSurface.h"
#include "game/zGlobals.h"
#include "host/os/hostOS.h"
#include "platform/pad/iPad.h"

#include <cmath>
#include <initializer_list>

xVec3 sPlayerMoveRequest = {};
uint32_t sPlayerAttackInAir = 0;
xMat4x3 gPlayerAbsMat = {};
// Current slide speed cap, moved between SlideVelMaxStart and SlideVelMaxEnd by slideStep;
// forgetMoveState restores the same 12.
float tslide_maxspd = 12.0f;
float tslide_maxspd_tmr = 0.0f;
// Per-sub-step share of root motion, computed on the first sub-step and added on each.
xVec3 sAnimPhysicsIncrement = {};
float surfMaxSpeed = 0.0f;
float maxVelmag = 0.0f;
// Bilinear lean weight: 1 when going straight, eased by leanStep toward targets from 0 to 2.
float sPlayerLean = 1.0f;
float sPlayerSlideLean = 0.0f;
float sPlayerCoastSpeed = 0.0f;
// Coast speed and the run speed it started from; a coasting run state spends the first and takes
// its decay rate from the second.
float sPlayerCoastStartSpeed = 0.0f;
// Non-zero makes rootMotion skip the animation's pending motion.
uint32_t sPlayerKillAnimMovement = 0;

namespace {

// The controller's values carry from frame to frame, also across scenes (the lean eases
// toward the stick's turn); a run switched off leaves them where they stood, and power-on
// starts the next run from the values the program starts with.
void forgetMoveState() {
    sPlayerMoveRequest = {};
    sPlayerAttackInAir = 0;
    gPlayerAbsMat = {};
    tslide_maxspd = 12.0f;
    tslide_maxspd_tmr = 0.0f;
    sAnimPhysicsIncrement = {};
    surfMaxSpeed = 0.0f;
    maxVelmag = 0.0f;
    sPlayerLean = 1.0f;
    sPlayerSlideLean = 0.0f;
    sPlayerCoastSpeed = 0.0f;
    sPlayerCoastStartSpeed = 0.0f;
    sPlayerKillAnimMovement = 0;
}
// Registered during static initialisation; the stored result only exists so the call runs.
const bool sPowerOnHooked = hostAddPowerOnHook(forgetMoveState);

constexpr uint32_t REQ_KEEP_MODEL_POS = 0x10000;
constexpr float WALL_TURN_RATE = 10.0f;
constexpr float TURN_MIN_STEP = 0.006f;
constexpr float TURN_RATE = 7.0f;
constexpr float FACE_RATE = 4.0f;
constexpr float DEG = xPI / 180.0f;
constexpr float SURF_PEAK_RATIO = 1.25f;
constexpr float SURF_ACCEL_WALK = 4.0f;
constexpr float SURF_ACCEL_RUN = 8.0f;
constexpr uint32_t EVENT_ARRIVE = 31;
constexpr uint8_t BT_MOVE_POINT = 13;

// Animation-state user flags read by the controller.
constexpr uint32_t F_NOT_KNOCKED = 0x01;
constexpr uint32_t F_CLASS = 0x1E;
constexpr uint32_t F_COAST = 0x20;
constexpr uint32_t F_LEAN = 0x40;
constexpr uint32_t F_NO_TURN = 0x80;
constexpr uint32_t F_NO_STICK = 0x100;
constexpr uint32_t F_FULL_TURN = 0x800;

// A single step folds a difference of two angles in [0, 2π) back into [-π, π]; inputs further out
// would stay out of range.
float wrap(float a) {
    if (a > xPI)
        return a - x2PI;
    if (a < -xPI)
        return a + x2PI;
    return a;
}

float clampf(float v, float lo, float hi) {
    return v < lo ? lo : (v > hi ? hi : v);
}

// Positive stays positive; a value pushed across 0 stops at 0.
float damp(float c, float k, float dt) {
    // Example: c = 2, k = 5, dt = 0.1 gives 2 - 1 = 1; with k = 30 the result would be -4, which
    // flips the sign, so 0 is returned instead.
    const float n = c - dt * c * k;
    return (n < 0.0f) != (c < 0.0f) ? 0.0f : n;
}

xAnimSingle* primarySingle(xEnt* ent) {
    xModelInstance* m = ent->model;
    if (m == nullptr || m->Anim == nullptr || m->Anim->Single == nullptr || m->Anim->NumSingle == 0)
        return nullptr;
    return &m->Anim->Single[0];
}

bool named(const xAnimState* st, const char* name) {
    return st != nullptr && st->Name != nullptr && xStricmp(st->Name, name) == 0;
}

xVec3 modelPos(xEnt* ent) {
    if (ent->model != nullptr && ent->model->Mat != nullptr)
        return ent->model->Mat->pos;
    return ent->frame->transform.pos;
}

// Turns the frame toward yaw t at rate k, never by less than the minimum step unless the
// rest is smaller.
void turnToward(xEntFrame* frame, float yaw, float t, float k, float dt) {
    // Example: facing 0, target 0.5, rate 7, dt 1/60 gives a step of about 0.058. For a target
    // 0.004 away, the 0.006 minimum would overshoot, so exactly 0.004 is taken.
    const float d = wrap(t - yaw);
    float r = k * d * dt;
    if (std::fabs(r) < TURN_MIN_STEP)
        r = std::fabs(d) <= TURN_MIN_STEP ? d : (d > 0.0f ? TURN_MIN_STEP : -TURN_MIN_STEP);
    frame->rotationDelta.angle = r;
    frame->requestBits |= XENT_REQ_ROT;
}

void rotateVelY(xEntFrame* frame, float a) {
    const float c = std::cos(a), s = std::sin(a);
    xVec3& v = frame->velocity;
    // Turns velocity about the vertical axis by the same angle as the body's yaw turn, so it keeps
    // its heading relative to the body.
    const float x = v.x * c + v.z * s;
    const float z = v.z * c - v.x * s;
    v.x = x;
    v.z = z;
}

void leanStep(xAnimSingle* single, uint32_t F, uint32_t G, float d, float dt) {
    const float a = std::fabs(d);
    // The turn d maps to a lean weight: none under 5 degrees, full over 15, linear in between, so
    // 10 degrees gives 0.5. A positive turn gives a negative weight.
    float w = a < 5.0f * DEG ? 0.0f : (a > 15.0f * DEG ? 1.0f : (a - 5.0f * DEG) / (10.0f * DEG));
    if (d > 0.0f)
        w = -w;
    // Eases toward 1 + w at rate 6 per second. It updates even without a single, so the value
    // stays continuous.
    sPlayerLean += 6.0f * ((1.0f + w) - sPlayerLean) * dt;
    if (single == nullptr)
        return;
    // Written to the primary single or its blend partner only where that state carries the lean
    // flag.
    if (F & F_LEAN)
        single->BilinearLerp[0] = sPlayerLean;
    if ((G & F_LEAN) && single->BlendSingle != nullptr)
        single->BlendSingle->BilinearLerp[0] = sPlayerLean;
}

// The slide steers the slide velocity; true when it took the step.
bool slideStep(xEntFrame* frame, xAnimSingle* single, uint32_t F, float yaw, float m, float s,
               float dt) {
    zPlayerGlobals& p = globals.player;
    const zGlobalSettings& g = p.g;
    const bool onTrack = (p.slideTrackFlags & 1) != 0;
    const bool grounded = p.jumpState == 0 || p.jumpState == 1;
    // Steps only on a track while grounded, or in the air while hold time remains from leaving the
    // track.
    if (!((onTrack && grounded) || (p.slideAirMomentum != 0.0f && !grounded)))
        return false;
    xVec3& V = p.slideVel;
    const float Dx = p.slideDirX, Dz = p.slideDirZ;
    // u places the forward speed between SlideAccelVelMin and Max, and the acceleration runs from
    // SlideAccelStart to SlideAccelEnd across that span, clamped outside it. Example: min 2, max
    // 10 and forward speed 6 give u 0.5, halfway between.
    const float u =
        (V.x * Dx + V.z * Dz - g.SlideAccelVelMin) / (g.SlideAccelVelMax - g.SlideAccelVelMin);
    const float a = u < 0.0f   ? g.SlideAccelStart
                    : u > 1.0f ? g.SlideAccelEnd
                               : g.SlideAccelStart + u * (g.SlideAccelEnd - g.SlideAccelStart);
    V.x += a * dt * Dx;
    V.z += a * dt * Dz;

    // The stick, with magnitude m and camera-relative heading s, is split into parts along and
    // across the slide direction.
    const float Px = dt * m * std::sin(s), Pz = dt * m * std::cos(s);
    float fwd = Px * Dx + Pz * Dz;
    const float side = Pz * Dx - Px * Dz;
    const float along = V.x * Dx + V.z * Dz;
    // Pulling back does nothing below forward speed 1 and fades in linearly up to 6; at 3.5, half
    // of it applies.
    if (fwd < 0.0f && along < 1.0f)
        fwd = 0.0f;
    else if (fwd < 0.0f && along < 6.0f)
        fwd *= (along - 1.0f) / 5.0f;
    const float push = fwd > 0.0f ? g.SlideAccelPlayerFwd * fwd : g.SlideAccelPlayerBack * fwd;
    V.x += Dx * push;
    V.z += Dz * push;
    // The sideways push goes along the perpendicular (-Dz, Dx) of the slide direction.
    V.x -= Dz * (g.SlideAccelPlayerSide * side);
    V.z += Dx * (g.SlideAccelPlayerSide * side);

    const float w = std::sqrt(V.x * V.x + V.y * V.y + V.z * V.z);
    const float span = g.SlideVelMaxEnd - g.SlideVelMaxStart;
    // Below the cap, the cap drops to the current speed (never under SlideVelMaxStart), and the
    // timer moves to that speed's place on the ramp, so the cap can grow again from there. At or
    // above the cap, the timer advances only while slideAirMomentum is exactly the full hold the
    // track sets, and faster when pushing forward. The cap follows the timer up to SlideVelMaxEnd.
    if (w < tslide_maxspd) {
        if (w <= g.SlideVelMaxStart) {
            tslide_maxspd = g.SlideVelMaxStart;
            tslide_maxspd_tmr = 0.0f;
        } else {
            tslide_maxspd = w;
            tslide_maxspd_tmr = g.SlideVelMaxIncTime * (w - g.SlideVelMaxStart) / span;
        }
    } else {
        if (p.slideAirMomentum == g.SlideAirHoldTime) {
            tslide_maxspd_tmr += dt;
            if (fwd > 0.0f)
                tslide_maxspd_tmr += g.SlideVelMaxIncAccel * fwd * dt;
        }
        if (tslide_maxspd_tmr <= g.SlideVelMaxIncTime)
            tslide_maxspd = g.SlideVelMaxStart + (tslide_maxspd_tmr / g.SlideVelMaxIncTime) * span;
    }
    // Speed above the cap is scaled down to it, the vertical part included.
    if (w > tslide_maxspd) {
        const float f = tslide_maxspd / w;
        V = V * f;
    }
    turnToward(frame, yaw, std::atan2(V.x, V.z), FACE_RATE, dt);

    if (F & F_LEAN) {
        // Leans toward the stick relative to the facing, fully at 50 degrees, easing 4% of the gap
        // per call rather than per second.
        const float e = m != 0.0f ? wrap(s - yaw) : 0.0f;
        const float t = clampf(-e / (50.0f * DEG), -1.0f, 1.0f);
        sPlayerSlideLean += 0.04f * (t - sPlayerSlideLean);
        if (single != nullptr)
            single->BilinearLerp[0] = 1.0f + sPlayerSlideLean;
    } else {
        sPlayerSlideLean = 0.0f;
    }
    // The slide moves the player through the position delta; horizontal velocity is zeroed, so
    // physics does not add a second motion.
    frame->positionDelta.x = dt * V.x;
    frame->positionDelta.z = dt * V.z;
    frame->requestBits |= XENT_REQ_POS;
    frame->velocity.x = frame->velocity.z = 0.0f;

    // On the track the air hold is refilled. Off it, the hold counts down, and when it runs out
    // the slide velocity becomes physics velocity, so the momentum carries on.
    if (onTrack) {
        p.slideAirMomentum = g.SlideAirHoldTime;
    } else {
        p.slideAirMomentum -= dt;
        if (p.slideAirMomentum <= 0.0f) {
            // The slide's motion is handed to the physics, also when the hold runs out
            // exactly: a hold time left of 0 ends the slide motion without another step.
            p.slideAirMomentum = 0.0f;
            frame->velocity.x = V.x;
            frame->velocity.z = V.z;
        }
    }
    return true;
}

// The speed the class of the state gives; v on entry is the gait's speed. `still` is set
// when the class asks for no motion at all.
float classSpeed(uint32_t c, uint32_t F, float v, float m, float f, float& d, xEntFrame* frame,
                 float dt, bool& still) {
    still = false;
    switch (c) {
    case 2:
        // f is the cosine of the turn, 0 or less past 90 degrees, so a 60-degree turn halves the
        // gait speed. The state stops when facing away or with no stick.
        still = f <= 0.0f || m == 0.0f;
        return v * f;
    case 4:
    case 10:
        // Classes 4 and 10 only scale by the facing factor; class 10 is also the class a
        // knock-back forces.
        still = f <= 0.0f;
        return v * f;
    case 6:
        // A coasting run state spends sPlayerCoastSpeed, which loses 1.3333 times its start value
        // per second and so reaches 0 in about 0.75 s; on a slick floor it holds still.
        if (F & F_COAST) {
            still = surfSlickRatio != 0.0f;
            if (still)
                return v;
            const float coast = sPlayerCoastSpeed;
            sPlayerCoastSpeed -= 1.3333f * sPlayerCoastStartSpeed * dt;
            if (sPlayerCoastSpeed < 0.0f)
                sPlayerCoastSpeed = 0.0f;
            return coast;
        }
        // A run without coasting stores its speed, while the stick is held, as the start of a
        // later coast.
        still = m == 0.0f;
        if (!still)
            sPlayerCoastSpeed = sPlayerCoastStartSpeed = v;
        return v;
    case 12: {
        // Class 12 turns at 18% of the stick's turn, rotates velocity with it, and moves at the
        // stick magnitude m rather than the gait speed.
        d *= 0.18f;
        const float r = TURN_RATE * d * dt;
        frame->rotationDelta.angle = r;
        rotateVelY(frame, r);
        sPlayerCoastSpeed = sPlayerCoastStartSpeed = m;
        return m;
    }
    case 14: {
        still = f <= 0.0f;
        if (still)
            return v;
        // Class 14 moves only while falling below 3 units over bbash_start_ht. Speed grows with
        // the distance under that mark and is full from 1.5 under it; otherwise it is 0.
        const float h = modelPos(globals.player.ent).y;
        if (frame->velocity.y < 0.0f && h < bbash_start_ht + 3.0f)
            return v * f * clampf(2.0f * (bbash_start_ht + 3.0f - h) / 3.0f, 0.0f, 1.0f);
        return 0.0f;
    }
    default:
        // Any other class moves at the stick magnitude m.
        return m;
    }
}

void animSpeed(xAnimSingle* single, uint32_t c, float v) {
    if (single == nullptr || single->State == nullptr)
        return;
    const zPlayerCharData* cd = globals.player.currentCharData;
    if (cd == nullptr)
        return;
    // Playback speed follows move speed: divided by the character's reference speed in [0] and
    // clamped to [1]..[2], and a zero reference leaves it unchanged. Example: reference 4 and
    // speed 6 give 1.5 before the clamp. For a walk, a state speed other than 1 overrides the
    // result.
    if (c == 2 &&
        (named(single->State, "Walk_sneak") || named(single->State, "Walk_blackknight"))) {
        if (cd->AnimSneak[0] != 0.0f)
            single->CurrentSpeed = clampf(v / cd->AnimSneak[0], cd->AnimSneak[1], cd->AnimSneak[2]);
    } else if (c == 4) {
        if (cd->AnimWalk[0] != 0.0f)
            single->CurrentSpeed = clampf(v / cd->AnimWalk[0], cd->AnimWalk[1], cd->AnimWalk[2]);
        if (single->State->Speed != 1.0f)
            single->CurrentSpeed = single->State->Speed;
    } else if (c == 6) {
        if (cd->AnimRun[0] != 0.0f)
            single->CurrentSpeed = clampf(v / cd->AnimRun[0], cd->AnimRun[1], cd->AnimRun[2]);
    }
}

// Root motion of the animation goes into the displacement, spread evenly over the
// frame's sub-steps.
void rootMotion(xEnt* ent, xEntFrame* frame, xAnimSingle* single) {
    const xVec3 before = frame->positionDelta;
    if (sPlayerKillAnimMovement == 0 && single != nullptr) {
        if (single->State != nullptr && single->State->Data != nullptr &&
            (single->State->Data->FileFlags & 0x100000) != 0)
            frame->velocity.y = 0.0f;
        // When single flag 0x4 is set, the pending yaw turns the frame's transform, and the
        // translation is taken into world space through it. The pending values and the flag are
        // then cleared, so the next call cannot apply them again.
        if (single->SingleFlags & 0x4) {
            if (single->DeltaYaw != 0.0f) {
                xMat3x3 r;
                xMat3x3RotY(&r, single->DeltaYaw);
                xMat3x3Mul(&frame->transform, &r, &frame->transform);
            }
            const xVec3& t = single->PhysicsDelta;
            const xMat4x3& m = frame->transform;
            frame->positionDelta += m.right * t.x + m.up * t.y + m.at * t.z;
            single->PhysicsDelta = {0.0f, 0.0f, 0.0f};
            single->DeltaYaw = 0.0f;
            single->SingleFlags &= ~0x4u;
        }
    }
    (void)ent;
    // On the first sub-step, the root motion gathered this frame is divided by the sub-step count
    // and taken back out; every sub-step then adds one share. Example: 0.3 units over 3 sub-steps
    // adds 0.1 on each.
    if (sPlayerUpdateIndex == 0) {
        const float n = sPlayerUpdateCount > 0 ? static_cast<float>(sPlayerUpdateCount) : 1.0f;
        sAnimPhysicsIncrement = (frame->positionDelta - before) * (1.0f / n);
        frame->positionDelta = before;
    }
    frame->positionDelta += sAnimPhysicsIncrement;
}

// The vector taken through a rotation (x along its right row, y up, z at).
xVec3 rotated(const xMat3x3& m, const xVec3& v) {
    return m.right * v.x + m.up * v.y + m.at * v.z;
}

void walkTo(xEnt* ent, xEntFrame* frame) {
    zPlayerGlobals& p = globals.player;
    // Runs only while a control owner is set and the abs-control mode is neither 0 nor 4. It
    // covers the whole remaining distance this frame and clears the mode, so it happens once. It
    // then sends the arrive event to the target, and for a move point also back from it.
    if (p.controlOwner == 0 || p.absControlMode == 0 || p.absControlMode == 4)
        return;
    const xVec3 pos = modelPos(ent);
    frame->positionDelta.x = p.absControlTarget.x - pos.x;
    frame->positionDelta.z = p.absControlTarget.z - pos.z;
    p.absControlMode = 0;
    xBase* target = p.absControlTargetObj;
    zEntEvent(target, 0, &ent->base, EVENT_ARRIVE, nullptr, xParamWidget::none(), 0,
              FORCE_EVENT_IF_ENABLED);
    if (target != nullptr && target->baseType == BT_MOVE_POINT)
        zEntEvent(&ent->base, 0, target, EVENT_ARRIVE, nullptr, xParamWidget::none(), 0,
                  FORCE_EVENT_IF_ENABLED);
}

} // namespace

void PlayerAbsControl(xEnt* ent, float x, float y, float dt) {
    zPlayerGlobals& p = globals.player;
    xEntFrame* frame = ent->frame;
    if (frame == nullptr)
        return;
    const zGlobalSettings& g = p.g;
    // Reset on each call; the gait choice below sets it, and the slick-floor cap reads it.
    maxVelmag = 0.0f;
    float v = 1.0f, f = 0.0f, d = 0.0f;
    // The root-motion share is cleared at the start of each frame's first sub-step, before
    // rootMotion refills it.
    if (sPlayerUpdateIndex == 0)
        sAnimPhysicsIncrement = {0.0f, 0.0f, 0.0f};

    // Stick input counts as zero when pad 0 is not inserted, another owner has control, the stuck
    // timer runs, or the capsule-catch timer is above 0.15.
    if (gTrcPad[0].state != TRC_PadInserted || p.controlOwner != 0 || sHackStuckTimer != 0.0f ||
        sCatchCapsuleTimer > 0.15f)
        x = y = 0.0f;

    xVec3 euler;
    xMat3x3GetEuler(&frame->transform, &euler);
    // Yaw comes from the euler x angle and is moved into [0, 2π).
    float yaw = euler.x < 0.0f ? euler.x + x2PI : euler.x;
    frame->rotation.angle = yaw;
    surfMaxSpeed = 0.0f;

    xAnimSingle* single = primarySingle(ent);
    uint32_t F = single != nullptr && single->State != nullptr ? single->State->UserFlags : 0;
    const xAnimSingle* partner = single != nullptr ? single->BlendSingle : nullptr;
    const uint32_t G =
        partner != nullptr && partner->State != nullptr ? partner->State->UserFlags : 0;
    // During a knock-back, a state with neither a class nor F_NOT_KNOCKED is treated as class 10,
    // with F_NO_TURN removed.
    if (p.knockBackTime != 0.0f && (F & F_CLASS) == 0 && (F & F_NOT_KNOCKED) == 0)
        F = (F & ~(F_CLASS | F_NO_TURN)) | 10;
    const xAnimState* st = single != nullptr ? single->State : nullptr;

    frame->positionDelta = {0.0f, 0.0f, 0.0f};
    // These cases return with a zero position request and no lean update.
    if (p.knockLockTime != 0.0f || (F & F_NO_STICK) != 0 || p.wallJumpState == 4)
        return;
    if (p.wallJumpState == 2)
        x *= 0.38f;

    // While driven, the player only turns to face horizontal velocity above 0.1 per second, and
    // the position request is dropped.
    if (p.controlOwner & ZCONTROL_OWNER_DRIVE) {
        const xVec3& vel = frame->velocity;
        if (vel.x * vel.x + vel.z * vel.z > 0.01f) {
            frame->requestBits &= ~XENT_REQ_POS;
            turnToward(frame, yaw, std::atan2(vel.x, vel.z), FACE_RATE, dt);
        }
        leanStep(single, F, G, d, dt);
        return;
    }

    // The heading is taken before the dead zone is applied; when both axes fall inside AnalogMin,
    // it resets to 0.
    float s = xAngleClampFast(std::atan2(x, y));
    if (x > -g.AnalogMin && x < g.AnalogMin)
        x = 0.0f;
    if (y > -g.AnalogMin && y < g.AnalogMin)
        y = 0.0f;
    float m = 0.0f;
    if (x == 0.0f && y == 0.0f) {
        s = 0.0f;
    } else {
        const float big = std::fabs(x) > std::fabs(y) ? std::fabs(x) : std::fabs(y);
        // Magnitude comes from the larger axis across the analog range. Example: min 20, max 100
        // and stick (60, 30) give (60 - 20) / 80 = 0.5.
        m = (big - g.AnalogMin) / static_cast<float>(g.AnalogMax - g.AnalogMin);
        if (m < 0.0f) {
            m = 0.0f;
            s = 0.0f;
        } else if (m > 1.0f) {
            m = 1.0f;
        }
    }

    // The camera matrix from the last frame that had a camera is kept.
    const xMat4x3* cam = zCamGetMatrix();
    if (cam != nullptr)
        gPlayerAbsMat = *cam;

    if (p.grabActive != 0 || p.throwTarget != nullptr || named(st, "Carry_HammerThrow")) {
        // While picking up or throwing, the player stands still and turns toward the grab yaw: at
        // rate 4 without a throw target, or at the grab yaw rate with one, never past the target.
        if (named(st, "Carry_Pickup") || named(st, "Carry_Throw")) {
            frame->requestBits &= ~XENT_REQ_POS;
            d = wrap(p.grabYaw - yaw);
            float r;
            if (p.throwTarget == nullptr) {
                r = FACE_RATE * d * dt;
            } else {
                r = p.grabYawRate * dt;
                r = d > 0.0f ? std::fabs(r) : -std::fabs(r);
                if (std::fabs(r) > std::fabs(d))
                    r = d;
            }
            if (std::fabs(r) < TURN_MIN_STEP)
                r = std::fabs(d) <= TURN_MIN_STEP ? d : (d > 0.0f ? TURN_MIN_STEP : -TURN_MIN_STEP);
            frame->rotationDelta.angle = r;
            frame->requestBits |= XENT_REQ_ROT;
            const float T = single != nullptr ? single->Time : 0.0f;
            const float a = p.carry.grabLerpMin, b = p.carry.grabLerpMax;
            // Between grabLerpMin and grabLerpMax of animation time, each call moves the player
            // against grabOffset in proportion to the time passed since the last step. Over the
            // whole window the steps add up to at most one full grabOffset.
            if (p.grabTime < b && T > a && a < b) {
                if (p.grabTime < a)
                    p.grabTime = a;
                const float k = -((T < b ? T : b) - p.grabTime) / (b - a);
                frame->positionDelta.x = k * p.grabOffset.x;
                frame->positionDelta.z = k * p.grabOffset.z;
                frame->requestBits |= XENT_REQ_POS;
                p.grabTime = T;
            }
            sThrowAngle = yaw;
            leanStep(single, F, G, d, dt);
            return;
        }
    }
    // Leaving the carry states ends the grab; the throw target survives only into the hammer
    // throw.
    if (!named(st, "Carry_Pickup") && !named(st, "Carry_Throw")) {
        p.grabActive = 0;
        if (!named(st, "Carry_HammerThrow"))
            p.throwTarget = nullptr;
    }

    // VirarovGrab01 holds the player in place and turns him toward the camera's position.
    if (named(st, "VirarovGrab01")) {
        frame->requestBits &= ~XENT_REQ_POS;
        const xVec3 pos = modelPos(ent);
        const xVec3& c = gPlayerAbsMat.pos;
        turnToward(frame, yaw, std::atan2(c.x - pos.x, c.z - pos.z), FACE_RATE, dt);
        leanStep(single, F, G, d, dt);
        return;
    }

    if (m != 0.0f) {
        // Subtracting the camera's right-axis angle makes the stick heading camera-relative, and
        // the result is brought into [0, 2π].
        s -= xAngleClampFast(std::atan2(gPlayerAbsMat.right.z, gPlayerAbsMat.right.x));
        if (s < 0.0f)
            s += x2PI;
        else if (s > x2PI)
            s -= x2PI;
        if (named(st, "Carry_HammerSpin") || named(st, "Carry_HammerThrow")) {
            // Hammer spin and throw steer the throw angle at rate 7 instead of the body.
            d = wrap(s - sThrowAngle);
            sThrowAngle = wrap(sThrowAngle + 7.0f * d * dt);
        } else {
            sThrowAngle = yaw;
            // Only states with neither F_FULL_TURN nor F_NO_TURN turn the body, and f, the cosine
            // of the turn, then slows or stops classes 2, 4 and 10 when facing away.
            if ((F & (F_FULL_TURN | F_NO_TURN)) == 0) {
                d = wrap(s - yaw);
                f = std::cos(d);
                turnToward(frame, yaw, s, TURN_RATE, dt);
                // Bubble-bowl rolling replaces the turn with 10% of it and rotates velocity along
                // with it.
                if (p.bubbleBowlRoll != 0) {
                    d *= 0.1f;
                    f = std::cos(d);
                    frame->rotationDelta.angle = TURN_RATE * d * dt;
                    rotateVelY(frame, frame->rotationDelta.angle);
                }
            }
        }
        if (F & F_FULL_TURN)
            f = 1.0f;
        const zPlayerCharData* cd = p.currentCharData;
        const float k = p.walkSpeedScale;
        // The gait comes from the character's MoveSpeed table. Above [3] the player walks, at
        // speeds up to [1] at [4]; from [4] he runs, blending from [1] to [2] as m reaches [5].
        // Example: [1] 3, [2] 9, [4] 0.5, [5] 0.9 and m 0.7 give t 0.5 and speed 6 at scale 1.
        if (cd != nullptr && m > cd->MoveSpeed[3]) {
            const float* M = cd->MoveSpeed;
            if (m < M[4]) {
                p.speedClass = 1;
                maxVelmag = M[1] * k;
                v = m * M[1] * k / M[4];
            } else {
                p.speedClass = 2;
                maxVelmag = M[2] * k;
                const float t = M[5] > M[4] ? clampf((m - M[4]) / (M[5] - M[4]), 0.0f, 1.0f) : 1.0f;
                v = M[1] * k + t * (M[2] * k - M[1] * k);
            }
        }
    } else {
        f = 0.0f;
        p.speedClass = 0;
    }

    // Each path below sets its own position request.
    frame->requestBits &= ~XENT_REQ_POS;
    // A lasso swing takes over the whole movement.
    if (p.lassoTarget != nullptr) {
        PlayerSwingUpdate(ent, m, s, dt);
        return;
    }
    // After a swing the lasso camera eases out: its factor grows by dt each call until it passes
    // 1, and then the lasso cam is switched off.
    if (sLassoCamLinger != 0) {
        const float factor = zCameraGetLassoCamFactor() + dt;
        if (factor > 1.0f) {
            zCameraDisableLassoCam();
            sLassoCamLinger = 0;
        } else {
            zCameraSetLassoCamFactor(factor);
        }
    }

    if (slideStep(frame, single, F, yaw, m, s, dt))
        return;
    // Outside the player-3 case, the air hold is cleared, so slideStep cannot continue an air
    // slide on later frames.
    if (gCurrentPlayer == 3 && p.jumpState == 1) {
        frame->positionDelta.x = dt * p.slideVel.x;
        frame->positionDelta.z = dt * p.slideVel.z;
        frame->requestBits |= XENT_REQ_POS;
    } else {
        p.slideAirMomentum = 0.0f;
    }

    // The primary state's class wins, and the blend partner's is used only when the primary has
    // none; with neither, only the lean updates.
    uint32_t c = F & F_CLASS;
    if (c == 0)
        c = G & F_CLASS;
    if (c == 0) {
        leanStep(single, F, G, d, dt);
        return;
    }
    if (c == 6) {
        // A run heads at most 30 degrees away from its facing.
        if (m == 0.0f)
            s = yaw;
        else if (std::fabs(d) >= 30.0f * DEG)
            s = d > 0.0f ? yaw + 30.0f * DEG : yaw - 30.0f * DEG;
    }
    bool still = false;
    v = classSpeed(c, F, v, m, f, d, frame, dt, still);
    if (still) {
        leanStep(single, F, G, d, dt);
        return;
    }
    animSpeed(single, c, v);

    // On a slick floor, motion goes into velocity rather than displacement. Acceleration grows
    // with the slip timer S, so at S 0.75 the factor is 20 times the slick ratio. The speed cap
    // eases from 1.25 times the gait's maximum to the current speed as S reaches 0.4.
    if (surfSlickRatio != 0.0f && p.controlOwner == 0) {
        if (v != 0.0f) {
            const float S = surfSlipTimer;
            const float r = (1.0f - 4.0f / 3.0f * S) * surfSlickRatio +
                            20.0f * (4.0f / 3.0f * S) * surfSlickRatio;
            const float A = (c == 2 || c == 4 ? SURF_ACCEL_WALK : SURF_ACCEL_RUN) * r;
            surfMaxSpeed = maxVelmag * SURF_PEAK_RATIO;
            frame->velocity.x += dt * A * std::sin(s);
            frame->velocity.z += dt * A * std::cos(s);
            const float h = 2.5f * S;
            surfMaxSpeed = h >= 1.0f ? v : (1.0f - h) * surfMaxSpeed + h * v;
        }
        leanStep(single, F, G, d, dt);
        return;
    }

    float l = v * dt;
    // After a slide leaves the track, the step fades back in over SlideAirSlowTime once the hold
    // time has passed, and during a double-jump hold it scales with the hold's progress.
    const float t = tslide_inair_tmr - g.SlideAirHoldTime;
    if (t >= 0.0f && t < g.SlideAirSlowTime)
        l *= t / g.SlideAirSlowTime;
    if (tslide_dbl_tmr > 0.0f && tslide_dbl_tmr < g.SlideAirDblHoldTime)
        l *= tslide_dbl_tmr / g.SlideAirDblHoldTime;
    frame->positionDelta.x = l * std::sin(s);
    frame->positionDelta.z = l * std::cos(s);
    frame->requestBits |= XENT_REQ_POS;

    // Root motion and walk-to come on top of the stick step; walk-to runs last because it replaces
    // x and z outright.
    rootMotion(ent, frame, single);
    walkTo(ent, frame);
    leanStep(single, F, G, d, dt);
}

void zEntPlayer_Move(xEnt* ent, xScene*, float dt, xEntFrame* frame) {
    zPlayerGlobals& p = globals.player;
    // Request bits start clear each frame; the controller and the wall-jump code set what they
    // need.
    frame->requestBits = 0;
    const zPlayerCharData* cd = p.currentCharData;
    // A character at zero health gets no controller step at all.
    if (cd != nullptr && cd->Health != 0) {
        const _tagxPad* pad = globals.pad[0];
        float x = 0.0f, y = 0.0f;
        if (pad != nullptr) {
            // Both axes are negated; a held d-pad direction sets full deflection and overrides the
            // stick.
            x = -static_cast<float>(pad->analogRaw[0]);
            y = -static_cast<float>(pad->analogRaw[1]);
            const float full = p.g.AnalogMax;
            if (pad->held & XPAD_LEFT)
                x = full;
            else if (pad->held & XPAD_RIGHT)
                x = -full;
            if (pad->held & XPAD_UP)
                y = full;
            else if (pad->held & XPAD_DOWN)
                y = -full;
        }
        PlayerAbsControl(ent, x, y, dt);
    }

    // Wall-jump states 1 and 3 turn the body to face against sWallNormal, by at most 10 radians
    // per second. State 1 also sets REQ_KEEP_MODEL_POS, and state 3 cancels vertical velocity.
    if (p.wallJumpState == 3 || p.wallJumpState == 1) {
        if (p.wallJumpState == 1)
            frame->requestBits |= REQ_KEEP_MODEL_POS;
        const xVec3 n = sWallNormal * -1.0f;
        xVec3 a;
        xVec3Normalize(&a, &frame->transform.at);
        const float dd = xVec3Dot(&a, &n);
        // Within about 0.8 degrees of facing the wall (dot 0.9999), no turn is asked.
        if (dd < 0.9999f) {
            xVec3 axis, cross;
            xVec3Cross(&cross, &a, &n);
            xVec3Normalize(&axis, &cross);
            float angle = std::acos(clampf(dd, -1.0f, 1.0f));
            if (angle > WALL_TURN_RATE * dt)
                angle = WALL_TURN_RATE * dt;
            if (axis.y < 0.0f)
                angle = -angle;
            frame->rotationDelta.axis = axis;
            frame->rotationDelta.angle = angle;
            frame->requestBits |= XENT_REQ_ROT;
        }
        if (p.wallJumpState == 3)
            frame->velocity.y = 0.0f;
    }

    // Touching ground in jump state 0 clears the air-attack count.
    if (p.jumpState == 0)
        sPlayerAttackInAir = 0;
    const xAnimSingle* single = primarySingle(ent);
    const xAnimState* st = single != nullptr ? single->State : nullptr;
    const bool spinning = p.bspinActive != 0 || named(st, "Melee01") || named(st, "Melee02") ||
                          named(st, "JumpMelee01");
    // Spin attacks damp velocity and displacement unless there were more than one air attack, the
    // floor is slick, or another owner has control.
    if (sPlayerAttackInAir <= 1 && surfSlickRatio == 0.0f && p.controlOwner == 0 && spinning) {
        // Every character is damped with the first character's values.
        const float kxz = p.tamblorData.spin_damp_xz, ky = p.tamblorData.spin_damp_y;
        for (xVec3* v : {&frame->velocity, &frame->positionDelta}) {
            v->x = damp(v->x, kxz, dt);
            v->y = damp(v->y, ky, dt);
            v->z = damp(v->z, kxz, dt);
        }
    }
    // Kept for other code only when this frame asks to move; otherwise zero.
    sPlayerMoveRequest =
        (frame->requestBits & XENT_REQ_POS) != 0 ? frame->positionDelta : xVec3{0.0f, 0.0f, 0.0f};
}

// ---- Rotation matching -------------------------------------------------------------------

void PlayerRotMatchUpdateEnt(xEnt* ent, xScene*, float dt, void* data) {
    // data is the state block from zEntPlayerRotMatchAdd; without collision, a frame or that
    // block, nothing happens.
    if (ent->collis == nullptr || ent->frame == nullptr || data == nullptr)
        return;
    float* r = static_cast<xFFXRotMatchState*>(data)->state;
    zPlayerGlobals& p = globals.player;
    const xVec3 pivot = modelPos(ent);

    const xCollis& floor = ent->collis->colls[0];
    const xSurface* surf = (floor.flags & XCOLLIS_HIT) != 0 ? zSurfaceGetSurface(&floor) : nullptr;
    // Only a hit floor whose surface is on (off == 0) and asks for orientation matching counts.
    const bool matching = surf != nullptr && surf->off == 0 && zSurfaceGetMatchOrient(surf) != 0;

    if (matching) {
        // Entering a matching floor after a non-matching one restarts the timer.
        if (r[ROTMATCH_LAST_MATCHED] == 0.0f)
            r[ROTMATCH_TIMER] = 0.0f;
        xVec3 fn, u;
        xVec3Normalize(&fn, &p.floorNormal);
        xVec3Normalize(&u, &p.modelUp);
        const float tiltFloor = std::acos(clampf(fn.y, -1.0f, 1.0f));
        const float tiltUp = std::acos(clampf(u.y, -1.0f, 1.0f));
        const float maxAngle = r[ROTMATCH_MAX_ANGLE];
        // When both the floor and the current up are tilted past the maximum angle, nothing turns.
        // When only the floor is, the turn stops where up reaches the maximum: up 10, floor 40,
        // max 30 degrees stops at (30 - 10) / (40 - 10) = 2/3 of the way.
        if (!(tiltFloor >= maxAngle && tiltUp >= maxAngle)) {
            xVec3 axis, cross;
            xVec3Cross(&cross, &p.modelUp, &p.floorNormal);
            xVec3Normalize(&axis, &cross);
            const float angle = std::acos(clampf(xVec3Dot(&fn, &u), -1.0f, 1.0f));
            if (angle != 0.0f) {
                // Each call turns dt / MatchTime of the remaining angle, or all of it when the
                // time is 0, less 0.001 radian.
                float t = r[ROTMATCH_MATCH_TIME] > 0.0f ? dt / r[ROTMATCH_MATCH_TIME] : 1.0f;
                if (t > 1.0f)
                    t = 1.0f;
                if (tiltFloor >= maxAngle) {
                    const float stop = (maxAngle - tiltUp) / (tiltFloor - tiltUp);
                    if (stop < t)
                        t = stop;
                }
                if (t != 0.0f) {
                    xMat4x3 rot;
                    xMat4x3Rot(&rot, &axis, t * angle - 0.001f, &pivot);
                    p.modelUp = rotated(rot, u);
                    p.modelUpTime = 0.0f;
                }
            }
        }
    } else {
        // Just leaving a matching floor sets the timer to -0.1, so relaxing back toward vertical
        // starts about 0.1 s later.
        if (r[ROTMATCH_LAST_MATCHED] != 0.0f)
            r[ROTMATCH_TIMER] = -0.1f;
        if (r[ROTMATCH_TIMER] > 0.0f) {
            xVec3 u;
            xVec3Normalize(&u, &p.modelUp);
            // The axis is horizontal and perpendicular to up's horizontal part, so the turn leads
            // straight back to vertical.
            const xVec3 c = {-u.z, 0.0f, u.x};
            xVec3 axis;
            xVec3Normalize(&axis, &c);
            const float angle = std::acos(clampf(u.y, -1.0f, 1.0f));
            if (angle != 0.0f) {
                float t = r[ROTMATCH_RELAX_TIME] > 0.0f ? dt / r[ROTMATCH_RELAX_TIME] : 1.0f;
                if (t > 1.0f)
                    t = 1.0f;
                xMat4x3 rot;
                xMat4x3Rot(&rot, &axis, t * angle, &pivot);
                p.modelUp = rotated(rot, u);
                p.modelUpTime = 0.0f;
            }
        }
    }
    // An up vector whose y is within 0.00001 of 1 is snapped to exactly (0, 1, 0).
    if (std::fabs(p.modelUp.y - 1.0f) < 0.00001f) {
        p.modelUp = {0.0f, 1.0f, 0.0f};
        p.modelUpTime = 0.0f;
    }
    r[ROTMATCH_TIMER] += dt;
    // Remembered so the next call can tell entering a matching floor from leaving one.
    r[ROTMATCH_LAST_MATCHED] = matching ? 1.0f : 0.0f;
}

void zEntPlayerRotMatchAdd(xEnt* ent) {
    // Without a free state block, no effect is added and the player does not tilt with floors.
    xFFXRotMatchState* s = xFFXRotMatchAlloc();
    if (s == nullptr)
        return;
    const zGlobalSettings& g = globals.player.g;
    // The settings are copied as values when the effect is added; later changes to the global
    // settings do not reach it.
    s->state[ROTMATCH_LAST_MATCHED] = 0.0f;
    s->state[ROTMATCH_MAX_ANGLE] = g.RotMatchMaxAngle;
    s->state[ROTMATCH_MATCH_TIME] = g.RotMatchMatchTime;
    s->state[ROTMATCH_RELAX_TIME] = g.RotMatchRelaxTime;
    s->state[ROTMATCH_TIMER] = 0.0f;
    xFFXAddEffect(ent, PlayerRotMatchUpdateEnt, s);
}
