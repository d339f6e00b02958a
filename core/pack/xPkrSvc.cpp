#include "core/pack/xPkrSvc.h"

#include "core/mem/xMemMgr.h"
#include "core/util/xEndian.h"
#include "core/util/xUtil.h"
#include "host/gfx/hostRwEngine.h"
#include "host/os/hostOS.h"

#include <cstdio>
#include <cstring>

namespace {

constexpr uint32_t ID_VJPA = xFourCC('V', 'J', 'P', 'A');
constexpr uint32_t ID_PACK = xFourCC('P', 'A', 'C', 'K');
constexpr uint32_t ID_PVER = xFourCC('P', 'V', 'E', 'R');
constexpr uint32_t ID_PFLG = xFourCC('P', 'F', 'L', 'G');
constexpr uint32_t ID_PCNT = xFourCC('P', 'C', 'N', 'T');
constexpr uint32_t ID_PCRT = xFourCC('P', 'C', 'R', 'T');
constexpr uint32_t ID_PMOD = xFourCC('P', 'M', 'O', 'D');
constexpr uint32_t ID_PLAT = xFourCC('P', 'L', 'A', 'T');
constexpr uint32_t ID_DICT = xFourCC('D', 'I', 'C', 'T');
constexpr uint32_t ID_ATOC = xFourCC('A', 'T', 'O', 'C');
constexpr uint32_t ID_AINF = xFourCC('A', 'I', 'N', 'F');
constexpr uint32_t ID_AHDR = xFourCC('A', 'H', 'D', 'R');
constexpr uint32_t ID_ADBG = xFourCC('A', 'D', 'B', 'G');
constexpr uint32_t ID_LTOC = xFourCC('L', 'T', 'O', 'C');
constexpr uint32_t ID_LINF = xFourCC('L', 'I', 'N', 'F');
constexpr uint32_t ID_LHDR = xFourCC('L', 'H', 'D', 'R');
constexpr uint32_t ID_LDBG = xFourCC('L', 'D', 'B', 'G');
constexpr uint32_t TYPE_SND = xFourCC('S', 'N', 'D', ' ');
constexpr uint32_t TYPE_SNDS = xFourCC('S', 'N', 'D', 'S');

constexpr int TOC_BUFFER_SIZE = 32768;
constexpr int LAYER_ROUND = 2048;
constexpr int MEM_ALIGN = 64;
constexpr int SECTOR_SIZE = 32;
// The smallest "AHDR" block (header and six words) and "LHDR" block (header and two
// words): a count in "PCNT" that needs more bytes than the file has cannot be real.
constexpr int MIN_AHDR_BYTES = 8 + 24;
constexpr int MIN_LHDR_BYTES = 8 + 8;
constexpr int TEXT_SIZE = 256;

st_PACKER_READ_DATA sPacks[PKR_MAX_PACKS];
uint32_t sPackUsed = 0;
int sStartCount = 0;
st_VJPLOADFUNCS* sVJPL = nullptr;
int sSectorSize = SECTOR_SIZE;

// The pack and layer the load step is working on between calls.
st_PACKER_READ_DATA* sLoadPack = nullptr;
st_PACKER_LTOC_NODE* sLoadLayer = nullptr;
int32_t sLastOpenReadError = -1;

// A new boot lays memory out afresh: the tables of the packs that were open are gone.
void forgetPacks() {
    std::memset(sPacks, 0, sizeof(sPacks));
    sPackUsed = 0;
    sLoadPack = nullptr;
    sLoadLayer = nullptr;
    sLastOpenReadError = -1;
}
const bool sPowerOnHooked = hostAddPowerOnHook(forgetPacks);

const st_PACKER_READ_FUNCS sMasterFuncs = {
    1,
    PKR_ReadInit,
    PKR_ReadDone,
    PKR_LoadLayer,
    PKR_GetAssetSize,
    PKR_LoadAsset,
    PKR_AssetByType,
    PKR_AssetCount,
    PKR_IsAssetReady,
    PKR_SetActive,
    PKR_AssetName,
    PKR_GetBaseSector,
    PKR_GetAssetInfo,
    PKR_GetAssetInfoByType,
    PKR_PkgHasAsset,
    PKR_getPackTimestamp,
    PKR_Disconnect,
};
st_PACKER_READ_FUNCS sFuncs = sMasterFuncs;

// ---------------------------------------------------------------------------------------
// Memory.

// Level-heap memory: the pack's tables and heap-class layers. It goes when its level is
// popped, never block by block.
void* levelAlloc(size_t size) {
    return xMemAlloc(gActiveHeap, static_cast<unsigned int>(size), MEM_ALIGN);
}

// The rendering kit's memory, freed by the reader itself. The kit's allocator does not
// align, so the block is over-allocated and the raw pointer kept for the free.
void* kitAlloc(size_t size, void** raw) {
    void* p = RwMalloc(size + MEM_ALIGN - 1, 0);
    *raw = p;
    if (!p)
        return nullptr;
    uintptr_t a = (reinterpret_cast<uintptr_t>(p) + MEM_ALIGN - 1) & ~uintptr_t(MEM_ALIGN - 1);
    std::memset(reinterpret_cast<void*>(a), 0, size);
    return reinterpret_cast<void*>(a);
}

void kitFree(void* raw) {
    RwFree(raw);
}

// ---------------------------------------------------------------------------------------
// Look-ups.

int cmpIdKey(const void* key, void* entry) {
    uint32_t a = *static_cast<const uint32_t*>(key);
    uint32_t b = static_cast<st_PACKER_ATOC_NODE*>(entry)->aid;
    return a < b ? -1 : a > b ? 1 : 0;
}

int cmpIdSort(void* e1, void* e2) {
    uint32_t a = static_cast<st_PACKER_ATOC_NODE*>(e1)->aid;
    uint32_t b = static_cast<st_PACKER_ATOC_NODE*>(e2)->aid;
    return a < b ? -1 : a > b ? 1 : 0;
}

st_PACKER_ATOC_NODE* findAsset(st_PACKER_READ_DATA* pr, uint32_t aid) {
    if (!pr || !pr->asstoc.list)
        return nullptr;
    int i = XOrdLookup(&pr->asstoc, &aid, cmpIdKey);
    return i < 0 ? nullptr : static_cast<st_PACKER_ATOC_NODE*>(pr->asstoc.list[i]);
}

// The row of a type in the pack's type table; -1 when the table has none.
int typeRow(const PKRAssetType* types, uint32_t type) {
    if (!types)
        return -1;
    for (int i = 0; i < PKR_MAX_TYPES && types[i].typetag != 0; i++)
        if (types[i].typetag == type)
            return i;
    return -1;
}

int typeListIndex(const st_PACKER_READ_DATA* pr, const st_PACKER_ATOC_NODE* node) {
    return node->typeref ? static_cast<int>(node->typeref - pr->types) : PKR_MAX_TYPES;
}

// The pool slot of a pack record, or -1 when it is not an open pack (a record already
// closed has lost its slot number, so the slot comes from its place in the pool).
int packSlot(const st_PACKER_READ_DATA* pr) {
    for (int i = 0; i < PKR_MAX_PACKS; i++)
        if (pr == &sPacks[i])
            return (sPackUsed & (1u << i)) ? i : -1;
    return -1;
}

bool packInUse(const st_PACKER_READ_DATA* pr) {
    return packSlot(pr) >= 0;
}

// Another open pack already provides this asset: its copy is loaded, or it is a sound,
// which counts from the moment its pack is opened.
bool isDuplicate(const st_PACKER_READ_DATA* self, uint32_t aid) {
    if (aid == PKR_NEVER_DUPLICATE_ID)
        return false;
    for (int i = 0; i < PKR_MAX_PACKS; i++) {
        st_PACKER_READ_DATA* other = &sPacks[i];
        if (other == self || !(sPackUsed & (1u << i)))
            continue;
        st_PACKER_ATOC_NODE* n = findAsset(other, aid);
        if (!n)
            continue;
        if ((n->loadflag & PKR_ASSET_LOADED) || n->asstype == TYPE_SND || n->asstype == TYPE_SNDS)
            return true;
    }
    return false;
}

// ---------------------------------------------------------------------------------------
// Table of contents.

int readLong(st_VJPLOADDATA* pkg, int32_t* v) {
    return sVJPL->readLongs(pkg, v, 1);
}

void parsePACK(st_PACKER_READ_DATA* pr) {
    st_VJPLOADDATA* pkg = pr->pkg;
    bool counted = false;
    char text[TEXT_SIZE];
    for (uint32_t cid; (cid = sVJPL->enter(pkg)) != 0; sVJPL->exit(pkg)) {
        int32_t word = 0;
        switch (cid) {
        case ID_PVER:
            readLong(pkg, &pr->subver);
            readLong(pkg, &pr->cltver);
            if (readLong(pkg, &pr->compatver) != 1)
                pr->compatver = 1;
            break;
        case ID_PFLG:
            readLong(pkg, &word);
            break;
        case ID_PCNT:
            if (counted)
                break;
            counted = true;
            readLong(pkg, &pr->asscnt);
            readLong(pkg, &pr->laycnt);
            for (int i = 0; i < 3; i++)
                readLong(pkg, &word);
            break;
        case ID_PCRT:
            readLong(pkg, &word);
            pr->time_made = static_cast<uint32_t>(word);
            if (pr->subver > 1)
                sVJPL->readString(pkg, text, sizeof(text));
            break;
        case ID_PMOD:
            readLong(pkg, &word);
            pr->time_mod = static_cast<uint32_t>(word);
            break;
        case ID_PLAT:
            // Target, video system and two more texts: read and not used.
            for (int i = 0; i < 4; i++)
                sVJPL->readString(pkg, text, sizeof(text));
            break;
        default:
            break;
        }
    }

    // The counts size the tables; a count the file cannot possibly hold is cut to what it
    // could, so a forged count cannot ask for more memory than the file justifies.
    int32_t maxAssets = pr->filesize / MIN_AHDR_BYTES;
    int32_t maxLayers = pr->filesize / MIN_LHDR_BYTES;
    if (pr->asscnt < 0)
        pr->asscnt = 0;
    if (pr->asscnt > maxAssets)
        pr->asscnt = maxAssets;
    if (pr->laycnt < 0)
        pr->laycnt = 0;
    if (pr->laycnt > maxLayers)
        pr->laycnt = maxLayers;
    if (pr->asscnt > 0) {
        XOrdInit(&pr->asstoc, pr->asscnt, 0);
        pr->pool_anode = static_cast<st_PACKER_ATOC_NODE*>(
            levelAlloc(sizeof(st_PACKER_ATOC_NODE) * static_cast<size_t>(pr->asscnt)));
        if (!pr->pool_anode || pr->asstoc.max < pr->asscnt)
            pr->asscnt = 0;
    }
    if (pr->laycnt > 0) {
        XOrdInit(&pr->laytoc, pr->laycnt, 0);
        pr->pool_lnode = static_cast<st_PACKER_LTOC_NODE*>(
            levelAlloc(sizeof(st_PACKER_LTOC_NODE) * static_cast<size_t>(pr->laycnt)));
        if (!pr->pool_lnode || pr->laytoc.max < pr->laycnt)
            pr->laycnt = 0;
    }
}

void parseAHDR(st_PACKER_READ_DATA* pr) {
    st_VJPLOADDATA* pkg = pr->pkg;
    // More "AHDR" blocks than "PCNT" announced: there is no node for this one.
    if (pr->pool_nextaidx >= pr->asscnt)
        return;
    st_PACKER_ATOC_NODE* node = &pr->pool_anode[pr->pool_nextaidx++];
    std::memset(node, 0, sizeof(*node));
    int32_t w[6] = {};
    for (int i = 0; i < 6; i++)
        readLong(pkg, &w[i]);
    node->aid = static_cast<uint32_t>(w[0]);
    node->asstype = static_cast<uint32_t>(w[1]);
    node->d_off = w[2];
    node->d_size = w[3];
    node->d_pad = w[4] > 0 ? w[4] : 0;
    node->infoflag = w[5];
    node->ownpr = pr;
    node->layer = -1;
    int row = typeRow(pr->types, node->asstype);
    node->typeref = row >= 0 ? &pr->types[row] : nullptr;

    // Bytes that lie outside the file are never read: the asset counts as empty.
    if (node->d_size > 0 &&
        (node->d_off < 0 || static_cast<int64_t>(node->d_off) + node->d_size > pr->filesize)) {
        node->d_size = 0;
        pr->cutassets++;
    }
    if (node->d_size < 1) {
        node->d_size = 0;
        node->loadflag |= PKR_ASSET_EMPTY;
    }

    for (uint32_t cid; (cid = sVJPL->enter(pkg)) != 0; sVJPL->exit(pkg)) {
        if (cid != ID_ADBG)
            continue;
        char text[TEXT_SIZE];
        readLong(pkg, &node->assalign);
        sVJPL->readString(pkg, text, sizeof(text));
        // The first 31 characters are kept.
        size_t keep = strnlen(text, sizeof(node->basename) - 1);
        std::memcpy(node->basename, text, keep);
        node->basename[keep] = '\0';
        sVJPL->readString(pkg, text, sizeof(text)); // source file: not kept
        if (pr->subver > 1) {
            int32_t sum = 0;
            readLong(pkg, &sum);
            node->d_chksum = static_cast<uint32_t>(sum);
        }
    }

    if (isDuplicate(pr, node->aid))
        node->loadflag |= PKR_ASSET_DUPLICATE;
    XOrdAppend(&pr->asstoc, node);
}

void parseATOC(st_PACKER_READ_DATA* pr) {
    st_VJPLOADDATA* pkg = pr->pkg;
    for (uint32_t cid; (cid = sVJPL->enter(pkg)) != 0; sVJPL->exit(pkg)) {
        if (cid == ID_AINF) {
            int32_t word;
            readLong(pkg, &word);
        } else if (cid == ID_AHDR) {
            parseAHDR(pr);
        }
    }
    XOrdSort(&pr->asstoc, cmpIdSort);
}

// The layer's byte size, read base and the assets that fit in that read.
void sizeLayer(st_PACKER_READ_DATA* pr, st_PACKER_LTOC_NODE* layer) {
    int64_t sum = 0;
    int32_t base = -1;
    int n = layer->assref.cnt;
    for (int i = 0; i < n; i++) {
        auto* a = static_cast<st_PACKER_ATOC_NODE*>(layer->assref.list[i]);
        sum += a->d_size;
        if (i + 1 < n)
            sum += a->d_pad;
        if (base < 0 && a->d_off > 0 && a->d_size > 0)
            base = a->d_off;
    }
    int64_t size = sum > 0 ? (sum + LAYER_ROUND - 1) / LAYER_ROUND * LAYER_ROUND : 0;
    if (base < 0) {
        // Nothing in this layer has data to read.
        size = 0;
        base = 0;
    } else {
        // Never read (or allocate) more than the file holds from the base on.
        int64_t rest = pr->filesize - base;
        int64_t cap = (rest + LAYER_ROUND - 1) / LAYER_ROUND * LAYER_ROUND;
        if (size > cap)
            size = cap;
    }
    layer->laysize = static_cast<int32_t>(size);
    layer->laybase = base;

    // An asset whose bytes are not all inside the layer's read has nothing to point at. A
    // layer that is never read has no such read: its assets keep their locations, which
    // their users stream from.
    if (PKRLayerMemClass(layer->laytyp) == PKR_MEM_NOTLOADED)
        return;
    for (int i = 0; i < n; i++) {
        auto* a = static_cast<st_PACKER_ATOC_NODE*>(layer->assref.list[i]);
        if (a->d_size > 0 &&
            (a->d_off < base || static_cast<int64_t>(a->d_off) + a->d_size > base + size)) {
            a->d_size = 0;
            a->loadflag |= PKR_ASSET_EMPTY;
        }
    }
}

void parseLHDR(st_PACKER_READ_DATA* pr) {
    st_VJPLOADDATA* pkg = pr->pkg;
    // More "LHDR" blocks than "PCNT" announced: no node for this one.
    if (pr->pool_nextlidx >= pr->laycnt)
        return;
    st_PACKER_LTOC_NODE* layer = &pr->pool_lnode[pr->pool_nextlidx];
    std::memset(layer, 0, sizeof(*layer));
    int32_t count = 0;
    readLong(pkg, &layer->laytyp);
    readLong(pkg, &count);
    // Each asset belongs to one layer at most, so no layer lists more than the pack has.
    int cap = count < pr->asstoc.cnt ? count : pr->asstoc.cnt;
    XOrdInit(&layer->assref, cap > 2 ? cap : 2, 0);
    int index = pr->pool_nextlidx;
    int32_t missing = 0;
    for (int32_t i = 0; i < count; i++) {
        int32_t id = 0;
        if (readLong(pkg, &id) != 1)
            break;
        st_PACKER_ATOC_NODE* a = findAsset(pr, static_cast<uint32_t>(id));
        // An id the table of contents lacks, or one another layer already lists, is
        // skipped: an asset read twice would be converted and unloaded twice.
        if (!a) {
            missing++;
            continue;
        }
        if (a->layer >= 0 || layer->assref.cnt >= layer->assref.max)
            continue;
        a->layer = index;
        XOrdAppend(&layer->assref, a);
    }
    // The scene would load without them, with nothing to say what is missing from it.
    if (missing > 0)
        OSReport("PKR: %s: layer %d of %d lists %d asset id%s its asset table lacks; %s not "
                 "loaded\n",
                 pr->packfile, index + 1, pr->laycnt, missing, missing == 1 ? "" : "s",
                 missing == 1 ? "it is" : "they are");
    for (uint32_t cid; (cid = sVJPL->enter(pkg)) != 0; sVJPL->exit(pkg))
        if (cid == ID_LDBG && pr->subver > 1)
            readLong(pkg, &layer->danglecount);
    if (!PKRLayerTypeKnown(layer->laytyp)) {
        // Nobody knows how to hold or convert such a layer: it is never read, and its
        // assets (still its own, so no other layer takes them) are empty.
        OSReport("PKR: %s: layer %d of %d has the unknown type 0x%08X; its %d assets are not "
                 "loaded\n",
                 pr->packfile, index + 1, pr->laycnt, static_cast<uint32_t>(layer->laytyp),
                 layer->assref.cnt);
        for (int i = 0; i < layer->assref.cnt; i++) {
            auto* a = static_cast<st_PACKER_ATOC_NODE*>(layer->assref.list[i]);
            a->d_size = 0;
            a->loadflag |= PKR_ASSET_EMPTY;
        }
    }
    sizeLayer(pr, layer);
    pr->pool_nextlidx++;
    XOrdAppend(&pr->laytoc, layer);
}

void parseLTOC(st_PACKER_READ_DATA* pr) {
    st_VJPLOADDATA* pkg = pr->pkg;
    for (uint32_t cid; (cid = sVJPL->enter(pkg)) != 0; sVJPL->exit(pkg)) {
        if (cid == ID_LINF) {
            int32_t word;
            readLong(pkg, &word);
        } else if (cid == ID_LHDR) {
            parseLHDR(pr);
        }
    }
}

void buildTypeLists(st_PACKER_READ_DATA* pr) {
    int counts[PKR_TYPE_LISTS] = {};
    for (int pass = 0; pass < 2; pass++) {
        for (int l = 0; l < pr->laytoc.cnt; l++) {
            auto* layer = static_cast<st_PACKER_LTOC_NODE*>(pr->laytoc.list[l]);
            for (int i = 0; i < layer->assref.cnt; i++) {
                auto* a = static_cast<st_PACKER_ATOC_NODE*>(layer->assref.list[i]);
                if (a->loadflag & (PKR_ASSET_DUPLICATE | PKR_ASSET_EMPTY))
                    continue;
                int t = typeListIndex(pr, a);
                if (pass == 0)
                    counts[t]++;
                else
                    XOrdAppend(&pr->typelist[t], a);
            }
        }
        if (pass == 0)
            for (int t = 0; t < PKR_TYPE_LISTS; t++)
                if (counts[t] > 0)
                    XOrdInit(&pr->typelist[t], counts[t] > 2 ? counts[t] : 2, 0);
    }
}

void parseTOC(st_PACKER_READ_DATA* pr) {
    st_VJPLOADDATA* pkg = pr->pkg;
    uint32_t cid = sVJPL->enter(pkg);
    if (cid != ID_VJPA)
        return; // not a pack: no assets, no layers
    pr->pkgver = ID_VJPA;
    sVJPL->exit(pkg);
    bool packed = false;
    while ((cid = sVJPL->enter(pkg)) != 0) {
        if (cid == ID_PACK && !packed) {
            parsePACK(pr);
            packed = true;
        } else if (cid == ID_DICT) {
            for (uint32_t sub; (sub = sVJPL->enter(pkg)) != 0; sVJPL->exit(pkg)) {
                if (sub == ID_ATOC)
                    parseATOC(pr);
                else if (sub == ID_LTOC)
                    parseLTOC(pr);
            }
            sVJPL->exit(pkg);
            buildTypeLists(pr);
            return; // the data block is never parsed
        }
        sVJPL->exit(pkg);
    }
}

// ---------------------------------------------------------------------------------------
// Layer buffers.

bool layerAlloc(st_PACKER_LTOC_NODE* layer) {
    size_t size = static_cast<size_t>(layer->laysize);
    switch (PKRLayerMemClass(layer->laytyp)) {
    case PKR_MEM_KIT:
        layer->laymem = static_cast<char*>(kitAlloc(size, &layer->rawmem));
        break;
    case PKR_MEM_LEVEL:
        layer->levelprev = xMemGetBase();
        xMemPushBase();
        layer->laymem = static_cast<char*>(levelAlloc(size));
        if (!layer->laymem)
            xMemPopBase(layer->levelprev);
        break;
    default:
        layer->laymem = static_cast<char*>(levelAlloc(size));
        break;
    }
    return layer->laymem != nullptr;
}

// Gives a level-class or kit-memory buffer back; a heap buffer stays with its level.
void layerRelease(st_PACKER_LTOC_NODE* layer) {
    if (!layer->laymem)
        return;
    switch (PKRLayerMemClass(layer->laytyp)) {
    case PKR_MEM_KIT:
        kitFree(layer->rawmem);
        break;
    case PKR_MEM_LEVEL:
        xMemPopBase(layer->levelprev);
        break;
    default:
        return;
    }
    layer->laymem = nullptr;
    layer->rawmem = nullptr;
}

void forgetLoad() {
    sLoadPack = nullptr;
    sLoadLayer = nullptr;
}

// A read error ends the pack's loading: what is loaded stays, the rest is never read.
void endPackLoading(st_PACKER_READ_DATA* pr, int32_t errpos) {
    int skipped = 0;
    for (int i = 0; i < pr->laytoc.cnt; i++) {
        auto* layer = static_cast<st_PACKER_LTOC_NODE*>(pr->laytoc.list[i]);
        if (!(layer->flg_ldstat & PKR_LAYER_DONE)) {
            layerRelease(layer);
            layer->flg_ldstat &= ~PKR_LAYER_READING;
            layer->flg_ldstat |= PKR_LAYER_DONE;
            skipped++;
        }
    }
    pr->readerr = 1;
    pr->errpos = errpos;
    OSReport("PKR: %s: read error at offset %d; %d of its %d layers are not loaded\n", pr->packfile,
             errpos, skipped, pr->laytoc.cnt);
    forgetLoad();
}

st_PACKER_LTOC_NODE* pendingLayer(st_PACKER_READ_DATA* pr) {
    for (int i = 0; i < pr->laytoc.cnt; i++) {
        auto* layer = static_cast<st_PACKER_LTOC_NODE*>(pr->laytoc.list[i]);
        if (!(layer->flg_ldstat & PKR_LAYER_DONE))
            return layer;
    }
    return nullptr;
}

// Points the layer's assets into its buffer and runs their read callbacks.
void placeLayer(st_PACKER_READ_DATA* pr, st_PACKER_LTOC_NODE* layer) {
    int n = layer->assref.cnt;
    for (int i = 0; i < n; i++) {
        auto* a = static_cast<st_PACKER_ATOC_NODE*>(layer->assref.list[i]);
        if (a->loadflag & PKR_ASSET_DUPLICATE)
            continue;
        int64_t at = static_cast<int64_t>(a->d_off) - layer->laybase;
        if ((a->loadflag & PKR_ASSET_EMPTY) || at < 0 || at + a->d_size > layer->laysize) {
            a->memloc = nullptr;
            continue;
        }
        a->memloc = layer->laymem + at;
        a->loadflag |= PKR_ASSET_LOADED;
    }
    // Only the assets' own bytes are anyone's to read: the gaps between them (alignment,
    // the layer's padding) are poisoned for memory checking, so a reader that runs past the
    // end of its record is caught there.
    hostPoison(layer->laymem, static_cast<size_t>(layer->laysize));
    for (int i = 0; i < n; i++) {
        auto* a = static_cast<st_PACKER_ATOC_NODE*>(layer->assref.list[i]);
        if ((a->loadflag & PKR_ASSET_LOADED) && a->memloc != nullptr)
            hostUnpoison(a->memloc, static_cast<size_t>(a->d_size));
    }

    // An asset whose type converts is handed out only as what its read callback made of
    // it: in a layer that runs no callbacks its raw bytes are nobody's.
    const bool converts = PKRLayerRunsCallbacks(layer->laytyp);
    for (int i = 0; i < n; i++) {
        auto* a = static_cast<st_PACKER_ATOC_NODE*>(layer->assref.list[i]);
        if ((a->loadflag & PKR_ASSET_DUPLICATE) || !a->typeref || !a->typeref->readXForm)
            continue;
        uint32_t xsize = 0;
        uint32_t size = a->memloc ? static_cast<uint32_t>(a->d_size) : 0;
        void* out = converts ? a->typeref->readXForm(pr->userdata, a->aid, a->memloc, size, &xsize)
                             : nullptr;
        if (size > 0 && xsize > 0 && out) {
            a->memloc = out;
            a->x_size = static_cast<int32_t>(xsize);
            a->loadflag |= PKR_ASSET_CONVERTED;
        } else {
            // Nothing came of it: the asset is empty. It keeps its place in its type's
            // list, built at open, so counts and indices by type stay what they were.
            a->memloc = nullptr;
            a->x_size = 0;
            a->loadflag |= PKR_ASSET_EMPTY;
        }
    }

    if (PKRLayerMemClass(layer->laytyp) == PKR_MEM_LEVEL) {
        // The raw layer data goes with its level: only converted assets survive.
        for (int i = 0; i < n; i++) {
            auto* a = static_cast<st_PACKER_ATOC_NODE*>(layer->assref.list[i]);
            if (!(a->loadflag & PKR_ASSET_DUPLICATE) && a->x_size < 1)
                a->memloc = nullptr;
        }
        layerRelease(layer);
    }
}

} // namespace

// ---------------------------------------------------------------------------------------

PKRMemClass PKRLayerMemClass(int laytyp) {
    switch (laytyp) {
    case PKR_LTYPE_TEXTURE:
    case PKR_LTYPE_BSP:
    case PKR_LTYPE_MODEL:
        return PKR_MEM_LEVEL;
    case PKR_LTYPE_ANIMATION:
    case PKR_LTYPE_JSPINFO:
        return PKR_MEM_KIT;
    case PKR_LTYPE_TEXTURE_STRM:
    case PKR_LTYPE_SRAM:
    case PKR_LTYPE_SNDTOC:
    case PKR_LTYPE_CUTSCENE:
        return PKR_MEM_NOTLOADED;
    default:
        return PKR_MEM_HEAP;
    }
}

bool PKRLayerTypeKnown(int laytyp) {
    return laytyp >= PKR_LTYPE_DEFAULT && laytyp <= PKR_LTYPE_JSPINFO;
}

bool PKRLayerRunsCallbacks(int laytyp) {
    switch (laytyp) {
    case PKR_LTYPE_DEFAULT:
    case PKR_LTYPE_TEXTURE:
    case PKR_LTYPE_BSP:
    case PKR_LTYPE_MODEL:
    case PKR_LTYPE_ANIMATION:
    case PKR_LTYPE_VRAM:
    case PKR_LTYPE_CUTSCENETOC:
    case PKR_LTYPE_JSPINFO:
        return true;
    default:
        return false;
    }
}

int PKRStartup() {
    if (sStartCount++ == 0) {
        sFuncs = sMasterFuncs;
        sVJPL = get_VJPLFuncs();
        sSectorSize = SECTOR_SIZE;
    }
    return sStartCount;
}

int PKRShutdown() {
    if (sStartCount > 0)
        sStartCount--;
    return sStartCount;
}

st_PACKER_READ_FUNCS* PKRGetReadFuncs(int apiver) {
    return apiver == 1 ? &sFuncs : nullptr;
}

uint32_t PKRAssetIDFromInst(const void* data) {
    return static_cast<const be<uint32_t>*>(data)->get();
}

int32_t PKRLastOpenReadError() {
    return sLastOpenReadError;
}

st_PACKER_READ_DATA* PKR_ReadInit(void* userdata, const char* path, uint32_t flags, int32_t* cltver,
                                  const PKRAssetType* types, int open_flags) {
    sLastOpenReadError = -1;
    if (!sVJPL)
        sVJPL = get_VJPLFuncs();
    void* bufRaw = nullptr;
    char* buffer = static_cast<char*>(kitAlloc(TOC_BUFFER_SIZE, &bufRaw));

    int slot = 0;
    while (slot < PKR_MAX_PACKS && (sPackUsed & (1u << slot)))
        slot++;
    if (slot == PKR_MAX_PACKS || !path) {
        if (cltver)
            *cltver = -1;
        kitFree(bufRaw);
        return nullptr;
    }
    st_PACKER_READ_DATA* pr = &sPacks[slot];
    std::memset(pr, 0, sizeof(*pr));
    sPackUsed |= 1u << slot;
    pr->types = types;
    pr->userdata = userdata;
    pr->opts = flags;
    pr->lockid = slot;
    pr->cltver = -1;
    std::snprintf(pr->packfile, sizeof(pr->packfile), "%s", path);

    pr->pkg = sVJPL->create(path, buffer, buffer ? TOC_BUFFER_SIZE : 0, open_flags);
    if (!pr->pkg) {
        PKR_ReadDone(pr);
        if (cltver)
            *cltver = -1;
        kitFree(bufRaw);
        return nullptr;
    }
    sLastOpenReadError = -1;
    pr->base_sector = sVJPL->basesector(pr->pkg);
    pr->filesize = pr->pkg->fli->size;
    parseTOC(pr);
    if (pr->pkg->fli->error != FIOERR_NONE) {
        sLastOpenReadError = pr->pkg->fli->errpos;
        OSReport("PKR: %s: read error at offset %d in the table of contents; the pack is "
                 "not opened\n",
                 pr->packfile, sLastOpenReadError);
        PKR_ReadDone(pr);
        if (cltver)
            *cltver = -1;
        kitFree(bufRaw);
        return nullptr;
    }
    if (cltver)
        *cltver = pr->cltver;
    // A file cut short (or a table naming bytes it does not have) loads only in part:
    // said once, here, for the whole pack.
    if (pr->cutassets > 0)
        OSReport("PKR: %s: %d of its %d assets lie outside the file's %d bytes and are not "
                 "loaded\n",
                 pr->packfile, pr->cutassets, pr->asstoc.cnt, pr->filesize);
    // From here on the file is read only in whole layers at absolute offsets; this also
    // lets go of the read-ahead buffer.
    sVJPL->setBypass(pr->pkg, 1, 1);
    kitFree(bufRaw);
    return pr;
}

void PKR_ReadDone(st_PACKER_READ_DATA* pr) {
    if (!pr || !packInUse(pr))
        return;
    if (sLoadPack == pr)
        forgetLoad();

    for (int l = pr->laytoc.cnt - 1; l >= 0; l--) {
        auto* layer = static_cast<st_PACKER_LTOC_NODE*>(pr->laytoc.list[l]);
        for (int i = layer->assref.cnt - 1; i >= 0; i--) {
            auto* a = static_cast<st_PACKER_ATOC_NODE*>(layer->assref.list[i]);
            if (!(a->loadflag & PKR_ASSET_DUPLICATE) && a->typeref && a->typeref->unload &&
                (!a->typeref->readXForm || (a->loadflag & PKR_ASSET_CONVERTED)))
                a->typeref->unload(a->memloc, a->aid);
        }
    }

    // Close the file before any buffer goes, so a read still in flight is cancelled
    // rather than left writing into released memory.
    if (pr->pkg)
        sVJPL->destroy(pr->pkg);
    pr->pkg = nullptr;

    for (int l = pr->laytoc.cnt - 1; l >= 0; l--) {
        auto* layer = static_cast<st_PACKER_LTOC_NODE*>(pr->laytoc.list[l]);
        layerRelease(layer);
        XOrdDone(&layer->assref, 0);
    }
    for (int t = 0; t < PKR_TYPE_LISTS; t++)
        XOrdDone(&pr->typelist[t], 0);
    XOrdDone(&pr->asstoc, 0);
    XOrdDone(&pr->laytoc, 0);

    int slot = packSlot(pr);
    std::memset(pr, 0, sizeof(*pr));
    sPackUsed &= ~(1u << slot);
}

int PKR_LoadLayer(st_PACKER_READ_DATA*, int) {
    return 0; // layers are found by the load step
}

int PKRLoadStep() {
    if (!sLoadLayer) {
        st_PACKER_LTOC_NODE* layer = nullptr;
        if (sLoadPack && packInUse(sLoadPack))
            layer = pendingLayer(sLoadPack);
        for (int i = 0; !layer && i < PKR_MAX_PACKS; i++) {
            if (!(sPackUsed & (1u << i)))
                continue;
            layer = pendingLayer(&sPacks[i]);
            if (layer)
                sLoadPack = &sPacks[i];
        }
        if (!layer) {
            forgetLoad();
            return 0;
        }
        st_PACKER_READ_DATA* pr = sLoadPack;

        // Nothing to read here; a disconnected pack can no longer read its layers.
        if (PKRLayerMemClass(layer->laytyp) == PKR_MEM_NOTLOADED || layer->laysize <= 1 ||
            layer->assref.cnt == 0 || !pr->pkg) {
            layer->flg_ldstat |= PKR_LAYER_DONE;
            sLoadLayer = nullptr;
            return 1;
        }
        if (!layer->laymem && !layerAlloc(layer)) {
            // No memory for it: it stays unloaded rather than being retried for ever.
            layer->flg_ldstat |= PKR_LAYER_DONE;
            sLoadLayer = nullptr;
            return 1;
        }
        sVJPL->setSpot(pr->pkg, layer->laybase);
        if (sVJPL->readBytes(pr->pkg, layer->laymem, layer->laysize) == 0) {
            // A loader in error refuses every read from now on: waiting cannot help.
            if (pr->pkg->fli->error != FIOERR_NONE) {
                endPackLoading(pr, pr->pkg->fli->errpos);
                return 1;
            }
            layerRelease(layer);
            layer->flg_ldstat &= ~(PKR_LAYER_READING | PKR_LAYER_DONE);
            forgetLoad();
            return 1; // tried again on a later step
        }
        layer->flg_ldstat |= PKR_LAYER_READING;
        sLoadLayer = layer;
        return 1;
    }

    st_PACKER_READ_DATA* pr = sLoadPack;
    st_PACKER_LTOC_NODE* layer = sLoadLayer;
    int poll = pr->pkg ? sVJPL->pollRead(pr->pkg) : VJPL_POLL_FAILED;
    if (poll == VJPL_POLL_RUNNING)
        return 1;
    if (poll != VJPL_POLL_DONE) {
        if (++layer->readfails >= PKR_LAYER_READ_TRIES) {
            endPackLoading(pr, pr->pkg ? pr->pkg->fli->errpos : layer->laybase);
            return 1;
        }
        if (PKRLayerMemClass(layer->laytyp) == PKR_MEM_LEVEL)
            layerRelease(layer);
        layer->flg_ldstat &= ~(PKR_LAYER_READING | PKR_LAYER_DONE);
        forgetLoad();
        return 1;
    }
    placeLayer(pr, layer);
    pr->layersok++;
    layer->flg_ldstat &= ~PKR_LAYER_READING;
    layer->flg_ldstat |= PKR_LAYER_DONE;
    sLoadLayer = nullptr;
    return 1;
}

uint32_t PKR_GetAssetSize(st_PACKER_READ_DATA* pr, uint32_t aid) {
    st_PACKER_ATOC_NODE* a = findAsset(pr, aid);
    if (!a)
        return 0;
    return static_cast<uint32_t>(a->x_size >= 1 ? a->x_size : a->d_size);
}

void* PKR_LoadAsset(st_PACKER_READ_DATA* pr, uint32_t aid, const char*, void*, int32_t* size) {
    st_PACKER_ATOC_NODE* a = findAsset(pr, aid);
    void* data = a ? a->memloc : nullptr;
    if (size)
        *size = !data ? 0 : a->x_size >= 1 ? a->x_size : a->d_size;
    return data;
}

void* PKR_AssetByType(st_PACKER_READ_DATA* pr, uint32_t type, int idx, uint32_t* size) {
    if (size)
        *size = 0;
    int row = pr ? typeRow(pr->types, type) : -1;
    if (row < 0)
        return nullptr;
    st_XORDEREDARRAY* list = &pr->typelist[row];
    if (idx < 0)
        idx = 0;
    if (idx >= list->cnt)
        return nullptr;
    auto* a = static_cast<st_PACKER_ATOC_NODE*>(list->list[idx]);
    // The size of what is handed out: the converted object's, as PKR_LoadAsset gives it.
    if (size && a->memloc)
        *size = static_cast<uint32_t>(a->x_size >= 1 ? a->x_size : a->d_size);
    return a->memloc;
}

int PKR_AssetCount(st_PACKER_READ_DATA* pr, uint32_t type) {
    if (!pr)
        return 0;
    if (type == 0)
        return pr->asstoc.cnt;
    int row = typeRow(pr->types, type);
    return row < 0 ? 0 : pr->typelist[row].cnt;
}

int PKR_IsAssetReady(st_PACKER_READ_DATA* pr, uint32_t aid) {
    st_PACKER_ATOC_NODE* a = findAsset(pr, aid);
    return a && (a->loadflag & PKR_ASSET_LOADED) ? 1 : 0;
}

int PKR_SetActive(st_PACKER_READ_DATA* pr, int laytyp) {
    if (!pr)
        return 0;
    int result = 1;
    for (int l = 0; l < pr->laytoc.cnt; l++) {
        auto* layer = static_cast<st_PACKER_LTOC_NODE*>(pr->laytoc.list[l]);
        if (laytyp > 0 && layer->laytyp != laytyp)
            continue;
        for (int i = 0; i < layer->assref.cnt; i++) {
            auto* a = static_cast<st_PACKER_ATOC_NODE*>(layer->assref.list[i]);
            if (!(a->loadflag & PKR_ASSET_LOADED) || (a->loadflag & PKR_ASSET_ACTIVE) ||
                !a->typeref || !a->typeref->activate ||
                (a->typeref->readXForm && !(a->loadflag & PKR_ASSET_CONVERTED)))
                continue;
            uint32_t size = static_cast<uint32_t>(a->x_size >= 1 ? a->x_size : a->d_size);
            if (a->typeref->activate(pr->userdata, a->aid, a->memloc, size))
                a->loadflag |= PKR_ASSET_ACTIVE;
            else
                result = 0;
        }
    }
    return result;
}

const char* PKR_AssetName(st_PACKER_READ_DATA* pr, uint32_t aid) {
    if (aid == 0)
        return nullptr;
    st_PACKER_ATOC_NODE* a = findAsset(pr, aid);
    return a ? a->basename : nullptr;
}

uint32_t PKR_GetBaseSector(st_PACKER_READ_DATA* pr) {
    return pr ? pr->base_sector : 0;
}

namespace {
int fillInfo(const st_PACKER_ATOC_NODE* a, PKRAssetTOCInfo* info) {
    if (!info)
        return a ? 1 : 0;
    std::memset(info, 0, sizeof(*info));
    if (!a)
        return 0;
    info->aid = a->aid;
    info->typeref = a->typeref;
    info->sector = static_cast<uint32_t>(a->d_off) / static_cast<uint32_t>(sSectorSize);
    info->plus_offset = static_cast<uint32_t>(a->d_off) % static_cast<uint32_t>(sSectorSize);
    info->size = static_cast<uint32_t>(a->d_size);
    info->mempos = a->memloc;
    return 1;
}
} // namespace

int PKR_GetAssetInfo(st_PACKER_READ_DATA* pr, uint32_t aid, PKRAssetTOCInfo* info) {
    return fillInfo(findAsset(pr, aid), info);
}

int PKR_GetAssetInfoByType(st_PACKER_READ_DATA* pr, uint32_t type, int idx, PKRAssetTOCInfo* info) {
    int row = pr ? typeRow(pr->types, type) : -1;
    st_PACKER_ATOC_NODE* a = nullptr;
    if (row >= 0) {
        if (idx < 0)
            idx = 0;
        if (idx < pr->typelist[row].cnt)
            a = static_cast<st_PACKER_ATOC_NODE*>(pr->typelist[row].list[idx]);
    }
    return fillInfo(a, info);
}

int PKR_PkgHasAsset(st_PACKER_READ_DATA* pr, uint32_t aid) {
    st_PACKER_ATOC_NODE* a = findAsset(pr, aid);
    return a && !(a->loadflag & (PKR_ASSET_DUPLICATE | PKR_ASSET_EMPTY)) ? 1 : 0;
}

uint32_t PKR_getPackTimestamp(st_PACKER_READ_DATA* pr) {
    return pr ? pr->time_made : 0;
}

void PKR_Disconnect(st_PACKER_READ_DATA* pr) {
    if (!pr || !pr->pkg)
        return;
    sVJPL->destroy(pr->pkg);
    pr->pkg = nullptr;
}
