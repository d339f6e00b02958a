// The cutscene player.
#pragma once

#include "core/math/xMath3.h"
#include "platform/model/iCutscene.h"

#include <cstdint>

struct xEnt;
struct RpAtomic;
struct RwMatrixTag;
class xCam;

// An observer the owner may attach to the cutscene (`xCutscene::nosey`). The player tests
// `flags`: bit 0 calls CanRenderNow after the models are drawn, bit 1 UpdatedAnimated after
// each model is posed (the model, its matrices, its index among the chunk's animations, the
// entry's index in the chunk, and the mask of its shown atomics, which the observer may
// change).
class XCSNNosey {
  public:
    uint32_t flags = 0;
    virtual ~XCSNNosey() = default;
    // The observer's callbacks; one that watches nothing leaves them as they are.
    virtual void CanRenderNow() {}
    virtual void UpdatedAnimated(RpAtomic*, RwMatrixTag*, uint32_t, uint32_t, uint32_t&) {}
};

constexpr uint32_t XCSN_NOSEY_RENDER = 0x1;
constexpr uint32_t XCSN_NOSEY_ANIMATED = 0x2;

// Model animation entry payload: bone limit and root offset, then SKB data.
struct xCutsceneAnimHdr {
    be<uint32_t> boneLimit;
    be<float> rootOffset[3];
};
static_assert(sizeof(xCutsceneAnimHdr) == 16);

// Matrices of one posed model: the root and at most 64 bones.
constexpr uint32_t XCSN_MAX_MATRICES = 65;
// Blended models drawn through the render buckets per frame.
constexpr uint32_t XCSN_FAKE_MODELS = 8;
// Models farther than this from the camera cast no shadow.
constexpr float XCSN_SHADOW_RANGE = 25.0f;

// What the cutscene needs of the game: its camera stack and the soak-test switch.
struct xCutsceneGameLinks {
    void (*camAdd)(xCam& cam, bool cut);
    void (*camRemove)(xCam& cam, bool cut);
    const int32_t* soak; // non-zero: cutscenes end after their chunk past 2 s
};
void xCutscene_SetGameLinks(const xCutsceneGameLinks& links);

// Scene set-up: keeps the CTOC (null: none), prepares the substitute instances and the pipe
// list storage for the CTOC's largest record count, and creates the cutscene camera.
void xCutscene_Init(void* toc);
// The same for a CTOC given with its bytes (an empty view: no CTOC).
void xCutscene_InitView(xAssetView toc);
// The cutscene of that asset from the CTOC, or null when the CTOC has no (well-formed) entry
// of it, no open pack holds its file, the entry asks for a record read or chunk buffer larger
// than that file, or the chunk buffers cannot be had: pauses all sounds, rate 1, the chunk
// buffers allocated, the subtitle id kept. A cutscene that cannot be played is reported in
// one line naming it (xCutsceneSkipped).
xCutscene* xCutscene_Create(uint32_t assetID, uint32_t subtitleID);
// Reports, in one line, that the cutscene of that asset is skipped and why (printf format):
// its name when the packs keep it, its id and the pack file that holds it.
void xCutsceneSkipped(uint32_t assetID, const char* format, ...)
    __attribute__((format(printf, 2, 3)));
// 1 when the cutscene's file could be opened (loading then runs through iCSLoadStep), else 0.
int32_t xCutscene_LoadStart(xCutscene* cs);
// Advances playback by dt: 0 when the cutscene has finished, else 1.
int32_t xCutscene_Update(xCutscene* cs, float dt);
// Draws the current state: the models of the current chunk, their shadows, the subtitles.
// The last three arguments are not used.
void xCutscene_Render(xCutscene* cs, xEnt** ents, int* count, float* time);
// Releases everything the cutscene holds (camera, sounds, file, loaded records, buffers)
// and clears the record. Returns 1.
int32_t xCutscene_Destroy(xCutscene* cs);
// The cutscene record (the single instance).
xCutscene* xCutscene_CurrentCutscene();
// The cutscene camera (created by xCutscene_Init).
xCam* xCutscene_Camera();

// The pose of a model animation entry at `t` seconds into its chunk: matrix 0 is the root
// (at the root offset, carrying the root bones' translations up to the first rotated bone,
// within the bone limit), the bones from matrix 1 on. With `fold` the second bone's rotation
// is carried by the first. False, with nothing written, when the payload holds no usable
// SKB data or the model or the data has more bones than XCSN_MAX_MATRICES allows.
bool xcsCalcAnimMatrices(RwMatrixTag* matrices, RpAtomic* model, xAssetView payload, float t,
                         uint32_t fold);
// Renders every atomic of the shadow model whose bit is set in its mask.
struct CutsceneShadowModel {
    RpAtomic* model;
    RwMatrixTag* matrices;
    uint32_t mask;
};
void CutsceneShadowRender(CutsceneShadowModel* shadow);
// Whether a drawn model casts its shadow: some atomic has 5 or more bones (`mask`), the
// owner did not switch it off, and its root lies less than 25 units from the camera.
bool xCutsceneCastsShadow(uint32_t mask, uint32_t recordFlags, const xVec3& root,
                          const xVec3& camera);
// Substitute instances used by the last xCutscene_Render.
uint32_t xCutsceneFakeModelsUsed();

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
