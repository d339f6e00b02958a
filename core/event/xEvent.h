// Event ids: small numbers naming something that happened or something to do. The data
// stores them as numbers, so every id is fixed. Only the ids the object and event core act
// on are named here; the others are tested by number where they are used.
#pragma once

#include <cstdint>

enum : uint32_t {
    XEVENT_UNKNOWN = 0,
    XEVENT_ENABLE = 1,
    XEVENT_DISABLE = 2,
    XEVENT_RESET = 10,
    XEVENT_COLLISION_ON = 83,
    XEVENT_COLLISION_OFF = 84,
    XEVENT_COLLISION_VISIBLE_ON = 85,
    XEVENT_COLLISION_VISIBLE_OFF = 86,
    XEVENT_SCENE_PREPARE = 87,
    XEVENT_SCENE_FINISH = 88,
    XEVENT_ROOM_PREPARE = 89,
    XEVENT_ROOM_FINISH = 90,
    XEVENT_DISABLE_GROUP_CONTENTS = 262,
    // Sets the game state between game over and the scene switch; it has no name.
    XEVENT_UNNAMED = 296,
    XEVENT_COUNT1 = 402, // "Count1" to "Count20" run on to 421
    XEVENT_COUNT20 = 421,
    XEVENT_FAST_VISIBLE = 503,
    XEVENT_FAST_INVISIBLE = 504,
    XEVENT_VISIBILITY_CULL_ON = 727,
    XEVENT_VISIBILITY_CULL_OFF = 728,
    XEVENT_LAST = 802
};

// Every id but the unnamed one has a name.
constexpr uint32_t xEventNameCount = XEVENT_LAST;

// The name of an event id, kept as documentation of the data; null for the unnamed id and
// for ids past the last.
const char* xEventName(uint32_t id);
