// Lightning: a fixed pool of animated electric arcs between two points. Anything in the game
// fills a request and asks the pool for a bolt, which it may move and end; every bolt bends
// its straight line by one shared set of noise functions sampled at its own moving phase,
// and is drawn as two crossed, additive, flickering strips. A bolt marked as damaging hurts
// the player who touches a thin box along it. The lightning widget ("effect:Lightning") is
// the data's way to start and stop one bolt.
#pragma once

#include "core/base/xDynAsset.h"
#include "core/math/xVec3.h"
#include "core/util/xEndian.h"

#include <cstdint>

struct RwIm3DVertex;
struct RwRaster;
struct xEnt;
struct zLightning;
struct zLightningWidget;

// ---- Constants ------------------------------------------------------------------------------

constexpr int32_t ZLIGHTNING_POOL_SIZE = 80;
// Vertices of one strip (240 pairs); a bolt that would need more is drawn with the step
// ZLIGHTNING_COARSE_STEP.
constexpr int32_t ZLIGHTNING_MAX_VERTICES = 480;
constexpr float ZLIGHTNING_COARSE_STEP = 1.0f / 238.0f;
// Knots of the shared noise; it repeats every ZLIGHTNING_NOISE_PERIOD units.
constexpr int32_t ZLIGHTNING_KNOTS = 10;
constexpr float ZLIGHTNING_NOISE_PERIOD = 10.0f;

// Squared camera distances: beyond the first a bolt's alpha fades, beyond the second it is not
// drawn (set by zLightningInit).
extern float LIGHTNING_FADE_DIST_SQR;
extern float LIGHTNING_CULL_DIST_SQR;
extern float sLFuncScalePerLength;
extern float sLFuncMinScale, sLFuncMaxScale;
extern float sLFuncSpanPerLength;
extern float sLFuncMinSpan;
extern float sLFuncShift;
extern float sLFuncJerkFreq;
extern float sLFuncUVSpeed;
extern float sLightningComplexityScale;

// Bolt flags (in the request and in the bolt).
enum : uint32_t {
    ZLIGHTNING_IN_USE = 0x1,
    ZLIGHTNING_NO_TIME_LIMIT = 0x10, // the time never counts down
    ZLIGHTNING_VISIBLE = 0x40,
    ZLIGHTNING_FADE_OUT = 0x80, // withdraws over the drawn frames, then ends
    ZLIGHTNING_KEEP = 0x100,    // when its time runs out it is only hidden
    ZLIGHTNING_PROFILE_GIVEN = 0x200,
    ZLIGHTNING_PIN_START = 0x400, // profile bit 0
    ZLIGHTNING_PIN_END = 0x800,   // profile bit 1
};

// ---- The request ---------------------------------------------------------------------------

// What a caller asks for; zero it, then set what it needs. The words the pool does not read
// are kept for the callers that fill them.
struct _tagLightningAdd {
    uint32_t type; // copied into the bolt, not interpreted (callers use 3)
    float callerWords[3];
    // The ends; with a followed entity, the offset from its model's position. The bolt copies
    // them.
    const xVec3* start;
    const xVec3* end;
    uint16_t count; // callers' segment counts, not read
    uint16_t pad16;
    float time; // lifetime in seconds (not read with ZLIGHTNING_NO_TIME_LIMIT)
    float callerWord1;
    float thickness;
    float density;    // strip segments per unit of length
    uint8_t color[4]; // red, green, blue; the alpha byte is not used
    float callerWord2;
    uint32_t flags;
    float callerWords3[3];
    float callerWord4;
    uint32_t mainTexture;   // asset id of an "RWTX" texture, or 0
    uint32_t branchTexture; // looked up, not drawn
    uint32_t damageKind;    // not used
    float knockBack;        // speed of the player's knock-back on a hit
    xEnt* startEnt;
    xEnt* endEnt;
    int32_t sound; // a sound handle the bolt stops when it ends; -1 for none
    uint8_t damagesPlayer;
    uint8_t lookUpTextures; // zLightningAdd sets it
    uint8_t pad8[2];
};

// ---- The bolt ------------------------------------------------------------------------------

// Draws one strip of a bolt in place of the kit (`first` or `second` is the strip's
// vertices, the other null).
typedef void (*zLightningRenderCB)(zLightning* bolt, RwIm3DVertex* first, RwIm3DVertex* second,
                                   int32_t count);

struct zLightning {
    uint32_t type;
    uint32_t flags;
    xVec3 start;
    xVec3 end;
    xVec3 dir; // unit start -> end, or zero
    float length;
    float scale; // displacement scale
    float thickness;
    float phase[2]; // positions in the noise, 0..10
    float rate[2];  // -1 and +1
    float span[2];  // noise covered from start to end (equal)
    zLightningWidget* owner;
    float grow;
    uint8_t color[4];
    float time;
    float density;
    float knockBack;
    RwRaster* raster; // null: drawn with the texture of the moment
    uint8_t damagesPlayer;
    int32_t sound;
    xEnt* startEnt;
    xVec3 startOffset;
    xEnt* endEnt;
    xVec3 endOffset;
    // Set by the caller after creation; null draws through the kit.
    zLightningRenderCB renderCB;
    uintptr_t renderContext;
    // W0, W1 (the two noise samples' weights) and W2 (the half-width), each four cubic
    // coefficients from t^3 down to 1.
    float weight[12];
};

// The bolt pool of the scene (ZLIGHTNING_POOL_SIZE slots), null before zLightningInit and
// after zLightningSceneExit.
extern zLightning* sLightning;
// The weight profiles, by (flags >> 10) & 3: none pinned, start, end, both.
extern const float defaultWeightParam[4][12];

// The pool for the scene (every slot free, no sound), the two distances, and the shared
// noise built afresh.
void zLightningInit();
// Frees every slot (stopping its sound); a widget that owned one no longer holds it.
void zLightningReset();
// Scene exit: the bolts' followed entities and owners go with the scene, so the pool is
// closed until the next scene's zLightningInit (updates and drawing find none meanwhile).
void zLightningSceneExit();
// Follows, ages, animates and tests every bolt in use, in slot order; then the texture
// scroll and the noise's jerks.
void zLightningUpdate(float dt);
// Draws the visible bolts, additively, with frame-buffer alpha writes on for the pass.
void zLightningRender();

// A bolt for the request (which it marks for the texture look-up), or null when the pool is
// full.
zLightning* zLightningAdd(_tagLightningAdd* add);
// The same without touching the request; the lowest free slot is taken.
zLightning* _zLightningAdd(_tagLightningAdd* add);
// Ends the bolt at once and stops its sound; null is ignored. The owner is not told.
void zLightningKill(zLightning* bolt);
void _zLightningKill(zLightning* bolt);
// Moves both ends and recomputes the shape (displacement scale 0.1 per unit of length, or
// `scalePerLength`, kept within 0.1 .. 0.4); null is ignored.
void zLightningModifyEndpoints(zLightning* bolt, const xVec3* start, const xVec3* end);
void zLightningModifyEndpoints(zLightning* bolt, const xVec3* start, const xVec3* end,
                               float scalePerLength);

// ---- Pieces the update and the drawing share (tests read them) ----------------------------

// The shared noise at x >= 0 (period 10).
xVec3 zLightningNoise(float x);
// One bolt's update step; its drawing; whether it is culled (and its alpha factor); its
// damage test.
void UpdateLightning(zLightning* bolt, float dt);
void zLightningFunc_Render(zLightning* bolt);
bool zLightningCull(zLightning* bolt, float& alphaScale);
void zLightningCollision(zLightning* bolt, xVec3& start, xVec3& end);
// The player's hurt from a bolt: zEntPlayer_Damage (tests replace it).
extern int32_t (*zLightningDamagePlayer)(xBase* source, uint32_t amount, const xVec3* knock);
// The knot positions of the noise.
extern float sLFuncEnd[ZLIGHTNING_KNOTS];
extern float sLFuncUVOffset;

// ---- The widget ----------------------------------------------------------------------------

// "effect:Lightning" (big-endian, used in place): 92 bytes, then the links.
struct zLightningAsset : xDynAsset {
    be<float> start[3]; // world position, or offset from the start entity
    be<float> end[3];
    uint8_t color[4];
    be<float> thickness;
    be<float> unused48;
    be<uint32_t> texture;
    be<uint32_t> branchTexture;
    be<uint32_t> damageKind;
    be<float> knockBack;
    be<uint32_t> sound[3]; // the first is played while the bolt lives
    be<uint32_t> startEntity;
    be<uint32_t> endEntity;
    be<uint32_t> damagesPlayer; // exactly 1: yes
};
static_assert(sizeof(zLightningAsset) == 92);

struct zLightningWidget {
    xBase base;
    zLightning* bolt;             // null when none
    const zLightningAsset* asset; // null when the asset is too short for its record
    // Scene creation (base type 101, links at byte 92).
    static void Init(xBase& object, xAssetView view);
    // On (38) and Lightning Start (587) start the bolt afresh; Off (39) and Lightning Stop
    // (588) end it.
    static int32_t EventCB(xBase* from, xBase* to, uint32_t event, const float* param,
                           xParamWidget widget, uint32_t widgetID);
};

struct xBaseKind;
// Object kinds of this module (core/base/xBaseKind.h).
extern const xBaseKind zLightningKind;
