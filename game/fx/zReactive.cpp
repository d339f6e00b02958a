#include "game/fx/zReactive.h"

#include <cstdint>

int zReactiveHitTestSphere(zEntSimpleObj**, int, const xSphere&) { // hook: until zReactive
    return 0;
}

void zReactiveDamage(zEntSimpleObj&, zHitSource, float) {} // hook: until zReactive
