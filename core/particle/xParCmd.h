// Particle commands: the small records inside a particle system's asset that move, age,
// pull, bounce, shape, spin and animate every particle of a group once a frame. The engine
// knows them through one table of 35 rows by command type: the record's size (which walks
// the asset's records) and its update function.
#pragma once

#include "core/util/xEndian.h"

#include <cstdint>

struct xParGroup;

// The eight bytes every command record starts with.
struct xParCmdAsset {
    be<uint32_t> type;
    uint8_t enabled; // read only by Shaper, AlphaInOut, SizeInOut and DampenSpeed
    uint8_t pad[3];
};
static_assert(sizeof(xParCmdAsset) == 8);

// One command of a system: its record inside the asset (at least the table's size for its
// type lies there).
struct xParCmd {
    uint32_t flag; // 1; not consulted
    uint8_t* tasset;
};

typedef void (*xParCmdUpdateFunc)(xParCmd* cmd, xParGroup* group, float dt);
// Looks at one record (the row's size of bytes) when a system's asset is read: false
// refuses it, and the system is built without that command.
typedef bool (*xParCmdCheckFunc)(const uint8_t* record);

struct xParCmdInfo {
    uint32_t type;
    uint32_t size;
    xParCmdUpdateFunc func;
    xParCmdCheckFunc check; // null: every record of the type is taken
};

constexpr uint32_t XPARCMD_TYPES = 35;

enum : uint32_t {
    XPARCMD_MOVE = 0,
    XPARCMD_MOVE_RANDOM = 1,
    XPARCMD_ACCELERATE = 2,
    XPARCMD_VELOCITY_APPLY = 3,
    XPARCMD_KILL_SLOW = 6,
    XPARCMD_FOLLOW = 7,
    XPARCMD_ORBIT_POINT = 8,
    XPARCMD_ORBIT_LINE = 9,
    XPARCMD_MOVE_RANDOM_PAR = 10,
    XPARCMD_TEX = 12,
    XPARCMD_TEX_ANIM = 13,
    XPARCMD_RANDOM_VELOCITY_PAR = 15,
    XPARCMD_AGE = 18,
    XPARCMD_APPLY_WIND = 20,
    XPARCMD_ROT_PAR = 21,
    XPARCMD_ROTATE_AROUND = 23,
    XPARCMD_COLLIDE_FALL = 29,
    XPARCMD_SHAPER = 30,
    XPARCMD_ALPHA_IN_OUT = 31,
    XPARCMD_SIZE_IN_OUT = 32,
    XPARCMD_DAMPEN_SPEED = 33,
    XPARCMD_COLLIDE_FALL_STICKY = 34,
};

// The table; rows are zero until filled.
extern xParCmdInfo sCmdInfo[XPARCMD_TYPES];

// Fills the engine's 27 rows (types 0 to 3, 5 to 13, 15, 18 to 21, 23 to 25, 29 to 34);
// the game's rows 4, 14, 16, 17, 22, 26, 27 and 28 stay as they are.
void xParCmdInit();
// row[type] = {type, size, update}; the row, or null for a type not below 35.
xParCmdInfo* xParCmdRegister(uint32_t type, uint32_t size, xParCmdUpdateFunc update);
// Gives a registered row its load-time record check.
void xParCmdRegisterCheck(uint32_t type, xParCmdCheckFunc check);
// Whether a record of the type, its row's size of bytes at record, is taken at load.
bool xParCmdAccepts(uint32_t type, const uint8_t* record);
// The first row whose type matches (a linear search): its update function or record size;
// null and 0 when no row matches.
xParCmdUpdateFunc xParCmdGetUpdateFunc(uint32_t type);
uint32_t xParCmdGetSize(uint32_t type);
