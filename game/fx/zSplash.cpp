#include "game/fx/zSplash.h"

#include "core/mem/xMemMgr.h"
#include "core/pack/xST.h"
#include "core/particle/xParticleBatch.h"
#include "core/util/xUtil.h"

namespace {

constexpr int32_t kSplashEmitters = 64, kPlumeEmitters = 16, kBubbleEmitters = 16,
                  kChainEmitters = 32;
// Room each emitter of a list takes; the lists stay empty while no splash type exists.
constexpr uint32_t kEmitterBytes = 64;

int32_t sSystems[ZSPLASH_SYSTEMS] = {-1, -1, -1, -1, -1, -1};
RwTexture* sCone = nullptr;
// Slot 0 the cone; 1 mist, 2 ring, 3 streak, 4 plume, 5 unread, 6 trail, 7 drips. None is
// defined.
const uint32_t kTextureIds[8] = {};

struct emitterList {
    void* storage;
    int32_t count;
};
emitterList sSplashes{}, sPlumes{}, sBubbles{}, sChains{};

RwTexture* texture(int32_t slot) {
    const uint32_t id = kTextureIds[slot];
    return id != 0 ? static_cast<RwTexture*>(
                         xSTFindAssetOfType(id, xFourCC('R', 'W', 'T', 'X'), nullptr))
                   : nullptr;
}

// No splash type has particles to give these systems, so they never hold any.
int32_t keepAll(uint8_t*, int32_t count, ptank_pool&, void*, float) {
    return count;
}

struct systemRow {
    ptank_group_type group;
    int32_t textureSlot;
    uint32_t particleSize;
};
// Mist, ring, streak, plume, trail, drips, registered in this order.
constexpr systemRow kRows[ZSPLASH_SYSTEMS] = {
    {PGT_POS_COLOR_SIZE, 1, 48}, {PGT_COLOR_MAT, 2, 48}, {PGT_COLOR_MAT, 3, 64},
    {PGT_POS_COLOR_SIZE, 4, 48}, {PGT_COLOR_MAT, 6, 48}, {PGT_POS_COLOR_SIZE, 7, 48},
};

void* listStorage(int32_t n) {
    return xMemAlloc(gActiveHeap, kEmitterBytes * static_cast<uint32_t>(n), 16);
}

} // namespace

void zSplashSceneEnter() {
    sSplashes = sPlumes = sBubbles = sChains = emitterList{};
    for (int32_t& s : sSystems)
        s = -1;
    sCone = texture(0);
    for (int32_t i = 0; i < ZSPLASH_SYSTEMS; i++) {
        xParticleBatchSystem d{};
        d.format = kRows[i].group;
        d.texture = texture(kRows[i].textureSlot);
        d.src_blend = 5;
        d.dst_blend = 2;
        d.flags = 0;
        d.particle_size = kRows[i].particleSize;
        d.update = keepAll;
        d.user = nullptr;
        sSystems[i] = xParticleBatchAddSystem(d);
    }
    if (sCone != nullptr) {
        sSplashes.storage = listStorage(kSplashEmitters);
        sPlumes.storage = listStorage(kPlumeEmitters);
        sBubbles.storage = listStorage(kBubbleEmitters);
        sChains.storage = listStorage(kChainEmitters);
    }
}

// The systems and lists named this scene's data: none of them outlives it.
void zSplashSceneExit() {
    sSplashes = sPlumes = sBubbles = sChains = emitterList{};
    for (int32_t& s : sSystems)
        s = -1;
    sCone = nullptr;
}

void zSplashUpdate(float) {
    if (sSplashes.storage == nullptr)
        return;
}

void zSplashRender() {
    if (sSplashes.storage == nullptr)
        return;
}

int32_t zSplashSystemId(zSplashSystem which) {
    return which >= 0 && which < ZSPLASH_SYSTEMS ? sSystems[which] : -1;
}

bool zSplashHasEmitterStorage() {
    return sSplashes.storage != nullptr;
}
