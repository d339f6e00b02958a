/*
 * Shared behaviour of every level-placed particle generator. It builds the generator's base from
 * the asset record and files it under its id. Events and resets switch its on bit. Two helpers
 * serve emission: random direction spread and the attach entity lookup. The kind pointer set in
 * create is what event_handler checks before casting, so only generators built here respond.
 */
#include "game/fx/zParticleGenerator.h"

#include "core/base/xBaseKind.h"
#include "core/entity/xEnt.h"
#include "core/event/xEvent.h"
#include "core/math/xMath.h"
#include "core/math/xMath3.h"
#include "core/math/xRand.h"
#include "core/pack/xST.h"
#include "game/scene/zScene.h"
#include "host/os/hostOS.h"

// Made by the particle framework at scene enter, not by the scene's creation tables: the row
// names the kind so that whatever finds a generator by id can tell it is one.
const xBaseKind zParticleGeneratorKind = {
    .name = "Effect:particle_generator",
    .baseType = ZPARTICLE_GENERATOR_BASE_TYPE,
    .size = 0,
};

enum : uint32_t {
    EVENT_ON = 38,
    EVENT_OFF = 39,
};

void zParticleGenerator::reset() {
    // Only the on bit changes, copied from bit 0 of the record's flags; e.g. asset flags 0x03 turn
    // it on and 0x02 turn it off.
    flags = (flags & ~ZPARTICLE_GENERATOR_ON) | (asset->flags & 1u);
}

void zParticleGenerator::activate() {
    flags |= ZPARTICLE_GENERATOR_ON;
}

void zParticleGenerator::deactivate() {
    flags &= ~ZPARTICLE_GENERATOR_ON;
}

void zParticleGenerator::create(zParticleSystem& system, const zParticleAsset& a, xAssetView view) {
    xBaseInit(this, view.at<xBaseAsset>(0));
    asset = &a;
    asset_size = view.size;
    baseType = ZPARTICLE_GENERATOR_BASE_TYPE;
    kind = &zParticleGeneratorKind;
    flags = 0;
    eventFunc = event_handler;
    link = nullptr;
    if (linkCount != 0) {
        // Links follow the common part and the system's part; with a 0x20-byte system part they
        // start at 0x88.
        const uint32_t at = ZPARTICLE_ASSET_SIZE + static_cast<uint32_t>(system.get_asset_size());
        if (!xBaseSetLinks(this, view, at)) {
            const char* name = xSTAssetName(id);
            OSReport("particle generator %s: %u links do not fit in its %u bytes; none kept\n",
                     name != nullptr ? name : "(unnamed)", static_cast<unsigned>(a.linkCount),
                     static_cast<unsigned>(view.size));
        }
    }
    zSceneObjHashtableAdd(id, this);
}

int32_t zParticleGenerator::event_handler(xBase*, xBase* to, uint32_t event, const float*,
                                          xParamWidget, uint32_t) {
    // The kind check makes the static cast below valid; any other target is ignored, and every
    // event returns 0.
    if (to == nullptr || to->kind != &zParticleGeneratorKind)
        return 0;
    zParticleGenerator* g = static_cast<zParticleGenerator*>(to);
    switch (event) {
    case XEVENT_RESET:
        g->reset();
        break;
    case EVENT_ON:
        g->activate();
        break;
    case EVENT_OFF:
        g->deactivate();
        break;
    default:
        break;
    }
    return 0;
}

void zParticleGenerator::perturb_dir(xVec3& dir, float angle) {
    xVec3 a;
    float* v[3] = {&a.x, &a.y, &a.z};
    for (float* p : v)
        *p = angle * (static_cast<float>(xrand_RandomInt32()) / 4294967296.0f) - angle * 0.5f;
    xMat3x3 m;
    xMat3x3Euler(&m, &a);
    // Copied so the multiply never reads the vector it is writing.
    const xVec3 in = dir;
    xMat3x3LMulVec(&dir, &m, &in);
}

xEnt* zParticleGenerator::get_attach_entity(const zParticleAsset& asset) {
    // Mode 0 (fixed) and any unknown mode give no entity.
    if (asset.attachMode != 1 && asset.attachMode != 2)
        return nullptr;
    // The id names a scene object; only a live entity of an entity kind has a model to follow.
    xBase* b = zSceneFindObject(asset.attachEntity);
    if (b == nullptr || b->kind == nullptr || !(b->kind->flags & XKIND_ENTITY) || !xBaseIsEntity(b))
        return nullptr;
    xEnt* ent = xEntFromBase(b);
    return ent->model != nullptr ? ent : nullptr;
}
