// What the car makes heard and seen besides its model and animation: the engine loop with its
// pitch and damage variants, ignition, stop, backfires, the reverse beep, the horn, the
// surface's drive and skid loops, the tyre particles, the boost's streaks and condiments, the
// propeller with its bubble trail, and the brake lights.
#include "game/player/zEntPlayerCar.h"

#include "core/entity/xEnt.h"
#include "core/fx/xFX.h"
#include "core/math/xRand.h"
#include "core/model/xModel.h"
#include "core/particle/xParEmitter.h"
#include "game/fx/zFX.h"
#include "game/ui/zUICustomExtras.h"
#include "host/gfx/hostRwIm3D.h"
#include "host/gfx/hostRwRaster.h"
#include "host/gfx/hostRwRenderState.h"

#include <cmath>
#include <cstdlib>

namespace {

// Marks that no beep deadline is set; a deadline is only set while this value holds, and it is
// restored whenever the car stops reversing.
constexpr iTime REVERSE_BEEP_UNSET = 0xFFFFFFFF;
// Wait before the first beep, added to iTimeGet's clock.
constexpr iTime REVERSE_BEEP_WAIT = 1000; // console ticks
// Index passed to the custom-extras cheat check; while that cheat is on, the horn always plays the
// fourth variant instead of a random one of the first three.
constexpr int32_t HORN_CHEAT = 3;

// The model's matrices the effects use: matrix 0 is the root's world matrix, matrix b the
// bone's, relative to the root.
constexpr uint32_t TIRE_BONES[4] = {3, 5, 7, 9};
// Bone whose rotation is overwritten each update to spin the propeller, and where the bubble trail
// spawns.
constexpr uint32_t PROPELLER_BONE = 12;
// Bone whose position the ketchup and mustard come from while boosting.
constexpr uint32_t NOZZLE_BONE = 14;
// Each of these two bones is drawn as one brake-light quad.
constexpr uint32_t BRAKE_LIGHT_BONES[2] = {30, 31};

float dot(const xVec3& a, const xVec3& b) {
    return a.x * b.x + a.y * b.y + a.z * b.z;
}
float len(const xVec3& v) {
    return std::sqrt(dot(v, v));
}
float clampf(float v, float lo, float hi) {
    return v < lo ? lo : (v > hi ? hi : v);
}

// Whether the model has matrix `bone`: the root and one per bone.
bool hasBone(const xModelInstance* model, uint32_t bone) {
    // Mat holds BoneCount + 1 matrices, so bone 0 exists whenever Mat does and BoneCount is the
    // last valid index; a null model or matrix array makes every bone absent, so callers skip the
    // effect instead of reading past the array.
    return model != nullptr && model->Mat != nullptr && bone < uint32_t(model->BoneCount) + 1;
}

// The root's rotation applied to v.
xVec3 rootRotate(const xModelInstance* model, const xVec3& v) {
    xVec3 o;
    // Uses only the 3x3 part and adds no position, so it suits directions such as velocities.
    xMat3x3LMulVec(&o, &model->Mat[0], &v);
    return o;
}

// A point of the root's frame (a bone's position, say) in the world.
xVec3 rootToWorld(const xModelInstance* model, const xVec3& p) {
    xVec3 o;
    // Unlike rootRotate, the root's position is added as well.
    xMat4x3Toworld(&o, &model->Mat[0], &p);
    return o;
}

void playOn(zCar& car, iSndHandle& handle, iSndGroupHandle group) {
    // The new handle is written into the caller's field, so later stop and volume calls on that
    // field reach this sound; the sound is tied to the car's entity.
    handle = xSndMgrPlay(group, 2, nullptr, nullptr, car.ent, nullptr, nullptr);
}

bool isPlaying(iSndHandle h) {
    // -1 is the no-sound handle used throughout; it is tested first so the manager is never asked
    // about it.
    return h != -1 && xSndMgrIsPlaying(h);
}

} // namespace

// One entry per side of the boost streak: StreakFX offsets the first by +0.5 and the second by
// -0.5 along the bone's right axis. The table is static, so every car shares it and a started
// streak id is kept across updates.
zCarStreak sStreakInfo[2] = {
    {0, XFXSTREAK_NONE, 0.5f, 1, {255, 255, 128, 255}, {196, 196, 64, 255}, 26, {}, {}},
    {0, XFXSTREAK_NONE, 0.5f, 1, {255, 255, 128, 255}, {196, 196, 64, 255}, 27, {}, {}},
};

// ---- Sounds -----------------------------------------------------------------------------------

void zCar::SoundUpdate() {
    // Engine off: this only acts while engineSound still holds a handle. It stops the loop, then
    // plays the stop sound if one is asked for, or otherwise cuts any boost sounds and ends the
    // boost.
    if (!engineOn) {
        if (engineSound != -1) {
            xSndMgrStop(engineSound);
            if (playStopSound) {
                zCarPlay(*this, ZCAR_SND_ENGINE_STOP);
            } else if (boostTime > 0.0f) {
                xSndMgrStop(boostSound);
                xSndMgrStop(boostLoopSound);
                boostTime = 0.0f;
            }
        }
    } else {
        // The loop restarts whenever the damage level changes or no loop is playing;
        // engineSoundLevel remembers the level the running loop was chosen for.
        if (engineSoundLevel != damage || engineSound == -1) {
            const bool wasPlaying = engineSound != -1;
            engineSoundLevel = damage;
            xSndMgrStop(engineSound);
            // Loop sounds lie consecutively from ZCAR_SND_ENGINE_LOOP, one per level from
            // DAMAGE_NONE to DAMAGE_2; other levels start no new loop.
            if (damage >= DAMAGE_NONE && damage <= DAMAGE_2)
                engineSound = zCarPlayHandle(*this, ZCAR_SND_ENGINE_LOOP + damage);
            // Ignition sounds only when starting from silence, not when a damage change swaps one
            // loop for another.
            if (!wasPlaying && engineSound != -1)
                zCarPlay(*this, ZCAR_SND_IGNITION);
        }
        // Rolled once per update: at DAMAGE_1 about one update in 200 backfires, at DAMAGE_2 about
        // one in 100.
        if (xrand_GenRandInt32() % 200 == 0 && damage == DAMAGE_1)
            zCarPlay(*this, ZCAR_SND_BACKFIRE);
        if (xrand_GenRandInt32() % 100 == 0 && damage == DAMAGE_2)
            zCarPlay(*this, ZCAR_SND_BACKFIRE);
        if (engineSound != -1) {
            // Top pitch for each damage level; more damage gives a lower top.
            static const float TOP[3] = {15.0f, 12.0f, 9.0f};
            const float top = damage >= DAMAGE_NONE && damage <= DAMAGE_2 ? TOP[damage] : 0.0f;
            // Speed along the car's facing. Going forward, pitch peaks at speed 25; in reverse it
            // peaks at 13. For example, at DAMAGE_NONE and forward speed 12.5, t = 0.5 and pitch =
            // 1 + 0.5 * 14 = 8.
            const float f = dot(mat.at, vel);
            const float t = f >= 0.0f ? clampf(f / 25.0f, 0.0f, 1.0f) : clampf(-f / 13.0f, 0.0f, 1.0f);
            enginePitch = 1.0f + t * (top - 1.0f);
            xSndMgrSetPitch(engineSound, enginePitch);
        }
    }

    // The reverse beep starts a second's worth of ticks after the reversing does.
    if (reversing) {
        // Nothing happens while a beep still sounds. The deadline stays set once passed, so each
        // later beep starts as soon as the previous one ends.
        if (!isPlaying(reverseSound)) {
            if (reverseBeepAt == REVERSE_BEEP_UNSET)
                reverseBeepAt = iTimeGet() + REVERSE_BEEP_WAIT;
            if (iTimeGet() > reverseBeepAt) {
                reverseSound = zCarPlayHandle(*this, ZCAR_SND_REVERSE_BEEP);
                zCarOneLiner(*this, 3);
            }
        }
    } else {
        // Leaving reverse clears the deadline, so the next reverse waits the full time again.
        reverseBeepAt = REVERSE_BEEP_UNSET;
        xSndMgrStop(reverseSound);
    }

    if (!engineOn) {
        xSndMgrStop(driveSound);
        xSndMgrStop(skidSound);
        // So that the loops start again when the engine does, even on the same surface.
        soundSurface = nullptr;
    } else if (soundSurface != surface) {
        xSndMgrStop(driveSound);
        xSndMgrStop(skidSound);
        soundSurface = surface;
        if (surface != nullptr) {
            playOn(*this, driveSound, surface->driveSound);
            playOn(*this, skidSound, surface->skidSound);
        }
    }

    // Drive volume grows linearly with speed up to 6, so speed 3 gives 0.5. Skid volume is the
    // skid amount set in UpdateEffects. In the air both loops keep running at zero volume.
    if (onGround) {
        xSndMgrSetVolume(driveSound, std::fmin(len(vel), 6.0f) / 6.0f);
        xSndMgrSetVolume(skidSound, skid);
    } else {
        xSndMgrSetVolume(driveSound, 0.0f);
        xSndMgrSetVolume(skidSound, 0.0f);
    }
}

void zCar::SoundPlayHorn() {
    if (zUICustomExtrasManager::IsCheatEnabled(HORN_CHEAT))
        zCarPlay(*this, ZCAR_SND_HORN1 + 3);
    else
        zCarPlay(*this, ZCAR_SND_HORN1 + std::rand() % 3);
}

// ---- Effects ----------------------------------------------------------------------------------

void zCar::UpdateEffects(float dt) {
    // Skid starts at sideways speed 3 and is full at 6, so 4.5 gives 0.5. While boosting it never
    // drops below 0.1, which keeps the skid-gated surface particles and the skid loop going.
    const float side = std::fabs(dot(mat.right, vel));
    const float least = boostTime > 0.0f ? 0.1f : 0.0f;
    skid = clampf((side - 3.0f) / 3.0f, least, 1.0f);
    xModelInstance* model = ent != nullptr ? ent->model : nullptr;
    UpdatePropellor(model);
    // Oil overrides every other surface the car touches, and hot sauce overrides all but oil;
    // otherwise each touched surface kind emits its own particles.
    if (surfaceHits[ZCAR_SURF_OIL]) {
        DriveSurfaceFXInternal(model, dt, ZCAR_SURF_OIL);
    } else if (surfaceHits[ZCAR_SURF_HOT_SAUCE]) {
        DriveSurfaceFXInternal(model, dt, ZCAR_SURF_HOT_SAUCE);
    } else {
        for (int32_t k = 0; k < ZCAR_SURFACE_KINDS; k++)
            if (surfaceHits[k])
                DriveSurfaceFXInternal(model, dt, k);
    }
    StreakFX(ent, dt);
    UpdateVirtualBunTop(dt);
}

// Returns an emitter index and fills out, or returns -1 and leaves out untouched. The kind sets
// intensity i; size, rate and launch velocity are then chosen from the touched surfaces, each by a
// fixed order of checks in which the first match wins.
int32_t zCarSurfaceFX(const zCar& car, int32_t kind, xParEmitterCustomSettings* out) {
    const float speed = len(car.vel);
    const float skid = car.skid;
    // These kinds emit only while skidding, and every kind needs a speed above 0.5.
    if (skid == 0.0f && (kind == 1 || kind == 2 || kind == 4 || kind == 7 || kind == 13))
        return -1;
    if (speed <= 0.5f)
        return -1;
    int32_t emitter;
    float i;
    switch (kind) {
    case 1:
    case 2:
    case 7: emitter = ZCAR_EMIT_SMOKE, i = skid; break;
    case 3: emitter = ZCAR_EMIT_DIRT, i = 0.5f * skid; break;
    case 4: emitter = ZCAR_EMIT_SMOKE, i = 0.25f * skid; break;
    case 5: emitter = ZCAR_EMIT_GRASS, i = skid; break;
    case 6: emitter = ZCAR_EMIT_DIRT, i = skid; break;
    case 8: emitter = ZCAR_EMIT_SAND, i = 0.5f * skid + 0.5f; break;
    case 9: emitter = ZCAR_EMIT_WATER, i = skid; break;
    case 10: emitter = ZCAR_EMIT_OIL, i = skid; break;
    case 11: emitter = ZCAR_EMIT_STEAM, i = 1.0f; break;
    default: return -1;
    }
    const uint8_t* hit = car.surfaceHits;
    float size;
    // With none of the listed surfaces touched and i = 0.5, size is 3.5 * 0.5 + 3.5 = 5.25.
    if (hit[4])
        size = 1.5f * i + 1.5f;
    else if (hit[5])
        size = 0.5f + i;
    else if (hit[10])
        size = 7.0f;
    else
        size = 3.5f * i + 3.5f;
    // Base rate runs from 10 to 80 as i goes from 0 to 1. Later checks scale it, but touching
    // surface 11 or 10 pins it at 10 whatever i is.
    float rate = 70.0f * i + 10.0f;
    if (hit[8])
        rate *= 0.25f;
    else if (hit[11] || hit[10])
        rate = 10.0f;
    else if (hit[6])
        rate *= 0.5f;
    else if (hit[3])
        rate *= 0.25f;
    // Local launch velocity: upward for hits 8, 9, 10, 11 and 5, some of them faster with speed;
    // otherwise along negative z, which rootRotate turns to the back of the car.
    xVec3 u;
    if (hit[8])
        u = {0.0f, 6.75f, 0.0f};
    else if (hit[9] || hit[11] || hit[10])
        u = {0.0f, 0.25f * speed + 2.0f, 0.0f};
    else if (hit[5])
        u = {0.0f, 0.125f * speed + 1.0f, 0.0f};
    else if (hit[3] || hit[6])
        u = {0.0f, 0.0f, -0.05f * speed};
    else
        u = {0.0f, 0.0f, -4.5f};
    *out = xParEmitterCustomSettings{};
    out->flags = 0x318;
    out->rate = {{rate, rate}, 0, 1.0f, 1.0f};
    out->size_birth = {{size, size}, 0, 1.0f, 1.0f};
    out->size_death = out->size_birth; // the flag word names this one
    out->vel = u; // local: the caller turns it with the root and adds the car's part
    // Here vel_prev holds the world-space share of the car's velocity that particles inherit.
    // DriveSurfaceFXInternal adds it to the turned velocity and then reuses vel_prev for each
    // tyre's last velocity.
    if (hit[9])
        out->vel_prev = car.vel * 0.5f;
    else if (hit[5] || hit[11] || hit[10])
        out->vel_prev = car.vel * 0.25f;
    else
        out->vel_prev = {0.0f, 0.0f, 0.0f};
    return emitter;
}

void zCar::DriveSurfaceFXInternal(const xModelInstance* model, float dt, int32_t kind) {
    xParEmitterCustomSettings s;
    const int32_t which = zCarSurfaceFX(*this, kind, &s);
    // Returns when nothing should be emitted, the emitter isn't loaded, or the model has no
    // matrices.
    if (which < 0 || zCarEmitters[which] == nullptr || !hasBone(model, 0))
        return;
    // One world velocity is shared by all four tyres.
    const xVec3 w = rootRotate(model, s.vel) + s.vel_prev;
    for (int32_t t = 0; t < 4; t++) {
        const uint32_t bone = TIRE_BONES[t];
        if (!hasBone(model, bone))
            continue;
        // The tyre's height is dropped to the root's, so particles spawn level with the root under
        // each wheel rather than at the wheel centre.
        const xVec3 local = {model->Mat[bone].pos.x, 0.0f, model->Mat[bone].pos.z};
        const xVec3 pos = rootToWorld(model, local);
        s.pos = pos;
        // The emitter gets this tyre's position and velocity from the previous emission, so it can
        // spread particles between then and now.
        s.pos_prev = tirePos[t];
        s.vel = w;
        s.vel_prev = tireVel[t];
        xParEmitterEmitCustom(zCarEmitters[which], dt, &s);
        tirePos[t] = pos;
        tireVel[t] = w;
    }
}

void zCar::StreakFX(xEnt* e, float dt) {
    // Effects run only while boosting.
    if (boostTime <= 0.0f || e == nullptr)
        return;
    const xModelInstance* model = e->model;
    for (int32_t k = 0; k < 2; k++) {
        zCarStreak& r = sStreakInfo[k];
        r.active = 1;
        if (!hasBone(model, r.bone))
            continue;
        // A streak is started once and its id kept in the shared table; if starting fails, it is
        // tried again next update.
        if (r.id == XFXSTREAK_NONE)
            r.id = xFXStreakStart(0.0f, 4.0f, r.width, 0, &r.colourA, &r.colourB, r.integer);
        if (r.id == XFXSTREAK_NONE)
            continue;
        const xMat4x3& b = model->Mat[r.bone];
        // Each streak runs half a unit from the bone along its right axis, rightward for the first
        // entry and leftward for the second; both ends are root-relative points turned into world
        // ones.
        const float side = k == 0 ? 0.5f : -0.5f;
        const xVec3 tip = b.pos + b.right * side;
        r.a = rootToWorld(model, b.pos);
        r.b = rootToWorld(model, tip);
        xFXStreakUpdate(r.id, &r.a, &r.b);
    }
    xParEmitter* ketchup = zCarEmitters[ZCAR_EMIT_KETCHUP];
    xParEmitter* mustard = zCarEmitters[ZCAR_EMIT_MUSTARD];
    if (ketchup == nullptr || mustard == nullptr || !hasBone(model, NOZZLE_BONE))
        return;
    xParEmitterCustomSettings s{};
    s.flags = 0x310;
    s.rate = {{10.0f, 20.0f}, 2, 1.0f, 1.0f};
    const xVec3 back = {0.0f, 0.0f, -4.5f};
    const xVec3 v = rootRotate(model, back);
    const xVec3 at = rootToWorld(model, model->Mat[NOZZLE_BONE].pos);
    // Multiplying by 2.3283064e-10, about 1/2^32, maps the random 32-bit value into 0..1, so each
    // update picks mustard or ketchup with even odds, and only that one emits.
    const bool useMustard = xrand_GenRandInt32() * 2.3283064e-10f <= 0.5f;
    // Each condiment keeps its own last position and velocity, so its emitter carries on from
    // where that condiment last emitted.
    xVec3& lastPos = useMustard ? mustardPos : ketchupPos;
    xVec3& lastVel = useMustard ? mustardVel : ketchupVel;
    s.pos = at;
    s.pos_prev = lastPos;
    s.vel = v;
    s.vel_prev = lastVel;
    xParEmitterEmitCustom(useMustard ? mustard : ketchup, dt, &s);
    lastPos = at;
    lastVel = v;
    // Seeds come from the root's position on every boost update, whichever condiment was picked.
    if (xParEmitter* seeds = zCarEmitters[ZCAR_EMIT_SEEDS]) {
        xParEmitterCustomSettings ss{};
        ss.flags = 0x100;
        ss.pos = model->Mat[0].pos;
        ss.pos_prev = seedsPos;
        xParEmitterEmitCustom(seeds, dt, &ss);
        seedsPos = ss.pos;
    }
}

// Speed clamped to 25 gives 1 to 5 bubbles: 0 gives 1, 12.5 gives int(2) + 1 = 3, and 25 or more
// gives 5.
uint32_t zCarBubbleTrailCount(float speed) {
    return static_cast<uint32_t>(4.0f * std::fmin(speed, 25.0f) / 25.0f) + 1;
}

void zCar::UpdatePropellor(xModelInstance* model) {
    // Angle in whole degrees, advanced by 1.3 per unit of speed each update and wrapped below 360.
    // The cast truncates, so speeds under about 0.77 leave it still. It advances even when the
    // model lacks the bone.
    propAngle = (propAngle + static_cast<int32_t>(1.3f * len(vel))) % 360;
    if (!hasBone(model, PROPELLER_BONE))
        return;
    xMat4x3& b = model->Mat[PROPELLER_BONE];
    // Sets the bone's rotation about z from the angle; 0.0174532924 converts degrees to radians.
    xMat3x3Euler(&b, 0.0f, 0.0f, static_cast<float>(propAngle) * 0.0174532924f);
    const xVec3 at = rootToWorld(model, b.pos);
    // The trail spawns at the propeller's world position each update, with more bubbles the faster
    // the car goes.
    zFX_SpawnBubbleTrail(&at, zCarBubbleTrailCount(len(vel)), nullptr, nullptr);
}

// ---- Brake lights -----------------------------------------------------------------------------

void zCarBrakeLightQuad(const xMat4x3* m, xVec3 out[4]) {
    // The quad is centred 0.06 back along the bone's at axis and is 0.4 tall and 0.25 wide.
    // Corners run bottom-left, bottom-right, top-left, top-right, so a triangle strip covers it
    // with two triangles.
    const xVec3 c = m->pos + m->at * -0.06f;
    const xVec3 up = m->up * 0.2f;
    const xVec3 right = m->right * 0.125f;
    out[0] = c - up - right;
    out[1] = c - up + right;
    out[2] = c + up - right;
    out[3] = c + up + right;
}

void zCarRenderOneBrakeLight(const xMat4x3* m) {
    // Refilled on every call, so no state carries between the two lights.
    static RwIm3DVertex v[4];
    xVec3 corners[4];
    zCarBrakeLightQuad(m, corners);
    const float uv[4][2] = {{0, 0}, {0, 1}, {1, 0}, {1, 1}};
    for (int32_t k = 0; k < 4; k++) {
        RwIm3DVertexSetPos(&v[k], corners[k].x, corners[k].y, corners[k].z);
        RwIm3DVertexSetRGBA(&v[k], 255, 255, 255, 255);
        RwIm3DVertexSetU(&v[k], uv[k][0]);
        RwIm3DVertexSetV(&v[k], uv[k][1]);
    }
    // Corners are already in world space, so no matrix is passed. The quad is drawn only when the
    // transform succeeds, and RwIm3DEnd then closes it.
    if (RwIm3DTransform(v, 4, nullptr, 0x19) != nullptr) {
        RwIm3DRenderPrimitive(rwPRIMTYPETRISTRIP);
        RwIm3DEnd();
    }
}

void zCar::RenderBrakeLights(xModelInstance* model) {
    const RwTexture* tex = static_cast<const RwTexture*>(zCarBrakeLightTexture);
    // Draws nothing unless the car is braking, the texture is loaded and both bones exist.
    if (!braking || tex == nullptr || !hasBone(model, BRAKE_LIGHT_BONES[0]) ||
        !hasBone(model, BRAKE_LIGHT_BONES[1]))
        return;
    xMat4x3 world[2];
    for (int32_t k = 0; k < 2; k++)
        xMat4x3Mul(&world[k], &model->Mat[BRAKE_LIGHT_BONES[k]], &model->Mat[0]);
    RwRenderStateSet(rwRENDERSTATETEXTURERASTER, tex->raster);
    RwRenderStateSet(rwRENDERSTATESRCBLEND, rwIntState(rwBLENDSRCALPHA));
    // Additive blending makes the lights glow over what lies behind them. Afterwards the blend
    // goes back to ordinary alpha blending, so later draws are not additive.
    RwRenderStateSet(rwRENDERSTATEDESTBLEND, rwIntState(rwBLENDONE));
    zCarRenderOneBrakeLight(&world[0]);
    zCarRenderOneBrakeLight(&world[1]);
    RwRenderStateSet(rwRENDERSTATESRCBLEND, rwIntState(rwBLENDSRCALPHA));
    RwRenderStateSet(rwRENDERSTATEDESTBLEND, rwIntState(rwBLENDINVSRCALPHA));
}
