/*
 * Prepares and draws the boss's model side: one-time changes to loaded model data (uniform scaling
 * of atomics and of big-endian offset tables, listing a skin's bones, mirroring the porthole's u
 * coordinates), the scope view, the ghost trail and the spectator crowd. Each frame BossPreRender
 * runs the boss's effect updates and, while the scope view is on, draws the scene into the view
 * texture with inPreRender set, so a Render called inside that pass draws only the view model. The
 * ordinary Render then draws either the scope, its porthole showing that picture, or the body and
 * its ghosts. Ghost poses come from a ring of per-frame bone rotations and positions that
 * BoneHistoryUpdate fills and GhostPlan reads back, and the crowd is bound through the file-level
 * sCrowd pointer by CrowdBuild, after which one member draws every member. RenderInit must run
 * before drawing, and RenderDestroy puts the porthole's texture back and drops the shared light
 * pointers.
 */
#include "game/boss/zNMEZorvathRender.h"

#include "core/base/xBase.h"
#include "core/entity/xEnt.h"
#include "core/math/xMath.h"
#include "core/model/xLightKit.h"
#include "core/model/xModel.h"
#include "core/scene/xScene.h"
#include "core/util/xAssetView.h"
#include "core/util/xSort.h"
#include "core/anim/xAnim.h"
#include "core/fx/xFX.h"
#include "core/fx/xModelBlur.h"
#include "core/fx/xShadowManager.h"
#include "core/model/xModelBucket.h"
#include "core/render/xRenderFix.h"
#include "core/particle/xPTankPool.h"
#include "core/pack/xST.h"
#include "game/boss/zNMEZorvath.h"
#include "game/camera/zCamera.h"
#include "game/entity/zEntSimpleObj.h"
#include "game/render/zRenderState.h"
#include "game/scene/zScene.h"
#include "game/zGlobals.h"
#include "host/gfx/hostRwCamera.h"
#include "host/gfx/hostRwFrame.h"
#include "host/gfx/hostRpWorld.h"
#include "platform/env/iLight.h"
#include "platform/render/iDraw.h"
#include "host/gfx/hostRpClump.h"
#include "host/gfx/hostRpSkin.h"
#include "host/gfx/hostRwRaster.h"
#include "host/gfx/hostRwRenderState.h"
#include "platform/model/iModel.h"

#include <cctype>
#include <cmath>
#include <cstring>

namespace Zorvath {

// ---- model set-up ------------------------------------------------------------------------------

namespace {

// The bone-sphere array: the model module files it as "VJAB", older data as "BAJV".
RpUserDataArray* findBoneSpheres(const RpGeometry* g) {
    // Only the first four characters of each array's name are compared, so a longer name starting
    // with either tag also matches; the first match in array order wins.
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
    // String arrays, and arrays too short to hold the two header words, are refused before any
    // word is read.
    if (a == nullptr || a->data == nullptr || a->format == rpSTRINGUSERDATA || a->numElements < 2)
        return nullptr;
    uint32_t* w = static_cast<uint32_t*>(a->data);
    const uint64_t n = w[0], offset = w[1], total = static_cast<uint32_t>(a->numElements);
    // The checks run in 64 bits so a huge count or offset cannot wrap. Example: 20 words, count 3,
    // records from word 5: the three bone ids fill words 2 to 4 (5 >= 2 + 3) and the records take
    // words 5 to 16 (5 + 12 <= 20), so the array is accepted.
    if (offset < 2 + n || offset + 4 * n > total)
        return nullptr;
    *count = static_cast<uint32_t>(n);
    // Each record is four words, and the caller scales all four.
    return reinterpret_cast<float*>(w + offset);
}

// Scales one atomic's data in place about its own origin: the vertices, every word of the
// bone-sphere records, the translations (not the rotations) of the skin-to-bone matrices and the
// bounding sphere. Nothing records that it ran, so a second call scales again.
void scaleAtomic(RpAtomic* atomic, float s) {
    RpGeometry* g = RpAtomicGetGeometry(atomic);
    if (g != nullptr) {
        // Only morph target 0 is touched; any other morph target keeps its size.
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
    // The bounding sphere is scaled even when the atomic has no geometry.
    atomic->boundingSphere.center.x *= s;
    atomic->boundingSphere.center.y *= s;
    atomic->boundingSphere.center.z *= s;
    atomic->boundingSphere.radius *= s;
}

// Equality ignoring case, byte by byte through tolower; the unsigned char cast keeps bytes above
// 127 inside tolower's range.
bool sameNameAnyCase(const char* a, const char* b) {
    for (; *a != '\0' && *b != '\0'; a++, b++)
        if (std::tolower(static_cast<unsigned char>(*a)) !=
            std::tolower(static_cast<unsigned char>(*b)))
            return false;
    // Equal only when both strings ended together: "Porthole" against "porthole_big" fails here.
    return *a == *b;
}

} // namespace

// Scales each atomic of a model file's chain, following the next-atomic link from the given one.
void HackScaleModel(RpAtomic* atomic, float scale) {
    // The chain of a model file is finite; the bound keeps a damaged one from looping.
    for (uint32_t i = 0; atomic != nullptr && i < IMODEL_MAX_ATOMICS; i++) {
        scaleAtomic(atomic, scale);
        atomic = iModelFile_RWMultiAtomic(atomic);
    }
}

namespace {

// Layout of the offset data: an 8-byte head whose word at byte 4 is the record count, then 8-byte
// records, each pointing at a table of 16-byte entries (a flags word, then three floats).
constexpr uint32_t OFFSET_HEADER_SIZE = 8;
constexpr uint32_t OFFSET_RECORD_SIZE = 8;
constexpr uint32_t OFFSET_ENTRY_SIZE = 16;
// The flags' high bit marks an entry already scaled within one HackScaleOffsets call.
constexpr uint32_t OFFSET_MARK = 0x80000000u;

// Calls fn(entry offset) for each entry of each record whose table lies in the bytes.
template <typename Fn> void forOffsetEntries(const xAssetView& v, Fn fn) {
    // A record's entry count is its first byte times its second, its table offset the word at byte
    // 4. Example: bytes 2 and 3 give 6 entries, 96 bytes from the table's offset. A record lying
    // past the data ends the walk; a table that does not fit, or has no entries, is skipped alone.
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

// Multiplies the three offsets of every entry by scale and returns how many entries it changed.
// Records may share a table, so the first pass marks each entry as it scales it and skips marked
// ones, and the second pass clears every mark; two records naming the same two-entry table thus
// scale those entries once and return 2.
uint32_t HackScaleOffsets(void* data, uint32_t size, float scale) {
    const xAssetView v(data, size);
    uint32_t scaled = 0;
    forOffsetEntries(v, [&](uint64_t e) {
        be<uint32_t>* flags = v.at<be<uint32_t>>(e);
        if ((flags->get() & OFFSET_MARK) != 0)
            return;
        // The values are big-endian in the data; get and the assignment convert in both
        // directions.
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

// Lists up to count distinct bones the skin's vertices use, as bone index + 1 in first-seen order,
// with -1 in unused slots. Returns how many were listed, 0 without a skin or weights, or count + 1
// as soon as one bone more than fits turns up (the slots already filled stay). skinToBone, when
// given, gets each listed bone's skin-to-bone matrix at the same slot.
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
        // A vertex's weights end at the first zero weight; index k sits in byte k of the packed
        // word. Indices at or above the skin's bone count are passed over.
        for (int k = 0; k < 4 && w[k] != 0.0f; k++) {
            const RwUInt32 bone = (packed >> (8 * k)) & 0xFF;
            if (bone >= skin->numBones)
                continue;
            // Ids start at 1 so callers can use them as matrix slots after the root's slot 0.
            // Example: count 3 and vertices weighted to bones 4, 4 and 7 give {5, 8, -1} and
            // return 2.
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

// Mirrors u (u becomes 1 - u) on the vertices of the triangles drawn with the first material whose
// texture name matches, ignoring case, and returns how many vertices changed; 0 without that
// material or the geometry's arrays. A vertex shared with another material's triangles is mirrored
// for them as well, and a second call mirrors back.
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
    // The bit set is static (8 KiB) and cleared at each call, so a vertex is mirrored at most once
    // per call however many triangles share it.
    std::memset(flipped, 0, sizeof(flipped));
    int32_t changed = 0;
    RpGeometryLock(g, rpGEOMETRYLOCKTEXCOORDS);
    for (RwInt32 t = 0; t < g->numTriangles; t++) {
        const RpTriangle& tri = g->triangles[t];
        if (tri.matIndex != material)
            continue;
        for (RwUInt16 v : tri.vertIndex) {
            // Indices past the vertex count are passed over.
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
    // Scope-view states carry bit 0x1000; state 0x1004 keeps the view only up to the limit.
    // Example: limit 0.8 gives true for 0x1004 at 0.5 s, false at 0.9 s, and true for 0x1002 at
    // any time.
    if ((state & 0x1000) == 0)
        return false;
    return !(state == 0x1004 && stateTime > limit);
}

bool ScopeGlowOn(float chargeGlow, float glowMin) {
    return chargeGlow >= glowMin;
}

// State 5 always shows the trail; otherwise only while the taunt animation's time lies in
// [tauntStart, tauntEnd], both ends included.
bool GhostTrailOn(uint32_t state, bool tauntAnim, float animTime, float tauntStart,
                  float tauntEnd) {
    return state == 5 || (tauntAnim && tauntStart <= animTime && animTime <= tauntEnd);
}

void BoneHistoryReset(ZorvathRenderData& r) {
    r.bone_history_index = 0;
    r.bone_history_count = 0;
}

// The index moves first, so it always names the newest entry, wrapping to 0 after HISTORY_FRAMES -
// 1; the count stops at HISTORY_FRAMES. A tracked slot that is negative or past matCount keeps
// whatever the entry held before.
void BoneHistoryPush(ZorvathRenderData& r, const xMat4x3* mats, uint32_t matCount) {
    const int32_t i = r.bone_history_index + 1 >= HISTORY_FRAMES ? 0 : r.bone_history_index + 1;
    r.bone_history_index = i;
    if (r.bone_history_count < HISTORY_FRAMES)
        r.bone_history_count++;
    for (int32_t b = 0; b < HISTORY_BONES; b++) {
        const int32_t s = r.ghost_bones[b];
        if (s < 0 || mats == nullptr || static_cast<uint32_t>(s) >= matCount)
            continue;
        // Rotation is kept as a quaternion and position apart so GhostSlotMatrix can blend two
        // entries smoothly.
        xQuatFromMat(&r.bone_history_rot[i][b], &mats[s]);
        r.bone_history_pos[i][b] = mats[s].pos;
    }
}

// Places ghost k at (k + 1) * step frames behind the newest, between history frames floor(t) and
// the one after, f of the way to the older. Planning stops at the first ghost whose older frame is
// not yet recorded, so the result is a prefix of the GHOST_COUNT ghosts and its length is
// returned.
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
        // The fade runs over the full set of ghosts, not over those made: ghost 0 takes the near
        // values and ghost GHOST_COUNT - 1 the far ones. Example: step 1.5 with 5 frames recorded:
        // ghost 0 blends frames 1 and 2 at f 0.5, ghost 1 is frame 3 (f 0), and ghost 2 would need
        // frame 5, ending the plan at 2.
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

// slot is the history's bone index, not the matrix index; the rotation is slerped and the position
// blended linearly, f 0 giving the newer frame.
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

// Orders by bearing, smaller first; equal bearings compare 0.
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

// Collects the scene's simple objects that use the crowd model (up to CROWD_MAX, the rest left
// out), orders them by bearing about the y axis from their asset positions and makes the first the
// master: its render draws every member, while the others get the empty slave render and the slave
// update. sCrowd is bound before the scene is checked, so a missing scene still leaves an empty
// crowd bound.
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
        // atan2(x, z) is the bearing about the origin, clamped into the engine's angle range
        // before sorting.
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

// Unbinds only when this record is the bound one, so a record that is not bound leaves another's
// binding alone.
void CrowdForget(const ZorvathRenderData& r) {
    if (sCrowd == &r)
        sCrowd = nullptr;
}

// Draws the whole crowd with the master's atomic: for each member not box-culled, the world bound
// is set from that member's box and the master's root matrix is swapped for the member's, so
// members differ only in place and facing. The root is put back after the loop. Does nothing
// unless called for the bound crowd's master.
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

void Crowd_RenderSlave(xEnt*) {
    // Drawn by the crowd's master, in its pose, at the slave's place.
}

// Runs the simple object update only while the bound crowd has frames left, then widens the
// member's box by 0.25 on every side; that box is what the master culls and bounds each member
// with.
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

// ---- the boss's drawing ------------------------------------------------------------------------

namespace Zorvath {

// Nonzero only while BossPreRender draws the scene into the view texture; Render reads it to draw
// just the view model.
uint32_t inPreRender = 0;

namespace {

constexpr uint32_t kModelType = xFourCC('M', 'O', 'D', 'L');
constexpr uint32_t kBossModel = 0x3B71FAFBu;
constexpr uint32_t kViewModel = 0x27376F67u;
constexpr int32_t kViewTextureSize = 128;
// The pipes the ghosts and the two scope instances are drawn through.
constexpr uint32_t kGhostPipe = 0x6520;
constexpr uint32_t kScopeBodyPipe = 0x406500;
constexpr uint32_t kScopeGlowPipe = 0x402500;
// A fade distance far beyond any scene, so the scope instances never fade.
constexpr float kNeverFaded = 9.9999997e37f;
// The fixed position the reflected attack holds its second tracked bone at.
const xVec3 idleTipTranslate = {0.016312f, 4.396056f, 0.0f};

// The scope view's ambient light kit: one light of kind 1 (ambient), colour (0.7, 0.8, 0.7,
// 1), kept as the kit's own bytes (a 16-byte head with the light count at 8, then the light).
uint8_t scopeLightKitData[16 + sizeof(xLightKitRecord)];
RpLight* scopeLight = nullptr;
xLightKit* scopeLightKit = nullptr;

// Builds the kit's bytes afresh: light count 1 stored big-endian at byte 8, the light record at
// byte 16 with kind 1, the colour and identity axes, then has the engine prepare them.
xLightKit* prepareScopeLightKit() {
    std::memset(scopeLightKitData, 0, sizeof(scopeLightKitData));
    const xAssetView v(scopeLightKitData, sizeof(scopeLightKitData));
    v.at<be<uint32_t>>(8)->set(1);
    xLightKitRecord* light = v.at<xLightKitRecord>(16);
    light->type = 1;
    const float colour[4] = {0.7f, 0.8f, 0.7f, 1.0f};
    for (int i = 0; i < 4; i++)
        light->color[i] = colour[i];
    light->right[0] = 1.0f;
    light->up[1] = 1.0f;
    light->at[2] = 1.0f;
    return xLightKit_Prepare(scopeLightKitData, sizeof(scopeLightKitData));
}

bool scopeOn(const zNMEZorvath& z) {
    return ScopeViewOn(z.state, z.state_time, z.cfg->scope_time_limit);
}

// The first material of the atomic's geometry, or null.
RpMaterial* firstMaterial(RpAtomic* atomic) {
    RpGeometry* g = atomic != nullptr ? atomic->geometry : nullptr;
    if (g == nullptr || g->matList.materials == nullptr || g->matList.numMaterials < 1)
        return nullptr;
    return g->matList.materials[0];
}

// Draws the atomic with the one matrix (a rigid part), its world sphere from that matrix.
void drawAt(RpAtomic* atomic, xMat4x3& mat) {
    if (atomic == nullptr)
        return;
    // The world sphere is set from the same matrix first, so the draw uses a bound at the part's
    // place.
    iModelWorldBoundSphere(atomic, reinterpret_cast<RwMatrix*>(&mat), nullptr);
    iModelRender(atomic, reinterpret_cast<RwMatrix*>(&mat));
}

// The time is written whenever the first single has a state, taunt or not; true only when that
// state's ID is the taunt animation's.
bool animIsTaunt(const xEnt& ent, float* time) {
    const xAnimPlay* play = ent.model != nullptr ? ent.model->Anim : nullptr;
    if (play == nullptr || play->NumSingle == 0 || play->Single == nullptr ||
        play->Single[0].State == nullptr)
        return false;
    *time = play->Single[0].Time;
    return play->Single[0].State->ID == AnimIDs[ANIM_TAUNT];
}

} // namespace

// Hook on the animation's bone values before matrices are built, bending the pose toward the
// reflected stance by a weight w: 1 while the fire loop plays, one minus the transition's progress
// while a transition blends (BlendTime 0.1 with BlendRecip 5 gives 0.5, falling to 0 as the blend
// completes), and otherwise the hook clears itself from the player and leaves the pose alone.
void ReflectBeforeAnimMatrices(xAnimPlay* play, xQuat* rotations, xVec3* translations, int count) {
    zNMEZorvath* z = me;
    if (play == nullptr || play->Single == nullptr || play->NumSingle == 0 || z == nullptr)
        return;
    const xAnimSingle& single = play->Single[0];
    float w = 0.0f;
    if (single.State != nullptr && (single.State->UserFlags & ZORV_ANIM_FIRE_LOOP) != 0) {
        w = 1.0f;
    } else if (single.BlendSingle != nullptr && single.BlendSingle->State != nullptr &&
               single.ActiveTran != nullptr) {
        w = 1.0f - single.BlendTime * single.ActiveTran->BlendRecip;
    } else {
        play->BeforeAnimMatrices = nullptr;
        return;
    }
    // ghost_bones hold bone index + 1, so minus 1 indexes the animation's arrays; the first
    // tracked bone turns about y by w times reflect_turn degrees.
    const int32_t turned = z->render.ghost_bones[1] - 1;
    if (turned >= 0 && turned < count) {
        const xVec3 y = {0.0f, 1.0f, 0.0f};
        xQuat q;
        xQuatFromAxisAngle(&q, &y, w * z->cfg->reflect_turn * xPI / 180.0f);
        xQuatMul(&rotations[turned], &rotations[turned], &q);
    }
    const int32_t held = z->render.ghost_bones[2] - 1;
    // The second tracked bone slides toward the fixed tip position in proportion to w.
    if (held >= 0 && held < count)
        translations[held] = translations[held] * (1.0f - w) + idleTipTranslate * w;
}

// Runs once a frame before drawing. The updates come in this order so the full particle update
// (not the newest-only one) sees the particles the fire and the smoke emitted this frame, all with
// the frame's last_dt. Only while the scope view is on does it go on to draw the scene from the
// boss's eye into the view texture.
void BossPreRender() {
    zNMEZorvath* z = me;
    if (z == nullptr)
        return;
    z->PostProcess(z->last_dt);
    z->FireFXUpdate(z->last_dt);
    z->ScorchSmokeUpdate(z->last_dt);
    z->ParUpdate(z->last_dt, false);
    if (!scopeOn(*z))
        return;
    ZorvathRenderData& r = z->render;
    RwCamera* view = r.view_texture.camera;
    const RwCamera* main = globals.camera.render_camera;
    if (view == nullptr || main == nullptr || gLightWorld == nullptr)
        return;
    // Model blur and particle-tank pool freeing are held off for the texture pass and turned back
    // on once it ends.
    inPreRender = 1;
    xModelBlur::render_enable(false);
    xPTankPoolFreeEnable(false);

    // The picture is of the scene's world: the camera joins it for the picture and goes back
    // to the texture's own world after, so the texture never owns the scene's world and the
    // scene's world never keeps the camera.
    RpWorld* own = r.view_texture.world;
    RpWorld* scene = gLightWorld;
    if (own != nullptr)
        RpWorldRemoveCamera(own, view);
    RpWorldAddCamera(scene, view);
    r.view_texture.world = scene;
    // The view camera takes the main camera's offset, clip planes, fog and projection, so the
    // picture matches the scene; only its place and its square window of view_size differ.
    RwCameraSetViewOffset(view, &main->viewOffset);
    RwCameraSetNearClipPlane(view, main->nearPlane);
    RwCameraSetFarClipPlane(view, main->farPlane);
    RwCameraSetFogDistance(view, main->fogPlane);
    RwCameraSetProjection(view, main->projectionType);
    if (RwFrame* frame = RwCameraGetFrame(view)) {
        // Copied byte for byte: read through a pointer of the other type, the matrix would
        // break the aliasing rules, which the optimiser may act on once this is inlined.
        RwMatrix m;
        static_assert(sizeof m == sizeof r.view_cam_mat, "one layout");
        std::memcpy(&m, &r.view_cam_mat, sizeof m);
        m.flags = 0;
        RwFrameTransform(frame, &m, rwCOMBINEREPLACE);
    }
    const RwV2d window = {r.view_size, r.view_size};
    RwCameraSetViewWindow(view, &window);

    r.view_texture.begin_render(3, lastSetFBMSK, lastSetFBMSK, 0.0f, 0.0f);
    zRenderStateBegin();
    zSceneRenderPreFX();
    zRenderStateBegin();
    r.view_texture.end_render();
    RpWorldRemoveCamera(scene, view);
    if (own != nullptr)
        RpWorldAddCamera(own, view);
    r.view_texture.world = own;

    xPTankPoolFreeEnable(true);
    xModelBlur::render_enable(true);
    inPreRender = 0;
    xFXAuraClearCount();
}

} // namespace Zorvath

using namespace Zorvath;

// Creates what the drawing needs: the 128-pixel view texture cleared to opaque black, up to three
// atomics of the view model's chain ([0] drawn at the beam's matrix, [1] and [2] at the scope
// matrix, [2] the porthole, falling back to [1] when the chain has two), an ambient light and the
// scope light kit in the same colour, the porthole's own texture for restoring, the atomics'
// buckets, the ghost instances and the tracked bones.
void zNMEZorvath::RenderInit() {
    ZorvathRenderData& r = render;
    r.view_texture = {};
    r.view_texture.create(kViewTextureSize, kViewTextureSize, false, 32, 0);
    r.view_texture.clearColour = {0, 0, 0, 255};

    RpAtomic* view = static_cast<RpAtomic*>(xSTFindAssetOfType(kViewModel, kModelType, nullptr));
    r.view_atomics[0] = view;
    // A model file's extra atomics are reached through the chain link, one step each.
    r.view_atomics[1] = view != nullptr ? iModelFile_RWMultiAtomic(view) : nullptr;
    r.view_atomics[2] =
        r.view_atomics[1] != nullptr ? iModelFile_RWMultiAtomic(r.view_atomics[1]) : nullptr;
    if (r.view_atomics[2] == nullptr)
        r.view_atomics[2] = r.view_atomics[1];

    const RwRGBAReal ambient = {0.7f, 0.8f, 0.7f, 1.0f};
    r.view_light = RpLightCreate(rpLIGHTAMBIENT);
    if (r.view_light != nullptr)
        RpLightSetColor(r.view_light, &ambient);
    scopeLight = r.view_light;
    scopeLightKit = prepareScopeLightKit();
    RpMaterial* porthole = firstMaterial(r.view_atomics[2]);
    r.porthole_texture = porthole != nullptr ? porthole->texture : nullptr;
    for (int32_t i = 0; i < 3; i++)
        r.view_buckets[i] =
            r.view_atomics[i] != nullptr ? xModelBucket_GetBuckets(r.view_atomics[i]) : nullptr;

    // The ghosts: eight more instances of the body, drawn through the blended pipe.
    RpAtomic* body = static_cast<RpAtomic*>(xSTFindAssetOfType(kBossModel, kModelType, nullptr));
    for (xModelInstance*& g : r.ghosts) {
        g = body != nullptr ? xModelInstanceAllocReuse(body, this, 0, 0, nullptr, nullptr)
                            : nullptr;
        if (g != nullptr)
            g->PipeFlags = kGhostPipe;
    }
    // The bones the ghosts replay (slot 0 the body's own matrix), and the bucket's bone.
    r.ghost_bones[0] = 0;
    // ghost_bones[1..3] get up to three bone ids (index + 1) of the body, -1 for the rest; slot 0
    // stays the root matrix. With more than three bones only the first three seen are kept.
    ExtractBoneInfluence(body, &r.ghost_bones[1], nullptr, 3);
    RpAtomic* second = body != nullptr ? iModelFile_RWMultiAtomic(body) : nullptr;
    int bucketBone = -1;
    RwMatrix bucketMat = {};
    // The bucket part's bone and skin-to-bone matrix become the bucket's bone and offset; with
    // several bones the first is taken, since the call then returns 2, which still passes.
    if (second != nullptr && ExtractBoneInfluence(second, &bucketBone, &bucketMat, 1) >= 1 &&
        bucketBone > 0) {
        beam.bucket_bone = bucketBone;
        static_assert(sizeof beam.bucket_offset == sizeof bucketMat, "one layout");
        std::memcpy(&beam.bucket_offset, &bucketMat, sizeof bucketMat);
    }

    // The mirroring is done on the shared geometry, so every draw of that atomic sees it.
    if (r.view_atomics[2] != nullptr)
        PortholeFlipU(r.view_atomics[2], "porthole_big_2");
}

// Rebinds the crowd to the current scene and empties the ghost history, so no ghost replays a pose
// from before the reset.
void zNMEZorvath::RenderReset() {
    CrowdBuild(render, globals.sceneCur);
    BoneHistoryReset(render);
}

// Puts the porthole's own texture back before the view texture is destroyed, so the model's
// material never points at a destroyed texture.
void zNMEZorvath::RenderDestroy() {
    ZorvathRenderData& r = render;
    if (RpMaterial* porthole = firstMaterial(r.view_atomics[2]))
        porthole->texture = r.porthole_texture;
    r.porthole_shows_picture = false;
    r.view_texture.destroy();
    // The shared light pointer is cleared only when it is this boss's light.
    if (r.view_light != nullptr) {
        if (scopeLight == r.view_light)
            scopeLight = nullptr;
        RpLightDestroy(r.view_light);
        r.view_light = nullptr;
    }
    if (scopeLightKit != nullptr) {
        xLightKit_Destroy(scopeLightKit);
        scopeLightKit = nullptr;
    }
    CrowdForget(render);
    for (xModelInstance*& g : r.ghosts)
        g = nullptr; // pool instances go with the scene
}

// One matrix more than the bones: slot 0 is the root.
void zNMEZorvath::BoneHistoryUpdate() {
    if (ent.model != nullptr && ent.model->Mat != nullptr)
        BoneHistoryPush(render, ent.model->Mat, uint32_t(ent.model->BoneCount) + 1);
}

namespace {

xLightKit* playerLightKit() {
    const xEnt* p = globals.player.ent;
    return p != nullptr && p->model != nullptr ? p->model->LightKit : nullptr;
}

// The scope view: the view model at the beam's frame, the porthole showing the picture from
// the boss's eye, and the scope body and glow filed for the bucket pass.
void renderScope(zNMEZorvath& z) {
    // The matrix is static because the body's bucket instance keeps a pointer to it until the
    // bucket pass later in the frame; a local would be gone by then.
    ZorvathRenderData& r = z.render;
    static xMat4x3 adjustedScopeMat;
    const xMat4x3& b = z.beam_mat;
    const xVec3& o = z.cfg->scope_offset;
    adjustedScopeMat = b;
    // scope_offset is in the beam's own axes: (0, 0.5, 0) moves the scope half a unit along the
    // beam's up.
    adjustedScopeMat.pos = b.pos + b.right * o.x + b.up * o.y + b.at * o.z;
    RwMatrix* scope = reinterpret_cast<RwMatrix*>(&adjustedScopeMat);
    RwMatrix* beam = reinterpret_cast<RwMatrix*>(&z.beam_mat);
    for (int32_t i = 2; i >= 1; i--)
        if (r.view_atomics[i] != nullptr)
            iModelWorldBoundSphere(r.view_atomics[i], scope, nullptr);
    if (r.view_atomics[0] != nullptr)
        iModelWorldBoundSphere(r.view_atomics[0], beam, nullptr);

    // The beam part and the scope frame are lit with the player's light kit, which is switched off
    // right after.
    xLightKit_Enable(playerLightKit(), xModelDrawingWorld());
    if (r.view_atomics[0] != nullptr)
        iModelRender(r.view_atomics[0], beam);
    if (r.view_atomics[1] != nullptr)
        iModelRender(r.view_atomics[1], scope);
    xLightKit_Enable(nullptr, xModelDrawingWorld());

    RpMaterial* porthole = firstMaterial(r.view_atomics[2]);
    if (porthole == nullptr)
        return;
    // The porthole is drawn with one and zero blending, so its picture replaces what lies behind
    // it whatever its alpha; the usual source-alpha blending comes back after it.
    RwGameCubeSetAlphaCompare(6, 1, 0, 7, 0);
    _rwDlRenderStateSetZCompLoc(1);
    RwRenderStateSet(rwRENDERSTATESRCBLEND, rwIntState(rwBLENDONE));
    RwRenderStateSet(rwRENDERSTATEDESTBLEND, rwIntState(rwBLENDZERO));
    porthole->color.alpha = 255;
    // The porthole shows the picture, here and in the bucket pass that draws the scope body
    // over it later in the frame; its own texture comes back when the scope view ends.
    if (r.view_texture.texture != nullptr) {
        porthole->texture = r.view_texture.texture;
        r.porthole_shows_picture = true;
    }
    RpWorld* world = xModelDrawingWorld();
    // The ambient view light joins the world only for the porthole's draw.
    if (world != nullptr && r.view_light != nullptr)
        RpWorldAddLight(world, r.view_light);
    iModelRender(r.view_atomics[2], scope);
    if (world != nullptr && r.view_light != nullptr)
        RpWorldRemoveLight(world, r.view_light);
    RwRenderStateSet(rwRENDERSTATESRCBLEND, rwIntState(rwBLENDSRCALPHA));
    RwRenderStateSet(rwRENDERSTATEDESTBLEND, rwIntState(rwBLENDINVSRCALPHA));

    // The two instances are rebuilt from zero every frame; the glow instance is filed only while
    // charge_glow reaches charge_glow_min, with the glow itself as its alpha.
    for (xModelInstance& m : r.scope_instances)
        m = xModelInstance{};
    for (int32_t i = 0; i < 2; i++) {
        xModelInstance& m = r.scope_instances[i];
        m.RedMultiplier = m.GreenMultiplier = m.BlueMultiplier = 1.0f;
        m.Alpha = 1.0f;
        m.FadeStart = m.FadeEnd = kNeverFaded;
        m.LightKit = scopeLightKit;
        m.Flags = XMODEL_BOUNDED;
    }
    xModelInstance& body = r.scope_instances[0];
    body.Atomic = r.view_atomics[2];
    body.PipeFlags = kScopeBodyPipe;
    body.Bucket = r.view_buckets[2];
    body.Mat = &adjustedScopeMat;
    xModelBucket_Add(&body);
    if (ScopeGlowOn(z.charge_glow, z.cfg->charge_glow_min) && r.view_atomics[0] != nullptr) {
        xModelInstance& glow = r.scope_instances[1];
        glow.Atomic = r.view_atomics[0];
        glow.PipeFlags = kScopeGlowPipe;
        glow.Bucket = r.view_buckets[0];
        glow.Mat = &z.beam_mat;
        glow.Alpha = z.charge_glow;
        xModelBucket_Add(&glow);
    }
}

// The ghost trail: up to eight copies of the body at the recorded poses behind the newest.
void renderGhosts(zNMEZorvath& z) {
    // Each ghost starts as a copy of every live matrix, then the tracked slots are replaced by the
    // blended history; ghost k uses instance k, and an instance too small for the model's matrices
    // is passed over. Its box comes from the animated bound of its own matrices, so culling
    // follows the ghost's pose.
    ZorvathRenderData& r = z.render;
    xModelInstance* model = z.ent.model;
    if (model == nullptr || model->Mat == nullptr || model->Atomic == nullptr)
        return;
    const GhostSettings s = {z.cfg->ghost_step, z.cfg->ghost_alpha_near, z.cfg->ghost_alpha_far,
                             z.cfg->ghost_shade_near, z.cfg->ghost_shade_far};
    GhostPose poses[GHOST_COUNT];
    const int32_t n = GhostPlan(r, s, poses);
    const uint32_t mats = uint32_t(model->BoneCount) + 1;
    for (int32_t k = 0; k < n; k++) {
        xModelInstance* g = r.ghosts[k];
        if (g == nullptr || g->Mat == nullptr || g->MatCapacity < mats)
            continue;
        for (uint32_t i = 0; i < mats; i++)
            g->Mat[i] = model->Mat[i];
        for (int32_t b = 0; b < HISTORY_BONES; b++) {
            const int32_t slot = r.ghost_bones[b];
            // Tracked bones are filled in order, so the first negative slot ends the list.
            if (slot < 0)
                break;
            if (static_cast<uint32_t>(slot) < mats)
                GhostSlotMatrix(r, poses[k], b, g->Mat[slot]);
        }
        g->LightKit = model->LightKit;
        g->RedMultiplier = g->GreenMultiplier = g->BlueMultiplier = poses[k].shade;
        g->Alpha = poses[k].alpha;
        g->Flags |= XMODEL_BOUNDED;
        g->Flags &= ~XMODEL_HIDDEN;
        RwBBox box;
        iModelAnimBoundWorld(&box, nullptr, g->Atomic, reinterpret_cast<RwMatrix*>(g->Mat),
                             reinterpret_cast<RwMatrix*>(g->Mat + 1));
        g->Bound.upper = {box.sup.x, box.sup.y, box.sup.z};
        g->Bound.lower = {box.inf.x, box.inf.y, box.inf.z};
        xModelRender(g);
    }
}

} // namespace

// Outside the texture pass the boss drops out of the shadow manager; while the scope view is on it
// draws only the scope, and after the scope view the porthole's own texture is put back once, then
// the body and, when due, the ghost trail are drawn.
void zNMEZorvath::Render() {
    ZorvathRenderData& r = render;
    // Inside the porthole's picture: at most the view model, never the boss's body.
    if (inPreRender != 0) {
        if (cfg->scope_self_visible != 0 && r.view_atomics[0] != nullptr) {
            xLightKit_Enable(globals.player.ent != nullptr && globals.player.ent->model != nullptr
                                 ? globals.player.ent->model->LightKit
                                 : nullptr,
                             xModelDrawingWorld());
            drawAt(r.view_atomics[0], beam_mat);
        }
        return;
    }
    ent.flags |= 0x40; // no shadow of its own
    xShadowManager_Remove(&ent);
    if (scopeOn(*this)) {
        renderScope(*this);
        return;
    }
    if (r.porthole_shows_picture) {
        if (RpMaterial* porthole = firstMaterial(r.view_atomics[2]))
            porthole->texture = r.porthole_texture;
        r.porthole_shows_picture = false;
    }
    xEntRender(&ent);
    float t = 0.0f;
    const bool taunt = animIsTaunt(ent, &t);
    if (GhostTrailOn(state, taunt, t, cfg->ghost_taunt_start, cfg->ghost_taunt_end))
        renderGhosts(*this);
}

// Draws the bucket a second time, its root matrix changed by BucketCollideTransform(1.1f), with
// the beam texture and a grey set by the reflect level, then restores the material and the matrix.
// Does nothing while both levels are 0, before the beam is reflected, or with the scope view on.
void zNMEZorvath::RenderBucketGlow() {
    if (beam_level == 0.0f && reflect_level == 0.0f)
        return;
    if (reflected == 0 || scopeOn(*this))
        return;
    xEnt* bucket = beam.bucket_collider;
    xModelInstance* model = bucket != nullptr ? bucket->model : nullptr;
    if (model == nullptr || model->Mat == nullptr || model->Atomic == nullptr)
        return;
    // The root matrix is saved because the transform changes it; the sphere and the cull below use
    // the changed matrix.
    const xMat4x3 saved = model->Mat[0];
    BucketCollideTransform(1.1f);
    RwSphere sphere;
    iModelWorldBoundSphere(model->Atomic, reinterpret_cast<RwMatrix*>(model->Mat), &sphere);
    const xSphere cull = {{sphere.center.x, sphere.center.y, sphere.center.z}, sphere.radius};
    RpMaterial* mat = firstMaterial(model->Atomic);
    if (xModelSphereCull(&cull) == 0 && mat != nullptr) {
        model->Atomic->geometry->flags |= rpGEOMETRYMODULATEMATERIALCOLOR;
        RwTexture* texture = mat->texture;
        const RwRGBA colour = mat->color;
        const float l = reflect_level;
        mat->texture = beam.beam_texture;
        // Colour and alpha follow reflect_level alone: 0.5 gives grey 127 and alpha 40, level 1
        // gives 255 and 80.
        mat->color = {static_cast<RwUInt8>(255.0f * l), static_cast<RwUInt8>(255.0f * l),
                      static_cast<RwUInt8>(255.0f * l), static_cast<RwUInt8>(0.5f * 160.0f * l)};
        xRenderFixUntexturedBegin(model->Atomic);
        iModelRender(model->Atomic, reinterpret_cast<RwMatrix*>(model->Mat));
        xRenderFixUntexturedEnd(model->Atomic);
        mat->texture = texture;
        mat->color = colour;
    }
    model->Mat[0] = saved;
}
