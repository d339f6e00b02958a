/*
 * Draws a character's tongue as a lasso: a tip model aimed at the lasso target, and a lit tube of
 * 12-point rings joining that tip to the mouth. Init binds model tags to fixed points on the
 * mouth, teeth and tip. Render evaluates those tags each frame, places the tip, lays out control
 * points from mouth to tip, and emits the rings as one triangle strip. Render also stores the ring
 * centres and the model's right vector in file-level state, which PopOff turns into bubbles along
 * that path. Init must run before Render, because Render reads the tags and the raster that Init
 * sets.
 */
#include "game/player/zQelTongue.h"

#include "core/entity/xEnt.h"
#include "core/math/xRand.h"
#include "core/math/xVec3.h"
#include "core/model/xLightKit.h"
#include "core/model/xModel.h"
#include "core/pack/xST.h"
#include "core/str/xString.h"
#include "core/util/xUtil.h"
#include "game/fx/zParPTank.h"
#include "game/player/zLasso.h"
#include "game/render/IMLightKit.h"
#include "game/zGlobals.h"
#include "game/player/zRopeMath.h"
#include "host/gfx/hostRpClump.h"
#include "host/gfx/hostRwIm3D.h"
#include "host/gfx/hostRwRaster.h"
#include "host/gfx/hostRwRenderState.h"
#include "platform/env/iLight.h"
#include "platform/mem/iMemMgr.h"

#include <cmath>

// The tip's world matrix; lasso->tipMatrix points here. Init sets it to identity and each drawn
// frame overwrites it.
xMat4x3 sQelTongueTipMatrix = {};
// Ring centres of the last drawn tube, mouth first; a render stores at most 11 of them (one plus
// up to 10 segments).
xVec3 sQelTongueLastVec[16] = {};
// Valid entries above; Init and a pop that spawns bubbles reset it to zero.
int32_t sQelTongueLastCount = 0;
xVec3 sQelTongueLastRight = {};

namespace {

using zRopeMath::cross;
using zRopeMath::dot;
using zRopeMath::rowMul;
using zRopeMath::unit;

constexpr uint32_t ASSET_MODL = xFourCC('M', 'O', 'D', 'L');
constexpr int32_t RING = 12;
constexpr int32_t MAX_SEGS = 10;

struct Row {
    float x, y, z;
};

// The ring at the character's mouth, the ring where the tip meets the tongue, and two points
// on his teeth (only the first is used), in model space.
constexpr Row MOUTH[RING] = {
    {0.0f, 0.924f, -0.132f},   {-0.027f, 0.928f, -0.128f}, {-0.063f, 0.927f, -0.116f},
    {-0.069f, 0.91f, -0.098f}, {-0.064f, 0.899f, -0.081f}, {-0.031f, 0.885f, -0.079f},
    {0.0f, 0.88f, -0.08f},     {0.031f, 0.882f, -0.075f},  {0.061f, 0.894f, -0.081f},
    {0.07f, 0.905f, -0.098f},  {0.063f, 0.927f, -0.116f},  {0.027f, 0.928f, -0.128f}};
constexpr Row TIP[RING] = {
    {0.0f, 0.018f, -0.122f},    {-0.027f, 0.022f, -0.118f},  {-0.063f, 0.021f, -0.106f},
    {-0.069f, 0.005f, -0.088f}, {-0.064f, -0.007f, -0.072f}, {-0.031f, -0.021f, -0.07f},
    {0.0f, -0.025f, -0.071f},   {0.031f, -0.024f, -0.065f},  {0.061f, -0.012f, -0.072f},
    {0.07f, -0.001f, -0.088f},  {0.063f, 0.021f, -0.106f},   {0.027f, 0.022f, -0.118f}};
constexpr Row TEETH[2] = {{0.0f, 0.92f, 0.092f}, {0.0f, 0.92f, 0.102f}};
// The hitch point in the target model's space.
constexpr xVec3 HITCH = {0.0f, 0.0f, 0.0f};

xModelTagWithNormal sQelMouthVert[RING];
xModelTagWithNormal sQelTipVert[RING];
xModelTagWithNormal sQelTeethVert[2];

xVec3 lerp(const xVec3& a, const xVec3& b, float f) {
    return a * (1.0f - f) + b * f;
}
// A uniform value in [0, 1): a random 32-bit integer scaled by 2^-32.
float rnd() {
    return static_cast<float>(xrand_GenRandInt32()) * (1.0f / 4294967296.0f);
}

RwMatrix* rw(xMat4x3* m) {
    return reinterpret_cast<RwMatrix*>(m);
}

// Aims the distance D so that the tip, whose first ring point sits q.y off its axis, lands on
// the target: D turned about the right vector. False when it cannot be aimed.
bool aim(const xVec3& D, const xVec3& right, float qy, xVec3* out) {
    const float len = D.length();
    if (len < 0.00001f)
        return false;
    // s is the sine of the turn; e.g. qy 0.02 and len 1 give asin(0.02), about 0.02 rad. An offset
    // larger than the distance has no angle.
    const float s = qy / len;
    if (s > 1.0f || s < -1.0f)
        return false;
    xMat3x3 rot = {};
    xMat3x3RotC(&rot, right.x, right.y, right.z, -std::asin(s));
    *out = rowMul(rot, D);
    return true;
}

// A ring: 12 pairs of position and normal.
using Ring = xVec3[RING * 2];

// Fills ring for fraction f along the mouth-to-tip blend, shifted by offset p and scaled by s. For
// an in-between ring only position slots are written; CalcSegNormals supplies its normals.
void buildRing(Ring& ring, const Ring& mouth, const Ring& tip, const xVec3& p, float f, float s) {
    // At either end the mouth or tip ring is copied whole, normals included, with no offset or
    // scale; Render snaps F to exactly 0 or 1 to get this.
    if (f <= 0.0f || f >= 1.0f) {
        const Ring& src = f <= 0.0f ? mouth : tip;
        for (int32_t i = 0; i < RING * 2; i++)
            ring[i] = src[i];
        return;
    }
    for (int32_t i = 0; i < RING; i++)
        ring[i * 2] = lerp(mouth[i * 2], tip[i * 2], f) + p;
    if (s != 0.0f) {
        // Points 0 and 6 sit opposite in the ring of 12, so their midpoint is the centre; s 0.8
        // pulls each point to 80% of its distance from it.
        const xVec3 c = (ring[0] + ring[6 * 2]) * 0.5f;
        for (int32_t i = 0; i < RING; i++)
            ring[i * 2] = (ring[i * 2] - c) * s + c;
    }
}

// The colour is lit from the normal in pair[1]; the fixed UV makes the whole tongue sample one
// spot of the character's texture.
void emitVert(RwIm3DVertex* v, const IMLightKit& lk, const xVec3* pair) {
    unsigned char r = 0, g = 0, b = 0;
    IMLightKitLight(&lk, &pair[1], &r, &g, &b);
    RwIm3DVertexSetPos(v, pair[0].x, pair[0].y, pair[0].z);
    RwIm3DVertexSetRGBA(v, r, g, b, 255);
    RwIm3DVertexSetU(v, 0.95f);
    RwIm3DVertexSetV(v, 0.05f);
}

} // namespace

// Bursts the last drawn tongue into about 20 bubbles per unit of path length, capped at available.
void zQelTongue_PopOffWith(uint32_t available) {
    const int32_t count = sQelTongueLastCount < 16 ? sQelTongueLastCount : 16;
    float L = 0.0f;
    for (int32_t i = 1; i < count; i++)
        L += (sQelTongueLastVec[i] - sQelTongueLastVec[i - 1]).length();
    // Short paths return before the count is cleared, so a later call can still pop them.
    if (L < 0.1f)
        return;
    const uint32_t wanted = static_cast<uint32_t>(std::floor(20.0f * L));
    // With too few particles the density drops so bubbles still cover the whole path: L 1.5 wants
    // 30; with 12 available, density is 8 per unit and the limit is 12.
    const float density = wanted > available ? static_cast<float>(available) / L : 20.0f;
    const uint32_t limit = wanted <= available ? wanted : available;
    if (limit == 0)
        return;
    auto* block = static_cast<xVec3*>(iMemPushTemp(limit * 2 * sizeof(xVec3)));
    if (block == nullptr)
        return;
    xVec3* pos = block;
    xVec3* vel = block + limit;
    uint32_t placed = 0;
    float acc = 0.0f;
    for (int32_t i = 1; i < count && placed < limit; i++) {
        const xVec3& a = sQelTongueLastVec[i - 1];
        const xVec3& b = sQelTongueLastVec[i];
        acc += (b - a).length() * density;
        // A bubble is placed each time the running count passes 1; the test is strict, so fewer
        // than limit may be placed.
        while (acc > 1.0f && placed < limit) {
            acc -= 1.0f;
            // Each bubble lands at a random point of the segment, up to 0.06 either way along the
            // right vector plus up to 0.015 per axis, with up to 0.25 velocity per axis.
            const float side = 0.12f * (rnd() - 0.5f);
            const float f = rnd();
            xVec3 p = lerp(a, b, f) + sQelTongueLastRight * side;
            p.x += 0.03f * (rnd() - 0.5f);
            p.y += 0.03f * (rnd() - 0.5f);
            p.z += 0.03f * (rnd() - 0.5f);
            pos[placed] = p;
            vel[placed].x = 0.5f * (rnd() - 0.5f);
            vel[placed].y = 0.5f * (rnd() - 0.5f);
            vel[placed].z = 0.5f * (rnd() - 0.5f);
            placed++;
        }
    }
    if (placed != 0) {
        zParPTankSpawnBubbles(pos, vel, placed, 0.5f);
        // Cleared only after a spawn, so each drawn path pops once.
        sQelTongueLastCount = 0;
    }
    // Released in every case: a temporary block left out would lock the level heap.
    iMemPopTemp(block);
}

// Segments between teeth and tip: 4 below 0.6, one more per 0.3 of distance, 10 from 2.1; e.g. d
// 1.0 gives 6.
int32_t zQelTongue_SegCount(float d) {
    if (d < 0.6f)
        return 4;
    if (d < 0.9f)
        return 5;
    if (d < 1.2f)
        return 6;
    if (d < 1.5f)
        return 7;
    if (d < 1.8f)
        return 8;
    if (d < 2.1f)
        return 9;
    return 10;
}

// The ring width is 1 at both ends (k 0 and k n make c 1) and narrowest near the middle: at k/n
// 0.5 the angle is pi and c is 0.
float zQelTongue_SegScale(int32_t k, int32_t n, float d) {
    // g runs from 0 at d 1.75 to 1 at 3.5, so the waist thins from 0.8 to 0.45 as the tongue
    // stretches; e.g. d 1.75, k 2 of 4 gives 0.8.
    float g = (d - 1.75f) / 1.75f;
    g = g < 0.0f ? 0.0f : (g > 1.0f ? 1.0f : g);
    float c = (1.0f + std::cos(1.5f * 3.1415927f * k / n + 0.7853982f)) / 1.7071068f;
    c = c < 0.0f ? 0.0f : (c > 1.0f ? 1.0f : c);
    return (0.8f - 0.35f * g) * (1.0f - c) + c;
}

void zQelTongue_Init(zLasso* lasso, xModelInstance* model) {
    lasso->tongueMode = 0;
    lasso->tipModel =
        static_cast<RpAtomic*>(xSTFindAssetOfType(xStrHash("qeltongue_tip"), ASSET_MODL, nullptr));
    if (lasso->tipModel == nullptr)
        lasso->tipModel = static_cast<RpAtomic*>(
            xSTFindAssetOfType(xStrHash("qeltongue_tip.dff"), ASSET_MODL, nullptr));
    zQelTongue_InitWithTip(lasso, model, lasso->tipModel);
}

void zQelTongue_InitWithTip(zLasso* lasso, xModelInstance* model, RpAtomic* tip) {
    lasso->tongueMode = 0;
    lasso->tipModel = tip;
    sQelTongueTipMatrix = g_I3;
    lasso->tipMatrix = &sQelTongueTipMatrix;
    // Without a tip or a character atomic, tongueMode stays 0 and the tags and raster are left as
    // they were.
    if (lasso->tipModel == nullptr || model == nullptr || model->Atomic == nullptr)
        return;
    lasso->tongueMode = 1;

    RpAtomic* body = model->Atomic;
    for (int32_t i = 0; i < RING; i++)
        iModelTagSetup(&sQelMouthVert[i], body, MOUTH[i].x, MOUTH[i].y, MOUTH[i].z);
    // Tip tags sit exactly on tip vertices: the bound vertex's own position replaces the point.
    const RpGeometry* tipGeom = RpAtomicGetGeometry(lasso->tipModel);
    const RpMorphTarget* mt = tipGeom != nullptr ? RpGeometryGetMorphTarget(tipGeom, 0) : nullptr;
    const int32_t tipVerts = tipGeom != nullptr ? RpGeometryGetNumVertices(tipGeom) : 0;
    for (int32_t i = 0; i < RING; i++) {
        const int idx =
            iModelTagSetup(&sQelTipVert[i], lasso->tipModel, TIP[i].x, TIP[i].y, TIP[i].z);
        // The vertex index is checked against the tip's vertex count before it is read.
        if (mt != nullptr && mt->verts != nullptr && idx >= 0 && idx < tipVerts)
            sQelTipVert[i].v = {mt->verts[idx].x, mt->verts[idx].y, mt->verts[idx].z};
    }
    for (int32_t i = 0; i < 2; i++)
        iModelTagSetup(&sQelTeethVert[i], body, TEETH[i].x, TEETH[i].y, TEETH[i].z);

    // The tongue is textured from the character's own texture.
    const RpGeometry* geom = RpAtomicGetGeometry(body);
    const RpMaterial* mat = geom != nullptr && RpGeometryGetNumMaterials(geom) > 0
                                ? RpGeometryGetMaterial(geom, 0)
                                : nullptr;
    // Only the first material's texture is used; without one the raster is null.
    sLassoRaster = mat != nullptr && mat->texture != nullptr ? mat->texture->raster : nullptr;

    iModelTagSetup(&lasso->anchorTag, body, MOUTH[0].x, MOUTH[0].y, MOUTH[0].z);
    lasso->model = model;
    sQelTongueLastCount = 0;
}

// Gives each cur point the unit average of the face normals it shares with its ring neighbours
// (i+11 mod 12 is the previous one) and with the same-index points on the next and previous rings.
// A null ring drops its two faces, so the normal is one-sided.
void CalcSegNormals(xVec3* prev, xVec3* cur, xVec3* next) {
    for (int32_t i = 0; i < RING; i++) {
        const xVec3 c = cur[i * 2];
        const xVec3 l = cur[((i + 11) % RING) * 2];
        const xVec3 r = cur[((i + 1) % RING) * 2];
        xVec3 sum = {};
        if (next != nullptr) {
            const xVec3 n = next[i * 2];
            sum += unit(cross(r - c, n - c));
            sum += unit(cross(n - c, l - c));
        }
        if (prev != nullptr) {
            const xVec3 p = prev[i * 2];
            sum += unit(cross(l - c, p - c));
            sum += unit(cross(p - c, r - c));
        }
        cur[i * 2 + 1] = unit(sum);
    }
}

// Nothing is drawn without the model, its matrix, the tip, the vertex buffer, a target with a
// model matrix, or a nonzero tongueBlend.
void zQelTongue_Render(zLasso* lasso) {
    xModelInstance* model = lasso->model;
    RpAtomic* tip = lasso->tipModel;
    if (model == nullptr || model->Atomic == nullptr || model->Mat == nullptr || tip == nullptr ||
        lnverts == nullptr)
        return;
    IMLightKit lk;
    IMLightKitSetup(&lk, model->LightKit);
    RpAtomic* body = model->Atomic;
    RwMatrix* mats = rw(model->Mat);
    const xVec3 R = model->Mat->right;

    xVec3 m = {}, t = {}, q = {}, nrm = {};
    iModelTagEval(body, static_cast<const xModelTag*>(&sQelMouthVert[0]), mats, &m);
    iModelTagEval(body, static_cast<const xModelTag*>(&sQelTeethVert[0]), mats, &t);
    // q is the tip's first ring point in its own space, under the identity matrix.
    iModelTagEval(tip, static_cast<const xModelTag*>(&sQelTipVert[0]), rw(&g_I3), &q);

    const xEnt* target = globals.player.lassoTarget;
    if (target == nullptr || target->model == nullptr || target->model->Mat == nullptr)
        return;
    const xMat4x3& tm = *target->model->Mat;
    const xVec3 H = rowMul(tm, HITCH) + tm.pos;
    const float blend = lasso->tongueBlend;
    if (blend == 0.0f)
        return;

    // The tip goes from half a unit out of the mouth toward the teeth (blend 0) to the hitch point
    // (blend 1).
    const xVec3 T = (m + unit(t - m) * 0.5f) * (1.0f - blend) + H * blend;
    const xVec3 D1 = T - t;
    xVec3 a1 = {}, a2 = {};
    if (!aim(D1, R, q.y, &a1) || !aim(T - m, R, q.y, &a2))
        return;
    // The sign of the two aims' cross product along the right vector picks whether the tip follows
    // the aim from the teeth or from the mouth.
    const bool fromTeeth = dot(cross(a1, a2), R) >= 0.0f;

    xMat4x3& tmat = sQelTongueTipMatrix;
    const xVec3 at = unit(fromTeeth ? a1 : a2);
    // up and right are made square to the aim, so the tip matrix is orthonormal.
    const xVec3 up = unit(cross(at, R));
    tmat.right = cross(up, at);
    tmat.up = up;
    tmat.at = at;
    tmat.pos = T;
    tmat.flags = tmat.pad1 = tmat.pad2 = tmat.pad3 = 0;
    xVec3 tipWorld = {};
    iModelTagEval(tip, static_cast<const xModelTag*>(&sQelTipVert[0]), rw(&tmat), &tipWorld);
    if (!fromTeeth) {
        // The tongue bends at the teeth: they move onto the mouth-to-tip line.
        const float mt = (m - t).length();
        // w is the teeth's share of the path: mouth-to-teeth 0.1 and teeth-to-tip 0.9 give w 0.1.
        const float w = mt / (D1.length() + mt);
        t = lerp(m, tipWorld, w);
    }

    xLightKit_Enable(model->LightKit, gLightWorld);
    iModelWorldBoundSphere(tip, rw(&tmat), nullptr);
    iModelRender(tip, rw(&tmat));
    xLightKit_Enable(nullptr, gLightWorld);

    const float d = (t - tipWorld).length();
    const int32_t n = zQelTongue_SegCount(d);
    // These hold n+3 control points: two at the mouth, one midway to the teeth, the teeth, points
    // toward the tip, and two at the tip. n at most 10 fits 13.
    xVec3 P[MAX_SEGS + 3];
    float S[MAX_SEGS + 3];
    float F[MAX_SEGS + 3];
    P[0] = P[1] = m;
    P[2] = (m + t) * 0.5f;
    P[3] = t;
    for (int32_t k = 4; k <= n; k++) {
        // f stays below 1; e.g. n 6 gives 0.25, 0.5 and 0.75.
        const float f = static_cast<float>(k - 3) / static_cast<float>(n - 2);
        P[k] = lerp(t, tipWorld, f);
    }
    P[n + 1] = P[n + 2] = tipWorld;
    S[0] = S[1] = S[n + 1] = S[n + 2] = 1.0f;
    // S[2]..S[n] take SegScale for k 1..n-1; the end entries keep width 1.
    for (int32_t k = 1; k <= n - 1; k++)
        S[k + 1] = zQelTongue_SegScale(k, n, d);
    const xVec3 line = tipWorld - m;
    const float line2 = line.length2();
    for (int32_t k = 0; k <= n + 2; k++) {
        // Each point becomes its fraction along the mouth-to-tip line plus its offset from that
        // line, which buildRing adds back.
        float f = dot(P[k] - m, line) / line2;
        f = f > 0.999f ? 1.0f : (f < 0.001f ? 0.0f : f);
        F[k] = f;
        P[k] = P[k] - lerp(m, tipWorld, f);
    }
    // The bend at the mouth.
    const xVec3 a = m - t;
    const float alen = a.length();
    if (alen > 0.00001f) {
        const xVec3 ah = a * (1.0f / alen);
        const xVec3 b = unit(t - tipWorld);
        const xVec3 c = cross(ah, b);
        if (c.length() > 0.00001f) {
            const xVec3 p = unit(cross(c, ah));
            const float d1 = dot(ah, b), d2 = dot(p, b);
            // k grows as the teeth-to-tip direction turns away from the mouth-to-teeth one, capped
            // at 1. P2 moves up to a quarter of the mouth-to-teeth length sideways, rounding the
            // bend.
            const float k = d2 > d1 ? 1.0f : (d2 >= 0.00001f ? d2 / d1 : 0.0f);
            P[2] += p * (0.25f * k * alen);
        }
    }

    Ring mouth, tipRing;
    for (int32_t i = 0; i < RING; i++) {
        iModelTagEval(body, &sQelMouthVert[i], mats, &mouth[i * 2], &mouth[i * 2 + 1]);
        iModelTagEval(tip, &sQelTipVert[i], rw(&tmat), &tipRing[i * 2], &nrm);
        tipRing[i * 2 + 1] = nrm;
    }

    // Rings are built one ahead of drawing, in four rotating buffers.
    Ring rings[4];
    for (int32_t k = 0; k < 3; k++)
        buildRing(rings[k], mouth, tipRing, P[k], F[k], S[k]);
    // Ring 1 gets one-sided normals, since no ring precedes it in the strip.
    CalcSegNormals(nullptr, rings[1], rings[2]);
    // This records the midpoint of points 0 and 3 of ring 1; each segment adds its second ring's,
    // up to 1 + n entries.
    sQelTongueLastVec[0] = (rings[1][0] + rings[1][3 * 2]) * 0.5f;
    sQelTongueLastCount = 1;
    sQelTongueLastRight = R;

    int32_t nv = 0;
    for (int32_t j = 0; j < n; j++) {
        buildRing(rings[(j + 3) % 4], mouth, tipRing, P[j + 3], F[j + 3], S[j + 3]);
        Ring& r1 = rings[(j + 1) % 4];
        Ring& r2 = rings[(j + 2) % 4];
        // The last segment's second ring is the tip ring, which keeps its tag normals.
        if (j != n - 1)
            CalcSegNormals(r1, r2, rings[(j + 3) % 4]);
        const int32_t first = nv;
        for (int32_t i = 0; i < RING; i++) {
            emitVert(&lnverts[nv++], lk, &r1[i * 2]);
            emitVert(&lnverts[nv++], lk, &r2[i * 2]);
        }
        // Each segment is 26 vertices, the last two closing the tube. The next segment starts on
        // this one's second ring, so the joins are degenerate triangles and the tube draws as one
        // strip of 26n vertices.
        lnverts[nv++] = lnverts[first];
        lnverts[nv++] = lnverts[first + 1];
        sQelTongueLastVec[sQelTongueLastCount++] = (r2[0] + r2[3 * 2]) * 0.5f;
    }

    RwRenderStateSet(rwRENDERSTATETEXTURERASTER, sLassoRaster);
    // Positions are already in world space, hence the identity matrix; if the transform fails,
    // nothing is drawn.
    if (RwIm3DTransform(lnverts, static_cast<RwUInt32>(nv), rw(&g_I3),
                        rwIM3D_VERTEXUV | rwIM3D_ALLOPAQUE | rwIM3D_VERTEXXYZ |
                            rwIM3D_VERTEXRGBA) != nullptr) {
        RwIm3DRenderPrimitive(rwPRIMTYPETRISTRIP);
        RwIm3DEnd();
    }
}

void zQelTongue_PopOff() {
    zQelTongue_PopOffWith(zParPTankBubblesAvailable());
}
