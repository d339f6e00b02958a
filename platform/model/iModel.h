// The platform side of models: what the engine reads of the rendering kit's atomics. The
// kit's model part is not in this build yet, so these answer for an atomic without
// geometry.
#pragma once

#include <cstdint>

struct RpAtomic;

// Alpha (0..255) of the first material of the atomic's geometry; 255 (opaque) when there is
// none.
uint8_t iModelGetMaterialAlpha(const RpAtomic* atomic);
// Radius of the atomic's model-space bounding sphere (0 without geometry), and a way to set it.
float iModelGetBoundRadius(const RpAtomic* atomic);
void iModelSetBoundRadius(RpAtomic* atomic, float radius);
