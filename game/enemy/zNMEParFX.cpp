#include "game/enemy/zNMEParFX.h"

#include "game/enemy/zNMECentral.h"

#include <new>

namespace {
// "NPAR": the enemy particle kinds. hook: until the enemy particle effects
class zMODParFX : public zModule {};
alignas(zMODParFX) unsigned char sParFXMem[sizeof(zMODParFX)];
} // namespace

void zNMEParFX_Startup() {
    zNMECentral_AddModule(new (sParFXMem) zMODParFX(), "NPAR");
}

void zNMEParFX_PartyInvite(int32_t, void**, int32_t) {} // hook: until zNMEParFX

void SparkyEmitter::EmitOnAxis(const xVec3*, const xVec3*, float) const {} // hook: until zNMEParFX
void SparkyEmitter::EmitInDir(const xVec3*, const xVec3*) const {}         // hook: until zNMEParFX
