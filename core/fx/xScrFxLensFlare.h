// Lens flares: glows and ghost images drawn along the line from a point of the level through
// the screen centre while that point is in view and not hidden. Dynamic assets place them: a
// source names what the flare sits on (an entity, a group, a 12-byte position asset, a
// "location" or "pointer" marker) and its elements (the textured pieces); an optional
// parameter record sets the distance fade. Everything is resolved at scene enter into side
// records; the loaded asset bytes are only read.
#pragma once

#include "core/math/xVec3.h"

#include <cstdint>

struct RwCamera;
struct RwFrame;
struct RwRaster;
struct xBase;

constexpr uint32_t LENSFLARE_SOURCE_HASH = 0xA072A4DA;
constexpr uint32_t LENSFLARE_PARAMS_HASH = 0xB7BA72D5;
constexpr int32_t LENSFLARE_MAX_FLARES = 128;

// What the flares need of the game: the scene's objects by id (null: no object resolves).
void xScrFxLensFlareSetFindObject(xBase* (*findObject)(uint32_t id));

// Scene start: resolves every source into the flare table.
void xScrFxLensFlare_SceneEnter();
// Scene end: lets go of the flare frame.
void xScrFxLensFlare_SceneExit();
// Post-effect pass: fades each flare by distance and cone, measures how much of it shows and
// draws its elements, then rebuilds the table from the sources' current positions.
void xScrFxLensFlare_Render(RwCamera* camera);
// The element drawing the platform calls for a visible flare (`flare` is a table entry).
void xScrFxLensFlare_RenderElements(RwRaster* raster, RwFrame* frame, unsigned char visibility,
                                    void* flare);

// ---- For tests ----
struct xLensFlareInfo {
    xVec3 pos;
    float baseIntensity;
    float intensity; // this frame's, 0..1, after distance and cone
    bool hasDir;
    xVec3 dir;
    int32_t elements;   // the element list shared by the flares of one source record
    const void* list;   // that list's identity
    uint32_t textureID; // the flare's texture id (0: none)
};
int32_t xScrFxLensFlareCount();
bool xScrFxLensFlareGet(int32_t index, xLensFlareInfo& out);
// The element texture id an element of a flare's list kept (0 when it named another).
uint32_t xScrFxLensFlareElementTexture(int32_t flare, int32_t element);
// The near and far distances in use.
void xScrFxLensFlareParams(float& nearDist, float& farDist);
// The intensity a flare gets this frame, 0 when skipped: the distance and cone fade alone.
float xScrFxLensFlareFade(int32_t index, const RwCamera* camera);
// Where an element of the given position along the axis lands, on the plane z = 1 of the
// camera, for a flare at camera-space point p: the centre of its quad. False behind the
// camera.
bool xScrFxLensFlareElementCentre(const xVec3& cameraSpace, float along, float& x, float& y);
