#include "game/entity/zEnt.h"

#include "game/event/zEvent.h"
#include "game/scene/zScene.h"
#include "game/zGlobals.h"

void zEntEventAll(xBase* from, uint32_t fromEvent, uint32_t toEvent, const float* param) {
    zScene* sc = globals.sceneCur;
    if (sc == nullptr || sc->objects == nullptr)
        return;
    // Groups pass events on to their members, which get the event themselves anyway.
    for (int32_t i = 0; i < sc->numObjects; i++) {
        xBase* b = sc->objects[i];
        if (b == nullptr || b->baseType == 17)
            continue;
        zEntEvent(from, fromEvent, b, toEvent, param, xParamWidget::none(), 0,
                  FORCE_EVENT_IF_ENABLED);
    }
}
