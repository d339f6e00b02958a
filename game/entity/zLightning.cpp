/*
 * Updates and draws lightning bolts from a fixed pool. Each bolt is a strip between two points,
 * displaced by one shared periodic 3-D noise; a random knot of that noise moves several times a
 * second. zLightningUpdate moves bolts with their entities, counts down their time, scrolls their
 * noise phases and hurts the player on contact. zLightningRender culls and fades each visible bolt
 * and draws it as two crossed ribbons. A widget starts and stops one bolt on events.
 * zLightningInit must run first; zLightningSceneExit disables everything until the next init.
 */
#include "game/entity/zLightning.h"

#include "core/base/xBaseKind.h"
#include "core/collision/xBound.h"
#include "core/entity/xEnt.h"
#include "core/fx/xFX.h"
#include "core/math/xFuncPiece.h"
#include "core/math/xMath3.h"
#include "core/math/xRand.h"
#include "core/model/xModel.h"
#include "core/pack/xST.h"
#include "core/render/xRenderBuffer.h"
#include "core/snd/xSndMgr.h"
#include "core/util/xUtil.h"
#include "game/camera/zCamera.h"
#include "game/player/zEntPlayerDamage.h"
#include "game/scene/zScene.h"
#include "game/zGlobals.h"
#include "host/gfx/hostRwCamera.h"
#include "host/gfx/hostRwIm3D.h"
#include "host/gfx/hostRwRaster.h"
#include "host/gfx/hostRwRenderState.h"
#include "platform/render/iDraw.h"

#include <cmath>
#include <cstring>

// Squared camera distances. A bolt fades linearly in squared distance from the first value to the
// second and is culled beyond the second.
float LIGHTNING_FADE_DIST_SQR = 400.0f;
float LIGHTNING_CULL_DIST_SQR = 40000.0f;
// A bolt's displacement scale grows with its length at this rate, clamped between the next two
// values.
float sLFuncScalePerLength = 0.1f;
float sLFuncMinScale = 0.1f;
float sLFuncMaxScale = 0.4f;
// Noise period sampled per unit of bolt length, with sLFuncMinSpan as the floor, so longer bolts
// show more wiggles.
float sLFuncSpanPerLength = 9.5f;
float sLFuncMinSpan = 1.3f;
// Phase speed, in noise units per second, for a rate of 1.
float sLFuncShift = 6.0f;
// The jerk counter gains this many units a second and moves a knot when it passes 1. At dt 0.02 it
// reads 0.4, 0.8, then 1.2, so a knot moves every third frame.
float sLFuncJerkFreq = 20.0f;
// Texture scroll per second, wrapped to stay at or below 1.
float sLFuncUVSpeed = 1.0f;
float sLightningComplexityScale = 1.0f;

// Points at the static pool inside zLightningInit. It is null before the first init and after
// zLightningSceneExit, and every pool function then does nothing.
zLightning* sLightning = nullptr;
float sLFuncEnd[ZLIGHTNING_KNOTS];
float sLFuncUVOffset = 0.0f;

// Four profiles, chosen by bits 10 and 11 of a bolt's flags. Each row holds three cubics of four
// coefficients, highest power first, giving the weights of the two noise displacements and of the
// width for t from 0 to 1. In row 3 the width weight is 4t(1 - t), which is 0 at the ends and 1
// mid-bolt; both displacement weights are 0 at the ends, so the bolt's ends stay on the straight
// line.
const float defaultWeightParam[4][12] = {
    {0, 0, 0, 0.5f, 0, 0, 0, 0.5f, 0, 0, 0, 1},
    {1, -2.5f, 2, 0, -1, 1.5f, 0, 0, -1, 2, 0, 0},
    {1, -1.5f, 0, 0.5f, -1, 0.5f, 0, 0.5f, 0, -1, 0, 1},
    {4, -8, 4, 0, -4, 4, 0, 0, 0, -4, 4, 0},
};

// The player's hurt from a bolt: zEntPlayer_Damage (tests replace it).
int32_t (*zLightningDamagePlayer)(xBase* source, uint32_t amount,
                                  const xVec3* knock) = zEntPlayer_Damage;

namespace {

// Knot values, each component from -1 to 1. Piece i runs from knot i - 1 (the last knot for piece
// 0) to knot i.
xVec3 sLFuncVal[ZLIGHTNING_KNOTS];
xFuncPiece sLFuncX[ZLIGHTNING_KNOTS];
xFuncPiece sLFuncY[ZLIGHTNING_KNOTS];
xFuncPiece sLFuncZ[ZLIGHTNING_KNOTS];
float sLFuncJerkTime = 0.0f;

// The pieces arranged for the lookup: entry j + 1 is piece j, entry 0 repeats piece 0. (Eight
// floats an entry, so that four pieces' entries are read as two vectors each.)
struct alignas(32) lookupEntry {
    float end;
    float c0[3];
    float c1[3];
    float unused;
};
lookupEntry sLFuncNew[ZLIGHTNING_KNOTS + 1];

// The shared add record that widgetStart fills before each add. Its fields persist between starts,
// and zLightningInit resets them.
_tagLightningAdd gLightningTweakAddInfo;

enum : uint32_t { EV_ON = 38, EV_OFF = 39, EV_LIGHTNING_START = 587, EV_LIGHTNING_STOP = 588 };

float knotSpread() {
    return 2.0f * (xurand() - 0.5f);
}

void buildPiece(int32_t i) {
    // Piece 0 starts at 0 with the last knot's value, which is where the last piece ends at the
    // period, so the noise wraps without a jump.
    const float x0 = i == 0 ? 0.0f : sLFuncEnd[i - 1];
    const float x1 = sLFuncEnd[i];
    const xVec3& a = sLFuncVal[i == 0 ? ZLIGHTNING_KNOTS - 1 : i - 1];
    const xVec3& b = sLFuncVal[i];
    xFuncPiece_EndPoints(&sLFuncX[i], x0, x1, a.x, b.x);
    xFuncPiece_EndPoints(&sLFuncY[i], x0, x1, a.y, b.y);
    xFuncPiece_EndPoints(&sLFuncZ[i], x0, x1, a.z, b.z);
}

// Must run after any piece changes. Entry 0 duplicates piece 0, so the lookup's first guess for
// small xp still lands on piece 0.
void refreshLookup() {
    for (int32_t j = 0; j <= ZLIGHTNING_KNOTS; j++) {
        const int32_t p = j == 0 ? 0 : j - 1;
        lookupEntry& e = sLFuncNew[j];
        e.end = sLFuncX[p].end;
        e.c0[0] = sLFuncX[p].coef[0];
        e.c0[1] = sLFuncY[p].coef[0];
        e.c0[2] = sLFuncZ[p].coef[0];
        e.c1[0] = sLFuncX[p].coef[1];
        e.c1[1] = sLFuncY[p].coef[1];
        e.c1[2] = sLFuncZ[p].coef[1];
    }
}

void buildNoise() {
    for (int32_t i = 0; i < ZLIGHTNING_KNOTS; i++) {
        sLFuncVal[i].x = knotSpread();
        sLFuncVal[i].y = knotSpread();
        sLFuncVal[i].z = knotSpread();
        // Ends lie near i + 1, moved by at most 0.125 either way, so they stay in increasing
        // order.
        sLFuncEnd[i] = static_cast<float>(i + 1) + 0.25f * (xurand() - 0.5f);
    }
    sLFuncEnd[ZLIGHTNING_KNOTS - 1] = ZLIGHTNING_NOISE_PERIOD;
    for (int32_t i = 0; i < ZLIGHTNING_KNOTS; i++)
        buildPiece(i);
    sLFuncJerkTime = 0.0f;
    refreshLookup();
}

// One knot of 0 to 8 moves: a new value and a new place near its own; knot 9 stays at 10 so
// the noise keeps its period.
void jerkKnot() {
    int32_t k = static_cast<int32_t>(9.0f * xurand());
    // Keeping k at or below KNOTS - 2 leaves the last knot, pinned to the period, in place and
    // keeps k + 1 in range.
    k = k < 0 ? 0 : k > ZLIGHTNING_KNOTS - 2 ? ZLIGHTNING_KNOTS - 2 : k;
    sLFuncVal[k].x = knotSpread();
    sLFuncVal[k].y = knotSpread();
    sLFuncVal[k].z = knotSpread();
    sLFuncEnd[k] = static_cast<float>(k + 1) + 0.25f * (xurand() - 0.5f);
    // Both pieces meeting at knot k are rebuilt. The lookup itself is refreshed by
    // zLightningUpdate right after.
    buildPiece(k);
    buildPiece(k + 1);
}

void recompute(zLightning* b, float scalePerLength) {
    xVec3 d = b->end - b->start;
    const float l2 = d.x * d.x + d.y * d.y + d.z * d.z;
    b->length = l2 > 0.0f ? std::sqrt(l2) : 0.0f;
    // A bolt shorter than 0.00001 gets a zero direction instead of a division by almost nothing.
    b->dir = b->length > 0.00001f ? d * (1.0f / b->length) : xVec3{0.0f, 0.0f, 0.0f};
    float s = b->length * scalePerLength;
    // The negated test also turns a NaN into the minimum. Example: length 2 at 0.1 per unit gives
    // 0.2; length 10 gives 1.0, clamped to 0.4.
    if (!(s >= sLFuncMinScale))
        s = sLFuncMinScale;
    if (s > sLFuncMaxScale)
        s = sLFuncMaxScale;
    b->scale = s;
    const float span = b->length * sLFuncSpanPerLength;
    // Both spans are equal. Example: length 0.1 gives 0.95, raised to the 1.3 floor.
    b->span[0] = b->span[1] = span > sLFuncMinSpan ? span : sLFuncMinSpan;
}

void stopSound(zLightning* b) {
    // -1 means no sound. Setting it back after stopping makes a second stop do nothing.
    if (b->sound != -1)
        xSndMgrStop(b->sound);
    b->sound = -1;
}

xVec3 modelPos(const xEnt* e) {
    // An entity without a model matrix counts as the origin, so a followed endpoint becomes its
    // bare offset.
    return e->model != nullptr && e->model->Mat != nullptr ? e->model->Mat->pos : xVec3{};
}

RwRaster* textureRaster(uint32_t id) {
    if (id == 0)
        return nullptr;
    auto* tex =
        static_cast<RwTexture*>(xSTFindAssetOfType(id, xFourCC('R', 'W', 'T', 'X'), nullptr));
    return tex != nullptr ? tex->raster : nullptr;
}

float wrapPhase(float p) {
    // A single correction is enough while one frame moves a phase by less than one period.
    if (p < 0.0f)
        p += ZLIGHTNING_NOISE_PERIOD;
    else if (p > ZLIGHTNING_NOISE_PERIOD)
        p -= ZLIGHTNING_NOISE_PERIOD;
    return p;
}

// A cubic evaluated by forward differences with a fixed step.
struct cubicStepper {
    float f, d1, d2, d3;
    // f is the value at t = 0 and d1 to d3 are the forward differences for step h, so each step()
    // reaches the next t with three additions. Float error accumulates as it does, which is why
    // the render evaluates the last piece exactly.
    void start(const float* c, float h) {
        const float h2 = h * h, h3 = h2 * h;
        f = c[3];
        d1 = c[0] * h3 + c[1] * h2 + c[2] * h;
        d2 = 6.0f * c[0] * h3 + 2.0f * c[1] * h2;
        d3 = 6.0f * c[0] * h3;
    }
    void step() {
        f += d1;
        d1 += d2;
        d2 += d3;
    }
};

float cubicAt(const float* c, float t) {
    return ((c[0] * t + c[1]) * t + c[2]) * t + c[3];
}

} // namespace

namespace {

// zLightningNoise, inlined into the bolts' building. The step to the next piece is chosen
// without a branch: where xp falls against a piece's end follows the noise, not a pattern.
inline __attribute__((always_inline)) xVec3 noiseAt(float x) {
    // The remainder keeps x's sign, so a negative x leaves xp negative and the test below catches
    // it.
    float xp = x - ZLIGHTNING_NOISE_PERIOD * std::trunc(x / ZLIGHTNING_NOISE_PERIOD);
    // A phase from a broken bolt (not a number, or below 0) samples the noise's start.
    if (!(xp >= 0.0f && xp < ZLIGHTNING_NOISE_PERIOD))
        xp = 0.0f;
    // A first guess. Example: xp 3.4 gives j 3, entry 3 is piece 2 ending near 3, and since 3.4
    // lies beyond that end j becomes 4, piece 3.
    int32_t j = static_cast<int32_t>(xp + 0.49f); // 0 to ZLIGHTNING_KNOTS: an entry
    // The guard stops j at ZLIGHTNING_KNOTS, the last entry, without a branch.
    j += static_cast<int32_t>(j < ZLIGHTNING_KNOTS) & static_cast<int32_t>(xp > sLFuncNew[j].end);
    const lookupEntry& e = sLFuncNew[j];
    return {e.c0[0] + e.c1[0] * xp, e.c0[1] + e.c1[1] * xp, e.c0[2] + e.c1[2] * xp};
}

} // namespace

xVec3 zLightningNoise(float x) {
    return noiseAt(x);
}

void zLightningInit() {
    // A fixed pool of the module's own: a pool in the scene's memory level would be left
    // pointing into a popped level after the scene's exit.
    static zLightning pool[ZLIGHTNING_POOL_SIZE];
    // Zeroing clears every flag, so every slot starts free.
    std::memset(static_cast<void*>(pool), 0, sizeof(pool));
    sLightning = pool;
    for (int32_t i = 0; i < ZLIGHTNING_POOL_SIZE; i++)
        sLightning[i].sound = -1;
    // The cull distances are restored in case they were changed during the last scene.
    LIGHTNING_FADE_DIST_SQR = 400.0f;
    LIGHTNING_CULL_DIST_SQR = 40000.0f;
    buildNoise();
    sLFuncUVOffset = 0.0f;
    gLightningTweakAddInfo = {};
    gLightningTweakAddInfo.type = 3;
    gLightningTweakAddInfo.flags = ZLIGHTNING_NO_TIME_LIMIT;
    gLightningTweakAddInfo.time = 1000000.0f;
    gLightningTweakAddInfo.sound = -1;
}

// Frees every slot and stops its sound.
void zLightningReset() {
    if (sLightning == nullptr)
        return;
    for (int32_t i = 0; i < ZLIGHTNING_POOL_SIZE; i++) {
        zLightning* b = &sLightning[i];
        b->flags &= ~ZLIGHTNING_IN_USE;
        stopSound(b);
        // Clearing the owner's pointer stops a widget from later killing a slot that a new bolt
        // has reused.
        if (b->owner != nullptr)
            b->owner->bolt = nullptr;
    }
}

void zLightningSceneExit() {
    // The pool stays in memory; only the pointer is dropped.
    sLightning = nullptr;
}

zLightning* zLightningAdd(_tagLightningAdd* add) {
    if (add == nullptr)
        return nullptr;
    // The public add always looks the texture up; _zLightningAdd leaves that choice to the
    // caller's record.
    add->lookUpTextures = 1;
    return _zLightningAdd(add);
}

zLightning* _zLightningAdd(_tagLightningAdd* add) {
    if (sLightning == nullptr || add == nullptr || add->start == nullptr || add->end == nullptr)
        return nullptr;
    zLightning* b = nullptr;
    // Takes the first free slot. A full pool returns null.
    for (int32_t i = 0; i < ZLIGHTNING_POOL_SIZE && b == nullptr; i++)
        if ((sLightning[i].flags & ZLIGHTNING_IN_USE) == 0)
            b = &sLightning[i];
    if (b == nullptr)
        return nullptr;

    b->owner = nullptr;
    b->raster = add->lookUpTextures ? textureRaster(add->mainTexture) : nullptr;
    b->type = add->type;
    b->flags = add->flags | ZLIGHTNING_IN_USE | ZLIGHTNING_VISIBLE;
    std::memcpy(b->color, add->color, sizeof(b->color));
    b->grow = 0.0f;
    b->start = *add->start;
    b->end = *add->end;
    recompute(b, sLFuncScalePerLength);
    // Random phases, plus opposite rates, make the two noise samples slide in opposite directions.
    b->phase[0] = ZLIGHTNING_NOISE_PERIOD * xurand();
    b->phase[1] = ZLIGHTNING_NOISE_PERIOD * xurand();
    b->rate[0] = -1.0f;
    b->rate[1] = 1.0f;
    b->thickness = add->thickness;
    b->density = add->density;
    b->knockBack = add->knockBack;
    b->damagesPlayer = add->damagesPlayer;
    b->sound = add->sound;
    // A followed endpoint stores the given point as an offset from the entity's model position.
    // UpdateLightning adds the two back together each frame.
    const bool followStart = add->startEnt != nullptr && add->startEnt->model != nullptr;
    b->startEnt = followStart ? add->startEnt : nullptr;
    b->startOffset = followStart ? *add->start : xVec3{};
    const bool followEnd = add->endEnt != nullptr && add->endEnt->model != nullptr;
    b->endEnt = followEnd ? add->endEnt : nullptr;
    b->endOffset = followEnd ? *add->end : xVec3{};
    b->renderCB = nullptr;
    b->renderContext = 0;
    // Without a given profile, bits 9 to 11 are set. Then (flags >> 10) & 3 is 3, so the weights
    // come from row 3.
    if ((b->flags & ZLIGHTNING_PROFILE_GIVEN) == 0)
        b->flags |= 0xE00;
    std::memcpy(b->weight, defaultWeightParam[(b->flags >> 10) & 3], sizeof(b->weight));
    // With no time limit the time is 0.1 and never counts down, so the bolt never expires on its
    // own.
    b->time = (b->flags & ZLIGHTNING_NO_TIME_LIMIT) ? 0.1f : add->time;
    return b;
}

void _zLightningKill(zLightning* bolt) {
    if (bolt == nullptr)
        return;
    // KEEP is cleared too, so the bolt is freed, not just hidden. The owner's bolt pointer is left
    // as it is.
    bolt->flags &= ~(ZLIGHTNING_IN_USE | ZLIGHTNING_KEEP);
    stopSound(bolt);
}

void zLightningKill(zLightning* bolt) {
    _zLightningKill(bolt);
}

void zLightningModifyEndpoints(zLightning* bolt, const xVec3* start, const xVec3* end) {
    zLightningModifyEndpoints(bolt, start, end, sLFuncScalePerLength);
}

void zLightningModifyEndpoints(zLightning* bolt, const xVec3* start, const xVec3* end,
                               float scalePerLength) {
    if (bolt == nullptr || start == nullptr || end == nullptr)
        return;
    bolt->start = *start;
    bolt->end = *end;
    recompute(bolt, scalePerLength);
}

void zLightningCollision(zLightning* bolt, xVec3& start, xVec3& end) {
    if (!bolt->damagesPlayer)
        return;
    // A hidden bolt is not there to touch.
    if ((bolt->flags & ZLIGHTNING_VISIBLE) == 0)
        return;
    xEnt* player = globals.player.ent;
    if (player == nullptr)
        return;
    // The frame's z axis runs along the bolt from start. The box is 0.5 wide, spans -0.75 to 0.25
    // across, and covers the bolt's length along z.
    xMat4x3 frame = {};
    const xVec3 along = end - start;
    xMat3x3LookVec3(frame, along);
    frame.pos = start;
    xBound box = {};
    box.type = XBOUND_TYPE_OBB;
    box.box.box.lower = {-0.25f, -0.75f, 0.0f};
    box.box.box.upper = {0.25f, 0.25f, bolt->length};
    box.mat = &frame;
    xBoundUpdate(&box);
    if (!xSphereHitsBound(player->bound.sph.center, player->bound.sph.r, box))
        return;
    xVec3 knock = {};
    if (player->model != nullptr && player->model->Mat != nullptr) {
        // The knock points horizontally opposite the player's facing, scaled by knockBack. It
        // stays zero when the player has no model matrix.
        const xVec3 back = {-player->model->Mat->at.x, 0.0f, -player->model->Mat->at.z};
        xVec3Normalize(&knock, &back);
        knock = knock * bolt->knockBack;
    }
    // Called on every update in which the player's sphere touches the box, always with amount 1.
    zLightningDamagePlayer(&player->base, 1, &knock);
}

void UpdateLightning(zLightning* b, float dt) {
    // Followed endpoints are recomputed every update, along with length, direction, scale and
    // span.
    if (b->startEnt != nullptr || b->endEnt != nullptr) {
        const xVec3 s = b->startEnt != nullptr ? modelPos(b->startEnt) + b->startOffset : b->start;
        const xVec3 e = b->endEnt != nullptr ? modelPos(b->endEnt) + b->endOffset : b->end;
        b->start = s;
        b->end = e;
        recompute(b, sLFuncScalePerLength);
    }
    if ((b->flags & ZLIGHTNING_NO_TIME_LIMIT) == 0)
        b->time -= dt;
    if (b->time <= 0.0f) {
        // A KEEP bolt is hidden at zero time and keeps its slot until it is killed. Any other bolt
        // frees its slot.
        if (b->flags & ZLIGHTNING_KEEP) {
            b->time = 0.0f;
            b->flags &= ~ZLIGHTNING_VISIBLE;
        } else {
            b->flags &= ~ZLIGHTNING_IN_USE;
        }
    }
    for (int32_t k = 0; k < 2; k++)
        b->phase[k] = wrapPhase(b->phase[k] + dt * b->rate[k] * sLFuncShift);
    zLightningCollision(b, b->start, b->end);
}

void zLightningUpdate(float dt) {
    if (sLightning == nullptr)
        return;
    for (int32_t i = 0; i < ZLIGHTNING_POOL_SIZE; i++)
        if (sLightning[i].flags & ZLIGHTNING_IN_USE)
            UpdateLightning(&sLightning[i], dt);
    sLFuncUVOffset += sLFuncUVSpeed * dt;
    if (sLFuncUVOffset > 1.0f)
        sLFuncUVOffset -= 1.0f;
    // Noise changes are paced by the jerk counter alone, independent of how many bolts are live.
    sLFuncJerkTime += sLFuncJerkFreq * dt;
    if (sLFuncJerkTime > 1.0f) {
        jerkKnot();
        sLFuncJerkTime = 0.0f;
    }
    // Refreshed every frame, so the knot that just moved shows in this frame's drawing.
    refreshLookup();
}

bool zLightningCull(zLightning* b, float& alphaScale) {
    // Returns true to skip the bolt; alphaScale is written only for bolts within the cull
    // distance.
    const xMat4x3* cam = zCamGetMatrix();
    const xVec3 mid = (b->start + b->end) * 0.5f;
    const xVec3 d = mid - cam->pos;
    const float d2 = d.x * d.x + d.y * d.y + d.z * d.z;
    // At 200 units its alpha has faded to nothing.
    if (!(d2 < LIGHTNING_CULL_DIST_SQR))
        return true;
    // Example: squared distance 20200 gives 1 - 19800 / 39600 = 0.5.
    alphaScale = d2 > LIGHTNING_FADE_DIST_SQR
                     ? 1.0f - (d2 - LIGHTNING_FADE_DIST_SQR) /
                                  (LIGHTNING_CULL_DIST_SQR - LIGHTNING_FADE_DIST_SQR)
                     : 1.0f;
    RwCamera* camera = RwCameraGetCurrentCamera();
    // Without a current camera the bolt is drawn unculled.
    if (camera == nullptr)
        return false;
    const xVec3 step = (b->end - b->start) * 0.1f;
    // Eleven evenly spaced spheres of radius 0.5 from start to end. Any one not wholly outside the
    // frustum keeps the bolt.
    for (int32_t k = 0; k <= 10; k++) {
        const xVec3 c = b->start + step * static_cast<float>(k);
        const RwSphere s = {{c.x, c.y, c.z}, 0.5f};
        if (RwCameraFrustumTestSphere(camera, &s) != rwSPHEREOUTSIDE)
            return false;
    }
    return true;
}

namespace {

void drawStrip(zLightning* b, RwIm3DVertex* v, int32_t count, bool first) {
    // A render callback replaces the drawing. It gets the first strip as its second argument and
    // the second strip as its third, with null for the other.
    if (b->renderCB != nullptr) {
        b->renderCB(b, first ? v : nullptr, first ? nullptr : v, count);
        return;
    }
    if (RwIm3DTransform(v, static_cast<RwUInt32>(count), nullptr,
                        rwIM3D_VERTEXXYZ | rwIM3D_VERTEXRGBA | rwIM3D_VERTEXUV) != nullptr) {
        RwIm3DRenderPrimitive(rwPRIMTYPETRISTRIP);
        RwIm3DEnd();
    }
}

} // namespace

namespace {

// The serial values of a bolt's pieces, found in order before they are placed.
struct pieceValues {
    // At most ZLIGHTNING_MAX_VERTICES / 2 pieces, two vertices each.
    float t[ZLIGHTNING_MAX_VERTICES / 2];
    float w0[ZLIGHTNING_MAX_VERTICES / 2];
    float w1[ZLIGHTNING_MAX_VERTICES / 2];
    float w2[ZLIGHTNING_MAX_VERTICES / 2];
    RwUInt8 alpha[ZLIGHTNING_MAX_VERTICES / 2];
};

// The bolt's values the placing reads, read once.
struct boltValues {
    xVec3 start, end, sideA, sideB;
    float scale, width; // width: scale x thickness
    float phaseA, phaseB, spanA, spanB;
    RwUInt32 rgb; // the colour without its alpha
    float uvOffset;
};

// Piece i's two vertices (one each side of the bolt's path) into v[0] and v[1].
inline void placePiece(const boltValues& k, const pieceValues& pieces, int32_t i, RwIm3DVertex* v) {
    const float t = pieces.t[i];
    const xVec3 nA = noiseAt(k.phaseA + t * k.spanA);
    const xVec3 nB = noiseAt(k.phaseB + t * k.spanB);
    // The straight line at t, plus two noise samples read at phase + t × span, each scaled by the
    // bolt's scale and its profile weight.
    const xVec3 p = k.start * (1.0f - t) + k.end * t + nA * (k.scale * pieces.w0[i]) +
                    nB * (k.scale * pieces.w1[i]);
    const float w = k.width * pieces.w2[i];
    const RwUInt32 colour = k.rgb | static_cast<RwUInt32>(pieces.alpha[i]) << 24;
    // u alternates 1 and 0 with the piece's parity, plus the scroll offset. v is 0 on one side and
    // 1 on the other.
    const float u = static_cast<float>((i & 1) == 0 ? 1 : 0) + k.uvOffset;
    for (int32_t side = 0; side < 2; side++) {
        const float sgn = side == 0 ? w : -w;
        const xVec3 pa = p + k.sideA * sgn;
        const xVec3 pb = p + k.sideB * sgn;
        RwIm3DVertexSetPos(&v[side], pa.x, pa.y, pa.z);
        RwIm3DVertexSetNormal(&v[side], pb.x, pb.y, pb.z);
        v[side].color = colour;
        RwIm3DVertexSetU(&v[side], u);
        RwIm3DVertexSetV(&v[side], side == 0 ? 0.0f : 1.0f);
    }
}

#if defined(__SSE2__)
// noiseAt for four places, a place to a lane: each lane noiseAt's operations in their order
// (trunc as the library's: the conversion's whole with x's sign, x itself from 2^23 up).
inline void noiseFour(__m128 x, __m128& nx, __m128& ny, __m128& nz) {
    const __m128 period = _mm_set1_ps(ZLIGHTNING_NOISE_PERIOD);
    const __m128 sign = _mm_set1_ps(-0.0f);
    const __m128 q = _mm_div_ps(x, period);
    // Lanes whose quotient is at least 2^23 are already whole and keep q unchanged.
    const __m128 small = _mm_cmplt_ps(_mm_andnot_ps(sign, q), _mm_set1_ps(0x1p23f));
    const __m128 whole = _mm_or_ps(_mm_cvtepi32_ps(_mm_cvttps_epi32(q)), _mm_and_ps(sign, q));
    const __m128 tq = _mm_or_ps(_mm_and_ps(small, whole), _mm_andnot_ps(small, q));
    __m128 xp = _mm_sub_ps(x, _mm_mul_ps(period, tq));
    // Masking sets NaN and out-of-range lanes to 0, matching the scalar fallback.
    xp = _mm_and_ps(xp, _mm_and_ps(_mm_cmpge_ps(xp, _mm_setzero_ps()), _mm_cmplt_ps(xp, period)));
    __m128i j = _mm_cvttps_epi32(_mm_add_ps(xp, _mm_set1_ps(0.49f)));
    alignas(16) int32_t at[4];
    _mm_store_si128(reinterpret_cast<__m128i*>(at), j);
    const __m128 ends = _mm_setr_ps(sLFuncNew[at[0]].end, sLFuncNew[at[1]].end,
                                    sLFuncNew[at[2]].end, sLFuncNew[at[3]].end);
    const __m128i next = _mm_and_si128(_mm_cmplt_epi32(j, _mm_set1_epi32(ZLIGHTNING_KNOTS)),
                                       _mm_castps_si128(_mm_cmpgt_ps(xp, ends)));
    j = _mm_sub_epi32(j, next); // (true is all ones: -1)
    _mm_store_si128(reinterpret_cast<__m128i*>(at), j);
    // Four floats from end are end and c0's three; four from c1 are its three and the unused
    // float.
    __m128 a0 = _mm_load_ps(&sLFuncNew[at[0]].end), a1 = _mm_load_ps(&sLFuncNew[at[1]].end),
           a2 = _mm_load_ps(&sLFuncNew[at[2]].end), a3 = _mm_load_ps(&sLFuncNew[at[3]].end);
    __m128 b0 = _mm_load_ps(sLFuncNew[at[0]].c1), b1 = _mm_load_ps(sLFuncNew[at[1]].c1),
           b2 = _mm_load_ps(sLFuncNew[at[2]].c1), b3 = _mm_load_ps(sLFuncNew[at[3]].c1);
    _MM_TRANSPOSE4_PS(a0, a1, a2, a3); // a1, a2, a3: c0's x, y, z
    _MM_TRANSPOSE4_PS(b0, b1, b2, b3); // b0, b1, b2: c1's x, y, z
    nx = _mm_add_ps(a1, _mm_mul_ps(b0, xp));
    ny = _mm_add_ps(a2, _mm_mul_ps(b1, xp));
    nz = _mm_add_ps(a3, _mm_mul_ps(b2, xp));
}

// placePiece for pieces i to i + 3 (i a multiple of 4), a piece to a lane, each lane
// placePiece's operations in their order; the vertices are written from the lanes.
inline void placeFourPieces(const boltValues& k, const pieceValues& pieces, int32_t i,
                            RwIm3DVertex* v) {
    const __m128 t = _mm_loadu_ps(&pieces.t[i]);
    __m128 ax, ay, az, bx, by, bz;
    noiseFour(_mm_add_ps(_mm_set1_ps(k.phaseA), _mm_mul_ps(t, _mm_set1_ps(k.spanA))), ax, ay, az);
    noiseFour(_mm_add_ps(_mm_set1_ps(k.phaseB), _mm_mul_ps(t, _mm_set1_ps(k.spanB))), bx, by, bz);
    const __m128 scale = _mm_set1_ps(k.scale);
    const __m128 sa = _mm_mul_ps(scale, _mm_loadu_ps(&pieces.w0[i]));
    const __m128 sb = _mm_mul_ps(scale, _mm_loadu_ps(&pieces.w1[i]));
    const __m128 rest = _mm_sub_ps(_mm_set1_ps(1.0f), t);
    const auto along = [&](float s, float e, __m128 na, __m128 nb) {
        const __m128 line =
            _mm_add_ps(_mm_mul_ps(_mm_set1_ps(s), rest), _mm_mul_ps(_mm_set1_ps(e), t));
        return _mm_add_ps(_mm_add_ps(line, _mm_mul_ps(na, sa)), _mm_mul_ps(nb, sb));
    };
    const __m128 px = along(k.start.x, k.end.x, ax, bx);
    const __m128 py = along(k.start.y, k.end.y, ay, by);
    const __m128 pz = along(k.start.z, k.end.z, az, bz);
    const __m128 w = _mm_mul_ps(_mm_set1_ps(k.width), _mm_loadu_ps(&pieces.w2[i]));
    int32_t alphas;
    // The four byte alphas are read as one word, widened to 32-bit lanes and shifted into the top
    // byte.
    std::memcpy(&alphas, &pieces.alpha[i], sizeof alphas);
    const __m128i none = _mm_setzero_si128();
    const __m128i a32 =
        _mm_unpacklo_epi16(_mm_unpacklo_epi8(_mm_cvtsi32_si128(alphas), none), none);
    const __m128 colour = _mm_castsi128_ps(
        _mm_or_si128(_mm_slli_epi32(a32, 24), _mm_set1_epi32(static_cast<int>(k.rgb))));
    // (i is even: pieces i and i + 2 take u = 1 + offset, the others 0 + offset)
    const __m128 u = _mm_add_ps(_mm_setr_ps(1.0f, 0.0f, 1.0f, 0.0f), _mm_set1_ps(k.uvOffset));
    for (int32_t side = 0; side < 2; side++) {
        const __m128 sgn = side == 0 ? w : _mm_xor_ps(w, _mm_set1_ps(-0.0f));
        __m128 r0 = _mm_add_ps(px, _mm_mul_ps(_mm_set1_ps(k.sideA.x), sgn));
        __m128 r1 = _mm_add_ps(py, _mm_mul_ps(_mm_set1_ps(k.sideA.y), sgn));
        __m128 r2 = _mm_add_ps(pz, _mm_mul_ps(_mm_set1_ps(k.sideA.z), sgn));
        __m128 r3 = _mm_add_ps(px, _mm_mul_ps(_mm_set1_ps(k.sideB.x), sgn));
        __m128 s0 = _mm_add_ps(py, _mm_mul_ps(_mm_set1_ps(k.sideB.y), sgn));
        __m128 s1 = _mm_add_ps(pz, _mm_mul_ps(_mm_set1_ps(k.sideB.z), sgn));
        __m128 s2 = colour, s3 = u;
        // After the transposes, lane l's r vector holds pa's x, y, z and pb's x, and its s vector
        // pb's y, z, the colour and u.
        _MM_TRANSPOSE4_PS(r0, r1, r2, r3);
        _MM_TRANSPOSE4_PS(s0, s1, s2, s3);
        const __m128 first[4] = {r0, r1, r2, r3}, second[4] = {s0, s1, s2, s3};
        const float tv = side == 0 ? 0.0f : 1.0f;
        for (int32_t l = 0; l < 4; l++) {
            // The two 16-byte stores assume that objVertex, objNormal, color and u follow one
            // another in the vertex with no gap.
            RwIm3DVertex& out = v[2 * l + side];
            // (x, y, z and the normal's x; the normal's y and z, the colour and u)
            _mm_storeu_ps(&out.objVertex.x, first[l]);
            _mm_storeu_ps(&out.objNormal.y, second[l]);
            out.v = tv;
        }
    }
}
#endif

} // namespace

void zLightningFunc_Render(zLightning* b) {
    float alphaScale = 1.0f;
    if (zLightningCull(b, alphaScale))
        return;
    // h is the step in t. Example: length 2, density 3, complexity 1 gives h = 1/6, so pieces sit
    // at t = 0, 1/6, and so on up to 1.
    float h =
        b->length > 0.00001f ? 1.0f / (b->density * sLightningComplexityScale * b->length) : 1.0f;
    // 2 trunc(length x density) + 2 vertices beyond the cap (or no number at all).
    if (!(b->length * b->density < 240.0f))
        h = ZLIGHTNING_COARSE_STEP;

    xVec3 sideA, sideB;
    if (b->length > 0.00001f) {
        // a is dir crossed with (1, 1, 1), so it is perpendicular to dir. sideB is perpendicular
        // to both, so the two ribbons cross at right angles.
        const xVec3 a = {b->dir.y - b->dir.z, b->dir.z - b->dir.x, b->dir.x - b->dir.y};
        xVec3Normalize(&sideA, &a);
        xVec3Cross(&sideB, &sideA, &b->dir);
    } else {
        sideA = {1.0f, 0.0f, 0.0f};
        sideB = {0.0f, 0.0f, 1.0f};
    }

    if (b->flags & ZLIGHTNING_FADE_OUT) {
        b->grow -= 0.1f;
        // A fading bolt is freed once grow reaches 0, but is still drawn on this call.
        if (b->grow <= 0.0f) {
            b->flags &= ~(ZLIGHTNING_IN_USE | ZLIGHTNING_KEEP);
            stopSound(b);
        }
    } else {
        b->grow += 0.1f;
    }

    // The vertices live in the shared render array past its first 1920 bytes. The assert keeps the
    // largest strip inside the array.
    RwIm3DVertex* verts = reinterpret_cast<RwIm3DVertex*>(gRenderArr + 1920);
    static_assert(1920 + ZLIGHTNING_MAX_VERTICES * sizeof(RwIm3DVertex) <= RENDER_ARR_SIZE);
    const float g = b->grow;
    // First the pieces' serial values, in the pieces' order: where each lies along the bolt,
    // its profile's three weights (forward differences) and its alpha (its random draw taken
    // with the others', in the same order: nothing else below draws a random number). The
    // placing below then takes the pieces four at a time.
    pieceValues pieces;
    int32_t n = 0;
    {
        cubicStepper w0, w1, w2;
        w0.start(&b->weight[0], h);
        w1.start(&b->weight[4], h);
        w2.start(&b->weight[8], h);
        for (int32_t i = 0; 2 * i + 2 <= ZLIGHTNING_MAX_VERTICES; i++) {
            float t = static_cast<float>(i) * h;
            const bool last = !(t < 1.0f);
            float W0 = w0.f, W1 = w1.f, W2 = w2.f;
            // The last piece is clamped to t = 1 and its weights are evaluated exactly, not taken
            // from the stepper's sums.
            if (last) {
                t = 1.0f;
                W0 = cubicAt(&b->weight[0], 1.0f);
                W1 = cubicAt(&b->weight[4], 1.0f);
                W2 = cubicAt(&b->weight[8], 1.0f);
            }
            pieces.t[i] = t;
            pieces.w0[i] = W0;
            pieces.w1[i] = W1;
            pieces.w2[i] = W2;
            n = i + 1;
            if (last)
                break;
            w0.step();
            w1.step();
            w2.step();
        }
    }
    {
        uint32_t alphas[ZLIGHTNING_MAX_VERTICES / 2];
        if (g < 2.0f) {
            float draws[ZLIGHTNING_MAX_VERTICES / 2];
            xurands(draws, n);
            for (int32_t i = 0; i < n; i++) {
                const float t = pieces.t[i];
                // Growth spreads inward from both ends. Example: g 0.5 gives half alpha at t = 0
                // and none from t = 0.25 to 0.75. The whole bolt is lit once g reaches 2, after 20
                // renders.
                float a = t < 0.5f ? g - 2.0f * t : g - 2.0f * (1.0f - t);
                a = a < 0.0f ? 0.0f : a > 1.0f ? 1.0f : a;
                alphas[i] = static_cast<uint32_t>(draws[i] * 255.99f * a);
            }
        } else {
            // Fully grown, each alpha is the top byte of a random 32-bit value, 0 to 255.
            xrand_RandomInt32s(alphas, n);
            for (int32_t i = 0; i < n; i++)
                alphas[i] >>= 24;
        }
        for (int32_t i = 0; i < n; i++) {
            uint32_t alpha = alphas[i];
            if (alphaScale != 1.0f)
                alpha = static_cast<uint32_t>(static_cast<float>(alpha) * alphaScale);
            if (alpha > 255)
                alpha = 255;
            pieces.alpha[i] = static_cast<RwUInt8>(alpha);
        }
    }

    boltValues k;
    k.start = b->start;
    k.end = b->end;
    k.sideA = sideA;
    k.sideB = sideB;
    k.scale = b->scale;
    k.width = b->scale * b->thickness;
    k.phaseA = b->phase[0];
    k.phaseB = b->phase[1];
    k.spanA = b->span[0];
    k.spanB = b->span[1];
    // Packed with alpha 0, so each piece's alpha can be ORed into the top byte.
    k.rgb = RwRGBAPack(b->color[0], b->color[1], b->color[2], 0);
    k.uvOffset = sLFuncUVOffset;
    int32_t piece = 0;
#if defined(__SSE2__)
    // Groups of four first, then the rest one at a time. Both paths produce the same vertices.
    for (; piece + 4 <= n; piece += 4)
        placeFourPieces(k, pieces, piece, verts + 2 * piece);
#endif
    for (; piece < n; piece++)
        placePiece(k, pieces, piece, verts + 2 * piece);
    const int32_t count = 2 * n;

    drawStrip(b, verts, count, true);
    // The first strip is offset along sideA. Copying the sideB positions, kept in the normals,
    // into the positions gives the crossing strip.
    for (int32_t i = 0; i < count; i++)
        verts[i].objVertex = verts[i].objNormal;
    drawStrip(b, verts, count, false);
}

void zLightningRender() {
    if (sLightning == nullptr)
        return;
    // The brightening flag and framebuffer mask are changed only when the flag differs, and
    // restored after the bolts.
    if (HDR_brightening != 1) {
        HDR_brightening = 1;
        iDrawSetFBMSK(0, 0xFFFFFFFFu, true);
    }
    // Source-alpha with destination-one blending is additive: bolts only brighten what lies behind
    // them.
    RwRenderStateSet(rwRENDERSTATESRCBLEND, reinterpret_cast<void*>(rwBLENDSRCALPHA));
    RwRenderStateSet(rwRENDERSTATEDESTBLEND, reinterpret_cast<void*>(rwBLENDONE));
    for (int32_t i = 0; i < ZLIGHTNING_POOL_SIZE; i++) {
        zLightning* b = &sLightning[i];
        // A bolt must be both in use and visible, so hidden KEEP bolts are skipped.
        if ((b->flags & (ZLIGHTNING_IN_USE | ZLIGHTNING_VISIBLE)) !=
            (ZLIGHTNING_IN_USE | ZLIGHTNING_VISIBLE))
            continue;
        if (b->raster != nullptr)
            RwRenderStateSet(rwRENDERSTATETEXTURERASTER, b->raster);
        zLightningFunc_Render(b);
    }
    if (HDR_brightening != 0) {
        HDR_brightening = 0;
        iDrawSetFBMSK(0xFF000000u, 0xFFFFFFFFu, true);
    }
}

// ---- The widget ----------------------------------------------------------------------------

void zLightningWidget::Init(xBase& object, xAssetView view) {
    zLightningWidget& w = reinterpret_cast<zLightningWidget&>(object);
    // An asset too short for its record initialises with no links and a null asset, so start
    // events do nothing.
    const bool fits = view.size >= sizeof(zLightningAsset);
    xDynAssetBaseInit(object, view, fits ? sizeof(zLightningAsset) : 0);
    w.asset = fits ? view.at<zLightningAsset>(0) : nullptr;
    w.bolt = nullptr;
    object.eventFunc = EventCB;
}

namespace {

xEnt* findEntity(uint32_t id) {
    if (id == 0)
        return nullptr;
    xBase* b = zSceneFindObject(id);
    return b != nullptr && xBaseIsEntity(b) ? xEntFromBase(b) : nullptr;
}

void widgetStart(zLightningWidget* w) {
    // Restarting kills the old bolt first, so a widget never holds two.
    if (w->bolt != nullptr) {
        zLightningKill(w->bolt);
        w->bolt = nullptr;
    }
    if (w->asset == nullptr)
        return;
    const zLightningAsset& a = *w->asset;
    const xVec3 start = {a.start[0], a.start[1], a.start[2]};
    const xVec3 end = {a.end[0], a.end[1], a.end[2]};
    // Fields set here overwrite whatever an earlier start left in the shared record.
    _tagLightningAdd& add = gLightningTweakAddInfo;
    add.type = 3;
    add.flags = ZLIGHTNING_NO_TIME_LIMIT;
    add.start = &start;
    add.end = &end;
    std::memcpy(add.color, a.color, sizeof(add.color));
    add.thickness = a.thickness;
    add.density = 3.0f;
    add.mainTexture = a.texture;
    add.branchTexture = a.branchTexture;
    add.damageKind = a.damageKind;
    add.knockBack = a.knockBack;
    add.startEnt = findEntity(a.startEntity);
    add.endEnt = findEntity(a.endEntity);
    // Only a value of exactly 1 makes the bolt hurt the player.
    add.damagesPlayer = a.damagesPlayer == 1u ? 1 : 0;
    add.lookUpTextures = 1;
    const xVec3 mid = (start + end) * 0.5f;
    // The sound plays at the bolt's midpoint before the bolt exists. Once added, the bolt stops it
    // when killed.
    add.sound = a.sound[0] != 0u ? xSndMgrPlay(xSndMgrGetSoundGroup(a.sound[0]), 0, &mid, nullptr,
                                               nullptr, nullptr, nullptr)
                                 : -1;
    w->bolt = _zLightningAdd(&add);
    // start and end point at locals that die on return, so the shared record must not keep them.
    add.start = add.end = nullptr;
    if (w->bolt == nullptr) {
        // No bolt to stop it with: the sound ends here.
        if (add.sound != -1)
            xSndMgrStop(add.sound);
        return;
    }
    // The owner link lets zLightningReset clear this widget's bolt pointer.
    w->bolt->owner = w;
}

} // namespace

int32_t zLightningWidget::EventCB(xBase*, xBase* to, uint32_t event, const float*, xParamWidget,
                                  uint32_t) {
    zLightningWidget* w = xKindRecord<zLightningWidget>(to);
    switch (event) {
    case EV_ON:
    case EV_LIGHTNING_START:
        widgetStart(w);
        break;
    case EV_OFF:
    case EV_LIGHTNING_STOP:
        if (w->bolt != nullptr)
            zLightningKill(w->bolt);
        // Cleared even when there was no bolt, so a later start begins fresh.
        w->bolt = nullptr;
        break;
    default:
        break;
    }
    return 1;
}

const xBaseKind zLightningKind = {
    .name = "effect:Lightning",
    .baseType = 101,
    .size = sizeof(zLightningWidget),
    .assetSize = sizeof(zLightningAsset),
    .init = xKindInit<zLightningWidget::Init>,
};
