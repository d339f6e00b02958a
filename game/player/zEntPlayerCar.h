// Driving: in the scenes where the player drives, the player entity's motion comes from the
// one car object; this module feeds the pad into the car and copies the car's matrix back.
#pragma once

#include "core/base/xBase.h"
#include "core/math/xMath3.h"

#include <cstdint>

struct xBase;
struct xEnt;
struct xModelInstance;
struct xScene;

// Seconds a boost lasts.
constexpr float BOOST_DURATION = 2.5f;

// The drivable car, as far as it is built: its matrix, its hits and what the car camera
// reads. Its operations do nothing yet (they are virtual so that a test can drive a car of
// its own).
struct zCar {
    xMat4x3 mat;
    xMat4x3 lastMat;
    // Hits taken, 0 to 3; the driver's health is 3 minus this.
    int32_t damage;
    float boostTimeLeft; // counts down from BOOST_DURATION; 0 or less: no boost
    uint8_t reversing;

    virtual ~zCar() = default;
    // Does nothing yet. Once built: the car's set-up for the player entity.
    virtual void Initialize(xEnt* ent);
    // Does nothing yet. Once built: answers the car's events, passing the others to the
    // player's.
    virtual uint32_t HandleEvent(xBase* from, xBase* to, uint32_t event, const float* param,
                                 xBase* widget, uint32_t widgetId);
    // The car takes the given matrix (the old one is kept as the last).
    virtual void SetMatrix(const xMat4x3* m);
    virtual xMat4x3* GetMatrix();
    // Does nothing yet. Once built: one step of the car's driving.
    virtual void CarUpdate(float dt, float steer, bool throttle, bool brake, bool boost);
    // Takes the hits away.
    virtual void SetFullHealth();
    // Does nothing yet. Once built: dust, smoke and sparks.
    virtual void UpdateEffects(float dt);
    // Does nothing yet. Once built: the car's animation state.
    virtual void UpdateAnimState(xEnt* ent);
    // Does nothing yet. Once built: the engine and skid sounds.
    virtual void SoundUpdate();
    // Does nothing yet. Once built: the horn.
    virtual void SoundPlayHorn();
    // Does nothing yet. Once built: the brake lights on the car's model.
    virtual void RenderBrakeLights(xModelInstance* model);
    // True yet. Once built: whether the car can take another nitro.
    virtual bool CanPickupNitros();
    // Does nothing yet. Once built: adds nitros to the car's stock.
    virtual void AddNitros(int32_t count);
    // Takes up to `count` hits away.
    virtual void GiveHealth(int32_t count);
    // Does nothing yet. Once built: frees the damage models.
    virtual void Exit();
};

// The car the player drives: the one car of the program, unless a test gives another.
zCar* zEntPlayerCarGetCar();
void zEntPlayerCarUse(zCar* car);

// The stick mapping of driving: a stick byte gives 0 inside -40..40, (v - 40) / 87 above,
// (v + 40) / 88 below, and 1 and -1 at the ends.
float zEntPlayerCarStick(int32_t v);

// The player's update in the car: the stick steers, three held buttons drive, the car runs
// one step per video frame the frame time holds, and the player follows the car's matrix.
// The third hit takes the pad, fades to black and switches to the lost chance with a
// repaired car.
void zEntPlayerCarUpdate(xEnt* ent, xScene* scene, float dt);
// The player entity's event callback while driving: the car's.
int32_t zEntPlayerCarHandleEvents(xBase* from, xBase* to, uint32_t event, const float* param,
                                  xParamWidget widget, uint32_t widgetId);
