// The car's driving: one sub-step of steering, throttle, brake and boost, a sphere against
// the level and the entities, walls and floors, hazards, and the surface under the car.
// Velocity changes are per sub-step as they stand (not scaled by its duration); only the
// yaw, the position, the timers and the orientation blend use the duration.
#include "game/player/zEntPlayerCar.h"

#include "core/base/xBaseKind.h"
#include "core/collision/xGrid.h"
#include "core/collision/xQuickCull.h"
#include "core/entity/xEnt.h"
#include "core/entity/xEntBoulder.h"
#include "core/event/xEvent.h"
#include "core/fx/xScreenWarp.h"
#include "core/logic/xCounter.h"
#include "core/math/xQuat.h"
#include "core/model/xModel.h"
#include "core/str/xString.h"
#include "game/enemy/zNMECommon.h"
#include "game/entity/zDestructible.h"
#include "game/entity/zEntSimpleObj.h"
#include "game/entity/zPlatform.h"
#include "game/event/zEvent.h"
#include "game/scene/zScene.h"
#include "game/surface/zSurface.h"
#include "game/zGlobals.h"

#include <cmath>
#include <cstring>

// Kinds 0 to 11; the sound columns are filled by zCarSoundInitAssetTable.
zCarSurfaceDesc surfaceDescriptors[ZCAR_SURFACE_ROWS] = {
    {0.1f, 0.1f, 0.1f, 0, 0.3f, nullptr, nullptr},   // 0 none
    {0.8f, 0.6f, 4.0f, 0, 1.0f, nullptr, nullptr},   // 1 tarmac
    {0.8f, 0.6f, 4.0f, 0, 1.0f, nullptr, nullptr},   // 2 tarmac
    {0.8f, 0.6f, 4.0f, 0, 1.0f, nullptr, nullptr},   // 3 hard dirt
    {0.8f, 0.6f, 4.0f, 0, 1.0f, nullptr, nullptr},   // 4 railroad
    {0.4f, 0.15f, 0.1f, 0, 0.85f, nullptr, nullptr}, // 5 grass
    {0.4f, 0.15f, 0.1f, 0, 0.7f, nullptr, nullptr},  // 6 soft dirt
    {0.4f, 0.15f, 0.1f, 0, 0.7f, nullptr, nullptr},  // 7 sidewalk
    {0.7f, 0.5f, 0.3f, 0, 0.4f, nullptr, nullptr},   // 8 sand
    {0.2f, 0.1f, 0.1f, 1, 1.0f, nullptr, nullptr},   // 9 water
    {0.2f, 0.1f, 0.1f, 1, 1.0f, nullptr, nullptr},   // 10 oil
    {0.2f, 0.1f, 0.1f, 1, 1.0f, nullptr, nullptr},   // 11 hot sauce
};

// Indexed by the ZCAR_SND_* slots; filled and cleared by the two functions below.
iSndGroupHandle zCarSoundAsset[ZCAR_SOUND_SLOTS] = {};

namespace {

// A null name leaves its slot empty, because groupOf returns null without a lookup.
const char* const sSoundNames[ZCAR_SOUND_SLOTS] = {
    nullptr,
    "ENGINE_LOOP_SG",
    "ENGINE_DAMAGE1_LOOP_SG",
    "ENGINE_DAMAGE2_LOOP_SG",
    nullptr,
    nullptr,
    nullptr,
    "IGNITION_SG",
    "ENGINE_STOP_SG",
    "BACKFIRE_SG",
    "REVERSE_BEEP_SG",
    "GEAR_CRUNCH_SG",
    "BOOST_START_SG",
    "BOOST_LOOP_SG",
    "BOOST_END_SG",
    "JUMP_LAND_SG",
    nullptr,
    nullptr,
    "ROVIZ_HIT_SG",
    "ROVIZ_HIT_DAMAGE_SG",
    "ROVIZ_CAR_DESTROYED_SG",
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    "ROVIZ_HEALTH_PICKUP_SG",
    "ROVIZ_BOOST_PICKUP_SG",
    nullptr,
    nullptr,
    "ROVIZ_HORN1_SG",
    "ROVIZ_HORN2_SG",
    "ROVIZ_HORN3_SG",
    "ROVIZ_HORN4_SG",
};

struct surfaceSounds {
    const char* drive;
    const char* skid;
};
// The drive and skid loop names of rows 0 to 11; null means the row has no such loop.
const surfaceSounds sSurfaceSounds[ZCAR_SURFACE_ROWS] = {
    {nullptr, nullptr},
    {nullptr, "SKID_TARMAC_SG"},
    {nullptr, "SKID_TARMAC_SG"},
    {"DRIVE_HARD_DIRT_SG", "SKID_HARD_DIRT_SG"},
    {"DRIVE_RAILROAD_SG", "SKID_RAILROAD_SG"},
    {"DRIVE_GRASS_SG", "SKID_GRASS_SG"},
    {"DRIVE_SOFT_DIRT_SG", "SKID_HARD_DIRT_SG"},
    {"DRIVE_SIDEWALK_SG", "SKID_TARMAC_SG"},
    {"DRIVE_SAND_SG", "SKID_SAND_SG"},
    {"DRIVE_WATER_SG", "SKID_WATER_SG"},
    {"DRIVE_OIL_SG", "SKID_OIL_SG"},
    {"DRIVE_HOT_SAUCE_SG", nullptr},
};

// Looks the group up by the hash of its name; a null name gives a null group.
iSndGroupHandle groupOf(const char* name) {
    return name != nullptr ? xSndMgrGetSoundGroup(xStrHash(name)) : nullptr;
}

// Top speeds are in units a second. The forward and reverse limits are multiplied by the surface's
// topSpeed factor; the boost limit is not.
constexpr float PI = 3.14159265f;
constexpr float TOP_SPEED = 25.0f;
constexpr float BOOST_TOP_SPEED = 29.0f;
constexpr float REVERSE_TOP_SPEED = 13.0f;
constexpr int32_t ENV_RECORDS = 6;
constexpr uint32_t EV_HIT = XEVENT_HIT;
constexpr int32_t DAMAGE_KIND_CAR = 21;
// The surface damage type that spins the car, alongside the hot sauce kind.
constexpr uint32_t SURFACE_DAMAGE_HURTS_CAR = 6;

// The boost's blur: alpha scale 0.4, spacing 0.3, 16 trail points.
const xModelBlur::config_data NitroBlurConfig = {0, {2.0f, 1.0f, 1.0f, 1.0f}, 0.4f, 0.3f, 100.0f,
                                                 16};

float clampf(float v, float lo, float hi) {
    return v < lo ? lo : (v > hi ? hi : v);
}
float dot(const xVec3& a, const xVec3& b) {
    return a.x * b.x + a.y * b.y + a.z * b.z;
}
xVec3 cross(const xVec3& a, const xVec3& b) {
    xVec3 o;
    xVec3Cross(&o, &a, &b);
    return o;
}
float len(const xVec3& v) {
    return std::sqrt(dot(v, v));
}
// The unit vector, or zero for a vector too short to turn.
xVec3 unit(const xVec3& v) {
    const float l = len(v);
    return l > 0.00001f ? v * (1.0f / l) : xVec3{0.0f, 0.0f, 0.0f};
}

// A destroyed, succeeded or failed car cannot steer or start a boost, and it rolls to a stop.
bool disabled(const zCar& c) {
    return c.damage == DAMAGE_DESTROYED || c.succeeded || c.failed;
}

// Null without a scene; the level collision and the ray check are then skipped.
xEnv* sceneEnv() {
    return globals.sceneCur != nullptr ? globals.sceneCur->env : nullptr;
}

// Prefers the entity's bound centre; without an entity it takes the sphere centre from the matrix.
xVec3 boundCentre(const zCar& c) {
    if (c.ent != nullptr)
        return xBoundCenter(c.ent->bound);
    return c.mat.pos + c.mat.up * c.sphereHeight;
}

// The parameter array is static, so the pointer passed to zEntEvent stays valid after the call
// returns.
void sendHit(xBase* from, xEnt* to) {
    static const float param[4] = {1.0f, 1.0f, 0.0f, 0.0f};
    zEntEvent(from, &to->base, EV_HIT, param, xParamWidget::none(), 0);
}

} // namespace

// Slot 0 is set to null after the loop, so it stays empty whatever its name entry holds.
void zCarSoundInitAssetTable() {
    for (int32_t i = 0; i < ZCAR_SOUND_SLOTS; i++)
        zCarSoundAsset[i] = groupOf(sSoundNames[i]);
    zCarSoundAsset[0] = nullptr;
    for (int32_t k = 0; k < ZCAR_SURFACE_ROWS; k++) {
        surfaceDescriptors[k].driveSound = groupOf(sSurfaceSounds[k].drive);
        surfaceDescriptors[k].skidSound = groupOf(sSurfaceSounds[k].skid);
    }
}

// Must run before the scene's packs go, or the handles would point into freed data.
void zCarSoundClearAssetTable() {
    for (iSndGroupHandle& group : zCarSoundAsset)
        group = nullptr;
    for (zCarSurfaceDesc& surface : surfaceDescriptors)
        surface.driveSound = surface.skidSound = nullptr;
}

// The order matters: timers, steering, boost start, acceleration and velocity change, then the
// sphere test with the new velocity, rebounds, pushes out of walls, the ray check, orientation,
// and last the surface, which the next call drives on.
void zCar::CarUpdate(float dt, float steerIn, bool throttle, bool brake, bool boost) {
    // On the first call there is no surface yet, so the car drives on row 0.
    if (surface == nullptr)
        surface = &surfaceDescriptors[0];
    // When the oil spell ends, the oil one-liner may play again.
    if (oilTimer > 0.0f) {
        oilTimer -= dt;
        if (oilTimer <= 0.0f) {
            oilTimer = 0.0f;
            oilLinePlayed = 0;
        }
    }
    // Uses onGround from the previous sub-step; SphereCollision replaces it later in this call.
    airTime = onGround ? 0.0f : airTime + dt;

    const zCarSurfaceDesc& surf = *surface;
    const bool off = disabled(*this);
    const float speed = len(vel);
    const float forward = dot(mat.at, vel);
    const float lateral = dot(mat.right, vel);
    const float vertical = dot(mat.up, vel);
    // Relative to the surface's own top speed: 20 u/s on sand (factor 0.4) gives 20/25/0.4 = 2.0.
    float speedFraction = speed / TOP_SPEED / surf.topSpeed;
    if (speedFraction < 0.0f)
        speedFraction = 0.0f;
    const float clampedFraction = clampf(speed / TOP_SPEED, 0.0f, 1.0f);

    // Steering: the stick byte over 128, half as much in the air, mirrored while rolling back.
    steer = steerIn;
    // The stick byte over 128: full stick gives a rate of 1, and at dt 1/60 a yaw change of about
    // 0.020 rad.
    float rate = steer * 0.0078125f;
    // Below 0.25 u/s (1% of 25) the car turns only while throttle is held.
    if (clampedFraction < 0.01f && !throttle)
        rate = 0.0f;
    float dyaw = dt * 1.21f * rate;
    if (!onGround)
        dyaw *= 0.5f;
    if (off)
        dyaw = 0.0f;
    // Steering is mirrored while rolling back without throttle, or faster than 0.8 u/s back even
    // with throttle.
    if (forward < 0.0f && (!throttle || forward <= -0.8f))
        dyaw = -dyaw;
    // The slide threshold is the surface's skidSpeed: 4 u/s sideways on tarmac, 0.1 on grass.
    sliding = std::fabs(lateral) > surf.skidSpeed && onGround;
    yaw += dyaw;
    if (yaw > PI)
        yaw -= 2.0f * PI;
    else if (yaw < -PI)
        yaw += 2.0f * PI;

    // Boost start: one nitro, not while a boost runs.
    if (boost && !off && boostTime <= 0.0f && nitros > 0) {
        nitros--;
        if (nitroCounter != nullptr && reinterpret_cast<_xCounter*>(nitroCounter)->count == 0)
            zEntEvent(nitroCounter, XEVENT_INCREMENT);
        boostTime = BOOST_DURATION;
        boostSound = zCarPlayHandle(*this, ZCAR_SND_BOOST_START);
        boostLoopSound = zCarPlayHandle(*this, ZCAR_SND_BOOST_LOOP);
        zCarOneLiner(*this, 2);
        zCarRumble(rumbleBoostStart, 0.0f, false);
        zCarRumble(rumbleBoost, 0.0f, false);
        if (ent != nullptr && ent->model != nullptr)
            blur.activate(0.15f, 0.3f, NitroBlurConfig, ent->model);
        xScreenWarp::emit(boundCentre(*this), 4.0f, 1.0f, 3, 1.5f, 1.0f, 0);
    }

    // Drive acceleration along at.
    float a = 0.0f;
    braking = 0;
    if (boostTime <= 0.0f) {
        if (throttle) {
            if (forward >= 0.0f) {
                throttleEngaged = 1;
                // Below the surface top speed the push is 0.6·(1 - f); above it 0.2·(1 - f) is
                // negative and slows the car. f = 0.5 gives 0.3, and the sand example's f = 2.0
                // gives -0.2.
                a = speedFraction > 1.0f ? 0.2f * (1.0f - speedFraction)
                                         : 0.6f * (1.0f - speedFraction);
            } else {
                // Throttle while rolling back acts as a brake of 0.4.
                a = 0.4f;
                braking = 1;
            }
        }
    } else {
        // While a boost runs, throttle is ignored: the push is 2·(29 - speed)/29, clamped. At 14.5
        // u/s it is 1.0; at 29 u/s or more it is 0.
        a = 2.0f * clampf((BOOST_TOP_SPEED - speed) / BOOST_TOP_SPEED, 0.0f, 1.0f);
        boostTime -= dt;
        if (boostTime < 0.0f || damage == DAMAGE_DESTROYED)
            boostTime = 0.0f;
        // Once boost time reaches 0, the start and loop sounds stop, the end sound plays, the
        // handles become -1 and the boost rumble of the active pad is stopped.
        if (boostTime == 0.0f) {
            xSndMgrStop(boostSound);
            zCarPlay(*this, ZCAR_SND_BOOST_END);
            xSndMgrStop(boostLoopSound);
            boostSound = boostLoopSound = -1;
            if (rumbleBoost != nullptr) {
                const float param[4] = {static_cast<float>(globals.currentActivePad), 0.0f, 0.0f,
                                        0.0f};
                zEntEvent(rumbleBoost, XEVENT_STOP_RUMBLE_EFFECT, param);
            }
        } else {
            // The blur trail follows the car only while boost time remains.
            blur.move(boundCentre(*this));
        }
    }
    reversing = 0;
    if (brake) {
        // Stopped or rolling back, brake reverses with -0.15 until backward speed reaches 13 ×
        // factor (13 on tarmac, 5.2 on sand); past that, a keeps its earlier value. The gear
        // crunch plays once for each shift into reverse after throttle was used.
        if (forward <= 0.0f) {
            if (forward >= -(REVERSE_TOP_SPEED * surf.topSpeed))
                a = -0.15f;
            reversing = 1;
            if (throttleEngaged) {
                zCarPlay(*this, ZCAR_SND_GEAR_CRUNCH);
                throttleEngaged = 0;
            }
        } else {
            // Brake while moving forward overrides throttle and boost.
            a = -0.4f;
            braking = 1;
        }
    }
    // A disabled car's push always opposes its forward motion, replacing every pedal.
    if (off) {
        // The car rolls to a stop.
        braking = 0;
        a = forward <= 0.0f ? 0.4f : -0.4f;
    }
    // No drive force while airborne.
    if (!onGround)
        a = 0.0f;

    // The velocity change.
    xVec3 change = mat.at * a;
    // With no pedal held on the ground, 1% of the forward speed is lost each sub-step.
    if (!throttle && !brake && onGround)
        change = change - mat.at * (forward * 0.01f);
    // Grip removes 10% of the sideways speed times the surface's grip: 5 u/s sideways on tarmac
    // loses 0.4, or 0.3 while sliding (slideGrip 0.6).
    if (off)
        change = change - mat.right * (lateral * 0.1f);
    else if (onGround)
        change = change - mat.right * (lateral * 0.1f * (sliding ? surf.slideGrip : surf.grip));
    // Gravity is 0.2 per sub-step. On the ground the lift is 0.4·(1 - suspension), so suspension
    // 0.5 exactly cancels gravity, and 30% of the speed along up is damped.
    change.y -= 0.2f;
    if (onGround) {
        change.y += 0.4f * (1.0f - suspension);
        change = change + mat.up * (-0.3f * vertical);
        // Rolling downhill while no pedal is held.
        const xVec3 g = {0.0f, -1.0f, 0.0f};
        // side is zero on flat ground, which skips the roll. d is the steepest line in the slope
        // plane; the roll only applies when d points down by more than 0.17 (about 10°).
        xVec3 side = cross(g, mat.up);
        if (len(side) > 0.00001f) {
            side = unit(side);
            const xVec3 d = unit(cross(mat.up, side));
            if (!throttle && !brake && d.y < -0.17f && !off)
                change = change + mat.at * (dot(d, mat.at) * (-0.4f * d.y));
        }
    }
    xVec3 v = vel + change;

    // The move and its contacts.
    const xVec3 start = mat.pos + mat.up * sphereHeight;
    xVec3 end = start + v * dt;
    bool ground = false;
    float susp = 0.0f;
    xVec3 groundNormal = {0.0f, 0.0f, 0.0f};
    // Receives v before rebounds, for the wall classes and the hard-landing test.
    SphereCollision(&end, &v, &ground, &susp, &groundNormal);
    onGround = ground ? 1 : 0;
    suspension = susp;
    ApplyCollisionRebounds(&v);
    vel = v;

    // Walls push the centre out by their full depth. Low obstacles push only the part beyond
    // radius - (height - band): with radius 1, height 0.8 and band 0.3 the limit is 0.5, so a
    // depth of 0.7 moves the centre 0.2. Floors act only through the suspension lift.
    for (int32_t i = 0; i < collisCount; i++) {
        const xVec3& dp = collis[i].depen;
        if (collisClass[i] == ZCAR_COLL_WALL || collisClass[i] == ZCAR_COLL_WALL_REBOUND) {
            end = end + dp;
        } else if (collisClass[i] == ZCAR_COLL_LOW) {
            const float l = len(dp);
            const float limit = sphereRadius - (sphereHeight - floorBand);
            if (l > limit)
                end = end + dp * ((l - limit) / l);
        }
    }

    // A move that would pass through the level stays where it started.
    if (xEnv* env = sceneEnv()) {
        const xVec3 path = end - start;
        const float l = len(path);
        if (l > 0.00001f) {
            xRay3 ray = {start, path * (1.0f / l), 0.0f, l, XRAY3_USE_MIN | XRAY3_USE_MAX};
            xCollis hit = {};
            hit.flags = XCOLLIS_REQ_DIST | XCOLLIS_REQ_NORM;
            if (xRayHitsEnv(&ray, env, &hit))
                end = start;
        }
    }

    // Turn toward the ideal orientation.
    xMat3x3 ideal;
    CalculateIdealOrientation(yaw, &ideal, &groundNormal);
    xQuat from, to, q;
    xQuatFromMat(&from, &mat);
    xQuatFromMat(&to, &ideal);
    // The blend toward the ideal orientation is 10·dt per sub-step, about 0.167 at dt 1/60.
    xQuatSlerp(&q, &from, &to, 10.0f * dt);
    xQuatToMat(&q, &mat);
    // The position is rebuilt from the sphere centre along the new up axis.
    mat.pos = end - mat.up * sphereHeight;

    // The surface: the highest kind touched with a row; oil holds for 2 s after a slick.
    int32_t kind = -1;
    for (int32_t k = ZCAR_SURFACE_ROWS - 1; k >= 0; k--) {
        if (surfaceHits[k]) {
            kind = k;
            break;
        }
    }
    if (kind < 0)
        return;
    surfaceIndex = kind;
    surface = &surfaceDescriptors[kind];
    // Touching oil restarts the 2 s hold; one-liner 4 plays once per oil spell.
    if (kind == ZCAR_SURF_OIL) {
        oilTimer = 2.0f;
        if (!oilLinePlayed) {
            oilLinePlayed = 1;
            zCarOneLiner(*this, 4);
        }
    }
    // While the hold runs, the car drives on oil whatever it touched.
    if (oilTimer > 0.0f) {
        surfaceHits[ZCAR_SURF_OIL] = 1;
        surfaceIndex = ZCAR_SURF_OIL;
        surface = &surfaceDescriptors[ZCAR_SURF_OIL];
    }
}

void zCar::SphereCollision(const xVec3* center, const xVec3* moveVel, bool* ground, float* susp,
                           xVec3* groundNormal) {
    // Each sub-step starts from empty hits and twelve reset records, all classed floor.
    std::memset(surfaceHits, 0, sizeof(surfaceHits));
    for (int32_t i = 0; i < ZCAR_MAX_COLLIS; i++) {
        collis[i] = xCollis{};
        collis[i].flags = 0x1F00;
        collisClass[i] = ZCAR_COLL_FLOOR;
    }
    const xSphere sphere = {*center, sphereRadius};
    collisCount = 0;
    // The level fills at most ENV_RECORDS records first; entity contacts from the grids fill the
    // rest.
    if (xEnv* env = sceneEnv())
        collisCount = xSphereHitsEnv3(&sphere, env, collis, ENV_RECORDS, 0.0f);

    // operator() tests entities against this stored bound.
    bound = xBound{};
    bound.type = XBOUND_TYPE_SPHERE;
    bound.sph.center = *center;
    bound.sph.r = sphereRadius;
    xQuickCullForSphere(&xqc_def_ctrl, &bound.qcd, &sphere);
    // All three grids share the callback, which stops the walk once the twelve records are full.
    xGridCheckBound(colls_grid, bound, bound.qcd, *this);
    xGridCheckBound(colls_oso_grid, bound, bound.qcd, *this);
    xGridCheckBound(npcs_grid, bound, bound.qcd, *this);

    // The car's own down axis is used while grounded or airborne for under 250 s; after that,
    // world down.
    const xVec3 down = onGround || airTime < 250.0f ? -mat.up : xVec3{0.0f, -1.0f, 0.0f};
    const float h = sphereHeight - floorBand;
    int32_t floors = 0;
    xVec3 normalSum = {0.0f, 0.0f, 0.0f};
    float suspensionSum = 0.0f;
    for (int32_t i = 0; i < collisCount; i++) {
        xCollis& c = collis[i];
        xEnt* other = c.optr;

        // The surface: the level's by the record's id, an entity's by its collision model.
        const xSurface* s = nullptr;
        if (other == nullptr)
            s = zSurfaceGetSurface(c.oid);
        else if (c.mptr != nullptr)
            s = c.mptr->Surface;
        int32_t kind = -1;
        if (s != nullptr) {
            kind = zSurfaceGetCarSurface(s);
            // A hurting surface or hot sauce spins the car toward the side given by the steer
            // sign; SpinHit ignores it while a spin is pending or playing.
            if (zSurfaceGetDamageType(s) == SURFACE_DAMAGE_HURTS_CAR || kind == ZCAR_SURF_HOT_SAUCE)
                SpinHit(steer >= 0.0f);
            // kind may run up to 21, which surfaceHits has room for.
            if (kind >= 0)
                surfaceHits[kind] = 1;
        }

        bool classify = true;
        // Enemy NPCs take car damage, and destructible simple objects take a Hit; both contacts
        // are dropped. Platforms always get a Hit and keep their contact unless destructible.
        // Boulders are pushed and may spin the car.
        if (other != nullptr) {
            const xBaseKind* k = other->base.kind;
            switch (other->base.baseType) {
            case BT_ENEMY:
                if (k != nullptr && (k->flags & XKIND_NPC) != 0) {
                    zNMECommon* nme = zNMECommonFromEnt(other);
                    nme->Damage(DAMAGE_KIND_CAR, ent != nullptr ? &ent->base : nullptr, nullptr, -1,
                                1);
                    c.flags &= ~XCOLLIS_HIT;
                    if (nme->typeId >= NPC_TYPE_FIRST_TIKI && nme->typeId <= NPC_TYPE_LAST_TIKI &&
                        nme->typeId != 51)
                        zCarOneLiner(*this, 0);
                    classify = false;
                }
                break;
            case BT_SIMPLE_OBJECT:
                if (k == &zEntSimpleObjKind && zDestructibleGetFromEntity(other) != nullptr) {
                    sendHit(nullptr, other);
                    c.flags &= ~XCOLLIS_HIT;
                    classify = false;
                }
                break;
            case BT_PLATFORM:
                if (k == &zPlatformKind) {
                    sendHit(nullptr, other);
                    if (zDestructibleGetFromEntity(other) != nullptr) {
                        c.flags &= ~XCOLLIS_HIT;
                        classify = false;
                    }
                }
                break;
            case BT_BOULDER:
                if (k == &xEntBoulderKind) {
                    xEntBoulder* b = reinterpret_cast<xEntBoulder*>(other);
                    // Only a boulder with flag 0x2 spins the car, and only when no spin is pending
                    // or playing; the side comes from the contact's direction along right.
                    if (b->basset != nullptr && (b->basset->flags & 0x2u) != 0 && !spinning &&
                        !spinLeft && !spinRight)
                        SpinHit(dot(mat.right, c.tohit) >= 0.0f);
                    // Push the boulder along the contact by the closing speed.
                    const xVec3 n = c.tohit;
                    // Closing speed along the contact: with n·vel = 10 and the boulder at rest,
                    // push is -7.5 and the boulder gains 15 along n.
                    const float push = 0.75f * dot(n, b->vel) - 0.75f * dot(n, vel);
                    if (push < 0.0f)
                        b->vel = b->vel + n * (-2.0f * push);
                    sendHit(ent != nullptr ? &ent->base : nullptr, other);
                }
                break;
            default:
                break;
            }
        }
        // Dropped contacts keep class floor, so they are neither pushed out nor counted as floors.
        if (!classify || (c.flags & XCOLLIS_HIT) == 0)
            continue;

        // Steep means the normal is more than 45° from world up.
        const bool steep = std::acos(clampf(c.norm.y, -1.0f, 1.0f)) > 0.7853982f;
        // Floor-like means the hit lies close enough to straight down (cosine above h/r) and at
        // least h - 0.01 below the centre.
        const bool floorLike =
            dot(down, c.hdng) > h / sphereRadius && dot(down, c.tohit) > h - 0.01f;
        // A wall is steep and not floor-like, or of kind 13. The rebound bit is added when the car
        // moves into it. A steep, floor-like contact falls through every branch and counts for
        // nothing.
        if ((steep && !floorLike) || kind == ZCAR_SURF_WALL) {
            collisClass[i] =
                ZCAR_COLL_WALL | (dot(c.norm, *moveVel) < 0.0f ? ZCAR_COLL_REBOUND : 0u);
        } else if (!steep && !floorLike) {
            collisClass[i] = ZCAR_COLL_LOW;
        } else if (floorLike && !steep) {
            // p is the contact's depth below the origin along down. Inside the band, (p +
            // band)/(2·band) maps -band..band onto 0..1: with band 0.3, p = 0 gives 0.5.
            const float p = dot(down, c.tohit) - sphereHeight;
            if (p < floorBand) {
                floors++;
                normalSum = normalSum + c.norm;
                suspensionSum += (p + floorBand) / (2.0f * floorBand);
                if (moveVel->y < -7.0f)
                    landedHard = 1;
            }
        }
    }
    // Averages over the floors; with none, the normal is zero and the car is airborne.
    if (floors > 0) {
        *susp = suspensionSum / static_cast<float>(floors);
        *groundNormal = unit(normalSum * (1.0f / static_cast<float>(floors)));
    } else {
        *susp = 0.0f;
        *groundNormal = {0.0f, 0.0f, 0.0f};
    }
    *ground = floors > 0;
}

bool zCar::operator()(xEnt* other) {
    // Returning false ends the grid walk once the records are full.
    if (collisCount >= ZCAR_MAX_COLLIS)
        return false;
    // The car's own entity is filed in the grids too.
    if (other == nullptr || other == ent)
        return true;
    // Entities without bit 0x10 in collCheckMask are skipped.
    if ((other->collCheckMask & 0x10) == 0)
        return true;
    xCollis& c = collis[collisCount];
    // The bound test writes into the next free record, which counts only if it has the hit flag.
    xBoundHitsBound(&bound, &other->bound, &c);
    if ((c.flags & XCOLLIS_HIT) == 0)
        return true;
    xModelInstance* model = other->collModel != nullptr ? other->collModel : other->model;
    int32_t n = 1;
    // For collision level 5 with a model, the model test may fill up to the remaining room; n
    // counts the leading records that hit.
    if (other->collisionLevel == 5 && model != nullptr) {
        const int32_t room = ZCAR_MAX_COLLIS - collisCount;
        xBoundHitsModel(&bound, model, &c, static_cast<uint8_t>(room), PI / 8.0f);
        n = 0;
        while (n < room && (collis[collisCount + n].flags & XCOLLIS_HIT) != 0)
            n++;
        if (n == 0)
            return true;
    }
    // Stamps the owner on each record so SphereCollision can read its surface and react to its
    // kind.
    for (int32_t k = 0; k < n; k++) {
        xCollis& r = collis[collisCount + k];
        r.oid = other->base.id;
        r.optr = other;
        r.mptr = model;
    }
    collisCount += n;
    return true;
}

void zCar::ApplyCollisionRebounds(xVec3* v) {
    for (int32_t i = 0; i < collisCount; i++) {
        if ((collisClass[i] & ZCAR_COLL_REBOUND) == 0)
            continue;
        const xVec3 n = collis[i].norm;
        const float d = dot(n, *v);
        if (d >= 0.0f)
            continue;
        const xVec3 u = *v;
        // Reflects the speed into the wall by 1.7 sideways and 1.5 vertically: with n (1,0,0) and
        // vx -10, vx becomes 7.
        v->x -= n.x * 1.7f * d;
        v->y -= n.y * 1.5f * d;
        v->z -= n.z * 1.7f * d;
        const float angle = std::acos(clampf(dot(mat.at, n), -1.0f, 1.0f));
        // At about 145° or more between at and the normal the hit counts as head on; below that it
        // is a glancing or side hit.
        if (angle <= 2.5307274f) {
            // A glancing or side hit.
            const xVec3 change = *v - u;
            // A landing-like hit: falling faster than 3 u/s with a vertical change over 3. Volume
            // is (|Δy| - 3)/9, so a change of 7.5 gives 0.5.
            if (u.y < -3.0f && std::fabs(change.y) > 3.0f) {
                const float volume = clampf((std::fabs(change.y) - 3.0f) / 9.0f, 0.0f, 1.0f);
                zCarPlay(*this, ZCAR_SND_JUMP_LAND, volume);
                zCarRumble(rumbleCollide, volume, true);
            } else if (len(change) > 10.0f && std::fabs(n.y) < 0.4f) {
                const float strength = clampf((len(change) - 10.0f) / 15.0f, 0.0f, 1.0f);
                if (strength != 0.0f) {
                    zCarPlay(*this, ZCAR_SND_HIT, 1.0f);
                    zCarRumble(rumbleCollide, strength, true);
                }
            }
        } else {
            // Head on: the old forward velocity into the wall.
            const xVec3 f = mat.at * dot(mat.at, u);
            // More than 10 u/s of forward speed into the wall sets crashed, which UpdateAnimState
            // consumes.
            if (-dot(n, f) > 10.0f) {
                zCarPlay(*this, ZCAR_SND_HIT, 1.0f);
                zCarRumble(rumbleCollide, 1.0f, true);
                crashed = 1;
            }
        }
    }
}

void zCar::CalculateIdealOrientation(float heading, xMat3x3* out, const xVec3* groundNormal) {
    xMat3x3 m;
    xMat3x3RotY(&m, heading);
    const xVec3 up = {0.0f, 1.0f, 0.0f};
    // onGround was already set from this sub-step's floors, so groundNormal is then their average
    // normal.
    if (onGround) {
        *out = m;
        const float c = dot(up, *groundNormal);
        // A nearly flat normal skips the tilt, whose cross-product axis would be close to zero.
        if (c < 0.9999f) {
            const xVec3 axis = unit(cross(up, *groundNormal));
            const float angle = std::acos(clampf(c, -1.0f, 1.0f));
            xMat3x3 tilt;
            xMat3x3RotC(&tilt, axis.x, axis.y, axis.z, angle);
            xMat3x3Mul(out, out, &tilt);
        }
        return;
    }
    // For the first 0.06 s in the air the car keeps its orientation, matching the delay before the
    // jump animation.
    if (airTime < 0.06f) {
        *out = static_cast<const xMat3x3&>(mat);
        return;
    }
    // The nose follows a fifth of the flight path's pitch.
    const xVec3 d = unit(vel);
    const xVec3 rawAxis = cross(d, up);
    // Stopped, or moving straight up or down: the plain yaw rotation.
    if (len(vel) < 0.00001f || len(rawAxis) < 0.00001f) {
        *out = m;
        return;
    }
    const xVec3 axis = unit(rawAxis);
    const xVec3 downward = {0.0f, -1.0f, 0.0f};
    // The angle from straight down minus 90° is the path's pitch; a dive 45° below horizontal
    // gives (45 - 90)·0.2 = -9° about the axis.
    const float angle = std::acos(clampf(dot(downward, d), -1.0f, 1.0f));
    xMat3x3 pitch;
    xMat3x3RotC(&pitch, axis.x, axis.y, axis.z, (angle - PI / 2.0f) * 0.2f);
    xMat3x3Mul(out, &m, &pitch);
}
