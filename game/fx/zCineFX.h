// Cutscene effects: the timed effects the game lays over its cutscenes (bubbles from a bone,
// dust where a foot lands, ribbons, streaks, shrapnel, lightning, hazards thrown across the
// set). Each cutscene that has effects has one table of entries, found by the hash of the
// cutscene's name; the driver switches each entry on and off by the cutscene's clock and
// hands it to its callbacks: the update once a frame, the per-atomic callback once a frame
// for every animated model (after its bones are posed), the render callback in the
// cutscene's render pass.
#pragma once

#include "core/cutscene/xCutscene.h"
#include "core/math/xColor.h"
#include "core/math/xVec3.h"

#include <cstdint>

struct xScene;
struct zCutsceneMgr;
struct RpAtomic;
struct RwMatrixTag;
class xFXRibbon;
class zNMEHazard;
struct zLightning;
struct xParEmitter;

// Entry state bits.
constexpr uint32_t NCIN_FLAG_ACTIVE = 0x1;     // runs this frame
constexpr uint32_t NCIN_FLAG_DONE = 0x2;       // finished for this playing
constexpr uint32_t NCIN_FLAG_FIRSTUPD = 0x4;   // until the end of the first update call
constexpr uint32_t NCIN_FLAG_FIRSTFRAME = 0x8; // until the end of the second update call

struct NCINEntry;
// ending: 0 while the entry runs, 1 when it is being stopped.
typedef void (*NCINUpdateCB)(const zCutsceneMgr* mgr, NCINEntry* e, int32_t ending);
// model: the model's ordinal among the cutscene's model items; data: the item's ordinal.
typedef void (*NCINAnimCB)(const zCutsceneMgr* mgr, NCINEntry* e, RpAtomic* atomic,
                           RwMatrixTag* matrices, uint32_t model, uint32_t data);
typedef void (*NCINRenderCB)(const zCutsceneMgr* mgr, NCINEntry* e);
typedef void (*NCINTweakCB)(const char* name, NCINEntry* e);

// What an entry holds between frames, each of its own type: a pooled ribbon, a hazard, a
// lightning bolt, a scene particle emitter and a streak handle (XFXSTREAK_NONE: none).
struct NCINHeld {
    xFXRibbon* ribbon;
    zNMEHazard* hazard;
    zLightning* bolt;
    xParEmitter* emitter;
    uint32_t streak;
};

// One timed effect; a table ends with an entry whose tag is 0.
struct NCINEntry {
    uint32_t tag;
    float tbeg; // seconds of cutscene time
    float tend; // inclusive; an end before the start never runs
    const char* name;
    NCINUpdateCB upd;
    NCINAnimCB anim;   // may be null
    NCINRenderCB rend; // may be null
    NCINTweakCB tweak; // never called
    uint32_t model;    // the model the per-atomic callback follows
    int32_t bone;      // 0: the model's root
    int32_t intA;
    int32_t intB;
    xVec3 vecA, vecB, vecC, vecD;
    void* data;        // the effect's record, or a shrapnel asset's name; null: none
    int32_t enemyType; // the enemy type whose shrapnel the entry ejects
    uint32_t work[10]; // run-time words (floats and bits), cleared when the cutscene starts
    NCINHeld held;     // cleared when the cutscene starts
    uint32_t flags;    // NCIN_FLAG_*
};

// One row of a cutscene list; a list ends with a row whose name is null.
struct NCINCutMap {
    const char* name;
    NCINEntry* table;
    uint32_t hash; // xStrHash(name), filled in when registered
};

constexpr int32_t NCIN_REGISTRY_SLOTS = 64;
// The registry: row addresses, null when empty.
extern NCINCutMap* g_cutmap[NCIN_REGISTRY_SLOTS];

// The single cutscene observer of the effects.
class NCINBeNosey : public XCSNNosey {
  public:
    const zCutsceneMgr* mgr = nullptr;
    NCINEntry* table = nullptr;
    // Runs the render callbacks of the active entries, in table order.
    void CanRenderNow() override;
    // Runs the per-atomic callbacks of the active entries for one posed model, in table
    // order; the model's matrix count is its bone count plus one.
    void UpdatedAnimated(RpAtomic* atomic, RwMatrixTag* matrices, uint32_t model, uint32_t data,
                         uint32_t& mask) override;
    // The same with the matrix count given (at most XCSN_MAX_MATRICES): a bone at or past it
    // places nothing.
    void Animate(RpAtomic* atomic, RwMatrixTag* matrices, uint32_t count, uint32_t model,
                 uint32_t data);
};
extern NCINBeNosey* g_noz_ncin;

// Program start: builds the observer (once) and registers every table.
void zCineFXStartup();
void zCineFXShutdown();
// Scene set-up: fills the zapper introduction's laser records when its cutscene is there.
void zCineFXSceneSetup();
// Registers every cutscene list of the program, in its fixed order.
void zCineFXAddTables();
// Registers the rows of one list at the first empty slots; rows left over when the 64 slots
// are full stay out, and a row already registered is not taken twice.
void zCineFXRegister(NCINCutMap* list);
// The table of the cutscene whose asset id (the hash of its name) is given: the first
// registered row with that hash; null when none.
NCINEntry* zCineFXFindTable(uint32_t assetID);

// 1 when the manager's running cutscene has a table: its entries are set waiting (work words
// cleared) and the observer takes the table; 0, changing nothing, when it has none. The
// scene and the time step are not used: the clock is the cutscene's own.
int32_t zCineFXCutscenePrep(const xScene* sc, float dt, const zCutsceneMgr* mgr);
// Runs the table for the cutscene's current time: entries start, run and end by their
// windows; the observer is attached while some active entry has a per-atomic or render
// callback, else detached.
void zCineFXCutscene(const xScene* sc, float dt, const zCutsceneMgr* mgr);
// Stops the table: every running entry gets its ending call; the observer lets go.
void zCineFXCutsceneDone(const xScene* sc, float dt, const zCutsceneMgr* mgr);

// ---- Shared callbacks ----------------------------------------------------------------------
// Update callbacks.
void zCinFX_Generic_Upd(const zCutsceneMgr*, NCINEntry* e, int32_t ending);
void zCinFX_CycleOnce_Upd(const zCutsceneMgr*, NCINEntry* e, int32_t ending);
void zCinFX_GenNCINInput_Upd(const zCutsceneMgr*, NCINEntry* e, int32_t ending);
void zCinFX_BubbleTrail_Upd(const zCutsceneMgr*, NCINEntry* e, int32_t ending);
void zCinFX_StreakBone_Upd(const zCutsceneMgr*, NCINEntry* e, int32_t ending);
void NCIN_NMERibHelp_Upd(const zCutsceneMgr*, NCINEntry* e, int32_t ending);
// Per-atomic callbacks.
void zCinFX_BubbleTrail_AR(const zCutsceneMgr*, NCINEntry* e, RpAtomic*, RwMatrixTag* m,
                           uint32_t model, uint32_t);
void zCinFX_BubBurst_AR(const zCutsceneMgr*, NCINEntry* e, RpAtomic*, RwMatrixTag* m,
                        uint32_t model, uint32_t);
void zCinFX_BubTrailBoneSimp_AR(const zCutsceneMgr*, NCINEntry* e, RpAtomic*, RwMatrixTag* m,
                                uint32_t model, uint32_t);
void zCinFX_BubSlamBone_AR(const zCutsceneMgr*, NCINEntry* e, RpAtomic*, RwMatrixTag* m,
                           uint32_t model, uint32_t);
void NCIN_NMEPuffPropWash_AR(const zCutsceneMgr*, NCINEntry* e, RpAtomic*, RwMatrixTag* m,
                             uint32_t model, uint32_t);
void NCIN_NMEBreathSpew_AR(const zCutsceneMgr*, NCINEntry* e, RpAtomic*, RwMatrixTag* m,
                           uint32_t model, uint32_t);
void NCIN_EjectShrapnel_AR(const zCutsceneMgr*, NCINEntry* e, RpAtomic* atomic, RwMatrixTag* m,
                           uint32_t model, uint32_t);
void NCIN_NMEEjectShrapnel_AR(const zCutsceneMgr*, NCINEntry* e, RpAtomic* atomic, RwMatrixTag* m,
                              uint32_t model, uint32_t);
void NCIN_NMERibHelp_AR(const zCutsceneMgr*, NCINEntry* e, RpAtomic*, RwMatrixTag* m,
                        uint32_t model, uint32_t);
void zCinFX_StreakBone_AR(const zCutsceneMgr*, NCINEntry* e, RpAtomic*, RwMatrixTag* m,
                          uint32_t model, uint32_t);
void zCinFX_EntityBonePar_AR(const zCutsceneMgr*, NCINEntry* e, RpAtomic*, RwMatrixTag* m,
                             uint32_t model, uint32_t);
// Tweak hooks: all empty.
void zCinFX_BubbleTrail_Twk(const char*, NCINEntry*);
void zCinFX_BubBurst_Twk(const char*, NCINEntry*);
void zCinFX_BubTrailBoneSimp_Twk(const char*, NCINEntry*);
void zCinFX_StreakBone_Twk(const char*, NCINEntry*);
void NCIN_NMEPuffPropWash_Twk(const char*, NCINEntry*);
void NCIN_NMEBreathSpew_Twk(const char*, NCINEntry*);
void NCIN_NMERibHelp_Twk(const char*, NCINEntry*);

// The ribbon record: blend kind (0 alpha blend, 2 additive with the glow flag, else
// additive), refresh (read by the two-bone ribbon), texture name, colour curve, ribbon life,
// second scalar (the ribbon's pivot), the configuration the update fills, joint life and
// size, the texture's raster once resolved, and a texture id that wins over the name.
struct RwRaster;
struct NCINRibbonDef {
    uint8_t blend;
    uint8_t refresh;
    const char* texture;
    const void* curve; // xFXRibbon::curve_node[count]
    uint32_t count;
    float life;
    float pivot;
    void* config; // xFXRibbon::config_type, filled by the update callback
    float jointLife;
    float jointSize;
    RwRaster* raster;
    uint32_t textureID;
};

// The streak record; the last seven fields go to xFXStreakStart in order.
struct NCINStreakDef {
    float length;
    float period, fadeRate, life;
    uint32_t textureID;
    xColor_tag colourA;
    xColor_tag colourB;
    int32_t collapse;
};

// The bone frame rule the per-atomic callbacks share, with the matrix count of the model
// being walked: false (nothing written) for a bone below 0 or not below the count. The bone
// point is matrix b's translation, plus the root's when b is not 0.
bool zCineFXBonePoint(const RwMatrixTag* m, int32_t bone, xVec3* out);
// The point at offset v in the bone's frame.
bool zCineFXBoneOffset(const RwMatrixTag* m, int32_t bone, const xVec3& v, xVec3* out);
// v turned into the bone's axes (not normalised).
bool zCineFXBoneDir(const RwMatrixTag* m, int32_t bone, const xVec3& v, xVec3* out);
// The matrix count of the model whose per-atomic callbacks run now.
uint32_t zCineFXMatrixCount();

// Run-time words as floats.
inline float ncinWorkF(const NCINEntry* e, int i) {
    return __builtin_bit_cast(float, e->work[i]);
}
inline void ncinWorkSet(NCINEntry* e, int i, float f) {
    e->work[i] = __builtin_bit_cast(uint32_t, f);
}
