// The rendering kit's particle tanks: an atomic that holds up to its maximum of particles in
// per-particle arrays (position, colour, size, matrix, 2D rotation, two texture
// coordinates), locked for writing, and drawn by its render callback as quads: around a
// position facing the camera (size wide and high, turned by the 2D rotation), or on the
// right and up rows of a matrix. The tank's geometry has one material whose texture the
// quads show; the blends and the vertex alpha are the tank's own.
#pragma once

#include "host/gfx/hostRpClump.h"
#include "host/gfx/hostRwRenderState.h"

// What a tank keeps per particle (its data flags), and the same bits choose what a lock
// opens. Array layout keeps each field in an array of its own.
enum RpPTankDataFlags : RwUInt32 {
    rpPTANKDFLAGPOSITION = 0x00000001,         // RwV3d
    rpPTANKDFLAGCOLOR = 0x00000002,            // RwRGBA
    rpPTANKDFLAGSIZE = 0x00000004,             // RwV2d: width and height
    rpPTANKDFLAGMATRIX = 0x00000008,           // RwMatrix: right and up rows span the quad
    rpPTANKDFLAGNORMAL = 0x00000010,           // kept, not drawn
    rpPTANKDFLAG2DROTATE = 0x00000020,         // RwReal: radians about the view axis
    rpPTANKDFLAGVTX2TEXCOORDS = 0x00000080,    // two RwTexCoords: first and second corner
    rpPTANKDFLAGCNSVTX2TEXCOORDS = 0x00080000, // one pair for all particles
    rpPTANKDFLAGARRAY = 0x10000000,
};

enum RpPTankLockFlags : RwUInt32 {
    rpPTANKLOCKWRITE = 0x40000000,
    rpPTANKLOCKREAD = 0x80000000,
};

// Bits of a tank's internal flags word that the engine sets.
enum : RwUInt32 {
    rpPTANKIFLAGCNSVTX2TEXCOORDS = 0x00080000, // the constant coordinates are set
    rpPTANKIFLAGALPHABLENDING = 0x00010000,    // draw with alpha blending
    rpPTANKIFLAGACTNUMCHG = 0x00800000,        // the active count changed
    rpPTANKIFLAGDIRTY = 0x10000000,            // the draw set-up changed
};

// A locked array: where the first particle's field is and how far apart two are.
struct RpPTankLockStruct {
    RwUInt8* data;
    RwInt32 stride;
};

// A tank of `maxParticles` with the data flags; null when the count is not positive or
// memory runs out. It has a frame-less atomic, a geometry with one untextured material,
// blends source alpha and inverse source alpha, and no active particle.
RpAtomic* RpPTankAtomicCreate(RwInt32 maxParticles, RwUInt32 dataFlags, RwUInt32 platFlags);
// Destroys the tank (its frame stays with its owner).
void RpPTankAtomicDestroy(RpAtomic* atomic);
// Forgets every tank (the console's memory they lived in is gone); the kit's reset calls it.
void hostRpPTankReset();
// True when the atomic is a particle tank.
RwBool hostRpPTankIs(const RpAtomic* atomic);

// Opens the one array named by `dataFlags` (a single data-flag bit); false when the tank
// has no such array.
RwBool RpPTankAtomicLock(RpAtomic* atomic, RpPTankLockStruct* out, RwUInt32 dataFlags,
                         RwUInt32 lockFlags);
void* RpPTankAtomicUnlock(RpAtomic* atomic);

RwInt32 RpPTankAtomicGetActiveParticlesCount(const RpAtomic* atomic);
// Clamped to 0..maximum.
void RpPTankAtomicSetActiveParticlesCount(RpAtomic* atomic, RwInt32 count);
RwInt32 RpPTankAtomicGetMaximumParticlesCount(const RpAtomic* atomic);
RwUInt32 RpPTankAtomicGetDataFormat(const RpAtomic* atomic);

void RpPTankAtomicSetBlendModes(RpAtomic* atomic, RwBlendFunction src, RwBlendFunction dst);
void RpPTankAtomicGetBlendModes(const RpAtomic* atomic, RwBlendFunction* src, RwBlendFunction* dst);
void RpPTankAtomicSetVertexAlpha(RpAtomic* atomic, RwBool on);
// The pair of texture coordinates used by every particle when the tank keeps none of its
// own: the first corner, then the second.
void RpPTankAtomicSetConstantVtx2TexCoords(RpAtomic* atomic, const RwTexCoords* uv);
// The colour and the size (width, height) of every particle of a tank that keeps no colour
// or no size of its own; opaque white and 1 x 1 until set.
void RpPTankAtomicSetConstantColor(RpAtomic* atomic, const RwRGBA* color);
void RpPTankAtomicSetConstantSize(RpAtomic* atomic, const RwV2d* size);
// The tank's one material (its texture is what the particles show).
RpMaterial* RpPTankAtomicGetMaterial(const RpAtomic* atomic);
// The tank's internal flags word, for the engine to set and read bits of.
RwUInt32* hostRpPTankInternalFlags(RpAtomic* atomic);

// Host side: a record of every tank drawn, in order, with the render states it was drawn
// under. Cleared by hostRpPTankClearDrawLog; entries past the room are counted only.
struct hostRpPTankDraw {
    const RpAtomic* atomic;
    const RwTexture* texture;
    RwInt32 srcBlend, destBlend; // the tank's blends
    RwInt32 count;               // particles drawn
    RwBool zTest, zWrite;        // the kit's depth states at the draw
    RwUInt32 probe;              // what the probe gave (0 without one)
};
constexpr int HOST_PTANK_DRAW_LOG = 512;
void hostRpPTankClearDrawLog();
int hostRpPTankDrawCount();
const hostRpPTankDraw* hostRpPTankDrawLog();
// A function the log calls at each draw and keeps the result of (tests read states of
// higher layers through it); null for none.
void hostRpPTankSetDrawProbe(RwUInt32 (*probe)());
