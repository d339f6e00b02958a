// The asset service: the game's one door to the pack files. It names and opens the packs
// of a scene (or of a player character or a front-end stage), drives their loading step by
// step, activates and closes them, and answers every lookup of an asset by id, by type or
// by index across all open packs. It reaches the pack reader only through the reader's
// function table.
//
// Every lookup walks the open packs in slot order, so when two packs hold the same id the
// one in the lower slot answers; a copy the reader marked duplicate has no data of its
// own, so the copy that was loaded answers.
#pragma once

#include "core/pack/xPkrSvc.h"

#include <cstdint>

constexpr int XST_MAX_SCENES = 20;
constexpr int XST_PATH_SIZE = 256;

// Pack kinds (the low two bits of a slot's kind).
enum {
    XST_KIND_VJP = 1, // ordinary pack, "SCNE.VJP"
    XST_KIND_HOP = 2, // preload pack, "SCNE.HOP"
    XST_KIND_LOC = 3, // localised pack, "SCNE_US.VJP"
};

// Open flag: use the path given to xSTPreLoadScene instead of building the folder name.
// All open flags go on to the file layer as well.
constexpr int XST_OPEN_USE_PATH = 4;

// One open pack of a scene.
struct xSTScene {
    uint32_t scnid; // four-character code of the scene or pack ("BOOT", "JK01" ...)
    int lockid;     // slot index
    st_PACKER_READ_DATA* spkg;
    int kind;       // XST_KIND_* in the low two bits
    void* userdata; // handed to the reader, and from it to every read and activate callback
    char fnam[XST_PATH_SIZE]; // the file name tried last
};

// Reference-counted. The first start keeps the type table, clears the slots and starts
// the pack reader; the last shutdown forgets the table, frees every slot (the packs are
// not closed) and stops the reader. Both return the new count.
int xSTStartup(const PKRAssetType* types);
int xSTShutdown();

// Opens the pack of a scene (kind XST_KIND_*). Kinds 1 and 3 open ".VJP" files: for any
// scene but "BOOT", "PLAT", "DEMO" and "FONT" the folder name ("JK/JK01.VJP") is tried
// first, then the root name ("JK01.VJP"); kind 3 adds the localisation suffix
// ("JK/JK01_US.VJP"). Kind 2 opens ".HOP" files, folder first for every scene, never
// localised. With XST_OPEN_USE_PATH the path given replaces the folder name.
// Returns the pack's client version (non-zero), or 0 when no pack could be opened (the
// slot is then free again). A pack that is there but whose table of contents cannot be
// read halts the console with a message naming the file and offset. A scene code or localisation
// suffix with characters other than letters, digits and "_" never names a file.
int xSTPreLoadScene(uint32_t id, void* userdata, int kind, int open_flags = 0,
                    const char* path = nullptr);
// True when the disc holds a file under one of the names xSTPreLoadScene tries for the
// scene and kind; nothing is opened or read. When it holds none, xSTWhyNotLoaded names them.
bool xSTPackExists(uint32_t id, int kind);
// 1 when a pack of that scene and kind is open (its layers are then found by the load
// steps), 0 otherwise.
int xSTQueueSceneAssets(uint32_t id, int kind);
// One load step over every open pack (the id is not used), then the disc check and the
// file layer's service. 0.0 while there is work left, 1.00001 when loading is finished:
// callers repeat it while the result is below 1.0. A read error ends only its own pack's
// loading (reported by the reader); when loading finishes with an open pack of which a read
// error left not one layer loaded, the console halts with a message naming the file.
float xSTLoadStep(uint32_t id);
// True when a pack of that scene and kind is open, was accepted as a pack (its client
// version is positive), did not lose every layer to a read error and holds at least one
// asset inside the file. A file that opened
// but is no pack (empty, or a table of contents the reader refuses) is said once on the
// report stream when it is opened, naming the file.
bool xSTPackLoaded(uint32_t id, int kind);
// Why a pack of that scene and kind is not loaded, naming the file: no such file (with
// the names tried), an empty file, a refused table of contents, a read error, a file cut
// short before its assets.
const char* xSTWhyNotLoaded(uint32_t id, int kind);
// Closes the pack's file and keeps its assets.
void xSTDisconnect(uint32_t id, int kind);
// Activates the scene's localised, preload and ordinary packs, in that order, calling
// `progress` (when given) with 0.0 before and 1.0 after each. Returns the result of the
// last activation made, 0 when no pack of the scene is open.
int xSTSwitchScene(uint32_t id, void* userdata, int (*progress)(void*, float));
// Closes the scene's packs named by the mask (bit 0 ordinary, bit 2 localised, bit 1
// preload, closed in that order), running their unload callbacks, and frees their slots.
void xSTUnLoadSceneMany(uint32_t id, int mask);

// The data of the asset with this id from the first open pack that has it loaded, with
// its size when `size` is given (0 when none); null for id 0 or when no pack has it.
void* xSTFindAsset(uint32_t id, uint32_t* size);
// The same, only when that asset's type is `type`: an id in the data may name an asset of
// any type, and only an asset of the right type may be taken for what that type holds (a
// converted object or a record).
void* xSTFindAssetOfType(uint32_t id, uint32_t type, uint32_t* size);
// The index-th asset of a type, counting the per-type lists of all open packs in slot
// order as one list (a negative index counts as 0), with its size (a converted asset's
// converted size); null when the index is beyond the total.
void* xSTFindAssetByType(uint32_t type, int index, uint32_t* size);
// The number of assets of a type over all open packs (type 0: all assets).
int xSTAssetCountByType(uint32_t type);
// 1 and where the asset lies in its pack, from the first pack that has it; 0 (the record
// cleared) when none has.
int xSTGetAssetInfo(uint32_t id, PKRAssetTOCInfo* info);
// The same for the index-th asset of a type, counted as xSTFindAssetByType counts.
int xSTGetAssetInfoByType(uint32_t type, int index, PKRAssetTOCInfo* info);
// The kept name of an asset; null when no open pack knows it.
const char* xSTAssetName(uint32_t id);
// The same for an asset given by its data (asset records begin with their own id).
const char* xSTAssetName(const void* data);
// The file name of the first open pack that provides the asset; null when none.
const char* xST_xAssetID_VJPFullPath(uint32_t id);
// The same, with the asset's location in that pack (the record cleared when none): where a
// reader that streams the asset itself finds its bytes.
const char* xSTGetAssetInfoInFile(uint32_t id, PKRAssetTOCInfo* info);

// Localisation: the pack-name suffix ("_" + at most two characters of the code, initially
// "_US") and the index of the code among the region codes (initially 0, "US"). A code
// that is not a region code changes only the suffix.
void xSTSetLocalizationCode(const char* code);
const char* xSTGetLocalizationCode();
int xSTGetLocalizationEnum();
