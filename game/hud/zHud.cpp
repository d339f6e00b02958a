#include "game/hud/zHud.h"

#include "core/trc/xTRC.h"
#include "core/util/xUtil.h"
#include "game/scene/zScene.h"
#include "game/zGameState.h"
#include "game/zGlobals.h"
#include "platform/pad/iPad.h"

namespace zHud {

namespace {

bool inSceneB402() {
    const zScene* sc = globals.sceneCur;
    return sc != nullptr && sc->sceneID == xFourCC('B', '4', '0', '2');
}

} // namespace

hud_system& hud_system::instance() {
    static hud_system sInstance;
    return sInstance;
}

// hook: until the HUD widget kinds (the HUD camera and drawing through it)
void hud_system::startup() {}

void hud_system::init() {
    pausedShown = 0;
    for (hud_element* e = head; e != nullptr; e = e->next)
        e->init();
}

void hud_system::destroy() {
    for (hud_element* e = head; e != nullptr; e = e->next)
        e->destroy();
    head = nullptr;
    elementCount = 0;
}

void hud_system::add(hud_element* element) {
    if (element == nullptr || elementCount >= MAX_ELEMENTS)
        return;
    element->setup();
    element->next = head;
    head = element;
    elementCount++;
}

hud_element* hud_system::element(int32_t i) const {
    hud_element* e = head;
    for (int32_t k = 0; e != nullptr && k < i; k++)
        e = e->next;
    return i >= 0 ? e : nullptr;
}

void hud_system::show(bool peek) {
    for (hud_element* e = head; e != nullptr; e = e->next)
        e->show(peek);
}

void hud_system::hide() {
    for (hud_element* e = head; e != nullptr; e = e->next)
        e->hide();
}

void hud_system::update(float dt) {
    if (inSceneB402()) {
        hide();
        return;
    }
    if (globals.cmgr != nullptr)
        hide();
    const _tagxPad* pad = globals.pad[0];
    if (pad != nullptr && (pad->pressed & XPAD_L) != 0 && globals.player.controlOwner == 0 &&
        gTrcPad[0].state != TRC_PadMissing)
        show(true);
    if (gGameMode == eGameMode_Stall) {
        hide();
    } else if (!pausedShown && zGameIsPaused()) {
        show(true);
        pausedShown = 1;
    } else if (pausedShown && !zGameIsPaused()) {
        hide();
        pausedShown = 0;
    }
    for (hud_element* e = head; e != nullptr; e = e->next)
        e->update(dt);
}

// hook: until the HUD widget kinds (the widgets drawn through the HUD camera)
void hud_system::render() {}

void show() {
    hud_system::instance().show(true);
}

void hide() {
    hud_system::instance().hide();
}

} // namespace zHud
