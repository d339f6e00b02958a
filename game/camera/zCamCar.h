// The car camera: the drive camera with the car's distances and a field of view that widens
// during a boost. The player set-up makes the one car camera of the program and gives it the
// player's motion frame; the driving mode adds it to the camera group and removes it.
#pragma once

#include "game/camera/zCamDrive.h"

class zCamCar : public zCamDrive {
  public:
    // The drive camera's defaults with the car's: height 4.5, look-at height 3.5, follow
    // turn 3, minimum follow 0.2, sideways shift 2, field of view 80 degrees.
    void create() override;
    void destroy() override;
    // Field of view from the car's boost (105 degrees for its first 0.5 s, then 100; 80
    // without), the sideways shift reversed while the car reverses; then the drive camera.
    void update(xScene& scene, float dt) override;
};

// The car camera of the program; made at the first car set-up, null before.
zCamCar* zCamCarGet();
// Creates the one car camera (once) and returns it.
zCamCar* zCamCarMake();
// On the scene's exit, once the camera has left the scene's camera group: the car camera is
// again as first made (all its springs and its last distance zero), so the next scene's first
// drive starts as the first scene's did, with the camera springing out from the look-at point.
void zCamCarSceneExit();
