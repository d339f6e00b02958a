// The drivable car.
#pragma once

#include <cstdint>

struct xEnt;
struct xScene;

// Seconds a boost lasts.
constexpr float BOOST_DURATION = 2.5f;

// The car's record, as far as it is built: what the car camera reads of it.
struct zCar {
    float boostTimeLeft; // counts down from BOOST_DURATION; 0 or less: no boost
    uint8_t reversing;
};

// The one car of the program (`playerCar`).
zCar* zEntPlayerCarGetCar();

// Does nothing yet. Once built: the player's update in the car.
void zEntPlayerCarUpdate(xEnt* ent, xScene* scene, float dt);
