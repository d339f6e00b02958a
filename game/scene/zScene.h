// The scene: loading, set-up, update, render and exit, and the registry of its objects.
#pragma once

#include "core/base/xDynAsset.h"
#include "core/model/xModel.h"
#include "core/scene/xScene.h"
#include "core/util/xEndian.h"

#include <cstdint>

struct RpAtomic;
struct xBase;
struct xBaseKind;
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
    // Scene drawing is on: set when the scene has loaded; data turns it off and on (a warp
    // turns it off as it leaves).
    uint8_t enableDraw;
};

// Set when the last scene switch led into another level (another first letter); the game
// set-up then sends "Level Begin".
extern bool gLevelChanged;
// Reload the scene's packs without a fresh preload; a portal into the same scene again.
extern bool g_vjphopReloadVJP;
extern bool g_vjphopForcePortal;

// ---- Scene switch and exit ----

// Makes the portal the pending one (redirected to the next world that may be entered), notes
// whether the level changes and, unless `force`, when the destination is the current scene,
// teleports the player to the portal's marker at once and clears the pending portal. A
// switch to another scene, or a forced one, stays pending: the next scene update switches
// the game state to the scene switch.
void zSceneSwitch(_zPortal* portal, int force);
// Whether the pending portal leads out of the current scene's world; false without one.
bool zSceneLeavingWorld();
// The zero-based world index of the current scene; 0 for the first world and for a scene
// in no world.
uint32_t zSceneGetLevelIndex();
// The name of a scene's world from the text table; "????" when there is none.
const char* zSceneGetLevelName(uint32_t sceneID);

// A marker of the "pointer" dynamic type: a place and a facing in degrees.
struct zPointerAsset : xDynAsset {
    be<float> pos[3];
    be<float> yaw;
};
static_assert(sizeof(zPointerAsset) == 32);
// Any other marker asset: its data begins with a place.
struct zPositionAsset {
    be<float> pos[3];
};
static_assert(sizeof(zPositionAsset) == 12);
// Whether asset bytes carry the header of a "pointer" (base type 0, version 1, the type's
// hash); the record itself may still be too short.
bool zSceneIsPointer(const void* data, uint32_t size);
// A marker found by id: the pointer, or else the place; both null when the id names no
// loaded asset, or one too short for the record that would be read from it.
struct zSceneMarker {
    const zPointerAsset* pointer;
    const zPositionAsset* position;
};
zSceneMarker zSceneFindMarker(const void* data, uint32_t size);

void zSceneUpdate(float dt);
void zSceneRender();
// Lets the screen effects ask the game whether it is paused or in the front-end menu,
// whether the scene is drawn, the frame's time step, the scene's screen-fade objects, and
// draw the rescue's overlay; done by every scene creation.
void zSceneInstallScrFxHooks();
// What the engine's effects ask of the game: render-state presets, whether the glow may
// draw, the surfaces' "SURF" assets, the scene camera, emitters by name and the player's
// height.
void zSceneInstallFXHooks();
// Leaves the current scene, in a fixed order of named steps: the cutscene, sounds, the leave
// events, the scene's saved state (none for the front-end scene), every per-scene system,
// the scene's packs and memory levels and (without `reload`) the player packs. None is
// current afterwards. The pending portal stays for the game loop to read.
void zSceneExit(int reload);
// Records the check point at the player's current place: the position of its frame (or of
// its model when it has no frame) and the yaw its forward axis points at. Nothing without a
// player.
void zSceneStoreCheckPoint(uint32_t tag);
// Every frame: the scene's sound-effect objects keep their environmental streamed sounds going.
void zSceneUpdateSFXWidgets();
// Does nothing yet. Once built: keeps the disc spinning for the given seconds.
void zSceneDiscSpin(float seconds);
void zScene_UpdateFlyToInterface(float dt);

// ---- Scene load ----

// Turns a four-character scene id into a live scene: the player object and the packs of the
// scene's player characters, the in-game menu pack, the scene's preload and main packs with
// their localised companions, the scene record, every per-scene subsystem, every object of
// the scene (by the object-type tables), the update list. Objects are created but not set up
// (zSceneSetup does that). `reload` is 1 when the scene's packs are loaded again without a
// fresh preload (and without a fresh scene-start level). False when the scene's own pack
// did not load (missing, empty, refused or cut short before its assets; xSTWhyNotLoaded
// says why): the scene is then built without its objects, so that zSceneExit can leave it,
// and the caller decides whether the game can go on.
bool zSceneInit(uint32_t sceneID, int reload);
// The scene id as the load takes it: letters a-z of its four characters upper-cased.
uint32_t zSceneUpperCaseID(uint32_t sceneID);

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

// Unloads the player characters' packs, last to first (each with its sounds), empties their
// list, pops their memory level and clears the "loaded" word.
void zSceneUnloadPlayerPacks();

// Called on every level push and pop; does no work.
void zSceneMemLvlChkCB();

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
// The scene's light kits, at set-up and reset: the environment's level kit becomes the
// scene environment's kit, and its entity kit (when it exists) goes to every entity model
// but the enemies'.
void zSceneSetupLightKits(zScene* sc);
// Brings the running scene back to its starting state: saves its state, resets every object
// by type, and restores the saved state.
void zSceneReset();
// Records where the player restarts after a reset: position, facing (yaw, radians), tag and
// the sound effect in use; makes the node buffer (one byte per world-geometry node) when
// there is none yet, and tells the player. The reset puts the player back there.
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

// Set-up, reset, save, load and update announce each pass and each object kind they call
// ("scene reset", "reset Counter") through the program's step trace; the scene load and the
// render passes announce each named step, in their fixed order.
// Announces that a pass called an object's kind: "<pass> <kind name>", e.g. "update Timer".
void zSceneTraceKind(const char* pass, const xBaseKind* kind);

// ---- Update ----

// The dt of the last scene update that ran.
extern float gSceneUpdateTime;

// The screen-position adjustment: offsets each within [-0.2, 0.2], saved with the scene and
// applied to the displayed picture by the render passes. While the mode runs, the stick and
// the direction pad move the picture, Y restores the offsets the mode started with and X
// centres it.
extern float offsetx;
extern float offsety;
// Non-zero while the screen-position adjustment mode runs; the pad update asks.
uint32_t zScene_ScreenAdjustMode();
void zSceneEnableScreenAdj(uint32_t on);
// Remembers the current offsets for Y to restore.
void zSceneSetOldScreenAdj();
// The result of the memory-card space check at start-up, shown by the render while the
// intro runs.
void zSceneCardCheckStartup_set(int32_t bytesNeeded, int32_t availOnDisk, int32_t neededFiles);
void zSceneCardCheckStartup_get(int32_t* bytesNeeded, int32_t* availOnDisk, int32_t* neededFiles);
// Runs the update of each registered particle tank that may run now: all of them while the
// game runs; while it is paused, only in the intro, title and load modes and only the tanks
// that update while paused.
void zSceneUpdateParticleTanks(float dt);

// ---- Render ----

// The frame: the pre-effect pass, the screen glares, then the post-effect pass. While the
// scene loads only the default states, the picture's place and the passes that need no scene
// run.
void zSceneRender();
void zSceneRenderPreFX();
void zSceneRenderPostFX();

// Model pipe tables ("PIPT" assets, big-endian, used in place): an entry count, then per
// entry the model's id (its name hash, with or without ".dff"), a mask of the model's
// sub-objects and their render settings.
struct xModelPipeInfo {
    be<uint32_t> ModelHashID;
    be<uint32_t> SubObjectBits;
    xModelPipe Pipe;
};
static_assert(sizeof(xModelPipeInfo) == 16);

constexpr int32_t ZSCENE_PIPE_TABLES_MAX = 16;
extern int32_t xModelPipeNumTables;
extern int32_t xModelPipeCount[ZSCENE_PIPE_TABLES_MAX];
extern xModelPipeInfo* xModelPipeData[ZSCENE_PIPE_TABLES_MAX];
// The scene load allocates the model lookup list (xModel.h) with one entry per match, as
// counted by PipeCountStuffCB.

// At scene load: registers the "PIPT" tables of the loaded packs, builds the lookup list on
// the scene's level and has the model buckets made through the pipe walk.
void zSceneInitModelPipes();
// Registers a loaded "PIPT" table; false when 16 are registered or the data does not hold
// the entries it counts.
bool zSceneRegisterPipeTable(void* data, uint32_t size);
// Forgets the tables and the lookup list.
void zSceneClearPipeTables();

// Called for a model's first atomic with the settings of a table entry (or all-zero settings
// for the sub-objects no entry names) and the sub-objects they apply to.
typedef uint32_t (*xModelPipeCallback)(RpAtomic* atomic, const xModelPipe& pipe, uint32_t mask);
// For every loaded model, in asset order: each table entry that names it, in table order,
// gets the sub-objects that no earlier entry took. An entry of bucket layer 4 that meets a
// model with bones becomes layer 2 in the table itself.
void PipeForAllSceneModels(xModelPipeCallback cb);
// Count and fill the lookup list; each returns the count before the call.
uint32_t PipeCountStuffCB(RpAtomic* atomic, const xModelPipe& pipe, uint32_t mask);
uint32_t PipeAddStuffCB(RpAtomic* atomic, const xModelPipe& pipe, uint32_t mask);
