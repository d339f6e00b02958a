/*
 * Spawns bubble particles for many effects and runs the per-frame effects hub. Each spawner fills
 * a position array and a velocity array on the temporary stack and hands both to
 * zParPTankSpawnBubbles in one call. Around that sit bone-attached bubble wakes (entrails) bound
 * by model name when a scene is set up, stun rings, a pool of ribbons that is lent out and given
 * back, and poppers that grow or fade an entity while bubbles leave its surface. Goo slots freeze
 * into a crust, count down on a text box and melt. zFX_GameInit allocates the poppers' tables
 * once, and zFXUpdate advances goo, poppers, entrails and the core effects each frame.
 */
#include "game/fx/zFX.h"

#include "core/base/xBase.h"
#include "core/collision/xBound.h"
#include "core/fx/xClimate.h"
#include "core/fx/xFXRibbon.h"
#include "core/pack/xST.h"
#include "core/render/xRenderBuffer.h"
#include "core/snd/xSndMgr.h"
#include "core/entity/xEnt.h"
#include "core/fx/xFX.h"
#include "core/math/xMath.h"
#include "core/math/xMath3.h"
#include "core/math/xRand.h"
#include "core/mem/xMemMgr.h"
#include "core/model/xModel.h"
#include "core/str/xString.h"
#include "core/util/xUtil.h"
#include "game/fx/zParPTank.h"
#include "game/scene/zScene.h"
#include "game/env/zEnv.h"
#include "game/event/zEvent.h"
#include "game/ui/zTextBox.h"
#include "game/zGlobals.h"
#include "game/zGoo.h"
#include "host/gfx/hostRpClump.h"
#include "host/gfx/hostRpSkin.h"
#include "host/gfx/hostRwIm3D.h"
#include "host/gfx/hostRwRenderState.h"
#include "host/gfx/hostRwCamera.h"
#include "host/gfx/hostRwFrame.h"
#include "host/os/hostOS.h"
#include "platform/math/iMath3.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>

// ---- Bubble bursts and trails --------------------------------------------------------------

xVec3 bubbletrail_pos_rnd = {0.25f, 0.25f, 0.25f};
// Each component is the full width of a centred draw, so 0.25 puts a bubble within ±0.125 of its
// mean on that axis.
xVec3 bubbletrail_vel_rnd = {0.25f, 0.25f, 0.25f};
xVec3 zfx_bubblehit_pos_rnd = {0.25f, 0.25f, 0.25f};
// The default velocity jitter for hits: 6 on an axis gives up to ±3 on that axis.
xVec3 zfx_bubblehit_vel_rnd = {6.0f, 6.0f, 6.0f};
// The speed along the random unit direction used by the short zFX_SpawnBubbleHit.
float zfx_bubblehit_vel_scale = 1.0f;

namespace {

// Per-axis spread of the tweak bubble wall around the camera; the velocity spread below is half as
// wide on y and z as on x.
const xVec3 bubblewall_scale = {2.4f, 2.4f, 2.4f};
const xVec3 bubblewall_velscale = {1.0f, 0.5f, 0.5f};

constexpr float kTwoPi = 6.2831855f;

// Bubbles and snow are looks only: their draws come from the effects' generator, so the
// game's own sequence (and with it every run of a pad script) stays what it is whatever
// bubbles a scene shows.
float uniform() {
    // Scales the generator's 32-bit draw by 1/2^32 in double before narrowing, so a draw of
    // 2147483648 gives 0.5.
    return static_cast<float>(static_cast<double>(xrand_RandomInt32()) * (1.0 / 4294967296.0));
}

float centred() {
    // Shifts the draw to sit around zero, between -0.5 and 0.5.
    return uniform() - 0.5f;
}

// spread x (r, r, r), drawn x, y, z.
xVec3 spread(const xVec3& s) {
    // With s = (0.25, 0.25, 0.25), each component lands within ±0.125, and the three draws are
    // taken one after another.
    const float x = s.x * centred();
    const float y = s.y * centred();
    const float z = s.z * centred();
    return {x, y, z};
}

// The positions and velocities of one call, on the temporary stack.
struct batch {
    // Both stay null when n is zero or the push fails; otherwise vel starts n entries past pos in
    // the same block.
    xVec3* pos = nullptr;
    xVec3* vel = nullptr;
    explicit batch(uint32_t n) {
        if (n == 0)
            return;
        // 24 bytes per bubble: one xVec3 position and one xVec3 velocity.
        void* mem = xMemPushTemp(24u * n);
        if (mem == nullptr)
            return;
        pos = static_cast<xVec3*>(mem);
        vel = pos + n;
    }
    ~batch() {
        // The block is popped by its start address when the spawner returns, so each spawner's
        // batch lives only for the spawn call.
        if (pos != nullptr)
            xMemPopTemp(pos);
    }
    // Every spawner tests this before writing, so a zero-size or failed batch spawns nothing.
    explicit operator bool() const { return pos != nullptr; }
};

// The ring's directions: bubble i at 2 pi i / n plus the angle jitter, in the x-z plane.
xVec3 ringVelocity(uint32_t i, uint32_t n, float angleJitter, float speed, float velJitter) {
    // With n = 4 and no jitter the angles are 0, π/2, π and 3π/2, giving (speed, 0, 0), (0, 0,
    // speed), (-speed, 0, 0) and (0, 0, -speed).
    const float a =
        kTwoPi * static_cast<float>(i) / static_cast<float>(n) + angleJitter * centred();
    xVec3 v = {speed * icos(a), 0.0f, speed * isin(a)};
    v.x += velJitter * centred();
    // Vertical jitter is a quarter of the horizontal, so the ring stays close to its plane.
    v.y += 0.25f * velJitter * centred();
    v.z += velJitter * centred();
    return v;
}

} // namespace

// Bubbles start on a sphere of the given radius and move straight out from the centre at speed,
// plus jitter. A uniform angle together with a uniform z in [-1, 1] spreads the directions evenly
// over the sphere. For z = 0.6, rho is 0.8 and d is a unit vector.
void zFX_SpawnBubbleBlast(const xVec3* centre, uint32_t n, float radius, float speed,
                          float velJitter) {
    if (centre == nullptr)
        return;
    batch b(n);
    if (!b)
        return;
    for (uint32_t i = 0; i < n; i++) {
        const float theta = kTwoPi * uniform();
        const float z = 2.0f * uniform() - 1.0f;
        const float rr = 1.0f - z * z;
        // At the poles rr is zero, and rho takes that zero without a square root.
        const float rho = rr > 0.0f ? xsqrt(rr) : rr;
        const xVec3 d = {rho * icos(theta), rho * isin(theta), z};
        b.pos[i] = *centre + d * radius;
        b.vel[i] = d * speed + spread({velJitter, velJitter, velJitter});
    }
    zParPTankSpawnBubbles(b.pos, b.vel, n, 1.0f);
}

// All bubbles start at the centre. Their velocities are laid out as a flat ring by ringVelocity
// and then carried into the frame built from the axis. A null axis spawns nothing.
void zFX_SpawnBubbleRing(const xVec3* centre, uint32_t n, float angleJitter, float speed,
                         float velJitter, const xVec3* axis) {
    if (centre == nullptr || axis == nullptr)
        return;
    batch b(n);
    if (!b)
        return;
    // The ring is made around the vertical and turned onto the axis.
    xMat3x3 upFrame, axisFrame;
    const xVec3 up = {0.0f, 1.0f, 0.0f};
    xMat3x3LookVec(&upFrame, &up);
    xMat3x3LookVec(&axisFrame, axis);
    for (uint32_t i = 0; i < n; i++) {
        b.pos[i] = *centre;
        const xVec3 v = ringVelocity(i, n, angleJitter, speed, velJitter);
        xVec3 local;
        // The velocity is expressed in the upright frame's coordinates, and those same coordinates
        // are rebuilt on the axis frame's right, up and at vectors, which turns the whole ring
        // from the one frame to the other.
        xMat3x3Tolocal(&local, &upFrame, &v);
        b.vel[i] = axisFrame.right * local.x + axisFrame.up * local.y + axisFrame.at * local.z;
    }
    zParPTankSpawnBubbles(b.pos, b.vel, n, 1.0f);
}

// A flat ring in the x-z plane, with every bubble starting 0.2 above the point.
void zFX_SpawnBubbleSlam(const xVec3* point, uint32_t n, float angleJitter, float speed,
                         float velJitter) {
    if (point == nullptr)
        return;
    batch b(n);
    if (!b)
        return;
    for (uint32_t i = 0; i < n; i++) {
        b.pos[i] = {point->x, point->y + 0.2f, point->z};
        b.vel[i] = ringVelocity(i, n, angleJitter, speed, velJitter);
    }
    zParPTankSpawnBubbles(b.pos, b.vel, n, 1.0f);
}

// Bubbles appear at random points on the sphere and move radially outward. n is signed, so zero
// and negative counts are refused before the unsigned batch is made.
void zFX_SpawnBubblesOnSphere(int n, const xSphere* sphere, float speed) {
    if (sphere == nullptr || n <= 0)
        return;
    const uint32_t count = static_cast<uint32_t>(n);
    batch b(count);
    if (!b)
        return;
    // Dividing by the radius makes (point - centre) * k a vector of length speed: with r = 2 and
    // speed 3, a point 2 out moves at 3. A zero radius gives still bubbles instead of a division
    // by zero.
    const float k = sphere->r != 0.0f ? speed / sphere->r : 0.0f;
    for (uint32_t i = 0; i < count; i++) {
        xSphereRandomPointOnSphere(*sphere, b.pos[i]);
        b.vel[i] = (b.pos[i] - sphere->center) * k;
    }
    zParPTankSpawnBubbles(b.pos, b.vel, count, 1.0f);
}

void zFX_SpawnBubbleHit(const xVec3* point, uint32_t n, const xVec3* posSpread,
                        const xVec3* velSpread, float speed) {
    if (point == nullptr || n == 0)
        return;
    // A null spread falls back to the adjustable global defaults.
    const xVec3& ps = posSpread != nullptr ? *posSpread : zfx_bubblehit_pos_rnd;
    const xVec3& vs = velSpread != nullptr ? *velSpread : zfx_bubblehit_vel_rnd;
    batch b(n);
    if (!b)
        return;
    for (uint32_t i = 0; i < n; i++) {
        b.pos[i] = *point + spread(ps);
        // The direction is drawn in the unit cube and normalised, so speed alone sets the base
        // magnitude before the velocity jitter is added.
        const xVec3 dir = spread({1.0f, 1.0f, 1.0f});
        xVec3 v;
        xVec3NormalizeFast(&v, &dir);
        b.vel[i] = v * speed + spread(vs);
    }
    zParPTankSpawnBubbles(b.pos, b.vel, n, 1.0f);
}

// Uses the global spreads and speed, so tuning those globals changes every short hit.
void zFX_SpawnBubbleHit(const xVec3* point, uint32_t n) {
    zFX_SpawnBubbleHit(point, n, &zfx_bubblehit_pos_rnd, &zfx_bubblehit_vel_rnd,
                       zfx_bubblehit_vel_scale);
}

// A single t per bubble places it on p0→p1 and gives it the velocity at the same fraction of
// q0→q1. With t = 0.25, the bubble sits a quarter of the way along and takes a quarter of the
// change from q0 to q1. This form alone passes size through to the tank.
void zFX_SpawnBubbleTrail(const xVec3* p0, const xVec3* p1, const xVec3* q0, const xVec3* q1,
                          uint32_t n, const xVec3* posSpread, const xVec3* velSpread, float size) {
    if (p0 == nullptr || p1 == nullptr || q0 == nullptr || q1 == nullptr)
        return;
    const xVec3& ps = posSpread != nullptr ? *posSpread : bubbletrail_pos_rnd;
    const xVec3& vs = velSpread != nullptr ? *velSpread : bubbletrail_vel_rnd;
    batch b(n);
    if (!b)
        return;
    const xVec3 dp = *p1 - *p0, dq = *q1 - *q0;
    for (uint32_t i = 0; i < n; i++) {
        const float t = uniform();
        b.pos[i] = *p0 + dp * t;
        b.pos[i] += spread(ps);
        b.vel[i] = *q0 + dq * t;
        b.vel[i] += spread(vs);
    }
    zParPTankSpawnBubbles(b.pos, b.vel, n, size);
}

// Positions are spread along the segment; velocities are jitter only, with a mean of zero.
void zFX_SpawnBubbleTrail(const xVec3* p0, const xVec3* p1, uint32_t n, const xVec3* posSpread,
                          const xVec3* velSpread) {
    if (p0 == nullptr || p1 == nullptr)
        return;
    const xVec3& ps = posSpread != nullptr ? *posSpread : bubbletrail_pos_rnd;
    const xVec3& vs = velSpread != nullptr ? *velSpread : bubbletrail_vel_rnd;
    batch b(n);
    if (!b)
        return;
    const xVec3 dp = *p1 - *p0;
    for (uint32_t i = 0; i < n; i++) {
        const float t = uniform();
        b.pos[i] = *p0 + dp * t;
        b.pos[i] += spread(ps);
        b.vel[i] = spread(vs);
    }
    zParPTankSpawnBubbles(b.pos, b.vel, n, 1.0f);
}

// All bubbles are clustered on one point, and their velocities are jitter only.
void zFX_SpawnBubbleTrail(const xVec3* point, uint32_t n, const xVec3* posSpread,
                          const xVec3* velSpread) {
    if (point == nullptr || n == 0)
        return;
    const xVec3& ps = posSpread != nullptr ? *posSpread : bubbletrail_pos_rnd;
    const xVec3& vs = velSpread != nullptr ? *velSpread : bubbletrail_vel_rnd;
    batch b(n);
    if (!b)
        return;
    for (uint32_t i = 0; i < n; i++) {
        b.pos[i] = *point + spread(ps);
        b.vel[i] = spread(vs);
    }
    zParPTankSpawnBubbles(b.pos, b.vel, n, 1.0f);
}

void zFX_SpawnBubbleTrail(const xVec3* point, uint32_t n) {
    zFX_SpawnBubbleTrail(point, n, &bubbletrail_pos_rnd, &bubbletrail_vel_rnd);
}

// The same as the point trail but sent through the menu spawner, which takes no size.
void zFX_SpawnBubbleMenuTrail(const xVec3* point, uint32_t n, const xVec3* posSpread,
                              const xVec3* velSpread) {
    if (point == nullptr || n == 0)
        return;
    const xVec3& ps = posSpread != nullptr ? *posSpread : bubbletrail_pos_rnd;
    const xVec3& vs = velSpread != nullptr ? *velSpread : bubbletrail_vel_rnd;
    batch b(n);
    if (!b)
        return;
    for (uint32_t i = 0; i < n; i++) {
        b.pos[i] = *point + spread(ps);
        b.vel[i] = spread(vs);
    }
    zParPTankSpawnMenuBubbles(b.pos, b.vel, n);
}

// Spawns 50 bubbles in a box around the current camera, 1.2 units ahead along its at vector. It
// does nothing when there is no camera or frame.
void on_spawn_bubble_wall(const tweak_info&) {
    RwCamera* cam = RwCameraGetCurrentCamera();
    RwFrame* frame = cam != nullptr ? RwCameraGetFrame(cam) : nullptr;
    if (frame == nullptr)
        return;
    const RwMatrix* m = RwFrameGetLTM(frame);
    const float p[3] = {m->pos.x, m->pos.y, m->pos.z};
    const xVec3 at = {m->at.x, m->at.y, m->at.z};
    constexpr uint32_t n = 50;
    batch b(n);
    if (!b)
        return;
    const float scale[3] = {bubblewall_scale.x, bubblewall_scale.y, bubblewall_scale.z};
    for (uint32_t i = 0; i < n; i++) {
        float c[3];
        for (int axis = 0; axis < 3; axis++) {
            const float r1 = centred();
            const float r2 = centred();
            // Two centred draws per axis: on x, 2.4 × (±0.5) plus ±0.5 gives up to ±1.7 from the
            // camera position.
            c[axis] = scale[axis] * r1 + p[axis] + r2;
        }
        b.pos[i] = xVec3{c[0], c[1], c[2]} + at * 1.2f;
        b.vel[i] = spread(bubblewall_velscale);
    }
    zParPTankSpawnBubbles(b.pos, b.vel, n, 1.0f);
}

// ---- Entrails --------------------------------------------------------------------------------

const zFXEntrailType entrail_types[ZFX_ENTRAIL_TYPES] = {
    {"hovering_platform_wheel_bind",
     0,
     70.0f,
     25.0f,
     {0, 0.5f, 0},
     {0.4f, 0.4f, 0.4f},
     {0, -3.0f, 0},
     {1.5f, 0, 1.5f}},
    {"plat_support_double_bind",
     0,
     70.0f,
     25.0f,
     {0, -2.0f, 0},
     {0.4f, 0.4f, 0.4f},
     {0, -3.0f, 0},
     {1.5f, 0, 1.5f}},
    {"wobbin_flinder_ride_bind",
     31,
     75.0f,
     65.0f,
     {0, 0, 0},
     {0.4f, 0.4f, 0.4f},
     {2.5f, 0, 0},
     {2.0f, 0, 2.0f}},
    {"wobbin_flinder_ride_bind",
     8,
     75.0f,
     75.0f,
     {0, 0, 0},
     {0.5f, 1.2f, -0.75f},
     {0, 1.0f, 1.0f},
     {0, 0, 0.5f}},
    {"wobbin_flinder_ride_bind",
     17,
     40.0f,
     60.0f,
     {0, 0.5f, 0},
     {1.0f, 0, 1.0f},
     {3.0f, -1.0f, -2.0f},
     {0, 0, 1.5f}},
    {"vexmor_bind", 35, 25.0f, 35.0f, {0, 0, 0}, {0, 0, 0}, {0, -0.5f, 0}, {0, -0.25f, 0}},
    {"vexmor_bind", 36, 25.0f, 40.0f, {0, 0, 0}, {0, 0, 0}, {0, -1.0f, 0}, {0, -0.25f, 0}},
};

// One record per pairing of a matching entity with a kind. Three kinds share
// "wobbin_flinder_ride_bind" and two share "vexmor_bind", so one entity can hold several records.
// The table is built on the active heap by setup_entrails.
zFXEntrail* entrails = nullptr;
uint32_t entrails_size = 0;

namespace {

// The kinds a model id matches: bit k for kind k.
uint32_t matchingKinds(uint32_t modelID, const uint32_t ids[][3]) {
    uint32_t kinds = 0;
    for (uint32_t k = 0; k < ZFX_ENTRAIL_TYPES; k++)
        if (modelID == ids[k][0] || modelID == ids[k][1] || modelID == ids[k][2])
            kinds |= 1u << k;
    return kinds;
}

xEnt* entityOf(xBase* b) {
    return b != nullptr && xBaseIsEntity(b) ? xEntFromBase(b) : nullptr;
}

} // namespace

// Walks the scene twice with the same visitor: once to count the pairs, then to fill a table
// allocated at exactly that size. Clearing the globals first means that an empty scene or a failed
// allocation leaves no table from an earlier scene in use.
void setup_entrails(zScene& scene) {
    entrails = nullptr;
    entrails_size = 0;
    uint32_t ids[ZFX_ENTRAIL_TYPES][3];
    for (uint32_t k = 0; k < ZFX_ENTRAIL_TYPES; k++) {
        const uint32_t h = xStrHash(entrail_types[k].name);
        ids[k][0] = h;
        ids[k][1] = xStrHashCat(h, ".dff");
        ids[k][2] = xStrHashCat(h, ".minf");
    }
    // The visitor gets each matching (entity, kind) pair, in object order and then kind order, so
    // both passes see the same sequence.
    const auto each = [&](auto&& bind) {
        for (int32_t i = 0; scene.objects != nullptr && i < scene.numObjects; i++) {
            xEnt* ent = entityOf(scene.objects[i]);
            if (ent == nullptr || ent->asset == nullptr)
                continue;
            const uint32_t kinds = matchingKinds(ent->asset->modelInfoID, ids);
            for (uint32_t k = 0; k < ZFX_ENTRAIL_TYPES; k++)
                if (kinds & (1u << k))
                    bind(ent, k);
        }
    };
    uint32_t count = 0;
    each([&](xEnt*, uint32_t) { count++; });
    if (count == 0)
        return;
    auto* table = static_cast<zFXEntrail*>(
        xMemAlloc(gActiveHeap, count * static_cast<uint32_t>(sizeof(zFXEntrail)), 0));
    if (table == nullptr)
        return; // no room on the level: the scene goes without its wakes
    uint32_t n = 0;
    each([&](xEnt* ent, uint32_t k) {
        // A record starts bound to its entity and kind, with no emission recorded yet.
        table[n++] = zFXEntrail{0, static_cast<uint16_t>(k), ent, {}, {}, 0.0f};
    });
    entrails = table;
    entrails_size = n;
}

// Bit 0 of flags means "emitted on the last update". Hiding, a missing model or distance clears
// it, so the next emission starts fresh at the current point instead of joining an old one. The
// rate builds up bubbles per second: 70 at dt 1/30 gives 2.33, so two bubbles now and 0.33 carried
// forward.
void zFXEntrailUpdate(zFXEntrail& e, float dt) {
    if (e.ent == nullptr || e.type >= ZFX_ENTRAIL_TYPES)
        return;
    const zFXEntrailType& type = entrail_types[e.type];
    xModelInstance* model = e.ent->model;
    if (!xEntIsVisible(e.ent) || model == nullptr || model->Mat == nullptr) {
        e.flags &= static_cast<uint16_t>(~1u);
        return;
    }
    const xVec3 d = globals.camera.mat.pos - model->Mat[0].pos;
    // Squared distances are compared, avoiding a square root: a distance of 70 becomes 4900.
    if (d.x * d.x + d.y * d.y + d.z * d.z > type.distance * type.distance) {
        e.flags &= static_cast<uint16_t>(~1u);
        return;
    }
    // The bone must be one of the instance's matrices (the root and one per bone).
    const uint32_t matrices =
        model->MatCapacity != 0 ? model->MatCapacity : static_cast<uint32_t>(model->BoneCount) + 1;
    if (type.bone >= matrices)
        return;
    // A fresh start drops the fraction left over from the previous visible spell.
    if ((e.flags & 1) == 0)
        e.accumulator = 0.0f;
    e.accumulator += type.rate * dt;
    const int n = static_cast<int>(e.accumulator);
    if (n <= 0)
        return;
    e.accumulator -= static_cast<float>(n);
    xMat4x3 bone;
    xModelGetBoneMat(bone, *model, type.bone);
    // The offset and velocity are given in bone space; the position adds the bone's translation,
    // while the velocity only turns with the bone.
    const xVec3 p =
        bone.right * type.offset.x + bone.up * type.offset.y + bone.at * type.offset.z + bone.pos;
    const xVec3 v = bone.right * type.vel.x + bone.up * type.vel.y + bone.at * type.vel.z;
    const uint32_t count = static_cast<uint32_t>(n);
    // With no previous point the trail collapses onto the current one; after that, the new bubbles
    // fill the gap since the last emission, so a fast bone leaves an unbroken line.
    if ((e.flags & 1) == 0)
        zFX_SpawnBubbleTrail(&p, &p, &v, &v, count, &type.pos_rnd, &type.vel_rnd, 1.0f);
    else
        zFX_SpawnBubbleTrail(&e.last_pos, &p, &e.last_vel, &v, count, &type.pos_rnd, &type.vel_rnd,
                             1.0f);
    e.last_pos = p;
    e.last_vel = v;
    e.flags |= 1;
}

void update_entrails(float dt) {
    // Does nothing until setup_entrails has built a table.
    for (uint32_t i = 0; entrails != nullptr && i < entrails_size; i++)
        zFXEntrailUpdate(entrails[i], dt);
}

// ---- Stun rings --------------------------------------------------------------------------------

namespace {

// The tilt starts at π/2, and tiltRate, like the other rates, is the total change over the ring's
// life until zFXDorrelStun divides it by that life.
xFXRing stunRing(float life, float radius, float radiusChange, float width, float widthChange,
                 uint8_t blue, uint8_t repeats) {
    xFXRing r{};
    r.texture = xStrHash("rainbowfilm_smooth32");
    r.lifetime = life;
    r.radius = radius;
    r.radiusRate = radiusChange;
    r.tilt = 1.5707964f;
    r.tiltRate = -1.5707964f;
    r.width = width;
    r.widthRate = widthChange;
    // Red and green are fixed at 50 and alpha at 255; only blue varies between the rings.
    r.color = {50, 50, blue, 255};
    r.segments = 32;
    r.repeats = repeats;
    return r;
}

} // namespace

// Each ring lives longer, starts wider and grows more than the one before, and is thinner,
// bluer-less and repeats less. Each width change is minus half its width, so every ring ends at
// half the width it started with.
const xFXRing sDorrelStunRing[3] = {
    stunRing(1.0f, 0.5f, 4.0f, 0.5f, -0.25f, 200, 3),
    stunRing(1.5f, 0.75f, 5.0f, 0.375f, -0.1875f, 150, 2),
    stunRing(2.0f, 1.0f, 6.0f, 0.25f, -0.125f, 100, 1),
};

void zFXDorrelStun(const xVec3* position) {
    for (const xFXRing& record : sDorrelStunRing) {
        // A ring the effects system cannot create, or one with no life, is skipped, which also
        // keeps the division below from dividing by zero.
        xFXRing* r = xFXRingCreate(position, &record);
        if (r == nullptr || r->lifetime == 0.0f)
            continue;
        // The records' changes are divided by the life: ring 2 grows by 5 / 1.5 in all.
        r->radiusRate /= r->lifetime;
        r->tiltRate /= r->lifetime;
        r->widthRate /= r->lifetime;
    }
}

// ---- Ribbon pool -----------------------------------------------------------------------------

namespace {

// The number of slots; zero means there is no pool, either never made or dropped by
// ribbonPoolAlive.
uint32_t ribbonCount = 0;
xFXRibbon* ribbonPool = nullptr;
// One byte per slot, nonzero while the ribbon is lent.
uint8_t* ribbonInUse = nullptr;
// The memory level the pool was made on, and the push that made it: once that level is
// popped the pool's memory is gone, and the pool counts as empty.
int ribbonLevel = 0;
uint32_t ribbonSerial = 0;

// Every pool entry point calls this first. A serial that differs from the one recorded means the
// level the pool was made on has been popped, so the globals are dropped before anything reads the
// freed memory.
bool ribbonPoolAlive() {
    if (ribbonCount == 0)
        return false;
    if (xMemGetBaseSerial(ribbonLevel) == ribbonSerial)
        return true;
    ribbonCount = 0;
    ribbonPool = nullptr;
    ribbonInUse = nullptr;
    return false;
}

// The index of a pointer into the pool, or ribbonCount for anything else.
uint32_t ribbonIndex(const xFXRibbon* r) {
    if (r == nullptr || ribbonPool == nullptr)
        return ribbonCount;
    const uintptr_t base = reinterpret_cast<uintptr_t>(ribbonPool);
    const uintptr_t at = reinterpret_cast<uintptr_t>(r);
    if (at < base)
        return ribbonCount;
    const uintptr_t offset = at - base;
    if (offset % sizeof(xFXRibbon) != 0 || offset / sizeof(xFXRibbon) >= ribbonCount)
        return ribbonCount;
    return static_cast<uint32_t>(offset / sizeof(xFXRibbon));
}

} // namespace

// Allocates the ribbons, the in-use bytes and the configs in that order, each only if the one
// before it succeeded. The level and serial are recorded last, so ribbonPoolAlive ties the pool to
// the heap level that was current when it was made.
void zFXRibbonPoolInit(uint32_t count) {
    ribbonCount = 0;
    ribbonPool = nullptr;
    ribbonInUse = nullptr;
    if (count == 0)
        return;
    const uint64_t poolBytes = uint64_t(count) * sizeof(xFXRibbon);
    const uint64_t configBytes = uint64_t(count) * sizeof(xFXRibbon::config_type);
    // Byte counts are worked out in 64 bits, so a huge count is refused rather than wrapping when
    // it is narrowed to the allocator's 32-bit size.
    if (poolBytes > 0x7FFFFFFFu || configBytes > 0x7FFFFFFFu)
        return;
    // A level heap without room for all of it leaves the pool empty rather than half made.
    void* pool = xMemAlloc(gActiveHeap, static_cast<uint32_t>(poolBytes), 0);
    void* inUse = pool != nullptr ? xMemAlloc(gActiveHeap, count, 0) : nullptr;
    void* configs =
        inUse != nullptr ? xMemAlloc(gActiveHeap, static_cast<uint32_t>(configBytes), 0) : nullptr;
    if (configs == nullptr)
        return;
    ribbonPool = static_cast<xFXRibbon*>(pool);
    ribbonInUse = static_cast<uint8_t*>(inUse);
    auto* config = static_cast<xFXRibbon::config_type*>(configs);
    for (uint32_t i = 0; i < count; i++) {
        // xMemAlloc returns raw memory, so each ribbon and config is built in place before use.
        xFXRibbon* r = new (&ribbonPool[i]) xFXRibbon();
        r->create(1);
        xFXRibbon::config_type* c = new (&config[i]) xFXRibbon::config_type();
        xFXRibbon::load_default_config(*c);
        // Slot i is given config entry i, loaded with the default settings.
        r->set_config(c);
        ribbonInUse[i] = 0;
    }
    ribbonCount = count;
    ribbonLevel = xMemGetBase();
    ribbonSerial = xMemGetBaseSerial(ribbonLevel);
}

// First choice is the first slot that is neither lent nor still holding joints. Failing that,
// among unlent slots it takes the one with the least life left: life_time minus the age of its
// oldest joint, scaled by 0.001. With a life of 2.0, mtime 5000 and a birth of 3500, that leaves
// 0.5. When every slot is lent it returns null.
xFXRibbon* zFXRibbonPoolNew() {
    if (!ribbonPoolAlive())
        return nullptr;
    xFXRibbon* chosen = nullptr;
    for (uint32_t i = 0; i < ribbonCount && chosen == nullptr; i++)
        if (ribbonInUse[i] == 0 && ribbonPool[i].joints() == 0)
            chosen = &ribbonPool[i];
    if (chosen == nullptr) {
        // Every free ribbon still fades: steal the trail that vanishes first.
        float least = 0.0f;
        for (uint32_t i = 0; i < ribbonCount; i++) {
            if (ribbonInUse[i] != 0)
                continue;
            const xFXRibbon& r = ribbonPool[i];
            const xFXRibbon::activity_data* a = r.activity;
            const float life = r.get_config() != nullptr ? r.get_config()->life_time : 0.0f;
            const uint32_t birth = a->joints.count() != 0
                                       ? const_cast<xFXRibbon::activity_data*>(a)->joints.at(0).birth
                                       : a->mtime;
            const float left = life - 0.001f * static_cast<float>(a->mtime - birth);
            if (chosen == nullptr || left < least) {
                chosen = &ribbonPool[i];
                least = left;
            }
        }
    }
    if (chosen == nullptr)
        return nullptr;
    // A stolen ribbon may still hold its old trail, so it is cleared before it is handed out.
    chosen->clear();
    ribbonInUse[chosen - ribbonPool] = 1;
    return chosen;
}

// Takes the pointer by reference so a returned ribbon is nulled in the caller. A pointer from
// outside the pool is left as it is.
void zFXRibbonPoolDelete(xFXRibbon*& ribbon) {
    if (ribbon == nullptr)
        return;
    if (!ribbonPoolAlive()) {
        ribbon = nullptr; // lent by a pool whose memory has gone with its scene
        return;
    }
    const uint32_t i = ribbonIndex(ribbon);
    if (i >= ribbonCount)
        return; // not one of ours: nothing to give back
    ribbonInUse[i] = 0;
    ribbon = nullptr;
}

// Marks every slot free. Ribbons that still hold joints are passed over by the first search in
// zFXRibbonPoolNew and can only be taken by the stealing pass.
void zFXRibbonPool_SceneReset() {
    if (!ribbonPoolAlive())
        return;
    for (uint32_t i = 0; i < ribbonCount; i++)
        ribbonInUse[i] = 0;
}

// All three accessors report no pool once its memory level is gone.
uint32_t zFXRibbonPoolCount() {
    return ribbonPoolAlive() ? ribbonCount : 0;
}

xFXRibbon* zFXRibbonPoolAt(uint32_t index) {
    return ribbonPoolAlive() && index < ribbonCount ? &ribbonPool[index] : nullptr;
}

bool zFXRibbonPoolInUse(uint32_t index) {
    return ribbonPoolAlive() && index < ribbonCount && ribbonInUse[index] != 0;
}

// ---- Poppers ---------------------------------------------------------------------------------

const uint16_t popper_weight_sizes[ZFX_POPPERS] = {256, 256, 512, 512, 1024, 1024, 2048, 4096};
// Each popper's table holds one running area total per triangle, so a popper can only take chains
// with no more triangles than its entry in popper_weight_sizes; the sizes rise, so earlier poppers
// have smaller tables.
popper_data poppers[ZFX_POPPERS];
// Used only by zFXPopOnOffAtomic, for one-off bursts.
popper_data instantPopper;

namespace {

constexpr uint16_t INSTANT_WEIGHTS = 2048;
// At most this many samplable instances of a chain are weighed and recorded.
constexpr uint32_t POPPER_CHAIN_ATOMICS = 4;
// The PipeFlags bits that a pop-off overrides while fading and puts back when it finishes.
constexpr uint32_t PIPE_DEPTH_BITS = 0x30000;
constexpr uint32_t PIPE_DEPTH_FIRST = 0x20000;

// An instance whose triangles a popper can weigh: an atomic with a geometry holding
// positions.
RpGeometry* samplable(const xModelInstance* m) {
    if (m == nullptr || m->Atomic == nullptr)
        return nullptr;
    RpGeometry* g = m->Atomic->geometry;
    if (g == nullptr || g->numMorphTargets < 1 || g->morphTarget == nullptr ||
        g->morphTarget[0].verts == nullptr)
        return nullptr;
    return g;
}

// Counts every instance that has a geometry, samplable or not and beyond the four that are
// weighed, with negative counts taken as zero and the sum capped at the largest int32.
// setup_popper_emitter and acquirePopper judge a popper's fit by this total.
int32_t chainTriangles(const xModelInstance* m) {
    int64_t n = 0;
    for (; m != nullptr; m = m->Next)
        if (m->Atomic != nullptr && m->Atomic->geometry != nullptr)
            n += std::max(0, m->Atomic->geometry->numTriangles);
    return static_cast<int32_t>(std::min<int64_t>(n, 0x7FFFFFFF));
}

// The matrices an instance holds: its root and one per bone.
uint32_t matrixCount(const xModelInstance& m) {
    // MatCapacity wins when set; otherwise 12 bones give 13 matrices.
    return m.MatCapacity != 0 ? m.MatCapacity : static_cast<uint32_t>(m.BoneCount) + 1;
}

// The root must be samplable, and every later instance's scale must be within 0.1 of the root's on
// each axis, because a pop sets the whole chain to one scale and restores the root's saved scale
// onto all of it.
bool usableEntity(const xEnt* ent) {
    if (ent == nullptr || samplable(ent->model) == nullptr)
        return false;
    const xVec3& s = ent->model->Scale;
    for (const xModelInstance* m = ent->model->Next; m != nullptr; m = m->Next)
        if (std::fabs(m->Scale.x - s.x) > 0.1f || std::fabs(m->Scale.y - s.y) > 0.1f ||
            std::fabs(m->Scale.z - s.z) > 0.1f)
            return false;
    return true;
}

// The instances the popper weighed, in chain order.
uint32_t weighedInstances(const popper_data& p, xModelInstance* out[POPPER_CHAIN_ATOMICS]) {
    uint32_t n = 0;
    for (xModelInstance* m = p.ent != nullptr ? p.ent->model : nullptr;
         m != nullptr && n < p.atomic_count; m = m->Next)
        if (samplable(m) != nullptr && m->Atomic == p.atomics[n])
            out[n++] = m;
    return n;
}

// A popper already bound to the entity is reused, even while running, and it skips setup when the
// triangle count is unchanged. Otherwise the first idle, unbound popper that is big enough is
// taken, which is the smallest table that fits. As a last resort the last idle one that is big
// enough is taken from another entity. If setup fails, the popper is unbound.
popper_data* acquirePopper(xEnt* ent) {
    const int32_t n = chainTriangles(ent->model);
    popper_data* p = nullptr;
    for (popper_data& q : poppers)
        if (q.ent == ent) {
            if (q.triangles == n)
                return &q;
            p = &q;
            break;
        }
    if (p == nullptr) {
        for (popper_data& q : poppers)
            if (q.mode == 0 && q.weight_max >= n && q.ent == nullptr) {
                p = &q;
                break;
            }
    }
    if (p == nullptr) {
        for (popper_data& q : poppers)
            if (q.mode == 0 && q.weight_max >= n)
                p = &q;
    }
    if (p == nullptr)
        return nullptr;
    p->ent = ent;
    if (!setup_popper_emitter(*p)) {
        p->ent = nullptr;
        return nullptr;
    }
    return p;
}

// A smooth in-and-out curve: 0.25 maps to 0.125, 0.5 to 0.5 and 0.75 to 0.875.
float ease(float x) {
    return x <= 0.5f ? 2.0f * x * x : 1.0f - 2.0f * (1.0f - x) * (1.0f - x);
}

float boundRadius(const xEnt* ent) {
    xSphere s{};
    xBoundGetSphere(s, ent->bound);
    return s.r;
}

void setChainScale(xEnt* ent, const xVec3& s) {
    for (xModelInstance* m = ent->model; m != nullptr; m = m->Next)
        m->Scale = s;
}

// A pop-on puts the saved scale back on the chain. A pop-off hides the entity and restores full
// alpha, the colour-multiply flag and its own depth bits. Continuous spawning just stops. The
// entity stays bound so that acquirePopper can reuse its table.
void finishPopper(popper_data& p) {
    xEnt* ent = p.ent;
    if (ent != nullptr && ent->model != nullptr) {
        if (p.mode == 2) {
            setChainScale(ent, p.saved.scale);
        } else if (p.mode == 1) {
            xEntHide(ent);
            xModelInstance* m = ent->model;
            m->Alpha = 1.0f;
            m->Flags &= static_cast<uint16_t>(~XMODEL_COLOR_MUL);
            m->PipeFlags = (m->PipeFlags & ~PIPE_DEPTH_BITS) | p.saved.depthBits;
        }
    }
    p.mode = 0;
}

xVec3 rotate(const xMat3x3& m, const xVec3& v) {
    return m.right * v.x + m.up * v.y + m.at * v.z;
}

xVec3 transform(const xMat4x3& m, const xVec3& v) {
    return rotate(m, v) + m.pos;
}

// Degenerate normals point straight up, so bubbles still get a direction.
xVec3 unitOrUp(const xVec3& v) {
    const float l = xsqrt(v.x * v.x + v.y * v.y + v.z * v.z);
    if (l < 0.00001f)
        return {0.0f, 1.0f, 0.0f};
    return v * (1.0f / l);
}

void burst(popper_data& p, float density) {
    // Half a bubble per unit of area per unit of density: density 200 over an area of 3 asks for
    // 300, and emit_popper_bubbles then caps that at the room left in the tank.
    const int32_t n = static_cast<int32_t>(density * 0.5f * p.area);
    if (n > 0)
        emit_popper_bubbles(p, static_cast<uint32_t>(n), 1.0f, 0.0f);
}

} // namespace

// Builds a running total of triangle area over up to four samplable instances, in model space and
// from the first morph target. For example, a right triangle with legs 1 and 2 adds 1. A triangle
// that names a bad vertex adds nothing but still gets an entry, so indices stay aligned with
// triangle numbers. k never passes p.triangles, which the check above holds to weight_max.
bool setup_popper_emitter(popper_data& p) {
    const xModelInstance* chain = p.ent != nullptr ? p.ent->model : nullptr;
    p.triangles = chainTriangles(chain);
    if (p.triangles < 1 || p.triangles > p.weight_max || p.weight == nullptr)
        return false;
    float area = 0.0f;
    uint32_t k = 0;
    p.atomic_count = 0;
    for (const xModelInstance* m = chain; m != nullptr && p.atomic_count < POPPER_CHAIN_ATOMICS;
         m = m->Next) {
        const RpGeometry* g = samplable(m);
        if (g == nullptr)
            continue;
        p.atomics[p.atomic_count++] = m->Atomic;
        const RwV3d* v = g->morphTarget[0].verts;
        for (int32_t t = 0; t < g->numTriangles; t++) {
            const RwUInt16* i = g->triangles[t].vertIndex;
            // A triangle naming a vertex the geometry lacks weighs nothing.
            if (i[0] < g->numVertices && i[1] < g->numVertices && i[2] < g->numVertices) {
                const xVec3 c0 = {v[i[0]].x, v[i[0]].y, v[i[0]].z};
                const xVec3 e1 = xVec3{v[i[1]].x, v[i[1]].y, v[i[1]].z} - c0;
                const xVec3 e2 = xVec3{v[i[2]].x, v[i[2]].y, v[i[2]].z} - c0;
                const xVec3 c = {e1.y * e2.z - e1.z * e2.y, e1.z * e2.x - e1.x * e2.z,
                                 e1.x * e2.y - e1.y * e2.x};
                area += 0.5f * xsqrt(c.x * c.x + c.y * c.y + c.z * c.z);
            }
            p.weight[k++] = area;
        }
    }
    p.area = area;
    return p.atomic_count > 0;
}

// Each listed vertex blends up to four bones. A bone's matrix is its skin-to-bone matrix times the
// instance's matrix b + 1, since matrix 0 is the root, built once per call and tracked in a
// 256-bit mask. The blend is then carried by matrix 0. Weights stop at the first zero. Bone
// indices are packed one per byte, lowest byte first, so a word of 0x0302 names bones 2 and 3.
void SkinXformVertAndNormal(xVec3* positions, xVec3* normals, const RwV3d* verts,
                            const RwV3d* vertNormals, const xMat4x3* matrices, uint32_t matrixCount,
                            const RpSkin* skin, const uint16_t* list, uint32_t count) {
    if (matrixCount == 0)
        return; // not even the model's own matrix
    auto* combined = static_cast<xMat4x3*>(xMemScratchPush(256 * sizeof(xMat4x3), 16));
    if (combined == nullptr)
        return;
    uint32_t made[8] = {};
    // Bones the skin and the instance both have.
    const uint32_t bones = std::min<uint32_t>({skin->numBones, matrixCount - 1, 256u});
    const RwMatrix* s2b = skin->skinToBoneMatrices;
    for (uint32_t k = 0; k < count; k++) {
        const uint16_t v = list[k];
        const uint32_t word = skin->vertexBoneIndices[v];
        const RwMatrixWeights& w = skin->vertexWeights[v];
        const float weights[4] = {w.w0, w.w1, w.w2, w.w3};
        xVec3 pos = {}, nrm = {};
        for (uint32_t j = 0; j < 4 && weights[j] != 0.0f; j++) {
            const uint32_t b = (word >> (8 * j)) & 0xFF;
            if (b >= bones)
                continue; // a bone the instance does not pose
            if ((made[b >> 5] & (1u << (b & 31))) == 0) {
                xMat4x3 toBone;
                std::memcpy(&toBone, &s2b[b], sizeof(toBone));
                xMat4x3Mul(&combined[b], &toBone, &matrices[b + 1]);
                made[b >> 5] |= 1u << (b & 31);
            }
            const xVec3 p = {verts[v].x, verts[v].y, verts[v].z};
            pos += transform(combined[b], p) * weights[j];
            if (vertNormals != nullptr) {
                const xVec3 n = {vertNormals[v].x, vertNormals[v].y, vertNormals[v].z};
                nrm += rotate(combined[b], n) * weights[j];
            }
        }
        positions[k] = transform(matrices[0], pos);
        // The blended normal is not normalised here.
        normals[k] = rotate(matrices[0], nrm);
    }
    xMemScratchPop(combined);
}

// The triangle index counts within this instance's own geometry. Skinned geometry goes through
// SkinXformVertAndNormal; rigid geometry is carried by the root matrix, with normals normalised
// and pointing up when the geometry has none.
bool eval_tri(xVec3 positions[3], xVec3 normals[3], const xModelInstance& model, int32_t triangle) {
    const RpGeometry* g = samplable(&model);
    if (g == nullptr || model.Mat == nullptr || triangle < 0 || triangle >= g->numTriangles)
        return false;
    const RwUInt16* idx = g->triangles[triangle].vertIndex;
    if (idx[0] >= g->numVertices || idx[1] >= g->numVertices || idx[2] >= g->numVertices)
        return false;
    const RwV3d* v = g->morphTarget[0].verts;
    const RwV3d* nv = g->morphTarget[0].normals;
    const xMat4x3* mats = model.Mat;
    const RpSkin* skin = RpSkinGeometryGetSkin(g);
    if (skin != nullptr && skin->vertexBoneIndices != nullptr && skin->vertexWeights != nullptr &&
        skin->skinToBoneMatrices != nullptr) {
        const uint16_t list[3] = {idx[0], idx[1], idx[2]};
        SkinXformVertAndNormal(positions, normals, v, nv, mats, matrixCount(model), skin, list, 3);
        return true;
    }
    for (int c = 0; c < 3; c++) {
        positions[c] = transform(mats[0], {v[idx[c]].x, v[idx[c]].y, v[idx[c]].z});
        normals[c] = nv != nullptr ? unitOrUp(rotate(mats[0], {nv[idx[c]].x, nv[idx[c]].y,
                                                               nv[idx[c]].z}))
                                   : xVec3{0.0f, 1.0f, 0.0f};
    }
    return true;
}

// Finds the first running total at or above a random share of the area, so each triangle is chosen
// in proportion to its area. With totals [1, 3, 6] and a target of 2.5: mid 1 (3 ≥ 2.5) sets hi to
// 1, mid 0 (1 < 2.5) sets lo to 1, so triangle 1 is chosen, with odds 2 in 6. The index is then
// walked back to the instance it falls in.
bool random_surface_point(xVec3& position, xVec3& normal, const popper_data& p) {
    xModelInstance* inst[POPPER_CHAIN_ATOMICS];
    const uint32_t count = weighedInstances(p, inst);
    int32_t weighed = 0;
    for (uint32_t i = 0; i < count; i++)
        weighed += inst[i]->Atomic->geometry->numTriangles;
    weighed = std::min(weighed, p.weight_max);
    if (weighed <= 0)
        return false;
    const float target = p.area * uniform();
    int32_t lo = 0, hi = weighed;
    while (lo < hi) {
        const int32_t mid = (lo + hi) / 2;
        if (target <= p.weight[mid])
            hi = mid;
        if (p.weight[mid] < target)
            lo = mid + 1;
    }
    // Keeps the index in range should the target exceed every entry.
    int32_t tri = std::min(lo, weighed - 1);
    uint32_t a = 0;
    while (a + 1 < count && tri >= inst[a]->Atomic->geometry->numTriangles) {
        tri -= inst[a]->Atomic->geometry->numTriangles;
        a++;
    }
    xVec3 P[3], N[3];
    if (!eval_tri(P, N, *inst[a], tri))
        return false;
    float u = uniform();
    float v = uniform();
    // Folding (u, v) back across the diagonal keeps the point inside the triangle with even
    // density.
    if (u + v > 1.0f) {
        u = 1.0f - u;
        v = 1.0f - v;
    }
    position = P[0] + (P[1] - P[0]) * u + (P[2] - P[0]) * v;
    normal = unitOrUp(N[0] + (N[1] - N[0]) * u + (N[2] - N[0]) * v);
    return true;
}

// Asks for n bubbles but takes no more than the tank has room for. Failed samples are dropped, so
// fewer may spawn. Each bubble moves along its surface normal at base_speed × size + speed, with
// both jitters scaled by size.
void emit_popper_bubbles(popper_data& p, uint32_t n, float size, float speed) {
    if (p.ent == nullptr || p.ent->model == nullptr || p.ent->model->Mat == nullptr)
        return;
    const int available = zParPTankBubblesAvailable();
    if (available <= 0)
        return;
    n = std::min(n, static_cast<uint32_t>(available));
    batch b(n);
    if (!b)
        return;
    xModelInstance* m = p.ent->model;
    xMat4x3& world = m->Mat[0];
    const xMat3x3 rows = world;
    // The root matrix's axes are scaled by the model's scale for the duration of the sampling, so
    // points land on the model as scaled, and the rows saved above are put back afterwards. A zero
    // x scale leaves the matrix as it is.
    if (m->Scale.x != 0.0f) {
        world.right *= m->Scale.x;
        world.up *= m->Scale.y;
        world.at *= m->Scale.z;
    }
    const float normalSpeed = p.base_speed * size + speed;
    const float posSpread = p.pos_rnd * size;
    const float velSpread = p.vel_rnd * size;
    uint32_t made = 0;
    for (uint32_t i = 0; i < n; i++) {
        xVec3 pos, nrm;
        if (!random_surface_point(pos, nrm, p))
            continue;
        xVec3 vel = nrm * normalSpeed;
        if (p.pos_rnd != 0.0f)
            pos += spread({posSpread, posSpread, posSpread});
        if (p.vel_rnd != 0.0f)
            vel += spread({velSpread, velSpread, velSpread});
        b.pos[made] = pos;
        b.vel[made] = vel;
        made++;
    }
    world.right = rows.right;
    world.up = rows.up;
    world.at = rows.at;
    if (made > 0)
        zParPTankSpawnBubbles(b.pos, b.vel, made, size);
}

void update_popper(popper_data& p, float dt) {
    float step = dt, rate = 0.0f, size = 1.0f, speed = 0.0f;
    // Continuous spawning emits density bubbles per second for as long as it runs; pops are timed.
    if (p.mode == 3) {
        rate = p.density;
    } else {
        p.time += dt;
        if (p.time > p.duration) {
            step = p.time - p.duration;
            p.time = p.duration;
        }
        const float t = p.duration > 0.0f ? p.time / p.duration : 1.0f;
        float area = p.area;
        xEnt* ent = p.ent;
        if (ent == nullptr || ent->model == nullptr)
            return;
        // A pop-on eases the scale from 0 to 1, and the area grows with it. The outward speed is
        // growth × radius, where growth rises as 4t to 2 at the halfway point and falls back to 0
        // at the end.
        if (p.mode == 2) {
            const float s = ease(t);
            const float growth = t <= 0.5f ? 4.0f * t : 4.0f * (1.0f - t);
            area = p.area * s;
            speed = growth * p.radius;
            const xVec3 scale = p.saved.scale.x == 0.0f ? xVec3{s, s, s} : p.saved.scale * s;
            setChainScale(ent, scale);
        } else if (p.mode == 1) {
            xEntShow(ent);
            xModelInstance* m = ent->model;
            m->Alpha = ease(1.0f - t);
            m->Flags |= XMODEL_COLOR_MUL;
            m->PipeFlags = (m->PipeFlags & ~PIPE_DEPTH_BITS) | PIPE_DEPTH_FIRST;
        }
        // Large models keep the rate at that of area 4 and use bigger bubbles instead: an area of
        // 16 gives a rate of 4 × density with size 2. At an area of exactly 4 the size is 1, so
        // the two branches meet.
        if (area <= 4.0f) {
            rate = p.density * area;
        } else {
            rate = p.density * 4.0f;
            size = 0.5f * xsqrt(area);
        }
    }
    p.accumulator += rate * step;
    // Only whole bubbles are emitted; the fraction carries over to the next update.
    if (p.accumulator >= 1.0f) {
        const float n = std::floor(p.accumulator);
        p.accumulator -= n;
        emit_popper_bubbles(p, static_cast<uint32_t>(n), size, speed);
    }
}

namespace {

// The shared start of a pop on (mode 2) or off (mode 1): the popper bound and its timing set,
// or null when the entity gets no effect. An instant pop bursts at once and shows or hides
// the entity, and also gives null: nothing is left to run.
popper_data* startPop(xEnt* ent, int32_t mode, float density, float duration, float posJitter,
                      float velJitter) {
    if (!usableEntity(ent))
        return nullptr;
    popper_data* p = acquirePopper(ent);
    if (p == nullptr)
        return nullptr;
    // Zero density means the default of 200, and a zero duration means the default of 0.25. A
    // negative duration becomes 0 and takes the instant-burst path below.
    if (density == 0.0f)
        density = 200.0f;
    duration = duration == 0.0f ? 0.25f : std::max(duration, 0.0f);
    p->density = density;
    p->mode = mode;
    if (duration <= 0.0f) {
        burst(*p, density);
        p->mode = 0;
        if (mode == 2)
            xEntShow(ent);
        else
            xEntHide(ent);
        return nullptr;
    }
    // The bound sphere's radius sets how fast a pop-on throws its bubbles outward.
    p->radius = boundRadius(ent);
    p->time = 0.0f;
    p->duration = duration;
    p->base_speed = 0.0f;
    p->pos_rnd = posJitter;
    p->vel_rnd = velJitter;
    p->accumulator = 0.0f;
    return p;
}

} // namespace

// Saves the root's scale and shrinks the whole chain to 0.001, so the entity starts almost
// invisible and update_popper grows it back. An instant pop returns before any of this, leaving
// the entity at its own scale.
void zFXPopOn(xEnt* ent, float density, float duration) {
    popper_data* p = startPop(ent, 2, density, duration, 0.5f, 1.0f);
    if (p == nullptr)
        return;
    p->saved.scale = ent->model->Scale;
    setChainScale(ent, {0.001f, 0.001f, 0.001f});
}

// Saves the depth bits and shows the entity drawn with colour-multiply, alpha and forced depth
// bits, so that the fade takes over from the first update. finishPopper hides it again and
// restores these values.
void zFXPopOff(xEnt* ent, float density, float duration) {
    popper_data* p = startPop(ent, 1, density, duration, 0.0f, 0.25f);
    if (p == nullptr)
        return;
    xModelInstance* m = ent->model;
    p->saved.scale = {};
    p->saved.depthBits = m->PipeFlags & PIPE_DEPTH_BITS;
    xEntShow(ent);
    m->Alpha = 0.0f;
    m->Flags |= XMODEL_COLOR_MUL;
    m->PipeFlags = (m->PipeFlags & ~PIPE_DEPTH_BITS) | PIPE_DEPTH_FIRST;
}

// Continuous spawning keeps its popper until zFXBubbleSpawnStop; zFXUpdate ends only pops on their
// own.
void zFXBubbleSpawnStart(xEnt* ent, float rate) {
    if (!usableEntity(ent))
        return;
    popper_data* p = acquirePopper(ent);
    if (p == nullptr)
        return;
    p->radius = boundRadius(ent);
    p->mode = 3;
    p->density = rate == 0.0f ? 200.0f : rate;
    p->time = 0.0f;
    p->duration = 0.0f;
    p->base_speed = 0.0f;
    p->pos_rnd = 0.5f;
    p->vel_rnd = 1.0f;
    p->accumulator = 0.0f;
    p->saved.scale = {1.0f, 1.0f, 1.0f};
}

// Finishes the first popper bound to the entity. That also cuts a pop-on or pop-off short, with
// its scale or alpha restored at once.
void zFXBubbleSpawnStop(xEnt* ent) {
    if (ent == nullptr)
        return;
    for (popper_data& p : poppers)
        if (p.ent == ent) {
            finishPopper(p);
            return;
        }
}

// Unlinks the rest of the chain so that only this instance is weighed, and wraps it in a stack
// entity for one burst through instantPopper. The popper is unbound and the chain relinked before
// returning, so the stack entity is not referenced afterwards.
void zFXPopOnOffAtomic(xModelInstance* model, float density) {
    if (model == nullptr)
        return;
    xModelInstance* next = model->Next;
    model->Next = nullptr;
    xEnt holder{};
    holder.model = model;
    instantPopper.ent = &holder;
    if (setup_popper_emitter(instantPopper)) {
        instantPopper.mode = 2;
        instantPopper.density = density;
        instantPopper.base_speed = 0.0f;
        instantPopper.pos_rnd = 0.0f;
        instantPopper.vel_rnd = 0.0f;
        burst(instantPopper, density);
    }
    instantPopper.mode = 0;
    instantPopper.ent = nullptr;
    model->Next = next;
}

void zFX_GameInit() {
    // A popper whose table could not be allocated gets a weight_max of 0, so setup_popper_emitter
    // turns down every chain given to it.
    for (int i = 0; i < ZFX_POPPERS; i++) {
        poppers[i] = popper_data{};
        poppers[i].weight = static_cast<float*>(
            xMemAlloc(gActiveHeap, popper_weight_sizes[i] * static_cast<uint32_t>(sizeof(float)), 0));
        poppers[i].weight_max = poppers[i].weight != nullptr ? popper_weight_sizes[i] : 0;
    }
    instantPopper = popper_data{};
    instantPopper.weight = static_cast<float*>(
        xMemAlloc(gActiveHeap, INSTANT_WEIGHTS * static_cast<uint32_t>(sizeof(float)), 0));
    instantPopper.weight_max = instantPopper.weight != nullptr ? INSTANT_WEIGHTS : 0;
}

// ---- Goo -----------------------------------------------------------------------------------

zFXGooInstance zFXGooInstances[ZFX_GOO_INSTANCES];
// The two wave terms of the warble: entries 0 and 2 are amplitudes, and entries 1 and 3 scale x
// and z.
const float defaultGooWarbc[4] = {0.25f, 2.0f, 0.25f, 1.2f};
// State lengths indexed by state: rest, freezing, frozen and melting. On each change the timer
// gains the new state's entry.
const float defaultGooTimes[4] = {0.00001f, 2.0f, 15.0f, 2.0f};

namespace {

constexpr uint32_t EVENT_PLATFORM_UNPAUSE = 551;
constexpr uint32_t EVENT_GOO_FREEZE_START = 715;
constexpr uint32_t EVENT_GOO_MELT_START = 716;
constexpr uint32_t PIPE_GOO_THAWED = 0x400000;
// A floor for state lengths, so progress never divides by zero.
constexpr float GOO_MIN_TIME = 0.00001f;
constexpr int32_t GOO_BATCH_WAIT = 477; // flush once more vertices than this wait

// Cleared on each enable and looked up again on the next render, so every scene finds its own
// "ICE" texture.
RwTexture* g_txtr_gooFrozen = nullptr;
ztextbox* sGooTimerTextBox = nullptr;
// Whether the countdown ran in the last update: the snow a freeze started stops once, when it
// runs out, and leaves the scene's own snow (a trigger's) alone the rest of the time.
bool sGooCountdownRan = false;
iSndGroupHandle sGooSndGrpHandle = nullptr;
iSndHandle sGooSndHandle = -1;
// Six bytes including the terminator; the countdown writes two digits and ends the string after
// them.
char sGooTimerText[6] = "##:##";

bool gooInUse(const zFXGooInstance& g) {
    return g.state != ZFX_GOO_FREE;
}

// Resets every field first, so a freed slot keeps nothing from its last atomic.
void freeGooSlot(zFXGooInstance& g) {
    g = zFXGooInstance{};
    g.state = ZFX_GOO_FREE;
}

// The registry's entity drawn with the atomic, or null.
xEnt* gooEntity(const RpAtomic* atomic) {
    for (int32_t i = 0; i < zGooCount(); i++) {
        xEnt* e = zGooEntity(i);
        if (e != nullptr && e->model != nullptr && e->model->Atomic == atomic)
            return e;
    }
    return nullptr;
}

zFXGooInstance* gooSlotOf(const xEnt* ent) {
    if (ent == nullptr || ent->model == nullptr || ent->model->Atomic == nullptr)
        return nullptr;
    for (zFXGooInstance& g : zFXGooInstances)
        if (gooInUse(g) && g.atomic == ent->model->Atomic)
            return &g;
    return nullptr;
}

// A null parameter becomes four zeros, so the receiver always gets four floats to read.
void sendForced(xEnt* ent, uint32_t event, const float* param) {
    static const float none[4] = {};
    zEntEvent(nullptr, 0, &ent->base, event, param != nullptr ? param : none,
              xParamWidget::none(), 0, FORCE_EVENT_ALWAYS);
}

// Starts a crackle only when the group is not already playing, so slots that freeze together share
// one sound.
void playCrackle(const xVec3& at) {
    if (!xSndMgrIsPlaying(sGooSndGrpHandle))
        sGooSndHandle =
            xSndMgrPlay(sGooSndGrpHandle, 0, &at, nullptr, nullptr, nullptr, nullptr);
}

// A prelit-white copy of an unlit geometry, with the same triangles and materials.
RpGeometry* prelitCopy(const RpGeometry* g) {
    RpGeometry* c = RpGeometryCreate(g->numVertices, g->numTriangles, 0x7E);
    if (c == nullptr)
        return nullptr;
    RpGeometryLock(c, rpGEOMETRYLOCKALL);
    const RpMorphTarget& src = g->morphTarget[0];
    RpMorphTarget& dst = c->morphTarget[0];
    for (int32_t v = 0; v < g->numVertices; v++) {
        dst.verts[v] = src.verts[v];
        // Missing normals default to up and missing texture coordinates to zero.
        if (dst.normals != nullptr)
            dst.normals[v] = src.normals != nullptr ? src.normals[v] : RwV3d{0.0f, 1.0f, 0.0f};
        if (c->texCoords != nullptr)
            c->texCoords[v] = g->texCoords != nullptr ? g->texCoords[v] : RwTexCoords{0.0f, 0.0f};
        if (c->preLitLum != nullptr)
            c->preLitLum[v] = {255, 255, 255, 255};
    }
    for (int32_t m = 0; m < g->matList.numMaterials; m++)
        hostRpGeometryAddMaterial(c, g->matList.materials[m]);
    // Whole triangle records are copied, and each keeps its material index, which lines up because
    // the materials were added in the same order.
    for (int32_t t = 0; t < g->numTriangles; t++)
        c->triangles[t] = g->triangles[t];
    hostRpGeometryComputeSphere(c);
    RpGeometryUnlock(c);
    return c;
}

// Seconds until the last freeze of the scene has melted.
float gooRemaining() {
    float most = 0.0f;
    for (const zFXGooInstance& g : zFXGooInstances) {
        // A freezing slot adds its frozen and melting lengths, and a frozen slot adds its melting
        // length: freezing with 0.5 left, 15 frozen and 2 melting gives 17.5. Slots at rest or
        // free count 0.
        const float left = g.timer - g.time;
        float r = 0.0f;
        if (g.state == 1)
            r = g.state_time[2] + g.state_time[3] + left;
        else if (g.state == 2)
            r = g.state_time[3] + left;
        else if (g.state == 3)
            r = left;
        most = std::max(most, r);
    }
    return most;
}

} // namespace

// Takes the first free slot and refuses an atomic already found in an earlier slot. An unlit
// geometry is swapped for a prelit-white copy so the crust has colours to read. The original
// vertices and texture coordinates are kept for the warble and the crust, the render callback is
// installed and the default waves and timings are loaded.
void zFXGooEnable(xModelInstance* model, int32_t group) {
    if (model == nullptr || model->Atomic == nullptr)
        return;
    // Dropping the cached texture makes the next render look it up again among the current scene's
    // assets.
    g_txtr_gooFrozen = nullptr;
    RpAtomic* atomic = model->Atomic;
    zFXGooInstance* slot = nullptr;
    for (zFXGooInstance& g : zFXGooInstances) {
        if (!gooInUse(g)) {
            slot = &g;
            break;
        }
        if (g.atomic == atomic)
            return;
    }
    if (slot == nullptr)
        return;
    const RpGeometry* g = samplable(model);
    if (g == nullptr)
        return;
    *slot = zFXGooInstance{};
    slot->group = group;
    if (g->preLitLum == nullptr) {
        if (RpGeometry* copy = prelitCopy(g)) {
            // The atomic holds the copy from here on and gives it up when it goes.
            RpAtomicSetGeometry(atomic, copy, 0);
            RpGeometryDestroy(copy);
            slot->geometry = copy;
            g = copy;
        }
    }
    // Negative vertex counts are taken as zero.
    const uint32_t n = static_cast<uint32_t>(std::max(0, g->numVertices));
    // 12 bytes per vertex for the three coordinates, and 8 per vertex for u and v below.
    slot->orig_verts = static_cast<xVec3*>(xMemAlloc(gActiveHeap, 12 * n, 0));
    if (slot->orig_verts != nullptr)
        for (uint32_t v = 0; v < n; v++)
            slot->orig_verts[v] = {g->morphTarget[0].verts[v].x, g->morphTarget[0].verts[v].y,
                                   g->morphTarget[0].verts[v].z};
    slot->orig_uv = static_cast<float*>(xMemAlloc(gActiveHeap, 8 * n, 0));
    if (slot->orig_uv != nullptr && g->texCoords != nullptr)
        for (uint32_t v = 0; v < n; v++) {
            slot->orig_uv[2 * v] = g->texCoords[v].u;
            slot->orig_uv[2 * v + 1] = g->texCoords[v].v;
        }
    RpAtomicSetRenderCallBack(atomic, zFXGooRenderAtomic);
    slot->atomic = atomic;
    // The entity's pipe flags are restored from this once the countdown runs out.
    slot->pipeFlags = model->PipeFlags;
    std::memcpy(slot->warbc, defaultGooWarbc, sizeof(slot->warbc));
    slot->w0 = defaultGooWarbc[0];
    slot->w2 = defaultGooWarbc[2];
    std::memcpy(slot->state_time, defaultGooTimes, sizeof(slot->state_time));
    slot->state = 0;
    // These bound the crust's fade against squared distance from the freeze point, so 3 and 4 are
    // squared distances.
    slot->min = 3.0f;
    slot->max = 4.0f;
    if (gCurEnv != nullptr && gCurEnv->easset != nullptr) {
        // The climate waits at snow of no strength until a freeze raises it. The fields sit
        // in the environment record's first 28 bytes, in the asset as loaded.
        auto* b = reinterpret_cast<uint8_t*>(const_cast<xEnvAsset*>(gCurEnv->easset));
        reinterpret_cast<be<uint32_t>*>(b + 16)->set(2);
        reinterpret_cast<be<float>*>(b + 20)->set(0.0f);
        reinterpret_cast<be<float>*>(b + 24)->set(0.0f);
    }
}

// Only a slot at rest on this atomic can start a freeze. Then every in-use slot of its group
// starts freezing together, with the same centre, its radii reset and its timer set to the
// freezing length. The snow goes to full strength.
void zFXGooFreeze(RpAtomic* atomic, const xVec3* point, xVec3* followed) {
    if (atomic == nullptr || point == nullptr)
        return;
    const zFXGooInstance* hit = nullptr;
    for (const zFXGooInstance& g : zFXGooInstances)
        if (g.state == 0 && g.atomic == atomic) {
            hit = &g;
            break;
        }
    if (hit == nullptr)
        return;
    const int32_t group = hit->group;
    xClimateSetSnow(1.0f);
    for (zFXGooInstance& g : zFXGooInstances) {
        if (!gooInUse(g) || g.group != group)
            continue;
        g.state = 1;
        g.time = 0.0f;
        g.timer = g.state_time[1];
        g.center = *point;
        g.min = 3.0f;
        g.max = 4.0f;
        // The caller's position is read once: it may not outlive the call. The crust then
        // stays where that position was.
        g.pos_parent = followed != nullptr ? *followed : xVec3{};
        g.ref_parent = followed != nullptr ? &g.pos_parent : nullptr;
        xEnt* ent = gooEntity(g.atomic);
        if (ent == nullptr || ent->model->Mat == nullptr)
            continue;
        g.ref_parent = &ent->model->Mat[0].pos;
        g.pos_parent = *g.ref_parent;
        sendForced(ent, EVENT_GOO_FREEZE_START, nullptr);
        ent->model->PipeFlags &= ~PIPE_GOO_THAWED;
        playCrackle(ent->model->Mat[0].pos);
    }
}

// Changes the frozen length for the whole group. It takes effect when a slot next enters the
// frozen state, because the timer gains that length only on the change.
void zFXGooEventSetFreezeDuration(xEnt* ent, float seconds) {
    const zFXGooInstance* slot = gooSlotOf(ent);
    if (slot == nullptr)
        return;
    const int32_t group = slot->group;
    for (zFXGooInstance& g : zFXGooInstances)
        if (gooInUse(g) && g.group == group)
            g.state_time[2] = seconds;
}

void zFXGooEventSetWarb(xEnt* ent, const float* warb) {
    zFXGooInstance* slot = gooSlotOf(ent);
    if (slot == nullptr || warb == nullptr)
        return;
    // w0 and w2 hold the base amplitudes that the update fades by progress, so they are updated
    // along with the wave entries.
    std::memcpy(slot->warbc, warb, sizeof(slot->warbc));
    slot->w0 = warb[0];
    slot->w2 = warb[2];
}

// Applies only when the entity's slot is frozen, and then zeroes every group slot's timer so that
// the next update moves each one on.
void zFXGooEventMelt(xEnt* ent) {
    if (ent == nullptr || ent->model == nullptr)
        return;
    const zFXGooInstance* frozen = nullptr;
    for (const zFXGooInstance& g : zFXGooInstances)
        if (g.state == 2 && g.atomic == ent->model->Atomic) {
            frozen = &g;
            break;
        }
    if (frozen == nullptr)
        return;
    const int32_t group = frozen->group;
    for (zFXGooInstance& g : zFXGooInstances)
        if (gooInUse(g) && g.group == group)
            g.timer = 0.0f;
}

// The states are 0 rest, 1 freezing, 2 frozen and 3 melting, cycling back to 0. time counts from
// the freeze, and timer is the time at which the current state ends, so one freeze runs: timer 2 →
// frozen, timer 17 → melting, timer 19 → rest. Each update moves at most one state.
void zFXGooUpdateInstance(zFXGooInstance* goo, float dt) {
    zFXGooInstance& g = *goo;
    const uint32_t previous = g.state;
    if (g.state != 0) {
        g.time += dt;
        if (g.time >= g.timer) {
            g.state = (g.state + 1) % 4;
            g.timer += g.state_time[g.state];
        }
    }
    g.state_time[g.state] = std::max(g.state_time[g.state], GOO_MIN_TIME);
    // The share of the current state already spent, from 0 to 1.
    float progress =
        std::clamp(1.0f - (g.timer - g.time) / g.state_time[g.state], 0.0f, 1.0f);
    switch (g.state) {
    case 2:
        progress = 1.0f;
        break;
    case 0:
        // Only on the update that returns to rest from melting do entities drawn with the atomic
        // get the unpause event, with 0.25 as their first value.
        if (previous == 3) {
            const float unpause[4] = {0.25f, 0.0f, 0.0f, 0.0f};
            for (int32_t i = 0; i < zGooCount(); i++) {
                xEnt* e = zGooEntity(i);
                if (e != nullptr && e->model != nullptr && e->model->Atomic == g.atomic)
                    sendForced(e, EVENT_PLATFORM_UNPAUSE, unpause);
            }
        }
        progress = 0.0f;
        break;
    case 1: {
        // Per 1/60 s the radii grow by 1.1 while freezing and shrink by 0.90909 while melting, so
        // the rate does not depend on frame length; after one second the growth is 1.1^60.
        const float grow = std::pow(1.1f, 60.0f * dt);
        g.min *= grow;
        g.max *= grow;
        break;
    }
    case 3: {
        // The melt event and the crackle fire only on the update that enters melting.
        if (previous != 3) {
            if (xEnt* ent = gooEntity(g.atomic)) {
                sendForced(ent, EVENT_GOO_MELT_START, nullptr);
                if (ent->model->Mat != nullptr)
                    playCrackle(ent->model->Mat[0].pos);
            }
        }
        // Melting runs the crust's alpha from 1 back down to 0.
        progress = 1.0f - progress;
        const float shrink = std::pow(0.90909f, 60.0f * dt);
        g.min *= shrink;
        g.max *= shrink;
        break;
    }
    default:
        break;
    }
    g.alpha = progress;
    // The waves fade as the frost grows, and their clock slows by (1 - progress)^1.5: at progress
    // 0.75 it advances by 0.125 dt. At full frost the surface stands still.
    g.warbc[0] = g.w0 * (1.0f - progress);
    g.warbc[2] = g.w2 * (1.0f - progress);
    g.warb_time += std::pow(1.0f - progress, 1.5f) * dt;

    RpGeometry* geom = g.atomic != nullptr ? g.atomic->geometry : nullptr;
    // Vertices are rewritten only while the surface still moves. Each y is its original plus the
    // two waves of x and z, with x and z left unchanged. fmod keeps the sine's argument within one
    // turn.
    if (progress < 1.0f && geom != nullptr && g.orig_verts != nullptr &&
        RpGeometryLock(geom, rpGEOMETRYLOCKVERTICES) != nullptr) {
        constexpr float twoPi = 6.2831855f;
        RwV3d* v = geom->morphTarget[0].verts;
        for (int32_t i = 0; v != nullptr && i < geom->numVertices; i++) {
            const xVec3& o = g.orig_verts[i];
            v[i].y = o.y + g.warbc[0] * isin(std::fmod(g.warbc[1] * (o.x + g.warb_time), twoPi)) +
                     g.warbc[2] * isin(std::fmod(g.warbc[3] * (o.z + g.warb_time), twoPi));
        }
        RpGeometryUnlock(geom);
    }

    // Runs only when the scene has the countdown box. The remaining time is worked out across all
    // slots on each slot's update.
    if (sGooTimerTextBox == nullptr)
        return;
    const float remaining = gooRemaining();
    // Once nothing is left the box is hidden, the snow stops only if the countdown had been
    // running, and this slot's entity gets its saved pipe flags back.
    if (remaining <= 0.0f) {
        sGooTimerTextBox->deactivate();
        if (sGooCountdownRan)
            xClimateSetSnow(0.0f);
        sGooCountdownRan = false;
        if (xEnt* ent = gooEntity(g.atomic))
            ent->model->PipeFlags = g.pipeFlags;
    } else {
        // Two digits, whatever the durations: the buffer has room for "##:##".
        const int n = static_cast<int>(std::min(remaining, 99.0f));
        // 17.5 seconds shows as "17" and 0.4 as "00"; anything over 99 shows as "99".
        sGooTimerText[0] = static_cast<char>('0' + n / 10);
        sGooTimerText[1] = static_cast<char>('0' + n % 10);
        sGooTimerText[2] = '\0';
        sGooTimerTextBox->set_text(sGooTimerText);
        sGooTimerTextBox->activate(false);
        sGooCountdownRan = true;
    }
}

const char* zFXGooTimerText() {
    return sGooTimerText;
}

// Draws the atomic through the usual callback, then, for a slot that is not at rest, draws its
// crust on top. Each vertex is copied into the shared buffer, pushed 0.02 out along its normal and
// shifted by the followed position, with its prelit colour and an alpha set by its distance from
// the freeze point.
RpAtomic* zFXGooRenderAtomic(RpAtomic* atomic) {
    if (atomic == nullptr)
        return atomic;
    if (g_txtr_gooFrozen == nullptr)
        g_txtr_gooFrozen = static_cast<RwTexture*>(
            xSTFindAssetOfType(xStrHash("ICE"), xFourCC('R', 'W', 'T', 'X'), nullptr));
    if (gAtomicRenderCallBack != nullptr)
        gAtomicRenderCallBack(atomic);
    zFXGooInstance* slot = nullptr;
    for (zFXGooInstance& g : zFXGooInstances)
        if (gooInUse(g) && g.atomic == atomic) {
            slot = &g;
            break;
        }
    if (slot == nullptr || slot->state == 0)
        return atomic;
    const RpGeometry* geom = atomic->geometry;
    if (geom == nullptr || geom->morphTarget == nullptr || geom->morphTarget[0].verts == nullptr ||
        geom->numVertices <= 0)
        return atomic;
    const xVec3 offset = slot->ref_parent != nullptr ? *slot->ref_parent : xVec3{};
    RwRenderStateSet(rwRENDERSTATETEXTURERASTER,
                     g_txtr_gooFrozen != nullptr ? g_txtr_gooFrozen->raster : nullptr);
    RwRenderStateSet(rwRENDERSTATEVERTEXALPHAENABLE, reinterpret_cast<void*>(1));
    // Keeps the alpha ramp from dividing by zero when the two radii meet.
    if (std::fabs(slot->max - slot->min) < 0.00001f)
        slot->max += 0.00001f;

    const uint32_t n = static_cast<uint32_t>(geom->numVertices);
    // One alpha byte per vertex on the temporary stack, popped on every return after this.
    auto* alpha = static_cast<uint8_t*>(xMemPushTemp(n));
    if (alpha == nullptr)
        return atomic;
    // The freeze point is where it was hit in the world; the model's vertices are its own,
    // so the point is carried into the model by the position the crust follows.
    const xVec3 centre = slot->center - slot->pos_parent;
    const RwV3d* v = geom->morphTarget[0].verts;
    for (uint32_t i = 0; i < n; i++) {
        const xVec3 d = xVec3{v[i].x, v[i].y, v[i].z} - centre;
        const float d2 = d.x * d.x + d.y * d.y + d.z * d.z;
        // With min 3, max 4 and alpha 1: a squared distance of 0 gives 765, clamped to 255; 2.9
        // gives 25; 3 or more gives 0. The crust is solid near the point and spreads as the radii
        // grow.
        const float a =
            255.0f * slot->alpha * (slot->min - d2) / (slot->max - slot->min);
        alpha[i] = static_cast<uint8_t>(std::clamp(a, 0.0f, 255.0f));
    }
    const RwV3d* nv = geom->morphTarget[0].normals;
    // Crust vertices are written into region 1 of the shared render buffer.
    auto* buffer = reinterpret_cast<RwIm3DVertex*>(gRenderBuffer.region[1]);
    if (buffer == nullptr) { // the shared buffer is laid out at start-up
        xMemPopTemp(alpha);
        return atomic;
    }
    int32_t count = 0;
    // Transforms and draws the waiting vertices as a triangle list, then starts a new batch. A
    // batch whose transform fails is dropped.
    const auto flush = [&] {
        if (count == 0)
            return;
        if (RwIm3DTransform(buffer, static_cast<RwUInt32>(count), nullptr,
                            rwIM3D_VERTEXUV | rwIM3D_VERTEXXYZ | rwIM3D_VERTEXRGBA) != nullptr) {
            RwIm3DRenderPrimitive(rwPRIMTYPETRILIST);
            RwIm3DEnd();
        }
        count = 0;
    };
    for (int32_t t = 0; t < geom->numTriangles; t++) {
        const RwUInt16* idx = geom->triangles[t].vertIndex;
        if (idx[0] >= n || idx[1] >= n || idx[2] >= n)
            continue;
        // Three vertices are added per triangle and 477 is a multiple of 3, so no batch holds more
        // than 480.
        if (count > GOO_BATCH_WAIT)
            flush();
        for (int c = 0; c < 3; c++) {
            const uint32_t k = idx[c];
            RwIm3DVertex& out = buffer[count++];
            const xVec3 nrm = nv != nullptr ? xVec3{nv[k].x, nv[k].y, nv[k].z} : xVec3{};
            out.objVertex = {v[k].x + offset.x + 0.02f * nrm.x, v[k].y + offset.y + 0.02f * nrm.y,
                             v[k].z + offset.z + 0.02f * nrm.z};
            out.objNormal = {nrm.x, nrm.y, nrm.z};
            const RwRGBA lit =
                geom->preLitLum != nullptr ? geom->preLitLum[k] : RwRGBA{255, 255, 255, 255};
            RwIm3DVertexSetRGBA(&out, lit.red, lit.green, lit.blue, alpha[k]);
            out.u = slot->orig_uv != nullptr ? slot->orig_uv[2 * k] : 0.0f;
            out.v = slot->orig_uv != nullptr ? slot->orig_uv[2 * k + 1] : 0.0f;
        }
    }
    flush();
    xMemPopTemp(alpha);
    return atomic;
}

// ---- The hub -------------------------------------------------------------------------------

void zFXGooSceneSetup() {
    // Frees every goo slot, takes the countdown box only if the object found has the text box
    // kind, looks up the crackle sound group and unbinds every popper.
    for (zFXGooInstance& g : zFXGooInstances)
        freeGooSlot(g);
    sGooCountdownRan = false;
    xBase* box = zSceneFindObject(ZFX_GOO_TIMER_TEXTBOX);
    sGooTimerTextBox =
        box != nullptr && box->kind == &zTextBoxKind ? reinterpret_cast<ztextbox*>(box) : nullptr;
    sGooSndGrpHandle = xSndMgrGetSoundGroup(xStrHash("Ffruit_crackle_grp"));
    sGooSndHandle = -1;
    for (popper_data& p : poppers) {
        p.mode = 0;
        p.ent = nullptr;
    }
}

// Goo, then poppers, then entrails, then the core effects. update_popper holds a pop's time at its
// duration, so a pop emits its last bubbles on the same update that finishes it.
void zFXUpdate(float dt) {
    for (zFXGooInstance& g : zFXGooInstances)
        if (gooInUse(g))
            zFXGooUpdateInstance(&g, dt);
    for (popper_data& p : poppers) {
        if (p.mode == 0)
            continue;
        update_popper(p, dt);
        // Continuous spawning is not ended here; only timed pops are.
        if ((p.mode == 1 || p.mode == 2) && p.time >= p.duration)
            finishPopper(p);
    }
    update_entrails(dt);
    xFXUpdate(dt);
}

void zFX_SceneReset() {
    // Only the state is reset; the next freeze sets the timers and radii again.
    for (zFXGooInstance& g : zFXGooInstances)
        if (gooInUse(g))
            g.state = 0;
    for (popper_data& p : poppers) {
        p.mode = 0;
        p.ent = nullptr;
    }
    // Entrails restart without a last point, so their first emission after the reset does not join
    // a stale one.
    for (uint32_t i = 0; entrails != nullptr && i < entrails_size; i++) {
        entrails[i].flags = 0;
        entrails[i].accumulator = 0.0f;
    }
}

namespace {
// The hub's records of the scene: its goo slots (a slot's own geometry goes with its atomic),
// poppers, countdown box and entrails.
void forgetHub() {
    for (zFXGooInstance& g : zFXGooInstances)
        freeGooSlot(g);
    for (popper_data& p : poppers) {
        p.mode = 0;
        p.ent = nullptr;
    }
    sGooTimerTextBox = nullptr;
    sGooCountdownRan = false;
    // The entrail table lived on the level heap, so only the pointer is dropped.
    entrails = nullptr;
    entrails_size = 0;
}

// A run switched off with goo freezing or a popper running leaves records of its scene: the
// next run's first update, before its scene sets the hub up, updates none of them.
const bool sPowerOnHooked = hostAddPowerOnHook([] {
    // Also drops the crackle group, which zFXGooSceneSetup looks up again for the next scene.
    forgetHub();
    sGooSndGrpHandle = nullptr;
    sGooSndHandle = -1;
});
} // namespace

// The core effects exit first, then the hub forgets the scene. The ribbon pool is not cleared
// here; ribbonPoolAlive drops it once its memory level is gone.
void zFX_SceneExit(RpWorld* world) {
    xFX_SceneExit(world);
    forgetHub();
}
