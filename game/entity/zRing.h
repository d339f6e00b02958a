// Rings and the ring race that leads the player through them.
#pragma once

#include "core/base/xBase.h"

#include <cstdint>

struct xModelInstance;

struct zRing {
    // Draws ring number `ring` of the race with one of the race's models.
    static void Render(int32_t, xModelInstance*) {}
};

struct zRingControl {
    xBase base;
    // The ring the race is at; negative before it starts.
    int32_t ringIndex;
    uint32_t ringCount;
    // The rings ahead are drawn with these, one each.
    uint32_t modelCount;
    xModelInstance** models;

    void Update(float) {}
};
