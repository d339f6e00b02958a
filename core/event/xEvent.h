// Event ids: small numbers naming something that happened or something to do. The data
// stores them as numbers, so every id is fixed. The ids the code acts on are named here.
#pragma once

#include <cstdint>

enum : uint32_t {
    XEVENT_UNKNOWN = 0,
    XEVENT_ENABLE = 1,
    XEVENT_DISABLE = 2,
    XEVENT_RESET = 10,
    XEVENT_TELEPORT_PLAYER = 16,
    XEVENT_HIT = 58,
    XEVENT_COLLISION_ON = 83,
    XEVENT_COLLISION_OFF = 84,
    XEVENT_COLLISION_VISIBLE_ON = 85,
    XEVENT_COLLISION_VISIBLE_OFF = 86,
    XEVENT_SCENE_PREPARE = 87,
    XEVENT_SCENE_FINISH = 88,
    XEVENT_ROOM_PREPARE = 89,
    XEVENT_ROOM_FINISH = 90,
    XEVENT_SET_GAME_STATE_EXIT = 166,
    XEVENT_PRELOAD = 190,
    XEVENT_DRIVENBY = 216,
    XEVENT_START_RUMBLE_EFFECT = 231,
    XEVENT_DISABLE_GROUP_CONTENTS = 262,
    XEVENT_HIT_MELEE = 355,
    XEVENT_PADDLE_HIT_RIGHT = 362,
    XEVENT_GROUP_UPDATE_TOGETHER = 376,
    // Sets the game state between game over and the scene switch; it has no name.
    XEVENT_UNNAMED = 296,
    XEVENT_COUNT1 = 402, // "Count1" to "Count20" run on to 421
    XEVENT_COUNT20 = 421,
    XEVENT_HIT_CRUISE_BUBBLE = 455,
    XEVENT_LEVEL_BEGIN = 475,
    XEVENT_SCENE_RESET_DEATH = 476,
    XEVENT_SCENE_ENTER = 477,
    XEVENT_FAST_VISIBLE = 503,
    XEVENT_FAST_INVISIBLE = 504,
    XEVENT_STOP_RUMBLE_EFFECT = 639,
    XEVENT_HIT_DORREL_CARTWHEEL = 643,
    XEVENT_VISIBILITY_CULL_ON = 727,
    XEVENT_VISIBILITY_CULL_OFF = 728,
    XEVENT_LAST = 802
};

// Every id but the unnamed one has a name.
constexpr uint32_t xEventNameCount = XEVENT_LAST;

// The name of an event id, kept as documentation of the data; null for the unnamed id and
// for ids past the last.
const char* xEventName(uint32_t id);
