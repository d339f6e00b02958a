#include "game/player/zConfig.h"

#include "core/debug/xTrace.h"
#include "core/pack/xST.h"
#include "core/util/xUtil.h"
#include "game/ui/zUICustomExtras.h"
#include "game/zGlobals.h"
#include "host/os/hostOS.h"

#include <cstdio>

namespace {

constexpr uint32_t tag(const char (&s)[5]) {
    return xFourCC(s[0], s[1], s[2], s[3]);
}

const uint32_t PlayerTags[ePlayer_Count] = {
    tag("PLS1"), tag("PLS2"), tag("PLS3"), tag("PLS4"), tag("PLS5"), tag("PLS6"), tag("PLS7"),
    tag("PLSA"), tag("PLSB"), tag("PLSC"), tag("PLSD"), tag("PLP1"), tag("PLP2"), tag("PLP3"),
    tag("PLP4"), tag("PLP5"), tag("PLP6"), tag("PLP7"), tag("PLPA"), tag("PLPB"), tag("PLPC"),
    tag("PLPD"), tag("PLD0"), tag("PLD1"), tag("PLD2"), tag("PLY2"), tag("PLY4"),
};

const char* const PlayerModelInfo[ePlayer_Count] = {
    "costume_vq_1_bind.MINF",  "costume_vq_2_bind.MINF",  "costume_vq_3_bind.MINF",
    "costume_vq_4_bind.MINF",  "costume_vq_5_bind.MINF",  "costume_vq_6_bind.MINF",
    "costume_vq_7_bind.MINF",  "costume_vq_a_bind.MINF",  "costume_vq_b_bind.MINF",
    "costume_vq_c_bind.MINF",  "costume_vq_d_bind.MINF",  "costume_qel_1_bind.MINF",
    "costume_qel_2_bind.MINF", "costume_qel_3_bind.MINF", "costume_qel_4_bind.MINF",
    "costume_qel_5_bind.MINF", "costume_qel_6_bind.MINF", "costume_qel_7_bind.MINF",
    "costume_qel_a_bind.MINF", "costume_qel_b_bind.MINF", "costume_qel_c_bind.MINF",
    "costume_qel_d_bind.MINF", "tambqel_0_bind.MINF",     "tambqel_1_bind.MINF",
    "tambqel_2_bind.MINF",     "roviz_wagon_bind.MINF",   "vq_ball_bind.MINF",
};

constexpr uint32_t TAG_PLSX = tag("PLSX");
constexpr uint32_t TAG_PLPX = tag("PLPX");
constexpr int PLAYER_PACK_SLOTS = 8;
// Localised player packs older than this are not loaded.
constexpr int LOCALISED_PACK_VERSION = 0x000A000F;
constexpr int LOCALISED_PACK_MASK = 0x4; // xSTUnLoadSceneMany's bit of the localised pack

struct ScenePlayerMapEntry {
    uint32_t scene;
    uint32_t mask; // 0xFF for each byte of the code that is not "?"
    int32_t players[ZCONFIG_MAP_PLAYERS];
    uint32_t pointerPlayers[ZCONFIG_MAP_PLAYERS];
    int32_t playerCount;
    int32_t pointerPlayerCount;
};

ScenePlayerMapEntry ScenePlayerMap[ZCONFIG_MAP_ENTRIES];
int32_t ScenePlayerMapCount = 0;

ScenePlayerMapEntry* findExact(uint32_t scene) {
    for (int32_t i = 0; i < ScenePlayerMapCount; i++)
        if (ScenePlayerMap[i].scene == scene)
            return &ScenePlayerMap[i];
    return nullptr;
}

// The entry of the scene code, made when missing; null once the table is full.
ScenePlayerMapEntry* findOrAdd(uint32_t scene) {
    if (ScenePlayerMapEntry* e = findExact(scene))
        return e;
    if (ScenePlayerMapCount >= ZCONFIG_MAP_ENTRIES)
        return nullptr;
    ScenePlayerMapEntry* e = &ScenePlayerMap[ScenePlayerMapCount++];
    *e = {};
    e->scene = scene;
    e->mask = 0xFFFFFFFFu;
    for (int shift = 0; shift < 32; shift += 8)
        if (((scene >> shift) & 0xFF) == '?')
            e->mask &= ~(0xFFu << shift);
    return e;
}

bool validEnum(int32_t e) {
    return e >= 0 && e < ePlayer_Count;
}

// The tag of an entry's slot, or 0 when the slot is not one of its players.
uint32_t slotTag(const ScenePlayerMapEntry* e, int slot) {
    if (e == nullptr || slot < 0 || slot >= e->playerCount)
        return 0;
    return PlayerTags[e->players[slot]];
}

void tracePack(uint32_t code, int kind) {
    char step[48];
    std::snprintf(step, sizeof(step), "load player pack %s mode %d", xUtil_idtag2string(code, 0),
                  kind);
    xTrace(step);
}

// Opens, loads to the end and closes one pack, then its localised companion; a missing
// pack is skipped along with its companion.
void loadPlayerPack(uint32_t code) {
    if (xSTPreLoadScene(code, nullptr, XST_KIND_VJP, 0, nullptr) == 0)
        return;
    tracePack(code, XST_KIND_VJP);
    xSTQueueSceneAssets(code, XST_KIND_VJP);
    while (xSTLoadStep(code) < 1.0f) {
    }
    xSTDisconnect(code, XST_KIND_VJP);

    const int version = xSTPreLoadScene(code, nullptr, XST_KIND_LOC, 0, nullptr);
    if (version == 0)
        return;
    if (version < LOCALISED_PACK_VERSION) {
        // Left open, the refused pack would load with the next pack's steps and hold its
        // slot for good.
        xSTUnLoadSceneMany(code, LOCALISED_PACK_MASK);
        return;
    }
    tracePack(code, XST_KIND_LOC);
    xSTQueueSceneAssets(code, XST_KIND_LOC);
    while (xSTLoadStep(code) < 1.0f) {
    }
    xSTDisconnect(code, XST_KIND_LOC);
}

} // namespace

void zConfig_resetMaps() {
    ScenePlayerMapCount = 0;
}

namespace {
// The table is the main INI file's, read anew at every power-on: a run after another in the
// same process maps its scenes to its own file's players only.
const bool sPowerOnHooked = hostAddPowerOnHook(zConfig_resetMaps);
} // namespace

void zConfig_setScenePlayer_MapEntry(uint32_t scene, uint32_t tag) {
    ScenePlayerMapEntry* e = findOrAdd(scene);
    if (e == nullptr || e->playerCount >= ZCONFIG_MAP_PLAYERS)
        return;
    e->players[e->playerCount++] = zConfig_getPlayerEnumIdx(tag);
}

void zConfig_setPointerPlayer_MapEntry(uint32_t scene, uint32_t tag) {
    ScenePlayerMapEntry* e = findOrAdd(scene);
    if (e == nullptr || e->pointerPlayerCount >= ZCONFIG_MAP_PLAYERS)
        return;
    e->pointerPlayers[e->pointerPlayerCount++] = tag;
}

uint32_t zConfig_getPlayerTag(uint32_t scene, int slot) {
    for (int32_t i = 0; i < ScenePlayerMapCount; i++) {
        const ScenePlayerMapEntry& e = ScenePlayerMap[i];
        if ((scene & e.mask) == (e.scene & e.mask)) {
            const uint32_t t = slotTag(&e, slot);
            return t != 0 ? t : PlayerTags[0];
        }
    }
    return PlayerTags[0];
}

ePlayerEnum zConfig_getPlayerEnum(uint32_t scene, int slot) {
    const ScenePlayerMapEntry* e = findExact(scene);
    if (e == nullptr || slot < 0 || slot >= e->playerCount)
        return ePlayer_FirstTamblor;
    return static_cast<ePlayerEnum>(e->players[slot]);
}

int zConfig_getPlayerCount(uint32_t scene) {
    const ScenePlayerMapEntry* e = findExact(scene);
    return e != nullptr ? e->playerCount : 1;
}

int zConfig_getPlayers(uint32_t scene, uint32_t& mask) {
    const ScenePlayerMapEntry* e = findExact(scene);
    if (e == nullptr) {
        mask = 1;
        return 1;
    }
    mask = 0;
    for (int32_t i = 0; i < e->playerCount; i++)
        mask |= 1u << e->players[i];
    return e->playerCount;
}

ePlayerEnum zConfig_getPlayerEnumIdx(uint32_t tag) {
    for (int32_t i = 0; i < ePlayer_Count; i++)
        if (PlayerTags[i] == tag)
            return static_cast<ePlayerEnum>(i);
    return ePlayer_FirstTamblor;
}

ePlayerEnum zConfig_getPlayerEnum(uint32_t tag) {
    return zConfig_getPlayerEnumIdx(tag);
}

const char* zConfig_getPlayerModelInfoString(uint32_t tag) {
    return PlayerModelInfo[zConfig_getPlayerEnumIdx(tag)];
}

bool zConfig_isPlayerTamblor(int32_t e) {
    return e >= ePlayer_FirstTamblor && e <= ePlayer_LastTamblor;
}

bool zConfig_isPlayerDorrel(int32_t e) {
    return e >= ePlayer_FirstDorrel && e <= ePlayer_LastDorrel;
}

uint32_t zConfig_getAlternateCostume(ePlayerEnum e) {
    uint32_t costume = 0;
    if (zConfig_isPlayerTamblor(e))
        costume = zUICustomExtrasManager::IsCostumeEnabled(0);
    else if (zConfig_isPlayerDorrel(e))
        costume = zUICustomExtrasManager::IsCostumeEnabled(1);
    // The answer names a pack file: only a tag of the table is taken.
    if (costume != 0) {
        for (uint32_t t : PlayerTags)
            if (t == costume)
                return costume;
    }
    return validEnum(e) ? PlayerTags[e] : PlayerTags[0];
}

uint32_t zConfig_getAlternateCostume(uint32_t tag) {
    return zConfig_getAlternateCostume(zConfig_getPlayerEnumIdx(tag));
}

void zPlayerLoadMultipleVJPs(uint32_t scene) {
    uint32_t mask = 0;
    zConfig_getPlayers(scene, mask);
    for (uint32_t& code : globals.playerPacks)
        code = 0;
    int packs = 0;
    auto load = [&packs](uint32_t code) {
        // The list holds what the scene exit unloads; a pack that cannot be listed is not
        // loaded.
        if (packs >= PLAYER_PACK_SLOTS)
            return;
        globals.playerPacks[packs++] = code;
        loadPlayerPack(code);
    };

    const int count = zConfig_getPlayerCount(scene);
    bool tamblor = false;
    bool dorrel = false;
    for (int slot = 0; slot < count; slot++) {
        const ePlayerEnum e = zConfig_getPlayerEnum(scene, slot);
        if (zConfig_isPlayerTamblor(e) && !tamblor) {
            tamblor = true;
            load(TAG_PLSX);
        }
        if (zConfig_isPlayerDorrel(e) && !dorrel) {
            dorrel = true;
            load(TAG_PLPX);
        }
    }
    for (int slot = 0; slot < count; slot++)
        load(zConfig_getAlternateCostume(zConfig_getPlayerTag(scene, slot)));

    globals.playerEnumMask = mask;
    globals.playerPacksLoaded = 1;
}
