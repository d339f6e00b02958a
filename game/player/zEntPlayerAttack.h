// The player's attacks: the hit tests of the attack volumes, the checks and callbacks of
// both characters' attack states, and the attack steps of the per-frame update.
#pragma once

#include "core/math/xVec3.h"
#include "game/player/zEntPlayerBowl.h"
#include "game/player/zEntPlayerCarry.h"
#include "game/player/zEntPlayerLasso.h"

#include <cstdint>

struct xAnimTransition;
struct xAnimSingle;
struct xAnimActiveEffect;

struct xBound;
struct xEnt;
struct xScene;
struct zScene;
struct zLightning;
class zNMEHazard;

// Attack kinds; the value indexes the power-up levels (zEntPlayer_PowerupLevel).
enum en_plyratak : int32_t {
    PLYRATAK_NONE = 0,
    PLYRATAK_SPIN = 1,
    PLYRATAK_BASH = 2,
    PLYRATAK_BOWL = 3,
    PLYRATAK_CRUISE = 4,
    PLYRATAK_BELLYBUMP = 5,
    PLYRATAK_CARTWHEEL = 6,
    PLYRATAK_BELLYFLOP = 7,
    PLYRATAK_THROW = 8,
    PLYRATAK_SLIDE = 9,
};

// What the grid and hazard callbacks of an attack receive.
struct AttackCheckData {
    xEnt* player;
    zScene* scene;
    xBound* bound; // the attack volume (a sphere)
    uint32_t hit;  // 1 once anything was hit
    en_plyratak kind;
};

// Tests the attack volume against every entity of the scene's grids (enemies damaged,
// buttons pressed, boulders pushed, fruit collected, the rest told they were hit) and, for the
// upgraded melee moves, against the enemy projectiles in flight, which are sent back. 1 when
// anything was hit.
uint8_t AttackBoundCollide(xEnt* player, zScene* scene, xBound* bound, en_plyratak kind);
// The grid callback of AttackBoundCollide; always 1 (the walk goes on).
int32_t CheckObjectAgainstBound(xEnt* ent, void* data);
// The hazard callback of AttackBoundCollide; always true.
bool HazardCheck(zNMEHazard& haz, void* data);
// Turns an enemy projectile into a reflected one aimed at its launcher.
void ReturnTheFavor(zNMEHazard* haz);
// The grid callback of the upgraded bash's hand volume: the first object met at or above the
// volume's centre gets the gauntlet. Always 1.
int32_t CheckObjectAgainstGauntlet(xEnt* ent, void* data);
// Makes the gauntlet hazard, attached to ent when not null; 1 when made, 0 when one exists
// already or the hazard pool is full.
uint32_t zEntPlayerGauntletSetup(xEnt* ent);
// Forgets the gauntlet; called when its hazard ends.
void zEntPlayerKillGauntlet();
// The grid callback of the upgraded bowl: enemies beside the ball's path (data: the ball's
// unit direction) become lightning targets. Always 1.
int32_t CheckNMEAgainstBubbleBowl(xEnt* ent, void* data);

// Whether the gauntlet test met something this frame, and whether the gauntlet's hazard was
// started. The gauntlet itself (sGauntletHaz), its blast radius and the bowl's lightning
// targets are the bowl module's (zEntPlayerBowl.h).
extern uint32_t sGauntletBoundHit;
extern uint32_t sGauntletStartHaz;


// Move state shared by the attack callbacks and the update.
extern float bbash_end_tmr;
extern float bbash_start_ht; // the model height at which the bubble bash began
extern uint32_t bbash_hit;
extern uint32_t bbounce_hit;
extern uint32_t cartwheel_first;
extern xEnt* contactEnt;
extern float sRingDelay;
// The bowl: the last wind-up time seen (whether the update decided to throw and the wind-up's
// charge are the bowl module's).
extern float sBubbleBowlLastWindupTime;
// The second character's pick-up and throw state is the carry and target modules' (zEntPlayerCarry.h,
// zEntPlayerLasso.h).

// The throw target of the second character, or null; turns the grab yaw toward it.
xEnt* GetDorrelTarget(xEnt* player);

// Trail queries of the attack states: 1 while the bubble trail is to be emitted.
uint32_t BubbleBashContrails(xAnimSingle* single);
uint32_t BubbleBounceContrails(xAnimSingle* single);
uint32_t StunBubbleTrail(xAnimSingle* single);

// The attack steps of the player update.
// The second character's stun landing: its trail, rings and slams.
void zEntPlayerStunLandingUpdate(xEnt* ent, xScene* scene, float dt);
// The slide volume and the first character's contrail bubbles.
void zEntPlayerSlideAttackUpdate(xEnt* ent, xScene* scene, float dt);
// The end of the bubble bash: the camera's minimum height is let go.
void zEntPlayerBashEndUpdate(xEnt* ent, xScene* scene, float dt);
// The bubble bash and gauntlet, the bubble bounce and stun slams, and the cartwheel.
void zEntPlayerMoveAttackUpdate(xEnt* ent, xScene* scene, float dt);
// Tells the enemies around the player that the stun rings shook them.
void zEntPlayerStunRingMessage(xEnt* ent, xScene* scene);
// The spin and melee volumes and their ribbons.
void zEntPlayerSpinAttackUpdate(xEnt* ent, xScene* scene, float dt);
// A ring of bubbles where the player meets the wall.
void zEntPlayerWallJumpSpawnBubbleRing();

// Checks and callbacks of the animation tables: a check answers nonzero to let its
// transition be taken; a callback runs when it is taken and answers 0.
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
