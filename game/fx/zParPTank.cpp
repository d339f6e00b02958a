/*
 * Runs the scene's particle tanks: a fixed table of slots, filled by zParPTankInit in the order
 * sparkle, menu bubbles, bubbles, steam, effects particles, plus an optional snow slot from
 * zParPTankRegisterSnow. Each slot carries its own update function; the bubble and effects tanks
 * also keep a motion array whose entry k belongs to tank particle k, so every removal swaps the
 * last particle into the hole in both places. Snow flakes live in their own array and are drawn
 * each frame through a pool client, not through their slot's atomic. Request counters record every
 * spawn call, kept or dropped, and zParPTankExit releases what zParPTankInit built.
 */
#include "game/fx/zParPTank.h"

#include "core/math/xRand.h"
#include "core/mem/xMemMgr.h"
#include "core/model/xModel.h"
#include "core/pack/xST.h"
#include "core/particle/xPTankPool.h"
#include "core/util/xUtil.h"
#include "game/zGameScreenTransition.h"
#include "game/zGameState.h"
#include "game/zGlobals.h"
#include "host/gfx/hostRpPTank.h"
#include "host/gfx/hostRwCamera.h"
#include "host/gfx/hostRwEngine.h"
#include "host/gfx/hostRwFrame.h"
#include "host/gfx/hostRwMatrix.h"
#include "host/gfx/hostRwRaster.h"
#include "platform/system/iSystem.h"

#include <cmath>
#include <cstring>

uint32_t gPTankDisable = 0;

// Points at sPTank while the scene's own table is in use; zParPTankRegisterSnow and zParPTankExit
// compare against sPTank to tell it from a table set elsewhere, and gNumParPTank counts the slots
// handed out.
zParPTank* gParPTank = nullptr;
uint32_t gNumParPTank = 0;

zParPTank* sSparklePTank = nullptr;
zParPTank* sMenuBubblePTank = nullptr;
zParPTank* sBubblePTank = nullptr;
zParPTank* sSteamPTank = nullptr;
zParPTank* sEffectsParticlePTank = nullptr;
zParPTank* sSnowPTank = nullptr;

namespace {

// Fixed storage for ZPARPTANK_MAX tanks, handed out front to back by takeSlot.
zParPTank sPTank[ZPARPTANK_MAX];

// Motion arrays indexed like their tank's particles; sSparkleData belongs to the effects-particle
// tank, not the sparkle tank, as zParPTankMotionData shows.
zParPTankMotion* sMenuBubbleData = nullptr;
zParPTankMotion* sBubbleData = nullptr;
zParPTankMotion* sSparkleData = nullptr;

// Allocated on gActiveHeap by zParPTankRegisterSnow; the pool client is the path snow takes to the
// screen.
zParPTankSnowFlake* sSnowParticles = nullptr;
ptank_pool_client sSnowPool(PGT_POS_COLOR_SIZE_UV2);

// The sparkle and the effects-particle tanks step on one shared clock.
float sSparkleAnimTime = 0.0f;
float sSteamAnimTime = 0.0f;

constexpr float kSparkleSize = 0.3f;
constexpr float kSteamSize = 0.4f;
constexpr float kEffectsParticlesSize = 0.1f;
constexpr float kSparkleLife = 2.0f;
constexpr float kSparkleDamp = 0.35f;
constexpr float kSnowLife = 3.0f;
constexpr float kBubbleLife = 1.75f;
constexpr float kBubbleDamp = 0.95f;
constexpr float kBubbleRise = 3.0f;
// Width of one atlas column: eight columns span u from 0 to 1, so a particle stepped one column at
// a time from u 0 leaves after eight steps.
constexpr float kCell = 0.125f;

// Bubbles keep colour and size per particle; sprite tanks keep only position and texture
// coordinates and take colour and size from the constants createAtomic sets.
constexpr RwUInt32 kBubbleFormat = rpPTANKDFLAGARRAY | rpPTANKDFLAGPOSITION | rpPTANKDFLAGCOLOR |
                                   rpPTANKDFLAGSIZE | rpPTANKDFLAGVTX2TEXCOORDS;
constexpr RwUInt32 kSpriteFormat =
    rpPTANKDFLAGARRAY | rpPTANKDFLAGPOSITION | rpPTANKDFLAGVTX2TEXCOORDS;

// Bubbles and snow are looks only: their draws come from the effects' generator, so the
// game's own sequence (and with it every run of a pad script) stays what it is whatever
// bubbles a scene shows.
float uniform() {
    // Scales the unsigned 32-bit draw by 2^-32, so a draw of 2147483648 gives 0.5.
    return static_cast<float>(static_cast<double>(xrand_RandomInt32()) * (1.0 / 4294967296.0));
}

// One animation step lasts two vblanks; sprite clocks advance a column each time they reach it.
float animStep() {
    return 2.0f * SECS_PER_VBLANK;
}

// A texture asset by id; null when it is not loaded or the id names another kind of asset.
RwTexture* textureAsset(uint32_t id) {
    return static_cast<RwTexture*>(xSTFindAssetOfType(id, xFourCC('R', 'W', 'T', 'X'), nullptr));
}

// The atomic of a tank: a frame at the origin, the texture, additive blending with vertex
// alpha, and the constant colour and size of a tank that keeps none per particle.
RpAtomic* createAtomic(uint32_t capacity, RwUInt32 format, RwTexture* texture, float constSize) {
    // The filter is set on the shared texture itself, before the atomic exists.
    RwTextureSetFilterMode(texture, rwFILTERLINEAR);
    RpAtomic* atomic = RpPTankAtomicCreate(static_cast<RwInt32>(capacity), format, 0);
    if (atomic == nullptr)
        return nullptr;
    RwFrame* frame = RwFrameCreate();
    // A failed frame takes the new atomic with it, so a caller never gets a half-built atomic.
    if (frame == nullptr) {
        RpPTankAtomicDestroy(atomic);
        return nullptr;
    }
    RwMatrixSetIdentity(RwFrameGetMatrix(frame));
    RpAtomicSetFrame(atomic, frame);
    // Bubbles pass 0 and so skip the constants, since they write colour and size per particle.
    if (constSize > 0.0f) {
        const RwRGBA white = {255, 255, 255, 255};
        const RwV2d size = {constSize, constSize};
        RpPTankAtomicSetConstantColor(atomic, &white);
        RpPTankAtomicSetConstantSize(atomic, &size);
    }
    RpMaterialSetTexture(RpPTankAtomicGetMaterial(atomic), texture);
    // Additive blending: the source weighted by its alpha is added to what is already drawn.
    RpPTankAtomicSetBlendModes(atomic, rwBLENDSRCALPHA, rwBLENDONE);
    RpPTankAtomicSetVertexAlpha(atomic, 1);
    *hostRpPTankInternalFlags(atomic) |= rpPTANKIFLAGALPHABLENDING;
    // Every tank starts empty; finish later sets the count to num_particles.
    RpPTankAtomicSetActiveParticlesCount(atomic, 0);
    return atomic;
}

void destroyAtomic(RpAtomic* atomic) {
    if (atomic == nullptr)
        return;
    // The frame was made by createAtomic, so it is detached and destroyed along with its atomic.
    RwFrame* frame = RpAtomicGetFrame(atomic);
    RpAtomicSetFrame(atomic, nullptr);
    if (frame != nullptr)
        RwFrameDestroy(frame);
    RpPTankAtomicDestroy(atomic);
}

zParPTank* takeSlot(uint32_t flags, void (*update)(zParPTank*, float), uint32_t capacity) {
    // Slots go out in order; zParPTankRegisterSnow checks ZPARPTANK_MAX before calling, and
    // zParPTankInit takes its five from a table it has just emptied.
    zParPTank* t = &sPTank[gNumParPTank++];
    *t = zParPTank{flags, update, nullptr, 0, capacity};
    return t;
}

zParPTankMotion* allocMotion(uint32_t capacity) {
    // The size is widened to size_t before the multiply so a large capacity cannot wrap 32 bits.
    const size_t bytes = static_cast<size_t>(capacity) * sizeof(zParPTankMotion);
    auto* data = static_cast<zParPTankMotion*>(RwMalloc(bytes, 0));
    // Zeroed so every entry starts with zero velocity and life.
    if (data != nullptr)
        std::memset(data, 0, bytes);
    return data;
}

// A bubble tank: per-particle colour and size, and its motion data. False without the
// texture (or memory): no atomic, no data.
bool bubbleCreate(zParPTank* tank, zParPTankMotion*& data) {
    RwTexture* texture = textureAsset(ZPARPTANK_ATLAS_ID);
    if (texture == nullptr)
        return false;
    // On any failure the tank keeps a null atomic, and the bubble update then returns at once.
    tank->ptank = createAtomic(tank->capacity, kBubbleFormat, texture, 0.0f);
    if (tank->ptank == nullptr)
        return false;
    data = allocMotion(tank->capacity);
    if (data == nullptr) {
        destroyAtomic(tank->ptank);
        tank->ptank = nullptr;
        return false;
    }
    return true;
}

// The locked arrays of a tank; `ok` is false when a lock the caller asked for failed.
struct locked {
    // Unrequested locks stay zeroed with null data, which move() skips.
    RpPTankLockStruct pos{}, color{}, size{}, uv{};
    bool ok = true;

    locked(RpAtomic* atomic, bool colorAndSize) {
        // A failed lock only marks `ok`; later locks are still tried, and callers unlock the
        // atomic before returning.
        const auto lock = [&](RpPTankLockStruct& l, RwUInt32 flag) {
            if (!RpPTankAtomicLock(atomic, &l, flag, rpPTANKLOCKWRITE) || l.data == nullptr)
                ok = false;
        };
        lock(pos, rpPTANKDFLAGPOSITION);
        if (colorAndSize) {
            lock(color, rpPTANKDFLAGCOLOR);
            lock(size, rpPTANKDFLAGSIZE);
        }
        lock(uv, rpPTANKDFLAGVTX2TEXCOORDS);
    }
    // Each array has its own stride, so element k sits at data plus k times that stride.
    template <class T> T* at(const RpPTankLockStruct& l, uint32_t k) const {
        return reinterpret_cast<T*>(l.data + static_cast<size_t>(k) * l.stride);
    }
    RwV3d* p(uint32_t k) const { return at<RwV3d>(pos, k); }
    RwRGBA* c(uint32_t k) const { return at<RwRGBA>(color, k); }
    RwV2d* s(uint32_t k) const { return at<RwV2d>(size, k); }
    RwTexCoords* t(uint32_t k) const { return at<RwTexCoords>(uv, k); }
    // Moves slot `from`'s fields into slot `to`.
    void move(uint32_t from, uint32_t to) const {
        for (const RpPTankLockStruct* l : {&pos, &color, &size, &uv})
            if (l->data != nullptr)
                std::memcpy(l->data + static_cast<size_t>(to) * l->stride,
                            l->data + static_cast<size_t>(from) * l->stride,
                            static_cast<size_t>(l->stride));
    }
};

void finish(zParPTank* tank) {
    // Unlocks, flags that the active count changed, then hands the tank's count to the atomic.
    RpPTankAtomicUnlock(tank->ptank);
    *hostRpPTankInternalFlags(tank->ptank) |= rpPTANKIFLAGACTNUMCHG;
    RpPTankAtomicSetActiveParticlesCount(tank->ptank, static_cast<RwInt32>(tank->num_particles));
}

// Where the distance limit of a spawn is measured from: the camera in play, else the first
// requested position.
xVec3 referencePoint(const xVec3* first) {
    RwCamera* cam = RwCameraGetCurrentCamera();
    // Outside play (menus, for instance) the reference is the first position itself, so that one
    // always passes the distance test.
    if (gGameState == eGameState_Play && cam != nullptr) {
        RwFrame* frame = RwCameraGetFrame(cam);
        if (frame != nullptr) {
            const RwMatrix* m = RwFrameGetLTM(frame);
            return {m->pos.x, m->pos.y, m->pos.z};
        }
    }
    return *first;
}

float dist2(const xVec3& a, const xVec3& b) {
    const float dx = a.x - b.x, dy = a.y - b.y, dz = a.z - b.z;
    return dx * dx + dy * dy + dz * dz;
}

// Sprite tanks (sparkle, steam): one column a step; off the row's end the particle goes.
void stepSprites(zParPTank* tank) {
    // Sprite tanks lock only positions and texture coordinates.
    locked l(tank->ptank, false);
    if (!l.ok) {
        RpPTankAtomicUnlock(tank->ptank);
        return;
    }
    // Removal swaps the last particle into slot k and leaves k where it is, so the moved particle
    // is stepped in the same pass.
    for (uint32_t k = 0; k < tank->num_particles;) {
        RwTexCoords* uv = l.t(k);
        uv[0].u += kCell;
        uv[1].u += kCell;
        if (uv[0].u >= 1.0f) {
            l.move(tank->num_particles - 1, k);
            tank->num_particles--;
            continue;
        }
        k++;
    }
    finish(tank);
}

// Count every particle requested, including those dropped for pause, room or distance; nothing in
// this file resets them.
uint32_t sBubblesAsked = 0;
uint32_t sSnowAsked = 0;
uint32_t sEffectsAsked = 0;
xVec3 sLastEffectsPos{}, sLastEffectsVel{};

} // namespace

void zParPTankSparkleCreate(zParPTank* tank, unsigned int capacity,
                            void (*update)(zParPTank*, float)) {
    *tank = zParPTank{0, update, nullptr, 0, capacity};
    RwTexture* texture = textureAsset(ZPARPTANK_ATLAS_ID);
    if (texture == nullptr)
        return;
    tank->ptank = createAtomic(capacity, kSpriteFormat, texture, kSparkleSize);
    // Starts the clock the sparkle and effects tanks share.
    sSparkleAnimTime = 0.0f;
}

void zParPTankSteamCreate(zParPTank* tank, unsigned int capacity,
                          void (*update)(zParPTank*, float)) {
    *tank = zParPTank{0, update, nullptr, 0, capacity};
    RwTexture* texture = textureAsset(ZPARPTANK_STEAM_ID);
    if (texture == nullptr)
        return;
    tank->ptank = createAtomic(capacity, kSpriteFormat, texture, kSteamSize);
    sSteamAnimTime = 0.0f;
}

void zParPTankEffectsParticleCreate(zParPTank* tank, unsigned int capacity,
                                    void (*update)(zParPTank*, float)) {
    *tank = zParPTank{0, update, nullptr, 0, capacity};
    RwTexture* texture = textureAsset(ZPARPTANK_ATLAS_ID);
    if (texture == nullptr)
        return;
    tank->ptank = createAtomic(capacity, kSpriteFormat, texture, kEffectsParticlesSize);
    if (tank->ptank == nullptr)
        return;
    // The effects tank's motion array is the one named sSparkleData.
    sSparkleData = allocMotion(capacity);
    if (sSparkleData == nullptr) {
        destroyAtomic(tank->ptank);
        tank->ptank = nullptr;
    }
}

void zParPTankInit() {
    // The previous scene's exit gave everything back; what a caller left without one is
    // forgotten, never destroyed twice.
    gParPTank = sPTank;
    gNumParPTank = 0;
    sMenuBubbleData = sBubbleData = sSparkleData = nullptr;
    sSnowPTank = nullptr;
    sSnowParticles = nullptr;

    // The call order fixes the slots: 0 sparkle, 1 menu bubbles, 2 bubbles, 3 steam, 4 effects.
    sSparklePTank = takeSlot(0, zParPTankSparkleUpdate, ZPARPTANK_SPARKLES);
    zParPTankSparkleCreate(sSparklePTank, ZPARPTANK_SPARKLES, zParPTankSparkleUpdate);

    sMenuBubblePTank = takeSlot(0, zParPTankBubbleUpdate, ZPARPTANK_MENU_BUBBLES);
    bubbleCreate(sMenuBubblePTank, sMenuBubbleData);
    // The menu bubble and effects tanks are the only ones given the paused flags, set after
    // creation over takeSlot's 0.
    sMenuBubblePTank->flags = ZPARPTANK_UPDATE_PAUSED | ZPARPTANK_RENDER_PAUSED;

    sBubblePTank = takeSlot(0, zParPTankBubbleUpdate, ZPARPTANK_BUBBLES);
    bubbleCreate(sBubblePTank, sBubbleData);

    sSteamPTank = takeSlot(0, zParPTankSteamUpdate, ZPARPTANK_STEAM);
    zParPTankSteamCreate(sSteamPTank, ZPARPTANK_STEAM, zParPTankSteamUpdate);

    sEffectsParticlePTank = takeSlot(0, zParPTankEffectsParticleUpdate, ZPARPTANK_EFFECTS);
    zParPTankEffectsParticleCreate(sEffectsParticlePTank, ZPARPTANK_EFFECTS,
                                   zParPTankEffectsParticleUpdate);
    sEffectsParticlePTank->flags = ZPARPTANK_UPDATE_PAUSED | ZPARPTANK_RENDER_PAUSED;
}

zParPTank* zParPTankRegisterSnow() {
    // A null table means no scene prepared one, so snow builds the standard table first.
    if (gParPTank != sPTank) {
        // A table the scene did not prepare (a test's own, say) is left alone.
        if (gParPTank != nullptr)
            return nullptr;
        zParPTankInit();
    }
    if (gNumParPTank >= ZPARPTANK_MAX)
        return nullptr;
    // Storage is allocated before the slot is taken, so a failed allocation uses up no slot.
    void* storage = xMemAlloc(gActiveHeap, ZPARPTANK_SNOW * sizeof(zParPTankSnowFlake), 0);
    if (storage == nullptr)
        return nullptr;
    sSnowPTank = takeSlot(0, zParPTankSnowUpdate, ZPARPTANK_SNOW);
    // The pool is rebuilt from scratch, then given the atlas and additive blending like the other
    // tanks.
    sSnowPool = ptank_pool_client(PGT_POS_COLOR_SIZE_UV2);
    sSnowPool.texture = textureAsset(ZPARPTANK_ATLAS_ID);
    sSnowPool.src_blend = rwBLENDSRCALPHA;
    sSnowPool.dst_blend = rwBLENDONE;
    sSnowPool.flags = 0;
    sSnowParticles = static_cast<zParPTankSnowFlake*>(storage);
    return sSnowPTank;
}

void zParPTankExit() {
    // The loop runs only for the scene's own table; atomics of a table set elsewhere are left
    // untouched.
    for (uint32_t i = 0; gParPTank == sPTank && i < gNumParPTank; i++) {
        destroyAtomic(sPTank[i].ptank);
        sPTank[i] = zParPTank{};
    }
    // The motion arrays are freed whichever table is in use.
    for (zParPTankMotion** data : {&sMenuBubbleData, &sBubbleData, &sSparkleData}) {
        if (*data != nullptr)
            RwFree(*data);
        *data = nullptr;
    }
    if (gParPTank == sPTank) {
        gParPTank = nullptr;
        gNumParPTank = 0;
    }
    sSparklePTank = sMenuBubblePTank = sBubblePTank = nullptr;
    sSteamPTank = sEffectsParticlePTank = sSnowPTank = nullptr;
    sSnowParticles = nullptr;
    sSnowPool = ptank_pool_client(PGT_POS_COLOR_SIZE_UV2);
}

// Matched by address; sparkle, steam and snow tanks have no motion array, so they get null.
zParPTankMotion* zParPTankMotionData(const zParPTank* tank) {
    if (tank == nullptr)
        return nullptr;
    if (tank == sBubblePTank)
        return sBubbleData;
    if (tank == sMenuBubblePTank)
        return sMenuBubbleData;
    if (tank == sEffectsParticlePTank)
        return sSparkleData;
    return nullptr;
}

zParPTankSnowFlake* zParPTankSnowFlakes() {
    return sSnowParticles;
}

// ---- Bubbles ----------------------------------------------------------------------------

namespace {

void spawnBubbles(xVec3* pos, xVec3* vel, unsigned int count, float scale, zParPTank* tank) {
    // Only the two bubble tanks have bubble motion data.
    if (tank == nullptr || (tank != sBubblePTank && tank != sMenuBubblePTank))
        return;
    zParPTankMotion* data = zParPTankMotionData(tank);
    if (tank->ptank == nullptr || data == nullptr || pos == nullptr || vel == nullptr)
        return;
    const xEnt* player = globals.player.ent;
    if (player == nullptr || player->model == nullptr || player->model->Mat == nullptr)
        return;
    // With capacity 100, 95 live and count 10, n is 5: only pos[0..4] are considered, and those
    // beyond the distance limit are skipped without others taking their place.
    const uint32_t room = tank->capacity - tank->num_particles;
    const uint32_t n = count < room ? count : room;
    if (n == 0)
        return;
    locked l(tank->ptank, true);
    if (!l.ok) {
        RpPTankAtomicUnlock(tank->ptank);
        return;
    }
    const xVec3 ref = referencePoint(&pos[0]);
    // No distance limit while a screen-transition camera is set.
    const bool limited = sGameScreenTransCam == nullptr;
    for (uint32_t i = 0; i < n; i++) {
        // 5625 is 75 squared: bubbles more than 75 units from the reference are skipped.
        if (limited && dist2(pos[i], ref) > 5625.0f)
            continue;
        const uint32_t k = tank->num_particles++;
        *l.p(k) = {pos[i].x, pos[i].y, pos[i].z};
        data[k] = {vel[i], kBubbleLife};
        RwTexCoords* uv = l.t(k);
        // Atlas row from v 0.625 to 0.75; the update slides u along it.
        uv[0] = {0.0f, 0.625f};
        uv[1] = {0.125f, 0.75f};
        // Size is scale times a value from 0.1 to 0.25.
        const float s = scale * (0.1f + 0.15f * uniform());
        *l.s(k) = {s, s};
        *l.c(k) = {128, 128, 128, 255};
    }
    finish(tank);
}

} // namespace

void zParPTankSpawnBubbles(xVec3* pos, xVec3* vel, unsigned int count, float scale) {
    // Counted before the pause test, so requests made while paused still show in
    // zParPTankBubblesSpawned.
    sBubblesAsked += count;
    if (zGameIsPaused())
        return;
    spawnBubbles(pos, vel, count, scale, sBubblePTank);
}

void zParPTankSpawnBubbles(xVec3* pos, xVec3* vel, unsigned int count, float scale,
                           zParPTank* tank) {
    // Only requests aimed at the main bubble tank are counted.
    if (tank != nullptr && tank == sBubblePTank)
        sBubblesAsked += count;
    spawnBubbles(pos, vel, count, scale, tank);
}

void zParPTankSpawnMenuBubbles(xVec3* pos, xVec3* vel, unsigned int count) {
    spawnBubbles(pos, vel, count, 1.0f, sMenuBubblePTank);
}

int zParPTankBubblesAvailable() {
    if (sBubblePTank == nullptr)
        return 0;
    return static_cast<int>(sBubblePTank->capacity - sBubblePTank->num_particles);
}

void zParPTankBubbleUpdate(zParPTank* tank, float dt) {
    zParPTankMotion* data = zParPTankMotionData(tank);
    if (tank == nullptr || tank->ptank == nullptr || data == nullptr)
        return;
    locked l(tank->ptank, true);
    if (!l.ok) {
        RpPTankAtomicUnlock(tank->ptank);
        return;
    }
    // Damping is given per 60 Hz frame and raised to 60·dt: at dt 1/30 the factor is 0.95² =
    // 0.9025, matching two 60 Hz frames.
    const float damp = static_cast<float>(
        std::pow(static_cast<double>(kBubbleDamp), 60.0 * static_cast<double>(dt)));
    for (uint32_t k = 0; k < tank->num_particles;) {
        zParPTankMotion& m = data[k];
        m.life -= dt;
        RwV3d* p = l.p(k);
        p->x += m.vel.x * dt;
        p->y += m.vel.y * dt;
        p->z += m.vel.z * dt;
        m.vel.x *= damp;
        // The upward push is added before damping, so it is damped with the rest.
        m.vel.y = (m.vel.y + kBubbleRise * dt) * damp;
        m.vel.z *= damp;
        // frame = int(8·life/1.75): life 1.75 gives 8 and u 0, life 0.875 gives 4 and u 0.5, life
        // 0.21875 gives 1 and u 0.875; below that the column stays at the last one written.
        if (m.life > 0.21875f) {
            const int frame = static_cast<int>(8.0f * m.life / kBubbleLife);
            RwTexCoords* uv = l.t(k);
            uv[0].u = 1.0f - kCell * static_cast<float>(frame);
            uv[1].u = uv[0].u + kCell;
        }
        // Fades in while life runs from 1.75 to 1.575 and out over the last 0.7: at life 1.6625,
        // alpha = 255·0.0875/0.175 = 127.5, stored as 127.
        const float t = m.life > 0.0f ? m.life : 0.0f;
        float alpha = 255.0f;
        if (t > 1.575f)
            alpha = 255.0f * (kBubbleLife - t) / 0.175f;
        else if (t < 0.7f)
            alpha = 255.0f * t / 0.7f;
        l.c(k)->alpha = static_cast<RwUInt8>(static_cast<int>(alpha));
        bool popped = false;
        // Between life 0.5 and 1.2 each update gives a bubble about a 4 percent chance to pop
        // early.
        if (m.life > 0.5f && m.life < 1.2f)
            popped = uniform() > 0.96f;
        // Motion data moves with the tank slot so entry k keeps describing particle k.
        if (popped || m.life < 0.0f) {
            const uint32_t last = tank->num_particles - 1;
            l.move(last, k);
            data[k] = data[last];
            tank->num_particles--;
            continue;
        }
        k++;
    }
    finish(tank);
}

// ---- Sparkle, steam and effects particles ------------------------------------------------

void zParPTankSparkleUpdate(zParPTank* tank, float dt) {
    if (tank == nullptr || tank->ptank == nullptr)
        return;
    // One column step per call at most; subtracting one step keeps the remainder for the next
    // call.
    sSparkleAnimTime += dt;
    if (sSparkleAnimTime < animStep())
        return;
    stepSprites(tank);
    sSparkleAnimTime -= animStep();
}

void zParPTankSteamUpdate(zParPTank* tank, float dt) {
    if (tank == nullptr || tank->ptank == nullptr)
        return;
    const RwV2d size = {kSteamSize, kSteamSize};
    // The constant size is set again on each update.
    RpPTankAtomicSetConstantSize(tank->ptank, &size);
    sSteamAnimTime += dt;
    if (sSteamAnimTime < animStep())
        return;
    stepSprites(tank);
}

void zParPTankSpawnEffectsParticles(const xVec3* pos, const xVec3* vel, uint32_t count) {
    if (count == 0 || pos == nullptr || vel == nullptr)
        return;
    sEffectsAsked += count;
    // The last pair requested is recorded before any tank test, so zParPTankLastEffectsParticle
    // reports it even when nothing is spawned.
    sLastEffectsPos = pos[count - 1];
    sLastEffectsVel = vel[count - 1];
    zParPTank* tank = sEffectsParticlePTank;
    if (tank == nullptr || tank->ptank == nullptr || sSparkleData == nullptr)
        return;
    const uint32_t room = tank->capacity - tank->num_particles;
    const uint32_t n = count < room ? count : room;
    if (n == 0)
        return;
    locked l(tank->ptank, false);
    if (!l.ok) {
        RpPTankAtomicUnlock(tank->ptank);
        return;
    }
    const xVec3 ref = referencePoint(&pos[0]);
    const bool limited = sGameScreenTransCam == nullptr;
    for (uint32_t i = 0; i < n; i++) {
        // 900 is 30 squared: effects particles more than 30 units from the reference are skipped.
        if (limited && dist2(pos[i], ref) > 900.0f)
            continue;
        const uint32_t k = tank->num_particles++;
        *l.p(k) = {pos[i].x, pos[i].y, pos[i].z};
        sSparkleData[k] = {vel[i], kSparkleLife};
        RwTexCoords* uv = l.t(k);
        // Atlas row from v 0.5 to 0.625.
        uv[0] = {0.0f, 0.5f};
        uv[1] = {0.125f, 0.625f};
    }
    finish(tank);
}

void zParPTankEffectsParticleUpdate(zParPTank* tank, float dt) {
    if (tank == nullptr || tank->ptank == nullptr || sSparkleData == nullptr)
        return;
    // The sparkle update adds dt to this same clock, so both tanks move it.
    sSparkleAnimTime += dt;
    if (sSparkleAnimTime < animStep())
        return;
    // An empty tank returns before locking the atomic.
    if (tank->num_particles == 0)
        return;
    locked l(tank->ptank, false);
    if (!l.ok) {
        RpPTankAtomicUnlock(tank->ptank);
        return;
    }
    const float damp = static_cast<float>(
        std::pow(static_cast<double>(kSparkleDamp), 60.0 * static_cast<double>(dt)));
    for (uint32_t k = 0; k < tank->num_particles;) {
        zParPTankMotion& m = sSparkleData[k];
        m.life -= dt;
        RwV3d* p = l.p(k);
        p->x += m.vel.x * dt;
        p->y += m.vel.y * dt;
        p->z += m.vel.z * dt;
        m.vel = m.vel * damp;
        RwTexCoords* uv = l.t(k);
        uv[0].u += kCell;
        uv[1].u += kCell;
        // A particle goes after eight column steps from u 0, or sooner when its 2-second life runs
        // out.
        if (uv[0].u >= 1.0f || m.life < 0.0f) {
            const uint32_t last = tank->num_particles - 1;
            l.move(last, k);
            sSparkleData[k] = sSparkleData[last];
            tank->num_particles--;
            continue;
        }
        k++;
    }
    finish(tank);
    sSparkleAnimTime -= animStep();
}

// ---- Snow -------------------------------------------------------------------------------

void zParPTankSpawnSnow(const xVec3* pos, const xVec3* vel, uint32_t count) {
    // Counted before the pause and null tests, like the bubble requests.
    sSnowAsked += count;
    if (zGameIsPaused() || pos == nullptr || vel == nullptr)
        return;
    zParPTank* tank = sSnowPTank;
    // Without the atlas no flake could be drawn: none is kept.
    if (tank == nullptr || sSnowParticles == nullptr || sSnowPool.texture == nullptr)
        return;
    const uint32_t old = tank->num_particles;
    const uint32_t room = tank->capacity - old;
    // The count is clamped to room; flake j takes pos[j - old], so only the first entries of the
    // request are used.
    tank->num_particles = old + (count < room ? count : room);
    uint32_t i = 0;
    for (uint32_t j = old; j < tank->num_particles; j++, i++) {
        zParPTankSnowFlake& f = sSnowParticles[j];
        f.pos = pos[i];
        f.vel = vel[i];
        f.life = kSnowLife;
        // Flake size ranges from 0.15 to 0.30.
        f.size = 0.15f + 0.15f * uniform();
        // Bits 13 to 15 of a draw pick one of eight columns, a left edge from 0 to 0.875.
        f.left = kCell * static_cast<float>((xrand_RandomInt32() >> 13) & 7);
    }
}

void zParPTankSnowUpdate(zParPTank* tank, float dt) {
    if (tank == nullptr || sSnowParticles == nullptr)
        return;
    const float L = kSnowLife;
    // The pool starts each frame with no atomic.
    sSnowPool.ptank = nullptr;
    sSnowPool.used = 65535;
    // Without a render camera every flake stays alive, but none is drawn.
    RwCamera* camera = globals.camera.render_camera;
    uint32_t live = tank->num_particles;
    for (uint32_t k = 0; k < live;) {
        zParPTankSnowFlake& f = sSnowParticles[k];
        f.life -= dt;
        // A dead flake is replaced by the last live one and k stays, so that flake is updated in
        // this pass.
        if (f.life <= 0.0f) {
            f = sSnowParticles[--live];
            continue;
        }
        f.pos = f.pos + f.vel * dt;
        const RwSphere sphere = {{f.pos.x, f.pos.y, f.pos.z}, f.size};
        // Flakes outside the view stay alive without taking a pool block.
        if (camera == nullptr || RwCameraFrustumTestSphere(camera, &sphere) == rwSPHEREOUTSIDE) {
            k++;
            continue;
        }
        if (!sSnowPool.next()) {
            // No block left this frame: this flake and the ones after it are dropped.
            live = k;
            break;
        }
        int alpha = 255;
        // Fades in over the first tenth of life (0.3 s) and out over the last 0.4 (1.2 s): at life
        // 2.85, alpha = 255/0.3·0.15 + 0.5 = 128.
        if (f.life > 0.9f * L)
            alpha = static_cast<int>(255.0f / (0.1f * L) * (L - f.life) + 0.5f);
        else if (f.life < 0.4f * L)
            alpha = static_cast<int>(255.0f / (0.4f * L) * f.life + 0.5f);
        *sSnowPool.color.as<RwRGBA>() = {255, 255, 255, static_cast<RwUInt8>(alpha)};
        *sSnowPool.pos.as<RwV3d>() = {f.pos.x, f.pos.y, f.pos.z};
        *sSnowPool.size.as<RwV2d>() = {f.size, f.size};
        RwTexCoords* uv = sSnowPool.uv.as<RwTexCoords>();
        // Bottom atlas row, v from 0.875 to 1.
        uv[0] = {f.left, 0.875f};
        uv[1] = {f.left + kCell, 1.0f};
        k++;
    }
    // The batch is submitted, and the pool's atomic cleared, before the next frame.
    sSnowPool.flush();
    sSnowPool.ptank = nullptr;
    // The surviving count is written back, less dead flakes and any cut off by the pool.
    tank->num_particles = live;
}

// ---- What callers asked for ---------------------------------------------------------------

uint32_t zParPTankBubblesSpawned() {
    return sBubblesAsked;
}

uint32_t zParPTankSnowSpawned() {
    return sSnowAsked;
}

uint32_t zParPTankEffectsParticlesSpawned() {
    return sEffectsAsked;
}

// False until an effects request with a nonzero count has been made.
bool zParPTankLastEffectsParticle(xVec3* position, xVec3* velocity) {
    if (sEffectsAsked == 0)
        return false;
    if (position != nullptr)
        *position = sLastEffectsPos;
    if (velocity != nullptr)
        *velocity = sLastEffectsVel;
    return true;
}
