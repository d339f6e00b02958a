#include "game/ui/zUIMgr.h"

#include "core/base/xBaseKind.h"
#include "core/debug/xDebug.h"
#include "core/math/xRand.h"
#include "core/pack/xST.h"
#include "core/trc/xTRC.h"
#include "game/render/zRenderState.h"
#include "game/scene/zScene.h"
#include "game/ui/zUI.h"
#include "game/ui/zUICustom.h"
#include "game/zGlobals.h"
#include "host/os/hostOS.h"
#include "platform/pad/iPad.h"

#include <cstring>

namespace {

zUI* uiElements[ZUIMGR_MAX_ELEMENTS];
uint32_t uiElementCount = 0;
bool uiAnyActive = true;
float buttonTimer = 0.0f;
uint32_t buttonsPressedQueue = 0;
uint32_t buttonsPressed = 0;
bool isCJK = false;
float HSCALE = 1.0f, VSCALE = 1.0f;

constexpr float BUTTON_DELAY = 0.1f;

// The elements gathered are records of the scene a run was switched off in: a new run has
// none until its first scene gathers its own (a menu loop may update before that).
const bool sPowerOnHooked = hostAddPowerOnHook([] {
    uiElementCount = 0;
    uiAnyActive = true;
    buttonTimer = 0.0f;
    buttonsPressedQueue = buttonsPressed = 0;
    zUICustomCurrentChatter = nullptr;
    zUICustomNoChatter = false;
});

// Drawn from the end of the list: a comes first when it is nearer (smaller depth) or, at equal
// depth, has the larger sort key.
bool before(const zUI& a, const zUI& b) {
    if (a.depth != b.depth)
        return a.depth < b.depth;
    return zUIGetSortKey(a) > zUIGetSortKey(b);
}

// The sort runs once per scene; an insertion sort keeps equal elements in gathering order, so
// the drawing order never depends on where records lie.
void sortElements() {
    for (uint32_t i = 1; i < uiElementCount; i++) {
        zUI* e = uiElements[i];
        uint32_t j = i;
        while (j > 0 && before(*e, *uiElements[j - 1])) {
            uiElements[j] = uiElements[j - 1];
            j--;
        }
        uiElements[j] = e;
    }
}

void chooseTextScale() {
    const int loc = xSTGetLocalizationEnum();
    const char* code = loc >= 0 && loc < XREGION_CODE_COUNT ? apszRegionCode[loc] : "";
    if (std::strcmp(code, "CH") == 0 || std::strcmp(code, "KR") == 0 ||
        std::strcmp(code, "TW") == 0) {
        isCJK = true;
        HSCALE = VSCALE = 1.2f;
    } else if (std::strcmp(code, "JP") == 0) {
        isCJK = true;
        HSCALE = VSCALE = 1.15f;
    } else {
        isCJK = false;
    }
}

const xBaseKind* const kGatherOrder[] = {&zUITextKind, &zUIImageKind,      &zUIModelKind,
                                         &zUIBoxKind,  &zUIUserStringKind, &zUIControllerKind};

} // namespace

void zUIMgrInit(zScene* scene) {
    uiElementCount = 0;
    chooseTextScale();
    bool told = false;
    if (scene != nullptr && scene->objects != nullptr) {
        for (const xBaseKind* kind : kGatherOrder) {
            for (int32_t i = 0; i < scene->numObjects; i++) {
                xBase* b = scene->objects[i];
                if (b == nullptr || b->kind != kind)
                    continue;
                zUI* ui = zUIOf(b);
                if (ui == nullptr)
                    continue;
                if (uiElementCount >= ZUIMGR_MAX_ELEMENTS) {
                    if (!told)
                        xprintf("menus: more than %u elements in the scene; the rest are left "
                                "out\n",
                                ZUIMGR_MAX_ELEMENTS);
                    told = true;
                    continue;
                }
                uiElements[uiElementCount++] = ui;
            }
        }
    }
    sortElements();
    for (uint32_t i = 0; i < uiElementCount; i++)
        zUIDoSetup(*uiElements[i]);
    for (uint32_t i = 0; i < uiElementCount; i++)
        zUIDoReset(*uiElements[i]);
    uiAnyActive = true;
    buttonTimer = 0.0f;
    buttonsPressedQueue = 0;
    buttonsPressed = 0;
}

void zUIMgrEnableHDR(bool) {}

void zUIMgrExit(zScene*) {
    for (uint32_t i = 0; i < uiElementCount; i++)
        zUIDoExit(*uiElements[i]);
    uiElementCount = 0;
    // The remark playing was one of the scene's objects, and a screen left without its own
    // way out (the extras screen's back button) would hold every remark of the next scene.
    zUICustomCurrentChatter = nullptr;
    zUICustomNoChatter = false;
}

void zUIMgrUpdate(float dt) {
    const _tagxPad* pad = globals.pad[0];
    const uint32_t pressed = pad != nullptr ? pad->pressed : 0;
    if (pressed & (XPAD_START | XPAD_Z))
        uiAnyActive = true;
    buttonTimer -= dt;
    if (gTrcPad[0].state == TRC_PadInserted)
        buttonsPressedQueue |= pressed;
    else
        buttonsPressedQueue = 0;
    if (!uiAnyActive)
        return;
    for (uint32_t i = 0; i < uiElementCount; i++)
        uiElements[i]->hadFocus = uiElements[i]->focus;
    if (buttonTimer <= 0.0f && buttonsPressedQueue != 0) {
        buttonsPressed = buttonsPressedQueue;
        buttonsPressedQueue = 0;
        buttonTimer = BUTTON_DELAY;
    } else {
        buttonsPressed = 0;
    }
    uiAnyActive = false;
    for (uint32_t i = 0; i < uiElementCount; i++) {
        zUI& ui = *uiElements[i];
        if (!xBaseIsEnabled(&ui.base))
            continue;
        if (!ui.focus && !(ui.visible && (ui.color[3] != 0 || ui.motion)))
            continue;
        if (ui.custom != nullptr)
            ui.custom->PreUpdate(dt);
        zUIDoUpdate(ui, dt, buttonsPressed);
        if (ui.custom != nullptr)
            ui.custom->PostUpdate(dt);
        uiAnyActive = true;
    }
}

void zUIMgrRender() {
    if (!uiAnyActive || uiElementCount == 0)
        return;
    zRenderState(41);
    for (uint32_t i = uiElementCount; i-- > 0;) {
        const zUI& ui = *uiElements[i];
        if (!ui.visible || ui.color[3] == 0)
            continue;
        if (ui.custom != nullptr && !ui.custom->PreRender())
            continue;
        zUIDoRender(ui);
        if (ui.custom != nullptr)
            ui.custom->PostRender();
    }
}

bool zUIMgrElementBefore(const zUI& a, const zUI& b) {
    return before(a, b);
}

void zUIMgrWake() {
    uiAnyActive = true;
}

bool zUIMgrActive() {
    return uiAnyActive;
}

uint32_t zUIMgrCount() {
    return uiElementCount;
}

zUI* zUIMgrElement(uint32_t i) {
    return i < uiElementCount ? uiElements[i] : nullptr;
}

bool zUIMgrIsCJK() {
    return isCJK;
}

float zUIMgrHScale() {
    return HSCALE;
}

float zUIMgrVScale() {
    return VSCALE;
}
