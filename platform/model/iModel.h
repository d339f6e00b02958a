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

// The next atomic of the same multi-atomic model file; null after the last.
RpAtomic* iModelFile_RWMultiAtomic(RpAtomic* atomic);
// Bones of the atomic's hierarchy; 0 without one.
uint32_t iModelNumBones(RpAtomic* atomic);
// Replaces the atomic's material texture until iModelResetMaterial restores it.
void iModelSetMaterialTexture(RpAtomic* atomic, void* texture);
void iModelResetMaterial(RpAtomic* atomic);
