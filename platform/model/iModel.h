// The platform side of models: what the engine reads of the rendering kit's atomics. The
// kit's model part is not in this build yet, so these answer for an atomic without
// geometry.
#pragma once

#include <cstdint>

struct RpAtomic;
struct xMat4x3;
struct xQuat;
struct xVec3;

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

// Model-space bone matrices from one rotation and one position per node of the atomic's
// hierarchy, written from out on (callers pass entry 1 of an instance's matrices). Atomics
// carry no hierarchy in this build yet, so nothing is written today.
void iModelAnimMatrices(RpAtomic* atomic, xQuat* rotations, xVec3* translations, xMat4x3* out);
// The walk of a hierarchy: node i's local matrix (rotation i with its scalar part negated,
// position i) followed by its parent's. Node flag 2 saves the current parent before the
// node, flag 1 returns to the saved one after it; nodes pop no deeper than they pushed.
void iModelAnimMatricesNodes(const uint32_t* nodeFlags, uint32_t count, const xQuat* rotations,
                             const xVec3* translations, xMat4x3* out);
