#include "game/scene/zScene.h"

#include "core/base/xBase.h"
#include "core/base/xBaseKind.h"
#include "core/fx/xFX.h"
#include "core/fx/xScrFx.h"
#include "core/fx/xScreenFade.h"
#include "core/pack/xST.h"
#include "core/snd/xSoundFX.h"
#include "core/str/xString.h"
#include "core/surface/xSurface.h"
#include "game/fx/zParEmitter.h"
#include "game/menu/zMenu.h"
#include "game/render/zRenderState.h"
#include "game/surface/zSurface.h"
#include "game/player/zEntPlayerOOBState.h"
#include "game/zGameState.h"
#include "game/zGlobals.h"
#include "host/os/hostOS.h"

#include <cstring>

namespace {

// The base type of sound-effect objects.
constexpr int32_t BT_SOUND_FX = 75;

// The object hash table: open addressing with linear probing. The size is the slot count
// while a scene is loaded and -1 otherwise; nidbps counts the entries added.
zSceneObjSlot* scobj_idbps = nullptr;
int32_t scobj_size = -1;
int32_t nidbps = -1;

} // namespace

bool gLevelChanged = false;
bool g_vjphopReloadVJP = false;
bool g_vjphopForcePortal = false;

void zSceneUpdateSFXWidgets() {
    const zScene* sc = globals.sceneCur;
    if (sc == nullptr)
        return;
    xSoundFXUpdateEnvironmentalStreamSounds(reinterpret_cast<xSoundFX*>(sc->baseList[BT_SOUND_FX]),
                                            sc->baseCount[BT_SOUND_FX]);
}
namespace {

// The scene's screen-fade objects: their records lie in one array, in the scene's order.
xScreenFade* sceneScreenFades(int32_t* count) {
    *count = 0;
    const zScene* sc = globals.sceneCur;
    if (sc == nullptr)
        return nullptr;
    xBase* first = sc->baseList[xScreenFadeKind.baseType];
    const int32_t n = sc->baseCount[xScreenFadeKind.baseType];
    // The array is the screen-fade kind's only when its first record was made by that kind.
    if (first == nullptr || n <= 0 || first->kind != &xScreenFadeKind)
        return nullptr;
    *count = n;
    return xKindRecord<xScreenFade>(first);
}

} // namespace

void zSceneInstallScrFxHooks() {
    xScrFxGameHooks hooks{};
    // The front end's modes freeze play, not its screen: its fades run to their end there.
    hooks.gamePaused = [] { return zGameIsPaused() && !zMenuRunning(); };
    hooks.menuRunning = zMenuRunning;
    hooks.sceneDrawn = [] {
        return globals.sceneCur != nullptr && globals.sceneCur->enableDraw != 0;
    };
    hooks.frameTime = [] { return globals.frameTime; };
    hooks.screenFades = sceneScreenFades;
    hooks.rescueOverlay = oob_state::fx_render;
    xScrFxSetGameHooks(hooks);
}

void zSceneInstallFXHooks() {
    xFXGameHooks hooks{};
    hooks.renderState = [](int preset) { zRenderState(static_cast<int32_t>(preset)); };
    hooks.glowMayRender = [] {
        return globals.loadingScreenRunning == 0 &&
               (zMenuRunning() || zGameGetOstrich() == eGameOstrich_InScene);
    };
    hooks.renderStateCurrent = [] { return static_cast<int>(zRenderStateCurrent()); };
    hooks.surfaceAsset = [](uint32_t materialIndex, uint32_t* size) -> const void* {
        *size = 0;
        const xSurface* surf = zSurfaceGetSurface(materialIndex);
        const zSurfaceProps* props = zSurfaceGetProps(surf);
        if (props == nullptr || props->asset == nullptr)
            return nullptr;
        uint32_t n = 0;
        const void* data = xSTFindAsset(surf->base.id, &n);
        if (data != props->asset)
            return nullptr;
        *size = n;
        return data;
    };
    hooks.sceneCamera = [] { return globals.camera.render_camera; };
    hooks.findEmitter = [](const char* name) { return zParEmitterFind(xStrHash(name)); };
    hooks.playerHeight = [] {
        const xEnt* ent = globals.player.ent;
        return ent != nullptr && ent->model != nullptr && ent->model->Mat != nullptr
                   ? ent->model->Mat->pos.y
                   : 0.0f;
    };
    xFXSetGameHooks(hooks);
}

void zSceneDiscSpin(float) {} // hook: until the disc-spin service
void zScene_UpdateFlyToInterface(float) {}
void zSceneMemLvlChkCB() {}

void zSceneObjHashtableInit(zSceneObjSlot* slots, int32_t count) {
    zSceneObjHashtableExit();
    // The home slot is found by masking, which only spreads ids over a power of two.
    if (slots == nullptr || count < 1 || (count & (count - 1)) != 0)
        return;
    std::memset(static_cast<void*>(slots), 0, sizeof(zSceneObjSlot) * static_cast<size_t>(count));
    scobj_idbps = slots;
    scobj_size = count;
    nidbps = 0;
}

void zSceneObjHashtableExit() {
    scobj_idbps = nullptr;
    scobj_size = -1;
    nidbps = -1;
}

namespace {
// A run switched off in a scene never left it: the table lay in that run's memory, and the
// next run must find nothing in it until its own scene opens one.
const bool sHashtablePowerOnHooked = hostAddPowerOnHook(zSceneObjHashtableExit);
} // namespace

bool zSceneObjHashtableAdd(uint32_t id, xBase* b) {
    // An entry under id 0 would sit in a slot that reads as empty.
    if (scobj_size < 1 || id == 0)
        return false;
    const uint32_t mask = static_cast<uint32_t>(scobj_size) - 1;
    uint32_t slot = id & mask;
    for (int32_t i = 0; i < scobj_size; i++) {
        if (scobj_idbps[slot].id == 0) {
            scobj_idbps[slot].id = id;
            scobj_idbps[slot].base = b;
            nidbps++;
            return true;
        }
        slot = (slot + 1) & mask;
    }
    return false;
}

xBase* zSceneFindObject(uint32_t id) {
    // Empty slots hold id 0, so 0 would "find" whatever the first empty slot holds.
    if (scobj_size < 1 || id == 0)
        return nullptr;
    const uint32_t mask = static_cast<uint32_t>(scobj_size) - 1;
    uint32_t slot = id & mask;
    for (int32_t i = 0; i < scobj_size; i++) {
        if (scobj_idbps[slot].id == id)
            return scobj_idbps[slot].base;
        if (scobj_idbps[slot].id == 0)
            return nullptr;
        slot = (slot + 1) & mask;
    }
    return nullptr;
}

const char* zSceneGetName(xBase* b) {
    if (b == nullptr)
        return "";
    const char* name = xSTAssetName(b->id);
    return name ? name : "";
}

const char* zSceneGetName(uint32_t id) {
    xBase* b = zSceneFindObject(id);
    if (b != nullptr)
        return zSceneGetName(b);
    const char* name = xSTAssetName(id);
    return name ? name : "";
}

void zSceneSet(xBase* b, int32_t index) {
    zScene* sc = globals.sceneCur;
    if (sc == nullptr || sc->objects == nullptr || index < 0 || index >= sc->numObjects)
        return;
    sc->objects[index] = b;
}
