/*
 * Runs the player's jump moves from the animation tables: the checks only read the pad, the player
 * globals and the wall probe's result, and the callbacks write the take-off speed, gravity, jump
 * state and the permission flags that the checks read next. JumpCB clears canJump and sets
 * groundJumpMade, and DblJumpCB clears canDoubleJump; BounceCB and TrackFallCB hand those
 * permissions back, so each jump kind fires once until something re-arms it. DoWallJumpCheck fills
 * sWallNormal, sWallContactPos and sWallCollisionSurface and sets sWallJumpResult. DblJumpCheck,
 * the wall-jump checks and WallJumpCallback read that result, and WallJumpLaunchCallback clears it
 * again once a launch begins.
 */
#include "game/player/zEntPlayerJumpCB.h"

#include "core/anim/xAnim.h"
#include "core/collision/xSweptSphere.h"
#include "core/entity/xEnt.h"
#include "core/model/xModel.h"
#include "core/surface/xSurface.h"
#include "game/camera/zCamera.h"
#include "game/player/zEntPlayer.h"
#include "game/player/zEntPlayerSlide.h"
#include "game/player/zEntPlayerSound.h"
#include "game/player/zEntPlayerUpdate.h"
#include "game/scene/zScene.h"
#include "game/surface/zSurface.h"
#include "game/zCutsceneMgr.h"
#include "game/zGlobals.h"
#include "platform/pad/iPad.h"

#include <cmath>

float startJump = 0.0f;
float startDouble = 0.0f;
float sTongueDblSpeedMult = 1.0f;
xVec3 sWallNormal = {0.0f, 0.0f, 0.0f};
xVec3 sWallContactPos = {0.0f, 0.0f, 0.0f};
zSurfaceProps* sWallCollisionSurface = nullptr;
// Read by WallJumpStickCB each time the player sticks, so a change only affects later sticks.
float gWallStickTime = 0.8f;

namespace {

constexpr uint32_t kJumpButton = XPAD_A;
constexpr uint32_t kBounceOnJump = 0x100; // user flag of a state a jump turns into a bounce

// Player sound numbers and one-liner rows.
constexpr _tagePlayerSnd kSndJump = static_cast<_tagePlayerSnd>(2);
constexpr _tagePlayerSnd kSndDoubleJump = static_cast<_tagePlayerSnd>(3);
constexpr _tagePlayerSnd kSndSlipLoop = static_cast<_tagePlayerSnd>(42);
constexpr _tagePlayerSnd kSndWallLand = static_cast<_tagePlayerSnd>(44);
constexpr _tagePlayerSnd kSndCartLoop = static_cast<_tagePlayerSnd>(45);
constexpr _tagePlayerSnd kSndCartLoop2 = static_cast<_tagePlayerSnd>(49);
constexpr _tagePlayerStreamSnd kLineJump = static_cast<_tagePlayerStreamSnd>(58);
constexpr _tagePlayerStreamSnd kLineWallJump = static_cast<_tagePlayerStreamSnd>(65);

// The wall probe's sphere, its reach ahead of the player, and the steepest wall (the sine of
// 15 degrees) that still counts.
constexpr float kProbeRadius = 0.4f;
constexpr float kProbeReach = 0.65f;
constexpr float kWallMaxNormalY = 0.2588f;
constexpr uint8_t kSurfWallJump = 0x20;

zPlayerGlobals& P() {
    return globals.player;
}

// Only the first pad is read; with no pad connected no jump check can pass.
bool jumpPressed() {
    const _tagxPad* pad = globals.pad[0];
    return pad != nullptr && (pad->pressed & kJumpButton) != 0;
}

// Null when the player entity is missing, so every velocity write below is guarded by a null test.
xEntFrame* playerFrame() {
    return P().ent != nullptr ? P().ent->frame : nullptr;
}

bool cutscenePlaying() {
    return globals.cmgr != nullptr && globals.cmgr->csn != nullptr;
}

// Takes off with the given jump kind's values and the jump gravity.
void takeOff(const zJumpParams& j) {
    // currentCharData must be non-null here; both callers test it before calling.
    const zPlayerCharData* d = P().currentCharData;
    // Every jump kind flies with the character's JumpGravity; only the button time, hold time and
    // impulse differ per kind.
    P().airGravity = d->JumpGravity;
    P().jumpHoldTime = j.buttonTime;
    P().gravBlendTime = j.holdTime;
    if (xEntFrame* f = playerFrame())
        f->velocity.y = j.impulse;
    // Jump state 2 is neither 0 nor 1, so NoslideTrackCheck treats it as airborne and
    // TrackFallCheck accepts it.
    P().jumpState = 2;
}

// A jump out of a state marked so becomes a bounce.
void bounceFromState(const xAnimSingle* single) {
    if (single != nullptr && single->State != nullptr &&
        (single->State->UserFlags & kBounceOnJump) != 0)
        P().bouncePending = 1;
}

// Returns 0 when there is no frame, so startJump and startDouble then read as 0.
float frameHeight() {
    const xEntFrame* f = playerFrame();
    return f != nullptr ? f->transform.pos.y : 0.0f;
}

// The wall's surface asset, present only for a surface with game properties.
const zSurfAssetBase* wallAsset() {
    return sWallCollisionSurface != nullptr ? sWallCollisionSurface->asset : nullptr;
}

} // namespace

// A missing props or asset rejects the wall before the normal is looked at.
bool zEntPlayerIsJumpableWall(const zSurfaceProps* props, const xVec3& normal) {
    if (props == nullptr || props->asset == nullptr || !(props->asset->moveFlags & kSurfWallJump))
        return false;
    // The squared length must exceed 0.999, which rejects a zero or short normal; e.g. normal
    // (0.96, 0.28, 0) has length 1, but |y| 0.28 is not below 0.2588, so a wall tilted about 16
    // degrees is refused.
    const float sq = normal.x * normal.x + normal.y * normal.y + normal.z * normal.z;
    return std::fabs(normal.y) < kWallMaxNormalY && sq > 0.999f;
}

void DoWallJumpCheck() {
    // Cleared first so every early return below leaves the probe reporting no wall.
    sWallJumpResult = 0;
    xEnt* ent = P().ent;
    if (ent == nullptr || ent->model == nullptr || ent->model->Mat == nullptr ||
        globals.sceneCur == nullptr)
        return;
    const xMat4x3& m = *ent->model->Mat;
    // The sweep starts at the model's position raised by the bounding sphere's radius and runs
    // along the model's facing flattened onto the horizontal plane.
    const xVec3 start = {m.pos.x, m.pos.y + ent->bound.sph.r, m.pos.z};
    float ax = m.at.x;
    float az = m.at.z;
    const float len = std::sqrt(ax * ax + az * az);
    // With a facing straight up or down the flattened length is 0, so the direction stays zero and
    // the sweep ends where it starts.
    if (len > 0.0f) {
        ax /= len;
        az /= len;
    }
    const xVec3 end = {start.x + ax * kProbeReach, start.y, start.z + az * kProbeReach};
    xSweptSphere sws;
    xSweptSpherePrepare(&sws, &start, &end, kProbeRadius);
    if (!xSweptSphereToScene(&sws, globals.sceneCur, ent, 0x16, 0))
        return;
    xSweptSphereGetResults(&sws);
    if (!sws.hit)
        return;
    xSurface* surf = nullptr;
    // An entity hit takes its surface from its asset's surface ID; a world hit looks the surface
    // up by the hit ID.
    if (sws.hit_ent != nullptr) {
        if (sws.hit_ent->asset != nullptr)
            surf = xSurfaceGetByID(sws.hit_ent->asset->surfaceID.get());
    } else {
        surf = zSurfaceGetSurface(sws.hit_id);
    }
    zSurfaceProps* props = surf != nullptr ? zSurfaceGetProps(surf) : nullptr;
    const xVec3& n = sws.hit_norm;
    if (!zEntPlayerIsJumpableWall(props, n))
        return;
    // The three wall globals change only on success, so after a miss they still hold the last wall
    // found.
    sWallNormal = n;
    sWallContactPos = sws.contact;
    sWallCollisionSurface = props;
    sWallJumpResult = 1;
}

uint32_t JumpCheck(xAnimTransition*, xAnimSingle*, void*) {
    // The bool converts to 1 or 0; JumpCB clears canJump, and TrackFallCB is one place that sets
    // it again.
    return P().canJump != 0 && P().controlOwner == 0 && jumpPressed();
}
uint32_t TrackPrefallJumpCheck(xAnimTransition* tran, xAnimSingle* single, void* data) {
    // A tslide_inair_tmr of exactly 0 means no track fall is timing; e.g. 0.3 passes and 0.5 does
    // not.
    return JumpCheck(tran, single, data) && tslide_inair_tmr != 0.0f && tslide_inair_tmr < 0.5f;
}
uint32_t JumpApexCheck(xAnimTransition*, xAnimSingle*, void*) {
    const xEntFrame* f = playerFrame();
    // A missing frame never reports the apex.
    return f != nullptr && f->velocity.y <= 0.001f;
}
uint32_t BounceCheck(xAnimTransition*, xAnimSingle*, void*) {
    return P().bouncePending == 1;
}
uint32_t DblJumpCheck(xAnimTransition*, xAnimSingle*, void*) {
    const zPlayerCharData* d = P().currentCharData;
    // The double-jump sound plays as soon as these tests pass, before the wall probe's result is
    // looked at, so it also plays on a press that the wall jump takes.
    if (d == nullptr || d->Double.height <= 0.0f || P().controlOwner != 0 || !jumpPressed() ||
        P().canDoubleJump == 0)
        return 0;
    zEntPlayer_SNDPlay(kSndDoubleJump, true);
    return sWallJumpResult != 1;
}
uint32_t WallJumpLaunchCheck(xAnimTransition*, xAnimSingle*, void*) {
    const zPlayerCharData* d = P().currentCharData;
    // groundJumpMade is set by JumpCB, so a wall jump needs an ordinary jump first.
    return P().controlOwner == 0 && jumpPressed() && P().groundJumpMade != 0 && d != nullptr &&
           d->Wall.height > 0.0f && sWallJumpResult == 1;
}
uint32_t WallJumpFlightLandCheck(xAnimTransition*, xAnimSingle*, void*) {
    return sWallJumpResult == 1;
}
uint32_t WallJumpLandFlightCheck(xAnimTransition*, xAnimSingle*, void*) {
    return sWallJumpResult != 1;
}
uint32_t WallJumpFallCheck(xAnimTransition*, xAnimSingle*, void*) {
    // Compared exactly with 0, so the timer has to land on 0 for the fall to start.
    return wallStickTimer == 0.0f;
}
uint32_t SlideTrackCheck(xAnimTransition*, xAnimSingle*, void*) {
    return (P().slideTrackFlags & 1) != 0;
}
uint32_t NoslideTrackCheck(xAnimTransition*, xAnimSingle*, void*) {
    // Bit 0 of slideTrackFlags marks being on a track; jump state 0 is on the ground, and
    // TrackFallCheck takes every state except 0 and 1.
    return (P().slideTrackFlags & 1) == 0 && P().jumpState == 0;
}
uint32_t TrackFallCheck(xAnimTransition*, xAnimSingle*, void*) {
    return (P().slideTrackFlags & 1) == 0 && P().jumpState != 0 && P().jumpState != 1;
}

uint32_t JumpCB(xAnimTransition*, xAnimSingle* single, void*) {
    if (P().currentCharData == nullptr)
        return 0;
    takeOff(P().currentCharData->Jump);
    bounceFromState(single);
    // Only an upward drive speed is added: a platform rising at 2 adds 2 to the impulse, while a
    // sinking one adds nothing.
    if (sDriveVel.y > 0.0f)
        if (xEntFrame* f = playerFrame())
            f->velocity.y += sDriveVel.y;
    // The cart and slip loops are stopped so none keeps playing into the air.
    zEntPlayer_SNDStop(kSndCartLoop);
    zEntPlayer_SNDStop(kSndCartLoop2);
    zEntPlayer_SNDStop(kSndSlipLoop);
    // The jump sound is skipped during a cutscene, but the one-liner is still asked for.
    if (!cutscenePlaying())
        zEntPlayer_SNDPlay(kSndJump, true);
    zEntPlayer_SNDPlayStream(kLineJump);
    // Both heights take the take-off height; DblJumpCB later moves only startDouble.
    startJump = startDouble = frameHeight();
    // Clearing canJump stops JumpCheck from firing again until it is re-armed; groundJumpMade
    // opens WallJumpLaunchCheck.
    P().canJump = 0;
    P().groundJumpMade = 1;
    return 0;
}

uint32_t DblJumpCB(xAnimTransition*, xAnimSingle*, void*) {
    if (P().currentCharData == nullptr)
        return 0;
    takeOff(P().currentCharData->Double);
    // Clearing canDoubleJump allows one double jump until BounceCB or a lasso swing release sets
    // it again.
    P().canDoubleJump = 0;
    startDouble = frameHeight();
    P().highFall = 1;
    P().bouncePending = 0;
    // Clearing the lasso flags drops any rope that is out.
    globals.lasso.flags = 0;

    // The boost only runs while a track fall is timing and the frame time is positive, which also
    // keeps the division by update_dt from dividing by zero.
    if (tslide_inair_tmr == 0.0f || update_dt <= 0.0f)
        return 0;
    // The slide boost: a double jump along the track keeps its horizontal speed once more.
    xVec3 u = {update_motion.x, 0.0f, update_motion.z};
    const float sq = u.x * u.x + u.z * u.z;
    float l;
    // The horizontal length l is found with shortcuts near 1 and near 0; the near-0 case leaves a
    // zero direction and so no boost.
    if (std::fabs(sq - 1.0f) <= 0.00001f) {
        l = 1.0f;
    } else if (std::fabs(sq) <= 0.00001f) {
        l = 0.0f;
        u = {0.0f, 0.0f, 0.0f};
    } else {
        l = std::sqrt(sq);
        u.x /= l;
        u.z /= l;
    }
    // Example: motion (0.3, 0, 0.4) in 0.1 s gives l 0.5, direction (0.6, 0.8) and speed 5; with a
    // slide direction of (0.6, 0.8), along is 1, so a SlideVelDblBoost above 5 adds (3, 0, 4) to
    // the velocity.
    const float s = l / update_dt;
    const float along = u.x * P().slideDirX + u.z * P().slideDirZ;
    if (P().g.SlideVelDblBoost * along > s) {
        if (xEntFrame* f = playerFrame()) {
            f->velocity.x += u.x * s;
            f->velocity.z += u.z * s;
        }
        // tslide_dbl_tmr records the frame time of the boost.
        tslide_dbl_tmr = update_dt;
    }
    return 0;
}

uint32_t TongueDblJumpCB(xAnimTransition* tran, xAnimSingle* single, void* data) {
    DblJumpCB(tran, single, data);
    if (single == nullptr || single->State == nullptr || single->State->Data == nullptr)
        return 0;
    const float d = single->State->Data->Duration;
    if (d <= 0.0f)
        return 0;
    // Duration 1 and time 0.5 give 1.1 × 1.5 / 1 = 1.65; the factor is 2.2 at time 0 and falls to
    // 1.1 at the end.
    sTongueDblSpeedMult = 1.1f * (2.0f * d - single->Time) / d;
    // The factor is kept in sTongueDblSpeedMult so TongueDblSpinCB applies the same speed-up to
    // the next animation.
    single->CurrentSpeed *= sTongueDblSpeedMult;
    return 0;
}
uint32_t TongueDblSpinCB(xAnimTransition*, xAnimSingle* single, void*) {
    if (single != nullptr)
        single->CurrentSpeed *= sTongueDblSpeedMult;
    return 0;
}

uint32_t BounceCB(xAnimTransition*, xAnimSingle*, void*) {
    // Clearing bouncePending makes BounceCheck fire once per bounce, and the bounce re-arms the
    // double jump.
    zCameraSetBbounce(1);
    P().bouncePending = 0;
    P().canDoubleJump = 1;
    return 0;
}

uint32_t WallJumpLaunchCallback(xAnimTransition*, xAnimSingle*, void*) {
    P().wallJumpState = 1;
    // Camera tracking bit 0x100 stays off from the launch until WallJumpCallback turns it back on
    // at the push-off.
    zCameraEnableWallJump(&globals.camera, sWallNormal);
    zCameraDisableTracking(0x100);
    // Clearing the result means WallJumpFlightLandCheck only fires after a later probe finds the
    // next wall.
    sWallJumpResult = 0;
    zEntPlayer_SNDPlayStream(kLineWallJump);
    return 0;
}

uint32_t WallJumpCallback(xAnimTransition*, xAnimSingle* single, void*) {
    const zPlayerCharData* d = P().currentCharData;
    if (d == nullptr)
        return 0;
    const zSurfAssetBase* wall = wallAsset();
    // A wall without game properties scales the height and the speed by 1.
    const float heightFactor = wall != nullptr ? wall->wallJumpHeight.get() : 1.0f;
    const float speedFactor = wall != nullptr ? wall->wallJumpSpeed.get() : 1.0f;
    const float h = d->Wall.height * heightFactor;
    // The impulse is computed from the wall jump's height as scaled by the wall, where takeOff
    // uses a stored impulse.
    const float impulse =
        CalcJumpImpulse_Smooth(P().g.Gravity, d->JumpGravity, h, d->Wall.holdTime, d->GravSmooth);
    P().airGravity = d->JumpGravity;
    P().jumpHoldTime = d->Wall.buttonTime;
    P().gravBlendTime = d->Wall.holdTime;
    xEntFrame* f = playerFrame();
    if (f != nullptr)
        f->velocity.y = impulse;
    P().jumpState = 2;
    bounceFromState(single);
    zEntPlayer_SNDPlay(kSndJump, true);
    P().highFall = 0;
    P().wallJumpState = 2;
    zCameraEnableTracking(0x100);
    // f is null only when the player entity is missing, so past this point P().ent is non-null.
    if (f == nullptr)
        return 0;
    // Horizontal speed is replaced, not added to: the push along the wall normal becomes the whole
    // horizontal velocity, and its vertical part adds to the impulse.
    const float push = d->WallJumpVelocity * speedFactor;
    f->velocity.x = 0.0f;
    f->velocity.z = 0.0f;
    f->velocity.x += sWallNormal.x * push;
    f->velocity.y += sWallNormal.y * push;
    f->velocity.z += sWallNormal.z * push;
    // The deltas and previous values are set to the new state so the frame carries nothing of the
    // motion before the push-off.
    f->velocityDelta = {0.0f, 0.0f, 0.0f};
    f->positionDelta = {0.0f, 0.0f, 0.0f};
    f->rotationDelta.angle = 0.0f;
    f->prevVelocity = f->velocity;
    f->prevTransform.pos = f->transform.pos;
    if (P().ent->model != nullptr && P().ent->model->Mat != nullptr) {
        // The model is turned to look along the reversed wall normal.
        const xVec3 away = {-sWallNormal.x, -sWallNormal.y, -sWallNormal.z};
        xMat3x3LookVec(P().ent->model->Mat, &away);
    }
    return 0;
}

uint32_t WallJumpFlightLandCallback(xAnimTransition*, xAnimSingle*, void*) {
    // States 3 and 2 alternate as the probe finds or loses a wall in flight.
    P().wallJumpState = 3;
    zEntPlayer_SNDPlay(kSndWallLand, true);
    return 0;
}
uint32_t WallJumpLandFlightCallback(xAnimTransition*, xAnimSingle*, void*) {
    P().wallJumpState = 2;
    return 0;
}
uint32_t WallJumpStickCB(xAnimTransition*, xAnimSingle*, void*) {
    // The stick time is copied from gWallStickTime each time, and WallJumpFallCheck waits for the
    // timer to reach 0.
    wallStickTimer = gWallStickTime;
    P().wallJumpState = 4;
    return 0;
}
uint32_t WallJumpFallCB(xAnimTransition*, xAnimSingle*, void*) {
    P().wallJumpState = 5;
    return 0;
}

uint32_t SlideTrackCB(xAnimTransition*, xAnimSingle*, void*) {
    globals.lasso.flags = 0;
    // Anything carried is dropped, with its comment timer stopped, before carryEnt is cleared.
    if (P().carryEnt != nullptr) {
        sQelCarryCommentTimer.TimerStop();
        zEntPlayerDropCarried(P().carryEnt);
    }
    P().carryEnt = nullptr;
    zEntPlayer_SNDStop(kSndSlipLoop);
    return 0;
}
uint32_t NoslideTrackCB(xAnimTransition*, xAnimSingle*, void*) {
    idle_tmr = 0.0f;
    return 0;
}
uint32_t TrackFallCB(xAnimTransition*, xAnimSingle*, void*) {
    // Leaving a track in the air counts as a jump in progress and re-arms canJump, which
    // TrackPrefallJumpCheck needs because it goes through JumpCheck.
    P().jumpState = 2;
    P().canJump = 1;
    return 0;
}
