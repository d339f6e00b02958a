#include "game/player/zEntPlayerAttack.h"

float bbash_start_ht = 0.0f;

// hook: until the player's attacks
void zEntPlayerStunLandingUpdate(xEnt*, xScene*, float) {}
// hook: until the player's attacks
void zEntPlayerSlideAttackUpdate(xEnt*, xScene*, float) {}
// hook: until the player's attacks
void zEntPlayerBashEndUpdate(xEnt*, xScene*, float) {}
// hook: until the player's attacks
void zEntPlayerMoveAttackUpdate(xEnt*, xScene*, float) {}
// hook: until the player's attacks
void zEntPlayerStunRingMessage(xEnt*, xScene*) {}
// hook: until the player's attacks
void zEntPlayerSpinAttackUpdate(xEnt*, xScene*, float) {}
// hook: until the player's attacks
void zEntPlayerWallJumpSpawnBubbleRing() {}

// hook: until the player's attacks
uint32_t BubbleBashCheckPunch(xAnimTransition*, xAnimSingle*, void*) {
    return 0;
}

// hook: until the player's attacks
uint32_t BubbleBashCheckGauntlet(xAnimTransition*, xAnimSingle*, void*) {
    return 0;
}

// hook: until the player's attacks
uint32_t BubbleBashCB(xAnimTransition*, xAnimSingle*, void*) {
    return 0;
}

// hook: until the player's attacks
uint32_t BubbleSpinCheck1(xAnimTransition*, xAnimSingle*, void*) {
    return 0;
}

// hook: until the player's attacks
uint32_t BubbleSpinCheck2(xAnimTransition*, xAnimSingle*, void*) {
    return 0;
}

// hook: until the player's attacks
uint32_t BubbleSpinCB(xAnimTransition*, xAnimSingle*, void*) {
    return 0;
}

// hook: until the player's attacks
uint32_t BubbleBounceCheck(xAnimTransition*, xAnimSingle*, void*) {
    return 0;
}

// hook: until the player's attacks
uint32_t BubbleBounceCB(xAnimTransition*, xAnimSingle*, void*) {
    return 0;
}

// hook: until the player's attacks
uint32_t BBashStrikeCheck(xAnimTransition*, xAnimSingle*, void*) {
    return 0;
}

// hook: until the player's attacks
uint32_t BBashStrikeCB(xAnimTransition*, xAnimSingle*, void*) {
    return 0;
}

// hook: until the player's attacks
uint32_t BBounceAttackCB(xAnimTransition*, xAnimSingle*, void*) {
    return 0;
}

// hook: until the player's attacks
uint32_t BBounceStrikeCheck(xAnimTransition*, xAnimSingle*, void*) {
    return 0;
}

// hook: until the player's attacks
uint32_t BBounceStrikeCB(xAnimTransition*, xAnimSingle*, void*) {
    return 0;
}

// hook: until the player's attacks
uint32_t BBounceToJumpCheck(xAnimTransition*, xAnimSingle*, void*) {
    return 0;
}

// hook: until the player's attacks
uint32_t BBounceToJumpCB(xAnimTransition*, xAnimSingle*, void*) {
    return 0;
}

// hook: until the player's attacks
uint32_t BbowlCheck(xAnimTransition*, xAnimSingle*, void*) {
    return 0;
}

// hook: until the player's attacks
uint32_t BbowlCB(xAnimTransition*, xAnimSingle*, void*) {
    return 0;
}

// hook: until the player's attacks
uint32_t BbowlWindupEndCheck(xAnimTransition*, xAnimSingle*, void*) {
    return 0;
}

// hook: until the player's attacks
uint32_t BbowlTossEndCB(xAnimTransition*, xAnimSingle*, void*) {
    return 0;
}

// hook: until the player's attacks
uint32_t BbowlRecoverWalkCheck(xAnimTransition*, xAnimSingle*, void*) {
    return 0;
}

// hook: until the player's attacks
uint32_t BbowlRecoverRunCheck(xAnimTransition*, xAnimSingle*, void*) {
    return 0;
}

// hook: until the player's attacks
uint32_t BbowlRecoverRunOutOfWorldCheck(xAnimTransition*, xAnimSingle*, void*) {
    return 0;
}

// hook: until the player's attacks
uint32_t BbowlRecoverRunSlipCheck(xAnimTransition*, xAnimSingle*, void*) {
    return 0;
}

// hook: until the player's attacks
uint32_t DorrelStunCheckButtslam(xAnimTransition*, xAnimSingle*, void*) {
    return 0;
}

// hook: until the player's attacks
uint32_t DorrelStunCheckHeadbutt(xAnimTransition*, xAnimSingle*, void*) {
    return 0;
}

// hook: until the player's attacks
uint32_t StunStartFallCB(xAnimTransition*, xAnimSingle*, void*) {
    return 0;
}

// hook: until the player's attacks
uint32_t StunRadiusCB(xAnimTransition*, xAnimSingle*, void*) {
    return 0;
}

// hook: until the player's attacks
uint32_t QelCartwheelCheck(xAnimTransition*, xAnimSingle*, void*) {
    return 0;
}

// hook: until the player's attacks
uint32_t QelCartwheelCB(xAnimTransition*, xAnimSingle*, void*) {
    return 0;
}

// hook: until the player's attacks
uint32_t QelCartwheelNoCartwheelCheck(xAnimTransition*, xAnimSingle*, void*) {
    return 0;
}

// hook: until the player's attacks
uint32_t QelNoCartwheelCB(xAnimTransition*, xAnimSingle*, void*) {
    return 0;
}

// hook: until the player's attacks
uint32_t QelCartwheelLoopCB(xAnimTransition*, xAnimSingle*, void*) {
    return 0;
}

// hook: until the player's attacks
uint32_t DorrelGrabThrowStart(xAnimTransition*, xAnimSingle*, void*) {
    return 0;
}

// hook: until the player's attacks
uint32_t DorrelGrabThrowStartCB(xAnimTransition*, xAnimSingle*, void*) {
    return 0;
}

// hook: until the player's attacks
uint32_t DorrelGrabCheck(xAnimTransition*, xAnimSingle*, void*) {
    return 0;
}

// hook: until the player's attacks
uint32_t DorrelGrabCB(xAnimTransition*, xAnimSingle*, void*) {
    return 0;
}

// hook: until the player's attacks
uint32_t DorrelGrabFailed(xAnimTransition*, xAnimSingle*, void*) {
    return 0;
}

// hook: until the player's attacks
uint32_t DorrelGrabKill(xAnimTransition*, xAnimSingle*, void*) {
    return 0;
}

// hook: until the player's attacks
uint32_t DorrelHammerCheck(xAnimTransition*, xAnimSingle*, void*) {
    return 0;
}

// hook: until the player's attacks
uint32_t DorrelHammerCB(xAnimTransition*, xAnimSingle*, void*) {
    return 0;
}

// hook: until the player's attacks
uint32_t DorrelHammerSpinCB(xAnimTransition*, xAnimSingle*, void*) {
    return 0;
}

// hook: until the player's attacks
uint32_t DorrelHammerThrowCheck(xAnimTransition*, xAnimSingle*, void*) {
    return 0;
}

// hook: until the player's attacks
uint32_t DorrelHammerThrowCB(xAnimTransition*, xAnimSingle*, void*) {
    return 0;
}

// hook: until the player's attacks
uint32_t DorrelAttackCheckMelee1(xAnimTransition*, xAnimSingle*, void*) {
    return 0;
}

// hook: until the player's attacks
uint32_t DorrelAttackCheckMelee2(xAnimTransition*, xAnimSingle*, void*) {
    return 0;
}

// hook: until the player's attacks
uint32_t DorrelMeleeCB(xAnimTransition*, xAnimSingle*, void*) {
    return 0;
}

// hook: until the player's attacks
uint32_t BbashStart01EffectMissCB(uint32_t, xAnimActiveEffect*, xAnimSingle*, void*) {
    return 0;
}

// hook: until attack hit tests
uint8_t AttackBoundCollide(xEnt*, xScene*, xBound*, int32_t) {
    return 0;
}
