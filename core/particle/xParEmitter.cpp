/*
 * Emits particles into a particle system's group. Init binds the asset, finds the property record
 * (falling back to a shared dummy) and the system, and normalises the interpolation kinds and the
 * oriented-circle normal; Setup then resolves the attachment, the model tag and the emit volume.
 * While the running flag is set, each update calls xParEmitterEmit. It turns the rate into a whole
 * count, picks one or more sources and fills each new particle from the properties. It then places
 * the particle with the shape chosen by emit_type, ages it to its spawn moment by running the
 * system's commands on it alone, and may cull it by camera distance. Lookups the engine cannot do
 * itself go through the hooks set by xParEmitterSetGameHooks.
 */
#include "core/particle/xParEmitter.h"

#include "core/base/xBaseKind.h"
#include "core/camera/xCamera.h"
#include "core/entity/xEnt.h"
#include "core/group/xGroup.h"
#include "core/math/xRand.h"
#include "core/model/xModel.h"
#include "core/pack/xST.h"
#include "core/particle/xParSys.h"
#include "core/util/xUtil.h"
#include "core/volume/xVolume.h"
#include "host/gfx/hostRwCamera.h"
#include "host/gfx/hostRwFrame.h"
#include "platform/math/iMath3.h"

#include <cmath>
#include <cstring>

// Links follow the fixed-size asset in the data, so linksAt is its size.
const xBaseKind xParEmitterKind = {
    .name = "ParticleEmitter",
    .baseType = BT_PARTICLE_EMITTER,
    .size = sizeof(xParEmitter),
    .linksAt = sizeof(xParEmitterAsset),
    .init = xKindInit<xParEmitterInit>,
    .setup = [](xBase* b, xScene*) { xParEmitterSetup(xKindRecord<xParEmitter>(b)); },
    .update = xParEmitterUpdate,
};

// The property record for emitters whose property asset is missing or too small; all such emitters
// share it, and Init normalises it, and may reorder its rate values, in place.
xParEmitterPropsAsset sDummyProp;

namespace {

constexpr float TWO_PI = 6.2831855f;
constexpr float PI = 3.1415927f;

// Zero until set, and each use checks for a null hook: findObject then finds nothing, asset lookup
// falls back to xSTFindAssetOfType, and volumes are not used.
xParEmitterGameHooks sHooks{};
// One group shared by every pre-run; it holds a single particle only while runPreRun runs.
xParGroup sScratchGroup;
// Save areas for xParEmitterEmitCustom, one copy each of the asset and the property record, shared
// by all emitters.
uint8_t sSaveEmmiterSettings[sizeof(xParEmitterAsset)];
uint8_t sSaveEmmiterPropSettings[sizeof(xParEmitterPropsAsset)];

xBase* findObject(uint32_t id) {
    // Id 0 always yields null, as does a missing hook.
    return sHooks.findObject != nullptr && id != 0 ? sHooks.findObject(id) : nullptr;
}

// Shape parameters, by their offset in the asset.
float sf(const xParEmitterAsset* a, uint32_t offset) {
    // Shape parameters sit from byte 16 on and mean different things per emit_type, e.g. the
    // radius at 16 and the outward push at 20 for circles; the value is stored big-endian.
    const be<float>* f =
        reinterpret_cast<const be<float>*>(reinterpret_cast<const uint8_t*>(a) + offset);
    return f->get();
}
void setSf(xParEmitterAsset* a, uint32_t offset, float v) {
    *reinterpret_cast<be<float>*>(reinterpret_cast<uint8_t*>(a) + offset) = v;
}
uint32_t su32(const xParEmitterAsset* a, uint32_t offset) {
    return reinterpret_cast<const be<uint32_t>*>(reinterpret_cast<const uint8_t*>(a) + offset)
        ->get();
}
uint8_t su8(const xParEmitterAsset* a, uint32_t offset) {
    return reinterpret_cast<const uint8_t*>(a)[offset];
}
xVec3 sv(const xParEmitterAsset* a, uint32_t offset) {
    return {sf(a, offset), sf(a, offset + 4), sf(a, offset + 8)};
}
xVec3 assetVel(const xParEmitterAsset* a) {
    return {a->vel[0].get(), a->vel[1].get(), a->vel[2].get()};
}
xVec3 assetPos(const xParEmitterAsset* a) {
    return {a->pos[0].get(), a->pos[1].get(), a->pos[2].get()};
}

xModelInstance* modelOf(xEnt* e) {
    return e != nullptr && e->model != nullptr && e->model->Mat != nullptr ? e->model : nullptr;
}

uint32_t matrixCount(const xModelInstance* m) {
    // Mat holds the root matrix at 0 followed by one per bone, so bone indices run up to
    // BoneCount.
    return static_cast<uint32_t>(m->BoneCount) + 1u;
}

xVec3 rows(const xMat3x3& m, const xVec3& v) {
    // Applies only the rotation part of the matrix, with no translation.
    return m.right * v.x + m.up * v.y + m.at * v.z;
}

float frand() {
    return xurand();
}

// ---- Shapes ----

void circle(xPar* p, const xParEmitterAsset* a, bool filled) {
    const float r = sf(a, 16), k = sf(a, 20);
    p->vel = assetVel(a);
    const float th = TWO_PI * frand();
    float d = r;
    if (filled) {
        const float u = frand();
        // Squaring u shrinks the inward offset, so filled circles favour the rim: u 0.5 gives 0.75
        // r.
        d = r * (1.0f - u * u);
    }
    // The offset lies in the x-z plane around the source position.
    const xVec3 o = {d * isin(th), 0.0f, d * icos(th)};
    p->pos += o;
    xParEmitterAngleVariation(p, a);
    // The outward push comes after the angle variation, so it is not varied, and it scales by r as
    // well as k: r 2, k 0.5 and an offset of length 2 add a horizontal velocity of length 2.
    if (k != 0.0f) {
        p->vel.x += o.x * r * k;
        p->vel.z += o.z * r * k;
    }
}

void xParEmitterEmitSphereEdge(xPar* p, const xParEmitterAsset* a, int mode) {
    const xVec3 V = assetVel(a);
    float yaw = TWO_PI * frand(), pitch, roll = 0.0f;
    // Mode 7 spans every pitch; mode 10 keeps pitch in [PI, 2PI), where -sin is at least 0, so y
    // is at least 0; any other mode (11 here) keeps pitch in [0, PI), so y is at most 0.
    if (mode == 7) {
        pitch = TWO_PI * frand();
        roll = TWO_PI * frand();
    } else if (mode == 10) {
        pitch = PI + PI * frand();
    } else {
        pitch = PI * frand();
    }
    (void)roll;
    const xVec3 f = {isin(yaw) * icos(pitch), -isin(pitch), icos(yaw) * icos(pitch)};
    // The speed is the length of the asset velocity, sent along the same direction as the offset
    // of radius sf(a, 16).
    p->vel = f * xVec3Length(&V);
    p->pos += f * sf(a, 16);
    xParEmitterAngleVariation(p, a);
}

void oriented(xPar* p, const xParEmitterAsset* a, bool filled) {
    const float r = sf(a, 16), k = sf(a, 20);
    // N was normalised at Init, so right and up span the circle's plane.
    const xVec3 N = sv(a, 24);
    float rho = r;
    if (filled) {
        const float u = frand();
        rho = r * (1.0f - u * u);
    }
    xMat3x3 m;
    xMat3x3LookVec(&m, &N);
    const float th = TWO_PI * frand();
    const xVec3 o = m.right * (rho * icos(th)) + m.up * (rho * isin(th));
    p->pos += o;
    // Velocity runs along the normal, scaled by only the y component of the asset velocity.
    p->vel = N * a->vel[1].get();
    xParEmitterAngleVariation(p, a);
    if (k != 0.0f)
        p->vel += o * (rho * k);
}

xVec3 boneOffset(const xParEmitterAsset* a, const xMat4x3& M) {
    // The kind comes from byte 17 and the radius from byte 32; kinds 1 to 5 fill a ball or a disc,
    // and 6 to 10 keep to the sphere or circle edge.
    const uint8_t kind = su8(a, 17);
    const float rho = sf(a, 32);
    if (kind == 0 || kind > 10)
        return {};
    const float th = TWO_PI * frand();
    const float s = isin(th), c = icos(th);
    switch (kind) {
    case 1: {
        const float z = 2.0f * frand() - 1.0f, w = std::sqrt(1.0f - z * z);
        const float u = frand();
        // A uniform direction (z uniform in [-1, 1]) with radius rho(1 - u^3), biased toward the
        // shell: u 0.5 gives 0.875 rho.
        const float R = rho * (1.0f - u * u * u);
        return {R * w * c, R * w * s, R * z};
    }
    case 2: {
        // The square root spreads points evenly over the disc's area; kind 2 lies in the world x-z
        // plane, and kinds 3 to 5 lie in planes of the bone's axes.
        const float R = rho * std::sqrt(frand());
        return {R * s, 0.0f, R * c};
    }
    case 3: {
        const float R = rho * std::sqrt(frand());
        return M.up * (R * s) + M.at * (R * c);
    }
    case 4: {
        const float R = rho * std::sqrt(frand());
        return M.right * (R * s) + M.at * (R * c);
    }
    case 5: {
        const float R = rho * std::sqrt(frand());
        return M.right * (R * s) + M.up * (R * c);
    }
    case 6: {
        const float z = 2.0f * frand() - 1.0f, w = std::sqrt(1.0f - z * z);
        return {rho * w * c, rho * w * s, rho * z};
    }
    case 7:
        return {rho * s, 0.0f, rho * c};
    case 8:
        return M.up * (rho * s) + M.at * (rho * c);
    case 9:
        return M.right * (rho * s) + M.at * (rho * c);
    default:
        return M.right * (rho * s) + M.up * (rho * c);
    }
}

xVec3 boundOffset(const xBound& b, float e, uint8_t mode) {
    // Mode 0 fills the bound and mode 1 keeps to its surface; any other mode, and any bound other
    // than a sphere, box or oriented box, gives no offset. e grows the bound on every side.
    if (mode > 1)
        return {};
    if (b.type == XBOUND_TYPE_SPHERE) {
        const float th = TWO_PI * frand();
        const float z = 2.0f * frand() - 1.0f, w = std::sqrt(1.0f - z * z);
        float R = b.sph.r + e;
        if (mode == 0) {
            const float u = frand();
            R *= 1.0f - u * u * u;
        }
        return {R * w * icos(th), R * w * isin(th), R * z};
    }
    if (b.type != XBOUND_TYPE_BOX && b.type != XBOUND_TYPE_OBB)
        return {};
    xVec3 half = b.box.box.upper - b.box.center;
    // For an oriented box, upper itself is used as the half-extent rather than upper minus center.
    if (b.type == XBOUND_TYPE_OBB)
        half = b.box.box.upper;
    const float h[3] = {half.x + e, half.y + e, half.z + e};
    float o[3];
    if (mode == 0) {
        for (int i = 0; i < 3; i++)
            o[i] = h[i] * (2.0f * frand() - 1.0f);
    } else {
        // One random word picks both the face axis (w % 3) and the side (bit 2 of w); the other
        // two axes stay uniform across that face.
        const uint32_t w = xrand_RandomInt32() >> 13;
        const uint32_t axis = w % 3;
        const float side = (w & 4) ? 1.0f : -1.0f;
        for (uint32_t i = 0; i < 3; i++)
            o[i] = i == axis ? h[i] * side : h[i] * (2.0f * frand() - 1.0f);
    }
    xVec3 r = {o[0], o[1], o[2]};
    // Only an oriented box that has a matrix is rotated into its frame.
    if (b.type == XBOUND_TYPE_OBB && b.mat != nullptr)
        r = rows(*b.mat, r);
    return r;
}

void xParEmitterEmitEntity(xPar* p, const xParEmitterAsset* a, xEnt* ent) {
    xModelInstance* first = modelOf(ent);
    uint32_t total = 0;
    // Counts vertices over the instance chain, skipping instances with flag 0x8000 set or no
    // atomic; the second loop skips the same ones, so the index lands on a counted vertex.
    for (xModelInstance* m = first; m != nullptr; m = m->Next)
        if (!(m->Flags & 0x8000) && m->Atomic != nullptr)
            total += iModelVertCount(m->Atomic);
    // With no vertices, both position and velocity are left untouched.
    if (total == 0)
        return;
    uint32_t index = (xrand_RandomInt32() >> 13) % total;
    for (xModelInstance* m = first; m != nullptr; m = m->Next) {
        if ((m->Flags & 0x8000) || m->Atomic == nullptr)
            continue;
        const uint32_t n = iModelVertCount(m->Atomic);
        if (index < n) {
            xVec3 out{};
            if (iModelVertEval(m->Atomic, index, 1, reinterpret_cast<RwMatrix*>(m->Mat), nullptr,
                               &out) == 1)
                p->pos = out;
            break;
        }
        // Walks down the chain: counts 100 and 50 with index 120 land on vertex 20 of the second
        // instance. If evaluation fails, the source position stays.
        index -= n;
    }
    p->vel = assetVel(a);
    xParEmitterAngleVariation(p, a);
}

const RwMatrix* cameraMatrix() {
    RwCamera* cam = gCameraScreen != nullptr ? gCameraScreen->camera : nullptr;
    RwFrame* f = cam != nullptr ? RwCameraGetFrame(cam) : nullptr;
    return f != nullptr ? RwFrameGetLTM(f) : nullptr;
}

// The low 8 bits of a colour value taken as an integer toward zero.
uint8_t colorByte(float v) {
    // NaN and values outside the 32-bit range give 0; 300.7 gives 300, masked to 44, and -1.5
    // gives -1, masked to 255.
    if (!(v > -2147483648.0f && v < 2147483647.0f))
        return 0;
    return static_cast<uint8_t>(static_cast<int32_t>(v) & 0xFF);
}

// The particle is unlinked from g wherever it sits and relinked at the head, so it ends up first
// in the group's list with the count restored.
void runPreRun(const xParSys* sys, xParGroup* g, xPar* p, float age) {
    // Alone in the scratch group: the commands see this particle only.
    if (p->prev != nullptr)
        p->prev->next = p->next;
    else
        g->first = p->next;
    if (p->next != nullptr)
        p->next->prev = p->prev;
    g->count--;
    // The scratch group is value-reset each time, so it has no Tex command and texture animation
    // does nothing during a pre-run.
    sScratchGroup = xParGroup{};
    sScratchGroup.on = 1;
    sScratchGroup.visible = 1;
    sScratchGroup.alive = 1;
    sScratchGroup.count = 1;
    sScratchGroup.first = p;
    p->next = p->prev = nullptr;
    // Every command of the system runs once, with dt set to the particle's age; types with no
    // update function are skipped.
    for (uint32_t i = 0; i < sys->cmdCount; i++) {
        xParCmd* c = &sys->cmd[i];
        const xParCmdAsset* ca = reinterpret_cast<const xParCmdAsset*>(c->tasset);
        if (xParCmdUpdateFunc f = xParCmdGetUpdateFunc(ca->type.get()))
            f(c, &sScratchGroup, age);
    }
    sScratchGroup.first = nullptr;
    p->prev = nullptr;
    p->next = g->first;
    if (g->first != nullptr)
        g->first->prev = p;
    g->first = p;
    g->count++;
}

struct source {
    // S is the start position and E the entity, if any, used by the bone, tag and bound shapes and
    // by the visibility test.
    xVec3 S;
    xEnt* E;
};

source sourceOfObject(xParEmitter* e, xBase* b) {
    // Order of preference: no object gives the asset position, then the move-point hook, then an
    // entity's root matrix position; anything else starts at the origin.
    if (b == nullptr)
        return {assetPos(e->tasset), nullptr};
    if (sHooks.movePointPos != nullptr)
        if (const xVec3* mp = sHooks.movePointPos(b))
            return {*mp, nullptr};
    if (xBaseIsEntity(b)) {
        xEnt* ent = reinterpret_cast<xEnt*>(b);
        if (xModelInstance* m = modelOf(ent))
            return {m->Mat[0].pos, ent};
    }
    return {{0.0f, 0.0f, 0.0f}, nullptr};
}

source sourceOfMember(xParEmitter* e, xGroup* g, uint32_t index) {
    const xParamWidget w = xGroupGetMember(g, index);
    if (w.object != nullptr)
        return sourceOfObject(e, w.object);
    // A position-only asset: its first three floats. One too short to hold them places
    // as a member that names nothing.
    if (w.assetData != nullptr && w.assetSize >= 12) {
        const xAssetView v(const_cast<void*>(w.assetData), w.assetSize);
        return {{v.f32(0), v.f32(4), v.f32(8)}, nullptr};
    }
    return {assetPos(e->tasset), nullptr};
}

} // namespace

void xParEmitterSetGameHooks(const xParEmitterGameHooks& hooks) {
    sHooks = hooks;
}

void xParEmitterAngleVariation(xPar* p, const xParEmitterAsset* a) {
    // Each drawn angle is uniform in [-av/2, av/2), so av 1 spreads yaw over plus or minus 0.5.
    // With the yaw-only flag, pitch and roll stay 0.
    const float av = a->vel_angle_variation.get();
    if (av == 0.0f)
        return;
    float yaw, pitch = 0.0f, roll = 0.0f;
    if (a->emit_flags & XPAREMITTER_YAW_ONLY) {
        yaw = av * (frand() - 0.5f);
    } else {
        yaw = av * (frand() - 0.5f);
        pitch = av * (frand() - 0.5f);
        roll = av * (frand() - 0.5f);
    }
    xMat3x3 m;
    xMat3x3Euler(&m, yaw, pitch, roll);
    // Copied first, because the product is written back into p->vel.
    const xVec3 v = p->vel;
    xMat3x3LMulVec(&p->vel, &m, &v);
}

void xParEmitterTransformEntBone(xVec3& position, xVec3& velocity, const xParEmitterAsset& a,
                                 const xMat4x3& M) {
    // Flags byte 16: bit 0x1 rotates the asset velocity into the bone frame, bit 0x2 takes the
    // offset along the bone's axes instead of the world axes, and bit 0x4 makes y the absolute
    // offset y. E.g. flags 0x6 give M.pos + right * Q.x + at * Q.z, with y set to Q.y.
    const uint8_t flags = su8(&a, 16);
    const xVec3 V = assetVel(&a);
    const xVec3 Q = sv(&a, 20);
    velocity = (flags & 0x1) ? rows(M, V) : V;
    if (!(flags & 0x2)) {
        position = M.pos + Q;
    } else {
        position = M.pos + M.right * Q.x + M.at * Q.z;
        if (!(flags & 0x4))
            position += M.up * Q.y;
    }
    if (flags & 0x4)
        position.y = Q.y;
}

void xParEmitterEmitBone(xPar* p, const xParEmitterAsset* a, const xMat4x3& bone) {
    const xVec3 o = boneOffset(a, bone);
    p->pos += o;
    const float k = sf(a, 36);
    // The outward push k, from byte 36, scales the offset, so it grows with the distance from the
    // bone.
    if (k != 0.0f)
        p->vel += o * k;
    xParEmitterAngleVariation(p, a);
}

uint8_t xParEmitterColorByte(float value) {
    return colorByte(value);
}

const xMat4x3* xParEmitterTransformEntBone(xVec3& position, xVec3& velocity,
                                           const xParEmitterAsset& a, const xEnt& ent) {
    // The composed matrix lives in a static, so for any bone other than 0 the returned pointer's
    // contents are overwritten by the next call.
    static xMat4x3 boneMat;
    xModelInstance* m = modelOf(const_cast<xEnt*>(&ent));
    if (m == nullptr)
        return nullptr;
    const uint8_t bone = su8(&a, 18);
    // A bone the model does not have places as if there were no entity.
    if (bone >= matrixCount(m))
        return nullptr;
    const xMat4x3* M = &m->Mat[0];
    if (bone != 0) {
        // Any other bone composes its matrix with the root's; bone 0 uses the root directly.
        xMat4x3Mul(&boneMat, &m->Mat[bone], &m->Mat[0]);
        M = &boneMat;
    }
    xParEmitterTransformEntBone(position, velocity, a, *M);
    return M;
}

namespace {

// ---- The shape functions, one per shape code ----

void xParEmitterEmitPoint(xPar* p, const xParEmitterAsset* a) {
    // The particle stays at the source with the asset velocity.
    p->vel = assetVel(a);
    xParEmitterAngleVariation(p, a);
}

void xParEmitterEmitCircleEdge(xPar* p, const xParEmitterAsset* a) {
    circle(p, a, false);
}

void xParEmitterEmitCircle(xPar* p, const xParEmitterAsset* a) {
    circle(p, a, true);
}

void xParEmitterEmitRectEdge(xPar* p, const xParEmitterAsset* a) {
    const float w = sf(a, 16), h = sf(a, 20);
    p->vel = assetVel(a);
    const float u1 = frand(), u2 = frand();
    // Each axis snaps to plus or minus the half size, so particles start on one of the four
    // corners around the source.
    p->pos.x += 2.0f * u1 * w > w ? w : -w;
    p->pos.z += 2.0f * u2 * h >= h ? h : -h;
    xParEmitterAngleVariation(p, a);
}

void xParEmitterEmitRect(xPar* p, const xParEmitterAsset* a) {
    const float w = sf(a, 16), h = sf(a, 20);
    p->vel = assetVel(a);
    const float u1 = frand(), u2 = frand();
    // Uniform in [-w, w) by [-h, h) around the source.
    p->pos.x += 2.0f * w * u1 - w;
    p->pos.z += 2.0f * h * u2 - h;
    xParEmitterAngleVariation(p, a);
}

void xParEmitterEmitLine(xPar* p, const xParEmitterAsset* a) {
    // The end points at 16 and 28 and the thickness at 40 are absolute, so the source position is
    // replaced, not offset.
    const xVec3 A = sv(a, 16), B = sv(a, 28);
    const float t = sf(a, 40);
    p->vel = assetVel(a);
    xVec3 D = B - A;
    const float L = xVec3Length(&D);
    // A zero-length line puts every particle at A.
    if (L > 0.0f)
        D = D * (1.0f / L);
    else
        D = {};
    p->pos = A + D * (L * frand());
    if (t > 0.0f) {
        const float al = TWO_PI * frand(), be_ = TWO_PI * frand();
        const xVec3 dir = {-isin(al), icos(al) * isin(be_), icos(al) * icos(be_)};
        const float u = frand();
        // With a thickness, a random direction and a distance of t(1 - u^3) scatter the particle
        // around the line.
        p->pos += dir * (t * (1.0f - u * u * u));
    }
    xParEmitterAngleVariation(p, a);
}

void xParEmitterEmitVolume(xPar* p, const xParEmitterAsset* a, xVolume* vol) {
    p->vel = assetVel(a);
    const xBound b = vol->GetBound();
    // Only a box bound sets a position, uniformly inside the box and replacing the source; other
    // bound types keep the source.
    if (b.type == XBOUND_TYPE_BOX) {
        const xVec3 lo = b.box.box.lower, hi = b.box.box.upper;
        const float u1 = frand(), u2 = frand(), u3 = frand();
        p->pos = {lo.x + (hi.x - lo.x) * u1, lo.y + (hi.y - lo.y) * u2, lo.z + (hi.z - lo.z) * u3};
    }
    xParEmitterAngleVariation(p, a);
}

void xParEmitterEmitSphere(xPar* p, const xParEmitterAsset* a) {
    p->vel = assetVel(a);
    const float al = TWO_PI * frand(), be_ = TWO_PI * frand();
    const xVec3 dir = {-isin(al), icos(al) * isin(be_), icos(al) * icos(be_)};
    // The distance is uniform in [0, radius), along a direction built from two angles.
    p->pos += dir * (sf(a, 16) * frand());
    xParEmitterAngleVariation(p, a);
}

void xParEmitterEmitOffsetPoint(xParEmitter* e, xPar* p, const xParEmitterAsset* a, xEnt* ent) {
    xModelInstance* m = modelOf(ent);
    if (m != nullptr) {
        // With a model whose atomic is not preinstanced, the tag built in xParEmitterSetup sets
        // the position; a model that fails that test leaves the source. Without a model, the
        // offset at byte 16 is added.
        if (m->Atomic != nullptr && iModelIsPreinstanced(m->Atomic) == 0)
            iModelTagEval(m->Atomic, &e->tag, reinterpret_cast<RwMatrix*>(m->Mat), &p->pos);
    } else {
        p->pos += sv(a, 16);
    }
    xParEmitterAngleVariation(p, a);
}

void xParEmitterEmitVCylEdge(xPar* p, const xParEmitterAsset* a) {
    const float H = sf(a, 16), R = sf(a, 20), k = sf(a, 24);
    const float th = TWO_PI * frand();
    const xVec3 o = {R * isin(th), 0.0f, R * icos(th)};
    p->pos.x += o.x;
    // The height is uniform in [0, H) above the source; k pushes outward horizontally, on top of
    // the velocity the particle already has.
    p->pos.y += H * frand();
    p->pos.z += o.z;
    p->vel.x += o.x * k;
    p->vel.z += o.z * k;
    xParEmitterAngleVariation(p, a);
}

void xParEmitterEmitOCircleEdge(xPar* p, const xParEmitterAsset* a) {
    oriented(p, a, false);
}

void xParEmitterEmitOCircle(xPar* p, const xParEmitterAsset* a) {
    oriented(p, a, true);
}

void xParEmitterEmitEntBone(xPar* p, const xParEmitterAsset* a, xEnt* ent, const xMat4x3* bone) {
    // Needs both an entity and the bone matrix from xParEmitterTransformEntBone.
    if (ent == nullptr || bone == nullptr)
        return;
    xParEmitterEmitBone(p, a, *bone);
}

void xParEmitterEmitEntBound(xPar* p, const xParEmitterAsset* a, xEnt* ent) {
    xModelInstance* m = modelOf(ent);
    if (m == nullptr)
        return;
    const xMat4x3& M = m->Mat[0];
    const xVec3 V = assetVel(a);
    // Bit 0x1 of byte 16 rotates the asset velocity by the root matrix; the expansion is at 20,
    // the fill mode at 17 and the outward push at 24.
    p->vel = (su8(a, 16) & 0x1) ? rows(M, V) : V;
    const xVec3 o = boundOffset(ent->bound, sf(a, 20), su8(a, 17));
    // The offset is added to the root matrix position, replacing the source.
    p->pos = M.pos + o;
    const float k = sf(a, 24);
    if (k != 0.0f)
        p->vel += o * k;
    xParEmitterAngleVariation(p, a);
}

} // namespace

void xParEmitterPlace(xParEmitter* e, xPar* p, xEnt* ent, const xMat4x3* bone, float) {
    const xParEmitterAsset* a = e->tasset;
    // Unknown codes leave the particle at its source, with its fields as the caller filled them.
    switch (a->emit_type) {
    case 0:
        xParEmitterEmitPoint(p, a);
        break;
    case 1:
        xParEmitterEmitCircleEdge(p, a);
        break;
    case 2:
        xParEmitterEmitCircle(p, a);
        break;
    case 3:
        xParEmitterEmitRectEdge(p, a);
        break;
    case 4:
        xParEmitterEmitRect(p, a);
        break;
    case 5:
        xParEmitterEmitLine(p, a);
        break;
    case 6: {
        xBase* obj = e->emit_volume;
        if (obj == nullptr)
            break;
        // A volume from the hook is preferred; otherwise an entity emits from its model vertices,
        // and anything else places nothing.
        xVolume* vol = sHooks.volume != nullptr ? sHooks.volume(obj) : nullptr;
        if (vol != nullptr)
            xParEmitterEmitVolume(p, a, vol);
        else if (xBaseIsEntity(obj))
            xParEmitterEmitEntity(p, a, reinterpret_cast<xEnt*>(obj));
        break;
    }
    case 7:
    case 10:
    case 11:
        xParEmitterEmitSphereEdge(p, a, a->emit_type);
        break;
    case 8:
        xParEmitterEmitSphere(p, a);
        break;
    case 9:
        xParEmitterEmitOffsetPoint(e, p, a, ent);
        break;
    case 12:
        xParEmitterEmitVCylEdge(p, a);
        break;
    case 13:
        xParEmitterEmitOCircleEdge(p, a);
        break;
    case 14:
        xParEmitterEmitOCircle(p, a);
        break;
    case 15:
        xParEmitterEmitEntBone(p, a, ent, bone);
        break;
    case 16:
        xParEmitterEmitEntBound(p, a, ent);
        break;
    default:
        break;
    }
}

void xParEmitterInit(xParEmitter* e, xAssetView view) {
    xBaseInit(&e->base, view.at<xBaseAsset>(0));
    e->base.eventFunc = xParEmitterEventCB;
    e->tasset = view.at<xParEmitterAsset>(0);
    e->prop = &sDummyProp;
    e->group = nullptr;
    e->parSys = nullptr;
    e->attach = nullptr;
    e->emit_volume = nullptr;
    e->rate = e->rate_time = e->rate_fraction = 0.0f;
    // A far-away start, so the first inherited-velocity step measures a jump longer than 5 and is
    // dropped.
    e->drift = {1e38f, 1e38f, 1e38f};
    if (e->tasset == nullptr) {
        e->base.linkCount = 0;
        e->emitFlags = 0;
        return;
    }
    xParEmitterAsset* a = e->tasset;
    uint32_t size = 0;
    const uint32_t parp = xFourCC('P', 'A', 'R', 'P');
    // The property asset must be at least the record's size; otherwise the dummy stays.
    void* prop = sHooks.findAsset != nullptr ? sHooks.findAsset(a->propID.get(), parp, &size)
                                             : xSTFindAssetOfType(a->propID.get(), parp, &size);
    if (prop != nullptr && size >= sizeof(xParEmitterPropsAsset))
        e->prop = static_cast<xParEmitterPropsAsset*>(prop);
    if (e->base.linkCount != 0)
        xBaseSetLinks(&e->base, view, sizeof(xParEmitterAsset));
    e->emitFlags = a->emit_flags;
    // The system is used only if the found object is of the particle-system kind.
    if (xBase* s = findObject(e->prop->parSysID.get()); s != nullptr && s->kind == &xParSysKind)
        e->parSys = xKindRecord<xParSys>(s);
    // The kinds of the first fourteen records, normalised in place.
    xParInterpAsset* r = &e->prop->rate;
    // Fourteen consecutive interpolation records, from rate on, are normalised in the property
    // data itself, which may be the shared dummy.
    for (int i = 0; i < 14; i++)
        r[i].interp =
            xParInterpNormalizeKind(r[i].val[0].get(), r[i].val[1].get(), r[i].interp.get());
    e->rate_mode = static_cast<uint8_t>(e->prop->rate.interp.get());
    float v0 = e->prop->rate.val[0].get(), v1 = e->prop->rate.val[1].get();
    if (e->rate_mode == XPARINTERP_RANDOM) {
        // Random mode sorts the bounds in the data, then draws the starting rate: values 4 and 2
        // become 2 and 4, and the rate lands in [2, 4).
        if (v1 < v0) {
            e->prop->rate.val[0] = v1;
            e->prop->rate.val[1] = v0;
            const float t = v0;
            v0 = v1;
            v1 = t;
        }
        e->rate = v0 + (v1 - v0) * xurand();
    } else {
        e->rate = v0;
    }
    if (a->emit_type == 13 || a->emit_type == 14) {
        xVec3 n = sv(a, 24);
        // Oriented circles need a unit normal; a normal with a squared length under 0.001 becomes
        // straight up, and (0, 3, 4) becomes (0, 0.6, 0.8).
        if (xVec3Length2(&n) < 0.001f)
            n = {0.0f, 1.0f, 0.0f};
        else
            n = n * (1.0f / xVec3Length(&n));
        setSf(a, 24, n.x);
        setSf(a, 28, n.y);
        setSf(a, 32, n.z);
    }
}

void xParEmitterSetup(xParEmitter* e) {
    if (e->tasset == nullptr)
        return;
    // Relies on Init having found the system; the group pointer is copied here.
    if (e->parSys != nullptr)
        e->group = e->parSys->group;
    const uint32_t attachID = e->tasset->attachToID.get();
    xBase* attached = findObject(attachID);
    // Only offset-point emitters attached to an entity with an atomic get a tag, built from the
    // offset at byte 16.
    if (attachID != 0 && e->tasset->emit_type == 9 && attached != nullptr &&
        xBaseIsEntity(attached)) {
        xModelInstance* m = modelOf(reinterpret_cast<xEnt*>(attached));
        if (m != nullptr && m->Atomic != nullptr) {
            const xVec3 o = sv(e->tasset, 16);
            iModelTagSetup(&e->tag, m->Atomic, o.x, o.y, o.z);
        }
    }
    e->attach = attached;
    // For the volume shape, byte 16 holds the volume's id instead of a shape parameter.
    if (e->tasset->emit_type == 6)
        e->emit_volume = findObject(su32(e->tasset, 16));
}

void xParEmitterUpdate(xBase* b, xScene*, float dt) {
    xParEmitter* e = xKindRecord<xParEmitter>(b);
    // The frame time is also passed as the shape step.
    if (e->parSys != nullptr && (e->emitFlags & XPAREMITTER_RUNNING))
        xParEmitterEmit(e, dt, dt);
}

int32_t xParEmitterRateStep(xParEmitter* e, float dt) {
    const xParInterp rateRec = e->prop->rate.get();
    const float P = rateRec.freq;
    e->rate_time += dt;
    // Recorded before wrapping, so the interpolation learns that a period ended this frame.
    const int wrapped = e->rate_time > P ? 1 : 0;
    // A period of 0 or less keeps the clock at 0.
    if (!(P > 0.0f)) {
        e->rate_time = 0.0f;
    } else if (e->rate_time > P) {
        // Whole periods off at once: the clock ends in (0, P].
        float t = e->rate_time - P * std::floor(e->rate_time / P);
        if (!(t > 0.0f) || t > P)
            t = P;
        e->rate_time = t;
    }
    if (!(e->rate_time == e->rate_time))
        e->rate_time = 0.0f;
    e->rate = xParInterpCompute(e->rate_mode, &rateRec, e->rate_time, wrapped, e->rate);
    // Fractional particles carry over: rate 30 and dt 0.05 add 1.5, so one particle is emitted and
    // 0.5 stays.
    e->rate_fraction += e->rate * dt;
    // A budget beyond any pool is cut, so a rate from the data cannot spin an emission.
    constexpr float MAX_ATTEMPTS = 100000.0f;
    float whole = std::floor(e->rate_fraction);
    if (!(whole == whole))
        whole = 0.0f;
    const int32_t n = static_cast<int32_t>(whole > MAX_ATTEMPTS    ? MAX_ATTEMPTS
                                           : whole < -MAX_ATTEMPTS ? -MAX_ATTEMPTS
                                                                   : whole);
    // A negative count leaves the fraction as it is; the caller's loop from 1 emits nothing for
    // it.
    if (n > 0)
        e->rate_fraction -= static_cast<float>(n);
    return n;
}

xPar* xParEmitterEmit(xParEmitter* e, float dt, float shapeStep) {
    if (e->parSys == nullptr || e->tasset == nullptr)
        return nullptr;
    const xParEmitterAsset* a = e->tasset;
    xParEmitterPropsAsset* prop = e->prop;
    int32_t n = xParEmitterRateStep(e, dt);
    if (n == 0)
        return nullptr;
    // The system's group: a copy of the emitter made before the scene's set-up (a vent's)
    // emits into it as well.
    xParGroup* g = e->parSys->group;
    if (g == nullptr)
        return nullptr;
    const uint32_t limit = e->parSys->tasset != nullptr ? e->parSys->tasset->maxPar.get() : 0u;
    if (limit != 0) {
        if (g->count >= static_cast<int32_t>(limit))
            return nullptr;
        // The count is clamped to the pool: a limit of 100 with 95 alive and n 10 gives 5. A limit
        // of 0 means no limit.
        if (g->count + n >= static_cast<int32_t>(limit))
            n = static_cast<int32_t>(limit) - g->count;
    }

    // The passes: one per source.
    source passes[1]{};
    xGroup* grp = nullptr;
    uint32_t passCount = 1;
    uint32_t member = 0;
    bool inOrder = false;
    if (e->attach == nullptr) {
        passes[0] = {assetPos(a), nullptr};
    } else if (e->attach->kind == &xGroupKind) {
        grp = reinterpret_cast<xGroup*>(e->attach);
        const uint32_t c = xGroupGetCount(grp);
        // Bit 0x1 of the group flags picks one random member per call; otherwise every member gets
        // its own pass of n particles, while the pool clamp above was worked out once for n.
        const bool random = grp->asset != nullptr && (grp->asset->groupFlags.get() & 0x1);
        if (random) {
            // A 16-bit random scaled to the count: 5 members and 0x8000 pick member 2.
            member =
                c != 0 ? static_cast<uint32_t>((uint64_t(c) * (xrand_RandomInt32() & 0xFFFF)) >> 16)
                       : 0;
            passCount = c != 0 ? 1 : 0;
        } else {
            inOrder = true;
            passCount = c;
        }
    } else {
        passes[0] = sourceOfObject(e, e->attach);
    }

    // The camera is looked up only when culling is on.
    const RwMatrix* cam = (a->emit_flags & XPAREMITTER_CULL) ? cameraMatrix() : nullptr;
    const xVec3 camPos = cam != nullptr ? xVec3{cam->pos.x, cam->pos.y, cam->pos.z} : xVec3{};
    xPar* last = nullptr;
    xVec3 lastS = assetPos(a);
    bool failed = false;
    for (uint32_t pass = 0; pass < passCount && !failed; pass++) {
        source src = passes[0];
        if (grp != nullptr)
            src = sourceOfMember(e, grp, inOrder ? pass : member);
        lastS = src.S;
        if ((e->emitFlags & XPAREMITTER_VISIBLE_ONLY) && src.E != nullptr && !xEntIsVisible(src.E))
            continue;
        const xMat4x3* bone = nullptr;
        xVec3 V0{};
        xVec3 S = src.S;
        if (a->emit_type == 15 && src.E != nullptr) {
            // The bone transform rewrites S and V0; with no usable bone, S goes back to the
            // source, and the bone velocity is scaled by shapeStep.
            bone = xParEmitterTransformEntBone(S, V0, *a, *src.E);
            if (bone == nullptr)
                S = src.S;
            V0 = V0 * shapeStep;
        }
        xVec3 D{};
        if (e->emitFlags & XPAREMITTER_INHERIT) {
            // e->drift is rewritten on each pass, so with several group members D is measured from
            // the previous member's source. A jump longer than 5 units (squared length over 25),
            // or the first one after Init, adds nothing.
            D = S - e->drift;
            e->drift = S;
            if (!(xVec3Length2(&D) <= 25.0f))
                D = {};
        }
        for (int32_t k = 1; k <= n; k++) {
            xPar* p = xParGroupAddPar(g);
            if (p == nullptr) {
                failed = true;
                break;
            }
            const float clock = e->rate_time;
            const auto value = [clock](const xParInterpAsset& r) {
                const xParInterp v = r.get();
                // Property values are read at the current rate clock, as if the period had wrapped
                // and with no previous value.
                return xParInterpCompute(static_cast<int>(v.interp), &v, clock, 1, 0.0f);
            };
            const float L = value(prop->life), B = value(prop->size_birth),
                        Z = value(prop->size_death);
            // A life of 0 carries no rates (it lives until the next animation step).
            const float inv = L != 0.0f ? 1.0f / L : 0.0f;
            p->life = p->totalLife = L;
            p->size = B;
            // Rates are per second of life: birth size 1, death size 3 and life 2 give 1 per
            // second.
            p->sizeRate = Z == B ? 0.0f : (Z - B) * inv;
            p->rot[0] = e->rot[0];
            p->rot[1] = e->rot[1];
            p->rot[2] = e->rot[2];
            for (int c = 0; c < 4; c++) {
                const float bc = value(prop->color_birth[c]), dc = value(prop->color_death[c]);
                p->colorValue[c] = bc;
                p->color[c] = colorByte(bc);
                p->colorRate[c] = (dc - bc) * inv;
            }
            p->pos = S;
            xParEmitterEmitSetTexIdxs(p, e->parSys);
            if (a->emit_type == 15) {
                // For the bone shape, a particle without a bone is left at the source, unplaced.
                if (bone != nullptr) {
                    p->vel = V0;
                    xParEmitterPlace(e, p, src.E, bone, shapeStep);
                }
            } else {
                xParEmitterPlace(e, p, src.E, bone, shapeStep);
            }
            last = p;
            // Births are staggered through the frame: with n 4 and dt 0.04, the ages are 0.03,
            // 0.02, 0.01 and 0, and each particle is aged before its commands run.
            const float age = dt * (1.0f - static_cast<float>(k) / static_cast<float>(n));
            p->life -= age;
            if (p->life < 0.0f) {
                // A particle whose life runs out within its own age is removed before any command
                // runs on it.
                xParGroupKillPar(g, p);
                continue;
            }
            // Runs the commands on the particle for its age and moves it to the head of the list.
            runPreRun(e->parSys, g, p, age);
            // Inherited velocity goes on after the pre-run, so the commands did not see it.
            p->vel += D;
            if (a->emit_flags & XPAREMITTER_CULL) {
                const xVec3 d = camPos - p->pos;
                const float d2 = xVec3Length2(&d), lim = a->cull_dist_sqr.get();
                // Squared distances: cull mode 3 kills particles beyond the limit, and other modes
                // kill those nearer than it.
                if (a->cull_mode.get() == 3 ? d2 > lim : d2 < lim)
                    xParGroupKillPar(g, p);
            }
        }
    }
    // The source of the last pass, or the asset position when there was no pass.
    e->last_emit_position = lastS;
    e->last_emit_velocity = assetVel(a);
    return last;
}

void xParEmitterEmitSetTexIdxs(xPar* p, const xParSys* sys) {
    const xParCmdTex* t = sys != nullptr && sys->group != nullptr ? sys->group->cmdTex : nullptr;
    if (t == nullptr)
        return;
    if (t->birthRule == 1) {
        // A sheet of no rows or columns gives cell (0, 0).
        const uint32_t c = xrand_RandomInt32() >> 17, r = xrand_RandomInt32() >> 17;
        p->texIdx[0] = t->cols != 0 ? static_cast<uint8_t>(c % t->cols) : 0;
        p->texIdx[1] = t->rows != 0 ? static_cast<uint8_t>(r % t->rows) : 0;
    } else if (t->birthRule <= 6) {
        // Rules 0 and 2 to 6 start at cell (0, 0); rules above 6 leave the indices as they are.
        p->texIdx[0] = 0;
        p->texIdx[1] = 0;
    }
}

xPar* xParEmitterEmitCustom(xParEmitter* e, float dt, xParEmitterCustomSettings* s) {
    if (e == nullptr || e->tasset == nullptr || s == nullptr)
        return nullptr;
    xParEmitterAsset* a = e->tasset;
    xParEmitterPropsAsset* prop = e->prop;
    const uint32_t f = s->flags;
    // Bit 0x1 saves the asset and the property record and restores them after the emission, so the
    // overrides last for one call; without it they persist. Emitter fields such as emit_volume and
    // last_emit_position lie outside what is saved.
    if (f & 0x1) {
        std::memcpy(sSaveEmmiterSettings, a, sizeof(sSaveEmmiterSettings));
        std::memcpy(sSaveEmmiterPropSettings, prop, sizeof(sSaveEmmiterPropSettings));
    }
    if (f & 0x100) {
        a->pos[0] = s->pos.x;
        a->pos[1] = s->pos.y;
        a->pos[2] = s->pos.z;
        e->last_emit_position = s->pos_prev;
    }
    if (f & 0x10)
        prop->rate.put(s->rate);
    if (f & 0x2)
        prop->life.put(s->life);
    if (f & 0x2000)
        e->emit_volume = s->volume;
    if (f & 0x4)
        prop->size_birth.put(s->size_birth);
    if (f & 0x8)
        prop->size_death.put(s->size_death);
    if (f & 0x200) {
        const float v[3] = {s->vel.x, s->vel.y, s->vel.z};
        for (int i = 0; i < 3; i++) {
            a->vel[i] = v[i];
            prop->vel[i] = v[i];
        }
        e->last_emit_velocity = s->vel_prev;
    }
    if (f & 0x40)
        a->vel_angle_variation = s->angle;
    if (f & 0x400)
        for (int c = 0; c < 4; c++)
            prop->color_birth[c].put(s->color_birth[c]);
    if (f & 0x800)
        for (int c = 0; c < 4; c++)
            prop->color_death[c].put(s->color_death[c]);
    if (f & 0x1000) {
        // Only shapes whose byte 16 is a radius take the radius override.
        switch (a->emit_type) {
        case 1:
        case 2:
        case 7:
        case 8:
        case 10:
        case 11:
        case 13:
        case 14:
            setSf(a, 16, s->radius);
            break;
        default:
            break;
        }
    }
    // The emission uses dt for both the rate and the shape step, with every override in place.
    xPar* result = xParEmitterEmit(e, dt, dt);
    if (f & 0x1) {
        std::memcpy(a, sSaveEmmiterSettings, sizeof(sSaveEmmiterSettings));
        std::memcpy(prop, sSaveEmmiterPropSettings, sizeof(sSaveEmmiterPropSettings));
    }
    return result;
}

int32_t xParEmitterEventCB(xBase*, xBase* to, uint32_t event, const float*, xParamWidget,
                           uint32_t) {
    xParEmitter* e = xKindRecord<xParEmitter>(to);
    switch (event) {
    case 10: // Reset
        if (e->tasset != nullptr) {
            // Restores the base and reloads every emit flag from the asset, which sets or clears
            // running as the asset has it.
            xBaseReset(to, &e->tasset->base);
            e->emitFlags = e->tasset->emit_flags;
        }
        break;
    case 38: // On
        // Only the running bit changes; the other emit flags stay.
        e->emitFlags |= XPAREMITTER_RUNNING;
        break;
    case 39: // Off
        e->emitFlags &= static_cast<uint8_t>(~XPAREMITTER_RUNNING);
        break;
    case 250: { // Emit
        xParEmitterCustomSettings none{};
        // A fixed thirtieth of a second with no overrides, so the rate decides the count: a rate
        // of 30 gives about one particle per event.
        xParEmitterEmitCustom(e, 0.033333335f, &none);
        break;
    }
    default:
        break;
    }
    // Every event reports 1.
    return 1;
}
