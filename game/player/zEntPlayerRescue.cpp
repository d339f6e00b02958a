#include "game/player/zEntPlayerRescue.h"

#include "game/zGoo.h"

unsigned int in_goo = 0;
uint32_t sGooKnockedToSafety = 0;
float sGooKnockedTimer = 0.0f;
float sHackStuckTimer = 0.0f;
float sCatchCapsuleTimer = 0.0f;

// hook: until the rescue passes
void zEntPlayerStuckPush(xEnt*, xScene*, float) {}
// hook: until the rescue passes
// Only raises the goo back that the update lowered for its collision passes.
void zEntPlayerRescuePasses(xEnt*, xScene*, float) {
    zGooCollsEnd();
}
