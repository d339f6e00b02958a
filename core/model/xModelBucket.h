// Model buckets: the scene's models are not drawn in the order they are asked for. Each
// frame every visible instance is filed into the bucket of its (atomic, pipe) pair for the
// opaque pass, or into the shared alpha list; the scene then draws the opaque buckets in a
// fixed sorted order and the alpha entries back to front, layer by layer, between its other
// passes. Each bucket's pipe sets the render states of what is drawn from it.
#pragma once

#include "core/model/xModel.h"

#include <cstdint>

struct RpAtomic;
struct xModelInstance;

// Fields of a pipe's flag word.
enum : uint32_t {
    XPIPE_CLIP = 0x7,               // clip mode; every bucket gets mode 2
    XPIPE_NOFOG = 0x8,              // drawn without fog
    XPIPE_CULL = 0x30,              // 0x20 back faces culled; 0x30 (alpha) front, then back
    XPIPE_LIGHTING = 0xC0,          // 0x40 unlit
    XPIPE_SRCBLEND = 0xF00,         // the kit's blend function; 0 is source alpha (5)
    XPIPE_DESTBLEND = 0xF000,       // 0 is inverse source alpha (6)
    XPIPE_ZMODE = 0x30000,          // 0x10000 no z-write; 0x20000 (alpha) depth, then colour
    XPIPE_ALPHA_NOBLEND = 0x100000, // the blend alone never makes an alpha entry
    XPIPE_ALPHA_OPAQUE = 0x200000,  // always opaque
    XPIPE_BRIGHT = 0x400000,        // drawn with the frame buffer's alpha channel writable
    XPIPE_MATFX = 0x1800000,        // material effects switched on at registration
    XPIPE_MATFX_DUAL = 0x1000000,   // ... the dual UV transform, else the UV transform
    XPIPE_LAYERED = 0x2000000,      // opaque, drawn in layer order between the alpha layers
};

// One registered (atomic, pipe) pair: the atomic drawn, the model's atomic that instances
// name, the per-frame list, the clip mode and the pipe that sets the render states.
struct xModelBucket {
    RpAtomic* Data;
    RpAtomic* OriginalData;
    union {
        xModelInstance* List; // during a frame: the opaque instances, through BucketNext
        xModelBucket** Back;  // during registration: its second reference in the pair list
    };
    int32_t ClipFlags;
    xModelPipe Pipe;
};

// One entry of the frame's alpha list.
struct xModelAlphaBucket {
    RpAtomic* Data;
    xModelInstance* MInst;
    float AlphaFade;
    float SortValue;
    int32_t Layer;
};

// The registered buckets (sorted once registration ends), and the pair list: two
// references per bucket, the far one and the near one, both naming the same bucket.
extern xModelBucket* sBucketList;
extern int32_t sBucketCount;
extern int32_t sBucketCurr;
extern xModelBucket** sBucketClipCullList;
extern int32_t sBucketClipCullCount;
extern int32_t sBucketClipCullCurr;
// The frame's alpha list: room, entries filed, first entry not yet drawn.
extern xModelAlphaBucket* sAlphaList;
extern int32_t sAlphaCount;
extern int32_t sAlphaCurr;
extern int32_t sAlphaStart;
// The first bucket the opaque pass has not drawn yet.
extern int32_t sBucketOpaqueRenderStart;
// Non-zero while instances are filed: xModelRender files instead of drawing.
extern int32_t xModelBucketEnabled;

// ---- Registration, once per scene, in this order ----
// Zeroes every count, list and cursor.
void xModelBucket_PreCountReset();
// Counts one bucket and two pair references for every atomic of the model (its first
// atomic given) whose bit is set in `mask`; returns the buckets counted so far.
uint32_t xModelBucket_PreCountBucket(RpAtomic* model, const xModelPipe& pipe, uint32_t mask);
// Takes the buckets, the pair list and an alpha list of `alphaCount` entries from the
// active heap; what cannot be had stays empty (nothing is registered, nothing filed).
void xModelBucket_PreCountAlloc(int alphaCount);
// Registers the model's buckets as the counting pass counted them. A pipe with a
// material-effects bit first switches the kit's material effects on for every atomic of the
// model (skinned ones through the material-effects skinning), and sets the dual UV transform
// (0x1000000) or the UV transform on every material. Returns the buckets registered so far.
uint32_t xModelBucket_InsertBucket(RpAtomic* model, const xModelPipe& pipe, uint32_t mask);
// Sorts the buckets (layered ones last, then by layer, flags, alpha discard and registration
// order) and points every pair at its atomic's sorted bucket.
void xModelBucket_Init();
// At scene exit: zeroes every count, list and cursor (the storage goes with the scene heap).
void xModelBucket_Deinit();
// The pair of bucket references registered for the atomic; null when it has none.
xModelBucket** xModelBucket_GetBuckets(RpAtomic* atomic);

// ---- Each frame, in this order ----
// Empties every bucket and opens filing.
void xModelBucket_Begin();
// Files a bounded, shown instance that is in view and nearer than its FadeEnd: into the
// alpha list when its pipe blends or it fades (by distance past FadeStart, or its Alpha), else
// into its bucket. An instance without a bucket pair is never filed; with the alpha list full
// a blended instance is dropped for the frame.
void xModelBucket_Add(xModelInstance* model);
// As xModelBucket_Add without the fade between FadeStart and FadeEnd: the alpha multiplier
// is `fade`, and a fade of 0 or less files nothing.
void xModelBucket_AddAlphaFade(xModelInstance* model, float fade);
void xModelBucket_RenderOpaqueBegin();
// Closes filing and draws the opaque buckets in sorted order up to the first layered bucket
// above `layer` (-1: every bucket that is not layered). Each instance is drawn with its
// bucket's atomic and the states its pipe asks for, undone right after.
void xModelBucket_RenderOpaque(int layer);
// Closes filing and sorts the alpha list: by layer, then farther first (equal keys keep their
// filing order).
void xModelBucket_RenderAlphaBegin();
// Non-zero when an alpha entry or an opaque bucket not yet drawn lies on `layer` or below.
int xModelBucket_RenderAny(int layer);
// Draws what lies on `layer` or below: each alpha layer after the opaque buckets up to it.
// An entry on layer 0 holds the list back until the final call with layer 36.
void xModelBucket_RenderAlphaLayer(int layer);
// Empties the alpha list.
void xModelBucket_RenderAlphaEnd();
