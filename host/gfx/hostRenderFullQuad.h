// Screen quads over the whole target that need not be stepped pixel by pixel. The front
// end draws two of them every frame: a fade box whose alpha is 0 (every pixel fails the
// alpha compare, so only its depth writes are left) and the backdrop image, opaque and drawn
// again exactly as the frame before, with its panel's quads over it; and the screen is
// blacked out by a quad of one colour. The first is settled by its depth writes alone, the
// second and the quads straight after it by copying the colours they left last time, the
// third by filling; either way the target ends as the general drawing leaves it, bit for
// bit. Any other quad is drawn as usual.
#pragma once

#include "host/gfx/hostRender.h"

// Draws the quad whose corners `v` are in strip order (triangles 0 1 2 and 2 1 3, as a
// four-vertex triangle strip is drawn) with the kit's states as they are now.
void hostRenderQuadStrip(const hostRenderVertex v[4]);

// The quads drawn straight after an opaque one over the whole target (the panel over the
// backdrop) may be held back while they repeat those of the time before; whatever else draws,
// flushes or changes the target calls this first, which draws them.
void hostRenderQuadChainEnd();

// Drops the colours remembered from an opaque quad and its chain (the memory goes back too).
void hostRenderQuadForget();

// A frame was shown: if no opaque full-target quad was drawn in it, the one remembered is
// dropped with its colours (the front end's backdrop stays remembered only while the front
// end shows it; a scene drawn after it does not keep a screen's worth of colours it never
// copies). A quad that comes back is learnt again in two frames, drawn as usual meanwhile.
void hostRenderQuadFrameShown();

// For tests: how many quads were settled without their pixels being stepped, in total since
// the start: those that only wrote depth or nothing, those of one colour filled, and those
// copied from the time before.
struct hostRenderQuadStats {
    uint32_t unseen, filled, copied;
};
hostRenderQuadStats hostRenderGetQuadStats();
