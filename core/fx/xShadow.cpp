/*
 * Renders projected shadows: a camera draws a caster into a small texture, and that texture is
 * projected onto receiving triangles, drawn as world-space immediate-mode triangle lists.
 * xShadowCameraUpdate aims the camera along the frame set by xShadowSetLight and records the
 * caster radius in gShadowObjectRadius, which every later projection reads. Unless told to keep
 * colours, it inverts the texture so covered texels end white and free ones black.
 * xShadowVertical_FillCache gathers floor triangles from the environment collision trees, plus
 * nearby receiver entities, into an xShadowCache; xShadowVertical_DrawCache and
 * xShadowReceiveShadow project onto those triangles or onto an entity's model, sharing one batched
 * vertex buffer and the blend save and restore helpers.
 */
#include "core/fx/xShadow.h"

#include "core/base/xBase.h"
#include "core/collision/xClumpColl.h"
#include "core/collision/xCollide.h"
#include "core/collision/xGrid.h"
#include "core/collision/xQuickCull.h"
#include "core/entity/xEnt.h"
#include "core/env/xEnv.h"
#include "core/env/xJSP.h"
#include "core/fx/xShadowManager.h"
#include "core/model/xModel.h"
#include "core/scene/xScene.h"
#include "host/gfx/hostRpClump.h"
#include "host/gfx/hostRpCollision.h"
#include "host/gfx/hostRender.h"
#include "host/gfx/hostRpWorld.h"
#include "host/gfx/hostRwCamera.h"
#include "host/gfx/hostRwFrame.h"
#include "host/gfx/hostRwIm2D.h"
#include "host/gfx/hostRwIm3D.h"
#include "host/gfx/hostRwMatrix.h"
#include "host/gfx/hostRwRaster.h"
#include "host/gfx/hostRwRenderState.h"
#include "host/os/hostOS.h"
#include "platform/camera/iCamera.h"
#include "platform/env/iEnv.h"
#include "platform/mem/iMemMgr.h"
#include "platform/model/iModel.h"

#include <algorithm>
#include <cmath>

// Written by xShadowCameraUpdate and read by buildProjection, so the texture coordinates span the
// same radius the camera framed; draw after the update for the matching caster.
float gShadowObjectRadius = 1.0f;
// Nonzero lets xShadowVertical_FillCache gather environment triangles; zero leaves only entity
// receivers.
int32_t sCastEnvironment = 1;
// Set outside this file; shadowCacheEntityCB never files this entity as a receiver, so a caster
// does not receive its own shadow.
xEnt* sEntSelf = nullptr;

namespace {

xVec3 cross(const xVec3& a, const xVec3& b) {
    xVec3 o;
    xVec3Cross(&o, &a, &b);
    return o;
}

constexpr int kMaxSize = 128;
// kViewWindow times kDistanceFactor is about 1, so at the camera distance chosen in
// xShadowCameraUpdate the half-width of the view equals the caster radius.
constexpr float kViewWindow = 0.0017453310f; // tan 0.1 degrees
constexpr float kDistanceFactor = 572.95807f;
constexpr int kMaterialLimit = 8;
constexpr float kNone = 1.0e38f;
constexpr float kInside = 1e-5f;
constexpr float kOffset = 0.008f;
constexpr float kFacing = -0.00069724565f;
// kFlushAt leaves exactly one triangle of room: pending counts are multiples of three, so 477 plus
// 3 fills all 480 slots and the next emit flushes first.
constexpr int kBufferVerts = 480;
constexpr int kFlushAt = 477;

RwCamera* ShadowCamera = nullptr;
RwRaster* ShadowCameraRaster = nullptr;
RwRaster* sShadowDepthRaster = nullptr;
RpWorld* sShadowWorld = nullptr;
// The camera and its rasters lie in the console's memory, which a power-on lays out anew:
// forget them there, destroy nothing (the rasters' pixels go with the power-on).
const bool sPowerOnHooked = hostAddPowerOnHook([] {
    ShadowCamera = nullptr;
    ShadowCameraRaster = nullptr;
    sShadowDepthRaster = nullptr;
    sShadowWorld = nullptr;
});

RwIm3DVertex gRenderBuffer[kBufferVerts];
int sPending = 0;

// Whether every texel of the shadow texture's outer ring is black, as the last render left
// it. Clamped addressing repeats that ring outside the projected square, where darkening by
// black changes nothing: a projection that darkens with the shadow texture then draws only
// what lies over the square.
bool sBorderBlack = false;

xVec3 vecOf(const RwV3d& v) {
    return {v.x, v.y, v.z};
}

const RwMatrix* asRw(const xMat4x3* m) {
    return reinterpret_cast<const RwMatrix*>(m);
}

// Detaches the world, rasters and frame from the camera and destroys each itself, then clears
// every pointer and sBorderBlack so squareOnly fails until a new render checks the ring again.
// Safe to call when nothing exists, which xShadowInit relies on.
void destroyCamera() {
    if (ShadowCamera != nullptr) {
        if (sShadowWorld != nullptr)
            RpWorldRemoveCamera(sShadowWorld, ShadowCamera);
        RwCameraSetRaster(ShadowCamera, nullptr);
        RwCameraSetZRaster(ShadowCamera, nullptr);
        if (RwFrame* f = RwCameraGetFrame(ShadowCamera)) {
            RwCameraSetFrame(ShadowCamera, nullptr);
            RwFrameDestroy(f);
        }
        RwCameraDestroy(ShadowCamera);
    }
    if (ShadowCameraRaster != nullptr)
        RwRasterDestroy(ShadowCameraRaster);
    if (sShadowDepthRaster != nullptr)
        RwRasterDestroy(sShadowDepthRaster);
    ShadowCamera = nullptr;
    ShadowCameraRaster = nullptr;
    sShadowDepthRaster = nullptr;
    sShadowWorld = nullptr;
    sBorderBlack = false;
}

// Turns every colour c of the camera's picture into 1 - c.
void InvertRaster(RwCamera* camera) {
    RwRaster* r = RwCameraGetRaster(camera);
    if (r == nullptr)
        return;
    // A full-target quad with texturing off, so the source colour is the white vertex colour;
    // factors INVDESTCOLOR and ZERO give 1 times (1 - dst) plus 0, and for alpha 0 becomes 1.
    // Depth test is off so the quad also covers texels the caster wrote depth to.
    const float w = static_cast<float>(r->width), h = static_cast<float>(r->height);
    RwRenderStateSet(rwRENDERSTATEZTESTENABLE, rwIntState(0));
    RwRenderStateSet(rwRENDERSTATETEXTURERASTER, nullptr);
    RwRenderStateSet(rwRENDERSTATEVERTEXALPHAENABLE, rwIntState(1));
    RwRenderStateSet(rwRENDERSTATESRCBLEND, rwIntState(rwBLENDINVDESTCOLOR));
    RwRenderStateSet(rwRENDERSTATEDESTBLEND, rwIntState(rwBLENDZERO));
    RwIm2DVertex v[4] = {};
    const float xs[4] = {0.0f, 0.0f, w, w};
    const float ys[4] = {0.0f, h, 0.0f, h};
    for (int i = 0; i < 4; i++) {
        RwIm2DVertexSetScreenX(&v[i], xs[i]);
        RwIm2DVertexSetScreenY(&v[i], ys[i]);
        RwIm2DVertexSetScreenZ(&v[i], RwIm2DGetNearScreenZ());
        RwIm2DVertexSetRecipCameraZ(&v[i], 1.0f);
        RwIm2DVertexSetIntRGBA(&v[i], 255, 255, 255, 255);
    }
    RwIm2DRenderPrimitive(rwPRIMTYPETRISTRIP, v, 4);
    // Puts back the depth test and ordinary alpha blending that the rest of the caster pass
    // expects.
    RwRenderStateSet(rwRENDERSTATEZTESTENABLE, rwIntState(1));
    RwRenderStateSet(rwRENDERSTATEDESTBLEND, rwIntState(rwBLENDINVSRCALPHA));
    RwRenderStateSet(rwRENDERSTATESRCBLEND, rwIntState(rwBLENDSRCALPHA));
}

// ---- Fill ---------------------------------------------------------------------------------

struct FillState {
    // Shared by the three fill callbacks; the first block is set once per fill, while geom,
    // collTree, modelMat and taken are reset for each entity with a collision tree.
    xShadowCache* cache;
    const xClumpCollBSPTree* tree;
    // Environment triangles whose normal y is below this are skipped, which also keeps the
    // division by normal y in updateHeights away from zero and negatives.
    float minNormalY;
    // Search box: radius around the centre on each side, plus depth further down; its lower y is
    // raised once the floor height is known.
    xBox box;
    // Vertical segment from the centre down to the chosen floor height, swept as a capsule of
    // radius r through entity collision trees.
    xVec3 lineStart, lineEnd;
    float r;
    // Receiver leaf walk.
    const RpGeometry* geom;
    const RpCollTree* collTree;
    const xMat4x3* modelMat;
    // Set when the leaf walk accepted any triangle; an entity with a tree is filed as a receiver
    // only then.
    bool taken;
};

// Samples five points in the xz plane: the centre and four points half a radius away along x and
// z. For radius 2 they are centre, centre plus or minus 1 in x, and centre plus or minus 1 in z.
// Each sample inside the triangle takes the triangle's plane height there, and floorHeight keeps
// the highest per sample.
void updateHeights(xShadowCache* c, const xVec3 p[3], float nx, float ny, float nz) {
    const float sx = -nx / ny, sz = -nz / ny;
    const float h = 0.5f * c->radius;
    const float ox[5] = {0.0f, h, -h, 0.0f, 0.0f};
    const float oz[5] = {0.0f, 0.0f, 0.0f, h, -h};
    for (int k = 0; k < 5; k++) {
        const float px = c->centre.x + ox[k], pz = c->centre.z + oz[k];
        bool inside = true;
        for (int e = 0; e < 3 && inside; e++) {
            const xVec3& a = p[e];
            const xVec3& b = p[(e + 1) % 3];
            // A point counts as inside when all three edge values are at most kInside, so only
            // triangles whose xz winding makes those values non-positive can raise a height; the
            // small tolerance keeps points on an edge.
            inside = (b.x - a.x) * (pz - a.z) + (a.z - b.z) * (px - a.x) <= kInside;
        }
        if (!inside)
            continue;
        // Plane height from the normal: along the plane nx dx + ny dy + nz dz = 0, so dy = sx dx +
        // sz dz with sx = -nx/ny and sz = -nz/ny.
        const float y = p[0].y + sx * (px - p[0].x) + sz * (pz - p[0].z);
        if (y > c->floorHeight[k])
            c->floorHeight[k] = y;
    }
}

RpCollisionTriangle* shadowCacheEnvCB(RpIntersection*, RpWorldSector*, RpCollisionTriangle* tri,
                                      RwReal, void* data) {
    auto* s = static_cast<FillState*>(data);
    xShadowCache* c = s->cache;
    // Returning null ends the collision walk once the polygon array is full; every other path
    // returns the triangle and carries on.
    if (c->polyCount >= XSHADOW_CACHE_POLYS)
        return nullptr;
    if (tri->normal.y < s->minNormalY)
        return tri;
    // Only triangles carrying the receiver flag in the clump tree are kept; an index outside the
    // tree is skipped, not trusted.
    if (tri->index < 0 || uint32_t(tri->index) >= s->tree->numTriangles ||
        !(s->tree->triangles[tri->index].flags & XCLUMPCOLL_TRI_RECEIVER))
        return tri;
    const xVec3 p[3] = {vecOf(*tri->vertices[0]), vecOf(*tri->vertices[1]),
                        vecOf(*tri->vertices[2])};
    xShadowPoly& poly = c->poly[c->polyCount++];
    poly.vert0 = p[0];
    poly.vert1 = p[1];
    poly.vert2 = p[2];
    poly.normX = tri->normal.x;
    poly.normY = tri->normal.y;
    poly.normZ = tri->normal.z;
    updateHeights(c, p, tri->normal.x, tri->normal.y, tri->normal.z);
    return tri;
}

// Twice the signed area of a, b and the point in the xz plane; its sign tells the side of edge a
// to b, and its size is the edge length times the point's distance from that line.
float edgeOf(const xVec3& a, const xVec3& b, float px, float pz) {
    return (b.x - a.x) * (pz - a.z) + (a.z - b.z) * (px - a.x);
}

// Visits the triangles in one collision tree leaf that the capsule walk reached. Each one is
// transformed to world space, tested against the disc of radius r around the segment's xz
// position, and if it can touch the disc it raises the cache's floor heights. It always returns 1
// so the walk goes on.
RwInt32 shadowCacheLeafCB(RwInt32 count, RwInt32 first, void* data) {
    auto* s = static_cast<FillState*>(data);
    const RpGeometry* g = s->geom;
    const RpMorphTarget* mt = RpGeometryGetMorphTarget(g, 0);
    if (mt == nullptr || mt->verts == nullptr || g->triangles == nullptr)
        return 1;
    const float px = s->lineStart.x, pz = s->lineStart.z, r2 = s->r * s->r;
    for (RwInt32 i = 0; i < count; i++) {
        const RwInt32 slot = first + i;
        RwInt32 t = slot;
        // The tree's map, when present, turns a leaf slot into a geometry triangle index.
        if (s->collTree->map != nullptr)
            t = s->collTree->map[slot];
        if (t < 0 || t >= g->numTriangles)
            continue;
        const RpTriangle& tri = g->triangles[t];
        xVec3 p[3];
        bool ok = true;
        for (int k = 0; k < 3; k++) {
            if (tri.vertIndex[k] >= g->numVertices) {
                ok = false;
                break;
            }
            const xVec3 local = vecOf(mt->verts[tri.vertIndex[k]]);
            xMat4x3Toworld(&p[k], s->modelMat, &local);
        }
        if (!ok)
            continue;
        bool outside = false;
        for (int e = 0; e < 3 && !outside; e++) {
            const xVec3& a = p[e];
            const xVec3& b = p[(e + 1) % 3];
            const float v = edgeOf(a, b, px, pz);
            const float ex = b.x - a.x, ez = b.z - a.z;
            // Outside one edge by at least r: v squared at least edge length squared times r
            // squared. With an edge of length 4, r = 1 and v = 5, 25 >= 16, so the distance is
            // 1.25 and the triangle is skipped.
            outside = v > 0.0f && v * v >= (ex * ex + ez * ez) * r2;
        }
        for (int e = 0; e < 3 && !outside; e++) {
            const xVec3& a = p[e];
            const xVec3& b = p[(e + 1) % 3];
            const xVec3& cc = p[(e + 2) % 3];
            const float dx = px - a.x, dz = pz - a.z;
            // Outside a corner: the point lies behind both edges leaving vertex a and more than r
            // from it, so no part of the triangle is within r.
            outside = (b.x - a.x) * dx + (b.z - a.z) * dz < 0.0f &&
                      (cc.x - a.x) * dx + (cc.z - a.z) * dz < 0.0f && dx * dx + dz * dz > r2;
        }
        if (outside)
            continue;
        s->taken = true;
        xVec3 n = cross(p[1] - p[0], p[2] - p[0]);
        const float l = std::sqrt(n.x * n.x + n.y * n.y + n.z * n.z);
        if (l > 0.0f)
            n = n * (1.0f / l);
        // Near-vertical faces get a small positive normal y so updateHeights never divides by zero
        // or flips the slope.
        if (std::fabs(n.y) <= kInside)
            n.y = kInside;
        updateHeights(s->cache, p, n.x, n.y, n.z);
    }
    return 1;
}

// Overlap of an entity's bound with the search box: sphere and oriented box go through the
// collision tests (an oriented box without a matrix never touches), an axis box uses strict
// interval overlap, and any other bound type counts as not touching.
bool boundTouches(const xEnt* ent, const xBox& box) {
    const xBound& b = ent->bound;
    xCollis coll{};
    switch (b.type) {
    case XBOUND_TYPE_SPHERE: {
        xSphere s;
        s.center = b.sph.center;
        s.r = b.sph.r;
        return xBoxHitsSphere(&box, &s, &coll) != 0;
    }
    case XBOUND_TYPE_OBB:
        return b.mat != nullptr && xBoxHitsObb(&box, &b.box.box, b.mat, &coll) != 0;
    case XBOUND_TYPE_BOX: {
        const xBox& o = b.box.box;
        return box.lower.x < o.upper.x && o.lower.x < box.upper.x && box.lower.y < o.upper.y &&
               o.lower.y < box.upper.y && box.lower.z < o.upper.z && o.lower.z < box.upper.z;
    }
    default:
        return false;
    }
}

int shadowCacheEntityCB(xEnt* ent, void* data) {
    auto* s = static_cast<FillState*>(data);
    xShadowCache* c = s->cache;
    // Entities without XBASE_KEEP are passed over; return value 1 keeps the grid walk going, and
    // only a full receiver list returns 0.
    if (!(ent->base.baseFlags & XBASE_KEEP))
        return 1;
    if (c->entCount >= XSHADOW_CACHE_RECEIVERS)
        return 0;
    if (ent == sEntSelf)
        return 1;
    for (int i = 0; i < c->entCount; i++)
        if (c->ent[i] == ent)
            return 1; // filed in more than one grid
    if (!boundTouches(ent, s->box))
        return 1;
    xModelInstance* model = ent->collModel != nullptr ? ent->collModel : ent->model;
    RpGeometry* geom =
        model != nullptr && model->Atomic != nullptr ? RpAtomicGetGeometry(model->Atomic) : nullptr;
    RpCollTree* tree = geom != nullptr ? RpCollisionGeometryGetTree(geom) : nullptr;
    // Large models (bound radius over 2) with a collision tree must have a triangle near the
    // segment. The segment goes into model space through the inverse matrix, and the capsule
    // radius is multiplied by the length of that inverse's right axis to match the model's scale.
    // Smaller or tree-less entities are filed on the bound test alone.
    if (model != nullptr && tree != nullptr && iModelGetBoundRadius(model->Atomic) > 2.0f) {
        RwMatrix inv;
        RwMatrixInvert(&inv, asRw(model->Mat));
        const xMat4x3* im = reinterpret_cast<const xMat4x3*>(&inv);
        xVec3 a, b;
        xMat4x3Toworld(&a, im, &s->lineStart);
        xMat4x3Toworld(&b, im, &s->lineEnd);
        RwLine line = {{a.x, a.y, a.z}, {b.x, b.y, b.z}};
        const float scale = xVec3Length(&im->right);
        s->geom = geom;
        s->collTree = tree;
        s->modelMat = model->Mat;
        s->taken = false;
        RpCollTreeForAllCapsuleIntsec(tree, &line, s->r * scale, shadowCacheLeafCB, s);
        if (!s->taken)
            return 1;
    }
    c->ent[c->entCount++] = ent;
    return 1;
}

// ---- Projection ---------------------------------------------------------------------------

struct Projection {
    // World to texture: u and v come from the projector's x and y, mapped so plus or minus the
    // object radius spans 1 to 0, and w is depth along the projector scaled by 1/(fade + radius),
    // negative behind it.
    RwMatrix P;
    xVec3 at;
    // Vertex grey level and alpha, 255 times the magnitude of opacity; opacity 0.5 gives 127.
    uint8_t colour;
};

// Uses the given projector frame, or the shadow camera's world frame when none is given, and fails
// only when neither exists.
bool buildProjection(Projection& pr, RwMatrixTag* projector, float fade, float opacity) {
    const RwMatrix* M = projector;
    if (M == nullptr) {
        if (ShadowCamera == nullptr)
            return false;
        RwFrame* f = RwCameraGetFrame(ShadowCamera);
        if (f == nullptr)
            return false;
        M = RwFrameGetLTM(f);
    }
    pr.at = {M->at.x, M->at.y, M->at.z};
    const float R = gShadowObjectRadius;
    RwMatrix inv;
    RwMatrixInvert(&inv, M);
    // Scaling each row's x, y and z scales the u, v and w that project computes. With R = 2, sx =
    // -0.25, so a point at projector x = 2 gives u = -0.5 + 0.5 = 0, x = -2 gives 1, and x = 0
    // gives 0.5.
    const float sx = -0.5f / R, sy = -0.5f / R, sz = 1.0f / (fade + R);
    auto scaleCol = [&](RwV3d& row) {
        row.x *= sx;
        row.y *= sy;
        row.z *= sz;
    };
    scaleCol(inv.right);
    scaleCol(inv.up);
    scaleCol(inv.at);
    scaleCol(inv.pos);
    inv.pos.x += 0.5f;
    inv.pos.y += 0.5f;
    pr.P = inv;
    pr.colour = static_cast<uint8_t>(255.0f * std::fabs(opacity));
    return true;
}

void project(const Projection& pr, const xVec3& p, float& u, float& v, float& w) {
    const RwMatrix& m = pr.P;
    u = p.x * m.right.x + p.y * m.up.x + p.z * m.at.x + m.pos.x;
    v = p.x * m.right.y + p.y * m.up.y + p.z * m.at.y + m.pos.y;
    w = p.x * m.right.z + p.y * m.up.z + p.z * m.at.z + m.pos.z;
}

struct SavedBlend {
    // Render states setBlend replaces, kept so restoreBlend can put back all but the blend
    // factors.
    RwInt32 src, dst, fog, address, vertexAlpha, zWrite;
    RwRaster* texture;
};

// Mode 1 alpha-blends the texture over the scene, swapping the factors for negative opacity. Other
// modes multiply the scene: the destination is scaled by one minus the source colour, so white
// texels at full vertex grey darken most, and negative opacity scales by the colour itself.
// Texture addressing is clamped, which squareOnly depends on.
SavedBlend setBlend(int mode, float opacity, RwRaster* raster) {
    SavedBlend s{};
    RwRenderStateGet(rwRENDERSTATESRCBLEND, &s.src);
    RwRenderStateGet(rwRENDERSTATEDESTBLEND, &s.dst);
    RwRenderStateGet(rwRENDERSTATEFOGENABLE, &s.fog);
    RwRenderStateGet(rwRENDERSTATETEXTUREADDRESS, &s.address);
    RwRenderStateGet(rwRENDERSTATEVERTEXALPHAENABLE, &s.vertexAlpha);
    RwRenderStateGet(rwRENDERSTATEZWRITEENABLE, &s.zWrite);
    RwRenderStateGet(rwRENDERSTATETEXTURERASTER, &s.texture);
    RwRenderStateSet(rwRENDERSTATETEXTURERASTER, raster);
    RwRenderStateSet(rwRENDERSTATETEXTUREADDRESS, rwIntState(rwTEXTUREADDRESSCLAMP));
    RwRenderStateSet(rwRENDERSTATEVERTEXALPHAENABLE, rwIntState(1));
    RwRenderStateSet(rwRENDERSTATEFOGENABLE, rwIntState(0));
    RwInt32 src, dst;
    if (mode == 1) {
        src = opacity >= 0.0f ? rwBLENDSRCALPHA : rwBLENDINVSRCALPHA;
        dst = opacity >= 0.0f ? rwBLENDINVSRCALPHA : rwBLENDSRCALPHA;
    } else {
        src = rwBLENDZERO;
        dst = opacity >= 0.0f ? rwBLENDINVSRCCOLOR : rwBLENDSRCCOLOR;
    }
    RwRenderStateSet(rwRENDERSTATESRCBLEND, rwIntState(src));
    RwRenderStateSet(rwRENDERSTATEDESTBLEND, rwIntState(dst));
    return s;
}

void restoreBlend(const SavedBlend& s) {
    // The blend factors go back to ordinary alpha blending rather than the saved values; fog,
    // addressing, vertex alpha, depth writes and the texture are restored as saved.
    RwRenderStateSet(rwRENDERSTATEDESTBLEND, rwIntState(rwBLENDINVSRCALPHA));
    RwRenderStateSet(rwRENDERSTATESRCBLEND, rwIntState(rwBLENDSRCALPHA));
    RwRenderStateSet(rwRENDERSTATEFOGENABLE, rwIntState(s.fog));
    RwRenderStateSet(rwRENDERSTATETEXTUREADDRESS, rwIntState(s.address));
    RwRenderStateSet(rwRENDERSTATEVERTEXALPHAENABLE, rwIntState(s.vertexAlpha));
    RwRenderStateSet(rwRENDERSTATEZWRITEENABLE, rwIntState(s.zWrite));
    RwRenderStateSet(rwRENDERSTATETEXTURERASTER, s.texture);
}

void flush() {
    // The vertices are already in world space, hence no matrix. The count resets even when the
    // transform fails, dropping that batch.
    if (sPending > 0 && RwIm3DTransform(gRenderBuffer, static_cast<RwUInt32>(sPending), nullptr,
                                        rwIM3D_VERTEXUV | rwIM3D_VERTEXXYZ | rwIM3D_VERTEXRGBA)) {
        RwIm3DRenderPrimitive(rwPRIMTYPETRILIST);
        RwIm3DEnd();
    }
    sPending = 0;
}

// Projects the triangle; false when its texture coordinates lie wholly off the texture or
// it lies wholly behind the projector.
bool projectTriangle(const Projection& pr, const xVec3 p[3], float u[3], float v[3]) {
    float w[3];
    for (int k = 0; k < 3; k++)
        project(pr, p[k], u[k], v[k], w[k]);
    // Each test rejects only when all three vertices lie past the same bound, so triangles
    // crossing the square or the projector plane are kept.
    if (w[0] < 0.0f && w[1] < 0.0f && w[2] < 0.0f)
        return false;
    if (u[0] < 0.0f && u[1] < 0.0f && u[2] < 0.0f)
        return false;
    if (u[0] > 1.0f && u[1] > 1.0f && u[2] > 1.0f)
        return false;
    if (v[0] < 0.0f && v[1] < 0.0f && v[2] < 0.0f)
        return false;
    if (v[0] > 1.0f && v[1] > 1.0f && v[2] > 1.0f)
        return false;
    return true;
}

void emit(const xVec3 p[3], const xVec3& offset, const float u[3], const float v[3], uint8_t c) {
    // Flushes before the buffer could overflow: at 477 pending there is room for exactly three
    // more.
    if (sPending > kFlushAt)
        flush();
    for (int k = 0; k < 3; k++) {
        RwIm3DVertex& vx = gRenderBuffer[sPending++];
        // Shifted by the offset given, so the decal sits slightly off the receiving surface.
        RwIm3DVertexSetPos(&vx, p[k].x + offset.x, p[k].y + offset.y, p[k].z + offset.z);
        RwIm3DVertexSetNormal(&vx, 0.0f, 1.0f, 0.0f);
        RwIm3DVertexSetRGBA(&vx, c, c, c, c);
        RwIm3DVertexSetU(&vx, u[k]);
        RwIm3DVertexSetV(&vx, v[k]);
    }
}

struct ClipVertex {
    xVec3 p;
    float u, v;
};

// The part of the triangle over the texture's square (u and v from 0 to 1), as a fan. The
// texture coordinates are affine in the world position (the projection is parallel), so
// the cut points carry them exactly.
void emitOverSquare(const xVec3 p[3], const xVec3& offset, const float u[3], const float v[3],
                    uint8_t c) {
    // Clipping a convex polygon against one line adds at most one vertex, so four planes take
    // three vertices to at most seven and eight slots suffice.
    ClipVertex poly[8], next[8];
    int n = 3;
    for (int k = 0; k < 3; k++)
        poly[k] = {p[k], u[k], v[k]};
    // Stops early once fewer than three vertices remain, which means nothing is left to draw.
    for (int plane = 0; plane < 4 && n >= 3; plane++) {
        auto inside = [plane](const ClipVertex& q) {
            switch (plane) {
            case 0:
                return q.u;
            case 1:
                return 1.0f - q.u;
            case 2:
                return q.v;
            default:
                return 1.0f - q.v;
            }
        };
        int m = 0;
        for (int i = 0; i < n; i++) {
            const ClipVertex& a = poly[i];
            const ClipVertex& b = poly[(i + 1) % n];
            const float da = inside(a), db = inside(b);
            if (da >= 0.0f)
                next[m++] = a;
            if ((da >= 0.0f) != (db >= 0.0f)) {
                // t is where the plane value reaches zero along a to b: from u = -0.5 to u = 0.5,
                // t = 0.5 and the new vertex has u = 0.
                const float t = da / (da - db);
                next[m++] = {a.p + (b.p - a.p) * t, a.u + (b.u - a.u) * t, a.v + (b.v - a.v) * t};
            }
        }
        n = m;
        for (int i = 0; i < n; i++)
            poly[i] = next[i];
    }
    // A fan of n - 2 triangles around the first vertex covers the convex result.
    for (int i = 1; i + 1 < n; i++) {
        const xVec3 q[3] = {poly[0].p, poly[i].p, poly[i + 1].p};
        const float qu[3] = {poly[0].u, poly[i].u, poly[i + 1].u};
        const float qv[3] = {poly[0].v, poly[i].v, poly[i + 1].v};
        emit(q, offset, qu, qv, c);
    }
}

// True when the projection may leave out what lies beyond the texture's square: it darkens
// (mode other than 1, opacity not negative) with the shadow texture, whose ring is black.
bool squareOnly(int mode, float opacity, const RwRaster* raster) {
    return mode != 1 && opacity >= 0.0f && raster == ShadowCameraRaster && sBorderBlack;
}

// Whether every texel of the raster's outer ring has black colour.
bool ringBlack(const RwRaster* r) {
    // Reads the pixels as four bytes per texel, row after row, and checks only the first three
    // bytes; a one-texel-wide or one-texel-high raster checks the same texels twice.
    if (r == nullptr || r->pixels == nullptr || r->width <= 0 || r->height <= 0)
        return false;
    const size_t w = static_cast<size_t>(r->width), h = static_cast<size_t>(r->height);
    auto black = [r, w](size_t x, size_t y) {
        const RwUInt8* t = r->pixels + (y * w + x) * 4;
        return t[0] == 0 && t[1] == 0 && t[2] == 0;
    };
    for (size_t x = 0; x < w; x++)
        if (!black(x, 0) || !black(x, h - 1))
            return false;
    for (size_t y = 0; y < h; y++)
        if (!black(0, y) || !black(w - 1, y))
            return false;
    return true;
}

// ---- Caster drawing -----------------------------------------------------------------------

void renderInstance(xModelInstance* m) {
    // Draws one instance untextured for the caster pass. The matrix axes are scaled by Scale for
    // the draw when Scale.x is nonzero and restored afterwards. Material textures are cleared and
    // put back only when the geometry has at most kMaterialLimit materials; larger geometries draw
    // with theirs.
    RpAtomic* atomic = m->Atomic;
    if (atomic == nullptr)
        return;
    RpGeometry* g = RpAtomicGetGeometry(atomic);
    xMat4x3 saved = m->Mat[0];
    if (m->Scale.x != 0.0f) {
        m->Mat[0].right = m->Mat[0].right * m->Scale.x;
        m->Mat[0].up = m->Mat[0].up * m->Scale.y;
        m->Mat[0].at = m->Mat[0].at * m->Scale.z;
    }
    RwTexture* textures[kMaterialLimit] = {};
    const RwInt32 nmat = g != nullptr ? RpGeometryGetNumMaterials(g) : 0;
    const bool strip = g != nullptr && nmat <= kMaterialLimit;
    if (strip)
        for (RwInt32 i = 0; i < nmat; i++) {
            RpMaterial* mat = RpGeometryGetMaterial(g, i);
            textures[i] = mat != nullptr ? mat->texture : nullptr;
            if (mat != nullptr)
                mat->texture = nullptr;
        }
    // Updates the world bounding sphere from the scaled matrix before the render call uses it.
    iModelWorldBoundSphere(atomic, asRw(m->Mat), nullptr);
    iModelRender(atomic, reinterpret_cast<RwMatrix*>(m->Mat));
    if (strip)
        for (RwInt32 i = 0; i < nmat; i++)
            if (RpMaterial* mat = RpGeometryGetMaterial(g, i))
                mat->texture = textures[i];
    m->Mat[0] = saved;
}

} // namespace

// ---- Shadow camera ------------------------------------------------------------------------

void xShadowInit() {
    // The graphics start-up runs this twice in one power-on: the second start replaces what
    // the first made instead of losing it.
    destroyCamera();
    sBorderBlack = false;
    int size = kMaxSize;
    // Halves the size until it fits within 640 by 480; 128 passes unchanged.
    while (size > 640 || size > 480)
        size /= 2;
    // Each failure below tears down whatever exists, leaving ShadowCamera null, which every other
    // entry point checks before doing anything.
    ShadowCamera = RwCameraCreate();
    if (ShadowCamera == nullptr)
        return;
    iCameraPerformRenderWareHack(ShadowCamera);
    RwFrame* frame = RwFrameCreate();
    if (frame == nullptr) {
        destroyCamera();
        return;
    }
    RwCameraSetFrame(ShadowCamera, frame);
    const RwV2d window = {kViewWindow, kViewWindow};
    RwCameraSetViewWindow(ShadowCamera, &window);
    RwCameraSetProjection(ShadowCamera, rwPERSPECTIVE);
    // Depth raster first, then the 32-bit camera texture the projections sample, both size by
    // size.
    sShadowDepthRaster = RwRasterCreate(size, size, 0, rwRASTERTYPEZBUFFER);
    if (sShadowDepthRaster == nullptr) {
        destroyCamera();
        return;
    }
    RwCameraSetZRaster(ShadowCamera, sShadowDepthRaster);
    ShadowCameraRaster = RwRasterCreate(size, size, 32, rwRASTERTYPECAMERATEXTURE);
    if (ShadowCameraRaster == nullptr) {
        destroyCamera();
        return;
    }
    RwCameraSetRaster(ShadowCamera, ShadowCameraRaster);
}

void xShadowShutdown() {
    destroyCamera();
}

RwCamera* xShadowCameraGet() {
    return ShadowCamera;
}

RwRaster* xShadowCameraRaster() {
    return ShadowCameraRaster;
}

void xShadowSetWorld(RpWorld* world) {
    // Moves the camera from the world it was in to the new one; nothing happens when there is no
    // camera or the world is unchanged.
    if (ShadowCamera == nullptr || world == sShadowWorld)
        return;
    if (sShadowWorld != nullptr)
        RpWorldRemoveCamera(sShadowWorld, ShadowCamera);
    sShadowWorld = world;
    if (world != nullptr)
        RpWorldAddCamera(world, ShadowCamera);
}

// Aims the camera frame along the direction from the given position; the direction is normalised
// unless its length is zero, and the third argument is not used.
void xShadowSetLight(xVec3* position, xVec3* direction, float) {
    if (ShadowCamera == nullptr)
        return;
    RwFrame* frame = RwCameraGetFrame(ShadowCamera);
    if (frame == nullptr)
        return;
    xVec3 dir = *direction;
    const float l = xVec3Length(&dir);
    if (l > 0.0f)
        dir = dir * (1.0f / l);
    xMat4x3 m = g_I3;
    xMat3x3LookVec(&m, &dir);
    m.pos = *position;
    RwMatrix* fm = RwFrameGetMatrix(frame);
    *fm = *asRw(&m);
    RwMatrixOrthoNormalize(fm, fm);
    RwFrameUpdateObjects(frame);
}

void xShadowCameraUpdate(void* object, void (*render)(void*), xVec3* centre, float radius,
                         int keepColours) {
    if (ShadowCamera == nullptr)
        return;
    RwFrame* frame = RwCameraGetFrame(ShadowCamera);
    if (frame == nullptr)
        return;
    // Backs the camera off along its view axis so the centre sits d = 572.96 times radius away,
    // where the view half-width equals the radius; radius 2 gives d about 1145.9, half-width about
    // 2.0, near plane d - 2 and far plane d + 2, so the whole sphere fits the depth range.
    const float d = kDistanceFactor * radius;
    RwCameraSetNearClipPlane(ShadowCamera, d - radius);
    RwCameraSetFarClipPlane(ShadowCamera, d + radius);
    RwMatrix* fm = RwFrameGetMatrix(frame);
    const xVec3 at = {fm->at.x, fm->at.y, fm->at.z};
    const xVec3 pos = *centre - at * d;
    fm->pos = {pos.x, pos.y, pos.z};
    RwFrameUpdateObjects(frame);
    gShadowObjectRadius = radius;

    RwInt32 fog = 0;
    RwRenderStateGet(rwRENDERSTATEFOGENABLE, &fog);
    RwRenderStateSet(rwRENDERSTATEFOGENABLE, rwIntState(0));

    // The caster pass needs the camera that is mid-update suspended; it is resumed at the end.
    RwCamera* previous = RwCameraGetCurrentCamera();
    if (previous != nullptr)
        RwCameraEndUpdate(previous);

    // The camera draws into a target of its own here, so the visible frame needs no saving
    // and restoring. The whole picture is cleared to transparent white, so after the
    // inversion whatever the caster leaves free (the border the clamped projection repeats
    // outside the square included) is black.
    const RwRGBA clear = {255, 255, 255, 0};
    RwCameraClear(ShadowCamera, &clear, rwCAMERACLEARIMAGE | rwCAMERACLEARZ);

    RwFrameOrthoNormalize(frame);
    // Every channel is written while the texture is made, whatever mask the frame is drawn
    // with: the inverted picture is opaque, so no alpha compare drops it when projected.
    hostRenderStates& states = hostRenderGetStates();
    const RwBool colourWrites = states.colorUpdate, alphaWrites = states.alphaUpdate;
    GXSetColorUpdate(1);
    GXSetAlphaUpdate(1);
    if (RwCameraBeginUpdateWrapper(ShadowCamera) != nullptr) {
        RwRenderStateSet(rwRENDERSTATETEXTURERASTER, nullptr);
        RwRenderStateSet(rwRENDERSTATEZWRITEENABLE, rwIntState(0));
        RwRenderStateSet(rwRENDERSTATEZTESTENABLE, rwIntState(0));
        RwRenderStateSet(rwRENDERSTATEVERTEXALPHAENABLE, rwIntState(1));
        // Unlit: whatever lights the caster's world holds and whatever colours its vertices
        // carry, what it covers becomes black (the blend keeps nothing of either side).
        if (!keepColours) {
            // ZERO and ZERO write (0, 0, 0, 0) wherever the caster covers, over the transparent
            // white clear; InvertRaster then turns covered texels white and the rest black, both
            // opaque.
            RwRenderStateSet(rwRENDERSTATESRCBLEND, rwIntState(rwBLENDZERO));
            RwRenderStateSet(rwRENDERSTATEDESTBLEND, rwIntState(rwBLENDZERO));
        }
        render(object);
        if (!keepColours)
            InvertRaster(ShadowCamera);
        RwRenderStateSet(rwRENDERSTATEZWRITEENABLE, rwIntState(1));
        RwRenderStateSet(rwRENDERSTATEZTESTENABLE, rwIntState(1));
        RwCameraEndUpdate(ShadowCamera);
        // The texture cache is refreshed before ringBlack reads the pixels and before any
        // projection samples them.
        RwGameCubeCameraTextureFlush(ShadowCameraRaster, 0);
        // Decides whether later projections may clip to the square; a failed begin leaves the
        // previous verdict in place.
        sBorderBlack = ringBlack(ShadowCameraRaster);
    }
    // Restores the colour and alpha write masks taken before the pass, then resumes the suspended
    // camera.
    GXSetColorUpdate(colourWrites);
    GXSetAlphaUpdate(alphaWrites);
    if (previous != nullptr)
        RwCameraBeginUpdateWrapper(previous);

    // Leaves ordinary depth and alpha-blend states and the saved fog setting for the rest of the
    // frame.
    RwRenderStateSet(rwRENDERSTATEZTESTENABLE, rwIntState(1));
    RwRenderStateSet(rwRENDERSTATEZWRITEENABLE, rwIntState(1));
    RwRenderStateSet(rwRENDERSTATESRCBLEND, rwIntState(rwBLENDSRCALPHA));
    RwRenderStateSet(rwRENDERSTATEDESTBLEND, rwIntState(rwBLENDINVSRCALPHA));
    RwRenderStateSet(rwRENDERSTATEFOGENABLE, rwIntState(fog));
}

void xShadowModelRender(xModelInstance* model) {
    // Walks the linked instances, drawing only bounded ones not marked hidden.
    for (xModelInstance* m = model; m != nullptr; m = m->Next)
        if ((m->Flags & XMODEL_BOUNDED) && !(m->Flags & XMODEL_HIDDEN))
            renderInstance(m);
}

// ---- Vertical cache -----------------------------------------------------------------------

void xShadowVertical_FillCache(xShadowCache* cache, xVec3* centre, float radius, float depth,
                               float minNormalY) {
    // Resets the cache, then fills it in two passes: environment floor triangles first, whose
    // sampled heights fix the floor, then receiver entities found along the segment from the
    // centre down to that floor.
    const xVec3 c = *centre;
    cache->centre = c;
    cache->radius = radius;
    cache->entCount = 0;
    cache->polyCount = 0;
    for (float& h : cache->floorHeight)
        h = -kNone;

    FillState s{};
    s.cache = cache;
    s.minNormalY = minNormalY;
    s.box.upper = {c.x + radius, c.y + radius, c.z + radius};
    s.box.lower = {c.x - radius, c.y - radius - depth, c.z - radius};

    const iEnv* env = gCurXEnv != nullptr ? gCurXEnv->geom : nullptr;
    if (sCastEnvironment && env != nullptr && env->jsp_list != nullptr) {
        for (int32_t i = 0; i < env->jsp_count; i++) {
            xJSPHeader* jsp = env->jsp_list[i];
            if (jsp == nullptr || jsp->colltree == nullptr)
                continue;
            // A visibility count of zero or less skips that collision tree; with no count array
            // every tree is searched.
            if (env->jsp_visibilityCount != nullptr && env->jsp_visibilityCount[i] <= 0)
                continue;
            RpIntersection q{};
            q.type = rpINTERSECTBOX;
            q.t.box.sup = {s.box.upper.x, s.box.upper.y, s.box.upper.z};
            q.t.box.inf = {s.box.lower.x, s.box.lower.y, s.box.lower.z};
            s.tree = jsp->colltree;
            xClumpColl_ForAllIntersections(jsp->colltree, &q, shadowCacheEnvCB, &s);
        }
    }

    float sorted[5];
    std::copy(cache->floorHeight, cache->floorHeight + 5, sorted);
    std::sort(sorted, sorted + 5);
    // The middle of the five sorted heights, so one or two stray samples cannot set the floor. If
    // three or more samples found nothing the median is the sentinel, and the floor falls back to
    // depth below the centre. It is also kept at least 0.001 below the centre.
    float h = sorted[2];
    if (h == -kNone)
        h = c.y - depth;
    h = std::min(h, c.y - 0.001f);
    // Narrows the entity search to one unit below the floor: centre y 10, radius 1, depth 20 and
    // floor 3 move the lower bound from -11 to 2.
    if (h - 1.0f > s.box.lower.y)
        s.box.lower.y = h - 1.0f;

    s.lineStart = c;
    s.lineEnd = {c.x, h, c.z};
    s.r = radius;
    xQCData qcd{};
    xQuickCullForBox(&qcd, &s.box);
    xVec3 corner = s.box.upper;
    // Entities in several grids are met more than once; shadowCacheEntityCB files each only once.
    xGridCheckPosition(&colls_grid, &corner, &qcd, shadowCacheEntityCB, &s);
    xGridCheckPosition(&colls_oso_grid, &corner, &qcd, shadowCacheEntityCB, &s);
    xGridCheckPosition(&npcs_grid, &corner, &qcd, shadowCacheEntityCB, &s);

    cache->hasEnts = cache->entCount != 0;
    cache->hasPolys = cache->polyCount != 0;
}

void xShadowVertical_DrawCache(xShadowCache* cache, float opacity, float fade, int mode,
                               RwMatrixTag* projector, RwRaster* raster) {
    Projection pr;
    if (!buildProjection(pr, projector, fade, opacity))
        return;
    if (raster == nullptr)
        raster = ShadowCameraRaster;
    const bool square = squareOnly(mode, opacity, raster);
    const SavedBlend saved = setBlend(mode, opacity, raster);
    // The shadow lies on the floor as a decal: it leaves the depth buffer as it was, so
    // nothing standing within its lift of the floor is hidden and two projections onto one
    // polygon both land.
    RwRenderStateSet(rwRENDERSTATEZWRITEENABLE, rwIntState(0));
    sPending = 0;
    for (int32_t i = 0; i < cache->polyCount && i < XSHADOW_CACHE_POLYS; i++) {
        const xShadowPoly& poly = cache->poly[i];
        const xVec3 p[3] = {poly.vert0, poly.vert1, poly.vert2};
        float u[3], v[3];
        if (!projectTriangle(pr, p, u, v))
            continue;
        // Lifts the triangle along its stored normal by kOffset before drawing.
        const xVec3 offset = xVec3{poly.normX, poly.normY, poly.normZ} * kOffset;
        if (square)
            emitOverSquare(p, offset, u, v, pr.colour);
        else
            emit(p, offset, u, v, pr.colour);
    }
    flush();
    restoreBlend(saved);
}

bool xShadowReceiveShadowSetup(xEnt* receiver) {
    // True only for a visible entity with a model, XBASE_KEEP set and a model group that is not
    // culled.
    return receiver != nullptr && receiver->model != nullptr && xEntIsVisible(receiver) &&
           (receiver->base.baseFlags & XBASE_KEEP) && !xModelCullGroup(receiver->model);
}

void xShadowReceiveShadow(xEnt* receiver, float opacity, int mode, RwMatrixTag* projector,
                          RwRaster* raster) {
    // Projects onto the entity's own model triangles with no fade, so w is depth divided by the
    // object radius; preinstanced models are left out.
    xModelInstance* model = receiver->model;
    if (model == nullptr || model->Atomic == nullptr || xModelIsPreinstanced(model))
        return;
    Projection pr;
    if (!buildProjection(pr, projector, 0.0f, opacity))
        return;
    if (raster == nullptr)
        raster = ShadowCameraRaster;
    // With this flag only the first instance receives; otherwise the whole instance chain does.
    const bool firstOnly = (receiver->physFlags & 0x40) != 0;
    const bool square = squareOnly(mode, opacity, raster);

    const xMat4x3 savedMat = model->Mat[0];
    // Scales the root matrix like renderInstance so evaluated vertices match the drawn model,
    // restoring it at the end.
    if (model->Scale.x != 0.0f) {
        model->Mat[0].right = model->Mat[0].right * model->Scale.x;
        model->Mat[0].up = model->Mat[0].up * model->Scale.y;
        model->Mat[0].at = model->Mat[0].at * model->Scale.z;
    }
    const SavedBlend saved = setBlend(mode, opacity, raster);
    RwRenderStateSet(rwRENDERSTATEZWRITEENABLE, rwIntState(0));

    // One scratch buffer sized for the largest bounded instance serves every instance, pushed once
    // and popped after the loop.
    uint32_t most = 0;
    for (xModelInstance* m = model; m != nullptr; m = firstOnly ? nullptr : m->Next)
        if ((m->Flags & XMODEL_BOUNDED) && m->Atomic != nullptr)
            most = std::max(most, iModelVertCount(m->Atomic));
    xVec3* verts =
        most != 0 ? static_cast<xVec3*>(iMemPushTemp(most * uint32_t(sizeof(xVec3)))) : nullptr;
    if (verts != nullptr) {
        for (xModelInstance* m = model; m != nullptr; m = firstOnly ? nullptr : m->Next) {
            if (!(m->Flags & XMODEL_BOUNDED) || m->Atomic == nullptr)
                continue;
            const RpGeometry* g = RpAtomicGetGeometry(m->Atomic);
            // Evaluates the instance's vertices through its matrix; triangles indexing at or past
            // the returned count are skipped.
            const uint32_t nv = iModelVertEval(m->Atomic, 0, most,
                                               reinterpret_cast<RwMatrix*>(m->Mat), nullptr, verts);
            if (g == nullptr || g->triangles == nullptr)
                continue;
            sPending = 0;
            for (RwInt32 t = 0; t < g->numTriangles; t++) {
                const RpTriangle& tri = g->triangles[t];
                if (tri.vertIndex[0] >= nv || tri.vertIndex[1] >= nv || tri.vertIndex[2] >= nv)
                    continue;
                const xVec3 p[3] = {verts[tri.vertIndex[0]], verts[tri.vertIndex[1]],
                                    verts[tri.vertIndex[2]]};
                float u[3], v[3];
                if (!projectTriangle(pr, p, u, v))
                    continue;
                const xVec3 n = cross(p[1] - p[0], p[2] - p[0]);
                float L = std::sqrt(n.x * n.x + n.y * n.y + n.z * n.z);
                // Degenerate triangles get a tiny length so the division stays finite.
                if (std::fabs(L) < kInside)
                    L = L < 0.0f ? -kInside : kInside;
                const xVec3 offset = n * (kOffset / L);
                // The offset is the unit normal times kOffset; its dot product with the
                // projector's forward axis must be at most kFacing, so only faces turned towards
                // the projector by more than a small margin receive the shadow.
                if (offset.x * pr.at.x + offset.y * pr.at.y + offset.z * pr.at.z > kFacing)
                    continue;
                if (square)
                    emitOverSquare(p, offset, u, v, pr.colour);
                else
                    emit(p, offset, u, v, pr.colour);
            }
            // Each instance's batch is drawn before the next instance resets the pending count.
            flush();
        }
        iMemPopTemp(verts);
    }
    restoreBlend(saved);
    model->Mat[0] = savedMat;
}

void xShadow_ListAdd(xEnt* ent) {
    // Hands the entity to the shadow manager's list.
    xShadowManager_Add(ent);
}
