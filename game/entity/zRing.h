// Rings to fly or drive through, and the ring control that runs a course of them.
#pragma once

#include "core/base/xDynAsset.h"

#include <cstdint>

struct xModelInstance;

// Rings and ring controls: their records and links come with the ring module; until then
// each is its base object.
struct zRing : xDynObject {
    // Does nothing yet. Once built: draws ring number `ring` of the course with one of the course's
    // models.
    static void Render(int32_t, xModelInstance*) {} // hook: until zRing
};

struct zRingControl : xDynObject {
    // The ring the course is at; negative before it starts.
    int32_t ringIndex;
    uint32_t ringCount;
    // The rings ahead are drawn with these, one each.
    uint32_t modelCount;
    xModelInstance** models;

    // The scene's ring control; the scene load clears it.
    static inline zRingControl* ringControlForScene = nullptr;

    void Update(float) {} // hook: until zRing
};

struct xBaseKind;
// Object kinds of this module (core/base/xBaseKind.h).
extern const xBaseKind zRingKind;
extern const xBaseKind zRingControlKind;
