// The player's move attacks inside the per-frame update.
#pragma once

#include <cstdint>

struct xAnimTransition;
struct xAnimSingle;
struct xAnimActiveEffect;

struct xEnt;
struct xScene;

// The model height at which the bubble bash began.
extern float bbash_start_ht;

// Does nothing yet. Once built: the second character's stun-landing effects.
void zEntPlayerStunLandingUpdate(xEnt* ent, xScene* scene, float dt);
// Does nothing yet. Once built: the slide attack volume and the bubble contrails.
void zEntPlayerSlideAttackUpdate(xEnt* ent, xScene* scene, float dt);
// Does nothing yet. Once built: the end of the bubble bash.
void zEntPlayerBashEndUpdate(xEnt* ent, xScene* scene, float dt);
// Does nothing yet. Once built: bubble bash and gauntlet, bubble bounce and stun slams, and
// the cartwheel, during the frame.
void zEntPlayerMoveAttackUpdate(xEnt* ent, xScene* scene, float dt);
// Does nothing yet. Once built: tells the enemies inside the stun ring.
void zEntPlayerStunRingMessage(xEnt* ent, xScene* scene);
// Does nothing yet. Once built: the spin and melee attack volumes and their ribbons.
void zEntPlayerSpinAttackUpdate(xEnt* ent, xScene* scene, float dt);
struct xBound;
// Answers 0 yet. Once built: tests an attack volume of attack kind `kind` against what it
// can hit; 1 when anything was hit.
uint8_t AttackBoundCollide(xEnt* player, xScene* scene, xBound* bound, int32_t kind);
// Does nothing yet. Once built: a ring of bubbles where the player meets the wall.
void zEntPlayerWallJumpSpawnBubbleRing();

// Checks and callbacks of the animation tables. Until built each check answers 0 (its
// transition is never taken) and each callback does nothing.
uint32_t BubbleBashCheckPunch(xAnimTransition* tran, xAnimSingle* single, void* data);
uint32_t BubbleBashCheckGauntlet(xAnimTransition* tran, xAnimSingle* single, void* data);
uint32_t BubbleBashCB(xAnimTransition* tran, xAnimSingle* single, void* data);
uint32_t BubbleSpinCheck1(xAnimTransition* tran, xAnimSingle* single, void* data);
uint32_t BubbleSpinCheck2(xAnimTransition* tran, xAnimSingle* single, void* data);
uint32_t BubbleSpinCB(xAnimTransition* tran, xAnimSingle* single, void* data);
uint32_t BubbleBounceCheck(xAnimTransition* tran, xAnimSingle* single, void* data);
uint32_t BubbleBounceCB(xAnimTransition* tran, xAnimSingle* single, void* data);
uint32_t BBashStrikeCheck(xAnimTransition* tran, xAnimSingle* single, void* data);
uint32_t BBashStrikeCB(xAnimTransition* tran, xAnimSingle* single, void* data);
uint32_t BBounceAttackCB(xAnimTransition* tran, xAnimSingle* single, void* data);
uint32_t BBounceStrikeCheck(xAnimTransition* tran, xAnimSingle* single, void* data);
uint32_t BBounceStrikeCB(xAnimTransition* tran, xAnimSingle* single, void* data);
uint32_t BBounceToJumpCheck(xAnimTransition* tran, xAnimSingle* single, void* data);
uint32_t BBounceToJumpCB(xAnimTransition* tran, xAnimSingle* single, void* data);
uint32_t BbowlCheck(xAnimTransition* tran, xAnimSingle* single, void* data);
uint32_t BbowlCB(xAnimTransition* tran, xAnimSingle* single, void* data);
uint32_t BbowlWindupEndCheck(xAnimTransition* tran, xAnimSingle* single, void* data);
uint32_t BbowlTossEndCB(xAnimTransition* tran, xAnimSingle* single, void* data);
uint32_t BbowlRecoverWalkCheck(xAnimTransition* tran, xAnimSingle* single, void* data);
uint32_t BbowlRecoverRunCheck(xAnimTransition* tran, xAnimSingle* single, void* data);
uint32_t BbowlRecoverRunOutOfWorldCheck(xAnimTransition* tran, xAnimSingle* single, void* data);
uint32_t BbowlRecoverRunSlipCheck(xAnimTransition* tran, xAnimSingle* single, void* data);
uint32_t DorrelStunCheckButtslam(xAnimTransition* tran, xAnimSingle* single, void* data);
uint32_t DorrelStunCheckHeadbutt(xAnimTransition* tran, xAnimSingle* single, void* data);
uint32_t StunStartFallCB(xAnimTransition* tran, xAnimSingle* single, void* data);
uint32_t StunRadiusCB(xAnimTransition* tran, xAnimSingle* single, void* data);
uint32_t QelCartwheelCheck(xAnimTransition* tran, xAnimSingle* single, void* data);
uint32_t QelCartwheelCB(xAnimTransition* tran, xAnimSingle* single, void* data);
uint32_t QelCartwheelNoCartwheelCheck(xAnimTransition* tran, xAnimSingle* single, void* data);
uint32_t QelNoCartwheelCB(xAnimTransition* tran, xAnimSingle* single, void* data);
uint32_t QelCartwheelLoopCB(xAnimTransition* tran, xAnimSingle* single, void* data);
uint32_t DorrelGrabThrowStart(xAnimTransition* tran, xAnimSingle* single, void* data);
uint32_t DorrelGrabThrowStartCB(xAnimTransition* tran, xAnimSingle* single, void* data);
uint32_t DorrelGrabCheck(xAnimTransition* tran, xAnimSingle* single, void* data);
uint32_t DorrelGrabCB(xAnimTransition* tran, xAnimSingle* single, void* data);
uint32_t DorrelGrabFailed(xAnimTransition* tran, xAnimSingle* single, void* data);
uint32_t DorrelGrabKill(xAnimTransition* tran, xAnimSingle* single, void* data);
uint32_t DorrelHammerCheck(xAnimTransition* tran, xAnimSingle* single, void* data);
uint32_t DorrelHammerCB(xAnimTransition* tran, xAnimSingle* single, void* data);
uint32_t DorrelHammerSpinCB(xAnimTransition* tran, xAnimSingle* single, void* data);
uint32_t DorrelHammerThrowCheck(xAnimTransition* tran, xAnimSingle* single, void* data);
uint32_t DorrelHammerThrowCB(xAnimTransition* tran, xAnimSingle* single, void* data);
uint32_t DorrelAttackCheckMelee1(xAnimTransition* tran, xAnimSingle* single, void* data);
uint32_t DorrelAttackCheckMelee2(xAnimTransition* tran, xAnimSingle* single, void* data);
uint32_t DorrelMeleeCB(xAnimTransition* tran, xAnimSingle* single, void* data);
// The effect 0.4 s into the bubble bash start that decides whether the bash missed.
uint32_t BbashStart01EffectMissCB(uint32_t event, xAnimActiveEffect* active, xAnimSingle* single,
                                  void* object);
