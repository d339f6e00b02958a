// Bus stops: invisible places where the player calls a bus to change the playing character.
#pragma once

#include "core/base/xBase.h"
#include "core/base/xDynAsset.h"
#include "core/math/xVec3.h"
#include "core/util/xAssetView.h"
#include "game/event/zEvent.h"

#include <cstdint>

struct xScene;

// The "game_object:BusStop" record (36 bytes, then the links).
struct zBusStopAsset {
    xDynAsset dyn;
    be<uint32_t> marker; // a 12-byte marker asset: the stop's position
    be<uint32_t> unused;
    be<uint32_t> conversation; // receives Start Conversation, End Conversation and Switch
    be<uint32_t> bus;   // receives Bubble Spawn On/Off and AnimPlay; its animation is watched
    be<float> rideTime; // seconds
};
static_assert(sizeof(zBusStopAsset) == 36);

// Stop states.
enum : uint32_t {
    ZBUSSTOP_AWAY = 0,
    ZBUSSTOP_WAITING = 1,
    ZBUSSTOP_RIDING = 2,
    ZBUSSTOP_SWITCHING = 3,
};

struct zBusStop {
    xBase base;
    const zBusStopAsset* asset; // null when the record is shorter than its 36 bytes
    xBase* bus;                 // null when the id names nothing
    xVec3 pos;
    uint32_t state;
    uint32_t prevState;
    float rideTimer; // -1 after set-up
    uint32_t placed; // 0: the marker was missing, the stop never leaves state 0
};

// True while a bus-stop ride runs (from the ride's start until the player waits again).
extern bool gBusStopIsRunning;
// True while the player waits at a bus stop.
extern bool gBusStopIsWaiting;

// Scene creation: the base, its links and, when the marker asset exists and is 12 bytes
// long, the position.
void zBusStop_Init(zBusStop& stop, xAssetView view);
// Scene set-up: the bus found by id, the ride timer at -1, the hint's text box found by name
// ("MESSAGE_02_TEXTBOX", a text box or none).
void zBusStop_Setup(zBusStop* stop);
// The per-frame update: presence within 1.3, the action button (R) while standing, the
// state's entry actions (hint, control, conversation, bus, the character switch) and the
// ride timer.
void zBusStop_Update(xBase* object, xScene* scene, float dt);
// Scene Reset (death, 476) tells the bus Bubble Spawn Off (775); the rest only pass on.
int32_t zBusStopEventCB(xBase* from, xBase* to, uint32_t event, const float* param,
                        xParamWidget widget, uint32_t widgetID);

struct xBaseKind;
// Object kinds of this module (core/base/xBaseKind.h).
extern const xBaseKind zBusStopKind;
