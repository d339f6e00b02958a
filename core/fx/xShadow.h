// Shadows drawn through a shadow camera.
#pragma once

struct xEnt;

// Start-up once the rendering kit runs: the shadow camera and its rasters.
void xShadowInit();

// Does nothing yet. Once built: queues an entity for the shadow pass (once; a full list ignores
// it).
inline void xShadow_ListAdd(xEnt*) {} // hook: until xShadow

struct RpWorld;
// Does nothing yet. Once built: the world whose geometry receives shadows.
inline void xShadowSetWorld(RpWorld*) {} // hook: until xShadow
