/*
 * Reads a clump and its frames, geometries, materials and atomics from a chunk stream, and keeps
 * the reference-counted records those parts live in. RpClumpStreamRead reads the frame list first,
 * then the geometry list, then one atomic chunk per atomic, and each atomic names a frame and a
 * geometry by index. Geometries hold one reference on each of their materials, and atomics hold
 * one on their geometry, so the reader can drop its own references once the atomics are built.
 * Every live material is also linked on a list tagged with a generation number, which lets a
 * texture that goes away be cleared from the materials. On any failure, everything built so far is
 * destroyed and null is returned.
 */
#include "host/gfx/hostRpClump.h"

#include "host/gfx/hostRpRender.h"

#include "host/gfx/hostRpCollision.h"
#include "host/gfx/hostRpSkin.h"
#include "host/gfx/hostRwEngine.h"
#include "host/gfx/hostRwMatrix.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

RpMaterial* sMaterials = nullptr;
// A material records the generation it was listed under. After hostRpMaterialReset bumps this
// counter, older materials are never unlinked, so they cannot reach into the new list.
RwUInt32 sMaterialGeneration = 0;

// Zero-filled array of `count` items. A count of zero gives null without raising an error, so
// callers accept null when the count is zero (for example, a geometry with no triangles). An
// allocation failure raises E_RW_NOMEM and also returns null.
template <typename T> T* allocZero(size_t count) {
    if (count == 0)
        return nullptr;
    T* p = static_cast<T*>(RwCalloc(count, sizeof(T), 0));
    if (p == nullptr)
        hostRwErrorRaise(E_RW_NOMEM);
    return p;
}

// Only raises E_RW_BADDATA; each caller still has to return its own failure.
void bad() {
    hostRwErrorRaise(E_RW_BADDATA);
}

// Limits a reader takes on trust from no file: counts beyond them are refused before any
// memory is asked for.
constexpr RwUInt32 kMaxFrames = 4096;
constexpr RwUInt32 kMaxAtomics = 4096;
constexpr RwUInt32 kMaxMaterials = 4096;

// A braced list evaluates its elements left to right, so the twelve floats are taken in file
// order: right, up, at, pos, each as x, y, z.
RwMatrix readMatrix(hostChunkCursor& c) {
    RwMatrix m{};
    m.right = {c.f32(), c.f32(), c.f32()};
    m.up = {c.f32(), c.f32(), c.f32()};
    m.at = {c.f32(), c.f32(), c.f32()};
    m.pos = {c.f32(), c.f32(), c.f32()};
    return m;
}

// One material chunk from the list. Its struct holds a skipped word, four colour bytes, a second
// skipped word, the textured flag and three surface floats. Returns null after destroying the
// half-built material if any cursor involved failed.
RpMaterial* readMaterial(hostChunkCursor& list) {
    hostChunkCursor mc = list.chunk(rwID_MATERIAL);
    hostChunkCursor s = mc.chunk(rwID_STRUCT);
    s.u32();
    RpMaterial* m = RpMaterialCreate();
    if (m == nullptr)
        return nullptr;
    // Colour bytes are read in red, green, blue, alpha order, by the left-to-right rule of the
    // braced list.
    m->color = {s.u8(), s.u8(), s.u8(), s.u8()};
    s.u32();
    const RwUInt32 textured = s.u32();
    m->surfaceProps = {s.f32(), s.f32(), s.f32()};
    if (textured) {
        hostChunkCursor tc = mc.chunk(rwID_TEXTURE);
        hostChunkCursor ts = tc.chunk(rwID_STRUCT);
        const RwUInt32 filterAddressing = ts.u32();
        char name[rwTEXTUREBASENAMELENGTH], mask[rwTEXTUREBASENAMELENGTH];
        tc.string(name, sizeof(name));
        tc.string(mask, sizeof(mask));
        // The names are only used when both texture cursors read them whole.
        if (tc.ok && ts.ok) {
            // The texture comes from whoever the program set up to find textures by name.
            RwTexture* t = RwTextureRead(name, mask);
            if (t != nullptr) {
                // A word whose low byte is zero leaves the filtering and addressing the texture
                // already has.
                if ((filterAddressing & 0xFF) != 0)
                    t->filterAddressing = filterAddressing;
                m->texture = t; // RwTextureRead hands over one reference
            }
        }
        // Marking the material cursor failed carries a nested texture failure into the check
        // below.
        if (!tc.ok || !ts.ok)
            mc.fail();
    }
    if (!mc.ok || !s.ok || !list.ok) {
        RpMaterialDestroy(m);
        return nullptr;
    }
    return m;
}

// One geometry chunk. The struct holds flags, triangle count, vertex count and morph count, then
// per-vertex prelit colours and UVs as the flags ask, then the triangles, then the sphere and the
// positions and normals. A material list and an extension chunk follow the struct.
RpGeometry* readGeometry(hostChunkCursor& list) {
    hostChunkCursor gc = list.chunk(rwID_GEOMETRY);
    hostChunkCursor s = gc.chunk(rwID_STRUCT);
    const RwUInt32 flags = s.u32();
    const RwUInt32 numTris = s.u32();
    const RwUInt32 numVerts = s.u32();
    const RwUInt32 numMorph = s.u32();
    if (!s.ok)
        return nullptr;
    // Each vertex and triangle takes bytes in the payload: counts beyond them are refused
    // before anything is allocated.
    if (numVerts > 0xFFFF || numTris > s.left() / 8 || numVerts > s.left() / 12 || numMorph != 1) {
        // Vertex indices are 16-bit, and only one morph target is built. For example, with 96
        // bytes left, at most 12 triangles and 8 vertices pass.
        bad();
        return nullptr;
    }
    RpGeometry* g =
        RpGeometryCreate(static_cast<RwInt32>(numVerts), static_cast<RwInt32>(numTris), flags);
    if (g == nullptr)
        return nullptr;
    bool ok = true;
    // These arrays exist only when RpGeometryCreate was given the matching flags, so the file's
    // flags decide which of them are read.
    if (g->preLitLum)
        for (RwUInt32 i = 0; i < numVerts; i++)
            g->preLitLum[i] = {s.u8(), s.u8(), s.u8(), s.u8()};
    if (g->texCoords)
        for (RwUInt32 i = 0; i < numVerts; i++)
            g->texCoords[i] = {s.f32(), s.f32()};
    RwUInt32 maxMat = 0;
    for (RwUInt32 i = 0; i < numTris; i++) {
        RpTriangle& t = g->triangles[i];
        // A bad index does not stop reading. It marks the geometry, which is refused once the rest
        // has been read.
        for (RwUInt16& v : t.vertIndex) {
            v = s.u16();
            if (v >= numVerts)
                ok = false;
        }
        t.matIndex = s.u16();
        // The highest material index is kept to check against the material count after the list is
        // read.
        maxMat = std::max<RwUInt32>(maxMat, t.matIndex);
    }
    RpMorphTarget& mt = g->morphTarget[0];
    mt.boundingSphere = {{s.f32(), s.f32(), s.f32()}, s.f32()};
    const RwUInt32 hasVerts = s.u32();
    const RwUInt32 hasNormals = s.u32();
    // With no positions in the file, the array RpGeometryCreate made is freed and left null.
    if (!hasVerts) {
        RwFree(mt.verts);
        mt.verts = nullptr;
    } else {
        for (RwUInt32 i = 0; i < numVerts && mt.verts; i++)
            mt.verts[i] = {s.f32(), s.f32(), s.f32()};
    }
    // Normals the file carries but the flags did not make room for are refused, not skipped.
    if (hasNormals && mt.normals)
        for (RwUInt32 i = 0; i < numVerts; i++)
            mt.normals[i] = {s.f32(), s.f32(), s.f32()};
    else if (hasNormals)
        ok = false;

    hostChunkCursor ml = gc.chunk(rwID_MATLIST);
    hostChunkCursor ms = ml.chunk(rwID_STRUCT);
    const RwUInt32 numMats = ms.u32();
    // Over the limit, no material is read and the geometry is refused below.
    if (numMats > kMaxMaterials)
        ok = false;
    for (RwUInt32 i = 0; ok && ml.ok && i < numMats; i++) {
        RpMaterial* m = readMaterial(ml);
        if (m == nullptr) {
            ok = false;
            break;
        }
        // The geometry takes its own reference. Dropping the one readMaterial created leaves the
        // geometry holding the only one.
        hostRpGeometryAddMaterial(g, m);
        RpMaterialDestroy(m);
    }
    // Every triangle's material must exist. For example, with 3 materials, a triangle with
    // material index 3 refuses the geometry. With no triangles, there is nothing to check.
    if (numTris != 0 && maxMat >= numMats)
        ok = false;

    hostChunkCursor ext = gc.chunk(rwID_EXTENSION);
    hostChunkCursor plug;
    // The skin reader is given the vertex count to size its per-vertex data.
    if (ok && ext.ok && hostRwExtensionFind(ext, rwID_SKINPLUGIN, &plug)) {
        g->skin = hostRpSkinRead(plug, g->numVertices);
        if (g->skin == nullptr)
            ok = false;
    }
    if (ok && ext.ok && hostRwExtensionFind(ext, rwID_USERDATAPLUGIN, &plug))
        ok = hostRpUserDataRead(plug, g);
    // A tree that does not hold together is left off: the geometry is whole without it.
    if (ok && ext.ok && hostRwExtensionFind(ext, rwID_COLLISIONPLUGIN, &plug))
        g->collTree = hostRpCollTreeRead(plug, g);

    // E_RW_BADDATA is raised only for a content fault found here. A cursor that failed is returned
    // as it stands.
    if (!ok || !s.ok || !ml.ok || !ms.ok || !ext.ok || !gc.ok || !list.ok) {
        if (!ok)
            bad();
        RpGeometryDestroy(g);
        return nullptr;
    }
    return g;
}

// Frames of a clump being read, with the hierarchies met on them.
struct frameList {
    // Owned array of `count` frame pointers, in file order. Entries not yet created are null.
    RwFrame** frames = nullptr;
    RwUInt32 count = 0;
};

// Destroys every created frame and the array, then empties the list. Null entries, left by a
// failure partway, are skipped.
void destroyFrames(frameList& fl) {
    // One by one: a destroyed frame's children become roots until their own turn.
    for (RwUInt32 i = 0; i < fl.count; i++)
        if (fl.frames[i])
            RwFrameDestroy(fl.frames[i]);
    RwFree(fl.frames);
    fl = frameList{};
}

// Frame list chunk: a count, then per frame twelve floats, a parent index and a skipped word. That
// is 48 + 4 + 4 = 56 bytes each, hence the division by 56. One extension chunk per frame follows
// all of them.
bool readFrames(hostChunkCursor& clump, frameList& fl) {
    hostChunkCursor fc = clump.chunk(rwID_FRAMELIST);
    hostChunkCursor s = fc.chunk(rwID_STRUCT);
    const RwUInt32 n = s.u32();
    if (!s.ok)
        return false;
    // Zero frames are refused because the clump's root is frame 0.
    if (n == 0 || n > kMaxFrames || n > s.left() / 56) {
        bad();
        return false;
    }
    fl.frames = allocZero<RwFrame*>(n);
    if (fl.frames == nullptr)
        return false;
    // The count is set before any frame is made, so destroyFrames sees every slot after a failure
    // partway.
    fl.count = n;
    bool ok = true;
    for (RwUInt32 i = 0; i < n; i++) {
        RwFrame* f = RwFrameCreate();
        if (f == nullptr) {
            ok = false;
            break;
        }
        fl.frames[i] = f;
        f->modelling = readMatrix(s);
        RwMatrixUpdate(&f->modelling);
        const RwInt32 parent = s.i32();
        s.u32();
        // A parent must come earlier than its child, or be -1 for a root. This means the parent
        // already exists and no cycle can form. For example, frame 3 naming parent 3 or 5 is
        // refused.
        if (parent >= static_cast<RwInt32>(i) || parent < -1) {
            bad();
            ok = false;
            break;
        }
        if (parent >= 0)
            RwFrameAddChild(fl.frames[parent], f);
    }
    // The extension chunks are taken in frame order, one per frame.
    for (RwUInt32 i = 0; ok && i < n; i++) {
        hostChunkCursor ext = fc.chunk(rwID_EXTENSION);
        hostChunkCursor plug;
        if (ext.ok && hostRwExtensionFind(ext, rwID_HANIMPLUGIN, &plug)) {
            bool hbad = false;
            // hbad reports a bad file, which is separate from the reader giving no hierarchy.
            RpHAnimHierarchy* h = hostRpHAnimRead(plug, fl.frames[i], &hbad);
            if (hbad) {
                ok = false;
                break;
            }
            if (h)
                RpHAnimFrameSetHierarchy(fl.frames[i], h);
        }
    }
    return ok && s.ok && fc.ok && clump.ok;
}

// Binds every hierarchy's nodes to the frames carrying their ids, below the frame it hangs on.
RwFrame* findNode(RwFrame* f, RwInt32 id) {
    // Depth first, along the sibling chain and into each child, so the first match met in that
    // order is taken.
    for (; f; f = f->next) {
        if (f->hanimNodeID == id)
            return f;
        if (RwFrame* c = findNode(f->child, id))
            return c;
    }
    return nullptr;
}

// For each frame that carries a hierarchy, a node is matched to that frame itself first, then
// searched for among its descendants. A node id found on no frame gets a null pFrame.
void bindHierarchies(frameList& fl) {
    for (RwUInt32 i = 0; i < fl.count; i++) {
        RpHAnimHierarchy* h = fl.frames[i]->hanimHierarchy;
        if (!h)
            continue;
        for (RwInt32 k = 0; k < h->numNodes; k++) {
            RpHAnimNodeInfo& n = h->pNodeInfo[k];
            // The search starts at the child, so the hanging frame's siblings are never searched.
            n.pFrame = fl.frames[i]->hanimNodeID == n.nodeID
                           ? fl.frames[i]
                           : findNode(fl.frames[i]->child, n.nodeID);
        }
    }
}

} // namespace

// ---- Materials ----

RpMaterial* RpMaterialCreate() {
    // New materials start opaque white with surface properties of 1 and one reference. Each is
    // pushed on the head of the current generation's list.
    RpMaterial* m = allocZero<RpMaterial>(1);
    if (!m)
        return nullptr;
    m->color = {255, 255, 255, 255};
    m->surfaceProps = {1.0f, 1.0f, 1.0f};
    m->refCount = 1;
    m->hostGeneration = sMaterialGeneration;
    m->hostNext = sMaterials;
    if (sMaterials)
        sMaterials->hostPrev = m;
    sMaterials = m;
    return m;
}

RwBool RpMaterialDestroy(RpMaterial* material) {
    if (!material)
        return 0;
    // Only the last reference releases anything.
    if (--material->refCount > 0)
        return 1;
    // Drops the one texture reference the material holds.
    if (material->texture) {
        RwTexture* t = material->texture;
        material->texture = nullptr;
        RwTextureDestroy(t);
    }
    // Materials from before a reset are not on the current list, and their old neighbours may be
    // gone, so they are not unlinked.
    if (material->hostGeneration == sMaterialGeneration) {
        if (material->hostPrev)
            material->hostPrev->hostNext = material->hostNext;
        else
            sMaterials = material->hostNext;
        if (material->hostNext)
            material->hostNext->hostPrev = material->hostPrev;
    }
    RwFree(material);
    return 1;
}

RpMaterial* RpMaterialSetTexture(RpMaterial* material, RwTexture* texture) {
    // The new reference is taken before the old one is dropped, so setting the same texture again
    // never destroys it in between.
    if (texture)
        RwTextureAddRef(texture);
    RwTexture* old = material->texture;
    material->texture = texture;
    if (old)
        RwTextureDestroy(old);
    return material;
}

RpMaterial* RpMaterialSetColor(RpMaterial* material, const RwRGBA* color) {
    if (material == nullptr || color == nullptr)
        return nullptr;
    material->color = *color;
    return material;
}

const RwRGBA* RpMaterialGetColor(const RpMaterial* material) {
    return material != nullptr ? &material->color : nullptr;
}

void hostRpMaterialReset() {
    // Nothing is freed here. Materials left on the old generation are simply never unlinked.
    sMaterials = nullptr;
    sMaterialGeneration++;
}

void hostRpMaterialForgetTexture(RwTexture* texture) {
    // Clears the pointer without dropping a reference.
    for (RpMaterial* m = sMaterials; m; m = m->hostNext)
        if (m->texture == texture)
            m->texture = nullptr;
}

// ---- Geometry ----

RpGeometry* RpGeometryCreate(RwInt32 numVerts, RwInt32 numTriangles, RwUInt32 format) {
    // Negative counts are refused before anything is allocated.
    if (numVerts < 0 || numTriangles < 0)
        return nullptr;
    RpGeometry* g = allocZero<RpGeometry>(1);
    if (!g)
        return nullptr;
    // Positions are always part of the format, whatever the caller passed.
    g->flags = format | rpGEOMETRYPOSITIONS;
    g->numVertices = numVerts;
    g->numTriangles = numTriangles;
    g->numMorphTargets = 1;
    g->refCount = 1;
    g->morphTarget = allocZero<RpMorphTarget>(1);
    g->triangles = allocZero<RpTriangle>(static_cast<size_t>(numTriangles));
    // For zero triangles, allocZero gives null, and that is not a failure.
    bool ok = g->morphTarget != nullptr && (numTriangles == 0 || g->triangles);
    // A geometry with no vertices gets no per-vertex arrays.
    if (ok && numVerts > 0) {
        g->morphTarget->verts = allocZero<RwV3d>(static_cast<size_t>(numVerts));
        ok = g->morphTarget->verts != nullptr;
        if (format & rpGEOMETRYNORMALS) {
            g->morphTarget->normals = allocZero<RwV3d>(static_cast<size_t>(numVerts));
            ok = ok && g->morphTarget->normals;
        }
        if (format & rpGEOMETRYPRELIT) {
            g->preLitLum = allocZero<RwRGBA>(static_cast<size_t>(numVerts));
            ok = ok && g->preLitLum;
        }
        if (format & rpGEOMETRYTEXTURED) {
            g->texCoords = allocZero<RwTexCoords>(static_cast<size_t>(numVerts));
            ok = ok && g->texCoords;
        }
    }
    if (!ok) {
        // Destroy copes with the partly built geometry: its single reference is dropped and
        // whatever was allocated is freed.
        RpGeometryDestroy(g);
        return nullptr;
    }
    return g;
}

RwBool RpGeometryDestroy(RpGeometry* g) {
    if (!g)
        return 0;
    if (--g->refCount > 0)
        return 1;
    // Drops the geometry's reference on each of its materials.
    for (RwInt32 i = 0; i < g->matList.numMaterials; i++)
        RpMaterialDestroy(g->matList.materials[i]);
    RwFree(g->matList.materials);
    if (g->morphTarget) {
        RwFree(g->morphTarget->verts);
        RwFree(g->morphTarget->normals);
        RwFree(g->morphTarget);
    }
    RwFree(g->preLitLum);
    RwFree(g->texCoords);
    RwFree(g->triangles);
    RwFree(g->splitMeshes);
    hostRpSkinDestroy(g->skin);
    hostRpCollTreeDestroy(g->collTree);
    hostRpUserDataDestroyAll(g);
    RwFree(g);
    return 1;
}

RpMorphTarget* RpGeometryGetMorphTarget(const RpGeometry* g, RwInt32 index) {
    if (!g || index < 0 || index >= g->numMorphTargets)
        return nullptr;
    return &g->morphTarget[index];
}

RwInt32 RpGeometryGetNumVertices(const RpGeometry* g) {
    return g ? g->numVertices : 0;
}

namespace {
RwUInt32 sGeometryLocks = 0;
}

RpGeometry* RpGeometryLock(RpGeometry* g, RwInt32 lockMode) {
    if (g == nullptr)
        return nullptr;
    // Lock modes add up as bits until the unlock, and every lock is counted.
    g->lockedSinceLastInst |= static_cast<RwUInt32>(lockMode);
    sGeometryLocks++;
    return g;
}

RpGeometry* RpGeometryUnlock(RpGeometry* g) {
    if (g == nullptr)
        return nullptr;
    // Clears every mode at once. Nothing is rebuilt.
    g->lockedSinceLastInst = 0;
    return g;
}

RwUInt32 hostRpGeometryLockCount() {
    return sGeometryLocks;
}

RwInt32 RpGeometryGetNumMaterials(const RpGeometry* g) {
    return g ? g->matList.numMaterials : 0;
}

RpAtomic* RpMatFXAtomicEnableEffects(RpAtomic* atomic) {
    if (atomic != nullptr)
        atomic->matFXEnabled = 1;
    return atomic;
}

RwBool RpMatFXAtomicQueryEffects(const RpAtomic* atomic) {
    return atomic != nullptr ? atomic->matFXEnabled : 0;
}

RpMaterial* RpMatFXMaterialSetEffects(RpMaterial* material, RpMatFXMaterialFlags flags) {
    if (material != nullptr)
        material->matFXEffects = flags;
    return material;
}

RpMatFXMaterialFlags RpMatFXMaterialGetEffects(const RpMaterial* material) {
    return material != nullptr ? static_cast<RpMatFXMaterialFlags>(material->matFXEffects)
                               : rpMATFXEFFECTNULL;
}

RpMaterial* RpGeometryGetMaterial(const RpGeometry* g, RwInt32 index) {
    if (!g || index < 0 || index >= g->matList.numMaterials)
        return nullptr;
    return g->matList.materials[index];
}

RwInt32 hostRpGeometryAddMaterial(RpGeometry* g, RpMaterial* material) {
    // On a failed reallocation, the old array and count stay as they were.
    const size_t n = static_cast<size_t>(g->matList.numMaterials) + 1;
    RpMaterial** list =
        static_cast<RpMaterial**>(RwRealloc(g->matList.materials, n * sizeof(RpMaterial*), 0));
    if (!list) {
        hostRwErrorRaise(E_RW_NOMEM);
        return -1;
    }
    list[n - 1] = material;
    // The geometry takes its own reference. The caller keeps theirs.
    material->refCount++;
    g->matList.materials = list;
    g->matList.numMaterials = static_cast<RwInt32>(n);
    return static_cast<RwInt32>(n - 1);
}

// The centre is the middle of the vertices' bounding box, and the radius is the distance to the
// farthest vertex. For example, (0,0,0), (2,0,0) and (0,2,0) give centre (1,1,0) and radius √2. No
// vertices, or no positions, leaves the sphere unchanged.
void hostRpGeometryComputeSphere(RpGeometry* g) {
    RpMorphTarget* mt = RpGeometryGetMorphTarget(g, 0);
    if (!mt || !mt->verts || g->numVertices == 0)
        return;
    RwV3d lo = mt->verts[0], hi = mt->verts[0];
    for (RwInt32 i = 1; i < g->numVertices; i++) {
        const RwV3d& v = mt->verts[i];
        lo = {std::min(lo.x, v.x), std::min(lo.y, v.y), std::min(lo.z, v.z)};
        hi = {std::max(hi.x, v.x), std::max(hi.y, v.y), std::max(hi.z, v.z)};
    }
    const RwV3d c = {(lo.x + hi.x) * 0.5f, (lo.y + hi.y) * 0.5f, (lo.z + hi.z) * 0.5f};
    float r2 = 0.0f;
    for (RwInt32 i = 0; i < g->numVertices; i++) {
        const RwV3d& v = mt->verts[i];
        const float dx = v.x - c.x, dy = v.y - c.y, dz = v.z - c.z;
        r2 = std::max(r2, dx * dx + dy * dy + dz * dz);
    }
    mt->boundingSphere = {c, std::sqrt(r2)};
}

RwInt32 hostRpGeometryGetMeshIndices(const RpGeometry* g, RwUInt16* out) {
    RwInt32 n = 0;
    if (!g)
        return 0;
    // Materials form the outer loop, so the indices are grouped by material. A triangle whose
    // material index has no material is left out.
    for (RwInt32 m = 0; m < g->matList.numMaterials; m++) {
        for (RwInt32 t = 0; t < g->numTriangles; t++) {
            const RpTriangle& tri = g->triangles[t];
            if (tri.matIndex != m)
                continue;
            for (int k = 0; k < 3; k++) {
                if (out)
                    out[n] = tri.vertIndex[k];
                // Counting goes on even when `out` is null, so a first call can size the buffer.
                n++;
            }
        }
    }
    return n;
}

// ---- Atomics ----

RpAtomic* RpAtomicCreate() {
    RpAtomic* a = allocZero<RpAtomic>(1);
    if (!a)
        return nullptr;
    a->object.type = rpATOMIC;
    // The sphere starts dirty, so the first query copies the geometry's.
    a->interpolatorFlags = rpINTERPOLATORDIRTYSPHERE;
    a->renderCallBack = AtomicDefaultRenderCallBack;
    return a;
}

RpAtomic* RpAtomicRender(RpAtomic* atomic) {
    if (!atomic)
        return nullptr;
    // A null callback falls back to the default draw.
    RpAtomicCallBackRender draw =
        atomic->renderCallBack ? atomic->renderCallBack : AtomicDefaultRenderCallBack;
    return draw(atomic);
}

RpAtomic* RpAtomicSetRenderCallBack(RpAtomic* atomic, RpAtomicCallBackRender callback) {
    atomic->renderCallBack = callback ? callback : AtomicDefaultRenderCallBack;
    return atomic;
}

RpAtomicCallBackRender RpAtomicGetRenderCallBack(const RpAtomic* atomic) {
    return atomic->renderCallBack;
}

RpAtomic* AtomicDefaultRenderCallBack(RpAtomic* atomic) {
    hostRpAtomicDraw(atomic, nullptr);
    return atomic;
}

RwBool RpAtomicDestroy(RpAtomic* atomic) {
    if (!atomic)
        return 0;
    // The frame is detached before the memory goes.
    if (atomic->object.frame)
        hostRwObjectSetFrame(&atomic->object, nullptr);
    // Drops this atomic's geometry reference.
    RpGeometryDestroy(atomic->geometry);
    RwFree(atomic);
    return 1;
}

RpAtomic* RpAtomicSetGeometry(RpAtomic* atomic, RpGeometry* geometry, RwUInt32) {
    // The reference is taken before the old one is dropped, so setting the same geometry again is
    // harmless. The sphere is marked dirty to follow the new geometry.
    if (geometry)
        geometry->refCount++;
    RpGeometryDestroy(atomic->geometry);
    atomic->geometry = geometry;
    atomic->interpolatorFlags |= rpINTERPOLATORDIRTYSPHERE;
    return atomic;
}

void hostRpAtomicAddTie(RpAtomic* atomic, RpTie* tie) {
    tie->atomic = atomic;
    // Pushes the tie on the head of the atomic's list.
    tie->next = atomic->worldSectors;
    atomic->worldSectors = tie;
}

void hostRpAtomicClearTies(RpAtomic* atomic) {
    // Only the head is cleared. The ties are not walked or freed.
    atomic->worldSectors = nullptr;
}

RpGeometry* RpAtomicGetGeometry(const RpAtomic* atomic) {
    return atomic ? atomic->geometry : nullptr;
}

RpAtomic* RpAtomicSetFrame(RpAtomic* atomic, RwFrame* frame) {
    hostRwObjectSetFrame(&atomic->object, frame);
    return atomic;
}

RwFrame* RpAtomicGetFrame(const RpAtomic* atomic) {
    return atomic ? atomic->object.frame : nullptr;
}

RpClump* RpAtomicGetClump(const RpAtomic* atomic) {
    return atomic ? atomic->clump : nullptr;
}

const RwSphere* RpAtomicGetBoundingSphere(RpAtomic* atomic) {
    // The geometry's sphere is copied once, then served from the atomic until the dirty bit is set
    // again.
    if ((atomic->interpolatorFlags & rpINTERPOLATORDIRTYSPHERE) && atomic->geometry &&
        atomic->geometry->morphTarget) {
        atomic->boundingSphere = atomic->geometry->morphTarget[0].boundingSphere;
        atomic->interpolatorFlags &= ~rpINTERPOLATORDIRTYSPHERE;
    }
    return &atomic->boundingSphere;
}

const RwSphere* RpAtomicGetWorldBoundingSphere(RpAtomic* atomic) {
    const RwSphere* s = RpAtomicGetBoundingSphere(atomic);
    RwFrame* f = RpAtomicGetFrame(atomic);
    if (!f) {
        atomic->worldBoundingSphere = *s;
        return &atomic->worldBoundingSphere;
    }
    const RwMatrix* m = RwFrameGetLTM(f);
    RwV3dTransformPoints(&atomic->worldBoundingSphere.center, &s->center, 1, m);
    // The radius is scaled by the longest axis of the frame's matrix. For example, right scaled by
    // 2 and up by 3 give r2 = 9, so the radius is multiplied by 3.
    const float r2 = std::max({RwV3dDotProduct(&m->right, &m->right),
                               RwV3dDotProduct(&m->up, &m->up), RwV3dDotProduct(&m->at, &m->at)});
    atomic->worldBoundingSphere.radius = s->radius * std::sqrt(r2);
    return &atomic->worldBoundingSphere;
}

// ---- Clumps ----

RpClump* RpClumpCreate() {
    RpClump* c = allocZero<RpClump>(1);
    if (c)
        c->object.type = rpCLUMP;
    return c;
}

RwBool RpClumpDestroy(RpClump* clump) {
    if (!clump)
        return 0;
    // Each atomic is unlinked before it is destroyed.
    while (clump->atomics) {
        RpAtomic* a = clump->atomics;
        clump->atomics = a->nextInClump;
        RpAtomicDestroy(a);
    }
    if (clump->object.frame)
        hostRwObjectSetFrame(&clump->object, nullptr);
    RwFree(clump);
    return 1;
}

RpClump* RpClumpAddAtomic(RpClump* clump, RpAtomic* atomic) {
    // Pushes on the head. The atomic is not taken out of any clump it was in.
    atomic->clump = clump;
    atomic->nextInClump = clump->atomics;
    clump->atomics = atomic;
    return clump;
}

RpClump* RpClumpRemoveAtomic(RpClump* clump, RpAtomic* atomic) {
    // Walks the links themselves, so the head and inner entries are unlinked the same way.
    for (RpAtomic** link = &clump->atomics; *link; link = &(*link)->nextInClump) {
        if (*link == atomic) {
            *link = atomic->nextInClump;
            atomic->nextInClump = nullptr;
            atomic->clump = nullptr;
            return clump;
        }
    }
    return nullptr;
}

RpClump* RpClumpSetFrame(RpClump* clump, RwFrame* frame) {
    hostRwObjectSetFrame(&clump->object, frame);
    return clump;
}

RwFrame* RpClumpGetFrame(const RpClump* clump) {
    return clump ? clump->object.frame : nullptr;
}

RwInt32 RpClumpGetNumAtomics(const RpClump* clump) {
    RwInt32 n = 0;
    for (RpAtomic* a = clump->atomics; a; a = a->nextInClump)
        n++;
    return n;
}

RpClump* RpClumpForAllAtomics(RpClump* clump, RpAtomicCallBack callback, void* data) {
    for (RpAtomic* a = clump->atomics; a;) {
        // The next atomic is taken before the callback runs, so the callback may remove or destroy
        // the current one.
        RpAtomic* next = a->nextInClump;
        if (!callback(a, data))
            break;
        a = next;
    }
    return clump;
}

RpClump* RpClumpStreamRead(RwStream* stream) {
    if (!stream)
        return nullptr;
    hostChunkCursor cc = hostRwStreamTakeChunk(stream);
    hostChunkCursor s = cc.chunk(rwID_STRUCT);
    const RwUInt32 numAtomics = s.u32();
    if (!s.ok)
        return nullptr;
    // The atomic count is checked before any frame or geometry is read.
    if (numAtomics > kMaxAtomics) {
        bad();
        return nullptr;
    }

    frameList fl;
    RpGeometry** geoms = nullptr;
    RwUInt32 numGeoms = 0;
    RpClump* clump = nullptr;
    // Frames come first because atomics name them by index.
    bool ok = readFrames(cc, fl);

    if (ok) {
        hostChunkCursor gl = cc.chunk(rwID_GEOMETRYLIST);
        hostChunkCursor gs = gl.chunk(rwID_STRUCT);
        numGeoms = gs.u32();
        if (!gs.ok || numGeoms > kMaxAtomics) {
            // E_RW_BADDATA is raised only for a count over the limit. A failed cursor is left as
            // it stands.
            if (gs.ok)
                bad();
            numGeoms = 0;
            ok = false;
        }
        if (ok && numGeoms) {
            geoms = allocZero<RpGeometry*>(numGeoms);
            ok = geoms != nullptr;
        }
        for (RwUInt32 i = 0; ok && i < numGeoms; i++) {
            geoms[i] = readGeometry(gl);
            ok = geoms[i] != nullptr;
        }
        ok = ok && gl.ok;
    }
    if (ok) {
        // Hierarchies are bound only once every frame is linked to its parent.
        bindHierarchies(fl);
        clump = RpClumpCreate();
        ok = clump != nullptr;
    }
    for (RwUInt32 i = 0; ok && i < numAtomics; i++) {
        hostChunkCursor ac = cc.chunk(rwID_ATOMIC);
        hostChunkCursor as = ac.chunk(rwID_STRUCT);
        const RwUInt32 frameIndex = as.u32();
        const RwUInt32 geomIndex = as.u32();
        const RwUInt32 flags = as.u32();
        as.u32();
        // The atomic's extension chunk is taken and skipped.
        ac.chunk(rwID_EXTENSION);
        if (!as.ok || !ac.ok) {
            ok = false;
            break;
        }
        if (frameIndex >= fl.count || geomIndex >= numGeoms) {
            bad();
            ok = false;
            break;
        }
        RpAtomic* a = RpAtomicCreate();
        if (!a) {
            ok = false;
            break;
        }
        a->flags = flags;
        // The atomic takes its own geometry reference.
        RpAtomicSetGeometry(a, geoms[geomIndex], 0);
        RpAtomicSetFrame(a, fl.frames[frameIndex]);
        RpClumpAddAtomic(clump, a);
    }
    ok = ok && cc.ok;

    // Geometries that no atomic names are freed here.
    for (RwUInt32 i = 0; i < numGeoms; i++)
        RpGeometryDestroy(geoms[i]); // the atomics hold their own references
    RwFree(geoms);
    if (!ok) {
        // Destroying the clump drops the atomics and detaches them from their frames before the
        // frames themselves are destroyed.
        RpClumpDestroy(clump);
        destroyFrames(fl);
        return nullptr;
    }
    // Frame 0 becomes the clump's root.
    RpClumpSetFrame(clump, fl.frames[0]);
    // Frames that are not below the clump's root would be lost with it: one root only.
    for (RwUInt32 i = 1; i < fl.count; i++) {
        if (fl.frames[i]->parent == nullptr)
            RwFrameAddChild(fl.frames[0], fl.frames[i]);
    }
    // Only the array is freed. The frames live on in the clump's hierarchy.
    RwFree(fl.frames);
    return clump;
}
