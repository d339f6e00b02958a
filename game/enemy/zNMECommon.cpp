#include "game/enemy/zNMECommon.h"

// hook: until the enemy framework
void zNMECommon::Damage(int32_t, const xBase*, const xVec3*, int32_t, int32_t) {}
// hook: until the enemy framework
void zNMECommon::SetCarryState(int32_t) {}
