/*
 * Runs the tiki enemies. Thunder tikis light a fuse and explode, stone tikis break only to listed
 * damage kinds, quiet tikis shrink away from a near player and grow back, and lovey tikis hover
 * along move points dropping bubbles and a projected shadow. Non-lovey tikis stack: FindParents
 * rays down and links each tiki to the tikis below it, and ProcSubContract processes parents
 * before children, carries children with their main parent and makes unsupported tikis fall.
 * Behaviour runs through goal callbacks set per type in SelfSetup. Tikis that lose support are
 * queued on orphanList, which the after-frame pass drains to relink them.
 */
#include "game/enemy/zNMETiki.h"

#include "core/anim/xAnim.h"
#include "core/behave/xBehaveMgr.h"
#include "core/collision/xBound.h"
#include "core/collision/xCollide.h"
#include "core/entity/xEnt.h"
#include "core/fx/xScreenWarp.h"
#include "core/math/xMath.h"
#include "core/math/xRand.h"
#include "core/mem/xMemMgr.h"
#include "core/mem/xOrdArray.h"
#include "core/fx/xShadow.h"
#include "core/fx/xShadowSimple.h"
#include "core/model/xModel.h"
#include "core/pack/xST.h"
#include "core/scene/xScene.h"
#include "core/snd/xSndMgr.h"
#include "core/str/xString.h"
#include "core/surface/xSurface.h"
#include "core/util/xUtil.h"
#include "game/camera/zCamera.h"
#include "game/enemy/zMODEnemy.h"
#include "game/enemy/zMODSupport.h"
#include "game/enemy/zNMEHazard.h"
#include "game/enemy/zNMENavNet.h"
#include "game/enemy/zNMEParFX.h"
#include "game/enemy/zNMERumble.h"
#include "game/enemy/zNMEShrapnel.h"
#include "game/entity/zEntButton.h"
#include "game/entity/zGrid.h"
#include "game/entity/zMovePoint.h"
#include "game/entity/zThrown.h"
#include "game/event/zEvent.h"
#include "game/fx/zFX.h"
#include "game/fx/zParPTank.h"
#include "game/fx/zShrapnel.h"
#include "game/player/zEntPlayer.h"
#include "game/player/zEntPlayerDamage.h"
#include "game/surface/zSurface.h"
#include "game/zGlobals.h"
#include "game/zGoo.h"
#include "host/gfx/hostRwRaster.h"
#include "core/pad/xRumble.h"
#include "platform/anim/iAnim.h"
#include "platform/model/iModel.h"
#include "platform/system/iSystem.h"
#include "platform/time/iTime.h"

#include <cmath>
#include <new>

// Hashes of the two names in g_strz_tikianim, filled in the same order by ZNME_Tiki_Startup.
uint32_t g_hash_tikianim[2] = {0, 0};
// Head of an intrusive singly linked list through orphanNext. ProcSubContract pushes a tiki onto
// it when its support is lost; zNMETiki_AfterFrame drains it, and stack setup and scene exit clear
// it.
zNMETiki* orphanList = nullptr;
// Function pointers, so the floor ray and the bubble spawn can be replaced; FindParents and
// HoverBubCone skip the call when the pointer is null.
void (*zNMETiki_FloorRay)(xScene*, xRay3*, xCollis*) = xRayHitsTikiLandableScene;
void (*zNMETiki_SpawnBubbles)(xVec3*, xVec3*, unsigned int, float) =
    static_cast<void (*)(xVec3*, xVec3*, unsigned int, float)>(zParPTankSpawnBubbles);

// The lit fuse: white sparks that shrink to nothing over a tenth of a second, thrown out of a
// small ring round the burning bone, and grey smoke that swells as it rises and fades.
namespace TikiFX::LitFuse {
namespace {
const SparkyCurve kSparkKeys[2] = {{0.0f, 255, 255, 255, 127, 1.0f}, {1.0f, 255, 255, 255, 127, 0.0f}};
const ExhaustCurve kSmokeKeys[3] = {{0.0f, 90, 90, 90, 0, 0.3f},
                                    {0.2f, 110, 110, 110, 150, 0.7f},
                                    {1.0f, 150, 150, 150, 0, 1.5f}};
} // namespace

const SparkyEmitter sparks = {
    .kind = NPAR_TYP_SPARKY,
    .contact = 0,
    .linear = 0,
    .gravity = 0.0f,
    .drag = 0.0f,
    .width = 0.02f,
    .length = 0.25f,
    .contact_radius = 0.25f,
    .contact_lo = 0.1f,
    .contact_hi = 0.9f,
    .vis_threshold = 32,
    .life_base = 0.05f,
    .life_range = 0.1f,
    .count_base = 10,
    .count_range = 10,
    .radius_base = 0.1f,
    .radius_range = -0.1f,
    .axial_base = 2.0f,
    .axial_range = -4.0f,
    .radial_base = 3.0f,
    .radial_range = 0.5f,
    .axial_acc = 0.0f,
    .radial_acc = 0.0f,
    .wind = {0.0f, 0.0f, 0.0f},
    .keys = kSparkKeys,
    .key_count = 2,
    .alpha_scale = 1.0f,
    .size_scale = 0.25f,
};

const ExhaustEmitter smoke = {
    .kind = NPAR_TYP_EXHAUST,
    .contact = 0,
    .linear = 1,
    .gravity = -0.5f,
    .drag = 0.5f,
    .spin = 2.0f,
    .width = 0.25f,
    .height = 0.25f,
    .contact_radius = 0.0f,
    .contact_lo = 0.0f,
    .contact_hi = 0.0f,
    .vis_threshold = 8,
    .life_base = 0.6f,
    .life_range = 0.3f,
    .count_base = 1,
    .count_range = 2,
    .radius_base = 0.03f,
    .radius_range = 0.02f,
    .axial_base = 0.6f,
    .axial_range = 0.3f,
    .radial_base = 0.2f,
    .radial_range = 0.2f,
    .axial_acc = 0.0f,
    .radial_acc = 0.0f,
    .wind = {0.0f, 0.0f, 0.0f},
    .keys = kSmokeKeys,
    .key_count = 3,
    .alpha_scale = 1.0f,
    .size_scale = 1.0f,
};
} // namespace TikiFX::LitFuse

namespace {

// The lovey's projected shadow: its texture, and its source below the lovey and its reach.
RwRaster* sHelmetRast = nullptr;
// The lovey's shadow source sits this far below the model position; the reach passed to the
// vertical shadow fill is sLoveyIconDist plus this offset.
constexpr float sLoveyIconOffset = -1.375f;
constexpr float sLoveyIconDist = 6.1f;

const char* const g_strz_tikianim[2] = {"Unknown", "Idle01"};

constexpr float kPi = 3.14159265f;
// How far below the top of the tiki's box the floor ray reaches.
constexpr float kFloorRange = 300.0f;
// Margin used by overlapsXZ: boxes must overlap horizontally by more than this on each axis.
constexpr float kMargin = 0.1f;
// Fall acceleration in units per second squared, applied in ProcSubContract.
constexpr float kGravity = 10.0f;
constexpr float kThunderReach2 = 1.96f; // 1.4 squared
// Fuse seconds when lit. A pickup adds another kFuse, capped at kFuseMax.
constexpr float kFuse = 3.0f;
constexpr float kFuseMax = 6.0f;
// Squared distances: 5 units for hiding and about 7.07 for unpausing the quiet tiki's idle
// animation.
constexpr float kQuietNear2 = 25.0f;
constexpr float kQuietWake2 = 50.0f;
constexpr float kShrinkRate = 2.0f;
constexpr float kGrowRate = 0.833f;
constexpr float kMinScale = 0.00001f;
constexpr float kLoveySpeed = 1.0f;
// Lovey bob amplitude, and the angular rate applied to phase inside the cosine.
constexpr float kBobHeight = 0.2f;
constexpr float kBobRate = 4.0f;
// Squared distance, 12 units, within which the lovey's bubble timer runs.
constexpr float kBubbleNear2 = 144.0f;
// Camera distance below which the model fades out, and the fade rate in alpha per second.
constexpr float kFadeNear = 1.5f;
constexpr float kFadeRate = 3.0f;

// Event numbers this file handles or sends, compared against the event argument of SysEvent.
constexpr uint32_t EVENT_VISIBLE = 3;
constexpr uint32_t EVENT_INVISIBLE = 4;
constexpr uint32_t EVENT_DEATH = 36;
constexpr uint32_t EVENT_RESPAWN = 50;
constexpr uint32_t EVENT_HIT = 58;
constexpr uint32_t EVENT_COLL_ON = 83;
constexpr uint32_t EVENT_COLL_OFF = 84;
constexpr uint32_t EVENT_COLLVIS_ON = 85;
constexpr uint32_t EVENT_COLLVIS_OFF = 86;
constexpr uint32_t EVENT_START_RUMBLE = 231;
constexpr uint32_t EVENT_FAST_VISIBLE = 503;
constexpr uint32_t EVENT_FAST_INVISIBLE = 504;
// A first event parameter that rounds to this asks for the pop effect, with params[1] and
// params[2] passed to it.
constexpr int32_t kPopParam = 77;

// Indices into the enemy's sound table and soundHandles.
constexpr int32_t SLOT_DEATH = 4;
constexpr int32_t SLOT_LAND = 7;
constexpr int32_t SLOT_FUSE = 8;
constexpr int32_t SLOT_GROW = 9;

// Hazard configuration asked for the thunder explosion, and how far above the box centre the
// explosion starts.
constexpr int32_t kHazTikiBoom = 12;
constexpr float kBoomRise = 0.25f;

// The stone tiki's breaking kinds, in their table's order.
constexpr int32_t kStoneKinds[] = {16, 11, 23, 9, 17, 6, 5, 4, 21, 15};
// kDamageBowl counts against stone only when power-up kPowerupBowl is at level 2 or more;
// kDamageSurface is used for landing on a deadly floor.
constexpr int32_t kDamageBowl = 15;
constexpr int32_t kDamageDrop = 3;
constexpr int32_t kDamageHit = 4;
constexpr int32_t kDamageSurface = 17;
constexpr int32_t kPowerupBowl = 3;

// The carry states the player's carrying calls with.
constexpr int32_t CARRY_LETGO = 0;
// Values compared in SetCarryState.
constexpr int32_t CARRY_LIFTED = 1;
constexpr int32_t CARRY_ASK = 4;

// Thunder and stone keep one fixed box.
const xVec3 kFixedLower = {-0.7f, 0.0f, -0.7f};
// A 1.4-unit cube centred on the model position in x and z, with its base at the model position.
const xVec3 kFixedUpper = {0.7f, 1.4f, 0.7f};

// The fuse: the bones it burns along (5 first), the fractions at which the sparks and the
// smoke move on, the emission point in each bone's frame.
const int32_t kFuseBones[4] = {2, 3, 4, 5};
const float kWalkSparks[4] = {0.3f, 0.55f, 0.75f, 1.5f};
const float kWalkSmoke[4] = {0.25f, 0.5f, 0.75f, 1.5f};
// Emission offset for each segment, in the axes of that segment's bone.
const xVec3 kTipOff[4] = {{0.7f, 1.0f, 0.0f}, {0.34f, 0.0f, 0.0f}, {0.4f, 0.0f, 0.0f}, {0.4f, 0.0f, 0.0f}};

// The lovey's bubbles leave its model's origin along its own down axis.
const xVec3 kHovBubOffset = {0.0f, 0.0f, 0.0f};
const xVec3 kHovBubOrient = {0.0f, -1.0f, 0.0f};

float clampf(float v, float lo, float hi) {
    return v < lo ? lo : (v > hi ? hi : v);
}
// Floors the result at -1, so a timer that has run out stays near a known value instead of
// drifting further negative; callers test for below 0.
float countDown(float t, float dt) {
    t -= dt;
    return t < -1.0f ? -1.0f : t;
}
// Scales the 32-bit random integer by about 2^-32 to give a value from 0 to about 1.
float urand() {
    return static_cast<float>(xrand_GenRandInt32()) * 2.3283064e-10f;
}

// Null when the model or its matrix is missing; callers test the result before use.
xVec3* modelPos(zNMETiki& t) {
    return t.ent.model != nullptr && t.ent.model->Mat != nullptr ? &t.ent.model->Mat->pos : nullptr;
}

xBox& box(zNMETiki& t) {
    return t.ent.bound.box.box;
}

bool inCutscene() {
    return globals.cmgr != nullptr;
}

bool heldByPlayer(const zNMETiki& t) {
    return globals.player.carryEnt == &t.ent;
}

const xVec3* playerModelPos() {
    xEnt* p = globals.player.ent;
    return p != nullptr && p->model != nullptr && p->model->Mat != nullptr ? &p->model->Mat->pos
                                                                           : nullptr;
}

float dist2(const xVec3& a, const xVec3& b) {
    const xVec3 d = a - b;
    return d.x * d.x + d.y * d.y + d.z * d.z;
}

// Horizontal overlap with the margin to spare on each side.
bool overlapsXZ(const xBox& a, const xBox& b) {
    return a.upper.x > b.lower.x + kMargin && b.upper.x > a.lower.x + kMargin &&
           a.upper.z > b.lower.z + kMargin && b.upper.z > a.lower.z + kMargin;
}
// `low` lies below `high`: three quarters up `low` is under the bottom of `high`, and the top
// of `low` under one quarter up `high`.
bool liesBelow(const xBox& low, const xBox& high) {
    const float lowQ3 = 0.75f * low.upper.y + 0.25f * low.lower.y;
    const float highQ1 = 0.25f * high.upper.y + 0.75f * high.lower.y;
    return lowQ3 < high.lower.y + 0.00001f && low.upper.y < highQ1 + 0.00001f;
}

// Walks the whole instance chain through Next, so every attached instance gets the same uniform
// scale.
void setScale(xModelInstance* m, float s) {
    for (; m != nullptr; m = m->Next)
        m->Scale = {s, s, s};
}

// Recomputes the enemy's check and penetration flags and the entity's masks and physics flags from
// the class's flag methods; called wherever collision is turned back on.
void refreshCollision(zNMETiki& t) {
    t.colChk = t.ColChkFlags();
    t.colPen = t.ColPenFlags();
    t.ent.collCheckMask = t.ColChkByFlags();
    t.ent.collPenMask = t.ColPenByFlags();
    t.ent.physFlags = t.PhysicsFlags();
}

// Rounds half up for non-negative values; reads an integer code out of a float event parameter.
int32_t roundParam(float p) {
    return static_cast<int32_t>(p + 0.5f);
}

// Writes the goal id the callback will return and marks the transition as a set.
void setGoal(en_trantype* kind, int32_t gid, int32_t& out) {
    out = gid;
    *kind = GOAL_TRAN_SET;
}

// Static cast; SelfSetup attaches these callbacks only to tiki goals.
zNMEGoalTiki* tikiGoal(xGoal* g) {
    return static_cast<zNMEGoalTiki*>(g);
}

// ---- goal callbacks ---------------------------------------------------------------------------

void thunderGlow(zNMETiki& t, float dt) {
    t.phase -= 0.75f * dt;
    if (t.phase < 0.0f)
        t.phase += 1.0f;
    const float q = 1.0f - t.phase + t.phase * t.phase;
    const float s = 3.0f * q * q - 2.0f * q * q * q;
    if (xModelInstance* m = t.ent.model) {
        m->RedMultiplier = m->GreenMultiplier = m->BlueMultiplier = 0.25f + 0.5f * s;
        m->Alpha = 0.1f + 0.08f * s;
    }
}

// The height is recomputed from loveyHome each frame rather than added up, so the bob never
// drifts. The cosine's period in phase is pi/2, so wrapping at 2·pi falls on a whole number of
// cycles.
void loveyBob(zNMETiki& t, float dt) {
    if (xVec3* p = modelPos(t))
        *p = t.loveyHome + xVec3{0.0f, kBobHeight * std::cos(kBobRate * t.phase), 0.0f};
    t.phase += dt;
    if (t.phase > 2.0f * kPi)
        t.phase -= 2.0f * kPi;
}

// Runs the glow and counts the goal timer down. Once the timer has run out, it checks whether the
// player's sphere centre is within 1.4 of the tiki's box centre. With bit 0x1 of the player's
// slide-track flags set, the tiki is damaged at once; otherwise phase resets, the fuse sound
// starts and the count goal is requested.
int32_t thunderIdleCB(xGoal* g, void*, en_trantype* kind, float dt, void*) {
    zNMETiki* t = tikiGoal(g)->Tiki();
    if (t == nullptr)
        return 0;
    zNMEGoalTiki& goal = *tikiGoal(g);
    thunderGlow(*t, dt);
    goal.timer -= dt;
    int32_t next = 0;
    const xEnt* p = globals.player.ent;
    if (goal.timer < 0.0f && p != nullptr &&
        dist2(t->ent.bound.box.center, p->bound.sph.center) < kThunderReach2) {
        if ((globals.player.slideTrackFlags & 0x1) != 0) {
            t->Damage(kDamageDrop, nullptr, nullptr, -1, 1);
        } else {
            t->phase = 0.0f;
            t->PlaySlot(SLOT_FUSE);
            setGoal(kind, NME_GOAL_TIKI_COUNT, next);
        }
    }
    return next;
}

// The fuse effects at the remaining fraction f: the segment whose threshold f first stays
// within, 0 being bone 2 (the end of the fuse).
int32_t fuseSegment(const float* walk, float f) {
    for (int32_t i = 0; i < 4; i++)
        if (f <= walk[i])
            return i;
    return 3;
}

// The point of a fuse segment in the world and the way its bone points (its at-axis): through
// the bone's matrix when the model has that bone, else through the model's own matrix.
xVec3 fusePoint(zNMETiki& t, int32_t seg, xVec3* dir) {
    xModelInstance* m = t.ent.model;
    const xVec3& off = kTipOff[seg];
    const xMat4x3* world = m->Mat;
    const int32_t bone = kFuseBones[seg];
    xMat4x3 mat = *world;
    if (bone <= static_cast<int32_t>(m->BoneCount)) {
        // Bone k is matrix k of the instance (matrix 0 is the root), in the model's frame.
        xMat4x3Mul(&mat, &m->Mat[bone], world);
    }
    // A ring wants a unit axis; a scaled model's rows are longer than one.
    if (xVec3Normalize(dir, &mat.at) < 0.00001f)
        *dir = {0.0f, 1.0f, 0.0f};
    return mat.right * off.x + mat.up * off.y + mat.at * off.z + mat.pos;
}

// Counts every call in cnt_fuseSparks and records the spark and smoke bones even when the model
// has no matrix; emission needs one. Sparks leave a ring around the bone's axis together with a
// bubble trail, and smoke rises along world up. The time step is not used.
void emitFuseFX(zNMETiki& t, float, float f) {
    f = clampf(f, 0.0f, 1.0f);
    const int32_t spark = fuseSegment(kWalkSparks, f);
    const int32_t smoke = fuseSegment(kWalkSmoke, f);
    t.fuseBone = kFuseBones[spark];
    t.smokeBone = kFuseBones[smoke];
    t.cnt_fuseSparks++;
    if (t.ent.model == nullptr || t.ent.model->Mat == nullptr)
        return;
    xVec3 dir{};
    xVec3 at = fusePoint(t, spark, &dir);
    TikiFX::LitFuse::sparks.EmitRing(&at, &dir, -100000.0f, 1.0f, -1);
    zFX_SpawnBubbleTrail(&at, 1);
    at = fusePoint(t, smoke, &dir);
    const xVec3 up = {0.0f, 1.0f, 0.0f};
    TikiFX::LitFuse::smoke.EmitRing(&at, &up, -100000.0f, 1.0f, -1, nullptr);
}

// The timer is seeded with kFuse and requests the dying goal once it drops below 0. On the first
// frame the player holds the tiki, kFuse is added (capped at kFuseMax) and kFuseMax becomes the
// fraction's denominator: picked up with 1 s left gives a timer of 4 and f 4/6. The eased
// |cos(7·pi·f)| gives seven brightness peaks over the whole fuse. Each step also unpauses the idle
// animation.
int32_t thunderCountCB(xGoal* g, void*, en_trantype* kind, float dt, void*) {
    zNMETiki* t = tikiGoal(g)->Tiki();
    if (t == nullptr)
        return 0;
    zNMEGoalTikiCount& goal = *static_cast<zNMEGoalTikiCount*>(g);
    int32_t next = 0;
    goal.timer = countDown(goal.timer, dt);
    if (goal.timer < 0.0f)
        setGoal(kind, NME_GOAL_TIKI_DYING, next);
    if (goal.pickedUp == 0 && heldByPlayer(*t)) {
        goal.pickedUp = 1;
        goal.timer = clampf(goal.timer + kFuse, 0.0f, kFuseMax);
    }
    t->tikiFlags &= ~TIKI_ANIM_PAUSED;
    const float len = goal.pickedUp != 0 ? kFuseMax : kFuse;
    const float f = clampf(goal.timer / len, 0.0f, 1.0f);
    const float c = std::fabs(std::cos(xDangleClamp(7.0f * kPi * f)));
    const float s = 3.0f * c * c - 2.0f * c * c * c;
    if (xModelInstance* m = t->ent.model) {
        m->RedMultiplier = m->GreenMultiplier = m->BlueMultiplier = 0.25f + (0.75f - 0.25f) * s;
        m->Alpha = 0.1f + (0.18f - 0.1f) * s;
    }
    emitFuseFX(*t, dt, f);
    return next;
}

// The timer only counts while there is a nav net with a current point. When it runs out, or the
// current point is switched off, the net advances: a next point starts the patrol goal, otherwise
// the timer restarts at the current point's delay. The tiki bobs every frame either way.
int32_t loveyIdleCB(xGoal* g, void*, en_trantype* kind, float dt, void*) {
    zNMETiki* t = tikiGoal(g)->Tiki();
    if (t == nullptr)
        return 0;
    zNMEGoalTiki& goal = *tikiGoal(g);
    int32_t next = 0;
    zNMENavNet* net = t->navnet;
    if (net != nullptr && net->current != nullptr) {
        goal.timer = countDown(goal.timer, dt);
        if (goal.timer < 0.0f || net->current->on == 0) {
            net->MvptCycle();
            if (net->next != nullptr)
                setGoal(kind, NME_GOAL_TIKI_PATROL, next);
            else if (net->current != nullptr)
                goal.timer = zMovePointGetDelay(net->current);
        }
    }
    loveyBob(*t, dt);
    return next;
}

// Moves home by velocity each frame. Arrival is taken as the remaining vector pointing against the
// velocity (dot below 0), meaning the target was passed, and home then snaps onto it. Example:
// velocity (1,0,0), target x 5 and home x 5.02 give a dot of -0.02, so the tiki arrives.
int32_t loveyPatrolCB(xGoal* g, void*, en_trantype* kind, float dt, void*) {
    zNMETiki* t = tikiGoal(g)->Tiki();
    if (t == nullptr)
        return 0;
    zNMEGoalTikiPatrol& goal = *static_cast<zNMEGoalTikiPatrol*>(g);
    int32_t next = 0;
    t->loveyHome = t->loveyHome + goal.velocity * dt;
    const xVec3 left = goal.target - t->loveyHome;
    if (left.x * goal.velocity.x + left.y * goal.velocity.y + left.z * goal.velocity.z < 0.0f) {
        t->loveyHome = goal.target;
        setGoal(kind, NME_GOAL_TIKI_IDLE, next);
    }
    loveyBob(*t, dt);
    return next;
}

// Within 5 units the tiki switches to hiding: the fuse sound starts outside cutscenes and the grow
// sound stops. Within about 7.07 units its idle animation is unpaused. While TIKI_QUIET is set it
// grows at kGrowRate per second and reappears with a screen warp if hidden; past scale 1 the flag
// clears and the scale is set to 0, the same value Init and Reset use.
int32_t quietIdleCB(xGoal* g, void*, en_trantype* kind, float dt, void*) {
    zNMETiki* t = tikiGoal(g)->Tiki();
    const xVec3* me = t != nullptr ? modelPos(*t) : nullptr;
    const xVec3* pl = playerModelPos();
    if (me == nullptr || pl == nullptr)
        return 0;
    int32_t next = 0;
    const float d2 = dist2(*me, *pl);
    if (d2 < kQuietNear2) {
        if (!inCutscene())
            t->PlaySlot(SLOT_FUSE);
        t->StopSlot(SLOT_GROW);
        setGoal(kind, NME_GOAL_TIKI_HIDE, next);
        return next;
    }
    if (d2 < kQuietWake2)
        t->tikiFlags &= ~TIKI_ANIM_PAUSED;
    if ((t->tikiFlags & TIKI_QUIET) != 0) {
        xModelInstance* m = t->ent.model;
        const float s = m->Scale.x + kGrowRate * dt;
        if (!xEntIsVisible(&t->ent)) {
            xScreenWarp::emit(*me, 2.0f, 0.5f, 3, 1.0f, 1.0f, 0);
            xEntShow(&t->ent);
            refreshCollision(*t);
        }
        if (s > 1.0f) {
            t->tikiFlags &= ~TIKI_QUIET;
            setScale(m, 0.0f);
            t->StopSlot(SLOT_GROW);
        } else {
            setScale(m, s);
        }
    }
    return next;
}

// Beyond 5 units the tiki returns to idle with the grow sound. On first entry it sets TIKI_QUIET,
// starts from scale 1 and warps the screen. It then shrinks 2 per second, half a second from full
// size. At kMinScale it is hidden, its collision refreshed and the fuse sound stopped, and it
// stays at kMinScale rather than 0 while hidden.
int32_t quietHideCB(xGoal* g, void*, en_trantype* kind, float dt, void*) {
    zNMETiki* t = tikiGoal(g)->Tiki();
    const xVec3* me = t != nullptr ? modelPos(*t) : nullptr;
    const xVec3* pl = playerModelPos();
    if (me == nullptr || pl == nullptr)
        return 0;
    int32_t next = 0;
    if (dist2(*me, *pl) > kQuietNear2) {
        if (!inCutscene())
            t->PlaySlot(SLOT_GROW);
        t->StopSlot(SLOT_FUSE);
        setGoal(kind, NME_GOAL_TIKI_IDLE, next);
        return next;
    }
    xModelInstance* m = t->ent.model;
    if ((t->tikiFlags & TIKI_QUIET) == 0) {
        t->tikiFlags |= TIKI_QUIET;
        setScale(m, 1.0f);
        xScreenWarp::emit(*me, 2.0f, 0.5f, 3, 1.0f, 1.0f, 0);
    }
    float s = m->Scale.x - kShrinkRate * dt;
    if (s < kMinScale) {
        s = kMinScale;
        xEntHide(&t->ent);
        refreshCollision(*t);
        t->StopSlot(SLOT_FUSE);
    }
    setScale(m, s);
    return next;
}

// The timer was seeded from dyingTime on entry, so a delay of 0 requests the dead goal on the
// first step with a positive dt.
int32_t tikiDyingCB(xGoal* g, void*, en_trantype* kind, float dt, void*) {
    zNMEGoalTiki& goal = *tikiGoal(g);
    int32_t next = 0;
    goal.timer = countDown(goal.timer, dt);
    if (goal.timer < 0.0f)
        setGoal(kind, NME_GOAL_TIKI_DEAD, next);
    return next;
}

// The tiki is both source and target, and the send is forced.
void sendToSelf(zNMETiki& t, uint32_t event) {
    zEntEvent(&t.ent.base, 0, &t.ent.base, event, nullptr, xParamWidget{}, 0, FORCE_EVENT_ALWAYS);
}

} // namespace

void ZNME_Tiki_Startup() {
    for (int i = 0; i < 2; i++)
        g_hash_tikianim[i] = xStrHash(g_strz_tikianim[i]);
}

// The type-id range is checked first, so the dynamic_cast is only tried for tiki types; any other
// type, or a failed cast, gives null.
zNMETiki* zNMETiki_From(zNMECommon* nme) {
    if (nme == nullptr || nme->typeId < NPC_TYPE_FIRST_TIKI || nme->typeId > NPC_TYPE_LAST_TIKI)
        return nullptr;
    return dynamic_cast<zNMETiki*>(nme);
}

// ---- the class ----------------------------------------------------------------------------------

xAnimTable* zNMETiki::CreateAnimTable(xAnimTable* table) {
    // A table is made only when none is passed; either way the single Idle01 state is added.
    if (table == nullptr)
        table = xAnimTableNew("zNMETiki", 0);
    if (table == nullptr)
        return nullptr;
    xAnimTableNewState(table, "Idle01", 0x110, 1, 1.0f, nullptr, nullptr, 0.0f, nullptr, nullptr,
                       xAnimDefaultBeforeEnter, nullptr, nullptr);
    return table;
}

// Thunder and stone use the fixed box. Other types take the union of every model instance box that
// has a matrix, and keep the fixed box when none does. The box is stored as offsets from the model
// position, so BoxFromModel can rebuild it after moves and scaling.
void zNMETiki::Init(xEntAsset* asset) {
    zNMECommon::Init(asset);
    ent.flags |= 0x40;
    ent.base.baseFlags |= 0x10;

    // The bound box, kept as offsets from the model's position.
    const xVec3 pos = modelPos(*this) != nullptr ? *modelPos(*this) : xVec3{0, 0, 0};
    xBox b{pos + kFixedUpper, pos + kFixedLower};
    if (typeId != NPC_TYPE_TIKI_THUNDER && typeId != NPC_TYPE_TIKI_STONE && ent.model != nullptr &&
        ent.model->Mat != nullptr) {
        bool first = true;
        for (xModelInstance* m = ent.model; m != nullptr; m = m->Next) {
            if (m->Mat == nullptr)
                continue;
            xBox mb{};
            xBoxForModel(mb, m, false);
            if (first) {
                b = mb;
                first = false;
            } else {
                b.upper = {std::fmax(b.upper.x, mb.upper.x), std::fmax(b.upper.y, mb.upper.y),
                           std::fmax(b.upper.z, mb.upper.z)};
                b.lower = {std::fmin(b.lower.x, mb.lower.x), std::fmin(b.lower.y, mb.lower.y),
                           std::fmin(b.lower.z, mb.lower.z)};
            }
        }
    }
    boundType = 2;
    boundUpperOfs = b.upper - pos;
    boundLowerOfs = b.lower - pos;
    boundCentreOfs = (boundUpperOfs + boundLowerOfs) * 0.5f;

    orphanNext = nullptr;
    ent.update = nullptr;

    // When the model has an animation player with a first single state, its data and time are
    // taken and the player is detached, so IdleAnimStep alone drives the pose. Without one the
    // idle starts paused.
    xAnimPlay* play = ent.model != nullptr ? ent.model->Anim : nullptr;
    if (play != nullptr && play->NumSingle > 0 && play->Single[0].State != nullptr) {
        idleAnim = play->Single[0].State->Data;
        idleAnimTime = play->Single[0].Time;
        ent.model->Anim = nullptr; // the tiki plays its idle itself
        tikiFlags &= ~TIKI_ANIM_PAUSED;
    } else {
        idleAnim = nullptr;
        tikiFlags |= TIKI_ANIM_PAUSED;
    }
    ent.bound.type = XBOUND_TYPE_BOX;
    // BoxFromModel treats a zero scale as 1, so the box stays full size; Reset sets the same
    // value.
    setScale(ent.model, 0.0f);
}

// Only a model without bones gets two matrices from the active heap: [0] holds the idle pose
// written by IdleAnimStep, and [1] keeps the world matrix during rendering. If the allocation
// fails, animMats stays null and such a model is drawn without its pose.
void zNMETiki::Setup() {
    zNMECommon::Setup();
    animMats = nullptr;
    if (ent.model != nullptr && ent.model->BoneCount == 0) {
        void* mem = xMemAlloc(gActiveHeap, 2 * sizeof(xMat4x3), 16);
        if (mem != nullptr) {
            animMats = new (mem) xMat4x3[2];
            animMats[0] = g_I3;
            animMats[1] = g_I3;
        }
    }
}

void zNMETiki::Reset() {
    // The common reset without its goal request: the goal is asked for last, once the tiki's
    // own fields are set (a brain that steps at once would otherwise run on stale ones).
    xPsyche* brain = psyche;
    psyche = nullptr;
    zNMECommon::Reset();
    psyche = brain;
    // All four move-point cursors restart at the first follow point read from the record, and any
    // spline in progress is dropped.
    if (navnet != nullptr) {
        zMovePoint* first = MvptFirstFollow();
        navnet->last = navnet->current = navnet->next = navnet->afterNext = first;
        navnet->spline = nullptr;
        navnet->splineEnd = 0.0f;
        navnet->splineDist = 0.0f;
    }
    BoxFromModel(false);
    refreshCollision(*this);
    collisionMark = -1;
    flg_vuln = DfltVulnFlags();

    dyingTime = 0.0f;
    // Of the tiki flags, only the animation pause survives, and only when there is no idle to
    // play.
    const uint32_t keepPause = idleAnim == nullptr ? TIKI_ANIM_PAUSED : 0u;
    tikiFlags = keepPause;
    // Links are cleared here without touching the other tikis' arrays, so a caller that needs the
    // neighbours told calls Unlink first, as the respawn event does.
    for (int i = 0; i < TIKI_MAX_LINKS; i++)
        parents[i] = children[i] = nullptr;
    numParents = numChildren = 0;
    mainParent = -1;
    parentsDoneMask = 0;
    fallSpeed = 0.0f;
    floorEnt = nullptr;
    floorLocal = {0, 0, 0};
    frameDelta = {0, 0, 0};

    if (IsLovey()) {
        phase = 0.0f;
        if (const xVec3* p = modelPos(*this))
            loveyHome = *p;
        // The wait is 24 s varied by up to 3 s either way: urand 0.5 gives exactly 24, and urand 0
        // gives 24·0.875 = 21.
        bubbleTimer = 24.0f * (1.0f + 0.25f * (urand() - 0.5f));
        bubbleBurst = 0.5f;
    } else if (typeId == NPC_TYPE_TIKI_THUNDER) {
        // Starts each thunder tiki's glow at a random point of its cycle.
        phase = urand();
    }
    if (xModelInstance* m = ent.model) {
        m->RedMultiplier = m->GreenMultiplier = m->BlueMultiplier = 1.0f;
        if (typeId == NPC_TYPE_TIKI_THUNDER)
            m->Alpha = 0.1f;
    }
    setScale(ent.model, 0.0f);
    if (animMats != nullptr)
        animMats[0] = g_I3;
    if (psyche != nullptr)
        psyche->GoalSet(NME_GOAL_TIKI_IDLE, 1);
}

// Scaled boxes use Scale.x only, and a zero scale counts as 1. Example: an upper offset
// (0.7,1.4,0.7) at scale 0.5 puts the top of the box 0.7 above the model position.
void zNMETiki::BoxFromModel(bool scaled) {
    const xVec3* p = modelPos(*this);
    if (p == nullptr)
        return;
    float s = 1.0f;
    if (scaled && ent.model->Scale.x != 0.0f)
        s = ent.model->Scale.x;
    ent.bound.type = XBOUND_TYPE_BOX;
    box(*this).upper = *p + boundUpperOfs * s;
    box(*this).lower = *p + boundLowerOfs * s;
    ent.bound.box.center = *p + boundCentreOfs * s;
}

// Moves the model position and the box together so they stay in step without rebuilding the box;
// the bound and grid are refreshed later by BUpdate.
void zNMETiki::MoveBy(const xVec3& d) {
    if (xVec3* p = modelPos(*this))
        *p = *p + d;
    box(*this).upper = box(*this).upper + d;
    box(*this).lower = box(*this).lower + d;
    ent.bound.box.center = ent.bound.box.center + d;
}

void zNMETiki::BUpdate(xVec3*) {
    xBoundUpdate(&ent.bound);
    zGridUpdateEnt(&ent);
}

// Stone keeps only the low bits, and every other type also sets the upper 16. Damage only tests
// whether the value is non-zero.
uint32_t zNMETiki::DfltVulnFlags() const {
    return typeId == NPC_TYPE_TIKI_STONE ? 3u : 0xFFFF0003u;
}

// Reads a 32-bit asset id at byte 96 of the dynamic asset, after checking that the record holds 32
// bytes per link plus that word. No record, a record that is too short, or an id of 0 gives null.
zMovePoint* zNMETiki::MvptFirstFollow() {
    // The enemy record's first-move-point word, where every enemy keeps it.
    constexpr uint32_t kRecFirstFollow = 96;
    const uint32_t links = 32u * ent.base.linkCount;
    if (dynAsset == nullptr || dynAssetSize < links || dynAssetSize - links < kRecFirstFollow + 4)
        return nullptr;
    const xAssetView rec(const_cast<void*>(dynAsset), dynAssetSize);
    const uint32_t id = rec.u32(kRecFirstFollow);
    return id != 0 ? zMovePoint_From_xAssetID(id) : nullptr;
}

// Created on first call, for lovey tikis only, and reused on later calls; allocation failure gives
// null.
void* zNMETiki::Gimme_NavNet() {
    if (!IsLovey())
        return nullptr;
    if (navnet == nullptr) {
        void* mem = xMemAlloc(gActiveHeap, sizeof(zNMENavNet), 0);
        if (mem == nullptr)
            return nullptr;
        navnet = new (mem) zNMENavNet{};
        navnet->owner = this;
    }
    return navnet;
}

uint32_t zNMETiki::AnimPick(int32_t, en_npcgspot, xGoal*) {
    // The hash is computed once, on the first call, and every pick returns it.
    static const uint32_t idle = xStrHash("Idle");
    return idle;
}

// Subscribes to the behaviour manager, then between BrainBegin and BrainEnd adds the goals in
// order: idle with a per-type callback (stone gets none), one type-specific second goal, dying and
// dead. Without a manager or a psyche the tiki has no goals, and Reset and Damage skip their goal
// requests.
void zNMETiki::SelfSetup() {
    xBehaveMgr* mgr = xBehaveMgr_GetSelf();
    if (mgr == nullptr)
        return;
    psyche = mgr->Subscribe(&ent.base, 0);
    if (psyche == nullptr)
        return;
    psyche->BrainBegin();
    xGoal* idle = psyche->AddGoal(NME_GOAL_TIKI_IDLE, nullptr);
    if (idle != nullptr) {
        static_cast<zNMEGoalCommon*>(idle)->flg_anim = 0;
        switch (typeId) {
        case NPC_TYPE_TIKI_THUNDER: idle->SetCallbacks(thunderIdleCB, nullptr); break;
        case NPC_TYPE_TIKI_LOVEY: idle->SetCallbacks(loveyIdleCB, nullptr); break;
        case NPC_TYPE_TIKI_QUIET: idle->SetCallbacks(quietIdleCB, nullptr); break;
        default: break;
        }
    }
    xGoal* extra = nullptr;
    if (typeId == NPC_TYPE_TIKI_THUNDER) {
        if ((extra = psyche->AddGoal(NME_GOAL_TIKI_COUNT, nullptr)) != nullptr)
            extra->SetCallbacks(thunderCountCB, nullptr);
    } else if (typeId == NPC_TYPE_TIKI_LOVEY) {
        if ((extra = psyche->AddGoal(NME_GOAL_TIKI_PATROL, nullptr)) != nullptr)
            extra->SetCallbacks(loveyPatrolCB, nullptr);
    } else if (typeId == NPC_TYPE_TIKI_QUIET) {
        if ((extra = psyche->AddGoal(NME_GOAL_TIKI_HIDE, nullptr)) != nullptr)
            extra->SetCallbacks(quietHideCB, nullptr);
    }
    if (xGoal* g = psyche->AddGoal(NME_GOAL_TIKI_DYING, nullptr))
        g->SetCallbacks(tikiDyingCB, nullptr);
    psyche->AddGoal(NME_GOAL_TIKI_DEAD, nullptr);
    psyche->BrainEnd();
    psyche->gid_safegoal = NME_GOAL_TIKI_IDLE;
}

// Stone ignores damage kinds outside kStoneKinds, and ignores the bowl kind below power-up level
// 2. For every other case, a vulnerable tiki requests the dying goal and clears flg_vuln, so
// further hits in the same frame request nothing more. The source, vector and last two arguments
// are not used.
void zNMETiki::Damage(int32_t kind, const xBase*, const xVec3*, int32_t, int32_t) {
    if (typeId == NPC_TYPE_TIKI_STONE) {
        bool counted = false;
        for (int32_t k : kStoneKinds)
            counted = counted || k == kind;
        if (!counted)
            return;
        if (kind == kDamageBowl && zEntPlayer_PowerupLevel(kPowerupBowl) < 2)
            return;
    }
    if (flg_vuln != 0) {
        if (psyche != nullptr)
            psyche->GoalSet(NME_GOAL_TIKI_DYING, 0);
        flg_vuln = 0;
    }
}

int32_t zNMETiki::TypeHandleMail(NMEMsg* mail) {
    // Only damage mail is consumed; any other kind, or null, returns 0.
    if (mail == nullptr || mail->kind != NME_MSG_DAMAGE)
        return 0;
    Damage(mail->data.damage.kind, mail->data.damage.attacker, &mail->data.damage.vec, -1, 1);
    return 1;
}

// Lovey tikis are never carried. Asking succeeds unless a child's bottom lies less than 0.2 above
// this tiki's top. Lifting unlinks the tiki from its stack and clears its floor. Letting go stands
// the model and frame upright; stone then falls unsupported and searches for parents from a raised
// box, while every other type is damaged by the drop.
int32_t zNMETiki::SetCarryState(int32_t state) {
    if (IsLovey())
        return 0;
    switch (state) {
    case CARRY_ASK:
        for (zNMETiki* c : children)
            if (c != nullptr && c->ent.bound.box.box.lower.y < box(*this).upper.y + 0.2f)
                return 0;
        return 1;
    case CARRY_LIFTED:
        tikiFlags |= TIKI_CARRIED;
        floorHeight = TIKI_NO_FLOOR;
        Unlink();
        return 1;
    case CARRY_LETGO: {
        if ((tikiFlags & TIKI_CARRIED) == 0)
            return 0;
        tikiFlags &= ~TIKI_CARRIED;
        if (xModelInstance* m = ent.model; m != nullptr && m->Mat != nullptr)
            m->Mat->up = {0.0f, 1.0f, 0.0f};
        if (ent.frame != nullptr)
            ent.frame->transform.up = {0.0f, 1.0f, 0.0f};
        if (typeId == NPC_TYPE_TIKI_STONE) {
            tikiFlags |= TIKI_UNSUPPORTED | TIKI_SUPPORT_LOST | TIKI_RAISED_SEARCH;
            boundType = 2;
        } else {
            Damage(kDamageDrop, nullptr, nullptr, -1, 1);
        }
        return 1;
    }
    default:
        return 0;
    }
}

int32_t zNMETiki::SysEvent(xBase* from, xBase* to, uint32_t event, const float* params,
                           xParamWidget widget, uint32_t widgetId, int32_t* handled) {
    // A tiki in its death state ignores the show and collision-on events. Pop effects run only
    // when params[0] rounds to kPopParam.
    const bool dead = (tikiFlags & TIKI_DEATH_FIELD) != 0;
    const bool pop = params != nullptr && roundParam(params[0]) == kPopParam;
    auto popOn = [&]() {
        if (pop)
            zFXPopOn(&ent, params[1], params[2]);
    };
    // The pop-off effect plays only when the tiki is visible, but the tiki is hidden either way.
    auto popOffHide = [&]() {
        if (pop && xEntIsVisible(&ent))
            zFXPopOff(&ent, params[1], params[2]);
        xEntHide(&ent);
    };
    switch (event) {
    case EVENT_VISIBLE:
    case EVENT_FAST_VISIBLE:
        if (!dead) {
            xEntShow(&ent);
            popOn();
        }
        break;
    case EVENT_INVISIBLE:
    case EVENT_FAST_INVISIBLE:
        popOffHide();
        break;
    // Respawn unlinks before resetting so that neighbours drop their links too. Non-lovey tikis
    // then fall from where they stand and queue as orphans to find new support.
    case EVENT_RESPAWN:
        Unlink();
        Reset();
        if (!IsLovey()) {
            tikiFlags |= TIKI_UNSUPPORTED | TIKI_SUPPORT_LOST;
            tikiFlags &= ~TIKI_CHILD_UPDATED;
            fallSpeed = 0.0f;
            floorHeight = TIKI_NO_FLOOR;
        }
        break;
    case EVENT_HIT:
        Damage(kDamageHit, from, nullptr, -1, 1);
        break;
    case EVENT_COLL_ON:
        if (!dead) {
            refreshCollision(*this);
            collisionMark = -1;
        }
        break;
    // Only the check mask is cleared; the penetration mask is left as it was.
    case EVENT_COLL_OFF:
        ent.collCheckMask = 0;
        break;
    case EVENT_COLLVIS_ON:
        if (!dead) {
            refreshCollision(*this);
            xEntShow(&ent);
            popOn();
        }
        break;
    case EVENT_COLLVIS_OFF:
        ent.collCheckMask = 0;
        popOffHide();
        break;
    default:
        return zNMECommon::SysEvent(from, to, event, params, widget, widgetId, handled);
    }
    if (handled != nullptr)
        *handled = 1;
    return 1;
}

// The bound and grid are updated both before and after ProcSubContract, which may move the tiki
// and process its parents.
void zNMETiki::Process(float dt) {
    xVec3* p = modelPos(*this);
    BUpdate(p);
    ProcSubContract(dt);
    BUpdate(p);
}

// 1 right above or below the player, falling linearly with the squared horizontal distance to 0 at
// 5 units and negative beyond; -1 when the current player index is not 0 or a position is missing.
// Example: 3 units away gives 1 - 9/25 = 0.64.
float zNMETiki::LoveyShadowStrength() const {
    const xVec3* pl = playerModelPos();
    const xVec3* me = ent.model != nullptr && ent.model->Mat != nullptr ? &ent.model->Mat->pos : nullptr;
    if (gCurrentPlayer != 0 || pl == nullptr || me == nullptr)
        return -1.0f;
    const float dx = pl->x - me->x;
    const float dz = pl->z - me->z;
    return 1.0f - (dx * dx + dz * dz) / 25.0f;
}

namespace {

// The lovey's shadow projected straight down from below it, turned with the camera. True
// when the cache found level geometry to fall on.
bool loveyShadow(zNMETiki& t, float s) {
    // One static cache serves every lovey and is refilled on each call. The projector's right axis
    // is the camera's right flattened to horizontal, so the texture turns with the view; up is
    // that axis turned a quarter turn about Y, and at points down. Receivers other than this tiki
    // and enemies get the shadow drawn on them as well.
    static xShadowCache cache;
    if (s > 1.0f)
        s = 1.0f;
    xVec3 src = t.ent.model->Mat->pos + xVec3{0.0f, sLoveyIconOffset, 0.0f};
    xVec3 right = {1.0f, 0.0f, 0.0f};
    if (const xMat4x3* cam = zCamGetMatrix()) {
        const float len = std::sqrt(cam->right.x * cam->right.x + cam->right.z * cam->right.z);
        if (len >= 0.0001f)
            right = {cam->right.x / len, 0.0f, cam->right.z / len};
    }
    RwMatrixTag projector{};
    projector.right = {right.x, right.y, right.z};
    projector.up = {-right.z, 0.0f, right.x};
    projector.at = {0.0f, -1.0f, 0.0f};
    projector.pos = {src.x, src.y, src.z};
    xShadowVertical_FillCache(&cache, &src, 0.7f, sLoveyIconDist + sLoveyIconOffset, 0.0872f);
    gShadowObjectRadius = 0.7f;
    xShadowVertical_DrawCache(&cache, s, 0.0f, 1, &projector, sHelmetRast);
    for (int32_t i = 0; i < cache.entCount && i < XSHADOW_CACHE_RECEIVERS; i++) {
        xEnt* e = cache.ent[i];
        if (e == nullptr || e == &t.ent || e->base.baseType == BT_ENEMY)
            continue;
        if (xShadowReceiveShadowSetup(e))
            xShadowReceiveShadow(e, s, 1, &projector, sHelmetRast);
    }
    return cache.polyCount > 0;
}

// The camera fade of both kinds of drawing: a tiki the camera nearly touches fades out. The
// model's alpha after this frame's step.
float cameraFade(zNMETiki& t) {
    xModelInstance* m = t.ent.model;
    float d = 2.0f;
    if ((globals.player.controlOwner & 0x23F3u) == 0)
        if (const xMat4x3* cam = zCamGetMatrix()) {
            const xVec3 v = t.ent.bound.box.center - cam->pos;
            d = v.x * cam->at.x + v.y * cam->at.y + v.z * cam->at.z;
        }
    if (d < 0.0f)
        t.cullBits = 1;
    const float step = kFadeRate * (gVidMode == 1 ? 0.02f : 1.0f / 60.0f);
    if (d < kFadeNear)
        m->Alpha = std::fmax(0.0f, m->Alpha - step);
    else
        m->Alpha = std::fmin(1.0f, m->Alpha + step);
    return m->Alpha;
}

void genericTikiRender(zNMETiki& t) {
    // cullBits starts at 0 each frame and is set when the tiki is hidden or behind the camera;
    // zNMETiki_PickTikisToAnimate reads it for the orphans.
    t.cullBits = 0;
    xModelInstance* m = t.ent.model;
    if (m == nullptr || !xEntIsVisible(&t.ent)) {
        t.cullBits = 1;
        return;
    }
    if (cameraFade(t) <= 0.0f)
        return;
    // A model without bones is drawn with its idle pose applied; RenderExtra puts its world
    // matrix back after the enemy module's post-render pass.
    if (t.animMats != nullptr && m->Mat != nullptr) {
        t.flg_request |= NME_REQ_RENDER_EXTRA;
        t.animMats[1] = *m->Mat;
        xMat4x3Mul(m->Mat, &t.animMats[0], &t.animMats[1]);
    }
    xEntRender(&t.ent);
}

// The lovey: its projected shadow near the first character, the model culled together with
// the point its shadow falls to, and a simple shadow when far or with no floor under it.
void loveyTikiRender(zNMETiki& t) {
    xModelInstance* m = t.ent.model;
    if (m == nullptr || m->Mat == nullptr || !xEntIsVisible(&t.ent) ||
        (m->Flags & XMODEL_HIDDEN) != 0)
        return;
    const float s = t.LoveyShadowStrength();
    bool floorFound = false;
    if (s > 0.0f && sHelmetRast != nullptr)
        floorFound = loveyShadow(t, s);

    t.cullBits = 0;
    xSphere sphere = {m->Mat->pos, 0.0f};
    RwSphere world{};
    if (m->Atomic != nullptr &&
        iModelWorldBoundSphere(m->Atomic, reinterpret_cast<const RwMatrix*>(m->Mat), &world) !=
            nullptr)
        sphere = {{world.center.x, world.center.y, world.center.z}, world.radius};
    xVec3 below = m->Mat->pos - xVec3{0.0f, 10.0f, 0.0f};
    int32_t shadowCulled = 0;
    if (xModelSphereCullPlusShadow(&sphere, &below, &shadowCulled) != 0) {
        t.cullBits = 1;
    } else {
        const float alpha = cameraFade(t);
        for (xModelInstance* other = m->Next; other != nullptr; other = other->Next)
            other->Alpha = alpha;
        if (alpha > 0.0f)
            xModelRender(m);
    }
    if ((s < 0.5f || !floorFound) && shadowCulled == 0 && t.ent.simpShadow != nullptr)
        xShadowSimple_Add(t.ent.simpShadow, &t.ent, 0.667f, 1.0f);
}

} // namespace

void zNMETiki::Render() {
    if (IsLovey())
        loveyTikiRender(*this);
    else
        genericTikiRender(*this);
}

// Puts back the world matrix saved before the pose was multiplied in; without this, each frame
// would multiply the pose into the previous frame's result.
void zNMETiki::RenderExtra() {
    if (animMats != nullptr && ent.model != nullptr && ent.model->Mat != nullptr)
        *ent.model->Mat = animMats[1];
}

// ---- effects -------------------------------------------------------------------------------------

void zNMETiki::PlaySlot(int32_t slot) {
    if (inCutscene() || slot < 0 || slot >= NME_SND_SLOTS)
        return;
    NMESndTable* t = zNMESoundTable(soundTable);
    if (t == nullptr || t->handles[slot] == nullptr)
        return;
    const uint32_t f = t->flags[slot];
    // A slot that plays once is not restarted while a voice still holds its handle.
    if ((f & NME_SND_ONCE) != 0 && soundHandles[slot] != -1 &&
        xSndMgrGetSoundId(soundHandles[slot]) != 0)
        return;
    const float now = iTimeGetGame();
    if (now < t->tym_next[slot])
        return;
    t->tym_next[slot] = now + t->tym_min[slot];
    const bool atPos = (f & NME_SND_ATPOS) != 0 && modelPos(*this) != nullptr;
    const uint32_t play = ((f & NME_SND_ATPOS) ? 0u : 2u) | ((f & NME_SND_NOQUEUE) ? 0u : 0x2000u);
    soundHandles[slot] = xSndMgrPlay(t->handles[slot], play, atPos ? modelPos(*this) : nullptr,
                                     nullptr, atPos ? nullptr : &ent, nullptr, nullptr);
}

// -1 marks a slot with no voice; resetting it lets a later play-once request start again.
void zNMETiki::StopSlot(int32_t slot) {
    if (slot < 0 || slot >= NME_SND_SLOTS || soundHandles[slot] == -1)
        return;
    iSndHandle h = soundHandles[slot];
    xSndMgrStop(h);
    soundHandles[slot] = -1;
}

// Every type plays the death slot. Only thunder also starts an explosion hazard, owned by this
// tiki and raised above the box centre; with no free hazard or no configuration, no explosion
// happens.
void zNMETiki::ExplodeFX() {
    PlaySlot(SLOT_DEATH);
    if (typeId != NPC_TYPE_TIKI_THUNDER)
        return;
    zNMEHazard* h = HAZ_Acquire();
    if (h == nullptr)
        return;
    if (h->ConfigHelper(kHazTikiBoom) == 0)
        return;
    h->owner = &ent.base;
    const xVec3 at = ent.bound.box.center + xVec3{0.0f, kBoomRise, 0.0f};
    h->Start(&at, 0.0f);
}

// Uses the tiki's own shrapnel id first, otherwise its type's row; the launch callback gets the
// model and a zero vector. A spherical rumble emitter is moved to the tiki before starting, and
// the start event carries the active pad index in params[0].
void zNMETiki::DeathShrapRumble() {
    uint32_t shrapId = shrapnel != nullptr ? shrapnelId : 0u;
    if (shrapId == 0)
        if (const zNMEShrapnelRow* row = zNMEShrapnelRetrieveShrapnel(typeId))
            shrapId = row->id;
    if (shrapId != 0)
        if (zShrapnelLaunchCB launch = zShrapnel_FindLaunchCB(shrapId)) {
            const xVec3 zero{0.0f, 0.0f, 0.0f};
            launch(shrapId, ent.model, &zero, nullptr);
        }
    xBase* rumble = zNMERumbleFind(typeId);
    if (rumble != nullptr) {
        if (rumble->kind == &xRumbleSphericalEmitterKind && modelPos(*this) != nullptr)
            reinterpret_cast<xRumble::sphericalEmitter*>(rumble)->UpdatePosition(*modelPos(*this));
        const float params[4] = {static_cast<float>(globals.currentActivePad), 0.0f, 0.0f, 0.0f};
        zEntEvent(nullptr, 0, rumble, EVENT_START_RUMBLE, params, xParamWidget{}, 0,
                  FORCE_EVENT_ALWAYS);
    }
}

// Time advances while the idle is unpaused. At the end of the clip a coin flip either loops,
// keeping the overshoot, or resets to 0 and pauses until a player touch, a carry, being a visible
// orphan or the quiet tiki's wake range unpauses it. Boneless models write the first track's pose
// into animMats[0]. Boned models need a node count no larger than the clip's bones or BoneCount,
// and write into the matrices after the root.
void zNMETiki::IdleAnimStep(float dt) {
    if (idleAnim == nullptr || (tikiFlags & TIKI_ANIM_PAUSED) != 0)
        return;
    idleAnimTime += dt;
    const float dur = idleAnim->Duration;
    if (idleAnimTime >= dur) {
        if ((xrand_GenRandInt32() & 1u) != 0) {
            idleAnimTime -= dur;
        } else {
            idleAnimTime = 0.0f;
            tikiFlags |= TIKI_ANIM_PAUSED;
        }
    }
    // The pose at that time: bone matrices for a model with bones, the own idle matrix for one
    // without. Data whose bones do not cover the model's is left alone.
    xModelInstance* m = ent.model;
    void* raw = idleAnim->RawData != nullptr ? idleAnim->RawData[0] : nullptr;
    if (m == nullptr || m->Mat == nullptr || raw == nullptr)
        return;
    const uint32_t bones = iAnimBoneCount(raw);
    if (bones == 0 || bones > IANIM_MAX_BONES)
        return;
    xVec3 tran[IANIM_MAX_BONES];
    xQuat quat[IANIM_MAX_BONES];
    iAnimEval(raw, idleAnimTime, 0, tran, quat);
    if (m->BoneCount == 0) {
        if (animMats != nullptr)
            iModelQuatToMat(&quat[0], &tran[0], reinterpret_cast<RwMatrix*>(&animMats[0]));
        return;
    }
    const uint32_t nodes = m->Atomic != nullptr ? iModelNumBones(m->Atomic) : 0u;
    if (nodes == 0 || nodes > bones || nodes > m->BoneCount)
        return;
    iModelAnimMatrices(m->Atomic, quat, tran, reinterpret_cast<RwMatrix*>(&m->Mat[1]));
}

// The wait counts down only within 12 units of the player. Once it has run out, bubbles stream
// every frame for a half-second burst, counted once at its start while bubbleBurst is still
// exactly 0.5. A new wait of about 24 s then begins.
void zNMETiki::BubbleStep(float dt) {
    if (!IsLovey() || (tikiFlags & TIKI_DEATH_FIELD) != 0)
        return;
    const xVec3* me = modelPos(*this);
    const xVec3* pl = playerModelPos();
    if (me == nullptr || pl == nullptr || dist2(*me, *pl) > kBubbleNear2)
        return;
    bubbleTimer = countDown(bubbleTimer, dt);
    if (bubbleTimer >= 0.0f)
        return;
    if (bubbleBurst == 0.5f)
        cnt_bubbleBursts++;
    HoverBubStream(dt);
    bubbleBurst = countDown(bubbleBurst, dt);
    if (bubbleBurst < 0.0f) {
        bubbleTimer = 24.0f * (1.0f + 0.25f * (urand() - 0.5f));
        bubbleBurst = 0.5f;
    }
}

// The origin and direction are the offset and down axis carried through the model matrix. A
// degenerate axis falls back to (0,0,1), which makes the direction the model's at axis. Two
// bubbles are spawned per call.
void zNMETiki::HoverBubStream(float) {
    const xMat4x3* m = ent.model != nullptr ? ent.model->Mat : nullptr;
    if (m == nullptr)
        return;
    xVec3 origin;
    xMat4x3Toworld(&origin, m, &kHovBubOffset);
    xVec3 down = kHovBubOrient;
    if (xVec3Normalize(&down, &down) < 0.00001f)
        down = {0.0f, 0.0f, 1.0f};
    xVec3 dir = m->right * down.x + m->up * down.y + m->at * down.z;
    HoverBubCone(&origin, &dir, 2, 0.45f, 0.05f, 3.0f, 0.25f, 0.55f);
}

// Temporary memory holds the positions, then the velocities, and is popped at the end. u is
// perpendicular to dir for any dir, because its dot product with dir cancels term by term, and w
// completes the frame, so across sweeps a circle around dir. Each bubble takes its own sector of
// that circle with jitter, starts up to radius off the axis, leans up to spread away from it, and
// moves at speed plus up to speedRand.
void zNMETiki::HoverBubCone(xVec3* origin, xVec3* dir, int count, float spread, float radius,
                            float speed, float speedRand, float size) {
    if (count < 1)
        return;
    const unsigned int n = static_cast<unsigned int>(count);
    xVec3* pos = static_cast<xVec3*>(iMemPushTemp(2u * n * sizeof(xVec3)));
    if (pos == nullptr)
        return;
    xVec3* vel = pos + n;
    const xVec3& d = *dir;
    xVec3 u = {d.y - d.z, d.z - d.x, d.x - d.y};
    xVec3Normalize(&u, &u);
    xVec3 w;
    xVec3Cross(&w, &u, &d);
    for (unsigned int i = 0; i < n; i++) {
        const float a =
            (2.0f * kPi / static_cast<float>(count)) * (static_cast<float>(i) + urand()) - kPi;
        const xVec3 across = u * icos(a) + w * isin(a);
        pos[i] = *origin + across * (radius * urand());
        xVec3 v = d + across * (spread * urand());
        v.normalize();
        vel[i] = v * (speed + speedRand * urand());
    }
    if (zNMETiki_SpawnBubbles != nullptr)
        zNMETiki_SpawnBubbles(pos, vel, n, size);
    iMemPopTemp(pos);
}

// ---- stacking and support ------------------------------------------------------------------------

void zNMETiki::Unlink() {
    for (int i = 0; i < TIKI_MAX_LINKS; i++) {
        zNMETiki* p = parents[i];
        if (p == nullptr)
            continue;
        for (int j = 0; j < TIKI_MAX_LINKS; j++)
            if (p->children[j] == this) {
                p->children[j] = nullptr;
                p->numChildren--;
            }
        parents[i] = nullptr;
    }
    numParents = 0;
    mainParent = -1;
    for (int i = 0; i < TIKI_MAX_LINKS; i++) {
        zNMETiki* c = children[i];
        if (c == nullptr)
            continue;
        for (int j = 0; j < TIKI_MAX_LINKS; j++)
            if (c->parents[j] == this) {
                c->parents[j] = nullptr;
                c->numParents--;
                if (c->mainParent == j) {
                    c->mainParent = -1;
                    c->tikiFlags |= TIKI_UNSUPPORTED;
                }
            }
        c->tikiFlags |= TIKI_SUPPORT_LOST;
        children[i] = nullptr;
    }
    numChildren = 0;
    floorEnt = nullptr;
    floorLocal = {0, 0, 0};
}

// Searches the enemy module's list; without the module an empty list is searched, so only the
// floor is found.
void zNMETiki::FindParents(xScene* scene) {
    if (g_mod_enemy == nullptr) {
        const st_XORDEREDARRAY none{};
        FindParents(scene, none);
        return;
    }
    FindParents(scene, g_mod_enemy->enemies);
}

namespace {

// parents[i] must be non-null. Same bookkeeping as one side of Unlink.
void unlinkParent(zNMETiki& t, int32_t i) {
    zNMETiki* p = t.parents[i];
    for (int j = 0; j < TIKI_MAX_LINKS; j++)
        if (p->children[j] == &t) {
            p->children[j] = nullptr;
            p->numChildren--;
        }
    t.parents[i] = nullptr;
    t.numParents--;
    if (t.mainParent == i) {
        t.mainParent = -1;
        t.tikiFlags |= TIKI_UNSUPPORTED;
    }
}

// The surface under the hit hurts: in its first state, with a damage type.
bool damagingSurface(const xCollis& c) {
    const xSurface* s = zSurfaceGetSurface(&c);
    const zSurfaceProps* props = s != nullptr ? static_cast<const zSurfaceProps*>(s->moprops) : nullptr;
    return s != nullptr && s->state == 0 && props != nullptr && props->asset != nullptr &&
           props->asset->damageType != 0;
}

// Stores the contact point in the floor entity's frame. d is the hit point, found by lowering the
// ray origin by dist since the ray points straight down, taken relative to the entity's origin. It
// is projected on each axis and divided by right's squared length, which undoes a uniform scale.
// Goo, bit 0x20 of the entity's misc flags, or a damaging surface mark the floor as deadly.
void floorFromHit(zNMETiki& t, const xRay3& ray, const xCollis& c) {
    if (c.optr != nullptr) {
        xEnt* e = c.optr;
        t.floorEnt = e;
        if (e->model != nullptr && e->model->Mat != nullptr) {
            const xMat4x3& m = *e->model->Mat;
            xVec3 d = ray.origin - m.pos;
            d.y -= c.dist;
            float r2 = m.right.x * m.right.x + m.right.y * m.right.y + m.right.z * m.right.z;
            const float inv = r2 > 0.00001f ? 1.0f / r2 : 1.0f;
            t.floorLocal = {(d.x * m.right.x + d.y * m.right.y + d.z * m.right.z) * inv,
                            (d.x * m.up.x + d.y * m.up.y + d.z * m.up.z) * inv,
                            (d.x * m.at.x + d.y * m.at.y + d.z * m.at.z) * inv};
        } else {
            t.floorLocal = {0, 0, 0};
        }
        float depth = 0.0f;
        bool deadly = zGooIs(e, depth, 0) != 0 || (e->miscFlags & 0x20) != 0;
        if (deadly || damagingSurface(c))
            t.tikiFlags |= TIKI_DEADLY_FLOOR;
    } else {
        t.floorEnt = nullptr;
        t.floorLocal = {0, 0, 0};
        if (damagingSurface(c))
            t.tikiFlags |= TIKI_DEADLY_FLOOR;
    }
    t.floorHeight = ray.origin.y - c.dist;
}

} // namespace

// The ray runs from the top of the box down to kFloorRange below it and records the floor height,
// or TIKI_NO_FLOOR on a miss. Candidates are other tikis that are not dying or carried, whose top
// is not below the floor, that overlap horizontally and that lie below this tiki.
void zNMETiki::FindParents(xScene* scene, const st_XORDEREDARRAY& enemies) {
    const xVec3* pos = modelPos(*this);
    xRay3 ray{};
    ray.origin = pos != nullptr ? *pos : ent.bound.box.center;
    ray.origin.y = box(*this).upper.y;
    ray.dir = {0.0f, -1.0f, 0.0f};
    ray.min_t = 0.0f;
    ray.max_t = kFloorRange;
    ray.flags = XRAY3_USE_MIN | XRAY3_USE_MAX;
    xCollis c{};
    c.flags = 0x100;
    // Cleared before the ray, because floorFromHit only ever sets the flag.
    tikiFlags &= ~TIKI_DEADLY_FLOOR;
    if (zNMETiki_FloorRay != nullptr)
        zNMETiki_FloorRay(scene, &ray, &c);
    if ((c.flags & XCOLLIS_HIT) != 0)
        floorFromHit(*this, ray, c);
    else
        floorHeight = TIKI_NO_FLOOR;

    xBox& me = box(*this);
    const xBox saved = me;
    // The box is lifted by half its height for the search: y [0,1.4] becomes [0.7,2.1]. It is put
    // back afterwards.
    if ((tikiFlags & TIKI_RAISED_SEARCH) != 0) {
        const float h = me.upper.y - me.lower.y;
        const float mid = 0.5f * (me.upper.y + me.lower.y);
        me.lower.y = mid;
        me.upper.y = mid + h;
    }

    for (int i = 0; i < enemies.cnt; i++) {
        zNMETiki* cand = zNMETiki_From(
            static_cast<zNMECommon*>(static_cast<zNPC::base*>(enemies.list[i])));
        if (cand == nullptr || cand == this)
            continue;
        const xBox& cb = cand->ent.bound.box.box;
        if ((cand->tikiFlags & (TIKI_DEATH_FIELD | TIKI_CARRIED)) != 0 ||
            cb.upper.y < floorHeight || !overlapsXZ(me, cb) || !liesBelow(cb, me))
            continue;
        // A candidate lying between an existing parent and this tiki replaces that parent. A
        // candidate lying under an existing parent is skipped, as is one that is already a parent.
        bool keep = true;
        for (int j = 0; j < TIKI_MAX_LINKS && keep; j++) {
            zNMETiki* p = parents[j];
            if (p == nullptr)
                continue;
            if (p == cand) {
                keep = false;
                break;
            }
            const xBox& pb = p->ent.bound.box.box;
            if (!overlapsXZ(pb, cb))
                continue;
            if (liesBelow(pb, cb))
                unlinkParent(*this, j); // the candidate sits between: it is the nearer one
            else if (liesBelow(cb, pb))
                keep = false; // the existing parent is nearer
        }
        if (!keep || cand->numChildren >= TIKI_MAX_LINKS || numParents >= TIKI_MAX_LINKS)
            continue;
        for (int j = 0; j < TIKI_MAX_LINKS; j++)
            if (parents[j] == nullptr) {
                parents[j] = cand;
                numParents++;
                break;
            }
        for (int j = 0; j < TIKI_MAX_LINKS; j++)
            if (cand->children[j] == nullptr) {
                cand->children[j] = this;
                cand->numChildren++;
                break;
            }
    }

    if ((tikiFlags & TIKI_RAISED_SEARCH) != 0) {
        me.lower.y = saved.lower.y;
        me.upper.y = saved.upper.y;
    }
    tikiFlags &= ~TIKI_RAISED_SEARCH;
    // With parents found, the floor entity no longer applies; the floor height is kept.
    if (numParents == 0) {
        tikiFlags |= TIKI_UNSUPPORTED;
    } else {
        tikiFlags &= ~TIKI_UNSUPPORTED;
        floorEnt = nullptr;
    }
}

void zNMETiki::ProcSubContract(float dt) {
    zThrown_NMEUpdate(&ent, g_xSceneCur, dt);

    // A tiki with children waits until a child processes it: the child sets TIKI_CHILD_UPDATED
    // before calling Process, so each stack is processed from the bottom up.
    if (numChildren > 0 && (tikiFlags & TIKI_CHILD_UPDATED) == 0)
        return;
    tikiFlags &= ~TIKI_CHILD_UPDATED;

    // A dead tiki only runs its timers.
    if ((tikiFlags & TIKI_DEAD) != 0) {
        Common_TimerUpd(dt);
        return;
    }

    IdleAnimStep(dt);
    BubbleStep(dt);

    xVec3* pos = modelPos(*this);
    const xVec3 before = pos != nullptr ? *pos : xVec3{0, 0, 0};
    // Parents are processed first, so their motion and frameDelta are current before this tiki
    // follows them. The done mask skips a parent that another child already processed this frame.
    for (int i = 0; i < TIKI_MAX_LINKS; i++) {
        zNMETiki* p = parents[i];
        if (p == nullptr || (parentsDoneMask & (1u << i)) != 0)
            continue;
        p->tikiFlags |= TIKI_CHILD_UPDATED;
        p->Process(dt);
    }

    // Set by the dead goal's entry: the tiki leaves the stack and is marked dead before its brain
    // steps again.
    if ((tikiFlags & TIKI_DEATH_PENDING) != 0) {
        Unlink();
        tikiFlags = (tikiFlags & ~TIKI_DEATH_FIELD) | TIKI_DEAD;
        return;
    }

    if ((tikiFlags & TIKI_SUPPORT_LOST) != 0) {
        // The push is guarded by orphanNext and the head check; the support-lost flag is cleared
        // after it.
        if (orphanNext == nullptr && orphanList != this) {
            orphanNext = orphanList;
            orphanList = this;
        }
        tikiFlags &= ~TIKI_SUPPORT_LOST;
    }

    if (psyche != nullptr)
        psyche->Timestep(dt, nullptr);
    Common_TimerUpd(dt);

    // The main parent is the one with the highest top. An existing valid main parent stays unless
    // a parent later in the array is strictly higher.
    if (numParents > 0) {
        for (int i = 0; i < TIKI_MAX_LINKS; i++) {
            zNMETiki* p = parents[i];
            if (p == nullptr)
                continue;
            if (mainParent < 0 || parents[mainParent] == nullptr)
                mainParent = i;
            else if (p->ent.bound.box.box.upper.y > parents[mainParent]->ent.bound.box.box.upper.y)
                mainParent = i;
        }
    }
    zNMETiki* main = mainParent >= 0 ? parents[mainParent] : nullptr;

    // Speed is updated before position. At 60 fps from rest: speed -0.1667, step -0.0028. Landing
    // on the main parent happens once the bottom dips below its top, and the snap below then lifts
    // it onto that top. The floor is used only when there are no parents. The land sound plays
    // only when falling faster than 0.1.
    if ((tikiFlags & TIKI_UNSUPPORTED) != 0) {
        fallSpeed -= kGravity * dt;
        MoveBy({0.0f, fallSpeed * dt, 0.0f});
        const bool loud = fallSpeed < -0.1f;
        if (main != nullptr) {
            if (box(*this).lower.y < main->ent.bound.box.box.upper.y) {
                tikiFlags &= ~TIKI_UNSUPPORTED;
                if (loud)
                    PlaySlot(SLOT_LAND);
                fallSpeed = 0.0f;
            }
        } else if (numParents == 0 && box(*this).lower.y < floorHeight) {
            MoveBy({0.0f, floorHeight - box(*this).lower.y, 0.0f});
            tikiFlags &= ~TIKI_UNSUPPORTED;
            if ((tikiFlags & TIKI_DEADLY_FLOOR) != 0)
                Damage(kDamageSurface, nullptr, nullptr, -1, 1);
            if (loud)
                PlaySlot(SLOT_LAND);
            fallSpeed = 0.0f;
        }
    }

    // The main parent's last frameDelta carries the tiki horizontally, and once supported its
    // bottom snaps to the parent's top. On a floor entity, the contact point rebuilt from
    // floorLocal is followed in 3D while supported and only horizontally while falling. A floor
    // entity that stops checking or taking collision drops the tiki, and resting on a button holds
    // it.
    if (main != nullptr) {
        MoveBy({main->frameDelta.x, 0.0f, main->frameDelta.z});
        if ((tikiFlags & TIKI_UNSUPPORTED) == 0)
            MoveBy({0.0f, main->ent.bound.box.box.upper.y - box(*this).lower.y, 0.0f});
    } else if (floorEnt != nullptr) {
        xEnt* f = floorEnt;
        if ((f->collCheckMask & 0x10) == 0 || (f->collPenMask & 0x10) == 0) {
            floorEnt = nullptr;
            tikiFlags |= TIKI_UNSUPPORTED | TIKI_SUPPORT_LOST;
            floorHeight = TIKI_NO_FLOOR;
        } else if (f->model != nullptr && f->model->Mat != nullptr && pos != nullptr) {
            const xMat4x3& m = *f->model->Mat;
            const xVec3 contact = m.pos + m.right * floorLocal.x + m.up * floorLocal.y +
                                  m.at * floorLocal.z;
            xVec3 d = contact - *pos;
            if ((tikiFlags & TIKI_UNSUPPORTED) != 0)
                d.y = 0.0f;
            MoveBy(d);
            if ((tikiFlags & TIKI_UNSUPPORTED) == 0 && f->base.baseType == BT_BUTTON &&
                f->base.kind == &zEntButtonKind)
                zEntButton_Hold(reinterpret_cast<_zEntButton*>(f), 0x2000);
        }
    }

    // The box is rebuilt from the scaled model, and frameDelta records this frame's motion for the
    // children to follow.
    BoxFromModel(true);
    if (pos != nullptr)
        frameDelta = *pos - before;

    // Marks this parent done in every child's mask, so a child processed later this frame does not
    // run it again.
    for (int i = 0; i < TIKI_MAX_LINKS; i++) {
        zNMETiki* c = children[i];
        if (c == nullptr)
            continue;
        for (int j = 0; j < TIKI_MAX_LINKS; j++)
            if (c->parents[j] == this)
                c->parentsDoneMask |= 1u << j;
    }
    parentsDoneMask = 0;
    if (ent.frame != nullptr)
        ent.frame->requestBits = 0x30000;
}

// ---- goals ---------------------------------------------------------------------------------------

zNMETiki* zNMEGoalTiki::Tiki() const {
    return zNMETiki_From(NME());
}

int32_t zNMEGoalTikiIdle::Enter(float dt, void* data) {
    zNMEGoalCommon::Enter(dt, data);
    // Waits 2 s by default, or the delay of the nav net's next point.
    timer = 2.0f;
    if (zNMETiki* t = Tiki(); t != nullptr && t->navnet != nullptr && t->navnet->next != nullptr)
        timer = zMovePointGetDelay(t->navnet->next);
    return 0;
}

// velocity is kLoveySpeed toward the next point. With no next point, or no distance to cover, the
// tiki stays still with home as its target.
int32_t zNMEGoalTikiPatrol::Enter(float dt, void* data) {
    zNMEGoalCommon::Enter(dt, data);
    zNMETiki* t = Tiki();
    if (t == nullptr || t->navnet == nullptr || t->navnet->next == nullptr) {
        velocity = {0, 0, 0};
        if (t != nullptr)
            target = t->loveyHome;
        return 0;
    }
    target = t->navnet->next->pos;
    xVec3 d = target - t->loveyHome;
    const float len = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
    velocity = len > 0.00001f ? d * (kLoveySpeed / len) : xVec3{0, 0, 0};
    return 0;
}

int32_t zNMEGoalTikiHide::Enter(float dt, void* data) {
    zNMEGoalCommon::Enter(dt, data);
    // The tiki cannot be hurt while hiding; leaving the goal restores the default flags.
    if (zNMETiki* t = Tiki())
        t->flg_vuln = 0;
    return 0;
}

int32_t zNMEGoalTikiHide::Exit(float dt, void* data) {
    zNMEGoalCommon::Exit(dt, data);
    if (zNMETiki* t = Tiki())
        t->flg_vuln = t->DfltVulnFlags();
    return 0;
}

int32_t zNMEGoalTikiCount::Enter(float dt, void* data) {
    zNMEGoalCommon::Enter(dt, data);
    timer = kFuse;
    pickedUp = 0;
    if (zNMETiki* t = Tiki())
        t->phase = 0.0f;
    return 0;
}

// Copies the dying delay into the timer, makes the tiki invulnerable, takes it out of the player's
// hands and stops the looping sounds.
int32_t zNMEGoalTikiDying::Enter(float dt, void* data) {
    zNMEGoalCommon::Enter(dt, data);
    zNMETiki* t = Tiki();
    if (t == nullptr)
        return 0;
    timer = t->dyingTime;
    t->flg_vuln = 0;
    if (heldByPlayer(*t))
        globals.player.carryEnt = nullptr;
    t->StopSlot(SLOT_FUSE);
    t->StopSlot(SLOT_GROW);
    return 0;
}

// The explosion, shrapnel and rumble run when the dying goal is left.
int32_t zNMEGoalTikiDying::Exit(float dt, void* data) {
    zNMEGoalCommon::Exit(dt, data);
    if (zNMETiki* t = Tiki()) {
        t->ExplodeFX();
        t->DeathShrapRumble();
    }
    return 0;
}

// TIKI_DEATH_PENDING makes the next ProcSubContract unlink the tiki and mark it dead. The tiki is
// hidden, its collision cleared, the reward given and the death event sent to itself.
int32_t zNMEGoalTikiDead::Enter(float dt, void* data) {
    zNMEGoalCommon::Enter(dt, data);
    zNMETiki* t = Tiki();
    if (t == nullptr)
        return 0;
    t->tikiFlags = (t->tikiFlags & ~TIKI_DEATH_FIELD) | TIKI_DEATH_PENDING;
    xEntHide(&t->ent);
    t->ent.collCheckMask = 0;
    t->ent.collPenMask = 0;
    t->GiveReward();
    sendToSelf(*t, EVENT_DEATH);
    return 0;
}

// Leaving the dead goal reverses its entry: shown, collision back on, default vulnerability.
int32_t zNMEGoalTikiDead::Exit(float dt, void* data) {
    zNMEGoalCommon::Exit(dt, data);
    zNMETiki* t = Tiki();
    if (t == nullptr)
        return 0;
    xEntShow(&t->ent);
    refreshCollision(*t);
    t->collisionMark = -1;
    t->flg_vuln = t->DfltVulnFlags();
    return 0;
}

// ---- the enemy module's passes -------------------------------------------------------------------

namespace {

zNMETiki* tikiAt(const st_XORDEREDARRAY& list, int i) {
    return zNMETiki_From(static_cast<zNMECommon*>(static_cast<zNPC::base*>(list.list[i])));
}

// Scene ID that zNMETiki_AfterFrame compares against.
constexpr uint32_t kSceneBB04 = xFourCC('B', 'B', '0', '4');

} // namespace

// Non-lovey tikis search for parents in list order, and one with no parents is dropped onto its
// floor, so tikis searched later see earlier ones at their settled heights. Every unsupported flag
// is then cleared so nothing falls at the start, and any leftover orphan list is unchained and
// emptied.
void zNMETiki_SetupStacks(xScene* scene, const st_XORDEREDARRAY& enemies) {
    for (int i = 0; i < enemies.cnt; i++) {
        zNMETiki* t = tikiAt(enemies, i);
        if (t == nullptr || t->IsLovey())
            continue;
        t->FindParents(scene, enemies);
        // A tiki with no floor within reach keeps the height it was placed at.
        if (t->numParents == 0 && t->floorHeight > TIKI_NO_FLOOR)
            t->MoveBy({0.0f, t->floorHeight - t->ent.bound.box.box.lower.y, 0.0f});
    }
    for (int i = 0; i < enemies.cnt; i++)
        if (zNMETiki* t = tikiAt(enemies, i))
            t->tikiFlags &= ~TIKI_UNSUPPORTED;
    for (zNMETiki* t = orphanList; t != nullptr;) {
        zNMETiki* next = t->orphanNext;
        t->orphanNext = nullptr;
        t = next;
    }
    orphanList = nullptr;
}

// Unpauses the idle for tikis in the player's first 18 collision slots this frame, for orphans not
// culled last render, and for the carried tiki. The enemy list is not used.
void zNMETiki_PickTikisToAnimate(const st_XORDEREDARRAY& enemies) {
    // The tikis the player ran into this frame.
    if (xEnt* p = globals.player.ent; p != nullptr && p->collis != nullptr) {
        const xEntCollis& col = *p->collis;
        const int end = col.next_slot < 18 ? col.next_slot : 18;
        for (int i = 0; i < end; i++) {
            xEnt* e = col.colls[i].optr;
            if (e != nullptr && zNMECommonIsEnemy(e))
                if (zNMETiki* t = zNMETiki_From(zNMECommonFromEnt(e)))
                    t->tikiFlags &= ~TIKI_ANIM_PAUSED;
        }
    }
    for (zNMETiki* t = orphanList; t != nullptr; t = t->orphanNext)
        if (t->cullBits == 0)
            t->tikiFlags &= ~TIKI_ANIM_PAUSED;
    if (xEnt* held = globals.player.carryEnt; held != nullptr && zNMECommonIsEnemy(held))
        if (zNMETiki* t = zNMETiki_From(zNMECommonFromEnt(held)))
            t->tikiFlags &= ~TIKI_ANIM_PAUSED;
    (void)enemies;
}

// Drains the orphan list, unchaining each entry before acting on it. In the scene with that ID
// each orphan is unlinked and marked unsupported with a deadly floor, so landing damages it.
// Elsewhere, non-lovey orphans search for new parents.
void zNMETiki_AfterFrame(xScene* scene, const st_XORDEREDARRAY& enemies) {
    zNMETiki_PickTikisToAnimate(enemies);
    const bool bb04 = scene != nullptr && scene->sceneID == kSceneBB04;
    while (orphanList != nullptr) {
        zNMETiki* t = orphanList;
        orphanList = t->orphanNext;
        t->orphanNext = nullptr;
        if (bb04) {
            t->tikiFlags |= TIKI_UNSUPPORTED | TIKI_DEADLY_FLOOR;
            t->Unlink();
        } else if (!t->IsLovey()) {
            t->FindParents(scene, enemies);
        }
    }
}

// The shadow texture is looked up once, and only when any lovey exists; thunder's particle systems
// are set up once, and only when any thunder tiki exists.
void zNMETiki_InitFX(const st_XORDEREDARRAY& enemies) {
    sHelmetRast = nullptr;
    for (int i = 0; i < enemies.cnt; i++) {
        const zNMETiki* t = tikiAt(enemies, i);
        if (t == nullptr || !t->IsLovey())
            continue;
        const RwTexture* tex = static_cast<const RwTexture*>(
            xSTFindAssetOfType(xStrHash("target"), xFourCC('R', 'W', 'T', 'X'), nullptr));
        sHelmetRast = tex != nullptr ? tex->raster : nullptr;
        break;
    }
    for (int i = 0; i < enemies.cnt; i++) {
        const zNMETiki* t = tikiAt(enemies, i);
        if (t != nullptr && t->typeId == NPC_TYPE_TIKI_THUNDER) {
            TikiFX_Setup_Thunder();
            break;
        }
    }
}

void TikiFX_Setup_Thunder() {
    // The fuse's sparks and smoke: their kinds' batch systems, with the slot flags they ask.
    const struct {
        en_npartyp kind;
        uint8_t flags;
    } kinds[] = {{NPAR_TYP_SPARKY, 0x25}, {NPAR_TYP_EXHAUST, 0x10}};
    for (const auto& k : kinds) {
        // A kind that already has management info, or that lacks particle info, is skipped.
        if (g_npar_mgmt[k.kind].info != nullptr || g_npar_info[k.kind] == nullptr)
            continue;
        NPARMgmt* m = zNMEParFX_PartyInvite(k.kind, nullptr, 0);
        m->flg_npar = k.flags;
    }
}

// Read into the dying goal's timer on entry; other enemy types are ignored.
void zNMETiki_SetDyingDelay(zNMECommon* nme, float delay) {
    if (zNMETiki* t = zNMETiki_From(nme))
        t->dyingTime = delay;
}

void zNMETiki_SceneExit() {
    orphanList = nullptr;
    sHelmetRast = nullptr;
}
