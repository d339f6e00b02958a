// What the logic objects (counters, timers, function generators) need of the game: the
// scene's objects by id and event delivery. The game installs these when it makes a scene;
// without them no name resolves and no event is sent.
#pragma once

#include "core/base/xBase.h"

#include <cstdint>

struct xLogicGameHooks {
    xBase* (*findObject)(uint32_t id);
    // Sends the event through the receiver's callback and links, reaching only enabled
    // receivers; `from` is the sender (null for none).
    void (*sendEvent)(xBase* from, xBase* to, uint32_t event, const float* param,
                      xParamWidget widget, uint32_t widgetID);
};
void xLogicSetGameHooks(const xLogicGameHooks& hooks);

// The scene object with that id; null without a scene or for an unknown id.
xBase* xLogicFindObject(uint32_t id);
// An event with no parameters from `from` to `to` (the logic objects' own announcements).
void xLogicSendEvent(xBase* from, xBase* to, uint32_t event);
