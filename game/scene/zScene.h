// The scene: loading, set-up, update, render and exit, and the registry of its objects.
#pragma once

#include "core/base/xDynAsset.h"
#include "core/scene/xScene.h"
#include "core/util/xEndian.h"

#include <cstdint>

struct xBase;
struct xVec3;
struct _zPortal;
struct _zEnv;
struct zSceneSettings;

// Base types run from 0 to 140.
constexpr int32_t ZSCENE_BASE_TYPE_COUNT = 141;

// The game's scene record: the engine part, then every object of the scene.
struct zScene : xScene {
    // Set by a scene switch; the scene switches at the end of the current update.
    _zPortal* pendingPortal;
    // Every object in creation order; trailing entries may be null.
    int32_t numObjects;
    xBase** objects;
    // The objects the per-frame update visits, in update order.
    uint32_t numUpdate;
    xBase** updateList;
    // Objects of each base type, and the start of their array when they are stored together
    // (null when the type has none, or they are not).
    int32_t baseCount[ZSCENE_BASE_TYPE_COUNT];
    xBase* baseList[ZSCENE_BASE_TYPE_COUNT];
    _zEnv* envObject;
    zSceneSettings* settings;
    // 0 while loading; render passes are skipped until the load has finished.
    uint8_t ready;
    // Set when effects need a pass before the camera's begin-render.
    uint8_t preRenderEffects;
};

// Set when the last scene switch led into another level (another first letter); the game
// set-up then sends "Level Begin".
extern bool gLevelChanged;
// Reload the scene's packs without a fresh preload; a portal into the same scene again.
extern bool g_vjphopReloadVJP;
extern bool g_vjphopForcePortal;

void zSceneUpdate(float dt);
void zSceneRender();
// Leaves the current scene; none is current afterwards.
void zSceneExit(int reload);
// Records the check point at the player's current place.
void zSceneStoreCheckPoint(uint32_t tag);
void zSceneUpdateSFXWidgets();
void zScene_UpdateFlyToInterface(float dt);

// ---- Scene load ----

// Turns a four-character scene id into a live scene: the player object and the packs of the
// scene's player characters, the in-game menu pack, the scene's preload and main packs with
// their localised companions, the scene record, every per-scene subsystem, every object of
// the scene (by the object-type tables), the update list. Objects are created but not set up
// (zSceneSetup does that). `reload` is 1 when the scene's packs are loaded again without a
// fresh preload (and without a fresh scene-start level).
void zSceneInit(uint32_t sceneID, int reload);

// Loads a pack synchronously into the current memory level: `name`'s first four characters
// are the pack id; `mode` is the pack kind (1 ordinary, 2 preload, 3 localised). An ordinary
// pack is followed by its localised companion unless `noLocalised`; the companion is loaded
// only when its client version is at least 0xA000F. With a file name, that file is opened
// instead of the pack's own name. 1 done, 0 when the pack could not be opened.
uint32_t zSceneLoadPackFile(const char* name, int mode, bool noLocalised, const char* fileName);

// The memory levels the scene load pushed, each the level to pop back to, or -1 when not
// pushed: the player characters' packs, the start of a scene (with reload 0) and the scene's
// packs (after the preload pack). The scene exit pops them.
struct zSceneLevels {
    int32_t playerPacks;
    int32_t sceneStart;
    int32_t scenePacks;
};
extern zSceneLevels gSceneLevels;

// The scene id as the caller gave it (not upper-cased), and the occluder count.
extern uint32_t gTransitionSceneID;
extern int32_t gOccludeCount;

// The scene settings record: a "DYNA" asset whose type field holds this hash (the type name
// itself is never needed). Big-endian, used in place; the lists' offsets count from byte 16.
constexpr uint32_t ZSCENE_SETTINGS_TYPE = 0xFABDB3B3;
struct zSceneSettingsAsset : xDynAsset {
    be<uint32_t> listACount;
    be<uint32_t> listAOffset;
    be<uint32_t> listBCount;
    be<uint32_t> listBOffset;
    uint8_t unread16;
    uint8_t unread17;
    uint8_t hdrGlow; // the HDR background defaults
    uint8_t hdrDarken;
    be<uint32_t> songID;
    be<uint32_t> flags; // bit 0: the sound kit's effects (reverb) are on
    be<uint32_t> unread28;
    be<float> unread32;
    uint8_t unread36[16];
};
static_assert(sizeof(zSceneSettingsAsset) == 68);

struct xAnimFile;

// What the scene keeps of its settings: the record in use (the scene's asset, or a default
// record when it has none) and the animation files its two lists name. The files are held
// here, never written into the asset.
struct zSceneSettings {
    const zSceneSettingsAsset* asset;
    uint32_t listACount;
    xAnimFile** listA;
    uint32_t listBCount;
    xAnimFile** listB;
};

// The scene load announces each step it takes; tests watch.
typedef void (*zSceneInitTraceFunc)(const char* step);
void zSceneInitSetTrace(zSceneInitTraceFunc fn);

// Called on every level push and pop; does no work.
void zSceneMemLvlChkCB();

// Non-zero while the screen-position adjustment mode runs.
uint32_t zScene_ScreenAdjustMode();

// One slot of the object hash table; id 0 marks an empty slot.
struct zSceneObjSlot {
    uint32_t id;
    xBase* base;
};

// The scene load creates the table just before objects are created: it hands over `count`
// slots (a power of two; the scene uses 8192) from the scene's level, which are emptied
// here. Other storage leaves the table closed.
void zSceneObjHashtableInit(zSceneObjSlot* slots, int32_t count);
// At scene exit: every lookup finds nothing from then on.
void zSceneObjHashtableExit();
// Files an object under its id. When an id is there already, lookups keep finding the one
// filed first. Refused (false) for id 0, a full table or a closed one.
bool zSceneObjHashtableAdd(uint32_t id, xBase* b);
// The scene object with that id; null when absent, for id 0 and while no scene is loaded.
xBase* zSceneFindObject(uint32_t id);

// The asset name of an object's id, or "" when there is none.
const char* zSceneGetName(xBase* b);
// The asset name of the object filed under that id, else of the id itself; "" when none.
const char* zSceneGetName(uint32_t id);

// Stores an object at that index of the current scene's object list; an index outside the
// list is ignored.
void zSceneSet(xBase* b, int32_t index);

// ---- Set-up, reset and saved state ----

class xSerial;

// Lets each object resolve its references, sets up the per-scene managers, orders the update
// list so that carriers come before what rides on them, builds the update-culling groups,
// restores the visited markers and fades the picture in.
void zSceneSetup();
// Brings the running scene back to its starting state: saves its state, resets every object
// by type, and restores the saved state.
void zSceneReset();
// Records where the player restarts after a reset.
void zSceneStoreCheckPoint(const xVec3& position, float facing, uint32_t tag);

// The update-culling callbacks: an object with base flag 0x40 is skipped by the scene update.
void ActivateCB(xBase* b);
void DeactivateCB(xBase* b);

// Writes the clients "PLYR", "CNTR" and the scene's own client (id = scene id).
void zSceneSave(zScene* sc);
// Reads them back in the same order; a client never written leaves its part as it is.
void zSceneLoad(zScene* sc);
// Enables the current scene's visited marker of the scene a client is named after, when
// the client was written. Always 1 (go on).
int zSceneSetup_serialTraverseCB(uint32_t clientID, xSerial* s);

// Set-up and reset announce each step they take; tests watch.
typedef void (*zSceneSetupTraceFunc)(const char* step);
void zSceneSetupSetTrace(zSceneSetupTraceFunc fn);

// The screen-position adjustment: offsets each within [-0.2, 0.2], saved with the scene.
extern float offsetx;
extern float offsety;
void zSceneEnableScreenAdj(uint32_t on);
