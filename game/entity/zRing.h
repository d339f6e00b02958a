// Rings to fly or drive through, and the ring control that runs a course of them against
// the clock.
#pragma once

#include "core/base/xDynAsset.h"
#include "core/math/xMath3.h"
#include "core/util/xEndian.h"

#include <cstdint>

struct RpAtomic;
struct RwRaster;
struct xEnt;
struct xModelInstance;
struct xSurface;

// "game_object:Ring" (big-endian, used in place): 92 bytes, then the links.
struct zRingAsset : xDynAsset {
    be<float> pos[3];
    be<float> rot[3];    // Euler angles
    be<float> center[3]; // of the crossing box, in the ring's frame
    be<float> scale[3];
    be<uint32_t> shape; // 0 rectangular, else circular
    be<float> radius;
    be<float> width;
    be<float> height;
    be<float> timeLimit;
    be<float> warningTime; // negative: the control's default
    be<uint32_t> followID;
};
static_assert(sizeof(zRingAsset) == 92);

// "game_object:RingControl" (big-endian, used in place): 56 bytes, N ring ids, the links.
struct zRingControlAsset : xDynAsset {
    be<uint32_t> mode;
    be<uint32_t> modelID;
    be<float> defaultWarning;
    be<uint32_t> ringCount;
    be<uint32_t> unused32;
    be<uint32_t> ringSound;
    be<uint32_t> successSound;
    be<uint32_t> failSound;
    be<uint32_t> warningSound;
    be<uint32_t> shownAhead;
};
static_assert(sizeof(zRingControlAsset) == 56);

struct zRing {
    xBase base; // enabled: shown and not yet passed
    const zRingAsset* asset;
    xMat4x3 frame;
    RpAtomic* model;
    xBox box;     // rectangular rings
    xVec3 centre; // circular rings (not used by the test)
    float radius; // circular rings
    xSurface* surface;
    xVec3 boxCentre;
    float timeLimit, warningTime, elapsed;
    uint32_t bubbleCount, bubbleCursor;
    float lastEmission;
    xEnt* follow;
    int8_t circular;
    int8_t state; // 0 idle, 1 running, 2 warning
    int8_t crossed;

    enum : int8_t { IDLE = 0, RUNNING = 1, WARNING = 2 };

    static inline float warningColor[4] = {0.9f, 0.1f, 0.25f, 1.0f};
    static inline float normalColor[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    static inline RwRaster* ringShadowRaster = nullptr;
    static constexpr uint32_t MAX_BUBBLES = 300;
    static xVec3 bubblePos[MAX_BUBBLES];
    static xVec3 bubbleVel[MAX_BUBBLES];

    // Scene creation (base type 114, links at byte 92); an asset too short for its record
    // keeps none and the ring stays idle for good.
    static void Load(xBase& object, xAssetView view);
    // Placed from its asset (rotation, scaled rows, position; or the followed entity's
    // frame), its crossing volume (a rectangle's box: centre -+ (w/2, h/2, 0.05); a circle's
    // radius: radius x scale x), idle, hidden; the shadow's raster ("shadow_round").
    void Reset();
    // Running: elapsed grows until the warning time before the limit (warning), idle at the
    // limit. Warning: bubbles from the cursor, the red of the warning colour falls by
    // dt x warning / (limit - elapsed) and jumps back to 1 at 100/255.
    void Update(float dt, xModelInstance* slot);
    // Whether the crosser went through since `previous` (see the module's source).
    bool CheckIfPlayerCrossed(const xMat4x3& crosser, const xVec3& previous);
    // Fills the shared bubble table with samples of this ring's model (min(10, free / T) a
    // triangle, at most 300 in all; none over 300 triangles).
    void CalculateBubbleOffsets();
    // Draws the ring through the slot chain (with the model buckets) and its shadow; a ring
    // that follows an entity takes the entity's frame again first.
    void Render(xModelInstance* slot);
    // Projects the raster down the frame's -up axis from 2 units above it (and `forward`
    // along its at axis) onto the level and the receivers below, as wide as the ring.
    void DrawShadow(const xMat4x3* frame, RwRaster* raster, float opacity, float forward);
};

struct zRingControl {
    xBase base;
    const zRingControlAsset* asset;
    RpAtomic* model;
    float defaultWarning;
    const be<uint32_t>* ringIDs;
    uint32_t ringCount;
    int32_t ringIndex; // the current ring; -1 none
    static constexpr uint32_t MAX_RINGS = 200;
    static constexpr uint32_t MAX_SHOWN = 5;
    zRing* rings[MAX_RINGS];
    uint32_t shownAhead;
    int32_t sound;
    xModelInstance* slots[MAX_SHOWN];
    uint32_t mode;
    uint32_t state; // 0 idle, 1 started, 2 running
    xVec3 previous;
    uint8_t previousSet;

    // The scene's ring control; the scene load clears it.
    static inline zRingControl* ringControlForScene = nullptr;

    // Scene creation: only the scene's first control is made (a second stays inert); its N
    // ring ids (from byte 56) and links are checked against the asset.
    static void Load(xBase& object, xAssetView view);
    // The course again from the asset: rings looked up by id (a course keeps its first 200;
    // an id naming no ring is skipped with "Can't find ring with id 0x%0X"), the slot chains.
    void Reset();
    void Update(float dt);
    void ShowNextRings();
    // Reset (10, 275), RingChallengeStart (272), Run (274), Success (276), Failed (277).
    static int32_t EventHandler(xBase* from, xBase* to, uint32_t event, const float* param,
                                xParamWidget widget, uint32_t widgetID);
    // True while the scene has a control that is not idle.
    static bool IsRingChallengeActive();
};

struct xBaseKind;
// Object kinds of this module (core/base/xBaseKind.h).
extern const xBaseKind zRingKind;
extern const xBaseKind zRingControlKind;
