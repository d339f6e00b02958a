/*
 * Holds the collision, beam and tail helpers of the final boss, with the members that drive them
 * each frame. Setup runs BeamSetup to hook callbacks and textures onto the collider entities, and
 * CommonReset runs BeamReset to park them. After that, each update either places a collider from
 * the boss's pose or parks it at kParkPos, then refreshes its bound. The point-of-view beam is
 * traced by BeamCollide against the level, the figure and the deflectors. RenderExtra turns the
 * shared beam fields into a tube list with BeamTubes and draws each tube with DrawTube. Free
 * callbacks reach the boss only through `me`, so they do nothing while it is null.
 */
#include "game/boss/zNMEZorvathBeam.h"

#include "core/anim/xAnim.h"
#include "core/base/xBaseKind.h"
#include "core/behave/xBehaviour.h"
#include "core/collision/xBound.h"
#include "core/collision/xCollide.h"
#include "core/entity/xEnt.h"
#include "core/fx/xFXRibbon.h"
#include "core/math/xRand.h"
#include "core/env/xEnv.h"
#include "core/fx/xFX.h"
#include "core/model/xModel.h"
#include "core/pack/xST.h"
#include "core/render/xRenderBuffer.h"
#include "core/str/xString.h"
#include "core/util/xUtil.h"
#include "game/boss/zNMEZorvath.h"
#include "game/boss/zNMEZorvathRender.h"
#include "game/boss/zNMEZorvathSound.h"
#include "game/camera/zCameraFly.h"
#include "game/entity/zGrid.h"
#include "game/enemy/goals/zNMEGoalCommon.h"
#include "game/enemy/zNMECommon.h"
#include "game/enemy/zNMEStandard.h"
#include "game/event/zEvent.h"
#include "game/fx/zFX.h"
#include "game/fx/zParPTank.h"
#include "game/player/zEntCruiseBubble.h"
#include "game/npc/zNPC.h"
#include "game/player/zEntPlayer.h"
#include "game/zGlobals.h"
#include "host/gfx/hostRwIm3D.h"
#include "host/gfx/hostRwRaster.h"
#include "host/gfx/hostRwRenderState.h"
#include "platform/math/iMath3.h"
#include "platform/model/iModel.h"
#include "platform/render/iDraw.h"

#include <algorithm>
#include <cmath>

namespace Zorvath {

namespace {

// gCurrentPlayer while the car is driven.
constexpr int32_t PLAYER_CAR = 2;

constexpr uint32_t EVENT_RESPAWN = 50;
constexpr uint32_t EVENT_NPC_KILL_QUIETLY = 441;
constexpr uint32_t EVENT_NPC_SCARE_SKIP = 595;

constexpr float kPi = 3.14159265358979f;
constexpr float kDegToRad = kPi / 180.0f;
constexpr int32_t kMaxTubeSides = 32;

float clamp01(float x) {
    return x < 0.0f ? 0.0f : (x > 1.0f ? 1.0f : x);
}

// Drops the height, so that directions and distances built from the result are horizontal.
xVec3 flat(const xVec3& v) {
    return {v.x, 0.0f, v.z};
}

xVec3 lerp(const xVec3& a, const xVec3& b, float t) {
    return a + (b - a) * t;
}

// A zero vector gets the fallback. Callers that pass the vector itself as its own fallback
// therefore get a zero vector back.
xVec3 unitOr(const xVec3& v, const xVec3& fallback) {
    const float l2 = v.length2();
    if (l2 <= 0.0f)
        return fallback;
    return v * (1.0f / std::sqrt(l2));
}

// Example: channel 255 at level 0.5 gives 127.5, which truncates to 127; negative products give 0.
xColor_tag scaled(float r, float g, float b, float a, float level) {
    // Each channel truncated, as the vertex colour takes it.
    auto ch = [level](float c) {
        const float v = c * level;
        return static_cast<uint8_t>(v <= 0.0f ? 0.0f : (v >= 255.0f ? 255.0f : v));
    };
    return {ch(r), ch(g), ch(b), ch(a)};
}

} // namespace

// ---- objects found by id ----------------------------------------------------------------------

xEnt* ModelEnt(xBase* object) {
    // Only non-NPC entities with a model and a model matrix pass, so callers may use
    // ent->model->Mat without checking it again.
    if (object == nullptr || object->kind == nullptr)
        return nullptr;
    if ((object->kind->flags & XKIND_ENTITY) == 0 || (object->kind->flags & XKIND_NPC) != 0)
        return nullptr;
    xEnt* ent = xEntFromBase(object);
    if (ent->model == nullptr || ent->model->Mat == nullptr)
        return nullptr;
    return ent;
}

xEnt* ModelEnt(xEnt* ent) {
    return ent != nullptr ? ModelEnt(&ent->base) : nullptr;
}

// ---- the intercept time -----------------------------------------------------------------------

float ComputeTargetFixedVel(const xVec3& from, float speed, const xVec3& target,
                            const xVec3& velocity) {
    // Returns the larger root of a·t² + b·t + c = 0, or 0 when there is no real root. Example: a
    // still target 10 units away with speed 5 gives a = 25, b = 0 and c = -100, so the
    // discriminant is 10000, the roots are ±2, and the result is 2.
    const xVec3 d = target - from;
    const float a = speed * speed - velocity.length2();
    const float b = 2.0f * xVec3Dot(&d, &velocity);
    const float c = -d.length2();
    // With a at zero the equation is linear: t = -c/b, or 0 when b is zero too.
    if (a == 0.0f) {
        // A target as fast as the shot: the quadratic's formula would divide by zero.
        return b != 0.0f ? -c / b : 0.0f;
    }
    const float disc = b * b - 4.0f * a * c;
    if (disc < 0.0f)
        return 0.0f;
    const float root = std::sqrt(disc);
    const float t1 = (-b + root) / (2.0f * a);
    const float t2 = (-b - root) / (2.0f * a);
    return std::max(t1, t2);
}

// ---- knock-back and pokes ---------------------------------------------------------------------

xVec3 KnockBackVelocity(const xVec3& boss, const xVec3& bossAt, const xVec3& player, float speed) {
    // The horizontal direction from boss to player. With the player within 0.001 of the boss, the
    // boss's facing is used instead, so the push still has a direction.
    xVec3 d = flat(player - boss);
    if (d.length2() < 0.001f * 0.001f)
        d = flat(bossAt);
    // The result is a zero velocity only when both the offset and the facing are flat zero.
    return unitOr(d, {0.0f, 0.0f, 0.0f}) * speed;
}

// Only the horizontal velocity is replaced, and the vertical speed stays as it was. The lift value
// becomes the player's knock-back time.
void KnockPlayerFrom(const xVec3& bossPos, const xVec3& bossAt, float speed, float lift) {
    // The car's free-move mode moves the player by itself.
    if (gCurrentPlayer == PLAYER_CAR)
        return;
    zPlayerGlobals& p = globals.player;
    xEnt* ent = p.ent;
    if (ent == nullptr || ent->frame == nullptr || ent->model == nullptr || ent->model->Mat == nullptr)
        return;
    const xVec3 v = KnockBackVelocity(bossPos, bossAt, ent->model->Mat->pos, speed);
    p.knockBackTime = lift;
    ent->frame->velocity.x = v.x;
    ent->frame->velocity.z = v.z;
}

void PlayerKnockBack(float speed, float lift) {
    // Without the boss or his matrix, nobody is knocked.
    if (me == nullptr || me->ent.model == nullptr || me->ent.model->Mat == nullptr)
        return;
    const xMat4x3& m = *me->ent.model->Mat;
    KnockPlayerFrom(m.pos, m.at, speed, lift);
}

bool PointNearTriangle(const xVec3 tri[3], const xVec3& p, float radius) {
    float s = 0.0f, t = 0.0f;
    // The closest point is given as parameters s and t along the triangle's two edges from tri[0];
    // q rebuilds it.
    xTri3VecMinDist(&tri[0], &tri[1], &tri[2], &p, s, t);
    const xVec3 q = tri[0] + (tri[1] - tri[0]) * s + (tri[2] - tri[0]) * t;
    // Strictly inside: a point exactly at the radius is not near.
    return (p - q).length2() < radius * radius;
}

BeamKnock BeamKnockBack(float d, float nearDistance, float farDistance, float nearSpeed,
                        float farSpeed, bool always) {
    // f is 1 at nearDistance or closer and 0 at farDistance or beyond. Example: near 10, far 30
    // and d = 20 give f = 0.5, halfway between the two speeds.
    const float f = clamp01((farDistance - d) / (farDistance - nearDistance));
    // Without `always`, the push happens only while f > 0.05. With near 10 and far 30 that means
    // closer than 29 units.
    return {farSpeed * (1.0f - f) + nearSpeed * f, always || f > 0.05f};
}

// ---- the tail swipe ---------------------------------------------------------------------------

bool TailInReach(const xVec3& boss, const xVec3& player, float reach, float height) {
    const xVec3 d = player - boss;
    // A horizontal circle test plus a ceiling: the player must be below the boss's height plus
    // `height`, and nothing bounds him from below.
    return d.x * d.x + d.z * d.z < reach * reach && d.y < height;
}

bool TailSwipeRight(float e, bool tailSide) {
    // Example: e = -0.7 picks the right swipe and e = 0.7 the left. With |e| under 0.5 the tail's
    // current side decides.
    return std::fabs(e) >= 0.5f ? e < 0.0f : tailSide;
}

float TailSweepAngle(const float table[8], float e) {
    // e advances the table at 30 steps per unit, clamped so that i + 1 never passes index 7.
    // Example: e = 0.05 gives k = 1.5, halfway between entries 1 and 2. At e of about 0.233 and
    // beyond, the angle sits just short of entry 7.
    const float k = std::clamp(30.0f * e, 0.0f, 6.999f);
    const int32_t i = static_cast<int32_t>(k);
    const float f = k - static_cast<float>(i);
    return table[i] + (table[i + 1] - table[i]) * f;
}

// A is in degrees. u is the flat direction to the player, c its cosine against the facing and q
// its component on the swiping side (the boss's right for a left swipe, his left otherwise).
bool TailSweepHits(float A, bool leftSwipe, const xVec3& boss, const xVec3& bossRight,
                   const xVec3& bossAt, const xVec3& player) {
    const xVec3 d = flat(player - boss);
    // A player standing on the boss's centre is always hit.
    if (d.length2() < 1e-5f * 1e-5f)
        return true;
    const xVec3 u = unitOr(d, d);
    const xVec3 at = unitOr(flat(bossAt), flat(bossAt));
    xVec3 side = unitOr(flat(bossRight), flat(bossRight));
    if (!leftSwipe)
        side = -side;
    const float c = xVec3Dot(&u, &at);
    const float q = xVec3Dot(&u, &side);
    // Up to 180 degrees, only the rear of the swiping side is covered. Example: A = 90 needs c <
    // cos 90 = 0, which is the back quarter on that side.
    if (A < 180.0f)
        return q > 0.0f && c < std::cos((180.0f - A) * kDegToRad);
    // Past 180 degrees, the whole swiping side plus a front cone is covered. Example: A = 270 adds
    // the front half, and A = 360 gives c > -1, which is almost everywhere.
    return q > 0.0f || c > std::cos((A - 180.0f) * kDegToRad);
}

void TailBubbles(float& accum, const xVec3* prev, const xVec3* now, float rate, float speed,
                 float size, BubbleSpawnFn spawn) {
    // The average distance that tags 4, 5 and 6 moved since the last frame.
    const float travel =
        ((now[6] - prev[6]).length() + (now[4] - prev[4]).length() + (now[5] - prev[5]).length()) /
        3.0f;
    // Each whole unit in the accumulator makes one bubble, and the remainder carries over.
    // Example: rate 10 and travel 0.35 add 3.5, giving three bubbles with 0.5 kept. An accumulator
    // of exactly 1 waits for more.
    accum += rate * travel;
    constexpr unsigned kBatch = 20;
    xVec3 pos[kBatch];
    xVec3 vel[kBatch];
    while (accum > 1.0f) {
        unsigned n = 0;
        // Bubbles are built in batches of up to 20, and each batch goes to `spawn` separately.
        while (accum > 1.0f && n < kBatch) {
            const float a = xurand();
            const float b = 2.0f * xurand();
            // b chooses the segment from tag 4 or tag 5 toward tag 6, and f the point along it. a
            // then blends between this frame and the last, so the bubbles fill the area the tail
            // swept.
            const int32_t from = b < 1.0f ? 4 : 5;
            const float f = b < 1.0f ? b : b - 1.0f;
            const xVec3 cur = lerp(now[from], now[6], f);
            const xVec3 old = lerp(prev[from], prev[6], f);
            const xVec3 p = cur * (1.0f - a) + old * a;
            // The bubbles move outward from the world's origin. Their upward part is kept
            // non-negative and cut to a tenth, and the result is not normalised again.
            xVec3 dir = unitOr(p, {0.0f, 0.0f, 0.0f});
            dir.y = std::max(dir.y, 0.0f) * 0.1f;
            pos[n] = p;
            vel[n] = dir * speed;
            accum -= 1.0f;
            n++;
        }
        if (spawn != nullptr)
            spawn(pos, vel, n, size);
    }
}

namespace {

const xFXRibbon::curve_node sTailCurve[4] = {
    {0.0f, 128, 128, 128, 255, 1.0f},
    {0.2f, 128, 128, 0, 200, 1.5f},
    {0.6f, 0, 128, 128, 150, 0.4f},
    {1.0f, 128, 0, 128, 100, 0.0f},
};
// Blend selector 1: source alpha onto one, the texture stretched along the strip.
xFXRibbon::config_type sTailRibbon = {1.24f, 5, 2, 0.5f, 1, sTailCurve, 4, nullptr};

} // namespace

const void* TailRibbonConfig() {
    return &sTailRibbon;
}

// One static configuration serves every tail ribbon, so this raster applies to both ribbons.
void TailRibbonSetRaster(void* raster) {
    sTailRibbon.raster = static_cast<RwRaster*>(raster);
}

void TailRibbons(xFXRibbon* ribbons[2], float e, float start, float end, const xVec3* tags) {
    // Outside the swipe window both ribbons go back to the pool. TailSwipeUpdate passes -1 when no
    // swipe runs.
    if (e < 0.0f || e > end) {
        for (int32_t i = 0; i < 2; i++)
            if (ribbons[i] != nullptr)
                zFXRibbonPoolDelete(ribbons[i]);
        return;
    }
    // Ribbons are created only after `start`. Between 0 and `start`, ribbons that already exist
    // keep taking points.
    if (e > start) {
        for (int32_t i = 0; i < 2; i++) {
            if (ribbons[i] == nullptr) {
                ribbons[i] = zFXRibbonPoolNew();
                if (ribbons[i] != nullptr)
                    ribbons[i]->set_config(&sTailRibbon);
            }
        }
    }
    if (tags == nullptr)
        return;
    // The points are tags 4 and 5. Their direction runs from the midpoint of tags 7 and 8 toward
    // tag 6.
    const xVec3 mid = (tags[7] + tags[8]) * 0.5f;
    const xVec3 dir = unitOr(tags[6] - mid, {0.0f, 0.0f, 0.0f});
    for (int32_t i = 0; i < 2; i++)
        if (ribbons[i] != nullptr)
            ribbons[i]->insert(tags[4 + i], dir, 1.0f, 1.0f, 0);
}

// ---- the bucket, the defend shield, body and view ---------------------------------------------

void BucketMatrix(xMat4x3* out, const xMat4x3& offset, const xMat4x3& bone, const xMat4x3& world,
                  float scale, const xBox* box) {
    xMat4x3 m;
    // The order is offset, then bone, then the boss's world matrix.
    xMat4x3Mul(&m, &offset, &bone);
    xMat4x3Mul(&m, &m, &world);
    // Doubled to match the model's doubling, which the tag points are stored before.
    m.right *= 2.0f;
    m.up *= 2.0f;
    m.at *= 2.0f;
    if (scale != 1.0f) {
        xVec3 c = {0.0f, 0.0f, 0.0f};
        if (box != nullptr)
            c = (box->lower + box->upper) * ((1.0f - scale) * 0.5f);
        m.pos += m.right * c.x + m.up * c.y + m.at * c.z;
        m.right *= scale;
        m.up *= scale;
        m.at *= scale;
    }
    *out = m;
}

// Example: full 6 in stage 0 without the upgrade. The first hit gives voiceBefore and leaves 4,
// then 2, then 0. The hit that reaches 0 also sets voiceAfter and moves the stage to 1.
BucketHit BucketDamage(uint32_t& stage, int32_t hp[3], const int32_t full[3], bool upgraded) {
    BucketHit r = {-1, -1, false, false, false, false};
    // Past the last stage a hit changes nothing.
    if (stage > 2)
        return r;
    const int32_t before = hp[stage];
    if (before == full[stage])
        r.voiceBefore = stage < 2 ? kVoiceFirstHit : kVoiceThirdStage;
    // Two points a hit, three with the upgrade, never below 0.
    hp[stage] = std::max(0, before - (upgraded ? 3 : 2));
    if (stage == 0 && before > 0 && hp[0] == 0)
        r.voiceAfter = kVoiceThirdStage;
    if (hp[stage] == 0) {
        if (stage < 2) {
            stage++;
            r.stageEnded = true;
            r.thirdStageBegins = stage == 2;
        } else if (before > 0) {
            // A boss already dead stays so: "Death" goes out on the hit that killed him.
            r.death = true;
        }
    }
    // Any hit that leaves the fight in stage 2 asks for minions, including the hit that started
    // stage 2.
    r.minions = stage == 2;
    return r;
}

void DefendMatrix(xMat4x3* out, const xVec3& A, const xVec3& B, const xVec3& prevVec,
                  const xMat3x3& boss, float blend, float scale) {
    // The normal is the plane swept by the tag segment since last frame, turned to face the boss's
    // forward direction.
    const xVec3 v = B - A;
    xVec3 n;
    xVec3Cross(&n, &v, &prevVec);
    if (xVec3Dot(&n, &boss.at) < 0.0f)
        n = -n;
    // When the swept plane is degenerate (the segment did not turn), the boss's facing serves as
    // the normal.
    if (n.length() < 0.00001f)
        n = boss.at;
    else
        n = n * (1.0f / n.length());
    xVec3 side;
    xVec3Cross(&side, &n, &boss.up);
    // With the normal along the boss's up axis, his right axis builds the side instead.
    if (side.length2() < 0.0000000001f)
        xVec3Cross(&side, &n, &boss.right);
    side = unitOr(side, boss.right);
    xVec3 at;
    xVec3Cross(&at, &side, &n);
    out->right = side * scale;
    out->up = n * scale;
    out->at = at * scale;
    // The blend picks the shield's position on the segment from A (at 0) to B (at 1).
    out->pos = A * (1.0f - blend) + B * blend;
}

bool BucketStunVolume(float* out, bool flyRunning, float flyTime, float reflectLevel,
                      float flyStart, float flyFull, float volume) {
    // While the fly camera runs, the volume ramps from 0 at flyStart to full at flyFull. Example:
    // start 1, full 3 and fly time 2 give half the volume.
    if (flyRunning && flyTime < flyFull) {
        const float f = flyTime <= flyStart ? 0.0f : clamp01((flyTime - flyStart) / (flyFull - flyStart));
        *out = f * volume;
        return true;
    }
    // The negated test also treats a NaN level as silence. A false return means the slot is
    // silent.
    if (!(reflectLevel > 0.0f)) {
        *out = 0.0f;
        return false;
    }
    *out = reflectLevel * volume;
    return true;
}

bool BeamStunVolume(float* out, float beamLevel, float volume) {
    if (!(beamLevel > 0.0f)) {
        *out = 0.0f;
        return false;
    }
    *out = beamLevel * volume;
    return true;
}

// ---- the point-of-view beam ------------------------------------------------------------------

namespace {

void shorten(xRay3* ray, float t) {
    // Caps the ray at t and turns the cap on, so later tests on this ray only count hits before t.
    ray->max_t = t;
    ray->flags |= XRAY3_USE_MAX;
}

// The ray against the entity's bound, then its mesh; the hit's distance, or a negative value.
float rayHitsEnt(const xRay3* ray, xEnt* ent, xCollis* mesh) {
    xCollis c = {};
    xRayHitsBound(ray, &ent->bound, &c);
    // Bit 0x1 of the bound test is what lets the mesh test run; the costlier model test is skipped
    // otherwise.
    if ((c.flags & 0x1) == 0)
        return -1.0f;
    *mesh = {};
    mesh->flags = 0x200;
    if (xRayHitsModel(ray, ent->model, mesh) == 0)
        return -1.0f;
    return mesh->dist;
}

} // namespace

// Tests run in order: the level shortens the ray, then the figure, then the aim kept from earlier,
// then the deflectors. Only a deflector hit returns true, and it fills `normal`.
bool BeamCollide(xRay3* ray, int32_t* onTarget, xVec3* normal, const xEnv* env, xEnt* figure,
                 xEnt* const deflectors[5], float figureRadius, const xVec3& figurePoint) {
    if (env != nullptr) {
        xCollis c = {};
        c.flags = 0x200;
        if (xRayHitsEnv(ray, env, &c) != 0)
            shorten(ray, c.dist);
    }

    figure = ModelEnt(figure);
    if (figure != nullptr) {
        xCollis c;
        const float t = rayHitsEnt(ray, figure, &c);
        // A figure hit sets onTarget, which the caller carries to the next call.
        if (t >= 0.0f) {
            shorten(ray, t);
            *onTarget = 1;
            return false;
        }
    }

    // Once on target, a ray that misses the figure's mesh is still cut at a sphere slightly larger
    // than figureRadius around figurePoint. Deflectors are then never tested.
    if (*onTarget != 0) {
        if (figure != nullptr) {
            xSphere s;
            xMat4x3Toworld(&s.center, figure->model->Mat, &figurePoint);
            s.r = 1.001f * figureRadius;
            xIsect isect = {};
            iSphereIsectRay(&s, ray, &isect);
            if (isect.penetration < 0.0f)
                shorten(ray, isect.distance);
        }
        return false;
    }

    if (deflectors == nullptr)
        return false;
    // The first deflector in index order that the capped ray reaches wins, even when a later one
    // is nearer.
    for (int32_t i = 0; i < 5; i++) {
        xEnt* d = ModelEnt(deflectors[i]);
        if (d == nullptr)
            continue;
        xCollis c;
        const float t = rayHitsEnt(ray, d, &c);
        if (t < 0.0f)
            continue;
        shorten(ray, t);
        // Model normals are in the model's own space: carried out by its rotation rows.
        const xMat3x3& m = *d->model->Mat;
        const xVec3 n = m.right * c.norm.x + m.up * c.norm.y + m.at * c.norm.z;
        *normal = unitOr(n, n);
        return true;
    }
    return false;
}

int32_t BeamTubes(const BeamView& v, BeamTube out[kBeamTubesMax]) {
    if (v.beamLevel == 0.0f || v.fireMat == nullptr || v.beamPoints == nullptr || v.tags == nullptr)
        return 0;
    const xMat4x3& fm = *v.fireMat;
    // The fractional part of the age scrolls the texture's u by up to one unit.
    const float fr = v.beamAge - std::floor(v.beamAge);
    const float L = v.beamLevel;
    // g runs from 0.2 at level 0 to 1 at level 1 and scales every radius. Example: level 0.5 gives
    // g = 0.6.
    const float g = 0.8f * L + 0.2f;

    xVec3 E[3];
    // In the scope view the emitters come from the configured beam points in the fire matrix.
    // Otherwise they come from model tags 0, 2 and 3.
    if (v.scopeOn) {
        for (int32_t k = 0; k < 3; k++)
            xMat4x3Toworld(&E[k], &fm, &v.beamPoints[k]);
    } else {
        E[0] = v.tags[0];
        E[1] = v.tags[2];
        E[2] = v.tags[3];
    }
    // The side prongs close in on the nozzle while the beam is weak.
    E[1] = E[0] * (1.0f - g) + E[1] * g;
    E[2] = E[0] * (1.0f - g) + E[2] * g;

    // S lies one length of the fire matrix's forward axis ahead of the nozzle, and every prong
    // meets there.
    const xVec3 S = E[0] + fm.at;
    const xVec3 T = v.beamEnd;
    const xVec3 D = unitOr(T - S, fm.at);

    float alpha = 160.0f;
    if (v.scopePass) {
        // The pre-render scope pass nudges the emitters along the fire matrix's up and forward
        // axes and draws at full alpha instead of 160.
        static const float adjust[3][2] = {{-0.5f, -1.0f}, {-0.2f, -0.5f}, {-0.2f, -0.5f}};
        for (int32_t k = 0; k < 3; k++)
            E[k] += fm.up * adjust[k][0] + fm.at * adjust[k][1];
        alpha = 255.0f;
    }

    int32_t n = 0;
    // The main tube runs from S to the beam's end, with 8 segments and u from -fr-4 to 4-fr.
    out[n++] = {S, T, D, 0.1125f * g, 0.15f * g, scaled(255, 255, 255, alpha, L), -fr - 4.0f, 4.0f - fr, 8};
    // Three thin prongs grow from the emitters to S, widening from 0.005·g to 0.1125·g. The centre
    // prong is brighter than the two side prongs.
    out[n++] = {E[0], S, D, 0.005f * g, 0.1125f * g, scaled(102, 102, 102, 0.4f * alpha, L),
                -fr - 4.5f, -fr - 4.0f, 1};
    for (int32_t k = 1; k < 3; k++)
        out[n++] = {E[k], S, D, 0.005f * g, 0.1125f * g, scaled(76.5f, 76.5f, 76.5f, 0.3f * alpha, L),
                    -fr - 4.5f, -fr - 4.0f, 1};

    const xColor_tag col = scaled(255, 255, 255, alpha, L);
    const float r = 0.15f * g;
    if (v.beamHit) {
        // The reflection is drawn from the world's origin's point of view: 40 x the
        // reflected direction, not 40 beyond the beam's end.
        const xVec3 Q = v.reflectDir * 40.0f;
        out[n++] = {T, Q, unitOr(Q - T, D), r, r, col, -fr - 4.0f, 4.0f - fr, 1};
        return n;
    }
    // Each turned deflector adds one link. Links 0 to 4 reach the deflectors' points and a sixth
    // reaches the bucket, so at most 10 tubes come out in all.
    const uint32_t links = std::min<uint32_t>(v.firstUpright, 6);
    xVec3 P = T;
    for (uint32_t i = 0; i < links; i++) {
        xVec3 Q;
        if (i < 5) {
            // A missing deflector ends the chain there.
            if (v.deflectors[i] == nullptr)
                break;
            xMat4x3Toworld(&Q, v.deflectors[i], &v.deflectorPoint);
        } else if (v.scopeOn) {
            Q = {0.0f, 3.0f, 0.0f};
        } else if (v.bucketPoint != nullptr && v.bucketPointValid != nullptr) {
            // The bucket point is the average of tags 9 to 12. It is computed once and kept until
            // bucket_point_valid is cleared, as BeamReset does.
            if (*v.bucketPointValid == 0) {
                *v.bucketPoint = (v.tags[9] + v.tags[10] + v.tags[11] + v.tags[12]) * 0.25f;
                *v.bucketPointValid = 1;
            }
            Q = *v.bucketPoint;
        } else {
            Q = (v.tags[9] + v.tags[10] + v.tags[11] + v.tags[12]) * 0.25f;
        }
        out[n++] = {P, Q, unitOr(Q - P, D), r, r, col, -fr - 4.0f, 4.0f - fr, 1};
        P = Q;
    }
    return n;
}

int32_t TubeVertices(RwIm3DVertex* out, int32_t max, const xVec3& a, const xVec3& b,
                     const xVec3& axis, const xVec3* clipA, const xVec3* clipB, float radiusA,
                     float radiusB, xColor_tag colour, float uA, float uB, float vA, float vB,
                     int32_t segments, int32_t sides) {
    // Out-of-range sides or segments, or a strip that does not fit in `max`, give 0 vertices.
    if (sides < 3 || sides > kMaxTubeSides || segments < 1)
        return 0;
    // Each segment is sides + 1 vertex pairs, with the first pair repeated to close the ring.
    // Example: 8 segments of 8 sides give 8 × 18 = 144 vertices.
    const int64_t count = int64_t(segments) * (2 * sides + 2);
    if (count > max)
        return 0;
    const xVec3& D = axis;
    // A vertical axis has no horizontal perpendicular: x serves as the side.
    const xVec3 side = unitOr({D.z, 0.0f, -D.x}, {1.0f, 0.0f, 0.0f});
    xVec3 up;
    // side and up together span the ring's plane, perpendicular to the axis.
    xVec3Cross(&up, &D, &side);

    xVec3 ringA[kMaxTubeSides];
    xVec3 ringB[kMaxTubeSides];
    const xVec3& nA = clipA != nullptr ? *clipA : D;
    const xVec3& nB = clipB != nullptr ? *clipB : D;
    const float dnA = xVec3Dot(&D, &nA);
    const float dnB = xVec3Dot(&D, &nB);
    for (int32_t i = 0; i < sides; i++) {
        const float th = 2.0f * kPi * static_cast<float>(i) / static_cast<float>(sides);
        const xVec3 w = side * icos(th) + up * isin(th);
        ringA[i] = a + w * radiusA;
        ringB[i] = b + w * radiusB;
        // Each ring point slides along the axis onto the clip plane through its end. Without a
        // clip plane the normal is the axis itself, and the offset w is perpendicular to it, so
        // nothing moves. A plane almost parallel to the axis is skipped.
        if (std::fabs(dnA) >= 0.00001f) {
            const xVec3 to = a - ringA[i];
            ringA[i] += D * (xVec3Dot(&to, &nA) / dnA);
        }
        if (std::fabs(dnB) >= 0.00001f) {
            const xVec3 to = b - ringB[i];
            ringB[i] += D * (xVec3Dot(&to, &nB) / dnB);
        }
    }

    const float da = xVec3Dot(&a, &D);
    const float span = xVec3Dot(&b, &D) - da;
    // u follows each vertex's distance along the axis, from uA at a to uB at b. A zero span puts
    // every vertex at uA.
    const float uScale = std::fabs(span) < 0.00001f ? 0.0f : (uB - uA) / span;
    const uint32_t rgba = RwRGBAPack(colour.r, colour.g, colour.b, colour.a);
    auto put = [&](RwIm3DVertex* o, const xVec3& p, float tv) {
        o->objVertex = {p.x, p.y, p.z};
        o->objNormal = {0.0f, 0.0f, 0.0f};
        o->color = rgba;
        o->u = uA + (xVec3Dot(&p, &D) - da) * uScale;
        o->v = tv;
    };

    RwIm3DVertex* o = out;
    const float fs = static_cast<float>(segments);
    for (int32_t j = 0; j < segments; j++) {
        const float t0 = static_cast<float>(j) / fs;
        const float t1 = static_cast<float>(j + 1) / fs;
        for (int32_t i = 0; i <= sides; i++) {
            // The closing vertex reuses ring point 0 but takes vB instead of vA, so the texture
            // wraps without a reversed span.
            const int32_t k = i < sides ? i : 0;
            // The first and last rings are the exact end rings, not interpolated copies.
            const xVec3 nearP = j == 0 ? ringA[k] : lerp(ringA[k], ringB[k], t0);
            const xVec3 farP = j == segments - 1 ? ringB[k] : lerp(ringA[k], ringB[k], t1);
            const float tv = i < sides ? vA + (static_cast<float>(i) / static_cast<float>(sides)) * (vB - vA) : vB;
            put(o++, nearP, tv);
            put(o++, farP, tv);
        }
    }
    return static_cast<int32_t>(count);
}

void DrawTube(const xVec3& a, const xVec3& b, const xVec3& axis, const xVec3* clipA,
              const xVec3* clipB, float radiusA, float radiusB, xColor_tag colour, float uA,
              float uB, float vA, float vB, int32_t segments, int32_t sides) {
    // The vertices go into the shared scratch array gRenderArr, so a tube too large for it is
    // simply not drawn.
    auto* verts = reinterpret_cast<RwIm3DVertex*>(gRenderArr);
    const int32_t max = static_cast<int32_t>(RENDER_ARR_SIZE / sizeof(RwIm3DVertex));
    const int32_t n = TubeVertices(verts, max, a, b, axis, clipA, clipB, radiusA, radiusB, colour,
                                   uA, uB, vA, vB, segments, sides);
    if (n == 0)
        return;
    if (RwIm3DTransform(verts, static_cast<RwUInt32>(n), nullptr,
                        rwIM3D_VERTEXUV | rwIM3D_VERTEXXYZ | rwIM3D_VERTEXRGBA) != nullptr) {
        RwIm3DRenderPrimitive(rwPRIMTYPETRISTRIP);
        RwIm3DEnd();
    }
}

// ---- minions ----------------------------------------------------------------------------------

bool MinionAlive(zNMECommon* minion) {
    // Alive means having a current goal that is neither the afterlife nor the scare wait.
    if (minion == nullptr || minion->psyche == nullptr)
        return false;
    const xGoal* goal = minion->psyche->GetCurGoal();
    if (goal == nullptr)
        return false;
    const int32_t id = goal->GetID();
    return id != NME_GOAL_AFTERLIFE && id != NME_GOAL_SCAREWAIT;
}

void MinionKill(zNMECommon* minion) {
    if (MinionAlive(minion))
        zEntEvent(&minion->ent.base, EVENT_NPC_KILL_QUIETLY);
}

// Only dead minions are brought back. One in the scare wait gets the skip event, any other the
// respawn event.
void MinionSpawn(zNMECommon* minion) {
    if (minion == nullptr || MinionAlive(minion))
        return;
    const xGoal* goal = minion->psyche != nullptr ? minion->psyche->GetCurGoal() : nullptr;
    const bool scared = goal != nullptr && goal->GetID() == NME_GOAL_SCAREWAIT;
    zEntEvent(&minion->ent.base, scared ? EVENT_NPC_SCARE_SKIP : EVENT_RESPAWN);
}

// ---- the boss's callbacks ---------------------------------------------------------------------

namespace {

constexpr uint32_t EVENT_ENABLE = 1;
constexpr uint32_t EVENT_DEATH = 36;
constexpr uint32_t EVENT_REVERSE = 299;
constexpr uint32_t EVENT_HIT_CRUISE_BUBBLE = 455;

void boundAndGrid(xEnt* ent, const xVec3& centre, float r) {
    ent->bound.type = XBOUND_TYPE_SPHERE;
    ent->bound.sph.center = centre;
    ent->bound.sph.r = r;
    // The bound is refreshed before the grid update, so the grid files the entity at its new
    // place.
    xBoundUpdate(&ent->bound);
    zGridUpdateEnt(ent);
}

} // namespace

int32_t BucketCollideEventFunc(xBase*, xBase*, uint32_t event, const float*, xParamWidget,
                               uint32_t) {
    zNMEZorvath* b = me;
    // Only a cruise-bubble hit while the boss is stunned does damage. Every event is reported as
    // handled.
    if (event != EVENT_HIT_CRUISE_BUBBLE || b == nullptr || b->state != ZORV_STUN)
        return 1;
    const bool upgraded = globals.player.powerUp[ZPLAYER_POWERUP_WAVEGUITAR] >= 2;
    // The stage is read first because BucketDamage may advance it.
    const uint32_t hitStage = b->stage;
    const int32_t hpBefore = hitStage <= 2 ? b->stage_hp[hitStage] : 0;
    const BucketHit hit = BucketDamage(b->stage, b->stage_hp, b->cfg->stage_hit_points, upgraded);
    // The voice owns its lines and counters: it is told the stage's hit points either side.
    if (hitStage <= 2)
        SndVOBucketHit(b->snd, hitStage, hpBefore, b->stage_hp[hitStage],
                       b->cfg->stage_hit_points[hitStage]);
    // Stage_change_step is set to 1 on the hit that starts the third stage.
    if (hit.thirdStageBegins)
        b->stage_change_step = 1;
    if (hit.death)
        zEntEvent(&b->ent.base, &b->ent.base, EVENT_DEATH);
    if (hit.minions)
        b->minions_pending = 1;
    b->damage_request = 1;
    b->MeterUpdate();
    // Every hit sends each deflector the enable and reverse events.
    for (xEnt* d : b->deflectors) {
        if (d == nullptr)
            continue;
        zEntEvent(&b->ent.base, &d->base, EVENT_ENABLE);
        zEntEvent(&b->ent.base, &d->base, EVENT_REVERSE);
    }
    return 1;
}

void BodyCollideBoundUpdateCB(xEnt* ent, xVec3* pos) {
    // A sphere of radius 6 centred 2 units above the position.
    if (ent != nullptr && pos != nullptr)
        boundAndGrid(ent, *pos + xVec3{0.0f, 2.0f, 0.0f}, 6.0f);
}

void PovCollideBoundUpdateCB(xEnt* ent, xVec3* pos) {
    if (ent != nullptr && pos != nullptr)
        boundAndGrid(ent, *pos, 10.0f);
}

// The looping slot's volume callbacks. They report false when there is no boss or the volume comes
// out silent.
bool SndBucketStun(ZorvathLoopingSound* slot) {
    zNMEZorvath* b = me;
    if (slot == nullptr || b == nullptr)
        return false;
    const Config& c = *b->cfg;
    return BucketStunVolume(&slot->volume, zCameraIsFlyCamRunning(), zcam_flytime, b->reflect_level,
                            c.bucket_fly_cam_start, c.bucket_fly_cam_full, c.bucket_stun_volume);
}

bool SndBeamStun(ZorvathLoopingSound* slot) {
    zNMEZorvath* b = me;
    if (slot == nullptr || b == nullptr)
        return false;
    return BeamStunVolume(&slot->volume, b->beam_level, b->cfg->beam_stun_volume);
}

} // namespace Zorvath

// ---- the boss's operations --------------------------------------------------------------------

namespace {

constexpr uint32_t kTextureType = xFourCC('R', 'W', 'T', 'X');
// The beam texture's asset id, looked up by BeamSetup.
constexpr uint32_t kBeamTexture = 0x27029FE2u;

using Zorvath::kParkPos;
using Zorvath::ModelEnt;

// The scope view is on in the point-of-view states, but for the end of the reflection.
bool scopeOn(const zNMEZorvath& b) {
    // Example: POV_REFLECT with state_time past scope_time_limit has the scope off; every other
    // point-of-view state has it on.
    return (b.state & ZORV_POV) != 0 &&
           !(b.state == ZORV_POV_REFLECT && b.state_time > b.cfg->scope_time_limit);
}

void park(xEnt* ent) {
    if (ModelEnt(ent) != nullptr)
        ent->model->Mat->pos = kParkPos;
}

void updateBound(xEnt* ent) {
    // The bound callbacks that BeamSetup installed take over here; entities without one get the
    // default update.
    xVec3* pos = &ent->model->Mat->pos;
    if (ent->boundUpdate != nullptr)
        ent->boundUpdate(ent, pos);
    else
        xEntDefaultBoundUpdate(ent, pos);
}

const xMat4x3* bossMat(const zNMEZorvath& b) {
    return b.ent.model != nullptr ? b.ent.model->Mat : nullptr;
}

} // namespace

void zNMEZorvath::BeamSetup() {
    if (beam.bucket_collider != nullptr) {
        beam.bucket_collider->base.eventFunc = Zorvath::BucketCollideEventFunc;
        beam.bucket_collider->extraFlags |= XENT_HITTABLE;
    }
    if (xEnt* body = ModelEnt(beam.body_collider)) {
        // The body collider collides with the last model in its chain, searching at most 64 steps.
        xModelInstance* last = body->model;
        for (int32_t i = 0; i < 64 && last->Next != nullptr; i++)
            last = last->Next;
        body->collModel = last;
        xModelAnimCollStart(*last);
        body->boundUpdate = Zorvath::BodyCollideBoundUpdateCB;
        body->bound.type = XBOUND_TYPE_SPHERE;
        body->bound.sph.r = 6.0f;
    }
    if (xEnt* view = ModelEnt(beam.pov_collider)) {
        view->boundUpdate = Zorvath::PovCollideBoundUpdateCB;
        view->bound.type = XBOUND_TYPE_SPHERE;
        view->bound.sph.center = kParkPos;
        view->bound.sph.r = 10.0f;
    }
    uint32_t size = 0;
    void* t = xSTFindAssetOfType(xStrHash("particle_cloud"), kTextureType, &size);
    // A texture found with zero size counts as missing.
    Zorvath::TailRibbonSetRaster(t != nullptr && size != 0 ? static_cast<RwTexture*>(t)->raster
                                                           : nullptr);
    // The beam's texture, which the glowing bucket wears too; the beam draws untextured
    // without it.
    size = 0;
    t = xSTFindAssetOfType(kBeamTexture, kTextureType, &size);
    beam.beam_texture = t != nullptr && size != 0 ? static_cast<RwTexture*>(t) : nullptr;
}

void zNMEZorvath::BeamReset() {
    park(beam.bucket_collider);
    park(beam.defend_collider);
    beam.defend_tracking = 0;
    // The bucket follows its bone again from the next update. The cached bucket point is marked
    // invalid so that BeamTubes builds it again.
    beam.bucket_placed = 1;
    beam.bucket_point_valid = 0;
    for (xFXRibbon*& r : beam.tail_ribbons)
        if (r != nullptr)
            zFXRibbonPoolDelete(r);
    beam.tail_bubble_accum = 0.0f;
}

void zNMEZorvath::BucketCollideUpdate() {
    xEnt* bucket = ModelEnt(beam.bucket_collider);
    if (bucket == nullptr)
        return;
    // The bucket is parked while unplaced and during the point-of-view phase; in the stun state it
    // uses the stun scale.
    if (beam.bucket_placed == 0 || (state & ZORV_POV) != 0)
        park(bucket);
    else
        BucketCollideTransform(state == ZORV_STUN ? cfg->bucket_stun_scale : 1.0f);
    updateBound(bucket);
}

void zNMEZorvath::BucketCollideTransform(float scale) {
    xEnt* bucket = ModelEnt(beam.bucket_collider);
    const xModelInstance* model = ent.model;
    if (bucket == nullptr || model == nullptr || model->Mat == nullptr)
        return;
    // The bone's slot comes from the model's skinning: a slot the model lacks parks it.
    if (beam.bucket_bone < 1 || beam.bucket_bone > int32_t(model->BoneCount)) {
        park(bucket);
        return;
    }
    const xBound& bd = bucket->bound;
    const xBox* box = bd.type == XBOUND_TYPE_BOX || bd.type == XBOUND_TYPE_OBB ? &bd.box.box : nullptr;
    Zorvath::BucketMatrix(bucket->model->Mat, beam.bucket_offset, model->Mat[beam.bucket_bone],
                          model->Mat[0], scale, box);
}

namespace {
// A blend is in progress while the single's blend partner has a state (the partner stays
// linked after the blend).
bool blending(const xAnimSingle* s) {
    // A blend is still running while the blend partner's single has a state.
    return s->BlendSingle != nullptr && s->BlendSingle->State != nullptr;
}
} // namespace

void zNMEZorvath::DefendCollideUpdate() {
    xEnt* shield = ModelEnt(beam.defend_collider);
    if (shield == nullptr)
        return;
    const xAnimSingle* single = ent.model != nullptr && ent.model->Anim != nullptr &&
                                        ent.model->Anim->NumSingle > 0
                                    ? ent.model->Anim->Single
                                    : nullptr;
    // The shield stands only in the defend state, after any blend, and while the animation state
    // carries the defend flag.
    const bool active = state == ZORV_DEFEND && single != nullptr && !blending(single) &&
                        single->State != nullptr && (single->State->UserFlags & ZORV_ANIM_DEFEND) != 0;
    if (!active || model_parts[0] == nullptr || model_parts[0]->Atomic == nullptr ||
        model_parts[0]->Mat == nullptr) {
        park(shield);
        beam.defend_tracking = 0;
        return;
    }
    xVec3 A, B;
    RwMatrix* mats = reinterpret_cast<RwMatrix*>(model_parts[0]->Mat);
    iModelTagEval(model_parts[0]->Atomic, &boss_tags[1], mats, &A);
    iModelTagEval(model_parts[0]->Atomic, &boss_tags[0], mats, &B);
    const xVec3 v = B - A;
    // On the first active frame the segment is only recorded and the shield stays parked, because
    // DefendMatrix needs the previous segment.
    if (beam.defend_tracking == 0) {
        park(shield);
        beam.defend_tracking = 1;
        beam.defend_prev_vec = v;
        return;
    }
    Zorvath::DefendMatrix(shield->model->Mat, A, B, beam.defend_prev_vec, *bossMat(*this),
                          cfg->defend_blend, cfg->defend_scale);
    beam.defend_prev_vec = v;
}

void zNMEZorvath::BodyCollideUpdate() {
    xEnt* body = ModelEnt(beam.body_collider);
    if (body == nullptr)
        return;
    const xModelInstance* model = ent.model;
    // The body collider takes the boss's pose only while a cruise bubble is out and flying.
    // Example: a 20-bone body on a boss with 15 bones copies 16 matrices.
    if (cruise_bubble::active() && cruise_bubble::flying() > 0.0f && model != nullptr &&
        model->Mat != nullptr) {
        // The boss's pose: as many matrices as the body has bones, as far as the boss has
        // them (his world matrix and one a bone).
        const uint32_t n = std::min<uint32_t>(body->model->BoneCount, model->BoneCount + 1u);
        for (uint32_t i = 0; i < n; i++)
            body->model->Mat[i] = model->Mat[i];
    } else {
        park(body);
    }
    updateBound(body);
}

void zNMEZorvath::PovCollideUpdate() {
    xEnt* view = ModelEnt(beam.pov_collider);
    if (view == nullptr)
        return;
    const xMat4x3* m = bossMat(*this);
    const xEnt* player = globals.player.ent;
    // In the point-of-view phase the sphere sits at the boss's x and z and at the player's height.
    if ((state & ZORV_POV) != 0 && m != nullptr && player != nullptr && player->model != nullptr &&
        player->model->Mat != nullptr)
        view->model->Mat->pos = {m->pos.x, player->model->Mat->pos.y, m->pos.z};
    else
        park(view);
    updateBound(view);
}

void zNMEZorvath::TailSwipeUpdate() {
    // e is the time since the swipe began, taken as tail_time minus the cool-down that remains.
    const float e = cfg->tail_time - tail_cooldown;
    // The ribbons and their joints along the tail, then the bubbles.
    Zorvath::TailRibbons(beam.tail_ribbons, tail_cooldown == 0.0f ? -1.0f : e, cfg->tail_ribbon_start,
                         cfg->tail_ribbon_end, tag_now);
    if (tail_cooldown == 0.0f)
        return;
    if (e >= cfg->tail_bubble_start && e <= cfg->tail_bubble_end)
        Zorvath::TailBubbles(beam.tail_bubble_accum, tag_prev, tag_now, cfg->tail_bubble_rate,
                             cfg->tail_bubble_speed, cfg->tail_bubble_size, zParPTankSpawnBubbles);

    // One hit per swipe: tail_hit blocks further tests. The test runs only during a tail-flagged
    // animation state that is not blending.
    if (tail_hit != 0 || ent.model == nullptr || ent.model->Anim == nullptr ||
        ent.model->Anim->NumSingle == 0)
        return;
    const xAnimSingle* single = ent.model->Anim->Single;
    if (single == nullptr || single->State == nullptr || blending(single) ||
        (single->State->UserFlags & ZORV_ANIM_TAIL) == 0)
        return;
    // The playing animation decides which angle table applies and which side is swept.
    const bool left = single->State->ID == Zorvath::AnimIDs[Zorvath::ANIM_TAIL_LEFT];
    const float A = Zorvath::TailSweepAngle(left ? cfg->tail_left_angles : cfg->tail_right_angles, e);
    const xMat4x3* m = bossMat(*this);
    const xEnt* player = globals.player.ent;
    if (m == nullptr || player == nullptr || player->model == nullptr || player->model->Mat == nullptr)
        return;
    if (Zorvath::TailSweepHits(A, left, m->pos, m->right, m->at, player->model->Mat->pos)) {
        tail_hit = 1;
        Zorvath::PlayerKnockBack(cfg->tail_knockback_speed, cfg->tail_knockback_lift);
    }
}

bool zNMEZorvath::PlayerGotPoked(const xVec3* triangle, float radius) {
    const xEnt* player = globals.player.ent;
    if (triangle == nullptr || player == nullptr)
        return false;
    // The test point is the centre of the player's bound, not his model position.
    return Zorvath::PointNearTriangle(triangle, xBoundCenter(player->bound), radius);
}

void zNMEZorvath::BeamHitKnockBack() {
    const xMat4x3* m = bossMat(*this);
    const xEnt* player = globals.player.ent;
    if (m == nullptr || player == nullptr || player->model == nullptr || player->model->Mat == nullptr)
        return;
    const xVec3 d = player->model->Mat->pos - m->pos;
    // Only the horizontal distance between boss and player counts.
    const Zorvath::BeamKnock k =
        Zorvath::BeamKnockBack(std::sqrt(d.x * d.x + d.z * d.z), cfg->knockback_near_distance,
                               cfg->knockback_far_distance, cfg->knockback_near_speed,
                               cfg->knockback_far_speed, cfg->knockback_always != 0);
    if (k.knock)
        Zorvath::PlayerKnockBack(k.speed, cfg->knockback_lift);
}

bool zNMEZorvath::BeamCollide(xRay3* ray, int* onTarget, xVec3* normal) {
    // The aim flag goes through a fixed-width copy and comes back, so a figure hit persists for
    // the caller.
    int32_t aimed = *onTarget;
    const xEnv* env = gCurXEnv;
    const bool hit = Zorvath::BeamCollide(ray, &aimed, normal, env, wumb, deflectors,
                                          cfg->figure_radius, cfg->figure_point);
    *onTarget = aimed;
    return hit;
}

void zNMEZorvath::RenderLightBeam(xVec3* a, xVec3* b, xVec3* axis, xVec3* clipA, xVec3* clipB,
                                  float radiusA, float radiusB, xColor_tag colour, float uA,
                                  float uB, float vA, float vB, int segments, int sides) {
    Zorvath::DrawTube(*a, *b, *axis, clipA, clipB, radiusA, radiusB, colour, uA, uB, vA, vB,
                      segments, sides);
}

void zNMEZorvath::RenderExtra() {
    // The extra pass is requested again on every call, even when nothing is drawn.
    flg_request |= NME_REQ_RENDER_EXTRA;
    if (beam_level == 0.0f && reflect_level == 0.0f)
        return;
    // The frame-buffer mask is set only when HDR_brightening was clear, and the flag is raised.
    const bool opened = HDR_brightening == 0;
    if (opened) {
        iDrawSetFBMSK(0, 0xFFFFFFFFu, true);
        HDR_brightening = 1;
    }
    // Additive blending with no depth writes, so beam and glow add light over whatever lies
    // behind.
    RwRenderStateSet(rwRENDERSTATESRCBLEND, reinterpret_cast<void*>(uintptr_t(rwBLENDONE)));
    RwRenderStateSet(rwRENDERSTATEDESTBLEND, reinterpret_cast<void*>(uintptr_t(rwBLENDONE)));
    RwRenderStateSet(rwRENDERSTATEZWRITEENABLE, reinterpret_cast<void*>(uintptr_t(0)));

    // The bucket glow is drawn before the beam, under the same blend states.
    RenderBucketGlow();

    if (beam_level != 0.0f) {
        // A missing texture leaves the beam untextured.
        RwRenderStateSet(rwRENDERSTATETEXTURERASTER,
                         beam.beam_texture != nullptr ? beam.beam_texture->raster : nullptr);
        Zorvath::BeamView v{};
        v.fireMat = &fire_mat;
        v.beamPoints = cfg->beam_points;
        v.tags = tag_now;
        v.beamEnd = beam_end;
        v.reflectDir = reflect_dir;
        v.beamLevel = beam_level;
        v.beamAge = beam_age;
        v.firstUpright = first_upright;
        v.beamHit = beam_hit != 0;
        v.scopeOn = scopeOn(*this);
        // Inside the pre-render hook this is the scope pass, which gets the offset emitters and
        // full alpha.
        v.scopePass = Zorvath::inPreRender != 0;
        v.deflectorPoint = cfg->deflector_point;
        for (int32_t i = 0; i < 5; i++) {
            xEnt* d = ModelEnt(deflectors[i]);
            v.deflectors[i] = d != nullptr ? d->model->Mat : nullptr;
        }
        v.bucketPoint = &beam.bucket_point;
        v.bucketPointValid = &beam.bucket_point_valid;
        Zorvath::BeamTube tubes[Zorvath::kBeamTubesMax];
        const int32_t n = Zorvath::BeamTubes(v, tubes);
        for (int32_t i = 0; i < n; i++) {
            Zorvath::BeamTube& t = tubes[i];
            RenderLightBeam(&t.a, &t.b, &t.axis, nullptr, nullptr, t.radiusA, t.radiusB, t.colour,
                            t.uA, t.uB, 0.0f, 1.0f, t.segments, Zorvath::kBeamSides);
        }
    }

    // The flag is cleared and the mask restored whenever the flag is set at this point.
    if (HDR_brightening != 0) {
        HDR_brightening = 0;
        iDrawSetFBMSK(0xFF000000u, 0xFFFFFFFFu, true);
    }
}
