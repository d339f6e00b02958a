// The enemy central manager: a fixed list of modules, created once at program start-up, each
// told about every scene phase and called every frame and in every render pass. The scene
// never calls an enemy directly; it calls the manager, whose "NMEC" module drives the enemies.
#pragma once

#include "core/math/xVec3.h"
#include "core/mem/xOrdArray.h"

#include <cstdint>

struct xBase;
class xFactory;

// Module flags.
enum : uint8_t {
    ZMOD_DISABLED = 0x80,
    ZMOD_RUN_PAUSED = 0x40,   // runs while the game is paused
    ZMOD_RUN_CUTSCENE = 0x20, // runs while a cutscene plays
    ZMOD_WANT_HUD = 0x10,     // gets the HUD pass
};

// The base of every enemy module: each operation does nothing unless the module overrides it.
class zModule {
  public:
    uint8_t flg_mod = 0;
    char modid[4] = {0, 0, 0, 0}; // four characters, not terminated

    virtual void ScenePrepare() {}
    virtual void SceneFinish() {}
    virtual void SceneInit() {}
    virtual void ScenePostInit() {}
    virtual void SceneSetup() {}
    virtual void ScenePostSetup() {}
    virtual void SceneReset() {}
    virtual void Timestep(float) {}
    virtual void PostTimestep(float) {}
    virtual void RenderToBuckets() {}
    virtual void Render() {}
    virtual void PostRender() {}
    virtual void HudRender() {}
    // Once, right after the module is put on the list.
    virtual void ModulePrepUse() {}

  protected:
    ~zModule() = default;
};

// The module "NCFG": a factory that knows no kind; the "NMEC" module empties it at every
// scene finish.
class zMODConfig : public zModule {
  public:
    xFactory* factory = nullptr;
    void ModulePrepUse() override;
};

// The modules in start-up order (capacity 32; appends beyond it are ignored).
extern st_XORDEREDARRAY g_modlist;
extern zMODConfig* g_mod_config;

// Once per program (a second call does nothing until the shut-down): the modules "NCFG",
// "NMSG", "NHAZ", "NSPR", "MSUP", "NPAR", "SPWN", "NMEC", "Swim", "CRIT", "STAN" in that
// order, each with its disabled bit cleared, its id written and its ModulePrepUse called.
void zNMECentral_Startup();
// At power-on, before the start-up: forgets the modules a previous run of the program started.
void zNMECentral_PowerOn();
// Deletes the "NCFG" factory and ends the list.
void zNMECentral_Shutdown();

// Appends a module to the list the way the start-up does (the particle effects' start-up
// adds "NPAR" so): disabled bit cleared, id written, ModulePrepUse called.
void zNMECentral_AddModule(zModule* mod, const char id[4]);

// Scene phases: the same-named operation of every module in list order, disabled ones too.
void zNMECentral_ScenePrepare();
void zNMECentral_SceneInit();
void zNMECentral_ScenePostInit();
void zNMECentral_SceneSetup();
void zNMECentral_ScenePostSetup();
void zNMECentral_SceneReset();
void zNMECentral_SceneFinish();
// Frame calls: a module is skipped when disabled, while the game is paused unless it runs
// paused, and while a cutscene plays (started, not merely present) unless it runs during
// cutscenes. The HUD pass reaches only modules that want it, with the HUD camera drawing
// into the game camera's rasters; the camera current before is current again after it.
void zNMECentral_Timestep(float dt);
void zNMECentral_PostTimestep(float dt);
void zNMECentral_RenderToBuckets();
void zNMECentral_Render();
void zNMECentral_PostRender();
void zNMECentral_HudRender();

// A splash effect's request.
struct NMECSplashData {
    xBase* widget; // splash there, or null
    xVec3 pos;     // else here, facing up
    float setting[2];
    uint32_t type;
};
// Makes a splash effect. Does nothing yet.
void NMEC_MakeASplash(const NMECSplashData* splash);
