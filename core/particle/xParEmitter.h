// Particle emitters ("PARE" assets): scene objects that put new particles into a particle
// system's group. Each emission advances the emitter's clock, turns its interpolated rate
// into a whole number of particles (carrying the fraction), places each by one of 17
// shapes, gives it life, size, colour and a texture cell from the properties asset
// ("PARP"), ages it to its moment within the frame by running the system's commands on it
// alone, and may cull it by its distance to the camera.
#pragma once

#include "core/base/xBase.h"
#include "core/math/xMath3.h"
#include "core/particle/xParInterp.h"
#include "platform/model/iModel.h"

#include <cstdint>

struct xEnt;
struct xPar;
struct xParGroup;
struct xParSys;
struct xScene;
class xVolume;

// The asset (84 bytes, big-endian, used in place), then the links.
struct xParEmitterAsset {
    xBaseAsset base;
    uint8_t emit_flags;
    uint8_t emit_type; // the shape, 0..16
    be<uint16_t> unused10;
    be<uint32_t> propID;
    uint8_t shape[28]; // the shape's parameters (their layout depends on the shape)
    be<uint32_t> attachToID;
    be<float> pos[3];
    be<float> vel[3];
    be<float> vel_angle_variation;
    be<uint32_t> cull_mode;
    be<float> cull_dist_sqr;
};
static_assert(sizeof(xParEmitterAsset) == 84);

// Emit flags.
enum : uint8_t {
    XPAREMITTER_RUNNING = 0x01, // the per-frame update emits (events On and Off)
    XPAREMITTER_CULL = 0x02,
    XPAREMITTER_INHERIT = 0x08, // new velocities take the source's displacement
    XPAREMITTER_VISIBLE_ONLY = 0x10,
    XPAREMITTER_YAW_ONLY = 0x20,
};

// The properties (312 bytes, big-endian, used in place and normalised in place).
struct xParEmitterPropsAsset {
    uint8_t unused0[8];
    be<uint32_t> parSysID;
    xParInterpAsset rate;
    xParInterpAsset life;
    xParInterpAsset size_birth;
    xParInterpAsset size_death;
    xParInterpAsset color_birth[4];
    xParInterpAsset color_death[4];
    xParInterpAsset extra[2];
    be<float> vel[3];
    uint8_t unused304[8];
};
static_assert(sizeof(xParEmitterPropsAsset) == 312);

struct xParEmitter {
    xBase base;
    xParEmitterAsset* tasset; // null when the asset is too short for its record
    xParGroup* group;
    xParEmitterPropsAsset* prop; // the dummy when the id finds no full record
    uint8_t rate_mode;
    xVec3 last_emit_position;
    xVec3 last_emit_velocity;
    float rate;
    float rate_time;     // the clock, within the rate's period
    float rate_fraction; // the budget carried to the next emission
    uint8_t emitFlags;   // the run-time copy of the emit flags
    uint8_t rot[3];
    xModelTag tag;
    xBase* attach;
    xParSys* parSys;
    xBase* emit_volume;
    xVec3 drift; // the last source position (inherit motion)
};

// A custom emission's overrides: the properties' interpolated values that the flags name,
// then positions, velocities, the angle variation, the radius and the shape object.
struct xParEmitterCustomSettings {
    xParInterp rate;           // 0x10
    xParInterp life;           // 0x2
    xParInterp size_birth;     // 0x4
    xParInterp size_death;     // 0x8
    xParInterp color_birth[4]; // 0x400
    xParInterp color_death[4]; // 0x800
    uint32_t flags;
    xVec3 pos;      // 0x100
    xVec3 pos_prev; // 0x100
    xVec3 vel;      // 0x200
    xVec3 vel_prev; // 0x200
    float angle;    // 0x40
    float radius;   // 0x1000
    xBase* volume;  // 0x2000
};

// What emitters need of the game: the scene's objects and assets by id, and what kind of
// object one is where the kind row lives in the game (move points, volumes). Without it no
// object or system is found.
struct xParEmitterGameHooks {
    xBase* (*findObject)(uint32_t id);
    // The position of a move point; null when the object is none.
    const xVec3* (*movePointPos)(xBase* object);
    // The object as a volume; null when it is none.
    xVolume* (*volume)(xBase* object);
    // An asset's data and size by id and type; null uses the asset table.
    void* (*findAsset)(uint32_t id, uint32_t type, uint32_t* size);
};
void xParEmitterSetGameHooks(const xParEmitterGameHooks& hooks);

// Scene creation of a "PARE" asset (84 bytes, then the links): the properties found by id
// (312 bytes, else the all-zero dummy that never emits), the system, the kinds normalised,
// the first rate. One too short for its record keeps no asset and never emits.
void xParEmitterInit(xParEmitter* emitter, xAssetView asset);
// Scene set-up: the group, the attached object, the model tag and the shape object.
void xParEmitterSetup(xParEmitter* emitter);
// Emits when the emitter has a system and its on flag is set.
void xParEmitterUpdate(xBase* emitter, xScene* sc, float dt);
// Advances the emission clock by dt (round the rate's period) and the rate by its curve, and
// takes the whole particles the rate has built up: the count to emit now, cut to +-100,000 so a
// rate from the data cannot spin an emission (a count below 1 takes nothing).
int32_t xParEmitterRateStep(xParEmitter* emitter, float dt);
// One emission; the last particle made (it may have died again), or null.
xPar* xParEmitterEmit(xParEmitter* emitter, float dt, float shapeStep);
// One emission with the settings' overrides (flag 0x1: for this emission only).
xPar* xParEmitterEmitCustom(xParEmitter* emitter, float dt, xParEmitterCustomSettings* settings);
int32_t xParEmitterEventCB(xBase* from, xBase* to, uint32_t event, const float* param,
                           xParamWidget widget, uint32_t widgetID);
// A new particle's texture cell by the system's Tex record.
void xParEmitterEmitSetTexIdxs(xPar* p, const xParSys* sys);
// Called once at scene exit; emitter memory goes with the level.
inline void xParEmitterDestroy() {}

// The rotation of a velocity by the asset's angle variation.
void xParEmitterAngleVariation(xPar* p, const xParEmitterAsset* asset);
// The entity-bone shape's source position and base velocity for a bone matrix.
void xParEmitterTransformEntBone(xVec3& position, xVec3& velocity, const xParEmitterAsset& asset,
                                 const xMat4x3& bone);
// The same for an entity's model and the asset's bone; the matrix used (the model's root,
// or a static buffer for a bone), or null when the entity has no model or the bone index
// is not below its matrix count.
const xMat4x3* xParEmitterTransformEntBone(xVec3& position, xVec3& velocity,
                                           const xParEmitterAsset& asset, const xEnt& ent);
// One particle of the entity-bone shape placed about a bone matrix that is no entity's (a
// cutscene model's): the shape's offset round the particle's position, the velocity's share
// of it, and the angle variation.
void xParEmitterEmitBone(xPar* p, const xParEmitterAsset* asset, const xMat4x3& bone);
// A colour value's byte as emissions store it: the low 8 bits of its integer part.
uint8_t xParEmitterColorByte(float value);
// Places one particle by the asset's shape (the particle is at the source, velocity zero or
// the bone velocity). `ent` is the pass's source entity or null; `bone` the bone matrix.
void xParEmitterPlace(xParEmitter* emitter, xPar* p, xEnt* ent, const xMat4x3* bone, float step);

// The all-zero properties of emitters whose properties are missing.
extern xParEmitterPropsAsset sDummyProp;

struct xBaseKind;
// Object kinds of this module (core/base/xBaseKind.h).
extern const xBaseKind xParEmitterKind;
