#include "core/model/xLightVolume.h"

#include "core/mem/xMemMgr.h"

xLightVolume** xLightVolume::activities = nullptr;
uint32_t xLightVolume::activities_used = 0;

void xLightVolume::create() {
    slot = nullptr;
}

bool xLightVolume::activate() {
    if (activities == nullptr || activities_used >= MAX_ACTIVE)
        return false;
    slot = &activities[activities_used++];
    *slot = this;
    return true;
}

void xLightVolume::deactivate() {
    if (slot == nullptr || activities_used == 0)
        return;
    activities_used--;
    xLightVolume** last = &activities[activities_used];
    if (slot != last) {
        *slot = *last;
        (*slot)->slot = slot;
    }
    *last = nullptr;
    slot = nullptr;
}

void xLightVolume::scene_enter() {
    activities =
        static_cast<xLightVolume**>(xMemAlloc(gActiveHeap, MAX_ACTIVE * sizeof(xLightVolume*), 0));
    if (activities != nullptr)
        for (uint32_t i = 0; i < MAX_ACTIVE; i++)
            activities[i] = nullptr;
    activities_used = 0;
}

// The table lives in the scene's level and goes with it.
void xLightVolume::scene_exit() {}

void xLightVolume::reset_all() {
    for (uint32_t i = 0; i < activities_used; i++)
        if (activities[i] != nullptr) {
            activities[i]->slot = nullptr;
            activities[i] = nullptr;
        }
    activities_used = 0;
}

// Light volumes light models; they are not drawn themselves here.
void xLightVolume::render_all() {}

// Nor is a single atomic drawn with a volume's light: the volumes are not drawn here.
void xLightVolume::render_atomic(RpAtomic*, xColor_tag, bool, unsigned int) {}
