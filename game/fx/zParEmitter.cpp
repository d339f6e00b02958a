#include "game/fx/zParEmitter.h"

#include "core/str/xString.h"
#include "core/particle/xParEmitter.h"
#include "game/scene/zScene.h"

xParEmitter* zParEmitterFind(uint32_t id) {
    xBase* b = zSceneFindObject(id);
    // The object's kind, not its base-type byte from data, says how its record is laid out.
    if (b == nullptr || b->kind != &xParEmitterKind)
        return nullptr;
    return reinterpret_cast<xParEmitter*>(b);
}

xParEmitter* zParEmitterFind(const char* name) {
    return name != nullptr ? zParEmitterFind(xStrHash(name)) : nullptr;
}
