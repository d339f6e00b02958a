// Shadows drawn through a shadow camera.
#pragma once

struct xEnt;

// Start-up once the rendering kit runs: the shadow camera and its rasters.
void xShadowInit();

// Queues an entity for the shadow pass (once; a full list ignores it).
inline void xShadow_ListAdd(xEnt*) {}
