// Shadows of entities, drawn in one pass after the models.
#pragma once

struct xEnt;

// Queues an entity for the shadow pass (once; a full list ignores it).
inline void xShadow_ListAdd(xEnt*) {}
inline void xShadowManager_Render() {}
