/*
 * Runs platform entities whose behaviour is chosen by the platform asset's type byte:
 * elevator-style, mechanism, conveyor, breakaway, springboard, teeter, paddle and full-motion
 * kinds. Init reads the entity asset, the platform record after it and the motion record at a
 * fixed offset, and allocates per-kind state such as a collision record for breakaways and a
 * runtime block for full motion. Each update runs opacity, the entity update and any destructible,
 * then the kind's own logic, then sends arrival events and start-moving or stop-moving events
 * found by comparing this frame's transform with the last one. The fields state, tmr and ctr are
 * reused with a different meaning by each kind. Two file-level pointers found at set-up are shared
 * by every breakaway and cleared at scene exit.
 */
#include "game/entity/zPlatform.h"

#include "core/anim/xAnim.h"
#include "core/base/xBaseKind.h"
#include "core/collision/xBound.h"
#include "core/collision/xCollide.h"
#include "core/entity/xFFX.h"
#include "core/fx/xFX.h"
#include "core/math/xMath.h"
#include "core/math/xMath3.h"
#include "core/math/xRand.h"
#include "core/mem/xMemMgr.h"
#include "core/model/xModel.h"
#include "core/pack/xST.h"
#include "core/particle/xParEmitter.h"
#include "core/render/xSkyDome.h"
#include "core/save/xSerial.h"
#include "core/scene/xUpdateCull.h"
#include "core/str/xString.h"
#include "core/util/xUtil.h"
#include "game/entity/zCollGeom.h"
#include "game/entity/zDestructible.h"
#include "game/event/zEvent.h"
#include "game/fx/zFX.h"
#include "game/player/zEntPlayer.h"
#include "game/scene/zScene.h"
#include "game/zGlobals.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// Event numbers that this file sends or tests for.
enum : uint32_t {
    EV_VISIBLE = 3,
    EV_INVISIBLE = 4,
    EV_RESET = 10,
    EV_TOGGLE = 15,
    EV_RUN = 18,
    EV_STOP = 19,
    EV_ARRIVE = 31,
    EV_MOUNT = 32,
    EV_DISMOUNT = 33,
    EV_BREAK = 34,
    EV_ON = 38,
    EV_OFF = 39,
    EV_ARRIVE_HALFWAY = 57,
    EV_COLLISION_ON = 83,
    EV_COLLISION_OFF = 84,
    EV_COLLISION_VISIBLE_ON = 85,
    EV_COLLISION_VISIBLE_OFF = 86,
    EV_ANIM_FIRST = 195,
    EV_ANIM_LAST = 202,
    EV_SET_SPEED = 203,
    EV_ACCELERATE = 204,
    EV_INCREASE_SPEED = 224,
    EV_DECREASE_SPEED = 225,
    EV_START_MOVING = 226,
    EV_STOP_MOVING = 227,
    EV_START_RUMBLE = 231,
    EV_FORWARD = 298,
    EV_REVERSE = 299,
    EV_SET_SKYDOME = 306,
    EV_PADDLE_HIT_LEFT = 361,
    EV_PADDLE_HIT_RIGHT = 362,
    EV_SET_UPDATE_DISTANCE = 377,
    // Twelve channels follow, one per event: the channel number is the event minus 378.
    EV_FM_FIRST = 378, // Translate, Local X ... Rotate, World Z
    EV_FM_LAST = 389,
    EV_FM_DONE = 390, // + channel
    EV_GOO_WARB = 431,
    EV_GOO_FREEZE = 432,
    EV_GOO_MELT = 433,
    EV_LAUNCH_SHRAPNEL = 469,
    EV_FAST_VISIBLE = 503,
    EV_FAST_INVISIBLE = 504,
    EV_CAMERA_COLLIDE_OFF = 520,
    EV_CAMERA_COLLIDE_ON = 521,
    EV_SET_LIGHTKIT = 532,
    EV_SET_OPACITY = 533,
    EV_SCALE = 535,
    EV_STOP_RUMBLE = 639,
    EV_CAMERA_COLLIDE_PARTIAL = 669,
    EV_ROTATE_TO_ABS_X = 673,
    EV_ROTATE_TO_ABS_Y = 674,
    EV_ROTATE_TO_ABS_Z = 675,
    EV_TRANSLATE_TO_ABS_X = 690,
    EV_TRANSLATE_TO_ABS_Z = 692,
    EV_COLLISION_RESET = 747,
    EV_LAUNCH_FIREWORKS = 761,
    EV_SET_BOUNCE_BACK = 763,
    EV_SET_NOT_BOUNCE_BACK = 770,
    EV_BUBBLE_SPAWN_ON = 774,
    EV_BUBBLE_SPAWN_OFF = 775,
};

// The collision mask set on solid platforms and by the collision-on events; 0 turns collision
// checks off.
constexpr uint8_t COLLIDED_BY_PLAYER_AND_ENEMY = 0x18;
constexpr float DEG = 0.017453292f;
constexpr float TWO_PI = 6.2831855f;
// A nonzero timer this small makes the next paddleUpdate run once, fall below 0 and settle at
// state 0 on the chosen orientation.
constexpr float PADDLE_SNAP = 1.0e-9f;
constexpr float PADDLE_BUMP_TIME = 0.2f;
constexpr uint32_t LOCK_MODEL = 0x383C7D8C;
constexpr uint32_t THROW_TARGET_MODEL_A = 0x8A55676E;
constexpr uint32_t THROW_TARGET_MODEL_B = 0xE4E4A02E;
// Scales a 32-bit random integer into roughly 0..1.
constexpr float FIREWORKS_SCALE = 1.0f / 4294967296.0f;

// The scene's breakaway dust and its collapse rumble, found at set-up; null without.
xParEmitter* sEmitBreakaway = nullptr;
xBase* sRumbleBreakaway = nullptr;

// Prefers the model's matrix, falls back to the frame's transform and gives null when there is
// neither.
xMat4x3* modelMat(zPlatform* plat) {
    xEnt& e = plat->ent.ent;
    if (e.model != nullptr && e.model->Mat != nullptr)
        return e.model->Mat;
    return e.frame != nullptr ? &e.frame->transform : nullptr;
}

// Falls back to the bound centre when there is no matrix.
xVec3 modelPos(zPlatform* plat) {
    const xMat4x3* m = modelMat(plat);
    return m != nullptr ? m->pos : xBoundCenter(plat->ent.ent.bound);
}

// Sends an event to this platform with a null sender unless one is given. A null sender differs
// from the platform itself, so the destructible still sees the event.
void tellSelf(zPlatform* plat, uint32_t event, xBase* from = nullptr) {
    zEntEvent(from, 0, &plat->ent.ent.base, event, nullptr, xParamWidget::none(), 0,
              FORCE_EVENT_IF_ENABLED);
}

// Plays the named sound group at the platform's model position and returns the handle, which the
// caller may keep in order to stop it later.
iSndHandle playAt(zPlatform* plat, const char* group) {
    const xVec3 pos = modelPos(plat);
    return xSndMgrPlay(xSndMgrGetSoundGroup(xStrHash(group)), 0, &pos, nullptr, nullptr, nullptr,
                       nullptr);
}

// Plays a state of the model's animation table at time 0, speed 1; the duration of that
// state's animation, 0 when the table or the state is missing.
float playState(zPlatform* plat, const char* name) {
    xModelInstance* m = plat->ent.ent.model;
    if (m == nullptr || m->Anim == nullptr || m->Anim->Table == nullptr || m->Anim->NumSingle == 0)
        return 0.0f;
    xAnimState* s = xAnimTableGetState(m->Anim->Table, name);
    if (s == nullptr)
        return 0.0f;
    // Slot 0 of the single-animation array is the one played.
    xAnimPlaySetState(&m->Anim->Single[0], s, 0.0f);
    m->Anim->Single[0].CurrentSpeed = 1.0f;
    xModelEval(m);
    return s->Data != nullptr ? s->Data->Duration : 0.0f;
}

// Breakaway code checks this before playing, to tell a missing table apart from a zero-length
// animation.
bool hasAnimTable(const zPlatform* plat) {
    const xModelInstance* m = plat->ent.ent.model;
    return m != nullptr && m->Anim != nullptr && m->Anim->Table != nullptr;
}

// Clears the velocity and gravity physics bits, the collision check flags and the frame's
// velocity, so a falling breakaway stops where it is.
void stopPhysics(zPlatform* plat) {
    xEnt& e = plat->ent.ent;
    e.physFlags &= static_cast<uint8_t>(~(XENT_PHYS_VELOCITY | XENT_PHYS_GRAVITY));
    if (e.collis != nullptr)
        e.collis->chk_flags = 0;
    if (e.frame != nullptr)
        e.frame->velocity = g_O3;
}


// A paddle's count of orientations, or 0 when the asset's is outside 1..6.
int32_t paddleCount(const zPaddleAsset* pa) {
    const int32_t n = pa->countOrient;
    return n >= 1 && n <= 6 ? n : 0;
}

// Clamps into 0..n-1 and expects n >= 1. For example i = 7 with n = 4 gives 3, and i = -2 gives 0.
int32_t clampIndex(int32_t i, int32_t n) {
    return i < 0 ? 0 : (i >= n ? n - 1 : i);
}

// A paddle moved here turns no angle: state 2 with this tiny timer settles on orient[index] during
// the next update.
void paddleSnapTo(zPlatform* plat, int32_t index) {
    plat->tmr = PADDLE_SNAP;
    plat->state = 2;
    plat->ctr = index;
}

// Per-kind starting values, called by zPlatform_Reset after the shared fields are cleared.
void resetKind(zPlatform* plat) {
    switch (zPlatformType(plat)) {
    case ZPLATFORM_ER:
        plat->state = 3;
        break;
    case ZPLATFORM_MECH:
        plat->state = static_cast<uint16_t>(plat->motion.mech.state);
        break;
    case ZPLATFORM_BREAKAWAY: {
        xEnt& e = plat->ent.ent;
        // A breakaway starts idle (state 0). Its timer is refilled when a mount moves it to state
        // 1 and the update to state 2.
        plat->tmr = zPlatformBreakaway(plat)->ba_delay;
        plat->state = 0;
        stopPhysics(plat);
        // The bound follows the model's matrix, so collision tracks the model as it falls.
        if (e.model != nullptr && e.model->Mat != nullptr)
            e.bound.mat = e.model->Mat;
        break;
    }
    case ZPLATFORM_SPRINGBOARD:
        // A springboard's timer counts down from -1 without limit in the update.
        plat->tmr = -1.0f;
        plat->ctr = 0;
        plat->state = 0;
        break;
    case ZPLATFORM_PADDLE: {
        const zPaddleAsset* pa = zPlatformPaddle(plat);
        // A paddle kind implies a count of 1..6, because zPlatformType demotes any other paddle,
        // so the clamp has a valid range.
        paddleSnapTo(plat, clampIndex(pa->startOrient, paddleCount(pa)));
        break;
    }
    case ZPLATFORM_FM:
        if (plat->fmrt != nullptr)
            *plat->fmrt = {};
        break;
    default:
        break;
    }
}

// A platform is solid only when its asset's solid flag is set; with no platform asset it ends up
// with collision off.
void collisionReset(zPlatform* plat) {
    const bool solid =
        plat->passet != nullptr && (plat->passet->flags & ZPLATFORM_ASSET_SOLID) != 0;
    plat->ent.ent.collCheckMask = solid ? COLLIDED_BY_PLAYER_AND_ENEMY : 0;
}

// ---- Springboard -----------------------------------------------------------------------

void springboardInit(zPlatform* plat) {
    // Builds an animation table with an Idle state and, when the first animation asset is found, a
    // Spring state that blends back to Idle over 0.1. Nothing is built when neither asset is
    // found.
    const zSpringboardAsset* sb = zPlatformSpringboard(plat);
    xModelInstance* model = plat->ent.ent.model;
    if (sb == nullptr)
        return;
    uint32_t springSize = 0, idleSize = 0;
    void* spring = sb->animID[0] != 0u ? xSTFindAsset(sb->animID[0], &springSize) : nullptr;
    void* idle = sb->animID[1] != 0u ? xSTFindAsset(sb->animID[1], &idleSize) : nullptr;
    if (spring == nullptr && idle == nullptr)
        return;
    // The grow-allocation setting is saved and turned on only while the table is built, then
    // restored at the end.
    const uint32_t grew = gxAnimUseGrowAlloc;
    gxAnimUseGrowAlloc = 1;
    xAnimTable* table = xAnimTableNew("Springboard", 0);
    xAnimState* idleState = nullptr;
    if (table != nullptr)
        idleState = xAnimTableNewState(table, "Idle", 0x10, 0, 1.0f, nullptr, nullptr, 0.0f,
                                       nullptr, nullptr, xAnimDefaultBeforeEnter, nullptr,
                                       nullptr);
    xAnimFile* springFile = nullptr;
    if (table != nullptr && spring != nullptr) {
        xAnimTableNewState(table, "Spring", 0x20, 0, 1.0f, nullptr, nullptr, 0.0f, nullptr,
                           nullptr, xAnimDefaultBeforeEnter, nullptr, nullptr);
        xAnimTableNewTransition(table, "Spring", "Idle", nullptr, nullptr, 0x10, 0, 0.0f, 0.0f,
                                0, 0, 0.1f, nullptr);
        springFile = xAnimFileNew(spring, "", 0, nullptr);
        if (springFile != nullptr)
            xAnimTableAddFile(table, springFile, "Spring");
    }
    if (idleState != nullptr) {
        if (idle != nullptr) {
            if (xAnimFile* f = xAnimFileNew(idle, "", 0, nullptr))
                xAnimTableAddFile(table, f, "Idle");
        } else if (springFile != nullptr) {
            // Without an idle animation it rests on the spring's first frame.
            xAnimTableAddFile(table, springFile, "Idle");
            // Speed 0 keeps the shared spring animation on its first frame while idle.
            idleState->Speed = 0.0f;
        }
    }
    gxAnimUseGrowAlloc = grew;
    // The table is attached to the model only when there is a model and a scene animation pool.
    if (table != nullptr && model != nullptr && xAnimScenePool != nullptr)
        xAnimPoolAlloc(xAnimScenePool, plat, table, model);
}

// ---- Conveyor and see-saw --------------------------------------------------------------

// How much the player rides the platform: the current ride's weight, or the weight of the
// ride it is blending away from; 0 when neither is this platform.
float riderWeight(const zPlatform* plat) {
    const xEntDrive& d = globals.player.drive;
    const xEnt* me = &plat->ent.ent;
    if (d.driver == me)
        return d.s;
    if (d.odriver == me)
        return d.os;
    // Callers treat any negative weight as not ridden, so a ride with weight 0 still counts as
    // riding.
    return -1.0f;
}

void conveyorUpdate(zPlatform* plat, float dt) {
    const float w = riderWeight(plat);
    xEnt* player = globals.player.ent;
    const xMat4x3* m = modelMat(plat);
    if (w < 0.0f || player == nullptr || m == nullptr || plat->passet == nullptr)
        return;
    // The conveyor's speed is the first big-endian float of the kind record.
    const float speed = reinterpret_cast<const be<float>*>(plat->passet->kind)[0];
    // The push runs along the model's right row, which carries the model's scale. For example,
    // speed 5, weight 1, dt 0.1 and a unit row give 0.5 a frame.
    const xVec3 v = m->right * (dt * w * speed);
    if (player->frame != nullptr)
        player->frame->positionDelta = v;
    if (player->model != nullptr && player->model->Mat != nullptr)
        player->model->Mat->pos += v;
}

void teeterUpdate(zPlatform* plat, float dt) {
    xEnt& e = plat->ent.ent;
    const zTeeterAsset* ta = zPlatformTeeter(plat);
    xMat4x3* m = modelMat(plat);
    if (e.frame == nullptr || m == nullptr || ta == nullptr)
        return;
    // The tilt lives in the frame rotation's z and is updated in place.
    float& theta = e.frame->rotation.axis.z;
    const float tiltSpeed = ta->tiltspd;
    const float w = riderWeight(plat);
    xEnt* player = globals.player.ent;
    if (w >= 0.0f && player != nullptr && player->frame != nullptr) {
        xVec3 p = player->frame->transform.pos - m->pos;
        xMat3x3Tolocal(&p, m, &p);
        // The tilt grows with how far the rider stands along the platform's local x, scaled by the
        // ride weight, the tilt speed in degrees and dt. The sign makes a rider on +x tip theta
        // negative.
        float step = dt * p.x * -w * DEG * tiltSpeed;
        const float over = std::fabs(theta + step) - std::fabs(static_cast<float>(ta->itilt));
        // This stops at the tilt limit. For example, with a limit of 0.3, theta 0.25 and step 0.1,
        // over is 0.05, so the step shrinks to 0.05 and theta lands on 0.3.
        if (over > 0.0f)
            step += step < 0.0f ? over : -over;
        theta += step;
    } else {
        const float rest = e.asset->ang[2];
        const float most = std::fabs(DEG * tiltSpeed * dt);
        if (theta != rest)
            theta = theta < rest ? std::min(theta + most, rest) : std::max(theta - most, rest);
    }
    const xVec3 ang = e.frame->rotation.axis;
    // The Euler build gives unit rows, so the asset's scale is applied again afterwards.
    xMat3x3Euler(m, &ang);
    m->right *= static_cast<float>(e.asset->scale[0]);
    m->up *= static_cast<float>(e.asset->scale[1]);
    m->at *= static_cast<float>(e.asset->scale[2]);
}

// ---- Paddles ---------------------------------------------------------------------------

// The angles a step or bump runs from and to.
void paddleEnds(const zPlatform* plat, const zPaddleAsset* pa, float& from, float& to) {
    const int32_t n = paddleCount(pa);
    const int32_t i = clampIndex(plat->ctr, n);
    // States 2 and 4 (forward step or bump) run from the previous orientation to the current
    // index's, with orientLoop as the target at index 0. States 1 and 3 run from the next one, or
    // from orientLoop past the last, back to the current index's.
    if (plat->state == 2 || plat->state == 4) {
        to = pa->orient[i];
        from = i > 0 ? static_cast<float>(pa->orient[i - 1]) : static_cast<float>(pa->orient[n - 1]);
        if (i == 0)
            to = pa->orientLoop;
    } else {
        to = pa->orient[i];
        from = i + 1 < n ? static_cast<float>(pa->orient[i + 1]) : static_cast<float>(pa->orientLoop);
    }
}

void paddleUpdate(zPlatform* plat, float dt) {
    // A zero timer means the paddle is at rest and keeps its matrix.
    if (plat->tmr == 0.0f)
        return;
    plat->tmr -= dt;
    // On expiry the paddle goes idle. The solve below then returns the resting angle of
    // orient[ctr].
    if (plat->tmr < 0.0f) {
        plat->tmr = 0.0f;
        plat->state = 0;
    }
    float phases[3];
    const float angle = SolvePaddleMotion(plat, phases, plat->tmr);
    xEnt& e = plat->ent.ent;
    xMat4x3* m = modelMat(plat);
    if (m == nullptr)
        return;
    xMat3x3 r, euler;
    // The turn is about local y, in degrees, combined with the asset's rest orientation. Scale is
    // put back afterwards because both rotations are unit.
    xMat3x3RotC(&r, 0.0f, 1.0f, 0.0f, angle * DEG);
    const xVec3 ang = {e.asset->ang[0], e.asset->ang[1], e.asset->ang[2]};
    xMat3x3Euler(&euler, &ang);
    xMat3x3Mul(m, &r, &euler);
    m->right *= static_cast<float>(e.asset->scale[0]);
    m->up *= static_cast<float>(e.asset->scale[1]);
    m->at *= static_cast<float>(e.asset->scale[2]);
}

// A step in the direction's sign: the index moves on (wrapping), the paddle turns.
void paddleStep(zPlatform* plat, int32_t n, int dir) {
    if (dir > 0) {
        plat->state = 2;
        // The index wraps at both ends whatever the wrap flag says, so callers check the flag. For
        // example n = 4 with ctr 3 forward gives 0.
        plat->ctr = plat->ctr + 1 >= n ? 0 : plat->ctr + 1;
    } else {
        plat->state = 1;
        plat->ctr = plat->ctr - 1 < 0 ? n - 1 : plat->ctr - 1;
    }
}

void paddleTimer(zPlatform* plat) {
    float phases[3];
    // A time of -1 asks only for the accelerate, cruise and decelerate durations. The timer is
    // their sum and counts down in paddleUpdate.
    SolvePaddleMotion(plat, phases, -1.0f);
    plat->tmr = phases[0] + phases[1] + phases[2];
}

void paddleRun(zPlatform* plat, const float* param) {
    const zPaddleAsset* pa = zPlatformPaddle(plat);
    const int32_t n = pa != nullptr ? paddleCount(pa) : 0;
    if (param == nullptr || n == 0)
        return;
    // The sign of param[0] gives the direction, and 0 means snap to the index in param[1]. An
    // index outside 0..n-1 is ignored.
    const int dir = static_cast<int>(param[0]);
    if (dir == 0) {
        const int32_t k = static_cast<int32_t>(param[1]);
        if (k >= 0 && k < n)
            paddleSnapTo(plat, k);
        return;
    }
    // A paddle that is already turning or bumping ignores further run requests.
    if (plat->state != 0)
        return;
    const bool wraps = (pa->paddleFlags & ZPADDLE_WRAP) != 0;
    if (!wraps && ((dir < 0 && plat->ctr <= 0) || (dir > 0 && plat->ctr >= n - 1)))
        return;
    // param[1] is passed through as the bump-only switch.
    zPlatform_PaddleStartRotate(&plat->ent.ent, dir, static_cast<int>(param[1]));
}

// ---- Full motion -----------------------------------------------------------------------

// The integral of the normalised speed from time left `lo` up to `hi` (lo <= hi).
float fmSpeedIntegral(const zPlatFMRunTime* rt, int c, float lo, float hi) {
    const float T = rt->ttime[c], aEnd = rt->atime[c], dStart = rt->dtime[c];
    // Time runs as time left. The deceleration covers time left 0..D with speed rising t/D, cruise
    // runs at speed 1 up to aEnd, and the acceleration covers aEnd..T with speed falling to 0 at
    // T. For example T = 2, A = 0.5 and D = 0.5 gives a total area of 0.25 + 1 + 0.25 = 1.5.
    const float A = T - aEnd, D = dStart;
    // The integral of the speed from time left 0 up to t.
    auto area = [&](float t) {
        if (t <= 0.0f)
            return 0.0f;
        float s = 0.0f;
        const float inDecel = std::min(t, D);
        if (D > 0.0f)
            s += 0.5f * inDecel * inDecel / D;
        if (t > D) {
            const float cruise = std::min(t, aEnd) - D;
            if (cruise > 0.0f)
                s += cruise;
        }
        if (t > aEnd && A > 0.0f) {
            const float into = std::min(t, T) - aEnd; // seconds of the acceleration, from its end
            s += into - 0.5f * into * into / A;
        }
        return s;
    };
    return area(hi) - area(lo);
}

float snap(float v) {
    // Rounds to the nearest hundredth, with halves away from zero: 1.234 gives 1.23 and -0.005
    // gives -0.01.
    return static_cast<float>(static_cast<int32_t>(v * 100.0f + (v >= 0.0f ? 0.5f : -0.5f))) *
           0.01f;
}

void normaliseRow(xVec3& v) {
    const float l2 = v.x * v.x + v.y * v.y + v.z * v.z;
    // Rows already within 1e-5 of unit length in squared length are left alone. A zero row becomes
    // the up axis.
    if (std::fabs(l2 - 1.0f) <= 1.0e-5f)
        return;
    if (l2 <= 0.0f) {
        v = {0.0f, 1.0f, 0.0f};
        return;
    }
    v *= 1.0f / std::sqrt(l2);
}

void fmFinish(zPlatform* plat, xMat4x3* m, int c) {
    // The row lengths, which hold the scale, are kept so they can be put back after the rows are
    // rebuilt as unit vectors.
    const float lr = xVec3Length(&m->right), lu = xVec3Length(&m->up), la = xVec3Length(&m->at);
    // Snapping position and rows to hundredths removes the drift that builds up from many small
    // frame steps.
    for (xVec3* v : {&m->pos, &m->right, &m->up}) {
        v->x = snap(v->x);
        v->y = snap(v->y);
        v->z = snap(v->z);
    }
    normaliseRow(m->right);
    normaliseRow(m->up);
    // This makes up perpendicular to right, and at is then rebuilt as right x up, so the matrix is
    // orthonormal again before scaling.
    m->up = m->up - m->right * xVec3Dot(&m->right, &m->up);
    normaliseRow(m->up);
    xVec3Cross(&m->at, &m->right, &m->up);
    m->right *= lr;
    m->up *= lu;
    m->at *= la;
    zPlatFMRunTime* rt = plat->fmrt;
    // Clearing the channel's runtime and flag bit marks it idle. The done event names the platform
    // as sender, so the destructible is not handed it again.
    rt->tmr[c] = rt->ttime[c] = rt->atime[c] = rt->dtime[c] = rt->vms[c] = rt->dss[c] = 0.0f;
    rt->flags &= ~(1u << c);
    tellSelf(plat, EV_FM_DONE + static_cast<uint32_t>(c), &plat->ent.ent.base);
}

// The platform's heading about y or z, into 0..2pi.
float fmCurrentAngle(const xMat4x3* m, int axis) {
    float a;
    // Axis 2 measures the right row about z; any other axis measures the at row about y.
    if (axis == 2)
        a = std::atan2(m->right.y, m->right.x);
    else
        a = std::atan2(m->at.x, m->at.z);
    return xAngleClampFast(a);
}

void fmEvent(zPlatform* plat, uint32_t event, const float* param) {
    if (zPlatformType(plat) != ZPLATFORM_FM || plat->fmrt == nullptr || param == nullptr)
        return;
    // Four parameters are always read: the amount, the duration, the acceleration time and the
    // deceleration time.
    float p[4] = {param[0], param[1], param[2], param[3]};
    int channel;
    if (event >= EV_FM_FIRST && event <= EV_FM_LAST) {
        channel = static_cast<int>(event - EV_FM_FIRST);
        // Channels 6..11 are rotations, given in degrees and turned to radians here.
        if (channel >= 6)
            p[0] *= DEG;
    } else if (event == EV_SCALE) {
        // A platform scaled to nothing or inside out is refused.
        if (!(p[0] > 0.0f))
            return;
        channel = 12;
        // The scale amount is the factor minus 1, so a factor of 2 grows by 1 over the move.
        p[0] -= 1.0f;
    } else if (event >= EV_TRANSLATE_TO_ABS_X && event <= EV_TRANSLATE_TO_ABS_Z) {
        const int axis = static_cast<int>(event - EV_TRANSLATE_TO_ABS_X);
        channel = 3 + axis;
        const xVec3 pos = modelPos(plat);
        // Move-to targets become the distance from the current position on that world axis,
        // channels 3..5.
        p[0] -= axis == 0 ? pos.x : (axis == 1 ? pos.y : pos.z);
    } else {
        const int axis = static_cast<int>(event - EV_ROTATE_TO_ABS_X);
        channel = 9 + axis;
        const xMat4x3* m = modelMat(plat);
        if (m == nullptr)
            return;
        // About x the heading is measured as about y: the turn of the at row.
        const float target = xAngleClampFast(p[0] * DEG);
        float amount = xAngleClampFast(target - fmCurrentAngle(m, axis));
        // This takes the shorter way round. For example, a target of 350 degrees with a current
        // heading of 10 degrees gives 340, which becomes -20 degrees.
        if (amount > 3.1415927f)
            amount -= TWO_PI;
        p[0] = amount;
    }
    zPlatFM_EventSetup(plat, p, channel, 1u << channel);
}

// ---- Fireworks -------------------------------------------------------------------------

void launchFireworks(zPlatform* plat, const float* param, xParamWidget widget) {
    const xMat4x3* m = modelMat(plat);
    if (m == nullptr)
        return;
    xVec3 base = xBoundCenter(plat->ent.ent.bound);
    xVec3 offset = g_O3;
    // Without parameters, ten rockets fly from the platform's bound centre, or from the widget
    // entity's centre when the widget is an entity.
    uint32_t count = 10;
    if (param != nullptr) {
        // The parameters give an offset in platform-local space and a count, with 0 meaning the
        // default of ten.
        offset = {param[0], param[1], param[2]};
        // A negative count is none at all rather than four billion.
        count = param[3] == 0.0f ? 10u : (param[3] < 0.0f ? 0u : static_cast<uint32_t>(param[3]));
    } else if (widget.object != nullptr && (widget.object->baseFlags & XBASE_IS_ENTITY) != 0) {
        base = xBoundCenter(xEntFromBase(widget.object)->bound);
    }
    xVec3 local;
    // The base is moved into local space, offset there, and moved back, so the offset turns with
    // the platform.
    xMat4x3Tolocal(&local, m, &base);
    local += offset;
    xVec3 pos;
    xMat4x3Toworld(&pos, m, &local);
    for (uint32_t i = 0; i < count; i++) {
        const float r1 = static_cast<float>(xrand_GenRandInt32()) * FIREWORKS_SCALE;
        const float r2 = static_cast<float>(xrand_GenRandInt32()) * FIREWORKS_SCALE;
        // Each rocket gets two fresh random values that vary its launch values.
        xFXFireworksLaunch(0.5f * r2, &pos, 0.1f + 0.5f * r1);
    }
}

void setSpeed(zPlatform* plat, float v) {
    xEntMotion& mo = plat->motion;
    if (mo.asset == nullptr)
        return;
    if (mo.type == XENTMOTION_TYPE_MP) {
        // Move-point speed never goes below 0.
        mo.mp.speed = std::max(v, 0.0f);
    } else if (mo.type == XENTMOTION_TYPE_SPLINE) {
        // A spline whose speed changes sign may have ended at one end, so ended is cleared to let
        // it run back.
        if (v * mo.spl.speed < 0.0f)
            mo.spl.ended = 0;
        mo.spl.speed = v;
    }
}

float currentSpeed(const zPlatform* plat) {
    const xEntMotion& mo = plat->motion;
    if (mo.type == XENTMOTION_TYPE_MP)
        return mo.mp.speed;
    if (mo.type == XENTMOTION_TYPE_SPLINE)
        return mo.spl.speed;
    // Other motion types have no speed, so increase and decrease act from 0.
    return 0.0f;
}

void boundUpdate(zPlatform* plat) {
    zEntBoundUpdate(&plat->ent.ent);
}

void showOrHide(zPlatform* plat, bool show, const float* param) {
    if (show)
        xEntShow(&plat->ent.ent);
    else
        xEntHide(&plat->ent.ent);
    // The pop effect receives the event's parameters and whether the platform is shown.
    zFXPopFromEvent(&plat->ent.ent, param, show);
}

// Accelerate: toward max(p0, 0) at (p0 - speed) / p1 a second; with no time to accelerate
// in, the speed is set at once.
void accelerate(float& speed, float& accel, float& target, const float* param) {
    target = std::max(param[0], 0.0f);
    if (param[1] <= 0.0f) {
        speed = target;
        accel = 0.0f;
    } else {
        // For example, speed 2, p0 6 and p1 2 give an acceleration of 2 a second toward 6.
        accel = (param[0] - speed) / param[1];
    }
}

// The destructible keeps the platform's models and leaves its animation alone.
void takeDestructible(zPlatform* plat) {
    if (zDestructible* d = plat->destructible) {
        d->model = plat->ent.ent.model;
        d->collModel = plat->ent.ent.collModel;
        d->animControl = 0;
    }
}

bool isEntity(const xParamWidget& w) {
    return w.object != nullptr && (w.object->baseFlags & XBASE_IS_ENTITY) != 0;
}

} // namespace

// ---- Life cycle ------------------------------------------------------------------------

void zPlatform_Init(zPlatform* plat, xAssetView view) {
    // The platform record follows the entity asset, the motion record sits at a fixed offset and
    // the links come after both.
    zEntInit(&plat->ent, view.at<xEntAsset>(0), xFourCC('P', 'L', 'A', 'T'));
    xEnt& e = plat->ent.ent;
    xBaseSetLinks(&e.base, view, ZPLATFORM_ASSET_SIZE);
    plat->passet = view.at<zPlatformAsset>(sizeof(xEntAsset));
    // The entity subtype is the effective kind, so a paddle with a bad count is stored as kind 1.
    e.subtype = zPlatformType(plat);
    e.update = zPlatform_Update;
    e.move = zPlatform_Move;
    e.base.eventFunc = zPlatformEventCB;
    e.translate = zPlatformTranslate;
    e.render = genericPlatRender;
    plat->keptModel = nullptr;
    plat->state = 0;
    plat->pflags = 0;
    plat->tmr = 0.0f;
    plat->ctr = 0;
    plat->lastMovePoint = nullptr;
    plat->moving = 0;
    plat->fmrt = nullptr;
    plat->destructible = nullptr;
    plat->fallTime = 0.0f;
    switch (zPlatformType(plat)) {
    case ZPLATFORM_BREAKAWAY:
        // A breakaway gets its own zeroed collision record from the active heap. The breakaway
        // update reads this record to detect landing.
        e.collis = static_cast<xEntCollis*>(xMemAlloc(gActiveHeap, sizeof(xEntCollis), 0));
        if (e.collis != nullptr) {
            std::memset(static_cast<void*>(e.collis), 0, sizeof(xEntCollis));
        }
        // The model is kept so a reset can restore it. The collision model is dropped, so
        // collision uses the bound.
        plat->keptModel = e.model;
        e.collModel = nullptr;
        break;
    case ZPLATFORM_SPRINGBOARD:
        springboardInit(plat);
        break;
    case ZPLATFORM_FM:
        // The full-motion runtime starts zeroed, so every channel begins idle.
        plat->fmrt = static_cast<zPlatFMRunTime*>(xMemAlloc(gActiveHeap, sizeof(zPlatFMRunTime), 0));
        if (plat->fmrt != nullptr)
            *plat->fmrt = {};
        break;
    default:
        break;
    }
    // The motion is initialised after the kind set-up, from the record at the fixed motion offset.
    xEntMotionInit(&plat->motion, &e, view.at<xEntMotionAsset>(ZPLATFORM_MOTION_OFFSET));
    xEntDriveInit(&plat->drv, &e);
    // Riders carried by the drive also turn with the platform's yaw.
    plat->drv.flags = XENTDRIVE_FOLLOW_YAW;
    xEntOpacityInit(&plat->fade);
    // A model with a destructible asset makes the platform one: it takes hits from then on.
    if (e.asset != nullptr && e.asset->modelInfoID != 0) {
        const uint32_t info = e.asset->modelInfoID;
        const uint32_t id = xStrHashCat(info, "_destruct");
        if (xSTFindAsset(id, nullptr) != nullptr) {
            zDestructibleAsset_Init(id, plat->destructible, &e, info);
            if (plat->destructible != nullptr)
                e.extraFlags |= XENT_HITTABLE;
            takeDestructible(plat);
        }
    }
    // -1 marks no collapse warning sound playing.
    plat->warnSound = -1;
}

void zPlatform_SceneExit() {
    // The pointers belong to the scene being left, so they are cleared before the next scene's
    // set-up finds new ones.
    sEmitBreakaway = nullptr;
    sRumbleBreakaway = nullptr;
}

void zPlatform_Setup(zPlatform* plat, xScene* sc) {
    if (plat->destructible != nullptr)
        plat->destructible->collModel = plat->ent.ent.collModel;
    xEntMotionSetup(&plat->motion, sc);
    xBase* emitter = zSceneFindObject(xStrHash("PAREMIT_PLAT_BREAKAWAY"));
    // The emitter is used only when the object found really is a particle emitter.
    sEmitBreakaway = emitter != nullptr && emitter->kind == &xParEmitterKind
                         ? reinterpret_cast<xParEmitter*>(emitter)
                         : nullptr;
    sRumbleBreakaway = zSceneFindObject(xStrHash("RUMBLE_COLLAPSE_PLATFORM_WARN"));
    if (zPlatformType(plat) == ZPLATFORM_PADDLE) {
        const zPaddleAsset* pa = zPlatformPaddle(plat);
        paddleSnapTo(plat, clampIndex(pa->startOrient, paddleCount(pa)));
    }
    // Starting is done through the platform's own event handler, so a full-motion platform is
    // unpaused rather than told to run its motion. A platform whose motion asset is flagged
    // stopped waits for a run event.
    if (plat->motion.asset == nullptr || (plat->motion.asset->flags & XENTMOTION_STOPPED) == 0)
        tellSelf(plat, EV_RUN);
}

void zPlatform_Reset(zPlatform* plat, xScene* sc) {
    xEnt& ent = plat->ent.ent;
    if (plat->destructible != nullptr) {
        // The destructible's start model must be restored before zEntReset, so the reset works on
        // the intact model.
        zDestructibleAsset_RestoreStartModel(&ent, plat->destructible);
        zDestructibleAsset_Reset(plat->destructible, &ent);
        takeDestructible(plat);
    }
    if (zPlatformType(plat) == ZPLATFORM_BREAKAWAY) {
        // A breakaway gets back the model kept at init, with no collision model.
        ent.model = plat->keptModel;
        ent.collModel = nullptr;
    }
    zEntReset(&plat->ent);
    if (plat->destructible != nullptr)
        ent.extraFlags |= XENT_HITTABLE; // the reset took the asset's flags back
    if (ent.model == nullptr && ent.frame != nullptr && ent.asset != nullptr)
        xEntAssetMatrix(ent.asset, &ent.frame->transform);
    xEntMotionReset(&plat->motion, sc);
    plat->pflags = ZPLATFORM_ON;
    plat->state = 0;
    plat->tmr = 0.0f;
    plat->ctr = 0;
    plat->fallTime = 0.0f;
    resetKind(plat);
    // Seeding the last move point with the current destination stops the first update from sending
    // an arrival for the starting point.
    plat->lastMovePoint = plat->motion.asset != nullptr && plat->motion.type == XENTMOTION_TYPE_MP
                              ? reinterpret_cast<xBase*>(plat->motion.mp.dest)
                              : nullptr;
    collisionReset(plat);
    boundUpdate(plat);
    plat->moving = 0;
    // Platforms using either of these two models are flagged as launchers.
    if (ent.asset != nullptr && (ent.asset->modelInfoID == THROW_TARGET_MODEL_A ||
                                 ent.asset->modelInfoID == THROW_TARGET_MODEL_B))
        plat->pflags |= ZPLATFORM_LAUNCHER;
    xEntOpacityInit(&plat->fade);
    plat->warnSound = -1;
}

void zPlatform_Move(xEnt* ent, xScene* sc, float dt, xEntFrame* frame) {
    zPlatform* plat = reinterpret_cast<zPlatform*>(ent);
    xEntMotionMove(&plat->motion, sc, dt, frame);
    // The carry lands on the frame's position directly; the position change the motion
    // asked for must survive it, or the platform would lose its own move and take the
    // carry twice.
    const xVec3 own = frame->positionDelta;
    xEntDriveUpdate(&plat->drv, sc, dt, nullptr);
    frame->positionDelta = own;
}

void zPlatformTranslate(xEnt* ent, xVec3* dpos, xMat4x3* dmat) {
    xEntDefaultTranslate(ent, dpos, dmat);
    xEntMotionTranslate(&reinterpret_cast<zPlatform*>(ent)->motion, dpos, dmat);
}

void zPlatform_Update(xEnt* ent, xScene* sc, float dt) {
    zPlatform* plat = reinterpret_cast<zPlatform*>(ent);
    xEntOpacityUpdate(&plat->fade, ent, dt);
    xEntUpdate(ent, sc, dt);
    if (plat->destructible != nullptr)
        zDestructibleAsset_Update(ent, plat->destructible, sc, dt);
    const xEntMotion& mo = plat->motion;
    switch (zPlatformType(plat)) {
    case ZPLATFORM_ER:
        if (mo.asset != nullptr && mo.type == XENTMOTION_TYPE_ER)
            plat->state = static_cast<uint16_t>(mo.er.state);
        break;
    case ZPLATFORM_MECH:
        // Only a change in the mechanism's state triggers events; state keeps the previous value
        // to compare against.
        if (mo.asset != nullptr && mo.type == XENTMOTION_TYPE_MECH &&
            mo.mech.state != static_cast<int32_t>(plat->state)) {
            const int32_t now = mo.mech.state;
            const bool quiet = (mo.asset->mech.flags & XENTMOTION_MECH_ONCE) != 0;
            // Leaving the return delay counts as halfway. Stopping at either end counts as
            // arrival, and so does entering a forward slide or rotation unless the mechanism runs
            // once.
            if (plat->state == XENTMECH_RETURN_DELAY)
                tellSelf(plat, EV_ARRIVE_HALFWAY);
            else if (now == XENTMECH_STOPPED_END || now == XENTMECH_STOPPED_START ||
                     ((now == XENTMECH_SLIDE_FWD || now == XENTMECH_ROT_FWD) && !quiet))
                tellSelf(plat, EV_ARRIVE);
            plat->state = static_cast<uint16_t>(now);
        }
        break;
    case ZPLATFORM_CONVEYOR:
        conveyorUpdate(plat, dt);
        break;
    case ZPLATFORM_BREAKAWAY:
        zPlatformBreakaway_Update(plat, sc, dt);
        break;
    case ZPLATFORM_SPRINGBOARD:
        // The springboard timer only counts down here; it is never clamped.
        plat->tmr -= dt;
        break;
    case ZPLATFORM_TEETER:
        teeterUpdate(plat, dt);
        break;
    case ZPLATFORM_PADDLE:
        paddleUpdate(plat, dt);
        break;
    case ZPLATFORM_FM:
        if ((plat->pflags & ZPLATFORM_FM_PAUSED) == 0)
            zPlatFM_Update(plat, sc, dt);
        break;
    default:
        break;
    }
    if (mo.asset != nullptr && mo.type == XENTMOTION_TYPE_MP) {
        xBase* point = reinterpret_cast<xBase*>(mo.mp.dest);
        // A new destination means the last one was reached, so the arrival event goes to the point
        // itself with the platform as sender.
        if (point != plat->lastMovePoint) {
            zEntEvent(&ent->base, 0, point, EV_ARRIVE, nullptr, xParamWidget::none(), 0,
                      FORCE_EVENT_IF_ENABLED);
            plat->lastMovePoint = point;
        }
    }
    // An ended spline sends arrival on every update until its speed is reversed or changed in
    // sign.
    if (mo.asset != nullptr && mo.type == XENTMOTION_TYPE_SPLINE && mo.spl.ended != 0)
        tellSelf(plat, EV_ARRIVE);

    int32_t moving = 0;
    if (zPlatformType(plat) == ZPLATFORM_PADDLE) {
        // Paddles move while their timer runs and teeters while their rotation changes. Other
        // platforms compare this frame's transform with the last one bit for bit.
        moving = plat->tmr != 0.0f;
    } else if (ent->frame != nullptr) {
        const xEntFrame& f = *ent->frame;
        if (zPlatformType(plat) == ZPLATFORM_TEETER) {
            moving = std::memcmp(&f.rotation, &f.prevRotation, sizeof(xRot)) != 0;
        } else {
            const xMat4x3& a = f.transform;
            const xMat4x3& b = f.prevTransform;
            moving = std::memcmp(&a.right, &b.right, sizeof(xVec3)) != 0 ||
                     std::memcmp(&a.up, &b.up, sizeof(xVec3)) != 0 ||
                     std::memcmp(&a.at, &b.at, sizeof(xVec3)) != 0 ||
                     std::memcmp(&a.pos, &b.pos, sizeof(xVec3)) != 0;
        }
    }
    if (moving != plat->moving) {
        if (moving == 0) {
            // Platforms using this model play a lock sound when they stop.
            if (ent->asset != nullptr && ent->asset->modelInfoID == LOCK_MODEL)
                playAt(plat, "LOCK_SGRP");
            tellSelf(plat, EV_STOP_MOVING);
        } else {
            tellSelf(plat, EV_START_MOVING);
        }
        plat->moving = moving;
    }
}

// ---- Events ------------------------------------------------------------------------------

int32_t zPlatformEventCB(xBase* from, xBase* to, uint32_t event, const float* param,
                         xParamWidget widget, uint32_t widgetID) {
    zPlatform* plat = xKindRecord<zPlatform>(to);
    xEnt& e = plat->ent.ent;
    xEntMotion& mo = plat->motion;
    const uint8_t kind = zPlatformType(plat);
    // What the platform tells itself has come from its destructible already.
    if (plat->destructible != nullptr && from != to)
        zDestructibleAsset_EventCB(&e, from, plat->destructible, event, param, widgetID);
    // Every event is reported as handled, whether or not a case acts on it.
    switch (event) {
    case EV_VISIBLE:
    case EV_FAST_VISIBLE:
        showOrHide(plat, true, param);
        break;
    case EV_INVISIBLE:
    case EV_FAST_INVISIBLE:
        showOrHide(plat, false, param);
        break;
    case EV_RESET:
        zPlatform_Reset(plat, globals.sceneCur);
        break;
    case EV_TOGGLE:
        plat->pflags ^= ZPLATFORM_ON;
        break;
    case EV_RUN:
        // Run and stop pause or resume a full-motion platform through a flag rather than its
        // motion. A paddle's run is a step request.
        if (kind == ZPLATFORM_FM) {
            plat->pflags &= static_cast<uint16_t>(~ZPLATFORM_FM_PAUSED);
        } else if (kind == ZPLATFORM_PADDLE) {
            paddleRun(plat, param);
        } else {
            // A mechanism stopped at either end is reset first, so running starts a new cycle
            // instead of staying put.
            if (kind == ZPLATFORM_MECH && mo.asset != nullptr && mo.type == XENTMOTION_TYPE_MECH &&
                (mo.mech.state == XENTMECH_STOPPED_END || mo.mech.state == XENTMECH_STOPPED_START))
                xEntMotionReset(&mo, globals.sceneCur);
            xEntMotionRun(&mo);
        }
        break;
    case EV_STOP:
        if (kind == ZPLATFORM_FM)
            plat->pflags |= ZPLATFORM_FM_PAUSED;
        else
            xEntMotionStop(&mo);
        break;
    case EV_MOUNT:
    case EV_DISMOUNT: {
        // Mounting needs an entity widget to ride. A missing or zero blend becomes 1e-5 so the
        // drive blends almost at once.
        if (!isEntity(widget))
            break;
        const float blend = param == nullptr || param[0] == 0.0f ? 1.0e-5f : param[0];
        if (event == EV_MOUNT) {
            xEntDriveMount(&plat->drv, xEntFromBase(widget.object), blend, nullptr);
            // A mount starts a breakaway's countdown from idle, and never moves a breakaway that
            // is already further along back to state 1.
            if (kind == ZPLATFORM_BREAKAWAY && plat->state <= 1)
                plat->state = 1;
        } else {
            xEntDriveDismount(&plat->drv, blend);
        }
        break;
    }
    case EV_ON:
        plat->pflags |= ZPLATFORM_ON;
        break;
    case EV_OFF:
        plat->pflags &= static_cast<uint16_t>(~ZPLATFORM_ON);
        break;
    case EV_COLLISION_ON:
        e.collCheckMask = COLLIDED_BY_PLAYER_AND_ENEMY;
        boundUpdate(plat);
        break;
    case EV_COLLISION_OFF:
        e.collCheckMask = 0;
        break;
    case EV_COLLISION_VISIBLE_ON:
        showOrHide(plat, true, param);
        e.collCheckMask = COLLIDED_BY_PLAYER_AND_ENEMY;
        boundUpdate(plat);
        break;
    case EV_COLLISION_VISIBLE_OFF:
        showOrHide(plat, false, param);
        e.collCheckMask = 0;
        break;
    case EV_SET_SPEED:
        if (param != nullptr)
            setSpeed(plat, param[0]);
        break;
    case EV_ACCELERATE:
        if (param != nullptr && mo.asset != nullptr && mo.type == XENTMOTION_TYPE_MP)
            accelerate(mo.mp.speed, mo.mp.accel, mo.mp.targetSpeed, param);
        else if (param != nullptr && mo.asset != nullptr && mo.type == XENTMOTION_TYPE_SPLINE)
            accelerate(mo.spl.speed, mo.spl.accel, mo.spl.targetSpeed, param);
        break;
    case EV_INCREASE_SPEED:
        if (param != nullptr)
            setSpeed(plat, currentSpeed(plat) + param[0]);
        break;
    case EV_DECREASE_SPEED:
        if (param != nullptr)
            setSpeed(plat, currentSpeed(plat) - param[0]);
        break;
    case EV_FORWARD:
        if (kind == ZPLATFORM_MECH && mo.asset != nullptr && mo.type == XENTMOTION_TYPE_MECH)
            xEntMechForward(&mo);
        break;
    case EV_REVERSE:
        if (mo.asset == nullptr)
            break;
        if (mo.type == XENTMOTION_TYPE_MECH) {
            xEntMechReverse(&mo);
        } else if (mo.type == XENTMOTION_TYPE_MP) {
            mo.mp.speed = -mo.mp.speed;
        } else if (mo.type == XENTMOTION_TYPE_SPLINE) {
            mo.spl.speed = -mo.spl.speed;
            mo.spl.ended = 0;
        }
        break;
    case EV_SET_SKYDOME:
        if (param != nullptr)
            xSkyDome_AddEntity(&e, static_cast<int32_t>(param[0]), static_cast<int32_t>(param[1]),
                               param[2] == 0.0f);
        break;
    case EV_SET_UPDATE_DISTANCE:
        if (param != nullptr && globals.updateMgr != nullptr)
            xUpdateCull_SetDistance(globals.updateMgr, &e, param[0]);
        break;
    case EV_GOO_WARB:
        zFXGooEventSetWarb(&e, param);
        break;
    case EV_GOO_FREEZE:
        if (param != nullptr)
            zFXGooEventSetFreezeDuration(&e, param[0]);
        break;
    case EV_GOO_MELT:
        zFXGooEventMelt(&e);
        break;
    case EV_LAUNCH_SHRAPNEL: {
        // The pieces fly off at the platform's own speed.
        xVec3 vel = g_O3;
        const float ft = globals.frameTime;
        // The shrapnel velocity is last frame's displacement divided by the frame time, or zero
        // when there is no frame or no time.
        if (e.frame != nullptr && ft > 0.0f)
            vel = (e.frame->transform.pos - e.frame->prevTransform.pos) * (1.0f / ft);
        zEntEventShrapnel(e.model, widgetID, &vel);
        break;
    }
    case EV_CAMERA_COLLIDE_OFF:
        zCollGeom_CamDisable(&e);
        break;
    case EV_CAMERA_COLLIDE_ON:
        zCollGeom_CamEnable(&e);
        break;
    case EV_CAMERA_COLLIDE_PARTIAL:
        zCollGeom_CamEnable(&e);
        plat->pflags |= ZPLATFORM_PARTIAL_CAMERA;
        break;
    case EV_SET_LIGHTKIT:
        zEntEventLightKit(e.model, widgetID);
        break;
    case EV_SET_OPACITY:
        if (param != nullptr) {
            // A negative alpha leaves the model's alpha as it is but still sets the fade rate and
            // acceleration.
            if (param[0] >= 0.0f && e.model != nullptr)
                e.model->Alpha = param[0];
            plat->fade.rate = param[1];
            plat->fade.accel = param[2];
        }
        break;
    case EV_SCALE:
    case EV_ROTATE_TO_ABS_X:
    case EV_ROTATE_TO_ABS_Y:
    case EV_ROTATE_TO_ABS_Z:
    case EV_TRANSLATE_TO_ABS_X:
    // This case is the move-to for y, the value between the x and z events.
    case EV_TRANSLATE_TO_ABS_X + 1:
    case EV_TRANSLATE_TO_ABS_Z:
        fmEvent(plat, event, param);
        break;
    case EV_COLLISION_RESET:
        collisionReset(plat);
        boundUpdate(plat);
        break;
    case EV_LAUNCH_FIREWORKS:
        launchFireworks(plat, param, widget);
        break;
    case EV_SET_BOUNCE_BACK:
        e.extraFlags |= 0x20;
        break;
    case EV_SET_NOT_BOUNCE_BACK:
        e.extraFlags &= static_cast<uint16_t>(~0x20);
        break;
    case EV_BUBBLE_SPAWN_ON:
        if (param != nullptr)
            zFXBubbleSpawnStart(&e, param[0]);
        break;
    case EV_BUBBLE_SPAWN_OFF:
        zFXBubbleSpawnStop(&e);
        break;
    default:
        // The animation range comes first; channel events 378..389 go to the full-motion setup.
        if (event >= EV_ANIM_FIRST && event <= EV_ANIM_LAST)
            zEntAnimEvent(&plat->ent, event, param);
        else if (event >= EV_FM_FIRST && event <= EV_FM_LAST)
            fmEvent(plat, event, param);
        break;
    }
    (void)from;
    return 1;
}

// ---- Riding ------------------------------------------------------------------------------

void zPlatform_Mount(zPlatform* plat) {
    const uint8_t k = zPlatformType(plat);
    // Only breakaways and springboards react to riders.
    if (k != ZPLATFORM_BREAKAWAY && k != ZPLATFORM_SPRINGBOARD)
        return;
    if (plat->state == 0)
        plat->state = 1;
    // The collapse rumble starts on the active pad only while the platform is idle or just
    // mounted.
    if (sRumbleBreakaway != nullptr && plat->state <= 1) {
        const float p[4] = {static_cast<float>(globals.currentActivePad), 0.0f, 0.0f, 0.0f};
        zEntEvent(sRumbleBreakaway, EV_START_RUMBLE, p);
    }
    if (k == ZPLATFORM_BREAKAWAY)
        plat->warnSound = playAt(plat, "CollapseWarn");
}

void zPlatform_Dismount(zPlatform* plat) {
    const uint8_t k = zPlatformType(plat);
    if (k != ZPLATFORM_BREAKAWAY && k != ZPLATFORM_SPRINGBOARD)
        return;
    // Stepping off before the countdown has begun cancels it. A springboard also leaves state 2.
    if (plat->state == 1 || (k == ZPLATFORM_SPRINGBOARD && plat->state == 2))
        plat->state = 0;
    // The rumble and warning sound are stopped only when the scene has the rumble object.
    if (sRumbleBreakaway != nullptr) {
        const float p[4] = {static_cast<float>(globals.currentActivePad), 0.0f, 0.0f, 0.0f};
        zEntEvent(sRumbleBreakaway, EV_STOP_RUMBLE, p);
        xSndMgrStop(plat->warnSound);
        plat->warnSound = -1;
    }
}

void zPlatform_Shake(zPlatform* plat, float, float amplitude, float frequency) {
    // The second argument is ignored. The shake pushes down by the amplitude for one second, at
    // the given frequency and with a damping of -7.
    xFFXShakeState* s = xFFXShakeAlloc();
    if (s == nullptr)
        return;
    xFFX* f = xFFXAlloc();
    // If the effect cannot be allocated, the shake state is freed so it does not leak.
    if (f == nullptr) {
        xFFXShakeFree(s);
        return;
    }
    s->disp = {0.0f, -amplitude, 0.0f};
    s->dur = 1.0f;
    s->freq = frequency;
    s->tmr = 0.0f;
    s->lval = 0.0f;
    s->alpha = -7.0f / s->dur;
    f->func = xFFXShakeUpdateEnt;
    f->data = s;
    xFFXAddEffect(&plat->ent.ent, f);
}

int zPlatform_UsePartialCameraCollision(zPlatform* plat) {
    return (plat->pflags & ZPLATFORM_PARTIAL_CAMERA) != 0;
}

void genericPlatRender(xEnt* ent) {
    if (ent->model != nullptr && xEntIsVisible(ent))
        xModelRender(ent->model);
}

// ---- Full motion -------------------------------------------------------------------------

void zPlatFM_EventSetup(zPlatform* plat, const float* p, int c, uint32_t bit) {
    zPlatFMRunTime* rt = plat->fmrt;
    const float T = p[1];
    // A move needs a positive duration and a channel in range; otherwise it is ignored. A new move
    // on a busy channel replaces the old one.
    if (rt == nullptr || c < 0 || c >= ZPLATFM_CHANNELS || !(T > 0.0f))
        return;
    // The acceleration is clamped into the duration and the deceleration into what is left. atime
    // stores the time left at which the acceleration ends.
    const float A = std::clamp(p[2], 0.0f, T);
    const float D = std::clamp(p[3], 0.0f, T - A);
    rt->tmr[c] = T;
    rt->ttime[c] = T;
    rt->atime[c] = T - A;
    rt->dtime[c] = D;
    // vms is the peak speed, chosen so the area under the speed profile equals the distance. For
    // example, distance 3, T 2, A 0.5 and D 0.5 give 2 * 3 / (1.5 + 1.5) = 2, and 2 times the area
    // of 1.5 is 3.
    rt->vms[c] = 2.0f * p[0] / ((T - A) + (T - D));
    rt->dss[c] = p[0];
    // dss counts down the distance still to cover, while dsv keeps the total for the scale
    // channel.
    rt->dsv[c] = p[0];
    rt->flags |= bit;
}

void zPlatFM_Update(zPlatform* plat, xScene*, float dt) {
    zPlatFMRunTime* rt = plat->fmrt;
    xMat4x3* m = modelMat(plat);
    if (rt == nullptr || m == nullptr)
        return;
    for (int c = 0; c < ZPLATFM_CHANNELS; c++) {
        const float t = rt->tmr[c];
        if (!(t > 0.0f))
            continue;
        // This frame's share is the speed area between the new time left, floored at 0, and the
        // old one, times the peak speed.
        const float d = fmSpeedIntegral(rt, c, std::max(t - dt, 0.0f), t) * rt->vms[c];
        rt->dss[c] -= d;
        if (c < 3) {
            // Channels 0..2 move along the model's own rows after normalising them, so scale does
            // not change the distance. Channels 3..5 move along world axes.
            xVec3 axis = c == 0 ? m->right : (c == 1 ? m->up : m->at);
            xVec3Normalize(&axis, &axis);
            m->pos += axis * d;
        } else if (c < 6) {
            (c == 3 ? m->pos.x : (c == 4 ? m->pos.y : m->pos.z)) += d;
        } else if (c < 12) {
            xMat3x3 r;
            const int axis = (c - 6) % 3;
            if (axis == 0)
                xMat3x3RotX(&r, d);
            else if (axis == 1)
                xMat3x3RotY(&r, d);
            else
                xMat3x3RotZ(&r, d);
            // Channels 6..8 multiply the turn on one side of the matrix and 9..11 on the other.
            if (c < 9)
                xMat3x3Mul(m, &r, m);
            else
                xMat3x3Mul(m, m, &r);
        } else {
            // n is the scale reached after this frame, 1 plus the amount done. For example, a
            // scale amount of 1 with 0.5 done and d = 0.25 gives n = 1.75 and a factor of 1.75 /
            // 1.5.
            const float n = 1.0f + rt->dsv[c] - rt->dss[c];
            const float f = n / (n - d);
            m->right *= f;
            m->up *= f;
            m->at *= f;
            if (xEntFrame* fr = plat->ent.ent.frame) {
                // The frame transform is scaled too when it is a separate matrix from the model's.
                if (&fr->transform != m) {
                    fr->transform.right *= f;
                    fr->transform.up *= f;
                    fr->transform.at *= f;
                }
            }
        }
        rt->tmr[c] = t - dt;
        // A channel finishes once its timer goes below 0, which snaps and rebuilds the matrix and
        // sends the done event.
        if (rt->tmr[c] < 0.0f)
            fmFinish(plat, m, c);
    }
}

// ---- Breakaway ---------------------------------------------------------------------------

void zPlatformBreakaway_Update(zPlatform* plat, xScene* sc, float dt) {
    const zBreakawayAsset* ba = zPlatformBreakaway(plat);
    if (ba == nullptr)
        return;
    xEnt& e = plat->ent.ent;
    auto collisionOff = [&] {
        // Collision stays on during the first collapseTime seconds of falling, then turns off.
        plat->fallTime += dt;
        if (plat->fallTime > static_cast<float>(ba->collapseTime))
            e.collCheckMask = 0;
    };
    switch (plat->state) {
    case 1:
        // State 1 is set by a mount. On the next update the countdown starts from the asset's
        // delay, with the first warning loop playing.
        plat->state = 2;
        plat->tmr = ba->ba_delay;
        playState(plat, "loop1");
        break;
    case 2:
        plat->tmr -= dt;
        if (plat->tmr <= 0.0f) {
            // At the end of the countdown it collapses: sound, 25 dust bursts half a unit above
            // the bound centre, the break event, and a fall timed by the second loop's length.
            playAt(plat, "Collapse");
            if (sEmitBreakaway != nullptr) {
                xParEmitterCustomSettings info{};
                info.flags = 0x100;
                info.pos = xBoundCenter(e.bound);
                info.pos.y += 0.5f;
                for (int i = 0; i < 25; i++)
                    xParEmitterEmitCustom(sEmitBreakaway, 1.0f / 30.0f, &info);
            }
            plat->state = 3;
            plat->tmr = hasAnimTable(plat) ? playState(plat, "loop2") : 0.0f;
            tellSelf(plat, EV_BREAK);
        }
        break;
    case 3:
        plat->tmr -= dt;
        collisionOff();
        // Bit 0 in the first collision entry's flags stops the fall at once.
        if (e.collis != nullptr && (e.collis->colls[0].flags & 0x1) != 0) {
            plat->state = 4;
            stopPhysics(plat);
        } else if (plat->tmr <= 0.0f) {
            // A disabled platform is reset straight away instead of settling and reappearing.
            if ((e.base.baseFlags & XBASE_ENABLED) != 0) {
                plat->state = 4;
                plat->tmr = ba->reset_delay;
                playState(plat, "loop3");
            } else {
                zPlatform_Reset(plat, sc);
            }
        } else if (static_cast<float>(ba->reset_delay) - plat->tmr >= 25.0f) {
            plat->state = 5;
            stopPhysics(plat);
        }
        break;
    case 4:
        plat->tmr -= dt;
        collisionOff();
        if (plat->tmr <= 0.0f) {
            plat->state = 5;
            // State 5 waits out the fourth loop's length, then the platform returns to idle with
            // collision back on.
            plat->tmr = hasAnimTable(plat) ? playState(plat, "loop4") : 0.0f;
        }
        break;
    case 5:
        plat->tmr -= dt;
        if (plat->tmr <= 0.0f) {
            if (hasAnimTable(plat))
                playState(plat, "idle");
            plat->state = 0;
            plat->tmr = 0.0f;
            plat->fallTime = 0.0f;
            stopPhysics(plat);
            e.collCheckMask = COLLIDED_BY_PLAYER_AND_ENEMY;
        }
        break;
    default:
        break;
    }
}

// ---- Paddles -------------------------------------------------------------------------------

float SolvePaddleMotion(zPlatform* plat, float* phases, float t) {
    const zPaddleAsset* pa = zPlatformPaddle(plat);
    // The three phases are the accelerate, cruise and decelerate durations. A negative t asks only
    // for these and returns no angle that callers use.
    phases[0] = phases[1] = phases[2] = 0.0f;
    if (pa == nullptr || paddleCount(pa) == 0)
        return 0.0f;
    const int32_t i = clampIndex(plat->ctr, paddleCount(pa));
    const float here = pa->orient[i];
    float from, to;
    paddleEnds(plat, pa, from, to);
    // Bumps last 0.2 seconds with no step. The angle leaves the current orientation by 100 degrees
    // a second, peaks 10 degrees out at t = 0.1 and comes back, leaning away from the previous
    // orientation.
    if (plat->state == 3 || plat->state == 4) {
        phases[1] = PADDLE_BUMP_TIME;
        if (t < 0.0f)
            return here;
        const float tt = t > 0.1f ? PADDLE_BUMP_TIME - t : t;
        return here >= from ? here + 100.0f * tt : here - 100.0f * tt;
    }
    if (plat->state != 1 && plat->state != 2)
        return here;

    const float v = pa->rotateSpeed, a = pa->accelTime, d = pa->decelTime;
    const float D = std::fabs(to - from);
    // No angle to cover, or no speed to cover it with: the step ends at once.
    if (!(D > 0.0f) || !(v > 0.0f))
        return t < 0.0f ? 0.0f : to;
    // a and d are the times taken to reach and to leave full speed v, so alpha and delta are the
    // rates of speeding up and slowing down.
    const float alpha = a > 0.0f ? v / a : 0.0f;
    const float delta = d > 0.0f ? v / d : 0.0f;
    if (a > 0.0f && d > 0.0f) {
        // When the distance is too short to reach v, the peak time solves 0.5 alpha t1^2 + 0.5
        // (alpha t1)^2 / delta = D. For example, v 90, a 0.5, d 0.5 and D 90 give t1 = 0.707,
        // which is at least a, so the phases are 0.5, 0.5 and 0.5.
        const float t1 = std::sqrt(2.0f * delta * D / (alpha * delta + alpha * alpha));
        if (t1 < a) {
            phases[0] = t1;
            phases[2] = alpha * t1 / delta;
        } else {
            phases[0] = a;
            phases[1] = (D - 0.5f * v * a - 0.5f * v * d) / v;
            phases[2] = d;
        }
    } else if (a > 0.0f) {
        const float t1 = std::sqrt(2.0f * D / alpha);
        if (t1 < a) {
            phases[0] = t1;
        } else {
            phases[0] = a;
            phases[1] = (D - 0.5f * v * a) / v;
        }
    } else if (d > 0.0f) {
        const float t3 = std::sqrt(2.0f * D / delta);
        if (t3 < d) {
            phases[2] = t3;
        } else {
            phases[1] = (D - 0.5f * v * d) / v;
            phases[2] = d;
        }
    } else {
        phases[1] = D / v;
    }
    if (t < 0.0f)
        return 0.0f;
    const float ta = phases[0], tc = phases[1], td = phases[2];
    const float T = ta + tc + td;
    float p;
    // t is time left. The last td seconds decelerate, and elapsed time T - t drives the
    // accelerating and cruising parts. In the example above, t = 0.75 gives a fraction of 0.5, the
    // midpoint.
    if (td != 0.0f && t <= td) {
        p = 1.0f - 0.5f * delta * t * t / D;
    } else {
        const float el = std::min(T - t, T);
        if (ta != 0.0f && (tc == 0.0f || el <= ta))
            p = 0.5f * alpha * el * el / D;
        else
            p = (v * (el - ta) + 0.5f * v * a) / D;
    }
    return from + p * (to - from);
}

void zPlatform_PaddleStartRotate(xEnt* paddle, int direction, int bumpOnly) {
    zPlatform* plat = reinterpret_cast<zPlatform*>(paddle);
    const zPaddleAsset* pa = zPlatformPaddle(plat);
    const int32_t n = pa != nullptr ? paddleCount(pa) : 0;
    if (n == 0)
        return;
    // Bump-only turns the direction's sign into a bump (4 forward, 3 back) and leaves the index
    // alone. Otherwise a nonzero direction steps.
    if (bumpOnly != 0) {
        if (direction > 0)
            plat->state = 4;
        else if (direction < 0)
            plat->state = 3;
    } else if (direction != 0) {
        paddleStep(plat, n, direction);
    }
    // The timer is always recomputed from the resulting state, so a zero direction with no bump
    // restarts whatever state the paddle is in.
    paddleTimer(plat);
}

uint32_t zPlatform_PaddleCollide(xCollis* coll, const xVec3* hitPos, const xVec3* hitDir,
                                 uint32_t) {
    if (coll == nullptr || coll->optr == nullptr || !zPlatform_Is(&coll->optr->base))
        return 0;
    zPlatform* plat = reinterpret_cast<zPlatform*>(coll->optr);
    const zPaddleAsset* pa = zPlatformPaddle(plat);
    const int32_t n = pa != nullptr ? paddleCount(pa) : 0;
    const xMat4x3* m = modelMat(plat);
    // Only an idle paddle that is a platform of the paddle kind takes hits. Anything else returns
    // 0.
    if (n == 0 || plat->state != 0 || m == nullptr || hitPos == nullptr || hitDir == nullptr)
        return 0;
    xVec3 p, h;
    xMat4x3Tolocal(&p, m, hitPos);
    xMat3x3Tolocal(&h, m, hitDir);
    xVec3Normalize(&h, &h);

    // The contact must lie within 5 above or below the paddle.
    xVec3 lo = {p.x, p.y - 5.0f, p.z}, hi = {p.x, p.y + 5.0f, p.z};
    xMat4x3Toworld(&lo, m, &lo);
    xMat4x3Toworld(&hi, m, &hi);
    xRay3 ray{};
    ray.origin = lo;
    ray.dir = hi - lo;
    ray.max_t = xVec3Normalize(&ray.dir, &ray.dir);
    ray.min_t = 0.0f;
    ray.flags = 0xC00;
    xCollis hit{};
    xRayHitsBound(&ray, &plat->ent.ent.bound, &hit);
    if ((hit.flags & XCOLLIS_HIT) == 0)
        return 0;

    // s is +1 when the contact lies where local x and z have the same sign. A hit running more
    // along z keeps that sign, otherwise it flips. For example, p = (2, 0, 3) with h = (0.2, 0,
    // -0.9) gives a forward step.
    const float s = ((p.x > 0.0f) == (p.z > 0.0f)) ? 1.0f : -1.0f;
    const int dir = std::fabs(h.x) < std::fabs(h.z) ? static_cast<int>(s) : -static_cast<int>(s);
    const uint32_t flags = pa->paddleFlags;
    const bool wraps = (flags & ZPADDLE_WRAP) != 0;
    // A direction is blocked when its flag is clear, or at the last or first index without
    // wrapping. Blocked hits bump instead of stepping.
    const bool blocked = dir > 0
                             ? ((flags & ZPADDLE_FORWARD) == 0 || (!wraps && plat->ctr >= n - 1))
                             : ((flags & ZPADDLE_BACKWARD) == 0 || (!wraps && plat->ctr <= 0));
    if (!blocked) {
        zEntEvent(nullptr, 0, &plat->ent.ent.base, dir > 0 ? EV_PADDLE_HIT_LEFT : EV_PADDLE_HIT_RIGHT,
                  nullptr, xParamWidget::none(), 0, FORCE_EVENT_IF_ENABLED);
        paddleStep(plat, n, dir);
    } else {
        plat->state = dir > 0 ? 4 : 3;
    }
    paddleTimer(plat);
    // 1 tells the caller the hit was taken, whether it stepped or bumped.
    return 1;
}

// ---- Kind ----------------------------------------------------------------------------------

const xBaseKind zPlatformKind = {
    .name = "Platform",
    .baseType = BT_PLATFORM,
    .size = sizeof(zPlatform),
    .linksAt = ZPLATFORM_ASSET_SIZE,
    .flags = XKIND_ENTITY,
    .init = xKindInit<zPlatform_Init>,
    .setup =
        [](xBase* b, xScene* sc) {
            // Reset runs before zEntSetup and zPlatform_Setup, so set-up starts from reset state;
            // zPlatform_Setup then snaps paddles and starts motion.
            zPlatform* plat = xKindRecord<zPlatform>(b);
            zPlatform_Reset(plat, sc);
            zEntSetup(&plat->ent);
            zPlatform_Setup(plat, sc);
        },
    .reset = [](xBase* b, xScene* sc) { zPlatform_Reset(xKindRecord<zPlatform>(b), sc); },
    .save = [](xBase* b, xSerial* s) { zEntSave(&xKindRecord<zPlatform>(b)->ent, s); },
    .load = [](xBase* b, xSerial* s) { zEntLoad(&xKindRecord<zPlatform>(b)->ent, s); },
};

bool zPlatform_Is(const xBase* object) {
    // Kind identity is checked by pointer against this file's kind record.
    return object != nullptr && object->kind == &zPlatformKind;
}

uint8_t zPlatformType(const zPlatform* plat) {
    // 0 means no platform or no platform record.
    if (plat == nullptr || plat->passet == nullptr)
        return 0;
    const uint8_t t = plat->passet->type;
    // A paddle whose orientation count the record cannot hold is a plain platform.
    if (t == ZPLATFORM_PADDLE &&
        paddleCount(reinterpret_cast<const zPaddleAsset*>(plat->passet->kind)) == 0)
        return 1;
    return t;
}

namespace {
template <typename T> const T* kindRecord(const zPlatform* plat, uint8_t kind) {
    // The assert checks at compile time that each kind record fits in the asset's kind bytes.
    static_assert(sizeof(T) <= sizeof(zPlatformAsset::kind));
    // A platform of another kind gets null, so each accessor below also returns null for a paddle
    // that was demoted to kind 1.
    if (zPlatformType(plat) != kind)
        return nullptr;
    return reinterpret_cast<const T*>(plat->passet->kind);
}
} // namespace

const zSpringboardAsset* zPlatformSpringboard(const zPlatform* plat) {
    return kindRecord<zSpringboardAsset>(plat, ZPLATFORM_SPRINGBOARD);
}
const zBreakawayAsset* zPlatformBreakaway(const zPlatform* plat) {
    return kindRecord<zBreakawayAsset>(plat, ZPLATFORM_BREAKAWAY);
}
const zTeeterAsset* zPlatformTeeter(const zPlatform* plat) {
    return kindRecord<zTeeterAsset>(plat, ZPLATFORM_TEETER);
}
const zPaddleAsset* zPlatformPaddle(const zPlatform* plat) {
    return kindRecord<zPaddleAsset>(plat, ZPLATFORM_PADDLE);
}
