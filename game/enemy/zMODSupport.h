// Two enemy modules that serve every enemy: "NSPR" turns the enemies' sound tables from
// sound-group names into groups when a scene starts, and "MSUP" frees the shared pools of the
// enemy code at scene prepare and reset, registers the heated-dust particle kind, puffs slip
// gas under a slipping player and keeps the lightning stingers on a stung player moving.
#pragma once

#include "core/entity/xEnt.h"
#include "core/snd/xSndMgr.h"
#include "game/enemy/zNMECentral.h"
#include "game/fx/zDust.h"

#include <cstdint>

struct zLightning;

// An enemy kind's sounds, ten slots.
constexpr int32_t NME_SND_SLOTS = 10;
struct NMESndTable {
    iSndGroupHandle handles[NME_SND_SLOTS]; // null: no group for the slot
    const char* names[NME_SND_SLOTS];       // "" where the kind has no sound for the slot
    float tym_next[NME_SND_SLOTS];          // earliest time the slot may start again
    float tym_min[NME_SND_SLOTS];           // minimum interval between starts
    uint32_t flags[NME_SND_SLOTS];          // 0, 0x2000 or 0x8000
};

// Play flags of a slot.
enum : uint32_t {
    NME_SND_NOQUEUE = 0x1000,
    NME_SND_ATPOS = 0x2000, // placed at the model's position, not attached to the enemy
    NME_SND_ONCE = 0x8000,  // not again while the last start from the slot is known
};

// One table per enemy type from 46 to 103 (index = type - 46).
constexpr int32_t NME_SND_TYPES = 58;
extern NMESndTable* gzSoundTableList[NME_SND_TYPES];
// The table of a row of the list; null outside 0..57.
NMESndTable* zNMESoundTable(int32_t row);

// "NSPR".
class zMODSupport : public zModule {
  public:
    // Each table's groups found by name (none for an empty name), the next start times
    // cleared; the tikis' stack and death slots get their minimum intervals.
    void ScenePostInit() override;
};

// The shared pools only the support module frees: 64 entity shadows and 16 dust rings.
constexpr int32_t NMEC_ENTSHADOW_COUNT = 64;
constexpr int32_t NMEC_DUSTRING_COUNT = 16;
extern xEntShadow g_entShads[NMEC_ENTSHADOW_COUNT];
extern uint8_t g_entShadsInUseFlags[NMEC_ENTSHADOW_COUNT];
extern zDustRingEmitter g_dustPool[NMEC_DUSTRING_COUNT];
extern uint8_t g_dustInUseFlags[NMEC_DUSTRING_COUNT];

// Flags of the "MSUP" module.
enum : uint8_t {
    NME_SUPPLE_SLIPGAS = 0x80,
    NME_SUPPLE_STINGERS = 0x40,
};

// "MSUP".
class zMODSupple : public zModule {
  public:
    uint8_t flg_supple = 0;
    float tmr_gas = -1.0f;
    int32_t idx_bone = 0;
    zLightning* stingers[2] = {nullptr, nullptr};

    // Frees the five pools, makes the dust rings, slip gas and stingers off.
    void ScenePrepare() override;
    // The heated-dust particle kind and the lightning texture.
    void ScenePostInit() override;
    // Frees the five pools and kills the stingers (the stinger flag stays).
    void SceneReset() override;
    // A gas ring every two frames of slipping; the stingers.
    void Timestep(float dt) override;
    // Every seventh call moves the two bolts to the next bones of the player's model; ends
    // them once the player's hurt time falls below 0.1.
    void StingerUpdate(float dt);
};

extern zMODSupple* g_mod_supple;

namespace Supple::Lightning {
extern uint32_t rast_lightningMain;
extern uint32_t rast_lightningBranch;
} // namespace Supple::Lightning

namespace Supple::PlyrSlip {
// The player's friction while slipping.
extern const float fac_plyrfric;
} // namespace Supple::PlyrSlip

struct ExhaustEmitter;
namespace Supple::SlipFX {
// The gas ring under a slipping player.
extern const ExhaustEmitter slipGas;
} // namespace Supple::SlipFX

// Marks every entry of the five pools free.
void zMODSupple_PoolsReset();
