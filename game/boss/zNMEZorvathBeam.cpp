#include "game/boss/zNMEZorvathBeam.h"

#include "game/boss/zNMEZorvath.h"

namespace Zorvath {

void PlayerKnockBack(float, float) {
    // hook: until the final boss's knock-back
}

float ComputeTargetFixedVel(const xVec3&, float, const xVec3&, const xVec3&) {
    return 0.0f; // hook: until the final boss's shot lead
}

bool MinionAlive(zNMECommon*) {
    return false; // hook: until the final boss's minions
}

void MinionKill(zNMECommon*) {
    // hook: until the final boss's minions
}

void MinionSpawn(zNMECommon*) {
    // hook: until the final boss's minions
}

void BucketCollideEventFunc(xBase*, xBase*, uint32_t, const float*, xBase*, uint32_t) {
    // hook: until the final boss's collision objects
}

void BodyCollideBoundUpdateCB(xEnt*, xVec3*) {
    // hook: until the final boss's collision objects
}

void PovCollideBoundUpdateCB(xEnt*, xVec3*) {
    // hook: until the final boss's collision objects
}

bool SndBucketStun(ZorvathLoopingSound*) {
    return false; // hook: until the final boss's collision objects
}

bool SndBeamStun(ZorvathLoopingSound*) {
    return false; // hook: until the final boss's beam
}

} // namespace Zorvath

void zNMEZorvath::BeamSetup() {
    // hook: until the final boss's collision objects and tail
}

void zNMEZorvath::BeamReset() {
    // hook: until the final boss's collision objects and tail
}

void zNMEZorvath::BucketCollideUpdate() {
    // hook: until the final boss's collision objects
}

void zNMEZorvath::DefendCollideUpdate() {
    // hook: until the final boss's collision objects
}

void zNMEZorvath::BodyCollideUpdate() {
    // hook: until the final boss's collision objects
}

void zNMEZorvath::PovCollideUpdate() {
    // hook: until the final boss's collision objects
}

void zNMEZorvath::BucketCollideTransform(float) {
    // hook: until the final boss's collision objects
}

void zNMEZorvath::TailSwipeUpdate() {
    // hook: until the final boss's tail swipe
}

bool zNMEZorvath::PlayerGotPoked(const xVec3*, float) {
    return false; // hook: until the final boss's pokes
}

void zNMEZorvath::BeamHitKnockBack() {
    // hook: until the final boss's knock-back
}

bool zNMEZorvath::BeamCollide(xRay3*, int* onTarget, xVec3*) {
    *onTarget = 0; // hook: until the final boss's beam (never aimed)
    return false;
}

void zNMEZorvath::RenderLightBeam(xVec3*, xVec3*, xVec3*, xVec3*, xVec3*, float, float, xColor_tag,
                                  float, float, float, float, int, int) {
    // hook: until the final boss's beam
}

void zNMEZorvath::RenderExtra() {
    flg_request |= NME_REQ_RENDER_EXTRA; // hook: until the final boss's beam
    RenderBucketGlow();
}
