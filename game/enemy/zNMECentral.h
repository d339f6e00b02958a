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

struct zPointerAsset;
// A splash effect's request.
struct NMECSplashData {
    const zPointerAsset* pointer; // splash there, facing as it faces, or null
    xVec3 pos;                    // else here, facing up
    float setting[2];
    uint32_t type;
};
// Splash kinds (en_typeSplash): water, chocolate, lava, bile, oil, sauce, toxic; each makes
// the hazard type 62 + kind. Kinds above 6 are toxic, negative ones water.
enum en_typeSplash : int32_t {
    NME_SPLASH_WATER = 0,
    NME_SPLASH_TOXIC = 6,
};
constexpr int32_t NME_SPLASH_HAZTYPE = 62;

struct xMat4x3;
// A splash hazard at the frame (its rotation, its position): a size below 0 is 1.5, a life
// below 0 is 1.0. The wave ring's sizes start at half the size and end at the size. Nothing
// when the hazard pool is full or the type cannot be configured.
void NMEC_MakeASplash(const xMat4x3* frame, int32_t kind, float size, float life);
// At a point, facing up (null: +Y).
void NMEC_MakeASplash(const xVec3* pos, const xVec3* up, int32_t kind, float size, float life);
// At a pointer marker: its place, and its facing (degrees, about the vertical) as the
// rotation whose second row is the splash's right, third its up and first its at.
void NMEC_MakeASplash(const zPointerAsset* pointer, int32_t kind, float size, float life);
// A move point's request: at its pointer when it has one, else at the point facing +Y; size,
// life and kind from the request.
void NMEC_MakeASplash(const NMECSplashData* splash);

// Four points of the Catmull-Rom curve through ctrl[0..3], between ctrl[1] and ctrl[2], at
// t = 0.25, 0.5, 0.75 and 1.
void NMEC_GenSmooth(xVec3** ctrl, xVec3** out);

// Flags of NMEC_aimVary.
enum : int32_t {
    NME_AIM_UPDOWN1 = 0x01, // with 0x02: vertical spread both ways; alone: upwards only
    NME_AIM_UPDOWN2 = 0x02, // alone: downwards only
    NME_AIM_RETAIMDIST = 0x04,
    NME_AIM_FIXED = 0x08, // a fixed sideways offset of spread
    NME_AIM_FLAT = 0x10,  // ignore the height difference
    NME_AIM_NEGSIDE = 0x20,
    NME_AIM_POSSIDE = 0x40, // wins over NEGSIDE
};
// The unit direction from `from` to a point moved sideways (and up or down by the flags)
// from `to` by up to `spread` times the horizontal distance; the moved point into aimPoint
// when given. Answers the distance to `to` (to the moved point with NME_AIM_RETAIMDIST). A
// target closer than 0.001 answers +X (or the scaled-up direction) and aims at `to`.
float NMEC_aimVary(xVec3* dir, const xVec3* from, const xVec3* to, float spread, int32_t flags,
                   xVec3* aimPoint);

// The squared distance from the point to the current camera; camera - point into offset
// when given.
float NMEC_ds2_toCam(const xVec3* pos, xVec3* offset);

// Lightning presets (en_npclyt): 0 default (and any value outside 1-4), 1 the jelly's warning
// bolt, 2 its attack bolt, 3 the zap-ball blast, 4 the spear bolt of a cutscene.
struct _tagLightningAdd;
void NMEC_MakeLightningInfo(int32_t kind, _tagLightningAdd* req);
