#include "game/enemy/zNMECommon.h"

namespace {

// Rows: the player's attacks; columns: the power-up level of that attack.
constexpr int32_t kDamageTable[10][4] = {
    {1, 1, 1, 0}, {0, 1, 2, 0}, {0, 2, 5, 0}, {0, 3, 7, 0}, {0, 4, 8, 0},
    {0, 1, 3, 0}, {0, 2, 4, 0}, {0, 3, 6, 0}, {0, 4, 8, 0}, {100, 100, 100, 0},
};

} // namespace

int32_t DmgAmtForPlayerAttack(int32_t attack, int32_t level) {
    if (attack < 0 || attack >= 10 || level < 0 || level >= 4)
        return 0;
    return kDamageTable[attack][level];
}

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
