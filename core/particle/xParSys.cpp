#include "core/particle/xParSys.h"

#include "core/base/xBaseKind.h"
#include "core/pack/xST.h"
#include "core/util/xUtil.h"
#include "core/save/xSerial.h"

const xBaseKind xParSysKind = {
    .name = "ParticleSystem",
    .baseType = BT_PARTICLE_SYSTEM,
    .size = sizeof(xParSys),
    .init = xKindInit<xParSysInit>,
    .setup = [](xBase* b, xScene*) { xParSysSetup(xKindRecord<xParSys>(b)); },
    .update = xParSysUpdate,
};

RwTexture* xParSysTexture(const xParSys* sys) {
    if (sys == nullptr)
        return nullptr;
    const xAssetView asset(const_cast<void*>(sys->asset), sys->assetSize);
    const be<uint32_t>* id = asset.at<be<uint32_t>>(16);
    if (id == nullptr || id->get() == 0)
        return nullptr;
    return static_cast<RwTexture*>(
        xSTFindAssetOfType(id->get(), xFourCC('R', 'W', 'T', 'X'), nullptr));
}
