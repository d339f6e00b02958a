#include "game/enemy/zNMECommon.h"

// hook: until the enemy framework
void zNMECommon::Damage(int32_t, const xBase*, const xVec3*, int32_t, int32_t) {}
// hook: until the enemy framework
int32_t zNMECommon::SetCarryState(int32_t) {
    return 0;
}
// hook: until the enemy framework
uint32_t zNMECommon::IsHealthy() {
    return 1;
}

// hook: until the enemy framework
uint32_t zNMECommon::GIDOfActive() {
    return 0;
}
// hook: until the enemy framework
float zNMECommon::TimerGet(int32_t) {
    return 0.0f;
}

float zNMECommon_ShadowOpacity(xEnt*) { // hook: until zNMECommon
    return 0.3f;
}

float zNMECommon_ShadowCacheFactor(xEnt*) { // hook: until zNMECommon
    return 1.5f;
}

float zNMECommon_HealthRatio(xEnt*) { // hook: until zNMECommon
    return 1.0f;
}

int32_t zNMECommon_SimpleStatus(xEnt*) { // hook: until zNMECommon
    return 0;
}

bool zNMECommon_IsPresent(xEnt*) { // hook: until zNMECommon
    return true;
}

// hook: until the enemy conversations
bool zNMECommon_IsConversation() {
    return false;
}

// hook: until the enemy messages
void zNMEMsg_AreaNotify(xBase*, int32_t, float, uint32_t, xBase*) {}

// hook: until the enemy messages
void zNMEMsg_AreaPlayerStun(float, float, xVec3*) {}

// hook: until the enemy messages
void zNMEMsg_SendMsg(int32_t, xBase*, float) {}
