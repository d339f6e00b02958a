// The enemy shrapnel table: which shrapnel asset each enemy type bursts into when it dies.
#pragma once

#include <cstdint>

struct zNMEShrapnelRow {
    int32_t type;      // en_npctyp
    const char* name;  // the shrapnel asset's name
    uint32_t id;       // its id once found; 0 when missing
    const void* asset; // its data once found; null when missing or empty
};
constexpr int32_t NME_SHRAPNEL_ROWS = 37;
extern zNMEShrapnelRow g_nmeShrapnelTable[NME_SHRAPNEL_ROWS];

// Finds the assets the table names in the scene's packs; one of size 0 counts as missing.
void zNMEShrapnelScenePostInit();
// The row of the type's shrapnel, found by the last post-init; null when the type has no row
// or its asset is missing.
const zNMEShrapnelRow* zNMEShrapnelRetrieveShrapnel(int32_t type);
