// The rendering kit's drawing of atomics: the standard drawing behind
// AtomicDefaultRenderCallBack, and pipelines whose render callback changes it. The standard
// drawing places the geometry by the atomic's frame, skins it through the hierarchy's
// matrix array, lights it with those lights of the world the camera in update belongs to
// that light atomics (a piece of the level, an atomic tied into the world's sectors, with
// those that light the world), takes prelit and material colours and the materials' textures, and
// clips and draws its triangles into the camera.
#pragma once

#include "host/gfx/hostRpClump.h"

// What a pipeline's render callback changes for one drawing: a texture-coordinate matrix
// (u' = m[0][0] u + m[0][1] v + m[0][2] + m[0][3], v' likewise with row 1).
struct hostAtomicDrawSetup {
    bool uvTransform;
    float uv[2][4];
};

typedef void (*hostRxRenderCallBack)(RpAtomic* atomic, hostAtomicDrawSetup* setup);

struct RxPipeline {
    hostRxRenderCallBack renderCallBack; // null: the standard drawing
    RwBool locked;
};

RxPipeline* RxPipelineCreate();
void RxPipelineDestroy(RxPipeline* pipeline);
RxPipeline* RxPipelineLock(RxPipeline* pipeline);
RxPipeline* RxPipelineUnlock(RxPipeline* pipeline);
// The pipeline's render callback; it usually ends with hostRpAtomicDraw.
void hostRxPipelineSetRenderCallBack(RxPipeline* pipeline, hostRxRenderCallBack callback);

// The atomic draws through the pipeline's render callback (null: the standard drawing).
RpAtomic* RpAtomicSetPipeline(RpAtomic* atomic, RxPipeline* pipeline);
RxPipeline* RpAtomicGetPipeline(const RpAtomic* atomic);

// ---------------------------------------------------------------------------------------
// Host side.

// The standard drawing with the setup's changes (null: none). Render states are restored
// afterwards.
void hostRpAtomicDraw(RpAtomic* atomic, const hostAtomicDrawSetup* setup);
// The colour (0 to 1 each, before material colour) that the lights of `world` that light
// the world give a surface of the world's own geometry at `pos` with the unit normal
// `normal`, with the surface's ambient and diffuse factors.
RwRGBAReal hostRpWorldLightAt(const struct RpWorld* world, const RwV3d& pos, const RwV3d& normal,
                              const RwSurfaceProperties& surface);
