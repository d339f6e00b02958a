/*
 * Spit-style hazard kinds: blobs lobbed along a parabola that turn into puddles where they land,
 * growing and shrinking puddles and splats that slip and hurt the player, spawn balls that trail a
 * ribbon, and a spawn growth that gives off notes and smoke. HAZ_SpitKind maps a type number to
 * one static instance of each kind. Configure sets a record's flags, model and sizes. Update on
 * the record's first frame (HAZ_FLAG_FIRSTFRAME) solves the arc once through arcFirstFrame, and
 * later frames follow it with arcFly. At the end of its life a blob reconfigures the same record
 * as a puddle. Every particle, ring and fragment emission goes through the replaceable Spit hook
 * pointers.
 */
#include "game/enemy/zNMEHazSpit.h"

#include "core/base/xBase.h"
#include "core/base/xBaseKind.h"
#include "core/collision/xBound.h"
#include "core/collision/xCollide.h"
#include "core/collision/xSweptSphere.h"
#include "core/entity/xEnt.h"
#include "core/fx/xFXRibbon.h"
#include "core/math/xMath3.h"
#include "core/math/xRand.h"
#include "core/model/xModel.h"
#include "core/pack/xST.h"
#include "core/snd/xSndMgr.h"
#include "core/str/xString.h"
#include "core/util/xUtil.h"
#include "game/enemy/zMODSupport.h"
#include "game/enemy/zNMECommon.h"
#include "game/enemy/zNMEHazBlast.h"
#include "game/enemy/zNMEHazTurret.h"
#include "game/enemy/zNMEMsg.h"
#include "game/enemy/zNMEParFX.h"
#include "game/enemy/zNMESupport.h"
#include "game/fx/zFX.h"
#include "game/player/zEntPlayer.h"
#include "game/player/zEntPlayerDamage.h"
#include "game/scene/zScene.h"
#include "game/zGlobals.h"
#include "host/gfx/hostRwRaster.h"

#include <cmath>
#include <cstring>

namespace {

constexpr float kPi = 3.1415927f;
// Hazard type number passed to ConfigHelper for the splash left where a fling blob hits or ends.
constexpr int32_t kWetImpact = 3;
// Puddle type a frogfish blob becomes; HAZ_SpitKind maps 21 to the second puddle instance.
constexpr int32_t kFrogPuddle = 21;
// Fragment row passed to Spit::Fragments for the frogfish blob's phlegm.
constexpr int32_t kFragPhlegm = 2;
constexpr uint32_t kTextureType = xFourCC('R', 'W', 'T', 'X');
constexpr uint32_t kSceneB401 = xFourCC('B', '4', '0', '1');
// SlipAndHurt raises the player's slip time to at least this value, in seconds.
constexpr float kSlipTime = 4.0f; // Supple::PlyrSlip::tym_slippery
const xVec3 kUnit = {1.0f, 1.0f, 1.0f};
// Halves the model's height against its width, so a puddle lies flat on its surface.
const xVec3 kFlat = {1.0f, 0.5f, 1.0f}; // the puddle's and splat's vec_scale

float clamp01(float v) {
    return v < 0.0f ? 0.0f : (v > 1.0f ? 1.0f : v);
}
// Smoothstep on [0, 1]: 0 gives 0, 0.5 gives 0.5 and 1 gives 1, with zero slope at both ends.
float smooth(float u) {
    return 3.0f * u * u - 2.0f * u * u * u;
}
float length(const xVec3& v) {
    return std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
}

// Position on the arc at time t, with gravity pulling along -y. Example: initPos.y 0, initVel.y 5,
// gravity 10, t 1 gives y = 5 - 5 = 0.
xVec3 parabPoint(const xParabola& p, float t) {
    xVec3 r = p.initPos + p.initVel * t;
    r.y -= 0.5f * p.gravity * t * t;
    return r;
}
// Time derivative of parabPoint: the y speed falls by gravity x t, and x and z keep their initial
// speed.
xVec3 parabVel(const xParabola& p, float t) {
    xVec3 v = p.initVel;
    v.y -= p.gravity * t;
    return v;
}

// Uses the rendered model's matrix position when there is one; otherwise falls back to the
// record's own position.
xVec3 modelPos(const zNMEHazard& h) {
    return h.model != nullptr && h.model->Mat != nullptr ? h.model->Mat->pos : h.pos;
}

// In "B401" spit does not outlast a cutscene or the player's control being taken.
bool b401Quiet() {
    // In any other scene, or with no scene loaded, spit is never cut short here.
    if (globals.sceneCur == nullptr || globals.sceneCur->sceneID != kSceneB401)
        return false;
    return globals.cmgr != nullptr || globals.player.controlOwner != 0;
}

// Zeroes the handle after stopping, so a second call does nothing.
void stopSound(zNMEHazard& h) {
    if (h.typdata.sound != 0) {
        xSndMgrStop(h.typdata.sound);
        h.typdata.sound = 0;
    }
}

// The lobbed flight's first frame: the launch velocity reaching the target under gravity g
// in the remaining life, the arc 5 s past it traced once against the level. Returns the
// flight time the launcher gave.
float arcFirstFrame(zNMEHazard& h, float g) {
    zNMEHazardTypData& d = h.typdata;
    const float flight = h.remaining;
    // The floor stops a zero or negative flight time from dividing by zero; it then gives a very
    // large launch speed instead.
    const float t = h.remaining > 0.00001f ? h.remaining : 0.00001f;
    // Horizontal speed covers the distance in time t, and y gets 0.5 g t extra to cancel the drop.
    // Example: from the origin to (10,0,0) with t 2 and g 3, vel = (5, 3, 0), and at t 2 y = 3*2 -
    // 0.5*3*4 = 0, which is the target.
    d.vel = (HAZLobber::TargetGet(&h) - h.pos) * (1.0f / t);
    d.vel.y += 0.5f * g * t;
    // The extra 5 s lets the trace find ground beyond the target when the target is in mid-air.
    h.remaining += 5.0f;
    xParabola& p = *d.parabola;
    p.initPos = h.pos;
    p.initVel = d.vel;
    p.gravity = g;
    // minTime stays 0 unless remaining is still negative after the extra 5 s.
    p.minTime = h.remaining < 0.0f ? h.remaining : 0.0f;
    p.maxTime = h.remaining;
    xCollis c = {};
    const xEnv* env = globals.sceneCur != nullptr ? globals.sceneCur->env : nullptr;
    // On a hit the contact's dist is used as the arc time of the landing: the flight ends there,
    // and the contact normal is kept for orienting the puddle.
    if (env != nullptr && xParabolaHitsEnv(&p, env, &c) != 0) {
        h.flags |= HAZ_FLAG_LOBBED;
        d.normal = c.norm;
        p.maxTime = c.dist;
        h.remaining = c.dist;
    } else {
        h.flags &= ~HAZ_FLAG_LOBBED;
        d.normal = {0.0f, 1.0f, 0.0f};
    }
    // life is reset so that life - remaining counts flight time from this frame on, which arcFly
    // relies on.
    h.life = h.remaining;
    // The time from before the extension and the cut, which SpawnBall uses to fly past the
    // landing.
    return flight;
}

void arcFly(zNMEHazard& h) {
    zNMEHazardTypData& d = h.typdata;
    // Elapsed flight time is capped at life. Example: life 2.4 and remaining 1.0 give t 1.4.
    const float since = h.life - h.remaining;
    const float t = since < h.life ? since : h.life;
    h.pos = parabPoint(*d.parabola, t);
    d.vel = parabVel(*d.parabola, t);
}

// A sweep of classes 1 and 2 that meets the level itself (no entity) on an arc whose trace
// met the level: the first frame traced the whole arc against the same geometry, so this is
// that landing, met early by the sweep's wider look ahead, not something solid on the way.
bool landingMet(const zNMEHazard& h, int32_t cls, const xSweptSphere* sweep) {
    return (h.flags & HAZ_FLAG_LOBBED) != 0 && (cls == 1 || cls == 2) && sweep != nullptr &&
           sweep->hit_ent == nullptr;
}

// A wet impact (type 3) where the blob ended, on behalf of its owner.
void wetImpact(xBase* owner, const xVec3& at) {
    // An empty pool or a failed ConfigHelper silently leaves no splash.
    zNMEHazard* w = HAZ_Acquire();
    if (w == nullptr || w->ConfigHelper(kWetImpact) == 0)
        return;
    w->owner = owner;
    // Started with the lifetime its own Configure set.
    w->Start(&at, w->remaining);
}

// The fragments' velocity off a surface of normal n: 0.1 x (v.x, v.y - 2 v.y n.y^2, v.z).
xVec3 fragVel(const xVec3& v, const xVec3& n) {
    // Example: v (2,-10,0) against n (0,1,0) gives y = -10 + 20 = 10, so fragments leave at (0.2,
    // 1, 0), bounced up and cut to a tenth.
    return {0.1f * v.x, 0.1f * (v.y - 2.0f * v.y * n.y * n.y), 0.1f * v.z};
}

// Blast damage to the enemies round the centre and Hit to the world objects, from an owner
// that is an enemy by its kind; another owner's burst reaches the objects as nobody's.
void puddleBurst(zNMEHazard& h) {
    // The owner is treated as an entity only when zNMECommonIsEnemy accepts it; otherwise the
    // burst is ownerless.
    xEnt* ent = h.owner != nullptr && zNMECommonIsEnemy(reinterpret_cast<xEnt*>(h.owner))
                    ? reinterpret_cast<xEnt*>(h.owner)
                    : nullptr;
    const float r = h.typdata.radius;
    // Enemies are hurt only with friendly fire set and an enemy owner that zNMECommonFromEnt
    // resolves.
    if ((h.flags & HAZ_FLAG_FRIENDLY_FIRE) && ent != nullptr)
        if (zNMECommon* bomber = zNMECommonFromEnt(ent))
            zNMEMsg_AreaNMEExplode(bomber, r, &h.pos, -1.0f);
    if (h.flags & HAZ_FLAG_HURTS_OBJECTS)
        zNMEMsg_ExplodeObjects(ent, r, h.pos);
}

// A sphere of the hazard's current radius is tested against the player's bound; it is false when
// there is no player entity.
bool playerTouched(const zNMEHazard& h) {
    const xEnt* p = globals.player.ent;
    return p != nullptr && xSphereHitsBound(h.pos, h.typdata.radius, p->bound);
}

// The scroll speeds live on the type's shared uvinfo, so each Configure sets them for every record
// of that type. Without an atomic or a uv copy, only this record's scroll flag is cleared.
void uvScroll(zNMEHazardType& t, zNMEHazard& h, float u, float v) {
    HAZUVAnimInfo* uv = t.uvinfo;
    if (uv == nullptr || uv->atomic == nullptr || uv->uvCopy == nullptr) {
        h.flags &= ~HAZ_FLAG_UVSCROLL;
        return;
    }
    uv->speedU = u;
    uv->speedV = v;
}

// ---- Emitter settings ----------------------------------------------------------------------

constexpr PuffEmitter puff(en_npartyp kind, float life, uint8_t r, uint8_t g, uint8_t b,
                           uint8_t a, float endSize, float peakSize, float rise, int8_t count,
                           float spread, float speed) {
    // Only the listed arguments vary: rise becomes the y of the vector slot, and the remaining
    // slots are fixed at 1, 0, 0 and 0.
    return PuffEmitter{kind,  life,  {r, g, b, a},       endSize, peakSize, {0.0f, rise, 0.0f},
                       1.0f,  0,     0,                  count,   0,        spread,
                       speed};
}

// Trail puffs for the three fling variants, indexed by FlingBlob's variant (0, 1, 2 for types 16,
// 17, 18).
const PuffEmitter spitTrail_DE =
    puff(NPAR_TYP_TARTAR_DESERT, 0.45f, 220, 200, 140, 120, 0.1f, 0.35f, 0.5f, 1, 0.3f, 0.4f);
const PuffEmitter spitTrail_TR =
    puff(NPAR_TYP_TARTAR_TRENCH, 0.45f, 150, 210, 120, 120, 0.1f, 0.35f, 0.5f, 1, 0.3f, 0.4f);
const PuffEmitter spitTrail_JK =
    puff(NPAR_TYP_TARTAR_JUNK, 0.45f, 180, 170, 200, 120, 0.1f, 0.35f, 0.5f, 1, 0.3f, 0.4f);
const PuffEmitter frogTrail =
    puff(NPAR_TYP_DUST, 0.5f, 170, 200, 110, 140, 0.1f, 0.4f, 0.3f, 1, 0.3f, 0.4f);
// Puddle vapors per puddle variant, four per emission, indexed by Puddle's variant.
const PuffEmitter spitVapors_DE =
    puff(NPAR_TYP_TARTAR_DESERT, 0.8f, 230, 215, 160, 90, 0.2f, 0.6f, 0.8f, 4, 0.6f, 0.5f);
const PuffEmitter spitVapors_TR =
    puff(NPAR_TYP_TARTAR_TRENCH, 0.8f, 160, 220, 130, 90, 0.2f, 0.6f, 0.8f, 4, 0.6f, 0.5f);
const PuffEmitter spitVapors_JK =
    puff(NPAR_TYP_TARTAR_JUNK, 0.8f, 190, 180, 210, 90, 0.2f, 0.6f, 0.8f, 4, 0.6f, 0.5f);
// Unlike the others it has a negative rise, and it emits six per shot.
const PuffEmitter iceCreamParticles =
    puff(NPAR_TYP_DUST, 0.6f, 255, 235, 240, 200, 0.05f, 0.2f, -1.0f, 6, 0.3f, 1.5f);

// Three keys each, matching the key_count of 3 that mkExhaust fixes.
const ExhaustCurve kNoteKeys[] = {
    {0.0f, 255, 255, 255, 0, 0.5f},
    {0.2f, 255, 255, 255, 255, 1.0f},
    {1.0f, 255, 255, 255, 0, 0.8f},
};
const ExhaustCurve kSmokeKeys[] = {
    {0.0f, 200, 200, 200, 0, 0.5f},
    {0.3f, 180, 180, 180, 150, 1.0f},
    {1.0f, 160, 160, 160, 0, 1.8f},
};

constexpr ExhaustEmitter mkExhaust(en_npartyp kind, const ExhaustCurve* keys, float size,
                                 int32_t count, float radius, float axial) {
    // key_count is fixed at 3, so any keys array passed in must hold at least three entries.
    return ExhaustEmitter{.kind = kind,
                          .contact = 0,
                          .linear = 1,
                          .gravity = 0.0f,
                          .drag = 0.5f,
                          .spin = 1.0f,
                          .width = size,
                          .height = size,
                          .contact_radius = 0.0f,
                          .contact_lo = 0.0f,
                          .contact_hi = 0.0f,
                          .vis_threshold = 0,
                          .life_base = 0.6f,
                          .life_range = 0.3f,
                          .count_base = count,
                          .count_range = 2,
                          .radius_base = radius,
                          .radius_range = 0.1f,
                          .axial_base = axial,
                          .axial_range = 0.25f,
                          .radial_base = 0.8f,
                          .radial_range = 0.4f,
                          .axial_acc = 0.0f,
                          .radial_acc = -0.5f,
                          .wind = {0.0f, 0.0f, 0.0f},
                          .keys = keys,
                          .key_count = 3,
                          .alpha_scale = 1.0f,
                          .size_scale = 1.0f};
}

// ---- The default outlets -------------------------------------------------------------------

void puffEmit(const PuffEmitter& e, const xVec3& at, const xVec3& dir, int32_t ring) {
    // A nonzero ring emits an impact ring at the point and ignores dir; zero emits one footstroke
    // along dir.
    if (ring != 0)
        e.ImpactRing(&at, nullptr);
    else
        e.Footstroke(&at, &dir);
}
void ringEmit(const ExhaustEmitter& e, const xVec3& at, const xVec3& axis) {
    // The lower bound of -100000 and scale 1 are passed unchanged for every ring.
    e.EmitRing(&at, &axis, -100000.0f, 1.0f, -1, nullptr);
}

} // namespace

namespace Spit {

// Hook pointers holding the default outlets; assigning another function reroutes every emission in
// this file.
void (*Puff)(const PuffEmitter&, const xVec3&, const xVec3&, int32_t) = puffEmit;
void (*Ring)(const ExhaustEmitter&, const xVec3&, const xVec3&) = ringEmit;
void (*Fragments)(int32_t, xModelInstance*, const xVec3*) = HAZ_ShrapnelLaunch;

// Slip time is raised to at least kSlipTime and is never shortened. With the supple module loaded,
// its slip-gas flag is set with a timer of -1.
void SlipAndHurt(xBase* owner, const xVec3& at) {
    zPlayerGlobals& p = globals.player;
    if (p.slipTime < kSlipTime)
        p.slipTime = kSlipTime;
    p.slipFriction = Supple::PlyrSlip::fac_plyrfric;
    if (g_mod_supple != nullptr) {
        g_mod_supple->flg_supple |= NME_SUPPLE_SLIPGAS;
        g_mod_supple->tmr_gas = -1.0f;
    }
    xVec3 from = at;
    // One point of damage: knockback away from the point when there is an owner, or plain damage
    // without one.
    if (owner != nullptr)
        zEntPlayer_DamageNPCKnockBack(owner, 1, &from, static_cast<ePlayerNMEDamage>(2));
    else
        zEntPlayer_Damage(nullptr, 1);
}

// The model's up is the given vector, at is the third axis from HAZ_FaceAlongNormal, and right is
// up x at. Without a model or matrix nothing changes.
void OrientPuddle(xModelInstance* model, const xVec3& up, const xVec3& n) {
    if (model == nullptr || model->Mat == nullptr)
        return;
    xVec3 r, u, a;
    HAZ_FaceAlongNormal(n, &r, &u, &a); // a: the normal's perpendicular, fixed for (k, k, k)
    xMat4x3& m = *model->Mat;
    m.up = up;
    m.at = a;
    xVec3Cross(&m.right, &m.up, &m.at);
}

} // namespace Spit

// ---- Fling blobs -----------------------------------------------------------------------------

namespace FlingBlob {
namespace Shadow {
// Installed as every fling type's shadprops in ScenePrepare.
const HAZShadowProps shadPropData = {0.4f, 20.0f, 0.35f, 15.0f, -1, 0.3f};
} // namespace Shadow

namespace {
// Trail puffs leave 0.35 behind the blob along its model's at axis.
const xVec3 vec_emitOffset = {0.0f, 0.0f, -0.35f};
constexpr float kGravity = 3.0f;
constexpr uint32_t kFlags = 0x0D71B380;
const PuffEmitter* const trails[3] = {&spitTrail_DE, &spitTrail_TR, &spitTrail_JK};
int32_t variant(int32_t type) {
    // Types 16-18 give 0-2; any other type falls back to variant 0.
    return type >= 16 && type <= 18 ? type - 16 : 0;
}
} // namespace

void HAZFlingBlob::ScenePrepare() {
    HAZBasic::ScenePrepare();
    shadprops = &Shadow::shadPropData;
}

void HAZFlingBlob::ScenePostInit() {
    HAZBasic::ScenePostInit();
    const int32_t kinds[3] = {5, 6, 7};
    HAZ_InviteParticles(kinds, 3);
}

int32_t HAZFlingBlob::Configure(zNMEHazard* h) {
    // The flags go on before model setup, so they stay set even when Configure fails.
    h->flags |= kFlags;
    if (StdModelSetup(h) == 0)
        return 0;
    zNMEHazardTypData& d = h->typdata;
    d.stagClasses = 1 | 2 | 4;
    // Configure fails when no parabola can be reserved, because arcFirstFrame and arcFly
    // dereference it.
    d.parabola = NMEC_ParabolaReserve();
    if (d.parabola == nullptr)
        return 0;
    StdShadowSetup(h);
    // Default flight time and start and end radius; the launcher may change remaining before the
    // first Update.
    h->remaining = 0.25f;
    d.kindF[0] = d.kindF[1] = d.radius = 0.35f;
    d.vel = {0.0f, 1.0f, 0.0f};
    uvScroll(*this, *h, 0.0f, -2.0f);
    return 1;
}

// Steps run in order: the B401 cut, the end of life, sound, radius growth, arc set-up on the first
// frame, flight, facing, player hit and trail.
void HAZFlingBlob::Update(zNMEHazard* h, float dt) {
    if (b401Quiet()) {
        h->flags |= HAZ_FLAG_DISCARD;
        stopSound(*h);
        return;
    }
    if (h->flags & HAZ_FLAG_LIFE_OUT) {
        LaunchSound(h); // stops the held flight sound
        EndOfLifespan(h);
        return;
    }
    LaunchSound(h);
    zNMEHazardTypData& d = h->typdata;
    const float f = h->fraction;
    // Radius grows linearly from kindF[0] to kindF[1] over the first quarter of life. Example:
    // kindF 0.2 and 0.6 at fraction 0.125 give 0.2 + 0.5 x 0.4 = 0.4.
    d.radius = f > 0.25f ? d.kindF[1] : d.kindF[0] + 4.0f * f * (d.kindF[1] - d.kindF[0]);
    if (h->flags & HAZ_FLAG_FIRSTFRAME)
        arcFirstFrame(*h, kGravity);
    arcFly(*h);
    h->OrientToDir(&d.vel, 0);
    const int32_t v = variant(type);
    // Collision comes after the arc step, so the test uses this frame's position and velocity.
    if (BlobCollision(h, dt) != 0)
        return; // the record is discarded
    // A trail puff is made only when countdown slot 0 comes due and a model matrix exists to place
    // it.
    if (HAZ_CountDown(*h, 0, dt, 3.0f) && h->model != nullptr && h->model->Mat != nullptr) {
        const xMat4x3& m = *h->model->Mat;
        const xVec3 at = h->pos + m.right * vec_emitOffset.x + m.up * vec_emitOffset.y +
                         m.at * vec_emitOffset.z;
        Spit::Puff(*trails[v], at, m.at, 0);
    }
}

void HAZFlingBlob::CollideResponse(zNMEHazard* h, int32_t cls, const xSweptSphere* sweep,
                                   float time) {
    // Landing contacts are ignored, so the blob flies on to the arc's end, where EndOfLifespan
    // lays the puddle; anything else goes to the base response.
    if (!landingMet(*h, cls, sweep))
        HAZBasic::CollideResponse(h, cls, sweep, time);
}

int32_t HAZFlingBlob::BlobCollision(zNMEHazard* h, float dt) {
    const xEnt* player = globals.player.ent;
    zNMEHazardTypData& d = h->typdata;
    // Capsule test from the current position along vel over dt. A miss runs the staggered level
    // collision and returns 0.
    if (player == nullptr || !h->ColTestCapsule(&player->bound, &h->pos, d.radius, &d.vel, dt, 1)) {
        h->StaggeredCollide();
        return 0;
    }
    if (h->flags & HAZ_FLAG_HURTS_PLAYER)
        Spit::SlipAndHurt(h->owner, h->pos);
    wetImpact(h->owner, modelPos(*h));
    if (d.parabola != nullptr) {
        // Fragments leave with the velocity at the arc's end, bounced off flat ground.
        const xVec3 s = fragVel(parabVel(*d.parabola, d.parabola->maxTime), {0.0f, 1.0f, 0.0f});
        // Row 3 + variant gives rows 3-5 for the three fling types.
        Spit::Fragments(3 + variant(type), h->model, &s);
    }
    h->flags |= HAZ_FLAG_DISCARD;
    return 1;
}

// A landed blob moves to the arc's end and uses the traced normal; it lies sideways only when it
// hit something solid. A blob that did not land uses the reverse of its end velocity, falling back
// to the model's up and then to world up.
void HAZFlingBlob::EndOfLifespan(zNMEHazard* h) {
    zNMEHazardTypData& d = h->typdata;
    const int32_t row = 3 + variant(type);
    int32_t sideways = 1;
    if (d.parabola != nullptr) {
        const xVec3 v = parabVel(*d.parabola, d.parabola->maxTime);
        xVec3 n;
        if (h->flags & HAZ_FLAG_LOBBED) {
            const xVec3 end = parabPoint(*d.parabola, d.parabola->maxTime);
            h->PosSet(&end);
            n = d.normal;
            sideways = (h->flags & HAZ_FLAG_HIT_SOLID) != 0;
        } else {
            const float len = length(v);
            n = len > 0.00001f ? v * (-1.0f / len)
                : h->model != nullptr && h->model->Mat != nullptr ? h->model->Mat->up
                                                                  : xVec3{0.0f, 1.0f, 0.0f};
        }
        const xVec3 s = fragVel(v, n);
        Spit::Fragments(row, h->model, &s);
    }
    // The splash keeps the blob's place and owner, also when the puddle cannot be made and
    // the record is cleared.
    xBase* const owner = h->owner;
    const xVec3 at = modelPos(*h);
    // The fling type plus 4 maps 16-18 onto puddles 20-22.
    ReconBlob(h, sideways);
    wetImpact(owner, at);
}

int32_t HAZFlingBlob::ReconBlob(zNMEHazard* h, int32_t sideways) {
    // The normal is read before Reconfigure sets the record up as another type.
    const xVec3 n = h->typdata.normal;
    if (h->Reconfigure(type + 4) == 0)
        return 0;
    // An all-zero normal means none is known: sideways puddles fall back to world up, and upright
    // ones keep the new model's orientation.
    const bool zero = n.x == 0.0f && n.y == 0.0f && n.z == 0.0f;
    if (sideways)
        Spit::OrientPuddle(h->model, {1.0f, 0.0f, 0.0f}, zero ? xVec3{0.0f, 1.0f, 0.0f} : n);
    else if (!zero)
        Spit::OrientPuddle(h->model, n, n);
    // life and the flags are reset so the puddle counts its own life and runs its first-frame
    // check.
    h->life = h->remaining;
    h->flags |= HAZ_FLAG_STARTED | HAZ_FLAG_FIRSTFRAME;
    return 1;
}

void HAZFlingBlob::Render(zNMEHazard* h) {
    if (h->model != nullptr) {
        h->model->Flags |= 0x4000;
        // Scale is 7 x radius on every axis. Example: radius 0.35 gives 2.45.
        h->model->Alpha = 0.25f;
        h->model->Scale = kUnit * (7.0f * h->typdata.radius);
    }
    Stuff_Render(h, -1.0f);
}

} // namespace FlingBlob

// ---- Frogfish blobs --------------------------------------------------------------------------

namespace FrogFishBlob {

namespace {
// Stronger than the fling's 3, so the same flight time needs a higher lob. With t 1, vel.y gains
// 2.5 instead of 1.5.
constexpr float kGravity = 5.0f;
constexpr uint32_t kFlags = 0x0D61B380;
// Phlegm fragments with no velocity; nothing is emitted without a model.
void phlegm(xModelInstance* model) {
    const xVec3 none = {0.0f, 0.0f, 0.0f};
    if (model != nullptr)
        Spit::Fragments(kFragPhlegm, model, &none);
}
} // namespace

void HAZFrogFishBlob::ScenePostInit() {
    HAZBasic::ScenePostInit();
    const int32_t kinds[1] = {2};
    HAZ_InviteParticles(kinds, 1);
}

int32_t HAZFrogFishBlob::Configure(zNMEHazard* h) {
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
    d.kindF[0] = d.kindF[1] = d.radius = 0.35f;
    d.vel = {0.0f, 1.0f, 0.0f};
    return 1;
}

void HAZFrogFishBlob::Update(zNMEHazard* h, float dt) {
    zNMEHazardTypData& d = h->typdata;
    const float f = h->fraction;
    // Unlike the fling blob, radius is updated before the end-of-life check, and there is no B401
    // cut and no sound.
    d.radius = f > 0.25f ? d.kindF[1] : d.kindF[0] + 4.0f * f * (d.kindF[1] - d.kindF[0]);
    if (h->flags & HAZ_FLAG_LIFE_OUT) {
        EndOfLifespan(h);
        return;
    }
    if (h->flags & HAZ_FLAG_FIRSTFRAME)
        arcFirstFrame(*h, kGravity);
    arcFly(*h);
    h->OrientToDir(&d.vel, 0);
    const xEnt* player = globals.player.ent;
    if (player != nullptr && h->ColTestCapsule(&player->bound, &h->pos, d.radius, &d.vel, dt, 1)) {
        if (h->flags & HAZ_FLAG_HURTS_PLAYER)
            Spit::SlipAndHurt(h->owner, h->pos);
        // The phlegm starts from the lasso's model, which only the second character has.
        phlegm(globals.lasso.model);
        h->flags |= HAZ_FLAG_DISCARD;
        return;
    }
    // Only a miss on the player reaches the level collision and the trail.
    h->StaggeredCollide();
    if (HAZ_CountDown(*h, 0, dt, 3.0f) && h->model != nullptr && h->model->Mat != nullptr)
        Spit::Puff(frogTrail, h->pos, h->model->Mat->at, 0);
}

void HAZFrogFishBlob::CollideResponse(zNMEHazard* h, int32_t cls, const xSweptSphere* sweep,
                                      float time) {
    if (!landingMet(*h, cls, sweep))
        HAZBasic::CollideResponse(h, cls, sweep, time);
}

void HAZFrogFishBlob::EndOfLifespan(zNMEHazard* h) {
    const zNMEHazardTypData& d = h->typdata;
    // A landed blob that hit nothing solid becomes a frog puddle and stays alive; every other end
    // discards the record after the phlegm.
    if ((h->flags & HAZ_FLAG_LOBBED) && d.parabola != nullptr) {
        const xVec3 end = parabPoint(*d.parabola, d.parabola->maxTime);
        h->PosSet(&end);
        phlegm(h->model);
        if ((h->flags & HAZ_FLAG_HIT_SOLID) == 0) {
            ReconBlob(h);
            return;
        }
    } else {
        phlegm(h->model);
    }
    h->flags |= HAZ_FLAG_DISCARD;
}

int32_t HAZFrogFishBlob::ReconBlob(zNMEHazard* h) {
    const xVec3 n = h->typdata.normal;
    if (h->Reconfigure(kFrogPuddle) == 0)
        return 0;
    // Up and at both take the landing normal; a zero normal leaves the new model's orientation.
    if (n.x != 0.0f || n.y != 0.0f || n.z != 0.0f)
        Spit::OrientPuddle(h->model, n, n);
    h->life = h->remaining;
    h->flags |= HAZ_FLAG_STARTED | HAZ_FLAG_FIRSTFRAME;
    return 1;
}

void HAZFrogFishBlob::Render(zNMEHazard* h) {
    if (h->model != nullptr) {
        h->model->Flags |= 0x4000;
        h->model->Alpha = 0.35f;
        h->model->Scale = kUnit * (7.0f * h->typdata.radius);
    }
    Stuff_Render(h, -1.0f);
}

} // namespace FrogFishBlob

// ---- Puddles ---------------------------------------------------------------------------------

namespace Puddle {

// Per-puddle-variant alpha used when a glow flag is set; without one the base is 1.
const float alphaBase[3] = {0.025f, 0.115f, 0.025f};

namespace {
constexpr uint32_t kFlags = 0x0D10B180;
const PuffEmitter* const vapors[3] = {&spitVapors_DE, &spitVapors_TR, &spitVapors_JK};
int32_t variant(int32_t type) {
    // Types 20-22 give 0-2; any other type falls back to 0.
    return type >= 20 && type <= 22 ? type - 20 : 0;
}
} // namespace

// Three phases: it grows s to e up to fraction 0.1, eases e to m (three quarters of the way from
// s) until 0.9, then shrinks m to s. Example: s 0.1 and e 1.25 give m 0.9625; fraction 0.05 gives
// 0.675, 0.5 gives 1.10625, and 1 gives 0.1.
float Radius(float s, float e, float f) {
    const float m = s + 0.75f * (e - s);
    if (f <= 0.1f)
        return s + (e - s) * smooth(f / 0.1f);
    if (f < 0.9f)
        return e + (m - e) * smooth(clamp01((f - 0.1f) / 0.8f));
    return m + (s - m) * smooth(clamp01((f - 0.9f) / 0.1f));
}

void HAZPuddle::ScenePostInit() {
    HAZBasic::ScenePostInit();
    const int32_t kinds[3] = {5, 6, 7};
    HAZ_InviteParticles(kinds, 3);
}

int32_t HAZPuddle::Configure(zNMEHazard* h) {
    h->flags |= kFlags;
    if (StdModelSetup(h) == 0)
        return 0;
    zNMEHazardTypData& d = h->typdata;
    // 2.25 s of life, with the radius going from 0.1 up to 1.25.
    h->remaining = 2.25f;
    d.kindF[0] = 0.1f;
    d.kindF[1] = 1.25f;
    d.radius = 0.1f;
    uvScroll(*this, *h, 0.3f, 0.0f);
    return 1;
}

void HAZPuddle::Update(zNMEHazard* h, float dt) {
    if (b401Quiet()) {
        h->flags |= HAZ_FLAG_DISCARD;
        stopSound(*h);
        return;
    }
    if (h->flags & HAZ_FLAG_LIFE_OUT) {
        LaunchSound(h);
        return;
    }
    LaunchSound(h);
    // A model up.y below 0.86 means the surface tilts more than about 30.7 degrees from level.
    if ((h->flags & HAZ_FLAG_FIRSTFRAME) && h->model != nullptr && h->model->Mat != nullptr &&
        h->model->Mat->up.y < 0.86f) {
        // Not lying on roughly level ground: unseen, burstless and soon gone.
        h->kindW[1] = 1;
        h->flags &= ~HAZ_FLAG_VISIBLE;
        h->remaining = h->life = 0.87f;
        // With remaining equal to 0.87 this gives a fraction of 0 for this frame.
        h->fraction = clamp01(1.0f - h->remaining / 0.87f);
    }
    zNMEHazardTypData& d = h->typdata;
    const float f = h->fraction;
    d.radius = Radius(d.kindF[0], d.kindF[1], f);
    // The hit note goes out once per puddle through BLAST_TOLD, but SlipAndHurt runs on every
    // frame the player touches it.
    if (playerTouched(*h)) {
        if ((h->flags & HAZ_FLAG_BLAST_TOLD) == 0 && h->notify != nullptr)
            h->notify->Notify(HAZ_NOTE_HIT_PLAYER, h);
        h->flags |= HAZ_FLAG_BLAST_TOLD;
        if (h->flags & HAZ_FLAG_HURTS_PLAYER)
            Spit::SlipAndHurt(h->owner, h->pos);
    }
    // One burst, only for a puddle with an owner, once past half its life.
    if (h->kindW[1] == 0 && h->owner != nullptr && f > 0.5f) {
        h->kindW[1] = 1;
        h->flags |= HAZ_FLAG_ONESHOT;
        puddleBurst(*h);
    }
    // Vapor rings stop in the last tenth of life.
    if (HAZ_CountDown(*h, 0, dt, 3.0f) && f < 0.9f && h->model != nullptr &&
        h->model->Mat != nullptr)
        Spit::Puff(*vapors[variant(type)], h->pos, h->model->Mat->at, 1);
}

// Alpha is base x 0.12 until fraction 0.9, then falls linearly to 0 at 1. Example: variant 1 with
// a glow flag gives 0.0138, and half that at 0.95.
float HAZPuddle::Alpha(const zNMEHazard* h) const {
    const float a = (h->flags & (HAZ_FLAG_GLOW_OPAQUE | HAZ_FLAG_GLOW_BLEND)) != 0
                        ? alphaBase[variant(h->type)]
                        : 1.0f;
    const float f = h->fraction;
    if (f < 0.9f)
        return a * 0.12f;
    return a * (0.12f - 0.12f * clamp01((f - 0.9f) / 0.1f));
}

void HAZPuddle::Render(zNMEHazard* h) {
    if (h->model != nullptr) {
        h->model->Flags |= 0x4000;
        h->model->Alpha = Alpha(h);
        // Example: radius 1.25 gives a scale of (5, 2.5, 5).
        h->model->Scale = kFlat * (4.0f * h->typdata.radius);
    }
    Stuff_Render(h, -1.0f);
}

} // namespace Puddle

// ---- Ice-cream splats ------------------------------------------------------------------------

namespace IceCreamSplat {

// It grows s to e over the first 15% of life, holds e, then shrinks back to s over the last 10%.
// Example: s 0.1 and e 0.4 at fraction 0.075 give 0.25.
float Radius(float s, float e, float f) {
    if (f <= 0.15f)
        return s + (e - s) * smooth(f / 0.15f);
    if (f >= 0.9f)
        return e + (s - e) * smooth(clamp01((f - 0.9f) / 0.1f));
    return e;
}

void HAZIceCreamSplat::ScenePostInit() {
    HAZBasic::ScenePostInit();
    const int32_t kinds[1] = {2};
    HAZ_InviteParticles(kinds, 1);
}

int32_t HAZIceCreamSplat::Configure(zNMEHazard* h) {
    h->flags |= 0x9180;
    if (StdModelSetup(h) == 0)
        return 0;
    zNMEHazardTypData& d = h->typdata;
    h->remaining = 2.25f;
    d.kindF[0] = 0.1f;
    d.kindF[1] = 0.4f;
    d.radius = 0.1f;
    return 1;
}

void HAZIceCreamSplat::Update(zNMEHazard* h, float dt) {
    LaunchSound(h); // none for this type; a held sound stops in the grace frame
    zNMEHazardTypData& d = h->typdata;
    const float f = h->fraction;
    d.radius = Radius(d.kindF[0], d.kindF[1], f);
    // A splat notifies once on touch but never calls SlipAndHurt.
    if (playerTouched(*h)) {
        if ((h->flags & HAZ_FLAG_BLAST_TOLD) == 0 && h->notify != nullptr)
            h->notify->Notify(HAZ_NOTE_HIT_PLAYER, h);
        h->flags |= HAZ_FLAG_BLAST_TOLD;
    }
    // Past half life with an owner it sets kindW[1] and ONESHOT once; it never calls puddleBurst.
    if (h->kindW[1] == 0 && h->owner != nullptr && f > 0.5f) {
        h->kindW[1] = 1;
        h->flags |= HAZ_FLAG_ONESHOT;
    }
    // Particles come only in the first 15% of life.
    if (HAZ_CountDown(*h, 0, dt, 3.0f) && f < 0.15f && h->model != nullptr &&
        h->model->Mat != nullptr)
        Spit::Puff(iceCreamParticles, h->pos, h->model->Mat->at, 1);
}

void HAZIceCreamSplat::Render(zNMEHazard* h) {
    const float f = h->fraction;
    if (h->model != nullptr) {
        h->model->Flags |= 0x4000;
        // Fully opaque until fraction 0.9, then fading linearly to 0 at 1.
        h->model->Alpha = f < 0.9f ? 1.0f : 1.0f - clamp01((f - 0.9f) / 0.1f);
        h->model->Scale = kFlat * (4.0f * h->typdata.radius);
    }
    Stuff_Render(h, -1.0f);
}

} // namespace IceCreamSplat

// ---- Spawn balls -----------------------------------------------------------------------------

namespace SpawnBall {

namespace Ribbon {
// Seven nodes, matching the curve_size of 7 set in Configure.
const xFXRibbon::curve_node curvedata[7] = {
    {0.0f, 255, 150, 255, 255, 0.0f}, {0.2f, 255, 255, 0, 255, 1.0f},
    {0.3f, 0, 255, 255, 200, 1.5f},   {0.4f, 100, 255, 155, 225, 0.8f},
    {0.6f, 255, 155, 100, 200, 1.2f}, {0.8f, 100, 100, 255, 92, 0.6f},
    {1.0f, 0, 200, 255, 0, 0.0f},
};
} // namespace Ribbon

namespace {
constexpr float kGravity = 10.0f;
constexpr uint32_t kFlags = 0x01019280;
// Looked up by name hash in ScenePostInit.
const char* const kTrailTexture = "fx_spawn_trail";
constexpr float kRibbonLife = 0.75f;
constexpr float kJointLife = 1.0f;
constexpr int32_t kJointInterval = 1;
// One raster and one config shared by all four spawn-ball types. Each Configure rewrites ribConfig
// with the same values and hands its address to the new ribbon.
RwRaster* trailRaster = nullptr;
xFXRibbon::config_type ribConfig = {};

// Reads kindW3 as a signed count of calls left until the next ribbon joint.
int32_t& jointCount(const zNMEHazard& h) {
    return *reinterpret_cast<int32_t*>(const_cast<uint32_t*>(&h.typdata.kindW3));
}
} // namespace

void HAZSpawnBall::ScenePostInit() {
    HAZBasic::ScenePostInit();
    // Reset on every scene; a missing or empty asset leaves ribbons drawn with a null raster.
    trailRaster = nullptr;
    uint32_t size = 0;
    void* t = xSTFindAssetOfType(xStrHash(kTrailTexture), kTextureType, &size);
    if (t != nullptr && size != 0)
        trailRaster = static_cast<RwTexture*>(t)->raster;
}

int32_t HAZSpawnBall::Configure(zNMEHazard* h) {
    h->flags |= kFlags;
    if (StdModelSetup(h) == 0)
        return 0;
    // Visibility is forced on after model setup.
    h->flags |= HAZ_FLAG_VISIBLE;
    zNMEHazardTypData& d = h->typdata;
    d.stagClasses = 0;
    d.parabola = NMEC_ParabolaReserve();
    if (d.parabola == nullptr)
        return 0;
    StdShadowSetup(h);
    // A pool that has no ribbon left gives a ball with no trail, and Configure still succeeds.
    d.ribbons[0] = zFXRibbonPoolNew();
    if (d.ribbons[0] != nullptr) {
        // Blend mode 2: source alpha / one with the additive (glow) flag.
        ribConfig = {};
        ribConfig.life_time = kRibbonLife;
        ribConfig.blend_src = 5;
        ribConfig.blend_dst = 2;
        ribConfig.pivot = 0.5f;
        ribConfig.flags = 1 | 4;
        ribConfig.curve = Ribbon::curvedata;
        ribConfig.curve_size = 7;
        ribConfig.raster = trailRaster;
        d.ribbons[0]->set_config(&ribConfig);
    }
    h->remaining = 0.25f;
    d.kindF[0] = 0.35f;
    d.kindF[1] = 0.75f;
    d.radius = 0.35f;
    d.vel = {0.0f, 1.0f, 0.0f};
    return 1;
}

void HAZSpawnBall::Update(zNMEHazard* h, float dt) {
    zNMEHazardTypData& d = h->typdata;
    const float f = h->fraction;
    // Radius grows linearly over the first 15% of life, since 20/3 is 1/0.15. Example: fraction
    // 0.075 gives 0.35 + 0.5 x 0.4 = 0.55.
    d.radius = f > 0.15f ? d.kindF[1] : d.kindF[0] + (20.0f / 3.0f) * f * (d.kindF[1] - d.kindF[0]);
    if (h->flags & HAZ_FLAG_FIRSTFRAME) {
        // The arc is traced for its contact normal only: the ball flies through the level for
        // its whole flight time.
        const float flight = arcFirstFrame(*h, kGravity);
        // This replaces the cut made by the trace, while LOBBED and the normal it set stay on the
        // record.
        h->remaining = h->life = flight;
    }
    arcFly(*h);
    LobOrientSpiral(h, 1.0f);
    if (d.ribbons[0] != nullptr)
        RibbonUpdate(h, d.ribbons[0], dt);
    if (HAZ_CountDown(*h, 0, dt, 3.0f))
        DisperseBubWake(h, d.radius, &d.vel, 16);
}

void HAZSpawnBall::RibbonUpdate(const zNMEHazard* h, xFXRibbon* rib, float) {
    int32_t& c = jointCount(*h);
    // With an interval of 1, once the count reaches 0 or below it is reset to 1, so each later
    // call inserts a joint.
    c--;
    if (c > 0)
        return;
    c = kJointInterval;
    if (h->model == nullptr || h->model->Mat == nullptr)
        return;
    const float turns = 4.5f * h->fraction;
    // The fractional turn is mapped to an angle in [-pi, pi). Example: fraction 0.5 gives 2.25
    // turns, a = -pi/2 and dir = -up.
    const float a = 2.0f * kPi * (turns - std::floor(turns)) - kPi;
    const xMat4x3& m = *h->model->Mat;
    const xVec3 dir = m.right * std::cos(a) + m.up * std::sin(a);
    // Each joint is as wide as the ball's radius and lives 1 s.
    rib->insert(h->pos, dir, h->typdata.radius * 1.0f, kJointLife, 0);
}

void HAZSpawnBall::Render(zNMEHazard* h) {
    if (h->model != nullptr) {
        h->model->Flags |= 0x4000;
        h->model->Alpha = 0.2f;
        // Scale is 1.2 x radius.
        h->model->Scale = kUnit * (1.2f * h->typdata.radius);
    }
    Stuff_Render(h, -1.0f);
}

} // namespace SpawnBall

// ---- Spawn growth ----------------------------------------------------------------------------

namespace SpawnGrow {

namespace FX_Notes {
const ExhaustEmitter notes = mkExhaust(NPAR_TYP_NOTES, kNoteKeys, 0.3f, 3, 0.4f, 1.0f);
const xVec3 vec_offset = {0.0f, 0.25f, 0.0f};
// An offset in the growth's own frame; the ring made there faces along the player's at axis.
const xVec3 vec_offplyr = {1.0f, -0.15f, 0.0f};
} // namespace FX_Notes
namespace FX_SuperNotes {
const ExhaustEmitter notes = mkExhaust(NPAR_TYP_NOTESUPGRADE, kNoteKeys, 0.4f, 5, 0.5f, 1.5f);
const xVec3 vec_offset = {0.0f, 0.25f, 0.0f};
} // namespace FX_SuperNotes
namespace FX_Smokey {
const ExhaustEmitter exhaust = mkExhaust(NPAR_TYP_EXHAUST, kSmokeKeys, 0.5f, 4, 0.3f, 0.8f);
const xVec3 vec_offset = {0.0f, 0.35f, 0.0f};
} // namespace FX_Smokey

namespace {
// Places offset o in the axes of m, starting from p.
xVec3 inFrame(const xMat4x3& m, const xVec3& p, const xVec3& o) {
    return p + m.right * o.x + m.up * o.y + m.at * o.z;
}
} // namespace

void HAZSpawnGrow::ScenePostInit() {
    HAZBasic::ScenePostInit();
    const int32_t kinds[6] = {20, 18, 19, 16, 17, 37};
    HAZ_InviteParticles(kinds, 6);
}

int32_t HAZSpawnGrow::Configure(zNMEHazard* h) {
    h->flags |= 0x9080;
    if (StdModelSetup(h) == 0)
        return 0;
    zNMEHazardTypData& d = h->typdata;
    // One second of life, a fixed radius of 1 and no velocity.
    h->remaining = 1.0f;
    d.kindF[0] = d.kindF[1] = d.radius = 1.0f;
    d.vel = {0.0f, 0.0f, 0.0f};
    return 1;
}

void HAZSpawnGrow::Update(zNMEHazard* h, float dt) {
    zNMEHazardTypData& d = h->typdata;
    // Linear from kindF[0] to kindF[1], which stays 1 unless the sizes are changed after
    // Configure.
    d.radius = d.kindF[0] + h->fraction * (d.kindF[1] - d.kindF[0]);
    // Powerup 4 at level 1 or below gives only the normal notes on slot 0; higher levels use slots
    // 1 and 2 and need a model matrix.
    if (zEntPlayer_PowerupLevel(4) <= 1) {
        if (HAZ_CountDown(*h, 0, dt, 7.0f))
            EmitNormalNotes(h);
        return;
    }
    if (h->model == nullptr || h->model->Mat == nullptr)
        return;
    const xMat4x3& m = *h->model->Mat;
    // Super notes and smoke each keep their own countdown.
    if (HAZ_CountDown(*h, 1, dt, 12.0f))
        Spit::Ring(FX_SuperNotes::notes, inFrame(m, h->pos, FX_SuperNotes::vec_offset), m.at);
    // The smoke rate is redrawn each frame as 12 or 13 at random, which varies the smoke's
    // spacing.
    const float smoke = (xrand_GenRandInt32() & 1) != 0 ? 13.0f : 12.0f;
    if (HAZ_CountDown(*h, 2, dt, smoke)) {
        // The smoke ring points backwards along the growth's at axis.
        const xVec3 back = {-m.at.x, -m.at.y, -m.at.z};
        Spit::Ring(FX_Smokey::exhaust, inFrame(m, h->pos, FX_Smokey::vec_offset), back);
    }
}

void HAZSpawnGrow::EmitNormalNotes(zNMEHazard* h) {
    if (h->model == nullptr || h->model->Mat == nullptr)
        return;
    const xMat4x3& m = *h->model->Mat;
    Spit::Ring(FX_Notes::notes, inFrame(m, h->pos, FX_Notes::vec_offset), m.at);
    const xEnt* p = globals.player.ent;
    // The second ring is added only when the player has a model matrix.
    if (p != nullptr && p->model != nullptr && p->model->Mat != nullptr)
        Spit::Ring(FX_Notes::notes, inFrame(m, h->pos, FX_Notes::vec_offplyr), p->model->Mat->at);
}

void HAZSpawnGrow::Render(zNMEHazard* h) {
    if (h->model != nullptr) {
        h->model->Flags |= 0x4000;
        h->model->Alpha = 1.0f;
        h->model->Scale = kUnit * h->typdata.radius;
    }
    Stuff_Render(h, -1.0f);
}

} // namespace SpawnGrow

// Instances are created once, on the first call, and the same pointer comes back for a type on
// every call. Types 6-9 are spawn balls, 10 the growth, 16-18 fling blobs, 19 the frogfish blob,
// 20-22 puddles and 23 the splat; any other number gives null.
zNMEHazardType* HAZ_SpitKind(int32_t t) {
    static SpawnBall::HAZSpawnBall spawnballs[4];
    static SpawnGrow::HAZSpawnGrow spawngrow;
    static FlingBlob::HAZFlingBlob flings[3];
    static FrogFishBlob::HAZFrogFishBlob frog;
    static Puddle::HAZPuddle puddles[3];
    static IceCreamSplat::HAZIceCreamSplat splat;
    if (t >= 6 && t <= 9)
        return &spawnballs[t - 6];
    if (t == 10)
        return &spawngrow;
    if (t >= 16 && t <= 18)
        return &flings[t - 16];
    if (t == 19)
        return &frog;
    if (t >= 20 && t <= 22)
        return &puddles[t - 20];
    if (t == 23)
        return &splat;
    return nullptr;
}
