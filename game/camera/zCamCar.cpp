#include "game/camera/zCamCar.h"

#include "game/player/zEntPlayer.h"
#include "game/player/zEntPlayerCar.h"
#include "host/os/hostOS.h"

#include <new>

namespace {

// Static storage: the car camera lives for the whole run, its fields zero until the first
// create.
alignas(zCamCar) unsigned char sCarCamStore[sizeof(zCamCar)] = {};
zCamCar* sCarCam = nullptr;

constexpr float FOV_NO_BOOST = 1.39626f;   // 80 degrees
constexpr float FOV_BOOST_START = 1.8326f; // 105 degrees
constexpr float FOV_BOOST = 1.74533f;      // 100 degrees

} // namespace

void zCamCar::create() {
    zCamDrive::create();
    responsiveness = 0.2f;
    base_height = 4.5f;
    base_distance = 7.0f;
    turn_k = 3.0f;
    turn_k_current = turn_k;
    follow_k = 20.0f;
    lookat_height = 3.5f;
    side_offset_max = 2.0f;
    fov_goal = FOV_NO_BOOST;
}

// The car camera's state lives in static storage; nothing to release.
void zCamCar::destroy() {}

void zCamCar::update(xScene& scene, float dt) {
    if (dt < 0.00001f)
        return;
    if (const zCar* car = zEntPlayerCarGetCar()) {
        if (car->boostTime <= 0.0f)
            fov_goal = FOV_NO_BOOST;
        else if (BOOST_DURATION - car->boostTime < 0.2f * BOOST_DURATION)
            fov_goal = FOV_BOOST_START;
        else
            fov_goal = FOV_BOOST;
        side_offset_max = car->reversing ? -2.0f : 2.0f;
    }
    follow_k = 20.0f;
    zCamDrive::update(scene, dt);
}

zCamCar* zCamCarGet() {
    return sCarCam;
}

void zCamCarSceneExit() {
    if (sCarCam == nullptr)
        return;
    sCarCam->~zCamCar();
    sCarCam = new (sCarCamStore) zCamCar();
}

namespace {
// A run switched off while driving left the camera in that run's camera group: the next
// power-on finds it as the first did.
const bool sPowerOnHooked = hostAddPowerOnHook([] {
    if (sCarCam != nullptr)
        zCamCarSceneExit();
    if (carCam == sCarCam)
        carCam = nullptr;
});
} // namespace

zCamCar* zCamCarMake() {
    if (sCarCam == nullptr)
        sCarCam = new (sCarCamStore) zCamCar();
    return sCarCam;
}
