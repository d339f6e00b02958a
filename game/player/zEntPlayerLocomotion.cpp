/*
 * Answers the player's locomotion animation transitions from state that other code leaves in the
 * global player block. Small helpers read the jump state, the speed class and the slick ratio, and
 * each check combines them. The callbacks only start or stop the slip loop, restart the idle time,
 * or clear wall-jump, camera and bash-bubble state. The counter player_idle_anim is shared by
 * InactiveCheck, which compares against it, and InactiveCB, which advances it, so a different
 * inactive transition in a group wins each time one plays.
 */
#include "game/player/zEntPlayerLocomotion.h"

#include "core/anim/xAnim.h"
#include "game/camera/zCamera.h"
#include "game/player/zEntPlayerFloor.h"
#include "game/player/zEntPlayerOOBState.h"
#include "game/player/zEntPlayerSound.h"
#include "game/player/zEntPlayerUpdate.h"
#include "game/zGlobals.h"
#include "platform/pad/iPad.h"

#include <cstdlib>

// Starts at 0 and is changed only by InactiveCB, which keeps it in 0..15 by masking with 15.
uint32_t player_idle_anim = 0;

namespace {

// The slip loop ("VQ_slip_idle_loop_grp" for the first character).
constexpr _tagePlayerSnd kSndSlipLoop = static_cast<_tagePlayerSnd>(42);

// Jump state 1 counts as on the ground for the idle, walk and run checks, but not as landed;
// landed() needs exactly 0.
bool onGround() {
    const int32_t j = globals.player.jumpState;
    return j == 0 || j == 1;
}
// Any non-zero ratio counts as slick, so IdleCheck and IdleSlipCheck never pass together, and
// neither do the walk and run checks and RunSlipCheck.
bool slick() {
    return surfSlickRatio != 0.0f;
}
bool landed() {
    return globals.player.jumpState == 0;
}
int32_t speedClass() {
    return globals.player.speedClass;
}

// The duo's slide checks share everything but the stick test.
bool slideStickFree(xAnimSingle* single) {
    // A blend already running on the current single blocks a speed change. A null single skips
    // this test rather than failing it.
    if (single != nullptr && single->BlendSingle != nullptr &&
        single->BlendSingle->State != nullptr)
        return false;
    // A non-zero control owner means the pad is not steering the player, so no slide speed change
    // is picked.
    if (globals.player.controlOwner != 0)
        return false;
    const _tagxPad* pad = globals.pad[0];
    // A missing pad counts as not free; with a pad, any held button blocks the change.
    return pad != nullptr && pad->held == 0;
}
int32_t stickY() {
    // Reads pad 0 without a null check. Each slide check calls slideStickFree first, and the &&
    // stops before this read when there is no pad.
    return globals.pad[0]->analogRaw[1];
}

} // namespace

uint32_t IdleCheck(xAnimTransition*, xAnimSingle*, void*) {
    return onGround() && speedClass() == 0 && !slick();
}
uint32_t IdleStoicCheck(xAnimTransition* tran, xAnimSingle* single, void* data) {
    return IdleCheck(tran, single, data);
}
uint32_t IdleSlipCheck(xAnimTransition*, xAnimSingle*, void*) {
    return onGround() && speedClass() == 0 && slick();
}
uint32_t WalkCheck(xAnimTransition*, xAnimSingle*, void*) {
    // A countdown of 0 or more means the out-of-bounds rescue is running. RunOutOfWorldCheck then
    // takes over from this check and RunStoicCheck.
    return onGround() && speedClass() == 1 && !slick() && oob_state::countdown() < 0.0f;
}
uint32_t WalkStoicCheck(xAnimTransition* tran, xAnimSingle* single, void* data) {
    return WalkCheck(tran, single, data);
}
uint32_t RunStoicCheck(xAnimTransition*, xAnimSingle*, void*) {
    return onGround() && speedClass() == 2 && !slick() && oob_state::countdown() < 0.0f;
}
uint32_t RunAnyCheck(xAnimTransition* tran, xAnimSingle* single, void* data) {
    return RunStoicCheck(tran, single, data);
}
uint32_t RunOutOfWorldCheck(xAnimTransition*, xAnimSingle*, void*) {
    return onGround() && speedClass() > 0 && !slick() && oob_state::countdown() >= 0.0f;
}
uint32_t RunSlipCheck(xAnimTransition*, xAnimSingle*, void*) {
    return onGround() && speedClass() > 0 && slick();
}
uint32_t AnyMoveCheck(xAnimTransition*, xAnimSingle*, void*) {
    return speedClass() != 0;
}
uint32_t AnyStopCheck(xAnimTransition*, xAnimSingle*, void*) {
    return speedClass() == 0;
}
uint32_t FallCheck(xAnimTransition*, xAnimSingle*, void*) {
    return !onGround();
}
uint32_t InactiveCheck(xAnimTransition* tran, xAnimSingle*, void*) {
    // Example: UserFlags 0x00030001 gives count 3 and index 1; with player_idle_anim 4, 4 % 3 = 1,
    // so this transition plays while its siblings with index 0 and 2 do not.
    if (idle_tmr < 5.0f)
        return 0;
    const uint32_t index = tran->UserFlags & 0xFFFF;
    const uint32_t count = tran->UserFlags >> 16;
    // A transition without a count never plays.
    return count != 0 && index == player_idle_anim % count;
}
uint32_t LandCheck(xAnimTransition*, xAnimSingle*, void*) {
    return landed();
}
uint32_t LandHighCheck(xAnimTransition*, xAnimSingle*, void*) {
    return landed() && globals.player.highLanding != 0;
}
uint32_t LandRunCheck(xAnimTransition*, xAnimSingle*, void*) {
    return landed() && speedClass() > 1;
}
uint32_t LandSlipIdleCheck(xAnimTransition*, xAnimSingle*, void*) {
    return landed() && speedClass() == 0 && slick();
}
uint32_t LandSlipRunCheck(xAnimTransition*, xAnimSingle*, void*) {
    return landed() && speedClass() > 0 && slick();
}
uint32_t LandTrackCheck(xAnimTransition*, xAnimSingle*, void*) {
    return landed() && globals.player.trackLanding != 0;
}
uint32_t LandNoTrackCheck(xAnimTransition*, xAnimSingle*, void*) {
    return landed() && globals.player.trackLanding == 0;
}
uint32_t LandNoTrackWalkCheck(xAnimTransition*, xAnimSingle*, void*) {
    return landed() && speedClass() == 1 && globals.player.trackLanding == 0;
}
uint32_t LandNoTrackFastCheck(xAnimTransition*, xAnimSingle*, void*) {
    return landed() && speedClass() > 1 && globals.player.trackLanding == 0;
}
uint32_t LandNoTrackSlipIdleCheck(xAnimTransition* tran, xAnimSingle* single, void* data) {
    return LandSlipIdleCheck(tran, single, data) && globals.player.trackLanding == 0;
}
uint32_t LandNoTrackSlipRunCheck(xAnimTransition* tran, xAnimSingle* single, void* data) {
    return LandSlipRunCheck(tran, single, data) && globals.player.trackLanding == 0;
}
uint32_t SlideDecelerateCheck(xAnimTransition*, xAnimSingle* single, void*) {
    // AnalogMax works as the threshold. With AnalogMax 100, a stick Y of 101 decelerates, -101
    // accelerates, and -99 to 99 cruises; exactly ±100 passes none of the three.
    return slideStickFree(single) && stickY() > globals.player.g.AnalogMax;
}
uint32_t SlideAccelerateCheck(xAnimTransition*, xAnimSingle* single, void*) {
    return slideStickFree(single) && stickY() < -globals.player.g.AnalogMax;
}
uint32_t SlideCruisingCheck(xAnimTransition*, xAnimSingle* single, void*) {
    return slideStickFree(single) && std::abs(stickY()) < globals.player.g.AnalogMax;
}

uint32_t IdleCB(xAnimTransition*, xAnimSingle*, void*) {
    // Stopping the loop here means a switch from slipping to idle silences the loop that SlipRunCB
    // or LandSlipRunCallback started.
    zEntPlayer_SNDStop(kSndSlipLoop);
    // Restarts the 5 s wait that InactiveCheck needs before any inactive animation.
    idle_tmr = 0.0f;
    return 0;
}
uint32_t NoSlipCB(xAnimTransition*, xAnimSingle*, void*) {
    zEntPlayer_SNDStop(kSndSlipLoop);
    return 0;
}
uint32_t SlipRunCB(xAnimTransition*, xAnimSingle*, void*) {
    zEntPlayer_SNDPlay(kSndSlipLoop, true);
    return 0;
}
uint32_t InactiveCB(xAnimTransition*, xAnimSingle*, void*) {
    // Group counts that divide 16 step through every index in turn. With other counts an index can
    // repeat at the wrap: count 3 gives 15 % 3 = 0, then 0 % 3 = 0.
    player_idle_anim = (player_idle_anim + 1) & 15;
    idle_tmr = 0.0f;
    return 0;
}
uint32_t LandCallback(xAnimTransition*, xAnimSingle*, void*) {
    globals.player.wallJumpState = 0;
    zCameraEnableTracking(0x100);
    zCameraDisableWallJump(&globals.camera);
    globals.player.bashBubbleShown = 0;
    return 0;
}
uint32_t LandSlipRunCallback(xAnimTransition*, xAnimSingle*, void*) {
    zEntPlayer_SNDPlay(kSndSlipLoop, true);
    globals.player.wallJumpState = 0;
    zCameraEnableTracking(0x100);
    zCameraDisableWallJump(&globals.camera);
    return 0;
}
uint32_t SlideDecelerateCB(xAnimTransition*, xAnimSingle*, void*) {
    return 0;
}
uint32_t SlideAccelerateCB(xAnimTransition*, xAnimSingle*, void*) {
    return 0;
}
uint32_t SlideCruisingCB(xAnimTransition*, xAnimSingle*, void*) {
    return 0;
}
