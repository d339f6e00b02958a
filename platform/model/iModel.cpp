/*
 * Loads models from clump streams and runs them. Reading prepares each atomic's animation
 * hierarchy and bone spheres, gives every atomic of a multi-atomic clump one shared bounding
 * sphere, splits skinned geometry, and returns the first atomic to stand for the model. Rendering
 * and tag, vertex and normal evaluation take one matrix array: entry 0 is the root and entries 1
 * on are the bones. Material colour, alpha and texture changes share one save area that serves one
 * atomic at a time, so iModelResetMaterial must follow before another atomic is changed. Morphing
 * blends up to four targets into a "MORPHSTATE" cache, scratch memory or heap blocks, and swaps
 * the result into the morph target only while drawing.
 */
#include "platform/model/iModel.h"

#include "core/math/xQuat.h"
#include "core/mem/xMemMgr.h"
#include "host/gfx/hostRpClump.h"
#include "host/gfx/hostRwEngine.h"
#include "host/gfx/hostRpRender.h"
#include "host/gfx/hostRpSkin.h"
#include "host/gfx/hostRwMatrix.h"
#include "host/gfx/hostRwStream.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// Bone limit passed to RtSkinSplitAtomicSplitGeometry, so each split piece of a skinned geometry
// is drawn with at most this many bones.
constexpr RwUInt32 kSkinBoneLimit = 10;

// The atomics of the file being read, in the clump's order.
RpAtomic* sAtomics[IMODEL_MAX_ATOMICS];
// Reset by every stream read; atomics past IMODEL_MAX_ATOMICS are still prepared but not recorded,
// so they take no part in the shared sphere or the skin split.
uint32_t sAtomicCount = 0;

// Depth-first search: a child's own hierarchy is checked before its children are, and the loop
// stops at the first one found. The returned frame is just the argument.
RwFrame* findHierarchyBelow(RwFrame* frame, RpHAnimHierarchy** found) {
    for (RwFrame* c = frame->child; c && !*found; c = c->next) {
        if (c->hanimHierarchy) {
            *found = c->hanimHierarchy;
            break;
        }
        findHierarchyBelow(c, found);
    }
    return frame;
}

// Clump callback, run once per atomic in clump order. A skinned atomic without a hierarchy gets a
// new one with one node per skin bone, so skinning always has matrices. Returning the atomic keeps
// the walk going.
RpAtomic* prepareAtomic(RpAtomic* atomic, void*) {
    RpHAnimHierarchy* h = iModelGetHierarchy(atomic);
    RpSkin* skin = RpSkinGeometryGetSkin(RpAtomicGetGeometry(atomic));
    RwFrame* frame = RpAtomicGetFrame(atomic);
    if (skin && !h && frame) {
        h = RpHAnimHierarchyCreate(static_cast<RwInt32>(RpSkinGetNumBones(skin)), nullptr, nullptr,
                                   rpHANIMHIERARCHYLOCALSPACEMATRICES, 36);
        if (h)
            RpHAnimFrameSetHierarchy(frame, h);
    }
    if (h && skin)
        RpSkinAtomicSetHAnimHierarchy(atomic, h);
    if (h)
        RpHAnimHierarchySetFlags(h, rpHANIMHIERARCHYLOCALSPACEMATRICES);
    if (h && skin)
        iModelAnimBoundPrepare(atomic);
    if (sAtomicCount < IMODEL_MAX_ATOMICS)
        sAtomics[sAtomicCount++] = atomic;
    return atomic;
}

float dist(const RwV3d& a, const RwV3d& b) {
    const float dx = a.x - b.x, dy = a.y - b.y, dz = a.z - b.z;
    return std::sqrt(dx * dx + dy * dy + dz * dz);
}

// The largest length of the matrix's three axis rows.
float rowScale(const RwMatrix* m) {
    const float r2 = std::max({RwV3dDotProduct(&m->right, &m->right),
                               RwV3dDotProduct(&m->up, &m->up), RwV3dDotProduct(&m->at, &m->at)});
    return std::sqrt(r2);
}

RwV3d transformPoint(const RwV3d& p, const RwMatrix* m) {
    RwV3d o;
    RwV3dTransformPoints(&o, &p, 1, m);
    return o;
}

// The bone spheres of a geometry: count, bone indices and the spheres, checked against
// the array they sit in (file data decides them).
struct boneSpheres {
    uint32_t count = 0;
    const uint32_t* bones = nullptr;
    const float* spheres = nullptr;
};

RpUserDataArray* findVJAB(RpGeometry* g) {
    for (RwInt32 i = 0; i < RpGeometryGetUserDataArrayCount(g); i++) {
        RpUserDataArray* a = RpGeometryGetUserDataArray(g, i);
        if (a->name && std::strncmp(a->name, "VJAB", 4) == 0)
            return a;
    }
    return nullptr;
}

// The words come from the file. The counts are widened to 64 bits so that offset + 4n cannot wrap.
// Example: 20 elements, n = 3, offset = 8 passes (8 >= 5 and 8 + 12 <= 20), while offset = 4 would
// overlap the bone list and is refused.
bool readSpheres(RpUserDataArray* a, boneSpheres* out) {
    if (!a || a->format == rpSTRINGUSERDATA || a->numElements < 2)
        return false;
    const uint32_t* w = static_cast<const uint32_t*>(a->data);
    const uint64_t n = w[0], offset = w[1], total = static_cast<uint32_t>(a->numElements);
    if (n > total || offset < 2 + n || offset + 4 * n > total)
        return false;
    out->count = static_cast<uint32_t>(n);
    out->bones = w + 2;
    out->spheres = reinterpret_cast<const float*>(w + offset);
    return true;
}

// Widens the box to hold the sphere (c, r). With r = 0 it takes in a single point.
void growBox(RwBBox& box, const RwV3d& c, float r) {
    box.sup = {std::max(box.sup.x, c.x + r), std::max(box.sup.y, c.y + r),
               std::max(box.sup.z, c.z + r)};
    box.inf = {std::min(box.inf.x, c.x - r), std::min(box.inf.y, c.y - r),
               std::min(box.inf.z, c.z - r)};
}

} // namespace

// The stream reads straight from the caller's bytes, which must stay valid for the whole read.
RpAtomic* iModelFileNew(void* data, uint32_t size) {
    RwMemory mem = {static_cast<RwUInt8*>(data), size};
    return iModelStreamRead(RwStreamOpen(rwSTREAMMEMORY, rwSTREAMREAD, &mem));
}

// Takes ownership of the stream: it is closed on every path, so the caller must not close it
// again. Returns null when there is no clump chunk, the clump fails to read, or the clump has no
// atomics.
RpAtomic* iModelStreamRead(RwStream* stream) {
    if (!stream)
        return nullptr;
    if (!RwStreamFindChunk(stream, rwID_CLUMP, nullptr, nullptr)) {
        RwStreamClose(stream, nullptr);
        return nullptr;
    }
    RpClump* clump = RpClumpStreamRead(stream);
    RwStreamClose(stream, nullptr);
    if (!clump)
        return nullptr;

    // Must be reset before the walk, because prepareAtomic appends to the shared list.
    sAtomicCount = 0;
    RpClumpForAllAtomics(clump, prepareAtomic, nullptr);
    if (sAtomicCount == 0) {
        // A clump without atomics has no model to name: it goes again.
        RwFrameDestroyHierarchy(RpClumpGetFrame(clump));
        RpClumpDestroy(clump);
        return nullptr;
    }

    // All atomics get one sphere around the largest one's centre, wide enough to hold every other
    // sphere. Example: radius 2 at the origin and radius 1 at (3, 0, 0) give max(2, 1 + 3) = 4,
    // then 4.2 after the margin.
    if (sAtomicCount > 1) {
        uint32_t largest = 0;
        float largestR = -1.0f;
        for (uint32_t i = 0; i < sAtomicCount; i++) {
            const float r = RpAtomicGetBoundingSphere(sAtomics[i])->radius;
            if (r > largestR) {
                largestR = r;
                largest = i;
            }
        }
        const RwSphere big = *RpAtomicGetBoundingSphere(sAtomics[largest]);
        float r = big.radius;
        for (uint32_t i = 0; i < sAtomicCount; i++) {
            if (i == largest)
                continue;
            const RwSphere* s = RpAtomicGetBoundingSphere(sAtomics[i]);
            r = std::max(r, s->radius + dist(s->center, big.center));
        }
        r *= 1.05f;
        for (uint32_t i = 0; i < sAtomicCount; i++) {
            sAtomics[i]->boundingSphere = {big.center, r};
            // Clearing the dirty flag keeps the engine from recomputing the sphere over the value
            // just set.
            sAtomics[i]->interpolatorFlags &= ~rpINTERPOLATORDIRTYSPHERE;
        }
    }

    // Splitting comes after the spheres, so the bounds are taken from the geometry as read.
    for (uint32_t i = 0; i < sAtomicCount; i++)
        if (RpSkinGeometryGetSkin(RpAtomicGetGeometry(sAtomics[i])))
            RtSkinSplitAtomicSplitGeometry(sAtomics[i], kSkinBoneLimit);
    return sAtomics[0];
}

// Returns the atomic after `atomic` in its clump's list. Null when it has no clump, is the last
// atomic, or is not in the list.
RpAtomic* iModelFile_RWMultiAtomic(RpAtomic* atomic) {
    if (!atomic || !atomic->clump)
        return nullptr;
    RpAtomic* result = nullptr;
    bool seen = false;
    for (RpAtomic* a = atomic->clump->atomics; a; a = a->nextInClump) {
        if (seen && !result)
            result = a;
        if (a == atomic)
            seen = true;
    }
    return result;
}

// Destroys the whole frame tree from its root first, then the clump with its atomics, or the lone
// atomic when there is no clump.
void iModelUnload(RpAtomic* atomic) {
    if (!atomic)
        return;
    RpClump* clump = RpAtomicGetClump(atomic);
    RwFrame* frame = clump ? RpClumpGetFrame(clump) : RpAtomicGetFrame(atomic);
    if (frame)
        RwFrameDestroyHierarchy(RwFrameGetRoot(frame));
    if (clump)
        RpClumpDestroy(clump);
    else
        RpAtomicDestroy(atomic);
}

// The frame's own hierarchy comes first; otherwise the first one found below it.
RpHAnimHierarchy* iModelGetHierarchy(RpAtomic* atomic) {
    RwFrame* frame = RpAtomicGetFrame(atomic);
    if (!frame)
        return nullptr;
    RpHAnimHierarchy* h = RpHAnimFrameGetHierarchy(frame);
    if (!h)
        findHierarchyBelow(frame, &h);
    return h;
}

uint32_t iModelNumBones(RpAtomic* atomic) {
    RpHAnimHierarchy* h = atomic ? iModelGetHierarchy(atomic) : nullptr;
    return h ? static_cast<uint32_t>(h->numNodes) : 0;
}

void iModelQuatToMat(const xQuat* q, const xVec3* position, RwMatrix* m) {
    // The engine's quaternion-to-matrix conversion of (x, y, z, -s): the animation data
    // keeps its rotations the other way round.
    const float x = q->v.x, y = q->v.y, z = q->v.z, s = -q->s;
    m->right = {1.0f - 2.0f * y * y - 2.0f * z * z, 2.0f * x * y - 2.0f * z * s,
                2.0f * x * z + 2.0f * y * s};
    m->up = {2.0f * x * y + 2.0f * z * s, 1.0f - 2.0f * z * z - 2.0f * x * x,
             2.0f * y * z - 2.0f * x * s};
    m->at = {2.0f * x * z - 2.0f * y * s, 2.0f * y * z + 2.0f * x * s,
             1.0f - 2.0f * x * x - 2.0f * y * y};
    m->pos = {position->x, position->y, position->z};
}

// `rotations`, `positions` and `out` must each hold numNodes entries. Each node's matrix is its
// local matrix followed by its parent's. Example: nodes 0 (no flags), 1 (push), 2 (pop): out1 =
// local1 * out0, out2 = local2 * out1, and node 3 then hangs below out0 again.
void iModelAnimMatrices(RpAtomic* atomic, const xQuat* rotations, const xVec3* positions,
                        RwMatrix* out) {
    RpHAnimHierarchy* h = iModelGetHierarchy(atomic);
    if (!h)
        return;
    RwMatrix stack[256];
    int depth = 0;
    RwMatrix parent;
    RwMatrixSetIdentity(&parent);
    for (RwInt32 i = 0; i < h->numNodes; i++) {
        const RwInt32 flags = h->pNodeInfo[i].flags;
        // Push and pop come from the file: a stack that would run over or under is held.
        if ((flags & rpHANIMPUSHPARENTMATRIX) && depth < 256)
            stack[depth++] = parent;
        RwMatrix local;
        RwMatrixSetIdentity(&local);
        iModelQuatToMat(&rotations[i], &positions[i], &local);
        // Local first, then parent: the node's transform in the parent's space.
        RwMatrixMultiply(&out[i], &local, &parent);
        // A pop ends a branch at this node: the next node returns to the parent saved by the
        // matching push, or to identity when none was saved.
        if (flags & rpHANIMPOPPARENTMATRIX) {
            if (depth > 0)
                parent = stack[--depth];
            else
                RwMatrixSetIdentity(&parent);
        } else {
            parent = out[i];
        }
    }
}

uint32_t iModelVertCount(RpAtomic* atomic) {
    return static_cast<uint32_t>(RpGeometryGetNumVertices(RpAtomicGetGeometry(atomic)));
}

// 1 means no geometry, no first morph target, or no vertex positions on the CPU side.
int32_t iModelIsPreinstanced(RpAtomic* atomic) {
    RpGeometry* g = RpAtomicGetGeometry(atomic);
    RpMorphTarget* mt = RpGeometryGetMorphTarget(g, 0);
    return (!g || !mt || !mt->verts) ? 1 : 0;
}

// Needs a hierarchy. Without a "VJAB" array, a skinned geometry with vertices gets one built: per
// bone, a sphere around the vertices it weights. The array is then laid out so the spheres start
// on a 16-byte boundary, for both built and file arrays.
void iModelAnimBoundPrepare(RpAtomic* atomic) {
    if (!iModelGetHierarchy(atomic))
        return;
    RpGeometry* g = RpAtomicGetGeometry(atomic);
    RpSkin* skin = RpSkinGeometryGetSkin(g);
    RpUserDataArray* array = findVJAB(g);
    if (!array) {
        RpMorphTarget* mt = RpGeometryGetMorphTarget(g, 0);
        if (!skin || !mt || !mt->verts)
            return;
        const RwUInt32* indices = RpSkinGetVertexBoneIndices(skin);
        const RwMatrixWeights* weights = RpSkinGetVertexBoneWeights(skin);
        uint32_t counts[rpSKINMAXBONES] = {};
        RwBBox boxes[rpSKINMAXBONES];
        const RwInt32 nv = g->numVertices;
        // Each weighted influence of a vertex: bone index and the vertex.
        auto forInfluences = [&](auto fn) {
            for (RwInt32 v = 0; v < nv; v++) {
                const RwReal* w = &weights[v].w0;
                // The four weights of a vertex end at the first zero weight; later slots are never
                // read.
                for (int k = 0; k < 4 && w[k] != 0.0f; k++)
                    fn((indices[v] >> (8 * k)) & 0xFF, mt->verts[v]);
            }
        };
        forInfluences([&](uint32_t b, const RwV3d& p) {
            // Bone indices are 8-bit fields taken from the file, so they can run past the arrays.
            if (b >= rpSKINMAXBONES)
                return;
            if (counts[b]++ == 0)
                boxes[b] = {p, p};
            else
                growBox(boxes[b], p, 0.0f);
        });
        // Each used bone's centre is the middle of its vertex box, and its radius is the farthest
        // weighted vertex from that centre.
        RwV3d centres[rpSKINMAXBONES];
        float r2[rpSKINMAXBONES] = {};
        for (uint32_t b = 0; b < rpSKINMAXBONES; b++)
            if (counts[b])
                centres[b] = {(boxes[b].sup.x + boxes[b].inf.x) * 0.5f,
                              (boxes[b].sup.y + boxes[b].inf.y) * 0.5f,
                              (boxes[b].sup.z + boxes[b].inf.z) * 0.5f};
        forInfluences([&](uint32_t b, const RwV3d& p) {
            if (b >= rpSKINMAXBONES)
                return;
            const float d = dist(p, centres[b]);
            r2[b] = std::max(r2[b], d * d);
        });
        uint32_t used = 0;
        for (uint32_t b = 0; b < rpSKINMAXBONES; b++)
            used += counts[b] ? 1 : 0;
        // Words: count, offset, one index per bone, four floats per sphere (5 * used + 2), plus 3
        // spare words that leave room to move the spheres onto a 16-byte boundary.
        const RwInt32 index = RpGeometryAddUserDataArray(g, "VJAB", rpINTUSERDATA,
                                                         static_cast<RwInt32>(5 * used + 5));
        if (index < 0)
            return;
        array = RpGeometryGetUserDataArray(g, index);
        uint32_t* w = static_cast<uint32_t*>(array->data);
        w[0] = used;
        // Spheres start right after the bone list until the re-alignment below moves them.
        w[1] = 2 + used;
        float* sph = reinterpret_cast<float*>(w + 2 + used);
        const RwMatrix* s2b = RpSkinGetSkinToBoneMatrices(skin);
        uint32_t k = 0;
        for (uint32_t b = 0; b < rpSKINMAXBONES; b++) {
            if (!counts[b])
                continue;
            w[2 + k] = b;
            // The centre goes into bone space through the skin-to-bone matrix, so later bone
            // matrices carry it. Bones the skin lacks keep the skin-space centre; the radius is
            // never transformed.
            const RwV3d c = b < skin->numBones ? transformPoint(centres[b], &s2b[b]) : centres[b];
            sph[4 * k + 0] = c.x;
            sph[4 * k + 1] = c.y;
            sph[4 * k + 2] = c.z;
            sph[4 * k + 3] = std::sqrt(r2[b]);
            k++;
        }
    }

    // Re-align: the spheres move forward to the first 16-byte boundary after the bone list.
    boneSpheres bs;
    if (!readSpheres(array, &bs))
        return;
    // Example with the data on a 16-byte boundary and 3 bones: the list ends at byte 20, which
    // rounds to 32, so offset = 8 and 8 + 12 = 20 words fit the 20 elements.
    uint32_t* w = static_cast<uint32_t*>(array->data);
    const uintptr_t listEnd = reinterpret_cast<uintptr_t>(w + 2 + bs.count);
    const uint32_t offset =
        static_cast<uint32_t>(((listEnd + 15) & ~uintptr_t(15)) - reinterpret_cast<uintptr_t>(w)) /
        4;
    if (offset + 4 * bs.count > static_cast<uint32_t>(array->numElements))
        return;
    // Source and destination may overlap, so memmove is used.
    std::memmove(w + offset, w + w[1], 16 * static_cast<size_t>(bs.count));
    w[1] = offset;
}

// Fills `out` with the world box of the animated model. `bones` is indexed by bone number and
// `root` applies after them. When `widen` is given it is grown to hold the box, or replaced when
// it still holds the start value.
void iModelAnimBoundWorld(RwBBox* out, RwBBox* widen, RpAtomic* atomic, const RwMatrix* root,
                          const RwMatrix* bones) {
    // Inverted start box: sup at -IMODEL_BOX_EMPTY and inf at +IMODEL_BOX_EMPTY, so the first
    // grown sphere sets the extents.
    RwBBox box = {{-IMODEL_BOX_EMPTY, -IMODEL_BOX_EMPTY, -IMODEL_BOX_EMPTY},
                  {IMODEL_BOX_EMPTY, IMODEL_BOX_EMPTY, IMODEL_BOX_EMPTY}};
    boneSpheres bs;
    if (readSpheres(findVJAB(RpAtomicGetGeometry(atomic)), &bs)) {
        // Radii scale by the root's largest axis length, so a non-uniform root still leaves each
        // sphere enclosing.
        const float s = rowScale(root);
        const uint32_t numBones = iModelNumBones(atomic);
        for (uint32_t i = 0; i < bs.count; i++) {
            // Only bones the instance carries matrices for can move a sphere.
            if (bs.bones[i] >= numBones)
                continue;
            const float* sp = bs.spheres + 4 * i;
            const RwV3d local = {sp[0], sp[1], sp[2]};
            const RwV3d c = transformPoint(transformPoint(local, &bones[bs.bones[i]]), root);
            growBox(box, c, sp[3] * s);
        }
    } else {
        // A model without bone spheres (a hierarchy without a skin): the box around its
        // world sphere.
        RwSphere sphere;
        iModelWorldBoundSphere(atomic, root, &sphere);
        growBox(box, sphere.center, sphere.radius);
    }
    *out = box;
    // A `widen` whose sup.x still equals the start value counts as empty and takes the box whole.
    if (widen) {
        if (widen->sup.x == -IMODEL_BOX_EMPTY) {
            *widen = box;
        } else {
            growBox(*widen, box.sup, 0.0f);
            growBox(*widen, box.inf, 0.0f);
        }
    }
}

// Centre of the box and half its diagonal. Example: (0,0,0) to (2,2,1) gives centre (1,1,0.5) and
// radius 1.5.
void iModelSetWorldBoundFromBox(RpAtomic* atomic, const RwBBox* box) {
    const RwV3d c = {(box->sup.x + box->inf.x) * 0.5f, (box->sup.y + box->inf.y) * 0.5f,
                     (box->sup.z + box->inf.z) * 0.5f};
    atomic->worldBoundingSphere = {c, 0.5f * dist(box->sup, box->inf)};
}

// Writes into `out`, or into the atomic's own world sphere when `out` is null, and returns the
// sphere written.
RwSphere* iModelWorldBoundSphere(RpAtomic* atomic, const RwMatrix* matrix, RwSphere* out) {
    RwSphere* s = out ? out : &atomic->worldBoundingSphere;
    const RwSphere model = *RpAtomicGetBoundingSphere(atomic);
    s->center = transformPoint(model.center, matrix);
    s->radius = model.radius * rowScale(matrix);
    return s;
}

// Alpha of the first material only; 255 when there is none.
uint8_t iModelGetMaterialAlpha(const RpAtomic* atomic) {
    RpMaterial* m = RpGeometryGetMaterial(RpAtomicGetGeometry(atomic), 0);
    return m ? m->color.alpha : 255;
}

float iModelGetBoundRadius(const RpAtomic* atomic) {
    if (!atomic || !atomic->geometry)
        return 0.0f;
    return RpAtomicGetBoundingSphere(const_cast<RpAtomic*>(atomic))->radius;
}

// Does nothing without an atomic or geometry.
void iModelSetBoundRadius(RpAtomic* atomic, float radius) {
    if (!atomic || !atomic->geometry)
        return;
    // Brings the model sphere, and so its centre, up to date before the radius is overridden.
    RpAtomicGetBoundingSphere(atomic);
    atomic->boundingSphere.radius = radius;
    atomic->interpolatorFlags &= ~rpINTERPOLATORDIRTYSPHERE;
}

namespace {

// One save area for the whole game, for one atomic at a time.
constexpr uint32_t SAVED_ALPHAS = 0x1;
constexpr uint32_t SAVED_COLORS = 0x2;
constexpr uint32_t SAVED_TEXTURES = 0x4;
// The atomic the save area belongs to; changing another atomic discards the saved values without
// restoring them.
RpAtomic* sLastMaterial = nullptr;
uint32_t sMaterialFlags = 0;
RwRGBA sMaterialColor[IMODEL_SAVED_MATERIALS];
uint8_t sMaterialAlpha[IMODEL_SAVED_MATERIALS];
RwTexture* sMaterialTexture[IMODEL_SAVED_MATERIALS];

// The geometry of the atomic to change, with the save area made its own.
RpGeometry* changing(RpAtomic* atomic) {
    RpGeometry* g = RpAtomicGetGeometry(atomic);
    if (g == nullptr)
        return nullptr;
    // Switching atomics drops the old saves, so each atomic must be reset before the next one is
    // changed.
    if (atomic != sLastMaterial) {
        sLastMaterial = atomic;
        sMaterialFlags = 0;
    }
    return g;
}

// Materials the save area covers.
RwInt32 savedCount(const RpGeometry* g) {
    // Materials past IMODEL_SAVED_MATERIALS are neither changed nor saved.
    return std::min<RwInt32>(g->matList.numMaterials, static_cast<RwInt32>(IMODEL_SAVED_MATERIALS));
}

// The multiplier comes from the data: NaN gives 0, like any value below the range.
uint8_t scaledChannel(uint8_t c, float k) {
    const float v = static_cast<float>(c) * k;
    if (!(v > 0.0f))
        return 0;
    return static_cast<uint8_t>(v < 255.0f ? v : 255.0f);
}

} // namespace

// Scales the colour channels of the first materials and saves the old colours. Example: red 200
// becomes 255 at r = 1.5 and 100 at r = 0.5. A second call before the reset saves the already
// scaled colours, so the reset returns only to those.
void iModelMaterialMul(RpAtomic* atomic, float r, float g, float b) {
    RpGeometry* geo = changing(atomic);
    if (geo == nullptr)
        return;
    // The modulate flag is set here and iModelResetMaterial never clears it.
    geo->flags |= rpGEOMETRYMODULATEMATERIALCOLOR;
    const RwInt32 n = savedCount(geo);
    for (RwInt32 i = 0; i < n; i++) {
        RpMaterial* m = geo->matList.materials[i];
        sMaterialColor[i] = m->color;
        m->color.red = scaledChannel(m->color.red, r);
        m->color.green = scaledChannel(m->color.green, g);
        m->color.blue = scaledChannel(m->color.blue, b);
    }
    sMaterialFlags |= SAVED_COLORS;
}

// Sets one alpha on each covered material, saving the old alphas for iModelResetMaterial.
void iModelSetMaterialAlpha(RpAtomic* atomic, uint8_t alpha) {
    RpGeometry* geo = changing(atomic);
    if (geo == nullptr)
        return;
    geo->flags |= rpGEOMETRYMODULATEMATERIALCOLOR;
    const RwInt32 n = savedCount(geo);
    for (RwInt32 i = 0; i < n; i++) {
        RpMaterial* m = geo->matList.materials[i];
        sMaterialAlpha[i] = m->color.alpha;
        m->color.alpha = alpha;
    }
    sMaterialFlags |= SAVED_ALPHAS;
}

// Swaps in one texture for each covered material, saving the material's own texture for
// iModelResetMaterial.
void iModelSetMaterialTexture(RpAtomic* atomic, void* texture) {
    RpGeometry* geo = changing(atomic);
    if (geo == nullptr)
        return;
    const RwInt32 n = savedCount(geo);
    for (RwInt32 i = 0; i < n; i++) {
        RpMaterial* m = geo->matList.materials[i];
        sMaterialTexture[i] = m->texture;
        // The swap lasts one drawing: references stay with the material's own texture.
        m->texture = static_cast<RwTexture*>(texture);
    }
    sMaterialFlags |= SAVED_TEXTURES;
}

// Restores only the parts flagged as saved, and only for the atomic that owns the save area; in
// every case the area ends empty.
void iModelResetMaterial(RpAtomic* atomic) {
    RpGeometry* geo = RpAtomicGetGeometry(atomic);
    if (geo == nullptr || atomic != sLastMaterial) {
        sMaterialFlags = 0;
        return;
    }
    const RwInt32 n = savedCount(geo);
    for (RwInt32 i = 0; i < n; i++) {
        RpMaterial* m = geo->matList.materials[i];
        if (sMaterialFlags & SAVED_COLORS) {
            m->color.red = sMaterialColor[i].red;
            m->color.green = sMaterialColor[i].green;
            m->color.blue = sMaterialColor[i].blue;
        }
        if (sMaterialFlags & SAVED_ALPHAS)
            m->color.alpha = sMaterialAlpha[i];
        if (sMaterialFlags & SAVED_TEXTURES)
            m->texture = sMaterialTexture[i];
    }
    sMaterialFlags = 0;
}

// `mats[0]` becomes the frame's modelling matrix and `mats + 1` serves as the hierarchy's bone
// matrices for this draw only. Does nothing when either pointer is null.
void iModelRender(RpAtomic* atomic, RwMatrix* mats) {
    if (atomic == nullptr || mats == nullptr)
        return;
    RpHAnimHierarchy* h = iModelGetHierarchy(atomic);
    RwMatrix* before = h != nullptr ? h->pMatrixArray : nullptr;
    // The hierarchy's own matrix array is put back after the render, so later animation updates
    // keep using it.
    if (h != nullptr)
        h->pMatrixArray = mats + 1;
    if (RwFrame* frame = RpAtomicGetFrame(atomic)) {
        frame->modelling = mats[0];
        RwMatrixUpdate(&frame->modelling);
        // Marks the frame's objects for update after its modelling matrix changed, so the render
        // sees the new placement.
        RwFrameUpdateObjects(frame);
    }
    RpAtomicRender(atomic);
    if (h != nullptr)
        h->pMatrixArray = before;
}

namespace {

// The three axis rows each made unit length (a zero row stays zero); the other words stay.
void unitRows(RwMatrix* m) {
    // Strips scale from the axis rows, leaving rotation; the position row is untouched.
    for (RwV3d* r : {&m->right, &m->up, &m->at}) {
        const float len = std::sqrt(RwV3dDotProduct(r, r));
        if (len > 0.0f)
            *r = {r->x / len, r->y / len, r->z / len};
    }
}

// Combined skin matrices of one evaluation: skin-to-bone of bone b followed by its matrix
// (entry b + 1), each computed at most once. Scratch holds them when it has room; without
// it each use computes its own.
struct skinner {
    const RpSkin* skin = nullptr;
    const RwMatrix* mats = nullptr;
    uint32_t numBones = 0; // bones with both a skin matrix and an instance matrix
    bool normals = false;
    RwMatrix* cache = nullptr;
    // Bit b set means cache[b] already holds bone b's combined matrix; the 64-bit mask covers bone
    // numbers below 64.
    uint64_t done = 0;

    // An unskinned atomic leaves numBones at 0, so blend adds nothing and returns the zero vector.
    skinner(RpAtomic* atomic, const RwMatrix* m, bool forNormals) : mats(m), normals(forNormals) {
        RpGeometry* g = RpAtomicGetGeometry(atomic);
        skin = RpSkinGeometryGetSkin(g);
        if (skin == nullptr)
            return;
        // Only bones that have a skin matrix, a node in the hierarchy and a slot in the cache can
        // be used.
        numBones = std::min({skin->numBones, iModelNumBones(atomic), rpSKINMAXBONES});
        // Scratch is popped in the destructor, so skinners must end in the reverse order of their
        // creation.
        cache = static_cast<RwMatrix*>(xMemScratchPush(rpSKINMAXBONES * sizeof(RwMatrix), 16));
    }
    ~skinner() {
        if (cache != nullptr)
            xMemScratchPop(cache);
    }
    // A copy would pop the same scratch block twice.
    skinner(const skinner&) = delete;

    void combine(uint32_t b, RwMatrix* out) const {
        RwMatrixMultiply(out, &skin->skinToBoneMatrices[b], &mats[b + 1]);
        // For normals the combined matrix keeps only rotation: unit rows and no translation.
        if (normals) {
            unitRows(out);
            out->pos = {0.0f, 0.0f, 0.0f};
        }
    }
    // Falls back to computing into the caller's `local` when scratch gave no cache.
    const RwMatrix* bone(uint32_t b, RwMatrix* local) {
        if (cache == nullptr) {
            combine(b, local);
            return local;
        }
        if (!(done & (uint64_t(1) << b))) {
            combine(b, &cache[b]);
            done |= uint64_t(1) << b;
        }
        return &cache[b];
    }

    // The blended point (or vector) in model space, before the root.
    RwV3d blend(const RwV3d& q, uint32_t packed, const float* w) {
        RwV3d sum = {0.0f, 0.0f, 0.0f};
        // Weights stop at the first zero. Weights of skipped bones are lost, so the sum is not
        // renormalised.
        for (int k = 0; k < 4 && w[k] != 0.0f; k++) {
            const uint32_t b = (packed >> (8 * k)) & 0xFF;
            // Bones the file names past the skeleton carry nothing.
            if (b >= numBones)
                continue;
            RwMatrix local;
            const RwMatrix* c = bone(b, &local);
            RwV3d t;
            if (normals)
                RwV3dTransformVectors(&t, &q, 1, c);
            else
                RwV3dTransformPoints(&t, &q, 1, c);
            sum.x += w[k] * t.x;
            sum.y += w[k] * t.y;
            sum.z += w[k] * t.z;
        }
        return sum;
    }
};

// Relies on xVec3 and RwV3d having the same three-float layout.
const RwV3d& rw(const xVec3& v) {
    return reinterpret_cast<const RwV3d&>(v);
}

// Copies the vertex's packed bone indices and its four weights. Without a skin all are zero, and a
// zero first weight later marks the tag as unskinned.
void setTag(xModelTag* tag, const RpSkin* skin, uint32_t v) {
    if (skin != nullptr) {
        tag->matidx = skin->vertexBoneIndices[v];
        const RwMatrixWeights& w = skin->vertexWeights[v];
        tag->wt[0] = w.w0;
        tag->wt[1] = w.w1;
        tag->wt[2] = w.w2;
        tag->wt[3] = w.w3;
    } else {
        tag->matidx = 0;
        tag->wt[0] = tag->wt[1] = tag->wt[2] = tag->wt[3] = 0.0f;
    }
}

float dist2(const RwV3d& a, float x, float y, float z) {
    const float dx = a.x - x, dy = a.y - y, dz = a.z - z;
    return dx * dx + dy * dy + dz * dz;
}

// The "VJ_Tags" records of the geometry: a count word, then eight words a record. An array
// shorter than its count says is no tag list.
const xModelTag* findTags(const RpGeometry* g, uint32_t* count) {
    for (RwInt32 i = 0; i < RpGeometryGetUserDataArrayCount(g); i++) {
        const RpUserDataArray* a = RpGeometryGetUserDataArray(g, i);
        // The name must match exactly here, while "VJAB" is matched on its first four characters.
        if (a->name == nullptr || std::strcmp(a->name, "VJ_Tags") != 0)
            continue;
        if (a->format == rpSTRINGUSERDATA || a->numElements < 1)
            return nullptr;
        const uint32_t* w = static_cast<const uint32_t*>(a->data);
        // Example: a count of 2 needs 1 + 16 = 17 words. The count is widened so that a huge count
        // cannot wrap the check.
        if (1 + uint64_t(w[0]) * 8 > static_cast<uint64_t>(a->numElements))
            return nullptr;
        *count = w[0];
        return reinterpret_cast<const xModelTag*>(w + 1);
    }
    return nullptr;
}

} // namespace

// Binds the tag to a vertex: an index inside the vertex range takes that vertex's position, any
// other index picks the nearest vertex. Geometry without CPU-side vertices falls back to the
// "VJ_Tags" records. Returns the index used.
int iModelTagInternal(xModelTag* tag, const RpAtomic* atomic, float x, float y, float z,
                      int index) {
    const RpGeometry* g = RpAtomicGetGeometry(atomic);
    const RpMorphTarget* mt = RpGeometryGetMorphTarget(g, 0);
    if (mt == nullptr || mt->verts == nullptr)
        return iModelTagUserData(tag, atomic, x, y, z, index);
    const int n = g->numVertices;
    // An in-range index takes the vertex's own position and ignores x, y, z.
    if (index >= 0 && index < n) {
        tag->v = {mt->verts[index].x, mt->verts[index].y, mt->verts[index].z};
    } else {
        // Squared distances of 1e9 or more never win, so index 0 remains.
        float best = 1e9f;
        index = 0;
        for (int i = 0; i < n; i++) {
            const float d = dist2(mt->verts[i], x, y, z);
            if (d < best) {
                best = d;
                index = i;
            }
        }
        // The nearest vertex gives only the skin binding; the tag keeps the asked-for point.
        tag->v = {x, y, z};
    }
    // With no vertices, index 0 names nothing, so the tag gets no skin binding.
    if (n > 0)
        setTag(tag, RpSkinGeometryGetSkin(g), static_cast<uint32_t>(index));
    else
        setTag(tag, nullptr, 0);
    return index;
}

// Copies the whole stored tag, weights included, by index or by the nearest stored position.
// Without a tag list the tag is zeroed and 0 is returned.
int iModelTagUserData(xModelTag* tag, const RpAtomic* atomic, float x, float y, float z,
                      int index) {
    uint32_t n = 0;
    const xModelTag* tags = findTags(RpAtomicGetGeometry(atomic), &n);
    if (tags == nullptr) {
        *tag = xModelTag{};
        return 0;
    }
    if (index < 0 || static_cast<uint32_t>(index) >= n) {
        float best = 1e9f;
        index = 0;
        for (uint32_t i = 0; i < n; i++) {
            const float d = dist2(rw(tags[i].v), x, y, z);
            if (d < best) {
                best = d;
                index = static_cast<int>(i);
            }
        }
    }
    // A tag list with a count of 0 leaves index 0 pointing past the records, so the tag is zeroed
    // instead.
    if (n == 0)
        *tag = xModelTag{};
    else
        std::memcpy(tag, &tags[index], sizeof(xModelTag));
    return index;
}

int iModelTagSetup(xModelTag* tag, const RpAtomic* atomic, float x, float y, float z) {
    return iModelTagInternal(tag, atomic, x, y, z, -1);
}

int iModelTagSetup(xModelTagWithNormal* tag, const RpAtomic* atomic, float x, float y, float z) {
    const int index = iModelTagInternal(tag, atomic, x, y, z, -1);
    const RpGeometry* g = RpAtomicGetGeometry(atomic);
    const RpMorphTarget* mt = RpGeometryGetMorphTarget(g, 0);
    // Without a normal for that vertex, tag->normal stays as the caller set it.
    if (mt != nullptr && mt->normals != nullptr && index >= 0 && index < g->numVertices)
        tag->normal = {mt->normals[index].x, mt->normals[index].y, mt->normals[index].z};
    return index;
}

// `out` gets the tag's world position: skin blend through mats[1..], then mats[0].
void iModelTagEval(RpAtomic* atomic, const xModelTag* tag, RwMatrix* mats, xVec3* out) {
    RwV3d p = rw(tag->v);
    // A zero first weight marks an unskinned tag, which only goes through the root.
    if (tag->wt[0] != 0.0f) {
        skinner s(atomic, mats, false);
        p = s.blend(p, tag->matidx, tag->wt);
    }
    RwV3dTransformPoints(reinterpret_cast<RwV3d*>(out), &p, 1, &mats[0]);
}

void iModelTagEval(RpAtomic* atomic, const xModelTagWithNormal* tag, RwMatrix* mats, xVec3* out,
                   xVec3* normal) {
    iModelTagEval(atomic, static_cast<const xModelTag*>(tag), mats, out);
    RwV3d n = rw(tag->normal);
    if (tag->wt[0] != 0.0f) {
        skinner s(atomic, mats, true);
        n = s.blend(n, tag->matidx, tag->wt);
    }
    // The root is applied as a vector transform, so any scale in mats[0] reaches the normal.
    RwV3dTransformVectors(reinterpret_cast<RwV3d*>(normal), &n, 1, &mats[0]);
}

// Writes world positions for `count` vertices from `first` and returns how many were written.
// Without a skin and with `in` given, the count is taken as it is and not checked against the
// geometry.
uint32_t iModelVertEval(RpAtomic* atomic, uint32_t first, uint32_t count, RwMatrix* mats,
                        const xVec3* in, xVec3* out) {
    const RpGeometry* g = RpAtomicGetGeometry(atomic);
    const RpMorphTarget* mt = RpGeometryGetMorphTarget(g, 0);
    const uint32_t nv = static_cast<uint32_t>(RpGeometryGetNumVertices(g));
    const RpSkin* skin = RpSkinGeometryGetSkin(g);
    const RwV3d* src = reinterpret_cast<const RwV3d*>(in);
    // The geometry's arrays are read from `first` on: its positions without an input, its
    // bone weights when skinned.
    if (in == nullptr || skin != nullptr) {
        if (in == nullptr && (mt == nullptr || mt->verts == nullptr))
            return 0;
        // Example: nv = 100, first = 90, count = 20 gives 10 vertices.
        if (first >= nv || count == 0)
            return 0;
        count = std::min(count, nv - first);
        if (in == nullptr)
            src = mt->verts + first;
    }
    RwV3d* dst = reinterpret_cast<RwV3d*>(out);
    if (skin == nullptr) {
        RwV3dTransformPoints(dst, src, static_cast<RwInt32>(count), &mats[0]);
        return count;
    }
    // One skinner for the whole run, so each bone's combined matrix is computed once.
    skinner s(atomic, mats, false);
    for (uint32_t i = 0; i < count; i++) {
        const RwV3d p =
            s.blend(src[i], skin->vertexBoneIndices[first + i], &skin->vertexWeights[first + i].w0);
        RwV3dTransformPoints(&dst[i], &p, 1, &mats[0]);
    }
    return count;
}

// Like iModelVertEval but for normals: a negative count means every vertex from `first` on. The
// return value is the number written.
int iModelNormalEval(xVec3* out, const RpAtomic& atomic, const RwMatrix* mats, unsigned long first,
                     int count, const xVec3* in) {
    RpAtomic* a = const_cast<RpAtomic*>(&atomic);
    const RpGeometry* g = RpAtomicGetGeometry(a);
    const RpMorphTarget* mt = RpGeometryGetMorphTarget(g, 0);
    const uint64_t nv = static_cast<uint64_t>(RpGeometryGetNumVertices(g));
    const RpSkin* skin = RpSkinGeometryGetSkin(g);
    const RwV3d* src = reinterpret_cast<const RwV3d*>(in);
    if (in == nullptr || skin != nullptr) {
        if (in == nullptr && (mt == nullptr || mt->normals == nullptr))
            return 0;
        if (first >= nv)
            return 0;
        // Example: nv = 100, first = 40 and count -1 or 80 both give 60.
        if (count < 0 || static_cast<uint64_t>(count) > nv - first)
            count = static_cast<int>(nv - first);
        if (in == nullptr)
            src = mt->normals + first;
    }
    if (count <= 0)
        return 0;
    RwV3d* dst = reinterpret_cast<RwV3d*>(out);
    if (skin == nullptr) {
        // Unskinned normals get the root's rotation only, with scale removed by unit rows.
        RwMatrix rot = mats[0];
        unitRows(&rot);
        RwV3dTransformVectors(dst, src, count, &rot);
        return count;
    }
    skinner s(a, mats, true);
    for (int i = 0; i < count; i++) {
        const RwV3d n = s.blend(src[i], skin->vertexBoneIndices[first + static_cast<uint32_t>(i)],
                                &skin->vertexWeights[first + static_cast<uint32_t>(i)].w0);
        RwV3dTransformVectors(&dst[i], &n, 1, &mats[0]);
    }
    return count;
}

// The geometry stays locked for texture coordinates until iModelUnlock. `count` gets the vertex
// count, or 0 without geometry.
RwTexCoords* iModelLockAndGetTextureCoords(RpAtomic* atomic, int* count) {
    RpGeometry* g = RpAtomicGetGeometry(atomic);
    if (g == nullptr) {
        if (count != nullptr)
            *count = 0;
        return nullptr;
    }
    RpGeometryLock(g, rpGEOMETRYLOCKTEXCOORDS);
    if (count != nullptr)
        *count = g->numVertices;
    return g->texCoords;
}

// Ends the lock taken by iModelLockAndGetTextureCoords.
void iModelUnlock(RpAtomic* atomic) {
    RpGeometryUnlock(RpAtomicGetGeometry(atomic));
}

namespace {

// The cache header: targets in use, scale, weights, then the targets' identities (the low
// 32 bits of their addresses: distinct for the live targets of one arena), never pointers.
struct morphHeader {
    // Only slots below count are filled; the rest stay zero, so byte-wise comparison works.
    uint32_t count;
    float scale;
    int16_t weights[4];
    uint32_t targets[4];
};
static_assert(sizeof(morphHeader) == 32, "the cache header is 32 bytes");

// The scratch block is shared by positions and normals: normals start at kScratchNormals. Without
// normals the positions may use all of it.
constexpr uint32_t kScratchBytes = 16384;
constexpr uint32_t kScratchNormals = 8192;
// Counts blends that had to use the kit's allocator.
uint32_t sTempBlends = 0;

// Example: 1200 stays 1200, and 1204 becomes 1216.
uint32_t alignUp16(uint64_t v) {
    return static_cast<uint32_t>((v + 15) & ~uint64_t(15));
}

// The cache of the geometry, found by its name and only when it holds this many vertices
// (a file could bring an array of that name too).
RpUserDataArray* findCache(const RpGeometry* g, bool normals) {
    for (RwInt32 i = 0; i < RpGeometryGetUserDataArrayCount(g); i++) {
        RpUserDataArray* a = RpGeometryGetUserDataArray(g, i);
        if (a->name == nullptr || std::strcmp(a->name, "MORPHSTATE") != 0)
            continue;
        const uint64_t n = static_cast<uint64_t>(g->numVertices);
        // Example: n = 100 needs 32 + 1200 + 1200 = 2432 bytes with normals, or 1232 without.
        const uint64_t need = normals ? 32 + alignUp16(12 * n) + 12 * n : 32 + 12 * n;
        if (a->format == rpSTRINGUSERDATA || static_cast<uint64_t>(a->numElements) * 4 < need)
            return nullptr;
        return a;
    }
    return nullptr;
}

// Used only to compare header contents, never to reach a target.
uint32_t targetId(const iMorphTarget* t) {
    return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(t));
}

} // namespace

// Adds the cache only to a geometry that has no user-data arrays yet.
void iMorphOptimize(RpAtomic* atomic, int normals) {
    RpGeometry* g = RpAtomicGetGeometry(atomic);
    if (g == nullptr || RpGeometryGetUserDataArrayCount(g) != 0)
        return;
    const int64_t n = g->numVertices;
    const RwInt32 index = RpGeometryAddUserDataArray(
        g, "MORPHSTATE", rpINTUSERDATA, static_cast<RwInt32>((normals ? 2 : 1) * n * 12 + 56));
    // Only the header is cleared. Its count of 0 never matches a blend, since a blend with no
    // target returns before the lookup, so the first use always computes.
    if (index >= 0)
        std::memset(RpGeometryGetUserDataArray(g, index)->data, 0, sizeof(morphHeader));
}

// Blends positions (and normals when asked and present) from up to four targets, and draws with
// them when `draw` is set. Targets that are null or weighted 0 drop out; with none left, or no
// vertices, the model draws unmorphed.
void MorphCommon(RpAtomic* atomic, RwMatrix* mats, const iMorphTarget* const targets[4],
                 const int16_t weights[4], unsigned int normals, float scale, int draw) {
    RpGeometry* g = RpAtomicGetGeometry(atomic);
    RpMorphTarget* mt = RpGeometryGetMorphTarget(g, 0);
    if (mt == nullptr || mt->verts == nullptr || g->numVertices <= 0) {
        if (draw)
            iModelRender(atomic, mats);
        return;
    }
    const uint32_t n = static_cast<uint32_t>(g->numVertices);
    const bool withNormals = normals != 0 && mt->normals != nullptr;

    morphHeader want{};
    const iMorphTarget* used[4] = {};
    int32_t w[4] = {};
    int32_t sum = 0;
    // Used targets are packed to the front, so the header is the same whatever slots the caller
    // used.
    for (int k = 0; k < 4; k++) {
        if (targets[k] == nullptr || weights[k] == 0)
            continue;
        used[want.count] = targets[k];
        w[want.count] = weights[k];
        want.weights[want.count] = weights[k];
        want.targets[want.count] = targetId(targets[k]);
        sum += weights[k];
        want.count++;
    }
    if (want.count == 0) {
        if (draw)
            iModelRender(atomic, mats);
        return;
    }
    // The fourth slot repeats the third with weight 0, so summing four slots gives the
    // three-target result.
    if (want.count == 3) {
        used[3] = used[2];
        w[3] = 0;
    }
    want.scale = scale;

    RpUserDataArray* cache = findCache(g, withNormals);
    RwV3d* pos = nullptr;
    RwV3d* nrm = nullptr;
    void* scratch = nullptr;
    void* tempPos = nullptr;
    void* tempNrm = nullptr;
    bool hit = false;
    // A cache whose header matches the request already holds this blend, and the work below is
    // skipped.
    if (cache != nullptr) {
        uint8_t* base = static_cast<uint8_t*>(cache->data);
        pos = reinterpret_cast<RwV3d*>(base + sizeof(morphHeader));
        nrm =
            withNormals
                ? reinterpret_cast<RwV3d*>(base + sizeof(morphHeader) + alignUp16(uint64_t(12) * n))
                : nullptr;
        hit = std::memcmp(base, &want, sizeof(want)) == 0;
    } else if (12 * uint64_t(n) <= (withNormals ? kScratchNormals : kScratchBytes) &&
               (scratch = xMemScratchPush(kScratchBytes, 16)) != nullptr) {
        // Example: 600 vertices need 7200 bytes, which fit beside normals. 700 need 8400: heap
        // with normals, scratch without.
        pos = static_cast<RwV3d*>(scratch);
        nrm = withNormals
                  ? reinterpret_cast<RwV3d*>(static_cast<uint8_t*>(scratch) + kScratchNormals)
                  : nullptr;
    } else {
        // Too large for scratch: blocks of the kit's allocator, owned for this call.
        tempPos = RwMalloc(12 * size_t(n), 0);
        tempNrm = withNormals ? RwMalloc(12 * size_t(n), 0) : nullptr;
        if (tempPos == nullptr || (withNormals && tempNrm == nullptr)) {
            RwFree(tempPos);
            RwFree(tempNrm);
            if (draw)
                iModelRender(atomic, mats);
            return;
        }
        // Heap blocks are owned only for this call and freed at its end.
        sTempBlends++;
        pos = static_cast<RwV3d*>(tempPos);
        nrm = static_cast<RwV3d*>(tempNrm);
    }

    if (!hit) {
        const uint32_t count = want.count == 3 ? 4 : want.count;
        float* out = &pos->x;
        // Example: weights 100 and 300 with components 2 and 6 at scale 0.01 give 0.01 * (200 +
        // 1800) = 20.
        for (uint32_t i = 0; i < 3 * n; i++) {
            float v = 0.0f;
            for (uint32_t k = 0; k < count; k++)
                v += static_cast<float>(w[k]) * static_cast<float>(used[k][i].get());
            out[i] = scale * v;
        }
        if (nrm != nullptr) {
            // Normals follow the positions of each target, padded to 8 components.
            const uint32_t size = (3 * n + 7) & ~7u;
            // Normals are the weighted mean divided by 16384: when every target stores 16384, the
            // component comes out as 1.0.
            const float k16 = 1.0f / (16384.0f * static_cast<float>(sum));
            float* on = &nrm->x;
            for (uint32_t i = 0; i < 3 * n; i++) {
                float v = 0.0f;
                for (uint32_t k = 0; k < count; k++)
                    v += static_cast<float>(w[k]) * static_cast<float>(used[k][size + i].get());
                on[i] = v * k16;
            }
        }
        // The header is stored only after the blend is complete, so a cached header always matches
        // the cached data.
        if (cache != nullptr)
            std::memcpy(cache->data, &want, sizeof(want));
        // Lock and unlock mark vertex (and normal) data as changed, so the engine rebuilds its
        // copy when it next draws.
        RpGeometryLock(
            g, static_cast<RwInt32>(rpGEOMETRYLOCKVERTICES |
                                    (nrm != nullptr ? RwUInt32(rpGEOMETRYLOCKNORMALS) : 0u)));
        RpGeometryUnlock(g);
    }

    // The morph target's arrays point at the blend only during this render, then get their own
    // back.
    if (draw) {
        RwV3d* ownVerts = mt->verts;
        RwV3d* ownNormals = mt->normals;
        mt->verts = pos;
        if (nrm != nullptr)
            mt->normals = nrm;
        iModelRender(atomic, mats);
        mt->verts = ownVerts;
        mt->normals = ownNormals;
    }
    // The scratch block is popped here, after the render has used it.
    if (scratch != nullptr)
        xMemScratchPop(scratch);
    RwFree(tempPos);
    RwFree(tempNrm);
}

void iMorphRender(RpAtomic* atomic, RwMatrix* mats, const iMorphTarget* const targets[4],
                  const int16_t weights[4], unsigned int normals, float scale) {
    MorphCommon(atomic, mats, targets, weights, normals, scale, 1);
}

// Two-target blend of `count` components, each weight premultiplied by `scale`. Unlike
// MorphCommon, no target or weight is skipped.
void FastS16weight2(float* out, const iMorphTarget* const targets[2], const int16_t weights[2],
                    int count, float scale) {
    const float w0 = scale * static_cast<float>(weights[0]);
    const float w1 = scale * static_cast<float>(weights[1]);
    for (int i = 0; i < count; i++)
        out[i] = w0 * static_cast<float>(targets[0][i].get()) +
                 w1 * static_cast<float>(targets[1][i].get());
}

// How many blends since start needed heap blocks.
uint32_t iMorphTempBlends() {
    return sTempBlends;
}
