// The asset type table: every asset type the game knows, in a fixed order (a type's row is
// its index among the pack reader's per-type lists), and the callbacks of the few types
// that cannot be used in place: a read callback converts an asset after its layer was
// read, an unload callback releases it when its pack is closed. Every other type is used
// straight from its layer's memory.
#pragma once

#include "core/pack/xPkrSvc.h"
#include "core/util/xAssetView.h"

#include <cstdint>

struct xAnimTable;
struct xAnimActiveEffect;
struct xAnimSingle;

constexpr int ZASSET_TYPE_COUNT = 101;

// The 101 rows and the terminating zero row.
extern const PKRAssetType assetTypeHandlers[ZASSET_TYPE_COUNT + 1];

// The named animation tables an "ATBL" asset can ask for: its table-type word is compared
// with the ids, which are the name hashes filled in at start-up.
struct zAssetAnimTable {
    const char* name;
    xAnimTable* (*create)(); // null until the module that builds the table is in place
    uint32_t id;
};
constexpr int ZASSET_ANIM_TABLE_COUNT = 8;
extern zAssetAnimTable animTable[ZASSET_ANIM_TABLE_COUNT];

// Starts the asset service with the type table and fills in the animation-table ids.
void zAssetStartup();
void zAssetShutdown();

// ---- Read and unload callbacks of the rendering types --------------------------------
// Read: (user data, asset id, data, stored size, out converted size) -> converted asset.
// The reader keeps the result only when the stored and the converted size are both
// non-zero. Unload: (data, asset id), when the pack is closed.
//
// "BSP ": the world read from the data's chunk stream; converted size 4. Data without a
// world chunk gives none and size 0 (an empty asset). Prints its progress on the report
// output.
void* BSP_Read(void* userdata, uint32_t aid, void* indata, uint32_t insize, uint32_t* outsize);
// Destroys the asset's world (the environment never takes it) and frees the current scene's
// environment.
void BSP_Unload(void* data, uint32_t aid);
// "JSP ": adds the piece to the level geometry assembled across pieces (xJSP_MultiStreamRead).
// A piece that leaves it incomplete gives the shared empty placeholder (converted size 44);
// the piece that completes it gives the assembled header (converted size 4), and the next
// piece starts a new one. A refused piece gives nothing (size 0).
void* JSP_Read(void* userdata, uint32_t aid, void* indata, uint32_t insize, uint32_t* outsize);
// Destroys a complete header. Unloading a placeholder drops a JSP still being assembled
// (its own-data piece never came); the placeholder itself stays.
void JSP_Unload(void* data, uint32_t aid);
// The placeholder the pieces before the last of a JSP carry.
const void* JSP_Placeholder();
// "MODL": the model built from the data; converted size 112.
void* Model_Read(void* userdata, uint32_t aid, void* indata, uint32_t insize, uint32_t* outsize);
void Model_Unload(void* data, uint32_t aid);
// "ANIM" is used in place: the read keeps the data as it is, but drops skeletal data whose
// header, keys, times or interval table do not fit or do not hold together (and data under
// four bytes); its unload does nothing.
void* Anim_Read(void* userdata, uint32_t aid, void* indata, uint32_t insize, uint32_t* outsize);
void Anim_Unload(void* data, uint32_t aid);
// "RWTX": the first texture of the data's texture dictionary; converted size 88.
void* RWTX_Read(void* userdata, uint32_t aid, void* indata, uint32_t insize, uint32_t* outsize);
void TextureRW3_Unload(void* data, uint32_t aid);
// "LKIT" is used in place; unloading destroys its lights.
void LightKit_Unload(void* data, uint32_t aid);
// "ATBL": the animation table built from the data; converted size 24. The data names a table
// creator (its kind: 0, or the hash of a name in animTable), its raw animations ("ANIM"
// assets: skeletal data or morph sequences, which are prepared here), the files built over
// them, and per state its file, speed and timed effects. Creators that are not there yet
// and unknown kinds ask the enemy framework (zNPC::create_anim_table). The data stays as
// loaded: the pointers it resolves live in a record on the table's memory level.
//
// States the creator does not know get a fallback state each ("Debug00", "Debug01" ...) that
// plays its file once and returns to the head state; states left without a file share the
// first state's file that has one (user flag 0x40000000). Missing raws are replaced by the
// first one found. The asset is left empty, with a line on the report output, when no table
// comes from the creator or when the data does not hold together: counts, offsets and indices
// past what is there, an effect callback other than 0 to 2, or more sub-states than their
// set was made for.
void* ATBL_Read(void* userdata, uint32_t aid, void* indata, uint32_t insize, uint32_t* outsize);

// ATBL records, big-endian, used in place.
struct zAnimTableAssetHeader {
    be<uint32_t> unused;
    be<uint32_t> rawCount;
    be<uint32_t> fileCount;
    be<uint32_t> stateCount;
    be<uint32_t> kind;
    // Then rawCount asset ids, the file records and the state records.
};
static_assert(sizeof(zAnimTableAssetHeader) == 20, "animation table header");

struct zAnimTableFileRecord {
    be<uint32_t> flags;
    be<float> duration;
    be<float> timeOffset; // negative: the whole raw animation
    be<uint16_t> width;
    be<uint16_t> height;
    be<uint32_t> listOffset; // width x height raw indices, row by row
    uint8_t unused[12];
};
static_assert(sizeof(zAnimTableFileRecord) == 32, "animation table file record");

struct zAnimTableStateRecord {
    be<uint32_t> stateID;
    be<uint32_t> fileIndex;
    be<uint32_t> effectCount;
    be<uint32_t> effectOffset;
    be<float> speed;
    be<uint32_t> subStateID; // 0: the state's main file
    be<uint32_t> subStateCount;
};
static_assert(sizeof(zAnimTableStateRecord) == 28, "animation table state record");

struct zAnimTableEffectRecord {
    be<uint32_t> unused0;
    be<float> startTime;
    be<float> endTime;
    be<uint32_t> userDataSize; // the user data follows; then the next record
    uint8_t flags;
    uint8_t callback; // index into effectFuncList
    uint8_t param;
    uint8_t unused1;
};
static_assert(sizeof(zAnimTableEffectRecord) == 20, "animation table effect record");

// The creator of kind-0 tables: none, so kind 0 goes to the enemy framework.
extern xAnimTable* (*tableFuncList[1])();

typedef uint32_t (*zAnimEffectCallback)(uint32_t event, xAnimActiveEffect* active,
                                        xAnimSingle* single, void* object);
// The effect callbacks an effect record chooses from by index.
constexpr int ZASSET_EFFECT_FUNC_COUNT = 3;
extern const zAnimEffectCallback effectFuncList[ZASSET_EFFECT_FUNC_COUNT];
// Does nothing; 0.
uint32_t dummyEffectCB(uint32_t event, xAnimActiveEffect* active, xAnimSingle* single,
                       void* object);
// The sound of an effect whose user data is a zAnimFxSoundGroup. At the start event it plays
// with a chance in percent of the effect's parameter, through the enemy's own play_sound for
// an enemy owner, else through the sound manager attached to the owner; the result is the
// sound's handle (0 when it did not play). The stop event stops that sound; other events do
// nothing and give 0.
uint32_t soundEffectCB(uint32_t event, xAnimActiveEffect* active, xAnimSingle* single,
                       void* object);
// The asset finder morph sequences are prepared with: any loaded asset by id, its size and
// its type (the name is not used).
void* FindAssetCB(uint32_t id, char* name, uint32_t* size, uint32_t* type);
// "MVPT": forgets the move point's spline.
void MovePoint_Unload(void* data, uint32_t aid);

// Curves, splines and spline paths are used in place: their read callbacks return the
// data itself with the stored size. Their internal references stay offsets and ids in
// the data (no pointer is ever written into file data); their owners resolve them.
// A curve whose samples, or a spline whose degree, points or knots do not fit its bytes
// (xCurveAssetCheck, x::NURBS::check) is refused: its asset comes out empty.
void* Curve_Read(void* userdata, uint32_t aid, void* indata, uint32_t insize, uint32_t* outsize);
namespace x {
void* Spline_Read(void* userdata, uint32_t aid, void* indata, uint32_t insize, uint32_t* outsize);
}
//
// A spline path ("SPLP", big-endian) holds at offset 12 u16 count a, at 14 u16 count b, at
// 36 the asset id of its path, and from 48 a asset ids and then b asset ids. The read
// clears the byte at offset 9 and refuses a record whose lists do not fit its bytes.
namespace zAsset {
struct spline_path {
    static void* init(void* userdata, uint32_t aid, void* indata, uint32_t insize,
                      uint32_t* outsize);
    // The accessors take the asset's bytes; a list index past its count, or a record that
    // does not hold its lists, gives 0 (no offset, id or asset).
    static uint16_t firstCount(const xAssetView& path);
    static uint16_t secondCount(const xAssetView& path);
    // Offsets of the two id lists in the record (48 and 48 + 4a).
    static uint32_t firstListOffset(const xAssetView& path);
    static uint32_t secondListOffset(const xAssetView& path);
    static uint32_t firstId(const xAssetView& path, uint32_t i);
    static uint32_t secondId(const xAssetView& path, uint32_t i);
    // The assets the ids name, when loaded (xSTFindAsset); null otherwise.
    static void* pathAsset(const xAssetView& path);
    static void* firstAsset(const xAssetView& path, uint32_t i);
    static void* secondAsset(const xAssetView& path, uint32_t i);
};
} // namespace zAsset
