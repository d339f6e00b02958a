#include "game/player/zEntPlayerCollision.h"

#include "game/player/zPlayer.h"

// hook: until the player's collision, floor and jumps
void zEntPlayerCollide(xEnt*, xScene*, float) {}

void zEntPlayerCollTrigger(xEnt* ent, xScene* scene) {
    zPlayerVQ* player = zPlayerGet();
    if (player != nullptr && &player->ent == ent)
        player->CollideTrigger(scene);
}
