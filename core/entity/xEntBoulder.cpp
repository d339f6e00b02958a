/*
 * Drives a rolling sphere entity: init reads an 80-byte entity head and a boulder record,
 * allocates a motion frame and sizes a sphere bound, then each update integrates velocity, sweeps
 * and collides the sphere, and turns the contacts into push-out, bounce, friction, spin and
 * sounds. Everything game-specific (events, player, enemies, sounds, effects, the bowl ball) goes
 * through the sHooks table, and each call site skips a hook that is missing. Boulders without
 * their own collision record all borrow sBoulderCollis for the length of one update.
 * xEntBoulder_BubbleBowl relaunches the bowl ball, EV_KILL disables a boulder, and EV_RESET
 * restarts it.
 */
#include "core/entity/xEntBoulder.h"

#include "core/base/xBaseKind.h"
#include "core/collision/xBound.h"
#include "core/collision/xCollide.h"
#include "core/collision/xQuickCull.h"
#include "core/collision/xSweptSphere.h"
#include "core/fx/xShadowManager.h"
#include "core/math/xMath.h"
#include "core/math/xRand.h"
#include "core/mem/xMemMgr.h"
#include "core/model/xLightKit.h"
#include "core/model/xModel.h"
#include "core/pack/xST.h"
#include "core/util/xUtil.h"
#include "core/scene/xScene.h"
#include "core/str/xString.h"
#include "host/gfx/hostRpClump.h"
#include "platform/model/iModel.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

constexpr uint32_t EV_VISIBLE = 3;
constexpr uint32_t EV_INVISIBLE = 4;
constexpr uint32_t EV_RESET = 10;
constexpr uint32_t EV_KILL = 37;
constexpr uint32_t EV_HIT = 58;
constexpr uint32_t EV_COLLISION_ON = 83;
constexpr uint32_t EV_COLLISION_OFF = 84;
constexpr uint32_t EV_COLLISION_VISIBLE_ON = 85;
constexpr uint32_t EV_COLLISION_VISIBLE_OFF = 86;
constexpr uint32_t EV_START_RUMBLE_EFFECT = 231;
constexpr uint32_t EV_HIT_BUBBLE_BOWL = 358;
constexpr uint32_t EV_SET_UPDATE_DISTANCE = 377;
constexpr uint32_t EV_LAUNCH_SHRAPNEL = 469;
constexpr uint32_t EV_FAST_VISIBLE = 503;
constexpr uint32_t EV_FAST_INVISIBLE = 504;
constexpr uint32_t EV_CAMERA_COLLIDE_OFF = 520;
constexpr uint32_t EV_CAMERA_COLLIDE_ON = 521;
constexpr uint32_t EV_SET_LIGHTKIT = 532;
constexpr uint32_t EV_CAMERA_COLLIDE_PARTIAL = 669;
constexpr uint32_t EV_COLLISION_RESET = 747;
constexpr uint32_t EV_BUBBLE_SPAWN_ON = 774;
constexpr uint32_t EV_BUBBLE_SPAWN_OFF = 775;

constexpr uint8_t BT_DESTRUCTIBLE_27 = 27;
constexpr uint32_t kBowlRollSound = 0x8883B40D;
// The life timer is cut to this when the bowl ball meets something head-on or strikes a hittable
// object, so it pops 0.05 seconds later through the ordinary countdown in xEntBoulder_Update; a
// shorter timer is never lengthened.
constexpr float kPopTime = 0.05f;

// Zero-initialised, so every hook is null until xEntBoulderSetGameHooks copies a set in.
xEntBoulderGameHooks sHooks{};

// Every boulder borrows this record for the length of its own update.
xEntCollis sBoulderCollis;

float urand() {
    // Scales a 32-bit random integer by 2^-32, giving a value in [0, 1); it decides whether a slow
    // boulder emits a single bubble.
    return static_cast<float>(xrand_GenRandInt32()) * 2.3283064e-10f;
}

float dot(const xVec3& a, const xVec3& b) {
    return a.x * b.x + a.y * b.y + a.z * b.z;
}
xVec3 cross(const xVec3& a, const xVec3& b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
// The unit vector along v; zero stays zero. A contact only a hair deep still has its
// direction (the engine's quick normalisation would call it straight up).
xVec3 unit(const xVec3& v) {
    const float l2 = v.x * v.x + v.y * v.y + v.z * v.z;
    if (!(l2 > 0.0f))
        return g_O3;
    // A length of exactly zero, or a NaN that fails the test above, returns the zero vector.
    return v * (1.0f / std::sqrt(l2));
}

float radiusOf(const xEntBoulder* b) {
    return b->ent.bound.sph.r;
}
uint32_t flagsOf(const xEntBoulder* b) {
    // Without a boulder record every flag test reads 0, so an inert boulder takes none of the
    // flagged paths.
    return b->basset != nullptr ? b->basset->flags.get() : 0;
}

bool isBowl(const xEntBoulder* b) {
    // The bowl ball is whichever boulder the bowlBall hook returns at the moment; with that hook
    // missing, no boulder is treated as the bowl.
    return sHooks.bowlBall != nullptr && b != nullptr && sHooks.bowlBall() == b;
}

void send(xBase* from, xBase* to, uint32_t event, const float* param = nullptr) {
    if (sHooks.sendEvent != nullptr)
        sHooks.sendEvent(from, to, event, param);
}

void gridUpdate(xEnt* ent) {
    if (sHooks.gridUpdateEnt != nullptr)
        sHooks.gridUpdateEnt(ent);
}

// The bound centre at the frame's place: the frame's matrix applied to local_center.
xVec3 centreOf(const xEntBoulder* b) {
    xVec3 c;
    xMat4x3Toworld(&c, &b->ent.frame->transform, &b->local_center);
    return c;
}

void placeBound(xEntBoulder* b, const xVec3& c) {
    // Moves the sphere bound, refreshes its quick-cull data and refiles it in the grids, so the
    // sweep and the collision pass see the bound at its new place.
    b->ent.bound.sph.center = c;
    xQuickCullForBound(&xqc_def_ctrl, &b->ent.bound.qcd, &b->ent.bound);
    gridUpdate(&b->ent);
}

void stopSound(xEntBoulder* b) {
    if (b->snd_handle != -1)
        xSndMgrStop(b->snd_handle);
    // The handle -1 means no sound is held, and it is reset even when the stop is skipped.
    b->snd_handle = -1;
}

void killNow(xEntBoulder* b) {
    // The boulder sends EV_KILL to itself instead of calling xEntBoulder_Kill, so the bowl blast
    // in the event handler runs as well; without a sendEvent hook nothing happens.
    send(&b->ent.base, &b->ent.base, EV_KILL);
}

float param0(const float* p, int i) {
    return p != nullptr ? p[i] : 0.0f;
}

} // namespace

void xEntBoulderSetGameHooks(const xEntBoulderGameHooks& hooks) {
    sHooks = hooks;
}

bool xEntBoulder_Is(const xBase* object) {
    return object != nullptr && object->kind == &xEntBoulderKind;
}

// ---- Life cycle -----------------------------------------------------------------------------

void xEntBoulder_Restart(xEntBoulder* b) {
    xEnt* ent = &b->ent;
    // Collision masks: movers of types 4, 8 and 16 (dynamic, NPC, player) test against the boulder
    // and only the player (16) is pushed out of it. coll_chk and coll_pen are copied into the
    // collision record at the start of every update.
    b->coll_chk = 0x2E;
    b->coll_pen = 0;
    ent->collCheckMask = 0x1C;
    ent->collPenMask = 0x10;
    xEntReset(ent);
    b->force = g_O3;
    b->impulse = g_O3;
    b->vel = g_O3;
    b->spin_axis = g_X3;
    b->spin_speed = 0.0f;
    const uint32_t flags = flagsOf(b);
    // A negative life timer never counts down, since xEntBoulder_Update only decrements a positive
    // one; without the life-time flag the boulder lives until it is killed.
    b->life_timer = (flags & XBOULDER_LIFE_TIME) ? b->basset->life_time.get() : -1.0f;
    b->hit_points = b->basset != nullptr ? b->basset->hit_points.get() : 0;
    // Places the bound centre where the frame puts local_center and refiles it; with no frame the
    // bound is left as it was.
    if (ent->frame != nullptr) {
        ent->bound.sph.center = centreOf(b);
        xBoundUpdate(&ent->bound);
        gridUpdate(ent);
    }
}

void xEntBoulder_Init(xEntBoulder* b, xAssetView view) {
    xEnt* ent = &b->ent;
    xEntAsset* asset = view.at<xEntAsset>(0);
    // Defaults are set first so that each early return below leaves a defined record: no boulder
    // asset, no sound and a mass of 1.
    b->basset = nullptr;
    b->snd_handle = -1;
    b->impact_group = nullptr;
    b->mass = 1.0f;
    b->cull_dist2 = 0.0f;
    if (asset == nullptr) {
        // Not even an entity head: nothing to be.
        ent->base.eventFunc = nullptr;
        ent->update = nullptr;
        ent->render = nullptr;
        return;
    }
    xEntInit(ent, asset);
    // Any slots xEntInit installed are cleared, so a record cut short below leaves an entity with
    // no update, render or event handler and no collision.
    ent->update = nullptr;
    ent->render = nullptr;
    ent->boundUpdate = nullptr;
    ent->base.eventFunc = nullptr;
    ent->collisionType = XENT_COLLTYPE_NONE;
    ent->collCheckMask = 0;
    ent->collPenMask = 0;
    // The boulder record follows the 80-byte entity head directly.
    const xAssetView rest = view.from(sizeof(xEntAsset));
    const xEntBoulderAsset* basset = rest.at<xEntBoulderAsset>(0);
    // A boulder record or links cut short leave an entity that never rolls or listens.
    if (basset == nullptr || !xBaseSetLinks(&ent->base, view, 144))
        return;
    // A non-null basset marks a fully initialised boulder. Reset, Update, the event handler and
    // the kind's setup all test it first.
    b->basset = basset;

    ent->collisionType = XENT_COLLTYPE_DYNAMIC;
    ent->collisionLevel = 4;
    ent->bound.type = XBOUND_TYPE_SPHERE;
    ent->extraFlags |= XENT_HITTABLE;

    if (sHooks.parseModelInfo != nullptr)
        sHooks.parseModelInfo(ent, asset->modelInfoID);

    // Both shadow paths are wired. The simple cache feeds the blob drawn by xEntBoulder_Render,
    // and the zeroed xEntShadow, with castDistance and radii at 0, falls back to a cast distance
    // of 10 and a radius taken from the bound.
    ent->simpShadow = &b->shadow_cache;
    xShadowSimple_CacheInit(&b->shadow_cache, ent, 80);
    ent->shadow = &b->ent_shadow;
    std::memset(&b->ent_shadow, 0, sizeof(b->ent_shadow));
    b->ent_shadow.pos = {asset->pos[0], asset->pos[1], asset->pos[2]};
    b->ent_shadow.dir = g_Y3;
    b->ent_shadow.word = 0;

    // Each boulder gets its own zeroed frame from the active heap. collis stays null, so every
    // update borrows the shared record.
    ent->frame = static_cast<xEntFrame*>(xMemAlloc(gActiveHeap, sizeof(xEntFrame), 0));
    if (ent->frame != nullptr)
        std::memset(ent->frame, 0, sizeof(xEntFrame));
    ent->collis = nullptr;

    ent->base.eventFunc = xEntBoulderEventCB;
    ent->update = xEntBoulder_Update;
    ent->boundUpdate = xEntBoulder_BUpdate;
    ent->render = xEntBoulder_Render;

    b->local_center = g_O3;
    // The radius comes from the model atomic's bounding sphere, which also gives local_center;
    // without one it is 1 around the origin. With the lock-axis flag, a positive asset radius
    // overrides it. inv_radius later turns speed into spin rate and is 0 for a non-positive
    // radius.
    float r = 1.0f;
    if (ent->model != nullptr && ent->model->Atomic != nullptr) {
        if (const RwSphere* s = RpAtomicGetBoundingSphere(ent->model->Atomic)) {
            b->local_center = {s->center.x, s->center.y, s->center.z};
            r = s->radius;
        }
    }
    const uint32_t flags = basset->flags;
    if ((flags & XBOULDER_LOCK_AXIS) && basset->radius > 0.0f)
        r = basset->radius;
    ent->bound.sph.r = r;
    b->inv_radius = r > 0.0f ? 1.0f / r : 0.0f;

    // A non-positive asset mass becomes 1, which keeps the divisions by mass in xEntBoulder_Update
    // finite.
    b->mass = basset->mass > 0.0f ? basset->mass.get() : 1.0f;

    if (ent->frame != nullptr)
        xEntBoulder_Restart(b);

    // The objects named BUBBLEBOWL and BUBBLEBOWL2 start parked: no update, hidden, no collision
    // masks, and registered in bowl slots 0 and 1. xEntBoulder_BubbleBowl later restarts the ball
    // that bowlBall returns.
    const uint32_t id = ent->base.id;
    const bool bowl0 = id == xStrHash("BUBBLEBOWL");
    if (bowl0 || id == xStrHash("BUBBLEBOWL2")) {
        ent->update = nullptr;
        xEntHide(ent);
        ent->collCheckMask = ent->collPenMask = 0;
        b->coll_chk = b->coll_pen = 0;
        if (sHooks.setBowlSlot != nullptr)
            sHooks.setBowlSlot(bowl0 ? 0 : 1, b);
    }

    b->snd_handle = -1;
    b->air_frames = 0;
    b->roll_sound = 0;
    // This flag is what lets xBaseIsEntity and xEntFromBase treat the record as an xEnt.
    ent->base.baseFlags |= XBASE_IS_ENTITY;
    // An impact sound id of 0 leaves impact_group null, which turns off landing sounds.
    if (uint32_t group = basset->impact_sound)
        b->impact_group = xSndMgrGetSoundGroup(group);

    // Without a frame there is nothing to move.
    if (ent->frame == nullptr)
        ent->update = nullptr;
}

void xEntBoulder_Setup(xEntBoulder* b) {
    xEnt* ent = &b->ent;
    xEntSetup(ent);
    // Every model in the chain gets colour multipliers of 1 after the generic set-up, whatever
    // that set-up gave them.
    for (xModelInstance* m = ent->model; m != nullptr; m = m->Next) {
        m->RedMultiplier = 1.0f;
        m->GreenMultiplier = 1.0f;
        m->BlueMultiplier = 1.0f;
    }
}

void xEntBoulder_Reset(xEntBoulder* b, xScene*) {
    // A boulder with no record or no frame keeps its state across a scene reset.
    if (b->basset == nullptr || b->ent.frame == nullptr)
        return;
    xEntBoulder_Restart(b);
}

void xEntBoulder_RealBUpdate(xEnt* ent, xVec3* pos) {
    xEntBoulder* b = reinterpret_cast<xEntBoulder*>(ent);
    // pos is the entity origin. The bound centre is that origin plus local_center turned by the
    // frame's rotation, the same point centreOf gives; without a frame the offset is added
    // unrotated.
    xVec3 c = *pos;
    if (ent->frame != nullptr) {
        xVec3 off;
        xMat3x3LMulVec(&off, &ent->frame->transform, &b->local_center);
        c += off;
    } else {
        c += b->local_center;
    }
    ent->bound.sph.center = c;
    xBoundUpdate(&ent->bound);
    gridUpdate(ent);
}

void xEntBoulder_BUpdate(xEnt* ent, xVec3* pos) {
    xEntBoulder_RealBUpdate(ent, pos);
}

void xEntBoulder_AddForce(xEntBoulder* b, const xVec3* f) {
    // Force accumulates until the next update, which adds force·dt/mass to the velocity and then
    // clears it. An inactive boulder ignores it.
    if (xEntBoulder_Active(b))
        b->force += *f;
}

void xEntBoulder_AddInstantForce(xEntBoulder* b, const xVec3* f) {
    // An impulse is added as impulse/mass with no dt factor, so it changes velocity by the same
    // amount whatever the frame length.
    if (xEntBoulder_Active(b))
        b->impulse += *f;
}

void xEntBoulder_Kill(xEntBoulder* b) {
    if (b == nullptr)
        return;
    xEnt* ent = &b->ent;
    // Disables the boulder without freeing anything. EV_RESET, or xEntBoulder_BubbleBowl for the
    // bowl ball, brings it back through Restart.
    ent->collCheckMask = ent->collPenMask = 0;
    b->coll_chk = b->coll_pen = 0;
    ent->update = nullptr;
    xEntHide(ent);
    stopSound(b);
    if (!isBowl(b) || sHooks.findObject == nullptr)
        return;
    // For the bowl ball only, the object named RUMBLE_BOWL_EXPLODE is moved to the ball and sent a
    // start-rumble event with the controller number in param[0].
    xBase* rumble = sHooks.findObject(xStrHash("RUMBLE_BOWL_EXPLODE"));
    if (rumble == nullptr)
        return;
    if (xBaseIsEntity(rumble)) {
        // Only an entity has a place to move; the asset bytes stay as loaded.
        xEnt* re = xEntFromBase(rumble);
        if (re->frame != nullptr)
            re->frame->transform.pos = ent->frame->transform.pos;
        if (re->model != nullptr)
            re->model->Mat[0].pos = ent->frame->transform.pos;
    }
    const float param[4] = {
        sHooks.controllerNumber != nullptr ? static_cast<float>(sHooks.controllerNumber()) : 0.0f,
        0.0f, 0.0f, 0.0f};
    send(nullptr, rumble, EV_START_RUMBLE_EFFECT, param);
}

// ---- Contacts -------------------------------------------------------------------------------

int32_t xEntBoulder_KilledBySurface(xEntBoulder* b, xScene*, float) {
    const uint32_t flags = flagsOf(b);
    if (!(flags & 0x070))
        return 0;
    // Contacts can only be read from a collision record; during xEntBoulder_Update this is the
    // borrowed shared one.
    xEntCollis* coll = b->ent.collis;
    if (coll == nullptr)
        return 0;
    // Slots are scanned in order up to next_slot and never past 18, and the first contact that
    // kills ends the scan.
    for (uint32_t i = 0; i < coll->next_slot && i < 18; i++) {
        xCollis* c = &coll->colls[i];
        if (!(c->flags & XCOLLIS_HIT))
            continue;
        bool kill = false;
        // Goo kills when the goo flag is set. Otherwise the surfaceDamage hook classifies the
        // contact: with the damage-surface flag, type 5 kills at once and types 1 to 4 and 6 cost
        // one hit point per contact per frame; with the prop-surface flag, property bit 0x10
        // kills.
        if ((flags & XBOULDER_DIE_GOO) && c->optr != nullptr && sHooks.isGoo != nullptr &&
            sHooks.isGoo(c->optr)) {
            kill = true;
        } else {
            uint32_t type = 0, props = 0;
            if (sHooks.surfaceDamage != nullptr && sHooks.surfaceDamage(c, &type, &props)) {
                if ((flags & XBOULDER_DIE_DAMAGE_SURFACE) && type == 5) {
                    kill = true;
                } else if ((flags & XBOULDER_DIE_DAMAGE_SURFACE) &&
                           ((type >= 1 && type <= 4) || type == 6)) {
                    if (--b->hit_points <= 0)
                        kill = true;
                }
                if (!kill && (flags & XBOULDER_DIE_PROP_SURFACE) && (props & 0x10))
                    kill = true;
            }
        }
        if (kill) {
            // Reflects the velocity about the contact normal. For example, v = (0,-10,0), n =
            // (0,1,0) and bounce 0.5 give k = 15, so v becomes (0,5,0).
            const float k = -(1.0f + b->basset->bounce) * dot(b->vel, c->norm);
            b->vel += c->norm * k;
            killNow(b);
            return 1;
        }
    }
    return 0;
}

namespace {

void popOnHeadOn(xEntBoulder* b, const xCollis& c, const xVec3& dir, float limit) {
    // With limit -0.7071 this fires when the contact normal lies within 45 degrees of pointing
    // straight against the direction of travel.
    if (dot(c.norm, dir) < limit && b->life_timer > kPopTime)
        b->life_timer = kPopTime;
}

// The impulse exchanged with another boulder along the contact's push-out direction.
void boulderContact(xEntBoulder* b, xEntBoulder* other, const xCollis& c) {
    // An elastic exchange along the push-out direction: J = 2·mb·mo·(uo−ub)/(mb+mo). For example,
    // with masses 1 and 1, ub = 2 and uo = 0, J = -2, so this boulder takes -2·bounce along n and
    // the other +2·bounce, each applied as impulse/mass at its next update.
    const xVec3 n = unit(c.depen);
    const float ub = dot(b->vel, n), uo = dot(other->vel, n);
    const float mb = b->mass, mo = other->mass;
    const float J = 2.0f * mb * mo * (uo - ub) / (mb + mo);
    if (xEntBoulder_Active(b))
        b->impulse += n * (J * b->basset->bounce);
    if (xEntBoulder_Active(other) && other->basset != nullptr)
        other->impulse += n * (J * -other->basset->bounce);
    // When the other boulder is the one the boulderVehicle hook names and this boulder hurts the
    // player, the player takes 1 damage.
    if (sHooks.boulderVehicle != nullptr && sHooks.boulderVehicle() == other &&
        (flagsOf(b) & XBOULDER_HURTS_PLAYER) && sHooks.playerDamage != nullptr)
        sHooks.playerDamage(&other->ent.base, 1);
}

} // namespace

void xEntBoulder_Update(xEnt* ent, xScene* scene, float dt) {
    xEntBoulder* b = reinterpret_cast<xEntBoulder*>(ent);
    // A zero or negative dt also returns, which keeps the divisions by dt below finite.
    if (b->basset == nullptr || ent->frame == nullptr || dt <= 0.0f)
        return;
    const xEntBoulderAsset& a = *b->basset;
    const uint32_t flags = a.flags;
    const bool bowl = isBowl(b);

    if (b->life_timer > 0.0f) {
        b->life_timer -= dt;
        if (b->life_timer <= 0.0f) {
            killNow(b);
            return;
        }
    }
    if (bowl && sHooks.player != nullptr) {
        if (const xEnt* player = sHooks.player()) {
            const xVec3 d = player->bound.sph.center - ent->bound.sph.center;
            // 3600 is 60 squared, so the bowl ball pops once the player's bound centre is more
            // than 60 units from its own.
            if (d.length2() > 3600.0f) {
                killNow(b);
                return;
            }
        }
    }

    const bool borrowed = ent->collis == nullptr;
    if (borrowed)
        ent->collis = &sBoulderCollis;
    xEntCollis* coll = ent->collis;
    coll->chk_flags = b->coll_chk;
    coll->pen_flags = b->coll_pen;
    coll->post_cb = nullptr;
    coll->depen_cb = nullptr;
    // letGo must run on every return after the borrow; otherwise this entity would keep sharing
    // the record with every other boulder.
    auto letGo = [&] {
        if (borrowed && ent->collis == &sBoulderCollis)
            ent->collis = nullptr;
    };

    xVec3 c = centreOf(b);
    const float r = radiusOf(b);

    const float speed = b->vel.length2() > 0.0f ? b->vel.length() : 0.0f;
    // One bubble per 10 units of speed. At speed 25, k = 2.5 gives 2 bubbles; at speed 4, k = 0.4
    // gives a 40% chance of 1.
    const float k = 0.1f * speed;
    uint32_t bubbles = 0;
    if (k >= 1.0f)
        bubbles = static_cast<uint32_t>(k);
    else if (k > 0.0f && urand() < k)
        bubbles = 1;
    if (bubbles > 0 && sHooks.bubbleTrail != nullptr) {
        const xVec3 size = {4 * r, 4 * r, 4 * r};
        sHooks.bubbleTrail(&c, bubbles, &size);
    }

    xVec3 p0 = c;

    // Gravity, then the impulse, then the force are applied; direction and speed are taken after
    // all three, and the centre then moves by vel·dt.
    b->vel.y -= a.gravity * dt;
    b->vel += b->impulse * (1.0f / b->mass);
    b->impulse = g_O3;
    b->vel += b->force * (dt / b->mass);
    b->force = g_O3;
    const xVec3 dhat = unit(b->vel);
    const float vlen = b->vel.length();

    const xVec3 s = b->vel * dt;
    c += s;
    placeBound(b, c);

    if (sHooks.gooCollsBegin != nullptr)
        sHooks.gooCollsBegin();
    xEntBeginUpdate(ent, scene, dt);

    // During the sweep and the collision pass the boulder is tested as a player-type mover; it
    // goes back to dynamic right after.
    ent->collisionType = XENT_COLLTYPE_PLAYER;
    const float slen = s.length();
    // A step longer than half the radius is swept first, so a fast ball cannot pass through thin
    // geometry between frames.
    const bool swept = slen > 0.5f * r;
    if (swept) {
        xSweptSphere sweep;
        xSweptSpherePrepare(&sweep, &p0, &c, r);
        if (xSweptSphereToScene(&sweep, scene, ent, XENT_COLLTYPE_PLAYER, 0) &&
            sweep.length - sweep.best_dist > 0.5f * r) {
            // This pulls the centre back to half a radius past the first hit. For example, a
            // length of 10, best_dist 2 and r 4 give t = (2+2)/10 − 1 = -0.6, so c moves back 6
            // and ends 4 along the step.
            const float t = (0.5f * r + sweep.best_dist) / sweep.length - 1.0f;
            c += s * t;
            // p0 moves with c, so c − p0, and with it the velocity derived later, still reflects
            // the full step.
            p0 += s * t;
            placeBound(b, c);
        }
    }
    // The collision pass measures the sphere where the frame puts it: the moved one.
    {
        xVec3 off;
        xMat3x3LMulVec(&off, &ent->frame->transform, &b->local_center);
        // The frame origin is set so that the frame puts local_center exactly at c.
        ent->frame->transform.pos = c - off;
        ent->frame->velocity = b->vel;
    }
    xEntCollide(ent, scene, dt);
    ent->collisionType = XENT_COLLTYPE_DYNAMIC;
    if (sHooks.gooCollsEnd != nullptr)
        sHooks.gooCollsEnd();

    if (xEntBoulder_KilledBySurface(b, scene, dt)) {
        letGo();
        return;
    }

    xVec3 S = g_O3;
    uint32_t N = 0;
    // Depen-only boulders sum the raw push-out vectors; others project each depen onto its normal,
    // which drops any sideways part.
    const bool depenOnly = (flags & XBOULDER_DEPEN_ONLY) != 0;
    auto sum = [&](const xCollis& col) {
        N++;
        if (depenOnly)
            S += col.depen;
        else
            S += col.norm * dot(col.norm, col.depen);
    };
    const bool any = coll->env_end > coll->env_start || coll->dyn_end > coll->dyn_start ||
                     coll->stat_end > coll->stat_start || coll->npc_end > coll->npc_start;
    // The head-on limit is -0.9 (about 26 degrees) in scene B301 and -0.7071 (45 degrees)
    // elsewhere; the static-contact loop always uses 45 degrees.
    const float headOn =
        scene != nullptr && scene->sceneID == xFourCC('B', '3', '0', '1') ? -0.9f : -0.7071068f;
    if (any) {
        for (uint32_t i = coll->env_start; i < coll->env_end && i < 18; i++) {
            xCollis& col = coll->colls[i];
            sum(col);
            if (!depenOnly && bowl)
                popOnHeadOn(b, col, dhat, headOn);
        }
        for (uint32_t i = coll->dyn_start; i < coll->dyn_end && i < 18; i++) {
            xCollis& col = coll->colls[i];
            sum(col);
            xEnt* other = col.optr;
            if (other == nullptr)
                continue;
            // Another boulder exchanges impulse, a button is pressed, and a hittable platform gets
            // the bowl's paddle response.
            if (xEntBoulder_Is(&other->base))
                boulderContact(b, reinterpret_cast<xEntBoulder*>(other), col);
            if (other->base.baseType == BT_BUTTON && sHooks.buttonPress != nullptr)
                sHooks.buttonPress(other);
            if (bowl && (other->extraFlags & XENT_HITTABLE) &&
                other->base.baseType == BT_PLATFORM && sHooks.paddleCollide != nullptr)
                sHooks.paddleCollide(other, &col, &ent->frame->transform.pos, &b->vel);
        }
        for (uint32_t i = coll->stat_start; i < coll->stat_end && i < 18; i++) {
            xCollis& col = coll->colls[i];
            sum(col);
            if (!depenOnly && bowl)
                popOnHeadOn(b, col, dhat, -0.7071068f);
            xEnt* other = col.optr;
            if (other == nullptr)
                continue;
            // Flagged boulders are still pushed by type-27 objects but never strike them.
            if ((flags & XBOULDER_NO_HIT_27) && other->base.baseType == BT_DESTRUCTIBLE_27)
                continue;
            // The bowl strikes hittable statics, and other boulders only when they accept player
            // hits. It sends EV_HIT_BUBBLE_BOWL and EV_HIT with params {1, 9, 0, 0} and starts the
            // 0.05 s pop.
            if (bowl && (other->extraFlags & XENT_HITTABLE)) {
                const bool boulder = xEntBoulder_Is(&other->base);
                if (!boulder ||
                    (flagsOf(reinterpret_cast<xEntBoulder*>(other)) & XBOULDER_HIT_BY_PLAYER)) {
                    const float p[4] = {1.0f, 9.0f, 0.0f, 0.0f};
                    send(&ent->base, &other->base, EV_HIT_BUBBLE_BOWL, p);
                    send(&ent->base, &other->base, EV_HIT, p);
                    if (b->life_timer > kPopTime)
                        b->life_timer = kPopTime;
                }
            }
        }
        for (uint32_t i = coll->npc_start; i < coll->npc_end && i < 18; i++) {
            xCollis& col = coll->colls[i];
            xEnt* enemy = col.optr;
            const int32_t kind =
                enemy != nullptr && sHooks.enemyKind != nullptr ? sHooks.enemyKind(enemy) : 0;
            // Enemy kinds 47 to 52 form the tiki range. For the bowl ball, unless it is
            // depen-only, they count toward N without adding push-out, so they dilute the averaged
            // push of the other contacts.
            const bool tiki = kind >= 47 && kind <= 52;
            if (!depenOnly && bowl && tiki) {
                N++; // counted, but the tiki does not push the ball away
            } else {
                sum(col);
            }
            if (enemy == nullptr || !(flags & XBOULDER_DAMAGE_ENEMIES))
                continue;
            if (sHooks.enemyDamage != nullptr)
                sHooks.enemyDamage(enemy, bowl ? 15 : 14, &ent->base, &col.hdng);
            if (!bowl)
                continue;
            if (tiki && sHooks.tikiKilledBy != nullptr)
                sHooks.tikiKilledBy(enemy, ent);
            if (sHooks.playerStream != nullptr) {
                sHooks.playerStream(0, 16, 12);
                sHooks.playerStream(17, 35, 13);
                sHooks.playerStream(36, 100, 14);
            }
            const uint32_t eflags = sHooks.enemyFlags != nullptr ? sHooks.enemyFlags(enemy) : 0;
            // The bowl pops on enemy kind 52, or on a non-tiki enemy that has flag 0x100000.
            if (b->life_timer > kPopTime && (kind == 52 || (!tiki && (eflags & 0x100000))))
                b->life_timer = kPopTime;
        }
        if (N > 0)
            c += S * (1.0f / static_cast<float>(N));
    }

    // The new velocity is the actual displacement over dt, push-out included, capped at the lesser
    // of the pre-contact speed and max_speed. For example, a speed of 20 with max_speed 15 caps
    // the result at 15.
    xVec3 w = (c - p0) * (1.0f / dt);
    const float L = std::fmin(vlen, a.max_speed);
    const float wl = w.length();
    if (wl > L && wl > 0.0f)
        w *= L / wl;
    xVec3 nhat = g_O3;
    float nv = 0.0f;
    if (N > 0) {
        nhat = unit(S);
        nv = dot(b->vel, nhat);
    }
    if (!depenOnly && N > 0) {
        const float bounce = a.bounce;
        // Bounce applies when the ball comes in steeper than the angle set by nv/vlen < bounce−1,
        // or after a sweep, and faster than bounce_min_speed. With bounce 0.5 and vel (0,-10,0) on
        // a floor, nv/vlen = -1 < -0.5, so the normal component becomes 5.
        if (bounce != 0.0f && ((vlen > 0.0f && nv / vlen < bounce - 1.0f) || swept) &&
            -nv > a.bounce_min_speed)
            w += nhat * (-bounce * nv - dot(w, nhat));
        // Friction removes friction·dt of the tangential velocity each frame.
        if (a.friction != 0.0f)
            w += (b->vel - nhat * nv) * (-a.friction * dt);
    }
    b->vel = w;

    if (N > 0) {
        if ((flags & XBOULDER_LOCK_AXIS) && ent->model != nullptr) {
            // The velocity loses its component along one row of the model's root matrix, combined
            // with the axis bone's matrix when axis_bone lies in 1..BoneCount.
            xMat4x3 M = ent->model->Mat[0];
            if (a.axis_bone != 0 && a.axis_bone <= ent->model->BoneCount)
                xMat4x3Mul(&M, &ent->model->Mat[a.axis_bone], &ent->model->Mat[0]);
            const xVec3 row = (flags & XBOULDER_LOCK_RIGHT) ? M.right
                              : (flags & XBOULDER_LOCK_UP)  ? M.up
                                                            : M.at;
            b->vel = b->vel - row * dot(b->vel, row);
        }
        // The roll axis is the contact sum crossed with the velocity. When the sum is near zero,
        // up crossed with velocity, (vz, 0, −vx), is used instead.
        xVec3 q = S.length2() < 0.001f ? xVec3{b->vel.z, 0.0f, -b->vel.x} : cross(S, b->vel);
        q = unit(q);
        const float blend = a.spin_blend;
        xVec3 axis = b->spin_axis * (1.0f - blend) + q * blend;
        const float len = axis.length();
        b->spin_axis = unit(axis);
        // Opposing old and new axes can cancel in the blend; the spin then stops rather than use
        // an undefined axis.
        if (len < 1e-5f)
            b->spin_speed = 0.0f;
        else
            b->spin_speed =
                (1.0f - blend) * b->spin_speed + blend * b->inv_radius * b->vel.length();
    }
    const float maxSpin = a.max_spin;
    if (b->spin_speed > maxSpin)
        b->spin_speed = maxSpin;
    if (b->spin_speed < -maxSpin)
        b->spin_speed = -maxSpin;

    xMat4x3& fm = ent->frame->transform;
    // Spin slower than 0.075 leaves the orientation unchanged.
    if (std::fabs(b->spin_speed) > 0.075f) {
        xMat3x3 R;
        xMat3x3RotC(&R, b->spin_axis.x, b->spin_axis.y, b->spin_axis.z, b->spin_speed * dt);
        xMat3x3 rotated;
        xMat3x3Mul(&rotated, &fm, &R);
        fm.right = rotated.right;
        fm.up = rotated.up;
        fm.at = rotated.at;
    }
    xVec3 off;
    xMat3x3LMulVec(&off, &fm, &b->local_center);
    fm.pos = c - off;
    ent->frame->velocity = b->vel;

    xEntEndUpdate(ent, scene, dt);

    // A landing after more than 15 airborne frames plays the impact sound. Volume rises linearly
    // from sound_speed_min to sound_speed_max; with 5 and 15, an impact speed of 10 gives 0.5.
    if (b->impact_group != nullptr && N > 0 && b->air_frames > 15 && -nv > a.sound_speed_min) {
        const float range = a.sound_speed_max - a.sound_speed_min;
        const float volume =
            range > 0.0f ? std::fmin(1.0f, (-nv - a.sound_speed_min) / range) : 1.0f;
        b->snd_handle = xSndMgrPlay(b->impact_group, 0, nullptr, nullptr, ent, &volume, nullptr);
    }
    // The count resets on any contact, so the same count gates impact sounds and stops a held
    // sound once the ball has been airborne for more than 15 frames.
    b->air_frames = N > 0 ? 0 : b->air_frames + 1;
    if (b->snd_handle != -1 && b->air_frames > 15)
        stopSound(b);
    // The rolling sound starts whenever no sound is held.
    if (N > 0 && b->roll_sound != 0 && (b->snd_handle == -1 || !xSndMgrIsPlaying(b->snd_handle)))
        b->snd_handle = xSndMgrPlay(xSndMgrGetSoundGroup(b->roll_sound), 2, nullptr, nullptr, ent,
                                    nullptr, nullptr);
    letGo();
}

void xEntBoulder_ApplyForces(xEntCollis* coll) {
    if (coll == nullptr)
        return;
    // Each boulder in the dynamic contacts gets a force of -5 times the contact normal, which adds
    // 5·dt/mass of speed at its next update.
    xEnt* player = sHooks.player != nullptr ? sHooks.player() : nullptr;
    for (uint32_t i = coll->dyn_start; i < coll->dyn_end && i < 18; i++) {
        xCollis& col = coll->colls[i];
        if (col.optr == nullptr || !xEntBoulder_Is(&col.optr->base))
            continue;
        xEntBoulder* b = reinterpret_cast<xEntBoulder*>(col.optr);
        xVec3 push = col.norm * -5.0f;
        // Standing on the ball pushes it from above: it rolls the other way.
        if (player != nullptr && player->driver == &b->ent && col.norm.y > 0.5f) {
            // Only the horizontal part is flipped, so the ball rolls opposite to the plain push.
            push.x = -push.x;
            push.z = -push.z;
        }
        xEntBoulder_AddForce(b, &push);
        if (!(flagsOf(b) & XBOULDER_HURTS_PLAYER))
            continue;
        // A sliding player calls playerDamage with the boulder as source, and the boulder is
        // killed; otherwise the player is knocked back from the ball's centre.
        if (sHooks.playerSliding != nullptr && sHooks.playerSliding()) {
            if (sHooks.playerDamage != nullptr)
                sHooks.playerDamage(&b->ent.base, 1);
            killNow(b);
        } else if (sHooks.playerDamageKnockBack != nullptr) {
            sHooks.playerDamageKnockBack(&b->ent.base, 1, &b->ent.bound.sph.center);
        }
    }
}

void xEntBoulder_BubbleBowl(float speed) {
    xEntBoulder* b = sHooks.bowlBall != nullptr ? sHooks.bowlBall() : nullptr;
    xEnt* player = sHooks.player != nullptr ? sHooks.player() : nullptr;
    if (b == nullptr || player == nullptr || player->model == nullptr || b->basset == nullptr ||
        b->ent.frame == nullptr)
        return;
    xEnt* ent = &b->ent;
    // A live ball is killed, with its blast, before it is relaunched.
    if (xEntBoulder_Active(b))
        killNow(b);
    xEntBoulder_Restart(b);
    ent->update = xEntBoulder_Update;

    xVec3 o = g_O3, k = g_O3;
    if (sHooks.bowlLaunchTuning != nullptr)
        sHooks.bowlLaunchTuning(&o, &k);
    const xMat4x3& pm = player->model->Mat[0];
    // The launch point is the player model's origin plus the tuning offset in the player's right,
    // up and at axes.
    const xVec3 pos = pm.pos + pm.right * o.x + pm.up * o.y + pm.at * o.z;
    if (ent->model != nullptr)
        ent->model->Mat[0].pos = pos;
    ent->bound.sph.center = pos;
    ent->frame->transform.pos = pos;
    // The tuning vector in the player's axes, scaled by speed, gives the launch velocity; the ball
    // spins about the player's right axis at 10·speed.
    b->vel = (pm.right * k.x + pm.up * k.y + pm.at * k.z) * speed;
    b->spin_axis = pm.right;
    b->spin_speed = 10.0f * speed;

    // A throw into something solid pops at once.
    const xVec3 from = player->bound.sph.center;
    const xVec3 d = pos - from;
    const float dist = d.length();
    if (dist > 0.0f && g_xSceneCur != nullptr) {
        xRay3 ray{};
        ray.origin = from;
        ray.dir = d * (1.0f / dist);
        // The ray starts just outside the player's sphere and ends at the launch point.
        ray.min_t = 0.01f + player->bound.sph.r;
        ray.max_t = dist;
        ray.flags = XRAY3_USE_MIN | XRAY3_USE_MAX;
        xCollis hit{};
        // The ray ends inside the ball itself, which must not hide what lies in the way.
        const uint8_t mask = ent->collCheckMask;
        ent->collCheckMask = 0;
        xRayHitsScene(g_xSceneCur, &ray, &hit);
        ent->collCheckMask = mask;
        bool blocked = false;
        if (hit.flags & XCOLLIS_HIT) {
            xEnt* o2 = hit.optr;
            // World geometry blocks the throw. So does an entity that tests against the player bit
            // (0x10), is not an enemy, and is either a simple object or not hittable; at collision
            // level 5 it blocks only when the ray also hits its model.
            if (o2 == nullptr) {
                blocked = true;
            } else if ((o2->collCheckMask & 0x10) && o2->base.baseType != BT_ENEMY &&
                       (o2->base.baseType == BT_SIMPLE_OBJECT ||
                        !(o2->extraFlags & XENT_HITTABLE))) {
                blocked = true;
                if (o2->collisionLevel == 5) {
                    xCollis mh{};
                    blocked = o2->model != nullptr && xRayHitsModel(&ray, o2->model, &mh);
                }
            }
        }
        if (blocked)
            b->life_timer = 0.0001f;
    }
    b->air_frames = 0;
    // This sets the bowl's rolling sound, which plays while the ball is in contact and no other
    // sound is held.
    b->roll_sound = kBowlRollSound;
}

// ---- Events ---------------------------------------------------------------------------------

int32_t xEntBoulderEventCB(xBase* from, xBase* to, uint32_t event, const float* param, xParamWidget,
                           uint32_t widgetID) {
    xEntBoulder* b = xKindRecord<xEntBoulder>(to);
    // Inert boulders swallow every event.
    if (b->basset == nullptr)
        return 1;
    xEnt* ent = &b->ent;
    // When param[0] rounds to 77, the show and hide events also call the pop hooks with param[1]
    // and param[2].
    const bool pop = param != nullptr && std::lround(param[0]) == 77;
    switch (event) {
    case EV_VISIBLE:
    case EV_FAST_VISIBLE:
        xEntShow(ent);
        if (pop && sHooks.popOn != nullptr)
            sHooks.popOn(ent, param[1], param[2]);
        break;
    case EV_INVISIBLE:
    case EV_FAST_INVISIBLE:
        xEntHide(ent);
        if (pop && sHooks.popOff != nullptr)
            sHooks.popOff(ent, param[1], param[2]);
        break;
    case EV_RESET:
        if (ent->frame == nullptr)
            break;
        xEntBoulder_Restart(b);
        // Only a visible boulder gets its update back, so a parked, hidden bowl ball stays parked
        // after a reset.
        if (xEntIsVisible(ent))
            ent->update = xEntBoulder_Update;
        break;
    case EV_KILL:
        // The bowl ball with no blast radius, or no hook to report one, bursts 36 to 99 bubbles
        // (36 + 0..63) and triggers the bowl explosion before being disabled.
        if (isBowl(b) && (sHooks.bowlBlastRadius == nullptr || sHooks.bowlBlastRadius() == 0.0f)) {
            if (sHooks.bubbleHit != nullptr)
                sHooks.bubbleHit(&ent->bound.sph.center, 36 + (xrand_GenRandInt32() & 63));
            if (sHooks.bowlExplode != nullptr)
                sHooks.bowlExplode();
        }
        xEntBoulder_Kill(b);
        break;
    case EV_HIT: {
        if (!xEntBoulder_Active(b))
            break;
        const uint32_t flags = flagsOf(b);
        // The source's base type filters hits: player hits need the hit-by-player flag and enemy
        // hits need the hit-by-enemy flag. Each accepted hit costs one hit point, and the boulder
        // dies at 0 or below.
        if (from != nullptr && from->baseType == BT_PLAYER && !(flags & XBOULDER_HIT_BY_PLAYER))
            break;
        if (from != nullptr && from->baseType == BT_ENEMY && !(flags & XBOULDER_HIT_BY_ENEMY))
            break;
        if (--b->hit_points <= 0)
            killNow(b);
        break;
    }
    case EV_COLLISION_ON:
        // The collision events toggle only the player bit (16) of collCheckMask.
        ent->collCheckMask |= 0x10;
        break;
    case EV_COLLISION_OFF:
        ent->collCheckMask &= static_cast<uint8_t>(~0x10);
        break;
    case EV_COLLISION_VISIBLE_ON:
        ent->collCheckMask |= 0x10;
        xEntShow(ent);
        if (pop && sHooks.popOn != nullptr)
            sHooks.popOn(ent, param[1], param[2]);
        break;
    case EV_COLLISION_VISIBLE_OFF:
        ent->collCheckMask &= static_cast<uint8_t>(~0x10);
        xEntHide(ent);
        if (pop && sHooks.popOff != nullptr)
            sHooks.popOff(ent, param[1], param[2]);
        break;
    case EV_SET_UPDATE_DISTANCE:
        if (sHooks.setUpdateDistance != nullptr) {
            const float d = param0(param, 0);
            // The distance is kept squared, in cull_dist2, so it can be compared with squared
            // lengths.
            b->cull_dist2 = d * d;
            sHooks.setUpdateDistance(ent, d);
        }
        break;
    case EV_LAUNCH_SHRAPNEL:
        if (widgetID != 0 && sHooks.launchShrapnel != nullptr)
            sHooks.launchShrapnel(widgetID, ent->model, &b->vel);
        break;
    case EV_CAMERA_COLLIDE_OFF:
        if (sHooks.camCollide != nullptr)
            sHooks.camCollide(ent, false);
        break;
    case EV_CAMERA_COLLIDE_ON:
    case EV_CAMERA_COLLIDE_PARTIAL:
        if (sHooks.camCollide != nullptr)
            sHooks.camCollide(ent, true);
        break;
    case EV_SET_LIGHTKIT:
        // The widget id must name a light-kit asset.
        if (ent->model != nullptr && widgetID != 0) {
            if (void* kit = xSTFindAssetOfType(widgetID, xFourCC('L', 'K', 'I', 'T'), nullptr))
                xModelSetLightKit(ent->model, static_cast<xLightKit*>(kit));
        }
        break;
    case EV_COLLISION_RESET:
        // Restores the mask that Restart sets: dynamic, NPC and player movers.
        ent->collCheckMask = 0x1C;
        break;
    case EV_BUBBLE_SPAWN_ON:
        if (sHooks.bubbleSpawnStart != nullptr)
            sHooks.bubbleSpawnStart(ent, param0(param, 0));
        break;
    case EV_BUBBLE_SPAWN_OFF:
        if (sHooks.bubbleSpawnStop != nullptr)
            sHooks.bubbleSpawnStop(ent);
        break;
    default:
        break;
    }
    return 1;
}

// ---- Drawing --------------------------------------------------------------------------------

void xEntBoulder_Render(xEnt* ent) {
    xModelInstance* model = ent->model;
    // Nothing is drawn for a missing model, an invisible entity or a hidden model.
    if (model == nullptr || !xEntIsVisible(ent) || (model->Flags & XMODEL_HIDDEN))
        return;
    // Flag 0x40 draws the model without culling and without any shadow.
    if (ent->flags & 0x40) {
        xModelRender(model);
        return;
    }
    RwSphere ws;
    if (iModelWorldBoundSphere(model->Atomic, reinterpret_cast<const RwMatrix*>(model->Mat), &ws) ==
        nullptr)
        return;
    xSphere sphere;
    sphere.center = {ws.center.x, ws.center.y, ws.center.z};
    sphere.r = ws.radius;
    xVec3 shadow = ent->frame != nullptr ? ent->frame->transform.pos : model->Mat[0].pos;
    // The shadow test point sits 10 units below the origin; the body draws when its world sphere
    // survives culling, and the shadow only when that point does.
    shadow.y -= 10.0f;
    int32_t shadowCulled = 1;
    if (!xModelSphereCullPlusShadow(&sphere, &shadow, &shadowCulled))
        xModelRender(model);
    if (shadowCulled)
        return;
    // Flag 0x10 hands the shadow to the shadow manager instead of the blob.
    if (ent->flags & 0x10) {
        xShadowManager_Add(ent);
        return;
    }
    xEntBoulder* b = reinterpret_cast<xEntBoulder*>(ent);
    const bool vehicle = sHooks.boulderVehicle != nullptr && sHooks.boulderVehicle() == b;
    // The boulder vehicle gets a blob only with flag 0x08. The blob's size is twice the bound
    // radius, capped at 0.75, so it is never wider than 1.5.
    if (!vehicle || (ent->flags & 0x08)) {
        const float r = model->Atomic != nullptr ? iModelGetBoundRadius(model->Atomic) : 0.0f;
        xShadowSimple_Add(&b->shadow_cache, ent, 2.0f * std::min(r, 0.75f), 1.0f);
    }
}

// Asset size is the 80-byte head plus the boulder record, and setup runs only for boulders whose
// record was read.
const xBaseKind xEntBoulderKind = {
    .name = "Boulder",
    .baseType = BT_BOULDER,
    .size = sizeof(xEntBoulder),
    .assetSize = sizeof(xEntAsset) + sizeof(xEntBoulderAsset), // the entity, then the boulder
    .flags = XKIND_ENTITY,
    .init = xKindInit<xEntBoulder_Init>,
    .setup =
        [](xBase* b, xScene*) {
            xEntBoulder* bo = xKindRecord<xEntBoulder>(b);
            if (bo->basset != nullptr)
                xEntBoulder_Setup(bo);
        },
    .reset = [](xBase* b, xScene* s) { xEntBoulder_Reset(xKindRecord<xEntBoulder>(b), s); },
};
