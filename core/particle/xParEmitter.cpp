#include "core/particle/xParEmitter.h"

#include "core/base/xBaseKind.h"
#include "core/save/xSerial.h"

const xBaseKind xParEmitterKind = {
    .name = "ParticleEmitter",
    .baseType = BT_PARTICLE_EMITTER,
    .size = sizeof(xParEmitter),
    .init = xKindInit<xParEmitterInit>,
    .setup = [](xBase* b, xScene*) { xParEmitterSetup(xKindRecord<xParEmitter>(b)); },
    .update = xParEmitterUpdate,
};
