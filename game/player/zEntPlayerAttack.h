// The player's move attacks inside the per-frame update.
#pragma once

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
// Does nothing yet. Once built: a ring of bubbles where the player meets the wall.
void zEntPlayerWallJumpSpawnBubbleRing();
