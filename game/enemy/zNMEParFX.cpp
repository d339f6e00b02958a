#include "game/enemy/zNMEParFX.h"

void zNMEParFX_PartyInvite(int32_t, void**, int32_t) {} // hook: until zNMEParFX

void SparkyEmitter::EmitOnAxis(const xVec3*, const xVec3*, float) const {} // hook: until zNMEParFX
void SparkyEmitter::EmitInDir(const xVec3*, const xVec3*) const {} // hook: until zNMEParFX
