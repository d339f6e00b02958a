// Disco floors: a grid of floor tiles driven through a sequence of on/off patterns. Each tile
// is three entities on one spot, its off, transition and on looks; exactly one is shown and
// solid, and the on look stands on a damaging surface. On a timer the floor steps from state
// to state within its allowed range, each change passing through a transition.
#pragma once

#include "core/base/xBase.h"
#include "core/util/xAssetView.h"
#include "core/util/xEndian.h"

#include <cstdint>

struct xEnt;
struct xScene;
struct xSurface;

// "DSCO" asset record (big-endian, used in place): 44 bytes, then the links. Relative
// offsets count from byte 8 (`flags`).
struct z_disco_floor_asset {
    xBaseAsset base;
    be<uint32_t> flags; // ZDISCO_LOOP, ZDISCO_ENABLED
    be<float> transition_delay;
    be<float> state_delay;
    be<uint32_t> off_name;
    be<uint32_t> transition_name;
    be<uint32_t> on_name;
    be<uint32_t> tile_count;
    be<uint32_t> states_offset;
    be<uint32_t> states_count;
};
static_assert(sizeof(z_disco_floor_asset) == 44);

enum : uint32_t { ZDISCO_LOOP = 0x1, ZDISCO_ENABLED = 0x2 };

// Tile values of a state pattern.
enum : uint8_t { ZDISCO_TILE_OFF = 0, ZDISCO_TILE_ON = 1, ZDISCO_TILE_RANDOM = 2 };

struct z_disco_floor {
    xBase base;
    // The record; null when it does not hold together (the floor is then inert).
    z_disco_floor_asset* asset;
    const char* off_name; // null when the floor has no tiles
    const char* transition_name;
    const char* on_name;
    const uint8_t** state_patterns; // state_count patterns, in the record
    uint8_t* current_pattern;       // pattern size bytes, the random tiles decided
    uint8_t* next_pattern;
    xEnt** off_tiles; // tile_count each; a tile not found stays null
    xEnt** transition_tiles;
    xEnt** on_tiles;
    uint32_t tile_count;
    uint32_t state_count;
    uint32_t pattern_size;
    uint32_t state_min, state_max;
    uint32_t current_state, next_state; // equal when no change is pending
    float transition_delay, state_delay;
    float transition_time, state_time;
    bool enabled;

    // At every scene initialisation: nothing to do.
    static void init();
    // Scene creation of a "DSCO" asset (base type 56). Names, state table and patterns are
    // checked against the record; one whose offsets leave it, or with no states, is refused
    // with a message and stays inert. Negative intervals become 0.25 and 1.0 in the record.
    static void init(z_disco_floor* floor, xAssetView asset);
    // Scene set-up: the tiles found by name, the on looks given the damage surface, then
    // reset.
    void setup();
    // The record's intervals, the whole range, state 0 shown at once; also event 10.
    void reset();
    void update(xScene& scene, float dt);
    void set_state(unsigned long state, bool immediate);
    void set_state_range(int minimum, int maximum, bool immediate);

    // The tile value (0 off, 1 on, 2 random, 3) of a packed pattern.
    static uint8_t tile_value(const uint8_t* pattern, uint32_t tile);
    // The shared surface of the on looks: a copy of the default surface with damage type 4.
    static xSurface* damage_surface();
};

struct xBaseKind;
// Object kinds of this module (core/base/xBaseKind.h).
extern const xBaseKind zDiscoFloorKind;
