// Fragments and shrapnel.
#pragma once

#include <cstdint>

struct zScene;

void zShrapnel_GameInit();
// Does nothing yet. Once built: prepares the shrapnel effects of the scene's objects.
inline void zShrapnel_SceneInit(zScene*) {} // hook: until zShrapnel

inline void zShrapnel_Update(float) {} // hook: until zShrapnel

struct xModelInstance;
struct xVec3;
// The launch of a shrapnel asset's pieces from a parent model, with an initial velocity.
typedef void (*zShrapnelLaunchCB)(uint32_t assetId, xModelInstance* parent, const xVec3* vel,
                                  void* data);
// Null yet. Once built: the launch callback that the scene set-up keeps for the shrapnel asset
// with that id; null when the id names no shrapnel asset.
inline zShrapnelLaunchCB zShrapnel_FindLaunchCB(uint32_t) { // hook: until zShrapnel
    return nullptr;
}

#include <cstdint>

struct xModelInstance;

// What a fragment's asset says about drawing it.
struct zFragInfo {
    // 0x800 not drawn by the scene; 0x1000 keeps the model's own scale; 0x2000 fades by
    // shrinking instead of by alpha.
    uint32_t flags;
    // 0: the fragment fades while its fade value is below 1.
    uint32_t fadeOff;
};

// One flying fragment.
struct zFrag {
    zFrag* next;
    const zFragInfo* info;
    xModelInstance* model;
    float scale;
    float alpha;
    // 1 while the fragment is whole; falls to 0 as it fades out.
    float fade;
};

// The active fragments, in a list.
inline zFrag* zFragActiveList = nullptr;
