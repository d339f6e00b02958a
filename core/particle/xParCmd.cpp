/*
 * Runs the per-frame particle commands and keeps the table that gives the engine each command
 * type's record size and update function. Each update function reads its command's big-endian
 * record in place through the command's tasset pointer and converts the fields once. It then walks
 * the group's list from first along next, changing position, velocity, life, size, alpha, rotation
 * or texture cell. xParCmdInit fills sCmdInfo at index type, while the getters search rows by
 * their stored type field; load-time checks are attached afterwards with xParCmdRegisterCheck.
 * Texture animation is the only command that writes into its own record, where it keeps its
 * countdown between frames.
 */
#include "core/particle/xParCmd.h"

#include "core/math/xMath3.h"
#include "core/math/xRand.h"
#include "core/particle/xPar.h"

#include <cmath>

// Rows not yet registered are all zero, so they carry type 0, size 0, a null update and no check.
xParCmdInfo sCmdInfo[XPARCMD_TYPES] = {};

namespace {

constexpr float PI = 3.1415927f;

// Three big-endian floats as stored in the asset; get converts them to a host-order xVec3.
struct vec3be {
    be<float> x, y, z;
    xVec3 get() const { return {x.get(), y.get(), z.get()}; }
};

// The records after the common eight bytes; each fits in its table size.
struct cmdVec : xParCmdAsset {
    // A per-second vector: the step for Move, the half-range of the shared random step for
    // MoveRandom, the acceleration for Accelerate, the spread for MoveRandomPar and the angle
    // range for RandomVelocityPar.
    vec3be v;
};
struct cmdKillSlow : xParCmdAsset {
    be<float> speedLimit;
    // Nonzero kills particles slower than the limit; zero kills those faster.
    be<uint32_t> killLess;
};
struct cmdFollow : xParCmdAsset {
    be<float> strength, soften;
};
struct cmdOrbitPoint : xParCmdAsset {
    vec3be center;
    // Particles whose squared distance from the target is at or beyond radiusSq are left alone.
    be<float> strength, soften, radiusSq;
};
struct cmdOrbitLine : xParCmdAsset {
    vec3be point, axis;
    be<float> strength, soften, radiusSq;
};
struct cmdTexAnim : xParCmdAsset {
    // order picks the stepping pattern in texStep; carry picks how the other index moves when the
    // stepped one wraps.
    uint8_t order, carry;
    uint8_t unused[6];
    be<float> period;
    // Live state, counted down and rewritten every frame, so every group running this record
    // shares one countdown.
    be<float> countdown;
};
struct cmdFloat : xParCmdAsset {
    be<float> value;
};
struct cmdRotPar : xParCmdAsset {
    vec3be lo, hi;
};
struct cmdRotateAround : xParCmdAsset {
    vec3be center;
    // radialSpeed is added to the distance from the centre per second; angularSpeed is in degrees
    // per second.
    be<float> unused, radialSpeed, angularSpeed;
};
struct cmdCollideFall : xParCmdAsset {
    be<float> y, bounce, sticky; // sticky only in the sticky kind
};
struct cmdShaper : xParCmdAsset {
    be<float> alpha[4];
    be<float> size[4];
    // A negative first key turns that kind of keying off; drag and gravity are per-second rates
    // applied to velocity.
    be<float> drag, gravity;
};
struct cmdKeys : xParCmdAsset {
    be<float> key[4];
};

// The record is read in place at tasset, so the registered size for the type must cover every
// field the update reads.
template <class T> const T& rec(const xParCmd* c) {
    return *reinterpret_cast<const T*>(c->tasset);
}
template <class T> T& recw(xParCmd* c) {
    return *reinterpret_cast<T*>(c->tasset);
}

void xParCmdMove_Update(xParCmd* c, xParGroup* g, float dt) {
    // Every particle moves by the same v times dt; velocity is untouched.
    const xVec3 d = rec<cmdVec>(c).v.get() * dt;
    for (xPar* p = g->first; p != nullptr; p = p->next)
        p->pos += d;
}

void xParCmdMoveRandom_Update(xParCmd* c, xParGroup* g, float dt) {
    const xVec3 e = rec<cmdVec>(c).v.get();
    // One random step per frame, shared by the whole group: each axis is uniform in [-e, e) times
    // dt, e.g. e.x 2 and r1 0.75 give 2*2*0.75 - 2 = 1.
    const float r1 = xurand(), r2 = xurand(), r3 = xurand();
    const xVec3 d = xVec3{2.0f * e.x * r1 - e.x, 2.0f * e.y * r2 - e.y, 2.0f * e.z * r3 - e.z} * dt;
    for (xPar* p = g->first; p != nullptr; p = p->next)
        p->pos += d;
}

void xParCmdAccelerate_Update(xParCmd* c, xParGroup* g, float dt) {
    const xVec3 a = rec<cmdVec>(c).v.get() * dt;
    for (xPar* p = g->first; p != nullptr; p = p->next)
        p->vel += a;
}

// Integrates velocity into position for every particle, so velocity changes made by other commands
// show up in position through this step.
void xParCmdVelocityApply_Update(xParCmd*, xParGroup* g, float dt) {
    for (xPar* p = g->first; p != nullptr; p = p->next)
        p->pos += p->vel * dt;
}

// The squared speed is compared with the threshold scaled by the frame time.
void xParCmdKillSlow_Update(xParCmd* c, xParGroup* g, float dt) {
    const cmdKillSlow& r = rec<cmdKillSlow>(c);
    const float limit = r.speedLimit.get() * dt;
    const bool killSlow = r.killLess.get() != 0;
    for (xPar* p = g->first; p != nullptr; p = p->next) {
        const float s = xVec3Length2(&p->vel);
        // Sets life to -1 rather than unlinking the particle. E.g. speedLimit 10 and dt 0.5 give a
        // limit of 5, so a particle of speed 2 (s 4) dies when killLess is set and survives
        // otherwise; the limit itself is not squared.
        if (killSlow ? s < limit : s > limit)
            p->life = -1.0f;
    }
}

// Each particle is pulled toward the one emitted before it; the oldest has none to follow.
void xParCmdFollow_Update(xParCmd* c, xParGroup* g, float dt) {
    const cmdFollow& r = rec<cmdFollow>(c);
    const float k = r.strength.get() * dt, soft = r.soften.get();
    for (xPar* p = g->first; p != nullptr && p->next != nullptr; p = p->next) {
        const xVec3 d = p->next->pos - p->pos;
        const float d2 = xVec3Length2(&d);
        // Two particles in one place give no direction to pull along.
        if (d2 == 0.0f)
            continue;
        // The added velocity has length k / (d2 + soft) toward the next particle: d (3, 0, 4) with
        // k 1 and soft 0 gives factor 1 / (5 * 25), adding (0.024, 0, 0.032), length 0.04.
        p->vel += d * (k / (std::sqrt(d2) * (d2 + soft)));
    }
}

void pull(xPar* p, const xVec3& d, float k, float soft, float rangeSq) {
    const float d2 = xVec3Length2(&d);
    // A particle on the point (or in the plane) has no pull, also without softening.
    if (d2 >= rangeSq || d2 == 0.0f)
        return;
    // The added velocity has length k * |d| / (d2 + soft + |d|): d of length 2, soft 0 and k 1
    // give factor 1/6, so d/6 is added, length 1/3.
    p->vel += d * (k / (d2 + soft + std::sqrt(d2)));
}

void xParCmdOrbitPoint_Update(xParCmd* c, xParGroup* g, float dt) {
    const cmdOrbitPoint& r = rec<cmdOrbitPoint>(c);
    const xVec3 centre = r.center.get();
    const float k = r.strength.get() * dt, soft = r.soften.get(), range = r.radiusSq.get();
    for (xPar* p = g->first; p != nullptr; p = p->next)
        pull(p, centre - p->pos, k, soft, range);
}

void xParCmdOrbitLine_Update(xParCmd* c, xParGroup* g, float dt) {
    const cmdOrbitLine& r = rec<cmdOrbitLine>(c);
    const xVec3 point = r.point.get(), a = r.axis.get();
    const float k = r.strength.get() * dt, soft = r.soften.get(), range = r.radiusSq.get();
    for (xPar* p = g->first; p != nullptr; p = p->next) {
        const xVec3 rel = p->pos - point;
        xVec3 rxa, d;
        // The two cross products give d = rel |a|^2 - a (a . rel); for a unit axis d - rel is -(a
        // . rel) a, so the pull runs along the axis toward the plane through point normal to it. A
        // non-unit axis also adds rel times (|a|^2 - 1).
        xVec3Cross(&rxa, &rel, &a);
        xVec3Cross(&d, &a, &rxa);
        pull(p, d - rel, k, soft, range);
    }
}

void xParCmdMoveRandomPar_Update(xParCmd* c, xParGroup* g, float dt) {
    const xVec3 e = rec<cmdVec>(c).v.get();
    // Each particle gets its own random step on x and z only, each in [-e/4, e/4) times dt, since
    // h is half of dt and r - 0.5 lies in [-0.5, 0.5); e.y is not read.
    const float h = dt * 0.5f;
    for (xPar* p = g->first; p != nullptr; p = p->next) {
        const float r1 = xurand(), r2 = xurand();
        p->pos.x += e.x * h * (r1 - 0.5f);
        p->pos.z += e.z * h * (r2 - 0.5f);
    }
}

// The commands with nothing to do per frame: their data is read elsewhere or has no effect.
void xParCmdScale3rdPolyReg_Update(xParCmd*, xParGroup*, float) {}
void xParCmdTex_Update(xParCmd*, xParGroup*, float) {} // read by the system and the emitters
void xParCmdAlpha3rdPolyReg_Update(xParCmd*, xParGroup*, float) {}
void xParCmdSmokeAlpha_Update(xParCmd*, xParGroup*, float) {}
void xParCmdScale_Update(xParCmd*, xParGroup*, float) {}

uint8_t advance(uint8_t x, uint32_t n) {
    // Forward one, wrapping to 0 on reaching n; with n of 0 or 1 the result is always 0.
    return static_cast<uint8_t>(x + 1u >= n ? 0 : x + 1);
}
uint8_t stepBack(uint8_t x, uint32_t n) {
    // Back one, wrapping 0 to n - 1; n of 0 keeps 0.
    return static_cast<uint8_t>(x == 0 ? (n > 0 ? n - 1 : 0) : x - 1);
}
// Carry 1 advances, 2 steps back; false for any other carry.
bool carryStep(uint8_t& x, uint32_t n, uint8_t carry) {
    if (carry == 1)
        x = advance(x, n);
    else if (carry == 2)
        x = stepBack(x, n);
    else
        return false;
    return true;
}

void texStep(xPar* p, uint8_t order, uint8_t carry, uint32_t C, uint32_t R) {
    // c is the column (texIdx[0], kept below C) and w the row (texIdx[1], kept below R).
    uint8_t& c = p->texIdx[0];
    uint8_t& w = p->texIdx[1];
    switch (order) {
    case 0:
        // Order 0 jumps to a random cell each step: a 16-bit random times C, shifted down by 16,
        // lands in [0, C - 1], e.g. C 4 and 0xC000 give 3.
        c = static_cast<uint8_t>((C * (xrand_RandomInt32() & 0xFFFF)) >> 16);
        w = static_cast<uint8_t>((R * (xrand_RandomInt32() & 0xFFFF)) >> 16);
        break;
    case 1:
        // Order 1 walks columns forward and carries into the row on wrap; any carry outside 1 to
        // 3, or a single column, freezes the cell.
        if (C <= 1 || carry < 1 || carry > 3)
            break;
        if (c + 1u < C) {
            c++;
            break;
        }
        c = 0;
        // Carry 3 holds at the end: at the last row the wrap sets c to C - 1 and w to R - 1, so
        // every later step lands on the same final cell.
        if (carry == 3) {
            if (w + 1u >= R) {
                w = static_cast<uint8_t>(R - 1);
                c = static_cast<uint8_t>(C - 1);
            } else {
                w++;
            }
        } else {
            carryStep(w, R, carry);
        }
        break;
    case 2:
        // Order 2 walks columns backward, order 3 rows backward and order 4 rows forward; each
        // carries into the other index on wrap and does nothing for a carry other than 1 or 2, or
        // for a single-cell axis.
        if (C <= 1 || (carry != 1 && carry != 2))
            break;
        if (c == 0) {
            c = static_cast<uint8_t>(C - 1);
            carryStep(w, R, carry);
        } else {
            c--;
        }
        break;
    case 3:
        if (R <= 1 || (carry != 1 && carry != 2))
            break;
        if (w == 0) {
            w = static_cast<uint8_t>(R - 1);
            carryStep(c, C, carry);
        } else {
            w--;
        }
        break;
    case 4:
        if (R <= 1 || (carry != 1 && carry != 2))
            break;
        if (w + 1u < R) {
            w++;
        } else {
            w = 0;
            carryStep(c, C, carry);
        }
        break;
    default:
        break;
    }
}

// At most one step a frame: a period shorter than the frame drops the remainder.
void xParCmdTexAnim_Update(xParCmd* c, xParGroup* g, float dt) {
    // The group's Tex command gives the sheet size; a group without one does not animate.
    const xParCmdTex* tex = g->cmdTex;
    if (tex == nullptr)
        return;
    cmdTexAnim& r = recw<cmdTexAnim>(c);
    const float period = r.period.get();
    if (period > 0.0f) {
        const float left = r.countdown.get() - dt;
        r.countdown = left;
        if (left > 0.0f)
            return;
        // The countdown restarts at the full period rather than keeping the overshoot: period 0.1,
        // countdown 0.05 and dt 0.033 leave 0.017 and return; the next frame reaches -0.016,
        // resets to 0.1 and steps once. A period of 0 or less steps every frame.
        r.countdown = period;
    }
    // A sheet of no rows or columns counts as one.
    const uint32_t C = tex->cols != 0 ? tex->cols : 1u;
    const uint32_t R = tex->rows != 0 ? tex->rows : 1u;
    for (xPar* p = g->first; p != nullptr; p = p->next)
        texStep(p, r.order, r.carry, C, R);
}

// Turns each velocity by a random small rotation: the speed stays, the direction wanders.
void xParCmdRandomVelocityPar_Update(xParCmd* c, xParGroup* g, float dt) {
    const xVec3 a = rec<cmdVec>(c).v.get() * dt;
    for (xPar* p = g->first; p != nullptr; p = p->next) {
        const float r1 = xurand(), r2 = xurand(), r3 = xurand();
        // Each angle is uniform in [-a*dt, a*dt) for its axis; the y range is passed as the first
        // Euler argument.
        const float ax = 2.0f * a.x * r1 - a.x, ay = 2.0f * a.y * r2 - a.y,
                    az = 2.0f * a.z * r3 - a.z;
        xMat3x3 m;
        xMat3x3Euler(&m, ay, ax, az);
        // A copy, because xMat3x3LMulVec writes to p->vel, which is also its input.
        const xVec3 v = p->vel;
        xMat3x3LMulVec(&p->vel, &m, &v);
    }
}

void xParCmdAge_Update(xParCmd* c, xParGroup* g, float dt) {
    // value is the life removed per second of frame time; a negative value adds life.
    const float step = rec<cmdFloat>(c).value.get() * dt;
    for (xPar* p = g->first; p != nullptr; p = p->next)
        p->life -= step;
}

void xParCmdApplyWind_Update(xParCmd* c, xParGroup* g, float dt) {
    const float w = rec<cmdFloat>(c).value.get() * dt;
    for (xPar* p = g->first; p != nullptr; p = p->next) {
        // The same amount goes on x and z, so the push is along the x = z diagonal.
        p->vel.x += w;
        p->vel.z += w;
    }
}

// A turn byte moved by `delta` units, truncated toward 0 and kept modulo 256.
uint8_t turn(uint8_t old, float delta) {
    const float f = static_cast<float>(old) + delta;
    if (!std::isfinite(f))
        return old;
    // fmod keeps the sign, so negative sums wrap through the mask: 250 + 10 gives 4, and 2 - 5
    // gives -3, masked to 253. A non-finite sum keeps the old value.
    return static_cast<uint8_t>(static_cast<int32_t>(std::fmod(f, 256.0f)) & 0xFF);
}

void xParCmdRotPar_Update(xParCmd* c, xParGroup* g, float dt) {
    const cmdRotPar& r = rec<cmdRotPar>(c);
    const xVec3 lo = r.lo.get(), hi = r.hi.get();
    const float lo3[3] = {lo.x, lo.y, lo.z}, hi3[3] = {hi.x, hi.y, hi.z};
    for (xPar* p = g->first; p != nullptr; p = p->next) {
        for (int i = 0; i < 3; i++) {
            // A fresh rate per axis and frame, uniform between lo and hi in degrees per second,
            // turned into 255 units per 360 degrees: rate 360 and dt 0.5 move the byte by 127.5,
            // truncated after adding.
            const float rate = lo3[i] + (hi3[i] - lo3[i]) * xurand();
            p->rot[i] = turn(p->rot[i], dt * rate * 255.0f / 360.0f);
        }
    }
}

// Circles each particle about the vertical axis through the centre, at its own height.
void xParCmdRotateAround_Update(xParCmd* c, xParGroup* g, float dt) {
    const cmdRotateAround& r = rec<cmdRotateAround>(c);
    const xVec3 centre = r.center.get();
    const float step = r.angularSpeed.get() * dt * PI / 180.0f;
    const float radial = r.radialSpeed.get() * dt;
    for (xPar* p = g->first; p != nullptr; p = p->next) {
        // The horizontal vector toward the centre; the look matrix's Euler angles are read back,
        // the first is advanced by the step, and the rebuilt at axis places the particle at dist +
        // radial from the centre while y stays.
        const xVec3 v = {centre.x - p->pos.x, 0.0f, centre.z - p->pos.z};
        const float dist = xVec3Length(&v);
        xMat3x3 m;
        xMat3x3LookVec(&m, &v);
        xVec3 e;
        xMat3x3GetEuler(&m, &e);
        xMat3x3Euler(&m, e.x + step, e.y, e.z);
        p->pos.x = centre.x + m.at.x * (dist + radial);
        p->pos.z = centre.z + m.at.z * (dist + radial);
    }
}

void collideFall(const cmdCollideFall& r, xParGroup* g, float keep) {
    const float floor = r.y.get(), bounce = r.bounce.get();
    for (xPar* p = g->first; p != nullptr; p = p->next) {
        const float depth = floor - p->pos.y;
        if (depth < 0.0f)
            continue;
        // A particle at or below the floor is put back above it by depth times bounce, and falling
        // velocity is reversed and scaled: floor 0, y -0.2 and bounce 0.5 give y 0.1, and vel.y -4
        // becomes 2. Rising velocity is kept.
        p->pos.y = floor + depth * bounce;
        if (p->vel.y < 0.0f)
            p->vel.y = -p->vel.y * bounce;
        // keep scales horizontal velocity on every frame the particle is in contact.
        p->vel.x *= keep;
        p->vel.z *= keep;
    }
}

void xParCmdCollideFall_Update(xParCmd* c, xParGroup* g, float) {
    collideFall(rec<cmdCollideFall>(c), g, 1.0f);
}

void xParCmdCollideFallSticky_Update(xParCmd* c, xParGroup* g, float) {
    const cmdCollideFall& r = rec<cmdCollideFall>(c);
    // sticky is the share of horizontal velocity lost per contact frame, so 0.25 keeps 75 percent.
    // Plain CollideFall keeps it all and never reads sticky, so type 29's registered 16 bytes
    // cover the fields it reads.
    collideFall(r, g, 1.0f - r.sticky.get());
}

// The keyed value at life fraction t: four keys at 0, 1/3, 2/3 and 1, linear between.
float keyed(const be<float> (&key)[4], float t) {
    const int k = t < 1.0f / 3.0f ? 0 : (t < 2.0f / 3.0f ? 1 : 2);
    // t is made local to its segment and scaled by 3: t 0.5 picks segment 1 and leaves 0.1667, and
    // 0.1667 * 3 = 0.5 gives the midpoint of key[1] and key[2]; t 1 picks segment 2 and returns
    // key[3].
    t -= static_cast<float>(k) / 3.0f;
    const float a = key[k].get(), b = key[k + 1].get();
    return a + t * 3.0f * (b - a);
}

// The life fraction; a total life of 0 (or anything else without a number) shapes as birth.
float lifeFraction(const xPar* p) {
    // Clamped to [0, 1]: life 3 of a total of 4 gives 0.25, and a life above the total gives 0.
    float t = 1.0f - p->life / p->totalLife;
    if (!(t > 0.0f))
        t = 0.0f;
    if (t > 1.0f)
        t = 1.0f;
    return t;
}

void setAlpha(xPar* p, float a) {
    a = a < 0.0f ? 0.0f : (a > 255.0f ? 255.0f : a);
    // NaN passes both comparisons unchanged, so it is caught after the clamp.
    if (!(a == a))
        a = 0.0f;
    p->colorValue[3] = a;
    // colorValue keeps the float and color the truncated byte.
    p->color[3] = static_cast<uint8_t>(a);
}

void xParCmd_Shaper_Update(xParCmd* c, xParGroup* g, float dt) {
    const cmdShaper& r = rec<cmdShaper>(c);
    if (r.enabled == 0)
        return;
    const float drag = r.drag.get() * dt, fall = r.gravity.get() * dt;
    const bool sizeKeys = r.size[0].get() >= 0.0f, alphaKeys = r.alpha[0].get() >= 0.0f;
    for (xPar* p = g->first; p != nullptr; p = p->next) {
        // Drag adds vel * drag * dt, so a negative drag slows: -0.5 with dt 0.1 keeps 95 percent.
        // Gravity is then taken off vel.y.
        p->vel += p->vel * drag;
        p->vel.y -= fall;
        // A total life near zero, or no keys in use, leaves size and alpha alone while drag and
        // gravity still apply.
        if (p->totalLife < 0.00001f || (!sizeKeys && !alphaKeys))
            continue;
        const float t = lifeFraction(p);
        if (sizeKeys)
            p->size = keyed(r.size, t);
        if (alphaKeys)
            setAlpha(p, keyed(r.alpha, t));
    }
}

void xParCmd_AlphaInOut_Update(xParCmd* c, xParGroup* g, float) {
    const cmdKeys& r = rec<cmdKeys>(c);
    if (r.enabled == 0)
        return;
    for (xPar* p = g->first; p != nullptr; p = p->next)
        setAlpha(p, keyed(r.key, lifeFraction(p)));
}

void xParCmd_SizeInOut_Update(xParCmd* c, xParGroup* g, float) {
    const cmdKeys& r = rec<cmdKeys>(c);
    if (r.enabled == 0)
        return;
    for (xPar* p = g->first; p != nullptr; p = p->next)
        p->size = keyed(r.key, lifeFraction(p));
}

void xParCmd_DampenSpeed_Update(xParCmd* c, xParGroup* g, float dt) {
    const cmdFloat& r = rec<cmdFloat>(c);
    if (r.enabled == 0)
        return;
    const float k = r.value.get() * dt;
    // The same per-second form as the Shaper's drag: a negative value damps speed.
    for (xPar* p = g->first; p != nullptr; p = p->next)
        p->vel += p->vel * k;
}

// These pin each record's layout so the field offsets match the asset bytes.
static_assert(sizeof(cmdVec) == 20 && sizeof(cmdKillSlow) == 16 && sizeof(cmdFollow) == 16);
static_assert(sizeof(cmdOrbitPoint) == 32 && sizeof(cmdOrbitLine) == 44);
static_assert(sizeof(cmdTexAnim) == 24 && sizeof(cmdRotPar) == 32);
static_assert(sizeof(cmdRotateAround) == 32 && sizeof(cmdCollideFall) == 20);
static_assert(sizeof(cmdShaper) == 48 && sizeof(cmdKeys) == 24 && sizeof(cmdFloat) == 12);

} // namespace

void xParCmdInit() {
    // Each call writes the row at index type and clears any check, so checks must be registered
    // after this runs. Type 5 gets a size but no update, so its records can be stepped over while
    // nothing runs for them.
    xParCmdRegister(0, 20, xParCmdMove_Update);
    xParCmdRegister(1, 20, xParCmdMoveRandom_Update);
    xParCmdRegister(2, 20, xParCmdAccelerate_Update);
    xParCmdRegister(3, 8, xParCmdVelocityApply_Update);
    xParCmdRegister(5, 12, nullptr);
    xParCmdRegister(6, 16, xParCmdKillSlow_Update);
    xParCmdRegister(7, 16, xParCmdFollow_Update);
    xParCmdRegister(8, 32, xParCmdOrbitPoint_Update);
    xParCmdRegister(9, 44, xParCmdOrbitLine_Update);
    xParCmdRegister(10, 20, xParCmdMoveRandomPar_Update);
    xParCmdRegister(11, 24, xParCmdScale3rdPolyReg_Update);
    xParCmdRegister(12, 36, xParCmdTex_Update);
    xParCmdRegister(13, 24, xParCmdTexAnim_Update);
    xParCmdRegister(15, 20, xParCmdRandomVelocityPar_Update);
    xParCmdRegister(18, 12, xParCmdAge_Update);
    xParCmdRegister(19, 24, xParCmdAlpha3rdPolyReg_Update);
    xParCmdRegister(20, 12, xParCmdApplyWind_Update);
    xParCmdRegister(21, 32, xParCmdRotPar_Update);
    xParCmdRegister(23, 32, xParCmdRotateAround_Update);
    xParCmdRegister(24, 12, xParCmdSmokeAlpha_Update);
    xParCmdRegister(25, 12, xParCmdScale_Update);
    xParCmdRegister(29, 16, xParCmdCollideFall_Update);
    xParCmdRegister(30, 48, xParCmd_Shaper_Update);
    xParCmdRegister(31, 24, xParCmd_AlphaInOut_Update);
    xParCmdRegister(32, 24, xParCmd_SizeInOut_Update);
    xParCmdRegister(33, 12, xParCmd_DampenSpeed_Update);
    xParCmdRegister(34, 20, xParCmdCollideFallSticky_Update);
}

xParCmdInfo* xParCmdRegister(uint32_t type, uint32_t size, xParCmdUpdateFunc update) {
    // Types at or above XPARCMD_TYPES are refused with null and leave the table as it is.
    if (type >= XPARCMD_TYPES)
        return nullptr;
    // Registering again replaces the whole row, dropping any check set earlier.
    sCmdInfo[type] = {type, size, update, nullptr};
    return &sCmdInfo[type];
}

void xParCmdRegisterCheck(uint32_t type, xParCmdCheckFunc check) {
    // Out-of-range types are ignored silently; the row's update and size are not touched.
    if (type < XPARCMD_TYPES)
        sCmdInfo[type].check = check;
}

namespace {
const xParCmdInfo* findRow(uint32_t type) {
    // Linear over all rows, first match wins; zeroed rows also carry type 0, but row 0 comes first
    // once it is registered.
    for (const xParCmdInfo& row : sCmdInfo)
        if (row.type == type)
            return &row;
    return nullptr;
}
} // namespace

xParCmdUpdateFunc xParCmdGetUpdateFunc(uint32_t type) {
    const xParCmdInfo* row = findRow(type);
    return row != nullptr ? row->func : nullptr;
}

uint32_t xParCmdGetSize(uint32_t type) {
    const xParCmdInfo* row = findRow(type);
    return row != nullptr ? row->size : 0;
}

bool xParCmdAccepts(uint32_t type, const uint8_t* record) {
    const xParCmdInfo* row = findRow(type);
    // An unknown type, or a row with no check, accepts the record.
    return row == nullptr || row->check == nullptr || row->check(record);
}
