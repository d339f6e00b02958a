/*
 * Runs the first character's rolling-ball mode. Animation checks decide when the ball forms and
 * whether it counts as idle or moving. BoulderRollCB saves the player's update, move and render
 * callbacks in sPlayerCallbacks and puts the vehicle callbacks in their place. While rolling,
 * zEntPlayer_BoulderVehicleUpdate reads the pad each frame, pushes the boulder relative to the
 * camera, runs the boulder physics against a temporary collision record, and seats the player's
 * model on the ball. BoulderRollDoneCB puts the saved callbacks back and kills the boulder. The
 * globals below are shared by all of these, and forgetBall clears them at power-on.
 */
#include "game/player/zEntPlayerBoulder.h"

#include "core/camera/xCamera.h"
#include "core/collision/xCollide.h"
#include "core/entity/xEnt.h"
#include "core/entity/xEntBoulder.h"
#include "core/fx/xShadow.h"
#include "core/model/xModel.h"
#include "game/camera/zCamera.h"
#include "game/entity/zEntPickup.h"
#include "game/entity/zPlatform.h"
#include "game/event/zEvent.h"
#include "game/fx/zFX.h"
#include "game/player/zEntPlayer.h"
#include "game/player/zEntPlayerCarry.h"
#include "game/player/zEntPlayerCollision.h"
#include "game/player/zEntPlayerDamage.h"
#include "game/player/zEntPlayerFX.h"
#include "game/player/zEntPlayerOOBState.h"
#include "game/player/zEntPlayerRide.h"
#include "game/player/zEntPlayerSound.h"
#include "game/player/zEntPlayerUpdate.h"
#include "game/scene/zScene.h"
#include "game/zGlobals.h"
#include "host/os/hostOS.h"
#include "platform/pad/iPad.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

uint32_t boulderRollShouldStart = 0;
uint32_t boulderRollShouldEnd = 0;
uint32_t gTambBall = 0;
xEntBoulder* boulderVehicle = nullptr;
// Set to IDLE_TIME whenever the ball's squared speed tops IDLE_SPEED_SQ, and lowered by dt each
// ridden frame. The idle check passes once it reaches 0, and the move check passes while it is
// above 0.
float bvTimeToIdle = 0.0f;

namespace {

constexpr uint32_t EV_TAMBBALL_ON = 467;
constexpr uint32_t EV_TAMBBALL_OFF = 468;
constexpr uint32_t BALL_BUBBLES = 50;

// The player's own callbacks, kept while the vehicle has them.
struct PlayerCallbacks {
    // Without this flag a second BoulderRollCB before BoulderRollDoneCB would save the vehicle
    // callbacks already installed, and the player would never get its own callbacks back.
    bool kept;
    void (*update)(xEnt*, xScene*, float);
    void (*move)(xEnt*, xScene*, float, xEntFrame*);
    void (*render)(xEnt*);
};
PlayerCallbacks sPlayerCallbacks = {};

// A run switched off while he rolled never leaves its scene: the ball it named lay in that
// run's memory, which the next power-on lays out anew. The next run starts on his feet, with
// no ball to let go of.
void forgetBall() {
    boulderRollShouldStart = 0;
    boulderRollShouldEnd = 0;
    gTambBall = 0;
    boulderVehicle = nullptr;
    bvTimeToIdle = 0.0f;
    sPlayerCallbacks = {};
}
// The bool exists only so that the hook is registered during static initialisation.
const bool sPowerOnHooked = hostAddPowerOnHook(forgetBall);

// Prefers the model matrix position and falls back to the bound's centre when there is no model or
// matrix.
xVec3 vehiclePos(const xEntBoulder* v) {
    if (v->ent.model != nullptr && v->ent.model->Mat != nullptr)
        return v->ent.model->Mat->pos;
    return xBoundCenter(v->ent.bound);
}

// Does nothing when there is no player entity.
void sendToPlayer(uint32_t event) {
    xEnt* player = globals.player.ent;
    if (player != nullptr)
        zEntEvent(nullptr, 0, &player->base, event, nullptr, xParamWidget::none(), 0,
                  FORCE_EVENT_IF_ENABLED);
}

} // namespace

uint32_t BoulderRollCheck(xAnimTransition*, xAnimSingle*, void*) {
    return boulderRollShouldStart != 0 && boulderVehicle != nullptr ? 1 : 0;
}

uint32_t BoulderRollIdleCheck(xAnimTransition*, xAnimSingle*, void*) {
    // When a vehicle exists this check and BoulderRollMoveCheck are exact opposites on
    // bvTimeToIdle, so exactly one of them passes.
    return bvTimeToIdle <= 0.0f && boulderVehicle != nullptr ? 1 : 0;
}

uint32_t BoulderRollMoveCheck(xAnimTransition*, xAnimSingle*, void*) {
    return bvTimeToIdle > 0.0f && boulderVehicle != nullptr ? 1 : 0;
}

// Answers 0 after starting the ball sound and stopping the slip idle loop.
uint32_t BoulderRollWindupCB(xAnimTransition*, xAnimSingle*, void*) {
    zEntPlayer_SNDPlay(ePlayerSnd_WetballStart, true);
    zEntPlayer_SNDStop(ePlayerSnd_SlipIdleLoop);
    return 0;
}

uint32_t BoulderRollCB(xAnimTransition*, xAnimSingle*, void*) {
    zPlayerGlobals& p = globals.player;
    xEntBoulder* v = boulderVehicle;
    xEnt* player = p.ent;
    if (v == nullptr || player == nullptr) {
        gTambBall = 0;
        boulderRollShouldEnd = 0;
        return 1;
    }
    xEntHide(player);
    v->ent.flags &= static_cast<uint8_t>(~0x48);
    xEntBoulder_Reset(v, globals.sceneCur);

    // The prediction is zeroed, so the velocity built below from it is {0, 0, 0}.
    p.predictDir = {0.0f, 1.0f, 0.0f};
    p.predictSpeed = 0.0f;

    if (v->ent.model != nullptr && v->ent.model->Mat != nullptr && player->model != nullptr &&
        player->model->Mat != nullptr) {
        xVec3 pos = player->model->Mat->pos;
        // The ball's centre is lifted one radius above the player's position. For example, a
        // player at y 2 with radius 1.5 puts the centre at y 3.5. Subtracting local_center places
        // the model origin so that its centre lands there.
        pos.y += v->ent.bound.sph.r;
        v->ent.model->Mat->pos = pos - v->local_center;
    }

    if (!sPlayerCallbacks.kept)
        sPlayerCallbacks = {true, player->update, player->move, player->render};
    player->update = zEntPlayer_BoulderVehicleUpdate;
    player->move = zEntPlayer_BoulderVehicleMove;
    player->render = zEntPlayer_BoulderVehicleRender;
    // The boulder's own update is cleared; from here on the player's vehicle update drives the
    // boulder physics.
    v->ent.update = nullptr;

    v->vel = {p.predictDir.x * p.predictSpeed, 0.0f, p.predictDir.z * p.predictSpeed};
    // With the zeroed velocity this axis has length 0, so normalising answers 0 and the spin axis
    // falls back to straight up. The spin speed then computes to 0, and it is also 0 when the
    // radius is not positive.
    const xVec3 axis = {v->vel.z, 0.0f, -v->vel.x};
    if (xVec3Normalize(&v->spin_axis, &axis) == 0.0f)
        v->spin_axis = {0.0f, 1.0f, 0.0f};
    const float r = v->ent.bound.sph.r;
    v->spin_speed = r > 0.0f ? xVec3Length(&v->vel) / r : 0.0f;
    if (v->ent.model != nullptr && v->ent.model->Mat != nullptr && player->model != nullptr &&
        player->model->Mat != nullptr) {
        // The ball copies the player's orientation rows and keeps its own position.
        xMat4x3& m = *v->ent.model->Mat;
        const xMat4x3& pm = *player->model->Mat;
        m.right = pm.right;
        m.up = pm.up;
        m.at = pm.at;
    }

    const xVec3 at = vehiclePos(v);
    zFX_SpawnBubbleHit(&at, BALL_BUBBLES);

    boulderRollShouldEnd = 0;
    sendToPlayer(EV_TAMBBALL_ON);
    // A near-zero step through the entity update pair fills the frame read on the next line while
    // the ball scarcely moves.
    xEntBeginUpdate(&v->ent, globals.sceneCur, 0.00001f);
    xEntEndUpdate(&v->ent, globals.sceneCur, 0.00001f);
    // Falls back to the vehicle position when the boulder has no frame.
    xVec3 framePos = v->ent.frame != nullptr ? v->ent.frame->transform.pos : at;
    xEntBoulder_RealBUpdate(&v->ent, &framePos);
    // The ball is lit with the player's light kit.
    if (v->ent.model != nullptr && player->model != nullptr)
        v->ent.model->LightKit = player->model->LightKit;
    return 0;
}

void BoulderRollDoneCB() {
    zPlayerGlobals& p = globals.player;
    xEnt* player = p.ent;
    // Stops any blur that rollBlur started while the ball was fast.
    zEntPlayerFX::MotionBlur::Stop();
    if (player != nullptr)
        xEntShow(player);
    zEntPlayer_SNDPlay(ePlayerSnd_WetballEnd, true);
    if (xEntBoulder* v = boulderVehicle) {
        const xVec3 at = vehiclePos(v);
        zFX_SpawnBubbleHit(&at, BALL_BUBBLES);
    }
    // The saved callbacks are restored only if they were saved, then cleared, so that the next
    // roll saves afresh.
    if (player != nullptr && sPlayerCallbacks.kept) {
        player->update = sPlayerCallbacks.update;
        player->move = sPlayerCallbacks.move;
        player->render = sPlayerCallbacks.render;
        sPlayerCallbacks = {};
    }
    if (boulderVehicle != nullptr)
        xEntBoulder_Kill(boulderVehicle);
    boulderRollShouldStart = 0;
    sendToPlayer(EV_TAMBBALL_OFF);
    idle_tmr = 0.0f;
}

// The physics step the vehicle update calls each frame. It starts as the boulder's own update.
void (*zEntPlayer_BoulderVehiclePhysics)(xEnt*, xScene*, float) = xEntBoulder_Update;

namespace {

constexpr uint8_t BASE_TYPE_PLATFORM = 6;
constexpr uint8_t PLATFORM_BREAKAWAY = 9;
constexpr uint32_t PAD_DPAD_UP = 0x10;
constexpr uint32_t PAD_DPAD_RIGHT = 0x20;
constexpr uint32_t PAD_DPAD_DOWN = 0x40;
constexpr uint32_t PAD_DPAD_LEFT = 0x80;
// Raw stick bytes within ±45 count as centred in the stick readers.
constexpr int32_t STICK_DEAD = 45;
constexpr float PUSH = 18.0f; // 60 frames x 0.3
// A squared speed of 4 is a speed of 2. The constants below are squares in the same way: 25 is a
// speed of 5 and 81 is a speed of 9.
constexpr float IDLE_SPEED_SQ = 4.0f;
constexpr float IDLE_TIME = 2.0f;
constexpr float ROLL_COMMENT_SPEED_SQ = 25.0f;
constexpr float BLUR_SPEED_SQ = 81.0f;

float speedSq(const xEntBoulder* b) {
    return xVec3Dot(&b->vel, &b->vel);
}

// A flat unit row of the camera, or `fallback` when the row is (nearly) vertical.
xVec3 flatRow(const xVec3& row, const xVec3& fallback) {
    xVec3 r = {row.x, 0.0f, row.z};
    if (xVec3Dot(&r, &r) <= 0.0001f)
        return fallback;
    xVec3Normalize(&r, &r);
    return r;
}

// The hits of the boulder's own collision pass: a hurting boulder is remembered (the last
// one), breakaway platforms not yet mounted are mounted, and the one mounted before is left
// when this pass mounts none.
xEntBoulder* walkBoulderHits(const xEntCollis& coll) {
    xEntBoulder* hurting = nullptr;
    bool mounted = false;
    // The walk covers only the dynamic hits of this pass, and never reads past index 17.
    for (uint32_t i = coll.dyn_start; i < coll.dyn_end && i < 18; i++) {
        xEnt* hit = coll.colls[i].optr;
        if (hit == nullptr)
            continue;
        if (xEntBoulder_Is(&hit->base)) {
            xEntBoulder* b = reinterpret_cast<xEntBoulder*>(hit);
            // Each hurting boulder overwrites the last, so the last one in the walk wins.
            if (b->basset != nullptr && (b->basset->flags & XBOULDER_HURTS_PLAYER) != 0)
                hurting = b;
            continue;
        }
        if (hit->base.baseType != BASE_TYPE_PLATFORM || !zPlatform_Is(&hit->base))
            continue;
        zPlatform* plat = reinterpret_cast<zPlatform*>(hit);
        if (zPlatformType(plat) != PLATFORM_BREAKAWAY || plat->state != 0)
            continue;
        // Within one pass, mounting a second breakaway platform dismounts the one mounted earlier
        // in that pass.
        if (mounted && sMountObject != &hit->base && sMountObject != nullptr)
            zPlatform_Dismount(reinterpret_cast<zPlatform*>(sMountObject));
        sMountObject = &hit->base;
        zPlatform_Mount(plat);
        mounted = true;
    }
    // A pass that mounts nothing leaves the platform mounted before.
    if (!mounted && sMountObject != nullptr) {
        zPlatform_Dismount(reinterpret_cast<zPlatform*>(sMountObject));
        sMountObject = nullptr;
    }
    return hurting;
}

void rollOneLiners(float x, float y, const xEntBoulder* b, float dt) {
    // The idle one-liner timer runs only while the stick is centred, and any push resets it. The
    // rolling timer runs only at a speed of 5 or more.
    if (x == 0.0f && y == 0.0f) {
        sIdleCommentTimer.flags |= zTimerBase::TICKED;
        sIdleCommentTimer.TimerTick(dt);
    } else {
        sIdleCommentTimer.TimerReset();
    }
    if (speedSq(b) < ROLL_COMMENT_SPEED_SQ)
        sRollingCommentTimer.TimerReset();
    else
        sRollingCommentTimer.TimerTick(dt);
}

// The ball's model turns its right row a little towards the rolling axis each frame.
void turnTowardsRoll(xEntBoulder* b) {
    xModelInstance* m = b->ent.model;
    if (m == nullptr || m->Mat == nullptr)
        return;
    xMat4x3& mat = *m->Mat;
    xVec3 axis;
    // For unit rows the cross product's length is the sine of the angle between them. It is capped
    // at 1 so that asin stays in its domain despite rounding. Each frame turns by 1% of that
    // angle: rows 90° apart give asin(1) = π/2, a turn of about 0.0157 rad.
    xVec3Cross(&axis, &mat.right, &b->spin_axis);
    float s = xVec3Length(&axis);
    // Parallel rows leave nothing to turn.
    if (s <= 0.0f)
        return;
    s = s > 1.0f ? 1.0f : s;
    xVec3Normalize(&axis, &axis);
    xMat3x3 rot, turned;
    xMat3x3RotC(&rot, axis.x, axis.y, axis.z, 0.01f * std::asin(s));
    xMat3x3Mul(&turned, &mat, &rot);
    mat.right = turned.right;
    mat.up = turned.up;
    mat.at = turned.at;
}

int32_t speedClassFor(int32_t xi, int32_t yi) {
    const zPlayerGlobals& p = globals.player;
    const int32_t min = p.g.AnalogMin;
    // Each axis inside ±AnalogMin is zeroed. When both are zeroed, the current class is kept.
    if (xi > -min && xi < min)
        xi = 0;
    if (yi > -min && yi < min)
        yi = 0;
    if (xi == 0 && yi == 0)
        return p.speedClass;
    const int32_t mag = std::max(std::abs(xi), std::abs(yi));
    // s runs 0 to 1 from AnalogMin to AnalogMax, clamped. It is 0 only when the larger axis sits
    // exactly at AnalogMin, which gives class 0.
    float s = static_cast<float>(mag - min) / static_cast<float>(p.g.AnalogMax - min);
    s = s < 0.0f ? 0.0f : (s > 1.0f ? 1.0f : s);
    if (s == 0.0f)
        return 0;
    const float* speeds = p.currentCharData != nullptr ? p.currentCharData->MoveSpeed : nullptr;
    if (speeds == nullptr)
        return p.speedClass;
    // At or above MoveSpeed[4] gives class 2, above MoveSpeed[3] gives class 1, and anything
    // slower keeps the current class.
    if (s >= speeds[4])
        return 2;
    if (s > speeds[3])
        return 1;
    return p.speedClass;
}

void rollBlur(xEntBoulder* b) {
    using namespace zEntPlayerFX;
    // At or below a speed of 9 the blur stops. Above it, the blur starts once and then follows
    // whichever ball is current.
    if (speedSq(b) <= BLUR_SPEED_SQ) {
        MotionBlur::Stop();
        return;
    }
    if (!MotionBlur::Blurring) {
        MotionBlur::EntToTrack = &b->ent;
        MotionBlur::Blurring = true;
        kits.blurActivate(MotionBlur::NormalBlur, 0.3f, 0.8f, MotionBlur::NormalBlurConfig,
                          b->ent.model);
    }
    MotionBlur::EntToTrack = &b->ent;
}

} // namespace

float zEntPlayer_BoulderVehicleStickX(int32_t x, uint32_t held) {
    const zPlayerGlobals& p = globals.player;
    float v = 0.0f;
    // For x inside (0, AnalogMax) the push is (x - 45) / (127 - AnalogMin). At or beyond AnalogMax
    // it stays 1; at -127 or below it stays -1.
    if (x < -STICK_DEAD || x > STICK_DEAD) {
        v = x > 0 ? 1.0f : -1.0f;
        const float range = static_cast<float>(127 - p.g.AnalogMin);
        if (x > 0 && x < p.g.AnalogMax)
            v = static_cast<float>(x - STICK_DEAD) / range;
        else if (x < 0 && x > -127)
            v = static_cast<float>(x + STICK_DEAD) / range;
    }
    if (held & PAD_DPAD_RIGHT)
        v = 1.0f;
    // Left is tested after right, so it wins when both are held.
    if (held & PAD_DPAD_LEFT)
        v = -1.0f;
    return v;
}

float zEntPlayer_BoulderVehicleStickY(int32_t y, uint32_t held) {
    float v = 0.0f;
    if (y < -STICK_DEAD || y > STICK_DEAD) {
        v = y > 0 ? 1.0f : -1.0f;
        // The divisor 82 is 127 - 45, so y 86 gives 41 / 82 = 0.5. A y of 127 is not below 127 and
        // stays 1.
        if (y > 0 && y < 127)
            v = static_cast<float>(y - STICK_DEAD) / 82.0f;
        else if (y < 0 && y > -127)
            v = static_cast<float>(y + STICK_DEAD) / 82.0f;
    }
    if (held & PAD_DPAD_DOWN)
        v = 1.0f;
    // Up is tested after down, so it wins when both are held.
    if (held & PAD_DPAD_UP)
        v = -1.0f;
    return v;
}

void zEntPlayer_BoulderVehicleMove(xEnt*, xScene*, float, xEntFrame* frame) {
    frame->requestBits = 0x30000;
}

void zEntPlayer_BoulderVehicleRender(xEnt*) {
    if (boulderVehicle != nullptr)
        xShadow_ListAdd(&boulderVehicle->ent);
}

int32_t BoulderVEventCB(xBase*, xBase*, uint32_t, const float*, xParamWidget, uint32_t) {
    return 0;
}

void zEntPlayer_BoulderVehicleUpdate(xEnt* ent, xScene* scene, float dt) {
    // A zero-length frame changes nothing, gTambBall included.
    if (dt == 0.0f || ent == nullptr || ent->frame == nullptr)
        return;
    zPlayerGlobals& p = globals.player;
    gTambBall = 1;
    zEntPlayer_PredictionUpdate(ent, dt);
    // The previous position becomes this frame's start, and the player's position is moved later
    // from here.
    ent->frame->prevTransform.pos = ent->frame->transform.pos;

    // The player itself does not collide while it rides.
    uint8_t keptChk = 0, keptPen = 0;
    if (ent->collis != nullptr) {
        keptChk = ent->collis->chk_flags;
        keptPen = ent->collis->pen_flags;
        ent->collis->chk_flags = ent->collis->pen_flags = 0;
    }
    // Puts the saved collision flags back on the paths below that call it.
    auto restoreChecks = [&] {
        if (ent->collis != nullptr) {
            ent->collis->chk_flags = keptChk;
            ent->collis->pen_flags = keptPen;
        }
    };
    if (oob_state::update(scene, dt))
        return;

    xEntBoulder* hurting = nullptr;
    xEntBoulder* b = boulderVehicle;
    // Steering and physics run only while no control owner has the player.
    if (b != nullptr && p.controlOwner == 0) {
        bvTimeToIdle -= dt;
        const _tagxPad* pad = globals.pad[0];
        // With no pad the stick reads centred and no button counts as held.
        const int32_t sx = pad != nullptr ? pad->analogRaw[0] : 0;
        const int32_t sy = pad != nullptr ? pad->analogRaw[1] : 0;
        const uint32_t held = pad != nullptr ? pad->held : 0;
        const float x = zEntPlayer_BoulderVehicleStickX(sx, held);
        const float y = zEntPlayer_BoulderVehicleStickY(sy, held);
        rollOneLiners(x, y, b, dt);

        const xMat4x3* cam = zCamGetMatrix();
        xModelInstance* pm = ent->model;
        const xVec3 playerRight =
            pm != nullptr && pm->Mat != nullptr ? pm->Mat->right : xVec3{1.0f, 0.0f, 0.0f};
        const xVec3 camRight = cam != nullptr ? cam->right : xVec3{1.0f, 0.0f, 0.0f};
        const xVec3 r = flatRow(camRight, playerRight);
        const xVec3 a = cam != nullptr ? flatRow(cam->at, cam->up) : xVec3{0.0f, 0.0f, 1.0f};
        // The push is -PUSH times each stick axis times dt, along the flat camera right and the
        // flat camera forward. Full right stick at dt 1/60 changes the velocity by -0.3 along the
        // camera right.
        b->vel += r * (-PUSH * x * dt) + a * (-PUSH * y * dt);

        // playerVisible 1 shows the ball and 0 hides it. Any other value leaves the flag as it
        // was.
        if (p.playerVisible == 1)
            b->ent.flags |= XENT_VISIBLE;
        else if (p.playerVisible == 0)
            b->ent.flags &= static_cast<uint8_t>(~XENT_VISIBLE);
        if (b->ent.visUpdate != nullptr)
            b->ent.visUpdate(&b->ent);

        xEntCollis coll = {};
        xEntCollis* keptColl = b->ent.collis;
        // A zeroed local collision record replaces the boulder's own for the physics step, so
        // walkBoulderHits reads only this step's hits. It is put back before the local record goes
        // out of scope.
        b->ent.collis = &coll;
        zEntPlayer_BoulderVehiclePhysics(&b->ent, scene, dt);
        hurting = walkBoulderHits(coll);
        b->ent.collis = keptColl;

        // When a hurting boulder is hit, the steering, seating and camera steps of this frame are
        // skipped.
        if (hurting == nullptr) {
            if (speedSq(b) > IDLE_SPEED_SQ)
                bvTimeToIdle = IDLE_TIME;
            // The model turns only while spinning faster than 4 with the stick pushed beyond half
            // (x² + y² > 0.25).
            if (b->spin_speed > 4.0f && x * x + y * y > 0.25f)
                turnTowardsRoll(b);
            // Facing follows the stick once its squared length passes 0.1, about 0.32. The stick
            // is turned into the camera's frame through camRight, and the right row is built
            // perpendicular to d on the ground.
            if (x * x + y * y > 0.1f && pm != nullptr && pm->Mat != nullptr) {
                xVec3 d = {camRight.x * -x - camRight.z * -y, 0.0f,
                           camRight.z * -x + camRight.x * -y};
                if (xVec3Normalize(&d, &d) > 0.001f) {
                    xMat4x3& m = *pm->Mat;
                    m.at = d;
                    m.up = {0.0f, 1.0f, 0.0f};
                    m.right = {d.z, 0.0f, -d.x};
                }
            }
            if (pm != nullptr && pm->Mat != nullptr) {
                xMat4x3& m = *pm->Mat;
                // The player's model sits at the ball's centre, lowered by the player's bound
                // radius.
                m.pos = b->ent.bound.sph.center;
                m.pos.y -= ent->bound.sph.r;
                xCameraSetTargetMatrix(&globals.camera, pm->Mat);
                xCameraSetTargetOMatrix(&globals.camera, pm->Mat);
            }
            zEntPlayerCollTrigger(ent, scene);
            p.speedClass = speedClassFor(-sx, -sy);
            if (pm != nullptr && pm->Mat != nullptr) {
                ent->frame->transform.pos = pm->Mat->pos;
                // The vehicle move is set again each frame.
                ent->move = zEntPlayer_BoulderVehicleMove;
                if (ent->boundUpdate != nullptr)
                    ent->boundUpdate(ent, &pm->Mat->pos);
                sCameraLastMat = *pm->Mat;
            }
            zCameraSetPlayerVel(&b->vel);
            rollBlur(b);
        }
    }

    if (b == nullptr || p.controlOwner != 0) {
        restoreChecks();
        // A pending control-on is applied once here and then cleared.
        if (p.controlOwner != 0 && p.controlOnPending != 0) {
            zEntPlayerControlOn(ZCONTROL_OWNER_EVENT);
            p.controlOnPending = 0;
        }
        return;
    }
    restoreChecks();
    // Pickups are checked only on frames without a hurting hit.
    if (hurting == nullptr) {
        zEntPickup_CheckAllPickupsAgainstPlayer(scene, dt);
        return;
    }
    // A hurting boulder ends the mode: the normal update runs this frame, then the hit.
    boulderRollShouldEnd = 1;
    // Ending the mode first restores the player's own callbacks, so the normal update that follows
    // runs as the player. The knock-back then pushes away from the hurting boulder's centre.
    BoulderRollDoneCB();
    zEntPlayer_Update(ent, scene, dt);
    zEntPlayer_DamageNPCKnockBack(&hurting->ent.base, 1, &hurting->ent.bound.sph.center,
                                  ePlayerNMEDamage_AwayFromSource);
}
