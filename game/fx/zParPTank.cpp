#include "game/fx/zParPTank.h"

namespace {
uint32_t sBubbles = 0;
}

void zParPTankSpawnBubbles(xVec3*, xVec3*, unsigned int count, float) {
    sBubbles += count; // hook: until zParPTank draws its bubble tank
}

uint32_t zParPTankBubblesSpawned() {
    return sBubbles;
}
