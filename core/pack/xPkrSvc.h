// Pack reader: opens a pack file (".VJP", ".HOP"), parses its table of contents into
// memory, streams its layers asynchronously one load step at a time, hands every asset to
// its type's read callback and answers lookups by id and by type. Up to PKR_MAX_PACKS
// packs are open at once; an asset another open pack already provides is not loaded
// twice. Callers reach it through its function table (PKRGetReadFuncs(1)).
//
// The file is outside input. Every count, offset and size in it is checked against the
// tables and bytes really there: extra "AHDR" blocks beyond the "PCNT" count, ids a layer
// lists that the table of contents does not hold (or that another layer already holds)
// and assets whose bytes lie outside the file or outside their layer's read are skipped;
// such an asset counts as empty. A layer is read from one base offset, the first of its
// assets with data, and its data pointers are placed from that same base.
#pragma once

#include "core/mem/xOrdArray.h"
#include "core/pack/xVJPio.h"

#include <cstdint>

constexpr int PKR_MAX_PACKS = 20;
constexpr int PKR_MAX_TYPES = 128;                // rows of an asset type table, at most
constexpr int PKR_TYPE_LISTS = PKR_MAX_TYPES + 1; // the last holds types not in the table
constexpr int PKR_NAME_SIZE = 32;
constexpr int PKR_PATH_SIZE = 128;
constexpr uint32_t PKR_NEVER_DUPLICATE_ID = 0x98A3F56C;

// One row of an asset type table: the type's code and its callbacks (any may be null).
// A row with code 0 ends the table.
struct PKRAssetType {
    uint32_t typetag;
    // Converts a loaded asset; returns the converted asset and its size through outsize.
    void* (*readXForm)(void* userdata, uint32_t aid, void* indata, uint32_t insize,
                       uint32_t* outsize);
    // Non-zero on success.
    int (*activate)(void* userdata, uint32_t aid, void* data, uint32_t size);
    void (*unload)(void* data, uint32_t aid);
};

// Where an asset lies in its pack, for readers that stream it themselves.
struct PKRAssetTOCInfo {
    uint32_t aid;
    const PKRAssetType* typeref;
    uint32_t sector;      // offset / 32
    uint32_t plus_offset; // offset % 32
    uint32_t size;
    void* mempos;
};

// Layer types.
enum {
    PKR_LTYPE_DEFAULT = 0,
    PKR_LTYPE_TEXTURE = 1,
    PKR_LTYPE_TEXTURE_STRM = 2,
    PKR_LTYPE_BSP = 3,
    PKR_LTYPE_MODEL = 4,
    PKR_LTYPE_ANIMATION = 5,
    PKR_LTYPE_VRAM = 6,
    PKR_LTYPE_SRAM = 7,
    PKR_LTYPE_SNDTOC = 8,
    PKR_LTYPE_CUTSCENE = 9,
    PKR_LTYPE_CUTSCENETOC = 10,
    PKR_LTYPE_JSPINFO = 11,
};

// How a layer's data is held in memory.
enum PKRMemClass {
    PKR_MEM_HEAP,      // the active level heap; goes when that level is popped
    PKR_MEM_LEVEL,     // a level of its own, popped as soon as its read callbacks have run
    PKR_MEM_KIT,       // the rendering kit's memory; freed when the pack is closed
    PKR_MEM_NOTLOADED, // never read (streamed later by its users)
};
PKRMemClass PKRLayerMemClass(int laytyp);
bool PKRLayerRunsCallbacks(int laytyp);
// True for the layer types above. A pack's layer of any other type is refused when the pack
// is opened (said on the console, naming the pack and the layer): its assets are empty, so
// raw bytes are never handed out as the objects their types convert to.
bool PKRLayerTypeKnown(int laytyp);

// Runtime flags of an asset.
enum {
    PKR_ASSET_ACTIVE = 0x10000,
    PKR_ASSET_LOADED = 0x80000,
    PKR_ASSET_DUPLICATE = 0x100000,
    PKR_ASSET_EMPTY = 0x200000,
    // Its read callback ran and succeeded: the data pointer is the converted object. An
    // asset whose type converts is handed out (and unloaded) only with this flag.
    PKR_ASSET_CONVERTED = 0x400000,
};

// Layer flags.
enum {
    PKR_LAYER_READING = 0x1000000,
    PKR_LAYER_DONE = 0x2000000,
};

struct st_PACKER_READ_DATA;

struct st_PACKER_ATOC_NODE {
    uint32_t aid;
    uint32_t asstype;
    int32_t d_off;
    int32_t d_size;
    int32_t d_pad; // padding after the data, before the next asset of its layer
    uint32_t d_chksum;
    int32_t assalign;
    int32_t infoflag; // the stored flags word
    int32_t loadflag; // PKR_ASSET_*
    void* memloc;     // null until loaded
    int32_t x_size;   // converted size from the read callback; 0 = none
    const PKRAssetType* typeref;
    st_PACKER_READ_DATA* ownpr;
    int32_t layer; // index of the layer that lists it; -1 when none does
    char basename[PKR_NAME_SIZE];
};

struct st_PACKER_LTOC_NODE {
    int32_t laytyp;
    st_XORDEREDARRAY assref; // its assets, in file order
    int32_t flg_ldstat;      // PKR_LAYER_*
    int32_t danglecount;     // the "LDBG" value
    int32_t laysize;         // bytes read: sizes and paddings, rounded up to 2048
    int32_t laybase;         // file offset the read starts at and data pointers count from
    char* laymem;
    void* rawmem;  // the kit allocation behind laymem
    int levelprev; // the memory level in force before a level-class layer pushed its own
    int readfails; // failed reads of this layer so far
};

struct st_PACKER_READ_DATA {
    const PKRAssetType* types;
    void* userdata;
    uint32_t opts;
    uint32_t pkgver; // "VJPA" once seen
    int32_t cltver;  // -1 until read
    int32_t subver;
    int32_t compatver;
    st_VJPLOADDATA* pkg; // null after disconnect
    uint32_t base_sector;
    int lockid;
    char packfile[PKR_PATH_SIZE];
    int32_t asscnt;
    int32_t laycnt;
    st_XORDEREDARRAY asstoc; // sorted by unsigned id
    st_XORDEREDARRAY laytoc;
    st_PACKER_ATOC_NODE* pool_anode;
    int pool_nextaidx;
    st_PACKER_LTOC_NODE* pool_lnode;
    int pool_nextlidx;
    st_XORDEREDARRAY typelist[PKR_TYPE_LISTS];
    uint32_t time_made;
    uint32_t time_mod;
    int32_t filesize;
    int32_t readerr;   // 1 once a read error has ended the pack's loading
    int32_t errpos;    // the file offset of that read error
    int32_t layersok;  // layers whose read completed
    int32_t cutassets; // assets the table places (partly) outside the file: not loaded
};

struct st_PACKER_READ_FUNCS {
    uint32_t api_ver;
    st_PACKER_READ_DATA* (*Init)(void* userdata, const char* path, uint32_t flags, int32_t* cltver,
                                 const PKRAssetType* types, int open_flags);
    void (*Done)(st_PACKER_READ_DATA* pr);
    int (*LoadLayer)(st_PACKER_READ_DATA* pr, int laytyp);
    uint32_t (*GetAssetSize)(st_PACKER_READ_DATA* pr, uint32_t aid);
    void* (*LoadAsset)(st_PACKER_READ_DATA* pr, uint32_t aid, const char* name, void* unused,
                       int32_t* size);
    void* (*AssetByType)(st_PACKER_READ_DATA* pr, uint32_t type, int idx, uint32_t* size);
    int (*AssetCount)(st_PACKER_READ_DATA* pr, uint32_t type);
    int (*IsAssetReady)(st_PACKER_READ_DATA* pr, uint32_t aid);
    int (*SetActive)(st_PACKER_READ_DATA* pr, int laytyp);
    const char* (*AssetName)(st_PACKER_READ_DATA* pr, uint32_t aid);
    uint32_t (*GetBaseSector)(st_PACKER_READ_DATA* pr);
    int (*GetAssetInfo)(st_PACKER_READ_DATA* pr, uint32_t aid, PKRAssetTOCInfo* info);
    int (*GetAssetInfoByType)(st_PACKER_READ_DATA* pr, uint32_t type, int idx,
                              PKRAssetTOCInfo* info);
    int (*PkgHasAsset)(st_PACKER_READ_DATA* pr, uint32_t aid);
    uint32_t (*PkgTimeStamp)(st_PACKER_READ_DATA* pr);
    void (*PkgDisconnect)(st_PACKER_READ_DATA* pr);
};

// Reference-counted; the first start readies the function table and the block reader's.
int PKRStartup();
int PKRShutdown();
// The function table for interface 1; null for any other.
st_PACKER_READ_FUNCS* PKRGetReadFuncs(int apiver);

// One step of layer loading over every open pack: 0 when nothing is left to load, else 1.
// A failed layer read is tried again on later steps, at most PKR_LAYER_READ_TRIES times in
// all; a read the file can no longer serve (its loader is in error) or a layer that keeps
// failing ends that pack's loading: its remaining layers are marked done unread, the
// failure is reported with the file and offset, and the pack's `readerr` is set.
int PKRLoadStep();
constexpr int PKR_LAYER_READ_TRIES = 3;
// The file offset of the read error that made the last PKR_ReadInit fail, or -1 when it
// did not fail on a read (the file was absent, or it opened).
int32_t PKRLastOpenReadError();
// The first word of an asset's data: asset records begin with their own id.
uint32_t PKRAssetIDFromInst(const void* data);

// Opens a pack and reads its table of contents. A read error in the table gives no pack
// (client version -1) after a report naming the file and offset: a table read in part
// would offer a part of the pack as if it were all of it.
st_PACKER_READ_DATA* PKR_ReadInit(void* userdata, const char* path, uint32_t flags, int32_t* cltver,
                                  const PKRAssetType* types, int open_flags);
void PKR_ReadDone(st_PACKER_READ_DATA* pr);
int PKR_LoadLayer(st_PACKER_READ_DATA* pr, int laytyp);
uint32_t PKR_GetAssetSize(st_PACKER_READ_DATA* pr, uint32_t aid);
void* PKR_LoadAsset(st_PACKER_READ_DATA* pr, uint32_t aid, const char* name, void* unused,
                    int32_t* size);
void* PKR_AssetByType(st_PACKER_READ_DATA* pr, uint32_t type, int idx, uint32_t* size);
int PKR_AssetCount(st_PACKER_READ_DATA* pr, uint32_t type);
int PKR_IsAssetReady(st_PACKER_READ_DATA* pr, uint32_t aid);
int PKR_SetActive(st_PACKER_READ_DATA* pr, int laytyp);
const char* PKR_AssetName(st_PACKER_READ_DATA* pr, uint32_t aid);
uint32_t PKR_GetBaseSector(st_PACKER_READ_DATA* pr);
int PKR_GetAssetInfo(st_PACKER_READ_DATA* pr, uint32_t aid, PKRAssetTOCInfo* info);
int PKR_GetAssetInfoByType(st_PACKER_READ_DATA* pr, uint32_t type, int idx, PKRAssetTOCInfo* info);
int PKR_PkgHasAsset(st_PACKER_READ_DATA* pr, uint32_t aid);
uint32_t PKR_getPackTimestamp(st_PACKER_READ_DATA* pr);
void PKR_Disconnect(st_PACKER_READ_DATA* pr);
