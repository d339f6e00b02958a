/*
 * Drives a reflected shot through one of two flights each frame. Update asks HomingOwner whether
 * the hazard's owner is an enemy, then moves the shot by Upd_OwnerHoming, which steps toward that
 * enemy's bound centre and damages it on arrival. Otherwise it uses Upd_Ballistic, which lays a
 * straight zero-gravity parabola to the target on the first frame and samples it by age. Both
 * paths keep the hazard's life and remaining time, and the radius ramp, ring timer and ribbon
 * joint countdown in Update read the age from them. ScenePostInit must run before Configure, since
 * it finds the trail texture and fills the shared ribbon configuration that Configure hands to
 * each new ribbon. CollideResponse cuts the straight flight short at a sweep hit and passes on Hit
 * or damage.
 */
#include "game/enemy/zNMEHazReflect.h"

#include "core/base/xBase.h"
#include "core/base/xBaseKind.h"
#include "core/collision/xCollide.h"
#include "core/collision/xSweptSphere.h"
#include "core/entity/xEnt.h"
#include "core/model/xModel.h"
#include "core/pack/xST.h"
#include "core/scene/xScene.h"
#include "game/scene/zScene.h"
#include "core/str/xString.h"
#include "core/util/xUtil.h"
#include "game/enemy/zNMEHazBlast.h"
#include "game/enemy/zNMECommon.h"
#include "game/enemy/zNMESupport.h"
#include "game/event/zEvent.h"
#include "game/fx/zFX.h"
#include "game/player/zEntPlayerDamage.h"
#include "game/zGlobals.h"
#include "host/gfx/hostRwRaster.h"

#include <cmath>

namespace {

constexpr uint32_t kFlags = 0x19280;
constexpr float kSize = 0.75f;
constexpr float kLife = 0.35f;
constexpr float kSpiralTurns = 4.0f;
constexpr float kHomingSpeed = 75.0f;
constexpr float kStrikeRange = 0.45f;
constexpr int32_t kDamageKind = 13;
constexpr uint32_t kEventHit = 58;
constexpr uint32_t kTextureType = xFourCC('R', 'W', 'T', 'X');
const int32_t kParticles[] = {NPAR_TYP_PLASMA, NPAR_TYP_RINGS, NPAR_TYP_MACHRINGS};

// The default for Ring: forwards the position and axis to the emitter's EmitRing, with the same
// fixed trailing arguments on every call.
void ringEmit(const OrientEmitter& e, const xVec3& at, const xVec3& axis) {
    e.EmitRing(&at, &axis, -100000.0f, 1.0f, -1);
}

// Start plus velocity times t, less half gravity times t squared in y: initPos (0,0,0), initVel
// (2,4,0), gravity 2 and t 1 give (2,3,0).
xVec3 parabPoint(const xParabola& p, float t) {
    xVec3 r = p.initPos + p.initVel * t;
    r.y -= 0.5f * p.gravity * t * t;
    return r;
}

// Prefers the model matrix's position, which can differ from h.pos, and falls back to h.pos when
// there is no model or matrix.
xVec3 modelPos(const zNMEHazard& h) {
    return h.model != nullptr && h.model->Mat != nullptr ? h.model->Mat->pos : h.pos;
}

// Eight keyed nodes from 0 to 1 for the flight stream's emitter, matching the count 8 given in
// machRings.
const OrientCurve kMachCurve[8] = {
    {0.0f, 255, 0, 0, 255, 0.5f},   {0.15f, 255, 0, 0, 255, 0.8f},   {0.3f, 255, 0, 255, 255, 1.1f},
    {0.45f, 0, 0, 255, 255, 1.3f},  {0.6f, 0, 255, 255, 127, 1.45f}, {0.75f, 0, 255, 0, 127, 1.6f},
    {0.9f, 255, 255, 0, 127, 1.7f}, {1.0f, 240, 240, 100, 0, 1.75f},
};
const OrientCurve kBoomCurve[8] = {
    {0.0f, 255, 0, 0, 255, 0.25f},   {0.15f, 255, 0, 0, 255, 0.5f},  {0.3f, 255, 0, 255, 225, 1.0f},
    {0.45f, 0, 0, 255, 225, 2.0f},   {0.6f, 0, 255, 255, 200, 1.0f}, {0.75f, 0, 255, 0, 150, 0.5f},
    {0.9f, 255, 255, 0, 100, 0.25f}, {1.0f, 240, 240, 0, 0, 0.0f},
};
// The trail's four nodes, with the last field easing from 1 down to 0 across node positions 0 to
// 1.
const xFXRibbon::curve_node kRibbonCurve[4] = {
    {0.0f, 255, 255, 255, 255, 1.0f},
    {0.2f, 255, 255, 255, 255, 1.0f},
    {0.6f, 255, 255, 255, 255, 0.4f},
    {1.0f, 255, 255, 255, 255, 0.0f},
};

// The trail's texture, found at post-init, and the configuration every trail shares.
RwTexture* sRibbonTexture = nullptr;
xFXRibbon::config_type sRibbonConfig = {};

// Fills the shared configuration from a RibData. rib.blend 0 picks one blend destination and any
// other value the other. Flag bit 4 is added only for blend 2. The raster comes from the texture
// ScenePostInit found, or is null when none was found.
void buildConfig(const Reflect::RibData& rib) {
    xFXRibbon::config_type& c = sRibbonConfig;
    c.life_time = rib.lifeTime;
    c.blend_src = 5;
    c.blend_dst = rib.blend == 0 ? 6 : 2;
    c.pivot = rib.pivot;
    c.flags = 1 | (rib.blend == 2 ? 4u : 0u);
    c.curve = rib.curve;
    c.curve_size = rib.curveCount;
    c.raster = sRibbonTexture != nullptr ? sRibbonTexture->raster : nullptr;
}

} // namespace

namespace Reflect {

namespace FX_Par {
// The flight stream's emitter, aimed along the model's forward axis by Update whenever its ring
// timer runs out.
const OrientEmitter machRings = {NPAR_TYP_MACHRINGS,
                                 0,
                                 0,
                                 0,
                                 0.0f,
                                 0.0f,
                                 0.0f,
                                 1.0f,
                                 1.0f,
                                 0.25f,
                                 0.1f,
                                 0.9f,
                                 32,
                                 0.25f,
                                 0.0f,
                                 1,
                                 0,
                                 0.0f,
                                 0.0f,
                                 1.0f,
                                 0.0f,
                                 0.0f,
                                 0.0f,
                                 0.0f,
                                 0.0f,
                                 {0.0f, 0.0f, 0.0f},
                                 kMachCurve,
                                 8,
                                 1.0f,
                                 1.0f};
} // namespace FX_Par
namespace FX_Boom {
// The burst emitter, emitted once along each of six axes when the shot's life runs out.
const OrientEmitter boomRings = {NPAR_TYP_RINGS,
                                 0,
                                 1,
                                 2,
                                 0.0f,
                                 0.0f,
                                 10.0f,
                                 1.0f,
                                 0.4f,
                                 0.25f,
                                 0.1f,
                                 0.9f,
                                 32,
                                 1.0f,
                                 0.0f,
                                 1,
                                 0,
                                 0.0f,
                                 0.0f,
                                 3.0f,
                                 3.0f,
                                 0.0f,
                                 2.0f,
                                 -5.0f,
                                 0.0f,
                                 {0.0f, 0.0f, 0.0f},
                                 kBoomCurve,
                                 8,
                                 1.0f,
                                 2.0f};
} // namespace FX_Boom
namespace Ribbon {
// Enabled, blend 0, no refresh. A joint interval of -1 puts in a joint every frame, each with
// joint life 1 and a size of 1.5 times the shot's radius.
const RibData rib_reflect = {1, 0, 0, "fx_rainbow", kRibbonCurve, 4, 0.3f, 0.5f, -1, 1.0f, 1.5f};
} // namespace Ribbon

// A replaceable hook: Update emits every ring through this pointer, so swapping it redirects every
// ring the shot makes.
void (*Ring)(const OrientEmitter&, const xVec3&, const xVec3&) = ringEmit;

// Clears the texture first, so a scene without the asset leaves trails off. It takes the asset
// found by the hashed name only when the lookup reports a non-zero size. Only after that does it
// build the configuration, which reads the texture's raster, and ask for the three particle kinds.
void HAZReflect::ScenePostInit() {
    Stuff_PostInit();
    sRibbonTexture = nullptr;
    const RibData& rib = Ribbon::rib_reflect;
    if (rib.textureName != nullptr && rib.textureName[0] != '\0') {
        uint32_t size = 0;
        void* t = xSTFindAssetOfType(xStrHash(rib.textureName), kTextureType, &size);
        sRibbonTexture = size != 0 ? static_cast<RwTexture*>(t) : nullptr;
    }
    buildConfig(rib);
    HAZ_InviteParticles(kParticles, 3);
}

// The flags are set before the checks, so a hazard refused with 0 still carries them.
int32_t HAZReflect::Configure(zNMEHazard* h) {
    h->flags |= kFlags;
    if (StdModelSetup(h) == 0)
        return 0;
    zNMEHazardTypData& d = h->typdata;
    d.stagClasses = 1 | 2 | 4;
    d.parabola = NMEC_ParabolaReserve();
    if (d.parabola == nullptr)
        return 0;
    // The trail: left out without a free ribbon or without its texture.
    const RibData& rib = Ribbon::rib_reflect;
    if (rib.enabled != 0 && sRibbonTexture != nullptr) {
        d.ribbons[0] = zFXRibbonPoolNew();
        if (d.ribbons[0] != nullptr)
            d.ribbons[0]->set_config(&sRibbonConfig);
    }
    // The joint countdown starts at 0, so the first Update inserts a joint at once.
    d.kindW3 = 0;
    h->remaining = kLife;
    d.kindF[0] = kSize;
    d.kindF[1] = kSize;
    d.radius = kSize;
    d.vel = {0.0f, 1.0f, 0.0f};
    // A negative ring timer makes the first Update emit a ring at once.
    HAZ_SetKindFloat(*h, 0, -1.0f);
    return 1;
}

zNMECommon* HAZReflect::HomingOwner(const zNMEHazard* h) {
    xBase* o = h->owner;
    // An enemy is known by its kind row: only then is its bound read and its damage called.
    if (o == nullptr || o->kind == nullptr || (o->kind->flags & XKIND_ENTITY) == 0)
        return nullptr;
    xEnt* ent = reinterpret_cast<xEnt*>(o);
    // An entity that is not an enemy also gives null, which sends the shot on its straight flight.
    return zNMECommonIsEnemy(ent) ? zNMECommonFromEnt(ent) : nullptr;
}

// Movement runs first, so the radius, the end burst, the collision test and the trail below all
// see this frame's position and times.
void HAZReflect::Update(zNMEHazard* h, float dt) {
    zNMEHazardTypData& d = h->typdata;
    zNMECommon* owner = HomingOwner(h);
    if (owner != nullptr)
        Upd_OwnerHoming(h, owner, dt);
    else
        Upd_Ballistic(h, dt);
    const float since = h->life - h->remaining;
    const float age = since > 0.0f ? since : 0.0f;
    // Age is floored at 0, and the radius ramps linearly from kindF[0] to kindF[1] over the first
    // 0.1 s: at age 0.05 with sizes 0.5 and 1 it is 0.75, and afterwards it stays at kindF[1].
    // Configure sets both sizes to 0.75, so only sizes set from outside make it change.
    d.radius = age >= 0.1f ? d.kindF[1] : d.kindF[0] + (age / 0.1f) * (d.kindF[1] - d.kindF[0]);
    // Once the life has run out the frame ends after the burst: no collision test, stream ring or
    // trail joint.
    if (h->flags & HAZ_FLAG_LIFE_OUT) {
        LaunchSound(h); // stops the held flight sound
        const xVec3 at = modelPos(*h);
        if (h->model != nullptr && h->model->Mat != nullptr) {
            const xMat4x3& m = *h->model->Mat;
            // One ring along each signed axis of the model matrix; without a matrix there is no
            // burst.
            const xVec3 axes[6] = {m.right, m.right * -1.0f, m.up, m.up * -1.0f,
                                   m.at,    m.at * -1.0f};
            for (const xVec3& a : axes)
                Ring(FX_Boom::boomRings, at, a);
        }
        return;
    }
    if (h->flags & HAZ_FLAG_FIRSTFRAME) {
        if (owner != nullptr)
            h->flags &= ~HAZ_FLAG_TIMED; // a homing reflection lives until it strikes
        LaunchSound(h);
    }
    LobOrientSpiral(h, kSpiralTurns);
    // Only the straight flight tests the player and sweeps the world; a homing shot is settled in
    // Upd_OwnerHoming alone.
    if (owner == nullptr) {
        const xEnt* player = globals.player.ent;
        // A capsule hit on the player deals one unit only when the hurt flag is set, and it always
        // discards the shot; without a hit the staggered sweeps run instead.
        if (player != nullptr &&
            h->ColTestCapsule(&player->bound, &h->pos, d.radius, &d.vel, dt, 1)) {
            if (h->flags & HAZ_FLAG_HURTS_PLAYER)
                zEntPlayer_Damage(nullptr, 1);
            h->flags |= HAZ_FLAG_DISCARD;
        } else {
            h->StaggeredCollide();
        }
    }
    // The ring timer lives in kind float 0. With dt equal to the frame time f, the stored -1 emits
    // a ring and stores 0, the next frame stores -f, and the frame after that emits again.
    float timer = HAZ_KindFloat(*h, 0);
    if (timer < 0.0f) {
        timer = HAZ_FrameTime();
        const xVec3 axis = h->model != nullptr && h->model->Mat != nullptr
                               ? h->model->Mat->at
                               : xVec3{0.0f, 0.0f, 1.0f};
        Ring(FX_Par::machRings, h->pos, axis);
    }
    timer -= dt;
    HAZ_SetKindFloat(*h, 0, timer < -1.0f ? -1.0f : timer);
    // The trail's joint step.
    const RibData& rib = Ribbon::rib_reflect;
    if (d.ribbons[0] != nullptr) {
        // kindW3 holds the countdown as unsigned bits; casting back to signed lets negative values
        // such as -1 survive the round trip.
        int32_t countdown = static_cast<int32_t>(d.kindW3) - 1;
        // At zero or below, a joint goes in and the countdown reloads from jointInterval. With an
        // interval of -1 it never turns positive, so every frame adds a joint.
        if (countdown <= 0) {
            countdown = rib.jointInterval;
            // With refresh set, the shared configuration is rebuilt and reapplied at each joint.
            if (rib.refresh != 0) {
                buildConfig(rib);
                d.ribbons[0]->set_config(&sRibbonConfig);
            }
            const xVec3 up = h->model != nullptr && h->model->Mat != nullptr
                                 ? h->model->Mat->up
                                 : xVec3{0.0f, 1.0f, 0.0f};
            // The joint sits at the shot and is oriented by the model's up axis, with a size of
            // the current radius times sizeFactor.
            d.ribbons[0]->insert(h->pos, up, d.radius * rib.sizeFactor, rib.jointLife, 0);
        }
        d.kindW3 = static_cast<uint32_t>(countdown);
    }
}

// Steps toward the owner's bound centre at kHomingSpeed without overshooting. At dt 1/60 a step is
// 1.25 units, cut down to the distance when the shot is closer than that.
void HAZReflect::Upd_OwnerHoming(zNMEHazard* h, zNMECommon* owner, float dt) {
    const xVec3 target = xBoundCenter(owner->ent.bound);
    const xVec3 from = modelPos(*h);
    const xVec3 diff = target - from;
    const float dist = std::sqrt(diff.x * diff.x + diff.y * diff.y + diff.z * diff.z);
    // A near-zero distance falls back to the camera's forward axis, so the direction never divides
    // by zero.
    const xVec3 dir = dist > 0.00001f ? diff * (1.0f / dist) : globals.camera.mat.at;
    // Within kStrikeRange the enemy takes damage kind kDamageKind, credited to the player entity
    // when there is one, and the shot is ended and discarded.
    if (dist < kStrikeRange) {
        h->remaining = 0.0f;
        const xBase* source = globals.player.ent != nullptr ? &globals.player.ent->base : nullptr;
        owner->Damage(kDamageKind, source, &dir, -1, 1);
        h->flags |= HAZ_FLAG_DISCARD | HAZ_FLAG_LIFE_OUT;
    } else {
        // Otherwise remaining and life are pinned at 0.5 and 1, which holds fraction at 0.5 every
        // frame, so the life never runs out while homing.
        h->remaining = 0.5f;
        h->life = 1.0f;
        const float f = 1.0f - h->remaining / h->life;
        h->fraction = f < 0.0f ? 0.0f : (f > 1.0f ? 1.0f : f);
    }
    h->typdata.vel = dir * kHomingSpeed;
    const float reach = kHomingSpeed * dt;
    const float step = reach < dist ? reach : dist;
    // The step starts from the model position, not h->pos.
    h->pos = from + dir * step;
    h->PosSet(nullptr);
}

// Gravity is set to 0 here, so the parabola is a straight line: start plus velocity times age.
void HAZReflect::Upd_Ballistic(zNMEHazard* h, float) {
    zNMEHazardTypData& d = h->typdata;
    if (d.parabola == nullptr)
        return;
    xParabola& p = *d.parabola;
    if (h->flags & HAZ_FLAG_FIRSTFRAME) {
        // The velocity is the offset to the target divided by the flight time, floored at 0.00001
        // s: a target 7 units away with 0.35 s left gives 20 units a second.
        const float t = h->remaining > 0.00001f ? h->remaining : 0.00001f;
        d.vel = (TargetGet(h) - h->pos) * (1.0f / t);
        const float flight = h->remaining;
        // The line is extended 5 s past the target and tested against the level. A hit cuts the
        // time to the contact and marks the shot lobbed, keeping the contact normal.
        h->remaining += 5.0f;
        p.initPos = h->pos;
        p.initVel = d.vel;
        p.gravity = 0.0f;
        p.minTime = h->remaining < 0.0f ? h->remaining : 0.0f;
        p.maxTime = h->remaining;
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
        // The time is then capped back to the original flight, so the shot ends at the target or
        // earlier at the level: 0.35 s with a wall at 0.2 gives a life of 0.2.
        h->remaining = h->remaining < flight ? h->remaining : flight;
        h->life = h->remaining;
    }
    const float since = h->life - h->remaining;
    // Age is clamped to life, so the position never passes the end of the line.
    const float age = since < h->life ? since : h->life;
    h->pos = parabPoint(p, age);
    d.vel = p.initVel;
    d.vel.y -= p.gravity * age;
}

void HAZReflect::CollideResponse(zNMEHazard* h, int32_t cls, const xSweptSphere* sweep,
                                 float time) {
    if (sweep == nullptr || (cls & (8 | 16)) != 0)
        return;
    zNMEHazardTypData& d = h->typdata;
    const float since = h->life - h->remaining;
    const float age = since < h->life ? since : h->life;
    // The flight is cut to the sweep time when that is sooner, and life is rebuilt as the age so
    // far plus what remains, so the age keeps running from the same point: age 0.1 and a hit at
    // 0.05 give a life of 0.15.
    if (time < h->remaining)
        h->remaining = time;
    h->life = age + h->remaining;
    if (d.parabola != nullptr) {
        // The parabola's end and the impact point move to the new end time.
        d.parabola->maxTime = h->life;
        d.impact = parabPoint(*d.parabola, h->life);
    }
    d.normal = sweep->hit_norm;
    xEnt* ent = sweep->hit_ent;
    const uint8_t bt = ent != nullptr && ent->base.kind != nullptr ? ent->base.kind->baseType : 0;
    // Anything but a simple object, including no entity at all, counts as a solid hit.
    if (ent == nullptr || bt != BT_SIMPLE_OBJECT)
        h->flags |= HAZ_FLAG_HIT_SOLID;
    // Classes 1 and 2 send the Hit event from the owner to the struck entity, with 1 as the first
    // parameter. Class 4 damages an enemy the same way the homing strike does.
    if ((cls & (1 | 2)) != 0 && ent != nullptr) {
        const float param[4] = {1.0f, 0.0f, 0.0f, 0.0f};
        zEntEvent(h->owner, 0, &ent->base, kEventHit, param, xParamWidget::none(), 0,
                  FORCE_EVENT_ALWAYS);
    } else if ((cls & 4) != 0 && zNMECommonIsEnemy(ent)) {
        const xVec3 dir = sweep->hit_norm * -1.0f;
        const xBase* source = globals.player.ent != nullptr ? &globals.player.ent->base : nullptr;
        zNMECommonFromEnt(ent)->Damage(kDamageKind, source, &dir, -1, 1);
    }
    // Clearing the stagger classes stops any further sweeps for this shot.
    d.stagClasses = 0;
}

} // namespace Reflect
