// Enemy rumble: the rumble object each enemy type's death starts, found by name among the
// scene's objects once the scene is set up.
#pragma once

#include <cstdint>

struct xBase;

struct zNMERumbleRow {
    int32_t type;     // en_npctyp
    const char* name; // the rumble object's name
    xBase* object;    // found at scene post-init; null when missing
};
constexpr int32_t NME_RUMBLE_ROWS = 6;
extern zNMERumbleRow sNMERumble[NME_RUMBLE_ROWS];

// Finds the object each row names (by the hash of its name); an empty name or one the scene
// lacks leaves the row without one.
void zNMERumbleScenePostInit();
// The rumble object of the type's row, else the first row's ("RUMBLE_NME_DEATH"); null when
// neither was found. Only one of the rumble kinds is ever answered: an object of another
// kind that bears the name is no rumble.
xBase* zNMERumbleFind(int32_t type);
