/*
 * Keeps one copy of the game's hooks and forwards lookups and parameterless events through them; a
 * null hook or receiver makes each call do nothing.
 */
#include "core/logic/xLogic.h"

namespace {
xLogicGameHooks sHooks{};
}

void xLogicSetGameHooks(const xLogicGameHooks& hooks) {
    sHooks = hooks;
}

xBase* xLogicFindObject(uint32_t id) {
    return sHooks.findObject != nullptr ? sHooks.findObject(id) : nullptr;
}

void xLogicSendEvent(xBase* from, xBase* to, uint32_t event) {
    if (sHooks.sendEvent != nullptr && to != nullptr)
        sHooks.sendEvent(from, to, event, nullptr, xParamWidget::none(), 0);
}
