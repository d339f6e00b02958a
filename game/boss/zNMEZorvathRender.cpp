#include "game/boss/zNMEZorvathRender.h"

#include "core/base/xBase.h"
#include "core/entity/xEnt.h"
#include "core/math/xMath.h"
#include "core/model/xLightKit.h"
#include "core/model/xModel.h"
#include "core/scene/xScene.h"
#include "core/util/xAssetView.h"
#include "core/util/xSort.h"
#include "game/entity/zEntSimpleObj.h"
#include "host/gfx/hostRpClump.h"
#include "host/gfx/hostRpSkin.h"
#include "host/gfx/hostRwRaster.h"
#include "platform/model/iModel.h"

#include <cctype>
#include <cmath>
#include <cstring>

namespace Zorvath {

// ---- model set-up ------------------------------------------------------------------------------

namespace {

// The bone-sphere array: the model module files it as "VJAB", older data as "BAJV".
RpUserDataArray* findBoneSpheres(const RpGeometry* g) {
    const RwInt32 n = RpGeometryGetUserDataArrayCount(g);
    for (RwInt32 i = 0; i < n; i++) {
        RpUserDataArray* a = RpGeometryGetUserDataArray(g, i);
        if (a == nullptr || a->name == nullptr)
            continue;
        if (std::strncmp(a->name, "VJAB", 4) == 0 || std::strncmp(a->name, "BAJV", 4) == 0)
            return a;
    }
    return nullptr;
}

// The records of the array: word 0 their count, word 1 their first word; the bone ids lie
// between. Null when they do not all lie in the array's words.
float* boneSphereRecords(RpUserDataArray* a, uint32_t* count) {
    if (a == nullptr || a->data == nullptr || a->format == rpSTRINGUSERDATA || a->numElements < 2)
        return nullptr;
    uint32_t* w = static_cast<uint32_t*>(a->data);
    const uint64_t n = w[0], offset = w[1], total = static_cast<uint32_t>(a->numElements);
    if (offset < 2 + n || offset + 4 * n > total)
        return nullptr;
    *count = static_cast<uint32_t>(n);
    return reinterpret_cast<float*>(w + offset);
}

void scaleAtomic(RpAtomic* atomic, float s) {
    RpGeometry* g = RpAtomicGetGeometry(atomic);
    if (g != nullptr) {
        RpMorphTarget* mt = g->numMorphTargets > 0 ? RpGeometryGetMorphTarget(g, 0) : nullptr;
        if (mt != nullptr && mt->verts != nullptr) {
            RpGeometryLock(g, rpGEOMETRYLOCKVERTICES);
            for (RwInt32 v = 0; v < g->numVertices; v++) {
                mt->verts[v].x *= s;
                mt->verts[v].y *= s;
                mt->verts[v].z *= s;
            }
            RpGeometryUnlock(g);
        }
        uint32_t n = 0;
        if (float* rec = boneSphereRecords(findBoneSpheres(g), &n))
            for (uint64_t i = 0; i < uint64_t(n) * 4; i++)
                rec[i] *= s;
        if (RpSkin* skin = RpSkinGeometryGetSkin(g);
            skin != nullptr && skin->skinToBoneMatrices != nullptr)
            for (RwUInt32 b = 0; b < skin->numBones; b++) {
                RwMatrix& m = skin->skinToBoneMatrices[b];
                m.pos.x *= s;
                m.pos.y *= s;
                m.pos.z *= s;
            }
    }
    atomic->boundingSphere.center.x *= s;
    atomic->boundingSphere.center.y *= s;
    atomic->boundingSphere.center.z *= s;
    atomic->boundingSphere.radius *= s;
}

bool sameNameAnyCase(const char* a, const char* b) {
    for (; *a != '\0' && *b != '\0'; a++, b++)
        if (std::tolower(static_cast<unsigned char>(*a)) !=
            std::tolower(static_cast<unsigned char>(*b)))
            return false;
    return *a == *b;
}

} // namespace

void HackScaleModel(RpAtomic* atomic, float scale) {
    // The chain of a model file is finite; the bound keeps a damaged one from looping.
    for (uint32_t i = 0; atomic != nullptr && i < IMODEL_MAX_ATOMICS; i++) {
        scaleAtomic(atomic, scale);
        atomic = iModelFile_RWMultiAtomic(atomic);
    }
}

namespace {

constexpr uint32_t OFFSET_HEADER_SIZE = 8;
constexpr uint32_t OFFSET_RECORD_SIZE = 8;
constexpr uint32_t OFFSET_ENTRY_SIZE = 16;
constexpr uint32_t OFFSET_MARK = 0x80000000u;

// Calls fn(entry offset) for each entry of each record whose table lies in the bytes.
template <typename Fn> void forOffsetEntries(const xAssetView& v, Fn fn) {
    const uint32_t records = v.u32(4);
    for (uint64_t r = 0; r < records; r++) {
        const uint64_t at = OFFSET_HEADER_SIZE + r * OFFSET_RECORD_SIZE;
        if (!v.fits(at, OFFSET_RECORD_SIZE))
            return;
        const uint64_t entries = uint64_t(v.u8(at)) * v.u8(at + 1);
        const uint64_t table = v.u32(at + 4);
        if (entries == 0 || !v.fits(table, OFFSET_ENTRY_SIZE, entries))
            continue;
        for (uint64_t e = 0; e < entries; e++)
            fn(table + e * OFFSET_ENTRY_SIZE);
    }
}

} // namespace

uint32_t HackScaleOffsets(void* data, uint32_t size, float scale) {
    const xAssetView v(data, size);
    uint32_t scaled = 0;
    forOffsetEntries(v, [&](uint64_t e) {
        be<uint32_t>* flags = v.at<be<uint32_t>>(e);
        if ((flags->get() & OFFSET_MARK) != 0)
            return;
        be<float>* off = v.array<be<float>>(e + 4, 3);
        for (int i = 0; i < 3; i++)
            off[i] = off[i].get() * scale;
        flags->set(flags->get() | OFFSET_MARK);
        scaled++;
    });
    forOffsetEntries(v, [&](uint64_t e) {
        be<uint32_t>* flags = v.at<be<uint32_t>>(e);
        flags->set(flags->get() & ~OFFSET_MARK);
    });
    return scaled;
}

int ExtractBoneInfluence(RpAtomic* atomic, int* bones, RwMatrix* skinToBone, int count) {
    for (int i = 0; i < count; i++)
        bones[i] = -1;
    const RpGeometry* g = atomic != nullptr ? RpAtomicGetGeometry(atomic) : nullptr;
    const RpSkin* skin = g != nullptr ? RpSkinGeometryGetSkin(g) : nullptr;
    if (skin == nullptr || skin->vertexBoneIndices == nullptr || skin->vertexWeights == nullptr)
        return 0;
    int listed = 0;
    for (RwInt32 v = 0; v < g->numVertices; v++) {
        const RwUInt32 packed = skin->vertexBoneIndices[v];
        const RwReal* w = &skin->vertexWeights[v].w0;
        for (int k = 0; k < 4 && w[k] != 0.0f; k++) {
            const RwUInt32 bone = (packed >> (8 * k)) & 0xFF;
            if (bone >= skin->numBones)
                continue;
            const int id = static_cast<int>(bone) + 1;
            int slot = -1;
            bool known = false;
            for (int i = 0; i < count && !known; i++) {
                known = bones[i] == id;
                if (slot < 0 && bones[i] == -1)
                    slot = i;
            }
            if (known)
                continue;
            if (slot < 0)
                return count + 1;
            bones[slot] = id;
            if (skinToBone != nullptr && skin->skinToBoneMatrices != nullptr)
                skinToBone[slot] = skin->skinToBoneMatrices[bone];
            listed++;
        }
    }
    return listed;
}

int32_t PortholeFlipU(RpAtomic* atomic, const char* textureName) {
    RpGeometry* g = atomic != nullptr ? RpAtomicGetGeometry(atomic) : nullptr;
    if (g == nullptr || g->texCoords == nullptr || g->triangles == nullptr ||
        g->matList.materials == nullptr)
        return 0;
    int32_t material = -1;
    for (RwInt32 m = 0; m < g->matList.numMaterials && material < 0; m++) {
        const RpMaterial* mat = g->matList.materials[m];
        if (mat != nullptr && mat->texture != nullptr &&
            sameNameAnyCase(mat->texture->name, textureName))
            material = m;
    }
    if (material < 0)
        return 0;
    // A triangle names vertices by 16-bit index: one bit each records a flip.
    static uint8_t flipped[65536 / 8];
    std::memset(flipped, 0, sizeof(flipped));
    int32_t changed = 0;
    RpGeometryLock(g, rpGEOMETRYLOCKTEXCOORDS);
    for (RwInt32 t = 0; t < g->numTriangles; t++) {
        const RpTriangle& tri = g->triangles[t];
        if (tri.matIndex != material)
            continue;
        for (RwUInt16 v : tri.vertIndex) {
            if (v >= g->numVertices || (flipped[v >> 3] & (1u << (v & 7))) != 0)
                continue;
            flipped[v >> 3] |= static_cast<uint8_t>(1u << (v & 7));
            g->texCoords[v].u = 1.0f - g->texCoords[v].u;
            changed++;
        }
    }
    RpGeometryUnlock(g);
    return changed;
}

// ---- scope view and ghosts ---------------------------------------------------------------------

bool ScopeViewOn(uint32_t state, float stateTime, float limit) {
    if ((state & 0x1000) == 0)
        return false;
    return !(state == 0x1004 && stateTime > limit);
}

bool ScopeGlowOn(float chargeGlow, float glowMin) {
    return chargeGlow >= glowMin;
}

bool GhostTrailOn(uint32_t state, bool tauntAnim, float animTime, float tauntStart,
                  float tauntEnd) {
    return state == 5 || (tauntAnim && tauntStart <= animTime && animTime <= tauntEnd);
}

void BoneHistoryReset(ZorvathRenderData& r) {
    r.bone_history_index = 0;
    r.bone_history_count = 0;
}

void BoneHistoryPush(ZorvathRenderData& r, const xMat4x3* mats, uint32_t matCount) {
    const int32_t i = r.bone_history_index + 1 >= HISTORY_FRAMES ? 0 : r.bone_history_index + 1;
    r.bone_history_index = i;
    if (r.bone_history_count < HISTORY_FRAMES)
        r.bone_history_count++;
    for (int32_t b = 0; b < HISTORY_BONES; b++) {
        const int32_t s = r.ghost_bones[b];
        if (s < 0 || mats == nullptr || static_cast<uint32_t>(s) >= matCount)
            continue;
        xQuatFromMat(&r.bone_history_rot[i][b], &mats[s]);
        r.bone_history_pos[i][b] = mats[s].pos;
    }
}

int32_t GhostPlan(const ZorvathRenderData& r, const GhostSettings& s, GhostPose out[GHOST_COUNT]) {
    // History frame j (0 the newest) is ring entry index - j.
    auto ring = [&r](int32_t j) {
        int32_t e = r.bone_history_index - j;
        while (e < 0)
            e += HISTORY_FRAMES;
        return e;
    };
    int32_t made = 0;
    float t = 0.0f;
    for (int32_t k = 0; k < GHOST_COUNT; k++) {
        t += s.step;
        const int32_t i = static_cast<int32_t>(std::floor(t));
        if (i + 1 >= r.bone_history_count)
            break;
        const float u = static_cast<float>(k) / static_cast<float>(GHOST_COUNT - 1);
        GhostPose& g = out[made++];
        g.newer = ring(i);
        g.older = ring(i + 1);
        g.f = t - static_cast<float>(i);
        g.alpha = (1.0f - u) * s.alpha_near + u * s.alpha_far;
        g.shade = (1.0f - u) * s.shade_near + u * s.shade_far;
    }
    return made;
}

void GhostSlotMatrix(const ZorvathRenderData& r, const GhostPose& g, int32_t slot, xMat4x3& out) {
    xQuat q;
    xQuatSlerp(&q, &r.bone_history_rot[g.newer][slot], &r.bone_history_rot[g.older][slot], g.f);
    xQuatToMat(&q, &out);
    out.pos =
        r.bone_history_pos[g.newer][slot] * (1.0f - g.f) + r.bone_history_pos[g.older][slot] * g.f;
}

// ---- the spectator crowd -----------------------------------------------------------------------

namespace {

// The crowd the callbacks serve (the boss's), null when none.
ZorvathRenderData* sCrowd = nullptr;

} // namespace

int CmpCrowd(const void* a, const void* b) {
    const float ba = static_cast<const CrowdRecord*>(a)->bearing;
    const float bb = static_cast<const CrowdRecord*>(b)->bearing;
    if (ba > bb)
        return 1;
    if (ba < bb)
        return -1;
    return 0;
}

void CrowdSort(CrowdRecord* records, int32_t count) {
    if (records == nullptr || count < 2)
        return;
    // A stable sort: members at the same bearing keep their scene order, so the master
    // does not depend on how a sort happens to split ties.
    isort(records, static_cast<unsigned long>(count), sizeof(CrowdRecord), CmpCrowd);
}

void CrowdBuild(ZorvathRenderData& r, xScene* scene) {
    for (xEnt*& m : r.crowd)
        m = nullptr;
    r.crowd_frames = CROWD_SLAVE_FRAMES;
    sCrowd = &r;
    if (scene == nullptr || scene->ents == nullptr)
        return;
    CrowdRecord records[CROWD_MAX];
    int32_t n = 0;
    for (uint32_t i = 0; i < scene->numEnts && n < CROWD_MAX; i++) {
        xEnt* ent = scene->ents[i];
        if (ent == nullptr || ent->base.baseType != BT_SIMPLE_OBJECT || ent->asset == nullptr ||
            ent->asset->modelInfoID.get() != CROWD_MODEL_ID)
            continue;
        const float x = ent->asset->pos[0].get();
        const float z = ent->asset->pos[2].get();
        records[n++] = {ent, xAngleClampFast(std::atan2(x, z))};
    }
    CrowdSort(records, n);
    for (int32_t i = 0; i < n; i++) {
        r.crowd[i] = records[i].ent;
        if (i == 0) {
            records[i].ent->render = Crowd_RenderMaster;
        } else {
            records[i].ent->update = Crowd_UpdateSlave;
            records[i].ent->render = Crowd_RenderSlave;
        }
    }
}

void CrowdForget(const ZorvathRenderData& r) {
    if (sCrowd == &r)
        sCrowd = nullptr;
}

void Crowd_RenderMaster(xEnt* ent) {
    ZorvathRenderData* crowd = sCrowd;
    if (crowd == nullptr || crowd->crowd[0] != ent || ent->model == nullptr ||
        ent->model->Atomic == nullptr || ent->model->Mat == nullptr)
        return;
    xModelInstance* master = ent->model;
    RpAtomic* atomic = master->Atomic;
    xLightKit_Enable(master->LightKit, xModelDrawingWorld());
    // Every member is drawn in the master's pose: the master's bone matrices, the member's
    // own place in the root slot.
    const xMat4x3 root = master->Mat[0];
    for (int32_t i = 0; i < CROWD_MAX && crowd->crowd[i] != nullptr; i++) {
        xModelInstance* model = crowd->crowd[i]->model;
        if (model == nullptr || model->Mat == nullptr || xModelBoxCull(&model->Bound))
            continue;
        RwBBox box;
        box.sup = {model->Bound.upper.x, model->Bound.upper.y, model->Bound.upper.z};
        box.inf = {model->Bound.lower.x, model->Bound.lower.y, model->Bound.lower.z};
        iModelSetWorldBoundFromBox(atomic, &box);
        master->Mat[0] = model->Mat[0];
        iModelRender(atomic, reinterpret_cast<RwMatrix*>(master->Mat));
    }
    master->Mat[0] = root;
}

void Crowd_RenderSlave(xEnt*) {}

void Crowd_UpdateSlave(xEnt* ent, xScene* scene, float dt) {
    if (sCrowd == nullptr || sCrowd->crowd_frames <= 0)
        return;
    zEntSimpleObj_Update(ent, scene, dt);
    if (xModelInstance* model = ent->model) {
        model->Bound.upper = model->Bound.upper + xVec3{0.25f, 0.25f, 0.25f};
        model->Bound.lower = model->Bound.lower - xVec3{0.25f, 0.25f, 0.25f};
    }
}

} // namespace Zorvath
