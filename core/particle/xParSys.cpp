#include "core/particle/xParSys.h"

#include "core/base/xBaseKind.h"
#include "core/save/xSerial.h"

const xBaseKind xParSysKind = {
    .name = "ParticleSystem",
    .baseType = BT_PARTICLE_SYSTEM,
    .size = sizeof(xParSys),
    .init = xKindInit<xParSysInit>,
    .setup = [](xBase* b, xScene*) { xParSysSetup(xKindRecord<xParSys>(b)); },
    .update = xParSysUpdate,
};
