/*
 * Keeps a fixed table of antenna chains and steps each one after the animation has run. The
 * simulated tip is a damped point pulled toward the animated tip and held at the measured length
 * from the base. The result is written back into the model's matrices: the base and tip joints are
 * rotated and the rest of the chain is shifted. Inactive enemies' antennas are held at rest
 * instead. Rendering draws a camera-facing glow at the chain end of active enemies during half of
 * each flash period and, with cheat 5 and a spark hook, emits coloured sparks per antenna. Game
 * queries go through hooks installed by xAntennaSetGameHooks, each with a default when unset.
 */
#include "core/model/xAntenna.h"

#include "core/base/xBase.h"
#include "core/entity/xEnt.h"
#include "core/math/xMath.h"
#include "core/math/xRand.h"
#include "core/model/xModel.h"
#include "core/pack/xST.h"
#include "core/util/xUtil.h"
#include "host/gfx/hostRwIm3D.h"
#include "host/gfx/hostRwRaster.h"
#include "host/gfx/hostRwRenderState.h"

#include <algorithm>
#include <cmath>

xAntenna sAntennaList[XANTENNA_MAX];

namespace {

// Each curve keeps one colour and shrinks the size factor from 1 at birth to 0 at the end of life.
const xAntennaCurvePoint sRedCurve[2] = {{0.0f, 255, 0, 0, 127, 1.0f},
                                         {1.0f, 255, 0, 0, 127, 0.0f}};
const xAntennaCurvePoint sGreenCurve[2] = {{0.0f, 0, 255, 0, 127, 1.0f},
                                           {1.0f, 0, 255, 0, 127, 0.0f}};
// The yellow sparks carry the green curve's values: only the glow is yellow.
const xAntennaCurvePoint sYellowCurve[2] = {{0.0f, 0, 255, 0, 127, 1.0f},
                                            {1.0f, 0, 255, 0, 127, 0.0f}};

xAntennaGameHooks sHooks{};
RwTexture* sAntennaTex = nullptr;

// Velocity keeps 95% of itself each step and gains 1% of the pull. For example, from rest with
// pull (1, 0, 0), the first step's velocity is (0.01, 0, 0).
constexpr float DAMPING = 0.95f;
constexpr float PULL = 0.01f;

float healthRatio(xEnt* e) {
    return sHooks.healthRatio ? sHooks.healthRatio(e) : 1.0f;
}

int32_t simpleStatus(xEnt* e) {
    return sHooks.simpleStatus ? sHooks.simpleStatus(e) : 0;
}

bool cheatEnabled(int32_t id) {
    return sHooks.cheatEnabled && sHooks.cheatEnabled(id);
}

bool isEnemy(const xEnt* e) {
    return e->base.baseType == BT_ENEMY;
}

// Half the glow's period for the enemy's health.
float flashHalfPeriod(xEnt* e) {
    const float ratio = healthRatio(e);
    if (ratio < 0.5f)
        return 0.25f;
    return ratio >= 0.75f ? 0.7f : 0.5f;
}

bool isActiveEnemy(xEnt* e) {
    if ((e->flags & 0x85) != 1)
        return false;
    if ((e->base.baseFlags & 0x01) == 0 || (e->base.baseFlags & 0x40) != 0)
        return false;
    if (e->model != nullptr && (e->model->Flags & XMODEL_HIDDEN) != 0)
        return false;
    if (sHooks.isPresent && !sHooks.isPresent(e))
        return false;
    // A missing hook counts as no cutscene.
    const bool cutscene = sHooks.cutscenePlaying && sHooks.cutscenePlaying();
    return !cutscene || (e->flags & 0x80) != 0;
}

// The chain still lies inside the owner's matrices (the model may have changed since the
// add).
xModelInstance* chainModel(const xAntenna& a) {
    xModelInstance* m = a.owner->model;
    // The tip joint is entry first + 1, so the chain needs last ≥ first + 1, and every entry up to
    // last is read.
    if (m == nullptr || m->Mat == nullptr || a.first < 0 || a.last < a.first + 1 ||
        a.last > m->BoneCount)
        return nullptr;
    return m;
}

float length(const xVec3& v) {
    return xsqrt(v.x * v.x + v.y * v.y + v.z * v.z);
}

// Travel 1 above a pull length of 0 forces the next step to set a fresh pull from the animated
// tip.
void hold(xAntenna& a) {
    a.vel = {0.0f, 0.0f, 0.0f};
    a.travel = 1.0f;
    a.pull_len = 0.0f;
}

void step(xAntenna& a, float dt) {
    xModelInstance* model = chainModel(a);
    if (model == nullptr)
        return;
    xMat4x3* M = model->Mat;
    const xMat4x3& R = M[0];
    const int32_t f = a.first;

    const xVec3 P0 = M[f].pos;
    xVec3 W0;
    xMat4x3Toworld(&W0, &R, &P0);
    // The animation did not rewrite the matrices since the last step: bending them again
    // would bend them twice.
    const xVec3& tipNow = M[f + 1].pos;
    // The tip joint still holds exactly what the last step wrote unless the animation rewrote it,
    // so an exact compare is enough here.
    if (a.last_tip_pos.x == tipNow.x && a.last_tip_pos.y == tipNow.y &&
        a.last_tip_pos.z == tipNow.z)
        return;

    // A new pull is set only once the tip has moved at least the length of the current pull. For
    // example, with pull_len 0.3 the pull stays fixed until the per-step moves add up to 0.3.
    if (a.pull_len < a.travel) {
        const xVec3 P1 = M[f + 1].pos;
        xVec3 W1;
        xMat4x3Toworld(&W1, &R, &P1);
        // A length of -1 marks the first step: the simulated tip starts on the animated tip.
        if (a.length < 0.0f)
            a.tip = W1;
        a.length = length(P1 - P0);
        // The pull aims from where the tip would be after one more damped step to the animated
        // tip.
        a.pull = W1 - (a.tip + a.vel * DAMPING);
        a.travel = 0.0f;
        a.pull_len = length(a.pull);
    }
    a.vel = a.vel * DAMPING + a.pull * PULL;

    const xVec3 old = a.tip;
    a.tip = a.tip + a.vel;
    xVec3 dir;
    const xVec3 out = a.tip - W0;
    xVec3Normalize(&dir, &out);
    // Projecting the tip back onto the sphere of radius length around the base keeps the chain
    // from stretching, and travel counts only this constrained move.
    a.tip = W0 + dir * a.length;
    a.travel += length(a.tip - old);

    xVec3 L;
    const xVec3 rel = a.tip - R.pos;
    xMat3x3Tolocal(&L, &R, &rel);
    // S keeps the tip joint's matrix from before the write, so the joints beyond the tip can be
    // carried along below.
    const xMat4x3 S = M[f + 1];
    M[f + 1].pos = L;

    xVec3 d;
    const xVec3 toTip = L - P0;
    xVec3Normalize(&d, &toTip);
    // d.y is the cosine of the angle between the base-to-tip direction and the model's y axis. The
    // cross product's length is its sine, so dividing by it gives a unit axis.
    const float c = d.y;
    // (0, 1, 0) x d
    const xVec3 cross = {d.z, 0.0f, -d.x};
    const float crossLen = length(cross);
    if (c < 0.9999f && crossLen > 0.995f) {
        const xVec3 axis = cross * (1.0f / crossLen);
        const float angle = std::acos(std::clamp(c, -1.0f, 1.0f));
        const float twoPi = 6.2831855f;
        xMat3x3 rot;
        // The base joint turns by three quarters of the angle and the tip joint by one and a
        // quarter, each capped at a full turn.
        xMat3x3RotC(&rot, axis.x, axis.y, axis.z, std::min(0.75f * angle, twoPi));
        xMat3x3Mul(&M[f], &M[f], &rot);
        xMat3x3RotC(&rot, axis.x, axis.y, axis.z, std::min(1.25f * angle, twoPi));
        xMat3x3Mul(&M[f + 1], &M[f + 1], &rot);
    }

    // The first joint past the tip is placed where it sat relative to the old tip matrix, now
    // taken in the new one. All later joints move by that same offset, so they translate rather
    // than rotate.
    if (f + 1 < a.last) {
        const xVec3 C = M[f + 2].pos;
        xVec3 local;
        const xVec3 off = C - S.pos;
        xMat3x3Tolocal(&local, &S, &off);
        xVec3 moved;
        xMat4x3Toworld(&moved, &M[f + 1], &local);
        const xVec3 shift = moved - C;
        for (int32_t k = f + 2; k <= a.last; k++)
            M[k].pos = M[k].pos + shift;
    }

    // Cheat 4 doubles each joint's distance from the base: a joint 0.3 from the base lands 0.6
    // from it.
    if (cheatEnabled(4)) {
        const xVec3 base = M[f].pos;
        for (int32_t k = f + 1; k <= a.last; k++)
            M[k].pos = base + (M[k].pos - base) * 2.0f;
    }

    // Recorded after the cheat's scaling, so the next step compares against exactly what was
    // written.
    a.last_tip_pos = M[f + 1].pos;

    if (isEnemy(a.owner)) {
        // The timer counts down and reloads to a full period. At health 0.8 it reloads to 1.4, and
        // xAntennaRender draws the glow during its last 0.7 s.
        a.flash_timer -= dt;
        if (a.flash_timer < 0.0f)
            a.flash_timer = 2.0f * flashHalfPeriod(a.owner);
    }
}

void drawGlow(const xAntenna& a, const xModelInstance& model) {
    xVec3 P;
    xModelGetBoneLocationScaled(P, model, static_cast<unsigned long>(a.last));
    if (sHooks.camera == nullptr)
        return;
    const xVec3 r = sHooks.camera->right, u = sHooks.camera->up, e = sHooks.camera->pos;
    const xVec3 toEye = e - P;
    // The glow sits 0.5 units from the joint toward the eye, so it is drawn in front of the
    // chain's end.
    const xVec3 G = P + toEye * (0.5f / length(toEye));
    RwIm3DVertex v[4] = {};
    // A quad 1 wide and 0.8 tall built from the camera's right and up axes, in triangle-strip
    // order.
    const xVec3 q[4] = {G - r * 0.5f - u * 0.4f, G + r * 0.5f - u * 0.4f, G - r * 0.5f + u * 0.4f,
                        G + r * 0.5f + u * 0.4f};
    const float uv[4][2] = {{0, 0}, {0, 1}, {1, 0}, {1, 1}};
    const int32_t status = simpleStatus(a.owner);
    // Green at 200 by default; status 7 makes it red, and 3 to 5 yellow.
    RwUInt8 cr = 0, cg = 200, cb = 0;
    if (status == 7) {
        cr = 255;
        cg = 0;
    } else if (status >= 3 && status <= 5) {
        cr = 255;
        cg = 255;
    }
    for (int i = 0; i < 4; i++) {
        RwIm3DVertexSetPos(&v[i], q[i].x, q[i].y, q[i].z);
        RwIm3DVertexSetRGBA(&v[i], cr, cg, cb, 255);
        RwIm3DVertexSetU(&v[i], uv[i][0]);
        RwIm3DVertexSetV(&v[i], uv[i][1]);
    }
    // The texture and blend states are set by xAntennaRender before this call.
    if (RwIm3DTransform(v, 4, nullptr, rwIM3D_VERTEXXYZ | rwIM3D_VERTEXRGBA | rwIM3D_VERTEXUV)) {
        RwIm3DRenderPrimitive(rwPRIMTYPETRISTRIP);
        RwIm3DEnd();
    }
}

} // namespace

// Fountain sparks (kind 38) falling under gravity 16, 0.02 wide and 0.25 long, living 0.15
// to 0.35 s, 10 to 19 a burst, size factor 2; no contact.
const xAntennaSparkSettings sAntennaSparksRed = {
    .partyType = 38,
    .contact = 0,
    .linear = 0,
    .gravity = 16.0f,
    .drag = 0.0f,
    .width = 0.02f,
    .length = 0.25f,
    .contactRadius = 0.25f,
    .contactLo = 0.1f,
    .contactHi = 0.9f,
    .visThreshold = 32,
    .lifeBase = 0.15f,
    .lifeRange = 0.2f,
    .countBase = 10,
    .countRange = 10,
    .radiusBase = 0.1f,
    .radiusRange = -0.1f,
    .axialBase = 2.0f,
    .axialRange = -4.0f,
    .radialBase = 3.0f,
    .radialRange = 0.5f,
    .axialAcc = 0.0f,
    .radialAcc = 0.0f,
    .wind = {0.0f, 0.0f, 0.0f},
    .curve = sRedCurve,
    .curveCount = 2,
    .alphaScale = 1.0f,
    .sizeScale = 2.0f,
};
// These stay zeroed until xAntennaInit copies the red settings into them and swaps in their
// curves.
xAntennaSparkSettings sAntennaSparksGreen;
xAntennaSparkSettings sAntennaSparksYellow;

void xAntennaSetGameHooks(const xAntennaGameHooks& hooks) {
    sHooks = hooks;
}

void xAntennaInit() {
    xAntennaRemoveAll();
    sAntennaSparksGreen = sAntennaSparksRed;
    sAntennaSparksGreen.curve = sGreenCurve;
    sAntennaSparksYellow = sAntennaSparksRed;
    sAntennaSparksYellow.curve = sYellowCurve;
}

void xAntennaScenePostInit() {}

void xAntennaSceneInit() {
    sAntennaTex = static_cast<RwTexture*>(
        xSTFindAssetOfType(XANTENNA_TEXTURE_ID, xFourCC('R', 'W', 'T', 'X'), nullptr));
    // Asks for particle kind 38, the kind all three spark settings use.
    if (sHooks.partyInvite)
        sHooks.partyInvite(38);
}

void xAntennaSceneReset() {
    for (xAntenna& a : sAntennaList) {
        if (a.owner == nullptr)
            continue;
        a.vel = {0.0f, 0.0f, 0.0f};
        // When the chain no longer fits the model, only the velocity and pull are reset and the
        // tip stays where it was.
        if (const xModelInstance* m = chainModel(a))
            xMat4x3Toworld(&a.tip, &m->Mat[0], &m->Mat[a.first + 1].pos);
        a.travel = 1.0f;
        a.pull_len = 0.0f;
    }
}

// The first float is ignored, and f is only stored.
void xAntennaAddAntenna(xEnt* owner, float, float f, int32_t first, int32_t last, bool noFx) {
    // A chain outside the owner's matrices would be read and bent out of range.
    if (owner == nullptr || owner->model == nullptr || first < 0 || last < first + 1 ||
        last > owner->model->BoneCount)
        return;
    // When no entry is free the antenna is silently not added.
    for (xAntenna& a : sAntennaList) {
        if (a.owner != nullptr)
            continue;
        // Clearing the whole entry first zeroes last_tip_pos and any other field not set below.
        a = xAntenna{};
        a.owner = owner;
        a.first = first;
        a.last = last;
        a.unused = f;
        a.no_fx = noFx ? 1 : 0;
        a.vel = {0.0f, 0.0f, 0.0f};
        a.travel = 1.0f;
        a.pull_len = 0.0f;
        // A random start keeps antennas added at the same time from flashing in step.
        a.flash_timer = 1.4f * xrand_GenRandFloat();
        a.length = -1.0f; // every kept chain has a base joint: the first step measures it
        return;
    }
}

void xAntennaRemove(xEnt* owner, int32_t first, int32_t last) {
    const bool all = first < 0 || last < 0;
    for (xAntenna& a : sAntennaList) {
        // A null owner matches no entry.
        if (a.owner != owner || owner == nullptr)
            continue;
        if (all) {
            a.owner = nullptr;
        } else if (a.first == first && a.last == last) {
            a.owner = nullptr;
            return;
        }
    }
}

void xAntennaRemoveAll() {
    for (xAntenna& a : sAntennaList)
        a = xAntenna{};
    // The texture goes with the scene's assets: a frame drawn before the next scene's
    // set-up must not reach it.
    sAntennaTex = nullptr;
}

void xAntennaUpdate(float dt) {
    for (xAntenna& a : sAntennaList) {
        if (a.owner == nullptr)
            continue;
        // Inactive enemies' antennas are held at rest rather than bent.
        if (isEnemy(a.owner) && !isActiveEnemy(a.owner))
            hold(a);
        else
            step(a, dt);
    }
}

void xAntennaRender() {
    if (sAntennaTex == nullptr)
        return;
    // Glows are drawn with additive blending and no depth writes. Both are put back to alpha
    // blending with depth writes after the loop.
    RwRenderStateSet(rwRENDERSTATETEXTURERASTER, sAntennaTex->raster);
    RwRenderStateSet(rwRENDERSTATESRCBLEND, rwIntState(rwBLENDSRCALPHA));
    RwRenderStateSet(rwRENDERSTATEDESTBLEND, rwIntState(rwBLENDONE));
    RwRenderStateSet(rwRENDERSTATEZWRITEENABLE, rwIntState(0));
    for (xAntenna& a : sAntennaList) {
        if (a.owner == nullptr || a.no_fx || !isEnemy(a.owner) || !isActiveEnemy(a.owner))
            continue;
        const xModelInstance* m = chainModel(a);
        // The glow shows only while the timer is below half its reload value.
        if (m != nullptr && a.flash_timer < flashHalfPeriod(a.owner))
            drawGlow(a, *m);
    }
    RwRenderStateSet(rwRENDERSTATESRCBLEND, rwIntState(rwBLENDSRCALPHA));
    RwRenderStateSet(rwRENDERSTATEDESTBLEND, rwIntState(rwBLENDINVSRCALPHA));
    RwRenderStateSet(rwRENDERSTATEZWRITEENABLE, rwIntState(1));

    if (!cheatEnabled(5) || sHooks.emitSparks == nullptr)
        return;
    for (xAntenna& a : sAntennaList) {
        if (a.owner == nullptr || a.no_fx)
            continue;
        const bool enemy = isEnemy(a.owner);
        if (enemy && !isActiveEnemy(a.owner))
            continue;
        const xModelInstance* m = chainModel(a);
        if (m == nullptr)
            continue;
        xMat4x3 W;
        // W is the tip joint's world matrix: its position is where sparks start, and its up axis
        // is their direction.
        xMat4x3Mul(&W, &m->Mat[a.first + 1], &m->Mat[0]);
        // Non-enemies always get red sparks. Enemies get yellow for status 3 to 5, red for 7 and
        // green for anything else.
        const xAntennaSparkSettings* settings = &sAntennaSparksRed;
        if (enemy) {
            const int32_t status = simpleStatus(a.owner);
            if (status >= 3 && status <= 5)
                settings = &sAntennaSparksYellow;
            else if (status != 7)
                settings = &sAntennaSparksGreen;
        }
        sHooks.emitSparks(settings, &W.pos, &W.up, 1.0f);
    }
}
