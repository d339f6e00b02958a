/*
 * Lobbed enemy projectiles and the bursts they turn into: the thrown knife (50) and its burst
 * (51), the golf ball (43) with its blast (44) and junk (45 to 49), the zap balls (35, 36) with
 * their bursts (37, 38), and the bombs (29 to 31) with their bomblets (32 to 34). In the update
 * that carries the first-frame flag, a projectile solves for the velocity that reaches its target
 * after its remaining time under its own gravity, stores that arc in a reserved parabola and tests
 * the arc against the level. Each later update places it on the arc at the time since launch, then
 * tests the player and the staggered collision classes. When its life runs out or it hits
 * something, it reconfigures itself in place into a burst kind, or into an impact, or it is
 * discarded. Kind word 0 holds the emission countdown, kindW3 holds the ribbon joint countdown,
 * and kindW[1] marks the one-shot area effect. HAZ_LobKind hands out one static handler for each
 * type number.
 */
#include "game/enemy/zNMEHazLob.h"

#include "core/base/xBase.h"
#include "core/base/xBaseKind.h"
#include "core/collision/xCollide.h"
#include "core/collision/xSweptSphere.h"
#include "core/entity/xEnt.h"
#include "core/fx/xFXRibbon.h"
#include "core/math/xMath3.h"
#include "core/math/xRand.h"
#include "core/model/xModel.h"
#include "core/pack/xST.h"
#include "core/str/xString.h"
#include "core/util/xUtil.h"
#include "game/boss/zNMEKorvish.h"
#include "game/enemy/zNMECentral.h"
#include "game/enemy/zNMECommon.h"
#include "game/enemy/zNMEHazBlast.h"
#include "game/enemy/zNMEMsg.h"
#include "game/enemy/zNMEParFX.h"
#include "game/enemy/zNMESupport.h"
#include "game/entity/zLightning.h"
#include "game/fx/zFX.h"
#include "game/npc/zNPC.h"
#include "game/player/zEntPlayer.h"
#include "game/player/zEntPlayerCarry.h"
#include "game/player/zEntPlayerDamage.h"
#include "game/scene/zScene.h"
#include "game/zGlobals.h"
#include "host/gfx/hostRpClump.h"
#include "host/gfx/hostRwRaster.h"

#include <cmath>
#include <cstring>

// ---- The shared flight -------------------------------------------------------------------------

namespace {

constexpr float kPi = 3.1415927f;
// The asset type that ribLookUp asks the asset table for when it resolves a ribbon's texture name.
constexpr uint32_t kTextureType = xFourCC('R', 'W', 'T', 'X');
// This bit is shared with HAZ_FLAG_LOBBED. launchArc sets it when the launched arc meets the level
// and clears it when it does not, and the end-of-life code uses it to choose a surface burst over
// a mid-air one.
constexpr uint32_t HAZ_FLAG_ARC_MEETS_LEVEL = HAZ_FLAG_LOBBED;   // 0x20000
// This bit is shared with HAZ_FLAG_KIND_HIT. Only the knife's CollideResponse sets it, when the
// hit class carries bit 0x10, and the knife's EndOfLifespan reads it.
constexpr uint32_t HAZ_FLAG_KNIFE_HIT_PLAYER = HAZ_FLAG_KIND_HIT; // 0x80000
constexpr int32_t BOSS_TWICE_FOUGHT = NPC_TYPE_KORVISH;

// Scales a 32-bit random integer by 2^-32, so the result lies from 0 up to about 1. For example,
// 2^31 gives 0.5.
float rand01() {
    return static_cast<float>(xrand_GenRandInt32()) * (1.0f / 4294967296.0f);
}

float len3(const xVec3& v) {
    return std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
}

// Position on the arc at time t: initPos + initVel·t, with ½·gravity·t² taken from y only. With
// gravity 45 and t 0.2, the point sits 0.9 below the straight line.
xVec3 arcPoint(const xParabola& p, float t) {
    xVec3 r = p.initPos + p.initVel * t;
    r.y -= 0.5f * p.gravity * t * t;
    return r;
}

// The derivative of arcPoint: the start velocity with gravity·t taken from its y component.
xVec3 arcVel(const xParabola& p, float t) {
    xVec3 v = p.initVel;
    v.y -= p.gravity * t;
    return v;
}

// Uses the model matrix's position when there is one, and otherwise the hazard's own position.
xVec3 modelPos(const zNMEHazard& h) {
    return h.model != nullptr && h.model->Mat != nullptr ? h.model->Mat->pos : h.pos;
}

// With no player or no model matrix this returns the origin, so callers that measure distance must
// also check the player entity, as the bomb's airburst test does.
xVec3 playerModelPos() {
    const xEnt* p = globals.player.ent;
    if (p != nullptr && p->model != nullptr && p->model->Mat != nullptr)
        return p->model->Mat->pos;
    return {0.0f, 0.0f, 0.0f};
}

// One unit of damage from the hazard's owner (knock-back kind 2), or from no source.
void hurtOnce(zNMEHazard& h) {
    // Nothing happens unless the hazard's hurts-player flag is set, so friendly or decorative
    // kinds pass through the same calls harmlessly.
    if ((h.flags & HAZ_FLAG_HURTS_PLAYER) == 0)
        return;
    // With an owner, the damage is credited to the owner and pushes the player back from the
    // hazard's position. Without one it is plain damage from no source.
    if (h.owner != nullptr)
        zEntPlayer_DamageNPCKnockBack(h.owner, 1, &h.pos, static_cast<ePlayerNMEDamage>(2));
    else
        zEntPlayer_Damage(nullptr, 1);
}

// The blast's contact: the sphere of the current size against the player's bound while his
// cool-down is out; the listener hears note 2 the first time.
void sphereContact(zNMEHazard& h) {
    // While the player's damage timer is positive the sphere is not tested at all, so a blast
    // overlapping the player for many frames hurts him only once per cool-down.
    if ((h.flags & HAZ_FLAG_HURTS_PLAYER) == 0 || globals.player.damageTimer > 0.0f)
        return;
    const xEnt* p = globals.player.ent;
    if (p == nullptr || !xSphereHitsBound(h.pos, h.typdata.radius, p->bound))
        return;
    // The listener is told only on the first contact. The told flag is set even when there is no
    // listener, so a listener attached later never hears this blast's contact.
    if ((h.flags & HAZ_FLAG_BLAST_TOLD) == 0 && h.notify != nullptr)
        h.notify->Notify(HAZ_NOTE_HIT_PLAYER, &h);
    h.flags |= HAZ_FLAG_BLAST_TOLD;
    hurtOnce(h);
}

// A capsule from the position along the velocity over dt against the player's bound.
int32_t playerCapsule(zNMEHazard& h, float dt) {
    const xEnt* p = globals.player.ent;
    if (p == nullptr)
        return 0;
    // The capsule runs from the hazard's position along its velocity for dt, with the current
    // radius. It is nonzero on a hit, and 0 when there is no player entity.
    return h.ColTestCapsule(&p->bound, &h.pos, h.typdata.radius, &h.typdata.vel, dt, 1);
}

// The owner check of the golf kinds: a twice-fought boss past stages 2 to 4 discards them.
// Only an owner that is an enemy by its kind row, and that boss by its class, is asked for
// its stage.
bool ownerLeftFight(zNMEHazard& h) {
    // With no owner, the hazard is never discarded by this check.
    if (h.owner == nullptr)
        return false;
    zNPC::base* enemy = zNPC::enemyOf(h.owner);
    if (enemy == nullptr || enemy->typeId != BOSS_TWICE_FOUGHT)
        return false;
    const auto* boss = dynamic_cast<const zNMEKorvish*>(enemy);
    if (boss == nullptr)
        return false;
    const int32_t stage = boss->stageIndex;
    // Stages 2, 3 and 4 keep the projectile. Any other stage of that boss sets the discard flag
    // and returns true, and every caller then returns at once without moving or drawing effects.
    if (stage == 2 || stage == 3 || stage == 4)
        return false;
    h.flags |= HAZ_FLAG_DISCARD;
    return true;
}

// The explosion's walk over the world's objects round the centre, from the owner when it is
// an entity by its kind; any other owner explodes as nobody's.
void explodeObjects(xBase* owner, float radius, const xVec3& centre) {
    // The owner is reinterpreted as an entity only when its kind row carries the entity flag.
    // Otherwise the objects explode with a null bomber.
    xEnt* bomber =
        owner != nullptr && owner->kind != nullptr && (owner->kind->flags & XKIND_ENTITY) != 0
            ? reinterpret_cast<xEnt*>(owner)
            : nullptr;
    zNMEMsg_ExplodeObjects(bomber, radius, centre);
}

// Size while flying: the start size growing four times as fast, the end size after a quarter.
void quarterGrowth(zNMEHazard& h) {
    zNMEHazardTypData& d = h.typdata;
    // For example, with the golf ball's sizes 0.5 to 1.0 at fraction 0.1 the radius is 0.5 +
    // 4·0.1·0.5 = 0.7. At 0.25 the formula already reaches 1.0, so the switch to the end size is
    // continuous.
    d.radius = h.fraction > 0.25f ? d.kindF[1] : d.kindF[0] + 4.0f * h.fraction * (d.kindF[1] - d.kindF[0]);
}

// The first update's launch: the velocity reaching the target after T under gravity, the
// whole arc (T + 5 s) tested against the level from `minStart` on. T returned.
float launchArc(zNMEHazard& h, float gravity, float minStart) {
    zNMEHazardTypData& d = h.typdata;
    // T is the remaining time before launch, kept above 1e-5 so the division below cannot blow up
    // on a zero or negative start time.
    const float T = h.remaining > 0.00001f ? h.remaining : 0.00001f;
    // Dividing the offset to the target by T gives the straight-line velocity. Adding ½·g·T to y
    // cancels the fall. Example: target 10 ahead on level ground, T 0.25, g 45 gives velocity 40
    // forward and 5.625 up, and y at T is 1.40625 − 1.40625 = 0.
    d.vel = (HAZ_LobTarget(h) - h.pos) * (1.0f / T);
    d.vel.y += 0.5f * gravity * T;
    // Five seconds more let the projectile fly on past the target until the level test or a
    // collision ends it sooner.
    h.remaining += 5.0f;
    if (d.parabola != nullptr) {
        xParabola& p = *d.parabola;
        p.initPos = h.pos;
        p.initVel = d.vel;
        p.gravity = gravity;
        // minStart skips the start of the arc in the level test. The golf ball passes 0.5 so its
        // first half second is never tested. The value is capped at the extended remaining time so
        // minTime never exceeds maxTime.
        p.minTime = minStart < h.remaining ? minStart : h.remaining;
        p.maxTime = h.remaining;
        xCollis coll = {};
        const xScene* scene = globals.sceneCur;
        if (scene != nullptr && scene->env != nullptr &&
            xParabolaHitsEnv(&p, scene->env, &coll) != 0) {
            // On a hit, the collision distance is used as a time along the arc. The flight is cut
            // to it and the surface normal is kept for the end-of-life burst's orientation.
            h.flags |= HAZ_FLAG_ARC_MEETS_LEVEL;
            d.normal = coll.norm;
            p.maxTime = coll.dist;
            h.remaining = coll.dist;
        } else {
            h.flags &= ~HAZ_FLAG_ARC_MEETS_LEVEL;
            // With no hit on the level, the kept normal is straight up.
            d.normal = {0.0f, 1.0f, 0.0f};
        }
    }
    // life is made equal to the new remaining time, so the time since launch (life − remaining)
    // starts at zero. It is also done with no parabola, where the flight is then T + 5 s.
    h.life = h.remaining;
    return T;
}

// Along the arc at the time since launch (held at its end).
void followArc(zNMEHazard& h) {
    zNMEHazardTypData& d = h.typdata;
    if (d.parabola == nullptr)
        return;
    // Time since launch is life minus remaining, kept no greater than life, so the hazard rests at
    // the arc's end once its time is spent.
    const float since = h.life - h.remaining;
    const float tau = since < h.life ? since : h.life;
    h.pos = arcPoint(*d.parabola, tau);
    d.vel = arcVel(*d.parabola, tau);
}

// The arc's velocity at its end, reversed and made unit (`fallback` when too short).
xVec3 backAlongArc(const zNMEHazard& h, float least, const xVec3& fallback) {
    const xParabola* p = h.typdata.parabola;
    if (p == nullptr)
        return fallback;
    // The velocity at the arc's end time, negated and normalized, points back the way the
    // projectile came. A length at or below `least` yields the fallback instead.
    xVec3 d = arcVel(*p, p->maxTime);
    d = {-d.x, -d.y, -d.z};
    const float l = len3(d);
    return l > least ? d * (1.0f / l) : fallback;
}

xParabola* takeParabola(zNMEHazard& h) {
    // The parabola comes from the common reserve and is zeroed when granted. The pointer is stored
    // even when null, and every Configure that calls this returns 0 then.
    xParabola* p = NMEC_ParabolaReserve();
    if (p != nullptr)
        *p = xParabola{};
    h.typdata.parabola = p;
    return p;
}

void setSizes(zNMEHazard& h, float s0, float s1) {
    h.typdata.kindF[0] = s0;
    h.typdata.kindF[1] = s1;
    // The current radius starts at the start size. kindF[1] is the size that quarterGrowth or a
    // kind's own growth moves toward.
    h.typdata.radius = s0;
}

// A ribbon description and the steps that lend and feed a ribbon.
struct ribDesc {
    uint8_t enabled;
    uint8_t blend;
    const char* texture;
    const xFXRibbon::curve_node* curve;
    uint32_t count;
    float lifeTime;
    float pivot;
    int32_t interval;
    float jointLife;
    float sizeFactor;
    // Null until ScenePostInit runs ribLookUp, so ribbons lent before that carry no raster.
    RwRaster* raster; // found at post-init
    xFXRibbon::config_type config;
};

void ribLookUp(ribDesc& r) {
    r.raster = nullptr;
    // No name, or an empty name, leaves the raster null without a lookup.
    if (r.texture == nullptr || r.texture[0] == '\0')
        return;
    uint32_t size = 0;
    // The texture name is hashed and looked up as a texture asset. A missing asset or a zero size
    // leaves the raster null.
    void* t = xSTFindAssetOfType(xStrHash(r.texture), kTextureType, &size);
    if (t != nullptr && size != 0)
        r.raster = static_cast<RwTexture*>(t)->raster;
}

// Returns null when the description is disabled or the ribbon pool is empty. The knife accepts a
// null ribbon, while the zap ball's Configure fails on one.
xFXRibbon* ribLend(ribDesc& r) {
    if (r.enabled == 0)
        return nullptr;
    xFXRibbon* rib = zFXRibbonPoolNew();
    if (rib == nullptr)
        return nullptr;
    // The description's own config is cleared and filled on every lend, and its address is passed
    // to set_config, so every ribbon lent from one description is handed the same struct.
    r.config = {};
    r.config.life_time = r.lifeTime;
    r.config.blend_src = 5;
    r.config.blend_dst = r.blend == 0 ? 6 : 2;
    r.config.pivot = r.pivot;
    r.config.flags = r.blend == 2 ? 1 | 4 : 1;
    r.config.curve = r.curve;
    r.config.curve_size = r.count;
    r.config.raster = r.raster;
    rib->set_config(&r.config);
    return rib;
}

int32_t& jointCount(zNMEHazard& h) {
    // The joint countdown lives in kindW3, read as a signed integer.
    return *reinterpret_cast<int32_t*>(&h.typdata.kindW3);
}

// True when the countdown allows a joint this update.
bool jointDue(zNMEHazard& h, const ribDesc& r) {
    int32_t& c = jointCount(h);
    c--;
    if (c > 0)
        return false;
    c = r.interval;
    return true;
}

void bubble(const xVec3& at) {
    // The default target of HAZ_LobBubble, which spawns one bubble trail at the point.
    zFX_SpawnBubbleTrail(&at, 1);
}

// The explosion (type 1) in place of a bomb or bomblet: owner, listener and position kept, its
// up axis along the kept contact normal, started with its own life.
void reconAsExplosion(zNMEHazard& h) {
    // The normal is copied before Reconfigure, so the explosion is oriented by the projectile's
    // kept contact normal whatever the reconfigure does to typdata.
    const xVec3 n = h.typdata.normal;
    if (h.Reconfigure(1) == 0)
        return;
    h.PosSet(nullptr);
    // A zero normal, such as one never set, leaves the explosion's orientation as Reconfigure left
    // it.
    if (n.x != 0.0f || n.y != 0.0f || n.z != 0.0f)
        HAZ_LobOrientUp(h, n);
    // The explosion's life restarts from its own configured remaining time, so its fraction runs
    // from zero.
    h.life = h.remaining;
    h.flags |= 0x1A;
}

} // namespace

// Can be replaced through this pointer. AirburstBoomFX routes every bubble through it.
void (*HAZ_LobBubble)(const xVec3& at) = bubble;

xVec3 HAZ_LobTarget(const zNMEHazard& h) {
    return HAZLobber::TargetGet(&h);
}

// Builds a basis with the given up row. at = (y−z, z−x, x−y) is always perpendicular to up, since
// their dot product cancels to zero, and right = up × at. For up (0,1,0): at = (0.707, 0, −0.707)
// and right = (−0.707, 0, −0.707). The up row is stored unnormalized.
void HAZ_LobOrientUp(zNMEHazard& h, const xVec3& upIn) {
    // Read once into a copy: the rows below are written while it is read, and a caller's
    // vector that is a row of this matrix would change under them.
    const xVec3 up = upIn;
    if (h.model == nullptr || h.model->Mat == nullptr)
        return;
    // The negated comparison rejects a zero vector and NaN components alike, leaving the matrix
    // untouched.
    if (!(up.x * up.x + up.y * up.y + up.z * up.z > 0.0f))
        return;
    xVec3 at = {up.y - up.z, up.z - up.x, up.x - up.y};
    const float l = len3(at);
    // at vanishes only when all three components of up are equal. The fixed vector used then is
    // perpendicular to (1,1,1).
    if (l > 0.000001f)
        at = at * (1.0f / l);
    else
        at = {0.70710677f, -0.70710677f, 0.0f};
    xMat4x3& m = *h.model->Mat;
    m.up = up;
    m.at = at;
    m.right = {up.y * at.z - up.z * at.y, up.z * at.x - up.x * at.z, up.x * at.y - up.y * at.x};
}

// ---- The knife ---------------------------------------------------------------------------------

namespace NyphToss {
namespace {
constexpr uint32_t CONFIG_FLAGS = 0x0161B380;
constexpr float GRAVITY = 45.0f;
// Shadow tuning is shared by every knife and installed by ScenePrepare.
const HAZShadowProps shadPropData = {0.4f, 20.0f, 0.35f, 15.0f, -1, 0.3f};
const xFXRibbon::curve_node curvedata[11] = {
    {0.0f, 200, 200, 200, 255, 1.0f},  {0.1f, 200, 200, 200, 255, 1.5f},
    {0.2f, 200, 200, 200, 255, 1.0f},  {0.3f, 200, 200, 200, 255, 1.25f},
    {0.4f, 200, 200, 200, 255, 0.75f}, {0.5f, 200, 200, 200, 255, 1.0f},
    {0.6f, 200, 200, 200, 255, 0.5f},  {0.7f, 200, 200, 200, 200, 0.75f},
    {0.8f, 200, 200, 200, 200, 0.25f}, {0.9f, 200, 200, 200, 150, 0.5f},
    {1.0f, 200, 200, 200, 0, 0.0f},
};
// Enabled, blend 0, ribbon life 0.22 s, and a joint on every update (interval 1). Each joint is as
// wide as the radius and lives 1 s.
ribDesc rib_knife = {1, 0, "lightning", curvedata, 11, 0.22f, 0.5f, 1, 1.0f, 1.0f, nullptr, {}};
const int32_t kParticles[] = {NPAR_TYP_POPGAS};
} // namespace

void HAZNyphToss::ScenePrepare() {
    // The base preparation runs first, and shadprops is set after it so the knife's tuning is the
    // one that stays.
    HAZBasic::ScenePrepare();
    shadprops = &shadPropData;
}

void HAZNyphToss::ScenePostInit() {
    Stuff_PostInit();
    ribLookUp(rib_knife);
    HAZ_InviteParticles(kParticles, 1);
}

// Failure of the model or the parabola returns 0. The ribbon may come back null, and Update then
// skips the joints.
int32_t HAZNyphToss::Configure(zNMEHazard* h) {
    h->flags |= CONFIG_FLAGS;
    if (StdModelSetup(h) == 0)
        return 0;
    // Starts with no staggered classes. CollideResponse also clears them after a hit, so a stuck
    // knife stops testing.
    h->typdata.stagClasses = 0;
    if (takeParabola(*h) == nullptr)
        return 0;
    StdShadowSetup(h);
    h->typdata.ribbons[0] = ribLend(rib_knife);
    // launchArc takes this remaining time as the flight time T if nothing changes it before the
    // first update.
    h->remaining = 0.25f;
    setSizes(*h, 0.5f, 0.5f);
    h->typdata.vel = {0.0f, 1.0f, 0.0f};
    return 1;
}

// The order is: spent life goes to EndOfLifespan, then growth, the one-time launch, placement on
// the arc, facing, the player capsule, staggered collision, and finally the ribbon joint at the
// new position.
void HAZNyphToss::Update(zNMEHazard* h, float dt) {
    LaunchSound(h);
    if (h->flags & HAZ_FLAG_LIFE_OUT) {
        EndOfLifespan(h);
        return;
    }
    quarterGrowth(*h);
    zNMEHazardTypData& d = h->typdata;
    if (h->flags & HAZ_FLAG_FIRSTFRAME)
        launchArc(*h, GRAVITY, 0.0f);
    followArc(*h);
    const float speed = len3(d.vel);
    // The model is turned to look back along the velocity. The speed floor avoids dividing by zero
    // at the apex of a vertical throw.
    if (speed > 0.00001f && h->model != nullptr && h->model->Mat != nullptr) {
        const xVec3 back = d.vel * (-1.0f / speed);
        xMat3x3 look;
        xMat3x3LookVec(&look, &back);
        h->TypData_RotMatSet(&look);
    }
    playerCapsule(*h, dt);
    h->StaggeredCollide();
    if (d.ribbons[0] != nullptr && h->model != nullptr && h->model->Mat != nullptr &&
        jointDue(*h, rib_knife))
        d.ribbons[0]->insert(h->pos, h->model->Mat->right, d.radius * rib_knife.sizeFactor,
                             rib_knife.jointLife, 0);
}

// Cuts the flight at the hit. t is the time since launch, remaining becomes the smaller of itself
// and tHit, and life = t + remaining keeps time-since-launch continuous. Example: life 5.25 and
// remaining 4.0 give t 1.25. A tHit of 0.1 then gives remaining 0.1 and life 1.35, and the arc now
// ends at 1.35.
void HAZNyphToss::CollideResponse(zNMEHazard* h, int32_t cls, const xSweptSphere* sweep,
                                  float tHit) {
    if (sweep == nullptr)
        return;
    zNMEHazardTypData& d = h->typdata;
    const float since = h->life - h->remaining;
    const float t = since < h->life ? since : h->life;
    if (tHit < h->remaining)
        h->remaining = tHit;
    const float end = t + h->remaining;
    h->life = end;
    if (d.parabola != nullptr) {
        d.parabola->maxTime = end;
        d.impact = arcPoint(*d.parabola, end);
    }
    d.normal = sweep->hit_norm;
    if (cls & 0x10)
        h->flags |= HAZ_FLAG_KNIFE_HIT_PLAYER;
    const xEnt* ent = sweep->hit_ent;
    // Any hit that is not a simple object counts as solid, including a hit with no entity at all.
    if (ent == nullptr || ent->base.kind == nullptr || ent->base.kind->baseType != BT_SIMPLE_OBJECT)
        h->flags |= HAZ_FLAG_HIT_SOLID;
    d.stagClasses = 0;
}

// A player hit deals damage and then the impact. Otherwise an arc that met the level turns into
// the visible burst kind 51, and anything else, such as a hit on a simple object or a flight that
// ran out in the air, gets the impact alone.
void HAZNyphToss::EndOfLifespan(zNMEHazard* h) {
    if (h->flags & HAZ_FLAG_KNIFE_HIT_PLAYER) {
        hurtOnce(*h);
        KnifeImpact(h, &h->typdata.normal);
    } else if (h->flags & HAZ_FLAG_ARC_MEETS_LEVEL) {
        Recon_Vicious(h, &h->typdata.normal, 1);
    } else {
        KnifeImpact(h, &h->typdata.normal);
    }
}

// Everything kept here is read before Reconfigure(51): the size, and the whole matrix (or just the
// position when there is no model). Size, rotation and position are then restored onto the burst.
void HAZNyphToss::Recon_Vicious(zNMEHazard* h, const xVec3*, int32_t visible) {
    const float size = h->typdata.radius;
    xMat4x3 kept = g_I3;
    const bool hadModel = h->model != nullptr && h->model->Mat != nullptr;
    if (hadModel)
        kept = *h->model->Mat;
    else
        kept.pos = h->pos;
    if (h->Reconfigure(51) == 0)
        return;
    // A negative size leaves the burst's configured sizes (0.5 for kind 51) in place.
    if (size >= 0.0f) {
        h->typdata.kindF[0] = h->typdata.kindF[1] = size;
    }
    h->typdata.radius = h->typdata.kindF[0];
    if (hadModel) {
        xMat3x3 rot;
        rot.right = kept.right;
        rot.up = kept.up;
        rot.at = kept.at;
        h->TypData_RotMatSet(&rot);
    }
    h->life = h->remaining;
    h->PosSet(&kept.pos);
    h->flags |= 0x1A;
    // An invisible burst lives half its configured time, with a floor of 0.25 s. For kind 51's 1.0
    // s that is 0.5 s. It restarts at fraction 0 with the visible flag cleared.
    if (visible == 0) {
        const float half = 0.5f * h->remaining;
        h->remaining = h->life = half > 0.25f ? half : 0.25f;
        h->fraction = 0.0f;
        h->flags &= ~HAZ_FLAG_VISIBLE;
    }
}

void HAZNyphToss::Render(zNMEHazard* h) {
    if (h->model != nullptr) {
        h->model->Flags |= 0x4000;
        h->model->Alpha = 1.0f;
        // The model is drawn five times the radius, and the shadow is 2.5 times.
        const float s = 5.0f * h->typdata.radius;
        h->model->Scale = {s, s, s};
    }
    Stuff_Render(h, 2.5f * h->typdata.radius);
}
} // namespace NyphToss

namespace NyphBoom {
namespace {
constexpr uint32_t CONFIG_FLAGS = 0x0C00B180;
const ExhaustCurve curve_data[8] = {
    {0.0f, 50, 100, 200, 150, 1.0f},  {0.25f, 200, 200, 200, 50, 1.0f},
    {0.32f, 50, 100, 200, 150, 0.0f}, {0.5f, 50, 100, 200, 50, 1.0f},
    {0.62f, 50, 100, 200, 150, 0.0f}, {0.75f, 200, 200, 200, 50, 1.0f},
    {0.85f, 50, 100, 200, 150, 0.0f}, {1.0f, 50, 100, 200, 0, 0.5f},
};
const ExhaustEmitter etherealFlames = {
    NPAR_TYP_SEASPARKLE, 1, 0, 15.0f, 0.0f, 6.0f, 1.0f, 1.0f, 0.15f, 0.05f, 0.25f, 32,
    0.5f, 0.5f, 3, 3, 0.35f, -0.45f, 5.0f, 5.0f, 0.5f, 0.25f, 0.0f, 0.0f,
    {0.0f, 0.0f, -30.0f}, curve_data, 8, 1.0f, 1.0f,
};
const int32_t kParticles[] = {NPAR_TYP_SEASPARKLE};
} // namespace

void HAZNyphBoom::ScenePostInit() {
    Stuff_PostInit();
    HAZ_InviteParticles(kParticles, 1);
}

int32_t HAZNyphBoom::Configure(zNMEHazard* h) {
    h->flags |= CONFIG_FLAGS;
    if (StdModelSetup(h) == 0)
        return 0;
    // Lives 1 s at a fixed size of 0.5, with no drift.
    h->remaining = 1.0f;
    setSizes(*h, 0.5f, 0.5f);
    h->typdata.vel = {0.0f, 0.0f, 0.0f};
    return 1;
}

void HAZNyphBoom::Update(zNMEHazard* h, float dt) {
    LaunchSound(h);
    h->typdata.radius = h->typdata.kindF[0];
    // Hurts on contact for the whole life, while the player's cool-down is out.
    sphereContact(*h);
    // Every four frame times, flames come out of the model's position, aimed opposite its at row.
    if (HAZ_CountDown(*h, 0, dt, 4.0f) && h->model != nullptr && h->model->Mat != nullptr) {
        const xVec3 at = h->model->Mat->pos;
        const xVec3 back = h->model->Mat->at * -1.0f;
        etherealFlames.EmitRing(&at, &back, -100000.0f, 1.0f, -1, nullptr);
    }
}

void HAZNyphBoom::Render(zNMEHazard* h) {
    if (h->model != nullptr) {
        h->model->Flags |= 0x4000;
        // Fades linearly from opaque to clear over the life.
        h->model->Alpha = 1.0f - h->fraction;
        const float s = 5.0f * h->typdata.radius;
        h->model->Scale = {s, s, s};
    }
    Stuff_Render(h, -1.0f);
}
} // namespace NyphBoom

// ---- The golf ball, its blast and the junk -------------------------------------------------------

namespace GolfBall {
namespace {
constexpr uint32_t CONFIG_FLAGS = 0x0161B380;
// Much weaker gravity than the knife's 45, so for the same flight time the ball's launch climbs
// far less.
constexpr float GRAVITY = 7.5f;
constexpr int32_t SHRAPNEL_BLOB = 13;
const HAZShadowProps shadPropData = {0.4f, 20.0f, 0.35f, 15.0f, -1, 0.3f};
// Offset in the model's right/up/at frame from which the gas trail is emitted.
const xVec3 vec_emitOffset = {0.0f, 0.25f, 0.25f};
// A green puff that lives 2 s, peaks at 1.75, with no drift. Only the fields set here differ from
// zero.
PopGasEmitter makeGas() {
    PopGasEmitter e{};
    e.kind = NPAR_TYP_POPGAS;
    e.life = 2.0f;
    e.colour[0] = 30;
    e.colour[1] = 200;
    e.colour[2] = 100;
    e.colour[3] = 150;
    e.end_size = 1.0f;
    e.peak_size = 1.75f;
    e.drift = {0.0f, 0.0f, 0.0f};
    e.spin = 0.785398f;
    e.retention = 99;
    e.contact = 0;
    e.count = 1;
    e.side_damp = 0;
    e.axial_base = 0.0f;
    e.axial_range = 2.0f;
    e.ring_radius = 0.0f;
    e.outward_base = 0.0f;
    e.outward_range = 0.0f;
    return e;
}
const PopGasEmitter gasTrail = makeGas();
const int32_t kParticles[] = {NPAR_TYP_POPGAS};
} // namespace

void HAZGolfBall::ScenePrepare() {
    HAZBasic::ScenePrepare();
    shadprops = &shadPropData;
}

void HAZGolfBall::ScenePostInit() {
    Stuff_PostInit();
    HAZ_InviteParticles(kParticles, 1);
}

// The ball grows from 0.5 to 1.0 within the first quarter of its life. A missing model or parabola
// fails the configure.
int32_t HAZGolfBall::Configure(zNMEHazard* h) {
    h->flags |= CONFIG_FLAGS;
    if (StdModelSetup(h) == 0)
        return 0;
    if (takeParabola(*h) == nullptr)
        return 0;
    StdShadowSetup(h);
    h->remaining = 0.25f;
    setSizes(*h, 0.5f, 1.0f);
    h->typdata.vel = {0.0f, 1.0f, 0.0f};
    return 1;
}

void HAZGolfBall::Update(zNMEHazard* h, float dt) {
    LaunchSound(h);
    if (h->flags & HAZ_FLAG_LIFE_OUT) {
        EndOfLifespan(h);
        return;
    }
    quarterGrowth(*h);
    // The fight check comes after growth but before launch, so a discarded ball never launches.
    if (ownerLeftFight(*h))
        return;
    zNMEHazardTypData& d = h->typdata;
    if (h->flags & HAZ_FLAG_FIRSTFRAME)
        launchArc(*h, GRAVITY, 0.5f);
    followArc(*h);
    const float speed = len3(d.vel);
    if (speed > 0.00001f && h->model != nullptr && h->model->Mat != nullptr) {
        const xVec3 back = d.vel * (-1.0f / speed);
        xMat3x3 look;
        xMat3x3LookVec(&look, &back);
        xMat3x3 tumble;
        // Rolls about the look matrix's right row by −2π per second of flight, one full tumble
        // each second.
        xMat3x3Rot(&tumble, &look.right, -2.0f * kPi * (h->life - h->remaining));
        xMat3x3 both;
        xMat3x3Mul(&both, &look, &tumble);
        h->TypData_RotMatSet(&both);
    }
    h->StaggeredCollide();
    // Every two frame times, gas comes out at the offset point, rising along the model's up row.
    if (HAZ_CountDown(*h, 0, dt, 2.0f) && h->model != nullptr && h->model->Mat != nullptr) {
        const xMat4x3& m = *h->model->Mat;
        const xVec3 at = h->pos + m.right * vec_emitOffset.x + m.up * vec_emitOffset.y +
                         m.at * vec_emitOffset.z;
        gasTrail.PopRockTrail(&at, &m.up);
    }
}

void HAZGolfBall::EndOfLifespan(zNMEHazard* h) {
    zNMEHazardTypData& d = h->typdata;
    // Landing on the level snaps the ball to the arc's end and throws shrapnel straight up. The
    // blast is oriented to the kept surface normal.
    if ((h->flags & HAZ_FLAG_ARC_MEETS_LEVEL) && d.parabola != nullptr) {
        h->pos = arcPoint(*d.parabola, d.parabola->maxTime);
        const xVec3 upDir = {0.0f, 1.0f, 0.0f};
        HAZ_ShrapnelLaunch(SHRAPNEL_BLOB, h->model, &upDir);
        const xVec3 n = d.normal;
        ReconToGolfBoom(h, &n);
        return;
    }
    // Any other end, such as a collision or an empty arc, throws shrapnel and orients the blast
    // back along the arc, or up when the arc's end velocity is near zero.
    const xVec3 dir = backAlongArc(*h, 0.00001f, {0.0f, 1.0f, 0.0f});
    HAZ_ShrapnelLaunch(SHRAPNEL_BLOB, h->model, &dir);
    ReconToGolfBoom(h, &dir);
}

void HAZGolfBall::ReconToGolfBoom(zNMEHazard* h, const xVec3* up) {
    // The direction is copied before Reconfigure(44). A null gives a zero vector, which
    // HAZ_LobOrientUp ignores.
    const xVec3 u = up != nullptr ? *up : xVec3{0.0f, 0.0f, 0.0f};
    if (h->Reconfigure(44) == 0)
        return;
    HAZ_LobOrientUp(*h, u);
    h->life = h->remaining;
    h->flags |= 0x1A;
}

void HAZGolfBall::Render(zNMEHazard* h) {
    if (h->model != nullptr) {
        h->model->Flags |= 0x4000;
        h->model->Alpha = 0.27f;
        const float s = h->typdata.radius;
        h->model->Scale = {s, s, s};
    }
    Stuff_Render(h, 2.5f * h->typdata.radius);
}
} // namespace GolfBall

namespace GolfBoom {
namespace {
constexpr uint32_t CONFIG_FLAGS = 0x9080;
const int32_t kParticles[] = {NPAR_TYP_DUST};
} // namespace
// Declared outside the anonymous namespace, so this tuning has external linkage. It is the puff
// used by the blast's rings.
const HAZPuff puffVibor = {NPAR_TYP_DUST, 0.45f, {155, 255, 155, 175},
                           {0.85f, 1.5f, 0.0f, -10.0f, 0.0f, 37.2f}, {99, 1, 33, 0},
                           {1.0f, -5.0f}};

void HAZGolfBoom::ScenePostInit() {
    Stuff_PostInit();
    HAZ_InviteParticles(kParticles, 1);
}

int32_t HAZGolfBoom::Configure(zNMEHazard* h) {
    h->flags |= CONFIG_FLAGS;
    if (StdModelSetup(h) == 0)
        return 0;
    // Lives 1.85 s and grows from 0.55 to 5.0.
    h->remaining = 1.85f;
    setSizes(*h, 0.55f, 5.0f);
    h->typdata.vel = {0.0f, 0.0f, 0.0f};
    return 1;
}

void HAZGolfBoom::Update(zNMEHazard* h, float dt) {
    LaunchSound(h);
    if (ownerLeftFight(*h))
        return;
    zNMEHazardTypData& d = h->typdata;
    // Linear growth. At fraction 0.5 the radius is 0.55 + 0.5·4.45 = 2.775.
    d.radius = d.kindF[0] + h->fraction * (d.kindF[1] - d.kindF[0]);
    // Every five frame times, a ring of the current radius is drawn a quarter unit below the
    // centre along the model's up row, rising between 2 and 5 units per second.
    if (HAZ_CountDown(*h, 0, dt, 5.0f)) {
        const float r = rand01();
        const xVec3 up =
            h->model != nullptr && h->model->Mat != nullptr ? h->model->Mat->up : xVec3{0, 1, 0};
        const xVec3 centre = h->pos - up * 0.25f;
        const xVec3 rise = {0.0f, 2.0f + 3.0f * r, 0.0f};
        HAZ_PuffRing(puffVibor, centre, d.radius, &rise);
    }
}
} // namespace GolfBoom

namespace GolfJunk {
namespace {
constexpr uint32_t CONFIG_FLAGS = 0x0C00B180;
} // namespace

int32_t HAZGolfJunk::Configure(zNMEHazard* h) {
    h->flags |= CONFIG_FLAGS;
    if (StdModelSetup(h) == 0)
        return 0;
    h->remaining = 0.25f;
    setSizes(*h, 0.35f, 0.35f);
    h->typdata.vel = {0.0f, 1.0f, 0.0f};
    return 1;
}

void HAZGolfJunk::Update(zNMEHazard* h, float dt) {
    if (ownerLeftFight(*h))
        return;
    zNMEHazardTypData& d = h->typdata;
    // The size is fixed at the start size. The junk drifts by whatever velocity it was given.
    d.radius = d.kindF[0];
    h->pos = h->pos + d.vel * dt;
    sphereContact(*h);
    // Once past 70% of its life, and only when it has an owner, the one-shot area effect happens a
    // single time. kindW[1] prevents a repeat.
    if (h->kindW[1] == 0 && h->owner != nullptr && h->fraction > 0.7f) {
        h->kindW[1] = 1;
        h->flags |= HAZ_FLAG_ONESHOT;
        // With friendly fire the area explosion is sent for the owner's enemy record. The object
        // explosion is independent of it and needs the hurts-objects flag.
        if (h->flags & HAZ_FLAG_FRIENDLY_FIRE) {
            zNPC::base* e = zNPC::enemyOf(h->owner);
            zNMEMsg_AreaNMEExplode(static_cast<zNMECommon*>(e), d.radius, &h->pos, -1.0f);
        }
        if (h->flags & HAZ_FLAG_HURTS_OBJECTS)
            explodeObjects(h->owner, d.radius, h->pos);
    }
}

void HAZGolfJunk::Render(zNMEHazard* h) {
    if (h->model != nullptr) {
        h->model->Flags |= 0x4000;
        // Starts at 0.75 alpha and fades to clear with the fraction.
        h->model->Alpha = 0.75f * (1.0f - h->fraction);
        const float s = h->typdata.radius;
        h->model->Scale = {s, s, s};
    }
    Stuff_Render(h, -1.0f);
}
} // namespace GolfJunk

// ---- The zap ball and its burst ------------------------------------------------------------------

namespace ZapBall {
namespace {
constexpr uint32_t CONFIG_FLAGS = 0x0C21B280;
const xFXRibbon::curve_node curvedata[5] = {
    {0.0f, 0, 255, 255, 127, 0.0f},   {0.1f, 0, 255, 255, 127, 0.5f},
    {0.35f, 0, 255, 255, 127, 1.5f},  {0.9f, 50, 200, 255, 64, 0.25f},
    {1.0f, 100, 100, 155, 0, 0.0f},
};
// Enabled with blend 2 (destination blend 2 plus flag 4) and a joint on every update, interval −1.
// Each joint is twice the radius wide.
ribDesc rib_laser = {1, 2, "fx_solid", curvedata, 5, 0.25f, 0.5f, -1, 1.0f, 2.0f, nullptr, {}};
const int32_t kParticles[] = {NPAR_TYP_ENERGY};

// Both trails one size ahead of the ball: the first across its right row, the second across
// its up row.
void doubleJoint(zNMEHazard& h, bool force) {
    zNMEHazardTypData& d = h.typdata;
    if (d.ribbons[0] == nullptr || d.ribbons[1] == nullptr || h.model == nullptr ||
        h.model->Mat == nullptr)
        return;
    if (force)
        jointCount(h) = -1;
    if (!jointDue(h, rib_laser))
        return;
    const xMat4x3& m = *h.model->Mat;
    const xVec3 p = h.pos + m.at * d.radius;
    const float w = d.radius * rib_laser.sizeFactor;
    d.ribbons[0]->insert(p, m.right, w, rib_laser.jointLife, 0);
    d.ribbons[1]->insert(p, m.up, w, rib_laser.jointLife, 0);
}
} // namespace

void HAZZapBall::ScenePostInit() {
    Stuff_PostInit();
    ribLookUp(rib_laser);
    HAZ_InviteParticles(kParticles, 1);
}

int32_t HAZZapBall::Configure(zNMEHazard* h) {
    h->flags |= CONFIG_FLAGS;
    if (StdModelSetup(h) == 0)
        return 0;
    // Unlike the knife, the zap ball needs both ribbons: a missing one fails the configure.
    h->typdata.stagClasses = 0x7;
    if (takeParabola(*h) == nullptr)
        return 0;
    h->typdata.ribbons[0] = ribLend(rib_laser);
    h->typdata.ribbons[1] = ribLend(rib_laser);
    if (h->typdata.ribbons[0] == nullptr || h->typdata.ribbons[1] == nullptr)
        return 0;
    h->remaining = 0.25f;
    setSizes(*h, 0.25f, 0.25f);
    h->typdata.vel = {0.0f, 1.0f, 0.0f};
    return 1;
}

void HAZZapBall::Update(zNMEHazard* h, float dt) {
    // Growth runs before the life-out test, unlike the other projectiles, so the final forced
    // joint uses the grown radius.
    quarterGrowth(*h);
    if (h->flags & HAZ_FLAG_LIFE_OUT) {
        doubleJoint(*h, true);
        EndOfLifespan(h);
        return;
    }
    if (h->flags & HAZ_FLAG_FIRSTFRAME) {
        // Gravity 0 makes the arc a straight line that reaches the target after T. It is then kept
        // at most 1.5 s past T. Example: T 0.25 extended to 5.25 is cut to 1.75, while a level hit
        // at 1.2 stays 1.2.
        const float T = launchArc(*h, 0.0f, 0.0f);
        const float cap = T + 1.5f;
        if (cap < h->remaining)
            h->remaining = cap;
        h->life = h->remaining;
    }
    followArc(*h);
    LobOrientSpiral(h, 7.0f);
    ZapBallCollision(h, dt);
    // ZapBallCollision may already have reconfigured the hazard into burst 37 or 38, or released
    // it. The type and in-use checks keep the trails from being fed by the new kind.
    if ((h->flags & HAZ_FLAG_INUSE) != 0 && (h->type == 35 || h->type == 36))
        doubleJoint(*h, false);
}

void HAZZapBall::ZapBallCollision(zNMEHazard* h, float dt) {
    // A player hit deals damage and bursts at once, facing back along the arc. Arcs whose end
    // speed is 0.1 or less face up.
    if (playerCapsule(*h, dt) != 0) {
        hurtOnce(*h);
        const xVec3 d = backAlongArc(*h, 0.0999999f, {0.0f, 1.0f, 0.0f});
        ReconToZapBoom(h, &d);
        return;
    }
    h->StaggeredCollide();
}

void HAZZapBall::EndOfLifespan(zNMEHazard* h) {
    zNMEHazardTypData& d = h->typdata;
    if ((h->flags & HAZ_FLAG_ARC_MEETS_LEVEL) && d.parabola != nullptr) {
        h->pos = arcPoint(*d.parabola, d.parabola->maxTime);
        const xVec3 n = d.normal;
        ReconToZapBoom(h, &n);
        return;
    }
    // With no kept surface, the fallback direction is the model's up row.
    const xVec3 up =
        h->model != nullptr && h->model->Mat != nullptr ? h->model->Mat->up : xVec3{0, 1, 0};
    const xVec3 dir = backAlongArc(*h, 0.00001f, up);
    ReconToZapBoom(h, &dir);
}

void HAZZapBall::ReconToZapBoom(zNMEHazard* h, const xVec3* up) {
    // A last forced joint is laid before the type changes, because only types 35 and 36 lay
    // joints.
    doubleJoint(*h, true);
    // Ball 36 bursts as 38, and any other ball bursts as 37.
    const int32_t to = h->type == 36 ? 38 : 37;
    const xVec3 u = up != nullptr ? *up : xVec3{0.0f, 0.0f, 0.0f};
    if (h->Reconfigure(to) == 0)
        return;
    HAZ_LobOrientUp(*h, u);
    h->life = h->remaining;
    h->flags |= 0x1A;
}

void HAZZapBall::Render(zNMEHazard* h) {
    if (h->model != nullptr) {
        h->model->Flags |= 0x4000;
        h->model->Alpha = 1.0f;
        const float s = h->typdata.radius;
        h->model->Scale = {s, s, s};
    }
    Stuff_Render(h, -1.0f);
}
} // namespace ZapBall

namespace ZapBoom {
namespace {
constexpr uint32_t CONFIG_FLAGS = 0x0921B280;
const xVec3 vec_rotate = {30.0f, 30.0f, 30.0f};

// Each bolt's two endpoints mirror each other about the centre. The offset lies in a cube of
// half-width s. Example: s 0.5 and draws (1, 0.5, 0) give offset (0.5, 0, −0.5).
void reaim(zNMEHazard& h) {
    const float s = h.typdata.radius;
    for (zLightning* bolt : h.typdata.lightnings) {
        const float r1 = rand01(), r2 = rand01(), r3 = rand01();
        const xVec3 a = {s * 2.0f * (r1 - 0.5f), s * 2.0f * (r2 - 0.5f), s * 2.0f * (r3 - 0.5f)};
        const xVec3 p0 = h.pos + a;
        const xVec3 p1 = h.pos - a;
        if (bolt != nullptr)
            zLightningModifyEndpoints(bolt, &p0, &p1);
    }
}
} // namespace

int32_t HAZZapBoom::Configure(zNMEHazard* h) {
    h->flags |= CONFIG_FLAGS;
    if (StdModelSetup(h) == 0)
        return 0;
    h->remaining = 0.75f;
    setSizes(*h, 0.25f, 0.75f);
    h->typdata.vel = {0.0f, 0.0f, 0.0f};
    // The request is zeroed, then filled from lightning info 3. Both ends point at the hazard's
    // position, so new bolts start collapsed until reaim spreads them.
    _tagLightningAdd req;
    std::memset(&req, 0, sizeof req);
    NMEC_MakeLightningInfo(3, &req);
    req.start = &h->pos;
    req.end = &h->pos;
    req.time = 15.0f;
    for (zLightning*& bolt : h->typdata.lightnings) {
        bolt = zLightningAdd(&req);
        // Every bolt slot must be filled. A failed add fails the configure and leaves earlier
        // bolts in place.
        if (bolt == nullptr)
            return 0;
    }
    const float frame = HAZ_FrameTime();
    xVec3 ang;
    // Per-frame spin angles are drawn within ±30 times the frame time on each axis and turned into
    // the spin matrix.
    ang.x = vec_rotate.x * 2.0f * (rand01() - 0.5f) * frame;
    ang.y = vec_rotate.y * 2.0f * (rand01() - 0.5f) * frame;
    ang.z = vec_rotate.z * 2.0f * (rand01() - 0.5f) * frame;
    xMat3x3Euler(&h->spin, &ang);
    h->flags |= HAZ_FLAG_SPIN_A;
    return 1;
}

void HAZZapBoom::Update(zNMEHazard* h, float dt) {
    zNMEHazardTypData& d = h->typdata;
    // The radius swells and shrinks: m = 2|f − 0.5| and radius = r0 + (r1 − r0)(1 − m³). At f 0 or
    // 1 the radius is 0.25, at 0.25 it is 0.6875, and at 0.5 it is 0.75.
    const float m = 2.0f * std::fabs(h->fraction - 0.5f);
    d.radius = d.kindF[0] + (d.kindF[1] - d.kindF[0]) * (1.0f - m * m * m);
    // The burst discards itself at the end of its life, after its last size is set.
    if (h->flags & HAZ_FLAG_LIFE_OUT) {
        h->flags |= HAZ_FLAG_DISCARD;
        return;
    }
    if (h->flags & HAZ_FLAG_FIRSTFRAME)
        reaim(*h);
    if (h->kindW[1] == 0 && h->owner != nullptr && h->fraction > 0.7f) {
        h->kindW[1] = 1;
        h->flags |= HAZ_FLAG_ONESHOT;
        if (h->flags & HAZ_FLAG_HURTS_OBJECTS)
            explodeObjects(h->owner, d.radius, h->pos);
    }
    // Bolts are re-aimed at the first update and then every three frame times, following the
    // changing radius.
    if (HAZ_CountDown(*h, 0, dt, 3.0f))
        reaim(*h);
}

void HAZZapBoom::Render(zNMEHazard* h) {
    if (h->model != nullptr) {
        h->model->Flags |= 0x4000;
        h->model->Alpha = 1.0f;
        const float s = h->typdata.radius;
        h->model->Scale = {s, s, s};
    }
    Stuff_Render(h, -1.0f);
}
} // namespace ZapBoom

// ---- The quorvin's bomb and its bomblets ----------------------------------------------------------

namespace {
constexpr uint32_t QUORV_FLAGS = 0x0C61B380;

// Builds a puff trail. Only the listed fields differ from zero.
PuffEmitter makeTrail(en_npartyp kind, float life, uint8_t r, uint8_t g, uint8_t b, uint8_t a,
                      float endSize, float peak, const xVec3& drift, float spin, uint8_t keep,
                      int8_t count, float spread, float speed) {
    PuffEmitter e{};
    e.kind = kind;
    e.life = life;
    e.colour[0] = r;
    e.colour[1] = g;
    e.colour[2] = b;
    e.colour[3] = a;
    e.end_size = endSize;
    e.peak_size = peak;
    e.drift = drift;
    e.spin = spin;
    e.retention = keep;
    e.contact = 0;
    e.count = count;
    e.spread = spread;
    e.speed = speed;
    return e;
}

// The wake every three frames and the smoke every frame, from the one countdown.
void wakeAndSmoke(HAZBasic& k, zNMEHazard& h, float dt, uint32_t wake, const PuffEmitter& smoke) {
    if (HAZ_CountDown(h, 0, dt, 3.0f))
        k.DisperseBubWake(&h, h.typdata.radius, &h.typdata.vel, wake);
    if (HAZ_CountDown(h, 0, dt, 1.0f)) {
        const xVec3 v = h.typdata.vel * 0.25f;
        smoke.Footstroke(&h.pos, &v);
    }
}

// The render both share: scaled by the factor, the shadow 2.5 sizes.
void renderQuorv(HAZBasic& k, zNMEHazard& h, float factor) {
    if (h.model != nullptr) {
        h.model->Flags |= 0x4000;
        h.model->Alpha = 1.0f;
        const float s = factor * h.typdata.radius;
        h.model->Scale = {s, s, s};
    }
    k.Stuff_Render(&h, 2.5f * h.typdata.radius);
}

// A capsule against the player: hurt once, then the explosion. True on a hit.
bool quorvHitsPlayer(zNMEHazard& h, float dt) {
    if (playerCapsule(h, dt) == 0)
        return false;
    hurtOnce(h);
    // The explosion replaces the projectile at its current position, so nothing after this should
    // treat the hazard as the projectile any more.
    reconAsExplosion(h);
    return true;
}

// Setup shared by the bomb and the bomblet. The start and end sizes are equal, three staggered
// classes are tested, and a missing model or parabola fails it.
int32_t quorvConfigure(HAZBasic& k, zNMEHazard& h, float size) {
    h.flags |= QUORV_FLAGS;
    if (k.StdModelSetup(&h) == 0)
        return 0;
    h.typdata.stagClasses = 0x7;
    if (takeParabola(h) == nullptr)
        return 0;
    k.StdShadowSetup(&h);
    h.remaining = 0.25f;
    setSizes(h, size, size);
    h.typdata.vel = {0.0f, 1.0f, 0.0f};
    return 1;
}
} // namespace

namespace QuorvBomb {
namespace {
constexpr float GRAVITY = 2.2f;
const HAZShadowProps shadPropData = {0.4f, 35.0f, 0.35f, 15.0f, -1, 0.3f};
const PuffEmitter rocketTrail = makeTrail(NPAR_TYP_DUST, 0.75f, 200, 200, 200, 200, 0.55f, 1.1f,
                                          {0.0f, 5.0f, 0.0f}, 37.2f, 98, 1, 1.0f, -5.0f);
const int32_t kParticles[] = {NPAR_TYP_DUST};
} // namespace

void HAZQuorvBomb::ScenePrepare() {
    HAZBasic::ScenePrepare();
    shadprops = &shadPropData;
}

void HAZQuorvBomb::ScenePostInit() {
    Stuff_PostInit();
    HAZ_InviteParticles(kParticles, 1);
}

int32_t HAZQuorvBomb::Configure(zNMEHazard* h) {
    return quorvConfigure(*this, *h, 0.35f);
}

void HAZQuorvBomb::Update(zNMEHazard* h, float dt) {
    LaunchSound(h);
    if (h->flags & HAZ_FLAG_LIFE_OUT) {
        EndOfLifespan(h);
        return;
    }
    zNMEHazardTypData& d = h->typdata;
    // The bomb's size is held at its end size every update.
    d.radius = d.kindF[1];
    // The airburst, before the aim.
    bool burst = false;
    // It bursts late in flight (past 85%), or from 10% onward once the player is within 7.5 units
    // horizontally (7.5² = 56.25). For example, dx 6 and dz 4 give 52, so it bursts.
    if (h->fraction > 0.85f) {
        burst = true;
    } else if (h->fraction >= 0.1f) {
        const xVec3 p = playerModelPos();
        const float dx = h->pos.x - p.x, dz = h->pos.z - p.z;
        burst = globals.player.ent != nullptr && dx * dx + dz * dz < 56.25f;
    }
    if (burst) {
        AirburstBoomFX(h);
        // The one-shot flag is set only when at least one bomblet launched. The bomb is discarded
        // either way.
        if (KickBomblets(h) > 0)
            h->flags |= HAZ_FLAG_ONESHOT;
        h->flags |= HAZ_FLAG_DISCARD;
        return;
    }
    if (h->flags & HAZ_FLAG_FIRSTFRAME) {
        // The planned flight time is saved so it can be restored after launchArc adds 5 s. The
        // bomb never outlives its plan: t0 2.0 extended to 7.0 goes back to 2.0, while a level hit
        // at 1.2 stays 1.2.
        const float t0 = h->remaining;
        launchArc(*h, GRAVITY, 0.0f);
        if (t0 < h->remaining)
            h->remaining = t0;
        h->life = h->remaining;
    }
    followArc(*h);
    LobOrientSpiral(h, 4.0f);
    QuorvBomCollision(h, dt);
    if ((h->flags & HAZ_FLAG_INUSE) != 0 && h->type >= 29 && h->type <= 31)
        wakeAndSmoke(*this, *h, dt, 4, rocketTrail);
}

void HAZQuorvBomb::AirburstBoomFX(zNMEHazard* h) {
    // The radius R is at least 0.05. Sixteen layers rise j·R/8, and each ring's radius R(1 − m³),
    // with m = 2|j/16 − 0.5|, is 0 at the bottom and R at j 8. Twenty bubbles sit one per π/10
    // slot with random placement inside it and ±0.1 jitter, 320 in all.
    const float R = 1.4f * h->typdata.radius > 0.05f ? 1.4f * h->typdata.radius : 0.05f;
    for (int32_t j = 0; j < 16; j++) {
        const float y = static_cast<float>(j) * R / 8.0f;
        const float m = 2.0f * std::fabs(static_cast<float>(j) / 16.0f - 0.5f);
        const float rho = R * (1.0f - m * m * m);
        for (int32_t k = 0; k < 20; k++) {
            float th = kPi / 10.0f * (static_cast<float>(k) + rand01());
            th = th < 0.0f ? 0.0f : (th > 2.0f * kPi ? 2.0f * kPi : th);
            const float bx = rand01(), by = rand01(), bz = rand01();
            const xVec3 at = {h->pos.x + rho * std::sin(th) + 0.1f * (2.0f * bx - 1.0f),
                              h->pos.y + y + 0.1f * (2.0f * by - 1.0f),
                              h->pos.z + rho * std::cos(th) + 0.1f * (2.0f * bz - 1.0f)};
            HAZ_LobBubble(at);
        }
    }
    if (h->model != nullptr && h->model->Mat != nullptr) {
        const xVec3 back = h->model->Mat->at * -1.0f;
        DisperseBubWake(h, R, &back, 20);
    }
}

int32_t HAZQuorvBomb::KickBomblets(const zNMEHazard* bomb) {
    // Bombs 29, 30 and 31 drop bomblets 32, 33 and 34. Any other type drops 32.
    const int32_t letType = bomb->type >= 29 && bomb->type <= 31 ? bomb->type + 3 : 32;
    xVec3 now, later;
    zEntPlayer_PredictPos(&later, 1.0f, 1.0f, 1);
    zEntPlayer_PredictPos(&now, 0.0f, 1.0f, 1);
    const xVec3 dd = later - now;
    // The player counts as still when his predicted position one second ahead is less than 2 units
    // away (2² = 4).
    const bool still = dd.x * dd.x + dd.y * dd.y + dd.z * dd.z < 4.0f;
    const xVec3 centre = playerModelPos();
    float a = 0.0f;
    int32_t launched = 0;
    // Five attempts are made. A failed acquire or configure skips that attempt without advancing
    // the angle, so fewer than five may launch.
    for (int32_t i = 0; i < 5; i++) {
        zNMEHazard* let = HAZ_Acquire();
        if (let == nullptr)
            continue;
        if (let->ConfigHelper(letType) == 0)
            continue; // marked for discard
        let->owner = bomb->owner;
        if (i > 0)
            let->options |= 1;
        // The angle steps by 2π/5 with up to ±12.5% jitter. A still player gets targets scattered
        // up to 2.5 around him at his height. A moving one gets his predicted positions 0, 0.6,
        // 1.2, 1.8 and 2.4 s ahead.
        a += 1.2566370964050293f * (1.0f + 0.25f * (rand01() - 0.5f));
        xVec3 target;
        if (still) {
            const float q = rand01();
            target = {centre.x + std::sin(a) * 2.5f * q, centre.y, centre.z + std::cos(a) * 2.5f * q};
        } else {
            zEntPlayer_PredictPos(&target, 0.6f * static_cast<float>(i), 1.0f, 1);
        }
        HAZLobber::TargetSet(let, target);
        const float dx = target.x - bomb->pos.x, dz = target.z - bomb->pos.z;
        // Flight time is horizontal distance over 5, at least 0.15 s. A target 10 away flies 2.0
        // s, and one 0.5 away flies 0.15 s.
        const float H = std::sqrt(dx * dx + dz * dz);
        float T = 0.15f;
        if (!(H < 0.00001f) && H / 5.0f > 0.15f)
            T = H / 5.0f;
        let->Start(&bomb->pos, T);
        launched++;
    }
    // A type 4 hazard is also started at the bomb's model position with the same owner. It does
    // not count toward the returned number.
    if (zNMEHazard* blast = HAZ_Acquire()) {
        if (blast->ConfigHelper(4) != 0) {
            blast->owner = bomb->owner;
            const xVec3 at = modelPos(*bomb);
            blast->Start(&at, -1.0f);
        }
    }
    return launched;
}

void HAZQuorvBomb::QuorvBomCollision(zNMEHazard* h, float dt) {
    if (!quorvHitsPlayer(*h, dt))
        h->StaggeredCollide();
}

void HAZQuorvBomb::ReconAsBoom(zNMEHazard* h) {
    reconAsExplosion(*h);
}

// The bomb becomes the explosion wherever its life ran out, without snapping to the arc's end.
void HAZQuorvBomb::EndOfLifespan(zNMEHazard* h) {
    ReconAsBoom(h);
}

void HAZQuorvBomb::Render(zNMEHazard* h) {
    renderQuorv(*this, *h, 2.0f);
}
} // namespace QuorvBomb

namespace Quorvlet {
namespace {
constexpr float GRAVITY = 3.0f;
const HAZShadowProps shadPropData = {0.4f, 20.0f, 0.35f, 15.0f, -1, 0.3f};
// A purple heat trail, five puffs per emission, lighter and shorter than the bomb's.
const PuffEmitter rocketTrail = makeTrail(NPAR_TYP_HEAT, 1.25f, 150, 80, 160, 100, 0.1f, 0.25f,
                                          {0.0f, 1.0f, 0.0f}, 57.2f, 99, 5, 1.0f, 1.0f);
const int32_t kParticles[] = {NPAR_TYP_HEAT};
} // namespace

void HAZQuorvlet::ScenePrepare() {
    HAZBasic::ScenePrepare();
    shadprops = &shadPropData;
}

void HAZQuorvlet::ScenePostInit() {
    Stuff_PostInit();
    HAZ_InviteParticles(kParticles, 1);
}

int32_t HAZQuorvlet::Configure(zNMEHazard* h) {
    return quorvConfigure(*this, *h, 0.25f);
}

void HAZQuorvlet::Update(zNMEHazard* h, float dt) {
    LaunchSound(h);
    if (h->flags & HAZ_FLAG_LIFE_OUT) {
        EndOfLifespan(h);
        return;
    }
    quarterGrowth(*h);
    if (h->flags & HAZ_FLAG_FIRSTFRAME)
        launchArc(*h, GRAVITY, 0.0f);
    followArc(*h);
    // Faces along its velocity, with no spiral like the bomb's.
    h->OrientToDir(&h->typdata.vel, 0);
    QuorvletCollision(h, dt);
    // The wake is drawn every third frame time, sized by one unit, while the hazard is still a
    // bomblet.
    if ((h->flags & HAZ_FLAG_INUSE) != 0 && h->type >= 32 && h->type <= 34)
        wakeAndSmoke(*this, *h, dt, 1, rocketTrail);
}

void HAZQuorvlet::QuorvletCollision(zNMEHazard* h, float dt) {
    if (!quorvHitsPlayer(*h, dt))
        h->StaggeredCollide();
}

void HAZQuorvlet::ReconNukem(zNMEHazard* h) {
    reconAsExplosion(*h);
}

void HAZQuorvlet::EndOfLifespan(zNMEHazard* h) {
    const zNMEHazardTypData& d = h->typdata;
    // Snaps to the arc's end only when the arc met the level and no solid hit was recorded. After
    // such a hit the explosion stays at the current position.
    if ((h->flags & HAZ_FLAG_ARC_MEETS_LEVEL) && (h->flags & HAZ_FLAG_HIT_SOLID) == 0 &&
        d.parabola != nullptr)
        h->pos = arcPoint(*d.parabola, d.parabola->maxTime);
    ReconNukem(h);
}

void HAZQuorvlet::Render(zNMEHazard* h) {
    renderQuorv(*this, *h, 1.0f);
}
} // namespace Quorvlet

// ---- The registry's part ---------------------------------------------------------------------------

zNMEHazardType* HAZ_LobKind(int32_t t) {
    // Function-local statics are built on the first call and live on for the program. The index
    // ranges match the type numbers below, so the same type always gets the same handler, and
    // unlisted types get null.
    static QuorvBomb::HAZQuorvBomb bombs[3];
    static Quorvlet::HAZQuorvlet bomblets[3];
    static ZapBall::HAZZapBall zapballs[2];
    static ZapBoom::HAZZapBoom zapbooms[2];
    static GolfBall::HAZGolfBall golfball;
    static GolfBoom::HAZGolfBoom golfboom;
    static GolfJunk::HAZGolfJunk junk[5];
    static NyphToss::HAZNyphToss korknife;
    static NyphBoom::HAZNyphBoom nyphboom;
    if (t >= 29 && t <= 31)
        return &bombs[t - 29];
    if (t >= 32 && t <= 34)
        return &bomblets[t - 32];
    if (t == 35 || t == 36)
        return &zapballs[t - 35];
    if (t == 37 || t == 38)
        return &zapbooms[t - 37];
    if (t == 43)
        return &golfball;
    if (t == 44)
        return &golfboom;
    if (t >= 45 && t <= 49)
        return &junk[t - 45];
    if (t == 50)
        return &korknife;
    if (t == 51)
        return &nyphboom;
    return nullptr;
}
