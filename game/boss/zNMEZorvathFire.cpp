#include "game/boss/zNMEZorvathFire.h"

#include "game/boss/zNMEZorvath.h"

namespace Zorvath {

void LightningBeamRenderCB(zLightning*, RwIm3DVertex*, RwIm3DVertex*, unsigned) {
    // hook: until the final boss's fire
}

void LightningFeelerRenderCB(zLightning*, RwIm3DVertex*, RwIm3DVertex*, unsigned) {
    // hook: until the final boss's fire
}

void LightningRingRenderCB(zLightning*, RwIm3DVertex*, RwIm3DVertex*, unsigned) {
    // hook: until the final boss's fire
}

bool SndHose(ZorvathLoopingSound*) {
    return false; // hook: until the final boss's fire
}

bool SndLightning(ZorvathLoopingSound*) {
    return false; // hook: until the final boss's fire
}

bool SndRing(ZorvathLoopingSound*) {
    return false; // hook: until the final boss's fire
}

void DecalEmitCB(RpAtomic*, const xMat4x3*) {
    // hook: until the final boss's burn marks
}

void DecalDestCB(RpAtomic*) {
    // hook: until the final boss's burn marks
}

namespace Par {
int EmitScorchCB(zZorvathParticle*, void*, float) {
    return 2; // hook: until the final boss's burn marks
}
} // namespace Par

} // namespace Zorvath

void zNMEZorvath::FireInit() {
    // hook: until the final boss's fire
}

void zNMEZorvath::FireModeReset() {
    // hook: until the final boss's fire
}

void zNMEZorvath::FireCommonReset() {
    // hook: until the final boss's fire and particles
}

void zNMEZorvath::FireFXUpdate(float) {
    // hook: until the final boss's fire
}

void zNMEZorvath::FirePitchUpdate() {
    aim_point = fire_target; // hook: until the final boss's fire (aimed at the target)
}

void zNMEZorvath::CollideLightning(RwIm3DVertex*, unsigned) {
    // hook: until the final boss's fire
}

void zNMEZorvath::ParArrayInit() {
    // hook: until the final boss's particles
}

void zNMEZorvath::ParUpdate(float, bool) {
    // hook: until the final boss's particles
}

void zNMEZorvath::PaintDecalOnPlayer() {
    // hook: until the final boss's burn marks
}

void zNMEZorvath::ScorchSmokeUpdate(float) {
    // hook: until the final boss's burn marks
}
