#include "core/particle/xParMgr.h"

#include "core/math/xMath3.h"
#include "core/particle/xParSys.h"
#include "core/render/xRenderBuffer.h"
#include "host/os/hostOS.h"
#include "platform/render/iParMgr.h"

namespace {
bool sPoolThreaded = false;
// Particles alive when a run was switched off stay on the lists of that run's groups, which
// nothing walks again: a new run takes the whole pool back, or every run in one process would
// start with fewer particles than the one before.
const bool sPowerOnHooked = hostAddPowerOnHook([] { sPoolThreaded = false; });
} // namespace

void xParMgrThreadPool() {
    gParDead = nullptr;
    for (xPar& p : gParPool) {
        p.prev = nullptr;
        p.next = gParDead;
        gParDead = &p;
    }
    sPoolThreaded = true;
}

void xParMgrInit() {
    if (!sPoolThreaded)
        xParMgrThreadPool();
    iParMgrHooks hooks{};
    hooks.buffer = &gRenderBuffer;
    hooks.sysTexture = [](void* sys) { return xParSysTexture(static_cast<xParSys*>(sys)); };
    hooks.euler = [](xMat3x3* o, float yaw, float pitch, float roll) {
        xMat3x3Euler(o, yaw, pitch, roll);
    };
    iParMgrSetHooks(hooks);
    iParMgrInit();
}

void xParMgrUpdate(float dt) {
    iParMgrUpdate(dt);
}

void xParMgrRender() {
    iParMgrRender();
}
