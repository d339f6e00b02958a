// Event ids: small numbers naming something that happened or something to do. The data
// stores them as numbers, so every id is fixed. The ids the code acts on are named here.
#pragma once

#include <cstdint>

enum : uint32_t {
    XEVENT_UNKNOWN = 0,
    XEVENT_ENABLE = 1,
    XEVENT_DISABLE = 2,
    XEVENT_ENTER_PLAYER = 5,
    XEVENT_EXIT_PLAYER = 6,
    XEVENT_CONTROL_OFF = 8,
    XEVENT_RESET = 10,
    XEVENT_INCREMENT = 11,
    XEVENT_DECREMENT = 12,
    XEVENT_TELEPORT_PLAYER = 16,
    XEVENT_RUN = 18,
    XEVENT_STOP = 19,
    XEVENT_EXPIRED = 20,
    XEVENT_DESTROY = 22,
    XEVENT_HIT = 58,
    XEVENT_BUTTON_PRESS_ACTION = 59,
    XEVENT_TRUE = 61,
    XEVENT_FALSE = 62,
    XEVENT_COLLISION_ON = 83,
    XEVENT_COLLISION_OFF = 84,
    XEVENT_COLLISION_VISIBLE_ON = 85,
    XEVENT_COLLISION_VISIBLE_OFF = 86,
    XEVENT_SCENE_PREPARE = 87,
    XEVENT_SCENE_FINISH = 88,
    XEVENT_ROOM_PREPARE = 89,
    XEVENT_ROOM_FINISH = 90,
    XEVENT_SET_GAME_STATE_EXIT = 166,
    XEVENT_SET_SCALE_FACTOR = 211,
    XEVENT_PRELOAD = 190,
    XEVENT_DRIVENBY = 216,
    XEVENT_START_RUMBLE_EFFECT = 231,
    XEVENT_DISABLE_GROUP_CONTENTS = 262,
    XEVENT_HIT_MELEE = 355,
    XEVENT_PADDLE_HIT_RIGHT = 362,
    XEVENT_GROUP_UPDATE_TOGETHER = 376,
    XEVENT_SCRIPT_NOOP = 291,
    XEVENT_SCRIPT_RESET = 292,
    // Sets the game state between game over and the scene switch; it has no name.
    XEVENT_UNNAMED = 296,
    XEVENT_COUNT1 = 402, // "Count1" to "Count20" run on to 421
    XEVENT_COUNT20 = 421,
    XEVENT_ENTER_TAMBLOR = 423,
    XEVENT_ENTER_DORREL = 424,
    XEVENT_EXIT_TAMBLOR = 426,
    XEVENT_EXIT_DORREL = 427,
    XEVENT_HIT_CRUISE_BUBBLE = 455,
    XEVENT_LEVEL_BEGIN = 475,
    XEVENT_SCENE_RESET_DEATH = 476,
    XEVENT_SCENE_ENTER = 477,
    XEVENT_FAST_VISIBLE = 503,
    XEVENT_FAST_INVISIBLE = 504,
    XEVENT_TIMER_SET = 524,
    XEVENT_TIMER_ADD = 525,
    XEVENT_SET_REFERENCE = 536,
    XEVENT_SET_COUNT = 540,
    XEVENT_START = 618,
    XEVENT_STOP_RUMBLE_EFFECT = 639,
    XEVENT_COPY_REFERENCE = 646,
    XEVENT_COUNT0 = 672,
    XEVENT_HIT_DORREL_CARTWHEEL = 643,
    XEVENT_VISIBILITY_CULL_ON = 727,
    XEVENT_VISIBILITY_CULL_OFF = 728,
    XEVENT_OVERRIDE_FREQUENCY = 754,
    XEVENT_RESET_FREQUENCY = 755,
    XEVENT_LAST = 802
};

// Every id but the unnamed one has a name.
constexpr uint32_t xEventNameCount = XEVENT_LAST;

// The name of an event id, kept as documentation of the data; null for the unnamed id and
// for ids past the last.
const char* xEventName(uint32_t id);
