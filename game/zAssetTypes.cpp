#include "game/zAssetTypes.h"

#include "core/env/xEnv.h"
#include "core/env/xJSP.h"
#include "core/math/xCurveAsset.h"
#include "core/math/xNURBS.h"
#include "core/model/xLightKit.h"
#include "core/pack/xST.h"
#include "core/str/xString.h"
#include "core/text/xSubTitles.h"
#include "core/util/xAssetView.h"
#include "core/util/xUtil.h"
#include "game/entity/zMovePoint.h"
#include "host/gfx/hostRpClump.h"
#include "host/gfx/hostRpWorld.h"
#include "host/gfx/hostRwTexDict.h"
#include "host/os/hostOS.h"
#include "platform/anim/iAnim.h"
#include "platform/model/iModel.h"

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

typedef void* (*readFunc)(void*, uint32_t, void*, uint32_t, uint32_t*);
typedef void (*unloadFunc)(void*, uint32_t);

constexpr PKRAssetType row(const char (&code)[5], readFunc read = nullptr,
                           unloadFunc unload = nullptr) {
    PKRAssetType t{};
    t.typetag = xFourCC(code[0], code[1], code[2], code[3]);
    t.readXForm = read;
    t.unload = unload;
    return t;
}

} // namespace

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
static_assert(ZASSET_TYPE_COUNT + 1 <= PKR_MAX_TYPES,
              "a type's row is its per-type list in the pack reader");

// The builders belong to the player character, its vehicles and abilities and the HUD;
// each joins its row when its module is built.
zAssetAnimTable animTable[ZASSET_ANIM_TABLE_COUNT] = {
    {"PlayerVQ", nullptr, 0},    {"PlayerVQTongue", nullptr, 0}, {"PlayerQel", nullptr, 0},
    {"PlayerCar", nullptr, 0},   {"TambBall", nullptr, 0},       {"CruiseBubble", nullptr, 0},
    {"PlayerSlide", nullptr, 0}, {"xHUD", nullptr, 0},
};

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
    OSReport("BSP_Read BEGIN\n");
    *outsize = 0;
    RwMemory mem = {static_cast<RwUInt8*>(indata), insize};
    RwStream* stream = indata ? RwStreamOpen(rwSTREAMMEMORY, rwSTREAMREAD, &mem) : nullptr;
    if (stream == nullptr) {
        OSReport("BSP_Read RwStreamOpen failed\n");
        return nullptr;
    }
    if (!RwStreamFindChunk(stream, rwID_WORLD, nullptr, nullptr)) {
        OSReport("BSP_Read RwStreamFindChunk failed\n");
        RwStreamClose(stream, nullptr);
        return nullptr;
    }
    RpWorld* world = RpWorldStreamRead(stream);
    if (world == nullptr)
        OSReport("BSP_Read RpWorldStreamRead failed\n");
    RwStreamClose(stream, nullptr);
    *outsize = 4;
    OSReport("BSP_Read END %d\n", int(*outsize));
    return world;
}

void BSP_Unload(void*, uint32_t) {
    xEnvFree(gCurXEnv);
}

namespace {

// The JSP being assembled from its pieces, and what the pieces before its last carry.
xJSPHeader* sJSPAssembling = nullptr;
const xJSPHeader sJSPPlaceholder{};

} // namespace

const void* JSP_Placeholder() {
    return &sJSPPlaceholder;
}

void* JSP_Read(void*, uint32_t aid, void* indata, uint32_t insize, uint32_t* outsize) {
    *outsize = 44;
    if (!xJSP_MultiStreamRead(indata, insize, &sJSPAssembling, aid)) {
        *outsize = 0;
        return nullptr;
    }
    if (sJSPAssembling == nullptr || sJSPAssembling->nodeInfo == nullptr)
        return const_cast<xJSPHeader*>(&sJSPPlaceholder);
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
    if (data != nullptr)
        xJSP_Destroy(static_cast<xJSPHeader*>(data));
}

void* Model_Read(void*, uint32_t, void* indata, uint32_t insize, uint32_t* outsize) {
    *outsize = 0;
    if (indata == nullptr)
        return nullptr;
    RpAtomic* model = iModelFileNew(indata, insize);
    // A block without a readable clump leaves the asset empty: there is no clump to set up.
    if (model == nullptr)
        return nullptr;
    *outsize = sizeof(RpAtomic);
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
    const bool skeletal = view.u32(0) == IANIM_SKB_MAGIC;
    if (!view.fits(0, 4) || (skeletal && !iAnimSKBCheck(indata, insize))) {
        *outsize = 0;
        return nullptr;
    }
    *outsize = insize;
    return indata;
}

void Anim_Unload(void*, uint32_t) {}

namespace {

RwTexture* firstTexture(RwTexture* texture, void* data) {
    *static_cast<RwTexture**>(data) = texture;
    return nullptr;
}

} // namespace

void* RWTX_Read(void*, uint32_t, void* indata, uint32_t insize, uint32_t* outsize) {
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
    RwTexDictionaryForAllTextures(dict, firstTexture, &texture);
    if (texture != nullptr)
        RwTexDictionaryRemoveTexture(texture);
    RwTexDictionaryDestroy(dict);
    if (texture == nullptr)
        return nullptr;
    RwTextureAddRef(texture);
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

void LightKit_Unload(void* data, uint32_t) {
    xLightKit_Destroy(static_cast<xLightKit*>(data));
}

void* ATBL_Read(void*, uint32_t, void*, uint32_t, uint32_t* outsize) {
    *outsize = 0;
    return nullptr;
}

void MovePoint_Unload(void* data, uint32_t aid) {
    zMovePoint* mvpt = zMovePoint_From_xAssetID(aid);
    if (mvpt != nullptr && mvpt->asset == data)
        xMovePointSplineDestroy(mvpt);
}

void* Curve_Read(void*, uint32_t, void* indata, uint32_t insize, uint32_t* outsize) {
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

constexpr uint32_t SPLP_LISTS = 48;

// Whether the record holds its header and both id lists.
bool splinePathFits(const xAssetView& path) {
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
    path.data[9] = 0;
    *outsize = insize;
    return indata;
}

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
    return splinePathFits(path) ? SPLP_LISTS + 4u * path.u16(12) : 0;
}

uint32_t zAsset::spline_path::firstId(const xAssetView& path, uint32_t i) {
    return i < firstCount(path) ? path.u32(SPLP_LISTS + 4ull * i) : 0;
}

uint32_t zAsset::spline_path::secondId(const xAssetView& path, uint32_t i) {
    return i < secondCount(path) ? path.u32(secondListOffset(path) + 4ull * i) : 0;
}

void* zAsset::spline_path::pathAsset(const xAssetView& path) {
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
