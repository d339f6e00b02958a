/*
 * Keeps the player on slide tracks and steers it down them. Once a frame, zEntPlayerTSlideUpdate
 * shifts the on-track bit and calls SlideTrackUpdate. That function walks each nearby track
 * model's triangles through nearestTrackCB to find the nearest one. It then reads the downhill way
 * from that triangle with zEntPlayerTrackDirection. Back in the update, the on-track bits start a
 * ride on arrival. After the player leaves a track into the air, airSlow holds and then bleeds off
 * horizontal speed, using the shared tslide timers.
 */
#include "game/player/zEntPlayerSlide.h"

#include "core/collision/xBound.h"
#include "core/collision/xQuickCull.h"
#include "core/entity/xEnt.h"
#include "core/math/xMath3.h"
#include "core/model/xModel.h"
#include "game/player/zEntPlayer.h"
#include "game/zGlobals.h"
#include "host/gfx/hostRpClump.h"
#include "host/gfx/hostRpIntersect.h"
#include "host/gfx/hostRwFrame.h"

#include <cmath>

float tslide_inair_tmr = 0.0f;
float tslide_dbl_tmr = 0.0f;
uint32_t tslide_ground = 0;

namespace {

// Starting squared distance; any real candidate beats it, so the first corner or edge point found
// is taken.
constexpr float NO_TRACK = 1e38f;
// Factor on the bound radius that the best squared distance must stay under for the player to
// count as on a track.
constexpr float TRACK_REACH = 1.1f;
// Squared length, so an edge shorter than 0.001 makes the whole triangle be skipped.
constexpr float DEGENERATE_EDGE_SQ = 1e-6f;
constexpr float DEGENERATE_DET = 1e-5f;
constexpr float MIN_GRADIENT = 1e-5f;

// The hold-and-slow times, each worked out at its first use and kept for the run.
float sAirSlowEnd = -1.0f;
float sDblSlowEnd = -1.0f;

// Maps a model-space vertex into world space through the track model's matrix.
xVec3 toWorld(const xMat4x3* m, const RwV3d& v) {
    const xVec3 p = {v.x, v.y, v.z};
    xVec3 o;
    xMat4x3Toworld(&o, m, &p);
    return o;
}

// Holds the horizontal speed for `hold` seconds after take-off, then takes it down linearly
// to 0 over `slow` more.
void airSlow(xEntFrame* frame, float& timer, float hold, float slow, float& tmax, float dt) {
    // A timer at 0 is idle and is never advanced here, so it only starts when the caller sets it
    // non-zero.
    if (timer == 0.0f)
        return;
    if (timer > hold) {
        // The end time is computed once from the first tuning values seen; later calls reuse it.
        if (tmax < 0.0f)
            tmax = hold + slow;
        const float left = tmax - timer;
        if (timer < tmax && left > 0.0f) {
            // Scaling by (left - dt) / left each frame keeps speed proportional to the time left,
            // so it falls linearly. With hold 0.5 and slow 1.0, tmax is 1.5; at timer 1.0 with dt
            // 0.1, k = 0.4 / 0.5 = 0.8.
            const float k = (left - dt) / left;
            frame->velocity.x *= k;
            frame->velocity.z *= k;
        } else {
            frame->velocity.x = 0.0f;
            frame->velocity.z = 0.0f;
        }
    }
    // The timer advances during the hold too, so the slowdown begins exactly at `hold`.
    timer += dt;
}

} // namespace

RpCollisionTriangle* nearestTrackCB(RpIntersection*, RpCollisionTriangle* tri, float, void* data) {
    zTrackSearch* s = static_cast<zTrackSearch*>(data);
    if (tri == nullptr || s == nullptr || s->mat == nullptr)
        return tri;
    const xVec3& P = s->pos;
    xVec3 V[3];
    for (int i = 0; i < 3; i++)
        V[i] = toWorld(s->mat, *tri->vertices[i]);

    float c[3];
    for (int i = 0; i < 3; i++) {
        const xVec3& a = V[i];
        const xVec3& b = V[(i + 1) % 3];
        // Signed 2D cross products in the x-z plane of (P - a) and (P - b) for each edge; height
        // is ignored.
        c[i] = (P.x - a.x) * (P.z - b.z) - (P.z - a.z) * (P.x - b.x);
    }
    // All signs alike, zeros allowed, means P lies over or under the triangle when seen from
    // above, edges included.
    if ((c[0] >= 0.0f && c[1] >= 0.0f && c[2] >= 0.0f) ||
        (c[0] <= 0.0f && c[1] <= 0.0f && c[2] <= 0.0f)) {
        for (int i = 0; i < 3; i++)
            s->vert[i] = V[i];
        s->dist2 = 0.0f;
        s->triIndex = tri->index;
        s->vertIndex = -1;
        s->edgeIndex = -1;
        // Returning null ends this atomic's triangle walk. With dist2 at 0, no later candidate can
        // beat it, because the test is a strict less-than.
        s->track = s->current;
        return nullptr;
    }

    // Compares against the best over all tracks searched so far, not just this triangle.
    float best = s->dist2;
    xVec3 bestPoint = {};
    int32_t vertIndex = -1, edgeIndex = -1;
    bool found = false;
    for (int i = 0; i < 3; i++) {
        const xVec3& a = V[i];
        const xVec3 e = V[(i + 1) % 3] - a;
        const float len2 = xVec3Dot(&e, &e);
        // One short edge abandons the whole triangle, keeping the walk going.
        if (len2 < DEGENERATE_EDGE_SQ)
            return tri;
        const xVec3 pa = P - a;
        const float t = xVec3Dot(&pa, &e);
        xVec3 cand;
        int32_t vi = -1, ei = -1;
        // t is the projection of P onto the edge scaled by its squared length. A value strictly
        // inside (0, len2) gives the foot of the perpendicular; t at or before 0 gives the start
        // corner.
        if (t > 0.0f && t < len2) {
            cand = a + e * (t / len2);
            ei = i;
        } else if (t <= 0.0f) {
            cand = a;
            vi = i;
        } else {
            // Past the edge's end nothing is taken here; that corner is only considered as the
            // next edge's start.
            continue;
        }
        const xVec3 d = cand - P;
        // Full 3D distance, height included, unlike the inside test.
        const float d2 = xVec3Dot(&d, &d);
        if (d2 < best) {
            best = d2;
            bestPoint = cand;
            vertIndex = vi;
            edgeIndex = ei;
            found = true;
        }
    }
    if (found) {
        for (int i = 0; i < 3; i++)
            s->vert[i] = V[i];
        s->dist2 = best;
        s->closest = bestPoint;
        s->vertIndex = vertIndex;
        s->edgeIndex = edgeIndex;
        s->triIndex = tri->index;
        s->track = s->current;
    }
    return tri;
}

bool zEntPlayerTrackDirection(const xEnt* track, int32_t triIndex, const xVec3& P, float* dirX,
                              float* dirZ) {
    if (track == nullptr || track->model == nullptr || track->model->Atomic == nullptr ||
        track->model->Mat == nullptr)
        return false;
    const RpGeometry* g = track->model->Atomic->geometry;
    if (g == nullptr || g->triangles == nullptr || g->texCoords == nullptr ||
        g->morphTarget == nullptr || g->numMorphTargets < 1 || g->morphTarget[0].verts == nullptr ||
        triIndex < 0 || triIndex >= g->numTriangles)
        return false;
    const RpTriangle& t = g->triangles[triIndex];
    float x[3], z[3], w[3];
    for (int i = 0; i < 3; i++) {
        const RwUInt16 v = t.vertIndex[i];
        if (v >= g->numVertices)
            return false;
        const xVec3 p = toWorld(track->model->Mat, g->morphTarget[0].verts[v]);
        x[i] = p.x;
        z[i] = p.z;
        // w is the negated v coordinate, so the gradient of w points where v decreases.
        w[i] = -g->texCoords[v].v;
    }
    // w = A x + B z + C through the three corners, by Cramer's rule on rows (x, z, 1).
    const float det = x[0] * (z[1] - z[2]) - z[0] * (x[1] - x[2]) + (x[1] * z[2] - x[2] * z[1]);
    if (std::fabs(det) < DEGENERATE_DET)
        return false;
    const float A = (w[0] * (z[1] - z[2]) - z[0] * (w[1] - w[2]) + (w[1] * z[2] - w[2] * z[1])) / det;
    const float B = (x[0] * (w[1] - w[2]) - w[0] * (x[1] - x[2]) + (x[1] * w[2] - x[2] * w[1])) / det;
    const float C = (x[0] * (z[1] * w[2] - z[2] * w[1]) - z[0] * (x[1] * w[2] - x[2] * w[1]) +
                     w[0] * (x[1] * z[2] - x[2] * z[1])) /
                    det;
    // A, B and C describe a plane, so the unit differences are just A and B. With A = 0.3 and B =
    // 0.4, len is 0.5 and the direction is (0.6, 0.8).
    const float w0 = A * P.x + B * P.z + C;
    const float gx = (A * (P.x + 1.0f) + B * P.z + C) - w0;
    const float gz = (A * P.x + B * (P.z + 1.0f) + C) - w0;
    const float len = std::sqrt(gx * gx + gz * gz);
    if (len < MIN_GRADIENT)
        return false;
    *dirX = gx / len;
    *dirZ = gz / len;
    return true;
}

void SlideTrackUpdate(xEnt* ent) {
    zPlayerGlobals& p = globals.player;
    if (ent == nullptr || ent->model == nullptr || ent->model->Mat == nullptr)
        return;
    // A bound that is not a sphere gives radius 0. The search sphere is then a point, and the
    // reach test below cannot pass.
    const float r = ent->bound.type == XBOUND_TYPE_SPHERE ? ent->bound.sph.r : 0.0f;
    const xSphere sph = {ent->model->Mat->pos, 2.0f * r};
    xQCData qc;
    xQuickCullForSphere(&xqc_def_ctrl, &qc, &sph);

    zTrackSearch s = {};
    s.pos = sph.center;
    s.dist2 = NO_TRACK;
    s.triIndex = -1;
    s.vertIndex = -1;
    s.edgeIndex = -1;
    RpIntersection isx = {};
    isx.type = rpINTERSECTSPHERE;
    isx.t.sphere.center = {sph.center.x, sph.center.y, sph.center.z};
    isx.t.sphere.radius = sph.r;

    // Never reads past the fixed track array, even if the count is larger.
    const uint32_t n = p.slideTrackCount < ZPLAYER_SLIDE_TRACKS ? p.slideTrackCount
                                                                 : ZPLAYER_SLIDE_TRACKS;
    for (uint32_t i = 0; i < n; i++) {
        xEnt* track = p.slideTracks[i];
        if (track == nullptr || track->model == nullptr || track->model->Atomic == nullptr ||
            track->model->Mat == nullptr)
            continue;
        if (!xQuickCullIsects(&qc, &track->bound.qcd) ||
            !xSphereHitsBound(sph.center, sph.r, track->bound))
            continue;
        RpAtomic* atomic = track->model->Atomic;
        // The intersection walk uses the atomic's frame, so it is set to the model matrix first.
        // This keeps it in step with the matrix that nearestTrackCB uses for world positions.
        if (RwFrame* frame = RpAtomicGetFrame(atomic))
            RwFrameTransform(frame, reinterpret_cast<const RwMatrix*>(track->model->Mat),
                             rwCOMBINEREPLACE);
        s.mat = track->model->Mat;
        s.current = track;
        RpAtomicForAllIntersections(atomic, &isx, nearestTrackCB, &s);
    }

    // Compares the squared distance found against the scaled radius; also nothing is done if no
    // triangle was found.
    if (!(s.dist2 < TRACK_REACH * r) || s.triIndex < 0)
        return;
    // Only jumpState 0 with lastJumpState 0 or 1, or a nonzero jumpState with lastJumpState 1,
    // reaches the direction step.
    if (p.jumpState != 0 && p.lastJumpState != 1)
        return;
    if (p.jumpState == 0 && p.lastJumpState != 0 && p.lastJumpState != 1) {
        p.trackLanding = 1; // just landed from a jump: the landing only
        return;
    }
    float dx = 0.0f, dz = 0.0f;
    if (!zEntPlayerTrackDirection(s.track, s.triIndex, s.pos, &dx, &dz))
        return;
    p.slideDirX = dx;
    p.slideDirZ = dz;
    p.slideTrackHit = 1;
    p.slideTrackFlags |= 1;
}

void zEntPlayerTSlideUpdate(xEnt* ent, xScene*, float dt) {
    zPlayerGlobals& p = globals.player;
    p.trackLanding = 0;
    // Moves last frame's on-track bit into bit 1 and clears bit 0, so only a fresh hit in
    // SlideTrackUpdate sets it again.
    p.slideTrackFlags = (p.slideTrackFlags & 1) << 1;
    if (p.slideTrackCount != 0)
        SlideTrackUpdate(ent);
    xEntFrame* frame = ent != nullptr ? ent->frame : nullptr;
    const bool on = (p.slideTrackFlags & 1) != 0;
    const bool was = (p.slideTrackFlags & 2) != 0;
    // Arriving on a track zeroes both velocities and both air timers, and marks the ride.
    if (on && !was) {
        p.slideVel = {0.0f, 0.0f, 0.0f};
        if (frame != nullptr)
            frame->velocity = {0.0f, 0.0f, 0.0f};
        tslide_inair_tmr = 0.0f;
        tslide_dbl_tmr = 0.0f;
        tslide_ground = 1;
    } else if (!on && was) {
        if (p.jumpState != 0) {
            // Starting at dt rather than 0 is what lets airSlow run; dt 0 would leave it idle.
            tslide_inair_tmr = dt;
            tslide_dbl_tmr = 0.0f;
        }
    }
    // Standing off a track on the ground ends the ride, so a later jump gets no air slowdown.
    if (!on && p.jumpState == 0)
        tslide_ground = 0;
    // The slowdown only applies to jumps that began from a track ride.
    if (p.jumpState != 0 && tslide_ground == 1 && frame != nullptr) {
        airSlow(frame, tslide_inair_tmr, p.g.SlideAirHoldTime, p.g.SlideAirSlowTime, sAirSlowEnd,
                dt);
        airSlow(frame, tslide_dbl_tmr, p.g.SlideAirDblHoldTime, p.g.SlideAirDblSlowTime,
                sDblSlowEnd, dt);
    }
    // Any grounded frame stops the in-air timer.
    if (p.jumpState == 0)
        tslide_inair_tmr = 0.0f;
}
