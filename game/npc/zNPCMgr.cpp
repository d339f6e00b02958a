/*
 * Keeps the scene's enemies. A counted start-up builds one manager in static memory, fills the
 * type-name hashes and registers every enemy kind with a factory. For each scene,
 * zNPCMgr_scenePrepare sizes the id-ordered list. zNPCMgr_createDynNMEInst then resolves a DYNA
 * record's model info to an enemy type, takes that type's prototype or has the factory make a new
 * object, initialises it and appends it, and FindNPC searches the list by object id.
 * create_anim_table makes prototypes early, so animation tables exist before any enemy does;
 * zNPCMgr_sceneFinish drops the prototypes, destroys every listed enemy and empties the factory.
 */
#include "game/npc/zNPCMgr.h"

#include "core/base/xDynAsset.h"
#include "core/entity/xEnt.h"
#include "core/pack/xST.h"
#include "core/str/xString.h"
#include "core/util/xUtil.h"
#include "game/enemy/zNMEBuckotron.h"
#include "game/enemy/zNMECommon.h"
#include "game/enemy/zNMECritter.h"
#include "game/enemy/zNMEFogger.h"
#include "game/enemy/zNMESlammer.h"
#include "game/enemy/zNMESpinner.h"
#include "game/enemy/zNMEStandard.h"
#include "game/enemy/zNMEQuorvin.h"
#include "game/enemy/zNMEZapper.h"
#include "game/enemy/zNMETiki.h"
#include "game/enemy/zNMEFlinger.h"
#include "game/enemy/zNMEPopper.h"
#include "game/enemy/zNMETurret.h"
#include "game/enemy/zNMEEssaly.h"
#include "game/boss/zNMEFrogfish.h"
#include "game/boss/zNMETongueSpin.h"
#include "game/boss/zNMEKorvish.h"
#include "game/boss/zNMEKorToo.h"
#include "game/boss/zNMEZorvath.h"
#include "game/npc/zNPC.h"

#include <cstdio>
#include <new>

namespace {

// Null until the first start-up and again after the last shut-down or a power-on; every accessor
// below checks it before use.
zNPCMgr* g_npcmgr = nullptr;
// Count of start-ups not yet matched by shut-downs: only the 0-to-1 step builds the manager and
// only the 1-to-0 step tears it down.
int32_t g_modinit = 0;
// The manager's own record, and the list's one slot for a scene without enemies: kept out
// of the memory levels, so a scene without enemies takes no memory for them.
alignas(zNPCMgr) unsigned char sMgrMem[sizeof(zNPCMgr)];
void* sNoEnemySlot[1];

// Written to the manager's selfbase at start-up.
constexpr uint8_t NPCM_BASE_TYPE = 171;
constexpr uint32_t MINF_TYPE_WORD = 16; // the word of a model-info asset naming the enemy type

// The classes of the enemy kinds. The common enemy and the standard robot are built; the
// robot kinds make the standard robot and the others the common enemy until their own
// classes come. The robot kinds, tikis, critters, the spawning machine, the friendly figures,
// the frogfish, Korvish with his bat, Korvish by the sea and Zorvath have theirs (their
// headers above).

template <typename T> constexpr XGOFTypeInfo kindOf(int32_t type) {
    // One factory row: the type number, a creator that makes a T through zNPC::create_npc<T>, and
    // the shared destroyer. Several numbers share a class (47 to 52 all make zNMETiki), and the
    // table is not in numeric order (61 follows 65).
    return {type, zNPC::create_npc<T>, zNPC::destroy_npc};
}

// The factory's kinds in registration order, ended by a row of zeros.
XGOFTypeInfo sFactoryTable[] = {
    kindOf<zNMECommon>(46),      kindOf<zNMETiki>(47),      kindOf<zNMETiki>(48),
    kindOf<zNMETiki>(49),        kindOf<zNMETiki>(50),      kindOf<zNMETiki>(51),
    kindOf<zNMETiki>(52),        kindOf<zNMECritter>(53),   kindOf<zNMECritBasic>(54),
    kindOf<zNMECritJelly>(55),   kindOf<zNMECritJelly>(56), kindOf<zNMETurret>(57),
    kindOf<zNMETurBarrel>(58),   kindOf<zNMETurBarrel>(59), kindOf<zNMETurBarrel>(60),
    kindOf<zNMETurPopup>(62),    kindOf<zNMETurTurner>(63), kindOf<zNMETurTurner>(64),
    kindOf<zNMETurTurner>(65),   kindOf<zNMETurSpiral>(61), kindOf<zNMEStandard>(66),
    kindOf<zNMEFogger>(67),      kindOf<zNMESlammer>(70),   kindOf<zNMEFlinger>(73),
    kindOf<zNMESpinner>(76),     kindOf<zNMEPopper>(79),    kindOf<zNMEZapper>(82),
    kindOf<zNMEQuorvin>(85),     kindOf<zNMEFogger>(68),    kindOf<zNMESlammer>(71),
    kindOf<zNMEFlinger>(74),     kindOf<zNMESpinner>(77),   kindOf<zNMEPopper>(80),
    kindOf<zNMEZapper>(83),      kindOf<zNMEQuorvin>(86),   kindOf<zNMEFogger>(69),
    kindOf<zNMESlammer>(72),     kindOf<zNMEFlinger>(75),   kindOf<zNMESpinner>(78),
    kindOf<zNMEPopper>(81),      kindOf<zNMEZapper>(84),    kindOf<zNMEQuorvin>(87),
    kindOf<zNMEBuckotron>(88),   kindOf<zNMEBuckotron>(89), kindOf<zNMEBuckotron>(90),
    kindOf<zNMEBuckotron>(91),   kindOf<zNMEBuckotron>(92), kindOf<zNMEBuckotron>(93),
    kindOf<zNMEBuckotron>(94),   kindOf<zNMEFrogfish>(95),  kindOf<zNMEKorvish>(96),
    kindOf<zNMEKorToo>(97),      kindOf<zNMEZorvath>(98),   kindOf<zNMEVQBat>(99),
    kindOf<zNMETongueSpin>(100), kindOf<zNMEEssaly>(101),   kindOf<zNMEEssaly>(102),
    kindOf<zNMEEssaly>(103),     {0, nullptr, nullptr},
};

// The factory hands back an xFactoryInst, and the enemy is reached through the npcItem that holds
// it; a failed creation stays null instead of being dereferenced.
zNPC::base* fromItem(xFactoryInst* item) {
    return item != nullptr ? static_cast<zNPC::npcItem*>(item)->npc : nullptr;
}

} // namespace

// Maps "NME_TYPE_" names to type numbers; the hash column starts at 0 and is filled by
// zNPCMgr_Startup. Several names give one type: "NME_TYPE_TURBARREL" and "NME_TYPE_TURBARREL_V1"
// both give 58, and "NME_TYPE_BUCKOTRON" and its _V1 both give 88.
zNPCBrainRow g_brainTable[ZNPC_BRAIN_ROWS] = {
    {"NME_TYPE_COMMON", 46, 0},       {"NME_TYPE_TIKI", 47, 0},
    {"NME_TYPE_TIKI_WOOD", 48, 0},    {"NME_TYPE_TIKI_LOVEY", 49, 0},
    {"NME_TYPE_TIKI_QUIET", 50, 0},   {"NME_TYPE_TIKI_THUNDER", 51, 0},
    {"NME_TYPE_TIKI_STONE", 52, 0},   {"NME_TYPE_CRITTER", 53, 0},
    {"NME_TYPE_CRITBASIC", 54, 0},    {"NME_TYPE_CRITJELLY", 55, 0},
    {"NME_TYPE_BUCKETJELLY", 56, 0},  {"NME_TYPE_TURRET", 57, 0},
    {"NME_TYPE_TURBARREL_V1", 58, 0}, {"NME_TYPE_TURBARREL_V2", 59, 0},
    {"NME_TYPE_TURBARREL_V3", 60, 0}, {"NME_TYPE_TURSPIRAL", 61, 0},
    {"NME_TYPE_TURPOPUP", 62, 0},     {"NME_TYPE_TURTURNER", 63, 0},
    {"NME_TYPE_TURARTY", 65, 0},      {"NME_TYPE_TURTRACE", 64, 0},
    {"NME_TYPE_STANDARD", 66, 0},     {"NME_TYPE_TURBARREL", 58, 0},
    {"NME_TYPE_FOGGER", 67, 0},       {"NME_TYPE_SLAMMER", 70, 0},
    {"NME_TYPE_FLINGER", 73, 0},      {"NME_TYPE_SPINNER", 76, 0},
    {"NME_TYPE_POPPER", 79, 0},       {"NME_TYPE_QUORVIN", 85, 0},
    {"NME_TYPE_KORVISH", 96, 0},      {"NME_TYPE_FOGGER_V1", 67, 0},
    {"NME_TYPE_SLAMMER_V1", 70, 0},   {"NME_TYPE_FLINGER_V1", 73, 0},
    {"NME_TYPE_SPINNER_V1", 76, 0},   {"NME_TYPE_POPPER_V1", 79, 0},
    {"NME_TYPE_ZAPPER_V1", 82, 0},    {"NME_TYPE_QUORVIN_V1", 85, 0},
    {"NME_TYPE_FOGGER_V2", 68, 0},    {"NME_TYPE_SLAMMER_V2", 71, 0},
    {"NME_TYPE_FLINGER_V2", 74, 0},   {"NME_TYPE_SPINNER_V2", 77, 0},
    {"NME_TYPE_POPPER_V2", 80, 0},    {"NME_TYPE_ZAPPER_V2", 83, 0},
    {"NME_TYPE_QUORVIN_V2", 86, 0},   {"NME_TYPE_FOGGER_V3", 69, 0},
    {"NME_TYPE_SLAMMER_V3", 72, 0},   {"NME_TYPE_FLINGER_V3", 75, 0},
    {"NME_TYPE_SPINNER_V3", 78, 0},   {"NME_TYPE_POPPER_V3", 81, 0},
    {"NME_TYPE_ZAPPER_V3", 84, 0},    {"NME_TYPE_QUORVIN_V3", 87, 0},
    {"NME_TYPE_BUCKOTRON", 88, 0},    {"NME_TYPE_BUCKOTRON_V1", 88, 0},
    {"NME_TYPE_BUCKOTRON_V2", 89, 0}, {"NME_TYPE_BUCKOTRON_V3", 90, 0},
    {"NME_TYPE_BUCKOTRON_V4", 91, 0}, {"NME_TYPE_BUCKOTRON_V5", 92, 0},
    {"NME_TYPE_BUCKOTRON_V6", 93, 0}, {"NME_TYPE_BUCKOTRON_V7", 94, 0},
    {"NME_TYPE_KORVISH_V1", 96, 0},   {"NME_TYPE_KORVISH_V2", 97, 0},
    {"NME_TYPE_ZORVATH", 98, 0},      {"NME_TYPE_FROGFISH", 95, 0},
    {"NME_TYPE_VQBAT", 99, 0},        {"NME_TYPE_TONGUESPIN", 100, 0},
    {"NME_TYPE_ESSALY", 101, 0},      {"NME_TYPE_NPC_QEL", 103, 0},
    {"NME_TYPE_NPC_QUIB", 102, 0},
};

// A linear walk of all rows in which the first row with a matching hash wins; hash 0 is answered
// as unknown without any walk.
int32_t zNPCTypes_TypeOfHash(uint32_t hash) {
    if (hash == 0)
        return NPC_TYPE_UNKNOWN;
    for (const zNPCBrainRow& row : g_brainTable) {
        // The hashes are filled at start-up; before it, the name decides.
        const uint32_t h = row.hash != 0 ? row.hash : xStrHash(row.name);
        if (h == hash)
            return row.type;
    }
    return NPC_TYPE_UNKNOWN;
}

// ---- Start-up and shut-down ---------------------------------------------------------------

void zNPCMgr_Startup() {
    // Post-increment: only the call that finds the count at 0 builds the manager, and nested
    // start-ups only add to the count that zNPCMgr_Shutdown must unwind.
    if (g_modinit++ != 0)
        return;
    // Placement into sMgrMem: the member initialisers give an empty list, a null factory,
    // prototypeMode 0 and empty prototype slots, with no heap allocation for the manager itself.
    g_npcmgr = ::new (sMgrMem) zNPCMgr;
    // Hashed once here so that zNPCTypes_TypeOfHash compares stored numbers instead of hashing
    // every name on each lookup.
    for (zNPCBrainRow& row : g_brainTable)
        row.hash = xStrHash(row.name);
    g_npcmgr->selfbase.id = xFourCC('N', 'P', 'C', 'M');
    g_npcmgr->selfbase.baseType = NPCM_BASE_TYPE;
    // If the factory cannot be made, the manager still exists but zNPCMgr_GetFactory returns null,
    // and both creation paths return null early.
    g_npcmgr->npcfab = new (0, nullptr) xFactory(ZNPCMGR_FACTORY_TYPES);
    if (g_npcmgr->npcfab != nullptr)
        g_npcmgr->npcfab->RegItemType(sFactoryTable);
}

void zNPCMgr_Shutdown() {
    // A shut-down with no matching start-up leaves the count at 0 instead of driving it negative.
    if (g_modinit <= 0)
        return;
    if (--g_modinit != 0)
        return;
    if (g_npcmgr != nullptr) {
        // The factory is deleted first; the manager's storage is static, so only its destructor
        // runs, never delete.
        delete g_npcmgr->npcfab;
        g_npcmgr->npcfab = nullptr;
        g_npcmgr->~zNPCMgr();
    }
    g_npcmgr = nullptr;
}

// Resets the count to 0 so that the next zNPCMgr_Startup builds afresh.
void zNPCMgr_PowerOn() {
    // The previous run's manager went with its memory: nothing of it is touched.
    g_npcmgr = nullptr;
    g_modinit = 0;
}

zNPCMgr* zNPCMgrSelf() {
    return g_npcmgr;
}

xFactory* zNPCMgr_GetFactory() {
    return g_npcmgr != nullptr ? g_npcmgr->npcfab : nullptr;
}

// The address of the manager's member, valid until shut-down.
st_XORDEREDARRAY* zNPCMgr_GetNPCList() {
    return g_npcmgr != nullptr ? &g_npcmgr->npclist : nullptr;
}

// ---- The list ---------------------------------------------------------------------------

int zNPCMgr_OrdComp_npcid(void* a, void* b) {
    // Compared as unsigned with explicit -1/0/1 instead of a subtraction, so 0x80000000 against 1
    // still orders correctly with no overflow.
    const uint32_t x = static_cast<zNPC::base*>(a)->ent.base.id;
    const uint32_t y = static_cast<zNPC::base*>(b)->ent.base.id;
    return x < y ? -1 : (x > y ? 1 : 0);
}

// The key is a pointer to a bare uint32_t id and comes first; it uses the same sign convention as
// zNPCMgr_OrdComp_npcid, so XOrdLookup can halve the sorted list.
int zNPCMgr_OrdTest_npcid(const void* key, void* enemy) {
    const uint32_t k = *static_cast<const uint32_t*>(key);
    const uint32_t id = static_cast<zNPC::base*>(enemy)->ent.base.id;
    return k < id ? -1 : (k > id ? 1 : 0);
}

// Lists of 0 or 1 entries are already in order and skip the sort.
void zNPCMgr_SortList() {
    if (g_npcmgr != nullptr && g_npcmgr->npclist.cnt > 1)
        XOrdSort(&g_npcmgr->npclist, zNPCMgr_OrdComp_npcid);
}

zNPC::base* zNPCMgr::FindNPC(uint32_t id) {
    // A negative index means not found. The halving search only works on a sorted list, and
    // zNPCMgr_createDynNMEInst sorts only once the list reaches its capacity.
    const int i = XOrdLookup(&npclist, &id, zNPCMgr_OrdTest_npcid);
    return i < 0 ? nullptr : static_cast<zNPC::base*>(npclist.list[i]);
}

// ---- Scene hooks --------------------------------------------------------------------------

// The per-type scene hooks are all empty in this build: nothing to walk.
void zNPCMgr_sceneInit() {}
void zNPCMgr_scenePostInit() {}
void zNPCMgr_sceneReset() {}

// With fewer than one enemy, the list points at the single static slot ({sNoEnemySlot, 0, 1})
// instead of allocating; otherwise XOrdInit sizes it for count entries.
void zNPCMgr_scenePrepare(int32_t count) {
    if (g_npcmgr == nullptr)
        return;
    if (count < 1)
        g_npcmgr->npclist = {sNoEnemySlot, 0, 1};
    else
        XOrdInit(&g_npcmgr->npclist, count, 0);
}

void zNPCMgr_sceneFinish() {
    if (g_npcmgr == nullptr)
        return;
    // The prototypes are items the factory made, so the DestroyAll call below reclaims them;
    // clearing the slots keeps stale pointers from reaching the next scene.
    for (zNPC::base*& p : g_npcmgr->prototypes)
        p = nullptr;
    st_XORDEREDARRAY& list = g_npcmgr->npclist;
    // Each enemy's destroy() runs while the factory still holds its items; then the list is ended,
    // and finally the factory destroys everything it made.
    for (int i = 0; i < list.cnt; i++)
        static_cast<zNPC::base*>(list.list[i])->destroy();
    XOrdDone(&list, 0);
    if (g_npcmgr->npcfab != nullptr)
        g_npcmgr->npcfab->DestroyAll();
}

// ---- Creation ----------------------------------------------------------------------------

xAnimTable* zNPC::create_anim_table(uint32_t typeHash) {
    // Builds, or reuses, one prototype of the type named by typeHash and asks it for its animation
    // table, so tables exist before any enemy of that type is placed.
    if (g_npcmgr == nullptr || g_npcmgr->npcfab == nullptr)
        return nullptr;
    const int32_t type = zNPCTypes_TypeOfHash(typeHash);
    if (type < 0 || type >= ZNPCMGR_PROTOTYPES)
        return nullptr;
    // While this is set, zNPCMgr_createDynNMEInst does not hand out a waiting prototype; it makes
    // a fresh object and files it as the prototype if the slot is empty.
    g_npcmgr->prototypeMode = 1;
    // One prototype per type: a second request for the same type reuses the object already in the
    // slot.
    if (g_npcmgr->prototypes[type] == nullptr)
        g_npcmgr->prototypes[type] = fromItem(g_npcmgr->npcfab->CreateItem(type, nullptr, nullptr));
    g_npcmgr->prototypeMode = 0;
    zNPC::base* proto = g_npcmgr->prototypes[type];
    return proto != nullptr ? proto->CreateAnimTable(nullptr) : nullptr;
}

// The record carries its object id in word 0 and its entity asset at byte 16.
zNPC::base* zNPCMgr_createDynNMEInst(xAssetView asset) {
    xEntAsset* entAsset = asset.at<xEntAsset>(16);
    const uint32_t id = asset.u32(0);
    if (g_npcmgr == nullptr || g_npcmgr->npcfab == nullptr || entAsset == nullptr)
        return nullptr;

    // The record names its model info by a hash that ".MINF" continues. A record made once
    // already holds the model-info asset's id: it is not hashed a second time.
    const uint32_t named = entAsset->modelInfoID;
    uint32_t minfID = xStrHashCat(named, ".MINF");
    uint32_t minfSize = 0;
    void* minf = xSTFindAsset(minfID, &minfSize);
    // The fallback looks the asset up by the record's own id, which is how a record already
    // rewritten below is resolved.
    if (minf == nullptr) {
        minfID = named;
        minf = xSTFindAsset(minfID, &minfSize);
    }
    const xAssetView info(minf, minfSize);
    // The type word is 4 bytes at byte 16, so a missing or shorter asset skips the enemy with one
    // line that names the expected ".MINF" id.
    if (!info.fits(MINF_TYPE_WORD, 4)) {
        std::fprintf(stderr, "enemy 0x%08X skipped: %s model info 0x%08X\n",
                     static_cast<unsigned>(id), info.empty() ? "no" : "a short",
                     static_cast<unsigned>(xStrHashCat(named, ".MINF")));
        return nullptr;
    }
    // Rewritten only after the asset is known to be good, so a failed lookup leaves the record's
    // original name hash untouched.
    entAsset->modelInfoID = minfID;

    const int32_t type = zNPCTypes_TypeOfHash(info.u32(MINF_TYPE_WORD));
    // Types at or above ZNPCMGR_PROTOTYPES are refused so that prototypes[type] stays in range.
    if (type == NPC_TYPE_UNKNOWN || type >= ZNPCMGR_PROTOTYPES) {
        std::fprintf(stderr, "enemy 0x%08X skipped: its model info names no enemy type\n",
                     static_cast<unsigned>(id));
        return nullptr;
    }

    zNPC::base* npc = nullptr;
    zNPC::base*& proto = g_npcmgr->prototypes[type];
    // Outside prototype mode, a waiting prototype becomes this enemy and its slot is emptied, so
    // the object made for the animation table is used; the next enemy of that type comes from the
    // factory.
    if (g_npcmgr->prototypeMode == 0 && proto != nullptr) {
        npc = proto;
        proto = nullptr;
    } else {
        npc = fromItem(g_npcmgr->npcfab->CreateItem(type, nullptr, nullptr));
        // In prototype mode, the object just made also fills an empty slot.
        if (g_npcmgr->prototypeMode != 0 && proto == nullptr)
            proto = npc;
    }
    if (npc == nullptr) {
        std::fprintf(stderr, "enemy 0x%08X skipped: no object of type %d could be made\n",
                     static_cast<unsigned>(id), static_cast<int>(type));
        return nullptr;
    }

    npc->modelInfo = minf;
    npc->ent.asset = entAsset;
    npc->dynAsset = asset.data;
    npc->dynAssetSize = asset.size;
    static_cast<zNMENPCWrapper*>(npc)->InitFromNPCMgr(entAsset);
    // Set after InitFromNPCMgr, so any kind set during initialisation is replaced.
    npc->ent.base.kind = &zNMECommonKind;

    st_XORDEREDARRAY& list = g_npcmgr->npclist;
    // Appended unsorted. The list is sorted once the count reaches the capacity given to
    // zNPCMgr_scenePrepare: with scenePrepare(3), the third append sorts it. With fewer enemies
    // than that count, no sort happens here.
    XOrdAppend(&list, npc);
    if (list.cnt >= list.max)
        zNPCMgr_SortList();
    return npc;
}
