// The platform environment: the scene's worlds and the slots of its level-geometry pieces
// (one per piece: asset id, the piece, its box and its visibility count).
#pragma once

#include "host/gfx/hostRwTypes.h"

#include <cstdint>

struct RpWorld;
struct RwCamera;
struct xJSPHeader;
struct xEnvAsset;
struct RpMaterial;

struct iEnv {
    RpWorld* world;   // the main world; cameras and lights are added to it
    RpWorld* world2;  // a second world (destroyed by iEnvFree when set)
    RpWorld* fxWorld; // the effects world (destroyed by iEnvFree when set)
    int32_t jsp_count;
    uint32_t* jsp_aid;
    xJSPHeader** jsp_list;
    RwBBox* jsp_bound; // upper corner, then lower
    int32_t* jsp_visibilityCount;
    int32_t memlvl; // the heap level in force when loading ended
    // Slots prepared by iEnvLoadBegin: no piece is taken into a slot beyond them.
    int32_t slotCount;
    // The camera that stays in the main world while loading runs.
    RwCamera* loadCamera;
    // The level's materials as the world's, listed when loading ends (see iEnvGetMaterial).
    RpMaterial** materials;
    int32_t materialCount;
};

// The level heap of the layer above: zero-filled blocks of the active heap, and the level
// in force. The environment's slot arrays come from it; without it none are prepared.
typedef void* (*iEnvAllocFunc)(uint32_t size);
typedef int (*iEnvLevelFunc)();
void iEnvSetHeapFuncs(iEnvAllocFunc alloc, iEnvLevelFunc level);

// Loading; data type 0 (level geometry) is the only one that does anything.
// Begin prepares `slotCount` empty slots (the JSP count becomes slotCount), creates the
// main world over (-1000, -1000, -1000) .. (1000, 1000, 1000) and puts a camera of the
// frame buffer's size in it for the length of the loading.
void iEnvLoadBegin(iEnv* env, int dataType, int slotCount);
// Takes a complete JSP (data beginning "JSP" and a zero byte) into `slot`: its asset id,
// visibility count 0 and a box over the origin and its collision triangles' corners.
// Returns 1 when taken; 0 for other data types, incomplete JSPs and slots past those
// prepared by iEnvLoadBegin.
int iEnvLoadJSP(iEnv* env, unsigned int assetId, const void* data, unsigned int size, int dataType,
                int slot);
// Takes the loading camera out of the world and destroys it, lists the level's materials
// (iEnvGetMaterial) and keeps the heap level.
void iEnvLoadEnd(iEnv* env, int dataType);

// Makes the environment the one last set up or drawn.
void iEnvSetup(iEnv* env);
// Draws the level: sets source-alpha blending and draws every JSP whose visibility count is
// above 0, in slot order, or the main world when there are none; remembers the
// environment as the one last drawn. With `skip` true, or no environment (freed), it does
// nothing.
void iEnvRender(iEnv* env, bool skip);
// The environment last set up or drawn; null when none.
iEnv* iEnvLastUsed();
// Destroys the environment's worlds (and a loading camera still there).
void iEnvFree(iEnv* env);

// Visibility counts of a JSP's slot (the first slot holding it; a JSP in none is ignored).
// On: shows the associated groups when the count was 0, then sets it to 1. Off: hides them
// when it was 1, then sets it to 0. Inc: shows them when it was 0, then adds 1. Dec: hides
// them when it was 1, then subtracts 1.
void iEnvJSPOn(iEnv* env, const xJSPHeader* jsp);
void iEnvJSPOff(iEnv* env, const xJSPHeader* jsp);
void iEnvJSPVisibilityInc(iEnv* env, const xJSPHeader* jsp);
void iEnvJSPVisibilityDec(iEnv* env, const xJSPHeader* jsp);

// What the layers above do for the environment: draw one JSP (the engine's level drawing)
// and show or hide the groups tied to a JSP's asset id (the game). Unset: nothing.
typedef void (*iEnvJSPRenderFunc)(xJSPHeader* jsp);
typedef void (*iEnvShowGroupFunc)(uint32_t jspAssetId, bool show);
void iEnvSetJSPRenderFunc(iEnvJSPRenderFunc func);
void iEnvSetShowGroupFunc(iEnvShowGroupFunc func);

// The world's materials, by index. The worlds here hold no geometry of their own: the level
// is drawn from its JSPs, so their materials stand as the world's: slot by slot, each JSP's
// atomics in visiting order, each geometry's materials in list order. The list is made
// when loading ends; null past its end.
int32_t iEnvGetNumMaterials(const iEnv* env);
RpMaterial* iEnvGetMaterial(const iEnv* env, int32_t index);
// The level geometry's node boxes (each JSP's node-tree leaves, slot by slot), each as an
// upper and a lower corner; false past the last.
int32_t iEnvGetNumNodeBoxes(const iEnv* env);
bool iEnvGetNodeBox(const iEnv* env, int32_t index, RwBBox* box);

// These have no effect.
void iEnvEndRenderFX(iEnv* env);
void iEnvLightingBasics(iEnv* env, xEnvAsset* asset);
void iEnvDefaultLighting(iEnv* env);
