#include "game/boss/zNMEZorvathRender.h"

#include "game/boss/zNMEZorvath.h"

namespace Zorvath {

uint32_t inPreRender = 0;

void BossPreRender() {
    // hook: until the final boss's rendering (the effects and the scope picture)
    if (me != nullptr)
        me->PostProcess(me->last_dt);
}

void HackScaleModel(RpAtomic*, float) {
    // hook: until the final boss's rendering
}

void HackScaleOffsets(void*, uint32_t, float) {
    // hook: until the final boss's rendering
}

int ExtractBoneInfluence(RpAtomic*, int*, RwMatrixTag*, int) {
    return 0; // hook: until the final boss's rendering
}

void ReflectBeforeAnimMatrices(xAnimPlay*, xQuat*, xVec3*, int) {
    // hook: until the final boss's rendering
}

void Crowd_RenderMaster(xEnt*) {
    // hook: until the final boss's crowd
}

void Crowd_RenderSlave(xEnt*) {
    // hook: until the final boss's crowd
}

void Crowd_UpdateSlave(xEnt*, xScene*, float) {
    // hook: until the final boss's crowd
}

int CmpCrowd(const void*, const void*) {
    return 0; // hook: until the final boss's crowd
}

} // namespace Zorvath

void zNMEZorvath::RenderInit() {
    // hook: until the final boss's rendering
}

void zNMEZorvath::RenderReset() {
    // hook: until the final boss's rendering and crowd
}

void zNMEZorvath::RenderDestroy() {
    // hook: until the final boss's rendering
}

void zNMEZorvath::Render() {
    zNMECommon::Render(); // hook: until the final boss's rendering
}

void zNMEZorvath::RenderBucketGlow() {
    // hook: until the final boss's rendering
}

void zNMEZorvath::BoneHistoryUpdate() {
    // hook: until the final boss's ghost trail
}
