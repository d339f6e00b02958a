/*
 * Drives the turret ball, a straight, gravity-free shot that reaches its target in the record's
 * remaining time or stops short where the level is in the way. It turns into the blast hazard
 * (type 42) on the player, on the level or at the end of its flight. Configure reserves the path
 * record. The first Update aims the path and checks it against the level once; later Updates place
 * the ball on it and test contacts. HAZ_FaceAlongNormal lines the blast up with the contact
 * normal.
 */
#include "game/enemy/zNMEHazTurret.h"

#include "core/collision/xCollide.h"
#include "core/entity/xEnt.h"
#include "core/math/xMath3.h"
#include "core/model/xModel.h"
#include "core/scene/xScene.h"
#include "game/scene/zScene.h"
#include "game/enemy/zNMEHazBlast.h"
#include "game/enemy/zNMESupport.h"
#include "game/fx/zFX.h"
#include "game/player/zEntPlayerDamage.h"
#include "game/zGlobals.h"

#include <cmath>

namespace {

constexpr int32_t kTurBoom = 42;
constexpr uint32_t kFlags = 0x0C61B380;
constexpr float kRadius = 0.35f;
constexpr float kSpiralTurns = 4.0f;
constexpr uint32_t kBubbles = 3;
constexpr float kBubbleFrames = 5.0f;
const xVec3 kScale = {1.0f, 1.0f, 1.0f}; // TurBall::Render::vec_scale

void bubbleTrailEmit(const xVec3& from, const xVec3& to, uint32_t n) {
    zFX_SpawnBubbleTrail(&from, &to, n, nullptr, nullptr);
}

// The point at time t: initPos + initVel t, with y lowered by g t^2 / 2.
xVec3 parabPoint(const xParabola& p, float t) {
    xVec3 r = p.initPos + p.initVel * t;
    r.y -= 0.5f * p.gravity * t * t;
    return r;
}

} // namespace

namespace TurBall {
namespace Shadow {
const HAZShadowProps shadPropData = {0.4f, 20.0f, 0.35f, 15.0f, -1, 0.3f};
} // namespace Shadow

// Called through a pointer so the trail emitter can be replaced.
void (*BubbleTrail)(const xVec3&, const xVec3&, uint32_t) = bubbleTrailEmit;

void HAZTurBall::ScenePrepare() {
    HAZBasic::ScenePrepare();
    shadprops = &Shadow::shadPropData;
}

int32_t HAZTurBall::Configure(zNMEHazard* h) {
    h->flags |= kFlags;
    if (StdModelSetup(h) == 0)
        return 0;
    zNMEHazardTypData& d = h->typdata;
    d.stagClasses = 1 | 2 | 4;
    d.parabola = NMEC_ParabolaReserve();
    if (d.parabola == nullptr)
        return 0;
    StdShadowSetup(h);
    h->remaining = 0.25f;
    d.kindF[0] = kRadius;
    d.kindF[1] = kRadius;
    d.radius = kRadius;
    d.vel = {0.0f, 1.0f, 0.0f};
    return 1;
}

void HAZTurBall::Update(zNMEHazard* h, float dt) {
    zNMEHazardTypData& d = h->typdata;
    const float f = h->fraction;
    d.radius = f > 0.1f ? d.kindF[1] : d.kindF[0] + 10.0f * f * (d.kindF[1] - d.kindF[0]);
    if (h->flags & HAZ_FLAG_LIFE_OUT) {
        LaunchSound(h); // stops the held flight sound
        EndOfLifespan(h);
        return;
    }
    xParabola& p = *d.parabola;
    if (h->flags & HAZ_FLAG_FIRSTFRAME) {
        // The time is floored at 0.00001 s so a zero remaining time cannot divide by zero. The
        // velocity covers the distance to the target in that time.
        const float t = h->remaining > 0.00001f ? h->remaining : 0.00001f;
        d.vel = (TargetGet(h) - h->pos) * (1.0f / t);
        LaunchSound(h);
        const float flight = h->remaining;
        // The path is swept 5 s past the target. With no hit the flight keeps its planned length;
        // a hit sooner ends it there, so a 0.25 s shot meeting the level at 0.1 s ends at 0.1 s.
        h->remaining += 5.0f;
        p.initPos = h->pos;
        p.initVel = d.vel;
        p.gravity = 0.0f;
        p.minTime = h->remaining < 0.0f ? h->remaining : 0.0f;
        p.maxTime = h->remaining;
        // The whole straight path, and 5 s past the target, against the level once.
        xCollis c = {};
        const xEnv* env = globals.sceneCur != nullptr ? globals.sceneCur->env : nullptr;
        if (env != nullptr && xParabolaHitsEnv(&p, env, &c) != 0) {
            h->flags |= HAZ_FLAG_LOBBED;
            d.normal = c.norm;
            p.maxTime = c.dist;
            h->remaining = c.dist;
        } else {
            h->flags &= ~HAZ_FLAG_LOBBED;
            d.normal = {0.0f, 1.0f, 0.0f};
        }
        // The lesser of contact time and planned flight. Life takes it too, so the fraction
        // reaches 1 at the contact or the target.
        h->remaining = h->remaining < flight ? h->remaining : flight;
        h->life = h->remaining;
        p.maxTime = h->remaining;
    }
    const float since = h->life - h->remaining;
    // Time since launch, clamped to the life, so the ball rests at the end point.
    const float t = since < h->life ? since : h->life;
    h->pos = parabPoint(p, t);
    d.vel = p.initVel;
    d.vel.y -= p.gravity * t;
    LobOrientSpiral(h, kSpiralTurns);
    // The trail follows the ball as it was before the contact test: a ball that turned into a
    // blast stands at the same place, and one whose blast failed is a cleared record.
    const xVec3 at = h->pos;
    const xVec3 vel = d.vel;
    TurProjCollision(h, dt);
    if (HAZ_CountDown(*h, 0, dt, kBubbleFrames)) {
        // The trail reaches back five frames of motion: speed 12 at dt 1/60 ends 1 unit behind.
        const xVec3 behind = at - vel * (5.0f * dt);
        BubbleTrail(at, behind, kBubbles);
    }
}

int32_t HAZTurBall::TurProjCollision(zNMEHazard* h, float dt) {
    const xEnt* player = globals.player.ent;
    zNMEHazardTypData& d = h->typdata;
    // Damage only when the hurt flag is set, with knock-back kind 2 from an owner and plain
    // without one; the ball becomes the blast either way.
    if (player != nullptr && h->ColTestCapsule(&player->bound, &h->pos, d.radius, &d.vel, dt, 1)) {
        if (h->flags & HAZ_FLAG_HURTS_PLAYER) {
            if (h->owner != nullptr)
                zEntPlayer_DamageNPCKnockBack(h->owner, 1, &h->pos,
                                              static_cast<ePlayerNMEDamage>(2));
            else
                zEntPlayer_Damage(nullptr, 1);
        }
        ReconBoom(h);
        return 1;
    }
    h->StaggeredCollide();
    return 0;
}

void HAZTurBall::EndOfLifespan(zNMEHazard* h) {
    const zNMEHazardTypData& d = h->typdata;
    // A ball whose path met the level, and which hit nothing solid on the way, is put on the
    // contact point before the blast.
    if ((h->flags & HAZ_FLAG_LOBBED) && (h->flags & HAZ_FLAG_HIT_SOLID) == 0 &&
        d.parabola != nullptr)
        h->pos = parabPoint(*d.parabola, d.parabola->maxTime);
    ReconBoom(h);
}

int32_t HAZTurBall::ReconBoom(zNMEHazard* h) {
    // Taken before Reconfigure so the blast can still be turned to the contact normal afterwards.
    const xVec3 n = h->typdata.normal;
    // Reconfigure keeps the owner, the listener and the position, and tells the listener.
    if (h->Reconfigure(kTurBoom) == 0)
        return 0;
    // A zero normal leaves the blast's orientation as configured.
    if (h->model != nullptr && h->model->Mat != nullptr &&
        (n.x != 0.0f || n.y != 0.0f || n.z != 0.0f)) {
        xMat4x3& m = *h->model->Mat;
        HAZ_FaceAlongNormal(n, &m.right, &m.up, &m.at);
    }
    h->life = h->remaining;
    // Life takes the blast's remaining time. The first-frame flag makes the blast run its
    // first-frame work on its next update.
    h->flags |= HAZ_FLAG_STARTED | HAZ_FLAG_FIRSTFRAME;
    return 1;
}

void HAZTurBall::Render(zNMEHazard* h) {
    const float r = h->typdata.radius;
    if (h->model != nullptr) {
        h->model->Flags |= 0x4000;
        h->model->Alpha = 1.0f;
        h->model->Scale = kScale * r;
    }
    Stuff_Render(h, 2.5f * r);
}

} // namespace TurBall

void HAZ_FaceAlongNormal(const xVec3& n, xVec3* right, xVec3* up, xVec3* at) {
    // n x (1, 1, 1), perpendicular to n. It vanishes when n's three components are equal, and then
    // n x (1, 0, 0) is used; a zero n ends at (0, 0, 1). For n = (0, 1, 0), at = (1, 0, -1)/sqrt
    // 2.
    xVec3 a = {n.y - n.z, n.z - n.x, n.x - n.y};
    float len = std::sqrt(a.x * a.x + a.y * a.y + a.z * a.z);
    if (!(len > 0.00001f)) {
        a = {0.0f, n.z, -n.y}; // n x (1, 0, 0)
        len = std::sqrt(a.y * a.y + a.z * a.z);
    }
    a = len > 0.00001f ? a * (1.0f / len) : xVec3{0.0f, 0.0f, 1.0f};
    *up = n;
    *at = a;
    xVec3Cross(right, up, at);
}
