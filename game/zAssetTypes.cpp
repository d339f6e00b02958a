/*
 * Builds the pack reader's asset type table and the read and unload callbacks behind it, which
 * turn loaded blocks into engine objects or check data that is used in place. Rendering assets
 * (worlds, JSP pieces, models, textures) are converted through RenderWare streams. A JSP's pieces
 * share one assembly pointer across successive reads until the piece that completes it. Animation
 * tables pass through a fixed chain: atblCheck validates every count and offset, atblFiles
 * resolves raws and builds files, a creator chosen by the header's kind makes the table, then
 * atblBind, atblShareAndCurves and atblEffects fill it in with gxAnimUseGrowAlloc held at 1.
 * zAssetStartup must run before packs are read, since it registers the table and computes the ids
 * that ATBL kinds are matched against.
 */
#include "game/zAssetTypes.h"

#include "core/hud/xHud.h"
#include "core/anim/xAnim.h"
#include "core/env/xEnv.h"
#include "core/env/xJSP.h"
#include "core/math/xCurveAsset.h"
#include "core/math/xNURBS.h"
#include "core/math/xRand.h"
#include "core/mem/xMemMgr.h"
#include "core/model/xLightKit.h"
#include "core/model/xMorph.h"
#include "core/pack/xST.h"
#include "core/str/xString.h"
#include "core/text/xSubTitles.h"
#include "core/util/xAssetView.h"
#include "core/util/xUtil.h"
#include "game/entity/zMovePoint.h"
#include "game/npc/zNPC.h"
#include "game/player/zEntCruiseBubble.h"
#include "game/player/zEntPlayerAnimationTables.h"
#include "game/player/zEntPlayerCar.h"
#include "host/gfx/hostRpClump.h"
#include "host/gfx/hostRpWorld.h"
#include "host/gfx/hostRwTexDict.h"
#include "host/os/hostOS.h"
#include "platform/anim/iAnim.h"
#include "platform/model/iModel.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace {

// Navigation meshes and dash tracks are never kept: converting them to nothing leaves
// their assets empty, so no lookup finds them after loading.
void* Navigation_Mesh_Read(void*, uint32_t, void*, uint32_t, uint32_t* outsize) {
    *outsize = 0;
    return nullptr;
}

void* Dash_Track_Read(void*, uint32_t, void*, uint32_t, uint32_t* outsize) {
    *outsize = 0;
    return nullptr;
}

// Signatures shared by every read and unload callback in the table; the pointer types given to
// row() must match them exactly.
typedef void* (*readFunc)(void*, uint32_t, void*, uint32_t, uint32_t*);
typedef void (*unloadFunc)(void*, uint32_t);

// One table row: the four characters (the literal's fifth byte is its terminator) become the type
// tag. Left-out callbacks stay null, which marks a type used straight from its layer; for example,
// row("TXD ") has a tag and no callbacks.
constexpr PKRAssetType row(const char (&code)[5], readFunc read = nullptr,
                           unloadFunc unload = nullptr) {
    PKRAssetType t{};
    t.typetag = xFourCC(code[0], code[1], code[2], code[3]);
    t.readXForm = read;
    t.unload = unload;
    return t;
}

} // namespace

// Each row's index is its type index, so a row must never be inserted or moved; the trailing
// comments give those indices. The final default-constructed row ends the table.
const PKRAssetType assetTypeHandlers[ZASSET_TYPE_COUNT + 1] = {
    row("BSP ", BSP_Read, BSP_Unload), // 0
    row("JSP ", JSP_Read, JSP_Unload), // 1
    row("TXD "),
    row("MODL", Model_Read, Model_Unload),     // 3
    row("ANIM", Anim_Read, Anim_Unload),       // 4
    row("RWTX", RWTX_Read, TextureRW3_Unload), // 5
    row("LKIT", nullptr, LightKit_Unload),     // 6
    row("CAM "),
    row("PLYR"),
    row("NPC "),
    row("ITEM"),
    row("PKUP"),
    row("TRIG"),
    row("SDF "),
    row("TEX "),
    row("TXT "),
    row("ENV "),
    row("ATBL", ATBL_Read, nullptr), // 17
    row("MINF"),
    row("PICK"),
    row("PLAT"),
    row("PEND"),
    row("MRKR"),
    row("MVPT", nullptr, MovePoint_Unload), // 23
    row("TIMR"),
    row("CNTR"),
    row("PORT"),
    row("SND "),
    row("SNDS"),
    row("GRUP"),
    row("MPHT"),
    row("SFX "),
    row("SNDI"),
    row("HANG"),
    row("SIMP"),
    row("BUTN"),
    row("SURF"),
    row("DSTR"),
    row("BOUL"),
    row("MAPR"),
    row("GUST"),
    row("VOLU"),
    row("UI  "),
    row("UIFT"),
    row("TEXT"),
    row("COND"),
    row("DPAT"),
    row("PRJT"),
    row("LOBM"),
    row("FOG "),
    row("LITE"),
    row("PARE"),
    row("PARS"),
    row("CSN "),
    row("CTOC"),
    row("CSNM"),
    row("EGEN"),
    row("ALST"),
    row("RAW "),
    row("LODT"),
    row("SHDW"),
    row("DYNA"),
    row("VIL "),
    row("VILP"),
    row("COLL"),
    row("PARP"),
    row("PIPT"),
    row("DSCO"),
    row("JAW "),
    row("SHRP"),
    row("FLY "),
    row("TRCK"),
    row("CRV ", Curve_Read, nullptr), // 72
    row("ZLIN"),
    row("DUPC"),
    row("SLID"),
    row("NGMS", Navigation_Mesh_Read, nullptr), // 76
    row("DTRK", Dash_Track_Read, nullptr),      // 77
    row("ARNA"),
    row("CRDT"),
    row("ATKT"),
    row("ONEL"),
    row("SGRP"),
    row("SPLN", x::Spline_Read, nullptr), // 83
    row("NPCS"),
    row("SDFX"),
    row("UIM "),
    row("DEST"),
    row("SSET"),
    row("SCRP"),
    row("PGRS"),
    row("TEXS"),
    row("CSSS"),
    row("SPLP", zAsset::spline_path::init, nullptr), // 93
    row("SUBT", xSubTitlesRead, xSubTitlesUnloaded), // 94
    row("GRSM"),
    row("TRWT"),
    row("RANM"),
    row("TPIK"),
    row("WIRE"),
    row("BINK"),
    PKRAssetType{},
};
// With the terminator included, the table must fit within the pack reader's per-type lists.
static_assert(ZASSET_TYPE_COUNT + 1 <= PKR_MAX_TYPES,
              "a type's row is its per-type list in the pack reader");

// The builders belong to the player character, its vehicles and abilities and the HUD;
// each joins its row when its module is built.
zAssetAnimTable animTable[ZASSET_ANIM_TABLE_COUNT] = {
    {"PlayerVQ", zEntPlayer_AnimTable, 0},
    {"PlayerVQTongue", zTamblorTongue_AnimTable, 0},
    {"PlayerQel", zDorrel_AnimTable, 0},
    {"PlayerCar", zCar::CreateAnimTable, 0},
    {"TambBall", zEntPlayer_BoulderVehicleAnimTable, 0},
    {"CruiseBubble", cruise_bubble::anim_table, 0},
    {"PlayerSlide", zTambQel_AnimTable, 0},
    {"xHUD", xHUDCreateAnimTable, 0},
};

// Registers the type table, then replaces each animTable id with its name hash. Until this runs
// every id is 0, so no non-zero ATBL kind can match a row and every such table falls through to
// the enemy framework.
void zAssetStartup() {
    xSTStartup(assetTypeHandlers);
    for (zAssetAnimTable& t : animTable)
        t.id = xStrHash(t.name);
}

void zAssetShutdown() {
    xSTShutdown();
}

// ---- Rendering types ------------------------------------------------------------------

void* BSP_Read(void*, uint32_t, void* indata, uint32_t insize, uint32_t* outsize) {
    // On success, reports progress and returns the world with converted size 4. Every early return
    // leaves the size at 0 so that the asset stays empty.
    OSReport("BSP_Read BEGIN\n");
    *outsize = 0;
    RwMemory mem = {static_cast<RwUInt8*>(indata), insize};
    // A null block never opens a stream and is handled by the same failure path as a failed open.
    RwStream* stream = indata ? RwStreamOpen(rwSTREAMMEMORY, rwSTREAMREAD, &mem) : nullptr;
    if (stream == nullptr) {
        OSReport("BSP_Read RwStreamOpen failed\n");
        return nullptr;
    }
    // The search skips ahead to the world chunk. If none is found, the stream is closed before
    // returning.
    if (!RwStreamFindChunk(stream, rwID_WORLD, nullptr, nullptr)) {
        OSReport("BSP_Read RwStreamFindChunk failed\n");
        RwStreamClose(stream, nullptr);
        return nullptr;
    }
    RpWorld* world = RpWorldStreamRead(stream);
    if (world == nullptr)
        OSReport("BSP_Read RpWorldStreamRead failed\n");
    // The stream is closed whether or not the world was read.
    RwStreamClose(stream, nullptr);
    *outsize = 4;
    OSReport("BSP_Read END %d\n", int(*outsize));
    return world;
}

void BSP_Unload(void* data, uint32_t) {
    // The environment makes a world of its own when it loads and never takes the one read
    // for the asset: that world goes with its asset, here, or every load of the pack would
    // lose one.
    if (data != nullptr)
        RpWorldDestroy(static_cast<RpWorld*>(data));
    // Besides the world, unloading a BSP frees whatever environment is current at that moment.
    xEnvFree(gCurXEnv);
}

namespace {

// The JSP being assembled from its pieces, and what the pieces before its last carry.
xJSPHeader* sJSPAssembling = nullptr;
// A zero-initialised header shared by all incomplete pieces. JSP_Unload recognises it only by its
// address.
const xJSPHeader sJSPPlaceholder{};

} // namespace

const void* JSP_Placeholder() {
    return &sJSPPlaceholder;
}

// Every piece is merged into sJSPAssembling. Each piece before the completing one returns the
// placeholder with size 44; the completing piece returns the assembled header with size 4. For
// example, pieces A, B and C of one JSP give placeholder, placeholder, header.
void* JSP_Read(void*, uint32_t aid, void* indata, uint32_t insize, uint32_t* outsize) {
    *outsize = 44;
    // A refused piece gives size 0, so the reader keeps nothing for it. The assembly is left as it
    // was.
    if (!xJSP_MultiStreamRead(indata, insize, &sJSPAssembling, aid)) {
        *outsize = 0;
        return nullptr;
    }
    // The header counts as complete only once nodeInfo has been filled in, which happens with the
    // piece that carries the JSP's own data.
    if (sJSPAssembling == nullptr || sJSPAssembling->nodeInfo == nullptr)
        return const_cast<xJSPHeader*>(&sJSPPlaceholder);
    // Ownership passes to the asset. Clearing the pointer makes the next piece start a new JSP
    // rather than extend this one.
    xJSPHeader* done = sJSPAssembling;
    sJSPAssembling = nullptr;
    *outsize = 4;
    return done;
}

void JSP_Unload(void* data, uint32_t) {
    if (data == &sJSPPlaceholder) {
        // A JSP whose pieces go before its own-data piece came is never completed: drop
        // it, or the next pack's pieces would be merged into it.
        xJSP_Destroy(sJSPAssembling);
        sJSPAssembling = nullptr;
        return;
    }
    // Only a completed header reaches this call; each one is destroyed once, by the asset that
    // holds it.
    if (data != nullptr)
        xJSP_Destroy(static_cast<xJSPHeader*>(data));
}

void* Model_Read(void*, uint32_t, void* indata, uint32_t insize, uint32_t* outsize) {
    *outsize = 0;
    if (indata == nullptr)
        return nullptr;
    // The size stays 0 until a model actually exists, so a null block and an unreadable one both
    // leave the asset empty.
    RpAtomic* model = iModelFileNew(indata, insize);
    // A block without a readable clump leaves the asset empty: there is no clump to set up.
    if (model == nullptr)
        return nullptr;
    *outsize = sizeof(RpAtomic);
    // The clump's root frame is reset to identity, whatever transform the file stored.
    if (RwFrame* root = RpClumpGetFrame(RpAtomicGetClump(model)))
        RwFrameSetIdentity(root);
    return model;
}

void Model_Unload(void* data, uint32_t) {
    if (data != nullptr)
        iModelUnload(static_cast<RpAtomic*>(data));
}

// Skeletal data is evaluated straight from the asset, trusting its counts and indices, so
// data that does not hold together is dropped here, before anything can evaluate it. Data
// too short to say what it is goes too; other data (morph sequences) stays as it is.
void* Anim_Read(void*, uint32_t, void* indata, uint32_t insize, uint32_t* outsize) {
    const xAssetView view(indata, insize);
    // Skeletal data is recognised by its first word; every other block, morph sequences included,
    // is passed through without a deeper check.
    const bool skeletal = view.u32(0) == IANIM_SKB_MAGIC;
    // A block shorter than four bytes is dropped whatever its magic. Skeletal data must also pass
    // the structural check.
    if (!view.fits(0, 4) || (skeletal && !iAnimSKBCheck(indata, insize))) {
        *outsize = 0;
        return nullptr;
    }
    *outsize = insize;
    // The data is used in place: the same pointer and the stored size come back.
    return indata;
}

// Nothing to free: the kept data is the layer's own memory.
void Anim_Unload(void*, uint32_t) {}

namespace {

// Enumeration callback: it stores the texture and returns null, which stops RenderWare's
// iteration, so only the first texture of the dictionary is captured.
RwTexture* firstTexture(RwTexture* texture, void* data) {
    *static_cast<RwTexture**>(data) = texture;
    return nullptr;
}

} // namespace

void* RWTX_Read(void*, uint32_t, void* indata, uint32_t insize, uint32_t* outsize) {
    // An empty block gives size 0 and therefore an empty asset.
    if (insize == 0) {
        *outsize = 0;
        return nullptr;
    }
    // Every failure below reports the block's own size and gives no texture.
    *outsize = insize;
    RwMemory mem = {static_cast<RwUInt8*>(indata), insize};
    RwStream* stream = RwStreamOpen(rwSTREAMMEMORY, rwSTREAMREAD, &mem);
    if (stream == nullptr)
        return nullptr;
    // With no dictionary chunk the stream is closed after the pending RenderWare error has been
    // fetched.
    if (!RwStreamFindChunk(stream, rwID_TEXDICTIONARY, nullptr, nullptr)) {
        RwError error;
        RwErrorGet(&error);
        RwStreamClose(stream, nullptr);
        return nullptr;
    }
    RwTexDictionary* dict = RwTexDictionaryStreamRead(stream);
    RwStreamClose(stream, nullptr);
    if (dict == nullptr)
        return nullptr;
    RwTexture* texture = nullptr;
    // Only the first texture is kept; any other textures are destroyed along with the dictionary.
    RwTexDictionaryForAllTextures(dict, firstTexture, &texture);
    if (texture != nullptr)
        RwTexDictionaryRemoveTexture(texture);
    RwTexDictionaryDestroy(dict);
    if (texture == nullptr)
        return nullptr;
    // The added reference belongs to the asset and is released by TextureRW3_Unload.
    RwTextureAddRef(texture);
    // The low byte holds the filter mode, and only that byte is replaced, by trilinear filtering,
    // so the addressing bits above it survive. For example, 0x3302 becomes 0x3306.
    texture->filterAddressing = (texture->filterAddressing & ~0xFFu) | rwFILTERLINEARMIPLINEAR;
    *outsize = sizeof(RwTexture);
    return texture;
}

void TextureRW3_Unload(void* data, uint32_t) {
    RwTexture* texture = static_cast<RwTexture*>(data);
    if (texture == nullptr)
        return;
    // It goes whatever other references exist; the materials still naming it let go of it
    // as it goes, so nothing touches it afterwards.
    texture->refCount = 1;
    RwTextureDestroy(texture);
}

// The pointer is passed through unchecked, null included.
void LightKit_Unload(void* data, uint32_t) {
    xLightKit_Destroy(static_cast<xLightKit*>(data));
}

// ---- Animation tables --------------------------------------------------------------------

xAnimTable* (*tableFuncList[1])() = {nullptr};

// An effect record's callback byte indexes this list: 0 does nothing, while 1 and 2 both play the
// sound in the record's user data.
const zAnimEffectCallback effectFuncList[ZASSET_EFFECT_FUNC_COUNT] = {dummyEffectCB, soundEffectCB,
                                                                      soundEffectCB};

namespace {

constexpr uint32_t ASSET_ANIM = xFourCC('A', 'N', 'I', 'M');
// A file with any of these flags gets physics data from atblShareAndCurves.
constexpr uint32_t kRootMotion =
    XANIM_FILE_ROOT_X | XANIM_FILE_ROOT_Y | XANIM_FILE_ROOT_Z | XANIM_FILE_ROOT_YAW;
// User flags of the states the read makes or completes.
constexpr uint32_t kFallbackState = 0x80000000u;
// Marks a state whose file was borrowed from another state by atblShareAndCurves.
constexpr uint32_t kSharedFile = 0x40000000u;
// "Debug" and a counter of up to ten digits.
constexpr uint32_t kFallbackName = 16;

// The header is 20 bytes long, and the raw asset id list begins right after it.
constexpr uint64_t kFilesAt = sizeof(zAnimTableAssetHeader);

// What the read resolves out of an asset, kept on the table's memory level: the raw
// animations (and their sizes), each file's raw list and the files made over them.
struct atblResolved {
    // One entry per raw index. A raw that is missing ends up holding the first one found, or null
    // when none was found.
    uint32_t rawCount;
    void** raws;
    uint32_t* rawSizes;
    uint32_t fileCount;
    // One array of width times height raw pointers per file, laid out row by row like the record's
    // index list; each file is built over its array.
    void*** lists;
    xAnimFile** files;
};

// count items of `size` bytes from the active level; null for none or when it does not fit.
void* levelArray(uint64_t count, uint64_t size) {
    // The product is formed in 64 bits and refused above 32 bits, because xMemAlloc takes a 32-bit
    // size. For example, 0x40000000 entries of 8 bytes come back null instead of wrapping to a
    // small allocation.
    if (count == 0 || count * size > 0xFFFFFFFFu)
        return nullptr;
    // Eight-byte alignment on the active heap. The arrays live and die with the level.
    return xMemAlloc(gActiveHeap, static_cast<uint32_t>(count * size), 8);
}

// The three counts, and the absolute offsets of the file and state record arrays, as computed once
// by atblCheck and reused by every later step.
struct atblLayout {
    uint32_t raws, files, states;
    uint64_t fileRecords, stateRecords;
};

// Whether the asset holds together: every count, offset and index inside what is there. On
// failure `why` says what does not.
bool atblCheck(const xAssetView& v, atblLayout* l, const char** why) {
    const zAnimTableAssetHeader* h = v.at<zAnimTableAssetHeader>(0);
    if (h == nullptr) {
        *why = "its header does not fit";
        return false;
    }
    l->raws = h->rawCount.get();
    l->files = h->fileCount.get();
    l->states = h->stateCount.get();
    // The file records follow the raw ids, and the state records follow the file records. For
    // example, 3 raws and 2 files give file records at 20 + 12 = 32 and state records at 32 + 64 =
    // 96.
    l->fileRecords = kFilesAt + 4ull * l->raws;
    l->stateRecords = l->fileRecords + uint64_t(sizeof(zAnimTableFileRecord)) * l->files;
    // Each array is checked to fit in its entirety, so later steps may index the records without
    // checking again.
    if (!v.fits(kFilesAt, 4, l->raws) ||
        !v.fits(l->fileRecords, sizeof(zAnimTableFileRecord), l->files) ||
        !v.fits(l->stateRecords, sizeof(zAnimTableStateRecord), l->states)) {
        *why = "its records do not fit";
        return false;
    }
    for (uint32_t f = 0; f < l->files; f++) {
        const zAnimTableFileRecord* r =
            v.at<zAnimTableFileRecord>(l->fileRecords + uint64_t(f) * sizeof(*r));
        const uint32_t w = r->width.get(), ht = r->height.get();
        // Null whenever the grid's indices do not fit inside the data.
        const be<uint32_t>* list = v.array<be<uint32_t>>(r->listOffset.get(), uint64_t(w) * ht);
        // A file's grid is at most 255 x 255.
        if (w == 0 || ht == 0 || w > 255 || ht > 255 || list == nullptr) {
            *why = "a file's raw list does not fit";
            return false;
        }
        // With both sides at most 255, w * ht is at most 65025, so the 32-bit product cannot
        // overflow.
        for (uint32_t i = 0; i < w * ht; i++)
            if (list[i].get() >= l->raws) {
                *why = "a file names a raw animation past its list";
                return false;
            }
    }
    for (uint32_t s = 0; s < l->states; s++) {
        const zAnimTableStateRecord* r =
            v.at<zAnimTableStateRecord>(l->stateRecords + uint64_t(s) * sizeof(*r));
        if (r->fileIndex.get() >= l->files) {
            *why = "a state names a file past its list";
            return false;
        }
        // A state's effects form a chain: each record is followed by its own user data and then
        // the next record. A record with 8 bytes of user data therefore moves the cursor by 28.
        uint64_t at = r->effectOffset.get();
        for (uint32_t e = 0; e < r->effectCount.get(); e++) {
            const zAnimTableEffectRecord* fx = v.at<zAnimTableEffectRecord>(at);
            // The record and all of its user data must both lie within the asset.
            if (fx == nullptr || !v.fits(at + sizeof(*fx), 1, fx->userDataSize.get())) {
                *why = "a state's effects run past its end";
                return false;
            }
            // The index chooses a function: only the listed ones may be called.
            if (fx->callback >= ZASSET_EFFECT_FUNC_COUNT) {
                *why = "an effect names a callback past its list";
                return false;
            }
            // The same advance as in atblEffects, which relies on this walk having succeeded.
            at += sizeof(*fx) + fx->userDataSize.get();
        }
    }
    return true;
}

void atblRefused(uint32_t aid, const char* why) {
    // An asset without a registered name is reported with an empty name.
    const char* name = xSTAssetName(aid);
    OSReport("ATBL_Read: animation table %s (0x%08X) left empty: %s\n", name ? name : "",
             static_cast<unsigned>(aid), why);
}

// Steps 1 to 4: the raw animations, found or replaced, morph sequences prepared, and the
// files over them. False when the level has no room.
bool atblFiles(const xAssetView& v, const atblLayout& l, atblResolved* d) {
    d->rawCount = l.raws;
    d->fileCount = l.files;
    d->raws = static_cast<void**>(levelArray(l.raws, sizeof(void*)));
    d->rawSizes = static_cast<uint32_t*>(levelArray(l.raws, sizeof(uint32_t)));
    d->files = static_cast<xAnimFile**>(levelArray(l.files, sizeof(xAnimFile*)));
    d->lists = static_cast<void***>(levelArray(l.files, sizeof(void**)));
    // A zero count legitimately gives a null array, so a null result counts as failure only where
    // the count is non-zero.
    if ((l.raws != 0 && (d->raws == nullptr || d->rawSizes == nullptr)) ||
        (l.files != 0 && (d->files == nullptr || d->lists == nullptr)))
        return false;

    // Only animation assets: data of another type is no raw animation, whatever its id.
    void* first = nullptr;
    uint32_t firstSize = 0;
    for (uint32_t i = 0; i < l.raws; i++) {
        d->rawSizes[i] = 0;
        // The lookup is restricted to the ANIM type. A failed lookup leaves both the pointer and
        // the size at 0.
        d->raws[i] = xSTFindAssetOfType(v.u32(kFilesAt + 4ull * i), ASSET_ANIM, &d->rawSizes[i]);
        if (d->raws[i] != nullptr && first == nullptr) {
            first = d->raws[i];
            firstSize = d->rawSizes[i];
        }
        const xAssetView raw(d->raws[i], d->rawSizes[i]);
        // A raw that starts with the morph magic is prepared in place, resolving the assets it
        // names through FindAssetCB.
        if (raw.u32(0) == XMORPH_SEQ_MAGIC)
            xMorphSeqSetup(raw.data, raw.size, FindAssetCB);
    }
    // Replacement runs only after every id has been looked up, so a missing raw placed before the
    // first found one is filled as well. For example, [missing, A, B] becomes [A, A, B]; if none
    // are found, all stay null.
    for (uint32_t i = 0; i < l.raws; i++)
        if (d->raws[i] == nullptr) {
            d->raws[i] = first;
            d->rawSizes[i] = firstSize;
        }

    for (uint32_t f = 0; f < l.files; f++) {
        const zAnimTableFileRecord* r =
            v.at<zAnimTableFileRecord>(l.fileRecords + uint64_t(f) * sizeof(*r));
        const uint32_t w = r->width.get(), h = r->height.get();
        // Non-null and in range, because atblCheck has already validated this grid and every index
        // in it.
        const be<uint32_t>* indices = v.array<be<uint32_t>>(r->listOffset.get(), uint64_t(w) * h);
        void** list = static_cast<void**>(levelArray(uint64_t(w) * h, sizeof(void*)));
        if (list == nullptr)
            return false;
        for (uint32_t i = 0; i < w * h; i++)
            list[i] = d->raws[indices[i].get()];
        d->lists[f] = list;
        // A bilinear file over the grid, with an empty name and no callback.
        xAnimFile* file = xAnimFileNewBilinear(list, "", 0, r->flags.get(), nullptr, w, h);
        if (file == nullptr)
            return false;
        // A file without data keeps what it has: there is nothing to take a window of.
        if (r->timeOffset.get() >= 0.0f && list[0] != nullptr)
            xAnimFileSetTime(file, r->duration.get(), r->timeOffset.get());
        d->files[f] = file;
    }
    return true;
}

xAnimState* fallbackState(xAnimTable* table, uint32_t n) {
    // The name is allocated from the level so that it lasts as long as the state that points to
    // it.
    char* name = static_cast<char*>(xMemAlloc(gActiveHeap, kFallbackName, 0));
    if (name == nullptr)
        return nullptr;
    // A counter of 0 gives "Debug00" and 123 gives "Debug123". The buffer has room for any 32-bit
    // counter.
    std::snprintf(name, kFallbackName, "Debug%02u", static_cast<unsigned>(n));
    // An auto state flagged kFallbackState, at speed 1.
    xAnimState* state =
        xAnimTableNewState(table, name, XANIM_STATE_AUTO, kFallbackState, 1.0f, nullptr, nullptr,
                           0.0f, nullptr, nullptr, xAnimDefaultBeforeEnter, nullptr, nullptr);
    if (state == nullptr)
        return nullptr;
    xAnimTransition* back =
        xAnimTableNewTransition(table, name, nullptr, nullptr, nullptr, XANIM_TRAN_AUTO, 0, 0.0f,
                                0.0f, 0, 0, 0.2f, nullptr);
    // Its auto transition leads to the head of the table's state list. Without this it would have
    // no destination and no return after its single play.
    if (back != nullptr)
        back->Dest = table->StateList;
    return state;
}

// Step 6: each state record's file bound, fallback states made for unknown ids. False with
// `why` when the data asks for more sub-states than a set holds or the level is full.
bool atblBind(const xAssetView& v, const atblLayout& l, const atblResolved& d, xAnimTable* table,
              const char** why) {
    // Counts fallback states across this table only, so their names are numbered 00, 01 and so on
    // in record order.
    uint32_t fallbacks = 0;
    for (uint32_t s = 0; s < l.states; s++) {
        const zAnimTableStateRecord* r =
            v.at<zAnimTableStateRecord>(l.stateRecords + uint64_t(s) * sizeof(*r));
        xAnimFile* file = d.files[r->fileIndex.get()];
        const uint32_t id = r->stateID.get(), sub = r->subStateID.get();
        xAnimState* state = xAnimTableGetStateID(table, id);
        if (state != nullptr) {
            // The set's size is taken before the add, so that a sub-state silently rejected by a
            // full set can be detected.
            const uint32_t before = state->MultiFile != nullptr ? state->MultiFile->Count : 0;
            xAnimTableAddFileID(table, file, id, sub, r->subStateCount.get());
            // If a sub-state record leaves the set unchanged, its set was made for fewer
            // sub-states and the whole table is refused.
            if (sub != 0 && (state->MultiFile == nullptr || state->MultiFile->Count == before)) {
                *why = "a sub-state does not fit its state's set";
                return false;
            }
        } else {
            // Each record whose id the creator's table does not have gets a fresh fallback state,
            // which then receives the file as its main one.
            state = fallbackState(table, fallbacks++);
            if (state == nullptr) {
                *why = "no room for a fallback state";
                return false;
            }
            xAnimTableAddFileID(table, file, state->ID, 0, 0);
        }
        // If several records name the same state, the last record's speed is the one that stays.
        state->Speed = r->speed.get();
    }
    return true;
}

// Steps 7 and 8: states without a file share the first one bound; root-motion curves.
void atblShareAndCurves(xAnimTable* table) {
    // The first state in list order that has a file is the donor. With no such state, the loop
    // below does nothing.
    xAnimFile* shared = nullptr;
    for (xAnimState* s = table->StateList; s != nullptr && shared == nullptr; s = s->Next)
        shared = s->Data;
    for (xAnimState* s = table->StateList; s != nullptr && shared != nullptr; s = s->Next)
        if (s->Data == nullptr) {
            s->Data = shared;
            s->UserFlags |= kSharedFile;
        }

    for (xAnimState* s = table->StateList; s != nullptr; s = s->Next) {
        // The base for root-motion data is the destination of the state's default transition, when
        // there is one.
        const xAnimState* base =
            s->Default != nullptr && s->Default->T != nullptr ? s->Default->T->Dest : nullptr;
        if (s->MultiFile != nullptr) {
            for (uint32_t i = 0; i < s->MultiFile->Count; i++) {
                const xAnimFileSetEntry& e = s->MultiFile->Entries[i];
                if (e.File == nullptr || !(e.File->FileFlags & kRootMotion))
                    continue;
                xAnimFile* baseFile = nullptr;
                // A sub-state's base is the base state's sub-state with the same ID. A base
                // without a set offers its single file instead.
                if (base != nullptr && base->MultiFile != nullptr) {
                    for (uint32_t j = 0; j < base->MultiFile->Count; j++)
                        if (base->MultiFile->Entries[j].ID == e.ID) {
                            baseFile = base->MultiFile->Entries[j].File;
                            break;
                        }
                } else if (base != nullptr) {
                    baseFile = base->Data;
                }
                // The base file may be null, which occurs when there is no base or no matching
                // sub-state.
                xAnimCalcPhysicsData(e.File, baseFile);
            }
        } else if (s->Data != nullptr && (s->Data->FileFlags & kRootMotion)) {
            xAnimCalcPhysicsData(s->Data, base != nullptr ? base->Data : nullptr);
        }
    }
}

// Step 9: the effects of each state record, on the state with its id.
void atblEffects(const xAssetView& v, const atblLayout& l, xAnimTable* table) {
    for (uint32_t s = 0; s < l.states; s++) {
        const zAnimTableStateRecord* r =
            v.at<zAnimTableStateRecord>(l.stateRecords + uint64_t(s) * sizeof(*r));
        const uint32_t count = r->effectCount.get();
        // The lookup happens only for records that carry effects, and those whose id the table
        // does not find are skipped.
        xAnimState* state = count != 0 ? xAnimTableGetStateID(table, r->stateID.get()) : nullptr;
        if (state == nullptr)
            continue;
        uint64_t at = r->effectOffset.get();
        for (uint32_t e = 0; e < count; e++) {
            const zAnimTableEffectRecord* fx = v.at<zAnimTableEffectRecord>(at);
            const uint32_t size = fx->userDataSize.get();
            // The index was checked by atblCheck, so it always names one of the three list
            // entries.
            const zAnimEffectCallback cb = effectFuncList[fx->callback];
            // A sound's user data is read whole whatever size the record gives it.
            const uint32_t room =
                cb == soundEffectCB ? std::max<uint32_t>(size, sizeof(zAnimFxSoundGroup)) : size;
            xAnimEffect* effect = xAnimStateNewEffect(
                state, fx->flags, fx->param, fx->startTime.get(), fx->endTime.get(), cb, room);
            if (effect != nullptr) {
                // The user data lives directly behind the effect structure, in the room reserved
                // for it.
                uint8_t* user = reinterpret_cast<uint8_t*>(effect + 1);
                std::memcpy(user, v.data + at + sizeof(*fx), size);
                std::memset(user + size, 0, room - size);
            }
            // The same advance as in atblCheck's walk.
            at += sizeof(*fx) + size;
        }
    }
}

} // namespace

void* ATBL_Read(void*, uint32_t aid, void* indata, uint32_t insize, uint32_t* outsize) {
    *outsize = 0;
    const xAssetView v(indata, insize);
    atblLayout l{};
    const char* why = nullptr;
    if (!atblCheck(v, &l, &why)) {
        atblRefused(aid, why);
        return nullptr;
    }
    // The resolved record lives on the level and is not freed here, because the files it holds are
    // used by the table.
    atblResolved* d = static_cast<atblResolved*>(levelArray(1, sizeof(atblResolved)));
    if (d == nullptr || !atblFiles(v, l, d)) {
        atblRefused(aid, "no room for its files");
        return nullptr;
    }

    // Offset 16 holds the header's kind word, which is either 0 or a name hash from animTable.
    const uint32_t kind = v.u32(16);
    xAnimTable* (*create)() = nullptr;
    // Kind 0 takes the single kind-0 creator. A kind matching no row, or a row without a creator,
    // leaves create null, and the enemy framework is asked.
    if (kind == 0) {
        create = tableFuncList[0];
    } else {
        for (const zAssetAnimTable& row : animTable)
            if (row.id == kind) {
                create = row.create;
                break;
            }
    }
    // The grow allocator is enabled only while the table is built, and every exit past this point
    // resets it to 0.
    gxAnimUseGrowAlloc = 1;
    xAnimTable* table = create != nullptr ? create() : zNPC::create_anim_table(kind);
    if (table == nullptr) {
        gxAnimUseGrowAlloc = 0;
        char line[64];
        std::snprintf(line, sizeof(line), "no table for its kind 0x%08X",
                      static_cast<unsigned>(kind));
        atblRefused(aid, line);
        return nullptr;
    }
    if (!atblBind(v, l, *d, table, &why)) {
        gxAnimUseGrowAlloc = 0;
        atblRefused(aid, why);
        return nullptr;
    }
    atblShareAndCurves(table);
    atblEffects(v, l, table);
    gxAnimUseGrowAlloc = 0;
    *outsize = 24;
    return table;
}

uint32_t dummyEffectCB(uint32_t, xAnimActiveEffect*, xAnimSingle*, void*) {
    return 0;
}

uint32_t soundEffectCB(uint32_t event, xAnimActiveEffect* active, xAnimSingle*, void* object) {
    if (event == XANIM_EVENT_START) {
        // A 16-bit random value scaled by 100 gives a roll from 0 to 99, and the sound plays only
        // when the roll is below the parameter. For example, with parameter 30 and r = 0x8000 the
        // roll is 50, so nothing plays; 100 always plays and 0 never does.
        const uint32_t r = xrand_GenRandInt32() & 0xFFFF;
        if ((r * 100) >> 16 >= active->Effect->Param)
            return 0;
        const zAnimFxSoundGroup* group =
            reinterpret_cast<const zAnimFxSoundGroup*>(active->Effect + 1);
        // An enemy owner plays the sound through its own routine. Any other owner uses the sound
        // manager, attached to the owner as an entity.
        if (zNPC::base* enemy = zNPC::enemyOf(static_cast<xBase*>(object)))
            return static_cast<uint32_t>(enemy->play_sound(group));
        return static_cast<uint32_t>(xSndMgrPlay(xSndMgrGetSoundGroup(group->soundGroupID.get()), 0,
                                                 nullptr, nullptr, static_cast<xEnt*>(object),
                                                 nullptr, nullptr));
    }
    if (event == XANIM_EVENT_STOP) {
        // The handle saved from the start event is stopped, and whatever the stop leaves in it is
        // written back.
        iSndHandle handle = static_cast<iSndHandle>(active->Handle);
        xSndMgrStop(handle);
        active->Handle = static_cast<uint32_t>(handle);
    }
    return 0;
}

void* FindAssetCB(uint32_t id, char*, uint32_t* size, uint32_t* type) {
    void* asset = xSTFindAsset(id, size);
    PKRAssetTOCInfo info{};
    *type = asset != nullptr && xSTGetAssetInfo(id, &info) && info.typeref != nullptr
                ? info.typeref->typetag
                : 0;
    return asset;
}

void MovePoint_Unload(void* data, uint32_t aid) {
    zMovePoint* mvpt = zMovePoint_From_xAssetID(aid);
    // The spline is destroyed only when the move point for that id still uses this very data.
    if (mvpt != nullptr && mvpt->asset == data)
        xMovePointSplineDestroy(mvpt);
}

void* Curve_Read(void*, uint32_t, void* indata, uint32_t insize, uint32_t* outsize) {
    // Refused data gives size 0 and an empty asset. Accepted data is used in place with its stored
    // size.
    if (xCurveAssetCheck(xAssetView(indata, insize)) == nullptr) {
        *outsize = 0;
        return nullptr;
    }
    *outsize = insize;
    return indata;
}

void* x::Spline_Read(void*, uint32_t, void* indata, uint32_t insize, uint32_t* outsize) {
    if (!x::NURBS::check(xAssetView(indata, insize))) {
        *outsize = 0;
        return nullptr;
    }
    *outsize = insize;
    return indata;
}

namespace {

// The fixed header is 48 bytes long, and the first id list starts right after it.
constexpr uint32_t SPLP_LISTS = 48;

// Whether the record holds its header and both id lists.
bool splinePathFits(const xAssetView& path) {
    // Both lists are counted together in 64 bits. For example, a = 2 and b = 3 need 48 + 20 = 68
    // bytes.
    return path.fits(0, SPLP_LISTS) &&
           path.fits(SPLP_LISTS, 4, uint64_t(path.u16(12)) + path.u16(14));
}

} // namespace

void* zAsset::spline_path::init(void*, uint32_t, void* indata, uint32_t insize, uint32_t* outsize) {
    const xAssetView path(indata, insize);
    if (!splinePathFits(path)) {
        *outsize = 0;
        return nullptr;
    }
    // This writes into the loaded data itself, which is the memory the asset goes on using.
    path.data[9] = 0;
    *outsize = insize;
    return indata;
}

// Every accessor checks the record again, so a view too short for its lists gives 0 rather than
// reading past it.
uint16_t zAsset::spline_path::firstCount(const xAssetView& path) {
    return splinePathFits(path) ? path.u16(12) : 0;
}

uint16_t zAsset::spline_path::secondCount(const xAssetView& path) {
    return splinePathFits(path) ? path.u16(14) : 0;
}

uint32_t zAsset::spline_path::firstListOffset(const xAssetView& path) {
    return splinePathFits(path) ? SPLP_LISTS : 0;
}

uint32_t zAsset::spline_path::secondListOffset(const xAssetView& path) {
    // For example, a = 2 places the second list at 48 + 8 = 56.
    return splinePathFits(path) ? SPLP_LISTS + 4u * path.u16(12) : 0;
}

uint32_t zAsset::spline_path::firstId(const xAssetView& path, uint32_t i) {
    return i < firstCount(path) ? path.u32(SPLP_LISTS + 4ull * i) : 0;
}

uint32_t zAsset::spline_path::secondId(const xAssetView& path, uint32_t i) {
    return i < secondCount(path) ? path.u32(secondListOffset(path) + 4ull * i) : 0;
}

void* zAsset::spline_path::pathAsset(const xAssetView& path) {
    // An id of 0, or a record that does not fit, is never looked up.
    uint32_t id = splinePathFits(path) ? path.u32(36) : 0;
    return id ? xSTFindAsset(id, nullptr) : nullptr;
}

void* zAsset::spline_path::firstAsset(const xAssetView& path, uint32_t i) {
    uint32_t id = firstId(path, i);
    return id ? xSTFindAsset(id, nullptr) : nullptr;
}

void* zAsset::spline_path::secondAsset(const xAssetView& path, uint32_t i) {
    uint32_t id = secondId(path, i);
    return id ? xSTFindAsset(id, nullptr) : nullptr;
}
