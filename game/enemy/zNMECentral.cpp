#include "game/enemy/zNMECentral.h"

#include "core/behave/xBehaveMgr.h"
#include "core/behave/xFactory.h"
#include "game/enemy/goals/zNMEGoals.h"
#include "game/enemy/zMODEnemy.h"
#include "game/enemy/zMODSupport.h"
#include "game/enemy/zNMEMsg.h"
#include "game/enemy/zNMEHazBasic.h"
#include "game/enemy/zNMEHazard.h"
#include "game/enemy/zNMESupport.h"
#include "game/enemy/zNMEParFX.h"
#include "game/hud/zHud.h"
#include "game/zCutsceneMgr.h"
#include "platform/model/iCutscene.h"
#include "game/zGameState.h"
#include "game/zGlobals.h"
#include "host/gfx/hostRpWorld.h"
#include "host/gfx/hostRwCamera.h"

#include <cstring>
#include <new>

st_XORDEREDARRAY g_modlist{};
zMODConfig* g_mod_config = nullptr;

namespace {

constexpr int kModCapacity = 32;
void* sModSlots[kModCapacity];
bool sStarted = false;

// ---- The modules of subsystems built later -------------------------------------------

// "SPWN": the spawners. hook: until the enemy spawner
class zMODSpawner : public zModule {};
// "Swim": the sea swimmers. hook: until the sea swimmers
class zMODSwimmer : public zModule {};
// "CRIT": the critters. hook: until the critters
class zMODCritter : public zModule {};
// "STAN": the standard robots. hook: until the standard robots
class zMODStanEnemy : public zModule {};

// The static module objects (they live for the whole program).
alignas(zMODConfig) unsigned char sConfigMem[sizeof(zMODConfig)];
alignas(zMODMessage) unsigned char sMessageMem[sizeof(zMODMessage)];
alignas(zMODHazard) unsigned char sHazardMem[sizeof(zMODHazard)];
alignas(zMODSupport) unsigned char sSupportMem[sizeof(zMODSupport)];
alignas(zMODSupple) unsigned char sSuppleMem[sizeof(zMODSupple)];
alignas(zMODSpawner) unsigned char sSpawnerMem[sizeof(zMODSpawner)];
alignas(zMODEnemy) unsigned char sEnemyMem[sizeof(zMODEnemy)];
alignas(zMODSwimmer) unsigned char sSwimmerMem[sizeof(zMODSwimmer)];
alignas(zMODCritter) unsigned char sCritterMem[sizeof(zMODCritter)];
alignas(zMODStanEnemy) unsigned char sStanMem[sizeof(zMODStanEnemy)];

template <typename T> T* make(unsigned char* mem, const char* id) {
    T* m = new (mem) T();
    zNMECentral_AddModule(m, id);
    return m;
}

zModule* modAt(int i) {
    return static_cast<zModule*>(g_modlist.list[i]);
}

template <typename F> void forAll(F op) {
    for (int i = 0; i < g_modlist.cnt; i++)
        op(*modAt(i));
}

// The frame rule: a module runs unless disabled, or paused and not running paused, or a
// cutscene plays and it does not run during cutscenes.
template <typename F> void forRunning(F op, bool hud = false) {
    const bool paused = zGameIsPaused();
    const zCutsceneMgr* cm = globals.cmgr;
    const bool cutscene = cm != nullptr && cm->csn != nullptr && cm->csn->ready != 0;
    for (int i = 0; i < g_modlist.cnt; i++) {
        zModule& m = *modAt(i);
        if (m.flg_mod & ZMOD_DISABLED)
            continue;
        if (paused && !(m.flg_mod & ZMOD_RUN_PAUSED))
            continue;
        if (cutscene && !(m.flg_mod & ZMOD_RUN_CUTSCENE))
            continue;
        if (hud && !(m.flg_mod & ZMOD_WANT_HUD))
            continue;
        op(m);
    }
}

} // namespace

void zMODConfig::ModulePrepUse() {
    // A factory that knows no kind: its list holds only the end row.
    static XGOFTypeInfo none[] = {{0, nullptr, nullptr}};
    factory = new (0, nullptr) xFactory(2);
    if (factory != nullptr)
        factory->RegItemType(none);
}

void zNMECentral_AddModule(zModule* mod, const char id[4]) {
    mod->flg_mod &= static_cast<uint8_t>(~ZMOD_DISABLED);
    std::memcpy(mod->modid, id, 4);
    XOrdAppend(&g_modlist, mod);
    mod->ModulePrepUse();
}

void zNMECentral_Startup() {
    if (sStarted)
        return;
    sStarted = true;
    g_modlist = {sModSlots, 0, kModCapacity};
    if (xBehaveMgr_GetSelf() != nullptr)
        zNMEGoals_RegisterTypes(xBehaveMgr_GetSelf()->GetFactory());
    g_mod_config = make<zMODConfig>(sConfigMem, "NCFG");
    zNMEMsg_Startup();
    make<zMODMessage>(sMessageMem, "NMSG");
    make<zMODHazard>(sHazardMem, "NHAZ");
    HAZ_RegisterTypes();
    make<zMODSupport>(sSupportMem, "NSPR");
    g_mod_supple = make<zMODSupple>(sSuppleMem, "MSUP");
    zNMEParFX_Startup();
    make<zMODSpawner>(sSpawnerMem, "SPWN");
    g_mod_enemy = make<zMODEnemy>(sEnemyMem, "NMEC");
    make<zMODSwimmer>(sSwimmerMem, "Swim");
    make<zMODCritter>(sCritterMem, "CRIT");
    make<zMODStanEnemy>(sStanMem, "STAN");
    // hook: until the enemy kinds: their animation-name lists are hashed here.
}

void zNMECentral_PowerOn() {
    // The previous run's modules kept pointers into its memory, which is gone.
    g_modlist = {};
    g_mod_config = nullptr;
    g_mod_enemy = nullptr;
    g_mod_supple = nullptr;
    sStarted = false;
}

void zNMECentral_Shutdown() {
    if (g_mod_config != nullptr) {
        delete g_mod_config->factory;
        g_mod_config->factory = nullptr;
    }
    g_modlist.cnt = 0;
    sStarted = false;
}

void zNMECentral_ScenePrepare() {
    forAll([](zModule& m) { m.ScenePrepare(); });
}
void zNMECentral_SceneInit() {
    forAll([](zModule& m) { m.SceneInit(); });
}
void zNMECentral_ScenePostInit() {
    forAll([](zModule& m) { m.ScenePostInit(); });
}
void zNMECentral_SceneSetup() {
    forAll([](zModule& m) { m.SceneSetup(); });
}
void zNMECentral_ScenePostSetup() {
    forAll([](zModule& m) { m.ScenePostSetup(); });
}
void zNMECentral_SceneReset() {
    forAll([](zModule& m) { m.SceneReset(); });
}
void zNMECentral_SceneFinish() {
    forAll([](zModule& m) { m.SceneFinish(); });
}

void zNMECentral_Timestep(float dt) {
    forRunning([dt](zModule& m) { m.Timestep(dt); });
}
void zNMECentral_PostTimestep(float dt) {
    forRunning([dt](zModule& m) { m.PostTimestep(dt); });
}
void zNMECentral_RenderToBuckets() {
    forRunning([](zModule& m) { m.RenderToBuckets(); });
}
void zNMECentral_Render() {
    forRunning([](zModule& m) { m.Render(); });
}
void zNMECentral_PostRender() {
    forRunning([](zModule& m) { m.PostRender(); });
}

void zNMECentral_HudRender() {
    RwCamera* before = RwCameraGetCurrentCamera();
    if (before != nullptr)
        RwCameraEndUpdate(before);
    RwCamera* hud = zHud::HudCamera();
    RwCamera* game = globals.camera.render_camera;
    RpWorld* world = game != nullptr ? game->world : nullptr;
    if (hud != nullptr && game != nullptr) {
        RwCameraSetRaster(hud, RwCameraGetRaster(game));
        RwCameraSetZRaster(hud, RwCameraGetZRaster(game));
        if (world != nullptr)
            RpWorldAddCamera(world, hud);
        RwCameraBeginUpdate(hud);
    }
    forRunning([](zModule& m) { m.HudRender(); }, true);
    if (hud != nullptr && game != nullptr) {
        RwCameraEndUpdate(hud);
        RwCameraSetRaster(hud, nullptr);
        RwCameraSetZRaster(hud, nullptr);
        if (world != nullptr)
            RpWorldRemoveCamera(world, hud);
    }
    if (before != nullptr)
        RwCameraBeginUpdate(before);
}

void NMEC_MakeASplash(const NMECSplashData*) {} // hook: until the splash effects
