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
