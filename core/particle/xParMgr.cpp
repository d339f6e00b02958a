#include "core/particle/xParMgr.h"

#include "core/math/xMath3.h"
#include "core/particle/xParSys.h"
#include "core/render/xRenderBuffer.h"
#include "platform/render/iParMgr.h"

void xParMgrInit() {
    iParMgrHooks hooks{};
    hooks.buffer = &gRenderBuffer;
    hooks.sysTexture = [](void* sys) { return xParSysTexture(static_cast<xParSys*>(sys)); };
    hooks.euler = [](xMat3x3* o, float yaw, float pitch, float roll) {
        xMat3x3Euler(o, yaw, pitch, roll);
    };
    iParMgrSetHooks(hooks);
    iParMgrInit();
}
