/*
 * Picks birth positions for particles. activate takes a record from a scene-wide pool and fills it
 * from the generator asset: an attachment frame, plus a sampler chosen by volume kind. deactivate
 * hands the record back. Each sampler writes an offset in the locator's own frame. make_locations
 * maps each offset to a world position through the record's frame pointer, which points either at
 * the record's world_frame or straight at the attached model's matrix. When the frame follows an
 * entity with an offset, update must run before make_locations so world_frame is current. Until
 * scene_enter has run, activate fails.
 */
#include "game/fx/zParticleLocator.h"

#include "core/collision/xBound.h"
#include "core/entity/xEnt.h"
#include "core/math/xMath.h"
#include "core/math/xRand.h"
#include "core/mem/xMemMgr.h"
#include "core/model/xModel.h"
#include "game/fx/zParticleGenerator.h"
#include "platform/math/iMath3.h"
#include "platform/model/iModel.h"

#include <bit>
#include <cmath>
#include <cstring>

namespace {

using activity_data = zParticleLocator::activity_data;

// Null outside a scene, which makes every activate fail.
activity_data* sActivities = nullptr;
int32_t sActivitiesUsed = 0;

constexpr float kTwoPow32 = 4294967296.0f;
constexpr float kTwoPow31 = 2147483648.0f;

// The effects' own draws: a level's emitters never move gameplay's sequence.
uint32_t draw() {
    return xrand_RandomInt32();
}
// Maps a draw into [0, 1): a draw of 0 gives 0 and 2^31 gives 0.5.
float unit(uint32_t r) {
    return static_cast<float>(r) / kTwoPow32;
}
// Maps a draw onto an angle in [0, 2π) with the same scaling as unit.
float angle(uint32_t r) {
    return static_cast<float>(r) * (x2PI / kTwoPow32);
}
// Maps a draw into [-1, 1): a draw of 0 gives -1 and 2^31 gives 0.
float signedUnit(uint32_t r) {
    return static_cast<float>(r) / kTwoPow31 - 1.0f;
}

// Reads the big-endian float at byte `at` of the volume parameters; memcpy reads it whatever its
// alignment.
float volumeF32(const zParticleAsset& asset, uint32_t at) {
    be<float> v;
    std::memcpy(&v, asset.volume + at, sizeof(v));
    return v.get();
}

xVec3 vec(const be<float> (&v)[3]) {
    return {v[0].get(), v[1].get(), v[2].get()};
}

// ---- Samplers: an offset in the locator's frame -----------------------------------------

void offsetPoint(const activity_data&, xVec3& o) {
    o = {0.0f, 0.0f, 0.0f};
}

// A point of a sphere given θ and c (cos of the polar angle) at distance rho.
void spherePoint(float rho, float theta, float c, xVec3& o) {
    // With c uniform in [-1, 1) and theta in [0, 2π), the points spread evenly over the sphere's
    // surface; s is the sine of the polar angle.
    const float s = xsqrt(1.0f - c * c);
    o = {rho * s * icos(theta), rho * s * isin(theta), rho * c};
}

void offsetSphereEdge(const activity_data& a, xVec3& o) {
    const float theta = angle(draw());
    const float c = signedUnit(draw());
    spherePoint(a.volume.shape.radius, theta, c, o);
}

void offsetSphere(const activity_data& a, xVec3& o) {
    const float theta = angle(draw());
    const float c = signedUnit(draw());
    const float v = unit(draw());
    // The radius shrinks by 1 - v³ for v in [0, 1): v = 0.5 puts the point at 0.875 of the radius.
    spherePoint(a.volume.shape.radius * (1.0f - v * v * v), theta, c, o);
}

void offsetCircleEdge(const activity_data& a, xVec3& o) {
    // length_or_scale holds arc / 2^32, so the raw draw lands in [0, arc); the circle lies in the
    // frame's x-y plane.
    const float alpha = static_cast<float>(draw()) * a.volume.shape.length_or_scale;
    const float r = a.volume.shape.radius;
    o = {r * icos(alpha), r * isin(alpha), 0.0f};
}

void offsetCircle(const activity_data& a, xVec3& o) {
    const float alpha = static_cast<float>(draw()) * a.volume.shape.length_or_scale;
    // The square root of a uniform draw spreads points evenly over the disc's area instead of
    // bunching them at its centre.
    const float rho = a.volume.shape.radius * xsqrt(unit(draw()));
    o = {rho * icos(alpha), rho * isin(alpha), 0.0f};
}

void offsetLine(const activity_data& a, xVec3& o) {
    // A thin line runs along the frame's z axis, from 0 to the length.
    o = {0.0f, 0.0f, unit(draw()) * a.volume.shape.length_or_scale};
}

void offsetCylinderEdge(const activity_data& a, xVec3& o) {
    const float theta = angle(draw());
    const float u = unit(draw());
    const float r = a.volume.shape.radius;
    o = {r * isin(theta), r * icos(theta), u * a.volume.shape.length_or_scale};
}

void offsetCylinder(const activity_data& a, xVec3& o) {
    const float theta = angle(draw());
    const float u = unit(draw());
    const float rho = a.volume.shape.radius * xsqrt(unit(draw()));
    o = {rho * isin(theta), rho * icos(theta), u * a.volume.shape.length_or_scale};
}

void offsetCapsuleEdge(const activity_data& a, xVec3& o) {
    const float theta = angle(draw());
    const float r = a.volume.shape.radius;
    const float len = a.volume.shape.length_or_scale;
    // cap_threshold is the share of all 2^32 draws that go to the end caps; the rest go to the
    // side. A sample on the upper half of the sphere is lifted by the length, so one hemisphere
    // caps z = 0 and the other caps z = length.
    if (draw() <= a.volume.shape.cap_threshold) {
        const float c = signedUnit(draw());
        spherePoint(r, theta, c, o);
        if (c > 0.0f)
            o.z += len;
    } else {
        o = {r * isin(theta), r * icos(theta), unit(draw()) * len};
    }
}

void offsetCapsule(const activity_data& a, xVec3& o) {
    const float theta = angle(draw());
    const float r = a.volume.shape.radius;
    const float len = a.volume.shape.length_or_scale;
    if (draw() <= a.volume.shape.cap_threshold) {
        const float c = signedUnit(draw());
        const float v = unit(draw());
        // Same split as the surface case, using the solid radius law of offsetSphere for the caps
        // and the disc law for the side.
        spherePoint(r * (1.0f - v * v * v), theta, c, o);
        if (c > 0.0f)
            o.z += len;
    } else {
        const float u = unit(draw());
        const float rho = r * xsqrt(unit(draw()));
        o = {rho * isin(theta), rho * icos(theta), u * len};
    }
}

void offsetModelVert(const activity_data& a, xVec3& o) {
    // total_verts is at least 1 here, because setupVolumeModel fails otherwise and a failed
    // activate releases the record. k picks one vertex across all kept models and is walked down
    // the per-model counts: with counts 10 and 20, k = 15 picks vertex 5 of the second model.
    const uint32_t total = static_cast<uint32_t>(a.volume.model.total_verts);
    uint32_t k = draw() % total;
    for (int32_t i = 0; i < a.volume.model.model_count; i++) {
        const uint32_t n = static_cast<uint32_t>(a.volume.model.vert_count[i]);
        if (k < n) {
            xModelInstance* m = a.volume.model.models[i];
            o = {0.0f, 0.0f, 0.0f};
            iModelVertEval(m->Atomic, k, 1, reinterpret_cast<RwMatrix*>(m->Mat), nullptr, &o);
            return;
        }
        k -= n;
    }
    o = {0.0f, 0.0f, 0.0f};
}

// ---- Volume set-ups ----------------------------------------------------------------------

bool edge(const zParticleAsset& asset) {
    // Bit 0 of the volume flags picks the surface sampler over the solid one.
    return (asset.volumeFlags & 1) != 0;
}

// 2^32 * share / (length + share) as an unsigned word, saturating both ways.
uint32_t capThreshold(float share, float length) {
    // Worked in double so the ratio keeps precision before it saturates. Example: a surface
    // capsule of radius 1 and length 2 has share 2, so t = 2^32 · 2/4 = 2^31 and half the draws
    // land on the caps, matching 4π : 4π. A zero or NaN result gives 0, so only a draw of exactly
    // 0 lands on a cap.
    const double t = 4294967296.0 * share / (static_cast<double>(length) + share);
    if (!(t > 0.0))
        return 0;
    return t >= 4294967295.0 ? 0xFFFFFFFFu : static_cast<uint32_t>(t);
}

bool setupVolumePoint(activity_data& a) {
    a.sampler = offsetPoint;
    return true;
}

bool setupVolumeSphere(activity_data& a) {
    a.volume.shape.radius = volumeF32(*a.asset, 0);
    a.sampler = edge(*a.asset) ? offsetSphereEdge : offsetSphere;
    return true;
}

bool setupVolumeCircle(activity_data& a) {
    a.volume.shape.radius = volumeF32(*a.asset, 0);
    const float arc = volumeF32(*a.asset, 4);
    // An arc below the bound is kept; larger or NaN arcs become a full turn.
    a.volume.shape.length_or_scale = (arc < 6.2821855f ? arc : x2PI) / kTwoPow32;
    a.sampler = edge(*a.asset) ? offsetCircleEdge : offsetCircle;
    return true;
}

bool setupVolumeLine(activity_data& a) {
    // The line's parameters begin with this flags byte; the radius and length follow at bytes 4
    // and 8.
    const bool flatEnds = (a.asset->volume[0] & 1) != 0;
    const float radius = volumeF32(*a.asset, 4);
    const float length = volumeF32(*a.asset, 8);
    a.volume.shape.radius = radius;
    a.volume.shape.length_or_scale = length;
    a.volume.shape.cap_threshold = 0;
    // A radius of zero, below zero or NaN gives a thin line and leaves cap_threshold at 0.
    if (!(radius > 0.0f)) {
        a.sampler = offsetLine;
    } else if (flatEnds) {
        a.sampler = edge(*a.asset) ? offsetCylinderEdge : offsetCylinder;
    } else {
        // Caps against side, so points spread evenly over the whole capsule: surface
        // 4πR² : 2πRL, volume 4/3πR³ : πR²L.
        const float share = edge(*a.asset) ? 2.0f * radius : 1.3333334f * radius;
        a.volume.shape.cap_threshold = capThreshold(share, length);
        a.sampler = edge(*a.asset) ? offsetCapsuleEdge : offsetCapsule;
    }
    return true;
}

bool setupVolumeModel(activity_data& a) {
    const uint8_t flags = a.asset->volume[0];
    const uint8_t skip = a.asset->volume[1];
    // Fails when flag bit 0 is set or there is no entity to take models from; activate then
    // releases the record.
    if ((flags & 1) || a.entity == nullptr)
        return false;
    // Expanding sampling has no rule of its own yet: it takes vertices like the plain one,
    // so it never hands out an offset it did not write.
    a.sampler = offsetModelVert;
    int32_t n = 0, total = 0;
    int32_t i = 0;
    // The chain is data-made; eight entries are all the volume keeps, and the walk is
    // bounded the same way.
    for (xModelInstance* m = a.entity->model; m != nullptr && n < ZPARTICLE_LOCATOR_MODELS;
         m = m->Next, i++) {
        // Only the first eight chain positions can be skipped; i counts every chain entry, whether
        // kept or not.
        if (i < 8 && (skip & (1u << i)))
            continue;
        if (i >= 256)
            break;
        const int32_t verts =
            m->Atomic != nullptr ? static_cast<int32_t>(iModelVertCount(m->Atomic)) : 0;
        // Models with no atomic or no vertices take no slot.
        if (verts <= 0)
            continue;
        a.volume.model.vert_count[n] = verts;
        a.volume.model.models[n] = m;
        n++;
        total += verts;
    }
    a.volume.model.model_count = n;
    a.volume.model.total_verts = total;
    // With no vertex anywhere the set-up fails, so offsetModelVert never takes a remainder by
    // zero.
    return total >= 1;
}

// ---- Attachments -------------------------------------------------------------------------

void updateAttachEntity(activity_data& a) {
    // world = local × model matrix, so the offset is applied in the model's space.
    xMat4x3Mul(&a.world_frame, &a.local_frame, &a.entity->model->Mat[0]);
}

void updateAttachEntityBone(activity_data& a) {
    xMat4x3 bone;
    // The bone matrix is fetched again on every update rather than kept.
    xModelGetBoneMat(bone, *a.entity->model, a.bone);
    xMat4x3Mul(&a.world_frame, &a.local_frame, &bone);
}

void localFrame(const zParticleAsset& asset, xMat4x3& m) {
    m = g_I3;
    const xVec3 angles = vec(asset.offsetAngles);
    xMat3x3Euler(&m, &angles);
    m.pos = vec(asset.offsetPos);
}

bool setupAttachFixed(activity_data& a) {
    // A fixed locator keeps its frame in world_frame and has no per-frame update, so the asset
    // offset is its placement.
    localFrame(*a.asset, a.world_frame);
    a.frame = &a.world_frame;
    a.attach_update = nullptr;
    return true;
}

// All six offsets +0.0 by their bits: −0.0 counts as an offset.
bool noOffset(const zParticleAsset& asset) {
    for (int i = 0; i < 3; i++) {
        if (std::bit_cast<uint32_t>(asset.offsetPos[i].get()) != 0 ||
            std::bit_cast<uint32_t>(asset.offsetAngles[i].get()) != 0)
            return false;
    }
    return true;
}

bool setupAttachEntity(activity_data& a) {
    // Without an entity or a model, it falls back to a fixed frame.
    if (a.entity == nullptr || a.entity->model == nullptr)
        return setupAttachFixed(a);
    xModelInstance* model = a.entity->model;
    // With no offset, the frame points straight at the model's matrix, which needs no update to
    // follow it.
    a.frame = &model->Mat[0];
    a.attach_update = nullptr;
    if (noOffset(*a.asset))
        return true;
    // Bones out of range are clamped to BoneCount, so bone 9 on a three-bone model becomes 3. Bone
    // 0 uses the model matrix itself.
    a.bone = a.asset->bone < model->BoneCount ? a.asset->bone : model->BoneCount;
    a.attach_update = a.bone != 0 ? updateAttachEntityBone : updateAttachEntity;
    localFrame(*a.asset, a.local_frame);
    a.frame = &a.world_frame;
    return true;
}

bool setupAttachEntityTag(activity_data&) {
    // Tag attachment always fails, so attach mode 2 never activates.
    return false;
}

} // namespace

void zParticleLocator::scene_enter() {
    // Each record stays uninitialised until activate zeroes and fills it.
    sActivities = static_cast<activity_data*>(
        xMemAlloc(gActiveHeap, sizeof(activity_data) * ZPARTICLE_LOCATOR_ACTIVITIES, 16));
    sActivitiesUsed = 0;
}

void zParticleLocator::scene_exit() {
    sActivities = nullptr;
    sActivitiesUsed = 0;
}

int32_t zParticleLocator::activities_used() {
    return sActivitiesUsed;
}

bool zParticleLocator::activate(const zParticleAsset& asset, xEnt* entity) {
    // An active locator keeps its record and set-up as they are; to change asset or entity,
    // deactivate it first.
    if (activity != nullptr)
        return true;
    if (sActivities == nullptr || sActivitiesUsed >= ZPARTICLE_LOCATOR_ACTIVITIES)
        return false;
    // Zeroing leaves bone, cap_threshold, attach_update and the volume union at zero. activity is
    // set before set-up so that a failure can be released through deactivate.
    activity_data& a = sActivities[sActivitiesUsed++];
    std::memset(static_cast<void*>(&a), 0, sizeof(a));
    a.owner = this;
    a.asset = &asset;
    a.entity = entity;
    a.local_frame = g_I3;
    a.world_frame = g_I3;
    a.frame = &a.world_frame;
    activity = &a;

    bool ok = false;
    switch (asset.attachMode) {
    case 0:
        ok = setupAttachFixed(a);
        break;
    case 1:
        ok = setupAttachEntity(a);
        break;
    case 2:
        ok = setupAttachEntityTag(a);
        break;
    default:
        ok = false;
        break;
    }
    if (ok) {
        switch (asset.volumeKind) {
        case 0:
            ok = setupVolumePoint(a);
            break;
        case 1:
            ok = setupVolumeSphere(a);
            break;
        case 2:
            ok = setupVolumeCircle(a);
            break;
        case 3:
            ok = setupVolumeLine(a);
            break;
        case 4:
            ok = setupVolumeModel(a);
            break;
        default:
            ok = false;
            break;
        }
    }
    if (!ok)
        deactivate();
    return ok;
}

void zParticleLocator::deactivate() {
    if (activity == nullptr)
        return;
    // Releases this record by moving the last live record into its slot. The moved record's owner
    // is repointed at the new slot. A frame that pointed at the record's own world_frame is
    // repointed too; a frame that points at a model matrix stays valid as it is.
    activity_data* last = &sActivities[sActivitiesUsed - 1];
    if (last != activity) {
        const bool ownFrame = last->frame == &last->world_frame;
        std::memcpy(static_cast<void*>(activity), last, sizeof(activity_data));
        activity->owner->activity = activity;
        if (ownFrame)
            activity->frame = &activity->world_frame;
    }
    sActivitiesUsed--;
    activity = nullptr;
}

void zParticleLocator::update(float) {
    if (activity != nullptr && activity->attach_update != nullptr)
        activity->attach_update(*activity);
}

void zParticleLocator::make_locations(void* data, int32_t stride, int32_t count,
                                      int32_t offset) const {
    if (activity == nullptr)
        return;
    // Each offset maps through the frame's rows: p = right·x + up·y + at·z + pos.
    const xMat4x3& f = *activity->frame;
    uint8_t* bytes = static_cast<uint8_t*>(data);
    for (int32_t i = 0; i < count; i++) {
        xVec3 o;
        activity->sampler(*activity, o);
        const xVec3 p = f.right * o.x + f.up * o.y + f.at * o.z + f.pos;
        // The byte position is computed in 64 bits so that i × stride cannot overflow a 32-bit
        // int.
        std::memcpy(bytes + static_cast<int64_t>(i) * stride + offset, &p, sizeof(p));
    }
}

const xMat4x3* zParticleLocator::get_frame() const {
    return activity != nullptr ? activity->frame : nullptr;
}

void zParticleLocator::get_center(xVec3& out) const {
    if (activity == nullptr) {
        out = {0.0f, 0.0f, 0.0f};
        return;
    }
    const xMat4x3& f = *activity->frame;
    out = f.pos;
    if (activity->asset->volumeKind == 3) {
        // A line's centre is halfway along its axis: length 4 gives pos + at × 2. A model volume
        // uses the entity's bound centre. Other kinds, and a model volume without an entity, use
        // the frame position.
        out = f.pos + f.at * (0.5f * activity->volume.shape.length_or_scale);
    } else if (activity->asset->volumeKind == 4 && activity->entity != nullptr) {
        xBoundGetCenter(&activity->entity->bound, &out);
    }
}
