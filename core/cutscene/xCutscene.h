// The cutscene player.
#pragma once

#include "core/math/xMath3.h"
#include "platform/model/iCutscene.h"

#include <cstdint>

// Does nothing yet. Once built: initialises the cutscene layer from the scene's cutscene table of
// contents ("CTOC").
void xCutscene_Init(void* tocAsset);

struct xEnt;

// Kind of a cutscene model entry (the low 28 bits of its flags).
constexpr uint32_t XCUTSCENE_MODEL_KIND_MASK = 0x0FFFFFFF;
constexpr uint32_t XCUTSCENE_MODEL_KIND_MODEL = 1;
// Set on an entry that the renderer treats as marked.
constexpr uint32_t XCUTSCENE_MODEL_MARKED = 0x10000000;

// One model of a cutscene.
struct xCutsceneModel {
    uint32_t flags;
    uint32_t nameHash; // the hash of the model file's name
    void* modelData;   // null until the model is loaded
    // A render-settings block the renderer applies to this model; null for none.
    const void* settings;
};

// A cutscene being loaded or played.
struct xCutscene {
    // Non-zero once playback can start.
    uint32_t Ready;
    // Non-zero while reads are outstanding.
    uint32_t Loading;
    // Non-zero when playback was aborted.
    uint32_t Aborted;
    // Seconds of cutscene time.
    float Time;
    uint32_t modelCount;
    xCutsceneModel* models;
};

// Does nothing yet and gives null, as for an id missing from the scene's cutscene table.
// Once built: prepares the single cutscene slot for the cutscene with that id and option word.
xCutscene* xCutscene_Create(uint32_t id, uint32_t options);
// Releases the cutscene: non-zero on success, 0 when it cannot be released yet. Today it
// always succeeds.
int xCutscene_Destroy(xCutscene* csn);
// Does nothing yet. Once built: starts streaming the cutscene's data.
void xCutscene_LoadStart(xCutscene* csn);
// Does nothing yet. Once built: one load step; `Ready` turns non-zero when playback can start.
void iCSLoadStep(xCutscene* csn);
// Gives null (no block) yet. Once built: the next audio block of the running cutscene's
// stream with that sound id, its size in bytes in `size`; the sound layer's feed asks for it.
const void* iCSSoundGetData(uint32_t soundId, uint32_t* size);
// Advances playback by dt: non-zero while the cutscene goes on. Today the cutscene has
// ended at once (0).
int xCutscene_Update(xCutscene* csn, float dt);

// Does nothing yet. Once built: draws the running cutscene.
void xCutscene_Render(xCutscene* csn, xEnt** ents, int* count, float* time);

// The playback clock of a cutscene: the time played, the time shown, the rate, and the hold
// that keeps the picture at a chunk's end while the next chunk is still being read.
struct xCutsceneClock {
    float time = 0.0f;
    float renderTime = 0.0f;
    float rate = 1.0f;
    float heldRate = 0.0f;
    uint32_t held = 0;
};

// The time shown for `time`: a cut for `model` (-1: a whole-picture cut) lying ahead by less
// than one frame at 30 per second holds the picture one frame before the cut (the first such
// cut in list order); otherwise `time` itself.
float xCutsceneRenderTime(const xCutsceneTocView& toc, float time, int32_t model);

enum xCutsceneClockResult {
    XCSN_CLOCK_PLAY,  // stay in the current chunk
    XCSN_CLOCK_NEXT,  // the next chunk is in: swap the buffers and read the one after
    XCSN_CLOCK_ENDED, // the last chunk has played out
};
// One step of `dt` seconds in the chunk [chunk start, `chunkEnd`]: `last` when it is the
// cutscene's last chunk, `nextBusy` while the next chunk's read has not completed.
xCutsceneClockResult xCutsceneClockStep(xCutsceneClock* clock, const xCutsceneTocView& toc,
                                        float dt, float chunkEnd, bool last, bool nextBusy);

// One frame of a camera track (64 bytes, big-endian): the right and forward axes are stored
// negated.
struct xCutsceneCameraKey {
    be<uint32_t> frame;
    be<float> right[3];
    be<float> up[3];
    be<float> at[3];
    be<float> pos[3];
    be<float> aperture; // film aperture, inches
    be<float> unused;
    be<float> focal; // focal length, millimetres
};
static_assert(sizeof(xCutsceneCameraKey) == 64);

// The camera of a camera-track payload (u32 key count, then the keys, 30 per second) at
// `renderTime`: the orientation slerped and the position blended between the two keys around
// it, and the view angle (radians) 2 * atan2(12.7 * aperture, focal length) over the blended
// lens. False, with nothing written, for a payload whose keys do not fit or that has none.
bool xCutsceneCameraEval(xAssetView payload, float renderTime, xMat4x3* mat, float* fov);

// Applies a vertex-morph key payload at `t` seconds into its chunk to `verts` (x, y, z per
// vertex, `vertCount` vertices): the two keys around `t` are blended and their values copied
// into the vertices of each range, in range order. False, with nothing written, when the keys
// or ranges do not fit the payload, the ranges run past `vertCount` or past the keys' V
// vertices, or the blend does not fit the render scratch area.
bool xCutsceneMorphEval(xAssetView payload, float t, float* verts, uint32_t vertCount);

// Applies a blend-shape payload to `verts` (x, y, z per vertex): the base block's values are
// written into the vertices of its ranges, then each delta block whose channel has a non-zero
// weight at `t` in `weights` (the model's raw weight-curve record; empty: base only) adds
// weight x its values. False, with nothing written, when the base block does not fit; a delta
// block that does not fit ends the deltas.
bool JDeltaEval(xAssetView deltas, xAssetView weights, float t, float* verts, uint32_t vertCount);

// The atomics of model `model` shown at `t` seconds: all bits set, less the atomic bit of
// every visibility track of that model whose bit for frame trunc(30 t) is clear. A track
// reads bit min(frame, last - first), counted from its own start.
uint32_t xCutsceneVisibleMask(const xCutsceneTocView& toc, uint32_t model, float t);
