#include "game/player/zEntPlayerDamage.h"

// hook: until the player's damage and knock-back
int32_t zEntPlayer_Damage(xBase*, uint32_t) {
    return 0;
}
// hook: until the player's damage and knock-back
int32_t zEntPlayer_Damage(xBase*, uint32_t, const xVec3*) {
    return 0;
}
