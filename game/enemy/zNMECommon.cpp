#include "game/enemy/zNMECommon.h"

float zNMECommon_HealthRatio(xEnt*) { // hook: until zNMECommon
    return 1.0f;
}

int32_t zNMECommon_SimpleStatus(xEnt*) { // hook: until zNMECommon
    return 0;
}

bool zNMECommon_IsPresent(xEnt*) { // hook: until zNMECommon
    return true;
}
