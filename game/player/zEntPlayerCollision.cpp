/*
 * Resolves the player's overlaps each frame. zEntPlayerCollide fills the entity's collision record
 * in three passes: a sphere test against the level, a grid pass over enemies and a grid pass over
 * other entities. It then has PlayerCollsSelectDepen move the player out of what it found. The two
 * per-entity callbacks write into the record at next_slot and advance it only on a hit.
 * PlayerCollsSelectDepen merges those entity contacts into the six direction slots and applies the
 * floor or ceiling push first. After that push the side slots are re-measured, and the side pushes
 * are combined through CalcCombinedDepen.
 */
#include "game/player/zEntPlayerCollision.h"

#include "core/base/xBase.h"
#include "core/collision/xBound.h"
#include "core/collision/xCollide.h"
#include "core/collision/xSweptSphere.h"
#include "core/entity/xEnt.h"
#include "core/math/xMath.h"
#include "core/model/xModel.h"
#include "core/scene/xScene.h"
#include "core/surface/xSurface.h"
#include "game/enemy/zNMECommon.h"
#include "game/player/zEntPlayer.h"
#include "game/player/zEntPlayerFloor.h"
#include "game/player/zEntPlayerUpdate.h"
#include "game/player/zPlayer.h"
#include "game/surface/zSurface.h"
#include "game/zGlobals.h"

#include <algorithm>
#include <cmath>

namespace {

// Contact distance below which a contact counts as penetrating; every push depth is measured
// against this radius.
constexpr float BODY_RADIUS = 0.5f;
// Larger than BODY_RADIUS, so level contacts from 0.5 to 0.65 away are still recorded but get a
// zero push when re-measured.
constexpr float ENV_TEST_RADIUS = 0.65f;
// Distance held by an empty slot; a slot holds a contact only when its dist is below this.
constexpr float NO_HIT = 1e38f;
// The callbacks stop writing once next_slot reaches this slot count.
constexpr uint8_t RECORD_FULL = 15;
constexpr uint32_t REQUEST_ALL = 0x1f00;
constexpr uint32_t MODEL_TRI_FLAG = 0x800; // model flag asking for triangle data
constexpr uint8_t CHECK_LEVEL = 0x20;
constexpr uint8_t CHECK_ENEMIES = 0x08;
constexpr uint8_t CHECK_ENTITIES = 0x02 | 0x04;
// The union of the level, enemy and entity check bits (0x20 | 0x08 | 0x04 | 0x02).
constexpr uint8_t CHECK_ANY = 0x2e;
constexpr uint8_t MISC_SLOPE_SLIDE = 0x80;
constexpr uint8_t COLL_LEVEL_MODEL = 5;
constexpr float CENTRE_INSIDE_PUSH = 0.25f;
// A heading whose y is below this lies within 30 degrees of straight down.
constexpr float COS_60_BELOW = -0.866025f;
// A heading whose y lies between this and 0 points below horizontal but more than 20 degrees off
// straight down.
constexpr float COS_20_BELOW = -0.93969f;
// A ceiling heading with y at or above this lies within 30 degrees of straight up.
constexpr float COS_30 = 0.866f;
constexpr float QUARTER_PI = 0.785398f;
constexpr uint8_t BT_NO_SIDE_PUSH = 2; // objects that push only from the front and below
// Enemy type ids in this inclusive range never get the pyramid roof test.
constexpr int32_t NPC_TYPE_FIRST_ROBOT = 66;
constexpr int32_t NPC_TYPE_LAST_ROBOT = 87;

float length(const xVec3& v) {
    const float l2 = v.x * v.x + v.y * v.y + v.z * v.z;
    // Zero, negative and NaN squared lengths all give 0; the result is capped at 100000.
    if (!(l2 > 0.0f))
        return 0.0f;
    return std::min(std::sqrt(l2), 100000.0f);
}

bool isZero(const xVec3& v) {
    return v.x == 0.0f && v.y == 0.0f && v.z == 0.0f;
}

bool isHit(const xCollis& c) {
    return (c.flags & XCOLLIS_HIT) != 0;
}

bool isTiki(int32_t kind) {
    return kind >= NPC_TYPE_FIRST_TIKI && kind <= NPC_TYPE_LAST_TIKI;
}

int32_t enemyKind(xEnt* e) {
    return zNMECommonFromEnt(e)->typeId;
}

const xMat3x3* frameMat(const xEnt* ent) {
    return &ent->frame->transform;
}

// The push of 0.25 straight away from the other's centre, for a contact found with the
// player's centre inside the other bound. `level` drops the push's y.
void insidePush(xCollis* r, const xEnt* p, const xEnt* e, bool level) {
    // Worked example with level false: centres 2 apart give a depen of length 0.25 pointing away
    // from the other. hdng then points toward it, dist is 0.5 - 0.25 = 0.25, and tohit has length
    // 0.25, which matches what PlayerCollRemeasure would produce.
    r->tohit = xBoundCenter(e->bound) - xBoundCenter(p->bound);
    const float l = length(r->tohit);
    // With level set and the centres almost on top of each other, the push is straight up by 1.
    if (level && !(l > 0.00001f)) {
        r->tohit = {0.0f, 1.0f, 0.0f};
        r->depen = {0.0f, 1.0f, 0.0f};
    } else if (l > 0.0f) {
        r->depen = r->tohit * (-CENTRE_INSIDE_PUSH / l);
        // A level push keeps only its horizontal part, so d below can be shorter than 0.25.
        if (level)
            r->depen.y = 0.0f;
    } else {
        // Centres at the very same spot give no direction to push along.
        r->depen = {0.0f, 0.0f, 0.0f};
    }
    const float d = length(r->depen);
    // When the push came out zero, the slot keeps the hdng and dist from the bound test.
    if (d != 0.0f) {
        r->hdng = r->depen * (-1.0f / d);
        r->dist = BODY_RADIUS - d;
        r->tohit = r->hdng * r->dist;
    }
}

// The roof test of a box-bound entity whose top lies below the body centre.
bool roofSphere(const xEnt* p, xSphere* s) {
    // The sphere sits one radius above the frame position; its centre height equals the c that the
    // callers compare with the box top.
    const xVec3& pos = p->frame->transform.pos;
    s->r = p->bound.sph.r;
    s->center = {pos.x, pos.y + s->r, pos.z};
    return true;
}

xSurface* surfaceOf(const xCollis& c) {
    return zSurfaceGetSurface(&c);
}

bool surfaceOn(const xSurface* s) {
    return s != nullptr && s->off == 0;
}

// Slots first to last inclusive. After the player moves by t, each contact point shifts by -t
// relative to the player. Empty slots and slots with no push are skipped.
void translateSlots(xCollis* colls, int first, int last, const xVec3& t) {
    for (int i = first; i <= last; i++) {
        xCollis& c = colls[i];
        if (!(c.dist < NO_HIT) || isZero(c.depen))
            continue;
        c.tohit = c.tohit - t;
        PlayerCollRemeasure(&c);
    }
}

// 0 below 0.175 under the body centre, 1 from 0.1 under it upward.
float cornerWeight(float a, float b) {
    // Example: a min of -0.1375 gives (0.0375 / 0.075) = 0.5; -0.2 clamps to 0 and 0 clamps to 1.
    const float w = (std::min(a, b) + 0.175f) / 0.075f;
    return std::clamp(w, 0.0f, 1.0f);
}

} // namespace

void PlayerCollRemeasure(xCollis* c) {
    // Example: tohit of length 0.3 gives a factor of (0.3 - 0.5) / 0.3, so depen is 0.2 long
    // pointing away from the contact. Any dist of 0.5 or more gives a zero push.
    c->dist = length(c->tohit);
    if (c->dist == 0.0f) {
        // A contact at the very centre has no direction to push along.
        c->depen = {0.0f, 0.0f, 0.0f};
        return;
    }
    c->hdng = c->tohit * (1.0f / c->dist);
    c->depen = c->tohit * std::min(0.0f, (c->dist - BODY_RADIUS) / c->dist);
}

void zEntPlayerCollide(xEnt* ent, xScene* scene, float dt) {
    xEntCollis* coll = ent->collis;
    // Without a record or a frame, neither the begin nor the end collide call runs.
    if (coll == nullptr || ent->frame == nullptr)
        return;
    xEntBeginCollide(ent, scene, dt);
    const uint8_t chk = coll->chk_flags;
    if (chk & CHECK_LEVEL) {
        coll->env_start = coll->next_slot;
        xSphere s = {xBoundCenter(ent->bound), ENV_TEST_RADIUS};
        if (scene != nullptr && scene->env != nullptr)
            xSphereHitsEnv4(&s, scene->env, frameMat(ent), coll->colls);
        // The level test writes the first six slots; only hits with a nonzero push are re-measured
        // against BODY_RADIUS.
        for (int i = 0; i < 6; i++) {
            xCollis& c = coll->colls[i];
            if (c.dist < NO_HIT && !isZero(c.depen))
                PlayerCollRemeasure(&c);
        }
        coll->env_end = coll->next_slot;
    }
    if (chk & CHECK_ENEMIES)
        xEntCollCheckNPCsByGrid(ent, scene, PlayerCollCheckOneVillain);
    if (chk & CHECK_ENTITIES)
        xEntCollCheckByGrid(ent, scene, PlayerCollCheckOneEnt);
    // PlayerCollsSelectDepen runs first. Afterwards, any recorded slot from 2 up to 17 whose
    // contact lies beyond the body radius loses its hit flag.
    if (chk & CHECK_ANY) {
        PlayerCollsSelectDepen(ent, scene, dt);
        for (uint8_t i = 2; i < coll->next_slot && i < 18; i++)
            if (coll->colls[i].dist > BODY_RADIUS)
                coll->colls[i].flags &= ~XCOLLIS_HIT;
    }
    xEntEndCollide(ent, scene, dt);
}

void zEntPlayerCollTrigger(xEnt* ent, xScene* scene) {
    zPlayerVQ* player = zPlayerGet();
    // Forwards only when ent is the player's own entity.
    if (player != nullptr && &player->ent == ent)
        player->CollideTrigger(scene);
}

xEnt* PlayerCollCheckOneEnt(xEnt* e, xScene*, void* data) {
    xEnt* p = static_cast<xEnt*>(data);
    xEntCollis* pc = p->collis;
    // Once the record is full it returns nullptr instead of the entity and writes nothing.
    if (pc->next_slot >= RECORD_FULL)
        return nullptr;
    if (!(e->collCheckMask & p->collisionType) || e->base.id == p->base.id)
        return e;
    // The next free slot is written in place; a miss leaves next_slot unchanged, so the next test
    // overwrites it.
    xCollis* r = &pc->colls[pc->next_slot];
    bool precise = false;
    if (!(e->extraFlags & XENT_PYRAMID_ROOF)) {
        // A model-level entity tested by an NPC or player type skips the coarse push; on a hit its
        // triangles are tested instead.
        precise = e->collisionLevel == COLL_LEVEL_MODEL &&
                  (p->collisionType & (XENT_COLLTYPE_NPC | XENT_COLLTYPE_PLAYER)) != 0;
        r->flags = precise ? 0u : REQUEST_ALL;
        xBoundHitsBound(&p->bound, &e->bound, r);
    } else {
        // The same height as the roofSphere centre. At or below the box top the ordinary bound
        // test runs; above it the top is treated as a pyramid.
        const float c = p->frame->transform.pos.y + p->bound.sph.r;
        r->flags = REQUEST_ALL;
        if (c <= e->bound.box.box.upper.y) {
            xBoundHitsBound(&p->bound, &e->bound, r);
        } else {
            xSphere s;
            roofSphere(p, &s);
            if (!CollidePyramidBoxTop(r, &e->bound.box.box, 1.0f, &s))
                r->flags &= ~XCOLLIS_HIT;
        }
    }
    if (!isHit(*r))
        return e;

    // The model test can fill several slots, each tagged with this entity. No inside push is
    // applied on this path, and zero model hits records nothing.
    if (precise) {
        xModelInstance* model = e->collModel != nullptr ? e->collModel : e->model;
        r->flags = REQUEST_ALL;
        if (model != nullptr && (model->Flags & MODEL_TRI_FLAG))
            r->flags |= XCOLLIS_REQ_TRI;
        xSphere s = {p->bound.sph.center, p->bound.sph.r};
        // Always above 0 because of the full-record check at entry.
        const uint8_t room = static_cast<uint8_t>(RECORD_FULL - pc->next_slot);
        const uint8_t n =
            model != nullptr ? xSphereHitsModel3(&s, model, r, room, QUARTER_PI) : uint8_t(0);
        for (uint8_t k = 0; k < n; k++) {
            r[k].optr = e;
            r[k].mptr = e->model;
        }
        pc->next_slot = static_cast<uint8_t>(pc->next_slot + n);
        return e;
    }

    r->oid = 0;
    r->optr = e;
    r->mptr = e->model;
    pc->next_slot++;
    if (r->flags & XCOLLIS_INSIDE)
        insidePush(r, p, e, false);
    // Resting on another sphere: the push becomes purely vertical, putting the centres exactly R
    // apart at their current horizontal offset. Example: R = 1, horizontal offset 0.6 and d.y =
    // 0.7 give h2 = 0.64 and a push of 0.8 - 0.7 = 0.1 up. When h2 is negative, the bound-test
    // result stays.
    if ((e->physFlags & XENT_PHYS_SPHERE_FLOOR) && p->bound.type == XBOUND_TYPE_SPHERE &&
        e->bound.type == XBOUND_TYPE_SPHERE && r->hdng.y < COS_60_BELOW) {
        const xVec3 d = p->bound.sph.center - e->bound.sph.center;
        const float R = p->bound.sph.r + e->bound.sph.r;
        const float h2 = R * R - (d.x * d.x + d.z * d.z);
        if (h2 >= 0.0f) {
            r->depen = {0.0f, xsqrt(h2) - d.y, 0.0f};
            r->dist = p->bound.sph.r - r->depen.y;
            r->hdng = {0.0f, -1.0f, 0.0f};
        }
    }
    return e;
}

xEnt* PlayerCollCheckOneVillain(xEnt* e, xScene*, void* data) {
    xEnt* p = static_cast<xEnt*>(data);
    xEntCollis* pc = p->collis;
    if (pc->next_slot >= RECORD_FULL)
        return nullptr;
    if (!(e->collCheckMask & p->collisionType) || e->base.id == p->base.id)
        return e;
    const bool enemy = e->base.baseType == BT_ENEMY;
    // Enemies for which IsHealthy() returns 0 are skipped entirely.
    if (enemy && zNMECommonFromEnt(e)->IsHealthy() == 0)
        return e;
    const int32_t kind = enemy ? enemyKind(e) : -1;
    xCollis* r = &pc->colls[pc->next_slot];
    r->flags = REQUEST_ALL;
    // Box-bound enemies outside the tiki and robot id ranges get the pyramid roof test when the
    // player is above their top.
    const bool roofed = e->bound.type == XBOUND_TYPE_BOX && enemy && !isTiki(kind) &&
                        !(kind >= NPC_TYPE_FIRST_ROBOT && kind <= NPC_TYPE_LAST_ROBOT);
    const float c = p->frame->transform.pos.y + p->bound.sph.r;
    if (roofed && e->bound.box.box.upper.y < c) {
        xSphere s;
        roofSphere(p, &s);
        if (!CollidePyramidBoxTop(r, &e->bound.box.box, 1.0f, &s))
            r->flags &= ~XCOLLIS_HIT;
    } else {
        xBoundHitsBound(&p->bound, &e->bound, r);
    }
    if (!isHit(*r))
        return e;

    // A heading below horizontal but more than 20 degrees from straight down cannot be stood on.
    if (!(r->flags & XCOLLIS_NOSTAND) && r->hdng.y > COS_20_BELOW && r->hdng.y < 0.0f)
        r->flags |= XCOLLIS_NOSTAND;
    const zPlayerGlobals& g = globals.player;
    // Non-tiki enemies also become unstandable unless the player rises at 1 or more per second or
    // the bash bubble is shown.
    if (p->frame->velocity.y < 1.0f && g.bashBubbleShown == 0 && enemy && !isTiki(kind))
        r->flags |= XCOLLIS_NOSTAND;
    r->oid = 0;
    r->optr = e;
    r->mptr = e->model;
    pc->next_slot++;
    if (e->model != nullptr && (e->model->Flags & MODEL_TRI_FLAG))
        r->flags |= XCOLLIS_REQ_TRI;
    // The inside push for enemies is horizontal only.
    if (r->flags & XCOLLIS_INSIDE)
        insidePush(r, p, e, true);
    return e;
}

int32_t CollidePyramidBoxTop(xCollis* coll, const xBox* box, float h, const xSphere* sphere) {
    const xVec3& lo = box->lower;
    const xVec3& hi = box->upper;
    const xVec3 apex = {(lo.x + hi.x) * 0.5f, hi.y + h, (lo.z + hi.z) * 0.5f};
    const xVec3& c = sphere->center;
    const float r = sphere->r;
    // Quick reject: the centre lies outside the box footprint widened by r on every side, or
    // higher than r above the apex.
    if (!(c.x > lo.x - r && c.x < hi.x + r && c.z > lo.z - r && c.z < hi.z + r && c.y < apex.y + r))
        return 0;

    float dx = c.x - apex.x, dz = c.z - apex.z;
    // A centre right under the apex is nudged onto the +z face.
    if (std::fabs(dx) < 0.001f && std::fabs(dz) < 0.001f)
        dz = 0.001f;
    xVec3 d, B, C;
    // The face is chosen by the larger horizontal offset from the apex; a tie picks a z face. B
    // and C are the ends of that face's top edge.
    if (std::fabs(dx) <= std::fabs(dz)) {
        const float z = dz <= 0.0f ? lo.z : hi.z;
        d = {0.0f, 0.0f, dz <= 0.0f ? -1.0f : 1.0f};
        B = {lo.x, hi.y, z};
        C = {hi.x, hi.y, z};
    } else {
        const float x = dx <= 0.0f ? lo.x : hi.x;
        d = {dx <= 0.0f ? -1.0f : 1.0f, 0.0f, 0.0f};
        B = {x, hi.y, lo.z};
        C = {x, hi.y, hi.z};
    }
    // Wind the face so that its front looks outward and up.
    xVec3 n0;
    const xVec3 cb = C - B, ba = B - apex;
    xVec3Cross(&n0, &cb, &ba);
    if (n0.x * d.x + n0.z * d.z < 0.0f)
        std::swap(B, C);

    xSweptSphere sws;
    // A downward sweep from h + r above the centre finds the face normal where the sphere meets
    // the face.
    const xVec3 top = {c.x, c.y + h + r, c.z};
    xSweptSpherePrepare(&sws, &top, &c, r);
    if (!xSweptSphereToTriangle(sws, apex, B, C))
        return 0;
    xSweptSphereGetResults(&sws);
    const xVec3 n = sws.hit_norm;
    // The push follows the hit normal's horizontal direction when it lies within 45 degrees of the
    // face's outward axis d (dot of at least 0.707); otherwise it follows d.
    xVec3 g = d;
    if (std::fabs(n.x) > 0.00001f || std::fabs(n.z) > 0.00001f) {
        const float l = std::sqrt(n.x * n.x + n.z * n.z);
        const xVec3 gn = {n.x / l, 0.0f, n.z / l};
        g = gn.x * d.x + gn.z * d.z < 0.707107f ? d : gn;
    }

    // A second sweep moves inward from outside the footprint, half its diagonal plus r away.
    // Example: a 2 by 2 footprint with r = 0.5 gives a reach of about 1.91. p, the part of the
    // sweep past its best hit distance, is the push depth.
    const float ex = hi.x - lo.x, ez = hi.z - lo.z;
    const float reach = 0.5f * std::sqrt(ex * ex + ez * ez) + r;
    const xVec3 from = c + g * reach;
    xSweptSphere side;
    xSweptSpherePrepare(&side, &from, &c, r);
    if (!xSweptSphereToTriangle(side, apex, B, C))
        return 0;
    const float p = side.length - side.best_dist;
    // The push has no y, and the contact is flagged unstandable. optr and mptr are left null here
    // and set by the callers after a hit.
    coll->flags |= XCOLLIS_NOSTAND | XCOLLIS_HIT;
    coll->oid = 0;
    coll->optr = nullptr;
    coll->mptr = nullptr;
    coll->dist = r - p;
    coll->norm = n;
    coll->tohit = {-g.x * coll->dist, 0.0f, -g.z * coll->dist};
    coll->hdng = {-g.x, 0.0f, -g.z};
    coll->depen = {g.x * p, 0.0f, g.z * p};
    return 1;
}

void CalcCombinedDepen(float& ox, float& oz, float ax, float az, float bx, float bz, float weight) {
    const float la = std::sqrt(ax * ax + az * az);
    const float lb = std::sqrt(bx * bx + bz * bz);
    const float mx = (ax + bx) * 0.5f, mz = (az + bz) * 0.5f;
    if (la < 0.00001f || lb < 0.00001f) {
        ox = mx;
        oz = mz;
        return;
    }
    const float uax = ax / la, uaz = az / la, ubx = bx / lb, ubz = bz / lb;
    // pa is a's perpendicular turned toward b, and pb is b's perpendicular turned toward a. s1 and
    // s2 are the sines of the angle between the two pushes.
    float pax = -uaz, paz = uax;
    float s1 = pax * ubx + paz * ubz;
    if (s1 < 0.0f) {
        pax = -pax;
        paz = -paz;
        s1 = -s1;
    }
    float pbx = -ubz, pbz = ubx;
    float s2 = pbx * uax + pbz * uaz;
    if (s2 < 0.0f) {
        pbx = -pbx;
        pbz = -pbz;
        s2 = -s2;
    }
    if (s1 < 0.0001f) {
        ox = mx;
        oz = mz;
        return;
    }
    // Example: a = (1,0) and b = (0,1) give s1 = s2 = 1 and p = (1,1), which projects onto each
    // push at its full length. The 0.25 floor caps the scaling at four times for nearly parallel
    // pushes.
    const float ka = lb / std::max(0.25f, s1), kb = la / std::max(0.25f, s2);
    const float px = ka * pax + kb * pbx, pz = ka * paz + kb * pbz;
    // A weight of 0 gives the plain midpoint; 1 gives the full combined push.
    ox = weight * px + (1.0f - weight) * mx;
    oz = weight * pz + (1.0f - weight) * mz;
}

void PlayerCollsSidesTranslate(xCollis* slots, float tx, float ty, float tz) {
    const xVec3 t = {tx, ty, tz};
    // Only the right and left slots are re-measured, after a front/back push has moved the player.
    for (int i : {XCOLLIS_SLOT_RIGHT, XCOLLIS_SLOT_LEFT}) {
        xCollis& c = slots[i];
        if (!(c.dist < NO_HIT) || isZero(c.depen))
            continue;
        c.tohit = c.tohit - t;
        PlayerCollRemeasure(&c);
    }
}

void PlayerCollsSelectDepen(xEnt* ent, xScene*, float) {
    xEntCollis* coll = ent->collis;
    xCollis* slots = coll->colls;
    xEntFrame* F = ent->frame;
    const zPlayerGlobals& g = globals.player;
    const xMat3x3* mat = frameMat(ent);

    // Merge the entity contacts into the direction slots.
    for (uint8_t i = 6; i < coll->next_slot && i < 18; i++) {
        xCollis& c = slots[i];
        // The entity contacts in slots 6 to 17 are sorted into a direction slot through the frame
        // matrix, and the nearer contact wins each slot. A floor contact on a surface that cannot
        // be stood on is sorted again by its horizontal direction alone.
        uint32_t k = xCollideGetCollsIdx(&c, &c.tohit, mat);
        if (k == XCOLLIS_SLOT_FLOOR && zSurfaceGetStandOn(surfaceOf(c)) == 0) {
            xVec3 flat = {c.tohit.x, 0.0001f, c.tohit.z}, u;
            xVec3Normalize(&u, &flat);
            k = xCollideGetCollsIdx(&c, &u, mat);
        }
        if (c.dist < slots[k].dist)
            slots[k] = c;
    }

    xCollis& floor = slots[XCOLLIS_SLOT_FLOOR];
    // On a slope slide the floor pushes along its normal while the motion follows it.
    if ((ent->miscFlags & MISC_SLOPE_SLIDE) && isHit(floor) && floor.dist < BODY_RADIUS) {
        // Flips the normal so that it opposes the heading. Within 45 degrees of update_motion, the
        // push follows the normal. Example: d = -1 and dist = 0.3 give a push of 0.2.
        float d = xVec3Dot(&floor.hdng, &floor.norm);
        if (d > 0.0f) {
            floor.norm = -floor.norm;
            d = -d;
        }
        const float c = std::clamp(xVec3Dot(&floor.norm, &update_motion), -1.0f, 1.0f);
        if (std::fabs(std::acos(c)) < QUARTER_PI)
            floor.depen = floor.norm * std::clamp(d * floor.dist + 0.5f, 0.0f, 0.5f);
    }

    // Contacts without an owner entity stay as they are. A push is zeroed when the penetration
    // masks disagree either way, or while the damage timer runs on a damaging passthrough surface.
    // A type-2 object keeps only the horizontal floor push and the ahead push.
    for (int i = 0; i < 6; i++) {
        xCollis& c = slots[i];
        xEnt* o = c.optr;
        if (o == nullptr)
            continue;
        const xSurface* s = surfaceOf(c);
        if (!(o->collPenMask & ent->collisionType) || !(coll->pen_flags & o->collisionType)) {
            c.depen = {0.0f, 0.0f, 0.0f};
        } else if (g.damageTimer > 0.0f && surfaceOn(s) && zSurfaceGetDamageType(s) != 0 &&
                   zSurfaceGetDamagePassthrough(s) != 0) {
            c.depen = {0.0f, 0.0f, 0.0f};
        } else if (o->base.baseType == BT_NO_SIDE_PUSH) {
            if (i == XCOLLIS_SLOT_FLOOR)
                c.depen.y = 0.0f;
            else if (i != XCOLLIS_SLOT_AHEAD)
                c.depen = {0.0f, 0.0f, 0.0f};
        }
    }

    const xSurface* S = isHit(floor) ? surfaceOf(floor) : nullptr;
    // While rising in a jump state other than 0 or 1, the floor contact is dropped if the last
    // frame's movement points away from it.
    if (isHit(floor) && F->velocity.y > 0.0f && g.jumpState != 0 && g.jumpState != 1) {
        const xVec3 moved = F->transform.pos - F->prevTransform.pos;
        if (xVec3Dot(&moved, &floor.tohit) < 0.0f)
            floor.flags &= ~XCOLLIS_HIT;
    }

    xVec3& pos = F->transform.pos;
    xCollis& ceiling = slots[XCOLLIS_SLOT_CEILING];
    // Only one of floor or ceiling pushes, with the floor taking precedence. Slide states 1 and 3
    // take the full floor push; otherwise it is vertical only. The side slots 2 to 5 are then
    // re-measured for the move.
    if (isHit(floor) && floor.dist < BODY_RADIUS) {
        if (S != nullptr && (g.slideState == 1 || g.slideState == 3)) {
            pos += floor.depen;
            translateSlots(slots, 2, 5, floor.depen);
        } else {
            pos.y += floor.depen.y;
            translateSlots(slots, 2, 5, {0.0f, floor.depen.y, 0.0f});
        }
    } else if (isHit(ceiling) && ceiling.dist < BODY_RADIUS) {
        // A ceiling within 30 degrees of straight up pushes only vertically and zeroes vertical
        // velocity.
        if (ceiling.hdng.y >= COS_30) {
            pos.y += ceiling.depen.y;
            translateSlots(slots, 2, 5, {0.0f, ceiling.depen.y, 0.0f});
            F->velocity.y = 0.0f;
        } else {
            pos += ceiling.depen;
            translateSlots(slots, 2, 5, ceiling.depen);
        }
    }

    // Sides.
    int n = 0, first = -1, lastInside = -1;
    for (int i = 2; i < 6; i++) {
        if (!isHit(slots[i]))
            continue;
        n++;
        if (first < 0)
            first = i;
        if (slots[i].flags & XCOLLIS_INSIDE)
            lastInside = i;
    }
    // The flag is cleared after counting, so this slot still counts in n and is used by the
    // single-contact case, but near() skips it.
    if (lastInside >= 0)
        slots[lastInside].flags &= ~XCOLLIS_HIT;
    if (n == 1) {
        pos.x += slots[first].depen.x;
        pos.z += slots[first].depen.z;
        return;
    }
    if (n < 2)
        return;
    auto near = [&](int i) { return isHit(slots[i]) && slots[i].dist < BODY_RADIUS; };
    const xCollis& front = slots[XCOLLIS_SLOT_AHEAD];
    const xCollis& back = slots[XCOLLIS_SLOT_BEHIND];
    const bool fn = near(XCOLLIS_SLOT_AHEAD), bn = near(XCOLLIS_SLOT_BEHIND);
    float ox = 0.0f, oz = 0.0f;
    // Front and back are resolved first. With both penetrating, contacts well below the centre
    // (cornerWeight 0) take the midpoint, and contacts near or above it take the full combined
    // push. Left and right are then re-measured before being resolved the same way.
    bool fb = true;
    if (bn && !fn) {
        ox = back.depen.x;
        oz = back.depen.z;
    } else if (fn && !bn) {
        ox = front.depen.x;
        oz = front.depen.z;
    } else if (fn && bn) {
        const float w = cornerWeight(front.tohit.y, back.tohit.y);
        CalcCombinedDepen(ox, oz, back.depen.x, back.depen.z, front.depen.x, front.depen.z, w);
    } else {
        fb = false;
    }
    if (fb) {
        pos.x += ox;
        pos.z += oz;
        PlayerCollsSidesTranslate(slots, ox, 0.0f, oz);
    }
    const xCollis& right = slots[XCOLLIS_SLOT_RIGHT];
    const xCollis& left = slots[XCOLLIS_SLOT_LEFT];
    const bool rn = near(XCOLLIS_SLOT_RIGHT), ln = near(XCOLLIS_SLOT_LEFT);
    if (ln && !rn) {
        pos.x += left.depen.x;
        pos.z += left.depen.z;
    } else if (rn && !ln) {
        pos.x += right.depen.x;
        pos.z += right.depen.z;
    } else if (rn && ln) {
        const float w = cornerWeight(left.tohit.y, right.tohit.y);
        CalcCombinedDepen(ox, oz, right.depen.x, right.depen.z, left.depen.x, left.depen.z, w);
        pos.x += ox;
        pos.z += oz;
    }
}
