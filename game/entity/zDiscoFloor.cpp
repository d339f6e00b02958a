/*
 * Runs a disco floor: a row of tiles, each made of three scene entities (off, transition and on
 * looks), stepping through state patterns that give every tile 2 bits. init checks the record in
 * place and points at its patterns, setup finds the tile entities by name, gives the on tiles
 * damage type 4 and calls reset, which enters state 0. Each frame, update first finishes any
 * running transition, then counts the state delay and picks the next state, wrapping inside the
 * allowed range when the asset's loop flag is set. Every change ends in refresh_state, which shows
 * one entity per tile, hides the other two and sets their collision flags. Events enable, disable
 * or reset the floor, or change its state, range and delays.
 */
#include "game/entity/zDiscoFloor.h"

#include "core/base/xBaseKind.h"
#include "core/entity/xEnt.h"
#include "core/math/xRand.h"
#include "core/mem/xMemMgr.h"
#include "core/model/xModel.h"
#include "core/str/xString.h"
#include "core/surface/xSurface.h"
#include "game/entity/zGrid.h"
#include "game/scene/zScene.h"
#include "game/surface/zSurface.h"
#include "host/os/hostOS.h"

#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace {

// Event ids event_handler acts on; every other event is ignored.
enum : uint32_t {
    EV_ENABLE = 1,
    EV_DISABLE = 2,
    EV_RESET = 10,
    EV_SET_STATE = 422,
    EV_SET_STATE_RANGE = 434,
    EV_SET_STATE_DELAY = 435,
    EV_SET_TRANSITION_DELAY = 436,
};

// What a tile shows; also the index of its entity in the triple refresh_state builds and in the
// flag tables below.
enum look : uint32_t { LOOK_OFF = 0, LOOK_TRANSITION = 1, LOOK_ON = 2 };

// By look: the more-flags bit 0x4 and the collide-by bits 0x18 of each entity of a tile.
// The entity of the look is shown and solid; the other two hidden and passed through.
const uint16_t off_flag_more[3] = {0, 0x4, 0x4};
const uint16_t transition_flag_more[3] = {0x4, 0, 0x4};
const uint16_t on_flag_more[3] = {0x4, 0x4, 0};
const uint8_t off_flag_coll[3] = {0x18, 0, 0};
const uint8_t transition_flag_coll[3] = {0, 0x18, 0};
const uint8_t on_flag_coll[3] = {0, 0, 0x18};

// A composed tile name is at most this long.
constexpr size_t MAX_TILE_NAME = 255;

// The random bit pool shared by every floor: one 32-bit word serves 32 random tiles.
uint32_t sRandomWord = 0;
// Starting at 32 makes the first call draw a fresh word before taking bit 0.
uint32_t sRandomBit = 32;

// Bits are taken in order from the shared word, and every 32nd call draws a new word, so all
// floors consume the same pool.
uint32_t randomBit() {
    sRandomBit++;
    if (sRandomBit >= 32) {
        sRandomBit = 0;
        sRandomWord = xrand_GenRandInt32();
    }
    return (sRandomWord >> sRandomBit) & 1;
}

// Clamps value to [low, high], low winning when value <= low; callers keep low <= high. For
// example range_limit(7, 0, 4) is 4 and range_limit(-1, 0, 4) is 0.
template <typename T> T range_limit(T value, T low, T high) {
    if (value <= low)
        return low;
    return value < high ? value : high;
}

// Patterns pack four tiles to the byte, lowest bits first: tile 5 lies in byte 1 at shift 2, and
// the other three tiles of that byte are kept.
void putTile(uint8_t* pattern, uint32_t tile, uint8_t value) {
    const uint32_t shift = (2 * tile) % 8;
    uint8_t& byte = pattern[(2 * tile) / 8];
    byte = uint8_t((byte & ~(3u << shift)) | ((value & 3u) << shift));
}

// The NUL-terminated text at `offset`, or null when it does not end inside the record.
const char* textAt(xAssetView view, uint64_t offset) {
    // An offset at or past the end has no text; memchr then looks for the terminator only within
    // the remaining bytes.
    if (offset >= view.size)
        return nullptr;
    const void* end = std::memchr(view.data + offset, 0, size_t(view.size - offset));
    return end != nullptr ? reinterpret_cast<const char*>(view.data + offset) : nullptr;
}

// Clearing the asset makes setup, reset, set_state, update and every event do nothing, and the
// zeroed counts keep every loop away from tiles and patterns.
void refuse(z_disco_floor* floor, const char* why) {
    OSReport("Disco floor 0x%08X refused: %s\n", floor->base.id, why);
    floor->asset = nullptr;
    floor->state_count = 0;
    floor->tile_count = 0;
    floor->enabled = false;
}

// Only an entity answers: a scene object of another kind under the hashed name counts as not
// found.
xEnt* findTile(const char* name) {
    xBase* b = zSceneFindObject(xStrHash(name));
    return b != nullptr && xBaseIsEntity(b) ? xEntFromBase(b) : nullptr;
}

// Fills the look's list from its first tile's name: the trailing digits give the start
// number, and each tile is looked for with the number 1 to 4 digits wide. The list ends at
// the first tile that no width finds.
void findTiles(xEnt** tiles, uint32_t count, const char* name) {
    const size_t len = std::strlen(name);
    size_t digits = len;
    while (digits > 0 && name[digits - 1] >= '0' && name[digits - 1] <= '9')
        digits--;
    // For "tile07" the prefix is "tile" and start is 7; the digits are accumulated saturating at
    // ULLONG_MAX instead of wrapping. A name with no trailing digits keeps the whole name as
    // prefix and starts at 0.
    unsigned long long start = 0;
    size_t prefixLen = digits;
    if (digits == 0) {
        prefixLen = 0; // only digits: no prefix, numbered from 0
    } else {
        for (size_t i = digits; i < len; i++) {
            const unsigned d = unsigned(name[i] - '0');
            start = start > (ULLONG_MAX - d) / 10 ? ULLONG_MAX : start * 10 + d;
        }
    }
    if (prefixLen > MAX_TILE_NAME)
        return;
    char text[MAX_TILE_NAME + 1];
    for (uint32_t i = 0; i < count; i++) {
        const unsigned long long n = start + i;
        xEnt* found = nullptr;
        // For tile 7 the names tried are "tile7", "tile07", "tile007" and "tile0007"; a number
        // wider than the width prints in full, so a large number repeats one name.
        for (int width = 1; width <= 4 && found == nullptr; width++) {
            const int made =
                std::snprintf(text, sizeof text, "%.*s%0*llu", int(prefixLen), name, width, n);
            // A composed name that would not fit the buffer ends the list.
            if (made < 0 || size_t(made) > MAX_TILE_NAME)
                return;
            found = findTile(text);
        }
        if (found == nullptr)
            return;
        tiles[i] = found;
    }
}

// The byte count is computed in 64 bits so a huge tile count gives null instead of a wrapped small
// block; setup then leaves that look without entities.
xEnt** allocTiles(uint32_t count) {
    const uint64_t bytes = uint64_t(count) * sizeof(xEnt*);
    if (bytes > UINT32_MAX)
        return nullptr;
    return static_cast<xEnt**>(xMemAlloc(gActiveHeap, uint32_t(bytes), 0));
}

// Random tiles are drawn again every time a state is entered, by update_state or set_state, since
// the stored pattern keeps the random marker.
void fill_next_pattern(z_disco_floor& f) {
    const uint8_t* pattern = f.state_patterns[f.next_state];
    for (uint32_t i = 0; i < f.tile_count; i++) {
        uint8_t v = z_disco_floor::tile_value(pattern, i);
        if (v == ZDISCO_TILE_RANDOM)
            v = uint8_t(randomBit());
        putTile(f.next_pattern, i, v);
    }
}

// pattern_size is 0 when the floor has no tiles.
void copy_next(z_disco_floor& f) {
    if (f.pattern_size > 0)
        std::memcpy(f.current_pattern, f.next_pattern, f.pattern_size);
}

// The entity's own visibility hook, if it has one, runs after the flag changes.
void showEntity(xEnt* ent, bool shown) {
    if (shown)
        ent->flags |= XENT_VISIBLE;
    else
        ent->flags &= uint8_t(~XENT_VISIBLE);
    if (ent->visUpdate != nullptr)
        ent->visUpdate(ent);
}

// With no transition running it shows the current pattern. During one, a tile that will be off
// shows off, a tile on now stays on, and any other shows the transition look, so a tile going from
// off to on shows its transition entity until the change ends.
void refresh_state(z_disco_floor& f) {
    for (uint32_t i = 0; i < f.tile_count; i++) {
        const uint8_t cur = z_disco_floor::tile_value(f.current_pattern, i);
        look l;
        if (f.next_state == f.current_state)
            l = cur == ZDISCO_TILE_ON ? LOOK_ON : LOOK_OFF;
        else if (z_disco_floor::tile_value(f.next_pattern, i) == ZDISCO_TILE_OFF)
            l = LOOK_OFF;
        else
            l = cur == ZDISCO_TILE_ON ? LOOK_ON : LOOK_TRANSITION;
        xEnt* const ents[3] = {f.off_tiles != nullptr ? f.off_tiles[i] : nullptr,
                               f.transition_tiles != nullptr ? f.transition_tiles[i] : nullptr,
                               f.on_tiles != nullptr ? f.on_tiles[i] : nullptr};
        const uint16_t* more[3] = {off_flag_more, transition_flag_more, on_flag_more};
        const uint8_t* coll[3] = {off_flag_coll, transition_flag_coll, on_flag_coll};
        // Only the entity of the look is shown; it loses extra flag 0x4 and gets collide-by bits
        // 0x18, while the other two get 0x4 and lose 0x18. Each then goes through zGridUpdateEnt
        // so the grid follows the changed flags.
        for (uint32_t e = 0; e < 3; e++)
            if (ents[e] != nullptr)
                showEntity(ents[e], e == l);
        for (uint32_t e = 0; e < 3; e++)
            if (ents[e] != nullptr)
                ents[e]->extraFlags = uint16_t((ents[e]->extraFlags & ~0x4u) | more[e][l]);
        for (uint32_t e = 0; e < 3; e++)
            if (ents[e] != nullptr)
                ents[e]->collCheckMask = uint8_t((ents[e]->collCheckMask & ~0x18u) | coll[e][l]);
        for (uint32_t e = 0; e < 3; e++)
            if (ents[e] != nullptr)
                zGridUpdateEnt(ents[e]);
    }
}

// The time left over once the transition ends; 0 while it runs.
float update_transition(z_disco_floor& f, float dt) {
    f.transition_time += dt;
    if (f.transition_time < f.transition_delay)
        return 0.0f;
    // With a 0.25 s delay, 0.2 s spent and dt 0.1, the transition ends with 0.05 s left, which
    // update passes on to the state timer.
    const float left = f.transition_time - f.transition_delay;
    f.current_state = f.next_state;
    copy_next(f);
    refresh_state(f);
    return left;
}

// Once state_delay is reached it picks the next state and starts its transition, or enters it at
// once when the leftover time already covers transition_delay.
void update_state(z_disco_floor& f, float dt) {
    // The interval may have been lowered below the time already spent in the state.
    const bool due = f.state_time >= f.state_delay;
    f.state_time += dt;
    if (f.state_time < f.state_delay)
        return;
    // Example: state_time 3 with the delay lowered to 1 gives dt as leftover, not 2 s plus dt. The
    // leftover only decides whether the transition is skipped; the new state's timer starts from
    // 0.
    const float left = due ? dt : f.state_time - f.state_delay;
    f.state_time = 0.0f;
    const bool loop = (f.asset->flags & ZDISCO_LOOP) != 0;
    // Past state_max it wraps to state_min with ZDISCO_LOOP and otherwise stays, re-entering the
    // current state; below state_min it goes to state_max with the flag. With range 0..3 and the
    // loop flag, state 3 goes to 0.
    uint32_t next = f.current_state + 1;
    if (next < f.state_min)
        next = loop ? f.state_max : f.current_state;
    else if (next > f.state_max)
        next = loop ? f.state_min : f.current_state;
    f.next_state = next;
    fill_next_pattern(f);
    // A delay not larger than the leftover, zero included, switches at once; a NaN delay does too,
    // since the comparison is negated.
    if (!(f.transition_delay > left)) {
        f.current_state = f.next_state;
        copy_next(f);
    } else {
        f.transition_time = 0.0f;
    }
    refresh_state(f);
}

// A parameter truncated toward zero, limited to the integer range (NaN gives 0).
int32_t truncInt(float v) {
    // 2147483647.0f rounds to 2^31 as a float, so the bounds below catch every value the cast
    // cannot hold.
    if (!(v == v))
        return 0;
    if (v >= 2147483647.0f)
        return INT32_MAX;
    if (v <= -2147483648.0f)
        return INT32_MIN;
    return int32_t(v);
}

// Returns 1 for every event; a refused floor (null asset) ignores them all, and events needing a
// parameter are ignored when param is null.
int32_t event_handler(xBase*, xBase* to, uint32_t event, const float* param, xParamWidget,
                      uint32_t) {
    z_disco_floor& f = *reinterpret_cast<z_disco_floor*>(to);
    if (f.asset == nullptr)
        return 1;
    switch (event) {
    case EV_ENABLE:
        f.enabled = true;
        break;
    case EV_DISABLE:
        f.enabled = false;
        break;
    case EV_RESET:
        f.reset();
        break;
    case EV_SET_STATE:
        if (param != nullptr) {
            // A negative state becomes 0 and set_state clamps it to the allowed range; the floor
            // then transitions over transition_delay rather than jumping.
            const int32_t s = truncInt(param[0]);
            f.set_state(s < 0 ? 0ul : static_cast<unsigned long>(s), false);
        }
        break;
    case EV_SET_STATE_RANGE:
        if (param != nullptr)
            f.set_state_range(truncInt(param[0]), truncInt(param[1]), false);
        break;
    case EV_SET_STATE_DELAY:
        // Delays are stored unchecked and last until the next reset, which takes them from the
        // asset again.
        if (param != nullptr)
            f.state_delay = param[0];
        break;
    case EV_SET_TRANSITION_DELAY:
        if (param != nullptr)
            f.transition_delay = param[0];
        break;
    default:
        break;
    }
    return 1;
}

} // namespace

// The inverse of putTile.
uint8_t z_disco_floor::tile_value(const uint8_t* pattern, uint32_t tile) {
    return uint8_t((pattern[(2 * tile) / 8] >> ((2 * tile) % 8)) & 3);
}

// Built once and shared by every floor: a copy of the default surface with its own copies of the
// properties and surface asset, so setting damage type 4 leaves the default untouched. A missing
// default gives a zero surface and asset.
xSurface* z_disco_floor::damage_surface() {
    static xSurface surface;
    static zSurfaceProps props;
    static zSurfAssetBase asset;
    static bool made = false;
    if (!made) {
        made = true;
        const xSurface* def = zSurfaceGetDefault();
        surface = def != nullptr ? *def : xSurface{};
        const zSurfaceProps* p = def != nullptr ? zSurfaceGetProps(def) : nullptr;
        props = p != nullptr ? *p : zSurfaceProps{};
        if (p != nullptr && p->asset != nullptr)
            asset = *p->asset;
        else
            std::memset(static_cast<void*>(&asset), 0, sizeof asset);
        props.asset = &asset;
        surface.moprops = &props;
        asset.damageType = 4;
    }
    return &surface;
}

// The kind's scene-init step: every floor is made by its own init, so there is nothing to do.
void z_disco_floor::init() {}

// Any failed check refuses the floor. Name, state table and pattern offsets count from byte 8 of
// the record, and patterns are used in place, not copied.
void z_disco_floor::init(z_disco_floor* floor, xAssetView view) {
    std::memset(static_cast<void*>(floor), 0, sizeof(*floor));
    xBaseInit(&floor->base, view.at<xBaseAsset>(0));
    floor->base.baseType = BT_DISCO_FLOOR;
    floor->base.eventFunc = event_handler;
    z_disco_floor_asset* a = view.at<z_disco_floor_asset>(0);
    if (a == nullptr) {
        floor->base.linkCount = 0;
        floor->base.link = nullptr;
        refuse(floor, "the record is too short");
        return;
    }
    xBaseSetLinks(&floor->base, view, sizeof(z_disco_floor_asset));
    floor->asset = a;

    const uint32_t tiles = a->tile_count;
    const uint32_t states = a->states_count;
    if (states == 0) {
        refuse(floor, "it has no states");
        return;
    }
    if (tiles > 0) {
        floor->off_name = textAt(view, 8ull + a->off_name);
        floor->transition_name = textAt(view, 8ull + a->transition_name);
        floor->on_name = textAt(view, 8ull + a->on_name);
        if (floor->off_name == nullptr || floor->transition_name == nullptr ||
            floor->on_name == nullptr) {
            refuse(floor, "a tile name lies outside its record");
            return;
        }
    }
    const uint64_t table = 8ull + a->states_offset;
    const be<uint32_t>* offsets = view.array<be<uint32_t>>(table, states);
    if (offsets == nullptr) {
        refuse(floor, "its state table lies outside its record");
        return;
    }
    // Two bits per tile rounded up to bytes: 10 tiles give (20 + 7) / 8 = 3 bytes.
    const uint64_t patternSize = (2ull * tiles + 7) / 8;
    for (uint32_t s = 0; s < states; s++)
        if (!view.fits(8ull + offsets[s], patternSize)) {
            refuse(floor, "a state pattern lies outside its record");
            return;
        }
    const uint64_t listBytes = uint64_t(states) * sizeof(const uint8_t*);
    if (listBytes > UINT32_MAX) {
        refuse(floor, "too many states");
        return;
    }
    floor->state_patterns =
        static_cast<const uint8_t**>(xMemAlloc(gActiveHeap, uint32_t(listBytes), 0));
    floor->current_pattern =
        static_cast<uint8_t*>(xMemAlloc(gActiveHeap, uint32_t(patternSize), 0));
    floor->next_pattern = static_cast<uint8_t*>(xMemAlloc(gActiveHeap, uint32_t(patternSize), 0));
    if (floor->state_patterns == nullptr || floor->current_pattern == nullptr ||
        floor->next_pattern == nullptr) {
        refuse(floor, "no memory for its patterns");
        return;
    }
    for (uint32_t s = 0; s < states; s++)
        floor->state_patterns[s] = view.data + 8ull + offsets[s];
    floor->state_count = states;
    floor->pattern_size = uint32_t(patternSize);

    // Negative delays are replaced in the asset itself, so reset, which reads them back, gets the
    // defaults too.
    if (a->transition_delay < 0.0f)
        a->transition_delay = 0.25f;
    if (a->state_delay < 0.0f)
        a->state_delay = 1.0f;
    floor->enabled = (a->flags & ZDISCO_ENABLED) != 0;
}

// A look whose list could not be allocated stays null and refresh_state skips its entities.
void z_disco_floor::setup() {
    if (asset == nullptr)
        return;
    tile_count = asset->tile_count;
    if (tile_count == 0) {
        off_name = transition_name = on_name = nullptr;
    } else {
        const char* names[3] = {off_name, transition_name, on_name};
        xEnt*** lists[3] = {&off_tiles, &transition_tiles, &on_tiles};
        for (uint32_t k = 0; k < 3; k++) {
            *lists[k] = allocTiles(tile_count);
            if (*lists[k] != nullptr)
                findTiles(*lists[k], tile_count, names[k]);
        }
        for (uint32_t i = 0; i < tile_count && on_tiles != nullptr; i++) {
            xEnt* on = on_tiles[i];
            if (on == nullptr || on->model == nullptr)
                continue;
            // A model without a surface gets the shared damage surface.
            if (on->model->Surface == nullptr) {
                on->model->Surface = damage_surface();
            } else if (zSurfaceProps* p = zSurfaceGetProps(on->model->Surface);
                       p != nullptr && p->asset != nullptr) {
                // The surface is shared: every object on it now does damage type 4.
                const_cast<zSurfAssetBase*>(p->asset)->damageType = 4;
            }
        }
    }
    reset();
}

// The asset's delays, the full state range and state 0 entered at once; enabled follows the
// asset's flag again.
void z_disco_floor::reset() {
    if (asset == nullptr)
        return;
    transition_delay = asset->transition_delay;
    state_delay = asset->state_delay;
    state_min = 0;
    state_max = state_count - 1;
    set_state(0, true);
    enabled = (asset->flags & ZDISCO_ENABLED) != 0;
}

// An immediate change makes the state current with no transition, transition_time equal to the
// delay marking none running; otherwise the current pattern stays and a transition starts from 0.
// Either way the state timer restarts.
void z_disco_floor::set_state(unsigned long state, bool immediate) {
    if (asset == nullptr)
        return;
    state = range_limit<unsigned long>(state, state_min, state_max);
    next_state = uint32_t(state);
    if (immediate) {
        current_state = next_state;
        transition_time = transition_delay;
        fill_next_pattern(*this);
        copy_next(*this);
    } else {
        transition_time = 0.0f;
        fill_next_pattern(*this);
    }
    state_time = 0.0f;
    refresh_state(*this);
}

// Clamps the range into the existing states, high never below low: with 5 states, (3, 10) gives
// 3..4 and (4, 2) gives 4..4. An unchanged range does nothing; otherwise the next state, or the
// current one when immediate, moves only if it lies outside.
void z_disco_floor::set_state_range(int minimum, int maximum, bool immediate) {
    if (asset == nullptr)
        return;
    const int last = int(state_count - 1 > uint32_t(INT32_MAX) ? INT32_MAX : state_count - 1);
    const int low = range_limit<int>(minimum, 0, last);
    const int high = range_limit<int>(maximum, low, last);
    if (uint32_t(low) == state_min && uint32_t(high) == state_max)
        return;
    state_min = uint32_t(low);
    state_max = uint32_t(high);
    if (!immediate) {
        const unsigned long s = range_limit<unsigned long>(next_state, state_min, state_max);
        if (s != next_state)
            set_state(s, false);
    } else {
        const unsigned long s = range_limit<unsigned long>(current_state, state_min, state_max);
        if (s != current_state)
            set_state(s, true);
    }
}

// Timers freeze while disabled or refused. Only the time left after a finishing transition counts
// toward the state delay; with no transition running the whole dt does.
void z_disco_floor::update(xScene&, float dt) {
    if (!enabled || asset == nullptr)
        return;
    float t = dt;
    if (transition_time < transition_delay)
        t = update_transition(*this, dt);
    if (t > 0.0f)
        update_state(*this, t);
}

// Registers the floor kind: records of this size are made by init, prepared by setup, and update
// receives the scene and time step.
const xBaseKind zDiscoFloorKind = {
    .name = "Disco Floor",
    .baseType = BT_DISCO_FLOOR,
    .size = sizeof(z_disco_floor),
    .assetSize = sizeof(z_disco_floor_asset),
    .init = [](xBase* b, xAssetView a,
               const xBaseKind&) { z_disco_floor::init(xKindRecord<z_disco_floor>(b), a); },
    .setup = [](xBase* b, xScene*) { xKindRecord<z_disco_floor>(b)->setup(); },
    .update = [](xBase* b, xScene* sc,
                 float dt) { xKindRecord<z_disco_floor>(b)->update(*sc, dt); },
};
