/*
 * Moves a popper rock along a straight zero-gravity line each frame, turns it against its velocity
 * with a tumble, and tests it against the player. On the first frame Update sets the line up from
 * HAZLobber's target, lengthened until it meets the level, and then samples it by elapsed time.
 * RockCollision ends the rock on player contact and EndOfLifespan ends it when its life runs out,
 * and both go through Burst. Burst spawns an impact hazard and gas puffs through the GasPuff hook,
 * which the trail also uses. Update reads the parabola without a null check, so Configure must
 * have secured it.
 */
#include "game/enemy/zNMEHazRock.h"

#include "core/collision/xCollide.h"
#include "core/entity/xEnt.h"
#include "core/math/xMath3.h"
#include "core/model/xModel.h"
#include "core/scene/xScene.h"
#include "game/scene/zScene.h"
#include "game/enemy/zNMEHazBlast.h"
#include "game/enemy/zNMESupport.h"
#include "game/player/zEntPlayerDamage.h"
#include "game/zGlobals.h"

#include <cmath>

namespace {

constexpr int32_t kImpact = 2;
constexpr uint32_t kFlags = 0x0E61B180;
constexpr float kSize = 0.3f;
constexpr float kTumble = 25.132741928100586f; // four turns a second, in radians
constexpr float kGasFrames = 3.0f;
constexpr int32_t kBurstPoints = 5;
const xVec3 kSpread = {0.75f, 0.5f, 0.75f};
const xVec3 kScale = {0.5f, 1.0f, 0.5f}; // PopRock::Render::vec_scale
const int32_t kGasKinds[] = {NPAR_TYP_POPGAS};

// The default for GasPuff: one trail emission of the emitter at the point along the direction.
void gasPuffEmit(const PopGasEmitter& gas, const xVec3& at, const xVec3& dir) {
    gas.PopRockTrail(&at, &dir);
}

// Start plus velocity times t, less half gravity times t squared in y.
xVec3 parabPoint(const xParabola& p, float t) {
    xVec3 r = p.initPos + p.initVel * t;
    r.y -= 0.5f * p.gravity * t * t;
    return r;
}

xVec3 modelPos(const zNMEHazard& h) {
    return h.model != nullptr && h.model->Mat != nullptr ? h.model->Mat->pos : h.pos;
}

} // namespace

namespace PopRock {

namespace FX {
// The trail emitter, also used for every puff of the burst.
const PopGasEmitter gasTrail = {{NPAR_TYP_POPGAS,
                                 0.55f,
                                 {0, 225, 100, 60},
                                 0.4f,
                                 1.0f,
                                 {0.0f, 0.0f, 0.0f},
                                 0.7853982f,
                                 99,
                                 0,
                                 2,
                                 0,
                                 0.0f,
                                 -1.0f,
                                 0.0f,
                                 0.0f,
                                 0.0f}};
} // namespace FX

// A replaceable hook: every puff, from the trail or a burst, goes through this pointer.
void (*GasPuff)(const PopGasEmitter&, const xVec3&, const xVec3&) = gasPuffEmit;

void HAZPopRock::ScenePostInit() {
    Stuff_PostInit();
    HAZ_InviteParticles(kGasKinds, 1);
}

// The flags are set before the checks, so a refused rock keeps them; the shadow is set up only
// after the parabola is secured.
int32_t HAZPopRock::Configure(zNMEHazard* h) {
    h->flags |= kFlags;
    if (StdModelSetup(h) == 0)
        return 0;
    zNMEHazardTypData& d = h->typdata;
    d.stagClasses = 1 | 2 | 4;
    d.parabola = NMEC_ParabolaReserve();
    if (d.parabola == nullptr)
        return 0;
    StdShadowSetup(h);
    // The flight time to the aim point, which Update's first frame divides the offset by to get
    // the velocity.
    h->remaining = 0.25f;
    d.kindF[0] = kSize;
    d.kindF[1] = kSize;
    d.radius = kSize;
    d.vel = {0.0f, 1.0f, 0.0f};
    return 1;
}

void HAZPopRock::Update(zNMEHazard* h, float dt) {
    if (h->flags & HAZ_FLAG_LIFE_OUT) {
        LaunchSound(h); // stops the held flight sound
        EndOfLifespan(h);
        return;
    }
    LaunchSound(h);
    zNMEHazardTypData& d = h->typdata;
    const float f = h->fraction;
    // The size ramps over the first quarter of the life fraction: fraction 0.1 with sizes 0.3 and
    // 0.5 gives 0.38. Configure sets both sizes to 0.3.
    d.radius = f <= 0.25f ? d.kindF[0] + 4.0f * f * (d.kindF[1] - d.kindF[0]) : d.kindF[1];
    xParabola& p = *d.parabola;
    if (h->flags & HAZ_FLAG_FIRSTFRAME) {
        const float t = h->remaining > 0.00001f ? h->remaining : 0.00001f;
        d.vel = (TargetGet(h) - h->pos) * (1.0f / t);
        // On past the aim point until the line meets the level, for 5 s at most.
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
        // remaining is not capped back to the aim time here, so the rock runs the whole line to
        // the level or to the extra 5 s.
        h->life = h->remaining;
    }
    const float since = h->life - h->remaining;
    const float age = since < h->life ? since : h->life;
    // Gravity was set to 0, so the position needs no y term.
    h->pos = p.initPos + p.initVel * age;
    d.vel = p.initVel;
    const float speed = std::sqrt(d.vel.x * d.vel.x + d.vel.y * d.vel.y + d.vel.z * d.vel.z);
    // A look matrix is built from the reversed velocity, then turned about its right axis by
    // elapsed time times kTumble: 0.125 s gives pi radians, half a turn.
    if (speed > 0.00001f && h->model != nullptr && h->model->Mat != nullptr) {
        const xVec3 back = d.vel * (-1.0f / speed);
        xMat3x3 look;
        xMat3x3LookVec(&look, &back);
        xMat3x3 tumble;
        xMat3x3RotC(&tumble, look.right.x, look.right.y, look.right.z,
                    (h->life - h->remaining) * kTumble);
        xMat3x3 both;
        xMat3x3Mul(&both, &look, &tumble);
        h->TypData_RotMatSet(&both);
    }
    RockCollision(h, dt);
    // The countdown in kind slot 0 decides when a puff goes out; the puff is emitted at the rock
    // along the model's forward axis, or world z without a matrix.
    if (HAZ_CountDown(*h, 0, dt, kGasFrames)) {
        const xVec3 at = h->model != nullptr && h->model->Mat != nullptr ? h->model->Mat->at
                                                                         : xVec3{0.0f, 0.0f, 1.0f};
        GasPuff(FX::gasTrail, h->pos, at);
    }
}

// Returns 1 after a player contact and 0 otherwise.
int32_t HAZPopRock::RockCollision(zNMEHazard* h, float dt) {
    const xEnt* player = globals.player.ent;
    zNMEHazardTypData& d = h->typdata;
    if (player != nullptr && h->ColTestCapsule(&player->bound, &h->pos, d.radius, &d.vel, dt, 1)) {
        if (h->flags & HAZ_FLAG_HURTS_PLAYER) {
            if (h->owner != nullptr)
                zEntPlayer_DamageNPCKnockBack(h->owner, 1, &h->pos,
                                              static_cast<ePlayerNMEDamage>(2));
            else
                zEntPlayer_Damage(nullptr, 1);
        }
        // The parabola's velocity at its end (gravity 0: the start velocity).
        xVec3 lead = d.parabola != nullptr ? d.parabola->initVel : d.vel;
        if (d.parabola != nullptr)
            lead.y -= d.parabola->gravity * d.parabola->maxTime;
        Burst(h, lead);
        h->flags |= HAZ_FLAG_DISCARD;
        return 1;
    }
    h->StaggeredCollide();
    return 0;
}

// A lobbed rock, whose line met the level, is snapped to the line's end and led by the contact
// normal. Otherwise the lead is the reversed end velocity normalised, or the model's up axis (else
// world up) when that velocity is near zero.
void HAZPopRock::EndOfLifespan(zNMEHazard* h) {
    const zNMEHazardTypData& d = h->typdata;
    xVec3 lead;
    if ((h->flags & HAZ_FLAG_LOBBED) && d.parabola != nullptr) {
        h->pos = parabPoint(*d.parabola, d.parabola->maxTime);
        h->PosSet(nullptr);
        lead = d.normal;
    } else {
        xVec3 v = d.parabola != nullptr ? d.parabola->initVel : d.vel;
        if (d.parabola != nullptr)
            v.y -= d.parabola->gravity * d.parabola->maxTime;
        const xVec3 back = v * -1.0f;
        const float len = std::sqrt(back.x * back.x + back.y * back.y + back.z * back.z);
        if (len > 0.00001f)
            lead = back * (1.0f / len);
        else
            lead = h->model != nullptr && h->model->Mat != nullptr ? h->model->Mat->up
                                                                   : xVec3{0.0f, 1.0f, 0.0f};
    }
    Burst(h, lead);
    h->flags |= HAZ_FLAG_DISCARD;
}

// The impact is owned like the rock and placed at the model position. A failed acquire or
// configure skips only the impact; the puffs still go out.
void HAZPopRock::Burst(zNMEHazard* h, const xVec3& lead) {
    if (zNMEHazard* impact = HAZ_Acquire()) {
        if (impact->ConfigHelper(kImpact) != 0) {
            impact->owner = h->owner;
            const xVec3 at = modelPos(*h);
            impact->Start(&at, -1.0f);
        }
    }
    const xVec3 dirs[7] = {lead,
                           {1.0f, 0.0f, 0.0f},
                           {-1.0f, 0.0f, 0.0f},
                           {0.0f, 1.0f, 0.0f},
                           {0.0f, -1.0f, 0.0f},
                           {0.0f, 0.0f, 1.0f},
                           {0.0f, 0.0f, -1.0f}};
    // Each of the five points is offset per axis by kSpread times (2r - 1), so r 0.75 on x gives
    // 0.375. Seven puffs go out at each point, one along lead and six along the world axes.
    for (int32_t i = 0; i < kBurstPoints; i++) {
        const float rx = NPAR_Random(), ry = NPAR_Random(), rz = NPAR_Random();
        const xVec3 p =
            h->pos + xVec3{kSpread.x * (2.0f * rx - 1.0f), kSpread.y * (2.0f * ry - 1.0f),
                           kSpread.z * (2.0f * rz - 1.0f)};
        for (const xVec3& dir : dirs)
            GasPuff(FX::gasTrail, p, dir);
    }
}

// Sets a model flag bit, alpha 0.67 and a scale of kScale times twice the radius before the common
// draw: radius 0.3 gives (0.3, 0.6, 0.3).
void HAZPopRock::Render(zNMEHazard* h) {
    if (h->model != nullptr) {
        h->model->Flags |= 0x4000;
        h->model->Alpha = 0.67f;
        h->model->Scale = kScale * (2.0f * h->typdata.radius);
    }
    Stuff_Render(h, -1.0f);
}

} // namespace PopRock
