#include "game/fx/zFX.h"

#include "core/base/xBase.h"
#include "core/entity/xEnt.h"
#include "core/fx/xFX.h"
#include "core/math/xMath.h"
#include "core/math/xMath3.h"
#include "core/math/xRand.h"
#include "core/mem/xMemMgr.h"
#include "core/model/xModel.h"
#include "core/str/xString.h"
#include "game/fx/zParPTank.h"
#include "game/scene/zScene.h"
#include "game/zGlobals.h"
#include "host/gfx/hostRwCamera.h"
#include "host/gfx/hostRwFrame.h"
#include "platform/math/iMath3.h"

void zFX_SceneExit(RpWorld* world) {
    entrails = nullptr;
    entrails_size = 0;
    xFX_SceneExit(world);
}

void zFXUpdate(float dt) {
    update_entrails(dt);
    xFXUpdate(dt);
}

void zFX_GameInit() {}

void zFX_SceneReset() {
    for (uint32_t i = 0; entrails != nullptr && i < entrails_size; i++) {
        entrails[i].flags = 0;
        entrails[i].accumulator = 0.0f;
    }
}

void zFXRibbonPool_SceneReset() {}

zFXGooInstance zFXGooInstances[ZFX_GOO_INSTANCES];

void zFXGooEnable(const void*, int32_t) {} // hook: until zFX

// ---- Bubble bursts and trails --------------------------------------------------------------

xVec3 bubbletrail_pos_rnd = {0.25f, 0.25f, 0.25f};
xVec3 bubbletrail_vel_rnd = {0.25f, 0.25f, 0.25f};
xVec3 zfx_bubblehit_pos_rnd = {0.25f, 0.25f, 0.25f};
xVec3 zfx_bubblehit_vel_rnd = {6.0f, 6.0f, 6.0f};
float zfx_bubblehit_vel_scale = 1.0f;

namespace {

const xVec3 bubblewall_scale = {2.4f, 2.4f, 2.4f};
const xVec3 bubblewall_velscale = {1.0f, 0.5f, 0.5f};

constexpr float kTwoPi = 6.2831855f;

// Bubbles and snow are looks only: their draws come from the effects' generator, so the
// game's own sequence (and with it every run of a pad script) stays what it is whatever
// bubbles a scene shows.
float uniform() {
    return static_cast<float>(static_cast<double>(xrand_RandomInt32()) * (1.0 / 4294967296.0));
}

float centred() {
    return uniform() - 0.5f;
}

// spread x (r, r, r), drawn x, y, z.
xVec3 spread(const xVec3& s) {
    const float x = s.x * centred();
    const float y = s.y * centred();
    const float z = s.z * centred();
    return {x, y, z};
}

// The positions and velocities of one call, on the temporary stack.
struct batch {
    xVec3* pos = nullptr;
    xVec3* vel = nullptr;
    explicit batch(uint32_t n) {
        if (n == 0)
            return;
        void* mem = xMemPushTemp(24u * n);
        if (mem == nullptr)
            return;
        pos = static_cast<xVec3*>(mem);
        vel = pos + n;
    }
    ~batch() {
        if (pos != nullptr)
            xMemPopTemp(pos);
    }
    explicit operator bool() const { return pos != nullptr; }
};

// The ring's directions: bubble i at 2 pi i / n plus the angle jitter, in the x-z plane.
xVec3 ringVelocity(uint32_t i, uint32_t n, float angleJitter, float speed, float velJitter) {
    const float a =
        kTwoPi * static_cast<float>(i) / static_cast<float>(n) + angleJitter * centred();
    xVec3 v = {speed * icos(a), 0.0f, speed * isin(a)};
    v.x += velJitter * centred();
    v.y += 0.25f * velJitter * centred();
    v.z += velJitter * centred();
    return v;
}

} // namespace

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
        const float rho = rr > 0.0f ? xsqrt(rr) : rr;
        const xVec3 d = {rho * icos(theta), rho * isin(theta), z};
        b.pos[i] = *centre + d * radius;
        b.vel[i] = d * speed + spread({velJitter, velJitter, velJitter});
    }
    zParPTankSpawnBubbles(b.pos, b.vel, n, 1.0f);
}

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
        xMat3x3Tolocal(&local, &upFrame, &v);
        b.vel[i] = axisFrame.right * local.x + axisFrame.up * local.y + axisFrame.at * local.z;
    }
    zParPTankSpawnBubbles(b.pos, b.vel, n, 1.0f);
}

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

void zFX_SpawnBubblesOnSphere(int n, const xSphere* sphere, float speed) {
    if (sphere == nullptr || n <= 0)
        return;
    const uint32_t count = static_cast<uint32_t>(n);
    batch b(count);
    if (!b)
        return;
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
    const xVec3& ps = posSpread != nullptr ? *posSpread : zfx_bubblehit_pos_rnd;
    const xVec3& vs = velSpread != nullptr ? *velSpread : zfx_bubblehit_vel_rnd;
    batch b(n);
    if (!b)
        return;
    for (uint32_t i = 0; i < n; i++) {
        b.pos[i] = *point + spread(ps);
        const xVec3 dir = spread({1.0f, 1.0f, 1.0f});
        xVec3 v;
        xVec3NormalizeFast(&v, &dir);
        b.vel[i] = v * speed + spread(vs);
    }
    zParPTankSpawnBubbles(b.pos, b.vel, n, 1.0f);
}

void zFX_SpawnBubbleHit(const xVec3* point, uint32_t n) {
    zFX_SpawnBubbleHit(point, n, &zfx_bubblehit_pos_rnd, &zfx_bubblehit_vel_rnd,
                       zfx_bubblehit_vel_scale);
}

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
        table[n++] = zFXEntrail{0, static_cast<uint16_t>(k), ent, {}, {}, 0.0f};
    });
    entrails = table;
    entrails_size = n;
}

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
    if (d.x * d.x + d.y * d.y + d.z * d.z > type.distance * type.distance) {
        e.flags &= static_cast<uint16_t>(~1u);
        return;
    }
    // The bone must be one of the instance's matrices (the root and one per bone).
    const uint32_t matrices =
        model->MatCapacity != 0 ? model->MatCapacity : static_cast<uint32_t>(model->BoneCount) + 1;
    if (type.bone >= matrices)
        return;
    if ((e.flags & 1) == 0)
        e.accumulator = 0.0f;
    e.accumulator += type.rate * dt;
    const int n = static_cast<int>(e.accumulator);
    if (n <= 0)
        return;
    e.accumulator -= static_cast<float>(n);
    xMat4x3 bone;
    xModelGetBoneMat(bone, *model, type.bone);
    const xVec3 p =
        bone.right * type.offset.x + bone.up * type.offset.y + bone.at * type.offset.z + bone.pos;
    const xVec3 v = bone.right * type.vel.x + bone.up * type.vel.y + bone.at * type.vel.z;
    const uint32_t count = static_cast<uint32_t>(n);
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
    for (uint32_t i = 0; entrails != nullptr && i < entrails_size; i++)
        zFXEntrailUpdate(entrails[i], dt);
}

// ---- Stun rings --------------------------------------------------------------------------------

namespace {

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
    r.color = {50, 50, blue, 255};
    r.segments = 32;
    r.repeats = repeats;
    return r;
}

} // namespace

const xFXRing sDorrelStunRing[3] = {
    stunRing(1.0f, 0.5f, 4.0f, 0.5f, -0.25f, 200, 3),
    stunRing(1.5f, 0.75f, 5.0f, 0.375f, -0.1875f, 150, 2),
    stunRing(2.0f, 1.0f, 6.0f, 0.25f, -0.125f, 100, 1),
};

void zFXDorrelStun(const xVec3* position) {
    for (const xFXRing& record : sDorrelStunRing) {
        xFXRing* r = xFXRingCreate(position, &record);
        if (r == nullptr || r->lifetime == 0.0f)
            continue;
        // The records' changes are divided by the life: ring 2 grows by 5 / 1.5 in all.
        r->radiusRate /= r->lifetime;
        r->tiltRate /= r->lifetime;
        r->widthRate /= r->lifetime;
    }
}
