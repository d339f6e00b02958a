#include "platform/model/iModel.h"

#include "core/math/xQuat.h"
#include "host/gfx/hostRpClump.h"
#include "host/gfx/hostRpRender.h"
#include "host/gfx/hostRpSkin.h"
#include "host/gfx/hostRwMatrix.h"
#include "host/gfx/hostRwStream.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

constexpr RwUInt32 kSkinBoneLimit = 10;

// The atomics of the file being read, in the clump's order.
RpAtomic* sAtomics[IMODEL_MAX_ATOMICS];
uint32_t sAtomicCount = 0;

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

void growBox(RwBBox& box, const RwV3d& c, float r) {
    box.sup = {std::max(box.sup.x, c.x + r), std::max(box.sup.y, c.y + r),
               std::max(box.sup.z, c.z + r)};
    box.inf = {std::min(box.inf.x, c.x - r), std::min(box.inf.y, c.y - r),
               std::min(box.inf.z, c.z - r)};
}

} // namespace

RpAtomic* iModelFileNew(void* data, uint32_t size) {
    RwMemory mem = {static_cast<RwUInt8*>(data), size};
    return iModelStreamRead(RwStreamOpen(rwSTREAMMEMORY, rwSTREAMREAD, &mem));
}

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

    sAtomicCount = 0;
    RpClumpForAllAtomics(clump, prepareAtomic, nullptr);
    if (sAtomicCount == 0) {
        // A clump without atomics has no model to name: it goes again.
        RwFrameDestroyHierarchy(RpClumpGetFrame(clump));
        RpClumpDestroy(clump);
        return nullptr;
    }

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
            sAtomics[i]->interpolatorFlags &= ~rpINTERPOLATORDIRTYSPHERE;
        }
    }

    for (uint32_t i = 0; i < sAtomicCount; i++)
        if (RpSkinGeometryGetSkin(RpAtomicGetGeometry(sAtomics[i])))
            RtSkinSplitAtomicSplitGeometry(sAtomics[i], kSkinBoneLimit);
    return sAtomics[0];
}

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
        RwMatrixMultiply(&out[i], &local, &parent);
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

int32_t iModelIsPreinstanced(RpAtomic* atomic) {
    RpGeometry* g = RpAtomicGetGeometry(atomic);
    RpMorphTarget* mt = RpGeometryGetMorphTarget(g, 0);
    return (!g || !mt || !mt->verts) ? 1 : 0;
}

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
                for (int k = 0; k < 4 && w[k] != 0.0f; k++)
                    fn((indices[v] >> (8 * k)) & 0xFF, mt->verts[v]);
            }
        };
        forInfluences([&](uint32_t b, const RwV3d& p) {
            if (b >= rpSKINMAXBONES)
                return;
            if (counts[b]++ == 0)
                boxes[b] = {p, p};
            else
                growBox(boxes[b], p, 0.0f);
        });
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
        const RwInt32 index = RpGeometryAddUserDataArray(g, "VJAB", rpINTUSERDATA,
                                                         static_cast<RwInt32>(5 * used + 5));
        if (index < 0)
            return;
        array = RpGeometryGetUserDataArray(g, index);
        uint32_t* w = static_cast<uint32_t*>(array->data);
        w[0] = used;
        w[1] = 2 + used;
        float* sph = reinterpret_cast<float*>(w + 2 + used);
        const RwMatrix* s2b = RpSkinGetSkinToBoneMatrices(skin);
        uint32_t k = 0;
        for (uint32_t b = 0; b < rpSKINMAXBONES; b++) {
            if (!counts[b])
                continue;
            w[2 + k] = b;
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
    uint32_t* w = static_cast<uint32_t*>(array->data);
    const uintptr_t listEnd = reinterpret_cast<uintptr_t>(w + 2 + bs.count);
    const uint32_t offset =
        static_cast<uint32_t>(((listEnd + 15) & ~uintptr_t(15)) - reinterpret_cast<uintptr_t>(w)) /
        4;
    if (offset + 4 * bs.count > static_cast<uint32_t>(array->numElements))
        return;
    std::memmove(w + offset, w + w[1], 16 * static_cast<size_t>(bs.count));
    w[1] = offset;
}

void iModelAnimBoundWorld(RwBBox* out, RwBBox* widen, RpAtomic* atomic, const RwMatrix* root,
                          const RwMatrix* bones) {
    RwBBox box = {{-IMODEL_BOX_EMPTY, -IMODEL_BOX_EMPTY, -IMODEL_BOX_EMPTY},
                  {IMODEL_BOX_EMPTY, IMODEL_BOX_EMPTY, IMODEL_BOX_EMPTY}};
    boneSpheres bs;
    if (readSpheres(findVJAB(RpAtomicGetGeometry(atomic)), &bs)) {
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
    if (widen) {
        if (widen->sup.x == -IMODEL_BOX_EMPTY) {
            *widen = box;
        } else {
            growBox(*widen, box.sup, 0.0f);
            growBox(*widen, box.inf, 0.0f);
        }
    }
}

void iModelSetWorldBoundFromBox(RpAtomic* atomic, const RwBBox* box) {
    const RwV3d c = {(box->sup.x + box->inf.x) * 0.5f, (box->sup.y + box->inf.y) * 0.5f,
                     (box->sup.z + box->inf.z) * 0.5f};
    atomic->worldBoundingSphere = {c, 0.5f * dist(box->sup, box->inf)};
}

RwSphere* iModelWorldBoundSphere(RpAtomic* atomic, const RwMatrix* matrix, RwSphere* out) {
    RwSphere* s = out ? out : &atomic->worldBoundingSphere;
    const RwSphere model = *RpAtomicGetBoundingSphere(atomic);
    s->center = transformPoint(model.center, matrix);
    s->radius = model.radius * rowScale(matrix);
    return s;
}

uint8_t iModelGetMaterialAlpha(const RpAtomic* atomic) {
    RpMaterial* m = RpGeometryGetMaterial(RpAtomicGetGeometry(atomic), 0);
    return m ? m->color.alpha : 255;
}

float iModelGetBoundRadius(const RpAtomic* atomic) {
    if (!atomic || !atomic->geometry)
        return 0.0f;
    return RpAtomicGetBoundingSphere(const_cast<RpAtomic*>(atomic))->radius;
}

void iModelSetBoundRadius(RpAtomic* atomic, float radius) {
    if (!atomic || !atomic->geometry)
        return;
    RpAtomicGetBoundingSphere(atomic);
    atomic->boundingSphere.radius = radius;
    atomic->interpolatorFlags &= ~rpINTERPOLATORDIRTYSPHERE;
}

namespace {

// One save area for the whole game, for one atomic at a time.
constexpr uint32_t SAVED_ALPHAS = 0x1;
constexpr uint32_t SAVED_COLORS = 0x2;
constexpr uint32_t SAVED_TEXTURES = 0x4;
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
    if (atomic != sLastMaterial) {
        sLastMaterial = atomic;
        sMaterialFlags = 0;
    }
    return g;
}

// Materials the save area covers.
RwInt32 savedCount(const RpGeometry* g) {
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

void iModelMaterialMul(RpAtomic* atomic, float r, float g, float b) {
    RpGeometry* geo = changing(atomic);
    if (geo == nullptr)
        return;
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

void iModelRender(RpAtomic* atomic, RwMatrix* mats) {
    if (atomic == nullptr || mats == nullptr)
        return;
    RpHAnimHierarchy* h = iModelGetHierarchy(atomic);
    RwMatrix* before = h != nullptr ? h->pMatrixArray : nullptr;
    if (h != nullptr)
        h->pMatrixArray = mats + 1;
    if (RwFrame* frame = RpAtomicGetFrame(atomic)) {
        frame->modelling = mats[0];
        RwMatrixUpdate(&frame->modelling);
        RwFrameUpdateObjects(frame);
    }
    RpAtomicRender(atomic);
    if (h != nullptr)
        h->pMatrixArray = before;
}
