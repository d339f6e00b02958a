// The renderer's drawing of quads of a few pixels (a particle tank's camera-facing squares),
// for hostRenderQuads: the renderer's own units only (hostRender.cpp).
#pragma once

#include "host/gfx/hostRenderDraw.h"

#include <array>

namespace hostRenderDraw {

// The two triangles of each quad a batch holds, (0, 1, 2) and (0, 2, 3) of its four corners,
// in the order hostRenderTriangles takes them: quads that are kQuadBatch at most, of the
// corners verts[0] to verts[4 * kQuadBatch - 1].
constexpr int kQuadBatch = 80;
extern const std::array<RwUInt32, kQuadBatch * 6> kQuadIndices;

using batchFn = void (*)(const hostRenderStates& kit, const hostRenderVertex* verts,
                         const RwUInt8* fits, const RwUInt32* indices, size_t count,
                         const float* tint, triangleFn checked);

// `count` quads of four corners each (verts[4 k] to verts[4 k + 3], fits as
// hostRenderTriangles takes it) drawn now on this thread with its states, each triangle giving
// the pixels `batch` (the set-up's drawBatch) gives it: a triangle of a few pixels whose values
// are flat over it (one colour) and plain on the screen (no perspective) is set up and drawn
// here, its corners' rounding shared with the quad's other triangle; any other goes to `batch`
// on its own, in its turn.
void drawQuads(const hostRenderStates& kit, const hostRenderVertex* verts, const RwUInt8* fits,
               size_t count, batchFn batch, triangleFn checked);

} // namespace hostRenderDraw
