/*
 * Animates and draws the lasso rope. zLasso_InitTimer or zLasso_ResetTimer starts a timed phase.
 * Each frame zLasso_Update then moves radius, centre, axis and slack from their start values to
 * their end values, or applies the follow and slack rules chosen by the flag bits; it also places
 * the honda on the loop and records the anchor in a five-entry history. zLasso_Render reads that
 * history, the honda and the loop, builds one triangle strip of a thin three-sided tube, and
 * stores the rope length that the next update's slack rule reads. zLasso_Init must run first,
 * since it places the vertex array every render writes.
 */
#include "game/player/zLasso.h"

#include "core/entity/xEnt.h"
#include "core/math/xMath.h"
#include "core/math/xVec3.h"
#include "core/model/xModel.h"
#include "core/pack/xST.h"
#include "core/render/xRenderBuffer.h"
#include "core/str/xString.h"
#include "core/util/xUtil.h"
#include "game/player/zQelTongue.h"
#include "game/player/zRopeMath.h"
#include "host/gfx/hostRwIm3D.h"
#include "host/gfx/hostRwRaster.h"
#include "host/gfx/hostRwRenderState.h"

#include <cmath>

zLasso* sLasso = nullptr;
RwRaster* sLassoRaster = nullptr;
RwIm3DVertex* lnverts = nullptr;

namespace {

using zRopeMath::cross;
using zRopeMath::dot;
using zRopeMath::rowMul;
using zRopeMath::unit;

// Distance from the rope's centre line to each of the three cross-section corners, so the tube is
// a triangle 0.025 units from axis to corner.
constexpr float ROPE_RADIUS = 0.025f;
constexpr float TWO_PI = 6.2831855f;
// The loop is drawn as this many straight pieces, each turned TWO_PI / LOOP_PIECES about the
// loop's axis.
constexpr int32_t LOOP_PIECES = 15;
// The vertex array sits this far into the render scratch array.
constexpr uint32_t LNVERTS_OFFSET = 1920;
// Fails the build if LASSO_MAX_VERTS vertices starting at LNVERTS_OFFSET would run past
// RENDER_ARR_SIZE.
static_assert(LNVERTS_OFFSET + LASSO_MAX_VERTS * sizeof(RwIm3DVertex) <= RENDER_ARR_SIZE);

// Zeroed at the start of each render, so an early return reports 0.
int32_t sLastVertCount = 0;

// Evaluates the anchor tag through the lasso model's matrix into world space; gives the zero
// vector when the model, its matrix or the atomic is missing.
xVec3 anchorWorld(const zLasso* lasso, RpAtomic* atomic) {
    xVec3 out = {};
    if (lasso->model != nullptr && atomic != nullptr && lasso->model->Mat != nullptr)
        iModelTagEval(atomic, &lasso->anchorTag, reinterpret_cast<RwMatrix*>(lasso->model->Mat),
                      &out);
    return out;
}

xVec3 modelPos(const zLasso* lasso) {
    return lasso->model != nullptr && lasso->model->Mat != nullptr ? lasso->model->Mat->pos
                                                                   : xVec3{};
}

// Slack grows by twice the amount the rope shortened between the last two renders, loses 0.6 a
// second, and is clamped to 0..1. Example: slack 0.5, lengths 2.0 then 1.9, dt 1/30 gives 0.5 +
// 0.2 - 0.02 = 0.68; a rope that lengthens loses slack instead.
void integrateSlack(zLasso* lasso, float dt) {
    float s = lasso->slack + 2.0f * (lasso->ropeLengthPrev - lasso->ropeLength) - 0.6f * dt;
    lasso->slack = s < 0.0f ? 0.0f : (s > 1.0f ? 1.0f : s);
}

// Moves the centre by a fifth of how far the anchor has moved since the oldest history sample, so
// the loop trails the anchor rather than jumping with it.
void followAnchor(zLasso* lasso, const xVec3& a) {
    lasso->center += (a - lasso->anchorHistory[lasso->historyIndex[4]]) * 0.2f;
}

void vert(RwIm3DVertex* v, const xVec3& p, float u, float tv) {
    RwIm3DVertexSetPos(v, p.x, p.y, p.z);
    RwIm3DVertexSetRGBA(v, 255, 255, 255, 255);
    RwIm3DVertexSetU(v, u);
    RwIm3DVertexSetV(v, tv);
}

// The eight vertices of one piece: vertex 2 of both rings, then each pair k = 0, 1, 2.
int32_t emitPiece(int32_t n, const xVec3* prev, const xVec3* cur, float u, float du) {
    // Returns n + 8. The ring order 2, 0, 1, 2 closes the tube within one strip; V runs 0, 1/3,
    // 2/3 around it, and U is u on the previous ring and u + du on the current one.
    vert(&lnverts[n++], prev[2], u, 2.0f / 3.0f);
    vert(&lnverts[n++], cur[2], u + du, 2.0f / 3.0f);
    for (int32_t k = 0; k < 3; k++) {
        vert(&lnverts[n++], prev[k], u, k / 3.0f);
        vert(&lnverts[n++], cur[k], u + du, k / 3.0f);
    }
    return n;
}

} // namespace

void zLasso_Init(zLasso* lasso, xModelInstance* model, float x, float y, float z) {
    lasso->tongueMode = 0;
    // The rope texture is looked up again whenever the tongue's raster was kept: that raster
    // belongs to a character model that may be gone by now.
    sLassoRaster = nullptr;
    const RwTexture* tex = static_cast<const RwTexture*>(
        xSTFindAssetOfType(xStrHash("rope"), xFourCC('R', 'W', 'T', 'X'), nullptr));
    sLassoRaster = tex != nullptr ? tex->raster : nullptr;
    if (model != nullptr && model->Atomic != nullptr)
        iModelTagSetup(&lasso->anchorTag, model->Atomic, x, y, z);
    else
        lasso->anchorTag = {};
    lasso->model = model;
    // Every render writes here, so zLasso_Render returns without drawing while this is still null.
    lnverts = reinterpret_cast<RwIm3DVertex*>(gRenderArr + LNVERTS_OFFSET);
}

// Starts from rest: radius and slack 0, the loop centred on the anchor with the honda at its
// centre, axis straight up. All five history entries hold the same sample and the indices run
// 0..4, so followAnchor sees no movement until new samples arrive.
void zLasso_InitTimer(zLasso* lasso, float secs) {
    if (lasso == nullptr)
        return;
    lasso->secsTotal = lasso->secsLeft = secs;
    lasso->radiusStart = lasso->radiusEnd = lasso->radius = 0.0f;
    lasso->slackStart = lasso->slackEnd = lasso->slack = 0.0f;
    lasso->playerPos = modelPos(lasso);
    RpAtomic* atomic = lasso->model != nullptr ? lasso->model->Atomic : nullptr;
    lasso->center = anchorWorld(lasso, atomic) - lasso->playerPos;
    lasso->honda = lasso->center;
    lasso->ropeLength = lasso->ropeLengthPrev = 0.0f;
    lasso->axisStart = lasso->axisEnd = lasso->axis = xVec3{0.0f, 1.0f, 0.0f};
    for (int32_t i = 0; i < 5; i++) {
        lasso->anchorHistory[i] = lasso->center;
        lasso->historyIndex[i] = static_cast<uint8_t>(i);
    }
}

// Start and end both take the current values, so the phase holds the rope still until a caller
// writes end values. centerStart is stored in world space because the update subtracts each
// frame's player position when it interpolates.
void zLasso_ResetTimer(zLasso* lasso, float secs) {
    if (lasso == nullptr)
        return;
    lasso->secsTotal = lasso->secsLeft = secs;
    lasso->radiusStart = lasso->radiusEnd = lasso->radius;
    lasso->slackStart = lasso->slackEnd = lasso->slack;
    lasso->axisStart = lasso->axisEnd = lasso->axis;
    lasso->centerStart = lasso->center + lasso->playerPos;
}

void nonfizzicalHonda(zLasso* lasso, float, xVec3* a) {
    // Drops the part of the anchor's offset that lies along the axis and scales the rest to the
    // radius, giving the circle point nearest the anchor. Example: centre 0, axis (0,1,0), anchor
    // (3,4,0), radius 1: v = (3,0,0), honda (1,0,0). dt is not used.
    xVec3 v = *a - lasso->center;
    v = v - lasso->axis * dot(v, lasso->axis);
    if (v.length2() < 0.00001f) {
        // The anchor lies on the loop's axis: any direction in the loop's plane will do.
        v = xVec3{lasso->axis.y, -lasso->axis.x, 0.0f};
        if (v.length2() < 0.00001f)
            v = xVec3{0.0f, lasso->axis.z, -lasso->axis.y}; // an axis along z
    }
    lasso->honda = lasso->center + v * (lasso->radius / v.length());
}

void zLasso_Update(zLasso* lasso, xEnt* player, float dt) {
    if (lasso == nullptr)
        return;
    RpAtomic* atomic =
        player != nullptr && player->model != nullptr ? player->model->Atomic : nullptr;
    // The tag is evaluated with the player's atomic but the lasso model's matrix. a is the anchor
    // relative to this frame's player position, which falls back to the lasso model's position
    // when the player has no matrix.
    const xVec3 anchor = anchorWorld(lasso, atomic);
    lasso->playerPos =
        player != nullptr && player->model != nullptr && player->model->Mat != nullptr
            ? player->model->Mat->pos
            : modelPos(lasso);
    xVec3 a = anchor - lasso->playerPos;

    // flags is read once, so on the frame the phase ends the timed rules still run with t = 1 and
    // land exactly on the end values; the after-phase rules start on the next frame.
    const uint32_t flags = lasso->flags;
    if ((flags & LASSO_PHASE_OVER) == 0) {
        lasso->secsLeft -= dt;
        if (lasso->secsLeft < 0.0f) {
            lasso->secsLeft = 0.0f;
            lasso->flags |= LASSO_PHASE_OVER;
        }
        // t is the fraction of the phase gone, and a phase of 0 seconds jumps straight to the end.
        // Example: secsTotal 0.5, secsLeft 0.2 gives t = 0.6 and radius = 0.4 start + 0.6 end.
        const float t = lasso->secsTotal > 0.0f ? 1.0f - lasso->secsLeft / lasso->secsTotal : 1.0f;
        lasso->radius = lasso->radiusStart * (1.0f - t) + lasso->radiusEnd * t;
        if ((flags & LASSO_CENTER_FOLLOW) != 0)
            followAnchor(lasso, a);
        else
            lasso->center =
                lasso->centerStart * (1.0f - t) + lasso->centerEnd * t - lasso->playerPos;
        // Renormalised because a blend of two unit vectors is shorter than unit length.
        lasso->axis = unit(lasso->axisStart * (1.0f - t) + lasso->axisEnd * t);
        // Placed after radius, centre and axis, so the honda sits on this frame's loop.
        nonfizzicalHonda(lasso, dt, &a);
        // Integration uses the rope lengths stored by the last two renders.
        if ((flags & LASSO_SLACK_INTEG) != 0)
            integrateSlack(lasso, dt);
        else
            lasso->slack = lasso->slackStart * (1.0f - t) + lasso->slackEnd * t;
    } else {
        if ((flags & LASSO_CENTER_FOLLOW2) != 0)
            followAnchor(lasso, a);
        nonfizzicalHonda(lasso, dt, &a);
        if ((flags & LASSO_SLACK_INTEG2) != 0)
            integrateSlack(lasso, dt);
    }

    // The ring is written at decreasing slots: the oldest slot gets a, then the indices are
    // rebuilt from it. Example: writing slot 3 gives 3, 4, 0, 1, 2, so [1] is the previous frame's
    // sample and [4] = 2 is the oldest, next to go.
    const uint8_t slot = lasso->historyIndex[4];
    lasso->anchorHistory[slot] = a;
    lasso->historyIndex[0] = slot;
    for (int32_t k = 1; k < 5; k++)
        lasso->historyIndex[k] = static_cast<uint8_t>((slot + k) % 5);

    // In tongue mode the blend waits for 0.25 s of hold time, then rises 6 per second to 1, which
    // takes about a sixth of a second.
    if (lasso->tongueMode == 1) {
        if (lasso->tongueHoldTime >= 0.25f) {
            const float b = lasso->tongueBlend + 6.0f * dt;
            lasso->tongueBlend = b > 1.0f ? 1.0f : b;
        } else {
            lasso->tongueHoldTime += dt;
        }
    }
}

// For unit vectors the cross product's length is the sine of the angle between them, and asin
// returns at most a right angle; the clamp keeps rounding above 1 inside asin's domain. Example:
// (1,0,0) to (0,1,0) gives axis (0,0,1) and angle pi/2.
void vec2vecMat(xMat4x3* out, const xVec3* from, const xVec3* to) {
    xVec3 axis = cross(*from, *to);
    float s = xVec3Normalize(&axis, &axis);
    s = s > 1.0f ? 1.0f : (s < -1.0f ? -1.0f : s);
    xMat3x3RotC(out, axis.x, axis.y, axis.z, std::asin(s));
    out->pos = {};
}

int32_t zLasso_LastVertCount() {
    return sLastVertCount;
}

void zLasso_Render(zLasso* lasso) {
    // Reset first, so every early return leaves 0 for zLasso_LastVertCount.
    sLastVertCount = 0;
    if (lasso == nullptr)
        return;
    if (lasso->tongueMode == 1) {
        zQelTongue_Render(lasso);
        return;
    }
    if (lnverts == nullptr)
        return;

    RwRenderStateSet(rwRENDERSTATETEXTURERASTER, nullptr);
    RwRenderStateSet(rwRENDERSTATETEXTURERASTER, sLassoRaster);

    // h is the newest anchor sample and o the honda, both made world space with the last update's
    // player position; d becomes the unit direction from honda to anchor and L their distance.
    const xVec3 h = lasso->anchorHistory[lasso->historyIndex[0] % 5] + lasso->playerPos;
    const xVec3 o = lasso->honda + lasso->playerPos;
    xVec3 d = h - o;
    const float L = xVec3Normalize(&d, &d);
    // The length stored here is what integrateSlack reads on the next update.
    lasso->ropeLengthPrev = lasso->ropeLength;
    lasso->ropeLength = L;

    // (d.y - d.z, d.z - d.x, d.x - d.y) is d crossed with (1,1,1), so side is perpendicular to d;
    // w completes the frame, and the three offsets sit 120 degrees apart in it.
    const xVec3 side = unit(xVec3{d.y - d.z, d.z - d.x, d.x - d.y});
    const xVec3 w = cross(side, d);
    xVec3 offset[3];
    for (int32_t k = 0; k < 3; k++) {
        const float ang = TWO_PI * k / 3.0f;
        offset[k] = w * (ROPE_RADIUS * std::cos(ang)) + side * (ROPE_RADIUS * std::sin(ang));
    }
    xVec3 prev[3], cur[3];
    for (int32_t k = 0; k < 3; k++)
        prev[k] = o + offset[k];

    // The rope, from the honda to the anchor, with a travelling wave the size of the slack.
    int32_t n = 0;
    int32_t pieces = 0;
    // Pieces are L / 43 long but at least 0.2. Example: L = 4.3 gives 0.1, raised to 0.2, so there
    // are 21 full pieces and a last one of 0.1 ending exactly at h.
    float step = L / 43.0f;
    if (step < 0.2f)
        step = 0.2f;
    // U starts at TWO_PI * radius, the U span that the loop's fifteen pieces add, and drops by 1
    // whenever it passes 1.
    float u = TWO_PI * lasso->radius;
    float s = 0.0f;
    xVec3 q = o;
    // Each piece needs eight vertices; stopping once n + 10 passes LASSO_MAX_VERTS + 1 leaves room
    // for the vertex repeated after the rope.
    while (s < L && n + 10 < LASSO_MAX_VERTS + 1) {
        if (u > 1.0f)
            u -= 1.0f;
        s += step;
        float du = step;
        xVec3 end;
        if (s >= L) {
            du = L - (s - step);
            end = h;
        } else {
            q += d * step;
            const float phi = 3.1415927f * 0.75f * s;
            // The wave is zero at both ends and slack / 4 at the middle; for example, L = 4 and s
            // = 2 give 2 * 2 / 16 = 0.25 times slack. phi turns the offset around the rope as s
            // grows, so the slack shows as a helix about the straight line.
            const float e = (L - s) * s / (L * L) * lasso->slack;
            end = q + side * (e * std::sin(phi)) + w * (e * std::cos(phi));
        }
        for (int32_t k = 0; k < 3; k++)
            cur[k] = end + offset[k];
        n = emitPiece(n, prev, cur, u, du);
        pieces++;
        u += du;
        for (int32_t k = 0; k < 3; k++)
            prev[k] = cur[k];
    }
    // Repeating the last vertex, and the loop's first one below, makes zero-area triangles, so the
    // rope and the loop go out as one strip.
    vert(&lnverts[n++], prev[2], u, pieces != 0 ? 2.0f / 3.0f : 0.0f);

    // The loop: fifteen straight pieces around its circle.
    xVec3 r = lasso->honda - lasso->center;
    // r runs from the centre to the honda. turn swings the cross-section from the rope's direction
    // d to the loop's tangent at the honda, where the loop starts.
    const xVec3 tangent = unit(cross(r, lasso->axis));
    xMat4x3 turn = {};
    vec2vecMat(&turn, &d, &tangent);
    for (int32_t k = 0; k < 3; k++) {
        offset[k] = rowMul(turn, offset[k]);
        prev[k] = o + offset[k];
    }
    xMat3x3 rot = {};
    // Each loop piece turns r and the offsets by TWO_PI / 15 about the axis, so after fifteen
    // pieces the loop is back at the honda; du is a fifteenth of the circumference.
    xMat3x3RotC(&rot, lasso->axis.x, lasso->axis.y, lasso->axis.z, TWO_PI / LOOP_PIECES);
    const float du = TWO_PI * lasso->radius / LOOP_PIECES;
    const xVec3 c = lasso->center + lasso->playerPos;
    u = 0.0f;
    for (int32_t i = 0; i < LOOP_PIECES && n + (i == 0 ? 1 : 0) + 8 < LASSO_MAX_VERTS + 1; i++) {
        if (u > 1.0f)
            u -= 1.0f;
        r = rowMul(rot, r);
        for (int32_t k = 0; k < 3; k++) {
            offset[k] = rowMul(rot, offset[k]);
            cur[k] = r + offset[k] + c;
        }
        if (i == 0)
            vert(&lnverts[n++], prev[2], u, 2.0f / 3.0f);
        n = emitPiece(n, prev, cur, u, du);
        pieces++;
        u += du;
        for (int32_t k = 0; k < 3; k++)
            prev[k] = cur[k];
    }

    sLastVertCount = n;
    // Nothing is drawn without a piece, though the count is kept. RwIm3DTransform returns null on
    // failure, and then nothing is rendered.
    if (pieces == 0)
        return;
    if (RwIm3DTransform(lnverts, static_cast<RwUInt32>(n), reinterpret_cast<RwMatrix*>(&g_I3),
                        rwIM3D_VERTEXUV | rwIM3D_ALLOPAQUE | rwIM3D_VERTEXXYZ |
                            rwIM3D_VERTEXRGBA) != nullptr) {
        RwIm3DRenderPrimitive(rwPRIMTYPETRISTRIP);
        RwIm3DEnd();
    }
}
